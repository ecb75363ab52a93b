// The sessions file of the local mode at the size of a busy testing room: 100,000 sessions
// of 20 answers each.
//
//  - Loading "SessionAccountsA.dat" (read, decipher, build every record), beside SQLite
//    (its C API) stepping through the same rows in the session tables of the project's
//    schema (sessions, answers, answer pairs) and reading every column.
//  - One SaveSessionAccounts of them (the shell runs it after every answer when sessions
//    are saved after each answer), beside a raw write of the same file's bytes.
//
// Each variant runs in a process of its own; the files are made first, by a process of
// their own too.

#include "bench/BenchProcess.h"
#include "bench/BenchSessionRoom.h"

#include <benchmark/benchmark.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UiHooks.h"
#include "testmodel/uFileDataStorage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

using namespace quorvina;

namespace {

using bench::kRoomAnswers;
using bench::kRoomSessions;
// Goals. Loading reads the file once from start to end, so it should be no slower than a
// database stepping through the same rows (it builds 2.1 million records where SQLite
// only hands out column values; the half over 1 is for a noisy machine). Saving encodes
// every field of those records (two million answers, each string turned into its
// Windows-1251 bytes) into the file's form where the raw write only copies the finished
// bytes into the page cache: eight times that is the mark (5 to 6 measured on a busy
// machine).
constexpr double kLoadGoal = 1.5;
constexpr double kSaveGoal = 8.0;

QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

QString AppDir() { return Dir().path() + QLatin1Char('/'); }
QString SqliteFile() { return Dir().filePath(QStringLiteral("sessions.sqlite")); }
QString RawFile() { return Dir().filePath(QStringLiteral("raw.bin")); }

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
}

// The sessions file and the SQLite file, made by a process of their own.
bool MakeFiles()
{
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid == 0) {
        UseAppFolder();
        QDir().mkpath(AppDir() + QStringLiteral("Data"));
        TFileDataStorage storage;
        bench::FillRoomSessions(storage.SessionAccounts);
        const bool ok = storage.SaveSessionAccounts() && bench::WriteRoomSqlite(SqliteFile(), storage.SessionAccounts);
        std::fflush(stdout);
        _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_DataFiles_LoadSessions(benchmark::State &state)
{
    UseAppFolder();
    for (auto _ : state) {
        TFileDataStorage storage;
        storage.LoadAll();
        benchmark::DoNotOptimize(storage.SessionAccounts.Count());
        state.PauseTiming(); // freeing the records is not loading them
        storage.Clear();
        state.ResumeTiming();
    }
}

void ReadColumns(sqlite3 *db, const char *sql, long long &sum)
{
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
        return;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const int n = sqlite3_column_count(st);
        for (int c = 0; c < n; ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                sum += sqlite3_column_int64(st, c);
                break;
            case SQLITE_FLOAT:
                sum += (long long)sqlite3_column_double(st, c);
                break;
            case SQLITE_TEXT:
                sum += sqlite3_column_bytes(st, c) + sqlite3_column_text(st, c)[0];
                break;
            default:
                break;
            }
        }
    }
    sqlite3_finalize(st);
}

void BM_DataFiles_Baseline_SqliteSelect(benchmark::State &state)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(SqliteFile()).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        state.SkipWithError("no SQLite file");
        return;
    }
    for (auto _ : state) {
        long long sum = 0;
        ReadColumns(db, "SELECT * FROM Sessions ORDER BY id", sum);
        ReadColumns(db, "SELECT * FROM UserAnswers ORDER BY id", sum);
        ReadColumns(db, "SELECT * FROM UserMultiAnswers ORDER BY id", sum);
        benchmark::DoNotOptimize(sum);
    }
    sqlite3_close(db);
}

void BM_DataFiles_SaveSessions(benchmark::State &state)
{
    UseAppFolder();
    TFileDataStorage storage;
    storage.LoadAll();
    for (auto _ : state)
        benchmark::DoNotOptimize(storage.SaveSessionAccounts());
}

void BM_DataFiles_Baseline_RawWrite(benchmark::State &state)
{
    UseAppFolder();
    QFile in(DataFilePath(TDataFile::SessionAccounts));
    if (!in.open(QIODevice::ReadOnly)) {
        state.SkipWithError("no sessions file");
        return;
    }
    const QByteArray bytes = in.readAll();
    for (auto _ : state) {
        QFile out(RawFile());
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size()) {
            state.SkipWithError("raw write failed");
            return;
        }
        out.close();
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}

BENCHMARK(BM_DataFiles_LoadSessions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataFiles_Baseline_SqliteSelect)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataFiles_SaveSessions)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_DataFiles_Baseline_RawWrite)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // The folder is made here, before any fork, so every process works in the same one.
    if (!Dir().isValid() || !QDir().mkpath(AppDir() + QStringLiteral("Data")) || !MakeFiles()) {
        std::fprintf(stderr, "bench_FileDataStorage: the files could not be made\n");
        return 1;
    }
    const std::string load = "BM_DataFiles_LoadSessions", select = "BM_DataFiles_Baseline_SqliteSelect";
    const std::string save = "BM_DataFiles_SaveSessions", raw = "BM_DataFiles_Baseline_RawWrite";
    const auto times = quorvina::bench::RunEachInOwnProcess({select, load, raw, save});
    const QString sessions = AppDir() + QStringLiteral("Data/SessionAccountsA.dat");
    std::printf("SessionAccountsA.dat: %d sessions of %d answers, %.1f MB\n", kRoomSessions, kRoomAnswers,
                QFileInfo(sessions).size() / 1e6);
    quorvina::bench::PrintRatioLine(times, "Loading the sessions file", load, "loaded", select,
                                    "SQLite selecting the same rows", kLoadGoal);
    quorvina::bench::PrintRatioLine(times, "One SaveSessionAccounts", save, "saved", raw, "raw write of the same bytes",
                                    kSaveGoal);
    benchmark::Shutdown();
    return 0;
}
