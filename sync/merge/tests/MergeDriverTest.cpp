// The merge driver: the sync bookkeeping over a pair's lifecycle, what ends
// a merge before it writes, the counts question, the steps it reports.
#include "MergeFixture.h"

#include <QRegularExpression>

using namespace merge_test;
using zk::MsgButton;

namespace {

// Reads the two bookkeeping tables as text for comparison: MERGED_DB has a row for each pair,
// RELATION the marks and number mappings of a pair by revision.
class MergeDriver : public ::testing::Test, protected MergeFixture {
protected:
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }

    // Ordered by relation number, so after a first merge value(0) is the row "Parent" and value(1)
    // the terminal's. Tests cut single fields out by their place between the bars, which ties them
    // to this column order.
    QStringList pairs() const
    {
        return pc().rows(QStringLiteral("SELECT TERMINAL_ID, RELATION_NO, OUTPUT_REV, MERGE_REV, LASTUPDATETIME, "
                                        "READTIMESTAMP, UPDATEUSER FROM MERGED_DB ORDER BY RELATION_NO"));
    }
    QStringList relations(int relationNo) const
    {
        return pc().rows(QStringLiteral("SELECT SYNC_REV, TABLE_NO, CHILD_NO, PARENT_NO FROM RELATION "
                                        "WHERE RELATION_NO = %1 ORDER BY SYNC_REV, TABLE_NO, CHILD_NO")
                             .arg(relationNo));
    }
    // A PARENT_NO of -1 tells a mark from a mapping row; the mark itself stands in CHILD_NO. In a
    // mapping row CHILD_NO is the phone's number and PARENT_NO the PC's.
    QString mark(int relationNo, int rev, int table) const
    {
        return pc().value(QStringLiteral("SELECT CHILD_NO FROM RELATION WHERE RELATION_NO = %1 AND SYNC_REV = %2 "
                                         "AND TABLE_NO = %3 AND PARENT_NO = -1")
                              .arg(relationNo)
                              .arg(rev)
                              .arg(table))
            .toString();
    }
};

}  // namespace

