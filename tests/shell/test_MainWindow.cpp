// The main window, driven offscreen with QTest: start-up in the local mode, the required
// folders, the network action that needs "Storage.dat", the centre menus, the progress
// hooks and hints of the status bar, the enabling of Launch, the placement and grid layout
// kept across a restart, and the log-on of the network and web modes typed as a person
// types it. The preferences dialog over the window (the settings password, the test list
// after OK, Apply and Cancel written once, the centres edited under a connected centre),
// the online catalogue opened from the preferences (a test downloaded there joins the
// window's list), F1 and the help file, and the help and catalogue windows freed at
// close. Screenshots of each mode, of the window with the preferences dialog and of the
// catalogue over both are saved with the artifacts.

#include "tests/shell/AgentTestSupport.h"
#include "tests/support/NetworkPeers.h"
#include "tests/uisupport/UiTestSupport.h"

#include "foundation/NVCodec.h"
#include "session/UGridViewProcessing.h"
#include "session/UPasswordRules.h"
#include "session/fAskPassword.h"
#include "shell/UFormPlacement.h"
#include "shell/UHtmlHelp.h"
#include "shell/UQtUiHooks.h"
#include "shell/UQuorvinaDirect.h"
#include "shell/fAbout.h"
#include "shell/fHtmlHelp.h"
#include "shell/fQVAgentConfig.h"
#include "shell/fQVAgentLiteUI.h"
#include "shell/fQuorvinaDirect.h"
#include "testmodel/QVTest.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTabWidget>
#include <QToolBar>

#include <algorithm>
#include <optional>
#include <vector>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// FillLocalStorage registers this person and stores it as "AgentPID", which makes it the tested
// person of the local mode. The preferences case compares AppSettings.AgentPID with it to see
// whether the dialog took an edit.
const QString kPerson = QStringLiteral("0-981231120000-PERSON000001");
// Both network accounts refer to this profile, so SetUp adds it before them.
const QString kProfile = QStringLiteral("1-000000000001-PROFILE00001");

// Handling one event may post another (a show leads to a layout and a repaint, a trigger to a
// queued call), so one pass may not reach the end of such a chain. Three passes carry short chains
// through. It handles what is pending and returns, so it is no wait for a timer that is not yet
// due.
void Settle()
{
    for (int i = 0; i < 3; ++i)
        QApplication::processEvents();
}

// Takes column 1 row by row from the top, so a comparison with a list checks the sorting as well
// as the content. A grid without rows gives an empty list, and each row must have an item in
// column 1 because it is dereferenced unchecked.
QStringList GridNames(const TformQVAgentLiteUI &w)
{
    QStringList names;
    for (int row = 0; row < w.gridTests()->rowCount(); ++row)
        names.append(w.gridTests()->item(row, 1)->text());
    return names;
}

// The main window with the windows over it (each later one above the one before), as
// one picture (the offscreen platform draws each window on its own).
QImage PictureWithWindowsOver(QWidget *main, const std::vector<QWidget *> &over)
{
    // Client areas in global coordinates, a common system for windows that are not children of one
    // another. The window frames are not included.
    const auto rectOf = [](QWidget *w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    QRect all = rectOf(main);
    // The 6 pixels added at the right and the bottom make room for the shadow drawn below, so it
    // is not cut off when a dialog reaches the edge of the picture.
    for (QWidget *w : over)
        all = all.united(rectOf(w).adjusted(0, 0, 6, 6));
    QImage image(all.size(), QImage::Format_ARGB32);
    image.fill(QColor(120, 128, 140));
    QPainter p(&image);
    // The picture starts at (0, 0) while the windows lie anywhere on the screen, so each position
    // is taken relative to the corner of the united rectangle. With the main window at (120, 90)
    // and a dialog at (100, 150) that corner is (100, 90), and the main window is drawn at (20,
    // 0).
    p.drawPixmap(rectOf(main).topLeft() - all.topLeft(), main->grab());
    for (QWidget *w : over) {
        const QRect r = rectOf(w);
        const QPoint at = r.topLeft() - all.topLeft();
        // Six faint copies of the window's rectangle, shifted by 6 down to 1 pixels, add up to a
        // soft shadow: the outermost pixel is covered by one layer, the pixel next to the window
        // by all six. It must be painted before the window's own picture, which covers the inner
        // part.
        for (int d = 6; d > 0; --d)
            p.fillRect(QRect(at + QPoint(d, d), r.size()), QColor(0, 0, 0, 14));
        p.drawPixmap(at, w->grab());
        p.setPen(QColor(70, 76, 88));
        // A one-pixel outline from drawRect is a pixel wider and higher than the rectangle given,
        // so a pixel is taken off each side length to keep the line on the window's edge.
        p.drawRect(QRect(at, r.size() - QSize(1, 1)));
    }
    return image;
}

// Item texts in the order of the box, whatever is selected. An empty box gives an empty list.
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
    // The order of these calls fixes the storage indexes the cases rely on: Химия 0, Черновик 1,
    // Биология 2, Астрономия 3. The last argument says whether the test is offered, so Черновик is
    // registered but stays out of the window's list. A test inserted in between would shift the
    // expected indexes.
    TAgentFolder::AddLocalTest(QStringLiteral("Химия"), QStringLiteral("T-1"), true);
    TAgentFolder::AddLocalTest(QStringLiteral("Черновик"), QStringLiteral("T-2"), false);
    TAgentFolder::AddLocalTest(QStringLiteral("Биология"), QStringLiteral("T-3"), true);
    TAgentFolder::AddLocalTest(QStringLiteral("Астрономия"), QStringLiteral("T-4"), true);
    // The 2 comes back as CurrentUser()->SexID in the start-up case.
    TAgentFolder::AddLocalPerson(kPerson, QStringLiteral("Соколова"), QStringLiteral("Анна"), 2, TDateTime::EncodeDate(1998, 3, 14));
    TAgentFolder::SaveLocalStorage();
    TAgentFolder::SetOption(QStringLiteral("AgentPID"), kPerson);
}

// Fixture of the window cases. The members are built in the order folder, hooks, window and
// destroyed in reverse, so the window goes while its folder and the recorder of its messages still
// exist. Cases fill the folder first and then call Open(), as the window takes its tests, centres
// and descriptor from there when it starts.
class MainWindow : public ::testing::Test {
protected:
    TAgentFolder Folder;
    TUiHooksRecorder Hooks;
    // Owned here and null while no window is open, which is what CloseWindow tests for.
    std::unique_ptr<TformQVAgentLiteUI> Window;

    // Runs after a failed ASSERT too, so a case that stops halfway still closes its window. After
    // a case that closed the window itself it does nothing.
    void TearDown() override { CloseWindow(); }

    // The returned reference is valid until CloseWindow. Close the previous window before calling
    // this again: make_unique builds the new window before the assignment destroys the old one, so
    // two would exist at once. The fixed size makes this unsuitable for checking a restored size,
    // which is why the restart case builds its second window by hand.
    TformQVAgentLiteUI &Open()
    {
        Window = std::make_unique<TformQVAgentLiteUI>();
        Window->resize(760, 480);
        Window->show();
        Settle();
        return *Window;
    }
    // close() comes before the deletion because a QWidget destroyed directly gets no close event,
    // and the work tied to closing, such as storing the placement, would not be exercised as in
    // the program. Settle then runs what the closing left in the queue.
    void CloseWindow()
    {
        if (!Window)
            return;
        Window->close();
        Window.reset();
        Settle();
    }
    // Just the texts recorded as "warning"; boxes of the kind "information" are counted separately
    // where a case needs them.
    QStringList Warnings() const { return Hooks.Texts(QStringLiteral("warning")); }
};

