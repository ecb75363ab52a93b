/*
 * Keeps a registry of named style factories and turns a chosen name into the running application's
 * style, with two gradient styles drawn over Fusion. The registry fills itself on first use, and a
 * selection looks a name up, calls its factory and gives the new style to QApplication. Both
 * program themes share one base that measures, lays out and paints pop-up items and asks the theme
 * for the colours through virtual methods. Theme 1 also paints toolbars, menu bars and toolbar
 * buttons. Its colours pass from the base colour through a file-wide palette into each style's
 * cache, so a new base colour needs UpdateColorAdaptive1Palette first and a new selection after
 * it.
 */
#include "shell/UToolbarThemes.h"

#include <QApplication>
#include <QEvent>
#include <QLinearGradient>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolBar>
#include <QToolButton>

#include <vector>

namespace quorvina {

using namespace colors;

TColor ColorAdaptive1BaseColor = clSilver;
// In the 0x00BBGGRR order this is red 0x81, green 0xA9, blue 0xE2, a light blue; read as RRGGBB it
// would be a brown.
TColor ColorAdaptive2BaseColor = 0xE2A981;

namespace {

// Entry 3 is mixed from entry 1, so entry 1 must be computed first. Entries 0 and 1 feed the
// toolbar gradient, entries 2 and 3 the highlight gradient.
std::array<TColor, 4> ComputeAdaptive1Palette(TColor base)
{
    std::array<TColor, 4> p{};
    p[0] = clWhite;
    p[1] = MixColors(base, clWhite, 80);
    p[2] = clWhite;
    p[3] = MixColors(p[1], base, 10);
    return p;
}

// Starts from the same silver as ColorAdaptive1BaseColor. Assigning that variable later does not
// reach this palette until UpdateColorAdaptive1Palette runs.
std::array<TColor, 4> g_adaptive1Palette = ComputeAdaptive1Palette(clSilver);

struct TThemeEntry {
    QString Name;
    TToolbarThemeFactory Factory;
};

struct TThemeRegistry {
    std::vector<TThemeEntry> Entries;
    // Holds the registered spelling and is written only after a style has been set, so a failed
    // selection leaves the former name in place.
    QString Current;
};

// The result points into the vector, so it holds only until the next registration, which may move
// the entries. Null means that no entry has the name.
const TThemeEntry *Find(const TThemeRegistry &registry, const QString &name)
{
    for (const TThemeEntry &entry : registry.Entries)
        if (entry.Name.compare(name, Qt::CaseInsensitive) == 0)
            return &entry;
    return nullptr;
}

// Both checks come before the push, so a refused registration leaves the registry as it was.
// Because Find ignores letter case, "fusion" is refused once "Fusion" is there.
void Add(TThemeRegistry &registry, const QString &name, TToolbarThemeFactory factory)
{
    if (name.isEmpty())
        throw EToolbarThemeError(QStringLiteral("Cannot register theme"));
    if (Find(registry, name))
        throw EToolbarThemeError(QStringLiteral("Theme %1 is already registered").arg(name));
    registry.Entries.push_back({name, std::move(factory)});
}

// Qt's own styles stand for the themes of the pack; the program's two follow them.
TThemeRegistry &Registry()
{
    // Built once, on the first call. The initialiser hands its local registry to Add; calling
    // RegisterToolbarTheme here would enter Registry again while the static is still being
    // initialised.
    static TThemeRegistry registry = [] {
        TThemeRegistry r;
        for (const QString &key : QStyleFactory::keys())
            Add(r, key, [key] { return QStyleFactory::create(key); });
        Add(r, kNorvaneColorAdaptive1, [] { return new TNorvaneColorAdaptive1Style; });
        Add(r, kNorvaneColorAdaptive2, [] { return new TNorvaneColorAdaptive2Style; });
        return r;
    }();
    return registry;
}

// Layout of a pop-up item, shared by both themes.
constexpr int kIconColumnMin = 22;
// Measuring, caption layout and painting all use these constants. A change made in one of those
// methods alone would let captions, shortcuts and arrows run into each other.
constexpr int kTextGap = 6;
constexpr int kTabSpacing = 16;
constexpr int kArrowWidth = 16;
constexpr int kItemVMargin = 3;
constexpr int kSeparatorHeight = 7;

// Leaves 3 pixels on both sides of the widest icon: 16 gives 22 and 24 gives 30. A menu without
// icons still gets 22, which leaves room for ticks.
int IconColumnWidth(const QStyleOptionMenuItem &item) { return std::max(item.maxIconWidth + 6, kIconColumnMin); }
// QMenu passes the caption and the shortcut as one text with a tab between them.
bool HasShortcut(const QStyleOptionMenuItem &item) { return item.text.contains(QLatin1Char('\t')); }

// fillRect leaves the painter's pen and brush alone, so callers that only fill need no save and
// restore.
void FillVertical(QPainter *painter, const QRect &rect, const QColor &top, const QColor &bottom)
{
    QLinearGradient g(rect.topLeft(), rect.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    painter->fillRect(rect, g);
}

void FillHorizontal(QPainter *painter, const QRect &rect, const QColor &left, const QColor &right)
{
    QLinearGradient g(rect.topLeft(), rect.topRight());
    g.setColorAt(0, left);
    g.setColorAt(1, right);
    painter->fillRect(rect, g);
}

} // namespace

// Replaces the shared palette only. A live style keeps its cached toolbar and frame colours until
// its cache is rebuilt, while the highlight gradient follows at the next paint.
void UpdateColorAdaptive1Palette() { g_adaptive1Palette = ComputeAdaptive1Palette(ColorAdaptive1BaseColor); }
void UpdateColorAdaptive2Palette() {}
std::array<TColor, 4> ColorAdaptive1Palette() { return g_adaptive1Palette; }

void RegisterToolbarTheme(const QString &name, TToolbarThemeFactory factory) { Add(Registry(), name, std::move(factory)); }

bool IsToolbarThemeRegistered(const QString &name) { return Find(Registry(), name) != nullptr; }

QStringList RegisteredToolbarThemeNames()
{
    QStringList names;
    for (const TThemeEntry &entry : Registry().Entries)
        names.append(entry.Name);
    return names;
}

// The factory must return a new object at each call, because the application deletes the style it
// replaces.
bool SelectToolbarTheme(const QString &name)
{
    TThemeRegistry &registry = Registry();
    const TThemeEntry *entry = Find(registry, name);
    // A style can be set only on a QApplication; under a plain QCoreApplication, or with none
    // created yet, the cast gives null and nothing changes.
    if (!entry || !qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    QStyle *style = entry->Factory();
    // QStyleFactory::create returns null for a style it cannot make; the current style and its
    // name then stay.
    if (!style)
        return false;
    QApplication::setStyle(style); // the application owns it and frees the previous one
    // Stores the entry's spelling, not the caller's: selecting "FUSION" records the name as it was
    // registered.
    registry.Current = entry->Name;
    return true;
}

QString CurrentToolbarThemeName() { return Registry().Current; }

// ---------------------------------------------------------------------------------------
// Shared drawing

TNorvaneStyleBase::TNorvaneStyleBase(const QString &themeName)
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))), themeName_(themeName)
{
    setObjectName(themeName);
}

