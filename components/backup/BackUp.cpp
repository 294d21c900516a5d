#include "BackUp.h"

#include "BackUpStreams.h"
#include "Cp932.h"
#include "MainThreadPrompt.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>
#include <QStringDecoder>
#include <QTemporaryFile>
#include <QThread>
#include <QUuid>
#include <QtEndian>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <optional>

using namespace zk;
using namespace zk::backup;

namespace {

// The texts the container shows.
namespace txt {
const QString CreateBackUpFolder = QStringLiteral("バックアップ先のフォルダを作成しますか？");
const QString OverWrite = QStringLiteral("上書きしてよろしいですか？");
const QString InsertMedia = QStringLiteral("つ目のメディアを入れてください。");
const QString MediaFull = QStringLiteral("メディアがいっぱいです。\r他のメディアを入れて OK を押してください。");
const QString WrongMedia = QStringLiteral("メディア、もしくは、指定されたファイルが違います！");
const QString WrongDiskNo = QStringLiteral("\rこれは %1枚目です");
const QString CreateRestoreFolder = QStringLiteral("復元先のフォルダを作成しますか？");
const QString OverWriteRestore = QStringLiteral("上書きしますか？");
const QString ReservedOption = QStringLiteral("予約されたオプションです。：");
const QString CompressLevelNotZero = QStringLiteral("FCompressLevel not 0");
const QString CompressModeRange = QStringLiteral("範囲外 FCompressMode");
const QString CannotLoad = QStringLiteral("ファイル「%1」を読み込めません。\n%2");
const QString CannotWrite = QStringLiteral("「%1」に書き込めません。\n%2");
const QString BadText = QStringLiteral("バックアップできません。\n%1");
const QString BadLine = QStringLiteral("「%1」には改行を含められないため、バックアップできません。");
const QString BadFileName = QStringLiteral("ファイル名「%1」には「=」や改行を含められないため、バックアップできません。");
const QString SameMedium = QStringLiteral("%1つ目のメディアに交換されていません。バックアップを中止します。");
const QString Corrupt = QStringLiteral("バックアップファイルが壊れています。（%1）");
const QString UnsafeName = QStringLiteral("バックアップファイルに復元できないファイル名「%1」が含まれています。");
const QString NotInteger = QStringLiteral("「%1」は正しい整数ではありません。");
}  // namespace txt

const QByteArray Magic = QByteArrayLiteral("RinBackUpData");
constexpr qint64 VolumeStart = 13 + 8;
// Far above what any header or file list holds; a larger length is damage.
constexpr qint64 MaxHeaderText = 1 << 20;
constexpr qint64 MaxListText = 16 << 20;
// Room a volume leaves free on its medium.
constexpr qint64 MediumReserve = 51200;

const char* const ReservedNames[] = {"DATAKIND", "DATANAME", "ID", "DISKNO", "CONTINUE", "COMPRESS"};

[[noreturn]] void corrupt(const QString& detail)
{
    throw EBackUpError(txt::Corrupt.arg(detail));
}

// Puts what was written on the file system of `folder` on the disk, and the
// folder's own entries with it.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::syncfs(fd);
    ::fsync(fd);
    ::close(fd);
}

bool hasLineBreak(const QString& s)
{
    return s.contains(u'\r') || s.contains(u'\n');
}

// The value of the first "name=value" line whose name matches, ignoring case.
std::optional<QString> valueOf(const QStringList& lines, QStringView name)
{
    for (const QString& line : lines) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq >= 0 && QStringView(line).left(eq).compare(name, Qt::CaseInsensitive) == 0) return line.mid(eq + 1);
    }
    return std::nullopt;
}

// The Unicode encoding a byte order mark names, and the mark's length.
std::optional<std::pair<QStringConverter::Encoding, qsizetype>> byteOrderMark(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF")) return std::pair{QStringConverter::Utf8, qsizetype(3)};
    if (bytes.startsWith("\xFF\xFE")) return std::pair{QStringConverter::Utf16LE, qsizetype(2)};
    if (bytes.startsWith("\xFE\xFF")) return std::pair{QStringConverter::Utf16BE, qsizetype(2)};
    return std::nullopt;
}

