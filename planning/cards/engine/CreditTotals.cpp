/*
 * Condenses usage, repayment and transfer rows into summary lines and into totals by payment kind
 * and by age: before, in or after a reference month. DoSyukei has MakeSumList build the lines,
 * takes the loaded rows out of the database sums, and lets CalcSumData put both parts together for
 * the chosen view. MakeGaiyouData then writes the lines into display datasets. The database part
 * is kept between calls, so a DoSyukei with true has to come before those with false that follow
 * edits.
 */
#include "CreditTotals.h"

#include "ClientDataSet.h"

#include <QHash>

#include <limits>

using zk::Currency;
using zk::ds::TClientDataSet;
using zk::ds::TFieldType;

TPayKind PayKindOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid()) return pkNon;
    const int kind = value.toInt();
    // An unknown number falls back to pkNon, which also keeps the value usable as an index into
    // the sums and the kind names.
    return kind >= pkNon && kind <= pkManual ? TPayKind(kind) : pkNon;
}

namespace {

// A summary line's key; Null is a value of its own that equals only Null.
struct TLineKey {
    qint64 receiptNo;
    qint64 getudo;
    qint64 payGetudo;
    int payKind;
    friend bool operator==(const TLineKey&, const TLineKey&) = default;
};

// Lies outside the range of an int receipt number and of the Julian day of a valid date, so it
// cannot collide with a real key.
constexpr qint64 kNull = std::numeric_limits<qint64>::min();

size_t qHash(const TLineKey& k, size_t seed = 0)
{
    return qHashMulti(seed, k.receiptNo, k.getudo, k.payGetudo, k.payKind);
}

qint64 dayKey(const QDate& d) { return d.isNull() ? kNull : d.toJulianDay(); }

QDate dateOf(const QVariant& v) { return v.isNull() ? QDate() : v.toDate(); }

TAge ageOf(const QDate& date, const QDate& reference)
{
    // With May as the reference, April is agPre, May agNow and June agFut.
    return date < reference ? agPre : (reference < date ? agFut : agNow);
}

void addTo(TSyukeiGaku& sums, TPayKind kind, Currency amount)
{
    sums[kind] += amount;
    // The pkSum slot moves along with each kind, so the age sums need no sumUp afterwards.
    sums[pkSum] += amount;
}

void sumUp(TSyukeiGaku& sums)
{
    Currency total;
    // Built from the kinds alone and then stored, so calling it again does not double the total.
    for (int k = pkNon; k <= pkManual; ++k) total += sums[size_t(k)];
    sums[pkSum] = total;
}

// Keeps a dataset's current row over a walk through its rows.
class KeepPosition {
public:
    explicit KeepPosition(TClientDataSet& ds) : m_ds(ds), m_mark(ds.GetBookmark()) {}
    ~KeepPosition()
    {
        // Runs on an exception too, and goes back only if the remembered row still exists.
        if (m_mark.isValid() && m_ds.BookmarkValid(m_mark)) m_ds.GotoBookmark(m_mark);
    }
    KeepPosition(const KeepPosition&) = delete;
    KeepPosition& operator=(const KeepPosition&) = delete;

private:
    TClientDataSet& m_ds;
    zk::ds::TBookmark m_mark;
};

}  // namespace

