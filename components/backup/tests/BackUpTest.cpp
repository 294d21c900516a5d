/*
 * Tests TBackUp by whole saves and restores in a temporary folder. Helper functions build
 * containers byte by byte without the class under test, so its writer is compared with them and
 * its reader is fed good and damaged ones. The fixture supplies the medium, the prompt and the
 * paths, and prepare() hands them to a TBackUp before use. Other prompts take the place of the
 * scripted one to swap volumes, to record questions or to note the asking thread. The tests on
 * large lists run in child processes, where peak memory can be measured.
 */
#include "BackUp.h"

#include "Cp932.h"
#include "MainThreadPrompt.h"
#include "TestSupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QRandomGenerator>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <malloc.h>

// Readable failures: texts, not UTF-16 units.
void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

using zk::MsgButton;
using zk::MsgType;
using zk::TMediaKind;

namespace {

// ------------------------------------------------------------ helpers

QByteArray le64(qint64 v)
{
    // Lengths in a container are eight bytes, lowest first: 9 becomes 09 00 00 00 00 00 00 00.
    QByteArray b(8, '\0');
    qToLittleEndian<qint64>(v, b.data());
    return b;
}

QByteArray lines(const QStringList& ls)
{
    QByteArray t;
    // The last line ends in CR LF too. Lengths taken from the result count CP932 bytes, not
    // characters.
    for (const QString& l : ls) t += zk::Cp932::encode(l) + "\r\n";
    return t;
}

QStringList header(int diskNo, bool more, const QString& compress, const QString& kind = QStringLiteral("BackUpData"),
                   const QString& id = QStringLiteral("BackUp"))
{
    // The order of the lines matters, because ContainerLayout compares the header byte for byte.
    // The default kind, name and ID are what that test expects from a TBackUp on which none of
    // them was set.
    return {QStringLiteral("DATAKIND=") + kind,  QStringLiteral("DATANAME=DataBase"),
            QStringLiteral("ID=") + id,          QStringLiteral("DISKNO=%1").arg(diskNo),
            more ? QStringLiteral("CONTINUE=TRUE") : QStringLiteral("CONTINUE=FALSE"),
            QStringLiteral("COMPRESS=") + compress};
}

QByteArray volume(const QStringList& headerLines, const QByteArray& slice)
{
    const QByteArray h = lines(headerLines);
    // Thirteen bytes of magic and eight of length come first, so the header text starts at offset
    // 21 and the slice of the image right after it.
    return QByteArray("RinBackUpData") + le64(h.size()) + h + slice;
}

QByteArray image(const QList<QPair<QString, QByteArray>>& files)
{
    QStringList list;
    QByteArray contents;
    // The contents follow one another without separators. Only the order and sizes in the list
    // tell where a file begins, so both are built in the same loop.
    for (const auto& [name, bytes] : files) {
        list << QStringLiteral("%1=%2").arg(name).arg(bytes.size());
        contents += bytes;
    }
    const QByteArray text = lines(list);
    return le64(text.size()) + text + contents;
}

QByteArray zlibOf(const QByteArray& in, int level)
{
    // compress2 needs room for the worst case and reports the real length in `size`, to which the
    // array is then cut.
    uLongf size = compressBound(uLong(in.size()));
    QByteArray out(int(size), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.constData()),
                        uLong(in.size()), level),
              Z_OK);
    out.resize(int(size));
    return out;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    // A file that cannot be opened reads as empty, so an expectation of empty bytes would not tell
    // a missing file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    // A failed ASSERT leaves only this function; the calling test goes on with the failure
    // recorded.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

QByteArray noise(int size, quint32 seed)
{
    // A fixed seed gives the same bytes in every run. Random bytes hardly shrink under zlib, which
    // the volume test relies on to fill several media.
    QRandomGenerator rng(seed);
    QByteArray b(size, Qt::Uninitialized);
    for (char& c : b) c = char(rng.bounded(256));
    return b;
}

class FakeMedia : public zk::IBackUpMedia {
public:
    // One answer serves every path. The defaults describe a fixed disk with 1 TiB free; a test
    // changes the fields before it saves or restores.
    TMediaKind kind = TMediaKind::Fixed;
    qint64 free = qint64(1) << 40;
    TMediaKind Kind(const QString&) override { return kind; }
    qint64 BytesAvailable(const QString&) override { return free; }
};

// Answers by a handler; records every question and the thread it came on.
class HandlerPrompt : public zk::IPrompt {
public:
    std::function<MsgButton(const QString&)> handler;
    QStringList asked;
    QList<QThread*> threads;
    MsgButton ask(const QString& text, MsgType, const QList<MsgButton>&, MsgButton def) override
    {
        asked << text;
        threads << QThread::currentThread();
        // Without a handler the question gets its default button.
        return handler ? handler(text) : def;
    }
};

// The question for a volume is its number followed by this text, so tests build the expected
// question as "1" + Insert. Both constants must match the program's wording exactly.
const QString Insert = QStringLiteral("つ目のメディアを入れてください。");
const QString WrongMedia = QStringLiteral("メディア、もしくは、指定されたファイルが違います！");

// The members are initialised in this order, so the paths can use `dir`, and `made` creates the
// folder for the container. The restore folder is not created: a restore asks about it unless the
// test makes it first. `scope` is declared after `scripted` and so ends before the prompt it
// refers to is destroyed.
class BackUpTest : public ::testing::Test {
protected:
    zk::test::TempFolder dir;
    FakeMedia media;
    zk::ScriptedPrompt scripted;
    std::unique_ptr<zk::PromptScope> scope{new zk::PromptScope(scripted)};
    QString container = dir.file(QStringLiteral("out/BackUp.zfk"));
    QString restoreDir = dir.file(QStringLiteral("restore"));
    bool made = QDir().mkpath(QFileInfo(container).path());

    void use(zk::IPrompt& p)
    {
        // Assigning alone would build the new scope first and end the old one after it, and that
        // end would put the default prompt in place of the new one.
        scope.reset();  // its end restores the default prompt
        scope = std::make_unique<zk::PromptScope>(p);
    }

    QString source(const QString& name, const QByteArray& bytes)
    {
        // `name` may contain folders, as in "x/same.txt"; writeFile creates them.
        const QString path = dir.file(QStringLiteral("src/") + name);
        writeFile(path, bytes);
        return path;
    }

    void prepare(TBackUp& b)
    {
        b.SetMedia(&media);
        b.SetBackUpFileName(container);
        b.SetRestoreDir(restoreDir);
        // Without an automatic ID the header is the same in every run and can be compared byte for
        // byte. The pause of 0 keeps repeated attempts to read a file from slowing the tests.
        b.SetAutoBackUpId(false);
        b.SetLoadRetryPause(0);
    }

    QStringList restored() const { return QDir(restoreDir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name); }
};

// ------------------------------------------------------------ layout

struct LayoutCase {
    // This becomes part of the test's name, where gtest allows only letters, digits and
    // underscores.
    const char* name;
    TCompressMode mode;
    int level;
    // The packed form of the image L=9, "a.txt=3" CR LF, "abc".
    std::function<QByteArray(const QByteArray&)> pack;
    QString compress;
};

