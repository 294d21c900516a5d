/*
 * Shows one accounting month as a table, with categories down the side, days across the top, and
 * sums, budget percentages, holidays and the schedule around them. NormalHyouSet is the main
 * entry: it binds the rows to the category tree, reads the amounts, computes ratios, writes the
 * captions and then places the selection. The grid keeps two sets of amounts: the old ones come
 * from the database, and the new ones are the old ones plus edits not yet read back. Row-indexed
 * arrays hold the budget figures, so they are refilled whenever the rows are laid out again.
 * Selection and expansion are passed on through FMod and the callbacks.
 */
#include "FrameMonthHyou.h"

#include "DateCellLines.h"

#include "CurrencyGridCommon.h"
#include "CurrencyGridExcelExport.h"
#include "CurrencyGridView.h"
#include "FormBase.h"
#include "FormatSettings.h"
#include "MyRegistryIniFile.h"
#include "DatMod.h"
#include "GridColorSet.h"
#include "DataUtility.h"
#include "DataUtilityHoliday.h"
#include "DateEngine.h"
#include "HimokuGridLayout.h"
#include "MeisaiDatMod.h"
#include "ColorUtils.h"
#include "Prompt.h"
#include "Query.h"
#include "Transaction.h"
#include "Tree.h"
#include "FrameMonthKouzaHyou.h"
#include "YosanWarn.h"

#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPainter>
#include <QLocale>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <unordered_map>

namespace {

const QString kMoveMode = QStringLiteral("移動モードです。");
const QString kInputRight = QStringLiteral("データは右の明細に入力してください。");

// Gives the category tree node bound to a grid row. A row out of range gives null, so callers can
// pass the grid's current row without testing it first.
TNode* nodeOf(const TExpandCurrencyGrid& g, int row)
{
    if (row < 0 || row >= g.RowCount()) return nullptr;
    return THimokuGridRows::NodeOf(g.RowNode(row).get());
}

const THimokuData* dataOf(const TNode* n) { return n ? static_cast<const THimokuData*>(n->Data()) : nullptr; }

// A row without a node or data gives -1, which matches none of the kinds compared in this code, so
// callers need no separate null test.
int kindOf(const TNode* n)
{
    const THimokuData* d = dataOf(n);
    return d ? int(d->NodeType) : -1;
}

}  // namespace

TFrameMonthHyou::TFrameMonthHyou(QWidget* AOwner, TSyuSiIdo inSyuSiIdo, TMeisaiDatMod* inMeisaiDatMod)
    : QWidget(AOwner), FMod(inMeisaiDatMod), FSyuSiIdo(inSyuSiIdo)
{
    FYosanWarn = YosanWarnOf(inSyuSiIdo);
    FHyou = new TExpandCurrencyGrid(this);
    FHyou->SetFixedColor(TColor(15266527));
    FHyou->SetColCount(4);
    FHyou->SetRowCount(5);
    FHyou->SetFixedCols(2);
    FHyou->SetFixedRows(4);
    FHyou->SetDefaultRowHeight(20);
    FHyou->SetRowOddColor(TColor(16448766));
    FHyou->SetHotSelColor(TColor(14083066));
    FHyou->SetSelColor(TColor(14676479));
    FHyou->SetSelFontColor(TColor(0xFF0000));
    FHyou->SetIndentOffset(2);
    FHyou->SetAllowEdit(false);
    FHyou->SetUseOldData(true);
    FHyou->SetStack(inSyuSiIdo == ssKouza);
    FHyou->setToolTip(QStringLiteral("表をクリックすると明細が右に表示されます。"));
    FHyou->installEventFilter(this);
    SetGridColorScheme(*FHyou, 1, true);
    // These colours are set a second time because the scheme call above comes after the first
    // setting; MakeSetCellColor then runs with these values in place.
    FHyou->SetFixedColor(TColor(15266527));
    FHyou->SetRowOddColor(TColor(16448766));
    FHyou->SetRowEvenColor(TColor(0xFFFFFF));
    FHyou->MakeSetCellColor();
    FHyou->OnDrawColor = [this](int c, int r, TGridDrawState st, TColor& font, TColor& pen, TColor& brush,
                                TColor& brushEnd) { HyouDrawColor(c, r, st, font, pen, brush, brushEnd); };
    FHyou->OnGetText2 = [this](TCurrencyGrid&, int c, int r, QString& text) {
        if (r == FDateRow) text = HyouGetText2(c, r);
    };
    FHyou->OnDrawTextRect = [this](TCurrencyGrid&, int c, int r, QRect& rect, int& flags) {
        GetHyouTextFormat(c, r, rect, flags);
    };
    FHyou->OnDrawText = [this](QPainter& p, int c, int r, const QRect& rect, TGridDrawState, QString& text,
                               TCellFont& f, bool& done) {
        // The order matters: HyouDrawText first puts the cell's colour and size into the font, and
        // the two cell painters then draw with it. DrawNameCell is asked only when DrawDateCell
        // declines, and done tells the grid that the cell has been painted here.
        HyouDrawText(c, r, f);
        done = DrawDateCell(p, c, r, rect, text, f) || DrawNameCell(p, c, r, rect, text, f);
    };
    // A category rebuild drops the rows' nodes: bind the rows again to the
    // new tree and refill them from the last query.
    FHyou->OnBindRows = [this](TExpandCurrencyGrid&) {
        // Before the first NormalHyouSet there is no period, so there are no day columns to lay
        // out.
        if (!FStartDate.isValid()) return;
        // The old node may already be gone, so the pointer is dropped before anything can use it;
        // it is taken again from the selected row once the new rows stand.
        FCellNode = nullptr;
        int found = -1;
        LayoutRows(FMod ? FMod->NormalNode() : nullptr, &found);
        SqlDataToHyou(FRowOffset, false);
        if (FSyuSiIdo == ssDeru) LoadBudgets();
        HyouKeisan(false);
        SetTexts();
        FCellNode = SelectedNode();
    };
    FHyou->OnExpandChanging = [this](int, int, IGridRowNode*, bool& allow) { allow = HyouExpandChanging(); };
    FHyou->OnExpandChange = [this](int, int, IGridRowNode* n) { HyouExpandChange(THimokuGridRows::NodeOf(n)); };
    FHyou->OnKeyDown = [this](int& key, Qt::KeyboardModifiers) { HyouKeyDown(key); };
    FHyou->OnChangeSize = [this] { HyouChangeSize(); };

    FTrackBarDate = new QSlider(Qt::Horizontal, this);
    FTrackBarDate->setTickPosition(QSlider::NoTicks);
    // The slider's value is a grid column number, not a day number; NormalHyouSet sets its range
    // to the day columns.
    connect(FTrackBarDate, &QSlider::valueChanged, this, [this](int v) { TrackBarDatePropertiesChange(v); });
    FTrackBarDate->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(FHyou, 1);
    layout->addWidget(FTrackBarDate);
    FramePaint();
}

TFrameMonthHyou::~TFrameMonthHyou()
{
    // Only the pointers are cleared. Neither object is deleted here, as this frame does not own
    // them.
    FYosanWarn = nullptr;
    FMod = nullptr;
}

// Fixes which row and column holds what. Column 0 has the categories; the sum is in column 1, or
// in column 2 for accounts, where column 1 holds the monthly change. A value of -1 means that the
// row or column does not exist, and users of FALLGoukeiRow and FYosanRituCol have to test for it
// before indexing. NormalHyouSet calls this again because the accounts-only setting can change
// between months.
void TFrameMonthHyou::FramePaint()
{
    FHimokuCol = 0;
    FDateRow = 0;
    FScheduleRow = 1;
    if (FSyuSiIdo == ssKouza) {
        FSumCol = 2;
        FYosanRituCol = -1;
        FALLGoukeiRow = KouzaOnly() ? -1 : 2;
    } else {
        FALLGoukeiRow = 2;
        FSumCol = 1;
        FYosanRituCol = FShowYosanRitu ? 2 : -1;
    }
}

