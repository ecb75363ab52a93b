// The settings load and save of the local mode, beside the least any reader or writer of
// the same store file does: LoadSettings beside one read of the registry store file
// (its bytes read and parsed as JSON), SaveSettings (a changed setting, so the store is
// rewritten, and the centre list with its backup) beside one atomic write of the same
// store file (its lock taken, the bytes written through QSaveFile, flushed and renamed).
//
// The store holds every setting of both keys, the global score system with outcomes,
// installed reports; the centre list holds three centres. Each variant runs in its own
// process; the files are made once before.

#include "bench/BenchProcess.h"

#include "foundation/UCommonDefs.h"
#include "foundation/UCommonValues.h"
#include "foundation/UProductInfo.h"
#include "foundation/USettings.h"
#include "foundation/UiHooks.h"
#include "platform/NVFileLock.h"
#include "platform/NVRegistry.h"
#include "testmodel/QVCenterFiles.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVSettings.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QLockFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <cstdio>

using namespace quorvina;

namespace {

constexpr double kLoadGoal = 6.0;
constexpr double kSaveGoal = 3.0;

TSilentUiHooks silentHooks;

QString &Folder()
{
    static QString folder;
    return folder;
}

void PointAtFolder()
{
    qputenv("QUORVINA_REGISTRY_DIR", (Folder() + QStringLiteral("/registry")).toLocal8Bit());
    SetUiHooks(&silentHooks);
    SetAgentProductIdentity();
    OptionsRegistry = std::make_unique<TRegistry>();
    AppFolder = Folder() + QLatin1Char('/');
}

// Every saved setting changed and saved, the score system and the reports written.
void MakeFiles()
{
    PointAtFolder();
    LoadSettings();
    AppSettings.Cond2Value = QStringLiteral("пароль настроек");
    AppSettings.EMail_SMTPServer = QStringLiteral("smtp.example.org");
    AppSettings.EMail_SMTPUserName = QStringLiteral("agent");
    AppSettings.EMail_SMTPPassword = QStringLiteral("пароль почты");
    AppSettings.AgentPID = QStringLiteral("0-040521110812-A0000A000001");
    for (int i = 0; i < 3; ++i) {
        TServerConn *c = WebCenters.Add();
        c->Name = QStringLiteral("Центр тестирования %1").arg(i + 1);
        c->Host1 = c->Host2 = QStringLiteral("centre%1.example.org").arg(i + 1);
        c->User2 = QStringLiteral("agent");
        c->Password2 = QStringLiteral("пароль центра");
    }
    SaveSettings();
    OpenOptionsKey();
    for (const char *name : {"pa_TrueAnsVal1", "pa_WrongAnsVal2", "pa_TipUsingPoints", "ss_General_RightAnswerPoints"})
        WriteOptionFloat(QString::fromLatin1(name), 2.5);
    WriteOptionInteger(QStringLiteral("pa_PassLevel"), 60);
    WriteOptionInteger(QStringLiteral("pa_AnalyseItems_ItemCount"), 3);
    for (int i = 1; i <= 3; ++i) {
        const QString base = QStringLiteral("pa_AnalyseItems_AnalyseItem%1_").arg(i);
        WriteOptionFloat(base + QStringLiteral("IntervalMin"), 30.0 * (i - 1));
        WriteOptionFloat(base + QStringLiteral("IntervalMax"), 30.0 * i);
        WriteOptionString(base + QStringLiteral("ResultFormulation"), QStringLiteral("Оценка %1").arg(i + 2));
    }
    WriteOptionInteger(QStringLiteral("InstalledReports_ItemCount"), 4);
    for (int i = 1; i <= 4; ++i)
        WriteOptionString(QStringLiteral("InstalledReports_ReportItem%1_FileName").arg(i), QStringLiteral("Отчет %1.frf").arg(i));
    CloseOptionsKey();
}

void BM_LoadSettings(benchmark::State &state)
{
    PointAtFolder();
    for (auto _ : state)
        benchmark::DoNotOptimize(LoadSettings());
}

void BM_Load_Baseline_ReadStoreFile(benchmark::State &state)
{
    PointAtFolder();
    const QString path = RegistryStoreFile();
    for (auto _ : state) {
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll());
        benchmark::DoNotOptimize(document.isObject());
    }
}

void BM_SaveSettings(benchmark::State &state)
{
    PointAtFolder();
    LoadSettings();
    int round = 0;
    for (auto _ : state) {
        AppSettings.FontSizeDelta = ++round % 2; // a change: the store is written
        benchmark::DoNotOptimize(SaveSettings());
    }
}

void BM_Save_Baseline_WriteStoreFile(benchmark::State &state)
{
    PointAtFolder();
    const QString path = RegistryStoreFile();
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    const QByteArray bytes = file.readAll();
    file.close();
    for (auto _ : state) {
        QLockFile lock(path + QStringLiteral(".lock"));
        TakeFileLock(lock, path + QStringLiteral(".lock"));
        QSaveFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        benchmark::DoNotOptimize(out.commit());
    }
}

BENCHMARK(BM_Load_Baseline_ReadStoreFile)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_Save_Baseline_WriteStoreFile)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    QTemporaryDir dir;
    Folder() = dir.path();
    MakeFiles();
    std::printf("store file %lld bytes, centre list %lld bytes\n", QFileInfo(RegistryStoreFile()).size(),
                QFileInfo(WebCentersListPath()).size());
    const std::string load = "BM_LoadSettings", loadBase = "BM_Load_Baseline_ReadStoreFile";
    const std::string save = "BM_SaveSettings", saveBase = "BM_Save_Baseline_WriteStoreFile";
    const auto times = quorvina::bench::RunEachInOwnProcess({loadBase, load, saveBase, save});
    quorvina::bench::PrintRatioLine(times, "Settings load, local mode", load, "LoadSettings", loadBase,
                                    "one read of the store file", kLoadGoal);
    quorvina::bench::PrintRatioLine(times, "Settings save, local mode", save, "SaveSettings", saveBase,
                                    "one atomic write of the store file", kSaveGoal);
    benchmark::Shutdown();
    return 0;
}
