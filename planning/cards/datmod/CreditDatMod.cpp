// Loading a card month, the field texts and checks, and the save.
#include "CreditDatMod.h"

#include "DBUtility.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "FieldDispInfo.h"
#include "MeisaiDatMod.h"
#include "MeisaiDatModInternal.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "Provider.h"

#include <QSet>

#include <algorithm>

using namespace zk::ds;
using zk::Currency;
using zk::entry::DatModTransaction;
using zk::entry::fn;
using zk::entry::isEditing;

namespace zk::cards {
namespace {

// The columns of the journal joined with the names of item, shop and person,
// and the pay kind as loaded.
const QString kRowHead = QStringLiteral(
    "SELECT M.*, M.PAYKIND AS OldPAYKIND, H.NAME AS HinmeiName, S.NAME AS ShopName, P.NAME AS PersonName "
    "FROM SIWAKE M LEFT OUTER JOIN HINMEI H ON H.CODE = M.HINMEICODE "
    "LEFT OUTER JOIN SHOP S ON S.CODE = M.SHOPCODE LEFT OUTER JOIN PERSON P ON P.CODE = M.PERSONCODE ");
// One result row comes back per pay kind, and lines without a kind form a group of their own;
// readSums puts the groups into an array by kind.
const QString kSumHead = QStringLiteral("SELECT M.PAYKIND, SUM(M.KINGAKU) FROM SIWAKE M ");
const QString kSumTail = QStringLiteral(" GROUP BY M.PAYKIND");
const QString kOrder = QStringLiteral(" ORDER BY M.RECDATE, M.STYLE, M.RECEIPTNO, M.GYONO");
// Unlike kOrder, the voucher number takes no part here, so lines of one day and style follow their
// line numbers alone.
const QString kOrderBunkatu = QStringLiteral(" ORDER BY M.RECDATE, M.STYLE, M.GYONO");
// A card on the credit side of a line is a use of the card; on the debit side, as in kRepay, it is
// a repayment. Deleted lines drop out of both.
const QString kUsage = QStringLiteral("M.KASICODE = :HimokuCODE AND M.DELETED = False");
const QString kRepay = QStringLiteral("M.KARICODE = :HimokuCODE AND M.DELETED = False");

// The row conditions of each method, besides the card and DELETED. :OTHER is
// 1 while the screen shows rows of other months.
struct TMethodSql {
    // The Rows conditions choose the lines to list, the Sums conditions the lines to total. The
    // two differ because the totals also reach back to earlier months.
    QString usageRows, repayRows, usageSums, repaySums;
};
const TMethodSql& methodSql(TPayMethod method)
{
    // Style 3 lines are compared with their own month, :SEIKYUGETUDO, the others with
    // :CREDITGETUDO. A line without a card month is placed by its date within the period. In the
    // usage sums a pay month, once set, decides alone; the card month and then the date serve only
    // when it is missing.
    static const TMethodSql next{
        QStringLiteral("((M.STYLE <> 3 AND M.CREDITGETUDO = :CREDITGETUDO) OR (M.STYLE = 3 AND M.CREDITGETUDO = "
                       ":SEIKYUGETUDO) OR M.PAYGETUDO = :PAYGETUDO OR (M.RECDATE BETWEEN :SimeStartDate AND "
                       ":SimeEndDate AND (:OTHER = 1 OR M.CREDITGETUDO IS NULL)))"),
        QStringLiteral("(M.CREDITGETUDO = :PayGetudo OR (M.RECDATE BETWEEN :PayStartDate AND :PayEndDate AND "
                       "(:OTHER = 1 OR M.CREDITGETUDO IS NULL)))"),
        QStringLiteral("((M.PAYGETUDO IS NULL AND ((M.STYLE <> 3 AND M.CREDITGETUDO <= :CREDITGETUDO) OR (M.STYLE "
                       "= 3 AND M.CREDITGETUDO <= :SEIKYUGETUDO) OR (M.CREDITGETUDO IS NULL AND M.RECDATE <= "
                       ":SimeEndDate))) OR (M.PAYGETUDO IS NOT NULL AND M.PAYGETUDO <= :PAYGETUDO))"),
        QStringLiteral("(M.CREDITGETUDO <= :PayGetudo OR (M.RECDATE <= :PayEndDate AND (:OTHER = 1 OR "
                       "M.CREDITGETUDO IS NULL)))")};
    // Here lines of earlier card months are carried along: those without a kind up to the period's
    // end, those with a kind only when dated inside the period. Repayments without a month,
    // without a kind or with kind 0 are listed whatever their date; the rest only from the
    // period's start.
    static const TMethodSql bunkatu{
        QStringLiteral("((M.STYLE <> 3 AND M.CREDITGETUDO = :CREDITGETUDO) OR (M.STYLE = 3 AND M.CREDITGETUDO = "
                       ":SEIKYUGETUDO) OR (((M.STYLE <> 3 AND M.CREDITGETUDO < :CREDITGETUDO) OR (M.STYLE = 3 AND "
                       "M.CREDITGETUDO < :SEIKYUGETUDO)) AND ((M.PAYKIND IS NOT NULL AND M.RECDATE BETWEEN "
                       ":SimeStartDate AND :SimeEndDate) OR (M.PAYKIND IS NULL AND M.RECDATE <= :SimeEndDate))) OR "
                       "(:OTHER = 1 AND M.CREDITGETUDO IS NOT NULL AND M.RECDATE BETWEEN :SimeStartDate AND "
                       ":SimeEndDate) OR (M.CREDITGETUDO IS NULL AND M.RECDATE <= :SimeEndDate))"),
        QStringLiteral("(M.CREDITGETUDO IS NULL OR M.PAYKIND IS NULL OR M.PAYKIND = 0 OR (M.RECDATE >= "
                       ":SimeStartDate AND (:OTHER = 1 OR M.CREDITGETUDO >= :PayGetudo)))"),
        QStringLiteral("((M.STYLE <> 3 AND M.CREDITGETUDO = :CREDITGETUDO) OR (M.STYLE = 3 AND M.CREDITGETUDO = "
                       ":SEIKYUGETUDO) OR (((M.STYLE <> 3 AND M.CREDITGETUDO < :CREDITGETUDO) OR (M.STYLE = 3 AND "
                       "M.CREDITGETUDO < :SEIKYUGETUDO)) AND M.RECDATE <= :SimeEndDate) OR (M.CREDITGETUDO IS NULL "
                       "AND M.RECDATE <= :SimeEndDate))"),
        QStringLiteral("(M.CREDITGETUDO IS NULL OR (M.RECDATE >= :SimeStartDate AND M.CREDITGETUDO >= "
                       ":PayGetudo))")};
    // A method other than pmBunkatu takes the first set. Both sets are static, so the returned
    // reference stays valid.
    return method == pmBunkatu ? bunkatu : next;
}

// No brackets are added around the condition, so one that contains OR must bring its own;
// otherwise it would escape the card and DELETED test.
QString where(const QString& card, const QString& condition)
{
    return QStringLiteral("WHERE ") + card + QStringLiteral(" AND ") + condition;
}

const QString kMsgSeikyuOnly = QStringLiteral("請求書モード以外で入力したデータは請求書に変更できません。");
const QString kMsgKindFixed = QStringLiteral("請求書、翌月払い、分割払い、ボーナス払い\r\nは変更できません。");
const QString kMsgKindTo = QStringLiteral("請求書、翌月払い、分割払い、ボーナス払い\r\nには変更できません。");
const QString kMsgBillPay = QStringLiteral("請求書モードの返済データは変更できません。");
const QString kMsgMonthFixed = QStringLiteral("翌月払い、分割払い、ボーナス払い\r\nについては月度を変更できません。");

// Refuses an edit with an error box; the field keeps its value.
[[noreturn]] void refuse(const QString& message)
{
    // The box comes first because Abort does not return; it leaves by an exception, which also
    // stops the assignment in progress.
    zk::showError(message);
    Abort();
}

// Null stays distinct from kind 0, so replacing one by the other counts as a change when two
// results are compared.
std::optional<int> kindOf(const QVariant& v)
{
    if (IsNullValue(v)) return std::nullopt;
    return v.toInt();
}

// May 2025 is displayed as 2025年5月 but offered for editing as 2025/5, the form that is handed back
// to monthSetText.
void monthGetText(TField& f, QString& text, bool displayText)
{
    if (f.IsNull()) {
        text.clear();
        return;
    }
    const QDate d = f.AsDate();
    text = displayText ? QStringLiteral("%1年%2月").arg(d.year()).arg(d.month())
                       : QStringLiteral("%1/%2").arg(d.year()).arg(d.month());
}

// A date is typed into the mask "yy/mm/dd"; the shown text keeps the
// display format. Two-digit years fall within fifty years of today.
void recDateGetText(TField& f, QString& text, bool displayText)
{
    if (displayText) return;  // the display format's text
    text = f.IsNull() ? QString() : f.AsDate().toString(QStringLiteral("yy/MM/dd"));
}

void recDateSetText(TField& f, const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty() || t.count(u'/') == t.size()) {  // an emptied mask leaves its separators
        f.Clear();
        return;
    }
    const QStringList parts = t.split(u'/');
    bool ok = parts.size() == 3;
    int ymd[3] = {};
    for (int i = 0; ok && i < 3; ++i) ymd[i] = parts[i].trimmed().toInt(&ok);
    QDate d;
    if (ok && parts[0].trimmed().size() <= 2) {
        const int thisYear = QDate::currentDate().year();
        // The typed year is first put into the current century. In 2025, 75 stays 2075 while 80
        // gives 2080, more than fifty years ahead, and becomes 1980. In 2060, 05 gives 2005 and
        // becomes 2105.
        int year = thisYear / 100 * 100 + ymd[0];
        if (year > thisYear + 50) year -= 100;
        else if (year <= thisYear - 50) year += 100;
        d = QDate(year, ymd[1], ymd[2]);
    } else if (ok) {
        // A year of three or more digits is taken as typed.
        d = QDate(ymd[0], ymd[1], ymd[2]);
    }
    // The date is still invalid after a wrong number of parts, a part that is no number, or an
    // impossible day such as 24/02/30. Throwing here leaves the field as it was.
    if (!d.isValid()) throw zk::EConvertError(QStringLiteral("'%1' は有効な日付ではありません").arg(text));
    f.SetAsDate(d);
}

void monthSetText(TField& f, const QString& text)
{
    if (text.trimmed().isEmpty()) {
        f.Clear();
        return;
    }
    QDate d;
    try {
        d = NenGetuStrToDate(text.trimmed());
    } catch (const zk::Exception&) {
        return;  // a text that names no month changes nothing
    }
    // Months are stored as their first day. The statements and DoSave compare months for equality,
    // so another day would make a line miss its month.
    f.SetAsDate(QDate(d.year(), d.month(), 1));
}

}  // namespace
}  // namespace zk::cards

