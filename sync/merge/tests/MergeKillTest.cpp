// A merge of many new categories and names killed at random moments, also
// while the counts question waits: the PC book validates and is either as
// it was before the merge or the whole merged book.
#include "MergeFixture.h"

#include <cstdio>

using namespace merge_test;

namespace {

const QString kRecDate = QStringLiteral("2025/01/12 8:00:00");
constexpr int kMany = 2000;

// Every table a merge writes.
QStringList stableState(const BookFile& book)
{
    return stableRows(book, {{"HIMOKU", "CODE"},
                             {"HINMEI", "CODE"},
                             {"SHOP", "CODE"},
                             {"PERSON", "CODE"},
                             {"SIWAKE", "DATANO"},
                             {"SIWAKE_HEADER", "DATANO"},
                             {"MERGED_DB", "DATABASE_ID, TERMINAL_ID"},
                             {"RELATION", "RELATION_NO, SYNC_REV, TABLE_NO, CHILD_NO, PARENT_NO"}});
}

bool mergeInto(const QString& book, const QString& phoneFile)
{
    CountingLines lines;
    return MergeInto(book, phoneFile, kRecDate, &lines);
}

ZK_CRASH_WRITER(MergeManyNames)
{
    RunMergeKillWriter(args, mergeInto);
}

class MergeKill : public ::testing::TestWithParam<int>, protected MergeFixture {
protected:
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }
};

}  // namespace

TEST_P(MergeKill, AKilledMergeLeavesTheBookAsItWasOrWhollyMerged)
{
    TPhoneSimulator phone = makePhone();
    phone.AddCategories(QStringLiteral("費目"), kMany);
    phone.AddNames(QStringLiteral("HINMEI"), QStringLiteral("品名"), kMany);
    phone.AddNames(QStringLiteral("SHOP"), QStringLiteral("店"), 50);
    phone.AddNames(QStringLiteral("PERSON"), QStringLiteral("人"), 50);
    const QString pristine = folder.file(QStringLiteral("before.fdb"));
    const QString reference = folder.file(QStringLiteral("reference.fdb"));
    const QString target = folder.file(QStringLiteral("target.fdb"));
    ASSERT_TRUE(QFile::copy(pcFile, pristine));
    ASSERT_TRUE(QFile::copy(pcFile, reference));
    ASSERT_TRUE(QFile::copy(pcFile, target));
    const QStringList before = stableState(BookFile(pristine));
    {
        zk::ScriptedPrompt yes;
        yes.answers = {zk::MsgButton::Yes, zk::MsgButton::Yes};
        zk::PromptScope scope(yes);
        ASSERT_TRUE(mergeInto(reference, phone.File()));
    }
    const QStringList merged = stableState(BookFile(reference));
    ASSERT_EQ(BookFile(reference).value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU")).toInt() -
                  BookFile(pristine).value(QStringLiteral("SELECT COUNT(*) FROM HIMOKU")).toInt(),
              kMany);

    int wasBefore = 0, wasMerged = 0;
    zk::test::KillDuring(
        zk::test::SelfProgram(),
        zk::test::WriterArgs(QStringLiteral("MergeManyNames"), {pristine, target, workFolder(), phone.File()}),
        zk::test::kDefaultKillTrials / 2, [&](const zk::test::KillTrial&) {
            ASSERT_TRUE(zk::test::ValidateBook(target));
            const QStringList state = stableState(BookFile(target));
            const bool isBefore = state == before, isMerged = state == merged;
            EXPECT_TRUE(isBefore || isMerged);
            wasBefore += isBefore;
            wasMerged += isMerged;
        });
    std::printf("killed %d times before the commit, %d times after it\n", wasBefore, wasMerged);
}

// A unit merges thousands of rows and every trial validates the book: the
// usual number of trials runs as two halves, each inside the time limit of
// a test on a loaded machine. ZK_KILL_TRIALS runs more.
INSTANTIATE_TEST_SUITE_P(merge, MergeKill, ::testing::Values(1, 2));
