// Connection strings of the database modes: what is accepted, and what is refused with
// which message.

#include <gtest/gtest.h>

#include "foundation/NVConnectionString.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

using namespace quorvina;
using namespace quorvina::testkit;

// Runs connection strings through ParseConnectionString and compares either the parsed fields or
// the exact text of the refusal. The parser returns an optional and reports the reason through the
// error pointer, so accepted tables check the value and refused tables check the message. The SSL
// settings have their own pair of tables, because their rules depend on combinations of
// parameters. The last test is separate from parsing: it looks at file contents to tell a Jet
// database from an SQLite one.
TEST(ConnectionString, AcceptedForms)
{
    struct Case {
        QString text;
        TDatabaseProvider provider;
        QString source, server, database, user, password;
        int port;
        bool readOnly;
    };
    // Parameter names and provider values ignore letter case, blanks around "=" and ";" are
    // dropped, and a trailing ";" is allowed. Quotes let a value hold separators: "p;w=d" arrives
    // whole. MySQL yields the MariaDB provider, and Host, Initial Catalog, Uid and Pwd fill the
    // same fields as Server, Database, User ID and Password. Port is 3306 when not given, even for
    // SQLite. Both Mode=Read and Read Only=True set the read-only flag.
    const std::vector<Case> cases = {
        {QStringLiteral("Provider=SQLite;Data Source=/srv/q.sqlite"), TDatabaseProvider::SQLite,
         QStringLiteral("/srv/q.sqlite"), {}, {}, {}, {}, 3306, false},
        {QStringLiteral(" provider = sqlite ; data source = /srv/a b.sqlite ; Mode=Read ;"), TDatabaseProvider::SQLite,
         QStringLiteral("/srv/a b.sqlite"), {}, {}, {}, {}, 3306, true},
        {QStringLiteral("Provider=SQLite;Data Source=\"/srv/x;y.sqlite\";Persist Security Info=False"), TDatabaseProvider::SQLite,
         QStringLiteral("/srv/x;y.sqlite"), {}, {}, {}, {}, 3306, false},
        {QStringLiteral("Provider=MariaDB;Server=db.local;Port=3307;Database=quorvina;User ID=agent;Password=\"p;w=d\""),
         TDatabaseProvider::MariaDB, {}, QStringLiteral("db.local"), QStringLiteral("quorvina"), QStringLiteral("agent"),
         QStringLiteral("p;w=d"), 3307, false},
        {QStringLiteral("Provider=MySQL;Host=127.0.0.1;Initial Catalog=q;Uid=u;Pwd=p;Read Only=True;SSL Mode=Required;SSL CA=/etc/q/ca.pem"),
         TDatabaseProvider::MariaDB, {}, QStringLiteral("127.0.0.1"), QStringLiteral("q"), QStringLiteral("u"),
         QStringLiteral("p"), 3306, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString error;
        const auto p = ParseConnectionString(c.text, &error);
        // Must be an ASSERT: the checks below dereference the optional, which is undefined when it
        // is empty. A failure here ends the whole test, so later rows do not run.
        ASSERT_TRUE(p.has_value()) << error.toStdString();
        EXPECT_EQ(p->Provider, c.provider);
        EXPECT_EQ(p->DataSource, c.source);
        EXPECT_EQ(p->Server, c.server);
        EXPECT_EQ(p->Database, c.database);
        EXPECT_EQ(p->User, c.user);
        EXPECT_EQ(p->Password, c.password);
        EXPECT_EQ(p->Port, c.port);
        EXPECT_EQ(p->ReadOnly, c.readOnly);
    }
}

TEST(ConnectionString, RefusedForms)
{
    struct Case {
        QString text;
        QString message;
    };
    // Unknown parameters are refused rather than skipped, and the message quotes the name as
    // typed, so adding a parameter to the parser means accepting it explicitly. A Jet provider
    // gets its own message built from the data source, while another unsupported provider such as
    // SQLOLEDB gets the general one. Port 99999 is refused because it exceeds 65535, the highest
    // TCP port. SQLite needs a Data Source; MariaDB needs both Server and Database, so Server=h
    // alone fails.
    const std::vector<Case> cases = {
        {QStringLiteral("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\Q\\Quorvina4.mdb;Persist Security Info=False"),
         JetConvertFirstMessage(QStringLiteral("C:\\Q\\Quorvina4.mdb"))},
        {QStringLiteral("Provider=SQLOLEDB;Data Source=server"),
         QStringLiteral("Поставщик данных \"SQLOLEDB\" не поддерживается. Допустимы SQLite и MariaDB.")},
        {QStringLiteral("Data Source=/x.sqlite"),
         QStringLiteral("В строке подключения не указан поставщик данных (Provider). Допустимы SQLite и MariaDB.")},
        {QStringLiteral("Provider=SQLite;Data Source=/x.sqlite;Extension=/tmp/evil.so"),
         QStringLiteral("Параметр \"Extension\" строки подключения не поддерживается.")},
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;Init Command=DROP TABLE Users"),
         QStringLiteral("Параметр \"Init Command\" строки подключения не поддерживается.")},
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;Port=99999"),
         QStringLiteral("Недопустимое значение \"99999\" параметра \"Port\" строки подключения.")},
        {QStringLiteral("Provider=SQLite;Data Source=/x;Mode=Write"),
         QStringLiteral("Недопустимое значение \"Write\" параметра \"Mode\" строки подключения.")},
        {QStringLiteral("Provider=SQLite"), QStringLiteral("В строке подключения не указан файл базы данных (Data Source).")},
        {QStringLiteral("Provider=MariaDB;Server=h"),
         QStringLiteral("В строке подключения к MariaDB необходимо указать сервер (Server) и базу данных (Database).")},
        {QStringLiteral("Provider=SQLite;Data Source=\"/x"),
         QStringLiteral("Неверная строка подключения: не закрыта кавычка в значении \"Data Source\"")},
        {QStringLiteral("Provider=SQLite;garbage;Data Source=/x"),
         QStringLiteral("Неверная строка подключения: ожидается \"имя=значение\" в \"garbage\"")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString error;
        EXPECT_FALSE(ParseConnectionString(c.text, &error).has_value());
        // The whole message is compared, so any change of wording in the parser must be repeated
        // in the table.
        EXPECT_EQ(error, c.message);
    }
}

