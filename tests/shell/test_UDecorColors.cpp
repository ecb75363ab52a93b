// Colour arithmetic of the decoration and the palettes of the twelve themes.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "shell/UDecorColors.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QPalette>

using namespace quorvina;
using namespace quorvina::colors;
using namespace quorvina::testkit;

namespace {

// Prints the channels in decimal in the order red, green, blue, so a failed comparison reads like
// the tables below. TColor keeps red in the low byte: 0xE2A981 prints as 129,169,226.
std::string Rgb(TColor c)
{
    return std::to_string(RedOf(c)) + "," + std::to_string(GreenOf(c)) + "," + std::to_string(BlueOf(c));
}

// The cases write to the global AppSettings, so defaults are put back on both sides of each case.
// Without that a theme or delta set in one case would shift the colours expected in the next.
class DecorColors : public ::testing::Test {
protected:
    void SetUp() override { ResetSettingsToDefaults(); }
    void TearDown() override { ResetSettingsToDefaults(); }
};

// One expected palette, with colours written in the format of Rgb.
struct TThemeRow {
    int Theme;
    const char *Main, *Light, *Caption, *PanelStart, *ToolbarBase, *OddItem;
};

// The odd-item column fits a mix of the main colour with white. For theme 1 a quarter of the main
// colour gives 23 * 0.25 + 255 * 0.75 = 197 in blue; for theme 3 the share is 40 %, so red is 129
// * 0.4 + 255 * 0.6 = 204.6, rounded to 205.
TEST_F(DecorColors, TheTwelveThemesWithTheDefaultDeltas)
{
    const TThemeRow rows[] = {
        {1, "242,246,23", "255,255,255", "128,128,0", "242,246,23", "255,255,0", "252,253,197"},
        {2, "251,47,48", "255,255,255", "0,0,0", "251,47,48", "255,0,0", "254,209,209"},
        {3, "129,169,226", "230,238,249", "0,0,0", "192,212,241", "129,169,226", "205,221,243"},
        {4, "129,118,197", "230,228,243", "0,0,0", "192,187,226", "129,118,197", "205,200,232"},
        {5, "0,255,153", "255,255,255", "0,0,0", "102,255,194", "0,255,153", "204,255,235"},
        {6, "0,255,0", "255,255,255", "0,0,0", "0,255,0", "0,255,0", "204,255,204"},
        {7, "39,140,68", "255,255,255", "0,0,0", "39,140,68", "39,140,68", "212,232,218"},
        {8, "217,51,246", "255,255,255", "0,0,0", "217,51,246", "255,0,255", "246,204,253"},
        {9, "206,165,0", "255,255,255", "0,0,0", "206,165,0", "206,165,0", "240,228,178"},
        {10, "128,140,68", "255,255,255", "0,0,0", "128,140,68", "128,140,68", "217,220,199"},
        {11, "90,90,90", "192,192,192", "255,255,255", "90,90,90", "0,0,0", "182,182,182"},
        {12, "192,192,192", "255,255,255", "154,154,154", "192,192,192", "192,192,192", "224,224,224"},
    };
    for (const TThemeRow &row : rows) {
        const auto p = ComputeDecorColors(row.Theme);
        // The palette is optional and is dereferenced below, so a missing theme has to end the
        // test here.
        ASSERT_TRUE(p) << row.Theme;
        EXPECT_EQ(Rgb(p->MainColor), row.Main) << "theme " << row.Theme;
        EXPECT_EQ(Rgb(p->LightColor), row.Light) << "theme " << row.Theme;
        EXPECT_EQ(Rgb(p->CaptionColor), row.Caption) << "theme " << row.Theme;
        EXPECT_EQ(Rgb(p->PanelStartColor), row.PanelStart) << "theme " << row.Theme;
        EXPECT_EQ(Rgb(p->ToolbarBaseColor), row.ToolbarBase) << "theme " << row.Theme;
        EXPECT_EQ(Rgb(p->OddItemBrushColor), row.OddItem) << "theme " << row.Theme;
        EXPECT_EQ(p->PanelEndColor, clWhite) << "theme " << row.Theme;
    }
    // Numbers just outside 1 to 12 give no palette. Falling back to theme 3 is left to
    // ComputeCurrentDecorColors.
    EXPECT_FALSE(ComputeDecorColors(0));
    EXPECT_FALSE(ComputeDecorColors(13));
}

TEST_F(DecorColors, ThemesThreeAndFourIgnoreTheirDeltaTheOthersFollowIt)
{
    // The deltas are indexed from zero, so entries 2 and 3 belong to themes 3 and 4, and entry 0
    // to theme 1.
    AppSettings.OddGridColorDeltas[2] = 10;
    AppSettings.OddGridColorDeltas[3] = 10;
    AppSettings.OddGridColorDeltas[0] = 0;
    EXPECT_EQ(Rgb(ComputeDecorColors(3)->OddItemBrushColor), "205,221,243");
    EXPECT_EQ(Rgb(ComputeDecorColors(4)->OddItemBrushColor), "205,200,232");
    EXPECT_EQ(ComputeDecorColors(1)->OddItemBrushColor, ComputeDecorColors(1)->MainColor) << "a delta of 0 keeps the main colour";
}

TEST_F(DecorColors, CaptionsAndLinksOfTheThemes)
{
    // These literals read blue, green, red: 0x0000FF is pure red and 0x800000 is a dark blue.
    EXPECT_EQ(ComputeDecorColors(1)->PanelCaptionAltColor, TColor(0x0000FF));
    EXPECT_EQ(ComputeDecorColors(2)->PanelCaptionColor, clWhite);
    EXPECT_EQ(ComputeDecorColors(3)->LinkColor, TColor(0x800000));
    EXPECT_EQ(ComputeDecorColors(8)->LinkColor, TColor(0xFF00FF));
    EXPECT_EQ(ComputeDecorColors(11)->ToolbarBaseColor, clBlack);
}

TEST_F(DecorColors, TheCurrentThemeDrawsZeroFromTheRandomSourceAndCountsStrayValuesAsThree)
{
    TScriptedRandom random;
    // The draw is zero-based and one is added: 6 out of a range of 12 selects theme 7.
    random.Ints = {6};
    AppSettings.DecorTheme = 0;
    EXPECT_EQ(ComputeCurrentDecorColors().MainColor, ComputeDecorColors(7)->MainColor);
    EXPECT_EQ(AppSettings.DecorTheme, 7) << "the drawn theme is kept";
    EXPECT_EQ(random.Ranges, std::vector<std::int32_t>{12});
    // The setting now holds 7 instead of 0, so this call takes the stored theme and leaves the
    // random source alone.
    EXPECT_EQ(ComputeCurrentDecorColors().MainColor, ComputeDecorColors(7)->MainColor);
    EXPECT_EQ(random.Ranges.size(), 1u) << "no second draw";

    for (int stray : {13, 42, -1}) {
        AppSettings.DecorTheme = stray;
        // The main colour of theme 3, 129,169,226 in the table above.
        EXPECT_EQ(ComputeCurrentDecorColors().MainColor, TColor(0xE2A981)) << stray;
    }
}

// Value is the percentage of B in the result; A supplies the rest.
struct TMixCase {
    TColor A, B;
    double Value;
    const char *Expected;
};

TEST_F(DecorColors, BlendRoundsHalvesToEvenAndLeavesEqualColoursAlone)
{
    // In the first row silver contributes 192 * 0.8 = 153.6, giving 154. In the 70 % row blue is
    // 206 * 0.3 + 255 * 0.7 = 240.3, giving 240, while the other two channels land on a half and
    // go down to the even 178.
    const TMixCase cases[] = {
        {clBlack, clSilver, 80, "154,154,154"},
        {clBlack, clWhite, 50, "128,128,128"},  // 127.5 -> 128
        {clBlack, 0x010101, 50, "0,0,0"},        // 0.5 -> 0
        {clBlack, 0x030303, 50, "2,2,2"},        // 1.5 -> 2
        {0xCE0000, clWhite, 70, "178,178,240"},  // 0 + 255 * 0.7 = 178.5 -> 178
        {clWhite, clBlack, 100, "0,0,0"},
        {clWhite, clBlack, 0, "255,255,255"},
    };
    for (const TMixCase &c : cases)
        EXPECT_EQ(Rgb(BlendColor(c.A, c.B, c.Value)), c.Expected) << c.A << " " << c.B << " " << c.Value;
    // Equal colours: the first unchanged, a system colour included (not resolved).
    EXPECT_EQ(BlendColor(clBtnFace, clBtnFace, 50), clBtnFace);
    EXPECT_EQ(BlendColor(0x123456, 0x123456, 37.5), TColor(0x123456));
}

// The weight belongs to the first colour here, the reverse of BlendColor. At 20 % red is (129 * 20
// + 255 * 80) / 100 = 229.8, so 230. At 250 per mille white over black gives 63.75, so 64.
TEST_F(DecorColors, MixWeighsInPercentOrPerMilleAndResolvesSystemColours)
{
    EXPECT_EQ(Rgb(MixColors(0xE2A981, clWhite, 20)), "230,238,249");
    EXPECT_EQ(Rgb(MixColors(clWhite, clBlack, 250)), "64,64,64") << "per mille above 100";
    EXPECT_EQ(Rgb(MixColors(clWhite, clBlack, 100)), "26,26,26") << "100 is read per mille";
    // clWindow is the palette's base colour (white under Fusion).
    const QColor base = QApplication::palette().color(QPalette::Active, QPalette::Base);
    const TColor mixed = MixColors(clWindow, clBlack, 50);
    // Adding 50 before the integer division rounds halves up: for a base of 255 it is 12800 / 100
    // = 128.
    EXPECT_EQ(RedOf(mixed), (base.red() * 50 + 50) / 100);
    EXPECT_EQ(ColorToRGB(clBtnFace), FromQColor(QApplication::palette().color(QPalette::Active, QPalette::Button)));
}

TEST_F(DecorColors, ContrastAgainstWhite)
{
    EXPECT_EQ(RaiseContrastAgainstWhite(0x808080), TColor(0x808080)) << "dark enough already";
    // Silver mixed with white (224) is too light: 5 % steps towards black until at most 205.
    EXPECT_EQ(Rgb(RaiseContrastAgainstWhite(0xE0E0E0)), "202,202,202");
    EXPECT_LE(ColorLuma(RaiseContrastAgainstWhite(clWhite)), 205.0);
}

TEST_F(DecorColors, ColourNotationOfTheSettings)
{
    EXPECT_EQ(StringToColor(QStringLiteral("clBtnFace"), 0), clBtnFace);
    // The fallback is 1 because black is 0, and a failed parse with a fallback of 0 would pass
    // unnoticed.
    EXPECT_EQ(StringToColor(QStringLiteral("CLBLACK"), 1), clBlack);
    EXPECT_EQ(StringToColor(QStringLiteral("$00FF0000"), 0), clBlue);
    EXPECT_EQ(StringToColor(QStringLiteral("0x0000ff"), 0), clRed);
    EXPECT_EQ(StringToColor(QStringLiteral("255"), 0), clRed);
    // System colours are negative as signed 32-bit numbers: -16777201 is 0xFF00000F.
    EXPECT_EQ(StringToColor(QStringLiteral("-16777201"), 0), clBtnFace);
    EXPECT_EQ(StringToColor(QStringLiteral("rubbish"), clSilver), clSilver);
    // Too large for 32 bits, so the fallback is returned and not a truncated number.
    EXPECT_EQ(StringToColor(QStringLiteral("99999999999"), clSilver), clSilver);
    EXPECT_EQ(ColorToString(clBtnFace), QStringLiteral("clBtnFace"));
    // A colour without a name is written as a dollar sign and eight hexadecimal digits, a form
    // StringToColor reads back.
    EXPECT_EQ(ColorToString(0x123456), QStringLiteral("$00123456"));
}

} // namespace
