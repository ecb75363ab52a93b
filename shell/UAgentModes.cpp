/*
 * Switches the agent between its sources of tests (local data files, the network database, a web
 * centre) and fills the view for each. The local mode shows its tests at once; the other two
 * connect, show a log-on page, and list the tests after LogOn has set the current user. The modes
 * share the global data objects, settings and caches, so the switches and LogOn refuse to run
 * while another step is busy. Exceptions end as warnings, and a network or web switch that cannot
 * connect keeps the previous mode.
 */
#include "shell/UAgentModes.h"

#include "foundation/NVPath.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UStorageFiles.h"
#include "foundation/UdmDB.h"
#include "foundation/UiHooks.h"
#include "shell/UFormAppearance.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVSettings.h"
#include "testmodel/QVTestAccount.h"
#include "testmodel/ULogon.h"
#include "testmodel/UdmMySQL.h"
#include "testmodel/uFileDataStorage.h"

#include <QFileInfo>

#include <exception>
#include <utility>

namespace quorvina {

namespace {

// What an entry point shows for an exception its steps raised; the run goes on.
void ShowFailure(const std::exception &e)
{
    // An ENVError carries its text as a QString; the text of other exceptions is decoded as UTF-8.
    if (const auto *own = dynamic_cast<const ENVError *>(&e))
        ShowWarning(own->Message());
    else
        ShowWarning(QString::fromUtf8(e.what()));
}

QString TableNotOpenedMessage(const QString &table)
{
    return QStringLiteral("Не удалось открыть таблицу \"%1\" базы данных сетевого сервиса тестирования").arg(table);
}

QString NetworkConnectFailedMessage(const QString &reason)
{
    return QStringLiteral("Не удалось подключиться к базе данных сетевого сервиса тестирования.\r%1").arg(reason);
}

QString NetworkTestsFailedMessage()
{
    return QStringLiteral("Не удалось прочитать список тестов из базы данных сетевого сервиса тестирования");
}

// Equal texts, compared without an early way out, so the time taken does not tell how
// much of a typed password was right.
bool SameSecret(const QString &a, const QString &b)
{
    const qsizetype n = std::max(a.size(), b.size());
    // The length difference counts from the start, because the loop reads missing characters as 0
    // and would otherwise find a text equal to itself with U+0000 appended. For "ab" and "abc"
    // diff starts at 1 and, being only or-ed, can never return to 0.
    unsigned diff = a.size() == b.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned ca = i < a.size() ? a[i].unicode() : 0u;
        const unsigned cb = i < b.size() ? b[i].unicode() : 0u;
        diff |= ca ^ cb;
    }
    return diff == 0;
}

// A data set of its own on the centre's open connection.
class TCentreQuery {
public:
    // Every instance has its own cursor, so ShowWebTests can reopen one query for each row while
    // it walks through another. The binding names the centre's connection, which has to be open
    // before SQL is run.
    TCentreQuery() { DataSet.Bind(dmMySQL.mySQLDatabaseWebTesting.ConnectionName(), QString(), false); }
    TWebDataSet DataSet;
};

// The centre's service switch: ActiveService of the first row of serviceconfig is 1.
bool CentreServiceActive()
{
    TWebDataSet &config = dmMySQL.mySQLTableConfig;
    config.Open();
    config.First();
    // The end check comes first, so an empty table reads no value and counts as an inactive
    // service.
    const bool active = !config.Eof() && config.Value(QStringLiteral("ActiveService")).toInt() == 1;
    return active;
}

// One access account of a centre as the log-on reads it.
struct TCentreAccount {
    QString PID, Login, Password, GroupID;
};

} // namespace

// ---------------------------------------------------------------------------------------

class TAgentModes::TBusy {
public:
    explicit TBusy(TAgentModes &modes) : modes_(modes)
    {
        // Steps nest, so a counter decides when the view is told. ModeLocal raises it from 0 to 1
        // and calls SetBusy(true); RefreshUsersCache inside it goes to 2 and back to 1 silently;
        // the end of ModeLocal reaches 0 and calls SetBusy(false).
        if (modes_.busy_++ == 0)
            modes_.view_.SetBusy(true);
    }
    ~TBusy()
    {
        // Being in the destructor, this also runs on early returns and exceptions, so the busy
        // state cannot stay on after a step.
        if (--modes_.busy_ == 0)
            modes_.view_.SetBusy(false);
    }
    TBusy(const TBusy &) = delete;
    TBusy &operator=(const TBusy &) = delete;

private:
    // The modes object has to outlive the guard, which is why guards are local variables of its
    // methods.
    TAgentModes &modes_;
};

// What a network switch keeps while it connects on new data objects: the storage mode
// and connection settings in force, and the data objects themselves (moved out of dmDB,
// so the connection and its open data sets stay as they are).
struct TAgentModes::TKeptNetwork {
    std::uint8_t StorageMode = 0;
    std::uint8_t DatabaseKind = 0;
    QString StorageConnectionString;
    QString DefaultConnectionString;
    TdmDB Objects;

