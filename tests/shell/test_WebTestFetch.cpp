// The web mode's test files and sessions against the MariaDB and FTP peers: the cache
// check by size and DOS age, a test fetched from the centre's blob (an older copy kept
// as ".~test") and launched, a zip package with a sub-folder from the FTP server, a
// hostile package or file name refused, the session row written by its own keys with
// SessionStarted at the last write, the staging file's ".~sdf" rotation, and the clean-up
// of stale staging files and temporary folders.

#include "tests/shell/LauncherTestSupport.h"

#include "foundation/NVClock.h"
#include "foundation/NVIdentifiers.h"
#include "foundation/NVStream.h"
#include "shell/UWebTestFetch.h"
#include "tests/support/NetworkPeers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <ctime>

#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// 2026-03-10 14:25:37 local time.
const TDateTime kMoment = TDateTime::EncodeDateTime(2026, 3, 10, 14, 25, 37);

// Pins the packed DOS date and time layout. The expected value puts the year since 1980 at bit 25,
// the month at 21, the day at 16, the hour at 11, the minute at 5 and the seconds halved at the
// bottom. 37 seconds give 18, and so do 36, which is why the two stamps one second apart must be
// equal.
TEST(DosFileAge, LocalTimeWithSecondsFlooredToEven)
{
    const QDateTime local(QDate(2026, 3, 10), QTime(14, 25, 37));
    const std::uint32_t expected = ((2026u - 1980u) << 25) | (3u << 21) | (10u << 16) | (14u << 11) | (25u << 5) | 18u;
    EXPECT_EQ(std::uint32_t(DosFileAge(local)), expected);
    EXPECT_EQ(DosFileAge(local), DosFileAge(QDateTime(QDate(2026, 3, 10), QTime(14, 25, 36))));
    // The same moment given in UTC is the same local stamp.
    EXPECT_EQ(DosFileAge(local.toUTC()), DosFileAge(local));
    // A year before 1980 would need a negative year field, so it gives -1, the same answer as for
    // an invalid date and for a file that does not exist.
    EXPECT_EQ(DosFileAge(QDateTime(QDate(1979, 12, 31), QTime(23, 0))), -1);
    EXPECT_EQ(DosFileAge(QDateTime()), -1);
    EXPECT_EQ(FileAge(QStringLiteral("/nonexistent/file.test")), -1);
}

// Changes the zone of the whole process for one call, so the result is taken and the old zone put
// back before anything is checked. The ten seconds of the moment become 5 in the two-second field.
TEST(DosFileAge, IsTheLocalClockReadingInAZoneAwayFromUtc)
{
    const QByteArray saved = qgetenv("TZ");
    // An unset variable and an empty one both read as empty bytes, so this flag tells whether to
    // restore TZ or to remove it again.
    const bool had = qEnvironmentVariableIsSet("TZ");
    qputenv("TZ", "Europe/Berlin");
    ::tzset();
    // 12:00:10 UTC in summer is 14:00:10 in Berlin.
    const QDateTime utc(QDate(2026, 7, 1), QTime(12, 0, 10), Qt::UTC);
    const std::uint32_t expected = ((2026u - 1980u) << 25) | (7u << 21) | (1u << 16) | (14u << 11) | (0u << 5) | 5u;
    const std::uint32_t got = std::uint32_t(DosFileAge(utc));
    if (had)
        qputenv("TZ", saved);
    else
        qunsetenv("TZ");
    ::tzset();
    EXPECT_EQ(got, expected);
}

// A good name comes back with its backslashes turned into slashes; a refused one comes back as an
// empty string, so callers can test for emptiness alone.
TEST(SafeRelativeTestName, KeepsNamesInsideTheTestsFolder)
{
    EXPECT_EQ(SafeRelativeTestName(QStringLiteral("Химия.test")), QStringLiteral("Химия.test"));
    EXPECT_EQ(SafeRelativeTestName(QStringLiteral("sub\\dir\\a.test")), QStringLiteral("sub/dir/a.test"));
    // Covers blank names, steps to the parent even after a real sub-folder, absolute and network
    // paths, drive letters with and without a slash, a leading "./" and a scheme-like prefix.
    for (const char *bad : {"", "  ", "../a.test", "sub/../../a.test", "/etc/passwd", "\\\\server\\share\\a.test", "C:\\a.test",
                            "c:a.test", "./a.test", "file:a.test"})
        EXPECT_EQ(SafeRelativeTestName(QString::fromUtf8(bad)), QString()) << bad;
}