// CP932, or the encoding a byte order mark names; bytes that are not valid
// text become U+FFFD.
QString decodeText(const QByteArray& bytes)
{
    if (const auto bom = byteOrderMark(bytes))
        return QStringDecoder(bom->first, QStringDecoder::Flag::Stateless).decode(QByteArrayView(bytes).sliced(bom->second));
    return Cp932::decode(bytes);
}

// Calls f(start, end) for each line of `text`, broken at CR LF, CR or LF; a
// break at the very end ends the last line. CP932 and UTF-8 bytes may be
// split so: CR and LF are never part of a longer character.
template <typename Text, typename F>
void forEachLine(const Text& text, F&& f)
{
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = text[i];
        if (c != '\r' && c != '\n') continue;
        f(start, i);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) f(start, text.size());
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    forEachLine(text, [&](qsizetype start, qsizetype end) { lines.append(text.mid(start, end - start)); });
    return lines;
}

QByteArray encodeLine(const QString& line)
{
    try {
        return Cp932::encodeStrict(line) + "\r\n";
    } catch (const ECodecError& e) {
        throw EBackUpError(txt::BadText.arg(e.message()));
    }
}

// What the save adds to a name for the temporary file it writes beside the
// target before taking the target's name (".XXXXXX").
constexpr int SaveTempSuffix = 7;

// Calls f(code point, its UTF-16 units) for each character of `text`; a
// lone surrogate comes as itself.
template <typename F>
void forEachCodePoint(QStringView text, F&& f)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype from = i;
        char32_t code = text[i].unicode();
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        f(code, text.sliced(from, i + 1 - from));
    }
}

// Control and format characters do not show, or turn a shown name around
// (U+202E); a lone surrogate reaches the disk as U+FFFD, so that two names
// would become one file.
bool isHiddenCharacter(char32_t code)
{
    const QChar::Category category = QChar::category(code);
    return category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate;
}

// A restored name must stay inside RestoreDir and be stored as itself: no
// folders, no drive, no parent, nothing a file system would read as more
// than a name, no hidden character, the same name again when read back from
// the disk, and short enough for the file system with the temporary name
// the save writes first.
bool isSafeName(QStringView name)
{
    if (name.isEmpty() || name == u"." || name == u"..") return false;
    bool safe = true;
    bool ascii = true;
    forEachCodePoint(name, [&](char32_t code, QStringView) {
        if (code == '/' || code == '\\' || code == ':' || isHiddenCharacter(code)) safe = false;
        if (code >= 0x80) ascii = false;
    });
    if (!safe) return false;
    if (ascii) return name.size() + SaveTempSuffix <= NAME_MAX;
    const QByteArray onDisk = QFile::encodeName(name.toString());
    return QFile::decodeName(onDisk) == name && onDisk.size() + SaveTempSuffix <= NAME_MAX;
}

// A name for a message, its hidden characters as U+XXXX.
QString shownName(QStringView name)
{
    QString shown;
    forEachCodePoint(name, [&](char32_t code, QStringView units) {
        if (isHiddenCharacter(code))
            shown += QStringLiteral("U+%1").arg(uint(code), 4, 16, QChar(u'0')).toUpper();
        else
            shown += units;
    });
    return shown;
}

