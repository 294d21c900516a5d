// The card screen: its layout, the load and the recomputation, the idle
// work, the framework's operations and the settings of its grids.
#include "FrameCredit.h"

#include "CardDialogs.h"
#include "CommonState.h"
#include "CurrencyGrid.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "DatMod.h"
#include "DateEngine.h"
#include "EditMod.h"
#include "DataFormat.h"
#include "FormatSettings.h"
#include "FrameRegistry.h"
#include "MeisaiGridView.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

using zk::Currency;
using zk::ds::TClientDataSet;

namespace {

// Both the column widths and the switch of the card warning are stored under this section, so
// another text here would leave the values saved so far unread.
const QString kSection = QStringLiteral("FrameCredit");
const QString kShowMessage = QStringLiteral("ShowCreditMessage");

// The month is not padded: 5 March 2024 gives "2024年3月". An invalid date gives an empty text,
// which leaves the label with its prefix alone.
QString ymCaption(const QDate& d)
{
    return d.isValid() ? QStringLiteral("%1年%2月").arg(d.year()).arg(d.month()) : QString();
}
// No padding here either: 5 March 2024 becomes "2024/3/5", and an invalid date an empty text.
QString ymdSlash(const QDate& d)
{
    return d.isValid() ? QStringLiteral("%1/%2/%3").arg(d.year()).arg(d.month()).arg(d.day()) : QString();
}

// The detail columns of each page, in their order.
const char* const kSiyouColumns[] = {"RECDATE", "KARICODE", "HinmeiName", "KINGAKU", "QUANTITY", "ShopName",
                                     "PersonName", "ZEIRITU", "PAYKIND", "CREDITGETUDO", "PAYGETUDO", "STYLE",
                                     "RECEIPTNO", "BIKOU", "FIXED"};
// The transfer page uses this list too, see setupDetailGrid. A column added here therefore appears
// on both pages, while PAYGETUDO, QUANTITY and ZEIRITU belong to the usage page.
const char* const kHensaiColumns[] = {"RECDATE", "KASICODE", "HinmeiName", "KINGAKU", "PAYKIND", "CREDITGETUDO",
                                      "ShopName", "PersonName", "STYLE", "BIKOU", "FIXED"};
// One list for the summaries of all three pages. The spelling differs in case from the detail
// fields (PayKind, PAYKIND), and the name tests below are case-sensitive, so both forms have to be
// listed where both are meant.
const char* const kGaiyouColumns[] = {"Title", "Getudo", "PayGetudo", "PayKind", "KinGaku"};

// Widths until the user sets their own: wide enough for the texts the fields show.
int defaultWidth(const QString& field)
{
    // Measured with the application font, since no grid is at hand here. CalcDispSize takes these
    // widths as a lower bound and adds room in the form's own font.
    const QFontMetrics fm(QApplication::font());
    const auto w = [&fm](const char16_t* sample) { return fm.horizontalAdvance(QString::fromUtf16(sample)) + 12; };
    if (field == u"RECDATE") return w(u"24.03.05 火");
    if (field == u"CREDITGETUDO" || field == u"PAYGETUDO") return w(u"2024年12月");
    if (field == u"KARICODE" || field == u"KASICODE") return w(u"ショッピングカード");
    if (field == u"HinmeiName") return w(u"クレジット自動引落");
    if (field == u"KINGAKU") return w(u"12,345,678");
    if (field == u"PAYKIND") return w(u"ボーナス払い");
    if (field == u"STYLE") return w(u"クレジット返済");
    if (field == u"FIXED") return w(u"固定");
    if (field == u"Title") return w(u"ショッピングカード請求書");
    if (field == u"Getudo" || field == u"PayGetudo") return w(u"2024/12");
    if (field == u"PayKind") return w(u"ボーナス払い");
    if (field == u"KinGaku") return w(u"12,345,678");
    // Fields without a sample of their own, such as QUANTITY, ShopName or BIKOU, start with the
    // width of five digits plus the 12 pixels of padding.
    return w(u"12345");
}

// Code and kind columns hold numbers but show names: aligned as text.
bool showsName(const QString& field)
{
    return field == u"KARICODE" || field == u"KASICODE" || field == u"PAYKIND" || field == u"STYLE" ||
           field == u"PayKind";
}

}  // namespace

// Only the title is set here. The data objects, widgets and idle timer are made in DoCreateForm,
// which is why some methods test their pointers first.
TFrameCredit::TFrameCredit(TDatMod& dm, QWidget* owner, bool mdiChild) : TCommonSaveDBForm(owner, mdiChild), m_dm(dm)
{
    setWindowTitle(QStringLiteral("クレジット調整"));
}

// The order matters. The flag comes first, so that queued posts and idle requests still on their
// way do nothing. The views go while their grids exist, and the grids let go of their sources
// before the data closes: Qt deletes the child grids only after this class's members, and with
// them the datasets, are gone.
TFrameCredit::~TFrameCredit()
{
    FDestroying = true;
    if (FIdleTimer) FIdleTimer->stop();
    for (auto& v : FMeisaiViews) v.reset();
    for (auto& v : FGaiyouViews) v.reset();
    for (TMyDBGrid* g : MeisaiGrids)
        if (g) g->SetDataSource(nullptr);
    for (TMyDBGrid* g : GaiyouGrids)
        if (g) g->SetDataSource(nullptr);
    if (FCreditDatMod) FCreditDatMod->CloseData();
    // Deleting null does nothing, so neither window needs to have been opened.
    delete FBunatu.data();
    delete FGetudo.data();
}

// The shown caption is the key: UpdateActions, recompute and Print find their actions by it, so a
// caption changed in buildPages must be changed there too. The search goes through the whole
// object tree and returns the first match, so a caption used twice cannot be told apart this way.
// Without a match the result is null, which the callers test.
QAction* TFrameCredit::Act(const QString& caption) const
{
    for (QAction* a : findChildren<QAction*>())
        if (a->text() == caption) return a;
    return nullptr;
}

// Every action made here gets the same frame around its work: an abort ends it silently, another
// zk exception is shown, and in both cases the action states are refreshed and the idle work is
// requested afterwards. The abort has to be caught first, as the second handler would otherwise
// take it and show a message.
QAction* TFrameCredit::addAction(QToolBar* bar, const QString& caption, std::function<void()> run)
{
    QAction* a = bar->addAction(caption);
    connect(a, &QAction::triggered, this, [this, run] {
        try {
            run();
        } catch (const zk::ds::EAbort&) {
        } catch (const zk::Exception& e) {
            zk::showError(e.message());
        }
        UpdateActions();
        requestIdle();
    });
    return a;
}

// ---------------------------------------------------------------- set-up

