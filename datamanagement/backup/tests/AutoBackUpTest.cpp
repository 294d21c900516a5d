// The automatic backup's generations: the ring turned by one complete new
// generation, names made file-safe, other books' files left alone, a
// failing backup that changes nothing and says so.
#include "BackUp.h"
#include "BackUpFixture.h"

#include <QFile>
#include <QStandardPaths>

using namespace zk::test;

namespace {

// The marker differs from the bytes the tests write, so a missing generation shows up by name in a
// failed comparison instead of passing for an empty file.
QByteArray content(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The container's BackUpId and its file count, read into a fresh folder;
// empty when it is not a sound book backup.
QString readContainer(const QString& file, int* files = nullptr)
{
    zk::test::TempFolder into;
    QStringList restored;
    const QString id = ReadBookContainer(file, into.path(), &restored);
    // A container that is not sound leaves the list empty, so the count is 0 together with the
    // empty id.
    if (files) *files = int(restored.size());
    return id;
}

// One row of the ring table: the folder before, the arguments of a single backup, and the complete
// folder expected after it. A key in `after` may hold <today>, which the test replaces with the
// date.
struct RingCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    const char* dataName;
    int count;
    QMap<QString, QByteArray> before;  // file -> bytes
    QMap<QString, QByteArray> after;   // "*": a new book backup
};

// GoogleTest prints a parameter with this operator, so a failure names the case instead of dumping
// its bytes.
std::ostream& operator<<(std::ostream& os, const RingCase& c)
{
    return os << c.name;
}

class AutoRing : public ::testing::TestWithParam<RingCase> {
protected:
    zk::test::TempFolder folder;
    zk::ScriptedPrompt prompt;
    // Declared after the prompt it is given: members are destroyed in reverse order, so the scope
    // ends first.
    zk::PromptScope scope{prompt};
};

TEST_P(AutoRing, TheRingTurnsByOneCompleteGeneration)
{
    const RingCase& c = GetParam();
    const QString book = folder.file(QStringLiteral("家計簿.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(book));
    const QString ring = folder.file(QStringLiteral("ring"));
    QDir().mkpath(ring);
    for (auto it = c.before.begin(); it != c.before.end(); ++it) {
        QFile f(QDir(ring).filePath(it.key()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    DoAutoBackUpFile(ring, QString::fromUtf8(c.dataName), LocalBook(book), c.count, TBackUpInputSettings());
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();

    QMap<QString, QByteArray> expected = c.after;
    const QString today = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    QStringList names;
    // Sorted again below, because the map's order is that of the keys before the date was put in.
    for (const QString& n : expected.keys()) names << QString(n).replace(QStringLiteral("<today>"), today);
    names.sort();
    // The whole listing is compared, so a leftover working file or a generation too many fails as
    // well.
    EXPECT_EQ(QDir(ring).entryList(QDir::Files, QDir::Name), names);
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        const QString file = QDir(ring).filePath(QString(it.key()).replace(QStringLiteral("<today>"), today));
        // A new backup's bytes are not known beforehand, so it is only required to be sound and to
        // hold one file.
        if (it.value() == "*") {
            int files = 0;
            EXPECT_FALSE(readContainer(file, &files).isEmpty()) << it.key().toStdString();
            EXPECT_EQ(files, 1);
        } else {
            EXPECT_EQ(content(file), it.value()) << it.key().toStdString();
        }
    }
}

// The bytes name the generation they began as, so after a turn they tell where each file came
// from. The map keeps its keys sorted, which lets keys() be compared with a folder listing.
const QMap<QString, QByteArray> Full = {{"家_1.zfk", "g1"}, {"家_2.zfk", "g2"}, {"家_3.zfk", "g3"}};

// With count 3 and a full ring, g3 drops out, g2 moves to 3, g1 to 2 and the new backup takes 1.
// With only generation 2 present, it moves to 3 and name 2 stays free. 家族 begins with 家, so its
// files would be caught if the ring were matched by the book's name as a mere prefix.
INSTANTIATE_TEST_SUITE_P(
    Cases, AutoRing,
    ::testing::Values(
        RingCase{"CountThreeFull", "家", 3, Full, {{"家_1.zfk", "*"}, {"家_2.zfk", "g1"}, {"家_3.zfk", "g2"}}},
        RingCase{"CountThreeWithAGap", "家", 3, {{"家_2.zfk", "g2"}}, {{"家_1.zfk", "*"}, {"家_3.zfk", "g2"}}},
        RingCase{"CountOne", "家", 1, {{"家_1.zfk", "g1"}}, {{"家_1.zfk", "*"}}},
        RingCase{"CountZeroTouchesNothing", "家", 0, Full, Full},
        RingCase{"NameMadeFileSafe", "わが 家/計:簿", 2, {}, {{"わが_家_計_簿_1.zfk", "*"}}},
        RingCase{"FallbackBaseName", "", 2, {}, {{"ずみか君AutoBackUp<today>_1.zfk", "*"}}},
        RingCase{"OtherBooksLeftAlone", "家", 2, {{"家族_1.zfk", "o1"}, {"家族_2.zfk", "o2"}, {"家_1.zfk", "g1"}},
                 {{"家族_1.zfk", "o1"}, {"家族_2.zfk", "o2"}, {"家_1.zfk", "*"}, {"家_2.zfk", "g1"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AutoBackUpFailure, AFailedBackUpLeavesEveryGenerationAndSaysSo)
{
    zk::test::TempFolder folder;
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    const QString ring = folder.file(QStringLiteral("ring"));
    QDir().mkpath(ring);
    for (auto it = Full.begin(); it != Full.end(); ++it) {
        QFile f(QDir(ring).filePath(it.key()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(it.value());
    }
    const QString missing = LocalBook(folder.file(QStringLiteral("none.fdb")));
    // Both functions pass the error on to their caller; RunAutoBackUp below keeps it in and at
    // most shows it.
    EXPECT_THROW(DoAutoBackUpFile(ring, QStringLiteral("家"), missing, 3, TBackUpInputSettings()), zk::Exception);
    EXPECT_THROW(AutoBackUpExecute(ring, QStringLiteral("家"), missing, 3), zk::Exception);
    EXPECT_EQ(QDir(ring).entryList(QDir::Files, QDir::Name), Full.keys());
    for (auto it = Full.begin(); it != Full.end(); ++it) EXPECT_EQ(content(QDir(ring).filePath(it.key())), it.value());

    // The data module's service: the error is shown only when asked.
    zk::test::ResetAppSettings();
    // RunAutoBackUp takes no folder or count, so both have to be in the settings before it is
    // called.
    AppSettings().WriteString(BackUpKeys::Section, BackUpKeys::BackUpPlace, ring);
    AppSettings().WriteInteger(BackUpKeys::Section, BackUpKeys::AutoBackUpCount, 3);
    RunAutoBackUp(QStringLiteral("家"), missing, false);
    EXPECT_TRUE(prompt.asked.isEmpty());
    RunAutoBackUp(QStringLiteral("家"), missing, true);
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked.first().startsWith(QStringLiteral("自動バックアップできませんでした。")));
    EXPECT_EQ(QDir(ring).entryList(QDir::Files, QDir::Name), Full.keys());
}

TEST(AutoBackUpSettings, DefaultsAreWrittenOnFirstRead)
{
    zk::test::ResetAppSettings();
    EXPECT_EQ(AutoBackUpCount(), 10);
    // Read with a default of -1, so getting 10 proves that the call above stored its default and
    // did not merely return it.
    EXPECT_EQ(AppSettings().ReadInteger(BackUpKeys::Section, BackUpKeys::AutoBackUpCount, -1), 10);
    EXPECT_EQ(GetAutoBackUpPlace(),
              QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/ZumiAutoBackUp"));
    AppSettings().WriteString(BackUpKeys::Section, BackUpKeys::BackUpPlace, QStringLiteral("/x/y"));
    EXPECT_EQ(GetAutoBackUpPlace(), QStringLiteral("/x/y"));
}

// ---- killed at random moments

// Backs up a book into a ring of 3 until killed.
ZK_CRASH_WRITER(AutoBackUpRing)
{
    // The argument order, book then ring, must match the list given to WriterArgs below.
    const QString cs = LocalBook(args.value(0));
    zk::test::CrashWriterReady();
    for (;;) {
        DoAutoBackUpFile(args.value(1), QStringLiteral("わが家"), cs, 3, TBackUpInputSettings());
        zk::test::CrashUnitDone();
    }
}

TEST(AutoBackUpKill, AKilledBackUpLeavesCompleteGenerationsInTheirOrder)
{
    zk::test::TempFolder folder;
    const QString book = folder.file(QStringLiteral("家計簿.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(book));
    const QString ring = folder.file(QStringLiteral("ring"));
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("AutoBackUpRing"), {book, ring}),
                         10, [&](const zk::test::KillTrial& trial) {
                             // Ids compare as text and a newer backup has the greater one. Going
                             // from 1 to 3, each id must therefore be less than the last one
                             // found, also across a missing generation.
                             QString previous;
                             int present = 0;
                             for (int k = 1; k <= 3; ++k) {
                                 const QString file = QDir(ring).filePath(AutoBackUpFileName(QStringLiteral("わが家"), k));
                                 // A kill in the middle of a turn may leave one name free, so a
                                 // gap alone is no failure here.
                                 if (!QFileInfo::exists(file)) continue;
                                 ++present;
                                 const QString id = readContainer(file);
                                 ASSERT_FALSE(id.isEmpty()) << "generation " << k << " is not sound";
                                 if (!previous.isEmpty()) EXPECT_LT(id, previous) << "generation " << k;
                                 previous = id;
                             }
                             // With a ring of 3, an interrupted turn must not leave a file pushed
                             // out to a fourth name.
                             EXPECT_FALSE(QFileInfo::exists(
                                 QDir(ring).filePath(AutoBackUpFileName(QStringLiteral("わが家"), 4))));
                             // At most one generation is between its old and its new name.
                             if (trial.unitsDone >= 3) EXPECT_GE(present, 2);
                         });
}

}  // namespace
