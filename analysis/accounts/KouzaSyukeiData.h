#pragma once
// The account summary's engine: one working record per node of the book's
// category list, each with its own accounting periods (its closing day, or
// calendar months), the journal summed per record by SQL, and from that the
// opening, month, closing and running balances; and the screen's entry list
// with its carry-forward row and the running balance of every line.
//
// It owns no window. The screen hands in its entry list (a client dataset
// over a provider on the book's connection, fields by DefineMeisaiFields)
// and its filter, and calls, in this order: MakeKouzaList, CalcKouzaSimbi,
// SyukeiGaiyouExec (overviews) or SyukeiSyousaiExec (detail), then
// DoMeisaiSet or DoMeisaiSetAll. Pointers to records are valid until the
// next MakeKouzaList. Main thread only.
#include "Currency.h"
#include "DatMod.h"
#include "DefineUnit.h"
#include "HyouMode.h"

#include <QDate>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace zk::db {
class Query;
}
namespace zk::ds {
class TClientDataSet;
class TDataSetProvider;
}  // namespace zk::ds

// The screen's filter; the engine sets the dates itself where it needs them.
using TGetJyouken = std::function<TJyouken()>;

namespace kouza {
// The entry list of one node, or of all accounts (or all income and expense).
// Not the amount layout of journal lines of the same name.
enum TMeisaiMode : std::uint8_t { mmOneKouza, mmAllKouza };
}  // namespace kouza

enum TMeisaiKianMode : std::uint8_t { mkMonth12, mkGekkan, mkNenkan, mkKako2nen, mkKako5nen, mkKako10nen, mkAll };
enum TKariKasiBoth : std::uint8_t { kkNone, kkbKari, kkbKasi, kkbBoth };

struct TKouzaData {
    int KouzaIndex = 0;  // position in the book's full category array
    int CODE = 0;
    QString Name;
    THimokuBunrui BunruiCode = 0;
    bool KariGata = false;  // the balance grows with lines whose KARICODE is this code
    TBunrui1 Bu1 = bu1Non;
    TBunrui2 Bu2 = bu2Non;
    int SimeBi = 0;
    int SimebiShift = 0;
    int FurikomiBi = 0;
    QDate GetudoStartDay, GetudoEndDay;
    QDate NendoStartDay, NendoEndDay;
    QDate MeisaiStartDay, MeisaiEndDay;
    int Nendo = 0, Getudo = 0;
    zk::Currency KariGaku, KasiGaku;  // inside the current month
    zk::Currency SyokiZan;
    zk::Currency NendoMaeGaku;   // before NendoStartDay
    zk::Currency GetudoMaeGaku;  // before the current month
    zk::Currency GetudoAtoGaku;  // movements after the current month
    zk::Currency NowGaku;        // up to the search date
    zk::Currency SimebiGaku;     // at the end of the current month
    zk::Currency DateGaku;       // up to the overview date
    zk::Currency AllGaku;        // over every line
    zk::Currency GaiyouMaeGaku;  // kept 0
    zk::Currency GaiyouGaku;     // overview amount
    PHimokuData HimokuData = nullptr;
};
using PKouzaData = TKouzaData*;

struct TZanKinData {
    int Index = 0;  // row of the entry list
    int DataNo = 0;
    TKariKasiBoth KariKasi = kkNone;
    zk::Currency ZanGaku;  // running balance after the row
};

struct TGraphData {
    QDate RecDate;
    zk::Currency Kingaku;
    bool Setted = false;
};
using TGraphDataList = std::vector<TGraphData>;
using TProcedure = std::function<void()>;

// The entry list's order, kept by the list itself (its index): by date, then by number.
inline const QString KouzaMeisaiOrder = QStringLiteral("RECDATE;DATANO");

class TKouzaSyukeiData {
public:
    // None is owned. The entry list's dataset must have inMeisaiQry as its
    // provider, and the provider the book's transaction, so that the list and
    // its carry-forward are read in one snapshot.
    TKouzaSyukeiData(TDatMod& dm, zk::ds::TDataSetProvider& inMeisaiQry, zk::ds::TClientDataSet& inKouzaCds,
                     TGetJyouken inGetString);
    ~TKouzaSyukeiData();
    TKouzaSyukeiData(const TKouzaSyukeiData&) = delete;
    TKouzaSyukeiData& operator=(const TKouzaSyukeiData&) = delete;