void TFrameCredit::DoCreateForm()
{
    TCommonSaveDBForm::DoCreateForm();
    // FCreditDatMod receives a plain pointer to this object, so the totals are created first and
    // have to stay alive as long as the module uses them.
    FCreditSyukei = std::make_unique<TCreditSyukei>(m_dm);
    FCreditDatMod = std::make_unique<TCreditDatMod>(m_dm);
    FCreditDatMod->SetCreditSyukei(FCreditSyukei.get());
    // A row's kind or month is kept once the grid's edit has finished.
    FCreditDatMod->OnPostRequest = [this](TClientDataSet& ds) {
        // The post is queued because the grid is still inside its own edit when the request comes.
        // By the time the event runs the form may be closing, so the dataset pointer, which
        // belongs to FCreditDatMod, is touched only after the form has been checked.
        QPointer<TFrameCredit> self(this);
        TClientDataSet* target = &ds;
        QMetaObject::invokeMethod(
            this,
            [self, target] {
                if (!self || self->FDestroying || self->Closing()) return;
                // Between request and event the row may have been posted or cancelled, or the data
                // closed. Only an edit or insert still open has something to post.
                if (target->Active() && (target->State() == zk::ds::TDataSetState::dsEdit ||
                                         target->State() == zk::ds::TDataSetState::dsInsert)) {
                    try {
                        target->Post();
                    } catch (const zk::Exception& e) {
                        // An abort stays silent, as it does in addAction.
                        if (!dynamic_cast<const zk::ds::EAbort*>(&e)) zk::showError(e.message());
                    }
                }
                self->requestIdle();
            },
            Qt::QueuedConnection);
    };
    // A single shot with interval 0 fires once the event loop has dealt with what is waiting.
    // However many changes ask for idle work until then, they lead to one run of RunIdle.
    FIdleTimer = new QTimer(this);
    FIdleTimer->setSingleShot(true);
    FIdleTimer->setInterval(0);
    connect(FIdleTimer, &QTimer::timeout, this, &TFrameCredit::RunIdle);

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(2, 2, 2, 2);
    auto* top = new QWidget(central);
    buildTop(top);
    layout->addWidget(top);
    auto* split = new QSplitter(central);
    auto* left = new QWidget(split);
    buildLeft(left);
    split->addWidget(left);
    PageControl = new QTabWidget(split);
    split->addWidget(PageControl);
    split->setStretchFactor(1, 1);
    layout->addWidget(split, 1);
    setCentralWidget(central);
    // The next two calls depend on each other and on what came before: buildPages puts its pages
    // into PageControl, and bindGrids connects the grids made there with the datasets of
    // FCreditDatMod.
    buildPages();
    bindGrids();

    // Both trios of mode buttons get a choice, so GaiyoeMode finds a checked one whichever method
    // is active. Setting a button from code does not emit clicked, so neither MethodClick nor
    // ModeClick runs during the set-up.
    RbNextMonth->setChecked(true);
    RbModeNext[gmThisOnly]->setChecked(true);
    RbModeBunkatu[gmToThis]->setChecked(true);
    ShowDetail(true);
    if (CmbCredit->count() > 0) CmbCredit->setCurrentIndex(0);
    PageControl->setCurrentIndex(pgSiyou);
    // Comes after the defaults, because the year, month and method held by FCreditSyukei take
    // precedence. With no card held (code -1) the first entry chosen above stays.
    restoreControls();
    LbSimeTukiComment->setVisible(GetMainSimeTuki() != 12);
    loadColumnWidths();
    // No data has been loaded yet, but the tables get their captions and empty amounts now.
    fillTables();
    UpdateActions();
}

void TFrameCredit::buildTop(QWidget* top)
{
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(0, 0, 0, 0);
    // Without a TEditMod the list is empty. Load then finds no current entry and returns, so the
    // screen can still be built.
    CmbCredit = TEditMod::Instance() ? TEditMod::Instance()->CreateCmbCredit(top) : new QComboBox(top);
    CmbYear = TEditMod::CreateCmbYear(top, QDate::currentDate().year());
    CmbMonth = new QComboBox(top);
    // The number goes in as item data as well: Load reads the month from there, and
    // restoreControls searches for it there.
    for (int m = 1; m <= 12; ++m) CmbMonth->addItem(QString::number(m), m);
    row->addWidget(new QLabel(QStringLiteral("クレジット"), top));
    row->addWidget(CmbCredit);
    row->addWidget(CmbYear);
    row->addWidget(new QLabel(QStringLiteral("年"), top));
    row->addWidget(CmbMonth);
    row->addWidget(new QLabel(QStringLiteral("月"), top));
    // Steps in months, so the double arrows move a whole year.
    const std::pair<const char*, int> spins[] = {{"≪", -12}, {"＜", -1}, {"＞", 1}, {"≫", 12}};
    for (const auto& [caption, months] : spins) {
        auto* b = new QPushButton(QString::fromUtf8(caption), top);
        b->setFixedWidth(28);
        // Copied into the lambda by value, so each button keeps its own step after the loop has
        // ended.
        const int m = months;
        connect(b, &QPushButton::clicked, this, [this, m] { MonthSpin(m); });
        row->addWidget(b);
    }
    auto* thisMonth = new QPushButton(QStringLiteral("今月"), top);
    connect(thisMonth, &QPushButton::clicked, this, &TFrameCredit::ThisMonthClick);
    row->addWidget(thisMonth);
    auto* method = new QGroupBox(QStringLiteral("返済方法"), top);
    auto* methodRow = new QHBoxLayout(method);
    RbNextMonth = new QRadioButton(QStringLiteral("翌月払い"), method);
    RbBunkatu = new QRadioButton(QStringLiteral("分割払い"), method);
    methodRow->addWidget(RbNextMonth);
    methodRow->addWidget(RbBunkatu);
    row->addWidget(method);
    connect(RbNextMonth, &QRadioButton::clicked, this, [this] { MethodClick(pmNextMonth); });
    connect(RbBunkatu, &QRadioButton::clicked, this, [this] { MethodClick(pmBunkatu); });
    auto* bar = new QToolBar(top);
    addAction(bar, QStringLiteral("再集計"), [this] { ReCalcClick(); });
    addAction(bar, QStringLiteral("保存"), [this] { SaveClick(); });
    addAction(bar, QStringLiteral("全取消"), [this] { CancelAllClick(); });
    row->addWidget(bar);
    row->addStretch();
    // Only marks the reload. The load itself, which may ask about unsaved changes, runs later from
    // RunIdle and not within the combo box's signal.
    const auto changed = [this] {
        FReloadPending = true;
        requestIdle();
    };
    // The activated signal comes from a choice by the user, not from setCurrentIndex. Code that
    // sets the lists, as restoreControls does, therefore starts no reload.
    connect(CmbCredit, QOverload<int>::of(&QComboBox::activated), this, changed);
    connect(CmbYear, QOverload<int>::of(&QComboBox::activated), this, changed);
    connect(CmbMonth, QOverload<int>::of(&QComboBox::activated), this, changed);
}

