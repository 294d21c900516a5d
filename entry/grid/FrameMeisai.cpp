/*
 * Builds and runs a widget that edits the lines of TMeisaiDatMod in a grid, with header editors
 * above it and a remark and totals below. The constructor makes the controls and actions,
 * OnConnect gives the sources their data sets, and PageVeiwSet makes the columns and bands for a
 * style and page. Keys and clicks pass through eventFilter, which hands them to the grid, cell
 * editor or header handlers before the controls see them. Typed text reaches the attached
 * assistant later, from ApplicationIdle. FMeisaiColChanging marks width changes made by code, so
 * that they are not stored as the user's.
 */
#include "FrameMeisai.h"

#include "GridControl.h"

#include "ControlRoutines.h"

#include "ClientDataSet.h"
#include "FormSelecter.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "DataSetModel.h"
#include "DataSource.h"
#include "DataFormat.h"
#include "FieldDispInfo.h"
#include "DataUtility.h"
#include "DataUtilityHoliday.h"
#include "Field.h"
#include "MainForm.h"
#include "EditMod.h"
#include "HimokuFieldLinks.h"
#include "FormBase.h"
#include "MeisaiDatMod.h"
#include "Prompt.h"

#include <QScopedValueRollback>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QTimer>
#include <QMenu>
#include <QToolButton>
#include <QAbstractItemDelegate>
#include <QAbstractItemView>
#include <QLineEdit>
#include <QEvent>
#include <QHeaderView>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

using zk::ds::TClientDataSet;
using zk::ds::TDataSetState;

namespace {

// One row of the action table. The name becomes the object name by which Action() finds the
// action, so it has to match the names used in makeActions and the enabling code; a null shortcut
// means the action has none.
struct ActionDef {
    const char* name;
    const char16_t* caption;
    const char16_t* hint;
    const char16_t* category;
    const char* shortcut;
};

// The data-set actions, then the row actions, each list in its own category.
const ActionDef kActions[] = {
    {"DataSetInsert1", u"挿入", u"挿入", u"データセット", nullptr},
    {"DataSetDelete1", u"削除", u"削除", u"データセット", nullptr},
    {"DataSetPost1", u"登録", u"登録", u"データセット", nullptr},
    {"DataSetCancel1", u"取消", u"取り消し", u"データセット", nullptr},
    {"DataSetApplyUpdates1", u"保存", u"保存", u"データセット", nullptr},
    {"DataSetCancelUpdates1", u"全取消", u"全取消", u"データセット", nullptr},
    {"DataSetUndo1", u"元に戻す", u"元に戻す", u"データセット", nullptr},
    {"ActionJump", u"ｼﾞｬﾝﾌﾟ", u"修正可能な画面に移動します。", u"データセット", nullptr},
    {"ActMove", u"日付、費目修正モード", u"日付や費目を変更可能にします。", u"データセット", nullptr},
    {"ActTax", u"消費税", u"消費税", u"データセット", nullptr},
    {"ActShowSelecter", u"セレクタ", u"入力補助画面を表示します。", u"データセット", nullptr},
    {"BtnNewReceipt", u"新規レシート", u"新規レシート", u"データセット", nullptr},
    {"ActRecCopy", u"行コピー", u"行コピー", u"レコード操作", "Ctrl+C"},
    {"ActRecCut", u"行切り取り", u"行切り取り", u"レコード操作", "Ctrl+X"},
    {"ActRecInsertPaste", u"この位置に挿入貼り付け", u"この位置に挿入貼り付け", u"レコード操作", "Ctrl+V"},
    {"ActRecAppendPaste", u"最終行へ追加貼り付け", u"最終行へ追加貼り付け", u"レコード操作", nullptr},
    {"ActRecMultiSelect", u"連続選択(シフト+↓,コントロール+クリック)", u"連続選択(シフト+↓,コントロール+クリック)",
     u"レコード操作", nullptr},
    {"ActSelectAll", u"すべて選択", u"すべて選択", u"レコード操作", nullptr},
    {"ActShiftUp", u"上へずらす", u"上へずらす", u"レコード操作", nullptr},
    {"ActShiftDown", u"下へずらす", u"下へずらす", u"レコード操作", nullptr},
};

QLabel* label(const QString& text, QWidget* parent, const char* name)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

}  // namespace

// Builds the controls from top to bottom. FMeisaiColChanging is set for the whole of it, so column
// events raised while the grid is being set up neither store widths nor count as entering a
// column.
TFrameMeisai::TFrameMeisai(TMeisaiDatMod& mod, QWidget* parent)
    : QWidget(parent),
      FMod(mod),
      FCommands(mod),
      FGrid(new TMyDBGrid(this)),
      FFieldView(*FGrid, ViewName()),
      FTableView(*FGrid)
{
    setObjectName(QStringLiteral("FrameMeisai"));
    FMeisaiColChanging = true;
    FMeisaiZeiCalc.SetMeisaiMod(&mod);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    FBar = new QToolBar(this);
    FBar->setObjectName(QStringLiteral("BarMainControl"));
    v->addWidget(FBar);

    // The layout is made with the frame as its parent, which installs it on the frame; that is why
    // its pointer is not kept and is fetched again through layout().
    auto panel = [this](const char* name) {
        auto* f = new QFrame(this);
        f->setObjectName(QString::fromLatin1(name));
        new QHBoxLayout(f);
        f->layout()->setContentsMargins(4, 2, 4, 2);
        return f;
    };
    FPnlReceipt = panel("PnlReceiptInfo");
    FLbReceiptDate = label(QStringLiteral("日付"), FPnlReceipt, "LbReceiptDate");
    FLbShop = label(QStringLiteral("店名"), FPnlReceipt, "LbShop");
    FEdDate = new TDateEditHoliday(FPnlReceipt);
    FEdDate->setObjectName(QStringLiteral("DBEditDate"));
    FEdShop = new QLineEdit(FPnlReceipt);
    FEdShop->setObjectName(QStringLiteral("DBEditShop"));
    FPnlCredit = panel("PnlCreditInfo");
    FLbCredit = label(QStringLiteral("クレジット名"), FPnlCredit, "LbCredit");
    FEdKouza = new QLineEdit(FPnlCredit);
    FEdKouza->setObjectName(QStringLiteral("DBEditKouza"));
    FChkAutoPay = new QCheckBox(QStringLiteral("自動"), FPnlCredit);
    FChkAutoPay->setObjectName(QStringLiteral("DBCHBAutoPay"));
    FLbPayDay = label(QStringLiteral("引落日"), FPnlCredit, "LbPayDay");
    FEdPayDate = new TDateEditHoliday(FPnlCredit);
    FEdPayDate->setObjectName(QStringLiteral("DBEditPayDate"));
    FLbPayKouza = label(QStringLiteral("引落口座"), FPnlCredit, "LbPayKouza");
    FEdPayKouza = new QLineEdit(FPnlCredit);
    FEdPayKouza->setObjectName(QStringLiteral("DBEditPayKouza"));
    // Both panels start hidden and with empty layouts. layoutHeaderPanels fills them and
    // PageVeiwSet shows the ones its style needs.
    FPnlReceipt->hide();
    FPnlCredit->hide();
    v->addWidget(FPnlReceipt);
    v->addWidget(FPnlCredit);

    FMeisaiSrc = new TDataSource(this);
    FGrid->setObjectName(QStringLiteral("GRMeisai"));
    FBands = new TMeisaiBandHeader(*FGrid, this);
    v->addWidget(FBands);
    // An outside handler replaces the frame's own reaction to the click, it does not add to it.
    // The focus step after it runs in both cases, also when the handler has ended in a reported
    // error.
    FBands->OnBandHeaderClick = [this](int band) {
        if (OnBandHeaderClick) guarded([&] { OnBandHeaderClick(band); });
        else guarded([&] { FFrMeisai_Sub.GRVMeisaiBands0HeaderClick(band); });
        // Without a focused column the band's own column takes the focus.
        const TMeisaiBand& b = FBands->Band(band);
        if (!FGrid->currentIndex().isValid() && !b.Columns.empty() && FGrid->Model().rowCount() > 0)
            FGrid->SetSelectedIndex(b.Columns.front());
    };
    FFrMeisai_Sub.SetFrame(this, &FMod);
    // Only a band with exactly one column stores its width, as the width of that column. The key,
    // view name plus field name, is the one placeBands reads back.
    FBands->OnBandResized = [this](int band) {
        const TMeisaiBand& b = FBands->Band(band);
        if (FMeisaiColChanging || b.Columns.size() != 1) return;
        widthStore().WriteInteger(FIniSection, ViewName() + FGrid->Columns(b.Columns.front()).FieldName(),
                                  FBands->BandWidth(band));
    };
    FGrid->SetImeAuto(false);  // the input method follows this grid's own rules
    FGrid->OnColEnter = [this](TMyDBGrid&) { columnEntered(); };
    FGrid->OnEditorCreated = [this](TMyDBGrid&, int column, QWidget* editor) { editorCreated(column, editor); };
    FGrid->OnColumnResized = [this](TMyDBGrid&, int column) {
        FBands->update();
        if (!FMeisaiColChanging) SaveColumnWidth(FIniSection, FFieldView, column, widthStore());
    };
    FGrid->OnTitlePress = [this](TMyDBGrid&, int column, Qt::KeyboardModifiers mods) {
        gridTitlePress(column, mods);
    };
    // Focus that comes from another control of the window enters the grid;
    // coming back from another window, a drop-down list or the docked
    // assistant does not: the assistant takes the focus for the column it
    // shows, and entering again from it would hand the focus straight back.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        const auto inGrid = [this](const QWidget* w) { return w && (w == FGrid || FGrid->isAncestorOf(w)); };
        if (inGrid(now) && old && !inGrid(old) && old->window() == FGrid->window() &&
            !(FTargetSelecter && FTargetSelecter->Holds(old)))
            GridEntered();
    });
    FGrid->SetDataSource(FMeisaiSrc);
    // The filter sits on three widgets because their events arrive separately: keys at the grid,
    // mouse events on cells at its viewport, clicks on the row marks at the viewport of the
    // vertical header. eventFilter tells them apart by the object.
    FGrid->installEventFilter(this);
    FGrid->viewport()->installEventFilter(this);
    FGrid->verticalHeader()->viewport()->installEventFilter(this);
    // Several selected rows show their own totals; one row again the voucher's.
    FGrid->OnSelectionChanged = [this](TMyDBGrid&, int count) {
        FMod.SetNeedCalcSelectedRows(false);
        guarded([&] {
            if (count <= 1 && FMod.MeisaiClt.Active()) FMod.MeisaiCalcSum();
            MeisaiSumShow();
        });
    };
    FGrid->OnDrawColumnCell = [this](TMyDBGrid&, QPainter& p, const QRect& r, int column, TDBGridColumn&,
                                     TGridDrawState state) { drawCell(p, r, column, state & gdSelected); };
    v->addWidget(FGrid, 1);

    FPnlBikou = panel("PnlBikou");
    FLbBikou = label(QStringLiteral("備考"), FPnlBikou, "LbBikou");
    FEdHeadBikou = new QLineEdit(FPnlBikou);
    FEdHeadBikou->setObjectName(QStringLiteral("DBEditHeadBikou"));
    FPnlBikou->layout()->addWidget(FLbBikou);
    FPnlBikou->layout()->addWidget(FEdHeadBikou);
    v->addWidget(FPnlBikou);
    // Has to follow the last header editor, FEdHeadBikou, because it links and filters the editors
    // of both panels and the remark together.
    makeHeaderEditors();
    FPnlFooter = panel("PnlFooter");
    FLbFootSum = label(QStringLiteral("明細の合計"), FPnlFooter, "LbFootSum");
    FLbFootNyu = label(QStringLiteral("入金"), FPnlFooter, "LbFootNyu");
    FBbLbKarigou = label(QString(), FPnlFooter, "BbLbKarigou");
    FLbFootSyutu = label(QStringLiteral("出金"), FPnlFooter, "LbFootSyutu");
    FBbLbKasigou = label(QString(), FPnlFooter, "BbLbKasigou");
    FLbFootZei = label(QStringLiteral("（税合計）"), FPnlFooter, "LbFootZei");
    FBbLbZeiKarigou = label(QString(), FPnlFooter, "BbLbZeiKarigou");
    for (QLabel* l : {FLbFootSum, FLbFootNyu, FBbLbKarigou, FLbFootSyutu, FBbLbKasigou, FLbFootZei, FBbLbZeiKarigou})
        FPnlFooter->layout()->addWidget(l);
    v->addWidget(FPnlFooter);
    // The actions must exist before the tax button below, which takes ActTax as its default
    // action.
    makeActions();
    // The tax command's button sits in the footer beside the totals it changes.
    FBtnTax = new QToolButton(FPnlFooter);
    FBtnTax->setObjectName(QStringLiteral("BtnTax"));
    FBtnTax->setDefaultAction(Action(QStringLiteral("ActTax")));
    FBtnTax->setToolButtonStyle(Qt::ToolButtonTextOnly);
    FPnlFooter->layout()->addWidget(FBtnTax);
    FBtnTax->setVisible(false);
    if (TComMod* cm = TComMod::Instance()) SetLook(cm->UseSkins());
    // From here on a changed column width counts as the user's and is stored.
    FMeisaiColChanging = false;
}

