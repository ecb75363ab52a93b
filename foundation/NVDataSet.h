#pragma once
// A data set: the rows of one query held in memory, with a current row, and edits,
// inserts and deletes of rows of one table written back by key.
//
// Opening runs the statement, reads every row and finishes the statement at once, so no
// cursor stays open on the server while the program waits for the person. Every value
// is bound as a parameter; table and column names come only from the program's code.
// Changes are written by the table's key columns: by default the one column "id", which
// the database assigns (it is never written, and an insert reads it back); a data set on
// another database's tables names its own keys (SetKeyFields).

#include "foundation/NVErrors.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

#include <vector>

namespace quorvina {

// A statement the database refused (the text names the database's own reason).
class EDatabaseError : public ENVError {
public:
    using ENVError::ENVError;
};

class TNVDataSet {
public:
    enum class TState { Inactive, Browse, Edit, Insert };

    TNVDataSet() = default;
    explicit TNVDataSet(const QString &connectionName) : connectionName_(connectionName) {}

    void SetConnectionName(const QString &name) { connectionName_ = name; }
    const QString &ConnectionName() const { return connectionName_; }
    // The key columns rows are written back by. With serverAssigned the keys are the
    // database's own (never written; a single one is read back after an insert); else
    // they are written as the program sets them, and a single key the insert left unset
    // is read back.
    void SetKeyFields(const QStringList &keys, bool serverAssigned);
    const QStringList &KeyFields() const { return keys_; }
    // Inserted into the messages after "базе данных" / "базой данных" (" центра
    // тестирования" for a centre's database).
    void SetDatabaseCaption(const QString &caption) { caption_ = caption; }

    // Runs a SELECT with bound values; the table named is the one edits go to (may be
    // empty for a read-only result). Raises EDatabaseError.
    void Open(const QString &sql, const QVariantList &values = {}, const QString &table = QString());
    // Every column and row of a table, by key.
    void OpenTable(const QString &table);
    // The rows of a table whose column equals a value, by key.
    void OpenWhere(const QString &table, const QString &column, const QVariant &value);
    void Close();

    bool Active() const { return state_ != TState::Inactive; }
    TState State() const { return state_; }
    const QString &TableName() const { return table_; }
    const QString &SQL() const { return sql_; }

    int RecordCount() const { return int(rows_.size()); }
    bool IsEmpty() const { return rows_.empty(); }
    bool Eof() const { return rows_.empty() || current_ >= int(rows_.size()); }
    bool Bof() const { return current_ <= 0; }
    int RecNo() const { return current_; } // 0-based
    void First();
    void Next();
    void Prior();
    void Last();
    bool MoveTo(int row);

    const QStringList &FieldNames() const { return fields_; }
    // The column's place, letter case ignored; -1 when absent (an empty name is absent).
    int FieldIndex(const QString &name) const;
    bool HasField(const QString &name) const { return FieldIndex(name) >= 0; }
    // The current row's value (an invalid QVariant at the end or for a missing column).
    QVariant Value(const QString &name) const;

    // Starts a new row (written by Post) or an edit of the current one.
    void Append();
    void Edit();
    // Sets a column of the row being edited or inserted; raises for a missing column.
    void SetValue(const QString &name, const QVariant &value);
    // Writes the new or changed row; raises EDatabaseError (the row stays in its state).
    void Post();
    void Cancel();
    // Deletes the current row by key.
    void Delete();

protected:
    QSqlDatabase Database() const;
    QString Quoted(const QString &identifier) const;
    void Require(bool condition, const char *what) const;
    // Runs a statement and takes its rows; table names where edits go ("" read-only).
    void Run(const QString &sql, const QVariantList &values, const QString &table);
    // "k1 <=> ? AND k2 <=> ?" (null-safe) for the current row, its values appended.
    QString KeyCondition(QVariantList &values) const;

private:
    QString connectionName_;
    QString caption_;
    QStringList keys_{QStringLiteral("id")};
    bool serverAssignedKeys_ = true;
    QString sql_;
    QString table_;
    QStringList fields_;
    std::vector<QVariantList> rows_;
    int current_ = 0;
    TState state_ = TState::Inactive;
    QVariantList editRow_;
    std::vector<bool> changed_;
};

} // namespace quorvina
