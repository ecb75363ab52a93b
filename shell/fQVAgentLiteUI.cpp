/*
 * Builds the main window and connects its menus, toolbar, log-on controls, test grid and status
 * bar to modes_, which holds the logic of the service modes. User actions go to modes_ through
 * handlers wrapped in Guarded. Results come back through the view methods, which fill the grid,
 * switch pages and set captions. UpdateActions then works out again what is enabled from busy_,
 * the number of web centres, the launch handler and modes_. The constructor prepares the controls
 * before it starts modes_. A close asked for while busy_ is set waits until SetBusy(false), and
 * the closing work then runs once.
 */
#include "shell/fQVAgentLiteUI.h"

#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UProductInfo.h"
#include "foundation/UdmDB.h"
#include "foundation/UiHooks.h"
#include "platform/NVShellOpen.h"
#include "session/UGridViewProcessing.h"
#include "session/fImageView.h"
#include "shell/UCommDlgs.h"
#include "shell/UFormAppearance.h"
#include "shell/UGlyphs.h"
#include "shell/UHtmlHelp.h"
#include "shell/USessionFlow.h"
#include "shell/UTestLauncher.h"
#include "shell/fAbout.h"
#include "shell/fQVAgentConfig.h"
#include "shell/fQuorvinaDirect.h"
#include "testmodel/QVDef.h"

#include "ui_formQVAgentLiteUI.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <cmath>
#include <exception>

namespace quorvina {

namespace {

// Becomes null by itself when the window is destroyed, so formQVAgentLiteUI() cannot return a
// dangling pointer. It is null before the window is built too.
QPointer<TformQVAgentLiteUI> g_mainWindow;

constexpr int kLicenseHelpContext = 2000;
// Widths in pixels of the two fixed status panels; the hint panel between them takes the remaining
// space.
constexpr int kTestCountPanelWidth = 60;
constexpr int kProgressPanelWidth = 100;

// Runs a handler of the window: what it raises is shown, never passed to the event loop.
template <class F> void Guarded(F &&body)
{
    // A throw skips the rest of body, but the caller carries on after Guarded. That is why callers
    // put UpdateActions after the call and not inside it: the controls are refreshed after a
    // failure too. Handlers are tried in order, so an ENVError is shown with its own Message().
    try {
        body();
    } catch (const ENVError &e) {
        ShowWarning(e.Message());
    } catch (const std::exception &e) {
        ShowWarning(QString::fromUtf8(e.what()));
    }
}

// The preferences' picture: a gear.
QIcon GearIcon()
{
    QPixmap pixmap(32, 32);
    // A new pixmap has undefined content; the fill gives the picture a transparent background.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath gear;
    const QPointF c(16, 16);
    constexpr int teeth = 8;
    // Sixteen sectors of 22.5 degrees, even ones at the tooth radius 14.5 and odd ones at the gap
    // radius 11. For i = 0 the outer edge runs from -11.25 to +11.25 degrees. The next sector
    // starts at the angle where this one ended, so the line joining them is a radial tooth flank.
    for (int i = 0; i < teeth * 2; ++i) {
        const double a0 = (i - 0.5) * M_PI / teeth, a1 = (i + 0.5) * M_PI / teeth;
        const double r = (i % 2 == 0) ? 14.5 : 11.0;
        const QPointF p0 = c + QPointF(r * std::cos(a0), r * std::sin(a0));
        const QPointF p1 = c + QPointF(r * std::cos(a1), r * std::sin(a1));
        // The first point must start the path: a lineTo on an empty path would draw from the
        // corner (0, 0).
        if (i == 0)
            gear.moveTo(p0);
        else
            gear.lineTo(p0);
        gear.lineTo(p1);
    }
    gear.closeSubpath();
    QPainterPath hole;
    hole.addEllipse(c, 4.5, 4.5);
    p.setPen(QPen(QColor(70, 80, 95), 1.2));
    p.setBrush(QColor(140, 152, 170));
    // The hole is cut out of the shape rather than painted over, so the background shows through
    // the middle.
    p.drawPath(gear.subtracted(hole));
    return QIcon(pixmap);
}

// The help's picture: a question mark in a blue disc.
QIcon HelpIcon()
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // The gradient runs straight down, since both ends have the same x, and covers about the
    // height of the disc (2.5 to 29.5).
    QLinearGradient fill(0, 2, 0, 30);
    fill.setColorAt(0, QColor(96, 156, 230));
    fill.setColorAt(1, QColor(36, 92, 180));
    p.setPen(QPen(QColor(28, 70, 140), 1.2));
    p.setBrush(fill);
    p.drawEllipse(QRectF(2.5, 2.5, 27, 27));
    QFont font = p.font();
    font.setBold(true);
    // The size is in pixels, so the mark fits the 32-pixel picture whatever the screen's point
    // scaling.
    font.setPixelSize(20);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRectF(2.5, 2.5, 27, 27), Qt::AlignCenter, QStringLiteral("?"));
    return QIcon(pixmap);
}

} // namespace

