// The settings save killed part-way: a child process (this test binary run again with
// QUORVINA_SETTINGS_KILL set and a filter on SettingsKillChild.SavesSettings) saves the
// settings and the centre list and dies by SIGKILL at a named point of the save (before
// and after the replace of the registry store and of the centre list) or at a random
// instant. What it leaves must load, with every saved setting of one save (the store is
// replaced whole) and a centre list of that save or of the one before.
//
// The random instants are the suite SettingsKilledAtRandomHeavy (CTest label "heavy");
// the seed is printed and can be given again in QUORVINA_KILL_SEED.

#include <gtest/gtest.h>

#include "foundation/NVTestPoints.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonValues.h"
#include "foundation/UProductInfo.h"
#include "foundation/USettings.h"
#include "platform/NVRegistry.h"
#include "testmodel/QVCenterFiles.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVScoreSystem.h"
#include "testmodel/QVSettings.h"
#include "tests/support/TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

constexpr char kChildVariable[] = "QUORVINA_SETTINGS_KILL";
constexpr char kAppFolderVariable[] = "QUORVINA_SETTINGS_KILL_APP";

// The value every saved setting has in save number v.
void SetVersion(TAppSettings &s, int v)
{
    for (const TSettingInfo &info : SettingsTable()) {
        if (!info.Saved || info.Place == TSettingPlace::StorageDependent)
            continue;
        if (info.Name == QLatin1String("OddGridColorDelta")) {
            s.OddGridColorDeltas.fill(v);
            continue;
        }
        std::visit(
            [&](const auto &field) {
                if constexpr (std::is_reference_v<decltype(field(s))>) {
                    auto &value = field(s);
                    using V = std::decay_t<decltype(value)>;
                    if constexpr (std::is_same_v<V, bool>)
                        value = v % 2 == 1;
                    else if constexpr (std::is_same_v<V, std::int32_t>)
                        value = info.Name == QLatin1String("DecorTheme") ? 1 + v % 12 : v;
                    else if constexpr (std::is_same_v<V, QString>)
                        value = info.Name + QLatin1Char(' ') + QString::number(v);
                }
            },
            info.Field);
    }
    s.DecorThemeRandom = false;
}

void SetCentres(int v)
{
    WebCenters.Clear();
    for (int i = 0; i <= v % 3; ++i)
        WebCenters.Add()->Name = QStringLiteral("Centre %1.%2").arg(v).arg(i);
}

// The save the loaded settings come from; -1 when they are not all of one save.
int SettingsVersion()
{
    const QString font = AppSettings.FontName;
    bool ok = false;
    const int v = font.mid(font.lastIndexOf(QLatin1Char(' ')) + 1).toInt(&ok);
    if (!ok)
        return -1;
    TAppSettings expected = AppSettings;
    SetVersion(expected, v);
    for (const TSettingInfo &info : SettingsTable()) {
        if (!info.Saved || info.Place == TSettingPlace::StorageDependent)
            continue;
        const bool same = info.Name == QLatin1String("OddGridColorDelta")
                              ? expected.OddGridColorDeltas == AppSettings.OddGridColorDeltas
                              : std::visit([&](const auto &field) { return field(expected) == field(AppSettings); }, info.Field);
        if (!same) {
            ADD_FAILURE() << info.Name.toStdString() << " is not of save " << v;
            return -1;
        }
    }
    return v;
}

// The save the loaded centre list comes from; -1 when it is not one save's whole list.
int CentresVersion()
{
    if (WebCenters.Count() == 0)
        return -1;
    const QString first = WebCenters.Items(0)->Name;
    bool ok = false;
    const int v = first.mid(7, first.indexOf(QLatin1Char('.')) - 7).toInt(&ok);
    if (!ok || WebCenters.Count() != v % 3 + 1)
        return -1;
    for (int i = 0; i < WebCenters.Count(); ++i)
        if (WebCenters.Items(i)->Name != QStringLiteral("Centre %1.%2").arg(v).arg(i))
            return -1;
    return v;
}

void ResetRunState()
{
    ResetSettingsToDefaults();
    GlobalScoreSystem.SetDefaults();
    GlobalScoreSystem.pa_AnalyseItems.Clear();
    InstalledReports.Clear();
    WebCenters.Clear();
    UserGroupList.Clear();
    UserGroupIdList.clear();
}

const char *gKillPoint = nullptr;

void KillAtPoint(const char *point)
{
    if (gKillPoint && std::strcmp(point, gKillPoint) == 0)
        std::raise(SIGKILL);
}

