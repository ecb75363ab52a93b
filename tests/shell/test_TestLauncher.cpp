// The launcher: the launch checks in their order as a table of cases with the warnings
// they show and the run counter they leave, the read-only storage, the empty grid, a
// launch started inside a launch, and RunTest's introduction, session and evaluation.

#include "tests/shell/LauncherTestSupport.h"

#include "foundation/NVClock.h"
#include "testmodel/QVScoreSystem.h"

#include <QFile>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// The rows of LaunchCases fill this aggregate by position, so a field moved or inserted here
// shifts the values of the table. The row {2, march10, 1, {false}, false, {}, 3, 1} after its name
// and shape reads: two runs before, user sex 1, one wrong password, not launched, no warning,
// three runs after, one prompt.
struct TLaunchCase {
    const char *Name;
    std::function<void(TTest &)> Shape; // the test as its file holds it
    int RunsBefore = 0;                 // the run counter before the launch
    TDateTime Today;                    // the clock's date
    std::uint8_t UserSex = 1;
    // Consumed from the front, one for each prompt. A prompt that finds the queue empty counts as
    // a wrong password.
    std::deque<bool> Passwords;         // the prompt's answers (true: the right password)
    bool Launched = false;              // the flow was handed the test
    QStringList Warnings;               // the warnings, in order
    int RunsAfter = 0;
    int Prompts = 0;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the bytes of the struct.
void PrintTo(const TLaunchCase &c, std::ostream *os) { *os << c.Name; }

TDateTime Day(int year, int month, int day) { return TDateTime::EncodeDate(year, month, day); }

// Both ends belong to the period: the table lets 1 and 31 March through and refuses 28 February
// and 1 April.
void MarchPeriod(TTest &t)
{
    t.PeriodLimitOn = true;
    t.PeriodFrom = Day(2026, 3, 1);
    t.PeriodTo = Day(2026, 3, 31);
}

// Takes away the three sources of marks together: the global score system, the percent rating and
// the list of marks. One of them left in place could let a knowledge test pass the check.
void NoMarks(TTest &t)
{
    t.UseGlobalScoreSystem = false;
    t.ScoreSystem->pa_UsePercentRating = false;
    t.ScoreSystem->pa_AnalyseItems.Clear();
}

// The two dates are those of MarchPeriod written as day, month and year, so both have to be
// changed together.
const QString kMarchRefused = QStringLiteral("Тест имеет ограничение на разрешенный период использования (с 01.03.2026 по 31.03.2026)");

std::vector<TLaunchCase> LaunchCases()
{
    // A date inside the March period, used wherever the date is not what the row is about.
    const TDateTime march10 = Day(2026, 3, 10);
    return {
        {"Passing", [](TTest &) {}, 0, march10, 1, {}, true, {}, 0, 0},
        {"LimitThreeWithCountThreeIsRefused",
         [](TTest &t) {
             // The limit is reached when the counter equals it: 3 of 3 is refused, and the refusal
             // leaves the counter at 3.
             t.RunLimitOn = true;
             t.MaxRuns = 3;
         },
         3, march10, 1, {}, false, {QStringLiteral("Предусмотренное для данного теста число запусков (3) использовано")}, 3, 0},
        {"CountTwoPassesAndIsCounted",
         [](TTest &t) {
             // 2 is below 3, so the launch passes and takes the counter to 3. The next launch of
             // this test would meet the refusal of the row above.
             t.RunLimitOn = true;
             t.MaxRuns = 3;
         },
         2, march10, 1, {}, true, {}, 3, 0},
        {"CountTwoIsCountedEvenWhenThePasswordIsCancelled",
         [](TTest &t) {
             // The run is counted before the password is asked for. Cancelling the prompt
             // therefore still costs a run: 2 becomes 3 although the flow is not started and no
             // warning appears.
             t.RunLimitOn = true;
             t.MaxRuns = 3;
             t.HasTestingPassword = true;
             t.TestingPassword = QStringLiteral("секрет");
         },
         2, march10, 1, {false}, false, {}, 3, 1},
        {"TheRightPasswordLetsTheLaunchOn",
         [](TTest &t) {
             // There is no run limit here, so the launch succeeds and the counter stays at 0. Runs
             // are counted for a limited test.
             t.HasTestingPassword = true;
             t.TestingPassword = QStringLiteral("секрет");
         },
         0, march10, 1, {true}, true, {}, 0, 1},
        {"PeriodFirstDayIsAllowed", MarchPeriod, 0, Day(2026, 3, 1), 1, {}, true, {}, 0, 0},
        {"PeriodLastDayIsAllowed", MarchPeriod, 0, Day(2026, 3, 31) , 1, {}, true, {}, 0, 0},
        {"PeriodDayAfterIsRefusedWithBothDates", MarchPeriod, 0, Day(2026, 4, 1), 1, {}, false, {kMarchRefused}, 0, 0},
        {"PeriodDayBeforeIsRefused", MarchPeriod, 0, Day(2026, 2, 28), 1, {}, false, {kMarchRefused}, 0, 0},
        {"NotPermittedInTheAgent", [](TTest &t) { t.AllowedInAgent = false; }, 0, march10, 1, {}, false,
         {QStringLiteral("Использование данного теста для тестирования в Norvane Quorvina Agent запрещено.")}, 0, 0},
        {"AgentBanInTheLocalMode", [](TTest &t) { t.AgentBan = true; }, 0, march10, 1, {}, false,
         {QStringLiteral("Использование данного теста в Агенте запрещено")}, 0, 0},
        {"KnowledgeTestWithoutMarksIsRefused",
         [](TTest &t) {
             t.SetTestKind(3);
             NoMarks(t);
         },
         0, march10, 1, {}, false, {kScoreSystemMessage}, 0, 0},
        {"KnowledgeTestWithMarksPasses",
         [](TTest &t) {
             // A single added mark, left with its default contents, is enough for a knowledge test
             // to pass.
             t.SetTestKind(4);
             NoMarks(t);
             t.ScoreSystem->pa_AnalyseItems.Add();
         },
         0, march10, 1, {}, true, {}, 0, 0},
        {"PsychologicalTestWithoutMarksPasses",
         [](TTest &t) {
             // The same lack of marks is accepted for kind 1, so the check depends on the kind of
             // test.
             t.SetTestKind(1);
             NoMarks(t);
         },
         0, march10, 1, {}, true, {}, 0, 0},
        {"InvalidTestIsRefusedAfterThePassword",
         [](TTest &t) {
             // The right password is asked for once before the launch is refused, which shows that
             // validity is checked after the prompt.
             t.IsValid = false;
             t.HasTestingPassword = true;
             t.TestingPassword = QStringLiteral("секрет");
         },
         0, march10, 1, {true}, false, {kTestInvalidMessage}, 0, 1},
        {"UnknownSexAgainstASexRestrictedTestIsRefusedSilently",
         [](TTest &t) {
             // The user's sex is 0 in this row. The launch stops without a warning, whereas the
             // next row has the same restriction with sex 1 and gets a message.
             t.IsSexLimit = true;
             t.Sex = 2;
         },
         0, march10, 0, {}, false, {}, 0, 0},
        {"AManAgainstAWomenOnlyTestIsRefusedWithItsMessage",
         [](TTest &t) {
             t.IsSexLimit = true;
             t.Sex = 2;
         },
         0, march10, 1, {}, false, {QStringLiteral("Данный тест предназначен исключительно для женщин!")}, 0, 0},
        // The first refusal ends the launch: the run limit is not reached after a ban.
        {"OrderAPermissionRefusalCountsNoRun",
         [](TTest &t) {
             // The counter stays at 1 although a run limit is set, so the permission check has to
             // come before the counting.
             t.AllowedInAgent = false;
             t.RunLimitOn = true;
             t.MaxRuns = 3;
         },
         1, march10, 1, {}, false,
         {QStringLiteral("Использование данного теста для тестирования в Norvane Quorvina Agent запрещено.")}, 1, 0},
        {"OrderARefusalAfterTheCounterLeavesTheRunCounted",
         [](TTest &t) {
             // The counter goes from 0 to 1 and only then does the period refuse the launch.
             // Moving the period check ahead of the counter would leave 0 and fail this row.
             t.RunLimitOn = true;
             t.MaxRuns = 3;
             MarchPeriod(t);
         },
         0, Day(2026, 4, 1), 1, {}, false, {kMarchRefused}, 1, 0},
    };
}

class LaunchChecks : public ::testing::TestWithParam<TLaunchCase> {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TScriptedClock Clock;
    TFakeLauncherHost Host;
    TRecordingFlow Flow;
    // A working copy of the case's answers, since the parameter is const and the prompt removes
    // answers as it goes.
    std::deque<bool> Passwords;
    int Prompts = 0;
    // Built from Host and Flow, so both must be declared above it. The callback captures this and
    // touches LastPrompt, which is declared later; that works because it runs during a launch,
    // when the whole fixture exists.
    TTestLauncher Launcher{Host, Flow, [this](const QString &expected, const QString &prompt) {
                               ++Prompts;
                               LastPrompt = prompt;
                               const bool right = !Passwords.empty() && Passwords.front();
                               if (!Passwords.empty())
                                   Passwords.pop_front();
                               // An answer counts as right only when the launcher passed a
                               // password to compare with. One that handed over an empty string
                               // would be refused even with true in the queue.
                               return right && !expected.isEmpty();
                           }};
    QString LastPrompt;

