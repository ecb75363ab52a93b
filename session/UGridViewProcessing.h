#pragma once
// What the lists of tests, participants and web-testing centres share. A list is a
// QTableWidget filled row by row through the caller's callback, from a collection of
// records or from the rows of a query.
//
// Row binding: the cell in column 0 of each row carries (as its Qt::UserRole data) the
// number that ties the row to its record: the item's index in the collection, or the
// record number from 1 of a query. The caller's add-row callback writes it
// (SetGridRowBinding); this module reads it to delete records and to move a query, and
// renumbers it after deletions. Because the binding travels with the row's cells,
// sorting a grid never breaks it.
//
// Row sync: while this module fills or changes a grid, selection changes it causes do not
// move a query (SyncDataSetToGridRow does nothing then).

#include "foundation/NVDataSet.h"
#include "foundation/UCommonTypes.h"

#include <QColor>
#include <QStyledItemDelegate>

#include <functional>

class QTableWidget;

namespace quorvina {

class TFormPlacement;

// Fills the cells of row Row from Item, or from the query's current record when Item is
// none, and stores the row binding.
using TAddGridRowEvent = std::function<void(TNorvaneCollectionItem *item, int row)>;
// True when the item gets a row.
using TFilterGridItemEvent = std::function<bool(TNorvaneCollectionItem *item)>;
using TGridNotifyEvent = std::function<void()>;

inline const QString kDeleteGridRowQuestion = QStringLiteral("Вы действительно хотите удалить текущую запись списка?");
inline const QString kDeleteAllGridRowsQuestion = QStringLiteral("Вы действительно хотите удалить все записи списка?");

// The binding of a row (-1 when the row has none or does not exist).
int GridRowBinding(const QTableWidget *grid, int row);
void SetGridRowBinding(QTableWidget *grid, int row, int binding);
// Whether selection changes move a query now.
bool GridRowSyncEnabled();

void ClearGrid(QTableWidget *grid);
// Rows for the collection (through the filter when given), then row 0 selected.
void FillGridFromCollection(QTableWidget *grid, TNorvaneCollection *collection, const TFilterGridItemEvent &filter,
                            const TAddGridRowEvent &onAddRow);
// Rows for the query's records, then row 0 selected.
void FillGridFromQuery(QTableWidget *grid, TNVDataSet *query, const TAddGridRowEvent &onAddRow);
// Appends one row and selects it.
void AddGridRow(QTableWidget *grid, TNorvaneCollectionItem *item, const TAddGridRowEvent &onAddRow);
// After the question (Yes the default), deletes the selected rows with their records: for
// each, the data set is moved to the row's record first (a row whose record cannot be
// reached is left, with its record), then OnBeforeDelete, the record, the collection item,
// the row; bindings above are lowered. The row at the lowest deleted place (or the one
// before, at the end) is selected; an emptied grid calls OnEmptied. True when rows went.
bool DeleteGridRows(QTableWidget *grid, TNVDataSet *dataSet, TNorvaneCollection *collection,
                    const TGridNotifyEvent &onBeforeDelete, const TGridNotifyEvent &onEmptied);
// After the question (No the default): the table's rows (one by one, OnBeforeDeleteRow
// before each), the grid and the collection; then OnEmptied. A table that cannot be
// cleared leaves everything as it was, and false.
bool DeleteAllGridRows(QTableWidget *grid, const QString &tableName, TNorvaneCollection *collection,
                       const TGridNotifyEvent &onBeforeDeleteRow, const TGridNotifyEvent &onEmptied);
// Moves the data set to the record of the row (when row sync is on and the binding names
// one of its records), then calls OnSynced (also for a row beyond the last).
void SyncDataSetToGridRow(QTableWidget *grid, TNVDataSet *dataSet, int row, const TGridNotifyEvent &onSynced);
// Selects the row and scrolls it into view (rows outside the grid are ignored).
void SelectGridRow(QTableWidget *grid, int row);

// Stores, under the grid's name, each column's position and width ("_ColumnPosition" and
// "_ColumnWidth" with the column's number from 1) and "_SelectedRow".
void SaveGridLayout(const QTableWidget *grid, TFormPlacement &storage);
// Reads them back (the current values as defaults, so columns stored by no earlier layout
// keep theirs) and selects the stored row.
void RestoreGridLayout(QTableWidget *grid, const TFormPlacement &storage);

// ---- the agent's row colours (XPUserInterface, IsUsingOtherOddItemBrushColor)

struct TGridFill {
    bool DefaultDrawing = true;
    QColor Color; // the bottom colour of the gradient from white
};
// A cell's background: selected cells in DecorMainColor, even rows (from 0) in
// OddItemBrushColor blended half-way with white; the grid draws itself otherwise (for
// a sender that is no grid, with the colours off, and for a row beyond the last).
TGridFill GridCellColoring(const QObject *sender, int row, bool selected);
// A row's background: the same with OddItemBrushColor as it is.
TGridFill GridRowColoring(const QObject *sender, int row, bool selected);
// The vertical gradient: white along the top line to the colour along the bottom line.
void FillGridGradient(QPainter *painter, const QRect &rect, const QColor &color);

// Paints the cells of a grid by GridCellColoring (and the selection in bold when the form
// appearance asks for it).
class TGridColoringDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
void InstallGridColoring(QTableWidget *grid);

} // namespace quorvina
