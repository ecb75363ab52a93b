// Database access, the same cases on an SQLite file and on a real MariaDB server:
// connecting by the storage descriptor, the read-only storage, the pool of eight
// queries, column helpers, table helpers and the collection loader.

#include <gtest/gtest.h>

#include "foundation/NVSchema.h"
#include "foundation/NVSqlConnection.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonTypes.h"
#include "foundation/UdmDB.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>


using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// A record read from a row of the test table.
class TRowRecord : public TNorvaneCollectionItem {
public:
    using TNorvaneCollectionItem::TNorvaneCollectionItem;
    QString Name;
    // Name is the only column kept, which is enough for the loader test to tell which rows arrived
    // and in what order.
    void LoadFromDataSet(TNVDataSet *ds) override { Name = GetFieldString(ds, QStringLiteral("name"), QString()); }
};

// Writes Storage.dat into the folder, with only the mode and the connection string left to the
// caller. The file name is simply appended, so the folder must end with a slash, as AppFolder
// does. Tests call it again in the same folder to switch to another storage.
void WriteDescriptor(const QString &folder, std::int32_t mode, const QString &connection)
{
    TNVFileStream s(folder + QStringLiteral("Storage.dat"), TOpenMode::Create);
    s.WriteString(QStringLiteral("Quorvina Storage"), 3);
    s.WriteInteger(1);
    // The fields up to EndSection form one section, closed with the smXorMaskB mask. They are
    // written without names, so their order and the second argument of each WriteString are part
    // of the format and must stay as they are.
    s.BeginSection();
    s.WriteDateTime(TDateTime(45000.0));
    s.WriteString(QStringLiteral("000000000000"), 1);
    s.WriteString(QStringLiteral("QVA0000X0000"), 1);
    s.WriteByte(0);
    s.WriteInteger(mode);
    s.WriteInteger(0);
    s.WriteString(connection, 2);
    s.WriteByte(0);
    s.EndSection(smXorMaskB);
    s.Commit();
}

// Runs every test once per backend. Each run gets its own temporary folder and a fresh local
// SQLite file. The MariaDB run creates a second database on the server as well, because the
// local-file cases need the SQLite file whatever backend is being tested.
class DatabaseAccess : public ::testing::TestWithParam<TBackend> {
protected:
    // Declared first so that it is destroyed last: members go in reverse order, and the local
    // database file lies inside this folder.
    QTemporaryDir dir;
    TUiHooksRecorder hooks;
    TScratchDatabase local;   // the local database file: modes 1 and 2-with-a-blank use it
    TScratchDatabase backend; // the database under test
    // Names the database under test, whichever of the two above that is. Tests put it into the
    // descriptor, some with extra parameters appended.
    QString connection;

    void SetUp() override
    {
        // The trailing slash is needed because paths below are built by plain concatenation.
        AppFolder = dir.path() + QLatin1Char('/');
        // The mode and the connection string are globals that outlive a test. Without the reset, a
        // test expecting "not defined" could start with the mode left by the one before it.
        StorageMode = 0;
        StorageConnectionString.clear();
        // SQLite creates a missing database file but not a missing folder, so the folder has to
        // come first.
        QDir().mkpath(AppFolder + QStringLiteral("Data"));
        const QString localFile = AppFolder + QStringLiteral("Data/Quorvina4.sqlite");
        QUORVINA_CREATE_SCRATCH_DATABASE(local, TBackend::SQLite, localFile, QString());
        ASSERT_TRUE(CreateTestTable(local));
        // On SQLite the local file is itself the database under test and backend stays unused.
        // That is why tests needing direct access choose between local and backend by GetParam().
        if (GetParam() == TBackend::SQLite) {
            connection = local.ConnectionString;
            return;
        }
        QUORVINA_CREATE_SCRATCH_DATABASE(backend, GetParam(), QString(), QStringLiteral("quorvina_udm"));
        ASSERT_TRUE(CreateTestTable(backend));
        connection = backend.ConnectionString;
    }

    void TearDown() override
    {
        // TearDown runs before the fixture's members are destroyed, so the data objects are
        // released while the scratch databases and the folder still exist.
        FreeDataObjects();
        StorageMode = 0;
        AppFolder.clear();
    }

