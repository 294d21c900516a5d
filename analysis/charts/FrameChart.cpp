/*
 * Draws the yearly totals as a chart, with a tree of categories beside it and a list of the
 * journal lines behind a clicked point. Most controls don't draw: they store a setting, raise
 * FNeedRedraw or the engine's NeedExcuteSQL flag and queue one DoIdle, which draws first and reads
 * the lines afterwards. DrawChart copies the choices into the totals object held by the data
 * module, then DrawTree lets the engine build tree and series within one snapshot; a tick in the
 * tree or a change of its tab draws at once. DoCreateForm must have built the widgets and the
 * engine before Reload fills them. FLoading silences the year, month and tab handlers during
 * filling, and FDrawing keeps a running drawing from starting another through the tree.
 */
#include "FrameChart.h"

#include "BarHelpRoutines.h"
#include "ChartEngine.h"
#include "ClientDataSet.h"
#include "ColorUtils.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "DatMod.h"
#include "DBGridTableView.h"
#include "EditMod.h"
#include "ExcelExport.h"
#include "FormLrpPreView.h"
#include "FormPrintPreViewChart.h"
#include "FrameAutoLightRep.h"
#include "FrameHimokuTree.h"
#include "FrameMeisaiGrid.h"
#include "GridControl.h"
#include "FrameRegistry.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "NenSyusiRules.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "SnapShotRead.h"
#include "WaitCursor.h"

#include <QAbstractAxis>
#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDockWidget>
#include <QEvent>
#include <QGroupBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QValueAxis>
#include <QVBoxLayout>

namespace zk::framechart {

const QString kSection = QStringLiteral("FrameChart");
const QString kAll = QStringLiteral("すべて");
const QString kZoomHint = QStringLiteral("左上から右下へドラックでズーム、逆で解除します。");
const char* const kListCode = "ListCode";  // the category an item or shop list was built for
constexpr int kHelpTopic = 10089;
// How long the value label of a click stays up; a further click starts the time again.
constexpr int kPopupMs = 3000;

// The frame constructed last. Its destructor sets this back to null, so whoever calls Current()
// must expect null.
TFrameChart* g_currentChart = nullptr;

// A pick list that tells before it drops down.
class TChartDropDownCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    // Called before the list opens, so it may still replace the items that are about to be shown.
    // May be empty.
    std::function<void()> OnDropDown;
    void showPopup() override
    {
        if (OnDropDown) OnDropDown();
        QComboBox::showPopup();
    }
};

// The chart's view: a drag from top left to bottom right zooms into the
// dragged rectangle, a drag the other way undoes the zoom. It keeps where
// the mouse was last pressed, for the value label of a click.
class TChartZoomView : public QChartView {
public:
    using QChartView::QChartView;
    // In the view's own coordinates, which is what ChartClick needs to place the label, a child of
    // the view.
    QPoint LastPress;
    // Lets the owner put a button back into the corner after a change of size. Empty until
    // makeChart has made that button, hence the test in resizeEvent.
    std::function<void()> OnResized;

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        // Stored before the base class passes the press on to the chart, so that a handler started
        // from there already finds the new point.
        LastPress = e->position().toPoint();
        m_origin = LastPress;
        m_dragging = e->button() == Qt::LeftButton;
        QChartView::mousePressEvent(e);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const QPoint end = e->position().toPoint();
        // Up to 8 pixels of movement, across and down added, still count as a click: 3 right and 4
        // down make 7 and zoom nothing. From (100, 50) to (300, 200) zooms in; 10 right and 5 up
        // make 15, but the end isn't below the start, so the zoom is undone.
        if (m_dragging && (end - m_origin).manhattanLength() > 8) {
            if (end.x() > m_origin.x() && end.y() > m_origin.y())
                chart()->zoomIn(QRectF(m_origin, end).normalized());
            else
                chart()->zoomReset();
        }
        m_dragging = false;
        // Passed on after a drag as well, so that the chart gets a release for the press it was
        // given.
        QChartView::mouseReleaseEvent(e);
    }
    void resizeEvent(QResizeEvent* e) override
    {
        QChartView::resizeEvent(e);
        if (OnResized) OnResized();
    }

private:
    QPoint m_origin;
    bool m_dragging = false;
};

// The first axis with numbers, whichever way it lies. The same code can therefore fix the vertical
// scale of the actual charts and the horizontal one of the budget charts. Null when the chart has
// no such axis.
QValueAxis* valueAxisOf(QChart* chart)
{
    for (QAbstractAxis* a : chart->axes())
        if (auto* v = qobject_cast<QValueAxis*>(a)) return v;
    return nullptr;
}

// The two kinds that set budget against actual. They are treated apart in several places: the
// conditions are locked, the month can be chosen, the amounts lie on the horizontal axis, and a
// click names a row instead of a month.
bool isBudgetKind(TDispKind k) { return k == dkIriYosanJisseki || k == dkDeruYosanJisseki; }

}  // namespace zk::framechart

using namespace zk::framechart;

TFrameChart* TFrameChart::Current() { return g_currentChart; }

// Makes no widgets; these come in DoCreateForm. Functions that the base class may call earlier,
// such as SetBarFont and SkinChanged, therefore test their members for null.
TFrameChart::TFrameChart(TDatMod& dm, QWidget* owner, bool mdiChild) : TCommonFrameForm(owner, mdiChild), FDatMod(dm)
{
    setObjectName(QStringLiteral("FrameChart"));
    g_currentChart = this;
}

TFrameChart::~TFrameChart()
{
    // A newer frame may have taken the pointer over; it must then stay as it is.
    if (g_currentChart == this) g_currentChart = nullptr;
    // The handler holds this frame, while the tree frame is a child widget and is destroyed only
    // after this body has run. Without the reset it could call into a half destroyed object.
    if (FFrHimokuTree) FFrHimokuTree->OnTreeChanged = nullptr;
    delete FEngine;  // before the chart it draws into
    FEngine = nullptr;
}

// The modes and conditions live here and not in the frame: the buttons write them, Reload reads
// them back to set the buttons.
TNenSyukeiData& TFrameChart::nen() const { return FDatMod.NenSyukeiData(); }

void TFrameChart::SetIniSection() { SetIniSectionName(kSection); }

// Finds an action by its object name, null when there is none. Many callers use the result
// untested, so the names given in makeToolBar and the names asked for elsewhere must stay the
// same.
QAction* TFrameChart::Act(const QString& name) const { return findChild<QAction*>(name); }

QWidget* TFrameChart::ChartView() const { return FView; }

