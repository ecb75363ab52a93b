// The main window, driven offscreen with QTest: start-up in the local mode, the required
// folders, the network action that needs "Storage.dat", the centre menus, the progress
// hooks and hints of the status bar, the enabling of Launch, the placement and grid layout
// kept across a restart, and the log-on of the network and web modes typed as a person
// types it. Screenshots of each mode are saved with the artifacts.

#include "tests/shell/AgentTestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include "session/UGridViewProcessing.h"
#include "shell/UFormPlacement.h"
#include "shell/UQtUiHooks.h"
#include "session/fAskPassword.h"
#include "shell/fAbout.h"
#include "shell/fQVAgentLiteUI.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTableWidget>
#include <QTest>
#include <QToolBar>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

const QString kPerson = QStringLiteral("0-981231120000-PERSON000001");
const QString kProfile = QStringLiteral("1-000000000001-PROFILE00001");

void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

QStringList GridNames(const TformQVAgentLiteUI &w)
{
    QStringList names;
    for (int row = 0; row < w.gridTests()->rowCount(); ++row)
        names.append(w.gridTests()->item(row, 1)->text());
    return names;
}

QStringList ComboItems(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items.append(box->itemText(i));
    return items;
}

// The local folder every window case starts from: three registered tests (two offered)
// and the tested person.
void FillLocalStorage()
{
    TAgentFolder::AddLocalTest(QStringLiteral("Химия"), QStringLiteral("T-1"), true);
    TAgentFolder::AddLocalTest(QStringLiteral("Черновик"), QStringLiteral("T-2"), false);
    TAgentFolder::AddLocalTest(QStringLiteral("Биология"), QStringLiteral("T-3"), true);
    TAgentFolder::AddLocalTest(QStringLiteral("Астрономия"), QStringLiteral("T-4"), true);
    TAgentFolder::AddLocalPerson(kPerson, QStringLiteral("Соколова"), QStringLiteral("Анна"), 2, TDateTime::EncodeDate(1998, 3, 14));
    TAgentFolder::SaveLocalStorage();
    TAgentFolder::SetOption(QStringLiteral("AgentPID"), kPerson);
}

class MainWindow : public ::testing::Test {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    std::unique_ptr<TformQVAgentLiteUI> Window;

    void TearDown() override { CloseWindow(); }

    TformQVAgentLiteUI &Open()
    {
        Window = std::make_unique<TformQVAgentLiteUI>();
        Window->resize(760, 480);
        Window->show();
        Settle();
        return *Window;
    }
    void CloseWindow()
    {
        if (!Window)
            return;
        Window->close();
        Window.reset();
        Settle();
    }
    QStringList Warnings() const { return Hooks.Texts(QStringLiteral("warning")); }
};

