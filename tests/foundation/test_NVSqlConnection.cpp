// TLS of MariaDB connections against the real peer: SSL Mode=Required gives a connection
// on which TLS is in force, or no connection at all (a server whose certificate the CA
// does not vouch for, a server that offers no TLS); a file name that would slip an
// option into the driver's option text is refused before anything is sent.

#include <gtest/gtest.h>

#include "foundation/NVConnectionString.h"
#include "foundation/NVSqlConnection.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestSupport.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// A CA certificate that signed nothing the peer holds.
const char *const kUnrelatedCa = "-----BEGIN CERTIFICATE-----\n"
                                 "MIIBkDCCATWgAwIBAgIUExhK3XIxvXsnJc++C3nS9xRf4qkwCgYIKoZIzj0EAwIw\n"
                                 "HDEaMBgGA1UEAwwRVW5yZWxhdGVkIHRlc3QgQ0EwIBcNMjYxMjI3MDAyMjQ5WhgP\n"
                                 "MjEyNjEyMDMwMDIyNDlaMBwxGjAYBgNVBAMMEVVucmVsYXRlZCB0ZXN0IENBMFkw\n"
                                 "EwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAE7/Ii1nLIb5cirL+/kV4EyyjRp6lIxYif\n"
                                 "ujcbBVspPoAKaPcol2I4kOOY7ts+VPXSFNJ6u8ybdA5OwXKvQd0LK6NTMFEwHQYD\n"
                                 "VR0OBBYEFH1oVAhPOv+MriQF2fCSvkVP+mf5MB8GA1UdIwQYMBaAFH1oVAhPOv+M\n"
                                 "riQF2fCSvkVP+mf5MA8GA1UdEwEB/wQFMAMBAf8wCgYIKoZIzj0EAwIDSQAwRgIh\n"
                                 "ALLbpkiTos5nKHVbhvCP5N5CjhJfXYvFdeKbynbTVxc8AiEAySlAGKMdVAsjjkkl\n"
                                 "17aFYZ1xoQ7dq4Y2JB0KsU6Kt/E=\n"
                                 "-----END CERTIFICATE-----\n";

// Reads the peer's address and CA once per test and offers Open, which turns one connection
// attempt into a plain record. The tests then differ only in the options they add to the string
// and the outcome they expect.
class TlsOnThePeer : public ::testing::Test {
protected:
    QTemporaryDir dir;
    TConnectionParams peer;
    QString ca;

    void SetUp() override
    {
        const QString connection = MariaDbPeerConnection();
        ca = MariaDbPeerCa();
        // Both are needed: without the CA file the cases that expect TLS could not succeed.
        if (connection.isEmpty() || ca.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "MariaDB peer not running (QUORVINA_TEST_MARIADB, QUORVINA_TEST_MARIADB_CA)";
            GTEST_SKIP() << "no MariaDB peer with TLS (start tests/peers/mariadb.sh)";
        }
        QString error;
        const auto params = ParseConnectionString(connection, &error);
        ASSERT_TRUE(params.has_value()) << error.toStdString();
        peer = *params;
    }

    // The peer's string with more options; the password is quoted as it may be anything.
    QString PeerString(const QString &extra, int port = 0) const
    {
        // A port of 0 means the peer's own; another value leads the same login through the relay.
        // Database, user and password are filled in by one arg call, so a percent sign in one of
        // them is not taken for a placeholder of the next.
        return QStringLiteral("Provider=MariaDB;Server=%1;Port=%2;Database=%3;User ID=%4;Password=\"%5\"")
                   .arg(peer.Server)
                   .arg(port ? port : peer.Port)
                   .arg(peer.Database, peer.User, peer.Password)
               + extra;
    }

    // Refused separates two kinds of failure. With Opened and Refused both false the server was
    // tried and the attempt failed; with Refused true the parameters were turned down beforehand.
    struct TOutcome {
        bool Opened = false;
        bool Refused = false;
        QString Error;
        bool Tls = false;
        QString Cipher;
    };

    // The connection is opened, examined and closed in one call, so only the recorded outcome
    // leaves it.
    TOutcome Open(const TConnectionParams &params)
    {
        TOutcome outcome;
        const QString name = QStringLiteral("tls-case");
        {
            // The handle and the query live in this inner scope, because both must be gone before
            // the name is removed. The same name is then free for the next call.
            QSqlDatabase db;
            outcome.Opened = OpenSqlConnection(params, name, db, &outcome.Error, &outcome.Refused);
            if (outcome.Opened) {
                // TLS is asked of the open session itself, not concluded from the options that
                // were requested.
                outcome.Tls = TlsInForce(db, &outcome.Cipher);
                QSqlQuery q(db);
                EXPECT_TRUE(q.exec(QStringLiteral("SELECT 1")) && q.next()) << "the connection works";
            }
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        return outcome;
    }

    // A string the parser rejects is reported as Refused with the parser's message, since no
    // connection was attempted.
    TOutcome Open(const QString &text)
    {
        QString error;
        const auto params = ParseConnectionString(text, &error);
        if (!params) {
            TOutcome refused;
            refused.Refused = true;
            refused.Error = error;
            return refused;
        }
        return Open(*params);
    }

    // Takes the port separately because a connection through the relay reports the relay's port,
    // not the peer's.
    QString ConnectMessagePrefix(int port) const
    {
        return QStringLiteral("Не удалось подключиться к серверу базы данных %1:%2: ").arg(peer.Server).arg(port);
    }
};

} // namespace

