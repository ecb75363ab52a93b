// The demo folder and the README's first command: the demo tool lays out an application
// folder through the storage's own writers and keeps what is there; scripts/run.sh shows
// the agent on a fresh demo folder under Xvfb and saves the main window; the agent's
// start-up clears stale web staging files; the agent without a display says so.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UPeople.h"
#include "testmodel/QVDef.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/support/NetworkPeers.h"
#include "tests/support/TestSupport.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sys/stat.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// The build passes these paths in as string macros, so the tests run the programs of their own
// build tree rather than something found on PATH.
const QString kDemoTool = QStringLiteral(QUORVINA_DEMO_TOOL);
const QString kAgent = QStringLiteral(QUORVINA_AGENT);
const QString kSourceDir = QStringLiteral(QUORVINA_SOURCE_DIR);
const QString kBuildDir = QStringLiteral(QUORVINA_BUILD_DIR);
const QString kDemoTests = QStringLiteral(QUORVINA_DEMO_TESTS_DIR);

struct TRun {
    // Stays -1 when the program crashed, so a comparison with 0 or 1 cannot pass by accident after
    // a crash.
    int ExitCode = -1;
    QString Out, Err;
};

TRun RunProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment, int timeoutMs = 120000)
{
    // Standard input is the null device: a program that asks for something reads end of file at
    // once instead of holding up the test until the timeout.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    // A non-fatal check, since the fatal ASSERT forms cannot be used in a function that returns a
    // value. A program still running after the timeout is killed when the QProcess goes out of
    // scope.
    EXPECT_TRUE(process.waitForFinished(timeoutMs)) << program.toStdString() << " did not end";
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// The names of the demo tests, as their descriptions give them.
QStringList DemoTestNames()
{
    QStringList names;
    for (const QString &file : QDir(kSourceDir + QStringLiteral("/resources/demo-tests")).entryList({QStringLiteral("*.json")}, QDir::Files)) {
        const QJsonObject test = QJsonDocument::fromJson(ReadFileBytes(kSourceDir + QStringLiteral("/resources/demo-tests/") + file)).object();
        names.append(test.value(QStringLiteral("TestName")).toString());
    }
    // Sorted because the tests compare this list with names gathered in storage order, which they
    // sort as well.
    names.sort();
    return names;
}

// Gives each test its own temporary folder and an environment that points the started programs
// into it. The tool and the agent run as separate processes, so the test and they share files
// only; the storage, the caches and AppFolder are globals of the test process and are put back in
// TearDown.
class DemoFolder : public ::testing::Test {
protected:
    QTemporaryDir Temp;
    QString Folder;
    QProcessEnvironment Environment = QProcessEnvironment::systemEnvironment();
    QString savedAppFolder;

    void SetUp() override
    {
        EnsureCoreApplication();
        ASSERT_TRUE(Temp.isValid());
        // Only the path is set here. The folder does not exist until the tool, or a test that
        // prepares files by hand, creates it.
        Folder = Temp.path() + QStringLiteral("/demo");
        // Keeps the settings of the started programs inside the demo folder, away from those of
        // the person running the tests.
        Environment.insert(QStringLiteral("QUORVINA_REGISTRY_DIR"), Folder + QStringLiteral("/Registry"));
        // A value left in the developer's shell would otherwise decide the password; a test that
        // wants one inserts it itself.
        Environment.remove(QStringLiteral("QUORVINA_INITIAL_PASSWORD"));
        savedAppFolder = AppFolder;
    }
    void TearDown() override
    {
        // These lists and caches outlive the fixture, so entries left here would show up in the
        // next test of the same process.
        FileDataStorage.Clear();
        UserGroupList.Clear();
        UserGroupIdList.clear();
        TestTIDCache.clear();
        TestNameCache.clear();
        TestFileCache.clear();
        TestTypeCache.clear();
        AppFolder = savedAppFolder;
    }

    // Reads Environment at the moment of the call, so a test changes variables between two layouts
    // simply by editing the member first.
    TRun Layout() { return RunProgram(kDemoTool, {QStringLiteral("layout"), Folder, QStringLiteral("--tests-from"), kDemoTests}, Environment); }

    // The data files as the agent reads them.
    void Load()
    {
        // Clearing first means that what is counted after a second Load comes from the files
        // alone. Unsaved changes in memory are lost.
        FileDataStorage.Clear();
        UserGroupList.Clear();
        AppFolder = Folder + QLatin1Char('/');
        FileDataStorage.LoadAll();
    }
};

TEST_F(DemoFolder, LaysOutEverythingTheAgentNeeds)
{
    // Fatal on failure, because everything below reads files that a failed layout may not have
    // written.
    const TRun run = Layout();
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    for (const char *f : {"Data/Tests", "Data/Exchange", "Data/Photo", "Reports/Templates", "Multimedia/Video", "Multimedia/Audio",
                          "Multimedia/Image"})
        EXPECT_TRUE(QFileInfo(Folder + QLatin1Char('/') + QLatin1String(f)).isDir()) << f;
    EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("/Data/Tests/geography.files/globe.png")).isFile());

    // The password file: one line, for its owner only; nothing of it on the output.
    const QString passwordFile = Folder + QStringLiteral("/initial-password");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(passwordFile).constData(), &st), 0);
    // The mask keeps the nine permission bits and drops the file type, so 0600 means read and
    // write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    const QByteArray password = ReadFileBytes(passwordFile);
    ASSERT_TRUE(password.endsWith('\n'));
    EXPECT_GE(password.trimmed().size(), 12);
    // An empty password could not slip through here: every string contains the empty string, so
    // both checks would fail.
    EXPECT_FALSE(run.Out.contains(QString::fromUtf8(password.trimmed())));
    EXPECT_FALSE(run.Err.contains(QString::fromUtf8(password.trimmed())));

    ASSERT_NO_THROW(Load());
    // Every demo test registered and offered.
    QStringList names;
    for (int i = 0; i < FileDataStorage.TestAccounts.Count(); ++i) {
        EXPECT_TRUE(FileDataStorage.TestAccounts.Items(i)->IsUsing);
        names.append(FileDataStorage.TestAccounts.Items(i)->TestName);
    }
    names.sort();
    // Comparing whole sorted lists also catches a test registered twice or one that does not
    // belong to the demo, which a search for each name would miss.
    EXPECT_EQ(names, DemoTestNames());
    // The default access data, the tested person (with sex and birth date) and her peers.
    EXPECT_EQ(FileDataStorage.AccessAccounts.Count(), 1);
    // After the layout alone the account is still locked and the password exists only in its file.
    // The run script test checks that the account accepts it once the agent has run.
    EXPECT_EQ(FileDataStorage.AccessAccounts.Items(0)->UserPassword, kLockedPassword);
    EXPECT_GE(FileDataStorage.Users.Count(), 5);
    const QString agentPerson = QStringLiteral("0-241110140001-DEMO00000001");
    const TUser *person = nullptr;
    for (int i = 0; i < FileDataStorage.Users.Count(); ++i)
        if (FileDataStorage.Users.Items(i)->PID == agentPerson)
            person = FileDataStorage.Users.Items(i);
    ASSERT_NE(person, nullptr);
    int peers = 0;
    for (int i = 0; i < FileDataStorage.Users.Count(); ++i) {
        const TUser *u = FileDataStorage.Users.Items(i);
        // Adds 1 for each other person with the same group. Without the isEmpty check, a person
        // with no group would count everybody else without one as a peer.
        peers += u != person && !person->GroupID.isEmpty() && u->GroupID == person->GroupID;
    }
    EXPECT_EQ(person->SexID, 2);
    EXPECT_GT(person->GetAge(), 14.0);
    EXPECT_GE(peers, 3);
    // The settings file is searched as plain text for the person's PID, so the check does not
    // depend on the key it is stored under.
    const QString store = QString::fromUtf8(ReadFileBytes(Folder + QStringLiteral("/Registry/registry.json")));
    EXPECT_TRUE(store.contains(agentPerson)) << store.toStdString();
}

