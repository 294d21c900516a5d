// Filling the entry model from the book: the direct-entry lines of a day and
// category, the vouchers of an accounting month, one voucher with its lines
// and payment line, or a new empty voucher; the default partner account.
// Every value reaches the statements as a bound parameter; the one list
// written into a text, a group's category codes, is made of integers.
#include "MeisaiDatMod.h"

#include "CommonState.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "MeisaiDatModInternal.h"
#include "Prompt.h"

#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <utility>

using namespace zk::ds;
using zk::entry::DatModTransaction;
using zk::entry::fn;
using zk::entry::intOf;
using zk::entry::isEditing;

namespace {

// The line break also separates the pieces, so a fragment of a statement needs no space at its
// end.
QString joined(const QStringList& lines)
{
    return lines.join(u'\n');
}

// " AND x.RESERVED = False" unless scheduled entries are shown.
void addPostedOnly(QStringList& sql, const char* alias)
{
    // The text begins with AND, so the caller must already have written a condition after WHERE,
    // and the alias must be one the statement declares.
    if (!GetIncludeReseved()) sql << QStringLiteral("      AND %1.RESERVED = False").arg(QLatin1String(alias));
}

// Vouchers with at least one posted line, unless scheduled entries are shown.
void addHasPostedLine(QStringList& sql)
{
    // The subquery refers to H.DATANO, so the statement must name the header table H. With
    // scheduled entries shown, the test is left out and even a voucher without lines passes.
    if (GetIncludeReseved()) return;
    sql << QStringLiteral(" AND EXISTS") << QStringLiteral("    (SELECT") << QStringLiteral("          M.RECEIPTNO")
        << QStringLiteral("     FROM") << QStringLiteral("          SIWAKE M") << QStringLiteral("     WHERE")
        << QStringLiteral("          M.RECEIPTNO = H.DATANO") << QStringLiteral("      AND M.RESERVED = False")
        << QStringLiteral("      AND M.DELETED = False") << QStringLiteral("    )");
}

// The group's codes as a list of integers, never text from anywhere else.
QString codeListText(const TCodeList& codes)
{
    QStringList parts;
    for (const qint32 c : codes) parts << QString::number(c);
    // An empty list becomes NULL because IN () is not valid SQL, while IN (NULL) is valid and
    // matches no row. The codes 3 and 7 give "3,7".
    return parts.isEmpty() ? QStringLiteral("NULL") : parts.join(u',');
}

// Detaches the voucher list's scroll handlers for the life of the scope.
class ScrollHandlersOff {
public:
    // Taking the handlers out and leaving null in their place lets scopes nest. When
    // ReceiptListSet leads to LoadDenpyou, the inner scope saves and restores null, and only the
    // outer one brings the real handlers back.
    explicit ScrollHandlersOff(TClientDataSet& ds)
        : m_ds(ds), m_before(std::exchange(ds.BeforeScroll, nullptr)), m_after(std::exchange(ds.AfterScroll, nullptr))
    {
    }
    ~ScrollHandlersOff()
    {
        // Whatever was assigned to the two events during the scope is overwritten here.
        m_ds.BeforeScroll = std::move(m_before);
        m_ds.AfterScroll = std::move(m_after);
    }
    ScrollHandlersOff(const ScrollHandlersOff&) = delete;
    ScrollHandlersOff& operator=(const ScrollHandlersOff&) = delete;

private:
    // Held by reference, so the dataset must outlive the scope.
    TClientDataSet& m_ds;
    TDataSetNotifyEvent m_before, m_after;
};

// Switches off the controls of several datasets for the life of the scope, so that they do not
// follow the steps in between. The destructor makes the matching call for each set, also when an
// exception ends the scope.
class ControlsOff {
public:
    explicit ControlsOff(std::initializer_list<TClientDataSet*> sets) : m_sets(sets)
    {
        for (TClientDataSet* ds : m_sets) ds->DisableControls();
    }
    ~ControlsOff()
    {
        for (TClientDataSet* ds : m_sets) ds->EnableControls();
    }
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    // The sets are borrowed, not owned. Each pointer must be non-null and stay valid until the
    // destructor has run.
    std::vector<TClientDataSet*> m_sets;
};

// An account can be a partner when it is visible, of node type 60 and classed as bu1Sisan or
// bu1Fusai. With placed it must also have a position, meaning Pos is not -1. A null entry is
// refused.
bool usableAccount(const THimokuData* h, bool placed)
{
    return h && h->Visible && (!placed || h->Pos != -1) && h->NodeType == 60 &&
           (h->Bunrui1 == bu1Sisan || h->Bunrui1 == bu1Fusai);
}

}  // namespace