// Qt calls this when the style becomes the application's, and unpolish when it is replaced, so
// just the active style listens for palette changes.
void TNorvaneStyleBase::polish(QApplication *app)
{
    QProxyStyle::polish(app);
    app->installEventFilter(this);
}

void TNorvaneStyleBase::unpolish(QApplication *app)
{
    app->removeEventFilter(this);
    QProxyStyle::unpolish(app);
}

// A filter on the application object sees the events of other objects too, hence the test of the
// watched object. The event is passed on after the rebuild, so other receivers still get it.
bool TNorvaneStyleBase::eventFilter(QObject *watched, QEvent *event)
{
    // System colours changed: the cache is built again from them.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == QCoreApplication::instance())
        BuildColorCache();
    return QProxyStyle::eventFilter(watched, event);
}

// Draws nothing, so a theme without an override, such as theme 2, shows the menu's own background
// in the icon column.
void TNorvaneStyleBase::DrawMenuIconColumn(QPainter *, const QRect &) const {}

// Takes the same columns off the item that sizeFromContents added. For an item from 0 to 199 with
// a 16 pixel icon and a 40 pixel shortcut, left is 0+22+6=28 and right is 199-16-40-16=127,
// exactly 100 pixels for the caption. If highlighted with a bold caption, the rectangle grows by
// 100/5=20, to 147.
TMenuCaptionLayout TNorvaneStyleBase::MenuCaptionLayout(const QStyleOptionMenuItem &item, const QWidget *widget) const
{
    const QRect r = item.rect;
    const int left = r.left() + IconColumnWidth(item) + kTextGap;
    int right = r.right() - kArrowWidth;
    if (HasShortcut(item))
        right -= item.reservedShortcutWidth + kTabSpacing;
    TMenuCaptionLayout layout;
    // QRect built from two points includes both, so an item too narrow for its columns still gives
    // a rectangle one pixel wide instead of an inverted one.
    layout.Rect = QRect(QPoint(left, r.top()), QPoint(std::max(left, right), r.bottom()));
    // Only an item of a plain pop-up menu, highlighted while enabled: not a menu bar or
    // toolbar item, not the list of a combo box.
    const bool hot = (item.state & State_Selected) && (item.state & State_Enabled);
    const bool plainPopup = qobject_cast<const QMenu *>(widget) != nullptr;
    if (BoldHotCaption() && hot && plainPopup && item.menuItemType != QStyleOptionMenuItem::Separator) {
        layout.Bold = true;
        // The bold text is wider: the rectangle grows by a fifth so it is not clipped.
        layout.Rect.setRight(layout.Rect.right() + layout.Rect.width() / 5);
    }
    return layout;
}