TEST_F(TlsOnThePeer, RequiredGivesTlsInForce)
{
    for (const QString &mode : {QStringLiteral("Required"), QStringLiteral("VerifyCA")}) {
        SCOPED_TRACE(mode.toStdString());
        // The CA is the one belonging to the peer, so both modes can complete the handshake.
        const TOutcome o = Open(PeerString(QStringLiteral(";SSL Mode=%1;SSL CA=%2").arg(mode, ca)));
        ASSERT_TRUE(o.Opened) << o.Error.toStdString();
        EXPECT_TRUE(o.Tls);
        EXPECT_FALSE(o.Cipher.isEmpty()) << "Ssl_cipher of the session";
    }
}

TEST_F(TlsOnThePeer, PlainUnlessTold)
{
    // The driver starts no TLS by itself: what SSL Mode=Required has to guard against.
    for (const QString &extra : {QString(), QStringLiteral(";SSL Mode=Disabled"), QStringLiteral(";SSL Mode=Preferred")}) {
        SCOPED_TRACE(extra.toStdString());
        // Preferred without a CA ends up unencrypted here, like no mode at all; the connection
        // must open all the same.
        const TOutcome o = Open(PeerString(extra));
        ASSERT_TRUE(o.Opened) << o.Error.toStdString();
        EXPECT_FALSE(o.Tls);
    }
    // The same mode with a CA named does use TLS, so the CA makes the difference between this case
    // and the loop above.
    const TOutcome preferred = Open(PeerString(QStringLiteral(";SSL Mode=Preferred;SSL CA=") + ca));
    ASSERT_TRUE(preferred.Opened) << preferred.Error.toStdString();
    EXPECT_TRUE(preferred.Tls) << "offered by the server and taken";
}

TEST_F(TlsOnThePeer, RequiredTlsThatCannotBeHadFailsTheConnect)
{
    const QString unrelated = dir.filePath(QStringLiteral("unrelated-ca.pem"));
    WriteFileBytes(unrelated, kUnrelatedCa);
    // Stands between the client and the real server and hides its offer of TLS. It must stay alive
    // until the last connection of this test.
    TTlsWithholdingRelay relay;
    QString error;
    ASSERT_TRUE(relay.Start(peer.Port, &error)) << error.toStdString();

    struct Case {
        const char *what;
        QString text;
        int port;
        QString message; // the whole message, or only its beginning when the driver words the rest
        bool whole;
    };
    // The first case is checked only by the beginning of its message, as the rest comes from the
    // driver. The second message is worded by the program itself and must match in full.
    const std::vector<Case> cases = {
        {"a CA that did not sign the server's certificate", PeerString(QStringLiteral(";SSL Mode=Required;SSL CA=") + unrelated),
         peer.Port, ConnectMessagePrefix(peer.Port), false},
        {"a server that offers no TLS", PeerString(QStringLiteral(";SSL Mode=Required;SSL CA=") + ca, relay.Port()), relay.Port(),
         ConnectMessagePrefix(relay.Port())
             + QStringLiteral("соединение установлено без шифрования TLS, а строка подключения требует его "
                              "(SSL Mode=Required); сервер не предлагает TLS."),
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const TOutcome o = Open(c.text);
        EXPECT_FALSE(o.Opened);
        // Opened alone would also be false for a rejected string, which would say nothing about
        // TLS.
        EXPECT_FALSE(o.Refused) << "the server was tried";
        if (c.whole) {
            EXPECT_EQ(o.Error, c.message);
        } else {
            EXPECT_TRUE(o.Error.startsWith(c.message)) << o.Error.toStdString();
        }
    }
    // Shows that the second case really passed through the relay; without this, a failure with
    // another cause could look like success.
    EXPECT_GE(relay.Withheld(), 1) << "the relay stood in for a server without TLS";

    // Preferred takes the plain connection such a server gives.
    const TOutcome preferred = Open(PeerString(QStringLiteral(";SSL Mode=Preferred;SSL CA=") + ca, relay.Port()));
    ASSERT_TRUE(preferred.Opened) << preferred.Error.toStdString();
    // The relay, server and CA are those of the failing case; only the mode differs, and it
    // accepts a session without TLS.
    EXPECT_FALSE(preferred.Tls);
}

TEST_F(TlsOnThePeer, OptionTextCannotBeExtendedThroughAFileName)
{
    // Parameters made in code, past the connection-string check: the open refuses them
    // before it reaches the server.
    struct Case {
        // A pointer to member lets one loop put a bad value into a different field each time.
        QString TConnectionParams::*field;
        QString value;
    };
    // The first two values carry a semicolon and a further option. The third has only an equals
    // sign, which is enough to be refused.
    const std::vector<Case> cases = {
        {&TConnectionParams::SslCa, ca + QStringLiteral(";UNIX_SOCKET=/tmp/elsewhere.sock")},
        {&TConnectionParams::SslCert, QStringLiteral("/tmp/c.pem;MYSQL_OPT_RECONNECT=1")},
        {&TConnectionParams::SslKey, QStringLiteral("/tmp/k=1.pem")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        // A new copy for each case, so that only the field under test is bad.
        TConnectionParams params = peer;
        // Even a mode that would settle for an unencrypted connection must not let the value
        // through.
        params.SslMode = TSslMode::Preferred;
        params.*c.field = c.value;
        const TOutcome o = Open(params);
        EXPECT_FALSE(o.Opened);
        // Tells the refusal apart from a failed connection, for instance one caused by a file that
        // does not exist.
        EXPECT_TRUE(o.Refused);
        // The message must quote the offending value, so the user can see which file name to
        // change.
        EXPECT_TRUE(o.Error.contains(c.value)) << o.Error.toStdString();
    }
}
