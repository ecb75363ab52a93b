#pragma once
// The toolbar themes: the application-wide style that draws toolbars, menus, pop-ups
// and tool buttons, chosen by name from one registry.
//
// The registry holds Qt's own styles ("Fusion", "Windows") and the program's two themes,
// "NorvaneColorAdaptive1" and "NorvaneColorAdaptive2" (the default of the TBXTheme
// setting). Both are proxy styles over Fusion that take their key colours from a base
// colour, which the form decoration sets to the decoration theme's ToolbarBaseColor:
//
//  - theme 1 computes four palette colours from ColorAdaptive1BaseColor (the toolbar,
//    pop-up and pushed-item gradients, and the gradient of highlighted items) and shows
//    the highlighted item of a pop-up menu with a bold caption;
//  - theme 2 computes the highlighted pop-up item's fill, frame and text from
//    ColorAdaptive2BaseColor (white text on a black base).
//
// Each style builds its colour cache when it is made (and again when the application's
// palette changes), so a changed base colour shows fully once the theme is selected
// again: selecting a theme, also the current one, always builds a fresh style.

#include "foundation/NVErrors.h"
#include "shell/UDecorColors.h"

#include <QProxyStyle>
#include <QStringList>

#include <array>
#include <functional>

class QStyleOptionMenuItem;

namespace quorvina {

inline const QString kNorvaneColorAdaptive1 = QStringLiteral("NorvaneColorAdaptive1");
inline const QString kNorvaneColorAdaptive2 = QStringLiteral("NorvaneColorAdaptive2");

// Base colours of the two themes (0x00BBGGRR): silver and 0xE2A981 at start.
extern TColor ColorAdaptive1BaseColor;
extern TColor ColorAdaptive2BaseColor;

// Recomputes theme 1's four palette colours from its base colour: white,
// Mix(base, white, 80), white, Mix(colour 2, base, 10).
void UpdateColorAdaptive1Palette();
// Theme 2 reads its base colour whenever it builds its cache; nothing to do.
void UpdateColorAdaptive2Palette();
// Theme 1's palette colours 1 to 4 as last computed.
std::array<TColor, 4> ColorAdaptive1Palette();

// A registration with an empty name or a name already registered (letter case ignored).
class EToolbarThemeError : public ENVError {
public:
    using ENVError::ENVError;
};

using TToolbarThemeFactory = std::function<QStyle *()>;

// Registers a theme; raises "Cannot register theme" for an empty name and
// "Theme <name> is already registered" for a name taken.
void RegisterToolbarTheme(const QString &name, TToolbarThemeFactory factory);
bool IsToolbarThemeRegistered(const QString &name);
// Every registered name, in registration order (Qt's styles first).
QStringList RegisteredToolbarThemeNames();
// Builds a fresh style of the named theme (letter case ignored) and makes it the
// application's style. A name no theme has changes nothing and gives false.
bool SelectToolbarTheme(const QString &name);
// The registered spelling of the theme selected last ("" before any selection).
QString CurrentToolbarThemeName();

// The caption of a pop-up menu item as the two themes lay it out: the rectangle it is
// drawn into and whether it is bold. Exposed so the rule can be shown without pixels.
struct TMenuCaptionLayout {
    QRect Rect;
    bool Bold = false;
};

// Shared drawing of the two themes: menu items, with colours the theme gives.
class TNorvaneStyleBase : public QProxyStyle {
    Q_OBJECT
public:
    explicit TNorvaneStyleBase(const QString &themeName);
    QString ThemeName() const { return themeName_; }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override;
    void polish(QApplication *app) override;
    void unpolish(QApplication *app) override;
    using QProxyStyle::polish;
    using QProxyStyle::unpolish;

    // Where the caption of a menu item goes and in which weight.
    TMenuCaptionLayout MenuCaptionLayout(const QStyleOptionMenuItem &item, const QWidget *widget) const;

protected:
    struct THotItemColors {
        QColor FillTop, FillBottom, Frame, Text;
    };
    // The colours of a highlighted enabled pop-up item.
    virtual THotItemColors HotMenuItemColors() const = 0;
    // A highlighted enabled item of a plain pop-up menu takes a bold caption.
    virtual bool BoldHotCaption() const { return false; }
    // The left column of a pop-up (icons and ticks).
    virtual void DrawMenuIconColumn(QPainter *painter, const QRect &rect) const;
    // Rebuilds the colours kept between paints.
    virtual void BuildColorCache() = 0;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void DrawMenuItem(const QStyleOptionMenuItem &item, QPainter *painter, const QWidget *widget) const;
    QString themeName_;
};

class TNorvaneColorAdaptive1Style final : public TNorvaneStyleBase {
    Q_OBJECT
public:
    TNorvaneColorAdaptive1Style();
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;

    // The cached colours (built from palette colours 1 and 2 and the system colours).
    QColor CachedToolbarLight() const { return toolbarLight_; }
    QColor CachedToolbarMain() const { return toolbarMain_; }

protected:
    THotItemColors HotMenuItemColors() const override;
    bool BoldHotCaption() const override { return true; }
    void DrawMenuIconColumn(QPainter *painter, const QRect &rect) const override;
    void BuildColorCache() override;

private:
    QColor toolbarLight_, toolbarMain_, hotFrame_, pushedFrame_, menuText_;
};

class TNorvaneColorAdaptive2Style final : public TNorvaneStyleBase {
    Q_OBJECT
public:
    TNorvaneColorAdaptive2Style();
    // The highlighted pop-up item's colours in the cache.
    QColor CachedHotFill() const { return hotFill_; }
    QColor CachedHotFrame() const { return hotFrame_; }
    QColor CachedHotText() const { return hotText_; }

protected:
    THotItemColors HotMenuItemColors() const override;
    void BuildColorCache() override;

private:
    QColor hotFill_, hotFrame_, hotText_;
};

} // namespace quorvina
