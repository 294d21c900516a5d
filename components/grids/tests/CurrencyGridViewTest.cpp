/*
 * Fills a small currency grid with a text, two amounts, alignments and a text event, then checks
 * that a view built over it returns the same sizes, displayed texts and alignments. The view is
 * built once, and the later checks on second amounts go through it after the grid has changed.
 */
#include "CurrencyGridView.h"

#include <gtest/gtest.h>

using zk::Currency;

TEST(CurrencyGridView, TheExportReadsTheGridAsItIsShown)
{
    TCurrencyGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(3);
    grid.SetFixedCols(1);
    grid.SetFixedRows(1);
    grid.SetCells(0, 1, QStringLiteral("食費"));
    grid.SetData(1, 1, Currency::fromInt(-2500));
    grid.SetData(2, 1, Currency::fromInt(1500000));
    // Adds a suffix to cell (2, 1) only, so the view can return it only by going through this
    // event.
    grid.OnGetText = [](TCurrencyGrid&, int col, int row, QString& text) {
        if (col == 2 && row == 1) text += QStringLiteral(" 円");
    };
    grid.SetAlignment(0, 1, taLeftJustify);
    grid.SetAlignment(1, 1, taRightJustify);
    grid.SetAlignment(2, 1, taCenter);

    const TCurrencyGridView view(grid);
    EXPECT_EQ(view.ColCount(), 3);
    EXPECT_EQ(view.RowCount(), 3);
    EXPECT_EQ(view.FixedCols(), 1);
    EXPECT_EQ(view.FixedRows(), 1);
    EXPECT_EQ(view.GetCellText(0, 1), QStringLiteral("食費"));
    EXPECT_EQ(view.GetCellText(1, 1), grid.GetCellText(1, 1));
    EXPECT_TRUE(view.GetCellText(2, 1).endsWith(QStringLiteral(" 円"))) << "the grid's text event is heard";
    EXPECT_EQ(view.GetAlignment(0, 1), Qt::AlignLeft);
    EXPECT_EQ(view.GetAlignment(1, 1), Qt::AlignRight);
    EXPECT_EQ(view.GetAlignment(2, 1), Qt::AlignHCenter);

    // The second amounts count only in a stacked grid.
    grid.SetData2(1, 1, Currency::fromInt(300));
    // The 300 just written reads back as zero while the grid is unstacked.
    EXPECT_FALSE(view.Stack());
    EXPECT_TRUE(view.GetData2(1, 1).isZero());
    grid.SetStack(true);  // empties the cells
    grid.SetData2(1, 1, Currency::fromInt(300));
    EXPECT_TRUE(view.Stack());
    EXPECT_EQ(view.GetData2(1, 1), Currency::fromInt(300));
}
