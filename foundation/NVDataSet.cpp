/*
 * Holds a query result in memory and writes changes back one row at a time. Run reads the rows and
 * leaves the set in Browse; Append or Edit prepares editRow_, SetValue fills it and marks columns,
 * and Post turns the marked columns into an INSERT or UPDATE before it touches the cached rows.
 * Append needs a table name, Edit and Delete need key fields as well, so a set opened without a
 * table can only be read. Failed statements raise EDatabaseError.
 */
#include "foundation/NVDataSet.h"

#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

namespace quorvina {

void TNVDataSet::SetKeyFields(const QStringList &keys, bool serverAssigned)
{
    keys_ = keys;
    serverAssignedKeys_ = serverAssigned;
}

QSqlDatabase TNVDataSet::Database() const
{
    // The false keeps Qt from opening a closed connection by itself; a closed or unknown one
    // raises the error below.
    QSqlDatabase db = connectionName_.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(connectionName_, false);
    if (!db.isValid() || !db.isOpen())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных") + caption_);
    return db;
}

QString TNVDataSet::Quoted(const QString &identifier) const
{
    // Serves column names as well as tables. The quote marks depend on the driver, so this needs
    // an open connection.
    return Database().driver()->escapeIdentifier(identifier, QSqlDriver::TableName);
}

void TNVDataSet::Require(bool condition, const char *what) const
{
    if (!condition)
        throw EDatabaseError(QString::fromUtf8(what));
}

void TNVDataSet::Open(const QString &sql, const QVariantList &values, const QString &table)
{
    // Closing first means that a failed query leaves the set inactive and not showing the old
    // rows.
    Close();
    Run(sql, values, table);
}

void TNVDataSet::Run(const QString &sql, const QVariantList &values, const QString &table)
{
    QSqlDatabase db = Database();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw EDatabaseError(QStringLiteral("Ошибка запроса к базе данных%1: %2").arg(caption_, query.lastError().text()));
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        throw EDatabaseError(QStringLiteral("Ошибка запроса к базе данных%1: %2").arg(caption_, query.lastError().text()));
    // Field names come from the result's description, so they are known even when no row is
    // returned.
    const QSqlRecord record = query.record();
    QStringList fields;
    for (int i = 0; i < record.count(); ++i)
        fields.append(record.fieldName(i));
    std::vector<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        row.reserve(record.count());
        for (int i = 0; i < record.count(); ++i)
            row.append(query.value(i));
        rows.push_back(std::move(row));
    }
    query.finish();
    // Members are replaced only after the whole result has been read; an exception above leaves
    // them as they were.
    sql_ = sql;
    table_ = table;
    fields_ = std::move(fields);
    rows_ = std::move(rows);
    current_ = 0;
    state_ = TState::Browse;
}

void TNVDataSet::OpenTable(const QString &table)
{
    // The table must have an "id" column, here and in OpenWhere.
    Open(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(Quoted(table), Quoted(QStringLiteral("id"))), {}, table);
}

void TNVDataSet::OpenWhere(const QString &table, const QString &column, const QVariant &value)
{
    // The value is bound, not written into the text. As "=" matches no NULL in SQL, a null value
    // finds no rows.
    Open(QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY %3").arg(Quoted(table), Quoted(column), Quoted(QStringLiteral("id"))),
         {value}, table);
}

// The key fields and the connection name are kept, so the set can be opened again without setting
// them anew.
void TNVDataSet::Close()
{
    sql_.clear();
    table_.clear();
    fields_.clear();
    rows_.clear();
    editRow_.clear();
    changed_.clear();
    current_ = 0;
    state_ = TState::Inactive;
}

void TNVDataSet::First() { current_ = 0; }
void TNVDataSet::Next()
{
    // Can step one past the last row, to rows_.size(), but no further.
    if (current_ < int(rows_.size()))
        ++current_;
}
void TNVDataSet::Prior()
{
    if (current_ > 0)
        --current_;
}
void TNVDataSet::Last() { current_ = rows_.empty() ? 0 : int(rows_.size()) - 1; }
bool TNVDataSet::MoveTo(int row)
{
    if (row < 0 || row >= int(rows_.size()))
        return false;
    current_ = row;
    return true;
}

