// The three screens in the main window: registered at start, they replace
// the placeholder tabs, and the window's jumps reach them.
#include "MainWindowFixture.h"

#include "FrameDeru.h"
#include "FrameMeisai.h"

#include <QLabel>
#include "Query.h"

using namespace zk::test;

namespace {

// Checks that the entry screens work inside the real main window and that a jump by line number
// alone finds the right screen, day and line. The test writes a line into the book, registers the
// screens, starts the window and jumps. It then waits for the frame to change and its data to
// load, because the jump does not finish at once.
class MainWindowEntry : public MainWindow {};

TEST_F(MainWindowEntry, TheScreensAreRegisteredAndTheWindowJumpsToALine)
{
    {
        // This connection has a block of its own, so it is closed before the window opens the same
        // book.
        zk::db::ConnectionParams p;
        p.database = file;
        zk::db::Connection c(p);
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral(
            "INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, HINMEICODE, "
            "SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, PAYKIND, FIXED, DELETED, IDENTKEY, "
            "UPDATEUSER, UPDATETIME) VALUES (7001, :D, 1, 103, 100, 2500, 1, 0, 0, 0, 0, False, 0, 1, 1, 2, 0, False, "
            "False, 7001, 'other', CURRENT_TIMESTAMP)"));
        q.param(QStringLiteral("D")).setDate(QDate(2024, 5, 12));
        q.execute();
    }
    registerBook();
    // Must come before start(), as the window needs the screens registered when it builds its
    // tabs.
    RegisterEntryScreens(dm);
    start();
    for (int kind : {2, 3, 4}) EXPECT_TRUE(FrameClassRegistered(kind)) << kind;
    window->JumpToDataNo(7001);
    ASSERT_TRUE(wait([&] { return dynamic_cast<TFrameDeru*>(window->CurrentFrame()) != nullptr; }));
    auto* deru = dynamic_cast<TFrameDeru*>(window->CurrentFrame());
    EXPECT_EQ(deru->FrameKind(), 3);
    wait([&] { return deru->Mod().MeisaiClt.Active(); }, 5000);
    EXPECT_EQ(deru->Mod().NormalDate(), QDate(2024, 5, 12));
    ASSERT_TRUE(deru->Mod().MeisaiClt.Active());
    EXPECT_EQ(deru->Mod().MeisaiClt.FieldByName(QStringLiteral("DATANO")).Value().toInt(), 7001);
    EXPECT_EQ(deru->Meisai()->FootKari().text(), QStringLiteral("2,500")) << "the footer shows the day's lines";
    EXPECT_TRUE(prompt.asked.filter(QStringLiteral("見つかりません")).isEmpty()) << prompt.asked.join(u'\n').toStdString();
    zk::test::Spin(50);
    EXPECT_TRUE(window->grab().save(zk::test::outputFolder() + QStringLiteral("/entry-main-window.png")));
    CommonState().SetFouceClose(true);
    window->close();
}

}  // namespace
