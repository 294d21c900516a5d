/*
 * Turns an on-screen data grid or grid view into a paged report. Setting a target collects the
 * columns, counts the records and runs CalcItemSzie, which fits rows and columns to the paper. For
 * each page BuildPage first reads the texts into a TPageContent, moving the record position
 * forward, and drawPage then paints that content without touching the records. The position is the
 * dataset's cursor or, without a dataset, FRecordIndex, so a page starts wherever the previous one
 * or the caller left it.
 */
#include "FrameAutoLightRep.h"

#include "ClientDataSet.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "Field.h"

#include <QFontInfo>
#include <QPainter>

using zk::ds::TFieldType;

namespace {
bool isDateField(const TField* f)
{
    return f && (f->DataType() == TFieldType::ftDate || f->DataType() == TFieldType::ftDateTime);
}
const QColor NavyText(0x00, 0x00, 0x80);
}  // namespace

TFrameAutoLightRep::TFrameAutoLightRep(QWidget* owner) : QWidget(owner)
{
    setVisible(false);
    FRep.OnPrintPage = [this](QPainter& p, int page) { printPage(p, page); };
    // Fills the band colours and lines; until this runs the bands have no lines at all.
    SetLrRepStyle(lsLine);
}

TFrameAutoLightRep::~TFrameAutoLightRep() = default;

// Recolours the column lines, grid panel and title band only; the other bands keep the colours of
// the style. SetLrRepStyle overwrites both bands, so choose the style before the colour.
void TFrameAutoLightRep::SetLineColor(unsigned c)
{
    FLineColor = c;
    FGridPanel.Color = c;
    FTitleBand.Color = c;
}

// SetLrRepStyle puts the report's outline back to 0x800000, so this too has to come after the
// choice of style.
void TFrameAutoLightRep::SetOutLineColor(unsigned c)
{
    FOutLineColor = c;
    FRep.OutlineColor = LrColor(c);
}

// Rebuilds every band from scratch. lsBrush frames the whole report and leaves most bands open,
// while lsLine drops the outline and frames the main band instead. Only lsLine replaces
// FLineColor; lsBrush keeps the current one.
void TFrameAutoLightRep::SetLrRepStyle(TLrRepStyle style)
{
    FLrRepStyle = style;
    using L = TLrLine;
    const TLrLines none{};
    const TLrLines bottom{L::None, L::None, L::None, L::Single};
    const TLrLines all{L::Single, L::Single, L::Single, L::Single};
    FRep.OutlineColor = LrColor(0x800000);
    if (style == lsBrush) {
        FRep.Outline = all;
        FTitleBand = {0xBB7777, bottom};
        FHeadBand = {0xC08080, none};
        FTopBand = {0xC08080, none};
        FMainBand = {0xC08080, none};
        FGridRow = {0xC08080, {L::None, L::None, L::None, L::Half}};
    } else {
        FRep.Outline = none;
        FTitleBand = {0xBB7777, none};
        FHeadBand = {0xC080FF, bottom};
        FTopBand = {0xEFE7A7, bottom};
        FMainBand = {0x5E5E5E, all};
        FGridRow = {0xEFE7A7, {L::None, L::None, L::None, L::Half}};
        FLineColor = 0x9999FD;
    }
    FGridPanel = {0xC08080, {L::Single, L::None, L::None, L::Single}};
}

// A column is found later either by fieldName (dataset mode) or by viewColumn (record-index mode);
// callers pass an empty name or -1 for the one that does not apply. Placed stays at its default
// until CalcItemSzie runs.
void TFrameAutoLightRep::addColumn(const QString& caption, int width, Qt::Alignment align, const QString& fieldName,
                                   int viewColumn)
{
    TColumn c;
    c.Caption = caption;
    c.Width = width;
    c.Alignment = align;
    c.FieldName = fieldName;
    c.ViewColumn = viewColumn;
    FColumns.push_back(c);
}

