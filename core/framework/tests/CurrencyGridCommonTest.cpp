/*
 * Checks how a grid cell gets its pen, brush and font colours, and how a numbered colour scheme is
 * put on a grid. The drawing tests give CurrencyGridDrawColor a cell, a state and a fake row node,
 * then compare the colours it leaves with a table and with what the handler saw on the way. The
 * scheme test first installs a shared look through SetGridLook and then applies schemes to fresh
 * grids, so the look must be in place before SetGridColorScheme runs. Marker colours that differ
 * from one another show which source a colour came from.
 */
#include "CurrencyGridCommon.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// A row node carrying a category of one kind, or nothing.
class TFakeRow final : public IGridRowNode {
public:
    // Keeps the bare pointer without owning it, so the category must outlive the row. Null is
    // allowed and makes a node that exists but has no category.
    explicit TFakeRow(const THimokuData* data) : m_data(data) {}
    int Level() const override { return 1; }
    bool HasChildren() const override { return false; }
    bool Expanded() const override { return true; }
    void SetExpanded(bool) override {}
    IGridRowNode* Parent() const override { return nullptr; }
    const void* Data() const override { return m_data; }
    // The kind is read from the category at each call; without a category it is 0 instead of a
    // read through null.
    int NodeType() const override { return m_data ? m_data->NodeType : 0; }
    IGridRowNode* TreeNode(TGridTreeMode) const override { return nullptr; }

private:
    const THimokuData* m_data;
};

// Every role a colour of its own: 0x100 + role.
TGridColorSet numberedSet()
{
    // Value-initialised and then filled by index, so the role with index 5 gets 0x105 and a
    // mixed-up role shows as a wrong number.
    TGridColorSet set{};
    for (std::size_t i = 0; i < set.size(); ++i) set[i] = quint32(0x100 + i);
    return set;
}

// All three lie below 0x100, so a colour the call left alone can't be mistaken for one taken from
// numberedSet.
constexpr TColor F0 = 1, P0 = 2, B0 = 3;  // colours before the call
// Repeats the formula of numberedSet, so the expected colours can stand in a constexpr table
// without asking a grid for them.
constexpr TColor C(TGridColors role) { return 0x100 + role; }

TEST(CurrencyGridCommon, DrawColorRulesByStateCellAndNodeKind)
{
    constexpr int NoNode = -1;
    constexpr TGridDrawState none{}, fixed = gdFixed, selected = gdSelected,
                             selectedFixed = TGridDrawState(gdSelected | gdFixed);
    // Pen and brush are the colours expected after the call, and P0 or B0 there means "left as it
    // was". For example, a plain data cell with kind 40 takes ccFixGridLine as pen and ccFixBunrui
    // as brush, while the same kind in fixed column 0 keeps 2 and 3.
    const struct {
        const char* name;
        TGridDrawState state;
        int col, row, kind;
        TColor pen, brush;
    } cases[] = {
        {"selected category row", selected, 2, 3, 40, P0, B0},
        {"selected fixed cell", selectedFixed, 1, 1, 20, P0, B0},
        {"data cell without node", none, 2, 3, NoNode, P0, C(ccFix)},
        {"data cell, top classification", none, 2, 3, 20, C(ccFixGridLine), C(ccFix)},
        {"data cell, account class", none, 2, 3, 40, C(ccFixGridLine), C(ccFixBunrui)},
        {"data cell, user group", none, 2, 3, 50, C(ccFixGridLine), C(ccBunrui)},
        {"data cell, group of kind 30", none, 2, 3, 30, P0, B0},
        {"data cell, category", none, 2, 3, 60, P0, B0},
        {"fixed cell without node", fixed, 1, 3, NoNode, P0, C(ccFix)},
        {"fixed cell, top classification", fixed, 1, 3, 20, P0, C(ccFix)},
        {"fixed cell, account class", fixed, 1, 3, 40, P0, C(ccFixBunrui)},
        {"fixed cell, user group", fixed, 1, 3, 50, P0, C(ccBunrui)},
        {"fixed cell, category on odd row", fixed, 1, 3, 60, P0, C(ccFixOdd)},
        {"fixed cell, category on even row", fixed, 1, 4, 60, P0, C(ccFixEven)},
        {"fixed cell, group of kind 30 on even row", fixed, 2, 2, 30, P0, C(ccFixEven)},
        {"fixed column 0 keeps its colours", fixed, 0, 3, 40, P0, B0},
        {"fixed row 0 keeps its colours", fixed, 2, 0, 40, P0, B0},
    };
    // One grid serves all the cases; the colours under test live in locals that are set afresh for
    // each case.
    TExpandCurrencyGrid grid;
    grid.SetGridlColor(numberedSet());
    for (const auto& c : cases) {
        THimokuData data;
        // NoNode is -1 and becomes 0 here just to have a valid kind; no row is built for that
        // case, so the value isn't read.
        data.NodeType = THimokuNodeType(c.kind < 0 ? 0 : c.kind);
        // TFakeRow has no default constructor, so the optional stays empty until a row is wanted.
        // It is declared after data and therefore goes away before the category it points to.
        std::optional<TFakeRow> node;
        if (c.kind != NoNode) node.emplace(&data);
        TColor font = F0, pen = P0, brush = B0;
        int calls = 0;
        const THimokuData* seen = nullptr;
        CurrencyGridDrawColor(grid, c.col, c.row, node ? &*node : nullptr, c.state,
                              [&](int col, int row, const THimokuData* d, TColor& f, TColor& p, TColor& b) {
                                  ++calls;
                                  seen = d;
                                  EXPECT_EQ(col, c.col) << c.name;
                                  EXPECT_EQ(row, c.row) << c.name;
                                  // The same expected values are checked here and again after the
                                  // call. Together they show that the common colours are set
                                  // before the handler runs and aren't changed after it.
                                  EXPECT_EQ(p, c.pen) << c.name << ": the handler sees the common colours";
                                  EXPECT_EQ(b, c.brush) << c.name;
                                  f = 7;
                              },
                              font, pen, brush);
        // True for the selected fixed cell as well, since the flag is tested by mask and not by
        // equality.
        const bool isSelected = bool(c.state & gdSelected);
        EXPECT_EQ(pen, c.pen) << c.name;
        EXPECT_EQ(brush, c.brush) << c.name;
        EXPECT_EQ(calls, isSelected ? 0 : 1) << c.name;
        // The handler writes 7 to the font and nothing else does, so F0 in a selected cell is a
        // second sign that the handler was skipped.
        EXPECT_EQ(font, isSelected ? F0 : 7) << c.name;
        // Null has two causes here: a selected cell never reaches the handler, and a cell without
        // a node reaches it with no category.
        EXPECT_EQ(seen, isSelected || c.kind == NoNode ? nullptr : &data) << c.name;
    }
}