    // Only the definition of the self-numbering key differs between the dialects. The other
    // columns allow NULL, which the NULL-reading tests depend on.
    static bool CreateTestTable(TScratchDatabase &db)
    {
        const QString key = db.Dialect == TSqlDialect::SQLite ? QStringLiteral("INTEGER PRIMARY KEY AUTOINCREMENT")
                                                              : QStringLiteral("INT NOT NULL AUTO_INCREMENT PRIMARY KEY");
        return db.Exec(QStringLiteral("CREATE TABLE TestRows (id %1, owner_id INTEGER, name VARCHAR(255), flag INTEGER, amount DOUBLE)").arg(key));
    }

    // Rows straight from the database, bypassing the layer under test.
    int CountWhere(const QString &condition)
    {
        // This dataset is created on the connection directly and takes no pool slot, so counting
        // rows does not disturb tests that check which slots are busy. The condition is joined
        // into the SQL text as it stands, so pass only fixed conditions here. A connection must
        // already be open.
        TNVDataSet raw(dmDB.DBConnection->Name());
        raw.Open(QStringLiteral("SELECT COUNT(*) AS n FROM TestRows WHERE ") + condition);
        return raw.Value(QStringLiteral("n")).toInt();
    }

    void Connect()
    {
        // Mode 2 makes ConnectDataBase use the stored string, unlike mode 1, which goes to the
        // local file.
        WriteDescriptor(AppFolder, 2, connection);
        ASSERT_TRUE(ConnectDataBase()) << dmDB.DBConnection->LastError.toStdString();
    }

    void InsertRow(int owner, const QString &name)
    {
        // Holds a slot only until the end of this helper, so repeated inserts do not use up the
        // pool.
        TPooledQuery pooled;
        ASSERT_NE(pooled.Query(), nullptr);
        TNVDataSet *q = pooled.Query();
        // Generated keys start at 1, so id = -1 matches no row. The result is an empty set that
        // still has the table's columns, ready for Append.
        q->OpenWhere(QStringLiteral("TestRows"), QStringLiteral("id"), -1);
        q->Append();
        SetFieldInteger(q, QStringLiteral("owner_id"), owner);
        SetFieldString(q, QStringLiteral("name"), name);
        SetFieldBoolean(q, QStringLiteral("flag"), true);
        SetFieldFloat(q, QStringLiteral("amount"), 2.5);
        q->Post();
        // After Post the set stands on the new row, and its id is the one the database generated.
        EXPECT_GT(GetFieldInteger(q, QStringLiteral("id"), 0), 0) << "the new key is read back";
    }
};

} // namespace

TEST_P(DatabaseAccess, ConnectsByTheStorageDescriptor)
{
    Connect();
    EXPECT_EQ(StorageMode, 2);
    EXPECT_TRUE(IsStorageWritable());
    EXPECT_TRUE(TableExists(QStringLiteral("Users"), dmDB.DBConnection.get()));
    EXPECT_TRUE(TableExists(QStringLiteral("testrows"), dmDB.DBConnection.get())) << "letter case is ignored";
    EXPECT_FALSE(TableExists(QStringLiteral("NoSuchTable"), dmDB.DBConnection.get()));
    EXPECT_FALSE(TableExists(QString(), dmDB.DBConnection.get()));
    // Cursor changes are the only events allowed: a warning or information box would make the
    // total larger than the sum of the two cursor counts.
    EXPECT_TRUE(int(hooks.Events.size()) == hooks.Count(QStringLiteral("cursor+")) + hooks.Count(QStringLiteral("cursor-")))
        << "no box on a good connection";
    FreeDataObjects();
    // Once the data objects are freed, the same lookup answers false instead of raising an error.
    EXPECT_FALSE(TableExists(QStringLiteral("Users"), dmDB.DBConnection.get()));
}

