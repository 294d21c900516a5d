#pragma once
// The decisions of the income, expense and account-movement screens that
// need no window: the input items of each screen and style, the captions of
// the styles, which mode a book allows, the stored width of the line panel,
// the pager's month steps, the year and month combos' check, and the style
// a jump to a journal line opens.
#include "DefineUnit.h"
#include "MeisaiGridRules.h"

#include <QString>

#include <array>
#include <optional>

class TMeisaiDatMod;
class QObject;

// What the page kind's options switch on for the input items.
struct TDeruBtnOptions {
    bool Quantity = false;
    bool Shop = false;
    bool Person = false;
    bool Partner = false;  // accounts managed and the partner column used
    bool Tax = false;
    bool ZeiAtukai = false;
    bool Reserve = false;  // the scheduled entries are shown
    bool Bikou = false;
    bool MoveMode = false;
    bool UseSyusiHimoku = false;  // book setting: partner buttons offer categories too
    bool ShowKouzaOnly = false;   // book setting of the account page
};
// The options of the model's page kind and the shared state.
TDeruBtnOptions DeruBtnOptionsOf(const TMeisaiDatMod& mod, bool useSyusiHimoku, bool showKouzaOnly);

// The header editors the items may aim at (the line grid's editors), by THeaderEditor.
using TDeruHeaderCtrls = std::array<QObject*, 6>;

struct TDeruToolBtns {
    TToolBtnList List;
    int HimokuIndex = -1;  // the category button of direct mode
    TMeisaiMode MeisaiMode = msKingaku;
};
// The input items of a screen (its page kind) in a style, in the grid's
// column order. A style the screen does not offer gives an empty list.
TDeruToolBtns MakeDeruToolBtnList(TSyuSiIdo page, TDataStyle style, const TDeruBtnOptions& opt,
                                  TMeisaiDatMod& mod, const TDeruHeaderCtrls& ctrls = {});

// ---- styles and modes
// The five modes in the order of the mode bar.
inline constexpr std::array<TDataStyle, 5> DeruModeStyles{dsNormal, dsReceipt, dsPrePayed, dsBill, dsFree};
// The mode button's caption ("口座振込" for the income screen's bill).
QString DeruModeCaption(TSyuSiIdo page, TDataStyle style);
// The style's name: "月間集計表", "レシート", "請求書" ("伝票" on the income screen), "伝票", "プリペイド".
QString DeruStyleName(TSyuSiIdo page, TDataStyle style);
// The new-voucher action's caption of a voucher style.
QString DeruNewReceiptCaption(TSyuSiIdo page, TDataStyle style);
// The registry name of a style's panel width ("Normal", "Receipt", ...).
QString DeruStyleKeyName(TDataStyle style);
// Whether the mode is offered on the page (the receipt is not on the
// account page, the prepaid only there).
bool DeruModeVisible(TSyuSiIdo page, TDataStyle style);
// Why a mode is refused: the message, or nullopt when it is allowed.
// cards/prepaids: whether the book's account list has a card (class 59) or
// a prepaid account (class 58).
std::optional<QString> DeruModeRefusal(TSyuSiIdo page, TDataStyle style, bool interBase, bool hasCredit,
                                       bool hasPrePayed);

// ---- the line panel
// The width the line panel takes when a style is shown: the stored one, or
// a share of the screen (0.47 direct, 0.55 vouchers), and never more than
// the screen minus 30.
int DeruRightPanelWidth(TDataStyle style, int clientWidth, std::optional<int> stored);
// A resize is stored only for a visible panel of at least 30 pixels, not while setting up.
bool DeruStoreRightPanelWidth(bool initialising, bool visible, int width);

// ---- navigation
// The voucher pager: steps months of accounting months of the fiscal year
// (-12, -1, +1, +12) with the closing month simeTuki.
void DeruStepNendoMonth(int& nendo, int& getudo, int steps, int simeTuki);
// The year and month combos' texts: (year, month) when the year is a number
// in 1000..3000 and the month a number that makes a date with it.
std::optional<std::pair<int, int>> DeruParseNenGetudo(const QString& year, const QString& month);
// A date typed into the entry date box, "yyyy/M/d" (one or two digits for
// month and day, blanks around ignored), the year in 1000..3000; none for
// a half-typed or impossible date.
std::optional<QDate> DeruParseTypedDate(const QString& text);

// What a jump to a line shows: the mode it opens (dsNon: none, a direct
// line) and whether it is a voucher.
struct TDeruJumpTarget {
    TDataStyle Mode = dsNon;
    bool Voucher = false;
    bool Valid = true;  // false: a STYLE no screen shows
};
TDeruJumpTarget DeruJumpTarget(int style, int receiptNo, const QDate& getudo);

// The accounting-month title: 2024年4月度 （25日締め）.
QString DeruGetudoTitle(int nendo, int getudo, int simeBi);
// The lines' spreadsheet sheet and the report's sub-title by page kind.
QString DeruMeisaiSheetName(TSyuSiIdo page);
QString DeruReportSubTitle(TSyuSiIdo page);
// The registry section of a screen.
QString DeruIniSection(TSyuSiIdo page);
// The book settings section of a page kind.
QString DeruBookSection(TSyuSiIdo page);

// Where the docked assistant goes: the left area (table or list) in the
// main window's coordinates; the assistant, as wide as it is, ends a
// splitter's width before the area's right edge.
QRect DeruSelecterRect(const QRect& leftArea, int splitterWidth, int selecterWidth);