void TFrameChart::DoCreateForm()
{
    TCommonFrameForm::DoCreateForm();
    // Stays set until the end of Reload, so that filling the year, month and tab controls starts
    // nothing.
    FLoading = true;
    FNeedRedraw = false;
    FPnlMain = new QWidget(this);
    FPnlMain->setObjectName(QStringLiteral("PnlMain"));
    setCentralWidget(FPnlMain);
    auto* main = new QVBoxLayout(FPnlMain);
    main->setContentsMargins(0, 0, 0, 0);
    main->setSpacing(0);
    makeToolBar();
    makeRadio(FPnlMain);
    makeConditionBar();
    makeChart(FPnlMain);
    makeDocks();
    makePrintMenu();
    // Comes after makeChart and makeDocks because it needs the chart and the tree frame. It gets
    // no owner, since the destructor must delete it itself at a chosen moment.
    FEngine = new TChartEngine(nullptr, FChart, nen());
    FEngine->SetFrHimokuTree(FFrHimokuTree);
    // The engine's signal carries the caption alone; the place for the label comes from the last
    // press in the view.
    connect(FEngine, &TChartEngine::ChartClick, this,
            [this](const QString& caption) { ChartClick(caption, FView->LastPress); });
    connect(FEngine, &TChartEngine::JissekiSet, this, [this](TSyukeiType t) { JissekiSet(t); });
    FTabTree->setCurrentIndex(0);
    // Tree and main panel stay hidden until AfterFirstShow, which shows them together and then
    // draws.
    FTreeDock->hide();
    FPnlMain->hide();
}

void TFrameChart::makeToolBar()
{
    FBar = new QToolBar(this);
    FBar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    FBar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, FBar);
    FBar->addWidget(new QLabel(QStringLiteral("年度"), FBar));
    FCmbYear = new QComboBox(FBar);
    FCmbYear->setObjectName(QStringLiteral("CmbYear"));
    FCmbYear->setEditable(true);
    FCmbYear->setMinimumWidth(63);
    // In 2024 the list would run from 2014 to 2025. Other years can be typed, as the box is
    // editable.
    const int now = QDate::currentDate().year();
    for (int y = now - 10; y <= now + 1; ++y) FCmbYear->addItem(QString::number(y));
    FBar->addWidget(FCmbYear);
    // This signal comes with each typed character too, so CmbYearChange has to put up with half a
    // year.
    connect(FCmbYear, &QComboBox::currentTextChanged, this, [this] { CmbYearChange(); });
    // The loss of focus may arrive at the box or at the line edit inside it, so both are watched;
    // eventFilter tests for either.
    FCmbYear->installEventFilter(this);
    if (FCmbYear->lineEdit()) FCmbYear->lineEdit()->installEventFilter(this);
    FBar->addWidget(new QLabel(QStringLiteral("月度"), FBar));
    FCmbMonth = new QComboBox(FBar);
    FCmbMonth->setObjectName(QStringLiteral("CmbMonth"));
    FCmbMonth->setEditable(true);
    FCmbMonth->setMinimumWidth(38);
    for (int m = 1; m <= 12; ++m) FCmbMonth->addItem(QString::number(m));
    FBar->addWidget(FCmbMonth);
    connect(FCmbMonth, &QComboBox::currentTextChanged, this, [this] { EditMonthChange(); });
    FBar->addSeparator();
    FSpnBack = new QToolButton(FBar);
    FSpnBack->setObjectName(QStringLiteral("SpnNendoBack"));
    FSpnBack->setArrowType(Qt::LeftArrow);
    FSpnForward = new QToolButton(FBar);
    FSpnForward->setObjectName(QStringLiteral("SpnNendoForward"));
    FSpnForward->setArrowType(Qt::RightArrow);
    FBar->addWidget(FSpnBack);
    FBar->addWidget(FSpnForward);
    connect(FSpnBack, &QToolButton::clicked, this, [this] { SpnNendoButtonClick(-1); });
    connect(FSpnForward, &QToolButton::clicked, this, [this] { SpnNendoButtonClick(1); });

    // Adds a separator and a set of buttons of which one is down. The handler hangs on triggered,
    // which a click sends but setChecked doesn't, so Reload can set the buttons without causing a
    // drawing.
    auto group = [this](std::initializer_list<std::pair<const char*, QString>> items,
                        const std::function<void()>& handler) {
        FBar->addSeparator();
        auto* g = new QActionGroup(this);
        g->setExclusive(true);
        for (const auto& [name, caption] : items) {
            auto* a = new QAction(caption, this);
            a->setObjectName(QString::fromLatin1(name));
            a->setCheckable(true);
            g->addAction(a);
            FBar->addAction(a);
            connect(a, &QAction::triggered, this, [handler] { handler(); });
        }
    };
    // Both buttons run the same handler, which looks at one of them: a click on 累計額 has released
    // ActHassei by then, so SetHasseiMode gets false. The next two pairs work the same way.
    group({{"ActHassei", QStringLiteral("期間発生額")}, {"ActRuikei", QStringLiteral("累計額")}}, [this] {
        nen().SetHasseiMode(Act(QStringLiteral("ActHassei"))->isChecked());
        needRedraw();
    });
    group({{"ActGetuji", QStringLiteral("月次")}, {"ActNenji", QStringLiteral("年次")}}, [this] {
        nen().SetMonthMode(Act(QStringLiteral("ActGetuji"))->isChecked());
        needRedraw();
    });
    group({{"ActGetudo", QStringLiteral("月度")}, {"ActKoyomi", QStringLiteral("暦月")}}, [this] {
        nen().SetGetudoMode(Act(QStringLiteral("ActGetudo"))->isChecked());
        needRedraw();
    });
    group({{"ActKingaku", QStringLiteral("金額")}, {"ActSuryou", QStringLiteral("数量")}}, [this] {
        nen().SetNaiyouMode(Act(QStringLiteral("ActSuryou"))->isChecked() ? nmSuryo : nmGaku);
        needRedraw();
    });
    FBar->addSeparator();
    auto* jyouken = new QAction(QStringLiteral("条件集計"), this);
    jyouken->setObjectName(QStringLiteral("ActJyouken"));
    jyouken->setCheckable(true);
    FBar->addAction(jyouken);
    // Other conditions mean other journal lines. An open list is therefore marked to be read
    // again; the drawing that comes first closes it, and DoIdle then opens it anew for the same
    // clicked row.
    connect(jyouken, &QAction::triggered, this, [this](bool on) {
        FBarJyouken->setVisible(on);
        if (FFrMeisaiGrid->MeisaiClt().Active()) FEngine->SetNeedExcuteSQL(true);
        needRedraw();
    });
}

void TFrameChart::makeRadio(QWidget* parent)
{
    auto* pnl = new QWidget(parent);
    pnl->setObjectName(QStringLiteral("PnlRadio"));
    auto* row = new QHBoxLayout(pnl);
    row->setContentsMargins(4, 2, 4, 2);
    auto* nayou = new QGroupBox(QStringLiteral("表示項目"), pnl);
    nayou->setObjectName(QStringLiteral("RadioGroup_Nayou"));
    auto* grid = new QGridLayout(nayou);
    FNayou = new QButtonGroup(this);
    // The position of a text becomes its button's id, and that id is cast to TDispKind elsewhere.
    // A new or moved entry must keep to the order of the enum.
    const QString kinds[] = {QStringLiteral("収入実績"),     QStringLiteral("支出実績"),
                             QStringLiteral("収入と支出"),   QStringLiteral("口座推移"),
                             QStringLiteral("収入予算と実績"), QStringLiteral("支出予算と実績")};
    for (int i = 0; i < 6; ++i) {
        auto* b = new QRadioButton(kinds[i], nayou);
        FNayou->addButton(b, i);
        // Id 4, for example, lands in row 1, column 1.
        grid->addWidget(b, i / 3, i % 3);  // three columns
    }
    FNayou->button(dkDeru)->setChecked(true);
    row->addWidget(nayou);
    auto* hyouji = new QGroupBox(QStringLiteral("表示方法"), pnl);
    hyouji->setObjectName(QStringLiteral("RadioGroup_Hyouji"));
    FHyoujiBox = hyouji;
    auto* col = new QVBoxLayout(hyouji);
    FHyouji = new QButtonGroup(this);
    // As with the kinds, the position is the id and is read as a TDispValue.
    const QString values[] = {QStringLiteral("金額"), QStringLiteral("比率")};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QRadioButton(values[i], hyouji);
        FHyouji->addButton(b, i);
        col->addWidget(b);
    }
    FHyouji->button(dvGaku)->setChecked(true);
    row->addWidget(hyouji);
    row->addStretch(1);
    parent->layout()->addWidget(pnl);
    connect(FNayou, &QButtonGroup::idClicked, this, [this] {
        FCmbHinmei->setProperty(kListCode, -1);  // rebuilt at its next drop-down
        needRedraw();
    });
    connect(FHyouji, &QButtonGroup::idClicked, this, [this] { needRedraw(); });
}

