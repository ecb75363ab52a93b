/*
 * Gives each case a world of its own, although the modes work on process-wide globals such as
 * AppFolder, FileDataStorage, WebCenters and the current access account. TAgentFolder comes first:
 * it repoints and empties these globals, and the other helpers write below the folder it sets. A
 * case then fills the storage, the shared database or the centres, saves what the modes should
 * load, and runs them against the recording view. TWebCentres must be started before its other
 * methods are used, since Start fills the names and connection parameters they read.
 */
#pragma once
// What the cases of the agent's modes and of its main window share: an application folder
// of their own (with the required folders, the data files and the registry store), a view
// that records what the modes show, the descriptor of a shared database, and web-testing
// centre databases on the MariaDB peer made from tests/peers/webtesting.sql.

#include "foundation/NVConnectionString.h"
#include "foundation/NVPasswordDigest.h"
#include "foundation/NVSqlConnection.h"
#include "foundation/NVStream.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UPeople.h"
#include "foundation/UProductInfo.h"
#include "foundation/UdmDB.h"
#include "foundation/UdmInet.h"
#include "platform/NVRegistry.h"
#include "shell/UAgentModes.h"
#include "testmodel/QVCenterFiles.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVSessions.h"
#include "testmodel/QVTestAccount.h"
#include "testmodel/ULogon.h"
#include "testmodel/UdmMySQL.h"
#include "testmodel/uFileDataStorage.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestSupport.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <unistd.h>

namespace quorvina::testkit {

// A session record's stream form, as the data file holds it: equal bytes, an unchanged
// record (IsEqual compares the keys alone).
inline QByteArray SessionRecordBytes(TSessionAccount &record)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record"));
    {
        TNVFileStream stream(path, TOpenMode::Create);
        record.SaveToStream(&stream);
        // Commit and the end of the scope come before the read below, so the bytes are those of
        // the finished file.
        stream.Commit();
    }
    return ReadFileBytes(path);
}

// Records what the modes show, as the window would.
class TFakeAgentView final : public IAgentMainView {
public:
    int Page = kTestsPage;
    int Checked = smLocal;
    std::vector<TTestGridRow> Rows;
    int SelectedRow = -1;
    // Changes only when UpdateTestCount is called and not with the rows, so -1 or an old number
    // reveals that the count was not refreshed.
    int TestCount = -1;
    QStringList Participants;
    int Participant = -1;
    QString Login, Password;
    int IdentityPage = -1;
    QString ServiceCaption, CentreCaption;
    bool IsBusy = false;
    // Counts the calls of SetBusy and not the real changes, so one busy phase that is switched on
    // and off gives 2.
    int BusyChanges = 0;

    void ShowServicePage(int page) override { Page = page; }
    int ServicePage() const override { return Page; }
    void CheckModeAction(int mode) override { Checked = mode; }
    int CheckedModeAction() const override { return Checked; }
    void ShowTestRows(const std::vector<TTestGridRow> &rows) override
    {
        Rows = rows;
        // New rows select the first one, and an empty list selects none, so a case can act on a
        // test without choosing it first.
        SelectedRow = rows.empty() ? -1 : 0;
    }
    int TestRowCount() const override { return int(Rows.size()); }
    // Returns the row's Key and not its index. A case may set SelectedRow freely, so an index
    // outside the rows, such as 2 with two rows, gives -1.
    int SelectedTestKey() const override { return SelectedRow >= 0 && SelectedRow < int(Rows.size()) ? Rows[size_t(SelectedRow)].Key : -1; }
    void UpdateTestCount() override { TestCount = int(Rows.size()); }
    void SetParticipants(const QStringList &names) override
    {
        Participants = names;
        // A new list drops the old selection, because the index would point at another person.
        Participant = -1;
    }
    int SelectedParticipant() const override { return Participant; }
    void SelectParticipant(int index) override { Participant = index; }
    QString LoginText() const override { return Login; }
    QString PasswordText() const override { return Password; }
    void SetLoginText(const QString &text) override { Login = text; }
    void SetPasswordText(const QString &text) override { Password = text; }
    void ShowIdentityPage(int page) override { IdentityPage = page; }
    void ShowServiceCaption(const QString &service, const QString &centre) override
    {
        ServiceCaption = service;
        CentreCaption = centre;
    }
    void SetBusy(bool busy) override
    {
        IsBusy = busy;
        ++BusyChanges;
    }

