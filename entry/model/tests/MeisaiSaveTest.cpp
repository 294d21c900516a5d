// Saving lines and vouchers: what reaches the book, read back on a second
// connection; what stops a save, with nothing written and the edits kept.
#include "MeisaiTestValues.h"
#include "SavedMonthFixture.h"

#include "DBUtility.h"
#include "DataUtility.h"
#include "HimokuListMaker.h"
#include "PrepareCount.h"

#include <QScopeGuard>

using namespace zk::entrytest;
using namespace zk::ds;

namespace {

// Edits lines and vouchers on a page, saves them with ApplyUpdatesExecute and checks what the book
// then holds. A test opens a voucher or a day, changes the client datasets, calls save, and reads
// the rows with value, column, count or stored; snapshot taken before and after shows that a
// refused save wrote nothing. Refusals come in two kinds: a broken rule leaves HasUpdateError
// false and the user may correct and save again, while a failed update sets it and blocks saving
// until CancelUpdates. Messages gather in prompt.asked, so a test that saves twice clears it in
// between.
class MeisaiSave : public SavedMonthFixture {
protected:
    // proc is the caller's own work, run inside the saving transaction; if it throws, the whole
    // save is undone. Without an argument there is none.
    bool save(const std::function<void()>& proc = nullptr) { return mod->ApplyUpdatesExecute(proc); }
    TField& header(const char* name) { return mod->SiwakeHeaderClt.FieldByName(QString::fromLatin1(name)); }
    QVariant generator(const char* name)
    {
        // A step of 0 reads the generator's current value without using up a number. Its name is
        // put into the text because an SQL parameter cannot stand for an identifier.
        return value(QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(QLatin1String(name)));
    }
    // A page has to be opened after this call for the setting to affect the lines it loads.
    void ShowScheduled(bool on) { CommonState().SetIncludeReseved(on); }
};

TEST_F(MeisaiSave, AReceiptWithANewItemAndANewShop)
{
    VoucherPage(ssDeru, dsReceipt);
    mod->SetNormalDate(may(14));
    mod->NewReceipt(nullptr);
    mod->SiwakeHeaderClt.Edit();
    // Typed as text and not set as a code: the book has no such shop yet, so the save has to
    // register it and give it a code.
    header("ShopName").SetText(QStringLiteral("はじめての店"));
    mod->SiwakeHeaderClt.Post();
    AddLine({{"KARICODE", kGroceries}, {"KINGAKU", money(980)}});
    Type("HinmeiName", QStringLiteral("はじめての品"));
    mod->MeisaiClt.Post();
    AddLine({{"KARICODE", kDrinks}, {"KINGAKU", money(260)}});
    Type("HinmeiName", QStringLiteral("缶コーヒー"));  // an item the book has
    mod->MeisaiClt.Post();
    int applied = 0;
    mod->OnMeisaiAfterApplied = [&](TClientDataSet&) { ++applied; };
    const QDateTime before = dm.LastUpdateTime();

    ASSERT_TRUE(save()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.asked.isEmpty());
    // The handler is called once for the save, not once for each of the two lines.
    EXPECT_EQ(applied, 1);
    EXPECT_GT(dm.LastUpdateTime(), before);
    EXPECT_FALSE(mod->IsModified());

    // Read after the save, since a new voucher gets its number there.
    const int no = mod->ReceiptNo();
    EXPECT_EQ(QVariant(no), generator("SIWAKE_HEADER")) << "the voucher's number comes from its generator";
    const QVariant shop = value(QStringLiteral("SELECT CODE FROM SHOP WHERE NAME = 'はじめての店'"));
    ASSERT_TRUE(shop.isValid()) << "the new shop is registered";
    const QVariant item = value(QStringLiteral("SELECT CODE FROM HINMEI WHERE NAME = 'はじめての品'"));
    ASSERT_TRUE(item.isValid()) << "the new item is registered";
    EXPECT_EQ(value(QStringLiteral("SELECT SHOPCODE || ' ' || RECDATE || ' ' || UPDATEUSER FROM SIWAKE_HEADER "
                                   "WHERE DATANO = :N"),
                    {{"N", no}})
                  .toString(),
              QStringLiteral("%1 2024-05-14 tester").arg(shop.toInt()));
    const QVariantList lines = column(
        QStringLiteral("SELECT DATANO || ' ' || GYONO || ' ' || HINMEICODE || ' ' || SHOPCODE || ' ' || QUANTITY || "
                       "' ' || UPDATEUSER FROM SIWAKE WHERE RECEIPTNO = :N ORDER BY GYONO"),
        {{"N", no}});
    const int last = generator("SIWAKE").toInt();
    EXPECT_EQ(lines, (QVariantList{QStringLiteral("%1 1 %2 %3 1.000000000000000 tester").arg(last - 1).arg(item.toInt()).arg(shop.toInt()),
                                   QStringLiteral("%1 2 %2 %3 1.000000000000000 tester").arg(last).arg(kCannedCoffee).arg(shop.toInt())}));
    // Every row of the save carries the server's time of the save.
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO = :N AND UPDATETIME = (SELECT UPDATETIME FROM SIWAKE_HEADER WHERE DATANO = :N)"),
                    {{"N", no}}),
              2);
    const QDateTime stamp = value(QStringLiteral("SELECT UPDATETIME FROM SIWAKE_HEADER WHERE DATANO = :N"), {{"N", no}}).toDateTime();
    // The stamp is the server's time and is compared with the local clock, so a minute of
    // tolerance covers the run of the test and small differences between the two.
    EXPECT_LT(qAbs(stamp.secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(count(QStringLiteral("HIMOKUCODE = :C AND KARI = TRUE AND HINMEICODE = :I"),
                    {{"C", kGroceries}, {"I", item}}, QStringLiteral("HIMOKU_HINMEILIST")),
              1)
        << "the item's use with its category";

    // Starts anew so that the values below come from the book and not from the datasets that were
    // just saved.
    Fresh();
    OpenVoucher(ssDeru, dsReceipt, no);
    EXPECT_EQ(values("HinmeiName"), (QVariantList{QStringLiteral("はじめての品"), QStringLiteral("缶コーヒー")}));
    EXPECT_EQ(values("KINGAKU"), (QVariantList{money(980), money(260)}));
    EXPECT_EQ(header("ShopName").AsString(), QStringLiteral("はじめての店"));
    // The header's amount is the sum of its lines: 980 + 260 = 1240.
    EXPECT_EQ(header("Kingaku").AsCurrency(), zk::Currency::fromInt(1240));
}

// A receipt of new names registers them and their uses line by line; the
// calls reuse their prepared statements, so a long receipt prepares no more
// than a short one, and the uses still go with the saving transaction.
TEST_F(MeisaiSave, AReceiptOfNewNamesPreparesNothingPerLine)
{
    VoucherPage(ssDeru, dsReceipt);
    // Builds and saves one receipt with its own shop name and item names, made from round, so each
    // save has new names to register. It returns whether the save worked and how many statements
    // were prepared meanwhile.
    const auto receipt = [&](int round, int lines, const std::function<void()>& proc = nullptr) {
        mod->SetNormalDate(may(14));
        mod->NewReceipt(nullptr);
        mod->SiwakeHeaderClt.Edit();
        header("ShopName").SetText(QStringLiteral("店%1").arg(round));
        mod->SiwakeHeaderClt.Post();
        for (int i = 1; i <= lines; ++i) {
            AddLine({{"KARICODE", i % 2 ? kGroceries : kDrinks}, {"KINGAKU", money(100 + i)}});
            Type("HinmeiName", QStringLiteral("品%1-%2").arg(round).arg(i));
            mod->MeisaiClt.Post();
        }
        // Taken after the lines are typed, so that statements prepared while editing are not
        // counted as part of the save.
        const uint64_t before = zk::db::StatementsPrepared();
        const bool saved = save(proc);
        return std::pair{saved, zk::db::StatementsPrepared() - before};
    };
    const auto uses = [&](int round) {
        // The hyphen ends the round's number, so round 1 would not also match names of a round 12.
        return count(QStringLiteral("HINMEICODE IN (SELECT CODE FROM HINMEI WHERE NAME STARTING WITH :P)"),
                     {{"P", QStringLiteral("品%1-").arg(round)}}, QStringLiteral("HIMOKU_HINMEILIST"));
    };
    ASSERT_TRUE(receipt(1, 3).first);  // the module makes its statements on its first save
    const auto [shortSaved, shortPrepares] = receipt(2, 2);
    // Twelve lines against two: if a statement were prepared again for each line, this count would
    // be higher by at least ten.
    const auto [longSaved, longPrepares] = receipt(3, 12);
    ASSERT_TRUE(shortSaved && longSaved) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(longPrepares, shortPrepares) << "a statement prepared again for every line";
    EXPECT_EQ(uses(2), 2);
    EXPECT_EQ(uses(3), 12);
    EXPECT_EQ(count(QStringLiteral("HIMOKUCODE = :C AND KARI = TRUE AND HINMEICODE = "
                                   "(SELECT CODE FROM HINMEI WHERE NAME = '品3-12')"),
                    {{"C", kDrinks}}, QStringLiteral("HIMOKU_HINMEILIST")),
              1);

    // The throw comes from the caller's work within the save. That makes it a check that
    // registering the names and their uses shares the transaction of the lines.
    EXPECT_FALSE(receipt(4, 3, [] { throw zk::Exception(QStringLiteral("中断しました")); }).first);
    EXPECT_EQ(uses(4), 0) << "the item uses are rolled back with the lines";
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO = :N"), {{"N", mod->ReceiptNo()}}), 0);
}

TEST_F(MeisaiSave, NothingPendingWritesNothing)
{
    OpenVoucher(ssDeru, dsReceipt, 901);
    const QString before = snapshot();
    const QDateTime updated = dm.LastUpdateTime();
    int applied = 0;
    mod->OnMeisaiAfterApplied = [&](TClientDataSet&) { ++applied; };
    // A save with nothing to do counts as a success, so a caller may go on as after a real one. It
    // neither moves LastUpdateTime nor calls the applied handler.
    EXPECT_TRUE(save());
    EXPECT_EQ(snapshot(), before);
    EXPECT_EQ(dm.LastUpdateTime(), updated);
    EXPECT_EQ(applied, 0);
}

TEST_F(MeisaiSave, AVoucherLeftWithoutLinesIsNotSaved)
{
    VoucherPage(ssDeru, dsReceipt);
    // Counted before NewReceipt, so the check at the end shows whether the new voucher left a row
    // behind in the list.
    const int listed = mod->ReceiptListClt.RecordCount();
    mod->NewReceipt(nullptr);
    mod->SiwakeHeaderClt.Edit();
    header("BIKOU").SetValue(QStringLiteral("まだ何も"));
    mod->SiwakeHeaderClt.Post();
    mod->MeisaiClt.Append();  // an empty line
    mod->MeisaiClt.Post();
    const QString before = snapshot();
    // The result is true although nothing is written. The voucher is dropped instead: its header
    // goes away and no change stays pending, so the user is not asked about it again.
    EXPECT_TRUE(save());
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(mod->SiwakeHeaderClt.IsEmpty());
    EXPECT_EQ(mod->ReceiptListClt.RecordCount(), listed);
    EXPECT_FALSE(mod->IsModified());
}

TEST_F(MeisaiSave, DeletingEveryLineDeletesTheVoucher)
{
    OpenVoucher(ssDeru, dsReceipt, 901);
    while (!mod->MeisaiClt.IsEmpty()) mod->MeisaiClt.Delete();
    ASSERT_TRUE(save());
    // Deleting sets the mark DELETED and stamps the user; the rows stay in the tables. The header
    // follows because its last line went, although the test never touched it.
    EXPECT_EQ(value(QStringLiteral("SELECT DELETED || ' ' || UPDATEUSER FROM SIWAKE_HEADER WHERE DATANO = 901")),
              QVariant(QStringLiteral("TRUE tester")));
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO = 901 AND DELETED = TRUE AND UPDATEUSER = 'tester'")), 2);
}

// The voucher lines shown in direct entry keep their numbers and are not
// checked: here one of them would fail every rule of its own page.
TEST_F(MeisaiSave, DirectEntryRenumbersItsOwnLinesOnly)
{
    sql(QStringLiteral("UPDATE SIWAKE SET KASICODE = KARICODE, GYONO = 9 WHERE DATANO = 9012"));
    ShowScheduled(false);
    OpenDay(ssDeru, kFood, may(10));
    // One line is edited so that there is something to save; 9001 stays as it is and shows what
    // the save does to its neighbours.
    EditLine(9002, {{"KINGAKU", money(210)}});
    ASSERT_TRUE(save()) << prompt.asked.join(u'\n').toStdString();
    struct Expect {
        int dataNo;
        int gyoNo;
        const char* user;
    };
    for (const Expect& e : {Expect{9001, 1, "other"}, Expect{9002, 2, "tester"}, Expect{9011, 1, "other"},
                            Expect{9012, 9, "other"}}) {
        EXPECT_EQ(stored(e.dataNo, "GYONO"), QVariant(e.gyoNo)) << e.dataNo;
        EXPECT_EQ(stored(e.dataNo, "UPDATEUSER"), QVariant(QString::fromLatin1(e.user)))
            << e.dataNo << ": a new line number alone leaves the stamp";
    }
}

TEST_F(MeisaiSave, ABillWithoutItsWithdrawalDateAsksFirst)
{
    OpenVoucher(ssDeru, dsBill, 903);
    mod->MeisaiPayClt.Edit();
    mod->MeisaiPayClt.FieldByName(QStringLiteral("RECDATE")).Clear();
    mod->MeisaiPayClt.Post();
    const QString before = snapshot();
    const QString question = QStringLiteral("引落日が指定されていません。\r自動引落を使用しますか？");

    prompt.answers = {zk::MsgButton::Yes};
    // Yes means that automatic withdrawal is wanted, and that needs a date. The save therefore
    // stops, and the user goes back to enter one.
    EXPECT_FALSE(save());
    EXPECT_EQ(prompt.asked, QStringList{question});
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(mod->IsModified()) << "back to editing";

    // Messages and answers of the first save are cleared, so the single question checked below
    // belongs to the second one.
    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::No};
    ASSERT_TRUE(save());
    EXPECT_EQ(prompt.asked, QStringList{question});
    EXPECT_EQ(stored(9023, "DELETED"), QVariant(true)) << "no automatic withdrawal: no payment line";
    // The purchase lines lose the link to the deleted payment line and change to pkSeikyu, but
    // keep June as the month in which they are paid.
    for (int line : {9021, 9022}) {
        EXPECT_FALSE(stored(line, "PAYDATANO").isValid()) << line;
        EXPECT_EQ(stored(line, "PAYKIND"), QVariant(int(pkSeikyu))) << line;
        EXPECT_EQ(stored(line, "PAYGETUDO"), QVariant(month(6))) << line;
    }
}