    // A test registered at index 0 of the catalogue and written as its file.
    void Register(const TTest &test)
    {
        TAgentFolder::AddLocalTest(QStringLiteral("Тест"), test.TID, true);
        // The launcher looks for the file under this name in the tests folder, so it has to be the
        // TID with ".test". Removing const is legal because the object passed in is not itself
        // const.
        const_cast<TTest &>(test).SaveToFile(TestsFolder() + test.TID + QStringLiteral(".test"), kCodingPlain);
    }
};

TEST_P(LaunchChecks, RefuseWithTheirWarningAndLeaveTheRunCounter)
{
    const TLaunchCase &c = GetParam();
    // The case's name becomes part of the TID, and with it of the file name, the expected prompt
    // and the expected run record.
    const QString tid = QStringLiteral("T-%1").arg(QString::fromLatin1(c.Name));
    auto test = PassingTest(tid);
    // The shape has to be applied before Register, because the launcher reads the saved file and
    // not this object.
    c.Shape(*test);
    Register(*test);
    for (int i = 0; i < c.RunsBefore; ++i)
        test->IncRunCount();
    // Confirms the starting point, so that a fault in the counter itself is not taken for one in
    // the launch checks.
    ASSERT_EQ(test->GetRunCount(), c.RunsBefore);
    // The whole part of the value is the day and 0.75 of a day is 18:00. On 31 March the clock is
    // thus later than the midnight held in PeriodTo, and the launch must still pass, so the period
    // has to be compared by date alone.
    Clock.NowValue = TDateTime(c.Today.Value + 0.75); // evening of the day
    Host.User->SexID = c.UserSex;
    Passwords = c.Passwords;

    Launcher.actTestsRunSessionExecute();

    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), c.Warnings);
    EXPECT_EQ(Hooks.Count(QStringLiteral("information")), 0);
    // An ASSERT, because the block below reads Runs[0].
    ASSERT_EQ(Flow.Runs.size(), c.Launched ? 1u : 0u);
    if (c.Launched) {
        EXPECT_FALSE(Flow.Runs[0].Web);
        EXPECT_EQ(Flow.Runs[0].TID, tid);
        EXPECT_EQ(Flow.Runs[0].Name, QStringLiteral("Тест"));
        EXPECT_EQ(Flow.Runs[0].StoredFileName, tid + QStringLiteral(".test"));
        EXPECT_EQ(Flow.Runs[0].FullFileName, TestsFolder() + tid + QStringLiteral(".test"));
    }
    // The launcher is never given this object, yet its count is visible here: the counter is kept
    // outside the object.
    EXPECT_EQ(test->GetRunCount(), c.RunsAfter);
    EXPECT_EQ(Prompts, c.Prompts);
    if (c.Prompts > 0) {
        EXPECT_EQ(LastPrompt, QStringLiteral("Тестирование по данному тесту (%1.test) защищено паролем.\rПожалуйста, укажите "
                                             "корректный пароль в расположенном ниже поле ввода.")
                                  .arg(tid));
    }
    // The host hears of the start and the end once each, and this holds for the refused launches
    // as well. A missing false would leave the host believing that a launch is still running.
    EXPECT_EQ(Host.RunningChanges, (std::vector<bool>{true, false}));
    EXPECT_FALSE(Launcher.Running());
}

