#pragma once
// The categories of a merge: every user item made on the phone (above the
// category high-water mark, node type 60, not merged before) becomes the PC
// category of the same name, node type and class that no earlier merge took,
// or is added under a new code. The category map (phone code to PC code)
// that the voucher and line mergers apply is built on the way. Changes the
// phone made to categories the PC book already had are not taken over.
// The phone rows are matched in memory against the pair's mapping rows and
// the PC categories grouped once by the book; names compare as the book
// compares them.
#include "Merge.h"

class TMergeHimoku : public TMerge {
public:
    using TMerge::TMerge;
    // The latest UPDATETIME of the phone categories considered; invalid
    // when there were none. inLastUpdateTime does not restrict them.
    QDateTime MergeHimoku(int inRelationNo, int inSyncRev, zk::ds::TClientDataSet& inChildData,
                          const QDateTime& inLastUpdateTime);
};
