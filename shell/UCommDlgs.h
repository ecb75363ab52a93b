#pragma once
// The open and save dialogs several windows share. The holder (CommDlgsForm) keeps how
// each dialog is set up and its initial folder for the whole run; every use makes a
// dialog of its own (ExecuteFileDialog), so a dialog opened while another is open cannot
// take the outer one away.
//
// Filters are written as the other programs of the family write them,
// "description|pattern;pattern|description|pattern", and match file names without
// regard to letter case ("*.test" also takes "A.TEST").

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace quorvina {

struct TFileDialogSetup {
    QString Title;      // empty: the dialog's own
    QString Filter;     // "description|pattern" pairs; empty: all files
    QString DefaultExt; // "test", "*.avi"; "*.*" and empty: none
    bool MultiSelect = false;
    bool MustExist = false; // the chosen file (and its folder) must exist
    bool Save = false;
    QString InitialDir;
};

// The filters of a "description|pattern" text as Qt names them ("Description (*.a *.b)"),
// one per pair; a description that already ends with its patterns in brackets keeps them
// once. A pattern list may separate its patterns by ";" or blanks.
QStringList ConvertDialogFilter(const QString &filter);
// True when the name matches a pattern of one of the converted filters, letter case
// ignored.
bool DialogFilterMatches(const QStringList &qtFilters, const QString &fileName);
// The suffix a save dialog appends ("avi" for "*.avi"), or "" for none.
QString DialogDefaultSuffix(const QString &defaultExt);

// Sets a file dialog up as given (Qt's own dialog, so the filters match as above).
void SetUpFileDialog(QFileDialog &dialog, const TFileDialogSetup &setup);
// Runs a dialog made for this call alone; true with the chosen files.
bool ExecuteFileDialog(const TFileDialogSetup &setup, QStringList &files, QWidget *parent = nullptr);

class TCommDlgsForm {
public:
    TCommDlgsForm();

    TFileDialogSetup MainOpenDialog;
    TFileDialogSetup OpenDialog; // registering tests
    TFileDialogSetup OpenDialog1;
    TFileDialogSetup OpenPictureDialog;
    TFileDialogSetup OpenAudioDialog;
    TFileDialogSetup OpenVideoDialog;
    TFileDialogSetup OpenDialog2; // import files
    TFileDialogSetup SaveDialog1;
    TFileDialogSetup SaveTSFDialog; // session data files
    TFileDialogSetup SaveTXTDialog; // result texts

    // The initial folders under the application folder: the tests folder for the test
    // dialogs, the three media folders, "Data/Exchange" for the import dialogs and the
    // session data files.
    void SetInitialFolders();
};

// The holder of the run (made at start-up); nullptr before CreateCommDlgsForm.
TCommDlgsForm *CommDlgsForm();
void CreateCommDlgsForm();
void FreeCommDlgsForm();

} // namespace quorvina
