#pragma once
// The main window: the service modes, the log-on page, the list of tests and the
// launcher's entry, the status bar that shows the progress of every long operation, and
// the menu actions (preferences, help, about box, the maker's site).
//
// Its behaviour lives in TAgentModes (UAgentModes.h); the window maps its widgets onto it.
// Creation, first show and close run the program's steps in their order: creation loads
// the settings and enters the local mode; the first show creates the shared picture
// viewer, checks the required folders (a missing one ends the run with exit status 1)
// and sets the shared dialogs' folders; closing saves the settings, frees the shared
// windows (the about box, the online catalogue, the picture viewer), closes every help
// window and takes the connections down.
//
// Preferences runs the preferences dialog (OpenPreferences, which asks the settings
// password when one is set and saves the registered tests after a change); when it
// reports a change, the window shows the tests again, finds its centre again among the
// edited centres, rebuilds the centre menus and applies the look again. Tests that the
// online catalogue registers after the dialog has closed show in the list at once. Help
// (F1) opens the help file's contents.
//
// The launcher plugs in through SetLaunchHandler; until it does, Launch stays disabled.
// InstallSessionLauncher plugs in the program's own: the launcher over this window and
// the session flow (F4, the toolbar, the menu and a double click on a row launch).

#include "shell/UAgentModes.h"
#include "shell/UFormPlacement.h"
#include "shell/UQtUiHooks.h"

#include <QMainWindow>

#include <functional>
#include <memory>

namespace Ui {
class TformQVAgentLiteUI;
}
class QAction;
class QActionGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QStatusBar;
class QTableWidget;
class QToolBar;

namespace quorvina {

class TAgentLauncherHost;
class TSessionFlow;
class TTestLauncher;

inline const QString kWebCentersMenuCaption = QStringLiteral("Удаленные центры тестирования");

class TformQVAgentLiteUI final : public QMainWindow, public IAgentMainView, public IProgressSink {
    Q_OBJECT
public:
    // The launch of the selected test (the launcher).
    using TLaunchHandler = std::function<void()>;

    // Creation (FormCreate): see the top of this file.
    explicit TformQVAgentLiteUI(QWidget *parent = nullptr);
    ~TformQVAgentLiteUI() override;

    TAgentModes &Modes() { return modes_; }
    // True when the first show found a required folder missing (the window then closes
    // and the program ends with exit status 1).
    bool StartFailed() const { return startFailed_; }

    void SetLaunchHandler(TLaunchHandler handler);
    // The program's launcher and session flow, owned by the window.
    void InstallSessionLauncher();
    TTestLauncher *Launcher() const { return launcher_.get(); }
    TSessionFlow *SessionFlow() const { return flow_.get(); }
    // Column 1 of the selected grid row ("" without one).
    QString SelectedTestName() const;

    // --- controls
    QMenuBar *ToolbarMenu() const;
    QToolBar *ToolbarTesting() const;
    QMenu *mbsubmenuModeWebService() const;
    QMenu *tbsubmenuModeWebService() const { return tbsubmenuModeWebService_; }
    // The toolbar's action that opens the centre submenu.
    QAction *tbsubmenuModeWebServiceAction() const { return tbCentresAction_; }
    QStackedWidget *pagesService() const;
    QStackedWidget *pagesIdentity() const;
    QLabel *labelServiceName() const;
    QLabel *labelDistantCenter() const;
    QComboBox *cbUsers() const;
    QLineEdit *editLogin() const;
    QLineEdit *editPassword() const;
    QPushButton *btnLogOn() const;
    QTableWidget *gridTests() const;
    QStatusBar *StatusBar() const;
    QLabel *StatusPanel(int index) const;
    QLabel *StatusIcon() const { return statusIcon_; }
    QProgressBar *ProgressBar() const { return progressBar_; }
    QAction *actPreferences() const;
    QAction *actFileExit() const;
    QAction *actModeLocalService() const;
    QAction *actModeNetworkService() const;
    QAction *actModeWebService() const;
    QAction *actTestsRunSession() const;
    QAction *actHelpContents() const;
    QAction *actHelpAbout() const;
    QAction *actHelpLicenseAgreement() const;
    QAction *actHelpWWW() const;
    // The centre items of the two centre submenus (one action each, shown in both).
    QList<QAction *> CentreItems() const { return centreItems_; }

    // --- status bar
    const QString &StatusCaption() const { return statusCaption_; }
    void SetStatusMessage(const QString &text);
    // The application's hint (the long part of a status tip): shown only while no
    // progress message is.
    void ShowApplicationHint(const QString &hint);

    // IProgressSink
    void ProgressBegin(const QString &caption, int maximum) override;
    void ProgressStep() override;
    void ProgressSetPosition(int position) override;
    void ProgressEnd() override;

    // IAgentMainView
    void ShowServicePage(int page) override;
    int ServicePage() const override;
    void CheckModeAction(int mode) override;
    int CheckedModeAction() const override;
    void ShowTestRows(const std::vector<TTestGridRow> &rows) override;
    int TestRowCount() const override;
    int SelectedTestKey() const override;
    void UpdateTestCount() override;
    void SetParticipants(const QStringList &names) override;
    int SelectedParticipant() const override;
    void SelectParticipant(int index) override;
    QString LoginText() const override;
    QString PasswordText() const override;
    void SetLoginText(const QString &text) override;
    void SetPasswordText(const QString &text) override;
    void ShowIdentityPage(int page) override;
    void ShowServiceCaption(const QString &service, const QString &centre) override;
    void SetBusy(bool busy) override;

    // -1 without a selected row, else the key in column 0 of the selected row.
    int GetSelectedTestIndex() const { return SelectedTestKey(); }
    // Rebuilds the centre submenus from WebCenters.
    void BuildWebCentersMenu();
    // The enabling of the actions (the action list's update).
    void UpdateActions();
    // The preferences action: the dialog (after the settings password when one is set);
    // after a change the tests, the centre and its menus, and the look made anew.
    void EditPreferences();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;

private:
    void SetCaptions();
    void SetPictures();
    void SetUpStatusBar();
    void SetUpGrid();
    void Connect();
    void FormShow();
    void FormClose();
    void RunModeAction(int mode, int centreIndex);
    void CentreItemTriggered(int centreIndex);
    void UpdateCentreChecks();
    void LaunchSelected();

    std::unique_ptr<Ui::TformQVAgentLiteUI> ui_;
    TAgentModes modes_;
    TFormPlacement placement_;
    QActionGroup *modeGroup_ = nullptr;
    QMenu *tbsubmenuModeWebService_ = nullptr;
    QAction *tbCentresAction_ = nullptr;
    QList<QAction *> centreItems_;
    QLabel *panels_[3] = {nullptr, nullptr, nullptr};
    QLabel *statusIcon_ = nullptr;
    QProgressBar *progressBar_ = nullptr;
    QString statusCaption_;
    TLaunchHandler launch_;
    std::unique_ptr<TAgentLauncherHost> launcherHost_;
    std::unique_ptr<TSessionFlow> flow_;
    std::unique_ptr<TTestLauncher> launcher_;
    bool busy_ = false;
    bool shown_ = false;
    bool closed_ = false;
    bool closePending_ = false;
    bool startFailed_ = false;
};

// The main window of the run, or nullptr.
TformQVAgentLiteUI *formQVAgentLiteUI();

} // namespace quorvina
