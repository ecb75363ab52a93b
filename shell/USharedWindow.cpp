/*
 * Puts a shared window under the active modal one and back to no parent when none is active,
 * carrying its place, flags and visibility across. Two process-wide tables, keyed by window,
 * support this: Moving() marks a window in mid-move for IsChangingParent, and Watches() holds at
 * most one connection per window.
 */
#include "shell/USharedWindow.h"

#include <QApplication>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace quorvina {
namespace {

QSet<const QWidget *> &Moving()
{
    static QSet<const QWidget *> set;
    return set;
}

QHash<const QWidget *, QMetaObject::Connection> &Watches()
{
    static QHash<const QWidget *, QMetaObject::Connection> map;
    return map;
}

void MoveTo(QWidget *window, QWidget *parent)
{
    // Read before setParent, which hides the widget. Passing the old flags back keeps it a window
    // of its own instead of embedding it in the parent.
    const bool visible = window->isVisible();
    const QRect geometry = window->geometry();
    const Qt::WindowFlags flags = window->windowFlags();
    Moving().insert(window);
    window->setParent(parent, flags);
    if (visible) {
        window->setGeometry(geometry);
        window->show();
    }
    Moving().remove(window);
}

} // namespace

bool IsChangingParent(const QWidget *window) { return Moving().contains(window); }

void FollowActiveModalWindow(QWidget *window)
{
    if (!window)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    // A window cannot become a child of itself or of its own descendant, so such a modal window
    // counts as none.
    if (modal && (modal == window || window->isAncestorOf(modal)))
        modal = nullptr;
    if (window->parentWidget() == modal)
        return;

    // The watch on the former parent is dropped before the move, so that one can no longer act on
    // the window. Without a watch take() gives an empty connection, and disconnecting it does
    // nothing.
    QObject::disconnect(Watches().take(window));
    MoveTo(window, modal);
    if (!modal)
        return;
    // The modal window is freed while the shared one lives on: it leaves first. (The
    // connection ends by itself when the shared window goes first.)
    QPointer<QWidget> guarded(window);
    Watches().insert(window, QObject::connect(modal, &QObject::destroyed, window, [guarded] {
        if (!guarded)
            return;
        Watches().remove(guarded.data());
        MoveTo(guarded.data(), nullptr);
    }));
}

} // namespace quorvina