TEST_P(DatabaseAccess, LocalModeAndBlankStringUseTheLocalFile)
{
    const QString local = AppFolder + QStringLiteral("Data/Quorvina4.sqlite");
    struct Case {
        std::int32_t mode;
        QString stored;
    };
    // Mode 1 must ignore the stored string, whether it is nearly valid or plain garbage. Mode 2
    // with a string of spaces counts as having no string and falls back to the same local file.
    const std::vector<Case> cases = {{1, connection + QStringLiteral(";Port=1")}, {1, QStringLiteral("garbage")}, {2, QStringLiteral("   ")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        WriteDescriptor(AppFolder, c.mode, c.stored);
        ASSERT_TRUE(ConnectDataBase());
        // The global holds the string actually used for the connection, not the one stored in the
        // descriptor.
        EXPECT_EQ(StorageConnectionString, QStringLiteral("Provider=SQLite;Data Source=") + local);
        EXPECT_EQ(dmDB.DBConnection->Provider(), TDatabaseProvider::SQLite);
        // Each case has to connect afresh from its own descriptor, so the objects of the previous
        // one are dropped here.
        FreeDataObjects();
    }
}

TEST_P(DatabaseAccess, NotDefinedAndRefusedConnections)
{
    // The two attempts below fail for different reasons, first a missing Storage.dat and then mode
    // 0 beside a usable connection string. Each adds one warning, hence the same text twice in the
    // expected list.
    const QString notDefined = QStringLiteral("Соединение с сетевым сервисом тестирования не определено");
    EXPECT_FALSE(ConnectDataBase()) << "no descriptor and mode 0";
    WriteDescriptor(AppFolder, 0, connection);
    EXPECT_FALSE(ConnectDataBase());
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), (QStringList{notDefined, notDefined}));

    hooks.Events.clear();
    // The provider name from the string is quoted back in the warning, so the user can see which
    // part was refused.
    WriteDescriptor(AppFolder, 2, QStringLiteral("Provider=SQLOLEDB;Data Source=x"));
    EXPECT_FALSE(ConnectDataBase());
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")),
              QStringList{QStringLiteral("Поставщик данных \"SQLOLEDB\" не поддерживается. Допустимы SQLite и MariaDB.")});

    // A Jet file where the local database should be.
    hooks.Events.clear();
    // Builds 64 zero bytes with the 15-character Jet signature at offset 4. The replaced range has
    // the same length, so the size stays 64. The descriptor calls the file SQLite, yet the
    // expected warning is the one about converting a Jet file.
    QByteArray jet(64, '\0');
    jet.replace(4, 15, "Standard Jet DB");
    const QString jetFile = AppFolder + QStringLiteral("Data/old.mdb");
    WriteFileBytes(jetFile, jet);
    WriteDescriptor(AppFolder, 2, QStringLiteral("Provider=SQLite;Data Source=") + jetFile);
    EXPECT_FALSE(ConnectDataBase());
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{JetConvertFirstMessage(jetFile)});
}

TEST_P(DatabaseAccess, ReadOnlyStorageIsReported)
{
    // Each backend spells the read-only request in its own way, so the parameter added to the
    // string differs.
    const QString readOnly = GetParam() == TBackend::SQLite ? connection + QStringLiteral(";Mode=Read")
                                                            : connection + QStringLiteral(";Read Only=True");
    WriteDescriptor(AppFolder, 2, readOnly);
    // False here does not mean there is no connection: the next line shows it is open. A caller
    // that needs to tell the two apart has to look at Connected() as well.
    EXPECT_FALSE(ConnectDataBase());
    EXPECT_TRUE(dmDB.DBConnection->Connected());
    EXPECT_FALSE(IsStorageWritable());
    EXPECT_EQ(hooks.Texts(QStringLiteral("information")),
              QStringList{QStringLiteral("Хранилище доступно только для чтения. Некоторые возможности ПО (связанные с записью "
                                         "данных в хранилище) будут недоступны.")});
    // True means the storage is read-only. The false argument suppresses the message, so the count
    // of information boxes stays at the one shown while connecting.
    EXPECT_TRUE(CheckStorageReadOnly(false));
    EXPECT_EQ(hooks.Texts(QStringLiteral("information")).size(), 1) << "asked without the message";

    // The database itself refuses writes in this session.
    TNVDataSet q(dmDB.DBConnection->Name());
    q.OpenTable(QStringLiteral("TestRows"));
    q.Append();
    q.SetValue(QStringLiteral("name"), QStringLiteral("x"));
    // Append and SetValue only prepare the row in memory, and nothing reaches the database before
    // Post. The refusal is therefore expected from this call and not from the lines above.
    EXPECT_THROW(q.Post(), EDatabaseError);
}