// The name of the case becomes the suffix of the test's name, so names in the table must be unique
// and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, LaunchChecks, ::testing::ValuesIn(LaunchCases()),
                         [](const ::testing::TestParamInfo<TLaunchCase> &info) { return std::string(info.param.Name); });

class Launcher : public ::testing::Test {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TFakeLauncherHost Host;
    TRecordingFlow Flow;
    // The prompt refuses every password, so a test with a password could not be launched from this
    // fixture.
    TTestLauncher Launch{Host, Flow, [](const QString &, const QString &) { return false; }};
};

TEST_F(Launcher, TheAgentBanHoldsInTheLocalAndNetworkModesNotInTheWebMode)
{
    auto test = PassingTest(QStringLiteral("T-ban"));
    test->AgentBan = true;
    // The mode and the LocalFlow flag change together from row to row, so the table shows that the
    // ban holds for 0 and 1 and not for 2, but not which of the two values decides it.
    struct {
        std::uint8_t Mode;
        bool LocalFlow;
        bool Passes;
    } cases[] = {{0, true, false}, {1, true, false}, {2, false, true}};
    for (const auto &c : cases) {
        // The events gather over the whole test, so they are cleared for the count to speak of one
        // row.
        Hooks.Events.clear();
        Host.Mode = c.Mode;
        Host.LocalFlow = c.LocalFlow;
        EXPECT_EQ(Launch.CheckAgentBan(*test), c.Passes) << int(c.Mode);
        EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), c.Passes ? 0 : 1) << int(c.Mode);
    }
}

