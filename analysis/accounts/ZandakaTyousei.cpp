/*
 * Turns the gap between an account's recorded balance and a target amount into a journal line.
 * Recalc stores the category, date and signed amount in the object, and Execute books whatever was
 * stored last. Show has to come before Recalc, because the sign depends on the account's side.
 * Execute adds to a matching line of that day or appends a new one in a client dataset, then
 * writes the change in one transaction.
 */
#include "ZandakaTyousei.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DBUtility.h"
#include "DatMod.h"
#include "DataUtility.h"
#include "HimokuListMaker.h"
#include "NewRecordDefaults.h"
#include "Prompt.h"
#include "Provider.h"

using zk::Currency;

namespace {
constexpr TTableNo kSiwakeTable = 2;
}

TZandakaTyousei::TZandakaTyousei(TDatMod& dm)
    : FDatMod(dm),
      FPrv(std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction())),
      FCds(std::make_unique<zk::ds::TClientDataSet>())
{
    FPrv->SetUpdateTableName(QStringLiteral("SIWAKE"));
    FCds->SetName(QStringLiteral("SimpleCDS"));
    FCds->SetProvider(FPrv.get());
}

TZandakaTyousei::~TZandakaTyousei() = default;

void TZandakaTyousei::Show()
{
    FTyouseiMotoKari = GetHimokuKari(FTyouSeiMotoCode, VisibleHimokuList);
}

QString TZandakaTyousei::MotoDateText(const QDate& date)
{
    return QStringLiteral("%1/%2/%3 時点の残高")
        .arg(date.year() % 100, 2, 10, QLatin1Char('0'))
        .arg(date.month())
        .arg(date.day());
}

int TZandakaTyousei::DefaultAiteCode(TDatMod& dm)
{
    // Stays 0 when the list holds no category of node type 60; null entries are skipped.
    int first = 0;
    for (PHimokuData h : DeruOnlyHimokuList)
        if (h && h->NodeType == 60) {
            first = h->Code;
            break;
        }
    return dm.ReadBookInteger(QStringLiteral("Kouza"), QStringLiteral("ZandakaTyouseiCODE"), first);
}

bool TZandakaTyousei::CanSelect(const THimokuData* node) const
{
    return node && node->NodeType == 60 && node->Code != FTyouSeiMotoCode;
}

void TZandakaTyousei::Recalc(std::optional<Currency> target, const THimokuData* aite, const QDate& date)
{
    if (!aite) return;
    FAiteCode = aite->Code;
    FAiteKari = aite->Kari;
    FAiteSyuSiIdo = GetSyuSiIdo(aite->Code);
    FSaveDate = date;
    const Currency diff = target.value_or(Currency()) - FTyouSeiMotoGaku;
    // The sign follows the sides Execute will book. Take a debit account at 1000 with a target of
    // 1500: an income category books the account as debit, so +500 raises it, while an expense
    // category books it as credit, so the line must carry -500 to raise it.
    const bool negate = (FAiteSyuSiIdo == ssIri && !FTyouseiMotoKari) || (FAiteSyuSiIdo == ssDeru && FTyouseiMotoKari);
    FCalcMasiGaku = negate ? -diff : diff;
}

