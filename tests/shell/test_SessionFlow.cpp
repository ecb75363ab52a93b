// The local session flow on the file storage, with a scripted session runner: every cell
// of the save-option matrix read back from SessionAccountsA.dat, the progress writes after
// each answer, the resume offer (Yes, No, another structure, the newest of two), a resumed
// session written at its own position, and a session of a test without evaluation stored
// completed without a result window.

#include "tests/shell/LauncherTestSupport.h"

#include "foundation/NVClock.h"
#include "shell/USessionFlow.h"
#include "testmodel/QVSessions.h"
#include "testmodel/uFileDataStorage.h"
#include "session/USessionData.h"
#include "tests/session/ResultFixtures.h"
#include "foundation/NVDataSet.h"
#include "foundation/UdmDB.h"
#include "foundation/UdmInfo.h"

#include <QScopeGuard>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// A stored session record of the file storage.
TSessionAccount *AddStored(const QString &tid, const QString &pid, const QString &crc, int completeness, int answers,
                           const QString &sid)
{
    // The new record sits only in the in-memory list; a test that needs it in the file calls
    // SaveSessionAccounts afterwards.
    TSessionAccount *s = FileDataStorage.SessionAccounts.Add();
    s->TID = tid;
    s->PID = pid;
    s->TestCRC = crc;
    s->SID = sid;
    s->SessionCompleteness = completeness;
    // The three computer fields must not all be empty: such a record reads back as an old,
    // finished one, and a completeness of 0 would be lost.
    s->ComputerName = s->ComputerUser = s->ComputerIP = QStringLiteral("old");
    for (int i = 0; i < answers; ++i)
        s->UserAnswers->Add()->AnswerText = QStringLiteral("старый %1").arg(i);
    return s;
}

class LocalSessionFlow : public ::testing::Test {
protected:
    // Members are built from top to bottom and destroyed in reverse, so the folder, hooks and
    // clock exist before the flow and outlast it.
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TScriptedClock Clock;
    TFakeLauncherHost Host;
    TScriptedSessionRunner Runner;
    // Each index the flow reports through its callback, in order; -1 stands for no resumed record.
    std::vector<int> ResumeChanges;
    int ResultWindows = 0;
    int ResultCompleteness = -1;
    // Keeps a reference to Host and the address of Runner, so both must be declared above it. The
    // second callback stands in for the result window: it counts the calls and keeps the
    // completeness the flow passed.
    TSessionFlow Flow{Host, [this](int index) { ResumeChanges.push_back(index); }, &Runner,
                      [this](const TTest &, const TSessionAccount &account, const QString &) {
                          ++ResultWindows;
                          ResultCompleteness = account.SessionCompleteness;
                      }};
    const QString Tid = QStringLiteral("T-FLOW");

    void SetUp() override
    {
        // Half a day past midnight is noon. The clock stands still during a test, so
        // SessionStarted and the SID made from the time can be compared with exact values.
        Clock.NowValue = TDateTime(TDateTime::EncodeDate(2026, 5, 12).Value + 0.5);
        Host.User->PID = QStringLiteral("PID-A");
    }

    // Builds a new test object on each call, so options set for one launch cannot leak into the
    // next. Kind 1 gives an evaluated test, kind 5 one without evaluation.
    TTestLaunch Launch(std::uint8_t kind = 1)
    {
        TTestLaunch launch;
        launch.Test = PassingTest(Tid);
        launch.Test->SetTestKind(kind);
        launch.Test->FileName = TestsFolder() + Tid + QStringLiteral(".test");
        launch.StoredFileName = Tid + QStringLiteral(".test");
        launch.Name = QStringLiteral("Тест");
        return launch;
    }

    static void Options(TTest &test, bool save, bool uncompleted, bool afterEach)
    {
        test.SaveSessionData = save;
        test.SaveUncompletedSessions = uncompleted;
        test.SaveSessionAfterEachAnswer = afterEach;
    }

