// Layout rules of the reports: rows per page, columns, page counts, texts,
// stored settings and the rows of the balance sheet.
#include "LrpLayout.h"
#include "LrpTypes.h"
#include "MyRegistryIniFile.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "Exceptions.h"

// Feeds fixed numbers to the report layout functions and compares the results exactly, so a change
// in rounding, row order or wording shows up without drawing a page. The first group covers
// geometry, page counts, footer texts and the settings kept per report kind. The second covers the
// balance sheet, whose printed rows come from SisanRow one at a time out of a small table built by
// sampleTable. Only the settings group touches a file, inside a temporary folder; the others keep
// no state between them.
TEST(LrpLayout, RowsPerPageFromTheFontAndBands)
{
    EXPECT_EQ(LrpRowHeight(-11), 14);
    // The 69 rows fill 69 × 14 = 966 pixels. One of them is not a grid row, which leaves 68 for
    // records: 68 × 14 + 14 = 966.
    EXPECT_EQ(LrpRowHeight(-12), 15);
    // A4 portrait: 1123 high, margins 40 and 40, footer 16, title 54 -> 973 ÷ 14 = 69 rows.
    EXPECT_EQ(CalcLrpBody(1123, 40, 40, 16, 54, -11, false), (TLrpBodyLayout{14, 68, 966, 14, 0}));
    // The flag takes one more row out of the same 966 pixels: 67 × 14 + 14 + 14. The last value
    // turns from 0 to 14 and the total height stays.
    EXPECT_EQ(CalcLrpBody(1123, 40, 40, 16, 54, -11, true), (TLrpBodyLayout{14, 67, 966, 14, 14}));
    // No room at all: no rows, never negative.
    EXPECT_EQ(CalcLrpBody(100, 40, 40, 16, 54, -11, true).GridRows, 0);
}