// ---------------------------------------------------------------- the default partner account

int TMeisaiDatMod::GetValidReceiptAiteCode(int inCode) const
{
    // The requested code is kept only if it passes the strict test, position included. The first
    // entry with that code decides; if it fails, the search stops and the fallback below takes
    // over.
    for (const THimokuData* h : KouzaHimokuList)
        if (h && h->Code == inCode) {
            if (usableAccount(h, true)) return inCode;
            break;
        }
    // The fallback takes the first usable account in list order and accepts one without a
    // position. If 105 was refused above only because its Pos is -1, it can still be returned here
    // when it comes first.
    for (const THimokuData* h : KouzaHimokuList)
        if (usableAccount(h, false)) return h->Code;
    // With no usable account in the list the result is 100, which is not looked up or tested.
    return 100;
}

// Replaces the remembered default with a usable one. takeReceiptKeys copies this default into
// FRecAiteCODE without testing it again, so the check has to happen here.
void TMeisaiDatMod::SetReceiptAiteKoza()
{
    FDefaultReceiptAiteCODE = GetValidReceiptAiteCode(FDefaultReceiptAiteCODE);
}

// ---------------------------------------------------------------- direct entry

void TMeisaiDatMod::MakeNormalMeisai(int inDataNo)
{
    if (OnMeisaiBeforeOpen) OnMeisaiBeforeOpen(MeisaiClt);
    // Stays set while the lines are replaced. The guard below clears it before OnMeisaiAfterOpend,
    // so that handler already sees loading as finished.
    FNowSetMeisaiData = true;
    CloseMeisai();
    CloseReceipt();
    MeisaiClt.DisableControls();
    // Runs on every way out from here on, so a failing statement still gives the controls back and
    // clears the flag.
    const auto done = qScopeGuard([this] {
        MeisaiClt.EnableControls();
        FNowSetMeisaiData = false;
        if (OnMeisaiAfterOpend) OnMeisaiAfterOpend(MeisaiClt);
    });

    clearReceiptKeys();
    TTree* tree = SyuSiIdoHimokuTree();
    FRecAiteCODE = GetTreeAiteCode(FNormalHimokuCODE, tree);
    FZeiatukai = GetTreeZeiatukai(FNormalHimokuCODE, tree);
    // The partner found in the tree is only a proposal. It goes through the same test as the
    // default, so an unusable one is replaced before new lines can take it.
    FRecAiteCODE = GetValidReceiptAiteCode(FRecAiteCODE);

    QStringList sql{QStringLiteral("SELECT"),
                    QStringLiteral("     M.*"),
                    QStringLiteral("     ,H.NAME AS HinmeiName"),
                    QStringLiteral("     ,S.NAME AS ShopName"),
                    QStringLiteral("     ,P.NAME AS PersonName"),
                    QStringLiteral("FROM"),
                    QStringLiteral("     SIWAKE M")};
    // A code missing from the dictionary gives null, and the extra join below is then left out.
    const PHimokuData category = AllHimokuDic.value(FNormalHimokuCODE, nullptr);
    // Nothing is selected from HA. The inner join serves as a filter that drops lines whose
    // opposite side has no row in HIMOKU. On ssIri the page's own category is in KASICODE, so the
    // opposite side is KARICODE; on ssDeru it is the other way round.
    if ((FSyuSiIdo == ssIri || FSyuSiIdo == ssDeru) && category && category->Bunrui > 2)
        sql << QStringLiteral("          INNER JOIN HIMOKU HA")
            << (FSyuSiIdo == ssIri ? QStringLiteral("            ON HA.CODE = M.KARICODE")
                                   : QStringLiteral("            ON HA.CODE = M.KASICODE"));
    // Both sides must have a BUNRUI above 2, so a line with only one such side disappears from the
    // account page.
    if (FSyuSiIdo == ssKouza && FShowKouzaOnly)
        sql << QStringLiteral("          INNER JOIN HIMOKU HR ON M.KARICODE = HR.CODE AND HR.BUNRUI > %1").arg(2)
            << QStringLiteral("          INNER JOIN HIMOKU HS ON M.KASICODE = HS.CODE AND HS.BUNRUI > %1").arg(2);
    // Outer joins keep a line that has no item, shop or person; its name columns are then null.
    sql << QStringLiteral("          LEFT OUTER JOIN HINMEI H ON H.CODE = M.HINMEICODE")
        << QStringLiteral("          LEFT OUTER JOIN SHOP S   ON S.CODE = M.SHOPCODE")
        << QStringLiteral("          LEFT OUTER JOIN PERSON P ON P.CODE = M.PERSONCODE") << QStringLiteral("WHERE");
    // Parameters of the previous statement must go first, since HIMOKUCODE exists only in the
    // single-category form.
    MeisaiClt.ClearParams();
    // Node type 50 is a group and matches any code in FNormalCodeList; other node types match the
    // one code in FNormalHimokuCODE.
    if (FNormalNodeType != 50) {
        switch (FSyuSiIdo) {
        case ssIri: sql << QStringLiteral("     M.RECDATE = :RECDATE AND M.KASICODE = :HIMOKUCODE"); break;
        case ssDeru: sql << QStringLiteral("     M.RECDATE = :RECDATE AND M.KARICODE = :HIMOKUCODE"); break;
        default:
            // An account can stand on either side of a line. The name occurs twice in the text but
            // is bound once.
            sql << QStringLiteral("     M.RECDATE = :RECDATE AND (M.KARICODE = :HIMOKUCODE OR M.KASICODE = :HIMOKUCODE)");
            break;
        }
        MeisaiClt.SetParam(QStringLiteral("HIMOKUCODE"), FNormalHimokuCODE);
    } else {
        const QString codes = codeListText(FNormalCodeList);
        switch (FSyuSiIdo) {
        case ssIri: sql << QStringLiteral("M.RECDATE = :RECDATE AND M.KASICODE IN (%1)").arg(codes); break;
        case ssDeru: sql << QStringLiteral("M.RECDATE = :RECDATE AND M.KARICODE IN (%1)").arg(codes); break;
        default:
            // arg replaces both occurrences of %1, so the same list is tested against each side.
            sql << QStringLiteral("M.RECDATE = :RECDATE AND (M.KARICODE IN (%1) OR M.KASICODE IN (%1))").arg(codes);
            break;
        }
    }
    if (!GetIncludeReseved()) sql << QStringLiteral(" AND M.RESERVED = False");
    // DATANO comes last to settle ties, so lines sharing a GYONO keep the same order at every
    // load.
    sql << QStringLiteral(" AND M.DELETED = False") << QStringLiteral("ORDER BY") << QStringLiteral("     M.ORIGIN")
        << QStringLiteral("   , M.STYLE") << QStringLiteral("   , M.GYONO") << QStringLiteral("   , M.DATANO");
    MeisaiClt.SetParam(QStringLiteral("RECDATE"), FNormalDate);
    MeisaiClt.SetCommandText(joined(sql));

    SetInternalCalcFields(MeisaiClt, true);
    MeisaiClt.Open();
    SetMeisaiCltData();
    // -1 means that no particular line is wanted. The search has to wait until SetMeisaiCltData
    // has prepared the rows.
    if (inDataNo != -1 && !MeisaiClt.IsEmpty()) MeisaiClt.Locate(fn("DATANO"), inDataNo);
}

