// The list-view, tree-view and panel helpers: selecting, renumbering and moving items as
// a table of cases, a node's path text, a form docked into a panel.

#include <gtest/gtest.h>

#include "shell/UViewHelpers.h"
#include "tests/uisupport/UiTestSupport.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

using namespace quorvina;

namespace {

// A list view of the items "a", "b", ... with a second column "x1", "x2", ...
std::unique_ptr<QTreeWidget> List(int count)
{
    // The caller owns the view and the view owns its items, so the items go when the pointer does.
    auto view = std::make_unique<QTreeWidget>();
    // The third column starts empty, as a place for the numbers written by ListViewRenumber.
    view->setColumnCount(3);
    for (int i = 0; i < count; ++i)
        new QTreeWidgetItem(view.get(), {QString(QChar(u'a' + i)), QStringLiteral("x%1").arg(i + 1), QString()});
    return view;
}

// Joins the first-column texts of the top-level items, so one string shows the whole order;
// children are left out.
QString Order(const QTreeWidget &view)
{
    QString order;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        order += view.topLevelItem(i)->text(0);
    return order;
}

QString Selected(const QTreeWidget &view)
{
    const auto items = view.selectedItems();
    // None or several selected gives text such as "<0 selected>", which matches no item and puts
    // the count in the failure message.
    return items.size() == 1 ? items.front()->text(0) : QStringLiteral("<%1 selected>").arg(items.size());
}

TEST(ListViewHelpers, MovingItems)
{
    // For an insertion, to is a position in the list before the move: 0 to 3 puts "a" before "d",
    // where it ends up at index 2 because its old place has closed. The item count itself is
    // therefore a valid target for an insertion (5 here) but not for an exchange.
    struct TCase {
        int from, to;
        bool insert;
        const char *order;    // afterwards
        const char *selected; // the moved item, or the one selected before when nothing moved
    };
    const std::vector<TCase> cases = {
        {0, 3, true, "bcade", "a"},  // before the item at 3 ("d")
        {4, 1, true, "aebcd", "e"},  // before "b"
        {1, 5, true, "acdeb", "b"},  // to the end
        {2, 2, true, "abcde", "c"},
        {0, 4, false, "ebcda", "a"}, // exchanged
        {3, 1, false, "adcbe", "d"},
        {2, 2, false, "abcde", "c"},
        {5, 1, true, "abcde", "a"},  // outside: nothing
        {-1, 1, false, "abcde", "a"},
        {1, 5, false, "abcde", "a"}, // an exchange needs an item there
        {1, 6, true, "abcde", "a"},
    };
    for (const TCase &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " -> " + std::to_string(c.to) + (c.insert ? " insert" : " exchange"));
        auto view = List(5);
        // With "a" selected beforehand, a refused move must leave "a" selected and an accepted one
        // must select the moved item, even if it stays in place as in 2 to 2.
        ListViewSelectIndex(view.get(), 0);
        // The child hangs on "c", which is moved itself in some cases and pushed along in others;
        // it must stay attached either way.
        view->topLevelItem(2)->addChild(new QTreeWidgetItem({QStringLiteral("child")}));
        ListViewMoveItem(c.from, c.to, view.get(), c.insert);
        EXPECT_EQ(Order(*view), QString::fromLatin1(c.order));
        EXPECT_EQ(Selected(*view), QString::fromLatin1(c.selected));
        // Qt keeps the current item apart from the selection, so both are checked.
        EXPECT_EQ(view->currentItem()->text(0), QString::fromLatin1(c.selected));
        // Finds "c" through the expected order: in "bcade" it is at index 1.
        const int at = QString::fromLatin1(c.order).indexOf(QLatin1Char('c'));
        EXPECT_EQ(view->topLevelItem(at)->childCount(), 1) << "an item moves whole";
        EXPECT_EQ(view->topLevelItem(at)->text(1), QStringLiteral("x3")) << "with every column";
    }
    // No expectation is needed: a null view must simply be accepted and the call return.
    ListViewMoveItem(0, 1, nullptr, true);
}

