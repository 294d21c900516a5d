/*
 * Checks a currency grid whose rows follow a category tree: colours, text style and indent,
 * opening by mouse, row lookup, rebinding, wheel and key movement, and a drawn picture.
 * CategoryTree builds the same categories in three parallel trees, and LayOutRows turns the
 * visible nodes of one tree into rows bound to those nodes. Opening a category only sets flags on
 * nodes, so rows must be laid out again before its children show. The CategoryTree owns the nodes,
 * and the grid's bindings end when it is destroyed. Row numbers therefore hold only until the next
 * layout, and tests look them up by name with RowOf.
 */
#include "ExpandCurrencyGrid.h"

#include "GridTestSupport.h"

#include <QPainter>
#include <gtest/gtest.h>

using namespace gridtest;
using zk::Currency;
using R = GridColorRole;

namespace {

// A category record with its node in each of the three trees, as the book's
// category lists keep them.
struct Category;

// Holds plain pointers and owns nothing: CategoryTree keeps the nodes and the records alive.
// NodeType and TreeNode are defined further down because they need the complete Category.
class TestNode : public IGridRowNode {
public:
    TestNode(Category* data, TestNode* parent, int level) : m_data(data), m_parent(parent), m_level(level) {}
    int Level() const override { return m_level; }
    bool HasChildren() const override { return !children.empty(); }
    bool Expanded() const override { return expanded; }
    void SetExpanded(bool on) override { expanded = on; }
    IGridRowNode* Parent() const override { return m_parent; }
    const void* Data() const override { return m_data; }
    int NodeType() const override;
    IGridRowNode* TreeNode(TGridTreeMode mode) const override;

    std::vector<TestNode*> children;
    bool expanded = false;

private:
    Category* m_data;
    TestNode* m_parent;
    int m_level;
};

// One record is shared by its three nodes, so Data() returns the same pointer in every tree. That
// tells which nodes of different trees belong together.
struct Category {
    int type;
    QString name;
    // Indexed by the tree number, which is also the integer value of TGridTreeMode; TreeNode
    // relies on the two agreeing.
    TestNode* nodes[3] = {};
};

int TestNode::NodeType() const { return m_data->type; }
IGridRowNode* TestNode::TreeNode(TGridTreeMode mode) const { return m_data->nodes[int(mode)]; }

// One small category tree in all three trees:
//   支出 (20) ─ 食費 (50) ─ 外食 (60), 食料品 (60)
//             └ 住居費 (60)
//   資産 (30) ─ 現金 (40)
struct CategoryTree {
    // Held by pointer so that the records stay in place while the vector grows, since the nodes
    // keep raw pointers to them.
    std::vector<std::unique_ptr<Category>> categories;
    std::vector<std::shared_ptr<TestNode>> nodes[3];
    std::vector<TestNode*> roots[3];

