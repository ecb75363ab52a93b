// The web-testing centre's database on the MariaDB peer: connecting with the internet
// check, keeping or closing the connection, the tables bound by name, texts read and
// written byte for byte in both text modes, and rows written by the centre's own keys.
//
// Each test makes two centre databases of its own (text mode 0 in cp1251 columns, text
// mode 1 in utf8mb4 columns) from tests/peers/webtesting.sql and drops them afterwards.

#include <gtest/gtest.h>

#include "foundation/NVCodec.h"
#include "foundation/NVConnectionString.h"
#include "foundation/NVSqlConnection.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UdmInet.h"
#include "testmodel/QVTypes.h"
#include "testmodel/UdmMySQL.h"
#include "tests/support/NetworkPeers.h"
#include "tests/support/TestSupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>

#include <memory>

#include <unistd.h>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Drives the global dmMySQL against a real MariaDB server and checks the outcome from the server's
// side. The fixture keeps an admin connection of its own, with which it builds two databases and
// later reads back the bytes and rows that dmMySQL wrote. Centre(mode) describes one of them for
// ConnectWebTesting, after which a test opens the bound tables itself. dmMySQL, AppSettings and
// the dmInet timeouts are shared by the process, so TearDown disconnects and puts the settings
// back. Without a configured server the tests are skipped, or fail under CI.
const QByteArray kIvanov1251 = QByteArray::fromHex("C8E2E0EDEEE2");
// The same name takes 6 bytes in Windows-1251 and 12 in UTF-8, so a comparison of bytes cannot
// succeed under the wrong mode.
const QByteArray kIvanovUtf8 = QStringLiteral("Иванов").toUtf8();

class WebDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt loads its SQL drivers as plugins and expects an application object to exist before a
        // connection is made.
        EnsureCoreApplication();
        const QString server = qEnvironmentVariable("QUORVINA_TEST_MARIADB");
        // A missing server is an ordinary skip on a developer's machine but a failure under CI,
        // where a skip could pass unnoticed.
        if (server.isEmpty()) {
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "MariaDB peer not running (QUORVINA_TEST_MARIADB is not set)";
            GTEST_SKIP() << "no MariaDB peer (QUORVINA_TEST_MARIADB is not set)";
        }
        QString error;
        const auto parsed = ParseConnectionString(server, &error);
        ASSERT_TRUE(parsed.has_value()) << error.toStdString();
        params = *parsed;
        ASSERT_TRUE(OpenSqlConnection(params, adminName, admin, &error)) << error.toStdString();
        saved = AppSettings;
        // Tests start without a check address, so connecting to the peer brings no internet
        // warning. Those that need the check set an address of their own.
        AppSettings.InternetCheckURL.clear();
        savedConnect = dmInet.ConnectTimeoutMs;
        savedStall = dmInet.StallTimeoutMs;
        // Short limits of three seconds keep a test with an unreachable address from waiting long.
        dmInet.ConnectTimeoutMs = 3000;
        dmInet.StallTimeoutMs = 3000;
        for (int mode = 0; mode < 2; ++mode) {
            // The process id keeps parallel runs apart, and the last digit is the text mode:
            // process 4321 gets quorvina_web4321_0 and quorvina_web4321_1.
            names[mode] = QStringLiteral("quorvina_web%1_%2").arg(::getpid()).arg(mode);
            MakeCentreDatabase(names[mode], mode == 0 ? QStringLiteral("cp1251") : QStringLiteral("utf8mb4"));
        }
        // The name goes in as a hexadecimal literal, so its bytes do not depend on the admin
        // connection's character set. The second row has blanks on both sides of its name, which
        // the text tests use to tell trimming on reading from a change in the stored value.
        Exec(QStringLiteral("INSERT INTO `%1`.accessaccounts (UserPID, UserLogin, UserPassword, UserGroupID, FullUserName) "
                            "VALUES ('P1', 'ivanov', 'pw', 'G1', X'%2'), ('P2', 'petrov', '', 'G2', '  Blank  ')")
                 .arg(names[0], QString::fromLatin1(kIvanov1251.toHex())));
        // The same two rows for mode 1, with the name in UTF-8 bytes to suit the utf8mb4 columns.
        Exec(QStringLiteral("INSERT INTO `%1`.accessaccounts (UserPID, UserLogin, UserPassword, UserGroupID, FullUserName) "
                            "VALUES ('P1', 'ivanov', 'pw', 'G1', X'%2'), ('P2', 'petrov', '', 'G2', '  Blank  ')")
                 .arg(names[1], QString::fromLatin1(kIvanovUtf8.toHex())));
        for (const QString &db : names)
            Exec(QStringLiteral("INSERT INTO `%1`.serviceconfig (ActiveService, ServiceName) VALUES (1, 'centre')").arg(db));
    }

    // Also runs when SetUp stopped early, so the admin connection may be closed and the names may
    // be empty; both are checked before a database is dropped.
    void TearDown() override
    {
        // Ends the web session first, so no connection of dmMySQL is still using a database when
        // it is dropped.
        dmMySQL.DisconnectWebTesting();
        AppSettings = saved;
        dmInet.ConnectTimeoutMs = savedConnect;
        dmInet.StallTimeoutMs = savedStall;
        if (admin.isOpen())
            for (const QString &db : names)
                if (!db.isEmpty())
                    QSqlQuery(admin).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
        admin.close();
        // Qt warns that a connection is still in use if removeDatabase is called while a
        // QSqlDatabase copy refers to it, so the member is emptied first.
        admin = QSqlDatabase();
        QSqlDatabase::removeDatabase(adminName);
    }

    // Runs one statement on the admin connection. The ASSERT returns from this helper only, so a
    // caller continues with its next statement although the test is already marked as failed.
    void Exec(const QString &sql)
    {
        QSqlQuery q(admin);
        ASSERT_TRUE(q.exec(sql)) << sql.toStdString() << ": " << q.lastError().text().toStdString();
    }
    // Builds a centre database by filling the character set into the schema script and running its
    // statements one at a time. The script is cut at every semicolon, so it must not contain one
    // inside a string literal or in a comment that follows code on the same line.
    void MakeCentreDatabase(const QString &db, const QString &charset)
    {
        // Clears a database left by an earlier run that happened to have the same process id.
        Exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
        Exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET %2").arg(db, charset));
        QString schema = QString::fromUtf8(ReadFileBytes(QStringLiteral(QUORVINA_PEERS_DIR "/webtesting.sql")));
        ASSERT_FALSE(schema.isEmpty());
        schema.replace(QStringLiteral("@CHARSET@"), charset);
        QStringList lines;
        // Whole-line comments are removed before the script is split, because a semicolon inside
        // one would otherwise cut a statement in two.
        for (const QString &line : schema.split(QLatin1Char('\n')))
            if (!line.trimmed().startsWith(QLatin1String("--")))
                lines.append(line);
        // This changes the admin connection's current database and leaves it at the one made last.
        // Later statements therefore name their database explicitly.
        Exec(QStringLiteral("USE `%1`").arg(db));
        // The text after the last semicolon is usually just a line break, and running an empty
        // statement would be an error.
        for (const QString &statement : lines.join(QLatin1Char('\n')).split(QLatin1Char(';')))
            if (!statement.trimmed().isEmpty())
                Exec(statement);
    }
    // Reads one value through the admin connection. A failed query or an empty result gives a text
    // in angle brackets, which matches none of the expected values and shows the server's error in
    // the test output.
    QString Scalar(const QString &sql)
    {
        QSqlQuery q(admin);
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("<%1>").arg(q.lastError().text());
        return q.value(0).toString();
    }
    // The web connection's own view of itself.
    QString WebScalar(const QString &sql)
    {
        // The false argument stops Qt from opening the connection just because it was asked for,
        // so looking at a closed connection does not revive it.
        QSqlQuery q(QSqlDatabase::database(dmMySQL.mySQLDatabaseWebTesting.ConnectionName(), false));
        if (!q.exec(sql) || !q.next())
            return QStringLiteral("<none>");
        return q.value(0).toString();
    }
    // Describes the database of one text mode with two connection profiles. The first names a host
    // under .invalid, a domain reserved never to resolve, and the second is the real peer, so a
    // successful connection proves which profile was used. The caller owns the object and must
    // keep it alive while passing the raw pointer.
    std::unique_ptr<TServerConn> Centre(int mode) const
    {
        auto centre = std::make_unique<TServerConn>();
        TServerConn &c = *centre;
        c.Name = QStringLiteral("Центр %1").arg(mode);
        c.TextMode = std::uint8_t(mode);
        c.DatabaseName = names[mode];
        c.Host1 = QStringLiteral("first.invalid");
        c.Port1 = 1;
        c.Host2 = params.Server;
        c.Port2 = params.Port;
        c.User2 = params.User;
        c.Password2 = params.Password;
        return centre;
    }

    TConnectionParams params;
    // Does not begin with "quorvina-webtesting", the prefix by which one test counts the web
    // connections, so the admin connection is not counted with them.
    const QString adminName = QStringLiteral("quorvina-web-admin");
    QSqlDatabase admin;
    // Indexed by text mode: 0 is the cp1251 database and 1 the utf8mb4 one.
    QString names[2];
    TAppSettings saved;
    int savedConnect = 0, savedStall = 0;
    TUiHooksRecorder hooks;
};