void TFrameChart::makeConditionBar()
{
    addToolBarBreak();
    FBarJyouken = new QToolBar(this);
    FBarJyouken->setObjectName(QStringLiteral("BarJyouken"));
    FBarJyouken->setMovable(false);
    addToolBar(Qt::TopToolBarArea, FBarJyouken);
    // Makes a labelled tree picker whose change leads to a new drawing. Used for the category and
    // the account, whose choices form a tree.
    auto picker = [this](const char* name, const QString& caption) {
        FBarJyouken->addWidget(new QLabel(caption, FBarJyouken));
        auto* p = new THimokuTreePicker(FBarJyouken);
        p->setObjectName(QString::fromLatin1(name));
        p->setMinimumWidth(127);
        p->Tree()->setMinimumSize(200, 300);
        FBarJyouken->addWidget(p);
        connect(p, &THimokuTreePicker::SelectionChanged, this, [this] {
            // Assigns the state of the list and doesn't just raise the flag: with no list open,
            // nothing is to be read after the drawing.
            FEngine->SetNeedExcuteSQL(FFrMeisaiGrid->MeisaiClt().Active());
            needRedraw();
        });
        return p;
    };
    auto combo = [this](const char* name, const QString& caption) {
        FBarJyouken->addWidget(new QLabel(caption, FBarJyouken));
        auto* c = new TChartDropDownCombo(FBarJyouken);
        c->setObjectName(QString::fromLatin1(name));
        c->setMinimumWidth(127);
        c->setMaxVisibleItems(20);
        c->addItem(kAll);
        FBarJyouken->addWidget(c);
        // activated is sent for a choice by the user and not for setCurrentIndex, so refilling a
        // list in code causes no drawing here.
        connect(c, &QComboBox::activated, this, [this] {
            FEngine->SetNeedExcuteSQL(FFrMeisaiGrid->MeisaiClt().Active());
            needRedraw();
        });
        return c;
    };
    FCmbHimoku = picker("CmbHimoku", QStringLiteral("費目"));
    FCmbHinmei = combo("CmbHinmei", QStringLiteral("品名"));
    FCmbShop = combo("CmbShop", QStringLiteral("店名"));
    FCmbPerson = combo("CmbPerson", QStringLiteral("使用者"));
    FCmbKouza = picker("CmbKouza", QStringLiteral("口座"));
    // The category tree is refilled just before it drops down; see eventFilter.
    FCmbHimoku->installEventFilter(this);
    // The items and shops on offer depend on the chosen category, so these two lists are read when
    // they are opened and not in Reload.
    for (QComboBox* c : {FCmbHinmei, FCmbShop})
        static_cast<TChartDropDownCombo*>(c)->OnDropDown = [this, c] {
            // Runs inside Qt's event handling, which an exception must not leave. A failed query
            // is reported here, and the list then opens with what it held.
            try {
                dropDownHinmei(c);
            } catch (const std::exception& e) {
                zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
            }
        };
    FBarJyouken->setVisible(false);
}

void TFrameChart::makeChart(QWidget* parent)
{
    // Created without a parent: the chart view puts it into its scene, which owns it from then on.
    FChart = new QChart;
    FChart->setObjectName(QStringLiteral("NenkanChart"));
    FChart->setTitleBrush(QColor(0, 0, 128));  // navy
    FChart->legend()->setVisible(true);
    FChart->legend()->setAlignment(Qt::AlignRight);
    // The first category of the list is drawn last: the legend lists it first.
    FChart->legend()->setReverseMarkers(true);
    FChart->setAnimationOptions(QChart::NoAnimation);
    FView = new TChartZoomView(FChart, parent);
    FView->setObjectName(QStringLiteral("NenkanChartView"));
    FView->setRenderHint(QPainter::Antialiasing);
    FView->setToolTip(kZoomHint);
    parent->layout()->addWidget(FView);
    // The cast relies on the vertical layout that DoCreateForm gave the main panel. With the only
    // stretch in it, the chart takes the height that the radio buttons leave.
    static_cast<QVBoxLayout*>(parent->layout())->setStretchFactor(FView, 1);
    // Gives the chart its colours before a skin is announced. The docks don't exist yet at this
    // point, which is why SkinChanged tests the grid and the tree for null.
    SkinChanged(TSkinInfo{});

    FLbPopup = new QLabel(FView);
    FLbPopup->setObjectName(QStringLiteral("LbPopup"));
    FLbPopup->setAlignment(Qt::AlignCenter);
    FLbPopup->setAutoFillBackground(true);
    QPalette pal = FLbPopup->palette();
    pal.setColor(QPalette::Window, ToQColor(TColor(11467261)));
    FLbPopup->setPalette(pal);
    FLbPopup->setFrameShape(QFrame::Box);
    FLbPopup->setMargin(3);
    FLbPopup->hide();
    FTimer = new QTimer(this);
    // Starting a running single-shot timer begins its interval anew, so a second click gets the
    // full time for its own label.
    FTimer->setSingleShot(true);
    FTimer->setInterval(kPopupMs);
    connect(FTimer, &QTimer::timeout, FLbPopup, &QLabel::hide);

    auto fix = [this](const char* name, const QString& text) {
        auto* b = new QToolButton(FView);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(text);
        b->setCheckable(true);
        // Framed, and named with what it does: a bare letter in the chart's
        // corner reads as an axis title.
        b->setAutoRaise(false);
        // Hangs on clicked and not toggled, so that afterDrawing can release a button in code
        // without asking for another drawing.
        connect(b, &QToolButton::clicked, this, [this, b] { fixScaleClicked(b); });
        return b;
    };
    FYFix = fix("MySpBtnYFix", QStringLiteral("Y固定"));
    FYFix->setToolTip(QStringLiteral("縦軸の目盛りを固定します。"));
    FYFix->move(3, 3);
    FXFix = fix("MySpBtnXFix", QStringLiteral("X固定"));
    FXFix->setToolTip(QStringLiteral("横軸の目盛りを固定します。"));
    // The Y button keeps its place at the top left, but the X button sits at the bottom right and
    // must follow the size. In a view of 800 by 600 a button of 50 by 22 goes to (747, 575).
    FView->OnResized = [this] {
        FXFix->move(FView->width() - FXFix->width() - 3, FView->height() - FXFix->height() - 3);
    };
}

