// The diary tried as a new user would, in the account book's main window on
// a real display (ctest runs it under Xvfb), on a new book: open "日記" and
// type an event into today's card; open "編集ウインドウ", type a text, load
// a picture file through the file dialog, "保存", step to the next day and
// close; open "メモ", type, "メモ追加" and close; then start the main window
// again over the same book and find everything there. A picture of each step
// goes to <build>/test-output.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "DatMod.h"
#include "FormBase.h"
#include "FormDiaryEdit.h"
#include "FormMemoRandum.h"
#include "FrameDeru.h"
#include "FrameDiary.h"
#include "FrameRichEditor.h"
#include "MainForm.h"
#include "PageControl.h"
#include "Prompt.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "WalkWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>

namespace {

const QString kWalkEvent = QStringLiteral("運動会");
const QString kWalkDiary = QStringLiteral("晴れ。家族で公園に行った。");
const QString kWalkMemo = QStringLiteral("買う物：牛乳、卵");

QVariant diaryWalkValue(const QString& file, const QString& sql, const QDate& day)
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

std::string diaryWalkDay(const QDate& d) { return d.toString(Qt::ISODate).toStdString(); }

class DiaryWalk : public ::testing::Test {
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
    // The program's start over the book.
    void start()
    {
        ASSERT_TRUE(walk.Start(
            [](TDatMod& dm) {
                RegisterEntryScreens(dm);
                RegisterFrameDiary(dm);
            },
            [](TDatMod& dm, TMainForm& w) { InstallMemoServices(dm, w.Services()); }))
            << prompt.asked.join(u'\n').toStdString();
    }
    // The program's end: the main window closed as the user closes it.
    void stop(bool force) { walk.Stop(force); }
    void activate(QWidget* w)
    {
        w->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    }
    void shoot(QWidget* w, const char* name)
    {
        QApplication::processEvents();
        const QPixmap pm = w->screen()->grabWindow(w->winId());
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
    // Japanese text arrives as the input method commits it.
    static void commit(QWidget* w, const QString& text)
    {
        QInputMethodEvent e;
        e.setCommitString(text);
        QApplication::sendEvent(w, &e);
        zk::test::Spin(100);
    }
    // The button a toolbar shows for one of its actions.
    static QWidget* toolButton(QWidget* owner, const char* bar, const char* action)
    {
        auto* b = owner->findChild<QToolBar*>(QLatin1String(bar));
        auto* a = owner->findChild<QAction*>(QLatin1String(action));
        return b && a ? b->widgetForAction(a) : nullptr;
    }
    // The visible button of the main window for an action.
    QWidget* mainButton(const char* action)
    {
        auto* a = window->findChild<QAction*>(QLatin1String(action));
        if (!a) return nullptr;
        for (QObject* o : a->associatedObjects())
            if (auto* w = qobject_cast<QToolButton*>(o); w && w->isVisible()) return w;
        return nullptr;
    }
    // "編集ウインドウ" clicked; the modal day editor walked by `walk` and
    // closed by it.
    void runEditor(TFrameDiary* f, const std::function<void(TFormDiaryEdit*)>& walk)
    {
        QWidget* button = toolButton(f, "BarMain", "ActEditWindow");
        ASSERT_NE(button, nullptr);
        bool walked = false;
        QTimer::singleShot(0, [&] {
            TFormDiaryEdit* e = nullptr;
            if (zk::test::SpinUntil([&] { return (e = f->DiaryEdit()) && e->isVisible(); }, 10000)) {
                e->move(0, 0);
                activate(e);
                walk(e);
            } else {
                ADD_FAILURE() << "the day editor did not open";
            }
            if (e && e->isVisible()) {
                ADD_FAILURE() << "the day editor stayed open";
                e->reject();
            }
            walked = true;
        });
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(zk::test::SpinUntil([&] { return walked; }, 30000));
        zk::test::Spin(300);
    }
    TFrameDiary* openDiary()
    {
        clickTab(QStringLiteral("日記"));
        TFrameDiary* f = nullptr;
        EXPECT_TRUE(zk::test::SpinUntil(
            [&] {
                f = dynamic_cast<TFrameDiary*>(window->FindFrame(8));
                return f && f->isVisible() && f->DiaryListClt().Active() && f->GrMeisai()->CardOf(today);
            },
            10000));
        return f;
    }
    TFormMemoRandum* openMemo()
    {
        QWidget* b = mainButton("ActMemo");
        if (b) QTest::mouseClick(b, Qt::LeftButton);
        else window->findChild<QAction*>(QStringLiteral("ActMemo"))->trigger();
        TFormMemoRandum* m = nullptr;
        EXPECT_TRUE(zk::test::SpinUntil(
            [&] {
                m = window->findChild<TFormMemoRandum*>();
                return m && m->isVisible();
            },
            10000));
        if (!m) return nullptr;
        m->move(0, 0);
        activate(m);
        zk::test::Spin(300);
        return m;
    }

    QTemporaryDir dir;
    QString file;
    const QDate today = QDate::currentDate();
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TWalkWindow walk;
    std::unique_ptr<TDatMod>& dm = walk.dm;
    std::unique_ptr<TMainForm>& window = walk.window;
};

TEST_F(DiaryWalk, EventEditorPictureMemoThenStartAgain)
{
    // A photo-like picture file of the user's.
    const QString photo = dir.filePath(QStringLiteral("公園.jpg"));
    {
        QImage img(640, 480, QImage::Format_RGB32);
        QPainter p(&img);
        QLinearGradient sky(0, 0, 0, 480);
        sky.setColorAt(0, QColor(90, 160, 230));
        sky.setColorAt(1, QColor(200, 230, 250));
        p.fillRect(img.rect(), sky);
        p.fillRect(QRect(0, 330, 640, 150), QColor(70, 150, 60));
        p.setBrush(QColor(250, 210, 40));
        p.drawEllipse(QPoint(520, 90), 50, 50);
        p.end();
        ASSERT_TRUE(img.save(photo, "JPG", 90));
    }

    start();
    if (HasFatalFailure()) return;

    // 1. "日記", an event typed into today's card.
    TFrameDiary* f = openDiary();
    ASSERT_NE(f, nullptr);
    TDiaryCard* card = f->GrMeisai()->CardOf(today);
    ASSERT_NE(card, nullptr);
    QTest::mouseClick(card->Title, Qt::LeftButton);
    zk::test::Spin(200);
    ASSERT_TRUE(card->Title->hasFocus());
    commit(card->Title, kWalkEvent);
    EXPECT_EQ(card->Title->text(), kWalkEvent);
    shoot(window.get(), "walk-diary-1-event.png");

    // 2. The day editor: a text and a picture file, "保存" (which closes it
    // with OK); opened again, a step to the next day, and the close box.
    runEditor(f, [&](TFormDiaryEdit* e) {
        EXPECT_EQ(diaryWalkDay(e->Date()), diaryWalkDay(today));
        EXPECT_EQ(e->EDTitle()->text(), kWalkEvent);  // the card's pending event
        QTextEdit* rich = e->FrRichEdit()->Editor();
        QTest::mouseClick(rich->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        zk::test::Spin(200);
        commit(rich, kWalkDiary);
        // "画像読込": the file dialog answered by typing the file's path.
        QTimer::singleShot(300, [&] {
            QFileDialog* d = nullptr;
            if (!zk::test::SpinUntil([&] { return (d = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())); },
                                     10000)) {
                ADD_FAILURE() << "no file dialog";
                return;
            }
            auto* name = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (!name) {
                ADD_FAILURE() << "no file name box";
                d->reject();
                return;
            }
            name->setFocus();
            name->setText(photo);
            zk::test::Spin(100);
            QTest::keyClick(name, Qt::Key_Return);
        });
        QWidget* load = nullptr;
        for (QToolBar* b : e->findChildren<QToolBar*>())
            if (!load) load = b->widgetForAction(e->Act(QStringLiteral("ActLoadImage")));
        ASSERT_NE(load, nullptr);
        QTest::mouseClick(load, Qt::LeftButton);
        EXPECT_TRUE(zk::test::SpinUntil([&] { return e->ImgImage()->HasPicture(); }, 10000));
        activate(e);
        shoot(e, "walk-diary-2-editor.png");
        ASSERT_TRUE(e->BtnSave()->isEnabled());
        QTest::mouseClick(e->BtnSave(), Qt::LeftButton);
        EXPECT_TRUE(zk::test::SpinUntil([&] { return !e->isVisible(); }, 5000));
        EXPECT_EQ(e->result(), QDialog::Accepted);
    });
    activate(window.get());
    shoot(window.get(), "walk-diary-3-month-saved.png");

    // The book holds the day.
    EXPECT_EQ(diaryWalkValue(file, QStringLiteral("SELECT TITLE FROM SCHEDULE WHERE RECDATE = :D AND DELETED = False"), today)
                  .toString(),
              kWalkEvent);
    EXPECT_EQ(diaryWalkValue(file, QStringLiteral("SELECT PLAINMEMO FROM DIARY WHERE RECDATE = :D AND DELETED = False"), today)
                  .toString()
                  .trimmed(),
              kWalkDiary);
    EXPECT_GT(diaryWalkValue(file, QStringLiteral("SELECT OCTET_LENGTH(IMAGE) FROM DIARY WHERE RECDATE = :D"), today).toInt(),
              1000);
    EXPECT_GT(
        diaryWalkValue(file, QStringLiteral("SELECT OCTET_LENGTH(THUMBNAIL) FROM DIARY WHERE RECDATE = :D"), today).toInt(), 100);

    runEditor(f, [&](TFormDiaryEdit* e) {
        EXPECT_EQ(diaryWalkDay(e->Date()), diaryWalkDay(today));
        EXPECT_TRUE(e->FrRichEdit()->Editor()->toPlainText().contains(kWalkDiary));
        EXPECT_TRUE(e->ImgImage()->HasPicture());
        QTest::mouseClick(e->findChild<QToolButton*>(QStringLiteral("UpDownDateNext")), Qt::LeftButton);
        zk::test::Spin(300);
        EXPECT_EQ(diaryWalkDay(e->Date()), diaryWalkDay(today.addDays(1)));
        EXPECT_FALSE(e->ImgImage()->HasPicture());
        shoot(e, "walk-diary-4-editor-next-day.png");
        e->close();  // the window's close box
    });
    // The main window active again (a window manager does this when the
    // dialog closes): the screen stays on the day the editor stepped to.
    activate(window.get());
    zk::test::Spin(200);
    EXPECT_EQ(diaryWalkDay(f->CurrentDate()), diaryWalkDay(today.addDays(1)));
    shoot(window.get(), "walk-diary-5-month-next-day.png");

    // The book holds the day.
    EXPECT_EQ(diaryWalkValue(file, QStringLiteral("SELECT TITLE FROM SCHEDULE WHERE RECDATE = :D AND DELETED = False"), today)
                  .toString(),
              kWalkEvent);
    EXPECT_EQ(diaryWalkValue(file, QStringLiteral("SELECT PLAINMEMO FROM DIARY WHERE RECDATE = :D AND DELETED = False"), today)
                  .toString()
                  .trimmed(),
              kWalkDiary);
    EXPECT_GT(diaryWalkValue(file, QStringLiteral("SELECT OCTET_LENGTH(IMAGE) FROM DIARY WHERE RECDATE = :D"), today).toInt(),
              1000);
    EXPECT_GT(
        diaryWalkValue(file, QStringLiteral("SELECT OCTET_LENGTH(THUMBNAIL) FROM DIARY WHERE RECDATE = :D"), today).toInt(), 100);

    // 3. "メモ": a memo typed, "メモ追加", close.
    TFormMemoRandum* memo = openMemo();
    ASSERT_NE(memo, nullptr);
    ASSERT_EQ(memo->TabCtrl()->count(), 1);
    QTextEdit* memoText = memo->FrRichEdit()->Editor();
    QTest::mouseClick(memoText->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    zk::test::Spin(200);
    commit(memoText, kWalkMemo);
    shoot(memo, "walk-diary-6-memo.png");
    QWidget* add = toolButton(memo, "BarMemo", "ActAdd");
    ASSERT_NE(add, nullptr);
    QTest::mouseClick(add, Qt::LeftButton);
    zk::test::Spin(300);
    EXPECT_EQ(memo->TabCtrl()->count(), 2);
    EXPECT_EQ(memo->TabCtrl()->currentIndex(), 1);
    shoot(memo, "walk-diary-7-memo-added.png");
    const QString second = memo->TabCtrl()->tabText(1);
    memo->close();
    ASSERT_TRUE(zk::test::SpinUntil([&] { return !window->findChild<TFormMemoRandum*>(); }, 10000));
    EXPECT_EQ(diaryWalkValue(file, QStringLiteral("SELECT COUNT(*) FROM MEMORANDUM WHERE DELETED = False"), {}).toInt(), 2);

    // 4. The main window closed and made again over the same book. This
    // stays one run of the program, so the pad's memory of the memo shown
    // last (kept for the run) carries over as it does when the user logs in
    // again; a new process would start at the first memo.
    stop(false);
    start();
    if (HasFatalFailure()) return;
    f = openDiary();
    ASSERT_NE(f, nullptr);
    QTest::mouseClick(f->findChild<QToolButton*>(QStringLiteral("BtnToday")), Qt::LeftButton);
    zk::test::Spin(300);
    card = f->GrMeisai()->CardOf(today);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->Title->text(), kWalkEvent);
    EXPECT_TRUE(card->Rich->toPlainText().contains(kWalkDiary)) << card->Rich->toPlainText().toStdString();
    EXPECT_FALSE(card->Thumb->pixmap().isNull());
    shoot(window.get(), "walk-diary-8-again-month.png");
    memo = openMemo();
    ASSERT_NE(memo, nullptr);
    ASSERT_EQ(memo->TabCtrl()->count(), 2);
    EXPECT_EQ(memo->TabCtrl()->currentIndex(), 1);  // the memo shown last
    EXPECT_EQ(memo->TabCtrl()->tabText(1), second);
    QTabBar* tabs = memo->TabCtrl();
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    zk::test::Spin(300);
    EXPECT_TRUE(memo->FrRichEdit()->Editor()->toPlainText().contains(kWalkMemo));
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    zk::test::Spin(300);
    EXPECT_EQ(tabs->currentIndex(), 1);
    shoot(memo, "walk-diary-9-again-memo.png");
    memo->close();
    zk::test::Spin(200);
    for (const QString& q : prompt.asked) std::printf("asked: %s\n", q.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-diary-walk");
}
