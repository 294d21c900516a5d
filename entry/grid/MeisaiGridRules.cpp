/*
 * Holds the decisions behind the journal-line grid as plain functions: which columns go into which
 * bands, which header panels and footer sums show, which style role a cell takes, which commands
 * are enabled and what a key does. They touch no grid and keep no state between calls; the caller
 * gathers the inputs and carries out the answer. Most of the layout choices hang on the data style
 * and the page. A column's id is its index in MeisaiColumnFields, and SetMeisaiSumInfo fills in
 * the footer that MeisaiFooterLayout has laid out.
 */
#include "MeisaiGridRules.h"

#include "ClientDataSet.h"
#include "Field.h"
#include "MeisaiDatMod.h"

using zk::Currency;
using zk::ds::TFieldType;

const std::vector<QString>& MeisaiColumnFields()
{
    // The order is the numbering: DATANO is 0 and RECDATE is 1. Inserting a name in the middle
    // shifts the id of every later column.
    static const std::vector<QString> fields{
        "DATANO",     "RECDATE",   "KARICODE",   "KASICODE", "HimokuCode", "AiteCode", "SelfCode",
        "HinmeiName", "ShopName",  "PersonName", "QUANTITY", "KINGAKU",    "KariGaku", "KasiGaku",
        "ZEIRITU",    "ZEIATUKAI", "RESERVED",   "BIKOU",    "STYLE",      "ORIGIN",   "CanEdit",
        "PAYGETUDO",  "FIXED"};
    return fields;
}