// The second argument chooses the profile: false takes the second, which reaches the peer, and
// true takes the first, whose host is unknown.
TEST_F(WebDatabaseTest, ConnectsTheChosenProfileAndBindsTheTablesUnopened)
{
    const auto centre = Centre(1);
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(centre.get(), false));
    EXPECT_TRUE(dmMySQL.IsWebTestingConnected());
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning")).isEmpty());
    EXPECT_EQ(WebScalar(QStringLiteral("SELECT DATABASE()")), names[1]);
    // Connecting only attaches each dataset to its table. No rows are loaded until Open, so a test
    // has to open a table before reading from it.
    const std::pair<TWebDataSet *, QString> tables[] = {{&dmMySQL.mySQLTableUsers, QStringLiteral("accessaccounts")},
                                                        {&dmMySQL.mySQLTableTests, QStringLiteral("testaccounts")},
                                                        {&dmMySQL.mySQLTableSessions, QStringLiteral("testsessions")},
                                                        {&dmMySQL.mySQLTableConfig, QStringLiteral("serviceconfig")}};
    for (const auto &[table, name] : tables) {
        EXPECT_TRUE(table->Bound());
        EXPECT_EQ(table->BoundTableName(), name);
        EXPECT_FALSE(table->Active());
    }
    // The two queries differ in purpose: the first can edit and delete rows, the second only reads
    // them.
    EXPECT_TRUE(dmMySQL.mySQLQuery1.Editable());
    EXPECT_FALSE(dmMySQL.mySQLQuery2.Editable());

    dmMySQL.mySQLTableConfig.Open();
    EXPECT_EQ(dmMySQL.mySQLTableConfig.Value(QStringLiteral("ActiveService")).toInt(), 1);
    dmMySQL.mySQLTableUsers.Open();
    EXPECT_EQ(dmMySQL.mySQLTableUsers.RecordCount(), 2);

    // The first profile names an unknown host: that is the one tried.
    EXPECT_FALSE(dmMySQL.ConnectWebTesting(centre.get(), true));
    // The recorder has not been cleared since the start, so this also shows that the successful
    // connection left no warning.
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{WebConnectFailedMessage()});
    // The working connection was given up for the failed attempt; it is not restored.
    EXPECT_FALSE(dmMySQL.IsWebTestingConnected());
    EXPECT_FALSE(dmMySQL.ConnectWebTesting(nullptr, false));
}