void TFrameMeisai::SetLook(TUseSkin skin)
{
    TcxGridControl::SetGridLookAndFeel(*FGrid, skin, FBands);
}

TFrameMeisai::~TFrameMeisai() = default;

// Looks the action up by object name among all children. An unknown name gives null, so callers
// that use the result directly must pass a name from kActions.
QAction* TFrameMeisai::Action(const QString& name) const
{
    return findChild<QAction*>(name);
}

// Runs f as the outer edge of a user's command: EAbort ends it silently, a zk::Exception ends it
// with its message, anything else passes through. What f did before the throw stays done, and the
// code after the guarded call still runs, so callers must not assume that f succeeded.
void TFrameMeisai::guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (const zk::ds::EAbort&) {
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
}

// Makes the actions from the table first, then the pop-up, the bar and the handlers, all of which
// fetch them by name.
void TFrameMeisai::makeActions()
{
    for (const ActionDef& s : kActions) {
        auto* a = new QAction(QString::fromUtf16(s.caption), this);
        a->setObjectName(QString::fromLatin1(s.name));
        a->setToolTip(QString::fromUtf16(s.hint));
        a->setProperty("category", QString::fromUtf16(s.category));
        if (s.shortcut) {
            a->setShortcut(QKeySequence(QString::fromLatin1(s.shortcut)));
            // The shortcut works only while the focus is in this frame or one of its children, so
            // Ctrl+C, Ctrl+X and Ctrl+V stay free for the rest of the window. For this the action
            // must also be added to the frame, as done below.
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        addAction(a);
    }
    Action("ActMove")->setCheckable(true);
    Action("BtnNewReceipt")->setVisible(false);
    // The pop-up in its order; the bar's "操作" button drops it down.
    FPopup = new QMenu(this);
    FPopup->setObjectName(QStringLiteral("dxBarPopupMenu1"));
    for (const char* n : {"ActRecCut", "ActRecCopy", "ActRecInsertPaste", "ActRecAppendPaste", "ActRecMultiSelect",
                          "ActSelectAll", "", "ActShiftUp", "ActShiftDown", "", "ActMove"}) {
        // An empty name in the list stands for a separator.
        if (!*n) FPopup->addSeparator();
        else FPopup->addAction(Action(QString::fromLatin1(n)));
    }
    // The bar in its order.
    for (const char* n : {"ActShowSelecter", "BtnNewReceipt", "DataSetApplyUpdates1", "DataSetPost1", "DataSetInsert1",
                          "DataSetCancel1", "DataSetDelete1", "DataSetCancelUpdates1", "DataSetUndo1", "ActionJump"})
        FBar->addAction(Action(QString::fromLatin1(n)));
    auto* sousa = new QToolButton(FBar);
    sousa->setObjectName(QStringLiteral("BarBtnSousa"));
    sousa->setText(QStringLiteral("操作"));
    sousa->setMenu(FPopup);
    sousa->setPopupMode(QToolButton::InstantPopup);
    FBar->addWidget(sousa);
    FGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FGrid, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        commitEditor();  // the cell editor closes before the menu opens
        // The commands are enabled for the state after the editor has closed, so this comes after
        // commitEditor and before the menu shows.
        UpdateLineCommands();
        // For a scroll area Qt gives this position in viewport coordinates, so the viewport and
        // not the grid maps it to the screen.
        FPopup->popup(FGrid->viewport()->mapToGlobal(pos));
    });
    // Connects a named action to f inside guarded, so a command that throws ends in a message and
    // does not reach Qt's event loop. The connection keeps its own copy of f.
    auto on = [this](const char* n, std::function<void()> f) {
        connect(Action(QString::fromLatin1(n)), &QAction::triggered, this, [this, f] { guarded(f); });
    };
    on("DataSetInsert1", [this] { FCommands.InsertLine(); });
    on("DataSetDelete1", [this] {
        if (IsGridCanEdit() && FCommands.DeleteRows(SelectedDataNos())) FGrid->SelectedRows();
    });
    on("DataSetPost1", [this] {
        // In browse state there is nothing to post, so the command then does nothing.
        if (FMod.MeisaiClt.State() != TDataSetState::dsBrowse) FMod.MeisaiClt.Post();
    });
    on("DataSetCancel1", [this] { FMod.MeisaiClt.Cancel(); });
    on("DataSetApplyUpdates1", [this] { FCommands.Save(ApplyUpdateAction); });
    on("DataSetCancelUpdates1", [this] { FMod.CancelUpdates(); });
    on("DataSetUndo1", [this] { FMod.UndoExecute(); });
    on("ActTax", [this] { FCommands.CalcTax(FMeisaiZeiCalc); });
    on("ActRecCopy", [this] { FCommands.CopyRows(SelectedDataNos(), false); });
    on("ActRecCut", [this] { FCommands.CopyRows(SelectedDataNos(), true); });
    on("ActRecInsertPaste", [this] { FCommands.Paste(false, pasteColumns()); });
    on("ActRecAppendPaste", [this] { FCommands.Paste(true, pasteColumns()); });
    // Shifting works on the field of the focused column; without a focused column the command does
    // nothing.
    on("ActShiftUp", [this] {
        if (auto* f = FGrid->SelectedField()) FCommands.ShiftUp(f->FieldName());
    });
    on("ActSelectAll", [this] {
        // Multi-select mode is switched on before the rows are selected, and the totals are then
        // shown for the new selection.
        FGrid->SetMultiSelectMode(true);
        FGrid->SelectRows(0, FGrid->Model().rowCount() - 1);
        MeisaiSumShow();
    });
    on("ActionJump", [this] { JumpExecute(); });
    on("ActMove", [this] { MoveExecute(); });
    on("BtnNewReceipt", [this] {
        if (OnNewReceipt) OnNewReceipt();
    });
    on("ActShowSelecter", [this] {
        if (OnShowSelecter) OnShowSelecter();
    });
    on("ActShiftDown", [this] {
        if (auto* f = FGrid->SelectedField()) FCommands.ShiftDown(f->FieldName());
    });
}

// Describes the grid's columns for a paste, in grid order. Hidden columns, columns without a field
// and read-only ones are still listed, but with the flag false, so the list keeps one entry per
// grid column.
std::vector<TPasteColumn> TFrameMeisai::pasteColumns() const
{
    std::vector<TPasteColumn> c;
    for (int i = 0; i < FGrid->ColumnCount(); ++i) {
        const TDBGridColumn& col = FGrid->Columns(i);
        const zk::ds::TField* f = col.Field();
        c.push_back({col.FieldName(), col.Visible() && f && !f->ReadOnly()});
    }
    return c;
}

// Returns the DATANO of each selected row, or of the current line when no row is selected. The
// result is empty when the data set is closed or has no lines. Copy, cut and delete take their
// rows from here.
std::vector<int> TFrameMeisai::SelectedDataNos() const
{
    std::vector<int> out;
    TClientDataSet& lines = FMod.MeisaiClt;
    if (!lines.Active() || lines.IsEmpty()) return out;
    std::vector<int> rows = FGrid->SelectedRows().Rows();
    if (rows.empty()) return {lines.FieldByName(QStringLiteral("DATANO")).AsInteger()};
    TClientDataSet c;
    // The clone has a cursor of its own, so reading the selected rows does not move the line the
    // user is on or disturb an edit there.
    c.CloneCursor(lines);
    for (int r : rows) {
        // Grid rows count from 0 and record numbers from 1: row 0 is record 1.
        c.SetRecNo(r + 1);
        out.push_back(c.FieldByName(QStringLiteral("DATANO")).AsInteger());
    }
    return out;
}

// Gives the three sources their data sets and brings the assistant mode of the name columns back,
// with the user's setting for open editors. It may run again after OffConnect.
void TFrameMeisai::OnConnect()
{
    FMeisaiSrc->SetDataSet(&FMod.MeisaiClt);
    FPaySrc->SetDataSet(&FMod.MeisaiPayClt);
    FHeaderSrc->SetDataSet(&FMod.SiwakeHeaderClt);
    SetNameColumnsMode(true, CommonState().AlwaysShowEditor());
    if (!FFieldChangeHooked) {
        // The remembered values follow every field change of the lines.
        FFieldChangeHooked = true;
        // The earlier handler is kept and called first. The flag above lets this happen once: a
        // second connect would otherwise wrap the wrapper and save each value twice.
        auto before = FMod.OnMeisaiFieldChange;
        FMod.OnMeisaiFieldChange = [this, before](TField& f) {
            if (before) before(f);
            FFrMeisai_Sub.SaveOldValue(f);
        };
    }
}

// Drops the waiting searches before the sources let go of their data sets. An idle call that is
// already queued then finds both flags false and does nothing.
void TFrameMeisai::OffConnect()
{
    FNeedComboSet = FNeedSelecterSet = false;
    FTargetComb = nullptr;
    FSearchText.clear();
    FMeisaiSrc->SetDataSet(nullptr);
    FPaySrc->SetDataSet(nullptr);
    FHeaderSrc->SetDataSet(nullptr);
}

// Links the header editors to two data sets: FHeaderLinks to the header, FPayLinks to the payment
// record. Both have a RECDATE field, so the date and the pay date differ by their source and not
// by name. headerEditorField repeats this mapping and must change with it.
void TFrameMeisai::makeHeaderEditors()
{
    FHeaderSrc = new TDataSource(this);
    FPaySrc = new TDataSource(this);
    FHeaderLinks = std::make_unique<THimokuFieldLinks>(FHeaderSrc, QStringLiteral("DATANO"));
    FPayLinks = std::make_unique<THimokuFieldLinks>(FPaySrc, QStringLiteral("DATANO"));
    FHeaderLinks->AddDate(FEdDate, QStringLiteral("RECDATE"));
    FHeaderLinks->AddEdit(FEdShop, QStringLiteral("ShopName"));
    FHeaderLinks->AddEdit(FEdKouza, QStringLiteral("HIMOKUCODE"));
    FHeaderLinks->AddCheck(FChkAutoPay, QStringLiteral("AutoPay"));
    FHeaderLinks->AddEdit(FEdHeadBikou, QStringLiteral("BIKOU"));
    FPayLinks->AddDate(FEdPayDate, QStringLiteral("RECDATE"));
    FPayLinks->AddEdit(FEdPayKouza, QStringLiteral("KASICODE"));
    // Dates keep the input method closed; the texts leave it to the user.
    for (TDateEditHoliday* d : {FEdDate, FEdPayDate}) {
        d->setInputMethodHints(Qt::ImhPreferLatin);
        d->setSpecialValueText(QStringLiteral(" "));  // no date: blank, not the earliest day
    }
    for (QWidget* w : HeaderEditors()) w->installEventFilter(this);
    // A date editor's keys reach its inner text first.
    for (QWidget* d : {static_cast<QWidget*>(FEdDate), static_cast<QWidget*>(FEdPayDate)})
        if (auto* inner = d->findChild<QLineEdit*>()) inner->installEventFilter(this);
    // toggled also fires when code changes the box, so the payment editors follow a value loaded
    // from the data as well as a click.
    connect(FChkAutoPay, &QCheckBox::toggled, this, [this](bool on) { SetAutoPayEnabled(on); });
}

