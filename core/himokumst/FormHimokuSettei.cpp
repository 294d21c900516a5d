/*
 * Lets the user edit the categories and accounts of a household book in a modal dialog, one kind
 * (spending, income or accounts) at a time. FMod owns the datasets, the tree or the list picks the
 * row, and FLinks and FPageLinks carry values between the controls and the rows. Leaving a row
 * writes the typed text and posts the row; saving then sends the collected changes with
 * TryApplyUpdates. A timer keeps the buttons and the tree's names in step with the data. Closing
 * runs through done(), which can refuse while an edit cannot be left.
 */
#include "FormHimokuSettei.h"

#include "HimokuFields.h"
#include "AppRegistry.h"
#include "BarHelpRoutines.h"
#include "ColorPageControl.h"
#include "ComMod.h"
#include "DataGrid.h"
#include "DataUtility.h"
#include "DataSource.h"
#include "DatMod.h"
#include "EditMod.h"
#include "FieldDispInfo.h"
#include "FormDispInputSettei.h"
#include "FormRoutines.h"
#include "FormSimeTukiSet.h"
#include "FormSimebiList.h"
#include "FormTaxSet.h"
#include "FrameHimokuTree.h"
#include "HimokuFieldLinks.h"
#include "InputStringDlg.h"
#include "MySpeedButton.h"
#include "NumericEdits.h"
#include "Prompt.h"
#include "ShapeButtons.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace zk::ds;

// The window now in existence, or null. The constructor sets it, the destructor clears it, and
// CreateShowHimokuSettei uses it to reuse an open window instead of making a second one.
TFormHimokuSettei* FormHimokuSettei = nullptr;

namespace {

// Told to the user when InterBase() is true: the second and third tabs, the page's closing-day
// history and the year, tax and display dialogs are then refused.
const QString kSmartphone = QStringLiteral("スマホのデータでは使えません。");
constexpr TColor kSheetColor = 0xE9E0DE;
constexpr TColor kRedPurple = 0x8000FF;

// A drop-down list that refreshes its items before it opens.
class TPopupCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Runs just before the list opens, so it may refill the items. When empty, the combo behaves
    // like a plain QComboBox.
    std::function<void()> OnPopup;
    void showPopup() override
    {
        if (OnPopup) OnPopup();
        QComboBox::showPopup();
    }
};

// The object made is a TPopupCombo although the return type is QComboBox. buildAccountPage relies
// on this when it casts the result back to set OnPopup.
QComboBox* makeCombo(QWidget* parent, const char* name, const QStringList& items = {})
{
    auto* c = new TPopupCombo(parent);
    c->setObjectName(QLatin1String(name));
    c->addItems(items);
    c->setMaxVisibleItems(16);
    return c;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, bool readOnly = false)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(readOnly);
    return e;
}

QCheckBox* makeCheck(QWidget* parent, const QString& text, const char* name)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    return c;
}

TFrameBtn* makeButton(QWidget* parent, const QString& caption, const char* name)
{
    auto* b = new TFrameBtn(parent);
    b->setObjectName(QLatin1String(name));
    b->SetCaption(caption);
    b->setMinimumSize(72, 26);
    return b;
}

// A plain child widget does not paint its Window colour by itself, so the fill must be switched on
// along with the palette change.
void paintBackground(QWidget* w, TColor color)
{
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, ToQColor(color));
    w->setPalette(p);
}

// Days 1 to 30 followed by month end; there is no entry for 31. Without the "none" entry day 10
// sits at index 9 and month end at 30; with it they move to 10 and 31. The items carry text and no
// code, so their order matters to whoever reads the index.
QStringList dayItems(bool withNone)
{
    QStringList l;
    if (withNone) l << QStringLiteral("なし");
    for (int d = 1; d <= 30; ++d) l << QString::number(d);
    l << QStringLiteral("月末");
    return l;
}

template <std::size_t N>
QStringList names(const std::array<QStringView, N>& a)
{
    QStringList l;
    for (QStringView s : a) l << s.toString();
    return l;
}

// Class c stands at index c - 53: class 53 is entry 0 and class 73 is entry 20. The entries have
// no item data, so the range must stay unbroken and in table order.
QStringList accountClassNames()
{
    QStringList l;
    for (int c = 53; c <= 73; ++c) l << BunruiTable[std::size_t(c)].Name;
    return l;
}

// The list's choices for the classification column: the table is walked in order and classes
// outside HimokuBunruiSet are left out, so a position in this list is not a class number.
QStringList bunruiPickList()
{
    QStringList l;
    for (int c = 0; c < int(BunruiTableSize); ++c)
        if (HimokuBunruiSet.Contains(THimokuBunrui(c))) l << BunruiTable[std::size_t(c)].Name;
    return l;
}

// Refills a combo from text and code pairs. An entry without a code gets an invalid QVariant as
// its data, which readers must test before calling toInt(). Signals are blocked so that listeners
// do not take the refill for a choice of the user. Afterwards the first entry is current, or none
// (-1) when the list is empty; callers that want the former choice back must select it again.
void fillCodeCombo(QComboBox* combo, const TStringListItems& items)
{
    const QSignalBlocker block(combo);
    combo->clear();
    for (const TStringListItem& item : items)
        combo->addItem(item.Text, item.Code ? QVariant(*item.Code) : QVariant());
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

QLabel* label(QWidget* parent, const QString& text, const char* name = nullptr)
{
    auto* l = new QLabel(text, parent);
    if (name) l->setObjectName(QLatin1String(name));
    return l;
}

}  // namespace

// ---------------------------------------------------------------- creation

TFormHimokuSettei::TFormHimokuSettei(TDatMod& dm, TSyuSiIdo inSyuSiIdo, QWidget* parent)
    : TSimpleCommonForm(parent), FDatMod(dm)
{
    FormHimokuSettei = this;
    setObjectName(QStringLiteral("FormHimokuSettei"));
    setWindowTitle(QStringLiteral("設定フォーム"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // The commands open their dialogs through this stored function by way of runDialog(), which
    // falls back to exec() when it is empty. Replacing it changes how all those dialogs are run
    // without touching the commands.
    RunDialog = [](QDialog& d) { return d.exec(); };
    // Asks for a name. No value means the user cancelled; an empty string can also come back, and
    // NewHimoku treats both as giving up. NewHimoku calls this without testing it, so it must stay
    // set.
    AskName = [this](const QString& caption, const QString& prompt, const QString& text) -> std::optional<QString> {
        TInputStringDlg dlg(this);
        dlg.setWindowTitle(caption);
        dlg.SetMessageStr(prompt);
        dlg.SetResultStr(text);
        if (runDialog(dlg) != QDialog::Accepted) return std::nullopt;
        return dlg.ResultStr();
    };

    // The data sources below point at datasets inside FMod, so FMod must be made before them and
    // must outlive the links, the tree and the grid's connection. The destructor keeps the reverse
    // order.
    FMod = std::make_unique<THimokuDatMod>(dm, this);
    FSource = new TDataSource(&FMod->HimokuClt, this);
    FPageSource = new TDataSource(&FMod->PageSimebiClt, this);
    FListSource = new TDataSource(&FMod->HimokuCltList, this);
    FLinks = new THimokuFieldLinks(FSource, HimokuIndexField, this);
    FPageLinks = new THimokuFieldLinks(FPageSource, QStringLiteral("CODE"), this);
    // Both link sets report edits made by the user. The row's edits go to fieldChanged(); of the
    // page's fields the closing day alone needs more than a refresh of the buttons.
    FLinks->OnUserChange = [this](const QString& field) { fieldChanged(field); };
    FPageLinks->OnUserChange = [this](const QString& field) {
        if (field == QLatin1String("SIMEBI")) simebiChanged(true);
        UpdateActions();
    };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);
    // The order of these calls counts. The bar is reached through FBtnHelp's parent, so buildTop()
    // must have run, and the tab builders need FPages. Their order also fixes the tab numbers 0, 1
    // and 2 that SelectTab() and applyPageStyle() use.
    buildTop();
    root->addWidget(FBtnHelp->parentWidget());
    FPages = new TColorPageControl(this);
    FPages->setObjectName(QStringLiteral("PageControl"));
    root->addWidget(FPages, 1);
    buildHimokuTab();
    buildSimebiTab();
    buildOtherTab();
    for (int i = 0; i < FPages->count(); ++i) FPages->SetSheetColor(i, kSheetColor);
    // Connected after the tabs are in place: adding the first tab to a QTabWidget already emits
    // currentChanged, and SelectTab() should not run on a half-built window.
    connect(FPages, &QTabWidget::currentChanged, this, [this](int index) { SelectTab(index); });

    FCurrNodeType = 0;
    SetControlHelpContext(this, 10043);
    SetControlHelpContext(FKouzaPage, 10047);
    // The tree asks focusChanging() before the focus moves and tells focusChanged() afterwards.
    // The first ends the edit of the old row, the second shows the new one.
    FTree->OnFocusChanging = [this](const THimokuData*, const THimokuData*) { return focusChanging(); };
    FTree->OnFocusChanged = [this](const THimokuData* d) { focusChanged(d); };

    // Sets the kind without loading rows; they are read when the window is first shown, in
    // FormShow().
    FMod->SetSyuSiIdo(inSyuSiIdo);
    // Without an open database the titles stay at the values of a default THimokuItemTitles.
    const THimokuItemTitles titles = FDatMod.DataBaseConnected() ? LoadHimokuItemTitles(FDatMod) : THimokuItemTitles{};
    FEdTitleHinmei->setText(titles.Hinmei);
    FEdTitleShop->setText(titles.Shop);
    FEdTitlePerson->setText(titles.Person);
    FEdTitleBikou->setText(titles.Bikou);

    // Created here but started at the end of FormShow(), when the data it looks at has been
    // loaded.
    FIdle = new QTimer(this);
    FIdle->setInterval(100);
    connect(FIdle, &QTimer::timeout, this, &TFormHimokuSettei::IdleWork);
    ApplyAppliFont();
    resize(980, 660);
}

TFormHimokuSettei::~TFormHimokuSettei()
{
    if (FIdle) FIdle->stop();
    // The controls and links go before the rows they show.
    FGrid->SetDataSource(nullptr);
    // Deleted by hand although they are children of this window. Qt would delete children in the
    // base class destructor, which runs after the members, FMod among them, are already gone.
    delete FLinks;
    delete FPageLinks;
    FLinks = FPageLinks = nullptr;
    delete FTree;
    FTree = nullptr;
    FMod.reset();
    // Cleared only if it still names this window, so that a later window which has put itself
    // there stays known.
    if (FormHimokuSettei == this) FormHimokuSettei = nullptr;
}

void TFormHimokuSettei::buildTop()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("PnlTop"));
    auto* l = new QHBoxLayout(bar);
    l->setContentsMargins(0, 0, 0, 0);
    FBtnHelp = new TMySpeedButton(bar);
    FBtnHelp->setObjectName(QStringLiteral("BtnHelp"));
    FBtnHelp->SetCaption(QStringLiteral("?"));
    FBtnHelp->SetGroupIndex(9);
    FBtnHelp->SetAllowAllUp(true);
    FBtnHelp->setFixedSize(28, 28);
    // The button works as a switch: pressed, it starts the help cursor, and released it ends it.
    // The click that then asks for help arrives in mousePressEvent(), which also lets the button
    // up again.
    connect(FBtnHelp, &TMySpeedButton::clicked, this, [this] {
        if (FBtnHelp->Down())
            BeginHelpCursorMode(this);
        else
            EndHelpCursorMode(this);
    });
    FBtnNendo = makeButton(bar, QStringLiteral("家計簿の年度設定"), "BtnNendo");
    connect(FBtnNendo, &TMySpeedButton::clicked, this, &TFormHimokuSettei::OpenSimeTuki);
    // Makes one of the three buttons that change the kind. They share group 1, so pressing one
    // releases the others. The press itself decides nothing: PageButtonClick() may refuse the
    // change, and showPagePressed() then puts the buttons back.
    auto page = [&](const QString& caption, const char* name, TSyuSiIdo kind, int colorSet) {
        auto* b = new TShapeBtn(bar);
        b->setObjectName(QLatin1String(name));
        b->SetCaption(caption);
        b->SetGroupIndex(1);
        b->setMinimumSize(80, 28);
        // The colour of the kind's screens, painted whatever the style.
        const TColor c = GridColorSet(colorSet)[0];
        b->SetUseXPStyle(false);
        b->SetColor(c);
        b->SetDownColor(c);
        connect(b, &TMySpeedButton::clicked, this, [this, kind] { PageButtonClick(kind); });
        return b;
    };
    FBtnDeru = page(QStringLiteral("支出"), "BtnDeru", ssDeru, 2);
    FBtnIri = page(QStringLiteral("収入"), "BtnIri", ssIri, 1);
    FBtnKouza = page(QStringLiteral("口座"), "BtnKouza", ssKouza, 3);
    FBtnTax = makeButton(bar, QStringLiteral("消費税率設定"), "BtnTax");
    connect(FBtnTax, &TMySpeedButton::clicked, this, &TFormHimokuSettei::OpenCommonTax);
    FBtnDisp = makeButton(bar, QStringLiteral("共通表示、入力設定"), "BtnDisp");
    connect(FBtnDisp, &TMySpeedButton::clicked, this, &TFormHimokuSettei::OpenDispInput);
    FBtnClose = makeButton(bar, QStringLiteral("閉じる"), "BtnClose");
    FBtnClose->setFocusPolicy(Qt::StrongFocus);
    // reject() ends in done(), where the save and the closing questions are handled, so this
    // button needs no check of its own.
    connect(FBtnClose, &TMySpeedButton::clicked, this, [this] { reject(); });
    l->addWidget(FBtnHelp);
    l->addWidget(FBtnNendo);
    l->addSpacing(12);
    l->addWidget(FBtnDeru);
    l->addWidget(FBtnIri);
    l->addWidget(FBtnKouza);
    l->addSpacing(12);
    l->addWidget(FBtnTax);
    l->addWidget(FBtnDisp);
    l->addStretch(1);
    l->addWidget(FBtnClose);
}