// ---------------------------------------------------------------- the voucher list

void TMeisaiDatMod::MakeReceiptList()
{
    TClientDataSet& l = ReceiptListClt;
    // 0 stands for no voucher to return to. The number comes from the open header rather than from
    // the list's row, so the list goes back to the voucher being worked on.
    int remembered = 0;
    if (l.Active()) {
        if (!l.IsEmpty())
            remembered = SiwakeHeaderClt.Active() && !SiwakeHeaderClt.IsEmpty()
                             ? intOf(SiwakeHeaderClt.FieldByName(fn("DATANO")))
                             : 0;
        // The row being edited is cancelled first, then the changes already posted in the list are
        // dropped, and only then is it closed. Nothing typed into the list is saved from here.
        if (isEditing(l)) l.Cancel();
        l.CancelUpdates();
        l.Close();
    }
    // An InterBase book (a phone's copy) sums without COALESCE.
    const bool interBase = m_dm.InterBase();
    // SUM over no rows is NULL. COALESCE turns that into 0, so on an InterBase book a voucher
    // without matching lines has a NULL amount instead.
    auto sum = [interBase](const char* alias) {
        return interBase ? QStringLiteral("          SUM(%1.KINGAKU)").arg(QLatin1String(alias))
                         : QStringLiteral("          COALESCE(SUM(%1.KINGAKU),0)").arg(QLatin1String(alias));
    };
    // A sum of the voucher's lines over S with the conditions, as `name`.
    auto lineSum = [&](QStringList& sql, const QStringList& conditions, const char* name) {
        // The piece starts with a comma, so it can only follow a column already in the SELECT
        // list. It is evaluated per voucher through H.DATANO, which keeps one row for each header.
        sql << QStringLiteral("   ,") << QStringLiteral("    (SELECT") << sum("S") << QStringLiteral("     FROM")
            << QStringLiteral("          SIWAKE S") << QStringLiteral("     WHERE")
            << QStringLiteral("          S.RECEIPTNO = H.DATANO") << conditions;
        addPostedOnly(sql, "S");
        sql << QStringLiteral("      AND S.DELETED = False") << QStringLiteral("    ) AS %1").arg(QLatin1String(name));
    };
    // Leaves the payment line out of a bill's amount. With purchases of 3000 and 2000 and a
    // payment line of 5000, the bill shows 5000 and not 10000. A statement using this piece must
    // bind STYLE_PAY.
    const QString stylePay = QStringLiteral("      AND S.STYLE <> :STYLE_PAY");
    QStringList sql{QStringLiteral("SELECT"), QStringLiteral("     H.*")};
    l.ClearParams();
    switch (FDataStyle) {
    case dsReceipt:
        // Must run before FStartDate and FEndDate are bound below. Both ends of the period are
        // included.
        CalcCurrentGetudoStartEnd();
        // The lines are called M here because S is the shop in this statement, which is also why
        // lineSum is not used.
        sql << QStringLiteral("   ,") << QStringLiteral("    (SELECT") << sum("M") << QStringLiteral("     FROM")
            << QStringLiteral("          SIWAKE M") << QStringLiteral("     WHERE")
            << QStringLiteral("          M.RECEIPTNO = H.DATANO") << QStringLiteral("      AND M.DELETED = False");
        addPostedOnly(sql, "M");
        sql << QStringLiteral("    )") << QStringLiteral("     AS Kingaku") << QStringLiteral("   , S.NAME AS ShopName")
            << QStringLiteral("FROM") << QStringLiteral("     SIWAKE_HEADER H") << QStringLiteral("          LEFT OUTER JOIN SHOP S")
            << QStringLiteral("            ON H.SHOPCODE = S.CODE") << QStringLiteral("WHERE")
            << QStringLiteral("     H.RECDATE >= :RECDATE_FROM") << QStringLiteral(" AND H.RECDATE <= :RECDATE_TO")
            << QStringLiteral(" AND H.STYLE = :STYLE") << QStringLiteral(" AND H.ORIGIN = :ORIGIN")
            << QStringLiteral(" AND H.DELETED = False");
        addHasPostedLine(sql);
        sql << QStringLiteral("ORDER BY") << QStringLiteral("     H.RECDATE") << QStringLiteral("   , H.DATANO");
        l.SetParam(QStringLiteral("RECDATE_FROM"), FStartDate);
        l.SetParam(QStringLiteral("RECDATE_TO"), FEndDate);
        l.SetParam(QStringLiteral("STYLE"), int(dsReceipt));
        l.SetParam(QStringLiteral("ORIGIN"), int(FSyuSiIdo));
        break;
    case dsBill:
        // The account page needs the two sides apart, each summed against the header's own
        // account. The other pages need one amount and whether a payment line exists.
        if (FSyuSiIdo == ssKouza) {
            lineSum(sql, {QStringLiteral("      AND S.KARICODE = H.HIMOKUCODE")}, "KARIGAKU");
            lineSum(sql, {QStringLiteral("      AND S.KASICODE = H.HIMOKUCODE"), stylePay}, "KASIGAKU");
        } else {
            lineSum(sql, {stylePay}, "KINGAKU");
            sql << QStringLiteral("   ,") << QStringLiteral("     CASE") << QStringLiteral("          WHEN SP.DATANO IS NULL")
                << QStringLiteral("          THEN 0") << QStringLiteral("          ELSE 1")
                << QStringLiteral("     END AS AutoPay");
        }
        // The payment conditions stand in the join and not under WHERE, so a bill without a
        // payment line stays listed with null payment columns. The join counts on at most one
        // undeleted payment line per voucher, because each match makes a row of its own.
        sql << QStringLiteral("   , SP.RECDATE AS PayDate") << QStringLiteral("   , SP.KASICODE AS PayKouza")
            << QStringLiteral("   , SP.PAYGETUDO AS PayGetudo") << QStringLiteral("FROM")
            << QStringLiteral("     SIWAKE_HEADER H") << QStringLiteral("          LEFT OUTER JOIN SIWAKE SP")
            << QStringLiteral("            ON SP.RECEIPTNO = H.DATANO") << QStringLiteral("           AND SP.STYLE = :STYLE_PAY")
            << QStringLiteral("           AND SP.DELETED = False") << QStringLiteral("WHERE")
            << QStringLiteral("     H.STYLE = :STYLE") << QStringLiteral(" AND H.GETUDO = :GETUDO")
            << QStringLiteral(" AND H.DELETED = False")
            << (FSyuSiIdo == ssKouza ? QStringLiteral(" AND (H.ORIGIN = :ORIGIN1 OR H.ORIGIN = :ORIGIN2)")
                                     : QStringLiteral(" AND H.ORIGIN = :ORIGIN"));
        addHasPostedLine(sql);
        sql << QStringLiteral("ORDER BY") << QStringLiteral("     H.DATANO");
        l.SetParam(QStringLiteral("STYLE_PAY"), int(dsBillPay));
        l.SetParam(QStringLiteral("STYLE"), int(dsBill));
        l.SetParam(QStringLiteral("GETUDO"), Getudo());
        // The account page lists bills entered on the expense page as well as its own, so it needs
        // two origins. The names must match the condition chosen in the text above.
        if (FSyuSiIdo == ssKouza) {
            l.SetParam(QStringLiteral("ORIGIN1"), int(ogDeru));
            l.SetParam(QStringLiteral("ORIGIN2"), int(ogKouza));
        } else {
            l.SetParam(QStringLiteral("ORIGIN"), int(FSyuSiIdo));
        }
        break;
    case dsFree:
    case dsPrePayed:
        if (FDataStyle == dsFree) {
            lineSum(sql, {}, "KINGAKU");
        } else {
            lineSum(sql, {QStringLiteral("      AND S.KARICODE = H.HIMOKUCODE")}, "KARIGAKU");
            lineSum(sql, {QStringLiteral("      AND S.KASICODE = H.HIMOKUCODE")}, "KASIGAKU");
        }
        sql << QStringLiteral("FROM") << QStringLiteral("     SIWAKE_HEADER H") << QStringLiteral("WHERE")
            << QStringLiteral("     H.STYLE = :STYLE") << QStringLiteral(" AND H.GETUDO = :GETUDO")
            << QStringLiteral(" AND H.ORIGIN = :ORIGIN") << QStringLiteral(" AND H.DELETED = False");
        addHasPostedLine(sql);
        sql << QStringLiteral("ORDER BY") << QStringLiteral("     H.DATANO");
        l.SetParam(QStringLiteral("STYLE"), int(FDataStyle));
        l.SetParam(QStringLiteral("GETUDO"), Getudo());
        // Prepaid vouchers are looked up under the account origin whatever page is open.
        l.SetParam(QStringLiteral("ORIGIN"), FDataStyle == dsFree ? int(FSyuSiIdo) : int(ogKouza));
        break;
    default:
        // The list was closed above and stays closed, so callers have to test Active before using
        // it.
        return;  // no vouchers in this style
    }
    l.SetCommandText(joined(sql));
    // An old filter or index could hide rows or name a column the new statement lacks, so both are
    // cleared before opening.
    l.SetFiltered(false);
    l.SetIndexFieldNames(QString());
    SetInternalCalcFields(l, true);
    l.Open();
    // Receipts already arrive in date order. The other styles arrive by DATANO and are sorted by
    // date locally.
    if (FDataStyle != dsReceipt) l.SetIndexFieldNames(QStringLiteral("RECDATE"));
    if (remembered != 0) l.Locate(fn("DATANO"), remembered);
}

