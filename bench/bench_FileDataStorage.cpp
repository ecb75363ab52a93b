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

#include <benchmark/benchmark.h>

#include "foundation/NVSchema.h"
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

constexpr int kSessions = 100000;
constexpr int kAnswers = 20;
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

QString SID(int i) { return QStringLiteral("0-2403%1-A1B2C3D4E5F6").arg(i, 8, 10, QLatin1Char('0')); }
const QString kTID = QStringLiteral("1-240101090000-A1B2C3D4E5F6");
QString PID(int i) { return QStringLiteral("0-2301%1-A1B2C3D4E5F6").arg(i % 500, 8, 10, QLatin1Char('0')); }
QString AnswerText(int a) { return QStringLiteral("ответ %1;вариант").arg(a); }

void FillSessions(TNVCollection<TSessionAccount> &sessions)
{
    QStringList order;
    for (int a = 0; a < kAnswers; ++a)
        order.append(QString::number(a));
    const QString used = order.join(QLatin1Char(';'));
    for (int i = 0; i < kSessions; ++i) {
        TSessionAccount *s = sessions.Add();
        s->SID = SID(i);
        s->SessionStarted = TDateTime(45000.0 + i / 1000.0);
        s->SessionDuration = 900 + i % 600;
        s->TID = kTID;
        s->TestCRC = QStringLiteral("1-4;1-4;1-4;1-4;1-4;1-4;1-4;1-4;1-4;1-4");
        s->PID = PID(i);
        s->Result->IsResultDetermined = true;
        s->Result->IntermediatePoint = i % 21;
        s->Result->MaxPossiblePoint = 20;
        s->Result->ResultEstimation = 4;
        s->Result->ResultFormulation = QStringLiteral("Хорошо");
        s->RealUsedQuestions = used;
        s->SessionCompleteness = 100;
        s->ComputerName = QStringLiteral("КЛАСС-3-ПК12");
        s->ComputerUser = QStringLiteral("student");
        s->ComputerIP = QStringLiteral("192.168.1.12");
        for (int a = 0; a < kAnswers; ++a) {
            TUserAnswer *u = s->UserAnswers->Add();
            u->IsChoosen = true;
            u->TimeLimit = -1;
            u->State = std::uint8_t(2 + (i + a) % 2);
            u->AnswerTime = 12.5 + a;
            u->TimeLeft = -1;
            u->QuestionType = std::uint8_t(a % 8);
            u->AnswerID = a % 4;
            TDuplexInteger *pair = u->AnswerPairs->Add();
            pair->Value1 = a % 4;
            pair->Value2 = 1;
            u->AnswerText = AnswerText(a);
        }
    }
}

bool Exec(sqlite3 *db, const char *sql)
{
    char *error = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
        std::fprintf(stderr, "sqlite: %s\n", error ? error : "?");
        sqlite3_free(error);
        return false;
    }
    return true;
}