QSize TNorvaneStyleBase::sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                                          const QWidget *widget) const
{
    // This test must match the one in drawControl: an item measured here but painted by Fusion, or
    // the reverse, would not fit its columns.
    if (type == CT_MenuItem && qobject_cast<const QMenu *>(widget)) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            if (item->menuItemType == QStyleOptionMenuItem::Separator)
                return {size.width(), kSeparatorHeight};
            // A caption of 100 with a 16 pixel icon becomes 100+22+6+16=144, and 160 with a
            // shortcut. The menu adds the shortcut column itself, so 40 more pixels make the item
            // 200 wide.
            int w = size.width() + IconColumnWidth(*item) + kTextGap + kArrowWidth;
            if (HasShortcut(*item))
                w += kTabSpacing; // the shortcut's own width is reserved by the menu
            // DrawMenuItem paints the default item in bold even when it is not highlighted, so the
            // difference between the bold and the regular width is reserved here.
            if (item->menuItemType == QStyleOptionMenuItem::DefaultItem) {
                QFont bold = item->font;
                bold.setBold(true);
                w += QFontMetrics(bold).horizontalAdvance(item->text) - QFontMetrics(item->font).horizontalAdvance(item->text);
            }
            // The second operand keeps room for a 16 pixel icon, so no item other than a separator
            // is lower than 22 pixels.
            const int h = std::max(size.height() + 2 * kItemVMargin, 16 + 2 * kItemVMargin);
            return {std::max(w, 120), h};
        }
    }
    return QProxyStyle::sizeFromContents(type, option, size, widget);
}

