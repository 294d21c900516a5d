#pragma once
// The merge of a phone book that came back into the registered PC book it
// was made from. The driver reads the phone book, chooses the PC book,
// decides from the sync bookkeeping (MERGED_DB, RELATION) whether the phone
// book belongs to it and is new, asks the user, keeps a safety copy of the
// PC book and then, in one transaction of the PC book, runs the table
// mergers (categories, names, voucher headers, journal lines), records the
// pair and lets the user keep or drop the result by its counts. The phone
// book is only read.
//
// Every question goes through the prompt (platform/base/Prompt.h); the book
// chooser can be replaced (tests answer it). Main thread only.
#include "SyncProgress.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class TDatMod;
class TDatModMerge;
class TMergeLoader;
namespace zk::ds {
class TClientDataSet;
class TDataSetProvider;
}

namespace MergeText {
inline const QString ConnectingChild = QStringLiteral("スマホデータに接続中");
inline const QString LoadingChild = QStringLiteral("スマホデータロード中");
inline const QString BackingUp = QStringLiteral("親家計簿をバックアップ中");
inline const QString ConnectingParent = QStringLiteral("親データに接続中");
inline const QString CheckingStatus = QStringLiteral("ステータス確認");
inline const QString LoadingRelation = QStringLiteral("リレーションロード");
inline const QString MergingHimoku = QStringLiteral("費目マージ中");
inline const QString MergingHinmei = QStringLiteral("品名マージ中");
inline const QString MergingShop = QStringLiteral("店名マージ中");
inline const QString MergingPerson = QStringLiteral("使用者マージ中");
inline const QString MergingHeader = QStringLiteral("仕訳ヘッダーマージ中");
inline const QString MergingSiwake = QStringLiteral("仕訳マージ中");
inline const QString Done = QStringLiteral("マージ完了");
inline const QString Cancelled = QStringLiteral("マージは取り消されました");

inline const QString NoBook = QStringLiteral("選択できる家計簿がありません。");
inline const QString NotUsed = QStringLiteral("このデータはまだ使用されていないようです。");
inline const QString OtherParent =
    QStringLiteral("この統合先はスマホの親元データとは異なります。\r\n強行して統合を試みることもできますが、実行しますか？  ");
inline const QString ReallyExecute = QStringLiteral("本当に実行します？！\r\nやっぱりやめておく。 ");
inline const QString NoHistory = QStringLiteral(
    "統合情報が見つかりません\r\n\r\nデータが親子関係にないか、復元により巻き戻されたデータです。\r\n"
    "強行するとすべてのデータが取り込まれますので、データが激しく重複する危険性があります。\r\n実行しますか？  ");
inline const QString OnlyEntries = QStringLiteral(
    "警告！！\r\n\r\nスマホから取込まれるのは単品入力とレシート入力のデータだけです。 \r\n"
    "請求書入力など他のモードのデータは取り込まれません。 \r\n"
    "このため、統合後のデータをスマホに書き戻すと、他のモードのデータは失われます。 \r\n\r\nそれでも実行しますか？  ");
inline const QString AlreadyMerged = QStringLiteral("このデータはすでに同期されているか、古いデータです。\r\n\r\n");
inline const QString OtherTerminal = QStringLiteral(
    "このデータは他の端末で使用され、すでに同期された形跡があります。\r\n実行するとデータが2重になる危険性があります。\r\n"
    "強行して統合を試みることもできますが、実行しますか？  ");
inline const QString ReallyExecute2 = QStringLiteral("本当に実行しますか？\r\nやっぱりやめておく ");
inline const QString RevisionWithoutHistory = QStringLiteral(
    "このデータはすでに同期された形跡がありますが、親のデータには履歴が残っていません。\r\n"
    "復元によりデータを過去に戻した可能性があります。\r\n実行するとデータが2重になる危険性があります。\r\n"
    "強行して統合を試みることもできますが、実行しますか？  ");
inline const QString NothingTaken = QStringLiteral("取込まれたデータはありません。");
inline const QString BadRecDate = QStringLiteral("読込データの作成日時が正しくありません。: ");
}  // namespace MergeText

