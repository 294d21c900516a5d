#pragma once
// The yearly table (screen kind 7): one fiscal year of income, expense,
// assets and liabilities per accounting month, or the last ten years, in
// five stacked money grids that share their column widths, row heights and
// horizontal scroll. The figures are those of the shared yearly totals
// (TDatMod::NenSyukeiData), whose modes the tool bar sets; the screen edits
// nothing. It prints the table on one or two pages and exports it to one
// sheet. Beside the table, the drill-down list shows the journal lines
// behind the selected cell; it prints and exports too.
//
// Handlers only set flags; the idle work (a zero timer, once the event
// queue is empty) does it in a fixed order.
#include "FrameBase.h"
#include "FrameInterfaces.h"
#include "LrpTypes.h"
#include "NenSyukei.h"

#include <QDate>
#include <QPointer>

#include <array>
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QMenu;
class QSplitter;
class QToolBar;
class QToolButton;
class TDatMod;
class TDBGridTableView;
class TExpandCurrencyGrid;
class TFormLrpPreView;
class TFormPrintPreViewHyou;
class TFrameMeisaiGrid;
class THimokuGridRows;
class THimokuTreePicker;
class TNode;

class TFrameNenSyusi : public TCommonFrameForm, public ISyukeiMessageInterface, public IPrintMeisaiGridInterface {
    Q_OBJECT
public:
    TFrameNenSyusi(TDatMod& dm, QWidget* owner, bool mdiChild);
    ~TFrameNenSyusi() override;

    // The main window's reference to the yearly table (cleared by Destroy).
    static TFrameNenSyusi* Current();

    // IFrameInterface / TCommonFrameForm
    int FrameKind() const override { return 7; }
    bool CanPrint() override { return true; }
    void Print(int X, int Y) override;
    void FirstShowInit() override;
    void Reactivate() override;
    void Deactivate() override;
    void Reload() override;
    void AfterFirstShow() override;
    // The tables' colour sets, the drill-down list's look and the bars' look anew.
    void SkinChanged(const TSkinInfo& skin) override;
    // ISyukeiMessageInterface
    void CheckSyukeiMessage() override;
    // IPrintMeisaiGridInterface: the drill-down list's grid.
    IGridTableView* GetMeisaiGridView() override;

    // The day the screen takes for today (tests set another).
    std::function<QDate()> Today = [] { return QDate::currentDate(); };

    // ---- the grids and controls, for the print preview and the tests
    TExpandCurrencyGrid* SyusiHyou() const { return FGrids[0]; }
    TExpandCurrencyGrid* IriHyou() const { return FGrids[1]; }
    TExpandCurrencyGrid* DeruHyou() const { return FGrids[2]; }
    TExpandCurrencyGrid* SisanHyou() const { return FGrids[3]; }
    TExpandCurrencyGrid* FusaiHyou() const { return FGrids[4]; }
    TExpandCurrencyGrid* CurrentHyou() const { return FCurrentHyou; }
    QComboBox* CmbYear() const { return FCmbYear; }
    QComboBox* CmbPerson() const { return FCmbPerson; }
    QComboBox* CmbHinmei() const { return FCmbHinmei; }
    QComboBox* CmbShop() const { return FCmbShop; }
    THimokuTreePicker* CmbHimoku() const { return FCmbHimoku; }
    THimokuTreePicker* CmbKouza() const { return FCmbKouza; }
    QAction* Act(const QString& name) const;
    QMenu* PopupMenuPrint() const { return FPopupPrint; }
    TFrameMeisaiGrid* FrMeisaiGrid() const { return FFrMeisaiGrid; }
    QWidget* PnlLeftDownDown() const;

    // ---- what the handlers do
    void SyukeiExec(int inYear);
    void MakeAllHyou();
    void MakeHyou(int inBu1);
    // Scrolls the grids so that the column holding today shows, when the
    // year shown holds today.
    void showToday();
    void ArrangeHyouHeight();
    void ChangeYear(int year);
    void CmbYearChange();
    // Leaving the year box: a text that is no year of its range shows the
    // fiscal year in force again.
    void CmbYearExit();
    // -1 back, +1 forward, 0 the others.
    void SpnNendoButtonClick(int step);
    void IriHyouSelectCell(TExpandCurrencyGrid* sender, int ACol, int ARow, bool& CanSelect);
    // Works out the lines behind a cell: the period and the title.
    void ShowMeisai(TExpandCurrencyGrid* grid, int col, int row);
    // Before the item or shop list drops down: its names for the chosen
    // category and the current grid's page kind, rebuilt only when that
    // category changed since.
    void CmbHinmeiDropDown(QComboBox* sender);
    // The idle work, run at once.
    void DoIdle();