TEST_F(MeisaiSave, ACardLineKeepsItsMonthUntilItsDateOrCardChanges)
{
    // April does not fit the line's date of 12 May, and that is the point: if the save worked the
    // month out again, it would become May and be noticed.
    sql(QStringLiteral("UPDATE SIWAKE SET CREDITGETUDO = '2024-04-01' WHERE DATANO = 9006"));
    OpenDay(ssDeru, kClothes, may(12));
    EditLine(9006, {{"KINGAKU", money(4100)}});
    ASSERT_TRUE(save());
    // An edit of the amount gives no reason to derive the month again, so the stored April stays.
    EXPECT_EQ(stored(9006, "CREDITGETUDO"), QVariant(month(4)));

    EditLine(9006, {{"RECDATE", may(13)}});
    ASSERT_TRUE(save());
    // The new date makes the save work out the month afresh: 13 May belongs to May and is paid in
    // June.
    EXPECT_EQ(stored(9006, "CREDITGETUDO"), QVariant(month(5)));
    EXPECT_EQ(stored(9006, "PAYGETUDO"), QVariant(month(6)));
    EXPECT_EQ(stored(9006, "PAYKIND"), QVariant(int(pkNextMonth)));

    Fresh();
    // The line was moved to 13 May above, so it is now found on that day and no longer on the
    // 12th.
    OpenDay(ssDeru, kClothes, may(13));
    EditLine(9006, {{"KASICODE", kCash}});
    ASSERT_TRUE(save());
    // Cash has no credit month, so changing from the card to cash empties both month fields and
    // puts PAYKIND back to 0.
    EXPECT_FALSE(stored(9006, "CREDITGETUDO").isValid());
    EXPECT_FALSE(stored(9006, "PAYGETUDO").isValid());
    EXPECT_EQ(stored(9006, "PAYKIND"), QVariant(0));
}