// Lays out the first tab as two stacks side by side under a button bar. The left one holds the
// tree and the list, exchanged by SetListView(); the right one holds the empty, category and
// account pages, exchanged by focusChanged().
void TFormHimokuSettei::buildHimokuTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TsHimoku"));
    FPages->addTab(tab, QStringLiteral("費目・口座の設定"));
    auto* v = new QVBoxLayout(tab);
    v->setContentsMargins(4, 4, 4, 4);

    FButtonBar = new QWidget(tab);
    FButtonBar->setObjectName(QStringLiteral("PnlButtons"));
    auto* bl = new QHBoxLayout(FButtonBar);
    bl->setContentsMargins(6, 4, 6, 4);
    FBtnList = makeButton(FButtonBar, QStringLiteral("一覧表示"), "BtnList");
    FBtnList->SetGroupIndex(2);
    FBtnList->SetAllowAllUp(true);
    connect(FBtnList, &TMySpeedButton::clicked, this, [this] { SetListView(FBtnList->Down()); });
    FBtnCancelAll = makeButton(FButtonBar, QStringLiteral("全取消"), "BtnCancelAll");
    connect(FBtnCancelAll, &TMySpeedButton::clicked, this, &TFormHimokuSettei::CancelAll);
    FBtnDelete = makeButton(FButtonBar, QStringLiteral("削除"), "BtnDelete");
    connect(FBtnDelete, &TMySpeedButton::clicked, this, &TFormHimokuSettei::DeleteRow);
    FBtnCancel = makeButton(FButtonBar, QStringLiteral("取消"), "BtnCancel");
    connect(FBtnCancel, &TMySpeedButton::clicked, this, &TFormHimokuSettei::CancelRow);
    FBtnNew = makeButton(FButtonBar, QStringLiteral("新規費目"), "BtnNew");
    connect(FBtnNew, &TMySpeedButton::clicked, this, [this] { NewHimoku(false); });
    FBtnSave = makeButton(FButtonBar, QStringLiteral("保存"), "BtnSave");
    connect(FBtnSave, &TMySpeedButton::clicked, this, [this] { Save(); });
    FBtnNewGroup = makeButton(FButtonBar, QStringLiteral("新規合計費目"), "BtnNewGroup");
    connect(FBtnNewGroup, &TMySpeedButton::clicked, this, [this] { NewHimoku(true); });
    FCbShowHidden = makeCheck(FButtonBar, QStringLiteral("非表示費目も表示"), "CbShowHidden");
    // Connected to clicked and not to toggled, so the setChecked() call inside SetShowHidden()
    // does not come back here.
    connect(FCbShowHidden, &QCheckBox::clicked, this, [this](bool on) { SetShowHidden(on); });
    for (QWidget* w : std::initializer_list<QWidget*>{FBtnList, FBtnCancelAll, FBtnDelete, FBtnCancel, FBtnNew,
                                                      FBtnSave, FBtnNewGroup})
        bl->addWidget(w);
    bl->addSpacing(10);
    bl->addWidget(FCbShowHidden);
    bl->addStretch(1);
    v->addWidget(FButtonBar);

    auto* body = new QHBoxLayout;
    FLeft = new QStackedWidget(tab);
    FLeft->setObjectName(QStringLiteral("PnlLeft"));
    FTree = new TFrameHimokuTree(FLeft);
    FTree->setObjectName(QStringLiteral("FrameHimokuTree"));
    FTree->VSTree()->setFrameShape(QFrame::StyledPanel);
    FLeft->addWidget(FTree);
    FSpgGrid = new QWidget(FLeft);
    FSpgGrid->setObjectName(QStringLiteral("SpgGrid"));
    auto* gl = new QVBoxLayout(FSpgGrid);
    gl->setContentsMargins(0, 0, 0, 0);
    FBtnEditable = makeButton(FSpgGrid, QStringLiteral("編集可能"), "BtnEditable");
    FBtnEditable->SetGroupIndex(3);
    FBtnEditable->SetAllowAllUp(true);
    connect(FBtnEditable, &TMySpeedButton::clicked, this, [this] { SetListEditable(FBtnEditable->Down()); });
    auto* editRow = new QHBoxLayout;
    editRow->addWidget(FBtnEditable);
    editRow->addStretch(1);
    gl->addLayout(editRow);
    FGrid = new TMyDBGrid(FSpgGrid);
    FGrid->setObjectName(QStringLiteral("GridList"));
    struct Col {
        const char* field;
        QString title;
    };
    const Col cols[] = {
        {"CODE", {}},        {"POS", {}},          {"NAME", {}},       {"AIMAI", {}},
        {"BUNRUI", QStringLiteral("分類")}, {"OYACODE", {}}, {"Karigata", QStringLiteral("属性")}, {"SIMEBI", {}},
        {"SIMEHOLIDAYSHIFT", QStringLiteral("締日調整")}, {"SIMESHIFT", {}}, {"CYCLE", QStringLiteral("振込月")},
        {"FURIKOMIBI", {}},  {"VISIBLE", {}},      {"TOKUBETU", {}},   {"SYOKIZAN", {}},
        {"AITECODE", {}},    {"SYSTEM", {}},       {"Bu1Name", QStringLiteral("大分類")}, {"Bu2Name", QStringLiteral("小分類")},
        {"HOLIDAYSHIFT", {}}, {"ZEIATUKAI", {}},   {"STARTDATE", {}},
    };
    for (const Col& c : cols) {
        TDBGridColumn& col = FGrid->AddColumn(QLatin1String(c.field));
        // A column without a title of its own takes the field's general caption; BUNRUI, for
        // example, has its own while NAME asks GetFieldCaption(). If that is empty too, the column
        // keeps what AddColumn() gave it.
        const QString caption = c.title.isEmpty() ? GetFieldCaption(QLatin1String(c.field)) : c.title;
        if (!caption.isEmpty()) col.SetTitleCaption(caption);
    }
    // The result of ColumnOfField() is used without a test, so the four fields named here must
    // stay in the column table above.
    FGrid->ColumnOfField(QStringLiteral("BUNRUI"))->SetPickList(bunruiPickList());
    FGrid->ColumnOfField(QStringLiteral("SIMEHOLIDAYSHIFT"))->SetPickList(names(HoliDayShiftName));
    FGrid->ColumnOfField(QStringLiteral("VISIBLE"))->SetPickList({QStringLiteral("○")});
    FGrid->ColumnOfField(QStringLiteral("TOKUBETU"))->SetPickList({QStringLiteral("○"), QString()});
    // The list starts read-only; SetListEditable() puts dgEditing back on request.
    FGrid->SetOptions(FGrid->Options() & ~dgEditing);
    // The list works on a dataset of its own, HimokuCltList, and not on the one behind the detail
    // pages. That is why prepareSave() and SetListView() must end its edits separately.
    FGrid->SetDataSource(FListSource);
    gl->addWidget(FGrid, 1);
    FLeft->addWidget(FSpgGrid);
    FLeft->setMinimumWidth(300);
    body->addWidget(FLeft, 1);

    FDetail = new QStackedWidget(tab);
    FDetail->setObjectName(QStringLiteral("PnlDetail"));
    // Shown while the focused node has no details, and for a moment after the kind changes.
    FEmptyPage = new QWidget(FDetail);
    FDetail->addWidget(FEmptyPage);
    buildCategoryPage();
    buildAccountPage();
    body->addWidget(FDetail, 1);
    v->addLayout(body, 1);
}

// Builds the order controls that both detail pages need and hands them back through the reference
// parameters. The number is read-only: it changes by moving the node, not by typing. The returned
// layout has no parent yet, so the caller must add it to one.
QHBoxLayout* TFormHimokuSettei::makeOrderRow(QWidget* page, const char* name, QLineEdit*& pos, TSpinButton*& spin,
                                             TMySpeedButton*& left, TMySpeedButton*& right)
{
    // The display order with the spin buttons that move the node among its
    // siblings, and the arrows that outdent and indent it.
    pos = makeEdit(page, name, true);
    spin = new TSpinButton(page);
    spin->setFixedSize(18, 24);
    connect(spin, &TSpinButton::upClick, this, [this] { NodeUpDown(true); });
    connect(spin, &TSpinButton::downClick, this, [this] { NodeUpDown(false); });
    // The flag travels to NodeLevelUpDown(): true, on the left arrow, moves the node one level
    // out, and false, on the right arrow, one level in.
    auto arrow = [&](const QString& caption, bool up) {
        auto* b = new TMySpeedButton(page);
        b->SetCaption(caption);
        b->setFixedSize(24, 24);
        connect(b, &TMySpeedButton::clicked, this, [this, up] { NodeLevelUpDown(up); });
        return b;
    };
    left = arrow(QStringLiteral("◀"), true);
    right = arrow(QStringLiteral("▶"), false);
    auto* row = new QHBoxLayout;
    row->addWidget(pos);
    row->addWidget(spin);
    row->addSpacing(8);
    row->addWidget(left);
    row->addWidget(right);
    row->addStretch(1);
    return row;
}

