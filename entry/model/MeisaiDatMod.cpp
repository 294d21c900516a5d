// The entry model: its datasets and fields, its state, the filling of the
// display-only fields, new lines and vouchers, the dataset events and the
// voucher's month ranges.
#include "MeisaiDatMod.h"

#include "CommonState.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "DateEngine.h"
#include "FieldDispInfo.h"
#include "FrameInterfaces.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "MeisaiDatModApply.h"
#include "MeisaiDatModInternal.h"
#include "MeisaiDatModSelecter.h"
#include "NewRecordDefaults.h"
#include "Prompt.h"

#include <QDateTime>
#include <QScopeGuard>

#include <algorithm>
#include <array>

using namespace zk::ds;
using zk::Currency;
using zk::entry::FlagScope;
using zk::entry::fn;
using zk::entry::gakuOf;
using zk::entry::intOf;

namespace {

// The outer joins keep a line whose item, shop or person code is null or matches nothing; that
// name is then null. The aliases must match the display fields added in defineLineFields.
const QString kMeisaiSql = QStringLiteral(
    "SELECT M.* , H.NAME AS HinmeiName , S.NAME AS ShopName , P.NAME AS PersonName FROM SIWAKE M "
    "LEFT OUTER JOIN HINMEI H ON H.CODE = M.HINMEICODE LEFT OUTER JOIN SHOP S   ON S.CODE = M.SHOPCODE "
    "LEFT OUTER JOIN PERSON P ON P.CODE = M.PERSONCODE");
const QString kHeaderSql = QStringLiteral("SELECT * FROM  SIWAKE_HEADER");
const QString kPaySql = QStringLiteral("SELECT * FROM SIWAKE");

const QString kRecPos = QStringLiteral("RecPos");

// A code that names no category is written as an empty code.
QVariant codeOrNull(int code) { return code > 0 ? QVariant(code) : QVariant(); }

// Gives the block of 10000 from which a line's RecPos is built; SetMeisaiCltData adds the
// styleBase offset and a running count. The first direct line of the page's own origin gets 70000
// + 7000 + 1 = 77001.
int originBase(int origin, TOrigin own)
{
    // Tested before the switch, so the page's own lines sort after those of every other origin,
    // even when that origin has a lower block of its own below.
    if (origin == int(own)) return 70000;
    switch (origin) {
    case ogIri: return 10000;
    case ogDeru: return 20000;
    case ogKouza: return 30000;
    default: return 60000;
    }
}

// Styles 1 to 8 in display order: scheduled postings first, direct lines last.
int styleBase(int style)
{
    // Steps of 1000 let a style hold 1000 lines before its places run into those of the next
    // style. The highest offset, 7000, still lies inside the 10000 block of originBase.
    switch (style) {
    case dsAutoRegister: return 0;
    case dsFree: return 1000;
    case dsBill: return 2000;
    case dsPrePayed: return 3000;
    case dsReceipt: return 4000;
    case dsBillPay: return 5000;
    case dsReserve: return 6000;
    default: return 7000;  // dsNormal
    }
}

Currency rateAt(int code, const QDate& date) { return Currency::fromDouble(GetZeirituByCode(code, date)); }

}  // namespace

// Switches the kind of the stored fields that have no provider flags, which is how addShown
// creates the display-only ones. Columns from addColumns carry flags and are passed over.
void SetInternalCalcFields(TClientDataSet& DataSet, bool on)
{
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField& f = DataSet.Fields(i);
        if (!f.IsStored() || !f.ProviderFlags().empty()) continue;
        f.SetFieldKind(on ? TFieldKind::fkInternalCalc : TFieldKind::fkData);
    }
}

// Tells whether a line belongs to another page or entry style; SetMeisaiCltData then clears its
// CanEdit. The origin is compared with the page number itself, so both enums must keep matching
// values.
bool IsOtherModeData(TSyuSiIdo inSyuSiIdo, TDataStyle inDataStyle, int inOrigin, int inStyle)
{
    if (inDataStyle == dsNormal) {
        if (inOrigin != int(inSyuSiIdo)) return true;
        if (inStyle == dsReceipt || inStyle == dsBill || inStyle == dsFree || inStyle == dsPrePayed) return true;
    }
    // This holds for every entry style, so on the account page a bill line with origin ogIri is
    // foreign too, although the block above was skipped for it.
    return inSyuSiIdo == ssKouza && inOrigin != ogKouza;
}

// ---------------------------------------------------------------- creation

TMeisaiDatMod::TMeisaiDatMod(TDatMod& dm) : m_dm(dm)
{
    MeisaiClt.SetName(QStringLiteral("MeisaiClt"));
    MeisaiCltClone.SetName(QStringLiteral("MeisaiCltClone"));
    SiwakeHeaderClt.SetName(QStringLiteral("SiwakeHeaderClt"));
    ReceiptListClt.SetName(QStringLiteral("ReceiptListClt"));
    ReceiptListCltClone.SetName(QStringLiteral("ReceiptListCltClone"));
    MeisaiPayClt.SetName(QStringLiteral("MeisaiPayClt"));

    // The update table is named because the line query joins several tables and only one is
    // written. With upWhereKeyOnly a row is found by the pfInKey columns of addColumns, so a row
    // whose stamp has changed since it was read no longer matches.
    auto provider = [&](const QString& sql, const QString& table) {
        auto p = std::make_unique<TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
        p->SetSQL(sql);
        p->SetUpdateTableName(table);
        p->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
        return p;
    };
    m_meisaiPrv = provider(kMeisaiSql, QStringLiteral("SIWAKE"));
    m_headerPrv = provider(kHeaderSql, QStringLiteral("SIWAKE_HEADER"));
    // The list has a provider of its own on the same query, so it can be fetched and closed apart
    // from the open voucher.
    m_listPrv = provider(kHeaderSql, QStringLiteral("SIWAKE_HEADER"));
    m_payPrv = provider(kPaySql, QStringLiteral("SIWAKE"));
    // The datasets get plain pointers while this object owns the providers, so a provider must not
    // be replaced while its dataset still uses it.
    MeisaiClt.SetProvider(m_meisaiPrv.get());
    SiwakeHeaderClt.SetProvider(m_headerPrv.get());
    ReceiptListClt.SetProvider(m_listPrv.get());
    MeisaiPayClt.SetProvider(m_payPrv.get());

    // Fields come first: the settings further down and the bind methods look them up by name. The
    // handlers are bound last, so none of them runs during this set-up.
    defineLineFields(MeisaiClt, true);
    defineLineFields(MeisaiPayClt, false);
    defineHeaderFields(SiwakeHeaderClt, false);
    defineHeaderFields(ReceiptListClt, true);

    m_apply = std::make_unique<TMeisaiDatMod_Apply>(*this, FReceiptNo);
    m_selecter = std::make_unique<TMeisaiDatMod_Selecter>(*this);

    // Leaves the account codes at -1, which codeOrNull writes as an empty code until a real
    // account is chosen.
    clearReceiptKeys();
    const QDate today = QDate::currentDate();
    FCurrentNendo = today.year();
    FCurrentGetudo = today.month();
    FNormalDate = today;
    FNormalNextDate = today;

    // Codes and names are typed as text and turned into codes by the text
    // handlers; amounts take a formula ("*", "/") but no exponent.
    for (const char* name : {"SHOPCODE", "HINMEICODE", "PERSONCODE", "KARICODE", "KASICODE", "AiteCode", "SelfCode",
                             "ZEIATUKAI", "RESERVED"})
        MeisaiClt.FieldByName(fn(name)).SetValidChars(QString());
    for (const char* name : {"KINGAKU", "KariGaku", "KasiGaku"}) {
        TField& f = MeisaiClt.FieldByName(fn(name));
        QString chars = f.ValidChars();
        chars.remove(u'e').remove(u'E');
        f.SetValidChars(chars + QStringLiteral("*/"));
    }
    // Quantity and tax rate are plain numbers, so they must not be shown as money, unlike the
    // amount fields.
    for (TClientDataSet* ds : {&MeisaiClt, &MeisaiPayClt}) {
        ds->FieldByName(fn("QUANTITY")).SetCurrency(false);
        ds->FieldByName(fn("ZEIRITU")).SetCurrency(false);
    }
    MeisaiClt.FieldByName(fn("QUANTITY")).SetDisplayFormat(QStringLiteral("#,#.#"));

    bindLineEvents();
    bindHeaderEvents();
    bindListEvents();
    bindPayEvents();
}

