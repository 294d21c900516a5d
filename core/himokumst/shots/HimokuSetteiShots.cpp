// A user's session with the category and account settings window on a real
// display (run under Xvfb by ctest). On a new book the window is opened from
// the ribbon; on the expense page the user adds a group and two categories
// in it, renames the second and moves it up, hides 酒代 and saves; on the
// account page they add a card account, save it, give it a closing day with
// a history and close. Opened again, the window shows both where they were
// put, and the book file holds them. Pictures go to <build>/test-output.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "ComMod.h"
#include "CommonState.h"
#include "DatMod.h"
#include "FormBase.h"
#include "FormHimokuSettei.h"
#include "FormSimebiList.h"
#include "FrameHimokuTree.h"
#include "InputStringDlg.h"
#include "MainForm.h"
#include "MySpeedButton.h"
#include "Prompt.h"
#include "ShotsMain.h"
#include "TestSupport.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "HimokuSetteiServices.h"

namespace {

// Answers the history question with Yes and everything else with its default.
class UserPrompt : public zk::IPrompt {
public:
    // Collects the text of each question in order; the start-up check below prints them when the
    // main window ends in rescue mode.
    QStringList asked;
    zk::MsgButton ask(const QString& text, zk::MsgType, const QList<zk::MsgButton>& buttons,
                      zk::MsgButton defaultButton) override
    {
        asked << text;
        // Only the beginning is compared, so whatever follows the question mark in the message
        // does not affect the answer.
        if (text.startsWith(QStringLiteral("締め日の変更履歴を管理しますか？"))) return zk::MsgButton::Yes;
        // A question without a default gets its first button, and OK when it offers no buttons.
        return defaultButton != zk::MsgButton::None ? defaultButton : buttons.value(0, zk::MsgButton::OK);
    }
};

// Runs `step` on the first modal window of type T that comes up while the
// caller goes on into the code that opens it.
template <class T>
void WhenModal(std::function<void(T*)> step)
{
    // Timer and clock live on the heap because this function returns long before the window comes
    // up; the lambda frees both on its last run.
    auto* timer = new QTimer;
    auto* clock = new QElapsedTimer;
    clock->start();
    QObject::connect(timer, &QTimer::timeout, [timer, clock, step] {
        T* w = qobject_cast<T*>(QApplication::activeModalWidget());
        // Any other modal window, or none, keeps the timer polling. After 20 seconds the wait ends
        // and is reported as a failure.
        if (!w && clock->elapsed() < 20000) return;
        // The timer stops before the step runs: a step may open another modal window, whose event
        // loop would otherwise fire this timer again and run the step twice. It is freed with
        // deleteLater because its own signal is still being delivered.
        timer->stop();
        timer->deleteLater();
        delete clock;
        if (!w) {
            ADD_FAILURE() << "the window did not come up";
            return;
        }
        // The step runs inside the event loop of the window it is given, so it has to close that
        // window itself before the code that opened it can go on.
        step(w);
    });
    timer->start(20);
}

void shoot(QWidget* w, const QString& fileName)
{
    // The picture is taken from the screen, not rendered from the widget, so the window needs time
    // to be painted first.
    zk::test::Spin(300);
    const QPixmap pm = w->screen()->grabWindow(w->winId());
    EXPECT_TRUE(pm.save(zk::test::outputFolder() + u'/' + fileName)) << fileName.toStdString();
}

template <class T = QWidget>
T* child(QWidget* w, const char* name)
{
    T* c = w->findChild<T*>(QLatin1String(name));
    // A missing control is reported by its name and the null is still returned, so the caller
    // decides whether to go on.
    EXPECT_NE(c, nullptr) << name;
    return c;
}

void click(QWidget* w)
{
    ASSERT_NE(w, nullptr);
    QTest::mouseClick(w, Qt::LeftButton);
    zk::test::Spin(150);
}

QTreeWidgetItem* itemNamed(TFormHimokuSettei* f, const QString& name)
{
    // The recursive flag makes the search reach nodes at every level. When several nodes have the
    // same name, the first one found is taken.
    const auto items = f->Tree().VSTree()->findItems(name, Qt::MatchExactly | Qt::MatchRecursive);
    return items.isEmpty() ? nullptr : items.first();
}

void clickNode(TFormHimokuSettei* f, const QString& name)
{
    QTreeWidget* view = f->Tree().VSTree();
    QTreeWidgetItem* item = itemNamed(f, name);
    ASSERT_NE(item, nullptr) << name.toStdString();
    // The item's rectangle is in viewport coordinates and would lie outside the viewport for a
    // node scrolled out of sight, so the node is brought into view before the click.
    view->scrollToItem(item);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualItemRect(item).center());
    zk::test::Spin(150);
}

