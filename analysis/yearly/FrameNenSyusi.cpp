/*
 * Shows one fiscal year's income and spending in five stacked grids (summary, income, expense,
 * assets, liabilities) beside a list of the entries behind the picked cell. Tool bar handlers put
 * the chosen modes into a totals object that other screens share, then mostly raise FNeed flags,
 * which one queued DoIdle turns into work. SyukeiExec recalculates, MakeAllHyou fills the grids
 * from the result and ShowMeisai reads the list. FCalcCount records which calculation the grids
 * show, so that one made by another screen is noticed. DoCreateForm has to build the bars and
 * grids before the rest can be used, and Reload then brings in the first figures. The print and
 * export functions at the end take the grids and the list as they stand.
 */
#include "FrameNenSyusi.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "CurrencyGridCommon.h"
#include "CurrencyGridExcelExport.h"
#include "CurrencyGridView.h"
#include "DataGrid.h"
#include "DataUtility.h"
#include "DBGridTableView.h"
#include "DatMod.h"
#include "EditMod.h"
#include "ExcelExport.h"
#include "ExpandCurrencyGrid.h"
#include "FormLrpPreView.h"
#include "FormPrintPreViewHyou.h"
#include "FrameAutoLightRep.h"
#include "FrameMeisaiGrid.h"
#include "GridControl.h"
#include "FormatSettings.h"
#include "FrameRegistry.h"
#include "HimokuGridLayout.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "MyRegistryIniFile.h"
#include "NenSyusiRules.h"
#include "Prompt.h"
#include "SnapShotRead.h"
#include "WaitCursor.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QEvent>
#include <QFont>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The colour sets of the five tables: summary, income, expense, assets, liabilities.
constexpr std::array<int, 5> kHyouSchemes{4, 1, 2, 3, 3};

namespace Txt {
// Widths and switches are stored under this section name; with another name the stored values
// would not be found and the defaults would apply.
const QString Section = QStringLiteral("FrameNenSyusi");
const QString All = QStringLiteral("すべて");
const QString MeisaiWidth = QStringLiteral("PnlMeisaiWidth");
const QString MeisaiAlign = QStringLiteral("PnlMeisaiAlign");
const QString SyukeiMessage = QStringLiteral(
    "次の場合、収支金額 と 資産合計 は一致しません。\r\r"
    "　収入、支出、および各口座の締め日が一致しない場合で「月度」集計の時。\r"
    "　特別費目など、非表示の費目、口座があるとき。\r\r"
    "このメッセージを次回以降表示させない場合は「キャンセル」をクリックしてください。");
}  // namespace Txt

// The frame constructed last, not owned. It stays null until there is one.
TFrameNenSyusi* g_current = nullptr;

// Gives the category behind a row, or null when the row is out of range or has no node. The cast
// relies on the rows having been bound with THimokuData as their node data.
const THimokuData* rowData(const TExpandCurrencyGrid& g, int row)
{
    if (row < 0 || row >= g.RowCount()) return nullptr;
    const auto node = g.RowNode(row);
    return node ? static_cast<const THimokuData*>(node->Data()) : nullptr;
}

// A grid draws nothing until the scope ends, then once.
class DrawingSuspended {
public:
    explicit DrawingSuspended(QWidget& w) : m_w(w) { m_w.setUpdatesEnabled(false); }
    // Updates are switched on again whatever their state was before, so of two nested scopes on
    // one widget the inner one would already end the suspension.
    ~DrawingSuspended()
    {
        m_w.setUpdatesEnabled(true);
        m_w.update();
    }
    // A copy would switch drawing on again when it died, while the first scope is still filling
    // the grid.
    DrawingSuspended(const DrawingSuspended&) = delete;
    DrawingSuspended& operator=(const DrawingSuspended&) = delete;

private:
    QWidget& m_w;
};

// The print face the table names is a Windows one; here it is drawn in the
// IPA Mincho faces when the system has no face of that name.
QString printFontFamily()
{
    const QString family = QStringLiteral("ＭＳ Ｐ明朝");
    // Substitutions hold for the whole application, so the static makes this run at the first call
    // and not again. A substitution registered earlier is left as it is.
    static const bool once = [&family] {
        if (QFont::substitutes(family).isEmpty())
            QFont::insertSubstitutions(family, {QStringLiteral("IPAPMincho"), QStringLiteral("IPAMincho")});
        return true;
    }();
    (void)once;
    return family;
}

// A pick list that tells before it drops down.
class TDropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> OnDropDown;
    void showPopup() override
    {
        // The handler runs before the list opens, so it may refill the items and the list then
        // opens with the new ones.
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
};

// Kept as a dynamic property of the combo. Reload sets it to -1, which differs from the 0 that
// stands for no category, so that the next drop-down builds the list again.
const char* const kListCode = "ListCode";  // the category a pick list was built for

// Halves go away from zero on both sides: 2.5 becomes floor(3.0) = 3 and -2.5 becomes ceil(-3.0) =
// -3.
int roundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

}  // namespace

TFrameNenSyusi* TFrameNenSyusi::Current() { return g_current; }

// This class's widgets are not built here but in DoCreateForm, so the bar, grid and list pointers
// cannot be used right after construction.
TFrameNenSyusi::TFrameNenSyusi(TDatMod& dm, QWidget* owner, bool mdiChild)
    : TCommonFrameForm(owner, mdiChild), FDatMod(dm), FRows(std::make_unique<THimokuGridRows>())
{
    setObjectName(QStringLiteral("FrameNenSyusi"));
    g_current = this;
    printFontFamily();  // the table's and the lines' reports print in it
}

TFrameNenSyusi::~TFrameNenSyusi()
{
    FCurrentHyou = nullptr;
    // A newer frame may have taken the pointer over by now, and must not lose it when this one
    // dies.
    if (g_current == this) g_current = nullptr;
}

// The totals object belongs to the data module and is shared: a mode set here is in force for the
// other screens that use it, and theirs for this one.
TNenSyukeiData& TFrameNenSyusi::nen() const { return FDatMod.NenSyukeiData(); }

void TFrameNenSyusi::SetIniSection() { SetIniSectionName(Txt::Section); }

// Finds an action by its object name. An unknown name gives null and many callers use the result
// unchecked, so a name changed in makeToolBars must be changed wherever it is looked up.
QAction* TFrameNenSyusi::Act(const QString& name) const { return findChild<QAction*>(name); }

void TFrameNenSyusi::DoCreateForm()
{
    // While this is set meisaiResized stores nothing, so the passing sizes of the set-up do not
    // overwrite the width the user left.
    FCreatingFlag = true;
    TCommonFrameForm::DoCreateForm();
    // The bars come before the grids because makeGrids installs eventFilter, which looks at
    // FCmbYear.
    makeToolBars();
    makeGrids();
    FSyuSiIdo = ssDeru;
    FCurrentHyou = nullptr;
    FLastCol = FLastRow = -1;
    FNeedReload = FNeedMeisai = FNeedLayout = false;
    // This comes last because it empties the list's labels and disables print actions, which must
    // exist by then.
    clearMeisai();
}

