/*
 * Builds the data-operation dialog and passes its input to FMod, whose four data sets feed the
 * grids on four stacked pages. The item, shop and person buttons share one page, the two pick-list
 * buttons another. PageClick closes the old queries, sets table and sort order in FMod and reads
 * the new page. Filter controls only raise a flag and start FIdle; DoIdle then rereads the page on
 * show. The run buttons check their codes or values, call one bulk operation of FMod and then
 * bring the row counts or the page up to date. FMod has to exist before the pages are built,
 * because they bind to its data sets.
 */
#include "FormDataOperation.h"

#include "BarHelpRoutines.h"
#include "DBNavigator.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "DataUtility.h"
#include "DataUtilityHoliday.h"
#include "DatMod.h"
#include "ExcelExport.h"
#include "FormLrpPreView.h"
#include "FormRoutines.h"
#include "FrameAutoLightRep.h"
#include "FrameDataKanri.h"
#include "MasterMod.h"
#include "Prompt.h"
#include "Query.h"
#include "TableNames.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using zk::ds::TClientDataSet;

namespace dataopform {

// This text is both what the combos show and what the code compares with: reloadList and
// ListHimokuChangeClick recognise "no category restriction" by it. The item carries the code 0, so
// text and data have to keep saying the same thing.
const QString kAll = QStringLiteral("すべて");
const QString kSqlWarning = QStringLiteral(
    "このページでは直接SQL文を発行して高度な操作を行います。\rデータを壊してしまう危険が高いので通常は使用しないでください。");

// Takes a colour number with red in the lowest byte, the reverse of Qt's own 0xRRGGBB order.
// 0x0000FF therefore gives pure red, not blue.
QColor fromBgr(quint32 c)
{
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

// The button gets no parent here; it belongs to the widget that carries the layout once that
// layout is installed. Membership in the group is what makes the buttons exclude each other.
QRadioButton* radio(const QString& text, QButtonGroup* group, QLayout* layout)
{
    auto* r = new QRadioButton(text);
    group->addButton(r);
    layout->addWidget(r);
    return r;
}

// Checkable by default, but nothing here unchecks the neighbours: the caller has to put the
// buttons in a QButtonGroup for that. The print and close buttons belong to no group and switch
// the checkable state off again.
QToolButton* pageButton(const QString& name, const QString& text, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(text);
    b->setCheckable(true);
    b->setToolButtonStyle(Qt::ToolButtonTextOnly);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// The range lets the user type negative and small numbers; they are not refused while typing but
// turned into 0 later by DataOpNormalizedCode. 0 stands for "no code entered".
QSpinBox* codeEdit(const QString& name)
{
    auto* e = new QSpinBox;
    e->setObjectName(name);
    e->setRange(-999999999, 999999999);
    e->setValue(0);
    e->setButtonSymbols(QAbstractSpinBox::NoButtons);
    return e;
}

// A page title in bold.
QLabel* titleLabel(const QString& text, QBoxLayout* layout)
{
    auto* l = new QLabel(text);
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    layout->addWidget(l);
    return l;
}

// "あいまい抽出": exact, begins with, contains (the first checked).
QGroupBox* likeGroup(QWidget* page, QRadioButton* (&out)[3])
{
    auto* box = new QGroupBox(QStringLiteral("あいまい抽出"));
    auto* lay = new QHBoxLayout(box);
    // The group is no widget and no layout takes it, so the page is made its parent and frees it.
    auto* group = new QButtonGroup(page);
    const QString texts[3] = {QStringLiteral("しない"), QStringLiteral("～から始まる"), QStringLiteral("～を含む")};
    // The position in `out` is the meaning: likeIndex turns it into the LikeMode number 0, 1 or 2
    // that goes to FMod. Reordering the texts would change what the queries search for.
    for (int i = 0; i < 3; ++i) out[i] = radio(texts[i], group, lay);
    out[0]->setChecked(true);
    return box;
}

// Falls back to 0, the exact match, when neither of the other two buttons is checked. With r[2]
// checked the result is 2, "contains".
int likeIndex(QRadioButton* const (&r)[3])
{
    return r[1]->isChecked() ? 1 : r[2]->isChecked() ? 2 : 0;
}

// The four data-set actions "削除", "取消", "追加", "登録" of a page; `run`
// gets the action's index. A refusal is silent, a failure shown.
void datasetActions(QObject* context, QBoxLayout* layout, std::function<void(int)> run)
{
    const char* names[] = {"削除", "取消", "追加", "登録"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(names[i]));
        layout->addWidget(b);
        // `context` ties the connection to the dialog's life, and `i` is copied so that each
        // button keeps its own index. The handler ends both kinds of exception here, since Qt does
        // not support exceptions that leave a slot and pass through its event loop.
        QObject::connect(b, &QPushButton::clicked, context, [run, i] {
            try {
                run(i);
            } catch (const zk::ds::EAbort&) {
            } catch (const std::exception& e) {
                ShowExceptionDlg(e);
            }
        });
    }
}

// Tells "nothing chosen" (-1) from the entry for everything, whose data is 0. Callers that treat
// the two alike clamp the result, as reloadSiwake does with qMax.
int currentCode(const QComboBox* c)
{
    return c->currentIndex() < 0 ? -1 : c->currentData().toInt();
}

}  // namespace dataopform

using namespace dataopform;

// Codes up to 100 count as no code at all: 100 and -5 both give 0, while 101 stays 101. The click
// handlers test for the same limit, so a normalised value is either 0 or one they accept.
int DataOpNormalizedCode(int code)
{
    return code <= 100 ? 0 : code;
}

TFormDataOperation::TFormDataOperation(TDatMod& dm, QWidget* owner) : QDialog(owner), FDatMod(dm)
{
    setObjectName(QStringLiteral("FormDataOperation"));
    setWindowTitle(QStringLiteral("データ操作"));
    // Must come before the make...Page calls below: these bind TDataSource objects to FMod's data
    // sets and hook their events.
    FMod = std::make_unique<TDatModDataOperation>(dm);
    FIdle = new QTimer(this);
    // A single-shot timer with interval 0 fires once control is back in the event loop. Several
    // filter changes made in one handler thus lead to one reread instead of one for each change.
    FIdle->setSingleShot(true);
    FIdle->setInterval(0);
    connect(FIdle, &QTimer::timeout, this, &TFormDataOperation::DoIdle);
    // Kept as a replaceable function, so that a caller can handle the finished preview without the
    // modal loop of exec.
    ShowPreview = [](QDialog& d) { d.exec(); };

    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    root->addLayout(left);
    FPageButtons = new QButtonGroup(this);
    const struct {
        const char* name;
        const char* text;
    } pages[] = {{"FrBtnMaster", "家計簿データ編集"},     {"FrBtnHinmei", "品名テーブル編集"},
                 {"FrBtnShop", "店名テーブル編集"},        {"FrBtnPerson", "使用者テーブル編集"},
                 {"FrBtnHinmeiList", "品名選択肢編集"},    {"FrBtnShopList", "店名選択肢編集"},
                 {"FrBtnSQL", "SQL"}};
    for (int i = 0; i < 7; ++i) {
        QToolButton* b = pageButton(QLatin1String(pages[i].name), QString::fromUtf8(pages[i].text), this);
        // The button's id is its place in the table above and is cast to TPage when clicked, so
        // the table has to stay in the order of that enum.
        FPageButtons->addButton(b, i);
        left->addWidget(b);
    }
    FPageButtons->button(0)->setChecked(true);
    connect(FPageButtons, &QButtonGroup::idClicked, this, [this](int id) { PageClick(TPage(id)); });
    left->addSpacing(16);
    FrBtnPrint = pageButton(QStringLiteral("FrBtnPrint"), QStringLiteral("印刷"), this);
    FrBtnPrint->setCheckable(false);
    auto* printMenu = new QMenu(FrBtnPrint);
    printMenu->addAction(QStringLiteral("明細を印刷"), this, [this] { PrintClick(); });
    printMenu->addAction(QStringLiteral("明細をエクセルへ"), this, [this] { ExcelClick(); });
    FrBtnPrint->setMenu(printMenu);
    FrBtnPrint->setPopupMode(QToolButton::InstantPopup);
    left->addWidget(FrBtnPrint);
    FrBtnEnd = pageButton(QStringLiteral("FrBtnEnd"), QStringLiteral("操作終了"), this);
    FrBtnEnd->setCheckable(false);
    connect(FrBtnEnd, &QToolButton::clicked, this, &QDialog::close);
    left->addWidget(FrBtnEnd);
    left->addStretch();

    PageCntMain = new QStackedWidget(this);
    PageCntMain->setObjectName(QStringLiteral("PageCntMain"));
    root->addWidget(PageCntMain, 1);
    // The assignment inside the call keeps the page pointer, which PageClick later uses to select
    // the page. The pages are made without a parent; the stacked widget becomes their owner here.
    PageCntMain->addWidget(TabMain = makeMainPage());
    PageCntMain->addWidget(TabMaster = makeMasterPage());
    PageCntMain->addWidget(TabSelectList = makeListPage());
    PageCntMain->addWidget(TabSQL = makeSqlPage());

    FrBtnHelp = new QToolButton(this);
    FrBtnHelp->setObjectName(QStringLiteral("FrBtnHelp"));
    FrBtnHelp->setText(QStringLiteral("?"));
    FrBtnHelp->setCheckable(true);
    FrBtnHelp->setToolTip(QStringLiteral("調べたい所をクリックします。"));
    connect(FrBtnHelp, &QToolButton::toggled, this, [this](bool on) {
        // FHelpMode already holds the new state when the mode was ended from elsewhere. Returning
        // then keeps BeginHelpCursorMode and EndHelpCursorMode in pairs.
        if (FHelpMode == on) return;
        FHelpMode = on;
        // The help cursor holds the mouse: the next press opens the topic under it.
        on ? BeginHelpCursorMode(this) : EndHelpCursorMode(this);
    });

    // The dialog gets a general topic and each page its own, so the help lookup can find a closer
    // match on the page than the dialog's.
    SetControlHelpContext(this, 10110);
    SetControlHelpContext(TabMain, 10111);
    SetControlHelpContext(TabMaster, 10112);
    SetControlHelpContext(TabSelectList, 10113);
    SetControlHelpContext(TabSQL, 10114);
    resize(1100, 720);
}

TFormDataOperation::~TFormDataOperation()
{
    // Unchecking runs the toggled handler, which ends a help mode still active and so lets go of
    // the mouse while the dialog still exists.
    FrBtnHelp->setChecked(false);
    // The grids are child widgets and are destroyed by the base class, after the members of this
    // class. Without the detaching they would for a while refer to data sets that went away with
    // FMod.
    for (TMyDBGrid* g : {FDBGridMain, FDBGridMast, FDBGridList, FDBGridSql}) g->SetDataSource(nullptr);
    // Closing here, in the destructor's body, also matters for the AfterClose hook of the SQL
    // page: it writes to labels that are still alive at this point.
    FMod->AllClose();
}

// ---------------------------------------------------------------------------
// building

void TFormDataOperation::setupGrid(TMyDBGrid& grid, bool grayReserved)
{
    TDatMod::SetAppliFontToGrid(&grid);
    // With the default drawing off, the grid leaves each cell to OnDrawColumnCell. That handler
    // picks the pen first and then calls DefaultDrawColumnCell itself, so the standard painting
    // uses the chosen text colour.
    grid.SetDefaultDrawing(false);
    grid.OnTitleClick = [this](TMyDBGrid& g, TDBGridColumn& col) { TitleClick(g, col.FieldName()); };
    // The grid chooses the background (selection colours included); the
    // text colour follows the value: red below zero, dates by the day, gray
    // for scheduled lines.
    grid.OnDrawColumnCell = [grayReserved](TMyDBGrid& g, QPainter& painter, const QRect& rect, int column,
                                           TDBGridColumn& col, TGridDrawState state) {
        TClientDataSet* ds = g.DataSet();
        // The row being painted is not the current record, so values are read through DisplayValue
        // with this row number. The range check covers painting without a valid row, for instance
        // while the data set is changing.
        const int row = g.DrawingRow();
        if (ds && ds->Active() && row >= 0 && row < ds->DisplayRowCount() && col.Field()) {
            zk::ds::TField& f = *col.Field();
            const QVariant v = ds->DisplayValue(row, f);
            if (v.typeId() == QMetaType::QDate) {
                painter.setPen(fromBgr(GetDayColor(0, v.toDate())));
            } else if (f.DataType() == zk::ds::TFieldType::ftCurrency && v.canConvert<zk::Currency>() &&
                       v.value<zk::Currency>() < zk::Currency()) {
                painter.setPen(QColor(Qt::red));
            }
            // Comes after the value colours on purpose: gray replaces them. A scheduled line with
            // a negative amount is drawn gray, not red. Only the journal grid asks for this, as
            // `grayReserved` is false for the others.
            if (grayReserved) {
                if (zk::ds::TField* r = ds->FindField(QStringLiteral("RESERVED")); r && ds->DisplayValue(row, *r).toBool())
                    painter.setPen(QColor(Qt::gray));
            }
        }
        g.DefaultDrawColumnCell(painter, rect, column, col, state, g.FixedLuminance());
    };
}

// Fills a combo with category names, the code being the item's data. With `withAll` an entry with
// code 0 comes first and is selected; without it nothing is selected, so the run buttons do
// nothing until the user makes a choice.
void TFormDataOperation::fillHimokuCombo(QComboBox* combo, bool withAll, bool pickListCategories)
{
    combo->clear();
    if (withAll) combo->addItem(kAll, 0);
    zk::db::Query q(FDatMod.MainConnection());
    // Both variants skip deleted categories and offer 11, 12 and 13 besides the codes from 100 up.
    // The pick-list variant narrows the latter to BUNRUI 1 and 2, the values HimokuChangeClick
    // treats as income and expense.
    q.setSql(pickListCategories
                 ? QStringLiteral("SELECT CODE, NAME FROM HIMOKU WHERE DELETED = False AND "
                                  "(CODE IN (11, 12, 13) OR (CODE >= 100 AND BUNRUI IN (1, 2))) ORDER BY POS, CODE")
                 : QStringLiteral("SELECT CODE, NAME FROM HIMOKU WHERE DELETED = False AND "
                                  "(CODE IN (11, 12, 13) OR CODE >= 100) ORDER BY POS, CODE"));
    q.open();
    while (q.next()) combo->addItem(q.field(1).asString(), q.field(0).asInt());
    combo->setCurrentIndex(withAll ? 0 : -1);
}

QWidget* TFormDataOperation::makeMainPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    titleLabel(QStringLiteral("家計簿データ一括修正"), v);