    // ---- the last drill-down: the period index, its dates and the title
    // (empty title: cleared)
    int MeisaiIndex() const { return FMeisaiIndex; }
    const QDate& MeisaiStartDay() const { return FMeisaiStart; }
    const QDate& MeisaiEndDay() const { return FMeisaiEnd; }
    const QString& MeisaiTitle() const { return FMeisaiTitle; }
    TSyuSiIdo MeisaiSyuSiIdo() const { return FSyuSiIdo; }

    // ---- printing and export
    // The table preview as "表を印刷" (pages 1) or "表を印刷（２分割）" (2) makes it.
    std::unique_ptr<TFormPrintPreViewHyou> MakeHyouPreview(int pages);
    void ActPrintHyouExecute(int pages);
    // Writes the five grids stacked on the sheet "集計表"; the file written.
    QString ActExcelHyouExecute(const QString& fileName = {});
    // The drill-down's report preview with its titles and period (null when
    // the list is not open); "明細を印刷" shows it.
    std::unique_ptr<TFormLrpPreView> MakeMeisaiPreview();
    void ActPrintMeisaiExecute();
    // The drill-down list on the sheet "年収支の明細"; the file written, empty
    // when the list is not open.
    QString ActExcelMeisaiExecute(const QString& fileName = {});
    // The drill-down's print and export actions are enabled while its list
    // is open and shown.
    void ActPrintMeisaiUpdate();

protected:
    void SetIniSection() override;
    void DoCreateForm() override;
    void CalcDispSize() override;

private:
    void makeToolBars();
    void makeGrids();
    void makeSyusiHyou();
    void setHyouData(TExpandCurrencyGrid& grid, TSyukeiType type);
    void setValue(TExpandCurrencyGrid& grid, int col, int row, const TNenSyukeiRec& rec, int index);
    void setCurrentHyou(TExpandCurrencyGrid* grid);
    void clearMeisai();
    void meisaiResized();
    void expandChange(TExpandCurrencyGrid* grid);
    void restoreAfterExpand();
    void copyHyouSize(TExpandCurrencyGrid* source);
    void saveHyouSize();
    void loadHyouSize();
    void syncActions();
    void fillConditions();
    void needIdle();
    int columnCount() const;
    int comboCode(QComboBox* combo) const;
    int pickerCode(THimokuTreePicker* picker) const;
    TNenSyukeiData& nen() const;

    TDatMod& FDatMod;
    std::unique_ptr<THimokuGridRows> FRows;
    std::array<TExpandCurrencyGrid*, 5> FGrids{};
    QToolBar* FBar = nullptr;
    QToolBar* FBarJyouken = nullptr;
    QComboBox* FCmbYear = nullptr;
    QToolButton* FSpnBack = nullptr;
    QToolButton* FSpnForward = nullptr;
    THimokuTreePicker* FCmbHimoku = nullptr;
    THimokuTreePicker* FCmbKouza = nullptr;
    QComboBox* FCmbHinmei = nullptr;
    QComboBox* FCmbShop = nullptr;
    QComboBox* FCmbPerson = nullptr;
    QWidget* FPnlLeft = nullptr;
    QSplitter* FPnlLeftMain = nullptr;
    QSplitter* FPnlLeftDownDown = nullptr;
    QWidget* FPnlLeftDown = nullptr;
    QMenu* FPopupPrint = nullptr;
    QSplitter* FSplMain = nullptr;
    TFrameMeisaiGrid* FFrMeisaiGrid = nullptr;
    std::unique_ptr<TDBGridTableView> FMeisaiView;

    TExpandCurrencyGrid* FCurrentHyou = nullptr;
    TSyuSiIdo FSyuSiIdo = ssDeru;
    int FLastCol = -1, FLastRow = -1;
    int FMeisaiIndex = 0;
    QDate FMeisaiStart, FMeisaiEnd;
    QString FMeisaiTitle;
    bool FNeedReload = false, FNeedMeisai = false, FNeedLayout = false;
    bool FCreatingFlag = true;
    quint64 FCalcCount = 0;  // of the shared totals when the grids were filled
    bool FFilled = false;
    int FShownYear = 0;             // the year the grids were last filled for
    bool FNeedTodayInView = false;  // scroll to today's column at the next idle
    // Saved across an expand or collapse.
    TExpandCurrencyGrid* FExpandGrid = nullptr;
    const void* FExpandData = nullptr;
    int FExpandCol = -1;
    bool FIdleQueued = false;
    int FLeftMainHeight = 0;  // of PnlLeftMain at the last layout

    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Makes the yearly table the class of screen kind 7.
void RegisterFrameNenSyusi(TDatMod& dm);
