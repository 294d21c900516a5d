// The diary search on a book: the query over both tables, LIKE and fuzzy
// modes, refused and runaway patterns, the date cells, and the window with
// its Enter key, jump, font change and single instance.
#include "DiaryBookFixture.h"

#include "ComMod.h"
#include "DataUtilityHoliday.h"
#include "FormMemoSearch.h"
#include "FrameDiary.h"
#include "FrameRegistry.h"
#include "FuzzyRegExp.h"

#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace zk::diarytest;

namespace {

// The framework's side for the diary screen that the window tests open: a connected book and no
// other screens. Only the update time carries data, read from the data module on each call.
class SearchTestEnvironment : public IFrameEnvironment {
public:
    explicit SearchTestEnvironment(TDatMod& dm) : m_dm(dm) {}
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

// A small valid JPEG. The tests do not look at its content; it only makes a day count as having a
// picture.
QByteArray searchTestJpeg()
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(QColor(200, 120, 40));
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return bytes;
}

// Writes the result in display order, for example "05-03 05-02", so one string comparison checks
// both the days found and their order. A list without rows gives an empty string.
QString days(TMemoSearchList& list)
{
    QStringList out;
    zk::ds::TClientDataSet& ds = list.DiaryListClt;
    for (int row = 0; row < ds.DisplayRowCount(); ++row) out << list.DateAt(row).toString(QStringLiteral("MM-dd"));
    return out.join(u' ');
}

// Fills May 1st to 10th with one situation per day and runs the searches on the list directly,
// without a window. The expected strings in the tests depend on exactly these rows.
class MemoSearchTest : public DiaryBookFixture {
protected:
    void SetUp() override
    {
        DiaryBookFixture::SetUp();
        if (HasFatalFailure()) return;
        // An argument left as {} is bound as an empty QVariant, so the column is NULL. The row can
        // also be marked deleted or given a thumbnail.
        const auto diary = [&](const char* day, const QVariant& plain, bool deleted = false, const QVariant& thumb = {}) {
            sql(QStringLiteral("INSERT INTO DIARY (RECDATE, PLAINMEMO, THUMBNAIL, DELETED, UPDATEUSER, UPDATETIME)"
                               " VALUES (:D, :P, :T, :X, 'x', '2025-05-01 10:00:00')"),
                {{"D", QDate::fromString(QLatin1String(day), Qt::ISODate)}, {"P", plain}, {"T", thumb}, {"X", deleted}});
        };
        const auto schedule = [&](const char* day, const QVariant& title, const QVariant& memo, bool deleted = false) {
            sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                               " VALUES (:D, :T, :M, 0, :X, 'x', '2025-05-01 10:00:00')"),
                {{"D", QDate::fromString(QLatin1String(day), Qt::ISODate)}, {"T", title}, {"M", memo}, {"X", deleted}});
        };
        // The same word on three days in hiragana, full-width and half-width katakana. LIKE finds
        // just the spelling that was typed; the fuzzy mode treats the three as one.
        diary("2025-05-01", QStringLiteral("今日はてすとの日"));
        diary("2025-05-02", QStringLiteral("テストを受けた"));
        diary("2025-05-03", QStringLiteral("ﾃｽﾄ結果"));
        diary("2025-05-04", QStringLiteral("Hello World"));
        schedule("2025-05-05", QStringLiteral("運動会"), {});  // a title and no diary row
        // The memo contains a real percent sign, which lets the tests tell "%" as a wildcard from
        // "%" as a character.
        schedule("2025-05-06", {}, QStringLiteral("50%引き"));
        diary("2025-05-07", QStringLiteral("てすと削除"), true);  // both rows deleted
        schedule("2025-05-07", QStringLiteral("テスト"), {}, true);
        diary("2025-05-08", QStringLiteral("平凡"));
        schedule("2025-05-08", QStringLiteral("テスト消"), {}, true);  // only the schedule row deleted
        diary("2025-05-09", {}, false, searchTestJpeg());             // a picture only
        diary("2025-05-10", QString());                               // nothing to find
        schedule("2025-05-10", {}, QString());
        search = std::make_unique<TMemoSearchList>(dm);
    }
    void TearDown() override
    {
        // Goes before the base closes the book, since the list was built on its data module.
        search.reset();
        DiaryBookFixture::TearDown();
    }
    std::unique_ptr<TMemoSearchList> search;
};

