// The month table: its sums per day and category, the lines it leaves out,
// the budget ratio and pace, and what a chosen cell and a typed key do.
#include "MonthHyouFixture.h"

#include <map>

#include <QDir>
#include <QApplication>
#include <QFontMetrics>
#include <QHash>
#include <QImage>
#include <QKeyEvent>
#include "DataUtilityHoliday.h"
#include <QTest>
#include <QTemporaryDir>
#include "FormBase.h"
#include "TestSupport.h"
#include "MyRegistryIniFile.h"

using namespace zk::entrytest;

namespace {

// Tests the month table over the saved May 2024: sums, switches, budget figures, selection, keys,
// drawing and recovery after a failed query. Most tests change the book by SQL or a BookWriter,
// reload the categories if those were changed, set the switches in CommonState and then call Show,
// which copies the switches into a new frame and loads the month. Amounts are then read by
// category code and day, with day 0 meaning the sum column. The order matters, since a change made
// after Show is not in the table until it is loaded again or handed to it.
class MonthHyou : public MonthHyouFixture {};

TEST_F(MonthHyou, AGroupRowHoldsItsChildrenAndTheTotalCountsALineOnce)
{
    CommonState().SetIncludeReseved(false);
    Show(ssDeru);
    // 05-10: 9001 食料品 500, 9002 飲料 200, 9003 被服費 3000, receipt 901 with
    // 食料品 300 and 飲料 150; 9004 is scheduled and 9005 deleted.
    EXPECT_EQ(cell(kGroceries, 10), 800);
    EXPECT_EQ(cell(kDrinks, 10), 350);
    EXPECT_EQ(cell(kFood, 10), 1150);
    EXPECT_EQ(cell(kClothes, 10), 3000);
    // The total is food 1150 plus clothes 3000. Adding up all the rows would count food twice, in
    // the group and in its children, and give 5300.
    EXPECT_EQ(total(10), 4150);
    // The month: bill lines and the prepaid purchase count on their own days.
    EXPECT_EQ(cell(kGroceries, 15), 2000);
    EXPECT_EQ(cell(kGroceries, 5), 800);
    EXPECT_EQ(cell(kGroceries, 0), 800 + 2000 + 800);
    // The sum column of the total row has to equal its 31 days. The loop starts at 1 because day 0
    // would read the sum column itself.
    EXPECT_EQ(total(0), [&] {
        qint64 sum = 0;
        for (int d = 1; d <= 31; ++d) sum += total(d);
        return sum;
    }());
    EXPECT_EQ(frame->Hyou()->Cells(frame->HimokuCol(), frame->ALLGoukeiRow()), QStringLiteral("支出出金合計"));
    EXPECT_EQ(frame->Hyou()->Cells(frame->HimokuCol(), frame->ScheduleRow()), QStringLiteral("行事"));
    EXPECT_EQ(frame->Hyou()->Cells(frame->DayCol(may(10)), frame->DateRow()), QStringLiteral("5/10"));
    EXPECT_EQ(frame->GetudoDispStr(), QStringLiteral("2024年5月度"));
}

TEST_F(MonthHyou, SpecialScheduledAndCountedAccountsFollowTheSwitches)
{
    sql(QStringLiteral("UPDATE HIMOKU SET TOKUBETU = True WHERE CODE = :C"), {{"C", kClothes}});
    sql(QStringLiteral("UPDATE HIMOKU SET SYUSIHANDLE = True WHERE CODE = :C"), {{"C", kPrepaid}});
    CommonState().SetTokubetuShow(true);
    CommonState().SetKouzaUse(true);  // accounts counted as expense join the expense tree
    // The flags were changed straight in the database, so the categories are read again before a
    // table is built from them.
    dm.HimokuListSet();
    // Opened after the reload, so that the prepaid account, now part of the expense tree, has a
    // row for cell to find.
    for (int classification : {3, 51, 58}) Expand(classification);
    struct Case {
        bool tokubetu, reserved;
        qint64 day10, day2;  // the total row on 05-10 and on 05-02 (prepaid bought for 5000)
    } cases[] = {{false, false, 1150, 5000}, {true, false, 4150, 5000}, {true, true, 4950, 5000},
                 {false, true, 1950, 5000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "special " << c.tokubetu << " scheduled " << c.reserved);
        // Set before Show, which hands both switches on to the new frame.
        CommonState().SetIncludeReseved(c.reserved);
        CommonState().SetTokubetuShow(c.tokubetu);
        Show(ssDeru);
        EXPECT_EQ(total(10), c.day10);
        EXPECT_EQ(total(2), c.day2);
        EXPECT_EQ(cell(kPrepaid, 2), 5000);
    }
}

TEST_F(MonthHyou, ALineOfACategoryMissingFromTheDictionaryIsLeftOut)
{
    CommonState().SetIncludeReseved(false);
    // A category another program added after the login, with a line on it.
    sql(QStringLiteral("INSERT INTO HIMOKU (CODE, POS, NAME, AIMAI, MEMO, NODETYPE, BUNRUI, OYACODE, OTHERCODE,"
                       " STARTDATE, SYOKIZAN, SIMEBI, FURIKOMIBI, CYCLE, HOLIDAYSHIFT, AUTOPAY, AITECODE, SIMESHIFT,"
                       " SIMEADDDAY, SIMEHOLIDAYSHIFT, ZEIATUKAI, ZEIRITU, TOKUBETU, YOSANWARN, SYUSIHANDLE, VISIBLE,"
                       " SYSTEM, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (150, 99, '新規', '', '', 60, 2, 2,"
                       " 0, '1980-01-01', 0, 31, -1, -1, 0, False, 100, 0, 0, 0, 1, NULL, False, True, False, True,"
                       " False, False, 0, 'other', CURRENT_TIMESTAMP)"));
    {
        BookWriter w(file);
        w.Line({.DataNo = 9901, .Kari = 150, .Kasi = kCash, .Kingaku = 77777, .Date = may(10)});
        w.Commit();
    }
    Show(ssDeru);
    // The categories were not read again after the insert, so code 150 is unknown to the table.
    // Were its line counted, the total would be 4150 + 77777 = 81927.
    EXPECT_EQ(total(10), 4150);
}

TEST_F(MonthHyou, RatioColumnAndBudgetPace)
{
    const QDate today = QDate::currentDate();
    sql(QStringLiteral("UPDATE HIMOKU SET YOSANWARN = True WHERE CODE IN (134, 135, 101)"));
    sql(QStringLiteral("UPDATE HIMOKU SET YOSANWARN = False WHERE CODE = 103"));
    dm.HimokuListSet();
    // The budget of May 2024: 30,000 on groceries; none on clothes.
    sql(QStringLiteral("INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES ('2024-05-01', 134, 2, 30000, False, 'tester', CURRENT_TIMESTAMP)"));
    // A value no pace can have here, so a hook that is never called fails the comparison below.
    double hooked = -1;
    TFrameMonthHyou::PaceHook = [&](double p) { hooked = p; };
    CommonState().SetIncludeReseved(false);
    Show(ssDeru, kGroceries, may(10), true);
    ASSERT_EQ(frame->YosanRituCol(), 2);
    const int ratio = frame->YosanRituCol();
    // 食料品 3,600 of 30,000 = 12 %; the group holds the same budget; 被服費 has none.
    EXPECT_EQ(frame->Hyou()->GetData(ratio, frame->RowOfNode(node(kGroceries))).truncated(), 12);
    // 3,950 of 30,000 is 13.17 %, and truncated() leaves 13.
    EXPECT_EQ(frame->Hyou()->GetData(ratio, frame->RowOfNode(node(kFood))).truncated(), (3600 + 350) * 100 / 30000);
    EXPECT_EQ(frame->Hyou()->GetData(ratio, frame->RowOfNode(node(kClothes))).truncated(), 0);
    // May 2024 has ended: the whole month counts; warned spending is food's.
    const zk::Currency warned = frame->YosanGakuArray()[size_t(frame->ALLGoukeiRow())].NewWarnJisseki;
    // YosanGakuArray is indexed by grid row, so the warned spending is taken from the total row's
    // entry. The pace is that spending as a percentage of the whole budget.
    EXPECT_NEAR(frame->LastPace(), warned.toDouble() / 30000.0 * 100.0, 1e-9);
    EXPECT_DOUBLE_EQ(hooked, frame->LastPace());

    // 12,000 of warned spending in a month of 30 days, 9 of them gone, not
    // begun, or over: 133.3 %, 40 %, 40 %.
    struct Case {
        const char* name;
        QDate start;
        // A period that starts 8 days ago has today as its 9th day. The budget due by then is
        // 30000 * 9 / 30 = 9000, and 12000 against it is 133.3 %. A period not begun or already
        // over is measured against the full 30000, which gives 40 %.
        double pace;
    } cases[] = {{"9 of 30 days", today.addDays(-8), 12000.0 / (30000.0 * 9 / 30) * 100},
                 {"not begun", today.addDays(5), 40.0},
                 {"over", today.addDays(-60), 40.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the line of the previous case; the periods can overlap, and two lines would
        // double the spending.
        sql(QStringLiteral("DELETE FROM SIWAKE WHERE DATANO >= 9900"));
        {
            BookWriter w(file);
            w.Line({.DataNo = 9901, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 12000, .Date = c.start});
            w.Commit();
        }
        // The budget is looked up by the current month, not by the period's start, so the month is
        // set to today's and the budget below is written for its first day.
        mod->SetCurrentNendo(today.year());
        mod->SetCurrentGetudo(today.month());
        // The insert runs once per case for the same month and category, so it has to update the
        // row that is there from the second case on.
        sql(QStringLiteral("UPDATE OR INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER,"
                           " UPDATETIME) VALUES (:D, 134, 2, 30000, False, 'tester', CURRENT_TIMESTAMP)"
                           " MATCHING (RECDATE, HIMOKUCODE, BUNRUI)"),
            {{"D", QDate(today.year(), today.month(), 1)}});
        // The end date is included, so 29 days after the start makes a period of 30 days.
        frame->NormalHyouSet(c.start, c.start, c.start.addDays(29), node(kGroceries), false, true);
        EXPECT_NEAR(frame->LastPace(), c.pace, 1e-9);
    }
}

// What the ratio column shows on screen, not only what it holds: a category
// over its budget, its group, a category without a budget (0) and the total.
TEST_F(MonthHyou, TheRatioColumnShowsEveryRowsPercentage)
{
    sql(QStringLiteral("UPDATE HIMOKU SET YOSANWARN = True WHERE CODE IN (134, 135, 101)"));
    // Loads the warning flags just written, before Show builds the table.
    dm.HimokuListSet();
    // 食料品 3,600 against 3,300: 109 %.
    sql(QStringLiteral("INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES ('2024-05-01', 134, 2, 3300, False, 'tester', CURRENT_TIMESTAMP)"));
    CommonState().SetIncludeReseved(false);
    Show(ssDeru, kGroceries, may(10), true);
    const int ratio = frame->YosanRituCol();
    ASSERT_EQ(ratio, 2);
    std::map<int, QString> drawn;  // row -> text drawn in the ratio column
    // The grid's own handler is kept and called from the new one, so recording the text does not
    // change what is drawn.
    auto draw = frame->Hyou()->OnDrawText;
    frame->Hyou()->OnDrawText = [&](QPainter& p, int c, int r, const QRect& rect, TGridDrawState st, QString& text,
                                    TCellFont& f, bool& done) {
        // Recorded before the kept handler runs, so this is the text as the grid passes it on.
        if (c == ratio) drawn[r] = text;
        if (draw) draw(p, c, r, rect, st, text, f, done);
    };
    frame->resize(900, 600);
    frame->show();
    // Grabbing paints the frame at once, which fills the map without waiting for the event loop.
    // Only painted cells reach the handler.
    frame->grab();
    const int groceries = frame->RowOfNode(node(kGroceries)), food = frame->RowOfNode(node(kFood));
    const int clothes = frame->RowOfNode(node(kClothes));
    EXPECT_EQ(drawn[groceries], QStringLiteral("109")) << Rows();
    // The shown figure is rounded: 3950 * 100 / 3300 is 119.7 and appears as 120.
    EXPECT_EQ(drawn[food], QString::number(qRound((3600 + 350) * 100.0 / 3300))) << "the group holds its children's budget";
    EXPECT_EQ(drawn[clothes], QStringLiteral("0")) << "no budget";
    // A row that was never drawn yields an empty string from the map and fails here too.
    EXPECT_FALSE(drawn[frame->ALLGoukeiRow()].isEmpty()) << "the total row";
}

TEST_F(MonthHyou, ChoosingACellPicksTheDayAndCategory)
{
    Show(ssDeru);
    const int row = frame->RowOfNode(node(kClothes));
    const int col = frame->DayCol(may(12));
    std::vector<std::pair<QDate, TNode*>> chosen;
    // Records the calls, so that both their number and the day handed over can be checked.
    frame->OnSelectCell = [&](QObject*, const QDate& d, TNode* n) { chosen.push_back({d, n}); };

    // Asking whether a cell may be chosen and choosing it are separate steps; the choice itself is
    // made by HyouSelectCell.
    ASSERT_TRUE(frame->HyouCheckSelect(col, row));
    frame->HyouSelectCell(col, row);
    // The choice is left in the module as the next day and node, with a flag that the page still
    // has to be set to them.
    EXPECT_EQ(mod->NormalNextDate(), may(12));
    EXPECT_EQ(mod->NormalNextNode(), node(kClothes));
    EXPECT_TRUE(mod->NeedNormalSet());
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0].first, may(12));
    EXPECT_FALSE(frame->HyouCheckSelect(col, frame->ALLGoukeiRow())) << "a fixed row";

