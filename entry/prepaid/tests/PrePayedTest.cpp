// Buying a prepaid card: the checks and amounts, the dialog with the input
// assistant embedded in it, the voucher it fills and saves, and a saving
// program killed at any moment.
#include "EntryBookFixture.h"
#include "MeisaiTestValues.h"
#include "SelecterStandInScreen.h"

#include "BookList.h"
#include "ClientDataSet.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CrashHarness.h"
#include "DataUtility.h"
#include "Field.h"
#include "FormPrePayed.h"
#include "HimokuListMaker.h"
#include "MeisaiDatMod.h"
#include "MyRegistryIniFile.h"
#include "PrePayedPurchase.h"
#include "Query.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace zk::entrytest;
using zk::Currency;
using zk::ds::TClientDataSet;

namespace {

// Each row runs from typed text through both parsers and the premium to the message, so a change
// in any of these steps shows up here.
TEST(PrePayedPurchase, AmountsAndChecks)
{
    struct Case {
        const char* name;
        const char *gaku, *quantity, *payed;
        int syukkin, income;
        qint64 premium;
        const char* message;  // empty: accepted
    };
    // A code of -1 means that no account or category was chosen. In the first row 1,000 x 10 -
    // 9500 gives 500. The rows with face value 0 also pay 0, so their premium is 0 and only the
    // face value check can fail.
    const Case cases[] = {
        {"premium of 500", "1,000", "10", "9500", kCash, 12, 500, ""},
        {"no premium", "1000", "1", "1000", kCash, 12, 0, ""},
        {"no premium needs no income category", "1000", "1", "1000", kCash, -1, 0, ""},
        {"face value 0", "", "3", "0", kCash, 12, 0, "額面が 0 です。"},
        {"unreadable face value", "abc", "3", "0", kCash, 12, 0, "額面が 0 です。"},
        {"paid more", "1000", "2", "2500", kCash, 12, -500, "サービス額が マイナスになっています。"},
        {"no paying account", "1000", "1", "900", -1, 12, 100, "出金口座が未定です。"},
        {"premium without income category", "1000", "1", "900", kCash, -1, 100, "サービス額の収入費目が未定です。"},
    };
    for (const Case& c : cases) {
        TPrePayedPurchase p;
        p.Gaku = PrePayedAmountOf(QString::fromUtf8(c.gaku));
        p.Quantity = PrePayedQuantityOf(QString::fromUtf8(c.quantity));
        p.PayedGaku = PrePayedAmountOf(QString::fromUtf8(c.payed));
        p.SyukkinCode = c.syukkin;
        p.InComeCode = c.income;
        CalcPrePayedAmounts(p);
        EXPECT_EQ(p.ServiceGaku, Currency::fromInt(c.premium)) << c.name;
        EXPECT_EQ(CheckPrePayedPurchase(p), QString::fromUtf8(c.message)) << c.name;
    }
}

class PrePayedFixture : public EntryBookFixture {
protected:
    void SetUp() override
    {
        EntryBookFixture::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so it is asked for
        // here before the book is used.
        if (HasFatalFailure()) return;
        CommonState().SetSelectorAutoPupup(true);
        settings = std::make_unique<TMyRegistryIniFile>(QStringLiteral("Software/ZumiTest/PrePayed"));
        world = std::make_unique<TSelecterStandInMain>(dm, *settings);
        world->main.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&world->main));
        // The account screen's prepaid style, a new voucher in May 2024.
        Page(ssKouza, dsPrePayed);
        // Year, month and account are set before the month's start and end are calculated. The
        // dialog's first purchase date is later compared with that start.
        mod->SetCurrentNendo(2024);
        mod->SetCurrentGetudo(5);
        mod->SetSimeBiCODE(kPrepaid);
        mod->CalcCurrentGetudoStartEnd();
        mod->SetNormalDate(QDate(2024, 5, 10));
        mod->NewReceipt(nullptr);
        ASSERT_TRUE(mod->SiwakeHeaderClt.Active());
    }
    void TearDown() override
    {
        // The dialog must go before world: it is a child of world's main window, which would
        // otherwise delete it, and the unique_ptr would then delete it a second time. The settings
        // go after world, which was given a reference to them.
        dialog.reset();
        world.reset();
        settings.reset();
        EntryBookFixture::TearDown();
    }
    TFormPrePayed& open()
    {
        dialog = std::make_unique<TFormPrePayed>(*mod, &world->main);
        // Embedding comes before show, so the window first appears with the assistant already in
        // it.
        dialog->Embed(*world->selecter);
        dialog->show();
        // EXPECT is used because a fatal ASSERT needs a function returning void, and this one
        // returns the dialog.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return *dialog;
    }
    // Sets the amounts and the paying account. The card, the date and the income category keep
    // what the dialog or the test put there.
    void fill(const char* gaku, const char* quantity, const char* payed)
    {
        dialog->EditGakumen()->setText(QString::fromUtf8(gaku));
        dialog->EditQuantity()->setText(QString::fromUtf8(quantity));
        dialog->EditPayed()->setText(QString::fromUtf8(payed));
        dialog->CmbSyukkin()->setCurrentText(GetHimokuNameOf(kCash, KouzaHimokuList));
    }
    // Gives the first column of the first row, or -1 when there is no row, a value that no COUNT
    // can return.
    qint64 one(zk::db::Connection& c, const QString& text)
    {
        zk::db::Query q(c);
        q.setSql(text);
        q.open();
        return q.next() ? q.field(0).asInt64() : -1;
    }

    // Declared in order of dependence: members are destroyed in reverse, so the dialog goes before
    // world and world before the settings here too.
    std::unique_ptr<TMyRegistryIniFile> settings;
    std::unique_ptr<TSelecterStandInMain> world;
    std::unique_ptr<TFormPrePayed> dialog;
};

