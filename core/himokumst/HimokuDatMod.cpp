/*
 * Loads the category table into one in-memory dataset, lets a settings page edit it through
 * filtered cursors, and writes the changes back in one transaction. ViewDataSet picks the page and
 * opens HimokuCommonClt; afterOpen numbers the rows and clones the page's cursors, which share
 * those rows, so an edit posted through one shows in the others. Field handlers turn coded values
 * into texts and back and refuse bad edits with a message and Abort. TryApplyUpdates then takes
 * the parents from the tree, checks rows and codes, replaces temporary codes and saves. Window
 * calls are guarded by a null test, so the module also works without a window.
 */
#include "HimokuDatMod.h"

#include "HimokuFields.h"
#include "CommonState.h"
#include "DBUtility.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "FieldDispInfo.h"
#include "FormRoutines.h"
#include "HimokuListMaker.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "Rounding.h"

#include <QDate>
#include <QHash>

using namespace zk::ds;

namespace {


const QString kEmptyPage = QStringLiteral("設定を空にしないでください");
const QString kNoName = QStringLiteral("費目・口座名を入力してください。");
const QString kNoVisible = QStringLiteral("表示する費目・口座がなくなりますので変更できません。");
const QString kInUse = QStringLiteral(
    "このデータは既に使用されていますので削除できません。\r「表示する」のチェックをはずして非表示にしてくだい。");

// Runs the closing action on every way out of a scope.
template <class F>
struct Finally {
    F f;
    // Being a destructor, this also runs when an exception leaves the scope. The object needs a
    // name at the place of use, since a nameless one would run its action at once.
    ~Finally() { f(); }
};
// Lets a Finally be built straight from a lambda, whose type cannot be written out.
template <class F>
Finally(F) -> Finally<F>;

// Null reads as 0, so callers that must tell the two apart have to test IsNull themselves.
int intOf(const TField& f) { return f.IsNull() ? 0 : f.AsInteger(); }

// Exact comparison, first match wins; -1 tells the caller that the text is not in the table.
int indexOfName(QStringView text, const auto& names)
{
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == text) return int(i);
    return -1;
}

// A number outside the table is shown as itself, so an unexpected stored value stays visible: 7 in
// a table of three names gives "7".
QString nameAt(const auto& names, int i)
{
    return i >= 0 && i < int(names.size()) ? QStringView(names[i]).toString() : QString::number(i);
}

// Null for a code outside the table, negative ones included; callers test for it before they read
// the record.
const TBunruiRec* bunruiRec(int code)
{
    return code >= 0 && std::size_t(code) < BunruiTableSize ? &BunruiTable[std::size_t(code)] : nullptr;
}

// A second cursor over every loaded row, whatever the page.
struct AllRows {
    TClientDataSet ds;
    // The clone has a position of its own, so a scan does not move the cursor the user is working
    // on. The rows are shared: assignNewCodes writes through such a cursor and the result is saved
    // from HimokuCommonClt.
    explicit AllRows(TClientDataSet& source) { ds.CloneCursor(source, true); }
};

}  // namespace

// ---------------------------------------------------------------- plain routines

const QStringList& HimokuCycleNames()
{
    // Built once, at the first call. The place in the list is the stored cycle plus one: -1 is at
    // 0, 0 at 1, 3 at 4 and 12, the last, at 13. An entry added in the middle would shift the
    // meaning of stored values.
    static const QStringList names = [] {
        QStringList n{QStringLiteral("なし"), QStringLiteral("当月"), QStringLiteral("翌月"), QStringLiteral("翌々月")};
        for (int i = 3; i <= 11; ++i) n << QStringLiteral("%1ヵ月後").arg(i);
        n << QStringLiteral("一年後");
        return n;
    }();
    return names;
}

void HimokuNewRecordSet(TClientDataSet& DataSet, TSyuSiIdo inSyuSiIdo)
{
    // Fields are set by name on the record being inserted. The common defaults come first and the
    // page's own values overwrite them below.
    auto set = [&](const char* name, const QVariant& v) { DataSet.FieldByName(QString::fromLatin1(name)).SetValue(v); };
    set("POS", 50);
    set("NAME", QString());
    set("AIMAI", QString());
    set("MEMO", QString());
    set("NODETYPE", 0);
    set("SYOKIZAN", QVariant::fromValue(zk::Currency()));
    set("SIMEBI", 31);
    set("FURIKOMIBI", 31);
    set("CYCLE", 0);
    set("HOLIDAYSHIFT", 0);
    set("AUTOPAY", false);
    set("VISIBLE", true);
    set("SYSTEM", false);
    set("STARTDATE", QDate::currentDate());
    set("TOKUBETU", false);
    set("AITECODE", 100);
    set("SIMESHIFT", 0);
    set("SIMEADDDAY", 0);
    set("OTHERCODE", 0);
    set("ZEIATUKAI", 0);
    set("ZEIRITU", QVariant());
    set("YOSANWARN", true);
    set("SIMEHOLIDAYSHIFT", 0);
    set("OYACODE", 0);
    set("SYUSIHANDLE", false);
    set("DELETED", false);
    set("BUNRUI", 0);
    // For income and expense the number of the enum value itself becomes both the classification
    // and the parent code, so these enum values must keep matching the codes of the table.
    switch (inSyuSiIdo) {
    case ssKouza:
        set("BUNRUI", 53);
        set("OYACODE", 51);
        set("FURIKOMIBI", 31);
        set("CYCLE", 0);
        break;
    case ssIri:
    case ssDeru:
        set("BUNRUI", int(inSyuSiIdo));
        set("OYACODE", int(inSyuSiIdo));
        set("FURIKOMIBI", -1);
        set("CYCLE", -1);
        break;
    default: break;
    }
    // Only an expense row starts with zaUti; for ssNon the 0 set above simply stays.
    if (inSyuSiIdo != ssNon) set("ZEIATUKAI", inSyuSiIdo == ssDeru ? int(zaUti) : 0);
}

// ---------------------------------------------------------------- the module

