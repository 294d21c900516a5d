/*
 * Shows a month's budget for the income or expense side in three grids (budget, actuals, a past
 * month), with a summary grid above and a docked list of the selected category's lines. Reload has
 * the FYosan module calculate; rebuildSide then lays the category tree out in the budget grid and
 * copies its rows to the other two, so a row number means the same item in all three. Edits pass
 * through SetYosanText into the module and wait for SaveToDB, which writes the side in FSyuSiIdo
 * and so must run before side or month changes. FBusy mutes the month boxes meanwhile.
 */
#include "FrameYosan.h"

#include "ClientDataSet.h"
#include "ComMod.h"
#include "CommonState.h"
#include "CurrencyGridCommon.h"
#include "CurrencyGridExcelExport.h"
#include "CurrencyGridView.h"
#include "DBGridTableView.h"
#include "DataGrid.h"
#include "GridControl.h"
#include "DatMod.h"
#include "DatModYosan.h"
#include "DateEngine.h"
#include "ExcelExport.h"
#include "ExpandCurrencyGrid.h"
#include "FormLrpPreView.h"
#include "BarHelpRoutines.h"
#include "FormatSettings.h"
#include "FrameAutoLightRep.h"
#include "FrameMeisaiGrid.h"
#include "FrameRegistry.h"
#include "HimokuGridLayout.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "MainForm.h"
#include "MyRegistryIniFile.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "Rounding.h"
#include "WaitCursor.h"
#include "YosanFigures.h"

#include <QAction>
#include <QComboBox>
#include <QDockWidget>
#include <QHBoxLayout>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using zk::Currency;

namespace yosanscreen {

namespace Txt {
// Section and the four size names are the keys under which saveSizes stores and loadSizes reads;
// changing one orphans the sizes already stored under it.
const QString Section = QStringLiteral("FrameYosan");
const QString DefaultColWidth = QStringLiteral("DefaultColWidth");
const QString SyusiHyouColWidth0 = QStringLiteral("SyusiHyouColWidth0");
const QString DefaultRowHeight = QStringLiteral("DefaultRowHeight");
const QString YosanHyouColWidth0 = QStringLiteral("YosanHyouColWidth0");
const QString Goukei = QStringLiteral("合　計");
const QString CopyQuestion = QStringLiteral("この予算で登録しますか？");
}  // namespace Txt

// A grid draws nothing until the scope ends, then once.
class DrawingSuspended {
public:
    explicit DrawingSuspended(std::initializer_list<QWidget*> widgets) : m_w(widgets)
    {
        for (QWidget* w : m_w) w->setUpdatesEnabled(false);
    }
    ~DrawingSuspended()
    {
        // Updates are switched back on without looking at the state found at the start, so an
        // inner scope over the same widget would end the outer one's suspension early.
        for (QWidget* w : m_w) {
            w->setUpdatesEnabled(true);
            w->update();
        }
    }
    DrawingSuspended(const DrawingSuspended&) = delete;
    DrawingSuspended& operator=(const DrawingSuspended&) = delete;

private:
    std::vector<QWidget*> m_w;
};

// Halves move away from zero on both sides: 25.5 gives floor(26.0) = 26 and -25.5 gives
// ceil(-26.0) = -26. A plain int cast would cut both to 25.
int roundHalfAway(double v) { return int(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5)); }

// The text of a typed amount without thousands separators and currency signs.
QString plainAmountText(QString text)
{
    // The separator and currency sign of the settings go first, then the usual yen signs, the
    // backslash that Japanese fonts draw as a yen sign, and the comma. "￥1,200 " becomes "1200"; a
    // lone "￥" becomes empty, which SetYosanText takes as an entry without a formula.
    const TFormatSettings& fs = FormatSettings();
    text.remove(fs.ThousandSeparator);
    if (!fs.CurrencyString.isEmpty()) text.remove(fs.CurrencyString);
    for (const QChar c : {QChar(u'¥'), QChar(u'￥'), QChar(u'\\'), QChar(u',')}) text.remove(c);
    return text.trimmed();
}

}  // namespace yosanscreen

using namespace yosanscreen;

// Only stores the two modules and makes the row store; the widgets come later in DoCreateForm.
// Both modules are used for the whole life of the screen and have to outlive it.
TFrameYosan::TFrameYosan(TDatMod& dm, TDatModYosan& yosan, QWidget* owner, bool mdiChild)
    : TCommonSaveDBForm(owner, mdiChild), FDatMod(dm), FYosan(yosan), FRows(std::make_unique<THimokuGridRows>())
{
    setObjectName(QStringLiteral("FrameYosan"));
}

TFrameYosan::~TFrameYosan()
{
    FLastGrid = nullptr;
    FExpandGrid = nullptr;
}

void TFrameYosan::SetIniSection() { SetIniSectionName(Txt::Section); }

// Finds an action by its object name anywhere below this window, so the names given in makeBar are
// part of the logic: renaming one there makes the lookup return null, and the callers then skip it
// silently.
QAction* TFrameYosan::Act(const QString& name) const { return findChild<QAction*>(name); }

// Null stands for a row out of range or a row without a node, such as the header, so callers test
// the result instead of the row number. The cast is unchecked: a row node put into these grids
// must carry a THimokuData.
const THimokuData* TFrameYosan::rowData(const TExpandCurrencyGrid& g, int row) const
{
    if (row < 0 || row >= g.RowCount()) return nullptr;
    const auto node = g.RowNode(row);
    return node ? static_cast<const THimokuData*>(node->Data()) : nullptr;
}

// ---------------------------------------------------------------- creation

void TFrameYosan::DoCreateForm()
{
    TCommonSaveDBForm::DoCreateForm();
    // The side has to agree with the tab chosen below: ssDeru belongs to tab 1.
    FSyuSiIdo = ssDeru;
    const QDate today = QDate::currentDate();
    FKakoNendo = today.year();
    FKakoGetudo = today.month();
    makeBar();
    makeGrids();
    {
        // The blocker puts back the state it found, and makeGrids leaves the tab bar blocked, so
        // the tab stays silent after this scope until FirstShowInit releases it.
        QSignalBlocker block(FTabSyusi);
        FTabSyusi->setCurrentIndex(1);
    }
    syncActions();
}