// Follows one purchase from the dialog into the model, through the save and back out of the book.
TEST_F(PrePayedFixture, APurchaseWithPremiumIsSavedAndReadBack)
{
    TFormPrePayed& d = open();
    EXPECT_EQ(d.DERecDate()->date(), mod->StartDate()) << "the first day of the accounting month";
    ASSERT_GE(d.CmbPrePayed()->findData(kPrepaid), 0);
    d.CmbPrePayed()->setCurrentIndex(d.CmbPrePayed()->findData(kPrepaid));
    // The card's own item and shop exist at once, with its name.
    const QString card = GetHimokuNameOf(kPrepaid, KouzaHimokuList);
    EXPECT_GT(d.OyaHinmeiCode(), 0);
    EXPECT_EQ(GetHinmeiName(dm, d.OyaHinmeiCode()), card);
    EXPECT_EQ(GetShopName(dm, d.OyaShopCode()), card);
    // The assistant must know the card's own item as well, not just the dialog.
    EXPECT_EQ(world->selecter->DatModSelecter().OyaHinmeiCode, d.OyaHinmeiCode());
    fill("1000", "10", "9500");
    // 10 x 1000 - 9500. The premium field follows the edits at once, without a click.
    EXPECT_EQ(d.EditMasiGaku()->text(), Currency::fromInt(500).toString());
    d.CmbHinmei()->setEditText(QStringLiteral("図書カード"));
    d.EdBikou()->setText(QStringLiteral("   "));
    // Lets the dialog's queued idle work run before the picture is taken.
    zk::test::Spin(50);
    EXPECT_TRUE(zk::test::ShootWindow(d, QStringLiteral("prepaid-dialog-with-assistant.png")));
    QTest::mouseClick(d.BtnApply(), Qt::LeftButton);
    // The messages asked are printed on failure, so a refused check names itself.
    EXPECT_EQ(d.result(), int(QDialog::Accepted)) << prompt.asked.join(u'|').toStdString();

    // The assistant went back to its place.
    EXPECT_EQ(world->selecter->parentWidget(), &world->main);
    EXPECT_FALSE(world->selecter->EmbedMode());

    TClientDataSet& h = mod->SiwakeHeaderClt;
    EXPECT_EQ(h.FieldByName(QStringLiteral("HIMOKUCODE")).AsInteger(), kPrepaid);
    EXPECT_EQ(h.FieldByName(QStringLiteral("STYLE")).AsInteger(), 8);
    EXPECT_TRUE(h.FieldByName(QStringLiteral("BIKOU")).IsNull()) << "a blank remark is empty";
    EXPECT_EQ(mod->KouzaCODE(), kPrepaid);
    ASSERT_EQ(mod->MeisaiClt.RecordCount(), 2);
    // Filling ends on the premium line, so the paid line has to be sought again.
    mod->MeisaiClt.First();
    EXPECT_TRUE(mod->MeisaiClt.FieldByName(QStringLiteral("BIKOU")).IsNull());

    ASSERT_TRUE(mod->ApplyUpdatesExecute(nullptr)) << prompt.asked.join(u'|').toStdString();
    // Reads through a connection of its own, so the rows come from the book and not from the
    // model's datasets.
    zk::db::Connection c(other());
    c.open();
    zk::db::Query q(c);
    // The larger amount comes first, which fixes the order as 9500, then 500. The join drops a
    // line whose item has no HINMEI row, so both item names must have been stored too.
    q.setSql(QStringLiteral("SELECT M.KARICODE, M.KASICODE, M.KINGAKU, M.QUANTITY, I.NAME FROM SIWAKE M "
                            "JOIN HINMEI I ON I.CODE = M.HINMEICODE WHERE M.STYLE = 8 AND M.DELETED = FALSE "
                            "ORDER BY M.KINGAKU DESC"));
    q.open();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asInt64(), kPrepaid);
    EXPECT_EQ(q.field(1).asInt64(), kCash);
    EXPECT_EQ(q.field(2).asCurrency(), Currency::fromInt(9500));
    EXPECT_EQ(q.field(4).asString(), QStringLiteral("図書カード"));
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asInt64(), kPrepaid);
    // The test never chose a category, so this is the one the dialog offered by itself.
    const int income = q.field(1).asInt();
    EXPECT_EQ(q.field(2).asCurrency(), Currency::fromInt(500));
    EXPECT_EQ(q.field(4).asString(), QStringLiteral("サービス割増"));
    EXPECT_FALSE(q.next());
    EXPECT_EQ(GetSyuSiIdo(income), ssIri) << "the premium comes from an income category";
    EXPECT_EQ(one(c, QStringLiteral("SELECT COUNT(*) FROM SIWAKE_HEADER WHERE STYLE = 8 AND HIMOKUCODE = 127")), 1);
}