// The editors whose events go to headerEditorEvent. The automatic-payment check box is not among
// them and keeps its normal key handling.
std::vector<QWidget*> TFrameMeisai::HeaderEditors() const
{
    return {FEdDate, FEdShop, FEdKouza, FEdPayDate, FEdPayKouza, FEdHeadBikou};
}

// Values without an editor, such as Grid and Stay, give null. headerEditorEvent relies on this: a
// null target leaves the focus where it is.
QWidget* TFrameMeisai::HeaderEditor(THeaderEditor e) const
{
    switch (e) {
    case THeaderEditor::Date: return FEdDate;
    case THeaderEditor::Shop: return FEdShop;
    case THeaderEditor::Kouza: return FEdKouza;
    case THeaderEditor::PayDate: return FEdPayDate;
    case THeaderEditor::PayKouza: return FEdPayKouza;
    case THeaderEditor::HeadBikou: return FEdHeadBikou;
    default: return nullptr;
    }
}

void TFrameMeisai::SetAutoPayEnabled(bool inEnabled)
{
    for (QWidget* w : {static_cast<QWidget*>(FLbPayDay), static_cast<QWidget*>(FEdPayDate),
                       static_cast<QWidget*>(FLbPayKouza), static_cast<QWidget*>(FEdPayKouza)})
        w->setEnabled(inEnabled);
}

// Asks the owner for a new receipt when the lines are not open yet. The normal style has no
// receipt to start, so nothing happens there.
void TFrameMeisai::CheckNewReceipt()
{
    if (!FMod.MeisaiClt.Active() && FStyle != dsNormal && OnNewReceipt) OnNewReceipt();
}

// Settles an edit that is still open: yes posts the line, no cancels it. A data set in browse
// state needs no question. A post that fails is reported by guarded, so a caller that needs the
// line settled has to look at the state afterwards.
void TFrameMeisai::IfMeisaiEditPost()
{
    TClientDataSet* ds = FMeisaiSrc->DataSet();
    if (!ds || !ds->Active()) return;
    // What the open cell holds belongs to the line being asked about.
    commitEditor();
    // The state is read only after the cell editor was committed, since writing the cell's text
    // can be what starts the edit.
    const TDataSetState state = ds->State();
    if (state != TDataSetState::dsEdit && state != TDataSetState::dsInsert) return;
    guarded([&] {
        if (zk::confirmYesNo(QStringLiteral("データが編集中です。登録しますか？"))) ds->Post();
        else ds->Cancel();
    });
}

// The cell editor is a child of the grid, so the grid counts as focused while a cell is being
// edited.
bool TFrameMeisai::gridHasFocus() const
{
    const QWidget* w = QApplication::focusWidget();
    return w && (w == FGrid || FGrid->isAncestorOf(w));
}

// Runs when the focus enters the grid from another control. It may ask for a new receipt, starts
// the first line of an empty list and reports the focused column to the owner. Calls made while it
// is still running return at once, because these steps can move the focus themselves.
void TFrameMeisai::GridEntered()
{
    if (FEntering) return;
    // Counted before the owner check, so gridTitlePress can tell whether its setFocus has led
    // here.
    ++FEntries;
    // A frame that does not own the entry screen starts no lines; it only puts a docked assistant
    // away.
    if (!FEntryScreenOwner) {
        if (FTargetSelecter && FTargetSelecter->Docked()) FTargetSelecter->HideSelecter();
        return;
    }
    // The guard value is restored on leaving the method, also when an exception passes through.
    const QScopedValueRollback<bool> entering(FEntering, true);
    guarded([&] {
        CheckNewReceipt();
        TClientDataSet& l = FMod.MeisaiClt;
        if (l.Active() && l.IsEmpty() && l.State() == TDataSetState::dsBrowse) {
            startFirstLine();
            FMod.SetNeedCalcSelectedRows(false);
        }
        const int c = FGrid->SelectedIndex();
        if (c >= 0 && FGrid->Columns(c).Visible() && OnEnterField)
            if (zk::ds::TField* f = FGrid->Columns(c).Field()) OnEnterField(FGrid, f);
    });
}

// Handles a press on a column title. With lines present the modifiers decide on the selection:
// none ends multi-select, Ctrl starts it with the focused row, Shift starts it the same way only
// when it is not on yet. The pressed column then takes the focus.
void TFrameMeisai::gridTitlePress(int column, Qt::KeyboardModifiers mods)
{
    TClientDataSet& l = FMod.MeisaiClt;
    const bool noLines = !l.Active() || l.IsEmpty();
    // The press takes the focus into the grid, which enters it; an empty
    // grid is entered all the same (once) when the focus was there already.
    const int entries = FEntries;
    if (!gridHasFocus()) FGrid->setFocus(Qt::MouseFocusReason);
    // An unchanged count means that setFocus did not enter the grid, so it is entered here; a
    // changed one means it was, and a second entry would repeat its questions.
    if (noLines && FEntries == entries) GridEntered();
    if (!noLines) {
        const QModelIndex cur = FGrid->currentIndex();
        if (mods & Qt::ControlModifier) {
            FGrid->SetMultiSelectMode(true);
            if (cur.isValid()) FGrid->SelectRows(cur.row(), cur.row());
        } else if (!(mods & Qt::ShiftModifier)) {
            FGrid->SetMultiSelectMode(false);
        } else if (!FGrid->MultiSelectMode()) {
            FGrid->SetMultiSelectMode(true);
            if (cur.isValid()) FGrid->SelectRows(cur.row(), cur.row());
        }
    }
    // The pressed column takes the focus on the line that has it.
    if (FGrid->Columns(column).Visible()) FGrid->SetSelectedIndex(column);
}

// Returns the field behind a header editor, or null when its data set is closed, the field does
// not exist or the widget is no header editor.
zk::ds::TField* TFrameMeisai::headerEditorField(QWidget* w) const
{
    TClientDataSet& h = FMod.SiwakeHeaderClt;
    TClientDataSet& p = FMod.MeisaiPayClt;
    auto find = [](TClientDataSet& ds, const char* n) { return ds.Active() ? ds.FindField(QLatin1String(n)) : nullptr; };
    if (w == FEdDate) return find(h, "RECDATE");
    if (w == FEdShop) return find(h, "ShopName");
    if (w == FEdKouza) return find(h, "HIMOKUCODE");
    if (w == FEdHeadBikou) return find(h, "BIKOU");
    if (w == FEdPayDate) return find(p, "RECDATE");
    if (w == FEdPayKouza) return find(p, "KASICODE");
    return nullptr;
}

// Handles the events of one header editor. Apart from Return, which is taken, it returns false, so
// the editor still does its own work with the event. For a date editor w is the editor itself,
// even when the key came from its inner text.
bool TFrameMeisai::headerEditorEvent(QWidget* w, QEvent* e)
{
    THeaderEditor which = THeaderEditor::Stay;
    // Finds the editor's place in the order by comparing widgets, which covers the enum values
    // from 0 to HeadBikou. Without a match it remains Stay.
    for (int i = 0; i <= int(THeaderEditor::HeadBikou); ++i)
        if (HeaderEditor(THeaderEditor(i)) == w) which = THeaderEditor(i);
    switch (e->type()) {
    case QEvent::FocusIn:
        guarded([&] {
            CheckNewReceipt();
            if (OnEnterField) OnEnterField(w, headerEditorField(w));
        });
        return false;
    case QEvent::MouseButtonPress:
        if (OnDBEditClick) OnDBEditClick(w);
        return false;
    case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
        // Return moves to the next editor for this layout, with or without the shop. Behind the
        // last one the focus goes to the first column of the grid.
        const THeaderEditor next = MeisaiHeaderNextEditor(which, FMod.UseShop());
        if (next == THeaderEditor::Grid) {
            FGrid->setFocus();
            if (FGrid->ColumnCount() > 0) FGrid->SetSelectedIndex(0);
        } else if (QWidget* n = HeaderEditor(next)) {
            n->setFocus();
        }
        return true;
    }
    case QEvent::KeyRelease:
        // On release the key has already changed the text, so the assistant gets the text as it
        // now stands.
        if (w == FEdKouza || w == FEdShop || w == FEdPayKouza) headerTextKeyUp(static_cast<QLineEdit*>(w));
        return false;
    default:
        return false;
    }
}

// Lays the header editors out anew for a style, then sets which of them show. The date and its
// label change panels: the prepaid style has them beside the credit name, the others beside the
// shop.
void TFrameMeisai::layoutHeaderPanels(TDataStyle style, const TMeisaiHeaderPanels& h)
{
    // g between a label and its editor, 3g between groups.
    const int g = 4;
    auto lay = [g](QFrame* panel, const std::vector<std::vector<QWidget*>>& groups) {
        auto* l = static_cast<QHBoxLayout*>(panel->layout());
        while (l->count() > 0) delete l->takeAt(0);
        bool first = true;
        for (const auto& group : groups) {
            if (!first) l->addSpacing(3 * g);
            first = false;
            bool firstInGroup = true;
            for (QWidget* w : group) {
                if (!firstInGroup) l->addSpacing(g);
                firstInGroup = false;
                // setParent hides the widget it moves; the setVisible calls at the end of the
                // method bring it back where the style needs it.
                if (w->parentWidget() != panel) w->setParent(panel);
                l->addWidget(w);
            }
        }
        l->addStretch();
    };
    if (style == dsPrePayed) {
        lay(FPnlCredit, {{FLbCredit, FEdKouza}, {FLbReceiptDate, FEdDate}});
        lay(FPnlReceipt, {{FLbShop, FEdShop}});
    } else {
        lay(FPnlReceipt, {{FLbReceiptDate, FEdDate}, {FLbShop, FEdShop}});
        lay(FPnlCredit, {{FLbCredit, FEdKouza}, {FChkAutoPay}, {FLbPayDay, FEdPayDate}, {FLbPayKouza, FEdPayKouza}});
    }
    // The payment editors show only for a bill, and there only if the header rules allow it.
    const bool autoPay = style == dsBill && h.AutoPayVisible;
    for (QWidget* w : {static_cast<QWidget*>(FChkAutoPay), static_cast<QWidget*>(FLbPayDay),
                       static_cast<QWidget*>(FEdPayDate), static_cast<QWidget*>(FLbPayKouza),
                       static_cast<QWidget*>(FEdPayKouza)})
        w->setVisible(autoPay);
    const bool date = style == dsReceipt || style == dsPrePayed;
    FLbReceiptDate->setVisible(date);
    FEdDate->setVisible(date);
    // A receipt follows the header rules, the prepaid style has no shop, and the remaining styles
    // keep it.
    const bool shop = style == dsReceipt ? h.ShopVisible : style != dsPrePayed;
    FLbShop->setVisible(shop);
    FEdShop->setVisible(shop);
}

bool TFrameMeisai::IsSelecterTarget() const
{
    return FMod.DataStyle() != dsReserve;
}

// Tells whether the current line may be changed. A closed or empty data set, a missing CanEdit
// field and a null value in it all count as editable; only a value that reads as false locks the
// line.
bool TFrameMeisai::IsGridCanEdit() const
{
    TClientDataSet& l = FMod.MeisaiClt;
    if (!l.Active() || l.IsEmpty()) return true;
    const zk::ds::TField* f = l.FindField(QStringLiteral("CanEdit"));
    return !f || f->IsNull() || f->Value().toBool();
}

