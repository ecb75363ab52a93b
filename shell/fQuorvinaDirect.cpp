/*
 * Shows the online catalogue window: a panel of headlines and a grid of tests that can be
 * downloaded one at a time or as a checked group. OpenDirectWindow creates the single window and
 * wires the callbacks, ShowDirectWindow shows it and may start the headline download, and
 * FreeDirectWindow closes and destroys it. Data comes from catalogue_, whose rows and headlines
 * are copied into widgets by FillGrid and RenderHeadlines after a successful run. The flag
 * downloading_ admits one download at a time and drives the enabling of the actions, while
 * filling_ silences the grid's change signal during programmatic edits. Because the window can be
 * destroyed while a download runs, each download path checks a QPointer to itself before touching
 * members again.
 */
#include "shell/fQuorvinaDirect.h"

#include "foundation/UProductInfo.h"
#include "foundation/UdmInet.h"
#include "foundation/UiHooks.h"
#include "session/UGridViewProcessing.h"
#include "shell/UDecorWidgets.h"
#include "shell/UFormAppearance.h"
#include "shell/UGlyphs.h"
#include "shell/USharedWindow.h"
#include "shell/UViewHelpers.h"

#include "ui_formQuorvinaDirect.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTableWidget>

#include <climits>
#include <cmath>

