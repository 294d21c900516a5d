#pragma once
// The chart screen (screen kind 10): the shared yearly totals drawn as a
// chart by TChartEngine. The user picks what to draw and how, the fiscal
// year and accounting month, the modes the yearly table shares, optional
// conditions, and in a category tree (the book's or the simulation's) which
// categories to draw. A click on a bar shows its value for three seconds and
// lists the journal lines behind it beside the chart; the chart and the list
// print, and the list goes to a spreadsheet.
//
// Handlers only set flags; the idle work (a zero timer, once the event
// queue is empty) does it in a fixed order.
#include "FrameBase.h"
#include "FrameInterfaces.h"
#include "LrpTypes.h"
#include "NenSyukei.h"

#include <QPointer>

#include <memory>

class QAction;
class QButtonGroup;
class QChart;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QTabBar;
class QTimer;
class QToolBar;
class QToolButton;
class TChartEngine;
class TDatMod;
class TDBGridTableView;
class TFormLrpPreView;
class TFormPrintPreViewChart;
class TFrameHimokuTree;
class TFrameMeisaiGrid;
class THimokuTreePicker;

namespace zk::framechart {
class TChartZoomView;
}

class TFrameChart : public TCommonFrameForm, public IPrintMeisaiGridInterface {
    Q_OBJECT
public:
    TFrameChart(TDatMod& dm, QWidget* owner, bool mdiChild);
    ~TFrameChart() override;

    // The main window's reference to the chart screen (cleared when it goes).
    static TFrameChart* Current();

    // IFrameInterface / TCommonFrameForm
    int FrameKind() const override { return 10; }
    bool CanPrint() override { return true; }
    void Print(int X, int Y) override;
    void FirstShowInit() override;
    // Redraws when another screen recomputed the shared totals meanwhile:
    // the drawn points refer to rows of the totals.
    void Reactivate() override;
    void Reload() override;
    void AfterFirstShow() override;
    void SetBarFont() override;
    void SkinChanged(const TSkinInfo& skin) override;
    // IPrintMeisaiGridInterface: the line list's grid.
    IGridTableView* GetMeisaiGridView() override;

    // ---- the controls, for the tests
    TChartEngine& Engine() const { return *FEngine; }
    QChart* NenkanChart() const { return FChart; }
    QWidget* ChartView() const;
    QComboBox* CmbYear() const { return FCmbYear; }
    QComboBox* CmbMonth() const { return FCmbMonth; }
    THimokuTreePicker* CmbHimoku() const { return FCmbHimoku; }
    THimokuTreePicker* CmbKouza() const { return FCmbKouza; }
    QComboBox* CmbHinmei() const { return FCmbHinmei; }
    QComboBox* CmbShop() const { return FCmbShop; }
    QComboBox* CmbPerson() const { return FCmbPerson; }
    QButtonGroup* RadioGroupNayou() const { return FNayou; }
    QButtonGroup* RadioGroupHyouji() const { return FHyouji; }
    QWidget* RadioGroupHyoujiBox() const { return FHyoujiBox; }
    QTabBar* TabTree() const { return FTabTree; }
    TFrameHimokuTree* FrHimokuTree() const { return FFrHimokuTree; }
    TFrameMeisaiGrid* FrMeisaiGrid() const { return FFrMeisaiGrid; }
    QDockWidget* DPnlMeisai() const { return FDPnlMeisai; }
    QDockWidget* TreeDock() const { return FTreeDock; }
    QLabel* LbPopup() const { return FLbPopup; }
    QTimer* PopupTimer() const { return FTimer; }
    QToolButton* SpBtnYFix() const { return FYFix; }
    QToolButton* SpBtnXFix() const { return FXFix; }
    QMenu* PopupMenuPrint() const { return FPopupPrint; }
    QAction* Act(const QString& name) const;

