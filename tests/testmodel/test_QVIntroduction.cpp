// What a test shows before its first question, recorded through the views interface:
// the splash by its type, the four texts in order with pending messages let run between
// them, the introduction's date and auto-close rules, splash names confined to the
// test's folders.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "testmodel/QVIntroduction.h"
#include "testmodel/QVTest.h"
#include "tests/support/TPlatformFakes.h"
#include "tests/support/TestSupport.h"

#include <QDir>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Turns calls through the views interface into one list of strings, so a test can compare kind,
// content and order of what was shown with a single look at Calls. Nothing is displayed or played.
class TViewsRecorder : public ITestIntroductionViews {
public:
    // Shared by the overrides and filled in call order. Tests that run ShowIntroduction more than
    // once clear it before each further run.
    QStringList Calls;
    void ShowSplashImage(const QString &path) override { Calls << QStringLiteral("image ") + path; }
    void PlayAudioFile(const QString &path) override { Calls << QStringLiteral("audio ") + path; }
    void PlayVideoFile(const QString &path) override { Calls << QStringLiteral("video ") + path; }
    void ShowInformWindow(const QString &title, const TNorvaneTextData *text, int seconds, const QString &owner) override
    {
        // As the window does: an empty text shows nothing.
        if (!text || text->IsEmpty())
            return;
        // The first arg call fills title and text together and the second fills the seconds,
        // giving for example "Инструкция к тесту [Инструкция] 0".
        Calls << QStringLiteral("%1 [%2] %3").arg(title, text->Text).arg(seconds);
        // Checked inside the recorder, so each recorded window is verified to belong to the test's
        // file. Owner must be set before ShowIntroduction runs; SetUp does that.
        EXPECT_EQ(owner, Owner);
    }
    QString Owner;
};

class TestIntroduction : public ::testing::Test {
protected:
    TScriptedClock clock;
    TUiHooksRecorder hooks;
    TDesktopRecorder desktop;
    QTemporaryDir app;
    // Read while the fixture is being constructed, before SetUp replaces the global. TearDown puts
    // it back, so the temporary folder does not leak into later tests.
    QString savedAppFolder = AppFolder;
    TTest test;
    TViewsRecorder views;

    void SetUp() override
    {
        clock.NowValue = TDateTime(45000.5); // noon of day 45000
        // The trailing slash is needed because file names are appended to AppFolder directly.
        AppFolder = app.path() + QLatin1Char('/');
        QDir().mkpath(TestsFolder() + QStringLiteral("geo.files"));
        test.FileName = TestsFolder() + QStringLiteral("geo.test");
        WriteFileBytes(test.FileName, "test");
        views.Owner = test.FileName;
        // The four texts are all non-empty because the recorder drops empty ones. This is what
        // lets the tests count on four calls when the introduction is shown.
        Text(*test.Purpose, QStringLiteral("Назначение"));
        Text(*test.LegalInfo, QStringLiteral("Право"));
        Text(*test.IntroText, QStringLiteral("Вступление"));
        Text(*test.Instruction, QStringLiteral("Инструкция"));
        test.HasIntro = true;
    }
    void TearDown() override { AppFolder = savedAppFolder; }

    // Sets type 0 along with the text, so the four texts share one plain form whatever type they
    // were created with.
    static void Text(TNorvaneTextData &data, const QString &text)
    {
        data.TextType = 0;
        data.Text = text;
    }
    // Creates a file in the test's own media folder and returns its full path. The bytes are the
    // same whatever the extension, so the choice between image, audio and video cannot come from
    // the content.
    QString Media(const QString &name)
    {
        const QString path = TestsFolder() + QStringLiteral("geo.files/") + name;
        WriteFileBytes(path, "%PDF-1.4\n");
        return path;
    }
};

TEST_F(TestIntroduction, TheTextsComeInOrderWithMessagesLetRunBetween)
{
    test.ShowIntroduction(views);
    // The whole list is compared, so a missing, extra or swapped window fails. Each window has 0
    // seconds because no auto-close was set.
    EXPECT_EQ(views.Calls, (QStringList{QStringLiteral("О назначении теста [Назначение] 0"),
                                        QStringLiteral("Правовая информация [Право] 0"),
                                        QStringLiteral("Вступление к тесту [Вступление] 0"),
                                        QStringLiteral("Инструкция к тесту [Инструкция] 0")}));
    // Four windows but three message runs: none is expected after the introduction text.
    EXPECT_EQ(hooks.Count(QStringLiteral("messages")), 3) << "after the purpose, the legal notice and the instruction";
}

