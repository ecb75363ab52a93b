// Extracting a package of 1,000 small files (each checked, written under a temporary name,
// synced and renamed into place), beside the baseline of libzip reading the same entries
// into memory. Prints the time per package of each and the ratio extraction / baseline with
// its goal, twice: into a memory-backed folder (/dev/shm, where syncing costs nothing, so
// the figure is the program's own work) and into a folder on disk (where the disk's sync of
// each file before its rename dominates and depends on the disk and its load).
//
// Each variant runs in a process of its own (this program starts itself once per
// variant), so one variant's heap and page cache state never slow the other.

#include "bench/BenchSupport.h"

#include <benchmark/benchmark.h>

#include "foundation/UdmArchive.h"
#include "foundation/UiHooks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace quorvina;

namespace {

constexpr int kFiles = 1000;
constexpr double kGoalMemory = 12.0; // extraction may cost at most this many baseline reads
// On disk one sync of the file system precedes the renames (syncfs), whose cost follows
// whatever else the disk holds unwritten, so the goal leaves room for it.
constexpr double kGoalDisk = 40.0;

// The folder of the package and the target: QUORVINA_BENCH_FOLDER when set (the variants'
// processes are told), else the system's temporary folder.
QTemporaryDir &Dir()
{
    static QTemporaryDir dir(qEnvironmentVariableIsSet("QUORVINA_BENCH_FOLDER")
                                 ? qEnvironmentVariable("QUORVINA_BENCH_FOLDER") + QStringLiteral("/quorvina-bench-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/quorvina-bench-XXXXXX"));
    return dir;
}

// 1,000 entries of 600 to 2,000 bytes of text in 20 folders, deflated.
const QString &Package()
{
    static const QString path = [] {
        const QString p = Dir().filePath(QStringLiteral("package.zip"));
        int error = 0;
        zip_t *zip = zip_open(QFile::encodeName(p).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
        static std::vector<QByteArray> contents; // libzip reads the buffers at zip_close
        contents.reserve(kFiles);
        for (int i = 0; i < kFiles; ++i) {
            QByteArray text;
            while (text.size() < 600 + (i * 37) % 1400)
                text += "Вопрос " + QByteArray::number(i) + ": какой из вариантов ответа верный? ";
            contents.push_back(text);
            zip_source_t *source = zip_source_buffer(zip, contents.back().constData(), zip_uint64_t(contents.back().size()), 0);
            const QByteArray name = QStringLiteral("Тесты/Раздел %1/вопрос %2.txt").arg(i % 20).arg(i).toUtf8();
            zip_file_add(zip, name.constData(), source, ZIP_FL_ENC_UTF_8);
        }
        zip_close(zip);
        return p;
    }();
    return path;
}

void BM_Archive_Extract(benchmark::State &state)
{
    const QString &package = Package();
    const QString target = Dir().filePath(QStringLiteral("target"));
    TdmArchive archive;
    for (auto _ : state) {
        state.PauseTiming(); // each round extracts into a new folder
        QDir(target).removeRecursively();
        state.ResumeTiming();
        if (!archive.ExtractArchive(package, target, QStringLiteral(".txt"), nullptr))
            state.SkipWithError("extraction failed");
    }
}

void BM_Archive_Baseline_ReadToMemory(benchmark::State &state)
{
    const QString &package = Package();
    std::vector<char> buffer(64 * 1024);
    for (auto _ : state) {
        int error = 0;
        zip_t *zip = zip_open(QFile::encodeName(package).constData(), ZIP_RDONLY, &error);
        const zip_int64_t n = zip_get_num_entries(zip, 0);
        zip_uint64_t total = 0;
        for (zip_int64_t i = 0; i < n; ++i) {
            zip_file_t *f = zip_fopen_index(zip, zip_uint64_t(i), 0);
            for (zip_int64_t got; (got = zip_fread(f, buffer.data(), buffer.size())) > 0;)
                total += zip_uint64_t(got);
            zip_fclose(f);
        }
        zip_discard(zip);
        benchmark::DoNotOptimize(total);
    }
}

BENCHMARK(BM_Archive_Baseline_ReadToMemory)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Archive_Extract)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Runs one variant in a child process and returns its time per package in microseconds
// (negative when it failed).
double RunVariant(const char *self, const std::string &name, const std::string &folder)
{
    const std::string command = "QUORVINA_BENCH_FOLDER='" + folder + "' '" + self + "' --variant=" + name;
    FILE *child = popen(command.c_str(), "r");
    if (!child)
        return -1;
    double microseconds = -1;
    char line[512];
    while (std::fgets(line, sizeof line, child)) {
        const char *result = std::strstr(line, "VARIANT-RESULT ");
        if (!result || std::sscanf(result, "VARIANT-RESULT %lf", &microseconds) != 1)
            std::fputs(line, stdout);
    }
    return pclose(child) == 0 ? microseconds : -1;
}

} // namespace

int main(int argc, char **argv)
{
    static TSilentUiHooks hooks;
    SetUiHooks(&hooks);
    const std::string extract = "BM_Archive_Extract";
    const std::string base = "BM_Archive_Baseline_ReadToMemory";
    if (argc >= 2 && std::strncmp(argv[1], "--variant=", 10) == 0) {
        const std::string name = argv[1] + 10;
        std::string filter = "--benchmark_filter=^" + name + "(/|$)";
        std::vector<char *> args{argv[0], filter.data()};
        int count = int(args.size());
        benchmark::Initialize(&count, args.data());
        quorvina::bench::TSummaryReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
        benchmark::Shutdown();
        if (!reporter.Microseconds.count(name))
            return 1;
        std::printf("VARIANT-RESULT %.3f\n", reporter.Microseconds[name]);
        return 0;
    }
    struct TPlace {
        const char *Label;
        std::string Folder;
        double Goal;
    };
    const std::string memory = QDir(QStringLiteral("/dev/shm")).exists() ? "/dev/shm" : QDir::tempPath().toStdString();
    const TPlace places[] = {{"memory-backed folder", memory, kGoalMemory},
                             {"folder on disk", QDir::tempPath().toStdString(), kGoalDisk}};
    std::vector<std::string> lines;
    for (const TPlace &place : places) {
        std::fflush(stdout);
        const double base_us = RunVariant(argv[0], base, place.Folder);
        const double extract_us = RunVariant(argv[0], extract, place.Folder);
        char line[512];
        if (base_us <= 0 || extract_us <= 0)
            std::snprintf(line, sizeof line, "Archive of %d small files, %s: a variant failed\n", kFiles, place.Label);
        else
            std::snprintf(line, sizeof line,
                          "Archive of %d small files, %s (%s): %8.2f ms extracted, baseline libzip read to memory "
                          "%8.2f ms, ratio %.2f, goal <= %.0f\n",
                          kFiles, place.Label, place.Folder.c_str(), extract_us / 1000.0, base_us / 1000.0,
                          extract_us / base_us, place.Goal);
        lines.emplace_back(line);
    }
    for (const std::string &line : lines)
        std::fputs(line.c_str(), stdout);
    SetUiHooks(nullptr);
    return 0;
}