// The mergers of voucher headers and journal lines. The driver calls them
// at their place in the merge, inside its transaction; tests put their own
// in place of the built-in ones.
class IMergeLines {
public:
    virtual ~IMergeLines() = default;
    // The latest phone UPDATETIME taken over; invalid when none.
    virtual QDateTime MergeSiwakeHeader(TDatModMerge& mod, int inRelationNo, int inSyncRev,
                                        zk::ds::TClientDataSet& inChildData, const QDateTime& inLastUpdateTime) = 0;
    // The same; also gives the journal lines updated and inserted.
    virtual QDateTime MergeSiwake(TDatModMerge& mod, int inRelationNo, int inSyncRev,
                                  zk::ds::TClientDataSet& inChildData, const QDateTime& inLastUpdateTime,
                                  int& outUpdateCount, int& outInsertCount) = 0;
};

class TNoMergeLines : public IMergeLines {
public:
    QDateTime MergeSiwakeHeader(TDatModMerge&, int, int, zk::ds::TClientDataSet&, const QDateTime&) override
    {
        return {};
    }
    QDateTime MergeSiwake(TDatModMerge&, int, int, zk::ds::TClientDataSet&, const QDateTime&, int& outUpdateCount,
                          int& outInsertCount) override
    {
        outUpdateCount = 0;
        outInsertCount = 0;
        return {};
    }
};

// The built-in ones: TMergeSiwakeHeader and TMergeSiwake.
class TMergeLines : public IMergeLines {
public:
    QDateTime MergeSiwakeHeader(TDatModMerge& mod, int inRelationNo, int inSyncRev, zk::ds::TClientDataSet& inChildData,
                                const QDateTime& inLastUpdateTime) override;
    QDateTime MergeSiwake(TDatModMerge& mod, int inRelationNo, int inSyncRev, zk::ds::TClientDataSet& inChildData,
                          const QDateTime& inLastUpdateTime, int& outUpdateCount, int& outInsertCount) override;
};

class TDatModMerge {
public:
    TDatModMerge();
    ~TDatModMerge();
    TDatModMerge(const TDatModMerge&) = delete;
    TDatModMerge& operator=(const TDatModMerge&) = delete;

    // Not owned; a silent one when none is set.
    void SetProgress(ISyncProgress* progress);
    ISyncProgress& Progress() { return *FProgress; }
    // The book chooser: gets the current book, answers false on Cancel.
    using TChooseBook = std::function<bool(QString& ioDataName)>;
    void SetChooseBook(TChooseBook choose) { FChooseBook = std::move(choose); }
    // Not owned; the built-in mergers when none is set.
    void SetMergeLines(IMergeLines* lines);

    // Merges the phone book file into a PC book; inRecDate is the creation
    // time of the phone backup ("yyyy/mm/dd h:nn:ss"). True when the merge
    // was committed, False when it was refused, cancelled or rolled back.
    // Errors before the merge transaction (a damaged phone book, a record
    // time that is no date, a PC book without the sync tables) are raised.
    bool MergeKakeibo(const QString& inIbFileName, const QString& inRecDate, QString& outChildDBId,
                      QString& outDataName);

    // A merge that is committed may leave the PC book connected, for a
    // phone book made from it right after; TakeParent hands that
    // connection over (none after a merge that was not committed).
    void SetKeepParent(bool keep) { FKeepParent = keep; }
    std::unique_ptr<TDatMod> TakeParent();

    int UpdateCount() const { return FUpdateCount; }
    int InsertCount() const { return FInsertCount; }
    QString DbTerminalId() const { return FDbTerminalId; }