class ContainerLayout : public BackUpTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(ContainerLayout, IsWrittenByteForByte)
{
    const LayoutCase& c = GetParam();
    TBackUp b;
    prepare(b);
    b.SetCompressMode(c.mode);
    b.SetCompressLevel(c.level);
    // An empty file and one that does not exist are listed beside a.txt. The image expected below
    // holds a.txt alone, so neither of them may leave an entry.
    b.FileList() << source(QStringLiteral("a.txt"), "abc") << source(QStringLiteral("b.dat"), "")
                 << dir.file(QStringLiteral("src/missing.txt"));
    b.OptionList() << QStringLiteral("ConnectionString=C:\\家計簿\\book.fdb") << QStringLiteral("CodeInput=-1");
    ASSERT_TRUE(b.SaveExecue());

    // "a.txt=3" with CR LF is 9 bytes long, hence the leading 09. Spelling the image out once
    // checks the image() helper before other tests depend on it.
    const QByteArray img = QByteArray::fromHex("0900000000000000") + "a.txt=3\r\nabc";
    ASSERT_EQ(image({{QStringLiteral("a.txt"), "abc"}}), img);
    QStringList h = header(1, false, c.compress);
    // Options follow the fixed lines in the order they were added, in CP932 like the rest of the
    // header.
    h << QStringLiteral("ConnectionString=C:\\家計簿\\book.fdb") << QStringLiteral("CodeInput=-1");
    EXPECT_EQ(readAll(container).toHex(' ').toStdString(), volume(h, c.pack(img)).toHex(' ').toStdString());
    EXPECT_TRUE(scripted.asked.isEmpty());
}

// Simple packing turns the length 09 00 00 00 00 00 00 00 into 09 00 00 06: the count is seven
// less one. The rest of the image has no equal neighbours and stays as it is. Levels 0 to 3 are
// expected to give the same bytes as zlib's compress2 at its levels 0, 1, -1 and 9.
INSTANTIATE_TEST_SUITE_P(
    Modes, ContainerLayout,
    ::testing::Values(
        LayoutCase{"none", cmNone, 0, [](const QByteArray& i) { return i; }, QStringLiteral("0")},
        // The seven zero bytes of L are one run.
        LayoutCase{"simple", cmSimple, 0,
                   [](const QByteArray&) { return QByteArray::fromHex("09000006") + "a.txt=3\r\nabc"; },
                   QStringLiteral("1")},
        LayoutCase{"zlibStored", cmZlib, 0, [](const QByteArray& i) { return zlibOf(i, 0); }, QStringLiteral("2")},
        LayoutCase{"zlibFast", cmZlib, 1, [](const QByteArray& i) { return zlibOf(i, 1); }, QStringLiteral("2")},
        LayoutCase{"zlibDefault", cmZlib, 2, [](const QByteArray& i) { return zlibOf(i, -1); }, QStringLiteral("2")},
        LayoutCase{"zlibBest", cmZlib, 3, [](const QByteArray& i) { return zlibOf(i, 9); }, QStringLiteral("2")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackUpProperties, CompressLevelFollowsTheMode)
{
    TBackUp b;
    EXPECT_EQ(b.CompressMode(), cmNone);
    EXPECT_EQ(b.CompressLevel(), 0);
    // Written out instead of EXPECT_THROW because the message is checked as well; reaching the
    // line after the call is the failure.
    try {
        b.SetCompressLevel(2);
        ADD_FAILURE() << "no exception";
    } catch (const zk::EBackUpError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("FCompressLevel not 0"));
    }
    b.SetCompressMode(cmZlib);
    // Levels outside 0 to 3 are expected to be clamped, not refused: 7 becomes 3 and -4 becomes 0.
    b.SetCompressLevel(7);
    EXPECT_EQ(b.CompressLevel(), 3);
    b.SetCompressLevel(-4);
    EXPECT_EQ(b.CompressLevel(), 0);
    // Level 2 is set first, so that the 0 read after the change to cmSimple shows the mode change
    // resetting it.
    b.SetCompressLevel(2);
    b.SetCompressMode(cmSimple);
    EXPECT_EQ(b.CompressLevel(), 0);
    try {
        // The cast makes a value outside the enumeration, which must be refused with an exception.
        b.SetCompressMode(TCompressMode(5));
        ADD_FAILURE() << "no exception";
    } catch (const zk::EBackUpError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("範囲外 FCompressMode"));
    }
}

// ------------------------------------------------------------ round trips

struct ModeCase {
    const char* name;
    TCompressMode mode;
    int level;
};

class RoundTrip : public BackUpTest, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(RoundTrip, RestoresEveryFileAndTheHeader)
{
    // The contents aim at the run-length cut at 256. 5000 zeros make many full runs and a rest,
    // 257 times 'x' leaves a single byte, and 513 times 0xff makes two full runs and one byte. The
    // first name has characters that take two bytes in CP932.
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("家計簿①.fbk"), noise(70000, 1) + QByteArray(5000, '\0') + noise(10, 2)},
        {QStringLiteral("runs.bin"), QByteArray(257, 'x') + QByteArray(1, 'y') + QByteArray(513, '\xff')},
        {QStringLiteral("one.txt"), "1"},
    };
    {
        // This object ends with its block, so the restoring one can know the data only from the
        // container.
        TBackUp b;
        prepare(b);
        b.SetAutoBackUpId(true);
        b.SetDataKind(QStringLiteral("VantorBackUp_400"));
        b.SetDataName(QStringLiteral("わが家の家計簿"));
        b.SetCompressMode(GetParam().mode);
        b.SetCompressLevel(GetParam().level);
        for (const auto& [name, bytes] : files) b.FileList() << source(name, bytes);
        b.OptionList() << QStringLiteral("Kakikata=2");
        ASSERT_TRUE(b.SaveExecue());
        EXPECT_EQ(b.BackUpId().size(), 17);
    }
    TBackUp r;
    prepare(r);
    r.SetDataKind(QStringLiteral("VantorBackUp_400"));
    // The restoring object is given the kind but not the name. The callback must therefore receive
    // the name stored in the container, and the restore goes on because `go` is set to true.
    QString seenId;
    r.SetOnBeforeWriteRestore([&](const QString& id, QString& name, bool& go) {
        seenId = id;
        EXPECT_EQ(name, QStringLiteral("わが家の家計簿"));
        go = true;
    });
    ASSERT_TRUE(r.RestoreExecue());
    EXPECT_EQ(seenId.size(), 17);
    EXPECT_EQ(r.DataName(), QStringLiteral("わが家の家計簿"));
    EXPECT_EQ(r.FileList(), (QStringList{files[0].first, files[1].first, files[2].first}));
    for (const auto& [name, bytes] : files) EXPECT_EQ(readAll(restoreDir + u'/' + name), bytes) << name.toStdString();
    EXPECT_TRUE(r.OptionList().contains(QStringLiteral("Kakikata=2")));
    // The header's own lines are expected among the options after a restore, not just those the
    // saving side added.
    EXPECT_TRUE(r.OptionList().contains(QStringLiteral("COMPRESS=%1").arg(int(GetParam().mode))));
    // Asked once: whether to make the restore folder.
    EXPECT_EQ(scripted.asked, QStringList{QStringLiteral("復元先のフォルダを作成しますか？")});
}

