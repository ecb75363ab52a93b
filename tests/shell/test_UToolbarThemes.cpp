// The toolbar themes: the registry, the two own styles' colours, and what they draw,
// rendered offscreen and read back.

#include <gtest/gtest.h>

#include "shell/UFormAppearance.h"
#include "shell/UToolbarThemes.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionMenuItem>

using namespace quorvina;
using namespace quorvina::colors;
using namespace quorvina::testkit;

namespace {

// Checks how themes are looked up by name, which colours the two own styles derive from a settable
// base colour, and which pixels they paint. The base colours are globals and a style keeps colours
// it worked out when it was built, so a test sets the base, refreshes the palette for theme 1, and
// then selects the theme. Items are drawn into an image directly or grabbed from a real menu, and
// InkSpan, CountPixels or single pixels are read back. TearDown puts the globals and the
// application style back, so one test's colours do not reach the next.
class ToolbarThemes : public ::testing::Test {
protected:
    // Runs after a failed ASSERT too. The palette is derived from the base, so it is updated after
    // the base is assigned; theme 2 needs no such call here because it reads its base when a style
    // is built.
    void TearDown() override
    {
        ColorAdaptive1BaseColor = clSilver;
        UpdateColorAdaptive1Palette();
        ColorAdaptive2BaseColor = 0xE2A981;
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    }

