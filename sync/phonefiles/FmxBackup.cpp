/*
 * Packs a database file into a backup and unpacks it again. A backup is a run of length-prefixed
 * UTF-16 texts that begins with a magic, followed by the deflated database up to the end of the
 * stream. Writer and reader must keep the same order of texts, and the packed data starts wherever
 * reading the header stops. The calls that produce a file write through QSaveFile, so an exception
 * on the way leaves an existing target as it was. Failures detected here are thrown as
 * zk::Exception with a text for the user.
 */
#include "FmxBackup.h"

#include "BackUpStreams.h"
#include "CommonState.h"
#include "Exceptions.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSysInfo>
#include <QtEndian>

#include <climits>
#include <zlib.h>

namespace {

using namespace FmxBackupText;

// The longest start of a text that a reader takes, never splitting a
// surrogate pair.
QString cutToHeaderLength(const QString& text)
{
    if (text.size() <= TFmxBackup::HeaderTextMaxLength) return text;
    qsizetype end = TFmxBackup::HeaderTextMaxLength;
    // With a limit of 10, a high surrogate at index 9 would lose its other half at index 10, so
    // the cut moves back to 9 units.
    if (text.at(end - 1).isHighSurrogate()) --end;
    return text.left(end);
}

// Refuses a text longer than readHeaderText accepts; without this a backup could be written that
// can't be read back. It is meant for texts that must return unchanged, while machine and user
// names are cut instead.
void checkHeaderLength(const QString& text, const QString& what)
{
    if (text.size() > TFmxBackup::HeaderTextMaxLength)
        throw zk::Exception(QStringLiteral("%1が長すぎます。%2文字以内にしてください。\r\n%3")
                                .arg(what)
                                .arg(TFmxBackup::HeaderTextMaxLength)
                                .arg(text));
}

// Writes the length in bytes as a little-endian 32-bit number, then each UTF-16 unit in
// little-endian order: "ab" becomes 04 00 00 00 61 00 62 00. The length limit is not checked here,
// so callers check or cut first.
void appendHeaderText(QByteArray& out, const QString& text)
{
    char count[4];
    qToLittleEndian<qint32>(qint32(text.size() * 2), count);
    out.append(count, 4);
    for (const QChar c : text) {
        char unit[2];
        qToLittleEndian<quint16>(c.unicode(), unit);
        out.append(unit, 2);
    }
}

QString readHeaderText(QIODevice& in)
{
    char count[4];
    // Fewer than four bytes count as damage. The same goes for the text below, so the device must
    // be able to deliver the whole header at once.
    if (in.read(count, 4) != 4) throw zk::Exception(Damaged);
    const qint32 n = qFromLittleEndian<qint32>(count);
    // Checked before the read, so a damaged count can't make the reader ask for a huge block.
    if (n < 0 || n / 2 > TFmxBackup::HeaderTextMaxLength) throw zk::Exception(Damaged);
    const QByteArray bytes = in.read(n);
    if (bytes.size() != n) throw zk::Exception(Damaged);
    QString text(n / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) text[i] = QChar(qFromLittleEndian<quint16>(bytes.constData() + 2 * i));
    return text;
}

QString machineName()
{
    return cutToHeaderLength(QSysInfo::machineHostName());
}

// The packing level of a stream: any level reads back the same; this one
// packs a book about three times faster than zlib's default, for some 13 %
// more bytes.
constexpr int kStreamLevel = 2;

// Reads the whole database file into the packer in blocks.
void deflateFile(QFile& db, zk::backup::ByteSink& sink)
{
    zk::backup::DeflateEncoder deflater(sink, kStreamLevel);
    QByteArray block(int(TFmxBackup::BlockSize), Qt::Uninitialized);
    for (;;) {
        const qint64 n = db.read(block.data(), block.size());
        if (n < 0)
            throw zk::Exception(QStringLiteral("データベースファイルを読み込めません。\r\n%1\r\n%2")
                                    .arg(db.fileName(), db.errorString()));
        // Zero is the end of the file and a negative result is an error; treating both as the end
        // would produce a backup of half a database that looks complete.
        if (n == 0) break;
        deflater.write(block.constData(), n);
    }
    // Completes the packed stream. It is reached only after the whole file was read without an
    // error.
    deflater.finish();
}

// Treats a partial write as a failure too, because there is no retry and the rest would be missing
// from the backup.
void writeAll(QIODevice& out, const char* data, qint64 size)
{
    if (out.write(data, size) != size)
        throw zk::Exception(QStringLiteral("バックアップを書き込めません。\r\n%1").arg(out.errorString()));
}

// From the current position to the end of the stream, at most the cap.
void inflateRest(QIODevice& in, QIODevice& out)
{
    const qint64 cap = GetMaxInflateSize();
    // A sequential device has no known size, so its source gets no practical limit. Otherwise the
    // source may take what follows the header: with 1000 bytes in all and the position at 200,
    // that is 800.
    zk::backup::DeviceSource source(in, in.isSequential() ? LLONG_MAX : in.size() - in.pos());
    zk::backup::InflateDecoder inflater(source);
    QByteArray block(int(TFmxBackup::BlockSize), Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        const qint64 n = inflater.read(block.data(), block.size());
        if (n == 0) break;
        total += n;
        // A small backup can unpack to a very large file, so the unpacked bytes are counted. The
        // test comes before the write, so the output never grows past the cap. In the message the
        // shift by 20 turns bytes into MB: 104857600 gives 100.
        if (total > cap)
            throw zk::Exception(Damaged + QStringLiteral("\r\n展開後の大きさが上限の %1 MB を超えるため、受け取れません。")
                                              .arg(cap >> 20));
        if (out.write(block.constData(), n) != n)
            throw zk::Exception(QStringLiteral("データベースファイルに書き込めません。\r\n%1").arg(out.errorString()));
    }
}

// Drops the characters a Windows file name can't contain, and control characters, without putting
// anything in their place: "A/B:C" becomes "ABC". Different book names can therefore give the same
// result, and a name made only of such characters becomes empty.
QString withoutInvalidFileNameChars(const QString& name)
{
    static const QString forbidden = QStringLiteral("\\/:*?\"<>|");
    QString result;
    for (const QChar c : name)
        if (!forbidden.contains(c) && c.category() != QChar::Other_Control) result += c;
    return result;
}

}  // namespace

