// The questions before a generation, deletion by kind, and the amount an
// instalment plan has to cover.
#include "CardEngineFixture.h"

namespace zk::cardtest {
namespace {

using zk::MsgButton;

// The expected questions are compared whole with prompt.asked, so they have to match the engine's
// text to the character, including the \r\n and the full-width space.
const QString kSetGetudo =
    QStringLiteral("返済区分、月度が未定のデータがあります。\r\n返済区分、月度をセットしてい良いですか？");
const QString kLimitNext = QStringLiteral(
    "返済対象を翌月払いの残額に限定しますか？\r\n\r\n口座全体の残額合計を対象とする場合は、「いいえ」を選択したください。"
    "\r\n　注意）未来で金額が合わなくなることがあります。");
const QString kLimitBunkatu = QStringLiteral(
    "返済対象を分割払いの残額に限定しますか？\r\n\r\n口座全体の残額合計を対象とする場合は、「いいえ」を選択したください。"
    "\r\n　注意）未来で金額が合わなくなることがあります。");
const QString kDeleteBunkatu =
    QStringLiteral("当月以降の分割払い、ボーナス払いのデータを一旦削除してから再生成しますか？");

// March 2024, repaid in April.
class RepaymentChecksTest : public CardEngineFixture {
protected:
    void SetUp() override
    {
        // A failed ASSERT in the base SetUp returns only from that function, so without the check
        // below Show would still run on a half-built fixture.
        CardEngineFixture::SetUp();
        if (HasFatalFailure()) return;
        Show(2024, 3);
    }
    // The rows, and the screen's cursors on them.
    void Load(const std::vector<Row>& usage, const std::vector<Row>& repayment)
    {
        // Rows first, clones second. The clones share the rows of siyou and hensai but have a
        // current row of their own, so what the engine writes through a clone can be read back
        // from the original.
        Usage(usage);
        Repayment(repayment);
        siyouClone.CloneCursor(siyou);
        hensaiClone.CloneCursor(hensai);
    }
    // Every row as "DATANO kind CREDITGETUDO PAYGETUDO" in DATANO order.
    static QStringList months(TClientDataSet& ds)
    {
        // Reads through a clone, so ds stays on its current row. Sorting by DATANO makes the
        // result independent of the order the rows are left in. A null kind gives "k-" and kind 0
        // gives "k0", which keeps the two apart in the comparisons.
        QStringList out;
        TClientDataSet all;
        all.CloneCursor(ds, true);
        all.SetIndexFieldNames(QStringLiteral("DATANO"));
        const auto m = [](const QVariant& v) { return v.isNull() ? QStringLiteral("-") : v.toDate().toString("yyyy-MM"); };
        for (all.First(); !all.Eof(); all.Next()) {
            const auto f = [&](const char* n) { return all.FieldByName(QString::fromLatin1(n)).Value(); };
            out << QStringLiteral("%1 k%2 %3 %4")
                       .arg(f("DATANO").toInt())
                       .arg(f("PAYKIND").isNull() ? QStringLiteral("-") : f("PAYKIND").toString())
                       .arg(m(f("CREDITGETUDO")), m(f("PAYGETUDO")));
        }
        return out;
    }
    TCreditSyukei::TRefreshHyou recorder()
    {
        // Appends the flag of each refresh, so a test sees how many there were, in which order and
        // with which limit. The lambda holds this and must not outlive the fixture.
        return [this](bool limit) { callbacks.push_back(limit); };
    }
    void answers(QList<MsgButton> a)
    {
        // Drops what the previous case asked and called back, since the cases compare both lists
        // exactly.
        prompt.asked.clear();
        prompt.answers = std::move(a);
        callbacks.clear();
    }

