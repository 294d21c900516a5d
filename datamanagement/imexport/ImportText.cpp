/*
 * Turns the raw bytes of an import file into text, cuts the text into records and the records into
 * fields, and reads single field texts as amounts, dates, times and truth values. The functions
 * keep nothing from one call to the next; data passes through them as arguments and results.
 * SplitImportRecords leaves the quotes in a record's text, because SplitImportLine needs them to
 * tell a quoted separator from a real one, so both must be given the same delimiter and quote for
 * one text. The readers report an unreadable value as nullopt or an invalid date, which leaves the
 * message to the caller.
 */
#include "ImportText.h"

#include "Cp932.h"

#include <QRegularExpression>
#include <QStringDecoder>

namespace zk::imexport {

QString DecodeImportBytes(const QByteArray& bytes)
{
    // The mark is cut off, or it would stay as the first character of the first field.
    if (bytes.startsWith("\xEF\xBB\xBF")) return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        QStringDecoder dec(bytes.startsWith("\xFF\xFE") ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    return zk::Cp932::decode(bytes);
}

namespace {

bool isLineBreak(QChar c) { return c == u'\r' || c == u'\n'; }

// The position after the line break at `i` (CR LF, CR or LF).
qsizetype afterLineBreak(const QChar* s, qsizetype n, qsizetype i)
{
    // CR LF has to count as one break: taken as two, it would add an empty record after each line
    // and push the line numbers up.
    if (s[i] == u'\r' && i + 1 < n && s[i + 1] == u'\n') return i + 2;
    return i + 1;
}

}  // namespace

// The outer loop makes one record per turn; the inner one walks to the line break that ends it and
// jumps over quoted values as a whole. An empty line gives an empty record, while a break at the
// very end of the text adds none.
std::vector<TImportRecord> SplitImportRecords(const QString& text, QChar delimiter, QChar quote)
{
    std::vector<TImportRecord> out;
    const QChar* s = text.constData();
    const qsizetype n = text.size();
    const bool quoting = !quote.isNull();
    int line = 1;
    qsizetype i = 0;
    while (i < n) {
        TImportRecord rec;
        // Taken before the scan, since `line` grows while a quoted value runs over breaks.
        rec.line = line;
        const qsizetype start = i;
        qsizetype j = i;
        bool fieldStart = true;
        while (j < n && !isLineBreak(s[j])) {
            const QChar c = s[j];
            if (quoting && fieldStart && c == quote) {
                // A quoted value: to the next lone quote.
                qsizetype k = j + 1;
                int breaks = 0;
                qsizetype firstBreak = -1;
                bool closed = false;
                while (k < n) {
                    if (s[k] == quote) {
                        // In "a""b" the pair in the middle is stepped over and the scan goes on at
                        // b; the last quote has no twin and closes the value.
                        if (k + 1 < n && s[k + 1] == quote) {
                            k += 2;
                            continue;
                        }
                        closed = true;
                        ++k;
                        break;
                    }
                    if (isLineBreak(s[k])) {
                        // Kept so that a value found broken can be cut back to the end of its
                        // first line.
                        if (firstBreak < 0) firstBreak = k;
                        ++breaks;
                        k = afterLineBreak(s, n, k);
                        continue;
                    }
                    ++k;
                }
                bool sound = closed;
                if (closed && breaks > 0) {
                    // Over a line break only up to a separator or a line's end:
                    // a quote that closes anywhere else belongs to a later line.
                    qsizetype m = k;
                    while (m < n && s[m] != delimiter && !isLineBreak(s[m]) && s[m].unicode() <= 32) ++m;
                    sound = m >= n || s[m] == delimiter || isLineBreak(s[m]);
                }
                if (!sound) {
                    rec.malformed = true;
                    // Without a break the open value already reaches the end of the text, so the
                    // record ends at n. Otherwise the scan falls back to the first break, and the
                    // lines it had swallowed are read again as records of their own.
                    j = breaks > 0 ? firstBreak : n;
                    break;
                }
                line += breaks;
                j = k;
                fieldStart = true;  // text after the closing quote starts the next field
                continue;
            }
            fieldStart = c == delimiter || c.unicode() <= 32;
            ++j;
        }
        rec.text = text.mid(start, j - start);
        out.push_back(std::move(rec));
        i = j < n ? afterLineBreak(s, n, j) : n;
        ++line;
    }
    return out;
}

// Each turn takes one field, quoted or bare, and then at most one separator. A blank ends a bare
// field even without a separator, so "a b,c" gives three fields; an empty line gives an empty
// list.
QStringList SplitImportLine(const QString& line, QChar delimiter, QChar quote)
{
    QStringList out;
    const QChar* s = line.constData();
    const qsizetype n = line.size();
    qsizetype i = 0;
    auto skipBlank = [&] {
        while (i < n && s[i].unicode() <= 32) ++i;
    };
    skipBlank();
    while (i < n) {
        QString f;
        if (!quote.isNull() && s[i] == quote) {
            // Whole runs of the value are taken at once; a doubled quote
            // ends a run with one quote.
            qsizetype start = ++i;
            while (i < n) {
                if (s[i] == quote) {
                    if (i + 1 < n && s[i + 1] == quote) {
                        // The run includes the first quote of the pair and the next run starts
                        // after the second: "a""b" is put together from a" and b.
                        f.append(QStringView(s + start, i + 1 - start));
                        i += 2;
                        start = i;
                        continue;
                    }
                    break;
                }
                ++i;
            }
            f.append(QStringView(s + start, i - start));
            if (i < n) ++i;  // the closing quote
        } else {
            const qsizetype start = i;
            while (i < n && s[i].unicode() > 32 && s[i] != delimiter) ++i;
            f = QString(s + start, i - start);
        }
        out << f;
        skipBlank();
        // A tab or blank as delimiter never gets this far, as skipBlank has already passed it;
        // that is why a run of them counts as one.
        if (i < n && s[i] == delimiter) {
            ++i;
            skipBlank();
            // "a,," gives a, an empty field from the next turn, and the empty last field added
            // here.
            if (i >= n && delimiter.unicode() > 32) out << QString();
        }
    }
    return out;
}

// The order matters: separators and symbol go first, then the blanks they leave behind. With ','
// and "\" chosen, "\2,500" becomes "\2500" and then "2500".
std::optional<zk::Currency> ParseImportAmount(QString text, QChar thousandSep, const QString& currencyStr)
{
    if (!thousandSep.isNull()) text.remove(thousandSep);
    if (currencyStr == u"\\" || currencyStr == u"$") {
        // Removed wherever it stands, so "-\500" leaves "-500".
        text.remove(currencyStr);
        if (currencyStr == u"\\") text.remove(QChar(0xA5));  // the yen sign as some files write it
    } else if (currencyStr == u"*") {
        const QString t = text.trimmed();
        if (!t.isEmpty() && t[0] != u'+' && t[0] != u'-' && !t[0].isDigit()) text = t.mid(1);
    }
    text = text.trimmed();
    if (text.contains(u',')) return std::nullopt;  // grouping only when a thousands separator is chosen
    return zk::Currency::tryParse(text);
}

namespace {

bool parseDateParts(const QString& text, const QString& format, QDate& out)
{
    static const QRegularExpression sep(QStringLiteral("[/\\-. ]"));
    const QStringList parts = text.trimmed().split(sep, Qt::SkipEmptyParts);
    if (parts.size() != 3) return false;
    const QString f = format.toLower();
    const int yPos = int(f.indexOf(u'y')), mPos = int(f.indexOf(u'm')), dPos = int(f.indexOf(u'd'));
    // order of the three parts as the format writes them
    std::vector<std::pair<int, char>> order{{yPos, 'y'}, {mPos, 'm'}, {dPos, 'd'}};
    // Sorting by position tells which part is which: "mm/dd/yyyy" finds m at 0, d at 3 and y at 6,
    // so the parts are read as month, day, year.
    std::sort(order.begin(), order.end());
    int y = 0, m = 0, d = 0;
    for (int k = 0; k < 3; ++k) {
        bool ok = false;
        const int v = parts[k].toInt(&ok);
        if (!ok) return false;
        if (order[size_t(k)].second == 'y') {
            y = v;
            // Two-digit years run from 1950 to 2049: 49 becomes 2049 and 50 becomes 1950.
            if (parts[k].size() <= 2) y += (v < 50 ? 2000 : 1900);
        } else if (order[size_t(k)].second == 'm') {
            m = v;
        } else {
            d = v;
        }
    }
    out = QDate(y, m, d);
    // QDate refuses days the calendar lacks, such as month 13 or 30 February.
    return out.isValid();
}

}  // namespace

QDate ParseImportDate(const QString& text, const QString& format)
{
    QDate d;
    return parseDateParts(text, format, d) ? d : QDate();
}

// The first blank divides date from time, so the date's own parts cannot be separated by blanks
// here. A date alone means midnight.
QDateTime ParseImportDateTime(const QString& text, const QString& format)
{
    const QString t = text.trimmed();
    const int blank = int(t.indexOf(u' '));
    const QDate d = ParseImportDate(blank < 0 ? t : t.left(blank), format);
    if (!d.isValid()) return {};
    if (blank < 0) return QDateTime(d, QTime(0, 0));
    const QString timeText = t.mid(blank + 1).trimmed();
    QTime tm = QTime::fromString(timeText, QStringLiteral("H:mm:ss"));
    if (!tm.isValid()) tm = QTime::fromString(timeText, QStringLiteral("H:mm"));
    // An unreadable time makes the whole value invalid instead of passing as midnight.
    if (!tm.isValid()) return {};
    return QDateTime(d, tm);
}

// Empty text is neither word nor integer and gives nullopt, so the caller can tell it from false.
std::optional<bool> ParseImportBool(const QString& text)
{
    const QString t = text.trimmed();
    if (t.compare(u"true", Qt::CaseInsensitive) == 0) return true;
    if (t.compare(u"false", Qt::CaseInsensitive) == 0) return false;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (ok) return v != 0;
    return std::nullopt;
}

}  // namespace zk::imexport
