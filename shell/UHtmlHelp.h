#pragma once
// The program's help: every help request (ShowHelp, help buttons, the F1 key) opens the
// compiled help file in the help window (fHtmlHelp.h).
//
// InitHtmlHelp, at start-up, registers the HTML Help viewer as the viewer ShowHelp calls
// and makes F1 show the help context of the window it is pressed in (the "helpContext"
// property of the focused widget or the nearest widget above it that has one; 0, the
// contents, when none has). DoneHtmlHelp, at exit, closes every help window and
// unregisters the viewer. The viewer is built in, so there is no missing-library case.
//
// The requests reach the help window as the commands of the HTML Help interface:
// display topic (the text "<file> ::/<topic>"), the table of contents, the index at a
// keyword, a help context, and close all.

#include "foundation/UCommonFuncs.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace quorvina {

class TformHtmlHelp;

inline const QString kHtmlHelpViewerName = QStringLiteral("HtmlHelp");

// The commands of the HTML Help interface the viewer uses.
enum class THtmlHelpCommand : int {
    DisplayTopic = 0, // data: "<file> ::/<topic>"
    DisplayToc = 1,
    DisplayIndex = 2, // data: the keyword
    HelpContext = 15, // data: the context number
    CloseAll = 18
};

// "<file> ::/<topic>": the help file, a blank, two colons, a slash and the topic.
QString HtmlHelpTopicText(const QString &helpFile, const QString &topic);
// Runs one command on the help window (made when first needed; CloseAll frees it). The
// file part of a topic text names the file; for the others, helpFile does. False when
// the file cannot be read or holds no such topic, index entry or context.
bool HtmlHelp(THtmlHelpCommand command, const QString &helpFile, const QString &text = QString(), std::uint32_t number = 0);

// The help window, or nullptr when none is open.
TformHtmlHelp *HtmlHelpWindow();

// The HTML Help viewer.
class TSPHelpViewer final : public IHelpViewer {
public:
    QString GetViewerName() const { return kHtmlHelpViewerName; }
    // One match for any keyword.
    int UnderstandsKeyword(const QString &) const { return 1; }
    // One line: the viewer's name, ": " and the keyword.
    QStringList GetHelpStrings(const QString &keyword) const;
    bool CanShowTableOfContents() const { return true; }
    bool UnderstandsTopic(const QString &) const { return true; }
    bool UnderstandsContext(int, const QString &) const { return true; }

    // The given name when it is not empty, else the application's help file
    // (AppFolder + "Help/QuorvinaAgentRu.chm"); that name when the file exists, else "".
    QString GetHelpFileName(const QString &name) const;

    // Each resolves the help file first and does nothing without one.
    void ShowTableOfContents();
    void ShowHelp(const QString &keyword);
    void DisplayTopic(const QString &topic);
    void DisplayHelpByContext(int context, const QString &fileName);
    // Closes every help window.
    void CloseHelpWindows();
    void ShutDown();

    // IHelpViewer: ShowHelp has checked that the file exists.
    void ShowContents(const QString &helpFile) override;
    void ShowTopic(const QString &helpFile, int helpContext) override;
    void ShowKeyword(const QString &helpFile, const QString &keyword) override;
};

// Start-up: the viewer registered with ShowHelp and the F1 key installed (a QApplication
// must exist). Exit: every help window closed, the viewer and the key removed.
void InitHtmlHelp();
void DoneHtmlHelp();
// The registered viewer, or nullptr outside InitHtmlHelp .. DoneHtmlHelp.
TSPHelpViewer *HtmlHelpViewer();

// The help context F1 shows for a widget: its own "helpContext" property or that of the
// nearest widget above it; 0 when none has one.
int HelpContextOf(const QWidget *widget);

} // namespace quorvina
