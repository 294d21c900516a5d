#pragma once
// The account summary (screen kind 6): the asset overview, the income and
// expense overview and the account detail on the left; the lines of the
// chosen node on the right with their carry-forward row, money in and out,
// the running balance and a balance chart; a pie of the chosen overview
// table. All figures come from the engine TKouzaSyukeiData, which the
// screen owns.
//
// Handlers only set flags; the idle work (a zero timer, once the event
// queue is empty) recalculates, loads the list, moves it to a date and
// rebuilds the pie, in that order.
#include "FrameBase.h"
#include "KouzaSyukeiData.h"
#include "LrpScreens.h"

#include <QDate>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QLineEdit;
class QLineSeries;
class QMenu;
class QPieSeries;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QToolBar;
class QToolButton;
class QDateTimeAxis;
class QValueAxis;
class TDBGridTableView;
class TDataSource;
class TDateEditHoliday;
class TEditGakuReadOnly;
class TExpandCurrencyGrid;
class TFormLrpPreView;
class TFormPrintPreViewChart;
class TFormPrintPreViewHyou;
class TFormZandaka;
class THimokuGridRows;
class THimokuTreePicker;
class TMyDBGrid;
class TKouzaChartView;

class TFrameKouzaSyukei : public TCommonFrameForm, public ILrpKouzaSyukeiScreen {
    Q_OBJECT
public:
    TFrameKouzaSyukei(TDatMod& dm, QWidget* owner, bool mdiChild);
    ~TFrameKouzaSyukei() override;

    // TCommonFrameForm
    int FrameKind() const override { return 6; }
    bool CanPrint() override { return true; }
    void Print(int X, int Y) override;
    void FirstShowInit() override;
    void Reactivate() override;
    void Deactivate() override;
    void Reload() override;
    void AfterFirstShow() override;
    // The tables' colour sets, the list's look and the bars' look anew.
    void SkinChanged(const TSkinInfo& skin) override;

    // ILrpKouzaSyukeiScreen
    zk::ds::TClientDataSet* MeisaiClt() override { return FMeisaiClt.get(); }
    TField* MeisaiCltZanGaku() override;
    TField* MeisaiCltHinmei() override;
    IGridTableView* GRVMeisai() override;
    TExpandCurrencyGrid* HyouSisan() override { return FHyouSisan; }
    TExpandCurrencyGrid* HyouFusai() override { return FHyouFusai; }
    QDate DTPGaiyoSimeBi() override;
    QString LbKijyunDate() override;
    bool AllDataMode() override;
    THyouMode HyouMode() override;

    // ---- the controls, for the previews and the tests
    TKouzaSyukeiData& SyukeiData() { return *FSyukeiData; }
    TExpandCurrencyGrid* HyouSougou() const { return FHyouSougou; }
    TExpandCurrencyGrid* HyouSyousai() const { return FHyouSyousai; }
    TExpandCurrencyGrid* CurrentHyou() const { return FCurrentHyou; }
    TMyDBGrid* MeisaiGrid() const { return FGrid; }
    zk::ds::TClientDataSet& MeisaiCltClone() { return *FMeisaiCltClone; }
    QAction* Act(const QString& name) const;
    QMenu* PopupMenuPrint() const { return FPopupPrint; }
    QTabBar* TabCntKouza() const { return FTabCntKouza; }
    QComboBox* CmbYear() const { return FCmbYear; }
    QComboBox* CmbMonth() const { return FCmbMonth; }
    TDateEditHoliday* DTPGaiyoSimeBiEdit() const { return FDTPGaiyoSimeBi; }
    TDateEditHoliday* DTPDateSearch() const { return FDTPDateSearch; }
    QLineEdit* EdSearch() const { return FEdSearch; }
    QString LbKouzaName() const;
    QString LbGetudo() const;
    QString LbSyukeiDate() const;
    QString MeisaiPeriodText() const { return FPeriodText; }
    TEditGakuReadOnly* FooterEdit(int i) const { return FFoot[std::size_t(i)]; }
    QString FooterCaption(int i) const;
    QChart* NenkanChart() const { return FNenkanChart; }
    QChartView* NenkanChartView() const;
    QChart* ChartEn() const { return FChartEn; }
    QChartView* ChartEnView() const;
    QLineSeries* Series1() const { return FSeries1; }
    QLineSeries* Series2() const { return FSeries2; }
    QPieSeries* PieSeries() const { return FPieSeries; }
    QValueAxis* AxisY() const { return FAxisY; }
    bool FSameSimebi() const { return FSame; }

