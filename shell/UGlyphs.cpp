/*
 * Draws small vector pictures and a captioned banner into pixmaps with QPainter. GlyphPixmap
 * prepares a transparent square with an antialiased painter and hands it to the Draw function of
 * the glyph asked for; GlyphIcon builds an icon from two such pixmaps. The Draw functions take the
 * side of the square as s and give positions and pen widths as fractions of it, so one drawing
 * scales to other sizes. Each sets its own pen and brush before its first shape, and later shapes
 * cover earlier ones, so the order of the calls is part of the picture.
 */
#include "shell/UGlyphs.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace quorvina {

namespace {

const QColor kInk(0x2F, 0x4F, 0x86);
const QColor kFill(0xDC, 0xE8, 0xF8);
const QColor kAccent(0xE0, 0x8A, 0x1E);

void DrawPicture(QPainter &p, qreal s)
{
    p.setPen(QPen(kInk, s / 16));
    p.setBrush(kFill);
    p.drawRoundedRect(QRectF(s * 0.1, s * 0.18, s * 0.8, s * 0.64), s * 0.06, s * 0.06);
    p.setBrush(kAccent);
    // The pen stays off for the rest of the drawing, so neither the disc nor the hills get an
    // outline.
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(s * 0.34, s * 0.38), s * 0.08, s * 0.08);
    QPainterPath hills;
    hills.moveTo(s * 0.14, s * 0.78);
    hills.lineTo(s * 0.42, s * 0.5);
    hills.lineTo(s * 0.58, s * 0.64);
    hills.lineTo(s * 0.7, s * 0.54);
    hills.lineTo(s * 0.86, s * 0.78);
    hills.closeSubpath();
    p.setBrush(QColor(0x4C, 0x9A, 0x4C));
    p.drawPath(hills);
}

void DrawSound(QPainter &p, qreal s)
{
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    QPainterPath speaker;
    speaker.moveTo(s * 0.12, s * 0.38);
    speaker.lineTo(s * 0.3, s * 0.38);
    speaker.lineTo(s * 0.52, s * 0.18);
    speaker.lineTo(s * 0.52, s * 0.82);
    speaker.lineTo(s * 0.3, s * 0.62);
    speaker.lineTo(s * 0.12, s * 0.62);
    speaker.closeSubpath();
    p.drawPath(speaker);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(kAccent, s / 14, Qt::SolidLine, Qt::RoundCap));
    // QPainter counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
    // Starting at -50 and spanning 100 degrees, both arcs bulge to the right, away from the
    // speaker.
    p.drawArc(QRectF(s * 0.42, s * 0.32, s * 0.3, s * 0.36), -50 * 16, 100 * 16);
    p.drawArc(QRectF(s * 0.4, s * 0.18, s * 0.48, s * 0.64), -50 * 16, 100 * 16);
}

void DrawFilm(QPainter &p, qreal s)
{
    p.setPen(QPen(kInk, s / 16));
    p.setBrush(QColor(0x3A, 0x3A, 0x3A));
    const QRectF strip(s * 0.1, s * 0.16, s * 0.8, s * 0.68);
    p.drawRect(strip);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    for (int i = 0; i < 5; ++i) {
        // The holes start at 0.15, 0.30, 0.45, 0.60 and 0.75 of the side; the last ends at 0.82,
        // inside the strip's right edge at 0.9.
        const qreal x = s * (0.15 + i * 0.15);
        p.drawRect(QRectF(x, s * 0.2, s * 0.07, s * 0.07));
        p.drawRect(QRectF(x, s * 0.73, s * 0.07, s * 0.07));
    }
    p.setBrush(kFill);
    p.drawRect(QRectF(s * 0.18, s * 0.32, s * 0.28, s * 0.36));
    p.drawRect(QRectF(s * 0.54, s * 0.32, s * 0.28, s * 0.36));
}

void DrawDocument(QPainter &p, qreal s)
{
    p.setPen(QPen(kInk, s / 16));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(s * 0.22, s * 0.1, s * 0.56, s * 0.8));
    for (int i = 0; i < 4; ++i)
        p.drawLine(QPointF(s * 0.32, s * (0.3 + i * 0.14)), QPointF(s * 0.68, s * (0.3 + i * 0.14)));
}

