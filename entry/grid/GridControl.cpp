/*
 * Colours and paints the cells, column titles, band headers and indicator of a journal-line grid.
 * A cell's colours come in two steps: its value, type and RESERVED flag go to GridGetContentStyle,
 * and LineStateLook turns the returned role into optional colours. Header drawing is hung on the
 * grid and the band row as callbacks by SetDrawEvent and taken off by ClearDrawEvent;
 * SetGridLookAndFeel calls these by skin choice and then sets the grid's colours. The cell
 * functions ask the grid for its drawing row, so they have an effect only while a cell is being
 * drawn.
 */
#include "GridControl.h"

#include "MeisaiBandHeader.h"

#include "BandedGrid.h"
#include "ClientDataSet.h"
#include "DataUtilityHoliday.h"
#include "Field.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionHeader>

TLineCellLook LineStateLook(TGridStyleRole role)
{
    const TLineGridLook& l = LineGridLook();
    using R = TGridStyleRole;
    switch (role) {
    case R::OtherMode: return l.OtherMode;
    case R::OtherModeBlue: return l.OtherModeBlue;
    case R::OtherModeRed: return l.OtherModeRed;
    case R::Reserved: return l.Reserved;
    case R::ReservedBlue: return l.ReservedBlue;
    case R::ReservedRed: return l.ReservedRed;
    case R::FixedText: return l.FixedText;
    case R::FixedTextBlue: return l.FixedTextBlue;
    case R::FixedTextRed: return l.FixedTextRed;
    case R::BlueFont: return l.BlueFont;
    case R::RedFont: return l.RedFont;
    case R::None:
    case R::Unchanged: break;
    }
    // None and Unchanged end here with both colours unset, which callers test before they touch
    // brush or pen.
    return {};
}

TGridStyleRole GridGetReservedContentStyle(TMyDBGrid& grid, TDBGridColumn& column)
{
    zk::ds::TClientDataSet* ds = grid.DataSet();
    zk::ds::TField* f = column.Field();
    const int row = grid.DrawingRow();
    // A closed dataset, a column without a field or a call outside drawing (row below 0) gives a
    // role without colours.
    if (!ds || !ds->Active() || !f || row < 0) return TGridStyleRole::Unchanged;
    TContentCell cell;
    cell.Value = ds->DisplayValue(row, *f);
    cell.Type = f->DataType();
    // Without a RESERVED field the flag stays unset, and GridGetContentStyle treats unset like
    // false.
    if (zk::ds::TField* r = ds->FindField(QStringLiteral("RESERVED"))) cell.Reserved = ds->DisplayValue(row, *r);
    // A day with no holiday record, or with a record that lacks hdPublic, is not a public holiday
    // here; the weekday rule then decides its colour.
    return GridGetContentStyle(cell, [](const QDate& d) {
        PHoliDayRec h = FindHoliDayRec(d);
        return h && h->HoliDayType.Contains(hdPublic);
    });
}

void DrawReservedContentCell(TMyDBGrid& grid, QPainter& p, const QRect& rect, int column, TDBGridColumn& c,
                             TGridDrawState state)
{
    const bool merged = c.FieldName() == QLatin1String("RECDATE");
    TBandCellStyle style;
    // For a selected cell outside RECDATE the style stays empty, so the check further down returns
    // before anything is painted over the selection.
    if (merged || !(state & gdSelected)) {
        const TLineCellLook look = LineStateLook(GridGetReservedContentStyle(grid, c));
        if (look.Back) style.Background = ToQColor(*look.Back);
        if (look.Text) style.FontColor = ToQColor(*look.Text);
    }
    if (merged) {
        DrawMergedCell(grid, p, rect, c, style);
        return;
    }
    if (!style.Background && !style.FontColor) return;
    if (style.Background) p.setBrush(*style.Background);
    if (style.FontColor) p.setPen(*style.FontColor);
    // With only a font colour set, this fills with the brush the painter came with. The fill is
    // still needed: it wipes the text already drawn, so the second drawing does not lie over the
    // first.
    p.fillRect(rect, p.brush());
    grid.DefaultDrawColumnCell(p, rect, column, c, {}, 0);
}

