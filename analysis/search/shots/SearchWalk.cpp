// The two search screens tried as a new user would, in the account book's
// main window on a real display (ctest runs it under Xvfb), on a new book
// with lines of two expense categories this year: open the extraction
// screen from its tab, pick an expense category and run, add a second one
// with "結果に加える" and run again, open a line in its entry screen; then
// open the overview list, choose "年間表示" and print it to PDF. A picture
// of each step goes to <build>/test-output.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "DataGrid.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "FormBase.h"
#include "FrameDeru.h"
#include "FrameItiran.h"
#include "FrameTyuSyutu.h"
#include "MainForm.h"
#include "PageControl.h"
#include "Prompt.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "WalkWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

constexpr int kFood = 101, kClothes = 103, kCash = 100;

class SearchWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
    }
    void TearDown() override { walk.Stop(); }
    void line(const QString& file, int no, const QDate& day, int kari, int kasi, int gaku)
    {
        zk::test::BookSql(
            file, QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, "
                                 "ZEIATUKAI, HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECKIND, STYLE, ORIGIN, FIXED, "
                                 "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (%1, '%2', 0, %3, %4, %5, 1, 0, 0, 0, "
                                 "0, False, 1, 1, 2, False, False, 0, 'tester', '2024-01-01 00:00:00')")
                      .arg(no)
                      .arg(day.toString(Qt::ISODate))
                      .arg(kari)
                      .arg(kasi)
                      .arg(gaku));
    }
    void open()
    {
        const QString file = dir.filePath(QStringLiteral("わが家.fdb"));
        const QString cs = zk::test::NewBook(file);
        ASSERT_FALSE(cs.isEmpty());
        const QDate today = QDate::currentDate();
        const QDate month(today.year(), today.month(), 1);
        line(file, 1, month, kFood, kCash, 3000);
        line(file, 2, month.addDays(1), kClothes, kCash, 8000);
        line(file, 3, month.addDays(2), kFood, kCash, 2000);
        line(file, 4, month.addDays(3), 112, kCash, 1500);
        AppBookList().Write(QStringLiteral("わが家"), cs);
        ASSERT_TRUE(walk.Start([](TDatMod& dm) {
            RegisterFrameItiran(dm);
            RegisterFrameTyuSyutu(dm);
            RegisterEntryScreens(dm);  // the jump lands on the real expense screen
        })) << prompt.asked.join(u'\n').toStdString();
    }
    void shoot(const char* name)
    {
        QApplication::processEvents();
        const QPixmap pm = window->screen()->grabWindow(window->winId());
        EXPECT_TRUE(pm.save(zk::test::outputFolder() + u'/' + QString::fromLatin1(name)));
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
    void typeInto(QComboBox* c, const QString& text)
    {
        c->setFocus();
        c->lineEdit()->selectAll();
        // Japanese text arrives as the input method commits it.
        c->lineEdit()->insert(text);
        zk::test::Spin(100);
    }
    template <class T>
    T* current(int kind)
    {
        return dynamic_cast<T*>(window->FindFrame(kind));
    }

    QTemporaryDir dir;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TWalkWindow walk;
    std::unique_ptr<TDatMod>& dm = walk.dm;
    std::unique_ptr<TMainForm>& window = walk.window;
};

TEST_F(SearchWalk, ExtractTwoCategoriesJumpThenTheYearlyOverviewToPdf)
{
    open();
    if (HasFatalFailure()) return;
    clickTab(QStringLiteral("抽出"));
    TFrameTyuSyutu* f = nullptr;
    ASSERT_TRUE(zk::test::SpinUntil([&] { return (f = current<TFrameTyuSyutu>(9)) && f->isVisible(); }, 10000));
    shoot("walk-search-1-extraction.png");

    const QString food = GetHimokuName(*dm, kFood), clothes = GetHimokuName(*dm, kClothes);
    typeInto(f->Combo(QStringLiteral("CmbDeruHimoku")), food);
    QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("FrBtnExecute")), Qt::LeftButton);
    zk::test::Spin(300);
    EXPECT_EQ(f->Search().Detail(tlDeruList).RecordCount(), 2);
    shoot("walk-search-2-one-category.png");

    QTest::mouseClick(f->RGNext()->button(1), Qt::LeftButton);  // "結果に加える"
    typeInto(f->Combo(QStringLiteral("CmbDeruHimoku")), clothes);
    QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("FrBtnExecute")), Qt::LeftButton);
    zk::test::Spin(300);
    EXPECT_EQ(f->Search().Detail(tlDeruList).RecordCount(), 3);
    shoot("walk-search-3-added.png");

    // A line of the expense list opened in its entry screen.
    TMyDBGrid* g = f->Grid(tlDeruList);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, 1).center());
    zk::test::Spin(200);
    QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("cxButton1")), Qt::LeftButton);
    zk::test::Spin(500);
    const int expense = window->PageControl()->IndexOfKind(3);
    ASSERT_GE(expense, 0);
    EXPECT_EQ(window->PageControl()->currentIndex(), expense);
    shoot("walk-search-4-jumped.png");

    // The overview list of the year, printed to PDF.
    clickTab(QStringLiteral("一覧"));
    TFrameItiran* o = nullptr;
    ASSERT_TRUE(zk::test::SpinUntil([&] { return (o = current<TFrameItiran>(1)) && o->isVisible(); }, 10000));
    ASSERT_TRUE(zk::test::SpinUntil([&] { return o->List().Meisai().Active(); }, 10000));
    // The period menu pops up from its button; "年間表示" is chosen in it.
    QTimer::singleShot(300, [o] {
        if (QMenu* m = o->PeriodMenuButton()->menu()) {
            m->hide();
            o->Act(QStringLiteral("ActYear"))->trigger();
        }
    });
    QTest::mouseClick(o->PeriodMenuButton(), Qt::LeftButton);
    ASSERT_TRUE(zk::test::SpinUntil([&] { return !o->ReloadNeeded(); }, 10000));
    EXPECT_EQ(o->PeriodMenuButton()->text(), QStringLiteral("年間表示"));
    EXPECT_EQ(o->List().Meisai().RecordCount(), 4);
    shoot("walk-search-5-overview-year.png");
    const QString pdf = zk::test::outputFolder() + QStringLiteral("/walk-overview-year.pdf");
    QFile::remove(pdf);
    EXPECT_TRUE(o->PrintToPdf(pdf));
    EXPECT_GT(QFile(pdf).size(), 1000);
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-search-walk");
}