void TFmxBackup::MakeBackupStream(const QString& inTerminalId, const QString& inDataName, const QString& inDBFileName,
                                  QIODevice& inResultStream, bool inByFile)
{
    // Only the name goes into the header, not the folder the database lies in.
    const QString fileName = QFileInfo(inDBFileName).fileName();
    checkHeaderLength(inDataName, QStringLiteral("家計簿の名前"));
    checkHeaderLength(fileName, QStringLiteral("データベースファイルの名前"));
    checkHeaderLength(inTerminalId, QStringLiteral("端末の識別子"));

    QByteArray header;
    // The order from here to the terminal id is the file format: ReadBackUpInfo takes the texts by
    // position, with nothing to mark which is which.
    appendHeaderText(header, Magic1);
    appendHeaderText(header, inDataName);
    appendHeaderText(header, QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    appendHeaderText(header, machineName());
    appendHeaderText(header, cutToHeaderLength(OsLogonName()));
    appendHeaderText(header, fileName);
    appendHeaderText(header, inTerminalId);

    QFile db(inDBFileName);
    if (!db.open(QIODevice::ReadOnly))
        throw zk::Exception(
            QStringLiteral("データベースファイルを開けません。\r\n%1\r\n%2").arg(inDBFileName, db.errorString()));

    // Nothing reaches the result before the database is packed whole.
    if (!inByFile) {
        // This way holds the whole packed database in memory. The other way below keeps it in a
        // scratch file and needs only one block at a time.
        zk::backup::ByteArraySink packed;
        deflateFile(db, packed);
        writeAll(inResultStream, header.constData(), header.size());
        writeAll(inResultStream, packed.bytes.constData(), packed.bytes.size());
        return;
    }
    const QString scratchName = CompressFileName();
    // Removes the scratch file on every way out, including exceptions. It must be declared before
    // the QFile below: destruction runs in reverse, so the file is closed before it is removed,
    // which Windows requires.
    struct RemoveScratch {
        QString name;
        ~RemoveScratch() { QFile::remove(name); }
    } removeScratch{scratchName};
    QFile scratch(scratchName);
    if (!scratch.open(QIODevice::ReadWrite | QIODevice::Truncate))
        throw zk::Exception(
            QStringLiteral("作業ファイルを作成できません。\r\n%1\r\n%2").arg(scratchName, scratch.errorString()));
    {
        // The inner block ends the sink's life before the file is flushed and read back.
        zk::backup::DeviceSink sink(scratch, scratchName);
        deflateFile(db, sink);
    }
    // The packing left the position at the end, so without the seek the copy below would find
    // nothing to read.
    if (!scratch.flush() || !scratch.seek(0))
        throw zk::Exception(QStringLiteral("作業ファイルに書き込めません。\r\n%1").arg(scratchName));
    writeAll(inResultStream, header.constData(), header.size());
    QByteArray block(int(BlockSize), Qt::Uninitialized);
    for (;;) {
        const qint64 n = scratch.read(block.data(), block.size());
        if (n < 0) throw zk::Exception(QStringLiteral("作業ファイルを読み込めません。\r\n%1").arg(scratchName));
        if (n == 0) break;
        writeAll(inResultStream, block.constData(), n);
    }
}

TBackupInfo TFmxBackup::ReadBackUpInfo(QIODevice& inStream)
{
    // A seekable stream is read from its start wherever it stood, while a sequential one is read
    // from its current position.
    if (!inStream.isSequential() && !inStream.seek(0)) throw zk::Exception(Damaged);
    const QString magic = readHeaderText(inStream);
    // Two different errors: a foreign file fails on this prefix, while a backup with the right
    // prefix but an unknown version gets as far as BadHeader below. The other texts are read
    // before that, so a file cut off within its header is reported as damaged first.
    if (!magic.startsWith(QLatin1String("ZumiFmxData"))) throw zk::Exception(NotOurs);
    TBackupInfo info;
    info.DataName = readHeaderText(inStream);
    info.RecDate = readHeaderText(inStream);
    info.MachineName = readHeaderText(inStream);
    info.UserName = readHeaderText(inStream);
    info.FileName = readHeaderText(inStream);
    info.TerminalId = readHeaderText(inStream);
    if (magic == Magic1)
        info.BackUpVersion = buVersion1;
    else if (magic == Magic2)
        info.BackUpVersion = buVersion2;
    else
        throw zk::Exception(BadHeader);
    return info;
}

TBackupInfo TFmxBackup::ReadDecompessBackupStream(QIODevice& inZipStream, QIODevice& inResultStream)
{
    const TBackupInfo info = ReadBackUpInfo(inZipStream);
    // Relies on ReadBackUpInfo having stopped at the first packed byte. The output is written as
    // it unpacks, so after an exception the result stream may hold part of a database.
    inflateRest(inZipStream, inResultStream);
    return info;
}

TBackupInfo TFmxBackup::ReadDecompessBackUpFile(const QString& inFileName, const QString& inTmpDBFileName)
{
    QFile in(inFileName);
    if (!in.open(QIODevice::ReadOnly))
        throw zk::Exception(QStringLiteral("ファイルを開けません。\r\n%1\r\n%2").arg(inFileName, in.errorString()));
    // Reads the header before the output is created, so a file that is no backup is refused
    // without touching the target.
    const TBackupInfo info = ReadBackUpInfo(in);
    QSaveFile out(inTmpDBFileName);
    if (!out.open(QIODevice::WriteOnly))
        throw zk::Exception(QStringLiteral("データベースファイルを作成できません。\r\n%1\r\n%2")
                                .arg(inTmpDBFileName, out.errorString()));
    inflateRest(in, out);
    // The unpacked data takes the target's name only here. If inflateRest throws, the QSaveFile is
    // destroyed without a commit and drops what it had written.
    if (!out.commit())
        throw zk::Exception(QStringLiteral("データベースファイルに書き込めません。\r\n%1\r\n%2")
                                .arg(inTmpDBFileName, out.errorString()));
    return info;
}

QString TFmxBackup::MakeBackupFile(const QString& inTerminalId, const QString& inDataName,
                                   const QString& inDBFullFileName, const QString& inBackupFileName)
{
    const QString name = inBackupFileName.isEmpty() ? DefaultBackupFileName() : inBackupFileName;
    QSaveFile out(name);
    if (!out.open(QIODevice::WriteOnly))
        throw zk::Exception(QStringLiteral("バックアップファイルを作成できません。\r\n%1\r\n%2").arg(name, out.errorString()));
    // Passing true packs through the scratch file, so memory use does not grow with the size of
    // the database.
    MakeBackupStream(inTerminalId, inDataName, inDBFullFileName, out, true);
    if (!out.commit())
        throw zk::Exception(QStringLiteral("バックアップファイルを書き込めません。\r\n%1\r\n%2").arg(name, out.errorString()));
    // Returns the name actually used, which the caller can't know when it passed an empty one.
    return name;
}

QString TFmxBackup::SaveBackupFile(const QString& inTerminalId, const QString& inDataName,
                                   const QString& inDBFullFileName, TBackUpType inBackUpType)
{
    const QString folder = GetBackupFolder(inBackUpType);
    QString name = withoutInvalidFileNameChars(inDataName);
    // Manual and send backups get the time to the second, so わが家 saved on 2024-05-02 at 09:03:07
    // becomes わが家240502090307.ibzbk. The start and end backups have a fixed name, so each new one
    // replaces the one before, and an inbox backup keeps the bare book name.
    switch (inBackUpType) {
    case btManual:
    case btSend:
        name += QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmss")) + QStringLiteral(".ibzbk");
        break;
    case btAutoStart: name += QStringLiteral("_Start.ibzbk"); break;
    case btAutoEnd: name += QStringLiteral("_End.ibzbk"); break;
    case btInbox: break;
    }
    return MakeBackupFile(inTerminalId, inDataName, inDBFullFileName, QDir(folder).filePath(name));
}
