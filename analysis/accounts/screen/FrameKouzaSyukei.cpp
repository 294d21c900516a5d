/*
 * Runs the account summary screen: two overview tables with their net total, a detail table per
 * account, the entries behind the chosen row, a balance line chart and a pie. Clicks, dates and
 * filters set flags such as FNeedSyukei, FNeedMeisai and FNeedChartEn and queue one DoIdle pass,
 * which recalculates, reads the list and draws in that order. FSyukeiData does the sums and
 * remembers the chosen category, while FCurrentHyou points at the table in use. DoCreateForm has
 * to build the widgets before Reload fills them, and FShown and FSizing hold handlers back while
 * the screen is being set up.
 */
#include "FrameKouzaSyukei.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "CurrencyGridCommon.h"
#include "CurrencyGridExcelExport.h"
#include "CurrencyGridView.h"
#include "DBGridTableView.h"
#include "BandedGrid.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "DateEngine.h"
#include "EditMod.h"
#include "ExcelExport.h"
#include "ExpandCurrencyGrid.h"
#include "FieldDispInfo.h"
#include "FormCalclater.h"
#include "FormLrpPreView.h"
#include "FormPrintPreViewChart.h"
#include "FormPrintPreViewHyou.h"
#include "FormZandaka.h"
#include "FormatSettings.h"
#include "FrameAutoLightRep.h"
#include "FrameCalclater.h"
#include "FrameRegistry.h"
#include "GridControl.h"
#include "HimokuGridLayout.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "KouzaSyukeiRules.h"
#include "MainForm.h"
#include "MyRegistryIniFile.h"
#include "Prompt.h"
#include "Provider.h"
#include "WaitCursor.h"

#include <QAction>
#include <QFontMetricsF>
#include <QResizeEvent>
#include <QActionGroup>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QMenu>
#include <QMouseEvent>
#include <QPieSeries>
#include <QPieSlice>
#include <QScreen>
#include <QStyle>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QValueAxis>
#include <QVBoxLayout>

#include <cmath>

using zk::Currency;
using zk::ds::TClientDataSet;

namespace kouzaframe {

namespace Txt {
const QString Section = QStringLiteral("FrameKouzaSyukei");
const QString All = QStringLiteral("すべて");
const QString Hint = QStringLiteral("表をクリックすると明細が右に表示されます。");
const QString ChartHint = QStringLiteral("左上から右下へドラックでズーム、逆で解除します。");
const QString SimebiMessage = QStringLiteral(
    "収入と支出で締め日の設定が異なります。\r不自然な表示になるため月度集計モードは使用できません。");
const QString Reserve = QStringLiteral("　予約を含む");
}  // namespace Txt

// Gives the category behind a grid row, or null when the row is out of range or has no node.
// Callers use null to refuse a selection or to skip the row, so headings and empty rows need no
// test of their own.
const THimokuData* rowData(const TExpandCurrencyGrid& g, int row)
{
    if (row < 0 || row >= g.RowCount()) return nullptr;
    const auto node = g.RowNode(row);
    return node ? static_cast<const THimokuData*>(node->Data()) : nullptr;
}

QString printFontFamily()
{
    const QString family = QStringLiteral("ＭＳ Ｐ明朝");
    // Substitutes are registered for the whole application, so the check keeps a second frame from
    // adding them again. The constructor calls this early, before a preview asks for the font.
    if (QFont::substitutes(family).isEmpty())
        QFont::insertSubstitutions(family, {QStringLiteral("IPAPMincho"), QStringLiteral("IPAMincho")});
    return family;
}

// Rounds halves away from zero on both sides: 2.5 gives 3, and -2.5 becomes ceil(-3.0), which is
// -3.
int roundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

class DropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Runs before the popup opens, which lets the owner fill the list at the last moment, so it
    // matches the category chosen by then.
    std::function<void()> OnDropDown;
    void showPopup() override
    {
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
};

// Name of the dynamic property that holds the category code a box's list was built for. The value
// -1 stands for no list yet and forces a refill at the next drop-down.
const char* const kListCode = "ListCode";

}  // namespace kouzaframe

using namespace kouzaframe;

// A chart view with our own drag zoom: a drag from top-left to bottom-right
// zooms into the rectangle, the reverse undoes every zoom; a press without a
// drag is left to the series' clicks.
class TKouzaChartView : public QChartView {
public:
    using QChartView::QChartView;
    // Called after the base class has handled the resize, so the callback can measure the chart at
    // its new size.
    std::function<void()> OnResized;

protected:
    void resizeEvent(QResizeEvent* e) override
    {
        QChartView::resizeEvent(e);
        if (OnResized) OnResized();
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        m_start = e->position().toPoint();
        // Only a left-button press can begin a zoom; the release handler looks at this flag before
        // it compares positions.
        m_drag = e->button() == Qt::LeftButton;
        QChartView::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const QPoint end = e->position().toPoint();
        // The distance is the sum of both directions and has to pass 8 pixels: 5 across and 3 down
        // is still a click, 6 and 3 is a drag.
        if (m_drag && (end - m_start).manhattanLength() > 8 && chart()) {
            // Both directions have to agree. A drag to the upper right or the lower left neither
            // zooms nor resets.
            if (end.x() > m_start.x() && end.y() > m_start.y())
                chart()->zoomIn(QRectF(m_start, end).normalized());
            else if (end.x() < m_start.x() && end.y() < m_start.y())
                chart()->zoomReset();
        }
        m_drag = false;
        QChartView::mouseReleaseEvent(e);
    }

private:
    QPoint m_start;
    bool m_drag = false;
};

// Only the row node store is made here. The widgets and datasets come in DoCreateForm, so code
// that can run earlier has to test for them, as SkinChanged does with FGrid.
TFrameKouzaSyukei::TFrameKouzaSyukei(TDatMod& dm, QWidget* owner, bool mdiChild)
    : TCommonFrameForm(owner, mdiChild), FDatMod(dm), FRows(std::make_unique<THimokuGridRows>())
{
    setObjectName(QStringLiteral("FrameKouzaSyukei"));
    printFontFamily();
}

// The grid is detached from its data source before the members are destroyed. The calculation
// object goes next, because it was built on the query and the dataset and must not outlive them.
TFrameKouzaSyukei::~TFrameKouzaSyukei()
{
    FCurrentHyou = nullptr;
    if (FGrid) FGrid->SetDataSource(nullptr);
    FSyukeiData.reset();
}

void TFrameKouzaSyukei::SetIniSection() { SetIniSectionName(Txt::Section); }

// Finds an action by its object name, so the names given in makeBars, makeLeft and makeRight must
// match the strings used elsewhere. An unknown name gives null, and several callers use the result
// without a test.
QAction* TFrameKouzaSyukei::Act(const QString& name) const { return findChild<QAction*>(name); }

// ---------------------------------------------------------------- set-up

void TFrameKouzaSyukei::DoCreateForm()
{
    TCommonFrameForm::DoCreateForm();
    FMeisaiQry = std::make_unique<zk::ds::TDataSetProvider>(FDatMod.MainConnection(), &FDatMod.MainTransaction());
    FMeisaiClt = std::make_unique<TClientDataSet>();
    FMeisaiClt->SetName(QStringLiteral("MeisaiClt"));
    FMeisaiClt->SetProvider(FMeisaiQry.get());
    TKouzaSyukeiData::DefineMeisaiFields(*FMeisaiClt);
    // The two category names are calculated fields: the dataset holds only the codes, and
    // OnCalcFields fills the names from the category dictionary.
    for (const char* name : {"KariName", "KasiName"})
        FMeisaiClt->AddField(QString::fromLatin1(name), zk::ds::TFieldType::ftString, 40,
                             zk::ds::TFieldKind::fkCalculated);
    // Runs on every move and every field set of the list, so the names are
    // built once and spelt as the dataset keeps them (upper case): no string
    // is made or upper-cased per row.
    FMeisaiClt->OnCalcFields = [](TClientDataSet& ds) {
        static const QString codes[] = {QStringLiteral("KARICODE"), QStringLiteral("KASICODE")};
        static const QString names[] = {QStringLiteral("KARINAME"), QStringLiteral("KASINAME")};
        for (int i = 0; i < 2; ++i) {
            // A code that is not in the dictionary leaves the name empty instead of failing the
            // row.
            const PHimokuData h = AllHimokuDic.value(ds.FieldByName(codes[i]).AsInteger(), nullptr);
            ds.FieldByName(names[i]).SetAsString(h ? h->DataName : QString());
        }
    };
    FMeisaiClt->FieldByName(QStringLiteral("RECDATE")).SetDisplayFormat(QStringLiteral("yy.mm.dd aaa"));
    FMeisaiClt->FieldByName(QStringLiteral("QUANTITY")).SetDisplayFormat(QStringLiteral("#,#.#"));
    FMeisaiClt->FieldByName(QStringLiteral("ZEIATUKAI")).OnGetText = [](TField& f, QString& text, bool) {
        text = f.AsInteger() == 1 ? QStringLiteral("込") : f.AsInteger() == 2 ? QStringLiteral("抜") : QString();
    };
    FMeisaiClt->FieldByName(QStringLiteral("RESERVED")).OnGetText = [](TField& f, QString& text, bool) {
        text = f.IsNull() ? QString() : f.AsBoolean() ? QStringLiteral("未") : QStringLiteral("済");
    };
    FMeisaiCltClone = std::make_unique<TClientDataSet>();
    FMeisaiCltClone->SetName(QStringLiteral("MeisaiCltClone"));
    // The conditions are handed over as a callback, so the calculation asks for the filter boxes'
    // values when it needs them instead of working on a copy taken during set-up.
    FSyukeiData = std::make_unique<TKouzaSyukeiData>(FDatMod, *FMeisaiQry, *FMeisaiClt, [this] { return GetJyouken(); });
    // Ties the chart's cursor to the list: each move to another line puts the marker on that
    // line's day.
    FMeisaiClt->AfterScroll = [this](TClientDataSet&) { SetNenkanChartCursor(); };

    // FSizing starts true, so widths set while building are not stored and SetGaiyouCurrent does
    // nothing. FirstShowInit clears it. The two FFirst flags make the first fill of each table
    // start on its first selectable row.
    FFirstGaiyou = FFirstSyousai = FSizing = true;
    makeBars();
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(2, 2, 2, 2);
    FSplMain = new QSplitter(Qt::Horizontal, central);
    FSplMain->setObjectName(QStringLiteral("SplMain"));
    FSplMain->setChildrenCollapsible(false);
    root->addWidget(FSplMain);
    makeLeft(FSplMain);
    makeRight(FSplMain);
    // Uses FNenkanView from makeRight and FSpgGaiyou from makeLeft, so it has to run after both.
    makeCharts();
    FSplMain->setStretchFactor(0, 0);
    FSplMain->setStretchFactor(1, 1);
    connect(FSplMain, &QSplitter::splitterMoved, this, [this] {
        // Before the first showing the splitter also moves through layout, and storing that would
        // overwrite the user's width. A panel squeezed below 30 pixels is not remembered either.
        if (FShown && FPnlLeft->width() >= 30)
            FormSettings().WriteInteger(Txt::Section, QStringLiteral("PnlLeftWidth"), FPnlLeft->width());
    });

    // Checking an action in code does not emit its triggered signal, so no calculation starts
    // during set-up; Reload starts the first one.
    Act(QStringLiteral("ActModeSisan"))->setChecked(true);
    const QDate today = QDate::currentDate();
    {
        // Without the blockers both date handlers would run here, queue a recalculation and set
        // each other's date.
        const QSignalBlocker b1(FDTPGaiyoSimeBi), b2(FDTPDateSearch);
        FDTPGaiyoSimeBi->setDate(today);
        FDTPDateSearch->setDate(today);
    }
    FLastGaiyoSimeBi = today;
    FHyouSisan->SetIndentOffset(1);
    FHyouFusai->SetIndentOffset(1);
    {
        const QSignalBlocker b1(FCmbYear), b2(FCmbMonth);
        // Lists 14 years: with 2024 as the current one, 2016 to 2029. A year outside this range is
        // added later by yearIndex.
        for (int y = FSyukeiData->CurrentNendo() - 8; y <= FSyukeiData->CurrentNendo() + 5; ++y)
            FCmbYear->addItem(QString::number(y), y);
        FCmbYear->setCurrentIndex(FCmbYear->findData(FSyukeiData->CurrentNendo()));
        const int simeTuki = CommonState().MainSimeTuki();
        for (int i = 1; i <= 12; ++i) {
            // The months are listed in the order of the business year, starting after its closing
            // month. With a closing month of 3 the first entry is (3 + 1 - 1) % 12 + 1 = 4 and the
            // last is 3; with 12 the list runs from 1 to 12. Because position and month differ,
            // the month is kept as item data and looked up with findData.
            const int m = (simeTuki + i - 1) % 12 + 1;
            FCmbMonth->addItem(QString::number(m), m);
        }
        FCmbMonth->setCurrentIndex(FCmbMonth->findData(FSyukeiData->CurrentGetudo()));
    }
    for (QComboBox* c : {FCmbHinmei, FCmbShop}) c->setProperty(kListCode, -1);
    FBarJyouken->setVisible(false);
}