// A month counts as locked once the lock date reaches the first day of the
// month after it.
TEST_F(MeisaiSave, AMonthFieldIsLockedWithItsLastDay)
{
    struct Case {
        QDate lock;
        bool saved;
    };
    // The line's credit month is March. A lock up to 31 March does not yet reach 1 April, so the
    // save goes through; a lock on 1 April does, and it is refused.
    for (const Case& c : {Case{QDate(2024, 3, 31), true}, Case{QDate(2024, 4, 1), false}}) {
        SCOPED_TRACE(c.lock.toString(Qt::ISODate).toStdString());
        Fresh();
        OpenDay(ssDeru, kClothes, QDate(2024, 4, 5));
        // The line's own date, 5 April, is later than both lock dates, so a refusal can come from
        // CREDITGETUDO alone.
        AddLine({{"KASICODE", kCard}, {"KINGAKU", money(100)}, {"CREDITGETUDO", QDate(2024, 3, 1)}});
        // Locked after the line is entered, so that the check made by the save is tested and not
        // one made while typing.
        Lock(c.lock);
        const QString where = QStringLiteral("RECDATE = '2024-04-05' AND CREDITGETUDO = '2024-03-01'");
        // The first case leaves its saved line in the book, so the second one must compare with a
        // fresh count and not with zero.
        const qint64 before = count(where);
        EXPECT_EQ(save(), c.saved);
        EXPECT_EQ(prompt.asked, c.saved ? QStringList{} : QStringList{QStringLiteral("編集ロックされた日付のデータがあります。")});
        EXPECT_EQ(count(where), before + (c.saved ? 1 : 0));
    }
}