void TCredit_Syukei::MakeSumList(TClientDataSet* ds, TSumRule rule, TCreditSumListSet& lists,
                                 std::array<TSyukeiGaku, agFut + 1>& ageSums) const
{
    // Cleared before the dataset is tested, so a missing or closed dataset gives empty lists and
    // zero sums, not those of the last run.
    for (TCreditSumList& list : lists) list.clear();
    ageSums = {};
    if (!ds || !ds->Active()) return;

    // Looked up once; during the walk each reference reads the value of the row the cursor is on.
    const TField& style = ds->FieldByName(QStringLiteral("STYLE"));
    const TField& receiptNo = ds->FieldByName(QStringLiteral("RECEIPTNO"));
    const TField& payKind = ds->FieldByName(QStringLiteral("PAYKIND"));
    const TField& creditGetudo = ds->FieldByName(QStringLiteral("CREDITGETUDO"));
    const TField& payGetudo = ds->FieldByName(QStringLiteral("PAYGETUDO"));
    const TField& kingaku = ds->FieldByName(QStringLiteral("KINGAKU"));

    // Finds the line for a key without searching the lists. The pointers stay good while a list
    // grows, because each line is a heap object of its own.
    std::array<QHash<TLineKey, TCreditSumData*>, agFut + 1> found;
    const bool usage = rule == TSumRule::Siyou;
    const bool nextMonth = FPayMethod == pmNextMonth;

    KeepPosition keep(*ds);
    for (ds->First(); !ds->Eof(); ds->Next()) {
        const QVariant styleValue = style.Value();
        const int rowStyle = styleValue.isNull() ? 0 : styleValue.toInt();
        const bool bill = rowStyle == dsBill || rowStyle == dsBillPay;
        const TPayKind kind = PayKindOf(payKind.Value());
        const QDate getudo = dateOf(creditGetudo.Value());
        const QDate payMonth = dateOf(payGetudo.Value());
        std::optional<int> receipt;
        // Other styles ignore their receipt number, so such rows are not split into separate lines
        // by it.
        if (bill) {
            const QVariant r = receiptNo.Value();
            if (!r.isNull()) receipt = r.toInt();
        }

        TAge age = agNow;
        // The reference month depends on the row. Next-month purchases go by their payment month:
        // with May being paid, one payable in June is agFut, whatever month it was bought in. Rows
        // without a month that could place them count as current.
        if (usage && nextMonth && !payMonth.isNull()) age = ageOf(payMonth, FPayGetudo);
        else if (getudo.isNull()) age = agNow;
        else if (usage) age = ageOf(getudo, kind == pkSeikyu ? FSeikyuGetudo : FCurrentGetudo);
        else age = ageOf(getudo, FPayGetudo);

        const TLineKey key{receipt ? *receipt : kNull, dayKey(getudo), dayKey(payMonth), int(kind)};
        // A new key inserts a null pointer, and the reference lets the new line be stored in the
        // same slot.
        TCreditSumData*& line = found[age][key];
        if (!line) {
            auto made = std::make_unique<TCreditSumData>();
            made->ReceiptNo = receipt;
            // The style is not part of the key, so the first row of a line decides it.
            made->DataStyle = bill || rowStyle == dsCreditAutoPay ? TDataStyle(rowStyle) : dsNon;
            made->PayKind = kind;
            made->Getudo = getudo;
            made->PayGetudo = payMonth;
            line = made.get();
            lists[age].push_back(std::move(made));
        }
        const QVariant amountValue = kingaku.Value();
        const Currency amount = amountValue.isNull() ? Currency() : amountValue.value<Currency>();
        // A NULL amount adds 0, yet the row still gets its line.
        line->Gaku += amount;
        addTo(ageSums[age], kind, amount);
    }
}

void TCredit_Syukei::DoSyukei(bool inSyukeiDBData, TGaiyoeMode inGaiyoeMode)
{
    // Stored first, since CalcSumData reads it.
    FGaiyoeMode = inGaiyoeMode;
    MakeSiyouSumList();
    MakeHensaiSumList();
    if (inSyukeiDBData) {
        MakeSumList(FFurikomiClt, TSumRule::Hensai, FFurikomiSumList, FFurikomiAgeSum);
        const auto& s = FSiyouAgeSum;
        const auto& h = FHensaiAgeSum;
        for (size_t k = pkNon; k <= pkManual; ++k) {
            // Leaves only what the database holds beyond the loaded rows. With 50000 up to this
            // month, of which 5000 earlier and 20000 current are loaded, 25000 remains;
            // CalcSumData adds the loaded part back, so later edits show in the totals. This has
            // to run while the loaded rows still match the database sums, or an edit would cancel
            // itself out.
            FSiyouSumGaku[saCurr][k] = FSiyouWithThisSumGaku[k] - s[agPre][k] - s[agNow][k];
            FSiyouSumGaku[saOthe][k] = FSiyouAllSumGaku[k] - FSiyouWithThisSumGaku[k] - s[agFut][k];
            FHensaiSumGaku[saCurr][k] = FHensaiWithThisSumGaku[k] - h[agPre][k] - h[agNow][k];
            // In an instalment plan the loaded rows of later months are taken out as well, as
            // CalcSumData adds them back in hensaiAll.
            if (FPayMethod == pmBunkatu) FHensaiSumGaku[saCurr][k] -= h[agFut][k];
            FHensaiSumGaku[saOthe][k] = FHensaiAllSumGaku[k] - FHensaiWithThisSumGaku[k];
        }
        for (TSyukeiGaku& g : FSiyouSumGaku) sumUp(g);
        for (TSyukeiGaku& g : FHensaiSumGaku) sumUp(g);
        // Without card data the opening balance is 0.
        FSyokiZan = FCreditHimokuData ? FCreditHimokuData->SyokiZan : Currency();
    }
    CalcSumData();
    if (inSyukeiDBData) {
        Currency transfers;
        // Only transfers from before the payment month count.
        for (const auto& line : FFurikomiSumList[agPre]) transfers += line->Gaku;
        FurikomiSyukeiSum = transfers;
    }
}