void TFrameYosan::makeBar()
{
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("BarMain"));
    bar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, bar);
    // Builds a box that can be typed into as well as picked from. The list is only a convenience:
    // a year outside it can still be typed, and ChangeNowMonth decides whether it is a valid
    // month.
    const auto combo = [bar](const char* name, int first, int last, int width) {
        auto* c = new QComboBox(bar);
        c->setObjectName(QString::fromLatin1(name));
        c->setEditable(true);
        c->setMinimumWidth(width);
        for (int i = first; i <= last; ++i) c->addItem(QString::number(i));
        return c;
    };
    const int year = QDate::currentDate().year();
    FEditImaNen = combo("Edit_ImaNen", year - 10, year + 2, 67);
    bar->addWidget(FEditImaNen);
    bar->addWidget(new QLabel(QStringLiteral("年度"), bar));
    FEditImaTuki = combo("Edit_ImaTuki", 1, 12, 48);
    bar->addWidget(FEditImaTuki);
    bar->addWidget(new QLabel(QStringLiteral("月分"), bar));
    const auto spin = [this, bar](const char* name, Qt::ArrowType arrow, const std::function<void()>& f) {
        auto* b = new QToolButton(bar);
        b->setObjectName(QString::fromLatin1(name));
        b->setArrowType(arrow);
        bar->addWidget(b);
        connect(b, &QToolButton::clicked, this, f);
    };
    spin("UpDown_ImaBack", Qt::LeftArrow, [this] { UpDownImaClick(-1); });
    spin("UpDown_ImaForward", Qt::RightArrow, [this] { UpDownImaClick(1); });
    for (QComboBox* c : {FEditImaNen, FEditImaTuki}) {
        // A pick from the list and a typed text arrive by different signals, so both are
        // connected. One entry may therefore call EditImaChange twice; the second call finds the
        // month already in force.
        connect(c, &QComboBox::activated, this, [this] { EditImaChange(); });
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this] { EditImaChange(); });
    }

    bar->addSeparator();
    auto* save = new QAction(QStringLiteral("保存"), this);
    save->setObjectName(QStringLiteral("ActSaveTest"));
    bar->addAction(save);
    connect(save, &QAction::triggered, this, [this] {
        TWaitCursor wait;
        SaveToDB();
        syncActions();
    });

    FPopupPrint = new QMenu(this);
    FPopupPrint->setObjectName(QStringLiteral("PopupMenuPrint"));
    // Wraps a menu command so that an exception ends in a message box. Qt does not support
    // exceptions leaving a slot, and the print and export commands run code that may throw.
    const auto action = [this](QMenu* menu, const char* name, const QString& caption, const std::function<void()>& f) {
        auto* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [f] {
            try {
                f();
            } catch (const std::exception& e) {
                zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
            }
        });
        return a;
    };
    action(FPopupPrint, "ActPrintHyou", QStringLiteral("表を印刷"), [this] { ActPrintHyouExecute(); });
    action(FPopupPrint, "ActPrintMeisai", QStringLiteral("明細を印刷"), [this] { ActPrintMeisaiExecute(); });
    FPopupPrint->addSeparator();
    action(FPopupPrint, "ActExcelHyou", QStringLiteral("表をエクセルへ"), [this] { ActExcelHyouExecute(); });
    action(FPopupPrint, "ActExcelMeisai", QStringLiteral("明細をエクセルへ"), [this] { ActExcelMeisaiExecute(); });
    // The detail commands depend on whether a detail list is open at this moment, so their state
    // is settled each time the menu is about to drop down.
    connect(FPopupPrint, &QMenu::aboutToShow, this, [this] { ActPrintMeisaiUpdate(); });
    auto* printButton = new QToolButton(bar);
    printButton->setObjectName(QStringLiteral("BtnPrint"));
    printButton->setText(QStringLiteral("印刷"));
    printButton->setPopupMode(QToolButton::InstantPopup);
    printButton->setMenu(FPopupPrint);
    bar->addWidget(printButton);
    // Its button only drops down the main window's first export menu.
    auto* output = new QAction(QStringLiteral("明細出力"), this);
    output->setObjectName(QStringLiteral("ActMeisaiOutPut"));
    if (QMenu* m = ExportPopup1()) output->setMenu(m);
    bar->addAction(output);
}

// Creates a grid with the settings shared by all four. It has no parent yet; the layout it is
// added to gives it one and with it an owner. Row 0 is the fixed header and row 1 is there from
// the start for the totals.
void TFrameYosan::makeGrid(TExpandCurrencyGrid*& grid, const char* name, int cols, int fixedCols)
{
    grid = new TExpandCurrencyGrid;
    grid->setObjectName(QString::fromLatin1(name));
    grid->SetColCount(cols);
    grid->SetRowCount(2);
    grid->SetFixedCols(fixedCols);
    grid->SetFixedRows(1);
    grid->SetDefaultColWidth(80);
    grid->SetIndentOffset(2);
    grid->SetOptions(grid->Options() | goColSizing);
    // When the grid asks for its rows again, the whole side is rebuilt, because the rows of the
    // three side grids have to stay in step.
    grid->OnBindRows = [this](TExpandCurrencyGrid&) { rebuildSide(); };
}

void TFrameYosan::makeGrids()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    makeGrid(FSyusiHyou, "SyusiHyou", 5, 1);
    // Header, budget, actual and difference. The size never changes, so this grid goes without
    // scroll bars and without the row binding that makeGrid set.
    FSyusiHyou->SetRowCount(4);
    FSyusiHyou->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FSyusiHyou->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FSyusiHyou->OnBindRows = nullptr;
    root->addWidget(FSyusiHyou, 0, Qt::AlignLeft);

    FTabSyusi = new QTabBar(central);
    FTabSyusi->setObjectName(QStringLiteral("TabSyusi"));
    // The order of the tabs is fixed in code elsewhere: index 0 is income and 1 expense in
    // DoCreateForm, TabSyusiChange, LrpShowSide and LrpDataCount.
    FTabSyusi->addTab(QStringLiteral("収入"));
    FTabSyusi->addTab(QStringLiteral("支出"));
    FTabSyusi->setExpanding(false);
    root->addWidget(FTabSyusi, 0, Qt::AlignLeft);

    auto* kakoRow = new QHBoxLayout;
    kakoRow->setSpacing(6);
    kakoRow->addWidget(new QLabel(QStringLiteral("過去のデータから"), central));
    auto* copyYosan = new QPushButton(QStringLiteral("過去予算をコピー"), central);
    copyYosan->setObjectName(QStringLiteral("ActCopyYosan"));
    auto* copyJisseki = new QPushButton(QStringLiteral("過去実績を予算へコピー"), central);
    copyJisseki->setObjectName(QStringLiteral("ActJissekiCopy"));
    // The flag chooses the source column in the past grid: true copies the past budget, false the
    // past actuals.
    connect(copyYosan, &QPushButton::clicked, this, [this] { CopyFromOld(true); });
    connect(copyJisseki, &QPushButton::clicked, this, [this] { CopyFromOld(false); });
    kakoRow->addWidget(copyYosan);
    kakoRow->addWidget(copyJisseki);
    kakoRow->addStretch(1);
    FPnlKakoBtn = new QWidget(central);
    FPnlKakoBtn->setObjectName(QStringLiteral("PnlKakoBtn"));
    auto* kako = new QHBoxLayout(FPnlKakoBtn);
    kako->setContentsMargins(0, 0, 0, 0);
    kako->addWidget(new QLabel(QStringLiteral("過去の予算と実績"), FPnlKakoBtn));
    const int year = QDate::currentDate().year();
    FEditKakoNen = new QComboBox(FPnlKakoBtn);
    FEditKakoNen->setObjectName(QStringLiteral("Edit_KakoNen"));
    FEditKakoTuki = new QComboBox(FPnlKakoBtn);
    FEditKakoTuki->setObjectName(QStringLiteral("Edit_KakoTuki"));
    for (int y = year - 10; y <= year + 2; ++y) FEditKakoNen->addItem(QString::number(y));
    for (int m = 1; m <= 12; ++m) FEditKakoTuki->addItem(QString::number(m));
    for (QComboBox* c : {FEditKakoNen, FEditKakoTuki}) {
        c->setEditable(true);
        kako->addWidget(c);
        connect(c, &QComboBox::activated, this, [this] { EditKakoChange(); });
        connect(c->lineEdit(), &QLineEdit::editingFinished, this, [this] { EditKakoChange(); });
    }
    for (const auto& [name, arrow, step] : {std::tuple{"UpDown_KakoBack", Qt::LeftArrow, -1},
                                            std::tuple{"UpDown_KakoForward", Qt::RightArrow, 1}}) {
        auto* b = new QToolButton(FPnlKakoBtn);
        b->setObjectName(QString::fromLatin1(name));
        b->setArrowType(arrow);
        kako->addWidget(b);
        // A structured binding cannot be captured by a lambda before C++20, so the step goes into
        // a plain variable first and is captured by value.
        const int s = step;
        connect(b, &QToolButton::clicked, this, [this, s] { UpDownKakoClick(s); });
    }
    kakoRow->addWidget(FPnlKakoBtn);
    root->addLayout(kakoRow);

    auto* grids = new QHBoxLayout;
    grids->setSpacing(0);
    // The column layout is relied on by number: budget grid 0 name, 1 amount; actuals grid 0
    // actual, 1 difference, 2 rate; past grid 0 name, 1 budget, 2 actual.
    makeGrid(FYosanHyou, "YosanHyou", 2, 1);
    makeGrid(FJissekiHyou, "JissekiHyou", 3, 0);
    makeGrid(FKakoHyou, "KakoHyou", 3, 1);
    // The past grid stands at the right and keeps the scroll bar for all three; the other two
    // follow it through OnTopLeftChanged.
    FJissekiHyou->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FYosanHyou->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (TExpandCurrencyGrid* g : {FYosanHyou, FJissekiHyou, FKakoHyou}) {
        g->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        grids->addWidget(g);
        g->OnSelectCell = [this, g](int c, int r, bool& can) { can = SelectCell(g, c, r); };
        // The three grids scroll together.
        g->OnTopLeftChanged = [this, g] {
            for (TExpandCurrencyGrid* o : {FYosanHyou, FJissekiHyou, FKakoHyou})
                if (o != g && o->TopRow() != g->TopRow() && g->TopRow() < o->RowCount()) o->SetTopRow(g->TopRow());
        };
        g->OnGetCursor = [this, g](int, int row, Qt::CursorShape& cursor) {
            const THimokuData* d = rowData(*g, row);
            if (d && d->NodeType == ntCategory) cursor = Qt::IBeamCursor;
        };
        g->OnDrawColor = [this, g](int col, int row, TGridDrawState state, TColor& font, TColor&, TColor& brush,
                                   TColor& brushEnd) {
            const THimokuData* d = rowData(*g, row);
            if (!d || row < g->FixedRows()) return;
            // Categories are written in grey unless YosanWarn is set on them; headings and totals
            // keep the font colour passed in.
            if (d->NodeType == ntCategory && !d->YosanWarn) font = clGray;
            // From here on only the entry cells of the budget grid are concerned. A selected cell
            // keeps the selection colours.
            if (g != FYosanHyou || col != 1 || d->NodeType != ntCategory || (state & gdSelected)) return;
            const TComMod* look = TComMod::Instance();
            // Both brush ends take the same colour, so the cell is filled evenly. The literal
            // colours serve when the shared styles are not there.
            brush = brushEnd = look ? look->Style(QStringLiteral("cxsCanEdit")).Color : TColor(0xE6FFFF);
            if (YosanReadOnly())
                font = look ? look->Style(QStringLiteral("cxsFixedText")).TextColor : TColor(clGray);
        };
    }
    FYosanHyou->OnExpandChange = [this](int, int, IGridRowNode*) { expandChange(FYosanHyou); };
    FKakoHyou->OnExpandChange = [this](int, int, IGridRowNode*) { expandChange(FKakoHyou); };
    // Used as the gate before the editor opens: hiding it here is what makes a cell unenterable.
    // SetYosanText repeats the row checks, so change both together.
    FYosanHyou->OnGetEditMask = [this](int col, int row, QString&) {
        const THimokuData* d = rowData(*FYosanHyou, row);
        const auto node = FYosanHyou->RowNode(row);
        // A category with sub-categories shows their sum and takes no entry.
        if (col != 1 || YosanReadOnly() || !d || d->NodeType != ntCategory || (node && node->HasChildren()))
            FYosanHyou->HideEditor(true);
    };
    FYosanHyou->OnGetEditText = [this](int col, int row, QString& text) {
        // The text handed to the editor must be formatted exactly as SetYosanText formats the old
        // amount, because an untouched entry is recognised there by comparing the two strings.
        text = FYosanHyou->GetData(col, row).format(FormatSettings().CurrencyDecimals, false);
    };
    FYosanHyou->OnSetEditText = [this](int, int row, const QString& text) { SetYosanText(row, text); };
    FYosanHyou->OnKeyDown = [this](int& key, Qt::KeyboardModifiers) {
        // Enter inside an open editor is left to the editor. Otherwise it moves to the next
        // category row below, passing over headings.
        if ((key != Qt::Key_Return && key != Qt::Key_Enter) || FYosanHyou->EditorMode()) return;
        for (int r = FYosanHyou->Row() + 1; r < FYosanHyou->RowCount(); ++r)
            if (SelectCell(FYosanHyou, 1, r)) {
                FYosanHyou->SetCurrent(1, r);
                break;
            }
        // The key is consumed even when no category follows, so the grid does not act on Enter
        // itself at the last row.
        key = 0;
    };
    grids->addStretch(1);
    root->addLayout(grids, 1);
    root->addStretch(0);

    FDock = new QDockWidget(QStringLiteral("実績明細"), this);
    FDock->setObjectName(QStringLiteral("DockMeisai"));
    FDock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    FFrMeisaiGrid = new TFrameMeisaiGrid(FDatMod, FDock);
    FFrMeisaiGrid->setObjectName(QStringLiteral("FrMeisaiGrid"));
    FDock->setWidget(FFrMeisaiGrid);
    addDockWidget(Qt::RightDockWidgetArea, FDock);
    FMeisaiView = std::make_unique<TDBGridTableView>(FFrMeisaiGrid->Grid());

    connect(FTabSyusi, &QTabBar::currentChanged, this, [this](int index) { TabSyusiChange(index); });
    // Blocked after connecting, so nothing switches sides before the months have been set in
    // FirstShowInit.
    FTabSyusi->blockSignals(true);  // until the first show
}

