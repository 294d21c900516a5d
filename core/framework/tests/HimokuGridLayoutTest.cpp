/*
 * Checks how a category tree is laid out as rows of a currency grid. TBook builds a small tree,
 * the layout functions walk it and give each row a node adapter, a caption, an alignment and cell
 * states, and the tests compare these row by row. The adapters are kept by THimokuGridRows while
 * the grid only refers to them, so they have to be dropped before the tree they point into is
 * freed. The last test paints a complete table into a picture file.
 */
#include "HimokuGridLayout.h"

#include "CurrencyGridCommon.h"
#include "HimokuTree.h"
#include "TestSupport.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

// A small book: 収入 with a category and a collapsed user group, then the
// asset and liability classifications with one account class each.
struct TBook {
    // The tree nodes hold pointers to these records. A deque does not move its elements when it
    // grows at the end, as a vector would.
    std::deque<THimokuData> records;
    TTree tree;
    std::map<int, TNode*> nodes;  // by code

    THimokuData& rec(int code, int kind, TBunrui1 bu1, const char* name)
    {
        THimokuData& d = records.emplace_back();
        d.Code = code;
        d.NodeType = THimokuNodeType(kind);
        d.Bunrui1 = bu1;
        d.DataName = QString::fromUtf8(name);
        d.Visible = true;
        return d;
    }
    // Links both ways: the node points to the record, and the record to its node in either the
    // fixed or the main tree, depending on fixb.
    TNode* add(TNode* parent, THimokuData& d, bool fixb = false)
    {
        TNode* n = tree.AddChildObject(parent, &d);
        (fixb ? d.FixbNode : d.MainNode) = n;
        nodes[d.Code] = n;
        return n;
    }
    // The values are bits that can be combined. Income and Accounts build parts of the main tree;
    // Fixed builds the asset branch with fixed nodes and stops before the liabilities.
    enum TShape { Income = 1, Accounts = 2, Fixed = 4, Full = Income | Accounts };
    explicit TBook(int shape = Full)
    {
        const bool fixb = shape & Fixed;
        THimokuData& root = rec(0, 10, bu1Non, "root");
        tree.TopNode()->SetData(&root);
        TNode* top = tree.TopNode();
        if (shape & Income) {
            TNode* iri = add(top, rec(1, 20, bu1Iri, "収入"));
            add(iri, rec(101, 60, bu1Iri, "給与"));
            TNode* group = add(iri, rec(102, 50, bu1Iri, "副収入"));
            add(group, rec(103, 60, bu1Iri, "雑収入"));
            // Closed, so category 103 gets no row until a test opens the group.
            group->SetExpanded(false);
        }
        if (!(shape & (Accounts | Fixed))) return;
        // This extra classification exists only in a book with accounts and no income; it is there
        // to show that it gets no row of its own.
        if (!(shape & Income) && !fixb) add(top, rec(3, 20, bu1Non, "口座"));
        TNode* sisan = add(top, rec(51, 20, bu1Sisan, "資産"), fixb);
        TNode* cash = add(sisan, rec(53, 40, bu1Sisan, "現金"), fixb);
        add(cash, rec(201, 60, bu1Sisan, "財布"), fixb);
        // A second account class, so that closing the first one visibly moves rows up.
        if (fixb) {
            TNode* bank = add(sisan, rec(54, 40, bu1Sisan, "銀行"), fixb);
            add(bank, rec(202, 60, bu1Sisan, "普通預金"), fixb);
            return;
        }
        TNode* fusai = add(top, rec(52, 20, bu1Fusai, "負債"));
        TNode* card = add(fusai, rec(60, 40, bu1Fusai, "クレジット"));
        add(card, rec(301, 60, bu1Fusai, "カードA"));
    }
};

// Row 0 and column 0 are fixed. Two rows are only a start; the layout functions set the real
// number.
void prepare(TExpandCurrencyGrid& grid)
{
    grid.SetColCount(3);
    grid.SetRowCount(2);
    grid.SetFixedRows(1);
    grid.SetFixedCols(1);
}

// Gives -1 for a row without a node, which is how the tests recognise the separators.
int codeAt(TExpandCurrencyGrid& grid, int row)
{
    const TNode* n = THimokuGridRows::NodeOf(grid.RowNode(row).get());
    return n ? HimokuOf(n)->Code : -1;
}