using namespace zk::cards;

// Fields are defined before the events are bound and the labels set, because both look the fields
// up by name.
TCreditDatMod::TCreditDatMod(TDatMod& dm) : FDatMod(dm)
{
    // The providers share the main connection and transaction, which lets one save write all four
    // datasets together. Updates find their row by the key fields only, and the field definitions
    // below count the two stamp columns among these.
    auto provider = [&dm](const QString& table) {
        auto p = std::make_unique<TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
        p->SetUpdateTableName(table);
        p->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
        return p;
    };
    FSiyouPrv = provider(QStringLiteral("SIWAKE"));
    FHensaiPrv = provider(QStringLiteral("SIWAKE"));
    FFurikomiPrv = provider(QStringLiteral("SIWAKE"));
    FHeaderPrv = provider(QStringLiteral("SIWAKE_HEADER"));
    const std::pair<TClientDataSet*, const char*> names[] = {
        {&SiyouClt, "SiyouClt"},       {&HensaiClt, "HensaiClt"},           {&FurikomiClt, "FurikomiClt"},
        {&HeaderClt, "HeaderClt"},     {&SiyouCltClone, "SiyouCltClone"},   {&HensaiCltClone, "HensaiCltClone"},
        {&FurikomiCltClone, "FurikomiCltClone"}, {&SiyouGaiyouClt, "SiyouGaiyouClt"},
        {&HensaiGaiyouClt, "HensaiGaiyouClt"},   {&FurikomiGaiyouClt, "FurikomiGaiyouClt"}};
    for (const auto& [ds, name] : names) ds->SetName(QString::fromLatin1(name));
    // Only the four loaded sets get a provider. The clones are cursors on their data, and the
    // Gaiyou sets take no part in loading or saving here.
    SiyouClt.SetProvider(FSiyouPrv.get());
    HensaiClt.SetProvider(FHensaiPrv.get());
    FurikomiClt.SetProvider(FFurikomiPrv.get());
    HeaderClt.SetProvider(FHeaderPrv.get());
    for (TClientDataSet* ds : {&SiyouClt, &HensaiClt, &FurikomiClt}) defineRowFields(*ds);
    defineHeaderFields();
    for (TClientDataSet* ds : {&SiyouGaiyouClt, &HensaiGaiyouClt, &FurikomiGaiyouClt}) defineGaiyouFields(*ds);
    // The flag separates card use from repayment: the two sides have different rules for changing
    // a kind.
    bindFieldEvents(SiyouClt, true);
    bindFieldEvents(HensaiClt, false);
    bindFieldEvents(FurikomiClt, false);
    for (TClientDataSet* ds : {&SiyouClt, &HensaiClt, &FurikomiClt, &HeaderClt}) {
        // One flag serves the four sets, so a post or delete in any of them raises it.
        ds->AfterPost = [this](TClientDataSet&) { FNeedSyukei = true; };
        ds->AfterDelete = [this](TClientDataSet&) { FNeedSyukei = true; };
    }
    DoSetDisplyaLabel();
}