bool isDecimal(QStringView s)
{
    return !s.isEmpty() && std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

struct TVolume {
    QStringList lines;
    qint64 dataOffset = 0;
};

// The header of a volume file; nullopt when the file is not a container
// (missing, too short, another magic, a header length it cannot have).
std::optional<TVolume> readVolumeHeader(QFile& file)
{
    if (!QFileInfo(file.fileName()).isFile() || !file.open(QIODevice::ReadOnly)) return std::nullopt;
    const qint64 size = file.size();
    if (size < VolumeStart || file.read(Magic.size()) != Magic) return std::nullopt;
    const QByteArray h = file.read(8);
    if (h.size() != 8) return std::nullopt;
    const qint64 headerSize = qFromLittleEndian<qint64>(h.constData());
    if (headerSize < 0 || headerSize > MaxHeaderText || headerSize > size - VolumeStart) return std::nullopt;
    const QByteArray text = file.read(headerSize);
    if (text.size() != headerSize) return std::nullopt;
    return TVolume{splitLines(decodeText(text)), VolumeStart + headerSize};
}

class NullSink : public ByteSink {
public:
    void write(const char*, qint64) override {}
};

}  // namespace

struct TBackUp::TSource {
    QString path;
    qint64 size = 0;
    std::unique_ptr<QFile> file;
};

struct TBackUp::TImageReader {
    std::unique_ptr<DeviceSource> raw;
    std::unique_ptr<ByteSource> unpacker;
    ByteSource& source() { return unpacker ? *unpacker : *raw; }
};

TBackUp::TBackUp() : FRestoreDir(QDir(QDir::tempPath()).filePath(QStringLiteral("Restore"))) {}

TBackUp::~TBackUp() = default;

zk::IBackUpMedia& TBackUp::media() const
{
    return FMedia ? *FMedia : systemBackUpMedia();
}

void TBackUp::SetCompressMode(TCompressMode v)
{
    switch (v) {
    case cmNone:
    case cmSimple:
        FCompressMode = v;
        FCompressLevel = 0;
        return;
    case cmZlib:
        FCompressMode = v;
        FCompressLevel = std::min(FCompressLevel, 3);
        return;
    }
    throw EBackUpError(txt::CompressModeRange);
}

void TBackUp::SetCompressLevel(int v)
{
    switch (FCompressMode) {
    case cmZlib:
        FCompressLevel = std::clamp(v, 0, 3);
        return;
    case cmNone:
    case cmSimple:
        if (v != 0) throw EBackUpError(txt::CompressLevelNotZero);
        FCompressLevel = 0;
        return;
    }
    throw EBackUpError(txt::CompressModeRange);
}

// ------------------------------------------------------------ writing

void TBackUp::checkOptions() const
{
    for (const QString* s : {&FDataKind, &FDataName, &FBackUpId})
        if (hasLineBreak(*s)) throw EBackUpError(txt::BadLine.arg(*s));
    for (const QString& line : FOptionList) {
        if (hasLineBreak(line)) throw EBackUpError(txt::BadLine.arg(line));
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        for (const char* reserved : ReservedNames)
            if (name.compare(QLatin1StringView(reserved), Qt::CaseInsensitive) == 0)
                throw EBackUpError(txt::ReservedOption + name);
    }
}

QStringList TBackUp::headerLines(int diskNo, bool more) const
{
    QStringList lines{QStringLiteral("DATAKIND=") + FDataKind,
                      QStringLiteral("DATANAME=") + FDataName,
                      QStringLiteral("ID=") + FBackUpId,
                      QStringLiteral("DISKNO=") + QString::number(diskNo),
                      QStringLiteral("CONTINUE=") + (more ? QStringLiteral("TRUE") : QStringLiteral("FALSE")),
                      QStringLiteral("COMPRESS=") + QString::number(int(FCompressMode))};
    lines += FOptionList;
    return lines;
}

QByteArray TBackUp::headerText(int diskNo, bool more) const
{
    QByteArray text;
    for (const QString& line : headerLines(diskNo, more)) text += encodeLine(line);
    return text;
}

