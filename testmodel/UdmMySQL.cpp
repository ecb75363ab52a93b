/*
 * Opens a MySQL connection to a testing centre and serves its tables as data sets, with text kept
 * in the centre's own encoding. TdmMySQL::ConnectWebTesting copies one profile of the centre into
 * TWebConnection, opens it and binds the data sets to the connection's name; rows come later, with
 * Open, OpenWhere or OpenSql. OpenWhere fetches text columns as raw bytes, and the field text
 * helpers convert them by the centre's text mode. Disconnecting goes the other way round: the data
 * sets are unbound before the connection is removed.
 */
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
    // The codes 249 to 252 stand for the TEXT and BLOB kinds alike; the QString meta type tells
    // text apart, so binary columns are not taken for it.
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

TWebDataSet::TWebDataSet() { SetDatabaseCaption(QStringLiteral(" центра тестирования")); }

void TWebDataSet::Bind(const QString &connectionName, const QString &tableName, bool editable)
{
    // Closes the rows of the old binding and opens nothing new. An empty tableName is allowed:
    // Open then refuses, but OpenWhere and OpenSql still work, as they do not use boundTable_.
    Close();
    SetConnectionName(connectionName);
    boundTable_ = tableName;
    editable_ = editable;
}

void TWebDataSet::Unbind()
{
    Close();
    SetConnectionName(QString());
    boundTable_.clear();
    editable_ = false;
}

void TWebDataSet::Open()
{
    Require(!boundTable_.isEmpty(), "Набор данных не связан с таблицей");
    OpenWhere(boundTable_, QString());
}

void TWebDataSet::OpenWhere(const QString &table, const QString &condition, const QVariantList &values, const QString &orderBy)
{
    // The condition and orderBy are joined into the statement as they are, so variable data
    // belongs in values, with a ? in the condition, for example "TID = ?".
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
        // The cast keeps the server from converting text to the session's character set, so the
        // stored bytes arrive unchanged and DecodeFieldText can apply the centre's text mode. The
        // alias keeps the column name for later look-ups.
        columns.append(IsTextColumn(record.field(i)) ? QStringLiteral("CAST(%1 AS BINARY) AS %1").arg(name) : name);
    }
    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), Quoted(table));
    if (!condition.isEmpty())
        sql += QStringLiteral(" WHERE ") + condition;
    if (!orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + orderBy;
    const QString target = editable_ ? table : QString();
    SetKeyFields(target.isEmpty() ? QStringList() : WebTableKeyFields(target), false);
    Run(sql, values, target);
}

void TWebDataSet::OpenSql(const QString &sql, const QVariantList &values)
{
    // No target table is passed, even for a set bound as editable, and text columns are not cast
    // unless the caller's SQL does it.
    Close();
    SetKeyFields({}, false);
    Run(sql, values, QString());
}

// ---------------------------------------------------------------------------------------
// Connection

TWebConnection::TWebConnection()
{
    static std::atomic<int> counter{0};
    // Each object gets a name of its own ("quorvina-webtesting-1", then "-2"), as QtSql finds
    // connections by name and adding a name twice replaces the first.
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
        // The inner block ends the db and session objects before removeDatabase below; QtSql needs
        // the handles of a connection gone before its name is removed.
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
    // A failed connection is taken out of the registry, so Connected gives false; the error text
    // has already been saved.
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
    // This check comes before the disconnect, so being offline leaves an existing connection in
    // place. A missing database name, tested after it, ends with the old connection closed. An
    // empty host and "localhost" skip the check.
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
    // No table is bound here; OpenWhere names it at each opening and makes it the target. The
    // second query is read-only.
    mySQLQuery1.Bind(name, QString(), true);
    mySQLQuery2.Bind(name, QString(), false);
    return IsWebTestingConnected();
}

bool TdmMySQL::DisconnectWebTesting()
{
    // Unbinding comes first because it closes the data sets that use the connection, which must
    // not be in use when Close removes it. With nothing connected the result is true as well.
    for (TWebDataSet *d : {&mySQLTableUsers, &mySQLTableTests, &mySQLTableSessions, &mySQLTableConfig, &mySQLQuery1, &mySQLQuery2})
        d->Unbind();
    mySQLDatabaseWebTesting.Close();
    return !IsWebTestingConnected();
}

// ---------------------------------------------------------------------------------------
// Text helpers

QByteArray EncodeFieldText(const QString &text, int textMode)
{
    // The letter "Я" becomes the two bytes D0 AF in mode 1 and the single byte DF otherwise; any
    // mode other than 1 counts as Windows-1251.
    return textMode == 1 ? text.toUtf8() : ToCp1251(text);
}

QString DecodeFieldText(const QVariant &value, int textMode)
{
    if (value.isNull() || !value.isValid())
        return {};
    // Byte arrays, such as those from the casts in OpenWhere, are decoded by textMode; a value the
    // driver already delivered as text or a number ignores it.
    if (value.metaType().id() == QMetaType::QByteArray) {
        const QByteArray bytes = value.toByteArray();
        return TrimBlanks(textMode == 1 ? QString::fromUtf8(bytes) : FromCp1251(bytes));
    }
    return TrimBlanks(value.toString());
}

void SetTableFieldText(TWebDataSet &table, const QString &column, const QString &text, int textMode)
{
    // An unknown mode leaves the field unchanged, while the reading side treats it as
    // Windows-1251.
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
    // A missing column raises an error, whereas a null value reads as an empty text.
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
