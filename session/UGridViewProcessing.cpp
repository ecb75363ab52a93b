/*
 * Fills, edits, lays out and paints grids whose rows are tied to records by a number kept in
 * column 0. Filling and deleting run inside guard objects that hold back painting, sorting and row
 * sync, and callers' callbacks write the cells in between. Deletion reads each row's binding to
 * find its record, then renumbers the remaining bindings so they still match. Selection handlers
 * reach the data set through SyncDataSetToGridRow, which obeys the sync flag shared by all grids
 * here. The colour functions choose a fill that the delegate paints under the cell's text.
 */
#include "session/UGridViewProcessing.h"

#include "foundation/UCommonDefs.h"
#include "foundation/UdmDB.h"
#include "foundation/UiHooks.h"
#include "shell/UDecorColors.h"
#include "shell/UFormPlacement.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTableWidget>

#include <algorithm>
#include <set>

namespace quorvina {

namespace {

// One flag serves every grid, so while one grid is being filled, selection changes in another move
// no query either.
bool g_rowSync = true;

// Row sync off for the lifetime, back to what it was afterwards.
class TRowSyncOff {
public:
    // Saving the old value lets guards nest: ClearGrid inside a caller's own guard ends with sync
    // still off.
    TRowSyncOff() : saved_(g_rowSync) { g_rowSync = false; }
    ~TRowSyncOff() { g_rowSync = saved_; }
    TRowSyncOff(const TRowSyncOff &) = delete;
    TRowSyncOff &operator=(const TRowSyncOff &) = delete;

private:
    bool saved_;
};

// One grid update: no painting and no sorting while rows are added or removed (a sorted
// grid would move a row while its callback fills it); sorting again afterwards.
class TGridUpdate {
public:
    explicit TGridUpdate(QTableWidget *grid)
        : grid_(grid), updates_(grid->updatesEnabled()), sorting_(grid->isSortingEnabled())
    {
        grid_->setUpdatesEnabled(false);
        grid_->setSortingEnabled(false);
    }
    // Sorting comes back first, because switching it on re-sorts the grid at once; painting
    // resumes after that, so the rows appear only in their final order.
    ~TGridUpdate()
    {
        grid_->setSortingEnabled(sorting_);
        grid_->setUpdatesEnabled(updates_);
    }
    TGridUpdate(const TGridUpdate &) = delete;
    TGridUpdate &operator=(const TGridUpdate &) = delete;

private:
    QTableWidget *grid_;
    bool updates_;
    bool sorting_;
};

// Lowers every binding above the deleted one by one.
void LowerBindingsAbove(QTableWidget *grid, int deleted)
{
    for (int row = 0; row < grid->rowCount(); ++row) {
        const int binding = GridRowBinding(grid, row);
        if (binding > deleted)
            SetGridRowBinding(grid, row, binding - 1);
    }
}

// The selection lists cells, so a row selected across several columns comes up several times; the
// set leaves each row once, in ascending order.
std::vector<int> SelectedRows(const QTableWidget *grid)
{
    std::set<int> rows;
    for (const QModelIndex &index : grid->selectionModel()->selectedIndexes())
        rows.insert(index.row());
    return {rows.begin(), rows.end()};
}

// Builds a storage key: grid "list" with "_ColumnWidth" and column 2 gives "list_ColumnWidth2".
// Column 0 adds no number, which is why callers count columns from 1.
QString LayoutName(const QTableWidget *grid, const char *what, int column = 0)
{
    QString name = grid->objectName() + QLatin1String(what);
    if (column > 0)
        name += QString::number(column);
    return name;
}

// The topmost selected row, or the current row when nothing is selected; that can be -1, which
// SelectGridRow ignores when the layout is restored.
int SelectedRow(const QTableWidget *grid)
{
    const std::vector<int> rows = SelectedRows(grid);
    return rows.empty() ? grid->currentRow() : rows.front();
}

} // namespace

// ---------------------------------------------------------------------------------------

int GridRowBinding(const QTableWidget *grid, int row)
{
    if (!grid || row < 0 || row >= grid->rowCount())
        return -1;
    const QTableWidgetItem *cell = grid->item(row, 0);
    if (!cell)
        return -1;
    // A cell without a stored number fails the conversion and gives -1, which keeps it apart from
    // the valid binding 0 of a collection's first item.
    bool ok = false;
    const int binding = cell->data(Qt::UserRole).toInt(&ok);
    return ok ? binding : -1;
}

void SetGridRowBinding(QTableWidget *grid, int row, int binding)
{
    if (!grid || row < 0 || row >= grid->rowCount() || grid->columnCount() == 0)
        return;
    QTableWidgetItem *cell = grid->item(row, 0);
    if (!cell) {
        // A cell nobody has filled has no item to carry the number, so an empty one is made; the
        // grid owns it from setItem on.
        cell = new QTableWidgetItem;
        grid->setItem(row, 0, cell);
    }
    cell->setData(Qt::UserRole, binding);
}

bool GridRowSyncEnabled() { return g_rowSync; }

void ClearGrid(QTableWidget *grid)
{
    if (!grid)
        return;
    TWaitCursor wait;
    TGridUpdate update(grid);
    TRowSyncOff off;
    grid->setRowCount(0);
}

void FillGridFromCollection(QTableWidget *grid, TNorvaneCollection *collection, const TFilterGridItemEvent &filter,
                            const TAddGridRowEvent &onAddRow)
{
    // Clearing comes before the checks, so a missing or empty collection leaves an empty grid and
    // not the old rows.
    ClearGrid(grid);
    if (!grid || !collection || collection->Count() == 0 || !onAddRow)
        return;
    {
        TWaitCursor wait;
        TGridUpdate update(grid);
        TRowSyncOff off;
        if (!filter) {
            // Without a filter the row count is known beforehand, and row and item index are the
            // same.
            grid->setRowCount(collection->Count());
            for (int i = 0; i < collection->Count(); ++i)
                onAddRow(collection->Item(i), i);
        } else {
            for (int i = 0; i < collection->Count(); ++i) {
                TNorvaneCollectionItem *item = collection->Item(i);
                if (!filter(item))
                    continue;
                grid->insertRow(grid->rowCount());
                // The callback gets the grid row, not the item's index. If item 1 of 0, 1, 2 is
                // filtered out, item 2 arrives with row 1.
                onAddRow(item, grid->rowCount() - 1);
            }
        }
    }
    // The guards have ended here, so row sync is back to its earlier state and this selection can
    // move a data set.
    if (grid->rowCount() > 0)
        SelectGridRow(grid, 0);
}

void FillGridFromQuery(QTableWidget *grid, TNVDataSet *query, const TAddGridRowEvent &onAddRow)
{
    ClearGrid(grid);
    if (!grid || !query || !onAddRow || query->IsEmpty())
        return;
    {
        TWaitCursor wait;
        TGridUpdate update(grid);
        TRowSyncOff off;
        grid->setRowCount(query->RecordCount());
        query->First();
        while (!query->Eof()) {
            // RecNo counts from 0 here and serves as the row; SyncDataSetToGridRow compares the
            // binding with RecNo() + 1 for the same reason.
            onAddRow(nullptr, query->RecNo());
            query->Next();
        }
    }
    SelectGridRow(grid, 0);
}

void AddGridRow(QTableWidget *grid, TNorvaneCollectionItem *item, const TAddGridRowEvent &onAddRow)
{
    if (!grid || !onAddRow)
        return;
    // Stands outside the inner block so that it also covers the final selection: adding a row
    // moves no data set.
    TRowSyncOff off;
    QTableWidgetItem *first = nullptr;
    {
        TGridUpdate update(grid);
        const int row = grid->rowCount();
        grid->insertRow(row);
        onAddRow(item, row);
        // The item is kept as a handle to the row, because re-sorting at the end of the block can
        // move it. A callback that left column 0 empty gets an empty item here for that purpose.
        first = grid->item(row, 0);
        if (!first) {
            first = new QTableWidgetItem;
            grid->setItem(row, 0, first);
        }
    }
    // A sorted grid has put the row in its place by now.
    SelectGridRow(grid, grid->row(first));
}

bool DeleteGridRows(QTableWidget *grid, TNVDataSet *dataSet, TNorvaneCollection *collection,
                    const TGridNotifyEvent &onBeforeDelete, const TGridNotifyEvent &onEmptied)
{
    if (!grid || grid->rowCount() == 0)
        return false;
    // Taken before the question is asked; with no selection, the current row is the one to delete.
    std::vector<int> rows = SelectedRows(grid);
    if (rows.empty() && grid->currentRow() >= 0)
        rows.push_back(grid->currentRow());
    if (rows.empty() || !AskYesNo(kDeleteGridRowQuestion))
        return false;

    bool deleted = false;
    int remembered = -1;
    {
        // Declared before the update guard and so destroyed after it: the re-sort at the end of
        // the block still happens with row sync off.
        TRowSyncOff off;
        TGridUpdate update(grid);
        // From the last row up, so the rows still to visit keep their places.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            const int row = *it;
            // Read anew for each row, since earlier deletions may have lowered it. In a sorted
            // grid with bindings 5 and 2, deleting the lower row (2) turns the upper one's 5 into
            // 4.
            const int binding = GridRowBinding(grid, row);
            // The record of this row, never the one the data set happens to stand on.
            if (dataSet && !dataSet->MoveTo(binding - 1))
                continue;
            if (onBeforeDelete)
                onBeforeDelete();
            if (dataSet) {
                try {
                    dataSet->Delete();
                } catch (const ENVError &error) {
                    ShowWarning(error.Message());
                    // A failed delete ends the loop with this row still in the grid. Rows deleted
                    // before it stay deleted and still count for the result.
                    break;
                }
            }
            if (collection && binding >= 0 && binding < collection->Count())
                collection->Delete(binding);
            grid->removeRow(row);
            LowerBindingsAbove(grid, binding);
            // Rows are visited from the bottom up, so the last value stored is the lowest place
            // deleted.
            remembered = row;
            deleted = true;
        }
    }
    if (!deleted)
        return false;
    // With rows 3 and 4 of five deleted, 3 is remembered but only rows 0 to 2 remain, so row 2 is
    // selected. An emptied grid gives -1, which is not used.
    if (remembered >= grid->rowCount())
        remembered = grid->rowCount() - 1;
    if (grid->rowCount() > 0) {
        SelectGridRow(grid, remembered);
        grid->setFocus();
    } else if (onEmptied) {
        onEmptied();
    }
    return true;
}

