// The shared database's tables, made from the one description on a fresh SQLite file
// and, when the MariaDB test server runs (QUORVINA_TEST_MARIADB), in a database of its
// own on that server: every table with its columns and their kinds, rows that keep
// the widest values of each column type and get increasing keys, unique indexes that
// refuse duplicates, and a database that already holds the tables left alone.

#include <gtest/gtest.h>

#include "foundation/NVConnectionString.h"
#include "foundation/NVSchema.h"
#include "foundation/NVSqlConnection.h"
#include "tests/support/TestSupport.h"

#include <QCoreApplication>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <limits>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// How a value of a column comes back from the driver.
enum class TValueKind { Integer, Real, Text, Bytes, Other };

// Several column types share one kind: booleans are kept as integers and dates as floating-point
// numbers. The tests therefore compare kinds, not exact types.
TValueKind KindOfColumnType(TColumnType type)
{
    switch (type) {
    case TColumnType::Integer:
    case TColumnType::Boolean:
        return TValueKind::Integer;
    case TColumnType::Float:
    case TColumnType::DateTime:
        return TValueKind::Real;
    case TColumnType::ShortText:
    case TColumnType::LongText:
        return TValueKind::Text;
    case TColumnType::Blob:
        return TValueKind::Bytes;
    }
    // The switch has no default, so a compiler can warn when a new column type is not handled.
    // This line only serves a value outside the enumeration.
    return TValueKind::Other;
}

// Works from the type the driver reports. The integer widths are merged because two drivers may
// report different widths for the same schema type.
TValueKind KindOfField(const QSqlField &field)
{
    switch (field.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return TValueKind::Integer;
    case QMetaType::Float:
    case QMetaType::Double:
        return TValueKind::Real;
    case QMetaType::QString:
        return TValueKind::Text;
    case QMetaType::QByteArray:
        return TValueKind::Bytes;
    default:
        return TValueKind::Other;
    }
}

// 255 characters: Cyrillic letters and, last, one character outside the 16-bit range
// (a 4-byte character in UTF-8).
QString WidestShortText()
{
    // 254 letters from the 64 code points starting at U+0410, plus one character beyond them, make
    // 255 characters. QString counts 256 units, since the last one is a surrogate pair, so size()
    // is not the measure of the column width here.
    QString text;
    for (int i = 0; i < 254; ++i)
        text += QChar(0x0410 + i % 64);
    return text + QString::fromUtf8("\xF0\x9F\x98\x80");
}

// More than 64 KiB, which a plain TEXT or BLOB of MariaDB would not hold.
QString LongTextValue()
{
    // Each hundredth character is a line break, which gives 700 breaks and 69300 Cyrillic letters.
    // In UTF-8 that is 139300 bytes.
    QString text;
    text.reserve(70000);
    for (int i = 0; i < 70000; ++i)
        text += i % 100 == 99 ? QChar(u'\n') : QChar(0x0430 + i % 32);
    return text;
}

