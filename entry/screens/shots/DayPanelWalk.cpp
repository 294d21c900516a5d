// The day panel of the expense screen tried as a new user would, in the
// account book's main window on a real display (ctest runs it under Xvfb),
// on a new book: on "支出" the page "日記" under the monthly table takes an
// event title and a text; one word is made bold and red through the format
// bar and the colour dialog, a picture file goes in through "画像挿入" and
// its file dialog, F12 is pressed, and the program is closed and started
// again over the same book: the page shows everything, and the stored row
// holds it. A picture of each step goes to <build>/test-output.
#include "AppRegistry.h"
#include "BookFixture.h"
#include "BookList.h"
#include "DatMod.h"
#include "EntryScreenCompanions.h"
#include "FormBase.h"
#include "FrameDayInfo.h"
#include "FrameDeru.h"
#include "FrameRichEditor.h"
#include "MainForm.h"
#include "PageControl.h"
#include "Prompt.h"
#include "RtfReader.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "WalkWindow.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QImage>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using zk::dayinfo::TFrameDayInfo;

const QString kWalkTitle = QStringLiteral("花火大会");
const QString kWalkText = QStringLiteral("今日は晴れ。川原で花火を見た。");
const QString kWalkWord = QStringLiteral("晴れ");  // characters 3 and 4 of the text

QVariant dayWalkValue(const QString& file, const QString& sql, const QDate& day)
{
    zk::db::ConnectionParams p;
    p.database = file;
    zk::db::Connection c(p);
    c.open();
    zk::db::Query q(c);
    q.setSql(sql);
    q.param(QStringLiteral("D")).setValue(day);
    q.open();
    QVariant v;
    if (q.next()) v = q.field(0).asVariant();
    q.close();
    return v;
}

// What a page shows: its text, whether the word is bold and red, and whether
// it holds a picture the document can draw.
struct PageSeen {
    QString text;
    bool boldRedWord = false;
    bool otherTextPlain = true;
    bool picture = false;
};

PageSeen seePage(QTextDocument& doc)
{
    PageSeen s;
    s.text = doc.toPlainText();
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat cf = f.charFormat();
            if (cf.isImageFormat()) {
                const QVariant img = doc.resource(QTextDocument::ImageResource, QUrl(cf.toImageFormat().name()));
                // The page keeps a picture as its file's bytes.
                QImage picture = img.typeId() == QMetaType::QByteArray ? QImage::fromData(img.toByteArray())
                                                                       : img.value<QImage>();
                s.picture = s.picture || picture.size() == QSize(320, 240);
                continue;
            }
            const bool boldRed = cf.fontWeight() >= QFont::Bold && cf.foreground().color() == QColor(Qt::red);
            if (f.text() == kWalkWord && boldRed) s.boldRedWord = true;
            else if (f.text() != kWalkWord && (cf.fontWeight() >= QFont::Bold)) s.otherTextPlain = false;
        }
    return s;
}

class DayPanelWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        for (const QString& name : AppBookList().Names()) AppBookList().Remove(name);
        file = dir.filePath(QStringLiteral("わが家.fdb"));
        const QString cs = zk::test::NewBook(file);
        ASSERT_FALSE(cs.isEmpty());
        AppBookList().Write(QStringLiteral("わが家"), cs);
        InstallEntryScreenCompanions();
    }
    void TearDown() override
    {
        stop(true);
    }
    // The program's start over the book.
    void start()
    {
        ASSERT_TRUE(walk.Start([](TDatMod& dm) { RegisterEntryScreens(dm); })) << prompt.asked.join(u'\n').toStdString();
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
    // Runs `act` once `find` gives a widget, polled from a timer that spins
    // no loop of its own: modal dialogs and menus opened by a click that
    // blocks get answered.
    static void whenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act)
    {
        auto* t = new QTimer;
        auto ticks = std::make_shared<int>(0);
        t->setInterval(100);
        QObject::connect(t, &QTimer::timeout, [t, ticks, find, act] {
            QWidget* w = find();
            if (!w && ++*ticks < 150) return;
            t->stop();
            t->deleteLater();
            if (!w) {
                ADD_FAILURE() << "nothing showed";
                return;
            }
            zk::test::Spin(200);
            act(w);
        });
        t->start();
    }
    // A click on a bar's button for an action; a narrow bar keeps the rest
    // behind its "»" button, whose menu then offers it.
    static bool pressBarAction(QWidget* owner, const char* action)
    {
        auto* a = owner->findChild<QAction*>(QLatin1String(action));
        if (!a) return false;
        for (QToolBar* b : owner->findChildren<QToolBar*>()) {
            QWidget* w = b->widgetForAction(a);
            if (!w) continue;
            if (w->isVisible()) {
                QTest::mouseClick(w, Qt::LeftButton);
                return true;
            }
            auto* more = b->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
            if (!more || !more->isVisible()) return false;
            whenShown([] { return qobject_cast<QMenu*>(QApplication::activePopupWidget()); },
                      [a](QWidget* w) {
                          auto* m = static_cast<QMenu*>(w);
                          const QRect r = m->actionGeometry(a);
                          if (r.isEmpty()) {
                              ADD_FAILURE() << "the menu lacks " << a->objectName().toStdString();
                              m->close();
                              return;
                          }
                          QTest::mouseClick(m, Qt::LeftButton, {}, r.center());
                      });
            QTest::mouseClick(more, Qt::LeftButton);
            return true;
        }
        return false;
    }
    // "支出" and its page "日記" under the monthly table.
    TFrameDayInfo* openDayPanel()
    {
        clickTab(QStringLiteral("支出"));
        TFrameDayInfo* p = nullptr;
        EXPECT_TRUE(zk::test::SpinUntil(
            [&] {
                deru = dynamic_cast<TFrameDeru*>(window->FindFrame(3));
                p = deru ? deru->findChild<TFrameDayInfo*>() : nullptr;
                return p && p->isVisible() && p->CurrentDay().isValid();
            },
            10000));
        zk::test::Spin(300);
        return p;
    }
    // A modal dialog the next click opens, answered by `answer`.
    template <class D>
    void answerNextDialog(const std::function<void(D*)>& answer)
    {
        whenShown([] { return qobject_cast<D*>(QApplication::activeModalWidget()); },
                  [answer](QWidget* w) {
                      w->activateWindow();
                      zk::test::Spin(200);
                      answer(static_cast<D*>(w));
                  });
    }

    QTemporaryDir dir;
    QString file;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TWalkWindow walk;
    std::unique_ptr<TDatMod>& dm = walk.dm;
    std::unique_ptr<TMainForm>& window = walk.window;
    TFrameDeru* deru = nullptr;
};