// The expected pairs are left edge and width, and each column begins where the one before it ends.
// With autoSize off the given widths stand, but the last column is stretched to the edge: 50
// stays, 80 becomes 684 - 50 = 634. A single column fills the panel, and an empty list gives no
// columns.
TEST(LrpLayout, ColumnsAcrossTheGridPanel)
{
    struct Case {
        std::vector<int> widths;
        int panel;
        bool autoSize;
        std::vector<TLrpColumn> expected;
    } cases[] = {
        // A width of 0: equal shares, the last takes the rest.
        {{100, 100, 100, 0}, 684, true, {{0, 171}, {171, 171}, {342, 171}, {513, 171}}},
        // Scaled by the sum: 684 × 100 ÷ 300 = 228.
        {{100, 100, 100}, 684, true, {{0, 228}, {228, 228}, {456, 228}}},
        {{10, 30, 10}, 20, true, {{0, 4}, {4, 12}, {16, 4}}},
        // Halves round to even: 5 × 10 ÷ 20 = 2.5 -> 2, 15 × 10 ÷ 20 = 7.5 -> 8.
        {{5, 15}, 10, true, {{0, 2}, {2, 8}}},
        {{15, 5, 20}, 20, true, {{0, 8}, {8, 2}, {10, 10}}},
        {{50, 80}, 684, false, {{0, 50}, {50, 634}}},
        {{120}, 684, true, {{0, 684}}},
        {{}, 684, true, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(LayoutLrpColumns(c.widths, c.panel, c.autoSize), c.expected);
}

TEST(LrpLayout, PagesAndTheirFirstRecords)
{
    // Page counts round up, so record 101 opens a third page of 50. No records, or no room for
    // rows, gives 0 pages; the second case must not end in a division by zero.
    struct Case {
        int records, rows, pages;
    } cases[] = {{100, 50, 2}, {101, 50, 3}, {120, 50, 3}, {0, 50, 0}, {1, 50, 1}, {10, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(LrpPageCount(c.records, c.rows), c.pages) << c.records << "/" << c.rows;
    // Pages count from 1 and records from 0: (3 - 1) × 50 = 100.
    EXPECT_EQ(LrpFirstRecordOfPage(50, 3), 100);
    EXPECT_EQ(LrpFirstRecordOfPage(50, 1), 0);
    // The rows with a single top line lie five apart starting at 1, which rules the grid into
    // groups of five. Row 0 is not one of them.
    for (int r : {1, 6, 11}) EXPECT_TRUE(LrpRowTopLineSingle(r));
    for (int r : {0, 2, 5, 10}) EXPECT_FALSE(LrpRowTopLineSingle(r));
}

TEST(LrpLayout, FooterTextsAndKindNames)
{
    // The total is printed only when it is above 1; a total of 0 reads like a single page.
    EXPECT_EQ(LrpPageText(1, 1), QStringLiteral("- 1 -"));
    EXPECT_EQ(LrpPageText(1, 0), QStringLiteral("- 1 -"));
    EXPECT_EQ(LrpPageText(2, 3), QStringLiteral("- 2/3 -"));
    EXPECT_EQ(LrpPrintDateText(QDate(2024, 3, 5)), QStringLiteral("Print 24/03/05"));
    EXPECT_EQ(LrpBottomTitle(QStringLiteral("2024年3月"), QStringLiteral("通帳")), QStringLiteral("2024年3月   通帳"));
    // The kind names double as section names in the settings file, so a changed spelling would
    // lose the settings already stored under it.
    EXPECT_EQ(LrpRepKindName(lpDeruMeisei), QStringLiteral("lpDeruMeisei"));
    EXPECT_EQ(LrpRepKindName(lpTutyo), QStringLiteral("lpTutyo"));
    EXPECT_EQ(LrpRepKindName(lpSisanGaiyo), QStringLiteral("lpSisanGaiyo"));
    EXPECT_EQ(LrpRepKindName(lpCreditFurikomiGaiyou), QStringLiteral("lpCreditFurikomiGaiyou"));
}

TEST(LrpLayout, SettingsPerKindStartFromTheReport)
{
    // Declared before the settings object, so the folder outlives the file that is open in it.
    zk::test::TempFolder dir;
    TMyRegistryIniFile s(TIniFileName{dir.file("s.ini")});
    struct Case {
        TLrPaper paper;
        int no;
    } papers[] = {{TLrPaper::A4, 9}, {TLrPaper::B4, 12}, {TLrPaper::B5, 13}, {TLrPaper::A3, 8}, {TLrPaper::A5, 11}, {TLrPaper::None, 11}};
    for (const Case& c : papers) EXPECT_EQ(LrpPaperNo(c.paper), c.no);
    // Nothing is stored yet, so the values handed in come back unchanged.
    EXPECT_EQ(LoadLrpSettings(s, "lpTutyo", {0, 0, true, 9}), (TLrpSettings{0, 0, true, 9}));
    SaveLrpSettings(s, "lpTutyo", {1.5, -2.0, false, 12});
    // The defaults passed here differ from the saved values in all four places, which proves that
    // the stored ones win.
    EXPECT_EQ(LoadLrpSettings(s, "lpTutyo", {0, 0, true, 9}), (TLrpSettings{1.5, -2.0, false, 12}));
    // Saving one kind leaves the section of another at its defaults.
    EXPECT_EQ(LoadLrpSettings(s, "lpNenSyukei", {0, 0, true, 9}), (TLrpSettings{0, 0, true, 9}));
}

TEST(SisanLayout, PanelRowCounts)
{
    // The account overview needs five rows more than its liabilities, for the blank row and the
    // capital section, and prints at least 30 rows. So 26 liabilities give 31 although there are
    // 30 assets, while 12 still give 30. The income overview has no such section and takes the
    // longer side.
    struct Case {
        int assets, liabilities;
        THyouMode mode;
        int rows;
    } cases[] = {{20, 12, hmKouzaGaiyo, 30}, {33, 30, hmKouzaGaiyo, 35}, {30, 25, hmKouzaGaiyo, 30},
                 {30, 26, hmKouzaGaiyo, 31}, {31, 10, hmSyusiGaiyo, 31}, {10, 30, hmSyusiGaiyo, 30}};
    for (const Case& c : cases) EXPECT_EQ(SisanPanelRows(c.assets, c.liabilities, c.mode), c.rows) << c.assets << " " << c.liabilities;
}

TEST(SisanLayout, CapitalRatioAndTitle)
{
    using zk::Currency;
    // The ratio is the difference of the two amounts over their sum: 750,000 ÷ 1,250,000 = 60.0%.
    // When both are 0 there is nothing to divide by and dashes are printed.
    EXPECT_EQ(SisanCapitalRatioText(Currency::fromInt(1000000), Currency::fromInt(250000)), QStringLiteral("60.0%"));
    EXPECT_EQ(SisanCapitalRatioText(Currency::fromInt(0), Currency::fromInt(0)), QStringLiteral("---"));
    EXPECT_EQ(SisanCapitalRatioText(Currency::fromInt(5000), Currency::fromInt(5000)), QStringLiteral("0.0%"));
    EXPECT_EQ(SisanCapitalRatioText(Currency::fromInt(100), Currency::fromInt(300)), QStringLiteral("-50.0%"));
    // The account overview has a fixed title and ignores the text passed in, here "x"; the income
    // overview prints that text. The first argument decides whether a date or the grand-total
    // wording leads.
    EXPECT_EQ(SisanTitleText(false, QDate(2024, 3, 5), hmKouzaGaiyo, QStringLiteral("x")),
              QStringLiteral("2024年3月5日現在　　わが家のバランスシート"));
    EXPECT_EQ(SisanTitleText(true, QDate(2024, 3, 5), hmSyusiGaiyo, QStringLiteral("収支概要")),
              QStringLiteral("入力済みデータ総計　　収支概要"));
    EXPECT_EQ(SisanHeadFontHeight(25), 12);
    EXPECT_EQ(SisanHeadFontHeight(27), 14);
}

namespace {
// A table of 4 rows: heading, totals (fixed), two categories.
TSisanTable sampleTable(bool withNodes = true)
{
    TSisanTable t;
    t.RowCount = 4;
    t.FixedRows = 2;
    // The callback takes column before row, while the array is indexed by row first.
    t.CellText = [](int c, int r) {
        const char* cells[4][2] = {{"資　産", "金額"}, {"合計", "1,000,000"}, {"現金", "400,000"}, {"普通預金", "600,000"}};
        return QString::fromUtf8(cells[r][c]);
    };
    // Without nodes the callback stays empty, which is the state the assertion check in
    // TableRowsOfBothPanels relies on.
    if (withNodes)
        t.RowNode = [](int r, int& level, int& type) {
            level = r == 2 ? 1 : 2;
            type = r == 2 ? 50 : 60;
            return true;
        };
    return t;
}
}  // namespace

TEST(SisanLayout, TableRowsOfBothPanels)
{
    using zk::Currency;
    const TSisanTable t = sampleTable();
    const Currency a = Currency::fromInt(1000000), l = Currency::fromInt(250000);
    // Printed rows are not grid rows: the heading comes first, then the categories from grid row 2
    // on, and grid row 1 with the totals moves to the end.
    TSisanRow r0 = SisanRow(false, 0, t, hmKouzaGaiyo, a, l);
    // The heading name is replaced by the panel's own text, while the amount heading comes from
    // the cell.
    EXPECT_EQ(r0.Name, QStringLiteral("資産の部"));
    EXPECT_EQ(r0.Amount, QStringLiteral("金額"));
    EXPECT_TRUE(r0.NameBold && r0.FontFromRow && r0.SetLines);
    EXPECT_EQ(r0.NameAlign, Qt::AlignHCenter);
    // Row 1 prints grid row 2 (a group, level 1: no indent, bold).
    TSisanRow r1 = SisanRow(false, 1, t, hmKouzaGaiyo, a, l);
    EXPECT_EQ(r1.Name, QStringLiteral("現金"));
    EXPECT_TRUE(r1.NameBold);
    EXPECT_EQ(r1.Lines, (TLrLines{TLrLine::SingleHalf, TLrLine::None, TLrLine::SingleHalf, TLrLine::Half}));
    // Row 2 prints grid row 3 (a user item, level 2: two spaces, plain), keeps the lines.
    TSisanRow r2 = SisanRow(false, 2, t, hmKouzaGaiyo, a, l);
    EXPECT_EQ(r2.Name, QStringLiteral("  普通預金"));
    // The indent of a level 2 item goes in front of the amount as well as the name.
    EXPECT_EQ(r2.Amount, QStringLiteral("  600,000"));
    EXPECT_FALSE(r2.NameBold);
    EXPECT_FALSE(r2.SetLines);
    // The last row is the totals row of the grid.
    TSisanRow r3 = SisanRow(false, 3, t, hmKouzaGaiyo, a, l);
    EXPECT_EQ(r3.Name, QStringLiteral("合計"));
    EXPECT_EQ(r3.Amount, QStringLiteral("1,000,000"));
    EXPECT_EQ(r3.Lines.Top, TLrLine::Single);
    // Assets end after the table; so do liabilities outside the account overview.
    EXPECT_TRUE(SisanRow(false, 4, t, hmKouzaGaiyo, a, l).End);
    EXPECT_TRUE(SisanRow(true, 4, t, hmSyusiGaiyo, a, l).End);
    // A body row without its category stops the printing.
    EXPECT_THROW(SisanRow(false, 1, sampleTable(false), hmKouzaGaiyo, a, l), zk::EAssertionFailed);
}

TEST(SisanLayout, CapitalSectionUnderTheLiabilities)
{
    using zk::Currency;
    const TSisanTable t = sampleTable();
    const Currency a = Currency::fromInt(1000000), l = Currency::fromInt(250000);
    // The table takes printed rows 0 to 3, so the capital section runs from 4 to 8 and printing
    // ends at 9. The capital is 1,000,000 - 250,000 = 750,000, shown once as its own line and
    // again as the total.
    struct Case {
        int row;
        const char* name;
        const char* amount;
        bool bold;
    } cases[] = {{4, "", "", false},
                 {5, "資本の部", "合計", true},
                 {6, "わが家の資本", "750,000", false},
                 {7, "(自己資本比率)", "60.0%", false},
                 {8, "合計", "750,000", true}};
    for (const Case& c : cases) {
        const TSisanRow r = SisanRow(true, c.row, t, hmKouzaGaiyo, a, l);
        EXPECT_FALSE(r.End) << c.row;
        EXPECT_EQ(r.Name, QString::fromUtf8(c.name)) << c.row;
        EXPECT_EQ(r.Amount, QString::fromUtf8(c.amount)) << c.row;
        EXPECT_EQ(r.NameBold, c.bold) << c.row;
    }
    // The blank row carries no lines at all, which keeps the two tables visibly apart.
    EXPECT_EQ(SisanRow(true, 4, t, hmKouzaGaiyo, a, l).Lines, TLrLines{});
    EXPECT_EQ(SisanRow(true, 4, t, hmKouzaGaiyo, a, l).NameRightLine, TLrLine::None);
    EXPECT_TRUE(SisanRow(true, 9, t, hmKouzaGaiyo, a, l).End);
    EXPECT_EQ(SisanRow(true, 7, t, hmKouzaGaiyo, Currency::fromInt(0), Currency::fromInt(0)).Amount, QStringLiteral("---"));
}
