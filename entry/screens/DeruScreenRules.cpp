/*
 * Turns a page and an entry style into the input buttons, captions, panel widths, month steps and
 * dates that the entry screens use, without opening a window. DeruBtnOptionsOf first reads the
 * model and the shared state into a plain struct. MakeDeruToolBtnList then walks the row table of
 * the page and style, drops the rows whose option is off, and binds the rest to dataset fields and
 * header editors. The tables are constant and no call leaves state behind, so a changed setting
 * shows only after the options and the list are built again.
 */
#include "DeruScreenRules.h"

#include "CommonState.h"
#include "DateEngine.h"
#include "Field.h"
#include "FieldDispInfo.h"
#include "MeisaiDatMod.h"
#include "ProjectUtil.h"

#include <QObject>
#include <QRect>

#include <cmath>

namespace deru_rules {

// Where an item's fields live.
enum class Src : std::uint8_t { None, Line, Header, Pay };
// The option an item needs to be listed.
enum class Opt : std::uint8_t { None, Quantity, Shop, Person, Partner, Tax, ZeiAtukai, Reserve, Bikou, Move };
// Items whose assistant kind follows the book settings.
enum class Kind : std::uint8_t {
    // The row's own Item is used as it stands. Rows of the other kinds carry siNon, which ItemOf
    // replaces.
    Fixed,
    DeruPartner,   // siKasiCode with categories, else siAllKouza
    IriPartner,    // siKariCode with categories, else siAllKouza
    KouzaAite,     // siKouza unless categories are offered and not accounts only
    KouzaHimoku,   // siKouzaHimoku with categories, else siKouza
    KouzaFreeKari, // siKariCode with categories, else siKouza
    KouzaFreeKasi, // siKasiCode with categories, else siKouza
};
// Must stay outside the THeaderEditor values, because any other number is used as an index into
// the header editors.
constexpr int NoCtrl = -1;

struct ToolBtnRow {
    // Three cases: text is used as it is, an empty string asks for the target field's caption, and
    // nullptr stands for the remark caption worked out once per list. An empty caption therefore
    // needs a Target.
    const char16_t* Caption;  // empty: the target field's caption
    TSelecterItem Item;
    Src From;
    const char* Target;   // null: none
    // A row with a Display but no Target shows a value without naming a field to write.
    const char* Display;  // null: the target
    int Ctrl;             // a THeaderEditor, or NoCtrl
    Opt Option;
    Kind How = Kind::Fixed;
    // Marks the row whose position becomes HimokuIndex. If a table had two such rows, the later
    // one would win.
    bool Category = false;
};

// The editors' enum values double as indexes into TDeruHeaderCtrls, so they must stay below its
// size of 6.
constexpr int kDate = int(THeaderEditor::Date), kShop = int(THeaderEditor::Shop), kKouza = int(THeaderEditor::Kouza),
              kPayDate = int(THeaderEditor::PayDate), kPayKouza = int(THeaderEditor::PayKouza);

// Shared tails of the tables.
#define ZK_HINMEI {u"", siHinmei, Src::Line, "HINMEICODE", "HinmeiName", NoCtrl, Opt::None}
#define ZK_QUANTITY {u"数量", siQuantity, Src::Line, "QUANTITY", nullptr, NoCtrl, Opt::Quantity}
#define ZK_SHOP {u"", siShop, Src::Line, "SHOPCODE", "ShopName", NoCtrl, Opt::Shop}
#define ZK_PERSON {u"", siPerson, Src::Line, "PERSONCODE", "PersonName", NoCtrl, Opt::Person}
#define ZK_RESERVE {u"予約", siReserve, Src::Line, "RESERVED", nullptr, NoCtrl, Opt::Reserve}
// The null caption is what selects the remark caption; an empty string here would skip the
// fallback text.
#define ZK_BIKOU {nullptr, siBikou, Src::Line, "BIKOU", nullptr, NoCtrl, Opt::Bikou}
#define ZK_GAKU {u"金額", siGaku, Src::Line, "KINGAKU", nullptr, NoCtrl, Opt::None}
#define ZK_LINEDATE {u"日付", siGetudoWarnLimit, Src::Line, "RECDATE", nullptr, NoCtrl, Opt::None}
#define ZK_ZEIRITU {u"税率", siZeiRitu, Src::Line, "ZEIRITU", nullptr, NoCtrl, Opt::Tax}
#define ZK_ZEI {u"税扱", siZei, Src::Line, "ZEIATUKAI", nullptr, NoCtrl, Opt::ZeiAtukai}
// Aims at the same RECDATE field as ZK_LINEDATE but offers another item and is listed only in move
// mode. The direct tables use this one, the voucher tables the other.
#define ZK_MOVEDATE {u"日付", siGetudoLimit, Src::Line, "RECDATE", nullptr, NoCtrl, Opt::Move}

// Picks the rows for a page and style. The vectors are static, so they are built on the first call
// and the returned reference stays valid. Row order is button order and has to match the grid's
// columns.
const std::vector<ToolBtnRow>& Table(TSyuSiIdo page, TDataStyle style)
{
    static const std::vector<ToolBtnRow> none;
    // Expense screen.
    static const std::vector<ToolBtnRow> deruNormal{
        {u"月間集計表", siSyukei, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        ZK_MOVEDATE,
        {u"費目", siHimoku, Src::Line, "KARICODE", nullptr, NoCtrl, Opt::None, Kind::Fixed, true},
        ZK_HINMEI, ZK_QUANTITY, ZK_GAKU, ZK_SHOP, ZK_PERSON,
        {u"出金元", siNon, Src::Line, "KASICODE", nullptr, NoCtrl, Opt::Partner, Kind::DeruPartner},
        ZK_ZEIRITU, ZK_ZEI, ZK_RESERVE, ZK_BIKOU};
    // A receipt has one date and one shop, so both come from the header and aim at header editors,
    // and the line rows for them are left out.
    static const std::vector<ToolBtnRow> deruReceipt{
        {u"レシート", siReceipt, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        {u"日付", siReceiptDate, Src::Header, nullptr, "RECDATE", kDate, Opt::None},
        {u"", siAllShop, Src::Header, "SHOPCODE", "ShopName", kShop, Opt::Shop},
        {u"費目", siHimoku, Src::Line, "KARICODE", nullptr, NoCtrl, Opt::None},
        ZK_HINMEI, ZK_QUANTITY, ZK_GAKU, ZK_PERSON,
        {u"出金元", siNon, Src::Line, "KASICODE", nullptr, NoCtrl, Opt::Partner, Kind::DeruPartner},
        ZK_ZEIRITU, ZK_ZEI, ZK_RESERVE, ZK_BIKOU};
    // The only table that reads the payment dataset: the withdrawal date and account belong to the
    // payment, not to the voucher header. There is no partner row, since the header's HIMOKUCODE
    // already names the card. With every option on, this is the longest table, at 16 rows.
    static const std::vector<ToolBtnRow> deruBill{
        {u"請求書", siReceipt, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        {u"クレジット名", siCredit, Src::Header, "HIMOKUCODE", nullptr, kKouza, Opt::None},
        {u"引落日", siPayDate, Src::Pay, "RECDATE", nullptr, kPayDate, Opt::None},
        {u"引落口座", siPayKouza, Src::Pay, "KASICODE", nullptr, kPayKouza, Opt::None},
        ZK_LINEDATE,
        {u"費目", siHimoku, Src::Line, "KARICODE", nullptr, NoCtrl, Opt::None},
        ZK_HINMEI, ZK_QUANTITY, ZK_GAKU, ZK_SHOP, ZK_PERSON, ZK_ZEIRITU, ZK_ZEI, ZK_RESERVE, ZK_BIKOU,
        {u"返済月", siPayGetudo, Src::Line, "PAYGETUDO", nullptr, NoCtrl, Opt::None}};
    // A free voucher takes nothing from the header, so date, shop and partner are given line by
    // line.
    static const std::vector<ToolBtnRow> deruFree{
        {u"伝票", siReceipt, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        ZK_LINEDATE,
        {u"費目", siHimoku, Src::Line, "KARICODE", nullptr, NoCtrl, Opt::None},
        ZK_HINMEI, ZK_QUANTITY, ZK_GAKU, ZK_SHOP, ZK_PERSON,
        {u"出金元", siNon, Src::Line, "KASICODE", nullptr, NoCtrl, Opt::Partner, Kind::DeruPartner},
        // The free voucher's rate follows the tax handling, not the tax option.
        {u"税率", siZeiRitu, Src::Line, "ZEIRITU", nullptr, NoCtrl, Opt::ZeiAtukai},
        ZK_ZEI, ZK_RESERVE, ZK_BIKOU};
    // Income screen.
    static const std::vector<ToolBtnRow> iriNormal{
        {u"月間集計表", siSyukei, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        ZK_MOVEDATE,
        {u"費目", siHimoku, Src::Line, "KASICODE", nullptr, NoCtrl, Opt::None, Kind::Fixed, true},
        ZK_HINMEI, ZK_QUANTITY, ZK_GAKU, ZK_SHOP, ZK_PERSON,
        {u"入金先", siNon, Src::Line, "KARICODE", nullptr, NoCtrl, Opt::Partner, Kind::IriPartner},
        ZK_RESERVE, ZK_BIKOU};
    // The income tables swap the two sides of the expense tables: the category is written to
    // KASICODE and the partner to KARICODE. They have no tax rows.
    static const std::vector<ToolBtnRow> iriReceipt{
        {u"レシート", siReceipt, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        {u"日付", siReceiptDate, Src::Header, nullptr, "RECDATE", kDate, Opt::None},
        {u"", siAllShop, Src::Header, "SHOPCODE", "ShopName", kShop, Opt::Shop},
        {u"費目", siHimoku, Src::Line, "KASICODE", nullptr, NoCtrl, Opt::None},
        ZK_HINMEI, ZK_QUANTITY, ZK_GAKU, ZK_PERSON,
        {u"入金先", siNon, Src::Line, "KARICODE", nullptr, NoCtrl, Opt::Partner, Kind::IriPartner},
        ZK_RESERVE, ZK_BIKOU};
    // The account sits in the header for the whole voucher, so the lines have no partner row.
    static const std::vector<ToolBtnRow> iriBill{
        {u"伝票", siReceipt, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        {u"口座名", siAllKouza, Src::Header, "HIMOKUCODE", nullptr, kKouza, Opt::None},
        ZK_LINEDATE,
        {u"費目", siHimoku, Src::Line, "KASICODE", nullptr, NoCtrl, Opt::None},
        ZK_HINMEI, ZK_QUANTITY, ZK_GAKU, ZK_SHOP, ZK_PERSON, ZK_RESERVE, ZK_BIKOU};
    static const std::vector<ToolBtnRow> iriFree{
        {u"伝票", siReceipt, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        ZK_LINEDATE,
        {u"費目", siHimoku, Src::Line, "KASICODE", nullptr, NoCtrl, Opt::None},
        ZK_HINMEI, ZK_QUANTITY, ZK_GAKU, ZK_SHOP, ZK_PERSON,
        {u"入金先", siNon, Src::Line, "KARICODE", nullptr, NoCtrl, Opt::Partner, Kind::IriPartner},
        ZK_RESERVE, ZK_BIKOU};
    // Account screen.
    static const std::vector<ToolBtnRow> kouzaNormal{
        {u"月間集計表", siSyukei, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        ZK_MOVEDATE,
        {u"口座", siKouza, Src::Line, "SelfCode", nullptr, NoCtrl, Opt::None, Kind::Fixed, true},
        {u"相手口座", siNon, Src::Line, "AiteCode", nullptr, NoCtrl, Opt::None, Kind::KouzaAite},
        ZK_HINMEI, ZK_QUANTITY,
        {u"入金額", siKariGaku, Src::Line, "KariGaku", nullptr, NoCtrl, Opt::None},
        {u"出金額", siKasiGaku, Src::Line, "KasiGaku", nullptr, NoCtrl, Opt::None},
        ZK_SHOP, ZK_PERSON, ZK_RESERVE, ZK_BIKOU};
    // The card name is display only, with neither a target field nor a header editor. The lines
    // use the account view's AiteCode, KariGaku and KasiGaku in place of the raw sides.
    static const std::vector<ToolBtnRow> kouzaBill{
        {u"伝票", siReceipt, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        {u"クレジット名", siCredit, Src::Header, nullptr, "HIMOKUCODE", NoCtrl, Opt::None},
        ZK_LINEDATE,
        {u"費目･口座", siNon, Src::Line, "AiteCode", nullptr, NoCtrl, Opt::None, Kind::KouzaHimoku},
        ZK_HINMEI, ZK_QUANTITY,
        {u"返済額", siKariGaku, Src::Line, "KariGaku", nullptr, NoCtrl, Opt::None},
        {u"使用額", siKasiGaku, Src::Line, "KasiGaku", nullptr, NoCtrl, Opt::None},
        ZK_SHOP, ZK_PERSON, ZK_RESERVE, ZK_BIKOU,
        {u"返済月", siPayGetudo, Src::Line, "PAYGETUDO", nullptr, NoCtrl, Opt::None}};
    // Both sides of a movement are chosen on the line, with a single KINGAKU between them. The two
    // side rows use Opt::None, so switching the partner option off does not remove them.
    static const std::vector<ToolBtnRow> kouzaFree{
        {u"伝票", siReceipt, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        ZK_LINEDATE,
        {u"入金先", siNon, Src::Line, "KARICODE", nullptr, NoCtrl, Opt::None, Kind::KouzaFreeKari},
        {u"出金元", siNon, Src::Line, "KASICODE", nullptr, NoCtrl, Opt::None, Kind::KouzaFreeKasi},
        ZK_HINMEI, ZK_QUANTITY,
        {u"移動額", siGaku, Src::Line, "KINGAKU", nullptr, NoCtrl, Opt::None},
        ZK_SHOP, ZK_PERSON, ZK_RESERVE, ZK_BIKOU};
    // Two dates appear here: the purchase date, shown from the header and edited in its date
    // editor, and the date of the single line.
    static const std::vector<ToolBtnRow> kouzaPrePayed{
        {u"プリペイド", siReceipt, Src::None, nullptr, nullptr, NoCtrl, Opt::None},
        {u"プリペイド名", siPrePayed, Src::Header, nullptr, "HIMOKUCODE", NoCtrl, Opt::None},
        {u"購入日", siGetudoWarnLimit, Src::Header, nullptr, "RECDATE", kDate, Opt::None},
        ZK_LINEDATE,
        {u"費目･口座", siNon, Src::Line, "AiteCode", nullptr, NoCtrl, Opt::None, Kind::KouzaHimoku},
        ZK_HINMEI, ZK_QUANTITY,
        {u"購入額", siKariGaku, Src::Line, "KariGaku", nullptr, NoCtrl, Opt::None},
        {u"使用額", siKasiGaku, Src::Line, "KasiGaku", nullptr, NoCtrl, Opt::None},
        ZK_SHOP, ZK_PERSON,
        // Display only: whether this button should also write RESERVED is left as it was designed.
        {u"予約", siReserve, Src::Line, nullptr, "RESERVED", NoCtrl, Opt::Reserve},
        ZK_BIKOU};
    // Pairs with no table, such as a receipt on the account page or a prepaid elsewhere, get the
    // empty one. Keep this in step with DeruModeVisible, or a visible mode would come up without
    // buttons.
    switch (page) {
    case ssDeru:
        switch (style) {
        case dsNormal: return deruNormal;
        case dsReceipt: return deruReceipt;
        case dsBill: return deruBill;
        case dsFree: return deruFree;
        default: return none;
        }
    case ssIri:
        switch (style) {
        case dsNormal: return iriNormal;
        case dsReceipt: return iriReceipt;
        case dsBill: return iriBill;
        case dsFree: return iriFree;
        default: return none;
        }
    case ssKouza:
        switch (style) {
        case dsNormal: return kouzaNormal;
        case dsBill: return kouzaBill;
        case dsFree: return kouzaFree;
        case dsPrePayed: return kouzaPrePayed;
        default: return none;
        }
    default: return none;
    }
}

#undef ZK_HINMEI
#undef ZK_QUANTITY
#undef ZK_SHOP
#undef ZK_PERSON
#undef ZK_RESERVE
#undef ZK_BIKOU
#undef ZK_GAKU
#undef ZK_LINEDATE
#undef ZK_ZEIRITU
#undef ZK_ZEI
#undef ZK_MOVEDATE

// Maps a row's option to its switch. A new Opt value needs a case here, otherwise its rows fall
// through to false and vanish from the list.
bool Listed(Opt o, const TDeruBtnOptions& opt)
{
    switch (o) {
    case Opt::None: return true;
    case Opt::Quantity: return opt.Quantity;
    case Opt::Shop: return opt.Shop;
    case Opt::Person: return opt.Person;
    case Opt::Partner: return opt.Partner;
    case Opt::Tax: return opt.Tax;
    case Opt::ZeiAtukai: return opt.ZeiAtukai;
    case Opt::Reserve: return opt.Reserve;
    case Opt::Bikou: return opt.Bikou;
    case Opt::Move: return opt.MoveMode;
    }
    return false;
}

// Settles the assistant kind for rows that depend on the book settings. For example, the expense
// partner row gives siKasiCode when categories are offered and siAllKouza when they are not.
TSelecterItem ItemOf(const ToolBtnRow& s, const TDeruBtnOptions& opt)
{
    const bool cats = opt.UseSyusiHimoku;
    switch (s.How) {
    case Kind::Fixed: return s.Item;
    case Kind::DeruPartner: return cats ? siKasiCode : siAllKouza;
    case Kind::IriPartner: return cats ? siKariCode : siAllKouza;
    // The one kind that also looks at ShowKouzaOnly: with categories on and accounts only set it
    // still gives siKouza, and siKouzaHimoku needs categories on and accounts only off.
    case Kind::KouzaAite: return (!cats || opt.ShowKouzaOnly) ? siKouza : siKouzaHimoku;
    case Kind::KouzaHimoku: return cats ? siKouzaHimoku : siKouza;
    case Kind::KouzaFreeKari: return cats ? siKariCode : siKouza;
    case Kind::KouzaFreeKasi: return cats ? siKasiCode : siKouza;
    }
    return s.Item;
}

}  // namespace deru_rules

TDeruBtnOptions DeruBtnOptionsOf(const TMeisaiDatMod& mod, bool useSyusiHimoku, bool showKouzaOnly)
{
    TDeruBtnOptions o;
    o.Quantity = mod.UseQuantity();
    o.Shop = mod.UseShop();
    o.Person = mod.UsePerson();
    // Both conditions are needed: a book that does not manage accounts has no partner button even
    // when the page kind uses the column.
    o.Partner = CommonState().KouzaUse() && mod.UseAiteKouza();
    o.Tax = mod.UseTax();
    o.ZeiAtukai = mod.UseZeiatukai();
    o.Reserve = CommonState().IncludeReseved();
    o.Bikou = mod.UseBikou();
    o.MoveMode = mod.MoveMode();
    o.UseSyusiHimoku = useSyusiHimoku;
    o.ShowKouzaOnly = showKouzaOnly;
    return o;
}

// The records hold fields found in mod's datasets and pointers to the caller's editors, so the
// list must not be used after either is gone. An unsupported page and style still gives a valid
// result, with an empty List and HimokuIndex at -1.
TDeruToolBtns MakeDeruToolBtnList(TSyuSiIdo page, TDataStyle style, const TDeruBtnOptions& opt, TMeisaiDatMod& mod,
                                  const TDeruHeaderCtrls& ctrls)
{
    using namespace deru_rules;
    TDeruToolBtns out;
    // Room for the longest table, so filling the list does not reallocate.
    out.List.reserve(16);
    // The account page's direct, bill and prepaid rows split the amount into KariGaku and
    // KasiGaku, while its free rows use KINGAKU. The other pages keep the default msKingaku.
    if (page == ssKouza)
        out.MeisaiMode = style == dsFree ? msKingaku : msKariKasiGaku;
    QString bikou = GetFieldCaption(QStringLiteral("BIKOU"));
    // A caption that is empty or merely echoes the field name means no wording was set, so the
    // standard word is used.
    if (bikou.isEmpty() || bikou == QLatin1String("BIKOU")) bikou = QStringLiteral("備考");
    for (const ToolBtnRow& s : Table(page, style)) {
        if (!Listed(s.Option, opt)) continue;
        // Src::None leaves this null, so the summary and voucher buttons get no fields.
        zk::ds::TClientDataSet* ds = s.From == Src::Line     ? &mod.MeisaiClt
                                     : s.From == Src::Header ? &mod.SiwakeHeaderClt
                                     : s.From == Src::Pay    ? &mod.MeisaiPayClt
                                                             : nullptr;
        TToolBtnRec r;
        r.SelecterItem = ItemOf(s, opt);
        if (ds) {
            if (s.Target) r.TargetField = ds->FindField(QString::fromLatin1(s.Target));
            // Without a Display the target itself is shown. Every row with a dataset names at
            // least one of the two.
            r.DisplayField = ds->FindField(QString::fromLatin1(s.Display ? s.Display : s.Target));
        }
        // Callers that pass no editors get null pointers here through the default argument.
        if (s.Ctrl != NoCtrl) r.TargetCtrl = ctrls[size_t(s.Ctrl)];
        if (!s.Caption)
            r.Name = bikou;
        else if (*s.Caption)
            r.Name = QString::fromUtf16(s.Caption);
        else
            r.Name = GetFieldCaption(QString::fromLatin1(s.Target));
        // Taken before the push, so it is the index this record is about to get, counted after
        // filtering. On the direct expense screen it is 2 in move mode, where the date button is
        // listed, and 1 otherwise.
        if (s.Category) out.HimokuIndex = int(out.List.size());
        out.List.push_back(r);
    }
    return out;
}

QString DeruModeCaption(TSyuSiIdo page, TDataStyle style)
{
    switch (style) {
    case dsNormal: return QStringLiteral("ダイレクト");
    case dsReceipt: return QStringLiteral("レシート");
    case dsBill: return page == ssIri ? QStringLiteral("口座振込") : QStringLiteral("請求書");
    case dsFree: return QStringLiteral("フリー");
    case dsPrePayed: return QStringLiteral("プリペイド");
    default: return {};
    }
}

QString DeruStyleName(TSyuSiIdo page, TDataStyle style)
{
    switch (style) {
    case dsNormal: return QStringLiteral("月間集計表");
    case dsReceipt: return QStringLiteral("レシート");
    case dsBill: return page == ssIri ? QStringLiteral("伝票") : QStringLiteral("請求書");
    case dsFree: return QStringLiteral("伝票");
    case dsPrePayed: return QStringLiteral("プリペイド");
    default: return {};
    }
}

// Unlike the caption functions above, an unlisted style, direct mode included, gets the receipt
// wording instead of an empty string.
QString DeruNewReceiptCaption(TSyuSiIdo page, TDataStyle style)
{
    switch (style) {
    case dsReceipt: return QStringLiteral("新規レシート");
    case dsBill: return page == ssIri ? QStringLiteral("新規伝票") : QStringLiteral("新規請求書");
    case dsFree: return QStringLiteral("新規伝票");
    case dsPrePayed: return QStringLiteral("プリペイド購入");
    default: return QStringLiteral("新規レシート");
    }
}

// These strings are keys of stored widths, so changing one would lose the widths saved under the
// old name. They do not depend on the page.
QString DeruStyleKeyName(TDataStyle style)
{
    switch (style) {
    case dsNormal: return QStringLiteral("Normal");
    case dsReceipt: return QStringLiteral("Receipt");
    case dsBill: return QStringLiteral("Bill");
    case dsFree: return QStringLiteral("Free");
    case dsPrePayed: return QStringLiteral("PrePayed");
    default: return {};
    }
}

// Only the receipt and the prepaid depend on the page; other styles pass as visible.
bool DeruModeVisible(TSyuSiIdo page, TDataStyle style)
{
    if (style == dsReceipt) return page != ssKouza;
    if (style == dsPrePayed) return page == ssKouza;
    return true;
}

// The checks run in order and the first that applies gives the message, so with smartphone data a
// bill is refused for that reason even when the book also lacks a card.
std::optional<QString> DeruModeRefusal(TSyuSiIdo page, TDataStyle style, bool interBase, bool hasCredit,
                                       bool hasPrePayed)
{
    if (interBase && style != dsNormal && style != dsReceipt) return QStringLiteral("スマホのデータでは使えません。");
    // The income bill is exempt because its header takes an account, not a card.
    if (style == dsBill && page != ssIri && !hasCredit) return QStringLiteral("口座費目の中にクレジットはありません。");
    if (style == dsPrePayed && !hasPrePayed) return QStringLiteral("口座費目の中にプリペイドはありません。");
    return std::nullopt;
}

// For a client width of 1000, direct mode gives 470 and a voucher 550. A stored 990 is cut to 970,
// which keeps a panel saved on a wider window from covering the whole area.
int DeruRightPanelWidth(TDataStyle style, int clientWidth, std::optional<int> stored)
{
    const double share = style == dsNormal ? 0.47 : 0.55;
    int w = stored ? *stored : int(std::lround(clientWidth * share));
    if (w > clientWidth - 30) w = clientWidth - 30;
    return w;
}

bool DeruStoreRightPanelWidth(bool initialising, bool visible, int width)
{
    // Widths reported during setup or while hidden come from the layout, not the user, and would
    // overwrite the stored one. A width of 29 is ignored, 30 is kept.
    return !initialising && visible && width >= 30;
}

// The sign of steps decides which loop runs: -12 goes back twelve single months and 0 changes
// nothing. Stepping singly leaves the fiscal year's turn at simeTuki to the date helpers.
void DeruStepNendoMonth(int& nendo, int& getudo, int steps, int simeTuki)
{
    for (int i = 0; i < steps; ++i) IncNendoMonth(nendo, getudo, simeTuki);
    for (int i = 0; i > steps; --i) DecNendoMonth(nendo, getudo, simeTuki);
}

std::optional<std::pair<int, int>> DeruParseNenGetudo(const QString& year, const QString& month)
{
    bool okY = false, okM = false;
    const int y = year.trimmed().toInt(&okY);
    const int m = month.trimmed().toInt(&okM);
    // Day 1 exists in every month, so the date check really tests that the month is 1 to 12:
    // "2024" and "4" give (2024, 4), while month 13 gives nullopt.
    if (!okY || !okM || y < 1000 || y > 3000 || !QDate(y, m, 1).isValid()) return std::nullopt;
    return std::make_pair(y, m);
}

// Stricter than toInt alone, since the box is read while the user types. "2024/4/5" passes;
// "2024/4/" has an empty part and "2024/2/30" is no real day, so both give nullopt.
std::optional<QDate> DeruParseTypedDate(const QString& text)
{
    const QStringList parts = text.trimmed().split(u'/');
    if (parts.size() != 3) return std::nullopt;
    int v[3] = {};
    for (int i = 0; i < 3; ++i) {
        const QString& p = parts[i];
        const int maxLen = i == 0 ? 4 : 2;
        // The length limit also keeps the number small enough for toInt.
        if (p.isEmpty() || p.size() > maxLen) return std::nullopt;
        // Only ASCII digits pass, so signs, inner blanks and full-width digits are refused.
        for (QChar c : p)
            if (c < u'0' || c > u'9') return std::nullopt;
        v[i] = p.toInt();
    }
    if (v[0] < 1000 || v[0] > 3000) return std::nullopt;
    const QDate d(v[0], v[1], v[2]);
    if (!d.isValid()) return std::nullopt;
    return d;
}

// Takes the line's style as an int and folds the pay and popup variants into the mode that shows
// them. A dsNon result with Valid still true means a known style without a mode to open, while
// Valid false means an unknown style.
TDeruJumpTarget DeruJumpTarget(int style, int receiptNo, const QDate& getudo)
{
    switch (style) {
    case dsReceipt: return {dsReceipt, true};
    case dsBill:
    case dsBillPay: return {dsBill, true};
    case dsFree: return {dsFree, true};
    case dsPrePayed:
    case dsPrePayedPopup: return {dsPrePayed, true};
    case dsCreditAutoPay:
        // An automatic card payment opens the bill only when it points to one: a receipt number
        // other than 0 and -1, and a valid accounting month.
        if (receiptNo != 0 && receiptNo != -1 && getudo.isValid()) return {dsBill, true};
        return {dsNon, false};
    case dsNormal:
    case dsReserve:
    case dsAutoRegister: return {dsNormal, false};
    default: return {dsNon, false, false};
    }
}

QString DeruGetudoTitle(int nendo, int getudo, int simeBi)
{
    // The closing day is filled into its own string before joining, so the two %1 markers cannot
    // mix.
    return QStringLiteral("%1年%2月度").arg(nendo).arg(getudo) + QStringLiteral(" ") +
           QStringLiteral("（%1締め）").arg(SimebiToDayStr(simeBi));
}

QString DeruMeisaiSheetName(TSyuSiIdo page)
{
    switch (page) {
    case ssIri: return QStringLiteral("収入の明細");
    case ssDeru: return QStringLiteral("支出の明細");
    default: return QStringLiteral("口座の明細");
    }
}

QString DeruReportSubTitle(TSyuSiIdo page)
{
    switch (page) {
    case ssIri: return QStringLiteral("収入");
    case ssDeru: return QStringLiteral("支出");
    case ssKouza: return QStringLiteral("振替");
    default: return {};
    }
}

// A stored section name; pages other than income and account share the expense screen's section.
QString DeruIniSection(TSyuSiIdo page)
{
    switch (page) {
    case ssIri: return QStringLiteral("FrameIri");
    case ssKouza: return QStringLiteral("FrameKouza");
    default: return QStringLiteral("FrameDeru");
    }
}

// Here an unknown page gets its own "None" section, unlike DeruIniSection, so it does not touch
// the expense settings.
QString DeruBookSection(TSyuSiIdo page)
{
    switch (page) {
    case ssIri: return QStringLiteral("Iri");
    case ssDeru: return QStringLiteral("Deru");
    case ssKouza: return QStringLiteral("Kouza");
    default: return QStringLiteral("None");
    }
}

QRect DeruSelecterRect(const QRect& leftArea, int splitterWidth, int selecterWidth)
{
    // The assistant keeps its own width: the splitter's width stays free at
    // the area's right edge, so placing it again and again does not widen it.
    int left = leftArea.left() + leftArea.width() - splitterWidth - selecterWidth;
    // Worked out before left is clamped, so a narrow area shrinks the assistant instead of pushing
    // it over the splitter. With an area from 0 of width 256, a splitter of 6 and an assistant of
    // 300, left is -50 and right 250, giving a width of 250.
    int right = left + selecterWidth;
    if (left < 0) left = 0;
    if (right < 100) right = 100;
    // QRect's corners are inclusive, hence right - 1; bottom() is already inclusive and is used as
    // it is.
    return QRect(QPoint(left, leftArea.top()), QPoint(right - 1, leftArea.bottom()));
}