    // Returns null when the style now in use is not an S, so callers assert the result. The
    // application owns the style and frees it at the next selection, after which the returned
    // pointer must not be used.
    template <class S>
    S *Select(const QString &name)
    {
        EXPECT_TRUE(SelectToolbarTheme(name));
        return qobject_cast<S *>(QApplication::style());
    }
};

TEST_F(ToolbarThemes, RegistryListsQtsStylesAndBothOwnThemes)
{
    // The stale entry shows that the list is replaced and not appended to.
    QStringList names{QStringLiteral("stale")};
    FillToolbarThemeNames(names);
    EXPECT_EQ(names, (QStringList{QStringLiteral("Fusion"), QStringLiteral("NorvaneColorAdaptive1"),
                                  QStringLiteral("NorvaneColorAdaptive2"), QStringLiteral("Windows")}));
    EXPECT_TRUE(IsToolbarThemeRegistered(QStringLiteral("norvanecoloradaptive1")));

    try {
        RegisterToolbarTheme(QString(), [] { return QStyleFactory::create(QStringLiteral("Fusion")); });
        ADD_FAILURE() << "an empty name was registered";
    } catch (const EToolbarThemeError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Cannot register theme"));
    }
    try {
        // Differs from the registered name in case alone and still counts as a duplicate; the
        // message repeats the spelling that was passed in.
        RegisterToolbarTheme(QStringLiteral("NORVANEColorAdaptive2"), [] { return nullptr; });
        ADD_FAILURE() << "a name was registered twice";
    } catch (const EToolbarThemeError &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Theme NORVANEColorAdaptive2 is already registered"));
    }
}

TEST_F(ToolbarThemes, SelectingBuildsAFreshStyleEveryTimeAndIgnoresUnknownNames)
{
    auto *first = Select<TNorvaneColorAdaptive2Style>(QStringLiteral("norvanecoloradaptive2"));
    ASSERT_TRUE(first);
    EXPECT_EQ(CurrentToolbarThemeName(), QStringLiteral("NorvaneColorAdaptive2"));
    // A QPointer turns null when its object is destroyed. Comparing first with second would not
    // do, since a new style may get the freed address.
    QPointer<QStyle> old(first);
    auto *second = Select<TNorvaneColorAdaptive2Style>(kNorvaneColorAdaptive2);
    ASSERT_TRUE(second);
    EXPECT_TRUE(old.isNull()) << "the previous style is freed, a new one made";

    EXPECT_FALSE(SelectToolbarTheme(QStringLiteral("OfficeXP")));
    EXPECT_EQ(QApplication::style(), second) << "an unknown name leaves the current theme";
    EXPECT_TRUE(SelectToolbarTheme(QStringLiteral("fusion")));
    EXPECT_FALSE(qobject_cast<TNorvaneStyleBase *>(QApplication::style()));
}

TEST_F(ToolbarThemes, ThemeOnePaletteFollowsItsBaseColour)
{
    ColorAdaptive1BaseColor = clSilver;
    UpdateColorAdaptive1Palette();
    // TColor holds blue in the high byte and red in the low one, so 0xE2A981 is red 0x81, green
    // 0xA9, blue 0xE2. The expected values fit a move of each channel towards white, by a fifth
    // for p[1] and a fiftieth for p[3]: silver's 192 gives 192 + 63 / 5 = 204.6, rounded to 205,
    // and 192 + 63 / 50 = 193.26, rounded to 193.
    auto p = ColorAdaptive1Palette();
    EXPECT_EQ(p[0], clWhite);
    EXPECT_EQ(p[1], TColor(0xCDCDCD)); // 205
    EXPECT_EQ(p[2], clWhite);
    EXPECT_EQ(p[3], TColor(0xC1C1C1)); // 193
    ColorAdaptive1BaseColor = 0xE2A981;
    UpdateColorAdaptive1Palette();
    p = ColorAdaptive1Palette();
    EXPECT_EQ(p[1], TColor(0xE8BA9A));
    EXPECT_EQ(p[3], TColor(0xE3AB84));
}

TEST_F(ToolbarThemes, ANewBaseReachesHighlightsAtOnceAndTheRestWhenSelectedAgain)
{
    ColorAdaptive1BaseColor = clSilver;
    UpdateColorAdaptive1Palette();
    auto *style = Select<TNorvaneColorAdaptive1Style>(kNorvaneColorAdaptive1);
    ASSERT_TRUE(style);
    // Copied before the base changes, to be compared with the same style object afterwards.
    const QColor cachedMain = style->CachedToolbarMain();
    EXPECT_EQ(cachedMain, QColor(205, 205, 205));

    ColorAdaptive1BaseColor = 0xE2A981;
    UpdateColorAdaptive1Palette();
    EXPECT_EQ(style->CachedToolbarMain(), cachedMain) << "the cache keeps its colours";

    // The highlighted item's gradient ends in palette colour 4 at the next paint.
    QMenu menu;
    QStyleOptionMenuItem item;
    item.initFrom(&menu);
    // Both flags are needed: an item that is selected but not enabled counts as disabled and is
    // drawn differently.
    item.state = QStyle::State_Enabled | QStyle::State_Selected;
    item.rect = QRect(0, 0, 200, 40);
    item.text = QStringLiteral("X");
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.maxIconWidth = 16;
    QImage image(200, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        // The inner block ends the painter before the image is read.
        QPainter painter(&image);
        style->drawControl(QStyle::CE_MenuItem, &item, &painter, &menu);
    }
    // Row 37 of 0 to 39 is near the gradient's end but clear of the bottom edge, and column 100 is
    // well away from the one-letter caption. The tolerance of 6 allows for the gradient not being
    // quite finished there. The expected channels are p[3], 0xE3AB84, read as red, green, blue.
    const QColor bottom = image.pixelColor(100, 37);
    EXPECT_NEAR(bottom.red(), 0x84, 6);
    EXPECT_NEAR(bottom.green(), 0xAB, 6);
    EXPECT_NEAR(bottom.blue(), 0xE3, 6);

    // Frees the style behind the older pointer; the new one reads the changed palette, so its main
    // colour is 0xE8BA9A in red, green, blue order.
    auto *fresh = Select<TNorvaneColorAdaptive1Style>(kNorvaneColorAdaptive1);
    ASSERT_TRUE(fresh);
    EXPECT_EQ(fresh->CachedToolbarMain(), QColor(0x9A, 0xBA, 0xE8));
}

// One menu item drawn by the current style into a white image.
QImage DrawItem(QStyle::State state, const QString &text, const QRect &rect, QWidget *widget,
                QStyle::ControlElement element = QStyle::CE_MenuItem)
{
    QStyleOptionMenuItem item;
    // initFrom fills in the state and rectangle of the widget itself, so it has to come before the
    // assignments that replace them.
    item.initFrom(widget);
    item.state = state;
    item.rect = rect;
    item.text = text;
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.maxIconWidth = 16;
    item.font = widget->font();
    // The image has the size of rect but starts at 0,0, so rect must start there too or part of
    // the item would fall outside.
    QImage image(rect.size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QApplication::style()->drawControl(element, &item, &painter, widget);
    return image;
}

// The first and last column holding pixels darker than the threshold (text on the
// light fills of theme 1), or differing from white (the grey of disabled text).
std::pair<int, int> InkSpan(const QImage &image, const QRect &area, bool againstWhite)
{
    // Both stay -1 when the area holds no ink, which is why callers check the first value before
    // using the span.
    int first = -1, last = -1;
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const QColor c = image.pixelColor(x, y);
            // The dark test skips a silver fill (192) and catches black text. Grey disabled text
            // may be lighter than 110, so it is told from white by any channel under 225, which
            // requires a nearly white background.
            const bool ink = againstWhite ? (c.red() < 225 || c.green() < 225 || c.blue() < 225) : qGray(c.rgb()) < 110;
            if (ink) {
                if (first < 0)
                    first = x;
                last = x;
                // One inked pixel settles a column, so this leaves the inner loop and goes on with
                // the next x.
                break;
            }
        }
    return {first, last};
}

TEST_F(ToolbarThemes, ThemeOneShowsTheHighlightedPopupCaptionBoldAndAFifthWider)
{
    ColorAdaptive1BaseColor = clSilver;
    UpdateColorAdaptive1Palette();
    auto *style = Select<TNorvaneColorAdaptive1Style>(kNorvaneColorAdaptive1);
    ASSERT_TRUE(style);
    QMenu menu;
    const QString caption = QStringLiteral("Результаты тестирования");
    QFont bold = menu.font();
    bold.setBold(true);
    // Widths depend on the fonts of the machine, so they are measured and not written as
    // constants.
    const int regularWidth = QFontMetrics(menu.font()).horizontalAdvance(caption);
    const int boldWidth = QFontMetrics(bold).horizontalAdvance(caption);
    ASSERT_GT(boldWidth, regularWidth);

    // An item whose caption rectangle holds the regular text but not the bold one.
    QStyleOptionMenuItem probe;
    probe.initFrom(&menu);
    probe.rect = QRect(0, 0, 1000, 24);
    probe.maxIconWidth = 16;
    probe.menuItemType = QStyleOptionMenuItem::Normal;
    // What the layout takes up beside the caption, measured on an item of width 1000. Adding it
    // back below gives an item whose caption rectangle is exactly captionWidth, and the assertion
    // after that confirms the amount does not grow with the item.
    const int chrome = 1000 - style->MenuCaptionLayout(probe, &menu).Rect.width();
    // Halfway between the two widths: with 150 regular and 170 bold it is 160, too narrow for
    // bold, while a fifth more gives 192, which holds it.
    const int captionWidth = (regularWidth + boldWidth) / 2;
    ASSERT_LT(boldWidth, captionWidth + captionWidth / 5) << "the widened rectangle must hold it";
    const QRect rect(0, 0, captionWidth + chrome, 24);
    probe.rect = rect;
    const TMenuCaptionLayout plainLayout = style->MenuCaptionLayout(probe, &menu);
    ASSERT_EQ(plainLayout.Rect.width(), captionWidth);
    probe.state = QStyle::State_Enabled | QStyle::State_Selected;
    const TMenuCaptionLayout hotLayout = style->MenuCaptionLayout(probe, &menu);
    EXPECT_TRUE(hotLayout.Bold);
    EXPECT_EQ(hotLayout.Rect.left(), plainLayout.Rect.left());
    EXPECT_EQ(hotLayout.Rect.width(), captionWidth + captionWidth / 5);

    // Starts where the caption starts and stays 4 pixels inside the top and right edges, so that
    // icon column and frame are not taken for text.
    const QRect textArea(plainLayout.Rect.left(), 4, rect.width() - plainLayout.Rect.left() - 4, 16);
    const QImage plain = DrawItem(QStyle::State_Enabled, caption, rect, &menu);
    const QImage hot = DrawItem(QStyle::State_Enabled | QStyle::State_Selected, caption, rect, &menu);
    // Selected without enabled: the pointer is on a disabled item, which must get no bold text.
    const QImage disabled = DrawItem(QStyle::State_Selected, caption, rect, &menu);
    const auto plainInk = InkSpan(plain, textArea, false);
    const auto hotInk = InkSpan(hot, textArea, false);
    const auto disabledInk = InkSpan(disabled, textArea, true);
    ASSERT_GE(plainInk.first, 0);
    ASSERT_GE(hotInk.first, 0);
    ASSERT_GE(disabledInk.first, 0);
    EXPECT_LE(plainInk.second, plainLayout.Rect.right()) << "the regular caption fits";
    EXPECT_GT(hotInk.second - hotInk.first, plainInk.second - plainInk.first + 3) << "bold is wider";
    // Ink beyond the regular rectangle shows that painting really uses the widened one, not just
    // that the layout reports it.
    EXPECT_GT(hotInk.second, plainLayout.Rect.right()) << "the bold caption runs past the regular rectangle, unclipped";
    EXPECT_NEAR(disabledInk.second - disabledInk.first, plainInk.second - plainInk.first, 1)
        << "a disabled item keeps the regular style";
    SaveScreenshotImage(hot, QStringLiteral("theme1-menu-item-highlighted"));
    SaveScreenshotImage(plain, QStringLiteral("theme1-menu-item-regular"));
}

TEST_F(ToolbarThemes, ThemeOneKeepsMenuBarCaptionsRegular)
{
    auto *style = Select<TNorvaneColorAdaptive1Style>(kNorvaneColorAdaptive1);
    ASSERT_TRUE(style);
    QMenuBar bar;
    const QString caption = QStringLiteral("Тестирование");
    const QRect rect(0, 0, 160, 24);
    const QImage plain = DrawItem(QStyle::State_Enabled, caption, rect, &bar, QStyle::CE_MenuBarItem);
    const QImage hot = DrawItem(QStyle::State_Enabled | QStyle::State_Selected, caption, rect, &bar, QStyle::CE_MenuBarItem);
    const QRect area(2, 3, 156, 18);
    const auto plainInk = InkSpan(plain, area, false);
    const auto hotInk = InkSpan(hot, area, false);
    ASSERT_GE(plainInk.first, 0);
    // Compares both end columns, so a wider caption or a shifted one fails.
    EXPECT_EQ(hotInk, plainInk) << "toolbar-style items keep the regular caption";
}

// The highlighted item of a real pop-up menu, grabbed.
QImage GrabHighlightedItem(QRect *itemRect)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Открыть тест"));
    QAction *hot = menu.addAction(QStringLiteral("Результаты сеанса"));
    menu.addAction(QStringLiteral("Выход"));
    // popup returns at once, unlike exec. The menu has to be shown and its events handled before
    // an item is made active and its geometry read.
    menu.popup(QPoint(40, 40));
    QCoreApplication::processEvents();
    menu.setActiveAction(hot);
    *itemRect = menu.actionGeometry(hot);
    // Grabbed before close, while the item is still highlighted.
    const QImage image = menu.grab().toImage();
    menu.close();
    return image;
}