void BindText(sqlite3_stmt *st, int at, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(st, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

// The same sessions as rows of the project's session tables.
bool WriteSqlite(const TNVCollection<TSessionAccount> &sessions)
{
    QFile::remove(SqliteFile());
    sqlite3 *db = nullptr;
    if (sqlite3_open(QFile::encodeName(SqliteFile()).constData(), &db) != SQLITE_OK)
        return false;
    bool ok = Exec(db, "PRAGMA journal_mode=OFF") && Exec(db, "PRAGMA synchronous=OFF") && Exec(db, "BEGIN");
    for (const QString &statement : CreateSchemaStatements(TSqlDialect::SQLite))
        ok = ok && Exec(db, statement.toUtf8().constData());
    sqlite3_stmt *session = nullptr, *answer = nullptr, *pair = nullptr;
    ok = ok
      && sqlite3_prepare_v2(db,
                            "INSERT INTO Sessions (SessionID, SID, SessionState, SessionStarted, SessionDuration, TID, TestCRC,"
                            " PID, IsResultDetermined, IntermediatePoint, MaxPossiblePoint, ResultEstimation,"
                            " ResultFormulation, UserAnswerCount, RealUsedQuestions, Demo, CertRes, SessionCompleteness,"
                            " ComputerName, ComputerUser, ComputerIP) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                            -1, &session, nullptr) == SQLITE_OK
      && sqlite3_prepare_v2(db,
                            "INSERT INTO UserAnswers (UserAnswerID, SessionID, State, IsChoosen, AnswerTime, QuestionType,"
                            " QuestionID, AnswerID, FreeAnswer, IsRefused, ExpertPoints, Demo)"
                            " VALUES (?,?,?,?,?,?,?,?,?,?,?,?)",
                            -1, &answer, nullptr) == SQLITE_OK
      && sqlite3_prepare_v2(db, "INSERT INTO UserMultiAnswers (UserAnswerID, Value1, Value2, Demo) VALUES (?,?,?,?)", -1,
                            &pair, nullptr) == SQLITE_OK;
    int answerId = 0;
    for (int i = 0; ok && i < sessions.Count(); ++i) {
        const TSessionAccount *s = sessions.Items(i);
        sqlite3_reset(session);
        int c = 1;
        sqlite3_bind_int(session, c++, i + 1);
        BindText(session, c++, s->SID);
        sqlite3_bind_int(session, c++, s->SessionState);
        sqlite3_bind_double(session, c++, s->SessionStarted.Value);
        sqlite3_bind_int(session, c++, s->SessionDuration);
        BindText(session, c++, s->TID);
        BindText(session, c++, s->TestCRC);
        BindText(session, c++, s->PID);
        sqlite3_bind_int(session, c++, s->Result->IsResultDetermined);
        sqlite3_bind_double(session, c++, s->Result->IntermediatePoint);
        sqlite3_bind_double(session, c++, s->Result->MaxPossiblePoint);
        sqlite3_bind_double(session, c++, s->Result->ResultEstimation);
        BindText(session, c++, s->Result->ResultFormulation);
        sqlite3_bind_int(session, c++, s->UserAnswers->Count());
        BindText(session, c++, s->RealUsedQuestions);
        sqlite3_bind_int(session, c++, s->Demo);
        sqlite3_bind_int(session, c++, s->Result->CertRes);
        sqlite3_bind_int(session, c++, s->SessionCompleteness);
        BindText(session, c++, s->ComputerName);
        BindText(session, c++, s->ComputerUser);
        BindText(session, c++, s->ComputerIP);
        ok = sqlite3_step(session) == SQLITE_DONE;
        for (int a = 0; ok && a < s->UserAnswers->Count(); ++a) {
            const TUserAnswer *u = s->UserAnswers->Items(a);
            ++answerId;
            sqlite3_reset(answer);
            c = 1;
            sqlite3_bind_int(answer, c++, answerId);
            sqlite3_bind_int(answer, c++, i + 1);
            sqlite3_bind_int(answer, c++, u->State);
            sqlite3_bind_int(answer, c++, u->IsChoosen);
            sqlite3_bind_double(answer, c++, u->AnswerTime);
            sqlite3_bind_int(answer, c++, u->QuestionType);
            sqlite3_bind_int(answer, c++, a);
            sqlite3_bind_int(answer, c++, u->AnswerID);
            BindText(answer, c++, u->AnswerText);
            sqlite3_bind_int(answer, c++, u->IsRefused);
            sqlite3_bind_double(answer, c++, u->ExpertPoints);
            sqlite3_bind_int(answer, c++, u->Demo);
            ok = sqlite3_step(answer) == SQLITE_DONE;
            for (int p = 0; ok && p < u->AnswerPairs->Count(); ++p) {
                sqlite3_reset(pair);
                sqlite3_bind_int(pair, 1, answerId);
                sqlite3_bind_int(pair, 2, u->AnswerPairs->Items(p)->Value1);
                sqlite3_bind_int(pair, 3, u->AnswerPairs->Items(p)->Value2);
                sqlite3_bind_int(pair, 4, 0);
                ok = sqlite3_step(pair) == SQLITE_DONE;
            }
        }
    }
    sqlite3_finalize(session);
    sqlite3_finalize(answer);
    sqlite3_finalize(pair);
    ok = ok && Exec(db, "COMMIT");
    sqlite3_close(db);
    return ok;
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
        FillSessions(storage.SessionAccounts);
        const bool ok = storage.SaveSessionAccounts() && WriteSqlite(storage.SessionAccounts);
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
    std::printf("SessionAccountsA.dat: %d sessions of %d answers, %.1f MB\n", kSessions, kAnswers,
                QFileInfo(sessions).size() / 1e6);
    quorvina::bench::PrintRatioLine(times, "Loading the sessions file", load, "loaded", select,
                                    "SQLite selecting the same rows", kLoadGoal);
    quorvina::bench::PrintRatioLine(times, "One SaveSessionAccounts", save, "saved", raw, "raw write of the same bytes",
                                    kSaveGoal);
    benchmark::Shutdown();
    return 0;
}