TEST(HimokuGridLayout, IncomeAndExpenseTablesGetSeparatorsAndSubTotalCaptions)
{
    // The table kind decides both captions and states. The expense table does not total the
    // assets: row 4 has no node but is not cleared, and row 5 reads 資産 without 合計 and is not
    // fixed. Its cleared rows are therefore 0 and 8, against 0, 4 and 8 for income.
    const struct {
        const char* name;
        TSyuSiIdo kind;
        std::map<int, QString> firstCells;
        std::vector<int> clearedRows, fixedRows;
    } cases[] = {
        {"income", ssIri,
         {{1, "収入 合計"}, {2, "給与"}, {3, "副収入"}, {5, "引出 合計"}, {6, "現金"}, {9, "借入 合計"}, {11, "カードA"}},
         {0, 4, 8}, {1, 5, 9}},
        {"expense", ssDeru,
         {{1, "支出 合計"}, {5, "資産"}, {9, "返済 合計"}},
         {0, 8}, {1, 9}},
    };
    for (const auto& c : cases) {
        TBook book;
        THimokuGridRows rows;
        TExpandCurrencyGrid grid;
        prepare(grid);
        // Row 0 is the header. The income block takes rows 1 to 3, the assets 5 to 7 and the
        // liabilities 9 to 11, with rows 4 and 8 between them, which makes 12. Code 201 is the
        // last asset row, so the search returns 7.
        const int found = SetHimokuTreeToGridFind(grid, rows, book.tree, c.kind, 0, false, book.nodes[201]);
        // 9 visited nodes + 3 classification nodes − 1.
        EXPECT_EQ(grid.RowCount(), 1 + 9 + 3 - 1) << c.name;
        EXPECT_EQ(found, 7) << c.name;
        const std::map<int, int> codes{{1, 1}, {2, 101}, {3, 102}, {4, -1}, {5, 51}, {6, 53},
                                       {7, 201}, {8, -1}, {9, 52}, {10, 60}, {11, 301}};
        for (const auto& [row, code] : codes) EXPECT_EQ(codeAt(grid, row), code) << c.name << " row " << row;
        for (const auto& [row, text] : c.firstCells) EXPECT_EQ(grid.Cells(0, row), text) << c.name << " row " << row;
        EXPECT_EQ(grid.GetAlignment(0, 1), taCenter) << c.name;
        EXPECT_EQ(grid.GetAlignment(0, 2), taLeftJustify) << c.name;
        for (int r = 0; r < grid.RowCount(); ++r) {
            // A cleared row is cleared right across, column 0 included, so this is tested before
            // the fixed states.
            const bool cleared = std::ranges::count(c.clearedRows, r) > 0;
            const bool fixed = std::ranges::count(c.fixedRows, r) > 0;
            for (int col = 0; col < grid.ColCount(); ++col) {
                // Fixed cells start as csFixed.
                const TCellState want = cleared ? csClear : fixed || col == 0 ? csFixed : csNormal;
                EXPECT_EQ(grid.GetCellState(col, r), want) << c.name << " cell " << col << "," << r;
            }
        }
    }
}