TEST_F(MergeDriver, AFirstMergeAndASecondAfterASendBackKeepTheBookkeepingOfThePair)
{
    TPhoneSimulator phone = makePhone();
    // Read before the merge, to show below that the new pair gets the same mark.
    const QString hw = mark(1, 0, 3);
    const int food = phone.AddCategory({QStringLiteral("おやつ")});
    // Names are registered, but only categories, vouchers and lines move the pair's time on.
    const QString lastEdit = phone.Clock().toString(Qt::ISODate);
    // Stamped one second after lastEdit. If names moved the pair's time on, the comparison of the
    // pairs below would be off by that second.
    phone.AddName({QStringLiteral("HINMEI"), QStringLiteral("どら焼き")});

    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/11 8:00:00")));
    EXPECT_EQ(mergedName, kBook);
    EXPECT_EQ(mergedId, kPhoneId);
    // A category and a name were taken, yet the message says nothing was: they do not enter the
    // counts of lines and receipts.
    EXPECT_EQ(prompt.asked.last(), MergeText::NothingTaken);
    // The terminal's pair under a new relation number, with the marks of the make copied.
    const QString newCode = pc().value(QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = 'おやつ'")).toString();
    // The row "Parent" keeps its times of 1900. The terminal's row has the last category edit as
    // LASTUPDATETIME and the backup's creation time as READTIMESTAMP.
    EXPECT_EQ(pairs(), (QStringList{QStringLiteral("Parent|1|0|0|1900-01-01T00:00:00.000|1900-01-01T00:00:00.000|tester"),
                                    QStringLiteral("端末A|2|0|0|") + lastEdit + QStringLiteral(".000|2025-01-11T08:00:00.000|tester")}));
    // Three marks, one for each table, and then the single mapping row, from the phone's code to
    // the new PC code.
    EXPECT_EQ(relations(2), (QStringList{QStringLiteral("0|1|%1|-1").arg(mark(1, 0, 1)),
                                         QStringLiteral("0|2|%1|-1").arg(mark(1, 0, 2)),
                                         QStringLiteral("0|3|%1|-1").arg(hw),
                                         QStringLiteral("0|3|%1|%2").arg(food).arg(newCode)}));
    EXPECT_EQ(count(QStringLiteral("HINMEI WHERE NAME = 'どら焼き' AND SYSTEM = FALSE")), 1);

    // Sent back: revision 1 with marks of its own; the phone adds more.
    TPhoneSimulator back = sendBack();
    // Sending back raises OUTPUT_REV to 1 while MERGE_REV stays 0 until the book returns and is
    // merged.
    EXPECT_EQ(pairs().value(1).section(u'|', 0, 3), QStringLiteral("端末A|2|1|0"));
    EXPECT_EQ(mark(2, 1, 3), newCode);
    // The first edit after this is stamped 9:00:01, the time expected in the pair below.
    back.SetClock(QDateTime(QDate(2025, 2, 1), QTime(9, 0)));
    const int tea = back.AddCategory({QStringLiteral("お茶")});
    ASSERT_TRUE(plainMerge(back, QStringLiteral("2025/02/02 8:00:00")));
    const QString teaCode = pc().value(QStringLiteral("SELECT CODE FROM HIMOKU WHERE NAME = 'お茶'")).toString();
    EXPECT_EQ(pairs().value(1).section(u'|', 0, 5),
              QStringLiteral("端末A|2|1|1|2025-02-01T09:00:01.000|2025-02-02T08:00:00.000"));
    // Picks revision 1 of table 3. The first category has no mapping row here: it came back with
    // the code that is now the mark, and just the one added after it is new.
    EXPECT_EQ(relations(2).filter(QRegularExpression(QStringLiteral("^1\\|3\\|"))),
              (QStringList{QStringLiteral("1|3|%1|-1").arg(newCode), QStringLiteral("1|3|%1|%2").arg(tea).arg(teaCode)}));
    // Two and not three: the category that travelled to the phone and back is not entered again.
    EXPECT_EQ(count(QStringLiteral("HIMOKU WHERE NAME IN ('おやつ', 'お茶')")), 2);
}

// ---------------------------------------------------------------------------
// What ends a merge before it writes, and each answer of every question.

namespace {

// The state of the two books before the merge under test; prepare() brings it about.
enum class Before {
    Plain,
    NeverUsed,
    MergedOnce,
    OlderRevision,
    ForeignParent,
    NoBookkeeping,
    OtherTerminal,
    RevisionWithoutHistory,
    NoRegisteredBook,
    UnknownParentName,
    UnknownParentNameCancelled,
};

struct Refusal {
    const char* name;
    Before setup;
    // Given to the prompt in the order of the questions. A row that ends early lists no answers
    // beyond that point.
    QList<MsgButton> answers;
    bool merged;
    QStringList asked;  // "CONFIRM" stands for the confirmation of the book
};

// GoogleTest finds this function by its name and prints the case by it; without it a failure would
// show the raw bytes of the struct.
void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}

// Stands in the table for the long confirmation text; the test puts the full text in its place
// before comparing.
const QString kConfirm = QStringLiteral("CONFIRM");
const QString kCounts = QStringLiteral("COUNTS");  // the counts question, whatever its numbers
// Both times are the same: a backup exactly as old as the last one merged already counts as
// merged.
const QString kSameBackup = MergeText::AlreadyMerged +
                            QStringLiteral("読込済データの作成日時: 2025/01/11 8:00:00 ＞＝ 読込データの作成日時: 2025/01/11 8:00:00");
// The 2 is what prepare() writes into MERGE_REV; the 0 is the revision of a phone book that was
// never sent back.
const QString kOlder = MergeText::AlreadyMerged + QStringLiteral("パソコン側のリビジョン: 2 ＞ スマホ側のリビジョン: 0");

using namespace MergeText;
const MsgButton Y = MsgButton::Yes, N = MsgButton::No;

// Mind the direction of the answers. On the first warnings Yes goes on and No ends the merge, but
// on ReallyExecute and ReallyExecute2 Yes ends it and No goes on. So {Y, N, Y} on a foreign parent
// passes the warning, passes the second question and confirms the book, while {Y, Y} stops at the
// second.
const Refusal kRefusals[] = {
    {"Confirmed", Before::Plain, {Y}, true, {kConfirm, NothingTaken}},
    {"ConfirmationDeclined", Before::Plain, {N}, false, {kConfirm}},
    {"NeverUsedOnAPhone", Before::NeverUsed, {}, false, {NotUsed}},
    {"TheSameBackupTwice", Before::MergedOnce, {}, false, {kSameBackup}},
    {"AnOlderRevision", Before::OlderRevision, {}, false, {kOlder}},
    {"ForeignParentNo", Before::ForeignParent, {N}, false, {OtherParent}},
    {"ForeignParentYesThenYes", Before::ForeignParent, {Y, Y}, false, {OtherParent, ReallyExecute}},
    {"ForeignParentYesThenNo", Before::ForeignParent, {Y, N, Y}, true, {OtherParent, ReallyExecute, kConfirm, NothingTaken}},
    {"NoBookkeepingNo", Before::NoBookkeeping, {N}, false, {NoHistory}},
    {"NoBookkeepingYesNo", Before::NoBookkeeping, {Y, N}, false, {NoHistory, OnlyEntries}},
    {"NoBookkeepingYesYesYes", Before::NoBookkeeping, {Y, Y, Y}, false, {NoHistory, OnlyEntries, ReallyExecute}},
    // Without marks every line and receipt of the phone book counts as new.
    {"NoBookkeepingYesYesNo", Before::NoBookkeeping, {Y, Y, N, Y, Y}, true,
     {NoHistory, OnlyEntries, ReallyExecute, kConfirm, kCounts}},
    {"OtherTerminalNo", Before::OtherTerminal, {N}, false, {OtherTerminal}},
    {"OtherTerminalYesThenYes", Before::OtherTerminal, {Y, Y}, false, {OtherTerminal, ReallyExecute2}},
    {"OtherTerminalYesThenNo", Before::OtherTerminal, {Y, N, Y}, true, {OtherTerminal, ReallyExecute2, kConfirm, NothingTaken}},
    {"RevisionWithoutHistoryNo", Before::RevisionWithoutHistory, {N}, false, {RevisionWithoutHistory}},
    {"RevisionWithoutHistoryYesThenYes", Before::RevisionWithoutHistory, {Y, Y}, false,
     {RevisionWithoutHistory, ReallyExecute2}},
    {"RevisionWithoutHistoryYesThenNo", Before::RevisionWithoutHistory, {Y, N, Y}, true,
     {RevisionWithoutHistory, ReallyExecute2, kConfirm, NothingTaken}},
    {"NoRegisteredBook", Before::NoRegisteredBook, {}, false, {NoBook}},
    {"UnknownParentNameChosen", Before::UnknownParentName, {Y}, true, {kConfirm, NothingTaken}},
    {"UnknownParentNameCancelled", Before::UnknownParentNameCancelled, {}, false, {}},
};

class MergeRefusal : public ::testing::TestWithParam<Refusal>, protected MergeFixture {
protected:
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }

    // Changes the PC book, the phone book or the list of books to fit the case. A failing ASSERT
    // leaves just this function, not the test that called it.
    void prepare(Before setup, TPhoneSimulator& phone)
    {
        // Updates without inserting, so it works on settings the phone book already has; a missing
        // one would stay missing without an error.
        const auto setting = [&](const char* ident, const QString& value) {
            phone.Sql(QStringLiteral("UPDATE SETTING SET SETVALUE = :V WHERE SECTION = 'Data' AND IDENT = :I"),
                      {{QStringLiteral("V"), value}, {QStringLiteral("I"), QLatin1String(ident)}});
        };
        switch (setup) {
        case Before::Plain:
        case Before::NeverUsed: break;
        // The test merges again with this very creation time.
        case Before::MergedOnce: ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/11 8:00:00"))); break;
        case Before::OlderRevision:
            ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/11 8:00:00")));
            // Lifts the merged revision above the phone's 0, as if later books of this terminal
            // had been merged already.
            pc().sql(QStringLiteral("UPDATE MERGED_DB SET MERGE_REV = 2 WHERE TERMINAL_ID = '端末A'"));
            break;
        case Before::ForeignParent: setting("ParentDBId", QStringLiteral("よその家計簿")); break;
        // Without the two tables' rows the PC has neither a pair nor marks for this phone book.
        case Before::NoBookkeeping:
            pc().sql(QStringLiteral("DELETE FROM RELATION"));
            pc().sql(QStringLiteral("DELETE FROM MERGED_DB"));
            break;
        case Before::OtherTerminal:
            // The same phone book identifier under another terminal's name. The INSERT names no
            // columns, so its values have to follow the order of the table's own.
            pc().sql(QStringLiteral("INSERT INTO MERGED_DB VALUES (:ID, '端末B', 2, 0, 0, '2025-01-01', '2025-01-01', "
                                    "'tester', '2025-01-01')"),
                     {{QStringLiteral("ID"), kPhoneId}});
            break;
        // The phone book claims revision 1, for which the PC has no marks.
        case Before::RevisionWithoutHistory: setting("SYNC_REV", QStringLiteral("1")); break;
        case Before::NoRegisteredBook: AppBookList().Remove(kBook); break;
        // The name matches no book of the PC, so the chooser comes up; here it keeps the answer
        // the fixture gave it.
        case Before::UnknownParentName: setting("ParentName", QStringLiteral("よその家")); break;
        case Before::UnknownParentNameCancelled:
            setting("ParentName", QStringLiteral("よその家"));
            // Leaves the chooser without an answer, which stands for cancelling it.
            chooserAnswer.reset();
            break;
        }
    }
};

}  // namespace

