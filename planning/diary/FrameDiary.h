#pragma once
// The diary screen (screen kind 8, tab "日記"): one month as whole weeks of
// day cards. The user types a day's event, schedule memo and diary text
// into its card, opens the day editor for a larger view with the picture,
// moves through days and months with the date picker, the pager and the
// arrow keys, and jumps from a day's income or expense to the entry screens.
// The data and its saving live in TDiaryList; this class shows and forwards.
#include "DiaryCardView.h"
#include "DiaryList.h"
#include "FrameBase.h"
#include "LrpScreens.h"

#include <QDate>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class QAction;
class QDateEdit;
class QLabel;
class QToolBar;
class QMenu;
class QToolButton;
class QVBoxLayout;
class QTextEdit;
class TDatMod;
class TDiaryLayoutView;
class TDiaryRichToolbar;
enum class TDiaryItem;
#include "FormDiaryEdit.h"


enum TDiaryView { dvNone = 0, dvCalendar = 1, dvRolling = 2, dvScroll = 3, dvSingle = 4 };

class TFrameDiary : public TCommonSaveDBForm, public ILrpDiaryScreen {
    Q_OBJECT
public:
    TFrameDiary(TDatMod& dm, QWidget* owner, bool mdiChild);
    ~TFrameDiary() override;

    // ---- framework slots
    int FrameKind() const override { return 8; }
    bool CanPrint() override { return true; }
    // Pops up the print menu ("グリッド印刷", "絵日記印刷") there.
    void Print(int X, int Y) override;
    bool CanLeave() override;
    void FirstShowInit() override;
    void AfterFirstShow() override;
    void Reactivate() override;
    void Deactivate() override;
    void Reload() override;
    bool IsStale() const override;
    bool HasFailedUpdate() const override;
    bool SaveToDB() override;
    bool IsModified() override;
    void CancelUpdates() override;
    void SetBarFont() override;

    // ---- operations
    void LoadDiary();
    bool SaveDiary();
    void GoToDate(const QDate& date);
    // The picker's change, also after the program set it.
    void DTPickerChange();
    // Whether a typed picker text is a date in the program's format.
    static bool DTPickerPropertiesValidate(const QString& text);
    // A typed picker text: taken (and the screen moves) only when it is a date.
    bool SetPickerText(const QString& text);
    // -2 previous year, -1 previous month, 0 today, 1 next month, 2 next year.
    void PagerClick(int step);
    // Arrow keys over the cards; true when handled (the day left the month).
    bool GRVMeisaiKeyDown(int key);
    // Double-click on a card cell: "KARIGAKU", "KASIGAKU" or "THUMBNAIL".
    void CellDoubleClick(const QDate& day, const QString& field);
    // "編集ウインドウ", "取消", "簡易表示".
    void ActEditWindowExecute();
    void ActCancelExecute();
    void ActSpeedModeExecute();
    void ShowPopupImage();
    // The idle work, run at once (the zero timer runs it otherwise).
    void DoIdle();
    // Printing: the grid as shown, the picture diary, the memo-list report.
    void ActGridPrintExecute();
    void ActENikkiPrintExecute();
    void ActPrintExecute();
    QMenu* PrintMenu() const { return FPrintMenu; }

    // ---- what the report preview reads
    zk::ds::TClientDataSet* LrpDiaryListClt() override { return &FList.DiaryListClt; }
    IGridTableView* LrpCardView() override;
    QDate LrpStartDate() override { return StartDate(); }
    QDate LrpEndDate() override { return EndDate(); }
    QString LrpTitleText() override;
    QFont LrpGridFont() override;
    bool LrpPublicHoliday(const QDate& day) override;