// Builds the detail page for spending and income. focusChanged() decides which parts show: the
// group label for nodes of type 50, the account and tax panel for type 60.
void TFormHimokuSettei::buildCategoryPage()
{
    FCategoryPage = new QWidget(FDetail);
    FCategoryPage->setObjectName(QStringLiteral("PnlCategory"));
    auto* v = new QVBoxLayout(FCategoryPage);
    auto* g = new QGridLayout;
    // The number of the grid row being filled; the increment stands on the last widget of a row,
    // so a new field must keep that pattern or it lands on top of another.
    int row = 0;
    FEdName = makeEdit(FCategoryPage, "EdName");
    FEdName->setMaxLength(20);
    g->addWidget(label(FCategoryPage, QStringLiteral("費目名")), row, 0);
    g->addWidget(FEdName, row++, 1, 1, 3);
    FEdCode = makeEdit(FCategoryPage, "EdCode", true);
    g->addWidget(label(FCategoryPage, QStringLiteral("内部コード")), row, 0);
    g->addWidget(FEdCode, row++, 1);
    QHBoxLayout* posRow = makeOrderRow(FCategoryPage, "EdPos", FEdPos, FSpinPos, FBtnLevelLeft, FBtnLevelRight);
    g->addWidget(label(FCategoryPage, QStringLiteral("表示順")), row, 0);
    g->addLayout(posRow, row++, 1, 1, 3);
    FLbGroup = label(FCategoryPage, QStringLiteral("合計費目"), "LbGroup");
    QFont bold = FLbGroup->font();
    bold.setBold(true);
    FLbGroup->setFont(bold);
    g->addWidget(FLbGroup, row++, 1);
    FEdOyaCode = makeEdit(FCategoryPage, "EdOyaCode", true);
    g->addWidget(label(FCategoryPage, QStringLiteral("親コード")), row, 0);
    g->addWidget(FEdOyaCode, row++, 1);
    FEdMemo = makeEdit(FCategoryPage, "EdMemo");
    FEdMemo->setMaxLength(40);
    g->addWidget(label(FCategoryPage, QStringLiteral("メモ")), row, 0);
    g->addWidget(FEdMemo, row++, 1, 1, 3);
    FCbVisible = makeCheck(FCategoryPage, QStringLiteral("表示する"), "CbVisible");
    FCbTokubetu = makeCheck(FCategoryPage, QStringLiteral("特別費目"), "CbTokubetu");
    FCbYosanWarn = makeCheck(FCategoryPage, QStringLiteral("予算警告に含める"), "CbYosanWarn");
    auto* checks = new QHBoxLayout;
    checks->addWidget(FCbVisible);
    checks->addWidget(FCbTokubetu);
    checks->addWidget(FCbYosanWarn);
    checks->addStretch(1);
    g->addLayout(checks, row++, 1, 1, 3);
    v->addLayout(g);

    FAccountPanel = new QGroupBox(FCategoryPage);
    FAccountPanel->setObjectName(QStringLiteral("PnlAccountTax"));
    auto* ag = new QGridLayout(FAccountPanel);
    FLbAccount = label(FAccountPanel, QStringLiteral("主な出金元口座"), "LbAccount");
    FCmbAccount = makeCombo(FAccountPanel, "CmbAccount");
    ag->addWidget(FLbAccount, 0, 0);
    ag->addWidget(FCmbAccount, 0, 1, 1, 2);
    FLbZeiAtukai = label(FAccountPanel, QStringLiteral("税扱い"), "LbZeiAtukai");
    FCmbZeiAtukai = makeCombo(FAccountPanel, "CmbZeiAtukai", names(ZeiAtukaiName));
    ag->addWidget(FLbZeiAtukai, 1, 0);
    ag->addWidget(FCmbZeiAtukai, 1, 1);
    // The rate and its history exclude each other. Once the row has a history this field is
    // disabled and the button beside it enabled, by UpdateActions() and SetZeiHistoryState().
    FEdZeiritu = makeEdit(FAccountPanel, "EdZeiritu");
    FBtnZeiHistory = makeButton(FAccountPanel, QStringLiteral("履歴"), "BtnZeiHistory");
    connect(FBtnZeiHistory, &TMySpeedButton::clicked, this, &TFormHimokuSettei::OpenZeiHistory);
    ag->addWidget(label(FAccountPanel, QStringLiteral("税率(%)")), 2, 0);
    ag->addWidget(FEdZeiritu, 2, 1);
    ag->addWidget(FBtnZeiHistory, 2, 2);
    auto* hint = label(FAccountPanel, QStringLiteral("支出の共通税率に従う場合は空欄にしてください"));
    hint->setWordWrap(true);
    ag->addWidget(hint, 3, 0, 1, 3);
    v->addWidget(FAccountPanel);
    v->addStretch(1);
    FDetail->addWidget(FCategoryPage);

    // Fields such as NAME, CODE, POS, MEMO and VISIBLE are linked here and again on the account
    // page, to different controls of the same row. Only one of the two pages is shown at a time,
    // depending on the kind.
    FLinks->AddEdit(FEdName, QStringLiteral("NAME"));
    FLinks->AddEdit(FEdCode, QStringLiteral("CODE"));
    FLinks->AddEdit(FEdPos, QStringLiteral("POS"));
    FLinks->AddEdit(FEdOyaCode, QStringLiteral("OYACODE"));
    FLinks->AddEdit(FEdMemo, QStringLiteral("MEMO"));
    FLinks->AddCheck(FCbVisible, QStringLiteral("VISIBLE"));
    FLinks->AddCheck(FCbTokubetu, QStringLiteral("TOKUBETU"));
    FLinks->AddCheck(FCbYosanWarn, QStringLiteral("YOSANWARN"));
    FLinks->AddCombo(FCmbAccount, QStringLiteral("AITECODE"));
    FLinks->AddCombo(FCmbZeiAtukai, QStringLiteral("ZEIATUKAI"));
    FLinks->AddEdit(FEdZeiritu, QStringLiteral("ZEIRITU"));
    // The event filter makes Enter move on through these controls; see eventFilter().
    for (QWidget* w : std::initializer_list<QWidget*>{FEdName, FEdMemo, FEdZeiritu, FCmbAccount, FCmbZeiAtukai})
        w->installEventFilter(this);
}

// Builds the detail page for accounts. The upper part serves groups and accounts alike, while the
// lower part, FKouzaDetail, is shown for nodes of type 60 alone.
void TFormHimokuSettei::buildAccountPage()
{
    FKouzaPage = new QWidget(FDetail);
    FKouzaPage->setObjectName(QStringLiteral("PnlKouza"));
    auto* v = new QVBoxLayout(FKouzaPage);
    auto* g = new QGridLayout;
    int row = 0;
    FEdKName = makeEdit(FKouzaPage, "EdKName");
    FEdKName->setMaxLength(20);
    g->addWidget(label(FKouzaPage, QStringLiteral("口座名")), row, 0);
    g->addWidget(FEdKName, row++, 1, 1, 3);
    FEdKCode = makeEdit(FKouzaPage, "EdKCode", true);
    g->addWidget(label(FKouzaPage, QStringLiteral("内部コード")), row, 0);
    g->addWidget(FEdKCode, row++, 1);
    QHBoxLayout* posRow = makeOrderRow(FKouzaPage, "EdKPos", FEdKPos, FSpinKPos, FBtnKLevelLeft, FBtnKLevelRight);
    g->addWidget(label(FKouzaPage, QStringLiteral("表示順")), row, 0);
    g->addLayout(posRow, row++, 1, 1, 3);
    FLbKouzaClass = label(FKouzaPage, QStringLiteral("口座種別"), "LbKouzaClass");
    g->addWidget(FLbKouzaClass, row++, 1);
    v->addLayout(g);

    auto* attr = new QGroupBox(QStringLiteral("口座属性"), FKouzaPage);
    attr->setObjectName(QStringLiteral("GbKouzaAttr"));
    auto* al = new QHBoxLayout(attr);
    FEdBu1Name = makeEdit(attr, "EdBu1Name", true);
    FEdBu2Name = makeEdit(attr, "EdBu2Name", true);
    FEdKarigata = makeEdit(attr, "EdKarigata", true);
    al->addWidget(label(attr, QStringLiteral("大分類")));
    al->addWidget(FEdBu1Name);
    al->addWidget(label(attr, QStringLiteral("小分類")));
    al->addWidget(FEdBu2Name);
    al->addWidget(label(attr, QStringLiteral("属性")));
    al->addWidget(FEdKarigata);
    v->addWidget(attr);

    // A widget of its own, so that focusChanged() can hide all the account fields with one call.
    FKouzaDetail = new QWidget(FKouzaPage);
    FKouzaDetail->setObjectName(QStringLiteral("PnlKouzaDetail"));
    auto* d = new QGridLayout(FKouzaDetail);
    d->setContentsMargins(0, 0, 0, 0);
    // Counting starts again because the rows below belong to the second grid.
    row = 0;
    FCmbBunrui = makeCombo(FKouzaDetail, "CmbBunrui", accountClassNames());
    d->addWidget(label(FKouzaDetail, QStringLiteral("種別")), row, 0);
    d->addWidget(FCmbBunrui, row++, 1, 1, 2);
    FEdSyokizan = makeEdit(FKouzaDetail, "EdSyokizan");
    FEdSyokizan->setAlignment(Qt::AlignRight);
    d->addWidget(label(FKouzaDetail, QStringLiteral("初期残高")), row, 0);
    d->addWidget(FEdSyokizan, row++, 1);
    FEdStartDate = new QDateEdit(FKouzaDetail);
    FEdStartDate->setObjectName(QStringLiteral("EdStartDate"));
    FEdStartDate->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    FEdStartDate->setCalendarPopup(true);
    d->addWidget(label(FKouzaDetail, QStringLiteral("使用開始日")), row, 0);
    d->addWidget(FEdStartDate, row, 1);
    d->addWidget(label(FKouzaDetail, QStringLiteral("(年/月/日)")), row++, 2);
    // The closing day offers no "none" entry, unlike the transfer day further down, so the same
    // day stands one place higher in that list: day 10 is index 9 here and index 10 there.
    FCmbSimebi = makeCombo(FKouzaDetail, "CmbSimebi", dayItems(false));
    FBtnSimeHistory = makeButton(FKouzaDetail, QStringLiteral("履歴"), "BtnSimeHistory");
    connect(FBtnSimeHistory, &TMySpeedButton::clicked, this, [this] { OpenSimeHistory(false); });
    d->addWidget(label(FKouzaDetail, QStringLiteral("締め日")), row, 0);
    d->addWidget(FCmbSimebi, row, 1);
    d->addWidget(FBtnSimeHistory, row++, 2);
    FCmbSimeShift = makeCombo(FKouzaDetail, "CmbSimeShift",
                              {QStringLiteral("一ヶ月前"), QStringLiteral("そのまま"), QStringLiteral("一ヶ月後")});
    d->addWidget(label(FKouzaDetail, QStringLiteral("月度表記")), row, 0);
    d->addWidget(FCmbSimeShift, row++, 1);
    FCmbSimeHolidayShift = makeCombo(FKouzaDetail, "CmbSimeHolidayShift", names(HoliDayShiftName));
    FCmbSimeAddDay = makeCombo(FKouzaDetail, "CmbSimeAddDay", names(SimeAddDayName));
    d->addWidget(label(FKouzaDetail, QStringLiteral("締め日調整")), row, 0);
    d->addWidget(FCmbSimeHolidayShift, row, 1);
    d->addWidget(FCmbSimeAddDay, row++, 2);
    FLbCycle = label(FKouzaDetail, QStringLiteral("振込月"));
    FCmbCycle = makeCombo(FKouzaDetail, "CmbCycle", HimokuCycleNames());
    d->addWidget(FLbCycle, row, 0);
    d->addWidget(FCmbCycle, row++, 1);
    FLbFurikomibi = label(FKouzaDetail, QStringLiteral("振込日"));
    FCmbFurikomibi = makeCombo(FKouzaDetail, "CmbFurikomibi", dayItems(true));
    d->addWidget(FLbFurikomibi, row, 0);
    d->addWidget(FCmbFurikomibi, row++, 1);
    FLbHolidayShift = label(FKouzaDetail, QStringLiteral("振込日調整"));
    FCmbHolidayShift = makeCombo(FKouzaDetail, "CmbHolidayShift", names(HoliDayShiftName));
    d->addWidget(FLbHolidayShift, row, 0);
    d->addWidget(FCmbHolidayShift, row++, 1);
    FCmbAite = makeCombo(FKouzaDetail, "CmbAite");
    // Reloads the accounts each time the list opens. The cast holds because makeCombo() always
    // creates a TPopupCombo.
    static_cast<TPopupCombo*>(FCmbAite)->OnPopup = [this] {
        // Read before the refill, which clears the items. The choice is then found again by its
        // code, not by its place; if the code has left the list, selectCode() falls back to the
        // first entry.
        const std::optional<int> code = SelectedAccountCode();
        TStringListItems items;
        FDatMod.SetHimokuList(items, hlSyuSiIdo, ssKouza, QString(), kkNon, -1);
        fillCodeCombo(FCmbAite, items);
        if (code) selectCode(FCmbAite, *code);
    };
    d->addWidget(label(FKouzaDetail, QStringLiteral("主な相手口座")), row, 0);
    d->addWidget(FCmbAite, row++, 1, 1, 2);
    FEdKMemo = makeEdit(FKouzaDetail, "EdKMemo");
    FEdKMemo->setMaxLength(40);
    d->addWidget(label(FKouzaDetail, QStringLiteral("メモ")), row, 0);
    d->addWidget(FEdKMemo, row++, 1, 1, 2);
    FCbKVisible = makeCheck(FKouzaDetail, QStringLiteral("表示する"), "CbKVisible");
    FCbSyusiHandle = makeCheck(FKouzaDetail, QStringLiteral("収支管理に含める"), "CbSyusiHandle");
    FCbKYosanWarn = makeCheck(FKouzaDetail, QStringLiteral("予算警告に含める"), "CbKYosanWarn");
    FCbAutoPay = makeCheck(FKouzaDetail, QStringLiteral("翌月払いデータを自動生成する"), "CbAutoPay");
    d->addWidget(FCbKVisible, row, 1);
    d->addWidget(FCbSyusiHandle, row++, 2);
    d->addWidget(FCbKYosanWarn, row, 1);
    d->addWidget(FCbAutoPay, row++, 2);
    d->addWidget(label(FKouzaDetail, QStringLiteral("（新規口座は一度保存してから指定）")), row++, 1, 1, 2);
    v->addWidget(FKouzaDetail);
    v->addStretch(1);
    FDetail->addWidget(FKouzaPage);

    FLinks->AddEdit(FEdKName, QStringLiteral("NAME"));
    FLinks->AddEdit(FEdKCode, QStringLiteral("CODE"));
    FLinks->AddEdit(FEdKPos, QStringLiteral("POS"));
    FLinks->AddEdit(FEdBu1Name, QStringLiteral("Bu1Name"));
    FLinks->AddEdit(FEdBu2Name, QStringLiteral("Bu2Name"));
    FLinks->AddEdit(FEdKarigata, QStringLiteral("Karigata"));
    FLinks->AddCombo(FCmbBunrui, QStringLiteral("BUNRUI"));
    FLinks->AddEdit(FEdSyokizan, QStringLiteral("SYOKIZAN"));
    FLinks->AddDate(FEdStartDate, QStringLiteral("STARTDATE"));
    FLinks->AddCombo(FCmbSimebi, QStringLiteral("SIMEBI"));
    FLinks->AddCombo(FCmbSimeShift, QStringLiteral("SIMESHIFT"));
    FLinks->AddCombo(FCmbSimeHolidayShift, QStringLiteral("SIMEHOLIDAYSHIFT"));
    FLinks->AddCombo(FCmbSimeAddDay, QStringLiteral("SIMEADDDAY"));
    FLinks->AddCombo(FCmbCycle, QStringLiteral("CYCLE"));
    FLinks->AddCombo(FCmbFurikomibi, QStringLiteral("FURIKOMIBI"));
    FLinks->AddCombo(FCmbHolidayShift, QStringLiteral("HOLIDAYSHIFT"));
    FLinks->AddCombo(FCmbAite, QStringLiteral("AITECODE"));
    FLinks->AddEdit(FEdKMemo, QStringLiteral("MEMO"));
    FLinks->AddCheck(FCbKVisible, QStringLiteral("VISIBLE"));
    FLinks->AddCheck(FCbSyusiHandle, QStringLiteral("SYUSIHANDLE"));
    FLinks->AddCheck(FCbKYosanWarn, QStringLiteral("YOSANWARN"));
    FLinks->AddCheck(FCbAutoPay, QStringLiteral("AUTOPAY"));
    // The controls are collected by type from the finished page, so an edit, combo or date field
    // added above gets the Enter handling without being listed. One added after this loop would
    // not.
    for (QWidget* w : FKouzaPage->findChildren<QWidget*>())
        if (qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) || qobject_cast<QDateEdit*>(w))
            w->installEventFilter(this);
}

