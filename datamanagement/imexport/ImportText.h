#pragma once
// Reading import files: the text of the file (a byte-order mark selects
// UTF-8 or UTF-16, otherwise CP932, never the locale), its records, the
// splitting of a record into fields, and the reading of amounts and dates.
#include "Currency.h"

#include <QByteArray>
#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zk::imexport {

// The file's bytes as text.
QString DecodeImportBytes(const QByteArray& bytes);

// One record of a file and the 1-based line it starts on.
struct TImportRecord {
    QString text;
    int line = 0;
    // Its quotes do not close: a quoted value open at the end of the file,
    // or one that runs over a line break and is not followed by a separator
    // or the end of its line. Such a record is its first line alone.
    bool malformed = false;
};
// The records of a text. A quote opens a quoted value only where a field
// starts (after a separator, a blank or the start of the record), and inside
// it two quotes stand for one; a quote anywhere else is a character of the
// value. A line break inside a quoted value belongs to the value, so the
// record goes on, but only when the value closes before a separator or the
// end of a line: a value that does not is a broken line, which fails alone,
// and the next record starts on the line after it. Without a quote
// character every line is a record.
std::vector<TImportRecord> SplitImportRecords(const QString& text, QChar delimiter, QChar quote);

// Splits one record at `delimiter`. A field that starts with `quote` runs
// to the next lone quote (two in a row stand for one; a missing closing
// quote takes the rest). Outside quotes a field ends at a blank or control
// character, and blanks around fields are skipped; with comma or period an
// empty field between separators is kept and a trailing separator adds an
// empty last field, while runs of tabs or blanks count as one separator.
// The quote character 0 means none.
QStringList SplitImportLine(const QString& line, QChar delimiter, QChar quote);

// An amount: thousands separators (when set) and the currency symbol
// removed ("*": a leading character that is not a sign or digit), then read
// with "." as decimal point. Nullopt when unreadable.
std::optional<zk::Currency> ParseImportAmount(QString text, QChar thousandSep, const QString& currencyStr);

// A date in the order of `format` ("yyyy/mm/dd", "yy/mm/dd", "mm/dd/yyyy",
// "mm/dd/yy"); any of "/", "-", "." between the parts. Invalid when unreadable.
QDate ParseImportDate(const QString& text, const QString& format);
// A date followed by an optional "hh:nn[:ss]".
QDateTime ParseImportDateTime(const QString& text, const QString& format);
// "True"/"False" in any case, or an integer (0 false, else true).
std::optional<bool> ParseImportBool(const QString& text);

}  // namespace zk::imexport
