// FTP fetches from the FTP peer (tests/peers/ftp_peer.py): anonymous and named accounts,
// paths with folders and Russian names, refused parameters, and the local file after a
// failed fetch.

#include <gtest/gtest.h>

#include "foundation/UdmFTP.h"
#include "tests/support/NetworkPeers.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Fetches from a running FTP peer found through environment variables. The peer's root folders are
// reachable as local paths, so a test places files there directly. Each test starts with an old
// local copy, against which both replacement and preservation can be checked.
class FtpTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QUORVINA_REQUIRE_PEER_VARIABLES("QUORVINA_TEST_FTP_PORT", "QUORVINA_TEST_FTP_ANON_ROOT", "QUORVINA_TEST_FTP_USER_ROOT",
                                        "QUORVINA_TEST_FTP_USER", "QUORVINA_TEST_FTP_PASSWORD");
        port = qEnvironmentVariable("QUORVINA_TEST_FTP_PORT").toInt();
        anonRoot = qEnvironmentVariable("QUORVINA_TEST_FTP_ANON_ROOT");
        userRoot = qEnvironmentVariable("QUORVINA_TEST_FTP_USER_ROOT");
        user = qEnvironmentVariable("QUORVINA_TEST_FTP_USER");
        password = qEnvironmentVariable("QUORVINA_TEST_FTP_PASSWORD");
        // The process id keeps the names of concurrent runs apart, since they may share the same
        // server folders.
        tag = QStringLiteral("t%1").arg(::getpid());
        local = dir.filePath(QStringLiteral("package.zip"));
        // Gives the local file known content before each fetch, so a failed one can be shown to
        // have left it alone.
        WriteFileBytes(local, old);
        ftp.ConnectTimeoutMs = 20000; // roomy: the peer shares the machine with the whole suite
        ftp.StallTimeoutMs = 20000;
    }
    void TearDown() override
    {
        // Removes the files recorded by Place. They lie in the peer's folders, outside the
        // temporary folder that cleans up after itself.
        for (const QString &path : placed)
            QFile::remove(path);
    }
    // Puts a file on the server (below a root) and returns its path as the server names it.
    QString Place(const QString &root, const QString &relative, const QByteArray &content)
    {
        // The full path is for the local disk only. The server sees the path relative to the root
        // of the account that logs in.
        const QString full = root + QLatin1Char('/') + relative;
        WriteFileBytes(full, content);
        placed.append(full);
        return relative;
    }

    int port = 0;
    QString anonRoot, userRoot, user, password, tag, local;
    const QByteArray old = "the local copy from before";
    QStringList placed;
    QTemporaryDir dir;
    TUiHooksRecorder hooks;
    TdmFTP ftp;
};

TEST_F(FtpTest, AnonymousFetchReplacesTheLocalFileWithProgress)
{
    const QByteArray content = PeerPattern(300000, 3);
    const QString remote = Place(anonRoot, tag + QStringLiteral("-anon.zip"), content);
    // With the anonymous flag set, the user name and password given here must have no effect on
    // the login.
    ASSERT_TRUE(ftp.DownloadFileByFTP(remote, local, QStringLiteral("127.0.0.1"), true, QStringLiteral("ignored"),
                                      QStringLiteral("ignored"), port));
    EXPECT_EQ(ReadFileBytes(local), content);
    // Hidden files are listed too, so a partial download left beside the target would show up.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("package.zip")});
    ASSERT_GE(hooks.Events.size(), 3u);
    EXPECT_EQ(hooks.Events.front().Kind, QStringLiteral("progress-begin"));
    EXPECT_EQ(hooks.Events.front().Caption,
              QStringLiteral("Пожалуйста, ждите. Производится выгрузка файлов тестов на вэб-сервер центра тестирования..."));
    // The whole fetch counts as one unit: a total of 1 and a single step, whatever the file size.
    EXPECT_EQ(hooks.Events.front().Value, 1);
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-step")), 1);
    EXPECT_EQ(hooks.Events.back().Kind, QStringLiteral("progress-end"));
}