    // The fields of an entry list: the statement's columns and the running
    // balance with its money-in and money-out amounts.
    static void DefineMeisaiFields(zk::ds::TClientDataSet& ds);

    void DoFramePaint();
    void MakeKouzaList();
    void CalcKouzaSimbi(const QDate& inDTPGaiyoSimeBi);
    void SyukeiGaiyouExec(bool inKouza, const QDate& inDate, bool inAllDataMode);
    void SyukeiSyousaiExec(const QDate& DTPDateSearch, const QDate& DTPGaiyoSimeBi);
    void MakeZankinList(bool inKari, zk::Currency inKuriGaku);
    void DoMeisaiSet(PKouzaData inKouzaData, const TProcedure& inCloseKouzaCds, bool inRefresh);
    void DoMeisaiSetAll(PKouzaData inKouzaData, kouza::TMeisaiMode inMeisaiMode, const TProcedure& inCloseKouzaCds,
                        bool inRefresh);
    void SearchDate(const QDate& inDate);
    void GraphDataSet(zk::ds::TClientDataSet& KouzaCdsClone);
    void CheckZanKinData(int inDataNo);

    PKouzaData GetKouzaData(PHimokuData inHimokuData);
    int GetKouzaIndex(PHimokuData inHimokuData) const;
    PKouzaData GetKouzaDataByIndex(int Index);
    bool TryGetKouzaData(int code, PKouzaData& out) const;
    PKouzaData GetKouzaDataByCode(int code);
    int KouzaCount() const { return int(FKouzaList.size()); }

    // ---- properties
    THyouMode HyouMode() const { return FHyouMode; }
    void SetHyouMode(THyouMode v) { FHyouMode = v; }
    bool AllDataMode() const { return FAllDataMode; }
    void SetAllDataMode(bool v) { FAllDataMode = v; }
    TMeisaiKianMode MeisaiKikanMode() const { return FMeisaiKikanMode; }
    void SetMeisaiKikanMode(TMeisaiKianMode v) { FMeisaiKikanMode = v; }
    bool GetudoMode() const { return FGetudoMode; }
    void SetGetudoMode(bool v) { FGetudoMode = v; }
    kouza::TMeisaiMode MeisaiMode() const { return FMeisaiMode; }
    void SetMeisaiMode(kouza::TMeisaiMode v) { FMeisaiMode = v; }
    zk::ds::TDataSetProvider& MeisaiQry() const { return FMeisaiQry; }
    zk::ds::TClientDataSet& MeisaiClt() const { return FMeisaiClt; }
    PHimokuData NextHimokuData() const { return FNextHimokuData; }
    // Also sets NextKouzaData to that category's record.
    void SetNextHimokuData(PHimokuData v);
    PKouzaData NextKouzaData() const { return FNextKouzaData; }
    void SetNextKouzaData(PKouzaData v) { FNextKouzaData = v; }
    const QDate& MeisaiStratDay() const { return FMeisaiStratDay; }
    const QDate& MeisaiEndDay() const { return FMeisaiEndDay; }
    const TGraphDataList& GraphDataList() const { return FGraphDataList; }
    PKouzaData CurrKouzaData() const { return FCurrKouzaData; }
    PHimokuData CurrHimokuData() const { return FCurrHimokuData; }
    int CurrHimokuCode() const { return FCurrHimokuCode; }
    const TZanKinData& CurrZankinDaka() const { return FCurrZankinDaka; }
    TBunrui1 CurrentBu1() const { return FCurrentBu1; }
    bool ZankinDakaOK() const { return FZankinDakaOK; }
    bool NeedSearchDate() const { return FNeedSearchDate; }
    void SetNeedSearchDate(bool v) { FNeedSearchDate = v; }
    zk::Currency KuriKosiGaku() const { return FKuriKosiGaku; }
    zk::Currency KikanIriGaku() const { return FKikanIriGaku; }
    zk::Currency KikanDeruGaku() const { return FKikanDeruGaku; }
    const QDate& GraphDateOffset() const { return FGraphDateOffset; }
    int CurrentKouzaCode() const { return FCurrentKouzaCode; }
    int CurrentNendo() const { return FCurrentNendo; }
    void SetCurrentNendo(int v) { FCurrentNendo = v; }
    int CurrentGetudo() const { return FCurrentGetudo; }
    void SetCurrentGetudo(int v) { FCurrentGetudo = v; }
    bool SyukeiOK() const { return FSyukeiOK; }
    bool NowCalc() const { return FNowCalc; }
    const std::vector<TZanKinData>& ZanKinList() const { return FZanKinList; }

