// The next-month repayment of the payment month: created, corrected, removed,
// refused when overpaid, and undone whole on a locked row or any failure.
#include "CardEngineFixture.h"

#include <optional>

namespace zk::cardtest {
namespace {

// Runs MakeNextMonth on given usage and repayment rows and compares the repayment rows it leaves.
// DoSyukei counts the rows before each call. MakeNextMonth(true) works from the next-month
// purchases alone, MakeNextMonth(false) from the whole balance. A refusal shows one of the two
// messages below and leaves the rows as they were.
const QString kLockedFailed =
    QStringLiteral("ロックされたデータがありましたので、生成できませんでした。\r\nデータロックを解除してください。");
const QString kOverpaid = QStringLiteral("過払いになっています。\r\n返済データを確認してください。");

// March 2024 is repaid on 10 April 2024.
class NextMonthTest : public CardEngineFixture {
protected:
    void SetUp() override
    {
        CardEngineFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so without this check
        // Show would run on an unfinished fixture.
        if (HasFatalFailure()) return;
        Show(2024, 3);
    }
    // Bought in the shown month and due in the payment month, so a kind 2 row counts as a
    // next-month purchase.
    static Row bought(int dataNo, qint64 gaku, int kind = pkNextMonth)
    {
        return {.dataNo = dataNo, .gaku = gaku, .kind = kind, .cg = ym(2024, 3), .pg = ym(2024, 4)};
    }
    // The style sets this row apart: the engine corrects or removes it, while a kind 2 row from
    // repaid() counts as another repayment and stays. A fixed row is locked.
    static Row nextRow(int dataNo, qint64 gaku, bool fixed = false)
    {
        return {.dataNo = dataNo, .gaku = gaku, .kind = 2, .cg = ym(2024, 4), .style = dsCreditAutoPay, .fixed = fixed};
    }
    static Row repaid(int dataNo, qint64 gaku, int kind)
    {
        return {.dataNo = dataNo, .gaku = gaku, .kind = kind, .cg = ym(2024, 4)};
    }
};

TEST_F(NextMonthTest, TheRowOfThePaymentMonth)
{
    struct Case {
        const char* name;
        std::vector<Row> usage, repayment;
        QDate lock;
        std::optional<QStringList> nextOnly, whole;  // the rows after each form; none: not run
        QString asked;
    };
    const std::optional<QStringList> none;
    const QStringList untouched{"50 2024-04 k2 1000", "51 2024-04 k2 1000 fixed"};
    // With purchases of 3000 and 1000 and another repayment of 500, the next-month form repays
    // 3000 and the whole balance 3000 + 1000 - 500 = 3500. A row below the amount due is corrected
    // and keeps its number; one above it is deleted and made again as -1. When the other
    // repayments equal the purchases, 600 - 600 leaves nothing and the row goes for good; when
    // they exceed them, the call is refused.
    const Case cases[] = {
        {"a new row for the month's purchases", {bought(1, 3000), bought(2, 2000)}, {}, {},
         QStringList{"-1 2024-04 k2 5000"}, QStringList{"-1 2024-04 k2 5000"}, {}},
        {"the existing row is corrected", {bought(1, 3000)}, {nextRow(50, 1000)}, {},
         QStringList{"50 2024-04 k2 3000"}, QStringList{"50 2024-04 k2 3000"}, {}},
        // The whole-balance form still counts the duplicate until its retry.
        {"a duplicate row goes before the amount is computed", {bought(1, 3000)}, {nextRow(50, 3000), nextRow(51, 3000)},
         {}, QStringList{"50 2024-04 k2 3000"}, QStringList{"-1 2024-04 k2 3000"}, {}},
        {"a row above the purchases goes and is made again", {bought(1, 3000)}, {nextRow(50, 5000)}, {},
         QStringList{"-1 2024-04 k2 3000"}, QStringList{"-1 2024-04 k2 3000"}, {}},
        {"repayments equal to the purchases change nothing", {bought(1, 3000)}, {nextRow(50, 3000)}, {},
         QStringList{"50 2024-04 k2 3000"}, QStringList{"50 2024-04 k2 3000"}, {}},
        {"nothing to repay and no row", {}, {}, {}, QStringList{}, QStringList{}, {}},
        {"the whole balance takes every kind and the other repayments",
         {bought(1, 3000), bought(2, 1000, pkBunkatu)}, {repaid(60, 500, pkManual)}, {},
         QStringList{"-1 2024-04 k2 3000", "60 2024-04 k5 500"}, QStringList{"-1 2024-04 k2 3500", "60 2024-04 k5 500"},
         {}},
        {"other repayments cover the purchases: the row goes", {bought(1, 600)},
         {repaid(60, 600, pkManual), nextRow(50, 700)}, {}, QStringList{"-1 2024-04 k2 600", "60 2024-04 k5 600"},
         QStringList{"60 2024-04 k5 600"}, {}},
        {"overpaid by the other repayments", {bought(1, 1000)}, {repaid(60, 3000, pkManual)}, {}, none,
         QStringList{"60 2024-04 k5 3000"}, kOverpaid},
        {"overpaid with the existing row", {bought(1, 1000)},
         {repaid(60, 600, pkManual), repaid(61, 900, pkNextMonth), nextRow(50, 700)}, {}, none,
         QStringList{"50 2024-04 k2 700", "61 2024-04 k2 900", "60 2024-04 k5 600"}, kOverpaid},
        {"a locked payment day without a row", {bought(1, 3000)}, {}, QDate(2024, 4, 10), QStringList{}, QStringList{},
         kLockedFailed},
        {"a locked payment month with its row", {bought(1, 3000)}, {nextRow(50, 1000, true)}, QDate(2024, 4, 30),
         QStringList{"50 2024-04 k2 1000 fixed"}, QStringList{"50 2024-04 k2 1000 fixed"}, kLockedFailed},
        {"a locked row that would go", {bought(1, 3000)}, {nextRow(50, 5000, true)}, {},
         QStringList{"50 2024-04 k2 5000 fixed"}, QStringList{"50 2024-04 k2 5000 fixed"}, kLockedFailed},
        {"a locked duplicate undoes the generation", {bought(1, 3000)}, {nextRow(50, 1000), nextRow(51, 1000, true)}, {},
         untouched, untouched, kLockedFailed},
        // The row went in the first run; the lock stops the retry: both undone.
        {"the retry meets the lock date", {bought(1, 3000)}, {nextRow(50, 5000)}, QDate(2024, 4, 30),
         QStringList{"50 2024-04 k2 5000"}, QStringList{"50 2024-04 k2 5000"}, kLockedFailed},
    };
    for (const Case& c : cases) {
        for (const bool nextOnly : {true, false}) {
            const std::optional<QStringList>& expected = nextOnly ? c.nextOnly : c.whole;
            if (!expected) continue;
            SCOPED_TRACE(testing::Message() << c.name << (nextOnly ? ", next-month purchases" : ", whole balance"));
            // Both forms start from a new engine and the same rows, as the first form may have
            // changed them. New rows are then numbered from -1 in each run.
            NewEngine();
            Show(2024, 3);
            Usage(c.usage);
            Repayment(c.repayment);
            CommonState().SetMainLockDate(c.lock);
            // Messages collect in the prompt, so those of an earlier run would be compared again.
            prompt.asked.clear();
            engine->DoSyukei(false, gmThisOnly);
            engine->MakeNextMonth(nextOnly);
            EXPECT_EQ(Rows(hensai), *expected);
            EXPECT_EQ(Asked(), c.asked);
            // Lifted again so that the next run loads its rows without a lock date in force.
            CommonState().SetMainLockDate(QDate());
        }
    }
}

TEST_F(NextMonthTest, TheGeneratedRowIsDatedOnThePaymentDate)
{
    Usage({bought(1, 3000)});
    engine->DoSyukei(false, gmThisOnly);
    engine->MakeNextMonth(true);
    ASSERT_EQ(hensai.RecordCount(), 1);
    hensai.First();
    // Reads the current row, hence the call to First() before the fields are checked, here and
    // after the second generation.
    const auto f = [&](const char* n) { return hensai.FieldByName(QString::fromLatin1(n)).Value(); };
    EXPECT_EQ(f("RECDATE").toDate(), QDate(2024, 4, 10));
    EXPECT_EQ(f("CREDITGETUDO").toDate(), ym(2024, 4));
    EXPECT_TRUE(f("PAYGETUDO").isNull());
    EXPECT_EQ(f("STYLE").toInt(), int(dsCreditAutoPay));
    EXPECT_EQ(f("KARICODE").toInt(), kCard);
    EXPECT_EQ(f("KASICODE").toInt(), kBank);
    EXPECT_EQ(f("HINMEICODE").toInt(), 6);
    EXPECT_EQ(f("RESERVED").toBool(), true);  // after today
    EXPECT_EQ(f("DATANO").toInt(), -1);

    // A payment date up to today is posted.
    today = QDate(2024, 4, 10);
    Usage({bought(1, 3000)});
    // Removes the row made above. It already equals the purchases, so with it in place nothing new
    // would be generated.
    Repayment({});
    engine->DoSyukei(false, gmThisOnly);
    engine->MakeNextMonth(true);
    hensai.First();
    // The payment date equals today, which already counts as posted. The engine is the same as
    // before, so its next new row is -2.
    EXPECT_EQ(f("RESERVED").toBool(), false);
    EXPECT_EQ(f("DATANO").toInt(), -2);
}

TEST_F(NextMonthTest, AFailureInsideTheGenerationGoesBackToTheSavePoints)
{
    Usage({bought(1, 3000)});
    Repayment({nextRow(50, 1000), nextRow(51, 1000)});
    // Taken before the call, to show that the engine leaves no save point or change of its own
    // behind.
    const int savePoint = hensai.SavePoint();
    // The duplicate is already deleted when the correction fails.
    hensai.BeforePost = [](TClientDataSet&) { throw zk::Exception(QStringLiteral("書き込めません")); };
    engine->DoSyukei(false, gmThisOnly);
    engine->MakeNextMonth(true);
    // Row 51 is back although it was deleted before row 50 failed to post. The checks below add
    // that no edit is left open on the dataset.
    EXPECT_EQ(Rows(hensai), (QStringList{"50 2024-04 k2 1000", "51 2024-04 k2 1000"}));
    EXPECT_EQ(hensai.SavePoint(), savePoint);
    EXPECT_EQ(hensai.ChangeCount(), 0);
    EXPECT_EQ(hensai.State(), zk::ds::TDataSetState::dsBrowse);
    // The user sees the message for locked rows for this failure too, not the text of the
    // exception.
    EXPECT_EQ(Asked(), kLockedFailed);
}

}  // namespace
}  // namespace zk::cardtest
