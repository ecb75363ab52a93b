// User look-up, log-on and the action log over the three stores: the file data storage
// (mode 0), an SQLite file and a MariaDB server (mode 2), with one case table whose
// expectations differ by mode only where the behaviour does.

#include <gtest/gtest.h>

#include "foundation/NVPasswordDigest.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UdmDB.h"
#include "testmodel/ULogon.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QVariantMap>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Runs one set of log-on, look-up and action-log checks against three stores: in-memory file
// storage, SQLite and MariaDB. The test parameter picks the store. SetUp resets the globals and,
// for a database, writes a descriptor and connects; AddProfile, AddAccount and AddUser then put
// the same data in memory or in tables, so a test body need not know which. AppFolder,
// StorageMode, FileDataStorage and the user caches belong to the whole process, so both SetUp and
// TearDown reset them. Where the stores behave differently, a test branches on Files().
enum class TStore { Files, SQLite, MariaDB };

// Supplies the last part of each generated test name, as in Stores/LogOn.CaseTable/SQLite.
// GoogleTest wants those names unique and made of letters, digits and underscores. The default
// branch stands for MariaDB, so a further enum value needs a case of its own or its name would
// collide.
const char *StoreName(TStore s)
{
    switch (s) {
    case TStore::Files:
        return "Files";
    case TStore::SQLite:
        return "SQLite";
    default:
        return "MariaDB";
    }
}

// These keys serve as both ProfileID and Name. The rights behind them are set by each test through
// AddProfile, so a key alone grants nothing.
const QString kAll = QStringLiteral("1-000000000001-PROFILE00001");
const QString kNone = QStringLiteral("1-000000000002-PROFILE00002");
const QString kThreeAndTen = QStringLiteral("1-000000000003-PROFILE00003");

// Writes the storage descriptor that Connect puts in place before ConnectDataBase. The fields have
// no names in the stream, so their order and the width given to each string are the format itself.
// The folder is joined without a separator and must end in a slash, as AppFolder does here.
void WriteDescriptor(const QString &folder, const QString &connection)
{
    TNVFileStream s(folder + QStringLiteral("Storage.dat"), TOpenMode::Create);
    s.WriteString(QStringLiteral("Quorvina Storage"), 3);
    s.WriteInteger(1);
    // The fields up to EndSection, the connection string among them, form one section closed with
    // smXorMaskB. The heading string and the integer before it stay outside.
    s.BeginSection();
    s.WriteDateTime(TDateTime(45000.0));
    s.WriteString(QStringLiteral("000000000000"), 1);
    s.WriteString(QStringLiteral("QVA0000X0000"), 1);
    s.WriteByte(0);
    s.WriteInteger(2);
    s.WriteInteger(0);
    s.WriteString(connection, 2);
    s.WriteByte(0);
    s.EndSection(smXorMaskB);
    s.Commit();
}

class LogOn : public ::testing::TestWithParam<TStore> {
protected:
    // Declared before Db on purpose of lifetime: members are destroyed in reverse order, so the
    // scratch database goes before the temporary folder that holds its SQLite file.
    QTemporaryDir App;
    TUiHooksRecorder Hooks;
    TScratchDatabase Db;
    // Kept so that a test can reopen the same database with extra options appended; it stays empty
    // for the file store.
    QString Connection;
    QString savedFolder_;
    std::int32_t savedGroups_ = 0;

    bool Files() const { return GetParam() == TStore::Files; }