TEST_F(FtpTest, NamedAccountWithFoldersAndRussianNames)
{
    const QByteArray content = PeerPattern(5000, 9);
    // The space, "#" and "%" have special meaning in a URL and the Cyrillic letters need encoding,
    // so this path fails if any of them is passed on raw.
    const QString remote = Place(userRoot, tag + QStringLiteral("/Тесты знаний/Проверка #1 (100%).zip"), content);
    ASSERT_TRUE(ftp.DownloadFileByFTP(remote, local, QStringLiteral("127.0.0.1"), false, user, password, port));
    EXPECT_EQ(ReadFileBytes(local), content);
    // A path from the root names the same file (the account's home is its root).
    WriteFileBytes(local, old);
    // The old content was written back just before, so the match below can only come from this
    // second fetch.
    ASSERT_TRUE(ftp.DownloadFileByFTP(QLatin1Char('/') + remote, local, QStringLiteral("127.0.0.1"), false, user, password, port));
    EXPECT_EQ(ReadFileBytes(local), content);
    QDir(userRoot).rmpath(tag + QStringLiteral("/Тесты знаний"));
}

TEST_F(FtpTest, AnEmptyRemoteFileIsAFinishedTransfer)
{
    const QString remote = Place(anonRoot, tag + QStringLiteral("-empty.zip"), {});
    // No data arrives, yet the fetch must succeed and replace the old content with an empty file,
    // not treat zero bytes as a failure.
    ASSERT_TRUE(ftp.DownloadFileByFTP(remote, local, QStringLiteral("127.0.0.1"), true, {}, {}, port));
    EXPECT_TRUE(QFileInfo::exists(local));
    EXPECT_EQ(QFileInfo(local).size(), 0);
}

// A failed fetch raises, is never True, and the local file keeps its old content even
// though it exists.
TEST_F(FtpTest, FailedFetchesRaiseAndKeepTheOldFile)
{
    struct TCase {
        const char *Label;
        QString Remote;
        bool Anonymous;
        QString User, Password;
        int Port;
    };
    // The file really exists for the named account. The login cases therefore fail because of the
    // login and not for want of a file, and the anonymous case shows that the two roots are
    // separate.
    Place(userRoot, tag + QStringLiteral("-named.zip"), "named");
    const TCase cases[] = {
        {"missing file", tag + QStringLiteral("-none.zip"), true, {}, {}, port},
        {"wrong password", tag + QStringLiteral("-named.zip"), false, user, QStringLiteral("wrong"), port},
        {"unknown user", tag + QStringLiteral("-named.zip"), false, QStringLiteral("nobody"), QStringLiteral("x"), port},
        {"anonymous cannot see the named account's files", tag + QStringLiteral("-named.zip"), true, {}, {}, port},
        {"server down", tag + QStringLiteral("-named.zip"), true, {}, {}, ClosedPort()},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        hooks.Events.clear();
        bool result = false;
        EXPECT_THROW(result = ftp.DownloadFileByFTP(c.Remote, local, QStringLiteral("127.0.0.1"), c.Anonymous, c.User,
                                                    c.Password, c.Port),
                     EFTPError);
        // When the call throws, the assignment never happens and result keeps its initial false.
        // True would mean that a value was returned after all.
        EXPECT_FALSE(result);
        EXPECT_EQ(ReadFileBytes(local), old);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("package.zip")});
        // Compares the two counts and not a fixed number, so a case may fail before or after the
        // progress display opens, as long as it is closed again.
        EXPECT_EQ(hooks.Count(QStringLiteral("progress-begin")), hooks.Count(QStringLiteral("progress-end")));
    }
}

// Line breaks and NUL cannot reach the server: refused before any connection is made
// (the server named is down, and the error is the refusal, not the connection's).
TEST_F(FtpTest, LineBreaksAndNulAreRefusedBeforeConnecting)
{
    const int down = ClosedPort();
    // The NUL sits between two letters, so a check that stopped at the end of a C string would see
    // only "a" and miss it.
    const QString nul = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
    struct TCase {
        const char *Label;
        QString Remote, Host, User, Password;
    };
    // Each case spoils one field and leaves the others valid. A line break ends a command on the
    // FTP control connection, so "DELE y.zip" in the first path would otherwise arrive as a
    // command of its own.
    const TCase cases[] = {
        {"CR in the path", QStringLiteral("x.zip\r\nDELE y.zip"), QStringLiteral("127.0.0.1"), user, password},
        {"LF in the path", QStringLiteral("x.zip\nRETR /etc/passwd"), QStringLiteral("127.0.0.1"), user, password},
        {"NUL in the path", nul, QStringLiteral("127.0.0.1"), user, password},
        {"LF in the host", QStringLiteral("x.zip"), QStringLiteral("127.0.0.1\nevil"), user, password},
        {"CR in the user", QStringLiteral("x.zip"), QStringLiteral("127.0.0.1"), QStringLiteral("u\rSITE x"), password},
        {"LF in the password", QStringLiteral("x.zip"), QStringLiteral("127.0.0.1"), user, QStringLiteral("p\nQUIT")},
        {"NUL in the password", QStringLiteral("x.zip"), QStringLiteral("127.0.0.1"), user, nul},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        hooks.Events.clear();
        try {
            ftp.DownloadFileByFTP(c.Remote, local, c.Host, false, c.User, c.Password, down);
            ADD_FAILURE() << "no error raised";
        } catch (const EFTPError &e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Недопустимые символы в параметрах соединения с FTP-сервером"));
        }
        // Not even the progress display may open, so the parameters have to be checked before
        // anything visible happens.
        EXPECT_TRUE(hooks.Events.empty());
        EXPECT_EQ(ReadFileBytes(local), old);
    }
}