void TBackUp::LoadBackUpFiles()
{
    for (const QString& path : std::as_const(FFileList)) {
        const QFileInfo info(path);
        if (!info.exists()) continue;
        auto file = std::make_unique<QFile>(path);
        for (int attempt = 1;; ++attempt) {
            if (file->open(QIODevice::ReadOnly)) break;
            QThread::msleep(ulong(FLoadRetryPause));
            if (attempt == 3) throw EBackUpError(txt::CannotLoad.arg(path, file->errorString()));
        }
        const qint64 size = file->size();
        if (size == 0) continue;
        const QString name = FIncludePath ? info.absoluteFilePath() : info.fileName();
        if (name.contains(u'=') || hasLineBreak(name)) throw EBackUpError(txt::BadFileName.arg(name));
        const QString line = name + u'=' + QString::number(size);
        FFileListText += encodeLine(line);
        FFileInfoList.append(line);
        FSources.push_back(std::make_unique<TSource>(TSource{path, size, std::move(file)}));
    }
}

void TBackUp::packImage(ByteSink& out)
{
    std::unique_ptr<ByteSink> packer;
    if (FCompressMode == cmSimple) packer = std::make_unique<RleEncoder>(out);
    // A book dump is megabytes: packed on several threads, as one zlib stream still.
    if (FCompressMode == cmZlib) packer = std::make_unique<ParallelDeflateEncoder>(out, zlibLevelFor(FCompressLevel));
    ByteSink& sink = packer ? *packer : out;

    char length[8];
    qToLittleEndian<qint64>(FFileListText.size(), length);
    sink.write(length, 8);
    sink.write(FFileListText);
    QByteArray buffer(1 << 16, Qt::Uninitialized);
    for (const auto& src : FSources) {
        // Exactly the size the list gives, even if the file grows meanwhile.
        src->file->seek(0);
        qint64 left = src->size;
        while (left > 0) {
            const qint64 n = src->file->read(buffer.data(), std::min<qint64>(left, buffer.size()));
            if (n <= 0)
                throw EBackUpError(txt::CannotLoad.arg(
                    src->path, n < 0 ? src->file->errorString() : QStringLiteral("読み込み中にファイルが短くなりました。")));
            sink.write(buffer.constData(), n);
            left -= n;
        }
    }
    sink.finish();
}

void TBackUp::writeVolumeStart(ByteSink& out, int diskNo, bool more) const
{
    const QByteArray header = headerText(diskNo, more);
    char length[8];
    qToLittleEndian<qint64>(header.size(), length);
    out.write(Magic);
    out.write(length, 8);
    out.write(header);
}

bool TBackUp::confirmReplace(const QString& target) const
{
    return !QFileInfo::exists(target) || !FCheckOverWrite || confirmYesNoOnMainThread(txt::OverWrite);
}

void TBackUp::keepOldFile(const QString& target) const
{
    const QFileInfo info(target);
    if (!info.exists()) return;
    const QString kept = info.dir().filePath(info.completeBaseName() + QStringLiteral(".~") + info.suffix());
    // The file kept by the backup before this one gives way.
    QFile::remove(kept);
    QFile::rename(target, kept);  // when it cannot be kept, it is replaced
}

bool TBackUp::writeSingleVolume(const QString& target, bool renameOld)
{
    if (!confirmReplace(target)) return false;
    QSaveFile file(target);
    if (!file.open(QIODevice::WriteOnly)) throw EBackUpError(txt::CannotWrite.arg(target, file.errorString()));
    DeviceSink sink(file, target);
    writeVolumeStart(sink, 1, false);
    packImage(sink);
    if (renameOld) keepOldFile(target);
    if (!file.commit()) throw EBackUpError(txt::CannotWrite.arg(target, file.errorString()));
    return true;
}

bool TBackUp::isVolumeOfThisBackUp(const QString& fileName) const
{
    QFile file(fileName);
    const std::optional<TVolume> v = readVolumeHeader(file);
    return v && valueOf(v->lines, u"DATAKIND") == FDataKind && valueOf(v->lines, u"ID") == FBackUpId &&
           valueOf(v->lines, u"DATANAME") == FDataName;
}

