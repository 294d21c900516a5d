// The budget tried as a new user would, in the account book's main window
// on a real display (ctest runs it under Xvfb), on a new book that holds a
// few of this month's lines: "予算", budgets typed for two expense
// categories, the income tab (which saves the expense side), one budget
// there, and the program closed; started again, the budgets are there with
// the month's actuals beside them. A picture of each step goes to
// <build>/test-output.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "Currency.h"
#include "DatMod.h"
#include "DatModYosan.h"
#include "ExpandCurrencyGrid.h"
#include "FormBase.h"
#include "FrameDeru.h"
#include "FrameYosan.h"
#include "MainForm.h"
#include "PageControl.h"
#include "Prompt.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "WalkWindow.h"

#include <QApplication>
#include <QInputMethodEvent>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <list>

namespace {

constexpr int kCash = 100, kFood = 101, kHousing = 110, kWages = 118, kBank = 124;

QVariant walkValue(const QString& file, const QString& sql, const QDate& day = {})
{
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    zk::db::Query q(c);
    q.setSql(sql);
    if (day.isValid()) q.param(QStringLiteral("D")).setValue(day);
    q.open();
    QVariant v;
    if (q.next()) v = q.field(0).asVariant();
    q.close();
    return v;
}

class YosanWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
        file = dir.filePath(QStringLiteral("わが家.fdb"));
        const QString cs = zk::test::NewBook(file);
        ASSERT_FALSE(cs.isEmpty());
        AppBookList().Write(QStringLiteral("わが家"), cs);
    }
    void TearDown() override
    {
        stop(true);
    }
    // The program's start over the book, as main() wires it.
    void start()
    {
        ASSERT_TRUE(walk.Start([](TDatMod& dm) {
            RegisterEntryScreens(dm);
            CreateDatModYosan(dm);
            RegisterFrameYosan(dm, *DatModYosan());
        })) << prompt.asked.join(u'\n').toStdString();
    }
    void stop(bool force)
    {
        watchers.clear();
        walk.Stop(force, [] { FreeDatModYosan(); });
    }
    void shoot(QWidget* w, const char* name)
    {
        QApplication::processEvents();
        const QPixmap pm = w->screen()->grabWindow(w->winId());
        const QString path = zk::test::outputFolder() + u'/' + QString::fromLatin1(name);
        EXPECT_TRUE(pm.save(path)) << path.toStdString();
    }
    // Runs `act` on each visible top-level window named `name` once it shows
    // (modal windows run their own loop, so they are watched for); the count
    // of windows seen.
    int& watch(const char* name, std::function<void(QWidget*)> act)
    {
        watchers.emplace_back();
        Watcher& w = watchers.back();
        w.timer = std::make_unique<QTimer>();
        w.timer->setInterval(50);
        const QString wanted = QString::fromLatin1(name);
        QObject::connect(w.timer.get(), &QTimer::timeout, [&w, wanted, act] {
            if (w.busy) return;
            for (QWidget* top : QApplication::topLevelWidgets()) {
                if (top->objectName() != wanted || !top->isVisible() || w.handled.contains(top)) continue;
                w.handled.append(top);
                w.busy = true;
                ++w.seen;
                top->move(0, 0);
                top->activateWindow();
                zk::test::Spin(300);
                act(top);
                w.busy = false;
                return;
            }
        });
        w.timer->start();
        return w.seen;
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
    static void commit(QWidget* w, const QString& text)
    {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(w, &e);
        zk::test::Spin(100);
    }
    TFrameYosan* openYosan()
    {
        clickTab(QStringLiteral("予算"));
        TFrameYosan* f = nullptr;
        EXPECT_TRUE(zk::test::SpinUntil(
            [&] {
                f = dynamic_cast<TFrameYosan*>(window->FindFrame(5));
                return f && f->isVisible() && f->RowOfCode(kFood) > 0;
            },
            10000));
        zk::test::Spin(300);
        return f;
    }
    // A budget typed into the category's cell: a click, the digits, Enter.
    void typeBudget(TFrameYosan* f, int code, const QString& digits)
    {
        TExpandCurrencyGrid* g = f->YosanHyou();
        const int row = f->RowOfCode(code);
        ASSERT_GT(row, 0) << code;
        const QRect cell = g->CellRect(1, row);
        ASSERT_FALSE(cell.isEmpty()) << "the category's row is out of view";
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        zk::test::Spin(100);
        // The first key opens the cell's editor, the others go into it.
        auto target = [g]() -> QWidget* {
            if (g->InplaceEditor() && g->InplaceEditor()->isVisible()) return g->InplaceEditor();
            return g;
        };
        for (const QChar ch : digits) QTest::keyClick(target(), ch.toLatin1());
        QTest::keyClick(target(), Qt::Key_Return);
        zk::test::Spin(200);
        EXPECT_EQ(g->GetData(1, f->RowOfCode(code)), zk::Currency::parse(digits));
    }
    void clickSide(TFrameYosan* f, int index)
    {
        QTabBar* bar = f->TabSyusi();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
        zk::test::Spin(500);
        EXPECT_EQ(bar->currentIndex(), index);
    }

    struct Watcher {
        std::unique_ptr<QTimer> timer;
        QList<QWidget*> handled;
        int seen = 0;
        bool busy = false;
    };
    QTemporaryDir dir;
    QString file;
    const QDate today = QDate::currentDate();
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    std::list<Watcher> watchers;
    TWalkWindow walk;
    std::unique_ptr<TDatMod>& dm = walk.dm;
    std::unique_ptr<TMainForm>& window = walk.window;
};

