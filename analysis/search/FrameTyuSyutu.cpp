/*
 * Runs the extraction screen: the controls are copied into FSearch->Settings, turned into SQL that
 * the memos show, and executed only by the start action, which fills the lists and totals. Most
 * condition controls end in DTPStartsChange, which stops at the SQL. The mode switch chooses
 * between the income and expense pair and the transfer list. Memos, grids, sources and views are
 * parallel arrays indexed by TTyuSyutuList. FCreating and FSizingColumns silence handlers while
 * the code itself sets controls or widths. Where datasets are opened, closed or reloaded,
 * setColumns and then ActionsUpdate must follow.
 */
#include "FrameTyuSyutu.h"

#include "BandedGrid.h"
#include "ComMod.h"
#include "CommonState.h"
#include "DBGridTableView.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "DataUtility.h"
#include "DataUtilityHoliday.h"
#include "DatMod.h"
#include "EditMod.h"
#include "ExcelExport.h"
#include "Exceptions.h"
#include "Prompt.h"
#include "FormLrpPreView.h"
#include "FrameAutoLightRep.h"
#include "LrpLayout.h"
#include "FrameRegistry.h"
#include "GridControl.h"
#include "MainForm.h"
#include "MeisaiGridView.h"
#include "ProjectUtil.h"
#include "WaitCursor.h"

#include <QAction>
#include <QActionGroup>
#include <QButtonGroup>
#include <QCalendarWidget>
#include <QTextCharFormat>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

using zk::ds::TClientDataSet;

namespace tyusyututxt {
const QString TyuSection = QStringLiteral("FrameTyuSyutu");
// The names the list's widths are stored under.
QString TyuViewName(TTyuSyutuList list)
{
    // Indexed by the list's enum value, so the order is income, expense, transfer. The names are
    // part of the settings keys; a changed name no longer finds the widths stored before.
    static const char* const names[] = {"GRVMeisaiIri", "GRVMeisaiDeru", "GRVMeisaiKouza"};
    return QString::fromLatin1(names[list]);
}
// The columns of the result grids in their order: band 0, then band 1.
const char* const TyuColumns[] = {"RECDATE",  "KariName", "KasiName", "HinmeiName", "QUANTITY",   "KINGAKU",
                               "ShopName", "PersonName", "BIKOU",  "RESERVED",   "MAXVALUE",   "MINVALUE",
                               "AVGVALUE", "COUNTVALUE", "SUMVALUE"};
// The order counts: makeControls takes entries 0 to 4 for the income row and 5 to 9 for the
// expense row, matching the headings. The last three belong to the transfer panel. DoCreateForm
// and resetComboLists use the box of each name without a null test, so a name added here needs its
// box.
const char* const ComboNames[] = {"CmbIriHimoku",  "CmbIriHinmei",  "CmbIriShop",  "CmbIriPerson",
                                  "CmbIriKouza",   "CmbDeruHimoku", "CmbDeruHinmei", "CmbDeruShop",
                                  "CmbDeruPerson", "CmbDeruKouza",  "CmbKari",     "CmbKasi",
                                  "CmbPerson"};
// An unknown field falls back to its own name. setColumns overrides the caption of the column that
// holds the category.
QString tyuCaption(const QString& field)
{
    static const QHash<QString, QString> c{
        {"RECDATE", "日付"},     {"KariName", "入金先"},  {"KasiName", "出金元"},   {"HinmeiName", "品名"},
        {"QUANTITY", "数量"},    {"KINGAKU", "金額"},     {"ShopName", "店名"},     {"PersonName", "使用者"},
        {"BIKOU", "備考"},       {"RESERVED", "予定"},    {"MAXVALUE", "最高値"},   {"MINVALUE", "最安値"},
        {"AVGVALUE", "平均値"},  {"COUNTVALUE", "件数"},  {"SUMVALUE", "合計"}};
    return c.value(field, field);
}
}  // namespace tyusyututxt

using namespace tyusyututxt;

// Sundays and public holidays turn red, other Saturdays blue; a public holiday on a Saturday is
// red because off is tested first. The remaining days get an empty format, which clears an older
// colour. The loop stops when the month number changes, so it needs no month length: the day after
// 28 February 2023 has month 3, not 2.
void ColourCalendarMonth(QCalendarWidget& cal, int year, int month)
{
    const QDate first(year, month, 1);
    QTextCharFormat red, blue;
    red.setForeground(Qt::red);
    blue.setForeground(Qt::blue);
    for (QDate d = first; d.month() == month; d = d.addDays(1)) {
        const PHoliDayRec h = FindHoliDayRec(d);
        const bool off = (h && h->HoliDayType.Contains(hdPublic)) || d.dayOfWeek() == Qt::Sunday;
        cal.setDateTextFormat(d, off ? red : d.dayOfWeek() == Qt::Saturday ? blue : QTextCharFormat());
    }
}

// One hook for all frames of this class, made on first use. When it is set, PrintResult hands it
// the prepared dialog instead of showing that modally.
std::function<void(QDialog&)>& TFrameTyuSyutu::PreviewHook()
{
    static std::function<void(QDialog&)> hook;
    return hook;
}

TFrameTyuSyutu::TFrameTyuSyutu(TDatMod& dm, QWidget* owner, bool mdiChild)
    : TCommonFrameForm(owner, mdiChild), FDatMod(dm)
{
    setObjectName(QStringLiteral("FrameTyuSyutu"));
    // The search gets the lookup of master codes as a callback. The lambda holds dm by reference,
    // so the data module has to outlive this frame.
    FSearch = std::make_unique<TTyuSyutuSearch>(
        dm.CommonPrv(), [&dm](TTableNo t, const QString& n) { return GetMasterCodeByName(dm, t, n); });
}

// FSearch is a member and goes before the child objects do, so the sources are cut off while its
// datasets still exist. The null test covers a frame whose controls were never made.
TFrameTyuSyutu::~TFrameTyuSyutu()
{
    // The grids read the datasets until they go.
    for (TDataSource* s : FSource)
        if (s) s->SetDataSet(nullptr);
}

void TFrameTyuSyutu::SetIniSection() { SetIniSectionName(TyuSection); }

QComboBox* TFrameTyuSyutu::Combo(const QString& name) const { return findChild<QComboBox*>(name); }
QAction* TFrameTyuSyutu::Act(const QString& name) const { return findChild<QAction*>(name); }