TEST_F(MainWindow, StartsInTheLocalModeWithTheUsedTestsSortedByName)
{
    FillLocalStorage();
    TformQVAgentLiteUI &w = Open();
    EXPECT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
    EXPECT_FALSE(w.StartFailed());
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(formQVAgentLiteUI(), &w);
    EXPECT_EQ(w.windowTitle(), GetProductTitle());

    // Captions and shortcuts.
    EXPECT_EQ(w.actFileExit()->text(), QStringLiteral("Выход"));
    EXPECT_EQ(w.actFileExit()->shortcut(), QKeySequence(Qt::Key_F10));
    EXPECT_EQ(w.actTestsRunSession()->text(), QStringLiteral("Приступить к тестированию"));
    EXPECT_EQ(w.actTestsRunSession()->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(w.actHelpContents()->shortcut(), QKeySequence(Qt::Key_F1));
    EXPECT_EQ(w.actModeLocalService()->text(), QStringLiteral("Локальный сервис тестирования"));
    EXPECT_EQ(w.actHelpWWW()->text(), QStringLiteral("Quorvina в Интернет"));
    EXPECT_EQ(w.btnLogOn()->text(), QStringLiteral("Войти"));
    EXPECT_EQ(w.gridTests()->horizontalHeaderItem(1)->text(), QStringLiteral("Наименование теста"));
    EXPECT_TRUE(w.gridTests()->isColumnHidden(0));

    // The local mode: the tests page with the offered tests, sorted; their storage index
    // in column 0; their number in the status bar.
    EXPECT_TRUE(w.actModeLocalService()->isChecked());
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Астрономия"), QStringLiteral("Биология"), QStringLiteral("Химия")}));
    EXPECT_EQ(w.GetSelectedTestIndex(), 3);
    EXPECT_EQ(w.StatusPanel(0)->text(), QStringLiteral("3"));
    EXPECT_EQ(w.Modes().CurrentUser()->SexID, 2);
    // No "Storage.dat": no network mode; no centres: the web item is there but disabled.
    EXPECT_FALSE(w.actModeNetworkService()->isEnabled());
    EXPECT_TRUE(w.actModeWebService()->isVisible());
    EXPECT_FALSE(w.actModeWebService()->isEnabled());
    // Launch and Preferences wait for the launcher and the preferences dialog.
    EXPECT_FALSE(w.actTestsRunSession()->isEnabled());
    EXPECT_FALSE(w.actPreferences()->isEnabled());
    SaveScreenshot(&w, QStringLiteral("main-window-local"));

    int launches = 0;
    w.SetLaunchHandler([&] { ++launches; });
    EXPECT_TRUE(w.actTestsRunSession()->isEnabled());
    QTest::keyClick(w.gridTests(), Qt::Key_F4);
    EXPECT_EQ(launches, 1);
    const QRect cell = w.gridTests()->visualItemRect(w.gridTests()->item(1, 1));
    QTest::mouseClick(w.gridTests()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.gridTests()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(launches, 2);
    EXPECT_EQ(w.GetSelectedTestIndex(), 2); // Биология
}

TEST_F(MainWindow, EachMissingRequiredFolderEndsTheStartWithOneWarning)
{
    for (const QString &missing : RequiredFolders()) {
        SCOPED_TRACE(missing.toStdString());
        TAgentFolder folder;
        TUiHooksRecorder hooks;
        ASSERT_TRUE(QDir(folder.Path(missing)).removeRecursively());
        auto w = std::make_unique<TformQVAgentLiteUI>();
        w->show();
        Settle();
        EXPECT_TRUE(w->StartFailed());
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(hooks.Texts(QStringLiteral("warning")),
                  QStringList{QStringLiteral("Для использования программы необходимо наличие каталога \r%1").arg(folder.Path(missing))});
        w.reset();
        Settle();
    }
}

TEST_F(MainWindow, TheNetworkActionNeedsTheDescriptorAtStart)
{
    Folder.WriteDescriptor(QStringLiteral("Provider=SQLite;Data Source=") + Folder.Path(QStringLiteral("Data/none.sqlite")));
    TformQVAgentLiteUI &w = Open();
    EXPECT_TRUE(w.actModeNetworkService()->isEnabled());
    // Not looked at again during the run.
    ASSERT_TRUE(QFile::remove(Folder.Path(QStringLiteral("Storage.dat"))));
    w.UpdateActions();
    EXPECT_TRUE(w.actModeNetworkService()->isEnabled());
}

TEST_F(MainWindow, TheCentreMenusFollowTheNumberOfCentres)
{
    const char *names[] = {"Первый центр", "Второй центр", "Третий центр"};
    for (int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<TServerConn>> centres;
        std::vector<const TServerConn *> list;
        for (int i = 0; i < count; ++i) {
            centres.push_back(std::make_unique<TServerConn>());
            centres.back()->Name = QString::fromUtf8(names[i]);
            centres.back()->DatabaseName = QStringLiteral("db%1").arg(i);
            centres.back()->Host2 = QStringLiteral("centre%1.invalid").arg(i);
            list.push_back(centres.back().get());
        }
        TAgentFolder::WriteCentres(list);
        TformQVAgentLiteUI &w = Open();
        EXPECT_EQ(w.actModeWebService()->isVisible(), count < 2);
        // (A hidden action counts as disabled.)
        if (count < 2) {
            EXPECT_EQ(w.actModeWebService()->isEnabled(), count > 0);
        }
        EXPECT_EQ(w.mbsubmenuModeWebService()->menuAction()->isVisible(), count > 1);
        EXPECT_EQ(w.tbsubmenuModeWebServiceAction()->isVisible(), count > 1);
        EXPECT_EQ(w.mbsubmenuModeWebService()->title(), QStringLiteral("Удаленные центры тестирования"));
        QStringList captions, toolbarCaptions;
        for (QAction *a : w.mbsubmenuModeWebService()->actions())
            captions.append(a->text());
        for (QAction *a : w.tbsubmenuModeWebService()->actions())
            toolbarCaptions.append(a->text());
        QStringList expected;
        for (int i = 0; i < count; ++i)
            expected.append(QString::fromUtf8(names[i]));
        EXPECT_EQ(captions, expected);
        EXPECT_EQ(toolbarCaptions, expected);
        for (int i = 0; i < int(w.CentreItems().size()); ++i)
            EXPECT_EQ(w.CentreItems()[i]->data().toInt(), i);
        if (count == 3)
            SaveScreenshot(&w, QStringLiteral("main-window-three-centres"));
        CloseWindow();
    }
}

TEST_F(MainWindow, ProgressShowsInTheStatusBarAndHintsNeverHideIt)
{
    TformQVAgentLiteUI &w = Open();
    QLabel *message = w.StatusPanel(1);
    QProgressBar *bar = w.ProgressBar();

    const int untouched = bar->value();
    w.ProgressBegin(QStringLiteral("Чтение без длины"), 0);
    EXPECT_EQ(w.StatusCaption(), QStringLiteral("Чтение без длины"));
    EXPECT_EQ(message->text(), QStringLiteral("Чтение без длины"));
    EXPECT_TRUE(w.StatusIcon()->isVisibleTo(&w));
    EXPECT_FALSE(bar->isVisibleTo(&w));
    w.ProgressStep();
    w.ProgressSetPosition(5);
    EXPECT_FALSE(bar->isVisibleTo(&w));
    EXPECT_EQ(bar->value(), untouched);
    // A hint while a progress message shows leaves the message.
    w.ShowApplicationHint(QStringLiteral("подсказка"));
    QStatusTipEvent tip(QStringLiteral("другая подсказка"));
    QApplication::sendEvent(&w, &tip);
    EXPECT_EQ(message->text(), QStringLiteral("Чтение без длины"));
    w.ProgressEnd();
    EXPECT_TRUE(w.StatusCaption().isEmpty());
    EXPECT_TRUE(message->text().isEmpty());
    EXPECT_FALSE(w.StatusIcon()->isVisibleTo(&w));
    QApplication::sendEvent(&w, &tip);
    EXPECT_EQ(message->text(), QStringLiteral("другая подсказка"));

    w.ProgressBegin(QStringLiteral("Загрузка"), 4);
    EXPECT_EQ(message->text(), QStringLiteral("Загрузка"));
    EXPECT_TRUE(bar->isVisibleTo(&w));
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), bar->minimum());
    w.ProgressStep();
    EXPECT_EQ(bar->value(), 1);
    w.ProgressSetPosition(3);
    EXPECT_EQ(bar->value(), 3);
    SaveScreenshot(&w, QStringLiteral("main-window-progress"));
    w.ProgressEnd();
    EXPECT_FALSE(bar->isVisibleTo(&w));
    EXPECT_EQ(bar->value(), bar->minimum());
}