    // SessionAccountsA.dat read again from disk.
    static void ReadBack()
    {
        // Emptying the list first ensures that what a test then finds came from the file and is
        // not left over from the session just run.
        FileDataStorage.SessionAccounts.Clear();
        FileDataStorage.LoadAll();
    }

    // The checksum of the same test as Launch builds. A stored record must carry it to be offered
    // for resuming.
    QString Crc() const { return PassingTest(Tid)->GetTestCRC(); }
};

// One combination of the three save options and the way the session ends, with the expected
// outcome in Stored.
struct TSaveCell {
    bool Save, Uncompleted, AfterEach, Completed;
    bool Stored;
};

TEST_F(LocalSessionFlow, SaveOptionMatrixEveryCell)
{
    std::vector<TSaveCell> cells;
    // Each of the four low bits is one switch, so 0 to 15 covers every combination. For example 5
    // is binary 0101: Save and AfterEach on, Uncompleted and Completed off.
    for (int bits = 0; bits < 16; ++bits) {
        TSaveCell c{bool(bits & 1), bool(bits & 2), bool(bits & 4), bool(bits & 8), false};
        // Save gates everything; beyond it one reason is enough. Value 1 (Save alone, interrupted)
        // stores nothing, value 5 stores because of AfterEach, and value 8 (completed, Save off)
        // stores nothing.
        c.Stored = c.Save && (c.Completed || c.Uncompleted || c.AfterEach);
        cells.push_back(c);
    }
    for (const TSaveCell &c : cells) {
        SCOPED_TRACE(testing::Message() << "save " << c.Save << " uncompleted " << c.Uncompleted << " after each "
                                        << c.AfterEach << " completed " << c.Completed);
        FileDataStorage.SessionAccounts.Clear();
        // Another person's unfinished record of the same test: no cell may touch it.
        AddStored(Tid, QStringLiteral("PID-B"), Crc(), 0, 1, QStringLiteral("0-other"));
        ASSERT_TRUE(FileDataStorage.SaveSessionAccounts());
        // Taken before the run, to compare byte for byte with the record read back afterwards.
        const QByteArray other = SessionRecordBytes(*FileDataStorage.SessionAccounts.Items(0));

        // Assigning in place clears the counters of the previous cell while the pointer held by
        // Flow stays valid.
        Runner = TScriptedSessionRunner();
        Runner.Completed = c.Completed;
        Runner.Answers = 3;
        ResultWindows = 0;
        TTestLaunch launch = Launch();
        Options(*launch.Test, c.Save, c.Uncompleted, c.AfterEach);
        Flow.RunLocalSession(launch);

        EXPECT_EQ(Runner.Sessions, 1);
        EXPECT_FALSE(Runner.SawResume);
        // The runner gets a progress callback only if both options are on; AfterEach without Save
        // must not lead to a write.
        EXPECT_EQ(Runner.HadCallback, c.Save && c.AfterEach);
        if (c.Save && c.AfterEach) {
            // The record grows with each answer: one stored answer after the first, three after
            // the third.
            EXPECT_EQ(Runner.StoredAfterAnswer, (std::vector<int>{1, 2, 3}));
        }
        // The result window depends on completion alone, so a completed session shows it even with
        // Save off.
        EXPECT_EQ(ResultWindows, c.Completed ? 1 : 0);
        // Hooks is not reset between cells, so zero here covers every cell run so far.
        EXPECT_EQ(Hooks.Count(QStringLiteral("question")), 0); // nothing of this person to resume

        ReadBack();
        const auto &stored = FileDataStorage.SessionAccounts;
        // The other person's record keeps index 0 and a new one is appended at index 1. The
        // assertion is fatal because Items(1) is read below.
        ASSERT_EQ(stored.Count(), c.Stored ? 2 : 1);
        EXPECT_EQ(SessionRecordBytes(*stored.Items(0)), other);
        if (c.Stored) {
            const TSessionAccount *s = stored.Items(1);
            EXPECT_EQ(s->PID, QStringLiteral("PID-A"));
            EXPECT_EQ(s->TID, Tid);
            EXPECT_EQ(s->TestCRC, Crc());
            // An interrupted session stored through Uncompleted or AfterEach keeps its three
            // answers but stays at 0.
            EXPECT_EQ(s->SessionCompleteness, c.Completed ? 100 : 0);
            EXPECT_EQ(s->UserAnswers->Count(), 3);
            EXPECT_EQ(s->SID, RecordIdFromDateTime(Clock.NowValue));
            EXPECT_DOUBLE_EQ(s->SessionStarted.Value, Clock.NowValue.Value);
            for (const QString &field : {s->ComputerName, s->ComputerUser, s->ComputerIP})
                EXPECT_FALSE(field.isEmpty());
        }
    }
}