// Rebuilds the frame for a style and page: panels and captions first, then the columns, then
// bands, input method and totals. The bands need the finished columns, because they address them
// by position.
void TFrameMeisai::PageVeiwSet(TDataStyle inDataStyle, TSyuSiIdo inSyuSiIdo, TToolBtnList& list, int inEndIndex)
{
    FStyle = inDataStyle;
    FPage = inSyuSiIdo;
    const TMeisaiHeaderPanels h =
        MeisaiHeaderPanels(inDataStyle, inSyuSiIdo, FMod.UseShop(), GetFieldCaption(QStringLiteral("ShopName")));
    auto apply = [](QWidget* w, TPanelShow s) {
        if (s != TPanelShow::Unchanged) w->setVisible(s == TPanelShow::Shown);
    };
    apply(FPnlReceipt, h.Receipt);
    apply(FPnlCredit, h.Credit);
    apply(FPnlBikou, h.Bikou);
    if (!h.CreditCaption.isEmpty()) FLbCredit->setText(h.CreditCaption);
    if (!h.ShopCaption.isEmpty()) FLbShop->setText(h.ShopCaption);
    if (!h.ReceiptDateCaption.isEmpty()) FLbReceiptDate->setText(h.ReceiptDateCaption);
    layoutHeaderPanels(inDataStyle, h);
    Action("ActMove")->setVisible(h.MoveActionVisible);
    Action("ActionJump")->setVisible(h.JumpVisible);

    // Set while the columns are made, so their new widths are not saved and no column counts as
    // entered. The Reset object clears it again on any way out, also by an exception.
    FMeisaiColChanging = true;
    struct Reset {
        bool& b;
        ~Reset() { b = false; }
    } reset{FMeisaiColChanging};
    // Only the address is kept. ColumnEntry and MoveExecute read the list later, so the caller's
    // list has to live until the next call sets another one.
    FList = &list;
    FPlacement = PlaceMeisaiColumns(list, inEndIndex, inDataStyle, FMod.UseQuantity(), FMod.MeisaiClt);
    FGrid->ClearColumns();
    for (const TMeisaiPlacedColumn& c : FPlacement.Columns) {
        TDBGridColumn& col = FGrid->AddColumn(c.FieldName);
        col.SetTitleCaption(c.Caption);
        // Dates and names need more room than the grid's default.
        const zk::ds::TField* f = FMod.MeisaiClt.FindField(c.FieldName);
        if (f && f->DataType() == zk::ds::TFieldType::ftDate) col.SetWidth(std::max(col.Width(), 96));
        if (IsMeisaiNameColumn(c.FieldName)) {
            col.SetWidth(std::max(col.Width(), 110));
            col.SetAlignment(Qt::AlignLeft);  // codes are shown and typed as names
        }
        applyColumnEditor(col);
        // Marks the entry as belonging to the grid; GetAssistText uses this to tell it from an
        // entry that has a control of its own.
        list[size_t(c.EntryIndex)].TargetCtrl = FGrid;
    }
    if (FPlacement.Columns.empty()) FGrid->ClearColumns();
    placeBands(inDataStyle, h.BandHeaders);
    applyIme();
    MeisaiSumShow();
}

// A store given from outside comes first. Otherwise the frame makes its own over the form settings
// at the first use and keeps it.
IColumnWidthStore& TFrameMeisai::widthStore()
{
    if (FWidthStore) return *FWidthStore;
    if (!FOwnWidthStore) FOwnWidthStore = std::make_unique<TSettingsWidthStore>(TCommonForm::FormSettings());
    return *FOwnWidthStore;
}

// Assigns the new columns to their bands and sets their widths. Column i of the grid is column i
// of FPlacement, so one index serves both, and this must run right after the columns were made
// from the placement.
void TFrameMeisai::placeBands(TDataStyle inDataStyle, bool bandHeaders)
{
    FBands->Reset();
    FFrMeisai_Sub.Clear();
    // The columns are made anew for each style: one whose width the user
    // never set takes what its caption and sample text need in the grid's
    // font (an amount column eight digits), not the grid's default width.
    SetColumnWidths(FFieldView, 1);
    // A width read for the first time is written with its default: all of
    // them at once.
    TColumnWidthWrites writes(widthStore());
    for (size_t i = 0; i < FPlacement.Columns.size(); ++i) {
        const TMeisaiPlacedColumn& c = FPlacement.Columns[i];
        TDBGridColumn& col = FGrid->Columns(int(i));
        // The tag links the column to its entry in the button list. ColumnEntry and
        // SetHimokuColumnVisible find columns by it.
        col.SetTag(c.EntryIndex);
        TMeisaiBand& b = FBands->Band(c.Band);
        b.Visible = true;
        b.Columns.push_back(int(i));
        // The reserve style gets no slots for remembered values and keeps the default tag and
        // alignment of its bands.
        if (inDataStyle != dsReserve) {
            FFrMeisai_Sub.SetSlot(c.EntryIndex, c.Band, FMod.MeisaiClt.FindField(c.FieldName));
            b.Tag = c.EntryIndex;
            b.Alignment = c.RightAligned ? Qt::AlignRight : Qt::AlignLeft;
        }
        // A stored width wins. The width measured above is only the default for a column that has
        // none yet.
        col.SetWidth(widthStore().ReadInteger(FIniSection, ViewName() + c.FieldName, col.Width()));
    }
    writes.Commit();
    for (int b : FPlacement.FixedBands) FBands->Band(b).Fixed = true;
    // The columns of the fixed bands at the left end stay in place when the grid scrolls sideways.
    int frozen = 0;
    // Counts fixed columns from the left and stops at the first free one: fixed, fixed, free,
    // fixed gives 2.
    while (frozen < int(FPlacement.Columns.size()) && FBands->Band(FPlacement.Columns[size_t(frozen)].Band).Fixed)
        ++frozen;
    FGrid->SetFrozenColumns(frozen);
    FBandHeadersOfStyle = bandHeaders;
    // The button needs both the user's wish and a style with band headers. The style's part is
    // remembered, so that SetControlBtn can decide again without a rebuild.
    FBands->SetControlBtn(FControlBtn && bandHeaders);
    FGrid->SetLeftCol(0);
}

void TFrameMeisai::SetControlBtn(bool v)
{
    FControlBtn = v;
    FBands->SetControlBtn(v && FBandHeadersOfStyle);
}

void TFrameMeisai::LoadSize()
{
    // Loading sets widths by code; with the flag set they are not written straight back one column
    // at a time.
    FMeisaiColChanging = true;
    struct Reset {
        bool& b;
        ~Reset() { b = false; }
    } reset{FMeisaiColChanging};
    LoadColumnWidths(FIniSection, FFieldView, widthStore());
    FBands->update();
}

void TFrameMeisai::DoSetSizeByFont()
{
    {
        // The flag holds only for this inner block. The measured widths are then saved below in
        // one call instead of once for each resized column.
        FMeisaiColChanging = true;
        struct Reset {
            bool& b;
            ~Reset() { b = false; }
        } reset{FMeisaiColChanging};
        SetColumnWidths(FFieldView, 1);
    }
    SaveColumnWidths(FIniSection, FFieldView, widthStore());
    FBands->update();
}

void TFrameMeisai::FramePaint()
{
    SetColumnCaptions(FFieldView);
    // An empty caption leaves the label's present text alone.
    const QString bikou = GetFieldCaption(QStringLiteral("BIKOU"));
    if (!bikou.isEmpty())
        FLbBikou->setText(bikou);
}

// Fills the footer from one of two sources: the totals kept by FMod, or sums over the selected
// rows when more than one is selected. With rows of 100, 200 and 300 and the first two selected,
// an amount shows 300.
void TFrameMeisai::MeisaiSumShow()
{
    TMeisaiFooter f = MeisaiFooterLayout(FStyle, FPage);
    const TMeisaiGoukei& g = FMod.MeisaiGoukei();
    const bool multi = FGrid->SelectedRows().Count() > 1;
    zk::Currency kari = g.KariGoukei, kasi = g.KasiGoukei, gaku = g.KingakuGoukei;
    if (multi) {
        kari = kasi = gaku = zk::Currency();
        TClientDataSet c;
        // The sums are read through a clone, so the user's own line does not move.
        c.CloneCursor(FMod.MeisaiClt);
        auto add = [&c](const char* n, zk::Currency& sum) {
            const zk::ds::TField* f = c.FindField(QLatin1String(n));
            // A missing field or an empty amount adds nothing.
            if (f && !f->IsNull()) sum = sum + f->Value().value<zk::Currency>();
        };
        for (int r : FGrid->SelectedRows().Rows()) {
            c.SetRecNo(r + 1);
            add("KariGaku", kari);
            add("KasiGaku", kasi);
            add("KINGAKU", gaku);
        }
    }
    // Puts captions and amounts into f. The tax total is passed as zero for a multiple selection,
    // since only the totals of all lines include one.
    SetMeisaiSumInfo(f, FStyle, FPage, multi, FPage == ssDeru && !multi, kari, kasi, gaku,
                     multi ? zk::Currency() : g.ZeiGoukei);
    FLbFootSum->setVisible(f.FootSum);
    FLbFootSum->setText(f.FootSumCaption);
    FLbFootNyu->setVisible(f.FootNyu);
    FLbFootSyutu->setVisible(f.FootSyutu);
    FBbLbKasigou->setVisible(f.Kasigou);
    FLbFootZei->setVisible(f.Zei);
    FBbLbZeiKarigou->setVisible(f.Zei);
    FBbLbKarigou->setText(zk::ds::FormatCurrency(QStringLiteral(",0.;-,0."), f.KariAmount));
    FBbLbKasigou->setText(zk::ds::FormatCurrency(QStringLiteral(",0.;-,0."), f.KasiAmount));
    FBbLbZeiKarigou->setText(zk::ds::FormatCurrency(QStringLiteral(",0.;-,0."), f.ZeiAmount));
    // The footer button has its own visibility besides that of its action, so both are set.
    Action("ActTax")->setVisible(f.BtnTax);
    FBtnTax->setVisible(f.BtnTax);
}

// Passes new totals on: the footer first, then the two outside handlers. The difference array is a
// local, so the handler may use its pointer only during the call.
void TFrameMeisai::OnMeisaiNeedCalcSum(const TMeisaiGoukei& inMesaiGoukei)
{
    MeisaiSumShow();
    if (OnMeisaiSumChange)
        OnMeisaiSumChange(inMesaiGoukei.KariGoukei, inMesaiGoukei.KasiGoukei, inMesaiGoukei.KingakuGoukei,
                          inMesaiGoukei.ZeiGoukei, inMesaiGoukei.CodeGakuList);
    if (OnMeisaiSagaku) {
        // A copy, because GetSagakuArray takes a pointer it could write through and the totals
        // passed in are const.
        THyouGakuArray now = inMesaiGoukei.NewHyouGakuArray;
        const THyouGakuArray sagaku = FMod.GetSagakuArray(&now);
        OnMeisaiSagaku(&sagaku);
    }
}

// Clears what would outlast the closed lines: the two amounts in the footer, the selected rows and
// the multi-select mode.
void TFrameMeisai::OnMeisaiAfterClosed()
{
    const QString zero = zk::ds::FormatCurrency(QStringLiteral(",0.;-,0."), zk::Currency());
    FBbLbKarigou->setText(zero);
    FBbLbKasigou->setText(zero);
    FGrid->clearSelection();
    FGrid->SetMultiSelectMode(false);
}

// Takes the captions for money in and out from the kind of the account and sets them in the footer
// and on the grid columns alike. An unknown code and the free style keep the captions they have.
void TFrameMeisai::SetKouzaCaption(int inKouzaCode)
{
    if (FStyle == dsFree) return;
    PHimokuData d = nullptr;
    if (!TryGetHimokuDataAll(inKouzaCode, d) || !d) return;
    const auto [in, out] = MeisaiKouzaCaptions(d->Bunrui);
    FLbFootNyu->setText(in);
    FLbFootSyutu->setText(out);
    if (auto* c = FGrid->ColumnOfField(QStringLiteral("KariGaku"))) c->SetTitleCaption(in);
    if (auto* c = FGrid->ColumnOfField(QStringLiteral("KasiGaku"))) c->SetTitleCaption(out);
}