// Builds both tool bars and the print menu and connects them. The handlers differ in how they
// recalculate: the period modes and the conditions ask for it at the idle, the comparison modes
// reuse the present sums where they can, and the content modes recalculate at once.
void TFrameNenSyusi::makeToolBars()
{
    FBar = new QToolBar(this);
    FBar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    FBar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, FBar);
    FBar->addWidget(new QLabel(QStringLiteral("年度"), FBar));
    FCmbYear = new QComboBox(FBar);
    FCmbYear->setObjectName(QStringLiteral("CmbYear"));
    FCmbYear->setEditable(true);
    FCmbYear->setMinimumWidth(67);
    // Ten years back and one ahead are offered: in 2024 the list runs from 2014 to 2025. Other
    // years can still be typed, within the range NenSyusiTypedYear accepts.
    for (int y = QDate::currentDate().year() - 10; y <= QDate::currentDate().year() + 1; ++y)
        FCmbYear->addItem(QString::number(y));
    // Inline completion would turn the first typed digit into a listed year
    // and recalculate it; a year is taken only as the user types it whole.
    FCmbYear->setCompleter(nullptr);
    FBar->addWidget(FCmbYear);
    // Connected after the items are in, because the first item added to an empty combo becomes
    // current and would make the oldest year listed the fiscal year.
    connect(FCmbYear, &QComboBox::currentTextChanged, this, [this] { CmbYearChange(); });
    // Leaving the box with a part of a year puts the year in force back.
    FCmbYear->installEventFilter(this);
    if (FCmbYear->lineEdit()) FCmbYear->lineEdit()->installEventFilter(this);
    FSpnBack = new QToolButton(FBar);
    FSpnBack->setArrowType(Qt::LeftArrow);
    FSpnForward = new QToolButton(FBar);
    FSpnForward->setArrowType(Qt::RightArrow);
    FBar->addWidget(FSpnBack);
    FBar->addWidget(FSpnForward);
    connect(FSpnBack, &QToolButton::clicked, this, [this] { SpnNendoButtonClick(-1); });
    connect(FSpnForward, &QToolButton::clicked, this, [this] { SpnNendoButtonClick(1); });

    auto group = [this](std::initializer_list<std::pair<const char*, QString>> items,
                        const std::function<void(QAction*)>& handler) {
        FBar->addSeparator();
        auto* g = new QActionGroup(this);
        g->setExclusive(true);
        for (const auto& [name, caption] : items) {
            auto* a = new QAction(caption, this);
            a->setObjectName(QString::fromLatin1(name));
            a->setCheckable(true);
            g->addAction(a);
            FBar->addAction(a);
            // Setting a check from code does not emit triggered, so syncActions can set the
            // buttons without running these handlers. The handler is captured by copy, since the
            // argument is gone once group returns.
            connect(a, &QAction::triggered, this, [a, handler] { handler(a); });
        }
    };
    group({{"ActHassei", QStringLiteral("期間発生額")}, {"ActRuikei", QStringLiteral("累計額")}}, [this](QAction*) {
        // The group is exclusive, so one button's state tells both: ActHassei unchecked means
        // ActRuikei is chosen.
        nen().SetHasseiMode(Act(QStringLiteral("ActHassei"))->isChecked());
        FNeedReload = true;
        needIdle();
    });
    group({{"ActGetuji", QStringLiteral("月次")}, {"ActNenji", QStringLiteral("年次")}}, [this](QAction*) {
        nen().SetMonthMode(Act(QStringLiteral("ActGetuji"))->isChecked());
        FNeedReload = true;
        needIdle();
    });
    group({{"ActGetudo", QStringLiteral("月度")}, {"ActKoyomi", QStringLiteral("暦月")}}, [this](QAction*) {
        nen().SetGetudoMode(Act(QStringLiteral("ActGetudo"))->isChecked());
        FNeedReload = true;
        needIdle();
    });
    group({{"ActTounen", QStringLiteral("当年度")}, {"ActZennen", QStringLiteral("前年度")},
           {"ActZenNenHi", QStringLiteral("前年度比")}},
          [this](QAction*) {
              nen().SetDispMode(Act(QStringLiteral("ActZennen"))->isChecked()     ? dmZennen
                                : Act(QStringLiteral("ActZenNenHi"))->isChecked() ? dmHi
                                                                                   : dmTounen);
              // The rows already computed serve, unless another screen
              // recomputed the shared totals since they filled the grids,
              // or last year is to be shown and was not summed.
              if ((FFilled && nen().CalcCount() != FCalcCount) ||
                  (nen().DispMode() != dmTounen && !nen().LastYearSummed()))
                  SyukeiExec(nen().CurrentYear());
              else
                  MakeAllHyou();
              // The list depends on this mode as well, because ShowMeisai takes last year's period
              // under dmZennen. The direct MakeAllHyou path does not read the list itself.
              if (FCurrentHyou) ShowMeisai(FCurrentHyou, FCurrentHyou->HotCol(), FCurrentHyou->HotRow());
          });
    group({{"ActKingaku", QStringLiteral("金額")}, {"ActYosanGaku", QStringLiteral("予算額")},
           {"ActYosanRitu", QStringLiteral("予算率")}, {"ActSuryou", QStringLiteral("数量")}},
          [this](QAction*) {
              nen().SetNaiyouMode(Act(QStringLiteral("ActSuryou"))->isChecked()      ? nmSuryo
                                  : Act(QStringLiteral("ActYosanGaku"))->isChecked() ? nmYosanGaku
                                  : Act(QStringLiteral("ActYosanRitu"))->isChecked() ? nmYosanRitu
                                                                                      : nmGaku);
              SyukeiExec(nen().CurrentYear());
          });
    Act(QStringLiteral("ActTounen"))->setChecked(true);
    FBar->addSeparator();
    auto* jyouken = new QAction(QStringLiteral("条件集計"), this);
    jyouken->setObjectName(QStringLiteral("ActJyouken"));
    jyouken->setCheckable(true);
    FBar->addAction(jyouken);

    addToolBarBreak();
    FBarJyouken = new QToolBar(this);
    FBarJyouken->setObjectName(QStringLiteral("BarJyouken"));
    FBarJyouken->setMovable(false);
    addToolBar(Qt::TopToolBarArea, FBarJyouken);
    FBarJyouken->addWidget(new QLabel(QStringLiteral("条件付き集計"), FBarJyouken));
    auto picker = [this](const char* name, const QString& caption, int width) {
        FBarJyouken->addWidget(new QLabel(caption, FBarJyouken));
        auto* p = new THimokuTreePicker(FBarJyouken);
        p->setObjectName(QString::fromLatin1(name));
        p->setMinimumWidth(width);
        p->Tree()->setMinimumSize(250, 300);
        FBarJyouken->addWidget(p);
        connect(p, &THimokuTreePicker::SelectionChanged, this, [this] {
            // A condition narrows both the totals and the list. When the recalculation reads the
            // list for the current grid, ShowMeisai lowers FNeedMeisai, so the list is not read
            // twice.
            FNeedReload = FNeedMeisai = true;
            needIdle();
        });
        return p;
    };
    auto combo = [this](const char* name, const QString& caption, int width) {
        FBarJyouken->addWidget(new QLabel(caption, FBarJyouken));
        auto* c = new TDropDownCombo(FBarJyouken);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(width);
        c->setMaxVisibleItems(20);
        // This first entry means no condition: comboCode turns index 0 into code 0.
        c->addItem(Txt::All);
        FBarJyouken->addWidget(c);
        // The activated signal comes from a choice by the user and not from code, so refilling the
        // combo or setting its index does not start a recalculation.
        connect(c, &QComboBox::activated, this, [this] {
            FNeedReload = FNeedMeisai = true;
            needIdle();
        });
        return c;
    };
    FCmbHimoku = picker("CmbHimoku", QStringLiteral("費目"), 130);
    FCmbHinmei = combo("CmbHinmei", QStringLiteral("品名"), 132);
    FCmbShop = combo("CmbShop", QStringLiteral("店名"), 127);
    for (QComboBox* c : {FCmbHinmei, FCmbShop})
        static_cast<TDropDownCombo*>(c)->OnDropDown = [this, c] {
            // An exception must not pass through Qt's event handling. If the query is what failed,
            // the combo still has its old items and opens with them.
            try {
                CmbHinmeiDropDown(c);
            } catch (const std::exception& e) {
                zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
            }
        };
    FCmbPerson = combo("CmbPerson", QStringLiteral("使用者"), 127);
    FCmbKouza = picker("CmbKouza", QStringLiteral("口座"), 127);
    FBarJyouken->setVisible(false);
    // The switch is not written to the totals here. SyukeiExec reads the action's check when the
    // idle runs it.
    connect(jyouken, &QAction::triggered, this, [this](bool on) {
        FBarJyouken->setVisible(on);
        FNeedReload = FNeedMeisai = true;
        needIdle();
    });

    FPopupPrint = new QMenu(this);
    FPopupPrint->setObjectName(QStringLiteral("PopupMenuPrint"));
    auto* printHyou = FPopupPrint->addAction(QStringLiteral("表を印刷"));
    printHyou->setObjectName(QStringLiteral("ActPrintHyou"));
    connect(printHyou, &QAction::triggered, this, [this] { ActPrintHyouExecute(1); });
    auto* printHalf = FPopupPrint->addAction(QStringLiteral("表を印刷（２分割）"));
    printHalf->setObjectName(QStringLiteral("ActPrintHyouBunkatu"));
    connect(printHalf, &QAction::triggered, this, [this] { ActPrintHyouExecute(2); });
    auto* printMeisai = FPopupPrint->addAction(QStringLiteral("明細を印刷"));
    printMeisai->setObjectName(QStringLiteral("ActPrintMeisai"));
    connect(printMeisai, &QAction::triggered, this, [this] { ActPrintMeisaiExecute(); });
    FPopupPrint->addSeparator();
    auto* excel = FPopupPrint->addAction(QStringLiteral("表をエクセルへ"));
    excel->setObjectName(QStringLiteral("ActExcelHyou"));
    connect(excel, &QAction::triggered, this, [this] {
        try {
            ActExcelHyouExecute();
        } catch (const std::exception& e) {
            zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
        }
    });
    auto* excelMeisai = FPopupPrint->addAction(QStringLiteral("明細をエクセルへ"));
    excelMeisai->setObjectName(QStringLiteral("ActExcelMeisai"));
    connect(excelMeisai, &QAction::triggered, this, [this] {
        try {
            ActExcelMeisaiExecute();
        } catch (const std::exception& e) {
            zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
        }
    });
    // Its button only opens the main window's export menu.
    auto* output = FPopupPrint->addAction(QStringLiteral("明細出力"));
    output->setObjectName(QStringLiteral("ActMeisaiOutPut"));
    if (QMenu* m = ExportPopup1()) output->setMenu(m);
    // The entries for the list are enabled or disabled afresh at each opening, so that a list
    // closed in the meantime cannot be printed or exported.
    connect(FPopupPrint, &QMenu::aboutToShow, this, [this] { ActPrintMeisaiUpdate(); });
}