TEST_F(LocalSessionFlow, TheSettingsDecideUnderTheProgramWideScope)
{
    // With scope 1 the values in AppSettings replace the options of the test itself. Both halves
    // set the two sources against each other to show which one wins.
    AppSettings.edu_SystemSettingsScope = 1;
    AppSettings.SaveSessionData = false;
    AppSettings.SaveUncompletedSessions = true;
    AppSettings.SaveSessionAfterEachAnswer = true;
    TTestLaunch launch = Launch();
    // The test asks for everything, yet nothing may be stored because the program-wide Save is
    // off.
    Options(*launch.Test, true, true, true);
    Flow.RunLocalSession(launch);
    EXPECT_FALSE(Runner.HadCallback);
    ReadBack();
    EXPECT_EQ(FileDataStorage.SessionAccounts.Count(), 0);

    // The other two program-wide options are still on from above, so the progress callback is
    // expected although the test has all its options off.
    AppSettings.SaveSessionData = true;
    TTestLaunch again = Launch();
    Options(*again.Test, false, false, false);
    Flow.RunLocalSession(again);
    EXPECT_TRUE(Runner.HadCallback);
    ReadBack();
    EXPECT_EQ(FileDataStorage.SessionAccounts.Count(), 1);
}

TEST_F(LocalSessionFlow, ResumeYesContinuesTheNewestRecordAtItsOwnPosition)
{
    // Each record rules out a wrong choice: index 0 matches but is older, index 2 belongs to
    // another person, and index 3 comes later but is already finished. Only index 1 is the newest
    // unfinished record of PID-A.
    AddStored(Tid, QStringLiteral("PID-A"), Crc(), 0, 1, QStringLiteral("0-first"));
    AddStored(Tid, QStringLiteral("PID-A"), Crc(), 0, 2, QStringLiteral("0-newest"));
    AddStored(Tid, QStringLiteral("PID-B"), Crc(), 0, 1, QStringLiteral("0-other"));
    AddStored(Tid, QStringLiteral("PID-A"), Crc(), 100, 4, QStringLiteral("0-done"));
    ASSERT_TRUE(FileDataStorage.SaveSessionAccounts());
    std::vector<QByteArray> before;
    for (int i = 0; i < 4; ++i)
        before.push_back(SessionRecordBytes(*FileDataStorage.SessionAccounts.Items(i)));
    Hooks.Answers = {true};
    Runner.Answers = 1;
    // The position of 0-newest, the record that should grow from two answers to three.
    Runner.WatchedIndex = 1;
    TTestLaunch launch = Launch();
    Options(*launch.Test, true, false, true);
    Flow.RunLocalSession(launch);

    ASSERT_EQ(Hooks.Texts(QStringLiteral("question")), QStringList{kResumeSessionQuestion});
    for (const auto &e : Hooks.Events) {
        if (e.Kind == QStringLiteral("question")) {
            EXPECT_EQ(e.Value, 1) << "Yes is the default";
        }
    }
    EXPECT_TRUE(Runner.SawResume);
    EXPECT_EQ(Runner.AnswersAtStart, 2);
    EXPECT_EQ(Runner.StoredAfterAnswer, std::vector<int>{3});
    EXPECT_EQ(Flow.ResumeIndex(), 1);
    // The flow first clears the index with -1, then reports the chosen record, so an index from an
    // earlier launch cannot linger.
    EXPECT_EQ(ResumeChanges, (std::vector<int>{-1, 1}));
    ReadBack();
    const auto &stored = FileDataStorage.SessionAccounts;
    ASSERT_EQ(stored.Count(), 4);
    // A resumed session keeps its SID and its place in the list; the count of four above shows
    // that no copy was appended.
    EXPECT_EQ(stored.Items(1)->SID, QStringLiteral("0-newest"));
    EXPECT_EQ(stored.Items(1)->UserAnswers->Count(), 3);
    EXPECT_EQ(stored.Items(1)->SessionCompleteness, 100);
    for (int i : {0, 2, 3})
        EXPECT_EQ(SessionRecordBytes(*stored.Items(i)), before[size_t(i)]) << i;
}