void TcxGridControl::DrawHeaderBackground(QPainter& p, const QRect& r, THeaderCellState state, const QWidget* styled)
{
    if (state != THeaderCellState::Normal && styled) {
        QStyleOptionHeader opt;
        opt.initFrom(styled);
        opt.rect = r;
        opt.state = QStyle::State_Enabled | QStyle::State_Raised | QStyle::State_Horizontal;
        // Pressed keeps the mouse-over flag and adds the sunken one.
        if (state == THeaderCellState::Hot) opt.state |= QStyle::State_MouseOver;
        else opt.state |= QStyle::State_Sunken | QStyle::State_MouseOver;
        opt.text.clear();
        styled->style()->drawControl(QStyle::CE_HeaderSection, &opt, &p, styled);
        return;
    }
    const TLineGridLook& look = LineGridLook();
    p.fillRect(r, ToQColor(look.HeaderFill));
    // For a cell at x 10 and 50 wide the frame lines run at x 9 and x 59; the next cell starts at
    // x 60 and puts its left line on 59 as well.
    p.setPen(ToQColor(look.HeaderFrame));
    p.setBrush(Qt::NoBrush);
    // One pixel outside the top and left edges, so neighbours share a line.
    p.drawRect(r.adjusted(-1, -1, -1, -1));
}

bool TcxGridControl::DrawCell(TMyDBGrid& grid, QPainter& p, const QRect& rect, int column, TDBGridColumn& col,
                              TGridDrawState state, bool ShowNull, int ModifiedIndex)
{
    zk::ds::TClientDataSet* ds = grid.DataSet();
    zk::ds::TField* f = col.Field();
    const int row = grid.DrawingRow();
    if (!ds || !ds->Active() || !f || row < 0) return false;
    bool modified = false;
    // The range check covers both -1 (no marker column) and an index past the grid's columns; in
    // either case the row counts as unmodified, as it does when the marker is null.
    if (ModifiedIndex >= 0 && ModifiedIndex < grid.ColumnCount())
        if (zk::ds::TField* m = grid.Columns(ModifiedIndex).Field()) {
            const QVariant v = ds->DisplayValue(row, *m);
            modified = !v.isNull() && v.toBool();
        }
    // The text area of the grid's own drawing: 2 pixels in from the left and the top.
    const QRect text = rect.adjusted(2, 2, -2, 0);
    // The cell's background is whatever brush the painter arrives with, so the caller has to set
    // it before calling.
    const QColor background = p.brush().color();
    if (ShowNull && ds->DisplayValue(row, *f).isNull()) {
        p.fillRect(rect, background);
        // TColor keeps blue in its high byte, so 0xFF9999 is a light blue and not a pink.
        p.setPen(modified ? ToQColor(TColor(0xFF9999)) : ToQColor(TColor(0xC0C0C0)));
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, QStringLiteral("<NULL>"));
        return true;
    }
    if (modified) p.setPen(ToQColor(clBlue));
    // Text is drawn here even on an unmodified row, because it needs wrapping; other types are
    // drawn here only when the row is modified.
    if (f->DataType() == zk::ds::TFieldType::ftString || f->DataType() == zk::ds::TFieldType::ftMemo) {
        p.fillRect(rect, background);
        p.drawText(text, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, ds->DisplayTextAt(row, *f));
        return true;
    }
    if (!modified) return false;
    // The painter goes in with the blue pen set above.
    grid.DefaultDrawColumnCell(p, rect, column, col, state, grid.FixedLuminance());
    return true;
}

