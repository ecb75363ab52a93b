#include "testmodel/UdmMySQL.h"

#include "foundation/NVCodec.h"
#include "foundation/NVSqlConnection.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmInet.h"
#include "foundation/UiHooks.h"
#include "testmodel/QVTypes.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>

#include <atomic>

namespace quorvina {

TdmMySQL dmMySQL;

QString WebConnectFailedMessage() { return QStringLiteral("Сбой при соединении с удаленным центром тестирования"); }

QStringList WebTableKeyFields(const QString &table)
{
    if (table.compare(WebSessionsTableName, Qt::CaseInsensitive) == 0)
        return {QStringLiteral("SID"), QStringLiteral("TID"), QStringLiteral("PID")};
    if (table.compare(WebTestsTableName, Qt::CaseInsensitive) == 0)
        return {QStringLiteral("TestAccountID")};
    if (table.compare(WebUsersTableName, Qt::CaseInsensitive) == 0)
        return {QStringLiteral("UserPID")};
    if (table.compare(WebGroupRestrictionsTableName, Qt::CaseInsensitive) == 0)
        return {QStringLiteral("TID"), QStringLiteral("GroupID")};
    return {};
}

// ---------------------------------------------------------------------------------------
// Data set

namespace {

// The MySQL column types that hold text (CHAR, VARCHAR, the TEXT kinds, ENUM, SET).
bool IsTextColumn(const QSqlField &field)
{
    if (field.metaType().id() != QMetaType::QString)
        return false;
    switch (field.typeID()) {
    case 15:  // VARCHAR
    case 247: // ENUM
    case 248: // SET
    case 249: // TINYTEXT
    case 250: // MEDIUMTEXT
    case 251: // LONGTEXT
    case 252: // TEXT
    case 253: // VAR_STRING
    case 254: // STRING (CHAR)
        return true;
    default:
        return false;
    }
}

bool IsPlainIdentifier(const QString &name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    return re.match(name).hasMatch();
}

} // namespace

void TWebDataSet::Bind(const QString &connectionName, const QString &tableName, bool editable)
{
    Close();
    connectionName_ = connectionName;
    boundTable_ = tableName;
    editable_ = editable;
}

void TWebDataSet::Unbind()
{
    Close();
    connectionName_.clear();
    boundTable_.clear();
    editable_ = false;
}

QSqlDatabase TWebDataSet::Database() const
{
    QSqlDatabase db = connectionName_.isEmpty() ? QSqlDatabase() : QSqlDatabase::database(connectionName_, false);
    if (!db.isValid() || !db.isOpen())
        throw EDatabaseError(QStringLiteral("Нет соединения с базой данных центра тестирования"));
    return db;
}

QString TWebDataSet::Quoted(const QString &identifier) const
{
    return Database().driver()->escapeIdentifier(identifier, QSqlDriver::FieldName);
}

void TWebDataSet::Require(bool condition, const char *what) const
{
    if (!condition)
        throw EDatabaseError(QString::fromUtf8(what));
}

void TWebDataSet::Open()
{
    Require(!boundTable_.isEmpty(), "Набор данных не связан с таблицей");
    OpenWhere(boundTable_, QString());
}

void TWebDataSet::OpenWhere(const QString &table, const QString &condition, const QVariantList &values, const QString &orderBy)
{
    Close();
    if (!IsPlainIdentifier(table))
        throw EDatabaseError(QStringLiteral("Недопустимое имя таблицы: %1").arg(table));
    QSqlDatabase db = Database();
    const QSqlRecord record = db.record(table);
    if (record.isEmpty())
        throw EDatabaseError(QStringLiteral("Таблица %1 не найдена в базе данных центра тестирования").arg(table));
    QStringList columns;
    for (int i = 0; i < record.count(); ++i) {
        const QString name = Quoted(record.fieldName(i));
        columns.append(IsTextColumn(record.field(i)) ? QStringLiteral("CAST(%1 AS BINARY) AS %1").arg(name) : name);
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), Quoted(table));
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    Run(sql, values, editable_ ? table : QString());
}