bool TBackUp::writeVolumes(const QString& target)
{
    // The whole packed image first: a volume's header says whether more
    // follow, which only the packed size tells.
    QTemporaryFile spool(QDir(QDir::tempPath()).filePath(QStringLiteral("zk-backup-XXXXXX.tmp")));
    if (!spool.open()) throw EBackUpError(txt::CannotWrite.arg(spool.fileTemplate(), spool.errorString()));
    {
        DeviceSink sink(spool, spool.fileName());
        packImage(sink);
    }
    const qint64 total = spool.size();
    const QString folder = QFileInfo(target).path();

    qint64 done = 0;
    for (int n = 1;; ++n) {
        qint64 room = 0;
        bool askMedium = !FNoMessage;
        for (;;) {
            if (askMedium &&
                askOnMainThread(QString::number(n) + txt::InsertMedia, MsgType::Information,
                                {MsgButton::OK, MsgButton::Cancel}, MsgButton::OK) != MsgButton::OK)
                return false;
            askMedium = !FNoMessage;
            // Still the medium of the volume before: writing now would
            // replace that volume under the same name.
            if (n > 1 && isVolumeOfThisBackUp(target)) {
                if (FNoMessage) throw EBackUpError(txt::SameMedium.arg(n));
                continue;
            }
            if (!confirmReplace(target)) return false;
            room = media().BytesAvailable(folder) - MediumReserve - headerText(n, false).size() -
                   FFileListText.size() - 4;
            if (room >= 1) break;
            if (askOnMainThread(txt::MediaFull, MsgType::Error, {MsgButton::OK, MsgButton::Cancel},
                                MsgButton::Cancel) != MsgButton::OK)
                return false;
            askMedium = false;  // the user has put in another medium
        }

        const qint64 slice = std::min(room, total - done);
        const bool more = done + slice < total;
        QSaveFile file(target);
        if (!file.open(QIODevice::WriteOnly)) throw EBackUpError(txt::CannotWrite.arg(target, file.errorString()));
        DeviceSink sink(file, target);
        writeVolumeStart(sink, n, more);
        spool.seek(done);
        DeviceSource slicer(spool, slice);
        copyExactly(slicer, sink, slice);
        if (FRenameOldFile) keepOldFile(target);
        if (!file.commit()) throw EBackUpError(txt::CannotWrite.arg(target, file.errorString()));
        done += slice;
        if (!more) return true;
    }
}

bool TBackUp::SaveExecue()
{
    FSources.clear();
    FFileInfoList.clear();
    FDiskInfoList.clear();
    FFileListText.clear();
    const auto closeSources = qScopeGuard([this] { FSources.clear(); });

    // Everything that can refuse the container is checked before anything
    // is written.
    checkOptions();
    if (FAutoBackUpId) FBackUpId = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddhhmmsszzz"));
    headerText(1, false);
    LoadBackUpFiles();

    const QString target = QFileInfo(FBackUpFileName).absoluteFilePath();
    const QString folder = QFileInfo(target).path();
    if (!QFileInfo(folder).isDir()) {
        if (!confirmYesNoOnMainThread(txt::CreateBackUpFolder)) return false;
        if (!QDir().mkpath(folder)) return false;
    }

    if (FBackUpFileName.startsWith(QStringLiteral("\\\\"))) return writeSingleVolume(target, false);
    switch (media().Kind(folder)) {
    case TMediaKind::Network:
        return writeSingleVolume(target, false);
    case TMediaKind::Removable:
        return writeVolumes(target);
    case TMediaKind::Fixed:
        break;
    }
    // A fixed disk takes the container as one volume: a second volume would
    // replace the first under the same name. A disk without room for it
    // fails the write.
    return writeSingleVolume(target, FRenameOldFile);
}

// ------------------------------------------------------------ reading