void TFrameChart::makeDocks()
{
    FTreeDock = new QDockWidget(QStringLiteral("費目・口座ツリー"), this);
    FTreeDock->setObjectName(QStringLiteral("dxDockPanel1"));
    FTreeDock->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    auto* treeBox = new QWidget(FTreeDock);
    auto* treeLayout = new QVBoxLayout(treeBox);
    treeLayout->setContentsMargins(0, 0, 0, 0);
    treeLayout->setSpacing(0);
    FTabTree = new QTabBar(treeBox);
    FTabTree->setObjectName(QStringLiteral("TabTree"));
    // The order counts: DrawTree and TabTreeChange take index 1 for the simulation.
    FTabTree->addTab(QStringLiteral("実際"));
    FTabTree->addTab(QStringLiteral("シミュレーション"));
    FTabTree->setElideMode(Qt::ElideNone);
    FTabTree->setUsesScrollButtons(false);
    treeLayout->addWidget(FTabTree);
    FFrHimokuTree = new TFrameHimokuTree(treeBox);
    FFrHimokuTree->setObjectName(QStringLiteral("FrHimokuTree"));
    treeLayout->addWidget(FFrHimokuTree, 1);
    FTreeDock->setWidget(treeBox);
    addDockWidget(Qt::LeftDockWidgetArea, FTreeDock);
    connect(FTabTree, &QTabBar::currentChanged, this, [this](int i) {
        // DoCreateForm selects a tab while the frame is still being built; nothing may be drawn
        // then.
        if (FLoading) return;
        try {
            TabTreeChange(i);
        } catch (const std::exception& e) {
            zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
        }
    });

    FDPnlMeisai = new QDockWidget(QStringLiteral("実績明細"), this);
    FDPnlMeisai->setObjectName(QStringLiteral("DPnlMeisai"));
    FDPnlMeisai->setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    FFrMeisaiGrid = new TFrameMeisaiGrid(FDatMod, FDPnlMeisai);
    FFrMeisaiGrid->setObjectName(QStringLiteral("FrMeisaiGrid"));
    // The main window's export menu, which "明細出力" opens, writes this list.
    SetExportGrid1(&FFrMeisaiGrid->Grid());
    FFrMeisaiGrid->LbSimebi().setText(QStringLiteral("集計期間"));
    FDPnlMeisai->setWidget(FFrMeisaiGrid);
    addDockWidget(Qt::RightDockWidgetArea, FDPnlMeisai);
    // The view of the list's grid that GetMeisaiGridView hands out; the Excel export takes its
    // columns from here. The frame owns it.
    FMeisaiView = std::make_unique<TDBGridTableView>(FFrMeisaiGrid->Grid());
}

void TFrameChart::makePrintMenu()
{
    FPopupPrint = new QMenu(this);
    FPopupPrint->setObjectName(QStringLiteral("PopupMenuPrint"));
    // Wraps each command so that an exception ends in a message and doesn't pass through Qt's
    // signal handling.
    auto add = [this](const char* name, const QString& caption, const std::function<void()>& run) {
        QAction* a = FPopupPrint->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [run] {
            try {
                run();
            } catch (const std::exception& e) {
                zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
            }
        });
        return a;
    };
    add("ActPrintMeisai", QStringLiteral("明細を印刷"), [this] { ActPrintMeisaiExecute(); });
    add("ActPrintChart", QStringLiteral("グラフを印刷"), [this] { ActPrintChartExecute(); });
    FPopupPrint->addSeparator();
    add("ActExcelMeisai", QStringLiteral("明細をエクセルへ"), [this] { ActExcelMeisaiExecute(); });
    // Its button only opens the main window's export menu.
    QAction* output = add("ActMeisaiOutPut", QStringLiteral("明細出力"), [] {});
    // The export menu may be missing; the entry then stays without a submenu.
    if (QMenu* m = ExportPopup1()) output->setMenu(m);
    // The user can close the list's dock by hand without any of this code running, so the entries
    // are checked again right before the menu opens.
    connect(FPopupPrint, &QMenu::aboutToShow, this, [this] { ActPrintMeisaiUpdate(); });
}

// ---------------------------------------------------------------- framework

void TFrameChart::FirstShowInit() { SetControlHelpContext(this, kHelpTopic); }

void TFrameChart::AfterFirstShow()
{
    TCommonFrameForm::AfterFirstShow();
    FFrHimokuTree->show();
    FView->show();
    FTreeDock->show();
    FPnlMain->show();
    // The chart gets what the tree and the list leave of the width.
    resizeDocks({FTreeDock, FDPnlMeisai}, {210, 400}, Qt::Horizontal);
    // Called directly, so that a drawing asked for by Reload is there with the first display. The
    // call still queued from Reload then finds its flags cleared and does nothing.
    DoIdle();
}

void TFrameChart::SetBarFont()
{
    TCommonFrameForm::SetBarFont();
    if (FFrHimokuTree) FFrHimokuTree->DoSetFont();
    if (FChart) FChart->setTitleFont(QApplication::font());
}

void TFrameChart::SkinChanged(const TSkinInfo& skin)
{
    TCommonFrameForm::SkinChanged(skin);
    // The base class may announce a skin before the chart exists.
    if (!FChart) return;
    const QColor text = skin.HasPainter ? (skin.DarkSkin ? QColor(Qt::white) : QColor(Qt::black))
                                        : palette().color(QPalette::WindowText);
    const QColor start = ToQColor(TColor(skin.HasPainter ? skin.ContentColor : 0xF0F9FB));
    QLinearGradient g(0, 0, 0, 1);
    // In this mode the coordinates run from 0 to 1 over the painted object, so the gradient
    // reaches from top to bottom at whatever size the chart has.
    g.setCoordinateMode(QGradient::ObjectBoundingMode);
    g.setColorAt(0, start);
    g.setColorAt(1, Qt::white);
    FChart->setBackgroundBrush(g);
    FChart->legend()->setLabelColor(text);
    // The grid and the tree frame are made after the chart and are still null at the first call.
    if (FFrMeisaiGrid) TcxGridControl::SetGridLookAndFeel(FFrMeisaiGrid->Grid());
    if (FFrHimokuTree) {
        QPalette p = FFrHimokuTree->palette();
        p.setColor(QPalette::Text, text);
        FFrHimokuTree->setPalette(p);
    }
}

void TFrameChart::Print(int X, int Y) { FPopupPrint->popup(QPoint(X, Y)); }

IGridTableView* TFrameChart::GetMeisaiGridView() { return FMeisaiView.get(); }

void TFrameChart::showYearMonth()
{
    // Without the blockers, setting the texts would run CmbYearChange and EditMonthChange, the
    // second one with the new year beside the old month.
    const QSignalBlocker y(FCmbYear), m(FCmbMonth);
    FCmbYear->setCurrentText(QString::number(CommonState().MainNendo()));
    FCmbMonth->setCurrentText(QString::number(CommonState().MainGetudo()));
}