namespace quorvina {

namespace {

// A QPointer resets itself when the widget is destroyed by other means, so DirectWindow then
// returns nullptr rather than a dangling pointer.
QPointer<TformQuorvinaDirect> g_direct;

// Grid column positions. The key column is hidden in the constructor; kPictureRole holds the
// picture number as data, because an icon cannot be compared afterwards.
constexpr int kColumnKey = 0;
constexpr int kColumnPicture = 1;
constexpr int kColumnCheck = 2;
constexpr int kColumnName = 3;
constexpr int kColumnSize = 4;
constexpr int kColumnModified = 5;
constexpr int kPictureRole = Qt::UserRole + 1;

// Name under which the check box state is stored through placement_: read in the constructor,
// written in SaveLayout as 1 or 0.
const QString kAutoLoadValue = QStringLiteral("AutoLoadHeadlines");

const QColor kNewLinkColor(0xFF, 0x00, 0x00);     // red
const QColor kUsedLinkColor(0x00, 0x00, 0x80);    // navy
const QColor kClickedLinkColor(0x00, 0x00, 0xFF); // blue
const QColor kMaroon(0x80, 0x00, 0x00);

// The two pictures of the grid: 1 a new test (a gold star), 0 one already downloaded (a
// grey check mark).
QPixmap StatePixmap(int picture)
{
    // Starts fully transparent, since a new QPixmap has undefined contents and the drawing covers
    // only part of the 16 by 16 square.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (picture == 1) {
        QPainterPath star;
        // Ten points, 36 degrees apart, alternate between outer radius 7.5 and inner radius 3.2,
        // beginning straight up because y grows downwards. For i = 0 the angle is -90 degrees,
        // giving the tip (8, 1); for i = 1 it is -54 degrees, giving the notch at about (9.9,
        // 5.9).
        for (int i = 0; i < 10; ++i) {
            const double radius = i % 2 == 0 ? 7.5 : 3.2;
            const double angle = -M_PI / 2 + i * M_PI / 5;
            const QPointF point(8 + radius * std::cos(angle), 8.5 + radius * std::sin(angle));
            if (i == 0)
                star.moveTo(point);
            else
                star.lineTo(point);
        }
        star.closeSubpath();
        p.setPen(QPen(QColor(0xB0, 0x70, 0x00), 1));
        p.setBrush(QColor(0xFF, 0xC8, 0x20));
        p.drawPath(star);
    } else {
        p.setPen(QPen(QColor(0x70, 0x70, 0x70), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    }
    return pixmap;
}

} // namespace

// ---------------------------------------------------------------------------------------

TVerticalCaptionStrip::TVerticalCaptionStrip(QWidget *parent) : QWidget(parent) {}

void TVerticalCaptionStrip::SetCaption(const QString &caption)
{
    caption_ = caption;
    // Only schedules a repaint; the new caption is drawn when paintEvent next runs.
    update();
}

void TVerticalCaptionStrip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    QLinearGradient gradient(0, 0, 0, height());
    gradient.setColorAt(0, QColor(0x1F, 0x3F, 0x8F));
    gradient.setColorAt(1, QColor(0x81, 0xA9, 0xE2));
    p.fillRect(rect(), gradient);
    QFont font = this->font();
    font.setBold(true);
    font.setPointSize(12);
    p.setFont(font);
    p.setPen(Qt::white);
    // Moving the origin to the bottom left corner and turning by -90 degrees makes the x axis run
    // up the strip, so the text reads from bottom to top. The text rectangle therefore takes its
    // width from the strip's height: a strip 400 high gives 384, leaving 8 pixels free at either
    // end.
    p.translate(0, height());
    p.rotate(-90);
    p.drawText(QRect(8, 0, height() - 16, width()), Qt::AlignLeft | Qt::AlignVCenter, caption_);
}

// ---------------------------------------------------------------------------------------

TformQuorvinaDirect::TformQuorvinaDirect(QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint), ui_(std::make_unique<Ui::TformQuorvinaDirect>()),
      placement_(QStringLiteral("formQuorvinaDirect"), GetRegistryRoot() + QStringLiteral("_3"))
{
    ui_->setupUi(this);
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setWindowTitle(kDirectCaption);
    setProperty("helpContext", 1460);

    ui_->stripQuorvinaDirect->SetCaption(QStringLiteral("Quorvina Direct"));
    ui_->panelNewsHeader->setLabelCaption(QStringLiteral("Новости компании Норвейн"));
    ui_->panelTestsHeader->setLabelCaption(QStringLiteral("Готовые тесты"));
    for (TGradientHeaderPanel *panel : {ui_->panelNewsHeader, ui_->panelTestsHeader}) {
        SetComponentTag(panel, -100);
        panel->setGradientStyle(TGradientHeaderPanel::grHorizontal);
        panel->setGradientStartColor(QColor(0x81, 0xA9, 0xE2));
        panel->setGradientEndColor(Qt::white);
        panel->setLabelColor(QColor(0x00, 0x00, 0x80));
    }
    // Without the automatic fill, the Base role would be set but the panel would not paint that
    // background itself.
    ui_->panelHeadlines->setAutoFillBackground(true);
    ui_->panelHeadlines->setBackgroundRole(QPalette::Base);
    ui_->imageNewTests->setPixmap(StatePixmap(1));
    ui_->imageLoadedTests->setPixmap(StatePixmap(0));
    ui_->imageSite->setPixmap(GlyphPixmap(TGlyph::Globe, 32));
    ui_->labelSite->setHotTrack(true);
    QFont hot = ui_->labelSite->font();
    hot.setUnderline(true);
    ui_->labelSite->setHotTrackFont(hot);
    // The label and the globe picture share one click handler, eventFilter, which opens the home
    // page.
    ui_->labelSite->installEventFilter(this);
    ui_->imageSite->installEventFilter(this);

    actDownloadTest_ = new QAction(QStringLiteral("Загрузить тест"), this);
    actDownloadTest_->setObjectName(QStringLiteral("actDownloadTest"));
    actDownloadGroup_ = new QAction(QStringLiteral("Загрузить группу тестов"), this);
    actDownloadGroup_->setObjectName(QStringLiteral("actDownloadGroup"));
    // As default actions they give the buttons their text and enabled state, so UpdateActions
    // needs to touch the actions only.
    ui_->btnDownloadTest->setDefaultAction(actDownloadTest_);
    ui_->btnDownloadGroup->setDefaultAction(actDownloadGroup_);
    connect(actDownloadTest_, &QAction::triggered, this, &TformQuorvinaDirect::DownloadSelectedTest);
    connect(actDownloadGroup_, &QAction::triggered, this, &TformQuorvinaDirect::DownloadCheckedTests);

    QTableWidget *grid = ui_->gridTests;
    grid->setColumnHidden(kColumnKey, true);
    QHeaderView *header = grid->horizontalHeader();
    header->setSectionResizeMode(kColumnName, QHeaderView::Stretch);
    grid->setColumnWidth(kColumnPicture, 24);
    grid->setColumnWidth(kColumnCheck, 24);
    grid->setColumnWidth(kColumnSize, 64);
    grid->setColumnWidth(kColumnModified, 128);
    grid->verticalHeader()->setDefaultSectionSize(20);
    InstallGridColoring(grid);
    connect(grid, &QTableWidget::itemSelectionChanged, this, &TformQuorvinaDirect::UpdateActions);
    // itemChanged also fires for changes made by code. The filling_ test keeps a refill from
    // running UpdateActions once per item set, while a tick by the user still reaches it.
    connect(grid, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *) {
        if (!filling_)
            UpdateActions();
    });