TCreditDatMod::~TCreditDatMod()
{
    // Closing goes through CloseData, which closes the clones before the sets they were cloned
    // from.
    CloseData();
}

void TCreditDatMod::defineRowFields(TClientDataSet& ds)
{
    using T = TFieldType;
    struct Col {
        const char* name;
        TFieldType type;
        int size;
    };
    const Col cols[] = {{"DATANO", T::ftInteger, 0},       {"RECDATE", T::ftDate, 0},        {"GYONO", T::ftSmallint, 0},
                        {"KARICODE", T::ftSmallint, 0},    {"KASICODE", T::ftSmallint, 0},   {"KINGAKU", T::ftCurrency, 0},
                        {"QUANTITY", T::ftFloat, 0},       {"ZEIATUKAI", T::ftSmallint, 0},  {"ZEIRITU", T::ftCurrency, 0},
                        {"HINMEICODE", T::ftInteger, 0},   {"SHOPCODE", T::ftInteger, 0},    {"PERSONCODE", T::ftInteger, 0},
                        {"BIKOU", T::ftString, 40},        {"RESERVED", T::ftBoolean, 0},    {"RECEIPTNO", T::ftInteger, 0},
                        {"RECKIND", T::ftSmallint, 0},     {"STYLE", T::ftSmallint, 0},      {"ORIGIN", T::ftSmallint, 0},
                        {"CREDITGETUDO", T::ftDate, 0},    {"PAYGETUDO", T::ftDate, 0},      {"PAYDATANO", T::ftInteger, 0},
                        {"PAYKIND", T::ftSmallint, 0},     {"RESERVEGETUDO", T::ftDate, 0},  {"FIXED", T::ftBoolean, 0},
                        {"DELETED", T::ftBoolean, 0},      {"IDENTKEY", T::ftInteger, 0},    {"UPDATEUSER", T::ftString, 20},
                        {"UPDATETIME", T::ftDateTime, 0}};
    for (const Col& c : cols) {
        TField& f = ds.AddField(fn(c.name), c.type, c.size);
        const QByteArray n(c.name);
        // The stamps belong to the key besides DATANO. A line changed by someone else since
        // loading carries another stamp, so the update finds no row and the save fails instead of
        // overwriting that change.
        const bool key = n == "DATANO" || n == "UPDATEUSER" || n == "UPDATETIME";
        f.SetProviderFlags(key ? pfInUpdate | pfInWhere | pfInKey : pfInUpdate | pfInWhere);
    }
    // Shown only: read with the rows, never written.
    for (const Col& c : {Col{"HinmeiName", T::ftString, 40}, Col{"ShopName", T::ftString, 40},
                         Col{"PersonName", T::ftString, 20}, Col{"OldPAYKIND", T::ftSmallint, 0}})
        ds.AddField(fn(c.name), c.type, c.size, TFieldKind::fkInternalCalc);

    for (const char* name : {"KARICODE", "KASICODE"}) ds.FieldByName(fn(name)).OnGetText = HimokuFieldGetText;
    TField& recDate = ds.FieldByName(fn("RECDATE"));
    recDate.SetDisplayFormat(QStringLiteral("yy.mm.dd aaa"));
    recDate.OnGetText = recDateGetText;
    recDate.OnSetText = recDateSetText;
    ds.FieldByName(fn("FIXED")).SetDisplayValues(QStringLiteral("✓;"));  // a locked row is ticked
    for (const char* name : {"CREDITGETUDO", "PAYGETUDO"}) {
        TField& f = ds.FieldByName(fn(name));
        f.SetDisplayFormat(QStringLiteral("yyyy年m月"));
        f.OnGetText = monthGetText;
        f.OnSetText = monthSetText;
    }
    TField& quantity = ds.FieldByName(fn("QUANTITY"));
    quantity.SetCurrency(false);
    quantity.SetDisplayFormat(QStringLiteral("#,#.#"));
    // The column is read as a currency type but is to be shown as a plain number.
    ds.FieldByName(fn("ZEIRITU")).SetCurrency(false);
    // Null and 0 both mean that the line belongs to no voucher, and both show as blank;
    // markHeaders skips them too.
    ds.FieldByName(fn("RECEIPTNO")).OnGetText = [](TField& f, QString& text, bool) {
        text = f.IsNull() || f.AsInteger() == 0 ? QString() : QString::number(f.AsInteger());
    };
    ds.FieldByName(fn("STYLE")).OnGetText = [](TField& f, QString& text, bool) {
        const int s = f.IsNull() ? 0 : f.AsInteger();
        // The range is tested before the table is indexed, so an unknown stored style shows as
        // blank.
        text = s >= 0 && s < int(DataStyleName.size()) ? DataStyleName[size_t(s)].toString() : QString();
    };
    TField& payKind = ds.FieldByName(fn("PAYKIND"));
    payKind.OnGetText = [](TField& f, QString& text, bool) {
        const int k = f.IsNull() ? 0 : f.AsInteger();
        text = k >= 0 && k <= int(PayKindLast) ? PayKindName[size_t(k)].toString() : QString();
    };
    // The text must equal one of the names from pkSeikyu to pkManual. Anything else, an emptied
    // cell included, clears the field to null and raises no error.
    payKind.OnSetText = [](TField& f, const QString& text) {
        const QString t = text.trimmed();
        for (int k = pkSeikyu; k <= pkManual; ++k)
            if (t == PayKindName[size_t(k)]) {
                f.SetValue(k);
                return;
            }
        f.Clear();
    };
}