TEST_F(MemoSearchTest, LikeAndFuzzyModesFindTheDaysNewestFirst)
{
    // May 7th is missing because both its rows are deleted, and May 10th because it has nothing to
    // find. May 8th stays in through its diary row, May 9th through its picture.
    const QString all = QStringLiteral("05-09 05-08 05-06 05-05 05-04 05-03 05-02 05-01");
    // Take "5%き" against "50%引き": LIKE lets the percent stand for "0%引" and finds the day. The
    // fuzzy mode wants 5 and % side by side, but a 0 stands between them, so it finds nothing.
    const struct {
        const char16_t* text;
        bool fuzzy;
        QString expected;
    } cases[] = {
        {u"てすと", false, QStringLiteral("05-01")},
        {u"てすと", true, QStringLiteral("05-03 05-02 05-01")},
        {u"ﾃｽﾄ", false, QStringLiteral("05-03")},
        {u"ﾃｽﾄ", true, QStringLiteral("05-03 05-02 05-01")},
        {u"テスト", false, QStringLiteral("05-02")},
        {u"テスト", true, QStringLiteral("05-03 05-02 05-01")},
        {u"hello", false, QString()},  // LIKE keeps letter case
        {u"hello", true, QStringLiteral("05-04")},
        {u"ＷＯＲＬＤ", true, QStringLiteral("05-04")},
        {u"wor.d$", true, QStringLiteral("05-04")},
        {u"運動", false, QStringLiteral("05-05")},  // a day with only a title
        {u"運動会", true, QStringLiteral("05-05")},
        {u"50%引", false, QStringLiteral("05-06")},
        {u"5%き", false, QStringLiteral("05-06")},  // "%" matches any characters
        {u"_0", false, QStringLiteral("05-06")},    // "_" any one character
        {u"5%き", true, QString()},                 // a plain "%" in the fuzzy mode
        {u"0%", true, QStringLiteral("05-06")},
        {u"削除", false, QString()},  // deleted rows never take part
        {u"削除", true, QString()},
        {u"テスト消", true, QString()},
        {u"平凡", false, QStringLiteral("05-08")},
        {u"", false, all},  // every day with a text, a picture, a title or a memo
        {u"", true, all},
    };
    // One list object runs all the cases, so each search also has to replace the result of the one
    // before.
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        search->Execute(text, c.fuzzy);
        // A search that finds nothing still leaves the list open with no rows. Only a failed one
        // closes it, as a later test shows.
        EXPECT_TRUE(search->DiaryListClt.Active());
        EXPECT_EQ(days(*search), c.expected) << text.toStdString() << (c.fuzzy ? " fuzzy" : " like");
    }
}

TEST_F(MemoSearchTest, TheLikeParameterKeepsTheUsersWildcardsAndEveryValueIsBound)
{
    // The text is wrapped in a percent sign on each side and otherwise left alone. The user's own
    // percent then simply stands next to an added one or inside the text, and keeps its meaning.
    EXPECT_EQ(MemoSearchLikeParam(QStringLiteral("50%引")), QStringLiteral("%50%%引%"));
    EXPECT_EQ(MemoSearchLikeParam(QStringLiteral("a_b")), QStringLiteral("%a_b%"));
    // A quote is data, not statement text.
    search->Execute(QStringLiteral("' OR 1=1 --"), false);
    // Put into the statement as text, the condition 1=1 would have matched every row. Bound as a
    // value it is only a phrase that no day contains.
    EXPECT_EQ(days(*search), QString());
    // A text longer than an event title can still be searched for.
    search->Execute(QStringLiteral("今日はてすとの日だった"), false);
    EXPECT_EQ(days(*search), QString());
    // Fifteen characters, longer than the text they match. A run of percent signs works like a
    // single one, here standing for てすと.
    search->Execute(QStringLiteral("今日は%%%%%%%%%%の日"), false);
    EXPECT_EQ(days(*search), QStringLiteral("05-01"));
}