void TFrameCredit::buildLeft(QWidget* left)
{
    auto* col = new QVBoxLayout(left);
    auto* info = new QGroupBox(QStringLiteral("口座情報"), left);
    auto* infoCol = new QVBoxLayout(info);
    LbSiyouGetudo = new QLabel(info);
    LbSimeStart = new QLabel(info);
    LbSimeEnd = new QLabel(info);
    LbHensaiGetudo = new QLabel(info);
    LbPayDate = new QLabel(info);
    infoCol->addWidget(LbSiyouGetudo);
    infoCol->addWidget(new QLabel(QStringLiteral("締め期間"), info));
    infoCol->addWidget(LbSimeStart);
    infoCol->addWidget(LbSimeEnd);
    infoCol->addWidget(LbHensaiGetudo);
    infoCol->addWidget(LbPayDate);
    col->addWidget(info);

    // Takes columns before rows, the reverse of the order in which TCreditHyou is described. The
    // sizes passed in have to match what MakeSyukeiHyou, MakeGaiyouHyou and MakeFurikomiHyou
    // return, since cells beyond the smaller of the two are not filled.
    const auto makeHyou = [left](int cols, int rows, int fixedRows) {
        auto* g = new TCurrencyGrid(left);
        g->SetColCount(cols);
        g->SetRowCount(rows);
        g->SetFixedCols(1);
        g->SetFixedRows(fixedRows);
        g->SetStack(false);
        g->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        g->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // Tables to read, not to pick from: no cell becomes current, so
        // none is painted in the selection colour.
        g->setFocusPolicy(Qt::NoFocus);
        g->OnSelectCell = [](int, int, bool& canSelect) { canSelect = false; };
        g->SetSelection({});
        return g;
    };
    col->addWidget(new QLabel(QStringLiteral("調整対象"), left));
    SyukeiHyou = makeHyou(5, 4, 1);
    col->addWidget(SyukeiHyou);
    LbSyukeiComment = new QLabel(left);
    LbSyukeiComment->setWordWrap(true);
    col->addWidget(LbSyukeiComment);
    LbMinusWarning = new QLabel(QStringLiteral("調整時点より過去では返済残額がマイナスになります。"), left);
    LbMinusWarning->setStyleSheet(QStringLiteral("color: red;"));
    LbMinusWarning->setWordWrap(true);
    LbMinusWarning->hide();
    col->addWidget(LbMinusWarning);

    GaiyouHyou = makeHyou(4, 8, 1);
    col->addWidget(GaiyouHyou);
    auto* modes = new QWidget(left);
    auto* modeRow = new QHBoxLayout(modes);
    modeRow->setContentsMargins(0, 0, 0, 0);
    const QString nextCaptions[] = {QStringLiteral("当月分のみ"), QStringLiteral("当月まで"), QStringLiteral("全データ")};
    const QString bunkatuCaptions[] = {QStringLiteral("一覧表示分"), QStringLiteral("当月対象分"), QStringLiteral("全データ")};
    // All six buttons share one parent, and Qt would make them exclude each other as a single set.
    // The two groups let each trio keep its own choice while the other is hidden.
    auto* nextGroup = new QButtonGroup(this);
    auto* bunkatuGroup = new QButtonGroup(this);
    // The index is the button's id and also the TGaiyoeMode value passed to ModeClick, so the
    // captions have to stand in the order of that enumeration. The two trios are placed
    // alternately in the row, and Load shows the one that fits the method.
    for (int i = 0; i < 3; ++i) {
        RbModeNext[size_t(i)] = new QRadioButton(nextCaptions[i], modes);
        RbModeBunkatu[size_t(i)] = new QRadioButton(bunkatuCaptions[i], modes);
        nextGroup->addButton(RbModeNext[size_t(i)], i);
        bunkatuGroup->addButton(RbModeBunkatu[size_t(i)], i);
        modeRow->addWidget(RbModeNext[size_t(i)]);
        modeRow->addWidget(RbModeBunkatu[size_t(i)]);
        connect(RbModeNext[size_t(i)], &QRadioButton::clicked, this, [this, i] { ModeClick(TGaiyoeMode(i)); });
        connect(RbModeBunkatu[size_t(i)], &QRadioButton::clicked, this, [this, i] { ModeClick(TGaiyoeMode(i)); });
    }
    col->addWidget(modes);
    LbGaiyouComment = new QLabel(left);
    LbGaiyouComment->setWordWrap(true);
    col->addWidget(LbGaiyouComment);
    col->addWidget(new QLabel(QStringLiteral("当月の振込"), left));
    FurikomiHyou = makeHyou(2, 1, 0);
    col->addWidget(FurikomiHyou);
    LbSimeTukiComment = new QLabel(QStringLiteral("請求書の使用月だけ月度表示になっています。"), left);
    col->addWidget(LbSimeTukiComment);
    col->addStretch();

    for (TCurrencyGrid* g : {SyukeiHyou, GaiyouHyou, FurikomiHyou}) {
        // The text is taken from the form's own tables at paint time, not from the amounts stored
        // in the grid. That lets a row of zeros be drawn blank although the grid holds the
        // numbers.
        g->OnGetText = [this](TCurrencyGrid& sender, int c, int r, QString& text) {
            const TCreditHyou& data = &sender == SyukeiHyou ? FSyukeiData : &sender == GaiyouHyou ? FGaiyouData : FFurikomiData;
            // Amounts of a row of zeros stay blank; the adjustment target is always drawn.
            const bool target = &sender == SyukeiHyou && r == 1 && c == 4;
            // The transfer table is a single row without a header, so its amount is shown even
            // when it is 0.
            const bool headed = &sender != FurikomiHyou;
            // The limits are tested before the cell is read, as the tables are empty until
            // fillTables has run. Fixed texts do not count as amounts, so the caption of a blank
            // row remains.
            const bool amount = r >= 0 && r < int(data.size()) && c >= 0 && c < int(data[size_t(r)].size()) &&
                                data[size_t(r)][size_t(c)].Value.has_value();
            // A row with the amounts 0, 0 and 0 shows its caption alone, while one with 0, 500 and
            // 0 shows all three. The target is let through by the test before, so keepTarget is
            // false here: the rest of row 1 may go blank around it.
            if (headed && amount && !target && CreditHyouRowBlank(data, r, false)) {
                text.clear();
                return;
            }
            text = CreditHyouText(data, c, r, zk::ds::DataSetFormatSettings().CurrencyDecimals);
        };
        g->OnDrawCellEX = [this, g](QPainter& p, int c, int r, const QRect& rect, TGridDrawState, bool&) {
            // The total row and the last column are set apart; the adjustment target is framed.
            p.save();
            // The total is the last row: row 3 of the adjustment table, row 7 of the overview. The
            // transfer table is left out because its only row would count as a total.
            const bool total = g != FurikomiHyou && r == g->RowCount() - 1;
            if (total) p.fillRect(QRect(rect.left(), rect.top(), rect.width(), 2), Qt::black);
            if (g != FurikomiHyou && c == g->ColCount() - 1) p.fillRect(QRect(rect.left(), rect.top(), 2, rect.height()), Qt::black);
            if (g == SyukeiHyou && c == 4 && r == 1) {
                // The rectangle is drawn in from the edges so that the 2-pixel pen stays within
                // the cell: a cell of 100 x 20 gives a rectangle of 97 x 17.
                p.setPen(QPen(Qt::blue, 2));
                p.drawRect(rect.adjusted(1, 1, -2, -2));
            }
            p.restore();
        };
    }
}

void TFrameCredit::buildPages()
{
    // The loop index doubles as the TPage value, so titles, labels, grids and datasets all have to
    // keep the order usage, repayment, transfer.
    const QString titles[] = {QStringLiteral("使用データ"), QStringLiteral("返済データ"), QStringLiteral("当月の振込データ")};
    for (int p = 0; p < 3; ++p) {
        auto* page = new QWidget(PageControl);
        auto* col = new QVBoxLayout(page);
        auto* bar = new QToolBar(page);
        col->addWidget(bar);
        LbRanges[size_t(p)] = new QLabel(page);
        col->addWidget(LbRanges[size_t(p)]);
        Levels[size_t(p)] = new QStackedWidget(page);
        GaiyouGrids[size_t(p)] = new TMyDBGrid(Levels[size_t(p)]);
        MeisaiGrids[size_t(p)] = new TMyDBGrid(Levels[size_t(p)]);
        // The order of these two calls fixes the stack's indexes: 0 is the summary, 1 the details.
        Levels[size_t(p)]->addWidget(GaiyouGrids[size_t(p)]);   // "概要"
        Levels[size_t(p)]->addWidget(MeisaiGrids[size_t(p)]);   // "明細"
        col->addWidget(Levels[size_t(p)], 1);
        PageControl->addTab(page, titles[p]);
        const TPage pg = TPage(p);
        if (p == pgSiyou) {
            addAction(bar, QStringLiteral("すべて選択"), [this] { SelectAllClick(); });
            addAction(bar, QStringLiteral("返済データ生成"), [this] { MakeNextMonthClick(); });
            // This caption differs from the one before by a single character. UpdateActions shows
            // this action for instalments and the other for payment in the next month, so the two
            // texts must stay distinct.
            addAction(bar, QStringLiteral("返済データを生成"), [this] { MakeBunkatuClick(); });
            addAction(bar, QStringLiteral("使用月度　一括指定"), [this] { BatchClick(TBatch::SiyouGetudo); });
            addAction(bar, QStringLiteral("返済月度　一括指定"), [this] { BatchClick(TBatch::PayGetudo); });
            addAction(bar, QStringLiteral("返済区分　一括指定"), [this] { BatchClick(TBatch::PayKind); });
            addAction(bar, QStringLiteral("翌月払いにする"), [this] { SetKindClick(pkNextMonth); });
            addAction(bar, QStringLiteral("分割払いにする"), [this] { SetKindClick(pkBunkatu); });
            addAction(bar, QStringLiteral("手入力にする"), [this] { SetKindClick(pkManual); });
            addAction(bar, QStringLiteral("返済区分をクリア"), [this] { SetKindClick(pkNon); });
            addAction(bar, QStringLiteral("使用明細をエクセルへ"), [this] { ExcelClick(pgSiyou); });
            addAction(bar, QStringLiteral("使用明細を印刷"), [this] { PrintClick(pgSiyou); });
        } else if (p == pgHensai) {
            addAction(bar, QStringLiteral("返済データをすべて削除"), [this] { DeleteHensaiClick(dmHemsaiAll); });
            addAction(bar, QStringLiteral("翌月払い返済データを削除"), [this] { DeleteHensaiClick(dmNextMonthOnly); });
            addAction(bar, QStringLiteral("分割払いデータを削除"), [this] { DeleteHensaiClick(dmBunkatuOnly); });
            addAction(bar, QStringLiteral("手入力返済データを削除"), [this] { DeleteHensaiClick(dmInputAnly); });
            // Which rows this should delete is not settled: it does nothing.
            addAction(bar, QStringLiteral("自動返済データを削除"), [] {});
            addAction(bar, QStringLiteral("選択行削除"), [this] { DeleteSelectedClick(); });
            addAction(bar, QStringLiteral("返済明細をエクセルへ"), [this] { ExcelClick(pgHensai); });
            addAction(bar, QStringLiteral("返済明細を印刷"), [this] { PrintClick(pgHensai); });
        } else {
            addAction(bar, QStringLiteral("前月振込明細をエクセルへ"), [this] { ExcelClick(pgFurikomi); });
            addAction(bar, QStringLiteral("前月振込明細を印刷"), [this] { PrintClick(pgFurikomi); });
        }
        // All three pages have an action with this caption, so Act could find only one of them.
        // The object names ActJump0 to ActJump2 let UpdateActions reach each page's own.
        QAction* jump = addAction(bar, QStringLiteral("ジャンプ"), [this, pg] { JumpClick(pg); });
        jump->setObjectName(QStringLiteral("ActJump%1").arg(p));
        static const char16_t* const outputs[] = {u"使用明細出力", u"返済明細出力", u"前月振込用明細出力"};
        QAction* out = bar->addAction(QString::fromUtf16(outputs[p]));
        // The environment numbers its menus from 1, hence p + 1, in line with SetExportGrid1 to
        // SetExportGrid3. If it has no menu, the button is left without one.
        if (QMenu* menu = FrameEnvironment().ExportPopup(p + 1)) out->setMenu(menu);
    }
    auto* common = new QToolBar(this);
    addToolBar(common);
    // The work hangs on toggled, so the action's own function is empty. A click emits toggled
    // first and triggered after it, so the refresh in addAction already sees the new state. Since
    // toggled also follows a change made by code, recompute blocks the signal when it resets the
    // second switch.
    QAction* other = addAction(common, QStringLiteral("他月分表示"), [] {});
    other->setCheckable(true);
    connect(other, &QAction::toggled, this, [this](bool on) { ShowOtherMonthClick(on); });
    QAction* un = addAction(common, QStringLiteral("未集計のみ"), [] {});
    un->setCheckable(true);
    connect(un, &QAction::toggled, this, [this](bool on) { UnaggregatedClick(on); });
    addAction(common, QStringLiteral("集計表示"), [this] { ShowDetail(false); });
    addAction(common, QStringLiteral("明細表示"), [this] { ShowDetail(true); });
    ChkShowOtherMonth = nullptr;
    ChkUnaggregated = nullptr;
}