TEST_F(DayPanelWalk, TitleTextBoldRedWordPictureF12ThenStartAgain)
{
    // A picture file of the user's, small enough to go in unasked.
    const QString photo = dir.filePath(QStringLiteral("花火.png"));
    {
        QImage img(320, 240, QImage::Format_RGB32);
        img.fill(QColor(20, 20, 60));
        QPainter p(&img);
        p.setPen(QPen(QColor(250, 200, 40), 6));
        for (int a = 0; a < 360; a += 30) {
            const QLineF ray = QLineF::fromPolar(90, a).translated(160, 120);
            p.drawLine(QPointF(160, 120), ray.p2());
        }
        p.end();
        ASSERT_TRUE(img.save(photo, "PNG"));
    }

    start();
    if (HasFatalFailure()) return;

    // 1. "支出": the page "日記" of the entry day under the table.
    TFrameDayInfo* panel = openDayPanel();
    ASSERT_NE(panel, nullptr);
    const QDate day = panel->CurrentDay();
    shoot(window.get(), "walk-daypanel-1-opened.png");

    // 2. The event title, Enter, and the text.
    QLineEdit* title = panel->EDTitle();
    QTest::mouseClick(title, Qt::LeftButton);
    zk::test::Spin(200);
    ASSERT_TRUE(title->hasFocus());
    commit(title, kWalkTitle);
    QTextEdit* rich = panel->FrRichEdit()->Editor();
    QTest::mouseClick(rich->viewport(), Qt::LeftButton, {}, QPoint(20, 10));
    zk::test::Spin(200);
    ASSERT_TRUE(rich->hasFocus());
    commit(rich, kWalkText);
    EXPECT_EQ(rich->toPlainText(), kWalkText);
    shoot(window.get(), "walk-daypanel-2-typed.png");

    // 3. "編集メニュー" shows the editor's bars; the word selected with the
    // keys, "ボールド", then "文字色" red.
    QToolButton* menu = nullptr;
    for (QToolButton* b : panel->findChildren<QToolButton*>())
        if (b->defaultAction() == panel->ActShowEdirMenu()) menu = b;
    ASSERT_NE(menu, nullptr);
    QTest::mouseClick(menu, Qt::LeftButton);
    zk::test::Spin(300);
    EXPECT_TRUE(panel->FrRichEdit()->PnlEditCont()->isVisible());
    rich->setFocus();
    QTest::keyClick(rich, Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 3; ++i) QTest::keyClick(rich, Qt::Key_Right);
    for (int i = 0; i < 2; ++i) QTest::keyClick(rich, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_EQ(rich->textCursor().selectedText(), kWalkWord);
    ASSERT_TRUE(pressBarAction(panel, "BoldBtn"));
    zk::test::Spin(200);
    shoot(window.get(), "walk-daypanel-3-bold.png");
    bool coloured = false;
    answerNextDialog<QColorDialog>([&](QColorDialog* d) {
        d->setCurrentColor(QColor(Qt::red));
        shoot(d, "walk-daypanel-4-colour-dialog.png");
        auto* box = d->findChild<QDialogButtonBox*>();
        QAbstractButton* ok = box ? box->button(QDialogButtonBox::Ok) : nullptr;
        if (!ok) {
            ADD_FAILURE() << "no OK button";
            d->reject();
            return;
        }
        QTest::mouseClick(ok, Qt::LeftButton);
        coloured = true;
    });
    ASSERT_TRUE(pressBarAction(panel, "ActFontColorDialog"));
    ASSERT_TRUE(zk::test::SpinUntil([&] { return coloured && !QApplication::activeModalWidget(); }, 15000));
    activate(window.get());
    zk::test::Spin(200);

    // 4. The caret to the end, a new line, and "画像挿入" with the file typed
    // into its dialog.
    rich->setFocus();
    QTest::keyClick(rich, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(rich, Qt::Key_Return);
    answerNextDialog<QFileDialog>([&](QFileDialog* d) {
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
    ASSERT_TRUE(pressBarAction(panel, "ActInsertImage"));
    EXPECT_TRUE(zk::test::SpinUntil([&] { return seePage(*rich->document()).picture; }, 15000));
    activate(window.get());
    zk::test::Spin(300);
    {
        const PageSeen s = seePage(*rich->document());
        EXPECT_TRUE(s.boldRedWord);
        EXPECT_TRUE(s.otherTextPlain);
        EXPECT_TRUE(s.picture);
    }
    EXPECT_TRUE(panel->FrRichEdit()->Modified());
    shoot(window.get(), "walk-daypanel-5-formatted.png");

    // 5. F12 in the editor.
    rich->setFocus();
    zk::test::Spin(100);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_F12);
    zk::test::Spin(500);
    const QVariant afterF12 = dayWalkValue(
        file, QStringLiteral("SELECT PLAINMEMO FROM DIARY WHERE RECDATE = :D AND DELETED = False"), day);
    std::printf("after F12 the book holds the page: %s\n", afterF12.toString().contains(kWalkText) ? "yes" : "no");
    shoot(window.get(), "walk-daypanel-6-f12.png");

    // 6. The program closed as the user closes it and started again.
    stop(false);
    start();
    if (HasFatalFailure()) return;
    panel = openDayPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_EQ(panel->CurrentDay(), day);
    shoot(window.get(), "walk-daypanel-7-again.png");
    EXPECT_EQ(panel->EDTitle()->text(), kWalkTitle);
    {
        const PageSeen s = seePage(*panel->FrRichEdit()->Editor()->document());
        EXPECT_TRUE(s.text.startsWith(kWalkText)) << s.text.toStdString();
        EXPECT_TRUE(s.boldRedWord);
        EXPECT_TRUE(s.otherTextPlain);
        EXPECT_TRUE(s.picture);
    }
    EXPECT_FALSE(panel->FrRichEdit()->Modified());

    // The stored rows: the event, the plain text and the page with its formats.
    EXPECT_EQ(dayWalkValue(file, QStringLiteral("SELECT TITLE FROM SCHEDULE WHERE RECDATE = :D AND DELETED = False"), day)
                  .toString(),
              kWalkTitle);
    EXPECT_TRUE(dayWalkValue(file, QStringLiteral("SELECT PLAINMEMO FROM DIARY WHERE RECDATE = :D AND DELETED = False"), day)
                    .toString()
                    .startsWith(kWalkText));
    const QByteArray stored =
        dayWalkValue(file, QStringLiteral("SELECT RICHMEMO FROM DIARY WHERE RECDATE = :D AND DELETED = False"), day)
            .toByteArray();
    ASSERT_TRUE(zk::rtf::IsRichText(stored)) << stored.left(80).toStdString();
    QTextDocument doc;
    EXPECT_TRUE(zk::rtf::ReadRtf(stored, doc).ok);
    const PageSeen s = seePage(doc);
    EXPECT_TRUE(s.text.startsWith(kWalkText));
    EXPECT_TRUE(s.boldRedWord);
    EXPECT_TRUE(s.picture);
    for (const QString& q : prompt.asked) std::printf("asked: %s\n", q.toUtf8().constData());
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-daypanel-walk");
}
