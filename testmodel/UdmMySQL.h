#pragma once
// The web-testing database module: the connection to a web-testing centre's MySQL
// (MariaDB) database, the centre's tables and queries as data sets, and the text helpers
// that read and write the centre's texts in its own code (Windows-1251 or UTF-8).
//
// The connection is QtSql's MySQL driver on a connection of its own. Text columns are
// read as the bytes the centre stored (each text column is selected as CAST(... AS
// BINARY)) and turned into text by the centre's text mode; texts are written as bytes
// encoded the same way, so nothing is converted on the way by the server.
//
// Rows are written back by the centre's own keys: testsessions by SID, TID and PID,
// testaccounts by TestAccountID, accessaccounts by UserPID, GroupRestrictions by TID and
// GroupID; serviceconfig has none and is read-only. Every value is bound as a parameter;
// table and column names come only from the program's code.

#include "foundation/NVDataSet.h"

#include <QByteArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace quorvina {

class TServerConn;

// The centre's tables, in the module's order, and the restriction table of its queries.
inline const QString WebConfigTableName = QStringLiteral("serviceconfig");
inline const QString WebUsersTableName = QStringLiteral("accessaccounts");
inline const QString WebTestsTableName = QStringLiteral("testaccounts");
inline const QString WebSessionsTableName = QStringLiteral("testsessions");
inline const QString WebGroupRestrictionsTableName = QStringLiteral("GroupRestrictions");

// The key columns rows of a centre table are written by (empty: the table is read-only).
QStringList WebTableKeyFields(const QString &table);

// "Сбой при соединении с удаленным центром тестирования"
QString WebConnectFailedMessage();

// A data set on the centre's database: a table bound by name (opened later), or a query.
// Rows, the current row and the writing back are the common data set's; rows are written
// by the table's own keys (WebTableKeyFields), as the program sets them.
class TWebDataSet : public TNVDataSet {
public:
    TWebDataSet();

    // Binds the data set to a connection and, for a table, to its name; editable data
    // sets write their rows back by the table's keys.
    void Bind(const QString &connectionName, const QString &tableName, bool editable);
    // Closes and forgets the binding.
    void Unbind();
    bool Bound() const { return !ConnectionName().isEmpty(); }
    const QString &BoundTableName() const { return boundTable_; }
    bool Editable() const { return editable_; }

    // A bound table: every column and row. Raises EDatabaseError.
    void Open();
    // The rows of one table that meet a condition written by the program ("TID = ?"),
    // with bound values, in an optional order ("SessionStarted"); texts as bytes. Edits
    // go to that table when the data set is editable.
    void OpenWhere(const QString &table, const QString &condition, const QVariantList &values = {},
                   const QString &orderBy = QString());
    // Any SELECT the program writes; read-only, texts as the driver gives them.
    void OpenSql(const QString &sql, const QVariantList &values = {});

private:
    QString boundTable_;
    bool editable_ = false;
};

// The connection component.
class TWebConnection {
public:
    TWebConnection();
    ~TWebConnection();
    TWebConnection(const TWebConnection &) = delete;
    TWebConnection &operator=(const TWebConnection &) = delete;

    QString DatabaseName = QStringLiteral("webtesting");
    QString HostName;
    int Port = 3306;
    QString UserName;
    QString Password;
    int ConnectTimeout = 30; // seconds
    int ReadTimeout = 30;
    int WriteTimeout = 30;

    const QString &ConnectionName() const { return name_; }
    // False with the driver's reason in LastError.
    bool Open();
    void Close();
    bool Connected() const;
    QString LastError;

private:
    QString name_;
};

class TdmMySQL {
public:
    TdmMySQL() = default;
    TdmMySQL(const TdmMySQL &) = delete;
    TdmMySQL &operator=(const TdmMySQL &) = delete;

    TWebConnection mySQLDatabaseWebTesting;
    TWebDataSet mySQLTableUsers;    // accessaccounts
    TWebDataSet mySQLTableTests;    // testaccounts
    TWebDataSet mySQLTableSessions; // testsessions
    TWebDataSet mySQLTableConfig;   // serviceconfig
    TWebDataSet mySQLQuery1;        // editable result
    TWebDataSet mySQLQuery2;        // read-only use

    // Connects the centre with its first (true) or second profile and binds the tables
    // and queries (not opened). A remote host (not empty, not exactly "localhost") needs
    // the internet check first: when it fails, the no-internet warning, False, and the
    // previous connection stays. Then the previous connection is closed; no database
    // name: False without a message; a refused connection: the warning
    // "Сбой при соединении с удаленным центром тестирования" and False.
    bool ConnectWebTesting(const TServerConn *center, bool firstProfile);
    // Closes the connection (errors ignored) and unbinds; True when it is then closed.
    bool DisconnectWebTesting();
    bool IsWebTestingConnected() const { return mySQLDatabaseWebTesting.Connected(); }
};

extern TdmMySQL dmMySQL;

// Text mode 1: UTF-8 bytes; any other mode: Windows-1251 bytes.
QByteArray EncodeFieldText(const QString &text, int textMode);
// The reverse, with leading and trailing blanks removed; a value the driver gave as text
// (a result of OpenSql) is taken as it is.
QString DecodeFieldText(const QVariant &value, int textMode);

// Sets the column of the row being edited or inserted to the text's bytes in mode 0 or 1;
// other modes change nothing. Raises EDatabaseError for a missing column.
void SetTableFieldText(TWebDataSet &table, const QString &column, const QString &text, int textMode);
// The column's text of the current row by the text mode, trimmed. Raises EDatabaseError
// for a missing column.
QString GetTableFieldText(const TWebDataSet &table, const QString &column, int textMode);
QString GetDataSetFieldText(const TWebDataSet &dataSet, const QString &column, int textMode);
QString GetDataSetFieldText(const TNVDataSet &dataSet, const QString &column, int textMode);

} // namespace quorvina
