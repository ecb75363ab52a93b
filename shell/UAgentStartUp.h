#pragma once
// The program body of quorvina-agent: brings the application up in its order (the
// product identity, the defaults and the test model's definitions, the initial password,
// the UI hooks, sound, the opening rule and the help viewer, the main window and the
// shared dialogs), runs the message loop and takes everything down again.
//
// Options (besides Qt's own):
//   --app-folder=PATH             the application folder (else $QUORVINA_APP_FOLDER, else the
//                                 executable's folder less a last "Bin")
//   --initial-password-file=PATH  the initial password of the default access account
//                                 (first line), applied while the account has none yet
//   --screenshot=FILE             shows the main window, saves its picture as FILE (PNG),
//                                 prints the tests it lists and ends
//
// Exit status: 0 after a normal close; 1 when a required folder is missing, the screenshot
// could not be saved, or there is no display; 2 for a wrong command line.

#include <QString>
#include <QStringList>

namespace quorvina {

inline const QString kScreenshotOption = QStringLiteral("--screenshot");

// What the command line asks besides Qt's own options.
struct TAgentOptions {
    QString ScreenshotFile; // empty: the normal run
    QString Error;          // a wrong command line
};
TAgentOptions ParseAgentOptions(const QStringList &arguments);

// Whether Qt can show windows here: a platform named by QT_QPA_PLATFORM or the -platform
// option, or an X11 or Wayland display.
bool DisplayAvailable(int argc, char **argv);

int RunQuorvinaAgent(int argc, char **argv);

} // namespace quorvina
