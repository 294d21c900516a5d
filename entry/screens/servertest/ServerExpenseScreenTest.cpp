// The expense screen over a book on a server, in the account book's main
// window: keys and clicks go through QApplication to the widgets that have
// the focus or lie under the point. The cases join the server tests'
// binary and its one private server.
#include "ServerBookFixture.h"

#include "ComMod.h"
#include "DataGrid.h"
#include "FrameDeru.h"
#include "FrameMeisai.h"
#include "FrameMonthHyou.h"
#include "FrameRegistry.h"
#include "HimokuTree.h"
#include "MainForm.h"
#include "MainFormRules.h"
#include "PageControl.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>
#include <QTest>

using namespace zk::servertest;

namespace {

// The account book's main window on the case's server book, ended as the
// program ends when the case is over.
struct ServerProgram {
    zk::ScriptedPrompt& prompt;
    std::unique_ptr<TDatMod> dm;
    std::unique_ptr<TMainForm> window;

    ~ServerProgram()
    {
        if (window) {
            CommonState().SetFouceClose(true);
            window->close();
            zk::test::SpinUntil([&] { return !window->isVisible(); }, 10000);
        }
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        for (int kind = 1; kind <= FrameKindCount; ++kind) UnregisterFrameClass(kind);
        dm.reset();
        CommonState().SetFouceClose(false);
    }
    // Started on the registered server book, its window the active one. No
    // secret service keeps the password here: it is typed when asked for.
    ::testing::AssertionResult start(const QString& connectionString, const QString& password)
    {
        AppBookList().Write(QStringLiteral("事務所"), connectionString);
        prompt.passwords = {password};
        dm = std::make_unique<TDatMod>();
        RegisterEntryScreens(*dm);
        window.reset(MakeCommonForm<TMainForm>(*dm, TComMod::Instance()));
        window->SetArguments({});
        window->resize(1280, 800);
        window->show();
        zk::test::SpinUntil([&] { return !window->Starting() || window->InRescueMode(); }, 30000);
        if (window->Starting() || window->InRescueMode() || !dm->DataBaseConnected())
            return ::testing::AssertionFailure() << "the program did not start on the book: "
                                                 << prompt.asked.join(u'\n').toStdString();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get()))
            return ::testing::AssertionFailure() << "the window did not become the active one";
        return ::testing::AssertionSuccess();
    }
    void clickTab(const QString& title)
    {
        QTabBar* bar = window->PageControl()->tabBar();
        for (int i = 0; i < bar->count(); ++i)
            if (bar->tabText(i) == title) {
                QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(i).center());
                zk::test::Spin(150);
                return;
            }
        ADD_FAILURE() << "no tab " << title.toStdString();
    }
    TFrameDeru* expense() const { return dynamic_cast<TFrameDeru*>(window->FindFrame(3)); }
};

QModelIndex amountCell(TFrameDeru& s, int row)
{
    TMyDBGrid& g = s.Meisai()->Grid();
    for (int i = 0; i < g.ColumnCount(); ++i)
        if (g.Columns(i).FieldName().compare(QLatin1String("KINGAKU"), Qt::CaseInsensitive) == 0)
            return g.model()->index(row, g.ModelColumn(i));
    return {};
}

// The amount a line shows.
QString shownAmount(TFrameDeru& s, int row) { return amountCell(s, row).data().toString(); }

// Types an amount into a line's amount cell: a click on the cell, the
// digits, Return.
void typeAmount(TFrameDeru& s, int row, const char* digits)
{
    TMyDBGrid& g = s.Meisai()->Grid();
    const QModelIndex cell = amountCell(s, row);
    ASSERT_TRUE(cell.isValid());
    const QRect r = g.visualRect(cell);
    ASSERT_FALSE(r.isEmpty()) << "the amount of line " << row << " is not shown";
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
    zk::test::Spin(100);
    // Key by key to whatever has the focus: the first digit opens the cell's editor.
    for (const char* c = digits; *c; ++c) {
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr) << "nothing has the focus";
        QTest::keyClick(at, *c);
        zk::test::Spin(10);
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    zk::test::Spin(150);
}

// What the other program does and what the book holds, on a connection of its own.
void sqlOn(const zk::db::ConnectionParams& p, const QString& text)
{
    zk::db::Connection other(p);
    other.open();
    zk::db::Query q(other);
    q.setSql(text);
    q.execute();
}

zk::Currency amountOn(const zk::db::ConnectionParams& p, int dataNo)
{
    zk::db::Connection other(p);
    other.open();
    zk::db::Query q(other);
    q.setSql(QStringLiteral("SELECT KINGAKU FROM SIWAKE WHERE DATANO = :N"));
    q.param(QStringLiteral("N")).setInt(dataNo);
    q.open();
    return q.next() ? q.field(0).asCurrency() : zk::Currency();
}

}  // namespace

