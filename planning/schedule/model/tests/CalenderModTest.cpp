// The holiday calendar of a book: a year generated from the book's rules into
// a day list that already holds the user's rows, the year box, and the reset
// to the built-in calendar.
#include "ScheduleBookFixture.h"

#include "CalenderMod.h"
#include "EventListener.h"

#include <QCoreApplication>
#include <QElapsedTimer>

using namespace zk::scheduletest;

namespace {

// Counts the "REFRESH_IMMEDIATE" events another connection of the book receives.
class RefreshCounter {
public:
    // Opens a second connection of its own, so what it counts is what another copy of the program
    // would be told. The event names are set and the handler connected before the listener starts,
    // so no event can arrive without being counted. The handler captures this, so the object has
    // to stay where it was built.
    explicit RefreshCounter(const zk::db::ConnectionParams& params) : m_connection(params)
    {
        m_connection.open();
        m_listener.setNames({QStringLiteral("REFRESH_IMMEDIATE")});
        QObject::connect(&m_listener, &zk::db::EventListener::eventReceived, [this] { ++m_count; });
        m_listener.start(m_connection);
    }
    ~RefreshCounter() { m_listener.stop(); }
    // True once `expected` events have come (waiting up to 10 s) and no more.
    bool arrives(int expected)
    {
        // The count runs from construction and is never reset, so a second step in the same test
        // asks for 2, not 1. Events are counted while processEvents() runs in this loop. With
        // expected 0 the loop body is skipped and the answer comes at once, so a caller checking
        // for silence must process events first.
        QElapsedTimer t;
        t.start();
        while (m_count < expected && t.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
        return m_count == expected;
    }

private:
    zk::db::Connection m_connection;
    // Declared after the connection it listens on, so it is destroyed before it.
    zk::db::EventListener m_listener;
    int m_count = 0;
};

// Gives each test a calendar model on the fixture's book, plus helpers that write days and rules
// straight into the tables, behind the model's back. A model that has already loaded a year has to
// load again to see such rows.
class CalenderModTest : public ScheduleBookFixture {
protected:
    void SetUp() override
    {
        ScheduleBookFixture::SetUp();
        // A fatal failure in the base SetUp() only returns from that function, so without this
        // check the model would be built on a book that was not set up.
        if (HasFatalFailure()) return;
        cal = std::make_unique<TCalenderMod>(dm);
    }
    void TearDown() override
    {
        // The model was built on dm, so it goes before the base class takes the book down.
        cal.reset();
        ScheduleBookFixture::TearDown();
    }
    // The key is given by the caller and not drawn from the DATELIST sequence, which lets a test
    // place a row exactly where a generated key will collide with it.
    void Day(int no, const QDate& d, const QString& name, int type)
    {
        sql(QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                           "UPDATETIME) VALUES (:N, :D, :NAME, :T, NULL, False, 'USER', '2024-01-01 00:00:00')"),
            {{"N", no}, {"D", d}, {"NAME", name}, {"T", type}});
    }
    // A rule for a fixed month and day, with week and weekday 0. Year 0 is not tied to one year:
    // the rule for 0, 12, 31 yields December 31 when 2024 is generated.
    void Rule(int no, const QString& name, int year, int month, int day)
    {
        sql(QStringLiteral("INSERT INTO DATEMST (DATANO, NAME, AYEAR, AMONTH, ADAY, AWEEK, YOBI, DATETYPE, STARTDAY, "
                           "ENDDAY, DELETED, UPDATEUSER, UPDATETIME) VALUES (:N, :NAME, :Y, :M, :D, 0, 0, 1, NULL, NULL, "
                           "False, 'USER', '2024-01-01 00:00:00')"),
            {{"N", no}, {"NAME", name}, {"Y", year}, {"M", month}, {"D", day}});
    }
    // The day list's name of each date (after the generation, unsaved).
    QMap<QDate, QString> Shown()
    {
        // Two rows on one date collapse into the later one in dataset order, so the map shows one
        // name per date, not the number of rows. The walk leaves the cursor past the last row.
        QMap<QDate, QString> out;
        zk::ds::TClientDataSet& d = cal->DateListClt;
        for (d.First(); !d.Eof(); d.Next())
            out.insert(d.FieldByName(QStringLiteral("RECDATE")).AsDate(), d.FieldByName(QStringLiteral("NAME")).AsString());
        return out;
    }
    std::unique_ptr<TCalenderMod> cal;
};

TEST_F(CalenderModTest, GenerationMergedIntoTheDayList)
{
    struct Case {
        const char* name;
        int year;
        std::function<void()> prepare;
        QMap<QDate, QString> present;  // a null name: no row on that date
    };
    // A default-constructed QString is null, while one made from "" is merely empty; the loop
    // below relies on isNull() to mean that the date must be absent.
    const QString none;
    // Some dates worked out: February 23, 2020 is a Sunday and the added rule takes Monday the
    // 24th, so the substitute moves on to Tuesday the 25th. In 2019, April 30 lies between
    // holidays on April 29 and May 1. December 31, 2023 was a Sunday; if that year counted, its
    // substitute would pass over January 1 and land on January 2, 2024, so the absent January 2
    // shows that the year before is not looked at.
    const Case cases[] = {
        {"the moved days of 2020", 2020, nullptr,
         {{QDate(2020, 7, 23), "海の日"}, {QDate(2020, 7, 24), "スポーツの日"}, {QDate(2020, 8, 10), "山の日"},
          {QDate(2020, 7, 20), none}, {QDate(2020, 10, 12), none}}},
        {"the days of 2021 from their own rules", 2021, nullptr,
         {{QDate(2021, 7, 19), "海の日"}, {QDate(2021, 8, 11), "山の日"}, {QDate(2021, 10, 11), "スポーツの日"}}},
        {"a substitute holiday on a Tuesday", 2020,
         [this] { Rule(90, QStringLiteral("記念の日"), 2020, 2, 24); },
         {{QDate(2020, 2, 23), "天皇誕生日"}, {QDate(2020, 2, 24), "記念の日"}, {QDate(2020, 2, 25), "振替休日"}}},
        {"days between two holidays", 2019, nullptr,
         {{QDate(2019, 4, 30), "休日"}, {QDate(2019, 5, 2), "休日"}, {QDate(2019, 5, 6), "振替休日"}}},
        {"a deleted vernal equinox rule", 2020,
         [this] { sql(QStringLiteral("UPDATE DATEMST SET DELETED = True WHERE NAME = '春分の日'")); },
         {{QDate(2020, 3, 20), none}, {QDate(2020, 9, 22), "秋分の日"}}},
        {"an equinox rule under another name matches by its fields", 2020,
         [this] { sql(QStringLiteral("UPDATE DATEMST SET NAME = '春分' WHERE NAME = '春分の日'")); },
         {{QDate(2020, 3, 20), none}, {QDate(2020, 3, 21), "春分"}}},
        {"a year after 2099", 2100, nullptr,
         {{QDate(2100, 3, 21), "春分の日"}, {QDate(2100, 9, 23), "秋分の日"}}},
        {"January 1 and 2 judged alone", 2024,
         [this] { Rule(91, QStringLiteral("大晦日"), 0, 12, 31); },
         {{QDate(2024, 1, 1), "元旦"}, {QDate(2024, 1, 2), none}, {QDate(2024, 12, 31), "大晦日"}}},
        {"the user's rows", 2020,
         [this] {
             Day(9001, QDate(2020, 6, 10), QStringLiteral("結婚記念日"), 5);
             Day(9002, QDate(2020, 1, 1), QStringLiteral("お正月"), 4);
         },
         {{QDate(2020, 6, 10), "結婚記念日"}, {QDate(2020, 1, 1), "元旦"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The year starts without days in the book, but for the user's own.
        sql(QStringLiteral("DELETE FROM DATELIST WHERE EXTRACT(YEAR FROM RECDATE) = :Y"), {{"Y", c.year}});
        // Runs after the year's days are deleted, so the rows it adds survive, and before the
        // count and the new model, so both take its changes in.
        if (c.prepare) c.prepare();
        const QVariantList before = column(QStringLiteral("SELECT COUNT(*) FROM DATELIST"));
        cal = std::make_unique<TCalenderMod>(dm);
        cal->LoadYear(c.year);
        // LoadYear() may already have generated an empty year, which shows as pending changes. A
        // year that holds a user's row is loaded as it is, with no changes, and has to be
        // generated explicitly.
        if (cal->DateListClt.ChangeCount() == 0) cal->GenerateYear();
        const QMap<QDate, QString> shown = Shown();
        for (auto it = c.present.begin(); it != c.present.end(); ++it) {
            if (it.value().isNull()) EXPECT_FALSE(shown.contains(it.key())) << it.key().toString(Qt::ISODate).toStdString();
            else EXPECT_EQ(shown.value(it.key()), it.value()) << it.key().toString(Qt::ISODate).toStdString();
        }
        EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM DATELIST")), before) << "nothing is written before the save";
        // Put the book back.
        sql(QStringLiteral("DELETE FROM DATEMST WHERE DATANO >= 90"));
        // Found by number because one case renames this rule; all cases share one book, so each
        // must leave the rules as it found them.
        sql(QStringLiteral("UPDATE DATEMST SET DELETED = False, NAME = '春分の日' WHERE DATANO = 4"));
        sql(QStringLiteral("DELETE FROM DATELIST WHERE DATANO >= 9000"));
    }
}

TEST_F(CalenderModTest, ASavedYearIsTheBooksAndTheUsersRowStays)
{
    Day(9001, QDate(2022, 6, 10), QStringLiteral("結婚記念日"), 5);
    cal->LoadYear(2022);
    EXPECT_EQ(cal->DateListClt.ChangeCount(), 0) << "a year with rows is not generated by itself";
    cal->GenerateYear();
    ASSERT_TRUE(cal->Save(false)) << prompt.asked.join(u'\n').toStdString();
    // The user's day is of type 5, so counting type 1 compares only generated holidays with what
    // the live rules yield.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM DATELIST WHERE EXTRACT(YEAR FROM RECDATE) = 2022 AND DATETYPE "
                                    "= 1")).value(0).toInt(),
              int(MakeYearHoliDays(cal->LiveRules(), 2022).size()));
    EXPECT_EQ(column(QStringLiteral("SELECT NAME FROM DATELIST WHERE DATANO = 9001")).value(0).toString(),
              QStringLiteral("結婚記念日"));
    int year = 0;
    EXPECT_EQ(dm.CheckHolidyList(2022, 2022, false, year), 1) << "the year has its calendar now";
}

TEST_F(CalenderModTest, TheYearBox)
{
    struct Case {
        const char* text;
        std::optional<int> year;
    };
    // The accepted range is shown at its edges: 9999 passes, 0 and 10000 do not. A message must
    // appear exactly when no year is returned.
    for (const Case& c : {Case{"2024", 2024}, Case{"", std::nullopt}, Case{"20a4", std::nullopt},
                          Case{"0", std::nullopt}, Case{"10000", std::nullopt}, Case{"9999", 9999}}) {
        SCOPED_TRACE(c.text);
        prompt.asked.clear();
        EXPECT_EQ(ParseCalenderYear(QString::fromUtf8(c.text)), c.year);
        EXPECT_EQ(prompt.asked.isEmpty(), c.year.has_value());
        if (!c.year) EXPECT_TRUE(prompt.asked.join(u'\n').contains(QStringLiteral("正しい整数ではありません")));
    }
}

TEST_F(CalenderModTest, ResetToTheBuiltInCalendar)
{
    // One day before 2001 and two after it, one rule of the user's own and one renamed rule: the
    // reset must keep the first and undo the rest.
    Day(9001, QDate(2000, 12, 31), QStringLiteral("大晦日"), 4);
    Day(9002, QDate(2021, 5, 5), QStringLiteral("個人の日"), 4);
    Day(9003, QDate(2010, 6, 1), QStringLiteral("記念日"), 5);
    Rule(95, QStringLiteral("自分の日"), 0, 6, 1);
    sql(QStringLiteral("UPDATE DATEMST SET NAME = 'x' WHERE DATANO = 1"));
    auto count = [this](const char* text) { return column(QString::fromUtf8(text)).value(0).toInt(); };

    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::Cancel};
    EXPECT_FALSE(cal->ResetCalender()) << "the second question stops it";
    // 28 built-in rules and the added rule 95.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATEMST"), 29);

