/*
 * Paints the row mark pictures and turns raw mouse and key input on the choice list into signals.
 * A left press records the row and the point, a move beyond the platform's drag distance makes it
 * a drag, and the release either reports a source and a target row or falls through to the tree's
 * own handling. The three handlers share the press row, the press point and the drag flag, which
 * the release clears. A drop only reports two row numbers; the rows are not moved here. Right
 * clicks, double clicks and the Insert key are passed on as signals too, and each resize refits
 * the columns.
 */
#include "session/UBrowserWidgets.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace quorvina {

QIcon RowMarkIcon(TRowImage image)
{
    // No mark gives a null icon, so the row shows no picture at all rather than a blank square.
    if (image == TRowImage::None)
        return QIcon();
    QPixmap pixmap(16, 16);
    // A new pixmap has undefined contents; without the fill, stray pixels would show around the
    // round marks.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    switch (image) {
    case TRowImage::KeyOne:
        p.setPen(QPen(QColor(30, 80, 160), 1.5));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(1.5, 1.5, 13, 13));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 80, 160));
        p.drawEllipse(QRectF(4.5, 4.5, 7, 7));
        break;
    case TRowImage::KeyMany: {
        p.setPen(QPen(QColor(30, 80, 160), 1.2));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(1.5, 1.5, 13, 13));
        QPainterPath tick;
        tick.moveTo(4, 8);
        tick.lineTo(7, 11);
        tick.lineTo(12, 4);
        p.setPen(QPen(QColor(20, 130, 40), 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(tick);
        break;
    }
    case TRowImage::KeyConformity:
        p.setPen(QPen(QColor(160, 90, 20), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(1.5, 4.5, 7, 7));
        p.drawEllipse(QRectF(7.5, 4.5, 7, 7));
        break;
    case TRowImage::PlusChoice:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(30, 150, 50));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
        p.drawLine(QPointF(8, 4), QPointF(8, 12));
        break;
    case TRowImage::MinusChoice:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 8), QPointF(12, 8));
        break;
    case TRowImage::None:
        break;
    }
    p.end();
    return QIcon(pixmap);
}

TChoiceListWidget::TChoiceListWidget(QWidget *parent) : QTreeWidget(parent)
{
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setRootIsDecorated(false);
    // With this policy Qt sends the right button to mousePressEvent, where the RightButton signal
    // is raised.
    setContextMenuPolicy(Qt::PreventContextMenu);
    header()->setStretchLastSection(false);
}

void TChoiceListWidget::SetRowDragging(bool on)
{
    dragging_ = on;
    // Switching off in the middle of a drag must also give back the normal cursor, since the
    // release handler skips its own reset once dragging_ is false.
    if (!on) {
        inDrag_ = false;
        unsetCursor();
    }
}

int TChoiceListWidget::RowAt(const QPoint &viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    return index.isValid() ? index.row() : -1;
}

void TChoiceListWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::RightButton) {
        const int row = RowAt(event->position().toPoint());
        if (row >= 0)
            setCurrentItem(topLevelItem(row));
        // Sent even when no row lies under the pointer; the current row then stays as it was. The
        // base class does not see the right press.
        emit RightButton(event->modifiers().testFlag(Qt::ControlModifier));
        event->accept();
        return;
    }
    // Any other button leaves -1 here, which keeps the move and release handlers out of their drag
    // branches.
    pressRow_ = event->button() == Qt::LeftButton ? RowAt(event->position().toPoint()) : -1;
    pressPos_ = event->position().toPoint();
    inDrag_ = false;
    QTreeWidget::mousePressEvent(event);
}

void TChoiceListWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging_ && pressRow_ >= 0 && event->buttons().testFlag(Qt::LeftButton)) {
        if (!inDrag_ && (event->position().toPoint() - pressPos_).manhattanLength() >= QApplication::startDragDistance()) {
            inDrag_ = true;
            setCursor(Qt::DragMoveCursor);
        }
        // Once a drag has begun, moves are kept from the base class, which would otherwise change
        // the selection under the pointer.
        if (inDrag_) {
            event->accept();
            return;
        }
    }
    QTreeWidget::mouseMoveEvent(event);
}

void TChoiceListWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (dragging_ && pressRow_ >= 0 && event->button() == Qt::LeftButton) {
        const int target = RowAt(event->position().toPoint());
        // A release on another row counts as a drop even if no drag was noted: press on row 2,
        // release on row 4, and RowDropped(2, 4) follows. A drag that ends on its own row or on
        // empty space is swallowed without a signal.
        const bool moved = inDrag_ || (target >= 0 && target != pressRow_);
        const int source = pressRow_;
        // The state is cleared before the signal, so a slot that rebuilds the list finds no drag
        // under way.
        pressRow_ = -1;
        inDrag_ = false;
        unsetCursor();
        if (moved) {
            event->accept();
            if (target >= 0 && target != source)
                emit RowDropped(source, target);
            return;
        }
    }
    pressRow_ = -1;
    QTreeWidget::mouseReleaseEvent(event);
}

void TChoiceListWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    QTreeWidget::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton && RowAt(event->position().toPoint()) >= 0)
        emit RowDoubleClicked();
}

void TChoiceListWidget::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Insert) {
        emit InsertKey(event->modifiers().testFlag(Qt::ControlModifier));
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

void TChoiceListWidget::resizeEvent(QResizeEvent *event)
{
    QTreeWidget::resizeEvent(event);
    FitFirstColumn();
}

void TChoiceListWidget::contextMenuEvent(QContextMenuEvent *event) { event->accept(); }

// The first column takes the list's width less the second column's and 4 pixels.
void TChoiceListWidget::FitFirstColumn()
{
    if (columnCount() < 2)
        return;
    // The second column gets at least 90 pixels and the first at least 40. A viewport of 400 with
    // a second column of 70 gives 90 and 306; a viewport of 100 would leave 6, so the first column
    // stays at 40.
    const int second = qMax(columnWidth(1), 90);
    setColumnWidth(1, second);
    setColumnWidth(0, qMax(40, viewport()->width() - second - 4));
}

} // namespace quorvina
