/*
 * Lets the user edit the program's preferences in a modal dialog that works on copies until OK or
 * Apply. LoadControls moves AppSettings and the centres into the controls, StoreControls moves
 * everything back, and EditPreferences runs the two around exec. Apply, and style changes while
 * automatic apply is on, go through btnApplyClick, which stores and then calls the caller's
 * callback. Test files enter through RegisterTestFile while a dialog is open, or through
 * RegisterDownloadedTests straight into the file storage when none is. LoadControls has to run
 * before StoreControls, because the copy of the centres is filled only there.
 */
#include "shell/fQVAgentConfig.h"

#include "foundation/NVErrors.h"
#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"
#include "foundation/UiHooks.h"
#include "session/UGridViewProcessing.h"
#include "session/fAskPassword.h"
#include "session/fSetPassword.h"
#include "shell/UCommDlgs.h"
#include "shell/UDecorColors.h"
#include "shell/UDecorWidgets.h"
#include "shell/UFormAppearance.h"
#include "shell/UViewHelpers.h"
#include "shell/fQuorvinaDirect.h"
#include "testmodel/QVCenterFiles.h"
#include "testmodel/QVDef.h"
#include "testmodel/QVSettings.h"
#include "testmodel/QVTest.h"
#include "testmodel/QVTestAccount.h"
#include "testmodel/QVTypes.h"
#include "testmodel/uFileDataStorage.h"

#include "ui_formQVAgentConfig.h"

#include <QAction>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPainter>
#include <QPointer>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTableWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <map>