void DrawLock(QPainter &p, qreal s)
{
    p.setPen(QPen(kInk, s / 10, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(s * 0.28, s * 0.1, s * 0.44, s * 0.5), 0, 180 * 16);
    // The arc is the upper half of an ellipse centred at 0.35 of the height, so its ends lie
    // there. The two lines carry them down to 0.46, just below the body's top edge at 0.44, and
    // the body painted next hides the joint.
    p.drawLine(QPointF(s * 0.28, s * 0.35), QPointF(s * 0.28, s * 0.46));
    p.drawLine(QPointF(s * 0.72, s * 0.35), QPointF(s * 0.72, s * 0.46));
    p.setPen(QPen(kInk, s / 20));
    p.setBrush(kAccent);
    p.drawRoundedRect(QRectF(s * 0.16, s * 0.44, s * 0.68, s * 0.46), s * 0.06, s * 0.06);
    p.setBrush(kInk);
    p.drawEllipse(QPointF(s * 0.5, s * 0.62), s * 0.06, s * 0.06);
    p.drawRect(QRectF(s * 0.475, s * 0.64, s * 0.05, s * 0.14));
}

void DrawGlobe(QPainter &p, qreal s)
{
    const QRectF ball(s * 0.1, s * 0.1, s * 0.8, s * 0.8);
    p.setPen(QPen(kInk, s / 18));
    p.setBrush(QColor(0xBF, 0xDB, 0xF5));
    p.drawEllipse(ball);
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(s * 0.32, s * 0.1, s * 0.36, s * 0.8));
    p.drawLine(QPointF(s * 0.5, s * 0.1), QPointF(s * 0.5, s * 0.9));
    p.drawLine(QPointF(s * 0.1, s * 0.5), QPointF(s * 0.9, s * 0.5));
    p.drawArc(QRectF(s * 0.16, s * 0.2, s * 0.68, s * 0.3), 0, 180 * 16);
    // This arc starts at 180 degrees and takes the lower half of its ellipse, mirroring the upper
    // arc about the line at 0.5.
    p.drawArc(QRectF(s * 0.16, s * 0.5, s * 0.68, s * 0.3), 180 * 16, 180 * 16);
}

void DrawLetter(QPainter &p, qreal s)
{
    const QRectF envelope(s * 0.1, s * 0.22, s * 0.8, s * 0.56);
    p.setPen(QPen(kInk, s / 18));
    p.setBrush(QColor(0xFF, 0xF6, 0xDC));
    p.drawRect(envelope);
    p.drawLine(envelope.topLeft(), QPointF(s * 0.5, s * 0.54));
    p.drawLine(envelope.topRight(), QPointF(s * 0.5, s * 0.54));
}

} // namespace

QPixmap GlyphPixmap(TGlyph glyph, int size)
{
    QPixmap pixmap(size, size);
    // A new QPixmap holds undefined pixels, so it has to be cleared before anything is drawn on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    switch (glyph) {
    case TGlyph::Picture: DrawPicture(p, s); break;
    case TGlyph::Sound: DrawSound(p, s); break;
    case TGlyph::Film: DrawFilm(p, s); break;
    case TGlyph::Document: DrawDocument(p, s); break;
    case TGlyph::Lock: DrawLock(p, s); break;
    case TGlyph::Globe: DrawGlobe(p, s); break;
    case TGlyph::Letter: DrawLetter(p, s); break;
    }
    return pixmap;
}

QIcon GlyphIcon(TGlyph glyph, int size)
{
    QIcon icon;
    icon.addPixmap(GlyphPixmap(glyph, size));
    // The 16-pixel version is drawn afresh instead of being scaled down from the larger one, which
    // keeps its lines sharp.
    icon.addPixmap(GlyphPixmap(glyph, 16));
    return icon;
}

QPixmap BannerPixmap(const QSize &size, const QString &caption)
{
    QPixmap pixmap(size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, size.width(), size.height());
    fill.setColorAt(0, QColor(0x1F, 0x3C, 0x73));
    fill.setColorAt(1, QColor(0x81, 0xA9, 0xE2));
    p.fillRect(pixmap.rect(), fill);
    p.setPen(QColor(255, 255, 255, 60));
    // No brush has been set, so these are bare rings, with radii from 20 to 110 pixels in steps of
    // 18.
    for (int i = 0; i < 6; ++i)
        p.drawEllipse(QPointF(size.width() * 0.85, size.height() * 0.5), 20.0 + i * 18, 20.0 + i * 18);
    QFont font = p.font();
    // A banner 90 pixels high gets 30-pixel letters; below 36 the floor of 12 applies.
    font.setPixelSize(std::max(12, size.height() / 3));
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect().adjusted(20, 0, -20, 0), Qt::AlignVCenter | Qt::AlignLeft, caption);
    return pixmap;
}

} // namespace quorvina
