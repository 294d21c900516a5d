// The diary screen's presentation offscreen: the cell styles, the card
// sizes, the display items and the speed mode, the layout views and the
// switch between views, the format bar over a card's diary text, the
// wheel and the picture actions. Pictures of each look land in test-output.
#include "DiaryBookFixture.h"

#include "ComMod.h"
#include "DBIniFile.h"
#include "DataUtilityHoliday.h"
#include "DiaryCardView.h"
#include "DiaryLayoutView.h"
#include "DiaryRichToolbar.h"
#include "DiaryStyles.h"
#include "FormBase.h"
#include "FrameDiary.h"
#include "ProjectUtil.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFontComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QWheelEvent>

using namespace zk::diarytest;

namespace {

// ---------------------------------------------------------------- styles

struct StyleCase {
    const char* name;
    TDiaryCell cell;
    QDate day;
    // The flags are in the order in which ContentStyle takes them after the day. The table fills
    // them by position, so a swapped pair still compiles.
    bool placeholder, selected, focused, empty;
    const char* style;  // "" when the cell keeps its own
};

class DiaryContentStyle : public ::testing::TestWithParam<StyleCase> {
protected:
    // The colours by date depend on the holidays, so 8 March 2031, a Saturday, has to be one
    // before the first case runs.
    static void SetUpTestSuite() { AddHoliDay(QStringLiteral("試験の日"), hdPublic, QDate(2031, 3, 8)); }
};

TEST_P(DiaryContentStyle, FollowsDateTitleFocusAndValue)
{
    const StyleCase& c = GetParam();
    const TDiaryStyles styles;
    const TDiaryStyle* s = styles.ContentStyle(c.cell, {c.day, c.placeholder, c.selected, c.focused, c.empty});
    // A cell that keeps its own style comes back as a null pointer; the null QString made of it
    // equals the empty name in the table.
    EXPECT_EQ(s ? s->Name : QString(), QLatin1String(c.style));
}

// The 1st and the 8th are both Saturdays but only the 8th is a holiday, so the table can show that
// red takes precedence over blue.
const QDate kSun(2031, 3, 2), kMon(2031, 3, 3), kSat(2031, 3, 1), kHolidaySat(2031, 3, 8);

// Headers and thumbs take the day's colour, with a selected variant. A title takes the Back style
// when filled and the Silver one when empty, except that an empty title counts as being typed when
// its card is selected and it has the focus; focus alone leaves it silver. Empty memo, text and
// amount cells are silver, with cxSelectedSliver on a selected card, while a filled cell or the
// focused editor keeps its own. Placeholders keep their own throughout. Names are compared as
// spelled, Sliver included.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiaryContentStyle,
    ::testing::Values(
        StyleCase{"SundayHeaderRed", TDiaryCell::Header, kSun, false, false, false, false, "cxsRed"},
        StyleCase{"SundayHeaderSelected", TDiaryCell::Header, kSun, false, true, false, false, "cxsRedSelected"},
        StyleCase{"SaturdayHeaderBlue", TDiaryCell::Header, kSat, false, false, false, false, "cxsBlue"},
        StyleCase{"SaturdayThumbSelected", TDiaryCell::Thumb, kSat, false, true, false, false, "cxsBlueSelected"},
        StyleCase{"HolidayOnSaturdayRed", TDiaryCell::Header, kHolidaySat, false, false, false, false, "cxsRed"},
        StyleCase{"WeekdayBlack", TDiaryCell::Header, kMon, false, false, false, false, "cxsBlack"},
        StyleCase{"PlaceholderKeepsOwn", TDiaryCell::Header, kSun, true, false, false, true, ""},
        StyleCase{"PlaceholderMemoKeepsOwn", TDiaryCell::Memo, kMon, true, false, false, true, ""},
        StyleCase{"EmptyTitleSilver", TDiaryCell::Title, kMon, false, false, false, true, "cxsBlackSilver"},
        StyleCase{"EmptyTitleOnHolidaySilverRed", TDiaryCell::Title, kHolidaySat, false, false, false, true, "cxsRedSilver"},
        StyleCase{"FilledTitleStandsOut", TDiaryCell::Title, kSun, false, false, false, false, "cxsRedBack"},
        StyleCase{"FilledSaturdayTitle", TDiaryCell::Title, kSat, false, true, false, false, "cxsBlueBack"},
        StyleCase{"EmptyTitleBeingTyped", TDiaryCell::Title, kMon, false, true, true, true, "cxsBlackBack"},
        StyleCase{"EmptyTitleFocusedElsewhere", TDiaryCell::Title, kMon, false, false, true, true, "cxsBlackSilver"},
        StyleCase{"EmptyMemo", TDiaryCell::Memo, kMon, false, false, false, true, "cxsSilverFont"},
        StyleCase{"EmptyMemoFocusedCard", TDiaryCell::Memo, kMon, false, true, false, true, "cxSelectedSliver"},
        StyleCase{"FilledMemoOwn", TDiaryCell::Memo, kMon, false, true, false, false, ""},
        StyleCase{"EmptyDiaryFocusedCard", TDiaryCell::Rich, kMon, false, true, false, true, "cxSelectedSliver"},
        StyleCase{"FocusedDiaryKeepsOwn", TDiaryCell::Rich, kMon, false, true, true, true, ""},
        StyleCase{"EmptyPlainText", TDiaryCell::Plain, kSun, false, false, false, true, "cxsSilverFont"},
        StyleCase{"EmptyExpense", TDiaryCell::Kari, kMon, false, false, false, true, "cxsSilverFont"},
        StyleCase{"IncomeWithAmount", TDiaryCell::Kasi, kMon, false, false, false, false, "", }),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiaryStyles, DateColoursAndTheGroundFollowTheLook)
{
    // Added here as well, because this suite can be run alone, and then the SetUpTestSuite of
    // DiaryContentStyle never runs.
    AddHoliDay(QStringLiteral("試験の日"), hdPublic, QDate(2031, 3, 8));
    TDiaryStyles s;
    EXPECT_GT(s.Date[dcRed].Text.red(), 150);
    EXPECT_LT(s.Date[dcRed].Text.blue(), 50);
    EXPECT_GT(s.Date[dcBlue].Text.blue(), 150);
    EXPECT_NE(s.DateBack[dcBlack].Back, s.Date[dcBlack].Back);  // a day with an event stands out
    EXPECT_EQ(s.LayoutDateColour(kHolidaySat), s.LayoutRed);
    EXPECT_EQ(s.LayoutDateColour(kSat), s.LayoutBlue);
    EXPECT_FALSE(s.LayoutDateColour(kMon).isValid());
    EXPECT_EQ(s.DefaultBack.Back, QColor(0xFD, 0xFC, 0xF9));
    TSkinInfo skin;
    skin.HasPainter = true;
    // The skin's colour has red in its low byte, as in a Windows COLORREF, so 0x00112233 becomes
    // red 0x33, green 0x22 and blue 0x11.
    skin.ContentColor = 0x00112233;
    s.SkinChanged(skin);
    EXPECT_EQ(s.DefaultBack.Back, QColor(0x33, 0x22, 0x11));
    EXPECT_EQ(s.SilverFont.Back, QColor(0x33, 0x22, 0x11));
    // Without a painter the content colour is ignored, though it is still set in skin, and the
    // ground returns to its default.
    skin.HasPainter = false;
    s.SkinChanged(skin);
    EXPECT_EQ(s.SilverFont.Back, QColor(0xFD, 0xFC, 0xF9));
}