    auto* modes = new QHBoxLayout;
    auto* modeGroup = new QButtonGroup(page);
    FrBtnTyu = pageButton(QStringLiteral("FrBtnTyu"), QStringLiteral("条件付変換"), page);
    FrBtnAll = pageButton(QStringLiteral("FrBtnAll"), QStringLiteral("全データを対象"), page);
    modeGroup->addButton(FrBtnTyu);
    modeGroup->addButton(FrBtnAll);
    FrBtnTyu->setChecked(true);
    modes->addWidget(FrBtnTyu);
    modes->addWidget(FrBtnAll);
    modes->addStretch();
    v->addLayout(modes);

    FCondPanel = new QWidget;
    auto* cond = new QGridLayout(FCondPanel);
    FCmbKari = new QComboBox;
    FCmbKari->setObjectName(QStringLiteral("CmbKari"));
    FCmbKasi = new QComboBox;
    FCmbKasi->setObjectName(QStringLiteral("CmbKasi"));
    cond->addWidget(new QLabel(QStringLiteral("入金先（借方）")), 0, 0);
    cond->addWidget(FCmbKari, 0, 1);
    cond->addWidget(new QLabel(QStringLiteral("出金元（貸方）")), 1, 0);
    cond->addWidget(FCmbKasi, 1, 1);
    FEditHinmei = new QLineEdit;
    FEditShop = new QLineEdit;
    FEditPerson = new QLineEdit;
    cond->addWidget(new QLabel(QStringLiteral("品名")), 0, 2);
    cond->addWidget(FEditHinmei, 0, 3);
    cond->addWidget(new QLabel(QStringLiteral("店名")), 1, 2);
    cond->addWidget(FEditShop, 1, 3);
    cond->addWidget(new QLabel(QStringLiteral("使用者")), 2, 2);
    cond->addWidget(FEditPerson, 2, 3);
    cond->addWidget(new QLabel(QStringLiteral("品名、店名ですべて選択する場合は空欄にしてください。")), 3, 2, 1, 2);
    auto* pickBox = new QHBoxLayout;
    auto* pickGroup = new QButtonGroup(page);
    FRBPickUp = radio(QStringLiteral("選ぶ"), pickGroup, pickBox);
    FRBExclude = radio(QStringLiteral("除く"), pickGroup, pickBox);
    FRBPickUp->setChecked(true);
    cond->addLayout(pickBox, 2, 0, 1, 2);
    cond->addWidget(likeGroup(page, FLikeKouza), 3, 0, 1, 2);
    auto* period = new QGroupBox(QStringLiteral("抽出期間"));
    auto* pl = new QHBoxLayout(period);
    // The period starts as the whole current year, but both check boxes start unchecked.
    // reloadSiwake hands over the dates together with the state of the boxes, so the preset dates
    // alone do not say that a limit applies.
    const int year = QDate::currentDate().year();
    FChkStart = new QCheckBox(QStringLiteral("開始日"));
    FDTPStart = new QDateEdit(QDate(year, 1, 1));
    FChkEnd = new QCheckBox(QStringLiteral("終了日"));
    FDTPEnd = new QDateEdit(QDate(year, 12, 31));
    for (QDateEdit* d : {FDTPStart, FDTPEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
    }
    pl->addWidget(FChkStart);
    pl->addWidget(FDTPStart);
    pl->addWidget(FChkEnd);
    pl->addWidget(FDTPEnd);
    cond->addWidget(period, 0, 4, 2, 1);
    v->addWidget(FCondPanel);

    FSrcMain = new TDataSource(&FMod->SiwakeSql, this);
    FDBGridMain = new TMyDBGrid;
    FDBGridMain->setObjectName(QStringLiteral("DBGridMain"));
    FDBGridMain->setToolTip(QStringLiteral("タイトルをクリックすると並べ替えをします。"));
    // The columns are fixed here by field name, unlike those of the name-table and SQL grids,
    // which are rebuilt after opening.
    for (const char* c : {"DATANO", "RECDATE", "KariName", "KasiName", "QUANTITY", "KINGAKU", "ZEIRITU", "HinmeiName",
                          "ShopName", "PersonName", "RESERVED", "BIKOU"})
        FDBGridMain->AddColumn(QLatin1String(c));
    FDBGridMain->SetDataSource(FSrcMain);
    setupGrid(*FDBGridMain, true);
    v->addWidget(FDBGridMain, 1);
    auto* below = new QHBoxLayout;
    auto* nav = new TMyDBNavigator;
    nav->SetDataSource(FSrcMain);
    below->addWidget(nav);
    FLbCountMain = new QLabel;
    below->addWidget(FLbCountMain);
    FChkBoxShowCode = new QCheckBox(QStringLiteral("コードを表示"));
    FChkBoxShowCode->setChecked(true);
    below->addWidget(FChkBoxShowCode);
    FBtnApply = new QPushButton(QStringLiteral("保存"));
    below->addWidget(FBtnApply);
    below->addStretch();
    v->addLayout(below);

    // bulk-change targets and their sub-pages
    auto* targets = new QHBoxLayout;
    targets->addWidget(new QLabel(QStringLiteral("一括変換対象")));
    FTargetButtons = new QButtonGroup(page);
    const char* targetTexts[] = {"費目,口座コード", "品名コード", "店名コード", "使用者コード", "金額", "数量"};
    for (int i = 0; i < 6; ++i) {
        QToolButton* b = pageButton(QStringLiteral("FrBtnTarget%1").arg(i), QString::fromUtf8(targetTexts[i]), page);
        // The id from 0 to 5 is what TargetClick gets. It maps onto three sub-pages: 0 to the
        // category page, 1 to 3 to the code page, 4 and 5 to the value page.
        FTargetButtons->addButton(b, i);
        targets->addWidget(b);
    }
    FTargetButtons->button(0)->setChecked(true);
    connect(FTargetButtons, &QButtonGroup::idClicked, this, &TFormDataOperation::TargetClick);
    targets->addStretch();
    v->addLayout(targets);
    FTargetPages = new QStackedWidget;
    // category
    auto* hp = new QWidget;
    auto* hl = new QHBoxLayout(hp);
    FCmbHimokuMoto = new QComboBox;
    FCmbHimokuAto = new QComboBox;
    hl->addWidget(new QLabel(QStringLiteral("変換元")));
    hl->addWidget(FCmbHimokuMoto);
    hl->addWidget(new QLabel(QStringLiteral("変換後")));
    hl->addWidget(FCmbHimokuAto);
    auto* taisyo = new QGroupBox(QStringLiteral("対象"));
    auto* tl = new QHBoxLayout(taisyo);
    auto* tg = new QButtonGroup(page);
    // HimokuChangeClick reads these by index: 0 debit only, 1 credit only, 2 both sides.
    FTaisyo[0] = radio(QStringLiteral("入金先（借方）だけ"), tg, tl);
    FTaisyo[1] = radio(QStringLiteral("出金元（貸方）だけ"), tg, tl);
    FTaisyo[2] = radio(QStringLiteral("両方"), tg, tl);
    FTaisyo[2]->setChecked(true);
    hl->addWidget(taisyo);
    auto* runH = new QPushButton(QStringLiteral("実行"));
    connect(runH, &QPushButton::clicked, this, &TFormDataOperation::HimokuChangeClick);
    hl->addWidget(runH);
    FTargetPages->addWidget(hp);
    // code
    auto* cp = new QWidget;
    auto* cl = new QHBoxLayout(cp);
    auto* cg = new QButtonGroup(page);
    FRBCode = radio(QStringLiteral("コード指定"), cg, cl);
    FRBCodeAll = radio(QStringLiteral("すべて"), cg, cl);
    FRBCode->setChecked(true);
    FLbMotoCode = new QLabel;
    FEditMotoCode = codeEdit(QStringLiteral("EditMotoCode"));
    FLbMotoName = new QLabel;
    FLbAtoCode = new QLabel;
    FEditAtoCode = codeEdit(QStringLiteral("EditAtoCode"));
    FLbAtoName = new QLabel;
    // The element type is spelled out because the pointers have different classes, and a plain
    // braced list could not deduce a common one.
    for (QWidget* w : std::initializer_list<QWidget*>{FLbMotoCode, FEditMotoCode, FLbMotoName, FLbAtoCode,
                                                      FEditAtoCode, FLbAtoName})
        cl->addWidget(w);
    auto* runC = new QPushButton(QStringLiteral("実行"));
    connect(runC, &QPushButton::clicked, this, &TFormDataOperation::CodeChangeClick);
    cl->addWidget(runC);
    FTargetPages->addWidget(cp);
    // value
    auto* vp = new QWidget;
    auto* vl = new QHBoxLayout(vp);
    FLbKingaku = new QLabel(QStringLiteral("一括修正金額"));
    FFltEditKingaku = new QLineEdit(QStringLiteral("0"));
    vl->addWidget(FLbKingaku);
    vl->addWidget(FFltEditKingaku);
    auto* runV = new QPushButton(QStringLiteral("実行"));
    connect(runV, &QPushButton::clicked, this, &TFormDataOperation::ValueChangeClick);
    vl->addWidget(runV);
    vl->addStretch();
    FTargetPages->addWidget(vp);
    v->addWidget(FTargetPages);

    // Filled before the signals are connected further down. The other way round, building the page
    // would already ask for a reread of the journal.
    fillHimokuCombo(FCmbKari, true, false);
    fillHimokuCombo(FCmbKasi, true, false);
    fillHimokuCombo(FCmbHimokuMoto, false, false);
    fillHimokuCombo(FCmbHimokuAto, false, false);

    // filter changes only mark the page
    for (QComboBox* c : {FCmbKari, FCmbKasi})
        connect(c, &QComboBox::currentIndexChanged, this, &TFormDataOperation::needSiwake);
    for (QLineEdit* e : {FEditHinmei, FEditShop, FEditPerson})
        connect(e, &QLineEdit::textChanged, this, &TFormDataOperation::needSiwake);
    // One button of the pick/exclude pair and one of the two mode buttons are enough, since in an
    // exclusive group one toggles whenever the other takes over. Changing the match mode toggles
    // two buttons, but both only raise the same flag.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{FRBPickUp, FLikeKouza[0], FLikeKouza[1],
                                                                      FLikeKouza[2], FChkStart, FChkEnd, FrBtnTyu})
        connect(b, &QAbstractButton::toggled, this, &TFormDataOperation::needSiwake);
    // Hiding the panel leaves the conditions as they were. reloadSiwake still passes them along,
    // with Conditional set to false, and they are there again when the user switches back.
    connect(FrBtnTyu, &QAbstractButton::toggled, FCondPanel, &QWidget::setVisible);
    for (QDateEdit* d : {FDTPStart, FDTPEnd}) connect(d, &QDateEdit::dateChanged, this, &TFormDataOperation::needSiwake);
    connect(FChkBoxShowCode, &QCheckBox::toggled, this, [this](bool on) {
        FMod->FShowCode = on;
        // Showing or hiding the codes changes only how the loaded rows are drawn, so a repaint
        // does and the query is not read again.
        FDBGridMain->viewport()->update();
    });
    connect(FBtnApply, &QPushButton::clicked, this, [this] { FMod->ApplySiwakeUpdates(); });
    for (auto [edit, name] : {std::pair{FEditMotoCode, FLbMotoName}, std::pair{FEditAtoCode, FLbAtoName}}) {
        // `edit` and `name` are structured bindings, which lambdas could not capture directly
        // before C++20; the init-captures copy the two pointers instead.
        connect(edit, &QSpinBox::editingFinished, this, [this, edit = edit, name = name] {
            normalizeCode(edit);
            showCodeName(edit, name, false);
        });
        // Sends the Enter key of the code fields through eventFilter, which moves the focus on
        // instead of letting the dialog react to the key.
        edit->installEventFilter(this);
    }
    connect(FRBCode, &QRadioButton::toggled, this, [this](bool on) {
        // With "すべて" chosen the source code plays no part: CodeChangeClick then skips its check
        // and passes useMoto as false. Disabling the fields shows that to the user.
        for (QWidget* w : std::initializer_list<QWidget*>{FEditMotoCode, FLbMotoCode, FLbMotoName}) w->setEnabled(on);
    });
    return page;
}

