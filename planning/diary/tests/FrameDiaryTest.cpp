// The diary screen offscreen on a book: the month of cards, typing into a
// card, moving by picker, pager and arrows, locked and placeholder days,
// the jumps, staleness, a failed save on the screen, another process's save.
#include "DiaryBookFixture.h"

#include "ComMod.h"
#include "CrashHarness.h"
#include "BookList.h"
#include "ConnectionString.h"
#include "DiaryCardView.h"
#include "DiaryPrint.h"
#include "FormPopupImage.h"
#include "FrameDiary.h"
#include "ProjectUtil.h"
#include "RtfWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QDateEdit>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QAction>
#include <QTest>

using namespace zk::diarytest;

namespace {

// Paints one solid colour and encodes it as JPEG in memory. The bytes differ with the size and
// colour passed, which lets the picture tests tell one day's image from another's by comparing
// byte arrays.
QByteArray diaryTestJpeg(int w, int h, QColor colour = QColor(40, 120, 200))
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return bytes;
}

// Types a text into a widget key by key, Japanese included.
void diaryTestType(QWidget* w, const QString& text)
{
    // The key code is 0 and the character travels only as the event's text, so characters that
    // have no key of their own can be typed. sendEvent delivers at once: when the function
    // returns, the widget has handled the whole text. A character outside the basic plane would
    // arrive as two halves.
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Saves one day's event in another process and ends.
ZK_CRASH_WRITER(SaveDayElsewhere)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    UpdateUserName = QStringLiteral("other");
    // The book's path is the writer's first argument. It has to be in the book list before
    // OpenKakeibo, which is called without a name.
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    // Exit codes 2 and 3 tell a book that would not open from a save that was refused. The parent
    // test expects 0.
    if (!dm.OpenKakeibo(QString())) std::exit(2);
    TDiaryList list(dm);
    // The month is loaded with May 2nd as the current day, so the title set next belongs to that
    // day. The parent looks for it on the card of May 2nd.
    list.Load(DiaryDays(drMonth, 2025, 5, QDate(2025, 5, 2)), QDate(2025, 5, 2));
    list.SetTitle(QStringLiteral("よそ"));
    if (!list.Save()) std::exit(3);
    zk::test::CrashWriterReady();
    dm.LogOut(false, true);
}

// The main window's side of the screen framework: a connected book.
class DiaryTestEnvironment : public IFrameEnvironment {
public:
    // Holds a reference to the fixture's data module, so the environment has to go before the book
    // is closed.
    explicit DiaryTestEnvironment(TDatMod& dm) : m_dm(dm) {}
    bool DataModuleConnected() const override { return true; }
    // Read from the data module on each call, so a stamp that a test sets there is seen by the
    // screen at once.
    QDateTime LastUpdateTime() const override { return m_dm.LastUpdateTime(); }
    bool CheckDataBaseOpened() override { return true; }
    void RebuildCategoryLists() override {}
    TCommonFrameForm* CurrentFrame() const override { return nullptr; }
    void BringCurrentFrameToFront() override {}
    void ShowMessagePanel(const QString&) override {}
    void ClearMessagePanel() override {}
    void ReleaseCalculatorTarget() override {}
    void ShowSelecter(bool) override {}
    void HideSelecter() override {}
    QRect AdjustSelecterRect(const QRect& r) override { return r; }
    void OpenAccountSettingsWindow() override {}
    QMenu* ExportPopup(int) override { return nullptr; }

private:
    TDatMod& m_dm;
};

