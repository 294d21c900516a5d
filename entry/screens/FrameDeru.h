#pragma once
// The expense screen, and the base of the income and account screens: the
// monthly table (direct mode) or the month's voucher list (voucher modes)
// on the left, the lines of the chosen day and category or of the voucher
// on the right. Navigation only records a wish on the entry model; one
// zero-timer per screen does the loading once the event queue is empty, so
// a burst of clicks loads once, for the last one. Every move away from the
// shown day or voucher saves first and is dropped when the save fails.
#include "DeruScreenRules.h"
#include "EntryScreenHooks.h"
#include "FrameBase.h"
#include "LrpScreens.h"
#include "MeisaiDatMod.h"

#include <QPointer>

#include <array>
#include <memory>

class QAction;
class QActionGroup;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QMenu;
class QSplitter;
class QTimer;
class QToolBar;
class QToolButton;
class TDatMod;
class TDateEditHoliday;
class TFrameMeisai;
class TFrameMonthHyou;
class TFrameReceipt;
class THimokuTreePicker;
class TFormLrpPreView;
class TFormPrePayed;
class TFormPrintPreViewHyou;
class TMeisaiGridTableView;

class TFrameDeru : public TCommonSelecterForm, public IEntryFrameInterface, public ILrpDeruScreen {
    Q_OBJECT
public:
    TFrameDeru(TDatMod& dm, QWidget* owner, bool mdiChild);
    ~TFrameDeru() override;

    TSyuSiIdo SyuSiIdo() const { return FPage; }
    TMeisaiDatMod& Mod() { return *FMod; }
    TFrameMonthHyou* Hyou() const { return FFrHyou; }
    TFrameMeisai* Meisai() const { return FFrMeisai; }
    TFrameReceipt* Receipt() const { return FFrReceipt; }
    TToolBtnList& ToolBtnList() { return FToolBtnList; }
    int HimokuBtnIndex() const { return FHimokuBtnIndex; }
    bool Connected() const { return FConnected; }
    bool ZeiAutoData() const { return FZeiAutoData; }
    bool UseSyusiHimoku() const { return FUseSyusiHimoku; }
    bool ShowKouzaOnly() const { return FShowKouzaOnly; }
    // How often the direct and voucher sets loaded, for the idle tests.
    int LoadCount() const { return FLoadCount; }

    // ---- controls
    QLabel* LbTitle = nullptr;
    QLabel* LbMeisaiTitle = nullptr;
    QWidget* PnlTop = nullptr;
    QWidget* PnlLeft = nullptr;
    QWidget* PnlRight = nullptr;
    QWidget* DCSDiary = nullptr;
    QSplitter* SplMain = nullptr;
    // The table or voucher list over the diary dock; moving it stores the diary's height.
    QSplitter* SplDiary = nullptr;
    QToolBar* BarMainCtrl = nullptr;
    QToolBar* BarModeCtrl = nullptr;
    TDateEditHoliday* DateEditMeisai = nullptr;
    THimokuTreePicker* BarTrvCmb = nullptr;
    QComboBox* CmbNendo = nullptr;
    QComboBox* CmbMonth = nullptr;
    QToolButton *MySpdBtnPriYear = nullptr, *MySpdBtnPriMonth = nullptr, *MySpdBtnToday = nullptr,
                *MySpdBtnNextMonth = nullptr, *MySpdBtnNextYear = nullptr;
    QToolButton* BtnNewReceipt = nullptr;
    QToolButton* BtnChangeGetudo = nullptr;
    QToolButton* BtnControl = nullptr;
    QMenu* PopupMenuPrint = nullptr;
    QAction* Act(const QString& name) const;
    // The mode action of a style (ActModeNormal .. ActModePrePayed).
    QAction* ModeAction(TDataStyle style) const;

    // ---- screen framework
    int FrameKind() const override { return 3; }
    void FirstShowInit() override;
    void AfterFirstShow() override;
    bool CanLeave() override;
    bool CanPrint() override { return true; }
    void Print(int X, int Y) override;
    void OpenAccountSettings() override;
    void Reactivate() override;
    void Deactivate() override;
    void Reload() override;
    bool IsStale() const override;
    bool HasFailedUpdate() const override;
    bool SaveToDB() override;
    bool IsModified() override;
    void CancelUpdates() override;
    void SetSelecterCommonValue() override;
    void GetSelecterCalendarRange(ISelecterCalendar* Sender, int inYear, int inMonth, int& outSimeBi,
                                  QDate& outStartDay, QDate& outEndDay) override;
    void CalcSelecterDate(ISelecterCalendar* Sender, const QDate& inDate, int& outYear, int& outMonth,
                          int& outSimeBi, QDate& outStartDay, QDate& outEndDay) override;
    void AttachSelecter() override;
    void DetachSelecter() override;
    bool FocusSelecterTarget() override;
    bool IsSelecterTargetFocused() override;
    void GetSelecterRect(QRect& Rect) override;
    void SetCodeMode(bool Value) override;
    void SetAlwaysShowEditor(bool Value) override;

    // ---- IEntryFrameInterface
    void JumpToData(int inDataNo, int inCode, const QDate& inRecDate, int inReceiptNo, const QDate& inGetudo,
                    int inOrigin, int inStyle, bool inAskFlag) override;
    void SetAllBtnShow() override;

    // ---- ILrpDeruScreen
    zk::ds::TClientDataSet* MeisaiClt() override { return &FMod->MeisaiClt; }
    IGridTableView* GRVMeisai() override;

    // ---- the screen's own virtual operations
    virtual void SetKouzaCode(int inKouzaCode) { (void)inKouzaCode; }
    virtual void MakeToolBtnList(TDataStyle inDataStyle);
    virtual void SetHelpContext();
    int HelpContext() const { return FHelpContext; }