TEST_F(Launcher, AReadOnlyStorageOfTheNetworkModeGivesOnlyTheInformationBox)
{
    auto test = PassingTest(QStringLiteral("T-ro"));
    // The test is registered and its file written, so nothing but the state of the storage can
    // stop this launch.
    TAgentFolder::AddLocalTest(QStringLiteral("Тест"), test->TID, true);
    test->SaveToFile(TestsFolder() + test->TID + QStringLiteral(".test"), kCodingPlain);
    // A shared database without a writable connection.
    StorageMode = 2;
    Host.Mode = 1;

    Launch.actTestsRunSessionExecute();

    // Events of every kind are counted here, so a warning shown beside the information box would
    // fail as well.
    ASSERT_EQ(Hooks.Events.size(), 1u);
    EXPECT_EQ(Hooks.Events[0].Kind, QStringLiteral("information"));
    EXPECT_EQ(Hooks.Events[0].Text, QStringLiteral("Хранилище доступно только для чтения. Некоторые возможности ПО (связанные с "
                                                   "записью данных в хранилище) будут недоступны."));
    EXPECT_TRUE(Flow.Runs.empty());
}

TEST_F(Launcher, AnEmptyGridsDoubleClickDoesNothing)
{
    // Registered, but its file is not written. A launch that went on past the empty grid would
    // warn about the missing file, so the silence below proves that it stopped earlier.
    TAgentFolder::AddLocalTest(QStringLiteral("Тест"), QStringLiteral("T-none"), true);
    Host.Rows = 0;
    Launch.actTestsRunSessionExecute();
    EXPECT_TRUE(Hooks.Events.empty());
    EXPECT_TRUE(Flow.Runs.empty());
    // A grid with rows but none selected is just as silent.
    Host.Rows = 1;
    Host.Key = -1;
    Launch.actTestsRunSessionExecute();
    EXPECT_TRUE(Hooks.Events.empty());
    EXPECT_TRUE(Flow.Runs.empty());
}

