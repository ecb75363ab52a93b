/*
 * Looks up people, accounts and profiles, checks log-ons and writes the action log, with the
 * global StorageMode choosing the source. In mode 0 the routines walk the FileDataStorage
 * collections; in modes 1 and 2 they borrow a query from the dmDB pool, build SQL with quoted
 * names and bound values, and give the query back when its holder goes out of scope. The log-on
 * overloads all end in one Login, and the unique_ptr overloads create a missing object and pass it
 * on. FillUsersList relies on UserNameCache having the same row order as its own SELECT.
 */
#include "testmodel/ULogon.h"

#include "foundation/NVClock.h"
#include "foundation/NVDataSet.h"
#include "foundation/NVIdentifiers.h"
#include "foundation/NVPasswordDigest.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmDB.h"
#include "foundation/UiHooks.h"
#include "testmodel/uFileDataStorage.h"

#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <algorithm>

namespace quorvina {
namespace {

// The resolvers are in place from the start of the run, whichever module starts first.
const bool kResolversInstalled = [] {
    InstallAccountResolvers();
    return true;
}();

bool DatabaseMode() { return StorageMode == 1 || StorageMode == 2; }

// A pooled query that never shows the overload message (FindUserByPID): none when all
// eight are busy or there are no data objects. Given back as TPooledQuery gives back.
class TSilentPooledQuery {
public:
    TSilentPooledQuery()
    {
        generation_ = dmDB.Generation;
        query_ = AcquireQuery(slot_);
    }
    ~TSilentPooledQuery()
    {
        if (!query_)
            return;
        // Slots count from 1, so slot 3 is PooledQueries[2]. The slot is released only while the
        // data objects exist, are of the same generation and still hold this very query there. The
        // existence test must come first, because the pool is indexed after it.
        if (dmDB.DataObjectsCreated && generation_ == dmDB.Generation && dmDB.PooledQueries[size_t(slot_ - 1)].get() == query_) {
            ReleaseQuery(slot_);
            return;
        }
        // The query is no longer in the current pool, so it is sought by address among the retired
        // ones and erased there.
        auto &retired = dmDB.Retired;
        retired.erase(std::remove_if(retired.begin(), retired.end(), [this](const auto &q) { return q.get() == query_; }),
                      retired.end());
    }
    TSilentPooledQuery(const TSilentPooledQuery &) = delete;
    TSilentPooledQuery &operator=(const TSilentPooledQuery &) = delete;
    TNVDataSet *Query() const { return query_; }

private:
    TNVDataSet *query_ = nullptr;
    int slot_ = 0;
    std::uint64_t generation_ = 0;
};

// Names cannot be bound as SQL parameters, so FillLookupList tests them here: "LastName" passes,
// "Last Name" and "1st" do not.
bool PlainIdentifier(const QString &name)
{
    static const QRegularExpression identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
    return identifier.match(name).hasMatch();
}

// A table or column name of the program's code, quoted for the query's database.
QString Quoted(const TNVDataSet *query, const QString &name)
{
    // The false argument keeps Qt from opening the connection just to learn its quoting style.
    // Without a valid connection or driver the name is returned unquoted.
    const QSqlDatabase db = QSqlDatabase::database(query->ConnectionName(), false);
    if (!db.isValid() || !db.driver())
        return name;
    return db.driver()->escapeIdentifier(name, QSqlDriver::FieldName);
}

// The log-on of both keys; keyColumn is "Login" or "PID".
bool Login(const QString &keyColumn, const QString &key, const QString &password, TAccessAccount &account)
{
    // The account is written only after a match, but before its profile and rights are tested, so
    // a false result can still leave it filled. Callers must go by the result.
    if (DatabaseMode()) {
        TPooledQuery pooled;
        TNVDataSet *q = pooled.Query();
        if (!q)
            return false;
        const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 <> 0 AND %3 = ? ORDER BY %4")
                                .arg(Quoted(q, AccessAccountsTableName), Quoted(q, QStringLiteral("IsUsing")),
                                     Quoted(q, keyColumn), Quoted(q, QStringLiteral("id")));
        if (!OpenQuery(q, sql, {key}, AccessAccountsTableName))
            return false;
        // The database may compare without regard to letter case (MariaDB's collations
        // do): only rows whose key is the typed key exactly go on to the password.
        int matching = 0;
        int found = -1;
        for (q->First(); !q->Eof(); q->Next()) {
            if (GetFieldString(q, keyColumn, QString()) != key)
                continue;
            // Counting goes on after the first match to detect ambiguity. Two rows with the key
            // "anna" and different passwords leave matching at 1 and the log-on proceeds; with the
            // same password in both it ends at 2 and is refused.
            if (PasswordMatches(GetFieldString(q, QStringLiteral("UserPassword"), QString()), password)) {
                ++matching;
                found = q->RecNo();
            }
        }
        if (matching != 1)
            return false;
        // The loop has run past the last row, so the cursor must return to the match before its
        // fields are loaded.
        q->MoveTo(found);
        account.LoadFromQuery(q);
    } else if (StorageMode == 0) {
        const TAccessAccount *match = nullptr;
        const auto &accounts = FileDataStorage.AccessAccounts;
        // The !match condition ends the walk at the first fitting account, so duplicates are not
        // refused here as they are in the database branch.
        for (int i = 0; i < accounts.Count() && !match; ++i) {
            const TAccessAccount *a = accounts.Items(i);
            const QString &stored = keyColumn == QLatin1String("PID") ? a->PID : a->Login;
            if (a->IsUsing && stored == key && PasswordMatches(a->UserPassword, password))
                match = a;
        }
        if (!match)
            return false;
        account.Assign(match);
        account.RefreshDerived();
    } else {
        return false;
    }

    // Both storage branches meet here. A ProfileID of blanks only counts as none, and this test
    // comes first so that an account without a profile gets the profile warning rather than the
    // rights one.
    if (TrimBlanks(account.ProfileID).isEmpty()) {
        ShowWarning(NoAccessProfileMessage());
        return false;
    }
    if (account.Rights.none()) {
        ShowWarning(NoAccessRightsMessage());
        return false;
    }
    return true;
}

// Creates the object only when the pointer is empty; an existing one is reused with what it held.
// The pointer keeps the ownership.
template <class T> T &Made(std::unique_ptr<T> &object)
{
    if (!object)
        object = std::make_unique<T>();
    return *object;
}

} // namespace

QString NoAccessProfileMessage()
{
    return QStringLiteral(" Вашему аккаунту не сопоставлен ни один из предусмотренных профилей доступа.\r Возможно Ваш "
                          "профиль доступа был удален.\r Для решения проблемы обратитесь к Вашему системному "
                          "администратору.");
}

QString NoAccessRightsMessage()
{
    return QStringLiteral(" Согласно Вашему текущему Профилю Доступа Вам не предоставлено каких-либо прав использования "
                          "данной программы.\r Для решения проблемы обратитесь к Вашему системному администратору.");
}

void InstallAccountResolvers()
{
    // The name resolver is UserNameByPID from the start (UPeople); only the rights need
    // this module. A plain pointer: safe to set while the modules are still starting.
    SetProfileRightsLookUp(&GetProfileRights);
}

void FillUsersList(QStringList &items, bool filtered)
{
    if (!filtered) {
        items = UserNameCache;
        return;
    }
    items.clear();
    if (StorageMode == 0) {
        const auto &users = FileDataStorage.Users;
        for (int i = 0; i < users.Count(); ++i)
            if (users.Items(i)->IsUsing)
                items.append(users.Items(i)->GetFullName());
        return;
    }
    if (!DatabaseMode())
        return;
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!q)
        return;
    // IsUsing is selected rather than put into a WHERE clause, because RecNo must count the unused
    // rows too: it serves as the index into UserNameCache. The ORDER BY must stay equal to the one
    // that fills the cache, or rows would be paired with the wrong names.
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3, %4")
                            .arg(Quoted(q, QStringLiteral("IsUsing")), Quoted(q, UsersTableName),
                                 Quoted(q, QStringLiteral("LastName")), Quoted(q, QStringLiteral("id")));
    if (!OpenQuery(q, sql))
        return;
    for (q->First(); !q->Eof(); q->Next())
        if (GetFieldBoolean(q, QStringLiteral("IsUsing"), false) && q->RecNo() < UserNameCache.size())
            items.append(UserNameCache[q->RecNo()]);
}