QWidget* TFormDataOperation::makeMasterPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    FLbMastTitle = titleLabel({}, v);
    auto* actions = new QHBoxLayout;
    datasetActions(this, actions, [this](int i) {
        TClientDataSet& ds = FMod->MasterSql;
        if (!ds.Active()) return;
        // The reread is asked for before the action, so it is due even when the action ends in an
        // exception and skips the rest of this function.
        needMast();
        switch (i) {
        case 0: FMod->MasterDelete(); break;
        case 1: ds.Cancel(); break;
        case 2: FMod->MasterInsert(); break;
        default: ds.CheckBrowseMode(); break;
        }
    });
    auto* nonUse = new QPushButton(QStringLiteral("未使用コード一括削除"));
    connect(nonUse, &QPushButton::clicked, this, [this] {
        FMod->MasterDeleteNonUseExecute();
        needMast();
    });
    actions->addWidget(nonUse);
    FLbCountMast = new QLabel;
    FLbEditMast = new QLabel;
    // Without this a label does not paint its own background, and the colour setEditState puts in
    // the palette would not be seen.
    FLbEditMast->setAutoFillBackground(true);
    actions->addWidget(FLbCountMast);
    actions->addWidget(FLbEditMast);
    actions->addStretch();
    v->addLayout(actions);
    auto* filter = new QGroupBox(QStringLiteral("抽出操作"));
    auto* fl = new QHBoxLayout(filter);
    FLbEditName = new QLineEdit;
    FLbEditAimai = new QLineEdit;
    fl->addWidget(new QLabel(QStringLiteral("名称検索文字")));
    fl->addWidget(FLbEditName);
    fl->addWidget(new QLabel(QStringLiteral("あいまい名称検索文字")));
    fl->addWidget(FLbEditAimai);
    fl->addWidget(likeGroup(page, FLikeIndex));
    auto* clear = new QPushButton(QStringLiteral("抽出解除"));
    connect(clear, &QPushButton::clicked, this, &TFormDataOperation::MastClearClick);
    fl->addWidget(clear);
    v->addWidget(filter);
    FGrpBoxTougou = new QGroupBox;
    auto* gl = new QHBoxLayout(FGrpBoxTougou);
    FLbTougou = new QLabel;
    FIntEditTougou = codeEdit(QStringLiteral("IntEditTougou"));
    FLbTougouName = new QLabel;
    FBtnTougou = new QPushButton(QStringLiteral("統合実行"));
    gl->addWidget(FLbTougou);
    gl->addWidget(FIntEditTougou);
    gl->addWidget(FLbTougouName);
    gl->addWidget(FBtnTougou);
    gl->addStretch();
    connect(FBtnTougou, &QPushButton::clicked, this, &TFormDataOperation::TougouClick);
    connect(FIntEditTougou, &QSpinBox::editingFinished, this, [this] {
        normalizeCode(FIntEditTougou);
        // Looks the name up in whichever table PageClick has put in FMastTblMode, after the code
        // was normalised, so the label matches the value the merge will use.
        FLbTougouName->setText(GetMasterName(FDatMod, FMod->FMastTblMode, FIntEditTougou->value(), true));
    });
    v->addWidget(FGrpBoxTougou);
    FSrcMast = new TDataSource(&FMod->MasterSql, this);
    FDBGridMast = new TMyDBGrid;
    FDBGridMast->setObjectName(QStringLiteral("DBGridMast"));
    FDBGridMast->SetDataSource(FSrcMast);
    setupGrid(*FDBGridMast, false);
    v->addWidget(FDBGridMast, 1);
    auto* nav = new TMyDBNavigator;
    nav->SetDataSource(FSrcMast);
    v->addWidget(nav);
    for (QLineEdit* e : {FLbEditName, FLbEditAimai}) connect(e, &QLineEdit::textChanged, this, &TFormDataOperation::needMast);
    for (QRadioButton* r : FLikeIndex) connect(r, &QRadioButton::toggled, this, &TFormDataOperation::needMast);
    return page;
}