// Base fixture of the fetch, FTP and session tests. The parameter is the centre's text mode, 1 for
// UTF-8 and 0 for Cp1251. Each test gets a fresh agent folder, recorded messages, a clock that
// stands still at kMoment and a centre whose rows it writes through AddTest. Centre is declared
// after Centres, so it is destroyed before it.
class WebFetch : public ::testing::TestWithParam<int> {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    TScriptedClock Clock;
    TWebCentres Centres;
    std::unique_ptr<TServerConn> Centre;
    int Mode = 1;
    QStringList Placed;
    int FtpPort = 0;
    QString FtpRoot;

    void SetUp() override
    {
        QUORVINA_START_WEB_CENTRES(Centres);
        Mode = GetParam();
        // The temporary folder and the staging files are named from the clock, so a fixed moment
        // makes their paths known to the tests.
        Clock.NowValue = kMoment;
        Centre = Centres.Centre(Mode, QStringLiteral("Центр"));
        // With 1 the test comes from the TestData blob of its row; WebFetchFtp sets 0 to take a
        // package from the FTP server instead.
        Centre->TransferKind = 1;
        // Reads as 0 when the variable is unset. The database tests do not use the port, and
        // WebFetchFtp requires the variable before its own tests run.
        FtpPort = qEnvironmentVariableIntValue("QUORVINA_TEST_FTP_PORT");
        FtpRoot = qEnvironmentVariable("QUORVINA_TEST_FTP_ANON_ROOT");
        Centre->FtpHost2 = QStringLiteral("127.0.0.1");
        Centre->FtpPort2 = FtpPort;
        Centre->FtpAnonymous2 = true;
    }
    // Packages lie under the FTP server's root rather than in the agent folder, so they are
    // deleted here one by one. This runs after a failed test too.
    void TearDown() override
    {
        for (const QString &p : Placed)
            QFile::remove(p);
    }

    // The assertion is fatal only to this helper: it marks the test as failed and returns, but the
    // calling test goes on with its next line.
    void Exec(const QString &sql)
    {
        QString error;
        ASSERT_TRUE(Centres.Exec(Mode, sql, &error)) << sql.toStdString() << ": " << error.toStdString();
    }
    // Turns text into an SQL literal in the centre's text mode. The result goes into a statement
    // without quotes around it, unlike the plain identifiers, which are quoted by hand.
    QString Text(const QString &t) const { return TWebCentres::Bytes(t, Mode); }
    // A row of testaccounts; the blob as hex (empty: NULL).
    void AddTest(int id, const QString &tid, const QString &fileName, const QByteArray &data, qint64 size, std::int32_t age,
                 const QString &link = QString())
    {
        // Every arg call fills the lowest markers still open, so the calls must follow the column
        // list: age fills %5 and size %6, although the parameters come in the other order. Values
        // passed together in one call are placed in a single pass, so a percent sign in one of
        // them is not taken for a marker of another.
        Exec(QStringLiteral("INSERT INTO testaccounts (TestAccountID, TID, TestName, FileName, FileAge, FileSize, WWWLink, TestData) "
                            "VALUES (%1, '%2', %3, %4, %5, %6, %7, %8)")
                 .arg(id)
                 .arg(tid, Text(QStringLiteral("Тест ") + tid), Text(fileName))
                 .arg(age)
                 .arg(size)
                 .arg(link.isEmpty() ? QStringLiteral("NULL") : Text(link),
                      data.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("X'%1'").arg(QString::fromLatin1(data.toHex()))));
    }
    // Gets the bytes of a valid test by saving it to a scratch file and reading that back. The
    // process number and the identifier in the file name keep test programs running side by side
    // from sharing a file.
    static QByteArray TestBytes(const QString &tid)
    {
        auto test = PassingTest(tid);
        const QString path = QDir::tempPath() + QStringLiteral("/quorvina-webfetch-%1-%2.test").arg(::getpid()).arg(tid);
        test->SaveToFile(path, kCodingPlain);
        const QByteArray bytes = ReadFileBytes(path);
        QFile::remove(path);
        return bytes;
    }
    QString TempFolder() const { return AppFolder + QStringLiteral("Temp/") + DateStamp(kMoment) + QLatin1Char('/'); }
    // Builds a request for the web flow. The centre is lent as a plain pointer and stays owned by
    // the fixture, so a request must not outlive the test.
    TWebFetchRequest Request(int id) const
    {
        TWebFetchRequest r;
        r.IsLocalFlow = false;
        r.Center = Centre.get();
        r.TestAccountID = id;
        return r;
    }
};

