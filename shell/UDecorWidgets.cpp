/*
 * Paints the gradient panels, the progress bar and the two special labels of the decoration.
 * Setters store a value and call update(), which schedules a repaint, and paintEvent then draws
 * from the stored members alone. Gradients are made of flat bands: BandsAlong and BandsInward
 * split the area and Between picks the colour of each band. The labels build on QLabel, one
 * replacing its painting only while hot and the other entirely.
 */
#include "shell/UDecorWidgets.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace quorvina {
namespace {

// Step 0 gives a and step steps - 1 gives b exactly; a single step returns a, which also avoids
// dividing by zero. Adding 0.5 before the cast rounds to nearest: the middle of three steps from 0
// to 255 gives 128. Alpha is not carried over.
QColor Between(const QColor &a, const QColor &b, int step, int steps)
{
    if (steps <= 1)
        return a;
    const double t = double(step) / double(steps - 1);
    auto mix = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    return QColor(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()));
}

// A gradient drawn in a number of flat bands, as the decoration draws it.
void BandsAlong(QPainter &p, const QRect &r, const QColor &from, const QColor &to, int steps, Qt::Orientation o)
{
    const int length = o == Qt::Horizontal ? r.width() : r.height();
    // No more bands than pixels, so none is empty. The inner max keeps the upper bound at 1 or
    // more, which std::clamp needs when the area has no length.
    steps = std::clamp(steps, 1, std::max(1, length));
    for (int i = 0; i < steps; ++i) {
        // Each band ends where the next begins, so rounding leaves no gaps: length 10 in 3 steps
        // gives the edges 0, 3, 6 and 10.
        const int a = length * i / steps;
        const int b = length * (i + 1) / steps;
        const QRect band = o == Qt::Horizontal ? QRect(r.left() + a, r.top(), b - a, r.height())
                                               : QRect(r.left(), r.top() + a, r.width(), b - a);
        p.fillRect(band, Between(from, to, i, steps));
    }
}

// Bands that close in on the centre: rectangles (pyramid) or ellipses.
void BandsInward(QPainter &p, const QRect &r, const QColor &from, const QColor &to, int steps, bool ellipse)
{
    const int half = std::max(1, std::min(r.width(), r.height()) / 2);
    steps = std::clamp(steps, 1, half);
    p.save();
    p.setPen(Qt::NoPen);
    if (ellipse) {
        // The ellipses never reach the corners of the rectangle, so these get the outer colour
        // first.
        p.fillRect(r, from);
        p.setRenderHint(QPainter::Antialiasing);
    }
    // Each ring is painted over the one before, so the order must stay from outside to inside.
    // Both axes shrink in proportion: a 100 x 60 area in 5 steps moves in by 10 and 6 pixels per
    // ring and ends with a 20 x 12 centre in the end colour.
    for (int i = 0; i < steps; ++i) {
        const int dx = r.width() / 2 * i / steps;
        const int dy = r.height() / 2 * i / steps;
        const QRect ring = r.adjusted(dx, dy, -dx, -dy);
        p.setBrush(Between(from, to, i, steps));
        if (ellipse)
            p.drawEllipse(ring);
        else
            p.drawRect(ring);
    }
    p.restore();
}

} // namespace

// ---------------------------------------------------------------------------------------

TGradientHeaderPanel::TGradientHeaderPanel(QWidget *parent) : QWidget(parent)
{
    // A copy taken at construction: changing the widget's own font later does not alter the
    // caption, only setLabelFont does.
    labelFont_ = font();
    labelFont_.setBold(true);
}

void TGradientHeaderPanel::setGradientStyle(TGradientStyle style)
{
    style_ = style;
    update();
}
void TGradientHeaderPanel::setGradientStartColor(const QColor &color)
{
    start_ = color;
    update();
}
void TGradientHeaderPanel::setGradientEndColor(const QColor &color)
{
    end_ = color;
    update();
}
void TGradientHeaderPanel::setGradientSteps(int steps)
{
    // One step is the least and paints the whole area in the start colour.
    steps_ = std::max(1, steps);
    update();
}
void TGradientHeaderPanel::setLabelCaption(const QString &caption)
{
    caption_ = caption;
    update();
}
void TGradientHeaderPanel::setLabelFont(const QFont &font)
{
    labelFont_ = font;
    // Both size hints measure this font, so the layout has to ask for them again.
    updateGeometry();
    update();
}
void TGradientHeaderPanel::setLabelColor(const QColor &color)
{
    labelColor_ = color;
    update();
}

