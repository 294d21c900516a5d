// Screen 13 on the card book, with scripted answers: loads, the questions
// before leaving edits, generation and save, the refused instalment plan,
// batch settings, deletions, the card-to-card warning, printing, export and
// the pictures of the screen.
#include "CardBookFixture.h"

#include "CardDialogs.h"
#include "CurrencyGrid.h"
#include "DataGrid.h"
#include "DBUtility.h"
#include "EditMod.h"
#include "EditModBinding.h"
#include "FormLrpPreView.h"
#include "FrameAutoLightRep.h"
#include "FrameCredit.h"
#include "PrinterKit.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QButtonGroup>
#include <QCheckBox>
#include <QPushButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabWidget>

namespace zk::cardtest {
namespace {

using zk::MsgButton;

// Puts a live screen on top of the card book. The tests act through its controls and commands, run
// the idle work by hand, script the answers in prompt.answers and read the questions back from
// prompt.asked.
class FrameCreditTest : public CardBookFixture {
protected:
    void SetUp() override
    {
        CardBookFixture::SetUp();
        // A fatal failure inside the base SetUp ends just that function. Without this test the
        // screen would be built on a card book that did not open.
        if (HasFatalFailure()) return;
        // The edit module is bound to the data module before the first screen is made, so the
        // screen finds it in place.
        BindEditMod(editMod, dm);
        NewScreen();
    }
    void TearDown() override
    {
        // The screen was made on dm, so it has to go before the base class takes the card book
        // down.
        screen.reset();
        CardBookFixture::TearDown();
    }
    void NewScreen()
    {
        // The old screen is destroyed first. With the second reset alone, the new screen would be
        // built while the old one still existed.
        screen.reset();
        screen.reset(MakeCommonForm<TFrameCredit>(dm, nullptr, false));
        screen->resize(1500, 860);
        screen->show();
        // The window has to be active for keyboard focus to work; TypeInto sends its keys to the
        // focused widget.
        screen->activateWindow();
        zk::test::Spin(20);
    }
    static void pick(QComboBox* box, const QVariant& data)
    {
        box->setCurrentIndex(box->findData(data));
        // Qt emits activated for a user's choice but not for setCurrentIndex, so it is sent by
        // hand to start the same handling as a real pick.
        emit box->activated(box->currentIndex());
    }
    // Card 126 in the month: picked in the controls, loaded by the idle work.
    void Open(int year, int month)
    {
        pick(screen->CmbCredit, kCard);
        pick(screen->CmbYear, year);
        pick(screen->CmbMonth, month);
        screen->RunIdle();
    }
    // Runs a command through its action. A disabled QAction ignores trigger() silently, so its
    // state is asserted first. Such an assertion leaves the helper but not the calling test, which
    // goes on with its own checks.
    void Trigger(const char* caption)
    {
        QAction* a = screen->Act(QString::fromUtf8(caption));
        ASSERT_TRUE(a) << caption;
        ASSERT_TRUE(a->isEnabled()) << caption;
        a->trigger();
        screen->RunIdle();
    }
    void Shot(const QString& name)
    {
        zk::test::Spin(30);
        EXPECT_TRUE(zk::test::ShootWindow(*screen, name));
    }
    // A click on the command's button, as the user gives it.
    void Click(const char* caption)
    {
        QAction* a = screen->Act(QString::fromUtf8(caption));
        ASSERT_TRUE(a) << caption;
        ASSERT_TRUE(a->isEnabled()) << caption;
        QWidget* button = nullptr;
        // An action may sit on menus as well as buttons. Menus and hidden widgets are passed over,
        // and if several remain the last one is taken.
        for (QObject* o : a->associatedObjects())
            if (auto* w = qobject_cast<QWidget*>(o); w && w->isVisible() && !qobject_cast<QMenu*>(w)) button = w;
        ASSERT_TRUE(button) << caption;
        QTest::mouseClick(button, Qt::LeftButton);
        screen->RunIdle();
    }
    // Types a text into a cell of a detail list: a click on the cell, the
    // keys, Enter.
    void TypeInto(TFrameCredit::TPage page, int dataNo, const char* field, const QString& text)
    {
        // The page must be in front, or its grid is hidden and the click has no visible cell to
        // land on.
        screen->PageControl->setCurrentIndex(page);
        TMyDBGrid& g = *screen->MeisaiGrids[size_t(page)];
        TClientDataSet& ds = *g.DataSet();
        int column = -1, row = -1;
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (g.Columns(c).FieldName() == QLatin1String(field)) column = c;
        // The row is looked up by its display position, which is what CellRect needs. It need not
        // agree with DATANO or with the order of loading.
        for (int r = 0; r < ds.DisplayRowCount(); ++r)
            if (ds.DisplayValue(r, ds.FieldByName(QStringLiteral("DATANO"))).toInt() == dataNo) row = r;
        // A column or row that was not found is still -1 and stops here, before it can give a
        // meaningless rectangle to click.
        ASSERT_GE(column, 0) << field;
        ASSERT_GE(row, 0) << dataNo;
        QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(column, row).center());
        for (const QChar ch : text) {
            // The focus is asked for again at every key, because the first key can open the cell's
            // editor and the rest must then go there. toLatin1 gives 0 for characters outside
            // Latin-1, so this helper suits digits, slashes and plain letters.
            QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &g;
            QTest::keyClick(target, ch.toLatin1());
        }
        ASSERT_TRUE(g.InplaceEditor()) << "the cell opened for typing";
        QTest::keyClick(g.InplaceEditor(), Qt::Key_Return);
        zk::test::Spin(20);  // the queued post
    }
    // Fetched through the screen at each call, since NewScreen replaces the screen and a kept
    // reference would dangle.
    TClientDataSet& Siyou() { return screen->CreditDatMod().SiyouClt; }
    TClientDataSet& Hensai() { return screen->CreditDatMod().HensaiClt; }
    QString Asked() const { return prompt.asked.join(QStringLiteral(" | ")); }