    bool allow = false;
    // The handler reads allow by reference, so changing the variable below changes its answer
    // without installing it again.
    frame->OnCanSelectCell = [&](QObject*, bool& can) { can = allow; };
    EXPECT_FALSE(frame->HyouCheckSelect(col, row));
    allow = true;
    EXPECT_TRUE(frame->HyouCheckSelect(col, row));

    prompt.asked.clear();
    // Move mode refuses the cell with a message, while the receipt style further down refuses it
    // silently; the list of messages is cleared before each so the two can be told apart.
    mod->SetMoveMode(true);
    EXPECT_FALSE(frame->HyouCheckSelect(col, row));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("移動モードです。")});
    mod->SetMoveMode(false);

    prompt.asked.clear();
    mod->SetDataStyle(dsReceipt);
    EXPECT_FALSE(frame->HyouCheckSelect(col, row));
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(MonthHyou, ATypedDigitIsRefusedAndChangesNothing)
{
    Show(ssDeru);
    frame->show();
    const qint64 before = cell(kGroceries, 10);
    prompt.asked.clear();
    // The key goes to the grid itself. The table is not an entry field, so the digit must bring up
    // one message and leave both the sum and the text of the current cell as they were.
    QTest::keyClick(frame->Hyou(), Qt::Key_5);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("データは右の明細に入力してください。")});
    EXPECT_EQ(cell(kGroceries, 10), before);
    EXPECT_EQ(frame->Hyou()->Cells(frame->Hyou()->Col(), frame->Hyou()->Row()), QString());
}