namespace quorvina {

namespace {

// Holds the page number on each tree node; PageNodeChanged translates it into a page, and the last
// one used is saved under kSelOptionID.
constexpr int kPageRole = Qt::UserRole;
constexpr int kPictureRole = Qt::UserRole + 1;
const QString kSelOptionID = QStringLiteral("SelOptionID");

// Column positions are fixed here and must agree with the columns of gridTests in the form.
constexpr int kTestColumnKey = 0;
constexpr int kTestColumnUsed = 1;
constexpr int kTestColumnName = 2;

// The preferences dialog that is open (one at a time: it runs modally).
QPointer<TQVAgentConfigForm> &OpenDialog()
{
    // A QPointer, so a destroyed dialog cannot be reached through it. The constructor sets it and
    // CatalogueRegisterCallback reads it when a download ends.
    static QPointer<TQVAgentConfigForm> dialog;
    return dialog;
}

TFontCharsetEnumerator &Enumerator()
{
    // Empty until SetFontCharsetEnumerator is called; FillCharsets then falls back to
    // SystemFontCharsets. Setting an empty function brings that fallback back.
    static TFontCharsetEnumerator enumerator;
    return enumerator;
}

// The pictures of the registered tests by State - 1: 0 the file is missing (a red
// cross), 2 the test is usable (a green check mark), 1 (no such state) a grey dot.
QIcon TestStateIcon(int picture)
{
    // State 0 gives -1 and a cell without a picture; State 3 gives 2 and so the check mark.
    if (picture < 0)
        return {};
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (picture == 0) {
        p.setPen(QPen(QColor(0xC8, 0x20, 0x20), 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    } else if (picture == 2) {
        p.setPen(QPen(QColor(0x20, 0x90, 0x30), 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x90, 0x90, 0x90));
        p.drawEllipse(QPointF(8, 8), 3.5, 3.5);
    }
    return QIcon(pixmap);
}

QIcon FontListIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont font;
    font.setBold(true);
    font.setPixelSize(13);
    p.setFont(font);
    p.setPen(QColor(0x20, 0x40, 0x90));
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("A"));
    return QIcon(pixmap);
}

// Sorting off for the lifetime (a sorted grid would move a row while it is filled).
class TSortingOff {
public:
    // Remembers whether sorting was on instead of assuming it, so these guards nest: an inner one
    // finds sorting off and leaves it off, and only the outermost turns it on again.
    explicit TSortingOff(QTableWidget *grid) : grid_(grid), sorting_(grid->isSortingEnabled()) { grid_->setSortingEnabled(false); }
    ~TSortingOff() { grid_->setSortingEnabled(sorting_); }
    TSortingOff(const TSortingOff &) = delete;
    TSortingOff &operator=(const TSortingOff &) = delete;

private:
    QTableWidget *grid_;
    bool sorting_;
};

QString NormalSeparators(QString name)
{
    // Brings both spellings of a path to one form for comparing: "sub\a.test" and "sub/a.test"
    // become equal.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return name;
}

// The settings' odd-row strengths in place of the live ones for the lifetime (the preview
// of the saturation slider computes its colours with the dialog's values).
class TDeltasInForce {
public:
    // Saves the live values before replacing them; the destructor puts them back on every way out
    // of the scope. Copying is disabled because a second copy would restore them twice.
    explicit TDeltasInForce(const std::array<std::int32_t, 12> &deltas) : saved_(AppSettings.OddGridColorDeltas)
    {
        AppSettings.OddGridColorDeltas = deltas;
    }
    ~TDeltasInForce() { AppSettings.OddGridColorDeltas = saved_; }
    TDeltasInForce(const TDeltasInForce &) = delete;
    TDeltasInForce &operator=(const TDeltasInForce &) = delete;

private:
    std::array<std::int32_t, 12> saved_;
};

} // namespace

QString PasswordProtectedPrompt(const QString &what)
{
    return QStringLiteral("%1 защищено паролем.\rПожалуйста, укажите корректный пароль в расположенном ниже поле ввода.").arg(what);
}

QString RegisteringTestCaption(const QString &testName) { return QStringLiteral("Регистрируется тест \"%1\"...").arg(testName); }

const QStringList &LocaleNames()
{
    // The position in this list is what gets saved, as position times 100. Inserting or reordering
    // names would make saved settings point to another locale; new ones can only go at the end.
    static const QStringList names = {
        QStringLiteral("* DEFAULT *"), QStringLiteral("AFRIKAANS"), QStringLiteral("ALBANIAN"), QStringLiteral("ARABIC"),
        QStringLiteral("BASQUE"), QStringLiteral("BELARUSIAN"), QStringLiteral("BULGARIAN"), QStringLiteral("CATALAN"),
        QStringLiteral("CHINESE"), QStringLiteral("CROATIAN"), QStringLiteral("CZECH"), QStringLiteral("DANISH"),
        QStringLiteral("DUTCH"), QStringLiteral("ENGLISH"), QStringLiteral("ESTONIAN"), QStringLiteral("FAEROESE"),
        QStringLiteral("FARSI"), QStringLiteral("FINNISH"), QStringLiteral("FRENCH"), QStringLiteral("GERMAN"),
        QStringLiteral("GREEK"), QStringLiteral("HEBREW"), QStringLiteral("HUNGARIAN"), QStringLiteral("ICELANDIC"),
        QStringLiteral("INDONESIAN"), QStringLiteral("ITALIAN"), QStringLiteral("JAPANESE"), QStringLiteral("KOREAN"),
        QStringLiteral("LATVIAN"), QStringLiteral("LITHUANIAN"), QStringLiteral("NORWEGIAN"), QStringLiteral("POLISH"),
        QStringLiteral("PORTUGUESE"), QStringLiteral("ROMANIAN"), QStringLiteral("RUSSIAN"), QStringLiteral("SERBIAN"),
        QStringLiteral("SLOVAK"), QStringLiteral("SLOVENIAN"), QStringLiteral("SPANISH"), QStringLiteral("SWEDISH"),
        QStringLiteral("THAI"), QStringLiteral("TURKISH"), QStringLiteral("UKRAINIAN"), QStringLiteral("VIETNAMESE")};
    return names;
}

int LocaleEntryOfSetting(int threadLocale)
{
    // 3400 gives entry 34, RUSSIAN. Zero, negative values and numbers past the list, such as 4400
    // with its 44 entries, fall back to entry 0, the default. A remainder is dropped, so 3450 also
    // gives 34.
    if (threadLocale <= 0)
        return 0;
    const int entry = threadLocale / 100;
    return entry < LocaleNames().size() ? entry : 0;
}

// The inverse for whole hundreds: entry 34 gives 3400. A combo box without a selection reports -1
// and is stored as 0, the default.
int LocaleSettingOfEntry(int entry) { return entry <= 0 ? 0 : entry * 100; }

std::vector<TFontCharset> SystemFontCharsets(const QString &family)
{
    // Links Qt's writing systems to the numbers kept in FontCharSet, so Cyrillic becomes 204.
    // Writing systems without an entry are left out of the result.
    static const std::map<QFontDatabase::WritingSystem, int> codes = {
        {QFontDatabase::Latin, 0},
        {QFontDatabase::Greek, 161},
        {QFontDatabase::Cyrillic, 204},
        {QFontDatabase::Hebrew, 177},
        {QFontDatabase::Arabic, 178},
        {QFontDatabase::Thai, 222},
        {QFontDatabase::Vietnamese, 163},
        {QFontDatabase::SimplifiedChinese, 134},
        {QFontDatabase::TraditionalChinese, 136},
        {QFontDatabase::Japanese, 128},
        {QFontDatabase::Korean, 129},
        {QFontDatabase::Symbol, 2},
    };
    std::vector<TFontCharset> sets;
    for (const QFontDatabase::WritingSystem system : QFontDatabase::writingSystems(family)) {
        const auto it = codes.find(system);
        if (it != codes.end())
            sets.push_back({QFontDatabase::writingSystemName(system), it->second});
    }
    return sets;
}

void SetFontCharsetEnumerator(TFontCharsetEnumerator enumerator) { Enumerator() = std::move(enumerator); }

std::vector<TFontCharset> CharsetList(const std::vector<TFontCharset> &offered)
{
    std::vector<TFontCharset> list;
    for (const TFontCharset &set : offered) {
        // The default set is dropped here because it is appended below under its own name; kept,
        // it would appear twice.
        if (set.Code == kMacCharset || set.Code == kDefaultCharset)
            continue;
        // The first name offered for a code wins and later ones with the same code are skipped, so
        // findData on the code has one answer.
        if (std::any_of(list.begin(), list.end(), [&set](const TFontCharset &e) { return e.Code == set.Code; }))
            continue;
        list.push_back(set);
    }
    std::stable_sort(list.begin(), list.end(), [](const TFontCharset &a, const TFontCharset &b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
    // Added after the sort so that it stays last. It also means the list is never empty, and row 0
    // is valid even for a font that offers nothing.
    list.push_back({kDefaultCharsetName, kDefaultCharset});
    return list;
}

// ---------------------------------------------------------------------------------------

TQVAgentConfigForm::TQVAgentConfigForm(TNVCollection<TTestAccount> &testAccounts, TNVCollection<TServerConn> &centers,
                                       std::function<void()> onApply, QWidget *parent)
    : QDialog(parent), OnApply(std::move(onApply)), ui_(std::make_unique<Ui::TQVAgentConfigForm>()),
      testAccounts_(testAccounts), centers_(centers), placement_(QStringLiteral("QVAgentConfigForm"))
{
    ui_->setupUi(this);
    // Registered here so that a download ending while this dialog is open adds its tests to this
    // dialog's copy.
    OpenDialog() = this;
    setWindowTitle(kPreferencesCaption);
    // The starting point for UpdateFontSample, which changes the sample by the difference from the
    // last delta shown.
    ShownFontSizeDelta = AppSettings.FontSizeDelta;
    ApplyPressed = false;

    // The registered tests, as the caller holds them.
    QTableWidget *tests = ui_->gridTests;
    tests->setColumnWidth(kTestColumnKey, 26);
    tests->setColumnWidth(kTestColumnUsed, 56);
    tests->horizontalHeader()->setSectionResizeMode(kTestColumnName, QHeaderView::Stretch);
    tests->verticalHeader()->setDefaultSectionSize(20);
    tests->horizontalHeader()->setSortIndicator(kTestColumnName, Qt::AscendingOrder);
    tests->setSortingEnabled(true);
    InstallGridColoring(tests);
    // From here on the page edits TestsCopy; the caller's collection changes only in
    // StoreControls. The centres get their copy later, in LoadControls.
    TestsCopy.Assign(testAccounts_);
    fillingTests_ = true;
    FillGridFromCollection(tests, &TestsCopy, {}, [this](TNorvaneCollectionItem *item, int row) { FillTestRow(item, row); });
    fillingTests_ = false;

    QTableWidget *servers = ui_->gridServers;
    servers->setColumnHidden(0, true);
    servers->verticalHeader()->setDefaultSectionSize(20);
    InstallGridColoring(servers);

    ui_->cbDecorTheme->addItems(DecorThemeNames);
    QStringList themes;
    FillToolbarThemeNames(themes);
    ui_->cbToolbarTheme->addItems(themes);
    ui_->cbLocale->addItems(LocaleNames());
    ui_->cbFontName->addItems(QFontDatabase::families());
    ui_->btnFillCharsets->setIcon(FontListIcon());
    for (TGradientHeaderPanel *sample : {ui_->panelSampleEven1, ui_->panelSampleOdd, ui_->panelSampleEven2}) {
        SetComponentTag(sample, -100);
        sample->setGradientStartColor(Qt::white);
        sample->setGradientEndColor(Qt::white);
    }

    actQuorvinaChannel_ = new QAction(QStringLiteral("Quorvina Direct"), this);
    actQuorvinaChannel_->setObjectName(QStringLiteral("actQuorvinaChannel"));
    actQuorvinaChannel_->setVisible(false);
    ui_->btnQuorvinaChannel->setDefaultAction(actQuorvinaChannel_);
    ui_->btnQuorvinaChannel->setVisible(false);
    connect(actQuorvinaChannel_, &QAction::triggered, this, &TQVAgentConfigForm::OpenCatalogue);

    // Keeps LiveApply quiet until LoadControls has finished. The handlers are connected below, and
    // a control filled from the settings must not store the others, still unfilled, back.
    ControlsLoaded = false;
    BuildTree();

    // ---- the events
    connect(ui_->ParamTreeView, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *node) { PageNodeChanged(node); });
    connect(ui_->cbUseSettingsPassword, &QCheckBox::toggled, ui_->btnSettingsPassword, &QWidget::setEnabled);
    connect(ui_->btnSettingsPassword, &QPushButton::clicked, this, [this] { EditPassword(SettingsPassword); });
    connect(ui_->cbDecorTheme, &QComboBox::currentIndexChanged, this, &TQVAgentConfigForm::DecorThemeChanged);
    connect(ui_->cbToolbarTheme, &QComboBox::currentIndexChanged, this, &TQVAgentConfigForm::LiveApply);
    connect(ui_->cbOddItemColoring, &QCheckBox::toggled, this, [this] {
        UpdateSaturationControls();
        LiveApply();
    });
    connect(ui_->sliderSaturation, &QSlider::valueChanged, this, &TQVAgentConfigForm::SaturationChanged);
    // Choosing another family rebuilds the character set list first, since the sets differ by
    // font. Typing in the box, handled below, only redraws the sample; the button refills the list
    // for a typed name.
    connect(ui_->cbFontName, &QComboBox::currentIndexChanged, this, [this] {
        FillCharsets(ui_->cbFontName->currentText());
        UpdateFontSample();
    });
    connect(ui_->cbFontName, &QComboBox::editTextChanged, this, [this] { UpdateFontSample(); });
    connect(ui_->btnFillCharsets, &QToolButton::clicked, this, [this] {
        const QString family = ui_->cbFontName->currentText().trimmed();
        FillCharsets(family);
        ui_->cbCharset->setFont(QFont(family));
        UpdateFontSample();
    });
    connect(ui_->cbCharset, &QComboBox::currentIndexChanged, this, [this] { UpdateFontSample(); });
    connect(ui_->spinFontSizeDelta, &QSpinBox::valueChanged, this, [this] { UpdateFontSample(); });
    connect(ui_->cbSMTPNeedAuthorize, &QCheckBox::toggled, this, [this](bool on) {
        for (QWidget *w : std::initializer_list<QWidget *>{ui_->labelSMTPUserName, ui_->editSMTPUserName, ui_->labelSMTPPassword,
                                                           ui_->editSMTPPassword})
            w->setEnabled(on);
    });

    connect(ui_->btnAddTest, &QPushButton::clicked, this, &TQVAgentConfigForm::AddTests);
    connect(ui_->btnRefreshTests, &QPushButton::clicked, this, &TQVAgentConfigForm::RefreshTests);
    connect(ui_->btnRemoveTest, &QPushButton::clicked, this, &TQVAgentConfigForm::RemoveTest);
    connect(ui_->btnRemoveAllTests, &QPushButton::clicked, this, &TQVAgentConfigForm::RemoveAllTests);
    connect(tests, &QTableWidget::cellChanged, this, &TQVAgentConfigForm::TestCellChanged);
    connect(tests, &QTableWidget::itemSelectionChanged, this, &TQVAgentConfigForm::UpdateTestActions);
    connect(tests, &QTableWidget::cellDoubleClicked, this, [this] { AddTests(); });
    // WidgetShortcut limits the key to the grid that has the focus, so Insert and Delete can be
    // bound to both grids without clashing.
    auto *insertTest = new QShortcut(QKeySequence(Qt::Key_Insert), tests, nullptr, nullptr, Qt::WidgetShortcut);
    connect(insertTest, &QShortcut::activated, this, &TQVAgentConfigForm::AddTests);
    auto *deleteTest = new QShortcut(QKeySequence(Qt::Key_Delete), tests, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteTest, &QShortcut::activated, this, &TQVAgentConfigForm::RemoveTest);

    connect(ui_->btnAddCenter, &QPushButton::clicked, this, &TQVAgentConfigForm::AddCenter);
    connect(ui_->btnRemoveCenter, &QPushButton::clicked, this, &TQVAgentConfigForm::RemoveCenter);
    connect(servers, &QTableWidget::itemSelectionChanged, this, &TQVAgentConfigForm::UpdateCenterActions);
    connect(servers, &QTableWidget::cellDoubleClicked, this, [this] { AddCenter(); });
    auto *insertCenter = new QShortcut(QKeySequence(Qt::Key_Insert), servers, nullptr, nullptr, Qt::WidgetShortcut);
    connect(insertCenter, &QShortcut::activated, this, &TQVAgentConfigForm::AddCenter);
    auto *deleteCenter = new QShortcut(QKeySequence(Qt::Key_Delete), servers, nullptr, nullptr, Qt::WidgetShortcut);
    connect(deleteCenter, &QShortcut::activated, this, &TQVAgentConfigForm::RemoveCenter);

    connect(ui_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui_->btnApply, &QPushButton::clicked, this, &TQVAgentConfigForm::btnApplyClick);
    connect(ui_->btnHelp, &QPushButton::clicked, this, [] { ShowHelp(kPreferencesHelpContext); });
    InstallHelpKey(this, kPreferencesHelpContext);

    ApplyCommonSettings(this);
    // Placed after the tree's handler is connected and the tree is built, since it looks the saved
    // page up among the nodes. With nothing saved, page 1 opens.
    SelectPage(placement_.ReadInteger(kSelOptionID, 1));
    UpdateTestActions();
    UpdateCenterActions();
}

TQVAgentConfigForm::~TQVAgentConfigForm()
{
    // QPointer clears itself only once the base class destructors run; cleared here, the dialog
    // can no longer be found as soon as its own teardown begins. The check leaves another dialog's
    // registration alone.
    if (OpenDialog() == this)
        OpenDialog() = nullptr;
}

// ---- controls

QTreeWidget *TQVAgentConfigForm::ParamTreeView() const { return ui_->ParamTreeView; }
QStackedWidget *TQVAgentConfigForm::nbSettings() const { return ui_->nbSettings; }
QString TQVAgentConfigForm::HeaderText() const { return ui_->panelPageHeader->labelCaption(); }
QCheckBox *TQVAgentConfigForm::cbUseSettingsPassword() const { return ui_->cbUseSettingsPassword; }
QPushButton *TQVAgentConfigForm::btnSettingsPassword() const { return ui_->btnSettingsPassword; }
QLineEdit *TQVAgentConfigForm::editAgentPID() const { return ui_->editAgentPID; }
QComboBox *TQVAgentConfigForm::cbDecorTheme() const { return ui_->cbDecorTheme; }
QComboBox *TQVAgentConfigForm::cbToolbarTheme() const { return ui_->cbToolbarTheme; }
QCheckBox *TQVAgentConfigForm::cbOddItemColoring() const { return ui_->cbOddItemColoring; }
QSlider *TQVAgentConfigForm::sliderSaturation() const { return ui_->sliderSaturation; }
QLabel *TQVAgentConfigForm::labelSaturationValue() const { return ui_->labelSaturationValue; }
TGradientHeaderPanel *TQVAgentConfigForm::panelSampleOdd() const { return ui_->panelSampleOdd; }
QCheckBox *TQVAgentConfigForm::cbAutoApply() const { return ui_->cbAutoApply; }
QComboBox *TQVAgentConfigForm::cbLocale() const { return ui_->cbLocale; }
QComboBox *TQVAgentConfigForm::cbFontName() const { return ui_->cbFontName; }
QComboBox *TQVAgentConfigForm::cbCharset() const { return ui_->cbCharset; }
QSpinBox *TQVAgentConfigForm::spinFontSizeDelta() const { return ui_->spinFontSizeDelta; }
QLabel *TQVAgentConfigForm::labelFontSample() const { return ui_->labelFontSample; }
QTableWidget *TQVAgentConfigForm::gridTests() const { return ui_->gridTests; }
QPushButton *TQVAgentConfigForm::btnAddTest() const { return ui_->btnAddTest; }
QPushButton *TQVAgentConfigForm::btnRefreshTests() const { return ui_->btnRefreshTests; }
QPushButton *TQVAgentConfigForm::btnRemoveTest() const { return ui_->btnRemoveTest; }
QPushButton *TQVAgentConfigForm::btnRemoveAllTests() const { return ui_->btnRemoveAllTests; }
QLineEdit *TQVAgentConfigForm::editSMTPServer() const { return ui_->editSMTPServer; }
QCheckBox *TQVAgentConfigForm::cbSMTPNeedAuthorize() const { return ui_->cbSMTPNeedAuthorize; }
QLineEdit *TQVAgentConfigForm::editSMTPUserName() const { return ui_->editSMTPUserName; }
QLineEdit *TQVAgentConfigForm::editSMTPPassword() const { return ui_->editSMTPPassword; }
QLineEdit *TQVAgentConfigForm::editSMTPFromAddress() const { return ui_->editSMTPFromAddress; }
QLineEdit *TQVAgentConfigForm::editSMTPSuccessMessage() const { return ui_->editSMTPSuccessMessage; }
QTableWidget *TQVAgentConfigForm::gridServers() const { return ui_->gridServers; }
QPushButton *TQVAgentConfigForm::btnAddCenter() const { return ui_->btnAddCenter; }
QPushButton *TQVAgentConfigForm::btnRemoveCenter() const { return ui_->btnRemoveCenter; }
QPushButton *TQVAgentConfigForm::btnOK() const { return ui_->btnOK; }
QPushButton *TQVAgentConfigForm::btnCancel() const { return ui_->btnCancel; }
QPushButton *TQVAgentConfigForm::btnApply() const { return ui_->btnApply; }
QPushButton *TQVAgentConfigForm::btnHelp() const { return ui_->btnHelp; }

// ---- pages

void TQVAgentConfigForm::BuildTree()
{
    // The numbers are page identifiers, not positions, and one of them is saved between runs, so
    // they must not be renumbered. The interface node and its font child share page 2.
    QTreeWidget *tree = ui_->ParamTreeView;
    tree->clear();
    const auto add = [tree](QTreeWidgetItem *parent, const QString &text, int page) {
        auto *node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree);
        node->setText(0, text);
        node->setData(0, kPageRole, page);
        return node;
    };
    add(nullptr, QStringLiteral("Общее"), 0);
    QTreeWidgetItem *face = add(nullptr, QStringLiteral("Интерфейс"), 2);
    add(face, QStringLiteral("Шрифт"), 2);
    add(face, QStringLiteral("Стиль"), 1);
    add(nullptr, QStringLiteral("Локальные тесты"), 3);
    add(nullptr, QStringLiteral("E-Mail-тестирование"), 19);
    add(nullptr, QStringLiteral("Удаленные центры"), 5);
    tree->expandAll();
}

void TQVAgentConfigForm::PageNodeChanged(QTreeWidgetItem *node)
{
    if (!node)
        return;
    // Pages are found by object name, so the order of pages in the form does not matter, but
    // renaming one there breaks its entry here. An unknown number leaves both the page and the
    // header unchanged.
    static const std::map<int, QString> pages = {{0, QStringLiteral("pageGeneral")}, {1, QStringLiteral("pageStyle")},
                                                 {2, QStringLiteral("pageFont")},    {3, QStringLiteral("pageLocalTests")},
                                                 {19, QStringLiteral("pageEMail")},  {5, QStringLiteral("pageCenters")}};
    const auto it = pages.find(node->data(0, kPageRole).toInt());
    if (it == pages.end())
        return;
    if (QWidget *page = ui_->nbSettings->findChild<QWidget *>(it->second))
        ui_->nbSettings->setCurrentWidget(page);
    ui_->panelPageHeader->setLabelCaption(TreeNodePathText(ui_->ParamTreeView, node));
}

void TQVAgentConfigForm::SelectPage(int page)
{
    QTreeWidgetItem *found = nullptr;
    // The iterator visits a parent before its children, so page 2 selects the interface node and
    // not the font node below it.
    for (QTreeWidgetItemIterator it(ui_->ParamTreeView); *it; ++it)
        if ((*it)->data(0, kPageRole).toInt() == page) {
            found = *it;
            break;
        }
    // A saved number that no node carries any more falls back to page 1, the same default that
    // SelectedPage uses when nothing is selected.
    if (!found)
        for (QTreeWidgetItemIterator it(ui_->ParamTreeView); *it; ++it)
            if ((*it)->data(0, kPageRole).toInt() == 1) {
                found = *it;
                break;
            }
    ui_->ParamTreeView->setCurrentItem(found);
    // Called directly because currentItemChanged is not emitted when the node was current already,
    // and the header would then stay unset.
    PageNodeChanged(found);
}

int TQVAgentConfigForm::SelectedPage() const
{
    const QTreeWidgetItem *node = ui_->ParamTreeView->currentItem();
    return node ? node->data(0, kPageRole).toInt() : 1;
}

// ---- the mapping

void TQVAgentConfigForm::LoadControls()
{
    TWaitCursor wait;
    // Setting the controls below fires their handlers. With automatic apply on, each would
    // otherwise store a half-loaded dialog over the live settings. The flag goes up again only on
    // the last line.
    ControlsLoaded = false;
    const TAppSettings &s = AppSettings;
    ui_->cbUseSettingsPassword->setChecked(s.UseNow2);
    ui_->btnSettingsPassword->setEnabled(s.UseNow2);
    SettingsPassword = s.Cond2Value;
    ui_->editAgentPID->setText(s.AgentPID);

    ui_->cbAutoApply->setChecked(s.IsDecorThemeAutoApply);
    // Has to precede the theme selection, whose handler reads deltas_ to position the saturation
    // slider.
    deltas_ = s.OddGridColorDeltas;
    // Entry 0 of the box stands for the random theme, so theme n sits at index n. A number outside
    // 1 to kDecorThemeCount with random off selects kFallbackDecorTheme.
    const int theme = s.DecorThemeRandom ? 0 : (s.DecorTheme >= 1 && s.DecorTheme <= kDecorThemeCount ? s.DecorTheme : kFallbackDecorTheme);
    ui_->cbDecorTheme->setCurrentIndex(theme);
    // Names are matched without letter case. If the saved one is not in the list, the box keeps
    // the entry it has.
    for (int i = 0; i < ui_->cbToolbarTheme->count(); ++i)
        if (ui_->cbToolbarTheme->itemText(i).compare(s.TBXTheme, Qt::CaseInsensitive) == 0) {
            ui_->cbToolbarTheme->setCurrentIndex(i);
            break;
        }
    ui_->cbOddItemColoring->setChecked(s.IsUsingOtherOddItemBrushColor);

    ui_->cbLocale->setCurrentIndex(LocaleEntryOfSetting(s.ThreadLocale));
    {
        // Blocked because choosing a font would refill the character sets and redraw the sample
        // midway; both are done once, below. The edit text is set last so that a font not
        // installed here still shows its saved name.
        QSignalBlocker block(ui_->cbFontName);
        const int font = ui_->cbFontName->findText(s.FontName, Qt::MatchFixedString);
        if (font >= 0)
            ui_->cbFontName->setCurrentIndex(font);
        ui_->cbFontName->setEditText(s.FontName);
    }
    // The list must exist before the saved set can be looked up in it; a set the font does not
    // offer falls back to the first row.
    FillCharsets(s.FontName);
    {
        QSignalBlocker block(ui_->cbCharset);
        const int set = ui_->cbCharset->findData(s.FontCharSet);
        ui_->cbCharset->setCurrentIndex(set >= 0 ? set : 0);
    }
    ui_->spinFontSizeDelta->setValue(s.FontSizeDelta);
    UpdateFontSample();

    ui_->editSMTPServer->setText(s.EMail_SMTPServer);
    ui_->cbSMTPNeedAuthorize->setChecked(s.EMail_SMTPNeedAuthorize);
    for (QWidget *w : std::initializer_list<QWidget *>{ui_->labelSMTPUserName, ui_->editSMTPUserName, ui_->labelSMTPPassword,
                                                       ui_->editSMTPPassword})
        w->setEnabled(s.EMail_SMTPNeedAuthorize);
    ui_->editSMTPUserName->setText(s.EMail_SMTPUserName);
    ui_->editSMTPPassword->setText(s.EMail_SMTPPassword);
    ui_->editSMTPFromAddress->setText(s.EMail_SMTPFromAddress);
    ui_->editSMTPSuccessMessage->setText(s.EMail_SMTPSuccessMessage);

    CentersCopy.Assign(centers_);
    FillGridFromCollection(ui_->gridServers, &CentersCopy, {},
                           [this](TNorvaneCollectionItem *item, int row) { FillServerRow(item, row); });
    // Selects the last centre; the buttons are updated further down, after the selection is in
    // place.
    SelectGridRow(ui_->gridServers, ui_->gridServers->rowCount() - 1);

    UpdateSaturationControls();
    UpdateTestActions();
    UpdateCenterActions();
    ControlsLoaded = true;
}

void TQVAgentConfigForm::StoreControls()
{
    TWaitCursor wait;
    TAppSettings &s = AppSettings;
    // A password is asked only when there is one to ask for: the switch without a password
    // would lock the preferences for good.
    s.Cond2Value = SettingsPassword;
    // Uses the password held by the dialog, not the switch alone: ticked with an empty password it
    // is stored as off.
    s.UseNow2 = ui_->cbUseSettingsPassword->isChecked() && !SettingsPassword.isEmpty();
    s.AgentPID = ui_->editAgentPID->text();

    s.IsDecorThemeAutoApply = ui_->cbAutoApply->isChecked();
    const int theme = ui_->cbDecorTheme->currentIndex();
    // Index 0, or no selection, means random. A theme is picked on every store, so with that entry
    // chosen each Apply may change the colours again.
    s.DecorThemeRandom = theme <= 0;
    if (theme <= 0)
        PickRandomDecorTheme();
    else
        s.DecorTheme = theme;
    if (ui_->cbToolbarTheme->currentIndex() >= 0)
        s.TBXTheme = ui_->cbToolbarTheme->currentText();
    s.IsUsingOtherOddItemBrushColor = ui_->cbOddItemColoring->isChecked();
    s.OddGridColorDeltas = deltas_;
    // The same values are kept in two forms, an array and a joined one; they are written together
    // so that they agree.
    s.OddGridColorDelta = JoinOddGridColorDelta(deltas_);

    s.ThreadLocale = LocaleSettingOfEntry(ui_->cbLocale->currentIndex());
    const QString font = ui_->cbFontName->currentText().trimmed();
    // An emptied font box keeps the previous font name instead of storing a blank one.
    if (!font.isEmpty())
        s.FontName = font;
    s.FontCharSet = ui_->cbCharset->currentIndex() >= 0 ? ui_->cbCharset->currentData().toInt() : kDefaultCharset;
    s.FontSizeDelta = ui_->spinFontSizeDelta->value();

    s.EMail_SMTPServer = ui_->editSMTPServer->text();
    s.EMail_SMTPNeedAuthorize = ui_->cbSMTPNeedAuthorize->isChecked();
    s.EMail_SMTPUserName = ui_->editSMTPUserName->text();
    s.EMail_SMTPPassword = ui_->editSMTPPassword->text();
    s.EMail_SMTPFromAddress = ui_->editSMTPFromAddress->text();
    s.EMail_SMTPSuccessMessage = ui_->editSMTPSuccessMessage->text();

    // The caller's collections receive the edited copies here, on Apply as well as on OK. Until
    // then a cancel leaves them untouched.
    centers_.Assign(CentersCopy);
    testAccounts_.Assign(TestsCopy);
}

void TQVAgentConfigForm::btnApplyClick()
{
    // Without a callback nothing is stored and ApplyPressed stays false, so a later cancel has
    // nothing to undo.
    if (!OnApply)
        return;
    // Tells EditPreferences that live settings were changed, so it reloads the saved ones if the
    // dialog is then cancelled.
    ApplyPressed = true;
    StoreControls();
    OnApply();
}

void TQVAgentConfigForm::LiveApply()
{
    // Both conditions matter: the tick is the user's choice, and ControlsLoaded rules out signals
    // raised by LoadControls itself.
    if (ui_->cbAutoApply->isChecked() && ControlsLoaded)
        btnApplyClick();
}

// ---- style

bool TQVAgentConfigForm::SaturationShown() const
{
    // Index 0 is the random theme, which has no strength of its own to edit, so the slider is
    // hidden for it.
    return ui_->cbOddItemColoring->isChecked() && ui_->cbDecorTheme->currentIndex() > 0;
}

void TQVAgentConfigForm::DecorThemeChanged()
{
    UpdateSaturationControls();
    LiveApply();
}

void TQVAgentConfigForm::UpdateSaturationControls()
{
    const bool shown = SaturationShown();
    for (QWidget *w : std::initializer_list<QWidget *>{ui_->labelSaturation, ui_->sliderSaturation, ui_->labelSaturationValue,
                                                       ui_->panelSampleEven1, ui_->panelSampleOdd, ui_->panelSampleEven2})
        w->setVisible(shown);
    if (!shown)
        return;
    const int theme = ui_->cbDecorTheme->currentIndex();
    {
        // Moving the slider from code must not count as a user's change: SaturationChanged would
        // write the strength back and might apply the dialog. The label and the samples are
        // therefore updated by hand below.
        QSignalBlocker block(ui_->sliderSaturation);
        // The slider shows the opposite of the stored strength: a delta of 30 puts it at 70.
        // Themes are numbered from 1 and the array from 0, hence the minus one.
        ui_->sliderSaturation->setValue(100 - deltas_[size_t(theme - 1)]);
    }
    ui_->labelSaturationValue->setText(QString::number(ui_->sliderSaturation->value()) + QStringLiteral(" %"));
    UpdateSamples();
}

void TQVAgentConfigForm::SaturationChanged(int value)
{
    ui_->labelSaturationValue->setText(QString::number(value) + QStringLiteral(" %"));
    const int theme = ui_->cbDecorTheme->currentIndex();
    // The strength is kept per theme, so each keeps its own while the user switches between them.
    // Slider 70 on theme 3 stores 30 in deltas_[2].
    if (theme >= 1 && theme <= kDecorThemeCount)
        deltas_[size_t(theme - 1)] = 100 - value;
    UpdateSamples();
    LiveApply();
}

void TQVAgentConfigForm::UpdateSamples()
{
    const int theme = ui_->cbDecorTheme->currentIndex();
    std::optional<TDecorPalette> palette;
    {
        // The colours are computed from the live settings, so the dialog's values are lent to them
        // for this block only. The braces put the old ones back before anything else runs.
        TDeltasInForce deltas(deltas_);
        palette = ComputeDecorColors(theme);
    }
    // No palette for this theme: the sample keeps its former colour.
    if (!palette)
        return;
    ui_->panelSampleOdd->setGradientStartColor(Qt::white);
    ui_->panelSampleOdd->setGradientEndColor(ToQColor(palette->OddItemBrushColor));
}

// ---- font

void TQVAgentConfigForm::FillCharsets(const QString &family)
{
    // Read before the box is cleared, so that the user's choice can be found again by its code
    // after the list is rebuilt for another font.
    const QVariant previous = ui_->cbCharset->currentData();
    const TFontCharsetEnumerator &enumerator = Enumerator();
    const std::vector<TFontCharset> list = CharsetList(enumerator ? enumerator(family.trimmed()) : SystemFontCharsets(family.trimmed()));
    // Clearing and refilling would redraw the sample for every intermediate state; callers update
    // it once afterwards.
    QSignalBlocker block(ui_->cbCharset);
    ui_->cbCharset->clear();
    for (const TFontCharset &set : list)
        ui_->cbCharset->addItem(set.Name, set.Code);
    // On the first fill there is no earlier choice and the value is invalid. That case, and a set
    // the new font lacks, select the first row.
    const int again = previous.isValid() ? ui_->cbCharset->findData(previous) : -1;
    ui_->cbCharset->setCurrentIndex(again >= 0 ? again : 0);
}

void TQVAgentConfigForm::UpdateFontSample()
{
    QLabel *sample = ui_->labelFontSample;
    QFont font = sample->font();
    const QString family = ui_->cbFontName->currentText().trimmed();
    if (!family.isEmpty())
        font.setFamily(family);
    const int delta = ui_->spinFontSizeDelta->value();
    // pointSize is -1 for a font sized in pixels, and such a font keeps its size.
    if (delta != ShownFontSizeDelta && font.pointSize() > 0) {
        // Applies only the change since the last call, because the sample already includes the
        // earlier delta: at 9 points, going from 1 to 3 gives 9 + 3 - 1 = 11. The floor of 1 is
        // there because Qt rejects sizes of zero or less.
        font.setPointSize(std::max(1, font.pointSize() + delta - ShownFontSizeDelta));
        ShownFontSizeDelta = delta;
    }
    sample->setFont(font);
}

// ---- local tests

TTestAccount *TQVAgentConfigForm::AccountOfRow(int row) const
{
    // The user can sort the grid, so a row number says nothing about the position in TestsCopy;
    // the index bound to the row does. A row without a valid index yields nullptr, which callers
    // must expect.
    const int binding = GridRowBinding(ui_->gridTests, row);
    return binding >= 0 && binding < TestsCopy.Count() ? TestsCopy.Items(binding) : nullptr;
}

void TQVAgentConfigForm::FillTestRow(TNorvaneCollectionItem *item, int row)
{
    QTableWidget *grid = ui_->gridTests;
    // A negative row means the row in use: the first selected one, or the current one when nothing
    // is selected.
    if (row < 0) {
        const QModelIndexList selected = grid->selectionModel()->selectedRows();
        row = selected.isEmpty() ? grid->currentRow() : selected.front().row();
    }
    auto *account = dynamic_cast<TTestAccount *>(item);
    if (!account || row < 0 || row >= grid->rowCount())
        return;
    // The previous value is restored at the end instead of false, so a caller that raised the flag
    // around several rows keeps it raised.
    const bool wasFilling = fillingTests_;
    fillingTests_ = true;
    // Setting a cell in a sorted grid can move its row at once, and the remaining cells would land
    // in another test's row. Sorting resumes when the function returns.
    TSortingOff sorting(grid);
    auto *key = grid->item(row, kTestColumnKey);
    // Existing cells are reused, so refreshing a row changes its contents without replacing its
    // items; only a new row gets new ones.
    if (!key) {
        key = new QTableWidgetItem;
        grid->setItem(row, kTestColumnKey, key);
    }
    key->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    key->setData(kPictureRole, account->State - 1);
    key->setIcon(TestStateIcon(account->State - 1));
    // Ties the row to the account's position in its collection, which AccountOfRow reads back.
    SetGridRowBinding(grid, row, account->Index());
    auto *used = grid->item(row, kTestColumnUsed);
    if (!used) {
        used = new QTableWidgetItem;
        grid->setItem(row, kTestColumnUsed, used);
    }
    // Only this cell can be ticked; the others lack the checkable flag, and none can be edited as
    // text.
    used->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    used->setCheckState(account->IsUsing ? Qt::Checked : Qt::Unchecked);
    auto *name = grid->item(row, kTestColumnName);
    if (!name) {
        name = new QTableWidgetItem;
        grid->setItem(row, kTestColumnName, name);
    }
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    name->setText(account->TestName);
    fillingTests_ = wasFilling;
}

void TQVAgentConfigForm::TestCellChanged(int row, int column)
{
    // cellChanged fires for changes made by code too. The flag separates those from a user's tick,
    // and only the tick column holds something to take over.
    if (fillingTests_ || column != kTestColumnUsed)
        return;
    TTestAccount *account = AccountOfRow(row);
    const QTableWidgetItem *cell = ui_->gridTests->item(row, column);
    // Changes the dialog's copy; the caller's account follows on OK or Apply.
    if (account && cell)
        account->IsUsing = cell->checkState() == Qt::Checked;
}

int TQVAgentConfigForm::FindTestRow(const QString &relativeName)
{
    // Returns the position in TestsCopy, not the grid row, or -1. As a side effect it selects the
    // matching row, so a user who adds a test twice sees the one already there. Case and the kind
    // of separator are ignored.
    const QString wanted = NormalSeparators(relativeName);
    for (int i = 0; i < TestsCopy.Count(); ++i) {
        if (NormalSeparators(TestsCopy.Items(i)->FileName).compare(wanted, Qt::CaseInsensitive) != 0)
            continue;
        for (int row = 0; row < ui_->gridTests->rowCount(); ++row)
            if (GridRowBinding(ui_->gridTests, row) == i)
                SelectGridRow(ui_->gridTests, row);
        return i;
    }
    return -1;
}

bool TQVAgentConfigForm::IsTestRegistered(const QString &tid) const
{
    // Compares by TID, which catches a registered test that comes back under another file name;
    // FindTestRow catches the same file name.
    for (int i = 0; i < TestsCopy.Count(); ++i)
        if (TestsCopy.Items(i)->TID == tid)
            return true;
    return false;
}

namespace {

bool AskRegistrationPassword(const TTest &test, const QString &relativeName)
{
    // A password that is empty could never be typed: such a test is not protected.
    if (!test.HasRegistrationPassword || test.RegistrationPassword.isEmpty())
        return true;
    // True only when the password is given correctly or none is needed; callers skip the test
    // otherwise.
    return AskPassword(test.RegistrationPassword,
                       PasswordProtectedPrompt(QStringLiteral("Регистрация данного теста (%1)").arg(relativeName)));
}

std::function<void()> &TestsRegisteredHandler()
{
    static std::function<void()> handler;
    return handler;
}

} // namespace

bool TQVAgentConfigForm::CheckRegistrationPassword(const TTest &test, const QString &relativeName)
{
    return AskRegistrationPassword(test, relativeName);
}

bool TQVAgentConfigForm::RegisterTestFile(const QString &fileName, bool showMessages)
{
    if (!QFileInfo(fileName).isFile())
        return false;
    const QString relative = TestsFolderPathToRelative(fileName);
    // The name is checked before loading, so a file already listed costs no read and no password
    // prompt. The TID can be checked only after loading, further down.
    if (FindTestRow(relative) >= 0) {
        if (showMessages)
            ShowInformation(kTestAlreadyRegisteredMessage);
        return false;
    }
    TTest test;
    try {
        if (!test.LoadFromFile(fileName))
            return false;
    } catch (const ENVError &error) {
        // Shown even when showMessages is false; that switch silences only the notices about tests
        // already registered.
        ShowWarning(error.Message());
        return false;
    }
    if (!CheckRegistrationPassword(test, relative))
        return false;
    if (IsTestRegistered(test.TID)) {
        if (showMessages)
            ShowInformation(kTestAlreadyRegisteredMessage);
        return false;
    }
    TProgressScope progress(RegisteringTestCaption(test.TestName), 0);
    // The account is created inside TestsCopy, so it becomes permanent only if the dialog is
    // accepted or applied.
    auto *account = new TTestAccount(&TestsCopy, &test, fileName, QString(), true, 0);
    // Filling the new row sets its tick, which must not be taken for the user's.
    fillingTests_ = true;
    AddGridRow(ui_->gridTests, account, [this](TNorvaneCollectionItem *item, int row) { FillTestRow(item, row); });
    fillingTests_ = false;
    UpdateTestActions();
    return true;
}

void TQVAgentConfigForm::RegisterTestFiles(const QStringList &names)
{
    // Each name is appended directly to the tests folder. Duplicates are passed over silently, and
    // one file that fails does not stop the rest.
    for (const QString &name : names)
        RegisterTestFile(TestsFolder() + name, false);
}

bool RegisterDownloadedTests(const QStringList &names)
{
    TNVCollection<TTestAccount> &accounts = FileDataStorage.TestAccounts;
    try {
        // Reads the stored list afresh before adding to it, because the result is saved over that
        // list at the end.
        FileDataStorage.LoadTestAccounts();
    } catch (const ENVError &error) {
        // A list that cannot be read is not written over with a partial one.
        ShowWarning(error.Message());
        return false;
    }
    bool added = false;
    for (const QString &name : names) {
        const QString fileName = TestsFolder() + name;
        if (!QFileInfo(fileName).isFile())
            continue;
        const QString relative = TestsFolderPathToRelative(fileName);
        // One loop for both duplicate tests, by file name before loading and by TID after it. It
        // looks at the growing collection, so a name given twice in one call is registered once.
        const auto registered = [&](const auto &same) {
            for (int i = 0; i < accounts.Count(); ++i)
                if (same(*accounts.Items(i)))
                    return true;
            return false;
        };
        const QString wanted = NormalSeparators(relative);
        if (registered([&](const TTestAccount &a) { return NormalSeparators(a.FileName).compare(wanted, Qt::CaseInsensitive) == 0; }))
            continue;
        TTest test;
        try {
            if (!test.LoadFromFile(fileName))
                continue;
        } catch (const ENVError &error) {
            ShowWarning(error.Message());
            continue;
        }
        if (!AskRegistrationPassword(test, relative))
            continue;
        if (registered([&](const TTestAccount &a) { return a.TID == test.TID; }))
            continue;
        TProgressScope progress(RegisteringTestCaption(test.TestName), 0);
        new TTestAccount(&accounts, &test, fileName, QString(), true, 0);
        added = true;
    }
    // With nothing new the storage is not written and the handler is not called.
    if (!added)
        return false;
    try {
        FileDataStorage.SaveTestAccounts();
    } catch (const ENVError &error) {
        // A failed save is only reported: the new accounts are in memory by now, so the handler
        // still runs and the result is true.
        ShowWarning(error.Message());
    }
    // Calls a copy of the handler, so it may replace or clear the registered one while it runs.
    if (const std::function<void()> handler = TestsRegisteredHandler())
        handler();
    return true;
}

void SetTestsRegisteredHandler(std::function<void()> handler) { TestsRegisteredHandler() = std::move(handler); }

std::function<void(const QStringList &)> CatalogueRegisterCallback()
{
    // The catalogue window outlives the dialog that opened it, and a download may end
    // while another dialog runs: the tests go to whichever dialog is open then (its OK
    // keeps them, its Cancel drops them), else straight into the file storage (which a
    // dialog's OK would otherwise overwrite with its own copy).
    return [](const QStringList &names) {
        // Looked up when the download ends, not when the callback is made, since the dialog may
        // have changed or gone by then.
        if (TQVAgentConfigForm *dialog = OpenDialog())
            dialog->RegisterTestFiles(names);
        else
            RegisterDownloadedTests(names);
    };
}

void TQVAgentConfigForm::AddTests()
{
    TFileDialogSetup setup;
    // Starts from the shared open dialog's setup if there is one; the else branch builds an
    // equivalent for test files. Setup is a local copy, so turning on multiple selection does not
    // affect other users of it.
    if (TCommDlgsForm *dialogs = CommDlgsForm())
        setup = dialogs->OpenDialog;
    else {
        setup.Filter = QStringLiteral("Norvane Test Files (*.test)|*.test");
        setup.MustExist = true;
        setup.InitialDir = TestsFolder();
    }
    setup.MultiSelect = true;
    QStringList files;
    if (!ExecuteFileDialog(setup, files, this))
        return;
    for (const QString &file : files)
        RegisterTestFile(file, true);
}

void TQVAgentConfigForm::RefreshTests()
{
    QTableWidget *grid = ui_->gridTests;
    const int rows = grid->rowCount();
    if (rows == 0)
        return;
    TProgressScope progress(kRefreshTestsCaption, rows);
    {
        // Held over the whole loop, not just one row: with sorting on, a refreshed name could move
        // its row, and the loop would visit some tests twice and miss others.
        TSortingOff sorting(grid);
        for (int row = 0; row < rows; ++row) {
            if (TTestAccount *account = AccountOfRow(row)) {
                try {
                    account->Refresh();
                } catch (const ENVError &error) {
                    // One test that fails to refresh is reported and the loop goes on; its row is
                    // still refilled with what the account now holds.
                    ShowWarning(error.Message());
                }
                FillTestRow(account, row);
            }
            UiHooks().ProgressStep();
        }
    }
    // Done after the block, when sorting is back and the rows have their final order.
    SelectGridRow(grid, grid->rowCount() - 1);
}

void TQVAgentConfigForm::RemoveTest()
{
    // Keeps cellChanged signals during the removal from being read as ticks while rows and
    // accounts are out of step. Only the dialog's copy loses the tests.
    fillingTests_ = true;
    DeleteGridRows(ui_->gridTests, nullptr, &TestsCopy, {}, {});
    fillingTests_ = false;
    UpdateTestActions();
}

void TQVAgentConfigForm::RemoveAllTests()
{
    // Guarded for the same reason as the removal of single tests.
    fillingTests_ = true;
    DeleteAllGridRows(ui_->gridTests, QString(), &TestsCopy, {}, {});
    fillingTests_ = false;
    UpdateTestActions();
}

void TQVAgentConfigForm::OpenCatalogue()
{
    // The callback holds no pointer to this dialog, so the catalogue window can stay open after it
    // closes.
    OpenDirectWindow(CatalogueRegisterCallback());
    ShowDirectWindow();
}

void TQVAgentConfigForm::UpdateTestActions()
{
    const QTableWidget *grid = ui_->gridTests;
    const bool rows = grid->rowCount() > 0;
    // Remove needs a selected row, while refresh and remove-all need only some row. Called after
    // each change of the rows, since adding or removing need not change the selection.
    const bool selected = grid->selectionModel() && !grid->selectionModel()->selectedRows().isEmpty();
    ui_->btnRefreshTests->setEnabled(rows);
    ui_->btnRemoveTest->setEnabled(selected);
    ui_->btnRemoveAllTests->setEnabled(rows);
}

// ---- centres

void TQVAgentConfigForm::FillServerRow(TNorvaneCollectionItem *item, int row)
{
    auto *center = dynamic_cast<TServerConn *>(item);
    QTableWidget *grid = ui_->gridServers;
    // Unlike FillTestRow, a negative row is not resolved to the selected one; it is ignored.
    if (!center || row < 0 || row >= grid->rowCount())
        return;
    SetGridRowBinding(grid, row, center->Index());
    // A new item each time: setItem deletes the one it replaces, so nothing is left behind. Column
    // 0 is hidden, which is why the name goes into column 1.
    auto *text = new QTableWidgetItem(center->GetDisplayName());
    text->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, 1, text);
}