    // The file store is ready after the early return, with StorageMode 0 and empty lists. A
    // database store goes on to create its scratch database and connect to it, which must end with
    // StorageMode 2.
    void SetUp() override
    {
        ASSERT_TRUE(App.isValid());
        savedFolder_ = AppFolder;
        savedGroups_ = ActionGroupCount;
        // Paths are built by plain concatenation, so the closing slash is required: without it
        // "Data" and "Storage.dat" would be glued to the folder's own name.
        AppFolder = App.path() + QLatin1Char('/');
        // Ten groups match the ten ActionGroup columns that AddProfile fills, and a full set of
        // rights is then 2^10 - 1 = 1023.
        ActionGroupCount = 10;
        FileDataStorage.Clear();
        UserPIDCache.clear();
        UserNameCache.clear();
        StorageMode = 0;
        // SQLite creates a missing database file but not a missing folder, so Data has to exist
        // before the scratch database is made.
        ASSERT_TRUE(QDir().mkpath(AppFolder + QStringLiteral("Data")));
        if (Files())
            return;
        const TBackend backend = GetParam() == TStore::SQLite ? TBackend::SQLite : TBackend::MariaDB;
        QUORVINA_CREATE_SCRATCH_DATABASE(Db, backend, AppFolder + QStringLiteral("Data/shared.sqlite"),
                                         QStringLiteral("quorvina_logon"));
        Connection = Db.ConnectionString;
        Connect(Connection);
    }

    // Runs before the fixture's members are destroyed, so the connection is released while the
    // scratch database and the temporary folder still exist. The saved globals go back last.
    void TearDown() override
    {
        FreeDataObjects();
        StorageMode = 0;
        FileDataStorage.Clear();
        UserPIDCache.clear();
        UserNameCache.clear();
        ActionGroupCount = savedGroups_;
        AppFolder = savedFolder_;
    }

    // Replaces whatever connection is open by freeing it, writing a new descriptor and connecting
    // again. SetUp uses it once, and the action-log test uses it again to reopen the same database
    // for reading only. A failed ASSERT leaves just this function; during SetUp it also keeps the
    // test body from running.
    void Connect(const QString &connection)
    {
        FreeDataObjects();
        WriteDescriptor(AppFolder, connection);
        ConnectDataBase();
        ASSERT_TRUE(dmDB.DBConnection && dmDB.DBConnection->Connected()) << dmDB.DBConnection->LastError.toStdString();
        ASSERT_EQ(StorageMode, 2);
    }

    // A row written by a query of its own, every value bound.
    void Insert(const QString &table, const QVariantMap &values)
    {
        TNVDataSet q(dmDB.DBConnection->Name());
        // No stored row has the id -1, so the dataset opens on the table without loading existing
        // rows, and Append starts the one record to be posted.
        q.OpenWhere(table, QStringLiteral("id"), -1);
        q.Append();
        for (auto it = values.begin(); it != values.end(); ++it)
            q.SetValue(it.key(), it.value());
        q.Post();
    }

    // Returns the first column of the first row. An empty result gives a null QVariant, which
    // toInt turns into 0, so a query that may find no row can look like a count of zero; SELECT
    // COUNT(*) does return a row even for an empty table.
    QVariant Scalar(const QString &sql)
    {
        TNVDataSet q(dmDB.DBConnection->Name());
        q.Open(sql);
        return q.IsEmpty() ? QVariant() : q.Value(q.FieldNames().value(0));
    }

    // Stores the id as the name too. For a database, bit n - 1 goes to the column
    // ActionGroup<n>Enabled: with bits 2 and 9 set, ActionGroup3Enabled and ActionGroup10Enabled
    // get 1 and the other eight get 0.
    void AddProfile(const QString &id, TAccessRights rights)
    {
        if (Files()) {
            TAccessProfile *p = FileDataStorage.AccessProfiles.Add();
            p->ProfileID = id;
            p->Name = id;
            p->Rights = rights;
            return;
        }
        QVariantMap row{{QStringLiteral("Name"), id}, {QStringLiteral("ProfileID"), id}};
        for (int n = 1; n <= 10; ++n)
            row.insert(QStringLiteral("ActionGroup%1Enabled").arg(n), rights.test(size_t(n - 1)) ? 1 : 0);
        Insert(QStringLiteral("AccessProfiles"), row);
    }