TEST_F(MainWindow, StartsInTheLocalModeWithTheUsedTestsSortedByName)
{
    FillLocalStorage();
    TformQVAgentLiteUI &w = Open();
    // The streamed list prints the warnings themselves when the check fails, which tells more than
    // a bare "false".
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
    // Column 0 is hidden but not spare: it carries the storage index that GetSelectedTestIndex is
    // expected to return, whatever row the sorting gave the test.
    EXPECT_TRUE(w.gridTests()->isColumnHidden(0));

    // The local mode: the tests page with the offered tests, sorted; their storage index
    // in column 0; their number in the status bar.
    EXPECT_TRUE(w.actModeLocalService()->isChecked());
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    // Three of the four registered tests, since Черновик is not offered, and in the order of their
    // names rather than of their registration.
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Астрономия"), QStringLiteral("Биология"), QStringLiteral("Химия")}));
    // The start selects the first row, Астрономия, which was registered fourth and so has the
    // storage index 3. The row number would have been 0.
    EXPECT_EQ(w.GetSelectedTestIndex(), 3);
    EXPECT_EQ(w.StatusPanel(0)->text(), QStringLiteral("3"));
    EXPECT_EQ(w.Modes().CurrentUser()->SexID, 2);
    // No "Storage.dat": no network mode; no centres: the web item is there but disabled.
    EXPECT_FALSE(w.actModeNetworkService()->isEnabled());
    EXPECT_TRUE(w.actModeWebService()->isVisible());
    EXPECT_FALSE(w.actModeWebService()->isEnabled());
    // Launch waits for the launcher; Preferences is there.
    EXPECT_FALSE(w.actTestsRunSession()->isEnabled());
    EXPECT_TRUE(w.actPreferences()->isEnabled());
    SaveScreenshot(&w, QStringLiteral("main-window-local"));

    int launches = 0;
    // The action is disabled without a handler although a test is selected, so setting one must
    // update the actions at once, without a further event.
    w.SetLaunchHandler([&] { ++launches; });
    EXPECT_TRUE(w.actTestsRunSession()->isEnabled());
    // The key goes to the grid, where a person's focus would be, and must still reach the shortcut
    // of the window's action.
    QTest::keyClick(w.gridTests(), Qt::Key_F4);
    EXPECT_EQ(launches, 1);
    const QRect cell = w.gridTests()->visualItemRect(w.gridTests()->item(1, 1));
    // A click selects and a double click launches. The counter stands at 1 from F4 and must be
    // exactly 2 after both, so the single click launches nothing and the double click launches
    // once.
    QTest::mouseClick(w.gridTests()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(w.gridTests()->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(launches, 2);
    EXPECT_EQ(w.GetSelectedTestIndex(), 2); // Биология
}

TEST_F(MainWindow, EachMissingRequiredFolderEndsTheStartWithOneWarning)
{
    // Each turn makes a folder and a recorder of its own, so just one required folder is absent at
    // a time and the warnings of one turn do not add to those of the next.
    for (const QString &missing : RequiredFolders()) {
        SCOPED_TRACE(missing.toStdString());
        TAgentFolder folder;
        TUiHooksRecorder hooks;
        ASSERT_TRUE(QDir(folder.Path(missing)).removeRecursively());
        // Built by hand rather than through Open(), so the window belongs to this turn and is gone
        // before the turn's folder and recorder are.
        auto w = std::make_unique<TformQVAgentLiteUI>();
        w->show();
        Settle();
        EXPECT_TRUE(w->StartFailed());
        // show() was called above, so this proves that a failed start keeps the window hidden even
        // when the caller asks for it.
        EXPECT_FALSE(w->isVisible());
        EXPECT_EQ(hooks.Texts(QStringLiteral("warning")),
                  QStringList{QStringLiteral("Для использования программы необходимо наличие каталога \r%1").arg(folder.Path(missing))});
        w.reset();
        Settle();
    }
}

TEST_F(MainWindow, TheNetworkActionNeedsTheDescriptorAtStart)
{
    // The descriptor names a database file that this case does not create. The action is enabled
    // all the same, because the start goes by the descriptor being there and does not connect.
    Folder.WriteDescriptor(QStringLiteral("Provider=SQLite;Data Source=") + Folder.Path(QStringLiteral("Data/none.sqlite")));
    TformQVAgentLiteUI &w = Open();
    EXPECT_TRUE(w.actModeNetworkService()->isEnabled());
    // Not looked at again during the run.
    ASSERT_TRUE(QFile::remove(Folder.Path(QStringLiteral("Storage.dat"))));
    // Asks for the actions to be worked out again with the descriptor gone. If the file were
    // looked up at this point the action would turn disabled.
    w.UpdateActions();
    EXPECT_TRUE(w.actModeNetworkService()->isEnabled());
}

TEST_F(MainWindow, TheCentreMenusFollowTheNumberOfCentres)
{
    const char *names[] = {"Первый центр", "Второй центр", "Третий центр"};
    // The three layouts: with no centre the single web item shows disabled, with one it shows
    // enabled, and with more than one it gives way to the submenus in the menu bar and the
    // toolbar.
    for (int count : {0, 1, 3}) {
        SCOPED_TRACE(count);
        std::vector<std::unique_ptr<TServerConn>> centres;
        // Bare pointers into the objects owned by the vector above, which has to live until
        // WriteCentres has returned.
        std::vector<const TServerConn *> list;
        for (int i = 0; i < count; ++i) {
            centres.push_back(std::make_unique<TServerConn>());
            centres.back()->Name = QString::fromUtf8(names[i]);
            centres.back()->DatabaseName = QStringLiteral("db%1").arg(i);
            centres.back()->Host2 = QStringLiteral("centre%1.invalid").arg(i);
            list.push_back(centres.back().get());
        }
        // Written before the window opens, because the menus are built from it. With a count of 0
        // an empty list is written.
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
        // Each item carries its position in the centre list as its data, which ties a menu item to
        // its centre independently of the caption.
        for (int i = 0; i < int(w.CentreItems().size()); ++i)
            EXPECT_EQ(w.CentreItems()[i]->data().toInt(), i);
        if (count == 3)
            SaveScreenshot(&w, QStringLiteral("main-window-three-centres"));
        // The next turn writes another centre list, and a newly opened window is needed to show
        // it.
        CloseWindow();
    }
}

TEST_F(MainWindow, ProgressShowsInTheStatusBarAndHintsNeverHideIt)
{
    TformQVAgentLiteUI &w = Open();
    QLabel *message = w.StatusPanel(1);
    QProgressBar *bar = w.ProgressBar();

    // Remembered to show later that steps without a known length leave the bar's value as it was,
    // rather than assuming what that value is.
    const int untouched = bar->value();
    w.ProgressBegin(QStringLiteral("Чтение без длины"), 0);
    EXPECT_EQ(w.StatusCaption(), QStringLiteral("Чтение без длины"));
    EXPECT_EQ(message->text(), QStringLiteral("Чтение без длины"));
    // isVisibleTo asks whether the widget would show if the window does, so the answer depends on
    // the widget's own state and not on that of the window.
    EXPECT_TRUE(w.StatusIcon()->isVisibleTo(&w));
    EXPECT_FALSE(bar->isVisibleTo(&w));
    w.ProgressStep();
    // With a length of 0 there is no scale to show progress on, so neither a step nor a position
    // may bring up the bar or change its value.
    w.ProgressSetPosition(5);
    EXPECT_FALSE(bar->isVisibleTo(&w));
    EXPECT_EQ(bar->value(), untouched);
    // A hint while a progress message shows leaves the message.
    w.ShowApplicationHint(QStringLiteral("подсказка"));
    QStatusTipEvent tip(QStringLiteral("другая подсказка"));
    // sendEvent delivers at once, so the text can be checked on the next line without Settle.
    QApplication::sendEvent(&w, &tip);
    EXPECT_EQ(message->text(), QStringLiteral("Чтение без длины"));
    w.ProgressEnd();
    EXPECT_TRUE(w.StatusCaption().isEmpty());
    EXPECT_TRUE(message->text().isEmpty());
    EXPECT_FALSE(w.StatusIcon()->isVisibleTo(&w));
    // The very same event that was ignored during the progress now shows its text. That proves the
    // message in progress held it back and not something in the event.
    QApplication::sendEvent(&w, &tip);
    EXPECT_EQ(message->text(), QStringLiteral("другая подсказка"));

    // A length of 4 brings the bar up with that maximum. The hint left in the panel by the lines
    // above must give way to the progress caption.
    w.ProgressBegin(QStringLiteral("Загрузка"), 4);
    EXPECT_EQ(message->text(), QStringLiteral("Загрузка"));
    EXPECT_TRUE(bar->isVisibleTo(&w));
    EXPECT_EQ(bar->maximum(), 4);
    EXPECT_EQ(bar->value(), bar->minimum());
    w.ProgressStep();
    EXPECT_EQ(bar->value(), 1);
    // The position is absolute: after the step to 1 it makes the value 3, not 4.
    w.ProgressSetPosition(3);
    EXPECT_EQ(bar->value(), 3);
    SaveScreenshot(&w, QStringLiteral("main-window-progress"));
    w.ProgressEnd();
    EXPECT_FALSE(bar->isVisibleTo(&w));
    // The end takes the bar back to its minimum as well as hiding it, so the next progress does
    // not start from the old value.
    EXPECT_EQ(bar->value(), bar->minimum());
}

// A plain TEST, as the fixture's recorder would take the place of the program's own hooks that are
// examined here. The hooks are made before the window and outlive it, the order this case needs to
// see the window both attach and detach itself.
TEST(MainWindowHooks, TheProgramsHooksReportThroughTheWindow)
{
    TAgentFolder folder;
    {
        TQtUiHooks hooks; // the program's hooks: progress goes to the main window
        auto w = std::make_unique<TformQVAgentLiteUI>();
        // Holds before show(), so the window attaches itself while it is being constructed.
        ASSERT_EQ(hooks.ProgressSink(), w.get());
        w->show();
        Settle();
        {
            // The scope begins the progress when it is made and ends it when the block is left.
            // That is why the panel is expected to be empty right after the closing brace, without
            // an explicit end.
            TProgressScope progress(QStringLiteral("Обновление"), 2);
            UiHooks().ProgressStep();
            EXPECT_EQ(w->StatusPanel(1)->text(), QStringLiteral("Обновление"));
            EXPECT_EQ(w->ProgressBar()->value(), 1);
        }
        EXPECT_TRUE(w->StatusPanel(1)->text().isEmpty());
        w->close();
        w.reset();
        // The hooks are still alive here. A pointer left behind would lead to a deleted window at
        // the next progress.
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
        // Row 2 is Химия in the sorted list but has the storage index 0, so the case can tell a
        // remembered row from a remembered index.
        SelectGridRow(w.gridTests(), 2);
        EXPECT_EQ(w.GetSelectedTestIndex(), 0); // Химия, last by name
        // Closing is what stores the placement, so it has to happen before the values are read
        // below. The reference w is dead from here on, hence the block around it.
        CloseWindow();
    }
    TFormPlacement stored(QStringLiteral("formQVAgentLiteUI"));
    // The default of -1 can't be mistaken for a stored row, so a value that was not written fails
    // the check.
    EXPECT_EQ(stored.ReadInteger(QStringLiteral("gridTests_SelectedRow"), -1), 2);
    const auto geometry = stored.ReadGeometry();
    ASSERT_TRUE(geometry.has_value());
    EXPECT_EQ(geometry->Geometry.size(), QSize(820, 530));

    // Not Open(), whose resize to 760 by 480 would hide whether the size of 820 by 530 was
    // restored.
    Window = std::make_unique<TformQVAgentLiteUI>();
    Window->show();
    Settle();
    EXPECT_EQ(Window->size(), QSize(820, 530));
    // value(0) gives an invalid index with the row -1 when nothing is selected, so this fails
    // cleanly instead of reading past the list.
    EXPECT_EQ(Window->gridTests()->selectionModel()->selectedRows().value(0).row(), 2);
    EXPECT_EQ(Window->GetSelectedTestIndex(), 0);
}

// ---- the preferences

TEST_F(MainWindow, PreferencesRefillTheGridAfterOkOrApplyAndCancelAloneChangesNothing)
{
    FillLocalStorage();
    TformQVAgentLiteUI &w = Open();
    ASSERT_TRUE(w.actPreferences()->isEnabled());
    const QString pid = w.Modes().CurrentUser()->PID;

    // The three ways run in this order in one window and each starts from what the one before
    // left. Cancel keeps all three tests, Apply followed by Cancel drops Биология for good, and OK
    // then drops Химия, which leaves Астрономия alone. A changed order needs new expected lists.
    enum class TWay { Cancel, ApplyThenCancel, Ok };
    const struct {
        TWay Way;
        QString Uncheck;    // the test whose "Used" box is cleared in the dialog
        QStringList Listed; // the main window's list afterwards
    } cases[] = {
        {TWay::Cancel, QStringLiteral("Химия"), {QStringLiteral("Астрономия"), QStringLiteral("Биология"), QStringLiteral("Химия")}},
        {TWay::ApplyThenCancel, QStringLiteral("Биология"), {QStringLiteral("Астрономия"), QStringLiteral("Химия")}},
        {TWay::Ok, QStringLiteral("Химия"), {QStringLiteral("Астрономия")}},
    };
    const QString accountsFile = DataFilePath(TDataFile::TestAccounts);
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.Way));
        const QByteArray before = ReadFileBytes(accountsFile);
        // A backup left by an earlier turn would be taken for one of this turn, so it is removed
        // before the dialog opens.
        QFile::remove(BackupFileName(accountsFile));
        int dialogRows = 0;
        // Set up before the trigger because the modal dialog keeps trigger() from returning until
        // it is closed; the callback works in the dialog meanwhile. An ASSERT inside leaves just
        // the callback and not the test, so results are also checked after the trigger.
        TModalWatcher watcher([&](QWidget *modal) {
            auto *dialog = qobject_cast<TQVAgentConfigForm *>(modal);
            ASSERT_TRUE(dialog);
            // Page 3 holds the list of tests. There column 1 has the check box and column 2 the
            // name, unlike the main window's grid with the name in column 1.
            dialog->SelectPage(3);
            QTableWidget *tests = dialog->gridTests();
            dialogRows = tests->rowCount();
            int row = -1;
            for (int r = 0; r < tests->rowCount(); ++r)
                if (tests->item(r, 2)->text() == c.Uncheck)
                    row = r;
            ASSERT_GE(row, 0);
            ASSERT_EQ(tests->item(row, 1)->checkState(), Qt::Checked);
            // Space acts on the current cell, so the cell with the check box is made current
            // first. The checks on both sides prove that the key really cleared it.
            tests->setCurrentCell(row, 1);
            QTest::keyClick(tests, Qt::Key_Space);
            ASSERT_EQ(tests->item(row, 1)->checkState(), Qt::Unchecked);
            // The tested person of the local mode comes from this field.
            dialog->editAgentPID()->setText(QString());
            // The picture is taken before the click on OK, since that closes the dialog.
            if (c.Way == TWay::Ok) {
                Settle();
                const QString path = SaveScreenshotImage(PictureWithWindowsOver(&w, {dialog}), QStringLiteral("main-window-preferences"));
                EXPECT_TRUE(QFileInfo(path).isFile());
                ClickThroughWindow(dialog->btnOK());
                return;
            }
            // Apply puts the test list through at once, and the Cancel that follows must not take
            // it back. The emptied PID field, by contrast, is not kept on this way.
            if (c.Way == TWay::ApplyThenCancel)
                ClickThroughWindow(dialog->btnApply());
            ClickThroughWindow(dialog->btnCancel());
        });
        w.actPreferences()->trigger();
        Settle();
        EXPECT_EQ(watcher.Seen(), 1);
        EXPECT_EQ(dialogRows, 4) << "the dialog lists every registered test";
        EXPECT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
        EXPECT_EQ(GridNames(w), c.Listed);
        EXPECT_EQ(w.StatusPanel(0)->text(), QString::number(c.Listed.size()));
        // What the list shows is what the data file holds.
        FileDataStorage.LoadTestAccounts();
        // Read back from the file just loaded, so this shows that the change was written and not
        // merely displayed.
        QStringList used;
        for (int i = 0; i < FileDataStorage.TestAccounts.Count(); ++i)
            if (FileDataStorage.TestAccounts.Items(i)->IsUsing)
                used.append(FileDataStorage.TestAccounts.Items(i)->TestName);
        // The storage keeps the order of registration, so the names are sorted before they are
        // compared with the grid's order.
        EXPECT_EQ(Sorted(used), c.Listed);
        // A change is written once: the backup holds the list as it was before the dialog.
        if (c.Way == TWay::Cancel)
            EXPECT_FALSE(QFileInfo::exists(BackupFileName(accountsFile))) << "nothing to write";
        else
            EXPECT_EQ(ReadFileBytes(BackupFileName(accountsFile)), before);
        // Cancel, with or without Apply, leaves the settings as they were saved; OK takes
        // the emptied PID field, and the tested person is DefaultUserPID's.
        EXPECT_EQ(AppSettings.AgentPID, c.Way == TWay::Ok ? QString() : kPerson);
        EXPECT_EQ(w.Modes().CurrentUser()->PID, c.Way == TWay::Ok ? AppSettings.DefaultUserPID : pid);
    }
    // Clearing "Used" takes a test off the window's list but does not unregister it. One test is
    // listed at this point, and the cache still has all four.
    EXPECT_EQ(TestNameCache.size(), 4) << "the tests cache keeps every registered test";
}

