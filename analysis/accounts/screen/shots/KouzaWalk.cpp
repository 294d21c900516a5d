// The account summary tried as a new user would, in the account book's main
// window on a real display (ctest runs it under Xvfb), on a new book: record
// an income, two expenses and a transfer to the bank on the entry screens,
// open the account summary, see the cash balance, click the bank account and
// see its lines with the running balance and the chart, adjust the cash to
// the amount in hand from the account detail and see the tables follow; then
// start again on the same book and find it all there. A picture of each step
// goes to <build>/test-output.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "DatMod.h"
#include "ExpandCurrencyGrid.h"
#include "FormBase.h"
#include "FormZandaka.h"
#include "FrameDeru.h"
#include "FrameIri.h"
#include "FrameKouzaSyukei.h"
#include "FrameMonthHyou.h"
#include "HimokuTree.h"
#include "MainForm.h"
#include "MeisaiDatMod.h"
#include "EditMod.h"
#include "PageControl.h"
#include "Prompt.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "WalkWindow.h"

#include <QAction>
#include <QApplication>
#include <QChartView>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

constexpr int kCash = 100, kClothes = 103, kMedical = 112, kWages = 118, kBank = 124;

zk::Currency yen(qint64 v) { return zk::Currency::fromInt(v); }

class KouzaWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
        file = dir.filePath(QStringLiteral("わが家.fdb"));
        const QString cs = zk::test::NewBook(file);
        ASSERT_FALSE(cs.isEmpty());
        zk::test::SetKouzaUse(file, true);
        // Cash and bank start empty, as for a user who keeps the book from today.
        zk::test::BookSql(file, QStringLiteral("UPDATE HIMOKU SET SYOKIZAN = 0 WHERE CODE IN (100, 124)"));
        AppBookList().Write(QStringLiteral("わが家"), cs);
        // Four days of this month up to today (all on the 1st at the start of a month).
        const QDate today = QDate::currentDate();
        for (int i = 0; i < 4; ++i) day[i] = std::min(QDate(today.year(), today.month(), 1).addDays(i), today);
    }
    void TearDown() override
    {
        close();
    }
    void close() { walk.Stop(); }
    void open()
    {
        ASSERT_TRUE(walk.Start([](TDatMod& dm) {
            RegisterEntryScreens(dm);
            RegisterFrameKouzaSyukei(dm);
        })) << prompt.asked.join(u'\n').toStdString();
    }
    void shoot(const char* name)
    {
        QApplication::processEvents();
        const QPixmap pm = window->screen()->grabWindow(window->winId());
        const QString path = zk::test::outputFolder() + u'/' + QString::fromLatin1(name);
        EXPECT_TRUE(pm.save(path)) << path.toStdString();
    }
    void clickTab(const QString& title)
    {
        QTabBar* bar = window->PageControl()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == title) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                zk::test::Spin(300);
                return;
            }
        ADD_FAILURE() << "no tab " << title.toStdString();
    }
    template <class T>
    T* screen(const QString& tab, int kind)
    {
        clickTab(tab);
        T* s = nullptr;
        EXPECT_TRUE(zk::test::SpinUntil([&] { return (s = dynamic_cast<T*>(window->FindFrame(kind))) && s->isVisible(); },
                                        10000))
            << tab.toStdString();
        if (s) zk::test::SpinUntil([&] { return s->Mod().MeisaiClt.Active() || s->Hyou()->isVisible(); }, 5000);
        return s;
    }
    // A click on the month table's cell of a day and a category, as on the screen.
    bool clickCell(TFrameDeru& s, const QDate& d, int code)
    {
        TFrameMonthHyou& h = *s.Hyou();
        const int col = h.DayCol(d), row = h.RowOfNode(FindNodeByCode(s.Mod().SyuSiIdoHimokuTree(), code));
        if (row < 0) return false;
        QRect r = h.Hyou()->CellRect(col, row);
        if (r.isEmpty()) {
            // Scrolled into view as the arrow keys would bring it.
            h.Hyou()->SetCol(col);
            h.Hyou()->SetRow(row);
            zk::test::Spin(100);
            r = h.Hyou()->CellRect(col, row);
        }
        if (r.isEmpty()) return false;
        QTest::mouseClick(h.Hyou()->viewport(), Qt::LeftButton, {}, r.center());
        zk::test::Spin(200);
        return s.Mod().NormalDate() == d && s.Mod().NormalHimokuCODE() == code;
    }
    // The line typed in the list below the table, then saved with F12.
    void typeAndSave(TFrameDeru& s, std::initializer_list<std::pair<const char*, QVariant>> values)
    {
        zk::ds::TClientDataSet& m = s.Mod().MeisaiClt;
        m.Append();
        for (const auto& [name, v] : values) m.FieldByName(QString::fromLatin1(name)).SetValue(v);
        m.Post();
        EXPECT_TRUE(s.ShortCut(Qt::Key_F12)) << prompt.asked.join(u'\n').toStdString();
        zk::test::Spin(200);
        EXPECT_FALSE(s.Mod().IsModified());
    }
    TFrameKouzaSyukei* summary()
    {
        clickTab(QStringLiteral("通帳"));
        TFrameKouzaSyukei* f = nullptr;
        EXPECT_TRUE(zk::test::SpinUntil(
            [&] { return (f = dynamic_cast<TFrameKouzaSyukei*>(window->FindFrame(6))) && f->isVisible(); }, 10000));
        if (f) zk::test::SpinUntil([&] { return rowOf(f->HyouSisan(), kCash) > 0; }, 10000);
        zk::test::Spin(300);
        return f;
    }
    static int rowOf(TExpandCurrencyGrid* g, int code)
    {
        for (int r = 0; r < g->RowCount(); ++r)
            if (const auto n = g->RowNode(r); n && static_cast<const THimokuData*>(n->Data())->Code == code) return r;
        return -1;
    }
    static int colOf(TExpandCurrencyGrid* g, int code)
    {
        for (int c = 1; c < g->ColCount(); ++c)
            if (const auto n = g->CellNode(c, 0); n && static_cast<const THimokuData*>(n->Data())->Code == code) return c;
        return -1;
    }
    static void clickGrid(TExpandCurrencyGrid* g, int col, int row)
    {
        const QRect r = g->CellRect(col, row);
        ASSERT_FALSE(r.isEmpty()) << col << "," << row;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
        zk::test::Spin(400);
    }
    // Lines of the book on disk, read over a connection of its own.
    static double pieTotal(TFrameKouzaSyukei& f)
    {
        double sum = 0;
        for (const QPieSlice* s : f.PieSeries()->slices()) sum += s->value();
        return sum;
    }
    int count(const QString& where)
    {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE ") + where);
        q.open();
        return q.next() ? q.field(0).asInt() : -1;
    }

    QTemporaryDir dir;
    QString file;
    QDate day[4];
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TWalkWindow walk;
    std::unique_ptr<TDatMod>& dm = walk.dm;
    std::unique_ptr<TMainForm>& window = walk.window;
};

