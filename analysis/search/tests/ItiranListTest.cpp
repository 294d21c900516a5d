// The overview list without a window on the small search book: periods by
// mode from the fiscal boxes, what the main window's year and month become,
// which lines are listed, the move to a date and the unchanged query.
#include "ItiranList.h"
#include "SearchBookFixture.h"

#include "DatMod.h"

#include <gmock/gmock.h>

using namespace zk::searchtest;
using ::testing::ElementsAreArray;

namespace {

// Runs the list object on the open book with no window. Today is pinned to 10 March 2024, so the
// fallback for an impossible month gives the same result on any day the tests run.
class Itiran : public SearchBookFixture {
protected:
    void SetUp() override
    {
        SearchBookFixture::SetUp();
        // A fatal failure in the base set-up only leaves that function, so it has to be asked for
        // here. The list is then not made, and the tear-down copes with the empty pointer.
        if (HasFatalFailure()) return;
        list = std::make_unique<TItiranList>(dm);
        list->Today = [] { return QDate(2024, 3, 10); };
    }
    void TearDown() override
    {
        // The list works on the book's data module, so it goes before the base closes the book.
        list.reset();
        SearchBookFixture::TearDown();
    }
    // Walks the loaded lines in their listed order and returns their DATANO. The walk moves the
    // dataset's own cursor, so the current record is noted first and set again at the end; the
    // tests can then still ask for the current line. With no record to return to, keep stays 0 and
    // the cursor is left alone.
    std::vector<int> Listed()
    {
        std::vector<int> out;
        zk::ds::TClientDataSet& ds = list->Meisai();
        const int keep = ds.Active() ? ds.RecNo() : 0;
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(QStringLiteral("DATANO")).AsInteger());
        if (keep > 0) ds.SetRecNo(keep);
        return out;
    }
    std::unique_ptr<TItiranList> list;
};

}  // namespace

