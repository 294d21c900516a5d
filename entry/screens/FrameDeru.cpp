/*
 * Runs one entry screen of the income, expense or account page: month table or voucher list on the
 * left, lines on the right, bars on top. User input mostly does not load data itself: it stores a
 * next date, category or month in the entry model FMod, raises a need flag there and calls
 * ScheduleIdle. ApplicationIdle then runs NormalSet or ReceiptSet, which save pending edits first
 * and load only if that worked. While code fills the date, category, year and month controls it
 * sets FComboSetting, so their change signals are not taken for user input. DoCreateForm must run
 * before the other work, since it makes the model and the frames, and Reactivate and Deactivate
 * hook and unhook the shared assistant.
 */
#include "FrameDeru.h"

#include "FormCalclater.h"
#include "FormPrePayed.h"
#include "TypedDateBox.h"
#include "FrameCalclater.h"

#include "AppRegistry.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "DateEngine.h"
#include "EditMod.h"
#include "Exceptions.h"
#include "ExcelExport.h"
#include "ExpandCurrencyGrid.h"
#include "FormGetudoChange.h"
#include "FormLrpPreView.h"
#include "FormPrintPreViewHyou.h"
#include "FrameAutoLightRep.h"
#include "FrameMeisai.h"
#include "FrameMonthHyou.h"
#include "FrameReceipt.h"
#include "FrameRegistry.h"
#include "HimokuListMaker.h"
#include "HimokuSetteiRules.h"
#include "HimokuTree.h"
#include "MainForm.h"
#include "MeisaiGridView.h"
#include "Prompt.h"
#include "Query.h"
#include "DataFormat.h"
#include "WaitCursor.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <QFontMetrics>
#include <QStyle>
#include <QVBoxLayout>

// The slots live in a function-local static, which is built on the first call. Code that fills
// them at program start therefore finds them ready whatever order the source files are initialised
// in, and all callers get the same object.
TEntryScreenHooks& EntryScreenHooks()
{
    static TEntryScreenHooks hooks;
    return hooks;
}

namespace deru_frame {

// One row of the action table. The name becomes the object name by which Act() finds the action
// later, so it has to match the strings used in the rest of the screen; the category is kept as a
// dynamic property of the action.
struct ActDef {
    const char* name;
    const char16_t* caption;
    const char16_t* category;
};
// A row here only gives an action its name, caption and category. What it does when triggered is
// connected by hand in makeActions, so a new row needs a connection there as well.
constexpr ActDef kActs[] = {
    {"ActPrintHyou", u"表を印刷", u"印刷"},
    {"ActPrintHyouBunkatu", u"表を印刷（２分割）", u"印刷"},
    {"ActExcelHyou", u"表をエクセルへ", u"印刷"},
    {"ActPrintMeisai", u"明細を印刷", u"印刷"},
    {"ActExcelMeisai", u"明細をエクセルへ", u"印刷"},
    {"ActMeisaiOutPut", u"明細出力", u"印刷"},
    {"ActChangeGetudo", u"明細の月度変更", u"データセット"},
    {"ActDayInfo", u"日記", u"その他ボタン"},
    {"ActControl", u"追加ボタン表示", u"その他ボタン"},
    {"ActNewReceipt", u"新規レシート", u""},
};

// makeActions names the mode actions with this function and ModeAction searches with it, so a name
// changed here stays the same on both sides. A style with its own mode button needs a case here.
const char* ModeActName(TDataStyle s)
{
    switch (s) {
    case dsNormal: return "ActModeNormal";
    case dsReceipt: return "ActModeReceipt";
    case dsBill: return "ActModeCredit";
    case dsFree: return "ActModeFree";
    case dsPrePayed: return "ActModePrePayed";
    default: return "";
    }
}

// The picker item carries the raw address of its tree node, stored as an integer. It is valid only
// as long as that node lives, so after the category tree is rebuilt the picker must be filled
// again, as MakeHimokuTreeCombo does. A null item gives null.
TNode* NodeOfItem(const QTreeWidgetItem* item)
{
    return item ? reinterpret_cast<TNode*>(item->data(0, THimokuTreePicker::NodeRole).value<quintptr>()) : nullptr;
}

// Walks the whole picker and compares node addresses, not codes. The result is null when the node
// has no item there; the callers then leave the picker's selection as it is.
QTreeWidgetItem* ItemOfNode(QTreeWidget* tree, const TNode* node)
{
    if (!node) return nullptr;
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (NodeOfItem(*it) == node) return *it;
    return nullptr;
}

// Gives 0 for a null node and for a node without data, so callers need no check of their own and
// can read 0 as "no category".
int CodeOfNode(const TNode* n)
{
    const auto* h = n ? static_cast<const THimokuData*>(n->Data()) : nullptr;
    return h ? h->Code : 0;
}

// The 0 for a null node or one without data matches neither type that BarTrvCmbCanSelectNode
// accepts, so such nodes are refused there without a separate test.
int NodeTypeOf(const TNode* n)
{
    const auto* h = n ? static_cast<const THimokuData*>(n->Data()) : nullptr;
    return h ? h->NodeType : 0;
}

// The main window's view style: 0 page tabs, 1 windows.
bool PageTabViewStyle()
{
    // Only a stored 1 means windows. A value that was never stored reads as the default 0 and so
    // counts as page tabs, the style in which Deactivate closes the datasets.
    return ReadOr<qint32>([] { return AppSettings().ReadInteger(QStringLiteral("MainForm"), QStringLiteral("ViewStyle"), 0); },
                          0) != 1;
}

}  // namespace deru_frame

using namespace deru_frame;

TFrameDeru::TFrameDeru(TDatMod& dm, QWidget* owner, bool mdiChild) : TFrameDeru(dm, owner, mdiChild, ssDeru) {}

// Only keeps the data module and the page. The model, timer and widgets are made in DoCreateForm,
// so until then those pointers are null; several methods check for that because the base class can
// call them early.
TFrameDeru::TFrameDeru(TDatMod& dm, QWidget* owner, bool mdiChild, TSyuSiIdo page)
    : TCommonSelecterForm(owner, mdiChild), FDm(dm), FPage(page)
{
}

// Stops the timer first so that no idle work starts during the teardown. FFrMeisai is tested
// because DetachSelecter uses the frames, which do not exist when the set-up never ran. Last, the
// model drops its pointers back to this screen and to the assistant.
TFrameDeru::~TFrameDeru()
{
    if (FIdleTimer) FIdleTimer->stop();
    // The one assistant outlives the screen: it must not keep hooks into it.
    if (FSelecter && FFrMeisai) DetachSelecter();
    if (FMod) {
        FMod->SetFrDeru(nullptr);
        FMod->SetLinkSelecter(nullptr);
    }
}

QAction* TFrameDeru::Act(const QString& name) const { return findChild<QAction*>(name); }

QAction* TFrameDeru::ModeAction(TDataStyle style) const { return Act(QString::fromLatin1(ModeActName(style))); }