TEST(MainWindowHooks, TheProgramsHooksReportThroughTheWindow)
{
    TAgentFolder folder;
    {
        TQtUiHooks hooks; // the program's hooks: progress goes to the main window
        auto w = std::make_unique<TformQVAgentLiteUI>();
        ASSERT_EQ(hooks.ProgressSink(), w.get());
        w->show();
        Settle();
        {
            TProgressScope progress(QStringLiteral("Обновление"), 2);
            UiHooks().ProgressStep();
            EXPECT_EQ(w->StatusPanel(1)->text(), QStringLiteral("Обновление"));
            EXPECT_EQ(w->ProgressBar()->value(), 1);
        }
        EXPECT_TRUE(w->StatusPanel(1)->text().isEmpty());
        w->close();
        w.reset();
        EXPECT_EQ(hooks.ProgressSink(), nullptr);
    }
}

TEST_F(MainWindow, PlacementAndTheGridLayoutComeBackAfterARestart)
{
    FillLocalStorage();
    {
        TformQVAgentLiteUI &w = Open();
        w.setGeometry(QRect(120, 90, 820, 530));
        Settle();
        SelectGridRow(w.gridTests(), 2);
        EXPECT_EQ(w.GetSelectedTestIndex(), 0); // Химия, last by name
        CloseWindow();
    }
    TFormPlacement stored(QStringLiteral("formQVAgentLiteUI"));
    EXPECT_EQ(stored.ReadInteger(QStringLiteral("gridTests_SelectedRow"), -1), 2);
    const auto geometry = stored.ReadGeometry();
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->Geometry.size(), QSize(820, 530));

    Window = std::make_unique<TformQVAgentLiteUI>();
    Window->show();
    Settle();
    EXPECT_EQ(Window->size(), QSize(820, 530));
    EXPECT_EQ(Window->gridTests()->selectionModel()->selectedRows().value(0).row(), 2);
    EXPECT_EQ(Window->GetSelectedTestIndex(), 0);
}