// FCreating holds DTPStartsChange back while dates and boxes receive their first values, since
// readSettings needs all controls to exist. It also keeps SetSyusiMode from building the columns,
// which the call below it does once.
void TFrameTyuSyutu::DoCreateForm()
{
    FCreating = true;
    TCommonFrameForm::DoCreateForm();
    // Amounts show without the currency symbol, as everywhere in the run.
    makeControls();
    const int year = QDate::currentDate().year();
    // The period starts as the whole current year: in 2024 it runs from 2024/01/01 to 2024/12/31.
    FDTPStart->setDate(QDate(year, 1, 1));
    FDTPEnd->setDate(QDate(year, 12, 31));
    for (const char* n : ComboNames) initCombo(Combo(QString::fromLatin1(n)));
    SetSyusiMode(true);
    setColumns();
    FCreating = false;
}

// Leaves the single entry for "all" with code 0. The property zkTag records which category code
// the list was filled for; -1 means not filled yet, so CmbDropDown fills it at first use.
void TFrameTyuSyutu::initCombo(QComboBox* combo)
{
    combo->clear();
    combo->addItem(TyuSyutuAll, 0);
    combo->setCurrentIndex(0);
    combo->setProperty("zkTag", -1);
}

// Builds the frame from top to bottom: toolbar, conditions, run panel, results, menus. Many object
// names set here are looked up elsewhere through Act, Combo or findChild, so a name can only be
// changed together with those places.
void TFrameTyuSyutu::makeControls()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(2, 2, 2, 2);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    auto* group = new QActionGroup(this);
    FActSyusi = bar->addAction(QStringLiteral("収支"));
    FActSyusi->setObjectName(QStringLiteral("ActSyusi"));
    FActKouza = bar->addAction(QStringLiteral("振替"));
    FActKouza->setObjectName(QStringLiteral("ActKouza"));
    // triggered comes from the user's choice and not from setChecked, so SetSyusiMode can set both
    // checks itself without being called again.
    for (QAction* a : {FActSyusi, FActKouza}) {
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this] { SetSyusiMode(FActSyusi->isChecked()); });
    }
    FActSyusi->setChecked(true);
    root->addWidget(bar);

    auto* top = new QHBoxLayout;
    root->addLayout(top);
    // The period and the two radio groups.
    auto* period = new QGridLayout;
    FDTPStartCh = new QCheckBox(QStringLiteral("開始日"), this);
    FDTPEndCh = new QCheckBox(QStringLiteral("終了日"), this);
    FDTPStart = new QDateEdit(this);
    FDTPEnd = new QDateEdit(this);
    for (QDateEdit* d : {FDTPStart, FDTPEnd}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("yyyy/MM/dd"));
        d->installEventFilter(this);
        connect(d, &QDateEdit::dateChanged, this, [this] { DTPStartsChange(); });
        if (QCalendarWidget* cal = d->calendarWidget()) {
            // Colours the page shown now; further pages are coloured when the user turns to them.
            // The calendar is the context object of the connection, which therefore ends with it.
            ColourCalendarMonth(*cal, cal->yearShown(), cal->monthShown());
            connect(cal, &QCalendarWidget::currentPageChanged, cal,
                    [cal](int y, int m) { ColourCalendarMonth(*cal, y, m); });
        }
    }
    for (QCheckBox* c : {FDTPStartCh, FDTPEndCh}) {
        c->setChecked(true);
        // One handler for both boxes. An unticked box disables its date, and readSettings then
        // passes a null date for that end of the period.
        connect(c, &QCheckBox::toggled, this, [this] {
            FDTPStart->setEnabled(FDTPStartCh->isChecked());
            FDTPEnd->setEnabled(FDTPEndCh->isChecked());
            DTPStartsChange();
        });
    }
    period->addWidget(FDTPStartCh, 0, 0);
    period->addWidget(FDTPStart, 0, 1);
    period->addWidget(FDTPEndCh, 1, 0);
    period->addWidget(FDTPEnd, 1, 1);
    top->addLayout(period);
    // Builds a titled row of radio buttons whose ids are their positions. readSettings casts the
    // checked id straight to TTyuSyutuNext or TTyuSyutuLike, so the order of the captions has to
    // follow those enums. idClicked reports clicks only; the first button is checked without
    // calling the handler.
    const auto radios = [this](const QString& title, const QStringList& items, QButtonGroup*& groupOut) {
        auto* box = new QGroupBox(title, this);
        box->setToolTip(QStringLiteral("どんな組み合わせでもデータの重複はありません。"));
        auto* l = new QHBoxLayout(box);
        groupOut = new QButtonGroup(box);
        for (int i = 0; i < items.size(); ++i) {
            auto* r = new QRadioButton(items[i], box);
            groupOut->addButton(r, i);
            l->addWidget(r);
        }
        groupOut->button(0)->setChecked(true);
        connect(groupOut, &QButtonGroup::idClicked, this, [this] { DTPStartsChange(); });
        return box;
    };
    auto* radioCol = new QVBoxLayout;
    radioCol->addWidget(radios(QStringLiteral("次の抽出は"),
                               {QStringLiteral("新規に始める"), QStringLiteral("結果に加える"), QStringLiteral("結果を絞り込む")},
                               FRGNext));
    radioCol->addWidget(radios(QStringLiteral("あいまい抽出"),
                               {QStringLiteral("しない"), QStringLiteral("～始める"), QStringLiteral("～を含む")}, FRGLike));
    top->addLayout(radioCol);

    // The income/expense condition rows.
    const auto combo = [this](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setMaxVisibleItems(20);
        c->setMinimumWidth(110);
        c->installEventFilter(this);
        connect(c, &QComboBox::currentTextChanged, this, [this] { DTPStartsChange(); });
        return c;
    };
    // Each pair sits in a panel of its own, because radio buttons exclude each other within one
    // parent. Only the first button is kept and connected: the other is its opposite, so one
    // signal per switch is enough.
    const auto pickPair = [this](QWidget* parent, const char* panel, QRadioButton*& pick) {
        auto* p = new QWidget(parent);
        p->setObjectName(QString::fromLatin1(panel));
        p->setAutoFillBackground(true);
        auto* l = new QHBoxLayout(p);
        l->setContentsMargins(2, 0, 2, 0);
        pick = new QRadioButton(QStringLiteral("選ぶ"), p);
        auto* no = new QRadioButton(QStringLiteral("除く"), p);
        pick->setChecked(true);
        l->addWidget(pick);
        l->addWidget(no);
        connect(pick, &QRadioButton::toggled, this, [this] { DTPStartsChange(); });
        return p;
    };
    FPnlSyusiJyouken = new QWidget(this);
    FPnlSyusiJyouken->setObjectName(QStringLiteral("PnlSyusiJyouken"));
    FPnlSyusiJyouken->setAutoFillBackground(true);
    auto* g = new QGridLayout(FPnlSyusiJyouken);
    const QStringList heads{QStringLiteral("費目"), QStringLiteral("品名"), QStringLiteral("店名"), QStringLiteral("使用者"),
                            QStringLiteral("口座・費目"), QStringLiteral("左の条件のデータを")};
    // Shifted by one, as column 0 holds the titles of the two rows.
    for (int i = 0; i < heads.size(); ++i) g->addWidget(new QLabel(heads[i], FPnlSyusiJyouken), 0, i + 1);
    g->addWidget(new QLabel(QStringLiteral("収入"), FPnlSyusiJyouken), 1, 0);
    g->addWidget(new QLabel(QStringLiteral("支出"), FPnlSyusiJyouken), 2, 0);
    // Fills both rows column by column: i = 2 places CmbIriShop (entry 2) above CmbDeruShop (entry
    // 7), both under the shop heading.
    for (int i = 0; i < 5; ++i) {
        g->addWidget(combo(ComboNames[i]), 1, i + 1);
        g->addWidget(combo(ComboNames[5 + i]), 2, i + 1);
    }
    g->addWidget(pickPair(FPnlSyusiJyouken, "PnlIriJyouken", FPick[tlIriList]), 1, 6);
    g->addWidget(pickPair(FPnlSyusiJyouken, "PnlDeruJyouken", FPick[tlDeruList]), 2, 6);
    top->addWidget(FPnlSyusiJyouken);

    // The transfer conditions, in the same place.
    FPnlHuriJyouken = new QWidget(this);
    FPnlHuriJyouken->setObjectName(QStringLiteral("PnlHuriJyouken"));
    FPnlHuriJyouken->setAutoFillBackground(true);
    auto* h = new QGridLayout(FPnlHuriJyouken);
    h->addWidget(new QLabel(QStringLiteral("入金先（借方）"), FPnlHuriJyouken), 0, 0);
    h->addWidget(new QLabel(QStringLiteral("出金元（貸方）"), FPnlHuriJyouken), 0, 1);
    h->addWidget(new QLabel(QStringLiteral("品名"), FPnlHuriJyouken), 0, 2);
    h->addWidget(new QLabel(QStringLiteral("店名"), FPnlHuriJyouken), 0, 3);
    h->addWidget(new QLabel(QStringLiteral("使用者"), FPnlHuriJyouken), 0, 4);
    h->addWidget(combo("CmbKari"), 1, 0);
    h->addWidget(combo("CmbKasi"), 1, 1);
    FEditHinmei = new QLineEdit(FPnlHuriJyouken);
    FEditShop = new QLineEdit(FPnlHuriJyouken);
    for (QLineEdit* e : {FEditHinmei, FEditShop}) connect(e, &QLineEdit::textChanged, this, [this] { DTPStartsChange(); });
    h->addWidget(FEditHinmei, 1, 2);
    h->addWidget(FEditShop, 1, 3);
    h->addWidget(combo("CmbPerson"), 1, 4);
    h->addWidget(pickPair(FPnlHuriJyouken, "PnlKouzaJyouken", FPick[tlKouzaList]), 1, 5);
    h->addWidget(new QLabel(QStringLiteral("品名、店名ですべて選択する場合は空欄にしてください。"), FPnlHuriJyouken), 2, 0, 1, 6);
    top->addWidget(FPnlHuriJyouken);
    top->addStretch();

    // Left: the run, totals and switches; right: the results.
    auto* body = new QHBoxLayout;
    root->addLayout(body, 1);
    FPnlInfo = new QWidget(this);
    FPnlInfo->setObjectName(QStringLiteral("PnlInfo"));
    auto* left = new QVBoxLayout(FPnlInfo);
    left->setContentsMargins(0, 0, 0, 0);
    auto* exec = new QPushButton(QStringLiteral("抽出開始"), this);
    exec->setObjectName(QStringLiteral("FrBtnExecute"));
    auto* actExec = new QAction(QStringLiteral("抽出開始"), this);
    actExec->setObjectName(QStringLiteral("ActSelectExec"));
    connect(actExec, &QAction::triggered, this, [this] { ActSelectExecExecute(); });
    // The button just triggers the action, so both ways of starting share one handler.
    connect(exec, &QPushButton::clicked, actExec, &QAction::trigger);
    left->addWidget(exec);
    auto* info = new QGridLayout;
    const QStringList totals{QStringLiteral("収入合計"), QStringLiteral("支出合計"), QStringLiteral("収入－支出"),
                             QStringLiteral("合計")};
    // Fields 0 to 2 are income, expense and their difference, field 3 is the transfer total;
    // SetSyusiMode and showTotals rely on these numbers. The label of field 3 is kept because
    // SetSyusiMode shows and hides it.
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(totals[i], this);
        FGoukei[size_t(i)] = new QLineEdit(this);
        FGoukei[size_t(i)]->setReadOnly(true);
        FGoukei[size_t(i)]->setAlignment(Qt::AlignRight);
        info->addWidget(l, i, 0);
        info->addWidget(FGoukei[size_t(i)], i, 1);
        if (i == 3) FLbKouzaGoukei = l;
    }
    left->addLayout(info);
    FChkQuantity = new QCheckBox(QStringLiteral("単価換算を行う"), this);
    left->addWidget(FChkQuantity);
    auto* unit = new QGroupBox(QStringLiteral("換算単位"), this);
    unit->setObjectName(QStringLiteral("RdGrpQuantity"));
    auto* ul = new QVBoxLayout(unit);
    FRdGrpQuantity = new QButtonGroup(unit);
    // The ids are read back in readSettings: 1 means per 100 units, anything else per single unit.
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(i == 0 ? QStringLiteral("1単位あたり") : QStringLiteral("100単位あたり"), unit);
        FRdGrpQuantity->addButton(r, i);
        ul->addWidget(r);
    }
    FRdGrpQuantity->button(0)->setChecked(true);
    unit->setEnabled(false);
    left->addWidget(unit);
    // The unit can be chosen only while the conversion is on. Either change ends in
    // ChkBoxQuantityClick.
    connect(FChkQuantity, &QCheckBox::toggled, this, [this, unit](bool on) {
        unit->setEnabled(on);
        ChkBoxQuantityClick();
    });
    connect(FRdGrpQuantity, &QButtonGroup::idClicked, this, [this] { ChkBoxQuantityClick(); });
    FChkTakane = new QCheckBox(QStringLiteral("高値安値検索"), this);
    FChkShop = new QCheckBox(QStringLiteral("店名で分類"), this);
    // Grouping by shop refines the high and low search, so ChkBoxTakaneClick enables it together
    // with that box.
    FChkShop->setEnabled(false);
    left->addWidget(FChkTakane);
    left->addWidget(FChkShop);
    connect(FChkTakane, &QCheckBox::toggled, this, [this] { ChkBoxTakaneClick(); });
    connect(FChkShop, &QCheckBox::toggled, this, [this] { ChkBoxTakaneClick(); });
    const char* const sqlLabels[] = {"LbShowIriSQL", "LbShowDeruSQL", "LbShowHuriSQL"};
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(QStringLiteral("SQL表示"), this);
        b->setObjectName(QString::fromLatin1(sqlLabels[i]));
        b->setFlat(true);
        // The state is read at the moment of the click, which makes the button a toggle for its
        // memo.
        connect(b, &QPushButton::clicked, this, [this, i] {
            ShowMemo(TTyuSyutuList(i), !FMemo[size_t(i)]->isVisible());
        });
        left->addWidget(b);
        if (i == 2) FLbShowHuriSQL = b;
    }
    auto* jump = new QPushButton(QStringLiteral("ジャンプ"), this);
    jump->setObjectName(QStringLiteral("cxButton1"));
    auto* actJump = new QAction(QStringLiteral("ジャンプ"), this);
    actJump->setObjectName(QStringLiteral("ActJump"));
    connect(actJump, &QAction::triggered, this, [this] { ActJumpExecute(); });
    connect(jump, &QPushButton::clicked, actJump, &QAction::trigger);
    // A push button does not follow an action by itself. ActionsUpdate enables or disables the
    // action, and this copies the state to the button.
    connect(actJump, &QAction::changed, jump, [jump, actJump] { jump->setEnabled(actJump->isEnabled()); });
    left->addWidget(jump);
    left->addStretch();
    body->addWidget(FPnlInfo);

    // Builds one result list and fills its slot in the memo, grid, source and view arrays. The
    // splitter it returns holds the hidden SQL memo on the left and the grid on the right, which
    // takes the extra width.
    const auto resultPane = [this](TTyuSyutuList list, const char* grid, const char* memo) {
        auto* split = new QSplitter(Qt::Horizontal, this);
        FMemo[list] = new QPlainTextEdit(split);
        FMemo[list]->setObjectName(QString::fromLatin1(memo));
        FMemo[list]->setReadOnly(true);
        FMemo[list]->hide();
        FGrid[list] = new TMyDBGrid(split);
        FGrid[list]->setObjectName(QString::fromLatin1(grid));
        // The main window's export menus, which the three "明細出力" open,
        // write these lists in the order of those menus.
        if (list == tlIriList) SetExportGrid1(FGrid[list]);
        else if (list == tlDeruList) SetExportGrid2(FGrid[list]);
        else SetExportGrid3(FGrid[list]);
        FGrid[list]->SetOptions(FGrid[list]->Options() & ~TDBGridOptions(dgEditing));
        // Lets eventFilter see the focus arrive and remember this list as the one to jump from.
        FGrid[list]->installEventFilter(this);
        // The grid starts on the detail dataset; setColumns later points the same source at
        // Result(list).
        FSource[list] = new TDataSource(&FSearch->Detail(list), this);
        FGrid[list]->SetDataSource(FSource[list]);
        FView[list] = std::make_unique<TDBGridTableView>(*FGrid[list]);
        // A day's lines show their date once; scheduled lines, weekends,
        // holidays and negative amounts take the line grids' colours.
        FGrid[list]->OnDrawColumnCell = [](TMyDBGrid& g, QPainter& p, const QRect& rect, int column,
                                           TDBGridColumn& c, TGridDrawState state) {
            DrawReservedContentCell(g, p, rect, column, c, state);
        };
        // A date is drawn once for the lines of a day, so a line's look depends on its neighbours;
        // after scrolling the whole viewport is painted again.
        FGrid[list]->OnTopLeftChanged = [](TMyDBGrid& g) { g.viewport()->update(); };
        // A width the user drags is kept for the next time.
        FGrid[list]->OnColumnResized = [this, list](TMyDBGrid& g, int column) {
            // The code resizes columns too, in defaultWidths and LoadColumnWidths. The flag keeps
            // those widths from being stored as if the user had dragged them.
            if (FSizingColumns) return;
            TMeisaiFieldGridView view(g, TyuViewName(list));
            TSettingsWidthStore store(FormSettings());
            SaveColumnWidth(TyuSection, view, column, store);
        };
        split->setStretchFactor(1, 1);
        return split;
    };
    FPnlSyuSi = new QSplitter(Qt::Vertical, this);
    FPnlSyuSi->setObjectName(QStringLiteral("PnlSyuSi"));
    static_cast<QSplitter*>(FPnlSyuSi)->addWidget(resultPane(tlIriList, "GRMeisaiIri", "MemoIriSQL"));
    static_cast<QSplitter*>(FPnlSyuSi)->addWidget(resultPane(tlDeruList, "GRMeisaiDeru", "MemoDeruSQL"));
    FPnlHuriMeisai = resultPane(tlKouzaList, "GRMeisaiKouza", "MemoKouzaSQL");
    FPnlHuriMeisai->setObjectName(QStringLiteral("PnlHuriMeisai"));
    body->addWidget(FPnlSyuSi, 1);
    body->addWidget(FPnlHuriMeisai, 1);

    // Print and export.
    struct ActDef {
        const char* name;
        const char* caption;
        int list;
        bool print;
    };
    // The list numbers are TTyuSyutuList values. The names must match the tables in ActionsUpdate,
    // which skips a name it cannot find and would leave such an action enabled without rows.
    const ActDef acts[] = {{"ActPrintIri", "収入を印刷", 0, true},           {"ActPrintDeru", "支出を印刷", 1, true},
                           {"ActPrintKouza", "振替を印刷", 2, true},         {"ActMeiseiExcelIri", "収入をエクセルへ", 0, false},
                           {"ActMeiseiExcelDeru", "支出をエクセルへ", 1, false}, {"ActMeiseiExcelKouza", "振替をエクセルへ", 2, false}};
    FPopupDeru = new QMenu(this);
    FPopupKouza = new QMenu(this);
    for (const ActDef& d : acts) {
        auto* a = new QAction(QString::fromUtf8(d.caption), this);
        a->setObjectName(QString::fromLatin1(d.name));
        const auto list = TTyuSyutuList(d.list);
        if (d.print)
            connect(a, &QAction::triggered, this, [this, list] { PrintResult(list); });
        else
            connect(a, &QAction::triggered, this, [this, list] { ExportResult(list); });
    }
    // The actions are fetched by name, so the loop above has to have created them.
    FPopupDeru->addAction(Act(QStringLiteral("ActPrintIri")));
    FPopupDeru->addAction(Act(QStringLiteral("ActPrintDeru")));
    FPopupDeru->addSeparator();
    FPopupDeru->addAction(Act(QStringLiteral("ActMeiseiExcelIri")));
    FPopupDeru->addAction(Act(QStringLiteral("ActMeiseiExcelDeru")));
    FPopupKouza->addAction(Act(QStringLiteral("ActPrintKouza")));
    FPopupKouza->addSeparator();
    FPopupKouza->addAction(Act(QStringLiteral("ActMeiseiExcelKouza")));
    const char* const outputs[] = {"収入明細出力", "支出明細出力", "口座明細出力"};
    for (int i = 0; i < 3; ++i) {
        auto* a = new QAction(QString::fromUtf8(outputs[i]), this);
        // Composes the name ActionsUpdate looks for: i = 1 gives ActMeisaiOutPutDeru.
        a->setObjectName(QStringLiteral("ActMeisaiOutPut") + QStringList{"Iri", "Deru", "Kouza"}[i]);
        // Each list has its own export menu. If there is none, the entry is still added, only
        // without a submenu.
        if (QMenu* m = i == 0 ? ExportPopup1() : i == 1 ? ExportPopup2() : ExportPopup3()) a->setMenu(m);
        (i < 2 ? FPopupDeru : FPopupKouza)->addAction(a);
    }
}

