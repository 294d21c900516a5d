/*
 * Builds the SELECT statements behind the choice lists of the entry screens and opens them in one
 * client dataset per kind of list. GridSelecterSet stores the request in members, BuildSql turns
 * these into text and parameters, and openList fills the dataset from the database or from a kept
 * copy before attaching it to SelecterSrc. The Make...SQL methods read those members, so the
 * members must be set first. Statements without a search text are kept and reused, and so are the
 * rows read; Clear drops both. SetItems uses the same statements but reads them into a plain item
 * list.
 */
#include "DatModSelecter.h"

#include "AimaiConvert.h"
#include "CommonState.h"
#include "DatMod.h"
#include "FrameFukuHinmei.h"
#include "MeisaiDatMod.h"
#include "Provider.h"
#include "Query.h"

#include <algorithm>

using zk::ds::TClientDataSet;
using zk::ds::TFieldType;

namespace {

TSqlParam param(const char* name, TSqlParamType type, const QVariant& value)
{
    return TSqlParam{QString::fromLatin1(name), type, value};
}

}  // namespace

// Items not listed, siZeiNum among them, come out as smNon. DataSetOf relies on the smTree group
// to find the items that share HimokuClt, so an item added there also gets that dataset.
TSelecterMode SelecterModeOf(TSelecterItem item)
{
    switch (item) {
    case siReceiptDate:
    case siGetudoLimit:
    case siGetudoWarnLimit:
    case siGetudoNoLimit:
    case siPayDate: return smCalender;
    case siKingaku:
    case siZeiRitu:
    case siGaku:
    case siKariGaku:
    case siKasiGaku:
    case siPrePayedGaku: return smCalclater;
    case siHinmei:
    case siShop:
    case siAllShop:
    case siPerson:
    case siZei:
    case siReserve: return smGrid;
    case siHimoku:
    case siKouza:
    case siAllKouza:
    case siKouzaHimoku:
    case siKariCode:
    case siKasiCode:
    case siCredit:
    case siPayKouza:
    case siPrePayed:
    case siPrePayedIri: return smTree;
    default: return smNon;
    }
}

TDatModSelecter::TDatModSelecter(TDatMod& dm, QObject* parent) : QObject(parent), m_dm(dm)
{
    struct Named {
        TClientDataSet* ds;
        const char* name;
    };
    for (const Named& n : {Named{&HimokuClt, "HimokuClt"}, Named{&HinmeiClt, "HinmeiClt"},
                           Named{&PersonClt, "PersonClt"}, Named{&ShopClt, "ShopClt"}, Named{&TaxClt, "TaxClt"},
                           Named{&ResrveClt, "ResrveClt"}, Named{&ZeiRituClt, "ZeiRituClt"},
                           Named{&ZeiNumClt, "ZeiNumClt"}}) {
        n.ds->SetName(QString::fromLatin1(n.name));
        // The provider is set at each open because AfterClose takes it away again.
        n.ds->BeforeOpen = [this](TClientDataSet& ds) {
            ds.SetProvider(&m_dm.CommonPrv());
        };
        // The three lists built by createFixedList are left out here; their rows do not come from
        // a provider.
        n.ds->AfterClose = [this](TClientDataSet& ds) {
            if (&ds != &TaxClt && &ds != &ResrveClt && &ds != &ZeiNumClt) ds.SetProvider(nullptr);
        };
        // The flag is raised before the callback, so it stays set for a later look even when
        // nobody listens. An open counts as a move to another row and runs the same handler.
        n.ds->AfterScroll = [this](TClientDataSet&) {
            NeedSelecterInfo = true;
            if (OnNeedSelecterInfo) OnNeedSelecterInfo();
        };
        n.ds->AfterOpen = n.ds->AfterScroll;
    }
    // The second argument is the highest code, not the number of rows: TaxClt gets 0 to 2,
    // ResrveClt 0 and 1, ZeiNumClt 0 to 30.
    createFixedList(TaxClt, 2);
    createFixedList(ResrveClt, 1);
    createFixedList(ZeiNumClt, 30);
    m_selecterClt = &HinmeiClt;
}

// Detaches the source first so that nothing bound to it follows the closing. The datasets are
// closed here, while the object is still whole, because their AfterClose handlers read its
// members.
TDatModSelecter::~TDatModSelecter()
{
    SelecterSrc.SetDataSet(nullptr);
    for (TClientDataSet* ds : {&HimokuClt, &HinmeiClt, &ShopClt, &PersonClt, &TaxClt, &ResrveClt, &ZeiRituClt,
                               &ZeiNumClt})
        ds->Close();
}

