#pragma once
// Making a phone book from a registered PC book: a new book in the InterBase
// form holding a copy of the PC book's tables (no diary, no memo pad, no sync
// bookkeeping, no settings of section "Data"), and an identity in its SETTING
// section "Data" (DataBaseID, SYNC_REV, TerminalId, ParentDBId, ParentName)
// that a later merge recognises. The PC book records meanwhile, for the pair
// (phone DataBaseID, terminal), a revision in MERGED_DB and the highest key
// of HIMOKU, SIWAKE and SIWAKE_HEADER in RELATION.
//
// The marks and the copied tables come from one snapshot of the PC book, and
// the bookkeeping is committed only once the tables are read: a voucher
// another program saves meanwhile is in neither, so the next merge never
// takes it for one made on the phone. The phone book is built under a
// temporary name and appears under its own only when it is complete.
#include "DefineUnit.h"
#include "SyncProgress.h"

#include <QString>

#include <memory>

class TDatMod;

namespace NewChildText {
inline const QString Connecting = QStringLiteral("親データベース接続中");
inline const QString SavingLinks = QStringLiteral("連携情報保存中");
inline const QString Collecting = QStringLiteral("データ収集中");
inline const QString Generating = QStringLiteral("スマホデータ生成中");
inline const QString Creating = QStringLiteral("スマホ用データベース作成中");
inline const QString Generated = QStringLiteral("スマホデータ生成完了");
}  // namespace NewChildText

class TDatModNewChild {
public:
    // Uses the given data module, or makes one of its own (the sync
    // program's build) when none is given; an own one is freed when the
    // PC book has been read, a given one only disconnected.
    explicit TDatModNewChild(TDatMod* datMod = nullptr);
    ~TDatModNewChild();
    TDatModNewChild(const TDatModNewChild&) = delete;
    TDatModNewChild& operator=(const TDatModNewChild&) = delete;

    // Not owned; a silent one when none is set.
    void SetProgress(ISyncProgress* progress);

    // Makes a phone book from the registered PC book FromDataName for the
    // pair (inChildDBId, inDbTerminalId); an empty inChildDBId gets a new
    // DataBaseID. Returns the phone book's file (in the work folder, to be
    // packed and deleted: it is not flushed to the disk), or an
    // empty text when the PC book cannot be opened or its password was not
    // given (the data module has told the user; nothing is written then).
    // Errors after the login are raised; before the bookkeeping is
    // committed they leave the PC book as it was.
    QString CreateChildData_PCtoSM(const QString& FromDataName, const QString& inChildDBId,
                                   const QString& inDbTerminalId, TOdsVersion inOdsVersion);

    struct TCollected;

private:
    QString DoMakeChildDB(const TCollected& collected, const QString& FromDataName, const QString& inDbTerminalId,
                          TOdsVersion inOdsVersion);
    void closeParent();

    TDatMod* FDatMod = nullptr;
    std::unique_ptr<TDatMod> FOwnDatMod;
    TSilentSyncProgress FSilent;
    ISyncProgress* FProgress = &FSilent;
};