TEST_F(TestIntroduction, TheIntroductionByItsSwitchAndDate)
{
    struct TCase {
        const char *name;
        bool hasIntro;
        bool untilDate;
        double introDate;
        bool shown;
    };
    // The introduction needs its switch on and, if it has a date limit, a date whose day lies
    // after today. The clock stands at 45000.5, so 45000.9 is later than now but still the same
    // day, and the text is not shown.
    const std::vector<TCase> cases = {
        {"switched off", false, false, 45001.0, false},
        {"no date limit", true, false, 44000.0, true},
        {"until tomorrow", true, true, 45001.0, true},
        {"until today", true, true, 45000.0, false},
        {"until today, late in the day", true, true, 45000.9, false},
        {"until yesterday", true, true, 44999.0, false},
    };
    // The same test object serves all cases, so each one sets all three fields again and empties
    // the record.
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.name);
        views.Calls.clear();
        test.HasIntro = c.hasIntro;
        test.IntroUntilDate = c.untilDate;
        test.IntroDate = TDateTime(c.introDate);
        test.ShowIntroduction(views);
        EXPECT_EQ(views.Calls.filter(QStringLiteral("Вступление к тесту")).size(), c.shown ? 1 : 0);
        // The other three texts must appear in every case; the switch and date affect only the
        // introduction.
        EXPECT_EQ(views.Calls.size(), c.shown ? 4 : 3);
    }
}

TEST_F(TestIntroduction, TheIntroductionClosesAfterItsTimeOfDayInSeconds)
{
    test.IntroAutoClose = true;
    // 30 December 1899 is day zero of TDateTime, so the value is just the fraction 65/86400 of a
    // day, which the window receives as 65 seconds.
    test.IntroAutoCloseTime = TDateTime::EncodeDateTime(1899, 12, 30, 0, 1, 5); // 00:01:05
    test.ShowIntroduction(views);
    EXPECT_TRUE(views.Calls.contains(QStringLiteral("Вступление к тесту [Вступление] 65")));
    // The time is left at 00:01:05 on purpose: with the switch off the window must get 0, whatever
    // time is stored.
    test.IntroAutoClose = false;
    views.Calls.clear();
    test.ShowIntroduction(views);
    EXPECT_TRUE(views.Calls.contains(QStringLiteral("Вступление к тесту [Вступление] 0")));
}

TEST_F(TestIntroduction, TheSplashByItsType)
{
    const QString picture = Media(QStringLiteral("splash.png"));
    const QString sound = Media(QStringLiteral("splash.wav"));
    const QString video = Media(QStringLiteral("splash.mp4"));
    const QString guide = Media(QStringLiteral("guide.pdf"));
    struct TCase {
        std::uint8_t type;
        QString name;
        QString call;   // to the views, "" for none
        bool desktop;   // opened through the opening rule
    };
    // Types 1 to 3 go to the views and type 4 to the desktop. Type 7 names the same existing file
    // as type 4 and must still do nothing, so an unknown type does not fall back to opening the
    // file.
    const std::vector<TCase> cases = {
        {1, QStringLiteral("splash.png"), QStringLiteral("image ") + picture, false},
        {2, QStringLiteral("splash.wav"), QStringLiteral("audio ") + sound, false},
        {3, QStringLiteral("splash.mp4"), QStringLiteral("video ") + video, false},
        {4, QStringLiteral("guide.pdf"), QString(), true},
        {7, QStringLiteral("guide.pdf"), QString(), false},
        {0, QStringLiteral("splash.png"), QString(), false},
    };
    for (const TCase &c : cases) {
        // Cast to int because a std::uint8_t would be printed as a character in the trace.
        SCOPED_TRACE(int(c.type));
        views.Calls.clear();
        desktop.Opened.clear();
        test.Splash->ItemType = c.type;
        test.Splash->ItemName = c.name;
        test.ShowIntroduction(views);
        // Four texts, plus one call when the splash goes through the views. A splash opened on the
        // desktop leaves the count at four.
        ASSERT_EQ(views.Calls.size(), c.call.isEmpty() ? 4 : 5);
        if (!c.call.isEmpty()) {
            EXPECT_EQ(views.Calls.front(), c.call) << "the splash comes first";
        }
        // Fatal on a mismatch, so front() below is not reached with an empty list.
        ASSERT_EQ(desktop.Opened.size(), c.desktop ? 1 : 0);
        if (c.desktop) {
            EXPECT_EQ(desktop.Opened.front(), QUrl::fromLocalFile(guide));
        }
    }
}

TEST_F(TestIntroduction, SplashNamesLeadingOutOfTheTestsFoldersShowNothing)
{
    // Both files are on disk before the loop, so names that point at them are not refused merely
    // because nothing is there.
    WriteFileBytes(AppFolder + QStringLiteral("outside.png"), "x");
    WriteFileBytes(AppFolder + QStringLiteral("outside.pdf"), "%PDF-1.4\n");
    // Only the four types that show something for a proper name are tried, since for other types
    // an empty result would prove nothing. Each is combined with a climbing relative path, an
    // absolute path and a file URL.
    for (std::uint8_t type : {1, 2, 3, 4})
        for (const QString &name : {QStringLiteral("../../outside.png"), AppFolder + QStringLiteral("outside.pdf"),
                                    QStringLiteral("file:///etc/passwd")}) {
            SCOPED_TRACE(name.toStdString() + " type " + std::to_string(type));
            views.Calls.clear();
            test.Splash->ItemType = type;
            test.Splash->ItemName = name;
            test.ShowIntroduction(views);
            EXPECT_EQ(views.Calls.size(), 4) << "only the texts";
            EXPECT_TRUE(desktop.Opened.isEmpty());
        }
}

} // namespace