void TFrameKouzaSyukei::makeBars()
{
    // The object name set here is what Act searches for, so renaming an action means changing its
    // callers too.
    auto action = [this](const char* name, const QString& caption, bool checkable) {
        auto* a = new QAction(caption, this);
        a->setObjectName(QString::fromLatin1(name));
        a->setCheckable(checkable);
        return a;
    };
    FBdcTop = new QToolBar(this);
    FBdcTop->setObjectName(QStringLiteral("BDCTop"));
    FBdcTop->setMovable(false);
    addToolBar(Qt::TopToolBarArea, FBdcTop);
    auto* modes = new QActionGroup(this);
    for (const auto& [name, caption] : {std::pair{"ActModeSisan", QStringLiteral(" 資産概要 ")},
                                        std::pair{"ActModeSyusi", QStringLiteral(" 収支概要 ")},
                                        std::pair{"ActModeKouza", QStringLiteral(" 口座詳細 ")}}) {
        QAction* a = action(name, caption, true);
        modes->addAction(a);
        FBdcTop->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { ActModeExecute(a); });
    }

    FBdcSubTop = new QToolBar(this);
    FBdcSubTop->setObjectName(QStringLiteral("BdcSubTop"));
    FBdcSubTop->setMovable(false);
    addToolBar(Qt::TopToolBarArea, FBdcSubTop);
    auto* getudo = new QActionGroup(this);
    QAction* actGetudo = action("ActGetudo", QStringLiteral("月度"), true);
    QAction* actKoyomi = action("ActKoyomi", QStringLiteral("暦月"), true);
    getudo->addAction(actGetudo);
    getudo->addAction(actKoyomi);
    actGetudo->setChecked(true);
    FBdcSubTop->addAction(actGetudo);
    FBdcSubTop->addAction(actKoyomi);
    connect(actGetudo, &QAction::triggered, this, [this] { ActGetudoExecute(true); });
    connect(actKoyomi, &QAction::triggered, this, [this] { ActGetudoExecute(false); });
    FBdcSubTop->addSeparator();
    QAction* jyouken = action("ActJyouken", QStringLiteral("条件集計"), true);
    FBdcSubTop->addAction(jyouken);
    connect(jyouken, &QAction::triggered, this, [this](bool on) {
        // Showing or hiding the condition bar changes the result at once, because GetJyouken
        // passes this action's checked state on as JyoukenON.
        FBarJyouken->setVisible(on);
        DoSyukei(false);
    });
    QAction* reserve = action("ActForceReserve", QStringLiteral("常に予約も表示"), true);
    reserve->setChecked(true);
    FBdcSubTop->addAction(reserve);
    connect(reserve, &QAction::triggered, this, [this] { DoSyukei(false); });

    FBdcGaiyou = new QToolBar(this);
    FBdcGaiyou->setObjectName(QStringLiteral("BdcGaiyou"));
    FBdcGaiyou->setMovable(false);
    addToolBar(Qt::TopToolBarArea, FBdcGaiyou);
    FBdcGaiyou->addWidget(new QLabel(QStringLiteral("集計日"), FBdcGaiyou));
    auto* point = new QActionGroup(this);
    QAction* datePoint = action("ActDatePoint", QStringLiteral("日付指定"), true);
    QAction* allData = action("ActAllData", QStringLiteral("全データ"), true);
    point->addAction(datePoint);
    point->addAction(allData);
    datePoint->setChecked(true);
    FBdcGaiyou->addAction(datePoint);
    FBdcGaiyou->addAction(allData);
    connect(datePoint, &QAction::triggered, this, [this] { ActDatePointExecute(false); });
    connect(allData, &QAction::triggered, this, [this] { ActDatePointExecute(true); });
    FDTPGaiyoSimeBi = new TDateEditHoliday(FBdcGaiyou);
    FDTPGaiyoSimeBi->setObjectName(QStringLiteral("DTPGaiyoSimeBi"));
    FDTPGaiyoSimeBi->setToolTip(QStringLiteral(" 集計期日"));
    // The action returned for the widget is kept because a widget in a tool bar is shown and
    // hidden through its action, which ActDatePointExecute does.
    FDTPGaiyoAction = FBdcGaiyou->addWidget(FDTPGaiyoSimeBi);
    connect(FDTPGaiyoSimeBi, &QDateEdit::dateChanged, this, [this](const QDate& d) { DTPGaiyoSimeBiChange(d); });

    addToolBarBreak();
    FBarJyouken = new QToolBar(this);
    FBarJyouken->setObjectName(QStringLiteral("BarJyouken"));
    FBarJyouken->setMovable(false);
    addToolBar(Qt::TopToolBarArea, FBarJyouken);
    FBarJyouken->addWidget(new QLabel(QStringLiteral("条件付き集計"), FBarJyouken));
    // Builds one category picker. The flag passed in is a member of the frame, so the slot may
    // keep a reference to it after this function returns. A selection only marks work to do;
    // DoIdle selects the node again by its text and then recalculates.
    auto picker = [this](const char* name, const QString& caption, bool& changed) {
        FBarJyouken->addWidget(new QLabel(caption, FBarJyouken));
        auto* p = new THimokuTreePicker(FBarJyouken);
        p->setObjectName(QString::fromLatin1(name));
        p->setMinimumWidth(130);
        p->Tree()->setMinimumSize(250, 300);
        FBarJyouken->addWidget(p);
        connect(p, &THimokuTreePicker::SelectionChanged, this, [this, &changed] {
            changed = true;
            FNeedSyukei = true;
            needIdle();
        });
        return p;
    };
    // Builds one editable filter box whose first entry means no filter. Only a choice by the user
    // emits activated, so filling the box from code starts no calculation. Typed text that matches
    // no chosen entry is treated as no filter in comboCode.
    auto combo = [this](const char* name, const QString& caption) {
        FBarJyouken->addWidget(new QLabel(caption, FBarJyouken));
        auto* c = new DropDownCombo(FBarJyouken);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(127);
        c->setEditable(true);
        c->addItem(Txt::All);
        FBarJyouken->addWidget(c);
        connect(c, &QComboBox::activated, this, [this] {
            FNeedSyukei = true;
            needIdle();
        });
        return c;
    };
    FCmbHimoku = picker("CmbHimoku", QStringLiteral("費目"), FHimokuChanged);
    FCmbHinmei = combo("CmbHinmei", QStringLiteral("品名"));
    FCmbShop = combo("CmbShop", QStringLiteral("店名"));
    FCmbPerson = combo("CmbPerson", QStringLiteral("使用者"));
    FCmbKouza = picker("CmbKouza", QStringLiteral("口座"), FKouzaChanged);
    for (QComboBox* c : {FCmbHinmei, FCmbShop})
        static_cast<DropDownCombo*>(c)->OnDropDown = [this, c] {
            // Item and shop lists are limited to the chosen category. They are read only when the
            // box opens and the category differs from the one the list was built for, which saves
            // a query on each opening.
            const int code = pickerCode(FCmbHimoku);
            if (c->property(kListCode).toInt() == code) return;
            TStringListItems items;
            FDatMod.SetStringList(items, c == FCmbHinmei ? FDatMod.MakeHinmeiSql(0, code) : FDatMod.MakeShopSql(0, code),
                                  {Txt::All}, false, -1);
            const QString old = c->currentText();
            const QSignalBlocker block(c);
            c->clear();
            for (const TStringListItem& i : items) c->addItem(i.Text, i.Code ? QVariant(*i.Code) : QVariant());
            // The old choice is looked up by its text in the new list. When it is gone, findText
            // gives -1 and the box falls back to entry 0, all.
            c->setCurrentIndex(std::max(0, c->findText(old)));
            c->setProperty(kListCode, code);
        };
    QAction* reCalc = action("ActReCalc", QStringLiteral("再集計"), false);
    FBarJyouken->addAction(reCalc);
    connect(reCalc, &QAction::triggered, this, [this] { DoSyukei(false); });

    FPopupPrint = new QMenu(this);
    FPopupPrint->setObjectName(QStringLiteral("PopupMenuPrint"));
    auto item = [this](const char* name, const QString& caption, const std::function<void()>& run) {
        QAction* a = FPopupPrint->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [run] {
            // An exception must not leave a Qt slot, so failures of printing and export end here
            // as a message.
            try {
                run();
            } catch (const std::exception& e) {
                zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
            }
        });
        return a;
    };
    item("ActPrintHyou", QStringLiteral("表を印刷"), [this] { ActPrintHyouExecute(); });
    item("ActPrintMeisai", QStringLiteral("明細を印刷"), [this] { ActPrintMeisaiExecute(); });
    item("ActPrintGraph", QStringLiteral("グラフを印刷"), [this] { ActPrintGraphExecute(); });
    FPopupPrint->addSeparator();
    item("ActExcelHyou", QStringLiteral("表をエクセルへ"), [this] { ActExcelHyouExecute(); });
    item("ActExcelMeisai", QStringLiteral("明細をエクセルへ"), [this] { ActExcelMeisaiExecute(); });
    QAction* output = FPopupPrint->addAction(QStringLiteral("明細出力"));
    output->setObjectName(QStringLiteral("ActMeisaiOutPut"));
    if (QMenu* m = ExportPopup1()) output->setMenu(m);
    // The states are refreshed when the menu opens, since the list may have been closed or opened
    // in the meantime.
    connect(FPopupPrint, &QMenu::aboutToShow, this, [this] { updateActions(); });
}

void TFrameKouzaSyukei::setupGrid(TExpandCurrencyGrid& g, int rowHeight)
{
    g.SetDefaultColWidth(80);
    g.SetDefaultRowHeight(rowHeight);
    g.SetRowHotTrack(true);
    g.SetRoundCell(true);
    g.setToolTip(Txt::Hint);
    // The filter lets eventFilter see when a table receives the focus and make it the current one.
    g.installEventFilter(this);
}

void TFrameKouzaSyukei::makeLeft(QWidget* parent)
{
    FPnlLeft = new QWidget(parent);
    FPnlLeft->setObjectName(QStringLiteral("PnlLeft"));
    FPnlLeft->setMinimumSize(100, 100);
    auto* left = new QVBoxLayout(FPnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    FPglHyou = new QStackedWidget(FPnlLeft);
    FPglHyou->setObjectName(QStringLiteral("PglHyou"));
    left->addWidget(FPglHyou, 1);

    FSpgGaiyou = new QWidget(FPglHyou);
    FSpgGaiyou->setObjectName(QStringLiteral("SpgGaiyou"));
    auto* g = new QVBoxLayout(FSpgGaiyou);
    g->setContentsMargins(2, 2, 2, 2);
    FHyouSougou = new TExpandCurrencyGrid(FSpgGaiyou);
    FHyouSougou->setObjectName(QStringLiteral("HyouSougou"));
    FHyouSougou->SetColCount(2);
    FHyouSougou->SetRowCount(2);
    FHyouSougou->SetFixedRows(1);
    FHyouSougou->SetFixedCols(1);
    setupGrid(*FHyouSougou, 22);
    FHyouSougou->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FHyouSougou->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    top->addWidget(FHyouSougou);
    g->addLayout(top);
    FLbSyukeiDate = new QLabel(FSpgGaiyou);
    FLbSyukeiDate->setObjectName(QStringLiteral("LbSyukeiDate"));
    g->addWidget(FLbSyukeiDate);
    auto* tables = new QHBoxLayout;
    FHyouSisan = new TExpandCurrencyGrid(FSpgGaiyou);
    FHyouSisan->setObjectName(QStringLiteral("HyouSisan"));
    FHyouFusai = new TExpandCurrencyGrid(FSpgGaiyou);
    FHyouFusai->setObjectName(QStringLiteral("HyouFusai"));
    for (auto [t, h] : {std::pair{FHyouSisan, 22}, std::pair{FHyouFusai, 19}}) {
        t->SetColCount(2);
        t->SetFixedRows(2);
        t->SetFixedCols(1);
        setupGrid(*t, h);
        tables->addWidget(t);
        t->OnExpandChange = [this, t](int, int, IGridRowNode*) { expandChange(t); };
        // The grid asks for its rows through this hook, and the answer rebuilds both overview
        // tables and the total together, because the total is worked out from their first rows.
        t->OnBindRows = [this](TExpandCurrencyGrid&) { SetGaiyouHyou(); };
    }
    g->addLayout(tables, 1);
    for (TExpandCurrencyGrid* t : {FHyouSisan, FHyouFusai, FHyouSougou}) {
        // A row's name is clicked as often as its amount: both open its lines.
        t->SetNoSelectCols(0);
        t->OnSelectCell = [this, t](int c, int r, bool& can) { HyouSisanSelectCell(t, c, r, can); };
        t->OnFixSelect = [this, t](int c, int r, bool& can) { HyouSisanSelectCell(t, c, r, can); };
        // The three overview tables share one layout, so a size changed in one of them is copied
        // to the other two and stored.
        t->OnChangeSize = [this, t] { copyGaiyouSize(t); };
    }
    SetGridColorScheme(*FHyouSougou, 4, false);
    SetGridColorScheme(*FHyouSisan, 1, true);
    SetGridColorScheme(*FHyouFusai, 2, true);
    FPglHyou->addWidget(FSpgGaiyou);

    FSpgSyousai = new QWidget(FPglHyou);
    FSpgSyousai->setObjectName(QStringLiteral("SpgSyousai"));
    auto* s = new QVBoxLayout(FSpgSyousai);
    s->setContentsMargins(2, 2, 2, 2);
    auto* head = new QWidget(FSpgSyousai);
    head->setObjectName(QStringLiteral("PnlKouzaHead"));
    auto* h = new QHBoxLayout(head);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("口座情報"), head));
    FCmbYear = new QComboBox(head);
    FCmbYear->setObjectName(QStringLiteral("CmbYear"));
    FLbNendo = new QLabel(head);
    FCmbMonth = new QComboBox(head);
    FCmbMonth->setObjectName(QStringLiteral("CmbMonth"));
    FLbGetu = new QLabel(head);
    FLbSyukei = new QLabel(head);
    FDTPDateSearch = new TDateEditHoliday(head);
    FDTPDateSearch->setObjectName(QStringLiteral("DTPDateSearch"));
    auto* btnZan = new QToolButton(head);
    QAction* zan = new QAction(QStringLiteral("残高調整"), this);
    zan->setObjectName(QStringLiteral("ActZanTyousei"));
    btnZan->setDefaultAction(zan);
    connect(zan, &QAction::triggered, this, [this] {
        // Caught for the same reason as in the print menu: the dialog reads and writes the book,
        // and an error there should become a message.
        try {
            ActZanTyouseiExecute();
        } catch (const std::exception& e) {
            zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
        }
    });
    for (QWidget* w : std::initializer_list<QWidget*>{FCmbYear, FLbNendo, FCmbMonth, FLbGetu, FLbSyukei,
                                                      FDTPDateSearch, btnZan})
        h->addWidget(w);
    h->addStretch(1);
    s->addWidget(head);
    // The boxes' values are not read here. DoSyukei takes year and month from them in the idle
    // pass, so a change of both costs one calculation; the search flag then brings the list back
    // to the searched date.
    auto yearChange = [this] {
        FSyukeiData->SetNeedSearchDate(true);
        FNeedSyukei = true;
        needIdle();
    };
    connect(FCmbYear, &QComboBox::currentIndexChanged, this, yearChange);
    connect(FCmbMonth, &QComboBox::currentIndexChanged, this, yearChange);
    connect(FDTPDateSearch, &QDateEdit::dateChanged, this, [this](const QDate& d) { DTPDateSearchChange(d); });
    FTabCntKouza = new QTabBar(FSpgSyousai);
    FTabCntKouza->setObjectName(QStringLiteral("TabCntKouza"));
    FTabCntKouza->setExpanding(false);
    s->addWidget(FTabCntKouza);
    connect(FTabCntKouza, &QTabBar::currentChanged, this, [this](int i) { TabChange(i); });
    FHyouSyousai = new TExpandCurrencyGrid(FSpgSyousai);
    FHyouSyousai->setObjectName(QStringLiteral("HyouSyousai"));
    FHyouSyousai->SetColCount(2);
    FHyouSyousai->SetRowCount(10);
    FHyouSyousai->SetFixedCols(1);
    FHyouSyousai->SetFixedRows(1);
    FHyouSyousai->SetDefaultColWidth(85);
    FHyouSyousai->SetDefaultRowHeight(36);
    FHyouSyousai->SetOptions(FHyouSyousai->Options() | goColSizing | goRowSizing);
    FHyouSyousai->installEventFilter(this);
    FHyouSyousai->OnSelectCell = [this](int c, int r, bool& can) { HyouSyousaiSelectCell(c, r, can); };
    FHyouSyousai->OnChangeSize = [this] {
        // Column 1 and row 1 stand for all the ordinary columns and rows, while index 0 is the
        // caption column or the heading row and has its own key.
        TMyRegistryIniFile& st = FormSettings();
        TRegistryWriteBatch batch(st);
        st.WriteInteger(Txt::Section, QStringLiteral("SyousaiHyouDefaultColWidth"), FHyouSyousai->ColWidths(1));
        st.WriteInteger(Txt::Section, QStringLiteral("SyousaiHyouColWidth0"), FHyouSyousai->ColWidths(0));
        st.WriteInteger(Txt::Section, QStringLiteral("SyousaiHyouDefaultRowHeight"), FHyouSyousai->RowHeights(1));
        st.WriteInteger(Txt::Section, QStringLiteral("SyousaiHyouRowHeight0"), FHyouSyousai->RowHeights(0));
        batch.Commit();
    };
    SetGridColorScheme(*FHyouSyousai, 3, false);
    s->addWidget(FHyouSyousai, 1);
    FPglHyou->addWidget(FSpgSyousai);
    static_cast<QSplitter*>(parent)->addWidget(FPnlLeft);
}

