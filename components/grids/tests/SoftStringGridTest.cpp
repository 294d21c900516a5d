#include "SoftStringGrid.h"

#include "GridTestSupport.h"

#include <QLineEdit>
#include <gtest/gtest.h>

using namespace gridtest;

namespace {

// Columns 64 wide, rows 24 high, lines of 1 pixel: column c ends at
// 65 c + 64 and row r at 25 r + 24 while nothing is scrolled.
struct SizableGrid : TSoftStringGrid {
    SizableGrid()
    {
        SetColCount(6);
        SetRowCount(8);
        SetFixedCols(1);
        SetFixedRows(1);
        SetSizingOptions(soFixedColSizing | soFixedRowSizing);
    }
};

TEST(SizableGridBands, SettersClampToTheFixedCellsAndTheCounts)
{
    SizableGrid g;
    g.SetFixedRows(2);
    g.SetNoSelectRows(5);
    EXPECT_EQ(g.NoSelectRows(), 2);
    g.SetNoSelectCols(1);
    g.SetNoSelectRows(-3);
    EXPECT_EQ(g.NoSelectRows(), 0);
    EXPECT_EQ(g.NoSelectCols(), 1);
    g.SetNoSelectCols(4);
    EXPECT_EQ(g.NoSelectCols(), 1);  // FixedCols
    g.SetEdgeRows(99);
    EXPECT_EQ(g.EdgeRows(), 8);
    g.SetEdgeCols(99);
    EXPECT_EQ(g.EdgeCols(), 6);
    g.SetEdgeCols(-1);
    EXPECT_EQ(g.EdgeCols(), 0);
    // The fixed sizing options switch the grid's own sizing on, never off.
    EXPECT_TRUE(g.Options() & goColSizing);
    EXPECT_TRUE(g.Options() & goRowSizing);
    g.SetSizingOptions({});
    EXPECT_TRUE(g.Options() & goColSizing);
}

// Where a press finds a boundary: only in the header bands, never at the end
// of an edge cell, and rows need 10 pixels more from the edge bands.
TEST(SizableGridRules, OnlyHeaderBandsOfferBoundaries)
{
    TGridLayout layout;
    layout.Cols.SetCount(6);
    layout.Rows.SetCount(8);
    layout.Cols.SetClientExtent(400);
    layout.Rows.SetClientExtent(300);
    const TGridOptions options = goColSizing | goRowSizing;
    const TSizingOptions sizing = soFixedColSizing | soFixedRowSizing;
    struct Case {
        const char* name;
        SoftGridRules::TBands bands;
        QPoint pos;
        TGridState state;
        int index;
    };
    const Case cases[] = {
        {"column 1 end in the heading row", {}, {129, 5}, gsColSizing, 1},
        {"three pixels before the line", {}, {126, 5}, gsColSizing, 1},
        {"five pixels after it", {}, {134, 5}, gsNormal, -1},
        {"the same boundary in the data area", {}, {129, 60}, gsNormal, -1},
        {"row 2 end in the heading column", {}, {20, 74}, gsRowSizing, 2},
        {"row boundary in the data area", {}, {200, 74}, gsNormal, -1},
        {"column 0 end inside an edge band", {1, 1, 1, 0}, {66, 5}, gsNormal, -1},
        {"column 1 end beside the edge band", {1, 1, 1, 0}, {129, 5}, gsColSizing, 1},
        {"row boundary 8 pixels from the left", {}, {8, 74}, gsNormal, -1},
        {"no header bands at all", {0, 0, 0, 0}, {129, 5}, gsNormal, -1},
    };
    for (const Case& c : cases) {
        const auto hit = SoftGridRules::FindSizing(layout, sizing, options, c.bands, c.pos);
        EXPECT_EQ(hit.State, c.state) << c.name;
        EXPECT_EQ(hit.Index, c.index) << c.name;
    }
    EXPECT_EQ(SoftGridRules::FindSizing(layout, soFixedRowSizing, options, {}, {129, 5}).State, gsNormal);
}

TEST(SizableGridDrag, SizesAreClampedAndPassedOn)
{
    SizableGrid g;
    Show(g);
    int changes = 0;
    g.OnChangeSize = [&] { ++changes; };

    Drag(g, {129, 5}, {65 + 3, 5});
    EXPECT_EQ(g.ColWidths(1), 10);
    EXPECT_EQ(g.GridState(), gsNormal);
    Drag(g, {65 + 10, 5}, {65 + 500, 5});
    EXPECT_EQ(g.ColWidths(1), 200);
    Drag(g, {20, 74}, {20, 50 + 150});
    EXPECT_EQ(g.RowHeights(2), 100);
    EXPECT_EQ(g.SameRowHeight(), 100);
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(g.RowHeights(3), 24);  // nothing passed on without the same-size options
    SavePng(g, QStringLiteral("sizable-grid-dragged.png"));

    // A boundary in the data area is no boundary: the press selects a cell.
    Drag(g, {65 + 200 + 1 + 64, 160}, {65 + 200 + 1 + 20, 160});
    EXPECT_EQ(g.ColWidths(2), 64);
    EXPECT_EQ(changes, 3);
}

TEST(SizableGridDrag, SameSizeReachesOnlyTheCellsItShould)
{
    TGridLayout layout;
    layout.Cols.SetCount(6);
    layout.Rows.SetCount(8);
    layout.Cols.SetClientExtent(400);
    layout.Rows.SetClientExtent(300);
    // A dragged heading column keeps its width to itself.
    auto fixedDrop = SoftGridRules::DropColumn(layout, 0, 80, soSameColSize);
    EXPECT_EQ(fixedDrop.Size, 80);
    EXPECT_EQ(fixedDrop.From, -1);
    auto dataDrop = SoftGridRules::DropColumn(layout, 2, 130 + 50, soSameColSize);
    EXPECT_EQ(dataDrop.Size, 50);
    EXPECT_EQ(dataDrop.From, 1);
    EXPECT_EQ(dataDrop.To, 5);
    EXPECT_TRUE(SoftGridRules::DropColumn(layout, 0, 80, soSameAllColSize).AllCells);
    // Rows above SameRowSizeStartRow keep theirs.
    EXPECT_EQ(SoftGridRules::DropRow(layout, 1, 25 + 40, soSameRowSize, 3).From, -1);
    auto rowDrop = SoftGridRules::DropRow(layout, 3, 75 + 40, soSameRowSize, 3);
    EXPECT_EQ(rowDrop.Size, 40);
    EXPECT_EQ(rowDrop.From, 3);
    EXPECT_EQ(rowDrop.To, 7);

    // On the widget, the owner may change each passed-on height.
    SizableGrid g;
    Show(g);
    g.SetSizingOptions(soFixedRowSizing | soSameRowSize);
    g.SetSameRowSizeStartRow(2);
    g.OnNewRowHeight = [](int row, int& h) {
        if (row == 5) h = 12;
    };
    Drag(g, {20, 74}, {20, 50 + 30});
    EXPECT_EQ(g.RowHeights(1), 24);
    EXPECT_EQ(g.RowHeights(2), 30);
    EXPECT_EQ(g.RowHeights(4), 30);
    EXPECT_EQ(g.RowHeights(5), 12);
    EXPECT_EQ(g.RowHeights(7), 30);
}

TEST(SizableGridDrag, OwnerMayRefuseABoundary)
{
    SizableGrid g;
    Show(g);
    g.OnAllowSizing = [](int, int, int index, TGridState, bool& allow) { allow = index != 1; };
    Drag(g, {129, 5}, {100, 5});
    EXPECT_EQ(g.ColWidths(1), 64);
    Drag(g, {194, 5}, {194 + 30, 5});
    EXPECT_EQ(g.ColWidths(2), 94);
}

TEST(SizableGridDrag, ScrolledRowsResizeTheRowUnderThePointer)
{
    SizableGrid g;
    g.SetRowCount(40);
    Show(g, {400, 200});
    g.SetTopRow(10);
    // Row 10 now shows right under the heading row: it ends at 25 + 24.
    Drag(g, {20, 49}, {20, 25 + 40});
    EXPECT_EQ(g.RowHeights(10), 40);
    EXPECT_EQ(g.RowHeights(2), 24);
}

TEST(SizableGridCursor, BoundariesSplitOtherwiseTheCellRulesDecide)
{
    SizableGrid g;
    Show(g);
    auto cursorAt = [&g](QPoint at) {
        QTest::mouseMove(g.viewport(), at);
        return g.viewport()->cursor().shape();
    };
    EXPECT_EQ(cursorAt({129, 5}), Qt::SplitHCursor);
    EXPECT_EQ(cursorAt({20, 74}), Qt::SplitVCursor);
    g.SetEdgeCols(1);
    EXPECT_EQ(cursorAt({66, 5}), Qt::ArrowCursor);  // the edge column's end: no boundary, a no-select cell
    EXPECT_EQ(cursorAt({160, 110}), Qt::PointingHandCursor);  // no editing option
    g.SetOptions(g.Options() | goEditing);
    EXPECT_EQ(cursorAt({160, 111}), Qt::IBeamCursor);
    g.SetCursorNoEdit(true);
    EXPECT_EQ(cursorAt({160, 110}), Qt::PointingHandCursor);
    g.OnGetCursor = [](int, int, Qt::CursorShape& c) { c = Qt::WaitCursor; };
    EXPECT_EQ(cursorAt({160, 111}), Qt::WaitCursor);
}

TEST(SizableGridSelection, HeaderCellsAndDataCells)
{
    SizableGrid g;
    g.SetFixedRows(2);
    Show(g);
    std::vector<std::pair<int, int>> fixSelects;
    g.OnFixSelect = [&](int c, int r, bool&) { fixSelects.push_back({c, r}); };

    // The no-select bands never take a press.
    Click(g, {20, 5});
    EXPECT_EQ(g.FixCol(), -1);
    EXPECT_TRUE(fixSelects.empty());

    // A heading cell outside them becomes the selected header cell.
    Click(g, {100, 30});  // column 1, row 1
    EXPECT_EQ(g.FixCol(), 1);
    EXPECT_EQ(g.FixRow(), 1);
    EXPECT_FALSE(g.HasCurrent());
    ASSERT_EQ(fixSelects.size(), 1u);

    // While it is selected, moves of the data cell are refused.
    g.SetRow(3);
    EXPECT_FALSE(g.HasCurrent());

    // Keys now move among header cells from the hot cell; Down reaches the
    // first data row and selects that cell.
    QTest::keyClick(&g, Qt::Key_Right);
    EXPECT_EQ(g.FixCol(), 2);
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.FixCol(), -1);
    EXPECT_EQ(g.Col(), 2);
    EXPECT_EQ(g.Row(), 2);

