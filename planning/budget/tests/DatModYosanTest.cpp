// The budget data: what a month's load reads, group amounts, and what a save
// writes.
#include "YosanBookFixture.h"

#include "Transaction.h"
#include "YosanWarn.h"

#include <QScopeGuard>

#include <QThread>

#include <thread>

using namespace zk::yosantest;
using zk::Currency;

namespace {

Currency yen(qint64 v) { return Currency::fromInt(v); }

class DatModYosanTest : public YosanBookFixture {};

TEST_F(DatModYosanTest, StoredMonthsFollowClosingMonthAndRootShift)
{
    struct Case {
        TSyuSiIdo side;
        int nendo, getudo;
        QDate stored;
    };
    const Case cases[] = {
        {ssIri, 2025, 5, QDate(2024, 5, 1)},  {ssDeru, 2025, 5, QDate(2024, 4, 1)},
        {ssIri, 2025, 3, QDate(2025, 3, 1)},  {ssIri, 2025, 4, QDate(2024, 4, 1)},
        {ssDeru, 2025, 4, QDate(2024, 3, 1)}, {ssDeru, 2025, 1, QDate(2024, 12, 1)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(yosan->StoredMonth(c.side, c.nendo, c.getudo), c.stored) << c.side << " " << c.getudo;
}

TEST_F(DatModYosanTest, LoadingReadsBudgetsAndActualsOfBothMonths)
{
    struct Case {
        const char* what;
        bool includeReserve;
        TSyuSiIdo side;
        int code;
        qint64 oldYosan, oldJisseki, nowYosan, nowJisseki;
    };
    // Food: 3000 in the expense month, 900 scheduled, 100 paid by wages; the
    // line of 04-28 lies after the expense close. Wages: the paying side.
    const Case cases[] = {
        {"food", false, ssDeru, kFood, 28000, 2000, 30000, 3100},
        {"food with scheduled lines", true, ssDeru, kFood, 28000, 2000, 30000, 4000},
        {"drinks", false, ssDeru, kDrinks, 0, 0, 8000, 0},
        {"a deleted budget", false, ssDeru, kSocial, 0, 0, 0, 0},
        {"wages", false, ssIri, kWages, 190000, 240100, 200000, 250000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        yosan->SetIncludeReserve(c.includeReserve);
        yosan->CalcExec(2025, 4, 2025, 5);
        const TYosanJissekiRec* r = rec(c.side, c.code);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->OldYosan, yen(c.oldYosan));
        EXPECT_EQ(r->OldJisseki, yen(c.oldJisseki));
        EXPECT_EQ(r->NowYosan, yen(c.nowYosan));
        EXPECT_EQ(r->DBYosan, yen(c.nowYosan));
        EXPECT_EQ(r->NowJisseki, yen(c.nowJisseki));
    }
    // The invisible and the special category are not listed, so their
    // budgets and lines count nowhere; neither does the income-side row
    // of an expense category.
    EXPECT_EQ(rec(ssDeru, kClothes), nullptr);
    EXPECT_EQ(rec(ssDeru, kHobby), nullptr);
    EXPECT_EQ(rec(ssIri, kFood), nullptr);
    yosan->SetIncludeReserve(false);
    yosan->CalcExec(2025, 4, 2025, 5);
    EXPECT_EQ(yosan->GetSumGaku(ssDeru, dtNowYosan), yen(38000));
    EXPECT_EQ(yosan->GetSumGaku(ssDeru, dtNowJisseki), yen(3100));
    EXPECT_EQ(yosan->GetSumGaku(ssDeru, dtOldJisseki), yen(2000));
    EXPECT_EQ(yosan->GetSumGaku(ssIri, dtOldYosan), Currency::parse(u"191000.1235"));  // four decimals of a double
    EXPECT_EQ(yosan->NowDeruStartDate, QDate(2024, 3, 26));
    EXPECT_EQ(yosan->NowDeruEndDate, QDate(2024, 4, 25));
    EXPECT_EQ(yosan->OldIriStartDate, QDate(2024, 4, 1));
    EXPECT_EQ(yosan->OldIriEndDate, QDate(2024, 4, 30));
    EXPECT_EQ(CommonState().MainNendo(), 2025);
    EXPECT_EQ(CommonState().MainGetudo(), 5);
    EXPECT_EQ(yosan->OldNendo(), 2025);
    EXPECT_EQ(yosan->OldGetudo(), 4);
}

TEST_F(DatModYosanTest, EqualMonthsCountEachRowInBothColumns)
{
    yosan->CalcExec(2025, 5, 2025, 5);
    const TYosanJissekiRec* food = rec(ssDeru, kFood);
    ASSERT_NE(food, nullptr);
    EXPECT_EQ(food->OldYosan, yen(30000));
    EXPECT_EQ(food->NowYosan, yen(30000));
    EXPECT_EQ(food->OldJisseki, yen(3100));
    EXPECT_EQ(food->NowJisseki, yen(3100));
}

TEST_F(DatModYosanTest, GroupsSumTheirChildrenAndBadArgumentsRaise)
{
    yosan->CalcExec(2025, 4, 2025, 5);
    TNode* deru = MainHimokuTree->DeruNode();
    ASSERT_NE(deru, nullptr);
    ASSERT_TRUE(deru->HasChildren());
    struct Case {
        TSyuSiIdo side;
        const TNode* node;
        TDataType type;
        qint64 expected;
    };
    const Case cases[] = {
        {ssDeru, deru, dtNowYosan, 38000}, {ssDeru, deru, dtOldYosan, 28000}, {ssDeru, deru, dtNowJisseki, 3100},
        {ssDeru, node(kFood), dtDBYosan, 30000}, {ssDeru, node(kWages), dtNowYosan, 0},  // not of this side
        {ssIri, MainHimokuTree->IriNode(), dtNowJisseki, 250000}, {ssDeru, nullptr, dtNowYosan, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(yosan->GetGaku(c.side, c.node, c.type), yen(c.expected));

    const auto message = [](const std::function<void()>& f) {
        try {
            f();
        } catch (const zk::Exception& e) {
            return e.message();
        }
        return QString();
    };
    EXPECT_EQ(message([&] { yosan->GetGaku(ssDeru, deru, dtDBYosan); }), QStringLiteral("予算のデータタイプが範囲外です。"));
    EXPECT_EQ(message([&] { yosan->GetGaku(ssDeru, deru, TDataType(7)); }), QStringLiteral("予算のデータタイプが範囲外です。"));
    EXPECT_EQ(message([&] { yosan->GetSumGaku(ssDeru, dtDBYosan); }), QStringLiteral("予算のデータタイプが範囲外です。"));
    for (const auto& call : std::vector<std::function<void()>>{
             [&] { yosan->GetGaku(ssKouza, deru, dtNowYosan); },
             [&] { yosan->SetNowYosanGaku(ssKouza, node(kFood), yen(1)); },
             [&] { yosan->GetSumGaku(ssNon, dtNowYosan); },
             [&] { yosan->IsModified(ssKouza); },
             [&] { yosan->CopyOld(ssKouza, true); },
             [&] { yosan->SaveToDB(ssKouza); },
         })
        EXPECT_EQ(message(call), QStringLiteral("予算タイプが範囲外です。"));
    EXPECT_EQ(yosan->GetData(ssKouza), nullptr);
    EXPECT_EQ(yosan->GetDataCount(ssKouza), 0);
}

TEST_F(DatModYosanTest, EditsKeepTheSumAndOnlyUserCategoriesTakeThem)
{
    yosan->CalcExec(2025, 4, 2025, 5);
    EXPECT_FALSE(yosan->IsModified(ssDeru));
    yosan->SetNowYosanGaku(ssDeru, node(kFood), yen(25000));
    yosan->SetNowYosanGaku(ssDeru, MainHimokuTree->DeruNode(), yen(99));  // a group takes nothing
    EXPECT_EQ(yosan->GetSumGaku(ssDeru, dtNowYosan), yen(33000));
    EXPECT_TRUE(yosan->IsModified(ssDeru));
    EXPECT_FALSE(yosan->IsModified(ssIri));
    yosan->CopyOld(ssDeru, false);
    EXPECT_EQ(rec(ssDeru, kFood)->NowYosan, yen(2000));
    EXPECT_EQ(rec(ssDeru, kDrinks)->NowYosan, yen(0));
}

TEST_F(DatModYosanTest, SavingWritesTheMonthOfTheSide)
{
    yosan->CalcExec(2025, 4, 2025, 5);
    yosan->SetNowYosanGaku(ssDeru, node(kFood), yen(32000));
    yosan->SetNowYosanGaku(ssDeru, node(kDrinks), yen(0));
    yosan->SetNowYosanGaku(ssDeru, node(kSocial), yen(4500));
    yosan->SetNowYosanGaku(ssDeru, node(106), yen(1200));
    ASSERT_TRUE(yosan->SaveToDB(ssDeru)) << prompt.asked.join(u'\n').toStdString();
    const qint64 ahead = QDateTime::currentDateTime().addDays(1).secsTo(dm.LastUpdateTime());
    EXPECT_LE(std::abs(ahead), 5);
    struct Case {
        int code;
        QVariantList stored;  // KINGAKU, DELETED
    };
    const Case cases[] = {
        {kFood, {32000.0, false}},   {kDrinks, {0.0, true}},  // a budget of 0 keeps its row
        {kSocial, {4500.0, false}},  {106, {1200.0, false}},  // a deleted row comes back; a new row
        {kClothes, {5000.0, true}},  {kHobby, {6000.0, true}},  // not listed: marked deleted, amount kept
        {107, {}},                                             // never budgeted: no row
    };
    for (const Case& c : cases) EXPECT_EQ(row(kDeruNow, c.code, 2), c.stored) << c.code;
    EXPECT_EQ(value(QStringLiteral("SELECT UPDATEUSER FROM YOSAN WHERE RECDATE = :D AND HIMOKUCODE = 101 AND BUNRUI = 2"),
                    {{"D", kDeruNow}}),
              QVariant(QStringLiteral("tester")));
    EXPECT_EQ(row(kIriNow, kWages, 1), (QVariantList{200000.0, false}));  // the other side untouched
    EXPECT_FALSE(yosan->IsModified(ssDeru));
    // Nothing changed since: True, and the last-update time stays.
    const QDateTime before = dm.LastUpdateTime();
    yosan->CalcExec(2025, 4, 2025, 5);
    EXPECT_TRUE(yosan->SaveToDB(ssDeru));
    EXPECT_EQ(dm.LastUpdateTime(), before);

    // Listed again with its old amount, the category's row loses its mark.
    sql(QStringLiteral("UPDATE HIMOKU SET VISIBLE = True WHERE CODE = 103"));
    dm.HimokuListSet();
    yosan->CalcExec(2025, 4, 2025, 5);
    EXPECT_EQ(rec(ssDeru, kClothes)->NowYosan, yen(0));
    yosan->SetNowYosanGaku(ssDeru, node(kClothes), yen(5000));
    ASSERT_TRUE(yosan->SaveToDB(ssDeru));
    EXPECT_EQ(row(kDeruNow, kClothes, 2), (QVariantList{5000.0, false}));
}

TEST_F(DatModYosanTest, ARowChangedMeanwhileFailsTheSaveAndKeepsTheEdits)
{
    yosan->CalcExec(2025, 4, 2025, 5);
    yosan->SetNowYosanGaku(ssDeru, node(106), yen(1200));  // written first
    yosan->SetNowYosanGaku(ssDeru, node(kFood), yen(35000));
    const QDateTime before = dm.LastUpdateTime();

    // A second attachment changes the food row and commits while the save
    // waits for it.
    zk::db::Connection c(other());
    c.open();
    zk::db::Transaction t(c);
    t.start();
    zk::db::Query q(c, &t);
    q.setSql(QStringLiteral("UPDATE YOSAN SET KINGAKU = 31000, UPDATEUSER = 'other', UPDATETIME = CURRENT_TIMESTAMP"
                            " WHERE RECDATE = :D AND HIMOKUCODE = 101 AND BUNRUI = 2"));
    q.param(QStringLiteral("D")).setDate(kDeruNow);
    q.execute();
    std::thread committer([&] {
        QThread::msleep(500);
        t.commit();
    });
    const bool saved = yosan->SaveToDB(ssDeru);
    committer.join();

    EXPECT_FALSE(saved);
    EXPECT_TRUE(yosan->HasUpdateError());
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked.first().contains(QStringLiteral("ほかのユーザーによって変更されました"))) << prompt.asked.first().toStdString();
    EXPECT_EQ(row(kDeruNow, kFood, 2), (QVariantList{31000.0, false}));
    EXPECT_EQ(row(kDeruNow, 106, 2), QVariantList());  // rolled back
    EXPECT_EQ(rec(ssDeru, kFood)->NowYosan, yen(35000));
    EXPECT_TRUE(yosan->IsModified(ssDeru));
    EXPECT_EQ(dm.LastUpdateTime(), before);

    // While the failure stands a save writes nothing and says so.
    EXPECT_FALSE(yosan->SaveToDB(ssDeru));
    EXPECT_EQ(row(kDeruNow, 106, 2), QVariantList());
    EXPECT_EQ(prompt.asked.size(), 1);
    // The next load clears it.
    yosan->CalcExec(2025, 4, 2025, 5);
    EXPECT_FALSE(yosan->HasUpdateError());
    EXPECT_EQ(rec(ssDeru, kFood)->NowYosan, yen(31000));
}

TEST_F(DatModYosanTest, TheWarningsReadWhatWasSaved)
{
    CreateYosanWarns(dm);
    const auto free = qScopeGuard([] { FreeYosanWarns(); });
    yosan->CalcExec(2025, 4, 2025, 5);
    yosan->SetNowYosanGaku(ssIri, node(kDividend), yen(3000));
    yosan->SetNowYosanGaku(ssIri, node(kGiftCard), yen(400));
    yosan->SetNowYosanGaku(ssIri, node(kWages), yen(0));
    ASSERT_TRUE(yosan->SaveToDB(ssIri));
    yosan->SetNowYosanGaku(ssDeru, node(kDrinks), yen(9000));
    ASSERT_TRUE(yosan->SaveToDB(ssDeru));

    const auto codes = [](TYosanWarn& w, int shift) {
        w.CalcExecute(2025, 5, shift);
        std::map<int, qint64> out;
        for (const TYosanWarnData& d : w.YosanWarnArray()) out[d.CODE] = d.Gaku.truncated();
        return out;
    };
    // The gift card is an account counted as income; its budget of 0 and
    // the wages saved as 0 are gone.
    EXPECT_EQ(codes(*YosanWarnIri(), 0), (std::map<int, qint64>{{kDividend, 3000}, {kGiftCard, 400}}));
    EXPECT_EQ(codes(*YosanWarnDeru(), 1), (std::map<int, qint64>{{kFood, 30000}, {kDrinks, 9000}}));
}

// The month's pace counts the spending of the warned categories against
// their saved budgets for the days gone: a month not yet begun and a month
// that has ended count whole; an unsaved edit and a category left out of the
// warning count nothing.
TEST_F(DatModYosanTest, ThePaceWeighsWarnedSpendingByTheDaysGone)
{
    sql(QStringLiteral("UPDATE HIMOKU SET YOSANWARN = False"));
    sql(QStringLiteral("UPDATE HIMOKU SET YOSANWARN = True WHERE CODE = 101"));
    dm.HimokuListSet();
    yosan->CalcExec(2025, 4, 2025, 5);
    yosan->SetNowYosanGaku(ssDeru, node(kFood), yen(1));  // not saved
    const QDate start = yosan->NowDeruStartDate, end = yosan->NowDeruEndDate;
    ASSERT_TRUE(start.isValid() && end > start);
    const double days = double(start.daysTo(end) + 1);
    const double whole = 3100.0 / 30000 * 100;  // 食費 only; 酒代's 8,000 is not warned
    const struct {
        QDate today;
        double pace;
    } cases[] = {
        {start.addDays(-5), whole},
        {start, whole},  // the first day itself counts the month whole, as on the entry screens
        {start.addDays(1), whole * days / 2},
        {start.addDays(8), whole * days / 9},
        {end, whole},
        {end.addDays(40), whole},
    };
    for (const auto& c : cases) EXPECT_NEAR(yosan->DeruPace(c.today), c.pace, 1e-9) << c.today.toString(Qt::ISODate).toStdString();

    sql(QStringLiteral("UPDATE HIMOKU SET YOSANWARN = False"));
    dm.HimokuListSet();
    EXPECT_EQ(yosan->DeruPace(end), 0.0) << "no warned budget";
}

}  // namespace