TEST_F(LocalSessionFlow, ResumeNoStartsANewSessionAndKeepsTheOldRecord)
{
    AddStored(Tid, QStringLiteral("PID-A"), Crc(), 0, 2, QStringLiteral("0-old"));
    ASSERT_TRUE(FileDataStorage.SaveSessionAccounts());
    const QByteArray old = SessionRecordBytes(*FileDataStorage.SessionAccounts.Items(0));
    // The scripted reply is No. The question is still asked once, since the stored record fits in
    // every respect.
    Hooks.Answers = {false};
    Runner.Completed = false;
    TTestLaunch launch = Launch();
    Options(*launch.Test, true, false, true);
    Flow.RunLocalSession(launch);

    EXPECT_EQ(Hooks.Count(QStringLiteral("question")), 1);
    EXPECT_FALSE(Runner.SawResume);
    EXPECT_EQ(Runner.AnswersAtStart, 0);
    EXPECT_EQ(Flow.ResumeIndex(), -1);
    EXPECT_EQ(ResultWindows, 0);
    ReadBack();
    const auto &stored = FileDataStorage.SessionAccounts;
    ASSERT_EQ(stored.Count(), 2);
    EXPECT_EQ(SessionRecordBytes(*stored.Items(0)), old);
    // The old record also holds two answers, so this count alone would not show a fresh start;
    // AnswersAtStart of 0 above does.
    EXPECT_EQ(stored.Items(1)->UserAnswers->Count(), 2);
    EXPECT_EQ(stored.Items(1)->SessionCompleteness, 0);
}

TEST_F(LocalSessionFlow, NoOfferForAnotherStructureOrWithoutProgressSaving)
{
    // Person, test and completeness all fit; only the checksum differs, so it alone must prevent
    // the offer.
    AddStored(Tid, QStringLiteral("PID-A"), QStringLiteral("another structure"), 0, 2, QStringLiteral("0-old"));
    ASSERT_TRUE(FileDataStorage.SaveSessionAccounts());
    TTestLaunch launch = Launch();
    Options(*launch.Test, true, false, true);
    Flow.RunLocalSession(launch);
    EXPECT_EQ(Hooks.Count(QStringLiteral("question")), 0);
    EXPECT_FALSE(Runner.SawResume);

    // A record of the same structure, but the launch saves only at the end.
    FileDataStorage.SessionAccounts.Clear();
    AddStored(Tid, QStringLiteral("PID-A"), Crc(), 0, 2, QStringLiteral("0-old"));
    TTestLaunch plain = Launch();
    // Saving unfinished sessions is not enough for an offer: it also needs saving after each
    // answer.
    Options(*plain.Test, true, true, false);
    Flow.RunLocalSession(plain);
    // Counts the questions of both launches, as Hooks was not cleared in between.
    EXPECT_EQ(Hooks.Count(QStringLiteral("question")), 0);
}