bool TBackUp::readVolumes()
{
    const QString target = QFileInfo(FBackUpFileName).absoluteFilePath();
    const bool removable = !FBackUpFileName.startsWith(QStringLiteral("\\\\")) &&
                           media().Kind(QFileInfo(target).path()) == TMediaKind::Removable;
    std::unique_ptr<QTemporaryFile> spool;
    QString firstName, firstId;

    for (int n = 1;; ++n) {
        std::unique_ptr<QFile> file;
        std::optional<TVolume> volume;
        bool more = false;
        for (;;) {
            if (!FNoMessage && removable &&
                askOnMainThread(QString::number(n) + txt::InsertMedia, MsgType::Information,
                                {MsgButton::OK, MsgButton::Cancel}, MsgButton::OK) != MsgButton::OK)
                return false;
            QString problem = txt::WrongMedia;
            file = std::make_unique<QFile>(target);
            volume = readVolumeHeader(*file);
            if (volume && valueOf(volume->lines, u"DATAKIND") == FDataKind) {
                const QString diskNo = valueOf(volume->lines, u"DISKNO").value_or(QString());
                const QString cont = valueOf(volume->lines, u"CONTINUE").value_or(QString());
                const QString name = valueOf(volume->lines, u"DATANAME").value_or(QString());
                const QString id = valueOf(volume->lines, u"ID").value_or(QString());
                bool numeric = false;
                const int no = diskNo.toInt(&numeric);
                const bool contKnown = cont.compare(u"TRUE", Qt::CaseInsensitive) == 0 ||
                                       cont.compare(u"FALSE", Qt::CaseInsensitive) == 0;
                if (numeric && no != n)
                    problem += txt::WrongDiskNo.arg(diskNo);
                else if (numeric && contKnown && (n == 1 || (name == firstName && id == firstId))) {
                    problem.clear();
                    more = cont.compare(u"TRUE", Qt::CaseInsensitive) == 0;
                    if (n == 1) {
                        firstName = name;
                        firstId = id;
                    }
                }
            }
            if (problem.isEmpty()) break;
            file.reset();
            if (askOnMainThread(problem, MsgType::Error, {MsgButton::OK, MsgButton::Cancel}, MsgButton::Cancel) !=
                MsgButton::OK)
                return false;
        }

        FDiskInfoList = volume->lines;
        FOptionList = volume->lines;
        if (n == 1) {
            FDataName = firstName;
            FLoadId = firstId;
        }

        if (n == 1 && !more) {
            // One volume: its image is read where it lies.
            FLoadFile = std::move(file);
            FLoadOffset = volume->dataOffset;
            break;
        }
        if (!spool) {
            spool = std::make_unique<QTemporaryFile>(QDir(QDir::tempPath()).filePath(QStringLiteral("zk-restore-XXXXXX.tmp")));
            if (!spool->open()) throw EBackUpError(txt::CannotWrite.arg(spool->fileTemplate(), spool->errorString()));
        }
        const qint64 slice = file->size() - volume->dataOffset;
        file->seek(volume->dataOffset);
        DeviceSource in(*file, slice);
        DeviceSink out(*spool, spool->fileName());
        copyExactly(in, out, slice);
        if (!more) {
            FLoadFile = std::move(spool);
            FLoadOffset = 0;
            break;
        }
    }

    const QString compress = valueOf(FDiskInfoList, u"COMPRESS").value_or(QString());
    bool numeric = false;
    FLoadCompress = compress.toInt(&numeric);
    if (!numeric) throw EConvertError(txt::NotInteger.arg(compress));
    if (FLoadCompress < cmNone || FLoadCompress > cmZlib)
        corrupt(QStringLiteral("圧縮形式 %1 は扱えません").arg(FLoadCompress));
    return true;
}

std::unique_ptr<TBackUp::TImageReader> TBackUp::openImage()
{
    auto reader = std::make_unique<TImageReader>();
    if (!FLoadFile->seek(FLoadOffset)) corrupt(FLoadFile->errorString());
    reader->raw = std::make_unique<DeviceSource>(*FLoadFile, FLoadFile->size() - FLoadOffset);
    if (FLoadCompress == cmSimple) reader->unpacker = std::make_unique<RleDecoder>(*reader->raw);
    if (FLoadCompress == cmZlib) reader->unpacker = std::make_unique<InflateDecoder>(*reader->raw);
    return reader;
}