    // A missing value reads as 1, so automatic loading starts switched on. The button's visibility
    // is set by hand here because the toggled signal is connected only afterwards; from then on
    // AutoLoadToggled keeps the two opposite.
    const bool autoLoad = placement_.ReadInteger(kAutoLoadValue, 1) != 0;
    ui_->cbAutoLoadHeadlines->setChecked(autoLoad);
    ui_->btnLoadHeadlines->setVisible(!autoLoad);
    connect(ui_->cbAutoLoadHeadlines, &QCheckBox::toggled, this, &TformQuorvinaDirect::AutoLoadToggled);
    connect(ui_->btnLoadHeadlines, &QPushButton::clicked, this, &TformQuorvinaDirect::LoadHeadlinesNow);

    // The used links must be loaded before any headlines are rendered, because RenderHeadlines
    // picks link colours by them.
    catalogue_.LoadUsedLinks();
    UpdateActions();
}

// Defined here rather than inline because destroying the owned form object needs the complete type
// from the generated ui header.
TformQuorvinaDirect::~TformQuorvinaDirect() = default;

QTableWidget *TformQuorvinaDirect::gridTests() const { return ui_->gridTests; }
QCheckBox *TformQuorvinaDirect::cbAutoLoadHeadlines() const { return ui_->cbAutoLoadHeadlines; }
QPushButton *TformQuorvinaDirect::btnLoadHeadlines() const { return ui_->btnLoadHeadlines; }
QWidget *TformQuorvinaDirect::panelHeadlines() const { return ui_->panelHeadlines; }
QLabel *TformQuorvinaDirect::labelSite() const { return ui_->labelSite; }

QList<QLabel *> TformQuorvinaDirect::HeadlineLabels() const
{
    QList<QLabel *> labels;
    QLayout *layout = ui_->layoutHeadlines;
    // Labels come back in display order. The closing spacer has no widget, so the cast yields
    // nullptr and it is skipped.
    for (int i = 0; i < layout->count(); ++i)
        if (auto *label = qobject_cast<QLabel *>(layout->itemAt(i)->widget()))
            labels.append(label);
    return labels;
}

void TformQuorvinaDirect::ShowAndLoad()
{
    const bool wanted = ui_->cbAutoLoadHeadlines->isChecked();
    // The connection is checked only when automatic loading is on; otherwise it counts as
    // connected and no warning appears.
    const bool connected = !wanted || dmInet.CheckInternetConnection(true);
    FollowActiveModalWindow(this);
    show();
    raise();
    activateWindow();
    if (!connected) {
        // Unchecking fires AutoLoadToggled, which brings the manual load button into view, and it
        // also makes the next condition false, so no download starts after the warning.
        ui_->cbAutoLoadHeadlines->setChecked(false);
        ShowWarning(kDirectNoInternetWarning);
    }
    if (ui_->cbAutoLoadHeadlines->isChecked()) {
        // Lets pending events run first, so the window just shown can paint before the download
        // takes over.
        UiHooks().ProcessMessages();
        DownloadHeadlines();
    }
}