// Closes the datasets while their handlers are still bound, because closing relies on them, and
// only then removes the handlers, which hold a pointer to this object.
TMeisaiDatMod::~TMeisaiDatMod()
{
    // Cleared before the closes, since ReceiptListCltBeforeClose would otherwise call into the
    // selecter while this object is being destroyed.
    FLinkSelecter = nullptr;
    FFrDeru = nullptr;
    CloseMeisai();
    CloseReceipt();
    for (TClientDataSet* ds : {&MeisaiClt, &MeisaiCltClone, &SiwakeHeaderClt, &ReceiptListClt, &ReceiptListCltClone,
                               &MeisaiPayClt}) {
        // From here on nothing that still happens to a dataset, such as its own destruction, can
        // reach a dataset event of this object.
        ds->AfterOpen = ds->BeforeClose = ds->AfterClose = ds->BeforeInsert = ds->BeforeEdit = ds->AfterPost =
            ds->AfterDelete = ds->AfterScroll = ds->BeforeScroll = ds->BeforeDelete = ds->OnNewRecord = nullptr;
    }
}

namespace {

// One column of a field table; size matters for strings and stays 0 for the other types.
struct TColumnDef {
    const char* name;
    TFieldType type;
    int size = 0;
};

// Columns of the table: written by the provider, which finds a row by its
// number and stamps. `required` names those that must have a value.
void addColumns(TClientDataSet& ds, std::initializer_list<TColumnDef> cols, std::initializer_list<const char*> required)
{
    for (const TColumnDef& c : cols) {
        TField& f = ds.AddField(fn(c.name), c.type, c.size);
        const QByteArray n(c.name);
        const bool key = n == "DATANO" || n == "UPDATEUSER" || n == "UPDATETIME";
        f.SetProviderFlags(key ? pfInUpdate | pfInWhere | pfInKey : pfInUpdate | pfInWhere);
        // The names in `required` must also occur in cols, because a name that matches no column
        // is passed over without a message.
        for (const char* r : required)
            if (n == r) f.SetRequired(true);
    }
}

// Display only: no provider flags, so they are never written to the table.
void addShown(TClientDataSet& ds, std::initializer_list<TColumnDef> cols)
{
    // An internal-calc field is kept with the row in the client dataset, so it can be filled once
    // by code and also serve as an index, as RecPos does.
    for (const TColumnDef& c : cols) ds.AddField(fn(c.name), c.type, c.size, TFieldKind::fkInternalCalc);
}

}  // namespace

// Builds the same table columns for the lines and for a card's payment line. UPDATEUSER is the one
// required column here, so an unfinished line can lack codes or an amount without the field check
// stopping it.
void TMeisaiDatMod::defineLineFields(TClientDataSet& ds, bool withDisplayFields)
{
    using T = TFieldType;
    addColumns(ds,
               {{"DATANO", T::ftInteger},      {"RECDATE", T::ftDate},         {"GYONO", T::ftSmallint},
                {"KARICODE", T::ftSmallint},   {"KASICODE", T::ftSmallint},    {"KINGAKU", T::ftCurrency},
                {"QUANTITY", T::ftFloat},      {"ZEIATUKAI", T::ftSmallint},   {"ZEIRITU", T::ftCurrency},
                {"HINMEICODE", T::ftInteger},  {"SHOPCODE", T::ftInteger},     {"PERSONCODE", T::ftInteger},
                {"BIKOU", T::ftString, 40},    {"RESERVED", T::ftBoolean},     {"RECEIPTNO", T::ftInteger},
                {"RECKIND", T::ftSmallint},    {"STYLE", T::ftSmallint},       {"ORIGIN", T::ftSmallint},
                {"CREDITGETUDO", T::ftDate},   {"PAYGETUDO", T::ftDate},       {"PAYDATANO", T::ftInteger},
                {"PAYKIND", T::ftSmallint},    {"RESERVEGETUDO", T::ftDate},   {"FIXED", T::ftBoolean},
                {"DELETED", T::ftBoolean},     {"IDENTKEY", T::ftInteger},     {"UPDATEUSER", T::ftString, 20},
                {"UPDATETIME", T::ftDateTime}},
               {"UPDATEUSER"});
    // The payment dataset reads the table without joins and needs no place, side or name fields.
    if (!withDisplayFields) return;
    // The three names arrive through the query's aliases. The other fields are not in the query:
    // SetMeisaiCltData fills them for loaded lines, and MeisaiCltNewRecord sets the place and
    // CanEdit of a new one.
    addShown(ds, {{"RecPos", T::ftInteger},    {"AiteCode", T::ftSmallint},   {"SelfCode", T::ftSmallint},
                  {"KariGaku", T::ftCurrency}, {"KasiGaku", T::ftCurrency},   {"HinmeiName", T::ftString, 40},
                  {"ShopName", T::ftString, 40}, {"PersonName", T::ftString, 20}, {"CanEdit", T::ftBoolean}});
}

void TMeisaiDatMod::defineHeaderFields(TClientDataSet& ds, bool asList)
{
    using T = TFieldType;
    // DATANO is required here, and a new voucher meets that with the temporary number from
    // SiwakeHeaderCltNewRecord.
    addColumns(ds,
               {{"DATANO", T::ftInteger},     {"RECDATE", T::ftDate},      {"STYLE", T::ftSmallint},
                {"HIMOKUCODE", T::ftSmallint}, {"SHOPCODE", T::ftInteger},  {"ORIGIN", T::ftSmallint},
                {"GETUDO", T::ftDate},        {"RECKIND", T::ftSmallint},  {"BIKOU", T::ftString, 40},
                {"DELETED", T::ftBoolean},    {"IDENTKEY", T::ftInteger},  {"UPDATEUSER", T::ftString, 20},
                {"UPDATETIME", T::ftDateTime}},
               {"DATANO", "UPDATEUSER", "UPDATETIME"});
    addShown(ds, {{"Kingaku", T::ftCurrency}, {"Karigaku", T::ftCurrency}, {"Kasigaku", T::ftCurrency},
                  {"ShopName", T::ftString, 40}});
    // Only the list shows payment data beside each voucher; the open voucher has its payment in
    // MeisaiPayClt instead.
    if (asList) addShown(ds, {{"PayDate", T::ftDate}, {"PayKouza", T::ftSmallint}, {"PayGetudo", T::ftDate}});
    addShown(ds, {{"AutoPay", T::ftInteger}});
}

