/*
 * Edits scheduled-entry cards on the left and shows the lines made from the loaded card on the
 * right. The card's widgets are not bound to data: showCard copies the card row into them, and
 * cardEdited compares them with the row and writes back what differs. loadTabs is the hub that
 * lines up the tabs, loads a card where needed, sets the list's columns and ends in showCard.
 * While m_showing is set, filling the widgets is not taken for an edit; while m_tabChanging is
 * set, tab moves made by code are not taken for the user's. Changing side or tab saves first, and
 * a refused save leaves the old card on screen.
 */
#include "FrameReserve.h"

#include "BarHelpRoutines.h"
#include "ClientDataSet.h"
#include "DatMod.h"
#include "DatModServices.h"
#include "ExcelExport.h"
#include "FieldDispInfo.h"
#include "FormLrpPreView.h"
#include "FormReseveMonthly.h"
#include "FrameAutoLightRep.h"
#include "CommonState.h"
#include "DatModSelecter.h"
#include "FormSelecter.h"
#include "FrameMeisai.h"
#include "MeisaiSelecterLink.h"
#include "FrameRegistry.h"
#include "ComMod.h"
#include "HimokuListMaker.h"
#include "MeisaiDatMod.h"
#include "MeisaiGridView.h"
#include "Prompt.h"
#include "ReserveClock.h"
#include "ReserveMod.h"
#include "WaitCursor.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStyle>
#include <QSplitter>
#include <QTabBar>
#include <QToolBar>
#include <QVBoxLayout>

using zk::ds::TClientDataSet;

namespace {

// True while the row is already open, by Edit or by an insert, so that cardEdited does not call
// Edit a second time.
bool editing(const TClientDataSet& ds)
{
    return ds.State() == zk::ds::TDataSetState::dsEdit || ds.State() == zk::ds::TDataSetState::dsInsert;
}

// Runs a user's command: a failure is shown and nothing else happens.
void guarded(const std::function<void()>& f)
{
    // EAbort is caught first and ends the command without a message. Other exceptions derived from
    // std::exception are shown, so that they do not escape from a slot into Qt's event loop.
    try {
        f();
    } catch (const zk::ds::EAbort&) {
    } catch (const std::exception& e) {
        // The message is read as UTF-8, so code that throws through here has to put UTF-8 into
        // what().
        zk::showError(QString::fromUtf8(e.what()));
    }
}

// The categories (or accounts) of a side, in display order.
void fillCodes(QComboBox* box, TSyuSiIdo side)
{
    // The box is refilled at each change of side, which also drops the entries selectCode appended
    // for codes that are not in the lists.
    box->clear();
    // The blank entry with code 0 has to stay at index 0: selectCode falls back to that index when
    // there is nothing to select.
    box->addItem(QString(), 0);
    // The order of VisibleHimokuList is kept. Null entries, nodes of another side and nodes whose
    // NodeType is not 60 are left out.
    for (const PHimokuData h : VisibleHimokuList)
        if (h && h->SyuSiIdo == side && h->NodeType == 60) box->addItem(h->DataName, h->Code);
}

// Selects by the code held as item data, not by the caption, so two entries with the same name
// stay apart.
void selectCode(QComboBox* box, int code)
{
    // findData gives -1 for a code the box lacks. Code 57 in a box of 10 entries is then appended
    // and selected at index 10. Code -1 or 0 is never appended and can at worst end up at index 0,
    // the blank entry.
    int i = box->findData(code);
    if (i < 0 && code > 0) {
        // A code the lists do not show (hidden or deleted) still shows as the book names it.
        box->addItem(QStringLiteral("不明なコード:%1").arg(code), code);
        // The placeholder caption stays only if the full dictionary does not know the code either.
        if (PHimokuData h = AllHimokuDic.value(code, nullptr)) box->setItemText(box->count() - 1, h->DataName);
        i = box->count() - 1;
    }
    // The result of findData may still be -1 here for a code of zero or below; max turns it into
    // the blank entry instead of an empty selection.
    box->setCurrentIndex(std::max(0, i));
}

}  // namespace

// Only the module is made here. The widgets follow in DoCreateForm, so code that can run earlier
// has to check FrMeisai for null, as SkinChanged and CalcDispSize do.
TFrameReserve::TFrameReserve(TDatMod& dm, QWidget* owner, bool mdiChild)
    : TCommonSelecterForm(owner, mdiChild), m_dm(dm), m_reserve(std::make_unique<TReserveMod>(dm))
{
    setObjectName(QStringLiteral("FrameReserve"));
}

TFrameReserve::~TFrameReserve()
{
    // The assistant outlives the screen: it must not keep our list and module.
    if (FSelecterLink) DetachSelecter();
}

void TFrameReserve::SkinChanged(const TSkinInfo& skin)
{
    // A skin can arrive before DoCreateForm has built the list; the base class still has to hear
    // of it, so its call comes before the test for FrMeisai.
    TCommonSelecterForm::SkinChanged(skin);
    if (!FrMeisai) return;  // before the set-up
    if (const TComMod* look = TComMod::Instance()) FrMeisai->SetLook(look->UseSkins());
    // Light looks: the bar melts into the window; dark looks keep a thin edge.
    if (auto* bar = FrMeisai->findChild<QToolBar*>(QStringLiteral("BarMainControl")))
        SetToolBarLook(*bar, skin.DarkSkin, skin.ContentColor);
}