QByteArray BlobValue()
{
    // Since 7 is odd, each full run of 256 bytes holds all byte values, zero included. Adding i /
    // 256 shifts each run by one, so byte 256 is 1 where byte 0 is 0, and a lost or repeated block
    // shows up in the comparison.
    QByteArray bytes(300000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = char((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// The parity of the row picks the value: odd rows get the largest integer, 1 and the most negative
// double, even rows the smallest integer, 0 and 0.1. Text and blob values are the same for both,
// so a unique index on text columns alone would make rows 0 and 1 of the row test collide.
QVariant WidestValue(TColumnType type, int row)
{
    switch (type) {
    case TColumnType::Integer:
        return row % 2 ? QVariant(std::numeric_limits<std::int32_t>::max()) : QVariant(std::numeric_limits<std::int32_t>::min());
    case TColumnType::Boolean:
        return QVariant(row % 2);
    case TColumnType::Float:
        // 0.1 has no exact binary form, so a column of single precision would return a different
        // number. The other value lies at the edge of the double range.
        return row % 2 ? QVariant(-1.7976931348623157e308) : QVariant(0.1);
    case TColumnType::DateTime:
        return row % 2 ? QVariant(-693593.0) : QVariant(45000.123456789012);
    case TColumnType::ShortText:
        return WidestShortText();
    case TColumnType::LongText:
        return LongTextValue();
    case TColumnType::Blob:
        return BlobValue();
    }
    return {};
}

bool SameValue(TColumnType type, const QVariant &expected, const QVariant &actual)
{
    // Both sides go through the same conversion, so a driver may return an int where a 64-bit
    // integer was bound. Doubles are compared exactly, with no tolerance: a column that rounds
    // fails.
    switch (KindOfColumnType(type)) {
    case TValueKind::Integer:
        return actual.toLongLong() == expected.toLongLong();
    case TValueKind::Real:
        return actual.toDouble() == expected.toDouble();
    case TValueKind::Text:
        return actual.toString() == expected.toString();
    case TValueKind::Bytes:
        return actual.toByteArray() == expected.toByteArray();
    case TValueKind::Other:
        break;
    }
    return false;
}

// Keeps the order of the definition. The result is compared as a whole list with RecordFieldNames,
// so a swapped pair of columns counts as a difference too.
QStringList SchemaColumnNames(const TTableDef &table)
{
    QStringList names;
    for (const TColumnDef &column : table.Columns)
        names << column.Name;
    return names;
}

QStringList RecordFieldNames(const QSqlRecord &record)
{
    QStringList names;
    for (int i = 0; i < record.count(); ++i)
        names << record.fieldName(i);
    return names;
}

// The driver supplies the quoting, double quotes on SQLite and backticks on MariaDB, so one
// statement text can be built for both.
QString Identifier(const QSqlDatabase &db, const QString &name, QSqlDriver::IdentifierType type)
{
    return db.driver()->escapeIdentifier(name, type);
}

// Inserts a row with the given values (column name -> value); the new key, or -1.
qint64 InsertRow(QSqlDatabase &db, TSqlDialect dialect, const TTableDef &table, const QVariantMap &values, QString *error)
{
    // The error text is written only when preparing or executing fails; otherwise it is left as
    // the caller passed it.
    QSqlQuery query(db);
    QString sql = QStringLiteral("INSERT INTO ") + Identifier(db, table.Name, QSqlDriver::TableName);
    // A row without values needs its own form, and the dialects differ: SQLite takes DEFAULT
    // VALUES, MariaDB an empty column list with an empty value list.
    if (values.isEmpty()) {
        sql += dialect == TSqlDialect::SQLite ? QStringLiteral(" DEFAULT VALUES") : QStringLiteral(" () VALUES ()");
    } else {
        QStringList columns, marks;
        // QVariantMap iterates in key order. The loop that binds the values walks the same map, so
        // the n-th value meets the n-th question mark.
        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            columns << Identifier(db, it.key(), QSqlDriver::FieldName);
            marks << QStringLiteral("?");
        }
        sql += QStringLiteral(" (") + columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (")
               + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    if (!query.prepare(sql)) {
        *error = query.lastError().text();
        return -1;
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec()) {
        *error = query.lastError().text();
        return -1;
    }
    // The generated key is read from the query that made the row. A driver that reports none gives
    // -1, the same result as a failed insert.
    const QVariant id = query.lastInsertId();
    return id.isValid() ? id.toLongLong() : -1;
}

// A connection to a database that holds nothing yet: a new SQLite file, or a database
// made for the test on the MariaDB server and dropped afterwards.
class SchemaOnDatabase : public ::testing::TestWithParam<TSqlDialect> {
protected:
    // When an assertion fails or the test is skipped here, the test body does not run but TearDown
    // still does. TearDown must therefore cope with a connection that was never opened.
    void SetUp() override
    {
        if (GetParam() == TSqlDialect::SQLite) {
            ASSERT_TRUE(dir_.isValid());
            db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QString::fromLatin1(TestConnection));
            db_.setDatabaseName(dir_.filePath(QStringLiteral("schema.sqlite")));
            ASSERT_TRUE(db_.open()) << db_.lastError().text().toStdString();
            return;
        }

        const QString text = qEnvironmentVariable("QUORVINA_TEST_MARIADB");
        if (text.isEmpty()) {
            // On the CI machine a missing server is a failure, so the MariaDB cases cannot drop
            // out unnoticed; elsewhere they are skipped.
            if (qEnvironmentVariable("CI") == QLatin1String("true"))
                FAIL() << "MariaDB peer not running: QUORVINA_TEST_MARIADB is not set (tests/peers/mariadb.sh start DIR)";
            GTEST_SKIP() << "QUORVINA_TEST_MARIADB is not set; start tests/peers/mariadb.sh to run the MariaDB cases";
        }
        QString error;
        std::optional<TConnectionParams> params = ParseConnectionString(text, &error);
        ASSERT_TRUE(params.has_value()) << error.toStdString();
        ASSERT_EQ(params->Provider, TDatabaseProvider::MariaDB);

        // This connection uses the database named in the connection string and only creates and
        // drops the test's own one. The local handle ends with SetUp, but the connection stays
        // registered under its name, where TearDown finds it.
        QSqlDatabase admin;
        ASSERT_TRUE(OpenSqlConnection(*params, QString::fromLatin1(AdminConnection), admin, &error)) << error.toStdString();
        // The process number keeps test runs that use the same server at the same time apart.
        database_ = QStringLiteral("quorvina_schema_test_%1").arg(QCoreApplication::applicationPid());
        QSqlQuery query(admin);
        // Removes what an interrupted run with the same process number may have left. The result
        // is not checked, because the CREATE that follows is.
        query.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database_));
        ASSERT_TRUE(query.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET utf8mb4").arg(database_)))
            << query.lastError().text().toStdString();
        // The second connection differs from the first only in the database, so tables are made in
        // the new one and not in the one from the connection string.
        params->Database = database_;
        ASSERT_TRUE(OpenSqlConnection(*params, QString::fromLatin1(TestConnection), db_, &error)) << error.toStdString();
    }

    void TearDown() override
    {
        db_.close();
        // Drops the last handle before the connection is removed by name. Qt warns that the
        // connection is still in use when a handle outlives this.
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(QString::fromLatin1(TestConnection));
        // On SQLite there is no such connection and the whole block is skipped.
        if (QSqlDatabase::contains(QString::fromLatin1(AdminConnection))) {
            {
                // The inner scope ends the handle and its query before removeDatabase is called.
                // The false argument keeps Qt from opening the connection if it was closed.
                QSqlDatabase admin = QSqlDatabase::database(QString::fromLatin1(AdminConnection), false);
                // database_ is set only after the administrative connection has opened, so an
                // empty name means there is nothing to drop.
                if (admin.isOpen() && !database_.isEmpty()) {
                    QSqlQuery query(admin);
                    EXPECT_TRUE(query.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database_)))
                        << query.lastError().text().toStdString();
                }
                admin.close();
            }
            QSqlDatabase::removeDatabase(QString::fromLatin1(AdminConnection));
        }
    }

    void CreateSchema()
    {
        QString error;
        // A failed ASSERT leaves only this helper; the calling test goes on and meets its own
        // checks.
        ASSERT_TRUE(CreateDatabaseSchema(db_, GetParam(), &error)) << error.toStdString();
    }

    // Both names are used again by the next test of the suite, which is why TearDown has to
    // unregister them.
    static constexpr const char *TestConnection = "schema-test";
    static constexpr const char *AdminConnection = "schema-test-admin";
    // Each test gets its own fixture object and with it a new directory, so the SQLite file starts
    // out empty.
    QTemporaryDir dir_;
    QSqlDatabase db_;
    // Stays empty on SQLite; on MariaDB it names the database to drop.
    QString database_;
};

} // namespace