    // Declared before the screen, so it is also destroyed after it.
    TEditMod editMod;
    std::unique_ptr<TFrameCredit> screen;
};

TEST_F(FrameCreditTest, AMonthLoadsItsRowsTablesAndLabels)
{
    prompt.answers = {MsgButton::OK};  // the card-to-card warning
    Open(2024, 3);
    // A month of use is paired with the next month's repayment: the rows are those used in March,
    // and the labels below show April and its payment day.
    EXPECT_EQ(Keys(Siyou()), QStringLiteral("1 2 3 4 5 7"));
    EXPECT_EQ(screen->LbSiyouGetudo->text(), QStringLiteral("使用: 2024年3月"));
    EXPECT_EQ(screen->LbHensaiGetudo->text(), QStringLiteral("返済: 2024年4月"));
    EXPECT_EQ(screen->LbPayDate->text(), QStringLiteral("返済日 2024/4/10"));
    // Checked first because two empty texts would make the next comparison pass without showing
    // anything.
    EXPECT_FALSE(screen->RangeLabels().Siyou.isEmpty());
    EXPECT_EQ(screen->LbRanges[TFrameCredit::pgSiyou]->text(), screen->RangeLabels().Siyou);
    // Next month, "当月分のみ": the initial balance shows "-".
    EXPECT_EQ(screen->GaiyouHyou->GetCellText(1, 1), QStringLiteral("-"));
    EXPECT_EQ(screen->SyukeiHyou->GetCellText(1, 1), QStringLiteral("-"));
    EXPECT_EQ(screen->LbGaiyouComment->text(), QStringLiteral("使用：当月のみ、返済：返済月のみ"));
    // Two commands with nearly the same caption share the generation: the one for next-month
    // payment is shown here, the one for instalments is hidden. Tests that change the method must
    // trigger the other caption.
    EXPECT_TRUE(screen->Act(QStringLiteral("返済データ生成"))->isVisible());
    EXPECT_FALSE(screen->Act(QStringLiteral("返済データを生成"))->isVisible());
    // Nothing has been edited since the load, so there is nothing to save.
    EXPECT_FALSE(screen->Act(QStringLiteral("保存"))->isEnabled());
}

TEST_F(FrameCreditTest, AMonthChangeWithEditsAnsweredNoKeepsEverything)
{
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    // Makes one unsaved change by going to the row, opening it, setting the value and posting it.
    // The test needs this pending edit to raise the question.
    At(Siyou(), 3);
    Siyou().Edit();
    Siyou().FieldByName(QStringLiteral("PAYKIND")).SetValue(int(pkManual));
    Siyou().Post();
    // Drops the warning from the load, so the list compared below holds just what the month change
    // asks.
    prompt.asked.clear();
    prompt.answers = {MsgButton::No};
    pick(screen->CmbMonth, 4);
    // The first pass asks and takes the No. The second shows that putting the month back does not
    // count as another change and ask again.
    screen->RunIdle();
    screen->RunIdle();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("編集中のデータを破棄してよろしいですか？")});
    // The box had already moved to April, so the refusal must bring it back to March as well as
    // keep the data.
    EXPECT_EQ(screen->CmbMonth->currentData().toInt(), 3);
    EXPECT_EQ(screen->CmbCredit->currentData().toInt(), kCard);
    EXPECT_FALSE(screen->RestorePending());
    EXPECT_TRUE(screen->IsModified());
    At(Siyou(), 3);
    EXPECT_EQ(Siyou().FieldByName(QStringLiteral("PAYKIND")).AsInteger(), int(pkManual));
    EXPECT_TRUE(screen->Act(QStringLiteral("保存"))->isEnabled());
}