    // Up in the first data row goes back to the header above it.
    QTest::keyClick(&g, Qt::Key_Up);
    EXPECT_EQ(g.FixCol(), 2);
    EXPECT_EQ(g.FixRow(), 1);

    // A click on a data cell selects it again.
    Click(g, {160, 110});  // column 2, row 4
    EXPECT_EQ(g.FixCol(), -1);
    EXPECT_EQ(g.Col(), 2);
    EXPECT_EQ(g.Row(), 4);
    EXPECT_EQ(g.HotRow(), 4);

    // SetCurrent clears only the header coordinates it leaves.
    Click(g, {100, 30});
    g.SetCurrent(3, 1);  // a data column, still a heading row
    EXPECT_EQ(g.FixCol(), -1);
    EXPECT_EQ(g.FixRow(), 1);
}

TEST(SizableGridSelection, WheelMovesTheCurrentRow)
{
    SizableGrid g;
    Show(g);
    g.SetCurrent(2, 3);
    QTest::keyClick(&g, Qt::Key_Down);
    EXPECT_EQ(g.Row(), 4);
    QWheelEvent down(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                     Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.viewport(), &down);
    EXPECT_EQ(g.Row(), 5);
    bool offered = false;
    g.OnMouseWheelDown = [&](Qt::KeyboardModifiers, QPoint, bool& handled) { offered = handled = true; };
    QApplication::sendEvent(g.viewport(), &down);
    EXPECT_TRUE(offered);
    EXPECT_EQ(g.Row(), 5);
}