TformQVAgentLiteUI *formQVAgentLiteUI() { return g_mainWindow.data(); }

// ---------------------------------------------------------------------------------------
// Creation

TformQVAgentLiteUI::TformQVAgentLiteUI(QWidget *parent)
    : QMainWindow(parent), ui_(std::make_unique<Ui::TformQVAgentLiteUI>()), modes_(*this),
      placement_(QStringLiteral("formQVAgentLiteUI"))
{
    // Must come first: the control accessors used from here on read pointers that setupUi fills
    // in.
    ui_->setupUi(this);
    g_mainWindow = this;
    SetMainForm(this);

    // The application's and the window's titles; the progress hooks and the hints.
    QGuiApplication::setApplicationDisplayName(GetApplicationTitle());
    setWindowTitle(GetProductTitle());
    // Progress reaches the status bar only when the installed hooks are the Qt ones; with other
    // hooks the window is not registered as a sink.
    if (auto *hooks = dynamic_cast<TQtUiHooks *>(&UiHooks()))
        hooks->SetProgressSink(this);

    // UpdateActions returns at once while this pointer is null, so signals raised during setupUi
    // do no harm.
    modeGroup_ = new QActionGroup(this);
    modeGroup_->setExclusive(true);
    for (QAction *a : {actModeLocalService(), actModeNetworkService(), actModeWebService()})
        modeGroup_->addAction(a);
    tbsubmenuModeWebService_ = new QMenu(this);
    tbsubmenuModeWebService_->setObjectName(QStringLiteral("tbsubmenuModeWebService"));
    tbCentresAction_ = tbsubmenuModeWebService_->menuAction();
    // Two inserts put the centres' button right after the web button, since Qt can only insert
    // before an action. The first gives "centres, web"; the second takes the web action out and
    // puts it back before the centres, giving "web, centres".
    ToolbarTesting()->insertAction(actModeWebService(), tbCentresAction_);
    ToolbarTesting()->insertAction(tbCentresAction_, actModeWebService());
    // A click anywhere on the button opens the list of centres, because the button has no action
    // of its own to run.
    if (auto *button = qobject_cast<QToolButton *>(ToolbarTesting()->widgetForAction(tbCentresAction_)))
        button->setPopupMode(QToolButton::InstantPopup);

    // The order matters: the captions and pictures need the centres' menu and its action made
    // above, and the status panels and the grid must be ready before modes_.Create() can use this
    // window as its view.
    SetCaptions();
    SetPictures();
    SetUpStatusBar();
    SetUpGrid();
    Connect();

    // The settings, the current user and the local mode.
    Guarded([this] { modes_.Create(); });

    // Guarded apart from the step before it, so the look is still applied when creating the modes
    // failed.
    Guarded([this] { ApplyCommonSettings(this); });
    BuildWebCentersMenu();
    UpdateActions();
    // Tests that the catalogue registers after the preferences closed show here.
    SetTestsRegisteredHandler([this] {
        modes_.TestAccountsChanged();
        UpdateActions();
    });
}

TformQVAgentLiteUI::~TformQVAgentLiteUI()
{
    // The handler holds a bare pointer to this window and must not outlive it. FormClose clears it
    // as well, but a window can be destroyed without having been closed.
    SetTestsRegisteredHandler({});
    // The sink and the main form are cleared only if they still point to this window, so a
    // registration made by another one stays.
    if (auto *hooks = dynamic_cast<TQtUiHooks *>(&UiHooks()); hooks && hooks->ProgressSink() == this)
        hooks->SetProgressSink(nullptr);
    if (MainForm() == this)
        SetMainForm(nullptr);
}