// Runs an action at the edge to the event loop. EAbort ends it without a message, as a deliberate
// stop; its handler stands first so that it is not shown like an ordinary error. A zk::Exception
// is shown to the user, and other exception types pass through to the caller.
void TFrameDeru::guarded(const std::function<void()>& f)
{
    try {
        f();
    } catch (const zk::ds::EAbort&) {
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
}

TTree* TFrameDeru::pageTree() const { return FMod->SyuSiIdoHimokuTree(); }

// Finds the accounting month that holds a date. The owner decides whose closing day counts: the
// page's own code, or an account's code for bill and prepaid limits. Callers use g only when the
// result is true.
bool TFrameDeru::getudoByDate(int owner, const QDate& date, TGetudoByDate& g) const
{
    return FDm.DateEngine().GetGetudoByDate(owner, CommonState().MainSimeTuki(), CommonState().MainNendoShift(), date, g);
}

// ---------------------------------------------------------------- set-up

void TFrameDeru::DoCreateForm()
{
    // Both flags stay up during the whole set-up: FInitialising keeps rightPanelResized from
    // storing a width that is only provisional, and FComboSetting keeps the control handlers
    // quiet. They are lowered on the last two lines, once the widgets exist.
    FInitialising = true;
    FComboSetting = true;
    FRestoreYearCombo = false;
    TCommonSelecterForm::DoCreateForm();
    FConnected = false;
    FToolBtnList.clear();
    FHimokuBtnIndex = -1;
    FCurrentToolBtn = -1;

    // The model has to exist before makePanels, because the month table, the voucher list and the
    // line frame are all constructed with it.
    FMod = std::make_unique<TMeisaiDatMod>(FDm);
    FMod->SetFrDeru(this);
    FMod->SetSyuSiIdo(FPage);
    FMod->SetOrigin(TOrigin(FPage));
    // The page's owner code for accounting months: 1 for income, 2 for expenses, 3 for the account
    // page. It is what later goes to getudoByDate and GetGetudoKikan when no account's own code
    // takes its place.
    FMod->SetSimeBiCODE(FPage == ssIri ? 1 : FPage == ssDeru ? 2 : 3);
    FMod->SetNextDataStyle(dsNormal);

    // A single shot with interval 0 fires once the event loop has handled what is already waiting.
    // Several changes made in one go, such as a date and a category, therefore end in a single
    // load.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setSingleShot(true);
    FIdleTimer->setInterval(0);
    connect(FIdleTimer, &QTimer::timeout, this, [this] { ApplicationIdle(); });

    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // The order matters: the bars look up actions made by makeActions, makePanels puts the date
    // slider into the row made by makeTopBar, and installHandlers connects widgets from both.
    makeActions();
    makeTopBar();
    v->addWidget(PnlTop);
    makePanels();
    v->addWidget(SplMain, 1);
    installHandlers();
    if (FDm.InterBase()) DCSDiary->setVisible(false);
    SetExportGrid1(&FFrMeisai->Grid());
    FFrMeisai->SetEmptyText(QStringLiteral("クリックしてください。"));
    FFrMeisai->SetIniSection(DeruIniSection(FPage));
    FFrHyou->SetIniSection(DeruIniSection(FPage));
    FFrReceipt->SetIniSection(DeruIniSection(FPage));
    // The filter sits on the application because F4 and F12 must be seen whichever widget of the
    // screen has the focus. eventFilter therefore gets the events of foreign objects too and has
    // to narrow them down itself.
    qApp->installEventFilter(this);
    // The three panels stay hidden until AfterFirstShow, so the user does not see a half-filled
    // screen.
    PnlTop->hide();
    PnlRight->hide();
    PnlLeft->hide();
    FComboSetting = false;
    FInitialising = false;
}

void TFrameDeru::makeActions()
{
    for (const ActDef& d : kActs) {
        auto* a = new QAction(QString::fromUtf16(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        a->setProperty("category", QString::fromUtf16(d.category));
        addAction(a);
    }
    Act("ActDayInfo")->setCheckable(true);
    Act("ActControl")->setCheckable(true);
    FModeGroup = new QActionGroup(this);
    FModeGroup->setExclusive(true);
    // Each mode action carries its style as data, which ActModeNormalExecute reads back; one
    // handler thus serves all the modes.
    for (TDataStyle s : DeruModeStyles) {
        auto* a = new QAction(DeruModeCaption(FPage, s), this);
        a->setObjectName(QString::fromLatin1(ModeActName(s)));
        a->setCheckable(true);
        a->setProperty("category", QStringLiteral("モード"));
        a->setData(int(s));
        FModeGroup->addAction(a);
        // Connected to triggered, not toggled: setChecked from code, as in checkMode, then moves
        // only the mark and starts no mode change. In the exclusive group a click has already
        // moved the mark when the handler runs, which is why a refused change has to put it back.
        connect(a, &QAction::triggered, this, [this, a] { ActModeNormalExecute(a); });
    }
    ModeAction(dsNormal)->setChecked(true);
    connect(Act("ActPrintHyou"), &QAction::triggered, this, [this] { ActPrintHyouExecute(false); });
    connect(Act("ActPrintHyouBunkatu"), &QAction::triggered, this, [this] { ActPrintHyouExecute(true); });
    connect(Act("ActExcelHyou"), &QAction::triggered, this, [this] { ActExcelHyouExecute(); });
    connect(Act("ActPrintMeisai"), &QAction::triggered, this, [this] { ActPrintMeisaiExecute(); });
    connect(Act("ActExcelMeisai"), &QAction::triggered, this, [this] { ActExcelMeisaiExecute(); });
    connect(Act("ActChangeGetudo"), &QAction::triggered, this, [this] { ActChangeGetudoExecute(); });
    connect(Act("ActControl"), &QAction::triggered, this, [this] { ActControlExecute(); });
    connect(Act("ActNewReceipt"), &QAction::triggered, this, [this] { NewReceipt(Act("ActNewReceipt")); });

    PopupMenuPrint = new QMenu(this);
    PopupMenuPrint->setObjectName(QStringLiteral("PopupMenuPrint"));
    // An empty string in this list stands for a separator, not for an action.
    for (const char* n : {"ActPrintHyou", "ActPrintHyouBunkatu", "ActPrintMeisai", "", "ActExcelHyou", "ActExcelMeisai",
                          "ActMeisaiOutPut"}) {
        if (!*n) PopupMenuPrint->addSeparator();
        else PopupMenuPrint->addAction(Act(QString::fromLatin1(n)));
    }
    // "明細出力" drops down the main window's first export menu.
    if (QMenu* m = ExportPopup1()) Act("ActMeisaiOutPut")->setMenu(m);
}

void TFrameDeru::makeTopBar()
{
    PnlTop = new QWidget(this);
    PnlTop->setObjectName(QStringLiteral("PnlTop"));
    PnlTop->setFixedHeight(64);
    auto* v = new QVBoxLayout(PnlTop);
    v->setContentsMargins(4, 2, 4, 2);
    v->setSpacing(2);
    auto* top = new QHBoxLayout;
    LbTitle = new QLabel(PnlTop);
    LbTitle->setObjectName(QStringLiteral("LbTitle"));
    QFont big = LbTitle->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    LbTitle->setFont(big);
    top->addWidget(LbTitle);
    top->addStretch(1);
    BarModeCtrl = new QToolBar(QStringLiteral("入力モード"), PnlTop);
    BarModeCtrl->setObjectName(QStringLiteral("BarModeCtrl"));
    for (TDataStyle s : DeruModeStyles) BarModeCtrl->addAction(ModeAction(s));
    top->addWidget(BarModeCtrl);
    top->addSpacing(100);
    BtnControl = new QToolButton(PnlTop);
    BtnControl->setObjectName(QStringLiteral("BtnControl"));
    BtnControl->setDefaultAction(Act("ActControl"));
    BtnControl->setAutoRaise(true);
    top->addWidget(BtnControl, 0, Qt::AlignTop);
    v->addLayout(top);

    auto* row = new QHBoxLayout;
    BarMainCtrl = new QToolBar(QStringLiteral("コントロール"), PnlTop);
    BarMainCtrl->setObjectName(QStringLiteral("BarMainCtrl"));
    TEditMod* em = TEditMod::Instance();
    // The shared edit module supplies the date box when there is one; without it the screen makes
    // a plain holiday date box, so DateEditMeisai is set in both cases.
    DateEditMeisai = em ? em->CreateDateEdit(BarMainCtrl) : new TDateEditHoliday(BarMainCtrl);
    DateEditMeisai->setObjectName(QStringLiteral("DateEditMeisai"));
    new TTypedDateBox(*DateEditMeisai);
    DateEditMeisai->setMinimumWidth(123);
    BarTrvCmb = new THimokuTreePicker(BarMainCtrl);
    BarTrvCmb->setObjectName(QStringLiteral("BarTrvCmb"));
    BarTrvCmb->setMinimumWidth(142);
    auto* lbNendo = new QLabel(QStringLiteral("年度"), BarMainCtrl);
    lbNendo->setObjectName(QStringLiteral("LbNendo"));
    CmbNendo = new QComboBox(BarMainCtrl);
    CmbNendo->setObjectName(QStringLiteral("CmbNendo"));
    CmbNendo->setEditable(true);
    CmbNendo->setMinimumWidth(67);
    // The list runs from 14 years before the book's year to 5 after it, 20 entries: for 2024 it
    // offers 2010 to 2029. Without a book year (0) the current calendar year is the base. The box
    // is editable, so other years can still be typed.
    const int nendo = CommonState().MainNendo() ? CommonState().MainNendo() : QDate::currentDate().year();
    for (int y = nendo - 14; y <= nendo + 5; ++y) CmbNendo->addItem(QString::number(y), y);
    auto* lbMonth = new QLabel(QStringLiteral("月"), BarMainCtrl);
    lbMonth->setObjectName(QStringLiteral("LbMonth"));
    CmbMonth = new QComboBox(BarMainCtrl);
    CmbMonth->setObjectName(QStringLiteral("CmbMonth"));
    CmbMonth->setEditable(true);
    CmbMonth->setMinimumWidth(49);
    for (int m = 1; m <= 12; ++m) CmbMonth->addItem(QString::number(m), m);
    // Direct mode shows the date and the category, the voucher modes the year and month.
    BarMainCtrl->addWidget(DateEditMeisai)->setObjectName(QStringLiteral("BarItemDate"));
    // The names go to the actions that addWidget returns, not to the widgets. A widget in a
    // QToolBar is shown and hidden through its action, and SetStyleView finds these actions by
    // exactly these names.
    BarMainCtrl->addWidget(BarTrvCmb)->setObjectName(QStringLiteral("BarItemTrvCmb"));
    BarMainCtrl->addWidget(CmbNendo)->setObjectName(QStringLiteral("BarItemNendo"));
    BarMainCtrl->addWidget(lbNendo)->setObjectName(QStringLiteral("BarItemLbNendo"));
    BarMainCtrl->addWidget(CmbMonth)->setObjectName(QStringLiteral("BarItemMonth"));
    BarMainCtrl->addWidget(lbMonth)->setObjectName(QStringLiteral("BarItemLbMonth"));
    row->addWidget(BarMainCtrl);

    auto* pager = new QWidget(PnlTop);
    pager->setObjectName(QStringLiteral("PnlPager"));
    auto* ph = new QHBoxLayout(pager);
    ph->setContentsMargins(0, 0, 0, 0);
    ph->setSpacing(0);
    auto button = [&](const char* name, const QString& text) {
        auto* b = new QToolButton(pager);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setAutoRaise(true);
        ph->addWidget(b);
        return b;
    };
    MySpdBtnPriYear = button("MySpdBtnPriYear", QStringLiteral("≪"));
    MySpdBtnPriMonth = button("MySpdBtnPriMonth", QStringLiteral("＜"));
    MySpdBtnToday = button("MySpdBtnToday", QStringLiteral("今日"));
    MySpdBtnNextMonth = button("MySpdBtnNextMonth", QStringLiteral("＞"));
    MySpdBtnNextYear = button("MySpdBtnNextYear", QStringLiteral("≫"));
    row->addSpacing(5);
    row->addWidget(pager);
    row->addSpacing(20);
    BtnNewReceipt = new QToolButton(PnlTop);
    BtnNewReceipt->setObjectName(QStringLiteral("BtnNewReceipt"));
    BtnNewReceipt->setDefaultAction(Act("ActNewReceipt"));
    BtnNewReceipt->setToolButtonStyle(Qt::ToolButtonTextOnly);
    row->addWidget(BtnNewReceipt);
    row->addSpacing(4);
    BtnChangeGetudo = new QToolButton(PnlTop);
    BtnChangeGetudo->setObjectName(QStringLiteral("BtnChangeGetudo"));
    // The button keeps its own caption; the action's is the menu's.
    BtnChangeGetudo->setText(QStringLiteral("伝票の月度変更"));
    // Making the action the button's default action would also take over its caption. So the click
    // is passed on by hand, the enabled state follows through the changed signal below, and
    // SetStyleView sets the button's visibility.
    connect(BtnChangeGetudo, &QToolButton::clicked, this, [this] { Act("ActChangeGetudo")->trigger(); });
    connect(Act("ActChangeGetudo"), &QAction::changed, BtnChangeGetudo,
            [this] { BtnChangeGetudo->setEnabled(Act("ActChangeGetudo")->isEnabled()); });
    row->addWidget(BtnChangeGetudo);
    row->addStretch(1);
    v->addLayout(row);
    // The table's date track bar lives in this bar, where the voucher buttons are in voucher modes.
    FTopRow = row;
}

void TFrameDeru::makePanels()
{
    SplMain = new QSplitter(Qt::Horizontal, this);
    SplMain->setObjectName(QStringLiteral("SplMain"));
    SplMain->setChildrenCollapsible(false);
    PnlLeft = new QWidget(SplMain);
    PnlLeft->setObjectName(QStringLiteral("PnlLeft"));
    auto* lv = new QVBoxLayout(PnlLeft);
    lv->setContentsMargins(0, 0, 0, 0);
    lv->setSpacing(0);
    FFrHyou = TFrameMonthHyou::CreateFrameHyou(PnlLeft, FPage, FMod.get());
    FFrHyou->setObjectName(QStringLiteral("FrHyou"));
    FFrReceipt = new TFrameReceipt(PnlLeft, FMod.get());
    FFrReceipt->setObjectName(QStringLiteral("FrReceipt"));
    FFrReceipt->hide();
    SplDiary = new QSplitter(Qt::Vertical, PnlLeft);
    SplDiary->setObjectName(QStringLiteral("SplDiary"));
    SplDiary->setChildrenCollapsible(false);
    auto* lists = new QWidget(SplDiary);
    auto* listsLayout = new QVBoxLayout(lists);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    listsLayout->setSpacing(0);
    // The table and the voucher list move from PnlLeft into the upper half of the splitter and
    // share one layout. SetStyleView shows one and hides the other, so the visible one gets the
    // whole space.
    FFrHyou->setParent(lists);
    FFrReceipt->setParent(lists);
    listsLayout->addWidget(FFrHyou, 1);
    listsLayout->addWidget(FFrReceipt, 1);
    DCSDiary = new QWidget(SplDiary);
    DCSDiary->setObjectName(QStringLiteral("DCSDiary"));
    new QVBoxLayout(DCSDiary);
    DCSDiary->layout()->setContentsMargins(0, 0, 0, 0);
    DCSDiary->setMinimumHeight(50);
    DCSDiary->hide();  // filled when the day panel exists
    SplDiary->addWidget(lists);
    SplDiary->addWidget(DCSDiary);
    SplDiary->setStretchFactor(0, 1);
    SplDiary->setStretchFactor(1, 0);
    // Remembers the diary height the user drags, at least 50 pixels. While the diary dock is
    // hidden its height says nothing about the user's wish, so nothing is stored then.
    connect(SplDiary, &QSplitter::splitterMoved, this, [this] {
        if (!DCSDiary->isVisible()) return;
        FDiaryHeight = std::max(50, DCSDiary->height());
        FormSettings().WriteInteger(DeruIniSection(FPage), QStringLiteral("DayInfoHeight"), FDiaryHeight);
    });
    lv->addWidget(SplDiary, 1);
    // The table frame creates the date slider, but it is shown in the top bar. The row ends with a
    // stretch, so inserting at count - 1 puts the slider in front of it and keeps the controls
    // together on the left.
    if (QSlider* track = FFrHyou->TrackBarDate()) {
        track->setParent(PnlTop);
        track->setMaximumWidth(220);
        FTopRow->insertWidget(FTopRow->count() - 1, track);
    }

    PnlRight = new QWidget(SplMain);
    PnlRight->setObjectName(QStringLiteral("PnlRight"));
    auto* rv = new QVBoxLayout(PnlRight);
    rv->setContentsMargins(0, 0, 0, 0);
    rv->setSpacing(0);
    LbMeisaiTitle = new QLabel(PnlRight);
    LbMeisaiTitle->setObjectName(QStringLiteral("LbMeisaiTitle"));
    rv->addWidget(LbMeisaiTitle);
    FFrMeisai = new TFrameMeisai(*FMod, PnlRight);
    FFrMeisai->setObjectName(QStringLiteral("FrMeisai"));
    FFrMeisai->SetEntryScreenOwner(true);  // taking the focus opens a voucher or a first line
    rv->addWidget(FFrMeisai, 1);
    SplMain->addWidget(PnlLeft);
    SplMain->addWidget(PnlRight);
    SplMain->setStretchFactor(0, 1);
    SplMain->setStretchFactor(1, 0);
    connect(SplMain, &QSplitter::splitterMoved, this, [this] { rightPanelResized(); });
    // The grid is passed as sender, not the action. DoNewReceipt recognises it by that and leaves
    // the assistant alone, unlike for the button in the top bar.
    if (QAction* a = FFrMeisai->Action(QStringLiteral("BtnNewReceipt")))
        connect(a, &QAction::triggered, this, [this] { NewReceipt(&FFrMeisai->Grid()); });
}

// Ties the model, the frames and the top bar to this screen. The handlers set here stay for the
// life of the screen, while the ones that Deactivate clears are set again by each Reactivate.
void TFrameDeru::installHandlers()
{
    TMeisaiDatMod& m = *FMod;
    // Painting of the line grid is off from before the dataset opens until after it has opened, so
    // the rows do not flicker in one by one.
    m.OnMeisaiBeforeOpen = [this](zk::ds::TClientDataSet&) { FFrMeisai->Grid().setUpdatesEnabled(false); };
    m.OnMeisaiAfterOpend = [this](zk::ds::TClientDataSet&) { FFrMeisai->Grid().setUpdatesEnabled(true); };
    m.OnMeisaiBeforeEdit = [this](zk::ds::TClientDataSet&) { FFrMeisai->Grid().clearSelection(); };
    m.OnMeisaiAfterClosed = [this](zk::ds::TClientDataSet&) { FFrMeisai->OnMeisaiAfterClosed(); };
    m.OnNewReceipt = [this](QObject* Sender) { DoNewReceipt(Sender); };
    // Nothing else wakes the idle work when only the voucher list moved.
    m.OnReceiptScrolled = [this] { ScheduleIdle(); };
    // The model reports the year and month it has loaded. FComboSetting keeps the two assignments
    // from coming back as a user's choice through CmbNendoChange, which would otherwise see a
    // half-changed pair after the first one.
    m.OnNenGetudoChange = [this](TMeisaiDatMod&, int Year, int Month) {
        FComboSetting = true;
        CmbNendo->setCurrentText(QString::number(Year));
        CmbMonth->setCurrentText(QString::number(Month));
        FComboSetting = false;
    };
    // A different cell of the table may be chosen only when the pending edits could be saved. If
    // SaveToDB fails, the selection stays where it is and the user can correct the line.
    FFrHyou->OnCanSelectCell = [this](QObject*, bool& can) { can = SaveToDB(); };
    FFrHyou->OnSelectCell = [this](QObject*, const QDate&, TNode* node) {
        if (node && node->Data()) SetKouzaCode(CodeOfNode(node));
        if (FSelecter) FSelecter->AutoHideSelecter();
        ScheduleIdle();
    };
    // Opening or closing a group can leave another category selected. Then the lines are loaded at
    // once instead of in the idle work; when the category stays the same, nothing is loaded.
    FFrHyou->OnExpandChange = [this](QObject*, const QDate&, TNode* node) {
        if (node) FMod->SetNormalNextNode(node);
        if (FMod->NormalNextNode() != FMod->NormalNode()) {
            FMod->SetNormalNextRefresh(true);
            NormalSet();
        }
    };
    FFrHyou->MySpdBtnTodayClick = [this] { TodayClick(); };
    FFrHyou->MySpdBtnPriYearClick = [this] { ScheduleIdle(); };
    FFrMeisai->OnEnterField = [this](QObject* s, zk::ds::TField* f) { MeisaiEnterField(s, f); };
    FFrMeisai->OnNeedRepaint = [this] { Reload(); };
    // In direct entry the month table follows the lines: the chosen cell
    // takes their total, then every cell the lines touch (on the account
    // page both accounts, in both layers; in a group every child) takes
    // what they changed against the loaded amounts.
    FFrMeisai->OnMeisaiSumChange = [this](zk::Currency kari, zk::Currency kasi, zk::Currency kingaku,
                                          zk::Currency zei, const TCodeGakuArray& codes) {
        if (FMod->DataStyle() == dsNormal) FFrHyou->GoukeiToHyou(kari, kasi, kingaku, zei, codes);
    };
    FFrMeisai->OnMeisaiSagaku = [this](const THyouGakuArray* sagaku) {
        if (FMod->DataStyle() == dsNormal) FFrHyou->AdjustmentHyouValue(sagaku);
    };
    FFrMeisai->OnNewReceipt = [this] { NewReceipt(&FFrMeisai->Grid()); };
    // セレクタ: hides a shown assistant, else shows it for the current item
    // (also after the user closed it) and gives the lines the focus.
    FFrMeisai->OnShowSelecter = [this] {
        if (!FSelecter) return;
        if (FSelecter->IsShowing()) {
            HideSelecter();
            return;
        }
        FSelecter->ShowCurrentItem(*FMod);
        FFrMeisai->Grid().setFocus();
    };
    FFrMeisai->ApplyUpdateAction = nullptr;

    connect(MySpdBtnPriYear, &QToolButton::clicked, this, [this] { PagerClick(-12); });
    connect(MySpdBtnPriMonth, &QToolButton::clicked, this, [this] { PagerClick(-1); });
    connect(MySpdBtnNextMonth, &QToolButton::clicked, this, [this] { PagerClick(1); });
    connect(MySpdBtnNextYear, &QToolButton::clicked, this, [this] { PagerClick(12); });
    connect(MySpdBtnToday, &QToolButton::clicked, this, [this] { TodayClick(); });
    // The signal also fires when code sets the date, for example in DoNormalSet. The flag is what
    // tells the two apart; without it each load would ask for another.
    connect(DateEditMeisai, &QDateEdit::dateChanged, this, [this] {
        if (!FComboSetting) DateEditMeisaiChange();
    });
    connect(BarTrvCmb, &THimokuTreePicker::SelectionChanged, this, [this] {
        if (!FComboSetting) BarTrvCmbChoose(NodeOfItem(BarTrvCmb->Selected()));
    });
    // Both boxes are editable, so this runs for each typed character as well as for a choice from
    // the list. CmbNendoChange has to cope with half-typed numbers and drops pairs that
    // DeruParseNenGetudo does not accept.
    auto combo = [this] {
        if (!FComboSetting) CmbNendoChange();
    };
    connect(CmbNendo, &QComboBox::currentTextChanged, this, combo);
    connect(CmbMonth, &QComboBox::currentTextChanged, this, combo);
}

// ---------------------------------------------------------------- first show and layout

void TFrameDeru::FirstShowInit()
{
    // Without a connected book the first show prepares nothing. The captions and the visibility of
    // the mode buttons depend on the page, for instance whether receipts or prepaid vouchers exist
    // there.
    if (!FrameEnvironment().DataModuleConnected() && !FDm.DataBaseConnected()) return;
    FInitialising = true;
    ModeAction(dsBill)->setText(DeruModeCaption(FPage, dsBill));
    ModeAction(dsReceipt)->setVisible(DeruModeVisible(FPage, dsReceipt));
    ModeAction(dsPrePayed)->setVisible(DeruModeVisible(FPage, dsPrePayed));
    SetHelpContext();
    FMod->SetNextDataStyle(dsNormal);
    FInitialising = false;
    // Queued, so the bar is arranged after the events of the show in progress. With this screen as
    // context the call is dropped if the screen is destroyed first.
    QMetaObject::invokeMethod(this, [this] { arrangeTopBar(); }, Qt::QueuedConnection);
}

void TFrameDeru::AfterFirstShow()
{
    PnlTop->show();
    PnlRight->show();
    SplMain->show();
    PnlLeft->show();
    // The first day may have been loaded while the panels were still hidden
    // (the idle work can run before the first show): the diary takes it now.
    if (FDayInfo && FMod->DataStyle() == dsNormal && FMod->NormalDate().isValid() && FDayInfo->Widget()->isVisible())
        FDayInfo->SetDayInfo(false, FMod->NormalDate());
    if (FMod->DataStyle() == dsNormal || FMod->DataStyle() == dsNon) FFrHyou->show();
    FFrMeisai->show();
    // dsNon, the state before the first load, has no stored width of its own and takes that of
    // direct entry.
    applyRightWidth(FMod->DataStyle() == dsNon ? dsNormal : FMod->DataStyle());
    if (TMainForm* main = TMainForm::Instance()) main->ShowTopMenuPanel();
    // Called directly instead of through the timer, so that work already asked for is done before
    // the focus goes to the table below.
    ApplicationIdle();
    if (FFrHyou->isVisible() && FFrHyou->Hyou()) FFrHyou->Hyou()->setFocus();
}

void TFrameDeru::arrangeTopBar()
{
    const bool direct = FMod->DataStyle() == dsNormal || FMod->DataStyle() == dsNon;
    if (QSlider* track = FFrHyou->TrackBarDate()) track->setVisible(direct && CommonState().AllBtnShow());
    PnlTop->layout()->activate();
}

// Divides the width between the left side and the lines. Each style has its own stored width; -1
// means none is stored, and DeruRightPanelWidth then gets an empty value to choose from. With a
// client width of 1000, a handle of 5 and 400 for the lines, the left side gets 595. The lines
// keep at least 30.
void TFrameDeru::applyRightWidth(TDataStyle style)
{
    const int client = width();
    std::optional<int> stored;
    const QString key = QStringLiteral("MeisaiWidth") + DeruStyleKeyName(style);
    const int v = ReadOr<qint32>([&] { return FormSettings().ReadInteger(DeruIniSection(FPage), key, -1); }, -1);
    if (v >= 0) stored = v;
    const int w = std::max(30, DeruRightPanelWidth(style, client, stored));
    // Keeps rightPanelResized from storing this computed width as if the user had dragged the
    // splitter.
    FApplyingWidth = true;
    const int handle = SplMain->handleWidth();
    SplMain->setSizes({std::max(0, client - w - handle), w});
    FApplyingWidth = false;
}

// Stores a width dragged by the user under the current style. Sizes set by applyRightWidth are
// skipped through FApplyingWidth, and DeruStoreRightPanelWidth decides about those seen during
// creation or while the panel is hidden.
void TFrameDeru::rightPanelResized()
{
    if (FApplyingWidth) return;
    const int w = PnlRight->width();
    if (!DeruStoreRightPanelWidth(FInitialising || Creating(), PnlRight->isVisible(), w)) return;
    const TDataStyle style = FMod->DataStyle() == dsNon ? dsNormal : FMod->DataStyle();
    FormSettings().WriteInteger(DeruIniSection(FPage), QStringLiteral("MeisaiWidth") + DeruStyleKeyName(style), w);
}

// ---------------------------------------------------------------- framework slots

bool TFrameDeru::CanLeave()
{
    // Both states are read before the base class runs. A save made during that call ends the move
    // mode through OnMeisaiAfterApplied, and reading the state afterwards would not show that a
    // move was going on.
    const bool wasMove = FMod->MoveMode();
    const bool failed = HasFailedUpdate();
    const bool can = TCommonSelecterForm::CanLeave();
    if (can && failed) {
        // はい to the question after a refused save: the user goes on without
        // the refused edit. Kept, it would refuse every later save, and the
        // next show would stop half-way at the first of them; dropped here,
        // the screen shows the book's rows whole when it is shown again.
        FMod->CancelUpdates();
        SetUpdateFailed(false);
        FReloadWhenShown = true;
    }
    // Leaving during a move only ends the move: the screen reloads and refuses to be left,
    // whatever the base class answered. The user leaves with a second try.
    if (wasMove) {
        SetMoveMode(false);
        Reload();
        return false;
    }
    return can;
}

void TFrameDeru::Print(int X, int Y)
{
    // The enabled states are otherwise refreshed in the idle work, so they are brought up to date
    // just before the menu opens. The coordinates are global ones, as QMenu::popup expects.
    UpdateActions();
    PopupMenuPrint->popup(QPoint(X, Y));
}

// Connects the screen to the book, the assistant and the calculator. Besides its use as a
// framework slot it is called by Reload and JumpToData, so it must bear being run again on a
// screen that is already connected.
void TFrameDeru::Reactivate()
{
    if (!FDm.DataBaseConnected()) return;
    FConnected = true;
    AttachSelecter();
    FFrReceipt->OnConnect();
    FFrMeisai->OnConnect();
    FMod->SetCodeMode(CommonState().CodeInput());
    // After a successful save the shown amounts become the base for later differences in the month
    // table. A finished move ends here as well; its Reload is queued because this handler runs
    // inside the model's save, and reloading there would replace the data under it.
    FMod->OnMeisaiAfterApplied = [this](zk::ds::TClientDataSet&) {
        FFrHyou->CopyNewToOld();
        if (FMod->MoveMode()) {
            SetMoveMode(false);
            QMetaObject::invokeMethod(this, [this] { Reload(); }, Qt::QueuedConnection);
        }
    };
    FMod->OnAfterMeisaiCalcSum = [this](TMeisaiGoukei& g) { FFrMeisai->OnMeisaiNeedCalcSum(g); };
    // The amount the calculator works on is the credit amount on the account page and the plain
    // amount on the other pages.
    zk::ds::TField* amount =
        FMod->MeisaiClt.FindField(FPage == ssKouza ? QStringLiteral("KasiGaku") : QStringLiteral("KINGAKU"));
    FMod->SetCurrentKingakuField(amount);
    // The calculator window reads and pastes the lines' amount; a paste asks
    // the entry model first whether the line may be edited.
    if (FormCalclater && FormCalclater->FrCalclater())
        FormCalclater->FrCalclater()->SetTargetField(
            amount, [m = FMod.get()](zk::ds::TClientDataSet& ds) { return m->AskCanEdit(ds); });
    FMod->CheckNeedAppend();
    // Back after the page-tab view closed the datasets: the shown day or month loads again.
    if (!FMod->MeisaiClt.Active() && !FMod->ReceiptListClt.Active()) {
        if (FMod->DataStyle() == dsNormal) {
            FMod->SetNormalNextRefresh(true);
            FMod->SetNeedNormalSet(true);
        } else if (FMod->DataStyle() != dsNon) {
            // The voucher modes ask for the month that was shown before. dsNon asks for nothing
            // here, as no view has been chosen yet.
            FMod->SetReceiptNextNendo(FMod->CurrentNendo());
            FMod->SetReceiptNextGetudo(FMod->CurrentGetudo());
            FMod->SetReceiptNextRefresh(true);
            FMod->SetNeedReceiptSet(true);
        }
    }
    ScheduleIdle();
}

// In the window view the datasets stay open and the handlers stay set, because the screen may
// still be visible beside others. In the page-tab view the data is closed, and Reactivate later
// notices the closed datasets and asks for a new load.
void TFrameDeru::Deactivate()
{
    TCommonSelecterForm::Deactivate();
    DetachSelecter();
    FConnected = false;
    FMod->CommonValueSet();
    if (PageTabViewStyle()) {
        FMod->OffConnect();
        FMod->OnMeisaiAfterApplied = nullptr;
        FMod->OnMeisaiFieldChange = nullptr;
        FMod->OnAfterMeisaiCalcSum = nullptr;
        if (FMod->MoveMode()) SetMoveMode(false);
        FFrReceipt->OffConnect();
        FFrMeisai->OffConnect();
        // The counterpart of SetTargetField in Reactivate: the calculator must not keep a field of
        // a dataset that has been closed.
        FrameEnvironment().ReleaseCalculatorTarget();
    }
    // Requests for a voucher or for the assistant belong to the shown state; left standing, they
    // would act on the next show.
    FMod->SetReceiptScrolled(false);
    FMod->SetNeedSelecterSet(false);
}

// Asking is not free of effects: when the visible day panel holds older data than the book, it is
// refreshed here. The answer itself covers the lines and the table. loadNormalLines calls this
// too, to decide whether the table's amounts need checking.
bool TFrameDeru::IsStale() const
{
    const bool stale = FReloadWhenShown || TCommonSelecterForm::IsStale();
    if (FDayInfo && FMod->DataStyle() == dsNormal && FDayInfo->Widget()->isVisible() && FDayInfo->NeedRefresh())
        FDayInfo->SetDayInfo(true, FMod->NormalDate());
    return stale;
}

bool TFrameDeru::HasFailedUpdate() const { return TCommonSelecterForm::HasFailedUpdate() || FMod->HasUpdateError(); }

bool TFrameDeru::IsModified() { return FMod->IsModified(); }

void TFrameDeru::CancelUpdates() { FMod->CancelUpdates(); }

void TFrameDeru::SetCodeMode(bool Value)
{
    FFrMeisai->SetCodeMode(Value);
    FMod->SetCodeMode(CommonState().CodeInput());
}

void TFrameDeru::SetAlwaysShowEditor(bool Value) { FFrMeisai->SetAlwaysShowEditor(Value); }

IGridTableView* TFrameDeru::GRVMeisai() { return &FFrMeisai->GridTableView(); }

void TFrameDeru::SetHelpContext() { FHelpContext = 10055; }

// ---------------------------------------------------------------- tool buttons and styles

void TFrameDeru::MakeToolBtnList(TDataStyle inDataStyle)
{
    TDeruHeaderCtrls ctrls{};
    for (int i = 0; i < 6; ++i) ctrls[size_t(i)] = FFrMeisai->HeaderEditor(THeaderEditor(i));
    TDeruToolBtns b = MakeDeruToolBtnList(FPage, inDataStyle, DeruBtnOptionsOf(*FMod, FUseSyusiHimoku, FShowKouzaOnly),
                                          *FMod, ctrls);
    // A new list gives the indexes a new meaning. SetStyleView therefore hands it to the line
    // frame right after this, and SetDataStyle gives it to the assistant; a caller that used this
    // method alone would leave both with the old buttons.
    FToolBtnList = std::move(b.List);
    FHimokuBtnIndex = b.HimokuIndex;
    FMod->SetMeisaiMode(b.MeisaiMode);
}

// Switches the screen to a style. The view is rebuilt only for a new style or when forced, as
// after changed settings; the position is requested in either case, so choosing the current mode
// again still reloads.
void TFrameDeru::SetDataStyle(TDataStyle inDataStyle, bool inForce)
{
    if (inForce || inDataStyle != FMod->DataStyle()) {
        // Painting stays off past the end of this method. NormalSet or ReceiptSet, requested by
        // SetNextPosition below, turns it on again when the new data is there, so the user sees no
        // mixture of the old lines and the new columns.
        showGrids(false);
        SetStyleView(inDataStyle);
    }
    // The assistant's buttons start at index 1; entry 0 gets none. The indexes it reports back
    // still count from the start of the list.
    if (FSelecter) FSelecter->SetToolBtnList(FToolBtnList, 1);
    SetNextPosition(inDataStyle);
}

// Sets captions, columns, bar items and panels for a style but loads no data. The tool list comes
// first because the line frame builds its columns from it.
void TFrameDeru::SetStyleView(TDataStyle inDataStyle)
{
    MakeToolBtnList(inDataStyle);
    FFrMeisai->PageVeiwSet(inDataStyle, FPage, FToolBtnList, int(FToolBtnList.size()) - 1);
    // The grid leaves the card panel of a bill shown before as it was; direct entry has none.
    if (inDataStyle == dsNormal) FFrMeisai->PnlCreditInfo().hide();
    const QString name = DeruStyleName(FPage, inDataStyle);
    LbMeisaiTitle->setText(name + QStringLiteral(" の明細"));
    LbTitle->setText(inDataStyle == dsNormal ? name : name + QStringLiteral("一覧"));
    applyRightWidth(inDataStyle);
    const bool direct = inDataStyle == dsNormal;
    if (!direct) FFrReceipt->SetDataStyle(inDataStyle);
    QAction* nr = Act("ActNewReceipt");
    nr->setText(DeruNewReceiptCaption(FPage, inDataStyle));
    nr->setVisible(!direct);
    for (const char* n : {"BarItemDate", "BarItemTrvCmb"})
        if (QAction* a = BarMainCtrl->findChild<QAction*>(QString::fromLatin1(n))) a->setVisible(direct);
    for (const char* n : {"BarItemNendo", "BarItemLbNendo", "BarItemMonth", "BarItemLbMonth"})
        if (QAction* a = BarMainCtrl->findChild<QAction*>(QString::fromLatin1(n))) a->setVisible(!direct);
    Act("ActChangeGetudo")->setVisible(inDataStyle == dsBill || inDataStyle == dsFree || inDataStyle == dsPrePayed);
    BtnChangeGetudo->setVisible(Act("ActChangeGetudo")->isVisible());
    BtnNewReceipt->setVisible(!direct);
    FFrHyou->setVisible(direct);
    FFrReceipt->setVisible(!direct);
    if (direct && !FDm.InterBase()) makeDayPanel();
    const bool diary = direct && !FDm.InterBase() && FDayInfo != nullptr;
    // True exactly when the dock's state differs from the wanted one: wanted and hidden, or not
    // wanted and not hidden. isHidden is used because isVisible is also false while the parent is
    // not shown yet, which would give a wrong answer before the first show.
    if (diary == DCSDiary->isHidden()) {
        DCSDiary->setVisible(diary);
        // The dock gets the remembered height and the upper part the rest, at least 100. With a
        // splitter of 700 and a diary of 200 the upper part gets 500.
        if (diary) SplDiary->setSizes({std::max(100, SplDiary->height() - FDiaryHeight), FDiaryHeight});
    }
    if (FSelecter) FSelecter->CloseSelecter();
    QMetaObject::invokeMethod(this, [this] { arrangeTopBar(); }, Qt::QueuedConnection);
}

void TFrameDeru::DpiScaled(double scale)
{
    TCommonSelecterForm::DpiScaled(scale);
    // The remembered height is in pixels and has to follow the screen's scale: 200 at a scale of
    // 1.25 becomes 250. It never falls below 50, the dock's own minimum.
    FDiaryHeight = std::max(50, int(std::lround(FDiaryHeight * scale)));
    if (DCSDiary && !DCSDiary->isHidden()) SplDiary->setSizes({std::max(100, SplDiary->height() - FDiaryHeight), FDiaryHeight});
}

void TFrameDeru::SetBarFont()
{
    TCommonSelecterForm::SetBarFont();
    if (!FFrMeisai || !MySpdBtnToday) return;  // before the set-up
    const QFont f = font();
    FFrMeisai->Grid().setFont(f);
    // "今日" one point smaller, just wide enough for its caption.
    QFont small = f;
    if (small.pointSizeF() > 1) small.setPointSizeF(small.pointSizeF() - 1);
    MySpdBtnToday->setFont(small);
    // A fixed width from the measured caption, 2 pixels of air and the style's button margin on
    // both sides. It has to be computed again for each new font, or the caption would be cut off.
    MySpdBtnToday->setFixedWidth(QFontMetrics(small).horizontalAdvance(MySpdBtnToday->text()) + 2 +
                                 2 * MySpdBtnToday->style()->pixelMetric(QStyle::PM_ButtonMargin));
    if (QWidget* pager = PnlTop->findChild<QWidget*>(QStringLiteral("PnlPager")))
        pager->setFixedHeight(QFontMetrics(f).height() + 2 + 2 * pager->style()->pixelMetric(QStyle::PM_ButtonMargin));
    if (FDayInfo) FDayInfo->ReloadDiaryFont();
}

void TFrameDeru::CalcDispSize()
{
    TCommonSelecterForm::CalcDispSize();
    if (!FFrMeisai || !FFrHyou || !FFrReceipt) return;  // before the set-up
    FFrHyou->DoSetSizeByFont();
    FFrMeisai->DoSetSizeByFont();
    FFrReceipt->DoSetSizeByFont();
}

void TFrameDeru::SkinChanged(const TSkinInfo& skin)
{
    TCommonSelecterForm::SkinChanged(skin);
    if (!FFrMeisai || !PnlTop) return;  // before the set-up
    // The skin packs its colour with red in the lowest byte, the reverse of Qt's order, so the
    // parts are taken one by one. 0x336699 gives red 0x99 (153), green 0x66 (102) and blue 0x33
    // (51).
    const QColor content(int(skin.ContentColor & 0xFF), int((skin.ContentColor >> 8) & 0xFF),
                         int((skin.ContentColor >> 16) & 0xFF));
    // Changes the window colour of a single widget through a copy of its palette.
    // autoFillBackground is needed as well, because a child widget otherwise lets its parent's
    // background show through.
    auto face = [](QWidget* w, const QColor& c) {
        if (!w) return;
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    face(PnlTop->findChild<QWidget*>(QStringLiteral("PnlPager")), skin.HasPainter ? content : palette().color(QPalette::Window));
    face(MySpdBtnToday, skin.HasPainter ? content : QApplication::palette().color(QPalette::Button));
    // This bar belongs to the line frame and is looked up by name; the loop skips it when it is
    // not found.
    QToolBar* gridBar = FFrMeisai->findChild<QToolBar*>(QStringLiteral("BarMainControl"));
    // Light looks: the bars melt into the window; dark looks keep a thin edge.
    for (QToolBar* b : {BarMainCtrl, BarModeCtrl, gridBar}) {
        if (!b) continue;
        if (!skin.DarkSkin) {
            b->setStyleSheet(QStringLiteral("QToolBar{border:none;}"));
            face(b, skin.HasPainter ? content : QApplication::palette().color(QPalette::Window));
        } else if (b != BarMainCtrl) {
            b->setStyleSheet(QStringLiteral("QToolBar{border:1px solid palette(mid);}"));
            face(b, QApplication::palette().color(QPalette::Window));
        }
    }
    // The lines take the look anew: selection, background, headers.
    if (const TComMod* look = TComMod::Instance()) FFrMeisai->SetLook(look->UseSkins());
}

// Makes the panel at most once, when direct entry is first shown. With an empty slot or a null
// result FDayInfo stays null, SetStyleView keeps the dock hidden, and the other methods test the
// pointer before they use the diary.
void TFrameDeru::makeDayPanel()
{
    if (FDayInfo || !EntryScreenHooks().CreateDayPanel) return;
    FDayInfo = EntryScreenHooks().CreateDayPanel(DCSDiary, *FMod);
    if (!FDayInfo) return;
    DCSDiary->layout()->addWidget(FDayInfo->Widget());
    // The table's schedule row follows the title and mark as they are typed.
    FDayInfo->SetOnScheduleChange([this](const QString& title, TMarkLevel mark) {
        FFrHyou->OnSchduleSdsChange(FDayInfo ? FDayInfo->Widget() : nullptr, title, mark);
    });
    // A first start writes the default, as every stored size of the screen.
    const QString section = DeruIniSection(FPage), key = QStringLiteral("DayInfoHeight");
    // A stored height below 50 is raised to 50, so the diary cannot open too small to be grabbed
    // and dragged.
    const int h = std::max(50, ReadOr<qint32>([&] { return FormSettings().ReadInteger(section, key, 200); }, 200));
    if (!FormSettings().ValueExists(section, key)) FormSettings().WriteInteger(section, key, h);
    FDiaryHeight = h;
}

// Carries the position over to the new style: the current line decides which date, category or
// voucher is asked for. It only stores the request; the load follows in the idle work.
void TFrameDeru::SetNextPosition(TDataStyle inDataStyle)
{
    // Read before the next line overwrites it, because the side of the line that holds the account
    // depends on the style the line was shown in. The dataset still holds the old style's rows at
    // this point.
    const TDataStyle old = FMod->DataStyle();
    FMod->SetDataStyle(inDataStyle);
    FMod->SetNextDataStyle(inDataStyle);
    zk::ds::TClientDataSet& l = FMod->MeisaiClt;
    const bool line = l.Active() && !l.IsEmpty();
    QDate date;
    int dataNo = -1, aite = 0, self = 0, receiptNo = 0;
    auto intOf = [&l](const char* n) {
        const zk::ds::TField* f = l.FindField(QString::fromLatin1(n));
        return f && !f->IsNull() ? f->Value().toInt() : 0;
    };
    // Without an open, non-empty dataset the numbers keep their defaults and the date stays
    // invalid, so the choice below falls back to the book's date.
    if (line) {
        dataNo = intOf("DATANO");
        aite = intOf("AiteCode");
        self = intOf("SelfCode");
        receiptNo = intOf("RECEIPTNO");
        date = l.FieldByName(QStringLiteral("RECDATE")).Value().toDate();
    }
    // The fallback is the program's main date, or today without one. In direct entry the day shown
    // last wins if it lies in the same month: with a main date of 1 May and a last day of 20 May
    // it goes to 20 May, but with 20 April it goes to 1 May.
    if (!date.isValid()) {
        date = CommonState().MainDate().isValid() ? CommonState().MainDate() : QDate::currentDate();
        const QDate nd = FMod->NormalDate();
        if (inDataStyle == dsNormal && nd.isValid() && nd.year() == date.year() && nd.month() == date.month())
            date = nd;
    }
    if (inDataStyle == dsNormal) {
        FMod->SetReceiptScrolled(false);
        if (line) {
            int code = self;
            // On the account page a line that comes from a bill or a prepaid voucher names the
            // wanted account as its counterpart, so AiteCode is taken instead of SelfCode.
            if (FPage == ssKouza && (old == dsBill || old == dsPrePayed)) code = aite;
            if (code > 0) FMod->SetNormalHimokuCODE(code);
        }
        FMod->SetNormalNextDate(date);
        FMod->SetNormalNextNode(FMod->NormalNode());
        FMod->SetNormalNextDataNo(line ? dataNo : -1);
        FMod->SetNormalNextRefresh(true);
        FMod->SetNeedNormalSet(true);
        SetKouzaCode(FMod->NormalHimokuCODE());
    } else {
        // Without a line or a voucher number the stored next numbers are left alone, and the list
        // is loaded without asking for a particular voucher from here.
        if (line && receiptNo > 0) {
            FMod->SetReceiptNextReceiptNo(receiptNo);
            FMod->SetReceiptNextDataNo(dataNo);
        }
        FMod->SetReceiptNextRefresh(true);
        FMod->SetNeedReceiptSet(true);
    }
    ScheduleIdle();
}

// Tells whether the account list has an entry of the given class; null entries are passed over.
// ActModeNormalExecute gives the answers for two classes to DeruModeRefusal, which may turn a mode
// down because of them.
bool TFrameDeru::hasAccountOfClass(int bunrui) const
{
    return std::any_of(KouzaHimokuList.begin(), KouzaHimokuList.end(),
                       [bunrui](const THimokuData* h) { return h && h->Bunrui == bunrui; });
}

void TFrameDeru::checkMode(TDataStyle style)
{
    if (QAction* a = ModeAction(style)) a->setChecked(true);
}

// Changes the mode in a fixed order: save the diary, save the lines, ask whether the mode is
// allowed, then switch. Each failure puts the mark back on the current mode and leaves the screen
// as it was.
void TFrameDeru::ActModeNormalExecute(QAction* Sender)
{
    if (!Sender) return;
    TWaitCursor wait;
    // dsNon has no button of its own, so it counts as direct entry when the mark is put back.
    const TDataStyle current = FMod->DataStyle() == dsNon ? dsNormal : FMod->DataStyle();
    const TDataStyle wanted = TDataStyle(Sender->data().toInt());
    // The day panel is shown in the direct style only: what was typed into
    // it is saved before the screen leaves that style, as with the lines.
    const bool diarySaved = current != dsNormal || wanted == dsNormal || !FDayInfo || FDayInfo->DiaryApplyUpdate();
    // The lines are not saved when the diary already failed, since the second test is then
    // skipped. The user stays in the style where the diary is visible and can be corrected.
    if (!diarySaved || !FMod->ApplyUpdatesExecute(nullptr)) {
        checkMode(current);
        return;
    }
    if (const auto refusal =
            DeruModeRefusal(FPage, wanted, FDm.InterBase(), hasAccountOfClass(59), hasAccountOfClass(58))) {
        checkMode(current);
        zk::showMessage(*refusal);
        return;
    }
    FMod->SetNextDataStyle(wanted);
    SetDataStyle(wanted, false);
    Sender->setChecked(true);
    SetAllBtnShow();
}

// Keeps the model's state and the checked mark of the grid's move button together. Setting the
// state on the model alone would leave the button showing the wrong mode.
void TFrameDeru::SetMoveMode(bool Value)
{
    FMod->SetMoveMode(Value);
    if (QAction* a = FFrMeisai->Action(QStringLiteral("ActMove"))) a->setChecked(Value);
}

// ---------------------------------------------------------------- reload and the book settings

void TFrameDeru::readBookSettings()
{
    // These settings belong to the book and are read in a section for each page, while widths and
    // heights come from the program's own form settings. They are read again by each Reload, so a
    // change made in a settings window takes effect then.
    const QString sec = DeruBookSection(FPage);
    const int aite = FDm.ReadBookInteger(sec, QStringLiteral("ReceiptAiteCODE"), 100);
    FMod->SetDefaultReceiptAiteCODE(aite);
    FUseSyusiHimoku = FDm.ReadBookBool(sec, QStringLiteral("UseSyusiHimoku"), false);
    if (FPage == ssDeru) {
        FZeiAutoData = FDm.ReadBookBool(sec, QStringLiteral("ZeiAutoData"), DeruZeiAutoDataDefault);
        FFrMeisai->SetZeiAutoData(FZeiAutoData);
    }
    FShowYosanRitu =
        (FPage == ssIri || FPage == ssDeru) ? FDm.ReadBookBool(sec, QStringLiteral("ShowYosanRitu"), false) : false;
    // The default differs by page: without a stored value the account page shows only transfers
    // between accounts. JumpToData explains this setting to the user when it hides a line he wants
    // to reach.
    FShowKouzaOnly = FDm.ReadBookBool(sec, QStringLiteral("ShowKouzaOnly"), FPage == ssKouza);
    FMod->SetShowKouzaOnly(FShowKouzaOnly);
    FFrMeisai->SetAppendLeft(CommonState().AppendLeft());
}

// Builds the screen anew from the book and the shared settings. The settings come before
// Reactivate and the tool buttons, which depend on them, and the category picker comes before
// SetDataStyle, which asks for the load. The data itself arrives with the idle work.
void TFrameDeru::Reload()
{
    if (!FDm.DataBaseConnected()) return;
    FReloadWhenShown = false;
    TWaitCursor wait;
    auto& cs = CommonState();
    // The shared date, year and month are taken over only when they are set; otherwise the model
    // keeps its own next position.
    if (cs.MainDate().isValid()) FMod->SetNormalNextDate(cs.MainDate());
    if (cs.MainNendo() != 0) FMod->SetReceiptNextNendo(cs.MainNendo());
    if (cs.MainGetudo() != 0) FMod->SetReceiptNextGetudo(cs.MainGetudo());
    FFrHyou->Clear();
    FMod->LoadUseIni(FPage);
    readBookSettings();
    SetCodeMode(cs.CodeInput());
    FFrHyou->SetShowYosanRitu(FShowYosanRitu);
    FFrHyou->SetIncludeReseved(cs.IncludeReseved());
    FFrHyou->SetTokubetuShow(cs.TokubetuShow());
    Reactivate();
    FMod->SetDisplyaLabel();
    FFrHyou->LoadSize();
    FFrMeisai->LoadSize();
    FFrMeisai->FramePaint();
    FFrReceipt->FramePaint();
    MakeHimokuTreeCombo();
    FMod->SetReceiptAiteKoza();
    // The category used so far may be gone from the book, and the picker then has another one
    // selected. The model takes the code of what the picker really shows, so that both agree
    // before the load.
    if (TNode* n = NodeOfItem(BarTrvCmb->Selected())) FMod->SetNormalHimokuCODE(CodeOfNode(n));
    const TDataStyle next = FMod->NextDataStyle() == dsNon ? dsNormal : FMod->NextDataStyle();
    // Forced, because changed book settings can alter the tool buttons and columns even when the
    // style stays the same.
    SetDataStyle(next, true);
    checkMode(next);
    Act("ActControl")->setChecked(cs.AllBtnShow());
    SetAllBtnShow();
    FMod->SetNeedRefresh(false);
}

// Fills the picker from the page's tree. The item returned in select has precedence, and canSelect
// is the fallback when there is none. FComboSetting is up throughout, since clearing and selecting
// would otherwise look like a choice by the user.
void TFrameDeru::MakeHimokuTreeCombo()
{
    FComboSetting = true;
    BarTrvCmb->Tree()->clear();
    QTreeWidgetItem *select = nullptr, *canSelect = nullptr;
    TTree* tree = pageTree();
    if (tree)
        TEditMod::SetTreeViewComboAddNode(BarTrvCmb, FPage, nullptr, tree->TopNode(), FMod->NormalHimokuCODE(), select,
                                          canSelect, TBunrui1Set());
    BarTrvCmb->Tree()->expandAll();
    BarTrvCmb->SetSelected(select ? select : canSelect);
    FComboSetting = false;
}

// ---------------------------------------------------------------- idle work

void TFrameDeru::ScheduleIdle()
{
    // A run that is already waiting is left alone, so calling this often costs nothing and does
    // not push the work back. Before the set-up there is no timer and the call does nothing.
    if (FIdleTimer && !FIdleTimer->isActive()) FIdleTimer->start();
}

// Does the work the need flags ask for. While the screen is not connected it leaves the flags as
// they are; Reactivate schedules a new run. An exception ends the run and is handled by guarded,
// so the steps after it wait for the next one.
void TFrameDeru::ApplicationIdle()
{
    if (QCoreApplication::closingDown() || Closing() || !FConnected) return;
    guarded([this] {
        // The year box is put back here and not in CmbNendoChange, because that method runs inside
        // the box's own change signal. The flag is lowered first, and FComboSetting covers the
        // assignment.
        if (FRestoreYearCombo) {
            FRestoreYearCombo = false;
            FComboSetting = true;
            CmbNendo->setCurrentText(QString::number(FMod->CurrentNendo()));
            FComboSetting = false;
        }
        // The loads come before the assistant: loading lines can itself raise the flag for the
        // assistant, which then has to be prepared for the new line and not for the old one.
        if (FMod->NeedNormalSet()) NormalSet();
        if (FMod->NeedReceiptSet()) ReceiptSet();
        if (FMod->ReceiptScrolled()) FMod->OpenDenpyou(false, -1);
        if (FMod->NeedCalcSelectedRows()) {
            FMod->SetNeedCalcSelectedRows(false);
            FFrMeisai->MeisaiSumShow();
        }
        FMod->SetNeedAppend(false);
        if (!FSelecter) FMod->SetNeedSelecterSet(false);
        else if (FMod->NeedSelecterSet()) SelecterSet();
        // The force lasts for this one run. Later changes of line then only update an assistant
        // that is already showing and do not open a closed one.
        FForceSelecterSet = false;
        UpdateActions();
    });
}

// Stops or resumes painting of the table, the voucher list and the lines together. Each switch to
// off needs one to on, which NormalSet and ReceiptSet do at each of their exits.
void TFrameDeru::showGrids(bool on)
{
    if (FFrHyou->Hyou()) FFrHyou->Hyou()->setUpdatesEnabled(on);
    FFrReceipt->setUpdatesEnabled(on);
    FFrMeisai->setUpdatesEnabled(on);
}

// Undoes a move to another day or category after a refused save. The controls show the loaded
// position again and the next position is set equal to it, so the refused move is not tried again
// at the next run.
void TFrameDeru::putControlsBack()
{
    FComboSetting = true;
    if (QTreeWidgetItem* i = ItemOfNode(BarTrvCmb->Tree(), FMod->NormalNode())) BarTrvCmb->SetSelected(i);
    if (FMod->NormalDate().isValid()) DateEditMeisai->setDate(FMod->NormalDate());
    FComboSetting = false;
    FMod->SetNormalNextDate(FMod->NormalDate());
    FMod->SetNormalNextNode(FMod->NormalNode());
}

// Saves what is pending, then loads the requested day and category. It returns false when the save
// was refused; the old lines stay on the screen with the user's edits, and JumpToData stops on
// that result.
bool TFrameDeru::NormalSet()
{
    FMod->SetNeedNormalSet(false);
    FMod->SetReceiptScrolled(false);
    if (!FMod->CheckPostApplyAndFrush()) {
        putControlsBack();
        FMod->SetNeedNormalSet(false);
        showGrids(true);
        return false;
    }
    // The destructor turns painting on again at the end of the method, also when the load throws.
    // Without it the grids would stay frozen after an error.
    struct Show {
        TFrameDeru* s;
        ~Show() { s->showGrids(true); }
    } show{this};
    FFrMeisai->Grid().clearSelection();
    FFrReceipt->GRReceipt()->clearSelection();
    DoNormalSet(FMod->NormalNextNode(), FMod->NormalNextDataNo(), FMod->NormalNextRefresh(), FMod->NormalNextDate());
    ++FLoadCount;
    FMod->SetNeedCalcSelectedRows(false);
    return true;
}

// Moves the direct view to a category and date. A new accounting month is looked up only when the
// date leaves the range the table shows, or on a refresh: with the table on 1 to 31 May, 20 May
// keeps the month and 1 June asks the date engine.
void TFrameDeru::DoNormalSet(TNode* inNode, int inDataNo, bool inRefresh, const QDate& inDateIn)
{
    TMeisaiDatMod& m = *FMod;
    // An invalid date falls back to the loaded day, and on the first load to today, so the rest of
    // the method works with a valid date.
    const QDate inDate = inDateIn.isValid() ? inDateIn : (m.NormalDate().isValid() ? m.NormalDate() : QDate::currentDate());
    if (!inNode) inNode = m.NormalNode();
    QDate start = FFrHyou->StartDate(), end = FFrHyou->EndDate();
    bool changed = false;
    if (inRefresh || inDate != m.NormalDate() || inNode != m.NormalNode()) {
        if (inRefresh || !start.isValid() || inDate < start || inDate > end) {
            TGetudoByDate g;
            // If the lookup fails, the old month and its range stay and changed remains false,
            // though the date itself is still taken over further down.
            if (getudoByDate(m.SimeBiCODE(), inDate, g)) {
                m.SetNormalDate(inDate);
                m.SetSimeBi(g.Simebi);
                m.SetSimebiShift(g.SimebiShift);
                m.SetCurrentNendo(g.Nendo);
                m.SetCurrentGetudo(g.Getudo);
                m.SetStartDate(g.StartDate);
                m.SetEndDate(g.EndDate);
                // The voucher modes' next month follows along, so changing the mode afterwards
                // opens the same month.
                m.SetReceiptNextNendo(g.Nendo);
                m.SetReceiptNextGetudo(g.Getudo);
                start = g.StartDate;
                end = g.EndDate;
                changed = true;
            }
        }
    }
    if (changed)
        if (TMainForm* main = TMainForm::Instance()) main->SetSeasonImages(inDate);
    m.SetNormalDate(inDate);
    m.SetNormalNode(inNode);  // none: the first category of the page
    // The request counts as served: the next position equals the current one, no particular line
    // is wanted (-1), and no refresh is due. A later call then reloads only for a real change.
    m.SetNormalNextDate(inDate);
    m.SetNormalNextNode(m.NormalNode());
    m.SetNormalNextDataNo(-1);
    m.SetNormalNextRefresh(false);
    FComboSetting = true;
    if (DateEditMeisai->date() != inDate) DateEditMeisai->setDate(inDate);
    if (NodeOfItem(BarTrvCmb->Selected()) != m.NormalNode())
        if (QTreeWidgetItem* i = ItemOfNode(BarTrvCmb->Tree(), m.NormalNode())) BarTrvCmb->SetSelected(i);
    FComboSetting = false;
    const QString title = DeruGetudoTitle(m.CurrentNendo(), m.CurrentGetudo(), m.SimeBi());
    LbTitle->setText(QStringLiteral("月間集計表　") + title);
    const auto* h = m.NormalNode() ? static_cast<const THimokuData*>(m.NormalNode()->Data()) : nullptr;
    LbMeisaiTitle->setText((h ? h->DataName : QString()) + QStringLiteral(" の明細"));
    FFrHyou->NormalHyouSet(inDate, start, end, m.NormalNode(), inRefresh, changed || inRefresh);
    // The table may end up on another category than the one asked for. Its choice wins, and the
    // model and the picker follow before the lines are loaded, so the lines match the marked cell.
    if (TNode* sel = FFrHyou->SelectedNode(); sel && sel != m.NormalNode()) {
        m.SetNormalNode(sel);
        FComboSetting = true;
        if (QTreeWidgetItem* i = ItemOfNode(BarTrvCmb->Tree(), sel)) BarTrvCmb->SetSelected(i);
        FComboSetting = false;
    }
    // The category column is of use only for a group, whose lines can belong to different
    // children. For a single category it would repeat the same name on each line.
    FFrMeisai->SetHimokuColumnVisible(FToolBtnList, FHimokuBtnIndex,
                                      m.NormalNode() && m.NormalNode()->ChildCount() > 0);
    loadNormalLines(inDataNo);
    if (FDayInfo && FDayInfo->Widget()->isVisible()) FDayInfo->SetDayInfo(false, inDate);
    m.CommonValueSet();
    m.SetNeedNormalSet(false);
}

// Loads the lines of the chosen cell and, when data may be out of date, compares their total with
// the amount in the table. Only if they differ are the table's amounts read again, which avoids a
// full table load in the usual case.
void TFrameDeru::loadNormalLines(int inDataNo)
{
    TMeisaiDatMod& m = *FMod;
    FFrMeisai->Grid().setUpdatesEnabled(false);
    struct On {
        QWidget* w;
        ~On() { w->setUpdatesEnabled(true); }
    } on{&FFrMeisai->Grid()};
    m.MakeNormalMeisai(inDataNo);
    if (IsStale()) {
        zk::Currency kari, kasi;
        // The account page needs the sums on both sides as seen from its account. Income is
        // compared with the credit total and expenses with the debit total, because the category
        // stands on that side of the entry.
        if (FPage == ssKouza) m.CalcMeisaiSumGaku(m.NormalHimokuCODE(), kari, kasi);
        else m.CalcMeisaiSumGaku(kari, kasi);
        bool differs = false;
        if (FPage == ssIri) differs = FFrHyou->CellData() != kasi;
        else if (FPage == ssDeru) differs = FFrHyou->CellData() != kari;
        else differs = FFrHyou->CellKariData() != kari || FFrHyou->CellKasiData() != kasi;
        if (differs) FFrHyou->NormalHyouSetDataOnly();
    }
    FMod->MeisaiCalcSum();
    FFrMeisai->MeisaiSumShow();
    if (FPage == ssKouza) {
        FFrMeisai->FootKari().setText(zk::ds::FormatCurrency(QStringLiteral(",0.;-,0."), FFrHyou->CellKariData()));
        FFrMeisai->FootKasi().setText(zk::ds::FormatCurrency(QStringLiteral(",0.;-,0."), FFrHyou->CellKasiData()));
    }
    // A new set of lines makes a shown assistant outdated. The flag has it prepared again in the
    // idle work; a hidden one is left alone.
    if (FSelecter && FSelecter->IsShowing() && FSelecter->CurrentItem() != siNon) m.SetNeedSelecterSet(true);
}

// The voucher counterpart of NormalSet: saves first, then loads the list of a month and opens a
// voucher. It also drops a pending direct load, since only one of the two views is shown.
bool TFrameDeru::ReceiptSet()
{
    TMeisaiDatMod& m = *FMod;
    m.SetNeedNormalSet(false);
    m.SetNeedReceiptSet(false);
    if (!m.CheckPostApplyAndFrush()) {
        m.SetNeedReceiptSet(false);
        // After a refused save the month box goes back at once, the year box in the next idle run.
        // Until then FRestoreYearCombo makes CmbNendoChange ignore what the boxes report.
        FRestoreYearCombo = true;
        FComboSetting = true;
        CmbMonth->setCurrentText(QString::number(m.CurrentGetudo()));
        FComboSetting = false;
        showGrids(true);
        ScheduleIdle();
        return false;
    }
    struct Show {
        TFrameDeru* s;
        ~Show() { s->showGrids(true); }
    } show{this};
    FFrMeisai->Grid().clearSelection();
    FFrReceipt->GRReceipt()->clearSelection();
    // The request is copied and then cleared before the load starts. If the load fails, the same
    // voucher and line are not asked for again by the next one.
    const bool refresh = m.ReceiptNextRefresh();
    const int receiptNo = m.ReceiptNextReceiptNo(), dataNo = m.ReceiptNextDataNo();
    m.SetReceiptNextRefresh(false);
    m.SetReceiptNextReceiptNo(-1);
    m.SetReceiptNextDataNo(-1);
    int nendo = m.ReceiptNextNendo(), getudo = m.ReceiptNextGetudo();
    // A 0 means that no month has been chosen yet. The month that holds the day of direct entry is
    // taken then, or the one of today.
    if (nendo == 0 || getudo == 0) {
        const QDate d = m.NormalDate().isValid() ? m.NormalDate() : QDate::currentDate();
        TGetudoByDate g;
        if (getudoByDate(m.SimeBiCODE(), d, g)) {
            nendo = g.Nendo;
            getudo = g.Getudo;
        }
    }
    m.ReceiptListSet(false, nendo, getudo, refresh, receiptNo, dataNo);
    // The list's first voucher opens by itself; a month without vouchers shows none.
    if (!m.MeisaiClt.Active() && m.ReceiptListClt.Active() && !m.ReceiptListClt.IsEmpty()) m.OpenDenpyou(false, -1);
    // An open header dataset means a voucher is shown, and the line frame then has to fill its
    // header. For an empty month there is nothing to fill.
    if (m.SiwakeHeaderClt.Active()) AfterOpenDenpyou();
    FComboSetting = true;
    CmbNendo->setCurrentText(QString::number(m.CurrentNendo()));
    CmbMonth->setCurrentText(QString::number(m.CurrentGetudo()));
    FComboSetting = false;
    ++FLoadCount;
    m.SetNeedCalcSelectedRows(false);
    return true;
}

void TFrameDeru::AfterOpenDenpyou() { FFrMeisai->AfterOpenDepyou(); }

// ---------------------------------------------------------------- navigation inputs

bool TFrameDeru::BarTrvCmbCanSelectNode(const TNode* node) const
{
    // Type 60 can be chosen on each page, type 50 on the income and expense pages but not on the
    // account page. Other types are refused, and so is a null node, whose type reads as 0.
    const int t = NodeTypeOf(node);
    return t == 60 || (t == 50 && FPage != ssKouza);
}

void TFrameDeru::BarTrvCmbChoose(TNode* node)
{
    if (FMod->DataStyle() != dsNormal || !node) return;
    if (!BarTrvCmbCanSelectNode(node)) return;
    TMeisaiDatMod& m = *FMod;
    // The date box is read again, because a date may have been entered that has not been loaded
    // yet. Choosing a category must not throw it away.
    if (DateEditMeisai->date().isValid()) m.SetNormalNextDate(DateEditMeisai->date());
    m.SetNormalNextNode(node);
    // Choosing the category and day that are already loaded asks for no load.
    m.SetNeedNormalSet(m.NormalDate() != m.NormalNextDate() || m.NormalNode() != m.NormalNextNode());
    ScheduleIdle();
}

void TFrameDeru::DateEditMeisaiChange()
{
    const QDate d = DateEditMeisai->date();
    if (!d.isValid()) return;
    // An earlier request is kept here: the flag is raised for a new date and not lowered for an
    // unchanged one, since something else may have asked for the load.
    FMod->SetNeedNormalSet(FMod->NeedNormalSet() || d != FMod->NormalNextDate());
    FMod->SetNormalNextDate(d);
    ScheduleIdle();
}

void TFrameDeru::PagerClick(int months)
{
    TMeisaiDatMod& m = *FMod;
    if (m.DataStyle() == dsNormal) {
        // Steps from the requested date, not the loaded one, so quick clicks add up before the
        // idle work has run. addMonths shortens the day where needed and does not restore it: 31
        // January 2023 gives 28 February, and the next click gives 28 March.
        const QDate from = m.NormalNextDate().isValid() ? m.NormalNextDate() : m.NormalDate();
        m.SetNormalNextDate(from.addMonths(months));
        m.SetNeedNormalSet(true);
    } else {
        // The pair is a fiscal year and an accounting month: step it as one.
        int nendo = m.NeedReceiptSet() ? m.ReceiptNextNendo() : m.CurrentNendo();
        // As with the date, a pending request is the starting point: two quick clicks on the next
        // month move on by two even when nothing was loaded in between.
        int getudo = m.NeedReceiptSet() ? m.ReceiptNextGetudo() : m.CurrentGetudo();
        DeruStepNendoMonth(nendo, getudo, months, CommonState().MainSimeTuki());
        m.SetReceiptNextNendo(nendo);
        m.SetReceiptNextGetudo(getudo);
        m.SetNeedReceiptSet(true);
    }
    ScheduleIdle();
}

void TFrameDeru::TodayClick()
{
    FMod->SetNextDate(QDate::currentDate());
    if (FMod->DataStyle() == dsNormal) FMod->SetNeedNormalSet(true);
    else FMod->SetNeedReceiptSet(true);
    ScheduleIdle();
}

// Takes a year and month typed or chosen in the voucher modes. Unusable text and the pair that is
// already loaded are ignored, and the edits are saved before the new month is requested.
void TFrameDeru::CmbNendoChange()
{
    if (FComboSetting || FRestoreYearCombo) return;
    const auto v = DeruParseNenGetudo(CmbNendo->currentText(), CmbMonth->currentText());
    if (!v) return;
    TMeisaiDatMod& m = *FMod;
    if (v->first == m.CurrentNendo() && v->second == m.CurrentGetudo()) return;
    if (m.ApplyUpdatesExecute(nullptr)) {
        if (m.DataStyle() != dsNormal) {
            m.SetReceiptNextNendo(v->first);
            m.SetReceiptNextGetudo(v->second);
            m.SetNeedReceiptSet(true);
            if (FSelecter) FSelecter->CloseSelecter();
            ScheduleIdle();
        }
    } else {
        // The save was refused, so the month shown has to match the loaded one again. The year box
        // follows in the idle work because this code may be running inside its own signal.
        FComboSetting = true;
        CmbMonth->setCurrentText(QString::number(m.CurrentGetudo()));
        FComboSetting = false;
        FRestoreYearCombo = true;
        ScheduleIdle();
    }
}

// ---------------------------------------------------------------- saving

bool TFrameDeru::SaveToDB()
{
    // The focused editor hands its text to its field first.
    if (QWidget* ed = FFrMeisai->Grid().InplaceEditor()) {
        // Called by name because commitData is a protected slot of Qt's item views. Without this
        // step a value still in the open cell editor would be left out of the save.
        QMetaObject::invokeMethod(&FFrMeisai->Grid(), "commitData", Q_ARG(QWidget*, ed));
    } else if (auto* le = qobject_cast<QLineEdit*>(QApplication::focusWidget()); le && isAncestorOf(le)) {
        // A header field outside the grid hands over its text when editing ends. The signal is
        // sent by hand because a save by key does not move the focus away from the field.
        emit le->editingFinished();
    }
    bool ok = true;
    try {
        // Posts the row being edited. If the row is refused, nothing has been written yet and the
        // method stops; an EAbort stays silent and other errors are shown.
        FMod->CheckBrowseMode();
    } catch (const zk::ds::EAbort&) {
        return false;
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        return false;
    }
    // A failed diary does not keep the lines from being saved: both are tried, and the result is
    // true only if both worked.
    if (FMod->DataStyle() == dsNormal && FDayInfo) ok = FDayInfo->DiaryApplyUpdate();
    const bool saved = FMod->ApplyUpdatesExecute(nullptr);
    return ok && saved;
}

// ---------------------------------------------------------------- jump to a line

void TFrameDeru::JumpToData(int inDataNo, int inCode, const QDate& inRecDate, int inReceiptNo, const QDate& inGetudo,
                            int inOrigin, int inStyle, bool inAskFlag)
{
    // Goes to one line, changing mode, month and category as needed. Reactivate can itself ask for
    // a reload of the old position, so the two need flags are lowered right after it.
    Reactivate();
    TMeisaiDatMod& m = *FMod;
    m.SetNeedReceiptSet(false);
    m.SetNeedNormalSet(false);
    const TDeruJumpTarget t = DeruJumpTarget(inStyle, inReceiptNo, inGetudo);
    if (!t.Valid) {
        zk::showError(QStringLiteral("DataNo %1 のデータが見つかりませんでした。").arg(inDataNo));
        return;
    }
    if (t.Mode != dsNon) {
        QAction* a = ModeAction(t.Mode);
        a->setChecked(true);
        ActModeNormalExecute(a);
        // The mode change can be turned down by a failed save or by the page's rules. The user has
        // been told in that case, and the jump ends in the old mode.
        if (m.DataStyle() != t.Mode) return;
    }
    // The mode change has asked for a load at the position of the old line. It is cancelled, since
    // the jump's own target is loaded below.
    m.SetNeedReceiptSet(false);
    m.SetNeedNormalSet(false);
    if (!t.Voucher) {
        m.SetNormalNextDate(inRecDate);
        // When the category is not in this page's tree, the current one is kept and the line is
        // looked for there.
        TNode* node = FindNodeByCode(pageTree(), inCode);
        m.SetNormalNextNode(node ? node : m.NormalNode());
        m.SetNormalNextDataNo(inDataNo);
        m.SetNormalNextRefresh(true);
        m.SetNeedNormalSet(true);
        // Loaded directly, not through the idle work, because the check below has to see at once
        // whether the line has arrived.
        if (!NormalSet()) return;
    } else {
        // A voucher's accounting month comes as a date, of which the year and the month count. For
        // receipts it is worked out from the entry date instead, and the given month serves only
        // when that lookup fails.
        int nendo = inGetudo.year(), getudo = inGetudo.month();
        if (t.Mode == dsReceipt) {
            TGetudoByDate g;
            if (getudoByDate(m.SimeBiCODE(), inRecDate, g)) {
                nendo = g.Nendo;
                getudo = g.Getudo;
            }
        }
        m.SetReceiptNextNendo(nendo);
        m.SetReceiptNextGetudo(getudo);
        m.SetReceiptNextReceiptNo(inReceiptNo);
        m.SetReceiptNextDataNo(inDataNo);
        m.SetReceiptNextRefresh(true);
        m.SetNeedReceiptSet(true);
        if (!ReceiptSet()) return;
    }
    // A negative number means that only the place was wanted and no particular line, so there is
    // nothing to check.
    if (inDataNo < 0) return;
    zk::ds::TClientDataSet& l = m.MeisaiClt;
    // The jump has worked when the loaded dataset stands on the wanted line. What follows looks
    // for the reason it does not, to tell the user.
    if (l.Active() && !l.IsEmpty() && l.FieldByName(QStringLiteral("DATANO")).Value().toInt() == inDataNo) return;
    const bool directLine = inStyle == dsNormal || (inStyle == dsCreditAutoPay && !t.Voucher);
    if (inAskFlag && directLine && inOrigin == ogKouza) {
        if (!FDm.LookUpMeisai(inDataNo)) {
            zk::showError(QStringLiteral("DataNo %1 のデータが見つかりませんでした。").arg(inDataNo));
            return;
        }
        // LookUpMeisai leaves the row in a shared one-way query. The three values are copied out
        // and the query is closed before a message box can let other work run that needs it.
        zk::db::Query& q = FDm.UniDirectionSql();
        const int kari = q.field(QStringLiteral("KARICODE")).isNull() ? 0 : q.field(QStringLiteral("KARICODE")).asInt();
        const int kasi = q.field(QStringLiteral("KASICODE")).isNull() ? 0 : q.field(QStringLiteral("KASICODE")).asInt();
        const bool reserved = !q.field(QStringLiteral("RESERVED")).isNull() && q.field(QStringLiteral("RESERVED")).asBool();
        q.close();
        // An income or expense category on either side: an income line has
        // its account on the debit side and the category on the credit side.
        const TBunrui1 b = kari ? GetBunrui1(kari) : bu1Non;
        const TBunrui1 c = kasi ? GetBunrui1(kasi) : bu1Non;
        if (b == bu1Iri || b == bu1Deru || c == bu1Iri || c == bu1Deru)
            zk::showMessage(QStringLiteral("現在、口座のページは収入、支出データを表示しない設定になっています。\r\n"
                                           "このため指定されたデータは表示できません。\r\n"
                                           "口座のページの設定で「月間集計表の表示は口座間振替だけに限定」\r\n"
                                           "のチェックを外してください。"),
                            zk::MsgType::Warning);
        else if (reserved && !CommonState().IncludeReseved())
            zk::showMessage(QStringLiteral("予約状態ですので、表示されません。\r\n予約ボタンを押し込んでください。"));
        return;
    }
    // A bill payment not found as such is looked for once more as a direct line. The ask flag is
    // false in that second call, so it cannot repeat itself and ends with the message below.
    if (inAskFlag && inStyle == dsBillPay) {
        JumpToData(inDataNo, inCode, inRecDate, inReceiptNo, inGetudo, inOrigin, dsNormal, false);
        return;
    }
    zk::showError(QStringLiteral("DataNo %1 のデータが見つかりませんでした。").arg(inDataNo));
}

// ---------------------------------------------------------------- commands

void TFrameDeru::UpdateActions()
{
    const bool direct = FMod->DataStyle() == dsNormal;
    for (const char* n : {"ActPrintHyou", "ActPrintHyouBunkatu", "ActExcelHyou"}) Act(QString::fromLatin1(n))->setEnabled(direct);
    zk::ds::TClientDataSet& l = FMod->MeisaiClt;
    const bool lines = l.Active() && !l.IsEmpty();
    for (const char* n : {"ActPrintMeisai", "ActExcelMeisai", "ActMeisaiOutPut"}) Act(QString::fromLatin1(n))->setEnabled(lines);
    zk::ds::TClientDataSet& h = FMod->SiwakeHeaderClt;
    // The month of a voucher can be changed only when it is at rest: header and lines open, not
    // empty, not being edited and without unsaved changes. The command works on stored data and
    // would otherwise pass over what was just typed.
    auto still = [](zk::ds::TClientDataSet& ds) {
        return ds.Active() && !ds.IsEmpty() && ds.State() == zk::ds::TDataSetState::dsBrowse && ds.ChangeCount() == 0;
    };
    Act("ActChangeGetudo")->setEnabled(still(h) && still(l));
    Act("ActNewReceipt")->setEnabled(!direct);
}

// Prepares the preview without showing it. The form is returned even when the printer part reports
// an error, so the caller has to check PrinterKitError before showing it; the grid and the titles
// are not set in that case.
std::unique_ptr<TFormPrintPreViewHyou> TFrameDeru::MakeHyouPreview(bool bunkatu)
{
    auto f = std::make_unique<TFormPrintPreViewHyou>(this);
    if (f->PrinterKitError()) return f;
    f->SetLandscape(true);
    f->SetSaveSection(QStringLiteral("PreViewHyou") + DeruIniSection(FPage));
    TExpandCurrencyGrid* g = FFrHyou->Hyou();
    QFont font = g->font();
    font.setFamily(QStringLiteral("ＭＳ Ｐ明朝"));
    f->SetPrintFont(font);
    f->SetPaperTitle(QStringLiteral("%1年度 %2月分").arg(FMod->CurrentNendo()).arg(FMod->CurrentGetudo()) +
                     QStringLiteral(" 月間集計表"));
    f->SetPaperSubTitle(QString());
    const int cols = g->ColCount();
    if (!bunkatu) {
        // Two grids on one page: the first half of the days, then the rest.
        f->SetDrawGrid(0, g, 0, cols / 2);
        // The second grid starts one column after the end of the first, so no day is printed twice
        // or left out. With 33 columns the first takes 0 to 16 and the second 17 to 32.
        f->SetDrawGrid(1, g, cols / 2 + 1, cols - 1);
        f->SetPageCount(1);
    } else {
        // For the split print the whole table is given once and spread over two pages.
        f->SetDrawGrid(0, g, 0, cols - 1);
        f->SetPageCount(2);
    }
    return f;
}

void TFrameDeru::ActPrintHyouExecute(bool bunkatu)
{
    std::unique_ptr<TFormPrintPreViewHyou> f = MakeHyouPreview(bunkatu);
    if (f->PrinterKitError()) return;
    ShowModalDialog(*f);
}

void TFrameDeru::ActExcelHyouExecute() { FFrHyou->ExcelHyouExecute(); }

// Prepares the report of the lines. Null means there is nothing to print, because the save was
// refused or there are no lines. A form can also come back with a printer error, so callers test
// for both.
std::unique_ptr<TFormLrpPreView> TFrameDeru::MakeMeisaiPreview()
{
    if (!FMod->ApplyUpdatesExecute(nullptr)) return nullptr;
    zk::ds::TClientDataSet& l = FMod->MeisaiClt;
    if (!l.Active() || l.IsEmpty()) return nullptr;
    auto f = std::make_unique<TFormLrpPreView>(this, lpDeruMeisei, this);
    TFrameAutoLightRep* rep = f->AutoFrame();
    if (f->PrinterKitError() || !rep) return f;
    const TDataStyle s = FMod->DataStyle();
    const QString getudo = QStringLiteral("%1年度 %2月分").arg(FMod->CurrentNendo()).arg(FMod->CurrentGetudo());
    if (s == dsNormal) {
        rep->ItTitle = DeruGetudoTitle(FMod->CurrentNendo(), FMod->CurrentGetudo(), FMod->SimeBi());
    } else if (s == dsReceipt && FMod->SiwakeHeaderClt.Active()) {
        zk::ds::TClientDataSet& h = FMod->SiwakeHeaderClt;
        rep->ItTitle = h.FieldByName(QStringLiteral("RECDATE")).DisplayText() + QStringLiteral(" ") +
                       h.FieldByName(QStringLiteral("ShopName")).DisplayText();
    }
    rep->ItSubTitle = DeruReportSubTitle(FPage);
    // Direct entry prints the single day that is shown, while the voucher modes print the
    // accounting month.
    rep->ItNenGetudo = s == dsNormal ? FMod->NormalDate().toString(QStringLiteral("yyyy年M月d日")) : getudo;
    rep->ItKikan.clear();
    return f;
}

void TFrameDeru::ActPrintMeisaiExecute()
{
    std::unique_ptr<TFormLrpPreView> f = MakeMeisaiPreview();
    if (!f || f->PrinterKitError()) return;
    zk::ds::TClientDataSet& ds = FMod->MeisaiClt;
    // Moves through the dataset while the preview is open do not reach the grid, so it neither
    // scrolls nor repaints. The destructor of the small struct ends this at each way out, also
    // after an exception.
    ds.DisableControls();
    struct Enable {
        zk::ds::TClientDataSet& ds;
        ~Enable() { ds.EnableControls(); }
    } enable{ds};
    ShowModalDialog(*f);
}

// Saves first, so that the sheet holds stored values. The result is the name of the written file,
// or an empty string when no lines are open or the save was refused; an empty argument leaves the
// name to the exporter.
QString TFrameDeru::ActExcelMeisaiExecute(const QString& fileName)
{
    if (!FMod->MeisaiClt.Active() || !FMod->ApplyUpdatesExecute(nullptr)) return {};
    TWaitCursor wait;
    TcxGridExcelExport x;
    x.SetSheetName(DeruMeisaiSheetName(FPage));
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    FFrMeisai->GridTableView().SetToExport(x);
    x.ExportExecute();
    return x.WrittenFileName();
}

void TFrameDeru::ActChangeGetudoExecute()
{
    HideSelecter();
    zk::ds::TClientDataSet& h = FMod->SiwakeHeaderClt;
    if (!h.Active() || h.IsEmpty()) return;
    const QDate getudo = h.FieldByName(QStringLiteral("GETUDO")).Value().toDate();
    // The number of the current line is noted before the change, because the voucher moves to
    // another month and the line has to be found again afterwards. -1 stands for no line, and then
    // no jump is made.
    const int dataNo = FMod->MeisaiClt.Active() && !FMod->MeisaiClt.IsEmpty()
                           ? FMod->MeisaiClt.FieldByName(QStringLiteral("DATANO")).Value().toInt()
                           : -1;
    TFormGetudoChange dialog(this);
    dialog.SetDenpyoInfo(h.FieldByName(QStringLiteral("DATANO")).Value().toInt(), getudo.year(), getudo.month(),
                         FMod->DataStyle() == dsBill && FPage != ssIri);
    if (ShowModalDialog(dialog) != QDialog::Accepted) return;
    if (!FMod->DoChangeGetudo(dialog.NewGetudo())) {
        zk::showError(QStringLiteral("月度の変更に失敗しました。"));
        return;
    }
    if (dataNo >= 0) JumpToMeisai(dataNo);
}

void TFrameDeru::ActControlExecute()
{
    // The switch is shared by the whole program: the new value is set first, then the main window
    // applies it. Without a main window this screen updates itself alone. The value is stored for
    // the next start.
    CommonState().SetAllBtnShow(!CommonState().AllBtnShow());
    if (TMainForm* main = TMainForm::Instance()) main->ApplyAllBtnShow();
    else SetAllBtnShow();
    AppSettings().WriteBool(QStringLiteral("Common"), QStringLiteral("AllBtnShow"), CommonState().AllBtnShow());
}

void TFrameDeru::SetAllBtnShow()
{
    const bool on = CommonState().AllBtnShow();
    Act("ActControl")->setChecked(on);
    FFrMeisai->SetControlBtn(on);
    // The slider needs both the extra buttons and direct entry, since it moves through the days of
    // the month table.
    if (QSlider* track = FFrHyou->TrackBarDate()) track->setVisible(on && FMod->DataStyle() == dsNormal);
    for (const char* n : {"DataSetApplyUpdates1", "DataSetUndo1", "DataSetCancelUpdates1"})
        if (QAction* a = FFrMeisai->Action(QString::fromLatin1(n))) a->setVisible(on);
}

void TFrameDeru::NewReceipt(QObject* Sender)
{
    HideSelecter();
    // The commands of the grid, the bar and the menu come together here with their sender.
    // DoNewReceipt is the model's handler for a new voucher and decides by that sender whether the
    // assistant opens, so it must be passed on unchanged.
    guarded([&] { FMod->NewReceipt(Sender); });
    UpdateActions();
}

void TFrameDeru::DoNewReceipt(QObject* Sender)
{
    const TDataStyle s = FMod->DataStyle();
    if (s == dsPrePayed) {
        ShowPrePayed();
        return;
    }
    // A voucher started from the line grid or from the assistant's window opens no item, so the
    // user's place there is not disturbed.
    if (Sender == &FFrMeisai->Grid() || (FSelecter && Sender == FSelecter->Window())) return;
    TSelecterItem item = siNon;
    // The assistant opens on the field that is filled first in the style: the date for a receipt,
    // the account for a bill (any account on the income page, otherwise the card), the month for a
    // free voucher.
    if (s == dsReceipt) item = siReceiptDate;
    else if (s == dsBill) item = FPage == ssIri ? siAllKouza : siCredit;
    else if (s == dsFree) item = siGetudoWarnLimit;
    if (item != siNon) SelectToolBtnByItem(item);
}

// Lends the assistant and the model to the purchase dialog and takes both back afterwards. While
// the dialog runs, the model is in its own popup style, and FPrePayedOpen sends the questions
// about focus to the dialog instead of the line grid.
void TFrameDeru::ShowPrePayed()
{
    TMeisaiDatMod& m = *FMod;
    auto& run = EntryScreenHooks().RunPrePayedDialog;
    if (!run) throw zk::EMissingSeam(QStringLiteral("EntryScreenHooks.RunPrePayedDialog"));
    m.SetReceiptScrolled(false);
    m.SetNeedSelecterSet(false);
    // Kept in a local variable, because DetachSelecter sets FSelecter to null while the dialog and
    // the clean-up still need the assistant.
    IDeruSelecter* sel = FSelecter;
    DetachSelecter();
    m.SetDataStyle(dsPrePayedPopup);
    FPrePayedOpen = true;
    // Restores the screen at each way out, also when showing an error throws. The assistant leaves
    // the embedded mode before AttachSelecter connects it again, and the button list follows, if
    // there is an assistant.
    struct Back {
        TFrameDeru* s;
        IDeruSelecter* sel;
        ~Back()
        {
            s->FPrePayedOpen = false;
            s->FMod->SetDataStyle(dsPrePayed);
            if (sel) {
                sel->SetEmbedMode(false);
                sel->ApplyFloating();
            }
            s->AttachSelecter();
            if (s->FSelecter) s->FSelecter->SetToolBtnList(s->FToolBtnList, 1);
        }
    } back{this, sel};
    try {
        if (sel) sel->SetEmbedMode(true);
        run(this, m, sel);
    } catch (const zk::ds::EAbort&) {
    } catch (const zk::Exception& e) {
        // The purchase was not entered: the user must know.
        zk::showError(e.message());
    } catch (const std::exception& e) {
        zk::showError(QString::fromUtf8(e.what()));
    }
    SetKouzaCode(m.KouzaCODE());
}

// True means the key is used up. F4 starts a voucher but returns false, so the key goes on to the
// focused widget. F12 is used up only when there is something to save, whether or not the save
// succeeds.
bool TFrameDeru::ShortCut(int key)
{
    if (key == Qt::Key_F4) {
        if (Act("ActNewReceipt")->isEnabled() && Act("ActNewReceipt")->isVisible()) Act("ActNewReceipt")->trigger();
        return false;
    }
    if (key == Qt::Key_F12) {
        // The grid's save is enabled while anything is pending; it may be
        // hidden (the extra buttons off), and the key still saves.
        if (FMod->MeisaiClt.Active() && FMod->IsModified()) {
            SaveToDB();
            return true;
        }
    }
    return false;
}

// Gets the events of the whole application, and of the assistant's window directly. The
// assistant's part reacts to that window alone; the key part applies only to the screen in use.
// What is not used up goes on to the base class.
bool TFrameDeru::eventFilter(QObject* o, QEvent* e)
{
    // The docked assistant lies over the table's right part: the chosen day
    // stays in sight beside it.
    if (FSelecter && o == FSelecter->Window() &&
        (e->type() == QEvent::Show || e->type() == QEvent::Hide || e->type() == QEvent::Move ||
         e->type() == QEvent::Resize))
        updateTableCover();
    // The docked assistant closing by itself (on an amount) while it has the
    // keyboard would hand it to the next button of the window, and what the
    // user types next would be lost: it goes back to the field it serves.
    if (FSelecter && o == FSelecter->Window() && e->type() == QEvent::Hide) {
        auto* w = static_cast<QWidget*>(o);
        QWidget* f = QApplication::focusWidget();
        // Done only for a docked assistant that held the focus while the screen is visible. A
        // floating one is a window of its own, and there Windows or the desktop decides where the
        // focus goes.
        if (!w->isWindow() && f && w->isAncestorOf(f) && isVisible()) FocusSelecterTarget();
    }
    if (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        // Several screens can be shown side by side in the window view:
        // only the main window's current one takes the keys.
        const TCommonFrameForm* current = FrameEnvironment().CurrentFrame();
        // Qt offers an unused key to the parents of the focused widget in turn, and each of them
        // passes through this filter. The test against the focus widget lets only the first one
        // count, so one key press saves or starts a voucher once.
        if ((k->key() == Qt::Key_F4 || k->key() == Qt::Key_F12) && isVisible() && isActiveWindow() &&
            (!current || current == this) && e->type() == QEvent::KeyPress && o == QApplication::focusWidget()) {
            if (ShortCut(k->key())) return true;
        }
    }
    return TCommonSelecterForm::eventFilter(o, e);
}

// Opens the settings of accounts and categories. The pending row is posted, the user is asked
// about unsaved edits, and they are saved; a refusal at any of these steps leaves the screen
// untouched.
void TFrameDeru::OpenAccountSettings()
{
    zk::ds::TClientDataSet& l = FMod->MeisaiClt;
    try {
        if (l.Active()) FMod->CheckBrowseMode();
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        return;
    }
    if (FMod->IsModified() && !zk::confirmYesNo(QStringLiteral("編集中のデータを保存していいですか？"),
                                                zk::MsgType::Information))
        return;
    TWaitCursor wait;
    if (!SaveToDB()) return;
    // The lines and the voucher list are closed before the settings open, because accounts and
    // categories they refer to can change there.
    FMod->CloseMeisai();
    FMod->CloseReceipt();
    if (TMainForm* main = TMainForm::Instance(); main && main->Services().OpenHimokuSettings)
        main->Services().OpenHimokuSettings(this, FPage);
    FMod->SetDefaultReceiptAiteCODE(-1);
}

// ---------------------------------------------------------------- the assistant

void TFrameDeru::SetSelecterCommonValue() { FMod->CommonValueSet(); }

// Tells the assistant's calendar which days belong to an accounting month. For other items than
// the receipt date and the month limits it returns without touching the out values, so the
// caller's own values stand.
void TFrameDeru::GetSelecterCalendarRange(ISelecterCalendar* Sender, int inYear, int inMonth, int& outSimeBi,
                                          QDate& outStartDay, QDate& outEndDay)
{
    const TSelecterItem item = FCurrentToolBtn >= 0 && FCurrentToolBtn < int(FToolBtnList.size())
                                   ? FToolBtnList[size_t(FCurrentToolBtn)].SelecterItem
                                   : siNon;
    const TDataStyle s = FMod->DataStyle();
    const bool limit = item == siGetudoWarnLimit || item == siGetudoNoLimit;
    if (item != siReceiptDate && !limit) return;
    // Normally the page's own month counts. For the month limit of a bill or prepaid voucher the
    // account's closing day decides, provided an account has been chosen (code above 0).
    int owner = FMod->SimeBiCODE();
    if (limit && (s == dsBill || s == dsPrePayed || s == dsPrePayedPopup) && FMod->KouzaCODE() > 0)
        owner = FMod->KouzaCODE();
    const auto k = FDm.DateEngine().GetGetudoKikan(owner, inYear, inMonth, CommonState().MainSimeTuki(),
                                                   CommonState().MainNendoShift());
    if (!k) return;
    outStartDay = k->StartDate;
    outEndDay = k->EndDate;
    // A negative closing day leaves the caller's value as it is.
    if (k->Simebi >= 0) outSimeBi = k->Simebi;
    if (item == siReceiptDate && Sender) Sender->SetSimeRange(k->StartDate, k->EndDate);
}

// The reverse question: which month does a date belong to. In accounting-month mode the date
// engine answers for the page or the account, and a failed lookup leaves the out values as they
// came in. Otherwise the period is computed with closing day 0, and the out value is 0 as well.
void TFrameDeru::CalcSelecterDate(ISelecterCalendar* Sender, const QDate& inDate, int& outYear, int& outMonth,
                                  int& outSimeBi, QDate& outStartDay, QDate& outEndDay)
{
    if (Sender && Sender->GetudoMode()) {
        const TSelecterItem item = FCurrentToolBtn >= 0 && FCurrentToolBtn < int(FToolBtnList.size())
                                       ? FToolBtnList[size_t(FCurrentToolBtn)].SelecterItem
                                       : siNon;
        const TDataStyle s = FMod->DataStyle();
        int owner = FMod->SimeBiCODE();
        if ((item == siGetudoWarnLimit || item == siGetudoNoLimit) &&
            (s == dsBill || s == dsPrePayed || s == dsPrePayedPopup) && FMod->KouzaCODE() > 0)
            owner = FMod->KouzaCODE();
        TGetudoByDate g;
        if (getudoByDate(owner, inDate, g)) {
            outYear = g.Nendo;
            outMonth = g.Getudo;
            outSimeBi = g.Simebi;
            outStartDay = g.StartDate;
            outEndDay = g.EndDate;
        }
    } else {
        const TSimeKikanByDate k = GetSimeKikanByDate(0, inDate);
        outYear = k.Year;
        outMonth = k.Month;
        outSimeBi = 0;
        outStartDay = k.Start;
        outEndDay = k.End;
    }
    if (outSimeBi < 0) outSimeBi = 0;
}

// Fetches the assistant anew each time, since the slot may be empty or give null; the screen then
// works by typing alone. Connecting again is harmless for the event filter, which Qt keeps only
// once for the same pair of objects.
void TFrameDeru::AttachSelecter()
{
    auto& get = EntryScreenHooks().Selecter;
    FSelecter = get ? get() : nullptr;
    if (!FSelecter) return;
    IDeruSelecter::TSetup s;
    s.Screen = this;
    s.Mod = FMod.get();
    s.Meisai = FFrMeisai;
    s.ItemClick = [this](QObject* form, int index) { SelectToolBtn(form, index); };
    s.KakiKata = CommonState().MainKakikata();
    s.UseQuantity = FMod->UseQuantity();
    // One level less than the tree's depth, and not below 0: a deepest level of 3 gives 2, and an
    // empty tree gives 0.
    if (TTree* t = pageTree()) s.MaxLayer = std::max(0, t->MaxLevel() - 1);
    FSelecter->OnConnect(s);
    FSelecter->SetToolBtnList(FToolBtnList, 1);
    if (QWidget* w = FSelecter->Window()) w->installEventFilter(this);
}

// Works out from which x position the docked assistant hides the month table. The window's corner
// is converted to the table's own coordinates: a left edge at 500 covers from 500 on, one at -20
// counts as 0. INT_MAX means that nothing is covered, as for a floating or hidden assistant.
void TFrameDeru::updateTableCover()
{
    QWidget* w = FSelecter ? FSelecter->Window() : nullptr;
    int from = INT_MAX;
    if (w && w->isVisible() && w->parentWidget() && FFrHyou->isVisible()) {
        QWidget* vp = FFrHyou->Hyou()->viewport();
        const QRect a(vp->mapFromGlobal(w->mapToGlobal(QPoint(0, 0))), w->size());
        if (a.intersects(vp->rect())) from = std::max(0, a.left());
    }
    FFrHyou->SetCoveredFrom(from);
}

// Undoes AttachSelecter. The assistant is closed and unhooked while FSelecter is still set, and
// the pointer is cleared last. The current button is forgotten too, so a later SelecterSet does
// nothing until a field is entered again.
void TFrameDeru::DetachSelecter()
{
    if (FSelecter && FSelecter->Window()) FSelecter->Window()->removeEventFilter(this);
    FFrHyou->SetCoveredFrom(INT_MAX);
    if (FSelecter) {
        FSelecter->CloseSelecter();
        FSelecter->OffConnect();
    }
    FFrMeisai->SetTargetSelecter(nullptr);
    FMod->SetLinkSelecter(nullptr);
    FCurrentToolBtn = -1;
    FCurrentToolBtnForm = nullptr;
    FSelecter = nullptr;
}

// Finds the open dialog among the screen's children. The flag is tested first to spare the search,
// and only a visible one counts, since a closed dialog can still exist as a child for a moment.
TFormPrePayed* TFrameDeru::openPrePayedDialog() const
{
    if (!FPrePayedOpen) return nullptr;
    for (TFormPrePayed* d : findChildren<TFormPrePayed*>())
        if (d->isVisible()) return d;
    return nullptr;
}

bool TFrameDeru::FocusSelecterTarget()
{
    // While the purchase dialog is open the assistant serves its fields.
    if (FPrePayedOpen) {
        TFormPrePayed* d = openPrePayedDialog();
        return d && d->SetFocusSelecterTarget();
    }
    return FFrMeisai->SetFocusSelecterTarget();
}

// Not a pure question: when nothing or something unrelated has the focus, it tries to move the
// focus to the field being served and reports whether that worked. The grid, its cell editor and
// the header fields count as focused already.
bool TFrameDeru::IsSelecterTargetFocused()
{
    if (FPrePayedOpen) {
        TFormPrePayed* d = openPrePayedDialog();
        return d && d->isActiveWindow();
    }
    QWidget* f = QApplication::focusWidget();
    if (!f) return FFrMeisai->SetFocusSelecterTarget();
    if (f == &FFrMeisai->Grid() || FFrMeisai->Grid().isAncestorOf(f)) return true;
    for (QWidget* w : FFrMeisai->HeaderEditors())
        if (w && (w == f || w->isAncestorOf(f))) return true;
    return FFrMeisai->SetFocusSelecterTarget();
}

void TFrameDeru::GetSelecterRect(QRect& Rect)
{
    // The assistant is placed relative to the visible left panel, in the coordinates of the
    // top-level window: the table in direct entry, the voucher list otherwise.
    QWidget* area = FMod->DataStyle() == dsNormal ? static_cast<QWidget*>(FFrHyou) : FFrReceipt;
    QWidget* top = window();
    const QPoint at = area->mapTo(top, QPoint(0, 0));
    // The left edge leaves room for the assistant's own width; the rectangle
    // the framework passes in is empty before the first placing.
    const int width = FSelecter && FSelecter->Width() > 0 ? FSelecter->Width() : Rect.width();
    Rect = DeruSelecterRect(QRect(at, area->size()), SplMain->handleWidth(), width);
}

// Notes which item the assistant has to serve and leaves the preparation to the idle work, so
// passing quickly over several fields prepares it only for the last one. An index outside the list
// is ignored.
void TFrameDeru::SelectToolBtn(QObject* Form, int index)
{
    if (index < 0 || index >= int(FToolBtnList.size())) return;
    const TSelecterItem item = FToolBtnList[size_t(index)].SelecterItem;
    // There is nothing to pick for these items, so a shown assistant is closed.
    if (item == siNon || item == siSyukei || item == siReceipt) {
        if (FSelecter) FSelecter->CloseSelecter();
        return;
    }
    FCurrentToolBtn = index;
    FCurrentToolBtnForm = Form;
    FFrMeisai->SetSelecterItem(&FToolBtnList[size_t(index)]);
    FMod->SetNeedSelecterSet(true);
    // Without this, SelecterSet would update only an assistant that is already showing; the flag
    // lets an entered field open it.
    FForceSelecterSet = true;
    ScheduleIdle();
}

// Takes the first button with the item; when the current style has none, nothing happens.
void TFrameDeru::SelectToolBtnByItem(TSelecterItem item)
{
    for (size_t i = 0; i < FToolBtnList.size(); ++i)
        if (FToolBtnList[i].SelecterItem == item) {
            SelectToolBtn(this, int(i));
            return;
        }
}

// Finds the button that belongs to the entered field and selects it. A field without a button, or
// a call without a sender, closes the assistant, so it does not offer choices for a field the user
// has left.
void TFrameDeru::MeisaiEnterField(QObject* Sender, zk::ds::TField* Field)
{
    if (Sender)
        for (size_t i = 0; i < FToolBtnList.size(); ++i)
            if (FToolBtnList[i].DisplayField == Field && FToolBtnList[i].SelecterItem != siNon) {
                SelectToolBtn(Sender, int(i));
                return;
            }
    if (FSelecter) FSelecter->CloseSelecter();
}

// Prepares the assistant for the noted item, at the end of the idle work when the lines are
// loaded. It does nothing when the button index no longer fits the list, or when the assistant is
// hidden and was not asked for.
void TFrameDeru::SelecterSet()
{
    FMod->SetNeedSelecterSet(false);
    if (!FSelecter || FCurrentToolBtn < 0 || FCurrentToolBtn >= int(FToolBtnList.size())) return;
    if (!FForceSelecterSet && !FSelecter->IsShowing()) return;
    TToolBtnRec& b = FToolBtnList[size_t(FCurrentToolBtn)];
    FSelecter->SelecterSet(&b, *FMod);
    if (!FSelecter->CalendarShowing()) return;
    const TDataStyle s = FMod->DataStyle();
    zk::ds::TClientDataSet& l = FMod->MeisaiClt;
    // The comparison relies on the date items standing together in the enumeration, from
    // siReceiptDate to siGetudoNoLimit. The calendar then opens on the line's own date; for the
    // payment date it takes the one of the voucher list. An empty date leaves the calendar where
    // SelecterSet put it.
    if (b.SelecterItem >= siReceiptDate && b.SelecterItem <= siGetudoNoLimit &&
        (s == dsBill || s == dsFree || s == dsPrePayed) && l.Active() && !l.IsEmpty() &&
        !l.FieldByName(QStringLiteral("RECDATE")).IsNull())
        FSelecter->SetCalenderDate(l.FieldByName(QStringLiteral("RECDATE")).Value().toDate());
    else if (b.SelecterItem == siPayDate && FMod->ReceiptListClt.Active() && !FMod->ReceiptListClt.IsEmpty()) {
        if (const zk::ds::TField* f = FMod->ReceiptListClt.FindField(QStringLiteral("PayDate")); f && !f->IsNull())
            FSelecter->SetCalenderDate(f->Value().toDate());
    }
}
