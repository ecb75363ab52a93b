/*
 * Runs help requests against a single help window that is created on first use and held in a
 * QPointer, which turns null if the window is destroyed elsewhere. HtmlHelp is the centre: it
 * works out the file and topic, opens the file in the window, carries out the command and brings
 * the window forward. The viewer's methods are thin calls into it. InitHtmlHelp registers the
 * viewer and an application-wide key filter, and DoneHtmlHelp undoes both after closing the
 * window.
 */
#include "shell/UHtmlHelp.h"

#include "foundation/UCommonDefs.h"
#include "foundation/UiHooks.h"
#include "shell/USharedWindow.h"
#include "shell/fHtmlHelp.h"
#include "testmodel/QVDef.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QPointer>

namespace quorvina {

namespace {

QPointer<TformHtmlHelp> g_window;

class THelpKeyFilter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto *key = static_cast<QKeyEvent *>(event);
        // The keypad flag is masked out, so F1 counts with or without it, while Shift+F1 or
        // Ctrl+F1 passes through to the program.
        if (key->key() != Qt::Key_F1 || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // An application filter also sees events sent to objects that are not widgets, such as the
        // native window object; those go on, and the key is handled when it reaches a widget.
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!widget)
            return false;
        ShowHelp(HelpContextOf(widget));
        // Consuming the event stops it from travelling on to parent widgets and opening help again
        // for them.
        return true;
    }
};

QPointer<THelpKeyFilter> g_keyFilter;
TSPHelpViewer *g_viewer = nullptr;

TformHtmlHelp *EnsureWindow()
{
    if (!g_window)
        g_window = new TformHtmlHelp;
    return g_window.data();
}

void ShowWindow(TformHtmlHelp *window)
{
    FollowActiveModalWindow(window);
    window->show();
    // Showing a window that is already visible does not bring it to the front, hence the two
    // further calls.
    window->raise();
    window->activateWindow();
}

} // namespace

QString HtmlHelpTopicText(const QString &helpFile, const QString &topic)
{
    return helpFile + QStringLiteral(" ::/") + topic;
}

bool HtmlHelp(THtmlHelpCommand command, const QString &helpFile, const QString &text, std::uint32_t number)
{
    if (command == THtmlHelpCommand::CloseAll) {
        if (g_window) {
            g_window->close();
            // The pointer is read again after close(): had closing destroyed the window, it would
            // be null here and the delete would do nothing.
            delete g_window.data();
        }
        return true;
    }
    QString file = helpFile;
    QString topic = text;
    if (command == THtmlHelpCommand::DisplayTopic) {
        // "a.chm ::/intro.htm" splits into the file "a.chm", its trailing blank trimmed, and the
        // topic "/intro.htm". Without "::" the whole text is the topic and helpFile names the
        // file.
        const qsizetype split = text.indexOf(QLatin1String("::"));
        if (split >= 0) {
            file = text.left(split).trimmed();
            topic = text.mid(split + 2);
        }
    }
    // Checked before EnsureWindow, so a missing file does not create a window.
    if (file.isEmpty() || !QFileInfo(file).isFile())
        return false;
    TformHtmlHelp *window = EnsureWindow();
    QString error;
    if (!window->OpenFile(file, &error)) {
        ShowWarning(error);
        return false;
    }
    bool shown = true;
    switch (command) {
    case THtmlHelpCommand::DisplayTopic:
        // An unknown topic falls back to the contents, yet the result stays false so that the
        // caller can tell.
        shown = window->ShowTopic(topic);
        if (!shown)
            window->ShowContents();
        break;
    case THtmlHelpCommand::DisplayToc:
        window->ShowContents();
        break;
    case THtmlHelpCommand::DisplayIndex:
        shown = window->ShowIndex(text);
        break;
    case THtmlHelpCommand::HelpContext:
        shown = window->ShowContext(number);
        break;
    case THtmlHelpCommand::CloseAll:
        break;
    }
    // Reached after a failed lookup too: the window comes up whenever the file itself could be
    // opened.
    ShowWindow(window);
    return shown;
}