TEST(CurrencyGridCommon, ANodeWithoutItsCategoryIsAnAssertion)
{
    TExpandCurrencyGrid grid;
    // Unlike a null row, which the table above accepts, this row exists and has null data.
    const TFakeRow empty(nullptr);
    // The selected state is included because the check must come before the early way out that
    // selected cells take.
    for (const TGridDrawState state : {TGridDrawState{}, TGridDrawState(gdFixed), TGridDrawState(gdSelected)}) {
        TColor f = F0, p = P0, b = B0;
        EXPECT_THROW(CurrencyGridDrawColor(grid, 1, 1, &empty, state, nullptr, f, p, b), zk::EAssertionFailed);
        EXPECT_EQ(b, B0);
    }
}

TEST(CurrencyGridCommon, SchemesTakeTheLookColourSets)
{
    TGridLook look;
    for (std::size_t i = 0; i < look.ColorSets.size(); ++i) {
        look.ColorSets[i] = numberedSet();
        // Gives each set its own odd-row colour, 0x10000 + ccOdd for the first and 0x30000 + ccOdd
        // for the third. The sets are otherwise equal, so this is what exposes a scheme that picks
        // its neighbour's set.
        look.ColorSets[i][ccOdd] = 0x10000 * quint32(i + 1) + ccOdd;
    }
    look.ContentColor = 0x123456;
    look.GridLineColor = 0x654321;
    look.SelectedColor = 0x0000AA;
    look.OffSelectedColor = 0x0000BB;
    QPixmap image(9, 9);
    image.fill(Qt::black);
    look.NodeImages = {image, image};
    SetGridLook(look);

    for (int scheme = 1; scheme <= 6; ++scheme) {
        for (const bool images : {true, false}) {
            TExpandCurrencyGrid grid;
            // Starts with the grid-line options switched on, so the later check for goEditing
            // alone proves that the scheme removes them and leaves other options in place.
            grid.SetOptions(GridLineOptions | goEditing);
            SetGridColorScheme(grid, scheme, images);
            // Schemes count from 1 and the array from 0, so scheme 6 uses index 5.
            const TGridColorSet& set = look.ColorSets[std::size_t(scheme - 1)];
            EXPECT_EQ(grid.GridlColor(), set) << scheme;
            EXPECT_EQ(grid.RowOddColor(), set[ccOdd]) << scheme;
            EXPECT_EQ(grid.RowEvenColor(), set[ccEven]) << scheme;
            EXPECT_EQ(grid.FixedColor(), set[ccFix]) << scheme;
            EXPECT_EQ(grid.HotTrackColor(), set[ccFixHotTrack]) << scheme;
            EXPECT_EQ(grid.Color(), 0x123456u) << scheme;
            EXPECT_EQ(grid.HotSelColor(), 0x0000AAu) << scheme;
            EXPECT_EQ(grid.SelColor(), 0x0000BBu) << scheme;
            EXPECT_EQ(grid.CharVOffset(), 1) << scheme;
            EXPECT_EQ(grid.HasImages(), images) << scheme;
            EXPECT_EQ(grid.Options(), TGridOptions(goEditing)) << scheme;
            EXPECT_FALSE(grid.Ctl3D()) << scheme;
            EXPECT_EQ(grid.FixCellStyle(), fsRect) << scheme;
            // Has to hold before the handler is called below, hence an assertion that ends the
            // test.
            ASSERT_TRUE(grid.OnDrawColor) << scheme;
            TColor f = F0, p = P0, b = B0, e = B0;
            grid.OnDrawColor(1, 1, {}, f, p, b, e);
            EXPECT_EQ(p, 0x654321u) << "the default handler draws the shared grid line";
            EXPECT_EQ(b, B0);
        }
    }

    // A scheme outside 1 to 6 keeps the grid's colours; a handler of the
    // grid's own is kept.
    TExpandCurrencyGrid grid;
    const TGridColorSet before = grid.GridlColor();
    int own = 0;
    grid.OnDrawColor = [&](int, int, TGridDrawState, TColor&, TColor&, TColor&, TColor&) { ++own; };
    // Images are asked for on purpose: with an unknown scheme the request is expected to have no
    // effect either.
    SetGridColorScheme(grid, 7, true);
    EXPECT_EQ(grid.GridlColor(), before);
    EXPECT_FALSE(grid.HasImages());
    TColor f = F0, p = P0, b = B0, e = B0;
    grid.OnDrawColor(1, 1, {}, f, p, b, e);
    // Exactly one call, the one made just above, so setting the scheme neither replaced the
    // handler nor ran it.
    EXPECT_EQ(own, 1);
    EXPECT_EQ(p, P0);
}

}  // namespace