    // A failing script changes nothing: its new keys run into a day the user kept.
    sql(QStringLiteral("ALTER SEQUENCE DATELIST RESTART WITH 8990"));
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK};
    EXPECT_ANY_THROW(cal->ResetCalender());
    // Moves the sequence past the kept day 9001, so the next attempt does not collide with it
    // again.
    sql(QStringLiteral("ALTER SEQUENCE DATELIST RESTART WITH 9003"));
    EXPECT_FALSE(dm.InTransaction());
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATEMST"), 29);
    // Day 9002 is dated 2021 and a completed reset removes it, so finding it here shows that the
    // deletion was rolled back too.
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATELIST WHERE DATANO = 9002"), 1);

    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK};
    ASSERT_TRUE(cal->ResetCalender());
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATEMST"), 28);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATEMST WHERE NAME = 'x'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATELIST WHERE RECDATE >= '2001-01-01'"), 328);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATELIST WHERE RECDATE > '2019-12-31'"), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM DATELIST WHERE DATANO = 9001"), 1) << "days before 2001 stay";
    // GEN_ID with step 0 reads the sequence without advancing it. It must stand at the highest key
    // in use, or the next day or rule added could hit an existing one.
    EXPECT_EQ(count("SELECT GEN_ID(DATELIST, 0) FROM RDB$DATABASE"), count("SELECT MAX(DATANO) FROM DATELIST"));
    EXPECT_EQ(count("SELECT GEN_ID(DATEMST, 0) FROM RDB$DATABASE"), count("SELECT MAX(DATANO) FROM DATEMST"));
}

