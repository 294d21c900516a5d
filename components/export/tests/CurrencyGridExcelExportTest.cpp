/*
 * Exports in-memory money grids through TCurrencyGridExcelExport and reads the saved workbook back
 * with XlsxProbe. FakeGrid supplies texts, second amounts, boldness and indents; the fixture names
 * the file, counts opens and wraps export plus reading in run(). Grid positions are zero-based
 * (col, row) pairs, so without offsets or a title grid cell (1, 2) is sheet cell B3. Grids are
 * handed over by pointer and must still exist when the export runs. The tests cover frozen panes,
 * colours, formats, borders, stacked rows and several grids on one sheet.
 */
#include "CurrencyGridExcelExport.h"

#include "Prompt.h"
#include "TestSupport.h"
#include "XlsxProbe.h"

#include <QFile>
#include <gtest/gtest.h>

#include <map>

namespace {

using zk::Currency;
using zk::test::ProbeCell;
using zk::test::XlsxProbe;

// A money grid as the export reads it: texts by (col, row), amounts right,
// headings left.
class FakeGrid : public ICurrencyGridView {
public:
    FakeGrid(int cols, int rows, int fixedCols, int fixedRows) : m_cols(cols), m_rows(rows), m_fixedCols(fixedCols), m_fixedRows(fixedRows) {}
    int ColCount() const override { return m_cols; }
    int RowCount() const override { return m_rows; }
    int FixedCols() const override { return m_fixedCols; }
    int FixedRows() const override { return m_fixedRows; }
    bool Stack() const override { return stack; }
    QString GetCellText(int c, int r) const override
    {
        auto it = texts.find({c, r});
        return it == texts.end() ? QString() : it->second;
    }
    Currency GetData2(int c, int r) const override
    {
        auto it = data2.find({c, r});
        return it == data2.end() ? Currency() : it->second;
    }
    Qt::Alignment GetAlignment(int c, int r) const override
    {
        return c < m_fixedCols || r < m_fixedRows ? Qt::AlignLeft : Qt::AlignRight;
    }
    bool CellBold(int c, int r) const override { return c == 0 && boldRows.contains(r); }
    int CellIndent(int c, int r) const override { return c == 0 ? levels.value(r) : 0; }

    bool stack = false;
    std::map<std::pair<int, int>, QString> texts;
    std::map<std::pair<int, int>, Currency> data2;
    QList<int> boldRows;
    QMap<int, int> levels;

private:
    int m_cols, m_rows, m_fixedCols, m_fixedRows;
};

// Three columns (a category and two months), a heading row, three rows.
FakeGrid MonthGrid()
{
    FakeGrid g(3, 4, 1, 1);
    // Cells (0, 0), (2, 2), (1, 3) and (2, 3) have no text; the last is C4 on the sheet, which
    // still gets its colours and lines.
    g.texts = {{{1, 0}, QStringLiteral("4月")}, {{2, 0}, QStringLiteral("5月")},
               {{0, 1}, QStringLiteral("食費")},  {{1, 1}, QStringLiteral("1,500,000")},
               {{2, 1}, QStringLiteral("-2,500")}, {{0, 2}, QStringLiteral("外食")},
               {{1, 2}, QStringLiteral("12.5%")},  {{0, 3}, QStringLiteral("住居費")}};
    g.boldRows = {1};
    // Maps a row to its indent: row 2 is indented by 1, which the colour test looks for in A3.
    g.levels = {{2, 1}};
    return g;
}

class CurrencyGridExportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        e.SetFileName(file);
        // The expression ++opens > 0 is true, so the export sees the file as opened while the test
        // merely counts.
        e.SetOpener([this](const QString&) { return ++opens > 0; });
        e.SetDecimal(false);
    }
    // Each call exports to the same path, so a loop reads back the file of its own pass.
    XlsxProbe run()
    {
        e.ExportExecute();
        return XlsxProbe(file);
    }
    zk::test::TempFolder dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    QString file = dir.file(QStringLiteral("表.xlsx"));
    int opens = 0;
    TCurrencyGridExcelExport e;
};