// Lays out the folder, changes it the way a user would, lays it out again and checks that the
// changes survived. The variable holds a different password each time, to show that an existing
// file wins over it.
TEST_F(DemoFolder, ASecondLayoutKeepsWhatIsThere)
{
    Environment.insert(QStringLiteral("QUORVINA_INITIAL_PASSWORD"), QStringLiteral("chosen by me"));
    ASSERT_EQ(Layout().ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(Folder + QStringLiteral("/initial-password")), QByteArray("chosen by me\n"));
    ASSERT_NO_THROW(Load());
    // What the person changed meanwhile: a test no longer offered, a person of their own.
    FileDataStorage.TestAccounts.Items(0)->IsUsing = false;
    // The test is remembered by its TID, not by its index, so the check after reloading does not
    // rely on the order of the list.
    const QString hidden = FileDataStorage.TestAccounts.Items(0)->TID;
    TUser *own = FileDataStorage.Users.Add();
    own->PID = QStringLiteral("0-250101120000-OWN000000001");
    own->LastName = QStringLiteral("Свой");
    // The second layout is another process and sees only what is on disk, so both lists must be
    // written before it starts.
    ASSERT_TRUE(FileDataStorage.SaveTestAccounts());
    ASSERT_TRUE(FileDataStorage.SaveUsers());
    // Taken after the own person was added, so the later comparison fails both if that person is
    // lost and if the demo persons are added twice.
    const int users = FileDataStorage.Users.Count();
    WriteFileBytes(Folder + QStringLiteral("/initial-password"), "mine\n");

    Environment.insert(QStringLiteral("QUORVINA_INITIAL_PASSWORD"), QStringLiteral("another"));
    ASSERT_EQ(Layout().ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(Folder + QStringLiteral("/initial-password")), QByteArray("mine\n"));
    ASSERT_NO_THROW(Load());
    EXPECT_EQ(FileDataStorage.Users.Count(), users);
    // Equal to the number of demo tests, so the second run has not registered them again.
    EXPECT_EQ(FileDataStorage.TestAccounts.Count(), DemoTestNames().size());
    for (int i = 0; i < FileDataStorage.TestAccounts.Count(); ++i)
        if (FileDataStorage.TestAccounts.Items(i)->TID == hidden) {
            EXPECT_FALSE(FileDataStorage.TestAccounts.Items(i)->IsUsing);
        }
}