bool TFrameMonthHyou::KouzaOnly() const { return FSyuSiIdo == ssKouza && FMod && FMod->ShowKouzaOnly(); }

TNode* TFrameMonthHyou::RowNodeAt(int row) const { return nodeOf(*FHyou, row); }

int TFrameMonthHyou::NodeKind(const TNode* n) { return kindOf(n); }

void TFrameMonthHyou::GetHyouTextFormat(int, int, QRect&, int&) {}

bool TFrameMonthHyou::DrawDateCell(QPainter& p, int ACol, int ARow, const QRect& rect, const QString& text,
                                   const TCellFont& font)
{
    // Returning false hands the cell on to DrawNameCell and then to the grid. That covers the
    // corner cells of the date row, which have a caption but no day.
    if (ARow != FDateRow || !DateInfoOfCol(ACol)) return false;
    // The date at the top, the holiday, closing day or weekday below it,
    // smaller: by two points when short, by one when long.
    // The name fits the room the date leaves (DateCellLines), so a long
    // holiday name in a narrow or low cell never runs over the date.
    const QString second = HyouGetText2(ACol, ARow);
    const QRect inner = rect.adjusted(1, 1, -1, -1);
    const TDateCellLines lines =
        PlaceDateCellLines(inner, font.Font, DateCellNameFont(font.Font, second), second);
    // Saved and restored around the drawing, so that the clip, font and pen set here do not carry
    // over into the next cell painted.
    p.save();
    p.setClipRect(inner);
    p.setFont(font.Font);
    p.setPen(font.Color);
    p.drawText(lines.Date, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    if (!lines.Name.isEmpty()) {
        p.setFont(lines.NameFont);
        p.drawText(lines.Name, Qt::AlignHCenter | Qt::AlignBottom | Qt::TextSingleLine, lines.NameText);
    }
    p.restore();
    return true;
}

bool TFrameMonthHyou::DrawNameCell(QPainter&, int, int, const QRect&, const QString&, const TCellFont&)
{
    return false;
}

// Searches from the first row below the fixed ones. The total row is bound to the top node as
// well, and starting here keeps that fixed row from being returned as a place for the selection.
// Gives -1 for null or for a node that is not shown, such as one inside a collapsed group.
int TFrameMonthHyou::RowOfNode(const TNode* inNode) const
{
    if (!inNode) return -1;
    for (int r = FixedRowCount(); r < FHyou->RowCount(); ++r)
        if (nodeOf(*FHyou, r) == inNode) return r;
    return -1;
}

TNode* TFrameMonthHyou::SelectedNode() const { return nodeOf(*FHyou, FHyou->Row()); }

// Lists the rows that carry category data, with their grid row numbers. The data pointers belong
// to the tree's nodes, so the methods here build the list anew and do not keep it past a layout.
std::vector<TFrameMonthHyou::TSumRow> TFrameMonthHyou::TreeRows() const
{
    std::vector<TSumRow> out;
    for (int r = FirstTreeRow(); r < FHyou->RowCount(); ++r)
        if (const THimokuData* d = dataOf(nodeOf(*FHyou, r))) out.push_back({r, d});
    return out;
}

// True for the category's own row and for the rows of groups that contain it. The amount of one
// category therefore goes into several rows, which is how the group rows get their sums without a
// separate adding pass.
bool TFrameMonthHyou::RowHolds(const THimokuData* rowData, int code) const
{
    return rowData && (rowData->Code == code || rowData->IsChild(code));
}

bool TFrameMonthHyou::IsWarned(int code) const
{
    PHimokuData d = nullptr;
    return TryGetHimokuData(code, d) && d && d->YosanWarn;
}

// Binds the grid's rows to the shown part of the category tree and reports the row of findNode, or
// -1 when there is no tree. It also empties the row-indexed arrays, so the amounts and, for
// expenditure, the budgets have to be loaded after it.
void TFrameMonthHyou::LayoutRows(TNode* findNode, int* foundRow)
{
    TTree* tree = FMod ? FMod->SyuSiIdoHimokuTree() : nullptr;
    FHyou->SetFixedRows(KouzaOnly() ? 3 : 4);
    FHyou->SetColCount(FHyouDays + FixedColCount());
    FHyou->SetFixedCols(FixedColCount());
    if (tree)
        *foundRow = SetHimokuTreeToGridFind(*FHyou, HimokuGridRows(), *tree, FSyuSiIdo, FRowOffset - 1, false,
                                            findNode);
    else
        *foundRow = -1;
    TNode* top = tree ? tree->TopNode() : nullptr;
    // A top node without data is only a holder; its first child is then the node that stands for
    // the whole tree.
    if (top && !top->Data() && top->ChildCount() > 0) top = top->Children(0);
    // With a node of its own the total row has a kind, which HyouDrawColor and the Excel export
    // use to colour and style it.
    if (FALLGoukeiRow >= 0 && top && top->Data()) FHyou->SetRowNode(FALLGoukeiRow, HimokuGridRows().Of(top));
    // Sized only now, because binding the tree settles how many rows the grid has. Both arrays are
    // indexed by grid row.
    FKurikosiArray.assign(size_t(FHyou->RowCount()), zk::Currency());
    FYosanGakuArray.assign(size_t(FHyou->RowCount()), TYosanGaku{});
}

// Shows a period and selects a date and category in it. With inAskNewRange the budgets, amounts
// and schedule are read again. When only the expansion changed, the rows are laid out again and
// refilled from the last result. Otherwise just the selection moves, which keeps stepping from
// cell to cell cheap.
void TFrameMonthHyou::NormalHyouSet(const QDate& inDate, const QDate& inStartDate, const QDate& inEndDate,
                                    TNode* inNode, bool /*inRefresh*/, bool inAskNewRange)
{
    const int notedRow = FHyou->Row();
    FStartDate = inStartDate;
    FEndDate = inEndDate;
    FHyouDays = int(inStartDate.daysTo(inEndDate)) + 1;
    FramePaint();
    // A month change reads the budgets, the sums and the schedule in one
    // read-only transaction: each transaction start costs a header write.
    std::unique_ptr<zk::db::Transaction> reads;
    if (inAskNewRange && FMod) {
        reads = std::make_unique<zk::db::Transaction>(
            FMod->DatMod().MainConnection(),
            zk::db::TransactionOptions{zk::db::Isolation::ReadCommitted, true, 0, true});
        reads->start();
    }
    // Clears FReads on any way out, including an exception from a query. It is declared after the
    // transaction and so is destroyed before it, and the member does not keep pointing at a
    // transaction that has ended.
    struct TForget {
        zk::db::Transaction*& Reads;
        ~TForget() { Reads = nullptr; }
    } forget{FReads};
    FReads = reads.get();
    // Has to come before LoadBudgets, which takes its figures from the array of the object
    // calculated here.
    if (inAskNewRange && FMod)
        CalcYosanWarnExecute(quint16(FMod->CurrentNendo()), quint16(FMod->CurrentGetudo()), FMod->SimebiShift());

    int row = -1;
    // The day information is counted as well: on the first call, or when the period's length
    // differs, FColDate does not match the day columns and the table must be built anew.
    const bool rebuild = inAskNewRange || (FMod && FMod->ExpandChanged()) || FColDate.size() != size_t(FHyouDays);
    if (FMod) FMod->SetExpandChanged(false);
    if (rebuild) {
        FHyou->SetDataDraw(false);
        FGetudoDispStr = FMod ? QStringLiteral("%1年%2月度").arg(FMod->CurrentNendo()).arg(FMod->CurrentGetudo())
                              : QString();
        FSimeBiDispStr = FMod ? QStringLiteral("(%1締め)").arg(SimebiToDayStr(FMod->SimeBi())) : QString();
        LayoutRows(inNode, &row);
        // An expansion change reuses the rows of the last query. An empty result is read again,
        // since it cannot be told apart from one that was never loaded.
        SqlDataToHyou(FRowOffset, inAskNewRange || FLastResult.empty());
        if (FSyuSiIdo == ssDeru) LoadBudgets();
        HyouKeisan(false);
        LoadDayInfo();
        if (inAskNewRange) LoadSchedule();
        SetTexts();
        // Changing the range can move the slider's value, and the signal would then move the
        // grid's column in the middle of the rebuild.
        const QSignalBlocker block(FTrackBarDate);
        FTrackBarDate->setRange(FixedColCount(), FHyou->ColCount() - 1);
        FHyou->SetDataDraw(true);
    } else {
        // The rows have not moved here, so the row the grid was on is tried first; the search
        // through the rows is needed only when another category was asked for.
        row = (notedRow >= 0 && nodeOf(*FHyou, notedRow) == inNode) ? notedRow : RowOfNode(inNode);
    }

    if (reads) reads->commit();
    FReads = nullptr;
    if (row < 0 && inNode) {
        // The nearest shown ancestor.
        for (TNode* n = inNode->Parent(); n && row < 0; n = n->Parent()) row = RowOfNode(n);
    }
    // With no row found for the node or its ancestors, the selection goes to the second row below
    // the fixed ones, or to the last row of a shorter table.
    if (row < 0) row = std::min(FixedRowCount() + 1, FHyou->RowCount() - 1);
    FCellDate = inDate;
    const int col = std::clamp(DayCol(inDate), FixedColCount(), FHyou->ColCount() - 1);
    FEventsAttached = false;
    // Detached while the position is set. Column and row move in two steps, and the handler would
    // otherwise check and report a cell in between that nobody chose.
    FHyou->OnSelectCell = nullptr;
    if (FHyou->Col() != col || FHyou->Row() != row) {
        FHyou->SetCol(col);
        FHyou->SetRow(row);
    }
    {
        const QSignalBlocker block(FTrackBarDate);
        FTrackBarDate->setValue(FHyou->Col());
    }
    // Taken back from the column, because the column was clamped to the period: with a period
    // ending on 31 January, the last column gives 31 January whatever date was asked for.
    FCellDate = FStartDate.addDays(FHyou->Col() - FixedColCount());
    FCellNode = SelectedNode();
    FHyou->OnSelectCell = [this](int c, int r, bool& can) {
        can = HyouCheckSelect(c, r);
        if (can) HyouSelectCell(c, r);
    };
    FEventsAttached = true;
    FHyou->update();
}

void TFrameMonthHyou::FitCategoryColumn()
{
    // Row captions are shown whole: the category column grows to the widest
    // caption with its indent (bold for the classification rows); it never
    // becomes narrower than it is.
    // A month change lays the same captions out again: their widths are
    // kept while the grid's font stays.
    if (FCaptionWidthFont != FHyou->font()) {
        FCaptionWidthFont = FHyou->font();
        FCaptionWidths.clear();
    }
    QFont bold = FHyou->font();
    bold.setBold(true);
    const QFontMetrics normal(FHyou->font()), heavy(bold);
    // Room for a row's picture, taken as one and a half times its width; without pictures the
    // indent is worked out with 0.
    const double w = FHyou->HasImages() ? FHyou->Images().first().deviceIndependentSize().width() * 3 / 2 : 0;
    int need = 0;
    for (int r = 0; r < FHyou->RowCount(); ++r) {
        const QString t = FHyou->GetTextData(FHimokuCol, r);
        if (t.isEmpty()) continue;
        int indent = 0;
        if (r >= FHyou->FixedRows())
            if (const auto n = FHyou->RowNode(r)) indent = FHyou->GetNodeIndent(n.get(), w);
        auto known = FCaptionWidths.constFind(t);
        // The wider of the normal and the bold width is kept, so the cached number depends on the
        // text alone and not on the kind of row it stands in.
        if (known == FCaptionWidths.constEnd())
            known = FCaptionWidths.insert(t, std::max(normal.horizontalAdvance(t), heavy.horizontalAdvance(t)));
        need = std::max(need, indent + *known + FHyou->CharOffset() + 4);
    }
    if (need > FHyou->ColWidths(FHimokuCol)) FHyou->SetColWidths(FHimokuCol, need);
}

// Writes the captions of the fixed rows and columns. It relies on FramePaint for the positions and
// on LayoutRows for the column count, and it ends with FitCategoryColumn because the captions have
// to be in place before they can be measured.
void TFrameMonthHyou::SetTexts()
{
    const int fixedCols = FixedColCount();
    FHyou->SetCells(FHimokuCol, FScheduleRow, QStringLiteral("行事"));
    FHyou->SetAlignment(FHimokuCol, FScheduleRow, taCenter);
    if (FALLGoukeiRow >= 0) {
        const QString label = FSyuSiIdo == ssIri    ? QStringLiteral("収入入金合計")
                              : FSyuSiIdo == ssDeru ? QStringLiteral("支出出金合計")
                                                    : QStringLiteral("資産負債合計");
        FHyou->SetCells(FHimokuCol, FALLGoukeiRow, label);
        FHyou->SetAlignment(FHimokuCol, FALLGoukeiRow, taCenter);
    }
    if (FSyuSiIdo == ssKouza) {
        // Two layers only where an account's debits and credits stand.
        for (int r = 0; r < FixedRowCount(); ++r) FHyou->SetRowStack(r, r == FALLGoukeiRow);
        if (KouzaOnly()) FHyou->SetRowStack(FixedRowCount() - 1, false);
        FHyou->SetCells(FHimokuCol, FDateRow, KouzaOnly() ? QString() : QStringLiteral("月度末残"));
        FHyou->SetAlignment(FHimokuCol, FDateRow, taCenter);
        FHyou->SetCells(1, FDateRow, QStringLiteral("月増減"));
        FHyou->SetAlignment(1, FDateRow, taCenter);
        FHyou->SetCells(FSumCol, FDateRow, QStringLiteral("月収支"));
    } else {
        FHyou->SetCells(FSumCol, FDateRow, QStringLiteral("費目合計"));
    }
    FHyou->SetAlignment(FSumCol, FDateRow, taCenter);
    if (FYosanRituCol >= 0) {
        FHyou->SetCells(FYosanRituCol, FDateRow, QStringLiteral("％"));
        FHyou->SetAlignment(FYosanRituCol, FDateRow, taCenter);
    }
    for (int i = 0; i < FHyouDays; ++i) {
        const QDate d = FStartDate.addDays(i);
        // Without leading zeros: the first of April reads 4/1.
        FHyou->SetCells(fixedCols + i, FDateRow, QStringLiteral("%1/%2").arg(d.month()).arg(d.day()));
        FHyou->SetAlignment(fixedCols + i, FDateRow, taCenter);
    }
    FitCategoryColumn();
}

// Builds one entry for each day column. The three groups are tested separately, so a day can be a
// public holiday and a closing day at once; a name is filled only when its group applies. Days
// without a record still get their date, which the weekday text and the weekend colours need.
void TFrameMonthHyou::LoadDayInfo()
{
    FColDate.assign(size_t(FHyouDays), TDateInfo{});
    for (int i = 0; i < FHyouDays; ++i) {
        TDateInfo& info = FColDate[size_t(i)];
        info.RecDate = FStartDate.addDays(i);
        const PHoliDayRec rec = FindHoliDayRec(info.RecDate);
        if (!rec) continue;
        const THoliDaySet& t = rec->HoliDayType;
        info.HoliDay = t.Contains(hdPublic);
        info.HolidayName = info.HoliDay ? rec->HoliDayName : QString();
        info.CloseDay = t.Contains(hdCompany) || t.Contains(hdSchool) || t.Contains(hdPersonal);
        info.CloseName = info.CloseDay ? rec->CloseName : QString();
        info.OtherDay = t.Contains(hdMemorial) || t.Contains(hdBirthday) || t.Contains(hdOther);
        info.OtherName = info.OtherDay ? rec->OtherName : QString();
    }
}

void TFrameMonthHyou::LoadSchedule()
{
    // Days without an entry do not come back from the query, so the previous month's titles and
    // marks have to be removed first.
    for (int c = FixedColCount(); c < FHyou->ColCount(); ++c) {
        FHyou->SetCells(c, FScheduleRow, QString());
        FHyou->SetObjects(c, FScheduleRow, QVariant());
    }
    if (!FMod) return;
    zk::db::Query q(FMod->DatMod().MainConnection(), FReads);
    q.setSql(QStringLiteral("SELECT RECDATE,TITLE,MARK FROM SCHEDULE"
                            " WHERE RECDATE BETWEEN :DateFrom AND :DateTo AND DELETED = False"));
    q.param(QStringLiteral("DateFrom")).setDate(FStartDate);
    q.param(QStringLiteral("DateTo")).setDate(FEndDate);
    q.open();  // an error leaves with the cursor closed by the query's owner
    while (q.next()) {
        const int col = DayCol(q.field(0).asDate());
        if (col < FixedColCount() || col >= FHyou->ColCount()) continue;
        FHyou->SetCells(col, FScheduleRow, q.field(1).asString());
        // The mark is kept as the cell's object, where CellFontColor reads it to choose the
        // title's colour; a missing mark counts as 0.
        FHyou->SetObjects(col, FScheduleRow, q.field(2).isNull() ? 0 : q.field(2).asInt());
        FHyou->SetAlignment(col, FScheduleRow, taCenter);
    }
}

// Builds the query for daily sums per category from two halves. The first takes the categories of
// the side itself, BUNRUI 1 for income and 2 otherwise. The second adds those with a BUNRUI above
// 2 that have SYUSIHANDLE set. No category can meet both conditions, so UNION ALL counts nothing
// twice. Income is matched by KASICODE, the other side by KARICODE.
void TFrameMonthHyou::BindHyouSql(zk::db::Query& q, TSyuSiIdo inSyuSiIdo, bool inTokubetuShow,
                                  bool inIncludeReseved, const QDate& inStartDate, const QDate& inEndDate)
{
    const QString code = inSyuSiIdo == ssIri ? QStringLiteral("KASICODE") : QStringLiteral("KARICODE");
    QStringList sql;
    sql << "SELECT" << "     S.RECDATE" << "   , " + code << "   , SUM(S.KINGAKU) AS KINGAKU" << "FROM"
        << "     SIWAKE S" << "          INNER JOIN HIMOKU H" << "            ON H.CODE = S." + code
        << "           AND H.BUNRUI = :BUNRUI";
    // The filter on TOKUBETU applies to the first half only; the second half is not affected by
    // inTokubetuShow.
    if (!inTokubetuShow) sql << "           AND H.TOKUBETU = False";
    sql << "WHERE" << "     S.RECDATE >= :StartDate" << " AND S.RECDATE <= :EndDate";
    if (!inIncludeReseved) sql << " AND S.RESERVED = False";
    sql << " AND S.DELETED = False" << "GROUP BY" << "     S.RECDATE" << "   , " + code << "UNION ALL";
    sql << "SELECT" << "     S.RECDATE" << "   , " + code << "   , SUM(S.KINGAKU) AS KINGAKU" << "FROM"
        << "     SIWAKE S" << "          INNER JOIN HIMOKU HS" << "            ON HS.CODE = S." + code
        << "           AND HS.BUNRUI > :BUNRUI2" << "           AND HS.SYUSIHANDLE = True" << "WHERE"
        << "     S.RECDATE >= :StartDate2" << " AND S.RECDATE <= :EndDate2" << " AND S.DELETED = False";
    if (!inIncludeReseved) sql << " AND S.RESERVED = False";
    sql << "GROUP BY" << "     S.RECDATE" << "   , " + code;
    q.setSql(sql.join(u'\n'));
    q.param(QStringLiteral("BUNRUI")).setInt(inSyuSiIdo == ssIri ? 1 : 2);
    q.param(QStringLiteral("StartDate")).setDate(inStartDate);
    q.param(QStringLiteral("EndDate")).setDate(inEndDate);
    q.param(QStringLiteral("BUNRUI2")).setInt(2);
    // The second half has parameter names of its own, so the same period is bound once more;
    // changing one pair alone would make the halves cover different days.
    q.param(QStringLiteral("StartDate2")).setDate(inStartDate);
    q.param(QStringLiteral("EndDate2")).setDate(inEndDate);
}

// Fills the old amounts from the last query, which it runs first when inOpen is set, and then
// copies them over the new ones. Edits shown but not yet saved are lost from the table unless the
// caller applies them again, for instance through AdjustmentHyouValue.
void TFrameMonthHyou::SqlDataToHyou(int /*inRowOffset*/, bool inOpen)
{
    if (inOpen && FMod) {
        zk::db::Query q(FMod->DatMod().MainConnection(), FReads);
        BindHyouSql(q, FSyuSiIdo, FTokubetuShow, FIncludeReseved, FStartDate, FEndDate);
        std::vector<TResultRow> rows;
        q.open();
        while (q.next()) rows.push_back({q.field(0).asDate(), q.field(1).asInt(), q.field(2).asCurrency()});
        // The rows are gathered in a local list and moved in at the end, so a query that fails
        // halfway leaves the last complete result in place.
        FLastResult = std::move(rows);
    }
    // Old values from the sum column and the total row on start empty.
    const int startRow = FALLGoukeiRow >= 0 ? FALLGoukeiRow : FixedRowCount() - 1;
    for (int r = startRow; r < FHyou->RowCount(); ++r)
        for (int c = FSumCol; c < FHyou->ColCount(); ++c)
            if (c != FYosanRituCol) FHyou->SetOldData(c, r, zk::Currency());
    for (auto& y : FYosanGakuArray) y.OldWarnJisseki = zk::Currency();

    const std::vector<TSumRow> rows = TreeRows();
    // Per category: its dictionary entry and the rows that hold it, found once.
    struct THolders {
        PHimokuData Data = nullptr;
        std::vector<int> Rows;
    };
    std::unordered_map<int, THolders> holders;
    auto holdersOf = [&](int code) -> const THolders& {
        // A category usually appears on many days. The dictionary lookup and the walk through the
        // rows are done for its first line, and the later lines reuse the list. An unknown code is
        // remembered too, with null data.
        auto [it, added] = holders.try_emplace(code);
        if (added) {
            if (!TryGetHimokuData(code, it->second.Data)) it->second.Data = nullptr;
            if (it->second.Data)
                for (const TSumRow& sr : rows)
                    if (RowHolds(sr.Data, code)) it->second.Rows.push_back(sr.Row);
        }
        return it->second;
    };
    const int total = FALLGoukeiRow;
    auto add = [this](int col, int row, zk::Currency v) { FHyou->SetOldData(col, row, FHyou->GetOldData(col, row) + v); };
    for (const TResultRow& res : FLastResult) {
        const THolders& h = holdersOf(res.Code);
        if (!h.Data) continue;  // a category no longer in the dictionary
        const int col = DayCol(res.RecDate);
        if (col < FixedColCount() || col >= FHyou->ColCount() || h.Rows.empty()) continue;
        // An amount of 500 in a category inside one group adds 500 to the day cell of the
        // category's row and of the group's row, and 500 to the sum column of both.
        for (int row : h.Rows) {
            add(col, row, res.Kingaku);
            add(FSumCol, row, res.Kingaku);
            if (h.Data->YosanWarn) FYosanGakuArray[size_t(row)].OldWarnJisseki += res.Kingaku;
        }
        // The total row counts a line once, however many groups hold it.
        if (total >= 0) {
            add(col, total, res.Kingaku);
            add(FSumCol, total, res.Kingaku);
            if (h.Data->YosanWarn) FYosanGakuArray[size_t(total)].OldWarnJisseki += res.Kingaku;
        }
    }
    // From here old and new agree; the new side then drifts away as differences are added.
    FHyou->CopyOldToNew(FSumCol, startRow);
    for (auto& y : FYosanGakuArray) y.NewWarnJisseki = y.OldWarnJisseki;
}

// Adds up the budgets that take part in the warning. The total row receives all of them, while the
// other rows are filled only when the percentage column is shown, as nothing else reads them. The
// figures are zeroed first, so a repeated call does not add them twice. It needs the array sized
// by LayoutRows and the result of CalcYosanWarnExecute.
void TFrameMonthHyou::LoadBudgets()
{
    for (auto& y : FYosanGakuArray) y.Yosan = zk::Currency();
    if (!FYosanWarn) return;
    const std::vector<TSumRow> rows = TreeRows();
    for (const TYosanWarnData& w : FYosanWarn->YosanWarnArray()) {
        if (!w.IncludeWarn) continue;
        if (FALLGoukeiRow >= 0) FYosanGakuArray[size_t(FALLGoukeiRow)].Yosan += w.Gaku;
        if (FYosanRituCol < 0) continue;
        for (const TSumRow& sr : rows)
            if (RowHolds(sr.Data, w.CODE)) FYosanGakuArray[size_t(sr.Row)].Yosan += w.Gaku;
    }
}

// Works out the figures that depend on the amounts and then repaints. For expenditure these are
// the percentage of each budget used and the pace sent to PaceHook; the other tables are only
// repainted.
void TFrameMonthHyou::HyouKeisan(bool inChangedOnly)
{
    if (FSyuSiIdo == ssDeru) {
        auto ratio = [this](int row) {
            const zk::Currency yosan = FYosanGakuArray[size_t(row)].Yosan;
            // A row without budget gets 0 instead of a division by zero. Otherwise 4500 spent from
            // a budget of 30000 gives 4500 * 100 / 30000 = 15.
            const zk::Currency r = yosan == zk::Currency()
                                       ? zk::Currency()
                                       : (FHyou->GetData(FSumCol, row) * 100 / yosan).rounded(0);
            FHyou->SetData(FYosanRituCol, row, r);
            // The grid leaves a zero amount blank; a row without budget shows its 0.
            if (r.isZero()) FHyou->SetCells(FYosanRituCol, row, QStringLiteral("0"));
        };
        if (FYosanRituCol >= 0) {
            for (const TSumRow& sr : TreeRows())
                if (sr.Row >= FixedRowCount()) ratio(sr.Row);
            if (FALLGoukeiRow >= 0) ratio(FALLGoukeiRow);
        }
        // The budget pace: warned spending against the budget of the days gone.
        int days = FHyouDays;
        const QDate today = QDate::currentDate();
        // Counts today as a day gone and stops at the period's length, so a past month is measured
        // against its whole budget. Before the period starts the full length is kept as well.
        if (today > FStartDate) days = std::min(int(FStartDate.daysTo(today)) + 1, FHyouDays);
        double pace = 0;
        if (FALLGoukeiRow >= 0 && FHyouDays > 0) {
            const TYosanGaku& total = FYosanGakuArray[size_t(FALLGoukeiRow)];
            // 100 means spending exactly in step. With a budget of 30000 over 30 days and 10 days
            // gone, the share so far is 10000, and warned spending of 12000 gives 120. Without a
            // budget the pace stays 0.
            if (total.Yosan > zk::Currency())
                pace = total.NewWarnJisseki.toDouble() / (total.Yosan.toDouble() * days / FHyouDays) * 100.0;
        }
        FLastPace = pace;
        if (PaceHook) PaceHook(pace);
    }
    if (inChangedOnly)
        FHyou->RefershChanged();
    else
        FHyou->update();
}

// Puts the totals of the entries being edited into the table at the day in FCellDate. On a row
// without children the overall amount goes to that category; on a group row each used entry of
// CodeGakuList goes to the row of its own code. Nothing happens when the current row has no
// category or the day lies outside the columns.
void TFrameMonthHyou::GoukeiToHyou(zk::Currency /*KariGoukei*/, zk::Currency /*KasiGoukei*/,
                                   zk::Currency KingakuGoukei, zk::Currency /*ZeiGoukei*/,
                                   const TCodeGakuArray& CodeGakuList)
{
    const int curRow = FHyou->Row();
    if (curRow < 0 || curRow >= FHyou->RowCount()) return;
    const int col = DayCol(FCellDate);
    if (col < FixedColCount() || col >= FHyou->ColCount()) return;
    const TNode* node = nodeOf(*FHyou, curRow);
    const THimokuData* chosen = dataOf(node);
    if (!chosen) return;
    const std::vector<TSumRow> rows = TreeRows();
    // One leaf cell takes the new amount; the group rows holding it, its sum
    // and the total row follow by the difference, so the table stays whole.
    auto write = [&](int code, zk::Currency value) {
        for (const TSumRow& sr : rows) {
            TNode* n = nodeOf(*FHyou, sr.Row);
            // Rows with children are passed over: their amounts are sums and change only through
            // the difference below.
            if (sr.Data->Code != code || (n && n->ChildCount() > 0)) continue;
            // When a cell goes from 1000 to 1500 the difference is 500, and it is added to the
            // category, its groups, their sum column and the total row. Adding the difference
            // leaves the share of the other categories in those sums untouched.
            const zk::Currency delta = value - FHyou->GetData(col, sr.Row);
            if (delta == zk::Currency()) return;
            for (const TSumRow& other : rows) {
                if (!RowHolds(other.Data, code)) continue;
                FHyou->SetData(col, other.Row, FHyou->GetData(col, other.Row) + delta);
                FHyou->SetData(FSumCol, other.Row, FHyou->GetData(FSumCol, other.Row) + delta);
            }
            if (FALLGoukeiRow >= 0) {
                FHyou->SetData(col, FALLGoukeiRow, FHyou->GetData(col, FALLGoukeiRow) + delta);
                FHyou->SetData(FSumCol, FALLGoukeiRow, FHyou->GetData(FSumCol, FALLGoukeiRow) + delta);
            }
            // One pass has already updated all rows holding the code. Going on to a second row of
            // the same category would at best find no difference left.
            return;
        }
    };
    if (node->ChildCount() > 0) {
        for (const TCodeGaku& cg : CodeGakuList)
            if (cg.Used) write(cg.Code, cg.KariGaku);
    } else {
        write(chosen->Code, KingakuGoukei);
    }
    HyouKeisan(true);
}

// Sets the new amounts to the old ones plus the given differences. Because it starts from the old
// values each time, calls do not pile up: with an old 1000, a difference of 200 shows 1200, and a
// later call with 300 shows 1300, not 1500. A null array leaves the table as it is.
void TFrameMonthHyou::SagakuToHyou(int /*inRowOffset*/, const THyouGakuArray* inSagakuArray)
{
    if (!inSagakuArray) return;
    const int startRow = FALLGoukeiRow >= 0 ? FALLGoukeiRow : FixedRowCount() - 1;
    FHyou->CopyOldToNew(FSumCol, startRow);
    for (auto& y : FYosanGakuArray) y.NewWarnJisseki = y.OldWarnJisseki;
    const std::vector<TSumRow> rows = TreeRows();
    for (const THyouGakuData& e : *inSagakuArray) {
        if (e.RecDate < FStartDate || e.RecDate > FEndDate) continue;
        // Expenditure is counted from the debit amount, the other tables from the credit amount,
        // matching the code column that BindHyouSql chooses for income and expenditure.
        const zk::Currency amount = FSyuSiIdo == ssDeru ? e.Gaku.KariGaku : e.Gaku.KasiGaku;
        const int col = DayCol(e.RecDate);
        for (const TSumRow& sr : rows) {
            if (!RowHolds(sr.Data, e.HimokuCode)) continue;
            FHyou->SetData(col, sr.Row, FHyou->GetData(col, sr.Row) + amount);
            FHyou->SetData(FSumCol, sr.Row, FHyou->GetData(FSumCol, sr.Row) + amount);
            if (FYosanRituCol >= 0 && sr.Data->YosanWarn) FYosanGakuArray[size_t(sr.Row)].NewWarnJisseki += amount;
        }
        // Outside the loop over the rows, so the total takes the amount once even when several
        // group rows hold the category.
        if (FALLGoukeiRow >= 0) {
            FHyou->SetData(col, FALLGoukeiRow, FHyou->GetData(col, FALLGoukeiRow) + amount);
            FHyou->SetData(FSumCol, FALLGoukeiRow, FHyou->GetData(FSumCol, FALLGoukeiRow) + amount);
            if (FSyuSiIdo == ssDeru && IsWarned(e.HimokuCode))
                FYosanGakuArray[size_t(FALLGoukeiRow)].NewWarnJisseki += amount;
        }
    }
}

void TFrameMonthHyou::AdjustmentHyouValue(const THyouGakuArray* inSagakuArray)
{
    SagakuToHyou(FRowOffset, inSagakuArray);
    HyouKeisan(false);
    FHyou->RefershChanged();
}

// Makes the amounts now shown the base for later differences. SagakuToHyou starts from the old
// values, so differences already taken in here must not be passed to it again.
void TFrameMonthHyou::CopyNewToOld()
{
    FHyou->CopyNewToOld(FSumCol, FALLGoukeiRow >= 0 ? FALLGoukeiRow : 0);
}

void TFrameMonthHyou::ClientDataSetToHyou()
{
    DoClientDataSetToHyou();
    HyouKeisan(true);
}

// Reads the amounts again for the same rows and days. Rows, budgets and captions are kept, so it
// suits a change of entries but not of the category tree; HyouRefresh covers that. Drawing is off
// in between, which hides the half-filled table.
void TFrameMonthHyou::NormalHyouSetDataOnly()
{
    FHyou->SetDataDraw(false);
    SqlDataToHyou(FRowOffset, true);
    HyouKeisan(false);
    FHyou->SetDataDraw(true);
    FHyou->update();
}

void TFrameMonthHyou::HyouRefresh()
{
    FHyou->SetDataDraw(false);
    int found = -1;
    LayoutRows(FMod ? FMod->NormalNode() : nullptr, &found);
    SqlDataToHyou(FRowOffset, true);
    // LayoutRows has just emptied the budget array, so the percentages would all come out as 0
    // without this.
    if (FSyuSiIdo == ssDeru) LoadBudgets();
    HyouKeisan(false);
    SetTexts();
    // The layout may have put another category on the current row, so the remembered node is read
    // again.
    FCellNode = SelectedNode();
    FHyou->SetDataDraw(true);
    FHyou->update();
}

void TFrameMonthHyou::Clear()
{
    // Removed before the grid is emptied, so that a change of the current cell during clearing is
    // not reported as a selection. The next NormalHyouSet attaches it again.
    FHyou->OnSelectCell = nullptr;
    FEventsAttached = false;
    FHyou->Clear();
}

void TFrameMonthHyou::CalcYosanWarnExecute(quint16 inNendo, quint16 inGatudo, int inGetudoShift)
{
    // FReads is set only while NormalHyouSet is reading; called from there, the calculation joins
    // its transaction, and at other times it is given null.
    if (FYosanWarn) FYosanWarn->CalcExecute(inNendo, inGatudo, inGetudoShift, FReads);
}

zk::Currency TFrameMonthHyou::CellData() const
{
    return FHyou->Row() < 0 ? zk::Currency() : FHyou->GetData(FHyou->Col(), FHyou->Row());
}
zk::Currency TFrameMonthHyou::CellKariData() const { return CellData(); }
zk::Currency TFrameMonthHyou::CellKasiData() const
{
    return FHyou->Row() < 0 ? zk::Currency() : FHyou->GetData2(FHyou->Col(), FHyou->Row());
}

// Shows an edited schedule entry at once in the current day's column, without reading the schedule
// again. Text and mark are stored in the same places that LoadSchedule uses, so colour and size
// follow from the same rules.
void TFrameMonthHyou::OnSchduleSdsChange(QObject*, const QString& Text, TMarkLevel MarkLevel)
{
    const int col = FHyou->Col();
    if (col < FixedColCount() || col >= FHyou->ColCount()) return;
    FHyou->SetCells(col, FScheduleRow, Text);
    FHyou->SetObjects(col, FScheduleRow, int(MarkLevel));
    FHyou->InvalidateCell(col, FScheduleRow);
}

const TDateInfo* TFrameMonthHyou::DateInfoOfCol(int col) const
{
    const int i = col - FixedColCount();
    // Null for the fixed columns, for columns past the last day and before LoadDayInfo has run.
    // The drawing methods use this to tell day columns from the rest.
    return i >= 0 && i < int(FColDate.size()) ? &FColDate[size_t(i)] : nullptr;
}

// Chooses a cell's background by a fixed order of rules: a selected cell keeps the colours it came
// with, then come the fixed cells, then the rows of kind 20, 40 and 50, and last the day cells
// with their weekend colours. An earlier rule ends the choice, so these rows look the same across
// the whole month.
void TFrameMonthHyou::HyouDrawColor(int ACol, int ARow, TGridDrawState State, TColor& FontColor, TColor& PenColor,
                                    TColor& BrushColor, TColor& /*BrushEndColor*/)
{
    if (State.testFlag(gdSelected)) return;
    const TGridColorSet& set = FHyou->GridlColor();
    auto role = [&set](GridColorRole r) { return GridColor(set, r); };
    const TNode* node = nodeOf(*FHyou, ARow);
    const int kind = kindOf(node);
    const bool odd = ARow % 2 != 0;
    if (ACol < FixedColCount() || ARow < FixedRowCount()) {
        if (ACol >= 1 && ARow >= 1 && node && kind != 20) {
            if (FSyuSiIdo == ssKouza && kind == 40)
                BrushColor = role(GridColorRole::FixBunrui);
            else if (kind == 50)
                BrushColor = role(GridColorRole::Bunrui);
            else
                BrushColor = role(odd ? GridColorRole::FixOdd : GridColorRole::FixEven);
        } else {
            BrushColor = role(GridColorRole::Fix);
        }
        return;
    }
    if (kind == 20 || kind == 40 || kind == 50) {
        BrushColor = role(kind == 20 ? GridColorRole::Fix : kind == 40 ? GridColorRole::FixBunrui : GridColorRole::Bunrui);
        PenColor = role(GridColorRole::FixGridLine);
        return;
    }
    BrushColor = role(odd ? GridColorRole::Odd : GridColorRole::Even);
    const TDateInfo* info = DateInfoOfCol(ACol);
    if (!info) return;
    const int dow = info->RecDate.dayOfWeek();
    // Tested before Saturday, so a public holiday that falls on a Saturday takes the Sunday
    // colour. Qt numbers the weekdays from Monday as 1 to Sunday as 7.
    if (info->HoliDay || dow == 7)
        BrushColor = role(odd ? GridColorRole::OddSunday : GridColorRole::EvenSunday);
    else if (dow == 6)
        BrushColor = role(odd ? GridColorRole::OddSaturday : GridColorRole::EvenSaturday);
    (void)FontColor;
}

// Gives the second line of a date cell. A public holiday's name comes before a closing day's, and
// a day with neither shows its weekday. OtherName has no part in it, so such a day shows the
// weekday too.
QString TFrameMonthHyou::HyouGetText2(int ACol, int ARow) const
{
    if (ARow != FDateRow) return {};
    const TDateInfo* info = DateInfoOfCol(ACol);
    if (!info) return {};
    if (info->HoliDay) return info->HolidayName;
    if (info->CloseDay) return info->CloseName;
    return QLocale(QLocale::Japanese).toString(info->RecDate, QStringLiteral("ddd"));
}

// Decides the font colour of the cells that have a rule of their own and returns false for the
// rest. The screen and the Excel export both ask here, so a change shows in both.
bool TFrameMonthHyou::CellFontColor(int ACol, int ARow, TColor& outColor) const
{
    const TGridColorSet& set = FHyou->GridlColor();
    if (ARow == FDateRow) {
        const TDateInfo* info = DateInfoOfCol(ACol);
        if (!info) return false;
        const int dow = info->RecDate.dayOfWeek();
        // Closing days are coloured like holidays and Sundays here, whereas the background in
        // HyouDrawColor looks only at public holidays and the weekday.
        outColor = (info->HoliDay || info->CloseDay || dow == 7) ? TColor(0x0000FF)
                   : dow == 6                                    ? TColor(0xFF0000)
                                                                 : GridColor(set, GridColorRole::FixFont);
        return true;
    }
    if (ARow == FScheduleRow && ACol >= FixedColCount()) {
        const int mark = FHyou->Objects(ACol, ARow).toInt();
        // A cell without an object converts to 0, and the clamp keeps a stored mark outside 0 to 3
        // from indexing past the colours used here.
        outColor = MarkLevelColor[size_t(std::clamp(mark, 0, 3))];
        return true;
    }
    if (ACol == FYosanRituCol && FYosanRituCol >= 0 && ARow >= FALLGoukeiRow) {
        const THimokuData* d = dataOf(nodeOf(*FHyou, ARow));
        // The total row has a warning budget of its own and counts as warned. Other rows use the
        // plain font colour only if their category is marked for the warning, and a different one
        // if not.
        const bool warned = ARow == FALLGoukeiRow || (d && d->YosanWarn);
        outColor = warned ? GridColor(set, GridColorRole::Font) : TColor(8421504);
        return true;
    }
    return false;
}

void TFrameMonthHyou::HyouDrawText(int ACol, int ARow, TCellFont& Font) const
{
    TColor c = 0;
    if (!CellFontColor(ACol, ARow, c)) return;
    Font.Color = ToQColor(c);
    // Titles of six characters or more are drawn one point smaller so that more of them fits into
    // a day's width.
    if (ARow == FScheduleRow && FHyou->Cells(ACol, ARow).size() >= 6)
        Font.Font.setPointSizeF(Font.Font.pointSizeF() - 1);
}

QString TFrameMonthHyou::ExcelHyouExecute(const QString& fileName)
{
    TCurrencyGridView view(*FHyou);
    TCurrencyGridExcelExport x;
    x.SetSheetName(FSyuSiIdo == ssIri    ? QStringLiteral("収入の月間集計表")
                   : FSyuSiIdo == ssDeru ? QStringLiteral("支出の月間集計表")
                                         : QStringLiteral("口座の月間集計表"));
    // An empty name is not passed on, and the exporter then settles the name itself; the return
    // value tells the caller which file was written.
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    x.SetGrid(1, &view);
    x.SetFixedColor(1, FHyou->FixedColor());
    x.SetRowOddColor(1, FHyou->RowOddColor());
    x.SetRowEvenColor(1, FHyou->RowEvenColor());
    x.SetHeader(FGetudoDispStr + FSimeBiDispStr);
    x.SetDecimal(FormatSettings().CurrencyDecimals == 2);
    x.OnGetCellColor = [this](TCurrencyGridExcelExport&, const ICurrencyGridView&, int col, int row, TColor& font,
                              TColor&) {
        TColor c = 0;
        // Cells without a special colour get the grid's general font colour, as the exporter needs
        // a colour for each cell it asks about.
        font = CellFontColor(col, row, c) ? c : GridColor(FHyou->GridlColor(), GridColorRole::Font);
    };
    x.OnGetCellStyle = [this](TCurrencyGridExcelExport&, const ICurrencyGridView&, int col, int row,
                              TFontStyles& styles, int& indent, TValueType&) {
        const auto node = FHyou->RowNode(row);
        if (!node) return;
        const int kind = node->NodeType();
        // Rows of kind 0 and 60 stay in normal weight and the other kinds are bold. The tree level
        // becomes an indent in the category column only, so amounts are not shifted.
        if (kind != 0 && kind != 60) styles |= fsBold;
        if (col == FHimokuCol) indent = node->Level();
    };
    x.ExportExecute();
    return x.WrittenFileName();
}

// Decides whether the user may move to a cell. Move mode is tested first because it is the one
// refusal that shows a message; the others are silent. In the accounts table only rows of kind 60
// can be chosen. OnCanSelectCell is asked last and can still refuse a cell that passed the other
// tests.
bool TFrameMonthHyou::HyouCheckSelect(int ACol, int ARow)
{
    if (!FMod) return false;
    if (FMod->MoveMode()) {
        zk::showMessage(kMoveMode);
        return false;
    }
    if (ACol < FixedColCount() || ARow < FixedRowCount()) return false;
    if (FMod->DataStyle() != dsNormal) return false;
    TNode* node = nodeOf(*FHyou, ARow);
    if (!node) return false;
    if (FSyuSiIdo == ssKouza && kindOf(node) != 60) return false;
    bool can = true;
    if (OnCanSelectCell) OnCanSelectCell(this, can);
    return can;
}

void TFrameMonthHyou::HyouSelectCell(int ACol, int ARow)
{
    FCellDate = FStartDate.addDays(ACol - FixedColCount());
    FCellNode = nodeOf(*FHyou, ARow);
    if (FMod && FMod->DataStyle() == dsNormal) {
        FMod->SetNormalNextDate(FCellDate);
        FMod->SetNormalNextNode(FCellNode);
        // The new position is only noted as the next one, together with a flag that the display
        // has to follow. Choosing the cell already shown does not raise the flag.
        if (FCellDate != FMod->NormalDate() || FCellNode != FMod->NormalNode()) FMod->SetNeedNormalSet(true);
    }
    if (OnSelectCell) OnSelectCell(this, FCellDate, FCellNode);
}

// Handles stepping past the edge of the month. Within the table the arrows are left to the grid,
// but on the first day Left notes the day before as the next date: with a period from 1 April that
// is 31 March. The flag asks for the display to be set to that date; the grid's column is not
// moved here.
void TFrameMonthHyou::HyouKeyDown(int& Key)
{
    if (!FMod) return;
    if (Key == Qt::Key_Left && FHyou->Col() == FixedColCount()) {
        FMod->SetNormalNextDate(FCellDate.addDays(-1));
        FMod->SetNeedNormalSet(true);
    } else if (Key == Qt::Key_Right && FHyou->Col() == FHyou->ColCount() - 1) {
        FMod->SetNormalNextDate(FCellDate.addDays(1));
        FMod->SetNeedNormalSet(true);
    }
}

// The table takes no input, so a typed digit brings a hint to use the detail list. True tells
// eventFilter to swallow the key.
bool TFrameMonthHyou::HyouKeyPress(QChar Key)
{
    if (!Key.isDigit()) return false;
    zk::showMessage(kInputRight);
    return true;
}

// FMod is asked first and can refuse, which stops the expansion, since the layout that follows
// replaces the rows. Without FMod the change is allowed.
bool TFrameMonthHyou::HyouExpandChanging() { return !FMod || FMod->CheckPostApplyAndFrush(); }

void TFrameMonthHyou::HyouExpandChange(TNode* node)
{
    // Passed on only for kinds 20, 30, 40 and 50 with children below them; for other rows there is
    // nothing to lay out again.
    const int kind = kindOf(node);
    if (node && (kind == 20 || kind == 30 || kind == 40 || kind == 50) && node->ChildCount() > 0 && OnExpandChange)
        OnExpandChange(this, FCellDate, node);
}

void TFrameMonthHyou::TrackBarDatePropertiesChange(int position)
{
    // Moving the column can lead back to the slider through the selection handlers. The flag ends
    // such a nested call at once.
    if (FTrackBarFlag) return;
    FTrackBarFlag = true;
    if (!FMod || FMod->CheckPostApplyAndFrush()) {
        FHyou->SetCol(position);
    } else {
        const QSignalBlocker block(FTrackBarDate);
        // FMod refused to leave the current entry, so the slider goes back to the column the grid
        // is still on. The signal is blocked, as this is not a move by the user.
        FTrackBarDate->setValue(FHyou->Col());
    }
    FTrackBarFlag = false;
}

// Tells the table from which x position something lies over it. The current day is brought into
// view at once, since it may just have been covered.
void TFrameMonthHyou::SetCoveredFrom(int x)
{
    FCoveredFrom = x;
    KeepCurrentColInSight();
}

void TFrameMonthHyou::KeepCurrentColInSight()
{
    const int col = FHyou->Col();
    if (col < FixedColCount() || col >= FHyou->ColCount() || FDateRow >= FHyou->RowCount()) return;
    // The visible part ends at the viewport's edge or where the cover begins, whichever comes
    // first.
    const int limit = std::min(FHyou->viewport()->width(), FCoveredFrom);
    if (col < FHyou->LeftCol()) FHyou->SetLeftCol(col);
    // Scrolls by whole days until the column ends before the covered part,
    // or is the first day shown. The date row is always in view.
    const auto hidden = [&] {
        const QRect r = FHyou->CellRect(col, FDateRow);
        // An empty rectangle means that the column is not laid out on screen at all, which counts
        // as hidden just like one reaching into the covered part.
        return r.isEmpty() || r.right() >= limit;
    };
    while (FHyou->LeftCol() < col && hidden()) {
        const int before = FHyou->LeftCol();
        FHyou->SetLeftCol(before + 1);
        // The grid may be unable to scroll any further; without this test the loop would then run
        // for ever.
        if (FHyou->LeftCol() == before) break;
    }
}

bool TFrameMonthHyou::eventFilter(QObject* watched, QEvent* event)
{
    // The table lays out its cells for the new size only as it handles the
    // resize itself, after this filter: the chosen day is looked at then.
    if (watched == FHyou && event->type() == QEvent::Resize)
        QMetaObject::invokeMethod(this, [this] { KeepCurrentColInSight(); }, Qt::QueuedConnection);
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (watched == FHyou && !k->text().isEmpty() && HyouKeyPress(k->text().at(0))) return true;
        if (watched == FTrackBarDate && (k->key() == Qt::Key_Up || k->key() == Qt::Key_Down)) {
            // Up and Down on the slider move the table's row, while Left and Right stay with the
            // slider and change the day. The keys are swallowed at the first and last row too, so
            // they do not change the slider's value there.
            const int row = FHyou->Row() + (k->key() == Qt::Key_Up ? -1 : 1);
            if (row >= FixedRowCount() && row < FHyou->RowCount()) FHyou->SetRow(row);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

namespace {

const QString kDefaultColWidth = QStringLiteral("HyouDefaultColWidth");
const QString kDefaultRowHeight = QStringLiteral("HyouDefaultRowHeight");
QString colKey(int i) { return QStringLiteral("HyouColWidth%1").arg(i); }
QString rowKey(int i) { return QStringLiteral("HyouRowHeight%1").arg(i); }
// The cast cuts towards zero, so half is added away from zero first: 2.5 gives 3 and -2.5 gives
// -3.
int roundHalfAway(double v) { return int(v < 0 ? v - 0.5 : v + 0.5); }

}  // namespace

// Derives the table's sizes from its font and saves them at once, replacing the stored ones. With
// a font height of 14 the unit is 21: ordinary rows get 21, or 42 for accounts with their two
// layers, the date row gets 38 (21 * 1.8 = 37.8) and the schedule row 23.
void TFrameMonthHyou::DoSetSizeByFont()
{
    const QFontMetrics fm(FHyou->font());
    const int imageWidth = FHyou->HasImages() ? FHyou->Images().first().width() : 0;
    const int unit = roundHalfAway(fm.height() * 1.5);
    const int tenDigits = fm.horizontalAdvance(QStringLiteral("1234567890"));
    FHyou->SetDefaultColWidth(fm.horizontalAdvance(QStringLiteral("123456789")) + 2);
    FHyou->SetDefaultRowHeight(FSyuSiIdo == ssKouza ? 2 * unit : unit);
    FHyou->SetColWidths(FHimokuCol, fm.horizontalAdvance(QStringLiteral("水道、光熱費費")) + imageWidth);
    FHyou->SetColWidths(1, tenDigits);
    if (FSyuSiIdo == ssKouza)
        FHyou->SetColWidths(2, tenDigits);
    else if (FYosanRituCol == 2)
        FHyou->SetColWidths(2, fm.horizontalAdvance(QStringLiteral("1234")));
    for (int r = 0; r < FixedRowCount(); ++r) FHyou->SetRowHeights(r, FHyou->DefaultRowHeight());
    FHyou->SetRowHeights(FDateRow, roundHalfAway(unit * 1.8));
    FHyou->SetRowHeights(FScheduleRow, unit + 2);
    SaveSize();
}

// Stores the sizes under this table's section. The day columns share one width and the category
// rows one height, each taken from the first of its kind, while the fixed columns and rows are
// stored one by one. Without such a column or row the grid's default is stored.
void TFrameMonthHyou::SaveSize()
{
    TMyRegistryIniFile& s = TCommonForm::FormSettings();
    const int firstDay = FixedColCount();
    const int firstRow = FixedRowCount();
    s.WriteInteger(FIniSection, kDefaultColWidth,
                   firstDay < FHyou->ColCount() ? FHyou->ColWidths(firstDay) : FHyou->DefaultColWidth());
    s.WriteInteger(FIniSection, kDefaultRowHeight,
                   firstRow < FHyou->RowCount() ? FHyou->RowHeights(firstRow) : FHyou->DefaultRowHeight());
    for (int i = 0; i < FHyou->FixedCols(); ++i) s.WriteInteger(FIniSection, colKey(i), FHyou->ColWidths(i));
    for (int i = 0; i < FHyou->FixedRows(); ++i) s.WriteInteger(FIniSection, rowKey(i), FHyou->RowHeights(i));
}

void TFrameMonthHyou::HyouChangeSize() { SaveSize(); }

// Restores the sizes that SaveSize wrote. A missing entry falls back to the present size, and
// small values are raised: columns to 20, rows to the font's height, and the default row height to
// twice that for accounts, so that both layers stay readable.
void TFrameMonthHyou::LoadSize()
{
    TMyRegistryIniFile& s = TCommonForm::FormSettings();
    const int minHeight = QFontMetrics(FHyou->font()).height();
    const int minDefaultHeight = FSyuSiIdo == ssKouza ? 2 * minHeight : minHeight;
    const int firstDay = FixedColCount();
    const int firstRow = FixedRowCount();
    const int colWidth = std::max(20, s.ReadInteger(FIniSection, kDefaultColWidth,
                                                    firstDay < FHyou->ColCount() ? FHyou->ColWidths(firstDay)
                                                                                 : FHyou->DefaultColWidth()));
    const int rowHeight =
        std::max(minDefaultHeight, s.ReadInteger(FIniSection, kDefaultRowHeight,
                                                 firstRow < FHyou->RowCount() ? FHyou->RowHeights(firstRow)
                                                                              : FHyou->DefaultRowHeight()));
    // All values are read before the first one is set, because the fallbacks are the grid's
    // present sizes and would change along the way. The individual sizes are then set after the
    // defaults so that they have the last word.
    std::vector<int> widths, heights;
    for (int i = 0; i < FHyou->FixedCols(); ++i)
        widths.push_back(std::max(20, s.ReadInteger(FIniSection, colKey(i), FHyou->ColWidths(i))));
    for (int i = 0; i < FHyou->FixedRows(); ++i)
        heights.push_back(std::max(minHeight, s.ReadInteger(FIniSection, rowKey(i), FHyou->RowHeights(i))));
    FHyou->SetDefaultColWidth(colWidth);
    FHyou->SetDefaultRowHeight(rowHeight);
    for (int i = 0; i < int(widths.size()); ++i) FHyou->SetColWidths(i, widths[size_t(i)]);
    for (int i = 0; i < int(heights.size()); ++i) FHyou->SetRowHeights(i, heights[size_t(i)]);
}

// Picks the class for the kind of table: this one serves income and expenditure, and anything else
// gets the account table. Callers should create frames through here, as the account rows need the
// behaviour of the derived class. The new frame belongs to AOwner, its Qt parent.
TFrameMonthHyou* TFrameMonthHyou::CreateFrameHyou(QWidget* AOwner, TSyuSiIdo inSyuSiIdo,
                                                  TMeisaiDatMod* inMeisaiDatMod)
{
    if (inSyuSiIdo == ssIri || inSyuSiIdo == ssDeru) return new TFrameMonthHyou(AOwner, inSyuSiIdo, inMeisaiDatMod);
    return new TFrameMonthKouzaHyou(AOwner, inMeisaiDatMod);
}
