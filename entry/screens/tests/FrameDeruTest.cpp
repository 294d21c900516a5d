// The entry screens offscreen on the saved month: direct entry and vouchers
// saved and read back, modes and their refusals, navigation, jumps, the
// commands and the seams for the windows that come later.
#include "ScreenFixture.h"

#include "DataGrid.h"
#include "ExcelExport.h"
#include "FormLrpPreView.h"
#include "FormPrintPreViewHyou.h"
#include "FrameAutoLightRep.h"
#include "ExpandCurrencyGrid.h"
#include "HimokuListMaker.h"
#include "PrinterKit.h"
#include "XlsxProbe.h"
#include "EditMod.h"
#include "FormGetudoChange.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTimer>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zk::entrytest;

namespace {

// Drives the entry screens offscreen as a user would and compares what they show with what the
// book holds. A test opens a screen with Open(), picks a cell or a mode, types or jumps, and then
// calls Idle() so that postponed loading can finish before anything is checked. S() gives the
// screen and M() its data module, whose datasets carry the lines and vouchers; count() and value()
// ask the database itself. Messages that would stop a user are collected in prompt.asked, so a
// test clears that list before an action whose messages it wants to tell apart from earlier ones.
class FrameDeruTest : public ScreenFixture {};

TEST_F(FrameDeruTest, AGridWithoutLinesAsksForAClick)
{
    TFrameDeru& s = Open();
    TFrameMeisai& g = *s.Meisai();
    EXPECT_EQ(g.EmptyText(), QStringLiteral("クリックしてください。"));
    ASSERT_TRUE(ChooseCell(may(11), kGroceries));
    M().CancelUpdates();
    Idle();
    // Compared with the row count and not with a fixed answer, so the check holds whether or not
    // the chosen cell already has lines.
    EXPECT_EQ(g.EmptyTextShown(), g.Grid().model()->rowCount() == 0);
    TypeLine({{"KINGAKU", money(10)}});
    Idle();
    EXPECT_GT(g.Grid().model()->rowCount(), 0);
    EXPECT_FALSE(g.EmptyTextShown());
    M().CancelUpdates();
}

TEST_F(FrameDeruTest, ADayOfTheTableTakesALineAndAReceiptIsSaved)
{
    TFrameDeru& s = Open();
    EXPECT_EQ(M().DataStyle(), dsNormal);
    EXPECT_TRUE(s.ModeAction(dsNormal)->isChecked());
    ASSERT_TRUE(ChooseCell(may(11), kGroceries));
    EXPECT_EQ(M().NormalDate(), may(11));
    EXPECT_EQ(M().NormalHimokuCODE(), kGroceries);
    EXPECT_EQ(s.LbMeisaiTitle->text(), QStringLiteral("食料品 の明細"));
    EXPECT_EQ(s.LbTitle->text(), QStringLiteral("月間集計表　2024年5月度 （月末締め）"));
    EXPECT_EQ(s.DateEditMeisai->date(), may(11));

    TypeLine({{"KINGAKU", money(1000)}}, QStringLiteral("牛乳"));
    // A true result means the screen used the key for saving. With nothing to save it returns
    // false, which ActionsFollowTheStyleAndTheEdits checks.
    EXPECT_TRUE(s.ShortCut(Qt::Key_F12)) << prompt.asked.join(u'\n').toStdString();
    Idle();
    EXPECT_FALSE(M().IsModified());
    // Counted in the table itself, since the dataset would show the typed line even if the save
    // had never reached the book.
    EXPECT_EQ(count(QStringLiteral("RECDATE = '2024-05-11' AND KARICODE = :C AND KINGAKU = 1000 AND DELETED = FALSE"),
                    {{"C", kGroceries}}),
              1);
    EXPECT_EQ(s.Hyou()->CellData(), zk::Currency::fromInt(1000));
    EXPECT_EQ(s.Meisai()->FootKari().text(), QStringLiteral("1,000"));
    Shot("entry-direct-saved.png");

    Mode(dsReceipt);
    EXPECT_EQ(M().DataStyle(), dsReceipt);
    EXPECT_EQ(s.LbTitle->text(), QStringLiteral("レシート一覧"));
    EXPECT_TRUE(s.Receipt()->isVisible());
    EXPECT_FALSE(s.Hyou()->isVisible());
    EXPECT_EQ(M().CurrentGetudo(), 5);
    EXPECT_TRUE(M().ReceiptListClt.Locate(QStringLiteral("DATANO"), 901)) << "the month's receipts are listed";
    s.Act(QStringLiteral("ActNewReceipt"))->trigger();
    Idle();
    ASSERT_TRUE(M().SiwakeHeaderClt.Active());
    // The shop is entered by name only. The count further down looks for SHOPCODE = kSuper, so
    // saving has to turn the name into its code.
    M().SiwakeHeaderClt.Edit();
    M().SiwakeHeaderClt.FieldByName(QStringLiteral("ShopName")).SetText(QStringLiteral("スーパーやまびこ"));
    M().SiwakeHeaderClt.Post();
    TypeLine({{"KARICODE", kGroceries}, {"KINGAKU", money(380)}}, QStringLiteral("パン"));
    TypeLine({{"KARICODE", kDrinks}, {"KINGAKU", money(120)}}, QStringLiteral("お茶"));
    ASSERT_TRUE(s.SaveToDB()) << prompt.asked.join(u'\n').toStdString();
    const int no = M().ReceiptNo();
    // Both lines carry the same receipt number: 380 for bread and 120 for tea are stored as two
    // rows, not as one sum of 500.
    EXPECT_EQ(count(QStringLiteral("RECEIPTNO = :N AND DELETED = FALSE AND SHOPCODE = :S"), {{"N", no}, {"S", kSuper}}), 2);
    Shot("entry-receipt-saved.png");

    // A new screen on the same book finds both.
    TFrameDeru& again = Open();
    ASSERT_TRUE(ChooseCell(may(11), kGroceries));
    EXPECT_EQ(again.Hyou()->CellData(), zk::Currency::fromInt(1000));
    // Exactly one line: the cell held nothing before this test, and saving the receipt in between
    // must not write the direct line a second time.
    EXPECT_EQ(M().MeisaiClt.RecordCount(), 1);
    Mode(dsReceipt);
    EXPECT_TRUE(M().ReceiptListClt.Locate(QStringLiteral("DATANO"), no));
}

TEST_F(FrameDeruTest, ScreensShowTheirOwnCaptionsAndButtons)
{
    TFrameDeru& iri = Open<TFrameIri>();
    EXPECT_EQ(iri.FrameKind(), 2);
    EXPECT_EQ(iri.HelpContext(), 10051);
    EXPECT_EQ(iri.ModeAction(dsBill)->text(), QStringLiteral("口座振込"));
    EXPECT_TRUE(iri.ModeAction(dsReceipt)->isVisible());
    EXPECT_FALSE(iri.ModeAction(dsPrePayed)->isVisible());
    // The deposit voucher needs no card.
    std::vector<THimokuData*> kept(KouzaHimokuList.begin(), KouzaHimokuList.end());
    // KouzaHimokuList is shared by the whole program, so the entries of Bunrui 59 are taken out
    // only for the mode change and put back before any check can end the test. The copy holds
    // plain pointers; the items themselves are neither copied nor deleted.
    std::erase_if(KouzaHimokuList, [](const THimokuData* h) { return h && h->Bunrui == 59; });
    Mode(dsBill);
    KouzaHimokuList.assign(kept.begin(), kept.end());
    EXPECT_EQ(M().DataStyle(), dsBill);
    EXPECT_EQ(iri.LbTitle->text(), QStringLiteral("伝票一覧"));
    EXPECT_EQ(iri.Act(QStringLiteral("ActNewReceipt"))->text(), QStringLiteral("新規伝票"));
    Shot("entry-income-bill.png");
    Mode(dsNormal);
    Shot("entry-income.png");

    TFrameDeru& kouza = Open<TFrameKouza>();
    EXPECT_EQ(kouza.FrameKind(), 4);
    EXPECT_EQ(kouza.HelpContext(), 10075);
    EXPECT_FALSE(kouza.ModeAction(dsReceipt)->isVisible());
    EXPECT_TRUE(kouza.ModeAction(dsPrePayed)->isVisible());
    EXPECT_TRUE(kouza.ShowKouzaOnly());
    EXPECT_TRUE(kouza.Hyou()->Hyou()->Stack()) << "debit and credit in each cell";
    Mode(dsBill);
    EXPECT_EQ(M().DataStyle(), dsBill);
    EXPECT_EQ(kouza.ToolBtnList().front().Name, QStringLiteral("伝票"));
    Shot("entry-account-bill.png");

}

TEST_F(FrameDeruTest, TheExpenseScreenWritesTheAutomaticTaxDefault)
{
    // Without this row the screen has to fall back on its own default. A row left in the book
    // would hide whether the default is written at all.
    sql(QStringLiteral("DELETE FROM SETTING WHERE SECTION = 'Deru' AND UPPER(IDENT) = 'ZEIAUTODATA'"));
    TFrameDeru& deru = Open();
    EXPECT_EQ(deru.HelpContext(), 10055);
    EXPECT_TRUE(deru.ZeiAutoData()) << "the default of the automatic tax lines";
    EXPECT_TRUE(deru.Meisai()->ZeiAutoData());
    // The name is compared in capitals, so a second row that differs only in letter case would
    // raise the count to 2 and fail.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM SETTING WHERE SECTION = 'Deru' AND UPPER(IDENT) = "
                                   "'ZEIAUTODATA'"))
                  .toInt(),
              1)
        << "the first reader writes the default into the book";
}

