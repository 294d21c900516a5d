// A phone book made again and again for one pair, killed at random moments:
// the PC book validates and holds the bookkeeping of whole makes only, and
// every phone book under its own name is complete.
#include "CrashHarness.h"
#include "PhoneBookFixture.h"

#include <QFileInfo>

namespace {

const QString kPair = QStringLiteral("PHONE-K");

ZK_CRASH_WRITER(MakePhoneBooks)
{
    UpdateUserName = QStringLiteral("killed");
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, args.value(1));
    zk::test::CrashWriterReady();
    for (;;) {
        TDatModNewChild child;
        if (child.CreateChildData_PCtoSM(QStringLiteral("わが家"), kPair, QStringLiteral("端末K"), ovInterbase2020)
                .isEmpty())
            std::exit(3);
        zk::test::CrashUnitDone();
    }
}

class PhoneBookKill : public ::testing::TestWithParam<int>, protected PhoneBookFixture {
protected:
    void SetUp() override { setUpBook(); }
    void TearDown() override { tearDownBook(); }
};

}  // namespace

TEST_P(PhoneBookKill, AKilledMakeLeavesWholeBookkeepingAndWholePhoneBooks)
{
    ASSERT_TRUE(zk::test::ValidateBook(pcFile));
    const QString lines = pc().value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")).toString();
    int made = 0;  // revisions committed before this trial
    zk::test::KillDuring(
        zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("MakePhoneBooks"), {pcFile, workFolder()}),
        GetParam(), [&](const zk::test::KillTrial& trial) {
            ASSERT_TRUE(zk::test::ValidateBook(pcFile));
            const QStringList pair = pc().rows(QStringLiteral("SELECT RELATION_NO, OUTPUT_REV FROM MERGED_DB"));
            const int revisions = pair.isEmpty() ? 0 : pair.first().section(u'|', 1).toInt() + 1;
            // Three marks for every revision, none for a revision not recorded.
            QStringList expected;
            for (int rev = 0; rev < revisions; ++rev) expected << QStringLiteral("%1|3").arg(rev);
            EXPECT_EQ(pc().rows(QStringLiteral("SELECT SYNC_REV, COUNT(DISTINCT TABLE_NO) FROM RELATION "
                                               "GROUP BY SYNC_REV ORDER BY 1")),
                      expected);
            EXPECT_EQ(pc().rows(QStringLiteral("SELECT COUNT(*) FROM RELATION")),
                      QStringList{QString::number(3 * revisions)});
            // A make commits its bookkeeping before it writes the phone book.
            EXPECT_GE(revisions, made + trial.unitsDone);
            EXPECT_LE(revisions, made + trial.unitsDone + 1);

            int books = 0;
            for (const QString& name : workFiles()) {
                const QString file = QDir(workFolder()).filePath(name);
                if (name.endsWith(QLatin1String(".ib"))) {
                    ++books;
                    EXPECT_TRUE(zk::test::ValidateBook(file)) << name.toStdString();
                    const BookFile phone(file);
                    EXPECT_EQ(phone.rows(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), QStringList{lines});
                    EXPECT_EQ(phone.rows(QStringLiteral("SELECT IDENT FROM SETTING WHERE SECTION = 'Data' "
                                                        "AND IDENT IN ('DataBaseID', 'ParentName') ORDER BY 1")),
                              (QStringList{"DataBaseID", "ParentName"}));
                } else {
                    EXPECT_TRUE(name.endsWith(QLatin1String(".ib.part"))) << name.toStdString();
                }
                QFile::remove(file);
            }
            EXPECT_GE(books, trial.unitsDone);
            EXPECT_LE(books, trial.unitsDone + 1);
            made = revisions;
        });
}

// A unit makes a whole book (seconds), and every trial validates the PC book
// and each phone book made: half the usual trials keep the test inside its
// time limit on a loaded machine. ZK_KILL_TRIALS runs more.
INSTANTIATE_TEST_SUITE_P(phone_book, PhoneBookKill, ::testing::Values(zk::test::kDefaultKillTrials / 2));
