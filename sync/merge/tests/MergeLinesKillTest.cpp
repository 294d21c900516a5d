// A merge of ten thousand phone lines in a thousand receipts, stamped
// before the pair's last merge, killed at random moments, also while the
// counts question waits: the PC book validates and is either as it was
// before the merge or wholly merged.
#include "MergeFixture.h"

#include <cstdio>

using namespace merge_test;

namespace {

const QString kLinesRecDate = QStringLiteral("2025/01/12 8:00:00");

// Every table a merge of lines writes (the keys the sequences give are the
// same for every copy of the book before).
QStringList linesState(const BookFile& book)
{
    return stableRows(book, {{"SIWAKE", "DATANO"},
                             {"SIWAKE_HEADER", "DATANO"},
                             {"HIMOKU_HINMEILIST", "HIMOKUCODE, KARI, HINMEICODE"},
                             {"MERGED_DB", "DATABASE_ID, TERMINAL_ID"},
                             {"RELATION", "RELATION_NO, SYNC_REV, TABLE_NO, CHILD_NO, PARENT_NO"}});
}

bool mergeLinesInto(const QString& book, const QString& phoneFile)
{
    return MergeInto(book, phoneFile, kLinesRecDate);
}

ZK_CRASH_WRITER(MergeManyLines)
{
    RunMergeKillWriter(args, mergeLinesInto);
}

class MergeLinesKill : public ::testing::TestWithParam<int>, protected MergeFixture {
protected:
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }
};

}  // namespace

TEST_P(MergeLinesKill, AKilledMergeOfManyLinesLeavesTheBookAsItWasOrWhollyMerged)
{
    // The pair was merged once; the phone's clock was then set back, so
    // every line below is stamped before that merge's time.
    TPhoneSimulator phone = makePhone();
    phone.AddLine(QDate(2025, 1, 9), 1, 101, 100, 1);
    {
        zk::ScriptedPrompt yes;
        yes.answers = {zk::MsgButton::Yes, zk::MsgButton::Yes};
        zk::PromptScope scope(yes);
        ASSERT_TRUE(MergeInto(pcFile, phone.File(), QStringLiteral("2025/01/11 8:00:00")));
    }
    phone.SetClock(phone.Clock().addDays(-1));
    phone.AddReceipts(QDate(2025, 1, 9), 1000, 10, 101, 100);
    const QString pristine = folder.file(QStringLiteral("before.fdb"));
    const QString reference = folder.file(QStringLiteral("reference.fdb"));
    const QString target = folder.file(QStringLiteral("target.fdb"));
    ASSERT_TRUE(QFile::copy(pcFile, pristine));
    ASSERT_TRUE(QFile::copy(pcFile, reference));
    ASSERT_TRUE(QFile::copy(pcFile, target));
    const QStringList before = linesState(BookFile(pristine));
    {
        zk::ScriptedPrompt yes;
        yes.answers = {zk::MsgButton::Yes, zk::MsgButton::Yes};
        zk::PromptScope scope(yes);
        ASSERT_TRUE(mergeLinesInto(reference, phone.File()));
    }
    const QStringList merged = linesState(BookFile(reference));
    ASSERT_EQ(BookFile(reference).value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt() -
                  BookFile(pristine).value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toInt(),
              10000);

    int wasBefore = 0, wasMerged = 0;
    zk::test::KillDuring(
        zk::test::SelfProgram(),
        zk::test::WriterArgs(QStringLiteral("MergeManyLines"), {pristine, target, workFolder(), phone.File()}),
        zk::test::kDefaultKillTrials / 4, [&](const zk::test::KillTrial&) {
            ASSERT_TRUE(zk::test::ValidateBook(target));
            const QStringList state = linesState(BookFile(target));
            const bool isBefore = state == before, isMerged = state == merged;
            EXPECT_TRUE(isBefore || isMerged);
            wasBefore += isBefore;
            wasMerged += isMerged;
        });
    std::printf("killed %d times before the commit, %d times after it\n", wasBefore, wasMerged);
}

// Each trial merges ten thousand lines and validates the book: the usual
// number of trials runs in four parts, each inside the time limit of a test
// on a loaded machine.
INSTANTIATE_TEST_SUITE_P(merge_lines, MergeLinesKill, ::testing::Values(1, 2, 3, 4));
