#include "foundation/NVSqlConnection.h"

#include "foundation/NVPath.h"

#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

namespace quorvina {

QString MissingDriverMessage(const QString &driver)
{
    return QStringLiteral("Для использования базы данных Вам потребуется предварительно установить драйвер Qt SQL %1").arg(driver);
}

namespace {

bool Prepare(const QString &driver, const QString &connectionName, QSqlDatabase &db, QString *error)
{
    if (QSqlDatabase::contains(connectionName)) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
    if (!QSqlDatabase::isDriverAvailable(driver)) {
        *error = MissingDriverMessage(driver);
        return false;
    }
    db = QSqlDatabase::addDatabase(driver, connectionName);
    return db.isValid();
}

} // namespace

bool OpenSqlConnection(const TConnectionParams &params, const QString &connectionName, QSqlDatabase &db, QString *error,
                       bool *refused)
{
    QString dummy;
    if (!error)
        error = &dummy;
    bool refusedDummy = false;
    if (!refused)
        refused = &refusedDummy;
    *refused = false;
    if (params.Provider == TDatabaseProvider::SQLite) {
        const QString file = LocalPath(params.DataSource.trimmed());
        if (!QFileInfo(file).isFile()) {
            *error = QStringLiteral("Файл базы данных \"%1\" не найден.").arg(file);
            return false;
        }
        if (HasJetHeader(file)) {
            *error = JetConvertFirstMessage(file);
            *refused = true;
            return false;
        }
        if (!Prepare(QStringLiteral("QSQLITE"), connectionName, db, error)) {
            *refused = true;
            return false;
        }
        db.setDatabaseName(file);
        db.setConnectOptions(params.ReadOnly ? QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000")
                                             : QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        if (!db.open()) {
            *error = QStringLiteral("Не удалось открыть базу данных \"%1\": %2").arg(file, db.lastError().text());
            return false;
        }
        QSqlQuery check(db); // a file that is no database fails here, not at the first real query
        if (!check.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            *error = QStringLiteral("Файл \"%1\" не является базой данных SQLite: %2").arg(file, check.lastError().text());
            db.close();
            return false;
        }
        return true;
    }

    if (!Prepare(QStringLiteral("QMYSQL"), connectionName, db, error)) {
        *refused = true;
        return false;
    }
    db.setHostName(params.Server.trimmed());
    db.setPort(params.Port);
    db.setDatabaseName(params.Database.trimmed());
    db.setUserName(params.User);
    db.setPassword(params.Password);
    QStringList options{QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(params.ConnectTimeout)};
    if (params.SslMode == QLatin1String("required"))
        options << QStringLiteral("MYSQL_OPT_SSL_ENFORCE=1");
    if (!params.SslCa.isEmpty())
        options << QStringLiteral("SSL_CA=%1").arg(params.SslCa);
    if (!params.SslCert.isEmpty())
        options << QStringLiteral("SSL_CERT=%1").arg(params.SslCert);
    if (!params.SslKey.isEmpty())
        options << QStringLiteral("SSL_KEY=%1").arg(params.SslKey);
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        *error = QStringLiteral("Не удалось подключиться к серверу базы данных %1:%2: %3")
                     .arg(params.Server)
                     .arg(params.Port)
                     .arg(db.lastError().text());
        return false;
    }
    QSqlQuery session(db);
    session.exec(QStringLiteral("SET NAMES utf8mb4"));
    if (params.ReadOnly && !session.exec(QStringLiteral("SET SESSION TRANSACTION READ ONLY"))) {
        *error = QStringLiteral("Не удалось открыть сеанс только для чтения: %1").arg(session.lastError().text());
        db.close();
        return false;
    }
    return true;
}

bool CreateSqliteFile(const QString &file, const QString &connectionName, QSqlDatabase &db, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    if (!Prepare(QStringLiteral("QSQLITE"), connectionName, db, error))
        return false;
    db.setDatabaseName(LocalPath(file));
    if (!db.open()) {
        *error = QStringLiteral("Не удалось создать базу данных \"%1\": %2").arg(file, db.lastError().text());
        return false;
    }
    return true;
}

} // namespace quorvina
