// A card save killed at any moment: the card's purchases, its generated
// repayment row, a transfer's kind and the automatic repayment lines of the
// months they are paid in are all as before the save or all as saved.
#include "CardBookFixture.h"

#include "BookList.h"
#include "ConnectionString.h"
#include "CrashHarness.h"

#include <cstdio>
#include <cstdlib>

namespace zk::cardtest {
namespace {

// Moves purchases 1 and 2 between the April and the May payment, generates
// March's next-month row and saves with the automatic repayments, over and over.
ZK_CRASH_WRITER(SaveCardMonths)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) {
        std::fprintf(stderr, "no book: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(2);
    }
    TCreditSyukei engine(dm, [] { return QDate(2024, 3, 20); });
    TCreditDatMod mod(dm);
    mod.SetCreditSyukei(&engine);
    engine.SetSiyouClt(&mod.SiyouCltClone);
    engine.SetHensaiClt(&mod.HensaiCltClone);
    engine.SetFurikomiClt(&mod.FurikomiCltClone);
    const auto unit = [&](int n) {
        if (!engine.CreaditInfo(kCard, 2024, 3)) std::exit(4);
        bool warn = false;
        mod.GetDataFromDB(pmNextMonth, false, warn);
        for (int dataNo : {1, 2}) {
            mod.SiyouClt.Locate(QStringLiteral("DATANO"), dataNo);
            mod.SiyouClt.Edit();
            mod.SiyouClt.FieldByName(QStringLiteral("PAYGETUDO")).SetAsDate(n % 2 ? ym(2024, 4) : ym(2024, 5));
            mod.SiyouClt.Post();
        }
        // The month's manual transfer goes by hand and back with them.
        mod.FurikomiClt.Locate(QStringLiteral("DATANO"), 30);
        mod.FurikomiClt.Edit();
        mod.FurikomiClt.FieldByName(QStringLiteral("PAYKIND")).SetValue(n % 2 ? int(pkManual) : int(pkNon));
        mod.FurikomiClt.Post();
        engine.DoSyukei(true, gmThisOnly);
        engine.MakeNextMonth(true);
        prompt.answers = {zk::MsgButton::Yes, zk::MsgButton::Yes, zk::MsgButton::Yes};
        if (!mod.DoSave(true, {})) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        prompt.asked.clear();
    };
    unit(0);  // from here on every month's automatic line matches its purchases
    zk::test::CrashWriterReady();
    for (int n = 1;; ++n) {
        unit(n);
        zk::test::CrashUnitDone();
    }
}

class CreditSaveKill : public CardBookFixture {};

TEST_F(CreditSaveKill, TheCardMonthIsWholeAfterAKill)
{
    sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, "
                       "HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, CREDITGETUDO, "
                       "PAYKIND, FIXED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (30, '2024-03-20', 1, 126, "
                       "124, 600, 1, 0, 0, 0, 0, False, 0, 1, 1, 2, '2024-03-01', 0, False, False, 30, 'SYSTEM', "
                       "'2024-01-01 00:00:00')"));
    mod.reset();
    dm.LogOut(false, true);  // the book is the writer's alone
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("SaveCardMonths"), {file}), 10,
        [&](const zk::test::KillTrial&) {
            ASSERT_TRUE(zk::test::ValidateBook(file));
            const QVariantList months =
                column(QStringLiteral("SELECT PAYGETUDO FROM SIWAKE WHERE DATANO IN (1, 2) AND DELETED = False"));
            ASSERT_EQ(months.size(), 2);
            EXPECT_EQ(months[0].toDate(), months[1].toDate()) << "both purchases moved, or neither";
            const int transferKind = value(QStringLiteral("SELECT PAYKIND FROM SIWAKE WHERE DATANO = 30")).toInt();
            EXPECT_EQ(transferKind, months[0].toDate() == ym(2024, 4) ? int(pkManual) : int(pkNon))
                << "the transfer changed with the purchases";
            for (const QDate& m : {ym(2024, 4), ym(2024, 5)}) {
                SCOPED_TRACE(m.toString(Qt::ISODate).toStdString());
                const double charged =
                    value(QStringLiteral("SELECT COALESCE(SUM(KINGAKU), 0) FROM SIWAKE WHERE KASICODE = 126 AND "
                                         "PAYGETUDO = :M AND PAYKIND IN (1, 2) AND DELETED = False"),
                          {{"M", m}})
                        .toDouble();
                const QVariantList line =
                    column(QStringLiteral("SELECT KINGAKU FROM SIWAKE WHERE KARICODE = 126 AND STYLE = 9 AND PAYKIND = 2 "
                                          "AND CREDITGETUDO = :M AND DELETED = False"),
                           {{"M", m}});
                ASSERT_EQ(line.size(), 1) << "one automatic line";
                EXPECT_EQ(line[0].toDouble(), charged);
            }
        });
}

}  // namespace
}  // namespace zk::cardtest
