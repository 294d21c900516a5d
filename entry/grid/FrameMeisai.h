#pragma once
// The journal-line grid that the entry screens embed: the header editors of
// the voucher above, the lines of the entry model in a grid, the totals in
// its footer; the row commands as actions of two lists. The decisions live
// in MeisaiGridRules and MeisaiLineCommands; this widget applies them.
#include "ComMod.h"
#include "DefineUnit.h"
#include "FrameMeisaiSub.h"
#include "MeisaiBandHeader.h"
#include "MeisaiGridRules.h"
#include "MeisaiGridSelecter.h"
#include "MeisaiGridView.h"
#include "MeisaiLineCommands.h"
#include "MeisaiTypes.h"
#include "MeisaiZeiCalc.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>

class QAction;
class QCheckBox;
class QMenu;
class QKeyEvent;
class QComboBox;
class QStyledItemDelegate;
class TDBGridColumn;
class QLineEdit;
class TDateEditHoliday;
class THimokuFieldLinks;
namespace zk::ds { class TField; }
class QLabel;
class QToolBar;
class QToolButton;
class QFrame;
class TDataSource;
class TMeisaiDatMod;
class TMyDBGrid;

class TFrameMeisai : public QWidget {
    Q_OBJECT
public:
    TFrameMeisai(TMeisaiDatMod& mod, QWidget* parent = nullptr);
    ~TFrameMeisai() override;

    // Binds the grid and the header editors to the model's datasets.
    void OnConnect();
    void OffConnect();
    // Lays the frame out for a style and page and shows the list's columns 0..inEndIndex.
    void PageVeiwSet(TDataStyle inDataStyle, TSyuSiIdo inSyuSiIdo, TToolBtnList& inToolBtnList, int inEndIndex);
    int VisibleColCount() const { return FPlacement.VisibleColCount; }
    const TMeisaiPlacement& Placement() const { return FPlacement; }
    int AutoAppendColumnID1() const { return FPlacement.AutoAppendColumnID[0]; }
    int AutoAppendColumnID2() const { return FPlacement.AutoAppendColumnID[1]; }
    int AutoAppendColumnID3() const { return FPlacement.AutoAppendColumnID[2]; }
    bool IsSelecterTarget() const;
    bool IsGridCanEdit() const;
    // The footer from the model's totals.
    void MeisaiSumShow();
    // The model recomputed its totals (its OnAfterMeisaiCalcSum comes here):
    // the footer, then OnMeisaiSumChange with the totals and OnMeisaiSagaku
    // with what the lines now hold per day and category against what they
    // held when loaded.
    void OnMeisaiNeedCalcSum(const TMeisaiGoukei& inMesaiGoukei);
    // The model's lines closed: the footer's amounts 0, no selection.
    void OnMeisaiAfterClosed();
    using TMeisaiCalcSumEvent = std::function<void(zk::Currency KariGoukei, zk::Currency KasiGoukei,
                                                   zk::Currency KingakuGoukei, zk::Currency ZeiGoukei,
                                                   const TCodeGakuArray& CodeGakuList)>;
    using TMeisaiSagakuEvent = std::function<void(const THyouGakuArray* SagakuArray)>;
    TMeisaiCalcSumEvent OnMeisaiSumChange;
    TMeisaiSagakuEvent OnMeisaiSagaku;
    void SetKouzaCaption(int inKouzaCode);
    // The automatic tax lines of the expense page's book setting.
    bool ZeiAutoData() const { return FMeisaiZeiCalc.ZeiAutoData(); }
    void SetZeiAutoData(bool v) { FMeisaiZeiCalc.SetZeiAutoData(v); }
    // Enabled state of the row commands (idle time).
    void UpdateLineCommands();
    // The key of the grid or an editor; true when consumed.
    // `inEditor`: the key was pressed in the cell's editor, which it closed.
    bool GridKeyAction(int key, Qt::KeyboardModifiers mods, bool inEditor = false);

