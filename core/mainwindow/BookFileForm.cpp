#include "BookFileForm.h"

#include <QFile>
#include <QtEndian>

namespace {

// The header page begins with the page header: page type (1 = header page),
// flags, checksum, generation, SCN and page number, 16 bytes in all; then
// the page size and the on-disk structure version, each 16 bits. Firebird
// sets the top bit of that version; InterBase never does.
constexpr int kPageTypeOffset = 0;
constexpr int kPageSizeOffset = 16;
constexpr int kOdsOffset = 18;
constexpr quint16 kFirebirdFlag = 0x8000;

}  // namespace

TBookFileForm BookFileFormOf(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return TBookFileForm::Missing;
    const QByteArray head = f.read(64);
    if (head.size() < 20) return TBookFileForm::NotDatabase;
    const auto* p = reinterpret_cast<const uchar*>(head.constData());
    if (p[kPageTypeOffset] != 1) return TBookFileForm::NotDatabase;
    const quint16 pageSize = qFromLittleEndian<quint16>(p + kPageSizeOffset);
    const quint16 ods = qFromLittleEndian<quint16>(p + kOdsOffset);
    // Page sizes are powers of two from 1 KiB; 64 KiB does not fit 16 bits
    // and is stored as 0 by InterBase.
    const bool sizeOk = pageSize == 0 || (pageSize >= 1024 && (pageSize & (pageSize - 1)) == 0);
    if (!sizeOk) return TBookFileForm::NotDatabase;
    const quint16 major = ods & ~kFirebirdFlag;
    if (major < 8 || major > 30) return TBookFileForm::NotDatabase;
    return (ods & kFirebirdFlag) ? TBookFileForm::Firebird : TBookFileForm::InterBase;
}

QString BookFileFormMessage(TBookFileForm form, const QString& path)
{
    switch (form) {
    case TBookFileForm::Firebird:
        return {};
    case TBookFileForm::Missing:
        return QStringLiteral("データファイルが見つかりません。\r\n") + path;
    case TBookFileForm::InterBase:
        return QStringLiteral("このファイルはInterBase形式のデータベースのため開けません。\r\n"
                              "ファイルには何も変更を加えていません。\r\n") +
               path;
    case TBookFileForm::NotDatabase:
        return QStringLiteral("このファイルはデータベースではありません。\r\n") + path;
    }
    return {};
}