void TcxGridControl::SetDrawEvent(TMyDBGrid& inGV, TMeisaiBandHeader* bands)
{
    // The callback is stored in the very grid it points to, so the pointer stays good for as long
    // as the callback sits there.
    TMyDBGrid* gv = &inGV;
    inGV.OnDrawTitle = [gv](QPainter& p, const QRect& r, int column, THeaderCellState state) {
        DrawHeaderBackground(p, r, state, gv->horizontalHeader());
        // A negative column has no title, so it gets the background alone.
        if (column < 0) return;
        const TDBGridColumn& col = gv->Columns(column);
        p.setFont(col.TitleFont());
        p.setPen(ToQColor(col.TitleFontColor()));
        const QRect t = r.adjusted(2, 0, -2, 0);
        const QString text = QFontMetrics(col.TitleFont()).elidedText(col.TitleCaption(), Qt::ElideRight, t.width());
        // Only the horizontal part of the title's alignment is used; the vertical part is masked
        // off so that it cannot clash with AlignVCenter.
        p.drawText(t, int(col.TitleAlignment() & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter | Qt::TextSingleLine,
                   text);
    };
    inGV.OnDrawIndicator = [](QPainter& p, const QRect& r, int, int image) {
        DrawHeaderBackground(p, r, THeaderCellState::Normal, nullptr);
        if (image < 0) return;
        // Apart from the negative values sorted out above, image must be a valid index into
        // IndicatorImages().
        const QPixmap& pm = IndicatorImages()[size_t(image)];
        p.drawPixmap(r.x() + (r.width() - pm.width()) / 2, r.y() + (r.height() - pm.height()) / 2, pm);
    };
    if (bands) {
        const QWidget* styled = bands;
        bands->OnDrawBand = [styled](QPainter& p, const QRect& r, const TMeisaiBand& band, THeaderCellState state) {
            DrawHeaderBackground(p, r, state, styled);
            p.setPen(styled->palette().color(QPalette::ButtonText));
            const QRect t = r.adjusted(2, 2, -2, -2);
            Qt::Alignment h = band.Alignment & Qt::AlignHorizontal_Mask;
            // A band alignment without a horizontal flag falls back to left.
            if (!h) h = Qt::AlignLeft;
            p.drawText(t, int(h | Qt::AlignVCenter | Qt::TextSingleLine),
                       styled->fontMetrics().elidedText(band.Caption, Qt::ElideRight, t.width()));
        };
        bands->update();
    }
    inGV.RepaintHeaders();
}

void TcxGridControl::ClearDrawEvent(TMyDBGrid& inGV, TMeisaiBandHeader* bands)
{
    // HasDrawEvent tests OnDrawTitle, so clearing it also turns that answer to false.
    inGV.OnDrawTitle = nullptr;
    inGV.OnDrawIndicator = nullptr;
    if (bands) {
        bands->OnDrawBand = nullptr;
        bands->update();
    }
    inGV.RepaintHeaders();
}

void TcxGridControl::SetGridLookAndFeel(TMyDBGrid& inGV, TUseSkin skin, TMeisaiBandHeader* bands)
{
    if (skin != usDefault) ClearDrawEvent(inGV, bands);
    // This must follow the clearing, since usNative passes both checks: in the other order the new
    // callbacks would be removed at once.
    if (skin == usNative) SetDrawEvent(inGV, bands);
    const TLineGridLook& look = LineGridLook();
    // Only the four selection colours differ under usSkin; background and header colour come from
    // the same two fields for every choice.
    const bool own = skin != usSkin;
    inGV.SetActiveSelectedColor(own ? look.Selection : look.SkinSelection);
    inGV.SetActiveSelectedFontColor(own ? look.SelectionText : look.SkinSelectionText);
    inGV.SetSelectedColor(own ? look.Inactive : look.SkinInactive);
    inGV.SetSelectedFontColor(own ? look.InactiveText : look.SkinInactiveText);
    inGV.SetColor(look.Background);
    inGV.SetFixedColor(look.Header);
}

void TcxGridControl::SetGridLookAndFeel(TMyDBGrid& inGV)
{
    // No band row is passed on, so its callback stays as it is.
    if (const TComMod* cm = TComMod::Instance()) SetGridLookAndFeel(inGV, cm->UseSkins());
}