TEST(HimokuGridLayout, AccountTableAndIncomeTableWithoutAccounts)
{
    // In the accounts table 口座 is still counted, both as a visited node and as a classification: 1
    // + 7 + 3 - 1 = 10 rows. The codes end at row 7, so rows 8 and 9 remain as ordinary rows. With
    // income only it is 1 + 3 + 1 - 1 = 4, and no separator follows.
    const struct {
        const char* name;
        int shape;
        TSyuSiIdo kind;
        int rowCount;
        std::map<int, int> codes;
        std::map<int, QString> firstCells;
        std::vector<int> clearedRows, fixedRows;
    } cases[] = {
        // 口座 gets no row; the caption of the first row names the assets.
        {"accounts", TBook::Accounts, ssKouza, 1 + 7 + 3 - 1,
         {{1, 51}, {2, 53}, {3, 201}, {4, -1}, {5, 52}, {6, 60}, {7, 301}},
         {{1, "資産 合計"}, {2, "現金"}, {5, "負債 合計"}}, {0, 4}, {1, 5}},
        {"income only", TBook::Income, ssIri, 1 + 3 + 1 - 1,
         {{1, 1}, {2, 101}, {3, 102}},
         {{1, "収入 合計"}, {2, "給与"}, {3, "副収入"}}, {0}, {1}},
    };
    for (const auto& c : cases) {
        TBook book(c.shape);
        THimokuGridRows rows;
        TExpandCurrencyGrid grid;
        prepare(grid);
        SetHimokuTreeToGrid(grid, rows, book.tree, c.kind, 0, false);
        EXPECT_EQ(grid.RowCount(), c.rowCount) << c.name;
        for (const auto& [row, code] : c.codes) EXPECT_EQ(codeAt(grid, row), code) << c.name << " row " << row;
        for (const auto& [row, text] : c.firstCells) EXPECT_EQ(grid.Cells(0, row), text) << c.name << " row " << row;
        for (int r = 0; r < grid.RowCount(); ++r) {
            const bool cleared = std::ranges::count(c.clearedRows, r) > 0;
            const bool fixed = std::ranges::count(c.fixedRows, r) > 0;
            // Column 1 is not a fixed column, so its state comes from the row alone.
            EXPECT_EQ(grid.GetCellState(1, r), cleared ? csClear : fixed ? csFixed : csNormal) << c.name << " row " << r;
        }
    }
}

TEST(HimokuGridLayout, RowsFollowLevelsAndExpansion)
{
    TBook book;
    THimokuGridRows rows;
    TExpandCurrencyGrid grid;
    prepare(grid);
    SetHimokuTreeToGrid(grid, rows, book.tree, ssIri, 1, true);
    // startRows shifts everything down by one; noTexts leaves the names out.
    EXPECT_EQ(codeAt(grid, 2), 1);
    EXPECT_EQ(grid.Cells(0, 3), QString());
    // The caption of a classification is written even when the names are left out.
    EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("収入 合計"));
    // Holding the adapters here allows the comparison after the second layout.
    const auto iri = grid.RowNode(2), salary = grid.RowNode(3), group = grid.RowNode(4);
    ASSERT_TRUE(iri && salary && group);
    EXPECT_EQ(salary->Level(), iri->Level() + 1);
    EXPECT_EQ(salary->Parent(), iri.get());
    EXPECT_EQ(group->TreeNode(TGridTreeMode::Main), group.get());
    EXPECT_TRUE(group->HasChildren());
    EXPECT_FALSE(group->Expanded());
    EXPECT_EQ(group->NodeType(), 50);

    const int before = grid.RowCount();
    // Set on the adapter but meant for the tree node behind it: the next layout reads the tree and
    // now gives category 103 a row of its own.
    group->SetExpanded(true);
    const int found = SetHimokuTreeToGridFind(grid, rows, book.tree, ssIri, 1, false, book.nodes[103]);
    // The shift puts 収入 on row 2, 給与 on 3 and the group on 4, so its child is found on row 5.
    EXPECT_EQ(found, 5);
    EXPECT_EQ(grid.RowCount(), before + 1);
    EXPECT_EQ(codeAt(grid, 5), 103);
    EXPECT_EQ(grid.RowNode(5)->Level(), group->Level() + 1);
    EXPECT_EQ(grid.RowNode(4), group) << "one adapter per node";
}