// Takes one local file through three rounds: equal size and age, another size, then the old size
// with another age. A difference in either value alone must cause a fetch.
TEST_P(WebFetch, AnEqualCopyIsKeptAndAChangedOneIsFetchedAgain)
{
    const QByteArray bytes = TestBytes(QStringLiteral("W1"));
    const QString local = TestsFolder() + QStringLiteral("W1.test");
    WriteFileBytes(local, bytes);
    const std::int32_t age = FileAge(local);
    ASSERT_NE(age, -1);
    // The row states the local copy's size and age, but its blob carries three more bytes. A
    // needless fetch would therefore show in the content as well as in the path.
    AddTest(21, QStringLiteral("W1"), QStringLiteral("W1.test"), bytes + "new", bytes.size(), age);

    // The path goes in as the place in the tests folder and comes out as the place where the
    // usable copy lies, so here it has to stay unchanged.
    QString full = local;
    ASSERT_TRUE(FetchWebTestFile(full, Request(21)));
    EXPECT_EQ(full, local);
    EXPECT_FALSE(QFileInfo::exists(AppFolder + QStringLiteral("Temp"))) << "nothing was fetched";

    // Another size: fetched.
    Exec(QStringLiteral("UPDATE testaccounts SET FileSize = FileSize + 3 WHERE TestAccountID = 21"));
    // The row now states three bytes more than the local file, which is also the true length of
    // the blob.
    full = local;
    ASSERT_TRUE(FetchWebTestFile(full, Request(21)));
    EXPECT_EQ(full, TempFolder() + QStringLiteral("W1.test"));
    EXPECT_EQ(ReadFileBytes(full), bytes + "new");

    // The same size with another age: fetched again; the first copy becomes ".~test".
    Exec(QStringLiteral("UPDATE testaccounts SET FileSize = %1, FileAge = %2, TestData = X'%3' WHERE TestAccountID = 21")
             .arg(bytes.size())
             .arg(age + 1)
             .arg(QString::fromLatin1((bytes + "v3").toHex())));
    // Starts again from the tests folder, since the last fetch moved the path to the temporary
    // one. The clock has not moved, so this fetch meets the earlier W1.test in the same temporary
    // folder and has to set it aside.
    full = local;
    ASSERT_TRUE(FetchWebTestFile(full, Request(21)));
    EXPECT_EQ(ReadFileBytes(full), bytes + "v3");
    EXPECT_EQ(ReadFileBytes(TempFolder() + QStringLiteral("W1.~test")), bytes + "new");
    EXPECT_EQ(ReadFileBytes(local), bytes) << "the tests folder's copy is left as it was";
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
}

// Unlike the package from the FTP server, a blob is one single file, so the sub-folder of its
// stored name is dropped: "sub\W2.test" lands directly in the temporary folder.
TEST_P(WebFetch, TheDatabaseKindTakesTheBareNameAndARowlessFetchLeavesAnEmptyFile)
{
    const QByteArray bytes = TestBytes(QStringLiteral("W2"));
    AddTest(22, QStringLiteral("W2"), QStringLiteral("sub\\W2.test"), bytes, bytes.size(), 1);
    QString full = TestsFolder() + QStringLiteral("sub/W2.test");
    ASSERT_TRUE(FetchWebTestFile(full, Request(22)));
    EXPECT_EQ(full, TempFolder() + QStringLiteral("W2.test"));
    EXPECT_EQ(ReadFileBytes(full), bytes);

    // A key no row has: an empty file, which the test reader then refuses.
    full = TestsFolder() + QStringLiteral("W9.test");
    ASSERT_TRUE(FetchWebTestFile(full, Request(99)));
    EXPECT_EQ(QFileInfo(full).size(), 0);
}