// A horizontal splitter holds the tables on the left and the entry list on the right. On the left
// the summary sits at a fixed height above a vertical splitter with income, expense and a nested
// splitter for assets and liabilities, so that the two account grids can be hidden together.
void TFrameNenSyusi::makeGrids()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(4, 4, 4, 4);
    FSplMain = new QSplitter(Qt::Horizontal, central);
    FSplMain->setObjectName(QStringLiteral("SplMain"));
    FSplMain->setChildrenCollapsible(false);
    root->addWidget(FSplMain);
    FPnlLeft = new QWidget(FSplMain);
    FPnlLeft->setObjectName(QStringLiteral("PnlLeft"));
    FPnlLeft->setMinimumWidth(50);
    FSplMain->addWidget(FPnlLeft);
    FFrMeisaiGrid = new TFrameMeisaiGrid(FDatMod, FSplMain);
    FFrMeisaiGrid->setObjectName(QStringLiteral("FrMeisaiGrid"));
    // The main window's export menu, which "明細出力" opens, writes this list.
    SetExportGrid1(&FFrMeisaiGrid->Grid());
    FFrMeisaiGrid->LbMeisaiTitle().show();
    FFrMeisaiGrid->hide();
    FSplMain->addWidget(FFrMeisaiGrid);
    // When the window grows the tables take the extra width and the list keeps its own.
    FSplMain->setStretchFactor(0, 1);
    FSplMain->setStretchFactor(1, 0);
    FMeisaiView = std::make_unique<TDBGridTableView>(FFrMeisaiGrid->Grid());
    FFrMeisaiGrid->installEventFilter(this);
    auto* left = new QVBoxLayout(FPnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    // The order fixes each grid's index in FGrids. Index 0 is the summary, and 1 to 4 are at the
    // same time the category kinds that MakeHyou takes; kHyouSchemes follows the same order.
    const char* names[] = {"SyusiHyou", "IriHyou", "DeruHyou", "SisanHyou", "FusaiHyou"};
    for (int i = 0; i < 5; ++i) {
        auto* g = new TExpandCurrencyGrid;
        g->setObjectName(QString::fromLatin1(names[i]));
        g->SetColCount(14);
        // Column 0 holds the name and column 1 the total or the amount brought forward. The
        // periods begin in column 2, which is why a period's index is its column less 1.
        g->SetFixedCols(2);
        g->SetFixedRows(1);
        g->SetDefaultColWidth(70);
        g->SetOptions(g->Options() | goColSizing | goRowSizing);
        g->SetSizingOptions(soSameColSize | soSameRowSize | soFixedColSizing | soFixedRowSizing);
        g->SetIndentOffset(2);
        SetGridColorScheme(*g, kHyouSchemes[size_t(i)], i != 0);
        FGrids[std::size_t(i)] = g;
        g->OnSelectCell = [this, g](int c, int r, bool& can) { IriHyouSelectCell(g, c, r, can); };
        // Clicks in the fixed columns count as picks too, so a click on the total in column 1
        // lists the entries of the whole span.
        g->OnFixSelect = [this, g](int c, int r, bool& can) { IriHyouSelectCell(g, c, r, can); };
        g->OnTopLeftChanged = [this, g] {
            // The comparison stops the grids from answering one another without end: a grid
            // already at this left column is not touched.
            for (TExpandCurrencyGrid* o : FGrids)
                if (o != g && o->LeftCol() != g->LeftCol()) o->SetLeftCol(g->LeftCol());
        };
        g->OnChangeSize = [this, g] {
            // The order matters: saveHyouSize reads the sizes of the summary grid, which has the
            // new ones only after copying.
            copyHyouSize(g);
            saveHyouSize();
        };
        g->OnGetText = [this](TCurrencyGrid& sender, int col, int row, QString& text) {
            if (col < 1 || (row < sender.FixedRows() && &sender != SyusiHyou())) return;
            // A cell without a record stays blank instead of showing a percentage.
            if (sender.CellTables().CellState(col, row) == csClear) return;
            // Without a result here the cell keeps the grid's own text for its amount.
            if (const auto t = NenSyusiPercentText(nen().DispMode(), nen().NaiyouMode(),
                                                   sender.GetData(col, row).toDouble()))
                text = *t;
        };
        if (i > 0) g->OnExpandChange = [this, g](int, int, IGridRowNode*) { expandChange(g); };
    }
    // The summary is as high as its rows and follows the other grids sideways, so it needs no
    // scroll bars of its own.
    SyusiHyou()->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    SyusiHyou()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    left->addWidget(SyusiHyou());
    FPnlLeftMain = new QSplitter(Qt::Vertical, FPnlLeft);
    FPnlLeftMain->setObjectName(QStringLiteral("PnlLeftMain"));
    FPnlLeftMain->setChildrenCollapsible(false);
    left->addWidget(FPnlLeftMain, 1);
    FPnlLeftMain->addWidget(IriHyou());
    FPnlLeftMain->addWidget(DeruHyou());
    FPnlLeftDownDown = new QSplitter(Qt::Vertical, FPnlLeftMain);
    FPnlLeftDownDown->setObjectName(QStringLiteral("PnlLeftDownDown"));
    FPnlLeftDownDown->addWidget(SisanHyou());
    FPnlLeftDownDown->addWidget(FusaiHyou());
    FPnlLeftMain->addWidget(FPnlLeftDownDown);
    FPnlLeftDown = DeruHyou();
    // When one grid asks for its rows all five are filled, so they keep the same modes and the
    // same number of columns.
    for (TExpandCurrencyGrid* g : FGrids)
        g->OnBindRows = [this](TExpandCurrencyGrid&) { MakeAllHyou(); };
}

// Derives the default sizes from the summary's font, using sample texts as the widest content to
// expect, and gives all five grids the same ones so that their columns line up. The sizes are
// stored at the end and replace those the user had set.
void TFrameNenSyusi::CalcDispSize()
{
    const QFontMetrics fm(SyusiHyou()->font());
    const int colWidth = fm.horizontalAdvance(QStringLiteral("123456789"));
    // A row is one and a half times the font height: a height of 15 gives 22.5, rounded to 23.
    const int rowHeight = roundHalfAway(std::abs(fm.height()) * 1.5);
    const int nameWidth = fm.horizontalAdvance(QStringLiteral("水道、光熱費費qqqq"));
    const int totalWidth = fm.horizontalAdvance(QStringLiteral("12345678901"));
    for (TExpandCurrencyGrid* g : FGrids) {
        g->SetDefaultColWidth(colWidth);
        g->SetDefaultRowHeight(rowHeight);
        g->SetSameRowHeight(rowHeight);
        g->SetColWidths(0, nameWidth);
        g->SetColWidths(1, totalWidth);
    }
    saveHyouSize();
}

void TFrameNenSyusi::FirstShowInit()
{
    // A shown panel has a height other than 0, so the first resize the filter sees asks for a
    // layout.
    FLeftMainHeight = 0;
    FPnlLeft->installEventFilter(this);
    // The expense grid counts as current before any click. While FLastCol and FLastRow are still
    // -1, ShowMeisai returns without reading anything.
    FCurrentHyou = DeruHyou();
    FSyuSiIdo = ssDeru;
    // From here on meisaiResized stores the width of the list.
    FCreatingFlag = false;
}

void TFrameNenSyusi::AfterFirstShow()
{
    ArrangeHyouHeight();
    // The list beside the table: its width as last left, else 37 % of the
    // screen, never wider than the screen less 30.
    const int total = std::max(1, FSplMain->width());
    const int fallback = roundHalfAway(width() * 0.37);
    // In a window 1000 wide the default is 370; a stored 1200 is cut to 970 and a stored 10 raised
    // to 30.
    const int w = std::max(30, std::min(FormSettings().ReadInteger(Txt::Section, Txt::MeisaiWidth, fallback),
                                        width() - 30));
    // The stored width has been read before this, because showing the list may resize it and make
    // meisaiResized store the width of the moment.
    FFrMeisaiGrid->show();
    // The tables keep at least 50, the minimum width of their panel: a total of 1000 with a list
    // of 370 leaves them 630.
    FSplMain->setSizes({std::max(50, total - w), w});
    // Pending work is done now and not left to the timer. A call already queued then finds the
    // flags lowered and does nothing more.
    DoIdle();
}