    // The password is stored exactly as given, so the caller decides whether the account holds a
    // digest, plain text, nothing or the locked marker. Logins are not checked for duplicates,
    // which the case table depends on.
    void AddAccount(const QString &login, const QString &pid, const QString &storedPassword, const QString &profile,
                    bool inUse = true)
    {
        if (Files()) {
            TAccessAccount *a = FileDataStorage.AccessAccounts.Add();
            a->Login = login;
            a->PID = pid;
            a->UserPassword = storedPassword;
            a->ProfileID = profile;
            a->IsUsing = inUse;
            // Comes after the assignments, so that what it derives is based on the final field
            // values.
            a->RefreshDerived();
            return;
        }
        Insert(QStringLiteral("AccessAccounts"),
               {{QStringLiteral("IsUsing"), inUse ? 1 : 0}, {QStringLiteral("PID"), pid}, {QStringLiteral("Login"), login},
                {QStringLiteral("UserPassword"), storedPassword}, {QStringLiteral("Registered"), 45000.25},
                {QStringLiteral("Expired"), 0.0}, {QStringLiteral("ProfileID"), profile}, {QStringLiteral("WebReady"), 0}});
    }

    // Both branches use the same birthday, 1 May 1990, which is where the year in the expected
    // list texts comes from. GroupID and PhotoID are written for the databases only, so a test may
    // check them only there.
    void AddUser(const QString &pid, const QString &last, const QString &first, bool inUse = true)
    {
        if (Files()) {
            TUser *u = FileDataStorage.Users.Add();
            u->PID = pid;
            u->LastName = last;
            u->FirstName = first;
            u->IsUsing = inUse;
            u->Birthday = TDateTime::EncodeDate(1990, 5, 1);
            return;
        }
        Insert(QStringLiteral("Users"),
               {{QStringLiteral("PID"), pid}, {QStringLiteral("IsUsing"), inUse ? 1 : 0}, {QStringLiteral("LastName"), last},
                {QStringLiteral("FirstName"), first}, {QStringLiteral("SexID"), 1},
                {QStringLiteral("Birthday"), TDateTime::EncodeDate(1990, 5, 1).Value}, {QStringLiteral("Demo"), 0},
                {QStringLiteral("Registered"), 45000.5}, {QStringLiteral("PhotoID"), 0}, {QStringLiteral("GroupID"), QStringLiteral("G-1")}});
    }
};