void TFrameAutoLightRep::SetTargetDBGrid(TMyDBGrid* grid)
{
    FTargetDBGrid = grid;
    if (!grid || !grid->DataSource()) return;
    // QFontInfo yields a pixel size even for a font set in points. The minus sign follows the
    // report's height convention, so 12 pixels become -12. CalcItemSzie sizes the rows from this
    // value, so it has to be set first.
    FFontHeight = -QFontInfo(grid->font()).pixelSize();
    FTargetDataSource = grid->DataSource();
    FTargetDataSet = FTargetDataSource->DataSet();
    // A missing or closed dataset counts as zero records.
    FRecordCount = FTargetDataSet && FTargetDataSet->Active() ? FTargetDataSet->RecordCount() : 0;
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        TDBGridColumn& col = grid->Columns(i);
        TField* f = col.Field();
        // A column without a field adds no report column.
        if (!col.Visible() || !f) continue;
        const QString caption = col.TitleCaption().isEmpty() ? f->DisplayLabel() : col.TitleCaption();
        addColumn(caption, col.Width(), f->IsNumeric() ? Qt::AlignRight : Qt::AlignLeft, f->FieldName(), -1);
    }
    FAutoSize = true;
    CalcItemSzie();
    // CalcItemSzie refreshes the page count only when it is already 0 or more. It starts at -1, so
    // the first target has to set it here.
    FPageCount = LrpPageCount(FRecordCount, FBody.GridRows);
}

void TFrameAutoLightRep::SetTargetGridView(IGridTableView* view)
{
    FTargetGridView = view;
    if (!view) return;
    zk::ds::TClientDataSet* ds = view->DataSet();
    // With an open dataset the columns are bound by field name, and a view column whose field is
    // not found is dropped. Otherwise the view itself supplies count, alignment and texts, and
    // each column keeps its view index.
    if (ds && ds->Active()) {
        FTargetDataSet = ds;
        FRecordCount = ds->RecordCount();
        for (int i = 0; i < view->ColumnCount(); ++i) {
            TField* f = ds->FindField(view->ColumnFieldName(i));
            if (!f) continue;
            const QString caption = view->ColumnCaption(i).isEmpty() ? f->DisplayLabel() : view->ColumnCaption(i);
            addColumn(caption, view->ColumnWidth(i), f->IsNumeric() ? Qt::AlignRight : Qt::AlignLeft, f->FieldName(), -1);
        }
    } else {
        FRecordCount = view->RecordCount();
        for (int i = 0; i < view->ColumnCount(); ++i)
            addColumn(view->ColumnCaption(i), view->ColumnWidth(i), view->ColumnAlignment(i), {}, i);
    }
    FAutoSize = true;
    CalcItemSzie();
    FPageCount = LrpPageCount(FRecordCount, FBody.GridRows);
}

void TFrameAutoLightRep::First()
{
    if (FTargetDataSet)
        FTargetDataSet->First();
    else
        FRecordIndex = 0;
}

// Has to run again after a change of font height, comment field, column widths or paper, because
// the setters only store their values.
void TFrameAutoLightRep::CalcItemSzie()
{
    // A comment field is what asks for the carried-forward row; a sum field alone does not reserve
    // one.
    FBody = CalcLrpBody(FRep.Height(), FRep.MarginTop, FRep.MarginBottom, FooterHeight, TitleHeight, FFontHeight,
                        FCommentField != nullptr);
    std::vector<int> widths;
    for (const TColumn& c : FColumns) widths.push_back(c.Width);
    const std::vector<TLrpColumn> placed = LayoutLrpColumns(widths, FRep.Body().width(), FAutoSize);
    for (size_t i = 0; i < FColumns.size(); ++i) FColumns[i].Placed = placed[i];
    // Once a target is set, the pages follow the rows that fit.
    if (FPageCount >= 0) FPageCount = LrpPageCount(FRecordCount, FBody.GridRows);
}