TEST_F(FrameDeruTest, ARefusedModeKeepsThePreviousModeChecked)
{
    TFrameDeru& s = Open();
    // The same removal as for the income screen, with the opposite outcome: there the voucher mode
    // opens without a card, here it is refused with a message and the button must fall back to the
    // old mode.
    std::vector<THimokuData*> kept(KouzaHimokuList.begin(), KouzaHimokuList.end());
    std::erase_if(KouzaHimokuList, [](const THimokuData* h) { return h && h->Bunrui == 59; });
    Mode(dsBill);
    KouzaHimokuList.assign(kept.begin(), kept.end());
    EXPECT_EQ(M().DataStyle(), dsNormal);
    EXPECT_TRUE(s.ModeAction(dsNormal)->isChecked());
    EXPECT_FALSE(s.ModeAction(dsBill)->isChecked());
    EXPECT_TRUE(prompt.asked.join(u'\n').contains(QStringLiteral("口座費目の中にクレジットはありません。")));
}

TEST_F(FrameDeruTest, TwoQuickMovesLoadOnceForTheLast)
{
    TFrameDeru& s = Open();
    Idle();
    // Opening has already loaded at least once, so only the difference from this point on counts.
    const int before = s.LoadCount();
    // There is no Idle() between the two moves. The first only leaves a load waiting and the
    // second replaces its target: from 10 May two steps of a month lead to 10 July, with one load
    // instead of two.
    s.PagerClick(1);
    s.PagerClick(1);
    Idle();
    EXPECT_EQ(s.LoadCount(), before + 1);
    EXPECT_EQ(M().NormalDate(), QDate(2024, 7, 10));
    EXPECT_EQ(M().CurrentGetudo(), 7);

    Mode(dsReceipt);
    EXPECT_EQ(std::make_pair(M().CurrentNendo(), M().CurrentGetudo()), std::make_pair(2024, 7));
    // The pager counts in months in this mode too, so -12 goes from July 2024 to July 2023 and the
    // year combo has to follow.
    s.PagerClick(-12);
    Idle();
    EXPECT_EQ(std::make_pair(M().CurrentNendo(), M().CurrentGetudo()), std::make_pair(2023, 7));
    EXPECT_EQ(s.CmbNendo->currentText(), QStringLiteral("2023"));
    // Year and month are set one after the other before the screen gets to run, and both must be
    // in force after the one Idle().
    s.CmbNendo->setCurrentText(QStringLiteral("2024"));
    s.CmbMonth->setCurrentText(QStringLiteral("5"));
    Idle();
    EXPECT_EQ(std::make_pair(M().CurrentNendo(), M().CurrentGetudo()), std::make_pair(2024, 5));
    // One year too small, one too large and one that is not a number. None of them may change the
    // year in use, whatever the combo's text says.
    for (const char* bad : {"999", "3001", "にせん"}) {
        s.CmbNendo->setCurrentText(QString::fromUtf8(bad));
        Idle();
        EXPECT_EQ(M().CurrentNendo(), 2024) << bad;
    }
}