bool DeleteAllGridRows(QTableWidget *grid, const QString &tableName, TNorvaneCollection *collection,
                       const TGridNotifyEvent &onBeforeDeleteRow, const TGridNotifyEvent &onEmptied)
{
    if (!grid || grid->rowCount() == 0 || !AskYesNoDefaultNo(kDeleteAllGridRowsQuestion))
        return false;
    // Without a table name only the grid and the collection are emptied. The table goes first
    // because it is the step that can fail, and nothing else has been touched by then.
    if (!tableName.isEmpty()) {
        const auto perRow = [&onBeforeDeleteRow](const QVariant &) {
            if (onBeforeDeleteRow)
                onBeforeDeleteRow();
        };
        if (!ClearTable(tableName, perRow))
            return false;
    }
    ClearGrid(grid);
    if (collection)
        collection->Clear();
    if (onEmptied)
        onEmptied();
    return true;
}

void SyncDataSetToGridRow(QTableWidget *grid, TNVDataSet *dataSet, int row, const TGridNotifyEvent &onSynced)
{
    if (!g_rowSync || !grid || row < 0)
        return;
    if (row < grid->rowCount() && dataSet) {
        const int record = GridRowBinding(grid, row);
        // Bindings count records from 1 and MoveTo from 0: binding 3 moves to 2, unless RecNo is
        // already 2. Bindings of 0 or -1 name no record and move nothing.
        if (record > 0 && record <= dataSet->RecordCount() && record != dataSet->RecNo() + 1)
            dataSet->MoveTo(record - 1);
    }
    if (onSynced)
        onSynced();
}