void TCreditDatMod::defineHeaderFields()
{
    using T = TFieldType;
    struct Col {
        const char* name;
        TFieldType type;
        int size;
    };
    const Col cols[] = {{"DATANO", T::ftInteger, 0},     {"RECDATE", T::ftDate, 0},     {"HIMOKUCODE", T::ftSmallint, 0},
                        {"SHOPCODE", T::ftInteger, 0},   {"BIKOU", T::ftString, 40},    {"STYLE", T::ftSmallint, 0},
                        {"ORIGIN", T::ftSmallint, 0},    {"GETUDO", T::ftDate, 0},      {"RECKIND", T::ftSmallint, 0},
                        {"DELETED", T::ftBoolean, 0},    {"IDENTKEY", T::ftInteger, 0}, {"UPDATEUSER", T::ftString, 20},
                        {"UPDATETIME", T::ftDateTime, 0}};
    for (const Col& c : cols) {
        TField& f = HeaderClt.AddField(fn(c.name), c.type, c.size);
        const QByteArray n(c.name);
        // The same key rule as for the lines: the header's stamps take part in finding it. This is
        // why markHeaders can detect a voucher that was changed elsewhere.
        const bool key = n == "DATANO" || n == "UPDATEUSER" || n == "UPDATETIME";
        f.SetProviderFlags(key ? pfInUpdate | pfInWhere | pfInKey : pfInUpdate | pfInWhere);
    }
    // Declared for the screens that share the header layout; left empty here.
    for (const Col& c : {Col{"Kingaku", T::ftCurrency, 0}, Col{"Karigaku", T::ftCurrency, 0},
                         Col{"Kasigaku", T::ftCurrency, 0}, Col{"HinmeiName", T::ftString, 40},
                         Col{"ShopName", T::ftString, 40}, Col{"PayDate", T::ftDate, 0},
                         Col{"PayKouza", T::ftSmallint, 0}, Col{"PayGetudo", T::ftDate, 0}})
        HeaderClt.AddField(fn(c.name), c.type, c.size, TFieldKind::fkInternalCalc);
}

// These sets have no provider flags because their rows are not written to the book.
void TCreditDatMod::defineGaiyouFields(TClientDataSet& ds)
{
    using T = TFieldType;
    ds.AddField(QStringLiteral("Title"), T::ftString, 40);
    ds.AddField(QStringLiteral("Getudo"), T::ftDate);
    ds.AddField(QStringLiteral("PayGetudo"), T::ftDate);
    ds.AddField(QStringLiteral("ReceiptNo"), T::ftInteger);
    ds.AddField(QStringLiteral("PayKind"), T::ftSmallint);
    ds.AddField(QStringLiteral("KinGaku"), T::ftCurrency);
    // Only the summary of card use gets this month format; the other two keep the default for
    // their dates.
    if (&ds == &SiyouGaiyouClt)
        for (const char* name : {"Getudo", "PayGetudo"})
            ds.FieldByName(fn(name)).SetDisplayFormat(QStringLiteral("yyyy/mm"));
    TField& payKind = ds.FieldByName(QStringLiteral("PayKind"));
    payKind.OnGetText = [](TField& f, QString& text, bool) {
        const int k = f.IsNull() ? 0 : f.AsInteger();
        text = k >= 0 && k <= int(PayKindLast) ? PayKindName[size_t(k)].toString() : QString();
    };
}