TEST_F(FrameDeruTest, AFailedSaveKeepsTheUserOnTheDay)
{
    TFrameDeru& s = Open();
    ASSERT_TRUE(ChooseCell(may(11), kGroceries));
    TypeLine({{"KINGAKU", money(100)}, {"KASICODE", kClothes}});  // paid "from" an expense category
    // Cleared here so that the message found below can only come from the save that the page move
    // sets off.
    prompt.asked.clear();
    // Moving to another day saves the pending line first. The save is refused, so the move must
    // not happen, and both the data module and the date box have to stay on 11 May.
    s.PagerClick(1);
    Idle();
    EXPECT_EQ(M().NormalDate(), may(11));
    EXPECT_EQ(s.DateEditMeisai->date(), may(11));
    EXPECT_TRUE(M().IsModified()) << "the edit is kept";
    EXPECT_TRUE(prompt.asked.join(u'\n').contains(QStringLiteral("支出費目から出金できません。")));
    // Nor can another cell be chosen.
    EXPECT_FALSE(ChooseCell(may(12), kGroceries));
    EXPECT_EQ(M().NormalDate(), may(11));
    // Drops the line that can never be saved, so the test does not end with a pending edit.
    M().CancelUpdates();
}

TEST_F(FrameDeruTest, AFailedSaveOnAMonthChangePutsTheCombosBack)
{
    TFrameDeru& s = Open();
    Mode(dsFree);
    ASSERT_TRUE(M().ReceiptListClt.Locate(QStringLiteral("DATANO"), 905));
    M().OpenDenpyou(false, -1);
    ASSERT_TRUE(M().MeisaiClt.Active());
    M().MeisaiClt.Edit();
    // Puts an expense category on the paying side, which the save refuses. The edit is posted to
    // the dataset only, so it is still waiting to be saved when the month changes.
    M().MeisaiClt.FieldByName(QStringLiteral("KASICODE")).SetValue(kClothes);
    M().MeisaiClt.Post();
    // The combo already reads 6 when the save fails. The screen therefore has to write the old
    // month back into it, or the combo would name June above the vouchers of May.
    s.CmbMonth->setCurrentText(QStringLiteral("6"));
    Idle();
    EXPECT_EQ(M().CurrentGetudo(), 5);
    EXPECT_EQ(s.CmbMonth->currentText(), QStringLiteral("5"));
    EXPECT_EQ(s.CmbNendo->currentText(), QStringLiteral("2024"));
    M().CancelUpdates();
}