void TMeisaiDatMod::bindLineEvents()
{
    // The working copy gets these handlers too, since lines are also posted through it.
    // FGyoSetting and FNowSetMeisaiData keep them quiet during bulk work. A delete shares the
    // handler of a post, because both change the totals.
    for (TClientDataSet* ds : {&MeisaiClt, &MeisaiCltClone}) {
        ds->BeforeInsert = [this](TClientDataSet& d) { MeisaiCltBeforeInsert(d); };
        ds->AfterPost = [this](TClientDataSet& d) { MeisaiCltAfterPost(d); };
        ds->AfterDelete = [this](TClientDataSet& d) { MeisaiCltAfterPost(d); };
        ds->OnNewRecord = [this](TClientDataSet& d) { MeisaiCltNewRecord(d); };
    }
    // Bound to the grid's dataset alone: code walks the working copy row by row, and those moves
    // must not be taken for the user's scrolling.
    MeisaiClt.AfterOpen = [this](TClientDataSet& d) { MeisaiCltAfterOpen(d); };
    MeisaiClt.BeforeClose = [this](TClientDataSet& d) { MeisaiCltBeforeClose(d); };
    MeisaiClt.AfterClose = [this](TClientDataSet& d) { MeisaiCltAfterClose(d); };
    MeisaiClt.BeforeEdit = [this](TClientDataSet& d) { MeisaiCltCBeforeEdit(d); };
    MeisaiClt.AfterScroll = [this](TClientDataSet& d) { MeisaiCltAfterScroll(d); };

    auto field = [this](const char* name) -> TField& { return MeisaiClt.FieldByName(fn(name)); };
    for (const char* name : {"RECDATE", "KINGAKU", "QUANTITY", "ZEIATUKAI", "BIKOU", "AiteCode", "SelfCode",
                             "HinmeiName", "ShopName", "PersonName"})
        field(name).OnChange = [this](TField& f) { MeisaiCltRECDATEChange(f); };
    field("RECDATE").OnValidate = [this](TField& f) { MeisaiCltRECDATEValidate(f); };
    for (const char* name : {"KariGaku", "KasiGaku"})
        field(name).OnChange = [this](TField& f) { MeisaiCltKariGakuChange(f); };
    for (const char* name : {"KARICODE", "KASICODE"})
        field(name).OnChange = [this](TField& f) { MeisaiCltKARICODEChange(f); };
    for (const char* name : {"KARICODE", "KASICODE", "AiteCode", "SelfCode"}) {
        field(name).OnGetText = HimokuFieldGetText;
        field(name).OnSetText = [this](TField& f, const QString& t) { MeisaiCltKARICODESetText(f, t); };
    }
    for (const char* name : {"KINGAKU", "KariGaku", "KasiGaku"})
        field(name).OnSetText = [this](TField& f, const QString& t) { MeisaiCltKINGAKUSetText(f, t); };
    field("RESERVED").OnGetText = [this](TField& f, QString& t, bool) { MeisaiCltRESERVEDGetText(f, t); };
    field("RESERVED").OnSetText = [this](TField& f, const QString& t) { MeisaiCltRESERVEDSetText(f, t); };
    // The style number is the index, so slot 0 is an empty filler: style 3 shows the fourth entry,
    // 請求書. For null or a number outside 1 to 8 the text is left as it came in.
    field("STYLE").OnGetText = [](TField& f, QString& t, bool) {
        static const std::array<const char16_t*, 9> names{
            u"", u"集計表", u"レシート", u"請求書", u"予約", u"自動記帳", u"請求支払", u"フリー", u"プリペイド購入"};
        const int v = intOf(f);
        if (!f.IsNull() && v >= 1 && v <= 8) t = QString::fromUtf16(names[size_t(v)]);
    };
    field("ORIGIN").OnGetText = OriginGetText;
    // Unlike STYLE above, a value other than zaUti or zaSoto blanks the text, which also keeps the
    // index into the short names within those two entries.
    field("ZEIATUKAI").OnGetText = [](TField& f, QString& t, bool) {
        const int v = intOf(f);
        t = v == zaUti || v == zaSoto ? ZeiAtukaiShortName[size_t(v)].toString() : QString();
    };
    field("ZEIATUKAI").OnSetText = [this](TField& f, const QString& t) { MeisaiCltZEIATUKAISetText(f, t); };
    field("PAYGETUDO").OnGetText = [this](TField& f, QString& t, bool) { MeisaiCltPAYGETUDOGetText(f, t); };
    field("PAYGETUDO").OnSetText = [this](TField& f, const QString& t) { MeisaiCltPAYGETUDOSetText(f, t); };
    field("HinmeiName").OnGetText = [this](TField& f, QString& t, bool) { MeisaiCltHinmeiNameGetText(f, t); };
    for (const char* name : {"HinmeiName", "ShopName", "PersonName"})
        field(name).OnSetText = [this](TField& f, const QString& t) { MeisaiCltHinmeiNameSetText(f, t); };
}

void TMeisaiDatMod::bindHeaderEvents()
{
    TClientDataSet& h = SiwakeHeaderClt;
    h.AfterOpen = [this](TClientDataSet& d) { SiwakeHeaderCltAfterOpen(d); };
    h.AfterClose = [this](TClientDataSet& d) { SiwakeHeaderCltAfterClose(d); };
    h.BeforeDelete = [this](TClientDataSet& d) { SiwakeHeaderCltBeforeDelete(d); };
    h.OnNewRecord = [this](TClientDataSet& d) { SiwakeHeaderCltNewRecord(d); };
    auto field = [&h](const char* name) -> TField& { return h.FieldByName(fn(name)); };
    // The plain copies into the voucher list.
    for (const char* name : {"DATANO", "BIKOU", "ShopName"})
        field(name).OnChange = [this](TField& f) { copyToList(f.FieldName(), f.Value()); };
    field("RECDATE").OnChange = [this](TField& f) { SiwakeHeaderCltRECDATEChange(f); };
    field("HIMOKUCODE").OnChange = [this](TField& f) { SiwakeHeaderCltHIMOKUCODEChange(f); };
    field("HIMOKUCODE").OnGetText = HimokuFieldGetText;
    field("HIMOKUCODE").OnSetText = [this](TField& f, const QString& t) { SiwakeHeaderCltHIMOKUCODESetText(f, t); };
    field("SHOPCODE").OnChange = [this](TField& f) { SiwakeHeaderCltSHOPCODEChange(f); };
    field("ShopName").OnSetText = [this](TField& f, const QString& t) { SiwakeHeaderCltShopNameSetText(f, t); };
    field("AutoPay").OnChange = [this](TField& f) { SiwakeHeaderCltAutoPayChange(f); };
}