TEST_F(MainWindow, AStoredSettingsPasswordIsAskedBeforeThePreferencesOpen)
{
    FillLocalStorage();
    TformQVAgentLiteUI &w = Open();
    // Set in memory after the window has opened, so the password must be looked up when the action
    // is triggered and not at the start.
    AppSettings.UseNow2 = true;
    AppSettings.Cond2Value = QStringLiteral("Ключ");
    const QString ask = QStringLiteral("quorvina::TformAskPassword");
    const QString dialog = QStringLiteral("quorvina::TQVAgentConfigForm");
    // Each row gives what is typed, which modal windows appear in turn and how many warnings
    // follow. The first differs from the stored password just in the case of its first letter, and
    // that is enough for a refusal.
    const struct {
        std::optional<QString> Typed; // none: the prompt is cancelled
        QStringList Seen;
        int WrongBoxes;
    } cases[] = {
        {QStringLiteral("ключ"), {ask}, 1},
        {std::nullopt, {ask}, 0},
        {QStringLiteral("Ключ"), {ask, dialog}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Typed.value_or(QStringLiteral("(cancelled)")).toStdString());
        // The recorder keeps its events across the turns, so it is emptied to let the warning
        // count cover this turn alone.
        Hooks.Events.clear();
        QStringList seen;
        QString prompt;
        // Called for each modal window: for the prompt first and, after the right password, for
        // the preferences. The class names collected show both which windows opened and in what
        // order.
        TModalWatcher watcher([&](QWidget *modal) {
            seen.append(QString::fromLatin1(modal->metaObject()->className()));
            if (auto *form = qobject_cast<TformAskPassword *>(modal)) {
                prompt = form->labelInfo()->text();
                if (!c.Typed) {
                    form->reject();
                    return;
                }
                TypeText(form->editPassword(), *c.Typed);
                ClickThroughWindow(form->btnOK());
                return;
            }
            auto *preferences = qobject_cast<TQVAgentConfigForm *>(modal);
            ASSERT_TRUE(preferences);
            // A change that Cancel throws away.
            preferences->SelectPage(3);
            // Clears the box of the first test without pressing OK or Apply, so the unchanged list
            // expected below also proves that Cancel dropped the edit.
            preferences->gridTests()->item(0, 1)->setCheckState(Qt::Unchecked);
            ClickThroughWindow(preferences->btnCancel());
        });
        w.actPreferences()->trigger();
        Settle();
        EXPECT_EQ(seen, c.Seen);
        EXPECT_EQ(prompt, PasswordProtectedPrompt(QStringLiteral("Редактирование настроек")));
        // QStringList(count, text) repeats the text, so a count of 0 gives an empty list and thus
        // expects no warning.
        EXPECT_EQ(Hooks.Texts(QStringLiteral("warning")), QStringList(c.WrongBoxes, kWrongPasswordMessage));
        EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Астрономия"), QStringLiteral("Биология"), QStringLiteral("Химия")}));
    }
}