INSTANTIATE_TEST_SUITE_P(Modes, RoundTrip,
                         ::testing::Values(ModeCase{"none", cmNone, 0}, ModeCase{"simple", cmSimple, 0},
                                           ModeCase{"zlib0", cmZlib, 0}, ModeCase{"zlib1", cmZlib, 1},
                                           ModeCase{"zlib2", cmZlib, 2}, ModeCase{"zlib3", cmZlib, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BackUpTest, FiftyMegabytesRoundTripInZlibMode)
{
    // A dump-like payload: repeated records with changing numbers, written
    // in blocks and hashed on the way, never held whole.
    const QString big = dir.file(QStringLiteral("src/book.fbk"));
    QDir().mkpath(QFileInfo(big).path());
    // The hash is built up while the file is written and compared with one read from the restored
    // file, so neither has to be in memory as a whole.
    QCryptographicHash hash(QCryptographicHash::Sha1);
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QRandomGenerator rng(7);
        QByteArray block;
        qint64 written = 0;
        // The loop ends with the first block that reaches 50 MiB, so the file is slightly larger;
        // the exact size is taken from the disk below.
        for (int i = 0; written < 50 * 1024 * 1024; ++i) {
            // One record repeated 64 times makes a block. These repetitions are what lets the
            // fastest zlib level get below a quarter of the size, as expected further down.
            block = QStringLiteral("%1\t2024/%2/%3\t食費\t%4\t品目%5\n")
                        .arg(i)
                        .arg(i % 12 + 1)
                        .arg(i % 28 + 1)
                        .arg(rng.bounded(1000000))
                        .arg(rng.bounded(500))
                        .toUtf8()
                        .repeated(64);
            f.write(block);
            hash.addData(block);
            written += block.size();
        }
    }
    const QByteArray expected = hash.result();
    const qint64 size = QFileInfo(big).size();
    {
        TBackUp b;
        prepare(b);
        b.SetCompressMode(cmZlib);
        b.SetCompressLevel(1);
        b.FileList() << big;
        ASSERT_TRUE(b.SaveExecue());
    }
    EXPECT_LT(QFileInfo(container).size(), size / 4);
    // With the original gone, the bytes hashed at the end can only come from the container.
    QFile::remove(big);
    TBackUp r;
    prepare(r);
    ASSERT_TRUE(r.RestoreExecue());
    QFile out(restoreDir + QStringLiteral("/book.fbk"));
    ASSERT_TRUE(out.open(QIODevice::ReadOnly));
    EXPECT_EQ(out.size(), size);
    QCryptographicHash check(QCryptographicHash::Sha1);
    check.addData(&out);
    EXPECT_EQ(check.result(), expected);
}

// ------------------------------------------------------------ volumes

// Swaps "media": each volume written is moved aside when the next medium is
// asked for, and put back in place when a restore asks for it.
class MediaSwapPrompt : public zk::IPrompt {
public:
    MediaSwapPrompt(QString target, QString store) : target(std::move(target)), store(std::move(store))
    {
        // The parameter of the same name has already been moved from, so the member must be named
        // through `this`.
        QDir().mkpath(this->store);
    }
    QString target, store;
    bool restoring = false;
    QStringList asked;
    QString volumeFile(int n) const { return store + QStringLiteral("/vol%1").arg(n); }
    MsgButton ask(const QString& text, MsgType, const QList<MsgButton>&, MsgButton def) override
    {
        asked << text;
        // Other questions, such as the one about the restore folder, get their default answer.
        // Only a request for a volume moves files.
        if (!text.endsWith(Insert)) return def;
        // What stands before the fixed text is the number of the volume asked for.
        const int n = text.left(text.size() - Insert.size()).toInt();
        if (restoring) {
            // QFile::copy does not overwrite, so the volume now in place is removed first.
            QFile::remove(target);
            QFile::copy(volumeFile(n), target);
        } else if (n > 1) {
            // When a save asks for volume n, volume n - 1 is complete at the target and is put
            // aside. The first request has nothing to move, and the last volume stays at the
            // target because no request follows it.
            QFile::rename(target, volumeFile(n - 1));
        }
        return MsgButton::OK;
    }
};

TEST_F(BackUpTest, VolumesOnRemovableMediaRoundTrip)
{
    media.kind = TMediaKind::Removable;
    MediaSwapPrompt swap(container, dir.file(QStringLiteral("media")));
    use(swap);
    // Noise hardly shrinks, so about 9000 packed bytes at 2000 a volume need several volumes. Text
    // would fit on one and test nothing.
    const QByteArray payload = noise(9000, 3);
    TBackUp b;
    prepare(b);
    b.SetCompressMode(cmZlib);
    b.SetCompressLevel(2);
    b.FileList() << source(QStringLiteral("dump.fbk"), payload);
    // 51200 reserved, the header and file list text, 4: 2000 bytes a volume.
    media.free = 51200 + lines(header(1, false, "2")).size() + lines({QStringLiteral("dump.fbk=9000")}).size() + 4 + 2000;
    ASSERT_TRUE(b.SaveExecue());
    int volumes = 0;
    while (QFile::exists(swap.volumeFile(volumes + 1))) ++volumes;
    // The last volume still lies at the container's path. It joins the others under the next
    // number, which also completes the count.
    ASSERT_TRUE(QFile::rename(container, swap.volumeFile(++volumes)));
    EXPECT_GE(volumes, 4);
    QStringList expectedAsks;
    for (int n = 1; n <= volumes; ++n) expectedAsks << QString::number(n) + Insert;
    EXPECT_EQ(swap.asked, expectedAsks);
    for (int n = 1; n <= volumes; ++n) {
        const QByteArray v = readAll(swap.volumeFile(n));
        // The header's length stands right after the 13 bytes of magic. Adding its own 8 bytes
        // gives 21, where the header text starts; the slice is what remains after it.
        const qint64 h = qFromLittleEndian<qint64>(v.constData() + 13);
        EXPECT_TRUE(v.startsWith("RinBackUpData"));
        EXPECT_LE(v.size() - 21 - h, 2000);
        // The headers differ only in the number and in CONTINUE, which is TRUE for each volume but
        // the last.
        EXPECT_EQ(QString::fromLatin1(v.mid(21, h)),
                  QString::fromLatin1(lines(header(n, n < volumes, QStringLiteral("2")))));
    }

    swap.asked.clear();
    swap.restoring = true;
    // The target is cleared so that the restore can read only what the prompt copies there.
    QFile::remove(container);
    TBackUp r;
    prepare(r);
    ASSERT_TRUE(r.RestoreExecue());
    EXPECT_EQ(readAll(restoreDir + QStringLiteral("/dump.fbk")), payload);
    // After the volumes the restore also asks about its folder, so only the first questions are
    // compared.
    EXPECT_EQ(swap.asked.mid(0, volumes), expectedAsks);
}

TEST_F(BackUpTest, ReadsVolumesOfOlderVersionsCutInsideARun)
{
    // Two volumes whose cut falls between a run's marker and its count.
    media.kind = TMediaKind::Removable;
    MediaSwapPrompt swap(container, dir.file(QStringLiteral("media")));
    swap.restoring = true;
    use(swap);
    // The payload is 4 + 200 + 4 = 208 bytes. Its list line "p.dat=208" with CR LF has 11 bytes,
    // hence 0b in the packed length, and the run of 200 is packed as RR and c7, which is 199.
    const QByteArray payload = QByteArray("head") + QByteArray(200, 'R') + "tail";
    QByteArray packed = QByteArray::fromHex("0b000006") + "p.dat=208\r\nhead" + QByteArray("RR\xc7", 3) + "tail";
    // The cut lies right after the second R: volume 1 ends with the marker and volume 2 begins
    // with its count. The decoder's state must therefore survive the change of volume.
    const qsizetype cut = packed.indexOf("RR") + 2;
    writeFile(swap.volumeFile(1), volume(header(1, true, QStringLiteral("1"), QStringLiteral("OldKind")), packed.left(cut)));
    writeFile(swap.volumeFile(2), volume(header(2, false, QStringLiteral("1"), QStringLiteral("OldKind")), packed.mid(cut)));
    TBackUp r;
    prepare(r);
    // The kind must equal the one in the headers, which here is not the default.
    r.SetDataKind(QStringLiteral("OldKind"));
    ASSERT_TRUE(r.RestoreExecue());
    EXPECT_EQ(readAll(restoreDir + QStringLiteral("/p.dat")), payload);
    EXPECT_EQ(swap.asked, (QStringList{QStringLiteral("1") + Insert, QStringLiteral("2") + Insert,
                                       QStringLiteral("復元先のフォルダを作成しますか？")}));
}

TEST_F(BackUpTest, WrongVolumeNumberAsksForTheVolumeAgain)
{
    media.kind = TMediaKind::Removable;
    const QByteArray img = image({{QStringLiteral("a.txt"), "abc"}});
    // The file in place calls itself volume 2 while the restore begins with volume 1.
    writeFile(container, volume(header(2, false, QStringLiteral("0")), img));
    HandlerPrompt p;
    p.handler = [&](const QString& text) {
        // The complaint about the wrong medium is the moment the user would change it, so the
        // right volume is written now and found at the next attempt.
        if (text.startsWith(WrongMedia)) writeFile(container, volume(header(1, false, QStringLiteral("0")), img));
        return text.startsWith(QStringLiteral("上書き")) ? MsgButton::Yes : MsgButton::OK;
    };
    use(p);
    TBackUp r;
    prepare(r);
    // The folder exists beforehand, so no question about creating it mixes into the list compared
    // below.
    QDir().mkpath(restoreDir);
    ASSERT_TRUE(r.RestoreExecue());
    // The complaint names the number found, and the request for volume 1 is then repeated.
    EXPECT_EQ(p.asked, (QStringList{QStringLiteral("1") + Insert, WrongMedia + QStringLiteral("\rこれは 2枚目です"),
                                    QStringLiteral("1") + Insert}));
    EXPECT_EQ(readAll(restoreDir + QStringLiteral("/a.txt")), "abc");
}

TEST_F(BackUpTest, NextVolumeNeverReplacesThePreviousOne)
{
    media.kind = TMediaKind::Removable;
    // After the reserve and some room for header and list, about 500 bytes remain a volume; 3000
    // bytes without packing cannot fit on one.
    media.free = 51200 + 120 + 20 + 4 + 500;
    // The user presses OK for volume 2 without changing the medium, then cancels.
    int insertAsks = 0;
    HandlerPrompt p;
    p.handler = [&](const QString& text) {
        // The requests for volumes 1 and 2 get OK and the third one is cancelled. Without the
        // cancel the same medium would be offered again and again.
        if (text.endsWith(Insert) && ++insertAsks > 2) return MsgButton::Cancel;
        return MsgButton::OK;
    };
    use(p);
    TBackUp b;
    prepare(b);
    b.FileList() << source(QStringLiteral("d.bin"), noise(3000, 4));
    EXPECT_FALSE(b.SaveExecue());
    // Volume 2 is asked for twice because the first OK found volume 1 still in place.
    EXPECT_EQ(p.asked, (QStringList{QStringLiteral("1") + Insert, QStringLiteral("2") + Insert,
                                    QStringLiteral("2") + Insert}));
    const QByteArray v1 = readAll(container);
    // Volume 1 must be intact after the cancel, still announcing a successor.
    EXPECT_TRUE(v1.contains("DISKNO=1\r\nCONTINUE=TRUE\r\n"));

    // Without prompts no medium can be changed: a container needing a
    // second volume fails instead of writing it over the first.
    QFile::remove(container);
    b.SetNoMessage(true);
    EXPECT_THROW(b.SaveExecue(), zk::EBackUpError);
    // The volume left behind is the first one, so the second was not written over it.
    EXPECT_TRUE(readAll(container).contains("DISKNO=1\r\n"));
}

TEST_F(BackUpTest, FullMediumAsksForAnother)
{
    media.kind = TMediaKind::Removable;
    // 1000 bytes are less than the 51200 held in reserve, so the medium counts as full before any
    // data is written.
    media.free = 1000;
    // OK answers the request for volume 1 and Cancel the message about the full medium, which ends
    // the save.
    scripted.answers = {MsgButton::OK, MsgButton::Cancel};
    TBackUp b;
    prepare(b);
    b.FileList() << source(QStringLiteral("d.bin"), "data");
    EXPECT_FALSE(b.SaveExecue());
    EXPECT_EQ(scripted.asked,
              (QStringList{QStringLiteral("1") + Insert,
                           QStringLiteral("メディアがいっぱいです。\r他のメディアを入れて OK を押してください。")}));
    EXPECT_FALSE(QFile::exists(container));
}

TEST_F(BackUpTest, FixedDiskAndShareTakeOneFileWithoutRoomCheckOrPrompt)
{
    for (TMediaKind kind : {TMediaKind::Fixed, TMediaKind::Network}) {
        media.kind = kind;
        // With no free space reported, a check of the room would stop the save; these two kinds
        // are expected to go without one.
        media.free = 0;
        TBackUp b;
        prepare(b);
        // The second round finds the first one's container in place. Without this setting it would
        // ask about overwriting, and the list of questions would not stay empty.
        b.SetCheckOverWrite(false);
        b.FileList() << source(QStringLiteral("d.bin"), noise(5000, 5));
        ASSERT_TRUE(b.SaveExecue());
        EXPECT_TRUE(readAll(container).contains("DISKNO=1\r\nCONTINUE=FALSE\r\n"));
    }
    EXPECT_TRUE(scripted.asked.isEmpty());
}

// ------------------------------------------------------------ replacing

TEST_F(BackUpTest, OldContainerIsKeptUntilTheNewOneIsComplete)
{
    const QByteArray old = "the previous container";
    writeFile(container, old);
    const QString good = source(QStringLiteral("a.txt"), "abc");

    // Refused at the question.
    {
        // No at the overwrite question ends the save with false, not with an exception.
        scripted.answers = {MsgButton::No};
        TBackUp b;
        prepare(b);
        b.FileList() << good;
        EXPECT_FALSE(b.SaveExecue());
        EXPECT_EQ(scripted.asked, QStringList{QStringLiteral("上書きしてよろしいですか？")});
    }
    // Failures: nothing is written, the old container stays.
    struct Failure {
        const char* name;
        std::function<void(TBackUp&)> arrange;
        QString message;
    };
    // Each change turns an otherwise good save into one that must fail, and the text is the part
    // of the message that names the cause. The reserved option is written in small letters
    // although the header line is in capitals, so the comparison must ignore case. The line break
    // would otherwise let an option add an ID line of its own to the header.
    const QList<Failure> failures = {
        {"reservedOption", [](TBackUp& b) { b.OptionList() << QStringLiteral("compress=2"); },
         QStringLiteral("予約されたオプションです。：compress")},
        {"dataNameOutsideCp932", [](TBackUp& b) { b.SetDataName(QStringLiteral("家計簿😀")); },
         QStringLiteral("家計簿😀")},
        {"fileNameOutsideCp932",
         [this](TBackUp& b) { b.FileList() << source(QStringLiteral("명세.txt"), "x"); },
         QStringLiteral("명세.txt")},
        {"lineBreakInOption", [](TBackUp& b) { b.OptionList() << QStringLiteral("A=1\r\nID=2"); },
         QStringLiteral("A=1")},
        // A folder is listed: it cannot be read, after three attempts.
        {"unreadableFile", [this](TBackUp& b) { b.FileList() << dir.file(QStringLiteral("src")); },
         QStringLiteral("を読み込めません")},
    };
    for (const Failure& f : failures) {
        scripted.asked.clear();
        TBackUp b;
        prepare(b);
        b.SetCheckOverWrite(false);
        // A good file comes first, so a save that wrote as it went would already have touched the
        // container when the failure comes.
        b.FileList() << good;
        f.arrange(b);
        try {
            b.SaveExecue();
            ADD_FAILURE() << f.name << ": no exception";
        } catch (const zk::Exception& e) {
            EXPECT_TRUE(e.message().contains(f.message)) << f.name << ": " << e.what();
        }
        EXPECT_EQ(readAll(container), old) << f.name;
        EXPECT_TRUE(scripted.asked.isEmpty()) << f.name;
    }
    // After the failures the folder lists only the container: neither a partial file nor a renamed
    // one may be left beside it.
    EXPECT_EQ(QDir(QFileInfo(container).path()).entryList(QDir::Files), QStringList{QStringLiteral("BackUp.zfk")});

    // Kept under a changed extension when asked to.
    TBackUp b;
    prepare(b);
    b.SetCheckOverWrite(false);
    b.SetRenameOldFile(true);
    b.FileList() << good;
    ASSERT_TRUE(b.SaveExecue());
    // The old file keeps its name with a tilde before the extension: BackUp.zfk becomes
    // BackUp.~zfk.
    EXPECT_EQ(readAll(dir.file(QStringLiteral("out/BackUp.~zfk"))), old);
    EXPECT_TRUE(readAll(container).startsWith("RinBackUpData"));
}

TEST_F(BackUpTest, FailedWriteIsAnErrorAndLeavesTheOldFile)
{
    // A name so long that no temporary file beside it can be made.
    const QString target = dir.file(QString(250, u'b'));
    writeFile(target, "old");
    TBackUp b;
    prepare(b);
    b.SetBackUpFileName(target);
    b.SetCheckOverWrite(false);
    b.FileList() << source(QStringLiteral("a.txt"), "abc");
    EXPECT_THROW(b.SaveExecue(), zk::EBackUpError);
    EXPECT_EQ(readAll(target), "old");
}

// ------------------------------------------------------------ restoring

TEST_F(BackUpTest, SameBareNameIsWrittenOnceWithTheLastFile)
{
    {
        TBackUp b;
        prepare(b);
        // Both files come down to the bare name same.txt. The restore is expected to list it once,
        // at the place of the first, with the contents of the last.
        b.FileList() << source(QStringLiteral("x/same.txt"), "first") << source(QStringLiteral("y/same.txt"), "second!")
                     << source(QStringLiteral("other.txt"), "o");
        ASSERT_TRUE(b.SaveExecue());
    }
    // The question comes for the file that was there before, not for the
    // second same.txt.
    QDir().mkpath(restoreDir);
    writeFile(restoreDir + QStringLiteral("/other.txt"), "older");
    // One answer is scripted, and the single question compared below shows that the repeated name
    // does not ask about the file the restore itself wrote.
    scripted.answers = {MsgButton::Yes};
    TBackUp r;
    prepare(r);
    ASSERT_TRUE(r.RestoreExecue());
    EXPECT_EQ(scripted.asked, QStringList{QStringLiteral("上書きしますか？")});
    EXPECT_EQ(r.FileList(), (QStringList{QStringLiteral("same.txt"), QStringLiteral("other.txt")}));
    EXPECT_EQ(readAll(restoreDir + QStringLiteral("/same.txt")), "second!");
    EXPECT_EQ(readAll(restoreDir + QStringLiteral("/other.txt")), "o");

    // No: what was written before stays, the rest is not written.
    QFile::remove(restoreDir + QStringLiteral("/same.txt"));
    writeFile(restoreDir + QStringLiteral("/other.txt"), "older");
    scripted.asked.clear();
    scripted.answers = {MsgButton::No};
    EXPECT_FALSE(r.RestoreExecue());
    EXPECT_EQ(scripted.asked, QStringList{QStringLiteral("上書きしますか？")});
    // The file written before the No is kept: a refusal ends the restore but does not undo it.
    EXPECT_EQ(readAll(restoreDir + QStringLiteral("/same.txt")), "second!");
    EXPECT_EQ(readAll(restoreDir + QStringLiteral("/other.txt")), "older");
}

// The three ways a restore can refuse: a message to the user and a return of false, an
// EBackUpError, or an EConvertError from a header number that cannot be converted.
enum class Refusal { Message, Error, Conversion };

struct BadCase {
    const char* name;
    QByteArray file;
    Refusal refusal;
};

QByteArray plainVolume(const QByteArray& img)
{
    return volume(header(1, false, QStringLiteral("0")), img);
}

QByteArray listed(const QString& list, const QByteArray& contents)
{
    // The bar separates the list's lines. Unlike image(), which works out the sizes, this takes
    // them as written, so they can contradict the contents.
    const QByteArray text = lines(list.split(u'|'));
    return le64(text.size()) + text + contents;
}

class BadContainer : public BackUpTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadContainer, IsRefusedBeforeAnythingIsWritten)
{
    const BadCase& c = GetParam();
    writeFile(container, c.file);
    QDir().mkpath(restoreDir + QStringLiteral("/inner"));
    // Cancel ends the wrong-medium question; OK would ask for the volume again.
    scripted.answers = {MsgButton::Cancel};
    TBackUp r;
    prepare(r);
    r.SetRestoreDir(restoreDir + QStringLiteral("/inner"));
    switch (c.refusal) {
    case Refusal::Message:
        EXPECT_FALSE(r.RestoreExecue());
        EXPECT_EQ(scripted.asked, QStringList{WrongMedia});
        break;
    case Refusal::Error:
        EXPECT_THROW(r.RestoreExecue(), zk::EBackUpError);
        break;
    case Refusal::Conversion:
        EXPECT_THROW(r.RestoreExecue(), zk::EConvertError);
        break;
    }
    // Nothing may appear in either folder, not even the valid ok.txt that comes before the bad
    // entry in many of the cases.
    EXPECT_EQ(QDir(restoreDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("inner")});
    EXPECT_TRUE(QDir(restoreDir + QStringLiteral("/inner")).isEmpty());
}

