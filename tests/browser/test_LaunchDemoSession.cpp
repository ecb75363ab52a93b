// End to end, offscreen, with QTest keys and clicks only: the agent's main window on an
// application folder laid out by the demo tool, with the program's own launcher and
// session flow. The psychology demo is launched by a double click on its row, answered in
// the test-taking window and finished with Done; the result window opens over it (its
// screenshot is saved with the artifacts) and the session, every answer in it, is in
// SessionAccountsA.dat. The survey (a test without evaluation) is launched with F4,
// answered, stored completed, and opens no result window. The geography demo (every
// question kind, an essay for the expert) goes the same way to its result window.

#include "session/UBrowser.h"
#include "session/UBrowserWidgets.h"
#include "session/UInform.h"
#include "session/UShowRes.h"
#include "session/fTextView.h"
#include "foundation/USettings.h"
#include "shell/USessionFlow.h"
#include "shell/fQVAgentLiteUI.h"
#include "testmodel/QVEvaluation.h"
#include "testmodel/QVSessions.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/sessionengine/BrowserTestSupport.h"
#include "tests/browser/DemoSessionSupport.h"
#include "tests/shell/AgentTestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

class LaunchDemoSession : public TDemoWindowTest {
protected:
    // The session records as SessionAccountsA.dat holds them.
    static std::vector<std::unique_ptr<TSessionAccount>> StoredSessions()
    {
        std::vector<std::unique_ptr<TSessionAccount>> sessions;
        TAgentFolder::ClearState();
        FileDataStorage.LoadAll();
        for (int i = 0; i < FileDataStorage.SessionAccounts.Count(); ++i) {
            sessions.push_back(std::make_unique<TSessionAccount>());
            sessions.back()->Assign(FileDataStorage.SessionAccounts.Items(i));
        }
        return sessions;
    }
};

TEST_F(LaunchDemoSession, PsychologyByDoubleClickToTheResultWindowAndTheSurveyByF4)
{
    TformQVAgentLiteUI &w = Open();
    ASSERT_FALSE(w.StartFailed());
    ASSERT_TRUE(w.actTestsRunSession()->isEnabled());
    const QString person = w.Modes().CurrentUser()->PID;
    ASSERT_FALSE(person.isEmpty());

    // The psychology demo: a double click on its row.
    {
        TLaunchWatcher watcher;
        watcher.ScreenshotName = QStringLiteral("session-flow-psychology-result");
        Hooks.Answers = {false}; // "finish?" after the last Submit: No, Done follows
        watcher.Drive = TakePsychology;
        DoubleClickTest(w, kPsychology);
        EXPECT_EQ(watcher.Sessions, 1);
        EXPECT_EQ(watcher.Results, 1);
        EXPECT_FALSE(watcher.ResultLabels.isEmpty());
        watcher.Print();
    }
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
    // The launch has ended: the actions are free again.
    EXPECT_TRUE(w.actModeLocalService()->isEnabled());
    EXPECT_TRUE(w.actTestsRunSession()->isEnabled());

    // The survey: its row selected, then F4. No evaluation: no result window.
    {
        TLaunchWatcher watcher;
        Hooks.Answers = {false};
        watcher.Drive = TakeSurvey;
        LaunchTestByF4(w, kSurvey);
        EXPECT_EQ(watcher.Sessions, 1);
        EXPECT_EQ(watcher.Results, 0);
    }
    CloseWindow();

    const auto sessions = StoredSessions();
    ASSERT_EQ(sessions.size(), 2u);
    const TSessionAccount &psy = *sessions[0];
    EXPECT_EQ(psy.TID, QStringLiteral("DEMO-PSY-01"));
    EXPECT_EQ(psy.PID, person);
    EXPECT_EQ(psy.SessionCompleteness, 100);
    ExpectEveryAnswerGiven(psy, 6);
    EXPECT_EQ(psy.Result->ResultFormulation, QStringLiteral("Уверенный в общении человек"));
    for (const QString &field : {psy.ComputerName, psy.ComputerUser, psy.ComputerIP})
        EXPECT_FALSE(field.isEmpty());
    const TSessionAccount &survey = *sessions[1];
    EXPECT_EQ(survey.TID, QStringLiteral("DEMO-SRV-01"));
    EXPECT_EQ(survey.SessionCompleteness, 100);
    ExpectEveryAnswerGiven(survey, 8);
    EXPECT_EQ(survey.UserAnswers->Items(1)->AnswerText, QStringLiteral("Походы;Костёр;Футбол"));
}

// The geography demo: its purpose and instruction windows closed, every
// question kind answered in the window; the essay leaves the result to the expert.
TEST_F(LaunchDemoSession, GeographyByDoubleClickToTheResultWindow)
{
    TformQVAgentLiteUI &w = Open();
    ASSERT_TRUE(w.actTestsRunSession()->isEnabled());
    const QString person = w.Modes().CurrentUser()->PID;
    {
        TLaunchWatcher watcher;
        watcher.ScreenshotName = QStringLiteral("session-flow-geography-result");
        Hooks.Answers = {false};
        watcher.Drive = TakeGeography;
        DoubleClickTest(w, kGeography);
        EXPECT_EQ(watcher.Introductions, 2); // the purpose and the instruction
        EXPECT_EQ(watcher.Sessions, 1);
        EXPECT_EQ(watcher.Results, 1);
        EXPECT_TRUE(watcher.ResultLabels.contains(kExpertRatingRequired)) << watcher.ResultLabels.join('|').toStdString();
        watcher.Print();
    }
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
    CloseWindow();

    const auto sessions = StoredSessions();
    ASSERT_EQ(sessions.size(), 1u);
    const TSessionAccount &geo = *sessions[0];
    EXPECT_EQ(geo.TID, QStringLiteral("DEMO-GEO-01"));
    EXPECT_EQ(geo.PID, person);
    EXPECT_EQ(geo.SessionCompleteness, 100);
    ExpectEveryAnswerGiven(geo, 10);
    const QStringList order = geo.RealUsedQuestions.split(QLatin1Char(';'));
    ASSERT_EQ(order.size(), 10);
    EXPECT_EQ(geo.UserAnswers->Items(int(order.indexOf(QStringLiteral("6"))))->AnswerText, QStringLiteral("Эверест"));
    EXPECT_EQ(geo.NeedExpertQuestionIDs, QString::number(order.indexOf(QStringLiteral("9"))));
    EXPECT_EQ(geo.Result->ResultFormulation, kExpertRatingRequired);
}

} // namespace
