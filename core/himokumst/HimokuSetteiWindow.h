#pragma once
// What the category master data module needs of the settings window that
// owns it and of that window's category tree frame. The window implements
// it; the module calls it to keep the controls in step with the current row
// and to read the choices of the window's combo boxes. Tests use a fake.
#include "DefineUnit.h"

#include <QVariant>

#include <optional>

// The lists of the window that the module fills on each page load.
enum class THimokuSetteiList {
    AccountCombo,        // category pages: the main account; account page: "主な相手口座"
    ReceiptAccountList,  // other settings: the receipt account
    VoucherBonusList,    // other settings: the voucher-bonus income category
    BalanceAdjustList,   // other settings: the balance-adjustment category
};

// The node of the tree frame that has the focus.
struct THimokuNodeInfo {
    int HimokuIndex = -1;  // the row's load number
    bool HasChildren = false;
};

class IHimokuSetteiWindow {
public:
    virtual ~IHimokuSetteiWindow() = default;

    // ---- page load
    // Fills a list with the categories of the list type and kind and selects its first item.
    virtual void SetHimokuList(THimokuSetteiList list, THimokuListType listType, TSyuSiIdo syuSiIdo) = 0;
    // Loads the other settings of the current kind.
    virtual void SetIniValue() = 0;

    // ---- the current row
    virtual void SelectNode(int himokuIndex) = 0;
    // A tax-rate history exists: the history action on and the rate edit off, else the reverse.
    virtual void SetZeiHistoryState(bool hasHistory) = 0;
    // The check box "翌月払いデータを自動生成する".
    virtual void SetAutoPayEnabled(bool enabled) = 0;
    // The payment fields of the account page follow the second classification.
    virtual void SetUseFurikomi(TBunrui2 bunrui2) = 0;

    // ---- combo choices read by the text conversions
    // The code attached to the selected item of the account combo; nullopt when none is selected.
    virtual std::optional<int> SelectedAccountCode() const = 0;
    // The selected position of the payment-day-shift combo; -1 when none.
    virtual int PaymentShiftIndex() const = 0;

    // ---- reactions to refused or accepted edits
    // After a duplicate name: the name edit of the category page reverts
    // its text when it can undo and takes the focus when showing.
    virtual void RevertNameEdit() = 0;
    // The account page's check box "表示する" shows ticked again.
    virtual void SetVisibleChecked(bool checked) = 0;
    // Opens the tax-rate history dialog of the code with the old and the new rate.
    virtual void ShowFormZeiList(int code, const QVariant& oldRate, const QVariant& newRate) = 0;
    // Asks the window to remove the node of a deleted row (posted, handled later).
    virtual void PostRemoveNode(int himokuIndex) = 0;

    // ---- the tree frame
    // The focused node; nullopt when the tree has none.
    virtual std::optional<THimokuNodeInfo> FocusedNode() const = 0;
    // Writes a new row's real code into its node's record.
    virtual void SetNodeCode(int himokuIndex, int code) = 0;
    // Writes every node's POS, OYACODE and VISIBLE into the rows.
    virtual void SaveTreeToDataSet() = 0;

    // ---- the save: the window disabled with the hourglass cursor while on
    virtual void SetBusy(bool busy) = 0;
};