void TMeisaiDatMod::bindListEvents()
{
    TClientDataSet& l = ReceiptListClt;
    l.AfterOpen = [this](TClientDataSet& d) { ReceiptListCltAfterOpen(d); };
    l.BeforeClose = [this](TClientDataSet& d) { ReceiptListCltBeforeClose(d); };
    l.AfterClose = [this](TClientDataSet& d) { ReceiptListCltAfterClose(d); };
    l.BeforeScroll = [this](TClientDataSet& d) { ReceiptListCltBeforeScroll(d); };
    l.AfterScroll = [this](TClientDataSet& d) { ReceiptListCltAfterScroll(d); };
    // The list can share the voucher's new-record handler because that handler looks up each field
    // with FindField and skips one that is absent.
    l.OnNewRecord = [this](TClientDataSet& d) { SiwakeHeaderCltNewRecord(d); };
    // Deleting a voucher removes its list row through this copy, so the delete is reported from
    // here and handled as a move to another voucher.
    ReceiptListCltClone.AfterDelete = [this](TClientDataSet& d) { ReceiptListCltAfterScroll(d); };
    l.FieldByName(fn("DATANO")).OnGetText = [this](TField& f, QString& t, bool) { ReceiptListCltDATANOGetText(f, t); };
    l.FieldByName(fn("HIMOKUCODE")).OnGetText = HimokuFieldGetText;
    l.FieldByName(fn("PayKouza")).OnGetText = HimokuFieldGetText;
}

void TMeisaiDatMod::bindPayEvents()
{
    TClientDataSet& p = MeisaiPayClt;
    p.OnNewRecord = [this](TClientDataSet& d) { MeisaiPayCltNewRecord(d); };
    p.FieldByName(fn("RECDATE")).OnChange = [this](TField& f) { MeisaiPayCltRECDATEChange(f); };
    // A typed date is not taken: the payment date follows the card.
    p.FieldByName(fn("RECDATE")).OnSetText = [](TField&, const QString&) {};
    TField& kasi = p.FieldByName(fn("KASICODE"));
    kasi.OnChange = [this](TField& f) { MeisaiPayCltKASICODEChange(f); };
    kasi.OnGetText = HimokuFieldGetText;
    // Shares the voucher's text handler, so an account typed for the payment is turned into a code
    // the same way as the voucher's own.
    kasi.OnSetText = [this](TField& f, const QString& t) { SiwakeHeaderCltHIMOKUCODESetText(f, t); };
}

// Puts the account codes and voucher number back to -1, meaning none, and the next line place to
// 0. A new line made in this state gets empty account codes through codeOrNull.
void TMeisaiDatMod::clearReceiptKeys()
{
    FNewRecPos = 0;
    FKouzaCODE = -1;
    FReceiptNo = -1;
    FRecAiteCODE = -1;
}

// ---------------------------------------------------------------- set-up

void TMeisaiDatMod::LoadUseIni(TSyuSiIdo inSyuSiIdo)
{
    // The page number is the index, so the shared settings must hold an entry for each page this
    // is called with.
    const TUseField& u = CommonState().UseFields()[size_t(inSyuSiIdo)];
    FUseQuantity = u.Quantity;
    FUseBikou = u.Bikou;
    FUseShop = u.Shop;
    FUsePerson = u.Person;
    FUseTax = u.Tax;
    FUseZeiatukai = u.Zeiatukai;
    FUseAiteKouza = u.AiteKouza;
}

QDate TMeisaiDatMod::Getudo() const
{
    return EncodeNendoGetudo(FCurrentNendo, FCurrentGetudo, GetMainSimeTuki(), GetMainNendoShift());
}

void TMeisaiDatMod::CommonValueSet()
{
    TCommonState& s = CommonState();
    // The shared date is the typed day only in direct entry; the other styles publish the date
    // that stands for the current month.
    s.SetMainDate(FDataStyle == dsNormal ? FNormalDate : Getudo());
    s.SetMainNendo(quint16(FCurrentNendo));
    s.SetMainGetudo(quint16(FCurrentGetudo));
}

void TMeisaiDatMod::SetDisplyaLabel()
{
    SetFieldDisplayLabels(MeisaiClt);
    SetFieldDisplayLabels(SiwakeHeaderClt);
    SetFieldDisplayLabels(ReceiptListClt);
}

// Null as long as the main tree has not been built, so callers must allow for that, as
// SetNormalNode does.
TTree* TMeisaiDatMod::SyuSiIdoHimokuTree() const
{
    return MainHimokuTree ? MainHimokuTree->GetSyuSiIdoHimokuTree(FSyuSiIdo) : nullptr;
}

// ---------------------------------------------------------------- direct-entry category and day

void TMeisaiDatMod::SetNormalDate(const QDate& v)
{
    // Both dates move together, so a next date chosen earlier is dropped when the entry day is
    // set.
    FNormalDate = v;
    FNormalNextDate = v;
}

// Makes a category the one for direct entry and derives from it the code, tax handling, code list
// and node type that new lines and SetMeisaiCltData use. Null asks for the page's default
// category.
void TMeisaiDatMod::SetNormalNode(TNode* v)
{
    FNormalNextNode = v;
    // The same category again needs no work and leaves FExpandChanged as it was. A null goes on
    // even if the current node is null too, so that the default search below can run.
    if (v && v == FNormalNode) return;
    TTree* tree = SyuSiIdoHimokuTree();
    if (!v && tree) {
        // Type 60 is the one given below to a node without children, 50 to a group. The account
        // page takes no group as its default; the other pages accept either.
        const THimokuNodeTypeSet types = FSyuSiIdo == ssKouza ? THimokuNodeTypeSet{60} : THimokuNodeTypeSet{50, 60};
        v = FindNodeByNodeType(tree, types);
        FNormalNextNode = v;
    }
    FNormalNode = v;
    const PHimokuData rec = HimokuOf(v);
    // Without a category the code is 0, which codeOrNull later writes as an empty code rather than
    // as category 0.
    FNormalHimokuCODE = rec ? rec->Code : 0;
    FZeiatukai = rec ? GetTreeZeiatukai(rec->Code, tree) : zaNon;
    // The category's place in the main tree is opened, so the trees show it.
    FExpandChanged = false;
    if (rec && MainHimokuTree) {
        // The node passed in belongs to the page's tree, so its counterpart is looked up by code
        // in the main tree. Only its parents are opened, not the node itself, and FExpandChanged
        // is set only if one of them was closed.
        TNode* n = MainHimokuTree->GetNodeByCode(rec->Code);
        for (TNode* p = n ? n->Parent() : nullptr; p; p = p->Parent())
            if (!p->Expanded()) {
                p->SetExpanded(true);
                FExpandChanged = true;
            }
    }
    // On the account page SetMeisaiCltData checks a line's KARICODE against this list to decide on
    // which side the line stands.
    FNormalCodeList = GetNodeCodeList(v);
    FNormalCodeListStr = CodeListToStr(FNormalCodeList);
    // With 50 setNewLineCodes leaves the category empty for the user to fill. No category at all
    // gives 60, but its code of 0 still ends as an empty one.
    FNormalNodeType = v && v->HasChildren() ? 50 : 60;
}