    // ---- band headers and sizes
    // The view's name: the first part of every stored width's identifier.
    static QString ViewName() { return QStringLiteral("GRVMeisai"); }
    QString IniSection() const { return FIniSection; }
    void SetIniSection(const QString& v) { FIniSection = v; }
    bool MeisaiColChanging() const { return FMeisaiColChanging; }
    void SetMeisaiColChanging(bool v) { FMeisaiColChanging = v; }
    // Where widths are kept; the windows' settings store unless set. Not owned.
    void SetWidthStore(IColumnWidthStore* store) { FWidthStore = store; }
    // Every column's width from the store (nothing is written back meanwhile).
    void LoadSize();
    // Widths from the captions and sample texts, then stored.
    void DoSetSizeByFont();
    // Captions from the caption dictionary, the memo label too.
    void FramePaint();
    // The band headers (remembered values) shown or not.
    bool ControlBtn() const { return FControlBtn; }
    void SetControlBtn(bool v);
    TMeisaiBandHeader& BandHeader() { return *FBands; }
    // The look choice on the grid and its band headers (the look resources' choice at creation).
    void SetLook(TUseSkin skin);
    IFieldGridView& FieldGridView() { return FFieldView; }
    TMeisaiGridTableView& GridTableView() { return FTableView; }
    // ---- header editors
    // The six editors of the header panels, in THeaderEditor order.
    std::vector<QWidget*> HeaderEditors() const;
    QWidget* HeaderEditor(THeaderEditor e) const;
    QCheckBox& AutoPay() { return *FChkAutoPay; }
    void SetAutoPayEnabled(bool inEnabled);
    // A voucher was opened: its amount in the footer, the withdrawal editors by its automatic payment.
    void AfterOpenDepyou();
    // Without open lines a voucher style first makes a new voucher (OnNewReceipt).
    void CheckNewReceipt();
    // A line still being typed is posted when the user says so
    // ("データが編集中です。登録しますか？"), dropped otherwise.
    void IfMeisaiEditPost();
    // Owned by an entry screen: taking the focus then opens a voucher or a
    // first line (GridEntered). Another owner (the scheduled entries) only
    // puts a docked assistant away.
    bool EntryScreenOwner() const { return FEntryScreenOwner; }
    void SetEntryScreenOwner(bool v) { FEntryScreenOwner = v; }
    // The focus came into the grid from elsewhere in its window: for an
    // entry screen a voucher style without open lines makes a new voucher,
    // lines without any line get a first one unless the date is locked,
    // and the focused column is reported (OnEnterField).
    void GridEntered();
    // The screen's new-voucher action.
    std::function<void()> OnNewReceipt;
    // A header editor or a grid column was entered (sender, its field or null).
    std::function<void(QObject* sender, zk::ds::TField* field)> OnEnterField;
    std::function<void(QObject* sender)> OnDBEditClick;

    // ---- jump, move mode, pop-up
    // The current line's own screen (another page's or mode's line).
    void JumpExecute();
    // Switches the date-and-category move mode (saving first when it goes off).
    void MoveExecute();
    // The category column of an entry shown with children or in move mode; -1 does nothing.
    void SetHimokuColumnVisible(TToolBtnList& inToolBtnList, int inIndex, bool inHasChildren);
    QMenu& PopupMenu() { return *FPopup; }
    // The line's screen; JumpToMeisai when not set.
    std::function<void(int dataNo)> OnJump;
    std::function<void()> OnNeedRepaint;
    std::function<void()> OnShowSelecter;