void SelectGridRow(QTableWidget *grid, int row)
{
    if (!grid || row < 0 || row >= grid->rowCount())
        return;
    grid->selectRow(row);
    // Keeps the current column, so selecting a row does not throw the user back to the first
    // column; with no current cell the column is -1 and becomes 0.
    grid->setCurrentCell(row, std::max(0, grid->currentColumn()));
    // Scrolling needs an item, so a row whose first cell is empty is selected without being
    // scrolled to.
    if (QTableWidgetItem *cell = grid->item(row, 0))
        grid->scrollToItem(cell);
}

void SaveGridLayout(const QTableWidget *grid, TFormPlacement &storage)
{
    if (!grid)
        return;
    const QHeaderView *header = grid->horizontalHeader();
    for (int i = 1; i <= grid->columnCount(); ++i) {
        // Keys use the logical column number and the value is the place on screen, so a column
        // dragged elsewhere keeps its own key.
        storage.WriteInteger(LayoutName(grid, "_ColumnPosition", i), header->visualIndex(i - 1));
        storage.WriteInteger(LayoutName(grid, "_ColumnWidth", i), grid->columnWidth(i - 1));
    }
    storage.WriteInteger(LayoutName(grid, "_SelectedRow"), SelectedRow(grid));
}

void RestoreGridLayout(QTableWidget *grid, const TFormPlacement &storage)
{
    if (!grid)
        return;
    QHeaderView *header = grid->horizontalHeader();
    for (int i = 1; i <= grid->columnCount(); ++i) {
        const int logical = i - 1;
        const int position = storage.ReadInteger(LayoutName(grid, "_ColumnPosition", i), header->visualIndex(logical));
        // The visual index is asked for again each time, because every moveSection shifts the
        // columns in between. A stored place beyond the present columns is skipped.
        if (position >= 0 && position < grid->columnCount() && position != header->visualIndex(logical))
            header->moveSection(header->visualIndex(logical), position);
        const int width = storage.ReadInteger(LayoutName(grid, "_ColumnWidth", i), grid->columnWidth(logical));
        if (width >= 0)
            grid->setColumnWidth(logical, width);
    }
    SelectGridRow(grid, storage.ReadInteger(LayoutName(grid, "_SelectedRow"), 0));
}