TEST_F(MonthHyou, AfterEditsAndASaveTheCellsEqualAFreshQuery)
{
    CommonState().SetIncludeReseved(false);
    Show(ssDeru, kGroceries, may(10));
    EditLine(9001, {{"KINGAKU", QVariant::fromValue(zk::Currency::fromInt(1500))}});
    // The edit is expected to report new sums; back() on an empty vector would be undefined.
    ASSERT_FALSE(sums.empty());
    const TMeisaiGoukei g = sums.back();
    frame->GoukeiToHyou(g.KariGoukei, g.KasiGoukei, g.KingakuGoukei, g.ZeiGoukei, g.CodeGakuList);
    EXPECT_EQ(cell(kGroceries, 10), 1800) << "the edit shows at once";
    EXPECT_EQ(cell(kFood, 10), 2150);
    EXPECT_EQ(total(10), 5150);
    // A copy, because g is const and GetSagakuArray is given a pointer to a modifiable array.
    THyouGakuArray now = g.NewHyouGakuArray;
    // The differences are taken before the save and put into the table after it succeeded.
    const THyouGakuArray sagaku = mod->GetSagakuArray(&now);
    ASSERT_TRUE(mod->ApplyUpdatesExecute(nullptr)) << prompt.asked.join(u'\n').toStdString();
    frame->AdjustmentHyouValue(&sagaku);
    // Makes the current values the old ones too, so that the comparison of GetOldData with a fresh
    // table holds.
    frame->CopyNewToOld();

    TExpandCurrencyGrid& kept = *frame->Hyou();
    // A second table on the same module reads the month anew, and so shows what the saved book
    // really contains.
    TFrameMonthHyou fresh(nullptr, ssDeru, mod.get());
    fresh.NormalHyouSet(may(10), may(1), may(31), node(kGroceries), false, true);
    ASSERT_EQ(fresh.Hyou()->RowCount(), kept.RowCount());
    ASSERT_EQ(fresh.Hyou()->ColCount(), kept.ColCount());
    // Starts at the total row and the sum column, which leaves out the captions and covers the
    // group rows, the categories and all the days.
    for (int r = frame->ALLGoukeiRow(); r < kept.RowCount(); ++r)
        for (int c = frame->SumCol(); c < kept.ColCount(); ++c) {
            EXPECT_EQ(kept.GetData(c, r), fresh.Hyou()->GetData(c, r)) << c << "," << r;
            EXPECT_EQ(kept.GetOldData(c, r), fresh.Hyou()->GetOldData(c, r)) << c << "," << r;
        }
}