    CategoryTree()
    {
        // Each pass must add the same categories in the same order, because add() finds the shared
        // record by position.
        for (int t = 0; t < 3; ++t) {
            auto* expense = add(t, 20, "支出", nullptr);
            auto* food = add(t, 50, "食費", expense);
            add(t, 60, "外食", food);
            add(t, 60, "食料品", food);
            add(t, 60, "住居費", expense);
            auto* assets = add(t, 30, "資産", nullptr);
            add(t, 40, "現金", assets);
            // Only the top rows start open. 食費 stays closed, so the first layout shows 支出, 食費,
            // 住居費, 資産 and 現金 as rows 1 to 5.
            expense->expanded = assets->expanded = true;
        }
    }
    TestNode* add(int tree, int type, const char* name, TestNode* parent)
    {
        // The position of the node in its tree is also the position of its record. 食費 is added
        // second and gets index 1: pass 0 creates the record there, and passes 1 and 2 reuse it.
        const size_t index = nodes[tree].size();
        if (tree == 0) categories.push_back(std::make_unique<Category>(Category{type, QString::fromUtf8(name)}));
        Category* data = categories[index].get();
        // Roots are at level 1, which puts 食費 at level 2 and 外食 at level 3.
        auto node = std::make_shared<TestNode>(data, parent, parent ? parent->Level() + 1 : 1);
        data->nodes[tree] = node.get();
        if (parent)
            parent->children.push_back(node.get());
        else
            roots[tree].push_back(node.get());
        nodes[tree].push_back(node);
        return node.get();
    }
    // Finds the owning pointer for a plain one, as SetRowNode is given a shared pointer. The tree
    // index must be the node's own tree, otherwise the result is null.
    std::shared_ptr<TestNode> shared(TestNode* n, int tree = 0) const
    {
        for (const auto& p : nodes[tree])
            if (p.get() == n) return p;
        return nullptr;
    }
    // Returns the node of that name in one tree, or null when there is none.
    TestNode* find(const QString& name, int tree = 0) const
    {
        for (const auto& p : nodes[tree])
            if (static_cast<const Category*>(p->Data())->name == name) return p.get();
        return nullptr;
    }
};

// What a screen does: one row per visible node of its tree, the name in
// column 0 and the row bound to the node.
void LayOutRows(TExpandCurrencyGrid& g, const CategoryTree& tree, int treeIndex = 0)
{
    std::vector<TestNode*> visible;
    // Depth first, a parent before its children, and closed nodes hide everything below them. It
    // is a std::function because the lambda calls itself.
    std::function<void(TestNode*)> walk = [&](TestNode* n) {
        visible.push_back(n);
        if (n->expanded)
            for (TestNode* c : n->children) walk(c);
    };
    for (TestNode* root : tree.roots[treeIndex]) walk(root);
    // One row more for the heading: five visible nodes give 6 rows, and with 食費 open seven nodes
    // give 8.
    g.SetRowCount(int(visible.size()) + 1);
    for (int m = 1; m < g.ColCount(); ++m) g.SetCells(m, 0, QStringLiteral("%1月").arg(m));
    g.SetCells(0, 0, QStringLiteral("費目"));
    for (size_t i = 0; i < visible.size(); ++i) {
        const int row = int(i) + 1;
        g.SetCells(0, row, static_cast<const Category*>(visible[i]->Data())->name);
        // Nodes start at row 1, below the heading. The binding does not keep a node alive, as the
        // rebuild test below checks.
        g.SetRowNode(row, tree.shared(visible[i], treeIndex));
    }
}

// Draws the marks in the order closed, then open, so index 0 points right and index 1 points down.
QList<QPixmap> TriangleImages()
{
    QList<QPixmap> images;
    for (bool open : {false, true}) {
        QPixmap pm(12, 12);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(60, 60, 60));
        const QPolygonF closed{{3, 1}, {10, 6}, {3, 11}}, opened{{1, 3}, {11, 3}, {6, 10}};
        p.drawPolygon(open ? opened : closed);
        // Painting ends before the list takes its copy of the pixmap.
        p.end();
        images << pm;
    }
    return images;
}

// A name column and twelve month columns over tree 0. The column count is set first because
// LayOutRows writes a month heading into each column after the first.
struct TreeGrid : TExpandCurrencyGrid {
    explicit TreeGrid(const CategoryTree& tree)
    {
        SetColCount(13);
        SetDefaultColWidth(70);
        SetColWidths(0, 120);
        SetImages(TriangleImages());
        SetUseTree(true);
        SetIndentOffset(1);
        LayOutRows(*this, tree);
    }
};

// Row whose first column shows the name, or -1 when the category is hidden or unknown. Call it
// again after each layout, since opening a category moves the rows below it.
int RowOf(const TExpandCurrencyGrid& g, const QString& name)
{
    for (int r = 0; r < g.RowCount(); ++r)
        if (g.Cells(0, r) == name) return r;
    return -1;
}

