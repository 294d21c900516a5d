#pragma once
// The input assistant window "入力支援": one per run, beside the lines of the
// attached screen. For the field being filled it offers a calendar, the
// choice grid, the category tree or the calculator keypad, and hands a
// choice back to the screen through OnSelecterSendData with the writing
// mode. Docked (a child of the main window with its own title strip),
// floating (a top-level tool window) or embedded (inside a dialog).
#include "CalendarModel.h"
#include "DatModSelecter.h"
#include "DefineUnit.h"
#include "FormBase.h"
#include "FrameBase.h"

#include <QDate>
#include <QElapsedTimer>
#include <QPointer>
#include <QRect>
#include <QVariant>

#include <functional>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QToolBar;
class QToolButton;
class QFrame;
class TDatMod;
class TFrameCalclater;
class TFrameFukuHinmei;
class TFrameHimokuSelecterTree;
class TFrameSelecterGird;
class TMyCalendar;
class TMyRegistryIniFile;
class TSelecterPages;
class TSelecterTitleStrip;
struct TStringListItem;
using TStringListItems = QList<TStringListItem>;

// One choice as the window hands it out.
struct TSelecterSendData {
    int Code = 0;
    QString Name;
    QVariant Value;
    TKakiKata Kakikata = kkAuto;
    THinmeiRec HinmeiRec;
    bool All = false;
    int Key = 0;
    Qt::KeyboardModifiers Shift;
};
Q_DECLARE_METATYPE(TSelecterSendData)

// The pages of the window.
enum TSelecterPage { spCalc, spCalender, spSelector, spTree, spOff };

// Fills a tool-button record; its button is none yet.
void SetToolBtnRec(TToolBtnRec& Rec, const QString& Name, TSelecterItem SelecterItem, TField* DisplayField,
                   TField* TargetField, QObject* TargetCtrl);

// A proposed rectangle fitted into a client area of that size.
QRect AdjustSelecterRectIn(const QRect& Proposed, const QSize& client);
// The top category codes a tree mode shows (tnNon: the given code).
std::vector<int> TopCodesOf(TTopNodeMode mode, int currentCode);

class TFormSelecter : public TCommonForm {
    Q_OBJECT
public:
    using TSelecterSendDataEvent = std::function<void(TFormSelecter& sender, const TSelecterSendData& data)>;
    using TAsistTextEvent = std::function<void(const TToolBtnRec* entry, QString& text)>;
    using TToolBtnClickEvent = std::function<void(TFormSelecter& sender, TToolBtnRec* entry)>;

    TFormSelecter(TDatMod& dm, TMyRegistryIniFile& settings, QWidget* parent = nullptr);
    ~TFormSelecter() override;
    void setVisible(bool visible) override;

    static TFormSelecter* Instance();

    TDatModSelecter& DatModSelecter() { return *FDatModSelecter; }
    TFrameSelecterGird* FrSelecter() const { return FFrSelecter; }
    TFrameFukuHinmei* FrFukuHinmei() const { return FFrFukuHinmei; }
    TFrameHimokuSelecterTree* FrTree() const { return FFrTree; }
    TFrameCalclater* FrCalclater() const { return FFrCalclater; }
    TMyCalendar* MyCalendar() const { return FMyCalendar; }

    // ---- the screen's link
    TSelecterSendDataEvent OnSelecterSendData;
    TToolBtnClickEvent OnToolBtnClick;
    void SetOnAsistText(TAsistTextEvent e) { FOnAsistText = std::move(e); }
    void SetOnCalcDateRange(TDateRangeEvent e) { FOnCalcDateRange = std::move(e); }
    void SetOnCalcDateGetudo(TDateGetudoEvent e) { FOnCalcDateGetudo = std::move(e); }
    void OnConnect(TCommonSelecterForm* Form);
    void OffConnect();
    TCommonSelecterForm* LinkForm() const { return FLinkForm; }
    bool NeedActivate() const { return FNeedActivate; }
    void SetToolBtnList(TToolBtnList& List, int StartIndex);
    TToolBtnRec* CurrentToolBtn() const { return FCurrentToolBtn; }
    TField* TargetField() const { return FTargetField; }
    TField* DisplayField() const { return FDisplayField; }
    TSelecterItem SelecterItem() const;
    bool Sending() const { return FSending; }
    bool ToolBtnClicking() const { return FToolBtnClicking; }
    // The item buttons ("項目" bar), in list order; the pin button last.
    const std::vector<QToolButton*>& ItemButtons() const { return FItemButtons; }