void TFrameTyuSyutu::SkinChanged(const TSkinInfo& skin)
{
    TCommonFrameForm::SkinChanged(skin);
    if (!FPnlInfo) return;  // before the set-up
    // Sets the background through the palette. Automatic filling is switched on as well, since a
    // plain child widget does not paint its window colour otherwise.
    const auto fill = [](QWidget* w, const QColor& c) {
        if (!w) return;
        QPalette p = w->palette();
        p.setColor(QPalette::Window, c);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    // The screen's colour is the look's content colour.
    const QColor content = ToQColor(TColor(skin.ContentColor));
    fill(findChild<QWidget*>(QStringLiteral("RdGrpQuantity")), content);
    for (TMyDBGrid* g : FGrid) TcxGridControl::SetGridLookAndFeel(*g);
    fill(FPnlInfo, content);
    // The condition panels: fixed pastels on light looks, the skin's header colours on dark ones.
    const TComMod* look = TComMod::Instance();
    const TSkinPainter* painter = skin.HasPainter && look ? look->GetPainter() : nullptr;
    // A missing painter counts as light. The two lines below read the painter only when light is
    // false, so the pointer is never followed when it is null.
    const bool light = LightSkin || !painter;
    const QColor syusi = ToQColor(light ? TColor(0xF0DCD9) : painter->HeaderBackground);
    const QColor row = ToQColor(light ? TColor(0xD7D5D5) : painter->Header);
    fill(FPnlSyusiJyouken, syusi);
    fill(FPnlHuriJyouken, syusi);
    for (const char* name : {"PnlIriJyouken", "PnlDeruJyouken", "PnlKouzaJyouken"})
        fill(findChild<QWidget*>(QLatin1String(name)), row);
    if (auto* bar = findChild<QToolBar*>(QStringLiteral("dxBarManager1Bar1")))
        SetToolBarLook(*bar, skin.DarkSkin, skin.ContentColor);
}

// Sees events before the watched widget does. Focus on a grid makes its list the active one, and
// FActiveList keeps that value when the focus moves on, so a click on the jump button still refers
// to it. A press or key on a box fills its list before the box reacts. The event then goes on to
// the base class in every case.
bool TFrameTyuSyutu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        for (int i = 0; i < 3; ++i)
            if (watched == FGrid[size_t(i)]) {
                FActiveList = i;
                ActionsUpdate();
            }
    }
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress) {
        if (auto* c = qobject_cast<QComboBox*>(watched)) CmbDropDown(c);
    }
    return TCommonFrameForm::eventFilter(watched, event);
}