    // Today, for the bounds of an empty list without a period; tests fix it.
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

private:
    struct Period {
        QDate start, end;
    };
    Period listPeriod(const TKouzaData& k) const;
    void resetAmounts(TKouzaData& k) const;
    void gaiyouAdd(int code, bool kari, zk::Currency amount, bool inKouza);
    std::vector<int> balanceCodes() const;
    // The asset overview's sums, code by code.
    void sumBalanceCodes(const QDate& inDate, bool inAllDataMode);
    static void applySide(TKouzaData& k, bool kari, zk::Currency amount, zk::Currency TKouzaData::* field);
    zk::Currency kuriKosiOne(const TKouzaData& k, const QDate& first);
    zk::Currency kuriKosiAll(const TKouzaData& first, const QDate& listFirst);
    zk::Currency sumOf(const QStringList& head, const QStringList& from, const QStringList& where,
                       const QVariantHash& params);
    void fillList(const QStringList& head, const QStringList& from, const QStringList& where, const Period& p,
                  bool allMode, bool inKari);
    TKariKasiBoth classify(int kari, int kasi) const;
    zk::ds::TClientDataSet& scratch();
    // The statement the scratch dataset was given, run in the book's
    // transaction when one is open, its rows handed over one by one.
    void eachRow(const zk::ds::TClientDataSet& statement, const std::function<void(zk::db::Query&)>& row);

    TDatMod& FDatMod;
    zk::ds::TDataSetProvider& FMeisaiQry;
    zk::ds::TClientDataSet& FMeisaiClt;
    TGetJyouken FOnMakeFilter;
    std::unique_ptr<zk::ds::TDataSetProvider> FSumPrv;
    std::unique_ptr<zk::ds::TClientDataSet> FSumCds;

    std::vector<TZanKinData> FZanKinList;
    int FZanKinCount = 0;  // entries of the open list
    PHimokuData FNextHimokuData = nullptr;
    PKouzaData FNextKouzaData = nullptr;
    int FCurrHimokuCode = -1;
    PHimokuData FCurrHimokuData = nullptr;
    TZanKinData FCurrZankinDaka;
    PKouzaData FCurrKouzaData = nullptr;
    int FCurrZankinDakaNo = -1;
    TBunrui1 FCurrentBu1 = bu1Non;
    bool FSyukeiOK = false;
    bool FZankinDakaOK = false;
    QDate FMeisaiStratDay, FMeisaiEndDay;
    zk::Currency FKuriKosiGaku, FKikanIriGaku, FKikanDeruGaku;
    bool FNowCalc = false;
    QDate FGraphDateOffset;
    bool FNeedSearchDate = false;
    int FCurrentKouzaCode = -1;
    std::vector<TKouzaData> FKouzaList;
    std::vector<PKouzaData> FKouzaPtrList;
    TGraphDataList FGraphDataList;
    int FCurrentNendo = 0;
    int FCurrentGetudo = 0;
    bool FAllDataMode = false;
    TMeisaiKianMode FMeisaiKikanMode = mkMonth12;
    bool FGetudoMode = true;
    THyouMode FHyouMode = hmKouzaGaiyo;
    kouza::TMeisaiMode FMeisaiMode = kouza::mmOneKouza;
};
