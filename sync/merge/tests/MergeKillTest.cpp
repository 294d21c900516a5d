// A merge of many new categories and names killed at random moments, also
// while the counts question waits: the PC book validates and is either as
// it was before the merge or the whole merged book.
#include "MergeFixture.h"

#include "LongKillRun.h"

#include <QSaveFile>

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

// The long run's writer: args are the book merged into, the work folder, the
// phone book and a file that counts the rounds. Every round the phone adds
// categories, names and receipts of its own round and the book takes them
// in a merge of that round's time; the same book all along.
ZK_CRASH_WRITER(MergeRoundAfterRound)
{
    UpdateUserName = QStringLiteral("tester");
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, args.value(1));
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::AutoBackUpCount, QStringLiteral("0"));
    // Yes to everything; what was said is shown when a merge fails.
    static struct : SlowYes {
        QStringList said;
        zk::MsgButton ask(const QString& text, zk::MsgType type, const QList<zk::MsgButton>& buttons,
                          zk::MsgButton byDefault) override
        {
            said << text;
            return SlowYes::ask(text, type, buttons, byDefault);
        }
    } yes;
    zk::setPrompt(&yes);
    int round = 0;
    if (QFile counter(args.value(3)); counter.open(QIODevice::ReadOnly)) round = counter.readAll().trimmed().toInt();
    const QDateTime start(QDate(2025, 2, 1), QTime(8, 0));
    zk::test::CrashWriterReady();
    for (;;) {
        ++round;
        // Counted before the merge, in one step (a kill may come at any
        // moment): a round's time is never used twice.
        QSaveFile counter(args.value(3));
        if (!counter.open(QIODevice::WriteOnly) || counter.write(QByteArray::number(round)) < 0 || !counter.commit())
            std::exit(4);
        yes.said.clear();
        TPhoneSimulator phone(args.value(2));
        const QDateTime at = start.addSecs(qint64(round) * 3600);
        phone.SetClock(at.addSecs(-1800));
        const QString r = QStringLiteral("R%1-").arg(round);
        phone.AddCategories(QStringLiteral("費目") + r, 20);
        phone.AddNames(QStringLiteral("HINMEI"), QStringLiteral("品名") + r, 100);
        phone.AddNames(QStringLiteral("SHOP"), QStringLiteral("店") + r, 10);
        phone.AddNames(QStringLiteral("PERSON"), QStringLiteral("人") + r, 10);
        phone.AddReceipts(at.date(), 20, 10, 101, 100);
        if (!MergeInto(args.value(0), args.value(2), at.toString(QStringLiteral("yyyy/MM/dd H:mm:ss")))) {
            std::fprintf(stderr, "round %d: the merge failed: %s\n", round, qPrintable(yes.said.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

class MergeManyKills : public ::testing::Test, protected MergeFixture {
protected:
    void SetUp() override { setUpMerge(); }
    void TearDown() override { tearDownBook(); }
};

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

// The long run (scripts/kill-run.sh merge; minutes, so not part of the
// suite): merges killed again and again beside another program on the book,
// judged only at the end (LongKillRun.h).
TEST_F(MergeManyKills, DISABLED_ManyKillsBesideAnotherProgram)
{
    TPhoneSimulator phone = makePhone();
    const QString target = folder.file(QStringLiteral("target.fdb"));
    ASSERT_TRUE(QFile::copy(pcFile, target));
    zk::test::KillManyTimesBesideAnotherProgram(
        target, zk::test::WriterArgs(QStringLiteral("MergeRoundAfterRound"),
                                     {target, workFolder(), phone.File(), folder.file(QStringLiteral("rounds"))}));
}