void TNorvaneStyleBase::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                    const QWidget *widget) const
{
    // Items drawn for another widget, such as a combo box list, or for no widget go to Fusion,
    // because the cast gives null.
    if (element == CE_MenuItem && qobject_cast<const QMenu *>(widget)) {
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            DrawMenuItem(*item, painter, widget);
            return;
        }
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// Paints from back to front: icon column, highlight, icon or tick, caption, shortcut, arrow. The
// painter is saved at the start, so each way out, the separator's early return included, must
// restore it.
void TNorvaneStyleBase::DrawMenuItem(const QStyleOptionMenuItem &item, QPainter *painter, const QWidget *widget) const
{
    painter->save();
    const QRect r = item.rect;
    const int iconColumn = IconColumnWidth(item);
    const bool enabled = item.state & State_Enabled;
    const bool hot = (item.state & State_Selected) && enabled;

    DrawMenuIconColumn(painter, QRect(r.left(), r.top(), iconColumn, r.height()));

    if (item.menuItemType == QStyleOptionMenuItem::Separator) {
        const int y = r.top() + r.height() / 2;
        painter->setPen(item.palette.color(QPalette::Mid));
        painter->drawLine(r.left() + iconColumn + kTextGap, y, r.right() - 4, y);
        painter->restore();
        return;
    }

    QColor text = item.palette.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text);
    if (hot) {
        const THotItemColors colors = HotMenuItemColors();
        // A one pixel outline reaches one pixel beyond the rectangle at the right and bottom. For
        // an item 200 wide the area runs from 1 to 197 and the frame from 1 to 198, leaving a free
        // column at both edges.
        const QRect area = r.adjusted(1, 0, -2, -1);
        FillVertical(painter, area, colors.FillTop, colors.FillBottom);
        painter->setPen(colors.Frame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(area);
        text = colors.Text;
    }

    // Icon, or the tick of a checked item.
    const QRect iconRect(r.left(), r.top(), iconColumn, r.height());
    // An icon takes precedence over the tick: a checked item with an icon shows the icon's On
    // state and no mark.
    if (!item.icon.isNull()) {
        const int extent = std::max(16, item.maxIconWidth);
        const QIcon::Mode mode = !enabled ? QIcon::Disabled : hot ? QIcon::Active : QIcon::Normal;
        const QPixmap pixmap = item.icon.pixmap(QSize(extent, extent), painter->device()->devicePixelRatio(), mode,
                                                item.checked ? QIcon::On : QIcon::Off);
        // On a scaled display the pixmap has more pixels than its logical size, and QIcon may
        // return one smaller than asked. Centring the logical size handles both cases without
        // stretching.
        const QSize logical = pixmap.deviceIndependentSize().toSize();
        QRect target(QPoint(0, 0), logical);
        target.moveCenter(iconRect.center());
        painter->drawPixmap(target, pixmap);
    } else if (item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked) {
        painter->setRenderHint(QPainter::Antialiasing);
        const QPointF c = QRectF(iconRect).center();
        // An item of an exclusive group gets a round dot, other checked items a tick drawn as two
        // strokes.
        if (item.checkType == QStyleOptionMenuItem::Exclusive) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(text);
            painter->drawEllipse(c, 3.5, 3.5);
        } else {
            QPainterPath tick;
            tick.moveTo(c.x() - 4, c.y());
            tick.lineTo(c.x() - 1, c.y() + 3);
            tick.lineTo(c.x() + 4, c.y() - 3);
            painter->setPen(QPen(text, 2));
            painter->setBrush(Qt::NoBrush);
            painter->drawPath(tick);
        }
        painter->setRenderHint(QPainter::Antialiasing, false);
    }

    // Caption, then the shortcut at the right.
    const qsizetype tab = item.text.indexOf(QLatin1Char('\t'));
    const QString caption = tab >= 0 ? item.text.left(tab) : item.text;
    const TMenuCaptionLayout layout = MenuCaptionLayout(item, widget);
    int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    // Hiding the mnemonic still removes the ampersand from the caption and only drops the
    // underline.
    flags |= proxy()->styleHint(SH_UnderlineShortcut, &item, widget) ? Qt::TextShowMnemonic : Qt::TextHideMnemonic;
    QFont font = item.font;
    if (layout.Bold || item.menuItemType == QStyleOptionMenuItem::DefaultItem)
        font.setBold(true);
    painter->setFont(font);
    painter->setPen(text);
    painter->drawText(layout.Rect, flags, caption);
    if (tab >= 0) {
        // The shortcut returns to the item's own font, so a bold caption does not widen it beyond
        // its reserved column.
        painter->setFont(item.font);
        // With the item from 0 to 199 and a shortcut of 40, this starts at 199-16-40+1=144 and
        // ends at 183, after the 16 pixel gap behind the caption and right before the arrow
        // column.
        const QRect shortcut(r.right() - kArrowWidth - item.reservedShortcutWidth + 1, r.top(), item.reservedShortcutWidth,
                             r.height());
        painter->drawText(shortcut, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, item.text.mid(tab + 1));
    }

    if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
        // Copies just the base part of the option, which carries the rectangle, state and palette
        // the arrow needs. Both text roles are set so that the arrow matches the caption whichever
        // of them the drawing style reads.
        QStyleOption arrow = item;
        arrow.rect = QRect(r.right() - kArrowWidth + 4, r.top() + r.height() / 2 - 4, 8, 8);
        arrow.palette.setColor(QPalette::ButtonText, text);
        arrow.palette.setColor(QPalette::WindowText, text);
        proxy()->drawPrimitive(PE_IndicatorArrowRight, &arrow, painter, widget);
    }
    painter->restore();
}