// Builds the second tab, the closing day of the page as a whole. Its controls are linked to
// PageSimebiClt through FPageLinks, so they do not follow the row focused in the tree.
void TFormHimokuSettei::buildSimebiTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TsSimebi"));
    FPages->addTab(tab, QStringLiteral("締日の設定"));
    auto* v = new QVBoxLayout(tab);
    FSimebiTitle = label(tab, QStringLiteral("締日の設定"), "LbSimebiTitle");
    v->addWidget(FSimebiTitle);
    FGbPageSimebi = new QGroupBox(QStringLiteral("支出のページの締め日"), tab);
    FGbPageSimebi->setObjectName(QStringLiteral("GbPageSimebi"));
    auto* g = new QGridLayout(FGbPageSimebi);
    FCmbPageSimebi = makeCombo(FGbPageSimebi, "CmbPageSimebi", dayItems(false));
    FBtnPageSimeHistory = makeButton(FGbPageSimebi, QStringLiteral("履歴"), "BtnPageSimeHistory");
    connect(FBtnPageSimeHistory, &TMySpeedButton::clicked, this, [this] { OpenSimeHistory(true); });
    g->addWidget(label(FGbPageSimebi, QStringLiteral("締め日")), 0, 0);
    g->addWidget(FCmbPageSimebi, 0, 1);
    g->addWidget(FBtnPageSimeHistory, 0, 2);
    FCmbPageSimeShift = makeCombo(FGbPageSimebi, "CmbPageSimeShift",
                                  {QStringLiteral("一ヶ月前"), QStringLiteral("そのまま"), QStringLiteral("一ヶ月後")});
    g->addWidget(label(FGbPageSimebi, QStringLiteral("月度表記")), 1, 0);
    g->addWidget(FCmbPageSimeShift, 1, 1);
    FCmbPageSimeHolidayShift = makeCombo(FGbPageSimebi, "CmbPageSimeHolidayShift", names(HoliDayShiftName));
    FCmbPageSimeAddDay = makeCombo(FGbPageSimebi, "CmbPageSimeAddDay", names(SimeAddDayName));
    g->addWidget(label(FGbPageSimebi, QStringLiteral("締め日調整")), 2, 0);
    g->addWidget(FCmbPageSimeHolidayShift, 2, 1);
    g->addWidget(FCmbPageSimeAddDay, 2, 2);
    v->addWidget(FGbPageSimebi);
    v->addStretch(1);
    FPageLinks->AddCombo(FCmbPageSimebi, QStringLiteral("SIMEBI"));
    FPageLinks->AddCombo(FCmbPageSimeShift, QStringLiteral("SIMESHIFT"));
    FPageLinks->AddCombo(FCmbPageSimeHolidayShift, QStringLiteral("SIMEHOLIDAYSHIFT"));
    FPageLinks->AddCombo(FCmbPageSimeAddDay, QStringLiteral("SIMEADDDAY"));
}

// Builds the third tab. Its lists and check boxes are settings, not row fields: each choice goes
// to otherSettingChanged() at once and does not wait for Save(). The four title fields differ, as
// they have no connection here and are read by itemTitles() when the window closes.
void TFormHimokuSettei::buildOtherTab()
{
    auto* tab = new QWidget;
    tab->setObjectName(QStringLiteral("TsOther"));
    FPages->addTab(tab, QStringLiteral("その他の設定"));
    auto* v = new QVBoxLayout(tab);
    FOtherTitle = label(tab, QStringLiteral("その他の設定"), "LbOtherTitle");
    v->addWidget(FOtherTitle);

    auto* lists = new QGroupBox(QStringLiteral("初期値の費目・口座"), tab);
    auto* lg = new QGridLayout(lists);
    auto list = [&](const QString& text, const char* labelName, const char* comboName, const QString& ident,
                    QLabel*& lb, QComboBox*& cmb, int row) {
        lb = label(lists, text, labelName);
        cmb = makeCombo(lists, comboName);
        lg->addWidget(lb, row, 0);
        lg->addWidget(cmb, row, 1);
        // The activated signal comes from a choice of the user and not from filling or selecting
        // in code. Capturing cmb by value copies the pointer out of the reference parameter, so
        // the lambda stays valid after this function returns. An entry without a code writes
        // nothing.
        connect(cmb, &QComboBox::activated, this, [this, cmb, ident] {
            if (cmb->currentData().isValid()) otherSettingChanged(ident, cmb->currentData().toInt());
        });
    };
    list(QStringLiteral("レシート、フリー入力とスマホの主な使用口座"), "LbReceipt", "CmbReceipt",
         QStringLiteral("ReceiptAiteCODE"), FLbReceipt, FCmbReceipt, 0);
    list(QStringLiteral("金券購入時のサービス割増に使用する主な収入費目"), "LbKinken", "CmbKinken",
         QStringLiteral("KinkenInComeCODE"), FLbKinken, FCmbKinken, 1);
    list(QStringLiteral("残高調整に使用する主な費目（調整金額を計上します）"), "LbZandaka", "CmbZandaka",
         QStringLiteral("ZandakaTyouseiCODE"), FLbZandaka, FCmbZandaka, 2);
    v->addWidget(lists);

    // The last argument is the name under which the setting is written, so a box must be given the
    // same name as the value loadIniValue() shows in it.
    auto check = [&](QWidget* parent, const QString& text, const char* name, const QString& ident) {
        QCheckBox* c = makeCheck(parent, text, name);
        connect(c, &QCheckBox::clicked, this, [this, ident](bool on) { otherSettingChanged(ident, on); });
        return c;
    };
    auto* table = new QGroupBox(QStringLiteral("表の設定"), tab);
    auto* tl = new QVBoxLayout(table);
    FCbShowKouzaOnly = check(table, QStringLiteral("月間集計表の表示は口座間振替だけに限定"), "CbShowKouzaOnly",
                             QStringLiteral("ShowKouzaOnly"));
    FCbShowYosanRitu = check(table, QStringLiteral("予算使用率を表示する"), "CbShowYosanRitu",
                             QStringLiteral("ShowYosanRitu"));
    tl->addWidget(FCbShowKouzaOnly);
    tl->addWidget(FCbShowYosanRitu);
    v->addWidget(table);

    auto* entry = new QGroupBox(QStringLiteral("入力の設定"), tab);
    auto* el = new QVBoxLayout(entry);
    FCbZeiAutoData = check(entry, QStringLiteral("税計算での店名、使用者、出金元を自動生成する"), "CbZeiAutoData",
                           QStringLiteral("ZeiAutoData"));
    FCbSyusiHimoku = check(entry, QStringLiteral("出金元の口座に収入費目も使う"), "CbSyusiHimoku",
                           QStringLiteral("UseSyusiHimoku"));
    el->addWidget(FCbZeiAutoData);
    el->addWidget(FCbSyusiHimoku);
    v->addWidget(entry);

    auto* titles = new QGroupBox(QStringLiteral("明細欄の表示名"), tab);
    auto* ttl = new QGridLayout(titles);
    FEdTitleHinmei = makeEdit(titles, "EdTitleHinmei");
    FEdTitleShop = makeEdit(titles, "EdTitleShop");
    FEdTitlePerson = makeEdit(titles, "EdTitlePerson");
    FEdTitleBikou = makeEdit(titles, "EdTitleBikou");
    ttl->addWidget(label(titles, QStringLiteral("品名欄")), 0, 0);
    ttl->addWidget(FEdTitleHinmei, 0, 1);
    ttl->addWidget(label(titles, QStringLiteral("店名欄")), 0, 2);
    ttl->addWidget(FEdTitleShop, 0, 3);
    ttl->addWidget(label(titles, QStringLiteral("使用者欄")), 1, 0);
    ttl->addWidget(FEdTitlePerson, 1, 1);
    ttl->addWidget(label(titles, QStringLiteral("備考欄")), 1, 2);
    ttl->addWidget(FEdTitleBikou, 1, 3);
    ttl->addWidget(label(titles, QStringLiteral("※収入 支出 口座 共通です")), 2, 0, 1, 4);
    v->addWidget(titles);

    auto* shown = new QGroupBox(QStringLiteral("表示する明細欄"), tab);
    auto* sl = new QHBoxLayout(shown);
    FCbUseQuantity = check(shown, QStringLiteral("数量"), "CbUseQuantity", QStringLiteral("UseQuantity"));
    FCbUseBikou = check(shown, QStringLiteral("備考欄"), "CbUseBikou", QStringLiteral("UseBikou"));
    FCbUseShop = check(shown, QStringLiteral("店名欄"), "CbUseShop", QStringLiteral("UseShop"));
    FCbUsePerson = check(shown, QStringLiteral("使用者欄"), "CbUsePerson", QStringLiteral("UsePerson"));
    FCbUseTax = check(shown, QStringLiteral("税率"), "CbUseTax", QStringLiteral("UseTax"));
    FCbUseZeiatukai = check(shown, QStringLiteral("税扱"), "CbUseZeiatukai", QStringLiteral("UseZeiatukai"));
    FCbUseAiteKouza = check(shown, QStringLiteral("相手口座"), "CbUseAiteKouza", QStringLiteral("UseAiteKouza"));
    for (QCheckBox* c : {FCbUseQuantity, FCbUseBikou, FCbUseShop, FCbUsePerson, FCbUseTax, FCbUseZeiatukai,
                         FCbUseAiteKouza})
        sl->addWidget(c);
    sl->addStretch(1);
    v->addWidget(shown);
    v->addStretch(1);
}