QWidget* TFormDataOperation::makeListPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    FLbListTitle = titleLabel({}, v);
    auto* actions = new QHBoxLayout;
    datasetActions(this, actions, [this](int i) {
        TClientDataSet& ds = FMod->ListSql;
        if (!ds.Active()) return;
        switch (i) {
        case 0:
            // Deleting needs a current row, so an empty list is left alone. The other actions work
            // without one.
            if (!ds.IsEmpty()) ds.Delete();
            break;
        case 1: ds.Cancel(); break;
        case 2: ds.Append(); break;
        default: ds.CheckBrowseMode(); break;
        }
    });
    auto* allDel = new QPushButton(QStringLiteral("一括削除"));
    connect(allDel, &QPushButton::clicked, this, [this] { FMod->ListAllDeleteExecute(); });
    auto* dup = new QPushButton(QStringLiteral("重複データ削除"));
    connect(dup, &QPushButton::clicked, this, [this] { FMod->ListDeleteDupExecute(FMod->ListSql); });
    actions->addWidget(allDel);
    actions->addWidget(dup);
    FLbCountList = new QLabel;
    FLbEditList = new QLabel;
    FLbEditList->setAutoFillBackground(true);
    actions->addWidget(FLbCountList);
    actions->addWidget(FLbEditList);
    actions->addStretch();
    v->addLayout(actions);
    auto* filter = new QGroupBox(QStringLiteral("抽出操作"));
    auto* fl = new QHBoxLayout(filter);
    FCbBoxListHimoku = new QComboBox;
    // Editable, so the text may be something that is no category. reloadList therefore searches
    // for the text instead of trusting the current index.
    FCbBoxListHimoku->setEditable(true);
    FLbEditOyaName = new QLineEdit;
    FLbEditKoName = new QLineEdit;
    fl->addWidget(new QLabel(QStringLiteral("費目")));
    fl->addWidget(FCbBoxListHimoku);
    fl->addWidget(new QLabel(QStringLiteral("親項目　検索文字")));
    fl->addWidget(FLbEditOyaName);
    fl->addWidget(new QLabel(QStringLiteral("子項目　検索文字")));
    fl->addWidget(FLbEditKoName);
    fl->addWidget(likeGroup(page, FListLikeIndex));
    auto* clear = new QPushButton(QStringLiteral("抽出解除"));
    connect(clear, &QPushButton::clicked, this, &TFormDataOperation::ListClearClick);
    fl->addWidget(clear);
    v->addWidget(filter);
    FSrcList = new TDataSource(&FMod->ListSql, this);
    FDBGridList = new TMyDBGrid;
    FDBGridList->setObjectName(QStringLiteral("DBGridList"));
    for (const char* c : {"DATANO", "HIMOKUCODE", "HimokuName", "OYACODE", "OyaName", "KOCODE", "KoName", "VISIBLE"})
        FDBGridList->AddColumn(QLatin1String(c));
    FDBGridList->ColumnOfField(QStringLiteral("VISIBLE"))->SetPickList({QStringLiteral("○"), QStringLiteral("×")});
    FDBGridList->SetDataSource(FSrcList);
    setupGrid(*FDBGridList, false);
    v->addWidget(FDBGridList, 1);
    auto* nav = new TMyDBNavigator;
    nav->SetDataSource(FSrcList);
    v->addWidget(nav);

    auto* targets = new QHBoxLayout;
    targets->addWidget(new QLabel(QStringLiteral("一括変換対象")));
    FListTargetButtons = new QButtonGroup(page);
    const char* targetTexts[] = {"費目コード", "親コード", "子コード", "コピー"};
    for (int i = 0; i < 4; ++i) {
        // As on the journal page, the id decides the sub-page in ListTargetClick: 0 category, 1
        // and 2 parent and child code, 3 copy.
        QToolButton* b = pageButton(QStringLiteral("FrBtnListTarget%1").arg(i), QString::fromUtf8(targetTexts[i]), page);
        FListTargetButtons->addButton(b, i);
        targets->addWidget(b);
    }
    FListTargetButtons->button(0)->setChecked(true);
    connect(FListTargetButtons, &QButtonGroup::idClicked, this, &TFormDataOperation::ListTargetClick);
    targets->addStretch();
    v->addLayout(targets);
    FListTargetPages = new QStackedWidget;
    auto* hp = new QWidget;
    auto* hl = new QHBoxLayout(hp);
    FCmbListHimokuMoto = new QComboBox;
    FCmbListHimokuAto = new QComboBox;
    hl->addWidget(new QLabel(QStringLiteral("変換元")));
    hl->addWidget(FCmbListHimokuMoto);
    hl->addWidget(new QLabel(QStringLiteral("変換後")));
    hl->addWidget(FCmbListHimokuAto);
    auto* runH = new QPushButton(QStringLiteral("実行"));
    connect(runH, &QPushButton::clicked, this, &TFormDataOperation::ListHimokuChangeClick);
    hl->addWidget(runH);
    hl->addStretch();
    FListTargetPages->addWidget(hp);
    auto* cp = new QWidget;
    auto* cl = new QHBoxLayout(cp);
    auto* cg = new QButtonGroup(page);
    FRBListCode = radio(QStringLiteral("コード指定"), cg, cl);
    FRBListCodeAll = radio(QStringLiteral("すべて"), cg, cl);
    FRBListCode->setChecked(true);
    FLbListMotoCode = new QLabel;
    FEditListMotoCode = codeEdit(QStringLiteral("EditListMotoCode"));
    FLbListMotoName = new QLabel;
    FLbListAtoCode = new QLabel;
    FEditListAtoCode = codeEdit(QStringLiteral("EditListAtoCode"));
    FLbListAtoName = new QLabel;
    for (QWidget* w : std::initializer_list<QWidget*>{FLbListMotoCode, FEditListMotoCode, FLbListMotoName,
                                                      FLbListAtoCode, FEditListAtoCode, FLbListAtoName})
        cl->addWidget(w);
    auto* runC = new QPushButton(QStringLiteral("実行"));
    connect(runC, &QPushButton::clicked, this, &TFormDataOperation::ListCodeChangeClick);
    cl->addWidget(runC);
    FListTargetPages->addWidget(cp);
    auto* yp = new QWidget;
    auto* yl = new QHBoxLayout(yp);
    FCmbListCopy = new QComboBox;
    yl->addWidget(new QLabel(QStringLiteral("コピー先費目")));
    yl->addWidget(FCmbListCopy);
    auto* runY = new QPushButton(QStringLiteral("実行"));
    connect(runY, &QPushButton::clicked, this, &TFormDataOperation::ListCopyClick);
    yl->addWidget(runY);
    yl->addStretch();
    FListTargetPages->addWidget(yp);
    v->addWidget(FListTargetPages);

    // The filter and the source of a change offer "すべて"; the two targets do not, because a change
    // or copy needs one definite category to go to. Filling comes before the connections, so it
    // causes no reread.
    fillHimokuCombo(FCbBoxListHimoku, true, true);
    fillHimokuCombo(FCmbListHimokuMoto, true, true);
    fillHimokuCombo(FCmbListHimokuAto, false, true);
    fillHimokuCombo(FCmbListCopy, false, true);
    connect(FCbBoxListHimoku, &QComboBox::currentTextChanged, this, &TFormDataOperation::needList);
    for (QLineEdit* e : {FLbEditOyaName, FLbEditKoName}) connect(e, &QLineEdit::textChanged, this, &TFormDataOperation::needList);
    for (QRadioButton* r : FListLikeIndex) connect(r, &QRadioButton::toggled, this, &TFormDataOperation::needList);
    for (auto [edit, name] : {std::pair{FEditListMotoCode, FLbListMotoName}, std::pair{FEditListAtoCode, FLbListAtoName}}) {
        connect(edit, &QSpinBox::editingFinished, this, [this, edit = edit, name = name] {
            normalizeCode(edit);
            showCodeName(edit, name, true);
        });
        edit->installEventFilter(this);
    }
    connect(FRBListCode, &QRadioButton::toggled, this, [this](bool on) {
        for (QWidget* w : std::initializer_list<QWidget*>{FEditListMotoCode, FLbListMotoCode, FLbListMotoName})
            w->setEnabled(on);
    });
    return page;
}