// Fills a list in memory with the codes 0 to last, each code's digits serving as its name.
void TDatModSelecter::createFixedList(TClientDataSet& ds, int last)
{
    ds.AddField(QStringLiteral("CODE"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("NAME"), TFieldType::ftString, 10);
    ds.CreateDataSet();
    for (int code = 0; code <= last; ++code) {
        ds.Append();
        ds.FieldByName(QStringLiteral("CODE")).SetValue(code);
        ds.FieldByName(QStringLiteral("NAME")).SetValue(QString::number(code));
        ds.Post();
    }
    // Makes the rows just added the starting state, so the list does not count them as pending
    // changes.
    ds.MergeChangeLog();
    ds.First();
}

// Items of one kind share a dataset: both shop items use ShopClt and the tree items use HimokuClt,
// so opening one replaces the other's list. Null means the item has no list, as with dates and
// amounts.
TClientDataSet* TDatModSelecter::DataSetOf(TSelecterItem item)
{
    switch (item) {
    case siHinmei: return &HinmeiClt;
    case siShop:
    case siAllShop: return &ShopClt;
    case siPerson: return &PersonClt;
    case siZeiRitu: return &ZeiRituClt;
    case siZei: return &TaxClt;
    case siReserve: return &ResrveClt;
    case siZeiNum: return &ZeiNumClt;
    default: return SelecterModeOf(item) == smTree ? &HimokuClt : nullptr;
    }
}

// ---------------------------------------------------------------------------
// State

void TDatModSelecter::SetSelecterItem(TSelecterItem value)
{
    // An unchanged item returns early and keeps its attached list. A new one detaches the list,
    // which belongs to the old item, before the listener runs. GridSelecterSet sets the member
    // directly and does not come through here.
    if (value == m_selecterItem) return;
    m_selecterItem = value;
    SelecterSrc.SetDataSet(nullptr);
    if (OnSelecterItemChanged) OnSelecterItemChanged(value);
}

// codesText must name the same codes as codes. It goes into IN (...) as it stands, so it has to be
// a comma-separated list of numbers, and the item and shop statements need it non-empty in mode
// 50.
void TDatModSelecter::SetHimokuMode(int mode, const TCodeList& codes, const QString& codesText)
{
    m_himokuMode = mode;
    m_codeList = codes;
    m_codeListStr = codesText;
}

void TDatModSelecter::SetNeedAsist(bool value)
{
    // The request is reduced first and compared afterwards: with the calendar showing or UseAsist
    // off, asking for true counts as false and so may be no change at all.
    const bool v = GetSelecterMode() == smCalender ? false : value && UseAsist;
    if (v == m_needAsist) return;
    m_needAsist = v;
    NeedRefesh = true;
    if (OnNeedAsistChange) OnNeedAsistChange(v);
}

void TDatModSelecter::SetToSearchText(QObject* sender, const QString& value)
{
    // The same text again does not ask for a refresh, but the listener below is still told.
    if (value != m_searchText) {
        m_searchText = value;
        NeedRefesh = true;
    }
    if (OnSearchTextChange) OnSearchTextChange(sender, value);
}

void TDatModSelecter::SetKakiKata(TKakiKata value)
{
    m_kakiKata = value;
    if (OnKakiKataChange) OnKakiKataChange(m_kakiKata);
}

// Depends on the statement built last: if a search text narrowed it (Asisted), kkAuto and kkAppend
// come out as kkFeed. kkRead and the other values pass unchanged.
TKakiKata TDatModSelecter::GetOutKakikata() const
{
    if (m_kakiKata == kkRead || !Asisted) return m_kakiKata;
    switch (m_kakiKata) {
    case kkAuto:
    case kkAppend: return kkFeed;
    default: return m_kakiKata;
    }
}

void TDatModSelecter::MakeSelecterSetParam(const TToolBtnRec* inToolBtnRec, TMeisaiDatMod& inMeisaiMod,
                                           int& TempHimokuCODE, TTopNodeMode& TmpTopNodeMode)
{
    // Both outputs get a value before any return. -1 stands for no category, and the Make...SQL
    // methods take any code of 0 or less that way.
    TempHimokuCODE = -1;
    TmpTopNodeMode = tnNon;
    const TSelecterItem item = inToolBtnRec ? inToolBtnRec->SelecterItem : m_selecterItem;
    const TDataStyle style = inMeisaiMod.DataStyle();
    // Reads a code from the current detail line; a closed or empty dataset, a missing field and a
    // null all give -1.
    auto lineCode = [&](const char* field) {
        TClientDataSet& ds = inMeisaiMod.MeisaiClt;
        if (!ds.Active() || ds.IsEmpty()) return -1;
        TField* f = ds.FindField(QString::fromLatin1(field));
        return f && !f->IsNull() ? f->AsInteger() : -1;
    };
    // Picks the category from the side of the entry: KASICODE for ssIri, KARICODE for ssDeru. In
    // the normal style both take the screen's own category instead.
    switch (m_syuSiIdo) {
    case ssIri: TempHimokuCODE = style == dsNormal ? inMeisaiMod.NormalHimokuCODE() : lineCode("KASICODE"); break;
    case ssDeru:
        if (style == dsNormal) TempHimokuCODE = inMeisaiMod.NormalHimokuCODE();
        else if (item == siPayKouza) {
            // The paying account of a line outside the normal style depends on the header's
            // category and not on that of the line.
            TClientDataSet& h = inMeisaiMod.SiwakeHeaderClt;
            TField* f = h.Active() && !h.IsEmpty() ? h.FindField(QStringLiteral("HIMOKUCODE")) : nullptr;
            TempHimokuCODE = f && !f->IsNull() ? f->AsInteger() : -1;
        } else TempHimokuCODE = lineCode("KARICODE");
        break;
    case ssKouza: {
        // The two account items work from the account itself; any other item works from the
        // opposite side of the line.
        const bool own = item == siKouza || item == siKouzaHimoku;
        switch (style) {
        case dsNormal: TempHimokuCODE = own ? inMeisaiMod.NormalHimokuCODE() : lineCode("AiteCode"); break;
        case dsBill:
        case dsPrePayed: TempHimokuCODE = own ? inMeisaiMod.KouzaCODE() : lineCode("AiteCode"); break;
        case dsFree: TempHimokuCODE = 11; break;
        case dsPrePayedPopup: TempHimokuCODE = 12; break;
        // Leaves before SetHimokuMode, so the mode and code list of the last call stay in force.
        default: return;
        }
        break;
    }
    default: break;
    }
    // Mode 60 with an empty code list: the statements then filter by the single category code and
    // not by a list.
    if (style != dsNormal || inMeisaiMod.MoveMode()) {
        SetHimokuMode(60, {}, QString());
        return;
    }
    int mode = inMeisaiMod.NormalNodeType();
    // Mode 50 restricts the category list to the codes in NormalCodeList.
    if (item == siHimoku) mode = 50;
    // In mode 50 an item or shop list would cover the whole code list. When the line already has a
    // category, that one is used: ssDeru with KARICODE 101 gives code 101 and mode 60. ssKouza has
    // no such side, gets -1 and keeps the list.
    if ((item == siHinmei || item == siShop) && mode == 50) {
        const int code = m_syuSiIdo == ssIri ? lineCode("KASICODE") : m_syuSiIdo == ssDeru ? lineCode("KARICODE") : -1;
        if (code > 0) {
            TempHimokuCODE = code;
            mode = 60;
        }
    }
    SetHimokuMode(mode, inMeisaiMod.NormalCodeList(), inMeisaiMod.NormalCodeListStr());
}

// ---------------------------------------------------------------------------
// The assist condition

bool TDatModSelecter::assistOn(const QString& text, bool needAsist) const
{
    return UseAsist && needAsist && !text.isEmpty();
}

// Appends the search condition for one table alias and marks the statement as narrowed. limitItem
// decides through GetMaxLength how long the patterns may be.
void TDatModSelecter::addAssist(QStringList& sql, TSqlParams& params, QChar alias, TSelecterItem limitItem,
                                const QString& text)
{
    Asisted = true;
    const QString a(alias);
    // The person and shop conditions start without the blank the others have.
    const QString lead = alias == u'H' ? QStringLiteral(" AND") : QStringLiteral("AND");
    // With code input on, digits search the code from its start: "12" becomes "12%" and finds 12,
    // 120 and 1250. The name and the reading are then not searched.
    if (CommonState().CodeInput() && IsNumberText(text)) {
        QString line = lead + QStringLiteral(" CAST(%1.CODE AS CHAR(10)) LIKE :CODE_ASIST").arg(a);
        // Persons with codes up to 100 are left out of a search by code.
        if (alias == u'P') line += QStringLiteral(" AND P.CODE > 100");
        sql << line;
        params << param("CODE_ASIST", TSqlParamType::String, text + u'%');
        return;
    }
    const int limit = TDatMod::GetMaxLength(limitItem);
    // The name and the reading get separate patterns, and each comes with its own escape text,
    // which must directly follow its LIKE.
    QString escape, pattern, escape2;
    MakeLikeParam(text, escape, limit, pattern);
    const QString aimai = MakeAimaiLike(text, escape2, limit);
    // The brackets keep the OR inside this condition; without them it would override the AND
    // conditions before it.
    sql << lead + QStringLiteral(" (%1.NAME LIKE :NAME_ASIST").arg(a) + escape +
               QStringLiteral(" OR %1.AIMAI LIKE :NAME_ASIST2").arg(a) + escape2 + u')';
    params << param("NAME_ASIST", TSqlParamType::String, pattern)
           << param("NAME_ASIST2", TSqlParamType::String, aimai);
}

// ---------------------------------------------------------------------------
// Statements

void TDatModSelecter::MakeHimokuSQL(QStringList& TempList, TSqlParams& TempParams, int inCurrentHimokuNo,
                                    const QString& inSearchText, bool inNeedAsist, bool inSelecterShowTree)
{
    // Each Make...SQL method resets this first, so that the flag speaks of the statement built
    // last.
    Asisted = false;
    TempList << QStringLiteral("SELECT") << QStringLiteral("     H.CODE") << QStringLiteral("   , H.NAME")
             << QStringLiteral("FROM") << QStringLiteral("     HIMOKU H") << QStringLiteral("WHERE")
             << QStringLiteral("     H.VISIBLE = True") << QStringLiteral(" AND H.DELETED = False")
             << QStringLiteral(" AND H.NODETYPE = :NODETYPE");
    if (!CommonState().TokubetuShow()) TempList << QStringLiteral(" AND H.TOKUBETU = FALSE");
    TempParams << param("NODETYPE", TSqlParamType::SmallInt, 60);
    switch (m_syuSiIdo) {
    case ssIri:
    case ssDeru:
        TempList << (CommonState().KouzaUse() ? QStringLiteral(" AND (H.BUNRUI = :BUNRUI OR SYUSIHANDLE = True)")
                                              : QStringLiteral(" AND H.BUNRUI = :BUNRUI"));
        // The enum's own number is bound as BUNRUI, so the values of ssIri and ssDeru must stay
        // equal to those stored in HIMOKU.
        TempParams << param("BUNRUI", TSqlParamType::SmallInt, int(m_syuSiIdo));
        break;
    case ssKouza:
        // Leaves out the current category, so an account cannot be chosen as its own opposite
        // side.
        TempList << QStringLiteral(" AND H.BUNRUI >= :BUNRUI") << QStringLiteral(" AND H.CODE <> :CODE");
        TempParams << param("BUNRUI", TSqlParamType::SmallInt, 3)
                   << param("CODE", TSqlParamType::SmallInt, inCurrentHimokuNo);
        break;
    default: break;
    }
    const bool assist = assistOn(inSearchText, inNeedAsist);
    // Here the text is looked up among the items, and the categories that have a matching item in
    // their pick list or in HIMOKU_HINMEILIST are shown.
    if (assist && HimokuFromHinmei) {
        Asisted = true;
        const int limit = TDatMod::GetMaxLength(siHinmei);
        QString escape, pattern, escape2;
        MakeLikeParam(inSearchText, escape, limit, pattern);
        const QString aimai = MakeAimaiLike(inSearchText, escape2, limit);
        const QString s = QStringLiteral(" IN (SELECT HM.CODE FROM HINMEI HM WHERE (HM.NAME LIKE :NAME_ASIST") + escape +
                          QStringLiteral(" OR HM.AIMAI LIKE :NAME_ASIST2") + escape2 +
                          QStringLiteral(") AND HM.DELETED = False)");
        // Has to be called once for each use of s in the text, as s holds both placeholders. The
        // pick-list part uses it twice and each branch below once, so ssKouza binds four pairs.
        auto pair = [&] {
            TempParams << param("NAME_ASIST", TSqlParamType::String, pattern)
                       << param("NAME_ASIST2", TSqlParamType::String, aimai);
        };
        TempList << QStringLiteral("AND") << QStringLiteral("(")
                 << QStringLiteral("   H.CODE IN (SELECT L.HIMOKUCODE FROM HINMEILIST L WHERE (L.OYACODE") + s +
                        QStringLiteral(") OR (L.KOCODE") + s + QStringLiteral(") AND L.DELETED = False)");
        pair();
        pair();
        // KARI = True belongs to ssDeru and KARI = False to ssIri; ssKouza takes both.
        if (m_syuSiIdo == ssDeru || m_syuSiIdo == ssKouza) {
            TempList << QStringLiteral("OR H.CODE IN (SELECT M.HIMOKUCODE FROM HIMOKU_HINMEILIST M WHERE M.HINMEICODE") +
                            s + QStringLiteral("  AND M.KARI = True)");
            pair();
        }
        if (m_syuSiIdo == ssIri || m_syuSiIdo == ssKouza) {
            TempList << QStringLiteral("OR H.CODE IN (SELECT M.HIMOKUCODE FROM HIMOKU_HINMEILIST M WHERE M.HINMEICODE") +
                            s + QStringLiteral("  AND M.KARI = False)");
            pair();
        }
        TempList << QStringLiteral(")");
    } else if (assist) {
        addAssist(TempList, TempParams, u'H', siHimoku, inSearchText);
    }
    // The list is skipped when empty, since IN () is not valid SQL.
    if (m_himokuMode == 50 && !m_codeListStr.isEmpty())
        TempList << QStringLiteral(" AND H.CODE in (") + m_codeListStr + u')';
    if (assist) TempList << QStringLiteral(" AND H.DELETED = False");
    if (!inSelecterShowTree) TempList << QStringLiteral("ORDER BY H.BUNRUI,H.POS");
}

// Like MakeHimokuSQL, but the groups offered follow from the item asked for, not from m_syuSiIdo,
// and the code list of mode 50 plays no part. The code left out is m_himokuCode.
void TDatModSelecter::MakeKouzaSQL(TSelecterItem inSelecterItem, QStringList& TempList, TSqlParams& TempParams,
                                   const QString& inSearchText, bool inNeedAsist, bool inSelecterShowTree)
{
    Asisted = false;
    TempList << QStringLiteral("SELECT") << QStringLiteral("     H.CODE") << QStringLiteral("   , H.NAME")
             << QStringLiteral("FROM") << QStringLiteral("     HIMOKU H") << QStringLiteral("WHERE")
             << QStringLiteral("     H.VISIBLE = True") << QStringLiteral(" AND H.DELETED = False")
             << QStringLiteral(" AND H.NODETYPE = :NODETYPE");
    if (!CommonState().TokubetuShow()) TempList << QStringLiteral(" AND H.TOKUBETU = FALSE");
    TempParams << param("NODETYPE", TSqlParamType::SmallInt, 60);
    const int code = m_himokuCode;
    auto bunrui = [&](const char* name, int v) { TempParams << param(name, TSqlParamType::SmallInt, v); };
    auto codeParam = [&] { TempParams << param("CODE", TSqlParamType::SmallInt, code); };
    switch (inSelecterItem) {
    case siKouza:
    case siPayKouza:
        TempList << QStringLiteral(" AND H.BUNRUI >= :BUNRUI") << QStringLiteral(" AND H.CODE <> :CODE");
        bunrui("BUNRUI", 3);
        codeParam();
        break;
    case siAllKouza:
        TempList << QStringLiteral(" AND H.BUNRUI >= :BUNRUI");
        bunrui("BUNRUI", 3);
        break;
    case siKouzaHimoku:
        TempList << QStringLiteral(" AND H.CODE <> :CODE");
        codeParam();
        break;
    // The two sides share the accounts (BUNRUI from 3 up) and differ in the rest: siKariCode adds
    // group 2 and siKasiCode group 1. Two values need two parameter names.
    case siKariCode:
    case siKasiCode:
        TempList << QStringLiteral(" AND H.CODE <> :CODE")
                 << QStringLiteral(" AND (H.BUNRUI = :BUNRUI1 OR H.BUNRUI >= :BUNRUI2)");
        codeParam();
        bunrui("BUNRUI1", inSelecterItem == siKariCode ? 2 : 1);
        bunrui("BUNRUI2", 3);
        break;
    case siCredit:
    case siPrePayed:
    case siPrePayedIri:
        TempList << QStringLiteral(" AND H.BUNRUI = :BUNRUI");
        bunrui("BUNRUI", inSelecterItem == siCredit ? 59 : inSelecterItem == siPrePayed ? 58 : 1);
        break;
    default: break;
    }
    if (assistOn(inSearchText, inNeedAsist)) addAssist(TempList, TempParams, u'H', siHimoku, inSearchText);
    if (!inSelecterShowTree) TempList << QStringLiteral("ORDER BY H.BUNRUI,H.POS");
}

// The column telling whether a choice has second-level rows in its pick
// list (table HINMEILIST or SHOPLIST, the list's alias).
void TDatModSelecter::addHasSub(QStringList& sql, TSqlParams& params, const QString& table, QChar alias, int C) const
{
    // Uses EXISTS, so a choice stays one row however many second-level rows it has.
    const QString a(alias);
    sql << QStringLiteral("   ,") << QStringLiteral("     CASE") << QStringLiteral("          WHEN EXISTS")
        << QStringLiteral("              (SELECT") << QStringLiteral("                    *")
        << QStringLiteral("               FROM") << QStringLiteral("                    ") + table + QStringLiteral(" L")
        << QStringLiteral("               WHERE");
    if (m_himokuMode != 50) {
        // Codes of 0 or less and code 11 add no category condition, so second-level rows of any
        // category count.
        if (C > 0 && C != 11) {
            sql << QStringLiteral("                    L.HIMOKUCODE = :HIMOKUCODE AND");
            params << param("HIMOKUCODE", TSqlParamType::Integer, C);
        }
        sql << QStringLiteral("                    L.OYACODE = %1.CODE").arg(a);
    } else {
        sql << QStringLiteral("                    L.HIMOKUCODE IN (") + m_codeListStr + u')'
            << QStringLiteral("                AND L.OYACODE = %1.CODE").arg(a);
    }
    // A row with KOCODE 0 is the entry of the first level itself, the one the lists below select,
    // so it must not count as a second level.
    sql << QStringLiteral("                AND L.KOCODE <> 0") << QStringLiteral("                AND L.VISIBLE = True")
        << QStringLiteral("                AND L.DELETED = False") << QStringLiteral("              ) ")
        << QStringLiteral("          THEN True") << QStringLiteral("          ELSE False")
        << QStringLiteral("     END AS HasSub");
}

// Without a search it lists the first-level items of the category's pick list. With one it starts
// from the item table and finds second-level items too, as well as items that HIMOKU_HINMEILIST
// ties to the category.
void TDatModSelecter::MakeHinmeiSQL(QStringList& sql, TSqlParams& params, int C)
{
    Asisted = false;
    const bool mode50 = m_himokuMode == 50;
    const bool assist = assistOn(m_searchText, m_needAsist);
    sql << QStringLiteral("SELECT") << QStringLiteral("     H.CODE") << QStringLiteral("   , H.NAME")
        << QStringLiteral("   , H.QUANTITY") << QStringLiteral("   , H.GAKU") << QStringLiteral("   , H.ZEIATUKAI")
        << QStringLiteral("   , H.ZEIRITU");
    // The constant keeps the HasSub column in the result, so readers of the list find the same
    // fields either way.
    if (m_dm.InterBase()) {
        sql << QStringLiteral("   , False AS HasSub");
    } else {
        addHasSub(sql, params, QStringLiteral("HINMEILIST"), u'H', C);
    }
    if (assist) {
        sql << QStringLiteral("FROM") << QStringLiteral("     HINMEI H") << QStringLiteral("WHERE")
            << QStringLiteral("     H.SYSTEM = False");
        addAssist(sql, params, u'H', siHinmei, m_searchText);
        sql << QStringLiteral("AND") << QStringLiteral("(");
        // ssKouza sets both flags and therefore looks at both sides of HIMOKU_HINMEILIST.
        const bool iri = m_syuSiIdo == ssIri || m_syuSiIdo == ssKouza;
        const bool deru = m_syuSiIdo == ssDeru || m_syuSiIdo == ssKouza;
        if (mode50) {
            const QString& s = m_codeListStr;
            sql << QStringLiteral("    H.CODE IN (SELECT L.OYACODE FROM HINMEILIST L WHERE L.HIMOKUCODE IN (%1) AND "
                                  "L.VISIBLE = True AND L.DELETED = False)")
                       .arg(s)
                << QStringLiteral(" OR H.CODE IN (SELECT L.KOCODE  FROM HINMEILIST L WHERE L.HIMOKUCODE IN (%1) AND "
                                  "L.VISIBLE = True AND L.DELETED = False)")
                       .arg(s);
            if (iri)
                sql << QStringLiteral(" OR H.CODE IN (SELECT M.HINMEICODE FROM HIMOKU_HINMEILIST M WHERE M.HIMOKUCODE "
                                      "IN (%1) AND M.KARI = False)")
                           .arg(s);
            if (deru)
                sql << QStringLiteral(" OR H.CODE IN (SELECT M.HINMEICODE FROM HIMOKU_HINMEILIST M WHERE M.HIMOKUCODE "
                                      "IN (%1) AND M.KARI = True)")
                           .arg(s);
        } else if (C <= 0 || C == 11) {
            // No single category: any visible pick-list row or any row of HIMOKU_HINMEILIST lets
            // the item through.
            sql << QStringLiteral("    H.CODE IN (SELECT L.OYACODE FROM HINMEILIST L WHERE L.VISIBLE = True AND "
                                  "L.DELETED = False)")
                << QStringLiteral(" OR H.CODE IN (SELECT L.KOCODE FROM HINMEILIST L WHERE L.VISIBLE = True AND "
                                  "L.DELETED = False)")
                << QStringLiteral(" OR H.CODE IN (SELECT M.HINMEICODE FROM HIMOKU_HINMEILIST M)");
        } else {
            // The condition on H.CODE is a chain of ORs, closed by the bracket added after the
            // branches. Each subquery has its own parameter name, though the names all carry C.
            sql << QStringLiteral("    H.CODE IN (SELECT L.OYACODE FROM HINMEILIST L WHERE L.HIMOKUCODE = :HIMOKUCODE1 "
                                  "AND L.VISIBLE = True AND L.DELETED = False)")
                << QStringLiteral(" OR H.CODE IN (SELECT L.KOCODE  FROM HINMEILIST L WHERE L.HIMOKUCODE = :HIMOKUCODE2 "
                                  "AND L.VISIBLE = True AND L.DELETED = False)");
            params << param("HIMOKUCODE1", TSqlParamType::SmallInt, C)
                   << param("HIMOKUCODE2", TSqlParamType::SmallInt, C);
            if (iri) {
                sql << QStringLiteral(" OR H.CODE IN (SELECT M.HINMEICODE FROM HIMOKU_HINMEILIST M WHERE M.HIMOKUCODE = "
                                      ":KASICODE1 AND M.KARI = False)");
                params << param("KASICODE1", TSqlParamType::SmallInt, C);
            }
            if (deru) {
                sql << QStringLiteral(" OR H.CODE IN (SELECT M.HINMEICODE FROM HIMOKU_HINMEILIST M WHERE M.HIMOKUCODE = "
                                      ":KARICODE1 AND M.KARI = True)");
                params << param("KARICODE1", TSqlParamType::SmallInt, C);
            }
        }
        sql << QStringLiteral(" )") << QStringLiteral("AND H.DELETED = False");
    } else {
        sql << QStringLiteral("FROM") << QStringLiteral("     HINMEILIST L")
            << QStringLiteral("          INNER JOIN HINMEI H") << QStringLiteral("            ON H.CODE = L.OYACODE")
            << QStringLiteral("           AND H.SYSTEM = False") << QStringLiteral("WHERE")
            << QStringLiteral("     L.VISIBLE = True");
        if (mode50) {
            sql << QStringLiteral(" AND (L.HIMOKUCODE in (") + m_codeListStr + QStringLiteral("))");
        } else if (C > 0) {
            // Only codes of 0 or less drop the filter here: code 11 is filtered like any other
            // category, unlike in the search above.
            sql << QStringLiteral(" AND L.HIMOKUCODE = :HIMOKUCODE");
            params << param("HIMOKUCODE", TSqlParamType::SmallInt, C);
        }
        // KOCODE 0 keeps to the first level; the second level is listed by MakePrePayedHinmeiSQL.
        sql << QStringLiteral(" AND L.KOCODE = :KOCODE") << QStringLiteral(" AND L.DELETED = False");
        params << param("KOCODE", TSqlParamType::Integer, 0);
    }
    sql << QStringLiteral("ORDER BY") << QStringLiteral("     H.AIMAI");
}

void TDatModSelecter::MakeShopSQL(QStringList& sql, TSqlParams& params, int C)
{
    Asisted = false;
    const bool mode50 = m_himokuMode == 50;
    const bool assist = assistOn(m_searchText, m_needAsist);
    // The unsearched list comes from SHOPLIST, where a shop can stand under several categories, so
    // it needs DISTINCT. A search reads SHOP itself, one row per shop.
    sql << (assist ? QStringLiteral("SELECT") : QStringLiteral("SELECT DISTINCT")) << QStringLiteral("     S.CODE")
        << QStringLiteral("   , S.NAME");
    if (m_dm.InterBase()) {
        sql << QStringLiteral("   , False AS HasSub");
    } else {
        addHasSub(sql, params, QStringLiteral("SHOPLIST"), u'S', C);
    }
    // A search covers the shops of all categories; C then affects no more than the HasSub column.
    if (assist) {
        sql << QStringLiteral("FROM") << QStringLiteral("     SHOP S") << QStringLiteral("WHERE")
            << QStringLiteral("     S.SYSTEM = False");
        addAssist(sql, params, u'S', siShop, m_searchText);
        sql << QStringLiteral(" AND S.DELETED = False");
    } else {
        sql << QStringLiteral("FROM") << QStringLiteral("     SHOPLIST L") << QStringLiteral("     INNER JOIN SHOP S")
            << QStringLiteral("      ON S.CODE = L.OYACODE") << QStringLiteral("     AND S.SYSTEM = False")
            << QStringLiteral("     AND S.DELETED = False") << QStringLiteral("WHERE")
            << QStringLiteral("     L.VISIBLE = True");
        if (mode50) {
            sql << QStringLiteral(" AND L.HIMOKUCODE IN (") + m_codeListStr + u')';
        } else if (C > 0) {
            sql << QStringLiteral(" AND L.HIMOKUCODE = :HIMOKUCODE");
            params << param("HIMOKUCODE", TSqlParamType::Integer, C);
        }
        sql << QStringLiteral(" AND L.KOCODE = :KOCODE") << QStringLiteral(" AND L.DELETED = False");
        params << param("KOCODE", TSqlParamType::Integer, 0);
    }
    sql << QStringLiteral("ORDER BY") << QStringLiteral("     S.AIMAI");
}

// Persons do not depend on a category or a direction, so the search text is the one input. They
// are sorted by name, not by reading as items and shops are.
void TDatModSelecter::MakePersonSQL(QStringList& sql, TSqlParams& params)
{
    Asisted = false;
    sql << QStringLiteral("SELECT") << QStringLiteral("     P.CODE") << QStringLiteral("   , P.NAME")
        << QStringLiteral("FROM") << QStringLiteral("     PERSON P") << QStringLiteral("WHERE")
        << QStringLiteral("     P.VISIBLE = True") << QStringLiteral(" AND P.DELETED = False");
    if (assistOn(m_searchText, m_needAsist)) addAssist(sql, params, u'P', siPerson, m_searchText);
    sql << QStringLiteral("ORDER BY") << QStringLiteral("     P.NAME");
}

void TDatModSelecter::MakeZeiRituSQL(QStringList& sql, TSqlParams&)
{
    Asisted = false;
    // The rate serves as both code and name: a rate of 10 gives CODE 10 and NAME "10%".
    sql << QStringLiteral("SELECT") << QStringLiteral("     CAST(ZEIRITU AS Integer) AS CODE")
        << QStringLiteral("   , CAST(ZEIRITU AS Integer) || '%' AS NAME") << QStringLiteral("FROM")
        << QStringLiteral("     ZEILIST") << QStringLiteral("WHERE") << QStringLiteral("     DELETED = False")
        << QStringLiteral("ORDER BY") << QStringLiteral("     ZEIRITU");
}

// Lists the second level: items whose pick-list row stands under parent P in category C. The join
// is therefore on KOCODE where MakeHinmeiSQL joins on OYACODE. HasSub is fixed at False.
void TDatModSelecter::MakePrePayedHinmeiSQL(QStringList& sql, TSqlParams& params, int P, int C)
{
    Asisted = false;
    sql << QStringLiteral("SELECT") << QStringLiteral("     H.CODE") << QStringLiteral("   , H.NAME")
        << QStringLiteral("   , H.QUANTITY") << QStringLiteral("   , H.GAKU") << QStringLiteral("   , H.ZEIATUKAI")
        << QStringLiteral("   , H.ZEIRITU") << QStringLiteral("   , False AS HasSub");
    if (assistOn(m_searchText, m_needAsist)) {
        sql << QStringLiteral("FROM") << QStringLiteral("     HINMEI H") << QStringLiteral("WHERE")
            << QStringLiteral("     H.SYSTEM = False");
        addAssist(sql, params, u'H', siHinmei, m_searchText);
        sql << QStringLiteral("AND H.CODE IN (SELECT L.KOCODE FROM HINMEILIST L WHERE L.HIMOKUCODE = :HIMOKUCODE AND "
                              "L.OYACODE = :OYACODE AND L.VISIBLE = True AND L.DELETED = False)");
        params << param("HIMOKUCODE", TSqlParamType::SmallInt, C) << param("OYACODE", TSqlParamType::SmallInt, P);
    } else {
        // No DISTINCT here: an item that stood twice under the same parent and category would be
        // shown twice.
        sql << QStringLiteral("FROM") << QStringLiteral("     HINMEILIST L")
            << QStringLiteral("          INNER JOIN HINMEI H") << QStringLiteral("            ON H.CODE = L.KOCODE")
            << QStringLiteral("           AND H.SYSTEM = False") << QStringLiteral("WHERE")
            << QStringLiteral("     L.VISIBLE = True") << QStringLiteral(" AND L.HIMOKUCODE = :HIMOKUCODE")
            << QStringLiteral(" AND L.OYACODE = :OYACODE") << QStringLiteral(" AND L.DELETED = False");
        params << param("HIMOKUCODE", TSqlParamType::SmallInt, C) << param("OYACODE", TSqlParamType::Integer, P);
    }
    sql << QStringLiteral("ORDER BY") << QStringLiteral("     H.AIMAI");
}

void TDatModSelecter::MakePrePayedShopSQL(QStringList& sql, TSqlParams& params, int P, int C)
{
    Asisted = false;
    const bool assist = assistOn(m_searchText, m_needAsist);
    sql << (m_dm.InterBase() || assist ? QStringLiteral("SELECT") : QStringLiteral("SELECT DISTINCT"))
        << QStringLiteral("     S.CODE") << QStringLiteral("   , S.NAME") << QStringLiteral("   , False AS HasSub");
    // A search leaves the parent and the category aside and looks through all live shops, so P and
    // C are bound in the other branch only.
    if (assist) {
        sql << QStringLiteral("FROM") << QStringLiteral("     SHOP S") << QStringLiteral("WHERE")
            << QStringLiteral("     S.SYSTEM = False") << QStringLiteral(" AND S.DELETED = False");
        addAssist(sql, params, u'S', siShop, m_searchText);
    } else {
        sql << QStringLiteral("FROM") << QStringLiteral("     SHOPLIST L") << QStringLiteral("     INNER JOIN SHOP S")
            << QStringLiteral("      ON S.CODE = L.KOCODE") << QStringLiteral("     AND S.SYSTEM = False")
            << QStringLiteral("     AND S.DELETED = False") << QStringLiteral("WHERE")
            << QStringLiteral("     L.VISIBLE = True") << QStringLiteral(" AND L.HIMOKUCODE = :HIMOKUCODE")
            << QStringLiteral(" AND L.OYACODE = :OYACODE") << QStringLiteral(" AND L.DELETED = False");
        params << param("HIMOKUCODE", TSqlParamType::Integer, C) << param("OYACODE", TSqlParamType::Integer, P);
    }
    sql << QStringLiteral("ORDER BY") << QStringLiteral("     S.AIMAI");
}

// ---------------------------------------------------------------------------
// Opening the lists

TDatModSelecter::TStatementInputs TDatModSelecter::statementInputs(TSelecterItem item, int code, bool showTree) const
{
    // Gathers what a statement without a search text depends on. Anything more that a Make...SQL
    // method comes to read must be added here too, or a kept statement would be reused after that
    // value changed.
    TStatementInputs in;
    in.Item = item;
    in.Code = code;
    in.HimokuMode = m_himokuMode;
    in.CodeListStr = m_codeListStr;
    in.SyuSiIdo = m_syuSiIdo;
    in.DataStyle = m_dataStyle;
    in.OyaHinmeiCode = OyaHinmeiCode;
    in.OyaShopCode = OyaShopCode;
    in.InterBase = m_dm.InterBase();
    in.TokubetuShow = CommonState().TokubetuShow();
    in.KouzaUse = CommonState().KouzaUse();
    in.ShowTree = showTree;
    return in;
}

// Gives the category statement both as lines and as one trimmed text. Just one statement is kept,
// so alternating between two items builds it anew each time.
void TDatModSelecter::CategorySql(TSelecterItem item, const QString& searchText, bool needAsist, bool showTree,
                                  QStringList& sql, QString& text, TSqlParams& params)
{
    // With a search in force the text and patterns change as the user types, and they are not part
    // of the inputs compared, so such a statement is not kept.
    const bool keepable = !assistOn(searchText, needAsist);
    TStatementInputs in;
    if (keepable) {
        in = statementInputs(item, m_himokuCode, showTree);
        if (m_keptCategory.Valid && m_keptCategory.Inputs == in) {
            // The Make...SQL method is skipped here, so its reset of the flag has to be done by
            // hand.
            Asisted = false;
            sql = m_keptCategory.Sql;
            text = m_keptCategory.Text;
            params = m_keptCategory.Params;
            return;
        }
    }
    // The Make...SQL methods append, so anything the caller left in the lists would end up in the
    // statement.
    sql.clear();
    params.clear();
    if (item == siHimoku) MakeHimokuSQL(sql, params, m_himokuCode, searchText, needAsist, showTree);
    else MakeKouzaSQL(item, sql, params, searchText, needAsist, showTree);
    text = sql.join(u'\n').trimmed();
    if (keepable) m_keptCategory = {true, in, sql, text, params};
}

// False means the item has no statement in the current style. For siZei and siReserve it returns
// true without setting text, and GridSelecterSet attaches their fixed lists instead.
bool TDatModSelecter::BuildSql(TSelecterItem item, QString& text, TSqlParams& params, bool inForceRefresh)
{
    QStringList sql;
    params.clear();
    bool handled = false;
    if (OnGetSql) OnGetSql(item, sql, params, handled);
    if (!handled) {
        // With Asist2Moji on, a one-character search is dropped from the member itself unless the
        // refresh is forced. This must come before assistOn is asked below, so that the statement
        // then counts as one without a search.
        if (!inForceRefresh && CommonState().Asist2Moji() && m_searchText.size() < 2) m_searchText.clear();
        const int C = item == siAllShop ? 13 : m_himokuCode;
        if (item == siZei || item == siReserve) return true;
        // A screen that makes statements of its own (OnGetSql) may make them
        // of anything: only ours are kept.
        const bool keepable = !OnGetSql && !assistOn(m_searchText, m_needAsist);
        TStatementInputs in;
        if (keepable) {
            in = statementInputs(item, C, false);
            // One statement is kept per item; a change in any of the inputs, such as another
            // category, fails the comparison and the new one replaces it.
            const auto kept = m_keptLists.find(item);
            if (kept != m_keptLists.end() && kept->second.Inputs == in) {
                Asisted = false;
                text = kept->second.Text;
                params = kept->second.Params;
                return true;
            }
        }
        // The popup style lists what stands under a chosen parent, so the parent code from
        // OyaHinmeiCode or OyaShopCode goes in as well. Tax rates have no statement in this style.
        if (m_dataStyle == dsPrePayedPopup) {
            switch (item) {
            case siHinmei: MakePrePayedHinmeiSQL(sql, params, OyaHinmeiCode, C); break;
            case siShop:
            case siAllShop: MakePrePayedShopSQL(sql, params, OyaShopCode, C); break;
            case siPerson: MakePersonSQL(sql, params); break;
            default: return false;
            }
        } else {
            switch (item) {
            case siHinmei: MakeHinmeiSQL(sql, params, C); break;
            case siShop:
            case siAllShop: MakeShopSQL(sql, params, C); break;
            case siPerson: MakePersonSQL(sql, params); break;
            case siZeiRitu: MakeZeiRituSQL(sql, params); break;
            default: return false;
            }
        }
        if (keepable) {
            // Joined before it is kept, because joinedSql may add a row limit and write the values
            // into the text.
            text = joinedSql(sql, params);
            m_keptLists[item] = {true, in, {}, text, params};
            return true;
        }
    }
    text = joinedSql(sql, params);
    return true;
}

QString TDatModSelecter::joinedSql(QStringList& sql, TSqlParams& params) const
{
    // Otherwise the placeholders stay in the text and are bound at the open. For InterBase the
    // list is cut to 50 rows and EmbedSqlParams works the parameters into the text.
    if (!m_dm.InterBase()) return sql.join(u'\n');
    sql << QStringLiteral("ROWS 50");
    return EmbedSqlParams(sql.join(u'\n'), params);
}

namespace selecter_lists {
// Two lists share a key only when text, names, types and values agree. Category 101 adds
// "HIMOKUCODE=int:101" behind a control character; the type keeps the number 1 apart from the text
// "1", and the mark for null keeps it apart from an empty string.
QString ListCacheKey(const QString& text, const TSqlParams& params)
{
    QString k = text.trimmed();
    for (const TSqlParam& p : params) {
        k += QChar(0x1f) + p.Name.toUpper() + u'=';
        if (p.Value.isNull() || !p.Value.isValid()) k += QStringLiteral("\\0");
        else k += QString::fromLatin1(p.Value.typeName()) + u':' + p.Value.toString();
    }
    return k;
}
}  // namespace selecter_lists

void TDatModSelecter::openList(TClientDataSet& ds, const QString& text, const TSqlParams& params, bool refresh)
{
    // Detached while the list is exchanged, so bound controls do not follow the closing and
    // opening. If the open throws, the source stays detached.
    SelecterSrc.SetDataSet(nullptr);
    OpenKeptList(ds, text, params, refresh);
    // A handler that runs during the open may have attached a list already; that choice is kept.
    if (!SelecterSrc.DataSet()) SelecterSrc.SetDataSet(&ds);
}

// Fills ds from a kept copy of the same statement and values if there is one, otherwise from the
// database, and keeps a copy of what it read.
void TDatModSelecter::OpenKeptList(TClientDataSet& ds, const QString& text, const TSqlParams& params, bool refresh)
{
    ds.DisableControls();
    // Its destructor switches the controls on again on every way out, including a throw from the
    // open; without it the count of DisableControls would stay raised.
    struct Enable {
        TClientDataSet& ds;
        ~Enable() { ds.EnableControls(); }
    } enable{ds};
    ds.Close();
    // Forgotten before the open, so a failed open leaves no record that GridSelecterSet could take
    // for the current list.
    m_opened.remove(&ds);
    ds.SetCommandText(text);
    // A list without parameters must not carry those of the one before:
    // the provider binds every parameter the dataset holds.
    ds.ClearParams();
    for (const TSqlParam& p : params) ds.SetParam(p.Name, p.Value);
    // A list is read again after its rows were edited, moved or copied, and
    // such a change touches the lists of other categories too: every kept
    // copy may be stale.
    if (refresh) m_listCache.clear();
    // Taken after the clearing above, which would otherwise leave this reference pointing at a
    // removed entry.
    std::vector<TListCacheEntry>& cache = m_listCache[&ds];
    const QString key = selecter_lists::ListCacheKey(text, params);
    auto hit = std::find_if(cache.begin(), cache.end(), [&](const TListCacheEntry& e) { return e.Key == key; });
    if (hit != cache.end()) {
        // Shares the rows already read, so the statement does not run again.
        ds.CloneCursor(*hit->Rows, false, true);
        // The most recent last.
        std::rotate(hit, hit + 1, cache.end());
    } else {
        ds.Open();
        auto rows = std::make_unique<TClientDataSet>();
        rows->SetName(ds.Name());
        // This second cursor on the rows keeps them alive after ds is closed for the next list.
        rows->CloneCursor(ds, true);
        // The front is the entry unused for longest, because a hit moves to the back: with A, B, C
        // a hit on A gives B, C, A, and B goes first.
        if (cache.size() >= kListCacheSize) cache.erase(cache.begin());
        cache.push_back({key, std::move(rows)});
    }
    m_opened.insert(&ds, params);
}

// Main entry point: opens the list for an item, or attaches it as it is when nothing has changed.
// inSql replaces the built statement, and inRefresh reads the rows again even if the statement is
// the same.
void TDatModSelecter::GridSelecterSet(TSelecterItem inSelecterItem, int inHimokuCode, TSyuSiIdo inSyuSiIdo,
                                      TDataStyle inDataStyle, bool inRefresh, bool inForceRefresh,
                                      const QStringList* inSql, const TSqlParams* inParms,
                                      const TSelecterProc& inProc)
{
    TClientDataSet* ds = DataSetOf(inSelecterItem);
    // An item without a list leaves the state untouched, and inProc is not called.
    if (!ds) return;
    // These are set before BuildSql because the statements are made from them.
    m_selecterClt = ds;
    m_selecterItem = inSelecterItem;
    m_himokuCode = inHimokuCode;
    m_syuSiIdo = inSyuSiIdo;
    m_dataStyle = inDataStyle;
    // Runs inProc on each way out from here on, early returns and exceptions included. inProc must
    // not throw, since an exception leaving a destructor ends the program.
    struct Finally {
        const TSelecterProc& proc;
        TSelecterItem item;
        ~Finally()
        {
            if (proc) proc(item);
        }
    } finally{inProc, inSelecterItem};
    try {
        QString text;
        TSqlParams params;
        if (inSql) {
            Asisted = false;
            // A copy, because the row limit may be added and the caller's list must stay as it is.
            QStringList sql = *inSql;
            if (inParms) params = *inParms;
            if (m_dm.InterBase()) {
                sql << QStringLiteral("ROWS 50");
                text = EmbedSqlParams(sql.join(u'\n'), params);
            } else {
                text = sql.join(u'\n');
            }
        } else if (!BuildSql(inSelecterItem, text, params, inForceRefresh)) {
            return;
        }
        // These lists were filled in the constructor, so attaching them is enough.
        if (inSelecterItem == siZei || inSelecterItem == siReserve) {
            SelecterSrc.SetDataSet(ds);
            return;
        }
        // The text alone does not tell two lists apart: categories 101 and 102 give the same text
        // with another HIMOKUCODE, so the values used at the last open are compared as well.
        if (!inRefresh && ds->Active() && ds->CommandText().trimmed() == text.trimmed()) {
            const TSqlParams opened = m_opened.value(ds);
            if (SameParams(&opened, &params)) {
                SelecterSrc.SetDataSet(ds);
                return;
            }
        }
        openList(*ds, text, params, inRefresh);
    } catch (...) {
        // The window retries at idle while NeedRefesh is set: a statement
        // that fails must not be run again and again.
        NeedRefesh = false;
        Asisted = false;
        throw;
    }
}

void TDatModSelecter::SetItems(TSelecterItem inSelecterItem, int inHimokuCode, TSyuSiIdo inSyuSiIdo,
                               TDataStyle inDataStyle, TStringListItems& inItems, const TSelecterProc& inProc)
{
    // Called before anything is read, whereas GridSelecterSet calls its inProc at the end.
    if (inProc) inProc(inSelecterItem);
    // The current item and dataset stay as they are, but the category, direction and style are
    // changed for later calls too.
    m_himokuCode = inHimokuCode;
    m_syuSiIdo = inSyuSiIdo;
    m_dataStyle = inDataStyle;
    QStringList sql;
    TSqlParams params;
    bool handled = false;
    if (OnGetSql) OnGetSql(inSelecterItem, sql, params, handled);
    if (!handled) {
        switch (inSelecterItem) {
        case siHinmei: MakeHinmeiSQL(sql, params, inHimokuCode); break;
        case siShop: MakeShopSQL(sql, params, inHimokuCode); break;
        case siAllShop: MakeShopSQL(sql, params, 13); break;
        case siPerson: MakePersonSQL(sql, params); break;
        // Items outside these four leave inItems unchanged.
        default: return;
        }
    }
    // This query belongs to the data module and is shared, so it is closed before use and again on
    // every way out, even after a failed read.
    zk::db::Query& q = m_dm.UniDirectionSql();
    q.close();
    q.setSql(sql.join(u'\n'));
    q.clearParams();
    for (const TSqlParam& p : params) q.param(p.Name).setValue(p.Value);
    struct Close {
        zk::db::Query& q;
        ~Close() { q.close(); }
    } close{q};
    q.open();
    // Collected apart and handed over at the end, so a failure halfway leaves the caller's items
    // as they were.
    TStringListItems items;
    while (q.next())
        items.append(TStringListItem{q.field(QStringLiteral("NAME")).asString(), q.field(QStringLiteral("CODE")).asInt()});
    inItems = items;
}

void TDatModSelecter::Clear()
{
    // The book changed or a save ran: every kept list may be stale.
    m_listCache.clear();
    m_keptLists.clear();
    m_keptCategory.Valid = false;
    // Emptying the command text makes the comparison in GridSelecterSet fail, so a list that is
    // still open is read again when next asked for.
    for (TClientDataSet* ds : {&HimokuClt, &HinmeiClt, &ShopClt, &PersonClt, &TaxClt, &ResrveClt})
        ds->SetCommandText(QString());
    if (FrFukuHinmei) FrFukuHinmei->Clear();
}

void TDatModSelecter::SelecterCltClose()
{
    // The fixed tax and reserve lists stay open: GridSelecterSet attaches them without opening
    // them, so closed ones would not come back.
    if (m_selecterClt && m_selecterClt != &TaxClt && m_selecterClt != &ResrveClt) {
        m_selecterClt->Close();
        m_opened.remove(m_selecterClt);
    }
}