TEST(ConnectionString, SslModes)
{
    struct Case {
        QString extra;
        TSslMode mode;
        QString ca;
    };
    // No SSL Mode gives NotSet, which stays distinct from an explicit Disabled; "none" is another
    // spelling of Disabled. VerifyCA and VERIFY_CA both become Required, so the parsed result no
    // longer shows which was written. Preferred is accepted with or without a CA file, but the
    // Required rows carry one because the parser insists on it.
    const std::vector<Case> cases = {
        {QString(), TSslMode::NotSet, {}},
        {QStringLiteral(";SSL Mode=Disabled"), TSslMode::Disabled, {}},
        {QStringLiteral(";Ssl Mode=none"), TSslMode::Disabled, {}},
        {QStringLiteral(";SSL Mode=Preferred"), TSslMode::Preferred, {}},
        {QStringLiteral(";SSL Mode=Preferred;SSL CA=/etc/q/ca.pem"), TSslMode::Preferred, QStringLiteral("/etc/q/ca.pem")},
        {QStringLiteral(";SSL Mode=REQUIRED;SSL CA=\"/etc/q q/ca.pem\""), TSslMode::Required, QStringLiteral("/etc/q q/ca.pem")},
        {QStringLiteral(";SSL Mode=VerifyCA;SSL CA=/ca.pem"), TSslMode::Required, QStringLiteral("/ca.pem")},
        {QStringLiteral(";SSL Mode=VERIFY_CA;SSL CA=/ca.pem"), TSslMode::Required, QStringLiteral("/ca.pem")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.extra.toStdString());
        QString error;
        // The extra part starts with its own ";" because the common prefix ends without one.
        const auto p = ParseConnectionString(QStringLiteral("Provider=MariaDB;Server=h;Database=d") + c.extra, &error);
        ASSERT_TRUE(p.has_value()) << error.toStdString();
        EXPECT_EQ(p->SslMode, c.mode);
        EXPECT_EQ(p->SslCa, c.ca);
    }
}

