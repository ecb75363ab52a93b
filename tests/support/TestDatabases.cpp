#include "tests/support/TestDatabases.h"

#include "foundation/NVConnectionString.h"
#include "foundation/NVSqlConnection.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>
#include <unistd.h>

namespace quorvina::testkit {
namespace {

QString NextConnectionName()
{
    static std::atomic<int> counter{0};
    return QStringLiteral("quorvina-scratch-%1").arg(++counter);
}

QString ReplaceOption(const QString &connection, const QString &name, const QString &value)
{
    QStringList parts = connection.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString &p : parts)
        if (p.section(QLatin1Char('='), 0, 0).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            p = name + QLatin1Char('=') + value;
    return parts.join(QLatin1Char(';'));
}

// Runs work on a connection of its own to the given string; false with the reason.
template <class F> bool WithConnection(const QString &connection, QString *error, F work)
{
    const auto params = ParseConnectionString(connection, error);
    if (!params)
        return false;
    const QString name = NextConnectionName();
    bool ok = false;
    {
        QSqlDatabase db;
        ok = OpenSqlConnection(*params, name, db, error) && work(db);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

TScratchDatabase::TState TScratchDatabase::Create(TBackend backend, const QString &sqliteFile, const QString &mariaDbPrefix,
                                                  QString *message)
{
    Backend = backend;
    if (backend == TBackend::SQLite) {
        Dialect = TSqlDialect::SQLite;
        QFile::remove(sqliteFile);
        const QString name = NextConnectionName();
        bool ok = false;
        {
            QSqlDatabase db;
            ok = CreateSqliteFile(sqliteFile, name, db, message) && CreateDatabaseSchema(db, Dialect, message);
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
        ConnectionString = QStringLiteral("Provider=SQLite;Data Source=") + sqliteFile;
        return ok ? TState::Ready : TState::Failed;
    }

    Dialect = TSqlDialect::MariaDB;
    const QString server = qEnvironmentVariable("QUORVINA_TEST_MARIADB");
    if (server.isEmpty()) {
        *message = QStringLiteral("no MariaDB peer (QUORVINA_TEST_MARIADB is not set)");
        return TState::NoPeer;
    }
    const QString database = QStringLiteral("%1_%2").arg(mariaDbPrefix).arg(::getpid());
    const bool made = WithConnection(server, message, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database));
        if (!q.exec(QStringLiteral("CREATE DATABASE `%1`").arg(database))) {
            *message = q.lastError().text();
            return false;
        }
        return true;
    });
    if (!made)
        return TState::Failed;
    mariaDbName_ = database;
    ConnectionString = ReplaceOption(server, QStringLiteral("Database"), database);
    return WithConnection(ConnectionString, message, [&](QSqlDatabase &db) { return CreateDatabaseSchema(db, Dialect, message); })
               ? TState::Ready
               : TState::Failed;
}

bool TScratchDatabase::Exec(const QString &sql, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    return WithConnection(ConnectionString, error, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        if (q.exec(sql))
            return true;
        *error = q.lastError().text();
        return false;
    });
}

TScratchDatabase::~TScratchDatabase()
{
    if (mariaDbName_.isEmpty())
        return;
    QString error;
    WithConnection(qEnvironmentVariable("QUORVINA_TEST_MARIADB"), &error, [&](QSqlDatabase &db) {
        QSqlQuery q(db);
        return q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(mariaDbName_));
    });
}

} // namespace quorvina::testkit
