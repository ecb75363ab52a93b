#pragma once
// Opening a database named by a connection string through QtSql (SQLite, or MariaDB and
// MySQL through the QMYSQL driver).

#include "foundation/NVConnectionString.h"

#include <QSqlDatabase>
#include <QString>

namespace quorvina {

// Opens a connection under the given Qt connection name (replacing one of that name).
// SQLite: the file must exist (it is never created here) and must not be a Jet file;
// read-only opens it read-only. MariaDB: read-only makes the session read-only.
// False with *error set to the message for the person; *refused is set when the program
// itself refuses the database (a Jet file, a missing driver) rather than failing to reach it.
bool OpenSqlConnection(const TConnectionParams &params, const QString &connectionName, QSqlDatabase &db, QString *error,
                       bool *refused = nullptr);
// Opens a new SQLite file for writing, creating it (the schema tool).
bool CreateSqliteFile(const QString &file, const QString &connectionName, QSqlDatabase &db, QString *error);

// The message naming a missing Qt SQL driver.
QString MissingDriverMessage(const QString &driver);

} // namespace quorvina