// ---------------------------------------------------------------- sizes

struct SizeCase {
    const char* name;
    TDiaryRange range;
    // viewWidth and indent go into the card width, clientWidth into the radius and clientHeight
    // into the root height.
    int viewWidth, indent, clientWidth, clientHeight;
    int cardWidth, rootHeight, radius;
};

class DiaryCardSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DiaryCardSizes, FromTheViewSize)
{
    const SizeCase& c = GetParam();
    const TDiaryCardSizes s = CalcCardWidth(c.range, c.viewWidth, c.indent, c.clientWidth, c.clientHeight);
    EXPECT_EQ(s.CardWidth, c.cardWidth);
    EXPECT_EQ(s.RootGroupHeight, c.rootHeight);
    EXPECT_EQ(s.CarouselRadius, c.radius);
}

// A month card is a seventh of the view, less 2 and less the indent on both sides: 714 / 7 = 102
// gives 100, or 94 with an indent of 3, and 720 / 7 rounds down to 102 too. A week card takes a
// third, 238 - 2 - 6 = 230, and a day card the full width whatever the indent. The root height is
// nine tenths of the client height, 599 giving 539; the radius is seven twentieths of the client
// width, 721 giving 252.
INSTANTIATE_TEST_SUITE_P(Cases, DiaryCardSizes,
                         ::testing::Values(SizeCase{"Month", drMonth, 714, 0, 714, 600, 100, 540, 249},
                                           SizeCase{"MonthRoundsDown", drMonth, 720, 0, 721, 599, 100, 539, 252},
                                           SizeCase{"MonthWithIndent", drMonth, 714, 3, 714, 600, 94, 540, 249},
                                           SizeCase{"Week", drWeek, 714, 3, 714, 600, 230, 540, 249},
                                           SizeCase{"Day", drDay, 714, 3, 20, 19, 714, 17, 7}),
                         [](const auto& info) { return std::string(info.param.name); });

struct TextRowCase {
    const char* name;
    TDiaryVisibleRows rows;
    // False when the memo itself gets the remaining height: its row is then not taken off, even
    // with rows.Memo set.
    bool withMemo;
    int height;
};

class DiaryTextRowHeight : public ::testing::TestWithParam<TextRowCase> {};

TEST_P(DiaryTextRowHeight, ShrinksForTheRowsShown)
{
    // 602 high, five weeks: 120 a card; header 20, memo 22, amounts 19.
    const TextRowCase& c = GetParam();
    EXPECT_EQ(DiaryMonthTextHeight(602, 5, {20, 22, 19}, c.rows, c.withMemo), c.height);
}

