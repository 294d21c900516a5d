// The pictures on the main window's screen tabs, as the account book starts
// them: the season's pictures, the active tab's own one and the others
// coloured by the month's budget pace, which the expense screen's table
// computes. A user saving a large expense against a small budget sees the
// tabs turn red; the option "ShowTabImage" is written with its default.
#include "MainWindowFixture.h"

#include "EntryScreenCompanions.h"
#include "FrameDeru.h"
#include "FrameMonthHyou.h"
#include "ScreenUser.h"
#include "TabPictures.h"
#include "YosanWarn.h"

#include <QTabBar>

using namespace zk::test;

namespace {

class TabPictures : public MainWindow {
protected:
    void TearDown() override
    {
        MainWindow::TearDown();
        FreeYosanWarns();
        TFrameMonthHyou::PaceHook = nullptr;
        EntryScreenHooks() = TEntryScreenHooks();
    }
    void run(const QString& text, const QVariantMap& params = {})
    {
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(text);
        for (auto it = params.begin(); it != params.end(); ++it) q.param(it.key()).setValue(it.value());
        q.execute();
    }
    // Which of the season's five pictures each tab shows (-1: another picture).
    QList<int> tabPictures(TSeason season) const
    {
        QList<int> out;
        const QTabBar* bar = window->PageControl()->tabBar();
        for (int i = 0; i < bar->count(); ++i) {
            const QImage shown = bar->tabIcon(i).pixmap(QSize(kTabPictureSize, kTabPictureSize), 1.0).toImage()
                                     .convertToFormat(QImage::Format_ARGB32_Premultiplied);
            int which = -1;
            for (int k = 0; k < kTabPictureCount && which < 0; ++k)
                if (shown == TabPicture(season, k).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied))
                    which = k;
            out << which;
        }
        return out;
    }
    // Every tab the picture of the pace level, the active one its own.
    QList<int> expected(int level) const
    {
        QList<int> out;
        const int n = window->PageControl()->count(), active = window->PageControl()->currentIndex();
        for (int i = 0; i < n; ++i) out << (i == active ? kTabPictureCount - 1 : level);
        return out;
    }
};

TEST_F(TabPictures, TheBudgetPaceColoursTheTabsOfTheSeason)
{
    const QDate today = QDate::currentDate();
    const TSeason season = SeasonOf(today);
    constexpr int kFood = 101;  // an expense category the budget warns about
    run(QStringLiteral("INSERT INTO YOSAN (RECDATE, HIMOKUCODE, BUNRUI, KINGAKU, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES (:D, 101, 2, 10000, False, 'tester', CURRENT_TIMESTAMP)"),
        {{"D", QDate(today.year(), today.month(), 1)}});
    run(QStringLiteral("UPDATE HIMOKU SET YOSANWARN = True WHERE CODE = 101"));
    registerBook();
    RegisterEntryScreens(dm);
    InstallEntryScreenCompanions();
    CreateYosanWarns(dm);
    CommonState().SetMainDate(today);
    start();
    auto* deru = dynamic_cast<TFrameDeru*>(window->CurrentFrame());
    ASSERT_NE(deru, nullptr);
    ASSERT_TRUE(wait([&] { return deru->Mod().MeisaiClt.Active(); }, 10000));
    EXPECT_TRUE(AppSettings().ValueExists(QStringLiteral("MainForm"), QStringLiteral("ShowTabImage")))
        << "the option is written with its default on a first start";
    EXPECT_EQ(tabPictures(season), expected(0)) << "nothing spent yet";

    zk::entrytest::TScreenUser u(*deru);
    u.Activate();
    ASSERT_TRUE(u.ClickCell(today, kFood));
    u.Type(u.NewLine(), "KINGAKU", QStringLiteral("25000"));
    u.PressF12();
    EXPECT_FALSE(deru->Mod().IsModified()) << prompt.asked.join(u'\n').toStdString();
    // 25,000 of a 10,000 budget, however many days have gone: far over.
    EXPECT_GE(deru->Hyou()->LastPace(), 250.0);
    EXPECT_EQ(tabPictures(season), expected(3));
    zk::test::Spin(50);
    EXPECT_TRUE(window->grab().save(zk::test::outputFolder() + QStringLiteral("/tab-pictures-over-budget.png")));
    CommonState().SetFouceClose(true);
    window->close();
}

}  // namespace