    // ---- views, display items, format bar and pictures
    // Switches between the calendar and the layout views; nothing when the
    // kind is the one shown.
    void SetViewKind(TDiaryView kind);
    // The view actions: the pending edit posted, the rich text unbound
    // around the switch, the card widths computed again.
    void ActViewExecute(TDiaryView kind);
    // "表示項目": "行事", "画像", "日記", "収支" (calendar view only).
    void ActDisplayItemExecute(TDiaryItem item, bool checked);
    void SkinChanged(const TSkinInfo& skin) override;
    void RebindRichMemo();
    void UnbindRichMemo();
    void CalcCardWidth();
    // One step of the wheel: +1 the next day, -1 the previous one.
    void WheelStep(int steps);
    // "画像を開く", "画像をクリア", "クリア".
    void ActOpenPictureExecute();
    void ActClearPictureExecute();
    void ActClearExecute();
    // A picture file's bytes into the current day; false when they give no picture.
    bool StoreImageStream(const QByteArray& data);
    TDiaryRichToolbar* BarEdit() const { return FBarEdit; }
    TDiaryLayoutView* LayoutView() const { return FLayoutView; }
    const TDiaryVisibleRows& DisplayRows() const { return FRows; }
    bool RichBound() const;
    // The picture file chosen for "画像を開く"; the open dialog unless a test sets it.
    std::function<QString()> OnChoosePictureFile;

    // ---- state and controls, for the tests and the later views
    TDiaryList& List() { return FList; }
    zk::ds::TClientDataSet& DiaryListClt() { return FList.DiaryListClt; }
    TDiaryCardView* GrMeisai() const { return FGrMeisai; }
    QLabel* LbYearMonth() const { return FLbYearMonth; }
    QDateEdit* DTPicker() const { return FDTPicker; }
    QAction* Act(const QString& name) const;
    QDate CurrentDate() const { return FCurrentDate; }
    QDate StartDate() const { return FList.Days().StartDate; }
    QDate EndDate() const { return FList.Days().EndDate; }
    int Year() const { return FYear; }
    int Month() const { return FMonth; }
    int WeekCount() const { return FWeekCount; }
    bool NeedReload() const { return FNeedReload; }
    bool SpeedMode() const { return FSpeedMode; }
    TDiaryView ViewKind() const { return FViewKind; }
    TFormDiaryEdit* DiaryEdit() const { return FDiaryEdit; }
    TFormPopupImage* PopupImage() const { return FPopupImage; }
    bool IdlePending() const { return m_idle.isActive(); }
    // The jump to an entry screen (kind 1 income, 2 expense); the main
    // window's unless a test sets it.
    std::function<void(int kind, const QDate&)> OnJumpToEntryDate;
    // Runs the day editor modally; the framework's dialog run unless a test sets it.
    std::function<int(TFormDiaryEdit&)> OnShowDiaryEdit;

protected:
    void SetIniSection() override { SetIniSectionName(QStringLiteral("FrameDiary")); }
    void DoCreateForm() override;

private:
    void buildUi();
    void requestIdle();
    void syncPicker(const QDate& day);
    void afterScroll();
    void followPicture();
    void updateActions();
    void applyDisplayItems();
    void buildViewUi(QToolBar* bar, QVBoxLayout* v);
    bool selectDay(const QDate& day);
    void updateViewActions();
    void viewFocusChanged(QWidget* now);
    void editorStarted(QTextEdit* editor);
    void syncToolbar();
    void buildPrintActions();

    TDatMod& m_dm;
    TDiaryList FList;
    int FYear = 0, FMonth = 0;
    QDate FCurrentDate;
    TDiaryRange FRangeKind = drMonth;
    TDiaryView FViewKind = dvNone;
    int FWeekCount = 4;
    bool FNeedReload = false;
    bool FNeedToolbarSync = false;
    bool FNeedRebind = false;
    bool FSpeedMode = false;
    QString FDiaryFontName;
    int FDiaryFontSize = 9;
    TDiaryVisibleRows FRows;
    QPointer<TFormPopupImage> FPopupImage;
    QPointer<TFormDiaryEdit> FDiaryEdit;
    TDiaryCardView* FGrMeisai = nullptr;
    QLabel* FLbYearMonth = nullptr;
    QDateEdit* FDTPicker = nullptr;
    QTimer m_idle;
    bool m_pickerSync = false;
    bool m_firstLoadDone = false;
    TDiaryRichToolbar* FBarEdit = nullptr;
    TDiaryLayoutView* FLayoutView = nullptr;
    QToolButton* FBtnView = nullptr;
    QToolButton* FBtnItems = nullptr;
    QPointer<QTextEdit> FRichEditor;
    QMenu* FPrintMenu = nullptr;
    std::unique_ptr<IGridTableView> m_cardGridView;
};

// Registers the screen class for kind 8.
void RegisterFrameDiary(TDatMod& dm);
