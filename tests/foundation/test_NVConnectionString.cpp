// Connection strings of the database modes: what is accepted, and what is refused with
// which message.

#include <gtest/gtest.h>

#include "foundation/NVConnectionString.h"
#include "tests/support/TestSupport.h"

#include <QTemporaryDir>

using namespace quorvina;
using namespace quorvina::testkit;

TEST(ConnectionString, AcceptedForms)
{
    struct Case {
        QString text;
        TDatabaseProvider provider;
        QString source, server, database, user, password;
        int port;
        bool readOnly;
    };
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
        {QStringLiteral("Provider=MySQL;Host=127.0.0.1;Initial Catalog=q;Uid=u;Pwd=p;Read Only=True;SSL Mode=Required"),
         TDatabaseProvider::MariaDB, {}, QStringLiteral("127.0.0.1"), QStringLiteral("q"), QStringLiteral("u"),
         QStringLiteral("p"), 3306, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString error;
        const auto p = ParseConnectionString(c.text, &error);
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
        EXPECT_EQ(error, c.message);
    }
}

TEST(ConnectionString, JetFilesAreRecognisedByTheirHeader)
{
    QTemporaryDir dir;
    QByteArray jet(64, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    WriteFileBytes(dir.filePath(QStringLiteral("old.sqlite")), jet);
    WriteFileBytes(dir.filePath(QStringLiteral("new.sqlite")), QByteArray("SQLite format 3") + QByteArray(49, '\0'));
    EXPECT_TRUE(HasJetHeader(dir.filePath(QStringLiteral("old.sqlite"))));
    EXPECT_FALSE(HasJetHeader(dir.filePath(QStringLiteral("new.sqlite"))));
    EXPECT_FALSE(HasJetHeader(dir.filePath(QStringLiteral("missing"))));
}
