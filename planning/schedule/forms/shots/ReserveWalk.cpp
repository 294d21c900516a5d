// Scheduled entries tried as a new user would, in the account book's main
// window on a real display (ctest runs it under Xvfb).
// - A new book: the login says this year has no holidays, the calendar is
//   opened, generated and saved; on "予約" an expense card "家賃" from this
//   month, fixed, "月末", "土日曜祝日の前" is saved and lists one line a month
//   off weekends; leaving the screen saves the lines; started again, neither
//   the holiday question nor a posting window comes, and the card is there.
// - A book whose card lines were generated months ago: the posting window
//   comes at start with the lines due; after "保存" and a restart it does not.
// A picture of each step goes to <build>/test-output.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "ClientDataSet.h"
#include "DataGrid.h"
#include "DatMod.h"
#include "DefineUnit.h"
#include "FormAutoRegister.h"
#include "FormBase.h"
#include "FormCalender.h"
#include "FrameDeru.h"
#include "FrameMeisai.h"
#include "FrameReserve.h"
#include "MainForm.h"
#include "MeisaiDatMod.h"
#include "PageControl.h"
#include "Prompt.h"
#include "ReserveClock.h"
#include "ReserveMod.h"
#include "ScheduleServices.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "WalkWindow.h"

#include <QAbstractItemView>
#include <QButtonGroup>
#include <QLabel>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <list>

