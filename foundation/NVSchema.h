#pragma once
// The tables of the shared database of the network mode, described once and turned
// into the statements of either database kind: an SQLite file or a MariaDB (MySQL)
// server.
//
// Every table begins with the integer key column "id", given by the database on insert;
// the rows of a record that belongs to another record carry the owner's "id" in
// "owner_id". Booleans are stored as 0/1 (readers take any non-zero value as true);
// date-time columns hold the program's day-count double (days since 1899-12-30, the
// fraction is the time of day). A short text holds up to 255 characters.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace quorvina {

enum class TSqlDialect { SQLite, MariaDB };

enum class TColumnType { Integer, Boolean, Float, DateTime, ShortText, LongText, Blob };

struct TColumnDef {
    QString Name;
    TColumnType Type;
};

struct TIndexDef {
    QString Name;         // unique over the whole schema (SQLite names indexes per database)
    QStringList Columns;
    bool Unique = false;
};

struct TTableDef {
    QString Name;
    std::vector<TColumnDef> Columns;   // "id" first
    std::vector<TIndexDef> Indexes;
};

// The key column of every table and the owner column of owned rows.
inline constexpr const char *KeyColumnName = "id";
inline constexpr const char *OwnerColumnName = "owner_id";

// Every table, in the order in which they are created.
const std::vector<TTableDef> &DatabaseSchema();
// The table of that name (letter case ignored), or nullptr.
const TTableDef *FindTableDef(const QString &name);

// The dialect of a Qt SQL driver name: QSQLITE, QMYSQL or QMARIADB; nullopt otherwise.
std::optional<TSqlDialect> DialectOfDriver(const QString &driverName);

// CREATE TABLE and CREATE INDEX statements of the whole schema, in order, without a
// trailing ";".
QStringList CreateSchemaStatements(TSqlDialect dialect);

// Creates every table and index on an open connection that holds none of them yet.
// SQLite: in one transaction. MariaDB: the tables made before a failing statement are
// dropped again. False with *error set (the failing table and the database's message).
bool CreateDatabaseSchema(QSqlDatabase &db, TSqlDialect dialect, QString *error);

// The schema's tables that the connection already holds (letter case ignored).
QStringList ExistingSchemaTables(const QSqlDatabase &db);

} // namespace quorvina