TEST(TreeGridColours, TheSetComesFromTheGridColoursAndFollowsFixEndColor)
{
    CategoryTree tree;
    TreeGrid g(tree);
    g.SetFixedColor(0xE0E0E0);
    g.SetRowOddColor(clWhite);
    g.SetRowEvenColor(0xF0F0F0);
    g.SetSelColor(0x804000);
    // Has to come after the other setters: the set takes their colours at this call, and a later
    // odd colour no longer reaches it.
    g.SetFixEndColor(0xC0C0C0);  // rebuilds the set
    const TGridColorSet& c = g.GridlColor();
    EXPECT_EQ(GridColor(c, R::Fix), 0xE0E0E0u);
    EXPECT_EQ(GridColor(c, R::FixEnd), 0xC0C0C0u);
    EXPECT_EQ(GridColor(c, R::Odd), clWhite);
    EXPECT_EQ(GridColor(c, R::Even), 0xF0F0F0u);
    EXPECT_EQ(GridColor(c, R::FixBunrui), BlendColor(0xE0E0E0, clWhite, 160));  // from the odd colour
    EXPECT_EQ(GridColor(c, R::FixGridLine), clSilver);
    EXPECT_EQ(GridColor(c, R::OffSelectedColor), 0x804000u);
    EXPECT_EQ(GridColor(c, R::SelectedFontColor), clWhite);
    // Other colour setters leave the set alone.
    g.SetRowOddColor(0x00FFFF);
    EXPECT_EQ(GridColor(g.GridlColor(), R::Odd), clWhite);

    // Which roles a cell takes, by state and row.
    struct Case {
        const char* name;
        TGridDrawState state;
        int row;
        R brush, brushEnd, font;
        bool gradient;
    };
    const Case cases[] = {
        {"fixed", gdFixed, 3, R::Fix, R::FixEnd, R::FixFont, true},
        {"odd row", {}, 3, R::Odd, R::Odd, R::Font, false},
        {"even row", {}, 4, R::Even, R::Even, R::Font, false},
        {"selected and focused", gdSelected | gdFocused, 3, R::SelectedColor, R::SelectedEndColor,
         R::SelectedFontColor, true},
        {"selected without the focus", gdSelected, 4, R::OffSelectedColor, R::OffSelectedEndColor,
         R::OffSelectedFontColor, true},
    };
    // Gives each role a grey of its own, 0x010101 for the first, 0x020202 for the second and so
    // on, so that a wrongly chosen role cannot match by chance.
    TGridColorSet distinct{};
    for (size_t i = 0; i < distinct.size(); ++i) distinct[i] = quint32(0x010101 * (i + 1));
    for (const Case& k : cases) {
        const auto colors = ExpandGridRules::CellColors(distinct, k.state, k.row);
        EXPECT_EQ(colors.Brush, GridColor(distinct, k.brush)) << k.name;
        EXPECT_EQ(colors.BrushEnd, GridColor(distinct, k.brushEnd)) << k.name;
        EXPECT_EQ(colors.Font, GridColor(distinct, k.font)) << k.name;
        // The pen depends only on whether the cell is fixed; selection and row parity do not
        // change it.
        EXPECT_EQ(colors.Pen, GridColor(distinct, (k.state & gdFixed) ? R::FixGridLine : R::GridLine)) << k.name;
        EXPECT_EQ(colors.Gradient, k.gradient) << k.name;
    }
}