void TFrameNenSyusi::Reactivate()
{
    // The calculator reads the drill-down list's amounts while this screen is current.
    if (FFrMeisaiGrid) FFrMeisaiGrid->OnConnect();
    // Another screen recomputed the shared totals (for its own year, tree or
    // modes) since the grids were filled: they are filled again from this
    // screen's year, with the modes the tool bar now shows.
    if (FFilled && nen().CalcCount() != FCalcCount) {
        // This has to come before the recalculation, because SyukeiExec writes the state of
        // ActJyouken back into the shared totals.
        syncActions();
        FNeedReload = true;
        needIdle();
    }
    // The list was closed when the screen was left: read it again.
    if (FFrMeisaiGrid && FCurrentHyou && !FMeisaiTitle.isEmpty()) {
        // A title is kept only while a list is being shown, since clearMeisai empties it. An empty
        // title therefore means there is nothing to read again.
        FNeedMeisai = true;
        needIdle();
    }
}

void TFrameNenSyusi::Deactivate()
{
    TCommonFrameForm::Deactivate();
    // Only the data is closed. The title and the period stay, and by the title Reactivate knows
    // that the list has to be read again.
    if (FFrMeisaiGrid) FFrMeisaiGrid->OffConnect();
}

// Watches the list's width, the year box losing the focus and the height of the left panel. The
// events go on to the base class, whose answer decides whether they are swallowed.
bool TFrameNenSyusi::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FFrMeisaiGrid && event->type() == QEvent::Resize) meisaiResized();
    if (event->type() == QEvent::FocusOut && (watched == FCmbYear || watched == FCmbYear->lineEdit())) CmbYearExit();
    // The stacked grids share the panel's height anew once it changed.
    if (watched == FPnlLeft && event->type() == QEvent::Resize && FPnlLeftMain->height() != FLeftMainHeight) {
        // The layout is only requested here, so several resizes in a row end in one arrangement at
        // the idle.
        FNeedLayout = true;
        needIdle();
    }
    return TCommonFrameForm::eventFilter(watched, event);
}

void TFrameNenSyusi::meisaiResized()
{
    // During the set-up, or while the list is hidden, its width is not one the user chose.
    if (FCreatingFlag || !FFrMeisaiGrid->isVisible()) return;
    const int w = FFrMeisaiGrid->width();
    // This is the same lower bound that AfterFirstShow applies when it reads the width back.
    if (w < 30) return;
    FormSettings().WriteInteger(Txt::Section, Txt::MeisaiWidth, w);
    FormSettings().WriteInteger(Txt::Section, Txt::MeisaiAlign, 4);  // docked right
}

// Two fixed columns plus the periods: twelve by month, ten otherwise.
int TFrameNenSyusi::columnCount() const { return nen().MonthMode() ? 14 : 12; }

// ---------------------------------------------------------------- settings

void TFrameNenSyusi::saveHyouSize()
{
    TMyRegistryIniFile& s = FormSettings();
    // Column 2 and row 0 stand for the period columns and the rows, which the sizing options keep
    // alike. The two fixed columns have entries of their own.
    s.WriteInteger(Txt::Section, QStringLiteral("DefaultColWidth"), SyusiHyou()->ColWidths(2));
    s.WriteInteger(Txt::Section, QStringLiteral("DefaultRowHeight"), SyusiHyou()->RowHeights(0));
    s.WriteInteger(Txt::Section, QStringLiteral("HyouColWidth0"), SyusiHyou()->ColWidths(0));
    s.WriteInteger(Txt::Section, QStringLiteral("HyouColWidth1"), SyusiHyou()->ColWidths(1));
}

void TFrameNenSyusi::loadHyouSize()
{
    TMyRegistryIniFile& s = FormSettings();
    TExpandCurrencyGrid& g = *SyusiHyou();
    // The fallbacks are the summary's present sizes, so with nothing stored the other grids simply
    // take over what the summary has.
    const int colWidth = s.ReadInteger(Txt::Section, QStringLiteral("DefaultColWidth"), g.ColWidths(2));
    const int rowHeight = s.ReadInteger(Txt::Section, QStringLiteral("DefaultRowHeight"), g.RowHeights(0));
    const int w0 = s.ReadInteger(Txt::Section, QStringLiteral("HyouColWidth0"), g.ColWidths(0));
    const int w1 = s.ReadInteger(Txt::Section, QStringLiteral("HyouColWidth1"), g.ColWidths(1));
    for (TExpandCurrencyGrid* o : FGrids) {
        o->SetDefaultColWidth(colWidth);
        o->SetDefaultRowHeight(rowHeight);
        o->SetSameRowHeight(rowHeight);
        o->SetColWidths(0, w0);
        o->SetColWidths(1, w1);
    }
}

void TFrameNenSyusi::copyHyouSize(TExpandCurrencyGrid* source)
{
    for (TExpandCurrencyGrid* o : FGrids) {
        if (o == source) continue;
        for (int c = 0; c < source->ColCount() && c < o->ColCount(); ++c) o->SetColWidths(c, source->ColWidths(c));
        o->SetDefaultRowHeight(source->RowHeights(0));
        o->SetSameRowHeight(source->RowHeights(0));
    }
    // The natural heights follow the row heights, so the panel has to be divided anew.
    ArrangeHyouHeight();
}

void TFrameNenSyusi::CheckSyukeiMessage()
{
    TMyRegistryIniFile& s = FormSettings();
    if (!s.ReadBool(Txt::Section, QStringLiteral("ShowSyukeiMessage"), true)) return;
    if (IsSimpleSimebi()) return;
    // Cancel means "do not show again", as the text says. OK leaves the stored flag alone, and the
    // message comes back next time.
    if (zk::prompt().ask(Txt::SyukeiMessage, zk::MsgType::Information, {zk::MsgButton::OK, zk::MsgButton::Cancel},
                zk::MsgButton::OK) == zk::MsgButton::Cancel)
        s.WriteBool(Txt::Section, QStringLiteral("ShowSyukeiMessage"), false);
}

// ---------------------------------------------------------------- reload and totals

void TFrameNenSyusi::syncActions()
{
    TNenSyukeiData& n = nen();
    Act(QStringLiteral("ActHassei"))->setChecked(n.HasseiMode());
    Act(QStringLiteral("ActRuikei"))->setChecked(!n.HasseiMode());
    Act(QStringLiteral("ActGetuji"))->setChecked(n.MonthMode());
    Act(QStringLiteral("ActNenji"))->setChecked(!n.MonthMode());
    Act(QStringLiteral("ActGetudo"))->setChecked(n.GetudoMode());
    Act(QStringLiteral("ActKoyomi"))->setChecked(!n.GetudoMode());
    Act(QStringLiteral("ActJyouken"))->setChecked(n.JyoukenON());
    FBarJyouken->setVisible(n.JyoukenON());
    const char* content = n.NaiyouMode() == nmYosanGaku   ? "ActYosanGaku"
                          : n.NaiyouMode() == nmYosanRitu ? "ActYosanRitu"
                          : n.NaiyouMode() == nmSuryo     ? "ActSuryou"
                                                          : "ActKingaku";
    // Checking one button of the exclusive group clears the others. A content mode not named above
    // falls to ActKingaku.
    Act(QString::fromLatin1(content))->setChecked(true);
}

void TFrameNenSyusi::fillConditions()
{
    auto tree = [](THimokuTreePicker* p, TBunrui1Set set) {
        // The code is read before clear() destroys the item that carries it.
        const int old = p->Selected() ? p->Selected()->data(0, Qt::UserRole).toInt() : 0;
        // While the tree is being rebuilt a SelectionChanged would ask for a recalculation; Reload
        // runs one afterwards in any case.
        QSignalBlocker block(p);
        p->Tree()->clear();
        auto* all = new QTreeWidgetItem(p->Tree());
        all->setText(0, Txt::All);
        all->setData(0, Qt::UserRole, 0);
        QTreeWidgetItem *select = nullptr, *canSelect = nullptr;
        if (MainHimokuTree && MainHimokuTree->TopNode())
            TEditMod::SetTreeViewComboAddNode(p, ssNon, all, MainHimokuTree->TopNode(), old, select, canSelect, set);
        p->Tree()->expandAll();
        // If the old category is no longer found, the choice returns to the first entry, whose
        // code 0 means no condition.
        p->SetSelected(select && old > 0 ? select : all);
    };
    tree(FCmbHimoku, TBunrui1Set{});
    tree(FCmbKouza, TBunrui1Set{bu1Iri, bu1Deru, bu1Sisan, bu1Fusai});
    TStringListItems persons;
    FDatMod.SetStringList(persons, FDatMod.MakePersonSql(), {Txt::All}, false, -1);
    const QString old = FCmbPerson->currentText();
    FCmbPerson->clear();
    // An entry without a code gets an invalid QVariant, which comboCode reads as 0.
    for (const TStringListItem& p : persons) FCmbPerson->addItem(p.Text, p.Code ? QVariant(*p.Code) : QVariant());
    // findText gives -1 for a name that has gone from the list, and max turns that into entry 0.
    FCmbPerson->setCurrentIndex(std::max(0, FCmbPerson->findText(old)));
}