void TFrameYosan::setColorSchemes()
{
    SetGridColorScheme(*FSyusiHyou, 4, false);
    SetGridColorScheme(*FKakoHyou, 5, true);
    // The budget and actuals grids change their scheme with the side, so this has to run again
    // when FSyuSiIdo changes; Reload sees to that. The other two grids keep theirs.
    const int side = FSyuSiIdo == ssIri ? 1 : 2;
    SetGridColorScheme(*FYosanHyou, side, true);
    SetGridColorScheme(*FJissekiHyou, side, false);
}

void TFrameYosan::SkinChanged(const TSkinInfo& skin)
{
    TCommonSaveDBForm::SkinChanged(skin);
    setColorSchemes();
    // The drill-down lines take the look anew.
    if (FFrMeisaiGrid) TcxGridControl::SetGridLookAndFeel(FFrMeisaiGrid->Grid());
}

// ---------------------------------------------------------------- sizes and layout

void TFrameYosan::CalcDispSize()
{
    TCommonSaveDBForm::CalcDispSize();
    const QFontMetrics fm(FSyusiHyou->font());
    // Column widths are measured with sample texts in the current font: twelve digits for an
    // amount, a long category name for the name column.
    const int colWidth = fm.horizontalAdvance(QStringLiteral("123456789012"));
    // Half as much again as the font height: a height of 17 gives 25.5, rounded to 26.
    const int rowHeight = roundHalfAway(std::abs(fm.height()) * 1.5);
    const int nameWidth = fm.horizontalAdvance(QStringLiteral("水道、光熱費費qqqq"));
    for (TExpandCurrencyGrid* g : {FSyusiHyou, FYosanHyou, FJissekiHyou, FKakoHyou}) {
        g->SetDefaultColWidth(colWidth);
        g->SetDefaultRowHeight(rowHeight);
        g->SetSameRowHeight(rowHeight);
    }
    FYosanHyou->SetColWidths(0, nameWidth);
    FSyusiHyou->SetColWidths(0, nameWidth);
    FKakoHyou->SetColWidths(0, nameWidth);
    // The measured sizes are stored at once because Reload reads them back through loadSizes;
    // without this it would return to the sizes of an earlier font.
    saveSizes();
    FFrMeisaiGrid->DoSetSizeByFont();
}

void TFrameYosan::AfterCalcDispSize()
{
    TCommonSaveDBForm::AfterCalcDispSize();
    layoutStep();
}

void TFrameYosan::saveSizes()
{
    TMyRegistryIniFile& s = FormSettings();
    s.WriteInteger(Txt::Section, Txt::DefaultColWidth, FSyusiHyou->DefaultColWidth());
    s.WriteInteger(Txt::Section, Txt::SyusiHyouColWidth0, FSyusiHyou->ColWidths(0));
    s.WriteInteger(Txt::Section, Txt::DefaultRowHeight, FSyusiHyou->DefaultRowHeight());
    s.WriteInteger(Txt::Section, Txt::YosanHyouColWidth0, FYosanHyou->ColWidths(0));
}

void TFrameYosan::loadSizes()
{
    TMyRegistryIniFile& s = FormSettings();
    // Each key falls back to the grid's present size, so a first start without stored values
    // changes nothing.
    const int colWidth = s.ReadInteger(Txt::Section, Txt::DefaultColWidth, FSyusiHyou->DefaultColWidth());
    const int syusi0 = s.ReadInteger(Txt::Section, Txt::SyusiHyouColWidth0, FSyusiHyou->ColWidths(0));
    const int rowHeight = s.ReadInteger(Txt::Section, Txt::DefaultRowHeight, FSyusiHyou->DefaultRowHeight());
    const int yosan0 = s.ReadInteger(Txt::Section, Txt::YosanHyouColWidth0, FYosanHyou->ColWidths(0));
    for (TExpandCurrencyGrid* g : {FSyusiHyou, FYosanHyou, FJissekiHyou, FKakoHyou}) {
        // Sets every column to the amount width first; the name columns get their own width after
        // the loop. A column width dragged with the mouse is therefore replaced at the next
        // Reload.
        for (int c = 0; c < g->ColCount(); ++c) g->SetColWidths(c, colWidth);
        g->SetDefaultRowHeight(rowHeight);
        g->SetSameRowHeight(rowHeight);
        for (int r = 0; r < g->RowCount(); ++r)
            if (g->GetCellState(0, r) != csClear || g == FSyusiHyou) g->SetRowHeights(r, rowHeight);
    }
    FSyusiHyou->SetColWidths(0, syusi0);
    FYosanHyou->SetColWidths(0, yosan0);
    FKakoHyou->SetColWidths(0, yosan0);
}

