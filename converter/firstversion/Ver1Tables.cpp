/*
 * Finds tables by listing the folder and comparing decoded names, because the bytes on disk may be
 * UTF-8 or CP932. Each listed entry keeps both forms: the decoded text for matching and messages,
 * the raw bytes for opening the file. TVer1Folder answers from its cache and goes to disk on a
 * miss, where a UTF-8 name is opened directly and another is read from a staged copy. The helpers
 * at the end turn cells into text, Currency or double, with NULL becoming empty or zero.
 */
#include "Ver1Tables.h"

#include "Cp932.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QSet>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

using zk::px::TParadoxTable;

namespace zk::ver1 {

namespace {

// A file name as the user would read it: UTF-8 when it is valid, else CP932.
QString Ver1DecodeName(const QByteArray& bytes)
{
    // Decoding puts U+FFFD in place of invalid bytes, so finding one means the name is not UTF-8.
    QString text = QString::fromUtf8(bytes);
    if (!text.contains(QChar::ReplacementCharacter)) return text;
    return zk::Cp932::decode(bytes);
}

struct Ver1Entry {
    QByteArray Bytes;
    QString Name;
};

QList<Ver1Entry> Ver1ListFolder(const QString& folder)
{
    QList<Ver1Entry> out;
    // readdir returns the names as plain bytes, which the CP932 case needs intact. A folder that
    // cannot be opened gives an empty list, so callers see its tables as missing.
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir) return out;
    while (dirent* e = readdir(dir)) {
        const QByteArray bytes(e->d_name);
        if (bytes == "." || bytes == "..") continue;
        out.append({bytes, Ver1DecodeName(bytes)});
    }
    closedir(dir);
    return out;
}

QByteArray Ver1JoinBytes(const QString& folder, const QByteArray& name)
{
    QByteArray path = QFile::encodeName(folder);
    if (!path.endsWith('/')) path += '/';
    return path + name;
}

QByteArray Ver1ReadRaw(const QByteArray& path, const QString& shown)
{
    // Opened by its bytes, since a CP932 name would not survive the trip through a QString and
    // back.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw zk::Exception(QStringLiteral("%1 を開けません。").arg(shown));
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            ::close(fd);
            throw zk::Exception(QStringLiteral("%1 を読めません。").arg(shown));
        }
        if (n == 0) break;
        bytes.append(buffer, qsizetype(n));
    }
    ::close(fd);
    return bytes;
}

// Cuts at the last dot only: "a.b.db" gives "a.b", and a name without a dot comes back whole.
QString Ver1BaseOf(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? name : name.left(dot);
}

}  // namespace

QStringList Ver1TableNames()
{
    return {QStringLiteral("支出分類名.db"), QStringLiteral("支出データ.db"), QStringLiteral("支出予算.db"),
            QStringLiteral("収入分類名.db"), QStringLiteral("収入データ.db"), QStringLiteral("収入予算.db"),
            QStringLiteral("献立.db"),       QStringLiteral("購入者.db"),     QStringLiteral("消費税率.db"),
            QStringLiteral("店名.db"),       QStringLiteral("品名.db")};
}

QString Ver1IniFileName()
{
    return QStringLiteral("Zumika.ini");
}

QByteArray FindVer1TableBytes(const QString& folder, const QString& fileName)
{
    for (const Ver1Entry& e : Ver1ListFolder(folder))
        if (e.Name.compare(fileName, Qt::CaseInsensitive) == 0) return e.Bytes;
    return {};
}

bool Ver1TableExists(const QString& folder, const QString& fileName)
{
    return !FindVer1TableBytes(folder, fileName).isEmpty();
}

QString FirstMissingVer1Table(const QString& folder)
{
    // One listing serves the checks for all the tables.
    const QList<Ver1Entry> entries = Ver1ListFolder(folder);
    for (const QString& table : Ver1TableNames()) {
        const bool found = std::any_of(entries.begin(), entries.end(), [&](const Ver1Entry& e) {
            return e.Name.compare(table, Qt::CaseInsensitive) == 0;
        });
        if (!found) return table;
    }
    return {};
}

TVer1Folder::TVer1Folder(QString folder) : FFolder(std::move(folder)) {}

TVer1Folder::~TVer1Folder() = default;