TEST_F(Launcher, AMissingFileIsNamedInTheWarning)
{
    TAgentFolder::AddLocalTest(QStringLiteral("Тест"), QStringLiteral("T-gone"), true);
    Launch.actTestsRunSessionExecute();
    // The message gives the full path. The folder's name is joined directly to the file's, so
    // TestsFolder() has to end in a separator.
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")),
              QStringList{QStringLiteral("Файл \"%1T-gone.test\" не существует").arg(TestsFolder())});
    EXPECT_TRUE(Flow.Runs.empty());
}

TEST_F(Launcher, AForeignFileEndsTheLaunchWithTheReadersOwnMessage)
{
    TAgentFolder::AddLocalTest(QStringLiteral("Тест"), QStringLiteral("T-foreign"), true);
    // The file exists, so the check for a missing file passes, and the refusal comes from the
    // reader.
    WriteFileBytes(TestsFolder() + QStringLiteral("T-foreign.test"), QByteArray(64, 'x'));
    Launch.actTestsRunSessionExecute();
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{kNotATestMessage});
    EXPECT_TRUE(Flow.Runs.empty());
}

TEST_F(Launcher, ADamagedTestFileIsShownOnceAndTheNextLaunchRuns)
{
    auto test = PassingTest(QStringLiteral("T-cut"));
    TAgentFolder::AddLocalTest(QStringLiteral("Тест"), test->TID, true);
    const QString path = TestsFolder() + test->TID + QStringLiteral(".test");
    test->SaveToFile(path, kCodingPlain);
    const QByteArray whole = ReadFileBytes(path);
    // The prefix intact, the body's counts and lengths beyond the file.
    QByteArray damaged = whole;
    // The length stays the same and the prefix is untouched, so the file is still recognised as a
    // test and the reader fails inside the body. That is why the message differs from the one for
    // a foreign file.
    for (qsizetype i = kTestFilePrefixSize; i < damaged.size(); ++i)
        damaged[i] = char(0xFF);
    WriteFileBytes(path, damaged);
    Launch.actTestsRunSessionExecute();
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{QStringLiteral("Invalid file format")});
    EXPECT_TRUE(Flow.Runs.empty());
    EXPECT_EQ(Host.RunningChanges, (std::vector<bool>{true, false}));
    WriteFileBytes(path, whole);
    // The same launcher runs the restored file. This would not work if the failed read had left it
    // marked as running.
    Launch.actTestsRunSessionExecute();
    EXPECT_EQ(Flow.Runs.size(), 1u);
}

TEST_F(Launcher, ALaunchStartedWhileOneRunsIsIgnored)
{
    auto test = PassingTest(QStringLiteral("T-twice"));
    TAgentFolder::AddLocalTest(QStringLiteral("Тест"), test->TID, true);
    test->SaveToFile(TestsFolder() + test->TID + QStringLiteral(".test"), kCodingPlain);
    // Called from inside the flow, so the second launch starts while the first is still on the
    // stack. If it were not ignored, it would enter the flow and this callback again without end.
    Flow.During = [this] {
        EXPECT_TRUE(Launch.Running());
        Launch.actTestsRunSessionExecute(); // F4 while the double click's launch runs
    };
    Launch.actTestsRunSessionExecute();
    EXPECT_EQ(Flow.Runs.size(), 1u);
    // A single pair: the ignored launch must not report to the host either, or its false would
    // announce the end while the first one still runs.
    EXPECT_EQ(Host.RunningChanges, (std::vector<bool>{true, false}));
    // Once it ended, the next launch runs.
    Flow.During = nullptr;
    Launch.actTestsRunSessionExecute();
    EXPECT_EQ(Flow.Runs.size(), 2u);
}