void TMeisaiDatMod::SetNormalHimokuCODE(int v)
{
    // If the tree has no node for the code, the null passed on makes SetNormalNode pick the page's
    // default.
    SetNormalNode(FindNodeByCode(SyuSiIdoHimokuTree(), v));
}

void TMeisaiDatMod::SetNextDate(const QDate& v)
{
    FNormalNextDate = QDate::currentDate();
    const int root = FSyuSiIdo == ssIri ? 1 : FSyuSiIdo == ssDeru ? 2 : 3;
    TGetudoByDate g;
    // When no month is found for the date, FReceiptNextNendo and FReceiptNextGetudo keep their
    // earlier values, so both always come from the same lookup.
    if (m_dm.DateEngine().GetGetudoByDate(root, GetMainSimeTuki(), GetMainNendoShift(), v, g)) {
        FReceiptNextNendo = g.Nendo;
        FReceiptNextGetudo = g.Getudo;
    }
}

// ---------------------------------------------------------------- filling the display-only fields

void TMeisaiDatMod::SetMeisaiCltData()
{
    // Emptied before the check for an open dataset, so amounts of lines loaded earlier never
    // remain in the list.
    FOldHyouGakuList.clear();
    if (!MeisaiClt.Active()) return;
    // Reserved lines are shown by date; the other styles follow the places computed below.
    const QString index = FDataStyle == dsReserve ? QStringLiteral("RECDATE") : kRecPos;
    {
        // The guards end cleared, also for a caller that had set them.
        FGyoSetting = FNowSetMeisaiData = true;
        // A scope guard, so the early return for an empty dataset and an exception clear the flags
        // as well. If they stayed set, totals, inserts and scrolling would be ignored from then
        // on.
        const auto clearGuards = qScopeGuard([this] { FGyoSetting = FNowSetMeisaiData = false; });
        if (!MeisaiCltClone.Active()) MeisaiCltClone.CloneCursor(MeisaiClt);
        MeisaiCltClone.CheckBrowseMode();
        // With no lines there is nothing to fill, but the index is still set so that the first
        // inserted lines are ordered properly.
        if (MeisaiClt.IsEmpty()) {
            MeisaiClt.SetIndexFieldNames(index);
            MeisaiCltClone.SetIndexFieldNames(index);
            return;
        }
        MeisaiClt.DisableControls();
        const auto enable = qScopeGuard([this] { MeisaiClt.EnableControls(); });
        // The index must be off during the walk: posting a new RecPos under it would move the row
        // at once, and the loop could skip lines or meet them twice.
        MeisaiClt.SetIndexFieldNames(QString());
        MeisaiCltClone.SetIndexFieldNames(QString());

        std::array<int, 9> counter{};
        // Slot 0 is unused and the counts run per style across all origins. If the first bill line
        // has origin ogIri on another page it gets 10000 + 2001 = 12001, and a second one of the
        // page's own origin 70000 + 2002 = 72002.
        for (int s = 1; s <= 8; ++s) counter[size_t(s)] = styleBase(s);
        // Read once before the loop, since it is the same for all lines. It is null without an
        // open voucher, and every bill or prepaid line then counts as standing on the KASICODE
        // side.
        const QVariant headerCode = SiwakeHeaderClt.Active() && !SiwakeHeaderClt.IsEmpty()
                                        ? SiwakeHeaderClt.FieldByName(fn("HIMOKUCODE")).Value()
                                        : QVariant();
        TClientDataSet& c = MeisaiCltClone;
        zk::entry::FieldCache f(c);
        for (c.First(); !c.Eof(); c.Next()) {
            c.Edit();
            const int origin = intOf(f("ORIGIN")), style = intOf(f("STYLE"));
            // Other lines (style 0, above 8) keep what they have.
            if (style >= 1 && style <= 8) f("RecPos").SetValue(originBase(origin, FOrigin) + ++counter[size_t(style)]);
            // Kept as variants so that an empty code or amount is copied as empty and does not
            // turn into 0.
            const QVariant kari = f("KARICODE").Value(), kasi = f("KASICODE").Value(), gaku = f("KINGAKU").Value();
            // SelfCode is the side that belongs to this page or voucher, AiteCode the opposite
            // one; the stored codes are not touched.
            auto own = [&](const QVariant& self, const QVariant& aite) {
                f("SelfCode").SetValue(self);
                f("AiteCode").SetValue(aite);
            };
            // Fills one of the two amount columns and empties the other, so a line never shows its
            // amount on both sides.
            auto amounts = [&](bool debit) {
                f("KariGaku").SetValue(debit ? gaku : QVariant());
                f("KasiGaku").SetValue(debit ? QVariant() : gaku);
            };
            if (FDataStyle == dsBill || FDataStyle == dsPrePayed) {
                // The voucher's own category decides the side. With header code 305, KARICODE 305
                // and KASICODE 12, SelfCode becomes 305 and AiteCode 12, and on the account page
                // the amount goes to KariGaku.
                const bool debit = !kari.isNull() && !headerCode.isNull() && kari.toInt() == headerCode.toInt();
                debit ? own(kari, kasi) : own(kasi, kari);
                if (FSyuSiIdo == ssKouza) amounts(debit);
            } else if (FSyuSiIdo == ssIri) {
                // On the income page KASICODE holds the page's category; on the expense page below
                // it is KARICODE. setNewLineCodes places the codes of new lines the same way.
                own(kasi, kari);
            } else if (FSyuSiIdo == ssDeru) {
                own(kari, kasi);
            } else if (FSyuSiIdo == ssKouza && FDataStyle == dsNormal) {
                // A transfer whose two codes are both in the list is shown once, on the KARICODE
                // side, because only that code is tested.
                const bool debit = !kari.isNull() && IsInCodeList(kari.toInt(), FNormalCodeList);
                debit ? own(kari, kasi) : own(kasi, kari);
                amounts(debit);
            }
            // A line marked FIXED, or one entered on another page or in another style, is shown
            // but not open to editing here.
            f("CanEdit").SetValue(!zk::entry::boolOf(&f("FIXED")) &&
                                  !IsOtherModeData(FSyuSiIdo, FDataStyle, origin, style));
            c.Post();
            // Must come after the side amounts are set, since it reads KariGaku and KasiGaku as
            // well as the stored amount. It adds up the lines as loaded, before the user changes
            // them.
            MakeHyouGakuArray(f("RECDATE").AsDate(), intOf(f("KARICODE")), intOf(f("KASICODE")), gakuOf(f("KINGAKU")),
                              gakuOf(f("KariGaku")), gakuOf(f("KasiGaku")), FOldHyouGakuList);
        }
        // What was filled here is no change of the user's.
        MeisaiClt.MergeChangeLog();
    }
    MeisaiClt.SetIndexFieldNames(index);
    MeisaiCltClone.SetIndexFieldNames(index);
    // The scroll events during the fill were ignored because of the guards, so the handler is
    // called once by hand now that they are cleared.
    MeisaiCltAfterScroll(MeisaiClt);
}