// 1 x 1000 - 1000 leaves no premium, so the second line must not be written.
TEST_F(PrePayedFixture, NoPremiumGivesOneLine)
{
    TFormPrePayed& d = open();
    fill("1000", "1", "1000");
    d.EdBikou()->setText(QStringLiteral("贈答用"));
    QTest::mouseClick(d.BtnApply(), Qt::LeftButton);
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(mod->MeisaiClt.RecordCount(), 1);
    EXPECT_EQ(mod->SiwakeHeaderClt.FieldByName(QStringLiteral("BIKOU")).AsString(), QStringLiteral("贈答用"));
}

// One dialog serves all rows, so a refused purchase must also leave it usable for the next try.
TEST_F(PrePayedFixture, AFailedCheckKeepsTheDialogOpenAndWritesNothing)
{
    struct Case {
        const char *gaku, *quantity, *payed, *syukkin, *income, *message;
    };
    // A nullptr leaves the field as it was. Each row passes the checks that come before its own:
    // the last two have a premium of 1000 - 900 = 100 and type a name that matches no account or
    // category.
    const Case cases[] = {
        {"0", "1", "0", nullptr, nullptr, "額面が 0 です。"},
        {"1000", "1", "1200", nullptr, nullptr, "サービス額が マイナスになっています。"},
        {"1000", "1", "900", "どこにもない口座", nullptr, "出金口座が未定です。"},
        {"1000", "1", "900", nullptr, "どこにもない費目", "サービス額の収入費目が未定です。"},
    };
    TFormPrePayed& d = open();
    for (const Case& c : cases) {
        fill(c.gaku, c.quantity, c.payed);
        if (c.syukkin) d.CmbSyukkin()->setCurrentText(QString::fromUtf8(c.syukkin));
        // Remembered before the row may overwrite it and put back at the end, because fill()
        // resets the paying account but not the income category.
        const QString income = d.CmbInCome()->currentText();
        if (c.income) d.CmbInCome()->setCurrentText(QString::fromUtf8(c.income));
        // Cleared for each row, so the comparison below also proves that one click asks exactly
        // one message.
        prompt.asked.clear();
        QTest::mouseClick(d.BtnApply(), Qt::LeftButton);
        EXPECT_EQ(prompt.asked, QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(d.isVisible()) << c.message;
        // Header and lines are both untouched, since the checks must come before any filling.
        EXPECT_TRUE(mod->SiwakeHeaderClt.FieldByName(QStringLiteral("HIMOKUCODE")).IsNull()) << c.message;
        EXPECT_EQ(mod->MeisaiClt.RecordCount(), 0) << c.message;
        d.CmbInCome()->setCurrentText(income);
    }
    // A quantity of 0 is taken back to 1.
    d.EditQuantity()->setText(QStringLiteral("0"));
    // The correction comes with the text change itself, without leaving the field or clicking.
    EXPECT_EQ(d.EditQuantity()->text(), QStringLiteral("1"));
    d.reject();
}

// Plays the assistant's part by calling its send callback directly. The index into ToolBtnList
// names the field served: 1 is the purchase date, 2 the item.
TEST_F(PrePayedFixture, TheEmbeddedAssistantFillsItsField)
{
    TFormPrePayed& d = open();
    TFormSelecter& s = *world->selecter;
    EXPECT_TRUE(s.EmbedMode());
    EXPECT_EQ(s.parentWidget()->window(), &d);
    EXPECT_EQ(s.KakiKata() == kkRead || s.KakiKata() == kkChange, true);
    // The assistant shows one item button for each entry in the dialog's list.
    ASSERT_EQ(s.ItemButtons().size(), d.ToolBtnList().size());

    // Entering the item field sets the assistant up for it at idle time.
    d.CmbHinmei()->setFocus();
    // A choice goes to the dialog's current field, and the change of field is handled at idle
    // time, so sending has to wait until the assistant is on the item entry.
    ASSERT_TRUE(zk::test::SpinUntil([&] { return s.CurrentToolBtn() == &d.ToolBtnList()[2]; }, 3000));
    // An item with its presets: the name, the face value and the quantity.
    TSelecterSendData c;
    // Cleared first, so that only the presets given below carry values.
    c.HinmeiRec.Clear();
    c.Code = 0;
    c.Name = QStringLiteral("図書カード");
    c.HinmeiRec.Gaku = Currency::fromInt(1000);
    c.HinmeiRec.Quantity = 5;
    s.OnSelecterSendData(s, c);
    EXPECT_EQ(d.CmbHinmei()->currentText(), QStringLiteral("図書カード"));
    // Compared as an amount, so separators in the shown text do not matter.
    EXPECT_EQ(PrePayedAmountOf(d.EditGakumen()->text()), Currency::fromInt(1000));
    EXPECT_EQ(d.EditQuantity()->text(), QStringLiteral("5"));

    // A day from the calendar goes into the purchase date.
    d.DERecDate()->setFocus();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return s.CurrentToolBtn() == &d.ToolBtnList()[1]; }, 3000));
    TSelecterSendData day;
    day.HinmeiRec.Clear();
    // A day travels in Value, while an item uses Name and HinmeiRec.
    day.Value = QDate(2024, 5, 20);
    s.OnSelecterSendData(s, day);
    EXPECT_EQ(d.DERecDate()->date(), QDate(2024, 5, 20));
    d.reject();
    // Cancelling must hand the assistant back just as accepting does.
    EXPECT_EQ(s.parentWidget(), &world->main);
}