int MeisaiColumnId(const QString& fieldName)
{
    const auto& f = MeisaiColumnFields();
    // Case is ignored, so "recdate" also gives 1.
    for (size_t i = 0; i < f.size(); ++i)
        if (f[i].compare(fieldName, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

bool IsMeisaiCodeColumn(const QString& n)
{
    for (const char* c : {"KARICODE", "KASICODE", "AiteCode", "SelfCode"})
        if (n.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Each column that IsMeisaiCodeColumn accepts passes here too, along with HimokuCode and the three
// name columns.
bool IsMeisaiNameColumn(const QString& n)
{
    for (const char* c : {"KARICODE", "KASICODE", "HimokuCode", "HinmeiName", "ShopName", "PersonName", "AiteCode",
                          "SelfCode"})
        if (n.compare(QLatin1String(c), Qt::CaseInsensitive) == 0) return true;
    return false;
}

static bool isFloatType(TFieldType t)
{
    // Integer types do not count, so PlaceMeisaiColumns does not right-align them.
    return t == TFieldType::ftFloat || t == TFieldType::ftCurrency;
}

// Walks the tool-button entries in order and gives each usable one the next number k, which serves
// as band (or as position within band 0 for dsReserve) and ends up as the count of visible
// columns.
TMeisaiPlacement PlaceMeisaiColumns(const TToolBtnList& list, int inEndIndex, TDataStyle style, bool useQuantity,
                                    const zk::ds::TClientDataSet& lines)
{
    TMeisaiPlacement p;
    // inEndIndex is inclusive. An empty list makes last -1, so the loop does not run and the
    // result has no columns.
    const int last = std::min<int>(inEndIndex, int(list.size()) - 1);
    int k = 0;
    for (int i = 0; i <= last && k < MeisaiBandCount; ++i) {
        const TToolBtnRec& e = list[size_t(i)];
        // An entry counts only when its display field belongs to the dataset being shown.
        if (!e.DisplayField || &e.DisplayField->DataSet() != &lines) continue;
        // The quantity test looks at the target field, not at the display field, so an entry is
        // dropped for what it writes to.
        if (!useQuantity && e.TargetField && &e.TargetField->DataSet() == &lines &&
            e.TargetField->FieldName().compare(QLatin1String("QUANTITY"), Qt::CaseInsensitive) == 0)
            continue;
        const int id = MeisaiColumnId(e.DisplayField->FieldName());
        // A skipped entry uses up no number: of three entries with an unknown one in the middle,
        // the others get bands 0 and 1.
        if (id < 0 || MeisaiColumnFields()[size_t(id)] == QLatin1String("FIXED")) continue;
        TMeisaiPlacedColumn c;
        c.ColumnId = id;
        // The name is taken from the list and not from the dataset, so later exact comparisons see
        // one spelling.
        c.FieldName = MeisaiColumnFields()[size_t(id)];
        c.EntryIndex = i;
        c.Caption = e.Name;
        c.ReadOnlyStyle = e.TargetField == nullptr;
        c.RightAligned = isFloatType(e.DisplayField->DataType());
        if (style == dsReserve) {
            c.Band = 0;
            c.BandPosition = k;
        } else {
            c.Band = k;
        }
        // How many of the first placed columns are noted as auto-append columns: two, three or one
        // by style.
        const int maxAuto = (style == dsNormal || style == dsReceipt)                       ? 2
                            : (style == dsBill || style == dsFree || style == dsPrePayed) ? 3
                                                                                            : 1;
        if (k < maxAuto) p.AutoAppendColumnID[size_t(k)] = id;
        p.Columns.push_back(c);
        ++k;
    }
    p.VisibleColCount = k;
    if (k > 0) {
        auto bandOf = [&p](int id) {
            for (const auto& c : p.Columns)
                if (c.ColumnId == id) return c.Band;
            return -1;
        };
        // Only the first two auto-append columns fix their bands; a third one is left to scroll.
        // The first id is set whenever k is above 0, since maxAuto is at least 1.
        p.FixedBands.push_back(bandOf(p.AutoAppendColumnID[0]));
        if (p.AutoAppendColumnID[1] >= 0) {
            const int b = bandOf(p.AutoAppendColumnID[1]);
            // If two entries show the same field, both ids are equal and bandOf finds the first
            // band for each, so it must not be listed twice.
            if (b != p.FixedBands.front()) p.FixedBands.push_back(b);
        }
    }
    return p;
}

TMeisaiHeaderPanels MeisaiHeaderPanels(TDataStyle style, TSyuSiIdo page, bool useShop, const QString& shopCaption)
{
    TMeisaiHeaderPanels h;
    using S = TPanelShow;
    // A case sets only what its style decides; the rest keeps the struct's initial value, as
    // Credit does for dsNormal.
    switch (style) {
    case dsNormal:
        h.Receipt = S::Hidden;
        h.Bikou = S::Hidden;
        h.MoveActionVisible = true;
        break;
    case dsReceipt:
        h.Receipt = S::Shown;
        h.Credit = S::Hidden;
        h.Bikou = S::Shown;
        h.ShopCaption = shopCaption;
        h.ShopVisible = useShop;
        h.ReceiptDateCaption = QStringLiteral("日付");
        h.DateVisible = true;
        break;
    case dsBill:
        h.Receipt = S::Hidden;
        h.Credit = S::Shown;
        h.Bikou = S::Shown;
        h.AutoPayVisible = page == ssDeru;
        h.CreditCaption = page == ssIri ? QStringLiteral("振込口座") : QStringLiteral("クレジット名");
        break;
    case dsFree:
        h.Receipt = S::Hidden;
        h.Credit = S::Hidden;
        h.Bikou = S::Shown;
        break;
    case dsPrePayed:
        h.Receipt = S::Hidden;
        h.Credit = S::Shown;
        h.Bikou = S::Shown;
        h.ShopCaption = h.CreditCaption = QStringLiteral("プリペイド名");
        h.ReceiptDateCaption = QStringLiteral("購入日");
        h.DateVisible = true;
        h.DateInCreditPanel = true;
        break;
    case dsReserve:
        h.Receipt = h.Credit = h.Bikou = S::Hidden;
        h.BandHeaders = false;
        h.JumpVisible = false;
        break;
    default:
        break;
    }
    // Placed after the switch so that it overrides the style's own caption: dsPrePayed on the
    // ssIri page keeps its ShopCaption but gets the transfer-account text for the credit panel.
    if (page == ssIri && style != dsReserve) h.CreditCaption = QStringLiteral("振込口座");
    return h;
}

THeaderEditor MeisaiHeaderNextEditor(THeaderEditor from, bool useShop)
{
    using E = THeaderEditor;
    // The order with a shop is Date, Shop, HeadBikou, Grid; without one, Date goes straight to
    // HeadBikou. The other chain is Kouza, PayDate, PayKouza, HeadBikou, Grid.
    switch (from) {
    case E::Date: return useShop ? E::Shop : E::HeadBikou;
    case E::Shop: return useShop ? E::HeadBikou : E::Stay;
    case E::Kouza: return E::PayDate;
    case E::PayDate: return E::PayKouza;
    case E::PayKouza: return E::HeadBikou;
    case E::HeadBikou: return E::Grid;
    default: return E::Stay;
    }
}

TMeisaiFooter MeisaiFooterLayout(TDataStyle style, TSyuSiIdo page)
{
    TMeisaiFooter f;
    f.FootSum = f.Karigou = true;
    if (style != dsReserve && page == ssDeru) f.BtnTax = true;
    // The account page swaps the single sum for separate in and out totals, except for dsFree and
    // dsReserve, which keep the one sum.
    if (style != dsReserve && page == ssKouza && style != dsFree) {
        f.FootSum = false;
        f.FootNyu = f.FootSyutu = f.Kasigou = true;
    }
    return f;
}

void SetMeisaiSumInfo(TMeisaiFooter& f, TDataStyle style, TSyuSiIdo page, bool multiSelected, bool showZei,
                      Currency kari, Currency kasi, Currency gaku, Currency zei)
{
    f.FootSumCaption = multiSelected ? QStringLiteral("選択の合計") : QStringLiteral("明細の合計");
    // Returns before the tax part, so Zei and ZeiAmount stay as they were passed in.
    if (style == dsReserve) {
        f.KariAmount = gaku;
        return;
    }
    // The same split as in MeisaiFooterLayout: where the footer has one sum it gets gaku, and
    // where it has two they get kari and kasi. Change both places together.
    if (page != ssKouza || style == dsFree) {
        f.KariAmount = gaku;
    } else {
        f.KariAmount = kari;
        f.KasiAmount = kasi;
    }
    f.Zei = showZei;
    f.ZeiAmount = showZei ? zei : Currency();
}

std::pair<QString, QString> MeisaiKouzaCaptions(THimokuBunrui b)
{
    if (b == 58) return {QStringLiteral("購入額"), QStringLiteral("使用額")};
    if (b == 59 || b == 61 || b == 63) return {QStringLiteral("返済額"), QStringLiteral("利用額")};
    // All other values end up here, 60 and 62 among them.
    return {QStringLiteral("入金額"), QStringLiteral("出金額")};
}

static bool setAndTrue(const std::optional<QVariant>& v)
{
    // Unset, null and false all count as false.
    return v && !v->isNull() && v->toBool();
}

static bool isNumericType(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftAutoInc:
        return true;
    default:
        return false;
    }
}

static bool isNegative(const QVariant& v, TFieldType t)
{
    // Currency values are compared as they are, without a conversion to another number type.
    if (t == TFieldType::ftCurrency && v.canConvert<Currency>()) return v.value<Currency>() < Currency();
    // Going through an integer would turn -0.4 into 0 and lose the sign.
    if (t == TFieldType::ftFloat) return v.toDouble() < 0;
    return v.toLongLong() < 0;
}

// First picks a set of three roles by the line's state, then one of the three by the value: red
// for a negative number, a Sunday or a public holiday, blue for a Saturday, plain otherwise.
TGridStyleRole GridGetContentStyle(const TContentCell& c, const THolidayTest& isPublicHoliday)
{
    using R = TGridStyleRole;
    if (!c.HasItem) return R::Unchanged;
    // An empty cell has no date or sign to colour, and the reserved flag plays no part in it.
    if (c.Value.isNull() || !c.Value.isValid()) {
        if (c.OtherMode) return R::OtherMode;
        if (setAndTrue(c.Fixed)) return R::FixedText;
        return R::None;
    }
    // Index 0 is plain, 1 blue and 2 red. Other mode goes before reserved, and reserved before
    // fixed.
    std::array<R, 3> tri{R::None, R::BlueFont, R::RedFont};
    if (c.OtherMode) tri = {R::OtherMode, R::OtherModeBlue, R::OtherModeRed};
    else if (setAndTrue(c.Reserved)) tri = {R::Reserved, R::ReservedBlue, R::ReservedRed};
    else if (setAndTrue(c.Fixed)) tri = {R::FixedText, R::FixedTextBlue, R::FixedTextRed};
    const bool isDate = c.Type == TFieldType::ftDate || c.Type == TFieldType::ftDateTime;
    // A month item skips the day rules and, not being numeric, ends with the plain role.
    if (isDate && !c.MonthItem) {
        const QDate d = c.Value.toDate();
        // Both holiday tests come before the weekday ones, so a public holiday that falls on a
        // Saturday is red and not blue. The cell's own DateType is enough by itself, and the
        // callback may be empty.
        if (c.DateType && !c.DateType->isNull() && c.DateType->toInt() == hdPublic) return tri[2];
        if (isPublicHoliday && isPublicHoliday(d)) return tri[2];
        if (d.dayOfWeek() == Qt::Sunday) return tri[2];
        if (d.dayOfWeek() == Qt::Saturday) return tri[1];
        return tri[0];
    }
    if (isNumericType(c.Type)) return isNegative(c.Value, c.Type) ? tri[2] : tri[0];
    return tri[0];
}

bool IsMeisaiOtherModeRow(bool hasModel, TSyuSiIdo page, TDataStyle style, const QVariant& origin,
                          const QVariant& rowStyle)
{
    if (!hasModel) return true;
    // A line without an origin counts as other mode; a null rowStyle alone does not, and goes on
    // as 0.
    if (origin.isNull() || !origin.isValid()) return true;
    return IsOtherModeData(page, style, origin.toInt(), rowStyle.toInt());
}

bool MeisaiCellCanOpen(const QVariant& fixed, bool otherMode)
{
    // A null or invalid flag counts as not fixed.
    return !(fixed.isValid() && !fixed.isNull() && fixed.toBool()) && !otherMode;
}

TLineCommandEnables UpdateLineCommands(const TLineCommandState& s)
{
    TLineCommandEnables e;
    if (!s.SourceOpen || !s.GridFocused || s.EditorOpen) {
        // The values are matched to the members by position, so this line depends on their order
        // in TLineCommandEnables; only the last one is on.
        e = TLineCommandEnables{false, false, false, false, false, false, false, true};
        return e;
    }
    const bool editable = !s.DateLocked && s.LineCanEdit;
    // Copying and selecting change nothing, so they stay enabled on a locked date.
    e.Copy = e.SelectAll = s.HasLine;
    e.Cut = s.HasLine && editable;
    e.ShiftUp = e.ShiftDown = s.HasLine && editable && s.ColumnFocused;
    // Inserting at a line needs that line to be editable, while appending asks only for an
    // unlocked date. With an unlocked date, a filled buffer and a line that cannot be edited,
    // InsertPaste is off and AppendPaste is on.
    e.InsertPaste = (s.HasLine ? editable : !s.DateLocked) && s.BufferFilled;
    e.AppendPaste = !s.DateLocked && s.BufferFilled;
    return e;
}

TGridKeyResult MeisaiGridKeyAction(int key, bool ctrl, const TGridKeyState& s)
{
    TGridKeyResult r;
    auto nextLine = [&s](TGridKeyResult& out) {
        // At the last line or in an empty list the step down appends a line; on a locked date the
        // key is swallowed instead.
        if (s.AtLastLine || s.LineCount == 0) out.Act = s.DateLocked ? TGridKeyAct::Consume : TGridKeyAct::AppendLine;
        else out.Act = TGridKeyAct::NextLine;
        out.FirstColumn = s.AppendLeft && !s.YokoMove;
    };
    switch (key) {
    case 13:  // Enter
        r.Consumed = true;
        // Tested before Ctrl: with AlwaysShowEditor and a closed editor, Ctrl+Enter opens the
        // editor too, and only the next press writes the remembered values.
        if (s.AlwaysShowEditor && !s.EditorOpen) {
            r.Act = TGridKeyAct::OpenEditor;
            return r;
        }
        if (ctrl) {
            r.Act = TGridKeyAct::WriteRemembered;
            return r;
        }
        // Goes along with whatever move follows. With two or more candidates the choice is not
        // clear, so none is taken.
        r.TakeCandidate = s.CodeColumn && s.CandidateCount == 1;
        // Comes before the sideways move, since an empty list has no cell to move across to.
        if (s.LineCount == 0 && s.AtLastLine == false && s.Inserting == false) {
            r.Act = s.DateLocked ? TGridKeyAct::Consume : TGridKeyAct::AppendLine;
            return r;
        }
        if (s.YokoMove && !s.LastVisibleColumn) {
            r.Act = TGridKeyAct::NextColumn;
            return r;
        }
        nextLine(r);
        // nextLine leaves FirstColumn false under YokoMove, but a sideways run that has passed the
        // last column must start again from the first.
        if (s.YokoMove) r.FirstColumn = true;
        return r;
    case 18:  // Alt
        r.Act = TGridKeyAct::ToggleAssist;
        r.Consumed = true;
        return r;
    case 40:  // Down
        // Hands back the untouched result while a new last line is still being inserted, so no
        // further line is appended below it.
        if (s.AtLastLine && s.Inserting) return r;
        r.Consumed = true;
        if (ctrl) {
            r.Act = TGridKeyAct::LastLine;
            return r;
        }
        // The same choice as nextLine, but FirstColumn is left alone, so Down stays in its column.
        if (s.AtLastLine || s.LineCount == 0) r.Act = s.DateLocked ? TGridKeyAct::Consume : TGridKeyAct::AppendLine;
        else r.Act = TGridKeyAct::NextLine;
        return r;
    case 45:  // Insert
        r.Act = TGridKeyAct::Insert;
        r.Consumed = true;
        return r;
    default:
        return r;
    }
}

bool PasteFieldCopied(const QString& f, TSyuSiIdo page, TDataStyle style, const QVariant& buf,
                      const TCodeList& normalCodeList, const std::function<TSyuSiIdo(int)>& kind)
{
    auto is = [&f](const char* n) { return f.compare(QLatin1String(n), Qt::CaseInsensitive) == 0; };
    const int code = buf.toInt();
    const bool hasCode = buf.isValid() && !buf.isNull();
    // False for an empty code or a missing kind function, so the negated tests below let such a
    // code through and the plain ones refuse it.
    auto kindOf = [&](TSyuSiIdo k) { return hasCode && kind && kind(code) == k; };
    // In the normal style the page's own code column also needs a code from normalCodeList;
    // passing here does not skip the kind test below.
    if (style == dsNormal && ((page == ssIri && is("KASICODE")) || (page == ssDeru && is("KARICODE")))) {
        if (!hasCode || std::find(normalCodeList.begin(), normalCodeList.end(), code) == normalCodeList.end())
            return false;
    }
    switch (page) {
    case ssIri:
        // On this page a code of kind ssIri is copied into KASICODE but not into KARICODE. The
        // ssDeru page mirrors this with the two columns swapped.
        if (is("KARICODE")) return !kindOf(ssIri);
        if (is("KASICODE")) return kindOf(ssIri);
        return true;
    case ssDeru:
        if (is("KARICODE")) return kindOf(ssDeru);
        if (is("KASICODE")) return !kindOf(ssDeru);
        return true;
    case ssKouza:
        // On the account page the two code columns and the two amounts are not copied.
        return !(is("AiteCode") || is("SelfCode") || is("KariGaku") || is("KasiGaku"));
    default:
        return true;
    }
}

bool MeisaiImeOpens(const QString& fieldName, bool textField, bool codeMode, bool otherFieldImeOpen)
{
    static const QStringList closed{"RECDATE", "KARICODE",  "KASICODE", "HimokuCode", "AiteCode",
                                    "SelfCode", "ZEIATUKAI", "RESERVED", "PAYGETUDO"};
    // This comparison is case-sensitive, unlike the column tests above, so the name has to come in
    // the list's spelling, as PlaceMeisaiColumns returns it.
    if (!textField || closed.contains(fieldName)) return false;
    // Code mode closes the IME unless otherFieldImeOpen asks for it.
    return !codeMode || otherFieldImeOpen;
}

std::optional<bool> MeisaiImeKeyState(quint32 nativeVirtualKey)
{
    if (nativeVirtualKey == 243) return true;
    if (nativeVirtualKey == 244) return false;
    // Any other key says nothing about the IME, which a caller must keep apart from false.
    return std::nullopt;
}