TEST_F(MemoSearchTest, AnInvalidOrRunawayPatternLeavesTheListClosed)
{
    // Opens the list first, so that the check after the exception shows it was closed by the
    // failed search and not merely still unopened.
    search->Execute(QString(), false);
    ASSERT_TRUE(search->DiaryListClt.Active());
    // The open bracket has no partner, so the pattern cannot be compiled. The rows of the search
    // before must not stay on display as if they belonged to this one.
    EXPECT_THROW(search->Execute(QStringLiteral("てすと("), true), ERegExpError);
    EXPECT_FALSE(search->DiaryListClt.Active());
    // A text on which nested repetition backtracks without end.
    sql(QStringLiteral("INSERT INTO DIARY (RECDATE, PLAINMEMO, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES ('2025-04-30', :P, False, 'x', '2025-05-01 10:00:00')"),
        {{"P", QString(40, u'a') + u'!'}});
    // Started after the insert, so only the search is timed. The forty letters can be split
    // between the two repetitions in about 2 to the 39th ways, and the final "!" makes each of
    // them fail.
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(search->Execute(QStringLiteral("(a+)+$"), true, 50), ERegExpError);
    // A wide limit that leaves room for slow machines; without a cut-off the search would run far
    // longer.
    EXPECT_LT(t.elapsed(), 10000);
    EXPECT_FALSE(search->DiaryListClt.Active());
    // The next search works.
    search->Execute(QStringLiteral("a!"), true);
    // The row that made the other pattern run away is found by a simple one.
    EXPECT_EQ(days(*search), QStringLiteral("04-30"));
}

TEST_F(MemoSearchTest, DateCellsShowWeekdayAndHolidayInTheDaysColour)
{
    // Three public holidays and one company holiday. The last is there to show that its kind
    // matters: that Wednesday stays black and shows no name.
    AddHoliDay(QStringLiteral("憲法記念日"), hdPublic, QDate(2025, 5, 3));
    AddHoliDay(QStringLiteral("みどりの日"), hdPublic, QDate(2025, 5, 4));
    AddHoliDay(QStringLiteral("こどもの日"), hdPublic, QDate(2025, 5, 5));
    AddHoliDay(QStringLiteral("会社の休み"), hdCompany, QDate(2025, 5, 14));  // not a public holiday
    const QColor red(255, 0, 0), blue(0, 0, 255), black(0, 0, 0);
    // The second line, with its leading space, is there even when no holiday name follows. Red for
    // a public holiday wins over the blue of a Saturday, as May 3rd shows against May 10th.
    const struct {
        QDate day;
        const char16_t* text;
        QColor colour;
    } cases[] = {
        {QDate(2025, 5, 4), u"2025/05/04 日\n みどりの日", red},   // a Sunday holiday
        {QDate(2025, 5, 3), u"2025/05/03 土\n 憲法記念日", red},   // a Saturday holiday
        {QDate(2025, 5, 10), u"2025/05/10 土\n ", blue},
        {QDate(2025, 5, 11), u"2025/05/11 日\n ", red},
        {QDate(2025, 5, 5), u"2025/05/05 月\n こどもの日", red},
        {QDate(2025, 5, 14), u"2025/05/14 水\n ", black},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MemoSearchDateText(c.day), QString::fromUtf16(c.text)) << c.day.toString().toStdString();
        EXPECT_EQ(MemoSearchDateColor(c.day), c.colour) << c.day.toString().toStdString();
    }
    search->Execute(QStringLiteral("運動会"), true);
    // The list gives the same text for its date column, so a view that shows the field needs no
    // formatting of its own. Only one day matches, hence row 0.
    EXPECT_EQ(search->DiaryListClt.DisplayTextAt(0, search->DiaryListClt.FieldByName(QStringLiteral("RECDATE"))),
              QStringLiteral("2025/05/05 月\n こどもの日"));
}