// Runs one row of the table: prepares the books, merges with the given answers, then compares the
// result, the questions in their order and the state of the PC book.
TEST_P(MergeRefusal, AsksInOrderAndWritesNothingUnlessItGoesOn)
{
    const Refusal& c = GetParam();
    // An empty terminal stands for a book that no phone has taken into use.
    TPhoneSimulator phone = makePhone(c.setup == Before::NeverUsed ? QString() : kTerminal);
    phone.AddCategory({QStringLiteral("おやつ")});
    prepare(c.setup, phone);
    // Has to follow prepare(), which may itself write to the PC book or even merge; what counts is
    // what the merge under test writes.
    const QStringList before = bookState(pc());
    const QString current = ReadCurrentDataName(AppSettings());

    const bool merged = merge(phone, c.setup == Before::MergedOnce ? QStringLiteral("2025/01/11 8:00:00")
                                                                  : QStringLiteral("2025/01/12 8:00:00"),
                              c.answers);
    EXPECT_EQ(merged, c.merged);
    QStringList expected = c.asked;
    expected.replaceInStrings(QRegularExpression(QStringLiteral("^CONFIRM$")),
                              QStringLiteral("PCの家計簿: \r\n\r\n  わが家\r\n\r\nにスマホの家計簿を統合します。\r\nよろしいですか？"));
    // The numbers depend on the contents of the book, so the text really asked is taken over when
    // it starts like a counts question. Otherwise "COUNTS" stays in the list and the comparison
    // fails.
    if (const qsizetype at = expected.indexOf(kCounts); at >= 0 && prompt.asked.value(at).startsWith(QStringLiteral("追加 ")))
        expected[at] = prompt.asked.value(at);
    EXPECT_EQ(prompt.asked, expected);
    if (c.merged) {
        EXPECT_EQ(count(QStringLiteral("MERGED_DB WHERE TERMINAL_ID = '端末A'")), 1);
        EXPECT_EQ(count(QStringLiteral("HIMOKU WHERE NAME = 'おやつ'")), 1);
    } else {
        EXPECT_EQ(bookState(pc()), before);
    }
    // The chooser has to open on the book in use, read before the merge began.
    if (c.setup == Before::UnknownParentNameCancelled) EXPECT_EQ(chooserOpenedWith, current);
}