TEST_F(MonthHyou, CategoriesRebuiltWhileShownKeepEachRowsSums)
{
    CommonState().SetIncludeReseved(false);
    Show(ssDeru);
    const qint64 groceries = cell(kGroceries, 0), clothes = cell(kClothes, 0);
    // Reads the categories again while the table is on screen. The groups are then opened anew and
    // the grid is told to move its rows to the rebuilt tree.
    dm.HimokuListSet();
    Expand(kFood);
    HimokuGridRows().TreeRebuilt({frame->Hyou()});
    for (int r = frame->FirstTreeRow(); r < frame->Hyou()->RowCount(); ++r) {
        const TNode* n = THimokuGridRows::NodeOf(frame->Hyou()->RowNode(r).get());
        // Not every row belongs to a category; those without a node have no name to compare.
        if (!n) continue;
        const auto* d = static_cast<const THimokuData*>(n->Data());
        EXPECT_EQ(frame->Hyou()->Cells(0, r).isEmpty() || frame->Hyou()->Cells(0, r) == d->DataName ||
                      r == frame->FirstTreeRow(),
                  true)
            << r;
    }
    // cell finds its row through the node of the code, looked up afresh, so equal sums show that
    // amounts and rows still belong together after the rebuild.
    EXPECT_EQ(cell(kGroceries, 0), groceries);
    EXPECT_EQ(cell(kClothes, 0), clothes);
    EXPECT_EQ(frame->CellNode(), frame->SelectedNode());
}

}  // namespace