TEST(SizableGridEditor, ValidCharsDecideWhatTheEditorTakes)
{
    TValidChars none;
    EXPECT_TRUE(none.Accepts(u'a'));
    EXPECT_TRUE(none.Accepts(QChar(0x65E5)));  // 日
    const TValidChars digits = TValidChars::Of(u"0123456789\u00E9");
    EXPECT_TRUE(digits.Accepts(u'7'));
    EXPECT_TRUE(digits.Accepts(QChar(0xE9)));
    EXPECT_FALSE(digits.Accepts(u'x'));
    EXPECT_FALSE(digits.Accepts(QChar(0x65E5)));

    SizableGrid g;
    g.SetOptions(g.Options() | goEditing);
    g.SetInplaceEditorColor(0x00FFFF);
    g.SetInplaceEditorMaxLength(4);
    g.SetValidChars(TValidChars::Of(u"0123456789"));
    Show(g);
    g.SetCurrent(1, 1);
    QTest::keyClicks(&g, QStringLiteral("a"));
    EXPECT_FALSE(g.EditorMode());  // a refused key opens no editor
    QTest::keyClicks(&g, QStringLiteral("1"));
    ASSERT_TRUE(g.EditorMode());
    TInplaceEdit* editor = g.InplaceEditor();
    QTest::keyClicks(editor, QStringLiteral("2x3y456"));
    EXPECT_EQ(editor->text(), QStringLiteral("1234"));  // letters refused, then the length limit
    EXPECT_EQ(editor->palette().color(QPalette::Base), QColor(255, 255, 0));
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_FALSE(g.EditorMode());
    EXPECT_EQ(g.Cells(1, 1), QStringLiteral("1234"));
}

TEST(SizableGridCells, OutOfRangeIsAClearError)
{
    SizableGrid g;
    EXPECT_THROW(g.Cells(6, 0), EGridError);
    EXPECT_THROW(g.SetCells(-1, 0, QStringLiteral("x")), EGridError);
    EXPECT_THROW(g.ColWidths(6), EGridError);
    EXPECT_THROW(g.SetCurrent(0, 8), EGridError);
    EXPECT_THROW(g.SetFixedCols(6), EGridError);
    try {
        g.Cells(9, 2);
        FAIL();
    } catch (const EGridError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("列 9"))) << e.what();
    }
    g.InvalidateCell(99, 99);  // a repaint request outside the grid is ignored
    g.SetCells(2, 3, QStringLiteral("kept"));
    g.SetColCount(4);
    EXPECT_EQ(g.Cells(2, 3), QStringLiteral("kept"));
}

}  // namespace