// The name of the row becomes part of the test's name, so it has to be unique and made of letters
// and digits.
INSTANTIATE_TEST_SUITE_P(merge, MergeRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Merges the same backup twice, first refusing the counts and then accepting them.
TEST_F(MergeDriver, TheCountsQuestionKeepsOrDropsEverythingTheBookkeepingIncluded)
{
    TPhoneSimulator phone = makePhone();
    phone.AddCategory({QStringLiteral("おやつ")});
    // The order matters: a refused merge leaves no creation time behind, so the same backup can be
    // merged next. After an accepted one the second pass would be turned away as already merged.
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        const QStringList before = bookState(pc());
        CountingLines lines;
        // Fixed counts instead of real lines: the phone has just a category, and the question
        // still has to show 3 and 2.
        lines.inserts = 3;
        lines.updates = 2;
        EXPECT_EQ(merge(phone, QStringLiteral("2025/01/12 8:00:00"), {MsgButton::Yes, keep ? MsgButton::Yes : MsgButton::No},
                        &lines),
                  keep);
        EXPECT_EQ(prompt.asked.last(), QStringLiteral("追加 3 件、更新 2 件 あります。\r\n保存してよろしいですか？？\r\n\r\n"
                                                      "件数が異常に多い場合は要注意！！ "));
        EXPECT_EQ(progress.statuses().last(), keep ? MergeText::Done : MergeText::Cancelled);
        if (keep)
            EXPECT_EQ(count(QStringLiteral("MERGED_DB WHERE TERMINAL_ID = '端末A'")), 1);
        else
            EXPECT_EQ(bookState(pc()), before);
    }
}