// Looks only at the description in memory and needs no connection, so an error in the schema shows
// here without a database.
TEST(DatabaseSchemaDefinition, KeysOwnersAndIndexesAreConsistent)
{
    QSet<QString> tableNames, indexNames;
    for (const TTableDef &table : DatabaseSchema()) {
        SCOPED_TRACE(table.Name.toStdString());
        // Names are compared in lower case because SQLite ignores case in table names, while
        // MariaDB does so depending on its platform and settings.
        EXPECT_FALSE(tableNames.contains(table.Name.toLower())) << "table names differ in more than letter case";
        tableNames.insert(table.Name.toLower());
        // The lookup ignores case and must return the address of the schema's own entry, not of a
        // copy.
        EXPECT_EQ(FindTableDef(table.Name.toUpper()), &table);

        // Stops the test before front() is called on an empty list, which would be undefined.
        ASSERT_FALSE(table.Columns.empty());
        EXPECT_EQ(table.Columns.front().Name, QString::fromLatin1(KeyColumnName));
        EXPECT_EQ(table.Columns.front().Type, TColumnType::Integer);
        QSet<QString> columns;
        for (const TColumnDef &column : table.Columns) {
            EXPECT_FALSE(columns.contains(column.Name.toLower())) << column.Name.toStdString() << " twice";
            columns.insert(column.Name.toLower());
        }

        bool ownerIndexed = false;
        for (const TIndexDef &index : table.Indexes) {
            // The set spans all tables because SQLite keeps index names in one space per database,
            // whereas MariaDB would allow the same name on two tables.
            EXPECT_FALSE(indexNames.contains(index.Name.toLower())) << index.Name.toStdString() << " twice in the schema";
            indexNames.insert(index.Name.toLower());
            ASSERT_FALSE(index.Columns.isEmpty());
            for (const QString &column : index.Columns) {
                EXPECT_TRUE(columns.contains(column.toLower())) << index.Name.toStdString() << " names " << column.toStdString();
                // Only columns of bounded length can be indexed on MariaDB without a prefix.
                for (const TColumnDef &def : table.Columns) {
                    if (def.Name == column) {
                        EXPECT_TRUE(def.Type != TColumnType::LongText && def.Type != TColumnType::Blob) << column.toStdString();
                    }
                }
            }
            // Only the leading column counts: an index that has the owner in second place does not
            // help a search by owner alone.
            ownerIndexed = ownerIndexed || index.Columns.front() == QString::fromLatin1(OwnerColumnName);
        }
        // The set holds names in lower case, so this lookup relies on OwnerColumnName being lower
        // case as well.
        if (columns.contains(QString::fromLatin1(OwnerColumnName))) {
            EXPECT_TRUE(ownerIndexed) << "owner_id is not indexed";
        }
    }
    EXPECT_EQ(FindTableDef(QStringLiteral("NoSuchTable")), nullptr);
}