TEST_F(YosanWalk, BudgetsTypedOnBothSidesThenStartAgain)
{
    // This month's lines: groceries and wages.
    {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Transaction t(c);
        t.start();
        zk::db::Query q(c, &t);
        q.setSql(QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, RESERVED, "
                                "RECEIPTNO, ORIGIN, STYLE, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES "
                                "(:NO, :D, 1, :KARI, :KASI, :K, False, 0, 2, 1, False, 1, 'tester', :T)"));
        const struct {
            int no, kari, kasi;
            double amount;
        } lines[] = {{1, kFood, kCash, 12000}, {2, kBank, kWages, 250000}};
        for (const auto& l : lines) {
            q.param(QStringLiteral("NO")).setValue(l.no);
            q.param(QStringLiteral("D")).setValue(today);
            q.param(QStringLiteral("KARI")).setValue(l.kari);
            q.param(QStringLiteral("KASI")).setValue(l.kasi);
            q.param(QStringLiteral("K")).setValue(l.amount);
            q.param(QStringLiteral("T")).setValue(QDateTime::currentDateTime().addDays(-1));
            q.execute();
        }
        t.commit();
    }
    start();
    if (HasFatalFailure()) return;

    // 1. "予算": the expense tab; two budgets typed.
    TFrameYosan* f = openYosan();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->TabSyusi()->currentIndex(), 1) << "the expense side first";
    shoot(window.get(), "walk-budget-1-screen.png");
    typeBudget(f, kFood, QStringLiteral("30000"));
    typeBudget(f, kHousing, QStringLiteral("80000"));
    EXPECT_TRUE(f->IsModified());
    // The totals, the summary and what remains follow the typed budgets.
    EXPECT_EQ(f->YosanHyou()->GetTextData(1, 1), QStringLiteral("110,000"));
    EXPECT_EQ(f->SyusiHyou()->GetTextData(2, 1), QStringLiteral("110,000"));
    EXPECT_EQ(f->JissekiHyou()->GetTextData(1, f->RowOfCode(kFood)), QStringLiteral("18,000"));
    EXPECT_EQ(f->JissekiHyou()->GetTextData(1, f->RowOfCode(kHousing)), QStringLiteral("80,000"));
    shoot(window.get(), "walk-budget-2-expense-typed.png");

    // 2. The income tab saves the expense side; one budget typed there.
    clickSide(f, 0);
    const QString budget = QStringLiteral("SELECT KINGAKU FROM YOSAN WHERE HIMOKUCODE = %1 AND DELETED = False");
    EXPECT_EQ(walkValue(file, budget.arg(kFood)).toDouble(), 30000.0);
    EXPECT_EQ(walkValue(file, budget.arg(kHousing)).toDouble(), 80000.0);
    typeBudget(f, kWages, QStringLiteral("240000"));
    shoot(window.get(), "walk-budget-3-income-typed.png");

    // 3. The program closed: the income budget is saved on the way out.
    stop(false);
    EXPECT_EQ(walkValue(file, budget.arg(kWages)).toDouble(), 240000.0);

    // 4. Started again: the budgets with the actuals beside them.
    start();
    if (HasFatalFailure()) return;
    f = openYosan();
    ASSERT_NE(f, nullptr);
    auto figures = [&](int code) {
        const int row = f->RowOfCode(code);
        // The budget, the actual and what remains (or the difference).
        return QStringList{f->YosanHyou()->GetTextData(1, row), f->JissekiHyou()->GetTextData(0, row),
                           f->JissekiHyou()->GetTextData(1, row)};
    };
    EXPECT_EQ(figures(kFood), (QStringList{QStringLiteral("30,000"), QStringLiteral("12,000"), QStringLiteral("18,000")}));
    EXPECT_EQ(figures(kHousing).value(0), QStringLiteral("80,000"));
    shoot(window.get(), "walk-budget-4-again-expense.png");
    clickSide(f, 0);
    EXPECT_EQ(figures(kWages).mid(0, 2), (QStringList{QStringLiteral("240,000"), QStringLiteral("250,000")}));
    shoot(window.get(), "walk-budget-5-again-income.png");
    for (const QString& q : prompt.asked) std::printf("asked: %s\n", q.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-budget-walk");
}