TEST_F(MeisaiSave, EachRuleStopsTheSaveWithItsMessage)
{
    PHimokuData sundry = AllHimokuDic.value(99, nullptr);
    ASSERT_TRUE(sundry);
    const bool handle = sundry->SyusiHandle;
    // The record belongs to a list shared beyond this test, and two cases change it. The guard
    // puts the value back however the test ends, also when an assertion leaves it early.
    const auto restore = qScopeGuard([&] { sundry->SyusiHandle = handle; });
    // then runs after the line is posted and right before the save, for conditions that should not
    // yet hold while the line is entered.
    struct Case {
        const char* message;
        TSyuSiIdo page;
        int category;
        std::vector<std::pair<const char*, QVariant>> line;
        std::function<void()> then = nullptr;
    };
    // Each case breaks one rule on a line that is otherwise filled by the page. On the kGroceries
    // page, for example, setting KASICODE to kGroceries too makes source and target equal. The
    // same message can belong to several pages, which look at different fields: a missing category
    // is KARICODE for expenses but KASICODE for income.
    const Case cases[] = {
        {"日付が未定です。", ssDeru, kGroceries, {{"RECDATE", QVariant()}}},
        {"編集ロックされた日付のデータがあります。", ssDeru, kGroceries, {}, [&] { Lock(may(31)); }},
        {"入金口座が未定です。", ssIri, kWages, {{"KARICODE", QVariant()}}},
        {"費目が未定です。", ssDeru, kFood, {}},  // a group's line names no category yet
        {"費目が未定です。", ssIri, kWages, {{"KASICODE", QVariant()}}},
        {"出金口座が未定です。", ssDeru, kGroceries, {{"KASICODE", QVariant()}}},
        {"出金元と入金先が同じです。", ssDeru, kGroceries, {{"KASICODE", kGroceries}}},
        {"費目もしく相手口座が未定です。", ssKouza, kCash, {}},
        {"出金元と入金先が同じです。", ssKouza, kCash, {{"AiteCode", kCash}}},
        {"使用できない費目・口座です。", ssDeru, kGroceries, {{"KARICODE", 999}}},
        {"収入費目へ入金できません。", ssDeru, kGroceries, {{"KARICODE", kWages}}},
        {"支出費目から出金できません。", ssDeru, kGroceries, {{"KASICODE", kClothes}}},
        {"支出費目ではありません。", ssDeru, kGroceries, {{"KARICODE", 99}}, [&] { sundry->SyusiHandle = true; }},
        {"収入費目ではありません。", ssIri, kWages, {{"KASICODE", 99}}, [&] { sundry->SyusiHandle = true; }},
        {"使用できない費目です。", ssDeru, kGroceries, {{"KARICODE", kFood}}},
        {"使用できない口座です。", ssDeru, kGroceries, {{"KASICODE", 51}}},
        {"税扱いが不正です。", ssDeru, kGroceries, {{"ZEIATUKAI", 5}}},
    };
    // Taken once before the loop and compared after it, so a single row written by any of the
    // cases would show.
    const QString before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Fresh();
        // Undoes what an earlier case's then may have done to the shared record; the guard above
        // acts only when the test ends.
        sundry->SyusiHandle = handle;
        OpenDay(c.page, c.category, may(10));
        mod->MeisaiClt.Append();
        mod->MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).SetValue(money(100));
        for (const auto& [name, v] : c.line) mod->MeisaiClt.FieldByName(QString::fromLatin1(name)).SetValue(v);
        mod->MeisaiClt.Post();
        if (c.then) c.then();
        EXPECT_FALSE(save());
        // Exactly one message: the save stops at the first broken rule and does not list further
        // ones.
        EXPECT_EQ(prompt.asked, QStringList{QString::fromUtf8(c.message)});
        EXPECT_GT(mod->MeisaiClt.ChangeCount(), 0) << "the edits stay";
        // A broken rule is found before anything is sent to the book, so it does not count as a
        // failed update and the user may correct the line and save again.
        EXPECT_FALSE(mod->HasUpdateError());
    }
    EXPECT_EQ(snapshot(), before);
}