// Moves to an accounting month and rebuilds its voucher list. The old lines and voucher are closed
// before the month changes, and the event is sent last. A refresh sends it even when year and
// month stay the same.
void TMeisaiDatMod::ReceiptListSet(bool, int inYear, int inMonth, bool inRefresh, int inReceiptNo, int inDataNo)
{
    bool changed = false;
    {
        // The block ends before OnNenGetudoChange is called, so the scroll handlers are attached
        // again when that handler runs. Inside it, refilling and locating cannot open vouchers by
        // themselves.
        ScrollHandlersOff off(ReceiptListClt);
        CloseMeisai();
        CloseReceipt();
        // Has to be worked out before the new values overwrite the old ones.
        changed = inYear != FCurrentNendo || inMonth != FCurrentGetudo;
        FCurrentNendo = inYear;
        FCurrentGetudo = inMonth;
        CommonValueSet();
        {
            ControlsOff controls{&ReceiptListClt};
            MakeReceiptList();
        }
        // The conditions run from left to right: with a voucher number alone the list only moves
        // to its row. The voucher is opened here only when a line number is given too.
        if (ReceiptListClt.Active() && !ReceiptListClt.IsEmpty() && inReceiptNo != -1 &&
            ReceiptListClt.Locate(fn("DATANO"), inReceiptNo) && inDataNo != -1) {
            OpenDenpyou(false, -1);
            if (MeisaiClt.Active() && !MeisaiClt.IsEmpty()) MeisaiClt.Locate(fn("DATANO"), inDataNo);
        }
    }
    if ((inRefresh || changed) && OnNenGetudoChange) OnNenGetudoChange(*this, FCurrentNendo, FCurrentGetudo);
}