// All accounts are stored first and each case then logs on against the same rows, so one account
// can serve several cases. A refused log-on is silent unless the password matched and the profile
// was at fault.
TEST_P(LogOn, CaseTable)
{
    // Used twice: as the stored value of "withpass", and as the text typed in the case where
    // knowing the stored digest must not be enough.
    const QString secret = MakePasswordDigest(QStringLiteral("secret"));
    AddProfile(kAll, TAccessRights(1023));
    AddProfile(kNone, TAccessRights());
    AddAccount(QStringLiteral("empty"), QStringLiteral("PID-empty"), QString(), kAll);
    AddAccount(QStringLiteral("withpass"), QStringLiteral("PID-withpass"), secret, kAll);
    AddAccount(QStringLiteral("Mixed"), QStringLiteral("PID-mixed"), MakePasswordDigest(QStringLiteral("pw1")), kAll);
    // These two rows agree in login and password. The file store takes the first one added,
    // PID-dup1, while the databases refuse because the match is ambiguous.
    AddAccount(QStringLiteral("dup"), QStringLiteral("PID-dup1"), MakePasswordDigest(QStringLiteral("same")), kAll);
    AddAccount(QStringLiteral("dup"), QStringLiteral("PID-dup2"), MakePasswordDigest(QStringLiteral("same")), kAll);
    // Only the passwords differ here, so typing "two" must pass over the first row and reach
    // PID-dup2b in every store.
    AddAccount(QStringLiteral("dup2"), QStringLiteral("PID-dup2a"), QStringLiteral("one"), kAll);
    AddAccount(QStringLiteral("dup2"), QStringLiteral("PID-dup2b"), QStringLiteral("two"), kAll);
    AddAccount(QStringLiteral("noprofile"), QStringLiteral("PID-noprofile"), QStringLiteral("np"), QString());
    AddAccount(QStringLiteral("norights"), QStringLiteral("PID-norights"), QStringLiteral("nr"), kNone);
    AddAccount(QStringLiteral("locked"), QStringLiteral("PID-locked"), kLockedPassword, kAll);
    AddAccount(QStringLiteral("unused"), QStringLiteral("PID-unused"), QStringLiteral("pw"), kAll, false);
    // A password stored as plain text is still accepted, unlike a typed digest, so the comparison
    // has to tell the two stored forms apart.
    AddAccount(QStringLiteral("legacy"), QStringLiteral("PID-legacy"), QStringLiteral("plain1"), kAll);

    enum TWarn { None, NoProfile, NoRights };
    // AcceptedPID is read only when the current store is expected to accept. For the duplicated
    // login it therefore applies to the file store alone.
    struct TCase {
        const char *Label;
        bool ByPID;
        QString Key, Typed;
        bool FilesAccept, DatabaseAccept;
        const char *AcceptedPID;
        TWarn Warning;
    };
    const TCase cases[] = {
        {"empty password, empty stored", false, QStringLiteral("empty"), QString(), true, true, "PID-empty", None},
        {"a password typed for an empty stored one", false, QStringLiteral("empty"), QStringLiteral("x"), false, false, "", None},
        {"empty password for a stored one", false, QStringLiteral("withpass"), QString(), false, false, "", None},
        {"the right password", false, QStringLiteral("withpass"), QStringLiteral("secret"), true, true, "PID-withpass", None},
        {"the password in another letter case", false, QStringLiteral("withpass"), QStringLiteral("Secret"), false, false, "", None},
        {"the login in another letter case", false, QStringLiteral("mixed"), QStringLiteral("pw1"), false, false, "", None},
        {"the login as stored", false, QStringLiteral("Mixed"), QStringLiteral("pw1"), true, true, "PID-mixed", None},
        {"one login, one password, twice", false, QStringLiteral("dup"), QStringLiteral("same"), true, false, "PID-dup1", None},
        {"one login, different passwords", false, QStringLiteral("dup2"), QStringLiteral("two"), true, true, "PID-dup2b", None},
        {"no profile", false, QStringLiteral("noprofile"), QStringLiteral("np"), false, false, "", NoProfile},
        {"no rights", false, QStringLiteral("norights"), QStringLiteral("nr"), false, false, "", NoRights},
        {"the digest text typed", false, QStringLiteral("withpass"), secret, false, false, "", None},
        {"the locked account, its text typed", false, QStringLiteral("locked"), kLockedPassword, false, false, "", None},
        {"an account not in use", false, QStringLiteral("unused"), QStringLiteral("pw"), false, false, "", None},
        {"a plain stored password", false, QStringLiteral("legacy"), QStringLiteral("plain1"), true, true, "PID-legacy", None},
        {"by PID", true, QStringLiteral("PID-withpass"), QStringLiteral("secret"), true, true, "PID-withpass", None},
        {"by PID in another letter case", true, QStringLiteral("pid-withpass"), QStringLiteral("secret"), false, false, "", None},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(c.Label);
        // Without this, a warning from an earlier case would be counted against the current one.
        Hooks.Events.clear();
        // A fresh account for each case keeps a PID or rights from an earlier success from
        // satisfying the checks.
        TAccessAccount account;
        const bool accepted = c.ByPID ? LoginByPID(c.Key, c.Typed, account) : LoginByName(c.Key, c.Typed, account);
        const bool expected = Files() ? c.FilesAccept : c.DatabaseAccept;
        EXPECT_EQ(accepted, expected);
        if (expected) {
            EXPECT_EQ(account.PID, QString::fromLatin1(c.AcceptedPID));
            EXPECT_EQ(account.Rights.to_ulong(), 1023u) << "the rights come from the profile";
        }
        QStringList warnings;
        if (c.Warning == NoProfile)
            warnings << NoAccessProfileMessage();
        if (c.Warning == NoRights)
            warnings << NoAccessRightsMessage();
        // Comparing the whole list also proves silence: with no warning expected the list is
        // empty, so a wrong password must not produce a message.
        EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), warnings);
        // Both warning cases log on by name, which is why Key can be compared with the login.
        if (c.Warning != None) {
            EXPECT_EQ(account.Login, c.Key) << "the account keeps what was read";
        }
    }
}