// Collects the present state, lets the free function of the same name decide on the row commands,
// and then sets the data-set commands itself. It reads the state at this moment only, so it has to
// run again after a change.
void TFrameMeisai::UpdateLineCommands()
{
    TLineCommandState s;
    TClientDataSet& l = FMod.MeisaiClt;
    s.SourceOpen = FMeisaiSrc->DataSet() && l.Active();
    // A visible grid counts as focused, so the row commands stay enabled while the focus is
    // elsewhere in the window.
    s.GridFocused = FGrid->hasFocus() || FGrid->isVisible();
    s.EditorOpen = FGrid->InplaceEditor() != nullptr;
    s.HasLine = s.SourceOpen && !l.IsEmpty();
    s.DateLocked = FMod.IsFixNormalDate();
    // The data module is asked about the line only when there is one.
    s.LineCanEdit = s.HasLine && FMod.IsCanEdit();
    s.ColumnFocused = FGrid->SelectedField() != nullptr;
    s.BufferFilled = FCommands.BufferFilled();
    const TLineCommandEnables e = ::UpdateLineCommands(s);
    Action("ActRecCopy")->setEnabled(e.Copy);
    Action("ActSelectAll")->setEnabled(e.SelectAll);
    Action("ActRecCut")->setEnabled(e.Cut);
    Action("ActShiftUp")->setEnabled(e.ShiftUp);
    Action("ActShiftDown")->setEnabled(e.ShiftDown);
    Action("ActRecInsertPaste")->setEnabled(e.InsertPaste);
    Action("ActRecAppendPaste")->setEnabled(e.AppendPaste);
    const bool modified = s.SourceOpen && FMod.IsModified();
    for (const char* n : {"DataSetApplyUpdates1", "DataSetCancelUpdates1", "DataSetUndo1"})
        Action(QString::fromLatin1(n))->setEnabled(modified);
    Action("DataSetInsert1")->setEnabled(s.SourceOpen && !s.DateLocked);
    Action("DataSetDelete1")->setEnabled(s.HasLine && !s.DateLocked && IsGridCanEdit());
    // Jumping leaves the screen, so it is offered only without unsaved changes.
    Action("ActionJump")->setEnabled(!modified && s.HasLine && FMod.MeisaiIsOtherMode());
    // Move mode can be entered only without unsaved changes, but it can be left with them, because
    // MoveExecute saves first.
    Action("ActMove")->setEnabled(!s.DateLocked && FStyle == dsNormal && s.HasLine && (FMod.MoveMode() || !modified));
    // setChecked does not emit triggered, so showing the mode here does not run MoveExecute.
    Action("ActMove")->setChecked(FMod.MoveMode());
}

// Carries out a key on the grid and returns whether it was consumed. The key comes as the code the
// callers translate to: 13 for Return, 18 for Alt, 40 for Down, 45 for Insert. MeisaiGridKeyAction
// makes the decision from a plain state record; this method gathers that record and executes the
// result.
bool TFrameMeisai::GridKeyAction(int key, Qt::KeyboardModifiers mods, bool inEditor)
{
    TClientDataSet& l = FMod.MeisaiClt;
    if (!l.Active()) return false;
    // On an empty list such a key starts the first line. It is consumed even when the fixed date
    // forbids a new line.
    if (l.IsEmpty() && l.State() == TDataSetState::dsBrowse) {
        if (!FMod.IsFixNormalDate()) guarded([&] { FMod.AppendDataSet(l, true); });
        return true;
    }
    TGridKeyState s;
    s.LineCount = l.RecordCount();
    // A line still being inserted counts as the last one, whatever its record number says.
    s.AtLastLine = l.RecNo() == l.RecordCount() || l.State() == TDataSetState::dsInsert;
    s.Inserting = l.State() == TDataSetState::dsInsert || l.State() == TDataSetState::dsEdit;
    s.DateLocked = FMod.IsFixNormalDate();
    // A key from the editor counts as pressed with it open: Return there
    // moves on instead of opening the editor again.
    s.EditorOpen = inEditor || FGrid->InplaceEditor() != nullptr;
    s.YokoMove = CommonState().YokoMove();
    s.AlwaysShowEditor = FAlwaysShowEditor;
    s.AppendLeft = FAppendLeft;
    const zk::ds::TField* f = FGrid->SelectedField();
    s.CodeColumn = f && IsMeisaiCodeColumn(f->FieldName());
    std::optional<QStringList> listed;
    if (Candidates) listed = Candidates();
    else if (FTargetSelecter) listed = FTargetSelecter->CandidateNames();
    const QStringList cands = listed.value_or(QStringList());
    // -1 says that there is no candidate list at all, 0 that the list is there but empty.
    s.CandidateCount = listed ? int(cands.size()) : -1;
    s.LastVisibleColumn = FGrid->SelectedIndex() == FGrid->ColumnCount() - 1;
    const TGridKeyResult r = MeisaiGridKeyAction(key, mods & Qt::ControlModifier, s);
    guarded([&] {
        if (r.TakeCandidate && f) {
            // A field can be written only in an edit state. The first candidate is taken, so the
            // decision may ask for this only when the list has an entry.
            if (l.State() == TDataSetState::dsBrowse) l.Edit();
            FGrid->SelectedField()->SetText(cands.front());
        }
        switch (r.Act) {
        case TGridKeyAct::AppendLine:
            // The line is posted before another is added. If the post throws, guarded reports it
            // and the new line and the jump to the first column do not happen.
            if (l.State() != TDataSetState::dsBrowse) l.Post();
            l.Append();
            break;
        case TGridKeyAct::NextLine:
            if (l.State() != TDataSetState::dsBrowse) l.Post();
            l.Next();
            break;
        case TGridKeyAct::LastLine:
            l.Last();
            break;
        case TGridKeyAct::NextColumn:
            if (l.State() != TDataSetState::dsBrowse) l.Post();
            FGrid->SetSelectedIndex(FGrid->SelectedIndex() + 1);
            break;
        case TGridKeyAct::Insert:
            FCommands.InsertLine();
            break;
        case TGridKeyAct::OpenEditor:
            FGrid->edit(FGrid->currentIndex());
            break;
        case TGridKeyAct::ToggleAssist:
            if (FTargetSelecter) FTargetSelecter->ActAsistExecute();
            break;
        case TGridKeyAct::WriteRemembered: {
            const int band = FBands->BandOfColumn(FGrid->SelectedIndex());
            // Remembered values belong to a band, so a column outside the bands has none to write.
            if (band < 0) break;
            if (FMod.IsFixNormalDate()) break;
            const TKakiKata mode = FTargetSelecter ? FTargetSelecter->KakiKata() : CommonState().MainKakikata();
            FFrMeisai_Sub.SetOldOneData(band, mode);
            break;
        }
        default:
            break;
        }
        // Comes after the line has moved, so that the first column is focused on the new line.
        if (r.FirstColumn) FGrid->SetSelectedIndex(0);
    });
    return r.Consumed;
}

// Sorts the events of the filtered widgets. Returning true withholds an event from its widget,
// which is how a cell editor with a refused text is kept open; false lets the widget go on.
// Branches are tried in order, and a released input-method key only has a side effect and
// continues down the chain.
bool TFrameMeisai::eventFilter(QObject* o, QEvent* e)
{
    if (FEmptyLabel && o == FGrid->viewport() && e->type() == QEvent::Resize) updateEmptyText();
    // The check of o keeps a null object from matching when no pop-up window is set.
    if (o && o == FPopupWindow) {
        if (e->type() == QEvent::Show) comboPopupShown();
        else if (e->type() == QEvent::Hide) comboPopupHidden();
        return false;
    }
    // A click on a row's mark moves to that row as a click on a cell does:
    // refused the same way while the open editor holds a refused text.
    if (o == FGrid->verticalHeader()->viewport() && (e->type() == QEvent::MouseButtonPress ||
                                                     e->type() == QEvent::MouseButtonDblClick)) {
        QWidget* ed = FGrid->InplaceEditor();
        if (ed && !editorTextAccepted(ed)) {
            if (ed->isVisible()) ed->setFocus(Qt::OtherFocusReason);
            return true;
        }
        return false;
    }
    if (o == FGrid->viewport() && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease ||
                                   e->type() == QEvent::MouseButtonDblClick)) {
        auto* m = static_cast<QMouseEvent*>(e);
        // A click on another cell would close the open editor and drop a
        // refused text: the click is not taken and the editor keeps it.
        if (e->type() != QEvent::MouseButtonRelease) {
            QWidget* ed = FGrid->InplaceEditor();
            // The editor is a child of the viewport, so its geometry and the click share one
            // coordinate system. A click inside the editor's own area is not refused.
            FClickRefused = ed && !ed->geometry().contains(m->position().toPoint()) && !editorTextAccepted(ed);
            if (FClickRefused) {
                if (ed->isVisible()) ed->setFocus(Qt::OtherFocusReason);
                return true;
            }
        } else if (FClickRefused) {
            // The release that belongs to a refused press is withheld too, so the grid does not
            // see half a click.
            FClickRefused = false;
            return true;
        }
        // Presses go to gridMousePress, releases and double clicks to gridCellClick. Both run
        // before the grid handles the event, which then follows because of the false below.
        if (m->button() == Qt::LeftButton) {
            if (e->type() == QEvent::MouseButtonPress) gridMousePress(m);
            else gridCellClick(m);
        }
        return false;
    }
    if (e->type() == QEvent::KeyRelease) {
        // The input-method keys of keyboards that report them.
        if (const auto on = MeisaiImeKeyState(static_cast<QKeyEvent*>(e)->nativeVirtualKey())) {
            CommonState().SetOtherFieldImeOpen(*on);
            applyIme();
        }
    }
    if (o == FGrid->InplaceEditor() && o && e->type() == QEvent::KeyPress)
        return editorKey(static_cast<QWidget*>(o), static_cast<QKeyEvent*>(e));
    if (o == FGrid->InplaceEditor() && o && e->type() == QEvent::FocusOut) {
        // A click elsewhere would close the cell and drop a refused text: the
        // editor keeps it and the focus. A message box or a pop-up taking
        // the focus only waits, without a second message.
        auto* ed = static_cast<QWidget*>(o);
        // Walks up from the new focus widget: if the focus is still in the editor or one of its
        // children, such as a combo's text field, the cell has not been left.
        for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
            if (w == ed) return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
        // A press on the grid's cells takes the focus first: the press itself
        // is refused with the message (below), the editor gets the focus back.
        QWidget* to = QApplication::focusWidget();
        const bool pressOnGrid = reason == Qt::MouseFocusReason && to && (to == FGrid || FGrid->isAncestorOf(to));
        // Quiet cases still check the text but show no message: a check already running, a press
        // on the grid that will report itself, another window, a pop-up.
        const bool quiet = FRefusingEditor || pressOnGrid || reason == Qt::ActiveWindowFocusReason ||
                           reason == Qt::PopupFocusReason;
        // A message box shown by the check takes the focus and brings another FocusOut here; the
        // flag makes that one quiet.
        QScopedValueRollback<bool> refusing(FRefusingEditor, true);
        if (editorTextAccepted(ed, !quiet)) return false;
        // The focus returns to the editor except when a window or pop-up has taken it. Withholding
        // the event in any case keeps the delegate from closing the cell.
        if ((!quiet || pressOnGrid) && ed->isVisible()) ed->setFocus(Qt::OtherFocusReason);
        return true;
    }
    if (auto* w = qobject_cast<QWidget*>(o); w && w != FGrid) {
        const std::vector<QWidget*> eds = HeaderEditors();
        if (std::find(eds.begin(), eds.end(), w) != eds.end()) return headerEditorEvent(w, e);
        // Only the keys of a date editor's inner text are passed on, under the name of the date
        // editor; its other events stay with it.
        if (QWidget* p = w->parentWidget(); p && (p == FEdDate || p == FEdPayDate) &&
                                              (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease))
            return headerEditorEvent(p, e);
    }
    if (o == FGrid && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        int key = 0;
        switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: key = 13; break;
        case Qt::Key_Alt: key = 18; break;
        case Qt::Key_Down: key = 40; break;
        case Qt::Key_Insert: key = 45; break;
        default: break;
        }
        // Accepts printable text without Ctrl or Alt, so shortcuts do not start a line.
        if (key == 0 && FMod.MeisaiClt.Active() && FMod.MeisaiClt.IsEmpty() && !k->text().isEmpty() &&
            k->text().at(0).isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The first key typed into an empty day starts its first line
            // and is the first character of the cell it opens.
            if (FMod.IsFixNormalDate()) return true;
            startFirstLine();
            // The key is not consumed: the grid gets it next and opens the cell of the new line
            // with it.
            return false;
        }
        // Shift with a moving key extends a selection that starts at the focused row.
        if (k->modifiers() & Qt::ShiftModifier) {
            switch (k->key()) {
            case Qt::Key_PageUp:
            case Qt::Key_PageDown:
            case Qt::Key_End:
            case Qt::Key_Home:
            case Qt::Key_Up:
            case Qt::Key_Down:
                if (!FGrid->MultiSelectMode() && FGrid->currentIndex().isValid()) {
                    FGrid->SetMultiSelectMode(true);
                    FGrid->SelectRows(FGrid->currentIndex().row(), FGrid->currentIndex().row());
                }
                // The grid itself extends the selection; here only its starting row was set.
                return false;
            default:
                break;
            }
        }
        if (key == 0) {
            // A plain key without Ctrl or Shift ends a multiple selection.
            if (!(k->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier))) FGrid->SetMultiSelectMode(false);
            // A locked or other-mode row opens no cell, and nothing is said.
            TClientDataSet& l = FMod.MeisaiClt;
            if (l.Active() && !l.IsEmpty() && !k->text().isEmpty()) {
                const zk::ds::TField* fx = l.FindField(QStringLiteral("FIXED"));
                const bool other = IsMeisaiOtherModeRow(true, FMod.SyuSiIdo(), FMod.DataStyle(),
                                                        l.FieldByName(QStringLiteral("ORIGIN")).Value(),
                                                        l.FieldByName(QStringLiteral("STYLE")).Value());
                // Only keys that produce text are held back on such a row; moving keys have none
                // and still work.
                if (!MeisaiCellCanOpen(fx ? fx->Value() : QVariant(), other)) return true;
            }
            return false;
        }
        return GridKeyAction(key, k->modifiers());
    }
    return QWidget::eventFilter(o, e);
}