// Follows a generated repayment from the pending changes into the database and back into the list.
TEST_F(FrameCreditTest, NextMonthGenerationSaveAndReload)
{
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    prompt.asked.clear();
    // The questions of the generation, then of the save: take each default.
    prompt.answers = {MsgButton::Yes, MsgButton::Yes, MsgButton::Yes, MsgButton::Yes};
    Trigger("返済データ生成");
    EXPECT_EQ(screen->PageControl->currentIndex(), int(TFrameCredit::pgHensai));
    // Makes sure that the generation produced changes; otherwise the save after it would have
    // nothing to write and prove nothing.
    ASSERT_GT(Hensai().ChangeCount(), 0) << Asked().toStdString();
    Trigger("保存");
    EXPECT_FALSE(screen->IsModified()) << Asked().toStdString();
    // The row is looked for in the database itself, as the screen could show a row that was not
    // written. Use in March gives a repayment with the month 2024-04-01.
    const QVariant saved = value(QStringLiteral("SELECT DATANO FROM SIWAKE WHERE KARICODE = 126 AND STYLE = 9 AND PAYKIND "
                                                "= 2 AND CREDITGETUDO = '2024-04-01' AND DELETED = False"));
    ASSERT_TRUE(saved.isValid());
    EXPECT_GE(saved.toInt(), 1000);
    // The key is compared with whole entries of the list. A plain text search could find it inside
    // a longer number.
    EXPECT_TRUE(Keys(Hensai()).split(u' ').contains(saved.toString())) << "the saved row is loaded again";
}

TEST_F(FrameCreditTest, AnInstalmentPlanStartingBeforeTheShownMonthIsRefused)
{
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    screen->RbBunkatu->click();
    screen->RunIdle();
    ASSERT_EQ(screen->CreditSyukei().PayMethod(), pmBunkatu);
    // Changing to instalments also selects this mode, without a click on it.
    EXPECT_TRUE(screen->RbModeBunkatu[gmToThis]->isChecked());
    At(Siyou(), 3);
    Siyou().Edit();
    Siyou().FieldByName(QStringLiteral("PAYKIND")).SetValue(int(pkBunkatu));
    Siyou().Post();
    // Taken after the edit and before the command. Equal save points afterwards show that the
    // refused plan left nothing behind, in either the uses or the repayments.
    const int siyouPoint = Siyou().SavePoint(), hensaiPoint = Hensai().SavePoint();
    const QString before = Keys(Hensai());
    prompt.asked.clear();
    prompt.answers = {MsgButton::No, MsgButton::No, MsgButton::No, MsgButton::No};
    // DialogRunner stands in for the modal run, which would block the test. It fills in the
    // dialog, presses OK and hands back the result. The cast relies on this command running the
    // instalment dialog and no other.
    screen->DialogRunner = [](QDialog& d) {
        auto& b = static_cast<TFormBunatuSettei&>(d);
        // February lies before the shown month of March. The dialog's own checks ask just for some
        // month, so the refusal comes from the screen after OK.
        b.CmbStartGetudo->setCurrentText(QStringLiteral("2024年2月"));
        b.OkClick();
        return d.result();
    };
    Trigger("返済データを生成");
    // Shows that the command got as far as creating the dialog; had it stopped sooner, the
    // unchanged data below would mean nothing.
    ASSERT_TRUE(screen->BunatuSettei()) << Asked().toStdString();
    EXPECT_TRUE(prompt.asked.contains(QStringLiteral("開始月が過去になっています。"))) << Asked().toStdString();
    EXPECT_EQ(Siyou().SavePoint(), siyouPoint);
    EXPECT_EQ(Hensai().SavePoint(), hensaiPoint);
    EXPECT_EQ(Keys(Hensai()), before);
    At(Siyou(), 3);
    EXPECT_EQ(Siyou().FieldByName(QStringLiteral("PAYKIND")).AsInteger(), int(pkBunkatu)) << "the edit before stays";
}