// ---------------------------------------------------------------- one voucher

void TMeisaiDatMod::takeReceiptKeys(TClientDataSet& row)
{
    auto value = [&row](const char* name) { return row.FieldByName(fn(name)).Value(); };
    // A voucher not dated yet (a new bill) leaves the day as it was.
    if (const QVariant d = value("RECDATE"); !d.isNull()) SetNormalDate(d.toDate());
    const QVariant account = value("HIMOKUCODE");
    // -1 stands for no account. OpenDenpyou relies on it when it asks for a code of at least 1.
    FKouzaCODE = account.isNull() ? -1 : account.toInt();
    FRecAiteCODE = FDefaultReceiptAiteCODE;
    FReceiptNo = intOf(row.FieldByName(fn("DATANO")));
    const QVariant shop = value("SHOPCODE");
    // Only the receipt style keeps its shop from the voucher; in the other styles the key is -1.
    FShopCODE = FDataStyle == dsReceipt && !shop.isNull() ? shop.toInt() : -1;
}

// Opens a new voucher, the one on the list's current row, or the one with the given number, and
// sets the entry keys to match. The order of loading and key taking differs because the row that
// supplies the keys becomes available at different moments.
void TMeisaiDatMod::OpenDenpyou(bool NewDenpyou, int inReceiptNo)
{
    FReceiptScrolled = false;
    TClientDataSet& l = ReceiptListClt;
    const bool listRow = l.Active() && !l.IsEmpty() && !l.FieldByName(fn("DATANO")).IsNull();
    // With no number, no new voucher and no numbered row in the list there is nothing to open. The
    // keys become -1 and the old lines are closed, so they do not remain beside an empty list.
    if (inReceiptNo == -1 && !NewDenpyou && !listRow) {
        FShopCODE = -1;
        FReceiptNo = -1;
        CloseMeisai();
        return;
    }
    clearReceiptKeys();
    if (NewDenpyou) {
        // A new voucher's row exists only once LoadDenpyou has appended it, so the keys are read
        // afterwards. The list's row is preferred, and the header serves when the list is closed
        // or empty.
        LoadDenpyou(-1);
        takeReceiptKeys(l.Active() && !l.IsEmpty() ? l : SiwakeHeaderClt);
    } else {
        if (inReceiptNo == -1)
            takeReceiptKeys(l);
        else
            FReceiptNo = inReceiptNo;
        // For a given number only the number is known at this point. The other keys are read from
        // the loaded header, since the list may stand on another voucher.
        LoadDenpyou(FReceiptNo);
        if (inReceiptNo != -1 && SiwakeHeaderClt.Active() && !SiwakeHeaderClt.IsEmpty())
            takeReceiptKeys(SiwakeHeaderClt);
    }
    // Bills and prepaid vouchers with an account take their information from that account;
    // everything else goes by FSimeBiCODE.
    if ((FDataStyle == dsBill || FDataStyle == dsPrePayed) && FKouzaCODE >= 1)
        SetDenpyoInfo(FKouzaCODE);
    else
        SetDenpyoInfo(FSimeBiCODE);
    FNeedSelecterSet = true;
}