void TformQVAgentLiteUI::SetCaptions()
{
    // One row for each action. An empty shortcut means that the action keeps whatever the form
    // gave it.
    const struct {
        QAction *Action;
        QString Caption;
        QKeySequence Shortcut;
        QString Hint;
    } actions[] = {
        {actPreferences(), QStringLiteral("Настройка..."), {}, QStringLiteral("Настройка параметров программы")},
        {actFileExit(), QStringLiteral("Выход"), QKeySequence(Qt::Key_F10), QStringLiteral("Завершение работы с программой")},
        {actModeLocalService(), kLocalServiceCaption, {}, QStringLiteral("Тестирование по тестам, зарегистрированным на этом компьютере")},
        {actModeNetworkService(), kNetworkServiceCaption, {}, QStringLiteral("Тестирование с данными в общей базе данных")},
        {actModeWebService(), kWebServiceCaption, {}, QStringLiteral("Тестирование в удаленном центре тестирования")},
        {actTestsRunSession(), QStringLiteral("Приступить к тестированию"), QKeySequence(Qt::Key_F4),
         QStringLiteral("Начать тестирование по выбранному тесту")},
        {actHelpContents(), QStringLiteral("Помощь"), QKeySequence(Qt::Key_F1), QStringLiteral("Содержание справки")},
        {actHelpAbout(), QStringLiteral("О программе..."), {}, QStringLiteral("Сведения о программе")},
        {actHelpLicenseAgreement(), QStringLiteral("Лицензионное соглашение"), {}, QStringLiteral("Текст лицензионного соглашения")},
        {actHelpWWW(), QStringLiteral("Quorvina в Интернет"), {}, QStringLiteral("Сайт разработчика программы")},
    };
    for (const auto &a : actions) {
        a.Action->setText(a.Caption);
        // Set explicitly, because Qt would otherwise derive the icon text and the tool tip from
        // the caption with its trailing dots removed.
        a.Action->setIconText(a.Caption);
        a.Action->setToolTip(a.Caption);
        // Qt sends this text as a status tip event when the pointer is over the item; event()
        // passes it to the hint panel.
        a.Action->setStatusTip(a.Hint);
        if (!a.Shortcut.isEmpty())
            a.Action->setShortcut(a.Shortcut);
    }
    // A starting text that ShowServiceCaption replaces.
    labelServiceName()->setText(kNetworkServiceCaption);
    ui_->labelUser->setText(QStringLiteral("Тестируемый"));
    ui_->labelLogin->setText(QStringLiteral("Логин"));
    ui_->labelPassword->setText(QStringLiteral("Пароль"));
    btnLogOn()->setText(QStringLiteral("Войти"));
    ui_->mbsubmenuGeneral->setTitle(QStringLiteral("Файл"));
    ui_->mbsubmenuTesting->setTitle(QStringLiteral("Тестирование"));
    ui_->mbsubmenuHelp->setTitle(QStringLiteral("Помощь"));
    ToolbarTesting()->setWindowTitle(QStringLiteral("Тестирование"));
    mbsubmenuModeWebService()->setTitle(kWebCentersMenuCaption);
    tbsubmenuModeWebService_->setTitle(kWebCentersMenuCaption);
    // The first heading is empty because that column holds the test keys and is hidden by
    // SetUpGrid.
    gridTests()->setHorizontalHeaderLabels({QString(), QStringLiteral("Наименование теста")});
    // The password character.
    editPassword()->setEchoMode(QLineEdit::Password);
    // The centre's name in maroon.
    QPalette maroon = labelDistantCenter()->palette();
    maroon.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));
    labelDistantCenter()->setPalette(maroon);
    // Stays hidden until ShowServiceCaption receives a centre name that is not empty.
    labelDistantCenter()->setVisible(false);
    // Shown while no entry is current, which is the state SetParticipants leaves the list in.
    cbUsers()->setPlaceholderText(QStringLiteral("(выберите из списка)"));
}

// Needs the centres' action already on the toolbar. The button style is set on single buttons, not
// on the whole toolbar, and an action without a tool button there is passed over, as the cast then
// gives null.
void TformQVAgentLiteUI::SetPictures()
{
    const QStyle *s = style();
    actModeLocalService()->setIcon(s->standardIcon(QStyle::SP_ComputerIcon));
    actModeNetworkService()->setIcon(s->standardIcon(QStyle::SP_DriveNetIcon));
    actModeWebService()->setIcon(GlyphIcon(TGlyph::Globe));
    tbCentresAction_->setIcon(GlyphIcon(TGlyph::Globe));
    actTestsRunSession()->setIcon(s->standardIcon(QStyle::SP_MediaPlay));
    actPreferences()->setIcon(GearIcon());
    actHelpContents()->setIcon(HelpIcon());
    actHelpAbout()->setIcon(s->standardIcon(QStyle::SP_MessageBoxInformation));
    actHelpWWW()->setIcon(GlyphIcon(TGlyph::Globe));
    // Launch and Help show their text beside the picture.
    for (QAction *a : {actTestsRunSession(), actHelpContents()})
        if (auto *button = qobject_cast<QToolButton *>(ToolbarTesting()->widgetForAction(a)))
            button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
}