void TFrameCredit::bindGrids()
{
    TCreditDatMod& m = *FCreditDatMod;
    // Both lists follow the page order, as the loop below pairs them with the grids by index.
    TClientDataSet* meisai[] = {&m.SiyouClt, &m.HensaiClt, &m.FurikomiClt};
    TClientDataSet* gaiyou[] = {&m.SiyouGaiyouClt, &m.HensaiGaiyouClt, &m.FurikomiGaiyouClt};
    for (int p = 0; p < 3; ++p) {
        FMeisaiSources[size_t(p)] = new TDataSource(meisai[p], this);
        FGaiyouSources[size_t(p)] = new TDataSource(gaiyou[p], this);
        TMyDBGrid& g = *MeisaiGrids[size_t(p)];
        g.SetDataSource(FMeisaiSources[size_t(p)]);
        // Several rows can be marked on the usage and repayment pages but not on the transfer
        // page.
        g.SetMultiSelectMode(p != pgFurikomi);
        GaiyouGrids[size_t(p)]->SetDataSource(FGaiyouSources[size_t(p)]);
        for (const char* name : kGaiyouColumns) {
            TDBGridColumn& col = GaiyouGrids[size_t(p)]->AddColumn(QString::fromLatin1(name));
            col.SetWidth(defaultWidth(QString::fromLatin1(name)));
            if (showsName(col.FieldName())) col.SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        }
        // The summaries are results and not input, so editing is taken out of their options and
        // the other options are kept.
        GaiyouGrids[size_t(p)]->SetOptions(GaiyouGrids[size_t(p)]->Options() & ~TDBGridOptions(dgEditing));
        setupDetailGrid(TPage(p));
        FMeisaiViews[size_t(p)] = std::make_unique<TMeisaiGridTableView>(g);
        FGaiyouViews[size_t(p)] = std::make_unique<TMeisaiGridTableView>(*GaiyouGrids[size_t(p)]);
        // With default drawing off, drawCell has to paint the background as well as the text.
        GaiyouGrids[size_t(p)]->SetDefaultDrawing(false);
        GaiyouGrids[size_t(p)]->OnDrawColumnCell = [this, p](TMyDBGrid&, QPainter& painter, const QRect& rect,
                                                              int column, TDBGridColumn&, TGridDrawState) {
            drawCell(TPage(p), false, painter, rect, column);
        };
    }
    // The handlers already set on the datasets are kept and run first, so whatever they note is in
    // place before the idle work reads it. Each call of bindGrids would wrap them once more, so it
    // may run only once per form.
    for (TClientDataSet* ds : {&m.SiyouClt, &m.HensaiClt, &m.FurikomiClt, &m.HeaderClt}) {
        auto post = ds->AfterPost;
        ds->AfterPost = [this, post](TClientDataSet& d) {
            if (post) post(d);
            requestIdle();
        };
        auto del = ds->AfterDelete;
        ds->AfterDelete = [this, del](TClientDataSet& d) {
            if (del) del(d);
            requestIdle();
        };
    }
    setExportGrids();
}

// The main window's export menus behind 使用明細出力, 返済明細出力 and
// 前月振込用明細出力 write these lists, as the pages show them: the details
// or the summaries.
void TFrameCredit::setExportGrids()
{
    // FDetail is read at the moment of the call, so a switch between details and summaries needs
    // another call to have the menus export the visible lists.
    const std::array<TMyDBGrid*, 3>& shown = FDetail ? MeisaiGrids : GaiyouGrids;
    SetExportGrid1(shown[pgSiyou]);
    SetExportGrid2(shown[pgHensai]);
    SetExportGrid3(shown[pgFurikomi]);
}

void TFrameCredit::setupDetailGrid(TPage page)
{
    TMyDBGrid& g = *MeisaiGrids[size_t(page)];
    const auto add = [&g](const char* const* names, size_t n) {
        for (size_t i = 0; i < n; ++i) g.AddColumn(QString::fromLatin1(names[i]));
    };
    if (page == pgSiyou) add(kSiyouColumns, std::size(kSiyouColumns));
    else add(kHensaiColumns, std::size(kHensaiColumns));
    const TCreditGrid grid = page == pgSiyou ? TCreditGrid::Siyou : page == pgHensai ? TCreditGrid::Hensai : TCreditGrid::Furikomi;
    for (int c = 0; c < g.ColumnCount(); ++c) {
        TDBGridColumn& col = g.Columns(c);
        // A starting state worked out for a row that is not fixed and has kind 0. Once a row is
        // current, rowEntered replaces it with that row's own values.
        col.SetReadOnly(!CreditCellEditable(grid, col.FieldName(), false, 0, 0));
        if (CreditBoldHeader(grid, col.FieldName())) {
            QFont f = col.TitleFont();
            f.setBold(true);
            col.SetTitleFont(f);
        }
        if (showsName(col.FieldName())) col.SetAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        // The list itself is still empty here: rowEntered fills it, because the kinds on offer
        // depend on the row.
        if (col.FieldName() == u"PAYKIND") col.SetComboEditor(true);
        col.SetWidth(defaultWidth(col.FieldName()));
    }
    // A date is typed into "yy/mm/dd" (the field reads two-digit years).
    g.OnEditorCreated = [](TMyDBGrid& sender, int column, QWidget* editor) {
        // The cast gives null for an editor that is no line edit, and the field test limits the
        // mask to the date column. In the mask a 0 allows a digit without demanding it, and an
        // empty place shows as "_".
        if (auto* edit = qobject_cast<QLineEdit*>(editor); edit && sender.Columns(column).FieldName() == u"RECDATE")
            edit->setInputMask(QStringLiteral("00/00/00;_"));
    };
    g.SetDefaultDrawing(false);
    g.OnDrawColumnCell = [this, page](TMyDBGrid&, QPainter& painter, const QRect& rect, int column, TDBGridColumn&,
                                      TGridDrawState) { drawCell(page, true, painter, rect, column); };
    // Moving to another row is not enough: a kind changed within the row can open or lock its
    // other cells, so the rules are worked out again on entering a column too.
    connect(&g.Model(), &zk::ds::TDataSetModel::currentRowChanged, this, [this, page](int) { rowEntered(page); });
    g.OnColEnter = [this, page](TMyDBGrid&) { rowEntered(page); };
    g.OnColumnResized = [this, page](TMyDBGrid& sender, int) {
        if (page != pgFurikomi) saveColumnWidths(sender, viewName(page, true));
    };
    // The model passes on a text and not the exception, so an abort is recognised by comparing
    // with the text a fresh EAbort carries.
    connect(&g.Model(), &zk::ds::TDataSetModel::errorOccurred, this, [](const QString& message) {
        if (!message.isEmpty() && message != zk::ds::EAbort().message()) zk::showError(message);
    });
}