void TFrameYosan::layoutStep()
{
    // Adds up columns and rows with their grid lines, plus 3 pixels, and the scroll bar where one
    // may appear. Three columns of 80 with 1-pixel lines give 3 + 3 * 81 = 246. The width is
    // fixed, while the height is only a maximum, so a long grid can shrink and scroll.
    const auto fit = [](TExpandCurrencyGrid* g) {
        int w = 3, h = 3;
        for (int c = 0; c < g->ColCount(); ++c) w += g->ColWidths(c) + g->GridLineWidth();
        for (int r = 0; r < g->RowCount(); ++r) h += g->RowHeights(r) + g->GridLineWidth();
        if (g->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            w += g->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
        g->setFixedWidth(w);
        g->setMaximumHeight(h);
    };
    for (TExpandCurrencyGrid* g : {FSyusiHyou, FYosanHyou, FJissekiHyou, FKakoHyou}) fit(g);
    // The summary has no scroll bar, so it must not shrink: its maximum height becomes its fixed
    // height.
    FSyusiHyou->setFixedHeight(FSyusiHyou->maximumHeight());
    // Keeps the month controls at least as wide as the past grid. It has to follow the fitting,
    // which is what sets that width.
    FPnlKakoBtn->setMinimumWidth(FKakoHyou->width());
}

// ---------------------------------------------------------------- framework

void TFrameYosan::FirstShowInit()
{
    SetControlHelpContext(this, 10082);
    // The application-wide month is taken where there is one. Otherwise today's date is turned
    // into a budget month by the closing-day settings and made current in the module too.
    int y = CommonState().MainNendo(), m = CommonState().MainGetudo();
    if (y <= 0 || m <= 0) {
        const QDate d = DateToNendoGetudo(GetMainSimeTuki(), GetMainNendoShift(), QDate::currentDate());
        y = d.year();
        m = d.month();
        FYosan.SetCurrentNendo(y);
        FYosan.SetCurrentGetudo(m);
    }
    // The comparison month starts as the one before the current month; only the local copies y and
    // m are stepped back.
    DecNendoMonth(y, m, GetMainSimeTuki());
    FKakoNendo = y;
    FKakoGetudo = m;
    // Both months are set now, so the tab may start switching sides. Left blocked, a click would
    // move the tab while the grids kept the old side.
    FTabSyusi->blockSignals(false);
}

void TFrameYosan::AfterFirstShow()
{
    TCommonSaveDBForm::AfterFirstShow();
    FTabSyusi->show();
    // Fills the detail list at once if it is waiting, instead of leaving it to the queued call.
    DoIdle();
}

void TFrameYosan::Deactivate()
{
    TCommonSaveDBForm::Deactivate();
    // The detail list gives up its data while the screen is in the background.
    if (FFrMeisaiGrid) FFrMeisaiGrid->OffConnect();
}

// A failed write counts as stale too, whether the form or the module recorded it.
bool TFrameYosan::IsStale() const { return TCommonSaveDBForm::IsStale() || HasFailedUpdate(); }

bool TFrameYosan::HasFailedUpdate() const { return UpdateFailed() || FYosan.HasUpdateError(); }

// Closes any cell still being edited. Saving, reloading, copying and side changes call this first,
// so that they do not work with an editor open over cells they are about to read or replace.
void TFrameYosan::endEdit()
{
    for (TExpandCurrencyGrid* g : {FYosanHyou, FJissekiHyou, FKakoHyou})
        if (g->EditorMode()) g->HideEditor();
}

// Returns true also when there was nothing to write; false means the write failed, and callers
// then give up what they were about to do. Only the side in FSyuSiIdo is written.
bool TFrameYosan::SaveToDB()
{
    endEdit();
    if (!FYosan.IsModified(FSyuSiIdo)) return true;
    const bool saved = FYosan.SaveToDB(FSyuSiIdo);
    // The pace is worked out anew only after a real write; the early return above leaves the tab
    // pictures alone.
    if (saved) reportPace();
    syncActions();
    return saved;
}

bool TFrameYosan::IsModified()
{
    endEdit();
    return FYosan.IsModified(FSyuSiIdo);
}

void TFrameYosan::CancelUpdates() { rebuildSide(); }

void TFrameYosan::OpenAccountSettings()
{
    TWaitCursor wait;
    // The settings work on the same categories, so pending amounts are written first, and a failed
    // save keeps the user here.
    if (!SaveToDB()) return;
    Deactivate();
    // The settings open on the categories of the side the user is looking at.
    if (TMainForm* main = TMainForm::Instance(); main && main->Services().OpenHimokuSettings)
        main->Services().OpenHimokuSettings(this, FSyuSiIdo);
    else
        FrameEnvironment().OpenAccountSettingsWindow();
}

void TFrameYosan::Print(int X, int Y) { FPopupPrint->popup(QPoint(X, Y)); }

void TFrameYosan::reportPace()
{
    // The tabs' pictures follow the month's budget pace; a budget saved or a
    // month chosen here changes it as much as a line saved on the expense screen.
    TMainForm* main = TMainForm::Instance();
    if (main && main->PageControl()) main->SetPaceTabImages(FYosan.DeruPace(QDate::currentDate()));
}

void TFrameYosan::syncActions()
{
    // A side without loaded data has nothing to save, so the modified test is not reached then.
    if (QAction* a = Act(QStringLiteral("ActSaveTest"))) a->setEnabled(FYosan.GetData(FSyuSiIdo) && FYosan.IsModified(FSyuSiIdo));
}

// Each side has its own fixed flag, so the answer may change with the tab.
bool TFrameYosan::YosanReadOnly() const { return FSyuSiIdo == ssIri ? FYosan.IriFixed() : FYosan.DeruFixed(); }

// ---------------------------------------------------------------- reload and grids

void TFrameYosan::setCombos()
{
    const auto set = [](QComboBox* c, int v) {
        QSignalBlocker block(c);
        c->setCurrentText(QString::number(v));
    };
    set(FEditImaNen, FYosan.CurrentNendo());
    set(FEditImaTuki, FYosan.CurrentGetudo());
    set(FEditKakoNen, FKakoNendo);
    set(FEditKakoTuki, FKakoGetudo);
}

// Recalculates from the module and redraws. It does not save, so callers with pending edits go
// through SaveToDB first, as TabSyusiChange does.
void TFrameYosan::Reload()
{
    if (FFrMeisaiGrid) FFrMeisaiGrid->OffConnect();
    {
        // Closing editors and moving focus can make the month boxes report an entry; with FBusy
        // set their handlers return at once. The rollback restores the old value even after an
        // exception.
        const QScopedValueRollback busy(FBusy, true);
        endEdit();
        FEdited = false;
        setColorSchemes();
        if (FYosan.CurrentNendo() <= 0 || FYosan.CurrentGetudo() <= 0) {
            const QDate d = DateToNendoGetudo(GetMainSimeTuki(), GetMainNendoShift(), QDate::currentDate());
            FYosan.SetCurrentNendo(d.year());
            FYosan.SetCurrentGetudo(d.month());
        }
        setCombos();
        // Both switches change what is counted, so they must be in the module before CalcExec
        // runs.
        FYosan.SetIncludeReserve(CommonState().IncludeReseved());
        FYosan.SetTokubetuShow(CommonState().TokubetuShow());
        FYosan.CalcExec(FKakoNendo, FKakoGetudo, FYosan.CurrentNendo(), FYosan.CurrentGetudo());
        SetUpdateFailed(false);
        reportPace();
        rebuildSide();
        for (TExpandCurrencyGrid* g : {FSyusiHyou, FYosanHyou, FJissekiHyou, FKakoHyou}) g->HideGridSelction();
        // No cell counts as selected after a load. rebuildSide has already queued the detail list,
        // and that call now finds no grid and leaves the list empty.
        FLastGrid = nullptr;
        // Sizes are applied to the rows that exist, and layoutStep adds up the resulting sizes, so
        // both follow rebuildSide in this order.
        loadSizes();
        layoutStep();
    }
    syncActions();
}

// Refills the four grids from what the module holds, without loading anything. Amounts shown in a
// grid but never passed to the module are lost here, which CopyFromOld uses to take back its
// preview.
void TFrameYosan::rebuildSide()
{
    if (!MainHimokuTree) return;
    const DrawingSuspended suspended{FSyusiHyou, FYosanHyou, FJissekiHyou, FKakoHyou};
    TExpandCurrencyGrid& y = *FYosanHyou;
    TExpandCurrencyGrid& j = *FJissekiHyou;
    TExpandCurrencyGrid& k = *FKakoHyou;
    const bool readOnly = YosanReadOnly();
    // The option and the edit flag are set together from the same answer, since the side or month
    // just chosen may be fixed.
    y.SetOptions(readOnly ? y.Options() & ~TGridOptions(goEditing) : y.Options() | goEditing);
    y.SetAllowEdit(!readOnly);
    // The row store and the grids are emptied together before new rows are added, so no row of the
    // former layout remains in either.
    FRows->Clear();
    for (TExpandCurrencyGrid* g : {FYosanHyou, FJissekiHyou, FKakoHyou}) g->Clear();
    if (const TTree* tree = MainHimokuTree->GetSyuSiIdoHimokuTree(FSyuSiIdo))
        SetHimokuTreeToGrid(y, *FRows, *tree, FSyuSiIdo, 0, false);
    // The budget grid is the master: its rows are copied to the other two, and later loops take
    // the node of a row from it even when they fill another grid.
    CopyTreeGridRows(y, j, true);
    CopyTreeGridRows(y, k, false);
    k.SetUseTree(y.UseTree());
    if (MainHimokuTree->TopNode() && y.RowCount() > 1) {
        const auto top = FRows->Of(MainHimokuTree->GetSyuSiIdoHimokuTree(FSyuSiIdo)
                                       ? MainHimokuTree->GetSyuSiIdoHimokuTree(FSyuSiIdo)->TopNode()
                                       : MainHimokuTree->TopNode());
        // Row 1 is the total. If the tree left it without a node, it gets the top node of the
        // side, or of the whole tree when the side has none.
        if (!y.RowNode(1)) y.SetRowNode(1, top);
    }
    // Headers.
    const bool iri = FSyuSiIdo == ssIri;
    const auto header = [](TExpandCurrencyGrid& g, int col, int row, const QString& text) {
        g.SetCells(col, row, text);
        g.SetAlignment(col, row, taCenter);
    };
    header(k, 0, 1, Txt::Goukei);
    header(k, 1, 0, QStringLiteral("予　算"));
    header(k, 2, 0, QStringLiteral("実　績"));
    header(y, 0, 0, iri ? QStringLiteral("収　入") : QStringLiteral("支　出"));
    header(y, 1, 0, QStringLiteral("予算入力"));
    header(y, 0, 1, Txt::Goukei);
    header(j, 0, 0, QStringLiteral("実　績"));
    header(j, 1, 0, iri ? QStringLiteral("過不足") : QStringLiteral("残　り"));
    header(j, 2, 0, iri ? QStringLiteral("充足率") : QStringLiteral("使用率"));
    for (TExpandCurrencyGrid* g : {FYosanHyou, FJissekiHyou, FKakoHyou})
        for (int r = 1; r < g->RowCount(); ++r)
            for (int c = g == FJissekiHyou ? 0 : 1; c < g->ColCount(); ++c) g->SetAlignment(c, r, taRightJustify);
    fillYosanColumn();
    {
        // The actual column.
        j.SetData(0, 1, FYosan.GetSumGaku(FSyuSiIdo, dtNowJisseki));
        for (int r = 2; r < j.RowCount(); ++r) {
            const auto node = y.RowNode(r);
            if (!node) continue;
            j.SetData(0, r, FYosan.GetGaku(FSyuSiIdo, THimokuGridRows::NodeOf(node.get()), dtNowJisseki));
        }
    }
    fillKakoColumns();

    // The summary grid.
    TExpandCurrencyGrid& s = *FSyusiHyou;
    s.Clear();
    header(s, 0, 0, QStringLiteral("収支表"));
    header(s, 0, 1, QStringLiteral("予　算"));
    header(s, 0, 2, QStringLiteral("実　績"));
    header(s, 0, 3, QStringLiteral("差　額"));
    header(s, 1, 0, QStringLiteral("収入合計"));
    header(s, 2, 0, QStringLiteral("支出合計"));
    header(s, 3, 0, QStringLiteral("収    支"));
    header(s, 4, 0, QStringLiteral("使 用 率"));
    for (int r = 1; r < 4; ++r)
        for (int c = 1; c < 5; ++c) s.SetAlignment(c, r, taRightJustify);
    header(s, 4, 3, QStringLiteral("－"));
    figures(true);
    // The rows may have moved, so the detail list is due again; it runs later, after the caller
    // has finished.
    FMeisaiStale = true;
    needIdle();
}

// Reads the whole column again instead of one cell, because an entry also changes the sums of the
// rows above it and the total.
void TFrameYosan::fillYosanColumn()
{
    TExpandCurrencyGrid& y = *FYosanHyou;
    if (y.RowCount() < 2) return;
    y.SetData(1, 1, FYosan.GetSumGaku(FSyuSiIdo, dtNowYosan));
    for (int r = 2; r < y.RowCount(); ++r) {
        const auto node = y.RowNode(r);
        if (!node) continue;
        y.SetData(1, r, FYosan.GetGaku(FSyuSiIdo, THimokuGridRows::NodeOf(node.get()), dtNowYosan));
    }
}

void TFrameYosan::fillKakoColumns()
{
    TExpandCurrencyGrid& k = *FKakoHyou;
    if (k.RowCount() < 2) return;
    k.SetData(1, 1, FYosan.GetSumGaku(FSyuSiIdo, dtOldYosan));
    k.SetData(2, 1, FYosan.GetSumGaku(FSyuSiIdo, dtOldJisseki));
    for (int r = 2; r < k.RowCount(); ++r) {
        const auto node = FYosanHyou->RowNode(r);
        if (!node) continue;
        const TNode* n = THimokuGridRows::NodeOf(node.get());
        k.SetData(1, r, FYosan.GetGaku(FSyuSiIdo, n, dtOldYosan));
        k.SetData(2, r, FYosan.GetGaku(FSyuSiIdo, n, dtOldJisseki));
    }
}

// Recomputes the derived cells from the amounts already in the grids. With freshTotals the four
// summary totals come from the module first; SetYosanText and CopyFromOld pass false because they
// have set the one changed total themselves, and in CopyFromOld the module does not know the
// previewed amounts yet.
void TFrameYosan::figures(bool freshTotals)
{
    TExpandCurrencyGrid& s = *FSyusiHyou;
    if (freshTotals) {
        s.SetData(1, 1, FYosan.GetSumGaku(ssIri, dtNowYosan));
        s.SetData(2, 1, FYosan.GetSumGaku(ssDeru, dtNowYosan));
        s.SetData(1, 2, FYosan.GetSumGaku(ssIri, dtNowJisseki));
        s.SetData(2, 2, FYosan.GetSumGaku(ssDeru, dtNowJisseki));
    }
    TExpandCurrencyGrid& y = *FYosanHyou;
    TExpandCurrencyGrid& j = *FJissekiHyou;
    // Starts at the total row, which needs no node; rows below it are skipped without one, as they
    // hold no amounts.
    for (int r = 1; r < j.RowCount() && r < y.RowCount(); ++r) {
        if (r > 1 && !y.RowNode(r)) continue;
        const Currency budget = y.GetData(1, r), actual = j.GetData(0, r);
        j.SetData(1, r, YosanSagaku(FSyuSiIdo, budget, actual));
        j.SetCells(2, r, YosanRateText(actual, budget));
    }
    // The balances, rates and differences all derive from these four cells, so the cells have to
    // be filled before this line.
    const TYosanSyusi f{s.GetData(1, 1), s.GetData(2, 1), s.GetData(1, 2), s.GetData(2, 2)};
    s.SetData(3, 1, f.YosanBalance());
    s.SetData(3, 2, f.JissekiBalance());
    s.SetCells(4, 1, f.YosanRateText());
    s.SetCells(4, 2, f.JissekiRateText());
    s.SetData(1, 3, f.IriSagaku());
    s.SetData(2, 3, f.DeruSagaku());
    s.SetData(3, 3, f.BalanceSagaku());
    // The cells are painted on the grids' viewports: an update of the grid
    // itself would leave the amounts on screen as they were.
    for (TExpandCurrencyGrid* g : {FSyusiHyou, FYosanHyou, FJissekiHyou, FKakoHyou}) g->InvalidateGrid();
}

// ---------------------------------------------------------------- editing

int TFrameYosan::RowOfCode(int code) const
{
    for (int r = 1; r < FYosanHyou->RowCount(); ++r)
        if (const THimokuData* d = rowData(*FYosanHyou, r); d && d->Code == code) return r;
    return -1;
}

// Accepts category rows only and always looks in the budget grid, whose nodes stand for all three.
// Accepting a row also remembers the grid, which later decides between the current and the past
// period in showMeisai.
bool TFrameYosan::SelectCell(TExpandCurrencyGrid* grid, int, int row)
{
    const THimokuData* d = rowData(*FYosanHyou, row);
    if (!d || d->NodeType != ntCategory) return false;
    FLastGrid = grid;
    FMeisaiStale = true;
    needIdle();
    return true;
}

void TFrameYosan::SetYosanText(int row, const QString& text)
{
    TExpandCurrencyGrid& y = *FYosanHyou;
    const auto node = y.RowNode(row);
    const THimokuData* d = rowData(y, row);
    // Parents show the sum of their children and take no amount of their own, and a fixed side
    // takes none at all.
    if (!node || !d || d->NodeType != ntCategory || node->HasChildren() || YosanReadOnly()) return;
    const Currency old = y.GetData(1, row);
    // Compares texts, not numbers: leaving the editor without typing must not mark the month as
    // modified.
    if (text == old.format(FormatSettings().CurrencyDecimals, false)) {
        y.SetData(1, row, old);  // unchanged: the typed text goes, the value stays
        return;
    }
    // Stays at its default when the text is empty, so clearing a cell passes no formula and cannot
    // fail.
    Currency value;
    const QString plain = plainAmountText(text);
    if (!plain.isEmpty()) {
        try {
            // The text may be a formula: it is calculated, rounded, then checked. With 1000 in the
            // cell and "1,200" typed, the comparison above fails, the text becomes "1200" and the
            // result is stored. An exception on the way puts the old amount back and leaves the
            // module untouched.
            value = CheckInputGaku(QVariant::fromValue(RoundGaku(CalcFormula(plain, CommonState().InupuFormula(), old))));
        } catch (const std::exception&) {
            y.SetData(1, row, old);
            zk::showError(QStringLiteral("’") + text + QStringLiteral("’は金額ではありません。"));
            return;
        }
    }
    FYosan.SetNowYosanGaku(FSyuSiIdo, THimokuGridRows::NodeOf(node.get()), value);
    FEdited = true;
    fillYosanColumn();
    // Column 1 of the summary is income and 2 expense, row 1 the budget. This must precede
    // figures(false), which computes from this cell.
    FSyusiHyou->SetData(FSyuSiIdo == ssIri ? 1 : 2, 1, FYosan.GetSumGaku(FSyuSiIdo, dtNowYosan));
    figures(false);
    syncActions();
}

// ---------------------------------------------------------------- months and tabs

bool TFrameYosan::parseMonth(QComboBox* year, QComboBox* month, int& outYear, int& outMonth) const
{
    bool okY = false, okM = false;
    outYear = year->currentText().trimmed().toInt(&okY);
    outMonth = month->currentText().trimmed().toInt(&okM);
    return okY && okM;
}

void TFrameYosan::EditImaChange()
{
    if (FBusy) return;
    int y = 0, m = 0;
    if (!parseMonth(FEditImaNen, FEditImaTuki, y, m)) return;  // no number: ignored
    ChangeNowMonth(y, m);
}

void TFrameYosan::EditKakoChange()
{
    if (FBusy) return;
    int y = 0, m = 0;
    if (!parseMonth(FEditKakoNen, FEditKakoTuki, y, m)) return;
    ChangeOldMonth(y, m);
}

void TFrameYosan::UpDownImaClick(int step)
{
    if (FBusy) return;
    // Steps from the month in force, not from the text in the boxes, so a half-typed entry has no
    // effect.
    int y = FYosan.CurrentNendo(), m = FYosan.CurrentGetudo();
    step < 0 ? DecNendoMonth(y, m, GetMainSimeTuki()) : IncNendoMonth(y, m, GetMainSimeTuki());
    ChangeNowMonth(y, m);
}

void TFrameYosan::UpDownKakoClick(int step)
{
    if (FBusy) return;
    int y = FKakoNendo, m = FKakoGetudo;
    step < 0 ? DecNendoMonth(y, m, GetMainSimeTuki()) : IncNendoMonth(y, m, GetMainSimeTuki());
    ChangeOldMonth(y, m);
}

void TFrameYosan::ChangeNowMonth(int year, int month)
{
    if (FBusy) return;
    const QScopedValueRollback busy(FBusy, true);
    // Saves while the module still stands on the old month; after SetNowYearMonth the edits would
    // belong to another one. This comes before the comparison, so choosing the same month again
    // also writes pending edits.
    if (!SaveToDB()) {
        setCombos();  // the failed save keeps the screen as it is
        return;
    }
    // QDate serves as the range check: month 0 or 13 gives an invalid date, and the boxes go back
    // to the month in force.
    if ((year == FYosan.CurrentNendo() && month == FYosan.CurrentGetudo()) || !QDate(year, month, 1).isValid()) {
        setCombos();
        return;
    }
    FYosan.SetNowYearMonth(year, month);
    reportPace();
    rebuildSide();
    setCombos();
    FEdited = false;
    syncActions();
}

void TFrameYosan::ChangeOldMonth(int year, int month)
{
    if (FBusy) return;
    const QScopedValueRollback busy(FBusy, true);
    // A failed save stands until the screen reloads the current month; the
    // comparison month waits as well.
    if (HasFailedUpdate() || (year == FKakoNendo && month == FKakoGetudo) || !QDate(year, month, 1).isValid()) {
        setCombos();
        return;
    }
    endEdit();
    FKakoNendo = year;
    FKakoGetudo = month;
    // The load reads the book again; the budget column still holds the
    // unsaved edits, which go back to the module.
    FYosan.SetOldYearMonth(year, month);
    // Starts below the total and takes only rows without children, as the other amounts are sums.
    // It relies on the budget grid not having been refilled since the load. The other side needs
    // no such care, because its edits were saved when the tab was left.
    for (int r = 2; r < FYosanHyou->RowCount(); ++r) {
        const auto node = FYosanHyou->RowNode(r);
        if (!node || node->HasChildren()) continue;
        FYosan.SetNowYosanGaku(FSyuSiIdo, THimokuGridRows::NodeOf(node.get()), FYosanHyou->GetData(1, r));
    }
    fillKakoColumns();
    setCombos();
    // The detail list may be showing the past period, whose dates have just changed.
    FMeisaiStale = true;
    needIdle();
    FKakoHyou->InvalidateGrid();
    syncActions();
}

// The tab has already moved when this runs, so a failed save has to move it back. FSyuSiIdo
// changes only after the save, which writes the side it names.
void TFrameYosan::TabSyusiChange(int index)
{
    endEdit();
    const TSyuSiIdo wanted = index == 0 ? ssIri : ssDeru;
    if (wanted == FSyuSiIdo) return;
    if (!SaveToDB()) {
        QSignalBlocker block(FTabSyusi);
        FTabSyusi->setCurrentIndex(FSyuSiIdo == ssIri ? 0 : 1);
        return;
    }
    FSyuSiIdo = wanted;
    Reload();
}

// Switches by way of the tab bar, whose signal runs TabSyusiChange before this returns. The export
// counts on that: right after the call it reads the new side from the grids. Nothing happens if
// tab and side already agree.
void TFrameYosan::LrpShowSide(int tabIndex)
{
    if (FTabSyusi->currentIndex() == tabIndex && FSyuSiIdo == (tabIndex == 0 ? ssIri : ssDeru)) return;
    FTabSyusi->setCurrentIndex(tabIndex);
}

int TFrameYosan::LrpDataCount(int tabIndex) { return FYosan.GetDataCount(tabIndex == 0 ? ssIri : ssDeru); }
QString TFrameYosan::LrpYearText() { return FEditImaNen->currentText(); }
QString TFrameYosan::LrpMonthText() { return FEditImaTuki->currentText(); }

// ---------------------------------------------------------------- copying

void TFrameYosan::CopyFromOld(bool inYosan)
{
    endEdit();
    TExpandCurrencyGrid& y = *FYosanHyou;
    const int col = inYosan ? 1 : 2;
    for (int r = 1; r < y.RowCount() && r < FKakoHyou->RowCount(); ++r)
        if (r == 1 || y.RowNode(r)) y.SetData(1, r, FKakoHyou->GetData(col, r));
    FSyusiHyou->SetData(FSyuSiIdo == ssIri ? 1 : 2, 1, y.GetData(1, 1));
    figures(false);
    if (zk::prompt().ask(Txt::CopyQuestion, zk::MsgType::Confirmation, {zk::MsgButton::Yes, zk::MsgButton::No},
                         zk::MsgButton::Yes) == zk::MsgButton::Yes) {
        FYosan.CopyOld(FSyuSiIdo, inYosan);
        // After a successful save the same month is set again, so that the module reads back what
        // was written.
        if (SaveToDB()) FYosan.SetNowYearMonth(FYosan.CurrentNendo(), FYosan.CurrentGetudo());
    }
    // After Yes this shows the copied amounts from the module; after No it puts the former budget
    // back over the preview.
    rebuildSide();
    syncActions();
}

// ---------------------------------------------------------------- expand and collapse

void TFrameYosan::expandChange(TExpandCurrencyGrid* grid)
{
    FExpandGrid = nullptr;
    FExpandData = nullptr;
    FExpandCol = -1;
    if (FLastGrid && FLastGrid->Row() >= 0) {
        FExpandGrid = FLastGrid;
        const auto node = FYosanHyou->RowNode(FLastGrid->Row());
        FExpandData = node ? node->Data() : nullptr;
        FExpandCol = FLastGrid->Col();
    }
    (void)grid;
    // The grids are rebuilt after the press has been handled.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The call is queued, so the form may have begun to close in the meantime.
            if (Closing()) return;
            rebuildSide();
            restoreAfterExpand();
        },
        Qt::QueuedConnection);
}