TEST(TreeGridRules, TextWeightColourAndIndentFollowTheNode)
{
    CategoryTree tree;
    TGridColorSet c{};
    for (size_t i = 0; i < c.size(); ++i) c[i] = quint32(0x010101 * (i + 1));
    // Looks the node up in tree 0. dataRow false stands for a heading row.
    auto style = [&](const char* name, bool dataRow, TGridDrawState state) {
        return ExpandGridRules::TextStyle(c, tree.find(QString::fromUtf8(name)), dataRow, state);
    };
    // A category (children, or an account class) is bold in the category colour.
    EXPECT_TRUE(style("食費", true, {}).Bold);
    EXPECT_EQ(*style("食費", true, {}).Color, GridColor(c, R::BunruiFont));
    // 現金 has no children, so here its node type alone makes it bold.
    EXPECT_TRUE(style("現金", true, {}).Bold);
    // An item is plain: header font on fixed cells, the grid font elsewhere.
    EXPECT_FALSE(style("外食", true, {}).Bold);
    EXPECT_EQ(*style("外食", true, gdFixed).Color, GridColor(c, R::FixFont));
    EXPECT_EQ(*style("外食", true, {}).Color, GridColor(c, R::Font));
    // Selection colours win on data cells.
    EXPECT_EQ(*style("食費", true, gdSelected | gdFocused).Color, GridColor(c, R::SelectedFontColor));
    EXPECT_EQ(*style("外食", true, gdSelected).Color, GridColor(c, R::OffSelectedFontColor));
    // Heading rows are bold for the upper node types only.
    EXPECT_TRUE(style("支出", false, gdFixed).Bold);
    EXPECT_FALSE(style("外食", false, gdFixed).Bold);
    EXPECT_FALSE(ExpandGridRules::TextStyle(c, nullptr, true, {}).Bold);

    // Indent: none up to type 20 or without images; one unit (W rounded half
    // to even) plus 0.65 of it per level below IndentOffset.
    using ExpandGridRules::NodeIndent;
    EXPECT_EQ(NodeIndent(tree.find(QStringLiteral("支出")), 18, true, 1), 0);
    EXPECT_EQ(NodeIndent(tree.find(QStringLiteral("食費")), 18, false, 1), 0);
    // The part per level is cut, not rounded: 18 × 0.65 is 11.7 and adds 11, and for level 3 36 ×
    // 0.65 is 23.4 and adds 23.
    EXPECT_EQ(NodeIndent(tree.find(QStringLiteral("食費")), 18, true, 1), 18 + 11);   // level 2: 18 × 0.65
    EXPECT_EQ(NodeIndent(tree.find(QStringLiteral("外食")), 18, true, 1), 18 + 23);   // level 3: 36 × 0.65
    // Level 3 lies above an offset of 5. The level part stops at zero and does not turn negative,
    // so the single unit remains.
    EXPECT_EQ(NodeIndent(tree.find(QStringLiteral("外食")), 18, true, 5), 18);
    // Level 2 equals the offset, so only the rounded unit is left: 22.5 goes to 22 and 23.5 to 24,
    // the even neighbour each time.
    EXPECT_EQ(NodeIndent(tree.find(QStringLiteral("食費")), 22.5, true, 2), 22);  // half to even
    EXPECT_EQ(NodeIndent(tree.find(QStringLiteral("食費")), 23.5, true, 2), 24);
    EXPECT_EQ(NodeIndent(nullptr, 18, true, 1), 0);
}

TEST(TreeGridClicks, CategoryRowsOpenGroupRowsIgnoreThePress)
{
    CategoryTree tree;
    TreeGrid g(tree);
    Show(g, {900, 260});
    std::vector<QString> changed;
    // The node's flag is already set when this runs, so laying the rows out again brings in the
    // children of an opened category.
    g.OnExpandChange = [&](int, int, IGridRowNode* node) {
        changed.push_back(static_cast<const Category*>(node->Data())->name);
        LayOutRows(g, tree);
    };
    const int food = RowOf(g, QStringLiteral("食費"));
    ASSERT_GT(food, 0);
    EXPECT_EQ(RowOf(g, QStringLiteral("外食")), -1);

    // A category opens: its rows come, and the press selects the row.
    Click(g, g.CellRect(0, food).center());
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_TRUE(tree.find(QStringLiteral("食費"))->expanded);
    EXPECT_EQ(RowOf(g, QStringLiteral("外食")), food + 1);

    // A group row neither opens nor selects.
    g.SetCurrent(3, food);
    // Looked up only now, because the two rows under 食費 have pushed 資産 from row 4 to row 6.
    const int assets = RowOf(g, QStringLiteral("資産"));
    Click(g, g.CellRect(0, assets).center());
    EXPECT_EQ(changed.size(), 1u);
    // 資産 was open from the start, so staying expanded means that the press did not close it.
    EXPECT_TRUE(tree.find(QStringLiteral("資産"))->expanded);
    EXPECT_EQ(g.Row(), food);
    EXPECT_EQ(g.Col(), 3);

    // A refused change changes and selects nothing.
    g.OnExpandChanging = [](int, int, IGridRowNode*, bool& allow) { allow = false; };
    Click(g, g.CellRect(0, food).center());
    EXPECT_TRUE(tree.find(QStringLiteral("食費"))->expanded);
    EXPECT_EQ(g.Row(), food);
    EXPECT_EQ(changed.size(), 1u);

    // A press in a month column selects and leaves the category alone.
    g.OnExpandChanging = nullptr;
    // With the refusal removed, only the column keeps this press from closing 食費.
    Click(g, g.CellRect(5, food).center());
    EXPECT_TRUE(tree.find(QStringLiteral("食費"))->expanded);
    EXPECT_EQ(g.Col(), 5);
}