// The current row's editing rules: which columns open and what the kind list offers.
void TFrameCredit::rowEntered(TPage page)
{
    TMyDBGrid& g = *MeisaiGrids[size_t(page)];
    TClientDataSet* ds = g.DataSet();
    // A closed or empty dataset has no row to judge by, so the columns keep the state they had.
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    const TCreditGrid grid = page == pgSiyou ? TCreditGrid::Siyou : page == pgHensai ? TCreditGrid::Hensai : TCreditGrid::Furikomi;
    const auto v = [ds](const char* name) { return ds->FieldByName(QString::fromLatin1(name)).Value(); };
    for (int c = 0; c < g.ColumnCount(); ++c) {
        TDBGridColumn& col = g.Columns(c);
        // The loaded kind goes in beside the current one, so the rule can tell what the row was
        // from what has been chosen since. Read-only is a property of the whole column, which is
        // why it has to follow the current row.
        col.SetReadOnly(!CreditCellEditable(grid, col.FieldName(), v("FIXED"), v("PAYKIND"), v("OldPAYKIND")));
        if (col.FieldName() == u"PAYKIND") {
            QStringList names;
            for (TPayKind k : CreditPayKindList(grid, v("STYLE"), v("OldPAYKIND")))
                names << PayKindName[size_t(k)].toString();
            col.SetPickList(names);
        }
    }
}

void TFrameCredit::drawCell(TPage page, bool detail, QPainter& painter, const QRect& rect, int column)
{
    TMyDBGrid& g = detail ? *MeisaiGrids[size_t(page)] : *GaiyouGrids[size_t(page)];
    TClientDataSet* ds = g.DataSet();
    TDBGridColumn& col = g.Columns(column);
    const int row = g.DrawingRow();
    // Rows alternate: row 0 is white, row 1 tinted. The style and the selection below may replace
    // this background.
    QColor back = row % 2 ? QColor(0xF4, 0xF7, 0xFB) : QColor(Qt::white);
    QColor fore = Qt::black;
    bool bold = false;
    if (ds && ds->Active() && row >= 0 && row < ds->DisplayRowCount() && col.Field()) {
        const auto value = [&](const char* name) {
            // A field the dataset does not have gives an empty value and no error, so the same
            // code serves grids with different fields.
            TField* f = ds->FindField(QString::fromLatin1(name));
            return f ? ds->DisplayValue(row, *f) : QVariant();
        };
        TCreditCellStyle style = TCreditCellStyle::Default;
        // Only detail cells go through CreditCellStyle. Summaries keep the Default style and so
        // get just the colours for dates and negative amounts.
        if (detail) {
            const TCreditGrid grid =
                page == pgSiyou ? TCreditGrid::Siyou : page == pgHensai ? TCreditGrid::Hensai : TCreditGrid::Furikomi;
            TCreditCellInput in;
            in.FieldName = col.FieldName();
            in.Value = ds->DisplayValue(row, *col.Field());
            in.Fixed = value("FIXED").toBool();
            in.Modified = ds->UpdateStatusAt(row) != zk::ds::TUpdateStatus::usUnmodified;
            // The transfer page is for reading, so its cells never count as editable here,
            // whatever the row holds.
            in.Editable = grid != TCreditGrid::Furikomi &&
                          CreditCellEditable(grid, in.FieldName, value("FIXED"), value("PAYKIND"), value("OldPAYKIND"));
            in.RecDate = value("RECDATE");
            in.CreditGetudo = value("CREDITGETUDO");
            in.PayGetudo = value("PAYGETUDO");
            in.PayKind = value("PAYKIND");
            style = CreditCellStyle(grid, in, *FCreditSyukei);
        }
        switch (style) {
        case TCreditCellStyle::Locked: fore = QColor(0x80, 0x80, 0x80); break;
        case TCreditCellStyle::Editable: back = QColor(0xFF, 0xFD, 0xE8); break;
        case TCreditCellStyle::EditableRed:
            back = QColor(0xFF, 0xFD, 0xE8);
            fore = Qt::red;
            break;
        case TCreditCellStyle::Modified:
            fore = QColor(0x00, 0x00, 0xC0);
            bold = true;
            break;
        case TCreditCellStyle::Green: fore = QColor(0x00, 0x80, 0x00); break;
        // Differs from Default in that neither weekday nor sign colours the text: it stays black
        // on the row's stripe.
        case TCreditCellStyle::None: break;
        case TCreditCellStyle::Default: {
            // Dates by the day, negative amounts in red.
            const QVariant v = ds->DisplayValue(row, *col.Field());
            // Month columns hold dates too, but their weekday means nothing. Without this test a
            // month stored as 1 September 2024, a Sunday, would be red. Ignoring case takes in the
            // summary's Getudo and PayGetudo.
            const bool month = col.FieldName().contains(QStringLiteral("GETUDO"), Qt::CaseInsensitive);
            if (v.typeId() == QMetaType::QDate && !month) {
                const QDate d = v.toDate();
                // Qt counts the days from Monday as 1, so 7 is Sunday and 6 Saturday.
                if (d.dayOfWeek() == 7) fore = Qt::red;
                else if (d.dayOfWeek() == 6) fore = Qt::blue;
            } else if (v.canConvert<Currency>() && col.Field()->DataType() == zk::ds::TFieldType::ftCurrency &&
                       v.value<Currency>() < Currency()) {
                fore = Qt::red;
            }
            break;
        }
        }
    }
    // Comes last, so that a marked row is recognisable over any style. The text colour of the
    // style is kept.
    if (g.SelectedRows().Contains(row)) back = QColor(0xCC, 0xE4, 0xFF);
    painter.fillRect(rect, back);
    painter.setBrush(back);
    painter.setPen(fore);
    QFont f = painter.font();
    // Set for plain cells as well, because the painter may still carry the bold font of a modified
    // cell drawn before.
    f.setBold(bold);
    painter.setFont(f);
    g.DefaultDrawColumnCell(painter, rect, column, col, TGridDrawState(), 0);
}

// ---------------------------------------------------------------- idle work, load, recompute

void TFrameCredit::requestIdle()
{
    // The timer does not exist during the first part of DoCreateForm and must not start again
    // during destruction. One that is already running is left alone, as its run will cover this
    // request too.
    if (FIdleTimer && !FDestroying && !FIdleTimer->isActive()) FIdleTimer->start();
}

// The steps build on one another. Controls are put back before a load could read them, and a load
// ends in a recomputation that clears NeedSyukei, so the next step does not repeat it. The warning
// waits until the tables are filled, and the actions are set last, when the state has settled.
void TFrameCredit::RunIdle()
{
    if (FDestroying) return;
    if (FRestorePending) {
        restoreControls();
        FRestorePending = false;
        // The pending reload came from the choice that has just been taken back, so it is dropped
        // with it.
        FReloadPending = false;
    }
    if (FReloadPending) Load(false);
    if (FCreditDatMod->NeedSyukei()) recompute(false);
    if (FWarnPending) showCardWarning();
    UpdateActions();
}