// ---------------------------------------------------------------- new lines and vouchers

void TMeisaiDatMod::MeisaiCltBeforeInsert(TClientDataSet& DataSet)
{
    // Code that is itself arranging the lines sets this flag; an insert made then keeps the
    // FNewRecPos already chosen.
    if (FGyoSetting) return;
    // Abort cancels the insert itself, so the automatic postings page takes no new lines.
    if (FDataStyle == dsAutoRegister) Abort();
    if (DataSet.IsEmpty()) {
        FNewRecPos = 1;
        return;
    }
    // On the last line an insert means adding after it, unless FIsInsert asks for a real
    // insertion. With three lines, standing on the second moves lines down, while standing on the
    // third adds a fourth.
    const bool inside = DataSet.RecNo() < DataSet.RecordCount() || FIsInsert;
    const QVariant current = DataSet.FieldByName(kRecPos).Value();
    if (inside) {
        shiftRecPos(DataSet);
    } else if (!current.isNull()) {
        // No other line has to move: after a last line at 77003 the new one gets 77004.
        // MeisaiCltNewRecord writes the place once the row exists.
        FNewRecPos = current.toInt() + 1;
    } else {
        // A line without a place (a card's repayment line) is last: after every placed line.
        int last = 0;
        TClientDataSet all;
        // The search runs on a cursor of its own, so the user's current line does not change in
        // the middle of the insert.
        all.CloneCursor(DataSet, true);
        for (all.First(); !all.Eof(); all.Next()) last = std::max(last, intOf(all.FieldByName(kRecPos)));
        FNewRecPos = last + 1;
    }
}

// The new line takes the place of the current one, which moves down with
// every line after it. Lines without a place (they sort first) stay where
// they are: inserting on one of them inserts before the first placed line.
void TMeisaiDatMod::shiftRecPos(TClientDataSet& DataSet)
{
    const QVariant current = DataSet.FieldByName(kRecPos).Value();
    TClientDataSet all;
    all.CloneCursor(DataSet, true);
    // Places and bookmarks are gathered first and changed afterwards, so the walk does not depend
    // on rows whose place is being rewritten.
    std::vector<std::pair<int, TBookmark>> placed;
    for (all.First(); !all.Eof(); all.Next()) {
        const TField& rp = all.FieldByName(kRecPos);
        if (!rp.IsNull()) placed.emplace_back(rp.AsInteger(), all.GetBookmark());
    }
    // Stays 1 when no line has a place yet; the loop below then has nothing to move.
    int target = 1;
    if (!current.isNull()) {
        target = current.toInt();
    } else if (!placed.empty()) {
        target = std::min_element(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first < b.first; })->first;
    }
    FNewRecPos = target;
    // Highest place first, so that a line always moves into a free place and no two share one even
    // for a moment. Inserting at 2 among 1, 2, 3 turns 3 into 4, then 2 into 3, and the loop stops
    // at 1.
    std::sort(placed.begin(), placed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Each post below would otherwise recalculate the totals through MeisaiCltAfterPost.
    FlagScope gyo(FGyoSetting, true);
    // The shift goes through the working copy, so the grid's cursor stays.
    TClientDataSet& w = MeisaiCltClone.Active() ? MeisaiCltClone : all;
    // Remembers the working copy's row, because the loop moves that cursor. The bookmarks taken on
    // `all` can be used on it, since both are cursors on the same rows.
    const TBookmark keep = w.GetBookmark();
    for (const auto& [pos, mark] : placed) {
        if (pos < target) break;
        w.GotoBookmark(mark);
        w.Edit();
        w.FieldByName(kRecPos).SetValue(pos + 1);
        w.Post();
    }
    if (keep.isValid() && w.BookmarkValid(keep)) w.GotoBookmark(keep);
}

// Fills a new line after MeisaiCltBeforeInsert has chosen its place: first the common defaults,
// then number, place, style and origin, and last the codes for the page. Later steps override
// earlier ones, so this order matters.
void TMeisaiDatMod::MeisaiCltNewRecord(TClientDataSet& DataSet)
{
    const TMeisaiState oldState = FState;
    FState = msNewRecord;
    // Puts the former state back however the method ends; a state left at msNewRecord would make
    // later changes look like part of a new line.
    const auto restore = qScopeGuard([this, oldState] { FState = oldState; });
    FNeedAppend = false;
    SiwakeNewRecordSet(DataSet);
    // A field the dataset does not have is skipped. The temporary DATANO set below counts down
    // from the counter shared with new vouchers, so no two new records get the same one.
    auto set = [&DataSet](const char* name, const QVariant& v) {
        if (TField* f = DataSet.FindField(fn(name))) f->SetValue(v);
    };
    set("DATANO", --FDataNo);
    set("GYONO", 1);
    set("RecPos", FNewRecPos);
    // In the other styles the date stays as the common defaults left it, since FNormalDate is the
    // day for direct and receipt entry.
    if (FNormalDate.isValid() && (FDataStyle == dsNormal || FDataStyle == dsReceipt)) set("RECDATE", FNormalDate);
    set("STYLE", int(FDataStyle));
    set("ORIGIN", int(FOrigin));
    set("RESERVED", false);
    set("CanEdit", true);
    setNewLineCodes(DataSet);
}

// The codes and tax defaults of a new line by page and style.
void TMeisaiDatMod::setNewLineCodes(TClientDataSet& ds)
{
    auto set = [&ds](const char* name, const QVariant& v) {
        if (TField* f = ds.FindField(fn(name))) f->SetValue(v);
    };
    // A group's lines take their category from the user.
    const QVariant normal = FNormalNodeType == 50 ? QVariant() : codeOrNull(FNormalHimokuCODE);
    const bool receiptLike = FDataStyle == dsReceipt || FDataStyle == dsFree;
    // The page's category goes where SetMeisaiCltData looks for it: KASICODE on the income page,
    // KARICODE on the expense page. The other side takes the paying or receiving account,
    // FKouzaCODE for a bill and FRecAiteCODE for the styles that have one.
    switch (FSyuSiIdo) {
    case ssIri:
        if (FDataStyle == dsNormal) {
            set("KARICODE", codeOrNull(FRecAiteCODE));
            set("KASICODE", normal);
        } else if (receiptLike) {
            set("KARICODE", codeOrNull(FRecAiteCODE));
        } else if (FDataStyle == dsBill) {
            set("KARICODE", codeOrNull(FKouzaCODE));
        }
        break;
    case ssDeru:
        // The tax defaults follow the chosen category here: zaDontCare is replaced by zaUti, and
        // the rate is the one valid for that category on the entry day.
        if (FDataStyle == dsNormal) {
            set("KARICODE", normal);
            set("KASICODE", codeOrNull(FRecAiteCODE));
            set("ZEIATUKAI", int(FZeiatukai == zaDontCare ? zaUti : FZeiatukai));
            set("ZEIRITU", QVariant::fromValue(rateAt(FNormalHimokuCODE, FNormalDate)));
        } else {
            // The category is not known yet in these styles, so the rate is looked up under code
            // 2, the number SetNextDate uses for the expense page. Styles outside this condition,
            // such as dsReserve, get the rate but no account or tax handling.
            if (receiptLike || FDataStyle == dsBill) {
                set("KASICODE", codeOrNull(receiptLike ? FRecAiteCODE : FKouzaCODE));
                set("ZEIATUKAI", int(zaUti));
            }
            set("ZEIRITU", QVariant::fromValue(rateAt(2, FNormalDate)));
        }
        break;
    case ssKouza:
        // Both sides start with the page's account. For a group they stay empty, but SelfCode
        // still gets the group's code because it does not go through `normal`.
        if (FDataStyle == dsNormal) {
            set("KARICODE", normal);
            set("KASICODE", normal);
            set("SelfCode", codeOrNull(FNormalHimokuCODE));
        } else if (FDataStyle == dsBill || FDataStyle == dsPrePayed) {
            set("KARICODE", codeOrNull(FKouzaCODE));
            set("SelfCode", codeOrNull(FKouzaCODE));
        } else if (FDataStyle == dsReceipt) {
            zk::showMessage(QStringLiteral("dsReceipt Not Suport"));
        }
        break;
    default: break;
    }
}