    TClientDataSet siyouClone, hensaiClone;
    std::vector<bool> callbacks;
};

TEST_F(RepaymentChecksTest, QuestionsBeforeANextMonthGeneration)
{
    // Row 1 has kind 0 and no months, row 8 not even a kind, row 2 lacks only the kind and row 4
    // only the pay month. Rows 3 and 9 have one month that does not fit the shown period, 6 is
    // locked, 7 is of another kind and 5 is complete.
    const std::vector<Row> usage{
        {.dataNo = 1, .kind = 0},
        {.dataNo = 2, .kind = 0, .cg = ym(2024, 1), .pg = ym(2024, 4)},
        {.dataNo = 3, .kind = 0, .cg = ym(2024, 1)},
        {.dataNo = 4, .kind = 2, .cg = ym(2024, 3)},
        {.dataNo = 5, .kind = 2, .cg = ym(2024, 3), .pg = ym(2024, 4)},
        {.dataNo = 6, .kind = 0, .fixed = true},
        {.dataNo = 7, .kind = 3},
        {.dataNo = 8, .kind = QVariant()},
        {.dataNo = 9, .kind = 2, .pg = ym(2024, 5)},
    };
    const std::vector<Row> repayment{
        {.dataNo = 11, .kind = 0},           {.dataNo = 12, .kind = 2}, {.dataNo = 13, .kind = 5},
        {.dataNo = 14, .kind = 3},           {.dataNo = 15, .kind = 0, .cg = ym(2024, 2)},
        {.dataNo = 16, .kind = 0, .fixed = true},
    };
    const QStringList usageBefore{"1 k0 - -",       "2 k0 2024-01 2024-04", "3 k0 2024-01 -", "4 k2 2024-03 -",
                                  "5 k2 2024-03 2024-04", "6 k0 - -",      "7 k3 - -",       "8 k- - -",
                                  "9 k2 - 2024-05"};
    // After Yes, rows 1 and 8 get kind 2, March and April. Row 2 gets only the kind and keeps
    // January, row 4 gets only April. Rows 3, 5, 6, 7 and 9 stay as they were.
    const QStringList usageSet{"1 k2 2024-03 2024-04", "2 k2 2024-01 2024-04", "3 k0 2024-01 -",
                               "4 k2 2024-03 2024-04", "5 k2 2024-03 2024-04", "6 k0 - -",
                               "7 k3 - -",             "8 k2 2024-03 2024-04", "9 k2 - 2024-05"};
    const QStringList repaymentBefore{"11 k0 - -", "12 k2 - -", "13 k5 - -", "14 k3 - -", "15 k0 2024-02 -", "16 k0 - -"};
    // A repayment gets the pay month, April, in CREDITGETUDO, and its PAYGETUDO stays null. Row 11
    // turns from kind 0 to 5, rows 12 and 13 only get the month. Kind 3, a month already set and
    // the lock keep rows 14 to 16 unchanged.
    const QStringList repaymentSet{"11 k5 2024-04 -", "12 k2 2024-04 -", "13 k5 2024-04 -",
                                   "14 k3 - -",       "15 k0 2024-02 -", "16 k0 - -"};
    struct Case {
        const char* name;
        bool waiting;  // rows wait for their months
        bool isSave;
        QList<MsgButton> answers;
        // A false result means cancelled. It does not imply that set is false: months written
        // before a cancel at the second question stay written.
        bool result, set;
        std::vector<bool> callbacks;
        QStringList asked;
    };
    // Writing the months causes one refresh with false; the answer to the limit question causes
    // another, true for Yes and false for No. So Yes, Yes gives {false, true} and No, Yes gives
    // {true}. A save never reaches the limit question, which leaves {false} or nothing.
    const Case cases[] = {
        {"set, limit to next month", true, false, {MsgButton::Yes, MsgButton::Yes}, true, true, {false, true},
         {kSetGetudo, kLimitNext}},
        {"set, the whole balance", true, false, {MsgButton::Yes, MsgButton::No}, true, true, {false, false},
         {kSetGetudo, kLimitNext}},
        {"not set, limit", true, false, {MsgButton::No, MsgButton::Yes}, true, false, {true}, {kSetGetudo, kLimitNext}},
        {"cancelled at the months", true, false, {MsgButton::Cancel}, false, false, {}, {kSetGetudo}},
        {"a box closed without a choice cancels", true, false, {MsgButton::None}, false, false, {}, {kSetGetudo}},
        {"set, then cancelled at the limit", true, false, {MsgButton::Yes, MsgButton::Cancel}, false, true, {false},
         {kSetGetudo, kLimitNext}},
        {"set before a save", true, true, {MsgButton::Yes}, true, true, {false}, {kSetGetudo}},
        {"nothing waits", false, false, {MsgButton::No}, true, false, {false}, {kLimitNext}},
        {"nothing waits before a save", false, true, {}, true, false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The indexes count from 0: usage[4] is row 5, already complete, and repayment[3] is row
        // 14, whose kind 3 is not touched here. Inserting rows above them would change what
        // "nothing waits" tests.
        Load(c.waiting ? usage : std::vector<Row>{usage[4]}, c.waiting ? repayment : std::vector<Row>{repayment[3]});
        answers(c.answers);
        EXPECT_EQ(engine->CheckSetGetudoNext(siyouClone, hensaiClone, recorder(), c.isSave), c.result);
        EXPECT_EQ(callbacks, c.callbacks);
        EXPECT_EQ(prompt.asked, c.asked);
        // The expected lists name the full set of rows, so they only fit the cases that loaded it.
        if (!c.waiting) continue;
        EXPECT_EQ(months(siyou), c.set ? usageSet : usageBefore);
        EXPECT_EQ(months(hensai), c.set ? repaymentSet : repaymentBefore);
    }
}

TEST_F(RepaymentChecksTest, QuestionsBeforeAnInstalmentPlan)
{
    // Rows 1 and 3 wait for a month. Rows 2 and 4 have one already, 5 is of kind 2 and 6 is
    // locked, so these four must stay as they are.
    const std::vector<Row> usage{
        {.dataNo = 1, .kind = 0},       {.dataNo = 2, .kind = 5, .cg = ym(2024, 2)},
        {.dataNo = 3, .kind = 3},       {.dataNo = 4, .kind = 4, .cg = ym(2024, 1)},
        {.dataNo = 5, .kind = 2},       {.dataNo = 6, .kind = 0, .fixed = true},
    };
    // Rows 11 and 12 wait for a month. Rows 12, 13 and 14 have the kinds 3 and 4 that the deletion
    // looks for, but 14 is locked. Row 15 shows that kind 5 gets no month here, unlike before a
    // next-month generation.
    const std::vector<Row> repayment{
        {.dataNo = 11, .kind = 0},
        {.dataNo = 12, .kind = 3},
        {.dataNo = 13, .kind = 4, .cg = ym(2024, 6), .style = dsCreditAutoPay},
        {.dataNo = 14, .kind = 3, .cg = ym(2024, 5), .style = dsCreditAutoPay, .fixed = true},
        {.dataNo = 15, .kind = 5},
        {.dataNo = 16, .kind = 2, .cg = ym(2024, 4)},
    };
    const QStringList usageBefore{"1 k0 - -", "2 k5 2024-02 -", "3 k3 - -", "4 k4 2024-01 -", "5 k2 - -", "6 k0 - -"};
    // Kind 0 becomes 3 here, not 2, and PAYGETUDO stays null even on the rows that are set: row 1
    // ends as "1 k3 2024-03 -".
    const QStringList usageSet{"1 k3 2024-03 -", "2 k5 2024-02 -", "3 k3 2024-03 -",
                               "4 k4 2024-01 -", "5 k2 - -",       "6 k0 - -"};
    const QStringList repaymentBefore{"11 k0 - -", "12 k3 - -",       "13 k4 2024-06 -",
                                      "14 k3 2024-05 -", "15 k5 - -", "16 k2 2024-04 -"};
    const QStringList repaymentSet{"11 k5 2024-04 -", "12 k3 2024-04 -", "13 k4 2024-06 -",
                                   "14 k3 2024-05 -", "15 k5 - -",       "16 k2 2024-04 -"};
    // Rows 12 and 13 are gone and the locked row 14 is left. The deletion runs after the months
    // are set, so row 11 already shows kind 5 and April.
    const QStringList setAndDeleted{"11 k5 2024-04 -", "14 k3 2024-05 -", "15 k5 - -", "16 k2 2024-04 -"};
    const QStringList deletedOnly{"11 k0 - -", "14 k3 2024-05 -", "15 k5 - -", "16 k2 2024-04 -"};
    struct Case {
        const char* name;
        QList<MsgButton> answers;
        bool result;
        QStringList usageAfter, repaymentAfter;
        std::vector<bool> callbacks;
        QStringList asked;
    };
    // Setting and deleting each refresh once with false, and the limit answer refreshes last.
    // Three times Yes gives {false, false, true}, three times No only the final {false}. A cancel
    // at the limit undoes nothing: the months remain set and only the refresh for them was made.
    const Case cases[] = {
        {"set, delete, limit", {MsgButton::Yes, MsgButton::Yes, MsgButton::Yes}, true, usageSet, setAndDeleted,
         {false, false, true}, {kSetGetudo, kDeleteBunkatu, kLimitBunkatu}},
        {"nothing set or deleted, whole balance", {MsgButton::No, MsgButton::No, MsgButton::No}, true, usageBefore,
         repaymentBefore, {false}, {kSetGetudo, kDeleteBunkatu, kLimitBunkatu}},
        {"not set, deleted", {MsgButton::No, MsgButton::Yes, MsgButton::No}, true, usageBefore, deletedOnly,
         {false, false}, {kSetGetudo, kDeleteBunkatu, kLimitBunkatu}},
        {"set, kept, cancelled at the limit", {MsgButton::Yes, MsgButton::No, MsgButton::Cancel}, false, usageSet,
         repaymentSet, {false}, {kSetGetudo, kDeleteBunkatu, kLimitBunkatu}},
        {"cancelled at the months", {MsgButton::Cancel}, false, usageBefore, repaymentBefore, {}, {kSetGetudo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load(usage, repayment);
        answers(c.answers);
        EXPECT_EQ(engine->CheckSetGetudoBunkatu(siyouClone, hensaiClone, recorder()), c.result);
        EXPECT_EQ(callbacks, c.callbacks);
        EXPECT_EQ(prompt.asked, c.asked);
        EXPECT_EQ(months(siyou), c.usageAfter);
        EXPECT_EQ(months(hensai), c.repaymentAfter);
    }

    // Without loaded repayments there is nothing to delete and no such question.
    Load({}, {});
    // The usage is empty too, so the question about the months is dropped as well and the single
    // answer goes to the limit question.
    answers({MsgButton::Yes});
    EXPECT_TRUE(engine->CheckSetGetudoBunkatu(siyouClone, hensaiClone, recorder()));
    EXPECT_EQ(prompt.asked, QStringList{kLimitBunkatu});
    EXPECT_EQ(callbacks, std::vector<bool>{true});
}

TEST_F(RepaymentChecksTest, DeletionByKindKeepsLockedRows)
{
    // Row 2 has the style of a bill payment but kind 0, row 9 has no kind, and row 8 is the only
    // locked one, of kind 3 like row 5.
    const std::vector<Row> rows{
        {.dataNo = 1, .kind = 0},
        {.dataNo = 2, .kind = 0, .style = dsBillPay},
        {.dataNo = 3, .kind = 1, .style = dsBillPay},
        {.dataNo = 4, .kind = 2, .style = dsCreditAutoPay},
        {.dataNo = 5, .kind = 3, .style = dsCreditAutoPay},
        {.dataNo = 6, .kind = 4, .style = dsCreditAutoPay},
        {.dataNo = 7, .kind = 5},
        {.dataNo = 8, .kind = 3, .style = dsCreditAutoPay, .fixed = true},
        {.dataNo = 9, .kind = QVariant()},
    };
    struct Case {
        TDeleteMode mode;
        QList<int> left;
        bool result;
    };
    // The result is false just where the mode covers the locked row 8: deleting everything and
    // deleting kind 3. Rows go by kind, so dmSeikyuOnly takes row 3 and leaves row 2 in spite of
    // its style. dmInputAnly takes rows 1 and 9 but neither row 2 nor row 7 of kind 5.
    // dmHemsaiSelect deletes nothing here and still returns true.
    const Case cases[] = {
        {dmHemsaiAll, {8}, false},
        {dmHemsaiSelect, {1, 2, 3, 4, 5, 6, 7, 8, 9}, true},
        {dmSeikyuOnly, {1, 2, 4, 5, 6, 7, 8, 9}, true},
        {dmNextMonthOnly, {1, 2, 3, 5, 6, 7, 8, 9}, true},
        {dmBunkatuOnly, {1, 2, 3, 4, 6, 7, 8, 9}, false},
        {dmBunusOnly, {1, 2, 3, 4, 5, 7, 8, 9}, true},
        {dmInputAnly, {2, 3, 4, 5, 6, 7, 8}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.mode));
        // Loaded again for each mode, because the previous deletion has changed the dataset.
        Repayment(rows);
        EXPECT_EQ(engine->DeleteHensai(c.mode), c.result);
        QList<int> left;
        // The number stands before the first space of each line from months.
        for (const QString& r : months(hensai)) left << r.section(u' ', 0, 0).toInt();
        EXPECT_EQ(left, c.left);
    }
}

// Instalment method. Not loaded: usage 5,000 of kind 0 and 600 of kind 3 up to
// the period and 9 later; repayments 70 and 30 of kinds 3 and 4 up to the
// period, 8 and 4 after it.
TEST_F(RepaymentChecksTest, TheAmountAnInstalmentPlanCovers)
{
    Card().SyokiZan = yen(1000);
    engine->SetPayMethod(pmBunkatu);
    // Only rows 1 and 2 enter the limited amount. Row 3 has no kind yet, row 4 is of kind 2 and
    // row 5 belongs to February.
    Usage({{.dataNo = 1, .gaku = 500, .kind = 3, .cg = ym(2024, 3)},
           {.dataNo = 2, .gaku = 300, .kind = 4, .cg = ym(2024, 3)},
           {.dataNo = 3, .gaku = 50, .kind = 0, .cg = ym(2024, 3)},
           {.dataNo = 4, .gaku = 20, .kind = 2, .cg = ym(2024, 3)},
           {.dataNo = 5, .gaku = 7, .kind = 3, .cg = ym(2024, 2)}});
    // Rows 11 and 12 count, as kinds 3 and 4 of the pay month April. Row 13 lies in March and row
    // 14 is of kind 2.
    Repayment({{.dataNo = 11, .gaku = 200, .kind = 3, .cg = ym(2024, 4)},
               {.dataNo = 12, .gaku = 100, .kind = 4, .cg = ym(2024, 4)},
               {.dataNo = 13, .gaku = 40, .kind = 3, .cg = ym(2024, 3)},
               {.dataNo = 14, .gaku = 10, .kind = 2, .cg = ym(2024, 4)}});
    // The entries not named here stay zero, pkSum among them.
    const auto kinds = [](qint64 k0, qint64 k2, qint64 k3, qint64 k4) {
        TSyukeiGaku g{};
        g[pkNon] = yen(k0);
        g[pkNextMonth] = yen(k2);
        g[pkBunkatu] = yen(k3);
        g[pkBouns] = yen(k4);
        return g;
    };
    // These sums include the loaded rows. Kind 3 usage is 600 not loaded + 500 + 7 = 1,107, and 9
    // later makes 1,116. Kind 3 repayments are 70 + 200 + 40 = 310, and 8 later makes 318; kind 4
    // is 30 + 100 = 130, then 134.
    engine->SetSiyouWithThisSumGaku(kinds(5050, 20, 1107, 300));
    engine->SetSiyouAllSumGaku(kinds(5050, 20, 1116, 300));
    engine->SetHensaiWithThisSumGaku(kinds(0, 10, 310, 130));
    engine->SetHensaiAllSumGaku(kinds(0, 10, 318, 134));
    engine->DoSyukei(true, gmAll);

    // 1,000 + 5,000 + 600 - 70 - 30 - 8 - 4 + (500 + 300) - (200 + 100)
    EXPECT_EQ(engine->GetBunkatuHensaiGaku(true), yen(6988));
    // 1,000 + all usage 6,486 - all repayments 462
    EXPECT_EQ(engine->GetBunkatuHensaiGaku(false), yen(7024));

    // It reads the rows as they stand, and leaves the datasets as they were.
    siyou.Locate(QStringLiteral("DATANO"), 2);
    // A second cursor makes the edit while siyou stands on row 2, so the checks below can tell
    // whether either cursor was moved.
    TClientDataSet grid;
    grid.CloneCursor(siyou);
    ASSERT_TRUE(grid.Locate(QStringLiteral("DATANO"), 1));
    grid.Edit();
    grid.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(yen(600));
    grid.Post();
    // Counted after the Post, so that only changes made by the call itself would show. The edit
    // raised row 1 from 500 to 600, hence 6,988 + 100 = 7,088.
    const int changes = siyou.ChangeCount();
    EXPECT_EQ(engine->GetBunkatuHensaiGaku(true), yen(7088));
    EXPECT_EQ(siyou.FieldByName(QStringLiteral("DATANO")).AsInteger(), 2);
    EXPECT_EQ(grid.FieldByName(QStringLiteral("DATANO")).AsInteger(), 1);
    EXPECT_EQ(siyou.ChangeCount(), changes);
    EXPECT_EQ(hensai.ChangeCount(), 0);
}

}  // namespace
}  // namespace zk::cardtest