// The instalment dialog offers the month after the shown one as the first
// instalment: OK at once plans from there.
TEST_F(FrameCreditTest, TheInstalmentDialogOffersTheNextMonthToStart)
{
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    screen->RbBunkatu->click();
    screen->RunIdle();
    At(Siyou(), 3);
    Siyou().Edit();
    Siyou().FieldByName(QStringLiteral("PAYKIND")).SetValue(int(pkBunkatu));
    Siyou().Post();
    prompt.asked.clear();
    // The instalment plan's first question is answered with Yes and later ones with No, so that
    // the plan itself is the part that gets generated.
    prompt.answers = {MsgButton::Yes, MsgButton::No, MsgButton::No, MsgButton::No};
    QString offered;
    screen->DialogRunner = [&](QDialog& d) {
        auto& b = static_cast<TFormBunatuSettei&>(d);
        // The runner replaces the usual modal display, so the dialog has to be shown here before
        // its button can take a mouse click.
        d.show();
        // Read before OK and without touching the box, so it is the dialog's own proposal.
        offered = b.CmbStartGetudo->currentText();
        QTest::mouseClick(b.BtnOk, Qt::LeftButton);
        return d.result();
    };
    Trigger("返済データを生成");
    EXPECT_EQ(offered, QStringLiteral("2024年4月"));
    EXPECT_FALSE(prompt.asked.contains(QStringLiteral("開始月を指定して下さい。"))) << Asked().toStdString();
    QDate first;
    TClientDataSet all;
    // The clone has a cursor of its own, so the walk does not move the one the screen works with.
    all.CloneCursor(Hensai(), true);
    for (all.First(); !all.Eof(); all.Next())
        if (all.UpdateStatus() != zk::ds::TUpdateStatus::usUnmodified) {
            const QDate m = all.FieldByName(QStringLiteral("CREDITGETUDO")).AsDate();
            // Keeps the earliest month, whatever order the rows come in. An invalid date means
            // that none has been seen yet.
            if (!first.isValid() || m < first) first = m;
        }
    EXPECT_EQ(first, ym(2024, 4)) << Asked().toStdString();
}

TEST_F(FrameCreditTest, ABatchMonthSettingTouchesOnlyTheRowsInReach)
{
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    // The batch command works on the selection. With all rows selected, those that stay unchanged
    // do so because of the rules and not because they were left out.
    screen->SelectAllClick();
    prompt.asked.clear();
    screen->DialogRunner = [](QDialog& d) {
        auto& g = static_cast<TFormGetudo&>(d);
        // The lambda returns a value, so EXPECT is used here; ASSERT needs a function that returns
        // void.
        EXPECT_TRUE(g.ChbTaisyouOnly->isChecked());
        g.CmbNenGetudo->setCurrentText(QStringLiteral("2024年6月"));
        // Returns Accepted directly instead of pressing the dialog's button. The chosen month is
        // read from the dialog after that.
        return int(QDialog::Accepted);
    };
    Trigger("返済月度　一括指定");
    EXPECT_EQ(screen->GetudoDialog()->windowTitle(), QStringLiteral("返済月設定"));
    // Moves the cursor to the row before reading, so a call changes the current record.
    const auto pg = [this](int dataNo) {
        At(Siyou(), dataNo);
        return Siyou().FieldByName(QStringLiteral("PAYGETUDO")).AsDate();
    };
    EXPECT_EQ(pg(1), ym(2024, 6));
    EXPECT_EQ(pg(3), ym(2024, 6));
    EXPECT_EQ(pg(4), ym(2024, 4)) << "a bill line stays";
    EXPECT_EQ(pg(5), ym(2024, 4)) << "a locked line stays";
    // The locked row is reported once, and the bill line is passed over without a message.
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("ロックされているデータは変更できません。")});
}

TEST_F(FrameCreditTest, DeletingAllRepaymentsKeepsTheLockedRow)
{
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    // Row 24 is locked and row 22 is not, so the deletion meets one of each kind.
    ASSERT_EQ(Keys(Hensai()), QStringLiteral("22 24"));
    prompt.asked.clear();
    // The repayment page is brought to the front before the command, as a user would have it.
    screen->PageControl->setCurrentIndex(TFrameCredit::pgHensai);
    Trigger("返済データをすべて削除");
    EXPECT_EQ(Keys(Hensai()), QStringLiteral("24"));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("ロックされていて削除できないデータあります。")});
}

