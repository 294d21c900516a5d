#pragma once
// The document information of a PDF file as Qt writes it (/Title, /Creator
// as UTF-16 literal strings), read without any PDF tool; and the same read
// with poppler's pdfinfo when it is installed, to cross-check.
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

namespace zk::test {

// The value of an information entry ("Title", "Creator"); empty when absent.
inline QString PdfInfoEntry(const QString& file, const QString& key)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray data = f.readAll();
    const QByteArray tag = "/" + key.toLatin1() + " (";
    const qsizetype at = data.lastIndexOf(tag);
    if (at < 0) return {};
    QByteArray raw;
    for (qsizetype i = at + tag.size(); i < data.size(); ++i) {
        const char c = data[i];
        if (c == '\\' && i + 1 < data.size()) {
            raw.append(data[++i]);
            continue;
        }
        if (c == ')') break;
        raw.append(c);
    }
    if (raw.size() >= 2 && uchar(raw[0]) == 0xFE && uchar(raw[1]) == 0xFF) {
        QString s;
        for (qsizetype i = 2; i + 1 < raw.size(); i += 2) s.append(QChar(char16_t((uchar(raw[i]) << 8) | uchar(raw[i + 1]))));
        return s;
    }
    return QString::fromLatin1(raw);
}

// pdfinfo's line for the key, or a null string when pdfinfo is not installed.
inline QString PdfInfoToolEntry(const QString& file, const QString& key)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (tool.isEmpty()) return {};
    QProcess p;
    p.start(tool, {QStringLiteral("-enc"), QStringLiteral("UTF-8"), file});
    if (!p.waitForFinished(30000)) return {};
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
        if (line.startsWith(key + QLatin1Char(':'))) return line.mid(key.size() + 1).trimmed();
    return QStringLiteral("");
}

// Landscape when the first page's media box is wider than high.
inline bool PdfFirstPageLandscape(const QString& file, bool* found = nullptr)
{
    QFile f(file);
    if (found) *found = false;
    if (!f.open(QIODevice::ReadOnly)) return false;
    const QByteArray data = f.readAll();
    const qsizetype at = data.indexOf("/MediaBox [");
    if (at < 0) return false;
    const qsizetype end = data.indexOf(']', at);
    const QList<QByteArray> n = data.mid(at + 11, end - at - 11).simplified().split(' ');
    if (n.size() < 4) return false;
    if (found) *found = true;
    return n[2].toDouble() - n[0].toDouble() > n[3].toDouble() - n[1].toDouble();
}

}  // namespace zk::test