// Japanese text as an input method commits it.
void typeText(QLineEdit* edit, const QString& text)
{
    // Committed text replaces the selection, so selecting everything first overwrites the old text
    // instead of adding to it.
    edit->selectAll();
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(edit, &e);
}

// The next name asked for is typed over the proposal and confirmed.
void answerName(const QString& name)
{
    // This only arranges the answer, so it must be called before the click that asks for the name:
    // that click does not return until the name window is closed.
    WhenModal<TInputStringDlg>([name](TInputStringDlg* d) {
        typeText(child<QLineEdit>(d, "EdResult"), name);
        QTest::mouseClick(child(d, "BtnOk"), Qt::LeftButton);
    });
}

void typeInto(QLineEdit* edit, const QString& text)
{
    edit->setFocus();
    typeText(edit, text);
    QTest::keyClick(edit, Qt::Key_Return);
    zk::test::Spin(300);  // the tree follows at idle time
}

void choose(QComboBox* combo, const QString& text)
{
    const int i = combo->findText(text);
    ASSERT_GE(i, 0) << text.toStdString();
    combo->setCurrentIndex(i);
    // Setting the index from code does not emit activated, which Qt sends only for a choice made
    // by the user, so it is emitted here by hand.
    emit combo->activated(i);
    zk::test::Spin(150);
}

QVariant bookValue(const QString& file, const QString& sql)
{
    // A separate connection reads the file, so it sees only what the program has committed and not
    // rows it merely holds in memory.
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    zk::db::Query q(c);
    q.setSql(sql);
    q.open();
    // Only the first field of the first row is returned; with no row the value is invalid, and
    // toInt makes 0 of it.
    return q.next() ? q.field(0).asVariant() : QVariant();
}