void TCreditDatMod::bindFieldEvents(TClientDataSet& ds, bool usage)
{
    TField& payKind = ds.FieldByName(fn("PAYKIND"));
    // Validation runs before the new value is accepted, so a refusal leaves the old kind in place.
    payKind.OnValidate = [this, usage](TField& f) { checkPayKind(f, usage); };
    // The month check is bound only on the repayment side; the card month of a use can be changed
    // freely.
    if (!usage) ds.FieldByName(fn("CREDITGETUDO")).OnValidate = [this](TField& f) { checkCreditGetudo(f); };
    if (usage)
        payKind.OnChange = [](TField& f) {
            const int k = f.IsNull() ? 0 : f.AsInteger();
            // Instalment and bonus uses carry no single pay month, so one left from an earlier
            // kind is removed at once.
            if (k == pkBunkatu || k == pkBouns) f.DataSet().FieldByName(fn("PAYGETUDO")).Clear();
        };
    // A kind or month typed into a grid is kept at once; the screen posts
    // after the edit has finished (a queued call), unless the dataset's
    // display updates are suspended by a command working on many rows.
    for (const char* name : {"PAYKIND", "CREDITGETUDO", "PAYGETUDO"}) {
        TField& f = ds.FieldByName(fn(name));
        // The handler set above is kept by copy and called first. The loop must therefore stay
        // after the PAYKIND assignment; a later one would replace this wrapper and stop the post
        // requests for that field.
        auto before = f.OnChange;
        f.OnChange = [this, before](TField& changed) {
            if (before) before(changed);
            TClientDataSet& owner = changed.DataSet();
            if (!owner.ControlsDisabled() && OnPostRequest) OnPostRequest(owner);
        };
    }
}

// The checks apply to rows as they were loaded; rows the engine generates
// take their kinds freely.
void TCreditDatMod::checkPayKind(TField& f, bool usage)
{
    TClientDataSet& ds = f.DataSet();
    // Rows being inserted, and values set outside an edit, pass unchecked.
    if (ds.State() != TDataSetState::dsEdit) return;
    // While the field is validated, its value is already the new kind; OldPAYKIND still holds the
    // one read from the book.
    const std::optional<int> now = kindOf(f.Value());
    const int style = ds.FieldByName(fn("STYLE")).IsNull() ? 0 : ds.FieldByName(fn("STYLE")).AsInteger();
    if (usage) {
        // A use has just this one rule: the bill kind needs a line of bill style.
        if (now == pkSeikyu && style != dsBill) refuse(kMsgSeikyuOnly);
        return;
    }
    const std::optional<int> loaded = kindOf(ds.FieldByName(fn("OldPAYKIND")).Value());
    // This relies on the enum order: the kinds from pkSeikyu to pkBouns must stay next to each
    // other.
    const auto fixedKind = [](std::optional<int> k) { return k && *k >= pkSeikyu && *k <= pkBouns; };
    // Setting the loaded kind again passes; any other value is refused, null included.
    if (fixedKind(loaded) && now != loaded) refuse(kMsgKindFixed);
    // A row loaded without a kind, or with none or a manual one, stays out of
    // the kinds the generation and the bills own.
    if ((!loaded || *loaded == pkNon || *loaded == pkManual) && fixedKind(now)) refuse(kMsgKindTo);
    // The last two tests tie style and kind together on the repayment side: a bill payment has the
    // bill kind, and no other style may take it.
    if (style == dsBillPay && now != pkSeikyu) refuse(kMsgBillPay);
    if (style != dsBillPay && now == pkSeikyu) refuse(kMsgSeikyuOnly);
}

void TCreditDatMod::checkCreditGetudo(TField& f)
{
    TClientDataSet& ds = f.DataSet();
    if (ds.State() != TDataSetState::dsEdit) return;
    // The loaded kind decides, not the one now in the field, so changing the kind first cannot
    // open the month for editing.
    const std::optional<int> loaded = kindOf(ds.FieldByName(fn("OldPAYKIND")).Value());
    if (loaded && (*loaded == pkNextMonth || *loaded == pkBunkatu || *loaded == pkBouns) &&
        !SameValue(f.Value(), ds.FieldByName(fn("CREDITGETUDO")).OldValue()))
        refuse(kMsgMonthFixed);
}

void TCreditDatMod::DoSetDisplyaLabel()
{
    for (TClientDataSet* ds : {&SiyouClt, &HensaiClt, &FurikomiClt, &HeaderClt, &SiyouGaiyouClt, &HensaiGaiyouClt,
                               &FurikomiGaiyouClt})
        SetFieldDisplayLabels(*ds);
    // These captions replace the general ones set just before, so the order matters. One column
    // needs different words in each list: CREDITGETUDO is the month of use among the uses and the
    // repayment month among the repayments.
    auto label = [](TClientDataSet& ds, const char* name, const QString& caption) {
        ds.FieldByName(fn(name)).SetDisplayLabel(caption);
    };
    label(SiyouClt, "KARICODE", QStringLiteral("費目"));
    label(SiyouClt, "CREDITGETUDO", QStringLiteral("使用月"));
    label(SiyouClt, "PAYGETUDO", QStringLiteral("返済月"));
    label(HensaiClt, "CREDITGETUDO", QStringLiteral("返済月"));
    label(HensaiClt, "RECDATE", QStringLiteral("振込日"));
    label(HensaiClt, "KASICODE", QStringLiteral("出金元"));
    label(FurikomiClt, "RECDATE", QStringLiteral("振込日"));
    label(FurikomiClt, "KASICODE", QStringLiteral("出金元"));
    for (TClientDataSet* ds : {&SiyouGaiyouClt, &HensaiGaiyouClt, &FurikomiGaiyouClt})
        label(*ds, "Title", QStringLiteral("項目"));
}

// ---------------------------------------------------------------- loading

void TCreditDatMod::setParams(TClientDataSet& ds, bool other) const
{
    // Only parameters named in the statement are set, so the command text must be assigned before
    // this call. Case is ignored because the statements write both :PAYGETUDO and :PayGetudo for
    // one value.
    ds.ClearParams();
    for (const auto& [name, value] : paramValues(other))
        if (ds.CommandText().contains(u':' + name, Qt::CaseInsensitive)) ds.SetParam(name, value);
}

