/*
 * Restyles a window by looking up its named child objects in one class table and setting colours,
 * fonts and captions on those that match. ApplyCommonSettings drives it: ApplyDecorTheme computes
 * a palette, publishes it in shared colour variables and hands it to the widgets, then come the
 * toolbar theme, the fonts and the button captions. Fonts are chosen by exact class name through
 * FontHandlingOf, decoration and captions by ancestry through DecorRowsOf, so one object can match
 * differently in each. The "tag" property carries state: on the form it holds the font offset
 * already applied, on components it selects colour variants.
 */
#include "shell/UFormAppearance.h"

#include "foundation/UCommonDefs.h"
#include "shell/UDecorWidgets.h"
#include "shell/UToolbarThemes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QToolTip>
#include <QWidget>

#include <algorithm>

namespace quorvina {

using namespace colors;

namespace {

using F = TFontHandling;
using D = TDecorHandling;

// A QPointer turns null by itself when the window is destroyed; from then on ApplyInterfaceFont
// treats each form as the main one until SetMainForm is called again.
QPointer<QWidget> g_mainForm;

const char *const kTagProperty = "tag";
// Set on the view by the Grid rule of ApplyDecorTo. Dynamic property names are not checked at
// compile time, so a reader must spell it exactly like this.
const char *const kBoldSelectionProperty = "boldTextSelection";

} // namespace

// Built on the first call and shared afterwards, so the reference stays valid for as long as the
// program runs normally.
const std::vector<TFormClassMapping> &FormClassTable()
{
    // Row order matters for fonts, because the first row naming one of our classes wins:
    // QStatusBar gets OwnFont from TStatusBar, which stands before the pack's status bar rows.
    // Decoration is collected from every matching row, wherever it stands. Rows with a nullptr
    // class are skipped by both lookups. Class names must include the namespace, since className()
    // and inherits() compare the qualified name.
    static const std::vector<TFormClassMapping> table = {
        // Never touched.
        {"TTBDock", nullptr, F::Never, D::None},
        {"TTBMultiDock", nullptr, F::Never, D::None},
        {"TTBXDock", nullptr, F::Never, D::None},
        {"TTBXMultiDock", nullptr, F::Never, D::None},
        {"TSpTBXDock", nullptr, F::Never, D::None},
        {"TSpTBXMultiDock", nullptr, F::Never, D::None},
        {"TTBXItem", "QAction", F::Never, D::None},
        {"TSpTBXItem", "QAction", F::Never, D::None},
        {"TTBItem", "QAction", F::Never, D::None},
        {"TTBXSubmenuItem", "QMenu", F::Never, D::None},
        {"TSpTBXSubmenuItem", "QMenu", F::Never, D::None},
        {"TTBSubmenuItem", "QMenu", F::Never, D::None},
        {"TTBXSeparatorItem", nullptr, F::Never, D::None},
        {"TSpTBXSeparatorItem", nullptr, F::Never, D::None},
        {"TTBSeparatorItem", nullptr, F::Never, D::None},
        {"TTBXLabelItem", "QWidgetAction", F::Never, D::None},
        {"TTBXComboBoxItem", "QWidgetAction", F::Never, D::None},
        {"TSpTBXComboBoxItem", "QWidgetAction", F::Never, D::None},
        {"TTBXEditItem", "QWidgetAction", F::Never, D::None},
        {"TSpTBXEditItem", "QWidgetAction", F::Never, D::None},
        {"TTBXDropDownItem", "QWidgetAction", F::Never, D::None},
        {"TSpTBXDropDownItem", "QWidgetAction", F::Never, D::None},
        {"TTBXPopupMenu", "QMenu", F::Never, D::None},
        {"TSpTBXPopupMenu", "QMenu", F::Never, D::None},
        {"TActionList", "QActionGroup", F::Never, D::None},
        {"TTntActionList", "QActionGroup", F::Never, D::None},
        {"TAction", "QAction", F::Never, D::None},
        {"TTntAction", "QAction", F::Never, D::None},
        {"TSplitter", "QSplitter", F::Never, D::None},
        {"TTntSplitter", "QSplitter", F::Never, D::None},
        {"TSaveDialog", "QFileDialog", F::Never, D::None},
        {"TTntSaveDialog", "QFileDialog", F::Never, D::None},
        {"TOpenPictureDialog", "QFileDialog", F::Never, D::None},
        {"TTntOpenPictureDialog", "QFileDialog", F::Never, D::None},
        {"TSavePictureDialog", "QFileDialog", F::Never, D::None},
        {"TTntSavePictureDialog", "QFileDialog", F::Never, D::None},
        {"TBevel", nullptr, F::Never, D::None},
        {"TTntBevel", nullptr, F::Never, D::None},
        {"TImage", nullptr, F::Never, D::None},
        {"TTntImage", nullptr, F::Never, D::None},
        {"TTrackBar", "QSlider", F::Never, D::None},
        {"TTntTrackBar", "QSlider", F::Never, D::None},
        {"TProgressBar", "QProgressBar", F::Never, D::None},
        {"TTntProgressBar", "QProgressBar", F::Never, D::None},

        // Own font; the interface font.
        {"TLabel", "QLabel", F::OwnFont, D::None},
        {"TButton", "QPushButton", F::OwnFont, D::PushButton},
        {"TCheckBox", "QCheckBox", F::OwnFont, D::None},
        {"TRadioButton", "QRadioButton", F::OwnFont, D::None},
        {"TEdit", "QLineEdit", F::OwnFont, D::None},
        {"TMemo", "QPlainTextEdit", F::OwnFont, D::None},
        {"TListBox", "QListWidget", F::OwnFont, D::None},
        {"TComboBox", "QComboBox", F::OwnFont, D::None},
        {"TPanel", "QFrame", F::OwnFont, D::None},
        {"TGroupBox", "QGroupBox", F::OwnFont, D::None},
        {"TRadioGroup", "QGroupBox", F::OwnFont, D::None},
        {"TPageControl", "QTabWidget", F::OwnFont, D::None},
        {"TRichEdit", "QTextEdit", F::OwnFont, D::None},
        {"TRichEdit", "QTextBrowser", F::OwnFont, D::None},
        {"TTreeView", "QTreeView", F::OwnFont, D::None},
        {"TListView", "QTreeWidget", F::OwnFont, D::ListView},
        {"TCheckListBox", "QListWidget", F::OwnFont, D::None},
        {"TStaticText", "QLabel", F::OwnFont, D::None},
        {"TTabControl", "QTabBar", F::OwnFont, D::None},
        {"TStatusBar", "QStatusBar", F::OwnFont, D::None},
        {"TDateTimePicker", "QDateTimeEdit", F::OwnFont, D::None},
        {"TDateTimePicker", "QDateEdit", F::OwnFont, D::None},
        {"TDateTimePicker", "QTimeEdit", F::OwnFont, D::None},
        {"TSpeedButton", "QToolButton", F::OwnFont, D::None},
        {"TBitBtn", "QPushButton", F::OwnFont, D::None},
        {"TStringGrid", "QTableWidget", F::OwnFont, D::None},
        {"TScrollBox", "QScrollArea", F::OwnFont, D::None},
        {"TToolBar", "QToolBar", F::Toolbar, D::None},
        {"TTntLabel", "QLabel", F::OwnFont, D::None},
        {"TTntButton", "QPushButton", F::OwnFont, D::None},
        {"TTntCheckBox", "QCheckBox", F::OwnFont, D::None},
        {"TTntRadioButton", "QRadioButton", F::OwnFont, D::None},
        {"TTntEdit", "QLineEdit", F::OwnFont, D::None},
        {"TTntMemo", "QPlainTextEdit", F::OwnFont, D::None},
        {"TTntListBox", "QListWidget", F::OwnFont, D::None},
        {"TTntComboBox", "QComboBox", F::OwnFont, D::None},
        {"TTntPanel", "QFrame", F::OwnFont, D::None},
        {"TTntGroupBox", "QGroupBox", F::OwnFont, D::None},
        {"TTntRadioGroup", "QGroupBox", F::OwnFont, D::None},
        {"TTntTabControl", "QTabBar", F::OwnFont, D::None},
        {"TTntPageControl", "QTabWidget", F::OwnFont, D::None},
        {"TTntRichEdit", "QTextEdit", F::OwnFont, D::None},
        {"TTntTreeView", "QTreeView", F::OwnFont, D::None},
        {"TTntListView", "QTreeWidget", F::OwnFont, D::None},
        {"TTntCheckListBox", "QListWidget", F::OwnFont, D::None},
        {"TTntStaticText", "QLabel", F::OwnFont, D::None},
        {"TTntDateTimePicker", "QDateTimeEdit", F::OwnFont, D::None},
        {"TTntSpeedButton", "QToolButton", F::OwnFont, D::None},
        {"TTntBitBtn", "QPushButton", F::OwnFont, D::None},
        {"TTntStringGrid", "QTableWidget", F::OwnFont, D::None},
        {"TTntScrollBox", "QScrollArea", F::OwnFont, D::None},
        {"TTBXLabel", "quorvina::TLinkLabel", F::OwnFont, D::LinkLabel},
        {"TTBXDockablePanel", "QDockWidget", F::OwnFont, D::None},
        {"TTBXCheckBox", "QCheckBox", F::OwnFont, D::None},
        {"TTBXButton", "QPushButton", F::OwnFont, D::None},
        {"TTBXRadioButton", "QRadioButton", F::OwnFont, D::None},
        {"TSpTBXLabel", "quorvina::TLinkLabel", F::OwnFont, D::None},
        {"TSpTBXCheckBox", "QCheckBox", F::OwnFont, D::None},
        {"TSpTBXButton", "QPushButton", F::OwnFont, D::None},
        {"TSpTBXRadioButton", "QRadioButton", F::OwnFont, D::None},
        {"TNextGrid", "QTableView", F::OwnFont, D::Grid},

        // Toolbars and status bars of the pack, dockable panels.
        {"TTBXToolbar", "QToolBar", F::Toolbar, D::None},
        {"TSpTBXToolbar", "QToolBar", F::Toolbar, D::None},
        {"TTBToolbar", "QToolBar", F::Toolbar, D::None},
        {"TTBXStatusBar", "QStatusBar", F::OwnFont, D::None},
        {"TSpTBXStatusBar", "QStatusBar", F::OwnFontRefresh, D::None},
        {"TSpTBXDockablePanel", "QDockWidget", F::OwnFontRefresh, D::None},

        // The decoration widgets.
        {"TJvLabel", "quorvina::THotTrackLabel", F::HotTrackLabel, D::HotTrackLabel},
        {"TJvGradientHeaderPanel", "quorvina::TGradientHeaderPanel", F::HeaderPanel, D::HeaderPanel},
        {"TJvGradient", "quorvina::TGradientBar", F::None, D::GradientBar},
        {"TJvSpecialProgress", "quorvina::TGradientProgressBar", F::None, D::GradientProgress},
        {"TNxCustomColumn", "quorvina::TGridColumn", F::GridColumn, D::None},

        // No counterpart yet: the spelling editor of essays, the progress bars of the
        // pack, the result chart (its own painting applies the font itself).
        {"TAddictRichEdit", nullptr, F::OwnFont, D::None},
        {"TTBXProgressBar", nullptr, F::HeaderPanel, D::None},
        {"TSpTBXProgressBar", nullptr, F::HeaderPanel, D::None},
        {"TChart", nullptr, F::None, D::None},
    };
    return table;
}

namespace {

// Index of the table for the exact-name lookup in FontHandlingOf, built once on first use; a table
// changed after that would not be seen.
const QHash<QString, TFontHandling> &FontByExactClass()
{
    static const QHash<QString, TFontHandling> map = [] {
        QHash<QString, TFontHandling> m;
        // The contains() test keeps the first row of a class, where a plain insert would let the
        // last one win. GridColumn rows stay out because FontHandlingOf recognises those objects
        // by ancestry before it consults this map.
        for (const TFormClassMapping &row : FormClassTable())
            if (row.OurClass && row.Font != F::GridColumn && !m.contains(QLatin1String(row.OurClass)))
                m.insert(QLatin1String(row.OurClass), row.Font);
        return m;
    }();
    return map;
}

// The decoration rows that apply to an object (its class or an ancestor).
std::vector<TDecorHandling> DecorRowsOf(const QObject *object)
{
    std::vector<TDecorHandling> rows;
    // Each rule is added once, in table order, even if several rows or ancestors lead to it. A
    // QTableWidget, for example, collects Grid through its base class QTableView, although its own
    // row has no decoration.
    for (const TFormClassMapping &row : FormClassTable())
        if (row.OurClass && row.Decor != D::None && object->inherits(row.OurClass) &&
            std::find(rows.begin(), rows.end(), row.Decor) == rows.end())
            rows.push_back(row.Decor);
    return rows;
}

// Both settings must be on. With either off, header panels and gradient bars get DecorFillColor at
// both ends, which shows as a flat colour.
bool IsGradient() { return AppSettings.XPUserInterface && AppSettings.DecorUseGradient; }

// The widget keeps the font it has and no longer follows its parent's.
void MakeOwnFont(QWidget *widget)
{
    // font() returns the effective font, including what was inherited. Marking every property as
    // explicitly set and storing it back freezes that result, so Qt's font propagation from the
    // parent no longer alters it.
    QFont f = widget->font();
    f.setResolveMask(QFont::AllPropertiesResolved);
    widget->setFont(f);
}

// One font adjustment, worked out once per ApplyInterfaceFont call and then applied to each font
// in turn. Delta is relative to the font's present size, not an absolute size.
struct TFontChange {
    QString Name;
    int Delta = 0;
    QFont operator()(QFont font) const
    {
        font.setFamily(Name);
        if (Delta != 0) {
            // Qt reports -1 for the unit a font was not sized in, so the change goes to whichever
            // unit is in use. The result is kept at 1 or more because Qt rejects sizes of zero and
            // below: 9 pt with Delta 2 becomes 11 pt, 2 pt with Delta -3 becomes 1 pt.
            if (font.pointSizeF() > 0)
                font.setPointSizeF(std::max(1.0, font.pointSizeF() + Delta));
            else if (font.pixelSize() > 0)
                font.setPixelSize(std::max(1, font.pixelSize() + Delta));
        }
        // Without the full mask, setFont would merge properties from the parent back in and undo
        // the independence given by MakeOwnFont.
        font.setResolveMask(QFont::AllPropertiesResolved);
        return font;
    }
};

// Applies one rule to one object. The static casts are unchecked and rely on the rule coming from
// DecorRowsOf for this same object, which has confirmed that it inherits the class named in the
// rule's row. A new table row using an existing rule must therefore name a class that fits the
// cast here.
void ApplyDecorTo(QObject *object, TDecorHandling rule, const TDecorPalette &p)
{
    const bool gradient = IsGradient();
    const int tag = ComponentTag(object);
    const TColor fill = AppSettings.DecorFillColor;
    const TColor fontColor = AppSettings.DecorFontColor;
    switch (rule) {
    case D::HeaderPanel: {
        auto *panel = static_cast<TGradientHeaderPanel *>(object);
        // Tag -100 opts a panel out completely, in flat mode too, so it keeps the colours it was
        // given elsewhere.
        if (tag == -100)
            return;
        if (!gradient) {
            panel->setGradientStartColor(ToQColor(fill));
            panel->setGradientEndColor(ToQColor(fill));
            panel->setLabelColor(ToQColor(fontColor));
            return;
        }
        // In gradient mode the style decides which palette pair is used. Only the second group
        // looks at the Tag, and only for the caption: with Tag 1 a horizontal panel gets
        // PanelCaptionAltColor, while a Tag outside 0 to 3 leaves the caption colour as it was.
        switch (panel->gradientStyle()) {
        case TGradientHeaderPanel::grVertical:
            panel->setGradientStartColor(ToQColor(p.LightColor));
            panel->setGradientEndColor(ToQColor(p.MainColor));
            panel->setLabelColor(ToQColor(p.CaptionColor));
            break;
        case TGradientHeaderPanel::grEllipse:
        case TGradientHeaderPanel::grHorizontal:
        case TGradientHeaderPanel::grPyramid:
        case TGradientHeaderPanel::grMount:
            panel->setGradientStartColor(ToQColor(p.PanelStartColor));
            panel->setGradientEndColor(ToQColor(p.PanelEndColor));
            panel->setGradientSteps(100);
            switch (tag) {
            case 0: panel->setLabelColor(ToQColor(p.PanelCaptionColor)); break;
            case 1: panel->setLabelColor(ToQColor(p.PanelCaptionAltColor)); break;
            case 2: panel->setLabelColor(ToQColor(clBlack)); break;
            case 3: panel->setLabelColor(ToQColor(p.CaptionColor)); break;
            default: break;
            }
            break;
        // A filled panel keeps its own colours in gradient mode; only the flat branch above
        // recolours it.
        case TGradientHeaderPanel::grFilled:
            break;
        }
        return;
    }
    case D::GradientBar: {
        auto *bar = static_cast<TGradientBar *>(object);
        if (gradient) {
            bar->setStartColor(ToQColor(p.MainColor));
            bar->setEndColor(ToQColor(p.LightColor));
            bar->setSteps(200);
        } else {
            bar->setStartColor(ToQColor(fill));
            bar->setEndColor(ToQColor(fill));
        }
        return;
    }
    case D::HotTrackLabel:
        static_cast<THotTrackLabel *>(object)->setFontColor(ToQColor(gradient ? p.CaptionColor : fontColor));
        return;
    case D::GradientProgress: {
        auto *bar = static_cast<TGradientProgressBar *>(object);
        // This rule does not depend on the gradient setting. Tag 0 uses the palette passed in,
        // other Tags read the shared variables, which ApplyDecorTheme must have assigned before it
        // gets here.
        if (tag == 0) {
            bar->setStartColor(ToQColor(p.LightColor));
            bar->setEndColor(ToQColor(p.MainColor));
        } else {
            bar->setStartColor(ToQColor(OddItemBrushColor));
            bar->setEndColor(ToQColor(DecorMainColor));
        }
        return;
    }
    case D::LinkLabel: {
        auto *link = static_cast<TLinkLabel *>(object);
        // Only links whose font is underlined at this moment are coloured, so a label that gains
        // its underline later keeps its old colours until the theme is applied again.
        if (tag != 0 || !link->font().underline())
            return;
        if (gradient) {
            link->setFontColor(ToQColor(p.LinkColor));
            link->setUnderlineColor(ToQColor(BlendColor(p.LinkColor, clWhite, 60)));
        } else {
            link->setFontColor(ToQColor(clBackground));
            link->setUnderlineColor(ToQColor(clBtnShadow));
        }
        return;
    }
    case D::ListView:
        // No colour is set, only a repaint requested. It goes to the viewport because item views
        // draw their rows there, and updating the view itself would not redraw them.
        if (tag == 10)
            static_cast<QAbstractItemView *>(object)->viewport()->update();
        return;
    case D::Grid:
        // Negative Tags exclude a grid. The property is set before the repaint is requested, so
        // the next painting finds the new value.
        if (tag >= 0) {
            auto *grid = static_cast<QAbstractItemView *>(object);
            grid->setProperty(kBoldSelectionProperty, !AppSettings.IsUsingOtherOddItemBrushColor);
            grid->viewport()->update();
        }
        return;
    case D::PushButton:
    case D::None:
        return;
    }
}

} // namespace

// Requires a non-null object. Classes missing from the table yield None, which ApplyInterfaceFont
// leaves alone just like Never.
TFontHandling FontHandlingOf(const QObject *object)
{
    // Tested first because the map below holds exact names only and would miss a class derived
    // from TGridColumn.
    if (qobject_cast<const TGridColumn *>(object))
        return F::GridColumn;
    // className() gives the most derived class that declares Q_OBJECT. A subclass without that
    // macro reports its base's name and is treated like the base; one with it falls through to
    // None unless it has a row.
    return FontByExactClass().value(QLatin1String(object->metaObject()->className()), F::None);
}

// A null object, an unset property and a value that does not convert to a number all give 0.
int ComponentTag(const QObject *object) { return object ? object->property(kTagProperty).toInt() : 0; }
void SetComponentTag(QObject *object, int tag)
{
    if (object)
        object->setProperty(kTagProperty, tag);
}

void SetMainForm(QWidget *form) { g_mainForm = form; }
QWidget *MainForm() { return g_mainForm.data(); }

// The result includes non-widget objects such as actions and grid columns, so callers check the
// kind before casting. The form itself is not in it, and a null form gives an empty list.
QList<QObject *> DesignedComponents(QWidget *form)
{
    QList<QObject *> designed;
    if (!form)
        return designed;
    for (QObject *child : form->findChildren<QObject *>()) {
        // Unnamed objects are skipped, so a widget created in code takes part only once it has an
        // objectName. The prefix test drops Qt's helpers, for example the viewport named
        // "qt_scrollarea_viewport".
        const QString name = child->objectName();
        if (!name.isEmpty() && !name.startsWith(QLatin1String("qt_")))
            designed.append(child);
    }
    return designed;
}

// Does nothing at all for a null form, not even the shared colours and the toolbar theme, whereas
// ApplyDecorTheme alone still refreshes the shared colours in that case.
void ApplyCommonSettings(QWidget *form)
{
    if (!form)
        return;
    ApplyDecorTheme(form);
    // Also when it is the current theme: a fresh style takes the base colours just set.
    SelectToolbarTheme(AppSettings.TBXTheme);
    ApplyInterfaceFont(form);
    LocalizeButtonCaptions(form);
}

// The colours assigned here are shared by the whole program, while only the given form's widgets
// are updated; other open windows need their own call.
void ApplyDecorTheme(QWidget *form)
{
    const TDecorPalette p = ComputeCurrentDecorColors();
    // Each base colour is assigned before its palette update is called; keep the pairs in this
    // order.
    ColorAdaptive1BaseColor = p.ToolbarBaseColor;
    UpdateColorAdaptive1Palette();
    ColorAdaptive2BaseColor = p.ToolbarBaseColor;
    UpdateColorAdaptive2Palette();
    // These two must be set before the loop, because ApplyDecorTo reads them for progress bars
    // with a non-zero Tag.
    DecorMainColor = p.MainColor;
    OddItemBrushColor = p.OddItemBrushColor;
    for (QObject *object : DesignedComponents(form))
        for (TDecorHandling rule : DecorRowsOf(object))
            ApplyDecorTo(object, rule, p);
}

// Sizes change by the difference between the wanted offset and the one recorded on the form, which
// makes repeated calls harmless. With offset 2 and a fresh form, 9 pt becomes 11 pt and the form's
// Tag 2; a second call has difference 0; offset 3 later adds 1 and gives 12 pt.
void ApplyInterfaceFont(QWidget *form)
{
    if (!form)
        return;
    // Must be computed before the next line overwrites the Tag with the new offset, otherwise the
    // difference would always be 0. Component Tags play no part here, since they select colours.
    const TFontChange change{AppSettings.FontName, AppSettings.FontSizeDelta - ComponentTag(form)};
    SetComponentTag(form, AppSettings.FontSizeDelta);
    MakeOwnFont(form);

    const QList<QObject *> components = DesignedComponents(form);
    // Pass 1: every treated widget keeps its own font, so that the changes of pass 2 to
    // a parent cannot reach a child a second time.
    for (QObject *object : components) {
        switch (FontHandlingOf(object)) {
        case F::OwnFont:
        case F::Toolbar:
        case F::OwnFontRefresh:
        case F::HotTrackLabel:
            // Handling is decided by class name alone, so this check guards the cast for objects
            // that are not widgets.
            if (object->isWidgetType())
                MakeOwnFont(static_cast<QWidget *>(object));
            break;
        default:
            break;
        }
    }
    // Pass 2.
    for (QObject *object : components) {
        const TFontHandling handling = FontHandlingOf(object);
        // Columns are handled before the widget check, which could otherwise skip them, and they
        // take the change through their own font accessors.
        if (handling == F::GridColumn) {
            auto *column = static_cast<TGridColumn *>(object);
            column->setFont(change(column->font()));
            continue;
        }
        if (!object->isWidgetType())
            continue;
        auto *widget = static_cast<QWidget *>(object);
        switch (handling) {
        case F::OwnFont:
        case F::Toolbar:
            widget->setFont(change(widget->font()));
            break;
        case F::OwnFontRefresh:
            widget->setFont(change(widget->font()));
            widget->update();
            break;
        case F::HotTrackLabel: {
            // The hot-track font is stored apart from the normal one, so it needs the same change
            // separately; otherwise the label would switch size or family under the mouse. The
            // label font of header panels is treated likewise.
            auto *label = static_cast<THotTrackLabel *>(widget);
            label->setFont(change(label->font()));
            label->setHotTrackFont(change(label->hotTrackFont()));
            break;
        }
        case F::HeaderPanel:
            if (auto *panel = qobject_cast<TGradientHeaderPanel *>(widget)) {
                panel->setFont(change(panel->font()));
                panel->setLabelFont(change(panel->labelFont()));
            }
            break;
        case F::None:
        case F::Never:
        case F::GridColumn:
            break;
        }
    }

    // The tooltip and menu fonts follow the main window only.
    QWidget *main = MainForm();
    // Windows are compared by objectName, not by pointer, so another form with the main window's
    // name also sets these fonts. They move by the same difference as the form, not to an absolute
    // size.
    if (!main || main->objectName() == form->objectName()) {
        QToolTip::setFont(change(QToolTip::font()));
        // The class name limits this font to QMenu and classes derived from it; without it the
        // call would replace the application's default font.
        QApplication::setFont(change(QApplication::font("QMenu")), "QMenu");
    }
    // The form comes last. Its new font still spreads to descendants without a font of their own,
    // while widgets treated above have every property set and are not changed again.
    form->setFont(change(form->font()));
}

// Works on named buttons only, since it goes through DesignedComponents, and includes classes
// derived from QPushButton. Translated text matches no English entry, so a repeated call changes
// nothing.
void LocalizeButtonCaptions(QWidget *form)
{
    // The captions are UTF-8 and are decoded with fromUtf8 below, so this source file must stay in
    // that encoding. The English side is compared as Latin-1 and should remain plain ASCII.
    static const std::pair<const char *, const char *> kCaptions[] = {
        {"Cancel", "Отмена"}, {"Help", "Помощь"},   {"Print", "Печать"},    {"Report", "Отчет"},
        {"Import", "Импортировать"}, {"Import All", "Импортировать все"}, {"Reset", "Сбросить"},
        {"Apply", "Применить"},
    };
    for (QObject *object : DesignedComponents(form)) {
        const std::vector<TDecorHandling> rows = DecorRowsOf(object);
        if (std::find(rows.begin(), rows.end(), D::PushButton) == rows.end())
            continue;
        auto *button = static_cast<QPushButton *>(object);
        // The whole text must match, letter case included: "Import All" is not caught by the
        // "Import" entry, and "&Cancel" with a mnemonic stays as it is. The order of entries
        // therefore does not matter.
        for (const auto &[english, russian] : kCaptions)
            if (button->text() == QLatin1String(english)) {
                button->setText(QString::fromUtf8(russian));
                break;
            }
    }
}

void FillToolbarThemeNames(QStringList &strings)
{
    QStringList names = RegisteredToolbarThemeNames();
    // Names that differ only in letter case compare as equal here, and std::sort does not promise
    // their relative order.
    std::sort(names.begin(), names.end(),
              [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    strings = names;
}

bool IsOne(int value) { return value == 1; }

} // namespace quorvina