    // ---- modes
    void ActModeNormalExecute(QAction* Sender);
    void SetDataStyle(TDataStyle inDataStyle, bool inForce);
    void SetStyleView(TDataStyle inDataStyle);
    void SetNextPosition(TDataStyle inDataStyle);
    void SetMoveMode(bool Value);

    // ---- navigation and loading
    // The idle work; the zero-timer runs it.
    void ApplicationIdle();
    // Asks for the idle work at the next empty event queue.
    void ScheduleIdle();
    bool NormalSet();
    bool ReceiptSet();
    void DoNormalSet(TNode* inNode, int inDataNo, bool inRefresh, const QDate& inDate);
    void PagerClick(int months);  // -12, -1, +1, +12
    void TodayClick();
    void DateEditMeisaiChange();
    bool BarTrvCmbCanSelectNode(const TNode* node) const;
    void BarTrvCmbChoose(TNode* node);
    void CmbNendoChange();
    void MakeHimokuTreeCombo();

    // ---- commands
    void ActPrintHyouExecute(bool bunkatu);
    std::unique_ptr<TFormPrintPreViewHyou> MakeHyouPreview(bool bunkatu);
    void ActExcelHyouExecute();
    void ActPrintMeisaiExecute();
    std::unique_ptr<TFormLrpPreView> MakeMeisaiPreview();
    QString ActExcelMeisaiExecute(const QString& fileName = QString());
    void ActChangeGetudoExecute();
    void ActControlExecute();
    void NewReceipt(QObject* Sender);
    void DoNewReceipt(QObject* Sender);
    void ShowPrePayed();
    void AfterOpenDenpyou();
    // Enables the actions for the current state (the idle updates).
    void UpdateActions();
    // F4 and F12 while the screen exists; true: the key is handled.
    bool ShortCut(int key);

    // ---- assistant
    void SelectToolBtn(QObject* Form, int index);
    void SelectToolBtnByItem(TSelecterItem item);
    void MeisaiEnterField(QObject* Sender, zk::ds::TField* Field);
    void SelecterSet();
    IDeruSelecter* AttachedSelecter() const { return FSelecter; }
    IDeruDayPanel* DayPanel() const { return FDayInfo; }
    // The diary dock's height as shown in the direct style.
    int DiaryHeight() const { return FDiaryHeight; }
    // The look and size changes of the main window, for the tests.
    void ApplyDpiScale(double scale) { DpiScaled(scale); }
    void ApplyBarFont() { SetBarFont(); }
    void ApplySkin(const TSkinInfo& skin) { SkinChanged(skin); }

protected:
    void DoCreateForm() override;
    void DpiScaled(double scale) override;
    void SetBarFont() override;
    // The table, the lines and the voucher list take their sizes from the
    // font when it is new or changed; otherwise the stored sizes stand.
    void CalcDispSize() override;
    // Tells the table where the docked assistant covers it.
    void updateTableCover();
    void SkinChanged(const TSkinInfo& skin) override;
    void SetIniSection() override { SetIniSectionName(DeruIniSection(FPage)); }
    bool eventFilter(QObject* o, QEvent* e) override;
    // The page kind of the screen class, set before the set-up.
    TFrameDeru(TDatMod& dm, QWidget* owner, bool mdiChild, TSyuSiIdo page);
    void SetHelpContextValue(int v) { FHelpContext = v; }

private:
    void makeTopBar();
    void makeActions();
    void makePanels();
    void installHandlers();
    void arrangeTopBar();
    void applyRightWidth(TDataStyle style);
    void rightPanelResized();
    void readBookSettings();
    void makeDayPanel();
    void loadNormalLines(int inDataNo);
    void showGrids(bool on);
    void putControlsBack();
    void checkMode(TDataStyle style);
    bool hasAccountOfClass(int bunrui) const;
    void guarded(const std::function<void()>& f);
    TTree* pageTree() const;
    // The accounting month of a closing-day owner that holds the date.
    bool getudoByDate(int owner, const QDate& date, struct TGetudoByDate& g) const;
    // The prepaid purchase dialog while it is open over the screen.
    TFormPrePayed* openPrePayedDialog() const;

    TDatMod& FDm;
    TSyuSiIdo FPage = ssDeru;
    std::unique_ptr<TMeisaiDatMod> FMod;
    TFrameMonthHyou* FFrHyou = nullptr;
    TFrameMeisai* FFrMeisai = nullptr;
    TFrameReceipt* FFrReceipt = nullptr;
    IDeruDayPanel* FDayInfo = nullptr;
    IDeruSelecter* FSelecter = nullptr;
    bool FPrePayedOpen = false;
    TToolBtnList FToolBtnList;
    int FHimokuBtnIndex = -1;
    int FCurrentToolBtn = -1;
    QObject* FCurrentToolBtnForm = nullptr;
    bool FForceSelecterSet = false;
    bool FConnected = false;
    bool FInitialising = true;
    bool FComboSetting = false;
    // The user went on without a refused save: the screen reloads when next shown.
    bool FReloadWhenShown = false;
    bool FRestoreYearCombo = false;
    bool FUseSyusiHimoku = false;
    bool FShowYosanRitu = false;
    bool FShowKouzaOnly = false;
    bool FZeiAutoData = true;
    bool FApplyingWidth = false;
    int FHelpContext = 0;
    int FDiaryHeight = 200;
    int FLoadCount = 0;
    QTimer* FIdleTimer = nullptr;
    QActionGroup* FModeGroup = nullptr;
    QHBoxLayout* FTopRow = nullptr;
};

// Registers the income (2), expense (3) and account (4) screens with the main window.
void RegisterEntryScreens(TDatMod& dm);