QSize TGradientHeaderPanel::sizeHint() const
{
    const QFontMetrics fm(labelFont_);
    // The width covers the 8 pixels that painting leaves free on either side of the caption, plus
    // 8 to spare.
    return {fm.horizontalAdvance(caption_) + 24, fm.height() + 16};
}

// The width ignores the caption, so a layout may squeeze the panel until the text is cut off.
QSize TGradientHeaderPanel::minimumSizeHint() const { return {24, QFontMetrics(labelFont_).height() + 4}; }

void TGradientHeaderPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    switch (style_) {
    case grFilled:
        p.fillRect(r, start_);
        break;
    case grHorizontal:
        BandsAlong(p, r, start_, end_, steps_, Qt::Horizontal);
        break;
    case grVertical:
        BandsAlong(p, r, start_, end_, steps_, Qt::Vertical);
        break;
    case grPyramid:
        BandsInward(p, r, start_, end_, steps_, false);
        break;
    case grEllipse:
        BandsInward(p, r, start_, end_, steps_, true);
        break;
    case grMount: {
        // Both halves run from the edges to the middle.
        const QRect top(r.left(), r.top(), r.width(), r.height() / 2);
        // QRect::bottom() is the last row inside the rectangle, hence the + 1. The lower half
        // takes the odd row: a height of 21 splits into 10 and 11.
        const QRect bottom(r.left(), top.bottom() + 1, r.width(), r.height() - top.height());
        BandsAlong(p, top, start_, end_, std::max(1, steps_ / 2), Qt::Vertical);
        // The colours are swapped so that the end colour meets itself in the middle. Each half
        // gets half the steps, which keeps the total near steps_.
        BandsAlong(p, bottom, end_, start_, std::max(1, steps_ / 2), Qt::Vertical);
        break;
    }
    }
    if (!caption_.isEmpty()) {
        p.setFont(labelFont_);
        p.setPen(labelColor_);
        p.drawText(r.adjusted(8, 0, -8, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption_);
    }
}

// ---------------------------------------------------------------------------------------

TGradientBar::TGradientBar(QWidget *parent) : QWidget(parent) {}

void TGradientBar::setStartColor(const QColor &color)
{
    start_ = color;
    update();
}
void TGradientBar::setEndColor(const QColor &color)
{
    end_ = color;
    update();
}
void TGradientBar::setSteps(int steps)
{
    steps_ = std::max(1, steps);
    update();
}
void TGradientBar::setOrientation(Qt::Orientation orientation)
{
    orientation_ = orientation;
    update();
}

void TGradientBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // BandsAlong limits the steps to the pixels available, so the default of 200 draws 100 bands
    // on a bar 100 pixels long.
    BandsAlong(p, rect(), start_, end_, steps_, orientation_);
}

// ---------------------------------------------------------------------------------------

THotTrackLabel::THotTrackLabel(QWidget *parent) : QLabel(parent)
{
    hotTrackFont_ = font();
    hotTrackFont_.setUnderline(true);
}

QColor THotTrackLabel::fontColor() const { return palette().color(foregroundRole()); }

void THotTrackLabel::setFontColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void THotTrackLabel::enterEvent(QEnterEvent *event)
{
    // The hot state is decided on entry, so switching hotTrack on while the mouse is already over
    // the label shows only after it leaves and returns.
    hot_ = hotTrack_;
    update();
    QLabel::enterEvent(event);
}

void THotTrackLabel::leaveEvent(QEvent *event)
{
    hot_ = false;
    update();
    QLabel::leaveEvent(event);
}

void THotTrackLabel::paintEvent(QPaintEvent *event)
{
    if (!hot_) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter p(this);
    p.setFont(hotTrackFont_);
    p.setPen(fontColor());
    p.drawText(contentsRect(), int(alignment()) | Qt::TextShowMnemonic, text());
}

// ---------------------------------------------------------------------------------------

TGradientProgressBar::TGradientProgressBar(QWidget *parent) : QWidget(parent) {}