// The file list in one pass: each line is decoded into FNames and checked,
// and becomes a 16-byte entry; nothing else is kept of it.
void TBackUp::checkFileList(QByteArray list)
{
    FNames.clear();
    FEntries.clear();
    auto reserveEntries = [&](const auto& text) {
        qsizetype lines = 0;
        forEachLine(text, [&](qsizetype, qsizetype) { ++lines; });
        FEntries.reserve(size_t(lines));
    };
    qint64 total = 0;
    qsizetype lineNo = 0;
    auto takeLine = [&](qsizetype start, qsizetype end) {
        ++lineNo;
        const QStringView line = QStringView(FNames).sliced(start, end - start);
        const qsizetype eq = line.indexOf(u'=');
        const QStringView sizeText = eq < 0 ? QStringView() : line.sliced(eq + 1);
        bool numeric = false;
        const qint64 size = sizeText.toLongLong(&numeric);
        if (!isDecimal(sizeText) || !numeric)
            corrupt(QStringLiteral("ファイル一覧の行「%1」").arg(shownName(line)));
        const QStringView name = line.first(eq);
        if (!isSafeName(name)) throw EBackUpError(txt::UnsafeName.arg(shownName(name)));
        if (size > LLONG_MAX - total) corrupt(QStringLiteral("ファイルの大きさ %1").arg(sizeText));
        total += size;
        TEntry entry;
        entry.start = quint32(start);
        entry.length = quint32(eq);
        entry.size = size;
        FEntries.push_back(entry);
    };

    if (const auto bom = byteOrderMark(list)) {
        QStringDecoder decoder(bom->first, QStringDecoder::Flag::Stateless);
        FNames = decoder.decode(QByteArrayView(list).sliced(bom->second));
        if (decoder.hasError()) corrupt(QStringLiteral("文字コードが正しくありません"));
        list = QByteArray();
        reserveEntries(FNames);
        forEachLine(FNames, takeLine);
    } else {
        // Line by line, so that no second copy of the whole text is made.
        reserveEntries(list);
        FNames.reserve(list.size());
        forEachLine(list, [&](qsizetype start, qsizetype end) {
            const qsizetype at = FNames.size();
            const QByteArrayView bytes = QByteArrayView(list).sliced(start, end - start);
            try {
                // ASCII is itself in CP932.
                if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }))
                    FNames += QLatin1StringView(bytes);
                else
                    FNames += Cp932::decodeStrict(bytes);
            } catch (const ECodecError& e) {
                corrupt(QStringLiteral("ファイル一覧の %1 行目: %2").arg(lineNo + 1).arg(e.message()));
            }
            takeLine(at, FNames.size());
        });
        list = QByteArray();
    }

    // A name listed twice (two files of one name from different folders):
    // the later file replaces the earlier one, so only the last is written.
    std::vector<quint32> byName(FEntries.size());
    std::iota(byName.begin(), byName.end(), 0u);
    std::sort(byName.begin(), byName.end(), [&](quint32 a, quint32 b) {
        const int c = entryName(FEntries[a]).compare(entryName(FEntries[b]));
        return c != 0 ? c < 0 : a < b;
    });
    for (size_t i = 0; i + 1 < byName.size(); ++i)
        if (entryName(FEntries[byName[i]]) == entryName(FEntries[byName[i + 1]])) FEntries[byName[i]].write = 0;
    FListTotal = total;
}

void TBackUp::checkImage()
{
    auto reader = openImage();
    ByteSource& in = reader->source();
    char length[8];
    readExactly(in, length, 8);
    const qint64 listSize = qFromLittleEndian<qint64>(length);
    if (listSize < 0 || listSize > MaxListText) corrupt(QStringLiteral("ファイル一覧の長さ %1").arg(listSize));
    QByteArray list(listSize, Qt::Uninitialized);
    readExactly(in, list.data(), listSize);
    checkFileList(std::move(list));

    // Every byte is checked now, so that no file is written from an image
    // that turns out to be short or damaged further on.
    const qint64 rest = FLoadCompress == cmNone ? FLoadFile->size() - FLoadOffset - 8 - listSize : drain(in);
    if (rest < FListTotal)
        corrupt(QStringLiteral("ファイルの大きさの合計 %1 バイトがデータの %2 バイトを超えています").arg(FListTotal).arg(rest));
    FLoadListSize = listSize;
}