TEST_F(CalenderModTest, AFailedSaveRollsBackKeepsTheEditsAndTellsEveryCopyAsASavedOneDoes)
{
    Day(9001, QDate(2022, 6, 10), QStringLiteral("結婚記念日"), 5);
    // Belongs to 2023, so it is not among the days loaded for 2022 and the clash appears only in
    // the database.
    Day(9050, QDate(2023, 6, 10), QStringLiteral("よその日"), 5);
    RefreshCounter refresh(other());
    auto refreshArrives = [&refresh](int expected) { return refresh.arrives(expected); };

    cal->LoadYear(2022);
    zk::ds::TClientDataSet& d = cal->DateListClt;
    // Puts the cursor on the row to edit; if it is not found the test stops here instead of
    // changing some other day.
    ASSERT_TRUE(d.Locate(QStringLiteral("DATANO"), 9001));
    d.Edit();
    d.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("銀婚式"));
    d.Post();
    d.Append();
    d.FieldByName(QStringLiteral("RECDATE")).SetAsDate(QDate(2022, 7, 7));
    d.FieldByName(QStringLiteral("NAME")).SetAsString(QStringLiteral("七夕"));
    d.FieldByName(QStringLiteral("DATETYPE")).SetAsInteger(5);
    d.Post();
    const int changes = d.ChangeCount();
    // One changed row and one new row, so the failed save has an update to roll back besides the
    // insert that fails.
    ASSERT_EQ(changes, 2);

    // The new day's key runs into another year's day.
    sql(QStringLiteral("ALTER SEQUENCE DATELIST RESTART WITH 9049"));
    prompt.asked.clear();
    EXPECT_FALSE(cal->Save(false));
    EXPECT_FALSE(dm.InTransaction());
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked.first().startsWith(QStringLiteral("キー違反です。"))) << prompt.asked.first().toStdString();
    EXPECT_EQ(column(QStringLiteral("SELECT NAME FROM DATELIST WHERE DATANO = 9001")).value(0).toString(),
              QStringLiteral("結婚記念日"));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM DATELIST WHERE NAME = '七夕'")).value(0).toInt(), 0);
    EXPECT_EQ(d.ChangeCount(), changes) << "the edits wait for the next save";
    EXPECT_TRUE(refreshArrives(1));

    // Once the cause is gone the same edits save.
    sql(QStringLiteral("DELETE FROM DATELIST WHERE DATANO = 9050"));
    prompt.asked.clear();
    EXPECT_TRUE(cal->Save(false)) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(d.ChangeCount(), 0);
    EXPECT_EQ(column(QStringLiteral("SELECT NAME FROM DATELIST WHERE DATANO = 9001")).value(0).toString(),
              QStringLiteral("銀婚式"));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM DATELIST WHERE NAME = '七夕'")).value(0).toInt(), 1);
    // Two in total: one from the failed save and one from this one.
    EXPECT_TRUE(refreshArrives(2));
}

TEST_F(CalenderModTest, AResetTellsEveryCopyOnlyWhenItWasDone)
{
    RefreshCounter refresh(other());
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::Cancel};
    EXPECT_FALSE(cal->ResetCalender());
    // A failing script: its new keys run into a day before 2001, which it keeps.
    Day(9001, QDate(2000, 12, 31), QStringLiteral("大晦日"), 4);
    sql(QStringLiteral("ALTER SEQUENCE DATELIST RESTART WITH 8990"));
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK};
    EXPECT_ANY_THROW(cal->ResetCalender());
    sql(QStringLiteral("ALTER SEQUENCE DATELIST RESTART WITH 9003"));
    // arrives(0) does not wait, so pending events are processed here first; otherwise a wrongly
    // posted one could go unnoticed.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 500);
    EXPECT_TRUE(refresh.arrives(0)) << "a stopped or failed reset posts nothing";

    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK};
    ASSERT_TRUE(cal->ResetCalender());
    // The count still includes the two earlier attempts, so exactly 1 means that only the
    // completed reset was announced.
    EXPECT_TRUE(refresh.arrives(1));
}

}  // namespace