THimokuDatMod::THimokuDatMod(TDatMod& dm, IHimokuSetteiWindow* window) : m_dm(dm), FFormHimokuSettei(window)
{
    HimokuCommonClt.SetName(QStringLiteral("HimokuCommonClt"));
    HimokuClt.SetName(QStringLiteral("HimokuClt"));
    HimokuCltClone.SetName(QStringLiteral("HimokuCltClone"));
    HimokuCltList.SetName(QStringLiteral("HimokuCltList"));
    PageSimebiClt.SetName(QStringLiteral("PageSimebiClt"));

    m_prv = std::make_unique<TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    m_prv->SetSQL(QStringLiteral("SELECT * FROM HIMOKU"));
    m_prv->SetUpdateTableName(QStringLiteral("HIMOKU"));
    // In this mode the WHERE clause of an update holds only the fields flagged pfInKey, so the
    // flags given in defineFields decide when a row counts as changed by someone else.
    m_prv->SetUpdateMode(TUpdateMode::upWhereKeyOnly);
    HimokuCommonClt.SetProvider(m_prv.get());

    defineFields(HimokuCommonClt);
    defineFields(HimokuClt);
    // This cursor needs just the closing-day columns of the page's own row, and the code to find
    // that row.
    for (const char* name : {"CODE", "SIMEBI", "SIMESHIFT", "SIMEADDDAY", "SIMEHOLIDAYSHIFT"})
        PageSimebiClt.AddField(QString::fromLatin1(name), TFieldType::ftSmallint);
    PageSimebiClt.AddField(QStringLiteral("SimeHistory"), TFieldType::ftBoolean, 0, TFieldKind::fkInternalCalc);
    // The same call serves both datasets: a column that PageSimebiClt does not have is skipped by
    // the hook.
    hookTextHandlers(HimokuClt);
    hookTextHandlers(PageSimebiClt);

    // A formula may be typed as an opening balance.
    TField& zan = HimokuClt.FieldByName(QStringLiteral("SYOKIZAN"));
    zan.SetValidChars(zan.ValidChars() + QStringLiteral("*/="));
    SetFieldDisplayLabels(HimokuClt);
    HimokuClt.FieldByName(QStringLiteral("Karigata")).SetDisplayLabel(QStringLiteral("属性"));
    HimokuClt.FieldByName(QStringLiteral("Bu1Name")).SetDisplayLabel(QStringLiteral("大分類"));
    HimokuClt.FieldByName(QStringLiteral("Bu2Name")).SetDisplayLabel(QStringLiteral("小分類"));

    // The other cursors are clones over these rows, so they are closed before the rows go away.
    // Closing HimokuCommonClt is therefore enough to close the lot.
    HimokuCommonClt.BeforeClose = [this](TClientDataSet&) {
        HimokuClt.Close();
        PageSimebiClt.Close();
        HimokuCltClone.Close();
        HimokuCltList.Close();
    };
    // The list grid shows the classification columns too.
    for (TClientDataSet* ds : {&HimokuCommonClt, &HimokuClt, &HimokuCltClone, &HimokuCltList})
        ds->OnCalcFields = [this](TClientDataSet& d) { calcFields(d); };
    // The tag notes that the name was changed; beforePost looks at it and then rebuilds AIMAI.
    HimokuCommonClt.FieldByName(QStringLiteral("NAME")).OnChange = [](TField& f) { f.SetTag(1); };
    TField& name = HimokuClt.FieldByName(QStringLiteral("NAME"));
    name.OnChange = [this](TField& f) {
        // The default name given by newRecord is not a user's change, so it leaves both the flag
        // and the tag alone.
        if (FAppending) return;
        FDoTreeNameChange = true;
        f.SetTag(1);
    };
    name.OnValidate = [this](TField& f) { nameValidate(f); };
    HimokuClt.FieldByName(QStringLiteral("BUNRUI")).OnChange = [this](TField& f) { bunruiChange(f); };
    HimokuClt.FieldByName(QStringLiteral("TOKUBETU")).OnValidate = [this](TField& f) { tokubetuValidate(f); };
    HimokuClt.FieldByName(QStringLiteral("VISIBLE")).OnValidate = [this](TField& f) { visibleValidate(f); };
    HimokuClt.FieldByName(QStringLiteral("ZEIRITU")).OnChange = [this](TField& f) { zeirituChange(f); };
}

THimokuDatMod::~THimokuDatMod()
{
    // The dependent cursors are closed by hand below, in the order the handler would use, so the
    // handler is taken off first and does not run a second time.
    HimokuCommonClt.BeforeClose = nullptr;
    HimokuClt.Close();
    PageSimebiClt.Close();
    HimokuCltClone.Close();
    HimokuCltList.Close();
    HimokuCommonClt.Close();
}

void THimokuDatMod::defineFields(TClientDataSet& ds)
{
    struct Col {
        const char* name;
        TFieldType type;
        int size;
    };
    using T = TFieldType;
    // Both HimokuCommonClt and HimokuClt are defined from this one table, so a column added here
    // reaches the two alike. A size is given only for the text columns.
    static const Col cols[] = {
        {"CODE", T::ftSmallint, 0},       {"POS", T::ftSmallint, 0},         {"NAME", T::ftString, 20},
        {"AIMAI", T::ftString, 40},       {"MEMO", T::ftString, 40},         {"NODETYPE", T::ftSmallint, 0},
        {"BUNRUI", T::ftSmallint, 0},     {"OYACODE", T::ftSmallint, 0},     {"OTHERCODE", T::ftSmallint, 0},
        {"STARTDATE", T::ftDate, 0},      {"SYOKIZAN", T::ftCurrency, 0},    {"SIMEBI", T::ftSmallint, 0},
        {"FURIKOMIBI", T::ftSmallint, 0}, {"CYCLE", T::ftSmallint, 0},       {"HOLIDAYSHIFT", T::ftSmallint, 0},
        {"AUTOPAY", T::ftBoolean, 0},     {"AITECODE", T::ftSmallint, 0},    {"SIMESHIFT", T::ftSmallint, 0},
        {"SIMEADDDAY", T::ftSmallint, 0}, {"SIMEHOLIDAYSHIFT", T::ftSmallint, 0}, {"ZEIATUKAI", T::ftSmallint, 0},
        {"ZEIRITU", T::ftFloat, 0},       {"TOKUBETU", T::ftBoolean, 0},     {"YOSANWARN", T::ftBoolean, 0},
        {"SYUSIHANDLE", T::ftBoolean, 0}, {"VISIBLE", T::ftBoolean, 0},      {"SYSTEM", T::ftBoolean, 0},
        {"DELETED", T::ftBoolean, 0},     {"IDENTKEY", T::ftInteger, 0},     {"UPDATEUSER", T::ftString, 20},
        {"UPDATETIME", T::ftDateTime, 0},
    };
    for (const Col& c : cols) {
        TField& f = ds.AddField(QString::fromLatin1(c.name), c.type, c.size);
        TProviderFlags flags = pfInUpdate | pfInWhere;
        // The key and the stamps find the row: one changed by someone else since is not found.
        const QByteArray n(c.name);
        if (n == "CODE" || n == "UPDATEUSER" || n == "UPDATETIME") flags = flags | pfInKey;
        f.SetProviderFlags(flags);
        // Because the code is required, a new row cannot wait for its final one: newRecord gives
        // it a temporary code at once.
        if (n == "CODE") f.SetRequired(true);
    }
    ds.AddField(HimokuIndexField, T::ftInteger, 0, TFieldKind::fkInternalCalc);
    // The query in ViewDataSet returns columns named like this mark and the next. Later changes
    // come through setHistoryMark and not from the user's typing.
    ds.AddField(QStringLiteral("SimeHistory"), T::ftBoolean, 0, TFieldKind::fkInternalCalc);
    ds.AddField(QStringLiteral("ZeiHistory"), T::ftBoolean, 0, TFieldKind::fkInternalCalc);
    // This field and the four below are worked out by calcFields from BUNRUI and are not columns
    // of the table.
    ds.AddField(QStringLiteral("Karigata"), T::ftString, 4, TFieldKind::fkCalculated);
    ds.AddField(QStringLiteral("Bu1"), T::ftInteger, 0, TFieldKind::fkCalculated);
    ds.AddField(QStringLiteral("Bu2"), T::ftInteger, 0, TFieldKind::fkCalculated);
    ds.AddField(QStringLiteral("Bu1Name"), T::ftString, 20, TFieldKind::fkCalculated);
    ds.AddField(QStringLiteral("Bu2Name"), T::ftString, 20, TFieldKind::fkCalculated);
}