TEST(TreeGridClicks, ASimulationGridOpensTheMainAndBudgetTreesToo)
{
    CategoryTree tree;
    TreeGrid g(tree);
    g.SetHimokuTreeMode(TGridTreeMode::Simu);
    // The constructor bound the rows to tree 0. They are bound again to tree 1, the index that
    // matches Simu.
    LayOutRows(g, tree, 1);
    Show(g, {900, 260});
    Click(g, g.CellRect(0, RowOf(g, QStringLiteral("食費"))).center());
    // The press hits the node of tree 1. The nodes of trees 0 and 2 are separate objects,
    // reachable through TreeNode, and must open with it.
    EXPECT_TRUE(tree.find(QStringLiteral("食費"), 1)->expanded);
    EXPECT_TRUE(tree.find(QStringLiteral("食費"), 0)->expanded);
    EXPECT_TRUE(tree.find(QStringLiteral("食費"), 2)->expanded);
}

TEST(TreeGridRows, SearchVisibleNodeFallsBackToTheParentRow)
{
    CategoryTree tree;
    TreeGrid g(tree);
    const int food = RowOf(g, QStringLiteral("食費"));
    EXPECT_EQ(g.SearchVisibleNode(tree.find(QStringLiteral("外食")), 0), food);  // hidden under a closed parent
    // This node comes from tree 2 while the rows are bound to tree 0; the two share one Category,
    // and the row is still found.
    EXPECT_EQ(g.SearchVisibleNode(tree.find(QStringLiteral("住居費"), 2), 0), RowOf(g, QStringLiteral("住居費")));
    EXPECT_EQ(g.SearchVisibleNode(nullptr, 0), -1);
    // A second argument far beyond the six rows does not spoil the search.
    EXPECT_EQ(g.SearchVisibleNode(tree.find(QStringLiteral("外食")), 99), food);
}

TEST(TreeGridRows, RowsAreBoundAgainAfterTheTreeIsRebuilt)
{
    // Held by pointer so that the tree can be destroyed and built again while the grid lives on.
    auto tree = std::make_unique<CategoryTree>();
    TreeGrid g(*tree);
    Show(g, {900, 260});
    const int food = RowOf(g, QStringLiteral("食費"));
    ASSERT_TRUE(g.RowNode(food));

    // The tree goes away: the rows are unbound, and painting and pressing
    // them is safe.
    tree.reset();
    // Dropping the tree released the last shared pointers to its nodes, so the row has none to
    // return.
    EXPECT_FALSE(g.RowNode(food));
    // Paints at once, which takes the unbound rows through the drawing code.
    g.grab();
    Click(g, g.CellRect(0, food).center());

    // Told that the tree was rebuilt, the grid lets its owner bind again.
    tree = std::make_unique<CategoryTree>();
    int binds = 0;
    // Captures the pointer variable by reference and so lays out whichever tree it holds at the
    // time of the call.
    g.OnBindRows = [&](TExpandCurrencyGrid& grid) {
        ++binds;
        LayOutRows(grid, *tree);
    };
    g.TreeRebuilt();
    EXPECT_EQ(binds, 1);
    ASSERT_TRUE(g.RowNode(food));
    EXPECT_EQ(g.RowNode(food)->Data(), tree->find(QStringLiteral("食費"))->Data());
    // The grid has rows 0 to 5 and columns 0 to 12, so row 99 and column 13 are out of range and
    // must throw.
    EXPECT_THROW(g.RowNode(99), EGridError);
    EXPECT_THROW(g.SetCellNode(13, 0, {}), EGridError);
}