// Builds the screen from the outside in and connects it last. The order matters: buildCardPage
// makes the card's buttons that are connected below, and FrMeisai has to exist before its grid is
// named for export.
void TFrameReserve::DoCreateForm()
{
    TCommonSelecterForm::DoCreateForm();
    auto* central = new QWidget(this);
    auto* split = new QSplitter(Qt::Horizontal, central);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(2, 2, 2, 2);
    outer->addWidget(split);

    // Left: the cards.
    auto* left = new QGroupBox(QStringLiteral("予約カード"), split);
    left->setObjectName(QStringLiteral("PnlCard"));
    auto* lv = new QVBoxLayout(left);
    auto* top = new QHBoxLayout;
    CmbBoxSyusiIdo = new QComboBox(left);
    CmbBoxSyusiIdo->setObjectName(QStringLiteral("CmbBoxSyusiIdo"));
    CmbBoxSyusiIdo->addItems({QStringLiteral(" 収 入"), QStringLiteral(" 支 出"), QStringLiteral(" 振 替")});
    top->addWidget(CmbBoxSyusiIdo);
    ActShowAllCard = new QCheckBox(QStringLiteral("全部表示"), left);
    BtnNewCard = new QPushButton(QStringLiteral("新規カード"), left);
    top->addWidget(ActShowAllCard);
    top->addWidget(BtnNewCard);
    top->addStretch();
    lv->addLayout(top);
    CTabCnt = new QTabBar(left);
    CTabCnt->setObjectName(QStringLiteral("CTabCnt"));
    CTabCnt->setExpanding(false);
    lv->addWidget(CTabCnt);
    // The card is taller than a small display: it scrolls, so that the main
    // window keeps to the screen and the card's buttons stay in reach.
    auto* scroll = new QScrollArea(left);
    scroll->setObjectName(QStringLiteral("ScrCard"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    // The page gets its layout before setWidget: QScrollArea needs the layout in place when it
    // takes the widget over.
    buildCardPage(page);
    scroll->setWidget(page);
    // The horizontal scroll bar is off, so a narrower area would cut the card's right edge with no
    // way to reach it. The width of a vertical bar is added because that bar takes its room from
    // the page.
    scroll->setMinimumWidth(page->minimumSizeHint().width() + scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    lv->addWidget(scroll, 1);

    // Right: the lines.
    auto* right = new QGroupBox(QStringLiteral("予約リスト"), split);
    right->setObjectName(QStringLiteral("PnlList"));
    auto* rv = new QVBoxLayout(right);
    auto* rb = new QHBoxLayout;
    BtnMakeList = new QPushButton(QStringLiteral("再生成"), right);
    BtnHolidaySet = new QPushButton(QStringLiteral("休日設定"), right);
    rb->addWidget(BtnMakeList);
    rb->addWidget(BtnHolidaySet);
    rb->addStretch();
    rv->addLayout(rb);
    // The grid shows the module's own line dataset, so lines the module loads or regenerates
    // appear without being copied.
    FrMeisai = new TFrameMeisai(m_reserve->Meisai(), right);
    FrMeisai->setObjectName(QStringLiteral("FrMeisai"));
    // The main window's export menu, which "明細出力" opens, writes this grid.
    SetExportGrid1(&FrMeisai->Grid());
    FrMeisai->OnEnterField = [this](QObject*, zk::ds::TField* f) { listEnterField(f); };
    // The callback holds this screen. Deactivate takes it away and Reactivate sets it again.
    m_reserve->Meisai().OnAfterMeisaiCalcSum = [this](TMeisaiGoukei&) { FrMeisai->MeisaiSumShow(); };
    rv->addWidget(FrMeisai, 1);
    // Extra width goes to the list alone; the card keeps its own width when the window grows.
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    setCentralWidget(central);
    SetControlHelpContext(left, 10091);
    SetControlHelpContext(right, 10092);
    SetControlHelpContext(this, 10090);

    // activated comes only from the user's choice, so setCurrentIndex calls elsewhere do not run
    // this save and switch.
    connect(CmbBoxSyusiIdo, &QComboBox::activated, this, [this](int i) {
        guarded([&] {
            const TSyuSiIdo shown = m_reserve->SyuSiIdo();
            if (!SaveToDB()) {
                // The edits stay: back to the side they belong to.
                QSignalBlocker b(CmbBoxSyusiIdo);
                // The combo counts from 0 and the sides from 1, hence the minus one here and the
                // plus one below: index 0 is side 1, index 2 is side 3.
                CmbBoxSyusiIdo->setCurrentIndex(int(shown) - 1);
                return;
            }
            SetSyusiIdo(TSyuSiIdo(i + 1));
        });
    });
    // currentChanged also fires when code adds, removes or selects tabs; tabChanging tells those
    // apart by m_tabChanging.
    connect(CTabCnt, &QTabBar::currentChanged, this, [this](int i) { tabChanging(i); });
    // The new setting goes to the module first, as RefreshCards reads the card list from there. It
    // saves the loaded card before it lists anything.
    connect(ActShowAllCard, &QCheckBox::toggled, this, [this](bool on) {
        m_reserve->SetShowAllCard(on);
        guarded([this] { RefreshCards(); });
    });
    connect(BtnNewCard, &QPushButton::clicked, this, [this] { guarded([this] { NewCard(); }); });
    connect(BtnSaveCard, &QPushButton::clicked, this, [this] { guarded([this] { SaveCardClick(); }); });
    connect(BtnCancelCard, &QPushButton::clicked, this, [this] { guarded([this] { CancelCardClick(); }); });
    connect(BtnDeleteCard, &QPushButton::clicked, this, [this] { guarded([this] { DeleteCardClick(); }); });
    connect(BtnMakeList, &QPushButton::clicked, this, [this] { guarded([this] { MakeListClick(); }); });
    connect(BtnHolidaySet, &QPushButton::clicked, this, [this] { guarded([this] { HolidaySetClick(); }); });
    connect(BtnMonthly, &QPushButton::clicked, this, [this] { guarded([this] { MonthlyClick(); }); });
    buildPrintMenu();
    // These are the same fourteen widgets that EnterNext knows. A field added to one list needs
    // its place in the other, or Enter will not move on from it.
    for (QWidget* w : {static_cast<QWidget*>(EdName), static_cast<QWidget*>(CmbHimoku), static_cast<QWidget*>(CmbAite),
                       static_cast<QWidget*>(EdHinmei), static_cast<QWidget*>(EdShop), static_cast<QWidget*>(EdPerson),
                       static_cast<QWidget*>(EdBikou), static_cast<QWidget*>(EdKingaku),
                       static_cast<QWidget*>(CmbZeiatukai), static_cast<QWidget*>(CmbStartYear),
                       static_cast<QWidget*>(CmbStartMonth), static_cast<QWidget*>(CmbEndYear),
                       static_cast<QWidget*>(CmbEndMonth), static_cast<QWidget*>(DBCmbBoxPostDate)}) {
        w->installEventFilter(this);
        // Keys typed into an editable combo go to its inner line edit, so a filter on the combo
        // alone would miss them.
        if (auto* box = qobject_cast<QComboBox*>(w); box && box->lineEdit()) box->lineEdit()->installEventFilter(this);
    }
}

// Looks the widget up in a table of pairs and follows it until a usable edit is found. With the
// shop switched off, EdHinmei leads to EdShop, which is passed over, and on to EdPerson. A widget
// that is not in the table gives null, which eventFilter takes as "not ours".
QWidget* TFrameReserve::EnterNext(QWidget* from) const
{
    // The order a card is filled in; the note only while the book uses notes.
    const bool note = EdBikou->isEnabled() && !EdBikou->isHidden();
    // The pairs form a ring: the posting day leads back to the card's name.
    const std::pair<QWidget*, QWidget*> order[] = {
        {EdName, CmbHimoku},          {CmbHimoku, CmbAite},           {CmbAite, EdHinmei},
        {EdHinmei, EdShop},           {EdShop, EdPerson},             {EdPerson, note ? EdBikou : EdKingaku},
        {EdBikou, EdKingaku},         {EdKingaku, CmbZeiatukai},      {CmbZeiatukai, CmbStartYear},
        {CmbStartYear, CmbStartMonth}, {CmbStartMonth, CmbEndYear},   {CmbEndYear, CmbEndMonth},
        {CmbEndMonth, DBCmbBoxPostDate}, {DBCmbBoxPostDate, EdName}};
    auto next = [&](QWidget* w) -> QWidget* {
        // The first matching pair decides, so each widget should stand only once on the left side
        // of the table.
        for (const auto& [a, b] : order)
            if (a == w) return b;
        return nullptr;
    };
    // Edits the book does not use are passed over.
    QWidget* to = next(from);
    // The count bounds the walk. The table is a ring, so with every edit switched off the search
    // would otherwise go round for ever.
    for (size_t i = 0; to && i < std::size(order) && !(to->isEnabled() && !to->isHidden()); ++i) to = next(to);
    return to;
}

// Turns a plain Enter in a card field into a move to the next one. Enter with a modifier, other
// keys and widgets outside the chain go on to the base class.
bool TFrameReserve::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* k = static_cast<QKeyEvent*>(event);
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && k->modifiers() == Qt::NoModifier) {
            auto* w = qobject_cast<QWidget*>(watched);
            // An editable combo's own line edit stands for the combo.
            if (w && !EnterNext(w) && qobject_cast<QComboBox*>(w->parentWidget())) w = w->parentWidget();
            if (QWidget* next = w ? EnterNext(w) : nullptr) {
                // Leaving the edit posts what was typed into it.
                next->setFocus(Qt::TabFocusReason);
                // The key ends here, so the edit does not handle Enter as well; its
                // editingFinished then comes from the loss of focus alone.
                return true;
            }
        }
    }
    return TCommonSelecterForm::eventFilter(watched, event);
}