void TFrameCredit::restoreControls()
{
    // The blockers hold until the method returns, so nothing listening to the three lists reacts
    // while they are only being brought back to the loaded state.
    const QSignalBlocker b1(CmbCredit), b2(CmbYear), b3(CmbMonth);
    const TCreditSyukei& e = *FCreditSyukei;
    if (e.HimokuCode() != -1) {
        const int i = CmbCredit->findData(e.HimokuCode());
        // A card that is no longer in the list leaves the current choice as it is.
        if (i >= 0) CmbCredit->setCurrentIndex(i);
    }
    int yi = CmbYear->findData(e.CurrentYear());
    // The year list may not reach the loaded year. It is then added at the end, so the selection
    // can still show it.
    if (yi < 0) {
        CmbYear->addItem(QString::number(e.CurrentYear()), e.CurrentYear());
        yi = CmbYear->count() - 1;
    }
    CmbYear->setCurrentIndex(yi);
    CmbMonth->setCurrentIndex(CmbMonth->findData(e.CurrentMonth()));
    RbNextMonth->setChecked(e.PayMethod() == pmNextMonth);
    RbBunkatu->setChecked(e.PayMethod() == pmBunkatu);
}

// This is the method chosen on the screen. FCreditSyukei holds the one of the last load, and the
// two can differ from the click until Load has passed the new method on.
TPayMethod TFrameCredit::PayMethod() const
{
    return RbBunkatu->isChecked() ? pmBunkatu : pmNextMonth;
}

TGaiyoeMode TFrameCredit::GaiyoeMode() const
{
    // Reads the trio that belongs to the method. The hidden one has a checked button too, which
    // must not count.
    const auto& radios = PayMethod() == pmNextMonth ? RbModeNext : RbModeBunkatu;
    for (int i = 0; i < 3; ++i)
        if (radios[size_t(i)]->isChecked()) return TGaiyoeMode(i);
    return gmThisOnly;
}

// Closes the old data, sets up the card and month from the controls, then lets recompute fetch the
// rows. With discard set, unsaved edits are dropped without a question, for callers that have
// settled this already.
void TFrameCredit::Load(bool discard)
{
    FReloadPending = false;
    // While a restore is pending the controls show a choice the user has turned down, so nothing
    // may be loaded from them.
    if (FRestorePending || CmbCredit->currentIndex() < 0 || !CmbCredit->currentData().isValid()) return;
    if (!discard && FCreditDatMod->IsModified()) {
        // On "no" the data stay as they are, and the controls are put back in the next idle run.
        // Until then FRestorePending keeps other loads away.
        if (!zk::confirmYesNo(QStringLiteral("編集中のデータを破棄してよろしいですか？"))) {
            FRestorePending = true;
            requestIdle();
            return;
        }
    }
    FCreditDatMod->CloseData();
    // Set after the question, so the user answers it with the normal cursor. It lasts until the
    // method returns.
    TWaitCursor wait;
    // A new load may show the card warning once more. Recomputations within the same load do not
    // repeat it.
    FWarnShown = false;
    FSaveFailed = false;
    const TPayMethod method = PayMethod();
    FCreditSyukei->SetPayMethod(method);
    for (int i = 0; i < 3; ++i) {
        RbModeNext[size_t(i)]->setVisible(method == pmNextMonth);
        RbModeBunkatu[size_t(i)]->setVisible(method == pmBunkatu);
    }
    try {
        // If no information comes back the method ends here with the data closed. An exception is
        // shown, and the tables are filled again from what FCreditSyukei then holds.
        if (!FCreditSyukei->CreaditInfo(CmbCredit->currentData().toInt(), CmbYear->currentData().toInt(),
                                        CmbMonth->currentData().toInt()))
            return;
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        fillTables();
        return;
    }
    // The message panel names the current month, so this has to follow CreaditInfo, which sets up
    // the period.
    ClearStatusMessage();
    const TCreditSyukei& e = *FCreditSyukei;
    LbSiyouGetudo->setText(QStringLiteral("使用: ") + ymCaption(e.CurrentGetudo()));
    LbSimeStart->setText(ymdSlash(e.SimeStartDay()));
    LbSimeEnd->setText(QStringLiteral("～") + ymdSlash(e.SimeEndDay()));
    LbHensaiGetudo->setText(QStringLiteral("返済: ") + ymCaption(e.PayGetudo()));
    LbPayDate->setText(QStringLiteral("返済日 ") + ymdSlash(e.PayDate()));
    FRanges = MakeCreditRangeLabels(e, method);
    LbRanges[pgSiyou]->setText(FRanges.Siyou);
    LbRanges[pgHensai]->setText(FRanges.Hensai);
    LbRanges[pgFurikomi]->setText(FRanges.Furikomi);
    recompute(true);
    // The grids now stand on new rows, so column locks and kind lists left from the previous card
    // are replaced at once.
    for (int p = 0; p < 3; ++p) rowEntered(TPage(p));
    UpdateActions();
}

// With withDB the rows are fetched again and the filter is reset. Without it only the sums,
// summaries and tables are redone from the rows in memory, which keeps unsaved edits.
void TFrameCredit::recompute(bool withDB)
{
    const TPayMethod method = PayMethod();
    const QString comment = CreditOverviewComment(method, GaiyoeMode());
    LbGaiyouComment->setText(comment);
    LbGaiyouComment->setVisible(!comment.isEmpty());
    LbSyukeiComment->setText(CreditSyukeiComment(method));
    // Cleared before the work starts, so that a need raised while it runs is kept for the next
    // idle run.
    FCreditDatMod->SetNeedSyukei(false);
    TCreditDatMod& m = *FCreditDatMod;
    if (withDB) {
        QAction* other = Act(QStringLiteral("他月分表示"));
        FCreditSyukei->SetShowOtherMonth(other && other->isChecked());
        bool warn = false;
        m.GetDataFromDB(method, FCreditSyukei->ShowOtherMonth(), warn);
        // The totals are worked out on the clones, while the grids show SiyouClt, HensaiClt and
        // FurikomiClt. The filter switched by setFiltered is set on the grids' sets.
        FCreditSyukei->SetSiyouClt(&m.SiyouCltClone);
        FCreditSyukei->SetHensaiClt(&m.HensaiCltClone);
        FCreditSyukei->SetFurikomiClt(&m.FurikomiCltClone);
        // Only noted here: the message itself waits for RunIdle, as it would otherwise interrupt a
        // half-finished computation.
        if (warn && !FWarnShown) FWarnPending = true;
    }
    // The data may be closed, for instance after Deactivate. There is nothing to sum up then, and
    // the tables stay as they are.
    if (!m.SiyouCltClone.Active()) return;
    // The sums come first, the summary datasets are filled after them and the display labels are
    // set last, once those datasets have their rows.
    FCreditSyukei->DoSyukei(withDB, GaiyoeMode());
    FCreditSyukei->MakeGaiyouData(m.SiyouGaiyouClt, m.HensaiGaiyouClt, m.FurikomiGaiyouClt);
    FCreditDatMod->DoSetDisplyaLabel();
    if (withDB) {
        if (QAction* un = Act(QStringLiteral("未集計のみ"))) {
            // The switch goes back to off for the fresh rows. Its signal is blocked because
            // toggled would call UnaggregatedClick, and the filter is taken off directly below.
            const QSignalBlocker block(un);
            un->setChecked(false);
        }
        setFiltered(false);
    }
    fillTables();
}

