#pragma once
// The receipt vouchers of a merge (voucher headers of style 2). Decides
// voucher by voucher whose version wins: a phone version changed since the
// last merge and later than the PC's overwrites the PC header and its lines
// follow it (the voucher list "merge"); otherwise the PC version stays and
// the phone's changes to the voucher and its lines are dropped (the list
// "omit"). New phone vouchers get new PC numbers and a mapping row. Builds
// the voucher map (phone number to PC number) that the line merger applies.
#include "Merge.h"

class TMergeSiwakeHeader : public TMerge {
public:
    using TMerge::TMerge;
    // The latest phone UPDATETIME taken over; invalid when none.
    QDateTime MergeSiwakeHeader(int inRelationNo, int inSyncRev, zk::ds::TClientDataSet& inChildData,
                                const QDateTime& inLastUpdateTime);

private:
    QDateTime updatePass(int inRelationNo, int inSyncRev);
    QDateTime insertPass(int inRelationNo, int inSyncRev);
    void mapCategories(zk::ds::TClientDataSet& set);
};