    // ---- what the handlers do
    void DrawChart();
    void DrawTree();
    void TreeChanged();
    // The kind or display value picked (as a click on the radio groups).
    void SetNayou(TDispKind kind);
    void SetHyouji(TDispValue value);
    void TabTreeChange(int index);
    void ChangeYearMonth(int year, int month);
    void CmbYearChange();
    void CmbYeaExit();
    void EditMonthChange();
    // -1 back, +1 forward.
    void SpnNendoButtonClick(int step);
    void ShowChartMeisai(PNenSyukeiRec row, int index);
    void ClearChartMeisai();
    // What the chart drew of actual figures of this type.
    void JissekiSet(TSyukeiType type);
    // Before the category condition drops down: the categories of the kind.
    void CmbHimokuDropDown();
    // The caption shows at (x, y) of the chart view, its bottom at y.
    void ChartClick(const QString& caption, const QPoint& at);
    // The idle work, run at once.
    void DoIdle();

    // ---- printing and export
    // The chart's preview ("グラフを印刷" shows it).
    std::unique_ptr<TFormPrintPreViewChart> MakeChartPreview();
    void ActPrintChartExecute();
    // The list's report preview with its titles and period (null when the
    // list is not open); "明細を印刷" shows it.
    std::unique_ptr<TFormLrpPreView> MakeMeisaiPreview();
    void ActPrintMeisaiExecute();
    // The list on the sheet "グラフの明細"; the file written, empty when the
    // list is not open.
    QString ActExcelMeisaiExecute(const QString& fileName = {});
    void ActPrintMeisaiUpdate();

protected:
    void SetIniSection() override;
    void DoCreateForm() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeToolBar();
    void makeRadio(QWidget* parent);
    void makeConditionBar();
    void makeChart(QWidget* parent);
    void makeDocks();
    void makePrintMenu();
    void needRedraw();
    void needIdle();
    void setConditionsEnabled(bool on);
    void fillPicker(THimokuTreePicker* picker, TSyuSiIdo syuSiIdo, TBunrui1Set set);
    void fillHimokuPicker(TBunrui1Set set);
    void fillKouzaPicker();
    void fillPersons();
    void dropDownHinmei(QComboBox* sender);
    void afterDrawing();
    void fixScaleClicked(QToolButton* button);
    void showYearMonth();
    int comboCode(QComboBox* combo) const;
    int pickerCode(THimokuTreePicker* picker) const;
    TNenSyukeiData& nen() const;
    // Runs a drawing inside one state of the book.
    template <class F>
    void inSnapshot(F&& draw);

    TDatMod& FDatMod;
    TChartEngine* FEngine = nullptr;
    QChart* FChart = nullptr;
    zk::framechart::TChartZoomView* FView = nullptr;
    QToolBar* FBar = nullptr;
    QToolBar* FBarJyouken = nullptr;
    QComboBox* FCmbYear = nullptr;
    QComboBox* FCmbMonth = nullptr;
    QToolButton* FSpnBack = nullptr;
    QToolButton* FSpnForward = nullptr;
    QButtonGroup* FNayou = nullptr;
    QButtonGroup* FHyouji = nullptr;
    QWidget* FHyoujiBox = nullptr;
    THimokuTreePicker* FCmbHimoku = nullptr;
    THimokuTreePicker* FCmbKouza = nullptr;
    QComboBox* FCmbHinmei = nullptr;
    QComboBox* FCmbShop = nullptr;
    QComboBox* FCmbPerson = nullptr;
    QLabel* FLbPopup = nullptr;
    QTimer* FTimer = nullptr;
    QToolButton* FYFix = nullptr;
    QToolButton* FXFix = nullptr;
    QDockWidget* FTreeDock = nullptr;
    QTabBar* FTabTree = nullptr;
    TFrameHimokuTree* FFrHimokuTree = nullptr;
    QDockWidget* FDPnlMeisai = nullptr;
    TFrameMeisaiGrid* FFrMeisaiGrid = nullptr;
    std::unique_ptr<TDBGridTableView> FMeisaiView;
    QMenu* FPopupPrint = nullptr;
    QWidget* FPnlMain = nullptr;

    bool FLoading = true;
    bool FNeedRedraw = false;
    bool FIdleQueued = false;
    bool FDrawing = false;
    // A fixed scale: the value axis range kept across drawings.
    bool FYFixed = false, FXFixed = false;
    qreal FFixMin = 0, FFixMax = 0;
    quint64 FCalcCount = 0;  // of the shared totals at the last drawing
};

// Makes the chart screen the class of screen kind 10.
void RegisterFrameChart(TDatMod& dm);