// Copies the controls into the search settings, except SyusiMode, which SetSyusiMode sets. The
// methods here call it before MakeSql or Reload, so that the SQL follows what the screen shows.
void TFrameTyuSyutu::readSettings()
{
    TTyuSyutuSettings& s = FSearch->Settings;
    // An unticked end becomes a null date; with only the start ticked the period has no last day.
    s.StartDate = FDTPStartCh->isChecked() ? FDTPStart->date() : QDate();
    s.EndDate = FDTPEndCh->isChecked() ? FDTPEnd->date() : QDate();
    s.Next = TTyuSyutuNext(FRGNext->checkedId());
    s.Like = TTyuSyutuLike(FRGLike->checkedId());
    const auto text = [this](const char* n) { return Combo(QString::fromLatin1(n))->currentText(); };
    s.Iri = {text("CmbIriHimoku"), text("CmbIriHinmei"), text("CmbIriShop"), text("CmbIriPerson"), text("CmbIriKouza"),
             tkIri, FPick[tlIriList]->isChecked()};
    s.Deru = {text("CmbDeruHimoku"), text("CmbDeruHinmei"), text("CmbDeruShop"), text("CmbDeruPerson"),
              text("CmbDeruKouza"), tkDeru, FPick[tlDeruList]->isChecked()};
    // The transfer row uses the same structure as the other two: CmbKari takes the category's
    // place and CmbKasi the last text's, so the order differs from that of the panel.
    s.Kouza = {text("CmbKari"), FEditHinmei->text(), FEditShop->text(), text("CmbPerson"), text("CmbKasi"), tkHuri,
               FPick[tlKouzaList]->isChecked()};
    s.Takane = FChkTakane->isChecked();
    // isHidden asks for the box's own flag, which setShopCheckVisible sets. isVisible would also
    // be false while the whole frame is not on screen and would then drop the grouping.
    s.ByShop = FChkShop->isChecked() && !FChkShop->isHidden();
    // The switch comes before the unit: while it is off the result is ttNone whatever unit is
    // checked.
    s.Tanka = !FChkQuantity->isChecked() ? ttNone : FRdGrpQuantity->checkedId() == 1 ? ttPer100 : ttPer1;
    s.IncludeReserved = CommonState().IncludeReseved();
}