void TFrameKouzaSyukei::syousaiColors(int tabClass)
{
    // Colours by the side of the tab's class.
    TExpandCurrencyGrid& g = *FHyouSyousai;
    // Looks the tab's class up in the class table. Class 3, the tab for all accounts, has a fixed
    // scheme, and a class that is unknown or belongs to neither side leaves the present colours
    // alone.
    const TBunruiRec* rec = nullptr;
    for (const TBunruiRec& b : BunruiTable)
        if (b.Code == tabClass) rec = &b;
    if (tabClass == 3) SetGridColorScheme(g, 3, false);
    else if (rec && rec->KariKasi == kkKari) SetGridColorScheme(g, 1, false);
    else if (rec && rec->KariKasi != kkNon) SetGridColorScheme(g, 2, false);
}

void TFrameKouzaSyukei::SkinChanged(const TSkinInfo& skin)
{
    TCommonFrameForm::SkinChanged(skin);
    if (!FGrid) return;  // before the set-up
    SetGridColorScheme(*FHyouSougou, 4, false);
    SetGridColorScheme(*FHyouSisan, 1, true);
    SetGridColorScheme(*FHyouFusai, 2, true);
    SetGridColorScheme(*FHyouSyousai, 3, false);
    // The default scheme set just above is only right for the first tab, so the scheme of the open
    // tab is applied over it.
    if (FTabCntKouza->currentIndex() >= 0) syousaiColors(FTabCntKouza->tabData(FTabCntKouza->currentIndex()).toInt());
    TcxGridControl::SetGridLookAndFeel(*FGrid);
    for (QToolBar* b : {FBdcTop, FBdcSubTop, FBdcGaiyou, FBarJyouken})
        if (b) SetToolBarLook(*b, skin.HasPainter, skin.ContentColor);
}

void TFrameKouzaSyukei::makeRight(QWidget* parent)
{
    auto* right = new QWidget(parent);
    right->setObjectName(QStringLiteral("PnlRight"));
    auto* r = new QVBoxLayout(right);
    r->setContentsMargins(2, 2, 2, 2);
    auto* titles = new QHBoxLayout;
    FLbKouzaName = new QLabel(right);
    FLbKouzaName->setObjectName(QStringLiteral("LbKouzaName"));
    QFont f = FLbKouzaName->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 2);
    FLbKouzaName->setFont(f);
    FLbGetudo = new QLabel(right);
    FLbGetudo->setObjectName(QStringLiteral("LbGetudo"));
    FLbKijyunDate = new QLabel(right);
    FLbKijyunDate->setObjectName(QStringLiteral("LbKijyunDate"));
    titles->addWidget(FLbKouzaName);
    titles->addSpacing(20);
    titles->addWidget(FLbGetudo, 1);
    titles->addWidget(FLbKijyunDate);
    r->addLayout(titles);

    auto* bar = new QToolBar(right);
    bar->setObjectName(QStringLiteral("BdcMeisai"));
    FBtnMeisaiKikan = new QToolButton(bar);
    FBtnMeisaiKikan->setObjectName(QStringLiteral("ActMeisaiDummy"));
    FBtnMeisaiKikan->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(FBtnMeisaiKikan);
    // Adds one period to the button's menu. The button takes the chosen entry's caption, so it
    // shows the period in force, and the mode is passed on to reload the list.
    auto period = [this, menu](const char* name, const QString& caption, TMeisaiKianMode mode) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, a, mode] {
            FBtnMeisaiKikan->setText(a->text());
            ActMeisaiYearExecute(mode);
        });
    };
    period("ActMeisaiMonth12", QStringLiteral("12か月表示"), mkMonth12);
    period("ActMeisaiYear", QStringLiteral("年間表示"), mkNenkan);
    period("ActMeisaiMonth", QStringLiteral("月間表示"), mkGekkan);
    menu->addSeparator();
    period("ActMeisaiKako2Year", QStringLiteral("過去2年表示"), mkKako2nen);
    period("ActMeisaiKako5Year", QStringLiteral("過去5年表示"), mkKako5nen);
    period("ActMeisaiKako10Year", QStringLiteral("過去10年表示"), mkKako10nen);
    menu->addSeparator();
    period("ActMeisaiKakoAllYear", QStringLiteral("全て表示"), mkAll);
    FBtnMeisaiKikan->setMenu(menu);
    FBtnMeisaiKikan->setText(QStringLiteral("12か月表示"));
    bar->addWidget(FBtnMeisaiKikan);
    bar->addSeparator();
    bar->addWidget(new QLabel(QStringLiteral("文字検索"), bar));
    FEdSearch = new QLineEdit(bar);
    FEdSearch->setObjectName(QStringLiteral("EdSearch"));
    FEdSearch->setMaximumWidth(160);
    bar->addWidget(FEdSearch);
    connect(FEdSearch, &QLineEdit::textChanged, this, [this](const QString& t) {
        // Text set before the first showing must not filter, since the list may not have been read
        // yet. LoadMeisai applies the box's text after every read.
        if (FShown) SetFindText(t);
    });
    QAction* clear = bar->addAction(QStringLiteral("クリア"));
    clear->setObjectName(QStringLiteral("AcrClear"));
    connect(clear, &QAction::triggered, this, [this] {
        FEdSearch->clear();
        // Clearing a box that is already empty emits no textChanged, so the filter is removed
        // explicitly as well.
        SetFindText(QString());
    });
    QAction* jump = bar->addAction(QStringLiteral("ジャンプ"));
    jump->setObjectName(QStringLiteral("ActJump"));
    connect(jump, &QAction::triggered, this, [this] { ActJumpExecute(); });
    r->addWidget(bar);

    auto* split = new QSplitter(Qt::Vertical, right);
    split->setObjectName(QStringLiteral("SplMeisai"));
    auto* listBox = new QWidget(split);
    auto* lb = new QVBoxLayout(listBox);
    lb->setContentsMargins(0, 0, 0, 0);
    FGrid = new TMyDBGrid(listBox);
    FGrid->setObjectName(QStringLiteral("GRVMeisai"));
    // The main window's export menu, which "明細出力" opens, writes this list.
    SetExportGrid1(FGrid);
    FGrid->SetOptions((DefaultDBGridOptions & ~(dgEditing | dgIndicator)) | dgRowSelect | dgAlwaysShowSelection);
    FMeisaiSrc = std::make_unique<TDataSource>(FMeisaiClt.get());
    FGrid->SetDataSource(FMeisaiSrc.get());
    FGrid->ClearColumns();
    struct Col {
        const char* name;
        int width;
        bool visible;
    };
    // The order here is the order on screen and the widths are the starting ones. The hidden
    // columns carry the line number, the two codes and the raw amount. SetMeisaiColumns later
    // shows or hides the optional ones to suit the view.
    for (const Col c : {Col{"DATANO", 40, false}, Col{"RECDATE", 76, true}, Col{"KariName", 85, true},
                        Col{"KasiName", 85, true}, Col{"HinmeiName", 120, true}, Col{"ZEIATUKAI", 35, true},
                        Col{"QUANTITY", 29, true}, Col{"KariGaku", 82, true}, Col{"KasiGaku", 82, true},
                        Col{"ZanGaku", 82, true}, Col{"ShopName", 121, true}, Col{"PersonName", 72, true},
                        Col{"BIKOU", 100, true}, Col{"RESERVED", 29, true}, Col{"KARICODE", 40, false},
                        Col{"KASICODE", 40, false}, Col{"KINGAKU", 80, false}}) {
        TDBGridColumn& col = FGrid->AddColumn(QString::fromLatin1(c.name));
        col.SetWidth(c.width);
        col.SetVisible(c.visible);
        if (QByteArray(c.name) == "RESERVED" || QByteArray(c.name) == "ZEIATUKAI") col.SetAlignment(Qt::AlignCenter);
    }
    // A day's lines show their date once, as one cell down the run;
    // scheduled lines, weekends, holidays and negative amounts take the
    // line grids' colours.
    FGrid->OnDrawColumnCell = [](TMyDBGrid& g, QPainter& p, const QRect& rect, int column, TDBGridColumn& c,
                                 TGridDrawState state) { DrawReservedContentCell(g, p, rect, column, c, state); };
    FGrid->OnTopLeftChanged = [](TMyDBGrid& g) { g.viewport()->update(); };
    FGrid->OnColumnResized = [this](TMyDBGrid&, int column) {
        // Widths changed while a list is being loaded are the program's own; only the user's
        // changes are stored.
        if (FSizing) return;
        const TDBGridColumn& c = FGrid->Columns(column);
        FormSettings().WriteInteger(Txt::Section, QStringLiteral("Meisai") + c.FieldName(), c.Width());
    };
    FMeisaiView = std::make_unique<TDBGridTableView>(*FGrid);
    lb->addWidget(FGrid, 1);
    auto* foot = new QWidget(listBox);
    foot->setObjectName(QStringLiteral("PnlMeiseiFoot"));
    auto* fl = new QHBoxLayout(foot);
    fl->setContentsMargins(0, 0, 0, 0);
    const char* names[] = {"CEDKuriGaku", "CEDIriGaku", "CEDDeruGaku", "CEDSaGaku", "CedZanGaku"};
    const QString captions[] = {QStringLiteral("繰越"), QStringLiteral("入金"), QStringLiteral("出金"),
                                QStringLiteral("差額"), QStringLiteral("残額")};
    // The order of the five boxes is fixed: SetMeisaiLabels fills them by index from carried over
    // to balance, and replaces the captions at 1 and 2.
    for (int i = 0; i < 5; ++i) {
        FFootLabel[std::size_t(i)] = new QLabel(captions[i], foot);
        FFoot[std::size_t(i)] = new TEditGakuReadOnly(foot);
        FFoot[std::size_t(i)]->setObjectName(QString::fromLatin1(names[i]));
        fl->addWidget(FFootLabel[std::size_t(i)]);
        fl->addWidget(FFoot[std::size_t(i)], 1);
    }
    lb->addWidget(foot);
    split->addWidget(listBox);
    FNenkanView = new TKouzaChartView(split);
    FNenkanView->setObjectName(QStringLiteral("NenkanChart"));
    FNenkanView->setMinimumHeight(150);
    split->addWidget(FNenkanView);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    r->addWidget(split, 1);
    static_cast<QSplitter*>(parent)->addWidget(right);
}

void TFrameKouzaSyukei::makeCharts()
{
    FNenkanChart = new QChart;
    FNenkanChart->legend()->hide();
    FNenkanChart->setTitleBrush(QColor(0x00, 0x00, 0x80));
    FNenkanChart->setBackgroundBrush(QLinearGradient(0, 0, 0, 1));
    {
        QLinearGradient grad(QPointF(0, 0), QPointF(0, 1));
        grad.setCoordinateMode(QGradient::ObjectBoundingMode);
        grad.setColorAt(0, QColor(0xFF, 0xFF, 0xFF));
        grad.setColorAt(1, QColor(0xE0, 0xE8, 0xF8));
        FNenkanChart->setBackgroundBrush(grad);
    }
    FSeries1 = new QLineSeries;
    FSeries1->setName(QStringLiteral("残高"));
    FSeries1->setPointsVisible(true);
    FSeries1->setMarkerSize(3);
    // The second series is no data line but the cursor: two points with the same date, from the
    // bottom of the axis up to that day's balance.
    FSeries2 = new QLineSeries;
    FSeries2->setPointLabelsVisible(true);
    FSeries2->setPointLabelsFormat(QString());
    FSeries2->setColor(QColor(0x80, 0x80, 0x80));
    FNenkanChart->addSeries(FSeries1);
    FNenkanChart->addSeries(FSeries2);
    FAxisX = new QDateTimeAxis;
    FAxisX->setFormat(QStringLiteral("yyyy/MM/dd"));
    FAxisX->setTickCount(7);
    FAxisY = new QValueAxis;
    FAxisY->setMinorTickCount(1);
    FAxisY->setMinorGridLineVisible(true);
    FAxisY->setMinorGridLinePen(QPen(Qt::lightGray, 1, Qt::DotLine));
    FAxisY->setLabelFormat(QStringLiteral("%.0f"));
    FNenkanChart->addAxis(FAxisX, Qt::AlignBottom);
    FNenkanChart->addAxis(FAxisY, Qt::AlignLeft);
    // Both series share the axes, so the cursor can be placed with the same date and amount values
    // as the balance line.
    for (QLineSeries* s : {FSeries1, FSeries2}) {
        s->attachAxis(FAxisX);
        s->attachAxis(FAxisY);
    }
    FNenkanView->setChart(FNenkanChart);
    FNenkanView->setToolTip(Txt::ChartHint);
    FNenkanView->setRenderHint(QPainter::Antialiasing);
    connect(FSeries1, &QLineSeries::clicked, this, [this](const QPointF& p) {
        // The x values are milliseconds of each day's local midnight, so the clicked point is
        // converted back to a date the same way.
        NenkanChartClickSeries(QDateTime::fromMSecsSinceEpoch(qint64(p.x())).date());
    });
    // The button is a child of the chart view rather than of a layout, so it floats over the
    // chart's upper left corner.
    FBtnYFix = new QToolButton(FNenkanView);
    FBtnYFix->setObjectName(QStringLiteral("MySpBtnYFix"));
    FBtnYFix->setText(QStringLiteral("Y固定"));
    FBtnYFix->setCheckable(true);
    FBtnYFix->move(4, 4);
    connect(FBtnYFix, &QToolButton::toggled, this, [this](bool on) { SetYFix(on); });

    FChartEn = new QChart;
    FChartEn->legend()->hide();
    FPieSeries = new QPieSeries;
    // From 90 to 450 degrees is one full turn that begins at three o'clock instead of at the top.
    FPieSeries->setPieStartAngle(90);
    FPieSeries->setPieEndAngle(450);
    FChartEn->addSeries(FPieSeries);
    FChartEnView = new TKouzaChartView(FChartEn, FSpgGaiyou);
    FChartEnView->setObjectName(QStringLiteral("ChartEn"));
    FChartEnView->setToolTip(Txt::ChartHint);
    FChartEnView->setMinimumHeight(180);
    FChartEnView->setRenderHint(QPainter::Antialiasing);
    static_cast<QVBoxLayout*>(FSpgGaiyou->layout())->addWidget(FChartEnView, 1);
    // The room for the labels depends on the size of the chart, so the pie is fitted again after
    // each resize.
    FChartEnView->OnResized = [this] { fitPie(); };
    connect(FPieSeries, &QPieSeries::clicked, this, [this](QPieSlice* s) {
        // The grouped remainder stands for no row, even when a category is named alike.
        if (s && !s->property("other").toBool()) ChartEnClickSeries(s->property("label").toString());
    });
}