TEST_F(FrameCreditTest, TheCardToCardWarningAppearsOnceAndNotAfterCancel)
{
    const QString start = QStringLiteral("クレジット口座間での入出金が検出されました。");
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    // The size is asserted before the first entry is read, since an empty list has none.
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].startsWith(start));
    screen->RunIdle();
    // A change of mode recalculates from the rows already loaded. It must not repeat the warning,
    // so the count stays at 1.
    screen->ModeClick(gmToThis);
    screen->RunIdle();
    EXPECT_EQ(prompt.asked.size(), 1) << "once per reload";
    prompt.answers = {MsgButton::Cancel};
    // A reload may warn again, which takes the count from 1 to 2. This time the answer is Cancel,
    // and the next reload stays silent.
    Trigger("再集計");
    EXPECT_EQ(prompt.asked.size(), 2);
    Trigger("再集計");
    EXPECT_EQ(prompt.asked.size(), 2) << "not after キャンセル";
    // The refusal has to outlast the screen object. With the flag kept just in the screen, this
    // load would warn a third time.
    NewScreen();  // as after a new start
    Open(2024, 3);
    EXPECT_EQ(prompt.asked.size(), 2) << Asked().toStdString();
}

TEST_F(FrameCreditTest, EachPrintKindToPdfAndEachSheetOfTheExport)
{
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    zk::test::TempFolder out;
    // Two levels of detail and three pages give six passes, and each makes both a PDF and a
    // workbook.
    for (bool detail : {true, false}) {
        screen->ShowDetail(detail);
        for (int p = 0; p < 3; ++p) {
            const auto page = TFrameCredit::TPage(p);
            // ReportKind supplies the expected kind and the word in the title, so the preview is
            // checked against the same pairing that the screen uses.
            const auto [kind, word] = TFrameCredit::ReportKind(page, detail);
            SCOPED_TRACE(word.toStdString());
            std::unique_ptr<TFormLrpPreView> f = screen->MakePreview(page);
            ASSERT_TRUE(f);
            // A preview with a printer error could not print, so the pass stops here instead of
            // failing later on a missing file.
            ASSERT_FALSE(f->PrinterKitError());
            EXPECT_EQ(f->LrpRepKind(), kind);
            ASSERT_TRUE(f->AutoFrame());
            // The title joins the card's name, two spaces and the report's word.
            EXPECT_EQ(f->AutoFrame()->ItTitle, screen->CmbCredit->currentText() + QStringLiteral("  ") + word);
            EXPECT_EQ(f->AutoFrame()->ItNenGetudo, QStringLiteral("2024年3月分 "));
            EXPECT_EQ(f->AutoFrame()->ItSubTitle, QStringLiteral("クレジット"));
            f->resize(900, 700);
            f->show();
            zk::test::Spin(30);
            // The hook takes the place of the print dialog: it sets the range to page 1 alone and
            // returns true to go ahead.
            TPrinterKit::PrintDialogHook() = [](int, int, int& from, int& to) {
                from = to = 1;
                return true;
            };
            const QString pdf = out.file(QStringLiteral("card-%1.pdf").arg(int(kind)));
            f->PrinterKit().SetOutputFile(pdf);
            f->PrintCommand();
            // The hook belongs to the class and not to this preview, so it is taken out again
            // before it can answer for other prints.
            TPrinterKit::PrintDialogHook() = nullptr;
            // A size above 1000 bytes tells a real document from an empty or missing file, for
            // which QFile gives 0.
            EXPECT_GT(QFile(pdf).size(), 1000);
            // The name carries the page and the level, as in card-0-1.xlsx, so no pass overwrites
            // the file of another.
            const QString xlsx = screen->ExcelClick(page, out.file(QStringLiteral("card-%1-%2.xlsx").arg(p).arg(detail)));
            ASSERT_FALSE(xlsx.isEmpty());
            QFile x(xlsx);
            ASSERT_TRUE(x.open(QIODevice::ReadOnly));
            EXPECT_GT(x.size(), 1000);
        }
    }
    EXPECT_EQ(TFrameCredit::SheetName(TFrameCredit::pgSiyou), QStringLiteral("使用データ"));
    EXPECT_EQ(TFrameCredit::SheetName(TFrameCredit::pgHensai), QStringLiteral("返済データ"));
    EXPECT_EQ(TFrameCredit::SheetName(TFrameCredit::pgFurikomi), QStringLiteral("前月分振込データ"));
}