TEST_F(Launcher, AFlowThatRaisesIsShownAndTheLaunchEnds)
{
    auto test = PassingTest(QStringLiteral("T-raise"));
    TAgentFolder::AddLocalTest(QStringLiteral("Тест"), test->TID, true);
    test->SaveToFile(TestsFolder() + test->TID + QStringLiteral(".test"), kCodingPlain);
    // Thrown out of the flow and through the launcher's own code. The launcher has to catch it,
    // show its text as a warning and still clear the running state.
    Flow.During = [] { throw EFileAccessError(QStringLiteral("диск полон")); };
    Launch.actTestsRunSessionExecute();
    EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{QStringLiteral("диск полон")});
    EXPECT_FALSE(Launch.Running());
    EXPECT_EQ(Host.RunningChanges, (std::vector<bool>{true, false}));
}

// RunTest with views that record what they were asked to show.
class TRecordingRunViews final : public ITestRunViews {
public:
    int Introductions = 0;
    int Sessions = 0;
    bool Completed = true;
    bool SawResume = false;
    bool HadCallback = false;
    void ShowIntroduction(const TTest &) override { ++Introductions; }
    // Stands in for the session: it notes the resume flag and whether a callback was supplied,
    // never calls that callback, and returns the outcome set by the test.
    bool RunTestSession(TSessionAccount &, TTest &, const TUser *, bool resume, TAnswerAcceptedEvent onAnswer) override
    {
        ++Sessions;
        SawResume = resume;
        HadCallback = bool(onAnswer);
        return Completed;
    }
};

TEST(RunTest, IntroductionOnlyForANewSessionAndEvaluationOnlyWhenCompletedAndEvaluated)
{
    TUiHooksRecorder hooks;
    TUser user;
    // The second row resumes a session: the introduction is skipped, but the completed session is
    // still evaluated. The third is not completed, so RunTest returns false and evaluates nothing.
    // The fourth has kind 5: it completes and returns true, yet no evaluation follows.
    struct {
        bool Resume;
        bool Completed;
        std::uint8_t Kind;
        bool Result;
        int Introductions;
        bool Evaluated;
    } cases[] = {
        {false, true, 1, true, 1, true},  {true, true, 1, true, 0, true},   {false, false, 1, false, 1, false},
        {false, true, 5, true, 1, false}, {true, false, 5, false, 0, false},
    };
    for (const auto &c : cases) {
        auto test = PassingTest(QStringLiteral("T-run"));
        test->SetTestKind(c.Kind);
        // A marker the evaluation overwrites: the copy into the record shows it ran.
        test->Result->IntermediatePoint = 1234.5;
        TSessionAccount account;
        // A second marker, different from the one in the test. If no evaluation runs, it survives;
        // otherwise the result is copied over it. The last check relies on this and does not look
        // at which value was copied.
        account.Result->IntermediatePoint = -7;
        TRecordingRunViews views;
        views.Completed = c.Completed;
        // The callback does nothing but is not empty, so HadCallback shows that RunTest passes one
        // on to the session.
        const bool done = RunTest(*test, &user, [](TSessionAccount &) {}, c.Resume, account, views);
        EXPECT_EQ(done, c.Result);
        EXPECT_EQ(views.Introductions, c.Introductions);
        EXPECT_EQ(views.Sessions, 1);
        EXPECT_EQ(views.SawResume, c.Resume);
        EXPECT_TRUE(views.HadCallback);
        EXPECT_EQ(account.Result->IntermediatePoint != -7, c.Evaluated) << int(c.Kind) << c.Resume << c.Completed;
    }
}

} // namespace

namespace {

// The network mode resolves the file from the selected row's binding (the tests query's
// record number), through the presenter of the main window.
class NetworkLaunch : public ::testing::TestWithParam<TBackend> {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TFakeAgentView View;
    TAgentModes Modes{View};
    TNetworkDatabase Net;
    TRecordingFlow Flow;
    // Host and Launch are pointers because SetUp can build them only after the log-on. They are
    // declared after the modes, view and flow they use, so they are destroyed before them.
    std::unique_ptr<TAgentLauncherHost> Host;
    std::unique_ptr<TTestLauncher> Launch;
    const QString Profile = QStringLiteral("1-000000000001-PROFILE00001");