void THimokuDatMod::calcFields(TClientDataSet& ds)
{
    // A null classification reads as 0 and takes the first record of the table. A code outside the
    // table has no record and falls back to kkNon and to group 0 twice.
    const TBunruiRec* rec = bunruiRec(intOf(ds.FieldByName(QStringLiteral("BUNRUI"))));
    const TKariKasi side = rec ? rec->KariKasi : kkNon;
    const int bu1 = rec ? int(rec->Bu1) : 0;
    const int bu2 = rec ? int(rec->Bu2) : 0;
    ds.FieldByName(QStringLiteral("Karigata")).SetValue(side == kkKari ? QStringLiteral("借方") : QStringLiteral("貸方"));
    ds.FieldByName(QStringLiteral("Bu1")).SetValue(bu1);
    ds.FieldByName(QStringLiteral("Bu2")).SetValue(bu2);
    // The group number is used as an index into the name table, so it is checked against the
    // table's size first; past the end the name is empty.
    ds.FieldByName(QStringLiteral("Bu1Name")).SetValue(bu1 < int(Bunrui1Data.size()) ? Bunrui1Data[std::size_t(bu1)].Name.toString() : QString());
    ds.FieldByName(QStringLiteral("Bu2Name")).SetValue(bu2 < int(Bunrui2Data.size()) ? Bunrui2Data[std::size_t(bu2)].Name.toString() : QString());
}

// ---------------------------------------------------------------- text conversions

void THimokuDatMod::hookTextHandlers(TClientDataSet& ds)
{
    // Ties a pair of converters to one column: get turns the stored integer into a text, set takes
    // the typed text and writes the field itself. A null value shows as empty text without calling
    // get.
    auto hook = [&](const char* name, auto get, auto set) {
        TField* f = ds.FindField(QString::fromLatin1(name));
        if (!f) return;
        f->OnGetText = [get](TField& sender, QString& text, bool) {
            if (sender.IsNull()) {
                text.clear();
                return;
            }
            text = get(sender.AsInteger());
        };
        f->OnSetText = set;
    };
    // Both 0 and 31 show as the end of the month, but daySet writes only 31 for that text, so a
    // row holding 0 becomes 31 once the text is entered again.
    auto dayText = [](int v) {
        if (v == 0 || v == 31) return QStringLiteral("月末");
        if (v == -1) return QStringLiteral("なし");
        return QString::number(v);
    };
    auto daySet = [](TField& f, const QString& text) {
        // The two words are matched before the text is trimmed. Blank text stores null, and other
        // text goes to the field trimmed, so " 25 " is stored as 25.
        if (text == QStringLiteral("月末")) f.SetAsInteger(31);
        else if (text == QStringLiteral("なし")) f.SetAsInteger(-1);
        else f.SetValue(text.trimmed().isEmpty() ? QVariant() : QVariant(text.trimmed()));
    };
    hook("SIMEBI", dayText, daySet);
    hook("FURIKOMIBI", dayText, daySet);
    hook(
        "BUNRUI", [](int v) { const TBunruiRec* r = bunruiRec(v); return r ? r->Name : QString(); },
        [](TField& f, const QString& text) {
            for (int c = 0; c < int(BunruiTableSize); ++c) {
                // Only classifications in HimokuBunruiSet can be chosen by name, though the
                // display above names any code in the table. A text that matches none of them
                // leaves the field as it was.
                if (!HimokuBunruiSet.Contains(THimokuBunrui(c)) || BunruiTable[std::size_t(c)].Name != text) continue;
                // Writing the same code again would set off bunruiChange and post the row for
                // nothing, and would also put the parent back to the classification's own row.
                if (c == intOf(f)) return;
                // The parent follows first, so the classification change sees both.
                f.DataSet().FieldByName(QStringLiteral("OYACODE")).SetAsInteger(c);
                // This write sets off bunruiChange, which posts the row, so other fields that
                // belong to the same change have to be set before it.
                f.SetAsInteger(c);
                return;
            }
        });
    hook(
        "CYCLE", [](int v) { return v == -1 ? QStringLiteral("なし") : nameAt(HimokuCycleNames(), v + 1); },
        [](TField& f, const QString& text) {
            // The list position is one more than the stored value: 翌月 is found at 2 and stored as
            // 1. An unknown text gives -1 here and changes nothing.
            const int i = int(HimokuCycleNames().indexOf(text));
            if (i >= 0) f.SetAsInteger(i - 1);
        });
    hook(
        "HOLIDAYSHIFT", [](int v) { return nameAt(HoliDayShiftName, v); },
        [this](TField& f, const QString& text) {
            // The choice made in the window comes first; the text is looked up only when there is
            // no window or it reports no choice. The list grid replaces this handler in
            // hookListHandlers, since there the text itself counts.
            int i = FFormHimokuSettei ? FFormHimokuSettei->PaymentShiftIndex() : -1;
            if (i < 0) i = indexOfName(text, HoliDayShiftName);
            if (i >= 0) f.SetAsInteger(i);
        });
    // Unlike the payment shift above, a text that is not in the table is stored as 0 and does not
    // keep the old value.
    hook(
        "SIMEHOLIDAYSHIFT", [](int v) { return nameAt(HoliDayShiftName, v); },
        [](TField& f, const QString& text) { f.SetAsInteger(std::max(0, indexOfName(text, HoliDayShiftName))); });
    hook(
        "SIMESHIFT",
        [](int v) {
            // Values other than 0 and -1 all show as one month later, and the way back stores 1
            // for any text that is not one of the first two.
            return v == 0 ? QStringLiteral("そのまま") : v == -1 ? QStringLiteral("一ヶ月前") : QStringLiteral("一ヶ月後");
        },
        [](TField& f, const QString& text) {
            f.SetAsInteger(text == QStringLiteral("そのまま") ? 0 : text == QStringLiteral("一ヶ月前") ? -1 : 1);
        });
    hook(
        "SIMEADDDAY", [](int v) { return nameAt(SimeAddDayName, v + 1); },
        [](TField& f, const QString& text) {
            const int i = indexOfName(text, SimeAddDayName);
            // Positions are one higher than stored values, so the first name is stored as -1 and
            // the third as 1. An unknown text is stored as 1.
            f.SetAsInteger(i < 0 ? 1 : i - 1);
        });
    hook(
        "ZEIATUKAI", [](int v) { return nameAt(ZeiAtukaiName, v); },
        [](TField& f, const QString& text) {
            int z = 0;
            // The long and the short name are both accepted, so the form and a grid with narrow
            // columns can share the handler. Empty or unknown text leaves z at 0. Both tables must
            // have at least the four entries read here.
            for (int i = 0; i < 4; ++i)
                if (!text.isEmpty() && (ZeiAtukaiName[std::size_t(i)] == text || ZeiAtukaiShortName[std::size_t(i)] == text)) {
                    z = i;
                    break;
                }
            f.SetAsInteger(z);
        });
    // The name is looked up in HimokuCommonClt and not in the page's cursor, because the accounts
    // are filtered out of the income and expense pages.
    hook(
        "AITECODE", [this](int v) { return LookupCodeName(HimokuCommonClt, v); },
        [this](TField& f, const QString&) {
            // The typed text is ignored: the code comes from the account chosen in the window, and
            // without a choice the field keeps its value.
            const std::optional<int> code = FFormHimokuSettei ? FFormHimokuSettei->SelectedAccountCode() : std::nullopt;
            if (code) f.SetAsInteger(*code);
        });
    // PageSimebiClt has no such column, hence the test.
    if (TField* zan = ds.FindField(QStringLiteral("SYOKIZAN"))) {
        zan->OnSetText = [](TField& f, const QString& text) {
            // The text is worked out as a formula, with the balance held so far passed along, and
            // the result is rounded before it is stored.
            const zk::Currency v = CalcFormula(text, CommonState().InupuFormula(), f.AsCurrency());
            f.SetAsCurrency(RoundGaku(v));
        };
    }
}

