// The main of the window suites: an application on the offscreen platform (unless the
// environment names another, e.g. xcb under Xvfb to look at the windows), Fusion as at
// start-up, Qt's Russian translation, then the tests. The folder of the screenshots is
// printed at the end.

#include "shell/UQtUiHooks.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QStyleFactory>

#include <gtest/gtest.h>

#include <cstdio>

// Leaks inside the libraries the window suites load, not in the program: the PulseAudio
// client that QtMultimedia's device list opens (no sound server runs in the tests),
// GStreamer's plugin registry, and the backing store of the internal window of Qt 6.4's
// QVideoWidget, which now and then outlives the widget. Read by the leak checker of the
// sanitizer build; whole stacks (slow unwinding) so the last rule can match.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libpulse.so\n"
           "leak:libpulsecommon\n"
           "leak:libgstreamer-1.0.so\n"
           "leak:QVideoWindow\n";
}
extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }

int main(int argc, char **argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    quorvina::testkit::SetQtTranslationLoaded(quorvina::InstallQtTranslations(app));
    const int status = RUN_ALL_TESTS();
    if (quorvina::testkit::SavedAnyScreenshot())
        std::printf("Screenshots: %s\n", qPrintable(quorvina::testkit::ScreenshotFolder()));
    return status;
}
