// Reading a 64 MiB section of small records (about 4.4 million: an integer, a short text,
// a flag and the end byte) into their collection, beside SQLite's C API reading the same
// rows from a database file into the same record objects. The section is in the mode of
// the agent's data files (XOR mask B). Each variant runs in its own process.

#include "bench/BenchProcess.h"

#include <benchmark/benchmark.h>

#include "foundation/NVStream.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UiHooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

using namespace quorvina;

namespace {

constexpr qint64 kSectionBytes = 64ll << 20;
constexpr double kSqliteGoal = 3; // SQLite C API / section parse, at least

// A small record as the data files hold many of: an integer, a short text, a flag, the end byte.
class TSmallRecord : public TNorvaneCollectionItem {
public:
    using TNorvaneCollectionItem::TNorvaneCollectionItem;
    std::int32_t Id = 0;
    QString Name;
    bool Flag = false;
    void SaveToStream(TNVFileStream *s) override
    {
        s->WriteInteger(Id);
        s->WriteString(Name, 1);
        s->WriteBoolean(Flag);
        s->WriteByte(0);
    }
    void LoadFromStream(TNVFileStream *s) override
    {
        Id = s->ReadInteger();
        s->ReadShortString(Name);
        Flag = s->ReadBoolean();
        s->ReadByte();
    }
};

QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

const QString kNames[] = {QStringLiteral("Иванов"), QStringLiteral("Petrov"), QStringLiteral("Сидорова Анна")};

// The rows: as many as fill the section to 64 MiB.
int RowCount()
{
    static const int rows = [] {
        qint64 bytes = 4;
        int i = 0;
        for (; bytes < kSectionBytes; ++i)
            bytes += 4 + 1 + kNames[i % 3].size() + 1 + 1; // the names are one byte a letter on disk
        return i;
    }();
    return rows;
}

// The file for a section mode, written once: one section holding one collection of records.
const QString &SectionFile(int mode)
{
    static std::map<int, QString> files;
    auto it = files.find(mode);
    if (it != files.end())
        return it->second;
    const QString path = Dir().filePath(QStringLiteral("section%1.dat").arg(mode));
    TNVCollection<TSmallRecord> records;
    for (int i = 0; i < RowCount(); ++i) {
        TSmallRecord *r = records.Add();
        r->Id = i;
        r->Name = kNames[i % 3];
        r->Flag = i & 1;
    }
    TNVFileStream s(path, TOpenMode::Create);
    s.BeginSection();
    s.WriteCollection(&records);
    s.EndSection(mode);
    s.Commit();
    return files.emplace(mode, path).first->second;
}

void Check(int rc, sqlite3 *db, int expected = SQLITE_OK)
{
    if (rc != expected) {
        std::fprintf(stderr, "sqlite: %s\n", db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
        std::exit(1);
    }
}

// The same rows in an SQLite database file, written once.
const QString &DatabaseFile()
{
    static const QString path = [] {
        const QString p = Dir().filePath(QStringLiteral("records.sqlite"));
        sqlite3 *db = nullptr;
        Check(sqlite3_open(QFile::encodeName(p).constData(), &db), db);
        Check(sqlite3_exec(db,
                           "PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF;"
                           "CREATE TABLE records(id INTEGER NOT NULL, name TEXT NOT NULL, flag INTEGER NOT NULL);"
                           "BEGIN;",
                           nullptr, nullptr, nullptr),
              db);
        sqlite3_stmt *insert = nullptr;
        Check(sqlite3_prepare_v2(db, "INSERT INTO records(id, name, flag) VALUES(?, ?, ?)", -1, &insert, nullptr), db);
        const QByteArray names[] = {kNames[0].toUtf8(), kNames[1].toUtf8(), kNames[2].toUtf8()};
        for (int i = 0; i < RowCount(); ++i) {
            sqlite3_bind_int(insert, 1, i);
            sqlite3_bind_text(insert, 2, names[i % 3].constData(), int(names[i % 3].size()), SQLITE_STATIC);
            sqlite3_bind_int(insert, 3, i & 1);
            Check(sqlite3_step(insert), db, SQLITE_DONE);
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        Check(sqlite3_exec(db, "COMMIT;", nullptr, nullptr, nullptr), db);
        sqlite3_close(db);
        return p;
    }();
    return path;
}

// The collection the rows are read into, kept across the repetitions of a variant: each
// read refills the collection the last one filled, as a program that reads its files again
// does, so every repetition measures the same thing (the first read of a process also has
// the memory of all its records mapped in).
TNVCollection<TSmallRecord> &Records()
{
    static TNVCollection<TSmallRecord> records;
    return records;
}

void BM_Section_Parse(benchmark::State &state)
{
    const QString &path = SectionFile(smXorMaskB);
    TNVCollection<TSmallRecord> &records = Records();
    for (auto _ : state) {
        state.PauseTiming(); // freeing the last run's records is not reading
        records.Clear();
        state.ResumeTiming();
        TNVFileStream s(path, TOpenMode::OpenRead);
        s.BeginReadSection(smXorMaskB);
        s.ReadCollection(&records);
        benchmark::DoNotOptimize(records.Count());
    }
    if (records.Count() != RowCount()) {
        state.SkipWithError("the section did not give every row");
        return;
    }
    state.SetBytesProcessed(state.iterations() * kSectionBytes);
}

// Every row through the C API into a new record of the collection, its text as a QString.
void BM_Section_SQLite(benchmark::State &state)
{
    const QByteArray path = QFile::encodeName(DatabaseFile());
    TNVCollection<TSmallRecord> &records = Records();
    for (auto _ : state) {
        state.PauseTiming();
        records.Clear();
        state.ResumeTiming();
        sqlite3 *db = nullptr;
        Check(sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr), db);
        sqlite3_stmt *select = nullptr;
        Check(sqlite3_prepare_v2(db, "SELECT id, name, flag FROM records", -1, &select, nullptr), db);
        for (;;) {
            const int rc = sqlite3_step(select);
            if (rc == SQLITE_DONE)
                break;
            Check(rc, db, SQLITE_ROW);
            TSmallRecord *r = records.Add();
            r->Id = sqlite3_column_int(select, 0);
            r->Name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(select, 1)),
                                        sqlite3_column_bytes(select, 1));
            r->Flag = sqlite3_column_int(select, 2) != 0;
        }
        sqlite3_finalize(select);
        sqlite3_close(db);
        benchmark::DoNotOptimize(records.Count());
    }
    if (records.Count() != RowCount()) {
        state.SkipWithError("the database did not give every row");
        return;
    }
    state.SetBytesProcessed(state.iterations() * kSectionBytes);
}

BENCHMARK(BM_Section_Parse)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);
BENCHMARK(BM_Section_SQLite)->Unit(benchmark::kMillisecond)->MinTime(1.0)->Repetitions(5);

} // namespace

int main(int argc, char **argv)
{
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    benchmark::Initialize(&argc, argv);
    const auto times = quorvina::bench::RunEachInOwnProcess({"BM_Section_Parse", "BM_Section_SQLite"});
    const std::string rows = std::to_string(RowCount());
    quorvina::bench::PrintFigure(times, "section parse vs SQLite C API (" + rows + " records, 64 MiB)",
                                 "BM_Section_SQLite", "SQLite", "BM_Section_Parse", "section parse", kSqliteGoal,
                                 true);
    benchmark::Shutdown();
    SetUiHooks(nullptr);
    return 0;
}