TEST_F(FrameCreditTest, PicturesOfBothMethodsAndLevels)
{
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    // Two methods, two levels and three pages make twelve pictures, named like
    // card-screen-next-detail-0.png.
    for (TPayMethod method : {pmNextMonth, pmBunkatu}) {
        if (method == pmBunkatu) {
            screen->RbBunkatu->click();
            screen->RunIdle();
            // A repayment above the use makes the instalment balance negative: the red warning.
            At(Hensai(), 22);
            Hensai().Edit();
            // The change stays in memory and is not saved. The idle work after it recalculates the
            // balance and brings up the warning.
            Hensai().FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(Currency::fromInt(40000));
            Hensai().Post();
            screen->RunIdle();
            EXPECT_TRUE(screen->LbMinusWarning->isVisible());
        }
        for (bool detail : {true, false}) {
            screen->ShowDetail(detail);
            for (int p = 0; p < 3; ++p) {
                screen->PageControl->setCurrentIndex(p);
                Shot(QStringLiteral("card-screen-%1-%2-%3.png")
                         .arg(method == pmNextMonth ? QStringLiteral("next") : QStringLiteral("bunkatu"))
                         .arg(detail ? QStringLiteral("detail") : QStringLiteral("summary"))
                         .arg(p));
            }
        }
    }
}

TEST_F(FrameCreditTest, AFailedSaveIsNoSuccessAndSaveKeepsSayingSoUntilAReload)
{
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    At(Hensai(), 24);
    // Confirms that the repayment in the book is locked, which the questions during the save
    // depend on.
    ASSERT_TRUE(Hensai().FieldByName(QStringLiteral("FIXED")).AsBoolean());
    At(Siyou(), 3);
    Siyou().Edit();
    Siyou().FieldByName(QStringLiteral("PAYKIND")).SetValue(int(pkManual));
    Siyou().Post();
    screen->RunIdle();
    // Changes the stamp in the database behind the screen's back. The screen still holds the old
    // one for row 3, so its save meets a row that seems to have been changed by someone else.
    sql(QStringLiteral("UPDATE SIWAKE SET UPDATETIME = '2024-06-01 00:00:00' WHERE DATANO = 3"));
    prompt.asked.clear();
    prompt.answers = {MsgButton::No};  // no next-month row for the rest
    Trigger("保存");
    ASSERT_FALSE(prompt.asked.isEmpty());
    // The conflict is looked for at the end of the list, because the save may put its other
    // questions first.
    EXPECT_EQ(prompt.asked.last(), UpdateConflictMessage());
    EXPECT_TRUE(screen->IsModified()) << "the edits stay";
    // Called directly to see the return value, which a triggered command does not give. Code that
    // saves before going on relies on this false.
    EXPECT_FALSE(screen->SaveToDB()) << "no success while the failure stands";
    prompt.asked.clear();
    Trigger("保存");
    // The repeated save goes straight to the conflict message, without the questions that came
    // before it the first time.
    EXPECT_EQ(prompt.asked, QStringList{UpdateConflictMessage()});
    prompt.answers = {MsgButton::Yes};  // discard the edits
    // The reload reads the rows with their present stamps. Once the user agrees to drop the edits,
    // both the failure and the modified state are cleared.
    Trigger("再集計");
    EXPECT_FALSE(screen->HasFailedUpdate());
    EXPECT_FALSE(screen->IsModified());
}

TEST_F(FrameCreditTest, ACardWithoutAPaymentDayEndsTheLoadWithTheEnginesMessage)
{
    sql(QStringLiteral("UPDATE HIMOKU SET FURIKOMIBI = -1 WHERE CODE = 126"));
    // The update goes straight to the table, so the list that dm holds has to be set again before
    // the screen reads the card from it.
    dm.HimokuListSet();
    Open(2024, 3);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("返済日を決定できません。\r\n口座の設定を確認してください。")});
    // The load stops before the data sets are opened, so no half-loaded month is shown.
    EXPECT_FALSE(screen->CreditDatMod().SiyouClt.Active());
}