// Ignores letter case. When a join returns the same name twice, the first column is the one found.
int TNVDataSet::FieldIndex(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    for (qsizetype i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QVariant TNVDataSet::Value(const QString &name) const
{
    const int at = FieldIndex(name);
    if (at < 0)
        return {};
    // While editing, values come from editRow_, so a value just set is readable before Post. An
    // unknown name gives an invalid QVariant here, whereas SetValue raises an error.
    if (state_ == TState::Edit || state_ == TState::Insert)
        return editRow_.value(at);
    if (Eof())
        return {};
    return rows_[size_t(current_)].value(at);
}

void TNVDataSet::Append()
{
    Require(Active(), "Набор данных не открыт");
    Require(!table_.isEmpty(), "Набор данных открыт только для чтения");
    // Columns start out invalid and unmarked; those not set are left out of the INSERT, so the
    // database applies its defaults.
    editRow_ = QVariantList(fields_.size());
    changed_.assign(size_t(fields_.size()), false);
    state_ = TState::Insert;
}

void TNVDataSet::Edit()
{
    Require(Active(), "Набор данных не открыт");
    // Without keys Post could not name the row in its WHERE clause.
    Require(!table_.isEmpty() && !keys_.isEmpty(), "Набор данных открыт только для чтения");
    Require(!Eof(), "Нет текущей записи для изменения");
    editRow_ = rows_[size_t(current_)];
    changed_.assign(size_t(fields_.size()), false);
    state_ = TState::Edit;
}

void TNVDataSet::SetValue(const QString &name, const QVariant &value)
{
    Require(state_ == TState::Edit || state_ == TState::Insert, "Запись не находится в режиме изменения");
    const int at = FieldIndex(name);
    if (at < 0)
        throw EDatabaseError(QStringLiteral("Поле %1 не найдено").arg(name));
    editRow_[at] = value;
    changed_[size_t(at)] = true;
}

// Takes the key values from the cached row, not from editRow_, so a changed key still finds its
// row: when id goes from 5 to 7, the condition is bound to 5. Without key fields the text would be
// empty and match the whole table, which is why Edit and Delete require them.
QString TNVDataSet::KeyCondition(QVariantList &values) const
{
    // Null-safe, so a key column holding NULL still names its row.
    const QString equal = Database().driverName() == QLatin1String("QMYSQL") ? QStringLiteral(" <=> ?") : QStringLiteral(" IS ?");
    QStringList parts;
    for (const QString &key : keys_) {
        const int at = FieldIndex(key);
        if (at < 0)
            throw EDatabaseError(QStringLiteral("В наборе данных нет ключевого поля %1").arg(key));
        parts.append(Quoted(fields_[at]) + equal);
        values.append(rows_[size_t(current_)][at]);
    }
    return parts.join(QStringLiteral(" AND "));
}

void TNVDataSet::Post()
{
    if (state_ != TState::Edit && state_ != TState::Insert)
        return;
    QSqlDatabase db = Database();
    auto isKey = [&](qsizetype i) { return keys_.contains(fields_[i], Qt::CaseInsensitive); };
    QStringList columns;
    QVariantList values;
    // A key the server assigns is left out even when the caller has set it.
    for (qsizetype i = 0; i < fields_.size(); ++i)
        if (changed_[size_t(i)] && !(serverAssignedKeys_ && isKey(i))) {
            columns.append(Quoted(fields_[i]));
            values.append(editRow_[i]);
        }

    QString sql;
    if (state_ == TState::Insert) {
        // An INSERT without columns is written differently for MySQL than for the other drivers.
        if (columns.isEmpty())
            sql = db.driverName() == QLatin1String("QMYSQL")
                      ? QStringLiteral("INSERT INTO %1 () VALUES ()").arg(Quoted(table_))
                      : QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(Quoted(table_));
        else
            sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                      .arg(Quoted(table_), columns.join(QStringLiteral(", ")),
                           QStringList(columns.size(), QStringLiteral("?")).join(QStringLiteral(", ")));
    } else {
        if (columns.isEmpty()) {
            state_ = TState::Browse;
            return;
        }
        QStringList sets;
        for (const QString &c : columns)
            sets.append(c + QStringLiteral(" = ?"));
        QVariantList keyValues;
        const QString where = KeyCondition(keyValues);
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(Quoted(table_), sets.join(QStringLiteral(", ")), where);
        // Values are bound by position, so the key values must follow the SET values, as WHERE
        // follows SET in the statement.
        values += keyValues;
    }
    QSqlQuery query(db);
    // An error here or in exec leaves the state and editRow_ untouched, so the caller can correct
    // the values and post again, or cancel.
    if (!query.prepare(sql))
        throw EDatabaseError(QStringLiteral("Ошибка записи в базу данных%1: %2").arg(caption_, query.lastError().text()));
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        throw EDatabaseError(QStringLiteral("Ошибка записи в базу данных%1: %2").arg(caption_, query.lastError().text()));

    if (state_ == TState::Insert) {
        // A single key the insert left to the database (an auto-increment) is read back.
        if (keys_.size() == 1) {
            const int at = FieldIndex(keys_.front());
            // A key the caller supplied is kept unless the server assigns keys. In that case the
            // caller's value was not sent, so it is replaced even by an invalid id.
            if (at >= 0 && (serverAssignedKeys_ || !changed_[size_t(at)])) {
                const QVariant id = query.lastInsertId();
                if (id.isValid() || serverAssignedKeys_)
                    editRow_[at] = id;
            }
        }
        // The new row goes to the end whatever the query's order. Defaults filled in by the
        // database show only after the set is opened again.
        rows_.push_back(editRow_);
        current_ = int(rows_.size()) - 1;
    } else {
        rows_[size_t(current_)] = editRow_;
    }
    query.finish();
    editRow_.clear();
    changed_.clear();
    state_ = TState::Browse;
}

void TNVDataSet::Cancel()
{
    // Append does not move current_, so cancelling an insert returns to the row that was current
    // before it.
    if (state_ == TState::Edit || state_ == TState::Insert)
        state_ = TState::Browse;
    editRow_.clear();
    changed_.clear();
}

void TNVDataSet::Delete()
{
    // Browse is required, so a pending edit must be posted or cancelled first.
    Require(state_ == TState::Browse, "Набор данных не открыт");
    Require(!table_.isEmpty() && !keys_.isEmpty(), "Набор данных открыт только для чтения");
    Require(!Eof(), "Нет текущей записи для удаления");
    QVariantList values;
    const QString where = KeyCondition(values);
    QSqlQuery query(Database());
    if (!query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Quoted(table_), where)))
        throw EDatabaseError(QStringLiteral("Ошибка удаления из базы данных%1: %2").arg(caption_, query.lastError().text()));
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        throw EDatabaseError(QStringLiteral("Ошибка удаления из базы данных%1: %2").arg(caption_, query.lastError().text()));
    // current_ keeps its number and so names the following row: after deleting row 1 of rows 0 to
    // 2, the former row 2 is current. Deleting the last row leaves the position past the end.
    rows_.erase(rows_.begin() + current_);
}

} // namespace quorvina