// Card 126 is repaid from the bank on the 10th of the next month. Its May
// purchases outside bills (9006, 4000) stay for the automatic repayment
// line of June; a bill withdrawn automatically repays its own.
TEST_F(MeisaiSave, ABillWithAutomaticWithdrawal)
{
    VoucherPage(ssDeru, dsBill);
    mod->NewReceipt(nullptr);
    mod->SiwakeHeaderClt.Edit();
    header("HIMOKUCODE").SetText(QString::number(kCard));
    // Makes the bill one that is withdrawn automatically, so the save has to create its payment
    // line.
    header("AutoPay").SetValue(1);
    mod->SiwakeHeaderClt.Post();
    AddLine({{"RECDATE", may(3)}, {"KARICODE", kClothes}, {"KINGAKU", money(1000)}});
    AddLine({{"RECDATE", may(15)}, {"KARICODE", kGroceries}, {"KINGAKU", money(2500)}});
    EXPECT_EQ(count(QStringLiteral("STYLE = 9")), 0);
    bool inside = false;
    // The caller's work is used here as a probe: it notes whether a transaction is open at the
    // moment it is called.
    ASSERT_TRUE(save([&] { inside = dm.InTransaction(); })) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(inside) << "the caller's work runs in the saving transaction";

    const int no = mod->ReceiptNo();
    // The payment line is made by the save. Its amount is 1000 + 2500 = 3500, it goes from bank
    // 124 to card 126, and it is dated the 10th of the month after the bill.
    const QVariantList pay = column(
        QStringLiteral("SELECT DATANO || ' ' || RECDATE || ' ' || KARICODE || ' ' || KASICODE || ' ' || KINGAKU || ' ' || "
                       "HINMEICODE || ' ' || SHOPCODE || ' ' || GYONO || ' ' || ORIGIN || ' ' || PAYKIND || ' ' || "
                       "RESERVED || ' ' || CREDITGETUDO FROM SIWAKE WHERE RECEIPTNO = :N AND STYLE = 6"),
        {{"N", no}});
    ASSERT_EQ(pay.size(), 1);
    // The number differs from run to run, so it is cut off before the comparison and kept to check
    // the links of the purchase lines.
    const QString payNo = pay[0].toString().section(u' ', 0, 0);
    EXPECT_EQ(pay[0].toString().section(u' ', 1),
              QStringLiteral("2024-06-10 126 124 3500.000000000000 3 0 1 3 1 FALSE 2024-06-01"));
    // Both purchases must point to the new payment line and share the credit month May and the pay
    // month June.
    EXPECT_EQ(column(QStringLiteral("SELECT CREDITGETUDO || ' ' || PAYDATANO || ' ' || PAYGETUDO || ' ' || PAYKIND "
                                    "FROM SIWAKE WHERE RECEIPTNO = :N AND STYLE = 3 ORDER BY GYONO"),
                     {{"N", no}}),
              (QVariantList{QStringLiteral("2024-05-01 %1 2024-06-01 1").arg(payNo),
                            QStringLiteral("2024-05-01 %1 2024-06-01 1").arg(payNo)}));
    EXPECT_EQ(value(QStringLiteral("SELECT GETUDO FROM SIWAKE_HEADER WHERE DATANO = :N"), {{"N", no}}), QVariant(month(5)));
    EXPECT_EQ(column(QStringLiteral("SELECT RECDATE || ' ' || KASICODE || ' ' || KINGAKU FROM SIWAKE WHERE STYLE = 9 "
                                    "AND KARICODE = 126 AND CREDITGETUDO = '2024-06-01' AND DELETED = FALSE")),
              QVariantList{QStringLiteral("2024-06-10 124 4000.000000000000")});
}