void TQVAgentConfigForm::AddCenter()
{
    TFileDialogSetup setup;
    setup.Filter = kDistantCenterFilter;
    setup.DefaultExt = QStringLiteral("dtc");
    setup.MustExist = true;
    QStringList files;
    // Takes one file at a time, as multiple selection is not asked for here.
    if (ExecuteFileDialog(setup, files, this) && !files.isEmpty())
        AddCenterFile(files.front());
}

bool TQVAgentConfigForm::AddCenterFile(const QString &fileName)
{
    // The file is read into a separate object first, so an unreadable file or a centre already
    // listed leaves CentersCopy as it was.
    TServerConn scratch;
    bool read = false;
    try {
        read = ImportDistantCenter(fileName, &scratch);
    } catch (const ENVError &error) {
        ShowWarning(error.Message());
        return false;
    }
    if (!read)
        return false;
    for (int i = 0; i < CentersCopy.Count(); ++i)
        if (CentersCopy.Items(i)->IsEqual(&scratch))
            return false;
    TServerConn *center = CentersCopy.Add();
    // Filled before the row is made, because the row takes its text from the centre's display
    // name.
    center->Assign(&scratch);
    AddGridRow(ui_->gridServers, center, [this](TNorvaneCollectionItem *item, int row) { FillServerRow(item, row); });
    UpdateCenterActions();
    return true;
}