// Runs the whole path from the launcher's command to the recorded run, with no copy in the tests
// folder, so the test must come from the centre.
TEST_P(WebFetch, TheLaunchFindsTheTestByItsKeyAndReadsTheFetchedCopy)
{
    const QByteArray w3 = TestBytes(QStringLiteral("W3"));
    // Another test whose name begins like this one's: the key decides, not the name.
    AddTest(30, QStringLiteral("W3-long"), QStringLiteral("W3-long.test"), TestBytes(QStringLiteral("W3-long")), 1, 1);
    AddTest(31, QStringLiteral("W3"), QStringLiteral("W3.test"), w3, w3.size(), 1);
    TFakeLauncherHost host;
    host.Mode = 2;
    host.LocalFlow = false;
    host.Center = Centre.get();
    // Row 31 is the one wanted; row 30 is inserted before it, so a search by the beginning of the
    // name could meet the wrong row first.
    host.Key = 31;
    host.Name = QStringLiteral("Тест W3");
    TRecordingFlow flow;
    TTestLauncher launcher(host, flow, [](const QString &, const QString &) { return false; });

    launcher.actTestsRunSessionExecute();

    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty()) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
    ASSERT_EQ(flow.Runs.size(), 1u);
    EXPECT_TRUE(flow.Runs[0].Web);
    EXPECT_EQ(flow.Runs[0].TID, QStringLiteral("W3"));
    // The run keeps both names: the one stored at the centre and the full path of the fetched copy
    // that is really read.
    EXPECT_EQ(flow.Runs[0].StoredFileName, QStringLiteral("W3.test"));
    EXPECT_EQ(flow.Runs[0].FullFileName, TempFolder() + QStringLiteral("W3.test"));
    EXPECT_EQ(flow.Runs[0].Key, 31);
}

// The check has to act before a path is built from the centre's name. Selecting the test fails
// with an empty path, and the launch command then starts no run.
TEST_P(WebFetch, ACentresFileNameThatLeavesTheTestsFolderIsRefused)
{
    AddTest(40, QStringLiteral("W4"), QStringLiteral("..\\..\\evil.test"), TestBytes(QStringLiteral("W4")), 1, 1);
    TFakeLauncherHost host;
    host.Mode = 2;
    host.LocalFlow = false;
    host.Center = Centre.get();
    host.Key = 40;
    TRecordingFlow flow;
    TTestLauncher launcher(host, flow, [](const QString &, const QString &) { return false; });
    QString name, full, stored;
    EXPECT_FALSE(launcher.GetSelectedTestFile(name, full, stored));
    EXPECT_TRUE(full.isEmpty());
    launcher.actTestsRunSessionExecute();
    EXPECT_TRUE(flow.Runs.empty());
    EXPECT_FALSE(QFileInfo::exists(AppFolder + QStringLiteral("../evil.test")));
    // This is where the two parent steps in the stored name would lead if they were counted from
    // the tests folder.
    EXPECT_FALSE(QFileInfo::exists(TestsFolder() + QStringLiteral("../../evil.test")));
}