TEST_F(MeisaiSave, AConflictingChangeStopsTheWholeSaveAndKeepsTheEdits)
{
    OpenVoucher(ssDeru, dsReceipt, 901);
    EditLine(9011, {{"KINGAKU", money(333)}});
    // Another program changed the voucher's other line meanwhile.
    sql(QStringLiteral("UPDATE SIWAKE SET BIKOU = 'よそで', UPDATETIME = CURRENT_TIMESTAMP WHERE DATANO = 9012"));
    // Taken after the other program's change, which has to survive; the save must add nothing to
    // it.
    const QString before = snapshot();
    EXPECT_FALSE(save());
    EXPECT_EQ(prompt.asked, QStringList{UpdateConflictMessage()});
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(mod->HasUpdateError());
    go(9011);
    // The edit is still in the dataset, so the user can see what was not saved.
    EXPECT_EQ(at("KINGAKU"), money(333));
    EXPECT_GT(mod->MeisaiClt.ChangeCount(), 0);

    // While that failure stands every save is refused and says so: the
    // caller must not take the edits for saved and reload over them.
    prompt.asked.clear();
    EXPECT_FALSE(save());
    EXPECT_EQ(prompt.asked, QStringList{UpdateConflictMessage()});
    EXPECT_TRUE(mod->IsModified());

    mod->CancelUpdates();
    EXPECT_FALSE(mod->HasUpdateError()) << "cancelling drops the failed edits, so saving is possible again";
    mod->OpenDenpyou(false, -1);
    go(9011);
    EXPECT_EQ(at("KINGAKU"), money(300));
}

TEST_F(MeisaiSave, AFailureInTheSavingTransactionWritesNothing)
{
    // before prepares the trouble in the book, and proc fails within the save. Each case uses one
    // of the two and names the message it must lead to.
    struct Case {
        const char* label;
        std::function<void()> before;
        std::function<void()> proc;
        QString message;
    };
    const Case cases[] = {
        {"the caller's work fails", nullptr, [] { throw zk::Exception(QStringLiteral("中断しました")); },
         QStringLiteral("中断しました")},
        {"another program took the line's number", [&] {
             BookWriter w(file);
             // The generator's value plus 1 is the number the new line is about to get. Writing a
             // row under it first makes the insert break the primary key.
             w.Line({.DataNo = generator("SIWAKE").toInt() + 1, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 1,
                     .Date = may(1)});
             w.Commit();
         },
         nullptr, KeyViolationMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        OpenDay(ssDeru, kClothes, may(12));
        EditLine(9006, {{"KINGAKU", money(4500)}});  // the card's repayment follows
        AddLine({{"KINGAKU", money(70)}});
        if (c.before) c.before();
        // Taken after before has run, so the row of the other program is part of the starting
        // state and not mistaken for something the save wrote.
        const QString before = snapshot();
        EXPECT_FALSE(save(c.proc));
        EXPECT_EQ(prompt.asked, QStringList{c.message});
        EXPECT_EQ(snapshot(), before);
        // The edit of the card line would bring a repayment line; it must disappear together with
        // the rest of the transaction.
        EXPECT_EQ(count(QStringLiteral("STYLE = 9")), 0);
        // One changed line and one new line: both edits are still pending and can be saved later.
        EXPECT_EQ(mod->MeisaiClt.ChangeCount(), 2);
        EXPECT_FALSE(dm.InTransaction());
    }
}

TEST_F(MeisaiSave, AVoucherWithTwoHeadersIsNotSaved)
{
    OpenVoucher(ssDeru, dsReceipt, 901);
    EditLine(9011, {{"KINGAKU", money(310)}});
    // A voucher has one header. The second record is forced in here to reach the check that guards
    // this, since a save could not tell which of the two the lines belong to.
    mod->SiwakeHeaderClt.Append();
    mod->SiwakeHeaderClt.Post();
    const QString before = snapshot();
    EXPECT_FALSE(save());
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("SiwakeHeaderClt.RecordCount > 1")});
    EXPECT_EQ(snapshot(), before);
    // Unlike a broken entry rule, this counts as a failed update, so further saves are blocked
    // until the edits are cancelled.
    EXPECT_TRUE(mod->HasUpdateError());
}