void TGradientProgressBar::setMinimum(int value)
{
    minimum_ = value;
    // The new limit wins and pushes the other along, which must happen before the clamp because
    // std::clamp needs ordered bounds. With 0..100 and value 30, a minimum of 150 makes all three
    // 150.
    maximum_ = std::max(maximum_, minimum_);
    value_ = std::clamp(value_, minimum_, maximum_);
    update();
}
void TGradientProgressBar::setMaximum(int value)
{
    maximum_ = value;
    minimum_ = std::min(minimum_, maximum_);
    value_ = std::clamp(value_, minimum_, maximum_);
    update();
}
void TGradientProgressBar::setValue(int value)
{
    // Clamped against the range of this moment, so set the range first: 500 stored under a maximum
    // of 100 stays 100 even if the maximum is raised afterwards.
    value_ = std::clamp(value, minimum_, maximum_);
    update();
}
void TGradientProgressBar::setStartColor(const QColor &color)
{
    start_ = color;
    update();
}
void TGradientProgressBar::setEndColor(const QColor &color)
{
    end_ = color;
    update();
}

void TGradientProgressBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, palette().color(QPalette::Base));
    const QRect inner = r.adjusted(1, 1, -1, -1);
    const int span = maximum_ - minimum_;
    // An empty range draws no done part and never reaches the division by span.
    if (span > 0 && value_ > minimum_) {
        // Multiplied in 64 bits, since a width of 400 times a value of 10,000,000 exceeds an int.
        const int done = int(qint64(inner.width()) * (value_ - minimum_) / span);
        p.save();
        // The gradient spans the full inner width and the clip uncovers its done part, so a given
        // spot keeps its colour as the value grows. At 150 pixels wide and 50 of 100, 74 of the
        // 148 inner pixels show.
        p.setClipRect(QRect(inner.left(), inner.top(), done, inner.height()));
        BandsAlong(p, inner, start_, end_, std::max(1, inner.width() / 2), Qt::Horizontal);
        p.restore();
    }
    p.setPen(palette().color(QPalette::Mid));
    // A one-pixel outline extends one pixel past the given width and height, so the rectangle is
    // reduced to keep the right and bottom edges visible.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

// ---------------------------------------------------------------------------------------

TLinkLabel::TLinkLabel(QWidget *parent) : QLabel(parent)
{
    setCursor(Qt::PointingHandCursor);
    QFont f = font();
    // paintEvent draws its coloured line only if the font is underlined, so a font set later
    // without underline removes the line.
    f.setUnderline(true);
    setFont(f);
}

QColor TLinkLabel::fontColor() const { return palette().color(foregroundRole()); }

void TLinkLabel::setFontColor(const QColor &color)
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, color);
    setPalette(pal);
}

void TLinkLabel::setUnderlineColor(const QColor &color)
{
    underline_ = color;
    update();
}

void TLinkLabel::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the label cancels the click. The signal goes out before QLabel handles the
    // event, so the label has to outlive any directly connected slot.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        emit clicked();
    QLabel::mouseReleaseEvent(event);
}

void TLinkLabel::paintEvent(QPaintEvent *)
{
    // The text without the font's own underline, then the underline in its own colour.
    QPainter p(this);
    QFont plain = font();
    // Remembered before the flag is cleared, as it decides below whether the separate line is
    // drawn.
    const bool underlined = plain.underline();
    plain.setUnderline(false);
    p.setFont(plain);
    const QFontMetrics fm(plain);
    const int flags = int(alignment()) | Qt::TextSingleLine | Qt::TextShowMnemonic;
    // Measured with the same font, area and flags as the drawing below, so the line sits under the
    // text for any alignment.
    const QRect textRect = fm.boundingRect(contentsRect(), flags, text());
    p.setPen(fontColor());
    p.drawText(contentsRect(), flags, text());
    if (underlined) {
        // Top plus ascent is the baseline, and the line lies at least one pixel below it: top 2,
        // ascent 12 and underline position 1 give y = 15.
        const int y = textRect.top() + fm.ascent() + std::max(1, fm.underlinePos());
        p.setPen(QPen(underline_, std::max(1, fm.lineWidth())));
        p.drawLine(textRect.left(), y, textRect.right(), y);
    }
}

} // namespace quorvina
