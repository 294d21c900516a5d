// The date row's two lines in a day's cell: the holiday name takes only the
// room the date leaves, in cells from the usual to the cramped.
#include "DateCellLines.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace {

struct TCellCase {
    int width, height;  // the cell's text area
    double points;      // the table's font
    const char16_t* name;
};

TEST(DateCellLines, TheNameNeverMeetsTheDateAndStaysInTheCell)
{
    const TCellCase cases[] = {
        {69, 34, 9, u"建国記念の日"},  // the usual day column
        {69, 34, 9, u"木"},
        {40, 34, 9, u"建国記念の日"},  // a narrow day column
        {69, 22, 9, u"建国記念の日"},  // a low date row
        {69, 34, 16, u"建国記念の日"}, // a large table font
        {69, 34, 16, u"振替休日"},
        {30, 18, 14, u"スポーツの日"}, // hardly room for the date
        {69, 10, 9, u"元日"},          // not even the date's height
    };
    for (const TCellCase& c : cases) {
        const QString name = QString::fromUtf16(c.name);
        QFont font;
        font.setPointSizeF(c.points);
        const QRect inner(1, 1, c.width, c.height);
        const TDateCellLines l = PlaceDateCellLines(inner, font, DateCellNameFont(font, name), name);
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                                 std::to_string(c.points) + " pt, " + name.toStdString();
        EXPECT_TRUE(inner.contains(l.Date) || l.Date.height() == 0) << what;
        if (l.Name.isEmpty()) continue;
        EXPECT_FALSE(l.Name.intersects(l.Date)) << what;
        EXPECT_TRUE(inner.contains(l.Name)) << what;
        const QFontMetrics fm(l.NameFont);
        EXPECT_LE(fm.horizontalAdvance(l.NameText), inner.width()) << what;
        EXPECT_LE(fm.height(), l.Name.height()) << what;
    }
}

// Where there is room the name is drawn whole, in the usual smaller font,
// at the bottom of the cell as it always was.
TEST(DateCellLines, AFittingNameKeepsItsFontAndPlace)
{
    QFont font;
    font.setPointSizeF(9);
    const QString name = QStringLiteral("建国記念の日");
    const QFont small = DateCellNameFont(font, name);
    EXPECT_DOUBLE_EQ(small.pointSizeF(), 8.0) << "a long name one point smaller";
    EXPECT_DOUBLE_EQ(DateCellNameFont(font, QStringLiteral("木")).pointSizeF(), 7.0) << "a short one two";
    const QRect inner(1, 1, 120, 40);
    const TDateCellLines l = PlaceDateCellLines(inner, font, small, name);
    EXPECT_EQ(l.NameText, name);
    EXPECT_DOUBLE_EQ(l.NameFont.pointSizeF(), 8.0);
    EXPECT_EQ(l.Name.bottom(), inner.bottom());
    EXPECT_EQ(l.Date.top(), inner.top());
}

}  // namespace