// With a check URL that cannot be reached, only "localhost" (exactly) and an empty host
// go on to connect; every other host gets the no-internet warning and no attempt.
TEST_F(WebDatabaseTest, TheInternetCheckIsSkippedOnlyForLocalhostAndAnEmptyHost)
{
    // Nothing listens on this port, so the check fails quickly and without needing a network.
    AppSettings.InternetCheckURL = QStringLiteral("http://127.0.0.1:%1/check.txt").arg(ClosedPort());
    struct TCase {
        QString Host;
        bool Checked;
    };
    // The comparison with "localhost" is exact, so the other spellings are checked like a remote
    // host. The last case needs the test server to be configured under a host that is neither
    // empty nor exactly "localhost".
    const TCase cases[] = {{QStringLiteral("localhost"), false}, {QString(), false}, {QStringLiteral("LOCALHOST"), true},
                           {QStringLiteral("Localhost"), true},  {params.Server, true}};
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Host.toStdString());
        const auto centre = Centre(1);
        centre->Host2 = c.Host;
        // If the check looked at the first profile by mistake, it would be skipped for every case
        // and the checked ones would fail.
        centre->Host1 = QStringLiteral("localhost"); // not the profile chosen
        hooks.Events.clear();
        // The result is ignored, since whether a server answers on the local host depends on the
        // machine. Only the internet warning is judged.
        dmMySQL.ConnectWebTesting(centre.get(), false);
        const QStringList warnings = hooks.Texts(QStringLiteral("warning"));
        EXPECT_EQ(warnings.contains(NoInternetMessage()), c.Checked) << warnings.join(QLatin1Char('|')).toStdString();
        if (c.Checked) {
            // As the only message it also shows that no connection was tried, because a failed
            // attempt would add the connection warning.
            EXPECT_EQ(warnings, QStringList{NoInternetMessage()});
        }
    }
    // The check itself shows its progress.
    const auto centre = Centre(1);
    hooks.Events.clear();
    EXPECT_FALSE(dmMySQL.ConnectWebTesting(centre.get(), false));
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-begin")), 1);
    // The cursor event is recorded first, ahead of the progress display.
    EXPECT_EQ(hooks.Events.front().Kind, QStringLiteral("cursor+"));
}

// The check comes before the old connection is touched, so a failure leaves the session, its
// database and the bound tables as they were. A missing database name is handled differently:
// there the old connection is already closed.
TEST_F(WebDatabaseTest, AFailedCheckKeepsThePreviousConnection)
{
    const auto first = Centre(0);
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(first.get(), false));
    AppSettings.InternetCheckURL = QStringLiteral("http://127.0.0.1:%1/check.txt").arg(ClosedPort());
    const auto second = Centre(1);
    EXPECT_FALSE(dmMySQL.ConnectWebTesting(second.get(), false));
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{NoInternetMessage()});
    EXPECT_TRUE(dmMySQL.IsWebTestingConnected());
    // Asked through the web connection itself, this shows that the session still works and still
    // uses the first centre's database.
    EXPECT_EQ(WebScalar(QStringLiteral("SELECT DATABASE()")), names[0]);
    EXPECT_TRUE(dmMySQL.mySQLTableUsers.Bound());
}

// The counterpart to the closed port: with an address that answers, the check passes and the
// connection to the peer follows without a warning.
TEST_F(WebDatabaseTest, WithAReachableCheckTheRemoteCentreConnects)
{
    const QString http = qEnvironmentVariable("QUORVINA_TEST_HTTP");
    if (http.isEmpty()) {
        if (qEnvironmentVariable("CI") == QLatin1String("true"))
            FAIL() << "HTTP peer not running";
        GTEST_SKIP() << "HTTP peer not running";
    }
    AppSettings.InternetCheckURL = http + QStringLiteral("/check.txt");
    const auto centre = Centre(0);
    EXPECT_TRUE(dmMySQL.ConnectWebTesting(centre.get(), false));
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning")).isEmpty());
}

