#pragma once
// The rules of the tree money grid that decide what a user sees and what a
// click does, apart from any widget: the indent of a category, the colours
// a cell takes from the colour set, the weight and colour of its text, and
// what a click in the category columns does to a node.
#include "GridColorSet.h"
#include "GridRowNode.h"
#include "GridTypes.h"

#include <optional>

namespace ExpandGridRules {

// Round half to even, as the indent needs.
int RoundHalfEven(double value);

// The indent of a category row: 0 without images, node or record, or for
// node types up to 20; otherwise Round(w) + Trunc(Round(w) × max(0, level −
// indentOffset) × 0.65).
int NodeIndent(const IGridRowNode* node, double w, bool hasImages, int indentOffset);

// A cell's colours before the owner's colour event.
struct TCellColors {
    TColor Font = 0;
    TColor Pen = 0;
    TColor Brush = 0;
    TColor BrushEnd = 0;
    // Fixed and selected cells are drawn as a vertical gradient from Brush
    // to BrushEnd; the others are filled with Brush.
    bool Gradient = false;
    friend bool operator==(const TCellColors&, const TCellColors&) = default;
};
// Fixed cells: ccFix, ccFixEnd, ccFixGridLine, ccFixFont. Other cells take
// the ccGridLine pen and by state: not selected ccOdd / ccEven with ccFont;
// selected and focused the ccSelected roles; selected without the focus the
// ccOffSelected roles.
TCellColors CellColors(const TGridColorSet& set, TGridDrawState state, int row);

// Text weight and colour; no colour keeps the one the cell had.
struct TTextStyle {
    bool Bold = false;
    std::optional<TColor> Color;
};
// `node` is the row's node (null for unbound rows); `dataRow` is false for
// heading rows. A data row whose node has children, or whose record is an
// account class (40) or user group (50), is a category row: bold in
// ccBunruiFont. Other bound data rows are plain, in ccFixFont on fixed cells
// and ccFont elsewhere. Heading and unbound rows are bold for node types 20
// to 50. A selected cell takes the selection text colour.
TTextStyle TextStyle(const TGridColorSet& set, const IGridRowNode* node, bool dataRow, TGridDrawState state);

// What a press in a category column of a data row does.
enum class TCategoryClick {
    PassOn,  // not a category cell: the press goes on as usual
    Ignore,  // a heading-like category (type 30 or below): no selection either
    Toggle,  // the node opens or closes, then the press goes on
    Select,  // a category without children: the press goes on
};
// `modeNode` is the record's node in the grid's tree (the row's node when
// it has none there).
TCategoryClick CategoryClick(const IGridRowNode* modeNode, bool categoryColumn, bool dataRow);

// The node of a row's record in the grid's tree, or the row's node.
IGridRowNode* ModeNode(IGridRowNode* node, TGridTreeMode mode);

}  // namespace ExpandGridRules