    void Take()
    {
        // The prefix selects the globals, since the members have the same names. Without it each
        // line would assign a member to itself.
        StorageMode = quorvina::StorageMode;
        DatabaseKind = quorvina::DatabaseKind;
        StorageConnectionString = quorvina::StorageConnectionString;
        DefaultConnectionString = quorvina::DefaultConnectionString;
        // The settings are copied and stay in force, but the objects are moved: from here dmDB has
        // none until a new connection or Restore supplies them.
        Move(dmDB, Objects);
    }

    // The kept state back in force; the data objects made meanwhile must be freed first.
    void Restore()
    {
        quorvina::StorageMode = StorageMode;
        quorvina::DatabaseKind = DatabaseKind;
        quorvina::StorageConnectionString = StorageConnectionString;
        quorvina::DefaultConnectionString = DefaultConnectionString;
        // The kept objects come back with their own generation, so queries handed out
        // from them are given back to them.
        Move(Objects, dmDB);
    }

    // The kept objects are no longer needed (the new ones are in force): queries still
    // handed out live on among dmDB's retired ones until their holders give them back.
    void Discard()
    {
        // Only queries still handed out are worth keeping. They are closed and moved to
        // dmDB.Retired, so their holders' pointers stay valid; idle ones go with the assignment at
        // the end.
        for (size_t i = 0; i < Objects.PooledQueries.size(); ++i)
            if (Objects.PoolBusy[i] && Objects.PooledQueries[i]) {
                Objects.PooledQueries[i]->Close();
                dmDB.Retired.push_back(std::move(Objects.PooledQueries[i]));
            }
        for (auto &q : Objects.Retired)
            dmDB.Retired.push_back(std::move(q));
        // Assigning an empty TdmDB releases everything not moved out above, including the old
        // connection, so this has to come last.
        Objects = TdmDB{};
    }

    // Hands the connection, data sets and query pool from one TdmDB to another. Retired queries
    // are not moved, so those dmDB already holds stay there through Take and Restore.
    static void Move(TdmDB &from, TdmDB &to)
    {
        to.DBConnection = std::move(from.DBConnection);
        to.ConfigurationDataSet = std::move(from.ConfigurationDataSet);
        for (size_t i = 0; i < from.PooledQueries.size(); ++i)
            to.PooledQueries[i] = std::move(from.PooledQueries[i]);
        // The flags are plain values and a move would leave them set in the source. They are
        // cleared there, or its emptied slots would still count as handed out.
        to.PoolBusy = from.PoolBusy;
        from.PoolBusy.fill(false);
        to.UsersDataSet = std::move(from.UsersDataSet);
        to.TestsDataSet = std::move(from.TestsDataSet);
        to.SessionsDataSet = std::move(from.SessionsDataSet);
        to.ActionsDataSet = std::move(from.ActionsDataSet);
        to.AccessProfilesDataSet = std::move(from.AccessProfilesDataSet);
        to.AccessAccountsDataSet = std::move(from.AccessAccountsDataSet);
        to.DataObjectsCreated = from.DataObjectsCreated;
        from.DataObjectsCreated = false;
        // The generation belongs to the objects, so it travels only with objects that exist. When
        // none were created, the target keeps its own number.
        if (to.DataObjectsCreated)
            to.Generation = from.Generation;
    }
};

// ---------------------------------------------------------------------------------------

TAgentModes::TAgentModes(IAgentMainView &view) : view_(view) {}

TAgentModes::~TAgentModes() = default;

QString TAgentModes::AgentPersonPID()
{
    // The default user stands in when the settings name no person for the agent.
    return AppSettings.AgentPID.isEmpty() ? AppSettings.DefaultUserPID : AppSettings.AgentPID;
}

TServerConn *TAgentModes::CurrentCenterItem() const
{
    // -1 means no centre is chosen. The upper bound matters too, because the list can become
    // shorter when the settings are loaded again. Callers have to expect null.
    if (currentCenter_ < 0 || currentCenter_ >= WebCenters.Count())
        return nullptr;
    return WebCenters.Items(currentCenter_);
}