// Buys cards one after another and saves each voucher, the way the account
// screen does after the dialog.
ZK_CRASH_WRITER(BuyCards)
{
    // Collects the messages the model asks, which are printed if a save fails.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    // The first argument is the book file that the kill test passes in.
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) std::exit(2);
    TMeisaiDatMod mod(dm);
    // The same account, style and month as in the fixture, but without any window.
    mod.SetSyuSiIdo(ssKouza);
    mod.SetOrigin(TOrigin(ssKouza));
    mod.SetDataStyle(dsPrePayed);
    mod.SetCurrentNendo(2024);
    mod.SetCurrentGetudo(5);
    mod.SetSimeBiCODE(kPrepaid);
    mod.CalcCurrentGetudoStartEnd();
    // The book is kept between kills, so the process id keeps the card names of one run apart from
    // those of another.
    const QString run = QString::number(QCoreApplication::applicationPid());
    // Reported only once the book is open and the month is set, so the work that follows is
    // purchases alone.
    zk::test::CrashWriterReady();
    for (int n = 0;; ++n) {
        // The day stays within 1 to 28: n = 27 gives the 28th and n = 28 the 1st again.
        mod.SetNormalDate(QDate(2024, 5, 1 + n % 28));
        mod.NewReceipt(nullptr);
        const QString card = QStringLiteral("カード%1-%2").arg(run).arg(n);
        GetOrAddMasterCode(dm, 4, card, false);
        GetOrAddMasterCode(dm, 5, card, false);
        TPrePayedPurchase p;
        p.PrePayedCODE = kPrepaid;
        p.RecDate = mod.NormalDate();
        p.Hinmei = card;
        p.Shop = card;
        p.Gaku = Currency::fromInt(1000);
        p.Quantity = 10;
        p.PayedGaku = Currency::fromInt(9500);
        p.SyukkinCode = kCash;
        // Takes the first entry of NodeType 60; once a code is set, the test for a negative one
        // keeps later entries out. The premium line needs this category.
        for (const PHimokuData h : IriOnlyHimokuList)
            if (h && h->NodeType == 60 && p.InComeCode < 0) p.InComeCode = h->Code;
        // 10 x 1000 - 9500 gives 500, so each voucher has two lines adding up to 10000, the
        // numbers the kill test looks for.
        CalcPrePayedAmounts(p);
        FillPrePayedVoucher(mod, p);
        if (!mod.ApplyUpdatesExecute(nullptr)) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        // Counted after the save has succeeded, so a kill in between leaves one voucher more than
        // was reported.
        zk::test::CrashUnitDone();
    }
}