// A closed or empty dataset counts as finished, so BuildPage then yields ruled rows without text.
bool TFrameAutoLightRep::atEnd() const
{
    if (FTargetDataSet) return !FTargetDataSet->Active() || FTargetDataSet->Eof() || FTargetDataSet->IsEmpty();
    return FRecordIndex >= FRecordCount;
}

void TFrameAutoLightRep::nextRecord()
{
    if (FTargetDataSet) {
        // Stops one past the last record: with 20 records the index ends at 20, which is what
        // atEnd tests for.
        if (!FTargetDataSet->Eof()) FTargetDataSet->Next();
    } else if (FRecordIndex < FRecordCount) {
        ++FRecordIndex;
    }
}

// Takes the sum field's text from the record just before the current one, which is the last record
// of the preceding page. It has to step the cursor back to read it, although the method is const.
// Without a dataset, or with either field unset, the result is empty.
TFrameAutoLightRep::TCarried TFrameAutoLightRep::CarriedForward() const
{
    TCarried c;
    zk::ds::TClientDataSet* ds = FTargetDataSet;
    if (!ds || !ds->Active() || !FSumField || !FCommentField || ds->IsEmpty()) return c;
    // Past the last record the page shows nothing before it either.
    const int recNo = ds->Eof() ? ds->RecordCount() + 1 : ds->RecNo();
    // On the first record nothing precedes the page. At the end of the data recNo is the count
    // plus one, for example 21 for 20 records, so the method goes on and Last() picks record 20.
    if (recNo <= 1) return c;
    const zk::ds::TBookmark mark = ds->GetBookmark();
    ds->DisableControls();
    try {
        if (ds->Eof())
            ds->Last();
        else
            ds->Prior();
        c.Comment = LrpCarriedForwardText;
        c.Sum = FSumField->DisplayText();
        // A null or non-numeric sum is never marked negative, so it prints in black.
        c.Negative = FSumField->IsNumeric() && !FSumField->IsNull() && FSumField->AsCurrency() < zk::Currency();
        // BuildPage reads its rows from the current record right after this call, so the step back
        // must be undone.
        if (ds->BookmarkValid(mark)) ds->GotoBookmark(mark);
    } catch (...) {
        // Both ways out re-enable the controls, so every DisableControls has its counterpart even
        // when reading a field throws.
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    return c;
}

// Call it once per cell and in row order: the date rule changes FCurrentText, so a second call for
// the same date cell returns an empty text. A column index out of range throws through at().
QString TFrameAutoLightRep::DataItemGetText(int column, QColor& color)
{
    color = Qt::black;
    const TColumn& col = FColumns.at(size_t(column));
    if (!FTargetDataSet) {
        if (FRecordIndex < 0 || FRecordIndex >= FRecordCount || !FTargetGridView) return {};
        return FTargetGridView->DisplayText(FRecordIndex, col.ViewColumn);
    }
    TField* f = FTargetDataSet->FindField(col.FieldName);
    if (!f) return {};
    QString text = f->DisplayText();
    if (isDateField(f) && !f->IsNull()) {
        const QDate day = f->AsDateTime().date();
        const int dow = day.dayOfWeek();
        // Qt numbers the days from Monday 1 to Sunday 7, so Sunday is red and Saturday blue. The
        // holiday check comes afterwards, so a holiday on a Saturday turns red.
        color = dow == 7 ? QColor(Qt::red) : dow == 6 ? QColor(Qt::blue) : QColor(Qt::black);
        if (color != QColor(Qt::red) && IsPublicHoliday && IsPublicHoliday(day)) color = Qt::red;
    } else if (f->DataType() == TFieldType::ftCurrency) {
        color = !f->IsNull() && f->AsCurrency() < zk::Currency() ? QColor(Qt::red) : QColor(Qt::black);
    }
    // Three records of the same day in the first column print the date, then two blanks. Date
    // fields in other columns print on every row.
    if (column == 0 && isDateField(f)) {
        // A date prints once per run of equal dates on a page.
        if (text == FCurrentText)
            text.clear();
        else
            FCurrentText = text;
    }
    return text;
}

TFrameAutoLightRep::TPageContent TFrameAutoLightRep::BuildPage(int page)
{
    TPageContent c;
    FCurrentGyo = 0;
    // Forgets the last date of the previous page, so the first row prints its date even when the
    // run continues.
    FCurrentText.clear();
    // Has to come before the row loop, which moves the cursor away from the page's first record.
    if (FBody.TopHeight > 0) c.Carried = CarriedForward();
    for (int row = 0; row < FBody.GridRows; ++row) {
        TPageRow r;
        r.TopLineSingle = LrpRowTopLineSingle(FCurrentGyo);
        ++FCurrentGyo;
        // Rows after the last record are still added, without cells, so the ruled table fills the
        // page.
        r.LineOnly = atEnd();
        if (!r.LineOnly) {
            for (size_t i = 0; i < FColumns.size(); ++i) {
                TPageCell cell;
                cell.Text = DataItemGetText(int(i), cell.Color);
                r.Cells.push_back(cell);
            }
            // Advances only after all columns are read, because they share one current record.
            nextRecord();
        }
        c.Rows.push_back(std::move(r));
    }
    c.PageText = LrpPageText(page, FPageCount);
    c.DateText = LrpPrintDateText(Today());
    // A title set by the caller wins over the composed one.
    c.BottomTitle = ItBottomTitle.isEmpty() ? LrpBottomTitle(ItNenGetudo, ItTitle) : ItBottomTitle;
    return c;
}

void TFrameAutoLightRep::printPage(QPainter& p, int page) { drawPage(p, BuildPage(page)); }

void TFrameAutoLightRep::drawPage(QPainter& p, const TPageContent& content)
{
    const QRect body = FRep.Body();
    const int x0 = body.left(), w = body.width();
    int y = body.top();
    const QFont font = LrFont(FFontHeight);
    const int h = FBody.RowHeight;

    // Title band.
    const QRectF title(x0, y, w, TitleHeight);
    LrDrawText(p, QRectF(x0, y, w, 30), ItTitle, Qt::AlignHCenter, LrFont(-18), Qt::black, 0, Qt::AlignVCenter, true);
    LrDrawLines(p, QRectF(x0, y, w, 30), {TLrLine::None, TLrLine::None, TLrLine::None, TLrLine::Half}, Qt::black);
    LrDrawText(p, QRectF(x0, y + 30, w / 2, 24), ItNenGetudo, Qt::AlignLeft, LrFont(-15), Qt::black, 0, Qt::AlignBottom);
    LrDrawText(p, QRectF(x0 + w / 2, y + 30, w / 2, 12), ItSubTitle, Qt::AlignRight, LrFont(-15), Qt::black, 0);
    LrDrawText(p, QRectF(x0 + w / 2, y + 40, w / 2, 14), ItKikan, Qt::AlignRight, LrFont(-12), Qt::black, 0, Qt::AlignBottom);
    LrDrawLines(p, title, FTitleBand.Lines, LrColor(FTitleBand.Color));
    y += TitleHeight;

    // Body: headings, carried-forward row, grid panel.
    const QRectF main(x0, y, w, FBody.BodyHeight);
    const bool brush = FLrRepStyle == lsBrush;
    // The line style separates columns with half lines, the brush style by shading alone.
    const TLrLines cellLines{brush ? TLrLine::None : TLrLine::Half, TLrLine::None, TLrLine::None, TLrLine::None};
    // Shades columns 0, 2, 4 and so on. It is called before the text and lines of a cell, which
    // the fill would otherwise cover.
    auto fillEven = [&](size_t i, const QRectF& r) {
        if (brush && i % 2 == 0) p.fillRect(r, LrColor(FEvenColColor));
    };
    const int headMargin = FHeaderAlignment & Qt::AlignHCenter ? 0 : FHMargin;
    for (size_t i = 0; i < FColumns.size(); ++i) {
        const TColumn& c = FColumns[i];
        const QRectF r(x0 + c.Placed.Left, y, c.Placed.Width, FBody.HeadHeight);
        fillEven(i, r);
        LrDrawText(p, r, c.Caption, FHeaderAlignment, font, NavyText, headMargin);
        LrDrawLines(p, r, cellLines, LrColor(FLineColor));
    }
    LrDrawLines(p, QRectF(x0, y, w, FBody.HeadHeight), FHeadBand.Lines, LrColor(FHeadBand.Color));
    y += FBody.HeadHeight;

    // The same test as in BuildPage, so Carried is filled whenever this row is drawn.
    if (FBody.TopHeight > 0) {
        const TCarried& carried = content.Carried;
        for (size_t i = 0; i < FColumns.size(); ++i) {
            const TColumn& c = FColumns[i];
            const QRectF r(x0 + c.Placed.Left, y, c.Placed.Width, FBody.TopHeight);
            fillEven(i, r);
            // Columns hold names, not field pointers, hence the comparison by name. If both fields
            // are the same column, the comment wins.
            if (FCommentField && c.FieldName.compare(FCommentField->FieldName(), Qt::CaseInsensitive) == 0)
                LrDrawText(p, r, carried.Comment, Qt::AlignHCenter, font, Qt::black, 0);
            else if (FSumField && c.FieldName.compare(FSumField->FieldName(), Qt::CaseInsensitive) == 0)
                LrDrawText(p, r, carried.Sum, Qt::AlignRight, font, carried.Negative ? QColor(Qt::red) : QColor(Qt::black),
                           FHMargin);
            LrDrawLines(p, r, cellLines, LrColor(FLineColor));
        }
        LrDrawLines(p, QRectF(x0, y, w, FBody.TopHeight), FTopBand.Lines, LrColor(FTopBand.Color));
        y += FBody.TopHeight;
    }

    const int gridTop = y;
    for (const TPageRow& row : content.Rows) {
        const QRectF rowRect(x0, y, w, h);
        for (size_t i = 0; i < FColumns.size(); ++i) {
            const TColumn& c = FColumns[i];
            const QRectF r(x0 + c.Placed.Left, y, c.Placed.Width, h);
            fillEven(i, r);
            // Line-only rows have no cells, so the size test keeps the index in range.
            if (i < row.Cells.size()) LrDrawText(p, r, row.Cells[i].Text, c.Alignment, font, row.Cells[i].Color, FHMargin);
            LrDrawLines(p, r, cellLines, LrColor(FLineColor));
        }
        // Works on a copy, because the top line changes from row to row while FGridRow holds the
        // style.
        TLrLines rowLines = FGridRow.Lines;
        rowLines.Top = row.TopLineSingle ? TLrLine::Single : TLrLine::Half;
        LrDrawLines(p, rowRect, rowLines, LrColor(FGridRow.Color));
        y += h;
    }
    // Drawn after the rows, when y has reached the bottom of the grid.
    LrDrawLines(p, QRectF(x0, gridTop, w, y - gridTop), FGridPanel.Lines, LrColor(FGridPanel.Color));
    LrDrawLines(p, main, FMainBand.Lines, LrColor(FMainBand.Color));

    // Footer.
    const QRectF footer(x0, body.top() + TitleHeight + FBody.BodyHeight, w, FooterHeight);
    // The three footer texts share one rectangle and are kept apart only by their alignment.
    LrDrawText(p, footer, content.DateText, Qt::AlignLeft, LrFont(-9), Qt::black, 0);
    LrDrawText(p, footer, content.PageText, Qt::AlignHCenter, LrFont(-11), Qt::black, 0);
    LrDrawText(p, footer, content.BottomTitle, Qt::AlignRight, LrFont(-11), Qt::black, 0);
}