QWidget* TFormDataOperation::makeSqlPage()
{
    auto* page = new QWidget;
    auto* v = new QVBoxLayout(page);
    v->addWidget(new QLabel(QStringLiteral("SQL分を実行して直接データベースを操作します。")));
    auto* bar = new QMenuBar;
    FMemoSQL = new QPlainTextEdit;
    FMemoSQL->setObjectName(QStringLiteral("MemoSQL"));
    FMemoSQL->setToolTip(QStringLiteral("SQL入力"));
    QMenu* file = bar->addMenu(QStringLiteral("ファイル(&F)"));
    const QString filter = QStringLiteral("テキストファイル (*.txt *.TXT);;すべてのファイル (*)");
    file->addAction(QStringLiteral("開く(&O)..."), this, [this, filter] {
        const QString name = QFileDialog::getOpenFileName(this, {}, QStringLiteral("SQL.txt"), filter);
        QFile f(name);
        // The name is tested first, so a cancelled file dialog ends here without an attempt to
        // open anything. A file that cannot be opened leaves the text in the editor as it was.
        if (name.isEmpty() || !f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
        FMemoSQL->setPlainText(QString::fromUtf8(f.readAll()));
    });
    file->addAction(QStringLiteral("名前を付けて保存(&A)..."), this, [this, filter] {
        const QString name = QFileDialog::getSaveFileName(this, {}, QStringLiteral("SQL.txt"), filter);
        QFile f(name);
        if (name.isEmpty() || !f.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return;
        f.write(FMemoSQL->toPlainText().toUtf8());
    });
    QMenu* edit = bar->addMenu(QStringLiteral("編集(&E)"));
    edit->addAction(QStringLiteral("元に戻す"), FMemoSQL, &QPlainTextEdit::undo);
    edit->addAction(QStringLiteral("切り取り"), FMemoSQL, &QPlainTextEdit::cut);
    edit->addAction(QStringLiteral("コピー"), FMemoSQL, &QPlainTextEdit::copy);
    edit->addAction(QStringLiteral("貼り付け"), FMemoSQL, &QPlainTextEdit::paste);
    edit->addAction(QStringLiteral("削除"), FMemoSQL, [this] { FMemoSQL->textCursor().removeSelectedText(); });
    edit->addAction(QStringLiteral("すべて選択"), FMemoSQL, &QPlainTextEdit::selectAll);
    v->addWidget(bar);
    v->addWidget(FMemoSQL, 1);
    auto* buttons = new QHBoxLayout;
    auto* exec = new QPushButton(QStringLiteral("結果セット『なし』 SQL実行"));
    auto* open = new QPushButton(QStringLiteral("結果セット『あり』 SQL実行"));
    connect(exec, &QPushButton::clicked, this, &TFormDataOperation::SqlExecClick);
    connect(open, &QPushButton::clicked, this, &TFormDataOperation::SqlOpenClick);
    FChkEditable = new QCheckBox(QStringLiteral("編集可能モードで実行する。"));
    FBtnRawData = new QToolButton;
    FBtnRawData->setText(QStringLiteral("生データ表示"));
    FBtnRawData->setCheckable(true);
    FCmbBoxTblList = new QComboBox;
    FCmbBoxTblList->setVisible(false);
    connect(FBtnRawData, &QToolButton::toggled, this, &TFormDataOperation::RawDataToggle);
    // `activated` answers only to the user, not to the filling in RawDataToggle, and it also comes
    // when the same table is picked again, which then reruns the query. The choice replaces the
    // text in the SQL editor.
    connect(FCmbBoxTblList, &QComboBox::activated, this, [this](int index) {
        if (index < 0) return;
        FMemoSQL->setPlainText(QStringLiteral("SELECT *\nFROM ") + FCmbBoxTblList->itemText(index));
        SqlOpenClick();
    });
    for (QWidget* w : std::initializer_list<QWidget*>{exec, open, FChkEditable, FBtnRawData, FCmbBoxTblList})
        buttons->addWidget(w);
    buttons->addStretch();
    v->addLayout(buttons);
    FSrcSql = new TDataSource(&FMod->OriginalSQL, this);
    FDBGridSql = new TMyDBGrid;
    FDBGridSql->setObjectName(QStringLiteral("DBGridSql"));
    FDBGridSql->setToolTip(QStringLiteral("結果セット"));
    FDBGridSql->SetDataSource(FSrcSql);
    setupGrid(*FDBGridSql, false);
    v->addWidget(FDBGridSql, 1);
    auto* info = new QHBoxLayout;
    FLbCountSql = new QLabel;
    FLbEditSql = new QLabel(QStringLiteral("編集不可"));
    FLbEditSql->setAutoFillBackground(true);
    info->addWidget(FLbCountSql);
    info->addWidget(FLbEditSql);
    info->addStretch();
    v->addLayout(info);
    // Runs whenever the result set closes, including through AllClose on a page change, so that
    // the count and edit state of an earlier result do not stay on screen.
    FMod->OriginalSQL.AfterClose = [this](TClientDataSet&) {
        FLbEditSql->setText(QStringLiteral("編集不可"));
        FLbCountSql->clear();
    };
    return page;
}

// ---------------------------------------------------------------------------
// showing, pages, idle

void TFormDataOperation::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Qt sends a show event again when a hidden or minimised window returns. The property lets
    // only the first one through; otherwise each return would jump to the journal page and drop
    // the page in use.
    if (property("zkShown").toBool()) return;
    setProperty("zkShown", true);
    setWindowTitle(QStringLiteral("データ操作 [") + FDatMod.CurrentDataName() + u']');
    // The first page is read here and not in the constructor, so a dialog that was built but not
    // shown has not yet opened the journal.
    PageClick(pgMain);
}

void TFormDataOperation::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    FrBtnHelp->adjustSize();
    // The help button lies in no layout and has to be placed by hand, 4 pixels from the top and
    // right edges. In a window 1100 wide, a button 30 wide starts at x = 1066. Raising it keeps it
    // above the pages.
    FrBtnHelp->move(width() - FrBtnHelp->width() - 4, 4);
    FrBtnHelp->raise();
}

void TFormDataOperation::closeEvent(QCloseEvent* event)
{
    // Stopped before the queries close: a reread still waiting in the timer would otherwise open
    // one again after AllClose.
    FIdle->stop();
    FMod->AllClose();
    QDialog::closeEvent(event);
}

void TFormDataOperation::mousePressEvent(QMouseEvent* event)
{
    if (FHelpMode) {
        // The flag is cleared before the topic opens, so that presses arriving meanwhile are
        // treated as ordinary ones.
        FHelpMode = false;
        ShowHelpAtPoint(this, event->position().toPoint());  // leaves the mode and opens the topic
        // The mode has already been left, so unchecking the button must not report it again
        // through the toggled handler.
        const QSignalBlocker block(FrBtnHelp);
        FrBtnHelp->setChecked(false);
        return;
    }
    QDialog::mousePressEvent(event);
}

bool TFormDataOperation::eventFilter(QObject* watched, QEvent* event)
{

    if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Enter in a code field would otherwise reach the dialog, where it can press a default
        // button and start a bulk change. Both the press and the release are swallowed, and the
        // focus moves on the release.
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            if (event->type() == QEvent::KeyRelease) {
                // Losing the focus makes the source field send editingFinished, which normalises
                // the code and shows its name. Only the two source fields pass the focus on; in a
                // target field Enter has no effect.
                if (watched == FEditMotoCode) FEditAtoCode->setFocus();
                if (watched == FEditListMotoCode) FEditListAtoCode->setFocus();
            }
            return true;  // Enter is swallowed
        }
    }
    return QDialog::eventFilter(watched, event);
}

