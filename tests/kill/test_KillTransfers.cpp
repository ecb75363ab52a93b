// Transfers killed part-way: a child process (quorvina_kill_child) downloads or extracts
// and is killed with SIGKILL at a named point inside the transfer or at a random instant.
// Whatever the moment, the file it was replacing holds either its old content or all of
// the new one.

#include <gtest/gtest.h>

#include "tests/support/NetworkPeers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// ExitCode means something only when Crashed is false, since Qt gives no valid exit code for a
// process that a signal ended.
struct TChildEnd {
    bool Crashed = false;
    int ExitCode = -1;
};

// Runs the child; with killAfterMs >= 0 kills it after that many milliseconds (or lets
// it end first).
TChildEnd RunChild(const QStringList &arguments, int killAfterMs = -1)
{
    QProcess child;
    // The child's stderr goes straight to the test's own, so its messages show up in the test log.
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(QUORVINA_KILL_CHILD), arguments);
    EXPECT_TRUE(child.waitForStarted(10000));
    // waitForFinished returns false on a timeout but also for a process that has already ended, so
    // the state is checked as well before killing.
    if (killAfterMs >= 0 && !child.waitForFinished(killAfterMs) && child.state() != QProcess::NotRunning)
        child.kill();
    // Even a killed child has to be waited for, because its exit status is settled only once it
    // has been collected. A child with no kill time gets its whole running time here, up to 60
    // seconds.
    if (child.state() != QProcess::NotRunning) {
        EXPECT_TRUE(child.waitForFinished(60000));
    }
    // On Unix, death by signal is reported as CrashExit, whether the signal came from kill() above
    // or was raised at a named point inside the child.
    return {child.exitStatus() == QProcess::CrashExit, child.exitCode()};
}

// A seed printed with the test, so a failing instant can be repeated.
QRandomGenerator &Random()
{
    // Seeded on the first call and then shared by the tests in the process. Each call moves the
    // sequence on, so repeating an instant takes the same seed and the same selection and order of
    // tests.
    static QRandomGenerator generator = [] {
        // An unset, non-numeric or zero variable reads as 0, and the ?: then falls back to a
        // random seed.
        const quint32 seed = quint32(qEnvironmentVariableIntValue("QUORVINA_KILL_SEED")) ?: QRandomGenerator::global()->generate();
        std::printf("kill instants seed %u (QUORVINA_KILL_SEED)\n", seed);
        return QRandomGenerator(seed);
    }();
    return generator;
}

// GoogleTest builds a new fixture object for each test, so each starts with its own temporary
// directory, which is removed with the object.
class KillTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    const QByteArray old = "old content, kept unless the new one arrived whole";
    QString local() const { return dir.filePath(QStringLiteral("package.zip")); }
    void ResetLocal() { WriteFileBytes(local(), old); }
};

// --- HTTP

TEST_F(KillTest, HttpKilledAtItsPointsOrAtRandomInstants)
{
    QUORVINA_PEER_VARIABLE(http, "QUORVINA_TEST_HTTP");
    // The size and seed in the URL match the PeerPattern call below, so the expected bytes are
    // computed here rather than fetched.
    const QString url = http + QStringLiteral("/slow/240000/12000/15?seed=5");
    const QByteArray fresh = PeerPattern(240000, 5);

    // No kill time is passed in this loop: the child has to die at the point named in its last
    // argument. Both points come before the replacement, so only the old content is accepted.
    for (const char *point : {"http-mid-transfer", "http-before-rename"}) {
        SCOPED_TRACE(point);
        ResetLocal();
        const TChildEnd end = RunChild({QStringLiteral("http"), url, local(), QString::fromLatin1(point)});
        EXPECT_TRUE(end.Crashed);
        EXPECT_EQ(ReadFileBytes(local()), old);
    }

    // With "-" the child runs to its end. This shows that the download does work, so the old
    // content found above is due to the kill.
    ResetLocal();
    const TChildEnd whole = RunChild({QStringLiteral("http"), url, local(), QStringLiteral("-")});
    EXPECT_FALSE(whole.Crashed);
    EXPECT_EQ(whole.ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(local()), fresh);

    int oldKept = 0;
    for (int i = 0; i < 10; ++i) {
        // Gives 0 to 449 ms. If the child finishes sooner, it is not killed and the new content is
        // expected to pass.
        const int at = int(Random().bounded(450));
        SCOPED_TRACE(at);
        ResetLocal();
        const bool killed = RunChild({QStringLiteral("http"), url, local(), QStringLiteral("-")}, at).Crashed;
        const QByteArray now = ReadFileBytes(local());
        EXPECT_TRUE(now == old || now == fresh) << now.size() << " bytes";
        // Adds 1 only for a kill that left the old file; a kill after the replacement is not
        // counted. The total depends on timing, so it is printed and not asserted.
        oldKept += killed && now == old;
    }
    std::printf("http: %d of 10 killed before the new file was in place\n", oldKept);
}

// --- FTP

