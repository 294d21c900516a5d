/*
 * Decides indent, colours, text style and click effect for the tree grid. The functions keep no
 * state and work from their arguments alone, so they can be called in any order and without a
 * widget. A press first goes through ModeNode, whose result CategoryClick then judges.
 */
#include "ExpandGridRules.h"

#include <algorithm>
#include <cmath>

namespace ExpandGridRules {

using R = GridColorRole;

int RoundHalfEven(double value)
{
    const double floor = std::floor(value);
    const double diff = value - floor;
    if (diff > 0.5) return int(floor) + 1;
    if (diff < 0.5) return int(floor);
    // A tie goes to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
    return (int(floor) % 2 == 0) ? int(floor) : int(floor) + 1;
}

int NodeIndent(const IGridRowNode* node, double w, bool hasImages, int indentOffset)
{
    if (!hasImages || !node || !node->Data() || node->NodeType() <= GridNodeType::Top) return 0;
    const int unit = RoundHalfEven(w);
    const int deeper = std::max(0, node->Level() - indentOffset);
    // The unit is rounded before it is scaled, and the extra part is cut off. With w 13.5, level 4
    // and offset 2: unit 14, deeper 2, 14 * 2 * 0.65 = 18.2, so the indent is 14 + 18 = 32.
    return unit + int(std::trunc(double(unit) * deeper * 0.65));
}

TCellColors CellColors(const TGridColorSet& set, TGridDrawState state, int row)
{
    auto c = [&set](R role) { return GridColor(set, role); };
    // Tested first, so a fixed cell keeps its heading colours even when selected. The braces here
    // and below fill TCellColors by position, so its field order matters.
    if (state & gdFixed) return {c(R::FixFont), c(R::FixGridLine), c(R::Fix), c(R::FixEnd), true};
    TCellColors colors;
    colors.Pen = c(R::GridLine);
    if (!(state & gdSelected)) {
        // The row number counts heading rows: with one of them, the first data row is row 1 and
        // takes Odd.
        colors.Brush = colors.BrushEnd = c((row % 2) ? R::Odd : R::Even);
        colors.Font = c(R::Font);
    } else if (state & gdFocused) {
        colors = {c(R::SelectedFontColor), colors.Pen, c(R::SelectedColor), c(R::SelectedEndColor), true};
    } else {
        colors = {c(R::OffSelectedFontColor), colors.Pen, c(R::OffSelectedColor), c(R::OffSelectedEndColor), true};
    }
    return colors;
}

TTextStyle TextStyle(const TGridColorSet& set, const IGridRowNode* node, bool dataRow, TGridDrawState state)
{
    TTextStyle style;
    const bool fixed = state & gdFixed;
    const bool selected = state & gdSelected;
    // A node without a record counts as type 0, which is outside the bold ranges below.
    const int type = (node && node->Data()) ? node->NodeType() : 0;
    if (dataRow && node) {
        const bool category = node->HasChildren() || type == GridNodeType::AccountClass || type == GridNodeType::UserGroup;
        style.Bold = category;
        if (!selected) style.Color = GridColor(set, category ? R::BunruiFont : fixed ? R::FixFont : R::Font);
    } else {
        style.Bold = node && type >= GridNodeType::Top && type <= GridNodeType::UserGroup;
        if (fixed)
            style.Color = GridColor(set, R::FixFont);
        else if (!selected)
            style.Color = GridColor(set, R::Font);
    }
    // Overrides the colour chosen above but leaves Bold. A bound data cell that is both fixed and
    // selected ends with no colour.
    if (selected && !fixed)
        style.Color = GridColor(set, (state & gdFocused) ? R::SelectedFontColor : R::OffSelectedFontColor);
    return style;
}

TCategoryClick CategoryClick(const IGridRowNode* modeNode, bool categoryColumn, bool dataRow)
{
    if (!categoryColumn || !dataRow || !modeNode || !modeNode->Data()) return TCategoryClick::PassOn;
    // Comes before the children test, so these types do not toggle even when they have children.
    if (modeNode->NodeType() <= GridNodeType::Group) return TCategoryClick::Ignore;
    return modeNode->HasChildren() ? TCategoryClick::Toggle : TCategoryClick::Select;
}

IGridRowNode* ModeNode(IGridRowNode* node, TGridTreeMode mode)
{
    // Null comes back for a null node alone, so callers that have checked the node can use the
    // result directly.
    if (!node) return nullptr;
    IGridRowNode* own = node->TreeNode(mode);
    return own ? own : node;
}

}  // namespace ExpandGridRules