// ---------------------------------------------------------------------------------------
// Theme 1

TNorvaneColorAdaptive1Style::TNorvaneColorAdaptive1Style() : TNorvaneStyleBase(kNorvaneColorAdaptive1)
{
    BuildColorCache();
}

// Reads the palette as last computed and does not recompute it from the base colour.
void TNorvaneColorAdaptive1Style::BuildColorCache()
{
    const std::array<TColor, 4> p = ColorAdaptive1Palette();
    toolbarLight_ = ToQColor(p[0]);
    toolbarMain_ = ToQColor(p[1]);
    hotFrame_ = ToQColor(MixColors(p[3], clBlack, 60));
    pushedFrame_ = ToQColor(MixColors(p[3], clBlack, 45));
    menuText_ = ToQColor(clMenuText);
}

TNorvaneStyleBase::THotItemColors TNorvaneColorAdaptive1Style::HotMenuItemColors() const
{
    // Palette colours 3 and 4 are read at every paint: a new base shows in highlighted
    // items at once, everything else when the cache is built again.
    const std::array<TColor, 4> p = ColorAdaptive1Palette();
    return {ToQColor(p[2]), ToQColor(p[3]), hotFrame_, menuText_};
}

void TNorvaneColorAdaptive1Style::DrawMenuIconColumn(QPainter *painter, const QRect &rect) const
{
    FillHorizontal(painter, rect, toolbarLight_, toolbarMain_);
}