TEST_F(CurrencyGridExportTest, PanesFreezeBelowAndRightOfTheFixedCells)
{
    struct Case {
        const char* name;
        QString header;
        int rowOffSet;
        QString topLeft;
        QString firstCell;  // where grid cell (0, 0) lands
        QString a1;
    };
    const Case cases[] = {
        {"plain", QString(), 0, QStringLiteral("B3"), QStringLiteral("A1"), QStringLiteral("費目")},
        {"title", QStringLiteral("年間収支"), 0, QStringLiteral("B5"), QStringLiteral("A3"), QStringLiteral("年間収支")},
        {"offset", QString(), 3, QStringLiteral("B6"), QStringLiteral("A4"), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeGrid g(3, 4, 1, 2);
        g.texts = {{{0, 0}, QStringLiteral("費目")}};
        e.SetGrid(1, &g);
        e.SetHeader(c.header);
        e.SetRowOffSet(1, c.rowOffSet);
        const XlsxProbe x = run();
        EXPECT_EQ(x.pane(0).value(QStringLiteral("topLeftCell")), c.topLeft);
        EXPECT_EQ(x.pane(0).value(QStringLiteral("state")), QStringLiteral("frozen"));
        EXPECT_EQ(x.selection(0).value(QStringLiteral("activeCell")), c.topLeft);
        EXPECT_EQ(x.cell(0, c.firstCell).value, QStringLiteral("費目"));
        EXPECT_EQ(x.cell(0, QStringLiteral("A1")).value, c.a1);
    }
    EXPECT_EQ(opens, 3);
}

TEST_F(CurrencyGridExportTest, CellsAsShownWithColoursLinesAndFormats)
{
    FakeGrid g = MonthGrid();
    e.SetGrid(1, &g);
    e.SetFixedColor(1, RGB(0xDD, 0xEE, 0xFF));
    e.SetRowOddColor(1, RGB(0xFF, 0xFF, 0xF0));
    e.SetRowEvenColor(1, clWhite);
    // The type decides how a shown text is read back: "12.5%" as vtPercent becomes 0.125,
    // "1,500,000" as vtNumeric becomes 1500000. Heading cells keep the type they came with, and B1
    // is stored as a string.
    e.OnGetCellStyle = [](TCurrencyGridExcelExport&, const ICurrencyGridView&, int col, int row, TFontStyles&,
                          int&, TValueType& type) {
        if (col == 1 && row == 2) type = vtPercent;
        else if (col > 0 && row > 0) type = vtNumeric;
    };
    e.OnGetCellColor = [](TCurrencyGridExcelExport&, const ICurrencyGridView&, int col, int row, TColor& font,
                          TColor& brush) {
        // Grid cell (2, 3) is C4. Row 3 is odd and would take the pale FFFFF0 fill; the event
        // replaces it with silver and makes the font red.
        if (col == 2 && row == 3) {
            font = clRed;
            brush = clSilver;
        }
    };
    const XlsxProbe x = run();
    // A shown amount arrives as a number in the money format.
    const ProbeCell b2 = x.cell(0, QStringLiteral("B2"));
    EXPECT_EQ(b2.type, QString());
    EXPECT_EQ(b2.value, QStringLiteral("1500000"));
    EXPECT_EQ(b2.numFmt, QStringLiteral("#,##0;[Red]-#,##0"));
    EXPECT_EQ(b2.align, QStringLiteral("right"));
    EXPECT_EQ(b2.fill, QStringLiteral("FFFFFFF0"));  // odd row
    EXPECT_EQ(b2.fontColor, QStringLiteral("FF000000"));
    EXPECT_EQ(x.cell(0, QStringLiteral("C2")).value, QStringLiteral("-2500"));
    const ProbeCell b3 = x.cell(0, QStringLiteral("B3"));
    EXPECT_EQ(b3.value, QStringLiteral("0.125"));
    EXPECT_EQ(b3.numFmt, QStringLiteral("0.0%;[Red]-0.0%"));
    EXPECT_EQ(b3.fill, QStringLiteral("FFFFFFFF"));  // even row
    // Headings: the fixed colour, bold and indented where the grid says.
    const ProbeCell a2 = x.cell(0, QStringLiteral("A2"));
    EXPECT_EQ(a2.value, QStringLiteral("食費"));
    EXPECT_EQ(a2.fill, QStringLiteral("FFDDEEFF"));
    EXPECT_TRUE(a2.bold);
    EXPECT_EQ(a2.align, QStringLiteral("left"));
    EXPECT_EQ(x.cell(0, QStringLiteral("A3")).indent, 1);
    EXPECT_FALSE(x.cell(0, QStringLiteral("A3")).bold);
    EXPECT_EQ(x.cell(0, QStringLiteral("B1")).type, QStringLiteral("s"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B1")).fill, QStringLiteral("FFDDEEFF"));
    // The colour event wins.
    const ProbeCell c4 = x.cell(0, QStringLiteral("C4"));
    EXPECT_EQ(c4.fill, QStringLiteral("FFC0C0C0"));
    EXPECT_EQ(c4.fontColor, QStringLiteral("FFFF0000"));
    // Lines: hairlines inside, thin below the heading row, right of the
    // heading column and round the block.
    EXPECT_EQ(b3.right, QStringLiteral("hair"));
    EXPECT_EQ(b3.bottom, QStringLiteral("hair"));
    EXPECT_EQ(b2.top, QStringLiteral("thin"));
    EXPECT_EQ(b2.left, QStringLiteral("thin"));
    EXPECT_EQ(x.cell(0, QStringLiteral("A1")).left, QStringLiteral("thin"));
    EXPECT_EQ(x.cell(0, QStringLiteral("C3")).right, QStringLiteral("thin"));
    EXPECT_EQ(c4.bottom, QStringLiteral("thin"));
    EXPECT_GT(x.columnWidth(0, 2), 0);
}

TEST_F(CurrencyGridExportTest, BorderEventDrawsOnlyWhenItSetsAStyle)
{
    FakeGrid g = MonthGrid();
    e.SetGrid(1, &g);
    e.OnGetCellBorder = [](TCurrencyGridExcelExport&, const ICurrencyGridView&, int col, int row, int& style,
                           int& weight, TColor& color) {
        // -1 stands for no style; a handler that leaves it alone draws nothing, even though weight
        // and colour are already filled in with usable defaults.
        EXPECT_EQ(style, -1);
        EXPECT_EQ(weight, xlThin);
        EXPECT_EQ(color, clBlack);
        if (col == 2 && row == 2) {
            style = xlContinuous;
            weight = xlMedium;
            color = clBlue;
        }
    };
    const XlsxProbe x = run();
    const ProbeCell c3 = x.cell(0, QStringLiteral("C3"));
    EXPECT_EQ(c3.left, QStringLiteral("medium"));
    EXPECT_EQ(c3.top, QStringLiteral("medium"));
    EXPECT_EQ(c3.bottom, QStringLiteral("medium"));
    EXPECT_EQ(c3.right, QStringLiteral("thin"));  // the block's edge comes after
    // The blue line colour is looked for in the raw style sheet, as alpha FF followed by 0000FF.
    EXPECT_TRUE(x.member(QStringLiteral("xl/styles.xml")).contains("FF0000FF"));
    // Its neighbours share the line; the cell left alone keeps its hairlines.
    EXPECT_EQ(x.cell(0, QStringLiteral("B3")).right, QStringLiteral("medium"));
    EXPECT_EQ(x.cell(0, QStringLiteral("C2")).bottom, QStringLiteral("medium"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B4")).right, QStringLiteral("hair"));
}

TEST_F(CurrencyGridExportTest, StackedRowsTakeTwoLines)
{
    // Stacking gives grid row r the sheet rows 2r + 1 and 2r + 2: row 1 takes 3 and 4, row 2 takes
    // 5 and 6. The single heading row likewise takes 1 and 2, which is why the pane starts at B3.
    FakeGrid g(2, 3, 1, 1);
    g.stack = true;
    g.texts = {{{1, 0}, QStringLiteral("予算")}, {{0, 1}, QStringLiteral("食費")}, {{1, 1}, QStringLiteral("30,000")},
               {{0, 2}, QStringLiteral("光熱費")}, {{1, 2}, QStringLiteral("8,000")}};
    g.data2 = {{{1, 1}, Currency::fromInt(-1200)}};
    e.SetGrid(1, &g);
    const XlsxProbe x = run();
    EXPECT_EQ(x.cell(0, QStringLiteral("A3")).value, QStringLiteral("食費"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B3")).value, QStringLiteral("30000"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B4")).value, QStringLiteral("-1200"));  // the second amount
    EXPECT_EQ(x.cell(0, QStringLiteral("B5")).value, QStringLiteral("8000"));
    // A second amount of 0 leaves its line empty.
    const ProbeCell b6 = x.cell(0, QStringLiteral("B6"));
    EXPECT_EQ(b6.value, QString());
    EXPECT_EQ(b6.fill, QStringLiteral("FFFFFFFF"));
    // Dotted lines between the columns and under each second line; the fixed
    // row counts double.
    EXPECT_EQ(x.cell(0, QStringLiteral("A4")).right, QStringLiteral("thin"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B4")).bottom, QStringLiteral("dotted"));
    EXPECT_EQ(x.cell(0, QStringLiteral("B3")).bottom, QString());
    EXPECT_EQ(x.cell(0, QStringLiteral("B2")).bottom, QStringLiteral("thin"));
    EXPECT_EQ(x.pane(0).value(QStringLiteral("topLeftCell")), QStringLiteral("B3"));
}

TEST_F(CurrencyGridExportTest, SeveralGridsOnOneSheet)
{
    FakeGrid g1 = MonthGrid(), g2 = MonthGrid(), g3(1, 1, 0, 0), g5(1, 1, 0, 0);
    g3.texts = {{{0, 0}, QStringLiteral("三")}};
    g5.texts = {{{0, 0}, QStringLiteral("五")}};
    e.SetGrid(1, &g1);
    e.SetGrid(2, &g2);
    e.SetGrid(5, &g5);
    // Row offsets count from the top of the sheet: the label of g2 that would be in A2 lands in
    // A22. The column offset of 4 for grid 3 likewise moves its first cell from A1 to E1.
    e.SetRowOffSet(2, 20);
    e.SetColOffSet(3, 4);
    QList<int> asked;
    // The event is asked for one number after the other. Leaving grid untouched for 1 and 2 keeps
    // g1 and g2 from SetGrid, and setting it to null for 4 ends the search.
    e.OnGetGrid = [&](int n, const ICurrencyGridView*& grid) {
        asked.append(n);
        if (n == 3) grid = &g3;
        if (n == 4) grid = nullptr;
    };
    const XlsxProbe x = run();
    EXPECT_EQ(asked, (QList<int>{1, 2, 3, 4}));  // no grid 4: grid 5 is not reached
    EXPECT_EQ(x.cell(0, QStringLiteral("A2")).value, QStringLiteral("食費"));
    EXPECT_EQ(x.cell(0, QStringLiteral("A22")).value, QStringLiteral("食費"));
    EXPECT_EQ(x.cell(0, QStringLiteral("E1")).value, QStringLiteral("三"));
    EXPECT_FALSE(x.sheetXml(0).contains(QStringLiteral("五")));
    // With several grids on the sheet no pane is frozen, even though g1 and g2 have fixed cells.
    EXPECT_TRUE(x.pane(0).isEmpty());
}

// Grids are taken from number 1 upwards and the first missing one ends the run, so a grid set as
// number 2 alone yields no file, no opening and no message.
TEST_F(CurrencyGridExportTest, NothingWithoutTheFirstGrid)
{
    FakeGrid g = MonthGrid();
    e.SetGrid(2, &g);
    e.ExportExecute();
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_EQ(opens, 0);
    EXPECT_TRUE(prompt.asked.isEmpty());
}

}  // namespace