int CountPixels(const QImage &image, const QRect &area, const std::function<bool(const QColor &)> &test)
{
    // The bounds are inclusive because right() and bottom() of a QRect are its last column and
    // row; each match adds 1.
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += test(image.pixelColor(x, y));
    return n;
}

TEST_F(ToolbarThemes, ThemeTwoOnABlackBaseShowsTheHighlightedItemWhiteOnTheComputedFill)
{
    // Set before the theme is selected, because the style computes its fill and text colours when
    // built.
    ColorAdaptive2BaseColor = clBlack;
    auto *style = Select<TNorvaneColorAdaptive2Style>(kNorvaneColorAdaptive2);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->CachedHotFill(), QColor(128, 128, 128)); // Mix(black, white, 50)
    EXPECT_EQ(style->CachedHotText(), QColor(Qt::white));

    QRect itemRect;
    const QImage image = GrabHighlightedItem(&itemRect);
    SaveScreenshotImage(image, QStringLiteral("theme2-black-base-menu"));
    ASSERT_FALSE(itemRect.isEmpty());
    // The fill covers more pixels than the letters, so the commonest colour is the fill; two
    // pixels are cut off on each side to leave out the frame.
    EXPECT_EQ(QColor(DominantColor(image, itemRect.adjusted(2, 2, -2, -2))), QColor(128, 128, 128));
    // Leaves out the icon column on the left and the margin on the right, so that light or dark
    // pixels found here belong to the caption.
    const QRect textArea = itemRect.adjusted(30, 3, -20, -3);
    EXPECT_GT(CountPixels(image, textArea, [](const QColor &c) { return qGray(c.rgb()) > 235; }), 15) << "white text";
    EXPECT_EQ(CountPixels(image, textArea, [](const QColor &c) { return qGray(c.rgb()) < 60; }), 0) << "no dark text";

    // Any other base: the ordinary menu text colour on the mixed fill.
    ColorAdaptive2BaseColor = 0x00FF00;
    // A new style is needed for the new base, and the old pointer is dead after this. Mixing green
    // with white leaves the full channel at 255 and lifts the zero ones to 127.5, rounded to 128.
    style = Select<TNorvaneColorAdaptive2Style>(kNorvaneColorAdaptive2);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->CachedHotFill(), QColor(128, 255, 128));
    const QImage green = GrabHighlightedItem(&itemRect);
    EXPECT_GT(CountPixels(green, itemRect.adjusted(30, 3, -20, -3), [](const QColor &c) { return qGray(c.rgb()) < 60; }), 15);
}

TEST_F(ToolbarThemes, ThemeTwoRaisesALightFillToContrastWithWhite)
{
    ColorAdaptive2BaseColor = clSilver; // Mix(silver, white, 50) = 224: too light
    auto *style = Select<TNorvaneColorAdaptive2Style>(kNorvaneColorAdaptive2);
    ASSERT_TRUE(style);
    EXPECT_EQ(style->CachedHotFill(), QColor(202, 202, 202));
    // The last argument is the share of the first colour in percent: 192 * 0.7 + 255 * 0.3 =
    // 210.9, rounded to 211. The frame keeps this plain mix, so it ends up lighter than the
    // darkened fill of 202.
    EXPECT_EQ(style->CachedHotFrame(), QColor(211, 211, 211)); // Mix(silver, white, 70)
}

} // namespace