// Fills header, lines and payment line for one number, or creates them empty for -1. Afterwards
// both cases pass through the same totals step. Loaded data then becomes the unchanged state,
// while a new voucher stays a pending change.
void TMeisaiDatMod::LoadDenpyou(int inNumber)
{
    CloseMeisai();
    SiwakeHeaderClt.Close();
    ScrollHandlersOff off(ReceiptListClt);
    ControlsOff controls{&ReceiptListClt, &SiwakeHeaderClt, &MeisaiClt, &MeisaiPayClt};
    const bool isNew = inNumber == -1;
    const bool billDeru = FDataStyle == dsBill && FSyuSiIdo == ssDeru;
    // Loaded rows keep their display-only values apart from what is
    // written; a new voucher's are plain fields of its in-memory rows.
    for (TClientDataSet* ds : {&SiwakeHeaderClt, &MeisaiClt, &MeisaiPayClt}) SetInternalCalcFields(*ds, !isNew);
    // A bill's automatic withdrawal is a change of the voucher to save.
    if (billDeru) SiwakeHeaderClt.FieldByName(fn("AutoPay")).SetFieldKind(TFieldKind::fkData);

    // Puts the opening of the lines between the two events, whether they are created or read.
    // SetMeisaiCltData runs before OnMeisaiAfterOpend, and the guard sends that event even if
    // opening throws.
    auto openLines = [this](const std::function<void()>& open) {
        if (OnMeisaiBeforeOpen) OnMeisaiBeforeOpen(MeisaiClt);
        const auto after = qScopeGuard([this] {
            if (OnMeisaiAfterOpend) OnMeisaiAfterOpend(MeisaiClt);
        });
        open();
        SetMeisaiCltData();
    };
    if (isNew) {
        SiwakeHeaderClt.CreateDataSet();
        openLines([this] { MeisaiClt.CreateDataSet(); });
        // The payment set is opened only for bills on the expense page. In other cases it stays
        // closed, hence the Active tests further down.
        if (billDeru) MeisaiPayClt.CreateDataSet();
        // A new row holding only its defaults is no change: post both, so the
        // voucher stands as a row to save.
        if (ReceiptListClt.Active()) {
            ReceiptListClt.Append();
            ReceiptListClt.Post();
        }
        SiwakeHeaderClt.Append();
        SiwakeHeaderClt.Post();
    } else {
        QStringList header{QStringLiteral("SELECT"), QStringLiteral("     H.*")};
        if (FDataStyle == dsReceipt) header << QStringLiteral("   , S.NAME AS ShopName");
        if (FDataStyle == dsBill)
            header << QStringLiteral("   ,") << QStringLiteral("     CASE") << QStringLiteral("          WHEN SP.DATANO IS NULL")
                   << QStringLiteral("          THEN 0") << QStringLiteral("          ELSE 1")
                   << QStringLiteral("     END AS AutoPay");
        header << QStringLiteral("FROM") << QStringLiteral("     SIWAKE_HEADER H");
        if (FDataStyle == dsReceipt)
            header << QStringLiteral("          LEFT OUTER JOIN SHOP S") << QStringLiteral("            ON H.SHOPCODE = S.CODE");
        // This join brings in STYLE_PAY, which is bound below under the same condition. The two
        // must change together.
        if (FDataStyle == dsBill)
            header << QStringLiteral("          LEFT OUTER JOIN SIWAKE SP") << QStringLiteral("            ON SP.RECEIPTNO = H.DATANO")
                   << QStringLiteral("           AND SP.STYLE = :STYLE_PAY") << QStringLiteral("           AND SP.DELETED = False");
        header << QStringLiteral("WHERE") << QStringLiteral("     H.DATANO = :DATANO") << QStringLiteral(" AND H.DELETED = False");
        // While scheduled entries are hidden, a voucher that has only scheduled lines gives an
        // empty header even though its number exists.
        addHasPostedLine(header);
        // style limits the lines to one STYLE and then needs that parameter bound; postedOnly
        // leaves scheduled lines out.
        auto lineSql = [](bool style, bool postedOnly) {
            QStringList sql{QStringLiteral("SELECT M.*"),
                            QStringLiteral("   , H.NAME AS HinmeiName"),
                            QStringLiteral("   , S.NAME AS ShopName"),
                            QStringLiteral("   , P.NAME AS PersonName"),
                            QStringLiteral("FROM SIWAKE M "),
                            QStringLiteral("          LEFT OUTER JOIN HINMEI H ON H.CODE = M.HINMEICODE"),
                            QStringLiteral("          LEFT OUTER JOIN SHOP S   ON S.CODE = M.SHOPCODE"),
                            QStringLiteral("          LEFT OUTER JOIN PERSON P ON P.CODE = M.PERSONCODE"),
                            QStringLiteral("WHERE                  "),
                            QStringLiteral("     M.RECEIPTNO = :RECEIPTNO")};
            if (style) sql << QStringLiteral(" AND M.STYLE = :STYLE");
            if (postedOnly) sql << QStringLiteral(" AND M.RESERVED = False ");
            sql << QStringLiteral(" AND M.DELETED = False") << QStringLiteral("ORDER BY M.GYONO");
            return joined(sql);
        };
        SiwakeHeaderClt.ClearParams();
        SiwakeHeaderClt.SetCommandText(joined(header));
        SiwakeHeaderClt.SetParam(QStringLiteral("DATANO"), inNumber);
        if (FDataStyle == dsBill) SiwakeHeaderClt.SetParam(QStringLiteral("STYLE_PAY"), int(dsBillPay));
        MeisaiClt.ClearParams();
        // On the expense page a bill's payment line must not appear among its purchases, so STYLE
        // narrows the lines to dsBill. Other vouchers take every undeleted line of the number.
        MeisaiClt.SetCommandText(lineSql(billDeru, !GetIncludeReseved()));
        MeisaiClt.SetParam(QStringLiteral("RECEIPTNO"), inNumber);
        if (billDeru) MeisaiClt.SetParam(QStringLiteral("STYLE"), int(dsBill));
        MeisaiPayClt.ClearParams();
        // The payment line is read even when it is scheduled and such entries are hidden.
        // Otherwise a bill with a withdrawal still to come would appear to have none.
        MeisaiPayClt.SetCommandText(lineSql(true, false));
        MeisaiPayClt.SetParam(QStringLiteral("RECEIPTNO"), inNumber);
        MeisaiPayClt.SetParam(QStringLiteral("STYLE"), int(dsBillPay));

        // Read in one transaction, which only reads: it ends by rollback
        // however the reading ends.
        DatModTransaction read(m_dm, DatModTransaction::Snapshot);
        // Header, lines and payment are read from the same snapshot, so a save made elsewhere in
        // between cannot mix two states of the voucher.
        SiwakeHeaderClt.Open();
        openLines([this] { MeisaiClt.Open(); });
        if (billDeru) MeisaiPayClt.Open();
        read.rollback();
    }

    // The voucher's totals and, for a bill, whether it is withdrawn
    // automatically: values computed from the lines, no change of the user's.
    TClientDataSet& h = SiwakeHeaderClt;
    if (!h.IsEmpty()) {
        // Opening the edit here makes writeTotalsToHeader see a header in edit, so it neither
        // edits nor posts by itself. Totals and AutoPay then go in with the one Post below.
        h.Edit();
        MeisaiCalcSum();
        if (billDeru) {
            TField& autoPay = h.FieldByName(fn("AutoPay"));
            // The handler is detached because this value is derived from the payment line and not
            // chosen by the user. The guard puts it back even if setting the value fails.
            const TFieldNotifyEvent handler = std::exchange(autoPay.OnChange, nullptr);
            const auto restore = qScopeGuard([&] { autoPay.OnChange = handler; });
            const bool paid = MeisaiPayClt.Active() && !MeisaiPayClt.IsEmpty();
            autoPay.SetValue(paid ? 1 : 0);
            if (paid && ReceiptListClt.Active() && !ReceiptListClt.IsEmpty()) {
                TClientDataSet& l = ReceiptListClt;
                // A list row already being edited is left in that state for whoever started it;
                // only an edit begun here is posted here.
                const bool wasBrowsing = !isEditing(l);
                if (wasBrowsing) l.Edit();
                l.FieldByName(fn("PayDate")).SetValue(MeisaiPayClt.FieldByName(fn("RECDATE")).Value());
                l.FieldByName(fn("PayKouza")).SetValue(MeisaiPayClt.FieldByName(fn("KASICODE")).Value());
                l.FieldByName(fn("PayGetudo")).SetValue(MeisaiPayClt.FieldByName(fn("PAYGETUDO")).Value());
                if (wasBrowsing) l.Post();
            }
        }
        h.Post();
    } else if (isEditing(h)) {
        h.Cancel();
    }
    if (!isNew) {
        // Makes the computed values part of the unchanged state. Otherwise merely opening a
        // voucher would leave changes for UndoExecute to find. A new voucher is excluded, because
        // its inserted row is exactly what has to be saved.
        h.MergeChangeLog();
        if (MeisaiPayClt.Active()) MeisaiPayClt.MergeChangeLog();
    }
}

void TMeisaiDatMod::NewReceipt(QObject* Sender)
{
    // Pending changes are saved first. If that does not succeed, the current voucher stays open
    // and no new one is begun.
    if (!ApplyUpdatesExecute(nullptr)) return;
    if (FDataStyle == dsPrePayed) {
        // A prepaid voucher needs an account with Bunrui 58. The test comes before anything is
        // closed, so after the message the open voucher is still there.
        const bool prepaid = std::any_of(KouzaHimokuList.begin(), KouzaHimokuList.end(),
                                         [](const THimokuData* h) { return h && h->Bunrui == 58; });
        if (!prepaid) {
            zk::showMessage(QStringLiteral("口座費目の中にプリペイドはありません。"));
            return;
        }
    }
    CloseMeisai();
    SiwakeHeaderClt.Close();
    // The new voucher should be dated inside the period shown. With a period of 1 to 31 May, a
    // working day of 3 June becomes 1 May, while 20 May is kept.
    if (FStartDate.isValid() && FEndDate.isValid() && (FNormalDate < FStartDate || FNormalDate > FEndDate))
        FNormalDate = FStartDate;
    OpenDenpyou(true, -1);
    if (OnNewReceipt) OnNewReceipt(Sender);
}