// Puts the cursor back after the rebuild, on the same item if its row is still there.
void TFrameYosan::restoreAfterExpand()
{
    if (!FExpandGrid || FExpandCol < 0) return;
    TExpandCurrencyGrid& g = *FExpandGrid;
    int row = -1;
    for (int r = g.FixedRows(); r < FYosanHyou->RowCount(); ++r) {
        const auto n = FYosanHyou->RowNode(r);
        if (n && n->Data() == FExpandData) {
            row = r;
            break;
        }
    }
    if (row < 0) {
        // Hidden now: the first user-category row from its visible ancestor on.
        const auto* d = static_cast<const THimokuData*>(FExpandData);
        const TNode* n = d ? d->MainNode : nullptr;
        // Climbs from the hidden item until an ancestor has a row. If a child at row 7 vanishes
        // under a parent at row 4, the search yields 4; a category there is taken, a heading sends
        // the loop below on to the next category.
        while (n && row < 0) {
            n = n->Parent();
            const PHimokuData p = HimokuOf(n);
            if (p) row = RowOfCode(p->Code);
        }
        for (int r = std::max(row, 1); row >= 0 && r < FYosanHyou->RowCount(); ++r) {
            const THimokuData* rd = rowData(*FYosanHyou, r);
            if (rd && rd->NodeType == ntCategory) {
                row = r;
                break;
            }
        }
    }
    if (row >= 0 && row < g.RowCount()) g.SetCurrent(std::min(FExpandCol, g.ColCount() - 1), row);
    // The memory is used once; otherwise a later rebuild could pull the cursor back to an old
    // place.
    FExpandGrid = nullptr;
    FExpandData = nullptr;
    FExpandCol = -1;
}