// A manual transfer's month typed in the list of the month's transfers is
// written by "保存" with the rest, and kept after a reload.
TEST_F(FrameCreditTest, ATransferMonthTypedInItsListIsSaved)
{
    // Adds a transfer from account 124 to card 126 with payment kind 5, the kind whose row can be
    // given another month by hand. Its month is March, so it joins the list for the shown month.
    sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, "
                       "HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, CREDITGETUDO, "
                       "PAYKIND, FIXED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (30, '2024-03-20', 1, 126, "
                       "124, 600, 1, 0, 0, 0, 0, False, 0, 1, 1, 2, '2024-03-01', 5, False, False, 30, 'SYSTEM', "
                       "'2024-01-01 00:00:00')"));
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    ASSERT_EQ(Keys(screen->CreditDatMod().FurikomiClt), QStringLiteral("20 21 30"));
    // Typing a year and a month is enough; the stored date becomes the first of that month,
    // 2024-04-01.
    TypeInto(TFrameCredit::pgFurikomi, 30, "CREDITGETUDO", QStringLiteral("2024/4"));
    EXPECT_TRUE(screen->IsModified());
    prompt.asked.clear();
    prompt.answers = {MsgButton::No, MsgButton::No, MsgButton::No};  // no generation, no regeneration
    // A real mouse click on the visible button, straight after typing into a grid, where Trigger
    // would go to the action and pass the button by.
    Click("保存");
    EXPECT_FALSE(screen->IsModified()) << Asked().toStdString();
    EXPECT_EQ(value(QStringLiteral("SELECT CREDITGETUDO FROM SIWAKE WHERE DATANO = 30")).toDate(), ym(2024, 4));
    // The row was inserted with SYSTEM as its user, so any other name shows that this save wrote
    // it.
    EXPECT_NE(value(QStringLiteral("SELECT UPDATEUSER FROM SIWAKE WHERE DATANO = 30")).toString(), QStringLiteral("SYSTEM"))
        << "stamped as a change of this save";
    // Loads again from the database, so the month read below is the stored one and not what was
    // left in the list.
    screen->Load(true);
    At(screen->CreditDatMod().FurikomiClt, 30);
    EXPECT_EQ(screen->CreditDatMod().FurikomiClt.FieldByName(QStringLiteral("CREDITGETUDO")).AsDate(), ym(2024, 4));
}

// What the lists show and take: a locked row ticked (no "True"/"False"),
// names at the left as text, the money tables without a solid selection
// block, and a repayment date typed digit by digit into "yy/mm/dd".
TEST_F(FrameCreditTest, TheListsShowTicksAndNamesAsTextAndTakeADateInItsMask)
{
    // This repayment is dated in April and belongs to April, the payment month for March. It is
    // unlocked and of kind 5, so its date can be typed at the end of the test.
    sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, "
                       "HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, CREDITGETUDO, "
                       "PAYKIND, FIXED, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (31, '2024-04-15', 1, 126, "
                       "124, 300, 1, 0, 0, 0, 0, False, 0, 1, 1, 2, '2024-04-01', 5, False, False, 31, 'SYSTEM', "
                       "'2024-01-01 00:00:00')"));
    prompt.answers = {MsgButton::OK};
    Open(2024, 3);
    ASSERT_EQ(Keys(Hensai()), QStringLiteral("22 24 31"));
    // Gives the display position of a row, or -1 if it is not in the list.
    const auto rowOf = [](TClientDataSet& ds, int dataNo) {
        for (int r = 0; r < ds.DisplayRowCount(); ++r)
            if (ds.DisplayValue(r, ds.FieldByName(QStringLiteral("DATANO"))).toInt() == dataNo) return r;
        return -1;
    };
    TField& fixed = Hensai().FieldByName(QStringLiteral("FIXED"));
    // The locked and the unlocked row are both checked: a tick for one and an empty text for the
    // other, so neither shows a word.
    EXPECT_EQ(Hensai().DisplayTextAt(rowOf(Hensai(), 24), fixed), QStringLiteral("\u2713")) << "locked";
    EXPECT_EQ(Hensai().DisplayTextAt(rowOf(Hensai(), 22), fixed), QString());

    // A column that shows words, not amounts, reads from the left.
    static const QRegularExpression amount(QStringLiteral("^[-0-9,.%]*$"));
    for (int p = 0; p < 3; ++p)
        for (TMyDBGrid* g : {screen->MeisaiGrids[size_t(p)], screen->GaiyouGrids[size_t(p)]}) {
            TClientDataSet* ds = g->DataSet();
            ASSERT_TRUE(ds && ds->Active());
            for (int c = 0; c < g->ColumnCount(); ++c) {
                TDBGridColumn& col = g->Columns(c);
                // A column without a field has no text to judge.
                if (!col.Field()) continue;
                for (int r = 0; r < ds->DisplayRowCount(); ++r) {
                    const QString text = ds->DisplayTextAt(r, *col.Field()).trimmed();
                    // Empty texts and amounts say nothing about the column, so the search goes on
                    // to the next row. The first text with words decides, and the loop then leaves
                    // the column.
                    if (text.isEmpty() || amount.match(text).hasMatch()) continue;
                    // Alignment is a set of flags, so the left bit is tested by itself; a vertical
                    // flag beside it does no harm.
                    EXPECT_TRUE(col.Alignment() & Qt::AlignLeft)
                        << "page " << p << " " << col.FieldName().toStdString() << ": " << text.toStdString();
                    break;
                }
            }
        }

    // The three money tables are read, not picked from: clicked or not, no
    // cell wears the selection's navy once the user works elsewhere.
    const std::array<TCurrencyGrid*, 3> tables{screen->SyukeiHyou, screen->GaiyouHyou, screen->FurikomiHyou};
    // Clicks a cell in the last row of each table, so that each has had a current cell before the
    // focus moves away.
    for (TCurrencyGrid* t : tables)
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, t->CellRect(1, t->RowCount() - 1).center());
    // Takes the focus from the tables, as the colour must be gone once the user works elsewhere.
    screen->MeisaiGrids[0]->setFocus();
    for (TCurrencyGrid* t : tables) {
        const QImage picture = t->grab().toImage();
        int navy = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) navy += picture.pixelColor(x, y) == QColor(0, 0, 0x80);
        EXPECT_EQ(navy, 0) << t->RowCount() << " rows";
    }

    // Six digits without slashes: the mask supplies the separators, and 240420 is read as April
    // 20, 2024.
    TypeInto(TFrameCredit::pgHensai, 31, "RECDATE", QStringLiteral("240420"));
    At(Hensai(), 31);
    EXPECT_EQ(Hensai().FieldByName(QStringLiteral("RECDATE")).AsDate(), QDate(2024, 4, 20)) << Asked().toStdString();
}