// The header leaves 100 of the 120 and 3 more go off, which gives 97 for the diary alone. The memo
// row takes 22 of that, leaving 75, and the amounts row 19, leaving 56 with both or 78 without the
// memo. When the memo takes the rest, its own 22 stay in: 97, or 78 with the amounts.
INSTANTIATE_TEST_SUITE_P(Cases, DiaryTextRowHeight,
                         ::testing::Values(TextRowCase{"DiaryAlone", {false, true, false}, true, 97},
                                           TextRowCase{"WithMemo", {true, true, false}, true, 75},
                                           TextRowCase{"WithMemoAndAmounts", {true, true, true}, true, 56},
                                           TextRowCase{"WithAmounts", {false, true, true}, true, 78},
                                           TextRowCase{"MemoAloneTakesTheRest", {true, false, false}, false, 97},
                                           TextRowCase{"MemoAloneWithAmounts", {true, false, true}, false, 78}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- the screen

QByteArray viewsJpeg(int w, int h, QColor colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return bytes;
}

QByteArray viewsRtf(const QString& text)
{
    QTextDocument d;
    d.setPlainText(text);
    return zk::rtf::WriteRtf(d);
}

// Stands in for the main window: connected, open, the last update time taken from the data module,
// and no action behind the other calls. It holds dm by reference and is registered by raw pointer,
// so TearDown unregisters it before destroying it.
class ViewsEnvironment : public IFrameEnvironment {
public:
    explicit ViewsEnvironment(TDatMod& dm) : m_dm(dm) {}
    bool DataModuleConnected() const override { return true; }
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

class DiaryViewsTest : public DiaryBookFixture {
protected:
    void SetUp() override
    {
        DiaryBookFixture::SetUp();
        if (HasFatalFailure()) return;
        com = std::make_unique<TComMod>(TCommonForm::FormSettings());
        env = std::make_unique<ViewsEnvironment>(dm);
        SetFrameEnvironment(env.get());
        // The setting is stored outside the frame, so a test that ended in speed mode would hand
        // it on to the next; it is reset before a frame is built.
        TCommonForm::FormSettings().WriteBool(QStringLiteral("FrameDiary"), QStringLiteral("DiarySpeedMode"), false);
        // 3 May 2025 is a Saturday, the 5th a Monday and the 6th a Tuesday, so red can't come from
        // the weekday on any of them.
        AddHoliDay(QStringLiteral("憲法記念日"), hdPublic, QDate(2025, 5, 3));
        AddHoliDay(QStringLiteral("こどもの日"), hdPublic, QDate(2025, 5, 5));
        AddHoliDay(QStringLiteral("振替休日"), hdPublic, QDate(2025, 5, 6));
    }
    void TearDown() override
    {
        frame.reset();
        SetFrameEnvironment(nullptr);
        env.reset();
        com.reset();
        DiaryBookFixture::TearDown();
    }
    // An empty memo is stored as NULL, not as an empty string.
    void Event(const QDate& d, const QString& title, const QString& memo = {})
    {
        sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                           " VALUES (:D, :T, :M, 0, False, 'x', '2025-05-01 10:00:00')"),
            {{"D", d}, {"T", title}, {"M", memo.isEmpty() ? QVariant() : QVariant(memo)}});
    }
    // Writes a diary row whose rich and plain columns hold the same text, so that the normal and
    // the speed mode both have it to show. The default QColor is invalid and means no picture:
    // IMAGE and THUMBNAIL then both go in as NULL.
    void Page(const QDate& d, const QString& text, QColor picture = {})
    {
        QByteArray img, thumb;
        bool shrunk = false;
        if (picture.isValid()) MakeImageAndThumbnail(viewsJpeg(320, 240, picture), 800, img, thumb, shrunk);
        sql(QStringLiteral("INSERT INTO DIARY (RECDATE, RICHMEMO, PLAINMEMO, IMAGE, THUMBNAIL, DELETED, UPDATEUSER,"
                           " UPDATETIME) VALUES (:D, :R, :P, :I, :T, False, 'x', '2025-05-01 10:00:00')"),
            {{"D", d}, {"R", viewsRtf(text)}, {"P", text}, {"I", img.isEmpty() ? QVariant() : QVariant(img)},
             {"T", thumb.isEmpty() ? QVariant() : QVariant(thumb)}});
    }
    // Takes a new frame through creation, first show and the jump to the day, in that order. The
    // window must also become active, because setFocus in an inactive window doesn't give the
    // focus yet and the focus tests would find no editor. The wait is checked with EXPECT, since
    // ASSERT can't be used in a function that returns a value.
    TFrameDiary& Open(const QDate& day = QDate(2025, 5, 14))
    {
        frame.reset(new TFrameDiary(dm, nullptr, false));
        frame->CreateForm();
        frame->FirstShowInit();
        frame->resize(1100, 760);
        frame->show();
        frame->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(frame.get()));
        frame->AfterFirstShow();
        frame->GoToDate(day);
        zk::test::Spin(20);
        return *frame;
    }
    // Look a card up again after a change of view: a layout view empties the calendar's cards, so
    // a pointer taken before it must not be used after.
    TDiaryCard* Card(const QDate& d) { return frame->GrMeisai()->CardOf(d); }
    void Focus(QWidget* w)
    {
        w->setFocus(Qt::MouseFocusReason);
        // Lets the handlers of the focus change run before the caller checks the day, the bar or
        // the actions.
        QApplication::processEvents();
    }
    // A size typed into the bar's size box and confirmed.
    static void PickSize(TDiaryRichToolbar* bar, const QString& size)
    {
        // Setting the text alone doesn't confirm the entry; the Return key does, as when the size
        // is typed by hand.
        bar->CmbFontSize->lineEdit()->setText(size);
        QTest::keyClick(bar->CmbFontSize->lineEdit(), Qt::Key_Return);
    }
    void Shoot(const QString& name)
    {
        QApplication::processEvents();
        frame->grab().save(QDir(zk::test::outputFolder()).filePath(name));
    }

    std::unique_ptr<TComMod> com;
    std::unique_ptr<ViewsEnvironment> env;
    std::unique_ptr<TFrameDiary> frame;
};