TEST_F(FrameDeruTest, JumpsAndTheirMessages)
{
    TFrameDeru& deru = Open();
    deru.JumpToData(9002, kDrinks, may(10), 0, QDate(), ogDeru, dsNormal, true);
    Idle();
    EXPECT_EQ(M().NormalDate(), may(10));
    EXPECT_EQ(M().MeisaiClt.FieldByName(QStringLiteral("DATANO")).Value().toInt(), 9002);
    deru.JumpToData(9012, kDrinks, may(10), 901, month(5), ogDeru, dsReceipt, true);
    Idle();
    EXPECT_EQ(M().DataStyle(), dsReceipt);
    EXPECT_EQ(M().MeisaiClt.FieldByName(QStringLiteral("DATANO")).Value().toInt(), 9012);

    struct Case {
        int dataNo, style;
        const char16_t* message;
    };
    // Two ways to miss: a line number the book does not hold, and a style the screen has no mode
    // for. Both must end in the same message with the number asked for.
    const Case missing[] = {{99999, dsNormal, u"DataNo 99999 のデータが見つかりませんでした。"},
                            {9001, 42, u"DataNo 9001 のデータが見つかりませんでした。"}};
    for (const Case& c : missing) {
        prompt.asked.clear();
        deru.JumpToData(c.dataNo, kGroceries, may(10), 0, QDate(), ogDeru, c.style, true);
        Idle();
        EXPECT_TRUE(prompt.asked.join(u'\n').contains(QString::fromUtf16(c.message))) << c.dataNo;
    }

    {
        // Written and committed before the account screen opens, so the screen meets the reserved
        // line as ordinary stored data.
        BookWriter w(file);
        w.Line({.DataNo = 9061, .Kari = kBank, .Kasi = kCash, .Kingaku = 1000, .Origin = ogKouza, .Date = may(10),
                .more = {{"RESERVED", true}}});
        w.Commit();
    }
    TFrameDeru& kouza = Open<TFrameKouza>();
    prompt.asked.clear();
    // The line exists, but the account page is set to leave out income and expense lines. The user
    // is told about that setting instead of being told that the line was not found.
    kouza.JumpToData(9001, kCash, may(10), 0, QDate(), ogKouza, dsNormal, true);
    Idle();
    EXPECT_TRUE(prompt.asked.join(u'\n').contains(QStringLiteral("現在、口座のページは収入、支出データを表示しない設定")))
        << prompt.asked.join(u'\n').toStdString();
    prompt.asked.clear();
    kouza.JumpToData(9061, kBank, may(10), 0, QDate(), ogKouza, dsNormal, true);
    Idle();
    EXPECT_TRUE(prompt.asked.join(u'\n').contains(QStringLiteral("予約状態ですので、表示されません。")));
    // A card repayment line: the account page's bill shows it.
    prompt.asked.clear();
    // The line is dated 10 June but belongs to voucher 903 of May, so the jump needs both the date
    // and the month. The style asked for is dsBillPay and the screen lands in dsBill.
    kouza.JumpToData(9023, kCard, QDate(2024, 6, 10), 903, month(5), ogKouza, dsBillPay, true);
    Idle();
    EXPECT_EQ(int(M().DataStyle()), int(dsBill));
    EXPECT_EQ(M().MeisaiClt.FieldByName(QStringLiteral("DATANO")).Value().toInt(), 9023);
    // A bill month that does not hold it: shown as a direct line of its day.
    kouza.JumpToData(9023, kCard, QDate(2024, 6, 10), 903, month(4), ogKouza, dsBillPay, true);
    Idle();
    EXPECT_EQ(int(M().DataStyle()), int(dsNormal));
    EXPECT_EQ(M().NormalDate(), QDate(2024, 6, 10));
    EXPECT_EQ(M().MeisaiClt.FieldByName(QStringLiteral("DATANO")).Value().toInt(), 9023);
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    // The expense page shows it neither way: only then the error.
    Open();
    prompt.asked.clear();
    // S() is now the expense screen opened just above, no longer the account screen held in kouza.
    S().JumpToData(9023, kCard, QDate(2024, 6, 10), 903, month(5), ogKouza, dsBillPay, true);
    Idle();
    EXPECT_TRUE(prompt.asked.join(u'\n').contains(QStringLiteral("DataNo 9023 のデータが見つかりませんでした。")));
}

