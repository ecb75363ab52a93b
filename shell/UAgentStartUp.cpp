/*
 * Takes the program from its command line to its exit code. RunQuorvinaAgent drives the rest: it
 * checks for a display, parses the options, brings up the shared modules, and only then creates
 * the main window and enters the event loop. With a screenshot file given, a timer saves the
 * window's picture and ends the run by itself. Exit code 2 means a bad option; 1 means no display,
 * a failed start or an unsaved picture.
 */
#include "shell/UAgentStartUp.h"

#include "foundation/UCommonDefs.h"
#include "foundation/UProductInfo.h"
#include "platform/NVShellOpen.h"
#include "platform/NVSound.h"
#include "platform/gui/NVDesktopOpenerQt.h"
#include "platform/gui/NVSoundQt.h"
#include "session/UGridViewProcessing.h"
#include "shell/UCommDlgs.h"
#include "shell/UHtmlHelp.h"
#include "shell/UQtUiHooks.h"
#include "shell/UWebTestFetch.h"
#include "shell/fQVAgentLiteUI.h"
#include "testmodel/QVDef.h"
#include "testmodel/uFileDataStorage.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPixmap>
#include <QStyleFactory>
#include <QTableWidget>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <memory>

namespace quorvina {

namespace {

void Say(FILE *to, const QString &text) { std::fputs(qUtf8Printable(QStringLiteral("quorvina-agent: ") + text + QLatin1Char('\n')), to); }

// Time the window has to lay itself out and paint before its picture is taken.
constexpr int kScreenshotDelayMs = 400;

// Saves the window's picture and prints the tests it lists; true when the file is written.
bool TakeScreenshot(TformQVAgentLiteUI &window, const QString &file)
{
    const QString path = QFileInfo(file).absoluteFilePath();
    // The result is not tested here: if the folder can't be made, the save below fails and reports
    // the path.
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!window.grab().save(path, "PNG")) {
        Say(stderr, QStringLiteral("не удалось сохранить снимок окна в %1").arg(path));
        return false;
    }
    Say(stdout, QStringLiteral("снимок окна сохранен: %1").arg(path));
    const QTableWidget *grid = window.gridTests();
    Say(stdout, QStringLiteral("тестов в списке: %1").arg(grid->rowCount()));
    // Names are in column 1; a cell without an item gives nullptr and is skipped, so fewer names
    // than the printed count may appear.
    for (int row = 0; row < grid->rowCount(); ++row)
        if (const QTableWidgetItem *name = grid->item(row, 1))
            Say(stdout, QStringLiteral("  %1").arg(name->text()));
    return true;
}

} // namespace

// Starts at 1 to skip the program name and passes over arguments it doesn't know. When the option
// is repeated, the last one wins.
TAgentOptions ParseAgentOptions(const QStringList &arguments)
{
    TAgentOptions options;
    bool asked = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments[i];
        if (a.startsWith(kScreenshotOption + QLatin1Char('='))) {
            asked = true;
            options.ScreenshotFile = a.mid(kScreenshotOption.size() + 1);
        } else if (a == kScreenshotOption) {
            asked = true;
            // Takes the next argument as the file name whatever it looks like, and steps over it;
            // as the last argument, the option leaves the name empty.
            options.ScreenshotFile = i + 1 < arguments.size() ? arguments[++i] : QString();
        }
    }
    // The flag tells an option without a name, which is an error, from no option at all.
    if (asked && options.ScreenshotFile.isEmpty())
        options.Error = QStringLiteral("после %1 нужно имя файла").arg(kScreenshotOption);
    return options;
}

// Must run before QApplication is constructed, because Qt aborts the process when it can't open a
// display. That is why it reads the raw argv. An explicitly chosen platform counts as available,
// since some, such as offscreen, need no display.
bool DisplayAvailable(int argc, char **argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        return true;
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return true;
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int RunQuorvinaAgent(int argc, char **argv)
{
    if (!DisplayAvailable(argc, argv)) {
        Say(stderr, QStringLiteral("нет дисплея: программе с окнами нужен графический сеанс (переменная DISPLAY или "
                                   "WAYLAND_DISPLAY). Без него снимок главного окна делает "
                                   "bash scripts/run.sh --screenshot ФАЙЛ (под Xvfb)."));
        return 1;
    }

    QApplication app(argc, argv);
    // Read after QApplication has removed the options it handles itself, such as -platform.
    const QStringList arguments = QCoreApplication::arguments();
    const TAgentOptions options = ParseAgentOptions(arguments);
    if (!options.Error.isEmpty()) {
        Say(stderr, options.Error);
        return 2;
    }
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    InstallQtTranslations(app);

    // The identity first, then the modules that every other part reads.
    SetAgentProductIdentity();
    InitCommonDefs(arguments);
    InitQVDef(arguments);
    QString passwordError;
    // A failure is only reported; the start goes on.
    if (!LoadInitialPassword(arguments, &passwordError))
        Say(stderr, passwordError);

    TQtUiHooks hooks;
    TQtSound sound;
    // The module is given the address of a local, so it is reset to nullptr before this function
    // returns; the same goes for the opener.
    SetSound(&sound);
    TQtDesktopOpener opener;
    SetDesktopOpener(&opener);
    // Help requests and F1 reach the help window from here on; the main window's close
    // closes every help window again.
    InitHtmlHelp();

    int status = 0;
    {
        // Staging files and temporary test folders of earlier runs, once a day old.
        RemoveStaleWebFiles(QDateTime::currentDateTime());
        auto window = std::make_unique<TformQVAgentLiteUI>();
        window->InstallSessionLauncher();
        CreateCommDlgsForm();
        window->show();
        if (window->StartFailed()) {
            window->close();
            status = 1;
        } else {
            if (!options.ScreenshotFile.isEmpty()) {
                // The window is the timer's context, so the call is dropped if the window is
                // destroyed first. The captured references stay valid because both objects outlive
                // app.exec().
                QTimer::singleShot(kScreenshotDelayMs, window.get(), [&window, &options] {
                    const bool saved = TakeScreenshot(*window, options.ScreenshotFile);
                    window->close();
                    QCoreApplication::exit(saved ? 0 : 1);
                });
            }
            status = app.exec();
            // Asked again because the start may also fail once the event loop is running.
            if (window->StartFailed())
                status = 1;
            window->close();
        }
        // The window goes before the shared dialogs and modules are released.
        window.reset();
        FreeCommDlgsForm();
    }
    // Undoes the set-up in reverse order.
    DoneHtmlHelp();
    SetDesktopOpener(nullptr);
    SetSound(nullptr);
    ClearInitialPassword();
    DoneQVDef();
    DoneCommonDefs();
    return status;
}

} // namespace quorvina