TEST_F(DiaryViewsTest, TheMonthIsAColouredCalendar)
{
    Event(QDate(2025, 5, 5), QStringLiteral("こどもの日"), QStringLiteral("柏餅"));
    Event(QDate(2025, 5, 10), QStringLiteral("買い物"));
    Event(QDate(2025, 5, 14), QStringLiteral("歯医者"), QStringLiteral("10時"));
    Page(QDate(2025, 5, 6), QStringLiteral("海へ行った"), QColor(40, 120, 200));
    Page(QDate(2025, 5, 14), QStringLiteral("歯が痛い"), QColor(200, 80, 40));
    Page(QDate(2025, 5, 21), QStringLiteral("雨"));
    TFrameDiary& f = Open();
    // The expected colours are read from the view's own styles, so this test checks which style a
    // cell gets, not the shade; DiaryStyles checks the colours themselves.
    TDiaryStyles& st = f.GrMeisai()->Styles();
    const auto text = [](QWidget* w) { return w->palette().color(QPalette::WindowText); };
    EXPECT_EQ(text(Card(QDate(2025, 5, 4))->Header), st.Date[dcRed].Text);       // Sunday
    EXPECT_EQ(text(Card(QDate(2025, 5, 3))->Header), st.Date[dcRed].Text);       // holiday on a Saturday
    EXPECT_EQ(text(Card(QDate(2025, 5, 10))->Header), st.Date[dcBlue].Text);     // Saturday
    EXPECT_EQ(text(Card(QDate(2025, 5, 7))->Header), st.Date[dcBlack].Text);
    // Days with an event stand out; empty titles are silver.
    EXPECT_EQ(Card(QDate(2025, 5, 10))->Title->palette().color(QPalette::Base), st.DateBack[dcBlue].Back);
    EXPECT_EQ(Card(QDate(2025, 5, 7))->Title->palette().color(QPalette::PlaceholderText), st.DateSilver[dcBlack].Text);
    EXPECT_EQ(Card(QDate(2025, 5, 7))->Memo->palette().color(QPalette::Base), st.SilverFont.Back);
    // The focused card's empty cells take the selected silver.
    EXPECT_EQ(Card(QDate(2025, 5, 14))->Kari->palette().color(QPalette::Base), st.SelectedSilver.Back);
    // Placeholders are only the ground.
    TDiaryCard* ph = f.GrMeisai()->Cards().front();
    // The grid starts on Sunday 27 April, four days before the month, so the first card is a
    // placeholder.
    ASSERT_TRUE(ph->Placeholder());
    EXPECT_EQ(ph->palette().color(QPalette::Window), st.DefaultBack.Back);
    EXPECT_EQ(ph->frameShape(), QFrame::NoFrame);
    f.ActDisplayItemExecute(TDiaryItem::Memo, true);
    f.ActDisplayItemExecute(TDiaryItem::SyuSi, true);
    TDiaryCard* c10 = Card(QDate(2025, 5, 10));
    EXPECT_FALSE(c10->KariCaption.isEmpty());
    EXPECT_LE(c10->KariCaption.right(), c10->Kari->geometry().left());
    // No row added by this test gives the amount; it comes with the fixture's book.
    EXPECT_EQ(c10->Kari->text(), QStringLiteral("3,000"));
    // A non-empty schedule memo is red.
    EXPECT_GT(Card(QDate(2025, 5, 5))->Memo->palette().color(QPalette::Text).red(), 150);
    // The screen's look: the ground follows the skin's content colour.
    TSkinInfo skin;
    skin.HasPainter = true;
    skin.ContentColor = 0x00F0F8FF;
    f.SkinChanged(skin);
    // 0x00F0F8FF read with red in the low byte. The card was taken before the change, so the new
    // look has to reach cards already built.
    EXPECT_EQ(ph->palette().color(QPalette::Window), QColor(0xFF, 0xF8, 0xF0));
    skin.HasPainter = false;
    f.SkinChanged(skin);
    Shoot(QStringLiteral("diary-calendar-colours.png"));
}

struct RowsCase {
    const char* name;
    TDiaryVisibleRows rows;
    int pointSize;
};

// Adds the parameter to the screen fixture through WithParamInterface, since TestWithParam would
// bring in a second ::testing::Test base.
class DiaryCardRows : public DiaryViewsTest, public ::testing::WithParamInterface<RowsCase> {};

TEST_P(DiaryCardRows, RowHeightsFollowTheVisibleRowsAndTheFont)
{
    const RowsCase& c = GetParam();
    TFrameDiary& f = Open();
    QFont font = f.GrMeisai()->font();
    font.setPointSize(c.pointSize);
    f.GrMeisai()->setFont(font);
    f.LoadDiary();
    // The diary has to come last. The frame keeps at least one of memo and diary on, and at first
    // only the diary is; in MemoOnlyLarge, switching it off before the memo is on would be
    // refused.
    for (auto [item, on] : {std::pair{TDiaryItem::Memo, c.rows.Memo}, std::pair{TDiaryItem::SyuSi, c.rows.SyuSi},
                            std::pair{TDiaryItem::Diary, c.rows.Diary}})
        f.ActDisplayItemExecute(item, on);
    ASSERT_EQ(f.DisplayRows().Memo, c.rows.Memo);
    ASSERT_EQ(f.DisplayRows().Diary, c.rows.Diary);
    TDiaryCardView* v = f.GrMeisai();
    const TDiaryRowHeights h = v->RowHeights();
    // A font height of 20 gives r = 22, so the header and amounts rows are 25 high and the memo
    // row 27.
    const int r = int(std::nearbyint(QFontMetrics(font).height() * 1.1));
    EXPECT_EQ(h.Header, r + 3);
    EXPECT_EQ(h.Memo, r + 5);
    EXPECT_EQ(h.SyuSi, r + 3);
    TDiaryCard* card = Card(QDate(2025, 5, 14));
    EXPECT_EQ(card->Title->height(), h.Header);
    const int text = DiaryMonthTextHeight(v->height(), f.WeekCount(), h, c.rows, true);
    if (c.rows.Diary) EXPECT_EQ(card->Rich->height(), text);
    // Without the diary the memo gets the remaining height, hence false as the last argument. The
    // memo editor is one pixel lower than its row, which the + 1 makes up for.
    if (c.rows.Memo && !c.rows.Diary)
        EXPECT_EQ(card->Memo->height() + 1, DiaryMonthTextHeight(v->height(), f.WeekCount(), h, c.rows, false));
    else if (c.rows.Memo) EXPECT_EQ(card->Memo->height() + 1, h.Memo);
    // The card widths of the month range.
    EXPECT_EQ(card->width() - 2, CalcCardWidth(drMonth, v->width(), 0, v->width(), v->height()).CardWidth);
}

