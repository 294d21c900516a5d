// The wizard's "実行" callback: folder, creation, registration, message.
#include "NewBook.h"
#include "NewBookFixture.h"

#include "HolidayRules.h"
#include "Query.h"

#include <QDate>
#include <QDir>
#include <QFile>

using zk::test::BookValue;
using zk::test::NewBookSettings;

namespace {

// Shorthands for reading back what the callback wrote. The defaults matter: an unregistered name
// gives an empty string and an option never written gives false, so a true value proves that it
// was stored.
class NewDataClosure : public NewBookSettings {
protected:
    QString registered(const QString& name) { return AppSettings().ReadString(RegKeys::DataBaseList, name, {}); }
    bool common(const QString& ident) { return AppSettings().ReadBool(RegKeys::Common, ident, false); }
};

// A creation function that only records what it was asked.
struct FakeCreate {
    // The file and version of the latest call; both keep their initial values while calls is 0.
    QString file;
    TOdsVersion version = ovFireBied3;
    int calls = 0;
    bool answer = true;
    // Takes precedence over answer: when set, the call throws and returns nothing.
    bool raise = false;
    TFuncNewDB fn()
    {
        // The function keeps a pointer to this object, which must therefore outlive the closure
        // holding it. In return, answer and raise can be changed after the closure was built.
        return [this](const QString& f, const QString&, const QString&, TOdsVersion v, const TNewDBOption&) {
            // Counted before the throw, so a failing call counts too.
            ++calls;
            file = f;
            version = v;
            if (raise) throw zk::Exception(QStringLiteral("作れませんでした"));
            return answer;
        };
    }
};

// A new book holds the public holidays of this year and the next, each
// year exactly the days the calendar settings would propose; the year after
// stays empty, so the start-up question still comes for it.
void ExpectHolidaysOfThisYearAndTheNext(const QString& file)
{
    const int year = QDate::currentDate().year();
    // In 2024, for example, 2024 and 2025 must match the proposal of the rules, and 2026 must have
    // no days at all.
    for (int y : {year, year + 1, year + 2}) {
        SCOPED_TRACE(y);
        const QList<THoliDayDate> expected =
            y <= year + 1 ? MakeYearHoliDays(DefaultHoliDayRules(), y) : QList<THoliDayDate>{};
        // Opened anew for each year and dropped at the end of the round.
        zk::db::Connection c(zk::test::BookAt(file));
        c.open();
        zk::db::Query q(c);
        // The lists are compared element by element, so the order by date is part of the
        // comparison.
        q.setSql(QStringLiteral("SELECT RECDATE, NAME, DATETYPE FROM DATELIST WHERE EXTRACT(YEAR FROM RECDATE) = :Y "
                                "AND DELETED = False ORDER BY RECDATE"));
        q.param(QStringLiteral("Y")).setInt(y);
        q.open();
        QList<THoliDayDate> got;
        while (q.next()) got.append({q.field(0).asDate(), q.field(1).asString(), THoliDayType(q.field(2).asInt())});
        EXPECT_EQ(got, expected);
    }
    // Keeps the comparison above from passing with two empty or nearly empty lists.
    EXPECT_GE(MakeYearHoliDays(DefaultHoliDayRules(), year).size(), 10) << "enough for the start-up check";
    // The calendar's next own day takes a number after them.
    EXPECT_EQ(BookValue(file, QStringLiteral("SELECT GEN_ID(DATELIST, 0) FROM RDB$DATABASE")).toLongLong(),
              BookValue(file, QStringLiteral("SELECT MAX(DATANO) FROM DATELIST")).toLongLong());
}

}  // namespace

TEST_F(NewDataClosure, FirstStartCreatesRegistersAndWritesTheCommonOptions)
{
    TNewDataClosure closure(AppSettings(), &CreateNewBookFile, ndStart, ovFireBied3, QString(), QStringLiteral("SYSDBA"));
    TNewDBOption o;
    o.UseKouza = true;
    // This one option ends up in two settings, YokoMove and SelecterYokoMove, both checked below.
    // UseKouza goes into the book's own SETTING table instead.
    o.YokoMove = true;
    o.AllBtnShow = true;
    o.UseShop = true;
    const QString file = dataPlace + QStringLiteral("/新規家計簿_1.fdb");
    ASSERT_TRUE(closure.Execute(QStringLiteral("新規家計簿1"), file, o)) << prompt.asked.join(u'\n').toStdString();

    EXPECT_TRUE(QFile::exists(file));
    EXPECT_EQ(registered(QStringLiteral("新規家計簿1")), localBook(file));
    // At the first start the new book also becomes the current one.
    EXPECT_EQ(ReadCurrentDataName(AppSettings()), QStringLiteral("新規家計簿1"));
    EXPECT_TRUE(common(RegKeys::YokoMove));
    EXPECT_TRUE(common(RegKeys::SelecterYokoMove));
    EXPECT_TRUE(common(RegKeys::AllBtnShow));
    EXPECT_EQ(BookValue(file, QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'State' AND IDENT = 'KouzaUse'"))
                  .toString(),
              QStringLiteral("True"));
    // Comparing the whole list shows that the success message was the only thing put to the user.
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("新規家計簿1　を作成しました。")});
    ExpectHolidaysOfThisYearAndTheNext(file);
}

