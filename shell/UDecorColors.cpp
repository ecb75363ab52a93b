/*
 * Turns a theme number into the ten colours of a window decoration and supplies the colour
 * conversions and mixes this needs. ComputeCurrentDecorColors settles the number from AppSettings
 * and passes it to ComputeDecorColors, which derives a palette from a few base colours with
 * MixColors and BlendColor. MixColors resolves system colours through ColorToRGB, while BlendColor
 * takes its inputs raw, so a system colour has to be resolved before it is blended. Resolved
 * colours follow the application palette at the time of the call.
 */
#include "shell/UDecorColors.h"

#include "foundation/UCommonDefs.h"
#include "foundation/UCommonFuncs.h"

#include <QGuiApplication>
#include <QPalette>

#include <array>
#include <cmath>

namespace quorvina {

using namespace colors;

// Starts as the main colour of theme 3, the fallback theme; computing a palette below does not
// change it.
TColor DecorMainColor = 0xE2A981;

namespace {

struct TSystemColor {
    QPalette::ColorGroup Group;
    QPalette::ColorRole Role; // NColorRoles: no counterpart in the palette
    TColor Classic;           // the classic value, used without an application or role
};

// The system colours by index, with their counterparts in the application palette.
const std::array<TSystemColor, 31> &SystemColors()
{
    using P = QPalette;
    // The position of an entry is the low byte of its system colour, so clBtnFace (0xFF00000F)
    // reads entry 15. Inserting or reordering rows would silently shift the colours after them.
    static const std::array<TSystemColor, 31> table = {{
        {P::Active, P::Button, 0xC8D0D4},          // 0 scroll bar
        {P::Active, P::NColorRoles, 0xA56E3A},     // 1 desktop
        {P::Active, P::Highlight, 0x6A240A},       // 2 active caption
        {P::Active, P::Mid, 0x808080},             // 3 inactive caption
        {P::Active, P::Window, 0xC8D0D4},          // 4 menu
        {P::Active, P::Base, 0xFFFFFF},            // 5 window
        {P::Active, P::Shadow, 0x000000},          // 6 window frame
        {P::Active, P::WindowText, 0x000000},      // 7 menu text
        {P::Active, P::Text, 0x000000},            // 8 window text
        {P::Active, P::HighlightedText, 0xFFFFFF}, // 9 caption text
        {P::Active, P::Button, 0xC8D0D4},          // 10 active border
        {P::Active, P::Button, 0xC8D0D4},          // 11 inactive border
        {P::Active, P::Mid, 0x808080},             // 12 application work space
        {P::Active, P::Highlight, 0x6A240A},       // 13 highlight
        {P::Active, P::HighlightedText, 0xFFFFFF}, // 14 highlighted text
        {P::Active, P::Button, 0xC8D0D4},          // 15 button face
        {P::Active, P::Dark, 0x808080},            // 16 button shadow
        {P::Disabled, P::Text, 0x808080},          // 17 grey text
        {P::Active, P::ButtonText, 0x000000},      // 18 button text
        {P::Active, P::WindowText, 0xC8D0D4},      // 19 inactive caption text
        {P::Active, P::Light, 0xFFFFFF},           // 20 button highlight
        {P::Active, P::Shadow, 0x404040},          // 21 3-D dark shadow
        {P::Active, P::Midlight, 0xC8D0D4},        // 22 3-D light
        {P::Active, P::ToolTipText, 0x000000},     // 23 tooltip text
        {P::Active, P::ToolTipBase, 0xE1FFFF},     // 24 tooltip background
        {P::Active, P::NColorRoles, 0xB5B5B5},     // 25 (unused)
        {P::Active, P::Link, 0x800000},            // 26 hot light
        {P::Active, P::Highlight, 0xF0CAA6},       // 27 gradient active caption
        {P::Active, P::Mid, 0xC0C0C0},             // 28 gradient inactive caption
        {P::Active, P::Highlight, 0x6A240A},       // 29 menu highlight
        {P::Active, P::Window, 0xC8D0D4},          // 30 menu bar
    }};
    return table;
}

// std::nearbyint follows the current rounding mode, by default ties to even: 126.5 gives 126 and
// 127.5 gives 128.
int RoundHalfEven(double value) { return int(std::nearbyint(value)); }

} // namespace

TColor ColorToRGB(TColor color)
{
    if (!IsSystemColor(color))
        return color & 0x00FFFFFF;
    // Only the low byte selects the entry; an index past the table, 31 or more, gives black
    // instead of reading beyond it.
    const unsigned index = color & 0xFF;
    if (index >= SystemColors().size())
        return clBlack;
    const TSystemColor &entry = SystemColors()[index];
    // Without a QGuiApplication there is no application palette to ask, and NColorRoles is a count
    // rather than a role, so both cases must leave before the palette lookup.
    if (!qGuiApp || entry.Role == QPalette::NColorRoles)
        return entry.Classic;
    return FromQColor(QGuiApplication::palette().color(entry.Group, entry.Role));
}

QColor ToQColor(TColor color)
{
    // TColor keeps red in the low byte, the reverse of Qt's packed RGB, so the channels are passed
    // one by one: 0xE2A981 becomes QColor(129, 169, 226).
    const TColor rgb = ColorToRGB(color);
    return QColor(RedOf(rgb), GreenOf(rgb), BlueOf(rgb));
}

TColor FromQColor(const QColor &color) { return RGBColor(color.red(), color.green(), color.blue()); }

TColor BlendColor(TColor color1, TColor color2, double percent)
{
    if (color1 == color2)
        return color1;
    // Halfway from 0 to 5 is 2.5 and gives 2; halfway from 0 to 255 is 127.5 and gives 128. The
    // mask wraps rather than clamps, so a percent outside 0..100 can turn a channel into an
    // unrelated value.
    auto channel = [percent](int c1, int c2) { return RoundHalfEven(c1 + (c2 - c1) * percent / 100.0) & 0xFF; };
    return RGBColor(channel(RedOf(color1), RedOf(color2)), channel(GreenOf(color1), GreenOf(color2)),
                    channel(BlueOf(color1), BlueOf(color2)));
}

TColor MixColors(TColor color1, TColor color2, int weight)
{
    const TColor c1 = ColorToRGB(color1);
    const TColor c2 = ColorToRGB(color2);
    // The scale changes at 100: weight 20 means 20 %, but weight 100 means 100 per mille, so C1
    // then counts for a tenth and 1000 is needed for C1 alone. Adding d / 2 rounds the integer
    // division: 129 and 255 at weight 20 give (2580 + 20400 + 50) / 100 = 230.
    const int d = weight < 100 ? 100 : 1000;
    auto channel = [&](int a, int b) { return (a * weight + b * (d - weight) + d / 2) / d; };
    return RGBColor(channel(RedOf(c1), RedOf(c2)), channel(GreenOf(c1), GreenOf(c2)), channel(BlueOf(c1), BlueOf(c2)));
}

double ColorLuma(TColor color)
{
    const TColor c = ColorToRGB(color);
    return 0.299 * RedOf(c) + 0.587 * GreenOf(c) + 0.114 * BlueOf(c);
}

TColor RaiseContrastAgainstWhite(TColor fill, double minimum)
{
    // Resolved first because BlendColor would read a system colour's index as its red channel.
    // With the default minimum of 50, white passes through 242, 230, 218 and 207 per channel and
    // stops at 197, the first value at least 50 below 255.
    TColor c = ColorToRGB(fill);
    const double white = ColorLuma(clWhite);
    // Each step darkens by 5 %, so a hundred steps reach black from any colour.
    for (int step = 0; step < 100 && std::fabs(ColorLuma(c) - white) < minimum; ++step)
        c = BlendColor(c, clBlack, 5);
    return c;
}

std::optional<TDecorPalette> ComputeDecorColors(int theme)
{
    if (theme < 1 || theme > kDecorThemeCount)
        return std::nullopt;
    // The percentage by which odd rows move from the main colour towards white. The range check
    // above has to come first, as theme - 1 is the array index.
    const int d = AppSettings.OddGridColorDeltas[size_t(theme - 1)];
    TDecorPalette p;
    p.PanelEndColor = clWhite;
    // Fills all fields but PanelEndColor, so a theme that departs from the pattern must assign its
    // own values after this call or they are overwritten.
    auto common = [&](TColor main, TColor caption, TColor panelCaption, TColor link, TColor toolbar) {
        p.MainColor = main;
        p.LightColor = clWhite;
        p.CaptionColor = caption;
        p.PanelStartColor = main;
        p.PanelCaptionColor = panelCaption;
        p.PanelCaptionAltColor = panelCaption;
        p.LinkColor = link;
        p.ToolbarBaseColor = toolbar;
        p.OddItemBrushColor = BlendColor(main, clWhite, d);
    };
    switch (theme) {
    case 1:
        common(MixColors(0xE2A981, 0x00FFFF, 10), 0x008080, clBlack, 0x008080, 0x00FFFF);
        p.PanelCaptionAltColor = 0x0000FF;
        break;
    case 2:
        common(MixColors(0x9F9EF0, 0x0000FF, 30), clBlack, clWhite, 0x0000FF, 0x0000FF);
        break;
    case 3:
    case 4: {
        // Themes 3 and 4 differ only in the main colour and skip the common helper, so each field
        // except PanelEndColor has to be set here.
        const TColor main = theme == 3 ? TColor(0xE2A981) : MixColors(0xE2A981, 0x800080, 70);
        p.MainColor = main;
        p.LightColor = MixColors(main, clWhite, 20);
        p.CaptionColor = clBlack;
        p.PanelStartColor = MixColors(main, clWhite, 50);
        p.PanelCaptionColor = clBlack;
        p.PanelCaptionAltColor = clBlack;
        p.LinkColor = 0x800000;
        p.ToolbarBaseColor = main;
        // A fixed odd-row colour: the theme's entry of the deltas changes nothing.
        p.OddItemBrushColor = MixColors(main, clWhite, 40);
        break;
    }
    case 5: {
        const TColor main = MixColors(0xFFFF00, 0x00FF00, 60);
        common(main, clBlack, clBlack, clBlack, main);
        p.PanelStartColor = BlendColor(main, clWhite, 40);
        break;
    }
    case 6:
        common(0x00FF00, clBlack, clBlack, 0x008000, 0x00FF00);
        break;
    case 7: {
        const TColor main = MixColors(0xE2A981, 0x008000, 30);
        common(main, clBlack, clWhite, 0x008000, main);
        break;
    }
    case 8:
        common(MixColors(0xE2A981, 0xFF00FF, 30), clBlack, clWhite, 0xFF00FF, 0xFF00FF);
        break;
    case 9: {
        // Worked from the inside out: the two yellows mix to 0x00B3B3, a fifth of the way to red
        // gives 0x008FC2, and 80 % of that with yellow gives 0x00A5CE.
        const TColor main = MixColors(BlendColor(MixColors(0x00FFFF, 0x008080, 40), 0x0000FF, 20), 0x00FFFF, 80);
        common(main, clBlack, clWhite, clBlack, main);
        break;
    }
    case 10: {
        const TColor main = MixColors(0xE2A981, 0x008080, 30);
        common(main, clBlack, clWhite, clBlack, main);
        break;
    }
    case 11: {
        const TColor main = MixColors(clBlack, 0x808080, 30);
        common(main, clWhite, clWhite, clBlack, clBlack);
        // Silver replaces white both as the light colour and as the target the odd rows are
        // blended towards.
        p.LightColor = clSilver;
        p.OddItemBrushColor = BlendColor(main, clSilver, d);
        break;
    }
    case 12:
        common(clSilver, BlendColor(clBlack, clSilver, 80), clBlack, clBlack, clSilver);
        break;
    }
    return p;
}

TDecorPalette ComputeCurrentDecorColors()
{
    if (AppSettings.DecorTheme == 0)
        PickRandomDecorTheme();
    // Read again after the draw, since the drawn theme arrives through the setting. The fallback
    // below changes only this local copy and leaves the stored number alone.
    int theme = AppSettings.DecorTheme;
    if (theme < 1 || theme > kDecorThemeCount)
        theme = kFallbackDecorTheme;
    // The theme lies in 1..12 here, so the optional holds a palette.
    return *ComputeDecorColors(theme);
}

} // namespace quorvina