INSTANTIATE_TEST_SUITE_P(Cases, DiaryCardRows,
                         ::testing::Values(RowsCase{"DiarySmall", {false, true, false}, 9},
                                           RowsCase{"AllSmall", {true, true, true}, 9},
                                           RowsCase{"AllLarge", {true, true, true}, 16},
                                           RowsCase{"MemoOnlyLarge", {true, false, true}, 16}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiaryViewsTest, OneOfEventAndDiaryStaysCheckedAndTheSpeedModeNeedsTheDiary)
{
    Event(QDate(2025, 5, 5), QStringLiteral("こどもの日"));
    Page(QDate(2025, 5, 6), QStringLiteral("海へ行った。波が高かった。"), QColor(40, 120, 200));
    Page(QDate(2025, 5, 14), QStringLiteral("歯が痛い"));
    TFrameDiary& f = Open();
    QAction* memo = f.Act(QStringLiteral("ActItemMemo"));
    QAction* diary = f.Act(QStringLiteral("ActItemDiary"));
    QAction* speed = f.Act(QStringLiteral("ActSpeedMode"));
    ASSERT_TRUE(memo && diary && speed);
    // Each step names an item and its wanted state, then what must hold afterwards. The steps
    // build on each other: switching the memo off is refused only because the step before left it
    // alone, so their order matters.
    const struct {
        TDiaryItem item;
        bool on;
        bool memo, diary, speedOffered;
    } steps[] = {
        {TDiaryItem::Diary, false, false, true, true},   // the last one stays
        {TDiaryItem::Memo, true, true, true, true},
        {TDiaryItem::Diary, false, true, false, false},  // no diary: no speed mode
        {TDiaryItem::Memo, false, true, false, false},   // the last one stays
        {TDiaryItem::Diary, true, true, true, true},
        {TDiaryItem::Thumb, false, true, true, true},
    };
    int i = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(i++);
        (s.item == TDiaryItem::Memo ? memo : s.item == TDiaryItem::Diary ? diary : f.Act(QStringLiteral("ActItemThumb")))
            ->setChecked(s.on);
        // The action already carries the new state, as after a click, and the command has to set
        // it back when it refuses: in the first step the diary is unchecked above and must be
        // checked again here.
        f.ActDisplayItemExecute(s.item, s.on);
        EXPECT_EQ(memo->isChecked(), s.memo);
        EXPECT_EQ(diary->isChecked(), s.diary);
        EXPECT_EQ(f.DisplayRows().Memo, s.memo);
        EXPECT_EQ(f.DisplayRows().Diary, s.diary);
        EXPECT_EQ(speed->isVisible(), s.speedOffered);
    }
    EXPECT_FALSE(Card(QDate(2025, 5, 14))->Thumb->isVisible());
    // The speed mode: plain text instead of rich, stored for the next time.
    f.ActSpeedModeExecute();
    EXPECT_TRUE(f.SpeedMode());
    // The default is the opposite of the expected value, so a missing entry can't pass. The read
    // at the end of the test uses true for the same reason.
    EXPECT_TRUE(TCommonForm::FormSettings().ReadBool(QStringLiteral("FrameDiary"), QStringLiteral("DiarySpeedMode"), false));
    EXPECT_TRUE(Card(QDate(2025, 5, 14))->Plain->isVisible());
    EXPECT_FALSE(Card(QDate(2025, 5, 14))->Rich->isVisible());
    Shoot(QStringLiteral("diary-speed-mode.png"));
    // Outside the calendar the items and the speed mode are neither shown nor applied.
    f.ActViewExecute(dvSingle);
    // The check mark goes while the mode itself stays on: SpeedMode is still true below, and the
    // calendar shows the mark again on return.
    EXPECT_FALSE(speed->isVisible());
    EXPECT_FALSE(speed->isChecked());
    EXPECT_FALSE(f.Act(QStringLiteral("ActDisplayItems"))->isVisible());
    f.ActSpeedModeExecute();
    f.ActDisplayItemExecute(TDiaryItem::Memo, false);
    EXPECT_TRUE(f.SpeedMode());
    EXPECT_TRUE(f.DisplayRows().Memo);
    f.ActViewExecute(dvCalendar);
    EXPECT_TRUE(speed->isChecked());
    f.ActSpeedModeExecute();
    EXPECT_FALSE(TCommonForm::FormSettings().ReadBool(QStringLiteral("FrameDiary"), QStringLiteral("DiarySpeedMode"), true));
}