// A voucher number that does not come stops the save; the numbering
// transaction ends there, so the next save can start its own.
TEST_F(MeisaiSave, AVoucherWithoutANumberStopsTheSaveAndEndsItsTransaction)
{
    // The next number is then negative, and a voucher number has to be positive; the save takes
    // this as having received none.
    sql(QStringLiteral("ALTER SEQUENCE SIWAKE_HEADER RESTART WITH -10"));
    VoucherPage(ssDeru, dsReceipt);
    mod->NewReceipt(nullptr);
    AddLine({{"KARICODE", kGroceries}, {"KINGAKU", money(100)}});
    const QString before = snapshot();
    EXPECT_FALSE(save());
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("データ番号を取得できません。")});
    EXPECT_EQ(snapshot(), before);
    // A transaction left open here would get in the way of the next save, which starts its own for
    // the numbering.
    EXPECT_FALSE(dm.InTransaction());
    EXPECT_FALSE(mod->HasUpdateError());

    sql(QStringLiteral("ALTER SEQUENCE SIWAKE_HEADER RESTART WITH 2000"));
    prompt.asked.clear();
    ASSERT_TRUE(save()) << prompt.asked.join(u'\n').toStdString();
    // The sequence stands at 2000, so the next number drawn is 2001. The voucher kept from the
    // failed attempt takes it without being entered again.
    EXPECT_EQ(mod->ReceiptNo(), 2001);
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO = 2001")), 1);
}

TEST_F(MeisaiSave, ARetryAfterAFailedNumberingUsesNamesThatExist)
{
    sql(QStringLiteral("CREATE EXCEPTION E_TEST_PERSON 'この名前は登録できません'"));
    // The trigger refuses one particular person's name, so the numbering can fail halfway through
    // while the other new names go in normally.
    sql(QStringLiteral("CREATE TRIGGER TEST_PERSON_BI FOR PERSON BEFORE INSERT AS BEGIN "
                       "IF (NEW.NAME = '失敗') THEN EXCEPTION E_TEST_PERSON; END"));
    VoucherPage(ssDeru, dsReceipt);
    mod->NewReceipt(nullptr);
    AddLine({{"KARICODE", kGroceries}, {"KINGAKU", money(100)}});
    // The new item stands on the first line and the refused person on the second, so the attempt
    // fails with more than one name to register.
    Type("HinmeiName", QStringLiteral("初めての品目"));
    mod->MeisaiClt.Post();
    AddLine({{"KARICODE", kDrinks}, {"KINGAKU", money(50)}});
    Type("PersonName", QStringLiteral("失敗"));
    mod->MeisaiClt.Post();

    EXPECT_FALSE(save());
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].contains(QStringLiteral("この名前は登録できません"))) << prompt.asked[0].toStdString();
    EXPECT_FALSE(mod->HasUpdateError()) << "the user may correct and save again";
    // The item goes with the rolled back transaction. A code the line may have received for it is
    // then worth nothing, and the retry has to register the name again.
    EXPECT_EQ(count(QStringLiteral("NAME = '初めての品目'"), {}, QStringLiteral("HINMEI")), 0);
    const int number = header("DATANO").AsInteger();
    EXPECT_GT(number, 0) << "numbers once taken stay";

    // The line's number is read from the field and not written as -1 or -2, because the failed
    // attempt may already have replaced it with a real one.
    go(mod->MeisaiClt.FieldByName(QStringLiteral("DATANO")).AsInteger());
    Type("PersonName", QStringLiteral("成功"));
    mod->MeisaiClt.Post();
    ASSERT_TRUE(save()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(mod->ReceiptNo(), number);
    // Looking the code up in HINMEI shows that the saved line names an item that exists, not the
    // code of the attempt that was undone.
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO = :N AND HINMEICODE IN (SELECT CODE FROM HINMEI WHERE NAME = '初めての品目')"),
                    {{"N", number}}),
              1);
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO = :N AND PERSONCODE IN (SELECT CODE FROM PERSON WHERE NAME = '成功')"),
                    {{"N", number}}),
              1);
}