// Makes the first line of an empty list and gives a visible column the focus. A second call does
// no harm: with a line present the append is skipped and only a missing focus is set.
void TFrameMeisai::startFirstLine()
{
    TClientDataSet& l = FMod.MeisaiClt;
    if (l.Active() && l.IsEmpty() && l.State() == TDataSetState::dsBrowse && !FMod.IsFixNormalDate())
        guarded([&] { FMod.AppendDataSet(l, true); });
    // The append may have been refused or have failed with a message; without a row there is
    // nothing to focus.
    if (!l.Active() || l.IsEmpty() || FGrid->Model().rowCount() == 0) return;
    // The new line's first shown column takes the focus, unless one has it.
    const int c = FGrid->SelectedIndex();
    if (c >= 0 && FGrid->Columns(c).Visible() && FGrid->currentIndex().isValid()) return;
    for (int i = 0; i < FGrid->ColumnCount(); ++i)
        if (FGrid->Columns(i).Visible()) {
            FGrid->SetSelectedIndex(i);
            break;
        }
}

// Prepares the selection mode before the grid handles the press, so the current index is still the
// row focused so far. FPressOnCell records whether the press hit a cell, for gridCellClick and for
// SetSelecterItem.
void TFrameMeisai::gridMousePress(QMouseEvent* m)
{
    FPressOnCell = false;
    TClientDataSet& l = FMod.MeisaiClt;
    if (!l.Active()) return;
    const QModelIndex hit = FGrid->indexAt(m->position().toPoint());
    if (!hit.isValid()) {
        // A click on the empty list ("クリックしてください。") starts its first
        // line, also when the grid had the focus already.
        if (FEntryScreenOwner && l.IsEmpty() && l.State() == TDataSetState::dsBrowse && !m->modifiers()) {
            GridEntered();
            startFirstLine();
        }
        return;  // the empty area
    }
    FPressOnCell = true;
    const Qt::KeyboardModifiers mods = m->modifiers();
    if (mods & Qt::ControlModifier) {
        // The focused row joins the selection; the grid then toggles the clicked one.
        if (!FGrid->MultiSelectMode()) {
            FGrid->SetMultiSelectMode(true);
            if (FGrid->currentIndex().isValid() && FGrid->currentIndex().row() != hit.row())
                FGrid->SelectRows(FGrid->currentIndex().row(), FGrid->currentIndex().row());
        }
    } else if (!(mods & Qt::ShiftModifier)) {
        FGrid->SetMultiSelectMode(false);
    } else if (!FGrid->MultiSelectMode()) {
        // The grid selects from the row focused so far to the clicked one.
        FGrid->SetMultiSelectMode(true);
    }
}

// Completes a click that began on a cell. The press mark is used up by the first release, so a
// release without such a press does nothing.
void TFrameMeisai::gridCellClick(QMouseEvent* m)
{
    if (!FPressOnCell) return;
    FPressOnCell = false;
    const QModelIndex hit = FGrid->indexAt(m->position().toPoint());
    if (!hit.isValid()) return;
    guarded([&] {
        if (FStyle == dsReceipt || FStyle == dsBill || FStyle == dsFree || FStyle == dsPrePayed) {
            TClientDataSet& h = FMod.SiwakeHeaderClt;
            // These styles keep a header; a click on a cell while it is closed or empty asks for a
            // new receipt first.
            if ((!h.Active() || h.IsEmpty()) && OnNewReceipt) OnNewReceipt();
        }
        // A click on the focused cell hands its value to the assistant's search.
        if (FTargetSelecter && hit == FGrid->currentIndex())
            FTargetSelecter->SetToSearchText(FGrid, FGrid->model()->data(hit, Qt::DisplayRole).toString());
    });
}

// Repaints a cell whose line state has colours of its own. Selected cells keep the selection
// colours, and a cell without a special look stays as the grid drew it.
void TFrameMeisai::drawCell(QPainter& p, const QRect& r, int column, bool selected)
{
    if (selected || column < 0 || column >= FGrid->ColumnCount()) return;
    TDBGridColumn& col = FGrid->Columns(column);
    zk::ds::TField* f = col.Field();
    if (!f) return;
    TClientDataSet& l = FMod.MeisaiClt;
    TClientDataSet c;
    c.CloneCursor(l);
    // The row being drawn is usually not the current line, so its values are read through a clone
    // set to that record.
    c.SetRecNo(FGrid->DrawingRow() + 1);
    TContentCell cell;
    cell.Value = c.FieldByName(f->FieldName()).Value();
    cell.Type = f->DataType();
    cell.OtherMode = IsMeisaiOtherModeRow(true, FMod.SyuSiIdo(), FMod.DataStyle(),
                                          c.FieldByName(QStringLiteral("ORIGIN")).Value(),
                                          c.FieldByName(QStringLiteral("STYLE")).Value());
    cell.Reserved = c.FieldByName(QStringLiteral("RESERVED")).Value();
    cell.Fixed = c.FieldByName(QStringLiteral("FIXED")).Value();
    cell.MonthItem = f->FieldName() == QLatin1String("PAYGETUDO");
    const TGridStyleRole role = GridGetContentStyle(cell, [](const QDate& d) {
        // A date without a holiday record gives null and counts as no public holiday.
        PHoliDayRec h = FindHoliDayRec(d);
        return h && h->HoliDayType.Contains(hdPublic);
    });
    const TLineCellLook look = LineStateLook(role);
    if (!look.Back && !look.Text) return;
    if (look.Back) p.setBrush(ToQColor(*look.Back));
    if (look.Text) p.setPen(ToQColor(*look.Text));
    // The fill covers what was drawn before, so the text has to be drawn after it.
    p.fillRect(r, p.brush());
    FGrid->DefaultDrawColumnCell(p, r, column, col, {}, 0);
}

void TFrameMeisai::headerTextKeyUp(QLineEdit* edit)
{
    if (!FTargetSelecter) return;
    FTargetSelecter->SetToSearchText(edit, edit->text());
    FTargetSelecter->SetChoiceNameText(edit->text());
    // isModified is true only after typing; a text set by code does not ask for assistance.
    FTargetSelecter->SetNeedAsist(edit->isModified());
}

// Finds the button-list entry of a column through its tag. The result is null without a list, for
// a column out of range and for a tag that fits no entry; otherwise it points into the caller's
// list.
const TToolBtnRec* TFrameMeisai::ColumnEntry(int column) const
{
    if (!FList || column < 0 || column >= FGrid->ColumnCount()) return nullptr;
    const int tag = FGrid->Columns(column).Tag();
    return tag >= 0 && tag < int(FList->size()) ? &(*FList)[size_t(tag)] : nullptr;
}

// Chooses the cell editor by field name. Name columns get a combo, amounts, quantity, tax rate and
// dates a delegate from TEditMod, and the rest keep the grid's default, as do the delegate columns
// when no TEditMod exists.
void TFrameMeisai::applyColumnEditor(TDBGridColumn& col)
{
    const QString f = col.FieldName();
    if (IsMeisaiNameColumn(f)) {
        col.SetComboEditor(true, 20, false, true);
        return;
    }
    TEditMod* em = TEditMod::Instance();
    if (!em) return;
    std::optional<TEditMod::TEditorKind> kind;
    if (f == QLatin1String("KINGAKU") || f == QLatin1String("KariGaku") || f == QLatin1String("KasiGaku"))
        kind = TEditMod::ekCalcGaku;
    else if (f == QLatin1String("QUANTITY"))
        kind = TEditMod::ekCalcQuantity;
    else if (f == QLatin1String("ZEIRITU"))
        kind = TEditMod::ekCalcTax;
    else if (f == QLatin1String("RECDATE") || f == QLatin1String("PAYGETUDO"))
        kind = TEditMod::ekDateEdit;
    if (!kind) return;
    // A reference into the map, so a new delegate is stored there at once. Columns of one kind
    // share it: the three amount fields use a single delegate.
    QStyledItemDelegate*& d = FEditorDelegates[int(*kind)];
    if (!d) d = em->CreateDelegate(*kind, this);
    col.SetEditorDelegate(d);
}

void TFrameMeisai::SetNameColumnsMode(bool assistantMode, bool showEditor)
{
    FAssistMode = assistantMode;
    // Without the assistant the editors are shown throughout, whatever showEditor says.
    FAlwaysShowEditor = assistantMode ? showEditor : true;
    for (int i = 0; i < FGrid->ColumnCount(); ++i) {
        TDBGridColumn& col = FGrid->Columns(i);
        if (!IsMeisaiNameColumn(col.FieldName())) continue;
        if (FGrid->InplaceEditor() && FGrid->SelectedIndex() == i)
            FGrid->setCurrentIndex(FGrid->currentIndex());  // closes the open editor
        col.SetComboEditor(true, 20, false, true);
    }
}

void TFrameMeisai::SetAlwaysShowEditor(bool v)
{
    // The screens call this when the user changes the option: the name
    // columns then take their own lists with editors always shown, until
    // the next connect brings the assistant mode back.
    (void)v;
    SetNameColumnsMode(false, true);
}

void TFrameMeisai::SetCodeMode(bool v)
{
    FCodeMode = v;
    applyIme();
}