TEST_F(DiaryViewsTest, TheSpeedModeWaitsForARefusedSave)
{
    // Makes the database refuse one title. The trigger covers only INSERT, so the test depends on
    // the 14th having no event row that could be updated instead, and E_UPDATE must already exist
    // in the book.
    sql(QStringLiteral("CREATE TRIGGER T_DIARYVIEWS_REFUSE FOR SCHEDULE BEFORE INSERT AS BEGIN"
                       " IF (NEW.TITLE = 'だめ') THEN EXCEPTION E_UPDATE; END"));
    TFrameDiary& f = Open();
    f.List().SetTitle(QStringLiteral("だめ"));
    // The switch saves the pending title first. The refusal stops it before the mode or its stored
    // setting changes, and one message appears.
    f.ActSpeedModeExecute();
    EXPECT_FALSE(f.SpeedMode());
    EXPECT_FALSE(TCommonForm::FormSettings().ReadBool(QStringLiteral("FrameDiary"), QStringLiteral("DiarySpeedMode"), false));
    EXPECT_EQ(prompt.asked.size(), 1);
}

struct ViewCase {
    const char* name;
    TDiaryView kind;
    TDiaryLayoutMode mode;
    const char* shot;
};

class DiaryViewSwitch : public DiaryViewsTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(DiaryViewSwitch, KeepsTheDayAndTheDiaryTextBound)
{
    const ViewCase& c = GetParam();
    Event(QDate(2025, 5, 3), QStringLiteral("憲法"));
    Event(QDate(2025, 5, 14), QStringLiteral("歯医者"), QStringLiteral("10時"));
    Page(QDate(2025, 5, 14), QStringLiteral("歯が痛い"), QColor(200, 80, 40));
    Page(QDate(2025, 5, 15), QStringLiteral("晴れ"), QColor(40, 160, 80));
    TFrameDiary& f = Open();
    f.ActViewExecute(c.kind);
    EXPECT_EQ(f.ViewKind(), c.kind);
    TDiaryLayoutView* lv = f.LayoutView();
    ASSERT_TRUE(lv->isVisible());
    EXPECT_EQ(lv->Mode(), c.mode);
    EXPECT_TRUE(f.GrMeisai()->Cards().empty());  // the calendar is unbound
    ASSERT_EQ(lv->Records().size(), 31u);        // the days of the range only
    EXPECT_EQ(lv->Records().front()->Day(), QDate(2025, 5, 1));
    EXPECT_EQ(f.CurrentDate(), QDate(2025, 5, 14));
    EXPECT_TRUE(f.RichBound());
    // The calendar's size stays the measure though it holds no cards now: nine tenths of its
    // height and seven twentieths of its width, the shares CalcCardWidth uses.
    EXPECT_EQ(lv->RootGroupHeight(), f.GrMeisai()->height() * 9 / 10);
    EXPECT_EQ(lv->CarouselRadius(), f.GrMeisai()->width() * 7 / 20);
    TDiaryRecordPanel* p = lv->RecordOf(QDate(2025, 5, 14));
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->isVisible());
    EXPECT_EQ(p->Rich->toPlainText(), QStringLiteral("歯が痛い"));
    EXPECT_EQ(p->Title->text(), QStringLiteral("歯医者"));
    EXPECT_EQ(p->Date->text(), QStringLiteral("2025/05/14 (水)"));
    EXPECT_EQ(lv->RecordOf(QDate(2025, 5, 3))->Date->palette().color(QPalette::WindowText),
              f.GrMeisai()->Styles().LayoutRed);
    EXPECT_FALSE(p->Image->IsEmpty());
    Shoot(QLatin1String(c.shot));
    // A new size gives the records their height again at idle.
    frame->resize(900, 640);
    // The resize is handled first, because DoIdle works from the new size of the widgets.
    QApplication::processEvents();
    f.DoIdle();
    EXPECT_EQ(lv->RootGroupHeight(), f.GrMeisai()->height() * 9 / 10);
    EXPECT_EQ(lv->CarouselRadius(), f.GrMeisai()->width() * 7 / 20);
    EXPECT_LE(p->geometry().bottom(), f.GrMeisai()->height());
    // Switching to the same view again changes nothing.
    f.ActViewExecute(c.kind);
    // Getting the same panel back shows that the records were not rebuilt.
    EXPECT_EQ(lv->RecordOf(QDate(2025, 5, 14)), p);
    // The diary text typed in the layout view reaches the row and the calendar.
    Focus(p->Rich);
    p->Rich->setPlainText(QStringLiteral("歯医者へ行った"));
    // setPlainText leaves the document unmodified, unlike typing, so the flag is set by hand to
    // make this look like the user's edit.
    p->Rich->document()->setModified(true);
    f.ActViewExecute(dvCalendar);
    EXPECT_FALSE(lv->isVisible());
    // The layout records are dropped here, so p must not be used any more.
    EXPECT_TRUE(lv->Records().empty());
    EXPECT_TRUE(f.RichBound());
    EXPECT_EQ(f.CurrentDate(), QDate(2025, 5, 14));
    ASSERT_TRUE(Card(QDate(2025, 5, 14)));
    EXPECT_EQ(Card(QDate(2025, 5, 14))->Rich->toPlainText(), QStringLiteral("歯医者へ行った"));
    EXPECT_TRUE(f.List().FDiaryChanged);
    EXPECT_TRUE(f.SaveDiary());
    EXPECT_EQ(DayValue("DIARY", "PLAINMEMO", QDate(2025, 5, 14)).toString().trimmed(), QStringLiteral("歯医者へ行った"));
}