// Prepares what the screen needs but does not create the screen. Each test calls Open itself,
// after it has inserted its rows, triggers or lock date, because the first load happens there.
class FrameDiaryTest : public DiaryBookFixture {
protected:
    void SetUp() override
    {
        DiaryBookFixture::SetUp();
        // A failed ASSERT in the base SetUp only returns from that function. Without this check
        // the setup would go on with a book that is not ready.
        if (HasFatalFailure()) return;
        com = std::make_unique<TComMod>(TCommonForm::FormSettings());
        env = std::make_unique<DiaryTestEnvironment>(dm);
        // Registered before Open creates a frame, since the frame works against this environment
        // from its creation on.
        SetFrameEnvironment(env.get());
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse. The screen goes first, while its environment and the book still
        // exist; the registered pointer is cleared before the environment is deleted, so it does
        // not dangle; the base closes the book last.
        frame.reset();
        SetFrameEnvironment(nullptr);
        env.reset();
        com.reset();
        DiaryBookFixture::TearDown();
    }
    // Walks a new screen through its first showing in order: create, initialise, size, show,
    // finish, and then move to the day. The reference it returns holds until the next Open or
    // TearDown, as both replace the frame.
    TFrameDiary& Open(const QDate& day = QDate(2025, 5, 14))
    {
        frame.reset(new TFrameDiary(dm, nullptr, false));
        frame->CreateForm();
        // Records each jump as "kind date", for example "2 2025-05-10", in place of opening an
        // entry screen. A test can then compare the whole list, order included.
        frame->OnJumpToEntryDate = [this](int kind, const QDate& d) { jumps << QStringLiteral("%1 %2").arg(kind).arg(d.toString(Qt::ISODate)); };
        frame->FirstShowInit();
        frame->resize(1100, 760);
        frame->show();
        frame->AfterFirstShow();
        frame->GoToDate(day);
        zk::test::Spin(20);
        return *frame;
    }
    // The cards stand for the days of the calendar now shown, so the tests look a card up again
    // after moving rather than keep the pointer.
    TDiaryCard* Card(const QDate& d) { return frame->GrMeisai()->CardOf(d); }
    // The picture is for looking at; no test compares it.
    void Shoot(const QString& name)
    {
        frame->grab().save(QDir(zk::test::outputFolder()).filePath(name));
    }

    // Members are destroyed in reverse order of declaration: the frame, then the environment, then
    // this. Keep that order, which is also the one TearDown uses.
    std::unique_ptr<TComMod> com;
    std::unique_ptr<DiaryTestEnvironment> env;
    std::unique_ptr<TFrameDiary> frame;
    QStringList jumps;
};

TEST_F(FrameDiaryTest, TheMonthShowsWholeWeeksOfCardsSevenToARow)
{
    // May 5th gets only a SCHEDULE row and May 6th only a DIARY row, so each card shows that one
    // table is enough to fill its part. Both go in before Open, which loads the month.
    sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES ('2025-05-05', 'こどもの日', '柏餅', 0, False, 'x', '2025-05-01 10:00:00')"));
    QByteArray img, thumb;
    bool shrunk = false;
    MakeImageAndThumbnail(diaryTestJpeg(320, 240), 800, img, thumb, shrunk);
    sql(QStringLiteral("INSERT INTO DIARY (RECDATE, RICHMEMO, PLAINMEMO, IMAGE, THUMBNAIL, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES ('2025-05-06', :R, '海へ行った', :I, :T, False, 'x', '2025-05-01 10:00:00')"),
        {{"R", [] {
              // The RTF comes from the program's own writer and holds the same text as PLAINMEMO.
              // The card's rich text is checked against it below.
              QTextDocument d;
              d.setPlainText(QStringLiteral("海へ行った"));
              return zk::rtf::WriteRtf(d);
          }()},
         {"I", img},
         {"T", thumb}});
    TFrameDiary& f = Open();
    EXPECT_EQ(f.FrameKind(), 8);
    EXPECT_EQ(f.LbYearMonth()->text(), QStringLiteral("日記と予定表　2025年 5月"));
    // May 2025 runs from a Thursday to a Saturday. Whether weeks begin on Sunday or Monday, whole
    // weeks around it make 5 rows, hence 35 cards, and the first card falls in April.
    EXPECT_EQ(f.WeekCount(), 5);
    const auto& cards = f.GrMeisai()->Cards();
    // ASSERT rather than EXPECT, because the lines below index into the cards.
    ASSERT_EQ(cards.size(), 35u);
    // Cards 0 to 6 share one top edge. Card 7 begins the second row, lower down and directly under
    // card 0.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(cards[i]->y(), cards[0]->y());
    EXPECT_GT(cards[7]->y(), cards[0]->y());
    EXPECT_EQ(cards[7]->x(), cards[0]->x());
    // A card is two pixels wider than the width worked out from the grid's width.
    EXPECT_EQ(cards[0]->width() - 2, DiaryMonthCardWidth(f.GrMeisai()->width()));
    // Days outside the month are blank and cannot be opened.
    EXPECT_TRUE(cards[0]->Placeholder());
    EXPECT_TRUE(cards[0]->Header->text().isEmpty());
    EXPECT_EQ(Card(QDate(2025, 5, 5))->Header->text(), QStringLiteral("5"));
    EXPECT_EQ(Card(QDate(2025, 5, 5))->Title->text(), QStringLiteral("こどもの日"));
    EXPECT_EQ(Card(QDate(2025, 5, 5))->Memo->text(), QStringLiteral("柏餅"));
    EXPECT_EQ(Card(QDate(2025, 5, 6))->Rich->toPlainText(), QStringLiteral("海へ行った"));
    EXPECT_FALSE(Card(QDate(2025, 5, 6))->Thumb->pixmap().isNull());
    // The day totals show once asked for.
    f.GrMeisai()->SetVisibleRows({true, true, true}, false);
    // This total comes from the entries already in the fixture's book, not from the rows inserted
    // above, and is shown with a thousands separator.
    EXPECT_EQ(Card(QDate(2025, 5, 10))->Kari->text(), QStringLiteral("3,000"));
    // Puts an edited title into the picture taken next. It is neither saved nor checked here.
    Card(QDate(2025, 5, 14))->Title->setText(QStringLiteral("歯医者"));
    Shoot(QStringLiteral("diary-month.png"));
}