// The card, the months and periods of the engine, and the other-months switch.
std::vector<std::pair<QString, QVariant>> TCreditDatMod::paramValues(bool other) const
{
    return LoadParams(*FCreditSyukei, other);
}

std::vector<std::pair<QString, QVariant>> TCreditDatMod::LoadParams(const TCreditSyukei& e, bool other)
{
    // An invalid date is passed as null. A comparison with null is not true in SQL, so the
    // conditions that use it select nothing.
    const auto date = [](const QDate& d) { return d.isValid() ? QVariant(d) : QVariant(); };
    return {{QStringLiteral("HimokuCODE"), e.HimokuCode()},
            {QStringLiteral("CREDITGETUDO"), date(e.CurrentGetudo())},
            {QStringLiteral("SEIKYUGETUDO"), date(e.SeikyuGetudo())},
            {QStringLiteral("PAYGETUDO"), date(e.PayGetudo())},
            {QStringLiteral("SimeStartDate"), date(e.SimeStartDay())},
            {QStringLiteral("SimeEndDate"), date(e.SimeEndDay())},
            {QStringLiteral("PayStartDate"), date(e.PayStartDate())},
            {QStringLiteral("PayEndDate"), date(e.PayEndDate())},
            {QStringLiteral("OTHER"), other ? 1 : 0}};
}

void TCreditDatMod::readSums(const QString& sql, bool other, TSyukeiGaku& out)
{
    // This query object belongs to the data module and is shared, so it is closed before use and
    // again after reading.
    zk::db::Query& q = FDatMod.UniDirectionSql();
    q.close();
    q.setSql(sql);
    // The totals over all months name only the card; parameters that a statement lacks are
    // skipped.
    for (const auto& [name, value] : paramValues(other))
        if (zk::db::Param* p = q.findParam(name)) p->setValue(value);
    q.open();
    out = {};
    while (q.next()) {
        const QVariant kind = q.field(0).asVariant();
        const TPayKind k = PayKindOf(kind);
        // Amounts are added and not assigned, in case two groups map to one kind. A group without
        // a sum adds nothing.
        if (!q.field(1).isNull()) out[k] += q.field(1).asCurrency();
    }
    q.close();
    Currency total;
    // The total is formed from the single kinds after reading, and then overwrites whatever stood
    // under pkSum.
    for (size_t k = pkNon; k <= pkManual; ++k) total += out[k];
    out[pkSum] = total;
}

TCreditDatMod::TLoadStatements TCreditDatMod::LoadStatements(TPayMethod method)
{
    const TMethodSql& m = methodSql(method);
    const QString& order = method == pmBunkatu ? kOrderBunkatu : kOrder;
    TLoadStatements s;
    s.Siyou = kRowHead + where(kUsage, m.usageRows) + order;
    s.Hensai = kRowHead + where(kRepay, m.repayRows) + order;
    // Transfers are chosen by date alone, whatever their kind or month. The same line can
    // therefore appear here and among the repayments.
    s.Furikomi = kRowHead + where(kRepay, QStringLiteral("M.RECDATE BETWEEN :SimeStartDate AND :SimeEndDate")) + kOrder;
    // Headers are found through the voucher numbers of the listed uses and repayments, with the
    // same conditions, so each statement needs the same parameters. With pmBunkatu, deleted
    // headers are loaded too.
    s.Header = QStringLiteral("SELECT H.* FROM SIWAKE_HEADER H WHERE ") +
               (method == pmBunkatu ? QString() : QStringLiteral("H.DELETED = False AND ")) +
               QStringLiteral("(H.DATANO IN (SELECT M.RECEIPTNO FROM SIWAKE M ") + where(kUsage, m.usageRows) +
               QStringLiteral(") OR H.DATANO IN (SELECT M.RECEIPTNO FROM SIWAKE M ") + where(kRepay, m.repayRows) +
               QStringLiteral("))");
    s.SiyouWithThis = kSumHead + where(kUsage, m.usageSums) + kSumTail;
    // No month condition here: the sum covers the card's whole history.
    s.SiyouAll = kSumHead + QStringLiteral("WHERE ") + kUsage + kSumTail;
    s.HensaiWithThis = kSumHead + where(kRepay, m.repaySums) + kSumTail;
    s.HensaiAll = kSumHead + QStringLiteral("WHERE ") + kRepay + kSumTail;
    return s;
}