TEST_F(WebDatabaseTest, NoDatabaseNameIsFalseWithoutAMessage)
{
    const auto centre = Centre(0);
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(centre.get(), false));
    // Changes the same object that has just connected, so the missing name is the only difference
    // between the two attempts.
    centre->DatabaseName.clear();
    hooks.Events.clear();
    EXPECT_FALSE(dmMySQL.ConnectWebTesting(centre.get(), false));
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning")).isEmpty());
    EXPECT_TRUE(hooks.Texts(QStringLiteral("information")).isEmpty());
    EXPECT_FALSE(dmMySQL.IsWebTestingConnected()); // the earlier connection was closed first
}

TEST_F(WebDatabaseTest, AWrongPasswordGetsTheConnectionWarning)
{
    const auto centre = Centre(0);
    centre->Password2 = QStringLiteral("not-the-password");
    EXPECT_FALSE(dmMySQL.ConnectWebTesting(centre.get(), false));
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{WebConnectFailedMessage()});
    EXPECT_FALSE(dmMySQL.IsWebTestingConnected());
    // No recorded message may show the configured password. The peer account needs a non-empty
    // one, since every text contains the empty string.
    for (const TUiHooksRecorder::TEvent &e : hooks.Events)
        EXPECT_FALSE(e.Text.contains(params.Password));
}

TEST_F(WebDatabaseTest, ASecondConnectLeavesOnlyTheSecondConnection)
{
    const auto first = Centre(0);
    const auto second = Centre(1);
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(first.get(), false));
    // The server's own number for the first session has to be read now, while that session is
    // still the current one.
    const QString firstId = WebScalar(QStringLiteral("SELECT CONNECTION_ID()"));
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(second.get(), false));
    EXPECT_EQ(WebScalar(QStringLiteral("SELECT DATABASE()")), names[1]);
    // Counts Qt's registered connections by prefix. A leftover first connection would make this 2.
    int webConnections = 0;
    for (const QString &name : QSqlDatabase::connectionNames())
        webConnections += name.startsWith(QLatin1String("quorvina-webtesting"));
    EXPECT_EQ(webConnections, 1);
    // The server no longer holds the first session.
    QElapsedTimer clock;
    // The server may take a moment to drop a closed session, so its process list is asked every 50
    // milliseconds for up to three seconds. The check after the loop uses the last answer, which
    // also reports a query error.
    clock.start();
    QString count;
    do {
        count = Scalar(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = %1").arg(firstId));
        if (count == QLatin1String("0"))
            break;
        QThread::msleep(50);
    } while (clock.elapsed() < 3000);
    EXPECT_EQ(count, QStringLiteral("0"));
}