    QStringList RowNames() const
    {
        // Sorted, so cases compare which tests are shown without depending on the order in which
        // they were loaded.
        QStringList names;
        for (const TTestGridRow &r : Rows)
            names.append(r.Name);
        names.sort();
        return names;
    }
};

inline QStringList Sorted(QStringList list)
{
    // The list is taken by value, so the caller's own order is kept.
    list.sort();
    return list;
}

// An application folder of the case's own; everything the modes touch is put back
// afterwards.
class TAgentFolder {
public:
    // Declared before the folder and so destroyed after it. Both still exist while the
    // destructor's body puts the globals back.
    TTempRegistry Registry;
    QTemporaryDir App;

    explicit TAgentFolder(bool requiredFolders = true)
    {
        // Set first, because the help path and the folders below are all built from it; the
        // trailing slash lets relative names be appended as they are.
        AppFolder = App.path() + QLatin1Char('/');
        HelpFilePath = AppFolder + QStringLiteral("Help/QuorvinaAgentRu.chm");
        ActionGroupCount = 10;
        ResetSettingsToDefaults();
        // Comes after the reset so that the reset cannot put an address back. Cases then start
        // with no address for the internet check.
        AppSettings.InternetCheckURL.clear();
        ClearState();
        // The data folder is made even when `requiredFolders` is false, so such a case can still
        // write data files while the other required folders are absent.
        QDir().mkpath(AppFolder + DataFolder);
        if (requiredFolders)
            for (const QString &f : RequiredFolders())
                QDir().mkpath(AppFolder + f);
        InstallAccountResolvers();
    }

    ~TAgentFolder()
    {
        // The connections are closed first and the state is emptied afterwards, while the folder
        // and the registry store are still there.
        FreeDataObjects();
        dmMySQL.DisconnectWebTesting();
        ClearState();
        ResetSettingsToDefaults();
    }

    static void ClearState()
    {
        // Data objects go before the storage mode and connection string they were opened with are
        // reset. The name and type caches further down must be emptied along with the storage, or
        // a later case would find persons and tests of an earlier one.
        FreeDataObjects();
        StorageMode = 0;
        DatabaseKind = 0;
        StorageConnectionString.clear();
        FileDataStorage.Clear();
        UserGroupList.Clear();
        UserGroupIdList.clear();
        UserPIDCache.clear();
        UserNameCache.clear();
        UserGroupCache.clear();
        TestTIDCache.clear();
        TestNameCache.clear();
        TestFileCache.clear();
        TestTypeCache.clear();
        WebCenters.Clear();
        // Assigning an empty account overwrites whoever logged on in an earlier case; the current
        // account is one shared object and is not replaced.
        TAccessAccount fresh;
        CurrentAccessAccount().Assign(&fresh);
    }

    QString Path(const QString &relative) const { return AppFolder + relative; }

    // A registered test (no file needed: the lists read the catalogue).
    static TTestAccount *AddLocalTest(const QString &name, const QString &tid, bool used, std::uint8_t kind = 3)
    {
        // The collection is passed to the constructor, which is how the account gets into the
        // list; nothing is added here by a separate call. The file path is the tests folder plus
        // the TID, so "T-1" gives "T-1.test".
        auto *t = new TTestAccount(&FileDataStorage.TestAccounts, nullptr, TestsFolder() + tid + QStringLiteral(".test"),
                                   QString(), used, 0);
        t->TestName = name;
        t->TID = tid;
        t->TestType = kind;
        return t;
    }