// Checks the rights twice, first read directly from the profile and then through an account that
// refers to it.
TEST_P(LogOn, RightsOfAProfile)
{
    TAccessRights threeAndTen;
    threeAndTen.set(2);
    threeAndTen.set(9);
    AddProfile(kThreeAndTen, threeAndTen);
    const TAccessRights rights = GetProfileRights(kThreeAndTen);
    // Groups three and ten are bits 2 and 9, so the value is 4 + 512 = 516.
    EXPECT_EQ(rights.to_ulong(), (1u << 2) | (1u << 9));
    EXPECT_TRUE(GetProfileRights(QStringLiteral("no such profile")).none());
    // For the databases this passes whatever comes back, because the second operand is already
    // true; only the file store is held to an exact match.
    EXPECT_TRUE(GetProfileRights(kThreeAndTen.toLower()).none() || !Files()); // files: letter case counts

    // An account read with that profile gets those rights through the resolver.
    AddAccount(QStringLiteral("r"), QStringLiteral("PID-r"), QStringLiteral("p"), kThreeAndTen);
    TAccessAccount account;
    ASSERT_TRUE(LoginByName(QStringLiteral("r"), QStringLiteral("p"), account));
    EXPECT_EQ(account.Rights, threeAndTen);
}

TEST_P(LogOn, ActionLogTakesOneEntryWithItsValuesBound)
{
    // The quote would end a string literal if the login were pasted into the SQL text. Bound as a
    // value, it has to come back unchanged and leave the table in place.
    const QString hostile = QStringLiteral("O'Brien'); DROP TABLE Actions; --");
    LogAction(23, hostile, QStringLiteral("PID-1"), QStringLiteral("Тест «Химия»"), QStringLiteral("T-1"), QString());
    if (Files()) {
        ASSERT_EQ(FileDataStorage.ActionAccounts.Count(), 1);
        const TActionAccount *entry = FileDataStorage.ActionAccounts.Items(0);
        EXPECT_EQ(entry->ActionID, 23);
        EXPECT_EQ(entry->UserLogin, hostile);
        EXPECT_EQ(entry->TargetName, QStringLiteral("Тест «Химия»"));
        EXPECT_FALSE(QFileInfo::exists(DataFilePath(TDataFile::ActionAccounts))) << "the file mode's log lives in memory";
        return;
    }
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Actions")).toInt(), 1);
    TNVDataSet row(dmDB.DBConnection->Name());
    // The table holds a single row at this point, so the dataset's first record is the entry just
    // logged.
    row.OpenTable(QStringLiteral("Actions"));
    EXPECT_EQ(row.Value(QStringLiteral("ActionID")).toInt(), 23);
    EXPECT_EQ(row.Value(QStringLiteral("UserLogin")).toString(), hostile);
    EXPECT_EQ(row.Value(QStringLiteral("UserPID")).toString(), QStringLiteral("PID-1"));
    EXPECT_EQ(row.Value(QStringLiteral("TargetName")).toString(), QStringLiteral("Тест «Химия»"));
    EXPECT_TRUE(row.Value(QStringLiteral("TargetFile")).isNull()) << "an empty text is stored as NULL";
    EXPECT_GT(row.Value(QStringLiteral("ActionTime")).toDouble(), 40000.0);
    EXPECT_GT(row.Value(QStringLiteral("ActionTimeI")).toInt(), 0);

    // A connection opened for reading only logs nothing and shows nothing.
    Connect(GetParam() == TStore::SQLite ? Connection + QStringLiteral(";Mode=Read") : Connection + QStringLiteral(";Read Only=True"));
    // Drops anything recorded up to here, so the two checks below see only what LogAction itself
    // shows.
    Hooks.Events.clear();
    LogAction(24, QStringLiteral("x"), QString(), QString(), QString(), QString());
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("information")).isEmpty());
    // The one entry is the row written before the reconnect, still there because the same database
    // was opened again.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Actions")).toInt(), 1);
}