    // ---- what the handlers do
    void ActModeExecute(QAction* mode);
    void DoSyukei(bool focus);
    void SetGaiyouHyou();
    void SetSyousaiHyou();
    void HyouSisanSelectCell(TExpandCurrencyGrid* sender, int ACol, int ARow, bool& CanSelect);
    void SetGaiyouCurrent(TExpandCurrencyGrid* grid, int col, int row);
    void HyouSyousaiSelectCell(int ACol, int ARow, bool& CanSelect);
    void TabChange(int index);
    void LoadMeisai();
    void SetMeisaiLabels();
    void SetMeisaiColumns();
    void DTPGaiyoSimeBiChange(const QDate& d);
    void DTPDateSearchChange(const QDate& d);
    void ActMeisaiYearExecute(TMeisaiKianMode mode);
    void ActGetudoExecute(bool getudo);
    void ActDatePointExecute(bool allData);
    void SetFindText(const QString& text);
    void ActJumpExecute();
    void ActZanTyouseiExecute();
    bool ActZanTyouseiEnabled() const;
    TJyouken GetJyouken() const;
    // The idle work, run at once.
    void DoIdle();

    // ---- the charts
    void SetNenkanChart();
    void SetNenkanChartCursor();
    void SetChartEn();
    void NenkanChartClickSeries(const QDate& day);
    void ChartEnClickSeries(const QString& label);
    void SetYFix(bool on);
    // The pie as large as its labels leave room for.
    void fitPie();

    // ---- printing and export
    std::unique_ptr<TFormPrintPreViewHyou> MakeHyouPreview();
    std::unique_ptr<TFormLrpPreView> MakeLrpPreview();
    std::unique_ptr<TFormLrpPreView> MakeMeisaiPreview();
    std::unique_ptr<TFormPrintPreViewChart> MakeChartPreview();
    void ActPrintHyouExecute();
    void ActPrintMeisaiExecute();
    void ActPrintGraphExecute();
    QString ActExcelHyouExecute(const QString& fileName = {});
    QString ActExcelMeisaiExecute(const QString& fileName = {});

    // The balance adjustment is shown through this (tests answer it); by
    // default modally. Returns the dialog's result.
    std::function<int(TFormZandaka&)> ShowZandaka;

protected:
    void SetIniSection() override;
    void DoCreateForm() override;
    void CalcDispSize() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makeBars();
    void makeLeft(QWidget* parent);
    void makeRight(QWidget* parent);
    void makeCharts();
    void fillTabs();
    void fillCombos();
    void setupGrid(TExpandCurrencyGrid& g, int rowHeight);
    void clearSelections(TExpandCurrencyGrid* except);
    void enterHyou(TExpandCurrencyGrid* grid);
    void setLabelsForMode();
    bool refuseGetudoTotal(TExpandCurrencyGrid* grid);
    void expandChange(TExpandCurrencyGrid* grid);
    void reselectAfterExpand();
    // The detail table's colour set by the side of the shown tab's class.
    void syousaiColors(int tabClass);
    void needIdle();
    void updateActions();
    void saveHyouSize(const QString& prefix, const TExpandCurrencyGrid& g);
    void loadHyouSize(const QString& prefix, TExpandCurrencyGrid& g);
    void copyGaiyouSize(TExpandCurrencyGrid* source);
    void arrangeGaiyou();
    bool kariSideNode() const;
    PKouzaData syousaiRecord(int col) const;
    // The year box's item of a fiscal year, added when it is missing.
    int yearIndex(int nendo);
    int comboCode(QComboBox* c) const;
    int pickerCode(THimokuTreePicker* p) const;