// The menu is built once and reused. Its entries run through guarded like the buttons, so a
// failing printer or export ends in a message.
void TFrameReserve::buildPrintMenu()
{
    FPopupPrint = new QMenu(this);
    FPopupPrint->setObjectName(QStringLiteral("PopupMenuPrint"));
    QAction* print = FPopupPrint->addAction(QStringLiteral("明細を印刷"));
    print->setObjectName(QStringLiteral("ActPrintMeisai"));
    connect(print, &QAction::triggered, this, [this] { guarded([this] { ActPrintMeisaiExecute(); }); });
    QAction* excel = FPopupPrint->addAction(QStringLiteral("明細をエクセルへ"));
    excel->setObjectName(QStringLiteral("ActExcelMeisai"));
    connect(excel, &QAction::triggered, this, [this] { guarded([this] { ActExcelMeisaiExecute(); }); });
    // Its button only opens the main window's export menu.
    QAction* output = FPopupPrint->addAction(QStringLiteral("明細出力"));
    output->setObjectName(QStringLiteral("ActMeisaiOutPut"));
    if (QMenu* m = ExportPopup1()) output->setMenu(m);
    // Whether there are lines can change between two openings, so the entries are checked each
    // time the menu is about to show.
    connect(FPopupPrint, &QMenu::aboutToShow, this, [this] { ActPrintMeisaiUpdate(); });
}

void TFrameReserve::CalcDispSize()
{
    // May be called before DoCreateForm has made the list.
    if (FrMeisai) FrMeisai->DoSetSizeByFont();
}

void TFrameReserve::Print(int X, int Y)
{
    ActPrintMeisaiUpdate();
    FPopupPrint->popup(QPoint(X, Y));
}

IGridTableView* TFrameReserve::FrMeisaiGRVMeisai() { return FrMeisai ? &FrMeisai->GridTableView() : nullptr; }

// Decides for printing, export and the menu alike whether there is anything to put out. A closed
// dataset counts as empty and is not asked for its record count.
bool TFrameReserve::hasLines() const
{
    const TClientDataSet& lines = m_reserve->Meisai().MeisaiClt;
    return lines.Active() && lines.RecordCount() > 0;
}

void TFrameReserve::ActPrintMeisaiUpdate()
{
    const bool on = hasLines();
    for (QAction* a : FPopupPrint->actions())
        if (!a->isSeparator()) a->setEnabled(on);
}

// Returns null when there are no lines. With a printer kit error, or without a report frame, the
// form comes back without its titles, so a caller has to test both for null and for
// PrinterKitError.
std::unique_ptr<TFormLrpPreView> TFrameReserve::MakeMeisaiPreview()
{
    if (!hasLines()) return nullptr;
    auto f = std::make_unique<TFormLrpPreView>(this, lpReserve, this);
    TFrameAutoLightRep* rep = f->AutoFrame();
    if (f->PrinterKitError() || !rep) return f;
    // The name is read from the card row, not from the edit, so text that has not been written to
    // the row yet does not show in the heading.
    const QString name = m_reserve->ReserveCardClt.FieldByName(QStringLiteral("NAME")).AsString();
    rep->SetTilte(QStringLiteral("自動記帳: ") + name);
    rep->ItTitle = name;
    rep->ItSubTitle = QStringLiteral("予約");
    rep->ItNenGetudo.clear();
    rep->ItKikan.clear();
    return f;
}

void TFrameReserve::ActPrintMeisaiExecute()
{
    std::unique_ptr<TFormLrpPreView> f = MakeMeisaiPreview();
    if (!f || f->PrinterKitError()) return;
    // The lines must not move under the report while it pages through them.
    TClientDataSet& lines = m_reserve->Meisai().MeisaiClt;
    lines.DisableControls();
    // The guard switches the controls back on even if the dialog throws; otherwise the list on
    // screen would stay frozen. It is declared after the form and so runs before the form is
    // destroyed.
    const auto enable = qScopeGuard([&lines] { lines.EnableControls(); });
    ShowModalDialog(*f);
}

// Returns the name of the written file, or an empty string when there are no lines. An empty
// fileName leaves the choice of name to the exporter.
QString TFrameReserve::ActExcelMeisaiExecute(const QString& fileName)
{
    if (!hasLines()) return {};
    TWaitCursor wait;
    TcxGridExcelExport x;
    x.SetSheetName(QStringLiteral("予約の明細"));
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    FrMeisai->GridTableView().SetToExport(x);
    x.ExportExecute();
    return x.WrittenFileName();
}