TEST_F(FtpTest, PathIsPercentEncodedPerFolder)
{
    // The slash between folders stays as it is while each part is encoded from its UTF-8 bytes:
    // "Т" becomes %D0%A2, a space %20, "#" %23 and "?" %3F.
    EXPECT_EQ(FtpUrl(QStringLiteral("127.0.0.1"), 2121, QStringLiteral("tests/Тест 1#?.zip")),
              QByteArray("ftp://127.0.0.1:2121/tests/%D0%A2%D0%B5%D1%81%D1%82%201%23%3F.zip"));
    // A leading slash is written as %2F after the URL's own slash. This keeps the path absolute on
    // the server; a plain slash would be read as relative to the login folder.
    EXPECT_EQ(FtpUrl(QStringLiteral("ftp.example.org"), 21, QStringLiteral("/pub/a b.zip")),
              QByteArray("ftp://ftp.example.org:21/%2Fpub/a%20b.zip"));
    // A host that cannot form a valid URL gives an empty result.
    EXPECT_EQ(FtpUrl(QStringLiteral("bad host/x"), 21, QStringLiteral("a.zip")), QByteArray());
}

TEST_F(FtpTest, ASecondFetchWhileOneRunsGivesFalseAtOnce)
{
    const QString remote = Place(anonRoot, tag + QStringLiteral("-busy.zip"), PeerPattern(200000, 1));
    const QString other = dir.filePath(QStringLiteral("other.zip"));
    int nested = 0;
    hooks.OnMessages = [&] {
        // Only the first call of the hook starts the second fetch. The counter goes up before that
        // fetch begins, so messages handled inside it cannot start another.
        if (nested++ == 0) {
            EXPECT_TRUE(ftp.DownloadRunning());
            EXPECT_FALSE(ftp.DownloadFileByFTP(remote, other, QStringLiteral("127.0.0.1"), true, {}, {}, port));
        }
    };
    EXPECT_TRUE(ftp.DownloadFileByFTP(remote, local, QStringLiteral("127.0.0.1"), true, {}, {}, port));
    // The hook refers to local variables of this test, while hooks belongs to the fixture and
    // outlives them, so it is cleared before they go.
    hooks.OnMessages = nullptr;
    // The checks inside the hook prove nothing unless it ran, so at least one call is required.
    EXPECT_GE(nested, 1);
    EXPECT_EQ(ReadFileBytes(local), PeerPattern(200000, 1));
    EXPECT_FALSE(QFile::exists(other));
}

TEST_F(FtpTest, CancelEndsTheFetchAsAFailure)
{
    const int slowPort = qEnvironmentVariable("QUORVINA_TEST_FTP_SLOW_PORT").toInt();
    // The slow port is not among the variables checked in SetUp. An unset one converts to 0 and
    // stops the test here.
    ASSERT_GT(slowPort, 0);
    // Two million bytes through the slow port keep the transfer going long enough for the fifth
    // tick to arrive while it is still running.
    const QString remote = Place(anonRoot, tag + QStringLiteral("-slow.zip"), PeerPattern(2000000, 2));
    int ticks = 0;
    hooks.OnMessages = [&] {
        // Testing for equality makes the cancel request go out once, however many ticks follow.
        if (++ticks == 5)
            ftp.CancelDownload();
    };
    try {
        ftp.DownloadFileByFTP(remote, local, QStringLiteral("127.0.0.1"), true, {}, {}, slowPort);
        ADD_FAILURE() << "no error raised";
    } catch (const EFTPError &e) {
        // The word checked for sets a cancelled fetch apart from other failures, such as a
        // timeout, that raise the same error type.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("прервана"))) << e.Message().toStdString();
    }
    hooks.OnMessages = nullptr;
    EXPECT_EQ(ReadFileBytes(local), old);
}

} // namespace