// ---- the online catalogue, opened from the preferences

// A test file's bytes, as a package on the maker's site holds it.
QByteArray TestFileBytes(const QString &testName, const QString &tid)
{
    // The folder is deleted when the function returns. The bytes are read in the return statement,
    // before that happens, so nothing on the disk has to outlive the call.
    QTemporaryDir scratch;
    TTest test;
    test.SetTestKind(3);
    test.TestName = testName;
    test.TID = tid;
    test.IsValid = true;
    const QString path = scratch.path() + QStringLiteral("/t.test");
    test.SaveToFile(path);
    return ReadFileBytes(path);
}

TEST_F(MainWindow, TestsDownloadedFromTheCatalogueJoinTheMainWindowsListDuringAndAfterThePreferences)
{
    QUORVINA_PEER_VARIABLE(http, "QUORVINA_TEST_HTTP");
    QUORVINA_PEER_VARIABLE(files, "QUORVINA_TEST_HTTP_FILES");
    FillLocalStorage();
    TformQVAgentLiteUI &w = Open();
    // The catalogue's addresses on the loopback server, in a folder of this case.
    const QString site = QStringLiteral("main-window-%1").arg(QCoreApplication::applicationPid());
    // Writes a file below the folder that the HTTP server publishes, so files/<site>/name on the
    // disk answers to the address base + name. The process id in the site name keeps parallel runs
    // apart. The folder is made first because names such as "pkg/geo.zip" have a part of their
    // own.
    const auto serve = [&](const QString &name, const QByteArray &bytes) {
        const QString path = files + QLatin1Char('/') + site + QLatin1Char('/') + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        WriteFileBytes(path, bytes);
    };
    const QString base = http + QStringLiteral("/files/") + site + QLatin1Char('/');
    serve(QStringLiteral("check.txt"), "ok");
    // 15.03.2008 14:30:20 as a packed DOS date and time.
    const std::uint32_t stamp = (std::uint32_t((2008 - 1980) << 9 | 3 << 5 | 15) << 16) | (14 << 11 | 30 << 5 | 10);
    // One line per package, beginning with the archive's name and holding the test's name in the
    // third field. The single arg() fills %1 in both lines. The stamp's high half is 28 * 512 + 3
    // * 32 + 15 = 14447 for the date, its low half 14 * 2048 + 30 * 32 + 10 = 29642 for the time,
    // with the seconds stored halved.
    serve(kDirectTestsListName, ToCp1251(QStringLiteral("geo.zip;x;География;100;%1;3000;Атлас\r\n"
                                                        "lit.zip;x;Литература;100;%1;4000;\r\n")
                                             .arg(stamp)));
    // The archive's name has to match the first field of its line in the list, and "pkg/" the base
    // address of the packages set below.
    serve(QStringLiteral("pkg/geo.zip"), BuildZip({ZipFile(QStringLiteral("geo.test"),
                                                           TestFileBytes(QStringLiteral("География"), QStringLiteral("1-080101120000-GEOGR0000001")))}));
    serve(QStringLiteral("pkg/lit.zip"), BuildZip({ZipFile(QStringLiteral("lit.test"),
                                                           TestFileBytes(QStringLiteral("Литература"), QStringLiteral("1-080101120000-LITER0000001")))}));
    // The addresses are set before the preferences open the catalogue, so that it reads from this
    // case's folder.
    AppSettings.InternetCheckURL = base + QStringLiteral("check.txt");
    AppSettings.DirectTestsListURL = base + kDirectTestsListName;
    // The case puts no files at this address or at the news address, and still expects no
    // warnings.
    AppSettings.DirectLatestVersionURL = base + kDirectLatestVersionName;
    AppSettings.DirectNewsListURL = base + kDirectNewsListName;
    AppSettings.DirectPackagesBaseURL = base + QStringLiteral("pkg/");

    // Turns null by itself when the window is deleted, which lets the end of the case prove that
    // the catalogue was freed.
    QPointer<TformQuorvinaDirect> catalogue;
    QStringList dialogTests;
    TModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<TQVAgentConfigForm *>(modal);
        ASSERT_TRUE(dialog);
        dialog->SelectPage(3);
        // The catalogue action is hidden in the dialog; the lead's rule keeps it so.
        EXPECT_FALSE(dialog->actQuorvinaChannel()->isVisible());
        // The action has no visible item to click on, so it is triggered directly.
        dialog->actQuorvinaChannel()->trigger();
        Settle();
        catalogue = DirectWindow();
        ASSERT_TRUE(catalogue);
        EXPECT_TRUE(catalogue->isVisible());
        EXPECT_EQ(catalogue->window(), catalogue.data()) << "a window of its own";
        ASSERT_EQ(catalogue->gridTests()->rowCount(), 2);
        // The row is looked up by the name in column 3 because the catalogue's order is not taken
        // for granted. If the name is absent the -1 stops the callback at the ASSERT below.
        int geo = -1;
        for (int row = 0; row < 2; ++row)
            if (catalogue->gridTests()->item(row, 3)->text() == QStringLiteral("География"))
                geo = row;
        ASSERT_GE(geo, 0);
        // Clicked through the window system: the modal dialog does not block it.
        catalogue->gridTests()->selectRow(geo);
        auto *download = catalogue->findChild<QWidget *>(QStringLiteral("btnDownloadTest"));
        ASSERT_TRUE(download);
        ClickThroughWindow(download);
        Settle();
        // Picture 0 is what the row shows once its test has been downloaded.
        EXPECT_EQ(catalogue->RowPicture(geo), 0);
        Settle();
        SaveScreenshotImage(PictureWithWindowsOver(&w, {dialog, catalogue.data()}), QStringLiteral("main-window-preferences-catalogue"));
        // Collected before OK, so it shows that the dialog's own list took in the new test while
        // the dialog was still open.
        for (int row = 0; row < dialog->gridTests()->rowCount(); ++row)
            dialogTests.append(dialog->gridTests()->item(row, 2)->text());
        ClickThroughWindow(dialog->btnOK());
    });
    w.actPreferences()->trigger();
    Settle();
    ASSERT_EQ(watcher.Seen(), 1);
    EXPECT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
    EXPECT_TRUE(dialogTests.contains(QStringLiteral("География"))) << dialogTests.join('|').toStdString();
    // The new test is offered straight away and sorted in between Биология and Химия, not added at
    // the end.
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Астрономия"), QStringLiteral("Биология"), QStringLiteral("География"),
                                         QStringLiteral("Химия")}));
    EXPECT_EQ(w.StatusPanel(0)->text(), QStringLiteral("4"));
    FileDataStorage.LoadTestAccounts();
    // Four tests from FillLocalStorage and one download. The storage appends, so the new test has
    // the index 4 although it is third in the grid.
    ASSERT_EQ(FileDataStorage.TestAccounts.Count(), 5);
    EXPECT_EQ(FileDataStorage.TestAccounts.Items(4)->TestName, QStringLiteral("География"));
    EXPECT_TRUE(TestNameCache.contains(QStringLiteral("География")));

    // The catalogue outlives the dialog as a window of its own; what it downloads now is
    // registered at once and shows in the window's list.
    ASSERT_TRUE(catalogue);
    EXPECT_EQ(catalogue->parentWidget(), nullptr);
    EXPECT_TRUE(catalogue->isVisible());
    int lit = -1;
    for (int row = 0; row < 2; ++row)
        if (catalogue->gridTests()->item(row, 3)->text() == QStringLiteral("Литература"))
            lit = row;
    ASSERT_GE(lit, 0);
    catalogue->gridTests()->selectRow(lit);
    // Emptied so that the search below finds the caption of this download and not one from the
    // dialog's time.
    Hooks.Events.clear();
    catalogue->actDownloadTest()->trigger();
    Settle();
    EXPECT_TRUE(QFileInfo::exists(TestsFolder() + QStringLiteral("lit.test")));
    EXPECT_EQ(catalogue->RowPicture(lit), 0);
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Астрономия"), QStringLiteral("Биология"), QStringLiteral("География"),
                                         QStringLiteral("Литература"), QStringLiteral("Химия")}));
    EXPECT_EQ(w.StatusPanel(0)->text(), QStringLiteral("5"));
    EXPECT_TRUE(TestNameCache.contains(QStringLiteral("Литература")));
    // The caption shows for a moment and is gone when the trigger returns, so the recorded events
    // are searched instead of the status bar.
    bool sawCaption = false;
    for (const auto &e : Hooks.Events)
        sawCaption |= e.Kind == QLatin1String("progress-begin") && e.Caption == RegisteringTestCaption(QStringLiteral("Литература"));
    EXPECT_TRUE(sawCaption);
    FileDataStorage.LoadTestAccounts();
    ASSERT_EQ(FileDataStorage.TestAccounts.Count(), 6);
    EXPECT_EQ(FileDataStorage.TestAccounts.Items(5)->FileName, QStringLiteral("lit.test"));
    EXPECT_TRUE(FileDataStorage.TestAccounts.Items(5)->IsUsing);
    // The same files again (a package that holds a registered test): nothing is added.
    EXPECT_FALSE(RegisterDownloadedTests({QStringLiteral("lit.test"), QStringLiteral("geo.test")}));
    // Five as before. The names were passed on a second time, and neither test gained a second
    // row.
    EXPECT_EQ(GridNames(w).size(), 5);

    // The close frees it.
    CloseWindow();
    EXPECT_TRUE(catalogue.isNull());
    EXPECT_EQ(DirectWindow(), nullptr);
}