TEST_F(Itiran, PeriodsFromTheFiscalBoxesAndBackIntoTheMainMonth)
{
    // The first numbers are what the fiscal boxes and the settings hold, start and end the
    // calendar period they must give, and the last two the fiscal year and month written back to
    // the main window.
    struct Case {
        const char* name;
        int simeTuki, nendoShift, nendo, getudo;
        TItiranMode mode;
        QDate start, end;
        int mainNendo, mainGetudo;
    };
    // With closing in March, fiscal 2025 runs from April 2024 to March 2025, so its month 6 is
    // June 2024 while its month 2 is February 2025. The year modes then use whole calendar years:
    // past 10 years from June 2024 starts on 1 January 2014, which is month 1 of fiscal 2014. A
    // shift of 1 names the year one ahead, so 2025 means 2024.
    const Case cases[] = {
        {"month, closing in December", 12, 0, 2024, 5, imMonth, {2024, 5, 1}, {2024, 5, 31}, 2024, 5},
        {"past 10 years, closing in December", 12, 0, 2024, 5, im10Year, {2014, 1, 1}, {2024, 12, 31}, 2014, 1},
        {"past 2 years", 12, 0, 2024, 5, im2Year, {2022, 1, 1}, {2024, 12, 31}, 2022, 1},
        {"past 5 years", 12, 0, 2024, 5, im5Year, {2019, 1, 1}, {2024, 12, 31}, 2019, 1},
        {"month, closing in March", 3, 0, 2025, 6, imMonth, {2024, 6, 1}, {2024, 6, 30}, 2025, 6},
        {"past 10 years, closing in March", 3, 0, 2025, 6, im10Year, {2014, 1, 1}, {2024, 12, 31}, 2014, 1},
        {"year, closing in March, February", 3, 0, 2025, 2, imYear, {2025, 1, 1}, {2025, 12, 31}, 2025, 1},
        {"month, fiscal years named one ahead", 12, 1, 2025, 5, imMonth, {2024, 5, 1}, {2024, 5, 31}, 2025, 5},
        {"no such month: today's", 12, 0, 2024, 13, imMonth, {2024, 3, 1}, {2024, 3, 31}, 2024, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The closing month and the shift decide how the boxes are read, so both are set before
        // the period is worked out. They are shared state, which the fixture puts back afterwards.
        CommonState().SetMainSimeTuki(quint16(c.simeTuki));
        CommonState().SetMainNendoShift(c.nendoShift);
        list->SetMode(c.mode);
        list->SetNendoGetudo(c.nendo, c.getudo);
        list->ShowPeriod();
        EXPECT_EQ(list->Period().Start, c.start);
        EXPECT_EQ(list->Period().End, c.end);
        EXPECT_EQ(CommonState().MainNendo(), c.mainNendo);
        EXPECT_EQ(CommonState().MainGetudo(), c.mainGetudo);
        // Read back as the boxes show them, the same period comes again.
        list->LoadNendoGetudo();
        // In month mode the main year and month read back give one month only, so the end may
        // differ from the first run. The start still agrees, because the longer periods begin in
        // January and write that month back.
        list->SetMode(imMonth);
        list->ShowPeriod();
        EXPECT_EQ(list->Period().Start, c.start);
    }
}

TEST_F(Itiran, EverythingLeavesTheMainMonthAndListsEveryUndeletedLine)
{
    // July 2030 matches no line of the book, so a period that wrote itself back would show up as
    // another value below.
    CommonState().SetMainNendo(2030);
    CommonState().SetMainGetudo(7);
    list->SetMode(imAll);
    list->ShowPeriod();
    EXPECT_EQ(list->PeriodText(), QStringLiteral("全期間"));
    EXPECT_THAT(Listed(), ElementsAreArray({8, 1, 2, 3, 4, 7, 9, 10, 0}));
    EXPECT_EQ(CommonState().MainNendo(), 2030);
    EXPECT_EQ(CommonState().MainGetudo(), 7);
    // Without a period the statement has no date condition, so the parameter itself must be absent
    // and not merely empty.
    EXPECT_FALSE(list->Meisai().Params().contains(QStringLiteral("StartDate")));
}

TEST_F(Itiran, SpecialCategoriesAndScheduledLinesAsTheBookShowsThem)
{
    sql(QStringLiteral("UPDATE HIMOKU SET TOKUBETU = True WHERE CODE = :C"), {{"C", kMedical}});
    list->SetMode(imYear);
    list->SetNendoGetudo(2024, 1);
    CommonState().SetTokubetuShow(false);
    list->ShowPeriod();
    EXPECT_THAT(Listed(), ElementsAreArray({1, 2, 4, 9, 10, 0}));
    CommonState().SetTokubetuShow(true);
    CommonState().SetIncludeReseved(true);
    list->ShowPeriod();
    EXPECT_THAT(Listed(), ElementsAreArray({1, 2, 3, 4, 5, 7, 9, 10, 0}));
    ASSERT_TRUE(list->Meisai().Locate(QStringLiteral("DATANO"), 5));
    EXPECT_EQ(list->Meisai().FieldByName(QStringLiteral("RESERVED")).DisplayText(), QStringLiteral("未"));
    list->Meisai().Locate(QStringLiteral("DATANO"), 2);
    EXPECT_EQ(list->Meisai().FieldByName(QStringLiteral("RESERVED")).DisplayText(), QStringLiteral("済"));
    EXPECT_EQ(list->Meisai().FieldByName(QStringLiteral("KARICODE")).DisplayText(), Himoku(kClothes));
    EXPECT_EQ(list->Meisai().FieldByName(QStringLiteral("HINMEINAME")).AsString(), QStringLiteral("牛'乳"));
    EXPECT_EQ(list->PeriodText(), QStringLiteral("  2024.01.01 ～ 2024.12.31"));
}

TEST_F(Itiran, AHolidayLineCarriesTheHolidayName)
{
    // The day is taken from the book's own holiday table, the latest undeleted one, so the test
    // does not depend on which years the sample book covers.
    const QVariant holiday = value(QStringLiteral("SELECT FIRST 1 RECDATE FROM DATELIST WHERE DATETYPE = 1 AND "
                                                  "DELETED = False ORDER BY RECDATE DESC"));
    ASSERT_TRUE(holiday.isValid());
    const QDate day = holiday.toDate();
    const QString name = value(QStringLiteral("SELECT NAME FROM DATELIST WHERE DATETYPE = 1 AND RECDATE = :D"),
                               {{"D", day}}).toString();
    Line(20, day, kClothes, kCash, 100, 1);
    // The day is handed over directly instead of through the boxes, so the loaded period is one
    // that holds the new line.
    list->ShowPeriod(day);
    ASSERT_TRUE(list->Meisai().Locate(QStringLiteral("DATANO"), 20));
    EXPECT_EQ(list->Meisai().FieldByName(QStringLiteral("DATENAME")).AsString(), name);
    EXPECT_EQ(list->Meisai().FieldByName(QStringLiteral("DATETYPE")).AsInteger(), 1);
}

TEST_F(Itiran, ACalendarDayInsideMovesToItsLineOutsideLoadsItsMonth)
{
    list->SetNendoGetudo(2024, 1);
    list->ShowPeriod();
    EXPECT_THAT(Listed(), ElementsAreArray({1, 2}));
    list->GoToDate(false, QDate(2024, 1, 7));
    EXPECT_EQ(list->CurrentDataNo(), 2);
    const int opened = list->OpenCount();
    list->GoToDate(false, QDate(2024, 2, 10));
    EXPECT_EQ(list->Period().Start, QDate(2024, 2, 1));
    EXPECT_EQ(list->Nendo(), 2024);
    EXPECT_EQ(list->Getudo(), 2);
    EXPECT_THAT(Listed(), ElementsAreArray({3, 4}));
    EXPECT_EQ(list->CurrentDataNo(), 4);
    EXPECT_EQ(list->OpenCount(), opened + 1);
}

TEST_F(Itiran, AnUnchangedQueryIsNotRunAgainAndKeepsTheLine)
{
    list->SetMode(imYear);
    list->SetNendoGetudo(2024, 1);
    list->ShowPeriod();
    list->Meisai().Locate(QStringLiteral("DATANO"), 4);
    // OpenCount goes up when the query is run, so an equal count proves that the loaded lines were
    // used again.
    const int opened = list->OpenCount();
    list->ShowPeriod();
    EXPECT_EQ(list->OpenCount(), opened);
    EXPECT_EQ(list->CurrentDataNo(), 4);
    // Another month of the same year: the same statement and dates.
    list->SetNendoGetudo(2024, 6);
    list->ShowPeriod();
    EXPECT_EQ(list->OpenCount(), opened);
    // A reload empties the statement: the next show queries again, and the
    // line that was current is found again by its date.
    list->ClearCommand();
    list->ShowPeriod();
    EXPECT_EQ(list->OpenCount(), opened + 1);
    EXPECT_EQ(list->CurrentDataNo(), 4);
}

TEST_F(Itiran, TheTextSearchNarrowsTheLoadedLines)
{
    list->SetMode(imYear);
    list->SetNendoGetudo(2024, 1);
    list->ShowPeriod();
    const int opened = list->OpenCount();
    list->SetFindText(QStringLiteral("牛"));
    EXPECT_THAT(Listed(), ElementsAreArray({2, 4}));
    list->SetFindText(Himoku(kMedical));
    EXPECT_THAT(Listed(), ElementsAreArray({3, 7}));
    list->SetFindText(QString());
    // The year's eight lines are 1, 2, 3, 4, 7, 9, 10 and 0. An empty text brings them all back
    // without a query, as the count below shows.
    EXPECT_EQ(Listed().size(), 8u);
    EXPECT_EQ(list->OpenCount(), opened);
}