INSTANTIATE_TEST_SUITE_P(Cases, DiaryViewSwitch,
                         ::testing::Values(ViewCase{"Rolling", dvRolling, TDiaryLayoutMode::Carousel, "diary-view-rolling.png"},
                                           ViewCase{"Scroll", dvScroll, TDiaryLayoutMode::SingleRow, "diary-view-scroll.png"},
                                           ViewCase{"Single", dvSingle, TDiaryLayoutMode::SingleRecord, "diary-view-single.png"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(DiaryViewsTest, TheWheelMovesOneDayWithinTheRange)
{
    TFrameDiary& f = Open(QDate(2025, 5, 30));
    // 120 is one notch of a wheel; a negative turn is towards the user and goes a day on. The
    // event is sent straight to the widget and is handled before sendEvent returns, so the date
    // can be checked at once.
    const auto wheel = [](QWidget* w, int dy) {
        QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w, &e);
    };
    // A real wheel event lands on the editor's viewport, where a text editor would normally scroll
    // with it; here the day has to change.
    wheel(Card(QDate(2025, 5, 30))->Rich->viewport(), -120);
    EXPECT_EQ(f.CurrentDate(), QDate(2025, 5, 31));
    wheel(Card(QDate(2025, 5, 31))->Title, -120);
    EXPECT_EQ(f.CurrentDate(), QDate(2025, 5, 31));  // the month's end
    wheel(Card(QDate(2025, 5, 31))->Header, 120);
    EXPECT_EQ(f.CurrentDate(), QDate(2025, 5, 30));
    f.ActViewExecute(dvSingle);
    // The single view shows one record at a time, so the move also swaps which panel is visible.
    wheel(f.LayoutView()->RecordOf(QDate(2025, 5, 30))->Memo, 120);
    EXPECT_EQ(f.CurrentDate(), QDate(2025, 5, 29));
    EXPECT_TRUE(f.LayoutView()->RecordOf(QDate(2025, 5, 29))->isVisible());
    EXPECT_FALSE(f.LayoutView()->RecordOf(QDate(2025, 5, 30))->isVisible());
}

TEST_F(DiaryViewsTest, TheFormatBarStillActsAfterTheCardChanges)
{
    Page(QDate(2025, 5, 15), QStringLiteral("晴れ"));
    TFrameDiary& f = Open();
    TDiaryRichToolbar* bar = f.BarEdit();
    ASSERT_TRUE(bar);
    EXPECT_FALSE(bar->isVisible());
    TDiaryCard* a = Card(QDate(2025, 5, 14));
    Focus(a->Rich);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->Editor(), a->Rich);
    // Two changes of card, then every kind of change still reaches the editor.
    Focus(Card(QDate(2025, 5, 15))->Rich);
    // Focus alone makes a card's day the current one, without a call to GoToDate.
    EXPECT_EQ(f.List().CurrentDay(), QDate(2025, 5, 15));
    TDiaryCard* c = Card(QDate(2025, 5, 16));
    Focus(c->Rich);
    ASSERT_EQ(f.List().CurrentDay(), QDate(2025, 5, 16));
    ASSERT_EQ(bar->Editor(), c->Rich);
    EXPECT_FALSE(bar->FGuard);
    // Unlike setPlainText, insertPlainText counts as an edit. Selecting the text makes the bar's
    // commands act on all of it and not only on what is typed next.
    c->Rich->insertPlainText(QStringLiteral("にっき"));
    c->Rich->selectAll();
    bar->ActBold->trigger();
    PickSize(bar, QStringLiteral("14"));
    QString family;
    // Takes the first family other than the current one, as choosing the current one again would
    // change nothing. If there is no other, family stays empty and the font checks are left out.
    for (int i = 0; i < bar->CmbFontName->count() && family.isEmpty(); ++i)
        if (bar->CmbFontName->itemText(i) != bar->CmbFontName->currentText()) family = bar->CmbFontName->itemText(i);
    if (!family.isEmpty()) bar->CmbFontName->setCurrentFont(QFont(family));
    bar->ActAlign[2]->trigger();
    QTextCursor probe(c->Rich->document());
    // charFormat describes the character before the cursor, so position 1 reads the first one.
    probe.setPosition(1);
    const QTextCharFormat fmt = probe.charFormat();
    EXPECT_EQ(fmt.fontWeight(), QFont::Bold);
    EXPECT_EQ(fmt.fontPointSize(), 14);
    if (!family.isEmpty()) EXPECT_EQ(fmt.fontFamilies().toStringList().value(0), family);
    EXPECT_TRUE(probe.blockFormat().alignment() & Qt::AlignHCenter);
    Shoot(QStringLiteral("diary-format-bar.png"));
    // The selection's attributes come back into the bar at idle.
    QTextCursor plain = c->Rich->textCursor();
    plain.setPosition(0);
    c->Rich->setTextCursor(plain);
    // Puts wrong values into the bar while the text stays bold, 14 points and centred. The cursor
    // move from 0 to 2 and the idle call then have to bring the real ones back.
    bar->Reset(QStringLiteral("Sans"), 9);
    plain.setPosition(2);
    c->Rich->setTextCursor(plain);
    f.DoIdle();
    EXPECT_TRUE(bar->ActBold->isChecked());
    EXPECT_EQ(bar->CmbFontSize->currentText(), QStringLiteral("14"));
    EXPECT_TRUE(bar->ActAlign[2]->isChecked());
    if (!family.isEmpty()) EXPECT_EQ(bar->CmbFontName->currentFont().family(), family);
    // The text is stored with its formatting, also when the day changes
    // while the editor keeps the focus ("今日", the picker).
    f.GoToDate(QDate(2025, 5, 20));
    // The current day is now the 20th, so the text of the 16th is stored only if GoToDate first
    // took it out of the focused editor.
    ASSERT_TRUE(f.SaveDiary());
    QTextDocument stored;
    zk::rtf::ReadRtf(DayValue("DIARY", "RICHMEMO", QDate(2025, 5, 16)).toByteArray(), stored);
    QTextCursor back(&stored);
    back.setPosition(1);
    EXPECT_EQ(back.charFormat().fontWeight(), QFont::Bold);
    // Another editor starts with a reset bar.
    TDiaryCard* d = Card(QDate(2025, 5, 21));
    Focus(d->Rich);
    EXPECT_EQ(bar->Editor(), d->Rich);
    EXPECT_FALSE(bar->ActBold->isChecked());
    EXPECT_TRUE(bar->ActAlign[0]->isChecked());
    // No active editor: the bar is hidden and its changes do nothing.
    Focus(d->Title);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->Editor(), nullptr);
    // Compared as HTML, so that a change of formatting alone would show.
    const QString before = d->Rich->document()->toHtml();
    bar->ActBold->trigger();
    PickSize(bar, QStringLiteral("20"));
    bar->ActBullets->trigger();
    EXPECT_EQ(d->Rich->document()->toHtml(), before);
    // Checked besides the text, because a command that altered nothing could still mark the page
    // as edited.
    EXPECT_FALSE(d->Rich->document()->isModified());
}