    // ---- name columns, input method, assistant
    // Name, shop, person and memo columns leave the input method to the user.
    bool CodeMode() const { return FCodeMode; }
    void SetCodeMode(bool v);
    bool AlwaysShowEditor() const { return FAlwaysShowEditor; }
    // Re-applies the name-column set-up in own-list mode with editors always shown.
    void SetAlwaysShowEditor(bool v);
    bool AppendLeft() const { return FAppendLeft; }
    void SetAppendLeft(bool v) { FAppendLeft = v; }
    // The name columns become combos (20 rows, no button); in assistant
    // mode the editor option is showEditor, otherwise editors always show.
    void SetNameColumnsMode(bool assistantMode, bool showEditor);
    bool AssistantMode() const { return FAssistMode; }
    // The assistant window: hooking sets its two callbacks, null unhooks them.
    IMeisaiGridSelecter* TargetSelecter() const { return FTargetSelecter; }
    void SetTargetSelecter(IMeisaiGridSelecter* s);
    // What the assistant reads for an entry: the header editor it targets,
    // else the open cell's typed text or the focused cell's value.
    void GetAssistText(const TToolBtnRec* entry, QString& text);
    // A hint shown over the grid while it has no lines (empty: none).
    QString EmptyText() const;
    void SetEmptyText(const QString& text);
    bool EmptyTextShown() const;
    // Focuses the control that takes the assistant's current target (the
    // grid or a header editor); true when it has the focus afterwards.
    bool SetFocusSelecterTarget();
    // The first editable line, when no editable line has a value in `field`
    // yet; -1 otherwise (also while a line is being edited).
    int FirstEditableEmptyLine(const zk::ds::TField* field);
    // Moves the focus to an entry's column or header editor; true when the
    // focus had to move (or there is nowhere to move it).
    // In the automatic writing mode without sideways moves it first goes to
    // the first editable line while no editable line has a value in the
    // entry's field.
    bool SetSelecterItem(const TToolBtnRec* entry);
    // Pending assistant work, done at idle time: first the combo refill, then the search text.
    void ApplicationIdle();
    bool NeedComboSet() const { return FNeedComboSet; }
    bool NeedSelecterSet() const { return FNeedSelecterSet; }
    const QString& SearchText() const { return FSearchText; }
    // The assistant's choices, for the companion.
    std::function<void(QObject* sender, const QVariant& data)> OnSelecterSendData;
    // The list entry a column shows (its tag), or null.
    const TToolBtnRec* ColumnEntry(int column) const;

    // A band header was clicked (the remembered value of its entry goes into the line).
    std::function<void(int band)> OnBandHeaderClick;

    TFrameMeisai_Sub& FrMeisaiSub() { return FFrMeisai_Sub; }

    TMyDBGrid& Grid() { return *FGrid; }
    QAction* Action(const QString& name) const;
    QLabel& FootSum() { return *FLbFootSum; }
    QLabel& FootKari() { return *FBbLbKarigou; }
    QLabel& FootKasi() { return *FBbLbKasigou; }
    QLabel& FootNyu() { return *FLbFootNyu; }
    QFrame& PnlReceiptInfo() { return *FPnlReceipt; }
    QFrame& PnlCreditInfo() { return *FPnlCredit; }
    TMeisaiLineCommands& Commands() { return FCommands; }
    // The DATANOs of the selected rows in selection order (the current one without a selection).
    std::vector<int> SelectedDataNos() const;
    // Candidates of the assistant's list for Enter on a code column; none without an assistant.
    std::function<QStringList()> Candidates;
    std::function<void()> ApplyUpdateAction;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void makeActions();
    void drawCell(QPainter& p, const QRect& r, int column, bool selected);
    std::vector<TPasteColumn> pasteColumns() const;
    void guarded(const std::function<void()>& f);
    IColumnWidthStore& widthStore();
    void placeBands(TDataStyle inDataStyle, bool bandHeaders);
    void makeHeaderEditors();
    void layoutHeaderPanels(TDataStyle style, const TMeisaiHeaderPanels& h);
    bool headerEditorEvent(QWidget* w, QEvent* e);
    zk::ds::TField* headerEditorField(QWidget* w) const;
    void headerTextKeyUp(QLineEdit* edit);
    void applyColumnEditor(TDBGridColumn& col);
    void applyIme();
    bool columnImeOpen(int column) const;
    void columnEntered();
    void editorCreated(int column, QWidget* editor);
    void scheduleIdle();
    void commitEditor();
    // Whether the open cell editor's text may be written (an amount too
    // large is refused with its message and the editor stays as typed).
    bool editorTextAccepted(QWidget* editor, bool report = true);
    void moveCell(int step);
    bool editorKey(QWidget* editor, QKeyEvent* k);
    // A left press on the cells, before the grid moves its focus: the
    // multi-selection gestures. The release on the focused cell is the click.
    void gridMousePress(QMouseEvent* m);
    // An empty line list gets its first line (unless the date is locked),
    // its first shown column focused.
    void startFirstLine();
    void gridCellClick(QMouseEvent* m);
    // A left press on a column's title: the column takes the focus; the
    // current line stays.
    void gridTitlePress(int column, Qt::KeyboardModifiers mods);
    bool gridHasFocus() const;
    bool FEntryScreenOwner = false;
    bool FEntering = false;
    int FEntries = 0;  // how often the grid was entered
    bool FPressOnCell = false;
    // An editor's refused text being reported (no second message), and a
    // press refused for it (its release is not taken either).
    bool FRefusingEditor = false;
    bool FClickRefused = false;

