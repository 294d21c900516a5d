#pragma once
// The rules of the category and account settings window that need no
// window: what each page kind shows and calls things, the proposed names and
// classifications of new rows, the other settings of each kind with their
// defaults, which buttons a node kind allows, and the close query.
#include "DefineUnit.h"

#include <QString>

#include <functional>

class TDatMod;

// What a page kind shows, hides and calls its controls.
struct THimokuPageStyle {
    bool AccountDetail = false;     // the account detail page, else the category one
    int ColorSet = 0;               // the colour set of the page's screen kind (1 income, 2 expense, 3 accounts)
    QString SimebiGroupCaption;     // the group box of the closing-day tab
    QString SimebiTabCaption;       // the closing-day tab
    QString HiddenRowsCaption;      // the hidden-rows check box
    QString AccountLabel;           // the account label of the category page (empty: not shown)
    QString SyusiHimokuCaption;     // the check box for categories as accounts
    bool ReceiptList = false;       // the receipt-account list and its label
    bool VoucherBonusList = false;  // the voucher-bonus income list and its label
    bool ShowKouzaOnly = false;     // "月間集計表の表示は口座間振替だけに限定"
    bool ZeiAtukai = false;         // the tax handling label and combo of the category page
    bool ShowYosanRitu = false;     // "予算使用率を表示する"
    bool YosanWarn = false;         // "予算警告に含める" of the category page
    bool BalanceAdjustList = false; // the balance-adjustment list and its label
    bool ZeiAutoData = false;       // "税計算での店名、使用者、出金元を自動生成する"
    bool UseAiteKouza = false;      // the shown-column box "相手口座"
    QString UseAiteKouzaCaption;    // its caption
    bool UseTaxColumns = false;     // the shown-column boxes "税率" and "税扱"
    QString NewName;                // the base name of new rows and the new-row action's caption
    bool TaxButton = false;         // "消費税率設定"
    bool NewGroup = false;          // "新規合計費目"
};
// The style of a kind; ssNon has the expense page's.
THimokuPageStyle HimokuPageStyle(TSyuSiIdo kind);

// The smallest base + n (n >= 1) that `taken` refuses to call taken.
QString ProposeNewName(const QString& base, const std::function<bool(const QString&)>& taken);
// A new account's classification: "借入れ" (63) under the liabilities (52),
// else "現金" (53).
int NewAccountBunrui(int parentBunrui);

// The rows of a node kind may be deleted and their edits cancelled: groups
// (50) and categories or accounts (60).
bool CanDeleteNodeType(int nodeType);

// The per-kind options of the entry screens, as the window's third tab
// shows them.
struct THimokuOtherSettings {
    int ReceiptAiteCODE = 100;
    int KinkenInComeCODE = 0;    // 0: the first income category
    int ZandakaTyouseiCODE = 0;  // 0: the first expense category
    bool UseQuantity = false;
    bool UseBikou = true;
    bool UseShop = true;
    bool UsePerson = true;
    bool UseTax = true;
    bool UseZeiatukai = true;
    bool UseAiteKouza = true;
    bool ShowKouzaOnly = true;
    bool UseSyusiHimoku = false;
    bool ShowYosanRitu = false;
    bool ZeiAutoData = false;
};
// Reads the settings of a kind from the book (a missing one is written
// with its default). The two list defaults are the first records of the
// model's income and expense lists.
THimokuOtherSettings LoadHimokuOtherSettings(TDatMod& dm, TSyuSiIdo kind);
// "Deru" "ZeiAutoData" when the book has none yet. The expense screen and
// this window both read it, and whichever is first writes it into the book,
// so both take the default from here.
inline constexpr bool DeruZeiAutoDataDefault = true;
// Writes one setting of a kind where it belongs ("UseTax" and
// "UseZeiatukai" to "Deru", the account options to "Kouza", the budget
// rate to "Iri" or "Deru"); an ident the kind does not keep is ignored.
void WriteHimokuOtherSetting(TDatMod& dm, TSyuSiIdo kind, const QString& ident, const QVariant& value);

// The captions of four entry columns, kept for all kinds in "State".
struct THimokuItemTitles {
    QString Hinmei = QStringLiteral("品名");
    QString Shop = QStringLiteral("店名");
    QString Person = QStringLiteral("使用者");
    QString Bikou = QStringLiteral("備考");
};
THimokuItemTitles LoadHimokuItemTitles(TDatMod& dm);
// Writes the titles trimmed.
void SaveHimokuItemTitles(TDatMod& dm, const THimokuItemTitles& titles);

// The close query after the focus left the window's edits: the titles are
// written and the page saved. Closing is allowed when the save succeeded or
// the user answers Yes to "保存しないで画面を閉じますか？". A failure is
// shown ("データの保存に失敗しました。") and the same question decides: the
// unsaved rows are dropped only on Yes.
bool HimokuCloseQuery(const std::function<void()>& writeTitles, const std::function<bool()>& tryApplyUpdates);
