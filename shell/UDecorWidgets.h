#pragma once
// The decoration widgets of the windows, each promotable in Qt Designer (base class in
// brackets, header "shell/UDecorWidgets.h"):
//
//  - TGradientHeaderPanel [QWidget]: a panel filled with a gradient (vertical,
//    horizontal, ellipse, pyramid, mount, or filled flat) and a caption label;
//  - TGradientBar [QWidget]: a thin gradient strip;
//  - THotTrackLabel [QLabel]: a label that takes its hot-track font under the mouse;
//  - TGradientProgressBar [QWidget]: a progress bar whose done part is a gradient;
//  - TLinkLabel [QLabel]: a clickable link whose underline has a colour of its own.
//
// The form decoration (UFormAppearance) sets their colours from the decoration theme;
// their integer Tag is the dynamic property "tag".
//
// TGridColumn is the designed column of a grid: a QObject child of the grid view that
// carries the column's own font; every class derived from it is a grid column.

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QWidget>

namespace quorvina {

class TGradientHeaderPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(TGradientStyle gradientStyle READ gradientStyle WRITE setGradientStyle)
    Q_PROPERTY(QColor gradientStartColor READ gradientStartColor WRITE setGradientStartColor)
    Q_PROPERTY(QColor gradientEndColor READ gradientEndColor WRITE setGradientEndColor)
    Q_PROPERTY(int gradientSteps READ gradientSteps WRITE setGradientSteps)
    Q_PROPERTY(QString labelCaption READ labelCaption WRITE setLabelCaption)
    Q_PROPERTY(QFont labelFont READ labelFont WRITE setLabelFont)
    Q_PROPERTY(QColor labelColor READ labelColor WRITE setLabelColor)
public:
    enum TGradientStyle { grFilled, grEllipse, grHorizontal, grPyramid, grMount, grVertical };
    Q_ENUM(TGradientStyle)

    explicit TGradientHeaderPanel(QWidget *parent = nullptr);

    TGradientStyle gradientStyle() const { return style_; }
    void setGradientStyle(TGradientStyle style);
    QColor gradientStartColor() const { return start_; }
    void setGradientStartColor(const QColor &color);
    QColor gradientEndColor() const { return end_; }
    void setGradientEndColor(const QColor &color);
    int gradientSteps() const { return steps_; }
    void setGradientSteps(int steps);
    QString labelCaption() const { return caption_; }
    void setLabelCaption(const QString &caption);
    QFont labelFont() const { return labelFont_; }
    void setLabelFont(const QFont &font);
    QColor labelColor() const { return labelColor_; }
    void setLabelColor(const QColor &color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TGradientStyle style_ = grHorizontal;
    QColor start_ = QColor(0xE6, 0xEE, 0xF9);
    QColor end_ = Qt::white;
    int steps_ = 100;
    QString caption_;
    QFont labelFont_;
    QColor labelColor_ = Qt::black;
};

class TGradientBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor)
    Q_PROPERTY(int steps READ steps WRITE setSteps)
    Q_PROPERTY(Qt::Orientation orientation READ orientation WRITE setOrientation)
public:
    explicit TGradientBar(QWidget *parent = nullptr);
    QColor startColor() const { return start_; }
    void setStartColor(const QColor &color);
    QColor endColor() const { return end_; }
    void setEndColor(const QColor &color);
    int steps() const { return steps_; }
    void setSteps(int steps);
    Qt::Orientation orientation() const { return orientation_; }
    void setOrientation(Qt::Orientation orientation);
    QSize sizeHint() const override { return {100, 6}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor start_ = QColor(0x81, 0xA9, 0xE2);
    QColor end_ = Qt::white;
    int steps_ = 200;
    Qt::Orientation orientation_ = Qt::Horizontal;
};

class THotTrackLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(bool hotTrack READ hotTrack WRITE setHotTrack)
    Q_PROPERTY(QFont hotTrackFont READ hotTrackFont WRITE setHotTrackFont)
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor)
public:
    explicit THotTrackLabel(QWidget *parent = nullptr);
    bool hotTrack() const { return hotTrack_; }
    void setHotTrack(bool on) { hotTrack_ = on; }
    QFont hotTrackFont() const { return hotTrackFont_; }
    void setHotTrackFont(const QFont &font) { hotTrackFont_ = font; }
    QColor fontColor() const;
    void setFontColor(const QColor &color);
    // True while the mouse is over the label and it shows its hot-track font.
    bool IsHot() const { return hot_; }

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool hotTrack_ = false;
    bool hot_ = false;
    QFont hotTrackFont_;
};

class TGradientProgressBar : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int minimum READ minimum WRITE setMinimum)
    Q_PROPERTY(int maximum READ maximum WRITE setMaximum)
    Q_PROPERTY(int value READ value WRITE setValue)
    Q_PROPERTY(QColor startColor READ startColor WRITE setStartColor)
    Q_PROPERTY(QColor endColor READ endColor WRITE setEndColor)
public:
    explicit TGradientProgressBar(QWidget *parent = nullptr);
    int minimum() const { return minimum_; }
    void setMinimum(int value);
    int maximum() const { return maximum_; }
    void setMaximum(int value);
    int value() const { return value_; }
    void setValue(int value);
    QColor startColor() const { return start_; }
    void setStartColor(const QColor &color);
    QColor endColor() const { return end_; }
    void setEndColor(const QColor &color);
    QSize sizeHint() const override { return {150, 16}; }
    QSize minimumSizeHint() const override { return {40, 12}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int minimum_ = 0;
    int maximum_ = 100;
    int value_ = 0;
    QColor start_ = QColor(0xE6, 0xEE, 0xF9);
    QColor end_ = QColor(0x81, 0xA9, 0xE2);
};

class TLinkLabel : public QLabel {
    Q_OBJECT
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor)
    Q_PROPERTY(QColor underlineColor READ underlineColor WRITE setUnderlineColor)
public:
    explicit TLinkLabel(QWidget *parent = nullptr);
    QColor fontColor() const;
    void setFontColor(const QColor &color);
    QColor underlineColor() const { return underline_; }
    void setUnderlineColor(const QColor &color);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QColor underline_ = Qt::blue;
};

class TGridColumn : public QObject {
    Q_OBJECT
    Q_PROPERTY(QFont font READ font WRITE setFont)
public:
    explicit TGridColumn(QObject *parent = nullptr) : QObject(parent) {}
    QFont font() const { return font_; }
    void setFont(const QFont &font) { font_ = font; }

private:
    QFont font_;
};

} // namespace quorvina