// Lays out the test count, the hint with its icon, and the progress bar. The icon and the bar
// start hidden, and their visibility doubles as state: a shown icon means that a progress message
// holds the hint panel, a shown bar means that steps are being counted.
void TformQVAgentLiteUI::SetUpStatusBar()
{
    QStatusBar *bar = StatusBar();
    panels_[0] = new QLabel(bar);
    panels_[0]->setObjectName(QStringLiteral("StatusPanel0"));
    panels_[0]->setAlignment(Qt::AlignCenter);
    panels_[0]->setFixedWidth(kTestCountPanelWidth);
    panels_[0]->setToolTip(QStringLiteral("Число тестов"));
    bar->addWidget(panels_[0]);

    auto *hintPanel = new QWidget(bar);
    hintPanel->setObjectName(QStringLiteral("StatusHintPanel"));
    hintPanel->setToolTip(QStringLiteral("Подсказки"));
    auto *hintLayout = new QHBoxLayout(hintPanel);
    hintLayout->setContentsMargins(4, 0, 4, 0);
    hintLayout->setSpacing(4);
    panels_[1] = new QLabel(hintPanel);
    panels_[1]->setObjectName(QStringLiteral("StatusPanel1"));
    statusIcon_ = new QLabel(hintPanel);
    statusIcon_->setObjectName(QStringLiteral("StatusIcon"));
    statusIcon_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
    statusIcon_->setVisible(false);
    hintLayout->addWidget(panels_[1], 1);
    hintLayout->addWidget(statusIcon_, 0);
    // The stretch of 1 gives this panel the width that the two fixed panels leave.
    bar->addWidget(hintPanel, 1);

    auto *progressPanel = new QWidget(bar);
    progressPanel->setObjectName(QStringLiteral("StatusPanel2"));
    progressPanel->setToolTip(QStringLiteral("Прогресс"));
    progressPanel->setFixedWidth(kProgressPanelWidth);
    auto *progressLayout = new QHBoxLayout(progressPanel);
    progressLayout->setContentsMargins(2, 2, 2, 2);
    progressBar_ = new QProgressBar(progressPanel);
    progressBar_->setObjectName(QStringLiteral("ProgressBar"));
    progressBar_->setFormat(QStringLiteral("%p %"));
    progressBar_->setTextVisible(true);
    progressBar_->setVisible(false);
    progressLayout->addWidget(progressBar_);
    bar->addWidget(progressPanel);
    // The third panel holds a bar and no label, so StatusPanel(2) returns null.
    panels_[2] = nullptr;
}

void TformQVAgentLiteUI::SetUpGrid()
{
    QTableWidget *grid = gridTests();
    grid->setColumnHidden(0, true);
    grid->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    // Sets the column and direction that the grid sorts by when ShowTestRows turns sorting back
    // on.
    grid->horizontalHeader()->setSortIndicator(1, Qt::AscendingOrder);
    grid->horizontalHeader()->setSortIndicatorShown(true);
    grid->horizontalHeader()->setHighlightSections(false);
    // Row height follows the grid's font: a font 16 pixels high gives rows of 24.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 8);
    InstallGridColoring(grid);
}

void TformQVAgentLiteUI::Connect()
{
    // Goes through closeEvent, so leaving from the menu also waits for a running switch or log-on.
    connect(actFileExit(), &QAction::triggered, this, &QWidget::close);
    // The centre index counts only for the web mode; -1 is a filler here.
    connect(actModeLocalService(), &QAction::triggered, this, [this] { RunModeAction(smLocal, -1); });
    connect(actModeNetworkService(), &QAction::triggered, this, [this] { RunModeAction(smNetwork, -1); });
    // The single web item serves the one centre there is (tag 0).
    connect(actModeWebService(), &QAction::triggered, this, [this] { RunModeAction(smWeb, 0); });
    connect(actTestsRunSession(), &QAction::triggered, this, [this] { LaunchSelected(); });
    connect(actPreferences(), &QAction::triggered, this, [this] { EditPreferences(); });
    connect(actHelpContents(), &QAction::triggered, this, [] { Guarded([] { ShowHelp(0); }); });
    connect(actHelpLicenseAgreement(), &QAction::triggered, this, [] { Guarded([] { ShowHelp(kLicenseHelpContext); }); });
    connect(actHelpAbout(), &QAction::triggered, this, [] { Guarded([] { ShowAboutBox(); }); });
    connect(actHelpWWW(), &QAction::triggered, this, [] { Guarded([] { OpenWebAddress(kMakerSiteAddress); }); });
    connect(btnLogOn(), &QPushButton::clicked, this, [this] {
        Guarded([this] { modes_.LogOn(); });
        UpdateActions();
    });
    // Enter works through the button, and click() does nothing while the button is disabled, so
    // Enter is ignored during a busy spell.
    connect(editPassword(), &QLineEdit::returnPressed, btnLogOn(), &QPushButton::click);
    connect(editLogin(), &QLineEdit::returnPressed, btnLogOn(), &QPushButton::click);
    // activated comes only from a choice made by the user, so setting the index in code does not
    // report a new participant.
    connect(cbUsers(), &QComboBox::activated, this, [this](int) { modes_.ParticipantChanged(); });

    QTableWidget *grid = gridTests();
    // In network mode the data set of tests has to follow the grid, so its record is moved to
    // match the new row.
    connect(grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (modes_.ServiceMode() == smNetwork)
            Guarded([this, row] { SyncDataSetToGridRow(gridTests(), dmDB.TestsDataSet.get(), row, {}); });
        UpdateActions();
    });
    connect(grid, &QTableWidget::itemSelectionChanged, this, [this] { UpdateActions(); });
    // A key below zero means that no row is selected.
    connect(grid, &QTableWidget::cellDoubleClicked, this, [this](int, int) {
        if (gridTests()->rowCount() > 0 && SelectedTestKey() >= 0)
            LaunchSelected();
    });
    // After a sort the selected row is brought into view again.
    connect(grid->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int, Qt::SortOrder) {
        // Put off to the next turn of the event loop, so that the sort started by the same signal
        // has finished and currentRow() gives the row's new place. The context object drops the
        // call if the window is gone by then.
        QTimer::singleShot(0, this, [this] { SelectGridRow(gridTests(), gridTests()->currentRow()); });
    });
    connect(pagesService(), &QStackedWidget::currentChanged, this, [this](int) { UpdateActions(); });
}