TEST_F(MergeDriver, ReportsItsStepsInOrderAndTheLoaderOnTheBar)
{
    TPhoneSimulator phone = makePhone();
    for (int i = 0; i < 4; ++i) phone.AddCategory({QStringLiteral("費目%1").arg(i)});
    // Drops what setting up the books reported, so the indexes below count from this merge.
    progress.events.clear();
    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/01/12 8:00:00")));
    using namespace MergeText;
    EXPECT_EQ(progress.statuses(),
              (QStringList{ConnectingChild, LoadingChild, BackingUp, ConnectingParent, CheckingStatus, LoadingRelation,
                           MergingHimoku, MergingHinmei, MergingShop, MergingPerson, MergingHeader, MergingSiwake, Done}));
    // The bar is shown by the first load (the pair's marks) and hidden at
    // the end; the categories go in once and their mapping rows once, each
    // load from 0 to 100 percent.
    const QStringList& e = progress.events;
    // The position of a status among all events; the slices below are cut between two such
    // positions.
    const auto at = [&e](const QString& s) { return e.indexOf(QStringLiteral("status ") + s); };
    EXPECT_EQ(e.mid(at(LoadingRelation) + 1, 3),
              (QStringList{QStringLiteral("max 100"), QStringLiteral("show"), QStringLiteral("at 0")}));
    // The events strictly between two statuses: with these at 10 and 15 it takes the four from 11
    // to 14.
    const QStringList himoku = e.mid(at(MergingHimoku) + 1, at(MergingHinmei) - at(MergingHimoku) - 1);
    EXPECT_EQ(himoku.first(), QStringLiteral("at 0"));
    // Twice to 100: once for the categories, once for their mapping rows.
    EXPECT_EQ(himoku.count(QStringLiteral("at 100")), 2);
    EXPECT_EQ(e.count(QStringLiteral("show")), 1);
    EXPECT_EQ(e.count(QStringLiteral("hide")), 1);
    // The bar goes before the last status is shown.
    EXPECT_LT(e.indexOf(QStringLiteral("hide")), at(Done));
}