TEST_F(FrameDeruTest, ActionsFollowTheStyleAndTheEdits)
{
    TFrameDeru& s = Open();
    ASSERT_TRUE(ChooseCell(may(10), kGroceries));
    s.UpdateActions();
    EXPECT_TRUE(s.Act(QStringLiteral("ActPrintHyou"))->isEnabled());
    EXPECT_FALSE(s.Act(QStringLiteral("ActNewReceipt"))->isEnabled());
    EXPECT_FALSE(s.ShortCut(Qt::Key_F12)) << "nothing to save: the key goes on";
    Mode(dsFree);
    ASSERT_TRUE(M().ReceiptListClt.Locate(QStringLiteral("DATANO"), 905));
    M().OpenDenpyou(false, -1);
    s.UpdateActions();
    // These three commands work on the monthly table, which the voucher modes do not show.
    for (const char* n : {"ActPrintHyou", "ActPrintHyouBunkatu", "ActExcelHyou"})
        EXPECT_FALSE(s.Act(QString::fromLatin1(n))->isEnabled()) << n;
    EXPECT_TRUE(s.Act(QStringLiteral("ActChangeGetudo"))->isVisible());
    EXPECT_TRUE(s.Act(QStringLiteral("ActChangeGetudo"))->isEnabled());
    // Only opens the line for editing, nothing is changed or posted. That alone must block the
    // month change, and Cancel() below ends the state again.
    M().MeisaiClt.Edit();
    s.UpdateActions();
    EXPECT_FALSE(s.Act(QStringLiteral("ActChangeGetudo"))->isEnabled()) << "while a line is edited";
    M().MeisaiClt.Cancel();
}

TEST_F(FrameDeruTest, LeavingAndComingBackShowsTheSameDayAndMonth)
{
    TFrameDeru& s = Open();
    ASSERT_TRUE(ChooseCell(may(10), kClothes));
    s.Deactivate();  // the page-tab view closes the datasets
    EXPECT_FALSE(M().MeisaiClt.Active());
    s.Reactivate();
    Idle();
    ASSERT_TRUE(M().MeisaiClt.Active());
    EXPECT_EQ(M().NormalDate(), may(10));
    EXPECT_EQ(M().MeisaiClt.FieldByName(QStringLiteral("DATANO")).Value().toInt(), 9003);
    Mode(dsFree);
    s.Deactivate();
    s.Reactivate();
    Idle();
    EXPECT_EQ(M().CurrentGetudo(), 5);
    EXPECT_TRUE(M().ReceiptListClt.Locate(QStringLiteral("DATANO"), 905));
}

TEST_F(FrameDeruTest, TheMonthChangeDialogWarnsOnCardBillsOnly)
{
    struct Case {
        TDataStyle style;
        int voucher;
        bool notice;
    };
    TFrameDeru& s = Open();
    for (const Case c : {Case{dsBill, 903, true}, Case{dsFree, 905, false}}) {
        Mode(c.style);
        ASSERT_TRUE(M().ReceiptListClt.Locate(QStringLiteral("DATANO"), c.voucher));
        M().OpenDenpyou(false, -1);
        // Stays empty if the dialog never came up, which keeps that failure apart from a dialog
        // that came up without the notice.
        std::optional<bool> shown;
        // The command below does not return while its dialog is open, so the timer has to be set
        // first. It fires inside the dialog's own event loop, reads the label and closes the
        // dialog; without reject() the test would hang.
        QTimer::singleShot(50, [&] {
            if (auto* d = qobject_cast<TFormGetudoChange*>(QApplication::activeModalWidget())) {
                shown = !d->LbCredit()->isHidden();
                d->reject();
            }
        });
        s.ActChangeGetudoExecute();
        ASSERT_TRUE(shown.has_value()) << c.voucher;
        EXPECT_EQ(*shown, c.notice) << c.voucher;
        EXPECT_EQ(M().CurrentGetudo(), 5) << "cancelled: nothing moves";
    }
}

