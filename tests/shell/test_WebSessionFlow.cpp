// The web session flow against a centre on the MariaDB peer, in both text modes: a session
// saved after each answer is written to its own testsessions row, interrupted, offered
// again and finished in the same row; the web flow stores a completed session even when
// the test's save flag is off; another person's row stays as it is.

#include "tests/shell/LauncherTestSupport.h"

#include "foundation/NVClock.h"
#include "shell/USessionFlow.h"
#include "shell/UWebTestFetch.h"
#include "testmodel/QVSessions.h"
#include "testmodel/UdmMySQL.h"

#include <QSqlError>
#include <QSqlQuery>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

class WebSessionFlow : public ::testing::TestWithParam<int> {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TScriptedClock Clock;
    TWebCentres Centres;
    std::unique_ptr<TServerConn> Centre;
    TFakeLauncherHost Host;
    TScriptedSessionRunner Runner;
    std::unique_ptr<TSessionFlow> Flow;
    int ResultWindows = 0;
    int Mode = 1;
    const QString Tid = QStringLiteral("W-FLOW");
    const QString Pid = QStringLiteral("Участник-1");

    void SetUp() override
    {
        QUORVINA_START_WEB_CENTRES(Centres);
        Mode = GetParam();
        Clock.NowValue = TDateTime::EncodeDateTime(2026, 3, 10, 14, 25, 37);
        Centre = Centres.Centre(Mode, QStringLiteral("Центр"));
        ASSERT_TRUE(dmMySQL.ConnectWebTesting(Centre.get(), false));
        Host.Mode = 2;
        Host.LocalFlow = false;
        Host.Center = Centre.get();
        Host.User->PID = Pid;
        Flow = std::make_unique<TSessionFlow>(Host, std::function<void(int)>{}, &Runner,
                                              [this](const TTest &, const TSessionAccount &, const QString &) { ++ResultWindows; });
    }

    QString Scalar(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(dmMySQL.mySQLDatabaseWebTesting.ConnectionName(), false));
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("<%1>").arg(q.lastError().text());
        return q.value(0).toString();
    }
    QString Rows() { return Scalar(QStringLiteral("SELECT COUNT(*) FROM testsessions")); }
    QString OwnCompleteness() { return Scalar(QStringLiteral("SELECT GROUP_CONCAT(Completeness ORDER BY SID) FROM testsessions WHERE PID <> 'P-other'")); }

    TTestLaunch Launch(bool save, bool uncompleted, bool afterEach)
    {
        TTestLaunch launch;
        launch.Test = PassingTest(Tid);
        launch.Test->FileName = TestsFolder() + Tid + QStringLiteral(".test");
        launch.StoredFileName = Tid + QStringLiteral(".test");
        launch.Test->SaveSessionData = save;
        launch.Test->SaveUncompletedSessions = uncompleted;
        launch.Test->SaveSessionAfterEachAnswer = afterEach;
        return launch;
    }
    void Later(int seconds) { Clock.NowValue = TDateTime(Clock.NowValue.Value + seconds / 86400.0); }
};

TEST_P(WebSessionFlow, ProgressResumeAndTheAlwaysOnSave)
{
    {
        QString error;
        ASSERT_TRUE(Centres.Exec(Mode,
                                 QStringLiteral("INSERT INTO testsessions (SID, TID, PID, SessionStarted, Completeness, SessionData) "
                                                "VALUES ('0-200101000000-OTHER', 'W-FLOW', 'P-other', '2020-01-01 00:00:00', 7, X'00')"),
                                 &error))
            << error.toStdString();
    }
    // Saved after each answer, interrupted after two answers: the row exists from the
    // start and is rewritten after each answer.
    Runner.Answers = 2;
    Runner.Completed = false;
    QStringList seen;
    Runner.AfterAnswer = [&] { seen.append(Rows()); };
    TTestLaunch web = Launch(true, false, true);
    Flow->RunWebSession(web);
    Runner.AfterAnswer = {};
    EXPECT_EQ(seen, (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
    EXPECT_EQ(OwnCompleteness(), QStringLiteral("0"));
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("question")).isEmpty());

    // Offered again: Yes finishes it in the same row.
    Later(60);
    Hooks.Answers = {true};
    Runner.Answers = 1;
    Runner.Completed = true;
    TTestLaunch again = Launch(true, false, true);
    Flow->RunWebSession(again);
    EXPECT_EQ(Hooks.Texts(QStringLiteral("question")), QStringList{kResumeSessionQuestion});
    EXPECT_TRUE(Runner.SawResume);
    EXPECT_EQ(Runner.AnswersAtStart, 2);
    EXPECT_EQ(Flow->ResumeIndex(), 1);
    EXPECT_EQ(Rows(), QStringLiteral("2"));
    EXPECT_EQ(OwnCompleteness(), QStringLiteral("100"));
    TSessionAccount back;
    const QString sid = Scalar(QStringLiteral("SELECT SID FROM testsessions WHERE PID <> 'P-other'"));
    ASSERT_TRUE(LoadWebSession(back, sid, Tid, Pid, Mode));
    EXPECT_EQ(back.UserAnswers->Count(), 3);

    // The test's save flag off: a completed web session is stored all the same, as a new row.
    Later(60);
    TTestLaunch plain = Launch(false, false, false);
    Flow->RunWebSession(plain);
    EXPECT_EQ(OwnCompleteness(), QStringLiteral("100,100"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Completeness FROM testsessions WHERE PID = 'P-other'")), QStringLiteral("7"));
    EXPECT_EQ(ResultWindows, 2);
}

INSTANTIATE_TEST_SUITE_P(TextModes, WebSessionFlow, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int> &info) { return std::string(info.param ? "Utf8" : "Cp1251"); });

} // namespace
