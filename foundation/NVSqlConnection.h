#pragma once
// Opening a database named by a connection string through QtSql (SQLite, or MariaDB and
// MySQL through the QMYSQL driver).

#include "foundation/NVConnectionString.h"

#include <QSqlDatabase>
#include <QString>

namespace quorvina {

// Opens a connection under the given Qt connection name (replacing one of that name).
// SQLite: the file must exist (it is never created here) and must not be a Jet file;
// read-only opens it read-only. MariaDB: read-only makes the session read-only; an SSL
// file name holding ";" or "=" is refused before anything is sent; with SSL Mode
// Required the connection is closed again and the open fails when TLS is not in force
// on it (the driver falls back to a plain connection when the server offers no TLS).
// False with *error set to the message for the person; *refused is set when the program
// itself refuses the database (a Jet file, a missing driver) rather than failing to reach it.
bool OpenSqlConnection(const TConnectionParams &params, const QString &connectionName, QSqlDatabase &db, QString *error,
                       bool *refused = nullptr);
// True when the open MariaDB connection runs over TLS (its session status Ssl_cipher is
// not empty); *cipher receives the cipher's name.
bool TlsInForce(const QSqlDatabase &db, QString *cipher = nullptr);

// Opens a new SQLite file for writing, creating it (the schema tool).
bool CreateSqliteFile(const QString &file, const QString &connectionName, QSqlDatabase &db, QString *error);

// The message naming a missing Qt SQL driver.
QString MissingDriverMessage(const QString &driver);

} // namespace quorvina