namespace {

// A holiday in a narrow day column of a table in a large font: the date and
// the holiday's name, as drawn, stay apart: two lines of ink with a blank
// row between them, the first no taller than the date's font.
TEST_F(MonthHyou, AHolidaysNameIsNotDrawnOverTheDate)
{
    AddHoliDay(QStringLiteral("憲法記念日"), hdPublic, may(3));
    Show(ssDeru, kGroceries, may(10));
    TExpandCurrencyGrid& g = *frame->Hyou();
    QFont big = g.font();
    big.setPointSizeF(15);
    g.setFont(big);
    const int col = frame->DayCol(may(3)), row = frame->DateRow();
    // Narrow and low on purpose: in 15 point the date and the holiday's name have little room,
    // which is where they could run into each other.
    g.SetColWidths(col, 44);
    g.SetRowHeights(row, 40);
    frame->show();
    // CellRect is empty for a column scrolled out of view, so the day is brought to the left edge
    // first.
    g.SetLeftCol(col);
    QApplication::processEvents();
    const QRect cell = g.CellRect(col, row);
    ASSERT_FALSE(cell.isEmpty());
    const QImage img = g.viewport()->grab().toImage();
    // Ink: pixels far from the cell's background (its most common colour),
    // inside the cell's lines.
    QHash<QRgb, int> colours;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 1; ++x) ++colours[img.pixel(x, y)];
    QRgb back = 0;
    // value() gives 0 for a colour not counted yet, so the first entry always replaces the
    // starting value and the most frequent one remains.
    for (auto it = colours.cbegin(); it != colours.cend(); ++it)
        if (it.value() > colours.value(back)) back = it.key();
    std::vector<bool> inked;
    for (int y = cell.top() + 1; y < cell.bottom(); ++y) {
        bool ink = false;
        // A grey difference above 80 of 255 counts as ink, which leaves faint edge smoothing out.
        // One such pixel is enough to mark the whole pixel row.
        for (int x = cell.left() + 1; x < cell.right() && !ink; ++x)
            ink = std::abs(qGray(img.pixel(x, y)) - qGray(back)) > 80;
        inked.push_back(ink);
    }
    std::vector<std::pair<int, int>> lines;  // runs of inked rows
    for (int i = 0; i < int(inked.size()); ++i)
        if (inked[size_t(i)]) {
            // A row that directly follows the last run extends it, any other starts a new one:
            // inked rows 3, 4, 5, 9, 10 become the runs 3 to 5 and 9 to 10.
            if (lines.empty() || lines.back().second != i - 1) lines.push_back({i, i});
            else lines.back().second = i;
        }
    ASSERT_FALSE(lines.empty()) << "the date is drawn";
    const int dateHeight = QFontMetrics(big).height();
    EXPECT_LE(lines.front().second - lines.front().first + 1, dateHeight) << "the first line is the date alone";
    // Texts drawn over each other would merge into a single run, so two runs mean there is a blank
    // row between them.
    EXPECT_EQ(lines.size(), 2u) << "the date, and the name below it apart";
    g.viewport()->grab().save(zk::test::outputFolder() + QStringLiteral("/monthly-holiday-narrow.png"));
}