void TFrameTyuSyutu::showSql()
{
    for (int i = 0; i < 3; ++i) {
        QPlainTextEdit* m = FMemo[size_t(i)];
        // Cleared first, so a list without a statement shows an empty memo and not its former
        // text.
        m->clear();
        const TTyuSyutuStatement& s = FSearch->Sql(TTyuSyutuList(i));
        if (!s.IsEmpty()) m->setPlainText(s.Lines.join(u'\n'));
    }
}

// Common end of the condition controls. It renews the settings, the statements and the memos but
// opens no result; that waits for ActSelectExecExecute.
void TFrameTyuSyutu::DTPStartsChange()
{
    if (FCreating) return;
    readSettings();
    FSearch->MakeSql(false);
    showSql();
}

// Writes only the fields the present mode shows; those of the other mode keep their text.
void TFrameTyuSyutu::showTotals()
{
    if (FSearch->Settings.SyusiMode) {
        FGoukei[0]->setText(GakuToStr(FSearch->Goukei(tlIriList)));
        FGoukei[1]->setText(GakuToStr(FSearch->Goukei(tlDeruList)));
        FGoukei[2]->setText(GakuToStr(FSearch->Syusi()));
    } else {
        FGoukei[3]->setText(GakuToStr(FSearch->Goukei(tlKouzaList)));
    }
}