QChartView* TFrameKouzaSyukei::NenkanChartView() const { return FNenkanView; }
QChartView* TFrameKouzaSyukei::ChartEnView() const { return FChartEnView; }

// ---------------------------------------------------------------- sizes

void TFrameKouzaSyukei::CalcDispSize()
{
    // Sizes all four tables from the font: an amount column holds twelve digits, the name column a
    // sample caption, and a row is 1.2 times the text height, so 17 pixels give 20.4 and thus 20.
    // The flag keeps these changes from being copied or stored one by one. One save at the end
    // covers the three overview tables, which read the same keys in Reload.
    FSizing = true;
    const QFontMetrics fm(FHyouSisan->font());
    const int colWidth = fm.horizontalAdvance(QStringLiteral("123456789012"));
    const int rowHeight = roundHalfAway(fm.height() * 1.2);
    const int nameWidth = fm.horizontalAdvance(QStringLiteral("クレジット残高だだだ "));
    for (TExpandCurrencyGrid* g : {FHyouSisan, FHyouFusai, FHyouSougou, FHyouSyousai}) {
        g->SetDefaultColWidth(colWidth);
        g->SetDefaultRowHeight(rowHeight);
        g->SetColWidths(0, nameWidth);
    }
    saveHyouSize(QStringLiteral("Sougou"), *FHyouSisan);
    arrangeGaiyou();
    FSizing = false;
}

// Writes the sizes of one grid under keys that begin with the prefix, such as
// "SougouHyouColWidth0". Fixed columns and rows get a key each, while the others share one
// default, so the number of keys does not grow with the rows.
void TFrameKouzaSyukei::saveHyouSize(const QString& prefix, const TExpandCurrencyGrid& g)
{
    TMyRegistryIniFile& s = FormSettings();
    TRegistryWriteBatch batch(s);
    for (int c = 0; c < g.FixedCols(); ++c) s.WriteInteger(Txt::Section, prefix + QStringLiteral("HyouColWidth%1").arg(c), g.ColWidths(c));
    s.WriteInteger(Txt::Section, prefix + QStringLiteral("HyouDefaultColWidth"), g.DefaultColWidth());
    for (int r = 0; r < g.FixedRows(); ++r)
        s.WriteInteger(Txt::Section, prefix + QStringLiteral("HyouRowHeight%1").arg(r), g.RowHeights(r));
    s.WriteInteger(Txt::Section, prefix + QStringLiteral("HyouDefaultRowHeight"), g.DefaultRowHeight());
    batch.Commit();
}

// Reads what saveHyouSize wrote. Each missing key falls back to the grid's present value, so a
// first start keeps the built-in sizes. The default column width is set before the fixed columns,
// which then get their own widths.
void TFrameKouzaSyukei::loadHyouSize(const QString& prefix, TExpandCurrencyGrid& g)
{
    TMyRegistryIniFile& s = FormSettings();
    g.SetDefaultColWidth(s.ReadInteger(Txt::Section, prefix + QStringLiteral("HyouDefaultColWidth"), g.DefaultColWidth()));
    const int h = s.ReadInteger(Txt::Section, prefix + QStringLiteral("HyouDefaultRowHeight"), g.DefaultRowHeight());
    g.SetDefaultRowHeight(h);
    g.SetSameRowHeight(h);
    for (int c = 0; c < g.FixedCols(); ++c)
        g.SetColWidths(c, s.ReadInteger(Txt::Section, prefix + QStringLiteral("HyouColWidth%1").arg(c), g.ColWidths(c)));
}

// Each overview table as wide as its columns, the panel as wide as the two.
void TFrameKouzaSyukei::arrangeGaiyou()
{
    // The space of a scroll bar is added only to the two tables that can scroll; the total table
    // has its bars switched off.
    const int scroll = FHyouSisan->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (TExpandCurrencyGrid* g : {FHyouSisan, FHyouFusai, FHyouSougou}) {
        // Three pixels for the frame and one after each column: widths of 100 and 80 give 3 + 101
        // + 81 = 185.
        int w = 3;
        for (int c = 0; c < g->ColCount(); ++c) w += g->ColWidths(c) + 1;
        g->setFixedWidth(w + (g == FHyouSougou ? 0 : scroll));
    }
    int h = 3;
    for (int r = 0; r < FHyouSougou->RowCount(); ++r) h += FHyouSougou->RowHeights(r) + 1;
    FHyouSougou->setFixedHeight(h);
    // The splitter may not make the panel narrower than both tables side by side, or one of them
    // would be cut.
    FPnlLeft->setMinimumWidth(std::max(100, FHyouSisan->width() + FHyouFusai->width() + 16));
}

void TFrameKouzaSyukei::copyGaiyouSize(TExpandCurrencyGrid* source)
{
    if (FSizing) return;
    for (TExpandCurrencyGrid* o : {FHyouSisan, FHyouFusai, FHyouSougou}) {
        if (o == source) continue;
        // The column counts are compared so that a width is never set for a column the other table
        // lacks.
        for (int c = 0; c < std::min(o->ColCount(), source->ColCount()); ++c) o->SetColWidths(c, source->ColWidths(c));
        o->SetDefaultRowHeight(source->DefaultRowHeight());
    }
    saveHyouSize(QStringLiteral("Sougou"), *source);
    arrangeGaiyou();
}

// ---------------------------------------------------------------- show and reload

void TFrameKouzaSyukei::FirstShowInit()
{
    const int w = FormSettings().ReadInteger(Txt::Section, QStringLiteral("PnlLeftWidth"), 420);
    const int screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->size().width() : 1280;
    // At least 30 pixels of the screen stay free for the list, even when the stored width comes
    // from a larger screen.
    FPnlLeft->resize(std::min(w, screen - 30), FPnlLeft->height());
    FChartShow = FormSettings().ReadBool(Txt::Section, QStringLiteral("ChartShow"), true);
    // From here on size changes are the user's and may be copied and stored.
    FSizing = false;
}

void TFrameKouzaSyukei::AfterFirstShow()
{
    // Has to be set before the first selection, because HyouSisanSelectCell ignores calls until
    // the frame has been shown.
    FShown = true;
    // Limited again, this time by the frame's real width, which is known only once it is on
    // screen. A frame of 400 pixels with a stored 420 gives 370.
    const int w = std::min(FormSettings().ReadInteger(Txt::Section, QStringLiteral("PnlLeftWidth"), 420),
                           std::max(100, width() - 30));
    FSplMain->setSizes({w, std::max(100, FSplMain->width() - w)});
    if (FPglHyou->currentWidget() == FSpgGaiyou && FHyouSisan->RowCount() > 2) SetGaiyouCurrent(FHyouSisan, 1, 2);
    // Called directly instead of waiting for the timer, so the list and charts are read as part of
    // the first showing.
    DoIdle();
}

void TFrameKouzaSyukei::fillCombos()
{
    // The shared entry module is used when there is one. Otherwise a temporary one fills the trees
    // and is destroyed at the end of this function.
    std::unique_ptr<TEditMod> own;
    TEditMod* edit = TEditMod::Instance();
    if (!edit) {
        own = std::make_unique<TEditMod>();
        edit = own.get();
    }
    // Refilling changes the selection, and without the blockers each change would mark the filters
    // as edited and queue a recalculation.
    const QSignalBlocker b1(FCmbHimoku), b2(FCmbKouza);
    edit->SetTreeCombo(FCmbHimoku, ssNon, TBunrui1Set{}, true);
    edit->SetTreeCombo(FCmbKouza, ssNon, TBunrui1Set{bu1Iri, bu1Deru, bu1Sisan, bu1Fusai}, true);
    TStringListItems persons;
    FDatMod.SetStringList(persons, FDatMod.MakePersonSql(), {Txt::All}, false, -1);
    const QString old = FCmbPerson->currentText();
    const QSignalBlocker block(FCmbPerson);
    FCmbPerson->clear();
    for (const TStringListItem& p : persons) FCmbPerson->addItem(p.Text, p.Code ? QVariant(*p.Code) : QVariant());
    FCmbPerson->setCurrentIndex(std::max(0, FCmbPerson->findText(old)));
}

void TFrameKouzaSyukei::fillTabs()
{
    // Collects the account classes that are really in use and makes a tab for each. The tree is
    // walked to the bottom, a class is taken once however many accounts share it, and the list is
    // then sorted by code. Without a category tree only the tab for all accounts remains.
    FBunruiTabList.clear();
    if (MainHimokuTree)
        if (const TTree* t = MainHimokuTree->GetSyuSiIdoHimokuTree(ssKouza)) {
            std::function<void(const TNode*)> walk = [&](const TNode* n) {
                for (int i = 0; i < n->ChildCount(); ++i) {
                    const TNode* c = n->ChildList()[std::size_t(i)];
                    if (const auto* d = static_cast<const THimokuData*>(c->Data()))
                        if (d->Bunrui2 > bu2Deru && d->Bunrui > 0 &&
                            std::find(FBunruiTabList.begin(), FBunruiTabList.end(), d->Bunrui) == FBunruiTabList.end())
                            FBunruiTabList.push_back(d->Bunrui);
                    walk(c);
                }
            };
            if (t->TopNode()) walk(t->TopNode());
        }
    std::sort(FBunruiTabList.begin(), FBunruiTabList.end());
    // Removing and adding tabs changes the current index, and each change would otherwise rebuild
    // the detail table through TabChange.
    const QSignalBlocker block(FTabCntKouza);
    while (FTabCntKouza->count() > 0) FTabCntKouza->removeTab(0);
    FTabCntKouza->addTab(QStringLiteral("全部"));
    // The data value 3 marks the tab for all accounts; SetSyousaiHyou and syousaiColors test for
    // it. The other tabs carry their class code.
    FTabCntKouza->setTabData(0, 3);
    for (int code : FBunruiTabList) {
        QString name;
        for (const TBunruiRec& b : BunruiTable)
            if (b.Code == code) name = b.Name;
        const int i = FTabCntKouza->addTab(name);
        FTabCntKouza->setTabData(i, code);
    }
    FTabCntKouza->setCurrentIndex(0);
}

void TFrameKouzaSyukei::Reload()
{
    SetFieldDisplayLabels(*FMeisaiClt);
    FMeisaiClt->FieldByName(QStringLiteral("ZEIATUKAI")).SetDisplayLabel(QStringLiteral("税"));
    FSame = IsSameIriDeruSimebi();
    // With different closing days for income and expense the screen falls back to calendar months.
    // This has to happen before the next line, which copies the button's state into the
    // calculation.
    if (!FSame) Act(QStringLiteral("ActKoyomi"))->setChecked(true);
    FSyukeiData->SetGetudoMode(Act(QStringLiteral("ActGetudo"))->isChecked());
    FSyukeiData->DoFramePaint();
    Reactivate();
    // Items and shops may have changed since the last load, so both lists are marked as not built
    // and are read again at their next opening.
    for (QComboBox* c : {FCmbHinmei, FCmbShop}) c->setProperty(kListCode, -1);
    fillCombos();
    fillTabs();
    loadHyouSize(QStringLiteral("Sougou"), *FHyouSisan);
    loadHyouSize(QStringLiteral("Sougou"), *FHyouFusai);
    loadHyouSize(QStringLiteral("Sougou"), *FHyouSougou);
    // Comes last, because the calculation reads the boxes, the tabs and the month mode set above.
    DoSyukei(false);
}

void TFrameKouzaSyukei::Reactivate()
{
    // The calculator reads the running balance, and never writes it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* calc = qobject_cast<TFormCalclater*>(w))
            if (calc->FrCalclater()) calc->FrCalclater()->SetReadOnlyTargetField(MeisaiCltZanGaku());
    // The list was closed when the screen was left: read it again.
    if (FShown && !FMeisaiClt->Active() && FSyukeiData->NextHimokuData()) {
        FNeedMeisai = true;
        needIdle();
    }
}

void TFrameKouzaSyukei::Deactivate()
{
    TCommonFrameForm::Deactivate();
    if (Closing()) return;
    // Only with view style 0 are the datasets closed when the frame loses its place; with another
    // style the list stays open. Reactivate notices the closed list and has it read again.
    if (FormSettings().ReadInteger(QStringLiteral("MainForm"), QStringLiteral("ViewStyle"), 0) != 0) return;
    FMeisaiClt->Close();
    FMeisaiCltClone->Close();
}

// ---------------------------------------------------------------- modes

void TFrameKouzaSyukei::setLabelsForMode()
{
    const bool getudo = FSyukeiData->GetudoMode();
    FLbNendo->setText(getudo ? QStringLiteral("年度") : QStringLiteral("年"));
    FLbGetu->setText(getudo ? QStringLiteral("月分") : QStringLiteral("月"));
    FLbSyukei->setText(getudo ? QStringLiteral("検索") : QStringLiteral("集計日"));
}

void TFrameKouzaSyukei::ActModeExecute(QAction* mode)
{
    mode->setChecked(true);
    // The selection of the old mode is dropped completely, in the tables and in the calculation,
    // because a category chosen there may have no row in the new one. DoSyukei(true) at the end
    // chooses a new row.
    FCurrentHyou = nullptr;
    clearSelections(nullptr);
    FSyukeiData->SetNextHimokuData(nullptr);
    if (mode == Act(QStringLiteral("ActModeSisan"))) {
        FSyukeiData->SetHyouMode(hmKouzaGaiyo);
        FSyukeiData->SetMeisaiMode(kouza::mmAllKouza);
        FBdcGaiyou->setVisible(true);
        FHyouSisan->SetIndentOffset(1);
        FHyouFusai->SetIndentOffset(1);
        FPglHyou->setCurrentWidget(FSpgGaiyou);
    } else if (mode == Act(QStringLiteral("ActModeKouza"))) {
        FSyukeiData->SetHyouMode(hmKouzaSyousai);
        FSyukeiData->SetMeisaiMode(kouza::mmOneKouza);
        // Setting the boxes would otherwise queue a second calculation besides the one started at
        // the end of this function.
        const QSignalBlocker b1(FCmbYear), b2(FCmbMonth);
        FCmbYear->setCurrentIndex(yearIndex(FSyukeiData->CurrentNendo()));
        FCmbMonth->setCurrentIndex(FCmbMonth->findData(FSyukeiData->CurrentGetudo()));
        FBdcGaiyou->setVisible(false);
        FPglHyou->setCurrentWidget(FSpgSyousai);
    } else {
        // The income and expense overview needs one common month, which does not exist when the
        // closing days differ, so calendar months are forced here.
        if (!FSame) {
            Act(QStringLiteral("ActKoyomi"))->setChecked(true);
            FSyukeiData->SetGetudoMode(false);
        }
        FSyukeiData->SetHyouMode(hmSyusiGaiyo);
        FSyukeiData->SetMeisaiMode(kouza::mmAllKouza);
        FBdcGaiyou->setVisible(true);
        FHyouSisan->SetIndentOffset(2);
        FHyouFusai->SetIndentOffset(2);
        FPglHyou->setCurrentWidget(FSpgGaiyou);
    }
    updateActions();
    DoSyukei(true);
}

