// The look applied to a form: decoration colours by class and Tag, the toolbar theme,
// the interface font and the Russian button captions, on a designed form with every
// decoration widget.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "shell/UDecorWidgets.h"
#include "shell/UFormAppearance.h"
#include "shell/UToolbarThemes.h"
#include "tests/shell/SampleWidgets.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include "ui_DecorSample.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QStyleFactory>
#include <QToolTip>

using namespace quorvina;
using namespace quorvina::colors;
using namespace quorvina::testkit;

namespace {

// The tests change state that belongs to the whole process: AppSettings, the registered main form,
// the application style and the tooltip and menu fonts. The two fonts are captured by the member
// initialisers, before SetUp or a test body can alter them, and TearDown puts them back.
class FormAppearance : public ::testing::Test {
protected:
    QDialog form;
    Ui::DecorSampleForm ui;
    // Not part of the designed form, so SetUp creates it for each test.
    TGridColumn *column = nullptr;
    QFont toolTipFont = QToolTip::font();
    QFont menuFont = QApplication::font("QMenu");

    void SetUp() override
    {
        ResetSettingsToDefaults();
        ui.setupUi(&form);
        column = new TGridColumn(ui.gridTests);
        column->setObjectName(QStringLiteral("colTestName"));
        // The column starts from the form's font, which gives the size comparisons a defined
        // starting point.
        column->setFont(form.font());
        // The form is the model's parent and deletes it.
        auto *model = new QStandardItemModel(2, 2, &form);
        ui.gridTests->setModel(model);
    }
    void TearDown() override
    {
        ResetSettingsToDefaults();
        // A test may have registered a local widget, which is gone by the time TearDown runs, so
        // the registration is dropped.
        SetMainForm(nullptr);
        QToolTip::setFont(toolTipFont);
        QApplication::setFont(menuFont, "QMenu");
        // The application owns its style and deletes the previous one when another is set, hence a
        // newly created Fusion style for each test.
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

    // Widget getters return QColor while palettes hold TColor; expected values are converted so
    // both sides compare as QColor.
    static QColor C(TColor c) { return ToQColor(c); }
};

// Point sizes of every font the interface font treats, and of those it must not.
struct TFontSizes {
    // Own belongs to the edit whose font has to stay put; the other sizes are expected to move
    // together.
    double Form, Label, Edit, Group, Check, Spin, Panel, PanelLabel, Hot, HotTrack, Column, Own;
};

// The list fills TFontSizes by position, so a new field needs its value at the same place here.
TFontSizes Sizes(QDialog &form, Ui::DecorSampleForm &ui, TGridColumn *column)
{
    return {form.font().pointSizeF(),
            ui.labelName->font().pointSizeF(),
            ui.editName->font().pointSizeF(),
            ui.groupOptions->font().pointSizeF(),
            ui.checkOne->font().pointSizeF(),
            ui.spinCount->font().pointSizeF(),
            ui.panelHorizontal0->font().pointSizeF(),
            ui.panelHorizontal0->labelFont().pointSizeF(),
            ui.labelHot->font().pointSizeF(),
            ui.labelHot->hotTrackFont().pointSizeF(),
            column->font().pointSizeF(),
            ui.editOwn->font().pointSizeF()};
}

// The shift d is counted from the snapshot passed as from, not from the designed sizes. Own is
// compared with the fixed 13 points instead, so it must hold whatever d is.
void ExpectShift(const TFontSizes &from, const TFontSizes &to, double d, const char *what)
{
    EXPECT_DOUBLE_EQ(to.Form, from.Form + d) << what;
    EXPECT_DOUBLE_EQ(to.Label, from.Label + d) << what;
    EXPECT_DOUBLE_EQ(to.Edit, from.Edit + d) << what;
    EXPECT_DOUBLE_EQ(to.Group, from.Group + d) << what;
    // The check box sits inside a group box that is treated as well. If the inherited change and
    // its own were both added, an offset of 2 would show up here as 4.
    EXPECT_DOUBLE_EQ(to.Check, from.Check + d) << what << ": a check box in a group box moves once";
    // FontHandlingOf gives None for the spin box, so its size can change only through the font it
    // inherits.
    EXPECT_DOUBLE_EQ(to.Spin, from.Spin + d) << what << ": an unlisted class follows its parent";
    EXPECT_DOUBLE_EQ(to.Panel, from.Panel + d) << what;
    EXPECT_DOUBLE_EQ(to.PanelLabel, from.PanelLabel + d) << what;
    EXPECT_DOUBLE_EQ(to.Hot, from.Hot + d) << what;
    EXPECT_DOUBLE_EQ(to.HotTrack, from.HotTrack + d) << what;
    EXPECT_DOUBLE_EQ(to.Column, from.Column + d) << what;
    EXPECT_DOUBLE_EQ(to.Own, 13.0) << what << ": a class of our own keeps its font";
}

// The form's Tag holds the offset already applied, and a new run has to move sizes by the
// difference alone. For a designed size of 10 the three runs give 12, 12 and 9.
TEST_F(FormAppearance, TheInterfaceFontIsIdempotentAndANewOffsetReplacesTheOld)
{
    const TFontSizes designed = Sizes(form, ui, column);
    AppSettings.FontName = QStringLiteral("DejaVu Sans");
    AppSettings.FontSizeDelta = 2;
    ApplyCommonSettings(&form);
    const TFontSizes first = Sizes(form, ui, column);
    ExpectShift(designed, first, 2, "offset 2");
    EXPECT_EQ(ComponentTag(&form), 2);

    ApplyCommonSettings(&form);
    // Adding the offset again without regard to the previous run would make this shift 2 instead
    // of 0.
    ExpectShift(first, Sizes(form, ui, column), 0, "the same settings again");

    AppSettings.FontSizeDelta = -1;
    ApplyCommonSettings(&form);
    // The shift from the first snapshot is -1 - 2 = -3, which leaves the sizes one point below the
    // design.
    ExpectShift(first, Sizes(form, ui, column), -3, "offset 2 -> -1");
    EXPECT_EQ(ComponentTag(&form), -1);

    EXPECT_EQ(ui.labelName->font().family(), QStringLiteral("DejaVu Sans"));
    EXPECT_EQ(column->font().family(), QStringLiteral("DejaVu Sans"));
    // Neither the family nor the size of this edit follows the settings.
    EXPECT_EQ(ui.editOwn->font().family(), QStringLiteral("DejaVu Serif"));
}

// With matching by exact name a class derived from a listed one gets no font handling of its own.
// Grid columns are the exception, and a derived column is still treated as a column.
TEST_F(FormAppearance, ClassesAreRecognisedByExactNameExceptGridColumns)
{
    EXPECT_EQ(FontHandlingOf(ui.editName), TFontHandling::OwnFont);
    EXPECT_EQ(FontHandlingOf(ui.editOwn), TFontHandling::None);
    EXPECT_EQ(FontHandlingOf(ui.spinCount), TFontHandling::None);
    EXPECT_EQ(FontHandlingOf(ui.panelVertical), TFontHandling::HeaderPanel);
    EXPECT_EQ(FontHandlingOf(ui.labelHot), TFontHandling::HotTrackLabel);
    class TOwnColumn : public TGridColumn {
    public:
        using TGridColumn::TGridColumn;
    };
    TOwnColumn own;
    EXPECT_EQ(FontHandlingOf(&own), TFontHandling::GridColumn) << "any column class";
    QObject plain;
    EXPECT_EQ(FontHandlingOf(&plain), TFontHandling::None);
}

// The vertical panel runs from the light to the main colour; the others checked here run from the
// panel start colour to white. The caption colour is chosen separately by Tag, so a panel can take
// the gradient and still keep its own caption, as the one with Tag 7 does.
TEST_F(FormAppearance, HeaderPanelsTakeTheirColoursByStyleAndTag)
{
    AppSettings.DecorTheme = 3;
    ApplyDecorTheme(&form);
    // Dereferenced without a check because 3 lies within the valid range 1 to 12.
    const TDecorPalette p = *ComputeDecorColors(3);

    EXPECT_EQ(ui.panelVertical->gradientStartColor(), C(p.LightColor));
    EXPECT_EQ(ui.panelVertical->gradientEndColor(), C(p.MainColor));
    EXPECT_EQ(ui.panelVertical->labelColor(), C(p.CaptionColor));

    EXPECT_EQ(ui.panelHorizontal0->gradientStartColor(), C(p.PanelStartColor));
    EXPECT_EQ(ui.panelHorizontal0->gradientEndColor(), C(clWhite));
    EXPECT_EQ(ui.panelHorizontal0->gradientSteps(), 100);
    EXPECT_EQ(ui.panelHorizontal0->labelColor(), C(p.PanelCaptionColor));
    EXPECT_EQ(ui.panelHorizontal1->labelColor(), C(p.PanelCaptionAltColor));
    EXPECT_EQ(ui.panelEllipse2->labelColor(), C(clBlack));
    EXPECT_EQ(ui.panelPyramid3->labelColor(), C(p.CaptionColor));
    EXPECT_EQ(ui.panelMount7->gradientStartColor(), C(p.PanelStartColor));
    EXPECT_EQ(ui.panelMount7->labelColor(), QColor(0, 0, 255)) << "Tag 7 keeps its caption colour";

    EXPECT_EQ(ui.panelKeep->gradientStartColor(), QColor(18, 52, 86)) << "Tag -100 keeps everything";
    EXPECT_EQ(ui.panelKeep->gradientEndColor(), QColor(101, 67, 33));
    EXPECT_EQ(ui.panelKeep->labelColor(), QColor(255, 0, 0));
    // Under the gradient look this panel is skipped, but the flat look in the next test does
    // repaint it.
    EXPECT_EQ(ui.panelFilled->gradientStartColor(), QColor(170, 187, 204)) << "a filled panel is left alone";

    // Theme 1 gives an alternative caption colour for Tag 1.
    AppSettings.DecorTheme = 1;
    // The form already carries theme 3, so this also shows that a second theme replaces the
    // colours of the first.
    ApplyDecorTheme(&form);
    EXPECT_EQ(ui.panelHorizontal1->labelColor(), C(0x0000FF));
}

// The flat look paints both gradient ends with the same fill colour. Either switch is enough to
// select it: the first part turns off XPUserInterface while gradients stay on, the last part turns
// off DecorUseGradient with the other settings at their defaults.
TEST_F(FormAppearance, WithoutTheThemedLookPanelsAreFilledFlat)
{
    AppSettings.XPUserInterface = false;
    AppSettings.DecorUseGradient = true;
    // Read as blue, green, red this is RGB 64,128,192. Three different channels would expose a
    // swapped order.
    AppSettings.DecorFillColor = 0x00C08040;
    AppSettings.DecorFontColor = clNavy;
    ApplyDecorTheme(&form);
    // The filled panel and the one with Tag 7 are in this list because their exemptions apply to
    // the gradient look. The panel with Tag -100 is missing from it since it keeps its colours
    // here too.
    for (TGradientHeaderPanel *panel : {ui.panelVertical, ui.panelHorizontal0, ui.panelHorizontal1, ui.panelEllipse2,
                                        ui.panelPyramid3, ui.panelMount7, ui.panelFilled}) {
        EXPECT_EQ(panel->gradientStartColor(), C(0xC08040)) << panel->objectName().toStdString();
        EXPECT_EQ(panel->gradientEndColor(), C(0xC08040)) << panel->objectName().toStdString();
        EXPECT_EQ(panel->labelColor(), C(clNavy)) << panel->objectName().toStdString();
    }
    EXPECT_EQ(ui.panelKeep->gradientStartColor(), QColor(18, 52, 86));
    EXPECT_EQ(ui.gradientBar->startColor(), C(0xC08040));
    EXPECT_EQ(ui.gradientBar->endColor(), C(0xC08040));
    EXPECT_EQ(ui.labelHot->fontColor(), C(clNavy));
    // Links take system colours in the flat look and not DecorFontColor, unlike the hot-track
    // label above.
    EXPECT_EQ(ui.linkSite->fontColor(), C(clBackground));
    EXPECT_EQ(ui.linkSite->underlineColor(), C(clBtnShadow));

    // The default fill is the button face of the palette.
    ResetSettingsToDefaults();
    // The reset has removed the custom fill colour, so the fill is now a system colour that must
    // be resolved through the palette before it is compared.
    AppSettings.DecorUseGradient = false;
    ApplyDecorTheme(&form);
    EXPECT_EQ(ui.panelVertical->gradientStartColor(), QApplication::palette().color(QPalette::Active, QPalette::Button));
}

// Theme 11 suits this test because its main, light, caption and odd-item colours all differ: greys
// of 90, 192, 255 and 182. A widget given the wrong one of them would fail.
TEST_F(FormAppearance, BarsLabelsLinksAndGrids)
{
    AppSettings.DecorTheme = 11;
    ApplyDecorTheme(&form);
    const TDecorPalette p = *ComputeDecorColors(11);
    EXPECT_EQ(ui.gradientBar->startColor(), C(p.MainColor));
    EXPECT_EQ(ui.gradientBar->endColor(), C(p.LightColor));
    EXPECT_EQ(ui.gradientBar->steps(), 200);
    EXPECT_EQ(ui.labelHot->fontColor(), C(p.CaptionColor));
    EXPECT_EQ(ui.progress0->startColor(), C(p.LightColor));
    EXPECT_EQ(ui.progress0->endColor(), C(p.MainColor));
    // The two progress bars share the end colour and differ in the start: light for the first,
    // odd-item for this one.
    EXPECT_EQ(ui.progress1->startColor(), C(p.OddItemBrushColor));
    EXPECT_EQ(ui.progress1->endColor(), C(p.MainColor));
    EXPECT_EQ(ui.linkSite->fontColor(), C(p.LinkColor));
    // The underline is the link colour moved 60 % of the way to white.
    EXPECT_EQ(ui.linkSite->underlineColor(), C(BlendColor(p.LinkColor, clWhite, 60)));
    const QColor plainLink = ui.linkPlain->fontColor();
    EXPECT_NE(plainLink, C(BlendColor(p.LinkColor, clWhite, 60))) << "a link that is not underlined is left alone";

    // Besides painting the form, ApplyDecorTheme publishes the palette in global variables, which
    // other drawing code can read without computing it again.
    EXPECT_EQ(DecorMainColor, p.MainColor);
    EXPECT_EQ(OddItemBrushColor, p.OddItemBrushColor);
    EXPECT_EQ(ColorAdaptive1BaseColor, clBlack) << "theme 11 hands black to the toolbar themes";
    EXPECT_EQ(ColorAdaptive2BaseColor, clBlack);

    // Bold selection is off while the separate odd-item brush is in use, which is the default, and
    // comes back on when that setting is cleared below.
    EXPECT_EQ(ui.gridTests->property("boldTextSelection"), QVariant(false));
    // Reading a dynamic property that was not set gives an invalid QVariant, so this tells "not
    // touched" from "set to false".
    EXPECT_FALSE(ui.gridKeep->property("boldTextSelection").isValid()) << "a negative Tag keeps the grid's options";
    AppSettings.IsUsingOtherOddItemBrushColor = false;
    ApplyDecorTheme(&form);
    EXPECT_EQ(ui.gridTests->property("boldTextSelection"), QVariant(true));
}

// Zero and a stray number are handled differently. A draw of 4 becomes theme 5 and is written to
// the settings, so later forms get the same theme; 77 is painted as theme 3 but stays 77 in the
// settings.
TEST_F(FormAppearance, ARandomThemeIsDrawnOnceAndAStrayOneCountsAsThree)
{
    TScriptedRandom random;
    random.Ints = {4};
    AppSettings.DecorTheme = 0;
    ApplyDecorTheme(&form);
    EXPECT_EQ(AppSettings.DecorTheme, 5);
    EXPECT_EQ(ui.panelVertical->gradientEndColor(), C(ComputeDecorColors(5)->MainColor));

    AppSettings.DecorTheme = 77;
    ApplyDecorTheme(&form);
    EXPECT_EQ(ui.panelVertical->gradientEndColor(), C(0xE2A981));
    EXPECT_EQ(AppSettings.DecorTheme, 77) << "the stored value is not rewritten";
}

TEST_F(FormAppearance, StandardButtonCaptionsBecomeRussianOnExactMatchOnly)
{
    LocalizeButtonCaptions(&form);
    // The whole caption is compared, so "import all" gets its own translation and not that of the
    // shorter caption with something left over.
    EXPECT_EQ(ui.btnImportAll->text(), QStringLiteral("Импортировать все"));
    EXPECT_EQ(ui.btnImport->text(), QStringLiteral("Импортировать"));
    EXPECT_EQ(ui.btnCancel->text(), QStringLiteral("Отмена"));
    EXPECT_EQ(ui.btnHelp->text(), QStringLiteral("Помощь"));
    EXPECT_EQ(ui.btnApply->text(), QStringLiteral("Применить"));
    // The ampersand counts as part of the text, so a caption with a shortcut does not match.
    EXPECT_EQ(ui.btnAmpCancel->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(ui.btnLowerCancel->text(), QStringLiteral("cancel"));
    EXPECT_EQ(ui.checkCancel->text(), QStringLiteral("Cancel")) << "not a push button";
}

// ApplyInterfaceFont is called directly, which keeps the decoration and the toolbar theme out of
// the comparison. The dialog goes first: once the main window has been treated, the fonts would no
// longer equal the values saved before.
TEST_F(FormAppearance, OnlyTheMainWindowSetsTheTooltipAndMenuFonts)
{
    QWidget main;
    main.setObjectName(QStringLiteral("MainForm"));
    SetMainForm(&main);
    AppSettings.FontName = QStringLiteral("DejaVu Serif");
    AppSettings.FontSizeDelta = 3;
    const QFont tipBefore = QToolTip::font();
    const QFont menuBefore = QApplication::font("QMenu");

    ApplyInterfaceFont(&form);
    EXPECT_EQ(QToolTip::font(), tipBefore) << "a dialog leaves the tooltip font alone";
    EXPECT_EQ(QApplication::font("QMenu"), menuBefore);

    ApplyInterfaceFont(&main);
    EXPECT_EQ(QToolTip::font().family(), QStringLiteral("DejaVu Serif"));
    EXPECT_DOUBLE_EQ(QToolTip::font().pointSizeF(), tipBefore.pointSizeF() + 3);
    EXPECT_EQ(QApplication::font("QMenu").family(), QStringLiteral("DejaVu Serif"));
}

TEST_F(FormAppearance, CommonSettingsSelectTheToolbarTheme)
{
    // The lower-case spelling must still find the theme, so names are matched without regard to
    // case.
    AppSettings.TBXTheme = QStringLiteral("norvanecoloradaptive1");
    ApplyCommonSettings(&form);
    auto *style = qobject_cast<TNorvaneStyleBase *>(QApplication::style());
    // The style is Fusion before this test, so the cast gives null if no toolbar theme was
    // selected, and the lines below dereference it.
    ASSERT_TRUE(style);
    EXPECT_EQ(style->ThemeName(), kNorvaneColorAdaptive1);
    EXPECT_EQ(ColorAdaptive1BaseColor, TColor(0xE2A981)) << "theme 3's toolbar base";

    AppSettings.TBXTheme = QStringLiteral("NoSuchTheme");
    ApplyCommonSettings(&form);
    // Comparing pointers shows that the same style object is still installed, not a new one of the
    // same theme.
    EXPECT_EQ(QApplication::style(), style) << "an unknown name keeps the current theme";
}

TEST_F(FormAppearance, IsOne)
{
    // The test is for exactly 1, not for any non-zero value, so -1 and 2 are refused.
    EXPECT_TRUE(IsOne(1));
    EXPECT_FALSE(IsOne(0));
    EXPECT_FALSE(IsOne(-1));
    EXPECT_FALSE(IsOne(2));
}

TEST_F(FormAppearance, ScreenshotsOfTheDecorationInThemesThreeAndEleven)
{
    ui.spinCount->setValue(3);
    // A fixed size keeps the screenshots comparable between runs.
    form.resize(560, 680);
    for (int theme : {3, 11}) {
        AppSettings.DecorTheme = theme;
        ApplyCommonSettings(&form);
        form.show();
        // Showing a window only queues work; the pending layout and paint events have to be
        // handled before the picture is taken.
        QCoreApplication::processEvents();
        const QString path = SaveScreenshot(&form, QStringLiteral("decor-sample-theme%1").arg(theme));
        // The picture is read back from disk, so a failed save shows up as a null image.
        const QImage shot(path);
        ASSERT_FALSE(shot.isNull()) << path.toStdString();
        // The vertical panel ends in the theme's main colour at its bottom.
        const QRect panel = ui.panelVertical->geometry();
        // The panel's geometry is relative to its parent but is used here as image coordinates,
        // which fits a direct child of the form at a scale of 1. The point lies slightly inside
        // the corner, to stay off the edge.
        const QColor bottom = shot.pixelColor(panel.right() - 2, panel.bottom() - 1);
        const QColor main = C(ComputeDecorColors(theme)->MainColor);
        // The gradient is drawn in steps and the sampled row is not the very last, so a difference
        // of up to 8 per channel is accepted.
        EXPECT_NEAR(bottom.red(), main.red(), 8) << theme;
        EXPECT_NEAR(bottom.green(), main.green(), 8) << theme;
        EXPECT_NEAR(bottom.blue(), main.blue(), 8) << theme;
        form.hide();
    }
}

} // namespace