// ---------------------------------------------------------------------------
// Nothing lost or doubled however often a pair is merged.

namespace {

// The things that can happen to a pair of books; kRounds strings them into one long history.
enum class Step { MakeAndAdopt, Edit, Merge, SendBack, PackAndUnpack, MergeFirstBookAgain };

struct Round {
    const char* what;
    Step step;
    int newCategories;  // user categories of the PC book since the start
    int newNames;       // user item, shop and person names since the start
    // False just for the round that has to be turned away; its totals then stay as they were.
    bool merged = true;
};

// The numbers are totals since the start, not steps. An edit changes the phone book alone, so they
// rise with the next merge, by 2 and 3 for each edit, and merging the same book again leaves them
// as they are.
const Round kRounds[] = {
    {"make and adopt", Step::MakeAndAdopt, 0, 0},
    {"edit", Step::Edit, 0, 0},
    {"merge", Step::Merge, 2, 3},
    {"merge the same revision again", Step::Merge, 2, 3},
    {"edit again", Step::Edit, 2, 3},
    {"merge", Step::Merge, 4, 6},
    {"send back", Step::SendBack, 4, 6},
    {"edit the sent book", Step::Edit, 4, 6},
    {"through a backup stream", Step::PackAndUnpack, 4, 6},
    {"merge", Step::Merge, 6, 9},
    {"merge it again", Step::Merge, 6, 9},
    {"the first book, older than the last merge", Step::MergeFirstBookAgain, 6, 9, false},
};

}  // namespace