void TFrameChart::Reload()
{
    FLoading = true;
    showYearMonth();
    FView->setToolTip(kZoomHint);  // off after a click, while its value shows
    QFont axisFont = FChart->titleFont();
    FChart->legend()->setFont(axisFont);
    // The buttons are set from the modes the totals hold now. setChecked doesn't send triggered,
    // so no mode is written back and no drawing is asked for.
    TNenSyukeiData& n = nen();
    Act(QStringLiteral("ActHassei"))->setChecked(n.HasseiMode());
    Act(QStringLiteral("ActRuikei"))->setChecked(!n.HasseiMode());
    Act(QStringLiteral("ActGetuji"))->setChecked(n.MonthMode());
    Act(QStringLiteral("ActNenji"))->setChecked(!n.MonthMode());
    Act(QStringLiteral("ActGetudo"))->setChecked(n.GetudoMode());
    Act(QStringLiteral("ActKoyomi"))->setChecked(!n.GetudoMode());
    Act(QStringLiteral("ActJyouken"))->setChecked(n.JyoukenON());
    FBarJyouken->setVisible(n.JyoukenON());
    Act(QString::fromLatin1(n.NaiyouMode() == nmSuryo ? "ActSuryou" : "ActKingaku"))->setChecked(true);
    // Marks the item and shop lists as out of date: the next drop-down finds another code than
    // that of the category and reads them again.
    for (QComboBox* c : {FCmbHinmei, FCmbShop}) c->setProperty(kListCode, -1);
    fillHimokuPicker(TBunrui1Set{});
    fillKouzaPicker();
    fillPersons();
    // Nothing is drawn here. The request is queued, so several reloads in a row end in one
    // drawing.
    FNeedRedraw = true;
    FLoading = false;
    needIdle();
}

// ---------------------------------------------------------------- conditions

void TFrameChart::fillPicker(THimokuTreePicker* p, TSyuSiIdo syuSiIdo, TBunrui1Set set)
{
    // The choice is carried over the refill by its code, since the tree items themselves are
    // deleted below.
    const int old = pickerCode(p);
    // Clearing and selecting would otherwise send SelectionChanged and ask for a drawing.
    const QSignalBlocker block(p);
    p->Tree()->clear();
    auto* all = new QTreeWidgetItem(p->Tree());
    all->setText(0, kAll);
    // Code 0 stands for no condition; pickerCode gives the same for an empty selection.
    all->setData(0, Qt::UserRole, 0);
    QTreeWidgetItem *select = nullptr, *canSelect = nullptr;
    if (MainHimokuTree && MainHimokuTree->TopNode())
        TEditMod::SetTreeViewComboAddNode(p, syuSiIdo, all, MainHimokuTree->TopNode(), old, select, canSelect, set);
    p->Tree()->expandAll();
    // When the earlier category isn't among the new entries, the choice falls back to すべて. This
    // happens without a signal; the next DrawChart reads it from the picker.
    p->SetSelected(select && old > 0 ? select : all);
}

void TFrameChart::fillHimokuPicker(TBunrui1Set set) { fillPicker(FCmbHimoku, ssKouza, set); }

// Runs before the tree drops down and also from JissekiSet, so the categories on offer suit the
// kind of chart even if the picker was last filled for another one.
void TFrameChart::CmbHimokuDropDown()
{
    // The categories of the chosen kind, with the accounts they move.
    switch (TDispKind(FNayou->checkedId())) {
    case dkDeru:
    case dkDeruYosanJisseki: fillHimokuPicker(TBunrui1Set{bu1Deru, bu1Sisan, bu1Fusai}); break;
    case dkIriDeru: fillHimokuPicker(TBunrui1Set{bu1Iri, bu1Deru, bu1Sisan, bu1Fusai}); break;
    case dkKouzaSuii: fillHimokuPicker(TBunrui1Set{bu1Sisan, bu1Fusai}); break;
    case dkIri:
    case dkIriYosanJisseki: fillHimokuPicker(TBunrui1Set{bu1Iri, bu1Sisan, bu1Fusai}); break;
    default: break;
    }
}

// Doesn't depend on the kind of chart, so filling it once per Reload is enough.
void TFrameChart::fillKouzaPicker() { fillPicker(FCmbKouza, ssNon, TBunrui1Set{bu1Iri, bu1Deru, bu1Sisan, bu1Fusai}); }

void TFrameChart::fillPersons()
{
    TStringListItems persons;
    FDatMod.SetStringList(persons, FDatMod.MakePersonSql(), {kAll}, false, -1);
    // The person is kept by name. findText gives -1 for a name that is gone, and max turns this
    // into 0, the entry すべて.
    const QString old = FCmbPerson->currentText();
    const QSignalBlocker block(FCmbPerson);
    FCmbPerson->clear();
    for (const TStringListItem& p : persons) FCmbPerson->addItem(p.Text, p.Code ? QVariant(*p.Code) : QVariant());
    FCmbPerson->setCurrentIndex(std::max(0, FCmbPerson->findText(old)));
}

void TFrameChart::dropDownHinmei(QComboBox* sender)
{
    const int code = pickerCode(FCmbHimoku);
    // The list is read again when the category has changed since it was built: built for 12 and
    // opened with 12 it is kept, opened with 15 it is refilled. Before the first filling the
    // property isn't valid, which also leads to a query.
    if (sender->property(kListCode).isValid() && sender->property(kListCode).toInt() == code) return;
    TStringListItems items;
    FDatMod.SetStringList(items, sender == FCmbHinmei ? FDatMod.MakeHinmeiSql(0, code) : FDatMod.MakeShopSql(0, code),
                          {kAll}, false, -1);
    const QString old = sender->currentText();
    {
        const QSignalBlocker block(sender);
        sender->clear();
        for (const TStringListItem& i : items) sender->addItem(i.Text, i.Code ? QVariant(*i.Code) : QVariant());
        sender->setCurrentIndex(std::max(0, sender->findText(old)));
    }
    // Set after the query has succeeded, so that a failed one is tried again at the next
    // drop-down.
    sender->setProperty(kListCode, code);
    // The chosen entry may be missing from the new list and have fallen back to すべて. The blocker
    // kept that quiet, so chart and open list are asked for here.
    FEngine->SetNeedExcuteSQL(FFrMeisaiGrid->MeisaiClt().Active());
    needRedraw();
}

int TFrameChart::comboCode(QComboBox* combo) const
{
    // Index 0 is すべて and -1 is nothing chosen; both mean no condition.
    return combo->currentIndex() > 0 ? combo->currentData().toInt() : 0;
}

int TFrameChart::pickerCode(THimokuTreePicker* picker) const
{
    return picker->Selected() ? picker->Selected()->data(0, Qt::UserRole).toInt() : 0;
}

void TFrameChart::setConditionsEnabled(bool on)
{
    // Used to lock the conditions and modes for the budget charts. The month box isn't among them:
    // DrawChart and JissekiSet switch it on their own.
    for (QWidget* w : std::initializer_list<QWidget*>{FCmbHimoku, FCmbHinmei, FCmbShop, FCmbPerson, FCmbKouza})
        w->setEnabled(on);
    for (const char* name :
         {"ActHassei", "ActRuikei", "ActGetuji", "ActNenji", "ActGetudo", "ActKoyomi", "ActKingaku", "ActSuryou",
          "ActJyouken"})
        Act(QString::fromLatin1(name))->setEnabled(on);
}

