#pragma once
// Database access of the two database storage modes: the one connection, the
// configuration data set, the pool of eight short-lived queries, the six data sets the
// shell keeps open, typed column helpers with defaults, table helpers, the loader of
// record collections and the read-only check.

#include "foundation/NVConnectionString.h"
#include "foundation/NVDataSet.h"

#include <QString>
#include <QVariant>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quorvina {

class TNorvaneCollection;

inline constexpr int kPoolSize = 8;

// The one connection.
class TNVConnection {
public:
    TNVConnection();
    ~TNVConnection();
    const QString &Name() const { return name_; } // the Qt connection name
    bool Connected() const;
    bool ReadOnly() const { return readOnly_; }
    TDatabaseProvider Provider() const { return provider_; }
    QString ConnectionString;
    // The reason of the last failed open ("" after a success).
    QString LastError;
    // False with the reason in LastError; *refused as OpenSqlConnection sets it.
    bool Open(const TConnectionParams &params, bool *refused = nullptr);
    void Close();

private:
    QString name_;
    bool readOnly_ = false;
    TDatabaseProvider provider_ = TDatabaseProvider::SQLite;
};

// The data module's objects; they exist from CreateDataObjects to FreeDataObjects.
struct TdmDB {
    std::unique_ptr<TNVConnection> DBConnection;
    std::unique_ptr<TNVDataSet> ConfigurationDataSet;
    std::array<std::unique_ptr<TNVDataSet>, kPoolSize> PooledQueries;
    std::array<bool, kPoolSize> PoolBusy{};
    std::unique_ptr<TNVDataSet> UsersDataSet, TestsDataSet, SessionsDataSet, ActionsDataSet, AccessProfilesDataSet,
        AccessAccountsDataSet;
    bool DataObjectsCreated = false;
    // Counts the creations of the data objects, so a query taken from an earlier set is
    // told from one of the current set.
    std::uint64_t Generation = 0;
    // Pooled queries that were still handed out when FreeDataObjects ran (a message let
    // run inside a database step can leave the network mode): closed and bound to a
    // connection that no longer exists, they stay alive until their holder gives them
    // back, so the holder never works on a freed object.
    std::vector<std::unique_ptr<TNVDataSet>> Retired;
};

extern TdmDB dmDB;
inline const QString KeyFieldName = QStringLiteral("id");

// " Временная перегрузка при обращении к базе данных.\r В настоящее время ..."
QString DatabaseOverloadMessage();

// ---- connection and data objects
bool ConnectDataBase();
bool CreateDataObjects();
void FreeDataObjects();
// Parses and opens; a refused string or a missing driver is shown to the person, a
// connection that cannot be opened gives False with the reason in LastError.
bool OpenConnection(TNVConnection *connection, const QString &connectionString);
bool TableExists(const QString &tableName, const TNVConnection *connection);

// ---- pool (slots 1 to 8)
TNVDataSet *AcquireQuery(int &slot);
bool ReleaseQuery(int slot);

// Takes a pooled query for its lifetime and gives it back on every way out. Query() is
// null when all eight were busy (the overload message was then shown). Without data
// objects there is no pool to be overloaded: Query() is then a query bound to no
// connection, whose every use raises "Нет соединения с базой данных", as does a query
// held while FreeDataObjects ran. Giving back a query of an earlier set of data objects
// touches nothing of the current set (its slot may belong to another user by then).
class TPooledQuery {
public:
    TPooledQuery();
    ~TPooledQuery();
    TPooledQuery(const TPooledQuery &) = delete;
    TPooledQuery &operator=(const TPooledQuery &) = delete;
    TNVDataSet *Query() const { return query_; }
    int Slot() const { return slot_; }

private:
    TNVDataSet *query_ = nullptr;
    int slot_ = 0;
    std::uint64_t generation_ = 0;
    std::unique_ptr<TNVDataSet> unconnected_;
};

// ---- queries and tables
bool OpenQuery(TNVDataSet *query, const QString &sql, const QVariantList &values = {}, const QString &table = QString());
bool OpenTable(TNVDataSet *dataSet, const QString &tableName);
// Deletes every row (the callback first sees each) in one transaction: on any error the
// table is left as it was and the result is False.
bool ClearTable(const QString &tableName, const std::function<void(const QVariant &)> &perRow = {}, const QVariant &userValue = {});
bool LoadCollectionFromTable(const QString &tableName, int ownerId, TNorvaneCollection *collection, const QString &keyColumn);

// ---- column helpers (a column is present when the data set has it, letter case ignored)
bool GetFieldBoolean(const TNVDataSet *dataSet, const QString &column, bool defaultValue);
std::int32_t GetFieldInteger(const TNVDataSet *dataSet, const QString &column, std::int32_t defaultValue);
double GetFieldFloat(const TNVDataSet *dataSet, const QString &column, double defaultValue);
QString GetFieldString(const TNVDataSet *dataSet, const QString &column, const QString &defaultValue);
bool GetMainFieldBoolean(const QString &column, bool defaultValue);
QString GetMainFieldString(const QString &column, const QString &defaultValue);
std::int32_t GetMainFieldInteger(const QString &column, std::int32_t defaultValue);
bool SetFieldBoolean(TNVDataSet *dataSet, const QString &column, bool value);
bool SetFieldInteger(TNVDataSet *dataSet, const QString &column, std::int32_t value);
bool SetFieldFloat(TNVDataSet *dataSet, const QString &column, double value);
bool SetFieldString(TNVDataSet *dataSet, const QString &column, const QString &text);
void SetFieldStringOrNull(TNVDataSet *dataSet, const QString &column, const QString &text);

// ---- NULL-aware column readers, for rows whose columns may be missing or NULL (tables
// written by other programs, columns added later): such a column gives the default,
// where the helpers above would read NULL as 0 or an empty text.
// True when the data set has the column and its value is not NULL.
bool ColumnPresent(const TNVDataSet *dataSet, const QString &column);
bool ColumnBoolean(const TNVDataSet *dataSet, const QString &column, bool defaultValue);
std::int32_t ColumnInteger(const TNVDataSet *dataSet, const QString &column, std::int32_t defaultValue);
double ColumnFloat(const TNVDataSet *dataSet, const QString &column, double defaultValue);
// Trimmed of blanks, as GetFieldString.
QString ColumnString(const TNVDataSet *dataSet, const QString &column, const QString &defaultValue = QString());

// ---- read-only check
bool IsConnectionWritable();
bool IsStorageWritable();
bool CheckStorageReadOnly(bool showMessage);

} // namespace quorvina