// ---------------------------------------------------------------------------------------
// First show and close

void TformQVAgentLiteUI::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Show events come again each time the window is hidden and shown; the start work belongs to
    // the first one only.
    if (shown_)
        return;
    // Set before FormShow, so a show event arriving during that work cannot start it a second
    // time. FormClose also reads it.
    shown_ = true;
    FormShow();
}

void TformQVAgentLiteUI::FormShow()
{
    placement_.Restore(this);
    RestoreGridLayout(gridTests(), placement_);
    Guarded([] { CreateImageView(); });
    if (!CheckRequiredFolders()) {
        // The run ends: the window closes once the show is over.
        startFailed_ = true;
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    // There may be no dialogs form, in which case nothing is set.
    if (TCommDlgsForm *dialogs = CommDlgsForm())
        dialogs->SetInitialFolders();
}

// A close during a busy spell is refused and remembered in closePending_. SetBusy(false) then
// queues a new close(), which comes through here again with busy_ cleared and is accepted.
void TformQVAgentLiteUI::closeEvent(QCloseEvent *event)
{
    if (busy_) {
        // A switch or a log-on lets messages run meanwhile: the window closes once it is
        // done, never under it.
        closePending_ = true;
        event->ignore();
        return;
    }
    // Keeps the closing work to one run, even if the window receives further close events.
    if (!closed_) {
        closed_ = true;
        FormClose();
    }
    event->accept();
}

void TformQVAgentLiteUI::FormClose()
{
    // A window that was never shown has not restored its placement, and saving it would overwrite
    // the stored one with the form's defaults.
    if (shown_) {
        placement_.Save(this);
        SaveGridLayout(gridTests(), placement_);
    }
    // From here on a test registered by the catalogue must not reach modes_, which is about to
    // close.
    SetTestsRegisteredHandler({});
    Guarded([this] { modes_.Close(); });
    // A block of its own, so the other windows are freed even when closing the modes fails.
    Guarded([] {
        FreeAboutBox();
        FreeDirectWindow();
        FreeImageView();
        // Every help window goes with the main window (one left open would keep the
        // program running).
        DoneHtmlHelp();
    });
}

// ---------------------------------------------------------------------------------------
// Hints and progress

bool TformQVAgentLiteUI::event(QEvent *event)
{
    // Taken here and not passed on: QMainWindow would show the tip as a temporary status bar
    // message, which covers the panels while it lasts.
    if (event->type() == QEvent::StatusTip) {
        ShowApplicationHint(static_cast<QStatusTipEvent *>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

// Null for an index outside 0 to 2, and for 2 as well, so callers must test the result.
QLabel *TformQVAgentLiteUI::StatusPanel(int index) const { return index >= 0 && index < 3 ? panels_[index] : nullptr; }

// A text marks the panel as taken by a message: right-aligned, with the icon shown, which makes
// ShowApplicationHint hold back. An empty text gives the panel back to the hints.
void TformQVAgentLiteUI::SetStatusMessage(const QString &text)
{
    statusCaption_ = text;
    panels_[1]->setText(text);
    const bool message = !text.isEmpty();
    panels_[1]->setAlignment((message ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    statusIcon_->setVisible(message);
    // Shown at once: the thread that reports is busy and paints nothing meanwhile.
    StatusBar()->repaint();
}

void TformQVAgentLiteUI::ShowApplicationHint(const QString &hint)
{
    // isVisibleTo asks whether the icon would be seen if the status bar were, so the answer is
    // right even while the window itself is hidden.
    if (statusIcon_->isVisibleTo(StatusBar()))
        return; // a progress message stays
    panels_[1]->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panels_[1]->setText(hint);
}

void TformQVAgentLiteUI::ProgressBegin(const QString &caption, int maximum)
{
    SetStatusMessage(caption);
    // With a maximum of zero or less only the caption appears. The bar is not shown, and if it was
    // hidden, later steps and positions are ignored.
    if (maximum > 0) {
        progressBar_->setMaximum(maximum);
        progressBar_->setValue(progressBar_->minimum());
        progressBar_->setVisible(true);
    }
    StatusBar()->repaint();
}

void TformQVAgentLiteUI::ProgressStep()
{
    if (!progressBar_->isVisibleTo(StatusBar()))
        return;
    // Held at the maximum, so extra steps leave the bar full: with 5 of 5 done, one more step
    // stays at 5.
    progressBar_->setValue(std::min(progressBar_->value() + 1, progressBar_->maximum()));
    StatusBar()->repaint();
}

void TformQVAgentLiteUI::ProgressSetPosition(int position)
{
    if (!progressBar_->isVisibleTo(StatusBar()))
        return;
    // Not clamped here; Qt's progress bar ignores a value outside its range and keeps the old one.
    progressBar_->setValue(position);
    StatusBar()->repaint();
}

// Also ends a run that had only a caption: the message is always cleared, the bar is reset only if
// it was shown.
void TformQVAgentLiteUI::ProgressEnd()
{
    SetStatusMessage(QString());
    if (progressBar_->isVisibleTo(StatusBar())) {
        progressBar_->setValue(progressBar_->minimum());
        progressBar_->setVisible(false);
    }
    StatusBar()->repaint();
}

// ---------------------------------------------------------------------------------------
// The view of the modes

void TformQVAgentLiteUI::ShowServicePage(int page)
{
    pagesService()->setCurrentIndex(page);
    if (page == kLogOnPage) {
        // The focus goes to the field of the identity page now showing, so ShowIdentityPage has to
        // be called before this method for the focus to land correctly.
        QWidget *first = pagesIdentity()->currentIndex() == kParticipantsPage ? static_cast<QWidget *>(cbUsers())
                                                                               : static_cast<QWidget *>(editLogin());
        first->setFocus();
    } else {
        gridTests()->setFocus();
    }
    // Needed although currentChanged also leads to UpdateActions: that signal is not sent when the
    // page was already the current one.
    UpdateActions();
}

int TformQVAgentLiteUI::ServicePage() const { return pagesService()->currentIndex(); }

void TformQVAgentLiteUI::CheckModeAction(int mode)
{
    // The mode number is used as the index, so this order must match the numbering of the modes.
    QAction *actions[] = {actModeLocalService(), actModeNetworkService(), actModeWebService()};
    if (mode >= 0 && mode < 3)
        actions[mode]->setChecked(true);
    // setChecked does not send triggered, so marking a mode here cannot start another switch. A
    // number outside the array changes no mode button, but the centre marks are still refreshed.
    UpdateCentreChecks();
}

int TformQVAgentLiteUI::CheckedModeAction() const
{
    if (actModeNetworkService()->isChecked())
        return smNetwork;
    if (actModeWebService()->isChecked())
        return smWeb;
    // Local is the answer whenever neither of the other two is checked.
    return smLocal;
}

// Replaces all rows and selects the first in sorted order. The count panel is left alone;
// UpdateTestCount refreshes it.
void TformQVAgentLiteUI::ShowTestRows(const std::vector<TTestGridRow> &rows)
{
    QTableWidget *grid = gridTests();
    ClearGrid(grid);
    {
        // Sorting must be off while the rows are filled: otherwise writing a name could move row i
        // at once, and later writes by index would land on another row.
        const bool sorting = grid->isSortingEnabled();
        grid->setUpdatesEnabled(false);
        grid->setSortingEnabled(false);
        grid->setRowCount(int(rows.size()));
        for (int i = 0; i < int(rows.size()); ++i) {
            auto *key = new QTableWidgetItem(QString::number(rows[size_t(i)].Key));
            grid->setItem(i, 0, key);
            // Ties the key to the row itself. After sorting, a grid row no longer matches its
            // index in rows, so the selected test is found through this binding.
            SetGridRowBinding(grid, i, rows[size_t(i)].Key);
            grid->setItem(i, 1, new QTableWidgetItem(rows[size_t(i)].Name));
        }
        // Turning sorting back on sorts the filled rows at once by the heading's indicator.
        grid->setSortingEnabled(sorting);
        grid->setUpdatesEnabled(true);
    }
    if (grid->rowCount() > 0)
        SelectGridRow(grid, 0);
    UpdateActions();
}

int TformQVAgentLiteUI::TestRowCount() const { return gridTests()->rowCount(); }

// Returns the key bound to the first selected row, or -1 when nothing is selected. Zero is a valid
// key, so callers test for a value below zero.
int TformQVAgentLiteUI::SelectedTestKey() const
{
    const QTableWidget *grid = gridTests();
    const QModelIndexList rows = grid->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return -1;
    return GridRowBinding(grid, rows.front().row());
}

void TformQVAgentLiteUI::UpdateTestCount() { panels_[0]->setText(QString::number(gridTests()->rowCount())); }

void TformQVAgentLiteUI::SetParticipants(const QStringList &names)
{
    QComboBox *list = cbUsers();
    const QSignalBlocker block(list);
    list->clear();
    list->addItems(names);
    // Adding items to an empty list makes the first one current; -1 undoes this, so nobody is
    // chosen in advance. The blocker keeps these steps from being reported as changes.
    list->setCurrentIndex(-1);
}

int TformQVAgentLiteUI::SelectedParticipant() const { return cbUsers()->currentIndex(); }

void TformQVAgentLiteUI::SelectParticipant(int index)
{
    const QSignalBlocker block(cbUsers());
    // An index of -1 clears the choice. No signal is sent, so modes_ is not called back.
    cbUsers()->setCurrentIndex(index);
}

QString TformQVAgentLiteUI::LoginText() const { return editLogin()->text(); }
QString TformQVAgentLiteUI::PasswordText() const { return editPassword()->text(); }
void TformQVAgentLiteUI::SetLoginText(const QString &text) { editLogin()->setText(text); }
void TformQVAgentLiteUI::SetPasswordText(const QString &text) { editPassword()->setText(text); }
void TformQVAgentLiteUI::ShowIdentityPage(int page) { pagesIdentity()->setCurrentIndex(page); }

void TformQVAgentLiteUI::ShowServiceCaption(const QString &service, const QString &centre)
{
    labelServiceName()->setText(service);
    labelDistantCenter()->setText(centre);
    // An empty centre name hides the label, as in the modes without a centre.
    labelDistantCenter()->setVisible(!centre.isEmpty());
}

void TformQVAgentLiteUI::SetBusy(bool busy)
{
    busy_ = busy;
    UpdateActions();
    if (!busy_ && closePending_) {
        closePending_ = false;
        // Queued rather than called directly, because the code that just ended its busy spell is
        // still running further up the stack and must return before the window closes.
        QTimer::singleShot(0, this, [this] { close(); });
    }
}

// ---------------------------------------------------------------------------------------
// Actions

void TformQVAgentLiteUI::SetLaunchHandler(TLaunchHandler handler)
{
    launch_ = std::move(handler);
    // Launching is enabled only with a handler present, so setting or removing one has to refresh
    // the actions.
    UpdateActions();
}

void TformQVAgentLiteUI::InstallSessionLauncher()
{
    // A second call does nothing: the host, the flow and the launcher are made once.
    if (launcher_)
        return;
    // Built in order of dependence: the flow refers to the host, and the launcher to both. They
    // must stay alive as long as the launch handler can be called.
    launcherHost_ = std::make_unique<TAgentLauncherHost>(modes_, *this, [this] { return SelectedTestName(); });
    flow_ = std::make_unique<TSessionFlow>(*launcherHost_, [this](int index) { modes_.SetResumeIndex(index); });
    launcher_ = std::make_unique<TTestLauncher>(*launcherHost_, *flow_);
    SetLaunchHandler([this] { launcher_->actTestsRunSessionExecute(); });
}

QString TformQVAgentLiteUI::SelectedTestName() const
{
    // Goes by the current row, with an empty name when there is none or it has no name item.
    // SelectedTestKey goes by the selection instead.
    const int row = gridTests()->currentRow();
    const QTableWidgetItem *item = row >= 0 ? gridTests()->item(row, 1) : nullptr;
    return item ? item->text() : QString();
}

void TformQVAgentLiteUI::UpdateActions()
{
    if (!modeGroup_)
        return; // still being made
    const bool free = !busy_;
    const int centres = WebCenters.Count();
    actModeLocalService()->setEnabled(free);
    actModeNetworkService()->setEnabled(free && modes_.NetworkModeAvailable());
    // With no centre the single web item is visible but disabled, with one it is enabled, and with
    // two or more it gives way to the menus of centres.
    actModeWebService()->setVisible(centres < 2);
    actModeWebService()->setEnabled(free && centres > 0);
    mbsubmenuModeWebService()->menuAction()->setVisible(centres > 1);
    tbCentresAction_->setVisible(centres > 1);
    mbsubmenuModeWebService()->setEnabled(free);
    tbsubmenuModeWebService_->setEnabled(free);
    // as_const keeps the loop from detaching, and so copying, the shared list.
    for (QAction *item : std::as_const(centreItems_))
        item->setEnabled(free);
    btnLogOn()->setEnabled(free);
    actTestsRunSession()->setEnabled(bool(launch_) && modes_.CanLaunch());
    actPreferences()->setEnabled(free);
}

// Qt has already checked the clicked item when this runs. After a failed or refused switch the
// check is therefore put back from ServiceMode(), unless modes_ is still busy with another switch.
void TformQVAgentLiteUI::RunModeAction(int mode, int centreIndex)
{
    Guarded([&] {
        if (mode == smLocal)
            modes_.ModeLocal();
        else if (mode == smNetwork)
            modes_.ModeNetwork();
        else
            modes_.ModeWeb(centreIndex);
    });
    // A refused switch (busy, say) leaves the check on the mode in force.
    if (!modes_.Busy())
        CheckModeAction(modes_.ServiceMode());
    UpdateActions();
}

void TformQVAgentLiteUI::CentreItemTriggered(int centreIndex)
{
    // The centre items are not in the exclusive mode group. Checking the web action by hand
    // unchecks the other modes.
    actModeWebService()->setChecked(true);
    RunModeAction(smWeb, centreIndex);
}

void TformQVAgentLiteUI::UpdateCentreChecks()
{
    // Outside the web mode the value is -1. Items are numbered from 0, so none matches and all are
    // unchecked.
    const int current = modes_.ServiceMode() == smWeb ? modes_.CurrentCenter() : -1;
    for (QAction *item : std::as_const(centreItems_))
        item->setChecked(item->data().toInt() == current);
    // The toolbar's centre button stands for the web mode when there are several centres:
    // it shows the mode in force as the single mode buttons do.
    tbCentresAction_->setCheckable(true);
    // Set again on each call, since a click on a checkable item has already toggled it.
    tbCentresAction_->setChecked(current >= 0);
}

void TformQVAgentLiteUI::BuildWebCentersMenu()
{
    tbsubmenuModeWebService_->clear();
    mbsubmenuModeWebService()->clear();
    // The items belong to the window, not to the menus, so clearing the menus does not delete
    // them. deleteLater waits for the event loop, so an item whose signal is still being handled
    // is not destroyed under it.
    for (QAction *item : std::as_const(centreItems_))
        item->deleteLater();
    centreItems_.clear();
    const QIcon picture = GlyphIcon(TGlyph::Globe);
    // Each centre gets one action placed in both menus, so its check and enabled state always
    // agree between them.
    for (int i = 0; i < WebCenters.Count(); ++i) {
        auto *item = new QAction(picture, WebCenters.Items(i)->Name, this);
        // The number is the position in WebCenters, so the menus must be rebuilt whenever that
        // list changes.
        item->setData(i);
        item->setCheckable(true);
        item->setStatusTip(WebCenters.Items(i)->GetDisplayName());
        connect(item, &QAction::triggered, this, [this, i] { CentreItemTriggered(i); });
        tbsubmenuModeWebService_->addAction(item);
        mbsubmenuModeWebService()->addAction(item);
        centreItems_.append(item);
    }
    UpdateCentreChecks();
    UpdateActions();
}

void TformQVAgentLiteUI::LaunchSelected()
{
    // A double click reaches this method without passing the launch action, so the action being
    // disabled is not enough and the conditions are tested again below.
    UpdateActions();
    if (!launch_ || !modes_.CanLaunch())
        return;
    Guarded([this] { launch_(); });
    UpdateActions();
}

void TformQVAgentLiteUI::EditPreferences()
{
    if (busy_)
        return;
    // A return from inside leaves only the lambda, so UpdateActions still runs when the dialog
    // reports no change.
    Guarded([this] {
        // The dialog's Apply shows the new look on this window at once.
        if (!OpenPreferences([this] { ApplyCommonSettings(this); }))
            return;
        // The dialog replaced the centres' items: the current centre is found again
        // before the menus are built over them.
        modes_.PreferencesChanged();
        BuildWebCentersMenu();
        ApplyCommonSettings(this);
    });
    UpdateActions();
}

// ---------------------------------------------------------------------------------------
// Controls

QMenuBar *TformQVAgentLiteUI::ToolbarMenu() const { return ui_->ToolbarMenu; }
// The accessors hand out pointers to objects that the window owns through Qt's parent tree; they
// are valid only while the window exists.
QToolBar *TformQVAgentLiteUI::ToolbarTesting() const { return ui_->ToolbarTesting; }
QMenu *TformQVAgentLiteUI::mbsubmenuModeWebService() const { return ui_->mbsubmenuModeWebService; }
QStackedWidget *TformQVAgentLiteUI::pagesService() const { return ui_->pagesService; }
QStackedWidget *TformQVAgentLiteUI::pagesIdentity() const { return ui_->pagesIdentity; }
QLabel *TformQVAgentLiteUI::labelServiceName() const { return ui_->labelServiceName; }
QLabel *TformQVAgentLiteUI::labelDistantCenter() const { return ui_->labelDistantCenter; }
QComboBox *TformQVAgentLiteUI::cbUsers() const { return ui_->cbUsers; }
QLineEdit *TformQVAgentLiteUI::editLogin() const { return ui_->editLogin; }
QLineEdit *TformQVAgentLiteUI::editPassword() const { return ui_->editPassword; }
QPushButton *TformQVAgentLiteUI::btnLogOn() const { return ui_->btnLogOn; }
QTableWidget *TformQVAgentLiteUI::gridTests() const { return ui_->gridTests; }
QStatusBar *TformQVAgentLiteUI::StatusBar() const { return ui_->StatusBar; }
// An action may stand in a menu and on the toolbar at once; its text, check and enabled state are
// set once on the action and appear in both.
QAction *TformQVAgentLiteUI::actPreferences() const { return ui_->actPreferences; }
QAction *TformQVAgentLiteUI::actFileExit() const { return ui_->actFileExit; }
QAction *TformQVAgentLiteUI::actModeLocalService() const { return ui_->actModeLocalService; }
QAction *TformQVAgentLiteUI::actModeNetworkService() const { return ui_->actModeNetworkService; }
QAction *TformQVAgentLiteUI::actModeWebService() const { return ui_->actModeWebService; }
QAction *TformQVAgentLiteUI::actTestsRunSession() const { return ui_->actTestsRunSession; }
QAction *TformQVAgentLiteUI::actHelpContents() const { return ui_->actHelpContents; }
QAction *TformQVAgentLiteUI::actHelpAbout() const { return ui_->actHelpAbout; }
QAction *TformQVAgentLiteUI::actHelpLicenseAgreement() const { return ui_->actHelpLicenseAgreement; }
QAction *TformQVAgentLiteUI::actHelpWWW() const { return ui_->actHelpWWW; }

} // namespace quorvina