// ---------------------------------------------------------------- drill-down

void TFrameYosan::needIdle()
{
    if (FIdleQueued) return;
    FIdleQueued = true;
    QTimer::singleShot(0, this, [this] { DoIdle(); });
}

void TFrameYosan::DoIdle()
{
    // Cleared before the work, so a request made while the list is being filled queues a new run.
    FIdleQueued = false;
    if (!FMeisaiStale) return;
    try {
        showMeisai();
    } catch (const std::exception& e) {
        // Dropping the request keeps a failing query from being repeated, with a message each
        // time, until something new is selected.
        FMeisaiStale = false;
        zk::showMessage(QString::fromUtf8(e.what()), zk::MsgType::Error);
    }
}

void TFrameYosan::showMeisai()
{
    FMeisaiStale = false;
    TFrameMeisaiGrid& m = *FFrMeisaiGrid;
    // The list is released before its settings change, and ExcuteSQL opens it again once they are
    // all in place.
    m.OffConnect();
    TExpandCurrencyGrid* g = FLastGrid;
    // Without a selected row the list stays closed, the title loses its category name and the
    // detail commands are switched off.
    if (!g || g->Row() < 1) {
        FDock->setWindowTitle(QStringLiteral("実績明細"));
        ActPrintMeisaiUpdate();
        return;
    }
    const bool iri = FSyuSiIdo == ssIri;
    m.SetUseQuantity(FDatMod.ReadBookBool(iri ? QStringLiteral("Iri") : QStringLiteral("Deru"),
                                          QStringLiteral("UseQuantity"), false));
    const bool kako = g == FKakoHyou;
    // The past grid shows the lines of the comparison month, the other two those of the current
    // one. Income and expense have separate periods, so the side matters as well.
    m.SetMeiseiStartDay(kako ? (iri ? FYosan.OldIriStartDate : FYosan.OldDeruStartDate)
                             : (iri ? FYosan.NowIriStartDate : FYosan.NowDeruStartDate));
    m.SetMeiseiEndDay(kako ? (iri ? FYosan.OldIriEndDate : FYosan.OldDeruEndDate)
                           : (iri ? FYosan.NowIriEndDate : FYosan.NowDeruEndDate));
    m.SetGridMode(gmHimokku);
    m.SetKikanTitle(QStringLiteral("実績　集計期間"));
    m.SetJyoukenOn(false);
    m.SetSyuSiIdo(FSyuSiIdo);
    const THimokuData* d = rowData(*FYosanHyou, g->Row());
    const auto node = FYosanHyou->RowNode(g->Row());
    // The second argument tells the list that the category has sub-categories.
    m.SetHimokuData(d, node && node->HasChildren());
    FDock->setWindowTitle(d ? d->DataName + QStringLiteral("の明細") : QStringLiteral("実績明細"));
    m.ExcuteSQL();
    ActPrintMeisaiUpdate();
}

