#pragma once
// What the table mergers of a merge share: the loader that writes rows into
// the PC book inside the merge transaction, and the base of the mergers with
// its services (a statement's rows with the merge's parameters, a dataset
// into a table, the latest UPDATETIME of a dataset, dropping listed rows).
#include "Query.h"
#include "Transaction.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class ISyncProgress;
class TDatModMerge;
namespace zk::db {
class Connection;
}
namespace zk::ds {
class TClientDataSet;
}

// Rows into a table of the PC book by one prepared statement: INSERT, or
// UPDATE OR INSERT ... MATCHING the given key columns. Every column of the
// table that the dataset has is written, each value a parameter. Runs on the
// caller's transaction and never commits. While rows go in, the progress bar
// shows the percent done (made visible when it is hidden).
class TMergeLoader {
public:
    TMergeLoader(zk::db::Connection& connection, zk::db::Transaction& transaction, ISyncProgress& progress);

    // Every row of the dataset, from its first; returns the rows written.
    // Columns named in leaveOut (upper case) are not written.
    int Insert(const QString& table, zk::ds::TClientDataSet& dataSet, const QStringList& leaveOut = {});
    int UpdateOrInsert(const QString& table, zk::ds::TClientDataSet& dataSet, const QStringList& matching);

    // The bar: shown once a load starts, hidden again by the caller.
    bool ProgressShown() const { return FShown; }
    void HideProgress();

private:
    int load(const QString& table, zk::ds::TClientDataSet& dataSet, const QStringList& matching,
             const QStringList& leaveOut = {});
    // The table's columns that are NULL when an INSERT leaves them out, upper
    // case; read once per table and loader.
    const QSet<QString>& plainColumns(const QString& table);
    void progress(int percent);

    zk::db::Connection& FConnection;
    zk::db::Transaction& FTransaction;
    ISyncProgress& FProgress;
    bool FShown = false;
    int FLastPercent = -1;
    std::map<QString, QSet<QString>> FPlainColumns;
};

// A name as the book compares names of the UTF8 character set in its default
// collation: by their bytes, the shorter padded with blanks. So two names
// are equal exactly when their bytes without trailing blanks are.
QByteArray MergeNameKey(QByteArray utf8);

// The base of the table mergers: one instance per table and merge.
class TMerge {
public:
    explicit TMerge(TDatModMerge& inMod);
    virtual ~TMerge();
    TMerge(const TMerge&) = delete;
    TMerge& operator=(const TMerge&) = delete;

protected:
    // The rows of a statement on the merge transaction. It gets RELATION_NO
    // and SYNC_REV, UPDATETIME when it names that parameter, and ReceiptNo
    // when inReceiptNo is not -1 and it names that parameter.
    std::unique_ptr<zk::ds::TClientDataSet> OpenMergeData(const QString& inSql, int inRelationNo, int inReceiptNo,
                                                          const QDateTime& inUpdateTime, int inSyncRev);
    // Empties the table first when asked, then inserts every row of the
    // dataset through the loader (without the columns in inLeaveOut); the
    // dataset is closed in every case.
    void LoadTable(const QString& inTableName, zk::ds::TClientDataSet& inDataSet, bool inEmptyFirst,
                   const QStringList& inLeaveOut = {});
    // The largest UPDATETIME of the rows; invalid when there are none.
    static QDateTime GetMaxUpdateTime(zk::ds::TClientDataSet& inDataSet);
    // Deletes every row whose key field holds a listed value.
    static void DeleteListed(zk::ds::TClientDataSet& inDataSet, const QList<int>& inList, const QString& inKeyField);
    // One statement on the merge transaction, its values bound by name.
    void Exec(const QString& sql, const QVariantMap& params = {});
    // Whether NAME of the table and of the scratch table the merge used to
    // compare its names in are both UTF8 in the default collation, as in
    // every book this system makes: then MergeNameKey decides as the book
    // would. Otherwise the mergers ask the book name by name.
    bool NamesCompareAsBytes(const QString& inTable, const QString& inScratchTable);
    // Takes n consecutive new keys from the sequence of a table (1
    // SIWAKE_HEADER, 2 SIWAKE) in one step; returns the first. The numbers
    // are those n calls of GetAutoIncNo would give.
    int TakeKeys(int inTableNo, int n);

    TDatModMerge& FMod;
    QStringList FSQL;
    QList<int> FDelList;

private:
    // The key statements of the two sequences, prepared on first use and
    // kept for the merger: the line merger takes keys once per voucher, and
    // preparing the statement cost far more than running it.
    std::unique_ptr<zk::db::Query> FKeyQuery[2];
};