TEST_P(SchemaOnDatabase, MakesEveryTableWithItsColumns)
{
    CreateSchema();
    const QStringList tables = db_.tables(QSql::Tables);
    for (const TTableDef &table : DatabaseSchema()) {
        SCOPED_TRACE(table.Name.toStdString());
        EXPECT_TRUE(tables.contains(table.Name)) << "missing from " << tables.join(QStringLiteral(", ")).toStdString();
        const QSqlRecord record = db_.record(table.Name);
        // Compares names and order together, so a missing, extra or moved column fails here.
        EXPECT_EQ(RecordFieldNames(record), SchemaColumnNames(table));
        for (const TColumnDef &column : table.Columns) {
            const int place = record.indexOf(column.Name);
            // The list comparison above has already reported a missing column, and there is no
            // field whose kind could be checked.
            if (place < 0)
                continue;
            EXPECT_EQ(KindOfField(record.field(place)), KindOfColumnType(column.Type))
                << column.Name.toStdString() << " comes back as " << record.field(place).metaType().name();
        }
    }
    // Checks that ExistingSchemaTables recognises as many tables as were created.
    EXPECT_EQ(int(ExistingSchemaTables(db_).size()), int(DatabaseSchema().size()));
}

TEST_P(SchemaOnDatabase, RowsKeepTheWidestValuesAndGetIncreasingKeys)
{
    CreateSchema();
    for (const TTableDef &table : DatabaseSchema()) {
        SCOPED_TRACE(table.Name.toStdString());
        // Keys start over for each table. Starting from 0 makes the first key at least 1, and the
        // -1 of a failed insert fails the same assertion.
        qint64 previous = 0;
        for (int row = 0; row < 3; ++row) {
            // Rows 0 and 1 carry a value in every column, row 2 none.
            QVariantMap values;
            // The key column is left out so that the database assigns it. Row 2 keeps the map
            // empty and thereby takes the branch of InsertRow for rows without values.
            if (row < 2)
                for (const TColumnDef &column : table.Columns)
                    if (column.Name != QString::fromLatin1(KeyColumnName))
                        values.insert(column.Name, WidestValue(column.Type, row));
            QString error;
            const qint64 id = InsertRow(db_, GetParam(), table, values, &error);
            ASSERT_GT(id, previous) << "row " << row << ": " << error.toStdString();
            previous = id;

            QSqlQuery query(db_);
            // Reading the row back by the key InsertRow returned also proves that this key belongs
            // to the new row.
            ASSERT_TRUE(query.prepare(QStringLiteral("SELECT * FROM %1 WHERE %2 = ?")
                                          .arg(Identifier(db_, table.Name, QSqlDriver::TableName),
                                               Identifier(db_, QString::fromLatin1(KeyColumnName), QSqlDriver::FieldName))));
            query.addBindValue(id);
            ASSERT_TRUE(query.exec()) << query.lastError().text().toStdString();
            ASSERT_TRUE(query.next()) << "row " << id << " not found by its key";
            for (const TColumnDef &column : table.Columns) {
                const QVariant actual = query.value(column.Name);
                if (column.Name == QString::fromLatin1(KeyColumnName)) {
                    EXPECT_EQ(actual.toLongLong(), id);
                } else if (row < 2) {
                    EXPECT_TRUE(SameValue(column.Type, values.value(column.Name), actual))
                        << column.Name.toStdString() << " in row " << row;
                } else {
                    // Columns must accept NULL and have no default, otherwise row 2 would fail to
                    // insert or come back with a value.
                    EXPECT_TRUE(actual.isNull()) << column.Name.toStdString() << " has a value nobody gave it";
                }
            }
        }
    }
}