void TFrameNenSyusi::SkinChanged(const TSkinInfo& skin)
{
    TCommonFrameForm::SkinChanged(skin);
    if (!FFrMeisaiGrid) return;  // before the set-up
    TcxGridControl::SetGridLookAndFeel(FFrMeisaiGrid->Grid());
    // The summary table keeps going without expand buttons, as it was made.
    for (size_t i = 0; i < FGrids.size(); ++i)
        if (FGrids[i]) SetGridColorScheme(*FGrids[i], kHyouSchemes[i], i != 0);
    for (QToolBar* b : {FBar, FBarJyouken})
        if (b) SetToolBarLook(*b, skin.HasPainter, skin.ContentColor);
}

// The order of the steps counts. syncActions comes before SyukeiExec, which writes the condition
// switch back; fillConditions comes before it because the pickers supply its codes; loadHyouSize
// comes before it because the grid heights are worked out from the row heights at its end.
void TFrameNenSyusi::Reload()
{
    Reactivate();
    // The item and shop lists are built again at their next drop-down.
    for (QComboBox* c : {FCmbHinmei, FCmbShop}) c->setProperty(kListCode, -1);
    syncActions();
    fillConditions();
    const bool kouza = CommonState().KouzaUse();
    // Without accounts in use both account grids disappear, and ArrangeHyouHeight gives their
    // space to income and expense.
    FPnlLeftDownDown->setVisible(kouza);
    loadHyouSize();
    // This lowers the FNeedReload that Reactivate may have raised, so the idle already queued does
    // not calculate a second time.
    SyukeiExec(nen().CurrentYear());
}

// Gives 0, meaning no condition, for the first entry and also for an empty combo, whose index is
// -1.
int TFrameNenSyusi::comboCode(QComboBox* combo) const
{
    return combo->currentIndex() > 0 ? combo->currentData().toInt() : 0;
}

// Gives 0 when nothing is selected and for the entry that stands for everything, which carries 0
// as its data.
int TFrameNenSyusi::pickerCode(THimokuTreePicker* picker) const
{
    return picker->Selected() ? picker->Selected()->data(0, Qt::UserRole).toInt() : 0;
}

// Hands the conditions of the tool bar to the shared totals, sums the year in one snapshot,
// refills the grids and reads the list again for the current grid. Without a category tree it
// stops once the year box is set, and the grids stay as they were.
void TFrameNenSyusi::SyukeiExec(int inYear)
{
    FNeedReload = false;
    TNenSyukeiData& n = nen();
    n.SetJyoukenON(Act(QStringLiteral("ActJyouken"))->isChecked());
    n.SetHimokuCode(pickerCode(FCmbHimoku));
    n.SetKouzaCode(pickerCode(FCmbKouza));
    n.SetHinmeiCode(comboCode(FCmbHinmei));
    n.SetShopCode(comboCode(FCmbShop));
    n.SetPersonCode(comboCode(FCmbPerson));
    n.SetHimokuName(FCmbHimoku->Text());
    n.SetKouzaName(FCmbKouza->Text());
    n.SetHinmeiName(FCmbHinmei->currentText());
    n.SetShopName(FCmbShop->currentText());
    n.SetPersonName(FCmbPerson->currentText());
    TWaitCursor wait;
    FFrMeisaiGrid->LbSimebi().clear();
    n.SetIncludeReserve(CommonState().IncludeReseved());
    {
        // Without the blocker the new text would run CmbYearChange in the middle of the
        // recalculation.
        QSignalBlocker block(FCmbYear);
        FCmbYear->setCurrentText(QString::number(inYear));
    }
    if (!MainHimokuTree) return;
    const std::unique_ptr<TTree> tree = MainHimokuTree->GetBu1SetHimokuTree(
        TBunrui1Set{bu1Iri, bu1Deru, bu1Sisan, bu1Fusai}, false, false, CommonState().TokubetuShow());
    // The sums cover the categories of this tree. One that was left out of it has no record
    // afterwards, and setHyouData leaves its row empty.
    const TNenSyukeiTreeOf sumTree(*tree);
    {
        // All the year's sums see one state of the book.
        TSnapShotRead read(FDatMod);
        // Puts the earlier transaction and last-year switch back on any way out of the block, an
        // exception included, because the totals object lives on and other screens use it.
        // Declared after the snapshot, it is destroyed first, so the totals let go of the
        // transaction before the snapshot ends.
        struct Restore {
            TNenSyukeiData& n;
            zk::db::Transaction* t;
            bool lastYear;
            ~Restore()
            {
                n.SetTransaction(t);
                n.SetSumLastYear(lastYear);
            }
        } restore{n, n.Transaction(), n.SumLastYear()};
        n.SetTransaction(&FDatMod.MainTransaction());
        // Last year's amounts are shown only by the two comparison modes:
        // the usual table reads one year of the journal, not two.
        n.SetSumLastYear(n.DispMode() != dmTounen);
        n.CalcExec(inYear, sumTree);
    }
    // Marks this calculation as the one the grids show. Reactivate and the comparison buttons
    // compare the number to find out whether another screen has calculated since.
    FCalcCount = n.CalcCount();
    // Both answers are needed further down, so they are taken before the next lines overwrite the
    // state they come from.
    const bool first = !FFilled, newYear = inYear != FShownYear;
    FFilled = true;
    FShownYear = inYear;
    MakeAllHyou();
    // Filling puts a current cell in each grid; nothing is picked until the
    // user picks a cell.
    if (first)
        for (TExpandCurrencyGrid* g : FGrids) g->HideGridSelction();
    // A year opens at today's month, which the window may be too narrow to
    // show beside the list; the grids have their widths only at the idle.
    if (first || newYear) {
        FNeedTodayInView = true;
        needIdle();
    }
    if (FCurrentHyou) ShowMeisai(FCurrentHyou, FLastCol, FLastRow);
}

// Fills the grids from the sums already held, without calculating. The heights are arranged at the
// end because the number of rows may have changed.
void TFrameNenSyusi::MakeAllHyou()
{
    makeSyusiHyou();
    for (int bu1 : {1, 2, 3, 4}) MakeHyou(bu1);
    ArrangeHyouHeight();
}

// The index selects the amount in the record: 0 is the amount brought forward, 1 and up are the
// periods, and MaxIndex is the total.
void TFrameNenSyusi::setValue(TExpandCurrencyGrid& g, int col, int row, const TNenSyukeiRec& rec, int index)
{
    const TNenSyukeiData& n = nen();
    const QVariant v = NenSyusiValue(rec, n.HasseiMode(), n.DispMode(), n.NaiyouMode(), index);
    // A value that is already Currency is stored as it is, with no detour through double that
    // could cost digits.
    if (v.metaType() == QMetaType::fromType<zk::Currency>())
        g.SetData(col, row, v.value<zk::Currency>());
    else
        g.SetData(col, row, zk::Currency::fromDouble(v.toDouble()));
    // Callers clear the cell's state beforehand, so a cell counts as filled only once it has
    // passed through here.
    g.SetCellState(col, row, csNormal);
}

// Unlike the other grids this one has a heading row, taken from the labels of the totals, and two
// fixed lines: the balance, and assets and liabilities together.
void TFrameNenSyusi::makeSyusiHyou()
{
    TExpandCurrencyGrid& g = *SyusiHyou();
    TNenSyukeiData& n = nen();
    const DrawingSuspended suspended(g);
    g.SetColCount(columnCount());
    g.SetRowCount(3);
    g.Clear();
    const int last = n.MonthMode() ? 12 : 10;
    // Label c belongs above column c + 1, because column 1 holds the total: by month, label 1
    // heads column 2 and label 12 heads column 13, the last of 14. The second bound guards against
    // a shorter list of labels.
    for (int c = 1; c <= last && c < n.DataLabel().size(); ++c) {
        g.SetCells(c + 1, 0, n.DataLabel().at(c));
        g.SetAlignment(c + 1, 0, taCenter);
    }
    g.SetCells(1, 0, n.HasseiMode() ? QStringLiteral("費目合計") : QStringLiteral("前期繰越額"));
    g.SetAlignment(1, 0, taCenter);
    g.SetCells(0, 1, QStringLiteral("収　支"));
    g.SetCells(0, 2, QStringLiteral("資産負債合計"));
    g.SetAlignment(0, 1, taCenter);
    g.SetAlignment(0, 2, taCenter);
    struct RowOf {
        int row;
        TSyukeiType type;
        int code;
    };
    for (const RowOf r : {RowOf{1, stSyusi, 0}, RowOf{2, stKouza, 3}}) {
        // The row is cleared before the look-up, so without a record it stays empty and does not
        // show old amounts.
        for (int c = 1; c < g.ColCount(); ++c) g.SetCellState(c, r.row, csClear);
        const TNenSyukeiRec* rec = n.GetDataByCode(r.type, r.code);
        if (!rec) continue;
        // Only the account line has an opening balance. In the cumulative mode its column 1
        // therefore shows index 0, while the balance line keeps the total.
        const bool carry = r.row == 2 && !n.HasseiMode();
        setValue(g, 1, r.row, *rec, carry ? 0 : n.MaxIndex());
        for (int c = 2; c < g.ColCount(); ++c) {
            setValue(g, c, r.row, *rec, c - 1);
            g.SetAlignment(c, r.row, taRightJustify);
        }
        g.SetAlignment(1, r.row, taRightJustify);
    }
    // IriHyouSelectCell refuses rows without a node, so both lines get the top node of the tree;
    // without it they could not be picked.
    if (MainHimokuTree && MainHimokuTree->TopNode())
        for (int r : {1, 2}) g.SetRowNode(r, FRows->Of(MainHimokuTree->TopNode()));
}