void TCredit_Syukei::CalcSumData()
{
    const bool bunkatu = FPayMethod == pmBunkatu;
    for (size_t k = pkNon; k <= pkManual; ++k) {
        const auto& s = FSiyouAgeSum;
        const auto& h = FHensaiAgeSum;
        const Currency siyouNow = s[agNow][k];
        // The three steps build on each other: this month, everything up to it, and everything.
        // Each adds loaded rows and the stored remainder of its span.
        const Currency siyouToThis = s[agPre][k] + s[agNow][k] + FSiyouSumGaku[saCurr][k];
        const Currency siyouAll = siyouToThis + s[agFut][k] + FSiyouSumGaku[saOthe][k];
        const Currency hensaiNow = h[agNow][k];
        const Currency hensaiToThis = h[agPre][k] + h[agNow][k] + FHensaiSumGaku[saCurr][k];
        const Currency hensaiAll = hensaiToThis + h[agFut][k] + FHensaiSumGaku[saOthe][k];

        // An instalment plan sets usage up to this month against all repayments, future ones
        // included, since they already cover that usage. Otherwise only the current month's
        // amounts are compared.
        SiyouSum.TaisyouSumGaku[k] = bunkatu ? siyouToThis : siyouNow;
        HensaiSum.TaisyouSumGaku[k] = bunkatu ? hensaiAll : hensaiNow;
        switch (FGaiyoeMode) {
        case gmThisOnly:
            SiyouSum.AllSumGuku[k] = siyouNow;
            HensaiSum.AllSumGuku[k] = hensaiNow;
            break;
        case gmToThis:
            SiyouSum.AllSumGuku[k] = siyouToThis;
            HensaiSum.AllSumGuku[k] = bunkatu ? hensaiAll : hensaiToThis;
            break;
        case gmAll:
            SiyouSum.AllSumGuku[k] = siyouAll;
            HensaiSum.AllSumGuku[k] = hensaiAll;
            break;
        }
    }
    // The loop fills the single kinds only, so the pkSum slots are brought up to date here. The
    // opening balance is not part of them; those who need it add it.
    sumUp(SiyouSum.TaisyouSumGaku);
    sumUp(SiyouSum.AllSumGuku);
    sumUp(HensaiSum.TaisyouSumGaku);
    sumUp(HensaiSum.AllSumGuku);
}

namespace {

void fillGaiyou(TClientDataSet& ds, const TCreditSumListSet& lists, bool usage)
{
    // The columns are defined on first use only; later calls keep them and just empty the rows.
    if (ds.FieldCount() == 0) {
        ds.AddField(QStringLiteral("Title"), TFieldType::ftString, 40);
        ds.AddField(QStringLiteral("Getudo"), TFieldType::ftDate);
        ds.AddField(QStringLiteral("PayGetudo"), TFieldType::ftDate);
        ds.AddField(QStringLiteral("ReceiptNo"), TFieldType::ftInteger);
        ds.AddField(QStringLiteral("PayKind"), TFieldType::ftSmallint);
        ds.AddField(QStringLiteral("KinGaku"), TFieldType::ftCurrency);
    }
    if (ds.Active()) ds.EmptyDataSet();
    else ds.CreateDataSet();

    TField& title = ds.FieldByName(QStringLiteral("Title"));
    TField& getudo = ds.FieldByName(QStringLiteral("Getudo"));
    TField& payGetudo = ds.FieldByName(QStringLiteral("PayGetudo"));
    TField& receiptNo = ds.FieldByName(QStringLiteral("ReceiptNo"));
    TField& payKind = ds.FieldByName(QStringLiteral("PayKind"));
    TField& kinGaku = ds.FieldByName(QStringLiteral("KinGaku"));
    ds.DisableControls();
    // Switches the controls back on when the function is left, by an exception too.
    struct Enable {
        TClientDataSet& ds;
        ~Enable() { ds.EnableControls(); }
    } enable{ds};
    for (const TCreditSumList& list : lists) {
        for (const auto& line : list) {
            ds.Append();
            getudo.SetAsDate(line->Getudo);
            payGetudo.SetAsDate(line->PayGetudo);
            // Without a receipt number the column is not set.
            if (line->ReceiptNo) receiptNo.SetAsInteger(*line->ReceiptNo);
            payKind.SetAsInteger(line->PayKind);
            kinGaku.SetAsCurrency(line->Gaku);
            QString text;
            // A missing month wins over a receipt number, and a receipt number over the kind.
            if (line->Getudo.isNull()) text = QStringLiteral("未定分");
            else if (line->ReceiptNo) text = QStringLiteral("請求書");
            else if (usage || line->PayKind == pkNon) text = QStringLiteral("一般入力");
            else text = PayKindName[line->PayKind].toString();
            title.SetAsString(text);
            ds.Post();
        }
    }
    // The filled rows become base data and do not count as user changes.
    ds.MergeChangeLog();
    ds.SetIndexFieldNames(QStringLiteral("Getudo;PayKind;ReceiptNo;PayKind"));
    // At first only lines without a kind are visible; the others are in the dataset but hidden by
    // this filter.
    ds.SetFilter([](const zk::ds::TRecordRef& r) {
        const QVariant kind = r.Value(QStringLiteral("PayKind"));
        return !kind.isNull() && kind.toInt() == 0;
    });
    ds.First();
}

}  // namespace

void TCredit_Syukei::MakeGaiyouData(TClientDataSet& inSiyouGaiyouClt, TClientDataSet& inHensaiGaiyouClt,
                                    TClientDataSet& inFurikomiGaiyouClt)
{
    // Shows the lists as they were last built. The flag gives purchases the general title in place
    // of the kind's name.
    fillGaiyou(inSiyouGaiyouClt, FSiyouSumList, true);
    fillGaiyou(inHensaiGaiyouClt, FHensaiSumList, false);
    fillGaiyou(inFurikomiGaiyouClt, FFurikomiSumList, false);
}