namespace {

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

class ReserveWalk : public ::testing::Test {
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
        SetReserveToday({});
    }
    // The program's start over the book, as main() wires it.
    void start()
    {
        ASSERT_TRUE(walk.Start(
            [](TDatMod& dm) {
                RegisterEntryScreens(dm);
                RegisterFrameReserve(dm);
            },
            [](TDatMod& dm, TMainForm& w) { InstallScheduleServices(dm, w.Services()); }))
            << prompt.asked.join(u'\n').toStdString();
    }
    void stop(bool force)
    {
        watchers.clear();
        walk.Stop(force);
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
    // An item of a combo chosen from its list: the list opened with a
    // click, the arrow keys to the item, Enter.
    static void choose(QComboBox* box, const QString& text)
    {
        const int i = box->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        QTest::mouseClick(box, Qt::LeftButton);
        QAbstractItemView* v = box->view();
        ASSERT_TRUE(zk::test::SpinUntil([&] { return v->isVisible(); }, 3000)) << "the list did not open";
        const int from = std::max(0, v->currentIndex().row());
        for (int k = from; k < i; ++k) QTest::keyClick(v, Qt::Key_Down);
        for (int k = from; k > i; --k) QTest::keyClick(v, Qt::Key_Up);
        QTest::keyClick(v, Qt::Key_Return);
        zk::test::SpinUntil([&] { return !v->isVisible(); }, 3000);
        zk::test::Spin(100);
        EXPECT_EQ(box->currentText(), text);
    }
    TFrameReserve* openReserve()
    {
        clickTab(QStringLiteral("予約"));
        TFrameReserve* f = nullptr;
        EXPECT_TRUE(zk::test::SpinUntil(
            [&] {
                f = dynamic_cast<TFrameReserve*>(window->FindFrame(11));
                return f && f->isVisible() && f->CTabCnt->count() > 0;
            },
            10000));
        zk::test::Spin(300);
        return f;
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

TEST_F(ReserveWalk, ARentCardOnANewBookThenStartAgain)
{
    // 1. The login finds no holidays for this year: the calendar is opened,
    // holds the year generated at once, is saved and closed.
    int& calendars = watch("FormCalender", [&](QWidget* w) {
        auto* cal = static_cast<TFormCalender*>(w);
        EXPECT_EQ(cal->CbBoxYear->currentText(), QString::number(today.year()));
        EXPECT_GE(cal->MyDBGridDateList->DataSet()->RecordCount(), 10);
        shoot(cal, "walk-reserve-2-calendar-generated.png");
        QTest::mouseClick(cal->BtnSave, Qt::LeftButton);
        zk::test::Spin(500);
        QTest::mouseClick(cal->BtnClose, Qt::LeftButton);
    });
    int& missing = watch("FormNonHoliday", [&](QWidget* w) {
        auto* d = static_cast<TFormNonHoliday*>(w);
        EXPECT_EQ(d->LbMessage->text(), QStringLiteral("今年の休日設定がされていないようです。"));
        shoot(d, "walk-reserve-1-no-holidays.png");
        QTest::mouseClick(d->BtnCalendar, Qt::LeftButton);
    });
    int& postings = watch("FormAutoRegister", [](QWidget* w) { static_cast<TFormAutoRegister*>(w)->ShapeBtn2Click(); });
    start();
    if (HasFatalFailure()) return;
    EXPECT_EQ(missing, 1);
    EXPECT_EQ(calendars, 1);
    EXPECT_EQ(postings, 0) << "a new book has nothing due";
    EXPECT_GE(walkValue(file, QStringLiteral("SELECT COUNT(*) FROM DATELIST WHERE EXTRACT(YEAR FROM RECDATE) = :Y "
                                             "AND DATETYPE = 1 AND DELETED = False")
                                  .replace(QStringLiteral(":Y"), QString::number(today.year())))
                  .toInt(),
              10)
        << "the calendar saved at login";

    // 2. "予約": the card typed in.
    TFrameReserve* f = openReserve();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CmbBoxSyusiIdo->currentIndex(), 1) << "the expense side first";
    EXPECT_LE(window->frameGeometry().bottom(), window->screen()->availableGeometry().bottom())
        << "the screen keeps the main window on the display";
    shoot(window.get(), "walk-reserve-3-screen.png");
    QTest::mouseClick(f->EdName, Qt::LeftButton);
    f->EdName->selectAll();
    commit(f->EdName, QStringLiteral("家賃"));
    QTest::keyClick(f->EdName, Qt::Key_Return);
    zk::test::Spin(200);
    choose(f->CmbHimoku, QStringLiteral("住宅費"));
    choose(f->CmbAite, QStringLiteral("普通預金"));
    QTest::mouseClick(f->RdFixed, Qt::LeftButton, {}, QPoint(8, f->RdFixed->height() / 2));
    EXPECT_TRUE(f->RdFixed->isChecked());
    QTest::mouseClick(f->EdKingaku, Qt::LeftButton);
    f->EdKingaku->selectAll();
    QTest::keyClicks(f->EdKingaku, QStringLiteral("80000"));
    QTest::keyClick(f->EdKingaku, Qt::Key_Return);
    zk::test::Spin(200);
    const QDate last = today.addMonths(5);
    choose(f->CmbStartYear, QString::number(today.year()));
    choose(f->CmbStartMonth, QString::number(today.month()));
    choose(f->CmbEndYear, QString::number(last.year()));
    choose(f->CmbEndMonth, QString::number(last.month()));
    choose(f->DBCmbBoxPostDate, QStringLiteral("月末"));
    QAbstractButton* before = nullptr;
    for (QAbstractButton* b : f->DBRGHolidayShift->buttons())
        if (b->text() == QStringLiteral("土日曜祝日の前")) before = b;
    ASSERT_NE(before, nullptr);
    // The card scrolls on this display: the user scrolls down to the shift.
    auto* scroll = f->findChild<QScrollArea*>(QStringLiteral("ScrCard"));
    ASSERT_NE(scroll, nullptr);
    scroll->ensureWidgetVisible(f->BtnSaveCard);
    zk::test::Spin(100);
    // On its caption: a stretched radio button takes clicks on its circle and text only.
    QTest::mouseClick(before, Qt::LeftButton, {}, QPoint(8, before->height() / 2));
    zk::test::Spin(200);
    EXPECT_TRUE(before->isChecked());
    EXPECT_TRUE(f->BtnSaveCard->isEnabled());
    shoot(window.get(), "walk-reserve-4-card-typed.png");

    // 3. "カード保存": one line a month at the month's end, off weekends.
    QTest::mouseClick(f->BtnSaveCard, Qt::LeftButton);
    zk::test::Spin(500);
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(f->CTabCnt->tabText(f->CTabCnt->currentIndex()), QStringLiteral("家賃"));
    zk::ds::TClientDataSet& lines = f->Reserve().Meisai().MeisaiClt;
    ASSERT_EQ(lines.RecordCount(), 6);
    QList<QDate> months;
    for (lines.First(); !lines.Eof(); lines.Next()) {
        const QDate d = lines.FieldByName(QStringLiteral("RECDATE")).AsDate();
        EXPECT_LT(d.dayOfWeek(), 6) << d.toString(Qt::ISODate).toStdString();
        EXPECT_GE(d.day(), d.daysInMonth() - 4) << d.toString(Qt::ISODate).toStdString();
        EXPECT_EQ(lines.FieldByName(QStringLiteral("KINGAKU")).AsCurrency(), zk::Currency::fromInt(80000));
        months << QDate(d.year(), d.month(), 1);
    }
    for (int i = 0; i < months.size(); ++i) EXPECT_EQ(months[i], QDate(today.year(), today.month(), 1).addMonths(i));
    shoot(window.get(), "walk-reserve-5-card-saved.png");

    // 4. Leaving the screen saves the lines.
    clickTab(QStringLiteral("支出"));
    EXPECT_EQ(walkValue(file, QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE STYLE = 4 AND RESERVED = True "
                                             "AND DELETED = False"))
                  .toInt(),
              6);
    EXPECT_EQ(walkValue(file, QStringLiteral("SELECT COUNT(*) FROM RESERVELIST WHERE NAME = '家賃'")).toInt(), 1);

    // 5. Started again: no questions, no posting window, the card and its lines.
    stop(false);
    int& again = watch("FormNonHoliday", [](QWidget* w) { static_cast<TFormNonHoliday*>(w)->BtnCancel->click(); });
    int& postingsAgain =
        watch("FormAutoRegister", [](QWidget* w) { static_cast<TFormAutoRegister*>(w)->ShapeBtn2Click(); });
    start();
    if (HasFatalFailure()) return;
    EXPECT_EQ(again, 0) << "this year's holidays stand";
    EXPECT_EQ(postingsAgain, 0);
    f = openReserve();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->CTabCnt->tabText(0), QStringLiteral("家賃"));
    EXPECT_EQ(f->EdName->text(), QStringLiteral("家賃"));
    EXPECT_EQ(f->CmbHimoku->currentText(), QStringLiteral("住宅費"));
    EXPECT_EQ(f->Reserve().Meisai().MeisaiClt.RecordCount(), 6);
    shoot(window.get(), "walk-reserve-6-again.png");
    for (const QString& q : prompt.asked) std::printf("asked: %s\n", q.toUtf8().constData());
}