TEST_F(KouzaWalk, EntriesTheSummaryTheAdjustmentAndARestart)
{
    open();
    if (HasFatalFailure()) return;

    // An income of 50,000 into cash on the income screen.
    auto* iri = screen<TFrameIri>(QStringLiteral("収入"), 2);
    ASSERT_NE(iri, nullptr);
    ASSERT_TRUE(clickCell(*iri, day[0], kWages));
    typeAndSave(*iri, {{"KINGAKU", QVariant::fromValue(yen(50000))}});
    shoot("walk-kouza-1-income.png");

    // Two expenses paid in cash.
    auto* deru = screen<TFrameDeru>(QStringLiteral("支出"), 3);
    ASSERT_NE(deru, nullptr);
    ASSERT_TRUE(clickCell(*deru, day[1], kMedical));
    typeAndSave(*deru, {{"KINGAKU", QVariant::fromValue(yen(3000))}});
    ASSERT_TRUE(clickCell(*deru, day[2], kClothes));
    typeAndSave(*deru, {{"KINGAKU", QVariant::fromValue(yen(8000))}});
    shoot("walk-kouza-2-expenses.png");

    // 20,000 of the cash taken to the bank, on the transfer screen's cash row.
    auto* ido = screen<TFrameKouza>(QStringLiteral("振替"), 4);
    ASSERT_NE(ido, nullptr);
    ASSERT_TRUE(clickCell(*ido, day[3], kCash));
    typeAndSave(*ido, {{"AiteCode", kBank}, {"KasiGaku", QVariant::fromValue(yen(20000))}});
    shoot("walk-kouza-3-transfer.png");
    EXPECT_EQ(count(QStringLiteral("DELETED = FALSE")), 4);
    EXPECT_EQ(count(QStringLiteral("KARICODE = 124 AND KASICODE = 100 AND KINGAKU = 20000")), 1);

    // The account summary: cash 50,000 - 3,000 - 8,000 - 20,000, the bank 20,000.
    TFrameKouzaSyukei* f = summary();
    ASSERT_NE(f, nullptr);
    TExpandCurrencyGrid* sisan = f->HyouSisan();
    ASSERT_GT(rowOf(sisan, kCash), 0);
    EXPECT_EQ(sisan->GetData(1, rowOf(sisan, kCash)), yen(19000));
    EXPECT_EQ(sisan->GetData(1, rowOf(sisan, kBank)), yen(20000));
    shoot("walk-kouza-4-summary.png");

    // A click on the bank lists its line with the running balance and draws its chart.
    clickGrid(sisan, 1, rowOf(sisan, kBank));
    ASSERT_TRUE(zk::test::SpinUntil([&] { return f->LbKouzaName() == QStringLiteral("普通預金 の明細"); }, 5000))
        << f->LbKouzaName().toStdString();
    zk::test::Spin(300);
    zk::ds::TClientDataSet* lines = f->MeisaiClt();
    ASSERT_TRUE(lines->Active());
    bool found = false;
    for (lines->First(); !lines->Eof(); lines->Next())
        if (lines->FieldByName(QStringLiteral("DATANO")).AsInteger() > 0) {
            found = true;
            EXPECT_EQ(f->MeisaiCltZanGaku()->AsCurrency(), yen(20000));
        }
    EXPECT_TRUE(found) << "the transfer is listed";
    EXPECT_EQ(f->FooterEdit(4)->Value(), yen(20000));
    EXPECT_GT(f->Series1()->count(), 1);
    shoot("walk-kouza-5-bank-lines.png");

    // A jump needs a real line: from the carry-forward row (DATANO 0) the
    // summary stays; from the transfer the transfer screen opens.
    ASSERT_TRUE(lines->Locate(QStringLiteral("DATANO"), 0));
    ASSERT_TRUE(f->Act(QStringLiteral("ActJump"))->isEnabled());
    f->Act(QStringLiteral("ActJump"))->trigger();
    zk::test::Spin(500);
    EXPECT_EQ(window->CurrentFrame(), f) << "no jump from the carry-forward row";
    for (lines->First(); !lines->Eof() && lines->FieldByName(QStringLiteral("DATANO")).AsInteger() <= 0;) lines->Next();
    ASSERT_FALSE(lines->Eof());
    f->Act(QStringLiteral("ActJump"))->trigger();
    EXPECT_TRUE(zk::test::SpinUntil([&] { return window->CurrentFrame() == window->FindFrame(4); }, 5000))
        << "the transfer's own screen";
    ASSERT_EQ(summary(), f);

    // The account detail: the cash adjusted to the 18,500 in hand, the 500 to medical costs.
    f->Act(QStringLiteral("ActModeKouza"))->trigger();
    zk::test::Spin(400);
    TExpandCurrencyGrid* detail = f->HyouSyousai();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return colOf(detail, kCash) > 0; }, 5000));
    clickGrid(detail, colOf(detail, kCash), 1);
    ASSERT_TRUE(f->ActZanTyouseiEnabled()) << f->LbKouzaName().toStdString();
    shoot("walk-kouza-6-detail.png");
    int shown = 0;
    f->ShowZandaka = [&](TFormZandaka& d) {
        ++shown;
        d.move(100, 100);
        d.show();
        zk::test::Spin(300);
        EXPECT_EQ(d.TyouSeiMotoGaku(), yen(19000));
        EXPECT_TRUE(d.SelectAite(kMedical));
        // Booked today, the day the cash was counted (the dialog offers the month's end).
        d.DTPDate()->setDate(QDate::currentDate());
        d.FltEditAfter()->SetValue(yen(18500));
        d.FltEditAfterxValueSet();
        zk::test::Spin(200);
        EXPECT_TRUE(d.screen()->grabWindow(d.winId()).save(zk::test::outputFolder() +
                                                           QStringLiteral("/walk-kouza-7-adjustment.png")));
        QTest::mouseClick(d.BtnExecute(), Qt::LeftButton);
        EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u' ').toStdString();
        return d.result();
    };
    f->Act(QStringLiteral("ActZanTyousei"))->trigger();
    zk::test::Spin(500);
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(detail->GetData(colOf(detail, kCash), 7), yen(18500));
    shoot("walk-kouza-8-adjusted.png");
    f->Act(QStringLiteral("ActModeSisan"))->trigger();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return sisan->GetData(1, rowOf(sisan, kCash)) == yen(18500); }, 5000));
    zk::test::Spin(500);
    EXPECT_DOUBLE_EQ(pieTotal(*f), 38500.0) << "the pie follows the table";
    shoot("walk-kouza-9-summary-followed.png");

    // The book holds the five lines; a new start shows the same.
    EXPECT_EQ(count(QStringLiteral("DELETED = FALSE")), 5);
    EXPECT_EQ(count(QStringLiteral("KARICODE = 112 AND KASICODE = 100 AND KINGAKU = 500")), 1);
    close();
    open();
    if (HasFatalFailure()) return;
    f = summary();
    ASSERT_NE(f, nullptr);
    sisan = f->HyouSisan();
    EXPECT_EQ(sisan->GetData(1, rowOf(sisan, kCash)), yen(18500));
    EXPECT_EQ(sisan->GetData(1, rowOf(sisan, kBank)), yen(20000));
    EXPECT_DOUBLE_EQ(pieTotal(*f), 38500.0);
    shoot("walk-kouza-10-restarted.png");
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-kouza-walk");
}