void TFrameTyuSyutu::ActSelectExecExecute()
{
    TWaitCursor wait;
    readSettings();
    // SetSyusiMode clears the statements, so after a mode switch they are made here just before
    // the run. One list is tested for the mode: income for the pair, otherwise the transfer list.
    if (FSearch->Sql(FSearch->Settings.SyusiMode ? tlIriList : tlKouzaList).IsEmpty()) {
        FSearch->MakeSql(false);
        showSql();
    }
    try {
        if (FSearch->Settings.SyusiMode) {
            // Each total is written directly after its list has opened, and the difference last
            // because it needs both. If the expense list throws, the new income total is already
            // shown while expense and difference keep their former text.
            FSearch->OpenResult(tlIriList);
            FGoukei[0]->setText(GakuToStr(FSearch->Goukei(tlIriList)));
            FSearch->OpenResult(tlDeruList);
            FGoukei[1]->setText(GakuToStr(FSearch->Goukei(tlDeruList)));
            FGoukei[2]->setText(GakuToStr(FSearch->Syusi()));
        } else {
            FSearch->OpenResult(tlKouzaList);
            FGoukei[3]->setText(GakuToStr(FSearch->Goukei(tlKouzaList)));
        }
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
    // Also reached after a reported error, so that columns and actions fit whatever is open now.
    setColumns();
    ActionsUpdate();
}

// This switch exchanges the columns themselves: dates and amounts against highest, lowest,
// average, count and sum. The open results are therefore closed first; then settings, SQL, columns
// and actions are brought in line in that order.
void TFrameTyuSyutu::ChkBoxTakaneClick()
{
    FSearch->CloseAll();
    FChkShop->setEnabled(FChkTakane->isChecked());
    readSettings();
    FSearch->MakeSql(true);
    showSql();
    setColumns();
    ActionsUpdate();
}

// The conversion does not affect which columns setColumns shows, so unlike ChkBoxTakaneClick this
// leaves lists and columns alone and renews only the SQL.
void TFrameTyuSyutu::ChkBoxQuantityClick()
{
    readSettings();
    FSearch->MakeSql(true);
    showSql();
}

// For the income and expense pair it is enough that one of the two uses shops. Entry 3 is the
// usage of the transfer list, as in setColumns. readSettings ignores the box's tick while it is
// hidden.
void TFrameTyuSyutu::setShopCheckVisible()
{
    const TUseFields& u = CommonState().UseFields();
    const bool shop = FSearch->Settings.SyusiMode ? (u[ssIri].Shop || u[ssDeru].Shop) : u[3].Shop;
    FChkShop->setVisible(shop);
}

// Switches the whole screen between the two modes. The setting comes first because
// setShopCheckVisible and setColumns read it. Statements and memos are emptied, and
// ActSelectExecExecute takes an empty statement as the sign to build new ones. Calling it with the
// mode already set is fine; Reload does so to refresh the visible parts.
void TFrameTyuSyutu::SetSyusiMode(bool Mode)
{
    FSearch->Settings.SyusiMode = Mode;
    FActSyusi->setChecked(Mode);
    FActKouza->setChecked(!Mode);
    setShopCheckVisible();
    FSearch->ClearSql();
    for (QPlainTextEdit* m : FMemo) m->clear();
    FPnlSyusiJyouken->setVisible(Mode);
    FPnlSyuSi->setVisible(Mode);
    for (int i = 0; i < 3; ++i) FGoukei[size_t(i)]->setVisible(Mode);
    FPnlHuriJyouken->setVisible(!Mode);
    FPnlHuriMeisai->setVisible(!Mode);
    FLbKouzaGoukei->setVisible(!Mode);
    FGoukei[3]->setVisible(!Mode);
    FLbShowHuriSQL->setVisible(!Mode);
    for (const char* n : {"LbShowIriSQL", "LbShowDeruSQL"})
        if (auto* b = findChild<QPushButton*>(QString::fromLatin1(n))) b->setVisible(Mode);
    // During creation DoCreateForm calls setColumns itself, after this method.
    if (!FCreating) setColumns();
}

void TFrameTyuSyutu::ShowMemo(TTyuSyutuList list, bool show) { FMemo[list]->setVisible(show); }

// The columns each view shows for the mode and the book's field usage.
void TFrameTyuSyutu::setColumns()
{
    // Each list is rebuilt from nothing: choose the fields, add their columns, compute default
    // widths, then load the stored ones over them.
    const bool takane = FSearch->Settings.Takane;
    const bool reserved = CommonState().IncludeReseved();
    const TUseFields& u = CommonState().UseFields();
    // The three lists' widths reach the settings file in one write.
    TRegistryWriteBatch batch(FormSettings());
    for (int i = 0; i < 3; ++i) {
        const auto list = TTyuSyutuList(i);
        // Set before the columns are added, because col.Field() below looks the field up in this
        // dataset to label it.
        FSource[list]->SetDataSet(&FSearch->Result(list));
        const TUseField& use = u[size_t(i == 0 ? ssIri : i == 1 ? ssDeru : 3)];
        QSet<QString> shown;
        if (takane) {
            // The high and low search shows figures per item in place of single lines, so date,
            // amount and the book's optional fields drop out. The shop appears only when it is
            // grouped by.
            shown = {"HinmeiName", "MAXVALUE", "MINVALUE", "AVGVALUE", "COUNTVALUE", "SUMVALUE"};
            if (FSearch->Settings.ByShop) shown << "ShopName";
        } else {
            shown = {"RECDATE", "HinmeiName", "KINGAKU"};
            if (reserved) shown << "RESERVED";
            if (use.Quantity) shown << "QUANTITY";
            if (use.Shop) shown << "ShopName";
            if (use.Person) shown << "PersonName";
            if (use.Bikou) shown << "BIKOU";
            // For income the credit side, KasiName, is the category and is shown; the debit side
            // is added only if the book uses the opposite account. Expense is the mirror image,
            // and a transfer shows both sides. The column holding the category gets the caption 費目
            // below.
            if (i == 0) {
                shown << "KasiName";
                if (use.AiteKouza) shown << "KariName";
            } else if (i == 1) {
                shown << "KariName";
                if (use.AiteKouza) shown << "KasiName";
            } else {
                shown << "KariName" << "KasiName";
            }
        }
        TMyDBGrid* g = FGrid[list];
        g->ClearColumns();
        // Walks the fixed table and not the set, since a QSet has no order of its own.
        for (const char* c : TyuColumns) {
            const QString f = QString::fromLatin1(c);
            if (!shown.contains(f)) continue;
            TDBGridColumn& col = g->AddColumn(f);
            QString cap = tyuCaption(f);
            if ((i == 0 && f == QLatin1String("KasiName")) || (i == 1 && f == QLatin1String("KariName")))
                cap = QStringLiteral("費目");
            col.SetTitleCaption(cap);
            // The exports (エクセルへ, 明細出力) title their columns from the
            // fields' labels: they say what the screen says, not the field name.
            if (zk::ds::TField* field = col.Field()) field->SetDisplayLabel(cap);
        }
        defaultWidths(list);
        TMeisaiFieldGridView view(*g, TyuViewName(list));
        TSettingsWidthStore store(FormSettings());
        // Raised again here because defaultWidths has just lowered it; loading would otherwise
        // fire OnColumnResized and store each width anew.
        FSizingColumns = true;
        LoadColumnWidths(TyuSection, view, store);
        FSizingColumns = false;
    }
    batch.Commit();
}

// Each column as wide as its caption or sample with two blanks, the item
// half as wide again.
void TFrameTyuSyutu::defaultWidths(TTyuSyutuList list)
{
    TMyDBGrid* g = FGrid[list];
    TMeisaiFieldGridView view(*g, TyuViewName(list));
    FSizingColumns = true;
    SetColumnWidths(view, 2);
    // Integer arithmetic, rounded down: 100 becomes 150, 75 becomes 112.
    if (TDBGridColumn* c = g->ColumnOfField(QStringLiteral("HinmeiName"))) c->SetWidth(c->Width() * 3 / 2);
    // Lowered outright, not put back to its former value, so a caller that still needs the flag
    // has to raise it again.
    FSizingColumns = false;
}

// Fills a box's list when it is needed. The name decides the kind: category, account and person
// boxes are filled once, on the way from tag -1 to 0. Item and shop boxes depend on the category
// chosen in their row and are filled again when its code differs from the tag.
void TFrameTyuSyutu::CmbDropDown(QComboBox* combo)
{
    TEditMod* ed = TEditMod::Instance();
    if (!ed || !combo) return;
    const QString n = combo->objectName();
    // Filling can replace what the user typed, so the text is put back at the end.
    const QString text = combo->currentText();
    // Without the blocker, filling the list and restoring the text would fire currentTextChanged
    // and rebuild the SQL for changes the user did not make.
    const QSignalBlocker block(combo);
    const bool tokubetu = CommonState().TokubetuShow();
    // The ending Kouza stands for two boxes: CmbIriKouza is filled like CmbKari, CmbDeruKouza
    // falls to the last branch and is filled like CmbKasi.
    if (n.endsWith(QLatin1String("Himoku")) || n == QLatin1String("CmbKari") || n == QLatin1String("CmbKasi") ||
        n.endsWith(QLatin1String("Kouza"))) {
        if (combo->property("zkTag").toInt() != -1) return;
        combo->setProperty("zkTag", 0);
        if (n == QLatin1String("CmbIriHimoku"))
            ed->SetHimokuCombo(combo, hlSyuSiIdo, ssIri, true, kkNon, tokubetu);
        else if (n == QLatin1String("CmbDeruHimoku"))
            ed->SetHimokuCombo(combo, hlSyuSiIdo, ssDeru, true, kkNon, tokubetu);
        else if (n == QLatin1String("CmbKari") || n == QLatin1String("CmbIriKouza"))
            ed->SetHimokuCombo(combo, hlNon, ssNon, true, kkKari, tokubetu);
        else
            ed->SetHimokuCombo(combo, hlNon, ssNon, true, kkKasi, tokubetu);
    } else if (n.endsWith(QLatin1String("Hinmei")) || n.endsWith(QLatin1String("Shop"))) {
        const bool iri = n.startsWith(QLatin1String("CmbIri"));
        QComboBox* cat = Combo(iri ? QStringLiteral("CmbIriHimoku") : QStringLiteral("CmbDeruHimoku"));
        int code = 0;
        // A listed entry brings its code as item data, but only if the text still matches, as an
        // editable box can keep its index while the text is typed over. Typed text is looked up by
        // name. An empty box, the entry for "all" or an unlisted "all" text leaves code 0.
        if (cat->currentIndex() > 0 && cat->currentText() == cat->itemText(cat->currentIndex()))
            code = cat->currentData().toInt();
        else if (!cat->currentText().isEmpty() && cat->currentText() != TyuSyutuAll)
            code = GetHimokuCodeBySyuSi(cat->currentText(), iri ? ssIri : ssDeru);
        // At first use tag -1 differs from code 0, so the list is filled. A second press with code
        // 0 returns here; after a category with code 12 is chosen the lists differ again and the
        // box is refilled for 12.
        if (combo->property("zkTag").toInt() == code) return;
        combo->setProperty("zkTag", code);
        if (n.endsWith(QLatin1String("Hinmei")))
            ed->SetHinmeiCombo(combo, iri ? 1 : 2, true, code);
        else
            ed->SetShopCombo(combo, iri ? 1 : 2, true, code);
    } else {
        if (combo->property("zkTag").toInt() != -1) return;
        combo->setProperty("zkTag", 0);
        ed->SetPersonCombo(combo, true);
    }
    combo->setCurrentText(text);
}

// Only the tags go back to -1; entries and text stay. Each box fetches its list again at its next
// use and so picks up changed master data.
void TFrameTyuSyutu::resetComboLists()
{
    for (const char* n : ComboNames) Combo(QString::fromLatin1(n))->setProperty("zkTag", -1);
}

// Print, export and output of a list need an open result with rows. Setting the jump action also
// updates its button, through the connection made in makeControls.
void TFrameTyuSyutu::ActionsUpdate()
{
    const char* const prints[] = {"ActPrintIri", "ActPrintDeru", "ActPrintKouza"};
    const char* const excels[] = {"ActMeiseiExcelIri", "ActMeiseiExcelDeru", "ActMeiseiExcelKouza"};
    const char* const outs[] = {"ActMeisaiOutPutIri", "ActMeisaiOutPutDeru", "ActMeisaiOutPutKouza"};
    for (int i = 0; i < 3; ++i) {
        TClientDataSet& ds = FSearch->Result(TTyuSyutuList(i));
        const bool rows = ds.Active() && !ds.IsEmpty();
        for (const char* n : {prints[i], excels[i], outs[i]})
            if (QAction* a = Act(QString::fromLatin1(n))) a->setEnabled(rows);
    }
    bool jump = false;
    // The high and low search lists figures and not single entries, so there is nothing to jump
    // to. A negative FActiveList means no grid has had the focus yet.
    if (!FSearch->Settings.Takane && FActiveList >= 0) {
        TClientDataSet& ds = FSearch->Detail(TTyuSyutuList(FActiveList));
        jump = ds.Active() && !ds.IsEmpty();
    }
    Act(QStringLiteral("ActJump"))->setEnabled(jump);
}

void TFrameTyuSyutu::ActJumpExecute()
{
    // Brings the state up to date before it is tested. An enabled action also proves that
    // FActiveList is a valid index for the line below.
    ActionsUpdate();
    if (!Act(QStringLiteral("ActJump"))->isEnabled()) return;
    const int dataNo = TTyuSyutuSearch::GetCurrentDataNo(FSearch->Detail(TTyuSyutuList(FActiveList)));
    if (dataNo < 0) return;
    if (OnJump)
        OnJump(dataNo);
    else
        JumpToMeisai(dataNo);
}

// Both ends give "2024年1月1日 ～ 2024年12月31日", without leading zeros. With one end ticked the other
// side of the sign stays empty, and with neither the text says the whole period.
QString TFrameTyuSyutu::KikanText() const
{
    const auto d = [](const QDate& x) { return QStringLiteral("%1年%2月%3日").arg(x.year()).arg(x.month()).arg(x.day()); };
    const bool s = FDTPStartCh->isChecked(), e = FDTPEndCh->isChecked();
    if (s && e) return d(FDTPStart->date()) + QStringLiteral(" ～ ") + d(FDTPEnd->date());
    if (e) return QStringLiteral("～ ") + d(FDTPEnd->date());
    if (s) return d(FDTPStart->date()) + QStringLiteral(" ～");
    return QStringLiteral("全期間");
}

void TFrameTyuSyutu::PrintResult(TTyuSyutuList list)
{
    // A closed or empty list prints nothing.
    TClientDataSet& ds = FSearch->Result(list);
    if (!ds.Active() || ds.IsEmpty()) return;
    // Both tables are indexed by the list value: income, expense, transfer.
    static const TLrpRepKind kinds[] = {lpTyuSyutuIri, lpTyuSyutuDeru, lpTyuSyutuKouza};
    static const char16_t* const titles[] = {u"収入", u"支出", u"振替"};
    auto f = std::make_unique<TFormLrpPreView>(this, kinds[list], this);
    TFrameAutoLightRep* rep = f->AutoFrame();
    // Ends without a dialog when the printer kit reports an error or the preview has no report
    // frame to fill.
    if (f->PrinterKitError() || !rep) return;
    rep->ItTitle = QString::fromUtf16(titles[list]);
    rep->ItNenGetudo.clear();
    // An extraction has no month: its footer names the day it was printed.
    rep->ItBottomTitle = LrpPrintDateText(rep->Today());
    rep->ItSubTitle = QStringLiteral("抽出");
    rep->ItKikan = KikanText();
    // The grid stays still while the preview works on the same data. The guard below switches it
    // on again when the method ends, also after an exception, and before the preview is deleted
    // because it is declared later.
    ds.DisableControls();
    struct Enable {
        TClientDataSet& d;
        ~Enable() { d.EnableControls(); }
    } enable{ds};
    if (PreviewHook())
        PreviewHook()(*f);
    else
        ShowModalDialog(*f);
}

// Returns the name of the written file, or an empty string when the list is closed. Without a
// fileName the exporter keeps its own choice. The columns come from the view, so the sheet follows
// what setColumns has put on the screen, titles included.
QString TFrameTyuSyutu::ExportResult(TTyuSyutuList list, const QString& fileName)
{
    if (!FSearch->Result(list).Active()) return {};
    TWaitCursor wait;
    TcxGridExcelExport x;
    x.SetSheetName(QStringLiteral("抽出の明細"));
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    x.SetGrid(&FGrid[list]->Model(), FView[list]->ModelColumns());
    x.ExportExecute();
    return x.WrittenFileName();
}

// These three give null until makeControls has filled the view array. The frame keeps ownership.
IGridTableView* TFrameTyuSyutu::GRVMeisaiIri() { return FView[tlIriList].get(); }
IGridTableView* TFrameTyuSyutu::GRVMeisaiDeru() { return FView[tlDeruList].get(); }
IGridTableView* TFrameTyuSyutu::GRVMeisaiKouza() { return FView[tlKouzaList].get(); }

void TFrameTyuSyutu::Print(int X, int Y)
{
    (FSearch->Settings.SyusiMode ? FPopupDeru : FPopupKouza)->popup(QPoint(X, Y));
}

// Fills the memos for the first time, as DTPStartsChange was held back while the controls were
// made. No result is opened yet.
void TFrameTyuSyutu::FirstShowInit()
{
    readSettings();
    FSearch->MakeSql(false);
    showSql();
}

void TFrameTyuSyutu::Deactivate()
{
    TCommonFrameForm::Deactivate();
    FSearch->Deactivate();
}

// The mode comes first: it sets whether the shop box is hidden, which readSettings asks, and it
// clears the SQL. The settings must be current before FSearch reloads. After a reported error the
// rest still runs, so memos, totals, columns and actions match the state the search was left in.
void TFrameTyuSyutu::Reload()
{
    SetSyusiMode(FSearch->Settings.SyusiMode);
    resetComboLists();
    readSettings();
    try {
        FSearch->Reload();
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
    showSql();
    showTotals();
    setColumns();
    ActionsUpdate();
}

void TFrameTyuSyutu::AfterFirstShow() { TCommonFrameForm::AfterFirstShow(); }

// Gives the three lists their computed widths again and stores them under the names setColumns
// loads from, so they take the place of widths kept there before.
void TFrameTyuSyutu::CalcDispSize()
{
    TCommonFrameForm::CalcDispSize();
    TSettingsWidthStore store(FormSettings());
    TColumnWidthWrites writes(store);
    for (TTyuSyutuList list : {tlIriList, tlDeruList, tlKouzaList}) {
        defaultWidths(list);
        TMeisaiFieldGridView view(*FGrid[list], TyuViewName(list));
        SaveColumnWidths(TyuSection, view, store);
    }
    // Ends the collected writing for all three lists, so it has to stay behind the loop.
    writes.Commit();
}

// Registers the factory under kind 9. It holds dm by reference, so the data module must live as
// long as frames can be made.
void RegisterFrameTyuSyutu(TDatMod& dm)
{
    RegisterFrameClass(9, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameTyuSyutu(dm, owner, mdiChild);
    });
}