// Rebuilds one category grid. The argument is both the index in FGrids and the category kind: 1
// income, 2 expense, 3 assets, 4 liabilities; other values are ignored. The rows come from the
// category tree first, then setHyouData looks up the amounts row by row.
void TFrameNenSyusi::MakeHyou(int inBu1)
{
    if (inBu1 < 1 || inBu1 > 4) return;
    TExpandCurrencyGrid& g = *FGrids[std::size_t(inBu1)];
    const DrawingSuspended suspended(g);
    g.SetColCount(columnCount());
    g.Clear();
    const TBunrui1 bu1 = TBunrui1(inBu1);
    if (inBu1 <= 2) {
        if (!MainHimokuTree) return;
        if (const TTree* t = MainHimokuTree->GetBu1HimokuTree(bu1))
            SetHimokuTreeToGrid(g, *FRows, *t, TSyuSiIdo(inBu1), -1, false);
    } else {
        const THimokuTree* fixb = FixbHimokuTree ? FixbHimokuTree.get() : MainHimokuTree.get();
        if (!fixb) return;
        if (const TTree* t = fixb->GetBu1HimokuTree(bu1)) SetBu1TreeToGrid(g, *FRows, *t, bu1, -1, false);
    }
    for (int r = 0; r < g.RowCount(); ++r)
        for (int c = 1; c < g.ColCount(); ++c) g.SetAlignment(c, r, taRightJustify);
    // For income and expense the cast relies on the totals' types having the same numbers as the
    // kinds, 1 and 2. Assets and liabilities share one type and differ by category code alone.
    setHyouData(g, inBu1 <= 2 ? TSyukeiType(inBu1) : stKouza);
}

void TFrameNenSyusi::setHyouData(TExpandCurrencyGrid& g, TSyukeiType type)
{
    TNenSyukeiData& n = nen();
    const bool account = &g == SisanHyou() || &g == FusaiHyou();
    for (int r = 0; r < g.RowCount(); ++r) {
        const THimokuData* d = rowData(g, r);
        if (!d) continue;
        for (int c = 1; c < g.ColCount(); ++c) g.SetCellState(c, r, csClear);
        // A category the last recalculation did not take in has no record:
        // its cells stay empty.
        const TNenSyukeiRec* rec = n.GetDataByCode(type, d->Code);
        if (!rec) continue;
        setValue(g, 1, r, *rec, account && !n.HasseiMode() ? 0 : n.MaxIndex());
        // The first period, index 1, lands in column 2; by month, index 12 fills column 13.
        for (int c = 2; c < g.ColCount(); ++c) setValue(g, c, r, *rec, c - 1);
    }
}

// ---------------------------------------------------------------- layout

void TFrameNenSyusi::ArrangeHyouHeight()
{
    FNeedLayout = false;
    // eventFilter compares against this height, so resizes that change only the width do not ask
    // for a new layout.
    FLeftMainHeight = FPnlLeftMain->height();
    // Natural heights: every row at the default height; the summary grid
    // shows all of its rows, the others share what is left by their sizes.
    auto natural = [](const TExpandCurrencyGrid* g) {
        int h = 0;
        // Three rows of 23 come to 3 * 24 + 4 = 76.
        for (int r = 0; r < g->RowCount(); ++r) h += g->RowHeights(r) + 1;
        return h + 4;
    };
    SyusiHyou()->setFixedHeight(natural(SyusiHyou()));
    const int scroll = SyusiHyou()->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Room for a horizontal scroll bar is added, so that it does not cover the last row when it
    // appears.
    const int i = natural(IriHyou()) + scroll, d = natural(DeruHyou()) + scroll;
    const int a = natural(SisanHyou()) + scroll, f = natural(FusaiHyou()) + scroll;
    // When the panel is too low for all of them, each grid gets its share
    // of the height by its natural height; otherwise its natural height.
    const bool accounts = FPnlLeftDownDown->isVisibleTo(FPnlLeftMain);
    // Hidden account grids must not count here, or income and expense would be squeezed for space
    // nobody uses.
    const int want = i + d + (accounts ? a + f : 0);
    const int have = std::max(1, FPnlLeftMain->height());
    // With 1000 wanted and 500 there, a grid of 300 gets 150, while one of 60 gets the minimum of
    // 40 instead of 30. The minimum can push the sum above the height; QSplitter then fits the
    // sizes in proportion. The product is formed in 64 bits so that it cannot overflow.
    auto share = [&](int h) { return want > have ? std::max(40, int(qint64(h) * have / want)) : h; };
    FPnlLeftMain->setSizes({share(i), share(d), accounts ? share(a) + share(f) : 0});
    if (accounts) FPnlLeftDownDown->setSizes({share(a), share(f)});
}

void TFrameNenSyusi::showToday()
{
    FNeedTodayInView = false;
    const TNenSyukeiData& n = nen();
    const QDate today = Today();
    int column = -1;
    // The expense periods, else the income ones: under closing days the
    // summary's own periods may be empty.
    for (int kind : {2, 1, 0}) {
        const TKikanArray& k = n.Kikan(kind);
        // MaxIndex is the total and not a period of its own, so the search stops before it.
        for (int c = 1; c < n.MaxIndex() && column < 0; ++c) {
            const TStartEnd& p = k[std::size_t(c)];
            // Both end days belong to the period: one from 1 to 30 April still matches on 30
            // April. Period c stands in column c + 1, so the first one gives column 2.
            if (p.StartDay.isValid() && p.EndDay.isValid() && p.StartDay <= today && today <= p.EndDay) column = c + 1;
        }
        if (column >= 0) break;
    }
    // Today lies outside the periods shown, as in a past year, so the scroll position stays as it
    // is.
    if (column < 0 || column >= SyusiHyou()->ColCount()) return;
    // The grids scroll together; the narrowest view decides.
    int left = SyusiHyou()->LeftCol();
    for (TExpandCurrencyGrid* g : FGrids) {
        if (!g->isVisible() || column >= g->ColCount()) continue;
        g->ClampInView({column, 0});
        left = std::max(left, g->LeftCol());
    }
    for (TExpandCurrencyGrid* g : FGrids)
        if (g->LeftCol() != left) g->SetLeftCol(left);
}

// ---------------------------------------------------------------- year

void TFrameNenSyusi::ChangeYear(int year)
{
    // Setting the year already in force costs nothing, so callers need not check for it.
    if (year == nen().CurrentYear()) return;
    // December of the year before must be a date too. Qt's calendar has no year 0, so year 1 is
    // refused here.
    if (!QDate(year - 1, 12, 1).isValid() || !QDate(year, 12, 31).isValid()) return;
    nen().SetCurrentYear(year);
    FNeedReload = true;
    needIdle();
}

void TFrameNenSyusi::CmbYearChange()
{
    // Every keystroke changes the text: only a whole year in the box's range
    // becomes the fiscal year of all screens (typing 2023 passes 2, 20, 202).
    const int year = NenSyusiTypedYear(FCmbYear->currentText());
    if (year == 0) return;
    ChangeYear(year);
}

void TFrameNenSyusi::CmbYearExit()
{
    // A whole year has already been taken over by CmbYearChange while it was typed. Only a
    // fragment such as 202 is replaced.
    if (NenSyusiTypedYear(FCmbYear->currentText()) != 0) return;
    const QSignalBlocker block(FCmbYear);
    FCmbYear->setCurrentText(QString::number(nen().CurrentYear()));
}

void TFrameNenSyusi::SpnNendoButtonClick(int step)
{
    const int year = NenSyusiTypedYear(FCmbYear->currentText());
    if (year == 0) return;
    const int next = year + step;
    if (NenSyusiTypedYear(QString::number(next)) == 0) return;
    // Changing the text runs CmbYearChange and through it ChangeYear, so the buttons take the same
    // way as typing. From 2024 a step of -1 writes 2023.
    FCmbYear->setCurrentText(QString::number(next));
}

// ---------------------------------------------------------------- selection and drill-down

void TFrameNenSyusi::setCurrentHyou(TExpandCurrencyGrid* grid)
{
    // FSyuSiIdo is derived from the current grid, so the two have to change together.
    FCurrentHyou = grid;
    FSyuSiIdo = grid == IriHyou() ? ssIri : grid == DeruHyou() ? ssDeru : grid == SyusiHyou() ? ssNon : ssKouza;
}