QAbstractButton* TFormDataOperation::PageButton(TPage page) const
{
    return FPageButtons->button(int(page));
}

void TFormDataOperation::PageClick(TPage page)
{
    FPage = page;
    // Needed when the page is chosen from code, as in showEvent. Setting the check does not send
    // idClicked, so this does not call PageClick again.
    PageButton(page)->setChecked(true);
    // Close first, then refresh the master data, then set up and open the new page: the queries of
    // the page being left do not stay open behind it.
    FMod->AllClose();
    FMod->RefreshMaster();
    switch (page) {
    case pgMain:
        FMod->FMainColName = QStringLiteral("RECDATE");
        FMod->FMainDESC = false;
        PageCntMain->setCurrentWidget(TabMain);
        reloadSiwake(false);
        break;
    case pgHinmei:
    case pgShop:
    case pgPerson: {
        // The three pages follow each other in TPage as their table numbers do: items give 4,
        // shops 5 and persons 4 + 2 = 6.
        FMod->FMastTblMode = TTableNo(4 + (page - pgHinmei));
        FMod->FSortName = QStringLiteral("CODE");
        FMod->FDESC = false;
        // The filter is emptied silently because reloadMast follows below. With the signals on,
        // the same rows would be read a second time by the timer.
        const QSignalBlocker b1(FLbEditName), b2(FLbEditAimai);
        FLbEditName->clear();
        FLbEditAimai->clear();
        static const char* titles[] = {"品名テーブル編集", "店名テーブル編集", "使用者テーブル編集"};
        static const char* words[] = {"品名", "店名", "使用者"};
        const int i = page - pgHinmei;
        FLbMastTitle->setText(QString::fromUtf8(titles[i]));
        FLbTougou->setText(QStringLiteral("この%1コードに統合する").arg(QString::fromUtf8(words[i])));
        FGrpBoxTougou->setTitle(QStringLiteral("抽出された%1を一つにまとめます。").arg(QString::fromUtf8(words[i])));
        reloadMast();
        PageCntMain->setCurrentWidget(TabMaster);
        break;
    }
    case pgHinmeiList:
    case pgShopList: {
        const bool hinmei = page == pgHinmeiList;
        FMod->FSelectListMode = hinmei ? slHinmei : slShop;
        // The pick lists start sorted by three columns at once. This combined name equals no
        // single field, so the first click on a title always counts as a new column; drawSortMark
        // marks the first part only.
        FMod->FSortName = QStringLiteral("HIMOKUCODE,OYACODE,KOCODE");
        FMod->FDESC = false;
        const QSignalBlocker b1(FLbEditOyaName), b2(FLbEditKoName);
        FLbEditOyaName->clear();
        FLbEditKoName->clear();
        FEditListMotoCode->setValue(0);
        FEditListAtoCode->setValue(0);
        FLbListMotoName->clear();
        FLbListAtoName->clear();
        FLbListTitle->setText(hinmei ? QStringLiteral("品名選択肢テーブル編集") : QStringLiteral("店名選択肢テーブル編集"));
        // The same two fields hold item or shop names depending on the page. The labels are set
        // before reloadList, since drawSortMark takes the column titles from them.
        FMod->ListSql.FieldByName(QStringLiteral("OyaName"))
            .SetDisplayLabel(hinmei ? QStringLiteral("親品名") : QStringLiteral("親店名"));
        FMod->ListSql.FieldByName(QStringLiteral("KoName"))
            .SetDisplayLabel(hinmei ? QStringLiteral("子品名") : QStringLiteral("子店名"));
        reloadList();
        PageCntMain->setCurrentWidget(TabSelectList);
        break;
    }
    case pgSQL:
        PageCntMain->setCurrentWidget(TabSQL);
        // This page opens no query by itself; the user starts one. The page is switched first, so
        // the warning appears over the page it speaks of.
        zk::showMessage(kSqlWarning, zk::MsgType::Warning);
        break;
    }
}

void TFormDataOperation::scheduleIdle()
{
    // A running timer is left to finish instead of being restarted, so further changes join the
    // reread already waiting.
    if (!FIdle->isActive()) FIdle->start();
}

void TFormDataOperation::needSiwake()
{
    FNeedSiwakeExec = true;
    scheduleIdle();
}

void TFormDataOperation::needMast()
{
    FNeedMastExec = true;
    scheduleIdle();
}

void TFormDataOperation::needList()
{
    FNeedListExec = true;
    scheduleIdle();
}

void TFormDataOperation::DoIdle()
{
    // A flag counts only while its page is on show. One raised before a page change is dropped
    // below, because PageClick reads a page afresh when it is opened again.
    if (FNeedMastExec && FPage >= pgHinmei && FPage <= pgPerson) reloadMast();
    if (FNeedSiwakeExec && FPage == pgMain) reloadSiwake(false);
    if (FNeedListExec && (FPage == pgHinmeiList || FPage == pgShopList)) reloadList();
    FNeedMastExec = FNeedSiwakeExec = FNeedListExec = false;
}

void TFormDataOperation::drawSortMark(TMyDBGrid& grid, const QString& column, bool desc)
{
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        TDBGridColumn& c = grid.Columns(i);
        zk::ds::TField* f = c.Field();
        // Starts from the field's label, not from the present caption, so the arrow of an earlier
        // sort is not carried along.
        const QString label = f ? f->DisplayLabel() : c.FieldName();
        QFont font = grid.TitleFont();
        // For a combined order only the first part gets the mark: "HIMOKUCODE,OYACODE,KOCODE"
        // marks HIMOKUCODE and leaves the other two plain.
        const bool sorted = c.FieldName().compare(column, Qt::CaseInsensitive) == 0 ||
                            (column.contains(u',') && column.section(u',', 0, 0) == c.FieldName());
        font.setBold(sorted);
        c.SetTitleFont(font);
        c.SetTitleCaption(sorted ? label + (desc ? QStringLiteral(" ↓") : QStringLiteral(" ↑")) : label);
    }
}