IGridTableView* TFrameYosan::GetMeisaiGridView() { return FMeisaiView.get(); }

void TFrameYosan::ActPrintMeisaiUpdate()
{
    // The commands need both an open dataset and a dock that is not hidden within this window.
    const bool open = FFrMeisaiGrid && FFrMeisaiGrid->MeisaiClt().Active() && FDock->isVisibleTo(this);
    for (const char* name : {"ActPrintMeisai", "ActExcelMeisai"})
        if (QAction* a = Act(QString::fromLatin1(name))) a->setEnabled(open);
}

// ---------------------------------------------------------------- printing and export

QString TFrameYosan::ActExcelHyouExecute(const QString& fileName)
{
    TWaitCursor wait;
    const int restore = 1;
    // The export flips through both tabs. The guard leaves the screen on the expense tab, also
    // when the export throws.
    const auto back = qScopeGuard([this, restore] { LrpShowSide(restore); });
    TCurrencyGridExcelExport x;
    x.SetSheetName(QStringLiteral("予算表"));
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    x.SetHeader(FEditImaNen->currentText() + QStringLiteral("年度") + QStringLiteral(" ") +
                    FEditImaTuki->currentText() + QStringLiteral("月分"));
    x.SetDecimal(FormatSettings().CurrencyDecimals == 2);
    // Grids 2 and 3 are income, 4 and 5 expense: each pair is a copy of what
    // the screen shows on that tab.
    struct Copy {
        std::unique_ptr<TExpandCurrencyGrid> grid;
        std::unique_ptr<TCurrencyGridView> view;
        std::vector<int> nodeTypes;  // per row, of the budget grid's node
        std::vector<int> levels;
    };
    std::array<Copy, 5> copies;
    // Copies a grid as it stands now. This is needed because both sides are shown in the same
    // widgets, so the first side is gone once the tab changes. Node type and level come from the
    // budget grid, since that is where the nodes are; the summary gets 0 for both.
    const auto take = [&](int index, TExpandCurrencyGrid& source) {
        Copy& c = copies[std::size_t(index)];
        c.grid = std::make_unique<TExpandCurrencyGrid>();
        TExpandCurrencyGrid& g = *c.grid;
        g.SetColCount(source.ColCount());
        g.SetRowCount(source.RowCount());
        g.SetFixedCols(source.FixedCols());
        g.SetFixedRows(source.FixedRows());
        g.SetFixedColor(source.FixedColor());
        g.SetRowEvenColor(source.RowEvenColor());
        for (int r = 0; r < source.RowCount(); ++r) {
            const auto node = (index == 0 ? source : *FYosanHyou).RowNode(r);
            c.nodeTypes.push_back(node && index != 0 ? node->NodeType() : 0);
            c.levels.push_back(node && index != 0 ? node->Level() : 0);
            for (int col = 0; col < source.ColCount(); ++col) {
                g.SetData(col, r, source.GetData(col, r));
                // Text is copied only where there is some, so cells that hold just an amount keep
                // what SetData gave them.
                if (!source.Cells(col, r).isEmpty()) g.SetCells(col, r, source.Cells(col, r));
                g.SetAlignment(col, r, source.GetAlignment(col, r));
                g.SetCellState(col, r, source.GetCellState(col, r));
            }
        }
        c.view = std::make_unique<TCurrencyGridView>(g);
    };
    take(0, *FSyusiHyou);
    LrpShowSide(0);
    take(1, *FYosanHyou);
    take(2, *FJissekiHyou);
    LrpShowSide(1);
    take(3, *FYosanHyou);
    take(4, *FJissekiHyou);
    const int y = FYosanHyou->ColCount(), j = FJissekiHyou->ColCount();
    // Sheet columns where the copies begin. With 2 budget and 3 actuals columns this is 0, 0, 2,
    // 6, 8: income fills 0 to 4, column 5 stays empty, expense starts at 6.
    const int colOffsets[] = {0, 0, y, y + j + 1, 2 * y + j + 1};
    for (int i = 0; i < 5; ++i) {
        Copy& c = copies[std::size_t(i)];
        // The exporter counts its grids from 1, the array from 0.
        x.SetGrid(i + 1, c.view.get());
        x.SetFixedColor(i + 1, c.grid->FixedColor());
        x.SetRowEvenColor(i + 1, c.grid->RowEvenColor());
        // The side grids start below the summary: its 4 rows plus 2 empty ones put them at row 6.
        x.SetRowOffSet(i + 1, i == 0 ? 0 : FSyusiHyou->RowCount() + 2);
        x.SetColOffSet(i + 1, colOffsets[i]);
    }
    x.OnGetCellStyle = [&copies](TCurrencyGridExcelExport&, const ICurrencyGridView& view, int col, int row,
                                 TFontStyles& styles, int& indent, TValueType& type) {
        // The copy being written is recognised by the address of its view. The search starts at 1,
        // so the summary keeps the exporter's own style.
        for (int i = 1; i < 5; ++i) {
            const Copy& c = copies[std::size_t(i)];
            if (c.view.get() != &view || row >= int(c.nodeTypes.size())) continue;
            const int kind = c.nodeTypes[std::size_t(row)];
            // Nodes other than categories, that is headings and totals, are set in bold; rows
            // without a node have kind 0 and are not.
            if (kind != 0 && kind != ntCategory) styles |= fsBold;
            const bool jisseki = i == 2 || i == 4;
            if (jisseki && col == 2 && row > 0) type = vtPercent;
            else if (!jisseki && col == 1 && kind == ntCategory) type = vtNumeric;
            // The tree level becomes the indent of the name, which is how the nesting survives in
            // the sheet. Header and total are left at the margin.
            if (!jisseki && col == 0 && row > 1) indent = c.levels[std::size_t(row)];
            return;
        }
    };
    x.ExportExecute();
    return x.WrittenFileName();
}