// Builds the card's widgets and connects those that write into the card row. The command buttons
// are only made here; DoCreateForm connects them, apart from the two radio buttons for the kind of
// amount.
void TFrameReserve::buildCardPage(QWidget* page)
{
    auto* v = new QVBoxLayout(page);
    auto* head = new QFormLayout;
    LbCardNo = new QLabel(page);
    LbCardNo->setObjectName(QStringLiteral("LbCardNo"));
    EdName = new QLineEdit(page);
    EdName->setMaxLength(16);
    ChkHide = new QCheckBox(QStringLiteral("非表示にする"), page);
    auto* nameRow = new QHBoxLayout;
    nameRow->addWidget(EdName);
    nameRow->addWidget(ChkHide);
    nameRow->addWidget(LbCardNo);
    head->addRow(QStringLiteral("カード名"), nameRow);
    v->addLayout(head);

    auto* info = new QGroupBox(QStringLiteral("登録情報"), page);
    auto* f = new QFormLayout(info);
    LbHimoku = new QLabel(QStringLiteral("費 目"), info);
    CmbHimoku = new QComboBox(info);
    f->addRow(LbHimoku, CmbHimoku);
    LbAite = new QLabel(QStringLiteral("出金元"), info);
    CmbAite = new QComboBox(info);
    f->addRow(LbAite, CmbAite);
    EdHinmei = new QLineEdit(info);
    f->addRow(GetFieldCaption(QStringLiteral("HinmeiName")), EdHinmei);
    EdQuantity = new QLineEdit(info);
    f->addRow(QStringLiteral("数量"), EdQuantity);
    auto* amount = new QGroupBox(QStringLiteral("金額"), info);
    auto* ah = new QHBoxLayout(amount);
    RdFixed = new QRadioButton(QStringLiteral("定額"), amount);
    RdMonthly = new QRadioButton(QStringLiteral("月額"), amount);
    EdKingaku = new QLineEdit(amount);
    EdKingaku->setAlignment(Qt::AlignRight);
    BtnMonthly = new QPushButton(QStringLiteral("月額設定"), amount);
    ah->addWidget(RdFixed);
    ah->addWidget(EdKingaku);
    ah->addWidget(RdMonthly);
    ah->addWidget(BtnMonthly);
    f->addRow(amount);
    EdShop = new QLineEdit(info);
    f->addRow(GetFieldCaption(QStringLiteral("ShopName")), EdShop);
    EdPerson = new QLineEdit(info);
    f->addRow(GetFieldCaption(QStringLiteral("PersonName")), EdPerson);
    EdZeiritu = new QLineEdit(info);
    f->addRow(QStringLiteral("税率"), EdZeiritu);
    CmbZeiatukai = new QComboBox(info);
    CmbZeiatukai->addItems({QStringLiteral("対象外"), QStringLiteral("内税"), QStringLiteral("外税")});
    f->addRow(QStringLiteral("税扱"), CmbZeiatukai);
    EdBikou = new QLineEdit(info);
    EdBikou->setMaxLength(40);
    f->addRow(GetFieldCaption(QStringLiteral("BIKOU")), EdBikou);
    v->addWidget(info);

    auto* when = new QGroupBox(QStringLiteral("記帳期日"), page);
    auto* w = new QFormLayout(when);
    // Fills the two member pointers through references, so one piece of code makes both the start
    // and the end row.
    auto yearMonth = [&](QComboBox*& year, QComboBox*& month) {
        auto* row = new QHBoxLayout;
        year = new QComboBox(when);
        const int thisYear = ReserveToday().year();
        // Twenty years around the current one: in 2025 the list runs from 2016 to 2035. The item
        // data holds the number that cardEdited writes; showCard appends a stored year that lies
        // outside the range.
        for (int y = thisYear - 9; y <= thisYear + 10; ++y) year->addItem(QString::number(y), y);
        month = new QComboBox(when);
        for (int m = 1; m <= 12; ++m) month->addItem(QString::number(m), m);
        row->addWidget(year);
        row->addWidget(new QLabel(QStringLiteral("年"), when));
        row->addWidget(month);
        row->addWidget(new QLabel(QStringLiteral("月"), when));
        row->addStretch();
        return row;
    };
    w->addRow(QStringLiteral("開始"), yearMonth(CmbStartYear, CmbStartMonth));
    w->addRow(QStringLiteral("終了"), yearMonth(CmbEndYear, CmbEndMonth));
    DBCmbBoxPostDate = new QComboBox(when);
    // The value 0 stands for the end of the month and sits at index 0, followed by the days 1 to
    // 30. Index and value are therefore equal, and showCard relies on that when it selects by
    // index.
    DBCmbBoxPostDate->addItem(QStringLiteral("月末"), 0);
    for (int d = 1; d <= 30; ++d) DBCmbBoxPostDate->addItem(QString::number(d), d);
    w->addRow(QStringLiteral("記入日"), DBCmbBoxPostDate);
    auto* shift = new QGroupBox(QStringLiteral("記入日の調整"), when);
    auto* sv = new QVBoxLayout(shift);
    DBRGHolidayShift = new QButtonGroup(shift);
    // The numbers are the values kept in HOLIDAYSHIFT and serve as button ids. The order here is
    // only that of display; a number must stay with its caption, or stored cards would change
    // their meaning.
    const std::pair<int, const char16_t*> shifts[] = {{1, u"日曜祝日の前"},
                                                      {2, u"日曜祝日の後"},
                                                      {3, u"土日曜祝日の前"},
                                                      {4, u"土日曜祝日の後"},
                                                      {0, u"指定日どおり"}};
    for (const auto& [value, caption] : shifts) {
        auto* r = new QRadioButton(QString::fromUtf16(caption), shift);
        DBRGHolidayShift->addButton(r, value);
        sv->addWidget(r);
    }
    w->addRow(shift);
    v->addWidget(when);

    auto* buttons = new QHBoxLayout;
    BtnSaveCard = new QPushButton(QStringLiteral("カード保存"), page);
    BtnCancelCard = new QPushButton(QStringLiteral("取消"), page);
    BtnDeleteCard = new QPushButton(QStringLiteral("削除"), page);
    buttons->addWidget(BtnSaveCard);
    buttons->addWidget(BtnCancelCard);
    buttons->addWidget(BtnDeleteCard);
    buttons->addStretch();
    v->addLayout(buttons);
    v->addStretch();

    // Every edit goes into the card row at once.
    for (QLineEdit* e : {EdName, EdHinmei, EdQuantity, EdShop, EdPerson, EdZeiritu, EdBikou})
        connect(e, &QLineEdit::editingFinished, this, [this] { guarded([this] { cardEdited(); }); });
    // The amount has its own handler because it goes through SetText of its field and is not among
    // the values cardEdited compares.
    connect(EdKingaku, &QLineEdit::editingFinished, this, [this] {
        guarded([this] {
            if (m_showing) return;
            // The other fields are written first: showCard below fills all widgets from the row,
            // and typing that had not reached the row would be lost.
            cardEdited();
            TClientDataSet& c = m_reserve->ReserveCardClt;
            c.Edit();
            c.FieldByName(QStringLiteral("KINGAKU")).SetText(EdKingaku->text());  // also turns the monthly amounts off
            c.Post();
            // Reads the row back, so the amount appears as the field formats it and the radio
            // buttons follow the MONTHLY value.
            showCard();
        });
    });
    // activated is not sent when showCard selects entries, so only the user's choice reaches the
    // row from here.
    for (QComboBox* b : {CmbHimoku, CmbAite, CmbZeiatukai, CmbStartYear, CmbStartMonth, CmbEndYear, CmbEndMonth,
                         DBCmbBoxPostDate})
        connect(b, &QComboBox::activated, this, [this] { guarded([this] { cardEdited(); }); });
    // toggled does fire when showCard sets the box; cardEdited then returns at once because
    // m_showing is set.
    connect(ChkHide, &QCheckBox::toggled, this, [this] { guarded([this] { cardEdited(); }); });
    connect(DBRGHolidayShift, &QButtonGroup::idClicked, this, [this] { guarded([this] { cardEdited(); }); });
    // clicked rather than toggled: showCard sets this button for each monthly card, and toggled
    // would open the dialog every time.
    connect(RdMonthly, &QRadioButton::clicked, this, [this] { guarded([this] { MonthlyClick(); }); });
    connect(RdFixed, &QRadioButton::clicked, this, [this] {
        guarded([this] {
            m_reserve->SetMonthly(false);
            // The row is posted before updateActions asks the module whether the card has changed.
            m_reserve->ReserveCardClt.Post();
            updateActions();
        });
    });
}