    static TUser *AddLocalPerson(const QString &pid, const QString &last, const QString &first, std::uint8_t sex,
                                 TDateTime birthday, const QString &group = QString())
    {
        // The pointer returned is for setting further fields. Do not keep it across
        // SaveLocalStorage or ClearState, which empty the collection.
        TUser *u = FileDataStorage.Users.Add();
        u->PID = pid;
        u->LastName = last;
        u->FirstName = first;
        u->SexID = sex;
        u->Birthday = birthday;
        u->GroupID = group;
        // Computed last, since it is built from the names set above; a case that changes a name
        // afterwards has to renew it.
        u->FullName = u->GetFullName();
        return u;
    }

    // The storage's collections written to the data files (as another run left them), then
    // emptied, so the modes read them from disk.
    static void SaveLocalStorage()
    {
        // A failed ASSERT leaves this function alone and not the calling case. The collections are
        // then still filled, because the clearing comes after the five saves.
        ASSERT_TRUE(FileDataStorage.SaveUsers());
        ASSERT_TRUE(FileDataStorage.SaveTestAccounts());
        ASSERT_TRUE(FileDataStorage.SaveAccessProfiles());
        ASSERT_TRUE(FileDataStorage.SaveAccessAccounts());
        ASSERT_TRUE(FileDataStorage.SaveUserGroups());
        FileDataStorage.Clear();
        UserGroupList.Clear();
        UserGroupIdList.clear();
    }

    static void SetOption(const QString &name, const QString &value)
    {
        TRegistry reg;
        // The key is created when missing. TAgentFolder must be alive, so that the write goes to
        // the case's own registry store.
        ASSERT_TRUE(reg.OpenKey(GetRegistryRoot() + QStringLiteral("\\Options"), true));
        reg.WriteString(name, value);
    }

    // "Storage.dat": storage mode 2 with the connection string.
    void WriteDescriptor(const QString &connection) const
    {
        // The fields have no names in the file: order, width and the length form of each string
        // are the format. A change here has to match the reader exactly.
        TNVFileStream s(AppFolder + QStringLiteral("Storage.dat"), TOpenMode::Create);
        s.WriteString(QStringLiteral("Quorvina Storage"), 3);
        s.WriteInteger(1);
        // The signature and the number before this line stay outside the section. What follows,
        // the connection string included, is closed by EndSection with the mask given there.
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

    // The centres written to the centre list, so the settings load reads them.
    static void WriteCentres(const std::vector<const TServerConn *> &centres)
    {
        // Cleared before, so the file holds just the centres given, and cleared after, so that a
        // mode finds centres only by loading the file. Assign copies the fields, and the caller
        // keeps its objects.
        WebCenters.Clear();
        for (const TServerConn *c : centres)
            WebCenters.Add()->Assign(c);
        ASSERT_TRUE(SaveWebCentersList());
        WebCenters.Clear();
    }
};

// The shared database of the network mode: the program's schema on SQLite or on the
// MariaDB peer, filled with literal rows.
class TNetworkDatabase {
public:
    // The case creates this database itself before calling the helpers; they only add rows.
    TScratchDatabase Db;

    void Exec(const QString &sql)
    {
        // An ASSERT needs a void function, so a failed statement is reported here with its text,
        // but the case goes on unless it checks for the failure.
        QString error;
        ASSERT_TRUE(Db.Exec(sql, &error)) << sql.toStdString() << ": " << error.toStdString();
    }