// Two programs changed one line; this one's save was refused. When the user
// leaves the screen with "無視して処理を続行しますか？" answered はい, the
// refused edit is dropped: back on 支出 the screen shows the book's rows
// whole, says nothing more about the old conflict, and saves again.
TEST_F(ServerBook, AfterARefusedSaveIsIgnoredTheExpenseScreenComesBackWholeWithTheBooksRows)
{
    zk::PromptScope scope(prompt);
    ServerProgram program{prompt};
    const zk::db::ConnectionParams other = otherParams();
    const QDate day = QDate::currentDate();
    sqlOn(other, QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, "
                       "HINMEICODE, SHOPCODE, PERSONCODE, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, PAYKIND, FIXED, "
                       "DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (7001, CURRENT_DATE, 1, 101, 100, 2500, 1, 0, "
                       "0, 0, 0, False, 0, 1, 1, 2, 0, False, False, 7001, 'other', CURRENT_TIMESTAMP)"));
    ASSERT_TRUE(program.start(connectionString(server().password()), server().password()));
    TMainForm* window = program.window.get();
    window->JumpToDataNo(7001);
    TFrameDeru* s = nullptr;
    ASSERT_TRUE(zk::test::SpinUntil([&] { return (s = program.expense()) && s->isVisible() && s->Mod().MeisaiClt.Active(); }));
    zk::test::Spin(200);
    TFrameMonthHyou& table = *s->Hyou();
    TNode* food = FindNodeByCode(s->Mod().SyuSiIdoHimokuTree(), 101);
    ASSERT_NE(food, nullptr);
    const QString foodName = static_cast<const THimokuData*>(food->Data())->DataName;
    const QString title = foodName + QStringLiteral(" の明細");
    ASSERT_EQ(s->LbMeisaiTitle->text().toStdString(), title.toStdString());
    ASSERT_EQ(s->Mod().MeisaiClt.FieldByName(QStringLiteral("DATANO")).AsInteger(), 7001);

    // This program changes the amount; the other saves its own first.
    typeAmount(*s, 0, "3000");
    ASSERT_EQ(shownAmount(*s, 0).toStdString(), "3,000");
    sqlOn(other, QStringLiteral("UPDATE SIWAKE SET KINGAKU = 4000, UPDATEUSER = 'other', UPDATETIME = DATEADD(1 SECOND TO "
                       "UPDATETIME) WHERE DATANO = 7001"));
    prompt.asked.clear();
    program.clickTab(QStringLiteral("収入"));
    ASSERT_EQ(prompt.asked.size(), 1) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("レコードが見つからないか"))) << prompt.asked[0].toStdString();
    EXPECT_EQ(window->CurrentFrame(), s) << "a refused save keeps the user on the screen";

    // Leaving again asks; はい goes on without the refused edit.
    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::Yes};
    program.clickTab(QStringLiteral("収入"));
    ASSERT_EQ(prompt.asked.size(), 1) << prompt.asked.join(u'\n').toStdString();
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("更新に失敗したデータがあります。")));
    ASSERT_NE(window->CurrentFrame(), s);

    prompt.asked.clear();
    program.clickTab(QStringLiteral("支出"));
    ASSERT_TRUE(zk::test::SpinUntil([&] { return window->CurrentFrame() == s && s->Mod().MeisaiClt.Active(); }));
    zk::test::Spin(200);
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(s->LbMeisaiTitle->text().toStdString(), title.toStdString());
    const int row = table.RowOfNode(food);
    ASSERT_GE(row, 0) << "the table has the food row";
    EXPECT_EQ(table.Hyou()->GetCellText(table.HimokuCol(), row).trimmed().toStdString(), foodName.toStdString());
    EXPECT_EQ(table.Hyou()->GetCellText(table.DayCol(day), row).trimmed().toStdString(), "4,000");
    EXPECT_FALSE(s->HasFailedUpdate());
    EXPECT_EQ(s->Mod().MeisaiClt.ChangeCount(), 0);
    EXPECT_EQ(shownAmount(*s, 0).toStdString(), "4,000");
    EXPECT_EQ(amountOn(other, 7001), zk::Currency::fromInt(4000)) << "the other program's save stands";
    EXPECT_TRUE(window->grab().save(zk::test::outputFolder() + QStringLiteral("/server-expense-after-conflict.png")));

    // And the screen saves again.
    typeAmount(*s, 0, "5000");
    program.clickTab(QStringLiteral("収入"));
    EXPECT_NE(window->CurrentFrame(), s);
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(amountOn(other, 7001), zk::Currency::fromInt(5000));
}
