#pragma once
// The main window of the account book. It opens the book when first shown,
// hosts the thirteen screens on tab sheets (or as child windows in the MDI
// view style), asks the current screen whether it may be left before every
// switch, runs the idle work, shows the asset and liability totals in the
// status bar and ends the run in order: the may-leave question, logout,
// automatic backup and the window place.
//
// It never knows a screen's class: screens come from the frame registry
// and are reached through their interfaces. What it needs of windows that
// later subsystems build goes through TMainFormServices; what the data
// module needs of it is installed into TDatMod::Services().
#include "FormBase.h"
#include "FrameBase.h"
#include "MainFormRules.h"
#include "MainFormServices.h"
#include "StatusTotals.h"

#include <QDateTime>
#include <QIcon>
#include <QList>
#include <QMap>
#include <QPointer>

#include <array>
#include <exception>
#include <optional>

class QAbstractItemView;
class QAction;
class QComboBox;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QPushButton;
class QTimer;
class QToolButton;
class TComMod;
class TDatMod;
class TPageControl;
class TTabbedToolBar;
enum class TGridExportFormat;

class TMainForm : public TCommonForm, public IFrameEnvironment, private IIdleHost {
    Q_OBJECT
public:
    // The data module and the look module live longer than the window.
    TMainForm(TDatMod& datMod, TComMod* comMod, QWidget* parent = nullptr);
    ~TMainForm() override;

    // The main window of the program; null when none exists.
    static TMainForm* Instance() { return s_instance; }

    TDatMod& DatMod() const { return FDatMod; }
    TMainFormServices& Services() { return FServices; }
    // The program's arguments looked at for "/IB:" (the application's own
    // unless set).
    void SetArguments(const QStringList& args) { FArguments = args; }

    // ---- screens and tabs
    TCommonFrameForm* FindFrame(int Kind) const;
    QWidget* FindTabSheet(int Kind) const;
    void SetTabIndex(int Kind, int Position);
    TCommonFrameForm* CreateFrame(int Kind);
    void ShowFrame(int Kind);
    void ChangeFrame(int Kind);
    // The handler of the thirteen screen actions.
    void ActIriExecute(int Kind);
    void CloseFrames(bool All);
    void RefreshAllFrames();
    void JumpToEntryDate(int Kind, const QDate& Date);
    void JumpToDataNo(int DataNo);
    void MakeTabs();
    void SetSeasonImages(const QDate& Date);
    void SetPaceTabImages(double Percent);
    void ResetPaceTabImages();
    const QList<TCommonFrameForm*>& FrameList() const { return FFrameList; }
    TPageControl* PageControl() const { return FPageControl; }
    // The kinds of the tab sheets from left to right.
    QList<int> TabKinds() const;
    // The user's tab change to the sheet of a kind (through the changing
    // handler); false when refused or there is no such sheet.
    bool RequestTab(int Kind);

    // ---- start, idle work and shut-down
    bool Starting() const { return FStarting; }
    bool InRescueMode() const { return FRescue; }
    void RescueMode(const std::exception* E);
    void CheckNewVersion();
    // One pass of the idle work (the idle timer runs it).
    void IdleWork();
    // The end a signal asks for (a desktop logout, a service stop, Ctrl+C):
    // no question, every editing screen closed without saving, the open
    // transaction rolled back, then the logout steps that need no answer
    // (open category nodes, screens and windows closed, disconnect) and the
    // window place; no automatic backup. Closes the window. Shows nothing,
    // also when the book's attachment is already gone.
    void ForceClose();

    // ---- commands, status bar, caption, placement
    QAction* Action(const QString& Name) const;
    void CalcStatusTotal();
    void ClearStatusTotal();
    // A bulk dialog (the import, the bulk data operation) works on the book
    // meanwhile: the totals wait, and the resume has them computed afresh at
    // the next idle pass.
    void SuspendStatusTotal();
    void ResumeStatusTotal();
    // Panel texts of the status bar (0 to 5) and the colour of panel 4.
    QString StatusPanelText(int Index) const;
    QColor NetPanelColor() const;
    void SetDataCaption(const QString& Text);
    // "自動バックアップは失敗しました。" over the window's middle, hidden
    // unless an automatic backup just failed.
    QLabel* LbAutoBackError() const { return FLbAutoBackError; }
    void ShowAutoBackError(bool Show);
    void SaveFormPos(const QString& Section);
    void ShowHinmeiLabel(QWidget* Control, int X, int Y, const QString& Text);
    void ShowTopMenuPanel();
    void PlaceTopMenuPanel();
    void SetRibbonStyle(const QString& SkinName, bool Native);
    void ApplyAllBtnShow();
    void CheckShowActions(bool Reserved, bool Tokubetu);
    // The export menus 1 to 3 and the one last opened.
    QMenu* ExportPopupMenu(int Index) const;
    int ExportPopupIndex() const { return FExportPopupIndex; }
    void SetExportPopupIndex(int Index) { FExportPopupIndex = Index; }
    // Runs one grid export on the export grid of the current screen.
    void RunGridExport(TGridExportFormat Format);
    // The input assistant asks for the focus (true) or gives it back.
    void SelecterFocusRequest(bool ToSelecter);