    // ---- for the table mergers, while a merge runs
    TDatMod& DatMod() { return *FDatMod; }
    TMergeLoader& Loader() { return *FLoader; }
    // Mapping rows collected by a merger (the RELATION columns).
    zk::ds::TClientDataSet& RelationClt() { return *FRelationClt; }
    void AddRelation(int inRelationNo, int inSyncRev, int inTableNo, int inChildNo, int inIdentKey, int inParentNo);
    QDateTime LastUpdateTime() const { return FLastUpdateTime; }
    // The same as a lower bound of phone times (a new pair: before any).
    QDateTime LastUpdateTimeBound() const;
    int UpdateLastNo_Himoku() const { return FUpdateLastNo_Himoku; }
    int UpdateLastNo_SiwakeHeader() const { return FUpdateLastNo_SiwakeHeader; }
    int UpdateLastNo_Siwake() const { return FUpdateLastNo_Siwake; }
    QHash<int, int>& HimokuDic() { return FHimokuDic; }
    QHash<int, int>& SiwakeHeaderDic() { return FSiwakeHeaderDic; }
    QSet<int>& SiwakeHeader_Merge() { return FSiwakeHeader_Merge; }
    QSet<int>& SiwakeHeader_Omit() { return FSiwakeHeader_Omit; }
    // Each voucher once; the merge list also in the order taken.
    void AddSiwakeHeaderMerge(int inChildNo);
    void AddSiwakeHeaderOmit(int inChildNo) { FSiwakeHeader_Omit.insert(inChildNo); }
    const QList<int>& SiwakeHeaderMergeOrder() const { return FSiwakeHeader_MergeOrder; }
    // The PC journal lines a merger edits, with a provider that writes by
    // key and raises every failed row in the book's terms.
    zk::ds::TClientDataSet& SiwakeClt() { return *FSiwakeClt; }
    // The category map's entry; a code without one raises (the merge rolls back).
    int MapHimoku(int inChildCode) const;

private:
    bool ChooseBook(const QString& inParentName, QString& outChoice);
    void BackUpParent(const QString& inDataName);
    bool CheckParent(const QString& inChildOyaId);
    bool CheckStatusAndMerge(const QString& inChildDBId, int inSyncRev, const QDateTime& inRecTime);
    bool DoMerge(int inRelationNo, int inSyncRev, int inParentRelationNo, const QDateTime& inRecTime,
                 const QString& inChildDBId, bool inNewPair);
    bool ask(const QString& text, int type);
    void status(const QString& text);
    void closeParent(bool keepConnection = false);

    QString FDataName;
    QString FDbFileName;
    QString FDbTerminalId;
    int FUpdateLastNo_Himoku = -1;
    int FUpdateLastNo_SiwakeHeader = -1;
    int FUpdateLastNo_Siwake = -1;
    QHash<int, int> FHimokuDic;
    QHash<int, int> FSiwakeHeaderDic;
    QSet<int> FSiwakeHeader_Merge;
    QSet<int> FSiwakeHeader_Omit;
    QList<int> FSiwakeHeader_MergeOrder;
    bool FKeepParent = false;
    bool FParentKept = false;
    int FUpdateCount = 0;
    int FInsertCount = 0;
    QDateTime FLastUpdateTime;

    std::map<QString, std::unique_ptr<zk::ds::TClientDataSet>> FChildSets;
    std::unique_ptr<TDatMod> FDatMod;
    std::unique_ptr<TMergeLoader> FLoader;
    std::unique_ptr<zk::ds::TClientDataSet> FRelationClt;
    std::unique_ptr<zk::ds::TClientDataSet> FSiwakeClt;
    std::unique_ptr<zk::ds::TDataSetProvider> FSiwakePrv;
    TSilentSyncProgress FSilent;
    ISyncProgress* FProgress = &FSilent;
    TChooseBook FChooseBook;
    TMergeLines FBuiltInLines;
    IMergeLines* FLines = &FBuiltInLines;
};