// As a new user would: a card with a few purchases, "すべて選択", "翌月払いにする",
// "返済データ生成", "保存", and after a new start the repayment and the bank's
// withdrawal are there. A picture of every step.
TEST_F(FrameCreditTest, FromPurchasesToTheirRepaymentAsAUserWould)
{
    // Three purchases, numbered 60 to 62, on June 3, 8 and 13, for 1000, 2000 and 3000. Their sum
    // of 6000 is what the repayment has to show at the end.
    for (int i = 0; i < 3; ++i)
        sql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, "
                           "HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, FIXED, DELETED, "
                           "IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (:D, :R, 1, 101, 126, :G, 1, 0, 0, 0, 0, False, 0, 1, "
                           "1, 2, False, False, :D, 'SYSTEM', '2024-01-01 00:00:00')"),
            {{"D", 60 + i}, {"R", QDate(2024, 6, 3 + 5 * i)}, {"G", QVariant::fromValue(Currency::fromInt(1000 * (i + 1)))}});
    Open(2024, 6);
    ASSERT_EQ(Keys(Siyou()), QStringLiteral("60 61 62"));
    Shot(QStringLiteral("card-user-1-opened.png"));
    Trigger("すべて選択");
    Shot(QStringLiteral("card-user-2-selected.png"));
    Trigger("翌月払いにする");
    // The change to next-month payment does not create the repayment itself; it reminds the user
    // to generate it, which is the next command.
    EXPECT_TRUE(prompt.asked.contains(QStringLiteral("翌月払いデータもしくは分割払いデータを再度生成してください。")));
    Shot(QStringLiteral("card-user-3-next-month.png"));
    prompt.answers = {MsgButton::Yes, MsgButton::Yes, MsgButton::Yes};
    Trigger("返済データ生成");
    Shot(QStringLiteral("card-user-4-generated.png"));
    Trigger("保存");
    EXPECT_FALSE(screen->IsModified()) << Asked().toStdString();
    Shot(QStringLiteral("card-user-5-saved.png"));

    // The screen goes before the log-out, since it works on data that dm is about to close.
    screen.reset();
    dm.LogOut(false, true);
    // Opening the book afresh means that what follows comes from the saved data, with nothing left
    // over in memory.
    ASSERT_TRUE(dm.OpenKakeibo(QString()));
    NewScreen();
    Open(2024, 6);
    // Three purchases are gathered into one repayment row, so the count is 1 and not 3.
    ASSERT_EQ(Hensai().RecordCount(), 1) << Keys(Hensai()).toStdString();
    Hensai().First();
    EXPECT_EQ(Hensai().FieldByName(QStringLiteral("KINGAKU")).AsCurrency(), Currency::fromInt(6000));
    EXPECT_EQ(Hensai().FieldByName(QStringLiteral("KASICODE")).AsInteger(), kBank);
    // Asks the database for the same money from the bank's side: what leaves account 124 for card
    // 126 in July must also be 6000. The sum would reveal a second withdrawal that the single row
    // in the list does not show.
    EXPECT_EQ(value(QStringLiteral("SELECT SUM(KINGAKU) FROM SIWAKE WHERE KASICODE = 124 AND KARICODE = 126 AND "
                                   "CREDITGETUDO = '2024-07-01' AND DELETED = False"))
                  .toDouble(),
              6000.0)
        << "the bank's withdrawal";
    screen->PageControl->setCurrentIndex(TFrameCredit::pgHensai);
    Shot(QStringLiteral("card-user-6-after-restart.png"));
}

}  // namespace
}  // namespace zk::cardtest