void TFrameMeisai::applyIme()
{
    for (int i = 0; i < FGrid->ColumnCount(); ++i) {
        TDBGridColumn& col = FGrid->Columns(i);
        const zk::ds::TField* f = col.Field();
        const bool text = IsMeisaiNameColumn(col.FieldName()) || (f && f->DataType() == zk::ds::TFieldType::ftString);
        const bool open = MeisaiImeOpens(col.FieldName(), text, FCodeMode, CommonState().OtherFieldImeOpen());
        // A column that opens gets the open state in normal mode, but is left to the user in code
        // mode; the others are closed.
        col.SetImeMode(open ? (FCodeMode ? TImeMode::imDontCare : TImeMode::imOpen) : TImeMode::imClose);
    }
    for (QLineEdit* e : {FEdShop, FEdKouza, FEdPayKouza})
        e->setInputMethodHints(FCodeMode && !CommonState().OtherFieldImeOpen() ? Qt::ImhPreferLatin : Qt::ImhNone);
}

// Answers for one column by the same rule as applyIme. It sets the hints of the grid and of a new
// cell editor, so the two methods must agree.
bool TFrameMeisai::columnImeOpen(int column) const
{
    if (column < 0 || column >= FGrid->ColumnCount()) return false;
    const TDBGridColumn& col = FGrid->Columns(column);
    const zk::ds::TField* f = col.Field();
    const bool text = IsMeisaiNameColumn(col.FieldName()) || (f && f->DataType() == zk::ds::TFieldType::ftString);
    return MeisaiImeOpens(col.FieldName(), text, FCodeMode, CommonState().OtherFieldImeOpen());
}

// Follows the focus to a column: resets the assistant's request, notes the amount field, sets the
// input hints and tells the owner. It is silent while the columns are being rebuilt.
void TFrameMeisai::columnEntered()
{
    if (FMeisaiColChanging) return;
    const int c = FGrid->SelectedIndex();
    zk::ds::TField* f = FGrid->SelectedField();
    if (c < 0 || !f) return;
    if (FTargetSelecter) FTargetSelecter->SetNeedAsist(false);
    // Quantity and tax rate can be currency fields too, but they are not amounts and must not
    // become the current amount field.
    if (f->DataType() == zk::ds::TFieldType::ftCurrency && f->FieldName() != QLatin1String("QUANTITY") &&
        f->FieldName() != QLatin1String("ZEIRITU"))
        FMod.SetCurrentKingakuField(f);
    FGrid->setInputMethodHints(columnImeOpen(c) ? Qt::ImhNone : Qt::ImhPreferLatin);
    // Not while the assistant's own item choice moves the column.
    if (OnEnterField && !FSelecterItemMoving) OnEnterField(FGrid, f);
}

// Prepares a cell editor just opened by the grid. For a combo the pop-up window is watched too, so
// that opening and closing the list can be followed.
void TFrameMeisai::editorCreated(int column, QWidget* editor)
{
    editor->setInputMethodHints(columnImeOpen(column) ? Qt::ImhNone : Qt::ImhPreferLatin);
    // After the view's own filter is in place, so this one sees the keys first.
    QTimer::singleShot(0, editor, [this, editor] { editor->installEventFilter(this); });
    auto* combo = qobject_cast<QComboBox*>(editor);
    QLineEdit* line = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(editor);
    if (!line) return;
    // A guarded pointer, because the combo can be destroyed while the connection or a queued
    // search still refers to it.
    QPointer<QComboBox> target(combo);
    if (combo) {
        FPopupCombo = combo;
        FPopupWindow = combo->view()->window();
        FPopupWindow->installEventFilter(this);
        FTargetCombColumn = column;
    }
    // textEdited fires for typing only, so refilling the combo by code starts no new search. Typed
    // text goes to the assistant in assistant mode, else to the combo's own list.
    connect(line, &QLineEdit::textEdited, this, [this, column, target](const QString& text) {
        if (FAssistMode) {
            FSearchText = text.trimmed();
            FNeedSelecterSet = true;
        } else if (target) {
            FNeedComboSet = true;
            FTargetComb = target;
            FTargetCombColumn = column;
        }
        scheduleIdle();
    });
}

void TFrameMeisai::comboPopupShown()
{
    // The user opened the list of an own-list combo: fill it for its text.
    if (FComboFilling || FAssistMode || !FTargetSelecter || !FPopupCombo) return;
    FNeedComboSet = true;
    // Lets the list be filled even though the user has not changed the text.
    FComboOpenFill = true;
    FTargetComb = FPopupCombo;
    FTargetCombColumn = FGrid->SelectedIndex();
    scheduleIdle();
}

void TFrameMeisai::comboPopupHidden()
{
    // Closing the list (Esc, a click outside, a choice) cancels a search
    // still waiting for idle time, so it cannot open the list again.
    if (FComboFilling) return;
    FNeedComboSet = false;
    FComboOpenFill = false;
    FTargetComb = nullptr;
}

// Bundles requests: several keys typed before the event loop is idle lead to one search, with the
// last text. If ApplicationIdle was called directly meanwhile, the queued call finds the flag
// cleared and does nothing.
void TFrameMeisai::scheduleIdle()
{
    if (FIdleQueued) return;
    FIdleQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (FIdleQueued) ApplicationIdle();
    });
}

// Carries out the waiting searches. Each flag is cleared before its work, so a request raised by
// that work is kept for the next round.
void TFrameMeisai::ApplicationIdle()
{
    FIdleQueued = false;
    if (FNeedComboSet) {
        FNeedComboSet = false;
        const bool opened = FComboOpenFill;
        FComboOpenFill = false;
        QComboBox* combo = FTargetComb;
        FTargetComb = nullptr;
        // The combo is used only if it is still the grid's open editor; the user may have left the
        // cell since the request.
        if (FTargetSelecter && combo && combo == FGrid->InplaceEditor() && combo->lineEdit() &&
            (opened || combo->lineEdit()->isModified())) {
            const QString text = combo->currentText();
            QStringList items;
            FTargetSelecter->SelecterSet(ColumnEntry(FTargetCombColumn), items, text);
            // Opening the list from here raises the same show event as the user does; the flag
            // keeps that from asking for another fill.
            FComboFilling = true;
            struct Reset {
                bool& f;
                ~Reset() { f = false; }
            } reset{FComboFilling};
            const QSignalBlocker block(combo);
            combo->clear();
            combo->addItems(items);
            // Clearing empties the edit text and adding items can select the first one, so the
            // user's text is put back last.
            combo->setEditText(text);
            if (!items.isEmpty() && combo->isVisible()) combo->showPopup();
        }
    }
    if (FNeedSelecterSet) {
        FNeedSelecterSet = false;
        if (FTargetSelecter) {
            FTargetSelecter->SetToSearchText(FGrid, FSearchText);
            FTargetSelecter->SetNeedAsist(true);
        }
    }
}

// Replaces the assistant. The old one's callbacks are cleared first, since they hold this frame
// and would go on writing into its cells. Null detaches without a successor.
void TFrameMeisai::SetTargetSelecter(IMeisaiGridSelecter* s)
{
    if (FTargetSelecter) {
        FTargetSelecter->SetOnAsistText({});
        FTargetSelecter->SetOnSelecterSendData({});
    }
    FTargetSelecter = s;
    if (!s) return;
    s->SetOnAsistText([this](const TToolBtnRec* entry, QString& text) { GetAssistText(entry, text); });
    s->SetOnSelecterSendData([this](QObject* sender, const QVariant& data) {
        // An outside handler takes the data alone. Otherwise the frame accepts it only from a
        // TFormSelecter and only in the expected type, and ignores the rest.
        if (OnSelecterSendData) OnSelecterSendData(sender, data);
        else if (auto* form = qobject_cast<TFormSelecter*>(sender); form && data.canConvert<TSelecterSendData>())
            FFrMeisai_Sub.SeleceterSendData(*form, data.value<TSelecterSendData>());
    });
}

QString TFrameMeisai::EmptyText() const { return FEmptyLabel ? FEmptyLabel->text() : QString(); }

// The label is made at the first call and then follows the model's signals, so it disappears with
// the first line and returns when the list is empty again.
void TFrameMeisai::SetEmptyText(const QString& text)
{
    if (!FEmptyLabel) {
        FEmptyLabel = new QLabel(FGrid->viewport());
        FEmptyLabel->setObjectName(QStringLiteral("LbEmptyText"));
        FEmptyLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        FEmptyLabel->setContentsMargins(0, 8, 0, 0);
        // Clicks pass through the label to the viewport, where gridMousePress starts the first
        // line.
        FEmptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        FEmptyLabel->setForegroundRole(QPalette::PlaceholderText);
        QAbstractItemModel* m = FGrid->model();
        connect(m, &QAbstractItemModel::modelReset, this, [this] { updateEmptyText(); });
        connect(m, &QAbstractItemModel::layoutChanged, this, [this] { updateEmptyText(); });
        connect(m, &QAbstractItemModel::rowsInserted, this, [this] { updateEmptyText(); });
        connect(m, &QAbstractItemModel::rowsRemoved, this, [this] { updateEmptyText(); });
        FGrid->viewport()->installEventFilter(this);
    }
    FEmptyLabel->setText(text);
    updateEmptyText();
}

// Asks whether the label itself is hidden, not whether it is on screen, so the answer also holds
// while the frame is not shown.
bool TFrameMeisai::EmptyTextShown() const { return FEmptyLabel && !FEmptyLabel->isHidden(); }

void TFrameMeisai::updateEmptyText()
{
    if (!FEmptyLabel) return;
    FEmptyLabel->setGeometry(FGrid->viewport()->rect());
    FEmptyLabel->setVisible(!FEmptyLabel->text().isEmpty() && FGrid->model()->rowCount() == 0);
}

// Returns the focus to the control the assistant is working for. Lists look among the text editors
// and the calendar among the dates; without a match by field the grid is the target.
bool TFrameMeisai::SetFocusSelecterTarget()
{
    if (!FTargetSelecter) return false;
    const TSelecterMode mode = FTargetSelecter->SelecterMode();
    if (mode == smNon) return false;
    const zk::ds::TField* f = FTargetSelecter->TargetField();
    QWidget* target = FGrid;
    auto editorOf = [&](std::initializer_list<QWidget*> editors) {
        for (QWidget* w : editors)
            if (f && headerEditorField(w) == f) target = w;
    };
    if (mode == smGrid || mode == smTree) editorOf({FEdShop, FEdKouza, FEdPayKouza});
    else if (mode == smCalender) editorOf({FEdDate, FEdPayDate});
    return SetFocusIfShowing(target);
}

// Returns the first editable row if the field is empty in every editable row, otherwise -1. Locked
// rows are passed over: locked, empty, empty gives 1, while empty, filled gives -1. It also gives
// -1 during an edit and for a field of another data set.
int TFrameMeisai::FirstEditableEmptyLine(const zk::ds::TField* field)
{
    TClientDataSet& l = FMod.MeisaiClt;
    if (!field || &field->DataSet() != &l || !l.Active() || l.State() != TDataSetState::dsBrowse) return -1;
    const zk::ds::TField* canEdit = l.FindField(QStringLiteral("CanEdit"));
    int first = -1;
    for (int row = 0; row < l.DisplayRowCount(); ++row) {
        if (canEdit) {
            const QVariant e = l.DisplayValue(row, *canEdit);
            if (!e.isNull() && !e.toBool()) continue;  // an empty value counts as editable
        }
        const QVariant v = l.DisplayValue(row, *field);
        if (!v.isNull() && !v.toString().isEmpty()) return -1;
        if (first < 0) first = row;
    }
    return first;
}

