// Reading a 64 MiB section of small records, in the XOR mode of the data files and in the
// pass-phrase mode of test files, beside the baseline of reading and deciphering the same
// bytes without parsing them. Prints MB/s for each and the ratio parse / baseline.

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include "foundation/NVStream.h"
#include "foundation/UCommonTypes.h"

#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

using namespace quorvina;

namespace {

constexpr qint64 kSectionBytes = 64ll << 20;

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

// The file for a mode, written once: one section holding one collection of records.
const QString &SectionFile(int mode)
{
    static std::map<int, QString> files;
    auto it = files.find(mode);
    if (it != files.end())
        return it->second;
    const QString path = Dir().filePath(QStringLiteral("section%1.dat").arg(mode));
    TNVCollection<TSmallRecord> records;
    const QString names[] = {QStringLiteral("Иванов"), QStringLiteral("Petrov"), QStringLiteral("Сидорова Анна")};
    qint64 bytes = 4;
    for (int i = 0; bytes < kSectionBytes; ++i) {
        TSmallRecord *r = records.Add();
        r->Id = i;
        r->Name = names[i % 3];
        r->Flag = i & 1;
        bytes += 4 + 1 + r->Name.size() + 1 + 1;
    }
    TNVFileStream s(path, TOpenMode::Create);
    s.BeginSection();
    s.WriteCollection(&records);
    s.EndSection(mode);
    s.Commit();
    return files.emplace(mode, path).first->second;
}

void ReadSection(benchmark::State &state, int mode, bool parse)
{
    const QString &path = SectionFile(mode);
    TNVCollection<TSmallRecord> records;
    for (auto _ : state) {
        state.PauseTiming(); // freeing the last run's records is not reading
        records.Clear();
        state.ResumeTiming();
        TNVFileStream s(path, TOpenMode::OpenRead);
        s.BeginReadSection(mode);
        if (parse) {
            s.ReadCollection(&records);
            benchmark::DoNotOptimize(records.Count());
        } else {
            benchmark::DoNotOptimize(s.SectionBuffer.Data().constData());
        }
    }
    state.SetBytesProcessed(state.iterations() * kSectionBytes);
}

void BM_Mode101_Parse(benchmark::State &s) { ReadSection(s, smXorMaskB, true); }
void BM_Mode101_Baseline_ReadDecipher(benchmark::State &s) { ReadSection(s, smXorMaskB, false); }
void BM_Mode1_Parse(benchmark::State &s) { ReadSection(s, smPassPhrase1, true); }
void BM_Mode1_Baseline_ReadDecipher(benchmark::State &s) { ReadSection(s, smPassPhrase1, false); }

BENCHMARK(BM_Mode101_Baseline_ReadDecipher)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Mode101_Parse)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Mode1_Baseline_ReadDecipher)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Mode1_Parse)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    quorvina::bench::TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const char *mode : {"Mode101", "Mode1"}) {
        const std::string parse = std::string("BM_") + mode + "_Parse";
        const std::string base = std::string("BM_") + mode + "_Baseline_ReadDecipher";
        if (!reporter.MBps.count(parse) || !reporter.MBps.count(base))
            continue;
        std::printf("%-8s section of small records: %8.1f MB/s parsed, baseline read+decipher %8.1f MB/s, ratio %.2f\n",
                    mode, reporter.MBps[parse], reporter.MBps[base], reporter.MBps[parse] / reporter.MBps[base]);
    }
    benchmark::Shutdown();
    return 0;
}
