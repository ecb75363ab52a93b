#pragma once
// The main window's behaviour without the window: the three service modes (local files,
// the shared database that "Storage.dat" describes, a web-testing centre), the log-on of
// the network and web modes, the lists of tests a person may take, the users and tests
// caches, and the state the launcher and the session flows read (ServiceMode,
// IsLocalFlow, CurrentUser, CurrentCenter, ResumeIndex).
//
// The window maps its widgets onto IAgentMainView; tests drive the same class with a view
// of their own. Every entry point catches what its steps raise and shows it, so no
// exception reaches the event loop. While an entry point lets window messages run
// (database waits, long loads) the view is told the presenter is busy, and the mode,
// log-on, launch and preferences actions are refused until it is done, so none of them
// starts inside another.

#include "foundation/UPeople.h"
#include "testmodel/QVTypes.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

namespace quorvina {

class TTestAccount;
class TNorvaneCollectionItem;

// One row of the test grid: the key (column 0: the storage index in the local mode, the
// record number from 1 of the tests query in the network mode, TestAccountID in the web
// mode) and the test's name.
struct TTestGridRow {
    int Key = -1;
    QString Name;
    bool operator==(const TTestGridRow &other) const { return Key == other.Key && Name == other.Name; }
};

enum TServiceMode : std::uint8_t { smLocal = 0, smNetwork = 1, smWeb = 2 };

// The pages of the service page control and of the identity page control.
inline constexpr int kLogOnPage = 0;
inline constexpr int kTestsPage = 1;
inline constexpr int kParticipantsPage = 0;
inline constexpr int kLoginPage = 1;

// Captions the window and the presenter share.
inline const QString kLocalServiceCaption = QStringLiteral("Локальный сервис тестирования");
inline const QString kNetworkServiceCaption = QStringLiteral("Сетевой сервис тестирования");
inline const QString kWebServiceCaption = QStringLiteral("Удаленный центр тестирования");
inline const QString kUsersCacheCaption = QStringLiteral("Обновление кэша списка пользователей...");

// What the presenter needs of the window.
class IAgentMainView {
public:
    virtual ~IAgentMainView() = default;

    // The service page control (kLogOnPage, kTestsPage).
    virtual void ShowServicePage(int page) = 0;
    virtual int ServicePage() const = 0;
    // The radio check of the three mode actions (a TServiceMode).
    virtual void CheckModeAction(int mode) = 0;
    virtual int CheckedModeAction() const = 0;

    // The test grid: its rows replaced (the first then selected), its row count, and the
    // key of the selected row (-1 when none is selected).
    virtual void ShowTestRows(const std::vector<TTestGridRow> &rows) = 0;
    virtual int TestRowCount() const = 0;
    virtual int SelectedTestKey() const = 0;
    // Status panel 0: the number of grid rows.
    virtual void UpdateTestCount() = 0;

    // The participant list (no entry selected after filling), its selection (-1 none),
    // and the login and password edits.
    virtual void SetParticipants(const QStringList &names) = 0;
    virtual int SelectedParticipant() const = 0;
    virtual void SelectParticipant(int index) = 0;
    virtual QString LoginText() const = 0;
    virtual QString PasswordText() const = 0;
    virtual void SetLoginText(const QString &text) = 0;
    virtual void SetPasswordText(const QString &text) = 0;
    // The identity page control (kParticipantsPage, kLoginPage).
    virtual void ShowIdentityPage(int page) = 0;
    // The service's caption; a centre name shows the centre label (and places the
    // caption higher), an empty one hides it.
    virtual void ShowServiceCaption(const QString &service, const QString &centre) = 0;

    // Busy: the mode, log-on, launch and preferences actions are disabled meanwhile.
    virtual void SetBusy(bool busy) = 0;
};

class TAgentModes {
public:
    explicit TAgentModes(IAgentMainView &view);
    ~TAgentModes();
    TAgentModes(const TAgentModes &) = delete;
    TAgentModes &operator=(const TAgentModes &) = delete;