// ---------------------------------------------------------------- loading

void THimokuDatMod::ViewDataSet(int)
{
    m_dm.StartTransactionSnapShot();
    // Loading has nothing to write to the book, so the transaction ends in a rollback on every way
    // out, the early return for ssNon included.
    Finally rollBack{[this] {
        if (m_dm.InTransaction()) m_dm.RollBack();
    }};
    if (FFormHimokuSettei) {
        // Without a page only the choice lists of the general settings are filled; a category page
        // needs just the accounts for its combo box.
        if (FSyuSiIdo == ssNon) {
            FFormHimokuSettei->SetHimokuList(THimokuSetteiList::ReceiptAccountList, hlSyuSiIdo, ssKouza);
            FFormHimokuSettei->SetHimokuList(THimokuSetteiList::VoucherBonusList, hlSyuSiIdo, ssIri);
            FFormHimokuSettei->SetHimokuList(THimokuSetteiList::BalanceAdjustList, hlIriDeru, ssNon);
        } else {
            FFormHimokuSettei->SetHimokuList(THimokuSetteiList::AccountCombo, hlSyuSiIdo, ssKouza);
        }
    }
    // This is the code of the page's own top row. The filters of afterOpen and openPageSimebi
    // compare with it, so it has to be set before they run. For ssNon the former value stays.
    if (FSyuSiIdo == ssIri) FPageHimokuCode = 1;
    else if (FSyuSiIdo == ssDeru) FPageHimokuCode = 2;
    else if (FSyuSiIdo == ssKouza) FPageHimokuCode = 3;
    if (FFormHimokuSettei) FFormHimokuSettei->SetIniValue();

    HimokuClt.Close();
    PageSimebiClt.Close();
    HimokuCommonClt.Close();
    // While the controls are off afterScroll returns at once, so the window is not asked to select
    // nodes for rows that are still being loaded.
    HimokuClt.DisableControls();
    // Locals are destroyed in reverse order, so this runs before the rollback above. It also puts
    // the handlers back when opening fails or there is no page.
    Finally enable{[this] {
        HimokuClt.EnableControls();
        hookCommonHandlers(true);
    }};
    // The numbering in afterOpen posts each row it visits, and those posts must not pass through
    // beforePost.
    hookCommonHandlers(false);
    // One below the first number, so that with an empty table the first new row gets 0.
    FHimokuMaxIndex = -1;
    // From here on there is no page to load, and the datasets stay closed.
    if (FSyuSiIdo == ssNon) return;

    // Each mark is 1 when the category has at least one history row that is not deleted and has a
    // date or a value. The sort order matters beyond this query: afterOpen numbers the rows in it,
    // and the page's cursors are indexed by that number.
    HimokuCommonClt.SetCommandText(QStringLiteral(
        "SELECT H.*, CASE WHEN EXISTS (SELECT * FROM SIMEBILIST S WHERE S.HIMOKUCODE = H.CODE AND "
        "(S.STARTDATE IS NOT NULL OR S.SIMEBI IS NOT NULL) AND S.DELETED = False) THEN 1 ELSE 0 END AS SimeHistory, "
        "CASE WHEN EXISTS (SELECT * FROM ZEILIST Z WHERE Z.HIMOKUCODE = H.CODE AND "
        "(Z.STARTDATE IS NOT NULL OR Z.ZEIRITU IS NOT NULL) AND Z.DELETED = False) THEN 1 ELSE 0 END AS ZeiHistory "
        "FROM HIMOKU H WHERE DELETED = False AND NODETYPE <> 40 ORDER BY BUNRUI,POS,CODE"));
    HimokuCommonClt.Open();
    afterOpen();
}

// Switches the handlers of HimokuCommonClt only; those of HimokuClt are set in afterOpen.
void THimokuDatMod::hookCommonHandlers(bool on)
{
    if (!on) {
        HimokuCommonClt.BeforePost = nullptr;
        HimokuCommonClt.OnNewRecord = nullptr;
        return;
    }
    HimokuCommonClt.BeforePost = [this](TClientDataSet& ds) { beforePost(ds); };
    HimokuCommonClt.OnNewRecord = [this](TClientDataSet& ds) { newRecord(ds); };
}

void THimokuDatMod::afterOpen()
{
    // The load numbers live in memory only: numbering must not enter the change log.
    HimokuCommonClt.SetLogChanges(false);
    {
        // Logging comes back even if a post fails; otherwise the user's later edits would not be
        // recorded and could not be saved.
        Finally log{[this] { HimokuCommonClt.SetLogChanges(true); }};
        TField& index = HimokuCommonClt.FieldByName(HimokuIndexField);
        int i = 0;
        for (HimokuCommonClt.First(); !HimokuCommonClt.Eof(); HimokuCommonClt.Next()) {
            HimokuCommonClt.Edit();
            index.SetAsInteger(i);
            HimokuCommonClt.Post();
            // Holds the last number given: three rows get 0, 1 and 2, and newRecord goes on with
            // 3.
            FHimokuMaxIndex = i++;
        }
        HimokuCommonClt.First();
    }
    // Taken off until the cursors are cloned, filtered and sorted, so that handlers from an
    // earlier load do not run on a half-prepared cursor. They are set again at the end.
    HimokuClt.AfterScroll = nullptr;
    HimokuClt.BeforeDelete = nullptr;
    HimokuClt.BeforePost = nullptr;
    HimokuClt.OnNewRecord = nullptr;
    // The filter captures this copy, so a later change of FPageHimokuCode does not alter the
    // filter of an open page.
    const int page = FPageHimokuCode;
    TFilterPredicate filter;
    // The accounts page takes all classifications above 2. The other pages take their top row by
    // its code and the rest by classification: page 2 shows the row with code 2 and the rows whose
    // BUNRUI is 2.
    if (FSyuSiIdo == ssKouza)
        filter = [](const TRecordRef& r) { return r.Value(QStringLiteral("BUNRUI")).toInt() > 2; };
    else
        filter = [page](const TRecordRef& r) {
            return r.Value(HimokuCodeField).toInt() == page || r.Value(QStringLiteral("BUNRUI")).toInt() == page;
        };
    for (TClientDataSet* ds : {&HimokuClt, &HimokuCltClone, &HimokuCltList}) {
        // The three cursors get the same filter and order but separate positions, so the checks
        // can walk the page on HimokuCltClone while HimokuClt stays on the row being edited.
        ds->CloneCursor(HimokuCommonClt, true);
        ds->SetIndexFieldNames(HimokuIndexField);
        ds->SetFilter(filter);
        ds->SetFiltered(true);
    }
    openPageSimebi();
    hookListHandlers();
    HimokuClt.AfterScroll = [this](TClientDataSet&) { afterScroll(); };
    HimokuClt.BeforeDelete = [this](TClientDataSet&) { beforeDelete(); };
    HimokuClt.BeforePost = [this](TClientDataSet& ds) { beforePost(ds); };
    HimokuClt.OnNewRecord = [this](TClientDataSet& ds) { newRecord(ds); };
}

void THimokuDatMod::openPageSimebi()
{
    const int page = FPageHimokuCode;
    // The filter is on the code alone, so this cursor holds the page's top row, whatever row
    // HimokuClt stands on.
    PageSimebiClt.CloneCursor(HimokuCommonClt, true);
    PageSimebiClt.SetFilter([page](const TRecordRef& r) { return r.Value(HimokuCodeField).toInt() == page; });
    PageSimebiClt.SetFiltered(true);
}