TEST_F(KillTest, FtpKilledAtItsPointsOrAtRandomInstants)
{
    QUORVINA_PEER_VARIABLE(port, "QUORVINA_TEST_FTP_PORT");
    QUORVINA_PEER_VARIABLE(slowPort, "QUORVINA_TEST_FTP_SLOW_PORT");
    QUORVINA_PEER_VARIABLE(root, "QUORVINA_TEST_FTP_ANON_ROOT");
    // The process id keeps test runs that share the server's directory from overwriting each
    // other's file.
    const QString remote = QStringLiteral("kill-%1.zip").arg(::getpid());
    const QByteArray fresh = PeerPattern(200000, 11);
    // Puts the file directly into the server's directory; both the normal and the slow port are
    // later asked for it by this name.
    WriteFileBytes(root + QLatin1Char('/') + remote, fresh);

    for (const char *point : {"ftp-mid-transfer", "ftp-before-rename"}) {
        SCOPED_TRACE(point);
        ResetLocal();
        const TChildEnd end = RunChild({QStringLiteral("ftp"), port, remote, local(), QString::fromLatin1(point)});
        EXPECT_TRUE(end.Crashed);
        EXPECT_EQ(ReadFileBytes(local()), old);
    }

    ResetLocal();
    const TChildEnd whole = RunChild({QStringLiteral("ftp"), port, remote, local(), QStringLiteral("-")});
    EXPECT_EQ(whole.ExitCode, 0);
    EXPECT_EQ(ReadFileBytes(local()), fresh);

    // The slow server takes about two seconds for the file.
    int oldKept = 0;
    for (int i = 0; i < 10; ++i) {
        // Up to 2099 ms, so the instants spread over the whole slow transfer and a little past it.
        const int at = int(Random().bounded(2100));
        SCOPED_TRACE(at);
        ResetLocal();
        const bool killed = RunChild({QStringLiteral("ftp"), slowPort, remote, local(), QStringLiteral("-")}, at).Crashed;
        const QByteArray now = ReadFileBytes(local());
        EXPECT_TRUE(now == old || now == fresh) << now.size() << " bytes";
        oldKept += killed && now == old;
    }
    std::printf("ftp: %d of 10 killed before the new file was in place\n", oldKept);
    // The server's directory lies outside the fixture's temporary one, so this file has to be
    // removed by hand.
    QFile::remove(root + QLatin1Char('/') + remote);
}

// --- zip extraction

class KillUnzipTest : public KillTest {
protected:
    static constexpr int kFiles = 300;
    static constexpr int kSize = 40000;
    QString Target() const { return dir.filePath(QStringLiteral("tests")); }
    // Spreads the files over seven directories: file 9 becomes sub2/file9.test.
    QString Name(int i) const { return QStringLiteral("sub%1/file%2.test").arg(i % 7).arg(i); }
    // Seeds repeat after 250 files, so file 250 has the same new content as file 0. The old
    // contents differ for every index.
    QByteArray Fresh(int i) const { return PeerPattern(kSize, i % 250); }
    QByteArray Old(int i) const { return "old " + QByteArray::number(i); }
    QString MakeArchive()
    {
        std::vector<TZipEntrySpec> entries;
        for (int i = 0; i < kFiles; ++i)
            entries.push_back(ZipFile(Name(i), Fresh(i)));
        const QString path = dir.filePath(QStringLiteral("package.zip"));
        WriteFileBytes(path, BuildZip(entries));
        return path;
    }
    // Rewrites every file, so that new content left by an earlier run is not counted for the next
    // one.
    void ResetTarget()
    {
        for (int i = 0; i < kFiles; ++i)
            WriteFileBytes(Target() + QLatin1Char('/') + Name(i), Old(i));
    }
    // Each file is old or new in full; returns how many are new.
    int CheckFiles()
    {
        int fresh = 0;
        for (int i = 0; i < kFiles; ++i) {
            const QByteArray now = ReadFileBytes(Target() + QLatin1Char('/') + Name(i));
            EXPECT_TRUE(now == Old(i) || now == Fresh(i)) << Name(i).toStdString() << ": " << now.size() << " bytes";
            fresh += now == Fresh(i);
        }
        return fresh;
    }
};

TEST_F(KillUnzipTest, ExtractionKilledAtItsPointsOrAtRandomInstants)
{
    const QString archive = MakeArchive();
    for (const char *point : {"unzip-mid-entry", "unzip-before-rename"}) {
        SCOPED_TRACE(point);
        ResetTarget();
        const TChildEnd end = RunChild({QStringLiteral("unzip"), archive, Target(), QString::fromLatin1(point)});
        EXPECT_TRUE(end.Crashed);
        // Stricter than CheckFiles alone: at either point the child must die before even one file
        // has been replaced.
        EXPECT_EQ(CheckFiles(), 0);
    }

    ResetTarget();
    const TChildEnd whole = RunChild({QStringLiteral("unzip"), archive, Target(), QStringLiteral("-")});
    EXPECT_EQ(whole.ExitCode, 0);
    EXPECT_EQ(CheckFiles(), kFiles);

    int partial = 0;
    for (int i = 0; i < 10; ++i) {
        const int at = int(Random().bounded(250));
        SCOPED_TRACE(at);
        ResetTarget();
        // How the child ended is ignored here, as the files on disk tell how far it got.
        RunChild({QStringLiteral("unzip"), archive, Target(), QStringLiteral("-")}, at);
        const int fresh = CheckFiles();
        // Old and new files side by side are an accepted result, since the promise holds per file
        // and not for the archive. Counts of 0 and 300 are not partial.
        partial += fresh > 0 && fresh < kFiles;
    }
    std::printf("unzip: %d of 10 killed part-way through the files\n", partial);
}

} // namespace