// PIDs and display names are filled by separate calls and matched by position, so rows with equal
// last names must come out in the same order each time. Three users share a last name here, and
// one of them is not in use.
TEST_P(LogOn, UsersOfOneLastNameStayPairedWithTheirPIDs)
{
    AddUser(QStringLiteral("PID-boris"), QStringLiteral("Иванов"), QStringLiteral("Борис"));
    AddUser(QStringLiteral("PID-anna"), QStringLiteral("Иванов"), QStringLiteral("Анна"), false);
    AddUser(QStringLiteral("PID-abram"), QStringLiteral("Абрамов"), QStringLiteral("Яков"));
    AddUser(QStringLiteral("PID-vera"), QStringLiteral("Иванов"), QStringLiteral("Вера"));
    if (Files()) {
        QStringList items;
        FillUsersList(items, true);
        // The file store keeps the order of adding and does not sort by last name; Анна is left
        // out because she is not in use.
        EXPECT_EQ(items, (QStringList{QStringLiteral("Иванов Борис, 1990 г.р."), QStringLiteral("Абрамов Яков, 1990 г.р."),
                                      QStringLiteral("Иванов Вера, 1990 г.р.")}));
        return;
    }
    FillLookupList(UserPIDCache, QStringLiteral("Users"), QStringLiteral("PID"), QStringLiteral("LastName"));
    FillLookupList(UserNameCache, QStringLiteral("Users"), QStringLiteral("*"), QStringLiteral("LastName"));
    QStringList groups;
    FillLookupList(groups, QStringLiteral("Users"), QStringLiteral("GroupID"), QStringLiteral("LastName"));
    // The list is sorted by last name, and the three equal names keep the order in which they were
    // added. Анна is at index 2 here and in UserNameCache.
    EXPECT_EQ(UserPIDCache, (QStringList{QStringLiteral("PID-abram"), QStringLiteral("PID-boris"), QStringLiteral("PID-anna"),
                                         QStringLiteral("PID-vera")}));
    EXPECT_EQ(UserNameCache, (QStringList{QStringLiteral("Абрамов Яков, 1990 г.р."), QStringLiteral("Иванов Борис, 1990 г.р."),
                                          QStringLiteral("Иванов Анна, 1990 г.р."), QStringLiteral("Иванов Вера, 1990 г.р.")}));
    // Equal values are kept, one for each row. Dropping duplicates would shift positions and break
    // the pairing.
    EXPECT_EQ(groups, QStringList(4, QStringLiteral("G-1")));
    // The PID is found here in another letter case, whereas LoginByPID refuses one.
    EXPECT_EQ(UserNameByPID(QStringLiteral("pid-anna")), QStringLiteral("Иванов Анна, 1990 г.р."));
    QStringList blanks;
    FillLookupList(blanks, QStringLiteral("AccessProfiles"), QStringLiteral("*"), QStringLiteral("Name"));
    // This test adds no profiles, so the table has no rows to list.
    EXPECT_TRUE(blanks.isEmpty());

    QStringList items;
    FillUsersList(items, true);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Абрамов Яков, 1990 г.р."), QStringLiteral("Иванов Борис, 1990 г.р."),
                                  QStringLiteral("Иванов Вера, 1990 г.р.")}));
    // The same list is passed again and must be replaced: appending would leave 3 + 4 = 7 entries
    // instead of four.
    FillUsersList(items, false);
    EXPECT_EQ(items, UserNameCache);
}

// Covers the overload that fills a unique_ptr. It stays null when an empty PID is refused, and is
// set once a user is found.
TEST_P(LogOn, FindUserByPID)
{
    AddUser(QStringLiteral("PID-boris"), QStringLiteral("Иванов"), QStringLiteral("Борис"));
    std::unique_ptr<TUser> user;
    EXPECT_FALSE(FindUserByPID(QString(), user));
    EXPECT_EQ(user, nullptr);
    EXPECT_FALSE(FindUserByPID(QStringLiteral("PID-nobody"), user));
    ASSERT_TRUE(FindUserByPID(QStringLiteral("PID-boris"), user));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->FirstName, QStringLiteral("Борис"));
    EXPECT_EQ(user->Birthday.Date(), QDate(1990, 5, 1));
    // AddUser writes the group and a zero PhotoID for the databases only, so these checks would
    // have nothing to compare in the file store.
    if (!Files()) {
        EXPECT_EQ(user->GroupID, QStringLiteral("G-1"));
        EXPECT_FALSE(user->Photo->Exists);
    }
}

