/*
 * Turns a session's points into a label and pie slices, and paints slices with any QPainter.
 * ComputeResultChart does the arithmetic alone; PaintResultChart lays out pie and legend from the
 * area and the painter's font, so the widget and other painters get the same picture. TResultChart
 * keeps the slices and gradient colour it is given and passes them on at each paint.
 */
#include "session/UResultChart.h"

#include "foundation/UCommonFuncs.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace quorvina {

namespace {

QString OneDecimal(double value) { return FormatNumber(value, 1, 1); }

} // namespace

TResultChartValues ComputeResultChart(double point, double maxPoint, const QColor &mainColor, const QColor &reserveColor)
{
    TResultChartValues v;
    v.PointsLabel = maxPoint != 0 ? OneDecimal(point) + QStringLiteral(" / ") + OneDecimal(maxPoint) : QStringLiteral("0");
    // Keeps the division from a zero maximum. 15 of 20 gives 75 % with slices of 15 and 5; -3 of
    // 20 gives 0 % with slices of 0 and 20; 7 of 5 gets the label alone, without share or slices.
    if (maxPoint > 0 && point <= maxPoint) {
        const double share = point >= 0 ? point * 100 / maxPoint : 0;
        const double gained = std::max(point, 0.0);
        v.PointsLabel += QStringLiteral("  (") + OneDecimal(share) + QStringLiteral(" %)");
        v.Slices.push_back({QStringLiteral("Текущий уровень: ") + OneDecimal(share) + QStringLiteral(" %"), gained, mainColor});
        if (point < maxPoint)
            v.Slices.push_back({QStringLiteral("Резерв (") + OneDecimal(100 - share) + QStringLiteral(" %)"),
                                maxPoint - gained, reserveColor});
    }
    return v;
}

void PaintResultChart(QPainter &painter, const QRectF &area, const std::vector<TChartSlice> &slices,
                      const QColor &gradientStart)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (gradientStart.isValid()) {
        QLinearGradient gradient(area.bottomLeft(), area.topRight());
        gradient.setColorAt(0, gradientStart);
        gradient.setColorAt(1, Qt::white);
        painter.fillRect(area, gradient);
    }
    // Negative values count as 0. A total of 0 leaves before the division by it further down, and
    // that early way out needs its own restore.
    double total = 0;
    for (const TChartSlice &s : slices)
        total += std::max(s.Value, 0.0);
    if (slices.empty() || total <= 0) {
        painter.restore();
        return;
    }

    const QFontMetricsF metrics(painter.font());
    double legendWidth = 0;
    for (const TChartSlice &s : slices)
        legendWidth = std::max(legendWidth, metrics.horizontalAdvance(s.Caption));
    const double box = std::round(metrics.height() * 0.8);
    legendWidth += box + metrics.height();
    const double pad = std::max(8.0, area.height() * 0.06);
    // The pie takes the free height or the width left beside the legend, whichever is smaller, but
    // at least 10. In an area of 400 x 200 with a legend 120 wide, pad is 12, the height allows
    // 176 and the width 244, so the diameter is 176 and the pie starts 46 from the left.
    const double diameter = std::max(10.0, std::min(area.height() - 2 * pad, area.width() - legendWidth - 3 * pad));
    const double left = area.left() + std::max(pad, (area.width() - diameter - legendWidth - pad) / 2);
    const QRectF pie(left, area.top() + (area.height() - diameter) / 2, diameter, diameter);

    // A soft shadow, then the slices clockwise from the top.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(pie.translated(diameter * 0.025, diameter * 0.035));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock: 1440 is
    // the top, and negative spans run clockwise.
    int start = 90 * 16;
    for (size_t k = 0; k < slices.size(); ++k) {
        const double value = std::max(slices[k].Value, 0.0);
        int span = -int(std::lround(value / total * 360 * 16));
        // Takes what is left of 5760, so rounding cannot leave a gap. For 15 and 5 the first span
        // is -4320, start becomes -2880, and the last span is -(5760 - 4320) = -1440.
        if (k + 1 == slices.size())
            span = -(360 * 16 - (90 * 16 - start)); // the last slice closes the circle
        painter.setBrush(slices[k].Color);
        painter.setPen(QPen(slices[k].Color.darker(150), std::max(1.0, diameter / 160)));
        // A full circle is drawn as an ellipse, since drawPie would add a radius line. With values
        // 0 and 20 the first slice draws nothing and the second is the whole circle.
        if (slices.size() == 1 || std::abs(span) >= 360 * 16)
            painter.drawEllipse(pie);
        else if (span != 0)
            painter.drawPie(pie, start, span);
        start += span;
    }

    // The legend beside the pie.
    const double lineHeight = metrics.height() * 1.5;
    double y = pie.center().y() - lineHeight * double(slices.size()) / 2;
    const double x = pie.right() + pad;
    // A slice of value 0 has no piece in the pie but still gets its row here.
    for (const TChartSlice &s : slices) {
        const QRectF swatch(x, y + (lineHeight - box) / 2, box, box);
        painter.setBrush(s.Color);
        painter.setPen(QPen(s.Color.darker(150), 1));
        painter.drawRect(swatch);
        painter.setPen(Qt::black);
        painter.drawText(QRectF(swatch.right() + box / 2, y, area.right() - swatch.right(), lineHeight),
                         Qt::AlignLeft | Qt::AlignVCenter, s.Caption);
        y += lineHeight;
    }
    painter.restore();
}

TResultChart::TResultChart(QWidget *parent) : QWidget(parent) { setMinimumSize(120, 80); }

void TResultChart::ClearSlices()
{
    slices_.clear();
    update();
}

void TResultChart::AddSlice(const TChartSlice &slice)
{
    slices_.push_back(slice);
    // Only schedules the repaint, so several slices added in a row lead to one painting.
    update();
}

void TResultChart::SetGradientStart(const QColor &color)
{
    gradientStart_ = color;
    update();
}

void TResultChart::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintResultChart(painter, QRectF(rect()), slices_, gradientStart_);
}

} // namespace quorvina