// Kills the writer again and again on the same book and checks after each kill that every voucher
// has its header and both lines, or nothing.
TEST_F(PrePayedFixture, EveryPurchaseIsWholeOrAbsentAfterAKill)
{
    // This process lets go of the book before the writer opens it. What uses dm is released before
    // the logout.
    dialog.reset();
    world.reset();
    mod.reset();
    dm.LogOut(false, true);
    // The count found after the trial before. Vouchers pile up over the trials, so each one is
    // judged by its increase.
    int vouchers = 0;
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("BuyCards"), {file}), zk::test::kDefaultKillTrials,
        [&](const zk::test::KillTrial& trial) {
            // A failed ASSERT leaves only this lambda, not the whole test.
            ASSERT_TRUE(zk::test::ValidateBook(file));
            zk::db::Connection c(other());
            c.open();
            const qint64 now = one(c, QStringLiteral("SELECT COUNT(*) FROM SIWAKE_HEADER WHERE STYLE = 8"));
            // SUM over no lines is null, and comparing null is never true, so it is the count that
            // catches a header without lines. The sum catches wrong amounts.
            EXPECT_EQ(one(c, QStringLiteral("SELECT COUNT(*) FROM SIWAKE_HEADER H WHERE H.STYLE = 8 AND ((SELECT "
                                            "COUNT(*) FROM SIWAKE M WHERE M.RECEIPTNO = H.DATANO) <> 2 OR (SELECT "
                                            "SUM(M.KINGAKU) FROM SIWAKE M WHERE M.RECEIPTNO = H.DATANO) <> 10000)")),
                      0)
                << "a purchase without both of its lines";
            EXPECT_EQ(one(c, QStringLiteral("SELECT COUNT(*) FROM SIWAKE M WHERE M.STYLE = 8 AND NOT EXISTS (SELECT 1 "
                                            "FROM SIWAKE_HEADER H WHERE H.DATANO = M.RECEIPTNO)")),
                      0)
                << "lines without their voucher";
            // Every reported purchase must be there, and one more may be, saved but not yet
            // reported. With 12 from before and 3 reported, 15 and 16 pass.
            EXPECT_GE(now, vouchers + trial.unitsDone);
            EXPECT_LE(now, vouchers + trial.unitsDone + 1);
            vouchers = int(now);
        });
    // Without this the test would also pass if no purchase had ever been saved.
    EXPECT_GT(vouchers, 0);
}

}  // namespace