// The database stores only.
class LogOnDatabase : public LogOn {};

// Takes every pool slot and then tries each operation that needs one. The rows are added
// beforehand and would satisfy the look-ups, so a failure comes from the full pool and not from
// absent data.
TEST_P(LogOnDatabase, ABusyPoolWarnsButFindUserByPIDIsSilent)
{
    AddProfile(kAll, TAccessRights(1023));
    AddAccount(QStringLiteral("a"), QStringLiteral("PID-a"), QString(), kAll);
    AddUser(QStringLiteral("PID-a"), QStringLiteral("Абрамов"), QStringLiteral("Яков"));
    // Keeps the slot numbers, which ReleaseQuery needs to give the slots back.
    int busy[kPoolSize];
    for (int &slot : busy)
        ASSERT_NE(AcquireQuery(slot), nullptr);
    Hooks.Events.clear();

    TUser user;
    EXPECT_FALSE(FindUserByPID(QStringLiteral("PID-a"), user));
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());

    const std::vector<std::pair<const char *, std::function<void()>>> steps = {
        {"log-on", [] {
             TAccessAccount account;
             EXPECT_FALSE(LoginByName(QStringLiteral("a"), QString(), account));
         }},
        {"rights", [] { EXPECT_TRUE(GetProfileRights(kAll).none()); }},
        {"users list", [] {
             // The stale entry shows that the list is emptied even when no query can be had, so a
             // caller never keeps old names.
             QStringList items{QStringLiteral("stale")};
             FillUsersList(items, true);
             EXPECT_TRUE(items.isEmpty());
         }},
        {"look-up list", [] {
             QStringList list{QStringLiteral("stale")};
             FillLookupList(list, QStringLiteral("Users"), QStringLiteral("PID"), QStringLiteral("LastName"));
             EXPECT_TRUE(list.isEmpty());
         }},
        {"action log", [] { LogAction(1, QString(), QString(), QString(), QString(), QString()); }},
    };
    for (const auto &[label, step] : steps) {
        SCOPED_TRACE(label);
        Hooks.Events.clear();
        step();
        // Exactly one message is expected for each step, even for a log-on, which would need the
        // account and its rights.
        EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList{DatabaseOverloadMessage()});
    }
    for (int slot : busy)
        ReleaseQuery(slot);
    // An entry that met a full pool is dropped and not written later, once the slots are free
    // again.
    EXPECT_EQ(Scalar(QStringLiteral("SELECT COUNT(*) FROM Actions")).toInt(), 0);
    EXPECT_TRUE(FindUserByPID(QStringLiteral("PID-a"), user));
}

// Mode 7 is neither the file mode nor the database mode. The calls must return an empty result
// without a warning, and the list must still lose its old entry.
TEST_P(LogOn, OtherStorageModesDoNothing)
{
    StorageMode = 7;
    TAccessAccount account;
    EXPECT_FALSE(LoginByName(QStringLiteral("x"), QString(), account));
    TUser user;
    EXPECT_FALSE(FindUserByPID(QStringLiteral("x"), user));
    EXPECT_TRUE(GetProfileRights(kAll).none());
    QStringList list{QStringLiteral("stale")};
    FillLookupList(list, QStringLiteral("Users"), QStringLiteral("PID"), QStringLiteral("LastName"));
    EXPECT_TRUE(list.isEmpty());
    EXPECT_TRUE(Hooks.Texts(QStringLiteral("warning")).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, LogOn, ::testing::Values(TStore::Files, TStore::SQLite, TStore::MariaDB),
                         [](const auto &info) { return StoreName(info.param); });
// The file store is left out because these tests occupy the database query pool.
INSTANTIATE_TEST_SUITE_P(Stores, LogOnDatabase, ::testing::Values(TStore::SQLite, TStore::MariaDB),
                         [](const auto &info) { return StoreName(info.param); });

} // namespace
