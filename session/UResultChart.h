#pragma once
// The result chart: the points of a session (P) against the most it could have gained
// (M) as a pie of at most two slices, the current level and the reserve, on a gradient
// that starts at the odd-row colour in the bottom-left corner and ends at white. The
// result window shows it on its chart page; the session report draws the same pie.

#include <QColor>
#include <QRectF>
#include <QString>
#include <QWidget>

#include <vector>

class QPainter;

namespace quorvina {

struct TChartSlice {
    QString Caption;
    double Value = 0;
    QColor Color;

    friend bool operator==(const TChartSlice &, const TChartSlice &) = default;
};

struct TResultChartValues {
    // "P / M" with one decimal each when M is not 0, else "0"; with slices the share
    // follows as "  (x.x %)".
    QString PointsLabel;
    // Only when M > 0 and P <= M: "Текущий уровень: x.x %" with the value max(P, 0) in
    // the main colour, then, when P < M, "Резерв (y.y %)" with the value M - max(P, 0)
    // in the reserve colour. The share is P x 100 / M, or 0 when P is negative.
    std::vector<TChartSlice> Slices;
};

TResultChartValues ComputeResultChart(double point, double maxPoint, const QColor &mainColor, const QColor &reserveColor);

// Paints the chart into the area: the gradient (when gradientStart is valid), the pie
// and its legend. No slices: the gradient alone.
void PaintResultChart(QPainter &painter, const QRectF &area, const std::vector<TChartSlice> &slices,
                      const QColor &gradientStart);

// The chart as a widget (SessionResultChart of the result window).
class TResultChart : public QWidget {
    Q_OBJECT
public:
    explicit TResultChart(QWidget *parent = nullptr);

    void ClearSlices();
    void AddSlice(const TChartSlice &slice);
    const std::vector<TChartSlice> &Slices() const { return slices_; }
    void SetGradientStart(const QColor &color);
    QColor GradientStart() const { return gradientStart_; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::vector<TChartSlice> slices_;
    QColor gradientStart_;
};

} // namespace quorvina
