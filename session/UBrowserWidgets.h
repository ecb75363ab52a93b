#pragma once
// The controls of the test-taking window that Qt has no ready form of: the classic choice
// list (a report-style list whose right button, double click, Insert key and dragging of
// rows the session handles), and the mark pictures of its rows.

#include "session/engine/UBrowserEngine.h"

#include <QIcon>
#include <QPoint>
#include <QTreeWidget>

namespace quorvina {

// The pictures of the marks (and of the actions that set them).
QIcon RowMarkIcon(TRowImage image);

class TChoiceListWidget final : public QTreeWidget {
    Q_OBJECT
public:
    explicit TChoiceListWidget(QWidget *parent = nullptr);

    // Rows may be dragged onto other rows (ordering questions).
    void SetRowDragging(bool on);
    bool RowDragging() const { return dragging_; }
    // The row under a point of the viewport, -1 when none.
    int RowAt(const QPoint &viewportPoint) const;

signals:
    // The right button went down on the list (the row under it is selected first).
    void RightButton(bool ctrl);
    void RowDoubleClicked();
    void InsertKey(bool ctrl);
    // Row source dropped on row target.
    void RowDropped(int source, int target);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void FitFirstColumn();

    bool dragging_ = false;
    int pressRow_ = -1;
    QPoint pressPos_;
    bool inDrag_ = false;
};

} // namespace quorvina