void TFormHimokuSettei::AfterFontChanged()
{
    // The bar comes into being in buildHimokuTab(); a font change before that has no buttons to
    // work on.
    if (!FButtonBar) return;
    for (TFrameBtn* b : FButtonBar->findChildren<TFrameBtn*>()) b->setFont(FButtonBar->font());
    FBtnSave->SetFontColor(clBlue);
    FBtnList->SetFontColor(clBlue);
    for (TFrameBtn* b : {FBtnNewGroup, FBtnNew, FBtnCancel, FBtnDelete, FBtnCancelAll}) b->SetFontColor(kRedPurple);
}

// ---------------------------------------------------------------- showing and pages

void TFormHimokuSettei::showEvent(QShowEvent* event)
{
    TSimpleCommonForm::showEvent(event);
    // A window can receive several show events, for instance after being hidden, but the rows must
    // be loaded and the timer started once.
    if (FShown) return;
    FShown = true;
    FormShow();
}

// First load of the data. If it fails, the error is shown and the window stays open; the layout
// and the timer are still set up, and the commands test whether the dataset is active.
void TFormHimokuSettei::FormShow()
{
    SetControlHelpContext(this, 10043);
    SetControlHelpContext(FKouzaPage, 10047);
    TDatMod::SetAppliFontToGrid(FGrid);
    try {
        ChangeSyuSiIdo(FMod->SyuSiIdo());
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    for (TFrameBtn* b : FButtonBar->findChildren<TFrameBtn*>()) b->DoAutoSize();
    // Gives the category page at least the width the account page asks for, so the detail side
    // does not need to grow when the kind changes.
    FCategoryPage->setMinimumWidth(FKouzaPage->sizeHint().width());
    FIdle->start();
}

// Saves what is pending and sets the kind on the module, no more: colours, rows and tree follow in
// ChangeSyuSiIdo(). Unlike PageButtonClick(), a refused or failed save does not stop the change.
void TFormHimokuSettei::SetSyuSiIdo(TSyuSiIdo v)
{
    try {
        if (prepareSave()) FMod->TryApplyUpdates();
    } catch (const std::exception&) {
        // Writing the kind goes on whatever the save did.
    }
    FMod->SetSyuSiIdo(v);
}

// Dresses the window for one kind from a single style record, then loads the rows of that kind.
// The tree is not rebuilt here; ChangeSyuSiIdo() does it afterwards, when the rows are there.
void TFormHimokuSettei::applyPageStyle(TSyuSiIdo kind)
{
    const THimokuPageStyle s = HimokuPageStyle(kind);
    const TColor barColor = GridColorSet(s.ColorSet)[0];
    paintBackground(FButtonBar, barColor);
    paintBackground(FSimebiTitle, barColor);
    paintBackground(FOtherTitle, barColor);
    FGbPageSimebi->setTitle(s.SimebiGroupCaption);
    FPages->setTabText(1, s.SimebiTabCaption);
    FCbShowHidden->setText(s.HiddenRowsCaption);
    FLbAccount->setText(s.AccountLabel);
    FCbSyusiHimoku->setText(s.SyusiHimokuCaption);
    FLbReceipt->setVisible(s.ReceiptList);
    FCmbReceipt->setVisible(s.ReceiptList);
    FLbKinken->setVisible(s.VoucherBonusList);
    FCmbKinken->setVisible(s.VoucherBonusList);
    FCbShowKouzaOnly->setVisible(s.ShowKouzaOnly);
    FLbZeiAtukai->setVisible(s.ZeiAtukai);
    FCmbZeiAtukai->setVisible(s.ZeiAtukai);
    FCbShowYosanRitu->setVisible(s.ShowYosanRitu);
    FCbYosanWarn->setVisible(s.YosanWarn);
    FLbZandaka->setVisible(s.BalanceAdjustList);
    FCmbZandaka->setVisible(s.BalanceAdjustList);
    FCbZeiAutoData->setVisible(s.ZeiAutoData);
    FCbUseAiteKouza->setVisible(s.UseAiteKouza);
    // When the box is hidden the style's caption is not used and a neutral one is set instead.
    FCbUseAiteKouza->setText(s.UseAiteKouza ? s.UseAiteKouzaCaption : QStringLiteral("相手口座"));
    FCbUseTax->setVisible(s.UseTaxColumns);
    FCbUseZeiatukai->setVisible(s.UseTaxColumns);
    FNewName = s.NewName;
    FBtnNew->SetCaption(s.NewName);
    FBtnTax->setVisible(s.TaxButton);
    FBtnNewGroup->setVisible(s.NewGroup);
    // The old details belong to a row of the former kind, so they are taken away before the new
    // rows are loaded.
    FDetail->setCurrentWidget(FEmptyPage);
    viewDataSet();
}

// Fills the tree anew from the rows held by the module. The last argument asks for hidden rows to
// be left out, hence the negated check box.
void TFormHimokuSettei::rebuildTree()
{
    FTree->TreeSetHimokuSettei(&FMod->HimokuCltClone, FMod->SyuSiIdo(), !FCbShowHidden->isChecked());
}

// Shows another kind without saving anything; callers that must keep edits save first, as
// PageButtonClick() does. The steps depend on each other: the module gets the kind,
// applyPageStyle() loads its rows, and the tree is then built from them. For ssNon no tree is
// built.
void TFormHimokuSettei::ChangeSyuSiIdo(TSyuSiIdo kind)
{
    TWaitCursor wait;
    FLinks->Refresh();
    FMod->SetSyuSiIdo(kind);
    FCurrNodeType = 0;
    applyPageStyle(kind);
    if (kind != ssNon) rebuildTree();
    showPagePressed();
    UpdateActions();
}

// Takes the pressed state from the module's kind and not from the click, so after a refused change
// the button of the kind still shown goes down again.
void TFormHimokuSettei::showPagePressed()
{
    const TSyuSiIdo kind = FMod->SyuSiIdo();
    FBtnDeru->SetDown(kind == ssDeru);
    FBtnIri->SetDown(kind == ssIri);
    FBtnKouza->SetDown(kind == ssKouza);
}

// Changes the kind only after a successful save. A typed value that is refused, an abort or an
// error leaves the kind and the rows as they are and returns false. EAbort is passed over without
// a message; other exceptions are shown.
bool TFormHimokuSettei::PageButtonClick(TSyuSiIdo kind)
{
    bool saved = false;
    try {
        saved = prepareSave() && FMod->TryApplyUpdates();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    if (!saved) {
        showPagePressed();
        return false;
    }
    ChangeSyuSiIdo(kind);
    return true;
}

// Runs both when the user changes the tab and when called directly.
void TFormHimokuSettei::SelectTab(int index)
{
    if (index != 0 && FDatMod.InterBase()) {
        // By now the tab has already changed, so it is set back. The signals are blocked because
        // setCurrentIndex() would otherwise lead straight back into this method.
        const QSignalBlocker block(FPages);
        FPages->setCurrentIndex(0);
        zk::showMessage(kSmartphone, zk::MsgType::Information);
        return;
    }
    // For a direct call. The signal it causes enters this method again with the same index, finds
    // nothing to change and ends.
    if (FPages->currentIndex() != index) FPages->setCurrentIndex(index);
}

// True means that the command is not available and the user has been told, so the caller has just
// to return.
bool TFormHimokuSettei::refusedOnSmartphone()
{
    if (!FDatMod.InterBase()) return false;
    zk::showMessage(kSmartphone, zk::MsgType::Information);
    return true;
}

// ---------------------------------------------------------------- the tree and the row

bool TFormHimokuSettei::UpdateRecord()
{
    // Both are called before the results are joined; with && between the calls, a refusal by the
    // row's controls would leave the page's typed values unwritten.
    const bool a = FLinks->UpdateRecord();
    const bool b = FPageLinks->UpdateRecord();
    return a && b;
}

// Brings typed text into the rows ahead of TryApplyUpdates(). False means that a control refused
// its value. Ending the list's edit can also throw, so callers run this inside a try block.
bool TFormHimokuSettei::prepareSave()
{
    if (!UpdateRecord()) return false;
    // The save writes every node's parent, order and visibility into the
    // rows: after edits in the list the tree must show them first.
    if (FLeft->currentWidget() == FSpgGrid && FMod->HimokuClt.Active()) {
        // The row being edited in the list must be posted first, or the rebuilt tree would miss
        // its changes.
        FMod->HimokuCltList.CheckBrowseMode();
        rebuildTree();
    }
    return true;
}

// The gate for leaving the current row, used by the tree and by most commands. It writes the typed
// text into the row and posts the row to the client dataset, not to the database. After a failed
// post the dataset is still in an edit state, so the answer is false and the row stays focused;
// with no open dataset there is nothing to hold on to and the answer is true.
bool TFormHimokuSettei::focusChanging()
{
    if (!UpdateRecord()) return false;
    try {
        FMod->HimokuClt.CheckBrowseMode();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    return !FMod->HimokuClt.Active() || FMod->HimokuClt.State() == TDataSetState::dsBrowse;
}

// Shows the details of the focused node; a null pointer means no node. Types 40, 50 and 60 have a
// page and other types get the empty one. On the account page type 40 shows the class label and
// type 60 the account fields, so type 50 is left with name, code, order and attributes.
void TFormHimokuSettei::focusChanged(const THimokuData* d)
{
    FCurrNodeType = d ? d->NodeType : 0;
    const bool kouza = FMod->SyuSiIdo() == ssKouza;
    if (d && (FCurrNodeType == 40 || FCurrNodeType == 50 || FCurrNodeType == 60)) {
        FDetail->setCurrentWidget(kouza ? FKouzaPage : FCategoryPage);
        // The row is looked up in browse state only, since moving to another row would have to end
        // an edit that is still open.
        if (FMod->HimokuClt.Active() && FMod->HimokuClt.State() == TDataSetState::dsBrowse)
            FMod->HimokuClt.Locate(HimokuIndexField, d->Index);
        FLbGroup->setVisible(!kouza && FCurrNodeType == 50);
        FAccountPanel->setVisible(!kouza && FCurrNodeType == 60);
        FLbKouzaClass->setVisible(kouza && FCurrNodeType == 40);
        FKouzaDetail->setVisible(kouza && FCurrNodeType == 60);
    } else {
        FDetail->setCurrentWidget(FEmptyPage);
    }
    UpdateActions();
}

// Called after the user has changed a field of the row, to carry the effect to other parts:
// visibility to the tree, the classification to the controls that depend on it, the closing day to
// the question about its history.
void TFormHimokuSettei::fieldChanged(const QString& field)
{
    TClientDataSet& clt = FMod->HimokuClt;
    if (!clt.Active() || clt.IsEmpty()) return;
    const int index = clt.FieldByName(HimokuIndexField).AsInteger();
    if (field == QLatin1String("VISIBLE") && FMod->SyuSiIdo() != ssKouza) {
        // The tree shows the new visibility at once.
        if (THimokuData* d = FTree->GetNodeDataByIndex(index)) d->Visible = clt.FieldByName(field).AsBoolean();
        FTree->RefreshNode(index);
    } else if (field == QLatin1String("BUNRUI")) {
        // Taken from the row's Bu2 field and not from the combo. Credit accounts (bu2Credit) are
        // the ones that may use automatic payment and the transfer fields.
        const int bu2 = clt.FieldByName(QStringLiteral("Bu2")).AsInteger();
        SetAutoPayEnabled(bu2 == bu2Credit);
        SetUseFurikomi(TBunrui2(bu2));
    } else if (field == QLatin1String("SIMEBI")) {
        simebiChanged(false);
    }
    UpdateActions();
}

// Runs about ten times a second. It brings a changed name to the tree and refreshes the buttons,
// which also covers typing that has not reached the row yet.
void TFormHimokuSettei::IdleWork()
{
    TClientDataSet& clt = FMod->HimokuClt;
    if (FMod->DoTreeNameChange()) {
        // Cleared before the work: an error dialog runs its own event loop, in which this timer
        // fires again, and a flag still set would start the same work a second time.
        FMod->SetDoTreeNameChange(false);
        try {
            clt.CheckBrowseMode();
        } catch (const EAbort&) {
        } catch (const std::exception& e) {
            ShowExceptionDlg(e);
        }
        // The name is copied to the tree only when the row has really been posted; after a failed
        // post the tree keeps the old one.
        if (clt.Active() && !clt.IsEmpty() && clt.State() == TDataSetState::dsBrowse)
            FTree->HimokuNameChange(clt.FieldByName(HimokuIndexField).AsInteger(), clt.FieldByName(QStringLiteral("NAME")).AsString());
    }
    UpdateActions();
}

// Works out the enabled state of buttons and fields from the present data alone, so it can be
// called at any moment and as often as needed.
void TFormHimokuSettei::UpdateActions()
{
    TClientDataSet& clt = FMod->HimokuClt;
    const bool open = clt.Active();
    const bool row = open && !clt.IsEmpty();
    const bool editing = open && clt.State() != TDataSetState::dsBrowse;
    const bool kouza = FMod->SyuSiIdo() == ssKouza;
    // Save is offered for changes waiting in the common dataset, a row in edit, text typed but not
    // yet written to the row, or a page dataset that is not in browse state.
    FBtnSave->setEnabled(open && (FMod->HimokuCommonClt.ChangeCount() > 0 || editing || FLinks->Modified() ||
                                  FMod->PageSimebiClt.State() != TDataSetState::dsBrowse));
    const bool deletable = CanDeleteNodeType(FCurrNodeType);
    FBtnDelete->setEnabled(open && deletable);
    FBtnCancel->setEnabled(open && deletable);
    // On the account page a new row needs a selected node of type 30 or higher as its place: type
    // 20 leaves the button disabled and type 40 enables it. The other kinds have no such
    // condition.
    FBtnNew->setEnabled(open && (!kouza || FTree->SelectedNodeType() >= 30));
    FBtnNewGroup->setEnabled(open && FTree->CanAddBunrui());
    FBtnCancelAll->setEnabled(open);
    // With a history, the rate is kept there and the single field is locked. The closing day of
    // the row and that of the page follow the same pattern below.
    FZeiHistory = row && clt.FieldByName(QStringLiteral("ZeiHistory")).AsBoolean();
    FBtnZeiHistory->setEnabled(FZeiHistory);
    FEdZeiritu->setEnabled(!FZeiHistory);
    const bool simeHistory = row && clt.FieldByName(QStringLiteral("SimeHistory")).AsBoolean();
    FBtnSimeHistory->setEnabled(simeHistory);
    FCmbSimebi->setEnabled(!simeHistory);
    TClientDataSet& page = FMod->PageSimebiClt;
    const bool pageHistory = page.Active() && !page.IsEmpty() && page.FieldByName(QStringLiteral("SimeHistory")).AsBoolean();
    FBtnPageSimeHistory->setEnabled(pageHistory);
    FCmbPageSimebi->setEnabled(page.Active() && !pageHistory);
    // The budget warning and the automatic payment make sense only for a row with SYUSIHANDLE set.
    // The second also needs the classification to allow it, which SetAutoPayEnabled() has stored.
    const bool syusi = row && clt.FieldByName(QStringLiteral("SYUSIHANDLE")).AsBoolean();
    FCbKYosanWarn->setEnabled(syusi);
    FCbAutoPay->setEnabled(syusi && FAutoPayAllowed);
}

// ---------------------------------------------------------------- commands

bool TFormHimokuSettei::NewHimoku(bool group)
{
    TClientDataSet& clt = FMod->HimokuClt;
    // A focused node is needed because the new one is placed in the tree relative to it.
    if (!clt.Active() || !FTree->Rules().Focused()) return false;
    if (!focusChanging()) return false;
    const QString base = group ? QStringLiteral("新規分類") : FNewName;
    // The function passed in answers whether a name is taken. A name counts as taken when either
    // the rows or the tree know it, so names that have not been saved yet are avoided too.
    const QString proposal = ProposeNewName(
        base, [this](const QString& name) { return !FMod->CheckNewName(-1, name) || FTree->CheckHimokuExistName(name); });
    const std::optional<QString> answer = AskName(base, base + QStringLiteral("の名称を入力してください。"), proposal);
    if (!answer || answer->isEmpty()) return false;

    const TSyuSiIdo kind = FMod->SyuSiIdo();
    const THimokuNodeType nodeType = group ? 50 : 60;
    // The row is added to the common dataset and not to HimokuClt. Its classification is at first
    // just the number of the kind; the real one is known once the tree has placed the node.
    TClientDataSet& common = FMod->HimokuCommonClt;
    int index = -1;
    try {
        common.Append();
        common.FieldByName(QStringLiteral("NAME")).SetAsString(*answer);
        common.FieldByName(QStringLiteral("NODETYPE")).SetAsInteger(nodeType);
        common.FieldByName(QStringLiteral("BUNRUI")).SetAsInteger(int(kind));
        common.Post();
        // Read after Post() and kept, as it ties the tree node, the row in HimokuClt and the later
        // updates together.
        index = common.FieldByName(HimokuIndexField).AsInteger();
    } catch (const std::exception& e) {
        // A failed Post() leaves the new row in edit state; cancelling it takes the half-filled
        // row away.
        if (common.State() != TDataSetState::dsBrowse) common.Cancel();
        ShowExceptionDlg(e);
        return false;
    }
    THimokuData* d = FTree->AddHimoku(index, *answer, nodeType);
    if (!d) return false;
    // The classification follows the group the row was placed in.
    const int bunrui = kind == ssKouza ? NewAccountBunrui(int(d->Bunrui)) : int(d->Bunrui);
    try {
        if (clt.Locate(HimokuIndexField, index)) {
            clt.Edit();
            clt.FieldByName(QStringLiteral("BUNRUI")).SetAsInteger(bunrui);
            clt.CheckBrowseMode();
        }
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    // The tree node keeps its own copy of the classification and the values derived from it, so
    // they are all set together here, in line with what was written to the row.
    d->Bunrui = THimokuBunrui(bunrui);
    d->Bunrui1 = GetBu1(bunrui);
    d->Bunrui2 = GetBu2(bunrui);
    d->SyuSiIdo = BunruiToSyuSiIdo(bunrui);
    d->Kari = GetBunruiKari(bunrui) == kkKari;
    // Called directly so that the detail page and the buttons match the new node now, with the
    // classification just set.
    focusChanged(d);
    return true;
}

// Posts a pending edit first and then asks the dataset to delete the current row. The tree node is
// not removed here: the dataset may refuse or merely mark the row, and a removal comes in
// separately through PostRemoveNode().
void TFormHimokuSettei::DeleteRow()
{
    if (!CanDeleteNodeType(FCurrNodeType) || !FMod->HimokuClt.Active()) return;
    if (!focusChanging()) return;
    try {
        FMod->HimokuClt.Delete();
    } catch (const EAbort&) {
        // The module marked the row or said why it cannot.
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    UpdateActions();
}

// Takes back the edit of the current row that has not been posted. Changes already posted stay
// until CancelAll(). The controls are refreshed first so that their typed text is not left over.
void TFormHimokuSettei::CancelRow()
{
    if (!CanDeleteNodeType(FCurrNodeType)) return;
    FLinks->Refresh();
    if (FMod->HimokuClt.Active() && FMod->HimokuClt.State() != TDataSetState::dsBrowse) FMod->HimokuClt.Cancel();
    UpdateActions();
}

// Saves without closing. After success the rows are read again and the tree is built from them, in
// that order; after a refusal or an error both are left alone, so the user can go on correcting.
// Returns whether the save went through.
bool TFormHimokuSettei::Save()
{
    bool saved = false;
    try {
        saved = prepareSave() && FMod->TryApplyUpdates();
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    if (saved) {
        TWaitCursor wait;
        FLinks->Refresh();
        viewDataSet();
        rebuildTree();
    }
    UpdateActions();
    return saved;
}

// Drops all changes to the rows since the last save, from the outside in: typed text, then rows in
// edit, then the posted changes collected in the common dataset. Only then are rows and tree
// loaded again. Settings of the third tab are not part of this.
void TFormHimokuSettei::CancelAll()
{
    TWaitCursor wait;
    FLinks->Refresh();
    FPageLinks->Refresh();
    TClientDataSet& clt = FMod->HimokuClt;
    if (clt.Active() && clt.State() != TDataSetState::dsBrowse) clt.Cancel();
    if (FMod->PageSimebiClt.Active() && FMod->PageSimebiClt.State() != TDataSetState::dsBrowse)
        FMod->PageSimebiClt.Cancel();
    if (FMod->HimokuCommonClt.Active()) FMod->HimokuCommonClt.CancelUpdates();
    viewDataSet();
    rebuildTree();
    UpdateActions();
}

// Exchanges tree and list. The button is set to match because this can also be called from code.
// The list takes the place of the details, which are hidden with it.
void TFormHimokuSettei::SetListView(bool on)
{
    if (FBtnList->Down() != on) FBtnList->SetDown(on);
    if (on) {
        focusChanging();
        FLeft->setCurrentWidget(FSpgGrid);
        FDetail->hide();
        FCbShowHidden->hide();
    } else {
        try {
            // The list's open row must be posted before the tree is built from the data. If that
            // fails, the list stays and its button is pressed again.
            FMod->HimokuCltList.CheckBrowseMode();
        } catch (const std::exception& e) {
            ShowExceptionDlg(e);
            FBtnList->SetDown(true);
            return;
        }
        // The tree shows what the list changed (parents, order, visibility).
        if (FMod->HimokuClt.Active()) rebuildTree();
        FLeft->setCurrentWidget(FTree);
        FDetail->show();
        FCbShowHidden->show();
    }
}

// Switches typing in the list on or off. The message shown on switching on says that this is meant
// for repairing damaged data and warns about the internal codes; it does not ask for consent.
void TFormHimokuSettei::SetListEditable(bool on)
{
    if (FBtnEditable->Down() != on) FBtnEditable->SetDown(on);
    FGrid->SetOptions(on ? (FGrid->Options() | dgEditing) : (FGrid->Options() & ~dgEditing));
    if (on)
        zk::showMessage(QStringLiteral("一覧の編集可能モードはデータに不具合が生じた場合のみにしてください。\r"
                                       "特に内部コードの扱いには注意してください。"),
                        zk::MsgType::Information);
}

// The tree is built again because hidden rows are left out while it is filled. The open edit is
// ended first, as the rebuild changes the focused node.
void TFormHimokuSettei::SetShowHidden(bool on)
{
    if (FCbShowHidden->isChecked() != on) FCbShowHidden->setChecked(on);
    if (!focusChanging()) return;
    if (FMod->HimokuClt.Active()) rebuildTree();
}

// Moves the node among its siblings. The row's edit must be ended before the tree changes its
// place, and the refresh afterwards makes the controls read the row again, the order number among
// them.
void TFormHimokuSettei::NodeUpDown(bool up)
{
    if (!focusChanging()) return;
    FTree->NodeUpDown(up);
    FLinks->Refresh();
    UpdateActions();
}

// Moves the node one level out (true) or in (false), with the same steps before and after as
// NodeUpDown().
void TFormHimokuSettei::NodeLevelUpDown(bool up)
{
    if (!focusChanging()) return;
    FTree->NodeLevelUpDown(up);
    FLinks->Refresh();
    UpdateActions();
}

// ---------------------------------------------------------------- histories and dialogs

int TFormHimokuSettei::runDialog(QDialog& d)
{
    return RunDialog ? RunDialog(d) : d.exec();
}

// Asks, after a changed closing day, whether to keep a history of the changes. Yes opens the
// history dialog with the old and the new day. No leaves the new day in the row, and the question
// tells the user that it then applies to data already entered as well.
void TFormHimokuSettei::simebiChanged(bool page)
{
    TClientDataSet& ds = page ? FMod->PageSimebiClt : FMod->HimokuClt;
    if (!ds.Active() || ds.IsEmpty()) return;
    const int code = ds.FieldByName(QStringLiteral("CODE")).AsInteger();
    // A row that has not been saved has no positive code or is still marked as inserted, so there
    // is nothing yet that a history could belong to.
    if (!page && (code <= 0 || ds.UpdateStatus() == TUpdateStatus::usInserted)) return;
    if (ds.FieldByName(QStringLiteral("SimeHistory")).AsBoolean()) return;
    TField& simebi = ds.FieldByName(QStringLiteral("SIMEBI"));
    const QString chosen = simebi.DisplayText();
    const zk::MsgButton answer = zk::prompt().ask(
        QStringLiteral("締め日の変更履歴を管理しますか？\r\r「はい」の場合、締め日の変更履歴を管理します。\r"
                       "「いいえ」の場合、入力済みデータの締め日も ") +
            chosen + QStringLiteral(" になります。"),
        zk::MsgType::Information, {zk::MsgButton::Yes, zk::MsgButton::No}, zk::MsgButton::Yes);
    if (answer != zk::MsgButton::Yes) return;
    // The value before the edit. If there is none, the present one stands in, so old and new are
    // then equal: a row without an old value changed to 25 gives 25 and 25.
    const int oldSimebi = simebi.OldValue().isValid() ? simebi.OldValue().toInt() : simebi.AsInteger();
    const int newSimebi = simebi.AsInteger();
    // The result of new is not stored here: the dialog is reached through FormSimebiList on the
    // next line, so its constructor has to set that pointer.
    if (!FormSimebiList) new TFormSimebiList(FDatMod, this);
    // A guarded pointer, because the dialog could be destroyed while it runs; it turns null then
    // and the later calls are skipped.
    QPointer<TFormSimebiList> dlg = FormSimebiList;
    dlg->SetHimokuDatMod(FMod.get());
    dlg->StartRirekiKanri(page ? FMod->PageHimokuCode() : code, oldSimebi, newSimebi);
    runDialog(*dlg);
    if (dlg) dlg->deleteLater();
    UpdateActions();
}

// Opens the existing history, either of the page's closing day or of the current account. An
// account without a positive code has not been saved yet and is passed over.
void TFormHimokuSettei::OpenSimeHistory(bool page)
{
    int code;
    if (page) {
        if (refusedOnSmartphone()) return;
        code = FMod->PageHimokuCode();
    } else {
        TClientDataSet& clt = FMod->HimokuClt;
        if (!clt.Active() || clt.IsEmpty()) return;
        code = clt.FieldByName(QStringLiteral("CODE")).AsInteger();
        if (code <= 0) return;
    }
    if (!focusChanging()) return;
    if (!FormSimebiList) new TFormSimebiList(FDatMod, this);
    QPointer<TFormSimebiList> dlg = FormSimebiList;
    dlg->SetHimokuDatMod(FMod.get());
    dlg->SetHimokuCODE(code);
    runDialog(*dlg);
    if (dlg) dlg->deleteLater();
    // The dialog may have changed the closing day, so both sets of controls read their rows again.
    FLinks->Refresh();
    FPageLinks->Refresh();
    UpdateActions();
}

// Starts a rate history for one category from the old and the new rate. The tax window is made on
// first use and kept for later calls, so its module and code must be set each time before it runs.
void TFormHimokuSettei::ShowFormZeiList(int code, const QVariant& oldRate, const QVariant& newRate)
{
    if (!FFormTaxSet) FFormTaxSet = new TFormTaxSet(FDatMod, this);
    FFormTaxSet->SetHimokuDatMod(FMod.get());
    FFormTaxSet->StartRirekiKanri(code, oldRate, newRate);
    runDialog(*FFormTaxSet);
    TClientDataSet& clt = FMod->HimokuClt;
    // The user may have left the dialog without making a history, so the state is taken from the
    // row and not assumed.
    SetZeiHistoryState(clt.Active() && !clt.IsEmpty() && clt.FieldByName(QStringLiteral("ZeiHistory")).AsBoolean());
}

void TFormHimokuSettei::OpenZeiHistory()
{
    TClientDataSet& clt = FMod->HimokuClt;
    if (!clt.Active() || clt.IsEmpty() || !focusChanging()) return;
    if (!FFormTaxSet) FFormTaxSet = new TFormTaxSet(FDatMod, this);
    FFormTaxSet->SetHimokuDatMod(FMod.get());
    FFormTaxSet->SetHimokuCODE(clt.FieldByName(QStringLiteral("CODE")).AsInteger());
    runDialog(*FFormTaxSet);
    UpdateActions();
}

void TFormHimokuSettei::OpenCommonTax()
{
    if (refusedOnSmartphone()) return;
    if (!FFormTaxSet) FFormTaxSet = new TFormTaxSet(FDatMod, this);
    FFormTaxSet->SetHimokuDatMod(FMod.get());
    // The shared tax rate is kept under the fixed code 2 in place of the code of a category; the
    // rest is the same window that OpenZeiHistory() uses.
    FFormTaxSet->SetHimokuCODE(2);
    runDialog(*FFormTaxSet);
    UpdateActions();
}

void TFormHimokuSettei::OpenSimeTuki()
{
    // Needs an open database as well. The dialog lives on the stack and is gone when this method
    // returns.
    if (refusedOnSmartphone() || !FDatMod.DataBaseConnected()) return;
    TFormSimeTukiSet dlg(FDatMod, this);
    runDialog(dlg);
}

void TFormHimokuSettei::OpenDispInput()
{
    if (refusedOnSmartphone()) return;
    QPointer<TFormDispInputSettei> dlg =
        new TFormDispInputSettei(FDatMod, AppSettings(), TDispInputOpener::HimokuSettei, this);
    runDialog(*dlg);
    if (dlg) dlg->deleteLater();
}

// ---------------------------------------------------------------- other settings

QComboBox* TFormHimokuSettei::listCombo(THimokuSetteiList list) const
{
    switch (list) {
    case THimokuSetteiList::ReceiptAccountList: return FCmbReceipt;
    case THimokuSetteiList::VoucherBonusList: return FCmbKinken;
    case THimokuSetteiList::BalanceAdjustList: return FCmbZandaka;
    // AccountCombo ends here too, since it stands for two combos; SetHimokuList() deals with it
    // before asking this method.
    default: return nullptr;
    }
}

// Selects the entry with the given code without telling listeners. Entries without a code are
// skipped on purpose: an invalid QVariant converts to 0 and would pass for code 0. If the code is
// missing, the first entry is taken; with codes 5 and 8 in the list, asking for 9 gives index 0.
void TFormHimokuSettei::selectCode(QComboBox* combo, int code)
{
    const QSignalBlocker block(combo);
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemData(i).isValid() && combo->itemData(i).toInt() == code) {
            combo->setCurrentIndex(i);
            return;
        }
    combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
}

// Fills one of the code lists from the database module. AccountCombo fills the combos of both
// detail pages, whichever is shown. The former choice is lost, so the caller selects again if it
// matters.
void TFormHimokuSettei::SetHimokuList(THimokuSetteiList list, THimokuListType listType, TSyuSiIdo syuSiIdo)
{
    TStringListItems items;
    FDatMod.SetHimokuList(items, listType, syuSiIdo, QString(), kkNon, -1);
    if (list == THimokuSetteiList::AccountCombo) {
        fillCodeCombo(FCmbAccount, items);
        fillCodeCombo(FCmbAite, items);
    } else if (QComboBox* combo = listCombo(list)) {
        fillCodeCombo(combo, items);
    }
}

void TFormHimokuSettei::SetIniValue()
{
    // Asked while the rows load in their read transaction; reading a missing
    // setting writes its default, which needs the book's own transaction.
    FIniPending = true;
}

// Loads the rows, and then the settings if SetIniValue() was called on the way. Use this instead
// of FMod->ViewDataSet(), otherwise that request would stay unanswered and the third tab would
// keep old values.
void TFormHimokuSettei::viewDataSet()
{
    FIniPending = false;
    FMod->ViewDataSet();
    if (FIniPending) loadIniValue();
}

void TFormHimokuSettei::loadIniValue()
{
    FIniPending = false;
    const TSyuSiIdo kind = FMod->SyuSiIdo();
    // The other-settings tab belongs to every page: its lists are filled here.
    if (kind != ssNon) {
        // The lists must be filled before the codes are selected further down, since selectCode()
        // can only find entries that are there.
        SetHimokuList(THimokuSetteiList::ReceiptAccountList, hlSyuSiIdo, ssKouza);
        SetHimokuList(THimokuSetteiList::VoucherBonusList, hlSyuSiIdo, ssIri);
        SetHimokuList(THimokuSetteiList::BalanceAdjustList, hlIriDeru, ssNon);
    }
    // While this is set, otherSettingChanged() writes nothing, so showing the stored values does
    // not store them again.
    FLoadingIni = true;
    const THimokuOtherSettings s = LoadHimokuOtherSettings(FDatMod, kind);
    selectCode(FCmbReceipt, s.ReceiptAiteCODE);
    selectCode(FCmbKinken, s.KinkenInComeCODE);
    selectCode(FCmbZandaka, s.ZandakaTyouseiCODE);
    auto set = [](QCheckBox* c, bool on) {
        const QSignalBlocker block(c);
        c->setChecked(on);
    };
    set(FCbUseQuantity, s.UseQuantity);
    set(FCbUseBikou, s.UseBikou);
    set(FCbUseShop, s.UseShop);
    set(FCbUsePerson, s.UsePerson);
    set(FCbUseTax, s.UseTax);
    set(FCbUseZeiatukai, s.UseZeiatukai);
    set(FCbUseAiteKouza, s.UseAiteKouza);
    set(FCbShowKouzaOnly, s.ShowKouzaOnly);
    set(FCbSyusiHimoku, s.UseSyusiHimoku);
    set(FCbShowYosanRitu, s.ShowYosanRitu);
    set(FCbZeiAutoData, s.ZeiAutoData);
    FLoadingIni = false;
}

// Writes one setting of the third tab for the kind now shown, immediately. An error is shown and
// the control keeps what the user chose.
void TFormHimokuSettei::otherSettingChanged(const QString& ident, const QVariant& value)
{
    if (FLoadingIni) return;
    try {
        WriteHimokuOtherSetting(FDatMod, FMod->SyuSiIdo(), ident, value);
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
}

THimokuItemTitles TFormHimokuSettei::itemTitles() const
{
    THimokuItemTitles t;
    t.Hinmei = FEdTitleHinmei->text();
    t.Shop = FEdTitleShop->text();
    t.Person = FEdTitlePerson->text();
    t.Bikou = FEdTitleBikou->text();
    return t;
}

// ---------------------------------------------------------------- IHimokuSetteiWindow

void TFormHimokuSettei::SelectNode(int himokuIndex)
{
    FTree->SelectNode(himokuIndex);
}

// Lets the module report at once that a rate history exists or has gone. UpdateActions() works out
// the same state from the row and must keep to the same rule.
void TFormHimokuSettei::SetZeiHistoryState(bool hasHistory)
{
    FZeiHistory = hasHistory;
    FBtnZeiHistory->setEnabled(hasHistory);
    FEdZeiritu->setEnabled(!hasHistory);
}

// Remembers whether the classification allows automatic payment, because UpdateActions() combines
// this with SYUSIHANDLE again and again and does not look at the classification itself.
void TFormHimokuSettei::SetAutoPayEnabled(bool enabled)
{
    FAutoPayAllowed = enabled;
    TClientDataSet& clt = FMod->HimokuClt;
    const bool syusi = clt.Active() && !clt.IsEmpty() && clt.FieldByName(QStringLiteral("SYUSIHANDLE")).AsBoolean();
    FCbAutoPay->setEnabled(enabled && syusi);
}

// The transfer month, day and adjustment apply to credit accounts alone. For others the controls
// are disabled but keep their values. For the other kinds the call has no effect.
void TFormHimokuSettei::SetUseFurikomi(TBunrui2 bunrui2)
{
    if (FMod->SyuSiIdo() != ssKouza) return;
    const bool on = bunrui2 == bu2Credit;
    for (QWidget* w : std::initializer_list<QWidget*>{FLbCycle, FCmbCycle, FLbFurikomibi, FCmbFurikomibi,
                                                      FLbHolidayShift, FCmbHolidayShift})
        w->setEnabled(on);
}

// The account chosen on the detail page of the present kind. No value comes back when nothing is
// selected or the selected entry has no code, which keeps that case apart from a real code 0.
std::optional<int> TFormHimokuSettei::SelectedAccountCode() const
{
    const QComboBox* combo = FMod->SyuSiIdo() == ssKouza ? FCmbAite : FCmbAccount;
    const QVariant code = combo->currentData();
    if (combo->currentIndex() < 0 || !code.isValid()) return std::nullopt;
    return code.toInt();
}

int TFormHimokuSettei::PaymentShiftIndex() const
{
    return FCmbHolidayShift->currentIndex();
}

void TFormHimokuSettei::RevertNameEdit()
{
    // Takes back typing in the category's name field. Text set by code clears the undo history of
    // a QLineEdit, so a name that was just loaded is left alone.
    if (FEdName->isUndoAvailable()) FEdName->undo();
    if (FEdName->isVisible()) FEdName->setFocus();
}

void TFormHimokuSettei::SetVisibleChecked(bool checked)
{
    // Without the block the link could take this for a click of the user and write it back to the
    // row.
    const QSignalBlocker block(FCbKVisible);
    FCbKVisible->setChecked(checked);
}

// Removes the node later, from the event loop, and not inside the dataset call that asks for it,
// so the tree does not change under code that is still working on the row. The window may be
// closed in between, which is why the guarded pointer is tested.
void TFormHimokuSettei::PostRemoveNode(int himokuIndex)
{
    QPointer<TFormHimokuSettei> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, himokuIndex] {
            if (!self) return;
            self->FTree->DeleteHimoku(himokuIndex);
            self->UpdateActions();
        },
        Qt::QueuedConnection);
}

std::optional<THimokuNodeInfo> TFormHimokuSettei::FocusedNode() const
{
    return FTree->FocusedNode();
}

void TFormHimokuSettei::SetNodeCode(int himokuIndex, int code)
{
    FTree->SetNodeCode(himokuIndex, code);
}

void TFormHimokuSettei::SaveTreeToDataSet()
{
    FTree->SaveTreeToDataSet();
}

// Calls must come in pairs: Qt keeps the override cursors on a stack, so two calls with true need
// two with false before the normal cursor is back. While busy the whole window takes no input.
void TFormHimokuSettei::SetBusy(bool busy)
{
    setEnabled(!busy);
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------- keys and help

bool TFormHimokuSettei::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Enter on the keypad is a separate key in Qt, so both are tested.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            auto* w = qobject_cast<QWidget*>(watched);
            // Writes the typed value before the focus moves. The result is not used: the focus
            // moves on even when a value is refused, and the check when leaving the row catches it
            // later.
            UpdateRecord();
            // The memo of a category ends the entry: Enter posts the row and the focus stays here
            // instead of moving on.
            if (watched == FEdMemo) {
                try {
                    FMod->HimokuClt.CheckBrowseMode();
                } catch (const EAbort&) {
                } catch (const std::exception& e) {
                    ShowExceptionDlg(e);
                }
                UpdateActions();
                return true;
            }
            // The filter is installed on controls of these two pages only, so whatever is not on
            // the category page belongs to the account page.
            const bool category = FCategoryPage->isAncestorOf(w);
            // Shift+Enter goes back on the category page; on the account page Enter moves forward
            // with or without Shift.
            const bool back = category && (k->modifiers() & Qt::ShiftModifier);
            TEditMod::FocusNextControl(category ? FCategoryPage : FKouzaPage, w, !back, true);
            // The key counts as handled. Passed on, it would reach the QDialog, which answers
            // Enter by pressing its default button.
            return true;
        }
    }
    return TSimpleCommonForm::eventFilter(watched, event);
}

void TFormHimokuSettei::mousePressEvent(QMouseEvent* event)
{
    // In help mode a click asks about the place under the mouse and is not treated as a normal
    // press. The button is let up here because the mode ends with one click.
    if (InHelpCursorMode(this)) {
        FBtnHelp->SetDown(false);
        ShowHelpAtPoint(this, event->position().toPoint());
        return;
    }
    TSimpleCommonForm::mousePressEvent(event);
}

// ---------------------------------------------------------------- closing

bool TFormHimokuSettei::closeQuery()
{
    // An edit that refuses to be left keeps the window open.
    try {
        // Saving needs the typed text in the rows, so this comes first; a refusal or an error
        // means that the window does not close.
        if (!prepareSave()) return false;
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
        return false;
    }
    FBtnClose->setFocus();
    // Hands over two steps, saving the column titles and saving the rows, and leaves it to
    // HimokuCloseQuery() how they are used. Its answer decides whether done() goes on.
    return HimokuCloseQuery([this] { SaveHimokuItemTitles(FDatMod, itemTitles()); },
                            [this] { return FMod->TryApplyUpdates(); });
}

// Runs once, after closeQuery() has agreed. The flag is set first so that a further done() does
// not ask again.
void TFormHimokuSettei::closeWindow()
{
    FClosing = true;
    // IdleWork() reads the datasets, so the timer must stop before they are closed.
    if (FIdle) FIdle->stop();
    FMod->CloseData();
    try {
        TWaitCursor wait;
        // Other screens are told to refresh only if rows were really changed; the settings are
        // read again in either case. An error in this block is shown but no longer stops the
        // closing.
        if (FMod->DataChanged()) FDatMod.PostEvent(peRefreshImmediate);
        FDatMod.LoadSetting(false);
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    RefreshScreensFlag = true;
}

void TFormHimokuSettei::done(int r)
{
    // Button, Escape and the window frame all arrive here through reject(), so this is the one
    // place for the closing check. Returning without calling the base class keeps the dialog open.
    if (!FClosing) {
        if (!closeQuery()) return;
        closeWindow();
    }
    TSimpleCommonForm::done(r);
}

// ---------------------------------------------------------------- opening

void CreateShowHimokuSettei(TDatMod& dm, QWidget* owner, TSyuSiIdo inSyuSiIdo)
{
    // Guarded because the window can be deleted while exec() runs; the test at the end depends on
    // the pointer turning null.
    QPointer<TFormHimokuSettei> form;
    {
        TWaitCursor wait;
        // An existing window is used again: pending edits are saved and the kind is set. It is
        // redrawn for the new kind only if visible, since a window that is yet to be shown loads
        // its rows in FormShow().
        if (FormHimokuSettei) {
            form = FormHimokuSettei;
            form->SetSyuSiIdo(inSyuSiIdo);
            if (form->isVisible()) form->ChangeSyuSiIdo(inSyuSiIdo);
        } else {
            form = new TFormHimokuSettei(dm, inSyuSiIdo, owner);
            form->setAttribute(Qt::WA_DeleteOnClose);
        }
    }
    // A visible window already runs in an exec() further up the call stack, so it must not be
    // started a second time.
    if (form->isVisible()) return;
    form->exec();
    if (form) form->deleteLater();
}