TEST_F(MainWindow, PreferencesAskTheSettingsPasswordThenRunTheEditor)
{
    FillLocalStorage();
    TformQVAgentLiteUI &w = Open();
    int edits = 0;
    bool changes = true;
    w.SetPreferencesEditor([&](const std::function<void()> &apply) {
        ++edits;
        apply();
        // The dialog took a test off the list.
        FileDataStorage.TestAccounts.Items(0)->IsUsing = false;
        return changes;
    });
    ASSERT_TRUE(w.actPreferences()->isEnabled());

    // No settings password: the editor at once; its change shows in the list and is saved.
    {
        TModalWatcher watcher([](QWidget *modal) { modal->close(); });
        w.actPreferences()->trigger();
        EXPECT_EQ(watcher.Seen(), 0);
    }
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Астрономия"), QStringLiteral("Биология")}));
    EXPECT_EQ(w.StatusPanel(0)->text(), QStringLiteral("2"));
    FileDataStorage.TestAccounts.Clear();
    FileDataStorage.LoadTestAccounts();
    EXPECT_FALSE(FileDataStorage.TestAccounts.Items(0)->IsUsing);

    AppSettings.UseNow2 = true;
    AppSettings.Cond2Value = QStringLiteral("Ключ");
    for (const auto &[typed, runs] : std::vector<std::pair<QString, int>>{{QStringLiteral("ключ"), 0}, {QStringLiteral("Ключ"), 1}}) {
        SCOPED_TRACE(typed.toStdString());
        Hooks.Events.clear();
        QString prompt;
        const int before = edits;
        TModalWatcher watcher([&](QWidget *modal) {
            auto *form = qobject_cast<TformAskPassword *>(modal);
            ASSERT_TRUE(form);
            prompt = form->labelInfo()->text();
            TypeText(form->editPassword(), typed);
            ClickThroughWindow(form->btnOK());
        });
        w.actPreferences()->trigger();
        EXPECT_EQ(watcher.Seen(), 1);
        EXPECT_TRUE(prompt.startsWith(QStringLiteral("Редактирование настроек защищено паролем."))) << prompt.toStdString();
        EXPECT_EQ(edits - before, runs);
    }
    // An editor that reports no change leaves the list as it is.
    AppSettings.UseNow2 = false;
    changes = false;
    FileDataStorage.TestAccounts.Items(1)->IsUsing = false;
    w.actPreferences()->trigger();
    EXPECT_EQ(GridNames(w).size(), 2);
}