TEST_F(FrameDeruTest, TheRightPanelIsCutToTheScreen)
{
    // Has to be stored before Open(), as the width is taken over while the screen is being built.
    TCommonForm::FormSettings().WriteInteger(QStringLiteral("FrameDeru"), QStringLiteral("MeisaiWidthNormal"), 5000);
    TFrameDeru& s = Open();
    Idle();
    // Cut, but not thrown away: on a screen 1000 pixels wide the panel may take at most 970 and
    // must be wider than 500.
    EXPECT_LE(s.PnlRight->width(), s.width() - 30);
    EXPECT_GT(s.PnlRight->width(), s.width() / 2);
}

// A caption as printed on the first page: where its text ends and where the
// line that closes its cell stands, both in the page picture's pixels. Read
// from pdftotext's word boxes and pdftoppm's picture of the page.
struct PrintedCaption {
    // Stays false if pdftotext does not finish, the caption is not printed as one word, or the
    // picture cannot be read. The other two values mean nothing then.
    bool found = false;
    int textRight = 0;
    int cellRight = -1;  // -1: no line found right of the text's start
};

// Finds the caption's word box in points, scales it to the picture's pixels, then walks right from
// the start of the text until it meets a vertical line.
PrintedCaption ReadPrintedCaption(const QString& pdf, const QString& caption, const QString& picture)
{
    PrintedCaption p;
    QProcess words;
    words.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                              QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")});
    if (!words.waitForFinished(30000)) return p;
    // The caption must be the whole content of one word element. A caption that was cut short or
    // split in two does not match and counts as not found.
    const QRegularExpression box(QStringLiteral("<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" "
                                                "yMax=\"([0-9.]+)\">") +
                                 QRegularExpression::escape(caption) + QStringLiteral("</word>"));
    const QString boxes = QString::fromUtf8(words.readAllStandardOutput());
    const QRegularExpressionMatch m = box.match(boxes);
    const QRegularExpressionMatch paper = QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\"")).match(boxes);
    if (!m.hasMatch() || !paper.hasMatch()) return p;
    const QImage page(picture);
    if (page.isNull()) return p;
    p.found = true;
    // The box is in points, 72 to the inch, and the picture is made at 144 dots per inch, which
    // gives 2 pixels per point: a right edge at 100.5 points becomes pixel 201.
    const double px = page.width() / paper.captured(1).toDouble();  // pixels per point
    // Top and bottom are each drawn in by a pixel, so rounding cannot push the tested height past
    // the text box.
    const int left = int(m.captured(1).toDouble() * px), top = int(m.captured(2).toDouble() * px) + 1;
    p.textRight = int(m.captured(3).toDouble() * px);
    const int bottom = int(m.captured(4).toDouble() * px) - 1;
    // The cell's right line: the first pixel column that is dark over the
    // text's whole height (glyph strokes never span it).
    for (int x = left; x < page.width() && p.cellRight < 0; ++x) {
        bool line = true;
        // One light pixel rules the column out. The limit of 180 on a scale to 255 also accepts a
        // thin line that was smoothed to grey.
        for (int y = top; y <= bottom && line; ++y) line = qGray(page.pixel(x, y)) < 180;
        if (line) p.cellRight = x;
    }
    return p;
}