void TCreditDatMod::GetDataFromDB(TPayMethod inPayMethod, bool inActShowOtherMonth, bool& outHasWarn)
{
    // The months and periods come from the engine, so it must be set before loading.
    if (!FCreditSyukei) throw zk::Exception(QStringLiteral("CreditSyukei is not set"));
    FPayMethod = inPayMethod;
    // The clones stand on the data of the sets about to be reloaded, so they are closed first.
    for (TClientDataSet* ds : {&SiyouCltClone, &HensaiCltClone, &FurikomiCltClone}) ds->Close();
    TSyukeiGaku siyouWithThis{}, siyouAll{}, hensaiWithThis{}, hensaiAll{};
    const TLoadStatements sql = LoadStatements(inPayMethod);
    {
        // One snapshot covers the four row sets and the four sums. Without it, a line saved
        // elsewhere between two reads could be in the rows but missing from the totals.
        DatModTransaction tx(FDatMod, DatModTransaction::Snapshot);
        for (TClientDataSet* ds : {&SiyouClt, &HensaiClt, &FurikomiClt, &HeaderClt}) {
            ds->Close();
            // The filter of the load before is switched off, so that the new rows arrive
            // unfiltered.
            ds->SetFiltered(false);
        }
        SiyouClt.SetCommandText(sql.Siyou);
        HensaiClt.SetCommandText(sql.Hensai);
        FurikomiClt.SetCommandText(sql.Furikomi);
        HeaderClt.SetCommandText(sql.Header);
        for (TClientDataSet* ds : {&SiyouClt, &HensaiClt, &FurikomiClt, &HeaderClt}) {
            setParams(*ds, inActShowOtherMonth);
            ds->Open();
        }
        readSums(sql.SiyouWithThis, inActShowOtherMonth, siyouWithThis);
        readSums(sql.SiyouAll, inActShowOtherMonth, siyouAll);
        readSums(sql.HensaiWithThis, inActShowOtherMonth, hensaiWithThis);
        readSums(sql.HensaiAll, inActShowOtherMonth, hensaiAll);
        // Nothing was written, so the transaction is simply given up.
        tx.rollback();
    }
    FSums = {siyouWithThis, siyouAll, hensaiWithThis, hensaiAll};
    FCreditSyukei->SetSiyouWithThisSumGaku(siyouWithThis);
    FCreditSyukei->SetSiyouAllSumGaku(siyouAll);
    FCreditSyukei->SetHensaiWithThisSumGaku(hensaiWithThis);
    FCreditSyukei->SetHensaiAllSumGaku(hensaiAll);

    FFilterText = UnaggregatedFilterText();
    // A line counts as unaggregated when its kind is null or 0. Only the uses and the repayments
    // get this filter; the transfers do not.
    const auto unaggregated = [](const TRecordRef& r) {
        const QVariant k = r.Value(QStringLiteral("PAYKIND"));
        return IsNullValue(k) || k.toInt() == 0;
    };
    SiyouClt.SetFilter(unaggregated);
    HensaiClt.SetFilter(unaggregated);

    // The clones start with settings of their own, without the filter just set. They therefore
    // reach the rows that it hides.
    SiyouCltClone.CloneCursor(SiyouClt, true);
    HensaiCltClone.CloneCursor(HensaiClt, true);
    FurikomiCltClone.CloneCursor(FurikomiClt, true);

    outHasWarn = false;
    for (TClientDataSet* ds : {&SiyouCltClone, &HensaiCltClone}) {
        // The scan runs over the clones, so hidden lines are tested as well, and it stops at the
        // first line with a credit category on both sides. Lines missing either side are passed
        // over.
        for (ds->First(); !ds->Eof() && !outHasWarn; ds->Next()) {
            const TField& kari = ds->FieldByName(fn("KARICODE"));
            const TField& kasi = ds->FieldByName(fn("KASICODE"));
            outHasWarn = !kari.IsNull() && !kasi.IsNull() && GetBunrui2(kari.AsInteger()) == bu2Credit &&
                         GetBunrui2(kasi.AsInteger()) == bu2Credit;
        }
        ds->First();
    }
    // A fresh load is what makes saving possible again after a failed save.
    FHasUpdateError = false;
}

bool TCreditDatMod::IsModified() const
{
    // An edit not yet posted counts as a change. Headers are not asked, because markHeaders
    // changes them only as a result of changed lines.
    for (const TClientDataSet* ds : {&SiyouClt, &HensaiClt, &FurikomiClt})
        if (ds->Active() && (isEditing(*ds) || ds->ChangeCount() > 0)) return true;
    return false;
}

void TCreditDatMod::CheckBrowseMode()
{
    // Pending edits are posted here, headers included, so that the change logs are complete.
    for (TClientDataSet* ds : {&SiyouClt, &HensaiClt, &FurikomiClt, &HeaderClt})
        if (ds->Active()) ds->CheckBrowseMode();
}

void TCreditDatMod::CloseData()
{
    for (TClientDataSet* ds : {&SiyouCltClone, &HensaiCltClone, &FurikomiCltClone, &SiyouClt, &HensaiClt, &FurikomiClt,
                               &HeaderClt, &SiyouGaiyouClt, &HensaiGaiyouClt, &FurikomiGaiyouClt})
        ds->Close();
}

// ---------------------------------------------------------------- saving

QStringList TCreditDatMod::PayMonthLines(std::vector<QDate> months)
{
    // The list is taken by value, so sorting and dropping duplicates do not touch the caller's
    // copy.
    std::sort(months.begin(), months.end());
    months.erase(std::unique(months.begin(), months.end()), months.end());
    const auto text = [](const QDate& d) { return QStringLiteral("%1年%2月").arg(d.year()).arg(d.month()); };
    QStringList lines;
    if (months.size() <= 10) {
        for (const QDate& d : months) lines << text(d);
        return lines;
    }
    // With 12 months the text has the first nine, a dividing line and the last month, eleven lines
    // in all, which keeps the question box short.
    for (size_t i = 0; i < 9; ++i) lines << text(months[i]);
    lines << QStringLiteral("  -------  ") << text(months.back());
    return lines;
}

// Headers of the vouchers whose lines change are written with them, so that
// their stamps move and a concurrent change of the voucher is found.
void TCreditDatMod::markHeaders()
{
    if (!HeaderClt.Active() || HeaderClt.IsEmpty()) return;
    QSet<int> receipts;
    for (TClientDataSet* source : {&SiyouClt, &HensaiClt, &FurikomiClt}) {
        TDeltaDataSet delta = source->Delta();
        // Old and new voucher numbers both count: a line moved from voucher 5 to voucher 7 changes
        // both, so both headers are marked.
        TDeltaField& receipt = delta.FieldByName(fn("RECEIPTNO"));
        for (delta.First(); !delta.Eof(); delta.Next()) {
            for (const QVariant& v : {receipt.NewValue(), receipt.OldValue()})
                if (!IsNullValue(v) && v.toInt() != 0) receipts.insert(v.toInt());
        }
    }
    if (receipts.isEmpty()) return;
    TClientDataSet headers;
    // A cursor of its own leaves the position of HeaderClt alone, while the edits still land in
    // the change log it shares.
    headers.CloneCursor(HeaderClt, true);
    for (headers.First(); !headers.Eof(); headers.Next()) {
        if (!receipts.contains(headers.FieldByName(fn("DATANO")).AsInteger())) continue;
        headers.Edit();
        // The text only turns the header into a changed row; the user and time are stamped after
        // the loop.
        headers.FieldByName(fn("UPDATEUSER")).SetValue(QStringLiteral("dummy"));
        headers.Post();
    }
    FDatMod.SetUserUpdateTimeAll(HeaderClt, false, false);
}