// Moves the focus to the control of an entry: its visible column if there is one, else a header
// editor. The result is false when the column had the focus already, so a caller can tell a second
// choice of the same item.
bool TFrameMeisai::SetSelecterItem(const TToolBtnRec* entry)
{
    if (!FTargetSelecter || !entry) return false;
    // A click on a cell has chosen its line: only a column reached otherwise
    // (an item button, the keys) goes to the first line still without a value.
    if (FTargetSelecter->KakiKata() == kkAuto && !CommonState().YokoMove() && !CommonState().SelecterYokoMove() &&
        !FPressOnCell) {
        const int row = FirstEditableEmptyLine(entry->DisplayField);
        if (row >= 0 && row != FMod.MeisaiClt.CurrentDisplayRow()) FMod.MeisaiClt.GotoDisplayRow(row);
    }
    for (int i = 0; i < FGrid->ColumnCount(); ++i) {
        if (ColumnEntry(i) != entry || !FGrid->Columns(i).Visible()) continue;
        const bool was = gridHasFocus() && FGrid->SelectedIndex() == i;
        // The column being edited keeps its editor: focusing the grid
        // itself would take the focus from the editor and close it.
        if (was && FGrid->InplaceEditor() && FGrid->InplaceEditor()->isVisible()) return false;
        // While this is set columnEntered does not report the column to the owner, because the
        // move comes from the assistant's own choice.
        FSelecterItemMoving = true;
        struct Reset {
            bool& f;
            ~Reset() { f = false; }
        } reset{FSelecterItemMoving};
        FGrid->setFocus();
        FGrid->SetSelectedIndex(i);
        return !was;
    }
    const TSelecterItem item = entry->SelecterItem;
    if (item == siCredit && SetFocusIfShowing(FEdKouza)) return true;
    if (item >= siReceiptDate && item <= siGetudoNoLimit && SetFocusIfShowing(FEdDate)) return true;
    if (item == siAllShop && SetFocusIfShowing(FEdShop)) return true;
    return true;
}

// Finds the text the assistant should search for. An entry with a control of its own gives that
// control's text; for the grid a changed editor text comes before the stored value. Without a line
// the text stays as it was passed in.
void TFrameMeisai::GetAssistText(const TToolBtnRec* entry, QString& text)
{
    if (entry && entry->TargetCtrl && entry->TargetCtrl != FGrid) {
        if (auto* e = qobject_cast<QLineEdit*>(entry->TargetCtrl)) {
            text = e->text();
            return;
        }
        if (auto* c = qobject_cast<QComboBox*>(entry->TargetCtrl)) {
            text = c->currentText();
            return;
        }
    }
    TClientDataSet& l = FMod.MeisaiClt;
    if (!l.Active() || l.IsEmpty()) return;
    QWidget* ed = FGrid->InplaceEditor();
    auto* combo = qobject_cast<QComboBox*>(ed);
    QLineEdit* line = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(ed);
    if (line && line->isModified()) text = line->text();
    else if (const zk::ds::TField* f = FGrid->SelectedField()) text = f->DisplayText();
    // An empty name is searched by the line's HinmeiName instead, and the assistant is told where
    // the text came from.
    if (entry && entry->SelecterItem == siHimoku && text.isEmpty()) {
        if (const zk::ds::TField* h = l.FindField(QStringLiteral("HinmeiName"))) text = h->AsString();
        if (FTargetSelecter) FTargetSelecter->SetHimokuFromHinmei(true);
    }
}


// Hides the tax labels first, as MeisaiSumShow may show them again on the account page. On other
// pages the amount comes from the header record.
void TFrameMeisai::AfterOpenDepyou()
{
    FLbFootZei->hide();
    FBbLbZeiKarigou->hide();
    TClientDataSet& h = FMod.SiwakeHeaderClt;
    if (FPage == ssKouza) {
        MeisaiSumShow();
    } else if (h.Active() && !h.IsEmpty()) {
        const zk::ds::TField* k = h.FindField(QStringLiteral("Kingaku"));
        if (k && !k->IsNull())
            FBbLbKarigou->setText(zk::ds::FormatCurrency(QStringLiteral(",0.;-,0."), k->Value().value<zk::Currency>()));
    }
    if (FStyle == dsBill && h.Active() && !h.IsEmpty()) {
        const zk::ds::TField* a = h.FindField(QStringLiteral("AutoPay"));
        // Only a value of 1 enables the payment editors; a missing or empty field disables them.
        SetAutoPayEnabled(a && !a->IsNull() && a->AsInteger() == 1);
    }
}

// Writes the open cell's text and closes its editor, in that order, since closing alone would drop
// the text. The two view slots are protected, so they are called by name.
void TFrameMeisai::commitEditor()
{
    QWidget* ed = FGrid->InplaceEditor();
    if (!ed) return;
    QMetaObject::invokeMethod(FGrid, "commitData", Q_ARG(QWidget*, ed));
    QMetaObject::invokeMethod(FGrid, "closeEditor", Q_ARG(QWidget*, ed),
                              Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
}

// Asks the delegate of the focused column whether the text may be written. Only a checking
// delegate can refuse; without an editor, a valid column or such a delegate the text passes. With
// report false no message is requested.
bool TFrameMeisai::editorTextAccepted(QWidget* ed, bool report)
{
    if (!ed) return true;
    const int c = FGrid->SelectedIndex();
    if (c < 0 || c >= FGrid->ColumnCount()) return true;
    auto* check = qobject_cast<TEditModCheckingDelegate*>(FGrid->Columns(c).EditorDelegate());
    return !check || check->AcceptsEditor(ed, report);
}

// Moves one cell left or right and on to the next line at the ends. With 5 columns, a step of 1
// from column 4 posts the line and goes to column 0 of the next one. Beyond the first or last line
// the edit is posted but the focus stays.
void TFrameMeisai::moveCell(int step)
{
    TClientDataSet& l = FMod.MeisaiClt;
    const int last = FGrid->ColumnCount() - 1;
    int c = FGrid->SelectedIndex() + step;
    commitEditor();
    if (c < 0 || c > last) {
        if (l.State() != TDataSetState::dsBrowse) l.Post();
        if (step < 0 && l.RecNo() > 1) {
            l.Prior();
            c = last;
        } else if (step > 0 && l.RecNo() < l.RecordCount()) {
            l.Next();
            c = 0;
        } else {
            return;
        }
    }
    FGrid->SetSelectedIndex(c);
}

// Handles a key in the open cell editor before the editor sees it. True means the key is used up;
// false lets the editor have it.
bool TFrameMeisai::editorKey(QWidget* ed, QKeyEvent* k)
{
    auto* combo = qobject_cast<QComboBox*>(ed);
    QLineEdit* line = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(ed);
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    const bool shift = k->modifiers() & Qt::ShiftModifier;
    // Alt+Down opens an own-list combo's drop-down, filled for its text
    // first (an empty combo would not open at all).
    if (combo && (k->key() == Qt::Key_Down || k->key() == Qt::Key_Up) && (k->modifiers() & Qt::AltModifier) &&
        !FAssistMode && FTargetSelecter) {
        FPopupCombo = combo;
        comboPopupShown();
        return true;
    }
    // Every key that ends the edit first asks whether the text may be
    // written: a refused one stays in the editor with its message.
    switch (k->key()) {
    case Qt::Key_Insert:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!editorTextAccepted(ed)) return true;
        break;
    default:
        break;
    }
    switch (k->key()) {
    case Qt::Key_Escape:
        // With editors shown throughout, Escape on an unchanged text closes the cell; otherwise
        // the editor's own Escape drops the change.
        if (FAlwaysShowEditor && line && !line->isModified() && FMod.MeisaiClt.State() != TDataSetState::dsEdit) {
            commitEditor();
            return true;
        }
        return false;
    case Qt::Key_Insert:
        guarded([&] {
            commitEditor();
            FCommands.InsertLine();
        });
        return true;
    case Qt::Key_Left:
        // Left leaves the cell only from the very start of the text with nothing selected, so the
        // cursor can still move inside it. Ctrl leaves from anywhere.
        if (ctrl || (line && line->cursorPosition() == 0 && !line->hasSelectedText())) {
            if (editorTextAccepted(ed)) guarded([&] { moveCell(-1); });
            return true;
        }
        return false;
    case Qt::Key_Right:
        if (ctrl || (line && line->cursorPosition() == line->text().size())) {
            if (editorTextAccepted(ed)) guarded([&] { moveCell(1); });
            return true;
        }
        return false;
    case Qt::Key_Up:
    case Qt::Key_Down:
        // A combo's arrows walk its list; elsewhere they leave the cell.
        if (!combo && !editorTextAccepted(ed)) return true;
        if (shift && FAlwaysShowEditor) {
            // Shift with an arrow changes from editing to selecting rows, beginning with the
            // focused one. Editors are no longer kept open, as they would come between.
            FAlwaysShowEditor = false;
            commitEditor();
            FGrid->SetMultiSelectMode(true);
            const_cast<TRowSelection&>(FGrid->SelectedRows()).Select(FGrid->currentIndex().row(), true);
            return true;
        }
        break;
    default:
        break;
    }
    int key = 0;
    switch (k->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter: key = 13; break;
    case Qt::Key_Alt: key = 18; break;
    case Qt::Key_Down: key = 40; break;
    default: return false;
    }
    // Alt calls the assistant for the text being typed, so the editor stays open. The other keys
    // end the edit and commit it first.
    if (key == 18) return GridKeyAction(key, k->modifiers(), true);
    commitEditor();
    // The editor has just closed, so the last argument tells GridKeyAction that the key came from
    // one.
    return GridKeyAction(key, k->modifiers(), true);
}

// Goes to the screen on which the line can be changed. Lines without an origin, or with one that
// is none of the three pages, have nowhere to go. An outside handler replaces the default jump.
void TFrameMeisai::JumpExecute()
{
    TClientDataSet& l = FMod.MeisaiClt;
    if (!l.Active() || l.IsEmpty()) return;
    const zk::ds::TField& origin = l.FieldByName(QStringLiteral("ORIGIN"));
    if (origin.IsNull()) return;
    const int page = origin.AsInteger();
    if (page != ssIri && page != ssDeru && page != ssKouza) return;
    const int no = l.FieldByName(QStringLiteral("DATANO")).AsInteger();
    if (OnJump) OnJump(no);
    else JumpToMeisai(no);
}

// Switches the mode for changing dates and items. Leaving it with unsaved changes saves first; if
// changes remain after that, the mode stays on and the check mark is put back.
void TFrameMeisai::MoveExecute()
{
    QAction* act = Action("ActMove");
    // A checkable action has already toggled when it runs.
    if (FMod.MoveMode() && FMod.IsModified()) {
        FCommands.Save(ApplyUpdateAction);
        const bool still = FMod.IsModified();
        FMod.SetMoveMode(still);
        act->setChecked(still);
        if (still) return;
    } else {
        FMod.SetMoveMode(act->isChecked());
    }
    // The column shows in move mode even without children, so its visibility is decided again with
    // the values remembered from the last call.
    if (FList && FHimokuEntry >= 0) SetHimokuColumnVisible(*FList, FHimokuEntry, FHimokuHasChildren);
    if (OnNeedRepaint) OnNeedRepaint();
}

// Shows or hides the column, band and tool button of one entry together. The arguments are
// remembered before the range check, so a negative index also tells MoveExecute that there is no
// such column.
void TFrameMeisai::SetHimokuColumnVisible(TToolBtnList& inToolBtnList, int inIndex, bool inHasChildren)
{
    FHimokuEntry = inIndex;
    FHimokuHasChildren = inHasChildren;
    if (inIndex < 0 || inIndex >= int(inToolBtnList.size())) return;
    const bool show = inHasChildren || FMod.MoveMode();
    for (int i = 0; i < FGrid->ColumnCount(); ++i) {
        if (FGrid->Columns(i).Tag() != inIndex) continue;
        FGrid->Columns(i).SetVisible(show);
        const int b = FBands->BandOfColumn(i);
        if (b >= 0) FBands->Band(b).Visible = show;
    }
    if (auto* a = qobject_cast<QAction*>(inToolBtnList[size_t(inIndex)].TargetToolBtn)) a->setVisible(show);
    else if (auto* w = qobject_cast<QWidget*>(inToolBtnList[size_t(inIndex)].TargetToolBtn)) w->setVisible(show);
    FBands->update();
    // If the focused column has just been hidden, or none has the focus, the first visible one
    // takes it.
    const int c = FGrid->SelectedIndex();
    if (c < 0 || !FGrid->Columns(c).Visible())
        for (int i = 0; i < FGrid->ColumnCount(); ++i)
            if (FGrid->Columns(i).Visible()) {
                FGrid->SetSelectedIndex(i);
                break;
            }
}