void TAgentModes::Create()
{
    isLocalFlow_ = true;
    resumeIndex_ = -1;
    serviceMode_ = smLocal;
    // Settings that cannot be read are reported, and the start goes on into the local mode with
    // what is in memory.
    try {
        LoadSettings();
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
    NewLocalUser();
    ModeLocal();
    // ModeNetwork refuses to start while this is false, so without a storage descriptor file the
    // agent does not attempt a connection.
    networkAvailable_ = QFileInfo(LocalPath(StorageDescriptorPath())).isFile();
}

void TAgentModes::Close()
{
    // Saving has its own try block, so a failure there does not keep the connections below from
    // being closed.
    try {
        SaveSettings();
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
    currentUser_.reset();
    try {
        CloseWebService();
        FreeDataObjects();
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
}

void TAgentModes::NewLocalUser()
{
    // The new person has nothing but a PID. LoadLocalPerson fills in the rest when a record is
    // found, so it has to run after this.
    currentUser_ = std::make_unique<TUser>();
    currentUser_->PID = AgentPersonPID();
}

void TAgentModes::SetCurrentCenter(int index)
{
    currentCenter_ = index;
    // A copy is kept beside the index because the list may be rebuilt when settings are loaded.
    // WebCentersReloaded then finds the centre by its content, which an index could not do.
    currentCenterCopy_.reset();
    if (TServerConn *centre = CurrentCenterItem()) {
        currentCenterCopy_ = std::make_unique<TServerConn>();
        currentCenterCopy_->Assign(centre);
    }
}

void TAgentModes::WebCentersReloaded()
{
    // The index follows the centre to its new place: a centre moved from 0 to 2 by the reload
    // gives 2. If no entry equals the copy, the index stays -1, but the copy is kept and a later
    // reload can find the centre again.
    currentCenter_ = -1;
    if (!currentCenterCopy_)
        return;
    for (int i = 0; i < WebCenters.Count(); ++i)
        if (WebCenters.Items(i)->IsEqual(currentCenterCopy_.get())) {
            currentCenter_ = i;
            return;
        }
}

void TAgentModes::LoadSettingsAgain()
{
    // The index is matched directly after the load, because until then it may point at another
    // centre of the new list.
    LoadSettings();
    WebCentersReloaded();
}

void TAgentModes::RestoreAfterFailedSwitch(int checkedMode)
{
    // The mode in force stays; the radio check, which moved with the click, comes back to it.
    view_.CheckModeAction(checkedMode);
}

bool TAgentModes::CanLaunch() const
{
    // A negative key means that no test is selected. The page is checked as well, since rows can
    // remain in the grid while the log-on page is in front.
    return !Busy() && view_.TestRowCount() > 0 && view_.SelectedTestKey() >= 0 && view_.ServicePage() == kTestsPage;
}

void TAgentModes::PreferencesChanged()
{
    if (Busy())
        return;
    TBusy busy(*this);
    try {
        // The dialog's caller has already written the test catalogue (a second write
        // would leave its backup holding the new list instead of the one before).
        if (serviceMode_ == smLocal) {
            // The agent's PID may have changed in the preferences, so the person is rebuilt before
            // the record, the rows and the cache are refreshed.
            NewLocalUser();
            LoadLocalPerson();
            ShowLocalRows();
            view_.UpdateTestCount();
            RefreshTestsCache();
        }
        // This is needed in every mode, as the list of centres may have been edited whichever mode
        // is in force.
        WebCentersReloaded();
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
}

void TAgentModes::TestAccountsChanged()
{
    // Only the local rows come from the local test accounts; in the other modes the grid shows
    // tests from a database and has to stay.
    if (Busy() || serviceMode_ != smLocal)
        return;
    TBusy busy(*this);
    try {
        ShowLocalRows();
        view_.UpdateTestCount();
        RefreshTestsCache();
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
}

// ---------------------------------------------------------------------------------------
// Local mode

bool TAgentModes::ModeLocal()
{
    if (Busy())
        return false;
    TBusy busy(*this);
    try {
        // Noted before StorageMode is reset below, because afterwards nothing tells that the
        // settings in memory came from a database.
        const bool fromDatabase = StorageMode != 0;
        isLocalFlow_ = true;
        CloseNetworkService();
        // The local mode works on the data files: the storage mode that a network switch
        // put in force ends with it, and the settings of the files' store are read again.
        StorageMode = 0;
        if (fromDatabase)
            LoadSettingsAgain();
        NewLocalUser();
        view_.CheckModeAction(smLocal);
        view_.ShowServicePage(kTestsPage);
        ShowLocalTests();
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
    // The mode in force gives the answer. ShowLocalTests sets it only after the rows are shown, so
    // an exception before that point leaves the earlier mode in place.
    return serviceMode_ == smLocal;
}

void TAgentModes::CloseNetworkService() { FreeDataObjects(); }

bool TAgentModes::ShowLocalTests()
{
    if (StorageMode == 0) {
        // Memory is emptied first, so after a partly failed load it holds nothing left over from
        // an earlier one.
        FileDataStorage.Clear();
        try {
            FileDataStorage.LoadAll();
        } catch (const std::exception &e) {
            // What could be read is in memory; the damaged files are kept aside.
            ShowFailure(e);
        }
        // Defaults are created only for a store empty in all of these lists. A single access
        // profile, for example, is enough to prevent it, so existing data is not mixed with
        // default entries.
        if (UserGroupList.Count() == 0 && FileDataStorage.Users.Count() == 0 && FileDataStorage.AccessProfiles.Count() == 0
            && FileDataStorage.AccessAccounts.Count() == 0)
            FileDataStorage.CreateDefaults();
        FileDataStorage.ApplyInitialPassword();
    }
    LoadLocalPerson();
    ShowLocalRows();
    // Set before the caches are refreshed, because both refreshes choose their source by the mode.
    // Coming from the web mode they would otherwise return at once and leave the caches unfilled.
    serviceMode_ = smLocal;
    RefreshUsersCache();
    RefreshTestsCache();
    view_.UpdateTestCount();
    return true;
}

void TAgentModes::LoadLocalPerson()
{
    // The person the agent tests: their record, so the launch checks see their sex and age.
    TUser person;
    // Without a matching record the current user keeps the bare PID. The user object must exist
    // already; the callers make it with NewLocalUser.
    if (StorageMode == 0 && FindUserByPID(currentUser_->PID, person))
        currentUser_->Assign(&person);
}

void TAgentModes::ShowLocalRows()
{
    std::vector<TTestGridRow> rows;
    TNVCollection<TTestAccount> &tests = FileDataStorage.TestAccounts;
    // Unused tests are skipped without renumbering the others. A row carries its account's own
    // Index(), so with the accounts 0 and 2 in use the second row still leads to the account with
    // index 2.
    for (int i = 0; i < tests.Count(); ++i)
        if (IsTestUsed(tests.Items(i)))
            rows.push_back(TestRowOf(*tests.Items(i)));
    view_.ShowTestRows(rows);
}

bool TAgentModes::IsTestUsed(const TNorvaneCollectionItem *item)
{
    // The cast gives null for a null item and for an item of another type, and both count as not
    // used.
    const auto *account = dynamic_cast<const TTestAccount *>(item);
    return account && account->IsUsing;
}

TTestGridRow TAgentModes::TestRowOf(const TTestAccount &account) { return {account.Index(), account.TestName}; }

// ---------------------------------------------------------------------------------------
// Network mode

bool TAgentModes::ModeNetwork()
{
    if (Busy() || !networkAvailable_)
        return false;
    TBusy busy(*this);
    const int previousMode = serviceMode_;
    bool settingsReloaded = false;
    TKeptNetwork kept;
    // The objects in force are set aside before connecting, so the attempt runs on new ones and a
    // failure can bring the old connection back with its open data sets.
    kept.Take();
    bool connected = false;
    try {
        connected = ConnectNetworkService(settingsReloaded);
    } catch (const std::exception &e) {
        ShowFailure(e);
        connected = false;
    }
    if (!connected) {
        try {
            // The order matters: the half-made objects are freed while they are still in dmDB,
            // then the kept ones move back in, and only then are the settings read again, from the
            // store that is once more in force.
            FreeDataObjects();
            kept.Restore();
            if (settingsReloaded)
                LoadSettingsAgain();
        } catch (const std::exception &e) {
            ShowFailure(e);
        }
        serviceMode_ = std::uint8_t(previousMode);
        RestoreAfterFailedSwitch(previousMode);
        return false;
    }
    // From here there is no way back, so the old objects are given up only after the connection,
    // the tables and the users cache are ready.
    kept.Discard();
    // The switch has already succeeded, so an error while filling the log-on page is shown but
    // does not change the result.
    try {
        QStringList names;
        // LogOnNetwork uses the selected row as an index into UserPIDCache, so the names have to
        // be in the order of that cache.
        FillUsersList(names, false);
        view_.SetParticipants(names);
        view_.SelectParticipant(-1);
        view_.SetLoginText(QString());
        view_.SetPasswordText(QString());
        view_.ShowIdentityPage(AppSettings.AutoRecognizeForUsersWithTestingRightsOnly ? kParticipantsPage : kLoginPage);
        view_.ShowServiceCaption(kNetworkServiceCaption, QString());
        // The flag is also true for the network mode; only the web mode clears it.
        isLocalFlow_ = true;
        view_.CheckModeAction(smNetwork);
        view_.ShowServicePage(kLogOnPage);
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
    return true;
}

bool TAgentModes::ConnectNetworkService(bool &settingsReloaded)
{
    // Only the descriptor read now puts a database storage mode in force.
    StorageMode = 0;
    if (!ConnectDataBase()) {
        const TNVConnection *connection = dmDB.DBConnection.get();
        // ConnectDataBase reports what the person must act on; a database that does not
        // answer it leaves to its caller.
        if (connection && !connection->Connected() && !connection->LastError.isEmpty())
            ShowWarning(NetworkConnectFailedMessage(connection->LastError));
        return false;
    }
    // The configuration table is opened before the others because the settings loaded next are
    // read from the database.
    if (!OpenTable(dmDB.ConfigurationDataSet.get(), ConfigurationTableName)) {
        ShowWarning(TableNotOpenedMessage(ConfigurationTableName));
        return false;
    }
    // Raised before the load, not after it: if loading throws halfway, ModeNetwork still knows
    // that the settings in memory were touched and reads the old ones again.
    settingsReloaded = true;
    LoadSettingsAgain();

    const std::pair<TNVDataSet *, QString> tables[] = {{dmDB.UsersDataSet.get(), UsersTableName},
                                                       {dmDB.AccessProfilesDataSet.get(), AccessProfilesTableName},
                                                       {dmDB.AccessAccountsDataSet.get(), AccessAccountsTableName}};
    for (const auto &[dataSet, table] : tables)
        if (!OpenTable(dataSet, table)) {
            ShowWarning(TableNotOpenedMessage(table));
            return false;
        }
    // The action log and the sessions grow with every run: their data sets are opened on
    // their tables without rows (appends and edits go to the table); the session flow
    // reopens the sessions on the rows it looks for.
    const std::pair<TNVDataSet *, QString> growing[] = {{dmDB.ActionsDataSet.get(), ActionsTableName},
                                                        {dmDB.SessionsDataSet.get(), SessionsTableName}};
    for (const auto &[dataSet, table] : growing)
        if (!OpenQuery(dataSet, QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(table), {}, table)) {
            ShowWarning(TableNotOpenedMessage(table));
            return false;
        }
    // RefreshUsersCache picks the database branch by this mode, so it is set first. If a later
    // step fails, ModeNetwork puts the previous mode back.
    serviceMode_ = smNetwork;
    RefreshUsersCache();
    return true;
}

bool TAgentModes::ShowNetworkTests()
{
    TNVDataSet *tests = dmDB.TestsDataSet.get();
    std::vector<TTestGridRow> rows;
    const QString sql = QStringLiteral("SELECT TID, RestrictedByUserGroup, TestName, FileName FROM %1 "
                                       "WHERE RestrictedByUserGroup = 0 OR TID IN (SELECT TID FROM GroupRestrictions WHERE GroupID = ?)")
                            .arg(TestsTableName);
    // A test is listed when it is unrestricted or when GroupRestrictions pairs its TID with the
    // user's group. The group is bound as a parameter, and without a user it is empty.
    const bool opened = OpenQuery(tests, sql, {currentUser_ ? currentUser_->GroupID : QString()});
    if (opened) {
        for (tests->First(); !tests->Eof(); tests->Next())
            rows.push_back({tests->RecNo() + 1, GetFieldString(tests, QStringLiteral("TestName"), QString())});
        tests->First();
    }
    // The rows are shown even when the query failed. The grid is then empty, so tests listed for
    // an earlier user do not remain.
    view_.ShowTestRows(rows);
    RefreshTestsCache();
    view_.UpdateTestCount();
    if (!opened)
        ShowWarning(NetworkTestsFailedMessage());
    return opened;
}

bool TAgentModes::LogOnNetwork()
{
    const QString login = TrimBlanks(view_.LoginText());
    const QString password = TrimBlanks(view_.PasswordText());
    const int selected = view_.SelectedParticipant();
    TAccessAccount &account = CurrentAccessAccount();
    // The selected participant is tried first, and the range check in front protects the cache
    // access. If that fails, the typed login is tried with the same password.
    bool ok = selected >= 0 && selected < UserPIDCache.size() && LoginByPID(UserPIDCache[selected], password, account);
    if (!ok)
        ok = LoginByName(login, password, account);
    if (ok) {
        auto person = std::make_unique<TUser>();
        // An accepted account also needs a person record. The new person replaces currentUser_
        // only when the record is found; otherwise the log-on counts as failed and the previous
        // user stays.
        ok = FindUserByPID(account.PID, *person);
        if (ok)
            currentUser_ = std::move(person);
    }
    if (!ok) {
        // Every failed attempt clears the selection, login and password, so the next one starts
        // from empty fields.
        view_.SelectParticipant(-1);
        view_.SetLoginText(QString());
        view_.SetPasswordText(QString());
        return false;
    }
    ShowNetworkTests();
    view_.ShowServicePage(kTestsPage);
    return true;
}

// ---------------------------------------------------------------------------------------
// Web mode

bool TAgentModes::ModeWeb(int centreIndex)
{
    if (Busy())
        return false;
    TBusy busy(*this);
    const int previousMode = serviceMode_;
    // The index comes from outside, so it is checked before the list is read. The radio check has
    // already moved with the click and is put back.
    if (centreIndex < 0 || centreIndex >= WebCenters.Count()) {
        RestoreAfterFailedSwitch(previousMode);
        return false;
    }
    bool connected = false;
    try {
        connected = ConnectWebCenter(*WebCenters.Items(centreIndex));
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
    if (!connected) {
        RestoreAfterFailedSwitch(previousMode);
        return false;
    }
    // The mode and the centre change only after the connection is made, so a failed attempt leaves
    // both as they were.
    serviceMode_ = smWeb;
    SetCurrentCenter(centreIndex);
    view_.UpdateTestCount();
    const TServerConn &centre = *WebCenters.Items(centreIndex);
    try {
        // A participant list that cannot be read does not undo the switch: the page opens with the
        // names gathered so far, and the person can still type a login.
        LoadWebParticipants(centre);
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
    view_.SetParticipants(participantNames_);
    view_.SelectParticipant(-1);
    view_.SetLoginText(QString());
    view_.SetPasswordText(QString());
    // The centre's own setting decides whether people pick themselves from a list or type a login.
    view_.ShowIdentityPage(centre.ShowParticipantList ? kParticipantsPage : kLoginPage);
    view_.ShowServiceCaption(kWebServiceCaption, centre.Name);
    view_.CheckModeAction(smWeb);
    isLocalFlow_ = false;
    view_.ShowServicePage(kLogOnPage);
    return true;
}

bool TAgentModes::ConnectWebCenter(const TServerConn &centre) { return dmMySQL.ConnectWebTesting(&centre, false); }

void TAgentModes::LoadWebParticipants(const TServerConn &centre)
{
    // Both lists are emptied before the checks, so a centre that is not connected or not active
    // shows nobody from the centre used before.
    webParticipants_.clear();
    participantNames_.clear();
    isLocalFlow_ = false;
    if (!dmMySQL.IsWebTestingConnected() || !CentreServiceActive())
        return;
    TWaitCursor wait;
    // The participant list never carries passwords: the log-on reads them for the rows it
    // checks.
    TCentreQuery query;
    // The casts to BINARY deliver the stored bytes without a character set conversion by the
    // server. GetDataSetFieldText then decodes them by the centre's TextMode.
    query.DataSet.OpenSql(QStringLiteral("SELECT CAST(UserPID AS BINARY) AS UserPID, CAST(UserLogin AS BINARY) AS UserLogin, "
                                         "CAST(UserGroupID AS BINARY) AS UserGroupID, CAST(FullUserName AS BINARY) AS FullUserName "
                                         "FROM %1")
                              .arg(WebUsersTableName));
    const int mode = centre.TextMode;
    for (query.DataSet.First(); !query.DataSet.Eof(); query.DataSet.Next()) {
        TWebParticipantItem item;
        item.UserPID = GetDataSetFieldText(query.DataSet, QStringLiteral("UserPID"), mode);
        item.UserLogin = GetDataSetFieldText(query.DataSet, QStringLiteral("UserLogin"), mode);
        item.UserGroupID = GetDataSetFieldText(query.DataSet, QStringLiteral("UserGroupID"), mode);
        QString name = GetDataSetFieldText(query.DataSet, QStringLiteral("FullUserName"), mode);
        if (name.isEmpty())
            name = UserNameByPID(item.UserPID);
        // The two lists grow together, so position i means the same participant in both. LogOnWeb
        // relies on this when it turns the selected row into a PID, so a row must not be skipped
        // in one list alone.
        webParticipants_.push_back(item);
        participantNames_.append(name);
    }
}

bool TAgentModes::LogOnWeb()
{
    const TServerConn *centre = CurrentCenterItem();
    if (!centre || !dmMySQL.IsWebTestingConnected())
        return false;
    const QString login = TrimBlanks(view_.LoginText());
    const QString password = TrimBlanks(view_.PasswordText());
    // Asked again at each log-on, because the service may have been switched off after the
    // participant list was read.
    if (!CentreServiceActive())
        return false;
    const int mode = centre->TextMode;

    // The candidate rows, in table order: the selected participant's row by its PID, else
    // every row with the typed login.
    const int selected = view_.SelectedParticipant();
    // A selected participant without a PID cannot be looked up by it, so the typed login is used
    // in that case.
    const bool byParticipant = selected >= 0 && selected < int(webParticipants_.size())
                               && !webParticipants_[size_t(selected)].UserPID.isEmpty();
    TCentreQuery query;
    const QString columns = QStringLiteral("CAST(UserPID AS BINARY) AS UserPID, CAST(UserLogin AS BINARY) AS UserLogin, "
                                           "CAST(UserPassword AS BINARY) AS UserPassword, CAST(UserGroupID AS BINARY) AS UserGroupID");
    QString key;
    if (byParticipant) {
        key = webParticipants_[size_t(selected)].UserPID;
        // The key goes to the server as a bound parameter, encoded by the same text mode that
        // decodes the columns, so both sides compare in one encoding.
        query.DataSet.OpenSql(QStringLiteral("SELECT %1 FROM %2 WHERE TRIM(UserPID) = ?").arg(columns, WebUsersTableName),
                              {EncodeFieldText(key, mode)});
    } else if (login.isEmpty()) {
        key = login;
        // A missing login may be stored as NULL or as blanks. An equality test never matches NULL,
        // so it is asked for separately.
        query.DataSet.OpenSql(
            QStringLiteral("SELECT %1 FROM %2 WHERE UserLogin IS NULL OR TRIM(UserLogin) = ''").arg(columns, WebUsersTableName));
    } else {
        key = login;
        query.DataSet.OpenSql(QStringLiteral("SELECT %1 FROM %2 WHERE TRIM(UserLogin) = ?").arg(columns, WebUsersTableName),
                              {EncodeFieldText(login, mode)});
    }
    const QString keyColumn = byParticipant ? QStringLiteral("UserPID") : QStringLiteral("UserLogin");
    for (query.DataSet.First(); !query.DataSet.Eof(); query.DataSet.Next()) {
        // The server compares by its collation, which may ignore case, so the decoded text is
        // compared again exactly. A row "Ivanov" returned for the typed "ivanov" is passed over
        // here.
        if (GetDataSetFieldText(query.DataSet, keyColumn, mode) != key)
            continue;
        // Several rows can carry the same login, so a wrong password moves on to the next row
        // instead of ending the search.
        if (!SameSecret(GetDataSetFieldText(query.DataSet, QStringLiteral("UserPassword"), mode), password))
            continue;
        const QString pid = GetDataSetFieldText(query.DataSet, QStringLiteral("UserPID"), mode);
        // The participant alone: nothing of the local person (sex, birth date) carries over.
        auto person = std::make_unique<TUser>();
        person->PID = pid;
        person->GroupID = GetDataSetFieldText(query.DataSet, QStringLiteral("UserGroupID"), mode);
        currentUser_ = std::move(person);
        TAccessAccount fresh;
        TAccessAccount &account = CurrentAccessAccount();
        // The shared account object is reset from an empty one, so no field of an earlier log-on
        // survives beside the new login and PID.
        account.Assign(&fresh);
        account.Login = GetDataSetFieldText(query.DataSet, QStringLiteral("UserLogin"), mode);
        account.PID = pid;
        // All values needed from the row have been read by now; the row is gone once the query is
        // closed.
        query.DataSet.Close();
        // Called after currentUser_ is set, because the list is filtered by that user's group.
        ShowWebTests();
        view_.ShowServicePage(kTestsPage);
        return true;
    }
    return false;
}

bool TAgentModes::ShowWebTests()
{
    isLocalFlow_ = false;
    const TServerConn *centre = CurrentCenterItem();
    if (!centre || !CentreServiceActive())
        return false;
    const int mode = centre->TextMode;
    const QString group = currentUser_ ? currentUser_->GroupID : QString();
    std::vector<TTestGridRow> rows;
    {
        TWaitCursor wait;
        TCentreQuery tests;
        tests.DataSet.OpenSql(QStringLiteral("SELECT TestAccountID, CAST(TID AS BINARY) AS TID, CAST(TestName AS BINARY) AS TestName, "
                                             "RestrictedByUserGroup FROM %1")
                                  .arg(WebTestsTableName));
        TCentreQuery restrictions;
        for (tests.DataSet.First(); !tests.DataSet.Eof(); tests.DataSet.Next()) {
            const bool restricted = IsOne(tests.DataSet.Value(QStringLiteral("RestrictedByUserGroup")).toInt());
            bool listed = !restricted;
            if (restricted) {
                const QString tid = GetDataSetFieldText(tests.DataSet, QStringLiteral("TID"), mode);
                // One query per restricted test collects the groups admitted to it, and the same
                // data set is reused for each.
                restrictions.DataSet.OpenSql(
                    QStringLiteral("SELECT CAST(GroupID AS BINARY) AS GroupID FROM %1 WHERE TID = ?").arg(WebGroupRestrictionsTableName),
                    {EncodeFieldText(tid, mode)});
                QString groups;
                for (restrictions.DataSet.First(); !restrictions.DataSet.Eof(); restrictions.DataSet.Next())
                    AppendWithSeparator(groups, GetDataSetFieldText(restrictions.DataSet, QStringLiteral("GroupID"), mode),
                                        QStringLiteral(";"));
                restrictions.DataSet.Close();
                // With the rows "A1" and "B2" the text is "A1;B2", and a participant of group "B2"
                // gets the test. A participant without a group gets only the unrestricted tests.
                listed = !group.isEmpty() && IndexListWords(groups).contains(group);
            }
            if (listed)
                rows.push_back({tests.DataSet.Value(QStringLiteral("TestAccountID")).toInt(),
                                GetDataSetFieldText(tests.DataSet, QStringLiteral("TestName"), mode)});
        }
    }
    // The block above has ended, so the queries and the wait cursor are gone before the view is
    // filled.
    view_.ShowTestRows(rows);
    view_.UpdateTestCount();
    return true;
}

void TAgentModes::CloseWebService()
{
    // The tables are closed while their connection still exists, and the connection is dropped
    // last.
    dmMySQL.mySQLTableConfig.Close();
    dmMySQL.mySQLTableTests.Close();
    dmMySQL.mySQLTableSessions.Close();
    dmMySQL.DisconnectWebTesting();
}

// ---------------------------------------------------------------------------------------
// Log-on

bool TAgentModes::LogOn()
{
    if (Busy())
        return false;
    TBusy busy(*this);
    try {
        // The local mode has no log-on, so a call there falls through to false, as does one that
        // raised an exception.
        if (serviceMode_ == smNetwork)
            return LogOnNetwork();
        if (serviceMode_ == smWeb)
            return LogOnWeb();
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
    return false;
}

void TAgentModes::ParticipantChanged()
{
    // A password typed for one participant must not be sent with the next one selected, so both
    // fields are emptied on a change.
    view_.SetLoginText(QString());
    view_.SetPasswordText(QString());
}

// ---------------------------------------------------------------------------------------
// Caches

void TAgentModes::RefreshUsersCache()
{
    // The web mode keeps its participants in lists of its own, so these caches are left untouched.
    if (serviceMode_ == smWeb)
        return;
    TBusy busy(*this);
    try {
        TWaitCursor wait;
        // The total of 3 matches the ProgressStep calls in each branch below; a step added to one
        // of them changes the total it needs.
        TProgressScope progress(kUsersCacheCaption, 3);
        if (serviceMode_ == smLocal) {
            // The three caches are parallel lists: one index gives the PID, name and group of the
            // same person. They are cleared together and filled in one loop to keep it so.
            UserPIDCache.clear();
            UiHooks().ProgressStep();
            UserNameCache.clear();
            UserGroupCache.clear();
            UiHooks().ProgressStep();
            const TNVCollection<TUser> &users = FileDataStorage.Users;
            for (int i = 0; i < users.Count(); ++i) {
                const TUser *u = users.Items(i);
                QString name;
                FormatPersonName(u->LastName, u->FirstName, u->MiddleName, u->Nickname, u->Birthday, 0, true, name);
                UserPIDCache.append(u->PID);
                UserNameCache.append(name);
                UserGroupCache.append(u->GroupID);
            }
            UiHooks().ProgressStep();
        } else if (serviceMode_ == smNetwork) {
            // Each list comes from a query of its own, so all of them use the same table and order
            // to line up by index.
            const QString order = QStringLiteral("LastName");
            FillLookupList(UserPIDCache, UsersTableName, QStringLiteral("PID"), order);
            UiHooks().ProgressStep();
            FillLookupList(UserNameCache, UsersTableName, QStringLiteral("*"), order);
            UiHooks().ProgressStep();
            FillLookupList(UserGroupCache, UsersTableName, QStringLiteral("GroupID"), order);
            UiHooks().ProgressStep();
        }
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
}

void TAgentModes::RefreshTestsCache()
{
    if (serviceMode_ == smWeb)
        return;
    TBusy busy(*this);
    try {
        if (serviceMode_ == smLocal) {
            // These lists are parallel too. Tests not in use are cached as well, although
            // ShowLocalRows leaves them out of the grid.
            TestTIDCache.clear();
            TestNameCache.clear();
            TestFileCache.clear();
            TestTypeCache.clear();
            const TNVCollection<TTestAccount> &tests = FileDataStorage.TestAccounts;
            for (int i = 0; i < tests.Count(); ++i) {
                const TTestAccount *t = tests.Items(i);
                TestTIDCache.append(t->TID);
                TestNameCache.append(t->TestName);
                TestFileCache.append(t->FileName);
                // Stored as text, because the cache holds strings, like the column read in the
                // network branch.
                TestTypeCache.append(QString::number(t->TestType));
            }
        } else if (serviceMode_ == smNetwork) {
            // One order for every list, so that an index means the same test in each.
            const QString order = QStringLiteral("TestName");
            FillLookupList(TestTIDCache, TestsTableName, QStringLiteral("TID"), order);
            FillLookupList(TestNameCache, TestsTableName, QStringLiteral("TestName"), order);
            FillLookupList(TestFileCache, TestsTableName, QStringLiteral("FileName"), order);
            FillLookupList(TestTypeCache, TestsTableName, QStringLiteral("TestType"), order);
        }
    } catch (const std::exception &e) {
        ShowFailure(e);
    }
}

// ---------------------------------------------------------------------------------------

QStringList RequiredFolders()
{
    return {TestsFolderName, ReportsFolder, VideoFolder, AudioFolder, ImageFolder};
}

bool CheckRequiredFolders()
{
    // The names are relative to AppFolder. The first folder that fails ends the check, and those
    // after it are not looked at.
    for (const QString &folder : RequiredFolders())
        if (!CheckFolderExists(AppFolder + folder))
            return false;
    return true;
}

} // namespace quorvina