TEST_F(DemoFolder, ADamagedDataFileStopsTheLayoutAndStaysAsItIs)
{
    ASSERT_TRUE(QDir().mkpath(Folder + QStringLiteral("/Data")));
    // The text is followed by 32 bytes of 0x55, 54 bytes in all, so the file begins with readable
    // words but its content is refused.
    const QByteArray damaged = QByteArray("Quorvina User Accounts") + QByteArray(32, '\x55');
    WriteFileBytes(Folder + QStringLiteral("/Data/UserAccounts.dat"), damaged);
    const TRun run = Layout();
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Invalid file format"))) << run.Err.toStdString();
    EXPECT_EQ(ReadFileBytes(Folder + QStringLiteral("/Data/UserAccounts.dat")), damaged);
    // None of these exists afterwards, which shows that the damaged file stops the tool before it
    // writes any of the three.
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/Data/TestAccountsA.dat")));
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/initial-password")));
    EXPECT_FALSE(QFileInfo::exists(Folder + QStringLiteral("/Data/Tests")));
}

// Web staging files and temporary test folders left by earlier runs: the agent's start-up
// removes those a day old and keeps a young one (another agent on the folder may be using it).
TEST_F(DemoFolder, TheAgentsStartUpRemovesStaleWebFilesAndKeepsYoungOnes)
{
    ASSERT_EQ(Layout().ExitCode, 0);
    // Two days is clearly past the one-day limit, so the result does not hang on the exact moment
    // the agent starts.
    const QDateTime old = QDateTime::currentDateTime().addDays(-2);
    auto make = [](const QString &path, const QDateTime &when) { WriteFileDated(path, "x", when); };
    const QString stale = Folder + QStringLiteral("/SessionData_240101120000.sdf");
    const QString staleBackup = Folder + QStringLiteral("/SessionData_240101120000.~sdf");
    const QString young = Folder + QStringLiteral("/SessionData_991231235959.sdf");
    const QString staleFolder = Folder + QStringLiteral("/Temp/240101120000");
    make(stale, old);
    make(staleBackup, old);
    make(young, QDateTime::currentDateTime());
    make(staleFolder + QStringLiteral("/W5.test"), old);
    // Must come after the file inside is written: creating an entry sets the folder's own
    // modification time to now, which would make the folder look young.
    DateFolder(staleFolder, old);

    QProcessEnvironment environment = Environment;
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Saved beside the demo folder, not in it, so the picture does not mix with the files the
    // clean-up is checked on.
    const QString shot = Temp.path() + QStringLiteral("/main.png");
    const TRun run = RunProgram(kAgent,
                                {QStringLiteral("--app-folder=") + Folder, QStringLiteral("--initial-password-file=") + Folder +
                                     QStringLiteral("/initial-password"), QStringLiteral("--screenshot=") + shot},
                                environment);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    EXPECT_TRUE(QFileInfo(shot).isFile());
    EXPECT_FALSE(QFileInfo::exists(stale));
    EXPECT_FALSE(QFileInfo::exists(staleBackup));
    EXPECT_FALSE(QFileInfo::exists(staleFolder));
    EXPECT_TRUE(QFileInfo(young).isFile());
    // The clean-up must take only temporary files; a test the layout installed has to survive it.
    EXPECT_TRUE(QFileInfo(Folder + QStringLiteral("/Data/Tests/geography.test")).isFile());
}

