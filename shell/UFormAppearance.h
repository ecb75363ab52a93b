#pragma once
// The look of every window, applied when it is created: the decoration theme's colours
// on the decoration widgets, the toolbar theme, the interface font and Russian captions
// of the standard buttons.
//
// A form's designed components are its descendants with a designed name (objectName
// from its .ui, not Qt's internal "qt_" children), in the order findChildren gives.
// Their integer Tag is the dynamic property "tag" (0 when unset); the form's own Tag
// holds the font-size offset applied to it so far.
//
// One table maps the classes the behaviour was designed for onto ours:
//  - ApplyInterfaceFont recognises a class by its exact class name
//    (metaObject()->className()): a subclass with a name of its own keeps its font;
//    grid columns (TGridColumn) are recognised by ancestry;
//  - ApplyDecorTheme and LocalizeButtonCaptions take a class and every class derived
//    from it (inherits()).

#include "shell/UDecorColors.h"

#include <QStringList>

#include <vector>

class QObject;
class QWidget;

namespace quorvina {

// How ApplyInterfaceFont treats a class.
enum class TFontHandling {
    None,           // left alone
    Never,          // named as never touched (both passes skip it)
    OwnFont,        // own font; the interface font
    Toolbar,        // own font, not the system font; the interface font
    OwnFontRefresh, // own font; the interface font; then repainted
    HotTrackLabel,  // own font; the interface font, also on its hot-track font
    HeaderPanel,    // (no own-font switch) the interface font, also on its label font
    GridColumn      // the column's own font; the interface font (recognised by ancestry)
};

// How ApplyDecorTheme (and LocalizeButtonCaptions) treat a class and its descendants.
enum class TDecorHandling {
    None,
    HeaderPanel,    // gradient colours and caption colour by style and Tag
    GradientBar,    // start and end colours, 200 steps
    HotTrackLabel,  // caption colour
    GradientProgress, // start and end colours by Tag
    LinkLabel,      // link and underline colours (Tag 0, underlined)
    ListView,       // repainted (Tag 10)
    Grid,           // bold text of the selection by the odd-row setting (Tag 0 or more)
    PushButton      // Russian captions of the standard buttons
};

struct TFormClassMapping {
    const char *DesignedClass; // the class the behaviour was designed for
    const char *OurClass;      // ours (nullptr: no counterpart yet)
    TFontHandling Font;
    TDecorHandling Decor;
};

// The table (several designed classes may share one of ours; the first row of a class
// of ours decides its font handling).
const std::vector<TFormClassMapping> &FormClassTable();
// The font handling of an object by the rules above.
TFontHandling FontHandlingOf(const QObject *object);

// The Tag of a component or form.
int ComponentTag(const QObject *object);
void SetComponentTag(QObject *object, int tag);

// The main window, whose interface font also sets the tooltip and menu fonts. Until one
// is set, every form counts as the main window being created.
void SetMainForm(QWidget *form);
QWidget *MainForm();

// The form's designed components, in order.
QList<QObject *> DesignedComponents(QWidget *form);

// Decoration, toolbar theme, interface font, button captions, in this order.
void ApplyCommonSettings(QWidget *form);
// The current theme's palette: base colour of both toolbar themes, DecorMainColor and
// OddItemBrushColor, then the decoration widgets of the form.
void ApplyDecorTheme(QWidget *form);
// FontName and FontSizeDelta on the form and its components (the character set of the
// settings has no counterpart in Qt's fonts). Applying the same settings twice changes
// nothing; a new offset replaces the old one.
void ApplyInterfaceFont(QWidget *form);
// "Cancel" -> "Отмена" and the other standard captions of push buttons (exact match).
void LocalizeButtonCaptions(QWidget *form);

// The names of all registered toolbar themes, sorted without regard to letter case,
// in place of what the list held.
void FillToolbarThemeNames(QStringList &strings);
// True exactly for 1.
bool IsOne(int value);

} // namespace quorvina