// Serves the open voucher and the voucher list alike. The number is temporary and below the
// previous one; the list shows no number that is not above 0.
void TMeisaiDatMod::SiwakeHeaderCltNewRecord(TClientDataSet& DataSet)
{
    auto set = [&DataSet](const char* name, const QVariant& v) {
        if (TField* f = DataSet.FindField(fn(name))) f->SetValue(v);
    };
    set("DATANO", --FDataNo);
    set("STYLE", int(FDataStyle));
    set("ORIGIN", int(FOrigin));
    CommonNewRecordSet(DataSet);
    // Only these two styles take the entry day as the voucher's date; for a bill and the others
    // the date stays as CommonNewRecordSet left it.
    if (FDataStyle == dsReceipt || FDataStyle == dsPrePayed) set("RECDATE", FNormalDate);
    if (FDataStyle == dsBill) set("AutoPay", 1);
}

// Sets just the common line defaults; date, month and account of the payment follow from
// SetPayKouzaDate.
void TMeisaiDatMod::MeisaiPayCltNewRecord(TClientDataSet& DataSet)
{
    SiwakeNewRecordSet(DataSet);
}

// ---------------------------------------------------------------- dataset events

void TMeisaiDatMod::MeisaiCltAfterOpen(TClientDataSet&)
{
    // These styles have no voucher, so opening the lines starts a new set of data. With a voucher
    // the flag is cleared when the header opens, and opening its lines must not clear it again.
    if (FDataStyle == dsNormal || FDataStyle == dsReserve) FHasUpdateError = false;
    MeisaiClt.SetIndexFieldNames(kRecPos);
    MeisaiClt.SetFiltered(false);
    // The copy is made anew at each opening, because MeisaiCltBeforeClose closes it together with
    // the lines.
    MeisaiCltClone.CloneCursor(MeisaiClt);
    MeisaiCltClone.SetIndexFieldNames(kRecPos);
    CheckNeedAppend();
}

// The working copy shares the rows of MeisaiClt, so it is closed before them; the payment line
// goes with the lines it pays for.
void TMeisaiDatMod::MeisaiCltBeforeClose(TClientDataSet&)
{
    MeisaiCltClone.Close();
    MeisaiPayClt.Close();
}

void TMeisaiDatMod::MeisaiCltAfterClose(TClientDataSet& DataSet)
{
    if (OnMeisaiAfterClosed) OnMeisaiAfterClosed(DataSet);
}

void TMeisaiDatMod::MeisaiCltCBeforeEdit(TClientDataSet& DataSet)
{
    if (OnMeisaiBeforeEdit) OnMeisaiBeforeEdit(DataSet);
}

void TMeisaiDatMod::MeisaiCltAfterPost(TClientDataSet&)
{
    // Saving, moving places and filling post many rows in a row; the totals would be recalculated
    // for each of them, halfway through the work.
    if (FState == msApply || FGyoSetting || FNowSetMeisaiData) return;
    DoAfterMeisaiCalcSum();
}

// Follows the user's move to another line. The selecter is not rebuilt here, only marked as
// needing it, so that quick scrolling stays cheap.
void TMeisaiDatMod::MeisaiCltAfterScroll(TClientDataSet& DataSet)
{
    if (FState == msApply || FGyoSetting || FNowSetMeisaiData) return;
    if (FLinkSelecter) {
        FLinkSelecter->UncheckAsist();
        const TField* date = DataSet.FindField(fn("RECDATE"));
        // While the calendar is showing it just moves to the line's date, and the return keeps the
        // selecter from being marked for a change. A line without a date falls through to the
        // marking.
        if (FLinkSelecter->CalendarShowing() && date && !date->IsNull()) {
            FLinkSelecter->SetCalendarDate(date->AsDate());
            return;
        }
    }
    FNeedSelecterSet = true;
}

void TMeisaiDatMod::SiwakeHeaderCltAfterOpen(TClientDataSet&)
{
    FHasUpdateError = false;
}

void TMeisaiDatMod::SiwakeHeaderCltAfterClose(TClientDataSet&)
{
    // The lines belong to the voucher, so they go with it, and through MeisaiCltBeforeClose the
    // working copy and the payment line close as well.
    MeisaiClt.Close();
}

// Takes the voucher out of the list as well. This must happen before the delete, while the header
// row still gives its DATANO to search by.
void TMeisaiDatMod::SiwakeHeaderCltBeforeDelete(TClientDataSet& DataSet)
{
    if (!ReceiptListCltClone.Active() || DataSet.IsEmpty()) return;
    if (ReceiptListCltClone.Locate(fn("DATANO"), DataSet.FieldByName(fn("DATANO")).Value()))
        ReceiptListCltClone.Delete();
}

void TMeisaiDatMod::ReceiptListCltAfterOpen(TClientDataSet&)
{
    ReceiptListCltClone.CloneCursor(ReceiptListClt);
    // A list that has just opened counts as moved, so its first voucher gets loaded; unlike a real
    // move this does not call OnReceiptScrolled.
    FReceiptScrolled = true;
}

void TMeisaiDatMod::ReceiptListCltBeforeClose(TClientDataSet&)
{
    // The copy shares the list's rows and has to be closed before them.
    ReceiptListCltClone.Close();
    if (FLinkSelecter) FLinkSelecter->HideSelecter();
}

void TMeisaiDatMod::ReceiptListCltAfterClose(TClientDataSet&)
{
    FReceiptScrolled = false;
}

void TMeisaiDatMod::ReceiptListCltBeforeScroll(TClientDataSet&)
{
    // Saving can itself move the list; without this check such a move would start a second save
    // inside the first.
    if (FState == msApply) return;
    // The open voucher is saved before another is chosen; a failed save keeps it.
    if (!ApplyUpdatesExecute(nullptr)) Abort();
}

void TMeisaiDatMod::ReceiptListCltAfterScroll(TClientDataSet&)
{
    FReceiptScrolled = true;
    if (OnReceiptScrolled) OnReceiptScrolled();
}