// ---- help and what closes with the window

TEST_F(MainWindow, F1OpensTheHelpContentsAndTheCloseFreesEveryHelpAndCatalogueWindow)
{
    // As the program starts: the help viewer registered, F1 installed.
    InitHtmlHelp();
    TformQVAgentLiteUI &w = Open();
    const QString helpFile = Folder.Path(QStringLiteral("Help/QuorvinaAgentRu.chm"));

    // No help file yet: F1 says where it was looked for, once per press, and opens nothing.
    QTest::keyClick(w.gridTests(), Qt::Key_F1);
    Settle();
    EXPECT_EQ(Hooks.Texts(QStringLiteral("information")), QStringList{MissingHelpFileMessage(helpFile)});
    EXPECT_EQ(HtmlHelpWindow(), nullptr);

    ASSERT_TRUE(QDir().mkpath(QFileInfo(helpFile).absolutePath()));
    // The help file lies beside this source, so its path is derived from __FILE__ and does not
    // depend on the folder the test is started from. QFile::copy does not overwrite, so success
    // also means that no help file was there.
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/help/a.chm"), helpFile));
    QTest::keyClick(w.gridTests(), Qt::Key_F1);
    Settle();
    // Still 1 from the first press: with the file in place F1 shows no box.
    EXPECT_EQ(Hooks.Count(QStringLiteral("information")), 1);
    QPointer<TformHtmlHelp> help = HtmlHelpWindow();
    ASSERT_TRUE(help);
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->tabsNavigation()->currentIndex(), 0) << "the contents page";
    EXPECT_EQ(help->CurrentTopic(), QStringLiteral("/intro.htm")) << "the file's default topic";
    // The licence agreement is help context 2000.
    w.actHelpLicenseAgreement()->trigger();
    Settle();
    // The same object turned to another topic. Later steps rely on there being one help window
    // that is reused.
    EXPECT_EQ(HtmlHelpWindow(), help.data()) << "one help window";
    EXPECT_EQ(help->CurrentTopic(), QStringLiteral("/license.htm"));

    // The catalogue window, opened as the preferences open it.
    OpenDirectWindow([](const QStringList &) {});
    // Taken now because DirectWindow() gives null after the close, which alone would not tell a
    // freed window from one merely forgotten. The pointer kept here does.
    QPointer<TformQuorvinaDirect> catalogue = DirectWindow();
    ASSERT_TRUE(catalogue);
    catalogue->show();
    w.actHelpAbout()->trigger();
    Settle();
    ASSERT_TRUE(AboutBox());

    CloseWindow();
    EXPECT_EQ(HtmlHelpWindow(), nullptr);
    EXPECT_TRUE(help.isNull()) << "the help window is freed, not just hidden";
    EXPECT_EQ(DirectWindow(), nullptr);
    EXPECT_TRUE(catalogue.isNull());
    EXPECT_EQ(AboutBox(), nullptr);
    EXPECT_EQ(HelpViewer(), nullptr) << "the viewer is gone with the window";
    // An application normally ends with its last visible window, so one left open here would keep
    // it running. Hidden top-level widgets are allowed.
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty() ||
                std::none_of(QApplication::topLevelWidgets().begin(), QApplication::topLevelWidgets().end(),
                             [](QWidget *top) { return top->isVisible(); }))
        << "no window is left open to keep the program running";
    // Pairs with InitHtmlHelp at the start of the case and comes after the window has gone, when
    // the viewer is already unregistered.
    DoneHtmlHelp();
}

