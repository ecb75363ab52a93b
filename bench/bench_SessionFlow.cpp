// One Submit in a running session when the session is saved after each answer: the
// answer accepted by the session engine, then the session flow's storing callback
// (TSessionFlow::SaveSessionProgress) run by the engine, as the program does it.
//
//  - Beside the baseline, the same Submit without a callback (the engine on the same
//    record of the same test).
//  - On the local file storage of a busy testing room: SessionAccountsA.dat holding
//    100,000 sessions (99,999 finished ones of 20 answers and the person's unfinished one),
//    rewritten whole on every answer.
//  - On an SQLite network database holding the same 100,000 sessions as rows (2 million
//    answer rows and as many answer pairs): the session's own row edited and its answers
//    written again in one transaction.
//
// The person's session is a 40-question knowledge test of seven answer kinds, resumed
// through the flow's own resume offer (the flow finds the unfinished record, the silent
// hooks answer Yes), so every Submit goes on to the next question and the steps can go
// round the test as often as the benchmark wants. Every Submit gives an answer first, as
// the person does.
//
// A storing Submit that takes more than 100 ms is followed by a closing note saying where
// its time goes: the moments the writer passes its named points (the test hooks of the
// file writer and of the database save), averaged over the timed Submits.
//
// Each variant runs in a process of its own; the files are made first, once, by a process
// of their own too.

#include "bench/BenchProcess.h"
#include "bench/BenchSessionRoom.h"
#include "bench/BenchTests.h"

#include <benchmark/benchmark.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UPeople.h"
#include "foundation/UdmDB.h"
#include "foundation/UiHooks.h"
#include "session/engine/UBrowserEngine.h"
#include "shell/USessionFlow.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTest.h"
#include "testmodel/uFileDataStorage.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace quorvina;