void TMeisaiDatMod::ReceiptListCltDATANOGetText(TField& Sender, QString& Text)
{
    // A new voucher's temporary number is no number to show.
    Text = !Sender.IsNull() && Sender.AsInteger() > 0 ? QString::number(Sender.AsInteger()) : QString();
}

// ---------------------------------------------------------------- voucher account and payment ranges

void TMeisaiDatMod::CalcCurrentGetudoStartEnd()
{
    // Takes the range for FSimeBiCODE in the current month. If the engine has none, the four
    // fields keep their former values together.
    const auto k = m_dm.DateEngine().GetGetudoKikan(FSimeBiCODE, FCurrentNendo, FCurrentGetudo, GetMainSimeTuki(),
                                                    GetMainNendoShift());
    if (!k) return;
    FStartDate = k->StartDate;
    FEndDate = k->EndDate;
    FSimeBi = k->Simebi;
    FSimebiShift = k->SimebiShift;
}

// Sets the voucher's date range for an account and then the range in which its repayments fall.
// Direct entry has no voucher and is left alone.
void TMeisaiDatMod::SetDenpyoInfo(int inKouzaCode)
{
    if (FDataStyle == dsNormal) return;
    const TDateEngine& e = m_dm.DateEngine();
    const int simeTuki = GetMainSimeTuki(), shift = GetMainNendoShift();
    if (const auto k = e.GetGetudoKikan(inKouzaCode, FCurrentNendo, FCurrentGetudo, simeTuki, shift)) {
        FStartDate = k->StartDate;
        FEndDate = k->EndDate;
        FSimeBi = k->Simebi;
        FSimebiShift = k->SimebiShift;
    }
    const QVariant pay = SimpleCalcPayGetudo(inKouzaCode);
    if (pay.isNull()) {
        // No payment month: the repayment range starts at the earliest date and keeps its end.
        FPayStartDate = QDate(1901, 1, 9);
        return;
    }
    const QDate payMonth = pay.toDate();
    // The payment month is a calendar date, while the engine wants its own year and month numbers,
    // so it is converted before the same account's range is looked up.
    const TNendoGetudo ng = YearToNendoGetudo(payMonth.year(), payMonth.month(), simeTuki, 0, shift);
    if (const auto k = e.GetGetudoKikan(inKouzaCode, ng.Nendo, ng.Getudo, simeTuki, shift)) {
        FPayStartDate = k->StartDate;
        FPayEndDate = k->EndDate;
    }
}

// Gives just the payment month for the current month, or null when the account has no payment
// data; SetDenpyoInfo takes that null as no repayment month.
QVariant TMeisaiDatMod::SimpleCalcPayGetudo(int inCode)
{
    int account = 0;
    QDate payDate, payMonth;
    if (!GetPayKouzaDate(inCode, account, payDate, payMonth, Getudo())) return QVariant();
    return payMonth;
}

// Fills the payment line from the card's payment account and date, or empties those fields when
// the code has none. It does nothing while the payment dataset is closed.
void TMeisaiDatMod::SetPayKouzaDate(int inCode, const QDate& inGetudo)
{
    TClientDataSet& p = MeisaiPayClt;
    if (!p.Active()) return;
    int account = 0;
    QDate payDate, payMonth;
    const bool known = GetPayKouzaDate(inCode, account, payDate, payMonth, inGetudo);
    auto f = [&p](const char* name) -> TField& { return p.FieldByName(fn(name)); };
    if (known) {
        // A payment line with date, PAYGETUDO and account all present is kept as it is. One filled
        // by this method has no PAYGETUDO, so a later call fills it again for another card or
        // month.
        if (!p.IsEmpty() && !f("RECDATE").IsNull() && !f("PAYGETUDO").IsNull() && !f("KASICODE").IsNull()) return;
    } else if (p.IsEmpty()) {
        return;  // nothing to clear
    }
    // If the caller was already editing the payment line, posting is left to the caller; otherwise
    // the change is posted here.
    const bool wasBrowsing = p.State() == TDataSetState::dsBrowse;
    // On an empty dataset Edit begins a new row, as it does in Delphi, so the first payment line
    // is created here and passes through MeisaiPayCltNewRecord.
    p.Edit();
    f("RECDATE").SetValue(known ? QVariant(payDate) : QVariant());
    f("CREDITGETUDO").SetValue(known ? QVariant(payMonth) : QVariant());
    f("PAYGETUDO").Clear();
    f("KASICODE").SetValue(known ? QVariant(account) : QVariant());
    if (wasBrowsing) p.Post();
}

// ---------------------------------------------------------------- opening and closing

void TMeisaiDatMod::CloseMeisai()
{
    // The copy and the payment line are closed ahead of the lines they depend on. The filters are
    // removed too, so the next opening does not start with hidden rows.
    for (TClientDataSet* ds : {&MeisaiCltClone, &MeisaiPayClt, &MeisaiClt}) {
        ds->Close();
        ds->SetFiltered(false);
        ds->SetFilter({});
    }
}

// Closing the header also closes the lines through SiwakeHeaderCltAfterClose, and closing the list
// closes its copy.
void TMeisaiDatMod::CloseReceipt()
{
    SiwakeHeaderClt.Close();
    ReceiptListClt.Close();
    ReceiptListCltClone.Close();
}

// Goes further than CloseMeisai and CloseReceipt: indexes and command texts are cleared as well.
// The selecter is let go first, so that closing the list does not call it.
void TMeisaiDatMod::OffConnect()
{
    FLinkSelecter = nullptr;
    for (TClientDataSet* ds : {&MeisaiCltClone, &MeisaiPayClt, &MeisaiClt, &SiwakeHeaderClt, &ReceiptListClt}) {
        ds->Close();
        ds->SetFiltered(false);
        ds->SetFilter({});
        ds->SetIndexFieldNames(QString());
    }
    ReceiptListCltClone.Close();
    for (TClientDataSet* ds : {&MeisaiClt, &SiwakeHeaderClt, &ReceiptListClt}) ds->SetCommandText(QString());
}

// Without a frame there is nothing to save, which counts as success and lets the caller go on.
bool TMeisaiDatMod::CheckPostApplyAndFrush()
{
    return FFrDeru ? FFrDeru->SaveToDB() : true;
}

// Ends any open edit by posting it, the voucher before its lines and the payment line last. Closed
// datasets are skipped.
void TMeisaiDatMod::CheckBrowseMode()
{
    for (TClientDataSet* ds : {&ReceiptListClt, &SiwakeHeaderClt, &MeisaiClt, &MeisaiPayClt})
        if (ds->Active()) ds->CheckBrowseMode();
}

// Reports unsaved work in the voucher or its lines; the payment line counts only for a bill.
bool TMeisaiDatMod::IsModified()
{
    auto pending = [](const TClientDataSet& ds) {
        // A row merely opened for editing counts even before it is posted. The display fields
        // filled at loading do not, because SetMeisaiCltData merges them out of the change log.
        return ds.Active() && (ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert ||
                               ds.ChangeCount() > 0);
    };
    return pending(SiwakeHeaderClt) || pending(MeisaiClt) || (FDataStyle == dsBill && pending(MeisaiPayClt));
}