TEST_F(MainWindow, F1InThePreferencesOpensTheirHelpWhichStaysUsableAndOutlivesTheDialog)
{
    InitHtmlHelp();
    FillLocalStorage();
    TformQVAgentLiteUI &w = Open();
    const QString helpFile = Folder.Path(QStringLiteral("Help/QuorvinaAgentRu.chm"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(helpFile).absolutePath()));
    ASSERT_TRUE(QFile::copy(QFileInfo(QStringLiteral(__FILE__)).absolutePath() + QStringLiteral("/help/a.chm"), helpFile));

    QPointer<TformHtmlHelp> help;
    QStringList topics;
    TModalWatcher watcher([&](QWidget *modal) {
        auto *dialog = qobject_cast<TQVAgentConfigForm *>(modal);
        ASSERT_TRUE(dialog);
        dialog->SelectPage(0);
        dialog->editAgentPID()->setFocus();
        // Sent through the window system rather than straight to the widget, so the key takes a
        // person's way and the blocking by the modal dialog is in force.
        KeyThroughWindow(dialog->editAgentPID(), Qt::Key_F1);
        help = HtmlHelpWindow();
        ASSERT_TRUE(help);
        // Three topics are noted in turn: F1 on the field opens /sub/page.htm, Home goes to
        // /intro.htm, and the Help button returns to /sub/page.htm. The step through Home is what
        // makes the last one tell anything.
        topics.append(help->CurrentTopic());
        EXPECT_EQ(help->parentWidget(), dialog) << "a window of the modal dialog, so it takes input";
        // Its own buttons work while the dialog runs.
        ClickThroughWindow(help->btnHome());
        topics.append(help->CurrentTopic());
        ClickThroughWindow(dialog->btnHelp());
        topics.append(help->CurrentTopic());
        EXPECT_EQ(HtmlHelpWindow(), help.data()) << "one help window";
        ClickThroughWindow(dialog->btnCancel());
    });
    w.actPreferences()->trigger();
    Settle();
    ASSERT_EQ(watcher.Seen(), 1);
    EXPECT_EQ(topics, (QStringList{QStringLiteral("/sub/page.htm"), QStringLiteral("/intro.htm"), QStringLiteral("/sub/page.htm")}));
    EXPECT_EQ(Hooks.Count(QStringLiteral("information")), 0);

    // The dialog is gone; its help window stays, a window of its own, and F1 in the main
    // window turns it to the contents (the topic shown stays, as with HTML Help).
    ASSERT_TRUE(help);
    // Qt deletes child widgets with their parent, so the help window has to be detached from the
    // dialog before the dialog is destroyed.
    EXPECT_EQ(help->parentWidget(), nullptr);
    EXPECT_TRUE(help->isVisible());
    // Moves off the contents tab first; otherwise the return to tab 0 could not be told from F1
    // doing nothing.
    help->tabsNavigation()->setCurrentIndex(1);
    // The help window may be the active one, and a shortcut of the main window works while that
    // window is active.
    w.activateWindow();
    QTest::keyClick(w.gridTests(), Qt::Key_F1);
    Settle();
    EXPECT_EQ(HtmlHelpWindow(), help.data());
    EXPECT_EQ(help->tabsNavigation()->currentIndex(), 0);
    EXPECT_EQ(help->CurrentTopic(), QStringLiteral("/sub/page.htm"));

    CloseWindow();
    EXPECT_TRUE(help.isNull());
    DoneHtmlHelp();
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
    // Destroyed after TearDown has closed the window and before the base class's folder, in which
    // the SQLite file lies. So the database is dropped with no window using it and its folder
    // still there.
    TNetworkDatabase Net;

    void SetUp() override
    {
        FillLocalStorage();
        QUORVINA_CREATE_SCRATCH_DATABASE(Net.Db, GetParam(), Folder.Path(QStringLiteral("Data/shared.sqlite")),
                                         QStringLiteral("quorvina_agentwindow"));
        Net.AddProfile(kProfile);
        // Accounts and users are joined by the PID. They are added in different orders on purpose
        // of no row relying on position: the participant list is expected by name, with Иванов
        // first.
        Net.AddAccount(QStringLiteral("ivanov"), QStringLiteral("PID-I"), QStringLiteral("secret1"), kProfile);
        Net.AddAccount(QStringLiteral("petrov"), QStringLiteral("PID-P"), QStringLiteral("secret2"), kProfile);
        Net.AddUser(QStringLiteral("PID-P"), QStringLiteral("Петров"), QStringLiteral("Пётр"), QStringLiteral("G2"));
        Net.AddUser(QStringLiteral("PID-I"), QStringLiteral("Иванов"), QStringLiteral("Иван"), QStringLiteral("G1"));
        // The last argument restricts a test to groups. T1 is open to everyone, T2 goes to G1 and
        // T3 to G2. T4 is restricted but no group is allowed, so neither participant may see it.
        Net.AddTest(QStringLiteral("T1"), QStringLiteral("Для всех"), 0);
        Net.AddTest(QStringLiteral("T2"), QStringLiteral("Для G1"), 1);
        Net.AddTest(QStringLiteral("T3"), QStringLiteral("Для G2"), 1);
        Net.AddTest(QStringLiteral("T4"), QStringLiteral("Ни для кого"), 1);
        Net.AllowGroup(QStringLiteral("T2"), QStringLiteral("G1"));
        Net.AllowGroup(QStringLiteral("T3"), QStringLiteral("G2"));
        // Has to be written before a case opens the window, because the network action is enabled
        // at the start or not at all.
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
    // Nobody is chosen beforehand, so the first press of Down leads to the item 0.
    EXPECT_EQ(w.cbUsers()->currentIndex(), -1);
    // The local tests are still in the hidden grid: Launch waits for the tests page.
    EXPECT_GT(w.gridTests()->rowCount(), 0);
    EXPECT_FALSE(w.actTestsRunSession()->isEnabled());
    // The handler is set and tests are present, so the counter staying at 0 shows that the
    // shortcut follows the disabled action.
    QTest::keyClick(&w, Qt::Key_F4);
    EXPECT_EQ(launches, 0);
    SaveScreenshot(&w, QStringLiteral("main-window-network-logon"));

    // A typed password first, then another participant: the edits are cleared.
    QTest::keyClicks(w.editPassword(), QStringLiteral("typed"));
    w.cbUsers()->setFocus();
    // From no selection the first press gives index 0 and the second index 1, Петров.
    QTest::keyClick(w.cbUsers(), Qt::Key_Down);
    QTest::keyClick(w.cbUsers(), Qt::Key_Down);
    EXPECT_EQ(w.cbUsers()->currentIndex(), 1);
    EXPECT_TRUE(w.editPassword()->text().isEmpty());
    QTest::keyClicks(w.editPassword(), QStringLiteral("secret2"));
    // Seven mask characters for the seven letters of "secret2". The character is asked of the
    // style, as it differs between styles.
    EXPECT_EQ(w.editPassword()->displayText(), QString(7, QChar(w.editPassword()->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter))));
    QTest::mouseClick(w.btnLogOn(), Qt::LeftButton);
    Settle();
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    // Петров belongs to G2 and gets the test of his group and the open one. The test of G1 and the
    // one allowed to nobody stay out.
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Для G2"), QStringLiteral("Для всех")}));
    EXPECT_EQ(w.StatusPanel(0)->text(), QStringLiteral("2"));
    EXPECT_TRUE(w.actTestsRunSession()->isEnabled());
    // Selecting a row moves the tests query onto that row's test.
    for (int row = 0; row < w.gridTests()->rowCount(); ++row) {
        QTest::mouseClick(w.gridTests()->viewport(), Qt::LeftButton, {}, w.gridTests()->visualItemRect(w.gridTests()->item(row, 1)).center());
        // The launch works on the query's current record, so the record has to follow each click
        // and not stay where filling the grid left it.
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
    // The settings row above is inserted first because the log-on page is chosen from it during
    // the switch.
    TformQVAgentLiteUI &w = Open();
    w.actModeNetworkService()->trigger();
    Settle();
    ASSERT_EQ(w.pagesIdentity()->currentIndex(), kLoginPage);
    // A wrong password: the fields are cleared.
    QTest::keyClicks(w.editLogin(), QStringLiteral("ivanov"));
    QTest::keyClicks(w.editPassword(), QStringLiteral("wrong"));
    // Return in the password field does what the log-on button does.
    QTest::keyClick(w.editPassword(), Qt::Key_Return);
    Settle();
    EXPECT_EQ(w.pagesService()->currentIndex(), kLogOnPage);
    // In the network mode a refusal empties both fields. The web mode leaves them as typed, so the
    // two must not be merged without a look at both cases.
    EXPECT_TRUE(w.editLogin()->text().isEmpty());
    EXPECT_TRUE(w.editPassword()->text().isEmpty());

    // The space before the login and the one after the password are meant: the log-on succeeds, so
    // surrounding spaces are ignored.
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
    // With a handler set Launch is enabled to begin with. Without it the action would be disabled
    // anyway and the check during the switch would prove nothing.
    w.SetLaunchHandler([] {});
    ASSERT_TRUE(w.actTestsRunSession()->isEnabled());
    ASSERT_TRUE(w.actPreferences()->isEnabled());
    int seen = 0;
    bool anyEnabled = false;
    // The recorder calls this whenever the switch lets messages run, the moment at which a person
    // could press something. The flag gathers the state over all calls, so a single enabled action
    // in one of them is enough to fail.
    Hooks.OnMessages = [&] {
        ++seen;
        for (QAction *a : {w.actModeLocalService(), w.actModeNetworkService(), w.actTestsRunSession(), w.actPreferences()})
            anyEnabled = anyEnabled || a->isEnabled();
        anyEnabled = anyEnabled || w.btnLogOn()->isEnabled();
    };
    // Closing meanwhile waits for the switch to end.
    bool closedMeanwhile = false;
    // Wraps the callback above. The capture copies the old one before the assignment replaces it;
    // a call through Hooks.OnMessages instead would call itself without end. As inner() counts
    // first, seen is 1 in the first call and the close is tried just once.
    Hooks.OnMessages = [&, inner = Hooks.OnMessages] {
        inner();
        if (seen == 1) {
            w.close();
            closedMeanwhile = !w.isVisible();
        }
    };
    w.actModeNetworkService()->trigger();
    // The callback refers to local variables and must not run outside the switch, so it is removed
    // before Settle lets further messages through.
    Hooks.OnMessages = nullptr;
    EXPECT_GT(seen, 0);
    EXPECT_FALSE(anyEnabled);
    EXPECT_FALSE(closedMeanwhile);
    EXPECT_EQ(w.Modes().ServiceMode(), smNetwork);
    // The close asked for in mid-switch was put off, not lost: the switch ends in the network mode
    // with the window still showing, and the next events close it and release the data objects.
    EXPECT_TRUE(w.isVisible());
    Settle();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(dmDB.DataObjectsCreated);
}

TEST_P(MainWindowNetwork, AFailedSwitchPutsTheRadioCheckBack)
{
    TformQVAgentLiteUI &w = Open();
    // Replaces the descriptor after the start, when the action is already enabled. The connection
    // is read anew at the switch and fails, since SQLite does not create the folders of a path.
    Folder.WriteDescriptor(QStringLiteral("Provider=SQLite;Data Source=") + Folder.Path(QStringLiteral("no/such/folder/x.sqlite")));
    const QStringList before = GridNames(w);
    w.actModeNetworkService()->trigger();
    Settle();
    // One warning for one failed switch. The check mark that the click moved goes back to the
    // local mode, and the page and list are as before.
    EXPECT_EQ(Warnings().size(), 1);
    EXPECT_TRUE(w.actModeLocalService()->isChecked());
    EXPECT_FALSE(w.actModeNetworkService()->isChecked());
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    EXPECT_EQ(GridNames(w), before);
}

// Runs each TEST_P above once per backend and puts the backend's name at the end of the test's
// name, so a failure shows at once which database it belongs to.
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
        // Fills two databases with the same people and tests. The mode selects both the encoding
        // of the text and the database, so Bytes and Exec must be given the same one.
        for (int mode = 0; mode < 2; ++mode) {
            const auto b = [mode](const char *text) { return TWebCentres::Bytes(QString::fromUtf8(text), mode); };
            // Anna is in G1 and Boris in G2. W1 is open to all, W2 goes to G1 and W3 to G2, so
            // each of them should see two tests. The explicit ids 21 to 23 let a case tell the id
            // of a test from its row.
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
                // A fatal failure in SetUp makes GoogleTest skip the body of the case, so no case
                // runs on half-filled databases.
                ASSERT_TRUE(Centres.Exec(mode, sql, &error)) << error.toStdString();
            }
        }
        auto c0 = Centres.Centre(0, QStringLiteral("Центр в Казани"));
        auto c1 = Centres.Centre(1, QStringLiteral("Центр в Самаре"));
        // This centre hides its participants and must therefore ask for a login, while the first
        // shows the list. Together they cover both log-on pages.
        c1->ShowParticipantList = false;
        auto broken = Centres.Centre(1, QStringLiteral("Недоступный центр"));
        broken->DatabaseName = QStringLiteral("quorvina_no_such_database");
        // The position in this list is the centre's index in the cases: 0 with participants, 1
        // with a login, 2 the one whose database does not exist.
        TAgentFolder::WriteCentres({c0.get(), c1.get(), broken.get()});
    }
};