// The same fixture with the centre switched to FTP packages. Tests put an archive in place first
// and then pass the returned path to AddTest as the row's link.
class WebFetchFtp : public WebFetch {
protected:
    void SetUp() override
    {
        WebFetch::SetUp();
        // A skip or fatal failure in the base only returns from the base's own SetUp, so it must
        // be looked for here before the work goes on.
        if (HasFatalFailure() || IsSkipped())
            return;
        // The macro returns from the function it stands in when a variable is missing, so it must
        // be written directly in SetUp and not in a helper.
        QUORVINA_REQUIRE_PEER_VARIABLES("QUORVINA_TEST_FTP_PORT", "QUORVINA_TEST_FTP_ANON_ROOT");
        Centre->TransferKind = 0;
    }
    // A package on the FTP server; its path as the server names it.
    QString Place(const QString &name, const QByteArray &zip)
    {
        // The process number keeps packages of test programs that share one FTP root apart.
        const QString relative = QStringLiteral("p%1-%2").arg(::getpid()).arg(name);
        WriteFileBytes(FtpRoot + QLatin1Char('/') + relative, zip);
        Placed.append(FtpRoot + QLatin1Char('/') + relative);
        return relative;
    }
};

TEST_P(WebFetchFtp, APackageWithASubFolderIsExtractedAndTheTestFoundInIt)
{
    const QByteArray bytes = TestBytes(QStringLiteral("W5"));
    const QString link = Place(QStringLiteral("w5.zip"),
                               BuildZip({ZipFolder(QStringLiteral("Химия/")), ZipFile(QStringLiteral("Химия/W5.test"), bytes),
                                         ZipFile(QStringLiteral("Химия/W5.files/pic.txt"), "picture")}));
    // The row has no blob and a zero size, so the content can come only from the package behind
    // the link.
    AddTest(50, QStringLiteral("W5"), QStringLiteral("Химия\\W5.test"), QByteArray(), 0, 0, link);
    QString full = TestsFolder() + QStringLiteral("Химия/W5.test");
    ASSERT_TRUE(FetchWebTestFile(full, Request(50))) << Hooks.Texts(QStringLiteral("warning")).join('|').toStdString();
    // Here the sub-folder is kept, because the package unpacks its own tree and the files beside
    // the test must stay next to it.
    EXPECT_EQ(full, TempFolder() + QStringLiteral("Химия/W5.test"));
    EXPECT_EQ(ReadFileBytes(full), bytes);
    EXPECT_EQ(ReadFileBytes(TempFolder() + QStringLiteral("Химия/W5.files/pic.txt")), QByteArray("picture"));
    // The package stays in the temporary folder as W5.zip, not under the name it has on the
    // server.
    EXPECT_TRUE(QFileInfo::exists(TempFolder() + QStringLiteral("W5.zip")));
}

// The good entry comes first in the archive and the bad one second. W6.test must still be absent
// afterwards, so one bad entry costs the whole package.
TEST_P(WebFetchFtp, APackageWithAnEntryLeavingTheFolderIsRefusedWhole)
{
    const QByteArray bytes = TestBytes(QStringLiteral("W6"));
    const QString link = Place(QStringLiteral("w6.zip"), BuildZip({ZipFile(QStringLiteral("W6.test"), bytes),
                                                                   ZipFile(QStringLiteral("../escaped.txt"), "out")}));
    AddTest(60, QStringLiteral("W6"), QStringLiteral("W6.test"), QByteArray(), 0, 0, link);
    QString full = TestsFolder() + QStringLiteral("W6.test");
    EXPECT_FALSE(FetchWebTestFile(full, Request(60)));
    // A failed fetch leaves the caller's path as it was.
    EXPECT_EQ(full, TestsFolder() + QStringLiteral("W6.test"));
    EXPECT_FALSE(QFileInfo::exists(TempFolder() + QStringLiteral("W6.test")));
    // One step up from the dated folder is Temp itself, so the second entry would have landed
    // here.
    EXPECT_FALSE(QFileInfo::exists(AppFolder + QStringLiteral("Temp/escaped.txt")));
    ASSERT_EQ(Hooks.Count(QStringLiteral("warning")), 1);
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning"))[0].startsWith(QStringLiteral("Невозможно автоматически распаковать")));
}