TZandakaTyousei::TExecuteResult TZandakaTyousei::Execute()
{
    if (FCalcMasiGaku.isZero()) {
        zk::showMessage(QStringLiteral("調整されていません。"), zk::MsgType::Information);
        return erStay;
    }
    int origin = 0, kari = 0, kasi = 0;
    if (FAiteSyuSiIdo == ssIri) {
        origin = ogIri;
        kari = FTyouSeiMotoCode;
        kasi = FAiteCode;
    } else if (FAiteSyuSiIdo == ssDeru) {
        origin = ogDeru;
        kari = FAiteCode;
        kasi = FTyouSeiMotoCode;
    } else {
        return erStay;
    }
    // The entry screens refuse locked days and lines; so does this.
    if (IsLockedDate(FSaveDate)) {
        zk::showMessage(QStringLiteral("ロックされた日付のデータは入力できません。"), zk::MsgType::Warning);
        return erStay;
    }

    zk::ds::TClientDataSet& cds = *FCds;
    cds.Close();
    // A line counts as the same adjustment only when date, both sides and the system item agree,
    // so an income and an expense category never share one.
    cds.SetCommandText(QStringLiteral("SELECT *\nFROM SIWAKE\nWHERE\n    RECDATE = :RecDate\nAND KARICODE = :KariCode\n"
                                      "AND KASICODE = :KasiCode\nAND HINMEICODE = :HinmeiCode\nAND DELETED = False"));
    cds.ClearParams();
    cds.SetParam(QStringLiteral("RecDate"), FSaveDate);
    cds.SetParam(QStringLiteral("KariCode"), kari);
    cds.SetParam(QStringLiteral("KasiCode"), kasi);
    cds.SetParam(QStringLiteral("HinmeiCode"), kZandakaTyouseiHinmei);
    cds.Open();
    // The key and the stamps read: a line another program changed meanwhile is not found.
    for (const char* name : {"DATANO", "UPDATEUSER", "UPDATETIME"}) {
        TField& f = cds.FieldByName(QString::fromLatin1(name));
        f.SetProviderFlags(f.ProviderFlags() | zk::ds::pfInKey);
    }
    // Closes the dataset on every way out from here, including the early return for a locked line
    // and an exception.
    struct CloseAtEnd {
        zk::ds::TClientDataSet& ds;
        ~CloseAtEnd() { ds.Close(); }
    } closeAtEnd{cds};
    if (!cds.IsEmpty()) {
        cds.First();
        if (cds.FieldByName(QStringLiteral("FIXED")).AsBoolean()) {
            zk::showMessage(QStringLiteral("編集ロックされたデータは変更できません。"), zk::MsgType::Warning);
            return erStay;
        }
        cds.Edit();
        TField& gaku = cds.FieldByName(QStringLiteral("KINGAKU"));
        // The new difference comes on top of what is booked: a line of 500 adjusted by a further
        // 300 becomes 800.
        gaku.SetAsCurrency(gaku.AsCurrency() + FCalcMasiGaku);
        cds.FieldByName(QStringLiteral("ORIGIN")).SetAsInteger(origin);
    } else {
        cds.Append();
        SiwakeNewRecordSet(cds);
        cds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(-1);
        cds.FieldByName(QStringLiteral("RECDATE")).SetValue(FSaveDate);
        cds.FieldByName(QStringLiteral("KARICODE")).SetAsInteger(kari);
        cds.FieldByName(QStringLiteral("KASICODE")).SetAsInteger(kasi);
        cds.FieldByName(QStringLiteral("HINMEICODE")).SetAsInteger(kZandakaTyouseiHinmei);
        cds.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(FCalcMasiGaku);
        cds.FieldByName(QStringLiteral("ORIGIN")).SetAsInteger(origin);
    }
    cds.FieldByName(QStringLiteral("ZEIATUKAI")).SetAsInteger(0);
    cds.FieldByName(QStringLiteral("ZEIRITU")).SetValue(QVariant());
    cds.FieldByName(QStringLiteral("QUANTITY")).SetAsFloat(1);
    cds.Post();

    if (cds.ChangeCount() > 0) {
        try {
            // The line number and the user stamps are set inside the transaction and before the
            // delta is applied, so they are written with the line. The change log is merged only
            // after the commit.
            FDatMod.StartTransaction();
            FDatMod.SetSiwakeDataNo(cds);
            FDatMod.SetUserUpdateTime(cds, true, true);
            FDatMod.DeltaApplyUpdates(kSiwakeTable, cds, *FPrv, false);
            FDatMod.Commit();
            cds.MergeChangeLog();
        } catch (const std::exception& e) {
            if (FDatMod.InTransaction()) FDatMod.RollBack();
            FHasUpdateError = true;
            ShowUpdateError(e);
        }
    }
    return erClose;
}