    TMeisaiDatMod& FMod;
    TMeisaiLineCommands FCommands;
    TMeisaiZeiCalc FMeisaiZeiCalc;
    TMeisaiPlacement FPlacement;
    TFrameMeisai_Sub FFrMeisai_Sub;
    TDataSource* FMeisaiSrc = nullptr;
    TMyDBGrid* FGrid = nullptr;
    TMeisaiBandHeader* FBands = nullptr;
    TMeisaiFieldGridView FFieldView;
    TMeisaiGridTableView FTableView;
    IColumnWidthStore* FWidthStore = nullptr;
    std::unique_ptr<TSettingsWidthStore> FOwnWidthStore;
    QString FIniSection = QStringLiteral("FrameMeisai");
    bool FControlBtn = true;
    bool FBandHeadersOfStyle = true;
    QToolBar* FBar = nullptr;
    QFrame *FPnlReceipt = nullptr, *FPnlCredit = nullptr, *FPnlBikou = nullptr, *FPnlFooter = nullptr;
    QLabel *FLbReceiptDate = nullptr, *FLbShop = nullptr, *FLbCredit = nullptr, *FLbBikou = nullptr;
    QLabel *FLbPayDay = nullptr, *FLbPayKouza = nullptr;
    TDateEditHoliday *FEdDate = nullptr, *FEdPayDate = nullptr;
    QLineEdit *FEdShop = nullptr, *FEdKouza = nullptr, *FEdPayKouza = nullptr, *FEdHeadBikou = nullptr;
    QCheckBox* FChkAutoPay = nullptr;
    TDataSource *FHeaderSrc = nullptr, *FPaySrc = nullptr;
    std::unique_ptr<THimokuFieldLinks> FHeaderLinks, FPayLinks;
    QLabel *FLbFootSum = nullptr, *FLbFootNyu = nullptr, *FLbFootSyutu = nullptr, *FLbFootZei = nullptr;
    QLabel *FBbLbKarigou = nullptr, *FBbLbKasigou = nullptr, *FBbLbZeiKarigou = nullptr;
    QToolButton* FBtnTax = nullptr;
    TDataStyle FStyle = dsNon;
    TSyuSiIdo FPage = ssNon;
    bool FMeisaiColChanging = false;
    bool FCodeMode = false, FAlwaysShowEditor = false, FAppendLeft = false, FAssistMode = true;
    IMeisaiGridSelecter* FTargetSelecter = nullptr;
    bool FNeedComboSet = false, FNeedSelecterSet = false, FIdleQueued = false;
    bool FFieldChangeHooked = false;
    QPointer<QComboBox> FTargetComb;
    int FTargetCombColumn = -1;
    bool FSelecterItemMoving = false;
    QLabel* FEmptyLabel = nullptr;
    void updateEmptyText();
    // The open name combo's drop-down: its opening fills the list, its
    // closing drops a pending fill; our own fill does neither.
    QPointer<QComboBox> FPopupCombo;
    QPointer<QWidget> FPopupWindow;
    bool FComboFilling = false, FComboOpenFill = false;
    void comboPopupShown();
    void comboPopupHidden();
    QString FSearchText;
    TToolBtnList* FList = nullptr;
    QMenu* FPopup = nullptr;
    int FHimokuEntry = -1;
    bool FHimokuHasChildren = false;
    std::map<int, QStyledItemDelegate*> FEditorDelegates;
};
