#pragma once
// What a tree money grid needs of the node a row shows. The book's
// category tree (TNode holding a THimokuData) is adapted to this by the book
// core; components cannot see the core, and screens that show other trees
// can adapt theirs the same way.
//
// The grid holds its rows' nodes as weak references: an adapter owned by a
// shared_ptr that goes away with its tree leaves the row unbound instead of
// pointing at a freed node. After rebuilding a tree, tell the grid
// (TExpandCurrencyGrid::TreeRebuilt) so the rows are bound again.
#include <cstdint>
#include <memory>

// Which of a category's three trees holds the expanded state a grid shows;
// the values are those of the book's THimokuTreeMode (hmMain, hmSimu, hmFixb).
enum class TGridTreeMode : std::uint8_t { Main = 0, Simu = 1, Fixb = 2 };

// Node types of the category tree (HIMOKU.NODETYPE).
namespace GridNodeType {
inline constexpr int Root = 10;
inline constexpr int Top = 20;        // 収入, 支出, 口座
inline constexpr int Group = 30;      // asset or liability group
inline constexpr int AccountClass = 40;
inline constexpr int UserGroup = 50;
inline constexpr int UserItem = 60;
}  // namespace GridNodeType

class IGridRowNode {
public:
    virtual ~IGridRowNode() = default;

    virtual int Level() const = 0;
    virtual bool HasChildren() const = 0;
    virtual bool Expanded() const = 0;
    virtual void SetExpanded(bool expanded) = 0;
    virtual IGridRowNode* Parent() const = 0;
    // The record the node carries (a category), or null. Two nodes of one
    // category, in different trees, carry the same record.
    virtual const void* Data() const = 0;
    // The node type of the record; only asked when Data() is not null.
    virtual int NodeType() const = 0;
    // The record's node in one of its trees (MainNode, SimuNode, FixbNode),
    // or null when it has none there.
    virtual IGridRowNode* TreeNode(TGridTreeMode mode) const = 0;
};

using TGridRowNodeRef = std::weak_ptr<IGridRowNode>;