// Plays the rounds on one PC book and checks its totals after each, so an entry lost or doubled
// shows in the round where it happens.
TEST_F(MergeDriver, RoundAfterRoundEveryEntryArrivesOnce)
{
    const auto categories = [this] { return count(QStringLiteral("HIMOKU WHERE CODE >= 100")); };
    const auto names = [this] {
        return count(QStringLiteral("HINMEI WHERE SYSTEM = FALSE")) + count(QStringLiteral("SHOP WHERE SYSTEM = FALSE")) +
               count(QStringLiteral("PERSON WHERE SYSTEM = FALSE"));
    };
    // The PC book may have such rows from the start, so the rounds are measured against these
    // numbers.
    const int categories0 = categories(), names0 = names();
    // The PC lines by key, to tell the rows a merge added and changed.
    const auto pcLines = [this] {
        // The text before the first bar is the key, the whole row the value, so a change in any
        // column makes the rows differ.
        QHash<QString, QString> byKey;
        for (const QString& row : pc().rows(QStringLiteral("SELECT * FROM SIWAKE")))
            byKey.insert(row.section(u'|', 0, 0), row);
        return byKey;
    };
    // Optional because a simulator cannot be made without a file.
    std::optional<TPhoneSimulator> first, phone;
    int edits = 0, backups = 0;
    QDateTime created(QDate(2025, 3, 1), QTime(7, 0));
    // Set by the round that packs a stream and used up by the next merge; empty means that the
    // merge takes its time from `created`.
    QString recDate;
    for (const Round& r : kRounds) {
        SCOPED_TRACE(r.what);
        switch (r.step) {
        case Step::MakeAndAdopt:
            phone = makePhone();
            // Copies the path, not the book. Edits made through `phone` before the send back
            // therefore reach this book too; afterwards `phone` works on another file.
            first = phone;
            break;
        case Step::Edit: {
            // Goes into names, dates and amounts, so the entries of one edit can be told from
            // those of the next.
            ++edits;
            // Two categories (one under a user group made with them) and a name of each kind.
            const int group = phone->AddCategory({QStringLiteral("グループ%1").arg(edits), 2, 2, 50});
            // Hangs below the category just made, by the phone's code for it. AddCategory runs
            // three times in an edit, while the totals of kRounds rise by two.
            phone->AddCategory({QStringLiteral("費目%1").arg(edits), 2, group});
            phone->AddCategory({QStringLiteral("口座%1").arg(edits), 55, 51});
            phone->AddName({QStringLiteral("HINMEI"), QStringLiteral("品%1").arg(edits)});
            phone->AddName({QStringLiteral("SHOP"), QStringLiteral("店%1").arg(edits)});
            phone->AddName({QStringLiteral("PERSON"), QStringLiteral("人%1").arg(edits)});
            // Edits of what both books have are not the merge's to take.
            phone->Change(QStringLiteral("HIMOKU"), QStringLiteral("CODE"), 101, QStringLiteral("NAME"),
                          QStringLiteral("食費%1").arg(edits));
            phone->SoftDelete(QStringLiteral("HINMEI"), QStringLiteral("CODE"),
                              phone->Value(QStringLiteral("SELECT MIN(CODE) FROM HINMEI WHERE SYSTEM = FALSE")).toInt());
            // A receipt of two lines, a single line, and a change of the latest single line the book has.
            const QDate day(2025, 2, edits);
            // Read before the new lines are added; otherwise it could be the single line of this
            // same edit, and no older line would be changed.
            const int changed = phone->Value(QStringLiteral("SELECT MAX(DATANO) FROM SIWAKE WHERE STYLE = 1")).toInt();
            const int receipt = phone->AddVoucher(day, 101, 0);
            // Amounts carry the number of the edit: the first one writes 1001 and 2001 for the
            // receipt, 3001 for the single line and 4001 for the changed one.
            phone->AddLine(day, 2, 101, 100, 1000 + edits, receipt);
            phone->AddLine(day, 2, 101, 100, 2000 + edits, receipt);
            phone->AddLine(day, 1, 101, 100, 3000 + edits);
            phone->Change(QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), changed, QStringLiteral("KINGAKU"), 4000 + edits);
            break;
        }
        case Step::Merge: {
            // A day later for each merge, so that none is refused for its creation time.
            created = created.addDays(1);
            const QHash<QString, QString> before = pcLines();
            // Two answers are ready, one for the confirmation and one for the counts question.
            ASSERT_EQ(merge(*phone, recDate.isEmpty() ? created.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")) : recDate,
                            {MsgButton::Yes, MsgButton::Yes}),
                      r.merged);
            // Used once: the next merge needs a later time than that of the stream.
            recDate.clear();
            const QHash<QString, QString> after = pcLines();
            int added = 0, changedRows = 0;
            // Works out from the book itself what the merge did: a key not there before is an
            // added line, a known key with another text a changed one.
            for (auto it = after.cbegin(); it != after.cend(); ++it) {
                if (!before.contains(it.key()))
                    ++added;
                else if (before.value(it.key()) != it.value())
                    ++changedRows;
            }
            EXPECT_EQ(after.size(), added + before.size());  // no PC line is lost
            const QString counts = QStringLiteral("追加 %1 件、更新 %2 件 あります。").arg(added).arg(changedRows);
            // The second message follows the confirmation, and its first line ends at the carriage
            // return. With three lines added and one changed it has to read 追加 3 件、更新 1 件 あります。
            // With a sum of 0 it has to be the message that nothing was taken.
            EXPECT_EQ(prompt.asked.value(1).section(u'\r', 0, 0), added + changedRows ? counts : NothingTaken);
            // Every line of the phone is in the PC book once (those with a key of their own).
            for (const QString& key : phone->Value(QStringLiteral("SELECT LIST(IDENTKEY) FROM (SELECT IDENTKEY FROM SIWAKE "
                                                                  "WHERE STYLE IN (1, 2, 4) GROUP BY 1 HAVING COUNT(*) = 1)"))
                                          .toString()
                                          .split(u',', Qt::SkipEmptyParts))
                EXPECT_EQ(count(QStringLiteral("SIWAKE WHERE IDENTKEY = %1 AND STYLE IN (1, 2, 4)").arg(key.toInt())), 1)
                    << key.toStdString();
            break;
        }
        case Step::SendBack: {
            // The phone's clock goes on where it was.
            const QDateTime clock = phone->Clock();
            // Each book sent back gets a file of its own, so the earlier ones, the first included,
            // stay as they are.
            phone = sendBack(kTerminal, QStringLiteral("back%1.ib").arg(++backups));
            phone->SetClock(clock);
            break;
        }
        case Step::PackAndUnpack: {
            created = created.addDays(1);
            const QString stream = folder.file(QStringLiteral("sent.ibzbk"));
            // The text Pack returns is the creation time inside the stream, and the next merge is
            // given exactly that.
            recDate = phone->Pack(stream, created);
            const QDateTime clock = phone->Clock();
            phone = TPhoneSimulator::Unpack(stream, folder.file(QStringLiteral("unpacked.ib")));
            // Unpacking makes an object with the default clock, which lies before the edits
            // already merged; the old time is carried over so that later edits stay later.
            phone->SetClock(clock);
            break;
        }
        case Step::MergeFirstBookAgain:
            created = created.addDays(1);
            // Its creation time is newer than any merged so far, so the refusal comes from the
            // revision: this book is still at 0, while revision 1 has been merged.
            EXPECT_FALSE(plainMerge(*first, created.toString(QStringLiteral("yyyy/MM/dd H:mm:ss"))));
            EXPECT_TRUE(prompt.asked.value(0).startsWith(MergeText::AlreadyMerged));
            break;
        }
        EXPECT_EQ(categories() - categories0, r.newCategories);
        EXPECT_EQ(names() - names0, r.newNames);
        // Each edit renames category 101 on the phone, and the PC's name has to stay.
        EXPECT_EQ(pc().value(QStringLiteral("SELECT NAME FROM HIMOKU WHERE CODE = 101")).toString(), QStringLiteral("食費"));
    }
    // Every phone category merged is mapped once per revision it was merged in.
    EXPECT_EQ(pc().rows(QStringLiteral("SELECT SYNC_REV, COUNT(*) FROM RELATION WHERE TABLE_NO = 3 AND PARENT_NO <> -1 "
                                       "GROUP BY SYNC_REV ORDER BY 1")),
              (QStringList{QStringLiteral("0|4"), QStringLiteral("1|2")}));
}