void THimokuDatMod::hookListHandlers()
{
    // The list shows the coded columns as texts too; the account and the
    // payment-day shift are typed as plain numbers there, not chosen.
    hookTextHandlers(HimokuCltList);
    TField& aite = HimokuCltList.FieldByName(QStringLiteral("AITECODE"));
    aite.OnGetText = nullptr;
    aite.OnSetText = nullptr;
    HimokuCltList.FieldByName(QStringLiteral("HOLIDAYSHIFT")).OnSetText = [](TField& f, const QString& text) {
        const int i = indexOfName(text, HoliDayShiftName);
        if (i >= 0) f.SetAsInteger(i);
    };
    // The text before the semicolon is shown for true and the one after it for false, so an unset
    // flag shows as an empty cell.
    for (const char* flag : {"VISIBLE", "TOKUBETU"})
        HimokuCltList.FieldByName(QString::fromLatin1(flag)).SetDisplayValues(QStringLiteral("○;"));
}

void THimokuDatMod::setHistoryMark(TClientDataSet& ds, const char* field, bool on)
{
    // The mark goes to the row the cursor stands on, so the caller has to be on the right row.
    // Without an open, filled dataset nothing happens.
    if (!ds.Active() || ds.IsEmpty()) return;
    ds.CheckBrowseMode();
    TField& f = ds.FieldByName(QString::fromLatin1(field));
    // An equal mark is not written, which saves a needless post. A null mark counts as different
    // from false and is filled in.
    if (!f.IsNull() && f.AsBoolean() == on) return;
    ds.Edit();
    f.SetAsBoolean(on);
    ds.Post();
}

void THimokuDatMod::SetHimokuZeiHistory(bool hasHistory)
{
    setHistoryMark(HimokuClt, "ZeiHistory", hasHistory);
}

void THimokuDatMod::SetHimokuSimeHistory(bool hasHistory)
{
    setHistoryMark(HimokuClt, "SimeHistory", hasHistory);
}

void THimokuDatMod::SetPageSimeHistory(bool hasHistory)
{
    // The cursor may be closed while the common data is still loaded; it is then cloned again
    // before the mark is set.
    if (!PageSimebiClt.Active() && HimokuCommonClt.Active()) openPageSimebi();
    setHistoryMark(PageSimebiClt, "SimeHistory", hasHistory);
}

// The BeforeClose handler set in the constructor closes the dependent cursors along with this one.
void THimokuDatMod::CloseData() { HimokuCommonClt.Close(); }

// ---------------------------------------------------------------- queries

bool THimokuDatMod::UsingCheck(int inCode)
{
    // The query object is shared with other callers, so it is closed both before its SQL is
    // replaced and after the answer is read.
    zk::db::Query& q = m_dm.UniDirectionSql();
    q.close();
    // Asks in one round trip whether any live journal line, voucher header, category, budget or
    // reservation names the code. RDB$DATABASE has a single row, so there is exactly one answer
    // row; references in rows marked deleted do not count.
    q.setSql(QStringLiteral(
        "SELECT CASE WHEN EXISTS (SELECT * FROM SIWAKE WHERE (KARICODE = :CODE OR KASICODE = :CODE) AND DELETED = False) "
        "OR EXISTS (SELECT * FROM SIWAKE_HEADER WHERE HIMOKUCODE = :CODE AND DELETED = False) "
        "OR EXISTS (SELECT * FROM HIMOKU WHERE (AITECODE = :CODE OR OYACODE = :CODE OR OTHERCODE = :CODE) AND DELETED = False) "
        "OR EXISTS (SELECT * FROM YOSAN WHERE HIMOKUCODE = :CODE AND DELETED = False) "
        "OR EXISTS (SELECT * FROM RESERVELIST WHERE (KARICODE = :CODE OR KASICODE = :CODE) AND DELETED = False) "
        "THEN 1 ELSE 0 END AS FOUND FROM RDB$DATABASE"));
    q.param(HimokuCodeField).setInt(inCode);
    q.open();
    const bool found = q.next() && q.field(0).asInt() == 1;
    q.close();
    return found;
}

bool THimokuDatMod::CheckNewName(int inCurrCode, const QString& inName)
{
    zk::db::Query& q = m_dm.UniDirectionSql();
    q.close();
    // The row's own code is left out, so a category may keep its name, and names of deleted rows
    // are free to be used again. True means the name is free.
    q.setSql(QStringList{QStringLiteral("SELECT CODE"), QStringLiteral("FROM HIMOKU"),
                         QStringLiteral("WHERE CODE <> :CODE AND NAME = :NAME"), QStringLiteral("AND DELETED = False")}
                 .join(u'\n'));
    q.param(HimokuCodeField).setInt(inCurrCode);
    q.param(QStringLiteral("NAME")).setString(inName);
    q.open();
    const bool used = q.next();
    q.close();
    return !used;
}

bool THimokuDatMod::HasOtherVisibleItem(int code)
{
    // With no page loaded the answer is false, which the validators take as a refusal.
    if (!HimokuCltClone.Active()) return false;
    HimokuCltClone.CheckBrowseMode();
    // The validators share this cursor with validateRows, so its place is remembered and restored
    // if the bookmark still holds.
    const TBookmark here = HimokuCltClone.GetBookmark();
    bool found = false;
    for (HimokuCltClone.First(); !HimokuCltClone.Eof() && !found; HimokuCltClone.Next()) {
        auto v = [&](const char* n) { return HimokuCltClone.FieldByName(QString::fromLatin1(n)).Value(); };
        // A row counts only if it is another row, of node type 60, visible, not flagged TOKUBETU
        // and not marked deleted. One such row ends the walk.
        found = v("CODE").toInt() != code && v("NODETYPE").toInt() == 60 && v("VISIBLE").toBool() &&
                !v("TOKUBETU").toBool() && !v("DELETED").toBool();
    }
    if (HimokuCltClone.BookmarkValid(here)) HimokuCltClone.GotoBookmark(here);
    return found;
}

int THimokuDatMod::DefaultAiteCode() const
{
    // Code 100 is preferred while it is visible, then the first visible account of node type 60.
    // If there is none, 100 is returned all the same, so the caller always gets a code.
    for (PHimokuData d : KouzaHimokuList)
        if (d && d->Code == 100 && d->Visible) return 100;
    for (PHimokuData d : KouzaHimokuList)
        if (d && d->Visible && d->NodeType == 60) return d->Code;
    return 100;
}

QString THimokuDatMod::BunruiPageName(int code)
{
    // Any code other than 1 and 2 counts as an account, for example 53. This agrees with the page
    // filter in afterOpen.
    if (code == 1) return QStringLiteral("収入");
    if (code == 2) return QStringLiteral("支出");
    return QStringLiteral("口座");
}

QVariant THimokuDatMod::postedValue(int himokuIndex, const QString& field)
{
    // An edit in progress on HimokuClt is not posted yet, so a second cursor still gives the value
    // from before it. The row is found by its load number, which stays the same when a code
    // changes.
    AllRows all(HimokuCommonClt);
    return all.ds.Lookup(HimokuIndexField, himokuIndex, field);
}

// ---------------------------------------------------------------- row events