TEST_F(FrameDiaryTest, AnEventTypedIntoACardIsSavedWhenTheUserMovesOn)
{
    TFrameDiary& f = Open();
    TDiaryCard* card = Card(QDate(2025, 5, 14));
    card->Title->setFocus();
    // Eleven characters are typed and the field stops at ten, so the last one, 字, is lost. The
    // saved value checked below is the same ten characters.
    diaryTestType(card->Title, QStringLiteral("歯医者のよやく十一文字"));
    EXPECT_EQ(card->Title->text().size(), 10);  // the column's length
    QTest::keyClick(card->Title, Qt::Key_Return);
    // After Return the change is still only pending; it is the move to another day that writes it.
    EXPECT_TRUE(f.IsModified());
    // Another day: the row left is saved.
    f.GoToDate(QDate(2025, 5, 15));
    EXPECT_EQ(f.CurrentDate(), QDate(2025, 5, 15));
    EXPECT_FALSE(f.IsModified());
    EXPECT_EQ(DayValue("SCHEDULE", "TITLE", QDate(2025, 5, 14)), QVariant(QStringLiteral("歯医者のよやく十一文")));
    // An event alone writes to SCHEDULE and does not create an empty DIARY row for the day.
    EXPECT_EQ(DayRows("DIARY", QDate(2025, 5, 14)), 0);
}

// One move and its result. Where handled is false the target day is left empty, as the test then
// expects the screen to stay on the starting day.
struct MoveCase {
    const char* name;
    QDate from;
    int key;  // an arrow, or 10 + a pager step
    QDate to;
    bool handled;
};

class FrameDiaryMove : public FrameDiaryTest, public ::testing::WithParamInterface<MoveCase> {};

TEST_P(FrameDiaryMove, GoesToTheDayAndItsMonth)
{
    const MoveCase& c = GetParam();
    TFrameDiary& f = Open(c.from);
    // PagerClick gives no result, so the value stays true for the pager cases and their table
    // entries say true as well.
    bool handled = true;
    // Qt's arrow key codes are far above 20, so a smaller number means a pager step: 11 gives +1,
    // the next month; 8 gives -2, the previous year; 12 gives +2, the next year.
    if (c.key < 20) f.PagerClick(c.key - 10);
    else handled = f.GRVMeisaiKeyDown(c.key);
    EXPECT_EQ(handled, c.handled);
    // A move out of the month may leave its reload for idle time. Running the idle work here
    // brings the list up to date before it is checked.
    f.DoIdle();
    // An arrow inside the month is reported as not handled and changes nothing at this level. The
    // card itself moves the focus then, as the next test shows.
    const QDate expect = c.handled ? c.to : c.from;
    EXPECT_EQ(f.CurrentDate(), expect);
    // The list, the picker, the month and its first day all have to agree with the current date
    // after any move.
    EXPECT_EQ(f.List().CurrentDay(), expect);
    EXPECT_EQ(f.DTPicker()->date(), expect);
    EXPECT_EQ(f.Month(), expect.month());
    EXPECT_EQ(f.StartDate(), QDate(expect.year(), expect.month(), 1));
}