TEST(HimokuGridLayout, RebuiltTreeBindsRowsAgainAndNeverKeepsFreedNodes)
{
    THimokuGridRows rows;
    TExpandCurrencyGrid grid;
    prepare(grid);
    auto book = std::make_unique<TBook>();
    int binds = 0;
    // The book is captured by reference, so each binding uses the tree that exists at that moment,
    // also after the book was replaced.
    grid.OnBindRows = [&](TExpandCurrencyGrid& g) {
        ++binds;
        SetHimokuTreeToGrid(g, rows, book->tree, ssIri, 0, false);
    };
    SetHimokuTreeToGrid(grid, rows, book->tree, ssIri, 0, false);
    // A weak pointer shows whether the adapter is still alive without keeping it alive itself.
    std::weak_ptr<IGridRowNode> old = grid.RowNode(2);
    ASSERT_FALSE(old.expired());

    // The tree goes away: the adapters must go first, and the rows with them.
    rows.Clear();
    book.reset();
    EXPECT_TRUE(old.expired());
    // The grid keeps its rows but must answer null for them instead of handing out a dead adapter.
    for (int r = 0; r < grid.RowCount(); ++r) EXPECT_EQ(grid.RowNode(r), nullptr) << r;

    book = std::make_unique<TBook>();
    // The rebuild drops the adapters and then has each listed grid bind its rows again, which here
    // means one call of OnBindRows.
    rows.TreeRebuilt({&grid});
    EXPECT_EQ(binds, 1);
    EXPECT_EQ(THimokuGridRows::NodeOf(grid.RowNode(2).get()), book->nodes[101]);
    EXPECT_EQ(rows.Count() > 0, true);

    // A rebuild with the old tree still alive drops the old adapters too.
    std::weak_ptr<IGridRowNode> second = grid.RowNode(2);
    // The tree is the same, but the adapters are still made anew: the old one expires and row 2
    // leads to code 101 again.
    rows.TreeRebuilt({&grid});
    EXPECT_TRUE(second.expired());
    EXPECT_EQ(binds, 2);
    EXPECT_EQ(codeAt(grid, 2), 101);
}

// There is a single classification and so no separator: the header and five nodes make 6 rows.
// With 現金 closed its child 201 disappears, leaving 5, and 銀行 moves up from row 4 to row 3.
TEST(HimokuGridLayout, FirstClassificationTreeReadsTheFixedTreeExpansion)
{
    const struct {
        const char* name;
        bool cashOpen;
        int rowCount;
        std::map<int, int> codes;
    } cases[] = {
        {"open", true, 6, {{1, 51}, {2, 53}, {3, 201}, {4, 54}, {5, 202}}},
        {"cash closed", false, 5, {{1, 51}, {2, 53}, {3, 54}, {4, 202}}},
    };
    for (const auto& c : cases) {
        TBook book(TBook::Fixed);
        // This node belongs to the fixed tree, and its state has to decide the rows, as the grid
        // is expected to be in Fixb mode.
        book.nodes[53]->SetExpanded(c.cashOpen);
        THimokuGridRows rows;
        TExpandCurrencyGrid grid;
        prepare(grid);
        SetBu1TreeToGrid(grid, rows, book.tree, bu1Sisan, 0, false);
        EXPECT_EQ(grid.HimokuTreeMode(), TGridTreeMode::Fixb) << c.name;
        EXPECT_EQ(grid.RowCount(), c.rowCount) << c.name;
        for (const auto& [row, code] : c.codes) EXPECT_EQ(codeAt(grid, row), code) << c.name << " row " << row;
        EXPECT_EQ(grid.Cells(0, 1), QStringLiteral("資産 合計")) << c.name;
        EXPECT_EQ(grid.GetAlignment(0, 1), taCenter) << c.name;
        EXPECT_EQ(grid.Cells(0, 2), QStringLiteral("現金")) << c.name;
        EXPECT_EQ(grid.GetAlignment(0, 2), taLeftJustify) << c.name;
    }
}

TEST(HimokuGridLayout, CopiedRowsKeepNodesTextsAndStates)
{
    // Run with and without texts, because the flag changes more than the captions: it also decides
    // the state of column 0.
    for (const bool noTexts : {false, true}) {
        TBook book;
        THimokuGridRows rows;
        TExpandCurrencyGrid source, target;
        prepare(source);
        prepare(target);
        target.SetFixedCols(0);  // so that column 0 starts csNormal
        SetHimokuTreeToGrid(source, rows, book.tree, ssIri, 0, false);
        // An unusual height, so that a copied value cannot be mistaken for the default.
        source.SetRowHeights(2, 31);
        CopyTreeGridRows(source, target, noTexts);
        EXPECT_EQ(target.RowCount(), source.RowCount());
        // Both grids refer to the same adapter; copying does not make a second one for the node.
        EXPECT_EQ(target.RowNode(2), source.RowNode(2));
        EXPECT_EQ(target.RowHeights(2), 31);
        EXPECT_EQ(target.Cells(0, 2), noTexts ? QString() : QStringLiteral("給与"));
        // The alignment is copied in both runs, even when the caption itself is left out.
        EXPECT_EQ(target.GetAlignment(0, 1), taCenter);
        EXPECT_EQ(target.GetCellState(2, 1), csFixed);
        // When the texts are copied, column 0 of a fixed row keeps the csNormal it had in the
        // target; without them it becomes csFixed like the other columns.
        EXPECT_EQ(target.GetCellState(0, 1), noTexts ? csFixed : csNormal) << noTexts;
        EXPECT_EQ(target.GetCellState(0, 4), csClear) << "a cleared row is cleared in column 0 too";
    }
}