void THimokuDatMod::newRecord(TClientDataSet& ds)
{
    // While this is set, the handlers for name, classification and rate return early: the defaults
    // are not the user's edits and must not raise questions or post the unfinished row.
    FAppending = true;
    Finally done{[this] { FAppending = false; }};
    HimokuNewRecordSet(ds, FSyuSiIdo);
    FHimokuMaxIndex += 1;
    // A temporary code, counted down below so that each new row gets a different one.
    // assignNewCodes knows such rows by a code below 1 and replaces it at saving.
    ds.FieldByName(HimokuCodeField).SetAsInteger(FHimokuCode);
    ds.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("新規"));
    // Overwrites the fixed default of HimokuNewRecordSet with an account that is visible at the
    // moment, if there is one.
    ds.FieldByName(QStringLiteral("AITECODE")).SetAsInteger(DefaultAiteCode());
    ds.FieldByName(HimokuIndexField).SetAsInteger(FHimokuMaxIndex);
    FHimokuCode -= 1;
}

void THimokuDatMod::beforePost(TClientDataSet& ds)
{
    TField& name = ds.FieldByName(QStringLiteral("NAME"));
    // Without a change of name AIMAI is kept as it is, so posts of other fields do not recompute
    // it.
    if (name.Tag() == 0) return;
    name.SetTag(0);
    ds.FieldByName(QStringLiteral("AIMAI")).SetAsString(m_dm.GetAimai(name.AsString()));
}

void THimokuDatMod::afterScroll()
{
    // Also silent when the page is empty, since there is no row to read the index and the marks
    // from.
    if (HimokuClt.ControlsDisabled() || !FFormHimokuSettei || HimokuClt.IsEmpty()) return;
    FFormHimokuSettei->SelectNode(intOf(HimokuClt.FieldByName(HimokuIndexField)));
    FFormHimokuSettei->SetZeiHistoryState(HimokuClt.FieldByName(QStringLiteral("ZeiHistory")).AsBoolean());
    const int bu2 = intOf(HimokuClt.FieldByName(QStringLiteral("Bu2")));
    // Automatic payment is open only to rows whose second group is the credit one; the transfer
    // fields are left to the window, which gets the group itself.
    FFormHimokuSettei->SetAutoPayEnabled(bu2 == bu2Credit);
    FFormHimokuSettei->SetUseFurikomi(TBunrui2(bu2));
}

void THimokuDatMod::nameValidate(TField& f)
{
    if (FAppending) return;
    const QString name = f.AsString();
    if (CheckNewName(intOf(HimokuClt.FieldByName(HimokuCodeField)), name)) return;
    zk::showMessage(QStringLiteral("\"") + name + QStringLiteral("\" この名称は既に使用されていますので登録できません。"),
                    zk::MsgType::Information);
    // The window's edit box is put back before Abort, because nothing after Abort runs.
    if (FFormHimokuSettei) FFormHimokuSettei->RevertNameEdit();
    // The name is refused: the row, the tree and a later save keep the old
    // one, so two live rows never share a name.
    Abort();
}

void THimokuDatMod::bunruiChange(TField& f)
{
    // The second flag stops a nested call while the Post below is under way.
    if (FAppending || FDoTreeBunruiChange) return;
    // A row added in this session has no saved totals that a new classification could disturb, so
    // it gets no warning.
    if (HimokuClt.UpdateStatus() != TUpdateStatus::usInserted && HimokuClt.State() != TDataSetState::dsInsert) {
        const int oldBunrui = postedValue(intOf(HimokuClt.FieldByName(HimokuIndexField)), QStringLiteral("BUNRUI")).toInt();
        const int newBunrui = intOf(f);
        const QString oldPage = BunruiPageName(oldBunrui), newPage = BunruiPageName(newBunrui);
        // Only one warning is shown. Going from 1 to 53 leaves the income page for the accounts
        // and gets the first; two account classifications are on the same page, so there only
        // their first groups are compared.
        if (oldPage != newPage)
            zk::showMessage(QStringLiteral("%1 のページから %2 のページに設定が移動します。\r正しく集計されなくなる危険性があります。")
                                .arg(oldPage, newPage),
                            zk::MsgType::Warning);
        else if (GetBu1(oldBunrui) != GetBu1(newBunrui))
            zk::showMessage(QStringLiteral("以前の設定とは資産⇔負債 の区分をが異なります。"), zk::MsgType::Warning);
    }
    FDoTreeBunruiChange = true;
    Finally done{[this] { FDoTreeBunruiChange = false; }};
    // Posted at once, so the new parent and classification reach the other cursors together. The
    // flag set above is reset even if the post fails.
    HimokuClt.Post();
    HimokuClt.CheckBrowseMode();
}

void THimokuDatMod::tokubetuValidate(TField& f)
{
    // A row flagged TOKUBETU no longer counts as a visible item of the page, so setting the flag
    // needs another one that does. Clearing it is always allowed.
    if (!f.AsBoolean() || HasOtherVisibleItem(intOf(HimokuClt.FieldByName(HimokuCodeField)))) return;
    zk::showError(kNoVisible);
    Abort();
}

void THimokuDatMod::visibleValidate(TField& f)
{
    // Only hiding a row is checked; showing it, or a null value, passes.
    if (f.IsNull() || f.AsBoolean()) return;
    const int code = intOf(HimokuClt.FieldByName(HimokuCodeField));
    if (!HasOtherVisibleItem(code)) {
        zk::showError(kNoVisible);
        Abort();
    }
    // Every loaded row counts, of any page; the row itself and rows marked deleted do not.
    AllRows all(HimokuCommonClt);
    for (all.ds.First(); !all.ds.Eof(); all.ds.Next()) {
        // The first live row that has this account as its main counter account is enough to
        // refuse, and the message names that row.
        if (intOf(all.ds.FieldByName(QStringLiteral("AITECODE"))) != code) continue;
        if (intOf(all.ds.FieldByName(HimokuCodeField)) == code || all.ds.FieldByName(QStringLiteral("DELETED")).AsBoolean()) continue;
        if (FFormHimokuSettei) FFormHimokuSettei->SetVisibleChecked(true);
        zk::showError(QStringLiteral("この口座は [%1] で主な相手口座に指定されていますので、非表示にできません。")
                          .arg(all.ds.FieldByName(QStringLiteral("NAME")).AsString()));
        Abort();
    }
}

void THimokuDatMod::zeirituChange(TField& f)
{
    // Clearing the field below changes it again and calls this handler a second time; the flag
    // makes that inner call return at once.
    if (m_clearingZeiritu) return;
    // A rate of 0 means none: the category follows the common expense rate.
    if (!f.IsNull() && f.AsFloat() == 0.0) {
        m_clearingZeiritu = true;
        Finally done{[this] { m_clearingZeiritu = false; }};
        f.Clear();
    }
    if (FAppending || HimokuClt.State() == TDataSetState::dsInsert) return;
    // A row not yet in the book has no permanent code and no earlier rate, so there is nothing to
    // keep a dated history for.
    if (HimokuClt.UpdateStatus() == TUpdateStatus::usInserted || intOf(HimokuClt.FieldByName(HimokuCodeField)) <= 0) return;
    // The question is asked only while the category has no rate history yet.
    if (HimokuClt.FieldByName(QStringLiteral("ZeiHistory")).AsBoolean()) return;
    const int index = intOf(HimokuClt.FieldByName(HimokuIndexField));
    // The rate before this edit. If 8 was posted and the user types 0, the field has been cleared
    // above, so the window gets 8 as the old rate and null as the new one.
    const QVariant oldRate = postedValue(index, QStringLiteral("ZEIRITU"));
    if (zk::prompt().ask(QStringLiteral("税率変更の日付指定を行いますか？\r「はい」の場合、税率の変更履歴を管理します。"),
                         zk::MsgType::Information, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) == zk::MsgButton::Yes &&
        FFormHimokuSettei)
        FFormHimokuSettei->ShowFormZeiList(intOf(HimokuClt.FieldByName(HimokuCodeField)), oldRate, f.Value());
}