// The tab's data holds the card number. The result is 0 for the tab of a new card without a number
// and also for an index outside the bar.
int TFrameReserve::tabCard(int index) const
{
    return index >= 0 && index < CTabCnt->count() ? CTabCnt->tabData(index).toInt() : 0;
}

void TFrameReserve::FirstShowInit()
{
    QSignalBlocker b(CmbBoxSyusiIdo);
    // The combo is set along with the module, because RefreshCards later takes the side from the
    // combo.
    CmbBoxSyusiIdo->setCurrentIndex(int(ssDeru) - 1);
    SetSyusiIdo(ssDeru);
}

// Takes back what Deactivate gave up, the link to the assistant and the callback for the totals,
// and reads the code-input setting again, as it may have changed meanwhile.
void TFrameReserve::Reactivate()
{
    TMeisaiDatMod& m = m_reserve->Meisai();
    FrMeisai->OnConnect();
    AttachSelecter();
    SetCodeMode(CommonState().CodeInput());
    m.OnAfterMeisaiCalcSum = [this](TMeisaiGoukei&) { FrMeisai->MeisaiSumShow(); };
    // What the calculator and the assistant's amounts write into.
    m.SetCurrentKingakuField(m.MeisaiClt.FindField(QStringLiteral("KINGAKU")));
}

void TFrameReserve::Deactivate()
{
    TCommonSelecterForm::Deactivate();
    DetachSelecter();
    // Without this, a recalculation in the module would go on updating the totals of a screen that
    // is not active.
    m_reserve->Meisai().OnAfterMeisaiCalcSum = nullptr;
}

// Does nothing without an assistant or before the list exists. An old link is taken off first, so
// the list is never attached twice.
void TFrameReserve::AttachSelecter()
{
    TFormSelecter* f = TFormSelecter::Instance();
    if (!f || !FrMeisai) return;
    if (FSelecterLink) DetachSelecter();
    FSelecter = f;
    TMeisaiDatMod& m = m_reserve->Meisai();
    f->OnConnect(this);
    TDatModSelecter& d = f->DatModSelecter();
    // The assistant is shared between screens, so parent codes and the query hook that another
    // screen may have set are cleared before it serves this list.
    d.OyaHinmeiCode = 0;
    d.OyaShopCode = 0;
    d.OnGetSql = {};
    // Its calendar picks plain dates: no accounting-month range.
    f->SetOnCalcDateRange({});
    f->SetOnCalcDateGetudo({});
    f->SetHoliday();
    d.SetKakiKata(kkChange);
    d.UseQuantity = m.UseQuantity();
    FSelecterLink = std::make_unique<TMeisaiSelecterLink>(*f, m);
    FSelecterLink->Attach(*FrMeisai);
    // Hands over the columns of the last setListColumns; when that runs again, it passes the new
    // list itself.
    f->SetToolBtnList(m_listColumns, 0);
}

// Can be called when nothing is attached, since each part is tested first. Both members are empty
// afterwards, and listEnterField takes that as "no assistant".
void TFrameReserve::DetachSelecter()
{
    if (FSelecter) {
        FSelecter->CloseSelecter();
        // Another screen may have connected itself in the meantime; its connection must not be cut
        // from here.
        if (FSelecter->LinkForm() == this) FSelecter->OffConnect();
    }
    // The link still needs the list to detach from it, so this comes before the reset.
    if (FSelecterLink && FrMeisai) FSelecterLink->Detach(*FrMeisai);
    FSelecterLink.reset();
    FSelecter = nullptr;
}

// Finds the entered column by its displayed field and opens the assistant with the matching item.
// For a column marked siNon, such as RESERVED, or a field that is not listed, the assistant is
// closed.
void TFrameReserve::listEnterField(zk::ds::TField* field)
{
    if (!FSelecter || !FSelecterLink) return;
    for (TToolBtnRec& r : m_listColumns)
        if (r.DisplayField == field && r.SelecterItem != siNon) {
            // The address points into m_listColumns and holds only until setListColumns fills that
            // list anew.
            FrMeisai->SetSelecterItem(&r);
            FSelecter->SelecterSet(&r, m_reserve->Meisai(), nullptr, false, QString());
            return;
        }
    FSelecter->CloseSelecter();
}

void TFrameReserve::Reload()
{
    Reactivate();
    RefreshCards();
}

// The flag is raised when the card list has changed elsewhere; RefreshCards lowers it.
bool TFrameReserve::IsStale() const { return TCommonSelecterForm::IsStale() || ReserveListChangedFlag; }

bool TFrameReserve::HasFailedUpdate() const { return m_reserve->HasFailedUpdate(); }

// Writes pending edits to the row, saves, and brings the tabs up to date. On failure the tabs and
// the card stay as they are.
bool TFrameReserve::SaveToDB()
{
    if (!m_showing) cardEdited();
    const bool ok = m_reserve->SaveToDB();
    // The card is still loaded, so it need not be loaded again. If it no longer has a tab,
    // loadTabs selects the first one and loads that card instead.
    if (ok) loadTabs(m_reserve->CurrentCard(), false);
    return ok;
}

// Asking has a side effect: what is typed into the widgets goes to the card row first, or an edit
// that still has the focus would not count.
bool TFrameReserve::IsModified()
{
    cardEdited();
    return m_reserve->IsModified();
}

void TFrameReserve::CancelUpdates() { CancelCardClick(); }

// Places the assistant over the list's panel, in the coordinates of the window. A positive width
// from the caller is kept, otherwise 280 is used; the height is always that of the panel.
void TFrameReserve::GetSelecterRect(QRect& Rect)
{
    QWidget* panel = FrMeisai->parentWidget();
    const QPoint at = panel->mapTo(window(), QPoint(0, 0));
    Rect = QRect(at, QSize(Rect.width() > 0 ? Rect.width() : 280, panel->height()));
}

void TFrameReserve::SetCodeMode(bool Value)
{
    // Codes typed into the list are taken as codes while the book says so.
    FrMeisai->SetCodeMode(Value);
    m_reserve->Meisai().SetCodeMode(Value);
}

void TFrameReserve::RefreshCards()
{
    ReserveListChangedFlag = false;
    // Kept so that the combo can go back to this side if the save is refused.
    const TSyuSiIdo shown = m_reserve->SyuSiIdo();
    if (!SaveToDB()) {
        QSignalBlocker b(CmbBoxSyusiIdo);
        CmbBoxSyusiIdo->setCurrentIndex(int(shown) - 1);
        return;
    }
    // The side is read from the combo, which the user may have changed, not from the module.
    SetSyusiIdo(TSyuSiIdo(CmbBoxSyusiIdo->currentIndex() + 1));
}