bool FindUserByPID(const QString &pid, TUser &user)
{
    if (pid.isEmpty())
        return false;
    // IsUsing is not tested in either branch, so a user no longer in use is found too.
    if (StorageMode == 0) {
        const auto &users = FileDataStorage.Users;
        for (int i = 0; i < users.Count(); ++i)
            if (users.Items(i)->PID == pid) {
                user.Assign(users.Items(i));
                return true;
            }
        return false;
    }
    if (!DatabaseMode())
        return false;
    TSilentPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!q)
        return false;
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY %3")
                            .arg(Quoted(q, UsersTableName), Quoted(q, QStringLiteral("PID")), Quoted(q, QStringLiteral("id")));
    if (!OpenQuery(q, sql, {pid}, UsersTableName) || q->IsEmpty())
        return false;
    q->First();
    user.LoadFromQuery(q);
    return true;
}

bool FindUserByPID(const QString &pid, std::unique_ptr<TUser> &user)
{
    // Tested before Made, so an empty PID creates no object; a PID that is merely not found does
    // leave a newly created user behind.
    if (pid.isEmpty())
        return false;
    return FindUserByPID(pid, Made(user));
}

bool LoginByName(const QString &login, const QString &password, TAccessAccount &account)
{
    return Login(QStringLiteral("Login"), login, password, account);
}

