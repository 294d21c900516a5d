// The diary list on a book: the displayed days, what a save writes, the
// plain copy of the rich text, the day totals and a failed save.
#include "DiaryBookFixture.h"

#include "DataUtilityHoliday.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QFile>
#include <QTextBlock>
#include <QTextList>

using namespace zk::diarytest;

namespace {

// One month and the calendar expected for it: first and last are the edges of the displayed weeks,
// which may lie in the neighbouring months.
struct WeeksCase {
    int year, month;
    QDate first, last;
    int weeks;
};

class DiaryWeeks : public ::testing::TestWithParam<WeeksCase> {};

TEST_P(DiaryWeeks, AMonthShowsWholeSundayToSaturdayWeeks)
{
    const WeeksCase& c = GetParam();
    // The 15th is passed as the current day, well inside the month, so the expected start and end
    // cannot come from the day itself.
    const TDiaryDays d = DiaryDays(drMonth, c.year, c.month, QDate(c.year, c.month, 15));
    EXPECT_EQ(d.StartDate, QDate(c.year, c.month, 1));
    EXPECT_EQ(d.EndDate, QDate(c.year, c.month, 1).addMonths(1).addDays(-1));
    EXPECT_EQ(d.FirstDay, c.first);
    EXPECT_EQ(d.LastDay, c.last);
    EXPECT_EQ(d.WeekCount, c.weeks);
    // Qt numbers the days from Monday as 1 to Sunday as 7, so 7 and 6 stand for Sunday and
    // Saturday.
    EXPECT_EQ(d.FirstDay.dayOfWeek(), 7);
    EXPECT_EQ(d.LastDay.dayOfWeek(), 6);
}

// In March 2025 the 1st is a Saturday and the 31st a Monday. Six days of February and five of
// April fill the weeks: 6 + 31 + 5 = 42 days, or 6 weeks.
INSTANTIATE_TEST_SUITE_P(
    Months, DiaryWeeks,
    ::testing::Values(WeeksCase{2026, 2, QDate(2026, 2, 1), QDate(2026, 2, 28), 4},    // Sunday 1st, 28 days
                      WeeksCase{2025, 3, QDate(2025, 2, 23), QDate(2025, 4, 5), 6},    // Saturday 1st
                      WeeksCase{2025, 5, QDate(2025, 4, 27), QDate(2025, 5, 31), 5},   // Saturday 31st
                      WeeksCase{2024, 12, QDate(2024, 12, 1), QDate(2025, 1, 4), 5})); // across the year

// The month label comes from the year and month, with no dates given. The week label gets 0 for
// both and must take them from its two dates, naming both months when the week crosses from one to
// the next.
TEST(DiaryTitle, TheLabelNamesTheMonthOrTheSpan)
{
    EXPECT_EQ(DiaryTitleText(drMonth, 2025, 5, {}, {}), QStringLiteral("日記と予定表　2025年 5月"));
    EXPECT_EQ(DiaryTitleText(drWeek, 0, 0, QDate(2025, 5, 4), QDate(2025, 5, 10)), QStringLiteral("日記と予定表　2025年 5月"));
    EXPECT_EQ(DiaryTitleText(drWeek, 0, 0, QDate(2025, 4, 27), QDate(2025, 5, 3)), QStringLiteral("日記と予定表　2025年 4～5月"));
}

class DiaryListTest : public DiaryBookFixture {};

TEST_F(DiaryListTest, AnEmptyMonthHasARowForEveryDisplayedDayAndNothingPending)
{
    // Entered before the month is loaded, so that the row of 20 March has a name to show.
    AddHoliDay(QStringLiteral("春分の日"), hdPublic, QDate(2025, 3, 20));
    LoadMonth(2025, 3);
    zk::ds::TClientDataSet& ds = list->DiaryListClt;
    // Six weeks from 23 February to 5 April give 42 rows. The rows made for empty days must not
    // count as changes, or a month merely looked at would have something to save.
    EXPECT_EQ(ds.RecordCount(), 42);
    EXPECT_EQ(ds.ChangeCount(), 0);
    // LoadMonth was given no current day and falls back to the first of the month.
    EXPECT_EQ(list->CurrentDay(), QDate(2025, 3, 1));
    EXPECT_TRUE(list->IsPlaceholder(QDate(2025, 2, 28)));
    EXPECT_TRUE(list->IsPlaceholder(QDate(2025, 4, 1)));
    EXPECT_FALSE(list->IsPlaceholder(QDate(2025, 3, 31)));
    // Rows come in date order, one per day.
    ds.First();
    // The date advances in step with the rows, so a gap, a duplicate or a wrong order fails from
    // that row on. The count above makes sure that the walk covers all 42 days.
    for (QDate d = QDate(2025, 2, 23); !ds.Eof(); ds.Next(), d = d.addDays(1))
        EXPECT_EQ(ds.FieldByName(QStringLiteral("RECDATE")).AsDate(), d);
    // The holiday names of the book's calendar.
    ASSERT_TRUE(ds.Locate(QStringLiteral("RECDATE"), QDate(2025, 3, 20)));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DataName")).AsString(), QStringLiteral("春分の日"));
}

// The row counts are those of the edited day after the save. A plain of "<NULL>" expects a row
// whose column is NULL, as DayValue reports it; it is not compared when diaryRows is 0.
struct SaveCase {
    const char* name;
    bool title;          // type an event title
    int page;            // 0 none, 1 a text, 2 rich text without lines
    int scheduleRows, diaryRows;
    const char* plain;   // PLAINMEMO written
};

class DiarySave : public DiaryBookFixture, public ::testing::WithParamInterface<SaveCase> {};

// Either edit leaves a SCHEDULE row, but only a page leaves a DIARY row: a title alone must not
// create an empty diary, while a diary text brings an event row along.
TEST_P(DiarySave, WritesTheRowsOfWhatChanged)
{
    const SaveCase& c = GetParam();
    const QDate day(2025, 5, 14);
    LoadMonth(2025, 5, day);
    if (c.title) list->SetTitle(QStringLiteral("運動会"));
    if (c.page == 1) {
        QTextDocument doc;
        doc.setPlainText(QStringLiteral("晴れ\n公園へ"));
        list->SetRichMemo(zk::rtf::WriteRtf(doc));
    } else if (c.page == 2) {
        QTextDocument empty;
        // An empty document is still written as RTF, so the list receives a page without text. The
        // row is saved, with NULL in both RICHMEMO and PLAINMEMO.
        list->SetRichMemo(zk::rtf::WriteRtf(empty));
    }
    ASSERT_TRUE(list->Save()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(list->DiaryListClt.ChangeCount(), 0);
    EXPECT_EQ(DayRows("SCHEDULE", day), c.scheduleRows);
    EXPECT_EQ(DayRows("DIARY", day), c.diaryRows);
    if (c.title) EXPECT_EQ(DayValue("SCHEDULE", "TITLE", day), QVariant(QStringLiteral("運動会")));
    if (c.diaryRows) {
        EXPECT_EQ(DayValue("DIARY", "PLAINMEMO", day), QVariant(QString::fromUtf8(c.plain)));
        if (c.page == 2) EXPECT_EQ(DayValue("DIARY", "RICHMEMO", day), QVariant(QStringLiteral("<NULL>")));
        EXPECT_EQ(DayValue("DIARY", "UPDATEUSER", day), QVariant(QStringLiteral("tester")));
    }
    // Every save stamps the others a day ahead and the diary now.
    const QDateTime now = QDateTime::currentDateTime();
    // secsTo counts from now to the stamp, so 86400 is one day ahead. The 60 seconds allow for the
    // time between the save and this check.
    EXPECT_NEAR(double(now.secsTo(dm.LastUpdateTime())), 86400.0, 60.0);
    EXPECT_NEAR(double(now.secsTo(dm.LastDiaryUpdateTime())), 0.0, 60.0);
}

// The page's single line feed is expected as CR LF in PLAINMEMO.
INSTANTIATE_TEST_SUITE_P(Cases, DiarySave,
                         ::testing::Values(SaveCase{"TitleAlone", true, 0, 1, 0, ""},
                                           SaveCase{"DiaryText", false, 1, 1, 1, "晴れ\r\n公園へ"},
                                           SaveCase{"RichTextWithoutLines", false, 2, 1, 1, "<NULL>"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiaryListTest, APictureTitleSurvivesALaterEditOfTheText)
{
    const QDate day(2025, 5, 3);
    // The row exists before the load, so the later save has to update it and leave the picture
    // columns alone. One parameter fills both IMAGE and THUMBNAIL.
    sql(QStringLiteral("INSERT INTO DIARY (RECDATE, IMAGE, THUMBNAIL, IMAGENOTE, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES (:D, :I, :I, '海の写真', False, 'x', '2025-05-03 10:00:00')"),
        {{"D", day}, {"I", QByteArray("picture bytes")}});
    LoadMonth(2025, 5, day);
    QTextDocument doc;
    doc.setPlainText(QStringLiteral("追記"));
    list->SetRichMemo(zk::rtf::WriteRtf(doc));
    ASSERT_TRUE(list->Save());
    EXPECT_EQ(DayValue("DIARY", "IMAGENOTE", day), QVariant(QStringLiteral("海の写真")));
    EXPECT_EQ(DayValue("DIARY", "IMAGE", day), QVariant(QByteArray("picture bytes")));
    EXPECT_EQ(DayValue("DIARY", "PLAINMEMO", day), QVariant(QStringLiteral("追記")));
}

// An invalid QVariant expects a NULL total, which is kept apart from a total of 0.
struct TotalsCase {
    const char* name;
    bool special, scheduled;
    QVariant kari10, kari12;
};

class DiaryTotals : public DiaryBookFixture, public ::testing::WithParamInterface<TotalsCase> {};

TEST_P(DiaryTotals, CountTheLinesTheSwitchesShow)
{
    const TotalsCase& c = GetParam();
    // These replace the false values from SetUp and are set before the load, so that the month is
    // read with them.
    CommonState().SetTokubetuShow(c.special);
    CommonState().SetIncludeReseved(c.scheduled);
    LoadMonth(2025, 5);
    zk::ds::TClientDataSet& ds = list->DiaryListClt;
    const auto at = [&](int day, const char* f) {
        EXPECT_TRUE(ds.Locate(QStringLiteral("RECDATE"), QDate(2025, 5, day)));
        const zk::ds::TField& fld = ds.FieldByName(QLatin1String(f));
        return fld.IsNull() ? QVariant() : QVariant(fld.AsCurrency().toDouble());
    };
    EXPECT_EQ(at(10, "KARIGAKU"), c.kari10);
    EXPECT_EQ(at(12, "KARIGAKU"), c.kari12);
    EXPECT_EQ(at(25, "KASIGAKU"), QVariant(250000.0));
    EXPECT_EQ(at(26, "KARIGAKU"), QVariant());  // a transfer is neither
    EXPECT_EQ(at(26, "KASIGAKU"), QVariant());
    EXPECT_EQ(at(10, "KASIGAKU"), QVariant());
}

// The 10th has 3000 plain, 700 special and 900 scheduled: 3000 + 700 = 3700, 3000 + 900 = 3900,
// and 4600 with both. The 12th has only a scheduled 500, so its total is NULL until scheduled
// lines are included.
INSTANTIATE_TEST_SUITE_P(Cases, DiaryTotals,
                         ::testing::Values(TotalsCase{"Plain", false, false, 3000.0, QVariant()},
                                           TotalsCase{"Special", true, false, 3700.0, QVariant()},
                                           TotalsCase{"Scheduled", false, true, 3900.0, 500.0},
                                           TotalsCase{"Both", true, true, 4600.0, 500.0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiaryListTest, StyledTextComesBackTheSame)
{
    const QDate day(2025, 5, 20);
    LoadMonth(2025, 5, day);
    QTextDocument doc;
    FillStyledPage(doc);
    list->SetRichMemo(zk::rtf::WriteRtf(doc));
    ASSERT_TRUE(list->Save());

    // A second list reads the page from the book, so the comparison does not rest on what the
    // first one still holds in memory.
    TDiaryList again(dm);
    ASSERT_TRUE(again.Load(DiaryDays(drMonth, 2025, 5, day), day));
    QTextDocument back;
    zk::rtf::ReadRtf(again.DiaryListClt.FieldByName(QStringLiteral("RICHMEMO")).AsBytes(), back);
    EXPECT_EQ(back.toPlainText(), doc.toPlainText());
    QTextCursor c(&back);
    // A cursor reports the format of the character before it. Position 1 follows the first bold
    // character; position 4 follows the second of the three red ones, which start at 2.
    c.setPosition(1);
    EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
    c.setPosition(4);
    EXPECT_EQ(c.charFormat().foreground().color(), QColor(255, 0, 0));
    ASSERT_NE(back.lastBlock().textList(), nullptr);
    EXPECT_EQ(back.lastBlock().textList()->format().style(), QTextListFormat::ListDisc);
    EXPECT_EQ(again.DiaryListClt.FieldByName(QStringLiteral("PLAINMEMO")).AsString(), QStringLiteral("太字赤い字\r\n箇条"));
}

TEST_F(DiaryListTest, AStoredRtfSampleLoadsAndGivesItsPlainText)
{
    QFile f(QStringLiteral(ZK_RTF_SAMPLES "/sjis.rtf"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray rtf = f.readAll();
    const QDate day(2025, 5, 21);
    sql(QStringLiteral("INSERT INTO DIARY (RECDATE, RICHMEMO, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES (:D, :R, False, 'x', '2025-05-21 10:00:00')"),
        {{"D", day}, {"R", rtf}});
    LoadMonth(2025, 5, day);
    QTextDocument expected;
    zk::rtf::ReadRtf(rtf, expected);
    // A sample read as an empty text would let the comparisons below pass without proving
    // anything.
    ASSERT_FALSE(expected.isEmpty());
    // Taken again as the card's edit: the plain copy is derived.
    list->SetRichMemo(list->DiaryListClt.FieldByName(QStringLiteral("RICHMEMO")).AsBytes());
    EXPECT_EQ(list->DiaryListClt.FieldByName(QStringLiteral("PLAINMEMO")).AsString(), zk::rtf::PlainText(expected));
    ASSERT_TRUE(list->Save());
    EXPECT_EQ(DayValue("DIARY", "PLAINMEMO", day), QVariant(zk::rtf::PlainText(expected)));
}

TEST_F(DiaryListTest, AFailedSaveIsShownOnceAndHoldsTheChangesUntilCancelled)
{
    const QDate day(2025, 5, 14);
    // The trigger below fires on updates only, so the day needs a stored row; a new one would be
    // inserted and accepted.
    sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES (:D, '旧', False, 'x', '2025-05-01 10:00:00')"),
        {{"D", day}});
    LoadMonth(2025, 5, day);
    // The book refuses this title, as a conflicting write would.
    sql(QStringLiteral("CREATE TRIGGER T_DIARYTEST_REFUSE FOR SCHEDULE BEFORE UPDATE AS BEGIN"
                       " IF (NEW.TITLE = '新') THEN EXCEPTION E_UPDATE; END"));
    list->SetTitle(QStringLiteral("新"));
    EXPECT_FALSE(list->Save());
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(list->SaveFailed());
    // Nothing moves while the failed change waits, and nothing is shown again.
    EXPECT_FALSE(list->Save());
    EXPECT_FALSE(list->LocateDay(QDate(2025, 5, 15)));
    EXPECT_FALSE(list->Load(DiaryDays(drMonth, 2025, 6, {}), QDate(2025, 6, 1)));
    EXPECT_EQ(list->CurrentDay(), day);
    EXPECT_EQ(list->DiaryListClt.FieldByName(QStringLiteral("TITLE")).AsString(), QStringLiteral("新"));
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked.value(0).contains(QStringLiteral("ほかのユーザーによって変更されました"))) << prompt.asked.value(0).toStdString();
    // Cancelling drops the waiting title and frees the list to move. The book keeps the old title,
    // since the refused update wrote nothing.
    list->CancelUpdates();
    EXPECT_FALSE(list->SaveFailed());
    EXPECT_TRUE(list->LocateDay(QDate(2025, 5, 15)));
    EXPECT_EQ(DayValue("SCHEDULE", "TITLE", day), QVariant(QStringLiteral("旧")));
}

}  // namespace