TEST_P(DatabaseAccess, PoolOfEight)
{
    Connect();
    std::vector<int> taken;
    // The queries stay taken after the loop because AcquireQuery, unlike TPooledQuery, does not
    // give them back by itself.
    for (int i = 0; i < 8; ++i) {
        int slot = 0;
        ASSERT_NE(AcquireQuery(slot), nullptr);
        taken.push_back(slot);
    }
    EXPECT_EQ(taken, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    int ninth = -7;
    EXPECT_EQ(AcquireQuery(ninth), nullptr);
    EXPECT_EQ(ninth, -7) << "the slot is left as it was";
    {
        // With the pool full, the scoped holder is still constructed but its Query() is null, so
        // holders must be checked before use.
        TPooledQuery overloaded;
        EXPECT_EQ(overloaded.Query(), nullptr);
    }
    // Two requests have been refused by now, the direct one and the scoped one, yet exactly one
    // warning is expected.
    EXPECT_EQ(hooks.Texts(QStringLiteral("warning")), QStringList{DatabaseOverloadMessage()});

    EXPECT_TRUE(ReleaseQuery(6));
    EXPECT_TRUE(ReleaseQuery(3));
    int again = 0;
    // Slot 6 was released before slot 3, and 3 is still handed out first. Slots count from 1 and
    // the array from 0, so slot 3 is PooledQueries[2].
    EXPECT_EQ(AcquireQuery(again), dmDB.PooledQueries[2].get());
    EXPECT_EQ(again, 3) << "the lowest free slot";
    // Slots 0 and 9 lie just outside the range 1 to 8. Releasing them is accepted and answers
    // true.
    EXPECT_TRUE(ReleaseQuery(0));
    EXPECT_TRUE(ReleaseQuery(9));
}

TEST_P(DatabaseAccess, ColumnHelpersTrimAndStoreEmptyTextAsNull)
{
    Connect();
    InsertRow(1, QStringLiteral("  abc  "));
    InsertRow(1, QString());
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    q->OpenTable(QStringLiteral("TestRows"));
    ASSERT_EQ(q->RecordCount(), 2);
    // The column is found in spite of the different letter case, and the stored "  abc  " comes
    // back without its spaces.
    EXPECT_EQ(GetFieldString(q, QStringLiteral("NAME"), QStringLiteral("d")), QStringLiteral("abc"));
    EXPECT_EQ(GetFieldString(q, QStringLiteral("missing"), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(GetFieldString(q, QString(), QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_TRUE(GetFieldBoolean(q, QStringLiteral("flag"), false));
    // 2.5 has an exact binary form, so it can be compared for equality after the trip through the
    // database.
    EXPECT_EQ(GetFieldFloat(q, QStringLiteral("amount"), 0), 2.5);
    EXPECT_EQ(GetFieldInteger(q, QStringLiteral("missing"), 42), 42);
    EXPECT_EQ(CountWhere(QStringLiteral("name IS NULL")), 1) << "an empty text is stored as NULL";

    q->Edit();
    // A missing column is reported by the result alone. The edit stays open, and the next field
    // can still be set and posted.
    EXPECT_FALSE(SetFieldString(q, QStringLiteral("missing"), QStringLiteral("x")));
    EXPECT_TRUE(SetFieldString(q, QStringLiteral("name"), QString()));
    q->Post();
    // The edited first row joins the second, which was inserted with an empty name, so the count
    // goes from 1 to 2.
    EXPECT_EQ(CountWhere(QStringLiteral("name IS NULL")), 2);

    q->First();
    q->Delete();
    // The row must go from the open set and from the table alike, so both are counted.
    EXPECT_EQ(q->RecordCount(), 1);
    EXPECT_EQ(CountWhere(QStringLiteral("1 = 1")), 1);
}

TEST_P(DatabaseAccess, NullAwareReadersGiveTheDefaultForNullAndMissingColumns)
{
    Connect();
    TScratchDatabase &db = GetParam() == TBackend::SQLite ? local : backend;
    QString error;
    // Goes through the scratch database because InsertRow sets the flag and the amount to fixed
    // values and could not leave them NULL.
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO TestRows (owner_id, name, flag, amount) VALUES (NULL, NULL, NULL, NULL)"), &error))
        << error.toStdString();
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO TestRows (owner_id, name, flag, amount) VALUES (0, '  x  ', 0, 0)"), &error))
        << error.toStdString();
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    q->OpenTable(QStringLiteral("TestRows"));
    ASSERT_EQ(q->RecordCount(), 2);
    // NULL in every column, then a column the row does not have: the defaults.
    for (const QString &suffix : {QString(), QStringLiteral("_missing")}) {
        SCOPED_TRACE(suffix.toStdString());
        // With the empty suffix the column exists but holds NULL, and the answer is still false:
        // present means that there is a value to read.
        EXPECT_FALSE(ColumnPresent(q, QStringLiteral("name") + suffix));
        // The defaults here differ from what a NULL would convert to (0, false, 0.0), so a reader
        // that merely converted the value would be caught.
        EXPECT_EQ(ColumnInteger(q, QStringLiteral("owner_id") + suffix, -1), -1);
        EXPECT_TRUE(ColumnBoolean(q, QStringLiteral("flag") + suffix, true));
        EXPECT_EQ(ColumnFloat(q, QStringLiteral("amount") + suffix, 1.5), 1.5);
        EXPECT_EQ(ColumnString(q, QStringLiteral("name") + suffix, QStringLiteral("d")), QStringLiteral("d"));
    }
    EXPECT_EQ(GetFieldInteger(q, QStringLiteral("owner_id"), -1), 0) << "the plain helper reads NULL as 0";
    // Values, zero and false included, are read as they are.
    q->Next();
    EXPECT_TRUE(ColumnPresent(q, QStringLiteral("name")));
    EXPECT_EQ(ColumnInteger(q, QStringLiteral("owner_id"), -1), 0);
    EXPECT_FALSE(ColumnBoolean(q, QStringLiteral("flag"), true));
    EXPECT_EQ(ColumnFloat(q, QStringLiteral("amount"), 1.5), 0.0);
    EXPECT_EQ(ColumnString(q, QStringLiteral("NAME")), QStringLiteral("x"));
    // A null dataset is handled like a missing column and gives the default.
    EXPECT_EQ(ColumnInteger(nullptr, QStringLiteral("owner_id"), 7), 7);
}

TEST_P(DatabaseAccess, ClearTableAndLoadCollection)
{
    Connect();
    InsertRow(7, QStringLiteral("a"));
    InsertRow(3, QStringLiteral("b"));
    InsertRow(7, QStringLiteral("c"));

    TNVCollection<TRowRecord> records;
    // This record must be gone after the load: the count of 2 below leaves room only for the rows
    // from the table.
    records.Add()->Name = QStringLiteral("stale");
    // Owner 7 has rows "a" and "c", and "b" belongs to owner 3, so two records are expected, in
    // the order of insertion.
    EXPECT_TRUE(LoadCollectionFromTable(QStringLiteral("TestRows"), 7, &records, QStringLiteral("owner_id")));
    ASSERT_EQ(records.Count(), 2);
    EXPECT_EQ(records.Items(0)->Name, QStringLiteral("a"));
    EXPECT_EQ(records.Items(1)->Name, QStringLiteral("c"));
    EXPECT_FALSE(LoadCollectionFromTable(QStringLiteral("TestRows"), 7, nullptr, QStringLiteral("owner_id")));

    int calls = 0;
    // The last argument is handed to the callback once per row: three rows times 10 gives the 30
    // checked below. Row keys would give a different sum.
    EXPECT_TRUE(ClearTable(QStringLiteral("TestRows"), [&](const QVariant &v) { calls += v.toInt(); }, 10));
    EXPECT_EQ(calls, 30);
    EXPECT_EQ(CountWhere(QStringLiteral("1 = 1")), 0);
    ASSERT_EQ(hooks.Count(QStringLiteral("progress-begin")), 1);
    for (const auto &e : hooks.Events)
        if (e.Kind == QLatin1String("progress-begin")) {
            EXPECT_EQ(e.Caption, QStringLiteral("Удаление учетных записей"));
            // The progress total is the number of rows to delete, and each row then makes one
            // step.
            EXPECT_EQ(e.Value, 3);
        }
    EXPECT_EQ(hooks.Count(QStringLiteral("progress-step")), 3);
    // Having nothing to delete counts as success, whereas an unknown table or an empty name is a
    // failure.
    EXPECT_TRUE(ClearTable(QStringLiteral("TestRows"))) << "an empty table is clear";
    EXPECT_FALSE(ClearTable(QStringLiteral("NoSuchTable")));
    EXPECT_FALSE(ClearTable(QString()));
    for (bool busy : dmDB.PoolBusy)
        EXPECT_FALSE(busy) << "every helper released its query";
}

TEST_P(DatabaseAccess, ClearTableRollsBackOnError)
{
    Connect();
    TScratchDatabase &db = GetParam() == TBackend::SQLite ? local : backend;
    // The database refuses to delete the row named "kept".
    const QString trigger =
        db.Dialect == TSqlDialect::SQLite
            ? QStringLiteral("CREATE TRIGGER keep_row BEFORE DELETE ON TestRows WHEN OLD.name = 'kept' "
                             "BEGIN SELECT RAISE(ABORT, 'this row stays'); END")
            : QStringLiteral("CREATE TRIGGER keep_row BEFORE DELETE ON TestRows FOR EACH ROW BEGIN "
                             "IF OLD.name = 'kept' THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'this row stays'; END IF; END");
    struct Case {
        const char *what;
        QStringList names;
        std::function<void(const QVariant &)> perRow;
    };
    // The callback in the second case counts its calls here. The first case has no callback, so
    // the count is still 0 when the second begins and reaches 3 at its third row.
    int calls = 0;
    const std::vector<Case> cases = {
        {"the database refuses the second row", {QStringLiteral("a"), QStringLiteral("kept"), QStringLiteral("c")}, {}},
        {"the per-row step fails at the third row",
         {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
         [&calls](const QVariant &) {
             if (++calls == 3)
                 throw EDatabaseError(QStringLiteral("dependent rows could not be removed"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        // The trigger has to go before the DELETE, or the "kept" row left by the previous case
        // would block the clean-up.
        db.Exec(QStringLiteral("DROP TRIGGER IF EXISTS keep_row"));
        ASSERT_TRUE(db.Exec(QStringLiteral("DELETE FROM TestRows"), &error)) << error.toStdString();
        if (c.names.contains(QStringLiteral("kept"))) {
            ASSERT_TRUE(db.Exec(trigger, &error)) << error.toStdString();
        }
        for (const QString &name : c.names)
            InsertRow(1, name);
        hooks.Events.clear();
        // Both cases fail only after work has been done: "a" is already deleted when "kept" is
        // refused, and two rows are past when the callback throws. A count of 3 afterwards
        // therefore shows a rollback and not merely an early stop.
        EXPECT_FALSE(ClearTable(QStringLiteral("TestRows"), c.perRow, 1));
        EXPECT_EQ(CountWhere(QStringLiteral("1 = 1")), 3) << "every row is still there";
        // The progress display must be closed on the failing path too, and only once.
        EXPECT_EQ(hooks.Count(QStringLiteral("progress-end")), 1);
        for (bool busy : dmDB.PoolBusy)
            EXPECT_FALSE(busy);
        // The connection is usable afterwards, outside any transaction.
        InsertRow(2, QStringLiteral("after"));
        // Owner 2 marks this row apart from the three of owner 1. The count shows that a later
        // insert works and is visible.
        EXPECT_EQ(CountWhere(QStringLiteral("owner_id = 2")), 1);
    }
}

TEST_P(DatabaseAccess, FreeDataObjectsWhileAQueryIsHeld)
{
    Connect();
    InsertRow(1, QStringLiteral("a"));
    InsertRow(1, QStringLiteral("b"));
    const QString noConnection = QStringLiteral("Нет соединения с базой данных");

    // Kept behind a pointer so that the holder can be destroyed at a chosen moment, after another
    // user has taken the same slot number.
    auto held = std::make_unique<TPooledQuery>();
    TNVDataSet *q = held->Query();
    ASSERT_NE(q, nullptr);
    ASSERT_EQ(held->Slot(), 1);
    // A message let run inside the query's step leaves the network mode.
    hooks.OnMessages = [&] {
        hooks.OnMessages = nullptr;
        FreeDataObjects();
    };
    // The hook frees the data objects while this call is still running. OpenQuery reports that as
    // false and does not let an error escape.
    EXPECT_FALSE(OpenQuery(q, QStringLiteral("SELECT * FROM TestRows")));
    EXPECT_FALSE(dmDB.DataObjectsCreated);
    // The query still in use is set aside in Retired, not destroyed under its holder. The size is
    // noted here to show later that giving it back removes one entry.
    const size_t retired = dmDB.Retired.size();
    // The holder's query is still an object of its own, bound to no connection now.
    EXPECT_FALSE(q->Active());
    try {
        q->OpenTable(QStringLiteral("TestRows"));
        ADD_FAILURE() << "opened without a connection";
    } catch (const EDatabaseError &e) {
        EXPECT_EQ(e.Message(), noConnection);
    }

    // The network mode comes back and another user takes the first slot.
    ASSERT_TRUE(ConnectDataBase());
    TPooledQuery other;
    // The new pool hands out slot 1 again, the number the old holder also remembers. A release
    // going by number alone would free the wrong query.
    ASSERT_EQ(other.Slot(), 1);
    other.Query()->OpenTable(QStringLiteral("TestRows"));
    held.reset(); // the first holder gives its query back late
    EXPECT_TRUE(dmDB.PoolBusy[0]) << "the other user's slot stays taken";
    EXPECT_EQ(other.Query()->RecordCount(), 2) << "and its query open";
    EXPECT_EQ(dmDB.Retired.size(), retired - 1) << "the late query itself is gone";

    // Without data objects a step gets the error of a missing connection, not the
    // overload warning.
    FreeDataObjects();
    hooks.Events.clear();
    {
        TPooledQuery none;
        // Not null, unlike the holder from a full pool: a null query stands for overload, and a
        // missing connection shows up as an error at the first step.
        ASSERT_NE(none.Query(), nullptr);
        EXPECT_THROW(none.Query()->OpenWhere(QStringLiteral("TestRows"), QStringLiteral("id"), 1), EDatabaseError);
        // The same missing connection raises an error from OpenWhere but comes back as false from
        // OpenQuery.
        EXPECT_FALSE(OpenQuery(none.Query(), QStringLiteral("SELECT 1")));
    }
    TNVCollection<TRowRecord> records;
    // The loader answers true here although there is no connection, so its result alone does not
    // prove that the table was read.
    EXPECT_TRUE(LoadCollectionFromTable(QStringLiteral("TestRows"), 1, &records, QStringLiteral("owner_id")));
    EXPECT_EQ(records.Count(), 0);
    EXPECT_TRUE(hooks.Texts(QStringLiteral("warning")).isEmpty()) << hooks.Texts(QStringLiteral("warning")).join(QLatin1Char('|')).toStdString();
}

TEST_P(DatabaseAccess, ValuesAreBoundNeverSpliced)
{
    Connect();
    // Joined into the SQL text, this value would close the quoted string and start a DROP TABLE.
    // It passes through both an insert and a search, and must come back as ordinary text with the
    // table still there.
    const QString hostile = QStringLiteral("x'); DROP TABLE TestRows; --");
    InsertRow(1, hostile);
    TNVDataSet q(dmDB.DBConnection->Name());
    q.OpenWhere(QStringLiteral("TestRows"), QStringLiteral("name"), hostile);
    EXPECT_EQ(q.RecordCount(), 1);
    EXPECT_TRUE(TableExists(QStringLiteral("TestRows"), dmDB.DBConnection.get()));
}

// The backend name becomes part of each test's name, so BackendName must return only letters,
// digits and underscores, as GoogleTest requires.
INSTANTIATE_TEST_SUITE_P(Backends, DatabaseAccess, ::testing::Values(TBackend::SQLite, TBackend::MariaDB),
                         [](const auto &info) { return BackendName(info.param); });
