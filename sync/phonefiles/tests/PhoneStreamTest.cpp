// The phone backup stream and the sync program's files, as one table of
// cases: packing and reading back, every way a stream can be refused, the
// automatic backups' rotation, names and folders.
#include "AppRegistry.h"
#include "CommonState.h"
#include "FmxBackup.h"
#include "SyncFiles.h"
#include "TestDatabases.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtEndian>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Puts the text between quotes and converts it to UTF-8, so an empty or blank string can still be
// seen in the output.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

// The message of what `f` raises, empty when it raises nothing.
QString raised(const std::function<void()>& f)
{
    // Only zk::Exception is turned into a message. Another exception type, such as
    // std::runtime_error, passes through and fails the case, and an exception with an empty
    // message looks the same as no exception.
    try {
        f();
    } catch (const zk::Exception& e) {
        return e.message();
    }
    return {};
}

// Writes a text as the stream's headers hold it: a 32-bit little-endian length in bytes, then
// UTF-16 units, low byte first. "pc" becomes 04 00 00 00 70 00 63 00. The default count of -1
// stands for the true length; any other value, such as -2, is written as given, so that a case can
// forge a length that doesn't fit the text.
QByteArray headerText(const QString& text, qint32 count = -1)
{
    QByteArray out(4, '\0');
    qToLittleEndian<qint32>(count >= 0 || count < -1 ? count : qint32(text.size() * 2), out.data());
    for (const QChar c : text) {
        char unit[2];
        qToLittleEndian<quint16>(c.unicode(), unit);
        out.append(unit, 2);
    }
    return out;
}

// Joins the magic and the texts with nothing behind them. Fewer than six texts therefore make a
// header that breaks off early, which one case relies on.
QByteArray header(const QString& magic, const QStringList& texts)
{
    QByteArray out = headerText(magic);
    for (const QString& t : texts) out += headerText(t);
    return out;
}

// The order is that of the stream: the cases read index 0 back as DataName, index 1 as RecDate and
// index 4 as FileName. Moving an entry breaks them.
const QStringList kSixTexts = {QStringLiteral("わが家"), QStringLiteral("2024/05/01 10:00:00"),
                               QStringLiteral("pc"), QStringLiteral("hanako"),
                               QStringLiteral("A.ib"), QStringLiteral("Parent")};

