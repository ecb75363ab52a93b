#pragma once
// Colours of the window decoration: the 0x00BBGGRR colour values the settings and the
// themes speak in, the two mixing rules, the colour notation of the settings, and the
// palettes of the twelve decoration themes.
//
// A colour whose top byte is 0xFF names a system colour by its low byte (0xFF00000F the
// button face); such values are resolved against the application's palette only where a
// rule says so (MixColors, ColorToRGB, ToQColor).

#include "foundation/USettings.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <optional>

namespace quorvina {

using TColor = std::uint32_t;

namespace colors {
inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;

inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1; // the desktop
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
inline constexpr TColor clMenu = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;
} // namespace colors

inline constexpr TColor RGBColor(int r, int g, int b)
{
    return TColor(r & 0xFF) | (TColor(g & 0xFF) << 8) | (TColor(b & 0xFF) << 16);
}
inline constexpr int RedOf(TColor c) { return int(c & 0xFF); }
inline constexpr int GreenOf(TColor c) { return int((c >> 8) & 0xFF); }
inline constexpr int BlueOf(TColor c) { return int((c >> 16) & 0xFF); }
inline constexpr bool IsSystemColor(TColor c) { return (c & 0xFF000000u) == colors::clSystemColor; }

// A system colour as its current RGB value (from the application's palette, or the
// classic values when there is no application); any other colour as it is (top byte 0).
TColor ColorToRGB(TColor color);
QColor ToQColor(TColor color);
TColor FromQColor(const QColor &color);

// The colour Percent percent of the way from C1 to C2: equal colours give C1 unchanged;
// otherwise each channel is c1 + (c2 - c1) * P / 100 rounded to the nearest integer,
// halves to the even neighbour, kept to its low 8 bits. System colours are not resolved.
TColor BlendColor(TColor color1, TColor color2, double percent);
// The weighted mix (W the weight of C1, in percent below 100, else per mille): system
// colours resolved first, then (c1 * W + c2 * (D - W) + D div 2) div D per channel.
TColor MixColors(TColor color1, TColor color2, int weight);

// Perceived brightness 0.299 R + 0.587 G + 0.114 B.
double ColorLuma(TColor color);
// Moves a fill 5 % towards black while its brightness lies less than minimum below white.
TColor RaiseContrastAgainstWhite(TColor fill, double minimum = 50.0);

// The colour notation of the settings (StringToColor, ColorToString) is in
// foundation/USettings.h: the settings load turns the stored texts into the colours of
// DecorFillColor and DecorFontColor.

// The ten colours of one decoration theme.
struct TDecorPalette {
    TColor MainColor = 0;
    TColor LightColor = 0;
    TColor CaptionColor = 0;
    TColor PanelStartColor = 0;
    TColor PanelEndColor = colors::clWhite;
    TColor PanelCaptionColor = 0;
    TColor PanelCaptionAltColor = 0;
    TColor LinkColor = 0;
    TColor ToolbarBaseColor = 0;
    TColor OddItemBrushColor = 0;
};

inline constexpr int kDecorThemeCount = 12;
// The theme a stored value outside 0..12 counts as.
inline constexpr int kFallbackDecorTheme = 3;

// The palette of theme 1..12 with the odd-row strengths of the settings
// (OddGridColorDeltas); nothing for any other number.
std::optional<TDecorPalette> ComputeDecorColors(int theme);
// The palette of the current theme (DecorTheme): 0 first draws a theme 1..12 from the
// injected random source and keeps it in the setting; a value outside 0..12 counts as 3.
TDecorPalette ComputeCurrentDecorColors();

// The current theme's main colour, as the last decorated form set it (selected grid
// cells, the result chart). The odd-row colour is OddItemBrushColor of the defaults.
extern TColor DecorMainColor;

} // namespace quorvina