// Row 70 has a NULL link and row 71 names a package the server does not have. Both must end as a
// plain false.
TEST_P(WebFetchFtp, AMissingLinkOrPackageLeavesTheFileMissing)
{
    AddTest(70, QStringLiteral("W7"), QStringLiteral("W7.test"), QByteArray(), 0, 0);
    AddTest(71, QStringLiteral("W8"), QStringLiteral("W8.test"), QByteArray(), 0, 0, QStringLiteral("no-such-package.zip"));
    QString full = TestsFolder() + QStringLiteral("W7.test");
    EXPECT_FALSE(FetchWebTestFile(full, Request(70)));
    full = TestsFolder() + QStringLiteral("W8.test");
    EXPECT_FALSE(FetchWebTestFile(full, Request(71)));
    EXPECT_EQ(full, TestsFolder() + QStringLiteral("W8.test"));
}

// ---- session transfer

class WebSessions : public WebFetch {
protected:
    // Returns the first column of the first row as text. A failed query or an empty result gives
    // the error text in angle brackets, so it shows up in the comparison that fails. The
    // connection is looked up without being opened, so ConnectWebTesting must have succeeded
    // first.
    QString Scalar(const QString &sql)
    {
        QSqlQuery q(QSqlDatabase::database(dmMySQL.mySQLDatabaseWebTesting.ConnectionName(), false));
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("<%1>").arg(q.lastError().text());
        return q.value(0).toString();
    }
    // Fills a record with fixed keys. Its start of 14:00:00 differs from the clock's 14:25:37, so
    // a test can tell whether a stored time came from the record or from the write.
    static void Fill(TSessionAccount &a, int completeness)
    {
        a.SID = QStringLiteral("0-260310142537-QVA0000X0000");
        a.TID = QStringLiteral("W1");
        a.PID = QStringLiteral("Участник-1");
        a.TestCRC = QStringLiteral("1-4;1-3");
        a.SessionStarted = TDateTime::EncodeDateTime(2026, 3, 10, 14, 0, 0);
        a.SessionCompleteness = completeness;
        a.RealUsedQuestions = QStringLiteral("1;0");
        a.ComputerName = QStringLiteral("?");
    }
};

// Stores the same session twice with the clock moved between, next to a row that differs only in
// PID. The second store must change the first one's row and leave the neighbour alone.
TEST_P(WebSessions, TheRowIsWrittenByItsKeysAndHoldsTheLastWritesTime)
{
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(Centre.get(), false));
    // Another person's row of the same session identifier stays as it is.
    Exec(QStringLiteral("INSERT INTO testsessions (SID, TID, PID, SessionStarted, Completeness, SessionData) "
                        "VALUES ('0-260310142537-QVA0000X0000', 'W1', 'P-other', '2020-01-01 00:00:00', 7, X'00')"));
    TSessionAccount first;
    Fill(first, 0);
    StoreWebSession(first, first.TID, first.PID, Mode);
    Clock.NowValue = TDateTime::EncodeDateTime(2026, 3, 10, 14, 40, 2);
    TSessionAccount second;
    Fill(second, 100);
    StoreWebSession(second, second.TID, second.PID, Mode);

    // Two rows are the neighbour and the one written twice; a third would mean that the second
    // store had inserted instead of updating.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM testsessions")), QStringLiteral("2"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Completeness FROM testsessions WHERE PID <> 'P-other'")), QStringLiteral("100"));
    // The column holds the clock at the second store, neither the record's 14:00:00 nor the first
    // store's 14:25:37.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT DATE_FORMAT(SessionStarted, '%Y-%m-%d %H:%i:%s') FROM testsessions WHERE PID <> 'P-other'")),
              QStringLiteral("2026-03-10 14:40:02"));
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Completeness FROM testsessions WHERE PID = 'P-other'")), QStringLiteral("7"));

    // The blob holds the record as its stream writer puts it, and reads back equal.
    const QString staging = SessionStagingFileName(Clock.NowValue);
    // The server's HEX gives capital letters and Qt's toHex small ones, so one side is raised
    // before comparing.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT HEX(SessionData) FROM testsessions WHERE PID <> 'P-other'")),
              QString::fromLatin1(ReadFileBytes(staging).toHex().toUpper()));
    TSessionAccount back;
    ASSERT_TRUE(LoadWebSession(back, second.SID, second.TID, second.PID, Mode));
    EXPECT_TRUE(back.IsEqual(&second));
    EXPECT_EQ(back.SessionCompleteness, 100);
    EXPECT_FALSE(LoadWebSession(back, second.SID, second.TID, QStringLiteral("P-nobody"), Mode));
}