// The index lists of a session are as long as the test they come from: 300 characters
// and more are kept whole (a 255-character column of MariaDB refuses them in its
// strict mode).
TEST_P(SchemaOnDatabase, IndexListsAreKeptWhole)
{
    CreateSchema();
    QString list;
    // Builds "0;1;2;" and so on. Numbers up to 99 take 290 characters, 100 and 101 bring it to 298
    // and 102 to 302, so the cut at 300 leaves a last entry of "10".
    for (int i = 0; list.size() < 300; ++i)
        list += QString::number(i) + QLatin1Char(';');
    list.truncate(300);
    ASSERT_EQ(list.size(), 300);
    const std::vector<std::pair<QString, QString>> columns = {{QStringLiteral("Sessions"), QStringLiteral("NeedExpertQuestionIDs")},
                                                              {QStringLiteral("Sessions"), QStringLiteral("RealUsedQuestions")},
                                                              {QStringLiteral("UserAnswers"), QStringLiteral("UsedTips")}};
    for (const auto &[table, column] : columns) {
        SCOPED_TRACE((table + QLatin1Char('.') + column).toStdString());
        QString error;
        // The table names listed above must exist in the schema, since the found definition is
        // dereferenced directly. Only the one column is given; the rest stay NULL.
        const qint64 id = InsertRow(db_, GetParam(), *FindTableDef(table), {{column, list}}, &error);
        ASSERT_GT(id, 0) << error.toStdString();
        QSqlQuery query(db_);
        ASSERT_TRUE(query.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE id = ?")
                                      .arg(Identifier(db_, column, QSqlDriver::FieldName), Identifier(db_, table, QSqlDriver::TableName))));
        query.addBindValue(id);
        ASSERT_TRUE(query.exec() && query.next()) << query.lastError().text().toStdString();
        EXPECT_EQ(query.value(0).toString(), list);
    }
}