// Left and right step one day, up and down seven: May 27th plus 7 is June 3rd, May 3rd less 7 is
// April 26th. A step by month keeps the day where it can and otherwise takes the month's last one,
// so January 31st goes to February 28th.
INSTANTIATE_TEST_SUITE_P(
    Cases, FrameDiaryMove,
    ::testing::Values(MoveCase{"LeftFromTheFirst", QDate(2025, 5, 1), Qt::Key_Left, QDate(2025, 4, 30), true},
                      MoveCase{"LeftInsideTheMonth", QDate(2025, 5, 2), Qt::Key_Left, {}, false},
                      MoveCase{"RightFromTheLast", QDate(2025, 5, 31), Qt::Key_Right, QDate(2025, 6, 1), true},
                      MoveCase{"UpOutOfTheMonth", QDate(2025, 5, 3), Qt::Key_Up, QDate(2025, 4, 26), true},
                      MoveCase{"DownOutOfTheMonth", QDate(2025, 5, 27), Qt::Key_Down, QDate(2025, 6, 3), true},
                      MoveCase{"DownInsideTheMonth", QDate(2025, 5, 14), Qt::Key_Down, {}, false},
                      MoveCase{"NextMonth", QDate(2025, 1, 31), 11, QDate(2025, 2, 28), true},
                      MoveCase{"PreviousYear", QDate(2025, 5, 14), 8, QDate(2024, 5, 14), true},
                      MoveCase{"NextYear", QDate(2025, 5, 14), 12, QDate(2026, 5, 14), true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameDiaryTest, TheLeftArrowOnTheFirstsCardShowsThePreviousMonth)
{
    TFrameDiary& f = Open(QDate(2025, 5, 1));
    TDiaryCard* card = Card(QDate(2025, 5, 1));
    card->setFocus();
    // The key goes to the card, not to the screen, so this covers the way from the card's key
    // handling up to the change of month. The checks follow without a DoIdle call.
    QTest::keyClick(card, Qt::Key_Left);
    EXPECT_EQ(f.Month(), 4);
    EXPECT_EQ(f.List().CurrentDay(), QDate(2025, 4, 30));
    EXPECT_EQ(f.LbYearMonth()->text(), QStringLiteral("日記と予定表　2025年 4月"));
    // Inside the month the arrow moves the focus to the neighbouring card.
    Card(QDate(2025, 4, 30))->setFocus();
    QTest::keyClick(Card(QDate(2025, 4, 30)), Qt::Key_Up);
    // One row up is seven days back: April 30th to April 23rd, still inside April.
    EXPECT_EQ(f.List().CurrentDay(), QDate(2025, 4, 23));
}

TEST_F(FrameDiaryTest, ThePickerTakesOnlyDatesAndAPickOutsideTheMonthReloadsOnceAtIdle)
{
    TFrameDiary& f = Open();
    // No text, no date at all, a thirteenth month and a February 30th. Both the validator and the
    // setter have to refuse each one, and the current date must stay as it was.
    for (const char* bad : {"", "abc", "2025/13/01", "2025/02/30"}) {
        EXPECT_FALSE(TFrameDiary::DTPickerPropertiesValidate(QString::fromUtf8(bad))) << bad;
        EXPECT_FALSE(f.SetPickerText(QString::fromUtf8(bad)));
    }
    EXPECT_EQ(f.CurrentDate(), QDate(2025, 5, 14));
    // Taken after opening, so that only the loads caused by the picks below are counted.
    const int loads = f.List().LoadCount();
    // Two picks in one pass of the event loop make one reload.
    f.DTPicker()->setDate(QDate(2025, 7, 3));
    f.DTPicker()->setDate(QDate(2025, 8, 9));
    // Right after the picks nothing has been loaded; the reload is only noted and waits for idle
    // time.
    EXPECT_TRUE(f.NeedReload());
    EXPECT_TRUE(f.IdlePending());
    // Waits for the event loop to do the reload instead of calling DoIdle, which proves that the
    // pick scheduled it. The later pick, August 9th, is the day loaded.
    ASSERT_TRUE(zk::test::SpinUntil([&] { return !f.NeedReload(); }, 5000));
    EXPECT_EQ(f.List().LoadCount(), loads + 1);
    EXPECT_EQ(f.List().CurrentDay(), QDate(2025, 8, 9));
    // A typed date is accepted without leading zeros, and here the list is on the new day as soon
    // as the call returns.
    EXPECT_TRUE(f.SetPickerText(QStringLiteral("2025/6/3")));
    EXPECT_EQ(f.List().CurrentDay(), QDate(2025, 6, 3));
}

TEST_F(FrameDiaryTest, ALockedDayIsReadOnlyAndAPlaceholderDayIsNotOpened)
{
    // Set before the screen opens. May 8th lies before the lock date and is read-only; May 11th
    // lies after it and can be edited.
    CommonState().SetMainLockDate(QDate(2025, 5, 10));
    TFrameDiary& f = Open(QDate(2025, 5, 8));
    EXPECT_TRUE(f.DiaryListClt().ReadOnly());
    EXPECT_TRUE(Card(QDate(2025, 5, 8))->Title->isReadOnly());
    EXPECT_TRUE(Card(QDate(2025, 5, 8))->Rich->isReadOnly());
    f.GoToDate(QDate(2025, 5, 11));
    EXPECT_FALSE(f.DiaryListClt().ReadOnly());
    EXPECT_FALSE(Card(QDate(2025, 5, 11))->Title->isReadOnly());
    int opened = 0;
    // The hook receives the edit window, checks it and returns at once, so the test does not wait
    // for a user. The counter shows how often a window was really opened.
    f.OnShowDiaryEdit = [&](TFormDiaryEdit& e) {
        ++opened;
        EXPECT_FALSE(e.Locked());
        return 0;
    };
    f.ActEditWindowExecute();
    f.GoToDate(QDate(2025, 5, 8));
    // A locked day still opens for reading. The save button is disabled, and SaveDay refuses too
    // when it is called directly.
    f.OnShowDiaryEdit = [&](TFormDiaryEdit& e) {
        ++opened;
        EXPECT_TRUE(e.Locked());
        EXPECT_FALSE(e.BtnSave()->isEnabled());
        EXPECT_FALSE(e.SaveDay());
        return 0;
    };
    f.ActEditWindowExecute();
    EXPECT_EQ(opened, 2);
    // A placeholder row: April 30th in May's calendar.
    ASSERT_TRUE(f.List().LocateDay(QDate(2025, 4, 30)));
    f.ActEditWindowExecute();
    // Still 2: the action did nothing on the placeholder row.
    EXPECT_EQ(opened, 2);
}

// The picture window opened from one day follows the day selected next: it
// shows that day's picture and lock, and "削除" takes that day's picture,
// never the one of the day it was opened on.
TEST_F(FrameDiaryTest, ThePictureWindowFollowsTheSelectedDay)
{
    QByteArray blue, blueThumb, red, redThumb;
    bool shrunk = false;
    MakeImageAndThumbnail(diaryTestJpeg(320, 240), 800, blue, blueThumb, shrunk);
    // Another colour and another size than the first picture, so the two byte arrays cannot be
    // equal by chance.
    MakeImageAndThumbnail(diaryTestJpeg(200, 100, QColor(200, 30, 30)), 800, red, redThumb, shrunk);
    for (const auto& [day, img, thumb] : {std::tuple{"2025-05-06", blue, blueThumb}, std::tuple{"2025-05-12", red, redThumb}})
        sql(QStringLiteral("INSERT INTO DIARY (RECDATE, IMAGE, THUMBNAIL, DELETED, UPDATEUSER, UPDATETIME)"
                           " VALUES (:D, :I, :T, False, 'x', '2025-05-01 10:00:00')"),
            {{"D", QDate::fromString(QString::fromLatin1(day), Qt::ISODate)}, {"I", img}, {"T", thumb}});
    // Locks May 6th and leaves the 12th and the 14th open. The test visits all three with the same
    // window.
    CommonState().SetMainLockDate(QDate(2025, 5, 8));
    TFrameDiary& f = Open(QDate(2025, 5, 12));
    QTest::mouseDClick(Card(QDate(2025, 5, 12))->Thumb, Qt::LeftButton);
    TFormPopupImage* popup = f.PopupImage();
    ASSERT_TRUE(popup && popup->isVisible());
    EXPECT_EQ(popup->Data(), red);
    EXPECT_TRUE(popup->Act(QStringLiteral("ActDelete"))->isEnabled());
    // A locked day with a picture: its picture, and nothing to do with it.
    QTest::mouseClick(Card(QDate(2025, 5, 6)), Qt::LeftButton, {}, QPoint(4, 4));
    // ASSERT, because the checks on the window mean nothing if the click did not select the day.
    ASSERT_EQ(f.CurrentDate(), QDate(2025, 5, 6));
    EXPECT_EQ(popup->Day(), QDate(2025, 5, 6));
    EXPECT_EQ(popup->Data(), blue);
    EXPECT_FALSE(popup->Act(QStringLiteral("ActDelete"))->isEnabled());
    EXPECT_FALSE(popup->Act(QStringLiteral("ActLoad"))->isEnabled());
    // An open day without one: an empty window whose "削除" asks nothing.
    QTest::mouseClick(Card(QDate(2025, 5, 14)), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_EQ(f.CurrentDate(), QDate(2025, 5, 14));
    EXPECT_TRUE(popup->Data().isEmpty());
    EXPECT_TRUE(popup->Act(QStringLiteral("ActDelete"))->isEnabled());
    // Back to the red day; its picture goes, the others stay.
    QTest::mouseClick(Card(QDate(2025, 5, 12)), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(popup->Data(), red);
    prompt.answers = {zk::MsgButton::Yes};
    popup->Act(QStringLiteral("ActDelete"))->trigger();
    // Comparing the whole list shows that this was the only question asked in the test up to here.
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("表示中の画像を削除します。\r\nよろしいですか？")});
    popup->close();
    // Deleting changes the day on the screen; the book is checked only after this save. The other
    // picture must still have its original bytes, and May 14th, which was only looked at, must
    // have no row.
    ASSERT_TRUE(f.SaveDiary());
    EXPECT_EQ(DayValue("DIARY", "IMAGE", QDate(2025, 5, 12)), QVariant(QStringLiteral("<NULL>")));
    EXPECT_EQ(DayValue("DIARY", "IMAGE", QDate(2025, 5, 6)).toByteArray(), blue);
    EXPECT_EQ(DayRows("DIARY", QDate(2025, 5, 14)), 0);
}

TEST_F(FrameDiaryTest, DoubleClicksOnTheTotalsJumpToTheEntryScreens)
{
    TFrameDiary& f = Open();
    f.CellDoubleClick(QDate(2025, 5, 10), QStringLiteral("KARIGAKU"));
    f.CellDoubleClick(QDate(2025, 5, 25), QStringLiteral("KASIGAKU"));
    f.CellDoubleClick(QDate(2025, 4, 30), QStringLiteral("KARIGAKU"));  // placeholder: nothing
    // KARIGAKU gives kind 2 and KASIGAKU kind 1. The double click on the placeholder day leaves no
    // third entry.
    EXPECT_EQ(jumps, (QStringList{QStringLiteral("2 2025-05-10"), QStringLiteral("1 2025-05-25")}));
}

// Both times are offsets from the screen's own refresh stamp, so the result does not depend on the
// clock or on how fast the test runs.
struct StaleCase {
    const char* name;
    int lastUpdate, lastDiary;  // seconds after the screen's refresh; 0: unset
    bool stale;
};

class FrameDiaryStale : public FrameDiaryTest, public ::testing::WithParamInterface<StaleCase> {};

TEST_P(FrameDiaryStale, OnlyDiaryChangesMakeTheScreenStale)
{
    const StaleCase& c = GetParam();
    TFrameDiary& f = Open();
    // Refreshes first, so that there is a valid stamp to count the offsets from.
    f.RefreshIfStale();
    const QDateTime stamp = f.RefreshStamp();
    ASSERT_TRUE(stamp.isValid());
    // An offset of 0 becomes an invalid date, meaning no update is known. In OtherScreensSave the
    // general time is a day newer but the diary time ten seconds older, and the screen is not
    // stale.
    dm.SetLastUpdateTime(c.lastUpdate ? stamp.addSecs(c.lastUpdate) : QDateTime());
    dm.SetLastDiaryUpdateTime(c.lastDiary ? stamp.addSecs(c.lastDiary) : QDateTime());
    EXPECT_EQ(f.IsStale(), c.stale);
}

INSTANTIATE_TEST_SUITE_P(Cases, FrameDiaryStale,
                         ::testing::Values(StaleCase{"OtherScreensSave", 86400, -10, false},
                                           StaleCase{"DiarySave", 0, 5, true},
                                           StaleCase{"DiaryOlder", 5, -5, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameDiaryTest, AFailedSaveKeepsTheScreenOnItsDayUntilCancelled)
{
    // The database itself refuses an insert with this one title, which makes the save fail at a
    // known place. Other titles pass.
    sql(QStringLiteral("CREATE TRIGGER T_DIARYTEST_REFUSE FOR SCHEDULE BEFORE INSERT AS BEGIN"
                       " IF (NEW.TITLE = 'だめ') THEN EXCEPTION E_UPDATE; END"));
    TFrameDiary& f = Open();
    diaryTestType(Card(QDate(2025, 5, 14))->Title, QStringLiteral("だめ"));
    EXPECT_FALSE(f.SaveDiary());
    // The failure is shown once. The same count is checked again after all the refused actions
    // below.
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(f.HasFailedUpdate());
    // Moving, reloading and the speed mode wait; nothing is shown again.
    f.GoToDate(QDate(2025, 5, 15));
    f.PagerClick(1);
    f.DoIdle();
    f.Reload();
    f.ActSpeedModeExecute();
    EXPECT_FALSE(f.SpeedMode());
    // Printing waits too: no preview of any print opens.
    int previews = 0;
    // The preview hooks are not members of the screen and outlive this test, while the lambdas
    // refer to a local counter. That is why both are cleared again below.
    TDiaryPrintPreview::ShowHook() = [&](TDiaryPrintPreview&) {
        ++previews;
        return 0;
    };
    DiaryReportShowHook() = [&](TFormLrpPreView&) {
        ++previews;
        return 0;
    };
    f.ActGridPrintExecute();
    f.ActENikkiPrintExecute();
    f.ActPrintExecute();
    TDiaryPrintPreview::ShowHook() = nullptr;
    DiaryReportShowHook() = nullptr;
    EXPECT_EQ(previews, 0);
    EXPECT_EQ(f.List().CurrentDay(), QDate(2025, 5, 14));
    EXPECT_EQ(f.CurrentDate(), QDate(2025, 5, 14));
    EXPECT_EQ(f.DTPicker()->date(), QDate(2025, 5, 14));
    EXPECT_EQ(prompt.asked.size(), 1);
    // The framework's leave question: No stays.
    prompt.answers = {zk::MsgButton::No};
    EXPECT_FALSE(f.CanLeave());
    EXPECT_EQ(prompt.asked.size(), 2);
    // "取消" drops the failed change; moving works again.
    prompt.answers = {zk::MsgButton::Yes};
    f.ActCancelExecute();
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("編集中のデータを取り消して良いですか？"));
    EXPECT_FALSE(f.HasFailedUpdate());
    // Cancelling clears the refused title from the card, and the move to June then goes through.
    // No SCHEDULE row was left behind.
    EXPECT_TRUE(Card(QDate(2025, 5, 14))->Title->text().isEmpty());
    f.GoToDate(QDate(2025, 6, 15));
    EXPECT_EQ(f.List().CurrentDay(), QDate(2025, 6, 15));
    EXPECT_EQ(DayRows("SCHEDULE", QDate(2025, 5, 14)), 0);
}

TEST_F(FrameDiaryTest, ADaySavedInAnotherProcessMakesTheScreenStale)
{
    TFrameDiary& f = Open();
    f.RefreshIfStale();
    // Left null on purpose. With both times cleared the screen is not stale, and any diary time
    // that arrives later differs from this value.
    const QDateTime before;
    dm.SetLastDiaryUpdateTime(before);
    dm.SetLastUpdateTime(QDateTime());
    ASSERT_FALSE(f.IsStale());
    QProcess child;
    // Starts this same test program as the writer defined above and hands it the path of the open
    // book.
    child.start(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("SaveDayElsewhere"), {file}));
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitCode(), 0) << child.readAllStandardError().toStdString();
    // waitForFinished blocks without running the event loop, so the data module gets its chance to
    // learn of the other process's save here.
    ASSERT_TRUE(zk::test::SpinUntil([&] { return dm.LastDiaryUpdateTime() != before; }, 10000));
    EXPECT_TRUE(f.IsStale());
    f.RefreshIfStale();
    EXPECT_EQ(Card(QDate(2025, 5, 2))->Title->text(), QStringLiteral("よそ"));
}

}  // namespace