bool THimokuDatMod::rowHasChildren(int code)
{
    // Looks at all pages. A row that names itself as parent is not its own child, and children
    // marked deleted no longer hold the parent back.
    AllRows all(HimokuCommonClt);
    for (all.ds.First(); !all.ds.Eof(); all.ds.Next())
        if (intOf(all.ds.FieldByName(QStringLiteral("OYACODE"))) == code && intOf(all.ds.FieldByName(HimokuCodeField)) != code &&
            !all.ds.FieldByName(QStringLiteral("DELETED")).AsBoolean())
            return true;
    return false;
}

void THimokuDatMod::beforeDelete()
{
    // The dataset's own delete is never carried out: each path ends in Abort. A permitted delete
    // is turned into an edit that sets DELETED, so it reaches the book as an update and the row
    // stays loaded.
    const int code = intOf(HimokuClt.FieldByName(HimokuCodeField));
    const int index = intOf(HimokuClt.FieldByName(HimokuIndexField));
    // The tree knows the children of the current row; without its node the
    // loaded rows tell.
    const std::optional<THimokuNodeInfo> node = FFormHimokuSettei ? FFormHimokuSettei->FocusedNode() : std::nullopt;
    // The window's answer is used only when its focused node is the very row being deleted, which
    // the load numbers tell.
    const bool children = node && node->HimokuIndex == index ? node->HasChildren : rowHasChildren(code);
    if (children) {
        zk::showMessage(QStringLiteral("子費目があります。\r子費目を先にすべて削除してください。"), zk::MsgType::Information);
        Abort();
    }
    if (HimokuClt.FieldByName(QStringLiteral("SYSTEM")).AsBoolean()) {
        zk::showMessage(QStringLiteral("システム予約費目です。削除できません。\r非表示にしてくだい。"), zk::MsgType::Information);
        Abort();
    }
    // A temporary code is unknown to the book, so the query is made only for permanent codes.
    if (code > 0 && UsingCheck(code)) {
        zk::showMessage(kInUse, zk::MsgType::Information);
        Abort();
    }
    HimokuClt.Edit();
    HimokuClt.FieldByName(QStringLiteral("DELETED")).SetAsBoolean(true);
    HimokuClt.Post();
    // Told to the window before the Abort below, with the load number read at the start.
    if (FFormHimokuSettei) FFormHimokuSettei->PostRemoveNode(index);
    Abort();
}

// ---------------------------------------------------------------- saving

bool THimokuDatMod::validateRows()
{
    // Returns at the first fault, after showing its message. The first pass asks whether the page
    // still has a visible row, the second checks names and parents row by row.
    HimokuCltClone.CheckBrowseMode();
    bool anyVisible = false;
    for (HimokuCltClone.First(); !HimokuCltClone.Eof(); HimokuCltClone.Next()) {
        const int code = intOf(HimokuCltClone.FieldByName(HimokuCodeField));
        // The program's own rows (the page root among them) do not keep a page from being empty.
        if (code >= 0 && code <= 99) continue;
        if (HimokuCltClone.FieldByName(QStringLiteral("VISIBLE")).AsBoolean() &&
            !HimokuCltClone.FieldByName(QStringLiteral("DELETED")).AsBoolean())
            anyVisible = true;
    }
    if (!anyVisible) {
        zk::showError(kEmptyPage);
        return false;
    }
    AllRows all(HimokuCommonClt);
    for (HimokuCltClone.First(); !HimokuCltClone.Eof(); HimokuCltClone.Next()) {
        auto field = [&](const char* n) -> TField& { return HimokuCltClone.FieldByName(QString::fromLatin1(n)); };
        const int code = intOf(field("CODE"));
        if (code >= 0 && code <= 99) continue;
        const QString name = field("NAME").AsString();
        // Hidden, system and deleted rows may have an empty name. Blanks alone count as empty.
        if (field("VISIBLE").AsBoolean() && !field("SYSTEM").AsBoolean() && !field("DELETED").AsBoolean() &&
            name.trimmed().isEmpty()) {
            // A temporary code would tell the user nothing, so only a permanent one is added to
            // the message.
            zk::showError(code < 0 ? kNoName : kNoName + QStringLiteral("\r\nCODE:") + QString::number(code));
            return false;
        }
        const int oya = intOf(field("OYACODE"));
        if (code == oya) {
            zk::showError(QStringLiteral("CODE,OYACODEが同じです。") + QString::number(code));
            return false;
        }
        const int bunrui = intOf(field("BUNRUI"));
        // The parent is sought among all loaded rows, since a row whose classification was changed
        // may have its parent on another page. Without a loaded parent there is nothing to compare
        // and the row passes.
        const QVariant parentBunrui = all.ds.Lookup(HimokuCodeField, oya, QStringLiteral("BUNRUI"));
        if (!parentBunrui.isValid()) continue;
        const int pb = parentBunrui.toInt();
        // Groups have to agree only below an account. An asset row under a liability parent is
        // stopped here, and so is the reverse; other groups pass.
        if (BunruiToSyuSiIdo(pb) != ssKouza || GetBu1(pb) == GetBu1(bunrui)) continue;
        if (GetBu1(bunrui) == bu1Sisan) {
            zk::showError(QStringLiteral("資産口座：%1 が負債ツリー下にあります。\r\n費目分類を変更するか、資産ツリー下に移動してください。").arg(name));
            return false;
        }
        if (GetBu1(bunrui) == bu1Fusai) {
            zk::showError(QStringLiteral("負債口座：%1 が資産ツリー下にあります。\r\n費目分類を変更するか、負債ツリー下に移動してください。").arg(name));
            return false;
        }
    }
    return true;
}

