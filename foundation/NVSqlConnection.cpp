/*
 * Opens SQLite files and MariaDB or MySQL servers through QtSql and hands the open connection back
 * in the caller's db. Both ways of opening register the connection name afresh through Prepare,
 * then set the database name and any options, and only then call open(), because the driver takes
 * its options at that moment. Checks that need no connection (file present, Jet header, SSL
 * settings) come before open(). Those that need one (a first query, TLS in force, the read-only
 * session) come after it and close the connection again when they fail.
 */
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
    // The caller's db may still hold the earlier connection of this name, and Qt wants no
    // QSqlDatabase object using a connection while it is removed. Emptying db first lets that copy
    // go; copies kept elsewhere stop working once the name is removed.
    if (QSqlDatabase::contains(connectionName)) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connectionName);
    }
    // Asked before addDatabase, which for an unknown driver returns only an invalid object and no
    // text that could be shown.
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
    // Null out-pointers are aimed at locals, so every branch below can write through them without
    // asking.
    QString dummy;
    if (!error)
        error = &dummy;
    bool refusedDummy = false;
    if (!refused)
        refused = &refusedDummy;
    *refused = false;
    if (params.Provider == TDatabaseProvider::SQLite) {
        const QString file = LocalPath(params.DataSource.trimmed());
        // SQLite creates a missing file on open, so a mistyped path would turn into a new empty
        // database without this test. isFile() also turns away a folder.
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
        // Must be set before open(). With the timeout, a statement that meets another connection's
        // lock waits up to 5000 ms before it fails.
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
    const auto connectFailed = [&](const QString &reason) {
        return QStringLiteral("Не удалось подключиться к серверу базы данных %1:%2: %3").arg(params.Server).arg(params.Port).arg(reason);
    };

    // The driver's option text: "NAME=value" joined by ";". The SSL options are the
    // driver's own (SSL_CA, SSL_CERT, SSL_KEY); it has none that makes TLS mandatory.
    QStringList options{QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1").arg(params.ConnectTimeout)};
    const std::pair<const char *, const QString *> sslFiles[] = {
        {"SSL_CA", &params.SslCa}, {"SSL_CERT", &params.SslCert}, {"SSL_KEY", &params.SslKey}};
    for (const auto &[option, value] : sslFiles) {
        const QString file = value->trimmed();
        if (file.isEmpty())
            continue;
        // The driver splits its option text at ";" and "=", so a file named "a.pem;X=1" would be
        // read as two options.
        if (!IsSafeDriverOptionValue(file)) {
            *error = QStringLiteral("Недопустимое имя файла \"%1\" в параметрах SSL строки подключения: символы \";\" и \"=\" "
                                    "в нем не допускаются.")
                         .arg(file);
            *refused = true;
            return false;
        }
        if (params.SslMode == TSslMode::Disabled) {
            *error = QStringLiteral("Параметр \"SSL Mode=Disabled\" строки подключения не сочетается с параметрами SSL CA, "
                                    "SSL Cert и SSL Key.");
            *refused = true;
            return false;
        }
        // With a timeout of 10 and only SslCa set to "ca.pem", the joined text becomes
        // "MYSQL_OPT_CONNECT_TIMEOUT=10;SSL_CA=ca.pem".
        options << QString::fromLatin1(option) + QLatin1Char('=') + file;
    }
    const bool tlsRequired = params.SslMode == TSslMode::Required;
    // Decided before open(), so a connection string that cannot meet its own demand never reaches
    // the server.
    if (tlsRequired && params.SslCa.trimmed().isEmpty()) {
        *error = QStringLiteral("Для параметра \"SSL Mode=Required\" укажите в строке подключения SSL CA — файл сертификата "
                                "центра сертификации, которым проверяется сервер: без него драйвер базы данных не включает TLS.");
        *refused = true;
        return false;
    }
    db.setConnectOptions(options.join(QLatin1Char(';')));
    if (!db.open()) {
        *error = connectFailed(db.lastError().text());
        return false;
    }
    // This can be asked only of an open connection. open() has succeeded by now, so lastError()
    // has nothing to report and the reason is a fixed text.
    if (tlsRequired && !TlsInForce(db)) {
        db.close();
        *error = connectFailed(QStringLiteral("соединение установлено без шифрования TLS, а строка подключения требует его "
                                              "(SSL Mode=Required); сервер не предлагает TLS."));
        return false;
    }
    QSqlQuery session(db);
    // utf8mb4 carries characters of four bytes, which the server's three-byte utf8 cannot hold.
    session.exec(QStringLiteral("SET NAMES utf8mb4"));
    // The setting belongs to the session, so it has to be sent again for each new connection. If
    // the server rejects it, the connection is closed rather than handed over writable.
    if (params.ReadOnly && !session.exec(QStringLiteral("SET SESSION TRANSACTION READ ONLY"))) {
        *error = QStringLiteral("Не удалось открыть сеанс только для чтения: %1").arg(session.lastError().text());
        db.close();
        return false;
    }
    return true;
}

bool TlsInForce(const QSqlDatabase &db, QString *cipher)
{
    if (!db.isOpen())
        return false;
    QSqlQuery status(db);
    // The answer is one row of variable name and value, hence value(1) below. A failed query or a
    // missing row counts as no TLS, so doubt leads to refusal where TLS is required.
    if (!status.exec(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'")) || !status.next())
        return false;
    const QString name = status.value(1).toString().trimmed();
    status.finish();
    if (cipher)
        *cipher = name;
    return !name.isEmpty();
}

bool CreateSqliteFile(const QString &file, const QString &connectionName, QSqlDatabase &db, QString *error)
{
    QString dummy;
    if (!error)
        error = &dummy;
    // Relies on SQLite creating a missing file on open. A file that already exists is opened with
    // its contents kept, not emptied, and no test query is run on it.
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
