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
    bool openQuote = false;  // a quoted value still open at the end of the file
};
// The records of a text, one per line. With `quote` set, a line break
// inside a quoted value belongs to the value and the record goes on.
std::vector<TImportRecord> SplitImportRecords(const QString& text, QChar quote);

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