TEST_P(SchemaOnDatabase, UniqueIndexesRefuseDuplicates)
{
    CreateSchema();
    int checked = 0;
    for (const TTableDef &table : DatabaseSchema())
        for (const TIndexDef &index : table.Indexes) {
            // Plain indexes allow equal rows, so there is nothing to refuse.
            if (!index.Unique)
                continue;
            SCOPED_TRACE(index.Name.toStdString());
            QVariantMap values;
            // Each column of the index gets a real value. NULLs count as different from one
            // another in a unique index, so a column left out would let the second row in.
            for (const QString &column : index.Columns)
                for (const TColumnDef &def : table.Columns)
                    if (def.Name == column)
                        values.insert(column, WidestValue(def.Type, 1));
            QString error;
            EXPECT_GT(InsertRow(db_, GetParam(), table, values, &error), 0) << error.toStdString();
            // The first insert succeeded with the same statement and values, so what refuses this
            // one is the duplicate and not a malformed insert.
            EXPECT_EQ(InsertRow(db_, GetParam(), table, values, &error), -1) << "a second row with the same key values";
            ++checked;
        }
    // Guards against a schema without unique indexes, with which the loops would pass having
    // tested nothing.
    EXPECT_GE(checked, 1) << "ConfigActions holds one row per action";
}

TEST_P(SchemaOnDatabase, LeavesADatabaseThatHoldsTheTablesAlone)
{
    CreateSchema();
    const TTableDef &users = *FindTableDef(QStringLiteral("Users"));
    QString error;
    // A row to recognise later: had the second creation dropped and remade the table, it would be
    // gone.
    ASSERT_GT(InsertRow(db_, GetParam(), users, {{QStringLiteral("PID"), QStringLiteral("0-040521110812-Z9999Z999999")}}, &error), 0)
        << error.toStdString();

    EXPECT_FALSE(CreateDatabaseSchema(db_, GetParam(), &error));
    // The message has to name a table that is in the way.
    EXPECT_TRUE(error.contains(QStringLiteral("Users"))) << error.toStdString();

    QSqlQuery query(db_);
    ASSERT_TRUE(query.exec(QStringLiteral("SELECT PID FROM Users")));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("0-040521110812-Z9999Z999999"));
    // The refused call has neither removed tables nor left extra ones.
    EXPECT_EQ(int(ExistingSchemaTables(db_).size()), int(DatabaseSchema().size()));
}

// Runs each TEST_P above once per dialect. The parameter's value also decides which database SetUp
// prepares.
INSTANTIATE_TEST_SUITE_P(Dialects, SchemaOnDatabase, ::testing::Values(TSqlDialect::SQLite, TSqlDialect::MariaDB),
                         [](const ::testing::TestParamInfo<TSqlDialect> &info) {
                             // The returned word ends the test name, as in
                             // IndexListsAreKeptWhole/SQLite, and can be used in a filter.
                             // GoogleTest accepts only letters, digits and underscores here.
                             return info.param == TSqlDialect::SQLite ? std::string("SQLite") : std::string("MariaDB");
                         });