// The staging name is exact to the second, so stores within one second meet at the same file. Only
// one backup is kept: after three stores it holds the second version.
TEST_P(WebSessions, TwoStoresInOneSecondKeepTheEarlierStagingFileAsBackup)
{
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(Centre.get(), false));
    const QString staging = SessionStagingFileName(Clock.NowValue);
    EXPECT_EQ(staging, AppFolder + QStringLiteral("SessionData_260310142537.sdf"));
    TSessionAccount a;
    Fill(a, 10);
    StoreWebSession(a, a.TID, a.PID, Mode);
    const QByteArray firstBytes = ReadFileBytes(staging);
    ASSERT_FALSE(firstBytes.isEmpty());
    // The record is altered between the stores, since equal bytes could not show which version
    // ended up in which file.
    a.SessionCompleteness = 20;
    a.RealUsedQuestions = QStringLiteral("1;0;2");
    StoreWebSession(a, a.TID, a.PID, Mode);
    EXPECT_EQ(ReadFileBytes(AppFolder + QStringLiteral("SessionData_260310142537.~sdf")), firstBytes);
    EXPECT_NE(ReadFileBytes(staging), firstBytes);
    // A third store in that second replaces the older backup.
    const QByteArray secondBytes = ReadFileBytes(staging);
    a.SessionCompleteness = 30;
    StoreWebSession(a, a.TID, a.PID, Mode);
    EXPECT_EQ(ReadFileBytes(AppFolder + QStringLiteral("SessionData_260310142537.~sdf")), secondBytes);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Completeness FROM testsessions")), QStringLiteral("30"));
}

TEST_P(WebSessions, ADamagedBlobRaisesTheFormatErrorAndChangesNothing)
{
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(Centre.get(), false));
    Exec(QStringLiteral("INSERT INTO testsessions (SID, TID, PID, SessionStarted, Completeness, SessionData) "
                        "VALUES ('S1', 'W1', 'P1', '2020-01-01 00:00:00', 7, X'FFFFFFFF7F')"));
    TSessionAccount a;
    // A damaged record throws, while a missing row returns false, so callers can tell the two
    // apart.
    EXPECT_THROW(LoadWebSession(a, QStringLiteral("S1"), QStringLiteral("W1"), QStringLiteral("P1"), Mode), ENVError);
    EXPECT_EQ(Scalar(QStringLiteral("SELECT Completeness FROM testsessions")), QStringLiteral("7"));
}

TEST_P(WebSessions, TheNewestUnfinishedSessionIsTheGreatestSid)
{
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(Centre.get(), false));
    // Inserted out of order; a finished newer one, another test's and another person's.
    Exec(QStringLiteral("INSERT INTO testsessions (SID, TID, PID, Completeness) VALUES "
                        "('0-260101100000-A', 'W1', %1, 40), ('0-260301100000-A', 'W1', %1, 10), "
                        "('0-260201100000-A', 'W1', %1, 0), ('0-260401100000-A', 'W1', %1, 100), "
                        "('0-260501100000-A', 'W2', %1, 0), ('0-260601100000-A', 'W1', 'P-other', 0)")
             .arg(Text(QStringLiteral("Участник-1"))));
    // The stamp in the SID runs from year to second, so text order is time order. For this test
    // and person the finished 260401 drops out and 260301 beats 260201 and 260101; the later
    // 260501 and 260601 belong to another test and another person.
    EXPECT_EQ(NewestUnfinishedWebSession(QStringLiteral("W1"), QStringLiteral("Участник-1"), Mode), QStringLiteral("0-260301100000-A"));
    EXPECT_EQ(NewestUnfinishedWebSession(QStringLiteral("W3"), QStringLiteral("Участник-1"), Mode), QString());
}