TEST_F(MainWindow, HelpAndTheAboutBoxOpenFromTheirActions)
{
    TformQVAgentLiteUI &w = Open();
    w.actHelpContents()->trigger();
    w.actHelpLicenseAgreement()->trigger();
    // No help file in the folder: the box that says where it was looked for, each time.
    EXPECT_EQ(Hooks.Count(QStringLiteral("information")), 2);
    EXPECT_EQ(Hooks.Count(QStringLiteral("warning")), 0);
    w.actHelpAbout()->trigger();
    Settle();
    ASSERT_NE(AboutBox(), nullptr);
    EXPECT_TRUE(AboutBox()->isVisible());
    CloseWindow();
    EXPECT_EQ(AboutBox(), nullptr);
}

// ---------------------------------------------------------------------------------------
// Network mode through the window

class MainWindowNetwork : public MainWindow, public ::testing::WithParamInterface<TBackend> {
protected:
    TNetworkDatabase Net;

    void SetUp() override
    {
        FillLocalStorage();
        QUORVINA_CREATE_SCRATCH_DATABASE(Net.Db, GetParam(), Folder.Path(QStringLiteral("Data/shared.sqlite")),
                                         QStringLiteral("quorvina_agentwindow"));
        Net.AddProfile(kProfile);
        Net.AddAccount(QStringLiteral("ivanov"), QStringLiteral("PID-I"), QStringLiteral("secret1"), kProfile);
        Net.AddAccount(QStringLiteral("petrov"), QStringLiteral("PID-P"), QStringLiteral("secret2"), kProfile);
        Net.AddUser(QStringLiteral("PID-P"), QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("G2"));
        Net.AddUser(QStringLiteral("PID-I"), QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("G1"));
        Net.AddTest(QStringLiteral("T1"), QStringLiteral("Для всех"), 0);
        Net.AddTest(QStringLiteral("T2"), QStringLiteral("Для G1"), 1);
        Net.AddTest(QStringLiteral("T3"), QStringLiteral("Для G2"), 1);
        Net.AddTest(QStringLiteral("T4"), QStringLiteral("Ни для кого"), 1);
        Net.AllowGroup(QStringLiteral("T2"), QStringLiteral("G1"));
        Net.AllowGroup(QStringLiteral("T3"), QStringLiteral("G2"));
        Folder.WriteDescriptor(Net.Db.ConnectionString);
    }
};