void TQVAgentConfigForm::RemoveCenter()
{
    DeleteGridRows(ui_->gridServers, nullptr, &CentersCopy, {}, {});
    UpdateCenterActions();
}

void TQVAgentConfigForm::UpdateCenterActions()
{
    const QTableWidget *grid = ui_->gridServers;
    ui_->btnRemoveCenter->setEnabled(grid->selectionModel() && !grid->selectionModel()->selectedRows().isEmpty());
}

// ---- the window

void TQVAgentConfigForm::showEvent(QShowEvent *event)
{
    placement_.PlaceOnFirstShow(this);
    QDialog::showEvent(event);
}

void TQVAgentConfigForm::done(int result)
{
    // Must come before QDialog::done, which hides the window. The page is saved below in any case,
    // also after a cancel.
    if (isVisible())
        placement_.Save(this);
    placement_.WriteInteger(kSelOptionID, SelectedPage());
    QDialog::done(result);
}

// ---------------------------------------------------------------------------------------

bool EditPreferences(TNVCollection<TTestAccount> &testAccounts, TNVCollection<TServerConn> &centers,
                     const std::function<void()> &onApply)
{
    TQVAgentConfigForm dialog(testAccounts, centers, onApply, MainForm());
    // Separate from construction but needed before exec: it fills the copy of the centres, and
    // StoreControls would otherwise write an empty list back.
    dialog.LoadControls();
    if (dialog.exec() == QDialog::Accepted) {
        dialog.StoreControls();
        SaveSettings();
        return true;
    }
    // Apply followed by Cancel also returns true, so the caller saves the test accounts that Apply
    // had already copied back.
    if (dialog.ApplyPressed) {
        // What Apply put into the live settings goes: the saved ones come back.
        LoadSettings();
        return true;
    }
    return false;
}

bool OpenPreferences(const std::function<void()> &onApply)
{
    const TAppSettings &s = AppSettings;
    // Asks only if the switch is on and a password exists. A refused password ends the call before
    // any list is loaded.
    if (s.UseNow2 && !s.Cond2Value.isEmpty() &&
        !AskPassword(s.Cond2Value, PasswordProtectedPrompt(QStringLiteral("Редактирование настроек"))))
        return false;
    try {
        FileDataStorage.LoadTestAccounts();
    } catch (const ENVError &error) {
        // The list in memory stays; the storage has said which file it could not read.
        ShowWarning(error.Message());
    }
    // The dialog edits copies of these two shared collections. False means nothing was stored, so
    // there is nothing to save.
    if (!EditPreferences(FileDataStorage.TestAccounts, WebCenters, onApply))
        return false;
    UiHooks().ProcessMessages();
    try {
        FileDataStorage.SaveTestAccounts();
    } catch (const ENVError &error) {
        ShowWarning(error.Message());
    }
    return true;
}

} // namespace quorvina