// Collects the filter controls into one argument record and has FMod open the journal with it.
// `sortOnly` is true only after a click on a column title, when the conditions are the same and
// just the order differs.
void TFormDataOperation::reloadSiwake(bool sortOnly)
{
    FNeedSiwakeExec = false;
    ++FSiwakeReloads;
    TSiwakeQueryArgs a;
    a.ChangeSortOnly = sortOnly;
    // Both "nothing chosen" (-1) and the entry for everything (0) become 0, which means no
    // condition on that side.
    a.KariCode = qMax(0, currentCode(FCmbKari));
    a.KasiCode = qMax(0, currentCode(FCmbKasi));
    a.StartChecked = FChkStart->isChecked();
    a.EndChecked = FChkEnd->isChecked();
    a.StartDate = FDTPStart->date();
    a.EndDate = FDTPEnd->date();
    a.HinmeiText = FEditHinmei->text();
    a.ShopText = FEditShop->text();
    a.PersonText = FEditPerson->text();
    a.PickUp = FRBPickUp->isChecked();
    a.Conditional = FrBtnTyu->isChecked();
    a.LikeMode = likeIndex(FLikeKouza);
    a.ShowCode = FChkBoxShowCode->isChecked();
    try {
        FMod->OpenSiwakeSql(a);
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    drawSortMark(*FDBGridMain, FMod->FMainColName, FMod->FMainDESC);
    // After a failed open the message has been shown and the data set may be closed, so the count
    // is asked for only while it is active and is 0 otherwise.
    FLbCountMain->setText(QStringLiteral("データ数：　%1件").arg(FMod->SiwakeSql.Active() ? FMod->SiwakeSql.RecordCount() : 0));
}

// The operations reopen their query themselves; the labels follow.
void TFormDataOperation::showCounts()
{
    // A closed data set counts as 0, which lets all three labels be written regardless of the page
    // on show.
    auto count = [](TClientDataSet& ds) {
        return QStringLiteral("データ数：　%1件").arg(ds.Active() ? ds.RecordCount() : 0);
    };
    FLbCountMain->setText(count(FMod->SiwakeSql));
    FLbCountMast->setText(count(FMod->MasterSql));
    FLbCountList->setText(count(FMod->ListSql));
}

void TFormDataOperation::setEditState(QLabel* label, TClientDataSet& ds)
{
    QPalette p = label->palette();
    if (ds.Active() && ds.CanModify()) {
        label->setText(QStringLiteral("編集可能"));
        // The number has its low byte as red: 13565905 splits into red 209, green 255 and blue
        // 206, a light green.
        p.setColor(QPalette::Window, fromBgr(13565905));
    } else {
        label->setText(QStringLiteral("編集不可"));
        // Taken from the dialog's palette, not the label's, which may still hold the colour of the
        // editable state.
        p.setColor(QPalette::Window, palette().color(QPalette::Window));
    }
    label->setPalette(p);
}

void TFormDataOperation::reloadMast()
{
    FNeedMastExec = false;
    // Merging acts on the rows the query shows, so it is offered only while a search text narrows
    // them down. With both fields empty the whole table would be the set to merge.
    const bool filtered = !FLbEditName->text().isEmpty() || !FLbEditAimai->text().isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{FGrpBoxTougou, FLbTougou, FIntEditTougou, FLbTougouName, FBtnTougou})
        w->setEnabled(filtered);
    const int like = likeIndex(FLikeIndex);
    try {
        FMod->SetMastTblSql(FLbEditName->text(), FLbEditAimai->text(), like);
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    TClientDataSet& ds = FMod->MasterSql;
    if (ds.Active()) {
        // Which columns make sense depends on the table: quantity, amount and tax handling for
        // items (4), VISIBLE for persons (6). The bookkeeping columns are hidden for each of them.
        // FindField may return null, as the tables do not need to share these fields.
        const bool item = FMod->FMastTblMode == 4;
        for (const char* n : {"QUANTITY", "GAKU", "ZEIATUKAI"})
            if (zk::ds::TField* f = ds.FindField(QLatin1String(n))) f->SetVisible(item);
        if (zk::ds::TField* f = ds.FindField(QStringLiteral("VISIBLE"))) f->SetVisible(FMod->FMastTblMode == 6);
        for (const char* n : {"DELETED", "SYSTEM", "UPDATEUSER", "UPDATETIME"})
            if (zk::ds::TField* f = ds.FindField(QLatin1String(n))) f->SetVisible(false);
        // Rebuilt after the visibility flags are set, so the new columns follow them. drawSortMark
        // has to come later still, because it writes into the titles of the columns present at
        // that time.
        FDBGridMast->ClearColumns();
        FDBGridMast->AutoVisibleColumns();
    }
    drawSortMark(*FDBGridMast, FMod->FSortName, FMod->FDESC);
    FLbCountMast->setText(QStringLiteral("データ数：　%1件").arg(ds.Active() ? ds.RecordCount() : 0));
    setEditState(FLbEditMast, ds);
}

void TFormDataOperation::reloadList()
{
    FNeedListExec = false;
    const QString text = FCbBoxListHimoku->currentText();
    int index = FCbBoxListHimoku->findText(text);
    // A typed text that names no category closes the list and shows 0 rows, so the rows of the
    // previous category are not taken for its result. An empty text and "すべて" go on to the query
    // with code 0.
    if (!text.isEmpty() && text != kAll && index < 0) {
        FMod->ListSql.Close();
        FLbCountList->setText(QStringLiteral("データ数：　0件"));
        return;
    }
    const int code = index >= 0 ? FCbBoxListHimoku->itemData(index).toInt() : 0;
    const int like = likeIndex(FListLikeIndex);
    FMod->SetSelectListTblSql(text, index, FLbEditKoName->text(), like, FLbEditOyaName->text(), code);
    drawSortMark(*FDBGridList, FMod->FSortName, FMod->FDESC);
    FLbCountList->setText(QStringLiteral("データ数：　%1件").arg(FMod->ListSql.Active() ? FMod->ListSql.RecordCount() : 0));
    setEditState(FLbEditList, FMod->ListSql);
}

void TFormDataOperation::TitleClick(TMyDBGrid& grid, const QString& fieldName)
{
    if (&grid == FDBGridMain) {
        // A click on the current sort column reverses the order, a click on another starts it
        // ascending. As the journal opens by RECDATE ascending, the first click on that title
        // already gives descending.
        if (FMod->FMainColName == fieldName) FMod->FMainDESC = !FMod->FMainDESC;
        else {
            FMod->FMainColName = fieldName;
            FMod->FMainDESC = false;
        }
        reloadSiwake(true);
    } else if (&grid == FDBGridMast || &grid == FDBGridList) {
        // The name tables and pick lists share one pair of sort fields. That works because
        // PageClick sets both anew for each of these pages. The SQL grid has no branch here, so
        // clicks on its titles do nothing.
        if (FMod->FSortName == fieldName) FMod->FDESC = !FMod->FDESC;
        else {
            FMod->FSortName = fieldName;
            FMod->FDESC = false;
        }
        &grid == FDBGridMast ? reloadMast() : reloadList();
    }
}

// ---------------------------------------------------------------------------
// journal operations

void TFormDataOperation::TargetClick(int target)
{
    // Also marks the button when the target is set from code; setChecked does not send idClicked,
    // so the call does not repeat itself.
    FTargetButtons->button(target)->setChecked(true);
    if (target == 0) {
        FMod->FMasterState = TMasterState::msHimoku;
        FTargetPages->setCurrentIndex(0);
    } else if (target <= 3) {
        static const char* words[] = {"品名", "店名", "使用者"};
        // Relies on msHinmei, msShop and msPerson standing next to each other in the enum. Target
        // 3 gives msHinmei + 2, which is msPerson.
        FMod->FMasterState = TMasterState(int(TMasterState::msHinmei) + target - 1);
        const QString w = QString::fromUtf8(words[target - 1]);
        FLbMotoCode->setText(QStringLiteral("変換元　%1コード").arg(w));
        FLbAtoCode->setText(QStringLiteral("変換後　%1コード").arg(w));
        // A code typed for one table means something else in the next, so both fields start over.
        // setValue does not send editingFinished, therefore the name labels are cleared by hand.
        FEditMotoCode->setValue(0);
        FEditAtoCode->setValue(0);
        FLbMotoName->clear();
        FLbAtoName->clear();
        FTargetPages->setCurrentIndex(1);
    } else {
        FMod->FMasterState = target == 4 ? TMasterState::msKingaku : TMasterState::msQuantity;
        FLbKingaku->setText(target == 4 ? QStringLiteral("一括修正金額") : QStringLiteral("一括修正数量"));
        FTargetPages->setCurrentIndex(2);
    }
}

void TFormDataOperation::HimokuChangeClick()
{
    if (FCmbHimokuMoto->currentIndex() < 0 || FCmbHimokuAto->currentIndex() < 0) return;
    const int moto = currentCode(FCmbHimokuMoto);
    const int ato = currentCode(FCmbHimokuAto);
    // The kind of the new category decides which side it may stand on: income (1) only on the
    // credit side, expense (2) only on the debit side, anything else on both. With an income
    // category and "both" chosen, checkKari becomes false, checkKasi stays true and the user is
    // told.
    const int bunrui = GetHimokuBunruiDB(FDatMod, ato);
    const bool income = bunrui == 1, expense = bunrui == 2;
    const bool kariChosen = FTaisyo[0]->isChecked() || FTaisyo[2]->isChecked();
    const bool kasiChosen = FTaisyo[1]->isChecked() || FTaisyo[2]->isChecked();
    const bool checkKari = !income && kariChosen;
    const bool checkKasi = !expense && kasiChosen;
    if (income && kariChosen)
        zk::showMessage(QStringLiteral("収入費目は出金先（貸方）だけに適用されます。"), zk::MsgType::Information);
    else if (expense && kasiChosen)
        zk::showMessage(QStringLiteral("支出費目は入金先（借方）だけに適用されます。"), zk::MsgType::Information);
    // Credit comes before debit in this call. Both are plain bools, so the compiler would not
    // notice a swap.
    FMod->SiwakeHimokuChangeExecute(moto, ato, checkKasi, checkKari);
    showCounts();
}

void TFormDataOperation::normalizeCode(QSpinBox* edit)
{
    edit->setValue(DataOpNormalizedCode(edit->value()));
}

void TFormDataOperation::showCodeName(QSpinBox* edit, QLabel* name, bool listPage)
{
    const int code = edit->value();
    QString text;
    if (code != 0) {
        // The pick-list page decides by its own mode, the journal page by the chosen target; items
        // (4) are the default. FMasterState keeps its value from the journal page, which is why
        // `listPage` is asked first.
        TTableNo table = 4;
        if (listPage) table = FMod->FSelectListMode == slHinmei ? 4 : 5;
        else if (FMod->FMasterState == TMasterState::msShop) table = 5;
        else if (FMod->FMasterState == TMasterState::msPerson) table = 6;
        text = table == 4 ? GetHinmeiName(FDatMod, code) : table == 5 ? GetShopName(FDatMod, code) : GetPersonName(FDatMod, code);
        // The lookup answers an unknown code with a text that begins this way. The label stays
        // empty instead, just as it does for code 0.
        if (text.startsWith(QStringLiteral("不明なコード"))) text.clear();
    }
    name->setText(text);
}

void TFormDataOperation::CodeChangeClick()
{
    // Normalised once more because a value may have come in without editingFinished. After that
    // the test below only separates 0 from usable codes: a source of 50 has become 0 and ends the
    // click without a message. With "すべて" the source is not tested.
    normalizeCode(FEditMotoCode);
    normalizeCode(FEditAtoCode);
    const bool useMoto = FRBCode->isChecked();
    if ((useMoto && FEditMotoCode->value() <= 100) || FEditAtoCode->value() <= 100) return;
    FMod->SiwakeHinmeiShopPersonChangeExecute(FEditMotoCode->value(), FEditAtoCode->value(), useMoto);
    showCounts();
}

void TFormDataOperation::ValueChangeClick()
{
    bool ok = false;
    // Thousands separators are removed first, so "1,200" is read as 1200. An empty field does not
    // convert and leads to the message below.
    const double v = FFltEditKingaku->text().trimmed().replace(u',', QString()).toDouble(&ok);
    if (!ok) {
        zk::showMessage(QStringLiteral("数値を入力してください。"), zk::MsgType::Warning);
        return;
    }
    // The number is passed twice, as quantity and as amount. TargetClick has noted beforehand in
    // FMasterState which of the two is being changed.
    FMod->SiwakeKingakuExecute(v, zk::Currency::fromDouble(v));
    showCounts();
}

// ---------------------------------------------------------------------------
// name tables and pick lists

void TFormDataOperation::MastClearClick()
{
    // Each clear that really changes a text asks for a reread through textChanged; the two
    // requests end in a single reloadMast. The match mode stays as chosen.
    FLbEditName->clear();
    FLbEditAimai->clear();
}

void TFormDataOperation::ListClearClick()
{
    // Only the two name searches are emptied. The category and the match mode remain in force for
    // the reread that follows.
    FLbEditOyaName->clear();
    FLbEditKoName->clear();
}

void TFormDataOperation::TougouClick()
{
    normalizeCode(FIntEditTougou);
    // Without a usable target code nothing is merged, and no message appears.
    if (FIntEditTougou->value() <= 100) return;
    FMod->MasterTougouExecute(FIntEditTougou->value());
    // Reads the page again in full instead of only the counts, which also sets the merge box and
    // the edit label anew.
    reloadMast();
}

void TFormDataOperation::ListTargetClick(int target)
{
    FListTargetButtons->button(target)->setChecked(true);
    if (target == 0) {
        FListTargetPages->setCurrentIndex(0);
    } else if (target <= 2) {
        // Tells FMod which column the next code change is about. The sub-page is the same for
        // parent and child, so the labels are rewritten and the codes typed for the other one are
        // dropped.
        FMod->FOyaKoMode = target == 1 ? okOya : okKo;
        const QString w = target == 1 ? QStringLiteral("親") : QStringLiteral("子");
        FLbListMotoCode->setText(QStringLiteral("変換元　%1コード").arg(w));
        FLbListAtoCode->setText(QStringLiteral("変換後　%1コード").arg(w));
        FEditListMotoCode->setValue(0);
        FEditListAtoCode->setValue(0);
        FLbListMotoName->clear();
        FLbListAtoName->clear();
        FListTargetPages->setCurrentIndex(1);
    } else {
        FListTargetPages->setCurrentIndex(2);
    }
}

void TFormDataOperation::ListHimokuChangeClick()
{
    // The source starts on "すべて" while the target starts empty, so a click does nothing until a
    // target has been chosen.
    if (FCmbListHimokuMoto->currentIndex() < 0 || FCmbListHimokuAto->currentIndex() < 0) return;
    // The last argument says that rows of any category are meant; the source code is 0 in that
    // case.
    FMod->ListHimokuChangeExecute(currentCode(FCmbListHimokuMoto), currentCode(FCmbListHimokuAto),
                                  FCmbListHimokuMoto->currentText() == kAll);
    showCounts();
}

void TFormDataOperation::ListCodeChangeClick()
{
    normalizeCode(FEditListMotoCode);
    normalizeCode(FEditListAtoCode);
    // Same rules as in CodeChangeClick: the target has to be above 100, and the source too unless
    // "すべて" is chosen.
    const bool useMoto = FRBListCode->isChecked();
    if ((useMoto && FEditListMotoCode->value() <= 100) || FEditListAtoCode->value() <= 100) return;
    FMod->ListOyakoChangeExecute(FEditListMotoCode->value(), FEditListAtoCode->value(), useMoto);
    showCounts();
}

void TFormDataOperation::ListCopyClick()
{
    if (FCmbListCopy->currentIndex() < 0) return;
    FMod->ListCopyExecute(currentCode(FCmbListCopy));
    showCounts();
}

// ---------------------------------------------------------------------------
// SQL

void TFormDataOperation::SqlOpenClick()
{
    // Has to be set before opening, because the mode is a property of the coming result set and
    // not of one already open.
    FMod->SetSqlEditable(FChkEditable->isChecked());
    try {
        FMod->SQLOpenDataSet(FMemoSQL->toPlainText());
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    TClientDataSet& ds = FMod->OriginalSQL;
    // Each statement can return other fields, so the old columns go even when opening failed; the
    // grid is then left without columns.
    FDBGridSql->ClearColumns();
    if (ds.Active()) FDBGridSql->AutoVisibleColumns();
    // White shows that the rows can be edited; any other state, including a closed result set,
    // gets the second colour.
    FDBGridSql->SetColor(ds.Active() && ds.CanModify() ? 0xFFFFFF : 15136759);
    FLbCountSql->setText(ds.Active() ? QStringLiteral("データ数：　%1件").arg(ds.RecordCount()) : QString());
    setEditState(FLbEditSql, ds);
}

void TFormDataOperation::SqlExecClick()
{
    try {
        FMod->SQLExecuete(FMemoSQL->toPlainText());
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    // Worked out again after a failure as well, so the label tells the present state of the result
    // set and not that of the last success.
    setEditState(FLbEditSql, FMod->OriginalSQL);
}

void TFormDataOperation::RawDataToggle(bool on)
{
    FCmbBoxTblList->setVisible(on);
    if (!on) return;
    const QSignalBlocker block(FCmbBoxTblList);
    // The list is built anew at each switching on, so tables created or dropped meanwhile by the
    // user's SQL are taken into account. SETTING is not offered.
    FCmbBoxTblList->clear();
    for (const QString& t : zk::db::GetTableNames(FDatMod.MainConnection()))
        if (t != QLatin1String("SETTING")) FCmbBoxTblList->addItem(t);
    // Leaves no table selected, as filling the combo would otherwise preselect the first one
    // although its rows are not on show.
    FCmbBoxTblList->setCurrentIndex(-1);
}

// ---------------------------------------------------------------------------
// print and export

QLabel* TFormDataOperation::CountLabel(TPage page) const
{
    // The three name-table pages share one label and fall under the default branch, the same
    // grouping that currentGrid and currentTitle use.
    switch (page) {
    case pgMain: return FLbCountMain;
    case pgHinmeiList:
    case pgShopList: return FLbCountList;
    case pgSQL: return FLbCountSql;
    default: return FLbCountMast;
    }
}

QLabel* TFormDataOperation::EditStateLabel(TPage page) const
{
    switch (page) {
    case pgHinmeiList:
    case pgShopList: return FLbEditList;
    case pgSQL: return FLbEditSql;
    default: return FLbEditMast;
    }
}

TMyDBGrid* TFormDataOperation::currentGrid() const
{
    switch (FPage) {
    case pgMain: return FDBGridMain;
    case pgHinmeiList:
    case pgShopList: return FDBGridList;
    case pgSQL: return FDBGridSql;
    default: return FDBGridMast;
    }
}

QString TFormDataOperation::currentTitle() const
{
    // Serves as report heading and as sheet name. The list and name pages take the title from the
    // label PageClick wrote, so it names the table currently being edited.
    switch (FPage) {
    case pgMain: return QStringLiteral("家計簿データ一括修正");
    case pgHinmeiList:
    case pgShopList: return FLbListTitle->text();
    case pgSQL: return QStringLiteral("SQL");
    default: return FLbMastTitle->text();
    }
}

void TFormDataOperation::PrintClick()
{
    TMyDBGrid* grid = currentGrid();
    TClientDataSet* ds = grid->DataSet();
    // Nothing is printed from a closed or empty data set; ExcelClick, in contrast, also exports an
    // empty one.
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    const TLrpRepKind kind = FPage == pgMain ? lpOpeMain
                             : FPage == pgSQL ? lpOpeSQL
                             : (FPage == pgHinmeiList || FPage == pgShopList) ? lpOpeList
                                                                               : lpOpeMast;
    auto preview = std::make_unique<TFormLrpPreView>(this, kind, this);
    // Leaves before any report text is set; the unique_ptr frees the preview.
    if (preview->PrinterKitError()) return;
    if (TFrameAutoLightRep* rep = preview->AutoFrame()) {
        rep->ItTitle = currentTitle();
        rep->ItNenGetudo.clear();
        rep->ItKikan.clear();
        rep->ItSubTitle.clear();
    }
    ds->DisableControls();
    // Turns the controls on again however the preview ends, also by an exception. As `on` is
    // declared after `preview`, it is destroyed first, so the grid is connected again before the
    // preview is freed.
    struct On {
        TClientDataSet* ds;
        ~On() { ds->EnableControls(); }
    } on{ds};
    ShowPreview(*preview);
}

void TFormDataOperation::ExcelClick(const QString& fileName)
{
    TMyDBGrid* grid = currentGrid();
    TClientDataSet* ds = grid->DataSet();
    if (!ds || !ds->Active()) return;
    TDBGridExcelExport x;
    x.SetSheetName(currentTitle());
    // The menu passes no name, and then none is set on the exporter. A caller that wants a
    // definite file gives it here.
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    x.SetDBGrid(ds);
    try {
        x.ExportExecute();
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
}

// ---------------------------------------------------------------------------

void InstallDataOperationService(TDatMod& dm)
{
    // The lambda keeps only a reference, so `dm` has to outlive the registered service. The call
    // returns when the dialog has been closed.
    KanriServices().RunDataOperation = [&dm](QWidget* owner) {
        // Freed as soon as it closes, before the screen logs the book in again.
        TFormDataOperation f(dm, owner);
        f.exec();
    };
}
