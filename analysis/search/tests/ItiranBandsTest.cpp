// The overview list's record layouts: which field sits in which band and
// row, and how many lines it takes, for the fields a book uses.
#include "ItiranBands.h"

#include "CommonState.h"
#include "FieldDispInfo.h"

#include <QFont>
#include <QFontMetrics>
#include <gtest/gtest.h>

namespace {

// Each string in bands is what Describe gives for one shown band, in order. A slash parts the
// band's rows, a comma parts fields side by side in one row, and *2 marks a field that takes both
// lines. "RESERVED / FIXED" is thus two one-line fields, one above the other.
struct LayoutCase {
    const char* name;
    TUseField use;
    bool kouza;
    QStringList bands;
};

// The six flags go in by position and are all bool, so a swapped pair still compiles and quietly
// describes another book.
TUseField Use(bool quantity, bool bikou, bool shop, bool person, bool zeiatukai, bool tax)
{
    TUseField u;
    u.Quantity = quantity;
    u.Bikou = bikou;
    u.Shop = shop;
    u.Person = person;
    u.Zeiatukai = zeiatukai;
    u.Tax = tax;
    return u;
}

const QString Date = QStringLiteral("RECDATE*2");
const QString Names = QStringLiteral("HINMEINAME / KINGAKU");
const QString Origin = QStringLiteral("ORIGIN / STYLE");
const QString Marks = QStringLiteral("RESERVED / FIXED");
// Bikou alone decides between the two category texts: with it the three category fields share the
// first line and leave the second to BIKOU, without it they take both lines.
const QString Categories1 = QStringLiteral("KARICODE,←,KASICODE / BIKOU");
const QString Categories2 = QStringLiteral("KARICODE*2,←*2,KASICODE*2");

}  // namespace

TEST(ItiranBands, EachLayoutPutsItsFieldsInTheirBandsAndRows)
{
    // An optional band that loses one of its rows gives both lines to the other, and goes away
    // when it has neither. Quantity with the tax handling gives "QUANTITY / ZEIATUKAI", quantity
    // alone "QUANTITY*2", and none of the three fields no band at all. The PAYKIND band depends
    // only on the account flag.
    const LayoutCase cases[] = {
        {"every field and accounts", Use(true, true, true, true, true, true), true,
         {Date, Categories1, Names, QStringLiteral("QUANTITY / ZEIATUKAI,ZEIRITU"),
          QStringLiteral("SHOPNAME / PERSONNAME"), Origin, QStringLiteral("PAYKIND / CREDITGETUDO,PAYGETUDO"), Marks}},
        {"no optional field, no accounts", Use(false, false, false, false, false, false), false,
         {Date, Categories2, Names, Origin, Marks}},
        {"quantity alone, shop alone", Use(true, false, true, false, false, false), false,
         {Date, Categories2, Names, QStringLiteral("QUANTITY*2"), QStringLiteral("SHOPNAME*2"), Origin, Marks}},
        {"tax rate alone, person alone", Use(false, true, false, true, false, true), false,
         {Date, Categories1, Names, QStringLiteral("ZEIRITU*2"), QStringLiteral("PERSONNAME*2"), Origin, Marks}},
        {"both tax columns without quantity", Use(false, false, false, false, true, true), true,
         {Date, Categories2, Names, QStringLiteral("ZEIATUKAI*2,ZEIRITU*2"), Origin,
          QStringLiteral("PAYKIND / CREDITGETUDO,PAYGETUDO"), Marks}},
        {"quantity with the tax handling", Use(true, false, false, false, true, false), false,
         {Date, Categories2, Names, QStringLiteral("QUANTITY / ZEIATUKAI"), Origin, Marks}},
    };
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        const TBandLayout l = ItiranBandLayout(c.use, c.kouza);
        EXPECT_EQ(l.Describe(), c.bands) << l.Describe().join(QStringLiteral(" | ")).toStdString();
        // Every band fills the same two lines: the date and its holiday.
        EXPECT_EQ(l.RecordLines(), 2);
        for (int b : l.ShownBands()) EXPECT_EQ(l.BandLines(b), 2) << b;
    }
}

TEST(ItiranBands, DividersBesideANeighbourStartBelowTheTop)
{
    const TBandLayout with = ItiranBandLayout(Use(true, true, true, true, true, true), true);
    // The first three have a field to their right or, for the tax handling, the tax rate. RESERVED
    // is expected at 12 as well although its description has no comma, so the value cannot be
    // worked out from Describe alone.
    for (const char* f : {"KARICODE", "CREDITGETUDO", "RESERVED", "ZEIATUKAI"})
        EXPECT_EQ(with.Find(QString::fromLatin1(f))->RightLineTop, 12) << f;
    // Columns run through the bands in order: RECDATE is 0, KARICODE 1, the arrow 2. A field put
    // before the arrow would move this index, here and in the width test.
    EXPECT_EQ(with.Columns[2].RightLineTop, 12);  // the arrow
    for (const char* f : {"KASICODE", "HINMEINAME", "PAYGETUDO", "FIXED"})
        EXPECT_EQ(with.Find(QString::fromLatin1(f))->RightLineTop, 0) << f;
    // The tax handling has no neighbour without the tax rate.
    EXPECT_EQ(ItiranBandLayout(Use(true, true, true, true, true, false), true)
                  .Find(QStringLiteral("ZEIATUKAI"))
                  ->RightLineTop,
              0);
    EXPECT_TRUE(with.Find(QStringLiteral("RECDATE"))->Merged);
    EXPECT_TRUE(with.Bands[0].Fixed);
}

TEST(ItiranBands, WidthsComeFromCaptionAndSampleWithTheNamesWidened)
{
    QFont font;
    // The size is fixed, but no pixel width is written down: expected and actual widths come from
    // the same metrics, so the installed font does not matter.
    font.setPixelSize(12);
    const QFontMetrics m(font);
    TBandLayout l = ItiranBandLayout(Use(true, true, true, true, true, true), true);
    ItiranBandWidths(l, m);
    EXPECT_EQ(l.Find(QStringLiteral("KINGAKU"))->Width, CalcFieldColumnWidth(QStringLiteral("KINGAKU"), 1, m));
    // The product is cut to a whole pixel, not rounded: a computed 99 becomes 118 from 118.8. The
    // layout has to cut at the same point to match.
    EXPECT_EQ(l.Find(QStringLiteral("KARICODE"))->Width,
              int(CalcFieldColumnWidth(QStringLiteral("KARICODE"), 1, m) * 1.2));
    EXPECT_EQ(l.Find(QStringLiteral("PAYGETUDO"))->Width,
              int(CalcFieldColumnWidth(QStringLiteral("PAYGETUDO"), 1, m) * 1.2));
    EXPECT_EQ(l.Find(QStringLiteral("HINMEINAME"))->Width,
              int(CalcFieldColumnWidth(QStringLiteral("HINMEINAME"), 1, m) * 1.4));
    // A band is as wide as its widest row.
    const int categories = l.Find(QStringLiteral("KARICODE"))->Width + l.Columns[2].Width +
                           l.Find(QStringLiteral("KASICODE"))->Width;
    // Here the first row is the two categories with the arrow and the second is BIKOU alone, so
    // either one may decide the width.
    EXPECT_EQ(l.BandWidth(1), std::max(categories, l.Find(QStringLiteral("BIKOU"))->Width));
}