TEST(TreeGridRows, WithoutImagesTheTreeColumnGetsNoIndentNorEvent)
{
    CategoryTree tree;
    TreeGrid g(tree);
    g.SetImages({});
    // A set, because drawing reports the same column once for each row.
    std::set<int> columns;
    g.OnBeforeDrawCellEX = [&](QPainter&, int col, int, QRect&, bool&, TGridDrawState) { columns.insert(col); };
    Show(g, {900, 260});
    g.grab();
    EXPECT_FALSE(columns.count(0));
    EXPECT_TRUE(columns.count(1));
    QRect r(10, 0, 100, 20);
    // Without images the indent is 0 even for a level 2 node, so the left edge stays at 10.
    g.CalcHimokuRect(RowOf(g, QStringLiteral("食費")), r, 18);
    EXPECT_EQ(r.left(), 10);
}

TEST(TreeGridWheel, OnlyAFocusedGridMovesAndRefusedRowsAreSkipped)
{
    CategoryTree tree;
    TreeGrid g(tree);
    Show(g, {900, 260});
    g.SetCurrent(2, 1);
    const auto wheelDown = [&g] {
        // An angle delta of -120 is one notch of the wheel downwards. The event goes straight to
        // the viewport, without a real pointer.
        QWheelEvent down(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(g.viewport(), &down);
    };
    // Rows whose node is a group are refused.
    g.OnCheckSelect = [&g](int, int row, bool&) {
        const auto node = g.RowNode(row);
        return node && node->NodeType() != GridNodeType::Group;
    };
    wheelDown();
    EXPECT_EQ(g.Row(), 2);
    const int assets = RowOf(g, QStringLiteral("資産"));
    // 資産 is row 4 here, so the step starts at row 3 and must end at row 5, 現金.
    g.SetCurrent(2, assets - 1);
    wheelDown();
    EXPECT_EQ(g.Row(), assets + 1);  // 資産 skipped

    QWidget other;
    // Showing a second window takes the focus from the grid, so the same wheel event leaves it on
    // row 1.
    Show(other, {50, 50});
    g.SetCurrent(2, 1);
    wheelDown();
    EXPECT_EQ(g.Row(), 1);
}

TEST(TreeGridKeys, ArrowsSkipRefusedRowsAndItemsShowTheHand)
{
    CategoryTree tree;
    // Opened before the grid is built, because the constructor lays out the rows. They run 支出, 食費,
    // 外食, 食料品, 住居費, 資産, 現金 from 1 to 7.
    tree.find(QStringLiteral("食費"))->expanded = true;
    TreeGrid g(tree);
    Show(g, {900, 300});
    // Category rows (with children) cannot be chosen.
    g.OnSelectCell = [&g](int, int row, bool& can) {
        const auto node = g.RowNode(row);
        can = !(node && node->HasChildren());
    };
    const int eatingOut = RowOf(g, QStringLiteral("外食"));
    const int housing = RowOf(g, QStringLiteral("住居費"));
    g.SetCurrent(4, housing);
    QTest::keyClick(&g, Qt::Key_Up);
    EXPECT_EQ(g.Row(), housing - 1);  // 食料品
    QTest::keyClick(&g, Qt::Key_Up);
    EXPECT_EQ(g.Row(), eatingOut);
    // Rows 2 and 1 both have children, so no row above can be chosen and the selection stays on
    // row 3.
    QTest::keyClick(&g, Qt::Key_Up);  // 食費 and 支出 refused
    EXPECT_EQ(g.Row(), eatingOut);
    // Down skips 資産 and still reaches the last row.
    g.SetCurrent(4, housing);
    // From row 5 the step passes 資産 at row 6 and stops on row 7, the last of the 8 rows.
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.Row(), RowOf(g, QStringLiteral("現金")));
    EXPECT_EQ(g.Row(), g.RowCount() - 1);
    // Up from the first data row stays there below a no-select heading,
    // and selects the heading cell when it may be selected.
    g.OnSelectCell = nullptr;
    g.SetCurrent(4, 1);
    QTest::keyClick(&g, Qt::Key_Up);
    EXPECT_EQ(g.Row(), 1);
    g.SetNoSelectRows(0);
    QTest::keyClick(&g, Qt::Key_Up);
    // A chosen heading cell is reported by FixCol and FixRow, and the grid then has no ordinary
    // current cell.
    EXPECT_FALSE(g.HasCurrent());
    EXPECT_EQ(g.FixCol(), 4);
    EXPECT_EQ(g.FixRow(), 0);

    auto cursorAt = [&g](int col, int row) {
        // The shape is read after the pointer has moved, since it depends on the cell underneath.
        // Only month cells of item rows show the hand, not the name column.
        QTest::mouseMove(g.viewport(), g.CellRect(col, row).center());
        return g.viewport()->cursor().shape();
    };
    EXPECT_EQ(cursorAt(3, eatingOut), Qt::PointingHandCursor);              // a user item
    EXPECT_EQ(cursorAt(3, RowOf(g, QStringLiteral("支出"))), Qt::ArrowCursor);  // a top row
    EXPECT_EQ(cursorAt(0, eatingOut), Qt::ArrowCursor);
}