// A new category is recognised without regard to its time, and the pair's LASTUPDATETIME never
// goes back.
TEST_F(MergeDriver, APhoneClockBehindThePairsTimeTakesItsCategoriesAndTheTimesStay)
{
    TPhoneSimulator phone = makePhone();
    phone.SetClock(QDateTime(QDate(2025, 6, 1), QTime(12, 0)));
    phone.AddCategory({QStringLiteral("おやつ")});
    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/06/02 8:00:00")));
    // MERGE_REV, LASTUPDATETIME and READTIMESTAMP, for comparison after the second merge.
    const QString times = pairs().value(1).section(u'|', 3, 5);
    // The phone's clock was set back a month; the next backup is newer all the same.
    phone.SetClock(QDateTime(QDate(2025, 5, 1), QTime(12, 0)));
    phone.AddCategory({QStringLiteral("お茶")});
    ASSERT_TRUE(plainMerge(phone, QStringLiteral("2025/06/03 8:00:00")));
    EXPECT_EQ(count(QStringLiteral("HIMOKU WHERE NAME IN ('おやつ', 'お茶')")), 2);
    // The first two fields are as before, although the new category is stamped in May; just
    // READTIMESTAMP moves on, to the creation time of the second backup.
    EXPECT_EQ(pairs().value(1).section(u'|', 3, 5),
              times.section(u'|', 0, 1) + QStringLiteral("|2025-06-03T08:00:00.000"));
    // A backup whose creation time lies before the last one merged is refused.
    EXPECT_FALSE(plainMerge(phone, QStringLiteral("2025/06/01 8:00:00")));
    EXPECT_TRUE(prompt.asked.value(0).startsWith(MergeText::AlreadyMerged));
}