TEST_F(MonthHyou, DayMarksScheduleAndPicture)
{
    AddHoliDay(QStringLiteral("憲法記念日"), hdPublic, may(3));
    AddHoliDay(QStringLiteral("創立記念日"), hdCompany, may(20));
    sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES ('2024-05-12', '運動会', '', 3, False, 'tester', CURRENT_TIMESTAMP)"));
    sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES ('2024-05-13', '消した行事', '', 1, True, 'tester', CURRENT_TIMESTAMP)"));
    sql(QStringLiteral("INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES ('2024-05-01', 134, 2, 30000, False, 'tester', CURRENT_TIMESTAMP)"));
    CommonState().SetIncludeReseved(false);
    Show(ssDeru, kGroceries, may(10), true);
    const auto& days = frame->ColDate();
    // One entry per day, indexed from 0: days[2] is the 3rd and days[19] the 20th. The size is
    // asserted so that both can be read.
    ASSERT_EQ(days.size(), 31u);
    EXPECT_TRUE(days[2].HoliDay);
    EXPECT_EQ(days[2].HolidayName, QStringLiteral("憲法記念日"));
    // A company holiday marks the day as closed but not as a public holiday; its name is still
    // shown under the date.
    EXPECT_TRUE(days[19].CloseDay);
    EXPECT_FALSE(days[19].HoliDay);
    EXPECT_EQ(frame->HyouGetText2(frame->DayCol(may(3)), frame->DateRow()), QStringLiteral("憲法記念日"));
    EXPECT_EQ(frame->HyouGetText2(frame->DayCol(may(20)), frame->DateRow()), QStringLiteral("創立記念日"));
    // A day without a holiday shows its weekday there instead; 10 May 2024 was a Friday.
    EXPECT_EQ(frame->HyouGetText2(frame->DayCol(may(10)), frame->DateRow()), QStringLiteral("金"));
    const int sched = frame->ScheduleRow();
    EXPECT_EQ(frame->Hyou()->Cells(frame->DayCol(may(12)), sched), QStringLiteral("運動会"));
    // The event's mark is kept beside the text as the cell's object, here the 3 from the inserted
    // row.
    EXPECT_EQ(frame->Hyou()->Objects(frame->DayCol(may(12)), sched).toInt(), 3);
    EXPECT_EQ(frame->Hyou()->Cells(frame->DayCol(may(13)), sched), QString()) << "a deleted event";

    // The day panel's change goes into the current day's schedule cell.
    frame->OnSchduleSdsChange(nullptr, QStringLiteral("買い物"), TMarkLevel(1));
    EXPECT_EQ(frame->Hyou()->Cells(frame->DayCol(may(10)), sched), QStringLiteral("買い物"));

    frame->resize(1100, 620);
    QTemporaryDir dir;
    TMyRegistryIniFile settings{TIniFileName{dir.filePath(QStringLiteral("settings.ini"))}};
    // Setting the sizes by font also stores them, so a temporary file takes them. The pointer is
    // cleared right afterwards, as the settings object is local to this test.
    TCommonForm::SetFormSettings(&settings);
    frame->DoSetSizeByFont();
    TCommonForm::SetFormSettings(nullptr);
    frame->show();
    frame->Hyou()->SetLeftCol(frame->DayCol(may(1)));
    ASSERT_TRUE(frame->grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("month-expense.png"))));
}

}  // namespace