TEST_F(MainWindowWeb, LogOnByParticipantAndByLoginTypedAsAPersonTypesThem)
{
    TformQVAgentLiteUI &w = Open();
    ASSERT_EQ(w.CentreItems().size(), 3);
    EXPECT_FALSE(w.actModeWebService()->isVisible());

    auto *centresButton = qobject_cast<QToolButton *>(w.ToolbarTesting()->widgetForAction(w.tbsubmenuModeWebServiceAction()));
    ASSERT_TRUE(centresButton);
    EXPECT_FALSE(centresButton->isChecked());
    w.CentreItems()[0]->trigger();
    Settle();
    ASSERT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
    // With three centres this item is hidden, but it still carries the check mark of the web mode.
    EXPECT_TRUE(w.actModeWebService()->isChecked());
    EXPECT_TRUE(w.CentreItems()[0]->isChecked());
    // The centre button shows the web mode in force, also after its menu is opened and
    // closed with Esc.
    EXPECT_TRUE(centresButton->isChecked());
    // Scheduled before the click because the button's menu can hold the click until it is closed.
    // The timer fires inside the menu's event loop and sends Esc; without an open menu it does
    // nothing.
    QTimer::singleShot(50, [] {
        if (QWidget *menu = QApplication::activePopupWidget())
            QTest::keyClick(menu, Qt::Key_Escape);
    });
    QTest::mouseClick(centresButton, Qt::LeftButton);
    Settle();
    EXPECT_TRUE(centresButton->isChecked());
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
    // In the web mode the value is the test's TestAccountID, 21 for the first row, and not a
    // position in a storage as in the local mode.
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
    // The refusal left the old text in place, so without this the field would hold "PW2pw2".
    w.editPassword()->clear();
    QTest::keyClicks(w.editPassword(), QStringLiteral("pw2"));
    QTest::mouseClick(w.btnLogOn(), Qt::LeftButton);
    Settle();
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    EXPECT_EQ(GridNames(w), (QStringList{QStringLiteral("Открытый тест"), QStringLiteral("Тест группы G2")}));
    // Kept to show that the failed connection below does not touch the list.
    const QStringList webRows = GridNames(w);

    // A centre that does not answer: the mode, the grid, the page and the check stay.
    w.CentreItems()[2]->trigger();
    Settle();
    EXPECT_EQ(Warnings(), QStringList{WebConnectFailedMessage()});
    EXPECT_EQ(w.Modes().ServiceMode(), smWeb);
    // The index stays at the centre in use and does not move to the one just tried.
    EXPECT_EQ(w.Modes().CurrentCenter(), 1);
    EXPECT_TRUE(w.actModeWebService()->isChecked());
    EXPECT_TRUE(w.CentreItems()[1]->isChecked());
    EXPECT_FALSE(w.CentreItems()[2]->isChecked());
    EXPECT_EQ(w.pagesService()->currentIndex(), kTestsPage);
    EXPECT_EQ(GridNames(w), webRows);

    w.actModeLocalService()->trigger();
    Settle();
    EXPECT_EQ(w.Modes().ServiceMode(), smLocal);
    EXPECT_FALSE(centresButton->isChecked());
}