// Иванов read and written byte for byte: mode 0 as Windows-1251, mode 1 as UTF-8.
TEST_F(WebDatabaseTest, TextsAreReadAndWrittenByteForByteInBothModes)
{
    struct TMode {
        int Mode;
        QByteArray Stored;
        QByteArray Written; // Петров in the mode's code
    };
    // Each entry holds the bytes SetUp stored and the bytes expected after the edit, so the same
    // steps serve both modes.
    const TMode modes[] = {{0, kIvanov1251, ToCp1251(u"Петров")}, {1, kIvanovUtf8, QStringLiteral("Петров").toUtf8()}};
    for (const TMode &m : modes) {
        SCOPED_TRACE(m.Mode);
        const auto centre = Centre(m.Mode);
        ASSERT_TRUE(dmMySQL.ConnectWebTesting(centre.get(), false));
        TWebDataSet &users = dmMySQL.mySQLTableUsers;
        users.Open();
        ASSERT_EQ(users.Value(QStringLiteral("UserPID")).toByteArray(), QByteArray("P1"));
        // The raw bytes are compared before any decoding, which separates a fault in the
        // connection's character set from one in the text conversion.
        EXPECT_EQ(users.Value(QStringLiteral("FullUserName")).toByteArray(), m.Stored);
        EXPECT_EQ(GetTableFieldText(users, QStringLiteral("FullUserName"), m.Mode), QStringLiteral("Иванов"));
        // Plain ASCII has the same bytes in both modes and must read the same.
        EXPECT_EQ(GetTableFieldText(users, QStringLiteral("UserLogin"), m.Mode), QStringLiteral("ivanov"));

        users.Edit();
        SetTableFieldText(users, QStringLiteral("FullUserName"), QStringLiteral("Петров"), m.Mode);
        users.Post();
        // HEX is worked out on the server, so the admin connection's own character set cannot
        // alter the result.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT HEX(FullUserName) FROM `%1`.accessaccounts WHERE UserPID = 'P1'").arg(names[m.Mode])),
                  QString::fromLatin1(m.Written.toHex().toUpper()));
        // The other row must be untouched, outer blanks included: the edit reached one row only.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT HEX(FullUserName) FROM `%1`.accessaccounts WHERE UserPID = 'P2'").arg(names[m.Mode])),
                  QString::fromLatin1(QByteArray("  Blank  ").toHex().toUpper()));
        // Opened again so that the text comes from the server and not from the edited record in
        // memory.
        users.Open();
        EXPECT_EQ(GetTableFieldText(users, QStringLiteral("FullUserName"), m.Mode), QStringLiteral("Петров"));
        users.Next();
        // The blanks are still stored, as checked above, so they are trimmed when the text is
        // read.
        EXPECT_EQ(GetTableFieldText(users, QStringLiteral("FullUserName"), m.Mode), QStringLiteral("Blank"));
    }
}

// Older centres keep their texts in columns declared latin1 whatever the bytes are: the
// text mode, not the column's declared character set, says how to read them.
TEST_F(WebDatabaseTest, TheTextModeDecidesEvenInColumnsDeclaredLatin1)
{
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode);
        // Through VARBINARY the stored bytes stay as they are.
        Exec(QStringLiteral("ALTER TABLE `%1`.accessaccounts MODIFY FullUserName VARBINARY(255)").arg(names[mode]));
        // Going straight from cp1251 or utf8mb4 to latin1 would make the server convert the
        // characters. From a binary column there is nothing to convert, so the bytes only receive
        // a new label.
        Exec(QStringLiteral("ALTER TABLE `%1`.accessaccounts MODIFY FullUserName VARCHAR(255) CHARACTER SET latin1").arg(names[mode]));
        // Confirms that both column changes kept the bytes; otherwise the reads below would test
        // the wrong data.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT HEX(FullUserName) FROM `%1`.accessaccounts WHERE UserPID = 'P1'").arg(names[mode])),
                  QString::fromLatin1((mode == 0 ? kIvanov1251 : kIvanovUtf8).toHex().toUpper()));
        const auto centre = Centre(mode);
        ASSERT_TRUE(dmMySQL.ConnectWebTesting(centre.get(), false));
        TWebDataSet &users = dmMySQL.mySQLTableUsers;
        users.Open();
        EXPECT_EQ(GetTableFieldText(users, QStringLiteral("FullUserName"), mode), QStringLiteral("Иванов"));
        users.Edit();
        SetTableFieldText(users, QStringLiteral("FullUserName"), QStringLiteral("Пётр"), mode);
        users.Post();
        // The write follows the text mode as well: the four letters become 4 bytes in mode 0 and 8
        // in mode 1, although the column is declared latin1.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT HEX(FullUserName) FROM `%1`.accessaccounts WHERE UserPID = 'P1'").arg(names[mode])),
                  QString::fromLatin1(EncodeFieldText(QStringLiteral("Пётр"), mode).toHex().toUpper()));
    }
}