TEST_F(LocalSessionFlow, AnUnevaluatedTestIsStoredCompletedWithoutAResultWindow)
{
    TTestLaunch launch = Launch(5);
    // The case rests on kind 5 giving this analysis kind, so the test stops here if that mapping
    // changes.
    ASSERT_EQ(launch.Test->AnalysisKind, 4);
    // With both other options off, a record is written only for a completed session.
    Options(*launch.Test, true, false, false);
    Flow.RunLocalSession(launch);
    EXPECT_EQ(ResultWindows, 0);
    ReadBack();
    ASSERT_EQ(FileDataStorage.SessionAccounts.Count(), 1);
    EXPECT_EQ(FileDataStorage.SessionAccounts.Items(0)->SessionCompleteness, 100);

    // The counterpart: same flow and same options with an evaluated test. The window now opens, so
    // its absence above comes from the kind of test.
    TTestLaunch evaluated = Launch(1);
    Options(*evaluated.Test, true, false, false);
    Flow.RunLocalSession(evaluated);
    EXPECT_EQ(ResultWindows, 1);
    EXPECT_EQ(ResultCompleteness, 100);
}

// A computer that reports neither its name, its user nor an address: the fields hold "?",
// so the interrupted session read back stays unfinished and is offered again (three empty
// fields would read as an old, finished record).
TEST_F(LocalSessionFlow, AComputerReportingNothingLeavesAnUnfinishedSessionUnfinished)
{
    // Returns a present but empty string for every fact, not std::nullopt.
    ComputerFactHook = [](TComputerFact) -> std::optional<QString> { return QString(); };
    // The hook is global. The guard removes it even when a fatal assertion leaves the test early,
    // so later tests see the real computer again.
    const auto restore = qScopeGuard([] { ComputerFactHook = nullptr; });
    TTestLaunch launch = Launch();
    Options(*launch.Test, true, true, true);
    Runner.Completed = false;
    Flow.RunLocalSession(launch);

    ReadBack();
    ASSERT_EQ(FileDataStorage.SessionAccounts.Count(), 1);
    const TSessionAccount *stored = FileDataStorage.SessionAccounts.Items(0);
    EXPECT_EQ(stored->ComputerName, QStringLiteral("?"));
    EXPECT_EQ(stored->ComputerUser, QStringLiteral("?"));
    EXPECT_EQ(stored->ComputerIP, QStringLiteral("?"));
    EXPECT_LT(stored->SessionCompleteness, 100);

    Hooks.Answers = {true};
    Runner.Completed = true;
    TTestLaunch again = Launch();
    // Saving after each answer must be on again, otherwise the unfinished record would not be
    // offered.
    Options(*again.Test, true, true, true);
    Flow.RunLocalSession(again);
    EXPECT_EQ(Hooks.Texts(QStringLiteral("question")), QStringList{kResumeSessionQuestion});
    EXPECT_TRUE(Runner.SawResume);
}

TEST_F(LocalSessionFlow, TheNotificationIsTriedThreeTimesWithAWarningBetween)
{
    QUORVINA_MAIL_PEER(peer);
    AppSettings.ActionLogged[22] = true; // the start of a test
    int resends = 0;
    // The participant connects after the second warning: the third attempt reaches the server.
    Hooks.OnBox = [&](const TUiHooksRecorder::TEvent &e) {
        if (e.Text == kResendMailMessage && ++resends == 2)
            dmInet.SmtpPort = peer.Port;
    };
    dmInet.SmtpPort = ClosedPort();
    TTestLaunch launch = Launch();
    launch.Test->NotificationRequired = true;
    launch.Test->SupervisorEMail = QStringLiteral("supervisor@example.org");
    Options(*launch.Test, true, false, false);
    Flow.RunLocalSession(launch);
    EXPECT_EQ(resends, 2);
    EXPECT_EQ(Runner.Sessions, 1);
    EXPECT_EQ(peer.Mails().size(), 1u);
    EXPECT_EQ(FileDataStorage.SessionAccounts.Count(), 1);
    EXPECT_EQ(FileDataStorage.ActionAccounts.Count(), 1);

    // Never reachable: two warnings, then the launch ends with nothing run, stored or logged.
    Hooks.OnBox = {};
    Hooks.Events.clear();
    dmInet.SmtpPort = ClosedPort();
    Runner = TScriptedSessionRunner();
    TTestLaunch refused = Launch();
    refused.Test->NotificationRequired = true;
    refused.Test->SupervisorEMail = QStringLiteral("supervisor@example.org");
    // All options are on, so an unchanged record count can only come from the refused start.
    Options(*refused.Test, true, true, true);
    Flow.RunLocalSession(refused);
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")).count(kResendMailMessage), 2);
    EXPECT_EQ(Runner.Sessions, 0);
    // This count and those below are left over from the first launch; the refused one adds
    // nothing.
    EXPECT_EQ(FileDataStorage.SessionAccounts.Count(), 1);
    EXPECT_EQ(FileDataStorage.ActionAccounts.Count(), 1);
    EXPECT_EQ(peer.Mails().size(), 1u);
    EXPECT_EQ(ResultWindows, 1);
}