    void AddProfile(const QString &id)
    {
        // Builds ten column names, from ActionGroup1Enabled to ActionGroup10Enabled, with a 1 for
        // each, to match the ActionGroupCount of 10 set by TAgentFolder. The profile thus allows
        // every action group.
        QString columns, values;
        for (int n = 1; n <= 10; ++n) {
            columns += QStringLiteral(", ActionGroup%1Enabled").arg(n);
            values += QStringLiteral(", 1");
        }
        Exec(QStringLiteral("INSERT INTO AccessProfiles (Name, ProfileID%1) VALUES ('%2', '%2'%3)").arg(columns, id, values));
    }
    void AddAccount(const QString &login, const QString &pid, const QString &password, const QString &profile)
    {
        // The password is given in plain form and stored as its digest, so a case logs on with the
        // plain text. As in the other helpers, texts go straight between single quotes and must
        // not contain one.
        Exec(QStringLiteral("INSERT INTO AccessAccounts (IsUsing, PID, Login, UserPassword, Registered, Expired, ProfileID, WebReady) "
                            "VALUES (1, '%1', '%2', '%3', 45000.25, 0, '%4', 0)")
                 .arg(pid, login, MakePasswordDigest(password), profile));
    }
    void AddUser(const QString &pid, const QString &last, const QString &first, const QString &group, int sex = 1)
    {
        // The first arg call fills %1 to %3 together, and each later one fills the lowest number
        // left. The chain must therefore keep the order sex, birthday, group. The birthday is a
        // whole day number, so the default number format loses no digits.
        Exec(QStringLiteral("INSERT INTO Users (PID, IsUsing, LastName, FirstName, SexID, Birthday, Demo, Registered, PhotoID, GroupID) "
                            "VALUES ('%1', 1, '%2', '%3', %4, %5, 0, 45000.5, 0, '%6')")
                 .arg(pid, last, first)
                 .arg(sex)
                 .arg(TDateTime::EncodeDate(1990, 5, 1).Value)
                 .arg(group));
    }
    void AddTest(const QString &tid, const QString &name, int restricted)
    {
        // The TID is used twice, as the key and as the file name with ".test" added. The type is
        // fixed at 3, the default of AddLocalTest too.
        Exec(QStringLiteral("INSERT INTO Tests (IsUsing, TID, TestName, FileName, TestType, RestrictedByUserGroup) "
                            "VALUES (1, '%1', '%2', '%1.test', 3, %3)")
                 .arg(tid, name)
                 .arg(restricted));
    }
    void AllowGroup(const QString &tid, const QString &group)
    {
        // One row allows one group for one test, so several groups take several calls.
        Exec(QStringLiteral("INSERT INTO GroupRestrictions (TID, GroupID) VALUES ('%1', '%2')").arg(tid, group));
    }
};

// Two web-testing centre databases on the MariaDB peer, one per text mode (0: cp1251
// columns, 1: utf8mb4 columns), dropped again at the end.
class TWebCentres {
public:
    // False (with the reason) when the peer does not run.
    bool Start(QString *why)
    {
        const QString server = qEnvironmentVariable("QUORVINA_TEST_MARIADB");
        if (server.isEmpty()) {
            *why = QStringLiteral("no MariaDB peer (QUORVINA_TEST_MARIADB is not set)");
            return false;
        }
        QString error;
        const auto parsed = ParseConnectionString(server, &error);
        if (!parsed) {
            *why = error;
            return false;
        }
        // Kept as a member because Centre later hands the same server, port and user to the
        // program.
        Params = *parsed;
        if (!OpenSqlConnection(Params, adminName_, admin_, &error)) {
            *why = error;
            return false;
        }
        for (int mode = 0; mode < 2; ++mode) {
            // The process id keeps test programs running side by side apart, and the last digit is
            // the text mode: process 4321 gets quorvina_agentweb4321_0 and _1. The name is stored
            // before Make runs, so a database that was only half built is dropped too.
            Names[mode] = QStringLiteral("quorvina_agentweb%1_%2").arg(::getpid()).arg(mode);
            if (!Make(Names[mode], mode == 0 ? QStringLiteral("cp1251") : QStringLiteral("utf8mb4"), why))
                return false;
        }
        return true;
    }

    ~TWebCentres()
    {
        // The program's own connection is closed before its databases are dropped. Names can be
        // empty when Start stopped early, and such entries are passed over.
        dmMySQL.DisconnectWebTesting();
        if (admin_.isOpen())
            for (const QString &db : Names)
                if (!db.isEmpty())
                    QSqlQuery(admin_).exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
        admin_.close();
        // Qt wants no QSqlDatabase copy left when a connection is removed, so the member is
        // replaced by an empty one before removeDatabase.
        admin_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(adminName_);
    }

