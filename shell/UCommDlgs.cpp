/*
 * Holds the settings of the application's shared file dialogs and runs Qt dialogs from them. A
 * setup keeps its filter as "description|patterns" pairs; SetUpFileDialog converts these for Qt,
 * and ExecuteFileDialog shows the dialog and hands back the chosen files. The one shared form
 * exists between CreateCommDlgsForm and FreeCommDlgsForm. SetInitialFolders copies the folder
 * names as they stand at the call, so it must run after they are set, and again if they change.
 */
#include "shell/UCommDlgs.h"

#include "foundation/UCommonDefs.h"

#include <QDir>
#include <QFileDialog>
#include <QImageReader>
#include <QRegularExpression>

#include <memory>

namespace quorvina {

namespace {

// Sole owner of the form: a pointer got from CommDlgsForm is dangling once FreeCommDlgsForm has
// run.
std::unique_ptr<TCommDlgsForm> g_dialogs;

QStringList PatternsOf(const QString &patterns)
{
    // Semicolons and white space both separate, so "*.bmp; *.jpg" gives two patterns, and a
    // pattern cannot contain a space.
    QStringList list = patterns.split(QRegularExpression(QStringLiteral("[;\\s]+")), Qt::SkipEmptyParts);
    // "*.*" means every file, with or without an extension.
    for (QString &pattern : list)
        if (pattern == QLatin1String("*.*"))
            pattern = QStringLiteral("*");
    // Runs after the replacement, so "*.*;*" ends as a single "*".
    list.removeDuplicates();
    return list;
}

// The patterns in the brackets that end a Qt filter ("Tests (*.test)" -> "*.test").
QStringList PatternsOfQtFilter(const QString &filter)
{
    static const QRegularExpression brackets(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    const QRegularExpressionMatch match = brackets.match(filter);
    // A filter without closing brackets is itself read as a list of patterns.
    return PatternsOf(match.hasMatch() ? match.captured(1) : filter);
}

// The formats are those Qt can read at run time, plugins included. The result is in the "|" form,
// so it still has to pass through ConvertDialogFilter.
QString PictureFilter()
{
    QStringList patterns;
    for (const QByteArray &format : QImageReader::supportedImageFormats())
        patterns.append(QStringLiteral("*.") + QString::fromLatin1(format).toLower());
    patterns.removeDuplicates();
    return QStringLiteral("Изображения|") + patterns.join(QLatin1Char(';'));
}

} // namespace

// "All Files (*.*)|*.*" becomes "All Files (*)": the brackets of the description are removed and
// rebuilt from the patterns, so they do not appear twice.
QStringList ConvertDialogFilter(const QString &filter)
{
    QStringList result;
    const QStringList parts = filter.split(QLatin1Char('|'));
    // Takes the parts in pairs; a last part without a partner is ignored, and a text with no "|"
    // gives no filter.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i].trimmed();
        const QStringList patterns = PatternsOf(parts[i + 1]);
        if (patterns.isEmpty())
            continue;
        static const QRegularExpression trailing(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
        description.remove(trailing);
        // With no description the patterns stand in: "|*.itf" gives "*.itf (*.itf)".
        if (description.isEmpty())
            description = patterns.join(QLatin1Char(' '));
        result.append(description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')'));
    }
    return result;
}

bool DialogFilterMatches(const QStringList &qtFilters, const QString &fileName)
{
    for (const QString &filter : qtFilters)
        for (const QString &pattern : PatternsOfQtFilter(filter)) {
            // The expression is anchored: "*.test" matches "A.TEST" but not "a.test.bak". Pass a
            // bare file name, since "*" does not cross a "/".
            const QRegularExpression wildcard(QRegularExpression::wildcardToRegularExpression(pattern),
                                              QRegularExpression::CaseInsensitiveOption);
            if (wildcard.match(fileName).hasMatch())
                return true;
        }
    return false;
}

// "*.avi" gives "avi". "*.*" shrinks to "*", which is still a wildcard and so means no suffix.
QString DialogDefaultSuffix(const QString &defaultExt)
{
    QString suffix = defaultExt.trimmed();
    if (suffix.startsWith(QLatin1Char('*')))
        suffix.remove(0, 1);
    if (suffix.startsWith(QLatin1Char('.')))
        suffix.remove(0, 1);
    if (suffix.contains(QLatin1Char('*')) || suffix.contains(QLatin1Char('?')))
        return {};
    return suffix;
}

void SetUpFileDialog(QFileDialog &dialog, const TFileDialogSetup &setup)
{
    // Has to come first: Qt wants this option set before other properties of the dialog are
    // changed.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // Name filters match without regard to letter case.
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    if (!setup.Title.isEmpty())
        dialog.setWindowTitle(setup.Title);
    QStringList filters = ConvertDialogFilter(setup.Filter);
    if (filters.isEmpty())
        filters.append(QStringLiteral("Все файлы (*)"));
    dialog.setNameFilters(filters);
    // Qt adds this suffix to a typed name that has none; an empty one adds nothing.
    dialog.setDefaultSuffix(DialogDefaultSuffix(setup.DefaultExt));
    if (setup.Save) {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        // MultiSelect implies existing files whatever MustExist says; MustExist matters for a
        // single file only.
        dialog.setFileMode(setup.MultiSelect ? QFileDialog::ExistingFiles
                                            : (setup.MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile));
    }
    if (!setup.InitialDir.isEmpty())
        dialog.setDirectory(setup.InitialDir);
}

bool ExecuteFileDialog(const TFileDialogSetup &setup, QStringList &files, QWidget *parent)
{
    QFileDialog dialog(parent);
    SetUpFileDialog(dialog, setup);
    // On cancel the caller's list is left as it was.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    files = dialog.selectedFiles();
    return !files.isEmpty();
}

// ---------------------------------------------------------------------------------------

TCommDlgsForm::TCommDlgsForm()
{
    const QString tests = QStringLiteral("Norvane Test Files (*.test)|*.test");
    for (TFileDialogSetup *setup : {&MainOpenDialog, &OpenDialog, &OpenDialog1}) {
        setup->Filter = tests;
        setup->MultiSelect = true;
        setup->MustExist = true;
    }
    OpenPictureDialog.Title = QStringLiteral("Image");
    // Needs the QApplication object to exist already, because Qt loads its image plugins to list
    // the formats. The list is then fixed for the life of the form.
    OpenPictureDialog.Filter = PictureFilter();
    OpenPictureDialog.MustExist = true;
    OpenAudioDialog.Title = QStringLiteral("Audio");
    OpenAudioDialog.DefaultExt = QStringLiteral("*.*");
    OpenAudioDialog.MustExist = true;
    OpenVideoDialog.Title = QStringLiteral("Video");
    OpenVideoDialog.DefaultExt = QStringLiteral("*.avi");
    OpenVideoDialog.MustExist = true;
    const QString imports = QStringLiteral("Import Data Files (*.itf)|*.itf");
    OpenDialog2.Filter = imports;
    OpenDialog2.MultiSelect = true;
    SaveDialog1.Filter = imports;
    SaveDialog1.DefaultExt = QStringLiteral("itf");
    SaveDialog1.Save = true;
    SaveTSFDialog.Filter = QStringLiteral("Test Session Files (*.tsf)|*.tsf");
    SaveTSFDialog.DefaultExt = QStringLiteral("tsf");
    SaveTSFDialog.Save = true;
    SaveTXTDialog.Filter = QStringLiteral("All Files (*.*)|*.*");
    SaveTXTDialog.DefaultExt = QStringLiteral("txt");
    SaveTXTDialog.Save = true;
}

void TCommDlgsForm::SetInitialFolders()
{
    // The parts are joined as they are, with no separator added between AppFolder and the folder
    // name.
    const QString tests = AppFolder + DataFolder + QStringLiteral("/Tests");
    MainOpenDialog.InitialDir = tests;
    OpenDialog.InitialDir = tests;
    OpenDialog1.InitialDir = tests;
    OpenPictureDialog.InitialDir = AppFolder + ImageFolder;
    OpenAudioDialog.InitialDir = AppFolder + AudioFolder;
    OpenVideoDialog.InitialDir = AppFolder + VideoFolder;
    const QString exchange = AppFolder + ExchangeFolder;
    OpenDialog2.InitialDir = exchange;
    SaveDialog1.InitialDir = exchange;
    SaveTSFDialog.InitialDir = exchange;
}

// Null before creation and after release.
TCommDlgsForm *CommDlgsForm() { return g_dialogs.get(); }
void CreateCommDlgsForm()
{
    // A repeated call keeps the existing form with whatever was changed in its setups.
    if (!g_dialogs)
        g_dialogs = std::make_unique<TCommDlgsForm>();
}
void FreeCommDlgsForm() { g_dialogs.reset(); }

} // namespace quorvina