// ---------------------------------------------------------------- drawing

template <class F>
void TFrameChart::inSnapshot(F&& draw)
{
    // The sums of one drawing see one state of the book.
    TSnapShotRead read(FDatMod);
    TNenSyukeiData& n = nen();
    // Puts the former transaction back when the drawing throws as well. Being declared after the
    // snapshot it is destroyed before it, so the totals never keep the snapshot's transaction
    // beyond its end.
    struct Restore {
        TNenSyukeiData& n;
        zk::db::Transaction* t;
        ~Restore() { n.SetTransaction(t); }
    } restore{n, n.Transaction()};
    n.SetTransaction(&FDatMod.MainTransaction());
    // The earlier value is kept and put back, so that an inner call doesn't end the protection of
    // an outer one. TreeChanged reads this flag.
    const bool was = FDrawing;
    FDrawing = true;
    struct Flag {
        bool& f;
        bool v;
        ~Flag() { f = v; }
    } flag{FDrawing, was};
    draw();
}

void TFrameChart::needRedraw()
{
    // Can be called as often as needed within one event: the flag stays up and needIdle queues a
    // single call, so choosing several things costs one drawing.
    FNeedRedraw = true;
    needIdle();
}

void TFrameChart::DrawChart()
{
    // Lowered first, so that a drawing that fails isn't started again by each later idle call.
    FNeedRedraw = false;
    TNenSyukeiData& n = nen();
    // The totals calculate with what is stored in them, so all choices must be handed over before
    // DrawTree. A code of 0 means that the condition isn't set; the names go along for display.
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
    // A category chosen in the hidden condition bar draws nothing of its own.
    FEngine->SetHimokuCode(n.JyoukenON() ? n.HimokuCode() : 0);
    // checkedId is -1 when no button is down; max makes this the first kind.
    const TDispKind kind = TDispKind(std::max(0, FNayou->checkedId()));
    n.SetDispKind(kind);
    n.SetDispValue(TDispValue(std::max(0, FHyouji->checkedId())));
    TWaitCursor wait;
    const bool budget = isBudgetKind(kind);
    // Comes before the drawing because JissekiSet, called during it, locks the month box for the
    // actual charts.
    setConditionsEnabled(!budget);
    // The budget charts draw the main accounting month: it can be chosen.
    if (budget) FCmbMonth->setEnabled(true);
    // The zoomed section belongs to the figures of the last drawing.
    FChart->zoomReset();
    DrawTree();
    // Set after the drawing, so the first filling of the tree finds no handler; in later drawings
    // FDrawing makes TreeChanged return.
    FFrHimokuTree->OnTreeChanged = [this] {
        try {
            TreeChanged();
        } catch (const std::exception& e) {
            zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
        }
    };
}

void TFrameChart::DrawTree()
{
    // The list belongs to a point of the chart that is about to go.
    ClearChartMeisai();
    FEngine->ClearSeries();  // a drawing that fails leaves no old one behind
    FEngine->SetSimulation(FTabTree->currentIndex() == 1);
    // Makes a new tree with its first choice of categories. After a tick by the user TreeChanged
    // has to be used instead, which keeps the tree and its ticks.
    inSnapshot([this] { FEngine->SetTreeAndChart(FEngine->Simulation()); });
    afterDrawing();
}

void TFrameChart::TreeChanged()
{
    // The tree also reports changes made while a drawing fills it; acting on these would start a
    // drawing inside the drawing. Without a current tree there is nothing to read the ticks from.
    if (FDrawing || !FEngine->CurrentTree()) return;
    ClearChartMeisai();
    inSnapshot([this] { FEngine->SetChart(FEngine->CurrentTree()); });
    afterDrawing();
}

void TFrameChart::Reactivate()
{
    // The count tells whether the totals were calculated again since this chart was drawn, for
    // example 8 now against 7 then. The row addresses behind the points are no longer valid in
    // that case, so the series are dropped at once and drawn anew.
    if (FCalcCount == nen().CalcCount()) return;
    ClearChartMeisai();
    FEngine->ClearSeries();
    needRedraw();
}

void TFrameChart::afterDrawing()
{
    TNenSyukeiData& n = nen();
    // Taken after the drawing, which recalculates the totals itself; an earlier count would make
    // Reactivate draw again each time.
    FCalcCount = n.CalcCount();
    // The value the chart was drawn in (the account chart forces amounts).
    const bool budget = isBudgetKind(n.DispKind()), gaku = n.DispValue() == dvGaku;
    // One button at most is offered, for the axis that carries amounts: the vertical one for
    // actual figures, the horizontal one for budget charts. A chart of ratios gets neither.
    for (auto [button, shown] : {std::pair{FYFix, !budget && gaku}, std::pair{FXFix, budget && gaku}}) {
        button->setVisible(shown);
        // A button that goes out of sight is released, so that the range fixed for one kind of
        // chart isn't laid on another.
        if (!shown && button->isChecked()) button->setChecked(false);
    }
    // Read from the buttons after the loop, which may just have released one.
    FYFixed = FYFix->isChecked();
    FXFixed = FXFix->isChecked();
    // A fixed scale keeps the range it had when it was fixed.
    if ((FYFixed && FYFix->isVisible()) || (FXFixed && FXFix->isVisible()))
        if (QValueAxis* v = valueAxisOf(FChart)) v->setRange(FFixMin, FFixMax);
}

void TFrameChart::fixScaleClicked(QToolButton* button)
{
    const bool down = button->isChecked();
    (button == FYFix ? FYFixed : FXFixed) = down;
    QValueAxis* v = valueAxisOf(FChart);
    if (down && v) {
        // The range of this moment is kept, a zoomed one included. An axis fixed at 0 to 300000 is
        // set to that again after each drawing, even when the new figures reach 500000.
        FFixMin = v->min();
        FFixMax = v->max();
    } else if (!down) {
        needRedraw();  // the scale follows the figures again
    }
}

void TFrameChart::SetNayou(TDispKind kind)
{
    // click() and not setChecked(), so that the same signal goes out as for the user and the chart
    // is drawn. An unknown kind is ignored.
    if (QAbstractButton* b = FNayou->button(kind)) b->click();
}

void TFrameChart::SetHyouji(TDispValue value)
{
    // A disabled button ignores click(), so this has no effect while an account chart keeps the
    // box locked.
    if (QAbstractButton* b = FHyouji->button(value)) b->click();
}

void TFrameChart::TabTreeChange(int index)
{
    FEngine->SetSimulation(index == 1);
    // Draws without DrawChart, since changing the tab alters no condition; the totals keep those
    // of the last drawing.
    DrawTree();
}

// Called by the engine in the middle of a drawing. Accounts are shown as amounts only, so the
// choice of ratios is taken back in the button and in the totals; afterDrawing then sees the value
// really used. setChecked sends no idClicked, so this asks for no second drawing.
void TFrameChart::JissekiSet(TSyukeiType type)
{
    if (type == stKouza) {
        FHyouji->button(dvGaku)->setChecked(true);
        nen().SetDispValue(dvGaku);
        FHyoujiBox->setEnabled(false);
    } else {
        FHyoujiBox->setEnabled(true);
    }
    (void)type;
    CmbHimokuDropDown();
    // Actual charts show the whole year. SpnNendoButtonClick also goes by this state: with the
    // month box off its arrows move by years.
    FCmbMonth->setEnabled(false);
}