// ---------------------------------------------------------------------------------------
// Colours

namespace {

// Selection is tested before the row's parity, so a selected odd row is coloured too. The default
// fill, which leaves drawing to the grid, is returned for a null sender as well.
TGridFill ColoringOf(const QObject *sender, int row, bool selected, bool blend)
{
    TGridFill fill;
    if (!qobject_cast<const QTableView *>(sender) || !AppSettings.XPUserInterface)
        return fill;
    if (!AppSettings.IsUsingOtherOddItemBrushColor)
        return fill;
    if (selected) {
        fill.DefaultDrawing = false;
        fill.Color = ToQColor(DecorMainColor);
        return fill;
    }
    if (row % 2 != 0)
        return fill;
    fill.DefaultDrawing = false;
    fill.Color = ToQColor(blend ? BlendColor(OddItemBrushColor, colors::clWhite, 50) : OddItemBrushColor);
    return fill;
}

} // namespace

TGridFill GridCellColoring(const QObject *sender, int row, bool selected)
{
    const auto *view = qobject_cast<const QTableView *>(sender);
    // Only a view with a model can have its row range checked; other senders go on to ColoringOf,
    // which answers for them.
    if (view && view->model() && (row < 0 || row >= view->model()->rowCount()))
        return {};
    return ColoringOf(sender, row, selected, true);
}

TGridFill GridRowColoring(const QObject *sender, int row, bool selected) { return ColoringOf(sender, row, selected, false); }

void FillGridGradient(QPainter *painter, const QRect &rect, const QColor &color)
{
    const int lines = rect.height();
    for (int i = 0; i < lines; ++i) {
        // Runs from 0 on the first line to 1 on the last. For a height of 5 and a red of 155 the
        // lines get 255, 230, 205, 180 and 155. A single line takes the full colour, which also
        // avoids dividing by zero.
        const double t = lines > 1 ? double(i) / double(lines - 1) : 1.0;
        const QColor line(qRound(255 + (color.red() - 255) * t), qRound(255 + (color.green() - 255) * t),
                          qRound(255 + (color.blue() - 255) * t));
        painter->fillRect(QRect(rect.left(), rect.top() + i, rect.width(), 1), line);
    }
}

void TGridColoringDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QWidget *view = option.widget ? option.widget : qobject_cast<const QWidget *>(parent());
    const bool selected = option.state & QStyle::State_Selected;
    const TGridFill fill = GridCellColoring(view, index.row(), selected);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // Set after initStyleOption, which fills in the font from the model, and before the branch, so
    // that bold text works with and without the gradient.
    if (selected && view && view->property("boldTextSelection").toBool())
        opt.font.setBold(true);
    if (fill.DefaultDrawing) {
        const QStyle *style = view ? view->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
        return;
    }
    FillGridGradient(painter, option.rect, fill.Color);
    // With these states or a background brush left in, the style would paint its own highlight
    // over the gradient. Clearing the selected state also makes the text use the palette's Text
    // colour, set to black below.
    opt.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver | QStyle::State_HasFocus);
    opt.backgroundBrush = Qt::NoBrush;
    opt.palette.setColor(QPalette::Text, Qt::black);
    const QStyle *style = view ? view->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, view);
}

void InstallGridColoring(QTableWidget *grid)
{
    // The view does not take ownership of a delegate, so the grid is made its parent and deletes
    // it; paint also falls back on that parent when the option names no widget.
    if (grid)
        grid->setItemDelegate(new TGridColoringDelegate(grid));
}

} // namespace quorvina