TEST_F(MainWindowWeb, PreferencesThatEditTheCentresRebuildTheMenusAndFindTheCentreAgain)
{
    TformQVAgentLiteUI &w = Open();
    ASSERT_EQ(w.CentreItems().size(), 3);
    w.CentreItems()[1]->trigger();
    Settle();
    ASSERT_TRUE(Warnings().isEmpty()) << Warnings().join('|').toStdString();
    ASSERT_EQ(w.Modes().CurrentCenter(), 1);

    // Removes a centre in the dialog's centre list and presses OK.
    const auto removeCentre = [&](const QString &name) {
        TModalWatcher watcher([&](QWidget *modal) {
            auto *dialog = qobject_cast<TQVAgentConfigForm *>(modal);
            ASSERT_TRUE(dialog);
            dialog->SelectPage(5);
            QTableWidget *grid = dialog->gridServers();
            int row = -1;
            for (int r = 0; r < grid->rowCount(); ++r)
                if (grid->item(r, 1)->text().startsWith(name + QLatin1String(" [")))
                    row = r;
            ASSERT_GE(row, 0);
            SelectGridRow(grid, row);
            // Removing asks for confirmation, so the answer has to be ready before the button is
            // clicked.
            Hooks.Answers = {true};
            ClickThroughWindow(dialog->btnRemoveCenter());
            ClickThroughWindow(dialog->btnOK());
        });
        w.actPreferences()->trigger();
        Settle();
        EXPECT_EQ(watcher.Seen(), 1);
    };
    // Also checks that the menu and the toolbar offer the same centres, so comparing the returned
    // list covers both.
    const auto captions = [&] {
        QStringList menu, toolbar;
        for (QAction *a : w.mbsubmenuModeWebService()->actions())
            menu.append(a->text());
        for (QAction *a : w.tbsubmenuModeWebService()->actions())
            toolbar.append(a->text());
        EXPECT_EQ(menu, toolbar);
        return menu;
    };

    // The centre before the connected one goes: the connected one moves up and is still
    // the current centre, checked in the rebuilt menus.
    removeCentre(QStringLiteral("Центр в Казани"));
    EXPECT_EQ(captions(), (QStringList{QStringLiteral("Центр в Самаре"), QStringLiteral("Недоступный центр")}));
    // The connected centre was at index 1 and is at 0 after the removal. Keeping the old number
    // would have pointed to the centre that does not answer.
    EXPECT_EQ(w.Modes().CurrentCenter(), 0);
    ASSERT_TRUE(w.Modes().CurrentCenterItem());
    EXPECT_EQ(w.Modes().CurrentCenterItem()->Name, QStringLiteral("Центр в Самаре"));
    // Checked with ASSERT because the items are indexed right after it.
    ASSERT_EQ(w.CentreItems().size(), 2);
    EXPECT_TRUE(w.CentreItems()[0]->isChecked());
    EXPECT_FALSE(w.CentreItems()[1]->isChecked());
    EXPECT_EQ(w.Modes().ServiceMode(), smWeb);

    // The connected centre itself goes: no current centre; one centre left, served by the
    // single web item.
    removeCentre(QStringLiteral("Центр в Самаре"));
    // With its centre removed the window does not slide over to the neighbour now at the same
    // index; -1 and a null item say that there is none.
    EXPECT_EQ(w.Modes().CurrentCenter(), -1);
    EXPECT_EQ(w.Modes().CurrentCenterItem(), nullptr);
    EXPECT_EQ(captions(), QStringList{QStringLiteral("Недоступный центр")});
    EXPECT_FALSE(w.mbsubmenuModeWebService()->menuAction()->isVisible());
    EXPECT_FALSE(w.tbsubmenuModeWebServiceAction()->isVisible());
    EXPECT_TRUE(w.actModeWebService()->isVisible());
    EXPECT_TRUE(w.actModeWebService()->isEnabled());
    // The remaining centre was not connected, so the rebuilt item must not be checked.
    EXPECT_FALSE(w.CentreItems()[0]->isChecked());
}

} // namespace