TEST(TreeGridPicture, CategoryTreeWithTwoLayersAndANegativeAmount)
{
    CategoryTree tree;
    tree.find(QStringLiteral("食費"))->expanded = true;
    TreeGrid g(tree);
    g.SetStack(true);  // rebuilds the cells: lay the rows out again
    g.SetDefaultColWidth(78);
    g.SetColWidths(0, 110);
    g.SetDefaultRowHeight(34);
    g.SetRowHeights(0, 22);
    g.SetOptions(g.Options() & ~GridLineOptions);
    g.SetFixedColor(0xE6D8C8);
    g.SetRowOddColor(0xFAF6F2);
    g.SetRowEvenColor(clWhite);
    g.SetFixEndColor(0xCDB8A0);
    g.SetCharVOffset(1);
    LayOutRows(g, tree);
    // A copy, taken after SetFixEndColor has rebuilt the set. The handler keeps its own copy of
    // it.
    const TGridColorSet colors = g.GridlColor();
    // The screens' colour handler: category rows on the category colours.
    g.OnDrawColor = [&g, colors](int, int row, TGridDrawState state, TColor&, TColor& pen, TColor& brush, TColor&) {
        // Heading rows are left out of the node lookup, and a data row may still have no node.
        const auto node = row >= g.FixedRows() ? g.RowNode(row) : nullptr;
        // Selected and fixed cells keep the colours the grid chose; only plain cells of bound rows
        // are recoloured.
        if ((state & gdSelected) || (state & gdFixed) || !node) return;
        if (node->NodeType() == GridNodeType::Top) brush = GridColor(colors, R::Fix);
        if (node->NodeType() == GridNodeType::UserGroup) brush = GridColor(colors, R::Bunrui);
        pen = GridColor(colors, R::FixGridLine);
    };
    for (int r = 1; r < g.RowCount(); ++r)
        for (int m = 1; m <= 12; ++m) {
            const QString name = g.Cells(0, r);
            if (name == QStringLiteral("外食")) {
                // The first layer rises with the month, from 12,150 in column 1 to 13,800 in
                // column 12, while the second stays at 15,000. Only 外食 and 食費 fill both layers.
                g.SetData(m, r, yen(12000 + 150 * m));
                g.SetData2(m, r, yen(15000));
            } else if (name == QStringLiteral("食料品")) {
                // Column 4 alone is negative, with -3,200 between 38,270 in column 3 and 38,450 in
                // column 5.
                g.SetData(m, r, yen(m == 4 ? -3200 : 38000 + 90 * m));
            } else if (name == QStringLiteral("食費")) {
                g.SetData(m, r, yen(50000 + 240 * m));
                g.SetData2(m, r, yen(55000));
            } else if (name == QStringLiteral("住居費")) {
                g.SetData(m, r, yen(85000));
            } else if (name == QStringLiteral("現金")) {
                // Falls by 20,000 a month: 1,500,000 less 20,000 gives the 1,480,000 that the last
                // check expects in column 1.
                g.SetData(m, r, yen(1500000 - 20000 * m));
            }
        }
    Show(g, {1060, 300});
    g.SetCurrent(3, RowOf(g, QStringLiteral("住居費")));
    // The test compares nothing with the saved picture; its one check is the formatted text of a
    // cell.
    SavePng(g, QStringLiteral("tree-money-grid.png"));
    EXPECT_EQ(g.GetCellText(1, RowOf(g, QStringLiteral("現金"))), QStringLiteral("1,480,000"));
}

}  // namespace
