#pragma once
// The journal lines of a merge, last of the table mergers. Changed phone
// lines of single and scheduled entries overwrite older PC lines; new ones
// are inserted under new keys with a mapping row; the lines of every
// voucher whose phone version won replace the PC lines of that voucher
// (lines the phone no longer has are deleted softly). Categories, vouchers
// and the item, shop and person (found by name) are mapped to the PC's. The
// automatic repayments of every card month touched are recomputed once at
// the end, and the item-use list gains the pairs the lines show. The counts
// of changed and added lines are what the user is asked to accept.
#include "DatMod.h"
#include "Merge.h"

#include <QHash>
#include <QSet>

#include <set>
#include <utility>

class TMergeSiwake : public TMerge {
public:
    explicit TMergeSiwake(TDatModMerge& inMod);

    // The latest phone UPDATETIME taken over; invalid when none. Changed
    // lines are filtered by the driver's last update time, not by
    // inLastUpdateTime; new ones are taken whatever their time.
    QDateTime MergeSiwake(int inRelationNo, int inSyncRev, const QDateTime& inLastUpdateTime,
                          zk::ds::TClientDataSet& inChildData);

    int SiwakeUpdateCount() const { return FUpdateCount; }
    int SiwakeInsertCount() const { return FInsertCount; }

private:
    QDateTime updatePass(int inRelationNo, int inSyncRev);
    QDateTime insertPass(int inRelationNo, int inSyncRev);
    QDateTime voucherPass(int inRelationNo, int inSyncRev);
    void numberScheduledGroups();
    // The rows of the statement in FSQL, edited without a change log.
    std::unique_ptr<zk::ds::TClientDataSet> openWorkingSet(int inRelationNo, int inSyncRev);
    // The phone lines above the mark that a merge of this relation and
    // revision took already: (CHILD_NO, IDENTKEY).
    QSet<std::pair<int, qint64>> mappedLines(int inRelationNo, int inSyncRev);
    // What the passes need to know of the phone lines staged, read from
    // them before they go into the scratch table: whether they name an
    // item, a shop or a person, the groups of their scheduled lines, and
    // whether one names a category new from the phone.
    void readPhoneLines(zk::ds::TClientDataSet& lines);
    // The PC's codes of the item, shop and person names of the staged
    // lines, read once for the passes (per kind, when a line has one).
    void readNameCodes();
    void reloadCategories();
    void recordItemUse();
    // Drops the rows of omitted vouchers, maps categories and voucher
    // numbers and fills in the item, shop and person codes from the names;
    // the working set's log is merged afterwards.
    void prepare(zk::ds::TClientDataSet& set, bool dropOmitted);
    void addCardMonths(zk::ds::TClientDataSet& set, bool all);
    // The PC lines the statement names, in SiwakeClt.
    void openPcLines(const QString& sql, int inRelationNo, int inSyncRev);
    void applyPcLines();

    zk::ds::TClientDataSet& SiwakeClt;
    TCreditAutoPayList FPayList;
    QHash<QString, int> FItemCodes, FShopCodes, FPersonCodes;
    bool FPhoneNamed[3] = {};  // a line names an item, a shop, a person
    std::set<int> FScheduledGroups;
    bool FPhoneCategoryUsed = false;
    int FUpdateCount = 0;
    int FInsertCount = 0;
};