    TDatMod& FDatMod;
    std::unique_ptr<zk::ds::TDataSetProvider> FMeisaiQry;
    std::unique_ptr<zk::ds::TClientDataSet> FMeisaiClt;
    std::unique_ptr<zk::ds::TClientDataSet> FMeisaiCltClone;
    std::unique_ptr<TKouzaSyukeiData> FSyukeiData;
    std::unique_ptr<THimokuGridRows> FRows;
    std::unique_ptr<TDataSource> FMeisaiSrc;
    std::unique_ptr<TDBGridTableView> FMeisaiView;

    QToolBar* FBdcTop = nullptr;
    QToolBar* FBdcSubTop = nullptr;
    QToolBar* FBdcGaiyou = nullptr;
    QToolBar* FBarJyouken = nullptr;
    TDateEditHoliday* FDTPGaiyoSimeBi = nullptr;
    QAction* FDTPGaiyoAction = nullptr;
    THimokuTreePicker* FCmbHimoku = nullptr;
    THimokuTreePicker* FCmbKouza = nullptr;
    QComboBox* FCmbHinmei = nullptr;
    QComboBox* FCmbShop = nullptr;
    QComboBox* FCmbPerson = nullptr;
    QSplitter* FSplMain = nullptr;
    QWidget* FPnlLeft = nullptr;
    QLabel* FLbSyukeiDate = nullptr;
    QStackedWidget* FPglHyou = nullptr;
    QWidget* FSpgGaiyou = nullptr;
    QWidget* FSpgSyousai = nullptr;
    TExpandCurrencyGrid* FHyouSisan = nullptr;
    TExpandCurrencyGrid* FHyouFusai = nullptr;
    TExpandCurrencyGrid* FHyouSougou = nullptr;
    TExpandCurrencyGrid* FHyouSyousai = nullptr;
    QComboBox* FCmbYear = nullptr;
    QComboBox* FCmbMonth = nullptr;
    QLabel* FLbNendo = nullptr;
    QLabel* FLbGetu = nullptr;
    QLabel* FLbSyukei = nullptr;
    TDateEditHoliday* FDTPDateSearch = nullptr;
    QTabBar* FTabCntKouza = nullptr;
    QLabel* FLbKouzaName = nullptr;
    QLabel* FLbGetudo = nullptr;
    QLabel* FLbKijyunDate = nullptr;
    QToolButton* FBtnMeisaiKikan = nullptr;
    QLineEdit* FEdSearch = nullptr;
    TMyDBGrid* FGrid = nullptr;
    std::array<TEditGakuReadOnly*, 5> FFoot{};
    std::array<QLabel*, 5> FFootLabel{};
    QMenu* FPopupPrint = nullptr;
    QChart* FNenkanChart = nullptr;
    TKouzaChartView* FNenkanView = nullptr;
    QLineSeries* FSeries1 = nullptr;
    QLineSeries* FSeries2 = nullptr;
    QDateTimeAxis* FAxisX = nullptr;
    QValueAxis* FAxisY = nullptr;
    QChart* FChartEn = nullptr;
    TKouzaChartView* FChartEnView = nullptr;
    QPieSeries* FPieSeries = nullptr;
    QToolButton* FBtnYFix = nullptr;

    bool FNeedSyukei = false, FNeedMeisai = false, FInPeriod = false, FNeedChartEn = false;
    bool FHimokuChanged = false, FKouzaChanged = false;
    bool FFirstGaiyou = true, FFirstSyousai = true, FSizing = true;
    bool FSame = true;
    bool FChartShow = true;
    bool FShown = false;
    bool FIdleQueued = false;
    QDate FLastGaiyoSimeBi;
    TExpandCurrencyGrid* FCurrentHyou = nullptr;
    TExpandCurrencyGrid* FExpandHyou = nullptr;
    const void* FExpandNode = nullptr;
    std::vector<int> FBunruiTabList;
    QString FPeriodText;
    TMeisaiKianMode FKikan = mkMonth12;
};

// Makes the account summary the class of screen kind 6.
void RegisterFrameKouzaSyukei(TDatMod& dm);