void TFrameChart::ChartClick(const QString& caption, const QPoint& at)
{
    if (caption.isEmpty()) return;
    FView->setToolTip(QString());
    FLbPopup->setText(caption);
    FLbPopup->adjustSize();
    // The label stands on the clicked point with its lower edge. Clicked at height 40 with a label
    // 20 high, it starts at 20; clicked at height 10 it would start at -10 and is kept at 0.
    FLbPopup->move(at.x(), std::max(0, at.y() - FLbPopup->height()));
    FLbPopup->show();
    FLbPopup->raise();
    FTimer->start(kPopupMs);
    // The lines aren't read inside the click. DoIdle does so if the engine has set its flag, after
    // the label is up.
    needIdle();
}

// ---------------------------------------------------------------- year and month

void TFrameChart::ChangeYearMonth(int year, int month)
{
    // Month 0 means the one shown in the box.
    if (month == 0) month = FCmbMonth->currentText().trimmed().toInt();
    TCommonState& s = CommonState();
    // Keeps an unchanged choice from causing a drawing.
    if (year == s.MainNendo() && month == s.MainGetudo()) return;
    // The common state holds both values in 16 bits, hence the upper limit; a month outside 1 to
    // 12 makes the date invalid.
    if (!QDate(year, month, 1).isValid() || year < 1 || year > 65535) return;
    s.SetMainNendo(quint16(year));
    s.SetMainGetudo(quint16(month));
    const bool was = FLoading;
    FLoading = true;
    showYearMonth();
    FLoading = was;
    // The common state is set and the boxes show it before the drawing is asked for, as the totals
    // are calculated for this main year.
    needRedraw();
}

void TFrameChart::CmbYearChange()
{
    if (FLoading) return;
    const int year = FCmbYear->currentText().trimmed().toInt();  // not a number: 0
    // Typing 2024 passes through 2, 20 and 202, which all lie below 1900 and are skipped; only the
    // full number is taken over.
    if (year < 1900 || year > 2200 || year == CommonState().MainNendo()) return;
    if (!QDate(year - 1, 1, 1).isValid() || !QDate(year, 12, 31).isValid()) return;
    ChangeYearMonth(year, CommonState().MainGetudo());
}

void TFrameChart::CmbYeaExit()
{
    const int year = FCmbYear->currentText().trimmed().toInt();
    // A year within the range was already taken over while it was typed. Anything else left in the
    // box gives way to the year in use.
    if (year >= 1900 && year <= 2200) return;
    const QSignalBlocker block(FCmbYear);
    FCmbYear->setCurrentText(QString::number(CommonState().MainNendo()));
}

void TFrameChart::EditMonthChange()
{
    if (FLoading) return;
    bool okYear = false, okMonth = false;
    const int year = FCmbYear->currentText().trimmed().toInt(&okYear);
    const int month = FCmbMonth->currentText().trimmed().toInt(&okMonth);
    if (!okYear || !okMonth) return;
    // Works per character too: with month 3 in use, typing 12 first selects month 1 and then month
    // 12. A 0 or 13 is left without effect.
    if (month == CommonState().MainGetudo() || month < 1 || month > 12) return;
    if (!QDate(year - 1, 12, 1).isValid()) return;
    // Takes the year in use and not the text of the year box, which may be half typed.
    ChangeYearMonth(CommonState().MainNendo(), month);
}

void TFrameChart::SpnNendoButtonClick(int step)
{
    int year = 0, month = 0;
    {
        const bool was = FLoading;
        FLoading = true;
        // Puts the flag back on the early return for an invalid date as well.
        struct Back {
            bool& f;
            bool v;
            ~Back() { f = v; }
        } back{FLoading, was};
        year = FCmbYear->currentText().trimmed().toInt();
        month = FCmbMonth->currentText().trimmed().toInt();
        if (!QDate(year, month, 1).isValid()) return;
        // Month steps are for the budget charts, where the box is on; the helper functions carry
        // over the year with regard to the closing month. Otherwise 2024 and month 5 become 2023
        // and month 5 on a step back.
        if (FCmbMonth->isEnabled()) {
            if (step < 0)
                DecNendoMonth(year, month, CommonState().MainSimeTuki());
            else
                IncNendoMonth(year, month, CommonState().MainSimeTuki());
        } else {
            year += step < 0 ? -1 : 1;
        }
    }
    ChangeYearMonth(year, month);
}

// ---------------------------------------------------------------- the lines behind a point

void TFrameChart::ClearChartMeisai()
{
    // Closes the data set, after which MeisaiClt().Active() is false. Whoever wants the list back
    // after a drawing must therefore look at that state and raise the engine's flag before the
    // drawing runs.
    FFrMeisaiGrid->OffConnect();
    FFrMeisaiGrid->LbSimebi().clear();
    FDPnlMeisai->setWindowTitle(QString());
    // Without data there is nothing to print or export.
    ActPrintMeisaiUpdate();
}

void TFrameChart::ShowChartMeisai(PNenSyukeiRec row, int index)
{
    // Lowered before anything can fail or return, so the same click isn't worked on again at the
    // next idle call.
    FEngine->SetNeedExcuteSQL(false);
    ClearChartMeisai();
    TNenSyukeiData& n = nen();
    const TDispKind kind = n.DispKind();
    PStartEnd period = nullptr;
    if (row) {
        // Entry 0 of Kikan isn't a point of the chart, so point k has its period at k + 1. With 13
        // entries index 11 is the last that fits; 12 returns and leaves the list empty.
        if (index < 0 || index + 1 >= int(row->Kikan.size())) return;
        period = row->Kikan[std::size_t(index + 1)];
    } else {
        // Without a row the click came from a budget chart, where the index counts categories and
        // not months. For the actual charts no row means that the clicked one is gone, and the
        // list stays closed.
        if (!isBudgetKind(kind)) return;
        row = FEngine->MeisaiListRec(index);
        // The budget charts show one month, so the period is that of the main accounting month.
        // The row is looked up among the present ones, as the address kept from the drawing may be
        // outdated.
        const int m = n.GetMonthIndex(CommonState().MainGetudo());
        if (!row || m < 0 || m >= int(row->Kikan.size())) return;
        period = row->Kikan[std::size_t(m)];
    }
    TFrameMeisaiGrid& g = *FFrMeisaiGrid;
    // A missing period gives invalid dates and so ends in the message below instead of a query.
    const QDate start = period ? period->StartDay : QDate(), end = period ? period->EndDay : QDate();
    g.SetMeiseiStartDay(start);
    g.SetMeiseiEndDay(end);
    if (!start.isValid() || !end.isValid()) {
        // The categories of the column close on different days.
        g.LbSimebi().setText(QStringLiteral("複数の締日があります。"));
        return;
    }
    // Tells the list which side of the journal to read. The balance and account charts read by
    // account, unless a total row below decides otherwise.
    TSyuSiIdo idou = kind == dkIri || kind == dkIriYosanJisseki     ? ssIri
                     : kind == dkDeru || kind == dkDeruYosanJisseki ? ssDeru
                                                                    : ssKouza;
    FDPnlMeisai->setWindowTitle(row->Name + QStringLiteral("の明細"));
    g.SetDerection(gdNone);
    const THimokuData* data = nullptr;
    if (row->Node) {
        data = HimokuOf(row->Node);
    } else {
        // A total row: coded 1 income, 2 expense, 3 accounts, 0 balance.
        data = HimokuDic.value(row->CODE, nullptr);
        idou = TSyuSiIdo(row->CODE);
    }
    g.SetSyuSiIdo(idou);
    // A total row stands for every category below its class.
    g.SetHimokuData(data, !row->Node || row->Node->ChildCount() > 0);
    g.SetGridMode(idou == ssIri || idou == ssDeru ? gmHimokku : gmKouza);
    // The conditions are read from the controls as they are now, the same ones that DrawChart
    // hands to the totals, so that the lines fit the drawn amount.
    g.SetJyoukenOn(Act(QStringLiteral("ActJyouken"))->isChecked());
    g.SetHimokuCode(pickerCode(FCmbHimoku));
    g.SetKouzaCode(pickerCode(FCmbKouza));
    g.SetHinmeiCode(comboCode(FCmbHinmei));
    g.SetShopCode(comboCode(FCmbShop));
    g.SetPersonCode(comboCode(FCmbPerson));
    g.SetUseQuantity(n.NaiyouMode() == nmSuryo);
    {
        // The lines are read in one state of the book, never committed.
        TSnapShotRead read(FDatMod);
        g.ExcuteSQL();
    }
    FDPnlMeisai->show();
    // After show(), because the print commands are enabled only while the dock isn't hidden.
    ActPrintMeisaiUpdate();
}