TformHtmlHelp *HtmlHelpWindow() { return g_window.data(); }

// ---------------------------------------------------------------------------------------

QStringList TSPHelpViewer::GetHelpStrings(const QString &keyword) const
{
    return {GetViewerName() + QStringLiteral(": ") + keyword};
}

QString TSPHelpViewer::GetHelpFileName(const QString &name) const
{
    const QString file = !name.isEmpty() ? name : AppFolder + HelpFolder + QLatin1Char('/') + HelpFileBareName;
    return QFileInfo(file).isFile() ? file : QString();
}

void TSPHelpViewer::ShowTableOfContents()
{
    const QString file = GetHelpFileName(QString());
    if (!file.isEmpty())
        HtmlHelp(THtmlHelpCommand::DisplayToc, file);
}

void TSPHelpViewer::ShowHelp(const QString &keyword)
{
    const QString file = GetHelpFileName(QString());
    if (!file.isEmpty())
        HtmlHelp(THtmlHelpCommand::DisplayIndex, file, keyword);
}

void TSPHelpViewer::DisplayTopic(const QString &topic)
{
    const QString file = GetHelpFileName(QString());
    if (!file.isEmpty())
        HtmlHelp(THtmlHelpCommand::DisplayTopic, file, HtmlHelpTopicText(file, topic));
}

void TSPHelpViewer::DisplayHelpByContext(int context, const QString &fileName)
{
    const QString file = GetHelpFileName(fileName);
    if (!file.isEmpty())
        HtmlHelp(THtmlHelpCommand::HelpContext, file, QString(), std::uint32_t(context));
}

void TSPHelpViewer::CloseHelpWindows() { HtmlHelp(THtmlHelpCommand::CloseAll, QString()); }

void TSPHelpViewer::ShutDown() { CloseHelpWindows(); }

void TSPHelpViewer::ShowContents(const QString &helpFile) { HtmlHelp(THtmlHelpCommand::DisplayToc, helpFile); }

void TSPHelpViewer::ShowTopic(const QString &helpFile, int helpContext)
{
    HtmlHelp(THtmlHelpCommand::HelpContext, helpFile, QString(), std::uint32_t(helpContext));
}

void TSPHelpViewer::ShowKeyword(const QString &helpFile, const QString &keyword)
{
    HtmlHelp(THtmlHelpCommand::DisplayIndex, helpFile, keyword);
}

// ---------------------------------------------------------------------------------------

void InitHtmlHelp()
{
    if (!g_viewer)
        g_viewer = new TSPHelpViewer;
    SetHelpViewer(g_viewer);
    // A repeated call adds no second filter. The application is the filter's parent, so the
    // QPointer turns null if the application destroys it first.
    if (!g_keyFilter && qApp) {
        g_keyFilter = new THelpKeyFilter(qApp);
        qApp->installEventFilter(g_keyFilter);
    }
}

void DoneHtmlHelp()
{
    if (g_viewer) {
        g_viewer->ShutDown();
        // The registration is cleared before the viewer is deleted, and just when it is still this
        // one, so a viewer registered by other code stays in place.
        if (HelpViewer() == g_viewer)
            SetHelpViewer(nullptr);
        delete g_viewer;
        g_viewer = nullptr;
    } else {
        HtmlHelp(THtmlHelpCommand::CloseAll, QString());
    }
    if (g_keyFilter) {
        if (qApp)
            qApp->removeEventFilter(g_keyFilter);
        delete g_keyFilter.data();
    }
}

TSPHelpViewer *HtmlHelpViewer() { return g_viewer; }

int HelpContextOf(const QWidget *widget)
{
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant context = w->property("helpContext");
        if (context.isValid())
            return context.toInt();
        // A dialog's parentWidget() is its owner window. Stopping here, after the window's own
        // property was tried, keeps a dialog without a context from showing its owner's help.
        if (w->isWindow())
            break;
    }
    return 0;
}

} // namespace quorvina