TEST_P(MainWindowNetwork, LogOnByParticipantTypedAsAPersonTypesIt)
{
    TformQVAgentLiteUI &w = Open();
    int launches = 0;
    w.SetLaunchHandler([&] { ++launches; });
    ASSERT_TRUE(w.actModeNetworkService()->isEnabled());
    w.actModeNetworkService()->trigger();
    Settle();
    ASSERT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
    EXPECT_TRUE(w.actModeNetworkService()->isChecked());
    EXPECT_EQ(w.pagesService()->currentIndex(), kLogOnPage);
    EXPECT_EQ(w.pagesIdentity()->currentIndex(), kParticipantsPage);
    EXPECT_EQ(w.labelServiceName()->text(), kNetworkServiceCaption);
    EXPECT_FALSE(w.labelDistantCenter()->isVisibleTo(&w));
    EXPECT_EQ(ComboItems(w.cbUsers()), (QStringList{QStringLiteral("Иванов Иван, 1990 г.р."), QStringLiteral("Петров Пётр, 1990 г.р.")}));
    EXPECT_EQ(w.cbUsers()->currentIndex(), -1);
    // The local tests are still in the hidden grid: Launch waits for the tests page.
    EXPECT_GT(w.gridTests()->rowCount(), 0);
    EXPECT_FALSE(w.actTestsRunSession()->isEnabled());
    QTest::keyClick(&w, Qt::Key_F4);
    EXPECT_EQ(launches, 0);
    SaveScreenshot(&w, QStringLiteral("main-window-network-logon"));

    // A typed password first, then another participant: the edits are cleared.
    QTest::keyClicks(w.editPassword(), QStringLiteral("typed"));
    w.cbUsers()->setFocus();
    QTest::keyClick(w.cbUsers(), Qt::Key_Down);
    QTest::keyClick(w.cbUsers(), Qt::Key_Down);
    EXPECT_EQ(w.cbUsers()->currentIndex(), 1);
    EXPECT_TRUE(w.editPassword()->text().isEmpty());
    QTest::keyClicks(w.editPassword(), QStringLiteral("secret2"));
    EXPECT_EQ(w.editPassword()->displayText(), QString(7, QChar(w.editPassword()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter))));
    QTest::mouseClick(w.btnLogOn(), Qt::LeftButton);
    Settle();
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Для G2"), QStringLiteral("Для всех")}));
    EXPECT_EQ(w.StatusPanel(0)->text(), QStringLiteral("2"));
    EXPECT_TRUE(w.actTestsRunSession()->isEnabled());
    // Selecting a row moves the tests query onto that row's test.
    for (int row = 0; row < w.gridTests()->rowCount(); ++row) {
        QTest::mouseClick(w.gridTests()->viewport(), Qt::LeftButton, {}, w.gridTests()->visualItemRect(w.gridTests()->item(row, 1)).center());
        EXPECT_EQ(GetFieldString(dmDB.TestsDataSet.get(), QStringLiteral("TestName"), QString()), w.gridTests()->item(row, 1)->text());
    }
    SaveScreenshot(&w, QStringLiteral("main-window-network-tests"));

    // Back to the local mode: the data files again.
    w.actModeLocalService()->trigger();
    Settle();
    EXPECT_EQ(StorageMode, 0);
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Астрономия"), QStringLiteral("Биология"), QStringLiteral("Химия")}));
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
}

