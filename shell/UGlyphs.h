#pragma once
// The small pictures of the windows, drawn rather than shipped: media buttons, the
// password dialogs' lock, the about box's globe, letter and banner.

#include <QIcon>
#include <QPixmap>

namespace quorvina {

enum class TGlyph { Picture, Sound, Film, Document, Lock, Globe, Letter };

QPixmap GlyphPixmap(TGlyph glyph, int size);
QIcon GlyphIcon(TGlyph glyph, int size = 32);
// The about box's banner: a gradient with the product's name.
QPixmap BannerPixmap(const QSize &size, const QString &caption);

} // namespace quorvina