// Elements handled here return at once; the rest, pop-up items among them, go on to the base
// class.
void TNorvaneColorAdaptive1Style::drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                                              const QWidget *widget) const
{
    switch (element) {
    case CE_ToolBar:
    case CE_MenuBarEmptyArea:
        FillVertical(painter, option->rect, toolbarLight_, toolbarMain_);
        return;
    case CE_MenuBarItem:
        if (const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option)) {
            FillVertical(painter, option->rect, toolbarLight_, toolbarMain_);
            const bool hot = (option->state & State_Selected) && (option->state & State_Enabled);
            const bool pushed = option->state & State_Sunken;
            if (hot || pushed) {
                const std::array<TColor, 4> p = ColorAdaptive1Palette();
                const QRect area = option->rect.adjusted(0, 0, -1, -1);
                // Pushed wins over highlighted, as an open menu's title can be both. Its gradient
                // is the toolbar's turned upside down, which makes the title look pressed in.
                if (pushed)
                    FillVertical(painter, area, toolbarMain_, toolbarLight_);
                else
                    FillVertical(painter, area, ToQColor(p[2]), ToQColor(p[3]));
                painter->save();
                painter->setPen(pushed ? pushedFrame_ : hotFrame_);
                painter->drawRect(area);
                painter->restore();
            }
            // The caption in the regular weight: a menu bar is drawn in toolbar style.
            QStyleOptionMenuItem plain = *item;
            plain.state &= ~(State_Selected | State_Sunken);
            uint alignment = Qt::AlignCenter | Qt::TextShowMnemonic | Qt::TextDontClip | Qt::TextSingleLine;
            if (!proxy()->styleHint(SH_UnderlineShortcut, item, widget))
                alignment |= Qt::TextHideMnemonic;
            proxy()->drawItemText(painter, item->rect, int(alignment), item->palette, item->state & State_Enabled,
                                  item->text, QPalette::ButtonText);
            return;
        }
        break;
    default:
        break;
    }
    TNorvaneStyleBase::drawControl(element, option, painter, widget);
}

void TNorvaneColorAdaptive1Style::drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                                                const QWidget *widget) const
{
    // Covers only buttons whose direct parent is a toolbar; other tool buttons keep Fusion's
    // panel.
    if (element == PE_PanelButtonTool && qobject_cast<const QToolBar *>(widget ? widget->parentWidget() : nullptr)) {
        const bool enabled = option->state & State_Enabled;
        // State_On makes a checked button look pushed while the mouse is elsewhere.
        const bool pushed = option->state & (State_Sunken | State_On);
        const bool hot = enabled && (option->state & State_MouseOver);
        if (enabled && (pushed || hot)) {
            const QRect area = option->rect.adjusted(0, 0, -1, -1);
            if (pushed) {
                FillVertical(painter, area, toolbarMain_, toolbarLight_);
            } else {
                const std::array<TColor, 4> p = ColorAdaptive1Palette();
                FillVertical(painter, area, ToQColor(p[2]), ToQColor(p[3]));
            }
            painter->save();
            painter->setPen(pushed ? pushedFrame_ : hotFrame_);
            painter->drawRect(area);
            painter->restore();
        }
        // Returns even when nothing was painted: an idle or disabled button shows the toolbar's
        // gradient, where the base class could draw a panel of its own.
        return;
    }
    if (element == PE_PanelToolBar) {
        FillVertical(painter, option->rect, toolbarLight_, toolbarMain_);
        return;
    }
    TNorvaneStyleBase::drawPrimitive(element, option, painter, widget);
}

// ---------------------------------------------------------------------------------------
// Theme 2

TNorvaneColorAdaptive2Style::TNorvaneColorAdaptive2Style() : TNorvaneStyleBase(kNorvaneColorAdaptive2)
{
    BuildColorCache();
}

void TNorvaneColorAdaptive2Style::BuildColorCache()
{
    // The base colour is read directly, with no palette step between, so selecting the theme again
    // is enough to apply a new one.
    const TColor base = ColorAdaptive2BaseColor;
    hotFill_ = ToQColor(RaiseContrastAgainstWhite(MixColors(base, clWindow, 50), 50));
    hotFrame_ = ToQColor(MixColors(base, clWindow, 70));
    // Only exact black switches to white text; a near black such as 0x010101 keeps the system menu
    // text colour.
    hotText_ = base == clBlack ? QColor(Qt::white) : ToQColor(clMenuText);
}

TNorvaneStyleBase::THotItemColors TNorvaneColorAdaptive2Style::HotMenuItemColors() const
{
    // The same colour at top and bottom turns the shared gradient fill into a flat one.
    return {hotFill_, hotFill_, hotFrame_, hotText_};
}

} // namespace quorvina