// ---------------------------------------------------------------- idle

void TFrameChart::needIdle()
{
    // One call in the queue is enough for all requests up to then. Tied to this frame, the timer
    // doesn't fire once the frame is gone.
    if (FIdleQueued) return;
    FIdleQueued = true;
    QTimer::singleShot(0, this, [this] { DoIdle(); });
}

void TFrameChart::DoIdle()
{
    // Lowered at the start, so that a request made during the work below queues a further call.
    FIdleQueued = false;
    if (Closing() || !FEngine) return;
    try {
        // The drawing must come first: it recalculates the totals and refills their rows. The
        // clicked row is then found in the new rows by its key; null is allowed and stands for a
        // click in a budget chart.
        if (FNeedRedraw) DrawChart();
        if (FEngine->NeedExcuteSQL()) ShowChartMeisai(FEngine->MeisaiNenSyukeiRec(), FEngine->MeisaiValueIndex());
    } catch (const std::exception& e) {
        // The idle work is the user's last action: told, and the list cleared.
        FNeedRedraw = false;
        FEngine->SetNeedExcuteSQL(false);
        ClearChartMeisai();
        zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
    }
}

bool TFrameChart::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving the year box puts an unusable year back.
    if (event->type() == QEvent::FocusOut && (watched == FCmbYear || watched == FCmbYear->lineEdit())) CmbYeaExit();
    // Before the category tree drops down (a click or its keys).
    if (watched == FCmbHimoku && !FCmbHimoku->PopupVisible() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::KeyPress))
        CmbHimokuDropDown();
    // The event goes on in any case, so the tree still drops down, now with the new entries.
    return TCommonFrameForm::eventFilter(watched, event);
}

// ---------------------------------------------------------------- printing and export

std::unique_ptr<TFormPrintPreViewChart> TFrameChart::MakeChartPreview()
{
    auto f = std::make_unique<TFormPrintPreViewChart>(this);
    // Returned without a chart when the preview couldn't be set up; the caller has to ask
    // PrinterKitError before showing it.
    if (f->PrinterKitError()) return f;
    f->TargetChart = FChart;
    return f;
}

void TFrameChart::ActPrintChartExecute()
{
    std::unique_ptr<TFormPrintPreViewChart> f = MakeChartPreview();
    if (f->PrinterKitError()) return;
    ShowModalDialog(*f);
}

std::unique_ptr<TFormLrpPreView> TFrameChart::MakeMeisaiPreview()
{
    // Null means that no list is open. A preview with an error or without a report frame is
    // returned without titles, so callers test for both null and the error.
    if (!FFrMeisaiGrid->MeisaiClt().Active()) return nullptr;
    auto f = std::make_unique<TFormLrpPreView>(this, lpChartMeisai, this);
    TFrameAutoLightRep* rep = f->AutoFrame();
    if (f->PrinterKitError() || !rep) return f;
    // The title is the one ShowChartMeisai gave the dock, the subtitle the chosen kind of chart,
    // and the period the one the lines were read for.
    rep->ItTitle = FDPnlMeisai->windowTitle();
    if (QAbstractButton* b = FNayou->checkedButton()) rep->ItSubTitle = b->text();
    rep->ItKikan = NenSyusiMeisaiKikanText(FFrMeisaiGrid->MeiseiStartDay(), FFrMeisaiGrid->MeiseiEndDay());
    return f;
}

void TFrameChart::ActPrintMeisaiExecute()
{
    std::unique_ptr<TFormLrpPreView> f = MakeMeisaiPreview();
    if (!f || f->PrinterKitError()) return;
    zk::ds::TClientDataSet& ds = FFrMeisaiGrid->MeisaiClt();
    // Keeps the grid from following the data set while the preview is open. The guard switches it
    // on again when the dialog throws, too.
    ds.DisableControls();
    struct Enable {
        zk::ds::TClientDataSet& ds;
        ~Enable() { ds.EnableControls(); }
    } enable{ds};
    ShowModalDialog(*f);
}

QString TFrameChart::ActExcelMeisaiExecute(const QString& fileName)
{
    // An empty result tells the caller that nothing was written. With no name given, the file name
    // is left to the exporter.
    if (!FFrMeisaiGrid->MeisaiClt().Active()) return {};
    TWaitCursor wait;
    TcxGridExcelExport x;
    x.SetSheetName(QStringLiteral("グラフの明細"));
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    x.SetGrid(&FFrMeisaiGrid->Grid().Model(), FMeisaiView->ModelColumns());
    x.ExportExecute();
    return x.WrittenFileName();
}

void TFrameChart::ActPrintMeisaiUpdate()
{
    // isVisibleTo asks whether the dock itself is hidden and not whether the whole frame is on
    // screen, so the state is right before the first display as well. The tests for null cover
    // calls before docks and print menu are made.
    const bool open = FFrMeisaiGrid && FFrMeisaiGrid->MeisaiClt().Active() && FDPnlMeisai->isVisibleTo(this);
    for (const char* name : {"ActPrintMeisai", "ActExcelMeisai", "ActMeisaiOutPut"})
        if (QAction* a = Act(QString::fromLatin1(name))) a->setEnabled(open);
}

// ---------------------------------------------------------------- registration

void RegisterFrameChart(TDatMod& dm)
{
    // The factory keeps a reference to the data module, which must therefore outlive the
    // registration. The new frame is handed over to its owner widget.
    RegisterFrameClass(10, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameChart(dm, owner, mdiChild);
    });
}