void TWebDataSet::OpenSql(const QString &sql, const QVariantList &values)
{
    Close();
    Run(sql, values, QString());
}

void TWebDataSet::Run(const QString &sql, const QVariantList &values, const QString &table)
{
    QSqlDatabase db = Database();
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(sql))
        throw EDatabaseError(QStringLiteral("Ошибка запроса к базе данных центра тестирования: %1").arg(query.lastError().text()));
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        throw EDatabaseError(QStringLiteral("Ошибка запроса к базе данных центра тестирования: %1").arg(query.lastError().text()));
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
    table_ = table;
    keys_ = table.isEmpty() ? QStringList() : WebTableKeyFields(table);
    fields_ = std::move(fields);
    rows_ = std::move(rows);
    current_ = 0;
    state_ = TState::Browse;
}

void TWebDataSet::Close()
{
    table_.clear();
    keys_.clear();
    fields_.clear();
    rows_.clear();
    editRow_.clear();
    changed_.clear();
    current_ = 0;
    state_ = TState::Inactive;
}

void TWebDataSet::Next()
{
    if (current_ < int(rows_.size()))
        ++current_;
}

void TWebDataSet::Prior()
{
    if (current_ > 0)
        --current_;
}

void TWebDataSet::Last() { current_ = rows_.empty() ? 0 : int(rows_.size()) - 1; }

bool TWebDataSet::MoveTo(int row)
{
    if (row < 0 || row >= int(rows_.size()))
        return false;
    current_ = row;
    return true;
}