std::string TextModeName(const ::testing::TestParamInfo<int> &info) { return info.param == 1 ? "Utf8" : "Cp1251"; }
// Each derived fixture is a suite of its own and does not take over the base's instantiation, so
// all three are listed. A new fixture needs its own line here.
INSTANTIATE_TEST_SUITE_P(TextModes, WebFetch, ::testing::Values(0, 1), TextModeName);
INSTANTIATE_TEST_SUITE_P(TextModes, WebFetchFtp, ::testing::Values(0, 1), TextModeName);
INSTANTIATE_TEST_SUITE_P(TextModes, WebSessions, ::testing::Values(0, 1), TextModeName);

// ---- clean-up at start-up

TEST(RemoveStaleWebFiles, RemovesOnlyStagingFilesAndTempFoldersOlderThanADay)
{
    TAgentFolder folder;
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime old = now.addDays(-2);
    auto make = [](const QString &path, const QDateTime &when) { WriteFileDated(path, "x", when); };
    make(AppFolder + QStringLiteral("SessionData_240101120000.sdf"), old);
    make(AppFolder + QStringLiteral("SessionData_240101120000.~sdf"), old);
    make(AppFolder + QStringLiteral("SessionData_260310142537.sdf"), now);
    make(AppFolder + QStringLiteral("Other_240101120000.sdf"), old);
    make(AppFolder + QStringLiteral("Temp/240101120000/Химия/W5.test"), old);
    // Dated after the file is written, since adding an entry to a folder renews the folder's own
    // date.
    DateFolder(AppFolder + QStringLiteral("Temp/240101120000/Химия"), old);
    DateFolder(AppFolder + QStringLiteral("Temp/240101120000"), old);
    // Another agent's folder: old itself, but a file in it is new.
    make(AppFolder + QStringLiteral("Temp/240101130000/W1.test"), now);
    DateFolder(AppFolder + QStringLiteral("Temp/240101130000"), old);
    // Old enough to go, but its name is not a date stamp, so it must stay, like the file above
    // with another prefix.
    make(AppFolder + QStringLiteral("Temp/keep-me/W1.test"), old);
    DateFolder(AppFolder + QStringLiteral("Temp/keep-me"), old);

    // The two staging files and one temporary folder make three; a folder counts once, whatever it
    // holds.
    EXPECT_EQ(RemoveStaleWebFiles(now), 3);

    EXPECT_FALSE(QFileInfo::exists(AppFolder + QStringLiteral("SessionData_240101120000.sdf")));
    EXPECT_FALSE(QFileInfo::exists(AppFolder + QStringLiteral("SessionData_240101120000.~sdf")));
    EXPECT_FALSE(QFileInfo::exists(AppFolder + QStringLiteral("Temp/240101120000")));
    EXPECT_TRUE(QFileInfo::exists(AppFolder + QStringLiteral("SessionData_260310142537.sdf")));
    EXPECT_TRUE(QFileInfo::exists(AppFolder + QStringLiteral("Other_240101120000.sdf")));
    EXPECT_TRUE(QFileInfo::exists(AppFolder + QStringLiteral("Temp/240101130000/W1.test")));
    EXPECT_TRUE(QFileInfo::exists(AppFolder + QStringLiteral("Temp/keep-me/W1.test")));
}

TEST(RemoveStaleWebFiles, NeverFollowsALinkOutOfTheFolder)
{
    TAgentFolder folder;
    QTemporaryDir outside;
    const QString precious = outside.filePath(QStringLiteral("precious.txt"));
    WriteFileBytes(precious, "keep");
    QDir().mkpath(AppFolder + QStringLiteral("Temp/240101120000"));
    // One link lies inside a stale folder and the other bears a stamp name itself, so both the
    // emptying of a folder and the choice of folders meet a link.
    ASSERT_TRUE(QFile::link(outside.path(), AppFolder + QStringLiteral("Temp/240101120000/link")));
    ASSERT_TRUE(QFile::link(outside.path(), AppFolder + QStringLiteral("Temp/240101120001")));
    // Moving the moment 30 days ahead makes everything just created stale without changing any
    // dates.
    RemoveStaleWebFiles(QDateTime::currentDateTime().addDays(30));
    EXPECT_EQ(ReadFileBytes(precious), QByteArray("keep"));
}

} // namespace