bool TCreditDatMod::apply(const TCreditAutoPayList& list, bool runAutoPay)
{
    try {
        // The server time is fetched before any row is stamped.
        FDatMod.SetServerTime();
        // Through the unfiltered clones: rows the screen filters out are saved too.
        FDatMod.SetSiwakeDataNoUserUpdateTimeAll(SiyouCltClone.Active() ? SiyouCltClone : SiyouClt, false);
        FDatMod.SetSiwakeDataNoUserUpdateTimeAll(HensaiCltClone.Active() ? HensaiCltClone : HensaiClt, false);
        FDatMod.SetSiwakeDataNoUserUpdateTimeAll(FurikomiCltClone.Active() ? FurikomiCltClone : FurikomiClt, false);
        // The headers must be marked before the transaction writes them, while the deltas of the
        // lines are still there to be read.
        markHeaders();
        {
            // Lines, headers and generated repayments are committed together. An exception leaves
            // this block before the commit, so no part of the save stands alone.
            DatModTransaction tx(FDatMod);
            FDatMod.DeltaApplyUpdates(TTableNo(2), SiyouClt, *FSiyouPrv, false);
            FDatMod.DeltaApplyUpdates(TTableNo(2), HensaiClt, *FHensaiPrv, false);
            // The transfers' kinds and months: a line also shown among the
            // repayments and changed in both lists fails the stamp guard
            // of the second write, as a conflict.
            FDatMod.DeltaApplyUpdates(TTableNo(2), FurikomiClt, *FFurikomiPrv, false);
            FDatMod.DeltaApplyUpdates(TTableNo(1), HeaderClt, *FHeaderPrv, false);
            if (runAutoPay) FDatMod.DoApplyCreditAutoPay(list);
            tx.commit();
        }
        // The change logs are merged only after the commit. Done earlier, a failed save would make
        // the edits look stored.
        for (TClientDataSet* ds : {&SiyouClt, &HensaiClt, &FurikomiClt, &HeaderClt}) ds->MergeChangeLog();
        return true;
    } catch (const EAbort&) {
        // This exception comes without a box; other exceptions are shown to the user below. Both
        // set the flag that blocks further saves until the next load.
        FHasUpdateError = true;
        return false;
    } catch (const std::exception& e) {
        FHasUpdateError = true;
        ShowUpdateError(e);
        return false;
    }
}

bool TCreditDatMod::DoSave(bool thisMonthOk, const std::function<void(bool)>& inRefreshHyou)
{
    // A failed save stands until the next load: nothing is written, and the
    // caller is told so (the edits are still unsaved).
    if (FHasUpdateError) return false;
    if (!FCreditSyukei) throw zk::Exception(QStringLiteral("CreditSyukei is not set"));
    // Pending edits are posted before the lists are built, or the row being typed would be missing
    // from them.
    CheckBrowseMode();
    TCreditSyukei& e = *FCreditSyukei;
    const QDate current = e.PayGetudo();
    TCreditAutoPayList list;
    // The three calls add to one list, whose entries carry a pay month.
    FDatMod.MakeCreditAutoPayInfo(list, SiyouClt, true, false, current);
    FDatMod.MakeCreditAutoPayInfo(list, HensaiClt, false, false, current);
    FDatMod.MakeCreditAutoPayInfo(list, FurikomiClt, false, false, current);

    if (!thisMonthOk) {
        const auto it = std::find_if(list.begin(), list.end(),
                                     [&](const TCreditAutoPayData& d) { return d.PayGetudo == current; });
        if (it != list.end()) {
            // The current month leaves the list and is settled by the question below: Yes lets the
            // engine generate its repayment into the loaded rows.
            list.erase(it);
            const zk::MsgButton a = zk::prompt().ask(
                QStringLiteral("当月の翌月払いに残額があります。\r\n翌月払い分について返済データを生成しますか？"),
                zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No, zk::MsgButton::Cancel},
                zk::MsgButton::Yes);
            // A closed box counts as cancel, and the save stops before anything is written. No
            // goes on and saves without generating.
            if (a == zk::MsgButton::Cancel || a == zk::MsgButton::None) return false;
            if (a == zk::MsgButton::Yes) {
                e.MakeNextMonth(true);
                if (inRefreshHyou) inRefreshHyou(true);
            }
        } else if (FPayMethod == pmBunkatu) {
            // The instalment method has no next-month entry to offer here, so it only asks whether
            // the remaining balance is accepted.
            if (!zk::confirmOkCancel(QStringLiteral("返済残額があります。\r\nこのまま保存してよろしいですか？")))
                return false;
        }
    }

    // The other pay months touched by the edits are gathered only for the question; the list
    // itself goes on to apply.
    std::vector<QDate> others;
    for (const TCreditAutoPayData& d : list)
        if (d.PayGetudo != current) others.push_back(d.PayGetudo);
    bool runAutoPay = false;
    if (!others.empty()) {
        const zk::MsgButton a = zk::prompt().ask(
            QStringLiteral("下記の返済月について翌月払いデータを生成し直しますか？\r\n注意；返済月が未定のデータは集計に含まれません。\r\n") +
                PayMonthLines(others).join(QStringLiteral("\r\n")),
            zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No, zk::MsgButton::Cancel},
            zk::MsgButton::Yes);
        if (a == zk::MsgButton::Cancel || a == zk::MsgButton::None) return false;
        // No still saves the edits and only skips the regeneration for the other months.
        runAutoPay = a == zk::MsgButton::Yes;
    }
    return apply(list, runAutoPay);
}