// Draws a box with a minus sign; the extra vertical stroke turns it into a plus for a closed node.
QPixmap buttonImage(bool open)
{
    QPixmap p(9, 9);
    p.fill(Qt::white);
    QPainter painter(&p);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, 8, 8);
    painter.drawLine(2, 4, 6, 4);
    if (!open) painter.drawLine(4, 2, 4, 6);
    return p;
}

TEST(HimokuGridLayout, PictureOfALaidOutIncomeTable)
{
    TGridLook look;
    // Every colour set gets the same colours, so the picture does not depend on which set the
    // scheme picks.
    for (auto& set : look.ColorSets)
        set = MakeGridlColor(0xA06030, 0x703010, clWhite, 0x805020, 0xFFF8F0, clWhite, clBlack, 0xE0D0C0,
                             0xC08040, 0x906020, clWhite, clSilver, clGray, clBlack, true);
    look.ContentColor = clWhite;
    // The order matters: the picture for a closed node comes first, the one for an open node
    // second.
    look.NodeImages = {buttonImage(false), buttonImage(true)};
    SetGridLook(look);

    TBook book;
    THimokuGridRows rows;
    TExpandCurrencyGrid grid;
    prepare(grid);
    SetGridColorScheme(grid, 1, true);
    // Hands the row's adapter to the common colour routine. It is null on separator rows, and the
    // last colour is left as it came.
    grid.OnDrawColor = [&](int col, int row, TGridDrawState state, TColor& font, TColor& pen, TColor& brush,
                           TColor&) {
        CurrencyGridDrawColor(grid, col, row, grid.RowNode(row).get(), state, nullptr, font, pen, brush);
    };
    grid.SetColWidths(0, 140);
    // The book has a user group, so the category column is indented by level.
    const bool usedGroups = UseHimokuGroup;
    // The flag is global, so it is switched on only for the layout and then put back; the grid is
    // expected to keep UseTree() afterwards.
    UseHimokuGroup = true;
    SetHimokuTreeToGrid(grid, rows, book.tree, ssIri, 1, false);
    UseHimokuGroup = usedGroups;
    EXPECT_TRUE(grid.UseTree());
    grid.SetCells(1, 0, QStringLiteral("1月"));
    grid.SetCells(2, 0, QStringLiteral("2月"));
    // Separators have no node and get no amount. The others get 1500 times their row number, for
    // example 4500 on row 3, so that the rows can be told apart in the picture.
    for (int r = 1; r < grid.RowCount(); ++r)
        if (grid.RowNode(r)) grid.SetData(1, r, zk::Currency::fromInt(1500 * r));
    // Tall enough for all the rows at the default height, plus 20 pixels, so that nothing is cut
    // off by scrolling.
    grid.resize(320, 20 + grid.RowCount() * grid.DefaultRowHeight());
    // grab() paints the widget although it was never shown.
    const QImage image = grid.grab().toImage();
    const QString file = QDir(zk::test::outputFolder()).filePath(QStringLiteral("HimokuGridLayout.png"));
    ASSERT_TRUE(image.save(file));
    // The classification row and a category row are painted differently.
    const QPoint p1 = grid.CellRect(2, 2).topLeft() + QPoint(4, 3), p2 = grid.CellRect(2, 3).topLeft() + QPoint(4, 3);
    // With one start row, 収入 is on row 2 and 給与 on row 3. The points lie slightly inside the two
    // cells, at the same offset, so it is their backgrounds that are compared.
    EXPECT_NE(image.pixel(p1), image.pixel(p2));
}

}  // namespace