// Adds a shown diary screen to the search data, because the search window is opened from that
// screen and moves it.
class FormMemoSearchTest : public MemoSearchTest {
protected:
    void SetUp() override
    {
        MemoSearchTest::SetUp();
        // The base class's own early return does not stop this function, so the failure has to be
        // checked again before the screen is built on the book.
        if (HasFatalFailure()) return;
        com = std::make_unique<TComMod>(TCommonForm::FormSettings());
        env = std::make_unique<SearchTestEnvironment>(dm);
        SetFrameEnvironment(env.get());
        frame.reset(new TFrameDiary(dm, nullptr, false));
        frame->CreateForm();
        frame->FirstShowInit();
        frame->resize(1100, 760);
        frame->show();
        frame->AfterFirstShow();
        // July is away from all the test rows, so a click on a found day has to change the month
        // as well as the day.
        frame->GoToDate(QDate(2025, 7, 14));
        zk::test::Spin(20);
    }
    void TearDown() override
    {
        // The screen goes first, while its environment, the registration and the book are still
        // there. The rest follows in reverse order of SetUp.
        frame.reset();
        SetFrameEnvironment(nullptr);
        env.reset();
        com.reset();
        MemoSearchTest::TearDown();
    }
    // Opens the window the way a user does, through the screen's action, and then fetches it
    // through Instance. A second call while it is open returns the same window.
    TFormMemoSearch& Open()
    {
        frame->Act(QStringLiteral("ActMemoSearch"))->trigger();
        TFormMemoSearch* w = TFormMemoSearch::Instance();
        EXPECT_NE(w, nullptr);
        return *w;
    }
    std::unique_ptr<TComMod> com;
    std::unique_ptr<SearchTestEnvironment> env;
    std::unique_ptr<TFrameDiary> frame;
};

TEST_F(FormMemoSearchTest, EnterSearchesAtIdleAndAClickMovesTheDiaryToTheDay)
{
    TFormMemoSearch& w = Open();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("日記検索"));
    EXPECT_FALSE(w.List().DiaryListClt.Active());  // nothing searched until asked
    // Needed for the three days expected below; without it the half-width text would find May 3rd
    // alone.
    w.ChkAimai()->setChecked(true);
    w.EditSearch()->setText(QStringLiteral("ﾃｽﾄ"));
    QTest::keyClick(w.EditSearch(), Qt::Key_Return);
    // Return only notes that a search is wanted. The list stays closed and the typed text
    // unchanged until the event loop becomes idle.
    EXPECT_TRUE(w.NeedExecuteSql());
    EXPECT_EQ(w.EditSearch()->text(), QStringLiteral("ﾃｽﾄ"));
    EXPECT_FALSE(w.List().DiaryListClt.Active());
    ASSERT_TRUE(zk::test::SpinUntil([&] { return w.List().DiaryListClt.Active(); }));
    EXPECT_FALSE(w.NeedExecuteSql());
    EXPECT_EQ(days(w.List()), QStringLiteral("05-03 05-02 05-01"));
    EXPECT_EQ(w.GrData()->model()->rowCount(), 3);
    w.grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("diary-search.png")));

    // The click on the third row: the diary moves to May and that day.
    const QModelIndex cell = w.GrData()->model()->index(2, 1);
    // The click goes to the viewport, which is where a table receives its mouse events, and
    // visualRect is in the viewport's coordinates. The third row is May 1st, the oldest of the
    // three.
    QTest::mouseClick(w.GrData()->viewport(), Qt::LeftButton, {}, w.GrData()->visualRect(cell).center());
    // Does the reload for the new month now, so that the month and its first day can be checked at
    // once.
    frame->DoIdle();
    EXPECT_EQ(frame->DTPicker()->date(), QDate(2025, 5, 1));
    EXPECT_EQ(frame->CurrentDate(), QDate(2025, 5, 1));
    EXPECT_EQ(frame->Month(), 5);
    EXPECT_EQ(frame->StartDate(), QDate(2025, 5, 1));

    // Clicks on no row, and on an empty list, do nothing.
    w.CellClick(7);
    w.CellClick(-1);
    w.EditSearch()->setText(QStringLiteral("ありえない語"));
    // Runs the search directly, without waiting for idle time, so the row count can be checked on
    // the next line.
    w.ExecuteSearch();
    EXPECT_EQ(w.GrData()->model()->rowCount(), 0);
    w.CellClick(0);
    frame->DoIdle();
    // None of the three clicks without a row moved the diary; it is still on the day chosen
    // before.
    EXPECT_EQ(frame->CurrentDate(), QDate(2025, 5, 1));
}