TEST_F(ReserveWalk, ThePostingWindowAtStartThenNotAfterTheSave)
{
    // The book: a card saved four months ago, from that month to two months
    // ahead, on the 10th; its lines after that day were left scheduled.
    const QDate then = today.addMonths(-4);
    const QDate first(then.year(), then.month(), 1);
    const QDate lastMonth = QDate(today.year(), today.month(), 1).addMonths(2);
    {
        SetReserveToday([then] { return then; });
        TDatMod old;
        ASSERT_TRUE(old.OpenKakeibo(QString()));
        TReserveMod rm(old);
        rm.SetSyuSiIdo(ssDeru);
        rm.LoadCard(0);
        zk::ds::TClientDataSet& c = rm.ReserveCardClt;
        c.Edit();
        const QVariantMap fields{{"NAME", QStringLiteral("家賃")},
                                 {"StartYear", first.year()},
                                 {"StartMonth", first.month()},
                                 {"EndYear", lastMonth.year()},
                                 {"EndMonth", lastMonth.month()},
                                 {"POSTDATE", 10},
                                 {"HOLIDAYSHIFT", 0},
                                 {"KARICODE", 110},
                                 {"KASICODE", 124},
                                 {"KINGAKU", QVariant::fromValue(zk::Currency::fromInt(80000))}};
        for (auto it = fields.begin(); it != fields.end(); ++it) c.FieldByName(it.key()).SetValue(it.value());
        c.Post();
        ASSERT_TRUE(rm.SaveCard()) << prompt.asked.join(u'\n').toStdString();
        ASSERT_TRUE(rm.SaveToDB()) << prompt.asked.join(u'\n').toStdString();
        SetReserveToday({});
    }
    prompt.asked.clear();
    const int due = walkValue(file, QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE STYLE = 4 AND RESERVED = True "
                                                   "AND DELETED = False AND RECDATE <= :D"),
                              today)
                        .toInt();
    ASSERT_GE(due, 3);
    int ahead = 0;
    for (QDate m = first; m <= lastMonth; m = m.addMonths(1)) ahead += QDate(m.year(), m.month(), 10) > today;

    // 1. The start: this year's holidays are put off; the posting window
    // shows the due lines and "保存" posts them.
    watch("FormNonHoliday", [](QWidget* w) { static_cast<TFormNonHoliday*>(w)->BtnCancel->click(); });
    int& postings = watch("FormAutoRegister", [&](QWidget* w) {
        auto* f = static_cast<TFormAutoRegister*>(w);
        EXPECT_EQ(f->parentWidget(), nullptr);
        EXPECT_EQ(f->GRVMeisai->DataSet()->RecordCount(), due);
        shoot(f, "walk-posting-1-window.png");
        QTest::mouseClick(f->BtnApply, Qt::LeftButton);
    });
    start();
    if (HasFatalFailure()) return;
    EXPECT_EQ(postings, 1);
    EXPECT_EQ(walkValue(file, QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE STYLE = 4 AND RESERVED = True "
                                             "AND DELETED = False AND RECDATE <= :D"),
                        today)
                  .toInt(),
              0);
    EXPECT_EQ(walkValue(file, QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE STYLE = 4 AND RESERVED = True "
                                             "AND DELETED = False AND RECDATE > :D"),
                        today)
                  .toInt(),
              ahead)
        << "the months ahead stay scheduled";
    shoot(window.get(), "walk-posting-2-after-save.png");

    // 2. Started again: nothing is due, no window.
    stop(false);
    watch("FormNonHoliday", [](QWidget* w) { static_cast<TFormNonHoliday*>(w)->BtnCancel->click(); });
    int& again = watch("FormAutoRegister", [](QWidget* w) { static_cast<TFormAutoRegister*>(w)->ShapeBtn2Click(); });
    start();
    if (HasFatalFailure()) return;
    EXPECT_EQ(again, 0);
    TFrameReserve* f = openReserve();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->Reserve().Meisai().MeisaiClt.RecordCount(), 7);
    shoot(window.get(), "walk-posting-3-again.png");
    for (const QString& q : prompt.asked) std::printf("asked: %s\n", q.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-reserve-walk");
}
