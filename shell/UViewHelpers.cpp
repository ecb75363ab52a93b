/*
 * Small actions on Qt widgets: docking a form, selecting, numbering and moving the top-level rows
 * of a tree widget, building a node's path, centring a window and binding F1. Moves run in layers:
 * the up and down commands find the row with SelectedIndex, ListViewMoveItem rearranges it, and
 * ListViewSelectIndex selects it at its new place. Nothing is kept between calls except what the
 * widgets themselves hold.
 */
#include "shell/UViewHelpers.h"

#include "foundation/UCommonFuncs.h"

#include <QGuiApplication>
#include <QLayout>
#include <QScreen>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quorvina {

void DockFormInPanel(QWidget *form, QWidget *panel)
{
    if (!form || !panel)
        return;
    // Setting the parent hides the form, so the show() at the end is needed even for a form that
    // was visible.
    form->setParent(panel, Qt::Widget);
    QPalette colours = form->palette();
    colours.setColor(QPalette::Window, panel->palette().color(QPalette::Window));
    form->setPalette(colours);
    QLayout *layout = panel->layout();
    if (!layout) {
        layout = new QVBoxLayout(panel);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }
    if (layout->indexOf(form) < 0)
        layout->addWidget(form);
    form->show();
}

bool ListViewSelectIndex(QTreeWidget *view, int index)
{
    if (!view || index < 0 || index >= view->topLevelItemCount())
        return false;
    QTreeWidgetItem *item = view->topLevelItem(index);
    view->clearSelection();
    view->setCurrentItem(item);
    item->setSelected(true);
    view->scrollToItem(item, QAbstractItemView::EnsureVisible);
    return true;
}

void ListViewRenumber(int column, QTreeWidget *view)
{
    if (!view || column < 0 || column >= view->columnCount())
        return;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        view->topLevelItem(i)->setText(column, QString::number(i + 1));
}

void ListViewMoveItem(int fromIndex, int toIndex, QTreeWidget *view, bool insert)
{
    if (!view)
        return;
    const int count = view->topLevelItemCount();
    if (fromIndex < 0 || fromIndex >= count || toIndex < 0 || toIndex > count || (!insert && toIndex == count))
        return;
    // Keeps the view's listeners from seeing a half-finished move. The earlier state is put back
    // before the final selection, so they do hear of that one unless the caller had blocked the
    // signals itself.
    const bool blocked = view->blockSignals(true);
    QTreeWidgetItem *moved = nullptr;
    if (insert) {
        // Before the item at toIndex, which is one place higher once the item is taken
        // out from above it.
        moved = view->takeTopLevelItem(fromIndex);
        view->insertTopLevelItem(fromIndex < toIndex ? toIndex - 1 : toIndex, moved);
    } else if (fromIndex != toIndex) {
        const int low = std::min(fromIndex, toIndex);
        const int high = std::max(fromIndex, toIndex);
        // The higher row is taken first so that low still fits, and put back last so that high
        // fits again. With A B C D and rows 1 and 3, A C remains, then A D C, then A D C B.
        QTreeWidgetItem *highItem = view->takeTopLevelItem(high);
        QTreeWidgetItem *lowItem = view->takeTopLevelItem(low);
        view->insertTopLevelItem(low, highItem);
        view->insertTopLevelItem(high, lowItem);
        moved = fromIndex == low ? lowItem : highItem;
    } else {
        moved = view->topLevelItem(fromIndex);
    }
    view->blockSignals(blocked);
    ListViewSelectIndex(view, view->indexOfTopLevelItem(moved));
}

namespace {

int SelectedIndex(const QTreeWidget *view)
{
    int best = -1;
    for (QTreeWidgetItem *item : view->selectedItems()) {
        // A nested item gives -1 and is passed over; of the others the topmost wins, whatever the
        // order of the selection list.
        const int at = view->indexOfTopLevelItem(item);
        if (at >= 0 && (best < 0 || at < best))
            best = at;
    }
    return best;
}

} // namespace

void ListViewMoveSelectedUp(QTreeWidget *view)
{
    if (!view)
        return;
    const int at = SelectedIndex(view);
    if (at > 0)
        ListViewMoveItem(at, at - 1, view, false);
}

void ListViewMoveSelectedDown(QTreeWidget *view)
{
    if (!view)
        return;
    const int at = SelectedIndex(view);
    if (at >= 0 && at + 1 < view->topLevelItemCount())
        ListViewMoveItem(at, at + 1, view, false);
}

QString TreeNodePathText(const QTreeWidget *view, const QTreeWidgetItem *node)
{
    if (!view || !node)
        return {};
    QString text = node->text(0);
    for (const QTreeWidgetItem *up = node->parent(); up; up = up->parent())
        text = up->text(0) + QStringLiteral(" - ") + text;
    return text;
}

void CentreOnScreen(QWidget *window)
{
    if (!window)
        return;
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect g = window->geometry();
    g.moveCenter(screen->geometry().center());
    window->setGeometry(g);
}

void InstallHelpKey(QWidget *form, int helpContext)
{
    if (!form)
        return;
    form->setProperty("helpContext", helpContext);
    auto *key = new QShortcut(QKeySequence(Qt::Key_F1), form);
    key->setContext(Qt::WindowShortcut);
    // The property is read at each key press, so a context changed later is the one shown.
    QObject::connect(key, &QShortcut::activated, form, [form] { ShowHelp(form->property("helpContext").toInt()); });
}

} // namespace quorvina