// A file that can't be opened reads as empty, so comparing with an empty array proves nothing
// about its existence; a case that expects an empty file has to check that it exists as well.
QByteArray readFile(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because the ASSERT macros need it. A failed ASSERT leaves only this helper, and the
// calling case runs on.
void writeFile(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A stream that fails to read after its first bytes.
class FailingDevice : public QIODevice {
public:
    // Opened here because read() on a closed device fails before it reaches readData, and the
    // first ten bytes would never be delivered.
    FailingDevice() { open(QIODevice::ReadOnly); }
    // Sequential, so the reader can neither seek in it nor learn a total length beforehand.
    bool isSequential() const override { return true; }

protected:
    // The first call hands out at most ten bytes and each later one fails, so the error strikes
    // when part of the copy has already been made.
    qint64 readData(char* data, qint64 max) override
    {
        if (m_given > 0) return -1;
        const qint64 n = std::min<qint64>(max, 10);
        std::fill_n(data, n, 'x');
        m_given += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    qint64 m_given = 0;
};

// Declared ahead because the two types need each other: the fixture derives from a template over
// StreamCase, while a case's function takes the fixture by reference.
class PhoneStream;
// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores only. The function works on the fixture from outside the class,
// which is why the fixture's members are public.
struct StreamCase {
    const char* name;
    std::function<void(PhoneStream&)> run;
};

// Lets gtest print the case's name where it would otherwise dump the raw bytes of the struct.
void PrintTo(const StreamCase& c, std::ostream* os)
{
    *os << c.name;
}

// Gives each case a temporary folder, redirected environment variables and an emptied settings
// section. gtest builds a new fixture object for each case, so the members start afresh, but the
// environment and AppSettings() belong to the whole process and have to be put back by TearDown.
class PhoneStream : public ::testing::TestWithParam<StreamCase> {
public:
    void SetUp() override
    {
        // Folders of this test only: the data, cache and documents folders
        // follow HOME and the XDG variables.
        for (const char* v : {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"}) saved.append(qgetenv(v));
        // The variables hold file system bytes, hence encodeName. They are changed only after all
        // three old values are saved.
        qputenv("HOME", QFile::encodeName(folder.file(QStringLiteral("home"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(folder.file(QStringLiteral("home/data"))));
        qputenv("XDG_CACHE_HOME", QFile::encodeName(folder.file(QStringLiteral("home/cache"))));
        // Made beforehand, as manual backups are expected in this folder under the new HOME.
        QDir().mkpath(folder.file(QStringLiteral("home/Documents")));
        // Erased first so that no count or limit left in the section reaches this case. The two
        // folders written next then lie inside the temporary folder; a case that wants the default
        // folders erases the section again.
        AppSettings().EraseSection(SyncKeys::Section);
        AppSettings().WriteString(SyncKeys::Section, SyncKeys::BackUpPlace, backups());
        AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, folder.file(QStringLiteral("work")));
    }
    void TearDown() override
    {
        // Must list the names in the same order as SetUp, since saved[i] is matched by position
        // only. A variable that was unset comes back as an empty one, which the XDG rules treat
        // like unset.
        const char* names[] = {"HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"};
        for (int i = 0; i < 3; ++i) qputenv(names[i], saved[i]);
        AppSettings().EraseSection(SyncKeys::Section);
    }

    // Only a path: nothing here makes the folder. Some cases check that it is still missing, so
    // others have to call mkpath themselves before they place files in it.
    QString backups() const { return folder.file(QStringLiteral("backups")); }
    // The value of XDG_DATA_HOME, under which the default folders are expected.
    QString dataHome() const { return folder.file(QStringLiteral("home/data")); }
    // A real database with some rows of random text, so it packs to
    // something that inflates in more than one block.
    QString database()
    {
        const QString file = folder.file(QStringLiteral("phone.ib"));
        // Made at the first call and reused within the case, so repeated packing starts from the
        // same bytes as the copy read for comparison.
        if (!QFile::exists(file)) {
            EXPECT_TRUE(zk::test::CopyEmptyDatabase(file));
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::Append));
            // 3 << 19 is 1,572,864 bytes. This tail alone is over the 1 MB inflate limit that a
            // later case sets, so shortening it would break that case.
            QByteArray tail(3 << 19, Qt::Uninitialized);
            // The fixed seed gives the same bytes on every run, which keeps the packed size and
            // the place of the deliberate damage stable.
            QRandomGenerator rng(7);
            // Takes single bytes out of the literal, at most nine different values. The tail can
            // thus be compressed, yet still packs into a long stream with room to cut and damage.
            for (qsizetype i = 0; i < tail.size(); ++i) tail[i] = char("家計簿abc"[rng.bounded(9)]);
            f.write(tail);
        }
        return file;
    }
    // Packs database() into memory with "Parent" as the terminal; byFile is passed on unchanged.
    // An exception from the packer goes straight to the case.
    QByteArray packed(const QString& dataName = QStringLiteral("わが家"), bool byFile = false)
    {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TFmxBackup::MakeBackupStream(QStringLiteral("Parent"), dataName, database(), out, byFile);
        return out.data();
    }
    // Reads header and data in one go. When the read raises, *db is left as it was, because the
    // assignment comes after it.
    TBackupInfo readBack(const QByteArray& stream, QByteArray* db = nullptr)
    {
        QBuffer in;
        in.setData(stream);
        in.open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        const TBackupInfo info = TFmxBackup::ReadDecompessBackupStream(in, out);
        if (db) *db = out.data();
        return info;
    }
    // Gives the message of a refused stream, or an empty string when it reads to the end. The
    // unpacked data is dropped.
    QString readError(const QByteArray& stream)
    {
        return raised([&] { readBack(stream); });
    }
    // Builds the path of generation k, where 1 is the newest. The name is inserted as it stands,
    // so a case must pass the form it takes after blanks and slashes are replaced.
    QString generation(const QString& name, int k) const
    {
        return QDir(backups()).filePath(QStringLiteral("%1_%2.ibzbk").arg(name).arg(k));
    }
    // Makes a phone backup: the flag true leads to ".ibzbk", false to ".fdb". The files are
    // renamed by the default function, since no replacement is passed.
    void backUp(const QByteArray& bytes, const QString& name)
    {
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        AutoBackupStream(b, name, true);
    }

    // Members outlive TearDown, so the variables stop pointing into this folder before it goes
    // away.
    zk::test::TempFolder folder;
    QList<QByteArray> saved;
};

// The lambdas capture nothing and get all their state through the fixture, so the cases depend
// neither on each other nor on their order.
const StreamCase kCases[] = {
    {"PackedDatabaseComesBackByteIdenticalWithEveryHeaderField",
     [](PhoneStream& t) {
         const QByteArray original = readFile(t.database());
         // RecDate holds whole seconds: a stream packed at 10:00:05.9 says 10:00:05, which is
         // earlier than a start at 10:00:05.2. The second taken off here and the one below leave
         // room for that.
         const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
         for (const bool byFile : {false, true}) {
             QByteArray db;
             const TBackupInfo info = t.readBack(t.packed(QStringLiteral("わが家の家計簿"), byFile), &db);
             EXPECT_EQ(db, original) << "by file " << byFile;
             EXPECT_EQ(info.DataName, QStringLiteral("わが家の家計簿"));
             EXPECT_EQ(info.FileName, QStringLiteral("phone.ib"));
             EXPECT_EQ(info.TerminalId, QStringLiteral("Parent"));
             // The user and machine names are cut to the 50 characters a header text may have; the
             // comparison cuts the same way, so it also holds on a machine with long names.
             EXPECT_EQ(info.UserName, OsLogonName().left(50));
             EXPECT_EQ(info.MachineName, QSysInfo::machineHostName().left(50));
             EXPECT_EQ(info.BackUpVersion, buVersion1);
             const QDateTime at = QDateTime::fromString(info.RecDate, QStringLiteral("yyyy/MM/dd HH:mm:ss"));
             EXPECT_TRUE(at.isValid()) << info.RecDate.toStdString();
             EXPECT_GE(at, before.addSecs(-1));
             EXPECT_LE(at, QDateTime::currentDateTime());
         }
         EXPECT_FALSE(QFile::exists(CompressFileName())) << "the scratch file is removed";
         // The same through files.
         const QString backup = t.folder.file(QStringLiteral("b.ibzbk"));
         // MakeBackupFile returns the path it wrote. The terminal differs from the "Parent" used
         // by packed(), which shows that the value comes from the argument.
         EXPECT_EQ(TFmxBackup::MakeBackupFile(QStringLiteral("PC版SMダミー"), QStringLiteral("家"), t.database(), backup),
                   backup);
         const QString restored = t.folder.file(QStringLiteral("restored.ib"));
         const TBackupInfo info = TFmxBackup::ReadDecompessBackUpFile(backup, restored);
         EXPECT_EQ(info.TerminalId, QStringLiteral("PC版SMダミー"));
         EXPECT_EQ(readFile(restored), original);
         // An empty name writes the default file.
         EXPECT_EQ(TFmxBackup::MakeBackupFile(QStringLiteral("Parent"), QStringLiteral("家"), t.database(), QString()),
                   DefaultBackupFileName());
         EXPECT_EQ(QFileInfo(DefaultBackupFileName()).path(), t.dataHome() + QStringLiteral("/ZumiFmxTemp"));
         // In Qt's permission flags 0x0070 is the group and 0x0007 everyone else, so a zero result
         // means that only the owner has access.
         EXPECT_EQ(QFileInfo(QFileInfo(DefaultBackupFileName()).path()).permissions() & 0x0077, 0);
     }},
    {"TheSecondMagicIsAcceptedAsVersionTwo",
     [](PhoneStream& t) {
         QBuffer in;
         // Built by hand because packing writes version 1. The bytes behind the header are no zlib
         // stream, which doesn't matter to ReadBackUpInfo.
         in.setData(header(FmxBackupText::Magic2, kSixTexts) + QByteArray("rest"));
         in.open(QIODevice::ReadOnly);
         const TBackupInfo info = TFmxBackup::ReadBackUpInfo(in);
         EXPECT_EQ(info.BackUpVersion, buVersion2);
         EXPECT_EQ(info.DataName, QStringLiteral("わが家"));
         EXPECT_EQ(info.RecDate, kSixTexts[1]);
         EXPECT_EQ(info.FileName, QStringLiteral("A.ib"));
         // The position matters: the unpacking goes on from here, so one byte read too many or too
         // few would spoil the data.
         EXPECT_EQ(in.read(4), QByteArray("rest")) << "left just behind the header";
         (void)t;
     }},
    {"WrongMagicsAreRefusedEachWithItsMessage",
     [](PhoneStream& t) {
         // Two kinds of refusal: a magic of the known family with another number counts as an
         // unsupported version, while a shorter or foreign one means that the file isn't a backup
         // of this program at all.
         EXPECT_EQ(t.readError(header(QStringLiteral("ZumiFmxData003"), kSixTexts)), FmxBackupText::BadHeader);
         // The six texts are read before the version is judged.
         EXPECT_EQ(t.readError(header(QStringLiteral("ZumiFmxData003"), kSixTexts.mid(0, 3))),
                   FmxBackupText::Damaged);
         EXPECT_EQ(t.readError(header(QStringLiteral("ZumiFmx"), kSixTexts)), FmxBackupText::NotOurs);
         EXPECT_EQ(t.readError(header(QStringLiteral("SQLite format 3"), kSixTexts)), FmxBackupText::NotOurs);
     }},
    {"FiftyCharactersReadBackLongerAndNegativeCountsAreDamage",
     [](PhoneStream& t) {
         // The limit includes 50: fifty characters have a length prefix of 100 bytes and pass,
         // while the 51 below have 102 and are refused. The longer header is built by hand, as the
         // packer wouldn't write it.
         const QString fifty(50, u'家');
         EXPECT_EQ(t.readBack(t.packed(fifty)).DataName, fifty);
         QStringList texts = kSixTexts;
         texts[0] = fifty + u'家';
         EXPECT_EQ(t.readError(header(FmxBackupText::Magic1, texts)), FmxBackupText::Damaged);
         // A length of -2 with no units behind it must be refused before it is used as a size.
         QByteArray negative = headerText(FmxBackupText::Magic1) + headerText(QString(), -2);
         EXPECT_EQ(t.readError(negative), FmxBackupText::Damaged);
         // Here the stream ends inside the length itself: two of its four bytes are there.
         EXPECT_EQ(t.readError(headerText(FmxBackupText::Magic1) + QByteArray("\x10\x00", 2)), FmxBackupText::Damaged);
     }},
    {"ALongerBookNameIsRefusedBeforeWritingAndALongUserNameIsCut",
     [](PhoneStream& t) {
         QBuffer out;
         out.open(QIODevice::WriteOnly);
         const QString message = raised([&] {
             TFmxBackup::MakeBackupStream(QStringLiteral("Parent"), QString(51, u'家'), t.database(), out, false);
         });
         EXPECT_TRUE(message.contains(QStringLiteral("50文字以内"))) << message.toStdString();
         // An empty buffer proves that the length is checked before the first byte of the header
         // goes out.
         EXPECT_TRUE(out.data().isEmpty());
         const QString file = t.folder.file(QStringLiteral("long.ibzbk"));
         EXPECT_FALSE(raised([&] {
                          TFmxBackup::MakeBackupFile(QStringLiteral("Parent"), QString(51, u'x'), t.database(), file);
                      }).isEmpty());
         // The same refusal on the way to a file must not leave an empty or partial one behind.
         EXPECT_FALSE(QFile::exists(file));

         const QByteArray savedUser = qgetenv("USER");
         // 49 letters and a character outside the basic plane: cut before it.
         qputenv("USER", QString(QString(49, u'u') + QStringLiteral("𠮷") + QString(10, u'v')).toUtf8());
         // Packed while USER holds the long name, and the variable is put back before the check,
         // so a failed comparison doesn't leave it changed.
         const TBackupInfo info = t.readBack(t.packed());
         qputenv("USER", savedUser);
         // The character after the 49 letters takes two UTF-16 units, numbers 50 and 51. A plain
         // cut at 50 would keep half of it, so the cut has to move back to 49.
         EXPECT_EQ(info.UserName, QString(49, u'u'));
     }},
    {"ACutShortDamagedOrOverlargeDatabaseRaisesAndWritesNoFile",
     [](PhoneStream& t) {
         const QByteArray good = t.packed();
         const qsizetype headerSize = header(FmxBackupText::Magic1, kSixTexts).size();
         // Without its last 100 bytes the zlib stream has neither its end mark nor its checksum,
         // though all that comes before is intact.
         const QByteArray cut = good.left(good.size() - 100);
         EXPECT_FALSE(t.readError(cut).isEmpty());
         EXPECT_FALSE(t.readError(good.left(headerSize + 40)).isEmpty()) << "only the start of the zlib stream";
         QByteArray damaged = good;
         // Flips every bit of 64 bytes in the middle. The length stays right, so only the
         // unpacking itself can notice the damage.
         for (qsizetype i = damaged.size() / 2; i < damaged.size() / 2 + 64; ++i) damaged[i] = char(~damaged[i]);
         EXPECT_FALSE(t.readError(damaged).isEmpty());
         // The database is over 1 MB once unpacked, so a sound stream is refused for its size. The
         // check uses startsWith because more text may follow the message.
         AppSettings().WriteInteger(SyncKeys::Section, SyncKeys::MaxInflateMB, 1);
         EXPECT_TRUE(t.readError(good).startsWith(FmxBackupText::Damaged)) << t.readError(good).toStdString();
         // The same stream passes under a higher limit, which shows that the size caused the
         // refusal and not the data.
         AppSettings().WriteInteger(SyncKeys::Section, SyncKeys::MaxInflateMB, 8);
         EXPECT_TRUE(t.readError(good).isEmpty());
         // From a file nothing appears, for a bad header as for bad data.
         const QString target = t.folder.file(QStringLiteral("target.ib"));
         // The third stream has a sound body behind a header of unknown version, so the target
         // must stay absent whether header or data is at fault.
         for (const QByteArray& bad : {cut, damaged, header(QStringLiteral("ZumiFmxData009"), kSixTexts) + good}) {
             const QString source = t.folder.file(QStringLiteral("bad.ibzbk"));
             writeFile(source, bad);
             EXPECT_FALSE(raised([&] { TFmxBackup::ReadDecompessBackUpFile(source, target); }).isEmpty());
             EXPECT_FALSE(QFile::exists(target));
         }
     }},
    {"RotationKeepsCountGenerationsNewestFirst",
     [](PhoneStream& t) {
         AppSettings().WriteInteger(SyncKeys::Section, SyncKeys::AutoBackUpCount, 3);
         QDir().mkpath(t.backups());
         // Each file holds its own number, so its content shows where it went: after one backup, 1
         // lies in generation 2 and 2 in generation 3, while the old 3 is gone.
         for (int k = 1; k <= 3; ++k) writeFile(t.generation(QStringLiteral("家"), k), QByteArray::number(k));
         t.backUp("new", QStringLiteral("家"));
         EXPECT_EQ(readFile(t.generation(QStringLiteral("家"), 1)), QByteArray("new"));
         EXPECT_EQ(readFile(t.generation(QStringLiteral("家"), 2)), QByteArray("1"));
         EXPECT_EQ(readFile(t.generation(QStringLiteral("家"), 3)), QByteArray("2"));
         EXPECT_FALSE(QFile::exists(t.generation(QStringLiteral("家"), 4)));
         // Exactly three files, so neither a fourth generation nor a temporary file is left.
         EXPECT_EQ(QDir(t.backups()).entryList(QDir::Files).size(), 3);
         // An empty stream gives an empty file; a book backup is a ".fdb".
         t.backUp(QByteArray(), QStringLiteral("空"));
         // Checked apart from the size, because QFileInfo reports a size of 0 for a missing file
         // too.
         EXPECT_TRUE(QFile::exists(t.generation(QStringLiteral("空"), 1)));
         EXPECT_EQ(QFileInfo(t.generation(QStringLiteral("空"), 1)).size(), 0);
         QBuffer book;
         book.setData("book");
         book.open(QIODevice::ReadOnly);
         // Leaves the stream in the middle. The file must still hold "book" and not "ok", so the
         // backup starts from the beginning of a stream that can seek.
         book.seek(2);
         AutoBackupStream(book, QStringLiteral("家"), false);
         // The book is numbered 1 although 家_1.ibzbk exists: the two extensions are counted
         // separately.
         EXPECT_EQ(readFile(QDir(t.backups()).filePath(QStringLiteral("家_1.fdb"))), QByteArray("book"));
     }},
    {"CountZeroWritesNothingAndMakesNoFolder",
     [](PhoneStream& t) {
         AppSettings().WriteInteger(SyncKeys::Section, SyncKeys::AutoBackUpCount, 0);
         t.backUp("data", QStringLiteral("家"));
         EXPECT_FALSE(QFileInfo::exists(t.backups()));
         // A negative count must behave like 0, not like a missing setting that falls back to the
         // default.
         AppSettings().WriteInteger(SyncKeys::Section, SyncKeys::AutoBackUpCount, -4);
         t.backUp("data", QStringLiteral("家"));
         EXPECT_FALSE(QFileInfo::exists(t.backups()));
     }},
    {"ABlankAndASlashInTheNameBecomeUnderscores",
     [](PhoneStream& t) {
         t.backUp("data", QStringLiteral("わが 家/2024"));
         EXPECT_EQ(QDir(t.backups()).entryList(QDir::Files), QStringList{QStringLiteral("わが_家_2024_1.ibzbk")});
         EXPECT_EQ(QFileInfo(t.backups()).permissions() & 0x0077, 0) << "made for its owner only";
         // A name made of dots can't serve as a file name, so the standard name with today's date
         // takes its place.
         t.backUp("data", QStringLiteral(".."));
         EXPECT_TRUE(QFile::exists(t.generation(
             QStringLiteral("ずみか君AutoBackUp") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")), 1)));
     }},
    {"ABackupWhoseSaveFailsLeavesEveryGeneration",
     [](PhoneStream& t) {
         AppSettings().WriteInteger(SyncKeys::Section, SyncKeys::AutoBackUpCount, 3);
         QDir().mkpath(t.backups());
         for (int k = 1; k <= 3; ++k) writeFile(t.generation(QStringLiteral("家"), k), QByteArray::number(k));
         // Delivers ten bytes before it fails, so the new backup is already partly written. The
         // old generations must not have been moved by then.
         FailingDevice failing;
         EXPECT_EQ(raised([&] { AutoBackupStream(failing, QStringLiteral("家"), true); }),
                   QStringLiteral("バックアップできません。"));
         for (int k = 1; k <= 3; ++k) EXPECT_EQ(readFile(t.generation(QStringLiteral("家"), k)), QByteArray::number(k));
         EXPECT_EQ(QDir(t.backups()).entryList(QDir::Files).size(), 3) << "no temporary file stays";
     }},
    {"ARotationThatFailsAtAnyStepLeavesEveryGeneration",
     [](PhoneStream& t) {
         AppSettings().WriteInteger(SyncKeys::Section, SyncKeys::AutoBackUpCount, 3);
         QDir().mkpath(t.backups());
         // Three generations make four renames: each fails in its turn.
         for (int failing = 1; failing <= 4; ++failing) {
             // Written anew in each round, so that every failure starts from the same three files.
             for (int k = 1; k <= 3; ++k) writeFile(t.generation(QStringLiteral("家"), k), QByteArray::number(k));
             // Counts all renames of one backup, including those that undo earlier ones. Only the
             // call numbered `failing` is refused; with 2, the first rename has really happened
             // and has to be taken back, and the later ones work again.
             int calls = 0;
             QBuffer b;
             b.setData("new");
             b.open(QIODevice::ReadOnly);
             EXPECT_EQ(raised([&] {
                           AutoBackupStream(b, QStringLiteral("家"), true, [&](const QString& from, const QString& to) {
                               return ++calls != failing && QFile::rename(from, to);
                           });
                       }),
                       QStringLiteral("バックアップできません。"))
                 << "rename " << failing;
             for (int k = 1; k <= 3; ++k)
                 EXPECT_EQ(readFile(t.generation(QStringLiteral("家"), k)), QByteArray::number(k))
                     << "rename " << failing << ", generation " << k;
             // Looks for leftovers: a new or set-aside file that stayed after the undoing would
             // make a fourth entry.
             EXPECT_EQ(QDir(t.backups()).entryList(QDir::Files).size(), 3) << "rename " << failing;
         }
     }},
    {"UnusableFoldersAreToldByTheirMessages",
     [](PhoneStream& t) {
         // A folder can't be made below a plain file, whatever rights the user has, so this fails
         // for an administrator too.
         const QString file = t.folder.file(QStringLiteral("plain-file"));
         writeFile(file, "x");
         AppSettings().WriteString(SyncKeys::Section, SyncKeys::BackUpPlace, file + QStringLiteral("/sub"));
         EXPECT_EQ(raised([&] { t.backUp("data", QStringLiteral("家")); }), QStringLiteral("バックアップできません。"));
         AppSettings().WriteString(SyncKeys::Section, SyncKeys::WorkDir, file + QStringLiteral("/sub"));
         EXPECT_EQ(raised([] { MakeTempDBName(); }), QStringLiteral("指定された作業フォルダは使用できません。"));
     }},
    {"FoldersComeFromTheSettingsAndAnEmptyOneIsTheDefault",
     [](PhoneStream& t) {
         // Removes the folders that SetUp stored, otherwise the defaults would never be used.
         AppSettings().EraseSection(SyncKeys::Section);
         const QString work = t.dataHome() + QStringLiteral("/ZumiSmPhone/Temp");
         EXPECT_EQ(GetWorkFolder(), work);
         // Asking for the folder also stores the default: the empty fallback passed here would
         // show if nothing had been written.
         EXPECT_EQ(AppSettings().ReadString(SyncKeys::Section, SyncKeys::WorkDir, QString()), work);
         // Walks up from Temp through ZumiSmPhone and stops at the data folder, so each level made
         // on the way is checked and not just the last.
         for (QString f = work; f != t.dataHome(); f = QFileInfo(f).path())
             EXPECT_EQ(QFileInfo(f).permissions() & 0x0077, 0) << f.toStdString();
         // A value of blanks only counts as empty.
         AppSettings().WriteString(SyncKeys::Section, SyncKeys::BackUpPlace, QStringLiteral(" "));
         EXPECT_EQ(GetAutoBackupFolder(), t.dataHome() + QStringLiteral("/ZumiSmPhone/AutoBackUp"));
         EXPECT_EQ(GetAutoBackupCount(), DefaultAutoBackUpCount);
         // Has to follow GetAutoBackupCount(), which stores its default. The fallback of -1 would
         // show if the setting were still missing.
         EXPECT_EQ(AppSettings().ReadInteger(SyncKeys::Section, SyncKeys::AutoBackUpCount, -1), 10);
     }},
    {"BackupFilesAreNamedAndPlacedByTheirKind",
     [](PhoneStream& t) {
         const QString home = t.folder.file(QStringLiteral("home"));
         // The expected folder and file name for each kind. The patterns are anchored at both
         // ends, so an extra character or a second extension fails; btInbox has no extension at
         // all.
         struct Kind {
             TBackUpType type;
             QString folder, pattern;
         } kinds[] = {
             {btManual, home + QStringLiteral("/Documents"), QStringLiteral("^わが家\\d{12}\\.ibzbk$")},
             {btSend, home + QStringLiteral("/cache/ZumiSendTemp"), QStringLiteral("^わが家\\d{12}\\.ibzbk$")},
             {btAutoStart, t.dataHome() + QStringLiteral("/ZumiAutoBackup"), QStringLiteral("^わが家_Start\\.ibzbk$")},
             {btAutoEnd, t.dataHome() + QStringLiteral("/ZumiAutoBackup"), QStringLiteral("^わが家_End\\.ibzbk$")},
             {btInbox, t.dataHome(), QStringLiteral("^わが家$")},
         };
         for (const Kind& k : kinds) {
             const QString file =
                 TFmxBackup::SaveBackupFile(QStringLiteral("Parent"), QStringLiteral("わが/家"), t.database(), k.type);
             EXPECT_EQ(QFileInfo(file).path(), k.folder) << int(k.type);
             EXPECT_TRUE(QRegularExpression(k.pattern).match(QFileInfo(file).fileName()).hasMatch())
                 << file.toStdString();
             // The slash is dropped from the file name only. The header keeps the book's name
             // unchanged, so it survives being restored.
             EXPECT_EQ(t.readBack(readFile(file)).DataName, QStringLiteral("わが/家"));
         }
         EXPECT_EQ(QFileInfo(home + QStringLiteral("/cache/ZumiSendTemp")).permissions() & 0x0077, 0);
     }},
    {"TwoTemporaryNamesDiffer",
     [](PhoneStream& t) {
         const QString a = MakeTempDBName(), b = MakeTempDBName();
         EXPECT_NE(a, b);
         // 32 upper-case hexadecimal digits and a fixed ending. The path must lie in the work
         // folder that SetUp stored.
         const QRegularExpression form(QStringLiteral("^[0-9A-F]{32}Zumika\\.ib$"));
         EXPECT_TRUE(form.match(QFileInfo(a).fileName()).hasMatch()) << a.toStdString();
         EXPECT_EQ(QFileInfo(a).path(), t.folder.file(QStringLiteral("work")));
     }},
    {"ADeleteThatFailsOnceSucceedsOnItsRetry",
     [](PhoneStream& t) {
         const QString file = t.folder.file(QStringLiteral("busy.ib"));
         writeFile(file, "x");
         int tries = 0;
         QElapsedTimer timer;
         timer.start();
         // Stands in for the deletion: the first try reports failure without touching the file,
         // the second removes it.
         DeleteFileRetry(file, [&](const QString& f) { return ++tries > 1 && QFile::remove(f); });
         EXPECT_EQ(tries, 2);
         // Shows that there is a pause before the second try; the bound is a lower one, so a slow
         // machine can't fail it.
         EXPECT_GE(timer.elapsed(), 450);
         EXPECT_FALSE(QFile::exists(file));
         // An empty name is accepted and does nothing, so callers needn't check for it.
         DeleteFileRetry(QString());
         DeleteFileRetry(file);  // gone already: nothing to do
         writeFile(file, "x");
         // An exception from the deletion mustn't leave the function either; the file simply
         // stays.
         DeleteFileRetry(file, [](const QString&) -> bool { throw std::runtime_error("locked"); });
         EXPECT_TRUE(QFile::exists(file)) << "a failure is swallowed";
     }},
    {"VersionNumbersMapOntoTheInterBaseForm",
     [](PhoneStream&) {
         EXPECT_EQ(SyncVersionToOdsVersion(1), ovInterbase2017);
         EXPECT_EQ(SyncVersionToOdsVersion(2), ovInterbase2020);
         EXPECT_EQ(BackupVersionToOdsVersion(buVersion1), ovInterbase2017);
         EXPECT_EQ(BackupVersionToOdsVersion(buVersion2), ovInterbase2020);
         EXPECT_TRUE(IsInterbaseOds(SyncVersionToOdsVersion(1)) && IsInterbaseOds(SyncVersionToOdsVersion(2)));
         // 3 and 0 lie on either side of the valid numbers 1 and 2. The message ends with the
         // refused number.
         EXPECT_EQ(raised([] { SyncVersionToOdsVersion(3); }), QStringLiteral("SmSyncVersionが不正です。:3"));
         EXPECT_EQ(raised([] { SyncVersionToOdsVersion(0); }), QStringLiteral("SmSyncVersionが不正です。:0"));
         // The cast makes a value outside the named versions, which must raise and not fall
         // through to one of them.
         EXPECT_EQ(raised([] { BackupVersionToOdsVersion(TBackUpVersion(2)); }),
                   QStringLiteral("BackUpVersionが不正です。:2"));
     }},
};

TEST_P(PhoneStream, Case)
{
    // The single test body: gtest runs it once for each table row, between SetUp and TearDown of a
    // fresh fixture.
    GetParam().run(*this);
}

// Uses the row's name in place of a running number, so a case can be picked by name with a gtest
// filter and keeps it when rows are added.
INSTANTIATE_TEST_SUITE_P(phone_stream, PhoneStream, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<StreamCase>& info) { return std::string(info.param.name); });

}  // namespace