bool LoginByPID(const QString &pid, const QString &password, TAccessAccount &account)
{
    return Login(QStringLiteral("PID"), pid, password, account);
}

bool LoginByName(const QString &login, const QString &password, std::unique_ptr<TAccessAccount> &account)
{
    return LoginByName(login, password, Made(account));
}

bool LoginByPID(const QString &pid, const QString &password, std::unique_ptr<TAccessAccount> &account)
{
    return LoginByPID(pid, password, Made(account));
}

TAccessRights GetProfileRights(const QString &profileId)
{
    // Starts with no right set, and each failing path below hands this empty set back, so a failed
    // look-up grants nothing.
    TAccessRights rights;
    if (StorageMode == 0) {
        const auto &profiles = FileDataStorage.AccessProfiles;
        for (int i = 0; i < profiles.Count(); ++i)
            if (profiles.Items(i)->ProfileID == profileId)
                return profiles.Items(i)->Rights;
        return rights;
    }
    if (!DatabaseMode() || profileId.isEmpty())
        return rights;
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!q)
        return rights;
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE %2 = ? ORDER BY %3")
                            .arg(Quoted(q, AccessProfilesTableName), Quoted(q, QStringLiteral("ProfileID")),
                                 Quoted(q, QStringLiteral("id")));
    if (!OpenQuery(q, sql, {profileId}) || q->IsEmpty())
        return rights;
    q->First();
    const int groups = std::min<int>(ActionGroupCount, int(rights.size()));
    // Columns count from 1 and bits from 0: ActionGroup3Enabled sets bit 2. The limit taken above
    // keeps the bit number below size().
    for (int n = 1; n <= groups; ++n)
        if (GetFieldBoolean(q, QStringLiteral("ActionGroup%1Enabled").arg(n), false))
            rights.set(size_t(n - 1));
    return rights;
}

