// The grid-list helper on a collection and on a real SQLite table: filling, deleting rows
// with the records behind them, the binding through sorting, keeping a query on the
// selected row, layouts, and the row colours read back from the screen.

#include <gtest/gtest.h>

#include "foundation/UCommonDefs.h"
#include "foundation/UdmDB.h"
#include "session/UGridViewProcessing.h"
#include "shell/UDecorColors.h"
#include "shell/UFormPlacement.h"
#include "tests/support/TestDatabases.h"
#include "tests/support/TestSupport.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>

using namespace quorvina;
using namespace quorvina::testkit;

namespace {

// Runs the grid functions over an in-memory collection, over a scratch SQLite table reached
// through dmDB, and over a plain grid whose pixels are read back. For the first two, an AddRow
// callback writes the cells and stores a binding per row: the collection index, or the record
// number plus one. A delete has to change grid, bindings and backing data together, so the tests
// read all of them back afterwards. TUiHooksRecorder answers the confirmation questions. The
// fixtures change process-wide data objects or colour settings, which their TearDown frees or
// restores.
class TNamed : public TNorvaneCollectionItem {
public:
    using TNorvaneCollectionItem::TNorvaneCollectionItem;
    QString Name;
};

// A cell without an item yields an empty string, so the list keeps one entry per row and positions
// still match row numbers.
QStringList Column(const QTableWidget &grid, int column)
{
    QStringList texts;
    for (int row = 0; row < grid.rowCount(); ++row)
        texts << (grid.item(row, column) ? grid.item(row, column)->text() : QString());
    return texts;
}

// Reads from the top row down as the grid stands now, so after sorting the result follows the
// sorted order.
std::vector<int> Bindings(const QTableWidget &grid)
{
    std::vector<int> bindings;
    for (int row = 0; row < grid.rowCount(); ++row)
        bindings.push_back(GridRowBinding(&grid, row));
    return bindings;
}

// Works on the selection model, so several separate rows can be selected at once and the current
// row stays where it was. The Rows flag widens the column 0 index to the whole row.
void SelectRows(QTableWidget &grid, std::initializer_list<int> rows)
{
    grid.clearSelection();
    for (int row : rows)
        grid.selectionModel()->select(grid.model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

class GridOnCollection : public ::testing::Test {
protected:
    TTempRegistry registry;
    // With no queued answer the row delete goes ahead and the delete-all is refused; tests push a
    // value into Answers to get the other outcome.
    TUiHooksRecorder hooks;
    TNVCollection<TNamed> items;
    QTableWidget grid;
    // Raised by the callback that runs once per deleted record, while emptied is raised only when
    // a delete leaves the grid without rows.
    int beforeDelete = 0;
    int emptied = 0;

    void SetUp() override
    {
        grid.setObjectName(QStringLiteral("gridItems"));
        grid.setColumnCount(2);
        grid.setSelectionBehavior(QAbstractItemView::SelectRows);
        grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
        Make(7);
    }
    // Names follow the index: 0 is "a", 6 is "g". The grid is not touched, so it must be filled
    // again before its bindings mean anything.
    void Make(int count)
    {
        items.Clear();
        for (int i = 0; i < count; ++i)
            items.Add()->Name = QString(QChar(u'a' + i));
    }
    TAddGridRowEvent AddRow()
    {
        return [this](TNorvaneCollectionItem *item, int row) {
            // Valid because items holds nothing but TNamed objects.
            auto *named = static_cast<TNamed *>(item);
            grid.setItem(row, 0, new QTableWidgetItem(named->Name));
            auto *key = new QTableWidgetItem;
            // Stored as a number so that sorting is numeric. Indices 0 to 6 give 100 down to 94;
            // as text "100" would sort before "94".
            key->setData(Qt::DisplayRole, 100 - item->Index());
            grid.setItem(row, 1, key);
            SetGridRowBinding(&grid, row, item->Index());
        };
    }
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < items.Count(); ++i)
            names << items.Items(i)->Name;
        return names;
    }
    bool Delete()
    {
        // The null data set makes the collection the only store that loses records.
        return DeleteGridRows(&grid, nullptr, &items, [this] { ++beforeDelete; }, [this] { ++emptied; });
    }
};

TEST_F(GridOnCollection, DeletingItemsTwoAndFiveOfSevenKeepsTheRightRowsAndBindings)
{
    // The empty filter lets every item through.
    FillGridFromCollection(&grid, &items, {}, AddRow());
    EXPECT_EQ(grid.currentRow(), 0) << "row 0 selected after a fill";
    SelectRows(grid, {2, 5});
    EXPECT_TRUE(Delete());
    // The list holds a single text: two selected rows are confirmed with one question.
    EXPECT_EQ(hooks.Texts(QStringLiteral("question")), QStringList{kDeleteGridRowQuestion});
    EXPECT_EQ(beforeDelete, 2);
    EXPECT_EQ(Column(grid, 0), (QStringList{"a", "b", "d", "e", "g"}));
    // By letter: d goes from 3 to 2, e from 4 to 3 and g from 6 to 4, while a and b keep 0 and 1.
    EXPECT_EQ(Bindings(grid), (std::vector<int>{0, 1, 2, 3, 4})) << "above 5 by two, between 2 and 5 by one";
    EXPECT_EQ(Names(), (QStringList{"a", "b", "d", "e", "g"}));
    EXPECT_EQ(grid.currentRow(), 2) << "the lowest deleted place";
    EXPECT_EQ(emptied, 0);
}

TEST_F(GridOnCollection, TheLastRowAndTheOnlyRow)
{
    FillGridFromCollection(&grid, &items, {}, AddRow());
    SelectGridRow(&grid, 6);
    EXPECT_TRUE(Delete());
    EXPECT_EQ(Names(), (QStringList{"a", "b", "c", "d", "e", "f"}));
    EXPECT_EQ(grid.currentRow(), 5) << "the row before becomes selected";
    EXPECT_EQ(emptied, 0);

    Make(1);
    // The fill selects row 0, so the delete below has its row without a separate selection.
    FillGridFromCollection(&grid, &items, {}, AddRow());
    EXPECT_TRUE(Delete());
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(items.Count(), 0);
    EXPECT_EQ(emptied, 1);
}

TEST_F(GridOnCollection, NoAnswerOrNoRowsDeleteNothing)
{
    FillGridFromCollection(&grid, &items, {}, AddRow());
    hooks.Answers.push_back(false);
    EXPECT_FALSE(Delete());
    EXPECT_EQ(items.Count(), 7);
    EXPECT_EQ(grid.rowCount(), 7);
    // Empties the grid but not the collection, so the next refusal is due to the missing rows
    // alone.
    ClearGrid(&grid);
    EXPECT_FALSE(Delete());
    EXPECT_EQ(hooks.Count(QStringLiteral("question")), 1) << "an empty grid asks nothing";
}

TEST_F(GridOnCollection, AFilterRejectingEveryItemLeavesTheGridEmptyAndUnselected)
{
    FillGridFromCollection(&grid, &items, {}, AddRow());
    // Fills over a grid that already shows seven rows, so the old rows and the old selection have
    // to go as well.
    FillGridFromCollection(&grid, &items, [](TNorvaneCollectionItem *) { return false; }, AddRow());
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(grid.currentRow(), -1);
    EXPECT_TRUE(grid.selectionModel()->selectedIndexes().isEmpty());

    // Indices 0, 3 and 6 pass, so row numbers and bindings differ from the second row on; a
    // binding taken from the row number would give 0, 1, 2.
    FillGridFromCollection(&grid, &items, [](TNorvaneCollectionItem *item) { return item->Index() % 3 == 0; }, AddRow());
    EXPECT_EQ(Column(grid, 0), (QStringList{"a", "d", "g"}));
    EXPECT_EQ(Bindings(grid), (std::vector<int>{0, 3, 6})) << "the binding is the collection index";
}

TEST_F(GridOnCollection, SortingNeverBreaksTheBinding)
{
    // Sorting stays on for the fill. An item put into the sort column can move its row at once,
    // and AddRow sets the binding by row number after that, so rows must hold still until the
    // callback is done.
    grid.setSortingEnabled(true);
    grid.sortItems(1, Qt::AscendingOrder); // column 1 holds 100 - index: the rows come reversed
    FillGridFromCollection(&grid, &items, {}, AddRow());
    EXPECT_EQ(Column(grid, 0), (QStringList{"g", "f", "e", "d", "c", "b", "a"}));
    // Row 1 shows "f", which is item 5. Deleting by row number would remove "b" from the
    // collection instead.
    SelectRows(grid, {1}); // "f"
    EXPECT_TRUE(Delete());
    EXPECT_EQ(Names(), (QStringList{"a", "b", "c", "d", "e", "g"}));
    EXPECT_EQ(Column(grid, 0), (QStringList{"g", "e", "d", "c", "b", "a"}));
    EXPECT_EQ(GridRowBinding(&grid, 0), 5) << "g moved down one place in the collection";

    // Takes index 6 and therefore key 94, the same key "g" was filled with. Their order is a tie,
    // which is why the check below looks up the current row and not a fixed one.
    TNamed *added = items.Add();
    added->Name = QStringLiteral("h");
    AddGridRow(&grid, added, AddRow());
    EXPECT_EQ(grid.item(grid.currentRow(), 0)->text(), QStringLiteral("h")) << "the added row is selected where sorting put it";
}

TEST_F(GridOnCollection, DeletingAllAsksWithNoAsTheDefault)
{
    FillGridFromCollection(&grid, &items, {}, AddRow());
    EXPECT_FALSE(DeleteAllGridRows(&grid, QString(), &items, {}, [this] { ++emptied; })) << "No is the default";
    EXPECT_EQ(hooks.Events.back().Value, 0);
    EXPECT_EQ(items.Count(), 7);
    hooks.Answers.push_back(true);
    EXPECT_TRUE(DeleteAllGridRows(&grid, QString(), &items, {}, [this] { ++emptied; }));
    EXPECT_EQ(hooks.Texts(QStringLiteral("question")).back(), kDeleteAllGridRowsQuestion);
    EXPECT_EQ(grid.rowCount(), 0);
    EXPECT_EQ(items.Count(), 0);
    // Still one after two calls: the refused call did not report an emptied grid.
    EXPECT_EQ(emptied, 1);
}

TEST_F(GridOnCollection, LayoutsAreSavedAndRestoredAndExtraColumnsKeepTheirs)
{
    FillGridFromCollection(&grid, &items, {}, AddRow());
    grid.setColumnCount(3);
    grid.setColumnWidth(0, 50);
    grid.setColumnWidth(1, 60);
    grid.setColumnWidth(2, 70);
    // Puts the third column in front: columns 0, 1 and 2 now stand at places 1, 2 and 0, while the
    // widths stay with their columns.
    grid.horizontalHeader()->moveSection(2, 0);
    SelectGridRow(&grid, 4);
    TFormPlacement storage(QStringLiteral("formMain"));
    SaveGridLayout(&grid, storage);
    // The keys count columns from 1, so ColumnPosition3 belongs to column 2, but the stored
    // position and the selected row count from 0.
    EXPECT_EQ(storage.ReadInteger(QStringLiteral("gridItems_ColumnPosition3"), -1), 0);
    EXPECT_EQ(storage.ReadInteger(QStringLiteral("gridItems_ColumnWidth2"), -1), 60);
    EXPECT_EQ(storage.ReadInteger(QStringLiteral("gridItems_SelectedRow"), -1), 4);

    QTableWidget later;
    // The stored keys begin with the object name, so only a grid of the same name finds them.
    later.setObjectName(QStringLiteral("gridItems"));
    // One column more than was saved. It must keep its width of 40 and its last place while the
    // other three take the stored values.
    later.setColumnCount(4);
    later.setRowCount(6);
    for (int c = 0; c < 4; ++c)
        later.setColumnWidth(c, 40);
    RestoreGridLayout(&later, storage);
    const QHeaderView *header = later.horizontalHeader();
    EXPECT_EQ((std::vector<int>{later.columnWidth(0), later.columnWidth(1), later.columnWidth(2), later.columnWidth(3)}),
              (std::vector<int>{50, 60, 70, 40}));
    EXPECT_EQ((std::vector<int>{header->visualIndex(0), header->visualIndex(1), header->visualIndex(2), header->visualIndex(3)}),
              (std::vector<int>{1, 2, 0, 3}));
    EXPECT_EQ(later.currentRow(), 4);

    QTableWidget fewer;
    fewer.setObjectName(QStringLiteral("gridItems"));
    fewer.setColumnCount(3);
    // Rows 0 and 1 exist and the stored row is 4.
    fewer.setRowCount(2);
    RestoreGridLayout(&fewer, storage);
    EXPECT_EQ(fewer.currentRow(), -1) << "a stored row outside the grid is ignored";
}

// ---------------------------------------------------------------------------------------

class GridOnQuery : public ::testing::Test {
protected:
    TTempRegistry registry;
    TUiHooksRecorder hooks;
    QTemporaryDir dir;
    TScratchDatabase db;
    // Held by pointer so that SetUp can create it after the connection opens and TearDown can
    // destroy it before the data objects go.
    std::unique_ptr<TNVDataSet> query;
    QTableWidget grid;
    int synced = 0;