// The network mode: the rows of the Sessions table of the shared database.
class NetworkSessionFlow : public ::testing::TestWithParam<TBackend> {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TScriptedClock Clock;
    TFakeAgentView View;
    TAgentModes Modes{View};
    TNetworkDatabase Net;
    TScriptedSessionRunner Runner;
    // Host and Flow are created in SetUp, after the logon. Being declared last they are destroyed
    // first, before the Modes, View and Runner they refer to.
    std::unique_ptr<TAgentLauncherHost> Host;
    std::unique_ptr<TSessionFlow> Flow;
    int ResultWindows = 0;
    const QString Tid = QStringLiteral("N-FLOW");
    const QString Profile = QStringLiteral("1-000000000001-PROFILE00001");

    void SetUp() override
    {
        Clock.NowValue = TDateTime(TDateTime::EncodeDate(2026, 5, 12).Value + 0.5);
        QUORVINA_CREATE_SCRATCH_DATABASE(Net.Db, GetParam(), Folder.Path(QStringLiteral("Data/shared.sqlite")),
                                         QStringLiteral("quorvina_flow"));
        Net.AddProfile(Profile);
        Net.AddAccount(QStringLiteral("ivanov"), QStringLiteral("PID-I"), QStringLiteral("secret1"), Profile);
        Net.AddUser(QStringLiteral("PID-I"), QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("G1"), 1);
        // The descriptor carries the connection string of the scratch database and must be in
        // place before the switch to network mode.
        Folder.WriteDescriptor(Net.Db.ConnectionString);
        Modes.Create();
        View.Checked = smNetwork;
        // A fatal failure in SetUp keeps the test body from running, so Host and Flow are not used
        // while still null.
        ASSERT_TRUE(Modes.ModeNetwork()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
        View.Login = QStringLiteral("ivanov");
        View.Password = QStringLiteral("secret1");
        ASSERT_TRUE(Modes.LogOn());
        Host = std::make_unique<TAgentLauncherHost>(Modes, View, [] { return QString(); });
        Flow = std::make_unique<TSessionFlow>(*Host, [this](int index) { Modes.SetResumeIndex(index); }, &Runner,
                                              [this](const TTest &, const TSessionAccount &, const QString &) { ++ResultWindows; });
        // Counts the answers of all sessions in the table, not just those of the running one.
        Runner.StoredAnswers = [this] { return Count(QStringLiteral("SELECT * FROM UserAnswers")); };
    }

    int Count(const QString &sql, const QVariantList &values = {})
    {
        TNVDataSet q(dmDB.DBConnection->Name());
        // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value.
        EXPECT_TRUE(OpenQuery(&q, sql, values));
        return q.RecordCount();
    }
    // SessionID, completeness and PID of every row of Sessions, by SessionID.
    QStringList Rows()
    {
        TNVDataSet q(dmDB.DBConnection->Name());
        EXPECT_TRUE(OpenQuery(&q, QStringLiteral("SELECT * FROM Sessions ORDER BY SessionID")));
        // One string per row, such as "2:0:PID-I" for an unfinished session with SessionID 2. The
        // sort order keeps a row's position comparable between two calls.
        QStringList rows;
        for (q.First(); !q.Eof(); q.Next())
            rows.append(QStringLiteral("%1:%2:%3")
                            .arg(GetFieldInteger(&q, QStringLiteral("SessionID"), -1))
                            .arg(GetFieldInteger(&q, QStringLiteral("SessionCompleteness"), -1))
                            .arg(GetFieldString(&q, QStringLiteral("PID"), QString())));
        return rows;
    }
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
};

TEST_P(NetworkSessionFlow, SaveOptionsProgressAndResumeOnTheSessionsTable)
{
    // Save off: nothing.
    TTestLaunch off = Launch(false, true, true);
    Flow->RunLocalSession(off);
    EXPECT_TRUE(Rows().isEmpty());
    // Save on, completed, at the end only.
    TTestLaunch plain = Launch(true, false, false);
    Flow->RunLocalSession(plain);
    ASSERT_EQ(Rows().size(), 1);
    EXPECT_TRUE(Rows()[0].endsWith(QStringLiteral(":100:PID-I")));
    // Progress after each answer, interrupted after three answers: one new row.
    Runner = TScriptedSessionRunner();
    // The new runner has lost the counter set in SetUp, so it must be installed again before the
    // progress writes are checked.
    Runner.StoredAnswers = [this] { return Count(QStringLiteral("SELECT * FROM UserAnswers")); };
    Runner.Answers = 3;
    Runner.Completed = false;
    TTestLaunch progress = Launch(true, false, true);
    Flow->RunLocalSession(progress);
    EXPECT_EQ(Runner.StoredAfterAnswer, (std::vector<int>{3, 4, 5})); // two answers of the first session
    const QStringList afterInterrupt = Rows();
    ASSERT_EQ(afterInterrupt.size(), 2);
    EXPECT_TRUE(afterInterrupt[1].endsWith(QStringLiteral(":0:PID-I")));
    // The part before the first colon is the SessionID, kept to recognise the row after the
    // resume.
    const QString unfinishedId = afterInterrupt[1].section(QLatin1Char(':'), 0, 0);

    // Resumed: the same row, completed; no new row.
    Runner = TScriptedSessionRunner();
    Runner.Answers = 1;
    Hooks.Answers = {true};
    TTestLaunch resume = Launch(true, false, true);
    Flow->RunLocalSession(resume);
    EXPECT_EQ(Hooks.Texts(QStringLiteral("question")), QStringList{kResumeSessionQuestion});
    EXPECT_TRUE(Runner.SawResume);
    EXPECT_EQ(Runner.AnswersAtStart, 3);
    // Zero-based: the unfinished session is the second of the two rows.
    EXPECT_EQ(Modes.ResumeIndex(), 1);
    const QStringList afterResume = Rows();
    ASSERT_EQ(afterResume.size(), 2);
    EXPECT_EQ(afterResume[0], afterInterrupt[0]);
    EXPECT_EQ(afterResume[1], unfinishedId + QStringLiteral(":100:PID-I"));
    // Three answers before the interruption and one after it, all under the same SessionID.
    EXPECT_EQ(Count(QStringLiteral("SELECT * FROM UserAnswers WHERE SessionID = ?"), {unfinishedId.toInt()}), 4);
    // The unsaved, the plain and the resumed session each completed; the interrupted one opened no
    // window.
    EXPECT_EQ(ResultWindows, 3); // every completed session, stored or not
}

// Runs the whole flow once per backend. The generator puts the backend's name into the test name
// in place of a bare index.
INSTANTIATE_TEST_SUITE_P(Backends, NetworkSessionFlow, ::testing::Values(TBackend::SQLite, TBackend::MariaDB),
                         [](const ::testing::TestParamInfo<TBackend> &info) { return std::string(BackendName(info.param)); });

} // namespace