TEST_F(FrameDeruTest, PrintsAndSpreadsheets)
{
    QTemporaryDir out;
    TFrameDeru& s = Open();
    ASSERT_TRUE(ChooseCell(may(10), kGroceries));
    // A seven-digit day: printed whole, not cut at its cell's edge.
    TypeLine({{"KINGAKU", money(2431904)}}, QStringLiteral("冷蔵庫"));
    ASSERT_TRUE(s.ShortCut(Qt::Key_F12)) << prompt.asked.join(u'\n').toStdString();
    Idle();
    TExpandCurrencyGrid& table = *s.Hyou()->Hyou();
    // The text as the screen's grid shows it, here "2,431,904" with its nine characters, is what
    // the printed page must contain.
    const QString big = table.GetTextData(s.Hyou()->DayCol(may(10)), s.Hyou()->RowOfNode(s.Hyou()->CellNode()));
    ASSERT_GE(big.size(), 9) << big.toStdString();
    // Empty if the tool is not installed. The checks on the printed text are then left out, while
    // page counts and file sizes are still tested.
    const QString pdftotext = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
    // The plain print puts two grids on one page; the divided one has a single grid that takes two
    // pages.
    for (bool bunkatu : {false, true}) {
        std::unique_ptr<TFormPrintPreViewHyou> p = s.MakeHyouPreview(bunkatu);
        ASSERT_FALSE(p->PrinterKitError());
        EXPECT_EQ(p->PaperTitle(), QStringLiteral("2024年度 5月分 月間集計表"));
        EXPECT_TRUE(p->Landscape());
        EXPECT_EQ(p->Grids().size(), bunkatu ? 1u : 2u);
        p->resize(1000, 700);
        p->show();
        Idle();
        const int pages = bunkatu ? 2 : 1;
        EXPECT_EQ(p->PageCount(), pages);
        // Answers in place of the print dialog, which would wait for a user: all pages, accepted.
        // It is taken away again right after the print.
        TPrinterKit::PrintDialogHook() = [pages](int, int, int& from, int& to) {
            from = 1;
            to = pages;
            return true;
        };
        const QString pdf = out.filePath(QStringLiteral("table-%1.pdf").arg(pages));
        p->PrinterKit().SetOutputFile(pdf);
        p->PrintCommand();
        TPrinterKit::PrintDialogHook() = nullptr;
        EXPECT_GT(QFile(pdf).size(), 1000);
        if (!pdftotext.isEmpty()) {
            QProcess text;
            text.start(pdftotext, {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
            ASSERT_TRUE(text.waitForFinished(30000));
            const QString printed = QString::fromUtf8(text.readAllStandardOutput());
            EXPECT_TRUE(printed.contains(big)) << big.toStdString() << " is printed whole";
            // The total row's caption (the screen's spacer row above it is
            // printed as a blank third-height row) and the long category names.
            EXPECT_TRUE(printed.contains(QStringLiteral("支出 合計"))) << printed.left(400).toStdString();
            const QString picture = out.filePath(QStringLiteral("page-%1").arg(pages));
            QProcess ppm;
            ppm.start(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("144"),
                                                   QStringLiteral("-f"), QStringLiteral("1"), QStringLiteral("-l"),
                                                   QStringLiteral("1"), QStringLiteral("-singlefile"), pdf, picture});
            ASSERT_TRUE(ppm.waitForFinished(30000));
            for (const char* name : {"教養、娯楽", "水道、光熱費", "保険、年金費", "使途不明金"}) {
                const QString caption = QString::fromUtf8(name);
                EXPECT_TRUE(printed.contains(caption)) << name << " is printed whole";
                // The picture was named without an ending because pdftoppm adds ".png" itself.
                const PrintedCaption p = ReadPrintedCaption(pdf, caption, picture + QStringLiteral(".png"));
                ASSERT_TRUE(p.found) << name;
                EXPECT_GE(p.cellRight, 0) << name;
                // Both edges were rounded down to whole pixels, so one pixel of overlap is
                // allowed: text ending at 301 passes against a line at 300, text ending at 302
                // fails.
                EXPECT_LE(p.textRight, p.cellRight + 1) << name << " runs over its cell's line (page of " << pages << ")";
            }
        }
        const QString kept = QDir(zk::test::outputFolder()).filePath(QStringLiteral("entry-table-%1.pdf").arg(pages));
        // QFile::copy does not overwrite, so a file left by an earlier run has to go first. The
        // copy is needed because the temporary folder is deleted when the test ends.
        QFile::remove(kept);
        QFile::copy(pdf, kept);
    }
    std::unique_ptr<TFormLrpPreView> lines = s.MakeMeisaiPreview();
    ASSERT_TRUE(lines && lines->AutoFrame());
    EXPECT_EQ(lines->AutoFrame()->ItTitle, QStringLiteral("2024年5月度 （月末締め）"));
    EXPECT_EQ(lines->AutoFrame()->ItSubTitle, QStringLiteral("支出"));
    EXPECT_EQ(lines->AutoFrame()->ItNenGetudo, QStringLiteral("2024年5月10日"));
    const QString xlsx = s.ActExcelMeisaiExecute(out.filePath(QStringLiteral("lines.xlsx")));
    ASSERT_TRUE(QFile::exists(xlsx));
    EXPECT_EQ(zk::test::XlsxProbe(xlsx).sheetNames(), QStringList{QStringLiteral("支出の明細")});
}

TEST_F(FrameDeruTest, PrepaidVouchersWithoutAndWithTheirDialog)
{
    TFrameDeru& s = Open<TFrameKouza>();
    Mode(dsPrePayed);
    EXPECT_EQ(M().DataStyle(), dsPrePayed);
    EXPECT_TRUE(M().ReceiptListClt.Locate(QStringLiteral("DATANO"), 906)) << "the month's prepaid vouchers are listed";
    // Without its dialog the program would have a hole: a programming error,
    // which the program's start refuses (its seams check).
    EXPECT_THROW(s.ShowPrePayed(), zk::EMissingSeam);
    // The mode is switched for the dialog, so the exception must not leave the screen in
    // dsPrePayedPopup or with a pending edit.
    EXPECT_EQ(M().DataStyle(), dsPrePayed);
    EXPECT_FALSE(M().IsModified());

    int runs = 0;
    // Stands in for the dialog: it checks that the mode was already switched when it is called,
    // then fails as a purchase that cannot be booked would.
    EntryScreenHooks().RunPrePayedDialog = [&](QWidget*, TMeisaiDatMod& mod, IDeruSelecter*) {
        ++runs;
        EXPECT_EQ(mod.DataStyle(), dsPrePayedPopup);
        throw zk::Exception(QStringLiteral("購入を記帳できませんでした。"));
    };
    prompt.asked.clear();
    // Started through its action this time, where the failure has to end as a message; the direct
    // call above lets its exception through to the caller.
    s.Act(QStringLiteral("ActNewReceipt"))->trigger();
    Idle();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(prompt.asked.join(u'\n').contains(QStringLiteral("購入を記帳できませんでした。")))
        << "the dialog's failure is shown, not swallowed";
    EXPECT_EQ(M().DataStyle(), dsPrePayed);
    M().CancelUpdates();
}

}  // namespace