    void SetUp() override
    {
        QUORVINA_CREATE_SCRATCH_DATABASE(db, TBackend::SQLite, dir.path() + QStringLiteral("/grid.sqlite"), QString());
        ASSERT_TRUE(db.Exec(QStringLiteral("CREATE TABLE Items (id INTEGER PRIMARY KEY AUTOINCREMENT, name VARCHAR(40))")));
        for (int i = 0; i < 7; ++i)
            ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO Items (name) VALUES ('%1')").arg(QChar(u'a' + i))));
        // Drops data objects left from earlier, so the connection opened below belongs to a fresh
        // set.
        FreeDataObjects();
        ASSERT_TRUE(CreateDataObjects());
        ASSERT_TRUE(OpenConnection(dmDB.DBConnection.get(), db.ConnectionString)) << dmDB.DBConnection->LastError.toStdString();
        query = std::make_unique<TNVDataSet>(dmDB.DBConnection->Name());
        query->OpenTable(QStringLiteral("Items"));
        grid.setObjectName(QStringLiteral("gridItems"));
        grid.setColumnCount(2);
        grid.setSelectionBehavior(QAbstractItemView::SelectRows);
        grid.setSelectionMode(QAbstractItemView::ExtendedSelection);
        // Fires on every change of the current row, including those AddRow makes while filling, so
        // a fill has to keep these from moving the query.
        QObject::connect(&grid, &QTableWidget::currentCellChanged, [this](int row, int, int, int) {
            SyncDataSetToGridRow(&grid, query.get(), row, [this] { ++synced; });
        });
    }
    void TearDown() override
    {
        // The data set works on a connection owned by the data objects, so it goes first.
        query.reset();
        FreeDataObjects();
    }
    TAddGridRowEvent AddRow()
    {
        // The item argument is unused: the cells come from the query's current record, so the fill
        // must have the query on the right record at each call.
        return [this](TNorvaneCollectionItem *, int row) {
            grid.setItem(row, 0, new QTableWidgetItem(query->Value(QStringLiteral("name")).toString()));
            // RecNo counts from 0 and the binding from 1, so the first record is bound as 1.
            SetGridRowBinding(&grid, row, query->RecNo() + 1);
            // A selection change while filling must not move the query off this record.
            grid.setCurrentCell(row, 0);
        };
    }
    QStringList TableNames()
    {
        // A data set of its own, so reading the table does not move the query under test.
        TNVDataSet raw(dmDB.DBConnection->Name());
        raw.Open(QStringLiteral("SELECT name FROM Items ORDER BY id"));
        QStringList names;
        for (raw.First(); !raw.Eof(); raw.Next())
            names << raw.Value(QStringLiteral("name")).toString();
        return names;
    }
};

TEST_F(GridOnQuery, SelectingRowKMovesTheQueryToRecordKPlusOneAndAFillDoesNot)
{
    FillGridFromQuery(&grid, query.get(), AddRow());
    EXPECT_EQ(Column(grid, 0), (QStringList{"a", "b", "c", "d", "e", "f", "g"})) << "each row filled from its own record";
    EXPECT_EQ(Bindings(grid), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
    // AddRow changes the current cell in each of the seven rows, yet none of those changes may be
    // counted.
    EXPECT_EQ(synced, 1) << "only the selection of row 0 after the fill";
    EXPECT_EQ(query->RecNo(), 0);
    // Ends on row 0, which leaves the query at record 0; the check after the call with row 99
    // relies on that.
    for (int k : {3, 6, 0}) {
        SelectGridRow(&grid, k);
        EXPECT_EQ(query->RecNo() + 1, k + 1);
    }
    const int before = synced;
    SyncDataSetToGridRow(&grid, query.get(), 99, [this] { ++synced; });
    EXPECT_EQ(synced, before + 1) << "a row beyond the last still notifies";
    EXPECT_EQ(query->RecNo(), 0);
}

TEST_F(GridOnQuery, DeletingRowsTwoAndFiveDeletesTheirRecords)
{
    FillGridFromQuery(&grid, query.get(), AddRow());
    SelectRows(grid, {2, 5});
    EXPECT_TRUE(DeleteGridRows(&grid, query.get(), nullptr, {}, {}));
    EXPECT_EQ(TableNames(), (QStringList{"a", "b", "d", "e", "g"}));
    EXPECT_EQ(Column(grid, 0), (QStringList{"a", "b", "d", "e", "g"}));
    EXPECT_EQ(Bindings(grid), (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(query->RecordCount(), 5);
    // Row 2 is selected after the delete and bound to 3, and the third remaining record is "d".
    EXPECT_EQ(query->Value(QStringLiteral("name")).toString(), QStringLiteral("d")) << "the query follows the selection";
}

TEST_F(GridOnQuery, ASingleDeleteTakesTheRowsRecordWhereverTheQueryStood)
{
    FillGridFromQuery(&grid, query.get(), AddRow());
    SelectGridRow(&grid, 3); // "d"
    // The query now stands on "a" while the selected row is bound to 4. Deleting the query's
    // current record would take the wrong one.
    query->MoveTo(0);        // something else moved the query meanwhile
    EXPECT_TRUE(DeleteGridRows(&grid, query.get(), nullptr, {}, {}));
    EXPECT_EQ(TableNames(), (QStringList{"a", "b", "c", "e", "f", "g"}));

    // A row whose record the query cannot reach deletes nothing.
    SelectGridRow(&grid, 2);
    // Only six records remain, so record 40 cannot be reached, and both table and grid must keep
    // their six rows.
    SetGridRowBinding(&grid, 2, 40);
    EXPECT_FALSE(DeleteGridRows(&grid, query.get(), nullptr, {}, {}));
    EXPECT_EQ(TableNames().size(), 6);
    EXPECT_EQ(grid.rowCount(), 6);
}

TEST_F(GridOnQuery, DeletingAllClearsTheTableRowByRow)
{
    FillGridFromQuery(&grid, query.get(), AddRow());
    hooks.Answers.push_back(true);
    int perRow = 0;
    EXPECT_TRUE(DeleteAllGridRows(&grid, QStringLiteral("Items"), nullptr, [&] { ++perRow; }, {}));
    // The callback runs for each row even though a single question covers them all.
    EXPECT_EQ(perRow, 7);
    EXPECT_TRUE(TableNames().isEmpty());
    EXPECT_EQ(grid.rowCount(), 0);

    // A table that cannot be cleared leaves the grid as it was.
    ASSERT_TRUE(db.Exec(QStringLiteral("INSERT INTO Items (name) VALUES ('z')")));
    // The new record was written through db, so the query is opened again to include it.
    query->OpenTable(QStringLiteral("Items"));
    FillGridFromQuery(&grid, query.get(), AddRow());
    // Consent is given, so the false result below comes from the table and not from the answer.
    hooks.Answers.push_back(true);
    EXPECT_FALSE(DeleteAllGridRows(&grid, QStringLiteral("NoSuchTable"), nullptr, {}, {}));
    EXPECT_EQ(grid.rowCount(), 1);
}

// ---------------------------------------------------------------------------------------

class GridColours : public ::testing::Test {
protected:
    TTempRegistry registry;
    QTableWidget grid;
    // These four copies are taken at construction, before SetUp or a test changes the globals.
    bool savedXp = AppSettings.XPUserInterface;
    bool savedOdd = AppSettings.IsUsingOtherOddItemBrushColor;
    std::uint32_t savedBrush = OddItemBrushColor;
    TColor savedMain = DecorMainColor;

    void SetUp() override
    {
        grid.setColumnCount(2);
        grid.setRowCount(4);
        // The texts are empty so that no letters fall on the pixels sampled later.
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 2; ++c)
                grid.setItem(r, c, new QTableWidgetItem(QString()));
        grid.setSelectionBehavior(QAbstractItemView::SelectRows);
        grid.verticalHeader()->setDefaultSectionSize(24);
        // Four rows of 24 need 96 pixels, so all of them are in view below the header and can be
        // grabbed.
        grid.resize(260, 160);
        InstallGridColoring(&grid);
        OddItemBrushColor = RGBColor(0x40, 0x80, 0xFF);
        DecorMainColor = RGBColor(0x20, 0xA0, 0x30);
        grid.show();
    }
    void TearDown() override
    {
        AppSettings.XPUserInterface = savedXp;
        AppSettings.IsUsingOtherOddItemBrushColor = savedOdd;
        OddItemBrushColor = savedBrush;
        DecorMainColor = savedMain;
    }
    // The colours of the top and the bottom line of a cell, read from the screen.
    std::pair<QColor, QColor> Lines(int row)
    {
        // Lets pending show and repaint events run before the picture is taken.
        QCoreApplication::processEvents();
        const QImage shot = grid.viewport()->grab().toImage();
        const QRect cell = grid.visualRect(grid.model()->index(row, 0));
        // Samples the middle of the cell, away from the grid lines at its sides.
        const int x = cell.center().x();
        return {shot.pixelColor(x, cell.top()), shot.pixelColor(x, cell.bottom())};
    }
    // Compares channel by channel with a little slack, because the last line of a gradient need
    // not hit its end colour exactly.
    static bool Near(const QColor &a, const QColor &b, int tolerance = 3)
    {
        return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
               && std::abs(a.blue() - b.blue()) <= tolerance;
    }
};

TEST_F(GridColours, EvenRowsTakeTheBlendSelectedRowsTheMainColourAndOffDrawsTheDefaults)
{
    AppSettings.XPUserInterface = true;
    AppSettings.IsUsingOtherOddItemBrushColor = true;
    grid.clearSelection();
    const QColor blend = ToQColor(BlendColor(OddItemBrushColor, colors::clWhite, 50));
    const QColor base = grid.palette().color(QPalette::Base);
    auto [top0, bottom0] = Lines(0);
    EXPECT_TRUE(Near(bottom0, blend)) << bottom0.name().toStdString() << " vs " << blend.name().toStdString();
    EXPECT_TRUE(Near(top0, Qt::white)) << "the gradient starts white";
    auto [top1, bottom1] = Lines(1);
    EXPECT_TRUE(Near(bottom1, base)) << "odd rows keep the grid's own background";
    auto [top2, bottom2] = Lines(2);
    EXPECT_TRUE(Near(bottom2, blend));
    SaveScreenshot(&grid, QStringLiteral("grid-row-colours"));

    // Row 2 is even and showed the blend just before, so this proves that the selection colour
    // takes precedence.
    grid.selectRow(2);
    auto [top2s, bottom2s] = Lines(2);
    EXPECT_TRUE(Near(bottom2s, ToQColor(DecorMainColor))) << bottom2s.name().toStdString();

    AppSettings.XPUserInterface = false;
    grid.clearSelection();
    // Assigning a global setting does not repaint the grid, so a repaint is requested here.
    grid.viewport()->update();
    auto [top0off, bottom0off] = Lines(0);
    EXPECT_TRUE(Near(bottom0off, base)) << "colours off: the grid draws itself";

    AppSettings.XPUserInterface = true;
    AppSettings.IsUsingOtherOddItemBrushColor = false;
    grid.viewport()->update();
    auto [top0plain, bottom0plain] = Lines(0);
    EXPECT_TRUE(Near(bottom0plain, base)) << "odd-row colouring off";
}

TEST_F(GridColours, TheRulesOfTheCellAndTheRowEvents)
{
    AppSettings.XPUserInterface = true;
    AppSettings.IsUsingOtherOddItemBrushColor = true;
    QLabel notAGrid;
    EXPECT_TRUE(GridCellColoring(&notAGrid, 0, false).DefaultDrawing);
    // The grid has rows 0 to 3, so 4 is the first number past the end.
    EXPECT_TRUE(GridCellColoring(&grid, 4, false).DefaultDrawing) << "a row beyond the last";
    EXPECT_FALSE(GridRowColoring(&grid, 4, false).DefaultDrawing) << "the row event has no such check";
    EXPECT_EQ(GridRowColoring(&grid, 0, false).Color, ToQColor(OddItemBrushColor)) << "the row event takes it plain";
    EXPECT_EQ(GridCellColoring(&grid, 0, false).Color, ToQColor(BlendColor(OddItemBrushColor, colors::clWhite, 50)));
    EXPECT_TRUE(GridCellColoring(&grid, 1, false).DefaultDrawing);
    // The same odd row draws by default when not selected; selection alone brings in the main
    // colour.
    EXPECT_EQ(GridCellColoring(&grid, 1, true).Color, ToQColor(DecorMainColor));
    AppSettings.IsUsingOtherOddItemBrushColor = false;
    // With the option off even a selected row falls back to default drawing, though
    // XPUserInterface is still on.
    EXPECT_TRUE(GridCellColoring(&grid, 1, true).DefaultDrawing);
}

} // namespace