TEST(RunScript, ShowsTheDemoTestsOnAFreshDemoFolderUnderXvfb)
{
    EnsureCoreApplication();
    // A developer's machine without xvfb-run skips the test. On CI the same lack is a failure, so
    // the test cannot quietly stop running there.
    if (QStandardPaths::findExecutable(QStringLiteral("xvfb-run")).isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "xvfb-run is not installed";
        GTEST_SKIP() << "xvfb-run is not installed";
    }
    QTemporaryDir temp;
    const QString demo = temp.path() + QStringLiteral("/demo");
    const QString shot = temp.path() + QStringLiteral("/shots/main.png");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these variables gone, the script's own choice of platform, settings folder and password
    // is tested, not the caller's.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("QUORVINA_REGISTRY_DIR"));
    environment.remove(QStringLiteral("QUORVINA_INITIAL_PASSWORD"));
    const TRun run = RunProgram(QStringLiteral("bash"),
                         {kSourceDir + QStringLiteral("/scripts/run.sh"), QStringLiteral("--no-build"), QStringLiteral("--build-dir"), kBuildDir,
                          QStringLiteral("--demo-folder"), demo, QStringLiteral("--screenshot"), shot},
                         environment, 180000);
    ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    // The two leading spaces tie the name to an indented line of the printed list, not to a
    // mention elsewhere in the output.
    for (const QString &name : DemoTestNames())
        EXPECT_TRUE(run.Out.contains(QStringLiteral("  ") + name)) << name.toStdString() << "\n" << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("тестов в списке: %1").arg(DemoTestNames().size()))) << run.Out.toStdString();
    // A PNG picture of a window's size (the width is in its header).
    const QByteArray png = ReadFileBytes(shot);
    // 24 bytes cover the signature (8), the length and type of the first chunk (8), and the width
    // and height (4 each).
    ASSERT_GE(png.size(), 24);
    EXPECT_TRUE(png.startsWith("\x89PNG\r\n\x1a\n"));
    // The width is stored high byte first in bytes 16 to 19: 00 00 03 20 gives 3 * 256 + 32 = 800.
    // The uchar casts stop bytes from 0x80 up turning negative where char is signed.
    const int width = (uchar(png[16]) << 24) | (uchar(png[17]) << 16) | (uchar(png[18]) << 8) | uchar(png[19]);
    EXPECT_GE(width, 400);
    // The settings stayed in the demo folder; the password was taken by the default account.
    EXPECT_TRUE(QFileInfo(demo + QStringLiteral("/Registry/registry.json")).isFile());
    const QByteArray password = ReadFileBytes(demo + QStringLiteral("/initial-password")).trimmed();
    EXPECT_FALSE(run.Out.contains(QString::fromUtf8(password)));
    EXPECT_FALSE(run.Err.contains(QString::fromUtf8(password)));
    // This test does not use the DemoFolder fixture, so it points the global storage at the demo
    // folder itself and keeps the old AppFolder to put back.
    const QString saved = AppFolder;
    AppFolder = demo + QLatin1Char('/');
    FileDataStorage.Clear();
    FileDataStorage.LoadAll();
    ASSERT_EQ(FileDataStorage.AccessAccounts.Count(), 1);
    EXPECT_TRUE(FileDataStorage.AccessAccounts.Items(0)->PasswordMatches(QString::fromUtf8(password)));
    FileDataStorage.Clear();
    UserGroupList.Clear();
    AppFolder = saved;
}

TEST(Agent, WithoutADisplayItSaysSoAndEnds)
{
    EnsureCoreApplication();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The platform variable goes too: a value such as offscreen would let the agent start without
    // any display.
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    QTemporaryDir temp;
    // Settings and application folder are the same empty directory, so the last check covers both:
    // an agent that cannot show itself leaves nothing behind.
    environment.insert(QStringLiteral("QUORVINA_REGISTRY_DIR"), temp.path());
    const TRun run = RunProgram(kAgent, {QStringLiteral("--app-folder=") + temp.path()}, environment);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("нет дисплея"))) << run.Err.toStdString();
    EXPECT_TRUE(QDir(temp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

} // namespace