TParadoxTable TVer1Folder::Read(const QString& fileName)
{
    // The lower-case key lets "品名.DB" and "品名.db" share one entry. ReadFromDisk throws before the
    // insert, so a failed read is not remembered and the next call tries again.
    const QString key = fileName.toLower();
    auto it = FRead.constFind(key);
    if (it == FRead.constEnd()) it = FRead.insert(key, ReadFromDisk(fileName));
    return it.value();
}

void TVer1Folder::ReadAll()
{
    // The results are dropped here; the gain is a filled cache, so later reads of these tables no
    // longer depend on the disk.
    for (const QString& table : Ver1TableNames()) Read(table);
}

TParadoxTable TVer1Folder::ReadFromDisk(const QString& fileName)
{
    const QList<Ver1Entry> entries = Ver1ListFolder(FFolder);
    const Ver1Entry* table = nullptr;
    for (const Ver1Entry& e : entries)
        if (e.Name.compare(fileName, Qt::CaseInsensitive) == 0) table = &e;
    if (!table) throw zk::Exception(fileName + QStringLiteral(" がありません。"));
    // A name that reads as UTF-8 opens as it is.
    if (QString::fromUtf8(table->Bytes) == table->Name) return TParadoxTable::Read(QDir(FFolder).filePath(table->Name));

    // A CP932 name: the family (table and memo file) under UTF-8 names in
    // a private folder.
    if (!FStage) {
        // Created at the first CP932 name and shared by later ones. QTemporaryDir deletes the
        // folder with its contents when this object goes.
        FStage = std::make_unique<QTemporaryDir>();
        if (!FStage->isValid()) throw zk::Exception(QStringLiteral("作業フォルダを作れません。"));
    }
    const QString base = Ver1BaseOf(table->Name);
    QString staged;
    for (const Ver1Entry& e : entries) {
        if (Ver1BaseOf(e.Name).compare(base, Qt::CaseInsensitive) != 0) continue;
        // Lower-casing accepts .DB and .MB, and gives both copies a uniform extension.
        const QString suffix = e.Name.mid(base.size()).toLower();
        if (suffix != QLatin1String(".db") && suffix != QLatin1String(".mb")) continue;
        // The last three characters of the requested name are replaced, so it must end in a
        // three-character extension such as ".db". For "品名.db" the copies become "品名.db" and
        // "品名.mb" and remain a pair.
        const QString target = FStage->filePath(fileName.left(fileName.size() - 3) + suffix);
        QFile out(target);
        if (!out.open(QIODevice::WriteOnly) || out.write(Ver1ReadRaw(Ver1JoinBytes(FFolder, e.Bytes), e.Name)) < 0)
            throw zk::Exception(QStringLiteral("%1 を読めません。").arg(e.Name));
        out.close();
        if (suffix == QLatin1String(".db")) staged = target;
    }
    // Directory order is arbitrary, so the memo file may be copied after the table; reading has to
    // wait until the loop is through.
    return TParadoxTable::Read(staged);
}

QStringList GroupByField(const TParadoxTable& table, const QString& field)
{
    const int f = table.FieldByName(field);
    QSet<QString> seen;
    QStringList out;
    for (int r = 0; r < table.RowCount(); ++r) {
        const QString v = TextOf(table, r, f);
        if (!v.isEmpty() && !seen.contains(v)) {
            seen.insert(v);
            out.append(v);
        }
    }
    // QString's operator< compares code units, not a locale's collation, so the order is the same
    // on every system.
    std::sort(out.begin(), out.end());
    return out;
}

QString TextOf(const TParadoxTable& table, int row, int field)
{
    if (field < 0) return {};
    const QVariant v = table.Value(row, field);
    return v.isNull() ? QString() : v.toString();
}

zk::Currency AmountOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid()) return {};
    // The exact type is tested as well, because canConvert alone also accepts other types that
    // merely have a conversion.
    if (value.canConvert<zk::Currency>() && value.metaType() == QMetaType::fromType<zk::Currency>())
        return value.value<zk::Currency>();
    // Integers go through a 64-bit integer rather than a double, which stops being exact above
    // 2^53.
    switch (value.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UInt:
        return zk::Currency::fromInt(value.toLongLong());
    default:
        // Takes doubles and whatever else arrives; text that is not a number becomes 0.
        return zk::Currency::fromDouble(value.toDouble());
    }
}

double NumberOf(const QVariant& value)
{
    if (value.isNull() || !value.isValid()) return 0.0;
    if (value.metaType() == QMetaType::fromType<zk::Currency>()) return value.value<zk::Currency>().toDouble();
    return value.toDouble();
}

}  // namespace zk::ver1