    // A statement on the centre of that text mode; text literals are given as the bytes
    // of the centre's code (X'..' from Bytes).
    bool Exec(int mode, const QString &sql, QString *error = nullptr)
    {
        QSqlQuery q(admin_);
        // One administrator connection serves both databases, so each call selects its database
        // first and does not rely on the call before.
        if (!q.exec(QStringLiteral("USE `%1`").arg(Names[mode])) || !q.exec(sql)) {
            if (error)
                *error = q.lastError().text();
            return false;
        }
        return true;
    }
    // A text as a hex literal of the centre's bytes.
    static QString Bytes(const QString &text, int mode) { return QStringLiteral("X'%1'").arg(QString::fromLatin1(EncodeFieldText(text, mode).toHex())); }

    std::unique_ptr<TServerConn> Centre(int mode, const QString &name) const
    {
        auto c = std::make_unique<TServerConn>();
        c->Name = name;
        c->TextMode = std::uint8_t(mode);
        c->DatabaseName = Names[mode];
        // The .invalid domain is reserved and does not resolve, so the first host always fails and
        // a connection succeeds only by going on to the second, which is the real peer.
        c->Host1 = QStringLiteral("first.invalid");
        c->Port1 = 1;
        c->Host2 = Params.Server;
        c->Port2 = Params.Port;
        c->User2 = Params.User;
        c->Password2 = Params.Password;
        return c;
    }

    TConnectionParams Params;
    // Indexed by text mode, 0 and 1. Empty until Start has run.
    QString Names[2];

private:
    bool Make(const QString &db, const QString &charset, QString *why)
    {
        QSqlQuery q(admin_);
        // A run that was killed can leave a database under the same process id. It is dropped
        // first, because the CREATE below has no IF NOT EXISTS and would fail on it.
        q.exec(QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(db));
        if (!q.exec(QStringLiteral("CREATE DATABASE `%1` CHARACTER SET %2").arg(db, charset)) || !q.exec(QStringLiteral("USE `%1`").arg(db))) {
            *why = q.lastError().text();
            return false;
        }
        QString schema = QString::fromUtf8(ReadFileBytes(QStringLiteral(QUORVINA_PEERS_DIR "/webtesting.sql")));
        // One schema file serves both centres; the placeholder becomes cp1251 or utf8mb4 before
        // anything is run.
        schema.replace(QStringLiteral("@CHARSET@"), charset);
        // Whole comment lines go first, because a semicolon inside one would cut a statement apart
        // in the split below. That split knows nothing of quotes, so the schema must not have a
        // semicolon inside a text literal. The blank piece after the last semicolon is skipped.
        QStringList lines;
        for (const QString &line : schema.split(QLatin1Char('\n')))
            if (!line.trimmed().startsWith(QLatin1String("--")))
                lines.append(line);
        for (const QString &statement : lines.join(QLatin1Char('\n')).split(QLatin1Char(';')))
            if (!statement.trimmed().isEmpty() && !q.exec(statement)) {
                *why = q.lastError().text();
                return false;
            }
        return true;
    }

    // The connection name is fixed, so a process should have one TWebCentres at a time; a second
    // would take over the same Qt connection.
    const QString adminName_ = QStringLiteral("quorvina-agent-web-admin");
    QSqlDatabase admin_;
};

// In a case: starts the centres; without the MariaDB peer skips (fails under CI=true,
// where the peer must run); any other trouble fails.
#define QUORVINA_START_WEB_CENTRES(centres)                                                       \
    do {                                                                                          \
        if (qEnvironmentVariableIsEmpty("QUORVINA_TEST_MARIADB")) {                               \
            if (qEnvironmentVariable("CI") == QLatin1String("true"))                              \
                FAIL() << "MariaDB peer not running (QUORVINA_TEST_MARIADB is not set)";         \
            GTEST_SKIP() << "no MariaDB peer (QUORVINA_TEST_MARIADB is not set)";                 \
        }                                                                                         \
        QString centresWhy;                                                                       \
        ASSERT_TRUE((centres).Start(&centresWhy)) << centresWhy.toStdString();                    \
    } while (false)

} // namespace quorvina::testkit