// Modes the driver cannot honour, and values that would reach the driver's option text
// (";" separates its options, "=" a name from its value) with an option of their own.
TEST(ConnectionString, RefusedSslSettings)
{
    // Valid by its mode and CA, so a row that appends one parameter to it can be refused only for
    // that parameter.
    const QString base = QStringLiteral("Provider=MariaDB;Server=h;Database=d;SSL Mode=Required;SSL CA=/ca.pem");
    // Builds the expected text from the parameter name alone; the refused value is not repeated in
    // it. The name keeps the typed letter case ("ssl key"), but a run of blanks inside it shrinks
    // to one: "SSL  CA" is reported as "SSL CA".
    auto smuggled = [](const QString &name) {
        return QStringLiteral("Недопустимое значение параметра \"%1\" строки подключения: символы \";\" и \"=\" в нем не "
                              "допускаются.")
            .arg(name);
    };
    struct Case {
        QString text;
        QString message;
    };
    // Quoting makes ";" part of a value for the parser, yet SSL paths may not contain it, nor "=",
    // as "/k=1.pem" shows. The check does not depend on SSL Mode: the second row sets none.
    // Required without a CA is refused even when a certificate and key are given, and Disabled is
    // refused together with a CA. The two server-name modes get a message of their own instead of
    // the general invalid-value one.
    const std::vector<Case> cases = {
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;SSL Mode=Required;SSL CA=\"/ca.pem;UNIX_SOCKET=/tmp/s\""),
         smuggled(QStringLiteral("SSL CA"))},
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;SSL CA=\"/ca.pem;SSL_CIPHER=NULL\""), smuggled(QStringLiteral("SSL CA"))},
        {base + QStringLiteral(";SSL Cert=\"/c.pem;MYSQL_OPT_RECONNECT=1\""), smuggled(QStringLiteral("SSL Cert"))},
        {base + QStringLiteral(";ssl key=\"/k.pem;CLIENT_INTERACTIVE=TRUE\""), smuggled(QStringLiteral("ssl key"))},
        {base + QStringLiteral(";SSL Key=/k=1.pem"), smuggled(QStringLiteral("SSL Key"))},
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;SSL  CA=\";\""), smuggled(QStringLiteral("SSL CA"))},
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;SSL Mode=VerifyFull;SSL CA=/ca.pem"),
         QStringLiteral("Режим \"VerifyFull\" параметра \"SSL Mode\" не поддерживается: драйвер базы данных не сверяет имя "
                        "сервера с его сертификатом. Допустимы Disabled, Preferred, Required и VerifyCA.")},
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;SSL Mode=Verify_Identity;SSL CA=/ca.pem"),
         QStringLiteral("Режим \"Verify_Identity\" параметра \"SSL Mode\" не поддерживается: драйвер базы данных не сверяет "
                        "имя сервера с его сертификатом. Допустимы Disabled, Preferred, Required и VerifyCA.")},
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;SSL Mode=Sometimes"),
         QStringLiteral("Недопустимое значение \"Sometimes\" параметра \"SSL Mode\" строки подключения.")},
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;SSL Mode=Required"),
         QStringLiteral("Для параметра \"SSL Mode=Required\" укажите в строке подключения SSL CA — файл сертификата центра "
                        "сертификации, которым проверяется сервер: без него драйвер базы данных не включает TLS.")},
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;SSL Mode=Required;SSL Cert=/c.pem;SSL Key=/k.pem"),
         QStringLiteral("Для параметра \"SSL Mode=Required\" укажите в строке подключения SSL CA — файл сертификата центра "
                        "сертификации, которым проверяется сервер: без него драйвер базы данных не включает TLS.")},
        {QStringLiteral("Provider=MariaDB;Server=h;Database=d;SSL Mode=Disabled;SSL CA=/ca.pem"),
         QStringLiteral("Параметр \"SSL Mode=Disabled\" строки подключения не сочетается с параметрами SSL CA, SSL Cert и SSL "
                        "Key.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString error;
        EXPECT_FALSE(ParseConnectionString(c.text, &error).has_value());
        EXPECT_EQ(error, c.message);
    }
    // A password or a file of SQLite does not reach the option text: ";" and "=" are
    // theirs to hold.
    QString error;
    EXPECT_TRUE(ParseConnectionString(QStringLiteral("Provider=MariaDB;Server=h;Database=d;Password=\"a;b=c\""), &error).has_value());
    EXPECT_TRUE(ParseConnectionString(QStringLiteral("Provider=SQLite;Data Source=\"/x;y=z.sqlite\""), &error).has_value());
}

TEST(ConnectionString, JetFilesAreRecognisedByTheirHeader)
{
    QTemporaryDir dir;
    QByteArray jet(64, '\0');
    // Overwrites 15 bytes at offset 4 with 15 characters, so the length stays 64 and the signature
    // fills bytes 4 to 18. The file is named .sqlite to show that the extension does not decide.
    jet.replace(4, 15, "Standard Jet DB");
    WriteFileBytes(dir.filePath(QStringLiteral("old.sqlite")), jet);
    // 15 characters of SQLite signature plus 49 zeros give the same 64 bytes, so only the content
    // differs between the two files.
    WriteFileBytes(dir.filePath(QStringLiteral("new.sqlite")), QByteArray("SQLite format 3") + QByteArray(49, '\0'));
    EXPECT_TRUE(HasJetHeader(dir.filePath(QStringLiteral("old.sqlite"))));
    EXPECT_FALSE(HasJetHeader(dir.filePath(QStringLiteral("new.sqlite"))));
    // A file that does not exist gives false, so this result alone does not prove that the file is
    // present or is SQLite.
    EXPECT_FALSE(HasJetHeader(dir.filePath(QStringLiteral("missing"))));
}