namespace {

// A calendar that only answers which mode it is in and notes the range it is given. Its dates stay
// null if SetSimeRange is never called, which is how the test sees that no range was marked.
struct FakeCalendar : ISelecterCalendar {
    bool getudo = false;
    QDate start, end;
    bool GetudoMode() const override { return getudo; }
    void SetSimeRange(const QDate& s, const QDate& e) override
    {
        start = s;
        end = e;
    }
};

// The assistant's calendar asks the screen for the accounting month it shows
// and for the month that holds a chosen day; items without a month of their
// own keep the calendar's values.
TEST_F(FrameDeruTest, TheCalendarCallbacksAnswerForTheCurrentItem)
{
    TFrameDeru& s = Open();
    Mode(dsReceipt);
    s.Act(QStringLiteral("ActNewReceipt"))->trigger();
    Idle();
    // Dates far from the month asked for, so a value the screen left alone cannot be mistaken for
    // an answer.
    const QDate calStart(2000, 1, 1), calEnd(2000, 1, 31);
    struct Case {
        TSelecterItem item;
        bool answered, marksRange;
    };
    for (const Case c : {Case{siReceiptDate, true, true}, Case{siHinmei, false, false}}) {
        SCOPED_TRACE(int(c.item));
        s.SelectToolBtnByItem(c.item);
        FakeCalendar cal;
        int simeBi = -1;
        QDate start = calStart, end = calEnd;
        // For June 2024 the receipt date answers 1 to 30 June with closing day 31. The other item
        // must leave all three values as they were passed in.
        s.GetSelecterCalendarRange(&cal, 2024, 6, simeBi, start, end);
        EXPECT_EQ(start, c.answered ? QDate(2024, 6, 1) : calStart);
        EXPECT_EQ(end, c.answered ? QDate(2024, 6, 30) : calEnd);
        EXPECT_EQ(simeBi, c.answered ? 31 : -1) << "the book closes at the month's end";
        EXPECT_EQ(cal.start, c.marksRange ? QDate(2024, 6, 1) : QDate());
        EXPECT_EQ(cal.end, c.marksRange ? QDate(2024, 6, 30) : QDate());
    }
    // The month of a day, in both calendar modes; the closing day never below 0.
    for (bool getudo : {false, true}) {
        SCOPED_TRACE(getudo ? "accounting months" : "calendar months");
        FakeCalendar cal;
        cal.getudo = getudo;
        // A negative closing day goes in and must not come back: it becomes 31 for accounting
        // months and 0 for calendar months.
        int year = 0, month = 0, simeBi = -5;
        QDate start, end;
        s.CalcSelecterDate(&cal, QDate(2024, 2, 20), year, month, simeBi, start, end);
        EXPECT_EQ(year, 2024);
        EXPECT_EQ(month, 2);
        EXPECT_EQ(simeBi, getudo ? 31 : 0);
        EXPECT_EQ(start, QDate(2024, 2, 1));
        // 2024 is a leap year, so February ends on the 29th. Both modes give the same range
        // because this book's accounting months are calendar months.
        EXPECT_EQ(end, QDate(2024, 2, 29));
    }
    M().CancelUpdates();
}

}  // namespace