TEST_F(FormMemoSearchTest, AnInvalidPatternIsShownAndTheWindowStaysUsable)
{
    TFormMemoSearch& w = Open();
    w.ChkAimai()->setChecked(true);
    w.EditSearch()->setText(QStringLiteral("[てすと"));
    // The button reports the bad pattern within the click itself; no waiting is needed before the
    // message is checked.
    w.BtnSearch()->click();
    ASSERT_EQ(prompt.asked.size(), 1);
    // Only the word for a regular expression is required, which leaves the rest of the message
    // free to change.
    EXPECT_TRUE(prompt.asked.first().contains(QStringLiteral("正規表現"))) << prompt.asked.first().toStdString();
    EXPECT_FALSE(w.List().DiaryListClt.Active());
    EXPECT_EQ(w.GrData()->model()->rowCount(), 0);
    EXPECT_TRUE(w.isVisible());
    w.EditSearch()->setText(QStringLiteral("てすと"));
    w.BtnSearch()->click();
    EXPECT_EQ(days(w.List()), QStringLiteral("05-03 05-02 05-01"));
}

TEST_F(FormMemoSearchTest, OneWindowOwnedByTheScreenClosedWhenTheScreenIsLeft)
{
    TFormMemoSearch& w = Open();
    // A QPointer turns null when its object is deleted, so the end of the test can ask about the
    // window without touching freed memory.
    QPointer<TFormMemoSearch> first(&w);
    EXPECT_EQ(&Open(), first.data());  // shown again, not made again
    EXPECT_EQ(first->parentWidget(), frame.get());
    // Column widths follow the font.
    w.EditSearch()->setText(QString());
    w.ExecuteSearch();
    w.grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("diary-search-all.png")));
    // Both sizes are taken after the search has filled the table and before the font changes, so
    // that the larger font is the only difference.
    const int before = w.GrData()->columnWidth(0);
    const int rowBefore = w.GrData()->verticalHeader()->defaultSectionSize();
    QFont big = w.font();
    big.setPointSize(big.pointSize() * 2);
    w.setFont(big);
    EXPECT_GT(w.GrData()->columnWidth(0), before);
    EXPECT_GT(w.GrData()->verticalHeader()->defaultSectionSize(), rowBefore);
    EXPECT_TRUE(frame->CanLeave());
    // Leaving the screen closes the window, whose deletion is only posted. Sending the deferred
    // deletes here carries it out without returning to the event loop.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    // The single-instance pointer has to be cleared together with the window, or the next opening
    // would reach a deleted one.
    EXPECT_EQ(TFormMemoSearch::Instance(), nullptr);
}

}  // namespace