// Fills two places: the form's tables, from which the grids draw their text, and the grids' own
// cells. Both have to come from the same run, or the drawn text and the stored amounts would
// differ.
void TFrameCredit::fillTables()
{
    const TPayMethod method = PayMethod();
    FSyukeiData = MakeSyukeiHyou(*FCreditSyukei, method);
    FGaiyouData = MakeGaiyouHyou(*FCreditSyukei, method, GaiyoeMode());
    FFurikomiData = MakeFurikomiHyou(*FCreditSyukei);
    LbMinusWarning->setVisible(CreditShowMinusWarning(*FCreditSyukei, method));
    for (TCurrencyGrid* g : {SyukeiHyou, GaiyouHyou, FurikomiHyou}) {
        const TCreditHyou& data = g == SyukeiHyou ? FSyukeiData : g == GaiyouHyou ? FGaiyouData : FFurikomiData;
        // Stops at the smaller of grid and table, so a table of another size cannot be read past
        // its end.
        for (int r = 0; r < g->RowCount() && r < int(data.size()); ++r)
            for (int c = 0; c < g->ColCount() && c < int(data[size_t(r)].size()); ++c) {
                const TCreditHyouCell& cell = data[size_t(r)][size_t(c)];
                if (cell.Value) {
                    // The adjustment target shows its 0 too, which the grid leaves undrawn.
                    const bool target = g == SyukeiHyou && r == 1 && c == 4 && *cell.Value == Currency();
                    g->SetData(c, r, *cell.Value);  // clears the cell's own text
                    if (target) g->SetCells(c, r, TMyCalcEdit::FormatGaku(Currency(), 0));
                } else {
                    // The amount goes first, as SetData clears the cell's text: in the other order
                    // the caption or "-" would be lost.
                    g->SetData(c, r, Currency());
                    g->SetCells(c, r, cell.Text);
                }
            }
        // The drawn texts come from the form's tables, whose change the grid cannot notice, so it
        // is told to repaint.
        g->viewport()->update();
    }
}

void TFrameCredit::setFiltered(bool on)
{
    TCreditDatMod& m = *FCreditDatMod;
    // Datasets that are closed or have no filter are passed over. The transfer page is not
    // filtered.
    for (TClientDataSet* ds : {&m.SiyouClt, &m.HensaiClt, &m.SiyouGaiyouClt, &m.HensaiGaiyouClt})
        if (ds->Active() && ds->HasFilter()) ds->SetFiltered(on);
}

void TFrameCredit::showCardWarning()
{
    // Both flags are set before the question opens. The prompt lets events run, so the idle timer
    // can fire meanwhile, and a flag still pending would open the message a second time.
    FWarnPending = false;
    if (FWarnShown) return;
    FWarnShown = true;
    TMyRegistryIniFile& settings = FormSettings();
    // Shown unless the user has turned it off: a missing entry counts as true. Cancel stores
    // false, which holds for later sessions too.
    if (!settings.GetData(kSection, kShowMessage, true)) return;
    const zk::MsgButton a = zk::prompt().ask(
        QStringLiteral("クレジット口座間での入出金が検出されました。\r\r家計簿のデータとしては全く問題ないのですが、この画面上"
                       "では使用かつ返済という変なデータとなり上手く表示できません。\rご注意ください。\r（月度や使用区分を使用"
                       "、返済のどっちを基準に表示するのかややこしいため）\r\rこのメッセージを次回以降表示させない場合は「キャン"
                       "セル」をクリックしてください。"),
        zk::MsgType::Information, {zk::MsgButton::OK, zk::MsgButton::Cancel}, zk::MsgButton::OK);
    if (a == zk::MsgButton::Cancel) settings.SetData(kSection, kShowMessage, false);
}

void TFrameCredit::UpdateActions()
{
    TCreditDatMod& m = *FCreditDatMod;
    const bool modified = m.IsModified();
    const bool siyouRows = m.SiyouClt.Active() && !m.SiyouClt.IsEmpty();
    const bool hensaiRows = m.HensaiClt.Active() && !m.HensaiClt.IsEmpty();
    // A caption without an action is passed over silently, so a misspelt one shows up only as a
    // button that does not change.
    const auto enable = [this](const char16_t* caption, bool on) {
        if (QAction* a = Act(QString::fromUtf16(caption))) a->setEnabled(on);
    };
    const auto show = [this](const char16_t* caption, bool on) {
        if (QAction* a = Act(QString::fromUtf16(caption))) a->setVisible(on);
    };
    // The switch decides which rows are fetched from the database, and a fetch would replace the
    // edited ones, so it is locked while there are changes.
    enable(u"他月分表示", !modified);
    enable(u"全取消", modified);
    enable(u"保存", modified);
    show(u"返済データ生成", PayMethod() == pmNextMonth);
    show(u"返済データを生成", PayMethod() == pmBunkatu);
    enable(u"返済データ生成", m.SiyouClt.Active());
    // These act on detail rows, so they need the detail level as well as at least one row. The
    // deletions below ask only for rows and remain available over the summary.
    for (const char16_t* c : {u"使用月度　一括指定", u"返済月度　一括指定", u"返済区分　一括指定", u"翌月払いにする",
                              u"分割払いにする", u"手入力にする", u"返済区分をクリア"})
        enable(c, FDetail && siyouRows);
    for (const char16_t* c : {u"返済データをすべて削除", u"翌月払い返済データを削除", u"分割払いデータを削除",
                              u"手入力返済データを削除", u"自動返済データを削除", u"選択行削除"})
        enable(c, hensaiRows);
    TClientDataSet* pages[] = {&m.SiyouClt, &m.HensaiClt, &m.FurikomiClt};
    for (int p = 0; p < 3; ++p) {
        if (QAction* j = findChild<QAction*>(QStringLiteral("ActJump%1").arg(p)))
            j->setEnabled(FDetail && pages[p]->Active() && !pages[p]->IsEmpty());
    }
    // Export and printing need just an open dataset: an empty one is allowed.
    enable(u"使用明細をエクセルへ", m.SiyouClt.Active());
    enable(u"使用明細を印刷", m.SiyouClt.Active());
    enable(u"返済明細をエクセルへ", m.HensaiClt.Active());
    enable(u"返済明細を印刷", m.HensaiClt.Active());
    enable(u"前月振込明細をエクセルへ", m.FurikomiClt.Active());
    enable(u"前月振込明細を印刷", m.FurikomiClt.Active());
}

// ---------------------------------------------------------------- framework

void TFrameCredit::Reload()
{
    // The load is only marked here and follows in the idle run, with its question if there are
    // unsaved edits. As restoreControls puts the lists back below, it is the loaded card and month
    // that are read again.
    FReloadPending = true;
    FCreditDatMod->DoSetDisplyaLabel();
    const TUseField& use = CommonState().UseFields()[ssDeru];
    for (int p = 0; p < 3; ++p) {
        TMyDBGrid& g = *MeisaiGrids[size_t(p)];
        for (int c = 0; c < g.ColumnCount(); ++c) {
            TDBGridColumn& col = g.Columns(c);
            const QString& f = col.FieldName();
            if (f == u"ShopName") col.SetVisible(use.Shop);
            else if (f == u"PersonName") col.SetVisible(use.Person);
            else if (f == u"BIKOU") col.SetVisible(use.Bikou);
            else if (f == u"QUANTITY") col.SetVisible(p == pgSiyou && use.Quantity);
            else if (f == u"ZEIRITU") col.SetVisible(p == pgSiyou && use.Tax);
        }
    }
    restoreControls();
    LbSimeTukiComment->setVisible(GetMainSimeTuki() != 12);
    loadColumnWidths();
    requestIdle();
}

void TFrameCredit::AfterFirstShow()
{
    fillTables();
    // Called directly and not through the timer, so a reload that is already pending fills the
    // screen with its first showing.
    RunIdle();
}

void TFrameCredit::ClearStatusMessage()
{
    const int simeTuki = GetMainSimeTuki();
    // Does not simply empty the panel: if the closing month is 1 to 11 and a period is loaded, a
    // lasting note tells which month of the books the shown calendar month belongs to. In the
    // other cases the panel is cleared.
    if (simeTuki != 12 && simeTuki > 0 && FCreditSyukei && FCreditSyukei->CurrentGetudo().isValid()) {
        const QDate g = DateToNendoGetudo(simeTuki, GetMainNendoShift(), FCreditSyukei->CurrentGetudo());
        ShowMessagePanel(QStringLiteral("このページはすべて暦月表示です。(月度表示では %1年 %2月度)").arg(g.year()).arg(g.month()));
    } else {
        ClearMessagePanel();
    }
}