namespace {

constexpr int kQuestions = 40;
// Goals. A Submit should answer at once: up to 100 ms a person takes the next question as
// coming straight after the click; a few hundred milliseconds after every answer is a lag
// one notices and, over a test of 40 questions, tires of. Submit without a callback takes
// about 4 microseconds here, so 100 ms is a ratio of about 25,000: that is the mark for
// both storages.
constexpr double kLocalGoal = 25000;
constexpr double kSqliteGoal = 25000;
// A Submit slower than this gets a closing note saying where its time goes.
constexpr double kStepLimitUs = 100000;

const QString kPersonPID = QStringLiteral("0-230199999999-B7C8D9E0F1A2");
const QString kTestTID = QStringLiteral("1-240102090000-B7C8D9E0F1A2");

QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

QString AppDir() { return Dir().path() + QLatin1Char('/'); }
QString SqliteFile() { return AppDir() + QStringLiteral("Data/Sessions.sqlite"); }
QString PhasesFile(const std::string &variant) { return AppDir() + QString::fromStdString(variant) + QStringLiteral(".phases"); }

// ---- where the time goes

// The phases of the timed Submits: each named by the point that ends it, its time summed
// from the point before (the Submit's start for the first, its end for the last).
class TPhaseClock {
public:
    void Begin()
    {
        if (!timing_)
            return;
        last_ = Now();
        open_ = true;
    }
    void Mark(const std::string &point)
    {
        if (!open_)
            return;
        const double now = Now();
        Add(point, now - last_);
        last_ = now;
    }
    void End(const std::string &point)
    {
        Mark(point);
        if (open_)
            ++submits_;
        open_ = false;
    }
    void StartTiming() { timing_ = true; }
    // "<point>\t<mean microseconds>" per phase, in the order they came.
    bool Save(const QString &file) const
    {
        QFile out(file);
        if (submits_ == 0 || !out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        QTextStream text(&out);
        for (const std::string &point : order_)
            text << QString::fromStdString(point) << '\t' << sums_.at(point) / submits_ << '\n';
        return true;
    }

private:
    static double Now()
    {
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    void Add(const std::string &point, double us)
    {
        if (!sums_.count(point))
            order_.push_back(point);
        sums_[point] += us;
    }
    bool timing_ = false, open_ = false;
    double last_ = 0;
    int submits_ = 0;
    std::vector<std::string> order_;
    std::map<std::string, double> sums_;
};

TPhaseClock *gPhases = nullptr;

void MarkSavePoint(const char *point)
{
    if (gPhases)
        gPhases->Mark(point);
}

// The writers' named points report to the clock while it exists.
class TPhaseWatch {
public:
    TPhaseWatch()
    {
        gPhases = &Clock;
        SessionSaveTestHook = &MarkSavePoint;
        DataFileWriteHook = [](TDataFileWritePoint point, const QString &) {
            static const char *const names[] = {"after-backup", "after-half", "before-rename"};
            MarkSavePoint(names[int(point)]);
        };
    }
    ~TPhaseWatch()
    {
        gPhases = nullptr;
        SessionSaveTestHook = nullptr;
        DataFileWriteHook = {};
    }
    TPhaseWatch(const TPhaseWatch &) = delete;
    TPhaseWatch &operator=(const TPhaseWatch &) = delete;
    TPhaseClock Clock;
};

// The phases a variant saved: point and mean milliseconds, in order.
std::vector<std::pair<std::string, double>> ReadPhases(const std::string &variant)
{
    std::vector<std::pair<std::string, double>> phases;
    QFile in(PhasesFile(variant));
    if (!in.open(QIODevice::ReadOnly))
        return phases;
    while (!in.atEnd()) {
        const QList<QByteArray> fields = in.readLine().trimmed().split('\t');
        if (fields.size() == 2)
            phases.emplace_back(fields[0].toStdString(), fields[1].toDouble() / 1000.0);
    }
    return phases;
}

TSilentUiHooks &Hooks()
{
    static TSilentUiHooks hooks;
    return hooks;
}

void UseAppFolder()
{
    SetUiHooks(&Hooks());
    AppFolder = AppDir();
    StorageMode = 0;
    AppSettings.edu_SystemSettingsScope = 0;
    AppSettings.Testing_Auto1 = true;
    AppSettings.ActionLogged.fill(false);
}

QCoreApplication &App()
{
    static int argc = 1;
    static char name[] = "bench_SessionFlow";
    static char *argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// The person's test, saved after each answer.
std::unique_ptr<TTest> PersonTest()
{
    auto test = bench::MakeKnowledgeTest(kQuestions);
    test->TID = kTestTID;
    test->TestName = QStringLiteral("Сеанс с сохранением после каждого ответа");
    test->SaveSessionData = true;
    test->SaveUncompletedSessions = true;
    test->SaveSessionAfterEachAnswer = true;
    return test;
}

// The person's unfinished session of the test: a record for every question, none
// answered yet.
void FillPersonRecord(TSessionAccount &s, const TTest &test)
{
    s.SID = QStringLiteral("0-240301120000-B7C8D9E0F1A2");
    s.SessionStarted = TDateTime(45352.5);
    s.TID = test.TID;
    s.TestCRC = test.GetTestCRC();
    s.PID = kPersonPID;
    s.SessionCompleteness = 0;
    s.ComputerName = QStringLiteral("КЛАСС-3-ПК07");
    s.ComputerUser = QStringLiteral("student");
    s.ComputerIP = QStringLiteral("192.168.1.7");
    for (int i = 0; i < kQuestions; ++i)
        s.UserAnswers->Add();
}

// The sessions file and the SQLite file, made once by a process of their own.
bool MakeFiles()
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        UseAppFolder();
        TFileDataStorage storage;
        bench::FillRoomSessions(storage.SessionAccounts, bench::kRoomSessions - 1);
        FillPersonRecord(*storage.SessionAccounts.Add(), *PersonTest());
        const bool ok = storage.SaveSessionAccounts() && bench::WriteRoomSqlite(SqliteFile(), storage.SessionAccounts);
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One Submit: an answer given on the question shown, then Submit (the answer accepted,
// the callback run, the next question shown).
__attribute__((noinline)) void Submit(TTestBrowserEngine &e)
{
    bench::AnswerShownQuestion(e);
    e.actDefAnswerExecute();
}

// The benchmark's steps in a running session of the engine.
void SubmitSteps(benchmark::State &state, TTest &test, const TUser &person, const TSessionAccount &record,
                 TAnswerAcceptedEvent onAnswer, int warmUp, TSessionAccount *finished = nullptr)
{
    TTestBrowserEngine e(test, &person, record, true, std::move(onAnswer));
    e.SetUp();
    for (int i = 0; i < warmUp; ++i)
        Submit(e);
    if (gPhases)
        gPhases->StartTiming();
    for (auto _ : state) {
        if (gPhases)
            gPhases->Begin();
        Submit(e);
        if (gPhases)
            gPhases->End("end");
    }
    benchmark::DoNotOptimize(e.Position());
    if (finished)
        e.FinishRun(*finished);
}

// The main window as the flow reads it: the mode and the person.
class TBenchHost final : public ILauncherHost {
public:
    std::uint8_t Mode = 0;
    std::unique_ptr<TUser> Person = [] {
        auto person = std::make_unique<TUser>();
        person->PID = kPersonPID;
        return person;
    }();

    std::uint8_t ServiceMode() const override { return Mode; }
    bool IsLocalFlow() const override { return true; }
    TUser *CurrentUser() const override { return Person.get(); }
    const TServerConn *CurrentCenter() const override { return nullptr; }
    int TestRowCount() const override { return 1; }
    int SelectedTestKey() const override { return 0; }
    QString SelectedTestName() const override { return QString(); }
    void SetLaunchRunning(bool) override {}
};

// The test-taking window as the flow runs it: the benchmark's steps in the session the
// flow hands over, with the flow's callback; the session is left unfinished.
class TBenchRunViews final : public ITestRunViews {
public:
    explicit TBenchRunViews(benchmark::State &state, int warmUp) : state_(state), warmUp_(warmUp) {}
    bool Ran = false;

    void ShowIntroduction(const TTest &) override {}
    bool RunTestSession(TSessionAccount &account, TTest &test, const TUser *user, bool resume,
                        TAnswerAcceptedEvent onAnswer) override
    {
        Ran = true;
        if (!resume || !onAnswer || !user) {
            state_.SkipWithError("the flow did not resume the person's session with its storing callback");
            return false;
        }
        SubmitSteps(state_, test, *user, account, std::move(onAnswer), warmUp_, &account);
        return false;
    }

private:
    benchmark::State &state_;
    int warmUp_;
};

// A launch of the person's test through the real flow in the host's mode.
void FlowSubmits(benchmark::State &state, std::uint8_t mode, int warmUp, const std::string &variant)
{
    TPhaseWatch watch;
    TBenchHost host;
    host.Mode = mode;
    TBenchRunViews views(state, warmUp);
    TSessionFlow flow(host, {}, &views, [](const TTest &, const TSessionAccount &, const QString &) {});
    TTestLaunch launch;
    launch.Test = PersonTest();
    launch.Name = launch.Test->TestName;
    launch.StoredFileName = QStringLiteral("speed.test");
    flow.RunLocalSession(launch);
    if (!views.Ran)
        state.SkipWithError("the flow ran no session");
    watch.Clock.Save(PhasesFile(variant));
}

void BM_SessionFlow_Baseline_Submit(benchmark::State &state)
{
    UseAppFolder();
    auto test = PersonTest();
    TUser person;
    person.PID = kPersonPID;
    TSessionAccount record;
    FillPersonRecord(record, *test);
    SubmitSteps(state, *test, person, record, {}, 300);
}

void BM_SessionFlow_LocalSubmit(benchmark::State &state)
{
    UseAppFolder();
    if (FileDataStorage.SessionAccounts.Count() == 0) {
        FileDataStorage.LoadAll();
        if (FileDataStorage.SessionAccounts.Count() != bench::kRoomSessions) {
            state.SkipWithError("the sessions file did not load");
            return;
        }
    }
    FlowSubmits(state, 0, 1, "BM_SessionFlow_LocalSubmit");
}

// The network mode on the SQLite file, as the modes connect it: the data objects, the
// connection and the sessions data set opened without rows.
bool ConnectSqlite()
{
    if (dmDB.DataObjectsCreated && dmDB.DBConnection && dmDB.DBConnection->Connected())
        return true;
    App();
    StorageMode = 2;
    StorageConnectionString = QStringLiteral("Provider=SQLite;Data Source=") + SqliteFile();
    return CreateDataObjects() && OpenConnection(dmDB.DBConnection.get(), StorageConnectionString)
        && OpenQuery(dmDB.SessionsDataSet.get(), QStringLiteral("SELECT * FROM Sessions WHERE 1 = 0"), {},
                     QStringLiteral("Sessions"));
}

void BM_SessionFlow_SqliteSubmit(benchmark::State &state)
{
    UseAppFolder();
    if (!ConnectSqlite()) {
        state.SkipWithError("the SQLite database did not open");
        return;
    }
    StorageMode = 2;
    FlowSubmits(state, 1, 5, "BM_SessionFlow_SqliteSubmit");
}

BENCHMARK(BM_SessionFlow_Baseline_Submit)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_SessionFlow_LocalSubmit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SessionFlow_SqliteSubmit)->Unit(benchmark::kMillisecond)->MinTime(1.0);

// After a storing Submit that took more than 100 ms: where its time goes, phase by phase.
void PrintClosingNote(const std::map<std::string, double> &times, const std::string &variant, const char *storage,
                      const std::vector<std::pair<std::string, std::string>> &phaseNames)
{
    const auto measured = times.find(variant);
    if (measured == times.end() || measured->second <= kStepLimitUs)
        return;
    const auto phases = ReadPhases(variant);
    if (phases.empty()) {
        std::printf("Where the time goes (%s): no phases were recorded\n", storage);
        return;
    }
    double total = 0;
    for (const auto &[point, ms] : phases)
        total += ms;
    std::printf("Where the time goes (%s), a storing Submit of %.0f ms on average:\n", storage, total);
    std::map<std::string, double> byPoint;
    for (const auto &[point, ms] : phases) {
        byPoint[point] = ms;
        std::string what = point;
        for (const auto &[name, description] : phaseNames)
            if (name == point)
                what = description;
        std::printf("  %8.1f ms  %4.1f%%  %s\n", ms, 100.0 * ms / total, what.c_str());
    }
    // The file writer writes its bytes in two equal halves: the second half's time stands
    // for the first, which leaves the making of the bytes.
    if (byPoint.count("after-half") && byPoint.count("before-rename")) {
        const double half = byPoint["before-rename"];
        std::printf("  of which making the records' bytes about %.0f ms, writing the file's bytes about %.0f ms\n",
                    byPoint["after-half"] - half, 2 * half);
    }
}

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The folder is made here, before any fork, so every process works in the same one.
    UseAppFolder();
    if (!Dir().isValid() || !QDir().mkpath(AppDir() + DataFolder) || !MakeFiles()) {
        std::fprintf(stderr, "bench_SessionFlow: the files could not be made\n");
        return 1;
    }
    const std::string baseline = "BM_SessionFlow_Baseline_Submit", local = "BM_SessionFlow_LocalSubmit",
                      sqlite = "BM_SessionFlow_SqliteSubmit";
    const auto times = quorvina::bench::RunEachInOwnProcess({baseline, local, sqlite});
    std::printf("SessionAccountsA.dat: %d sessions, %.1f MB; SQLite file: %d sessions, %.1f MB; test of %d questions\n",
                bench::kRoomSessions, QFileInfo(DataFilePath(TDataFile::SessionAccounts)).size() / 1e6,
                bench::kRoomSessions, QFileInfo(SqliteFile()).size() / 1e6, kQuestions);
    quorvina::bench::PrintRatioLine(times, "Submit saving the session in a local storage of 100,000 sessions", local,
                                    "with the storing callback", baseline, "Submit without callback", kLocalGoal);
    quorvina::bench::PrintRatioLine(times, "Submit saving the session in an SQLite database of 100,000 sessions", sqlite,
                                    "with the storing callback", baseline, "Submit without callback", kSqliteGoal);
    PrintClosingNote(times, local, "local storage",
                     {{"after-backup", "the answer accepted and the previous file kept as \".~da\" (a hard link, the older copy deleted)"},
                      {"after-half", "the records' bytes made (encoded, or the kept bytes of those unchanged copied), masked, half of them written"},
                      {"before-rename", "the other half written"},
                      {"end", "fdatasync and the rename into place, the buffers freed, the next question shown"}});
    PrintClosingNote(times, sqlite, "SQLite",
                     {{"session-row", "the answer accepted, the session's row found by its SessionID and edited"},
                      {"old-answers-deleted", "the session's earlier answer rows and their pairs deleted"},
                      {"before-commit", "every answer row and its pairs written again"},
                      {"committed", "the commit"},
                      {"end", "the next question shown"}});
    benchmark::Shutdown();
    return 0;
}