    // ---- pages and choices
    void SelecterSet(TToolBtnRec* ToolBtnRec, TMeisaiDatMod& MeisaiMod, TStringListItems* Items, bool NeedAsist,
                     const QString& SearchText);
    void ShowSelecterItem(TToolBtnRec* ToolBtnRec, TSyuSiIdo SyuSiIdo, int HimokuMode, int HimokuCode,
                          TDataStyle DataStyle);
    void ShowCurrentItem(TMeisaiDatMod& MeisaiMod);
    void ListSelecterSet(TSelecterItem Item, int HimokuCode, TTopNodeMode TopNodeMode, const QString& SearchText,
                         bool ForceRefresh, TStringListItems* Items);
    TTopNodeMode GetTopNodeMode() const;
    TTopNodeMode TopNodeMode() const { return FTopNodeMode; }
    void CalenderPageSet(TSelecterItem Item, int Nendo, int Getudo, const QDate& Date, const QDate& Start,
                         const QDate& End, int SimeBi, int SimeTuki, int NendoShift, int GetudoShift);
    void CalclaterPageSet();
    void DoSendValue(QObject* Sender, Qt::KeyboardModifiers Shift, int Key);
    void TreeNodeSendData(QObject* Sender, int Key, Qt::KeyboardModifiers Shift, PHimokuData Data);
    void ActAsistExecute();
    // The idle step: a pending list rebuild from the search box.
    void IdleWork();
    TSelecterPage ActivePage() const;
    void SetActivePage(TSelecterPage page);
    // The calendar's stored period (null dates when cleared).
    QDate CalendarStart() const { return FCalStart; }
    QDate CalendarEnd() const { return FCalEnd; }

    // ---- window operations
    // Force: shown also when the option to open by itself is off, and also
    // after the user closed it with its close button.
    void ShowSelecter(bool Force);
    void HideSelecter();
    // The close button: hidden until something asks for it by force (an
    // item button, the screen's セレクタ); opening by itself waits till then.
    void CloseByUser();
    bool ClosedByUser() const { return FClosedByUser; }
    void CloseSelecter();
    void AutoHideSelecter();
    void ResetSelecter();
    void ClearSelecterData();
    void LoadSetting() {}
    void SetCalenderDate(const QDate& Value);
    void SetHoliday();
    void SetEmbedMode(bool Value);
    bool EmbedMode() const { return FEmbedMode; }
    void PrepareEmbed();
    void ApplyFloating();
    void HideCaption();
    void ShowCaption();
    QRect AdjustSelecterRect(const QRect& Proposed) const;
    void FocusActivePage();
    bool Floating() const;
    bool Pinned() const;
    void SetFloating(bool v);
    void SetPinned(bool v);
    // The window that docks it (the main window); set at creation.
    QWidget* DockParent() const { return FDockParent; }
    // Sitting in its dock rather than floating or pinned elsewhere.
    bool Docked() const { return parentWidget() && parentWidget() == FDockParent; }
    void SetDockParent(QWidget* w) { FDockParent = w; }

    // ---- writing mode and switches
    TKakiKata KakiKata() const;
    void SetKakiKataAction(TKakiKata mode);
    bool Ikkatu() const;
    void SetIkkatu(bool v);
    bool Asist() const;
    void SetAsist(bool v);
    QAction* Action(const QString& name) const;
    // The display and input options (the dialog unless replaced).
    std::function<void(QWidget* owner)> RunOptionsDialog;
    // The hint shown at a point in read-only mode (a tool tip unless replaced).
    std::function<void(const QPoint& global, const QString& text)> ShowHint;

    // ---- settings
    void ReadSetting();
    void SaveSetting();