bool TFrameCredit::CanLeave()
{
    // After a failed save the framework's own question decides.
    if (HasFailedUpdate()) return TCommonSaveDBForm::CanLeave();
    if (IsModified()) {
        if (!zk::confirmYesNo(QStringLiteral("変更内容を保存していませんが\r\nよろしいですか？"))) return false;
        // Once the user agrees, the edits are thrown away and the rows read afresh. Passing true
        // avoids a second question about the same changes.
        Load(true);
    }
    return true;
}

// Counts the failures known to the framework and those of this screen's data. The pointer is
// tested because the data module does not exist before DoCreateForm.
bool TFrameCredit::HasFailedUpdate() const
{
    return TCommonSaveDBForm::HasFailedUpdate() || (FCreditDatMod && FCreditDatMod->HasUpdateError());
}

bool TFrameCredit::SaveToDB()
{
    // The order is needed: the editor gives its text to the row, CheckBrowseMode then finishes the
    // row's edit, and only after that can IsModified tell whether there is something to save.
    // Otherwise the last typed value could be missed.
    if (QWidget* w = focusWidget()) w->clearFocus();  // the open cell editor hands its text over
    FCreditDatMod->CheckBrowseMode();
    if (!FCreditDatMod->IsModified()) return true;
    // The module is told whether the remaining adjustment is exactly 0 and gets a way to have the
    // sums redone during the save, with its limit kept in FLimitOwnKind.
    const bool ok = FCreditDatMod->DoSave(FCreditSyukei->GetThisSageku() == Currency(), [this](bool limit) {
        FLimitOwnKind = limit;
        recompute(false);
    });
    // A save that did not go through counts as failed only if the update reported an error.
    if (!ok && FCreditDatMod->HasUpdateError()) FSaveFailed = true;
    return ok;
}

bool TFrameCredit::IsModified()
{
    return FCreditDatMod && FCreditDatMod->IsModified();
}

void TFrameCredit::CancelUpdates()
{
    // Cancelling means fetching the rows again, so no edit has to be undone one by one.
    Load(true);
}

void TFrameCredit::Deactivate()
{
    TCommonSaveDBForm::Deactivate();
    FCreditDatMod->CloseData();
}

void TFrameCredit::Print(int X, int Y)
{
    QMenu menu(this);
    // The menu borrows the toolbar's actions, with their enabled state and their work. It does not
    // own them, so they outlive this local menu.
    for (const char16_t* c : {u"使用明細を印刷", u"返済明細を印刷", u"前月振込明細を印刷"})
        if (QAction* a = Act(QString::fromUtf16(c))) menu.addAction(a);
    menu.exec(QPoint(X, Y));
}

// These six hand out plain pointers, still owned by the form and valid until its destructor resets
// the views.
IGridTableView* TFrameCredit::GrvSiyouMeisai() { return FMeisaiViews[pgSiyou].get(); }
IGridTableView* TFrameCredit::GrvHensaiMeisai() { return FMeisaiViews[pgHensai].get(); }
IGridTableView* TFrameCredit::GrvFurikomiMeisai() { return FMeisaiViews[pgFurikomi].get(); }
IGridTableView* TFrameCredit::GrvSiyouGaiyou() { return FGaiyouViews[pgSiyou].get(); }
IGridTableView* TFrameCredit::GrvHensaiGaiyou() { return FGaiyouViews[pgHensai].get(); }
IGridTableView* TFrameCredit::GrvFurikomiGaiyou() { return FGaiyouViews[pgFurikomi].get(); }

// ---------------------------------------------------------------- column widths

QString TFrameCredit::viewName(TPage page, bool detail) const
{
    static const char* const names[] = {"GrvSiyou", "GrvHensai", "GrvFurikomi"};
    // Gives names such as "GrvSiyouMeisai". They are part of the stored keys, so a changed name
    // would lose the widths saved under the old one.
    return QString::fromLatin1(names[page]) + (detail ? QStringLiteral("Meisai") : QStringLiteral("Gaiyou"));
}

void TFrameCredit::saveColumnWidths(TMyDBGrid& grid, const QString& view)
{
    // One resized column stores the widths of the whole grid, each under a key such as
    // "GrvSiyouMeisai.KINGAKU".
    TMyRegistryIniFile& s = FormSettings();
    for (int c = 0; c < grid.ColumnCount(); ++c)
        s.SetData(kSection, view + u'.' + grid.Columns(c).FieldName(), qint32(grid.Columns(c).Width()));
}

void TFrameCredit::loadColumnWidths()
{
    TMyRegistryIniFile& s = FormSettings();
    for (int p = 0; p < 3; ++p)
        for (bool detail : {false, true}) {
            TMyDBGrid& g = detail ? *MeisaiGrids[size_t(p)] : *GaiyouGrids[size_t(p)];
            const QString view = viewName(TPage(p), detail);
            for (int c = 0; c < g.ColumnCount(); ++c) {
                const QString key = view + u'.' + g.Columns(c).FieldName();
                // Columns without a stored width keep the one they have, which at the start is
                // that of defaultWidth.
                if (!s.ValueExists(kSection, key)) continue;
                const int w = s.GetData(kSection, key, qint32(g.Columns(c).Width()));
                // A stored width of 0 or less would make the column vanish, so it is ignored.
                if (w > 0) g.Columns(c).SetWidth(w);
            }
        }
}

// Works out all widths anew from the current font and stores them, which replaces those the user
// has set by hand.
void TFrameCredit::CalcDispSize()
{
    TCommonSaveDBForm::CalcDispSize();
    const QFontMetrics fm(font());
    for (int p = 0; p < 3; ++p)
        for (bool detail : {false, true}) {
            TMyDBGrid& g = detail ? *MeisaiGrids[size_t(p)] : *GaiyouGrids[size_t(p)];
            const int factor = detail ? 3 : 4;
            for (int c = 0; c < g.ColumnCount(); ++c) {
                TDBGridColumn& col = g.Columns(c);
                // The wider of caption and sample text counts, plus room for three average
                // characters in the details and four in the summaries.
                int w = std::max(fm.horizontalAdvance(col.TitleCaption()), defaultWidth(col.FieldName())) +
                        factor * fm.averageCharWidth();
                // Applied after the padding, so 200 pixels become 280. The summary's title gets
                // half as much again.
                if (detail && col.FieldName() == u"HinmeiName") w = int(w * 1.4);
                if (!detail && col.FieldName() == u"Title") w = int(w * 1.5);
                col.SetWidth(w);
            }
            saveColumnWidths(g, viewName(TPage(p), detail));
        }
    // Tables: row height 1.7 x the font, the caption column wide enough for
    // "分割払い分", the amounts for "23,456,789.99".
    const int rowHeight = int(fm.height() * 1.7);
    const int first = fm.horizontalAdvance(QStringLiteral("分割払い分")) + 15;
    const int money = fm.horizontalAdvance(QStringLiteral("23,456,789.99")) + 2;
    for (TCurrencyGrid* g : {SyukeiHyou, GaiyouHyou, FurikomiHyou}) {
        g->SetDefaultRowHeight(rowHeight);
        g->SetColWidths(0, first);
        for (int c = 1; c < g->ColCount(); ++c) g->SetColWidths(c, money);
        // The scroll bars are off, so the size has to hold the whole table: 4 pixels for the frame
        // and 1 for the line after each cell. With a first column of 90 and four of 100 the width
        // is 4 + 91 + 4 x 101 = 499.
        int w = 4, h = 4;
        for (int c = 0; c < g->ColCount(); ++c) w += g->ColWidths(c) + 1;
        for (int r = 0; r < g->RowCount(); ++r) h += g->RowHeights(r) + 1;
        g->setFixedSize(w, h);
    }
}

bool TFrameCredit::runDialog(QDialog& dialog)
{
    // If a DialogRunner is set, its result decides and ShowModalDialog is not called. Any result
    // but Accepted counts as no.
    if (DialogRunner) return DialogRunner(dialog) == QDialog::Accepted;
    return ShowModalDialog(dialog) == QDialog::Accepted;
}

void RegisterFrameCredit(TDatMod& dm)
{
    // The factory keeps a reference to dm and not a copy, so dm has to outlive the registration
    // and the forms made through it.
    RegisterFrameClass(13, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameCredit(dm, owner, mdiChild);
    });
}