TEST(ListViewHelpers, MovingTheSelectedItemUpAndDown)
{
    auto view = List(3);
    ListViewMoveSelectedUp(view.get());
    EXPECT_EQ(Order(*view), QStringLiteral("abc")) << "no selection";
    ListViewSelectIndex(view.get(), 0);
    ListViewMoveSelectedUp(view.get());
    EXPECT_EQ(Order(*view), QStringLiteral("abc")) << "nothing above";
    // The selection follows the moved item, so each further call moves "a" again without a new
    // selection: "bac", then "bca".
    ListViewMoveSelectedDown(view.get());
    EXPECT_EQ(Order(*view), QStringLiteral("bac"));
    ListViewMoveSelectedDown(view.get());
    EXPECT_EQ(Order(*view), QStringLiteral("bca"));
    ListViewMoveSelectedDown(view.get());
    EXPECT_EQ(Order(*view), QStringLiteral("bca")) << "nothing below";
    EXPECT_EQ(Selected(*view), QStringLiteral("a"));
    ListViewMoveSelectedUp(view.get());
    EXPECT_EQ(Order(*view), QStringLiteral("bac"));
    ListViewMoveSelectedUp(nullptr);
    ListViewMoveSelectedDown(nullptr);
}

TEST(ListViewHelpers, RenumberingAndSelecting)
{
    auto view = List(4);
    ListViewRenumber(2, view.get());
    // The view has columns 0 to 2, so 3 and -1 must write nothing, which the loop checks in
    // columns 1 and 2.
    ListViewRenumber(3, view.get()); // outside the columns
    ListViewRenumber(-1, view.get());
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(view->topLevelItem(i)->text(2), QString::number(i + 1));
        EXPECT_EQ(view->topLevelItem(i)->text(1), QStringLiteral("x%1").arg(i + 1)) << "other columns untouched";
    }
    // Numbering column 0 overwrites the names, so from here on the rows read "1" to "4".
    ListViewRenumber(0, view.get());
    EXPECT_EQ(Order(*view), QStringLiteral("1234"));

    struct TCase {
        int index;
        bool result;
    };
    for (const TCase &c : std::vector<TCase>{{0, true}, {3, true}, {4, false}, {-1, false}}) {
        SCOPED_TRACE(c.index);
        // Row 1 is selected again before each case, so a refused index can be seen to leave it
        // selected: for 4 the result is false and the selected text is still "2".
        ListViewSelectIndex(view.get(), 1);
        EXPECT_EQ(ListViewSelectIndex(view.get(), c.index), c.result);
        EXPECT_EQ(Selected(*view), view->topLevelItem(c.result ? c.index : 1)->text(0));
    }
    auto empty = List(0);
    EXPECT_FALSE(ListViewSelectIndex(empty.get(), 0));
    EXPECT_FALSE(ListViewSelectIndex(nullptr, 0));
    ListViewRenumber(0, nullptr);
}

TEST(TreeViewHelpers, APathRunsFromTheRoot)
{
    QTreeWidget tree;
    auto *root = new QTreeWidgetItem(&tree, {QStringLiteral("Тесты")});
    auto *branch = new QTreeWidgetItem(root, {QStringLiteral("География")});
    auto *leaf = new QTreeWidgetItem(branch, {QStringLiteral("Столицы")});
    // The path is built from the node up through its parents but reads from the root down, joined
    // by " - "; a root alone has no separator.
    EXPECT_EQ(TreeNodePathText(&tree, leaf), QStringLiteral("Тесты - География - Столицы"));
    EXPECT_EQ(TreeNodePathText(&tree, root), QStringLiteral("Тесты"));
    EXPECT_EQ(TreeNodePathText(nullptr, leaf), QString());
    EXPECT_EQ(TreeNodePathText(&tree, nullptr), QString());
}

TEST(PanelHelpers, AFormDockedIntoAPanelFillsIt)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *panel = new QFrame;
    // A colour unlike the default, set before docking, so that the form can match it later only by
    // taking it from the panel.
    QPalette colours = panel->palette();
    colours.setColor(QPalette::Window, QColor(0xF0, 0xE0, 0xC0));
    panel->setPalette(colours);
    layout->addWidget(panel);
    window.resize(300, 200);
    // Starts as a top-level window without a parent. Docking makes the panel its parent, so it is
    // destroyed along with window and needs no delete here.
    auto *form = new QWidget(nullptr, Qt::Window);
    form->setWindowTitle(QStringLiteral("форма"));
    DockFormInPanel(form, panel);
    window.show();
    // The layout gives the panel its final size while these events are handled, after docking, so
    // the form has to follow the resize. Its geometry is relative to the panel and can be compared
    // with the panel's own rectangle.
    QCoreApplication::processEvents();
    EXPECT_EQ(form->parentWidget(), panel);
    EXPECT_FALSE(form->isWindow()) << "no border of its own";
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->geometry(), panel->rect()) << "fills the panel";
    EXPECT_EQ(form->palette().color(QPalette::Window), QColor(0xF0, 0xE0, 0xC0));
    DockFormInPanel(nullptr, panel);
    DockFormInPanel(form, nullptr);
}

} // namespace