// Reads UTF-8 text with the wrong mode and shows that no byte is lost. The 12 bytes become 12
// characters, and encoding them again gives the same 12 bytes. One of them is 0x98, which
// Windows-1251 leaves without a character, so the conversion has to carry even that byte through.
TEST_F(WebDatabaseTest, ModeZeroLeavesUtf8BytesAsTheyAre)
{
    const auto centre = Centre(1);
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(centre.get(), false));
    dmMySQL.mySQLTableUsers.Open();
    const QString asBytes = GetTableFieldText(dmMySQL.mySQLTableUsers, QStringLiteral("FullUserName"), 0);
    EXPECT_EQ(ToCp1251(asBytes), kIvanovUtf8);
    EXPECT_EQ(EncodeFieldText(asBytes, 0), kIvanovUtf8);
}

TEST_F(WebDatabaseTest, OtherModesChangeNothingAndMissingColumnsRaise)
{
    const auto centre = Centre(0);
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(centre.get(), false));
    TWebDataSet &users = dmMySQL.mySQLTableUsers;
    users.Open();
    users.Edit();
    // Mode 2 is neither of the two text modes, so the call leaves the field alone and raises
    // nothing.
    SetTableFieldText(users, QStringLiteral("FullUserName"), QStringLiteral("Сидоров"), 2);
    EXPECT_EQ(users.Value(QStringLiteral("FullUserName")).toByteArray(), kIvanov1251);
    EXPECT_THROW(SetTableFieldText(users, QStringLiteral("NoSuchColumn"), QStringLiteral("x"), 0), EDatabaseError);
    // Ends the edit without writing, so the row on the server keeps its values.
    users.Cancel();
    EXPECT_THROW(GetTableFieldText(users, QStringLiteral("NoSuchColumn"), 1), EDatabaseError);
    // An empty field name is treated like an unknown column and raises too.
    EXPECT_THROW(GetDataSetFieldText(users, QString(), 1), EDatabaseError);

    // The configuration table has no key to write by.
    dmMySQL.mySQLTableConfig.Open();
    // The table can be opened and read; the refusal comes at Edit, before any value could be
    // changed.
    EXPECT_THROW(dmMySQL.mySQLTableConfig.Edit(), EDatabaseError);
}