void FillLookupList(QStringList &list, const QString &table, const QString &column, const QString &orderColumn)
{
    // Cleared before any test, so a refused name, a busy pool or a failed statement leaves an
    // empty list, not the old one.
    list.clear();
    if (!DatabaseMode())
        return;
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!q)
        return;
    const bool all = column == QLatin1String("*");
    if (!PlainIdentifier(table) || !PlainIdentifier(orderColumn) || (!all && !PlainIdentifier(column)))
        return;
    const bool person = all && table.compare(UsersTableName, Qt::CaseInsensitive) == 0;
    QString columns;
    if (person) {
        QStringList names;
        for (const char *name : {"LastName", "FirstName", "MiddleName", "Nickname", "Birthday"})
            names.append(Quoted(q, QString::fromLatin1(name)));
        columns = names.join(QStringLiteral(", "));
    } else {
        // For "*" on another table the id is enough, since the rows are only counted: three rows
        // give three empty entries.
        columns = Quoted(q, all ? QStringLiteral("id") : column);
    }
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3, %4")
                            .arg(columns, Quoted(q, table), Quoted(q, orderColumn), Quoted(q, QStringLiteral("id")));
    if (!OpenQuery(q, sql))
        return;
    // Each row appends exactly one entry, even an empty one, so a position in the list stays the
    // position of the row, and lists filled in the same order from the same rows line up.
    for (q->First(); !q->Eof(); q->Next()) {
        if (person) {
            QString name;
            FormatPersonName(GetFieldString(q, QStringLiteral("LastName"), QString()),
                             GetFieldString(q, QStringLiteral("FirstName"), QString()),
                             GetFieldString(q, QStringLiteral("MiddleName"), QString()),
                             GetFieldString(q, QStringLiteral("Nickname"), QString()),
                             TDateTime(GetFieldFloat(q, QStringLiteral("Birthday"), 0)), 0, true, name);
            list.append(name);
        } else if (all) {
            list.append(QString());
        } else {
            list.append(GetFieldString(q, column, QString()));
        }
    }
}

void FillLookupList(std::unique_ptr<QStringList> &list, const QString &table, const QString &column, const QString &orderColumn)
{
    FillLookupList(Made(list), table, column, orderColumn);
}

void LogAction(std::int32_t actionId, const QString &userLogin, const QString &userPID, const QString &targetName,
               const QString &targetId, const QString &targetFile)
{
    if (CheckStorageReadOnly(false))
        return;
    // Read once, so that ActionTime and ActionTimeI describe the same moment.
    const TDateTime now = Clock().Now();
    if (StorageMode == 0) {
        TActionAccount *entry = FileDataStorage.ActionAccounts.Add();
        entry->ActionTime = now;
        entry->ActionID = actionId;
        entry->UserLogin = userLogin;
        entry->UserPID = userPID;
        entry->TargetName = targetName;
        entry->TargetID = targetId;
        entry->TargetFile = targetFile;
        return;
    }
    if (!DatabaseMode())
        return;
    TPooledQuery pooled;
    TNVDataSet *q = pooled.Query();
    if (!q)
        return;
    // No row is read: the empty selection only gives the columns of the new row.
    const QString sql = QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(Quoted(q, ActionsTableName));
    if (!OpenQuery(q, sql, {}, ActionsTableName))
        return;
    // Append, the field values and Post form one step: an ENVError from any of them leads to
    // Cancel, which gives up the new row, and the caller is not told.
    try {
        q->Append();
        SetFieldFloat(q, QStringLiteral("ActionTime"), now.Value);
        SetFieldInteger(q, QStringLiteral("ActionTimeI"), DateToIntStamp(false, now));
        SetFieldInteger(q, QStringLiteral("ActionID"), actionId);
        SetFieldString(q, QStringLiteral("UserLogin"), userLogin);
        SetFieldString(q, QStringLiteral("UserPID"), userPID);
        SetFieldString(q, QStringLiteral("TargetName"), targetName);
        SetFieldString(q, QStringLiteral("TargetID"), targetId);
        SetFieldString(q, QStringLiteral("TargetFile"), targetFile);
        q->Post();
    } catch (const ENVError &) {
        q->Cancel(); // a failing statement logs nothing
    }
}

} // namespace quorvina