int TWebDataSet::FieldIndex(const QString &name) const
{
    if (name.isEmpty())
        return -1;
    for (qsizetype i = 0; i < fields_.size(); ++i)
        if (fields_[i].compare(name, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

QVariant TWebDataSet::Value(const QString &name) const
{
    const int at = FieldIndex(name);
    if (at < 0)
        return {};
    if (state_ == TState::Edit || state_ == TState::Insert)
        return editRow_.value(at);
    if (Eof())
        return {};
    return rows_[size_t(current_)].value(at);
}

void TWebDataSet::Append()
{
    Require(Active(), "Набор данных не открыт");
    Require(!table_.isEmpty(), "Набор данных открыт только для чтения");
    editRow_ = QVariantList(fields_.size());
    changed_.assign(size_t(fields_.size()), false);
    state_ = TState::Insert;
}

void TWebDataSet::Edit()
{
    Require(Active(), "Набор данных не открыт");
    Require(!table_.isEmpty() && !keys_.isEmpty(), "Набор данных открыт только для чтения");
    Require(!Eof(), "Нет текущей записи для изменения");
    editRow_ = rows_[size_t(current_)];
    changed_.assign(size_t(fields_.size()), false);
    state_ = TState::Edit;
}

void TWebDataSet::SetValue(const QString &name, const QVariant &value)
{
    Require(state_ == TState::Edit || state_ == TState::Insert, "Запись не находится в режиме изменения");
    const int at = FieldIndex(name);
    if (at < 0)
        throw EDatabaseError(QStringLiteral("Поле %1 не найдено").arg(name));
    editRow_[at] = value;
    changed_[size_t(at)] = true;
}

QString TWebDataSet::KeyCondition(QVariantList &values) const
{
    QStringList parts;
    for (const QString &key : keys_) {
        const int at = FieldIndex(key);
        Require(at >= 0, "В наборе данных нет ключевого поля таблицы");
        parts.append(Quoted(fields_[at]) + QStringLiteral(" <=> ?"));
        values.append(rows_[size_t(current_)][at]);
    }
    return parts.join(QStringLiteral(" AND "));
}

void TWebDataSet::Post()
{
    if (state_ != TState::Edit && state_ != TState::Insert)
        return;
    QSqlDatabase db = Database();
    QStringList columns;
    QVariantList values;
    for (qsizetype i = 0; i < fields_.size(); ++i)
        if (changed_[size_t(i)]) {
            columns.append(Quoted(fields_[i]));
            values.append(editRow_[i]);
        }
    QString sql;
    if (state_ == TState::Insert) {
        sql = columns.isEmpty() ? QStringLiteral("INSERT INTO %1 () VALUES ()").arg(Quoted(table_))
                                : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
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
        sql = QStringLiteral("UPDATE %1 SET %2 WHERE %3").arg(Quoted(table_), sets.join(QStringLiteral(", ")), KeyCondition(values));
    }
    QSqlQuery query(db);
    if (!query.prepare(sql))
        throw EDatabaseError(QStringLiteral("Ошибка записи в базу данных центра тестирования: %1").arg(query.lastError().text()));
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        throw EDatabaseError(QStringLiteral("Ошибка записи в базу данных центра тестирования: %1").arg(query.lastError().text()));
    if (state_ == TState::Insert) {
        // A single key the insert left to the server (an auto-increment) is read back.
        if (keys_.size() == 1) {
            const int at = FieldIndex(keys_.front());
            const QVariant id = query.lastInsertId();
            if (at >= 0 && !changed_[size_t(at)] && id.isValid())
                editRow_[at] = id;
        }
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

void TWebDataSet::Cancel()
{
    if (state_ == TState::Edit || state_ == TState::Insert)
        state_ = TState::Browse;
    editRow_.clear();
    changed_.clear();
}

void TWebDataSet::Delete()
{
    Require(state_ == TState::Browse, "Набор данных не открыт");
    Require(!table_.isEmpty() && !keys_.isEmpty(), "Набор данных открыт только для чтения");
    Require(!Eof(), "Нет текущей записи для удаления");
    QVariantList values;
    const QString condition = KeyCondition(values);
    QSqlQuery query(Database());
    if (!query.prepare(QStringLiteral("DELETE FROM %1 WHERE %2").arg(Quoted(table_), condition)))
        throw EDatabaseError(QStringLiteral("Ошибка удаления из базы данных центра тестирования: %1").arg(query.lastError().text()));
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec())
        throw EDatabaseError(QStringLiteral("Ошибка удаления из базы данных центра тестирования: %1").arg(query.lastError().text()));
    rows_.erase(rows_.begin() + current_);
}

// ---------------------------------------------------------------------------------------
// Connection

TWebConnection::TWebConnection()
{
    static std::atomic<int> counter{0};
    name_ = QStringLiteral("quorvina-webtesting-%1").arg(++counter);
}

TWebConnection::~TWebConnection()
{
    // After the application object is gone (the end of the run) QtSql's own registry may be
    // gone too; it closes what is left itself.
    if (QCoreApplication::instance())
        Close();
}

bool TWebConnection::Open()
{
    Close();
    LastError.clear();
    if (!QSqlDatabase::isDriverAvailable(QStringLiteral("QMYSQL"))) {
        LastError = MissingDriverMessage(QStringLiteral("QMYSQL"));
        return false;
    }
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), name_);
        db.setDatabaseName(DatabaseName);
        db.setHostName(HostName);
        db.setPort(Port);
        db.setUserName(UserName);
        db.setPassword(Password);
        db.setConnectOptions(QStringLiteral("MYSQL_OPT_CONNECT_TIMEOUT=%1;MYSQL_OPT_READ_TIMEOUT=%2;MYSQL_OPT_WRITE_TIMEOUT=%3")
                                 .arg(ConnectTimeout)
                                 .arg(ReadTimeout)
                                 .arg(WriteTimeout));
        ok = db.open();
        if (ok) {
            QSqlQuery session(db);
            session.exec(QStringLiteral("SET NAMES utf8mb4"));
        } else {
            LastError = db.lastError().text();
        }
    }
    if (!ok)
        QSqlDatabase::removeDatabase(name_);
    return ok;
}

void TWebConnection::Close()
{
    if (!QSqlDatabase::contains(name_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(name_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(name_);
}

bool TWebConnection::Connected() const
{
    return QSqlDatabase::contains(name_) && QSqlDatabase::database(name_, false).isOpen();
}

// ---------------------------------------------------------------------------------------
// The module

bool TdmMySQL::ConnectWebTesting(const TServerConn *center, bool firstProfile)
{
    if (!center)
        return false;
    const QString host = firstProfile ? center->Host1 : center->Host2;
    if (!host.isEmpty() && host != QLatin1String("localhost") && !dmInet.CheckInternetConnection(true)) {
        ShowWarning(NoInternetMessage());
        return false;
    }
    if (IsWebTestingConnected())
        DisconnectWebTesting();
    if (center->DatabaseName.trimmed().isEmpty())
        return false;

    TWebConnection &c = mySQLDatabaseWebTesting;
    c.DatabaseName = center->DatabaseName.trimmed();
    c.HostName = host.trimmed();
    c.Port = firstProfile ? center->Port1 : center->Port2;
    c.UserName = firstProfile ? center->User1 : center->User2;
    c.Password = firstProfile ? center->Password1 : center->Password2;
    bool opened = false;
    {
        TWaitCursor cursor;
        opened = c.Open();
    }
    c.Password.clear(); // the driver keeps what it needs
    if (!opened) {
        ShowWarning(WebConnectFailedMessage());
        return false;
    }
    if (!IsWebTestingConnected())
        return false;
    const QString &name = c.ConnectionName();
    mySQLTableUsers.Bind(name, WebUsersTableName, true);
    mySQLTableTests.Bind(name, WebTestsTableName, true);
    mySQLTableSessions.Bind(name, WebSessionsTableName, true);
    mySQLTableConfig.Bind(name, WebConfigTableName, true);
    mySQLQuery1.Bind(name, QString(), true);
    mySQLQuery2.Bind(name, QString(), false);
    return IsWebTestingConnected();
}

bool TdmMySQL::DisconnectWebTesting()
{
    for (TWebDataSet *d : {&mySQLTableUsers, &mySQLTableTests, &mySQLTableSessions, &mySQLTableConfig, &mySQLQuery1, &mySQLQuery2})
        d->Unbind();
    mySQLDatabaseWebTesting.Close();
    return !IsWebTestingConnected();
}

// ---------------------------------------------------------------------------------------
// Text helpers

QByteArray EncodeFieldText(const QString &text, int textMode)
{
    return textMode == 1 ? text.toUtf8() : ToCp1251(text);
}

QString DecodeFieldText(const QVariant &value, int textMode)
{
    if (value.isNull() || !value.isValid())
        return {};
    if (value.metaType().id() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return TrimBlanks(textMode == 1 ? QString::fromUtf8(bytes) : FromCp1251(bytes));
    }
    return TrimBlanks(value.toString());
}

void SetTableFieldText(TWebDataSet &table, const QString &column, const QString &text, int textMode)
{
    if (textMode != 0 && textMode != 1)
        return;
    table.SetValue(column, EncodeFieldText(text, textMode));
}

QString GetTableFieldText(const TWebDataSet &table, const QString &column, int textMode)
{
    return GetDataSetFieldText(table, column, textMode);
}

QString GetDataSetFieldText(const TWebDataSet &dataSet, const QString &column, int textMode)
{
    if (!dataSet.HasField(column))
        throw EDatabaseError(QStringLiteral("Поле %1 не найдено").arg(column));
    return DecodeFieldText(dataSet.Value(column), textMode);
}

QString GetDataSetFieldText(const TNVDataSet &dataSet, const QString &column, int textMode)
{
    if (!dataSet.HasField(column))
        throw EDatabaseError(QStringLiteral("Поле %1 не найдено").arg(column));
    return DecodeFieldText(dataSet.Value(column), textMode);
}

} // namespace quorvina