    // --- state read by the launcher and the session flows
    std::uint8_t ServiceMode() const { return serviceMode_; }
    bool IsLocalFlow() const { return isLocalFlow_; }
    TUser *CurrentUser() const { return currentUser_.get(); }
    // The index of the web mode's centre in WebCenters; -1 until a centre has connected.
    int CurrentCenter() const { return currentCenter_; }
    // That centre, or nullptr.
    TServerConn *CurrentCenterItem() const;
    int ResumeIndex() const { return resumeIndex_; }
    void SetResumeIndex(int index) { resumeIndex_ = index; }
    bool Busy() const { return busy_ > 0; }
    // The participants of the web mode, parallel to the participant list (their
    // passwords are never read into the list).
    const std::vector<TWebParticipantItem> &WebParticipants() const { return webParticipants_; }

    // --- the window's life
    // Creation: IsLocalFlow, ResumeIndex and ServiceMode set, the settings loaded, the
    // current user made, the local mode entered; whether "Storage.dat" exists is noted
    // (the network mode is available for the run exactly when it did).
    void Create();
    // Close: the settings and the centre list saved, the current user freed, the centre's
    // tables closed and its database disconnected, the database file's objects freed.
    void Close();
    bool NetworkModeAvailable() const { return networkAvailable_; }

    // --- the actions; each false when it did not change the mode or log on
    bool ModeLocal();
    bool ModeNetwork();
    // The centre of WebCenters at that index (an item's tag of the centre menus).
    bool ModeWeb(int centreIndex);
    bool LogOn();
    // Choosing another participant clears the login and password edits.
    void ParticipantChanged();

    // Launch is possible: the grid has rows, one is selected, the tests page is shown and
    // nothing else runs.
    bool CanLaunch() const;
    // After the preferences dialog changed something (and its caller saved the test
    // catalogue): in the local mode the tested person, the grid, the test count and the
    // tests cache are made anew; the current centre is found again among the (edited)
    // centres.
    void PreferencesChanged();
    // The registered tests changed on disk outside the preferences dialog (tests the
    // online catalogue downloaded and registered): in the local mode the grid, the test
    // count and the tests cache are made anew.
    void TestAccountsChanged();

    // The settings were loaded again (or the centres edited): CurrentCenter is found again
    // in WebCenters by equality with the centre it named (-1 when it is gone).
    void WebCentersReloaded();

    // --- the caches (ServiceMode 2 leaves them as they are)
    void RefreshUsersCache();
    void RefreshTestsCache();

    // The grid filter and row of the local mode and the network mode's query.
    static bool IsTestUsed(const TNorvaneCollectionItem *item);
    static TTestGridRow TestRowOf(const TTestAccount &account);

    // The current user's PID from the setting AgentPID, else DefaultUserPID.
    static QString AgentPersonPID();

private:
    class TBusy;
    struct TKeptNetwork;

    bool ShowLocalTests();
    void ShowLocalRows();
    void LoadLocalPerson();
    bool ConnectNetworkService(bool &settingsReloaded);
    bool ShowNetworkTests();
    bool ConnectWebCenter(const TServerConn &centre);
    void LoadWebParticipants(const TServerConn &centre);
    bool ShowWebTests();
    void CloseNetworkService();
    void CloseWebService();
    bool LogOnNetwork();
    bool LogOnWeb();
    void LoadSettingsAgain();
    void NewLocalUser();
    void SetCurrentCenter(int index);
    void RestoreAfterFailedSwitch(int checkedMode);

    IAgentMainView &view_;
    std::uint8_t serviceMode_ = smLocal;
    bool isLocalFlow_ = true;
    std::unique_ptr<TUser> currentUser_;
    int currentCenter_ = -1;
    std::unique_ptr<TServerConn> currentCenterCopy_;
    int resumeIndex_ = -1;
    bool networkAvailable_ = false;
    int busy_ = 0;
    std::vector<TWebParticipantItem> webParticipants_;
    QStringList participantNames_;
};

// The required folders under the application folder, in the order they are checked:
// "Data/Tests", "Reports", "Multimedia/Video", "Multimedia/Audio", "Multimedia/Image".
QStringList RequiredFolders();
// Checks them in order with CheckFolderExists (one warning naming the first missing one);
// false when one is missing.
bool CheckRequiredFolders();

} // namespace quorvina