void TformQuorvinaDirect::LoadHeadlinesNow()
{
    if (downloading_)
        return;
    if (!dmInet.CheckInternetConnection(true))
        ShowWarning(kDirectNoInternetWarning);
    DownloadHeadlines();
}

void TformQuorvinaDirect::DownloadHeadlines()
{
    if (downloading_)
        return;
    // Events may be handled while the catalogue downloads, and one of them may destroy this
    // window. After the call, self is tested before any member is used.
    QPointer<TformQuorvinaDirect> self(this);
    downloading_ = true;
    UpdateActions();
    const bool ran = catalogue_.DownloadHeadlines();
    if (!self)
        return;
    downloading_ = false;
    // A run that reports false leaves the previous rows and headlines on display; only the actions
    // are enabled again.
    if (ran) {
        FillGrid();
        RenderHeadlines();
        // The columns are fitted to the new contents first, and the saved layout is applied last
        // so that it has the final say on widths it holds.
        ui_->gridTests->resizeColumnToContents(kColumnSize);
        ui_->gridTests->resizeColumnToContents(kColumnModified);
        RestoreGridLayout(ui_->gridTests, placement_);
    }
    UpdateActions();
}

void TformQuorvinaDirect::FillGrid()
{
    QTableWidget *grid = ui_->gridTests;
    filling_ = true;
    grid->setUpdatesEnabled(false);
    // Dropping to zero rows first discards the old items, so nothing from the previous catalogue
    // survives in a reused row. Painting is off meanwhile to avoid drawing half-filled states.
    grid->setRowCount(0);
    grid->setRowCount(int(catalogue_.Rows.size()));
    for (int row = 0; row < grid->rowCount(); ++row)
        FillGridRow(row, catalogue_.Rows[size_t(row)]);
    grid->setUpdatesEnabled(true);
    filling_ = false;
}

void TformQuorvinaDirect::FillGridRow(int row, const TDirectTestRow &data)
{
    QTableWidget *grid = ui_->gridTests;
    // The former value is restored at the end instead of false, because FillGrid calls this for
    // each row with the flag already set; clearing it after row 0 would let the later rows trigger
    // UpdateActions. DownloadRow calls it with the flag off.
    const bool wasFilling = filling_;
    filling_ = true;
    // The descriptor index ties the row to its catalogue entry; RowOfDescriptor and the download
    // methods read it back instead of relying on row positions.
    SetGridRowBinding(grid, row, data.DescriptorIndex);
    auto *picture = new QTableWidgetItem;
    picture->setData(kPictureRole, data.IsNew ? 1 : 0);
    picture->setIcon(QIcon(StatePixmap(data.IsNew ? 1 : 0)));
    picture->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, kColumnPicture, picture);
    auto *check = new QTableWidgetItem;
    // Only a new test can be ticked. One already downloaded gets a disabled box, and its state is
    // forced to unchecked even if data.Checked is still true, so RowChecked never picks it for a
    // group download after this fill.
    check->setFlags(data.IsNew ? Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable
                               : Qt::ItemIsSelectable);
    check->setCheckState(data.Checked && data.IsNew ? Qt::Checked : Qt::Unchecked);
    grid->setItem(row, kColumnCheck, check);
    auto *name = new QTableWidgetItem(data.Name);
    name->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, kColumnName, name);
    auto *size = new QTableWidgetItem(QString::number(data.SizeKb) + QStringLiteral(" Kb"));
    size->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    size->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->setItem(row, kColumnSize, size);
    auto *modified = new QTableWidgetItem(data.ModifiedText);
    modified->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    grid->setItem(row, kColumnModified, modified);
    filling_ = wasFilling;
}

