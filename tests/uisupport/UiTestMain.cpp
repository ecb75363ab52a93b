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
