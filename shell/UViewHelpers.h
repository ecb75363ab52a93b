#pragma once
// Helpers of the windows' lists and panels:
//  - a borderless form docked into a panel (the text views of the information windows);
//  - the report-style list views (QTreeWidget with columns, items at the top level):
//    selecting, renumbering and moving items;
//  - the path text of a tree node;
//  - the help key of a form (F1 shows its help context).
//
// Every helper does nothing (or answers false or "") for a missing view.

#include <QString>

class QTreeWidget;
class QTreeWidgetItem;
class QWidget;

namespace quorvina {

// Shows the form inside the panel: no border, the panel's colour, the panel as parent,
// filling it. Nothing when the form or the panel is missing.
void DockFormInPanel(QWidget *form, QWidget *panel);

// False for an empty view or an index outside 0..count-1; else the item becomes the
// selected and current item, scrolled into view, and true.
bool ListViewSelectIndex(QTreeWidget *view, int index);
// Column 0: the items' texts become "1", "2", ...; column k >= 1: the text of column k
// of every item becomes its position. A column outside the view's columns changes nothing.
void ListViewRenumber(int column, QTreeWidget *view);
// With insert, the item at fromIndex moves before the item at toIndex (toIndex = count:
// to the end); without, the two items exchange places. The moved item is then selected.
// Indices outside the list change nothing.
void ListViewMoveItem(int fromIndex, int toIndex, QTreeWidget *view, bool insert);
// Exchanges the selected item with the one above or below; nothing without a selection
// or an item in that direction.
void ListViewMoveSelectedUp(QTreeWidget *view);
void ListViewMoveSelectedDown(QTreeWidget *view);

// The node's text after the texts of its ancestors, each followed by " - ", the root
// first; "" for a missing view or node.
QString TreeNodePathText(const QTreeWidget *view, const QTreeWidgetItem *node);

// Moves the window's centre onto the primary screen's centre.
void CentreOnScreen(QWidget *window);

// F1 in the form shows its help context (ShowHelp); the context is also kept as the
// form's property "helpContext".
void InstallHelpKey(QWidget *form, int helpContext);

} // namespace quorvina