    void SetUp() override
    {
        QUORVINA_CREATE_SCRATCH_DATABASE(Net.Db, GetParam(), Folder.Path(QStringLiteral("Data/shared.sqlite")),
                                         QStringLiteral("quorvina_launcher"));
        Net.AddProfile(Profile);
        // The account and the user below share the identifier PID-I, and the account names the
        // profile added just above. The log-on further down needs the same login and password.
        Net.AddAccount(QStringLiteral("ivanov"), QStringLiteral("PID-I"), QStringLiteral("secret1"), Profile);
        Net.AddUser(QStringLiteral("PID-I"), QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("G1"), 1);
        // Two tests whose names share a beginning, in the query's order.
        Net.AddTest(QStringLiteral("N1"), QStringLiteral("Химия"), 0);
        Net.AddTest(QStringLiteral("N2"), QStringLiteral("Химия 2"), 0);
        for (const char *tid : {"N1", "N2"}) {
            auto test = PassingTest(QString::fromLatin1(tid));
            test->SaveToFile(TestsFolder() + QString::fromLatin1(tid) + QStringLiteral(".test"), kCodingPlain);
        }
        // The descriptor holds the connection string of the scratch database and must be in place
        // before the network mode is switched on.
        Folder.WriteDescriptor(Net.Db.ConnectionString);
        Modes.Create();
        View.Checked = smNetwork;
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so the launcher is not
        // used half built. The warnings are printed because they carry the reason.
        ASSERT_TRUE(Modes.ModeNetwork()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
        View.Login = QStringLiteral("ivanov");
        View.Password = QStringLiteral("secret1");
        ASSERT_TRUE(Modes.LogOn());
        // Supplies the name of the selected row, read from the view at the time of the call. A
        // negative index means that no row is selected and gives an empty name.
        Host = std::make_unique<TAgentLauncherHost>(Modes, View, [this] {
            return View.SelectedRow >= 0 ? View.Rows[size_t(View.SelectedRow)].Name : QString();
        });
        Launch = std::make_unique<TTestLauncher>(*Host, Flow, [](const QString &, const QString &) { return false; });
    }
};

TEST_P(NetworkLaunch, TheSelectedRowsBindingNamesTheFile)
{
    ASSERT_EQ(View.Rows.size(), 2u);
    // Starts with the second row, so a launcher that took the first row regardless would fail at
    // once. One name begins with the whole of the other, so a search by beginning could also pick
    // the wrong file.
    for (int row = 1; row >= 0; --row) {
        View.SelectedRow = row;
        // The expected TID follows from the name shown in the row, so the check does not depend on
        // the order in which the query returned the two tests.
        const QString tid = View.Rows[size_t(row)].Name == QStringLiteral("Химия") ? QStringLiteral("N1") : QStringLiteral("N2");
        Launch->actTestsRunSessionExecute();
        ASSERT_FALSE(Flow.Runs.empty()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
        EXPECT_EQ(Flow.Runs.back().TID, tid);
        EXPECT_EQ(Flow.Runs.back().Name, View.Rows[size_t(row)].Name);
        EXPECT_EQ(Flow.Runs.back().StoredFileName, tid + QStringLiteral(".test"));
        // The view must not be left busy once the launch has returned, or the next pass would
        // start from a blocked window.
        EXPECT_FALSE(View.IsBusy);
    }
    EXPECT_EQ(Flow.Runs.size(), 2u);
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
}

// Runs the same test once for each database backend and puts the backend's name into the test's
// name.
INSTANTIATE_TEST_SUITE_P(Backends, NetworkLaunch, ::testing::Values(TBackend::SQLite, TBackend::MariaDB),
                         [](const ::testing::TestParamInfo<TBackend> &info) { return std::string(BackendName(info.param)); });

} // namespace