TEST_F(NewDataClosure, SmartphoneFormGivesAnIbFileInTheDataFolderAndLeavesTheCommonOptions)
{
    TNewDataClosure closure(AppSettings(), &CreateNewBookFile, ndNewData, ovInterbase2020, QString(),
                            QStringLiteral("SYSDBA"));
    TNewDBOption o;
    // Set on purpose: with ndStart it would be written to the common options, with ndNewData it
    // must not be.
    o.YokoMove = true;
    // No file given: the data folder, made on the way, and the name.
    ASSERT_TRUE(closure.Execute(QStringLiteral("スマホ 用"), QString(), o)) << prompt.asked.join(u'\n').toStdString();
    // The blank becomes an underscore in the file name only; the book is registered under the name
    // as typed.
    const QString file = dataPlace + QStringLiteral("/スマホ_用.ib");
    EXPECT_TRUE(QFile::exists(file));
    const QString cs = registered(QStringLiteral("スマホ 用"));
    EXPECT_EQ(cs, localBook(file, true));
    EXPECT_TRUE(cs.contains(QStringLiteral("Interbase=True"))) << cs.toStdString();
    ExpectHolidaysOfThisYearAndTheNext(file);
    // Asks for existence, because reading the value could not tell a stored false from one never
    // written.
    EXPECT_FALSE(AppSettings().ValueExists(RegKeys::Common, RegKeys::YokoMove));
    // The InterBase form of the schema: no temporary tables.
    EXPECT_EQ(BookValue(file, QStringLiteral("SELECT COUNT(*) FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TEMP_SIWAKE'"))
                  .toInt(),
              0);
}

TEST_F(NewDataClosure, NothingIsRegisteredWhenTheFolderOrTheCreationFails)
{
    FakeCreate fake;
    TNewDataClosure closure(AppSettings(), fake.fn(), ndStart, ovFireBied3, QString(), QStringLiteral("SYSDBA"));
    // An ordinary file where a folder is needed: no folder can be made beneath it.
    const QString blocker = folder.file(QStringLiteral("blocker"));
    {
        QFile f(blocker);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // The folder is tried before the creation function is called, hence the count of 0 calls
    // below. The message names the folder, without the file.
    EXPECT_FALSE(closure.Execute(QStringLiteral("A"), blocker + QStringLiteral("/sub/a.fdb"), {}));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("データフォルダが作れません。\r") + blocker + QStringLiteral("/sub")});
    EXPECT_EQ(fake.calls, 0);

    // The data folder itself cannot be made.
    AppSettings().WriteString(RegKeys::CurrentData, RegKeys::DataPlace, blocker + QStringLiteral("/db"));
    prompt.asked.clear();
    EXPECT_FALSE(closure.Execute(QStringLiteral("A"), QString(), {}));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("データフォルダが作れません。\r") + blocker + QStringLiteral("/db/A.fdb")});
    // Back to a usable folder, so that the next runs get as far as the creation function.
    AppSettings().WriteString(RegKeys::CurrentData, RegKeys::DataPlace, dataPlace);

    // A declined creation is silent; a failing one raises.
    prompt.asked.clear();
    fake.answer = false;
    EXPECT_FALSE(closure.Execute(QStringLiteral("A"), dataPlace + QStringLiteral("/a.fdb"), {}));
    EXPECT_EQ(fake.calls, 1);
    EXPECT_TRUE(prompt.asked.isEmpty());
    // The answer is still false, but the throw comes first, and the closure passes the exception
    // on to its caller.
    fake.raise = true;
    EXPECT_THROW(closure.Execute(QStringLiteral("A"), dataPlace + QStringLiteral("/a.fdb"), {}), zk::Exception);

    // Holds after all four failed runs together. The closure is of type ndStart, which on success
    // would have written the current book and the common options too.
    EXPECT_EQ(AppBookList().Count(), 0);
    EXPECT_FALSE(AppSettings().ValueExists(RegKeys::CurrentData, RegKeys::Current));
    EXPECT_FALSE(AppSettings().SectionExists(RegKeys::Common));
}
