// Loading a test of 2,000 questions at coding level 0 (the pass-phrase section), beside
// the baseline of reading and deciphering the same file's bytes without parsing them
// (open, read the section, decipher). Prints MB/s of the file for each and the ratio
// load / baseline.

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include "foundation/NVStream.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVTest.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <map>
#include <string>

using namespace quorvina;

namespace {

constexpr int kQuestionCount = 2000;

QTemporaryDir &Dir()
{
    static QTemporaryDir dir;
    return dir;
}

// A knowledge test of 2,000 single-choice questions with four options each, a tip and a
// key, 8,000 answers and 20 sections, written once at coding level 0.
const QString &TestFile()
{
    static const QString path = [] {
        const QString p = Dir().filePath(QStringLiteral("bench.test"));
        TTest t;
        t.SetTestKind(3);
        t.TestName = QStringLiteral("Проверка скорости загрузки");
        t.UseGlobalScoreSystem = false;
        for (int i = 0; i < kQuestionCount; ++i) {
            TQuestion *q = t.Questions->Add();
            q->Text = QStringLiteral("Вопрос номер %1: какой из вариантов ответа верный?").arg(i + 1);
            q->Kind = 0;
            q->AnswerList = QStringLiteral("%1;%2;%3;%4").arg(4 * i).arg(4 * i + 1).arg(4 * i + 2).arg(4 * i + 3);
            q->Key->KeyKind = 1;
            q->Key->AnswerIndex = i % 4;
            q->Tips->Add()->Text = QStringLiteral("Подсказка к вопросу %1").arg(i + 1);
            for (int a = 0; a < 4; ++a) {
                TAnswer *answer = t.Answers->Add();
                answer->Text = QStringLiteral("Вариант %1 вопроса %2").arg(a + 1).arg(i + 1);
            }
        }
        for (int s = 0; s < 20; ++s) {
            TSection *section = t.Sections->Add();
            section->Name = QStringLiteral("Раздел %1").arg(s + 1);
            QStringList list;
            for (int i = s * 100; i < (s + 1) * 100; ++i)
                list.append(QString::number(i));
            section->QuestionList = list.join(QLatin1Char(';'));
        }
        t.SaveToFile(p, kCodingPassPhrase);
        return p;
    }();
    return path;
}

qint64 FileBytes() { return QFileInfo(TestFile()).size(); }

void BM_TestFile_Load(benchmark::State &state)
{
    const QString &path = TestFile();
    for (auto _ : state) {
        TTest t;
        benchmark::DoNotOptimize(t.LoadFromFile(path));
        benchmark::DoNotOptimize(t.Questions->Count());
        state.PauseTiming(); // freeing the test is not loading it
        t.Questions->Clear();
        t.Answers->Clear();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * FileBytes());
}

void BM_TestFile_Baseline_ReadDecipher(benchmark::State &state)
{
    const QString &path = TestFile();
    for (auto _ : state) {
        TNVFileStream s(path, TOpenMode::OpenRead);
        s.Seek(kTestFilePrefixSize);
        s.BeginReadSection(smPassPhrase1);
        benchmark::DoNotOptimize(s.SectionBuffer.Data().constData());
        s.EndReadSection();
    }
    state.SetBytesProcessed(state.iterations() * FileBytes());
}

BENCHMARK(BM_TestFile_Baseline_ReadDecipher)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_TestFile_Load)->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace

int main(int argc, char **argv)
{
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    benchmark::Initialize(&argc, argv);
    quorvina::bench::TSummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string load = "BM_TestFile_Load";
    const std::string base = "BM_TestFile_Baseline_ReadDecipher";
    if (reporter.MBps.count(load) && reporter.MBps.count(base))
        std::printf("Test file of %d questions, level 0 (%.1f MB): %8.1f MB/s loaded, baseline read+decipher %8.1f MB/s, "
                    "ratio %.2f\n",
                    kQuestionCount, double(FileBytes()) / 1e6, reporter.MBps[load], reporter.MBps[base],
                    reporter.MBps[load] / reporter.MBps[base]);
    benchmark::Shutdown();
    SetUiHooks(nullptr);
    return 0;
}