bool TBackUp::WriteRestoreFiles()
{
    if (!QFileInfo(FRestoreDir).isDir()) {
        if (!confirmYesNoOnMainThread(txt::CreateRestoreFolder)) return false;
        if (FRestoreDir.isEmpty() || !QDir().mkpath(FRestoreDir)) return false;
    }
    FFileList.clear();
    auto reader = openImage();
    ByteSource& in = reader->source();
    NullSink skip;
    copyExactly(in, skip, 8 + FLoadListSize);

    // The files are written into a passing folder beside them, put on the
    // disk with one sync for all of them, and only then take their names:
    // a restore replaces no file with a half-written one, and a container of
    // many files does not wait for the disk once per file.
    const QDir dir(FRestoreDir);
    const QString passingName = QStringLiteral(".zk-restore-") + QUuid::createUuid().toString(QUuid::Id128);
    if (!dir.mkdir(passingName)) throw EBackUpError(txt::CannotWrite.arg(dir.filePath(passingName), QString()));
    const QDir passing(dir.filePath(passingName));
    const auto dropPassing = qScopeGuard([&] { QDir(passing).removeRecursively(); });
    bool replaceAgreed = !FCheckOverWrite;
    std::vector<std::pair<QString, QString>> moves;  // written file, target
    auto place = [&] {
        syncFolder(passing.path());
        for (const auto& [written, target] : moves)
            if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target).constData()) != 0)
                throw EBackUpError(txt::CannotWrite.arg(target, QString::fromLocal8Bit(std::strerror(errno))));
        syncFolder(dir.path());
    };
    for (const TEntry& entry : FEntries) {
        if (!entry.write) {
            copyExactly(in, skip, entry.size);
            continue;
        }
        const QString name = entryName(entry).toString();
        FFileList.append(name);
        const QString target = dir.filePath(name);
        if (!replaceAgreed && QFileInfo::exists(target)) {
            if (askOnMainThread(txt::OverWriteRestore, MsgType::Information, {MsgButton::Yes, MsgButton::No},
                                MsgButton::Yes) != MsgButton::Yes) {
                // What came before the question is restored; the rest is not.
                place();
                return false;
            }
            replaceAgreed = true;
        }
        const QString written = passing.filePath(QString::number(moves.size()));
        QFile file(written);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw EBackUpError(txt::CannotWrite.arg(target, file.errorString()));
        DeviceSink out(file, target);
        copyExactly(in, out, entry.size);
        if (!file.flush()) throw EBackUpError(txt::CannotWrite.arg(target, file.errorString()));
        file.close();
        moves.emplace_back(written, target);
    }
    place();
    return true;
}

bool TBackUp::RestoreExecue()
{
    FLoadFile.reset();
    FNames.clear();
    FEntries.clear();
    FFileInfoList.clear();
    FDiskInfoList.clear();
    FLoadListSize = 0;
    FListTotal = 0;
    FLoadId.clear();
    const auto release = qScopeGuard([this] {
        FLoadFile.reset();
        FNames = QString();
        FEntries = {};
    });
    if (!readVolumes()) return false;
    // The caller decides where the files go only once the whole container
    // has proved sound: nobody is asked to replace a book with a file that
    // turns out damaged.
    checkImage();
    if (FOnBeforeWriteRestore) {
        bool canContinue = true;
        FOnBeforeWriteRestore(FLoadId, FDataName, canContinue);
        if (!canContinue) return false;
    }
    return WriteRestoreFiles();
}