// Switches the module to a side and fits the card's lists, captions and enabled edits to it.
// Pending edits are not saved here, so callers save first.
void TFrameReserve::SetSyusiIdo(TSyuSiIdo side)
{
    // Has to be read before SetSyuSiIdo changes the module's side. A reload of the same side stays
    // on its card; on a new side 0 is passed, since the old card does not belong there.
    const int keep = m_reserve->SyuSiIdo() == side ? m_reserve->CurrentCard() : 0;
    m_reserve->SetSyuSiIdo(side);
    // For a transfer both boxes list accounts, because money moves from one account to another.
    fillCodes(CmbHimoku, side == ssIri ? ssIri : side == ssDeru ? ssDeru : ssKouza);
    fillCodes(CmbAite, ssKouza);
    switch (side) {
    case ssIri:
        LbHimoku->setText(QStringLiteral("費 目"));
        LbAite->setText(QStringLiteral("入金先"));
        break;
    case ssDeru:
        LbHimoku->setText(QStringLiteral("費 目"));
        LbAite->setText(QStringLiteral("出金元"));
        break;
    default:
        LbHimoku->setText(QStringLiteral("入金先"));
        LbAite->setText(QStringLiteral("出金元"));
        break;
    }
    TMeisaiDatMod& m = m_reserve->Meisai();
    // Edits the book does not use are disabled, and EnterNext passes over disabled ones.
    EdShop->setEnabled(m.UseShop());
    EdPerson->setEnabled(m.UsePerson());
    EdQuantity->setEnabled(m.UseQuantity());
    EdZeiritu->setEnabled(side == ssDeru && m.UseTax());
    CmbZeiatukai->setEnabled(m.UseZeiatukai());
    EdBikou->setEnabled(m.UseBikou());
    // Comes last: it ends in showCard, which selects codes in the boxes filled above. Filling them
    // afterwards would lose the selection.
    loadTabs(keep);
}

// Rebuilds the column list from the side and the book's settings, then gives it to the grid and to
// the assistant. It runs at each card load, as the list's fields are looked up anew.
void TFrameReserve::setListColumns()
{
    TMeisaiDatMod& m = m_reserve->Meisai();
    TClientDataSet& l = m.MeisaiClt;
    const TSyuSiIdo side = m_reserve->SyuSiIdo();
    // Each column with the assistant's item for it; a name column writes its code.
    auto entry = [&l](const char* field, const QString& name, TSelecterItem item, const char* target = nullptr) {
        TToolBtnRec r;
        r.Name = name;
        r.SelecterItem = item;
        r.DisplayField = l.FindField(QString::fromLatin1(field));
        // Without a target the column writes the field it shows. With one it shows a name and
        // writes a code: the shop column shows ShopName and writes SHOPCODE.
        r.TargetField = target ? l.FindField(QString::fromLatin1(target)) : r.DisplayField;
        return r;
    };
    const bool ownAccounts =
        m_dm.ReadBookBool(side == ssIri ? QStringLiteral("Iri") : QStringLiteral("Deru"), QStringLiteral("UseSyusiHimoku"), false);
    m_listColumns.clear();
    m_listColumns.push_back(entry("RECDATE", QStringLiteral("日付"), siPayDate));
    // The two code fields swap roles with the side: the category is KASICODE for income and
    // KARICODE for expenses. showCard and cardEdited follow the same rule, so a change here has to
    // be made there too.
    if (side == ssIri) {
        m_listColumns.push_back(entry("KASICODE", QStringLiteral("費目"), siHimoku));
        m_listColumns.push_back(entry("KARICODE", QStringLiteral("入金先"), ownAccounts ? siKariCode : siAllKouza));
    } else if (side == ssDeru) {
        m_listColumns.push_back(entry("KARICODE", QStringLiteral("費目"), siHimoku));
        m_listColumns.push_back(entry("KASICODE", QStringLiteral("出金元"), ownAccounts ? siKasiCode : siAllKouza));
    } else {
        m_listColumns.push_back(entry("KARICODE", QStringLiteral("入金先"), siHimoku));
        m_listColumns.push_back(entry("KASICODE", QStringLiteral("出金元"), siAllKouza));
    }
    m_listColumns.push_back(entry("HinmeiName", GetFieldCaption(QStringLiteral("HinmeiName")), siHinmei, "HINMEICODE"));
    if (m.UseQuantity()) m_listColumns.push_back(entry("QUANTITY", QStringLiteral("数量"), siQuantity));
    m_listColumns.push_back(entry("KINGAKU", QStringLiteral("金額"), siKingaku));
    if (m.UseShop())
        m_listColumns.push_back(entry("ShopName", GetFieldCaption(QStringLiteral("ShopName")), siShop, "SHOPCODE"));
    if (m.UsePerson())
        m_listColumns.push_back(entry("PersonName", GetFieldCaption(QStringLiteral("PersonName")), siPerson, "PERSONCODE"));
    if (side == ssDeru && m.UseTax()) m_listColumns.push_back(entry("ZEIRITU", QStringLiteral("税率"), siZeiRitu));
    if (m.UseZeiatukai()) m_listColumns.push_back(entry("ZEIATUKAI", QStringLiteral("税扱"), siZei));
    m_listColumns.push_back(entry("RESERVED", QStringLiteral("予約"), siNon));
    if (m.UseBikou()) m_listColumns.push_back(entry("BIKOU", GetFieldCaption(QStringLiteral("BIKOU")), siBikou));
    FrMeisai->OnConnect();
    FrMeisai->PageVeiwSet(dsReserve, side, m_listColumns, int(m_listColumns.size()) - 1);
    // The list's entries are new: the assistant takes them again.
    if (FSelecter && FSelecterLink) FSelecter->SetToolBtnList(m_listColumns, 0);
}

// Lines the tabs up with the module's cards by position, reusing those that exist. selectCard is a
// card number, not an index; if no tab carries it, the first tab is selected.
void TFrameReserve::loadTabs(int selectCard, bool loadCard)
{
    // Adding, removing and selecting tabs sends currentChanged, which would otherwise start a save
    // in the middle of the rebuild.
    m_tabChanging = true;
    const auto done = qScopeGuard([this] { m_tabChanging = false; });
    const QList<TReserveCardTab> tabs = m_reserve->CardTabs();
    while (CTabCnt->count() > tabs.size()) CTabCnt->removeTab(CTabCnt->count() - 1);
    int select = 0;
    for (int i = 0; i < tabs.size(); ++i) {
        if (i >= CTabCnt->count()) CTabCnt->addTab(QString());
        // A visible tab bar lays out all its tabs again on every new text:
        // with a side of a hundred cards that is most of the screen's first
        // appearance, and a reload usually finds the same names.
        if (CTabCnt->tabText(i) != tabs[i].Name) CTabCnt->setTabText(i, tabs[i].Name);
        if (CTabCnt->tabData(i).toInt() != tabs[i].No) CTabCnt->setTabData(i, tabs[i].No);
        if (tabs[i].No == selectCard) select = i;
    }
    CTabCnt->setCurrentIndex(select);
    // Remembers the tab to go back to when a later save is refused.
    m_shownTab = select;
    // Even with loadCard off, the card is loaded if the selected tab is not the module's current
    // card; tab and card row would otherwise disagree.
    if (loadCard || m_reserve->CurrentCard() != tabCard(select)) m_reserve->LoadCard(tabCard(select));
    // A new card has no stored name yet, so its tab takes the name from the loaded row.
    if (tabCard(select) == 0) CTabCnt->setTabText(select, m_reserve->ReserveCardClt.FieldByName(QStringLiteral("NAME")).AsString());
    setListColumns();
    showCard();
}