    // The sub-item dock "子項目".
    QFrame* PnlFukuHinmei() const { return FPnlFukuHinmei; }
    void ShowFukuHinmei();
    void AutoHideFukuHinmei();

protected:
    void SetIniSection() override;
    void DoCreateForm() override;
    void FormCreate() override;
    void DpiScaled(double scale) override;
    void SetBarFont() override;
    void CalcDispSize() override;
    void SkinChanged(const TSkinInfo& skin) override;
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void makeActions();
    void makeBars(QWidget* host);
    void SetCurrentToolBtn(bool keepTarget, TToolBtnRec* rec, TDataStyle style, TSyuSiIdo page);
    void setTarget(TToolBtnRec* rec);
    void pressButtonOf(const TToolBtnRec* rec);
    void ToolBtnClick(TToolBtnRec* rec);
    void ActReadExecute(TKakiKata mode);
    void KakiKataChange(TKakiKata& value);
    void NeedAsistChange(bool value);
    void SearchTextChange(QObject* sender, const QString& text);
    void SelecterItemChanged();
    void SendSelectedValue(QObject* Sender, Qt::KeyboardModifiers Shift, int Key);
    void sendTreeData(int code, const QString& name, int key, Qt::KeyboardModifiers shift);
    void TreeSourceSet(TSelecterItem Item, const QString& SearchText, TStringListItems* Items);
    void pageChanging(TSelecterPage from, TSelecterPage to);
    void storeBoundsToScreen();
    void applyScreenBounds();
    void readOnlyRefusal(bool byKey, const QPoint& at);
    void updateNavigator();
    void optionsExecute();
    void scheduleIdle();

    TDatMod& FDatMod;
    TMyRegistryIniFile& FSettings;
    std::unique_ptr<TDatModSelecter> FDatModSelecter;
    TFrameSelecterGird* FFrSelecter = nullptr;
    TFrameFukuHinmei* FFrFukuHinmei = nullptr;
    TFrameHimokuSelecterTree* FFrTree = nullptr;
    TFrameCalclater* FFrCalclater = nullptr;
    TMyCalendar* FMyCalendar = nullptr;
    TSelecterPages* FPageMain = nullptr;
    QFrame* FPnlFukuHinmei = nullptr;
    TSelecterTitleStrip* FPbTitle = nullptr;
    QToolBar *FBarMain = nullptr, *FBarNavi = nullptr, *FBarField = nullptr;
    QAction* FNaviItem = nullptr;
    std::vector<QToolButton*> FItemButtons;
    QActionGroup* FModeGroup = nullptr;
    QAction *FActRead = nullptr, *FActAuto = nullptr, *FActAppend = nullptr, *FActChange = nullptr,
            *FActFeed = nullptr, *FActIkkatu = nullptr, *FActAsist = nullptr, *FActFloating = nullptr,
            *FActPin = nullptr, *FActSettei = nullptr;
    QAction *FPinItem = nullptr, *FFloatingItem = nullptr;
    std::vector<QAction*> FNaviActions;

    QPointer<TCommonSelecterForm> FLinkForm;
    QPointer<QWidget> FDockParent;
    TField* FTargetField = nullptr;
    TField* FDisplayField = nullptr;
    TAsistTextEvent FOnAsistText;
    TDateRangeEvent FOnCalcDateRange;
    TDateGetudoEvent FOnCalcDateGetudo;
    TToolBtnRec* FCurrentToolBtn = nullptr;
    TToolBtnList* FToolBtnList = nullptr;
    QDate FCalStart, FCalEnd;
    int FCalNendo = 0, FCalGetudo = 0, FCalSimeBi = 0, FCalSimeTuki = 12, FCalNendoShift = 0, FCalGetudoShift = 0;
    int FHimokuCode = 0;
    bool FSending = false;
    bool FNeedActivate = false;
    bool FToolBtnClicking = false;
    bool FSetting = false;
    bool FEmbedMode = false;
    bool FClosedByUser = false;
    // Until then, a window that opened by itself under the pointer takes no
    // mouse press: the click of a double click meant for what it covers.
    QElapsedTimer FShownUnderPointer;
    bool FCaptionShown = true;
    TTopNodeMode FTopNodeMode = tnNon;
    bool FTopNodeChanged = true;
    bool FIdleQueued = false;
    bool FSwitchingPage = false;
};