    // ---- IFrameEnvironment
    bool DataModuleConnected() const override;
    QDateTime LastUpdateTime() const override;
    bool CheckDataBaseOpened() override;
    void RebuildCategoryLists() override;
    TCommonFrameForm* CurrentFrame() const override { return FCurrentFrame; }
    void BringCurrentFrameToFront() override;
    void ShowMessagePanel(const QString& Text) override;
    void ClearMessagePanel() override;
    void ReleaseCalculatorTarget() override;
    void ShowSelecter(bool Force) override;
    void HideSelecter() override;
    QRect AdjustSelecterRect(const QRect& Rect) override;
    void OpenAccountSettingsWindow() override;
    QMenu* ExportPopup(int Index) override { return ExportPopupMenu(Index); }

protected:
    void SetIniSection() override { SetIniSectionName(QStringLiteral("MainForm")); }
    void FormCreate() override;
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void LoadFormFont() override;

private:
    // IIdleHost
    bool InMdiMode() const override;
    void Realign() override;
    bool CategorySettingsActive() const override;
    bool CurrentFrameModified() override;
    void CancelCurrentEdits(const QString& Notice) override;
    void LoadSetting() override;
    bool ReserveFrameExists() const override;
    bool ReserveFrameCurrent() const override;
    void ShowNewVersion() override;

    void buildActions();
    void buildRibbon();
    void buildStatusBar();
    void buildExportMenus();
    void buildMdiMenu();
    void installDataModuleServices();
    void firstShow();
    void startUp();
    bool closeQuery();
    void logOutForClose();
    void closeSteps(bool AutoBackUp);
    void restorePlacement();
    void setFontLayout();
    void frameClosed(TCommonFrameForm* frame);
    bool pageChanging(int index);
    void pageChanged(int index);
    void attachPageHandlers(bool on);
    void updateTabImages();
    QIcon tabIcon(int image) const;
    void updateActionStates();
    void showRescuePage();
    QAbstractItemView* exportGrid() const;
    void setMdiStyle(bool mdi);
    QMdiSubWindow* subWindowOf(TCommonFrameForm* frame) const;
    void mdiActivated(QMdiSubWindow* w);

    TDatMod& FDatMod;
    TComMod* FComMod;
    TMainFormServices FServices;
    QStringList FArguments;
    static TMainForm* s_instance;

    // Part of the screens
    QList<TCommonFrameForm*> FFrameList;
    // Screens closed and handed to the event loop for deletion.
    QList<QPointer<TCommonFrameForm>> FLetGoFrames;
    void LetGoFrame(TCommonFrameForm* frame);
    TCommonFrameForm* FCurrentFrame = nullptr;
    QMap<QString, QAction*> FActions;
    TTabbedToolBar* FRibbon = nullptr;
    TPageControl* FPageControl = nullptr;
    QMdiArea* FMdiArea = nullptr;
    QWidget* FRescuePage = nullptr;
    QWidget* FPnlTopMenu = nullptr;
    QToolButton* FBtnReserve = nullptr;
    QToolButton* FBtnTokubetu = nullptr;
    QComboBox* FSkinGallery = nullptr;
    TTabImages FTabImages{};
    std::array<int, 5> FPaceImages{{0, 1, 2, 3, 4}};
    bool FTabImagesSet = false;
    TSeason FSeason = TSeason::Snow;
    bool FPageHandlers = false;

    // Start and end
    bool FStarting = true;
    bool FFirstShown = false;
    bool FRescue = false;
    bool FNeedRealign = false;
    bool FWasConnectedAtClose = false;
    bool FNewVersionFound = false;
    bool FShowTabImage = true;
    bool FNoShowHint = false;
    bool FClosed = false;
    QTimer* FIdleTimer = nullptr;

    // Status bar
    QToolButton* FStatusTypeButton = nullptr;
    std::array<QLabel*, 6> FPanels{};
    QLabel* FLbAutoBackError = nullptr;
    bool FAllDataMode = false;
    QDateTime FLastTotalTime;
    bool FStatusTotalSuspended = false;

    // Hint, windows of later subsystems, exports
    QLabel* FHinmeiLabel = nullptr;
    QTimer* FHintTimer = nullptr;
    QPointer<QWidget> FCalculator;
    QPointer<QWidget> FSelecter;
    QPointer<QWidget> FMemo;
    std::array<QMenu*, 3> FExportMenus{};
    int FExportPopupIndex = 0;
};

// Shared routines that go through the main window.
void ShowHinmeiHint(QWidget* Control, int X, int Y, const QString& Text);
void JumpToMeisai(int DataNo);
