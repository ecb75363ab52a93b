/*
 * Keeps the one database connection and the data sets bound to it by its Qt name, and hands pooled
 * queries out for short use. ConnectDataBase settles the storage mode and the connection string,
 * replaces the data objects and opens the connection; the table, column and read-only helpers then
 * work on the global dmDB or on a data set given to them. A pooled query passes through
 * TPooledQuery, which takes a slot on construction and gives it back on destruction. The
 * Generation count links the two halves: it tells a holder whether its slot still belongs to the
 * set of objects it was taken from.
 */
#include "foundation/UdmDB.h"

#include "foundation/NVSqlConnection.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UiHooks.h"
#include "foundation/UStorageFiles.h"

#include <QSqlDatabase>
#include <QSqlError>

#include <algorithm>
#include <atomic>

namespace quorvina {

TdmDB dmDB;

QString DatabaseOverloadMessage()
{
    return QStringLiteral(" Временная перегрузка при обращении к базе данных.\r В настоящее время Ваш запрос не может быть выполнен.");
}

namespace {
const QString kNotDefined = QStringLiteral("Соединение с сетевым сервисом тестирования не определено");
} // namespace

// ---------------------------------------------------------------------------------------
// Connection

TNVConnection::TNVConnection()
{
    // The counter is shared by all instances, so two connections alive at once never register the
    // same Qt name; the first one is "quorvina-db-1".
    static std::atomic<int> counter{0};
    name_ = QStringLiteral("quorvina-db-%1").arg(++counter);
}

TNVConnection::~TNVConnection() { Close(); }

bool TNVConnection::Connected() const
{
    // The name is looked up first because a closed connection is removed from Qt's list
    // altogether. The false argument keeps Qt from opening the connection as a side effect of this
    // check.
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

bool TNVConnection::Open(const TConnectionParams &params, bool *refused)
{
    // An earlier connection is still registered under name_, so it is removed before the name is
    // used again.
    Close();
    QSqlDatabase db;
    LastError.clear();
    const bool ok = OpenSqlConnection(params, name_, db, &LastError, refused);
    // Both values are taken from the parameters even when the open failed, so they describe the
    // last attempt, not a live connection.
    readOnly_ = params.ReadOnly;
    provider_ = params.Provider;
    return ok;
}

void TNVConnection::Close()
{
    // A repeated Close ends here, which lets the destructor follow an explicit Close.
    if (!QSqlDatabase::contains(name_))
        return;
    {
        // The handle lives in its own block so that it is gone before removeDatabase; Qt complains
        // that a connection is still in use while a copy of its handle exists.
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

bool OpenConnection(TNVConnection *connection, const QString &connectionString)
{
    if (!connection || connectionString.trimmed().isEmpty())
        return false;
    TWaitCursor wait;
    // The old connection goes before the new string is parsed, so a malformed string leaves the
    // object closed rather than still on the previous database.
    connection->Close();
    connection->ConnectionString = connectionString;
    QString error;
    const auto params = ParseConnectionString(connectionString, &error);
    if (!params) {
        connection->LastError = error;
        ShowWarning(error);
        return false;
    }
    bool refused = false;
    if (!connection->Open(*params, &refused)) {
        if (refused) // a Jet file or a missing driver: the person must act
            ShowWarning(connection->LastError);
        return false;
    }
    return connection->Connected();
}

bool TableExists(const QString &tableName, const TNVConnection *connection)
{
    if (!connection || !connection->Connected() || tableName.isEmpty())
        return false;
    // Ordinary tables are asked for, not views, and the names are compared without letter case, so
    // "USERS" finds "users".
    const QStringList tables = QSqlDatabase::database(connection->Name(), false).tables(QSql::Tables);
    for (const QString &t : tables)
        if (t.compare(tableName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool CreateDataObjects()
{
    // One of the two drivers is enough to go on; a driver missing for the chosen database shows up
    // later, when OpenConnection tries to open it.
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")) && !QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
        ShowWarning(MissingDriverMessage(QStringLiteral("(QSQLITE, QMYSQL)")));
        dmDB.DataObjectsCreated = false;
        return false;
    }
    // A second call keeps the existing objects and their generation, so queries already handed out
    // stay valid.
    if (dmDB.DataObjectsCreated)
        return true;
    ++dmDB.Generation;
    dmDB.DBConnection = std::make_unique<TNVConnection>();
    const QString name = dmDB.DBConnection->Name();
    // A data set is given the connection's name, not the connection, so it can be made here before
    // anything is open.
    auto make = [&name] { return std::make_unique<TNVDataSet>(name); };
    dmDB.ConfigurationDataSet = make();
    for (auto &q : dmDB.PooledQueries)
        q = make();
    dmDB.PoolBusy.fill(false);
    dmDB.UsersDataSet = make();
    dmDB.TestsDataSet = make();
    dmDB.SessionsDataSet = make();
    dmDB.ActionsDataSet = make();
    dmDB.AccessProfilesDataSet = make();
    dmDB.AccessAccountsDataSet = make();
    dmDB.DataObjectsCreated = true;
    return true;
}

void FreeDataObjects()
{
    if (!dmDB.DataObjectsCreated)
        return;
    // Cleared before the teardown, so that AcquireQuery already gives null and ReleaseQuery does
    // nothing while the objects go.
    dmDB.DataObjectsCreated = false;
    for (int i = 0; i < kPoolSize; ++i) {
        auto &q = dmDB.PooledQueries[size_t(i)];
        // A busy query is still pointed to by its TPooledQuery. Moving it to Retired keeps the
        // object at the same address and leaves q null, so the reset below destroys nothing in
        // that case.
        if (dmDB.PoolBusy[size_t(i)] && q) {
            q->Close();
            dmDB.Retired.push_back(std::move(q)); // its holder gives it back later
        }
        q.reset();
    }
    dmDB.PoolBusy.fill(false);
    dmDB.ConfigurationDataSet.reset();
    dmDB.UsersDataSet.reset();
    dmDB.TestsDataSet.reset();
    dmDB.SessionsDataSet.reset();
    dmDB.ActionsDataSet.reset();
    dmDB.AccessProfilesDataSet.reset();
    dmDB.AccessAccountsDataSet.reset();
    // The connection goes last, after the data sets that use its name have been destroyed or, for
    // those still held, closed.
    dmDB.DBConnection.reset();
}

bool ConnectDataBase()
{
    DefaultConnectionString = LocalDatabaseConnectionString();
    // The variables start from the current settings, which stay in force when the descriptor
    // cannot be read.
    std::uint8_t mode = StorageMode, kind = DatabaseKind;
    QString connection = StorageConnectionString;
    if (ReadStorageDescriptor(mode, kind, connection)) {
        StorageMode = mode;
        DatabaseKind = kind;
        // Mode 1 takes the local database's string and ignores the one in the descriptor; the
        // other modes take the descriptor's string.
        StorageConnectionString = mode == 1 ? DefaultConnectionString : connection;
    }
    // Mode 0 has no connection to open. The return comes before FreeDataObjects, so existing data
    // objects are left alone.
    if (StorageMode == 0) {
        ShowWarning(kNotDefined);
        return false;
    }
    // A new connection gets new data objects: a query still held from the old ones must
    // not come to share its slot, nor its connection, with a new user.
    FreeDataObjects();
    if (!CreateDataObjects())
        return false;
    // By now the new data objects exist, so after this return dmDB holds a connection object that
    // was never opened.
    if (StorageConnectionString.trimmed().isEmpty()) {
        ShowWarning(kNotDefined);
        return false;
    }
    // The result is not used, because the next line asks the connection itself.
    OpenConnection(dmDB.DBConnection.get(), StorageConnectionString);
    // False does not have to mean closed: a read-only storage also gives False, after the person
    // was told, and its connection stays open.
    return dmDB.DBConnection->Connected() && !CheckStorageReadOnly(true);
}

// ---------------------------------------------------------------------------------------
// Pool

TNVDataSet *AcquireQuery(int &slot)
{
    if (!dmDB.DataObjectsCreated)
        return nullptr;
    // The lowest free slot is taken. With slots 1 and 2 busy, i stops at 2 and the caller gets
    // slot 3. Both null returns leave `slot` as it was.
    for (int i = 0; i < kPoolSize; ++i)
        if (!dmDB.PoolBusy[size_t(i)]) {
            dmDB.PoolBusy[size_t(i)] = true;
            slot = i + 1;
            return dmDB.PooledQueries[size_t(i)].get();
        }
    return nullptr;
}

bool ReleaseQuery(int slot)
{
    // A slot outside 1 to 8 is ignored, including 0, the value of a TPooledQuery that got none.
    // The generation is not checked here but in the destructor of TPooledQuery, so a direct caller
    // must not give back a slot from an earlier set.
    if (slot < 1 || slot > kPoolSize || !dmDB.DataObjectsCreated)
        return true;
    // Closed before the slot is marked free, so the next user starts with a closed data set.
    dmDB.PooledQueries[size_t(slot - 1)]->Close();
    dmDB.PoolBusy[size_t(slot - 1)] = false;
    return true;
}

TPooledQuery::TPooledQuery()
{
    if (!dmDB.DataObjectsCreated) {
        // Generated connection names end in a number, so this name cannot meet a real one.
        unconnected_ = std::make_unique<TNVDataSet>(QStringLiteral("quorvina-db-none"));
        query_ = unconnected_.get();
        return;
    }
    // Remembered for the destructor, which compares it with the generation current at that time.
    generation_ = dmDB.Generation;
    query_ = AcquireQuery(slot_);
    if (!query_)
        ShowWarning(DatabaseOverloadMessage());
}

TPooledQuery::~TPooledQuery()
{
    // There is nothing to give back when the pool was full, and the unconnected query is destroyed
    // with its own member.
    if (!query_ || unconnected_)
        return;
    // The order matters: the pooled pointer may be looked at only while the data objects exist.
    // For example, a query taken from slot 2 in generation 3 and released in generation 4 fails
    // the second test, so the new user of slot 2 is not disturbed.
    if (dmDB.DataObjectsCreated && generation_ == dmDB.Generation && dmDB.PooledQueries[size_t(slot_ - 1)].get() == query_) {
        ReleaseQuery(slot_);
        return;
    }
    // Its data objects were freed while it was held: only the query itself goes.
    auto &retired = dmDB.Retired;
    // Found by address and destroyed; query_ must not be used after this.
    retired.erase(std::remove_if(retired.begin(), retired.end(), [this](const auto &q) { return q.get() == query_; }), retired.end());
}

// ---------------------------------------------------------------------------------------
// Queries and tables

bool OpenQuery(TNVDataSet *query, const QString &sql, const QVariantList &values, const QString &table)
{
    if (!query || sql.isEmpty())
        return false;
    // Messages run before the query is opened, so callers must expect program state to have
    // changed by the return. The text of a caught ENVError is not passed on; they learn of it only
    // as False.
    UiHooks().ProcessMessages();
    TWaitCursor wait;
    try {
        query->Open(sql, values, table);
        return true;
    } catch (const ENVError &) {
        return false;
    }
}

bool OpenTable(TNVDataSet *dataSet, const QString &tableName)
{
    if (!dataSet || tableName.isEmpty())
        return false;
    UiHooks().ProcessMessages();
    TWaitCursor wait;
    try {
        dataSet->OpenTable(tableName);
        return true;
    } catch (const ENVError &) {
        return false;
    }
}

bool ClearTable(const QString &tableName, const std::function<void(const QVariant &)> &perRow, const QVariant &userValue)
{
    if (tableName.isEmpty() || !TableExists(tableName, dmDB.DBConnection.get()))
        return false;
    TWaitCursor wait;
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!q)
        return false;
    if (!OpenTable(q, tableName))
        return false;
    // An empty table is a success and needs no transaction.
    if (q->IsEmpty())
        return true;

    // The connection is looked up afresh at each step: the callback and the progress hooks
    // may let messages run, and one of them may close the connection.
    const QString connection = q->ConnectionName();
    auto database = [&connection] { return QSqlDatabase::database(connection, false); };
    if (!database().isOpen() || !database().transaction())
        return false;
    bool deleted = true;
    UiHooks().ProgressBegin(QStringLiteral("Удаление учетных записей"), q->RecordCount());
    try {
        q->First();
        // There is no call of Next: the loop relies on Delete leaving the data set on a remaining
        // row, and ends when none is left.
        while (!q->IsEmpty()) {
            // The callback gets userValue, not the row, and runs before the row is deleted.
            if (perRow)
                perRow(userValue);
            q->Delete();
            UiHooks().ProgressStep();
        }
    } catch (const ENVError &) {
        deleted = false;
    } catch (...) {
        // Anything other than ENVError, such as an exception from the callback, is passed on, but
        // only after the progress is ended and the deletions are rolled back.
        UiHooks().ProgressEnd();
        if (database().isOpen())
            database().rollback();
        q->Close();
        throw;
    }
    UiHooks().ProgressEnd();
    // A failed commit falls through to the rollback below, just like a failed deletion.
    if (deleted && database().isOpen() && database().commit())
        return q->IsEmpty();
    if (database().isOpen())
        database().rollback();
    q->Close(); // its rows no longer tell what the table holds
    return false;
}

bool LoadCollectionFromTable(const QString &tableName, int ownerId, TNorvaneCollection *collection, const QString &keyColumn)
{
    if (!collection)
        return false;
    TWaitCursor wait;
    TCollectionUpdate update(*collection);
    // Cleared before the query is taken, so a full pool or a failed selection leaves an empty
    // collection, not the records of a previous owner.
    collection->Clear();
    UiHooks().ProcessMessages();
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!q)
        return false;
    try {
        q->OpenWhere(tableName, keyColumn, ownerId);
    } catch (const ENVError &) {
        return true; // the selection could not be opened: the collection stays empty
    }
    // Each row gets a new record, which reads its own columns. Unlike the opening above, an error
    // raised while stepping or loading reaches the caller, with the records read so far still in
    // the collection.
    for (q->First(); !q->Eof(); q->Next())
        collection->AddNew()->LoadFromDataSet(q);
    return true;
}

// ---------------------------------------------------------------------------------------
// Column helpers

bool GetFieldBoolean(const TNVDataSet *ds, const QString &column, bool defaultValue)
{
    if (!ds || !ds->HasField(column))
        return defaultValue;
    // The value is read as a number: 1 and -1 are both True, while NULL and text that is not a
    // number read as 0 and give False.
    return ds->Value(column).toLongLong() != 0;
}

std::int32_t GetFieldInteger(const TNVDataSet *ds, const QString &column, std::int32_t defaultValue)
{
    if (!ds || !ds->HasField(column))
        return defaultValue;
    // The value is read as 64 bits and then cut to 32, so 4294967297 comes back as 1.
    return std::int32_t(ds->Value(column).toLongLong());
}

double GetFieldFloat(const TNVDataSet *ds, const QString &column, double defaultValue)
{
    if (!ds || !ds->HasField(column))
        return defaultValue;
    return ds->Value(column).toDouble();
}

QString GetFieldString(const TNVDataSet *ds, const QString &column, const QString &defaultValue)
{
    if (!ds || !ds->HasField(column))
        return defaultValue;
    return TrimBlanks(ds->Value(column).toString());
}

// Before CreateDataObjects the configuration data set is null, and the null check in the called
// helper then gives the default.
bool GetMainFieldBoolean(const QString &column, bool d) { return GetFieldBoolean(dmDB.ConfigurationDataSet.get(), column, d); }
QString GetMainFieldString(const QString &column, const QString &d) { return GetFieldString(dmDB.ConfigurationDataSet.get(), column, d); }
std::int32_t GetMainFieldInteger(const QString &column, std::int32_t d) { return GetFieldInteger(dmDB.ConfigurationDataSet.get(), column, d); }

bool SetFieldBoolean(TNVDataSet *ds, const QString &column, bool value)
{
    if (!ds || !ds->HasField(column))
        return false;
    ds->SetValue(column, value ? 1 : 0);
    return true;
}

bool SetFieldInteger(TNVDataSet *ds, const QString &column, std::int32_t value)
{
    if (!ds || !ds->HasField(column))
        return false;
    ds->SetValue(column, value);
    return true;
}

bool SetFieldFloat(TNVDataSet *ds, const QString &column, double value)
{
    if (!ds || !ds->HasField(column))
        return false;
    ds->SetValue(column, value);
    return true;
}

bool SetFieldString(TNVDataSet *ds, const QString &column, const QString &text)
{
    if (!ds || !ds->HasField(column))
        return false;
    SetFieldStringOrNull(ds, column, text);
    return true;
}

void SetFieldStringOrNull(TNVDataSet *ds, const QString &column, const QString &text)
{
    // Empty text is stored as a NULL of string type. ColumnString later gives its default for such
    // a column, while GetFieldString gives an empty text. The data set and the column are not
    // checked here; SetFieldString does that first.
    ds->SetValue(column, text.isEmpty() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text));
}

bool ColumnPresent(const TNVDataSet *ds, const QString &column)
{
    // The value is asked for only when the column exists.
    return ds && ds->HasField(column) && !ds->Value(column).isNull();
}

bool ColumnBoolean(const TNVDataSet *ds, const QString &column, bool defaultValue)
{
    return ColumnPresent(ds, column) ? GetFieldBoolean(ds, column, defaultValue) : defaultValue;
}

std::int32_t ColumnInteger(const TNVDataSet *ds, const QString &column, std::int32_t defaultValue)
{
    return ColumnPresent(ds, column) ? GetFieldInteger(ds, column, defaultValue) : defaultValue;
}

double ColumnFloat(const TNVDataSet *ds, const QString &column, double defaultValue)
{
    return ColumnPresent(ds, column) ? GetFieldFloat(ds, column, defaultValue) : defaultValue;
}

QString ColumnString(const TNVDataSet *ds, const QString &column, const QString &defaultValue)
{
    return ColumnPresent(ds, column) ? GetFieldString(ds, column, defaultValue) : defaultValue;
}

// ---------------------------------------------------------------------------------------
// Read-only check

bool IsConnectionWritable() { return dmDB.DBConnection && !dmDB.DBConnection->ReadOnly(); }
// Mode 0 uses no database, so it counts as writable; in the other modes a missing connection
// object counts as not writable.
bool IsStorageWritable() { return StorageMode == 0 || IsConnectionWritable(); }

// The result is the reverse of IsStorageWritable: True means that the storage is read-only.
bool CheckStorageReadOnly(bool showMessage)
{
    if (IsStorageWritable())
        return false;
    if (showMessage)
        ShowInformation(QStringLiteral("Хранилище доступно только для чтения. Некоторые возможности ПО (связанные с записью "
                                       "данных в хранилище) будут недоступны."));
    return true;
}

} // namespace quorvina