// Rows on a locked date that were written without the lock's mark (as an
// import or a merge can leave them) can be deleted in a voucher; saving the
// deletion would change the locked past. Deleted rows are in no cursor, so
// the save reads their stored values.
TEST_F(MeisaiSave, ADeletedRowOnALockedDateIsRefused)
{
    {
        BookWriter w(file);
        // A free voucher of March whose only line is dated in May: deleting
        // the line deletes the header of a locked month.
        w.Header({.DataNo = 910, .Style = dsFree, .Date = may(3), .Getudo = month(3)});
        w.Line({.DataNo = 9061, .Kari = kMedicalFee, .Kasi = kCash, .Kingaku = 100, .Style = dsFree, .Date = may(3),
                .more = {{"RECEIPTNO", 910}}});
        // A bill of May whose payment line is dated in April: a bill without
        // automatic withdrawal deletes it.
        const QVariantMap billLine{{"RECEIPTNO", 911}, {"CREDITGETUDO", month(5)}, {"PAYGETUDO", month(6)},
                                   {"PAYDATANO", 9063}, {"PAYKIND", int(pkSeikyu)}};
        w.Header({.DataNo = 911, .Style = dsBill, .Himoku = kCard, .Getudo = month(5)});
        w.Line({.DataNo = 9062, .Kari = kClothes, .Kasi = kCard, .Kingaku = 100, .Style = dsBill, .Date = may(3),
                .more = billLine});
        // The payment line of 20 April is the locked row here; the bill itself and its purchase
        // belong to May.
        w.Line({.DataNo = 9063, .Kari = kCard, .Kasi = kBank, .Kingaku = 100, .Style = dsBillPay, .Origin = ogKouza,
                .Date = QDate(2024, 4, 20),
                .more = {{"RECEIPTNO", 911}, {"HINMEICODE", 3}, {"CREDITGETUDO", month(5)}, {"PAYKIND", int(pkSeikyu)}}});
        // Committed before a voucher is opened, since the module reads over another connection and
        // would not see the rows otherwise.
        w.Commit();
    }
    struct Case {
        const char* label;
        TDataStyle style;
        int voucher;
        int voucherMonth;
        std::function<void()> edit;
    };
    const Case cases[] = {
        {"a line", dsReceipt, 908, 4, [&] {
             go(9053);
             // Makes sure that the page itself lets this line be edited. Otherwise the deletion
             // would be stopped earlier and the check in the save would go untested.
             ASSERT_TRUE(mod->IsCanEdit(mod->MeisaiClt));
             mod->MeisaiClt.Delete();
         }},
        {"a voucher with its last line", dsFree, 910, 3, [&] { mod->MeisaiClt.Delete(); }},
        {"a bill's payment line", dsBill, 911, 5, [&] {
             mod->SiwakeHeaderClt.Edit();
             // Switching automatic withdrawal off does not delete anything yet; it is the save
             // that removes the payment line and so meets the lock.
             header("AutoPay").SetValue(0);
             mod->SiwakeHeaderClt.Post();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        Lock();
        OpenVoucher(ssDeru, c.style, c.voucher, c.voucherMonth);
        c.edit();
        const QString before = snapshot();
        EXPECT_FALSE(save());
        // The wording differs from the message for a line entered on a locked date: this one says
        // that data already stored under the lock would be changed.
        EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("編集ロックされた日付のデータが修正されています。")});
        EXPECT_EQ(snapshot(), before);
        EXPECT_TRUE(mod->IsModified());
    }
}

// A month is locked once the lock date reaches the first day of the next one.
TEST_F(MeisaiSave, MovingAVoucherToAnotherMonth)
{
    // An empty message stands for a move that succeeds, and both the expected result and the
    // expected month are derived from it.
    struct Case {
        const char* label;
        TDataStyle style;
        int voucher;
        QDate lock;
        QDate to;
        QString message;  // empty: moved
    };
    // The vouchers are in May. A lock on 1 June covers May, so 905 may not leave it. A lock on 1
    // May leaves May open but covers April, so 905 may not go there.
    const Case cases[] = {
        {"a bill moves to June", dsBill, 903, {}, month(6), {}},
        {"a voucher of a locked month stays", dsFree, 905, month(6), month(6),
         QStringLiteral("編集ロックされた日付のデータが修正されています。")},
        {"... and none moves into one", dsFree, 905, month(5), month(4),
         QStringLiteral("編集ロックされた日付のデータがあります。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        OpenVoucher(ssDeru, c.style, c.voucher);
        // Set after the voucher is opened, so the refusal has to come from the move itself. The
        // first case passes an empty date, which means no lock.
        Lock(c.lock);
        const bool moved = c.message.isEmpty();
        EXPECT_EQ(mod->DoChangeGetudo(c.to), moved);
        EXPECT_EQ(prompt.asked, moved ? QStringList{} : QStringList{c.message});
        // Read from the book and not from the dataset: DoChangeGetudo saves the move itself,
        // without a call of save.
        EXPECT_EQ(value(QStringLiteral("SELECT GETUDO FROM SIWAKE_HEADER WHERE DATANO = :N"), {{"N", c.voucher}}),
                  QVariant(moved ? c.to : month(5)));
        // Zero in both outcomes: a successful move is already written, and a refused one must not
        // stay behind as a pending change that a later save would carry out.
        EXPECT_EQ(mod->SiwakeHeaderClt.ChangeCount(), 0);
    }
    EXPECT_EQ(value(QStringLiteral("SELECT UPDATEUSER FROM SIWAKE_HEADER WHERE DATANO = 903")), QVariant(QStringLiteral("tester")));
}

}  // namespace
