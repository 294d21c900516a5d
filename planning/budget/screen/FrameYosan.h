#pragma once
// The budget screen (screen kind 5): the user types each category's budget
// for one accounting month and sees that month's actual amounts beside it,
// the difference (income) or what remains (expense) and the rate, with a
// summary of income, expense and balance. Another month's budget and actuals
// show for comparison and can be copied into the current month. A selected
// category's journal lines show in the drill-down list. The tables print and
// go to a spreadsheet.
//
// The screen shows one side at a time (tab 0 income, tab 1 expense) in three
// grids side by side that share their rows: the budget grid (category and
// the editable budget), the actual grid (actual, difference, rate) and the
// comparison grid (its budget and actual). Edits live in the budget module
// until saved: leaving the screen, changing side or current month and
// opening the account settings save first.
#include "FrameBase.h"
#include "LrpScreens.h"
#include "LrpTypes.h"

#include "DefineUnit.h"

#include <QDate>

#include <memory>

class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QTabBar;
class QToolButton;
class QWidget;
class TDatMod;
class TDatModYosan;
class TDBGridTableView;
class TExpandCurrencyGrid;
class TFormLrpPreView;
class TFrameMeisaiGrid;
class THimokuGridRows;
struct THimokuData;

class TFrameYosan : public TCommonSaveDBForm, public IPrintMeisaiGridInterface, public ILrpYosanScreen {
    Q_OBJECT
public:
    TFrameYosan(TDatMod& dm, TDatModYosan& yosan, QWidget* owner, bool mdiChild);
    ~TFrameYosan() override;

    // IFrameInterface / TCommonFrameForm
    int FrameKind() const override { return 5; }
    bool CanPrint() override { return true; }
    void Print(int X, int Y) override;
    void FirstShowInit() override;
    void AfterFirstShow() override;
    void Reactivate() override {}
    void Deactivate() override;
    void Reload() override;
    void OpenAccountSettings() override;
    // A screen left after a failed save reads the book again when it is next made current.
    bool IsStale() const override;
    // TCommonSaveDBForm
    bool HasFailedUpdate() const override;
    bool SaveToDB() override;
    bool IsModified() override;
    void CancelUpdates() override;
    // IPrintMeisaiGridInterface: the drill-down list's grid.
    IGridTableView* GetMeisaiGridView() override;
    // ILrpYosanScreen: what the budget report reads.
    TExpandCurrencyGrid* LrpSyusiHyou() override { return FSyusiHyou; }
    TExpandCurrencyGrid* LrpYosanHyou() override { return FYosanHyou; }
    TExpandCurrencyGrid* LrpJissekiHyou() override { return FJissekiHyou; }
    void LrpShowSide(int tabIndex) override;
    int LrpDataCount(int tabIndex) override;
    QString LrpYearText() override;
    QString LrpMonthText() override;

    // ---- controls, for the report and the tests
    TExpandCurrencyGrid* SyusiHyou() const { return FSyusiHyou; }
    TExpandCurrencyGrid* YosanHyou() const { return FYosanHyou; }
    TExpandCurrencyGrid* JissekiHyou() const { return FJissekiHyou; }
    TExpandCurrencyGrid* KakoHyou() const { return FKakoHyou; }
    QTabBar* TabSyusi() const { return FTabSyusi; }
    QComboBox* EditImaNen() const { return FEditImaNen; }
    QComboBox* EditImaTuki() const { return FEditImaTuki; }
    QComboBox* EditKakoNen() const { return FEditKakoNen; }
    QComboBox* EditKakoTuki() const { return FEditKakoTuki; }
    QDockWidget* DockMeisai() const { return FDock; }
    TFrameMeisaiGrid* FrMeisaiGrid() const { return FFrMeisaiGrid; }
    QMenu* PopupMenuPrint() const { return FPopupPrint; }
    QAction* Act(const QString& name) const;
    TSyuSiIdo SyuSiIdo() const { return FSyuSiIdo; }
    int KakoNendo() const { return FKakoNendo; }
    int KakoGetudo() const { return FKakoGetudo; }
    bool Edited() const { return FEdited; }