// Serves all five grids. It only notes the pick and leaves the reading to the idle, so a quick run
// of picks, as with a held arrow key, does not query for each cell passed.
void TFrameNenSyusi::IriHyouSelectCell(TExpandCurrencyGrid* sender, int ACol, int ARow, bool& CanSelect)
{
    // A row without a node has no category behind it, and so no entries to list.
    if (!sender->RowNode(ARow)) {
        CanSelect = false;
        return;
    }
    if (sender != FCurrentHyou) setCurrentHyou(sender);
    // The summary's heading row marks the picked column too, so the period can be read off above
    // the lower grids.
    if (sender != SyusiHyou()) SyusiHyou()->MoveHotCell(ACol, 0);
    FLastCol = ACol;
    FLastRow = ARow;
    FNeedMeisai = true;
    needIdle();
}

void TFrameNenSyusi::clearMeisai()
{
    // The empty title also tells Reactivate that no list has to be read again.
    FMeisaiTitle.clear();
    FMeisaiStart = FMeisaiEnd = QDate();
    if (!FFrMeisaiGrid) return;
    FFrMeisaiGrid->LbMeisaiTitle().clear();
    FFrMeisaiGrid->LbSimebi().clear();
    // The list stays in its place, empty: hidden, it would let the labels
    // above it take its height.
    FFrMeisaiGrid->OffConnect();
    ActPrintMeisaiUpdate();
}

// Reads the entries behind one cell: the row gives the category, the column the period, and the
// conditions of the totals narrow them further. A cell outside the grid leaves the list as it is;
// a row without category or record empties it.
void TFrameNenSyusi::ShowMeisai(TExpandCurrencyGrid* grid, int col, int row)
{
    FNeedMeisai = false;
    if (!grid) return;
    const TSyukeiType type = grid == IriHyou() ? stIri : grid == DeruHyou() ? stDeru : stKouza;
    if (row < 0 || col < 0 || row >= grid->RowCount() || col >= grid->ColCount()) return;
    TNenSyukeiData& n = nen();
    FLastCol = col;
    FLastRow = row;
    int index = col - grid->FixedCols() + 1;
    // Column 1 gives 1 - 2 + 1 = 0 and stands for the total, which the records keep at MaxIndex.
    // Column 2 gives 1, the first period.
    if (index == 0) index = n.MaxIndex();
    FMeisaiIndex = index;
    const THimokuData* d = rowData(*grid, row);
    if (!d) {
        clearMeisai();
        return;
    }
    const TNenSyukeiRec* rec = row == 0 ? n.GetSyusiSumData(type) : n.GetDataByCode(type, d->Code);
    if (!rec) {
        clearMeisai();
        return;
    }
    // Under dmZennen the amounts shown are last year's, so the list needs last year's dates. The
    // pointer may be null, and both dates then become invalid.
    const PStartEnd p = (n.DispMode() == dmZennen ? rec->KikanB : rec->Kikan)[std::size_t(index)];
    // When closing days differ, the parts of a summary column cover different days, so no single
    // span of dates fits its amount.
    if (grid == SyusiHyou() && n.GetudoMode() && !IsSimpleSimebi()) {
        clearMeisai();
        return;
    }
    FMeisaiStart = p ? p->StartDay : QDate();
    FMeisaiEnd = p ? p->EndDay : QDate();
    FMeisaiTitle = grid->Cells(0, row) + QStringLiteral("の明細");

    TFrameMeisaiGrid& m = *FFrMeisaiGrid;
    const bool category = grid == IriHyou() || grid == DeruHyou();
    // Everything the query depends on is set from here on, before ExcuteSQL runs it.
    m.SetGridMode(category ? gmHimokku : gmKouza);
    m.SetJyoukenOn(n.JyoukenON());
    m.SetSyuSiIdo(grid == IriHyou() ? ssIri : grid == DeruHyou() ? ssDeru : grid == SyusiHyou() ? ssNon : ssKouza);
    m.SetMeiseiStartDay(FMeisaiStart);
    m.SetMeiseiEndDay(FMeisaiEnd);
    m.SetDerection(gdDesc);
    m.SetOrderName(QStringLiteral("RECDATE"));
    m.SetHimokuCode(n.HimokuCode());
    m.SetKouzaCode(n.KouzaCode());
    m.SetHinmeiCode(n.HinmeiCode());
    m.SetShopCode(n.ShopCode());
    m.SetPersonCode(n.PersonCode());
    const auto node = grid->RowNode(row);
    m.SetHimokuData(d, node && node->HasChildren());
    m.SetUseQuantity(n.NaiyouMode() == nmSuryo);
    m.LbMeisaiTitle().setText(FMeisaiTitle);
    {
        // The lines are read in one state of the book, never committed.
        TSnapShotRead read(FDatMod);
        m.ExcuteSQL();
    }
    ActPrintMeisaiUpdate();
}

void TFrameNenSyusi::CmbHinmeiDropDown(QComboBox* sender)
{
    if (sender != FCmbHinmei && sender != FCmbShop) return;
    const THimokuBunrui kind = FCurrentHyou == IriHyou() ? 1 : FCurrentHyou == DeruHyou() ? 2 : 0;
    const int code = pickerCode(FCmbHimoku);
    // The list is kept while the category is the one it was built for. A property that was not set
    // reads as 0, just like the code for no category, so isValid() is needed to have the list
    // built the first time.
    if (sender->property(kListCode).toInt() == code && sender->property(kListCode).isValid()) return;
    TStringListItems items;
    FDatMod.SetStringList(items, sender == FCmbHinmei ? FDatMod.MakeHinmeiSql(kind, code) : FDatMod.MakeShopSql(kind, code),
                          {Txt::All}, false, -1);
    const QString old = sender->currentText();
    {
        QSignalBlocker block(sender);
        sender->clear();
        for (const TStringListItem& i : items) sender->addItem(i.Text, i.Code ? QVariant(*i.Code) : QVariant());
        // The old choice is looked up by its text. If the new list no longer has it, the first
        // entry, without a condition, is chosen.
        sender->setCurrentIndex(std::max(0, sender->findText(old)));
    }
    sender->setProperty(kListCode, code);
    // The choice may just have fallen back to the first entry, and the signals were blocked, so
    // the recalculation is requested here.
    FNeedReload = FNeedMeisai = true;
    needIdle();
}

// ---------------------------------------------------------------- expand and collapse

void TFrameNenSyusi::expandChange(TExpandCurrencyGrid* grid)
{
    const int bu1 = grid == IriHyou() ? 1 : grid == DeruHyou() ? 2 : grid == SisanHyou() ? 3 : grid == FusaiHyou() ? 4 : 0;
    if (!bu1) return;
    // Without a current row there is no place to return to, so the grid is rebuilt at once.
    if (!FCurrentHyou || FCurrentHyou->Row() < 0) {
        MakeHyou(bu1);
        return;
    }
    // What is remembered is the current cell, which may lie in another grid than the one whose
    // branch was opened or closed.
    FExpandGrid = FCurrentHyou;
    const auto node = FCurrentHyou->RowNode(FCurrentHyou->Row());
    // The node's data identifies the row after the rebuild; its number may have shifted with the
    // rows shown or hidden above it.
    FExpandData = node ? node->Data() : nullptr;
    FExpandCol = FCurrentHyou->Col();
    // The grid is rebuilt after the press has been handled.
    QMetaObject::invokeMethod(
        this,
        [this, bu1] {
            MakeHyou(bu1);
            restoreAfterExpand();
        },
        Qt::QueuedConnection);
}

void TFrameNenSyusi::restoreAfterExpand()
{
    // This runs from a queued call, so the window may be closing by now. After two quick presses
    // the first call has already restored the place, and the second finds nothing to do.
    if (Closing() || !FExpandGrid || FExpandCol == -1) return;
    TExpandCurrencyGrid& g = *FExpandGrid;
    int row = -1;
    for (int r = g.FixedRows(); r < g.RowCount(); ++r) {
        const auto n = g.RowNode(r);
        if (n && n->Data() == FExpandData) {
            row = r;
            break;
        }
    }
    // The row has vanished with a closed branch. With one fixed row and ten rows in all the choice
    // is min(2, 9) = 2; with two rows in all it is min(2, 1) = 1.
    if (row < 0) row = std::min(g.FixedRows() + 1, g.RowCount() - 1);
    // An unchanged row needs no new list, since the category and the period are still the same.
    if (row != g.Row()) {
        g.SetCurrent(FExpandCol, row);
        FNeedMeisai = true;
        needIdle();
    }
    if (isVisible()) g.setFocus();
    SisanHyou()->update();
    FusaiHyou()->update();
    FExpandGrid = nullptr;
    FExpandData = nullptr;
    FExpandCol = -1;
}

// ---------------------------------------------------------------- idle

void TFrameNenSyusi::needIdle()
{
    // However many requests come before the timer fires, they end in one DoIdle.
    if (FIdleQueued) return;
    FIdleQueued = true;
    // A zero timer fires when control is back in the event loop. With this as its context the call
    // is dropped if the frame has been destroyed by then.
    QTimer::singleShot(0, this, [this] { DoIdle(); });
}