TEST_F(DiaryViewsTest, PicturesAreOpenedClearedAndNeverStoredFromJunk)
{
    // Set before the frame is opened. The 800 by 600 picture below has to come out 400 wide, while
    // the 100 by 80 one further down is already within the limit.
    dm.DBIniFile().SetData(QStringLiteral("Diary"), QStringLiteral("ImageMaxWH"), qint32(400));
    TFrameDiary& f = Open();
    zk::ds::TClientDataSet& ds = f.DiaryListClt();
    // A file that gives no picture stores nothing and says nothing.
    EXPECT_FALSE(f.StoreImageStream(QByteArray("not a picture")));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("IMAGE")).IsNull());
    EXPECT_FALSE(f.IsModified());
    EXPECT_TRUE(prompt.asked.isEmpty());
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("big.jpg"));
    {
        // The block closes the file, which writes out its buffer, before the frame reads it.
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(viewsJpeg(800, 600, QColor(30, 90, 160)));
    }
    f.OnChoosePictureFile = [&] { return file; };
    f.ActOpenPictureExecute();
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked.first(), QStringLiteral("画像を縮小しました。　（長辺:400ピクセル）"));
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("IMAGE")).IsNull());
    EXPECT_FALSE(Card(QDate(2025, 5, 14))->Thumb->pixmap().isNull());
    QImage stored;
    // Decoded from the field, so the width is that of the stored picture and not of the card's
    // thumbnail.
    ASSERT_TRUE(stored.loadFromData(ds.FieldByName(QStringLiteral("IMAGE")).AsBytes()));
    EXPECT_EQ(stored.width(), 400);
    // Clearing asks first.
    prompt.answers = {zk::MsgButton::No};
    f.ActClearPictureExecute();
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("IMAGE")).IsNull());
    prompt.answers = {zk::MsgButton::Yes};
    f.ActClearPictureExecute();
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("画像を削除して良いですか？"));
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("IMAGE")).IsNull());
    // The thumbnail has a column of its own and has to go together with the picture.
    EXPECT_TRUE(ds.FieldByName(QStringLiteral("THUMBNAIL")).IsNull());
    EXPECT_TRUE(Card(QDate(2025, 5, 14))->Thumb->pixmap().isNull());
    // A picture pasted into a layout record goes the same way.
    f.ActViewExecute(dvSingle);
    // Called directly, so that no clipboard is needed.
    f.LayoutView()->OnAssignPicture(viewsJpeg(100, 80, QColor(200, 200, 40)));
    EXPECT_FALSE(f.LayoutView()->RecordOf(QDate(2025, 5, 14))->Image->IsEmpty());
    ASSERT_TRUE(f.SaveDiary());
    // DayValue gives a fixed text for a null column; a value that differs from it means that a
    // picture was stored.
    EXPECT_NE(DayValue("DIARY", "IMAGE", QDate(2025, 5, 14)), QVariant(QStringLiteral("<NULL>")));
}

TEST_F(DiaryViewsTest, ClearEmptiesTheFocusedCardEditor)
{
    Event(QDate(2025, 5, 14), QStringLiteral("歯医者"), QStringLiteral("10時"));
    Page(QDate(2025, 5, 14), QStringLiteral("歯が痛い"));
    TFrameDiary& f = Open();
    f.ActDisplayItemExecute(TDiaryItem::Memo, true);
    QAction* clear = f.Act(QStringLiteral("ActClear"));
    TDiaryCard* c = Card(QDate(2025, 5, 14));
    Focus(c->Header);
    EXPECT_FALSE(clear->isEnabled());
    Focus(c->Title);
    EXPECT_TRUE(clear->isEnabled());
    f.ActClearExecute();
    EXPECT_TRUE(c->Title->text().isEmpty());
    EXPECT_TRUE(f.DiaryListClt().FieldByName(QStringLiteral("TITLE")).IsNull());
    // The title belongs to the event row, so clearing it doesn't count as a change of the diary
    // text; clearing Rich below does.
    EXPECT_FALSE(f.List().FDiaryChanged);
    Focus(c->Rich);
    f.ActClearExecute();
    EXPECT_TRUE(c->Rich->document()->isEmpty());
    EXPECT_TRUE(f.List().FDiaryChanged);
    ASSERT_TRUE(f.SaveDiary());
    EXPECT_TRUE(DayValue("SCHEDULE", "TITLE", QDate(2025, 5, 14)).toString().isEmpty());
}

}  // namespace