QString TFrameYosan::ActExcelMeisaiExecute(const QString& fileName)
{
    // An empty name tells the caller that no file was written because no detail list is open.
    if (!FFrMeisaiGrid->MeisaiClt().Active()) return {};
    TWaitCursor wait;
    TcxGridExcelExport x;
    x.SetSheetName(QStringLiteral("予算実績の明細"));
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    x.SetGrid(&FFrMeisaiGrid->Grid().Model(), FMeisaiView->ModelColumns());
    x.ExportExecute();
    return x.WrittenFileName();
}

std::unique_ptr<TFormLrpPreView> TFrameYosan::MakeHyouPreview()
{
    return std::make_unique<TFormLrpPreView>(this, lpYosan, this);
}

void TFrameYosan::ActPrintHyouExecute()
{
    {
        std::unique_ptr<TFormLrpPreView> f = MakeHyouPreview();
        if (!f->PrinterKitError()) ShowModalDialog(*f);
    }
    LrpShowSide(1);
}

// Returns null when no detail list is open. On a printer error the form comes back without its
// titles, so callers have to test PrinterKitError before showing it.
std::unique_ptr<TFormLrpPreView> TFrameYosan::MakeMeisaiPreview()
{
    if (!FFrMeisaiGrid->MeisaiClt().Active()) return nullptr;
    auto f = std::make_unique<TFormLrpPreView>(this, lpYosanMeisai, this);
    TFrameAutoLightRep* rep = f->AutoFrame();
    if (f->PrinterKitError() || !rep) return f;
    TExpandCurrencyGrid* g = FLastGrid ? FLastGrid : FYosanHyou;
    // Names stand only in the budget grid's column 0, so the title is read there whichever grid
    // was used; without a selected row the header caption takes its place.
    const QString date = g->Row() >= 1 ? FYosanHyou->Cells(0, g->Row()) : FYosanHyou->Cells(0, 0);
    rep->ItTitle = date;
    rep->ItSubTitle = QStringLiteral("予算実績");
    rep->ItNenGetudo = QStringLiteral("%1年 %2月度").arg(FEditImaNen->currentText(), FEditImaTuki->currentText());
    const QDate start = FFrMeisaiGrid->MeiseiStartDay(), end = FFrMeisaiGrid->MeiseiEndDay();
    // The parts in single quotes are literal text to QDate, so only the year, month and day are
    // replaced, as in 2020年4月1日 ～ 2020年4月30日.
    rep->ItKikan = start.toString(QStringLiteral("yyyy'年'M'月'd'日 ～ '")) + end.toString(QStringLiteral("yyyy'年'M'月'd'日'"));
    return f;
}

void TFrameYosan::ActPrintMeisaiExecute()
{
    std::unique_ptr<TFormLrpPreView> f = MakeMeisaiPreview();
    if (!f || f->PrinterKitError()) return;
    // The list must not be worked with while the preview uses its data. The guard enables it again
    // on leaving, also after an exception.
    FFrMeisaiGrid->setEnabled(false);
    const auto enable = qScopeGuard([this] { FFrMeisaiGrid->setEnabled(true); });
    ShowModalDialog(*f);
}

// ---------------------------------------------------------------- registration

void RegisterFrameYosan(TDatMod& dm, TDatModYosan& yosan)
{
    // The factory keeps references to both modules and uses them whenever a screen is made, so
    // they must live as long as the registration.
    RegisterFrameClass(5, [&dm, &yosan](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameYosan(dm, yosan, owner, mdiChild);
    });
}