void TFrameKouzaSyukei::DoSyukei(bool focus)
{
    // Brings the tables up to date for the present mode, date and conditions. With focus the first
    // suitable row is chosen, which also asks for its list; without it the present choice stays
    // and only its list is marked for reading. The list and charts are not touched here but left
    // to the idle pass queued at the end.
    FNeedSyukei = false;
    setLabelsForMode();
    FLastGaiyoSimeBi = FDTPGaiyoSimeBi->date();
    TKouzaSyukeiData& e = *FSyukeiData;
    if (e.HyouMode() != hmKouzaSyousai) {
        e.MakeKouzaList();
        e.CalcKouzaSimbi(FLastGaiyoSimeBi);
        SetGaiyouHyou();
        if (focus) {
            if (isVisible()) FHyouSisan->setFocus();
            if (FHyouSisan->RowCount() > 2) SetGaiyouCurrent(FHyouSisan, 1, 2);
        } else if (!FInPeriod) {
            FNeedMeisai = true;
        }
        FNeedChartEn = true;
        // SetGaiyouHyou has just written the date into this label, so the text for all data has to
        // replace it afterwards.
        if (e.AllDataMode()) FLbSyukeiDate->setText(QStringLiteral("全データ"));
    } else {
        // Year and month go into the calculation before the accounts' periods are worked out from
        // them.
        e.SetCurrentNendo(FCmbYear->currentData().toInt());
        e.SetCurrentGetudo(FCmbMonth->currentData().toInt());
        e.MakeKouzaList();
        e.CalcKouzaSimbi(FDTPGaiyoSimeBi->date());
        SetSyousaiHyou();
        if (focus) {
            if (isVisible()) FHyouSyousai->setFocus();
            FCurrentHyou = FHyouSyousai;
            if (FHyouSyousai->ColCount() > 1) {
                bool can = true;
                // The handler is called as well as SetCurrent, so the account in the first column
                // becomes the chosen one even when the grid already stands there.
                HyouSyousaiSelectCell(1, std::max(1, FHyouSyousai->Row()), can);
                FHyouSyousai->SetCurrent(1, std::max(1, FHyouSyousai->Row()));
            }
        } else {
            FNeedMeisai = !FInPeriod;
        }
    }
    // The mark holds for one calculation only; left set, it would suppress the list at the next
    // one.
    FInPeriod = false;
    FNeedSyukei = false;
    needIdle();
}

// ---------------------------------------------------------------- overview tables

void TFrameKouzaSyukei::SetGaiyouHyou()
{
    TKouzaSyukeiData& e = *FSyukeiData;
    const bool kouza = e.HyouMode() == hmKouzaGaiyo;
    FHyouSisan->setUpdatesEnabled(false);
    FHyouFusai->setUpdatesEnabled(false);
    // Cuts both tables back to two heading rows and one more before they are filled again, so no
    // rows of a larger earlier tree are left over.
    FHyouSisan->SetRowCount(3);
    FHyouFusai->SetRowCount(3);
    FHyouSougou->SetRowCount(2);
    FHyouSisan->SetFixedRows(2);
    FHyouFusai->SetFixedRows(2);
    FHyouSougou->SetFixedRows(1);
    // The sums are made before the rows are drawn; the loop below only fetches each category's
    // finished amount by its code.
    e.SyukeiGaiyouExec(kouza, FDTPGaiyoSimeBi->date(), e.AllDataMode());
    // The separate tree for this screen is preferred, and the main category tree serves when there
    // is none.
    const THimokuTree* tree = FixbHimokuTree ? FixbHimokuTree.get() : MainHimokuTree.get();
    struct Side {
        TExpandCurrencyGrid* g;
        TBunrui1 bu1;
        QString head;
    };
    const Side sides[] = {{FHyouSisan, kouza ? bu1Sisan : bu1Iri, kouza ? QStringLiteral("資　　産") : QStringLiteral("収　　入")},
                          {FHyouFusai, kouza ? bu1Fusai : bu1Deru, kouza ? QStringLiteral("負　　債") : QStringLiteral("支　　出")}};
    for (const Side& s : sides) {
        TExpandCurrencyGrid& g = *s.g;
        g.Clear();
        if (tree)
            if (const TTree* t = tree->GetBu1HimokuTree(s.bu1)) SetBu1TreeToGrid(g, *FRows, *t, s.bu1, -1, false);
        g.SetUseTree(true);
        g.SetCells(0, 0, s.head);
        g.SetAlignment(0, 0, taCenter);
        // Starts at row 1, below the caption row, so the table's total in the second fixed row
        // gets its amount too. Rows without a category or record stay empty.
        for (int r = 1; r < g.RowCount(); ++r) {
            g.SetAlignment(1, r, taRightJustify);
            const THimokuData* d = rowData(g, r);
            if (!d) continue;
            PKouzaData k = nullptr;
            if (e.TryGetKouzaData(d->Code, k) && k) g.SetData(1, r, k->GaiyouGaku);
        }
        g.setUpdatesEnabled(true);
        g.update();
    }
    TExpandCurrencyGrid& t = *FHyouSougou;
    t.Clear();
    t.SetCells(0, 0, kouza ? QStringLiteral("資 産 総 合") : QStringLiteral("収 支 総 合"));
    t.SetCells(0, 1, QStringLiteral("合　　計"));
    t.SetAlignment(0, 1, taCenter);
    t.SetAlignment(1, 1, taRightJustify);
    if (MainHimokuTree) t.SetRowNode(1, FRows->Of(MainHimokuTree->GetNodeByCode(3)));
    // Row 1 of each table holds its total, so this is the net figure: assets of 900 and debts of
    // 200 give 700.
    t.SetData(1, 1, FHyouSisan->GetData(1, 1) - FHyouFusai->GetData(1, 1));
    FLbSyukeiDate->setText(FDTPGaiyoSimeBi->date().toString(QStringLiteral("yyyy年M月d日時点")));
    arrangeGaiyou();

    // Happens once per frame; later rebuilds look for the chosen category instead.
    if (FFirstGaiyou && FHyouSisan->RowCount() > 2) {
        FFirstGaiyou = false;
        FHyouSisan->SetCurrent(1, 2);
    }
    // The row of the current category again, in the first table that has it.
    const PHimokuData cur = e.CurrHimokuData();
    for (TExpandCurrencyGrid* g : {FHyouSisan, FHyouFusai, FHyouSougou}) {
        if (!cur) break;
        for (int r = g->FixedRows(); r < g->RowCount(); ++r)
            if (rowData(*g, r) == cur) {
                // While the detail table is the one in use, or before the first showing, the row
                // is found but the selection is left alone.
                if (FCurrentHyou != FHyouSyousai && FShown) {
                    FSizing = false;
                    g->SetCurrent(1, r);
                    clearSelections(g);
                    FCurrentHyou = g;
                }
                return;
            }
    }
}

void TFrameKouzaSyukei::clearSelections(TExpandCurrencyGrid* except)
{
    // Only one table may look selected at a time. The table passed in keeps its selection, and
    // null clears all three.
    for (TExpandCurrencyGrid* g : {FHyouSisan, FHyouFusai, FHyouSougou})
        if (g != except) g->DeleteFixSelect(), g->HideGridSelction();
}

bool TFrameKouzaSyukei::refuseGetudoTotal(TExpandCurrencyGrid* grid)
{
    // True, with a message, only for the grand total of income and expense in monthly mode when
    // the closing days differ, since the two sides would then cover different days. The single
    // tables remain usable, as each keeps to its own closing day.
    if (grid != FHyouSougou || FSyukeiData->HyouMode() != hmSyusiGaiyo || !FSyukeiData->GetudoMode() || FSame)
        return false;
    zk::prompt().ask(Txt::SimebiMessage, zk::MsgType::Information, {zk::MsgButton::OK}, zk::MsgButton::OK);
    return true;
}

void TFrameKouzaSyukei::HyouSisanSelectCell(TExpandCurrencyGrid* sender, int, int ARow, bool& CanSelect)
{
    // Notes the clicked category and leaves the reading to the idle pass, so running quickly over
    // several rows loads only the last one. The total table asks for the lines of all accounts,
    // the others for one category. A row without a category is refused through CanSelect.
    if (!FShown) return;
    if (refuseGetudoTotal(sender)) {
        CanSelect = false;
        return;
    }
    const THimokuData* d = rowData(*sender, ARow);
    if (!d) {
        CanSelect = false;
        return;
    }
    FSyukeiData->SetNextHimokuData(const_cast<PHimokuData>(d));
    FSyukeiData->SetMeisaiMode(sender == FHyouSougou ? kouza::mmAllKouza : kouza::mmOneKouza);
    FNeedMeisai = true;
    needIdle();
}

void TFrameKouzaSyukei::SetGaiyouCurrent(TExpandCurrencyGrid* grid, int col, int row)
{
    if (FSizing || !grid) return;
    bool can = true;
    // The handler is asked first, and the row is moved only when it agrees, so a refused row
    // leaves the old table current and its selection visible.
    HyouSisanSelectCell(grid, col, row, can);
    if (!can) return;
    grid->SetCurrent(col, row);
    clearSelections(grid);
    FCurrentHyou = grid;
    // The pie shows the table that is now current, so it is drawn again even if the amounts are
    // the same.
    FNeedChartEn = true;
    needIdle();
}

void TFrameKouzaSyukei::enterHyou(TExpandCurrencyGrid* grid)
{
    // A click inside the table in use also brings focus events, and going on would throw its
    // selection back to the first row.
    if (grid == FCurrentHyou || !FShown) return;
    if (grid == FHyouSyousai) {
        FCurrentHyou = grid;
        // The detail table keeps its own column, so only the list is read again, and only when
        // that column has an account.
        if (syousaiRecord(FHyouSyousai->Col())) {
            FNeedMeisai = true;
            needIdle();
        }
        return;
    }
    if (refuseGetudoTotal(grid)) return;
    SetGaiyouCurrent(grid, 1, grid->FixedRows() + (grid == FHyouSougou ? 0 : 0));
}

void TFrameKouzaSyukei::expandChange(TExpandCurrencyGrid* grid)
{
    // Opening or closing a branch changes the rows, so the current row is remembered by its
    // category and not by its number. The rebuild is queued because this runs inside the grid's
    // own event, which should finish before its rows are replaced.
    FExpandHyou = FCurrentHyou ? FCurrentHyou : grid;
    const auto node = FExpandHyou->RowNode(FExpandHyou->Row());
    FExpandNode = node ? node->Data() : nullptr;
    QMetaObject::invokeMethod(this, [this] {
        SetGaiyouHyou();
        reselectAfterExpand();
    }, Qt::QueuedConnection);
}

void TFrameKouzaSyukei::reselectAfterExpand()
{
    // The frame may be closing by the time the queued call arrives.
    if (!FExpandHyou || Closing()) return;
    TExpandCurrencyGrid& g = *FExpandHyou;
    int row = -1;
    for (int r = g.FixedRows(); r < g.RowCount(); ++r)
        if (const auto n = g.RowNode(r); n && n->Data() == FExpandNode) {
            row = r;
            break;
        }
    // A row hidden inside a closed branch is not found. The second row below the headings is taken
    // then: with 2 heading rows and 10 rows that is row 3, and in a shorter table the last row.
    if (row < 0) row = std::min(g.FixedRows() + 1, g.RowCount() - 1);
    SetGaiyouCurrent(&g, 1, row);
    FExpandHyou = nullptr;
    FExpandNode = nullptr;
}

// ---------------------------------------------------------------- detail table

PKouzaData TFrameKouzaSyukei::syousaiRecord(int col) const
{
    // Gives the account record behind a detail column. The account hangs on the heading cell in
    // row 0, so any row of the column leads to it. Null comes back for the caption column, a
    // column out of range or one without an account.
    if (col < 1 || col >= FHyouSyousai->ColCount()) return nullptr;
    const auto node = FHyouSyousai->CellNode(col, 0);
    if (!node) return nullptr;
    const auto* d = static_cast<const THimokuData*>(node->Data());
    PKouzaData k = nullptr;
    return d && FSyukeiData->TryGetKouzaData(d->Code, k) ? k : nullptr;
}