bool THimokuDatMod::validateCodes()
{
    // Checks codes typed by the user, over all pages. New rows still have temporary codes at this
    // point and are left to assignNewCodes.
    AllRows all(HimokuCommonClt);
    // Reads the row the cursor stands on at the time of the call, so each message names the row
    // just reached.
    auto name = [&] { return all.ds.FieldByName(QStringLiteral("NAME")).AsString(); };
    for (all.ds.First(); !all.ds.Eof(); all.ds.Next()) {
        if (all.ds.UpdateStatus() != TUpdateStatus::usModified) continue;
        TField& codeField = all.ds.FieldByName(HimokuCodeField);
        const QVariant oldValue = codeField.OldValue();
        if (!oldValue.isValid() || oldValue.isNull()) continue;
        const int oldCode = oldValue.toInt(), newCode = intOf(codeField);
        // Most edits leave the code alone and stop here, before the costly search for references.
        // After this, 120 to 130 goes on, while 5 to 120 and 120 to 99 are refused below.
        if (oldCode == newCode) continue;
        if (oldCode >= 0 && oldCode < 100) {
            zk::showError(QStringLiteral("システム予約費目の内部コードは変更できません。\r\n%1 (CODE:%2)").arg(name()).arg(oldCode));
            return false;
        }
        if (newCode < 100) {
            zk::showError(QStringLiteral("内部コードは100以上にしてください。\r\n%1 (CODE:%2)").arg(name()).arg(newCode));
            return false;
        }
        // Lines, vouchers and rows of the book name the old code, and so may
        // rows changed here and not yet saved.
        bool named = UsingCheck(oldCode);
        AllRows other(HimokuCommonClt);
        for (other.ds.First(); !other.ds.Eof() && !named; other.ds.Next()) {
            // The row is skipped by its load number, because its code is the very thing that
            // changed.
            if (intOf(other.ds.FieldByName(HimokuIndexField)) == intOf(all.ds.FieldByName(HimokuIndexField))) continue;
            for (const char* ref : {"OYACODE", "AITECODE", "OTHERCODE"})
                if (intOf(other.ds.FieldByName(QString::fromLatin1(ref))) == oldCode) named = true;
        }
        if (named) {
            zk::showError(QStringLiteral("使用中の費目・口座の内部コードは変更できません。\r\n%1 (CODE:%2)").arg(name()).arg(oldCode));
            return false;
        }
    }
    // Deleted rows keep their codes in the book: they count too. The message
    // names the row whose code was changed.
    QHash<int, int> rowsOfCode;
    // Counted in full first, since a duplicate may stand before or after the changed row. If one
    // row has 120 and another goes from 150 to 120, the count is 2 and the message is about the
    // second.
    for (all.ds.First(); !all.ds.Eof(); all.ds.Next()) rowsOfCode[intOf(all.ds.FieldByName(HimokuCodeField))] += 1;
    for (all.ds.First(); !all.ds.Eof(); all.ds.Next()) {
        TField& codeField = all.ds.FieldByName(HimokuCodeField);
        const int code = intOf(codeField);
        const bool changed = all.ds.UpdateStatus() == TUpdateStatus::usModified && codeField.OldValue().isValid() &&
                             codeField.OldValue().toInt() != code;
        if (rowsOfCode.value(code) < 2 || !changed) continue;
        zk::showError(QStringLiteral("内部コードが重複しています。\r\n%1 (CODE:%2)").arg(name()).arg(code));
        return false;
    }
    return true;
}

void THimokuDatMod::assignNewCodes()
{
    // Every loaded row, not only the page's: a new row moved to another page
    // by its classification is saved too and needs its code all the same.
    AllRows all(HimokuCommonClt);
    // Collected before anything is written, because the loop below moves the same cursor and
    // changes the codes it searches for.
    std::vector<std::pair<int, int>> temps;  // temporary code, load number
    for (all.ds.First(); !all.ds.Eof(); all.ds.Next()) {
        const int code = intOf(all.ds.FieldByName(HimokuCodeField));
        if (code < 1 && all.ds.UpdateStatus() == TUpdateStatus::usInserted)
            temps.emplace_back(code, intOf(all.ds.FieldByName(HimokuIndexField)));
    }
    for (const auto& [temp, index] : temps) {
        // Found again by load number, as the inner loop has left the cursor at the end.
        if (!all.ds.Locate(HimokuIndexField, index)) continue;
        const int code = m_dm.GetAutoIncNo(TTableNo(3));
        all.ds.Edit();
        all.ds.FieldByName(HimokuCodeField).SetAsInteger(code);
        all.ds.Post();
        // The tree gets the code now, so that the second SaveTreeToDataSet in TryApplyUpdates
        // writes permanent parent codes.
        if (FFormHimokuSettei) FFormHimokuSettei->SetNodeCode(index, code);
        // Rows that name the new row by its temporary code follow it, so no
        // temporary code ever reaches the book, with or without the tree.
        for (all.ds.First(); !all.ds.Eof(); all.ds.Next()) {
            for (const char* ref : {"OYACODE", "AITECODE", "OTHERCODE"}) {
                TField& f = all.ds.FieldByName(QString::fromLatin1(ref));
                // If a new parent had -3 and is given 215, a new child with OYACODE -3 is changed
                // to 215 here, whichever of the two is handled first.
                if (intOf(f) != temp) continue;
                all.ds.Edit();
                f.SetAsInteger(code);
                all.ds.Post();
            }
        }
    }
}

void THimokuDatMod::checkDeletionsUnused()
{
    // Runs after the page is written, in the same transaction: a row deleted
    // now must not be in use by then, whatever changed since its delete.
    AllRows all(HimokuCommonClt);
    for (all.ds.First(); !all.ds.Eof(); all.ds.Next()) {
        if (all.ds.UpdateStatus() != TUpdateStatus::usModified) continue;
        TField& deleted = all.ds.FieldByName(QStringLiteral("DELETED"));
        // Only rows whose mark was set since loading are checked; the old value tells them from
        // rows that had it before.
        if (!deleted.AsBoolean() || deleted.OldValue().toBool()) continue;
        const int code = intOf(all.ds.FieldByName(HimokuCodeField));
        // The exception ends in the catch block of applyPage, which rolls back the whole save and
        // not just this row.
        if (UsingCheck(code)) throw zk::Exception(kInUse);
    }
}

bool THimokuDatMod::applyPage()
{
    if (FFormHimokuSettei) FFormHimokuSettei->SetBusy(true);
    Finally busy{[this] {
        if (FFormHimokuSettei) FFormHimokuSettei->SetBusy(false);
    }};
    bool started = false;
    try {
        m_dm.SetServerTime();
        m_dm.RemakeApplyData(HimokuCommonClt, TTableNo(3), HimokuCodeField);
        m_dm.StartTransaction();
        started = true;
        m_dm.DeltaApplyUpdates(TTableNo(3), HimokuCommonClt, *m_prv, false);
        checkDeletionsUnused();
        m_dm.Commit();
    } catch (const std::exception& e) {
        // Only this save's own transaction is rolled back: one that was open
        // before (and made the start fail) belongs to someone else.
        if (started && m_dm.InTransaction()) m_dm.RollBack();
        // The change log has not been merged at this point, so the user's changes are still
        // pending after a failed save.
        ShowExceptionDlg(e);
        return false;
    }
    // Done only after the commit: the current values become the unchanged state, and the next save
    // starts from a change count of 0.
    HimokuCommonClt.MergeChangeLog();
    FDataChanged = true;
    return true;
}

bool THimokuDatMod::TryApplyUpdates()
{
    // True means that nothing is left to save, false that a check refused the data or the save
    // failed. A page that is not loaded counts as saved.
    if (!HimokuClt.Active()) return true;
    // Brings unfinished edits to an end first, so that the checks and the change log see what the
    // user typed last.
    HimokuClt.CheckBrowseMode();
    PageSimebiClt.CheckBrowseMode();
    FPosChanging = true;
    Finally done{[this] { FPosChanging = false; }};
    // The tree holds the parents the user gave by moving nodes; the rows
    // learn them only from this write, so the checks of the parents see them
    // first. The write after the new codes gives the tree's records theirs.
    if (FFormHimokuSettei) FFormHimokuSettei->SaveTreeToDataSet();
    // Both checks come before new codes are drawn, so refused data uses up no numbers and keeps
    // its temporary codes for the next try.
    if (!validateRows() || !validateCodes()) return false;
    assignNewCodes();
    if (FFormHimokuSettei) FFormHimokuSettei->SaveTreeToDataSet();
    // Asked only after the tree has been written, because moved nodes may be the only change. With
    // none, no transaction is started.
    if (HimokuCommonClt.ChangeCount() == 0) return true;
    return applyPage();
}
