#pragma once
// What the report preview reads of the screens it prints from. A screen
// implements the interface of its kind; the preview checks its owner
// against it and reads the lists, grids and datasets named here.
#include "LrpLayout.h"
#include "LrpTypes.h"

#include <QDate>
#include <QFont>

class TExpandCurrencyGrid;
class TField;

// The expense screen and its kin (income, account movement): the embedded journal list.
class ILrpDeruScreen {
public:
    virtual ~ILrpDeruScreen() = default;
    virtual zk::ds::TClientDataSet* MeisaiClt() = 0;
    virtual IGridTableView* GRVMeisai() = 0;
};

// The passbook (account summary) screen: its lines and its balance sheet.
class ILrpKouzaSyukeiScreen {
public:
    virtual ~ILrpKouzaSyukeiScreen() = default;
    virtual zk::ds::TClientDataSet* MeisaiClt() = 0;
    virtual TField* MeisaiCltZanGaku() = 0;  // the balance, carried forward
    virtual TField* MeisaiCltHinmei() = 0;   // the item name, the carried-forward comment
    virtual IGridTableView* GRVMeisai() = 0;
    // Assets and liabilities: row 0 the heading, row 1 the totals, then one
    // category per row with its node bound to column 0.
    virtual TExpandCurrencyGrid* HyouSisan() = 0;
    virtual TExpandCurrencyGrid* HyouFusai() = 0;
    virtual QDate DTPGaiyoSimeBi() = 0;
    virtual QString LbKijyunDate() = 0;
    virtual bool AllDataMode() = 0;
    virtual THyouMode HyouMode() = 0;
};

// The extraction screen: its hits by kind.
class ILrpTyuSyutuScreen {
public:
    virtual ~ILrpTyuSyutuScreen() = default;
    virtual IGridTableView* GRVMeisaiIri() = 0;
    virtual IGridTableView* GRVMeisaiDeru() = 0;
    virtual IGridTableView* GRVMeisaiKouza() = 0;
};

// The scheduled-entry screen: its embedded list.
class ILrpReserveScreen {
public:
    virtual ~ILrpReserveScreen() = default;
    virtual IGridTableView* FrMeisaiGRVMeisai() = 0;
};

// The data-operation window: its four data grids.
class ILrpDataOperationScreen {
public:
    virtual ~ILrpDataOperationScreen() = default;
    virtual TMyDBGrid* DBGridMain() = 0;
    virtual TMyDBGrid* DBGridMast() = 0;
    virtual TMyDBGrid* DBGridList() = 0;
    virtual TMyDBGrid* DBGridSql() = 0;
};

// The card-adjustment screen: use, repayment and transfer details and summaries.
class ILrpCreditScreen {
public:
    virtual ~ILrpCreditScreen() = default;
    virtual IGridTableView* GrvSiyouMeisai() = 0;
    virtual IGridTableView* GrvHensaiMeisai() = 0;
    virtual IGridTableView* GrvFurikomiMeisai() = 0;
    virtual IGridTableView* GrvSiyouGaiyou() = 0;
    virtual IGridTableView* GrvHensaiGaiyou() = 0;
    virtual IGridTableView* GrvFurikomiGaiyou() = 0;
};

// The budget screen: its summary grid and the budget and actual grids of
// the side it shows (row 0 the heading, row 1 the total, then the category
// rows with their nodes bound to column 0).
class ILrpYosanScreen {
public:
    virtual ~ILrpYosanScreen() = default;
    virtual TExpandCurrencyGrid* LrpSyusiHyou() = 0;
    virtual TExpandCurrencyGrid* LrpYosanHyou() = 0;
    virtual TExpandCurrencyGrid* LrpJissekiHyou() = 0;
    // Shows tab 0 (income) or 1 (expense): the grids then hold that side.
    virtual void LrpShowSide(int tabIndex) = 0;
    // The number of categories of tab 0 or 1.
    virtual int LrpDataCount(int tabIndex) = 0;
    // The fiscal year and accounting month as the screen's combos show them.
    virtual QString LrpYearText() = 0;
    virtual QString LrpMonthText() = 0;
};

// The diary screen: its list of displayed days (placeholder days before and
// after the range included), the range, the card view and its title.
class ILrpDiaryScreen {
public:
    virtual ~ILrpDiaryScreen() = default;
    // One row per displayed day: RECDATE, MEMO, DataName (holiday name).
    virtual zk::ds::TClientDataSet* LrpDiaryListClt() = 0;
    // The card view as a grid view over that list.
    virtual IGridTableView* LrpCardView() = 0;
    // The range; days outside it are placeholders.
    virtual QDate LrpStartDate() = 0;
    virtual QDate LrpEndDate() = 0;
    // The title label over the cards.
    virtual QString LrpTitleText() = 0;
    // The font of the cards.
    virtual QFont LrpGridFont() = 0;
    // Whether the book's calendar holds a public holiday on the day.
    virtual bool LrpPublicHoliday(const QDate& day) = 0;
};