void TFrameKouzaSyukei::SetSyousaiHyou()
{
    if (FTabCntKouza->currentIndex() < 0) return;
    TKouzaSyukeiData& e = *FSyukeiData;
    e.SyukeiSyousaiExec(FDTPDateSearch->date(), FDTPGaiyoSimeBi->date());
    const bool getudo = e.GetudoMode();
    const int tabClass = FTabCntKouza->tabData(FTabCntKouza->currentIndex()).toInt();
    TExpandCurrencyGrid& g = *FHyouSyousai;
    const int keepRow = g.Row();
    g.setUpdatesEnabled(false);
    // Nine rows in monthly mode and eleven in calendar mode, which adds the two rows for the
    // searched date; with the heading row that makes 10 or 12.
    g.SetRowCount(g.FixedRows() + (getudo ? 9 : 11));
    const TBunruiRec* rec = nullptr;
    for (const TBunruiRec& b : BunruiTable)
        if (b.Code == tabClass) rec = &b;
    syousaiColors(tabClass);
    g.Clear();
    std::vector<PKouzaData> cols;
    if (MainHimokuTree)
        if (const TTree* t = MainHimokuTree->GetSyuSiIdoHimokuTree(ssKouza)) {
            // Walks the category tree depth first, so the columns stand in the tree's order. Only
            // nodes of type 60 that have a record become columns, and outside the tab for all
            // accounts their class must match.
            std::function<void(TNode*)> walk = [&](TNode* n) {
                for (int i = 0; i < n->ChildCount(); ++i) {
                    TNode* c = n->ChildList()[std::size_t(i)];
                    auto* d = static_cast<THimokuData*>(c->Data());
                    if (d && d->NodeType == 60 && (tabClass == 3 || d->Bunrui == tabClass))
                        if (PKouzaData k = nullptr; e.TryGetKouzaData(d->Code, k) && k) cols.push_back(k);
                    walk(c);
                }
            };
            if (t->TopNode()) walk(t->TopNode());
        }
    g.SetColCount(int(cols.size()) + 1);
    const bool kariIre = rec && rec->Bu2 == bu2KariIre;
    for (int c = 0; c < int(cols.size()); ++c) {
        const TKouzaData& k = *cols[std::size_t(c)];
        g.SetCells(c + 1, 0, k.Name);
        g.SetAlignment(c + 1, 0, taCenter);
        if (MainHimokuTree) g.SetCellNode(c + 1, 0, FRows->Of(MainHimokuTree->GetNodeByCode(k.CODE)));
        const std::vector<TKouzaSyousaiCell> rows = KouzaSyousaiRows(k, getudo, kariIre);
        // Both limits are needed: the rules decide how many rows there are, and the grid must not
        // be written past its own count.
        for (int r = 0; r < int(rows.size()) && r + 1 < g.RowCount(); ++r) {
            const TKouzaSyousaiCell& cell = rows[std::size_t(r)];
            // The captions are the same for every account of a tab, so the first column writes
            // them for all.
            if (c == 0) {
                g.SetCells(0, r + 1, cell.Caption);
                g.SetAlignment(0, r + 1, taCenter);
            }
            if (cell.Amount) {
                g.SetData(c + 1, r + 1, *cell.Amount);
                g.SetAlignment(c + 1, r + 1, taRightJustify);
            } else {
                g.SetCells(c + 1, r + 1, cell.Text);
                g.SetAlignment(c + 1, r + 1, taCenter);
            }
        }
    }
    g.setUpdatesEnabled(true);
    g.update();
    if (cols.empty()) return;
    // The row is kept when the table is rebuilt, but not beyond the new end: row 11 of calendar
    // mode becomes row 9 in monthly mode.
    int row = FFirstSyousai || keepRow < 1 ? 1 : std::min(keepRow, g.RowCount() - 1);
    int col = 1;
    // The column follows the chosen account, and stays 1 when that account is not on this tab.
    for (int c = 0; c < int(cols.size()); ++c)
        if (cols[std::size_t(c)]->CODE == e.CurrHimokuCode()) col = c + 1;
    FFirstSyousai = false;
    g.SetCurrent(col, row);
    // The chosen account is not on this tab, so the first one is chosen explicitly; otherwise the
    // list would go on showing an account the table no longer has.
    if (col == 1 && cols.front()->CODE != e.CurrHimokuCode()) {
        bool can = true;
        HyouSyousaiSelectCell(1, row, can);
    }
}

void TFrameKouzaSyukei::HyouSyousaiSelectCell(int ACol, int, bool& CanSelect)
{
    const PKouzaData k = syousaiRecord(ACol);
    if (!k) {
        CanSelect = false;
        return;
    }
    FCurrentHyou = FHyouSyousai;
    // Moving up and down inside one column stays with the same account, and the list is not read
    // again for that.
    if (k->HimokuData != FSyukeiData->CurrHimokuData()) {
        FSyukeiData->SetNextHimokuData(k->HimokuData);
        FSyukeiData->SetMeisaiMode(kouza::mmOneKouza);
        FNeedMeisai = true;
        needIdle();
    }
    updateActions();
}

void TFrameKouzaSyukei::TabChange(int)
{
    SetSyousaiHyou();
    // Set to null so that enterHyou does not return early because the detail table is already
    // current.
    FCurrentHyou = nullptr;
    enterHyou(FHyouSyousai);
}

// ---------------------------------------------------------------- the entry list

bool TFrameKouzaSyukei::kariSideNode() const
{
    const TKouzaSyukeiData& e = *FSyukeiData;
    // Decides how the footer treats money in and out. The total over everything counts as the
    // debit side only in the asset overview. For a single category its own record decides, and
    // without a record the debit side is assumed.
    if (e.MeisaiMode() == kouza::mmAllKouza && e.CurrentBu1() == bu1Non) return e.HyouMode() == hmKouzaGaiyo;
    const PKouzaData k = e.CurrKouzaData();
    return k ? k->KariGata : true;
}

void TFrameKouzaSyukei::LoadMeisai()
{
    FNeedMeisai = false;
    TKouzaSyukeiData& e = *FSyukeiData;
    if (!e.NextHimokuData()) return;
    // A recalculation since the click made new records: the node's one again.
    if (!e.NextKouzaData()) e.SetNextKouzaData(e.GetKouzaDataByCode(e.NextHimokuData()->Code));
    if (!e.NextKouzaData()) return;
    FSizing = true;
    // Resets the flag on every way out. Left set after a failed read, it would keep rows from
    // being chosen and sizes from being stored.
    struct Done {
        bool& s;
        ~Done() { s = false; }
    } done{FSizing};
    if (e.MeisaiMode() == kouza::mmOneKouza) {
        e.DoMeisaiSet(e.NextKouzaData(), {}, true);
    } else {
        e.SetMeisaiMode(kouza::mmAllKouza);
        e.DoMeisaiSetAll(e.NextKouzaData(), kouza::mmAllKouza, {}, true);
    }
    // The chart draws every line: the clone takes no find filter. It keeps
    // the list's order of its own, so an unfiltered list hands its rows over
    // in that order instead of the clone sorting them again.
    FMeisaiCltClone->Close();
    FMeisaiCltClone->SetFiltered(false);
    FMeisaiCltClone->SetIndexFieldNames(KouzaMeisaiOrder);
    FMeisaiCltClone->CloneCursor(*FMeisaiClt, false, true);
    // The new rows come unfiltered, so the text still standing in the search box is applied again.
    // The clone was made before this and keeps all lines.
    if (!FEdSearch->text().isEmpty()) SetFindText(FEdSearch->text());
    SetMeisaiColumns();
    SetMeisaiLabels();
    // Comes after SetMeisaiLabels, because the chart takes its title from the label written there.
    SetNenkanChart();
    // The date to look for depends on the view: the detail table has its own search date, the
    // overviews use the summary date.
    e.SearchDate(e.HyouMode() == hmKouzaSyousai ? FDTPDateSearch->date() : FDTPGaiyoSimeBi->date());
    SetNenkanChartCursor();
    updateActions();
}

void TFrameKouzaSyukei::SetMeisaiLabels()
{
    const TKouzaSyukeiData& e = *FSyukeiData;
    // True for the total over everything, which has no single account to take a name from.
    const bool all = e.MeisaiMode() == kouza::mmAllKouza && e.CurrentBu1() == bu1Non;
    QString name;
    if (all)
        name = e.HyouMode() == hmSyusiGaiyo ? QStringLiteral("年度内収支") : QStringLiteral("全財産");
    else if (const PKouzaData k = e.CurrKouzaData())
        name = k->Name;
    FLbKouzaName->setText(name + QStringLiteral(" の明細"));
    const PKouzaData k = e.CurrKouzaData();
    FPeriodText = k ? KouzaMeisaiPeriodText(e.MeisaiKikanMode(), e.GetudoMode(), k->Nendo, k->Getudo,
                                            CommonState().MainSimeTuki(), k->GetudoStartDay)
                    : QString();
    FLbGetudo->setText(FPeriodText + KouzaMeisaiRangeText(e.MeisaiStratDay(), e.MeisaiEndDay()));
    const bool syusi = e.HyouMode() == hmSyusiGaiyo;
    FLbKijyunDate->setText(syusi ? QStringLiteral("収支概要") : QStringLiteral("資産概要"));
    QString date = FDTPGaiyoSimeBi->date().toString(QStringLiteral("yyyy年M月d日時点"));
    // The detail table is always worked out for a date, so the text for all data is used only in
    // the overviews.
    if (e.AllDataMode() && e.HyouMode() != hmKouzaSyousai) date = QStringLiteral("全データ");
    TDBGridColumn* kari = FGrid->ColumnOfField(QStringLiteral("KariGaku"));
    TDBGridColumn* kasi = FGrid->ColumnOfField(QStringLiteral("KasiGaku"));
    TDBGridColumn* zan = FGrid->ColumnOfField(QStringLiteral("ZanGaku"));
    if (syusi) {
        const QString zanCaption = KouzaSyusiZanCaption(e.MeisaiKikanMode());
        kari->SetTitleCaption(QStringLiteral("支払金額"));
        kasi->SetTitleCaption(QStringLiteral("収入金額"));
        zan->SetTitleCaption(zanCaption);
        date += QStringLiteral(" (") + zanCaption + QStringLiteral(")");
    } else {
        kari->SetTitleCaption(QStringLiteral("入金"));
        kasi->SetTitleCaption(QStringLiteral("出金"));
        zan->SetTitleCaption(QStringLiteral("残高"));
    }
    FLbSyukeiDate->setText(date);
    const TKouzaFooter f = KouzaFooter(kariSideNode(), e.KuriKosiGaku(), e.KikanIriGaku(), e.KikanDeruGaku());
    FFootLabel[1]->setText(f.IriCaption);
    FFootLabel[2]->setText(f.DeruCaption);
    // The values stand in the order in which makeRight created the boxes.
    const Currency values[] = {f.Kuri, f.Iri, f.Deru, f.Sa, f.Zan};
    for (int i = 0; i < 5; ++i) FFoot[std::size_t(i)]->SetValue(values[i]);
}

QString TFrameKouzaSyukei::FooterCaption(int i) const { return FFootLabel[std::size_t(i)]->text(); }
QString TFrameKouzaSyukei::LbKouzaName() const { return FLbKouzaName->text(); }
QString TFrameKouzaSyukei::LbGetudo() const { return FLbGetudo->text(); }
QString TFrameKouzaSyukei::LbSyukeiDate() const { return FLbSyukeiDate->text(); }

void TFrameKouzaSyukei::SetMeisaiColumns()
{
    const TKouzaSyukeiData& e = *FSyukeiData;
    TUseFields& use = CommonState().UseFields();
    auto show = [this](const char* field, bool on) {
        if (TDBGridColumn* c = FGrid->ColumnOfField(QString::fromLatin1(field))) c->SetVisible(on);
    };
    auto caption = [this](const char* field, const QString& text) {
        if (TDBGridColumn* c = FGrid->ColumnOfField(QString::fromLatin1(field))) c->SetTitleCaption(text);
    };
    // The tax column follows the general setting, while the other optional columns follow the kind
    // of entry shown.
    show("ZEIATUKAI", use[ssNon].Zeiatukai);
    const bool all = e.MeisaiMode() == kouza::mmAllKouza && e.CurrentBu1() == bu1Non;
    auto optional = [&](const TUseField& u) {
        show("BIKOU", u.Bikou);
        show("QUANTITY", u.Quantity);
        show("ShopName", u.Shop);
        show("PersonName", u.Person);
    };
    // Four cases: account views show both sides under their usual names, and the total of income
    // and expense does so too. A list of income or expense categories heads the category side as
    // such and shows the account side only if that field is in use.
    if (e.HyouMode() != hmSyusiGaiyo) {
        optional(use[ssKouza]);
        show("KariName", true);
        show("KasiName", true);
        caption("KariName", GetFieldCaption(QStringLiteral("KARINAME")));
        caption("KasiName", GetFieldCaption(QStringLiteral("KASINAME")));
    } else if (all) {
        // This list mixes income and expense lines, so a column appears as soon as one of the two
        // kinds uses it.
        TUseField u;
        u.Bikou = use[ssIri].Bikou || use[ssDeru].Bikou;
        u.Quantity = use[ssIri].Quantity || use[ssDeru].Quantity;
        u.Shop = use[ssIri].Shop || use[ssDeru].Shop;
        u.Person = use[ssIri].Person || use[ssDeru].Person;
        optional(u);
        show("KariName", true);
        show("KasiName", true);
        caption("KariName", GetFieldCaption(QStringLiteral("KARINAME")));
        caption("KasiName", GetFieldCaption(QStringLiteral("KASINAME")));
    } else if (e.CurrentBu1() == bu1Iri) {
        optional(use[ssIri]);
        show("KariName", use[ssIri].AiteKouza);
        show("KasiName", true);
        caption("KasiName", QStringLiteral("費目"));
    } else {
        optional(use[ssDeru]);
        show("KariName", true);
        caption("KariName", QStringLiteral("費目"));
        show("KasiName", use[ssDeru].AiteKouza);
    }
}

TField* TFrameKouzaSyukei::MeisaiCltZanGaku() { return FMeisaiClt ? FMeisaiClt->FindField(QStringLiteral("ZanGaku")) : nullptr; }
TField* TFrameKouzaSyukei::MeisaiCltHinmei() { return FMeisaiClt ? FMeisaiClt->FindField(QStringLiteral("HinmeiName")) : nullptr; }
IGridTableView* TFrameKouzaSyukei::GRVMeisai() { return FMeisaiView.get(); }
QDate TFrameKouzaSyukei::DTPGaiyoSimeBi() { return FDTPGaiyoSimeBi->date(); }
QString TFrameKouzaSyukei::LbKijyunDate() { return FLbKijyunDate->text(); }
bool TFrameKouzaSyukei::AllDataMode() { return FSyukeiData->AllDataMode(); }
THyouMode TFrameKouzaSyukei::HyouMode() { return FSyukeiData->HyouMode(); }

void TFrameKouzaSyukei::SetFindText(const QString& text)
{
    TWaitCursor wait;
    // A closed list cannot be filtered; the text stays in its box and LoadMeisai applies it after
    // the next read.
    if (!FMeisaiClt->Active()) return;
    if (text.isEmpty()) {
        FMeisaiClt->SetFiltered(false);
        return;
    }
    // The filter runs later and for every record, so it holds its own copy of the text. A line
    // stays when the text occurs, in upper or lower case, in the item, shop, person or note, or in
    // the name of one of its two categories.
    FMeisaiClt->SetFilter([text](const zk::ds::TRecordRef& r) {
        QStringList texts;
        for (const char* n : {"HinmeiName", "ShopName", "PersonName", "BIKOU"})
            texts << r.Value(QString::fromLatin1(n)).toString();
        // The names on screen are calculated fields, so the filter looks them up from the stored
        // codes.
        for (const char* n : {"KARICODE", "KASICODE"})
            if (const PHimokuData h = AllHimokuDic.value(r.Value(QString::fromLatin1(n)).toInt(), nullptr))
                texts << h->DataName;
        for (const QString& t : texts)
            if (t.contains(text, Qt::CaseInsensitive)) return true;
        return false;
    });
    FMeisaiClt->SetFiltered(true);
}

// ---------------------------------------------------------------- dates and period

void TFrameKouzaSyukei::DTPGaiyoSimeBiChange(const QDate& d)
{
    const TKouzaSyukeiData& e = *FSyukeiData;
    // Both ends belong to the period. With a list from 24.01.01 to 24.12.31, moving the date to
    // 24.06.15 keeps the list and only moves its current row, while 25.01.01 has it read again.
    FInPeriod = FMeisaiClt->Active() && e.MeisaiStratDay().isValid() && d >= e.MeisaiStratDay() &&
                d <= e.MeisaiEndDay();
    FNeedSyukei = true;
    if (FInPeriod) FSyukeiData->SetNeedSearchDate(true);
    {
        // The two date boxes mirror each other, and unblocked each change would call the other's
        // handler in turn.
        const QSignalBlocker block(FDTPDateSearch);
        FDTPDateSearch->setDate(d);
    }
    needIdle();
}