    // ---- what the handlers do
    // The combos' texts as the current month (ignored when no number or no month).
    void EditImaChange();
    void EditKakoChange();
    // -1 one accounting month back, +1 forward.
    void UpDownImaClick(int step);
    void UpDownKakoClick(int step);
    void ChangeNowMonth(int year, int month);
    void ChangeOldMonth(int year, int month);
    // The tab control's change; refused (the tab returns) when the save fails.
    void TabSyusiChange(int index);
    // ActCopyYosan (inYosan) and ActJissekiCopy.
    void CopyFromOld(bool inYosan);
    // The budget cell's typed text as the user leaves the editor.
    void SetYosanText(int row, const QString& text);
    // The row of a category in the budget grid, -1 when it has none.
    int RowOfCode(int code) const;
    // Selects a cell as a press would: refused for rows that are no user category.
    bool SelectCell(TExpandCurrencyGrid* grid, int col, int row);
    // The idle work (the drill-down), run at once.
    void DoIdle();
    // The current month is locked: the budget grid takes no edits.
    bool YosanReadOnly() const;

    // ---- printing and export
    // The five grids on the sheet "予算表"; the file written.
    QString ActExcelHyouExecute(const QString& fileName = {});
    QString ActExcelMeisaiExecute(const QString& fileName = {});
    // The budget report's preview; the screen shows the expense tab afterwards.
    std::unique_ptr<TFormLrpPreView> MakeHyouPreview();
    void ActPrintHyouExecute();
    std::unique_ptr<TFormLrpPreView> MakeMeisaiPreview();
    void ActPrintMeisaiExecute();
    void ActPrintMeisaiUpdate();

protected:
    void SetIniSection() override;
    void DoCreateForm() override;
    void CalcDispSize() override;
    void AfterCalcDispSize() override;
    void SkinChanged(const TSkinInfo& skin) override;

private:
    void makeBar();
    void makeGrids();
    void makeGrid(TExpandCurrencyGrid*& grid, const char* name, int cols, int fixedCols);
    void setColorSchemes();
    void layoutStep();
    void rebuildSide();
    void reportPace();
    void fillYosanColumn();
    void fillKakoColumns();
    void figures(bool freshTotals);
    void setCombos();
    void endEdit();
    void loadSizes();
    void saveSizes();
    void propagateSizes();
    void expandChange(TExpandCurrencyGrid* grid);
    void restoreAfterExpand();
    void needIdle();
    void showMeisai();
    const THimokuData* rowData(const TExpandCurrencyGrid& grid, int row) const;
    bool parseMonth(QComboBox* year, QComboBox* month, int& outYear, int& outMonth) const;
    void syncActions();

    TDatMod& FDatMod;
    TDatModYosan& FYosan;
    std::unique_ptr<THimokuGridRows> FRows;
    TExpandCurrencyGrid* FSyusiHyou = nullptr;
    TExpandCurrencyGrid* FYosanHyou = nullptr;
    TExpandCurrencyGrid* FJissekiHyou = nullptr;
    TExpandCurrencyGrid* FKakoHyou = nullptr;
    QTabBar* FTabSyusi = nullptr;
    QComboBox* FEditImaNen = nullptr;
    QComboBox* FEditImaTuki = nullptr;
    QComboBox* FEditKakoNen = nullptr;
    QComboBox* FEditKakoTuki = nullptr;
    QWidget* FPnlKakoBtn = nullptr;
    QMenu* FPopupPrint = nullptr;
    QDockWidget* FDock = nullptr;
    TFrameMeisaiGrid* FFrMeisaiGrid = nullptr;
    std::unique_ptr<TDBGridTableView> FMeisaiView;

    TSyuSiIdo FSyuSiIdo = ssDeru;
    int FKakoNendo = 0;
    int FKakoGetudo = 0;
    bool FBusy = false;
    bool FEdited = false;
    bool FMeisaiStale = false;
    bool FIdleQueued = false;
    TExpandCurrencyGrid* FLastGrid = nullptr;
    // Kept across an expand or collapse.
    TExpandCurrencyGrid* FExpandGrid = nullptr;
    const void* FExpandData = nullptr;
    int FExpandCol = -1;
};

// Makes the budget screen the class of screen kind 5.
void RegisterFrameYosan(TDatMod& dm, TDatModYosan& yosan);