TEST(HimokuSetteiSession, ShapesTheBookAndFindsItAgain)
{
    UserPrompt prompt;
    // The scope comes before the data module and the window, so it outlives both and also answers
    // what they ask while closing.
    zk::PromptScope scope(prompt);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Entries already in the list are removed, which leaves わが家 as the only book when the main
    // window starts.
    for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
    const QString file = dir.filePath(QStringLiteral("わが家.fdb"));
    const QString cs = zk::test::NewBook(file);
    ASSERT_FALSE(cs.isEmpty());
    zk::test::SetKouzaUse(file, true);
    AppBookList().Write(QStringLiteral("わが家"), cs);

    TDatMod dm;
    std::unique_ptr<TMainForm> window(MakeCommonForm<TMainForm>(dm, TComMod::Instance()));
    window->SetArguments({});
    InstallHimokuSetteiServices(dm, &window->Services());
    window->show();
    QElapsedTimer t;
    t.start();
    // Events are pumped until the start is over. Rescue mode ends the wait early, so the assertion
    // below can show the questions that led there without waiting the full 30 seconds.
    while (window->Starting() && !window->InRescueMode() && t.elapsed() < 30000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
    zk::test::Spin(500);
    QAction* ribbon = window->Action(QStringLiteral("ActHimoku"));
    ASSERT_NE(ribbon, nullptr);

    // A failed ASSERT inside the step leaves only the lambda, not the test, so this flag tells the
    // test body whether the session got to its end.
    bool firstRun = false;
    // Arranged before the ribbon action is triggered, because the trigger does not return until
    // the settings window is closed.
    WhenModal<TFormHimokuSettei>([&](TFormHimokuSettei* f) {
        f->resize(1000, 680);
        zk::test::Spin(300);
        EXPECT_EQ(f->SyuSiIdo(), ssKouza) << "the ribbon opens the account page";
        click(child(f, "BtnDeru"));
        EXPECT_EQ(f->SyuSiIdo(), ssDeru);

        // A group before 食費, two categories in it; the second renamed and moved up.
        clickNode(f, QStringLiteral("食費"));
        answerName(QStringLiteral("日々の費用"));
        click(child(f, "BtnNewGroup"));
        ASSERT_NE(itemNamed(f, QStringLiteral("日々の費用")), nullptr);
        answerName(QStringLiteral("おやつ"));
        click(child(f, "BtnNew"));
        // The new category おやつ has the focus now. Going back to the group puts the next category
        // inside it as well, behind おやつ: おやつ is child 0 and the new one child 1.
        clickNode(f, QStringLiteral("日々の費用"));
        answerName(QStringLiteral("新しい費目"));
        click(child(f, "BtnNew"));
        typeInto(child<QLineEdit>(f, "EdName"), QStringLiteral("外食費"));
        QTreeWidgetItem* renamed = itemNamed(f, QStringLiteral("外食費"));
        ASSERT_NE(renamed, nullptr) << "the tree shows the new name";
        EXPECT_EQ(renamed->parent(), itemNamed(f, QStringLiteral("日々の費用")));
        EXPECT_EQ(renamed->parent()->indexOfChild(renamed), 1);
        f->NodeUpDown(true);
        // The item is looked up again because the move may have replaced it; 外食費 has gone from
        // position 1 to 0.
        renamed = itemNamed(f, QStringLiteral("外食費"));
        EXPECT_EQ(renamed->parent()->indexOfChild(renamed), 0);

        // 酒代 hidden.
        clickNode(f, QStringLiteral("酒代"));
        click(child(f, "CbVisible"));
        shoot(f, QStringLiteral("himokusettei-session-expense.png"));
        click(child(f, "BtnSave"));
        EXPECT_FALSE(child(f, "BtnSave")->isEnabled());

        // A card account under the liabilities, saved, then its closing day with a history.
        click(child(f, "BtnKouza"));
        EXPECT_EQ(f->SyuSiIdo(), ssKouza);
        clickNode(f, QStringLiteral("負債"));
        answerName(QStringLiteral("楽々カード"));
        click(child(f, "BtnNew"));
        // This classification switches on the payment day field, checked next, and is stored as
        // BUNRUI 59.
        choose(child<QComboBox>(f, "CmbBunrui"), QStringLiteral("クレジット"));
        EXPECT_TRUE(child(f, "CmbFurikomibi")->isEnabled());
        // A new row has a temporary code below 0 until it is saved, and the history rows refer to
        // the account by its code, so the account is saved before its closing day is set.
        click(child(f, "BtnSave"));
        clickNode(f, QStringLiteral("楽々カード"));
        bool historyShown = false;
        // This window opens on top of the settings window while the choice of the closing day is
        // still running, so the flag is already set when that choice returns. Two rows are
        // expected: the former closing day and the new one.
        WhenModal<TFormSimebiList>([&](TFormSimebiList* h) {
            historyShown = h->History().DataSet().RecordCount() == 2;
            shoot(h, QStringLiteral("himokusettei-session-history.png"));
            QTest::mouseClick(child(h, "BtnSave"), Qt::LeftButton);
        });
        choose(child<QComboBox>(f, "CmbSimebi"), QStringLiteral("15"));
        EXPECT_TRUE(historyShown);
        EXPECT_TRUE(child(f, "BtnSimeHistory")->isEnabled());
        shoot(f, QStringLiteral("himokusettei-session-card.png"));
        firstRun = true;
        click(child(f, "BtnClose"));
    });
    ribbon->trigger();
    ASSERT_TRUE(firstRun);
    // The global pointer to the settings window is null again, so the second trigger builds a new
    // window from the book.
    EXPECT_EQ(FormHimokuSettei, nullptr);

    // Opened again: both are where they were put.
    bool secondRun = false;
    WhenModal<TFormHimokuSettei>([&](TFormHimokuSettei* f) {
        f->resize(1000, 680);
        zk::test::Spin(300);
        QTreeWidgetItem* card = itemNamed(f, QStringLiteral("楽々カード"));
        ASSERT_NE(card, nullptr);
        EXPECT_EQ(card->parent(), itemNamed(f, QStringLiteral("負債")));
        clickNode(f, QStringLiteral("楽々カード"));
        EXPECT_EQ(child<QComboBox>(f, "CmbBunrui")->currentText(), QStringLiteral("クレジット"));
        shoot(f, QStringLiteral("himokusettei-session-reopened-accounts.png"));
        click(child(f, "BtnDeru"));
        QTreeWidgetItem* meal = itemNamed(f, QStringLiteral("外食費"));
        ASSERT_NE(meal, nullptr);
        EXPECT_EQ(meal->parent(), itemNamed(f, QStringLiteral("日々の費用")));
        EXPECT_EQ(meal->parent()->indexOfChild(meal), 0);
        ASSERT_NE(itemNamed(f, QStringLiteral("酒代")), nullptr);
        // A hidden category keeps its item in the tree; the name search still finds it, and only
        // its hidden state differs.
        EXPECT_TRUE(itemNamed(f, QStringLiteral("酒代"))->isHidden()) << "hidden rows are not shown";
        shoot(f, QStringLiteral("himokusettei-session-reopened-expense.png"));
        secondRun = true;
        click(child(f, "BtnClose"));
    });
    ribbon->trigger();
    ASSERT_TRUE(secondRun);

    // The book file holds them.
    dm.LogOut(false, true);
    // The code is read back by name because the save assigns it; 100 or more shows that the
    // temporary negative code was replaced.
    const int group = bookValue(file, QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = '日々の費用'")).toInt();
    EXPECT_GE(group, 100);
    // Node type 50 is a group; an ordinary category has 60.
    EXPECT_EQ(bookValue(file, QStringLiteral("SELECT NODETYPE FROM HIMOKU WHERE CODE = %1").arg(group)).toInt(), 50);
    EXPECT_EQ(bookValue(file, QStringLiteral("SELECT OYACODE FROM HIMOKU WHERE NAME = '外食費'")).toInt(), group);
    // Only the order is compared, since the actual positions depend on the other rows of the tree.
    EXPECT_LT(bookValue(file, QStringLiteral("SELECT POS FROM HIMOKU WHERE NAME = '外食費'")).toInt(),
              bookValue(file, QStringLiteral("SELECT POS FROM HIMOKU WHERE NAME = 'おやつ'")).toInt());
    EXPECT_FALSE(bookValue(file, QStringLiteral("SELECT VISIBLE FROM HIMOKU WHERE CODE = 102")).toBool());
    const int cardCode = bookValue(file, QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = '楽々カード'")).toInt();
    // 59 is the classification クレジット chosen above, and 52 in the next check is the code of the
    // group 負債.
    EXPECT_EQ(bookValue(file, QStringLiteral("SELECT BUNRUI FROM HIMOKU WHERE CODE = %1").arg(cardCode)).toInt(), 59);
    EXPECT_EQ(bookValue(file, QStringLiteral("SELECT OYACODE FROM HIMOKU WHERE CODE = %1").arg(cardCode)).toInt(), 52);
    // The inner query puts the row without a start date first, so the list reads in order of time:
    // 31 from the beginning, then 15 from the change.
    EXPECT_EQ(bookValue(file, QStringLiteral("SELECT LIST(SIMEBI) FROM (SELECT SIMEBI FROM SIMEBILIST WHERE "
                                             "HIMOKUCODE = %1 AND NOT DELETED ORDER BY STARTDATE NULLS FIRST)")
                                  .arg(cardCode))
                  .toString(),
              QStringLiteral("31,15"));
    // The window goes first, while the data module, the prompt and the temporary folder it works
    // with still exist.
    window.reset();
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "himokusettei-shots-home");
}