void TFrameKouzaSyukei::DTPDateSearchChange(const QDate& d)
{
    TKouzaSyukeiData& e = *FSyukeiData;
    // In calendar mode the year and month boxes follow the date, so the detail table shows the
    // month searched for; code 3 is used while no account is chosen. In monthly mode the boxes
    // stay as they are and only the search date moves.
    if (!e.GetudoMode()) {
        TGetudoByDate g;
        const int code = e.CurrentKouzaCode() > 0 ? e.CurrentKouzaCode() : 3;
        if (FDatMod.DateEngine().GetGetudoByDate(code, CommonState().MainSimeTuki(), CommonState().MainNendoShift(), d, g)) {
            const QSignalBlocker b1(FCmbYear), b2(FCmbMonth);
            FCmbYear->setCurrentIndex(yearIndex(g.Nendo));
            FCmbMonth->setCurrentIndex(FCmbMonth->findData(g.Getudo));
        }
    }
    e.SetNeedSearchDate(true);
    FNeedSyukei = true;
    {
        const QSignalBlocker block(FDTPGaiyoSimeBi);
        FDTPGaiyoSimeBi->setDate(d);
    }
    needIdle();
}

// Gives the box's index for a year and adds the year when it is missing. With 2016 to 2029 listed,
// 2010 is inserted at 0 and 2035 at the end. Inserting can change the box's current index, so the
// callers block its signals first.
int TFrameKouzaSyukei::yearIndex(int nendo)
{
    // The box lists the years around today; a date further away brings its
    // own year in, in order, rather than leaving the box empty.
    int at = 0;
    for (; at < FCmbYear->count(); ++at) {
        const int y = FCmbYear->itemData(at).toInt();
        if (y == nendo) return at;
        if (y > nendo) break;
    }
    FCmbYear->insertItem(at, QString::number(nendo), nendo);
    return at;
}

void TFrameKouzaSyukei::ActMeisaiYearExecute(TMeisaiKianMode mode)
{
    FKikan = mode;
    FSyukeiData->SetMeisaiKikanMode(mode);
    // DoSyukei does this as well, but for the asset overview no recalculation is requested below,
    // and the list would otherwise be read with the old period.
    FSyukeiData->CalcKouzaSimbi(FDTPGaiyoSimeBi->date());
    // The asset overview sums every line up to its day whatever the list's
    // period, so only the list is read again; the income and expense overview
    // and the detail table count from the period's first day.
    if (FSyukeiData->HyouMode() != hmKouzaGaiyo) FNeedSyukei = true;
    FNeedMeisai = true;
    needIdle();
}

void TFrameKouzaSyukei::ActGetudoExecute(bool getudo)
{
    Act(getudo ? QStringLiteral("ActGetudo") : QStringLiteral("ActKoyomi"))->setChecked(true);
    // After the message the calendar button is checked again and the function returns without
    // calculating, as the mode has not changed.
    if (getudo && FSyukeiData->HyouMode() == hmSyusiGaiyo && !FSame) {
        zk::prompt().ask(Txt::SimebiMessage, zk::MsgType::Information, {zk::MsgButton::OK}, zk::MsgButton::OK);
        Act(QStringLiteral("ActKoyomi"))->setChecked(true);
        return;
    }
    FSyukeiData->SetGetudoMode(Act(QStringLiteral("ActGetudo"))->isChecked());
    DoSyukei(false);
}

void TFrameKouzaSyukei::ActDatePointExecute(bool allData)
{
    Act(allData ? QStringLiteral("ActAllData") : QStringLiteral("ActDatePoint"))->setChecked(true);
    FSyukeiData->SetAllDataMode(allData);
    // With all data chosen the date has no meaning, so its box is taken off the tool bar.
    FDTPGaiyoAction->setVisible(!allData);
    updateActions();
    DoSyukei(false);
}

// Gathers the filter as it stands on screen; a code of 0 means no restriction. The codes are
// filled in even when the condition bar is off, and JyoukenON tells the calculation whether to use
// them. Scheduled lines are included when either the general setting or this screen's button asks
// for them.
TJyouken TFrameKouzaSyukei::GetJyouken() const
{
    TJyouken j;
    j.HimokuCode = pickerCode(FCmbHimoku);
    j.KouzaCode = pickerCode(FCmbKouza);
    j.HinmeiCode = comboCode(FCmbHinmei);
    j.ShopCode = comboCode(FCmbShop);
    j.PersonCode = comboCode(FCmbPerson);
    j.IncludeReserve = CommonState().IncludeReseved() || Act(QStringLiteral("ActForceReserve"))->isChecked();
    j.JyoukenON = Act(QStringLiteral("ActJyouken"))->isChecked();
    return j;
}

int TFrameKouzaSyukei::comboCode(QComboBox* c) const
{
    if (!c || c->currentIndex() <= 0) return 0;
    // The box is editable, so the text may have been changed after an entry was chosen. The code
    // counts only while the text still equals that entry.
    return c->currentText() == c->itemText(c->currentIndex()) ? c->currentData().toInt() : 0;
}

int TFrameKouzaSyukei::pickerCode(THimokuTreePicker* p) const
{
    return p && p->Selected() ? p->Selected()->data(0, Qt::UserRole).toInt() : 0;
}

// ---------------------------------------------------------------- actions

void TFrameKouzaSyukei::updateActions()
{
    const bool open = FMeisaiClt && FMeisaiClt->Active();
    // A jump is offered only when the list has more than one line; printing and export need just
    // an open list.
    if (QAction* a = Act(QStringLiteral("ActJump"))) a->setEnabled(open && FMeisaiClt->RecordCount() > 1);
    for (const char* n : {"ActPrintMeisai", "ActExcelMeisai", "ActMeisaiOutPut"})
        if (QAction* a = Act(QString::fromLatin1(n))) a->setEnabled(open);
    if (QAction* a = Act(QStringLiteral("ActZanTyousei"))) a->setEnabled(ActZanTyouseiEnabled());
}

bool TFrameKouzaSyukei::ActZanTyouseiEnabled() const
{
    const TKouzaSyukeiData& e = *FSyukeiData;
    if (e.HyouMode() != hmKouzaSyousai) return false;  // the button lies on the detail header
    return e.MeisaiMode() == kouza::mmOneKouza && syousaiRecord(FHyouSyousai->Col()) != nullptr;
}

void TFrameKouzaSyukei::ActZanTyouseiExecute()
{
    // Tested again, because the state may have changed since the action was last enabled.
    if (!ActZanTyouseiEnabled()) return;
    const PKouzaData k = syousaiRecord(FHyouSyousai->Col());
    if (!k) return;
    TFormZandaka f(FDatMod, this);
    f.SetTyouSeiMotoCode(k->CODE);
    f.SetTyouSeiMotoName(k->Name);
    // Date and amount belong together: the balance handed over is the one at the closing day of
    // the period shown, not today's.
    f.SetTyouSeiMotoDate(k->GetudoEndDay);
    f.SetTyouSeiMotoGaku(k->SimebiGaku);
    // A caller can set ShowZandaka to run the dialog in its own way; otherwise it is shown as an
    // ordinary modal one.
    const int result = ShowZandaka ? ShowZandaka(f) : ShowModalDialog(f);
    // Any end other than a rejection may have changed the book, so tables and list are both read
    // again.
    if (result != QDialog::Rejected) {
        FNeedSyukei = true;
        FNeedMeisai = true;
        needIdle();
    }
}

void TFrameKouzaSyukei::ActJumpExecute()
{
    if (!FMeisaiClt->Active() || FMeisaiClt->IsEmpty()) return;
    const int no = FMeisaiClt->FieldByName(QStringLiteral("DATANO")).AsInteger();
    // Only positive line numbers can be jumped to; for any other value nothing happens.
    if (no > 0) JumpToMeisai(no);
}

// ---------------------------------------------------------------- idle

void TFrameKouzaSyukei::needIdle()
{
    // However many handlers ask, one pass is queued. Changing the year and then the month before
    // the event loop runs again costs a single calculation.
    if (FIdleQueued) return;
    FIdleQueued = true;
    QTimer::singleShot(0, this, [this] { DoIdle(); });
}

void TFrameKouzaSyukei::DoIdle()
{
    // Cleared first, so work that turns up during this pass can queue the next one. DoSyukei, for
    // instance, asks for a pass at its end.
    FIdleQueued = false;
    if (Closing() || QCoreApplication::closingDown()) return;
    try {
        // The changed filter's node chosen again by its text, quietly.
        for (auto [changed, picker] : {std::pair{&FHimokuChanged, FCmbHimoku}, std::pair{&FKouzaChanged, FCmbKouza}}) {
            if (!*changed) continue;
            *changed = false;
            const QSignalBlocker block(picker);
            TEditMod::SelectTreeViewNode(picker, picker->Text());
        }
        // The order matters: the calculation makes new records and may ask for the list, the list
        // is read from those records, the date is then searched in it, and the pie is drawn last
        // from the finished table.
        if (FNeedSyukei) DoSyukei(false);
        if (FNeedMeisai) LoadMeisai();
        if (FSyukeiData->NeedSearchDate()) {
            FSyukeiData->SearchDate(FSyukeiData->HyouMode() == hmKouzaSyousai ? FDTPDateSearch->date()
                                                                              : FDTPGaiyoSimeBi->date());
            SetNenkanChartCursor();
        }
        if (FNeedChartEn) SetChartEn();
    } catch (const std::exception& e) {
        // Both requests are dropped, or the next pass would run into the same error and show its
        // message again.
        FNeedSyukei = FNeedMeisai = false;
        zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
    }
}

bool TFrameKouzaSyukei::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn)
        for (TExpandCurrencyGrid* g : {FHyouSisan, FHyouFusai, FHyouSougou, FHyouSyousai})
            if (watched == g) enterHyou(g);
    return TCommonFrameForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- charts

void TFrameKouzaSyukei::SetNenkanChart()
{
    try {
        QString title = FLbKouzaName->text();
        if (CommonState().IncludeReseved()) title += Txt::Reserve;
        FNenkanChart->setTitle(title);
        FSeries1->clear();
        const QColor color(QRgb(KouzaLineColor(FSyukeiData->CurrentBu1())));
        FSeries1->setColor(color);
        QPen pen(QColor(QRgb(KouzaLinePenColor(FSyukeiData->CurrentBu1()))));
        pen.setWidth(2);
        FSeries1->setPen(pen);
        // Without lines there is nothing to draw, and the view is hidden so that the list gets its
        // space.
        if (!FMeisaiCltClone->Active() || FMeisaiCltClone->IsEmpty()) {
            FNenkanView->hide();
            return;
        }
        // Works on the clone, so the search filter of the list does not remove days from the
        // curve.
        FSyukeiData->GraphDataSet(*FMeisaiCltClone);
        const TKouzaChartLine line = KouzaChartLine(FSyukeiData->GraphDataList());
        if (line.Points.empty()) {
            FNenkanView->hide();
            return;
        }
        QList<QPointF> pts;
        pts.reserve(qsizetype(line.Points.size()));
        for (const TKouzaChartPoint& p : line.Points)
            pts.append(QPointF(double(p.Day.startOfDay().toMSecsSinceEpoch()), p.Balance.toDouble()));
        FSeries1->replace(pts);
        const QDateTime first = line.Points.front().Day.startOfDay(), last = line.Points.back().Day.startOfDay();
        FAxisX->setRange(first, last);
        // With the Y axis fixed the old range stays, which lets several accounts be compared on
        // one scale.
        if (!FBtnYFix->isChecked()) {
            if (const auto axis = KouzaChartAxis(line.Min, line.Max))
                FAxisY->setRange(double(axis->first), double(axis->second));
            else
                FAxisY->setRange(std::min(0.0, line.Min.toDouble()), std::max(1000.0, line.Max.toDouble() * 1.1));
        }
        // The cursor starts on the first day and is moved to the current line by
        // SetNenkanChartCursor.
        FSeries2->replace({QPointF(double(first.toMSecsSinceEpoch()), FAxisY->min()),
                           QPointF(double(first.toMSecsSinceEpoch()), line.Points.front().Balance.toDouble())});
        FNenkanView->setVisible(FChartShow);
    } catch (const std::exception&) {
        FNenkanView->hide();
    }
}

void TFrameKouzaSyukei::SetNenkanChartCursor()
{
    // The list also scrolls while it is being calculated, when the day data are not complete yet.
    if (FSyukeiData->NowCalc()) return;
    if (!FMeisaiClt->Active() || FMeisaiClt->ControlsDisabled() || !FNenkanView->isVisibleTo(this)) return;
    const QDate day = FMeisaiClt->FieldByName(QStringLiteral("RECDATE")).AsDate();
    const TGraphDataList& days = FSyukeiData->GraphDataList();
    // A line dated exactly one day before the period still passes; only earlier ones are left out.
    if (day.isValid() && day < FSyukeiData->MeisaiStratDay().addDays(-1)) return;
    const int i = KouzaChartDayIndex(FSyukeiData->GraphDateOffset(), day);
    // The index comes from the date alone and may fall outside the days held, so it is checked
    // before use.
    if (i < 0 || i >= int(days.size())) return;
    // The line is built again to get the carried balance, since a day without entries takes the
    // last known one.
    const TKouzaChartLine line = KouzaChartLine(days);
    if (i >= int(line.Points.size())) return;
    const double x = double(line.Points[std::size_t(i)].Day.startOfDay().toMSecsSinceEpoch());
    FSeries2->replace({QPointF(x, FAxisY->min()), QPointF(x, line.Points[std::size_t(i)].Balance.toDouble())});
    FSeries2->setName(day.toString(QStringLiteral("yyyy/M/d")));
}

void TFrameKouzaSyukei::NenkanChartClickSeries(const QDate& day)
{
    if (!FMeisaiClt->Active() || !FMeisaiCltClone->Active()) return;
    TWaitCursor wait;
    TClientDataSet& c = *FMeisaiCltClone;
    // Searches from the end for the last line on or before the clicked day. With lines on the 5th
    // and the 10th a click on the 8th finds the 5th. The clone does the searching, so the list's
    // own row moves only once, by line number.
    for (c.Last(); !c.Bof(); c.Prior()) {
        if (c.FieldByName(QStringLiteral("RECDATE")).AsDate() <= day) {
            FMeisaiClt->Locate(QStringLiteral("DATANO"), c.FieldByName(QStringLiteral("DATANO")).AsInteger());
            return;
        }
        // Ends the search at the first record when no line is early enough.
        if (c.RecNo() <= 1) break;
    }
}

void TFrameKouzaSyukei::SetYFix(bool on)
{
    // Fixing the axis needs no work, because SetNenkanChart then leaves the range alone. Releasing
    // it draws the chart again to fit the range to the present balances.
    if (!on) SetNenkanChart();
}