// Sessions are written by SID, TID and PID: an edit reaches its own row and no other.
TEST_F(WebDatabaseTest, RowsAreWrittenByTheCentresOwnKeys)
{
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode);
        const auto centre = Centre(mode);
        ASSERT_TRUE(dmMySQL.ConnectWebTesting(centre.get(), false));
        TWebDataSet &sessions = dmMySQL.mySQLTableSessions;
        sessions.Open();
        ASSERT_TRUE(sessions.IsEmpty());
        static const char raw[] = "\x00\x01\xFF session data";
        // The data starts with a zero byte, so the length is taken from the array less its closing
        // zero: 3 + 13 = 16 bytes. Built from the pointer alone, the value would end at once and
        // be empty.
        const QByteArray blob(raw, qsizetype(sizeof raw - 1));
        // The two sessions share TID and PID and differ in SID only, so a write that left SID out
        // of its key would change both rows.
        for (const char *sid : {"S-1", "S-2"}) {
            sessions.Append();
            SetTableFieldText(sessions, QStringLiteral("SID"), QString::fromLatin1(sid), mode);
            SetTableFieldText(sessions, QStringLiteral("TID"), QStringLiteral("Тест-1"), mode);
            SetTableFieldText(sessions, QStringLiteral("PID"), QStringLiteral("Иванов"), mode);
            sessions.SetValue(QStringLiteral("Completeness"), 10);
            sessions.SetValue(QStringLiteral("SessionData"), blob);
            sessions.Post();
        }
        // After the appends the dataset is no longer at its first record, so it is moved back to
        // S-1 before the edit.
        ASSERT_TRUE(sessions.MoveTo(0));
        sessions.Edit();
        sessions.SetValue(QStringLiteral("Completeness"), 100);
        sessions.SetValue(QStringLiteral("SessionData"), QByteArray("final"));
        sessions.Post();
        // Gathers both rows into one ordered text, so a wrong value in either row shows up in a
        // single comparison.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT GROUP_CONCAT(CONCAT(SID, '=', Completeness) ORDER BY SID) FROM `%1`.testsessions")
                             .arg(names[mode])),
                  QStringLiteral("S-1=100,S-2=10"));
        // The columns that make up the key are encoded by the text mode like any other text.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT HEX(PID) FROM `%1`.testsessions WHERE SID = 'S-2'").arg(names[mode])),
                  QString::fromLatin1(EncodeFieldText(QStringLiteral("Иванов"), mode).toHex().toUpper()));

        // A query on the same table, by a bound value, reads the blob and deletes by key.
        TWebDataSet &query = dmMySQL.mySQLQuery1;
        query.OpenWhere(WebSessionsTableName, QStringLiteral("TID = ? AND Completeness < ?"),
                        {EncodeFieldText(QStringLiteral("Тест-1"), mode), 100});
        // S-1 now stands at 100 and fails the "less than 100" condition, which leaves S-2 with 10.
        // The TID is bound as encoded bytes, because that is how it is stored.
        ASSERT_EQ(query.RecordCount(), 1);
        EXPECT_EQ(GetDataSetFieldText(query, QStringLiteral("SID"), mode), QStringLiteral("S-2"));
        EXPECT_EQ(query.Value(QStringLiteral("SessionData")).toByteArray(), blob);
        query.Delete();
        // One row remains, so the delete removed the selected session and not both rows that share
        // the TID.
        EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM `%1`.testsessions").arg(names[mode])), QStringLiteral("1"));

        // A test row takes its key from the server.
        TWebDataSet &tests = dmMySQL.mySQLTableTests;
        tests.Open();
        tests.Append();
        SetTableFieldText(tests, QStringLiteral("TID"), QStringLiteral("T1"), mode);
        SetTableFieldText(tests, QStringLiteral("TestName"), QStringLiteral("Проверка знаний"), mode);
        tests.Post();
        // TestAccountID was never set here, so a positive value means that Post brought the key
        // made by the server back into the record.
        const int id = tests.Value(QStringLiteral("TestAccountID")).toInt();
        EXPECT_GT(id, 0);
        // The second edit follows without reopening the table, so it can find its row only by the
        // key just fetched.
        tests.Edit();
        tests.SetValue(QStringLiteral("FileSize"), 1234);
        tests.Post();
        EXPECT_EQ(Scalar(QStringLiteral("SELECT FileSize FROM `%1`.testaccounts WHERE TestAccountID = %2").arg(names[mode]).arg(id)),
                  QStringLiteral("1234"));

        // The read-only query refuses edits.
        dmMySQL.mySQLQuery2.OpenWhere(WebTestsTableName, QStringLiteral("TestAccountID = ?"), {id});
        ASSERT_EQ(dmMySQL.mySQLQuery2.RecordCount(), 1);
        EXPECT_EQ(GetDataSetFieldText(dmMySQL.mySQLQuery2, QStringLiteral("TestName"), mode), QStringLiteral("Проверка знаний"));
        // The row is there and was read correctly, so the exception comes from the query being
        // read-only and not from an empty result.
        EXPECT_THROW(dmMySQL.mySQLQuery2.Edit(), EDatabaseError);
    }
}

// After disconnecting, the tables are no longer bound and opening one raises an error. A second
// disconnect still returns true, which lets TearDown call it whether or not a test has connected.
TEST_F(WebDatabaseTest, DisconnectCloses)
{
    const auto centre = Centre(0);
    ASSERT_TRUE(dmMySQL.ConnectWebTesting(centre.get(), false));
    EXPECT_TRUE(dmMySQL.DisconnectWebTesting());
    EXPECT_FALSE(dmMySQL.IsWebTestingConnected());
    EXPECT_FALSE(dmMySQL.mySQLTableUsers.Bound());
    EXPECT_THROW(dmMySQL.mySQLTableUsers.Open(), EDatabaseError);
    EXPECT_TRUE(dmMySQL.DisconnectWebTesting());
}

} // namespace