void TFrameNenSyusi::DoIdle()
{
    // Lowered before the work, so that a request raised during it is queued again and not lost.
    FIdleQueued = false;
    try {
        // The recalculation comes first because it also refills the grids, arranges the heights
        // and reads the list, lowering those flags on the way; the lines after it do what is still
        // open. Today's column comes last, once the sizes are settled.
        if (FNeedReload) SyukeiExec(nen().CurrentYear());
        if (FNeedMeisai && FCurrentHyou) ShowMeisai(FCurrentHyou, FLastCol, FLastRow);
        if (FNeedLayout) ArrangeHyouHeight();
        if (FNeedTodayInView) showToday();
    } catch (const std::exception& e) {
        // The idle work is the user's last action: told, and the list cleared.
        FNeedReload = FNeedMeisai = false;
        // With both flags down the failed work is not tried again at the next idle, which would
        // bring up the same message over and over.
        clearMeisai();
        zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
    }
}

// ---------------------------------------------------------------- printing and export

void TFrameNenSyusi::Print(int X, int Y) { FPopupPrint->popup(QPoint(X, Y)); }

// Prepares the preview without showing it. The grids are handed over by pointer and drawn as they
// stand, so they must outlive the preview and should not be refilled while it is open.
std::unique_ptr<TFormPrintPreViewHyou> TFrameNenSyusi::MakeHyouPreview(int pages)
{
    auto f = std::make_unique<TFormPrintPreViewHyou>(this);
    const TNenSyukeiData& n = nen();
    const TExpandCurrencyGrid& s = *SyusiHyou();
    // The title names the first and the last period, taken from the summary's headings in column 2
    // and the last column.
    f->SetPaperTitle(NenSyusiPaperTitle(n.MonthMode(), FCmbYear->currentText(), s.Cells(2, 0),
                                        s.Cells(s.ColCount() - 1, 0)));
    // The subtitle names a person or an account only if one was chosen; the entry for everything
    // has index 0 or code 0.
    const QTreeWidgetItem* kouza = FCmbKouza->Selected();
    f->SetPaperSubTitle(NenSyusiPaperSubTitle(n.HasseiMode(), n.DispMode(), n.GetudoMode(),
                                              FCmbPerson->currentIndex() > 0 ? FCmbPerson->currentText() : QString(),
                                              kouza && kouza->data(0, Qt::UserRole).toInt() > 0 ? kouza->text(0)
                                                                                                : QString()));
    f->SetSaveSection(QStringLiteral("PreViewHyouFrameNenSyusi"));
    QFont font = s.font();
    font.setFamily(printFontFamily());
    f->SetPrintFont(font);
    f->SetPageCount(pages);
    for (int i = 0; i < 5; ++i) f->SetDrawGrid(i, FGrids[std::size_t(i)], 0, FGrids[std::size_t(i)]->ColCount() - 1);
    return f;
}

void TFrameNenSyusi::ActPrintHyouExecute(int pages)
{
    std::unique_ptr<TFormPrintPreViewHyou> f = MakeHyouPreview(pages);
    if (f->PrinterKitError()) return;
    ShowModalDialog(*f);
}

// Writes the five grids one below the other on one sheet and returns the name of the file written.
// An empty fileName leaves the naming to the exporter.
QString TFrameNenSyusi::ActExcelHyouExecute(const QString& fileName)
{
    TWaitCursor wait;
    // The exporter and its callback get raw pointers to these views, so the array has to live
    // until ExportExecute returns.
    std::array<std::unique_ptr<TCurrencyGridView>, 5> views;
    TCurrencyGridExcelExport x;
    x.SetSheetName(QStringLiteral("集計表"));
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    int offset = 0;
    for (int i = 0; i < 5; ++i) {
        TExpandCurrencyGrid& g = *FGrids[std::size_t(i)];
        views[std::size_t(i)] = std::make_unique<TCurrencyGridView>(g);
        x.SetGrid(i + 1, views[std::size_t(i)].get());
        x.SetFixedColor(i + 1, g.FixedColor());
        x.SetRowEvenColor(i + 1, g.RowEvenColor());
        x.SetRowOffSet(i + 1, offset);
        // With 3 rows in the summary and 10 for income, the first three grids start at offsets 0,
        // 3 and 13.
        offset += g.RowCount();
    }
    x.SetDecimal(FormatSettings().CurrencyDecimals == 2);
    x.OnGetCellStyle = [&views, this](TCurrencyGridExcelExport&, const ICurrencyGridView& view, int col, int row,
                                      TFontStyles& styles, int& indent, TValueType&) {
        // The callback receives only the view, so its grid is found by comparing addresses.
        for (int i = 0; i < 5; ++i) {
            if (views[std::size_t(i)].get() != &view) continue;
            const TExpandCurrencyGrid& g = *FGrids[std::size_t(i)];
            const auto node = g.RowNode(row);
            if (!node) return;
            const int kind = node->NodeType();
            if (kind != 0 && kind != 60) styles |= fsBold;
            // The name column shows the depth of the category tree as an indent, since the sheet
            // has no expand buttons.
            if (col == 0) indent = node->Level();
            return;
        }
    };
    x.ExportExecute();
    return x.WrittenFileName();
}

IGridTableView* TFrameNenSyusi::GetMeisaiGridView() { return FMeisaiView.get(); }

void TFrameNenSyusi::ActPrintMeisaiUpdate()
{
    // An open data set is not enough: the list must not be hidden either. isVisibleTo asks about
    // the widgets up to this window and not whether the window itself is on the screen.
    const bool open = FFrMeisaiGrid && FFrMeisaiGrid->MeisaiClt().Active() && FFrMeisaiGrid->isVisibleTo(this) &&
                      FFrMeisaiGrid->Grid().isVisibleTo(this);
    for (const char* name : {"ActPrintMeisai", "ActExcelMeisai", "ActMeisaiOutPut"})
        if (QAction* a = Act(QString::fromLatin1(name))) a->setEnabled(open);
}

// Gives null when the list is closed. If the printer cannot be used the preview comes back without
// its texts, so callers have to check both for null and for PrinterKitError.
std::unique_ptr<TFormLrpPreView> TFrameNenSyusi::MakeMeisaiPreview()
{
    if (!FFrMeisaiGrid->MeisaiClt().Active()) return nullptr;
    auto f = std::make_unique<TFormLrpPreView>(this, lpNenSyukei, this);
    TFrameAutoLightRep* rep = f->AutoFrame();
    if (f->PrinterKitError() || !rep) return f;
    const TNenSyukeiData& n = nen();
    TExpandCurrencyGrid* g = FCurrentHyou ? FCurrentHyou : DeruHyou();
    // The title is the name in the current row, or in row 0 when the grid has no current row.
    rep->ItTitle = g->Cells(0, g->Row() >= 0 ? g->Row() : 0);
    rep->ItSubTitle = QStringLiteral("年収支");
    // FMeisaiIndex and the two dates were left by the last ShowMeisai, so the heading gives the
    // period of the entries in the list.
    rep->ItNenGetudo =
        NenSyusiMeisaiPeriodLabel(n.MonthMode(), FCmbYear->currentText(), FMeisaiIndex, n.MaxIndex(), n.DataLabel());
    rep->ItKikan = NenSyusiMeisaiKikanText(FMeisaiStart, FMeisaiEnd);
    return f;
}

void TFrameNenSyusi::ActPrintMeisaiExecute()
{
    std::unique_ptr<TFormLrpPreView> f = MakeMeisaiPreview();
    if (!f || f->PrinterKitError()) return;
    zk::ds::TClientDataSet& ds = FFrMeisaiGrid->MeisaiClt();
    // Printing steps through the same data set the list on the screen shows; with its controls
    // disabled the list does not follow from record to record.
    ds.DisableControls();
    struct Enable {
        zk::ds::TClientDataSet& ds;
        // Disabling is counted, so it needs its counterpart even when the dialog throws; otherwise
        // the list would stay frozen.
        ~Enable() { ds.EnableControls(); }
    } enable{ds};
    ShowModalDialog(*f);
}

QString TFrameNenSyusi::ActExcelMeisaiExecute(const QString& fileName)
{
    // With the list closed there is nothing to write, and the empty name tells the caller so.
    if (!FFrMeisaiGrid->MeisaiClt().Active()) return {};
    TWaitCursor wait;
    TcxGridExcelExport x;
    x.SetSheetName(QStringLiteral("年収支の明細"));
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    x.SetGrid(&FFrMeisaiGrid->Grid().Model(), FMeisaiView->ModelColumns());
    x.ExportExecute();
    return x.WrittenFileName();
}

// ---------------------------------------------------------------- registration

void RegisterFrameNenSyusi(TDatMod& dm)
{
    // The data module is captured by reference and used whenever a frame is created, so it must
    // outlive the registration.
    RegisterFrameClass(7, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameNenSyusi(dm, owner, mdiChild);
    });
}

QWidget* TFrameNenSyusi::PnlLeftDownDown() const { return FPnlLeftDownDown; }