const QByteArray GoodImage = image({{QStringLiteral("ok.txt"), "ok"}});

// Damage to magic, header length, kind or CONTINUE makes the file the wrong medium; damage found
// later raises an error. In sizesBeyondImage the list claims 2 + 10 bytes where 5 follow. In
// cutRun the packed contents end in "okk", where the doubled k announces a count that never comes.
// The last six cases put a good entry before a name that is not a plain file name: a parent, a
// path, a drive or a backslash.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadContainer,
    ::testing::Values(
        BadCase{"empty", QByteArray(), Refusal::Message},
        BadCase{"cutInMagic", QByteArray("RinBack"), Refusal::Message},
        BadCase{"wrongMagic", QByteArray("RinBackUpDatx") + plainVolume(GoodImage).mid(13), Refusal::Message},
        BadCase{"negativeHeaderLength", QByteArray("RinBackUpData") + le64(-5) + "DATAKIND=BackUpData\r\n", Refusal::Message},
        BadCase{"headerBeyondFile", QByteArray("RinBackUpData") + le64(4000) + lines(header(1, false, "0")), Refusal::Message},
        BadCase{"kindWithTrailingBlank",
                volume(header(1, false, QStringLiteral("0"), QStringLiteral("BackUpData ")), GoodImage), Refusal::Message},
        BadCase{"continueNotABoolean",
                volume(QStringList(header(1, false, "0")).replaceInStrings("CONTINUE=FALSE", "CONTINUE=MAYBE"), GoodImage),
                Refusal::Message},
        BadCase{"compressNotANumber", volume(header(1, false, QStringLiteral("zlib")), GoodImage), Refusal::Conversion},
        BadCase{"compressUnknown", volume(header(1, false, QStringLiteral("7")), GoodImage), Refusal::Error},
        BadCase{"imageCutInLength", plainVolume(QByteArray(5, '\0')), Refusal::Error},
        BadCase{"negativeListLength", plainVolume(le64(-1) + "ok.txt=2\r\nok"), Refusal::Error},
        BadCase{"oversizedListLength", plainVolume(le64(qint64(1) << 40) + "ok.txt=2\r\nok"), Refusal::Error},
        BadCase{"sizesBeyondImage", plainVolume(listed(QStringLiteral("ok.txt=2|b.txt=10"), "okabc")), Refusal::Error},
        BadCase{"negativeSize", plainVolume(listed(QStringLiteral("ok.txt=-2"), "ok")), Refusal::Error},
        BadCase{"sizeNotANumber", plainVolume(listed(QStringLiteral("ok.txt=2k"), "ok")), Refusal::Error},
        BadCase{"lineWithoutSize", plainVolume(listed(QStringLiteral("ok.txt"), "ok")), Refusal::Error},
        BadCase{"corruptZlib", volume(header(1, false, QStringLiteral("2")), QByteArray("x\x9c garbage garbage")),
                Refusal::Error},
        BadCase{"cutZlib", volume(header(1, false, QStringLiteral("2")), zlibOf(GoodImage, 6).chopped(4)), Refusal::Error},
        BadCase{"cutRun", volume(header(1, false, QStringLiteral("1")), QByteArray::fromHex("0a000006") + "ok.txt=2\r\nokk"),
                Refusal::Error},
        BadCase{"parentName", plainVolume(listed(QStringLiteral("ok.txt=2|..=1"), "okx")), Refusal::Error},
        BadCase{"parentPath", plainVolume(listed(QStringLiteral("ok.txt=2|../evil.txt=1"), "okx")), Refusal::Error},
        BadCase{"folderName", plainVolume(listed(QStringLiteral("ok.txt=2|a/b.txt=1"), "okx")), Refusal::Error},
        BadCase{"backslashName", plainVolume(listed(QStringLiteral("ok.txt=2|a\\b.txt=1"), "okx")), Refusal::Error},
        BadCase{"driveLetter", plainVolume(listed(QStringLiteral("ok.txt=2|C:evil.txt=1"), "okx")), Refusal::Error},
        BadCase{"absolutePath", plainVolume(listed(QStringLiteral("ok.txt=2|/tmp/evil.txt=1"), "okx")), Refusal::Error}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ names on disk

// A name of exactly `bytes` bytes in UTF-8, as the file system stores it.
QString nameOfBytes(int bytes)
{
    // The extension takes four bytes and each n one, so characters and bytes agree; `bytes` must
    // be at least 4.
    return QString(bytes - 4, u'n') + QStringLiteral(".txt");
}

// Every entry of a folder, hidden ones too (where a save's temporary file
// would be left), with its bytes.
QMap<QString, QByteArray> folderState(const QString& path)
{
    // A map compares by name, so two states are equal whatever order the folder lists its entries
    // in. A subfolder appears with empty bytes.
    QMap<QString, QByteArray> state;
    const QDir d(path);
    for (const QString& n : d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        state.insert(n, readAll(d.filePath(n)));
    return state;
}

enum class ListCode { Cp932, Utf8, Utf16 };

// List lines in CP932, or in UTF-8 or UTF-16LE after a byte order mark; the
// UTF-16 form keeps a lone surrogate as it is.
QByteArray listText(const QStringList& ls, ListCode code)
{
    if (code == ListCode::Cp932) return lines(ls);
    // The last line gets its CR LF as well, as in lines().
    const QString text = ls.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
    if (code == ListCode::Utf8) return "\xEF\xBB\xBF" + text.toUtf8();
    QByteArray bytes("\xFF\xFE");
    // Written unit by unit, low byte first, so U+D800 becomes 00 D8. A conversion to UTF-8 would
    // replace the lone surrogate and lose what the case is about.
    for (const QChar c : text) bytes += char(c.unicode() & 0xFF), bytes += char(c.unicode() >> 8);
    return bytes;
}

using Files = QList<QPair<QString, QByteArray>>;

struct NameCase {
    const char* name;
    Files files;   // the container's entries in order
    ListCode code;
    Files before;  // the restore folder before
    // Empty: restored whole. Else refused, and the message shows this.
    QString refusedNaming;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class NameOnDisk : public BackUpTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameOnDisk, RestoresWhollyOrLeavesTheFolderAsItWas)
{
    const NameCase& c = GetParam();
    QStringList ls;
    QByteArray contents;
    for (const auto& [n, bytes] : c.files) {
        ls << QStringLiteral("%1=%2").arg(n).arg(bytes.size());
        contents += bytes;
    }
    // image() writes its list in CP932 only, so the container is put together here with the list
    // in the case's own encoding.
    const QByteArray text = listText(ls, c.code);
    writeFile(container, plainVolume(le64(text.size()) + text + contents));
    QDir().mkpath(restoreDir);
    for (const auto& [n, bytes] : c.before) writeFile(restoreDir + u'/' + n, bytes);
    const QMap<QString, QByteArray> before = folderState(restoreDir);
    // Makes sure the file system took each prepared name as a file of its own; otherwise the
    // comparison at the end would prove less than it seems to.
    ASSERT_EQ(before.size(), c.before.size());

    // Yes for the one question about overwriting a file that existed before the restore.
    scripted.answers = {MsgButton::Yes};
    TBackUp r;
    prepare(r);
    if (c.refusedNaming.isEmpty()) {
        ASSERT_TRUE(r.RestoreExecue());
        QMap<QString, QByteArray> expected = before;
        // A repeated name overwrites its earlier entry in the map, so the last contents are the
        // expected ones.
        for (const auto& [n, bytes] : c.files) expected[n] = bytes;
        EXPECT_EQ(folderState(restoreDir), expected);
        return;
    }
    try {
        r.RestoreExecue();
        ADD_FAILURE() << "restored";
    } catch (const zk::EBackUpError& e) {
        // The message must show the name at fault, with characters that cannot be displayed
        // written as U+ and their number.
        EXPECT_TRUE(e.message().contains(c.refusedNaming)) << e.message().toStdString();
    }
    // The folder must be unchanged and no question asked, so the names are checked before the
    // restore touches anything.
    EXPECT_EQ(folderState(restoreDir), before);
    EXPECT_TRUE(scripted.asked.isEmpty());
}

// The character takes two bytes in CP932 and three in UTF-8, so a name can look short enough in
// the list and still be too long on the disk.
const QString Kanji82 = QString(82, u'漢');  // 164 bytes in CP932, 246 on disk
const QString Kanji86 = QString(86, u'漢');  // 172 bytes in CP932, 258 on disk
const QString LoneSurrogate = QStringLiteral("x") + QChar(0xD800) + QStringLiteral(".txt");

// The limit lies at 248 bytes: 248 is restored, even over an existing file, while 249 is refused
// although the file system takes up to 255. A lone surrogate is refused since UTF-8 cannot hold
// it, and its usual replacement U+FFFD could meet another entry's real name. A proper surrogate
// pair is restored. Direction overrides and control characters are refused, as they would make a
// name look like another.
INSTANTIATE_TEST_SUITE_P(
    Cases, NameOnDisk,
    ::testing::Values(
        NameCase{"bytes240", {{nameOfBytes(240), "a"}}, ListCode::Cp932, {}, {}},
        NameCase{"bytes240Existing", {{nameOfBytes(240), "a"}}, ListCode::Cp932, {{nameOfBytes(240), "old"}}, {}},
        NameCase{"bytes248Existing", {{nameOfBytes(248), "a"}}, ListCode::Cp932, {{nameOfBytes(248), "old"}}, {}},
        NameCase{"bytes249", {{nameOfBytes(249), "a"}}, ListCode::Cp932, {}, nameOfBytes(249)},
        NameCase{"bytes249Existing", {{nameOfBytes(249), "a"}}, ListCode::Cp932, {{nameOfBytes(249), "old"}},
                 nameOfBytes(249)},
        NameCase{"bytes255", {{nameOfBytes(255), "a"}}, ListCode::Cp932, {}, nameOfBytes(255)},
        NameCase{"bytes255Existing", {{nameOfBytes(255), "a"}}, ListCode::Cp932, {{nameOfBytes(255), "old"}},
                 nameOfBytes(255)},
        NameCase{"bytes256", {{nameOfBytes(256), "a"}}, ListCode::Cp932, {}, nameOfBytes(256)},
        NameCase{"kanjiShortEnough", {{Kanji82, "k"}}, ListCode::Cp932, {{Kanji82, "old"}}, {}},
        NameCase{"kanjiShortInCp932Only", {{Kanji86, "k"}}, ListCode::Cp932, {}, Kanji86},
        NameCase{"longNameAfterValidEntries",
                 {{QStringLiteral("a.txt"), "new"}, {QStringLiteral("b.txt"), "b"}, {nameOfBytes(256), "x"}},
                 ListCode::Cp932, {{QStringLiteral("a.txt"), "old"}}, nameOfBytes(256)},
        NameCase{"repeatedName",
                 {{QStringLiteral("a.txt"), "1"}, {QStringLiteral("b.txt"), "22"}, {QStringLiteral("a.txt"), "333"}},
                 ListCode::Cp932, {}, {}},
        NameCase{"repeatedExistingName",
                 {{QStringLiteral("a.txt"), "1"}, {QStringLiteral("a.txt"), "22"}, {QStringLiteral("a.txt"), "333"}},
                 ListCode::Utf8, {{QStringLiteral("a.txt"), "old"}}, {}},
        NameCase{"loneSurrogate", {{LoneSurrogate, "1"}}, ListCode::Utf16, {}, QStringLiteral("xU+D800.txt")},
        NameCase{"loneSurrogateBesideItsReplacement",
                 {{QStringLiteral("x\uFFFD.txt"), "1"}, {LoneSurrogate, "2"}}, ListCode::Utf16, {},
                 QStringLiteral("xU+D800.txt")},
        NameCase{"surrogatePair", {{QStringLiteral("家計簿😀.txt"), "1"}}, ListCode::Utf16, {}, {}},
        NameCase{"rightToLeftOverride", {{QStringLiteral("abc\u202Etxt.exe"), "1"}}, ListCode::Utf8, {},
                 QStringLiteral("abcU+202Etxt.exe")},
        NameCase{"c1Control", {{QStringLiteral("a\u0085b.txt"), "1"}}, ListCode::Utf8, {},
                 QStringLiteral("aU+0085b.txt")}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ large lists

qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    // A line reads like "VmRSS:   1234 kB". Without the field name and the blanks, the first word
    // is the number. A field that is missing gives -1.
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// How far `run` raises this process's peak resident memory, in bytes. Freed
// heap is given back and the peak reset first, so that only what run holds
// counts; where the peak cannot be reset, the earlier peak counts too, and
// the figure is only larger.
qint64 peakGrowth(const std::function<void()>& run)
{
    malloc_trim(0);
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing 5 here makes the kernel set the peak back to the memory resident now.
    if (clear.open(QIODevice::WriteOnly)) clear.write("5");
    clear.close();
    const qint64 start = statusKiB("VmRSS:");
    run();
    // Start from the resident size and end at the peak, so memory that run() freed before it
    // returned is counted too. The kernel gives both in units of 1024 bytes.
    return (statusKiB("VmHWM:") - start) * 1024;
}

// A zlib container of `count` one-byte entries named by `nameOf`, with
// their bytes or without (which no image then holds); `listSize` receives
// the size of its list text.
QByteArray manyEntries(int count, const std::function<QByteArray(int)>& nameOf, bool withContents, qint64& listSize)
{
    QByteArray list;
    // An entry is its name and 5 more bytes: "=1" and CR LF make 4 of them a constant share, the
    // name the rest; each file claims one byte of contents.
    for (int i = 0; i < count; ++i) list += nameOf(i) + "=1\r\n";
    listSize = list.size();
    QByteArray img = le64(list.size()) + list;
    // The list is already copied into the image; letting go of it here avoids holding it twice
    // while the image is packed.
    list = QByteArray();
    if (withContents) img += QByteArray(count, 'x');
    return volume(header(1, false, QStringLiteral("2")), zlibOf(img, 6));
}

// The check keeps the list's names decoded (2 bytes a character) and 16
// bytes an entry; no more than 6 bytes for every byte of list text.
constexpr qint64 BytesPerListByte = 6;

class LargeList : public BackUpTest {
protected:
    // Run in a child process of their own, so that the peak memory is the
    // restore's alone; the exit code tells the result, stderr the figures.

    // A million entries naming a hundred files: each written once.
    [[noreturn]] void restoreAMillionEntries()
    {
        qint64 listSize = 0;
        // i % 100 gives the names f100 to f199, each 10000 times. A line such as "f100=1" with CR
        // LF has 8 bytes, so the list has 8,000,000 and the memory limit is 48,000,000.
        writeFile(container, manyEntries(1000000, [](int i) { return "f" + QByteArray::number(100 + i % 100); }, true, listSize));
        QDir().mkpath(restoreDir);
        TBackUp r;
        prepare(r);
        bool restored = false;
        // The container was built before this call, so the measurement covers the restore and not
        // the preparation.
        const qint64 growth = peakGrowth([&] { restored = r.RestoreExecue(); });
        const bool whole = restored && r.FileCount() == 100 && readAll(restoreDir + QStringLiteral("/f199")) == "x";
        std::fprintf(stderr, "restored whole: %d (%d files); peak grew by %lld bytes for a list of %lld\n", int(whole),
                     r.FileCount(), growth, listSize);
        // Ends the child at once with the result as its exit code; no destructor runs and control
        // never returns to gtest.
        std::_Exit(whole && growth <= BytesPerListByte * listSize ? 0 : 1);
    }

    // A list at its largest, 16 MiB of distinct names, checked to its end,
    // then refused: its sizes need bytes the image does not have.
    [[noreturn]] void checkASixteenMegabyteList()
    {
        // 16,777,216 / 12 gives 1,398,101 entries, so the list ends 4 bytes short of 16 MiB.
        constexpr int Count = (16 << 20) / 12;  // "f0000000=1" CR LF
        qint64 listSize = 0;
        // Adding 10000000 keeps the number at eight digits, and its first digit is then replaced:
        // entry 42 is named f0000042. The names are all distinct and equally long.
        writeFile(container,
                  manyEntries(Count, [](int i) { return QByteArray::number(10000000 + i).replace(0, 1, "f"); }, false,
                              listSize));
        QDir().mkpath(restoreDir);
        TBackUp r;
        prepare(r);
        QString refusal;
        QElapsedTimer timer;
        timer.start();
        const qint64 growth = peakGrowth([&] {
            // The refusal is caught inside the measured call, so that peakGrowth still gets to
            // read the peak.
            try {
                r.RestoreExecue();
            } catch (const zk::EBackUpError& e) {
                refusal = e.message();
            }
        });
        const qint64 ms = timer.elapsed();
        // The message must state the total of the sizes, one byte for each entry. That total is
        // known only after the whole list has been read, which proves that the check did not stop
        // early.
        const bool refused = refusal.contains(QStringLiteral("合計 %1 バイト").arg(Count)) && QDir(restoreDir).isEmpty();
        std::fprintf(stderr, "refused: %d in %lld ms; peak grew by %lld bytes for a list of %lld\n", int(refused), ms,
                     growth, listSize);
        // Passing needs the right refusal, less than ten seconds and a peak of at most about 100
        // million bytes.
        std::_Exit(refused && ms < 10000 && growth <= BytesPerListByte * listSize ? 0 : 1);
    }
};

TEST_F(LargeList, AMillionShortEntriesRestoreInMemoryInProportionToTheList)
{
    // In this style gtest starts the test program anew for the child instead of only forking, so
    // memory used by earlier tests does not count in its peak.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(restoreAMillionEntries(), ::testing::ExitedWithCode(0), "");
}

TEST_F(LargeList, SixteenMegabytesAreCheckedWithinTenSeconds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(checkASixteenMegabyteList(), ::testing::ExitedWithCode(0), "");
}

TEST_F(BackUpTest, ReaderAcceptsAByteOrderMarkAndRefusesAnotherIdentity)
{
    // A header written with a UTF-8 byte order mark reads the same.
    QByteArray h = "\xEF\xBB\xBF" + lines(header(1, false, "0"));
    // The header's length includes the three bytes of the mark.
    writeFile(container, QByteArray("RinBackUpData") + le64(h.size()) + h + GoodImage);
    TBackUp r;
    prepare(r);
    QDir().mkpath(restoreDir);
    ASSERT_TRUE(r.RestoreExecue());
    EXPECT_EQ(readAll(restoreDir + QStringLiteral("/ok.txt")), "ok");

    // A later volume of another backup (another ID) is the wrong medium.
    media.kind = TMediaKind::Removable;
    MediaSwapPrompt swap(container, dir.file(QStringLiteral("media")));
    swap.restoring = true;
    use(swap);
    const QByteArray packed = GoodImage;
    // The cut after 10 bytes leaves the list's length and the first two bytes of its text in
    // volume 1, so the restore cannot go on without volume 2.
    writeFile(swap.volumeFile(1), volume(header(1, true, "0"), packed.left(10)));
    // Kind, name and number are right; only the ID shows that this volume belongs to another
    // backup.
    writeFile(swap.volumeFile(2), volume(header(2, false, "0", "BackUpData", "Other"), packed.mid(10)));
    TBackUp other;
    prepare(other);
    EXPECT_FALSE(other.RestoreExecue());  // the swap prompt answers OK, Cancel is the default
    EXPECT_EQ(swap.asked, (QStringList{QStringLiteral("1") + Insert, QStringLiteral("2") + Insert, WrongMedia}));
}

// ------------------------------------------------------------ threads

TEST_F(BackUpTest, QuestionFromAWorkerThreadIsAnsweredOnTheMainThread)
{
    HandlerPrompt p;
    p.handler = [](const QString&) { return MsgButton::Yes; };
    use(p);
    TBackUp b;
    prepare(b);
    // The folder does not exist yet, so the save has to ask, and it does so from the worker
    // thread.
    b.SetBackUpFileName(dir.file(QStringLiteral("new/folder/auto_1.zfk")));
    b.FileList() << source(QStringLiteral("a.txt"), "abc");
    bool saved = false;
    QThread* worker = QThread::create([&] { saved = b.SaveExecue(); });
    QEventLoop loop;
    // Connected before the thread starts, so its end cannot be missed. The signal comes from
    // another thread and is queued to this one, so quit() runs only once exec() is processing
    // events.
    QObject::connect(worker, &QThread::finished, &loop, &QEventLoop::quit);
    worker->start();
    // This loop is what answers the worker: its question waits as a blocking queued call until the
    // main thread handles events. A plain wait() here would deadlock.
    loop.exec();
    // finished is emitted shortly before the thread has really ended, so it is waited for before
    // the object is deleted and `saved` is read.
    worker->wait();
    delete worker;
    EXPECT_TRUE(saved);
    EXPECT_EQ(p.asked, QStringList{QStringLiteral("バックアップ先のフォルダを作成しますか？")});
    ASSERT_EQ(p.threads.size(), 1);
    // The prompt noted the thread it ran on, which must be this one and not the worker.
    EXPECT_EQ(p.threads[0], QThread::currentThread());
    EXPECT_TRUE(QFile::exists(dir.file(QStringLiteral("new/folder/auto_1.zfk"))));

    // An exception of the prompt reaches the asking thread.
    p.handler = [](const QString&) -> MsgButton { throw zk::Exception(QStringLiteral("closed")); };
    QString caught;
    QThread* second = QThread::create([&] {
        try {
            zk::askOnMainThread(QStringLiteral("?"), MsgType::Confirmation, {MsgButton::Yes}, MsgButton::Yes);
        } catch (const zk::Exception& e) {
            caught = e.message();
        }
    });
    QObject::connect(second, &QThread::finished, &loop, &QEventLoop::quit);
    second->start();
    loop.exec();
    second->wait();
    delete second;
    EXPECT_EQ(caught, QStringLiteral("closed"));
}

}  // namespace
