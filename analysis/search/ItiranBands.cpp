/*
 * Builds the record of the overview list as eight bands of columns stacked in rows, and separately
 * sizes those columns in pixels. The layout is made in two passes: every column is added in a
 * fixed order, then the fields the book does not use are hidden and their neighbours stretched
 * over the freed lines. The width function runs over a finished layout and works out each width
 * from scratch, so it can be repeated when the font changes.
 */
#include "ItiranBands.h"

#include "CommonState.h"
#include "FieldDispInfo.h"

#include <algorithm>

namespace {
TBandColumn col(const char* field, int band, int row, Qt::Alignment a = Qt::AlignLeft)
{
    TBandColumn c;
    c.FieldName = QString::fromLatin1(field);
    c.Caption = GetFieldCaption(c.FieldName).trimmed();
    if (c.Caption.isEmpty()) c.Caption = c.FieldName;
    c.Band = band;
    c.Row = row;
    c.Alignment = a;
    return c;
}
}  // namespace

// No column is left out here whatever the book uses; unused ones are only hidden further down. The
// positions in Columns are therefore the same for every book.
TBandLayout ItiranBandLayout(const TUseField& u, bool kouzaUse)
{
    TBandLayout l;
    l.Bands.resize(8);
    l.Bands[0].Fixed = true;
    TBandColumn date = col("RECDATE", 0, 0);
    date.Lines = 2;  // the holiday's name goes on its second line
    date.Merged = true;
    l.Columns.push_back(date);
    TBandColumn kari = col("KARICODE", 1, 0);
    kari.RightLineTop = 12;
    l.Columns.push_back(kari);
    TBandColumn arrow;
    // The arrow has no field name. ItiranBandWidths goes by that to measure the caption instead of
    // asking for a field's width.
    arrow.Caption = arrow.Text = QStringLiteral("←");
    arrow.Band = 1;
    arrow.Alignment = Qt::AlignHCenter;
    arrow.Width = 24;
    arrow.RightLineTop = 12;
    l.Columns.push_back(arrow);
    l.Columns.push_back(col("KASICODE", 1, 0));
    l.Columns.push_back(col("BIKOU", 1, 1));
    l.Columns.push_back(col("HINMEINAME", 2, 0));
    l.Columns.push_back(col("KINGAKU", 2, 1, Qt::AlignRight));
    l.Columns.push_back(col("QUANTITY", 3, 0, Qt::AlignRight));
    l.Columns.push_back(col("ZEIATUKAI", 3, 1, Qt::AlignHCenter));
    l.Columns.push_back(col("ZEIRITU", 3, 1, Qt::AlignRight));
    l.Columns.push_back(col("SHOPNAME", 4, 0));
    l.Columns.push_back(col("PERSONNAME", 4, 1));
    l.Columns.push_back(col("ORIGIN", 5, 0));
    l.Columns.push_back(col("STYLE", 5, 1));
    l.Columns.push_back(col("PAYKIND", 6, 0));
    TBandColumn credit = col("CREDITGETUDO", 6, 1);
    credit.RightLineTop = 12;
    l.Columns.push_back(credit);
    l.Columns.push_back(col("PAYGETUDO", 6, 1));
    TBandColumn reserved = col("RESERVED", 7, 1, Qt::AlignHCenter);
    reserved.RightLineTop = 12;
    l.Columns.push_back(reserved);
    l.Columns.push_back(col("FIXED", 7, 2, Qt::AlignHCenter));

    l.SetVisible(QStringLiteral("QUANTITY"), u.Quantity);
    l.SetVisible(QStringLiteral("SHOPNAME"), u.Shop);
    l.SetVisible(QStringLiteral("PERSONNAME"), u.Person);
    l.SetVisible(QStringLiteral("BIKOU"), u.Bikou);
    l.SetVisible(QStringLiteral("ZEIRITU"), u.Tax);
    l.SetVisible(QStringLiteral("ZEIATUKAI"), u.Zeiatukai);
    // The categories fill the band's height when no note goes below them.
    const int categoryLines = u.Bikou ? 1 : 2;
    l.SetLines(QStringLiteral("KARICODE"), categoryLines);
    // With no field name to look up, the arrow is reached by position: date 0, KARICODE 1, arrow
    // 2. A column added ahead of it must move this index.
    l.Columns[2].Lines = categoryLines;
    l.SetLines(QStringLiteral("KASICODE"), categoryLines);
    l.Bands[3].Visible = u.Quantity || u.Zeiatukai || u.Tax;
    // Quantity sits on the upper row and the tax columns on the lower. Whichever side is left
    // alone takes both lines: with only Tax in use, ZEIRITU gets 2. With neither in use the band
    // is hidden, so the line counts do not show.
    if (u.Quantity && !(u.Zeiatukai || u.Tax)) {
        l.SetLines(QStringLiteral("QUANTITY"), 2);
    } else if (!u.Quantity) {
        l.SetLines(QStringLiteral("ZEIATUKAI"), 2);
        l.SetLines(QStringLiteral("ZEIRITU"), 2);
    }
    if (TBandColumn* z = l.Find(QStringLiteral("ZEIATUKAI"))) z->RightLineTop = u.Tax ? 12 : 0;
    l.Bands[4].Visible = u.Shop || u.Person;
    // True when exactly one of the two is in use. Both columns get two lines, but the hidden one
    // does not show.
    if (u.Shop != u.Person) {
        l.SetLines(QStringLiteral("SHOPNAME"), 2);
        l.SetLines(QStringLiteral("PERSONNAME"), 2);
    }
    l.Bands[6].Visible = kouzaUse;
    return l;
}

void ItiranBandWidths(TBandLayout& l, const QFontMetrics& m)
{
    for (TBandColumn& c : l.Columns) {
        if (c.FieldName.isEmpty()) {
            c.Width = m.horizontalAdvance(c.Caption + u' ') + 8;
            continue;
        }
        int w = CalcFieldColumnWidth(c.FieldName, 1, m);
        // A negative result stands for no width from the field, so the caption decides.
        if (w < 0) w = m.horizontalAdvance(c.Caption + u' ');
        const QString f = c.FieldName;
        // The cast drops the fraction: a width of 57 becomes 68 here (68.4) and 79 for the item
        // (79.8).
        if (f == u"KARICODE" || f == u"KASICODE" || f == u"SHOPNAME" || f == u"PERSONNAME" || f == u"CREDITGETUDO" ||
            f == u"PAYGETUDO")
            w = int(w * 1.2);
        else if (f == u"HINMEINAME")
            w = int(w * 1.4);
        c.Width = w;
    }
    // The date column holds the weekday too.
    if (TBandColumn* d = l.Find(QStringLiteral("RECDATE")))
        d->Width = std::max(d->Width, m.horizontalAdvance(QStringLiteral("88.88.88 (木) ")) + 8);
}