// The bar has already moved when this runs. It saves the old card and then either loads the new
// one or moves the bar back.
void TFrameReserve::tabChanging(int index)
{
    if (m_tabChanging || index < 0) return;
    m_tabChanging = true;
    const auto done = qScopeGuard([this] { m_tabChanging = false; });
    guarded([&] {
        cardEdited();
        // The number is taken before the save, because the tabs may be in another order
        // afterwards; loadTabs finds the card again by number.
        const int target = tabCard(index);
        const int shown = m_reserve->CurrentCard();
        // A refused or failed save keeps the card and its unsaved lines on screen.
        if (!m_reserve->SaveToDB()) {
            // m_tabChanging is still set here, so moving back does not start another save.
            CTabCnt->setCurrentIndex(m_shownTab);
            return;
        }
        (void)shown;
        m_tabChanging = false;
        loadTabs(target);
    });
}

void TFrameReserve::NewCard()
{
    // The save runs before m_tabChanging is set: its loadTabs clears the flag on leaving, and the
    // tab changes below would then count as the user's.
    if (!SaveToDB()) return;
    m_tabChanging = true;
    const auto done = qScopeGuard([this] { m_tabChanging = false; });
    // An existing tab with number 0 is used again, so repeated clicks do not pile up unsaved
    // cards.
    int index = -1;
    for (int i = 0; i < CTabCnt->count() && index < 0; ++i)
        if (tabCard(i) == 0) index = i;
    if (index < 0) {
        index = CTabCnt->addTab(QString());
        CTabCnt->setTabData(index, 0);
    }
    CTabCnt->setCurrentIndex(index);
    m_shownTab = index;
    // The tab is selected under m_tabChanging, so tabChanging does not load anything; the new
    // card's row is loaded here and gives the tab its name.
    m_reserve->LoadCard(0);
    CTabCnt->setTabText(index, m_reserve->ReserveCardClt.FieldByName(QStringLiteral("NAME")).AsString());
    setListColumns();
    showCard();
}

// Fills all card widgets from the row. With a closed or empty dataset the widgets are left as they
// stand.
void TFrameReserve::showCard()
{
    TClientDataSet& c = m_reserve->ReserveCardClt;
    if (!c.Active() || c.IsEmpty()) return;
    // Set before the first widget changes: a half-filled card would otherwise be written back by
    // the signals this causes.
    m_showing = true;
    const auto done = qScopeGuard([this] {
        m_showing = false;
        // Runs after m_showing is cleared and on every way out, so the buttons fit the card just
        // shown.
        updateActions();
    });
    auto text = [&c](const char* name) { return c.FieldByName(QString::fromLatin1(name)).DisplayText(); };
    // A null number counts as 0, which the code boxes show as their blank entry.
    auto num = [&c](const char* name) {
        const TField& f = c.FieldByName(QString::fromLatin1(name));
        return f.IsNull() ? 0 : f.AsInteger();
    };
    LbCardNo->setText(QString::number(m_reserve->CurrentCard()));
    EdName->setText(c.FieldByName(QStringLiteral("NAME")).AsString());
    ChkHide->setChecked(c.FieldByName(QStringLiteral("Hide")).AsBoolean());
    const TSyuSiIdo side = m_reserve->SyuSiIdo();
    const bool incomeSide = side == ssIri;
    selectCode(CmbHimoku, num(incomeSide ? "KASICODE" : "KARICODE"));
    selectCode(CmbAite, num(incomeSide ? "KARICODE" : "KASICODE"));
    EdHinmei->setText(c.FieldByName(QStringLiteral("HinmeiName")).AsString());
    EdQuantity->setText(text("QUANTITY"));
    EdKingaku->setText(text("KINGAKU"));
    const bool monthly = c.FieldByName(QStringLiteral("MONTHLY")).AsBoolean();
    RdMonthly->setChecked(monthly);
    RdFixed->setChecked(!monthly);
    EdShop->setText(c.FieldByName(QStringLiteral("ShopName")).AsString());
    EdPerson->setText(c.FieldByName(QStringLiteral("PersonName")).AsString());
    EdZeiritu->setText(text("ZEIRITU"));
    // A value outside 0 to 2 is drawn to the nearest entry, so a stored 5 shows as the third one.
    CmbZeiatukai->setCurrentIndex(std::clamp(num("ZEIATUKAI"), 0, 2));
    EdBikou->setText(c.FieldByName(QStringLiteral("BIKOU")).AsString());
    // A positive year that is not in the list is appended at its end, so 2040 after a list up to
    // 2035 gets index 20. Year 0 and months outside 1 to 12 leave the box without a selection.
    auto ym = [](QComboBox* year, QComboBox* month, int y, int m) {
        int i = year->findData(y);
        if (i < 0 && y > 0) {
            year->addItem(QString::number(y), y);
            i = year->count() - 1;
        }
        year->setCurrentIndex(i);
        month->setCurrentIndex(m >= 1 && m <= 12 ? m - 1 : -1);
    };
    ym(CmbStartYear, CmbStartMonth, num("StartYear"), num("StartMonth"));
    ym(CmbEndYear, CmbEndMonth, num("EndYear"), num("EndMonth"));
    // Selecting by index works because the entries run from 0 to 30 with equal values.
    DBCmbBoxPostDate->setCurrentIndex(std::clamp(num("POSTDATE"), 0, 30));
    // button gives null for a value that has no radio button, hence the test.
    if (QAbstractButton* b = DBRGHolidayShift->button(num("HOLIDAYSHIFT"))) b->setChecked(true);
}