namespace {

TEST_F(MonthHyou, AQueryErrorReachesTheScreenAndLeavesNoReadOpen)
{
    Show(ssDeru);
    const qint64 before = cell(kGroceries, 0);
    // Loading the events now fails, since the column they are read from is gone.
    sql(QStringLiteral("ALTER TABLE SCHEDULE DROP TITLE"));
    // The error has to come out of the call instead of leaving a half-filled table without notice.
    EXPECT_THROW(frame->NormalHyouSet(may(10), may(1), may(31), node(kGroceries), false, true), zk::Exception);
    // The book is not held: a write on another connection goes through.
    {
        // Writes the same book through a writer of its own. A read left open by the failed load
        // could hold it up.
        BookWriter w(file);
        w.Line({.DataNo = 9901, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 100, .Date = may(11)});
        w.Commit();
    }
    // The sums of the same period still load.
    frame->NormalHyouSetDataOnly();
    // The sums load although SCHEDULE still lacks its column, and they contain the 100 just
    // written on the 11th.
    EXPECT_EQ(cell(kGroceries, 0), before + 100);
}

}  // namespace

namespace {

// The category column takes the widest caption (bold or not) with its
// indent, also after a month change in a larger font.
TEST_F(MonthHyou, TheCategoryColumnFitsEveryCaptionAfterAFontChange)
{
    TFrameMonthHyou& t = Show(ssDeru);
    TExpandCurrencyGrid& g = *t.Hyou();
    // Works out the width from the grid's font at the time of the call, so the same function gives
    // the larger requirement after the font change.
    auto needed = [&g, &t] {
        QFont bold = g.font();
        bold.setBold(true);
        const QFontMetrics normal(g.font()), heavy(bold);
        // A node's image takes one and a half times its width in the indent; without images the
        // indent is computed from 0.
        const double w = g.HasImages() ? g.Images().first().deviceIndependentSize().width() * 3 / 2 : 0;
        int need = 0;
        for (int r = 0; r < g.RowCount(); ++r) {
            const QString text = g.GetTextData(t.HimokuCol(), r);
            if (text.isEmpty()) continue;
            // Fixed rows, such as the date and the total, have no node and therefore no indent,
            // but their captions count too.
            const auto n = r >= g.FixedRows() ? g.RowNode(r) : nullptr;
            const int indent = n ? g.GetNodeIndent(n.get(), w) : 0;
            // The wider of normal and bold is taken, so the result holds whichever way a row is
            // drawn. The offset and 4 pixels are added as margin around the text.
            need = std::max(need, indent + std::max(normal.horizontalAdvance(text), heavy.horizontalAdvance(text)) +
                                      g.CharOffset() + 4);
        }
        return need;
    };
    EXPECT_GE(g.ColWidths(t.HimokuCol()), needed());
    QFont large = g.font();
    large.setPointSizeF(large.pointSizeF() * 2);
    g.setFont(large);
    // The period stays the same and just the day differs, so the column has to be fitted again
    // because of the doubled font.
    t.NormalHyouSet(may(12), may(1), may(31), node(kGroceries), false, true);
    EXPECT_GE(g.ColWidths(t.HimokuCol()), needed());
}

}  // namespace