TEST_P(MainWindowNetwork, LogOnByLoginTypedAsAPersonTypesIt)
{
    // The database's settings ask for the login.
    Net.Exec(QStringLiteral("INSERT INTO Configuration (VerControl, AutoRecognizeTested2) VALUES ('1', 0)"));
    TformQVAgentLiteUI &w = Open();
    w.actModeNetworkService()->trigger();
    Settle();
    ASSERT_EQ(w.pagesIdentity()->currentIndex(), kLoginPage);
    // A wrong password: the fields are cleared.
    QTest::keyClicks(w.editLogin(), QStringLiteral("ivanov"));
    QTest::keyClicks(w.editPassword(), QStringLiteral("wrong"));
    QTest::keyClick(w.editPassword(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(w.pagesService()->currentIndex(), kLogOnPage);
    EXPECT_TRUE(w.editLogin()->text().isEmpty());
    EXPECT_TRUE(w.editPassword()->text().isEmpty());

    QTest::keyClicks(w.editLogin(), QStringLiteral(" ivanov"));
    QTest::keyClicks(w.editPassword(), QStringLiteral("secret1 "));
    QTest::keyClick(w.editPassword(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Для G1"), QStringLiteral("Для всех")}));
    EXPECT_EQ(w.Modes().CurrentUser()->PID, QStringLiteral("PID-I"));
}

TEST_P(MainWindowNetwork, EveryActionWaitsWhileASwitchLetsMessagesRun)
{
    TformQVAgentLiteUI &w = Open();
    w.SetLaunchHandler([] {});
    w.SetPreferencesEditor([](const std::function<void()> &) { return false; });
    ASSERT_TRUE(w.actTestsRunSession()->isEnabled());
    ASSERT_TRUE(w.actPreferences()->isEnabled());
    int seen = 0;
    bool anyEnabled = false;
    Hooks.OnMessages = [&] {
        ++seen;
        for (QAction *a : {w.actModeLocalService(), w.actModeNetworkService(), w.actTestsRunSession(), w.actPreferences()})
            anyEnabled = anyEnabled || a->isEnabled();
        anyEnabled = anyEnabled || w.btnLogOn()->isEnabled();
    };
    // Closing meanwhile waits for the switch to end.
    bool closedMeanwhile = false;
    Hooks.OnMessages = [&, inner = Hooks.OnMessages] {
        inner();
        if (seen == 1) {
            w.close();
            closedMeanwhile = !w.isVisible();
        }
    };
    w.actModeNetworkService()->trigger();
    Hooks.OnMessages = nullptr;
    EXPECT_GT(seen, 0);
    EXPECT_FALSE(anyEnabled);
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_EQ(w.Modes().ServiceMode(), smNetwork);
    EXPECT_TRUE(w.isVisible());
    Settle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(dmDB.DataObjectsCreated);
}

TEST_P(MainWindowNetwork, AFailedSwitchPutsTheRadioCheckBack)
{
    TformQVAgentLiteUI &w = Open();
    Folder.WriteDescriptor(QStringLiteral("Provider=SQLite;Data Source=") + Folder.Path(QStringLiteral("no/such/folder/x.sqlite")));
    const QStringList before = GridNames(w);
    w.actModeNetworkService()->trigger();
    Settle();
    EXPECT_EQ(Warnings().size(), 1);
    EXPECT_TRUE(w.actModeLocalService()->isChecked());
    EXPECT_FALSE(w.actModeNetworkService()->isChecked());
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    EXPECT_EQ(GridNames(w), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, MainWindowNetwork, ::testing::Values(TBackend::SQLite, TBackend::MariaDB),
                         [](const auto &info) { return std::string(BackendName(info.param)); });

// ---------------------------------------------------------------------------------------
// Web mode through the window

class MainWindowWeb : public MainWindow {
protected:
    TWebCentres Centres;

    void SetUp() override
    {
        QUORVINA_START_WEB_CENTRES(Centres);
        FillLocalStorage();
        for (int mode = 0; mode < 2; ++mode) {
            const auto b = [mode](const char *text) { return TWebCentres::Bytes(QString::fromUtf8(text), mode); };
            for (const QString &sql :
                 {QStringLiteral("INSERT INTO serviceconfig (ActiveService) VALUES (1)"),
                  QStringLiteral("INSERT INTO accessaccounts (UserPID, UserLogin, UserPassword, UserGroupID, FullUserName) VALUES "
                                 "('P1', 'anna', 'pw1', 'G1', %1), ('P2', 'boris', 'pw2', 'G2', %2)")
                      .arg(b("Анна Смирнова"), b("Борис Орлов")),
                  QStringLiteral("INSERT INTO testaccounts (TestAccountID, TID, TestName, RestrictedByUserGroup) VALUES "
                                 "(21, 'W1', %1, 0), (22, 'W2', %2, 1), (23, 'W3', %3, 1)")
                      .arg(b("Открытый тест"), b("Тест группы G1"), b("Тест группы G2")),
                  QStringLiteral("INSERT INTO GroupRestrictions (TID, GroupID) VALUES ('W2', 'G1'), ('W3', 'G2')")}) {
                QString error;
                ASSERT_TRUE(Centres.Exec(mode, sql, &error)) << error.toStdString();
            }
        }
        auto c0 = Centres.Centre(0, QStringLiteral("Центр в Казани"));
        auto c1 = Centres.Centre(1, QStringLiteral("Центр в Самаре"));
        c1->ShowParticipantList = false;
        auto broken = Centres.Centre(1, QStringLiteral("Недоступный центр"));
        broken->DatabaseName = QStringLiteral("quorvina_no_such_database");
        TAgentFolder::WriteCentres({c0.get(), c1.get(), broken.get()});
    }
};

TEST_F(MainWindowWeb, LogOnByParticipantAndByLoginTypedAsAPersonTypesThem)
{
    TformQVAgentLiteUI &w = Open();
    ASSERT_EQ(w.CentreItems().size(), 3);
    EXPECT_FALSE(w.actModeWebService()->isVisible());

    w.CentreItems()[0]->trigger();
    Settle();
    ASSERT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
    EXPECT_TRUE(w.actModeWebService()->isChecked());
    EXPECT_TRUE(w.CentreItems()[0]->isChecked());
    EXPECT_EQ(w.pagesService()->currentIndex(), kLogOnPage);
    EXPECT_EQ(w.pagesIdentity()->currentIndex(), kParticipantsPage);
    EXPECT_EQ(w.labelServiceName()->text(), kWebServiceCaption);
    EXPECT_TRUE(w.labelDistantCenter()->isVisibleTo(&w));
    EXPECT_EQ(w.labelDistantCenter()->text(), QStringLiteral("Центр в Казани"));
    EXPECT_EQ(ComboItems(w.cbUsers()), (QStringList{QStringLiteral("Анна Смирнова"), QStringLiteral("Борис Орлов")}));
    SaveScreenshot(&w, QStringLiteral("main-window-web-logon"));

    w.cbUsers()->setFocus();
    QTest::keyClick(w.cbUsers(), Qt::Key_Down);
    ASSERT_EQ(w.cbUsers()->currentIndex(), 0);
    QTest::keyClicks(w.editPassword(), QStringLiteral("pw1"));
    QTest::mouseClick(w.btnLogOn(), Qt::LeftButton);
    Settle();
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Открытый тест"), QStringLiteral("Тест группы G1")}));
    EXPECT_EQ(w.GetSelectedTestIndex(), 21);
    SaveScreenshot(&w, QStringLiteral("main-window-web-tests"));

    // The second centre asks for the login.
    w.CentreItems()[1]->trigger();
    Settle();
    EXPECT_TRUE(w.CentreItems()[1]->isChecked());
    EXPECT_FALSE(w.CentreItems()[0]->isChecked());
    ASSERT_EQ(w.pagesIdentity()->currentIndex(), kLoginPage);
    QTest::keyClicks(w.editLogin(), QStringLiteral("boris"));
    QTest::keyClicks(w.editPassword(), QStringLiteral("PW2"));
    QTest::mouseClick(w.btnLogOn(), Qt::LeftButton);
    Settle();
    // Letter case counts; a refused log-on in the web mode changes nothing.
    EXPECT_EQ(w.pagesService()->currentIndex(), kLogOnPage);
    EXPECT_EQ(w.editLogin()->text(), QStringLiteral("boris"));
    w.editPassword()->clear();
    QTest::keyClicks(w.editPassword(), QStringLiteral("pw2"));
    QTest::mouseClick(w.btnLogOn(), Qt::LeftButton);
    Settle();
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Открытый тест"), QStringLiteral("Тест группы G2")}));
    const QStringList webRows = GridNames(w);

    // A centre that does not answer: the mode, the grid, the page and the check stay.
    w.CentreItems()[2]->trigger();
    Settle();
    EXPECT_EQ(Warnings(), QStringList{WebConnectFailedMessage()});
    EXPECT_EQ(w.Modes().ServiceMode(), smWeb);
    EXPECT_EQ(w.Modes().CurrentCenter(), 1);
    EXPECT_TRUE(w.actModeWebService()->isChecked());
    EXPECT_TRUE(w.CentreItems()[1]->isChecked());
    EXPECT_FALSE(w.CentreItems()[2]->isChecked());
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    EXPECT_EQ(GridNames(w), webRows);
}

} // namespace