int TformQuorvinaDirect::RowPicture(int row) const
{
    // An out-of-range row or an empty cell gives -1, which differs from both picture numbers, so
    // UpdateActions treats it as not downloadable.
    const QTableWidgetItem *item = row >= 0 && row < ui_->gridTests->rowCount() ? ui_->gridTests->item(row, kColumnPicture) : nullptr;
    return item ? item->data(kPictureRole).toInt() : -1;
}

bool TformQuorvinaDirect::RowChecked(int row) const
{
    const QTableWidgetItem *item = row >= 0 && row < ui_->gridTests->rowCount() ? ui_->gridTests->item(row, kColumnCheck) : nullptr;
    return item && item->checkState() == Qt::Checked;
}

void TformQuorvinaDirect::SetRowChecked(int row, bool checked)
{
    QTableWidgetItem *item = row >= 0 && row < ui_->gridTests->rowCount() ? ui_->gridTests->item(row, kColumnCheck) : nullptr;
    // Rows whose box the user could not tick are ignored here too, so code cannot check a test
    // that is already downloaded.
    if (item && (item->flags() & Qt::ItemIsUserCheckable))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int TformQuorvinaDirect::RowOfDescriptor(int descriptorIndex) const
{
    // A linear search by bound descriptor; -1 means that no row shows it.
    for (int row = 0; row < ui_->gridTests->rowCount(); ++row)
        if (GridRowBinding(ui_->gridTests, row) == descriptorIndex)
            return row;
    return -1;
}

void TformQuorvinaDirect::RenderHeadlines()
{
    QVBoxLayout *layout = ui_->layoutHeadlines;
    // Everything but the closing spacer goes.
    while (layout->count() > 1) {
        // The layout hands over its item but not the label, whose parent is the panel. Both are
        // deleted: freeing the item alone would leave the old label visible on the panel.
        QLayoutItem *item = layout->takeAt(0);
        delete item->widget();
        delete item;
    }
    int at = 0;
    for (const THeadline &headline : catalogue_.Headlines) {
        QLabel *label = nullptr;
        QFont font = ui_->panelHeadlines->font();
        int margin = 6;
        if (headline.Kind == THeadlineKind::Link) {
            auto *link = new TLinkLabel(ui_->panelHeadlines);
            // The panel's base background would make the text role the foreground.
            link->setForegroundRole(QPalette::WindowText);
            const QString address = catalogue_.LinkURLs.value(headline.LinkIndex);
            // Clicked takes precedence over used, and used over new: a link that is both clicked
            // and used is blue, not navy, and one that is neither is red.
            const QColor colour = catalogue_.ClickedLinks.contains(headline.LinkIndex) ? kClickedLinkColor
                                  : catalogue_.IsUsed(address)                        ? kUsedLinkColor
                                                                                       : kNewLinkColor;
            link->setFontColor(colour);
            link->setUnderlineColor(colour);
            link->setToolTip(address);
            SetComponentTag(link, headline.LinkIndex);
            // Copied into a local so that the handler keeps its own number; the headline reference
            // does not outlive the loop step.
            const int index = headline.LinkIndex;
            connect(link, &TLinkLabel::clicked, this, [this, index] { LinkClicked(index); });
            font.setFamily(QStringLiteral("Tahoma"));
            font.setPointSize(7);
            font.setUnderline(true);
            margin = 4;
            label = link;
        } else {
            label = new QLabel(ui_->panelHeadlines);
            label->setForegroundRole(QPalette::WindowText);
            QPalette palette = label->palette();
            switch (headline.Kind) {
            case THeadlineKind::Header:
                font.setFamily(QStringLiteral("Tahoma"));
                font.setBold(true);
                margin = 2;
                break;
            case THeadlineKind::Title:
                font.setBold(true);
                palette.setColor(QPalette::WindowText, kMaroon);
                margin = 4;
                break;
            case THeadlineKind::Caption:
                font.setBold(true);
                palette.setColor(QPalette::WindowText, Qt::black);
                margin = 4;
                break;
            default:
                font.setPointSize(7);
                palette.setColor(QPalette::WindowText, Qt::black);
                margin = 6;
                break;
            }
            label->setPalette(palette);
            label->setWordWrap(true);
        }
        // Shows the text literally. The default mode would guess, and render a headline containing
        // tags as rich text.
        label->setTextFormat(Qt::PlainText);
        label->setText(headline.Text);
        label->setFont(font);
        label->setContentsMargins(margin, 0, 2, 0);
        // Inserting at a rising index from 0 keeps the catalogue's order and leaves the spacer
        // last, which the clearing loop above depends on.
        layout->insertWidget(at++, label);
    }
}

void TformQuorvinaDirect::LinkClicked(int linkIndex)
{
    catalogue_.OpenLink(linkIndex);
    // Recolours the existing labels instead of calling RenderHeadlines, which would delete the
    // very label whose clicked signal is still being handled. The colour changes only if the index
    // is among ClickedLinks after OpenLink returns.
    for (QLabel *label : HeadlineLabels()) {
        auto *link = qobject_cast<TLinkLabel *>(label);
        if (link && ComponentTag(link) == linkIndex && catalogue_.ClickedLinks.contains(linkIndex)) {
            link->setFontColor(kClickedLinkColor);
            link->setUnderlineColor(kClickedLinkColor);
        }
    }
}

void TformQuorvinaDirect::AutoLoadToggled(bool checked) { ui_->btnLoadHeadlines->setVisible(!checked); }

bool TformQuorvinaDirect::DownloadRow(int row)
{
    // The descriptor is read before the download because the row number may no longer be valid
    // afterwards; the row is looked up again by it. The callers set downloading_ around this call.
    const int descriptor = GridRowBinding(ui_->gridTests, row);
    QPointer<TformQuorvinaDirect> self(this);
    const bool downloaded = catalogue_.DownloadTest(descriptor);
    // Tests self first, so a destroyed window returns without touching its members. A false result
    // thus covers both a failed download and a vanished window, and callers must check their own
    // pointer.
    if (!self || !downloaded)
        return false;
    const int now = RowOfDescriptor(descriptor);
    for (TDirectTestRow &data : catalogue_.Rows)
        if (data.DescriptorIndex == descriptor) {
            // The catalogue row is updated even when no grid row shows it, so a later FillGrid
            // still presents the test as downloaded.
            data.IsNew = false;
            data.Checked = false;
            if (now >= 0)
                FillGridRow(now, data);
        }
    return true;
}

void TformQuorvinaDirect::DownloadSelectedTest()
{
    if (!actDownloadTest_->isEnabled() || downloading_)
        return;
    // Only the first selected row is used; the enabled test above has already required it to be a
    // new test.
    const QModelIndexList rows = ui_->gridTests->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    QPointer<TformQuorvinaDirect> self(this);
    downloading_ = true;
    UpdateActions();
    DownloadRow(rows.front().row());
    if (!self)
        return;
    downloading_ = false;
    UpdateActions();
}

void TformQuorvinaDirect::DownloadCheckedTests()
{
    if (!actDownloadGroup_->isEnabled() || downloading_)
        return;
    // The choice is fixed as descriptors before anything is downloaded, since each success redraws
    // its row unchecked. With rows 0 and 2 checked and bound to 5 and 9, the list is {5, 9}, and
    // each is mapped back to its current row in turn.
    QList<int> descriptors;
    for (int row = 0; row < ui_->gridTests->rowCount(); ++row)
        if (RowChecked(row))
            descriptors.append(GridRowBinding(ui_->gridTests, row));
    QPointer<TformQuorvinaDirect> self(this);
    downloading_ = true;
    UpdateActions();
    for (const int descriptor : descriptors) {
        const int row = RowOfDescriptor(descriptor);
        // The result is ignored, so one failed test does not stop the rest of the group. A
        // descriptor that has lost its row is passed over.
        if (row >= 0)
            DownloadRow(row);
        if (!self)
            return;
    }
    downloading_ = false;
    UpdateActions();
}

void TformQuorvinaDirect::UpdateActions()
{
    QTableWidget *grid = ui_->gridTests;
    const QModelIndexList selected = grid->selectionModel() ? grid->selectionModel()->selectedRows() : QModelIndexList();
    const int row = selected.isEmpty() ? -1 : selected.front().row();
    const bool hasRows = grid->rowCount() > 0;
    // A single download needs a selected row with picture 1, a new test. The group action needs
    // only some rows: with nothing checked, its loop simply has no work.
    actDownloadTest_->setEnabled(!downloading_ && hasRows && row >= 0 && RowPicture(row) == 1);
    actDownloadGroup_->setEnabled(!downloading_ && hasRows);
    ui_->btnLoadHeadlines->setEnabled(!downloading_);
}

void TformQuorvinaDirect::SaveLayout()
{
    placement_.Save(this);
    placement_.WriteInteger(kAutoLoadValue, ui_->cbAutoLoadHeadlines->isChecked() ? 1 : 0);
    SaveGridLayout(ui_->gridTests, placement_);
}

void TformQuorvinaDirect::showEvent(QShowEvent *event)
{
    // Placed before the base handler runs, so the window takes its position before the show is
    // processed further.
    placement_.PlaceOnFirstShow(this);
    QWidget::showEvent(event);
}

void TformQuorvinaDirect::closeEvent(QCloseEvent *event)
{
    // A close that merely accompanies a change of parent is not the user's closing, so the layout
    // is not written then.
    if (!IsChangingParent(this))
        SaveLayout();
    event->accept();
}

bool TformQuorvinaDirect::eventFilter(QObject *watched, QEvent *event)
{
    // Acts on the release of the left button only, and returns true so that the label or picture
    // does not also handle it. Other events go on to the base class.
    if ((watched == ui_->labelSite || watched == ui_->imageSite) && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        catalogue_.OpenHomePage();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------------------

TformQuorvinaDirect *DirectWindow() { return g_direct.data(); }

void OpenDirectWindow(const std::function<void(const QStringList &)> &registerCallback)
{
    // Created once and reused; the callback, the progress handler and the user agent are set anew
    // on every call. The window stays hidden until ShowDirectWindow.
    if (!g_direct)
        g_direct = new TformQuorvinaDirect;
    g_direct->Catalogue().RegisterCallback = registerCallback;
    dmInet.OnDownloadProgress = DirectDownloadProgress;
    dmInet.SetUserAgent(kDirectUserAgent);
}

void ShowDirectWindow()
{
    if (g_direct)
        g_direct->ShowAndLoad();
}

void FreeDirectWindow()
{
    if (!g_direct)
        return;
    TformQuorvinaDirect *window = g_direct.data();
    // Cleared before closing, so DirectWindow reports nullptr at once and a later OpenDirectWindow
    // makes a fresh window even if the old one is still waiting for deletion. Closing before
    // deletion lets closeEvent save the layout.
    g_direct.clear();
    window->close();
    if (window->IsDownloading()) {
        // Its handler is still waiting for the download: it goes once that has unwound.
        dmInet.CancelDownload();
        window->deleteLater();
        return;
    }
    delete window;
}

void DirectDownloadProgress(qint64 position, qint64 total)
{
    // Nothing is reported when the total is 0. The position is passed as it stands, not as a
    // percentage, and is capped to fit an int: 3000000000 becomes 2147483647 instead of
    // overflowing.
    if (total != 0)
        UiHooks().ProgressSetPosition(int(std::min<qint64>(position, INT_MAX)));
}

} // namespace quorvina