// The saving process. With a point: one save, killed there. With "random": saves until
// killed, printing "ready" once loaded and "saved N" after each save has returned.
TEST(SettingsKillChild, SavesSettings)
{
    const QByteArray job = qgetenv(kChildVariable);
    if (job.isEmpty())
        GTEST_SKIP() << "runs only as the saving process of the SettingsKilled tests";
    static TSilentUiHooks silent;
    SetUiHooks(&silent);
    SetAgentProductIdentity();
    OptionsRegistry = std::make_unique<TRegistry>();
    AppFolder = qEnvironmentVariable(kAppFolderVariable);
    ASSERT_TRUE(LoadSettings());
    const int loaded = SettingsVersion();
    ASSERT_GE(loaded, 0);
    static std::string point;
    if (job != "random") {
        point = job.toStdString();
        gKillPoint = point.c_str();
        SetTestPointHook(&KillAtPoint);
        SetVersion(AppSettings, loaded + 1);
        SetCentres(loaded + 1);
        SaveSettings();
        std::printf("survived\n");
        return;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (int v = loaded + 1;; ++v) {
        SetVersion(AppSettings, v);
        SetCentres(v);
        ASSERT_TRUE(SaveSettings());
        std::printf("saved %d\n", v);
        std::fflush(stdout);
    }
}

class SettingsKillFixture : public ::testing::Test {
protected:
    TTempRegistry store;
    QTemporaryDir app;
    QString savedFolder;

    void SetUp() override
    {
        savedFolder = AppFolder;
        AppFolder = app.path() + QLatin1Char('/');
        ResetRunState();
    }
    void TearDown() override
    {
        CloseOptionsKey();
        OptionsRegistry = std::make_unique<TRegistry>();
        ResetRunState();
        AppFolder = savedFolder;
    }

    // Save number v made by this process.
    void SaveVersion(int v)
    {
        TUiHooksRecorder hooks;
        ASSERT_TRUE(LoadSettings());
        SetVersion(AppSettings, v);
        SetCentres(v);
        ASSERT_TRUE(SaveSettings());
        ASSERT_EQ(hooks.Count(QStringLiteral("warning")), 0);
    }

    std::unique_ptr<QProcess> StartChild(const QString &job)
    {
        auto child = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildVariable), job);
        env.insert(QString::fromLatin1(kAppFolderVariable), AppFolder);
        child->setProcessEnvironment(env);
        child->start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")),
                     {QStringLiteral("--gtest_filter=SettingsKillChild.SavesSettings")});
        return child;
    }

    // What the killed process left, loaded as at the next start: the versions of the
    // settings and of the centre list.
    std::pair<int, int> LoadWhatIsLeft()
    {
        ResetRunState();
        TUiHooksRecorder hooks;
        EXPECT_TRUE(QJsonDocument::fromJson(ReadFileBytes(RegistryStoreFile())).isObject()) << "the store no longer parses";
        EXPECT_EQ(RegistryStoreProblem(), QString());
        EXPECT_TRUE(LoadSettings());
        EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList()) << "the files left did not load cleanly";
        return {SettingsVersion(), CentresVersion()};
    }
};

class SettingsKilled : public SettingsKillFixture {};

TEST_F(SettingsKilled, AtEachReplaceOfTheSaveLeavesFilesThatLoad)
{
    struct TCase {
        const char *Point;
        int Settings; // the save the settings are of afterwards (the child makes save v + 1)
        int Centres;
    };
    const std::vector<TCase> cases = {
        {"registry-before-replace", 0, 0},
        {"registry-after-replace", 1, 0},
        {"centers-before-replace", 1, 0},
        {"centers-after-replace", 1, 1},
    };
    int base = 0;
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Point);
        SaveVersion(base);
        auto child = StartChild(QString::fromLatin1(c.Point));
        ASSERT_TRUE(child->waitForFinished(60000));
        const QByteArray output = child->readAllStandardOutput();
        ASSERT_EQ(child->exitStatus(), QProcess::CrashExit) << "the point was never reached: " << output.toStdString()
                                                            << child->readAllStandardError().toStdString();
        const auto [settings, centres] = LoadWhatIsLeft();
        EXPECT_EQ(settings, base + c.Settings);
        EXPECT_EQ(centres, base + c.Centres);
        base += 10;
    }
}

class SettingsKilledAtRandomHeavy : public SettingsKillFixture {};

int LastSaved(const QByteArray &output)
{
    int last = -1;
    for (const QByteArray &line : output.split('\n'))
        if (line.startsWith("saved ") && output.contains(line + '\n'))
            last = line.mid(6).toInt();
    return last;
}

TEST_F(SettingsKilledAtRandomHeavy, TenInstantsLeaveFilesThatLoad)
{
    const QByteArray given = qgetenv("QUORVINA_KILL_SEED");
    const unsigned seed = given.isEmpty() ? std::random_device{}() : given.toUInt();
    std::printf("kill instants seed %u (QUORVINA_KILL_SEED)\n", seed);
    std::mt19937 random(seed);
    SaveVersion(0);
    int previousSettings = 0, previousCentres = 0;
    int between = 0, saves = 0;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        auto child = StartChild(QStringLiteral("random"));
        QByteArray output;
        while (!output.contains("ready\n") && child->waitForReadyRead(60000))
            output += child->readAllStandardOutput();
        ASSERT_TRUE(output.contains("ready\n")) << child->readAllStandardError().toStdString();
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution<int>(0, 40000)(random)));
        child->kill();
        ASSERT_TRUE(child->waitForFinished(30000));
        output += child->readAllStandardOutput();
        const int saved = LastSaved(output); // -1: killed before the first save returned

        const auto [settings, centres] = LoadWhatIsLeft();
        ASSERT_GE(settings, 0);
        ASSERT_GE(centres, 0);
        // Every save that returned is on disk; at most the one that was cut follows it.
        const int atLeast = saved >= 0 ? saved : previousSettings;
        EXPECT_GE(settings, atLeast);
        EXPECT_LE(settings, atLeast + 1) << "a save the child never began";
        // The centre list is written after the store: of the same save, of the one before,
        // or, when the child wrote none, as the last round left it.
        EXPECT_TRUE(centres == settings || centres == settings - 1 || (saved < 0 && centres == previousCentres))
            << "centres of save " << centres << ", settings of " << settings << ", last save returned " << saved;
        EXPECT_GE(centres, previousCentres);
        between += centres < settings;
        saves += settings - previousSettings;
        previousSettings = settings;
        previousCentres = centres;
    }
    std::printf("settings save: %d saves in 10 processes, %d killed between the store and the centre list\n", saves, between);
}

} // namespace
