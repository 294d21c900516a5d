// The month table written to a spreadsheet: the page's sheet, the month in
// the header, the date row's colours, bold group rows and the category
// column indented by level.
#include "MonthHyouFixture.h"

#include "DataUtilityHoliday.h"
#include "ExportFile.h"
#include "XlsxProbe.h"

#include <QDir>
#include <QFile>

using namespace zk::entrytest;

namespace {

// Exports the month table to a spreadsheet file and reads that file back to compare it with the
// table on screen. The fixture replaces the default file opener with a counter, so no spreadsheet
// program starts and the test can tell that the export asked for the file to be opened. Grid
// positions are turned into sheet references by ref, and the expected texts and amounts come
// mostly from the frame itself.
class MonthHyouExport : public MonthHyouFixture {
protected:
    void SetUp() override
    {
        MonthHyouFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        zk::exportfile::SetDefaultFileOpener([this](const QString&) { return ++opened > 0; });
    }
    void TearDown() override
    {
        // The opener captures this fixture, so it is removed before the fixture goes away.
        zk::exportfile::SetDefaultFileOpener(nullptr);
        MonthHyouFixture::TearDown();
    }
    // The sheet reference of a grid cell; the header takes the first two rows.
    static QString ref(int col, int row)
    {
        QString letters;
        // Letters count from 1 without a zero digit, hence the n - 1: column 0 gives A, 25 gives
        // Z, and 26 starts with n = 27, giving A, then n = 1, giving AA. Sheet rows also count
        // from 1, so grid row 0 lands on sheet row 3.
        for (int n = col + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar(u'A' + (n - 1) % 26));
        return letters + QString::number(row + 3);
    }
    int opened = 0;
};

TEST_F(MonthHyouExport, SheetHeaderColoursBoldAndIndents)
{
    AddHoliDay(QStringLiteral("憲法記念日"), hdPublic, may(3));
    sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES ('2024-05-12', '運動会', '', 3, False, 'tester', CURRENT_TIMESTAMP)"));
    CommonState().SetIncludeReseved(false);
    Show(ssDeru);
    const QString file = frame->ExcelHyouExecute(folder.file(QStringLiteral("month.xlsx")));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(opened, 1);
    // QFile::copy does not overwrite, so the copy of an earlier run has to go first.
    QFile::remove(QDir(zk::test::outputFolder()).filePath(QStringLiteral("month-expense.xlsx")));
    QFile::copy(file, QDir(zk::test::outputFolder()).filePath(QStringLiteral("month-expense.xlsx")));
    const zk::test::XlsxProbe x(file);
    ASSERT_TRUE(x.isValid());
    EXPECT_EQ(x.sheetNames(), QStringList{QStringLiteral("支出の月間集計表")});
    EXPECT_EQ(x.cell(0, QStringLiteral("A1")).value, frame->GetudoDispStr() + frame->SimeBiDispStr());
    EXPECT_TRUE(x.cell(0, QStringLiteral("A1")).value.startsWith(QStringLiteral("2024年5月度(")));

    const int date = frame->DateRow();
    // In 2024 the 3rd of May is the holiday added above, the 4th a Saturday and the 5th a Sunday:
    // red, blue, red.
    struct Day {
        int day;
        const char* color;  // ARGB as the file writes it
    } days[] = {{3, "FFFF0000"}, {4, "FF0000FF"}, {5, "FFFF0000"}};
    for (const Day& d : days) {
        const zk::test::ProbeCell c = x.cell(0, ref(frame->DayCol(may(d.day)), date));
        EXPECT_EQ(c.value, QStringLiteral("5/%1").arg(d.day));
        EXPECT_EQ(c.fontColor, QString::fromLatin1(d.color)) << d.day;
    }
    // The 7th is a Tuesday without a holiday. Its exact colour is left open; it just may not be
    // one of the two day colours.
    const QString weekday = x.cell(0, ref(frame->DayCol(may(7)), date)).fontColor;
    EXPECT_NE(weekday, QStringLiteral("FFFF0000"));
    EXPECT_NE(weekday, QStringLiteral("FF0000FF"));
    const zk::test::ProbeCell event = x.cell(0, ref(frame->DayCol(may(12)), frame->ScheduleRow()));
    EXPECT_EQ(event.value, QStringLiteral("運動会"));
    EXPECT_NE(event.fontColor, weekday) << "the mark's colour";

    const int food = frame->RowOfNode(node(kFood)), groceries = frame->RowOfNode(node(kGroceries));
    // A category without a row gives a negative number, which would make a meaningless sheet
    // reference below.
    ASSERT_GE(food, 0);
    ASSERT_GE(groceries, 0);
    const zk::test::ProbeCell group = x.cell(0, ref(0, food)), leaf = x.cell(0, ref(0, groceries));
    EXPECT_EQ(group.value, frame->Hyou()->Cells(0, food));
    EXPECT_TRUE(group.bold);
    EXPECT_TRUE(x.cell(0, ref(frame->SumCol(), food)).bold) << "the whole row";
    EXPECT_FALSE(leaf.bold);
    // The groceries row sits one level below its group, so its indent is compared with the group's
    // and not with a fixed number.
    EXPECT_EQ(leaf.indent, group.indent + 1);
    EXPECT_EQ(x.cell(0, ref(frame->SumCol(), groceries)).value.toDouble(), double(cell(kGroceries, 0)));
}

}  // namespace