// Compares all widgets except the amount with the row and opens the row only if something differs,
// so passing through an edit does not mark the card as changed. Since it covers the whole card,
// one call is enough whichever widget caused it.
void TFrameReserve::cardEdited()
{
    if (m_showing) return;
    TClientDataSet& c = m_reserve->ReserveCardClt;
    if (!c.Active() || c.IsEmpty()) return;
    const TSyuSiIdo side = m_reserve->SyuSiIdo();
    const bool incomeSide = side == ssIri;
    QVariantMap now;
    now.insert(QStringLiteral("NAME"), EdName->text());
    now.insert(QStringLiteral("Hide"), ChkHide->isChecked());
    // The same swap as in showCard: for income the category box belongs to KASICODE.
    now.insert(QLatin1String(incomeSide ? "KASICODE" : "KARICODE"), CmbHimoku->currentData().toInt());
    now.insert(QLatin1String(incomeSide ? "KARICODE" : "KASICODE"), CmbAite->currentData().toInt());
    now.insert(QStringLiteral("ZEIATUKAI"), CmbZeiatukai->currentIndex());
    now.insert(QStringLiteral("BIKOU"), EdBikou->text());
    now.insert(QStringLiteral("StartYear"), CmbStartYear->currentData());
    now.insert(QStringLiteral("StartMonth"), CmbStartMonth->currentData());
    now.insert(QStringLiteral("EndYear"), CmbEndYear->currentData());
    now.insert(QStringLiteral("EndMonth"), CmbEndMonth->currentData());
    now.insert(QStringLiteral("POSTDATE"), DBCmbBoxPostDate->currentData());
    // checkedId is -1 while no button is checked; this is stored as 0, the value for "as given".
    now.insert(QStringLiteral("HOLIDAYSHIFT"), std::max(0, DBRGHolidayShift->checkedId()));
    bool changed = false;
    // A null field equals an empty text and also the data of a box with no selection, which is an
    // invalid QVariant. An empty note over a null BIKOU is therefore no change.
    auto differs = [&c](const QString& name, const QVariant& v) {
        const TField& f = c.FieldByName(name);
        return f.IsNull() ? !(v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty()))
                          : f.Value() != v;
    };
    for (auto it = now.begin(); it != now.end(); ++it) changed = changed || differs(it.key(), it.value());
    // Texts that the field reads itself (names, numbers).
    struct Text {
        const char* field;
        QLineEdit* edit;
    };
    const Text texts[] = {{"QUANTITY", EdQuantity}, {"ZEIRITU", EdZeiritu}};
    // Compared as display text because showCard filled these edits with it; the untouched edit
    // then matches, whatever format the field uses.
    for (const Text& t : texts)
        changed = changed || c.FieldByName(QString::fromLatin1(t.field)).DisplayText() != t.edit->text();
    struct Name {
        const char* code;
        const char* name;
        QLineEdit* edit;
    };
    const Name names[] = {{"HINMEICODE", "HinmeiName", EdHinmei},
                          {"SHOPCODE", "ShopName", EdShop},
                          {"PERSONCODE", "PersonName", EdPerson}};
    for (const Name& n : names)
        changed = changed || c.FieldByName(QString::fromLatin1(n.name)).AsString() != n.edit->text();
    if (!changed) return;
    // The row may already be open, and Edit is then not called again.
    if (!editing(c)) c.Edit();
    for (auto it = now.begin(); it != now.end(); ++it)
        if (differs(it.key(), it.value())) c.FieldByName(it.key()).SetValue(it.value());
    for (const Text& t : texts)
        if (c.FieldByName(QString::fromLatin1(t.field)).DisplayText() != t.edit->text()) {
            TField& f = c.FieldByName(QString::fromLatin1(t.field));
            // Blank input becomes null and not 0, so "nothing entered" stays distinct from a typed
            // zero.
            if (t.edit->text().trimmed().isEmpty()) f.Clear();
            else f.SetValue(t.edit->text().toDouble());
        }
    for (const Name& n : names) {
        const QString typed = n.edit->text().trimmed();
        if (c.FieldByName(QString::fromLatin1(n.name)).AsString() == typed) continue;
        // Unknown names keep -1 until the save registers them.
        c.FieldByName(QString::fromLatin1(n.name)).SetValue(typed);
        // An emptied name gets code 0. Any other changed name gets -1, even if it is already
        // known; finding or registering it is left to the save.
        c.FieldByName(QString::fromLatin1(n.code)).SetValue(typed.isEmpty() ? 0 : -1);
    }
    c.Post();
    // The tab carries the card's name and follows it at once, before anything is saved.
    if (m_reserve->CurrentCard() == 0 || CTabCnt->tabText(m_shownTab) != EdName->text())
        CTabCnt->setTabText(m_shownTab, EdName->text());
    updateActions();
}

// Asks the module for the state each time instead of keeping it here, so it has to be called after
// each change to the card row.
void TFrameReserve::updateActions()
{
    BtnSaveCard->setEnabled(m_reserve->IsCardModified());
    BtnMakeList->setEnabled(m_reserve->CanRegenerate());
    BtnMonthly->setEnabled(true);
}

void TFrameReserve::SaveCardClick()
{
    // An edit that still has the focus has to reach the row before the module is asked for
    // changes.
    cardEdited();
    if (!m_reserve->IsCardModified()) return;
    // A saved card stands loaded with its regenerated lines.
    if (m_reserve->SaveCard()) loadTabs(m_reserve->CurrentCard(), false);
    else showCard();
}

// cardEdited is left out on purpose: what is still only in the widgets is to be dropped, and
// showCard at the end of loadTabs overwrites it.
void TFrameReserve::CancelCardClick()
{
    m_reserve->CancelCard();
    loadTabs(m_reserve->CurrentCard());
}

void TFrameReserve::DeleteCardClick()
{
    // A refused deletion leaves the screen alone. After a deletion, 0 selects the tab of a new
    // card if there is one, otherwise the first tab.
    if (m_reserve->DeleteCard()) loadTabs(0);
}

// Has the module make the lines again. Only answer 6 leads on to the calendar settings; the totals
// are refreshed in either case.
void TFrameReserve::MakeListClick()
{
    int year = 0;
    const int answer = m_reserve->Regenerate(year);
    if (answer == 6) {
        // The settings get the years of the card's period and the year that Regenerate filled in:
        // a card from April 2024 to March 2026 passes 2024 and 2026 first.
        TClientDataSet& c = m_reserve->ReserveCardClt;
        TDatModServices::call(m_dm.Services().ShowCalendarSettings, "calendar settings",
                              c.FieldByName(QStringLiteral("STARTDATE")).AsDate().year(),
                              c.FieldByName(QStringLiteral("ENDDATE")).AsDate().year(), year);
    }
    FrMeisai->MeisaiSumShow();
}

void TFrameReserve::HolidaySetClick()
{
    // Without a card's period to go by, the current year is passed for all three years.
    const int year = ReserveToday().year();
    TDatModServices::call(m_dm.Services().ShowCalendarSettings, "calendar settings", year, year, year);
}

// Serves both the button and the radio button. Pending edits are written first, because showCard
// at the end fills every widget from the row again.
void TFrameReserve::MonthlyClick()
{
    cardEdited();
    m_reserve->SetMonthly(true);
    // The dialog works on the card row itself and writes the amounts on closing, so its result
    // code is not needed.
    TFormReseveMonthly dialog(m_reserve->ReserveCardClt, this);
    dialog.exec();
    showCard();
}

// Registers the maker of this screen under number 11. The maker keeps a reference to dm, which
// must therefore live as long as screens can be opened. Each call makes a new frame, handed to the
// caller with the given owner.
void RegisterFrameReserve(TDatMod& dm)
{
    RegisterFrameClass(11, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameReserve(dm, owner, mdiChild);
    });
}