void TFrameKouzaSyukei::SetChartEn()
{
    FNeedChartEn = false;
    try {
        TExpandCurrencyGrid* g = FCurrentHyou;
        // The pie belongs to the overview tables; without one of them in use there is nothing to
        // divide up.
        if (!g || g == FHyouSyousai) {
            FChartEnView->hide();
            return;
        }
        const bool kouza = FSyukeiData->HyouMode() == hmKouzaGaiyo;
        QString title = g == FHyouSougou ? (kouza ? QStringLiteral("資産状況") : QStringLiteral("収支"))
                        : g == FHyouSisan ? (kouza ? QStringLiteral("資産") : QStringLiteral("収入"))
                                          : (kouza ? QStringLiteral("負債") : QStringLiteral("支出"));
        if (CommonState().IncludeReseved()) title += Txt::Reserve;
        FChartEn->setTitle(title);
        FPieSeries->clear();
        std::vector<TKouzaPieSlice> slices;
        if (g == FHyouSougou) {
            // The total table has one row, so its pie compares the totals of the two tables. The
            // colour is given as blue, green, red: 0xFF0000 becomes blue here and 0x0000FF below
            // becomes red.
            slices.push_back({kouza ? QStringLiteral("資産") : QStringLiteral("収入"), FHyouSisan->GetData(1, 1),
                              KouzaBgrToRgb(0xFF0000)});
            slices.push_back({kouza ? QStringLiteral("負債") : QStringLiteral("支出"), FHyouFusai->GetData(1, 1),
                              KouzaBgrToRgb(0x0000FF)});
            // A pie cannot show a share of zero or less, so such a side is left out.
            std::erase_if(slices, [](const TKouzaPieSlice& s) { return !(s.Value > zk::Currency()); });
        } else {
            for (int r = g->FixedRows(); r < g->RowCount(); ++r) {
                const auto node = g->RowNode(r);
                const THimokuData* d = rowData(*g, r);
                if (!node || !d) continue;
                // An open branch is skipped because its children have rows of their own. A branch
                // of 500 with children of 300 and 200 gives two slices when open and one of 500
                // when closed, so nothing is counted twice.
                if (node->HasChildren() && node->Expanded()) continue;
                slices.push_back({g->Cells(0, r), g->GetData(1, r), KouzaBgrToRgb(HimokuColorOf(d->Index))});
            }
            slices = KouzaPieSlices(std::move(slices));
        }
        for (const TKouzaPieSlice& s : slices) {
            QPieSlice* slice = FPieSeries->append(s.Label, s.Value.toDouble());
            // The plain name is kept beside the visible label, which gets the percentage added
            // below. The click handler needs the plain name to find the row.
            slice->setProperty("label", s.Label);
            slice->setProperty("other", s.Other);
            slice->setColor(QColor(QRgb(s.Rgb)));
            slice->setLabelVisible(true);
        }
        // The shares can be worked out only after all slices are in: 300 of a sum of 1200 is shown
        // as 25.0 %.
        const double sum = FPieSeries->sum();
        for (QPieSlice* s : FPieSeries->slices())
            s->setLabel(QStringLiteral("%1 %2 %").arg(s->property("label").toString())
                            .arg(sum > 0 ? s->value() * 100 / sum : 0, 0, 'f', 1));
        FChartEnView->setVisible(true);
        fitPie();
    } catch (const std::exception&) {
        FChartEnView->hide();
    }
}

void TFrameKouzaSyukei::fitPie()
{
    // Labels stand outside the pie, at the end of an arm of 0.15 of its
    // radius; whatever passes the chart's edge is cut. The pie is made small
    // enough for the widest label beside it and a line of text above and
    // below, and never larger than its usual 0.7 of the chart.
    const QRectF area = FChartEn->plotArea().isEmpty() ? QRectF(FChartEnView->rect()) : FChartEn->plotArea();
    const double side = std::min(area.width(), area.height());
    // Before the first layout the area may be empty, and the division below needs a size above 0.
    if (side <= 0) return;
    double widest = 0, line = 0;
    for (const QPieSlice* s : FPieSeries->slices()) {
        const QFontMetricsF fm(s->labelFont());
        widest = std::max(widest, fm.horizontalAdvance(s->label()));
        line = std::max(line, fm.height());
    }
    constexpr double arm = 1.15, margin = 6;
    const double byWidth = (area.width() / 2 - widest - margin) / arm;
    const double byHeight = (area.height() / 2 - line - margin) / arm;
    const double radius = std::min(byWidth, byHeight);
    // For an area of 400 by 300 with a widest label of 80 and a text height of 15, the width
    // allows (200 - 80 - 6) / 1.15 = 99 and the height (150 - 15 - 6) / 1.15 = 112. The smaller
    // radius gives 198 / 300 = 0.66. With very long labels the lower limit of 0.2 keeps the pie
    // visible.
    FPieSeries->setPieSize(std::clamp(2 * radius / side, 0.2, 0.7));
}

void TFrameKouzaSyukei::ChartEnClickSeries(const QString& label)
{
    TExpandCurrencyGrid* g = FCurrentHyou;
    if (!g) return;
    // Takes the first row whose name equals the slice's. The two slices of the total have no row
    // of that name in the total table, so a click on them changes nothing.
    for (int r = g->FixedRows(); r < g->RowCount(); ++r)
        if (g->Cells(0, r) == label) {
            SetGaiyouCurrent(g, 1, r);
            return;
        }
}

// ---------------------------------------------------------------- printing and export

void TFrameKouzaSyukei::Print(int X, int Y) { FPopupPrint->popup(QPoint(X, Y)); }

std::unique_ptr<TFormPrintPreViewHyou> TFrameKouzaSyukei::MakeHyouPreview()
{
    auto f = std::make_unique<TFormPrintPreViewHyou>(this);
    // On a printer error the form is returned unfinished, so the caller has to test
    // PrinterKitError before showing it.
    if (f->PrinterKitError()) return f;
    f->SetLandscape(true);
    // Makes the printed cells three times as high as the preview suggests.
    f->SetOnCellHeightCalc([](QObject*, int& cellHeight, int&) { cellHeight *= 3; });
    f->SetGridMarginTop(0.05);
    f->SetSaveSection(QStringLiteral("PreViewHyou") + Txt::Section);
    QFont font = FHyouSyousai->font();
    font.setFamily(printFontFamily());
    f->SetPrintFont(font);
    f->SetPaperTitle(FCmbYear->currentText() + FLbNendo->text() + QStringLiteral(" ") + FCmbMonth->currentText() +
                     FLbGetu->text());
    f->SetPaperSubTitle(FSyukeiData->GetudoMode() ? QStringLiteral("月度") : QStringLiteral("暦月"));
    f->SetDrawGrid1(FHyouSyousai, 0, FHyouSyousai->ColCount() - 1);
    f->SetDrawGrid2(nullptr, 0, 0);
    f->SetPageCount(1);
    return f;
}

std::unique_ptr<TFormLrpPreView> TFrameKouzaSyukei::MakeLrpPreview()
{
    return std::make_unique<TFormLrpPreView>(this, lpSisanGaiyo, this);
}

void TFrameKouzaSyukei::ActPrintHyouExecute()
{
    // The detail table is printed as a grid, while both overviews go through the report form.
    if (FSyukeiData->HyouMode() == hmKouzaSyousai) {
        std::unique_ptr<TFormPrintPreViewHyou> f = MakeHyouPreview();
        if (f->PrinterKitError()) return;
        ShowModalDialog(*f);
        return;
    }
    std::unique_ptr<TFormLrpPreView> f = MakeLrpPreview();
    if (f->PrinterKitError()) return;
    ShowModalDialog(*f);
}

std::unique_ptr<TFormLrpPreView> TFrameKouzaSyukei::MakeMeisaiPreview()
{
    // An empty or closed list gives null, unlike a printer error, which gives a form with the
    // error set; the caller tests for both.
    if (!FMeisaiClt->Active() || FMeisaiClt->IsEmpty()) return nullptr;
    auto f = std::make_unique<TFormLrpPreView>(this, lpTutyo, this);
    TFrameAutoLightRep* rep = f->AutoFrame();
    if (f->PrinterKitError() || !rep) return f;
    rep->ItTitle = FLbKouzaName->text();
    rep->ItSubTitle = QStringLiteral("通帳");
    // Uses the period text kept by SetMeisaiLabels, without the date range, which goes into its
    // own field below.
    rep->ItNenGetudo = FPeriodText;
    rep->ItKikan = FSyukeiData->MeisaiStratDay().toString(QStringLiteral("yyyy年M月d日 ～ ")) +
                   FSyukeiData->MeisaiEndDay().toString(QStringLiteral("yyyy年M月d日"));
    return f;
}

void TFrameKouzaSyukei::ActPrintMeisaiExecute()
{
    TDBGridColumn* reserved = FGrid->ColumnOfField(QStringLiteral("RESERVED"));
    const bool wasVisible = reserved && reserved->Visible();
    // The column for scheduled lines is left out on paper. It is hidden before the preview is
    // built, and Restore, declared before the form, brings it back only after the form is
    // destroyed, whichever way the function ends.
    if (reserved) reserved->SetVisible(false);
    struct Restore {
        TDBGridColumn* c;
        bool v;
        ~Restore()
        {
            if (c) c->SetVisible(v);
        }
    } restore{reserved, wasVisible};
    std::unique_ptr<TFormLrpPreView> f = MakeMeisaiPreview();
    if (!f || f->PrinterKitError()) return;
    // While the preview walks through the lines, the screen must not follow. SetNenkanChartCursor
    // tests for this state too and leaves the chart's cursor alone.
    FMeisaiClt->DisableControls();
    struct Enable {
        TClientDataSet& ds;
        ~Enable() { ds.EnableControls(); }
    } enable{*FMeisaiClt};
    ShowModalDialog(*f);
}

std::unique_ptr<TFormPrintPreViewChart> TFrameKouzaSyukei::MakeChartPreview()
{
    auto f = std::make_unique<TFormPrintPreViewChart>(this);
    // The preview works with the chart on screen itself, so it prints the present title, zoom and
    // range.
    f->TargetChart = FNenkanChart;
    return f;
}

void TFrameKouzaSyukei::ActPrintGraphExecute()
{
    std::unique_ptr<TFormPrintPreViewChart> f = MakeChartPreview();
    if (f->PrinterKitError()) return;
    ShowModalDialog(*f);
}

// Writes the tables of the present view to a workbook and returns the name of the file written.
// The detail view exports its one grid, and the overviews put both tables side by side on one
// sheet with the net amount in the header.
QString TFrameKouzaSyukei::ActExcelHyouExecute(const QString& fileName)
{
    TWaitCursor wait;
    TCurrencyGridExcelExport x;
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    x.SetDecimal(FormatSettings().CurrencyDecimals == 2);
    std::unique_ptr<TCurrencyGridView> v1, v2;
    if (FSyukeiData->HyouMode() == hmKouzaSyousai) {
        x.SetSheetName(FTabCntKouza->tabText(FTabCntKouza->currentIndex()));
        v1 = std::make_unique<TCurrencyGridView>(*FHyouSyousai);
        x.SetGrid(1, v1.get());
        x.SetFixedColor(1, TColor(0xFFFF00));  // aqua
        x.SetRowEvenColor(1, FHyouSyousai->RowEvenColor());
        x.SetHeader(FCmbYear->currentText() + FLbNendo->text() + QStringLiteral(" ") + FCmbMonth->currentText() +
                    FLbGetu->text());
        // The amount rows below the day rows are figures.
        x.OnGetCellStyle = [](TCurrencyGridExcelExport&, const ICurrencyGridView&, int col, int row, TFontStyles&,
                              int&, TValueType& type) {
            if (col >= 1 && row >= 3) type = vtNumeric;
        };
    } else {
        x.SetSheetName(FSyukeiData->HyouMode() == hmKouzaGaiyo ? QStringLiteral("資産概要") : QStringLiteral("収支概要"));
        v1 = std::make_unique<TCurrencyGridView>(*FHyouSisan);
        v2 = std::make_unique<TCurrencyGridView>(*FHyouFusai);
        x.SetGrid(1, v1.get());
        x.SetGrid(2, v2.get());
        // Leaves one empty column between the tables: with 2 columns in the first, the second is
        // shifted by 3.
        x.SetColOffSet(2, FHyouSisan->ColCount() + 1);
        x.SetFixedColor(1, FHyouSisan->FixedColor());
        x.SetFixedColor(2, FHyouFusai->FixedColor());
        x.SetRowEvenColor(1, FHyouSisan->RowEvenColor());
        x.SetRowEvenColor(2, FHyouFusai->RowEvenColor());
        const Currency net = FHyouSisan->GetData(1, 1) - FHyouFusai->GetData(1, 1);
        const QString amount = net.format(FormatSettings().CurrencyDecimals);
        x.SetHeader((FSyukeiData->AllDataMode() ? QStringLiteral("入力済みデータ総計　　")
                                                : FDTPGaiyoSimeBi->date().toString(QStringLiteral("yyyy年M月d日現在　　"))) +
                    amount + QStringLiteral(" 円"));
        // The references to the two views stay valid, because the export runs to its end before
        // this function returns.
        x.OnGetCellStyle = [&v1, &v2, this](TCurrencyGridExcelExport&, const ICurrencyGridView& view, int col, int row,
                                            TFontStyles& styles, int& indent, TValueType& type) {
            const TExpandCurrencyGrid* g = &view == v1.get() ? FHyouSisan : &view == v2.get() ? FHyouFusai : nullptr;
            if (!g) return;
            const auto node = g->RowNode(row);
            if (!node) return;
            // Node types other than 0 and 60 are printed bold, which sets group rows apart from
            // single categories.
            if (node->NodeType() != 0 && node->NodeType() != 60) styles |= fsBold;
            // The name column is indented by the row's depth in the tree, and the other columns
            // are written as numbers.
            if (col == 0) indent = node->Level();
            else type = vtNumeric;
        };
    }
    x.ExportExecute();
    return x.WrittenFileName();
}

QString TFrameKouzaSyukei::ActExcelMeisaiExecute(const QString& fileName)
{
    if (!FMeisaiClt->Active()) return {};
    TWaitCursor wait;
    TcxGridExcelExport x;
    x.SetSheetName(FLbKouzaName->text());
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    // Takes rows and columns from the grid on screen, so the sheet follows the list as it is
    // shown.
    x.SetGrid(&FGrid->Model(), FMeisaiView->ModelColumns());
    x.ExportExecute();
    return x.WrittenFileName();
}

// ---------------------------------------------------------------- registration

void RegisterFrameKouzaSyukei(TDatMod& dm)
{
    // Registers a factory under number 6. The factory keeps a reference to the data module, which
    // therefore has to live as long as frames can be created.
    RegisterFrameClass(6, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameKouzaSyukei(dm, owner, mdiChild);
    });
}
