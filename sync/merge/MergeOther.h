#pragma once
// The item, shop and person names of a merge: each phone name the PC book
// has no user row of (compared as the book compares texts, trailing blanks
// aside; deleted rows included) is registered through the book's
// get-or-create routines inside the merge transaction, in the order of the
// phone codes. Which names are new is decided from the PC names read once,
// not by a scratch table in the book. Codes of the phone are never taken over.
#include "Merge.h"

class TMergeOther : public TMerge {
public:
    using TMerge::TMerge;
    void MergeHinmei(zk::ds::TClientDataSet& inChildData);
    // Table 5 shops, 6 persons; any other number does nothing.
    void MergeShopPerson(int inTableNo, zk::ds::TClientDataSet& inChildData);

private:
    void merge(int inTableNo, zk::ds::TClientDataSet& inChildData);
};
