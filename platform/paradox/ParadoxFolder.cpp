#include "ParadoxFolder.h"

#include "ParadoxTypes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

namespace zk::px {
namespace {

QString Native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// "Master" of "Master.DB".
QString BaseOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? fileName : fileName.left(dot);
}

QString ExtOf(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot + 1);
}

QStringList FilesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

}  // namespace

QString FindTableFile(const QString& folder, const QString& fileName)
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(fileName)).isFile()) return dir.filePath(fileName);
    for (const QString& name : FilesOf(folder))
        if (name.compare(fileName, Qt::CaseInsensitive) == 0) return dir.filePath(name);
    return {};
}

bool TableExists(const QString& folder, const QString& fileName)
{
    return !FindTableFile(folder, fileName).isEmpty();
}

QString FindFamilyFile(const QString& tablePath, const QString& ext)
{
    const QFileInfo info(tablePath);
    return FindTableFile(info.path(), BaseOf(info.fileName()) + QLatin1Char('.') + ext);
}

QStringList TableFamilyFiles(const QString& tablePath)
{
    const QFileInfo info(tablePath);
    const QString base = BaseOf(info.fileName());
    const QDir dir(info.path());
    QStringList out;
    for (const QString& name : FilesOf(info.path()))
        if (BaseOf(name).compare(base, Qt::CaseInsensitive) == 0 && name.contains(QLatin1Char('.')))
            out.append(dir.filePath(name));
    return out;
}

void DeleteTable(const QString& tablePath)
{
    for (const QString& file : TableFamilyFiles(tablePath))
        if (!QFile::remove(file) && QFileInfo::exists(file))
            throw EParadoxError(QStringLiteral("「%1」を削除できません。").arg(Native(file)));
}

void RenameTable(const QString& tablePath, const QString& newFileName)
{
    const QFileInfo info(tablePath);
    const QDir dir(info.path());
    const QString newBase = BaseOf(newFileName);
    if (!TableFamilyFiles(dir.filePath(newFileName)).isEmpty())
        throw EParadoxError(QStringLiteral("テーブル「%1」はすでにあります。").arg(Native(dir.filePath(newFileName))));
    const QStringList files = TableFamilyFiles(tablePath);
    if (FindTableFile(info.path(), info.fileName()).isEmpty())
        throw EParadoxError(QStringLiteral("テーブル「%1」がありません。").arg(Native(tablePath)));
    for (const QString& file : files) {
        const QString name = QFileInfo(file).fileName();
        // The table file takes the new name as given; the others keep their extension.
        const QString target = name.compare(info.fileName(), Qt::CaseInsensitive) == 0
                                   ? dir.filePath(newFileName)
                                   : dir.filePath(newBase + QLatin1Char('.') + ExtOf(name));
        if (!QFile::rename(file, target))
            throw EParadoxError(QStringLiteral("「%1」の名前を変更できません。").arg(Native(file)));
    }
}

TTableFamily ResolveFamily(const QString& tablePath)
{
    const QFileInfo info(tablePath);
    const QDir dir(info.path());
    const QString base = BaseOf(info.fileName());
    TTableFamily family;
    family.Table = FindTableFile(info.path(), info.fileName());
    if (family.Table.isEmpty()) family.Table = dir.filePath(info.fileName());
    family.Memo = FindFamilyFile(tablePath, QStringLiteral("MB"));
    if (family.Memo.isEmpty()) family.Memo = dir.filePath(base + QStringLiteral(".MB"));
    family.Index = FindFamilyFile(tablePath, QStringLiteral("PX"));
    if (family.Index.isEmpty()) family.Index = dir.filePath(base + QStringLiteral(".PX"));
    return family;
}

void RemoveStaleFamilyFiles(const TTableFamily& family, bool hasMemo, bool keyed)
{
    static const QRegularExpression secondary(QStringLiteral("^[XY][0-9A-Z]{2}$"),
                                              QRegularExpression::CaseInsensitiveOption);
    for (const QString& file : TableFamilyFiles(family.Table)) {
        const QString ext = ExtOf(QFileInfo(file).fileName());
        const bool stale = (!hasMemo && file == family.Memo) || (!keyed && file == family.Index) ||
                           secondary.match(ext).hasMatch();
        if (stale && !QFile::remove(file) && QFileInfo::exists(file))
            throw EParadoxError(QStringLiteral("「%1」を削除できません。").arg(Native(file)));
    }
}

}  // namespace zk::px
