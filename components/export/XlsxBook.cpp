/*
 * Keeps a workbook as plain data and turns it into an .xlsx file with libxlsxwriter. Sheet edits
 * land in a map sorted by row and column; a cell is made on first use with its column's style, and
 * later steps change that style in place. Typed text passes through ReadTyped, which decides
 * between a value and plain text, and ShownText gives the text that column fitting measures. Save
 * reads the model without changing it: for each sheet it writes columns, then merged ranges, then
 * cells, because each later step overrides the one before. The file is built in a temporary
 * directory, so a failed export leaves the user's file untouched until the final copy.
 */
#include "XlsxBook.h"

#include "ExportFile.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTime>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>

namespace zk::xlsx {

namespace {

constexpr int TextFormatIndex = 49;  // the built-in "@" format
// SetValue gives these to dates and times in General cells. Without them a sheet shows the bare
// day number, such as 45383 for 2024/04/01.
const QString DateFormat = QStringLiteral("yyyy/mm/dd");
const QString DateTimeFormat = QStringLiteral("yyyy/mm/dd hh:mm:ss");
const QString TimeFormat = QStringLiteral("hh:mm:ss");

QString InvalidSheetCharacters()
{
    return QStringLiteral("[]:*?/\\");
}

// Half-width katakana (from 0xFF61) fall between the ranges and count as narrow. The open end from
// 0x1F300 takes in emoji and the rarer ideographs of the higher planes.
bool IsWide(char32_t c)
{
    return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) || (c >= 0xAC00 && c <= 0xD7A3)
           || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60)
           || (c >= 0xFFE0 && c <= 0xFFE6) || c >= 0x1F300;
}

// Goes through UCS-4 so that a surrogate pair counts as one character, not two. "売上A" gives 2 + 2
// + 1 = 5.
double TextWidth(const QString& text)
{
    double w = 0;
    for (char32_t c : text.toUcs4()) w += IsWide(c) ? 2 : 1;
    return w;
}

// Decimals of the first section of a number format ("#,##0.00;..." gives 2).
int FormatDecimals(const QString& format)
{
    const QString first = format.section(u';', 0, 0);
    const qsizetype dot = first.indexOf(u'.');
    if (dot < 0) return 0;
    int n = 0;
    // Stops at the first character that is not a digit place, so "0.00%" gives 2.
    for (qsizetype i = dot + 1; i < first.size() && (first[i] == u'0' || first[i] == u'#'); ++i) ++n;
    return n;
}

QString NumberText(double value, const QString& format)
{
    // General shows up to 11 significant digits and drops trailing zeros, so it has no fixed
    // number of decimals to read from the format.
    if (format.isEmpty() || format == u"General") return QString::number(value, 'g', 11);
    const int decimals = FormatDecimals(format);
    const bool percent = format.section(u';', 0, 0).contains(u'%');
    const bool thousands = format.contains(u',');
    const double v = percent ? value * 100 : value;
    // Formats the absolute value and adds the sign last. With the sign in place, "-123456" would
    // be grouped as "-,123,456".
    QString s = QString::number(std::fabs(v), 'f', decimals);
    if (thousands) {
        const qsizetype dot = s.indexOf(u'.');
        // Walks left from the decimal point, or from the end, in steps of three. "1234567.50" has
        // its point at 7, so commas go in at 4 and then 1, giving "1,234,567.50". Stopping at 0
        // keeps "123" from becoming ",123".
        for (qsizetype i = (dot < 0 ? s.size() : dot) - 3; i > 0; i -= 3) s.insert(i, u',');
    }
    if (v < 0) s.prepend(u'-');
    if (percent) s += u'%';
    return s;
}

// The mask comes first, so a black that carries an alpha byte (0xFF000000) is also caught by the
// test for 0.
lxw_color_t LxwColor(quint32 rgb)
{
    rgb &= 0xFFFFFF;
    return rgb == 0 ? lxw_color_t(LXW_COLOR_BLACK) : lxw_color_t(rgb);  // 0 means "unset" to the writer
}

// Builds the text by which FormatCache tells styles apart. An unset colour gives an empty part
// while black gives "0", so the two stay different. A field added to TCellStyle must be added here
// too, or styles differing only in that field would share one format.
QString StyleKey(const TCellStyle& s)
{
    auto border = [](const TBorder& b) { return QStringLiteral("%1.%2").arg(int(b.Style)).arg(b.Rgb, 0, 16); };
    return QStringList{s.NumFormat, QString::number(s.Bold), s.FontRgb ? QString::number(*s.FontRgb, 16) : QString(),
                       s.FillRgb ? QString::number(*s.FillRgb, 16) : QString(), QString::number(int(s.Align)),
                       QString::number(s.Indent), border(s.Left), border(s.Top), border(s.Right), border(s.Bottom)}
        .join(QChar(0x1F));
}

// The styles of one file: each distinct cell style becomes one format.
class FormatCache {
public:
    FormatCache(lxw_workbook* wb, double fontSize) : m_wb(wb), m_fontSize(fontSize) {}
    // Returns the format for a style, making it on first request. The workbook owns the formats
    // and frees them in workbook_close, so a returned pointer must not be used after that.
    lxw_format* Get(const TCellStyle& s)
    {
        const QString key = StyleKey(s);
        auto it = m_formats.constFind(key);
        if (it != m_formats.constEnd()) return it.value();
        lxw_format* f = workbook_add_format(m_wb);
        format_set_font_size(f, m_fontSize);
        // Text is set by its built-in number, other formats by their string. An empty format sets
        // nothing and stays General.
        if (s.NumFormat == TextFormat)
            format_set_num_format_index(f, TextFormatIndex);
        else if (!s.NumFormat.isEmpty())
            format_set_num_format(f, s.NumFormat.toUtf8().constData());
        if (s.Bold) format_set_bold(f);
        if (s.FontRgb) format_set_font_color(f, LxwColor(*s.FontRgb));
        if (s.FillRgb) {
            format_set_pattern(f, LXW_PATTERN_SOLID);
            format_set_bg_color(f, LxwColor(*s.FillRgb));
        }
        switch (s.Align) {
        case THAlign::General: break;
        case THAlign::Left: format_set_align(f, LXW_ALIGN_LEFT); break;
        case THAlign::Center: format_set_align(f, LXW_ALIGN_CENTER); break;
        case THAlign::Right: format_set_align(f, LXW_ALIGN_RIGHT); break;
        }
        // The cap comes before the narrowing to 8 bits; without it an indent of 256 would wrap to
        // 0.
        if (s.Indent > 0) format_set_indent(f, uint8_t(std::min(s.Indent, 250)));
        auto side = [f](const TBorder& b, void (*setStyle)(lxw_format*, uint8_t),
                        void (*setColor)(lxw_format*, lxw_color_t)) {
            if (b.Style == TBorderStyle::None) return;
            // The enum value is passed on as the library's own border number, so the order of
            // TBorderStyle must not change.
            setStyle(f, uint8_t(b.Style));
            setColor(f, LxwColor(b.Rgb));
        };
        side(s.Left, format_set_left, format_set_left_color);
        side(s.Top, format_set_top, format_set_top_color);
        side(s.Right, format_set_right, format_set_right_color);
        side(s.Bottom, format_set_bottom, format_set_bottom_color);
        m_formats.insert(key, f);
        return f;
    }

private:
    lxw_workbook* m_wb;
    double m_fontSize;
    QHash<QString, lxw_format*> m_formats;
};

// An invalid date leaves year, month and day at 0, which the library takes as a time without a
// date: 12:00 becomes 0.5 of a day. An invalid time leaves midnight.
lxw_datetime LxwDateTime(const QDate& d, const QTime& t)
{
    lxw_datetime v{};
    if (d.isValid()) {
        v.year = d.year();
        v.month = d.month();
        v.day = d.day();
    }
    if (t.isValid()) {
        v.hour = t.hour();
        v.min = t.minute();
        // Seconds carry the milliseconds as a fraction: 30 s and 250 ms give 30.25.
        v.sec = t.second() + t.msec() / 1000.0;
    }
    return v;
}

lxw_error WriteCell(lxw_worksheet* ws, int row, int col, const TCell& cell, lxw_format* f)
{
    const QVariant& v = cell.Value;
    const lxw_row_t r = lxw_row_t(row);
    const lxw_col_t c = lxw_col_t(col);
    // A blank is still written with its format, so that borders and fills of empty cells reach the
    // file.
    if (!v.isValid() || v.isNull()) return worksheet_write_blank(ws, r, c, f);
    switch (v.typeId()) {
    case QMetaType::QString: {
        // The library returns an error for longer text, and Save gives up at the first error, so
        // the text is cut here.
        const QString s = v.toString().left(MaxTextLength);
        if (s.isEmpty()) return worksheet_write_blank(ws, r, c, f);
        return worksheet_write_string(ws, r, c, s.toUtf8().constData(), f);
    }
    case QMetaType::Bool: return worksheet_write_boolean(ws, r, c, v.toBool(), f);
    // Numbers of all these types go out as double, so whole numbers beyond 2^53 can lose their
    // last digits.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float: return worksheet_write_number(ws, r, c, v.toDouble(), f);
    case QMetaType::QDate: {
        lxw_datetime dt = LxwDateTime(v.toDate(), QTime());
        return worksheet_write_datetime(ws, r, c, &dt, f);
    }
    case QMetaType::QDateTime: {
        const QDateTime t = v.toDateTime();
        lxw_datetime dt = LxwDateTime(t.date(), t.time());
        return worksheet_write_datetime(ws, r, c, &dt, f);
    }
    case QMetaType::QTime: {
        lxw_datetime dt = LxwDateTime(QDate(), v.toTime());
        return worksheet_write_datetime(ws, r, c, &dt, f);
    }
    default:
        // Currency is not a built-in Qt type and has no constant to use as a case label, so it is
        // recognised here by its meta type.
        if (v.metaType() == QMetaType::fromType<zk::Currency>())
            // Money leaves its exact form only here, for the cell's number.
            return worksheet_write_number(ws, r, c, v.value<zk::Currency>().toDouble(), f);
        return worksheet_write_string(ws, r, c, v.toString().left(MaxTextLength).toUtf8().constData(), f);
    }
}

}  // namespace

// Returns a reference into this style, so callers can assign to the side they name.
TBorder& TCellStyle::Side(TSide side)
{
    switch (side) {
    case TSide::Left: return Left;
    case TSide::Top: return Top;
    case TSide::Right: return Right;
    case TSide::Bottom: return Bottom;
    }
    return Bottom;
}

// ---------------------------------------------------------------- typing

std::optional<TTypedValue> ReadTyped(const QString& text)
{
    // Commas are accepted only in exact groups of three: "1,500" is a number, "1,50" stays text.
    // The whole part and the decimals are both optional, so ".5" and "5" match, but so do "" and
    // "-"; the length test below turns those away.
    static const QRegularExpression number(QStringLiteral("^([+-]?)(\\d{1,3}(?:,\\d{3})+|\\d+)?(?:\\.(\\d+))?(%?)$"));
    // The back reference demands the same separator twice, so "2024/04-01" stays text. The time is
    // optional, and so are its seconds.
    static const QRegularExpression date(
        QStringLiteral("^(\\d{4})([/-])(\\d{1,2})\\2(\\d{1,2})(?: (\\d{1,2}):(\\d{2})(?::(\\d{2}))?)?$"));

    if (const auto m = number.match(text); m.hasMatch() && (m.capturedLength(2) > 0 || m.capturedLength(3) > 0)) {
        const bool grouped = m.captured(2).contains(u',');
        const int decimals = int(m.capturedLength(3));
        const bool percent = m.capturedLength(4) > 0;
        QString plain = text;
        plain.remove(u',').remove(u'%');
        TTypedValue out;
        // Stores the fraction and keeps the typed decimals in the format: "12.5%" becomes 0.125
        // with "0.0%", and "12%" becomes 0.12 with "0%".
        if (percent) {
            out.Value = plain.toDouble() / 100.0;
            out.NumFormat = decimals > 0 ? QStringLiteral("0.%1%").arg(QString(decimals, u'0')) : QStringLiteral("0%");
            return out;
        }
        // Currency is tried first because it keeps the decimal digits exactly. A number with more
        // decimals than it holds, or one tryParse refuses, falls through to double.
        if (decimals <= zk::Currency::Decimals) {
            if (const auto c = zk::Currency::tryParse(plain)) out.Value = QVariant::fromValue(*c);
        }
        if (!out.Value.isValid()) out.Value = plain.toDouble();
        // Only grouped input implies a format: "1,500.25" gives "#,##0.00", while "1500.25" leaves
        // it empty and so General.
        if (grouped)
            out.NumFormat = decimals > 0 ? QStringLiteral("#,##0.%1").arg(QString(decimals, u'0')) : QStringLiteral("#,##0");
        return out;
    }
    if (const auto m = date.match(text); m.hasMatch()) {
        const QDate d(m.captured(1).toInt(), m.captured(3).toInt(), m.captured(4).toInt());
        // The pattern checks digits only, so a date such as 2024/02/30 gets this far and is then
        // left as text.
        if (!d.isValid()) return std::nullopt;
        if (m.capturedLength(5) == 0) return TTypedValue{d, QStringLiteral("yyyy/m/d")};
        // Missing seconds are captured as empty text, which toInt turns into 0. An hour such as 25
        // makes the time invalid, and the whole text stays text.
        const QTime t(m.captured(5).toInt(), m.captured(6).toInt(), m.captured(7).toInt());
        if (!t.isValid()) return std::nullopt;
        return TTypedValue{QDateTime(d, t), QStringLiteral("yyyy/m/d h:mm")};
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- sheet

TCell& TSheet::Cell(int row, int col)
{
    // Checked before the map is touched, so a refused position leaves no cell behind. The message
    // counts from 1, as a user does.
    if (row < 0 || row >= MaxRows || col < 0 || col >= MaxCols)
        throw ESpreadsheetError(QStringLiteral("シートに収まりません（%1 行 %2 列）。").arg(row + 1).arg(col + 1));
    auto [it, made] = m_cells.try_emplace(std::make_pair(row, col));
    // The column style is copied once, when the cell is made. An existing cell is returned as it
    // is, and its reference stays good while other cells are added, since a std::map does not move
    // its entries.
    if (made) {
        auto cs = m_columnStyles.find(col);
        if (cs != m_columnStyles.end()) it->second.Style = cs->second;
    }
    return it->second;
}

// Unlike Cell, this makes nothing and does not throw: a position outside the sheet is simply not
// found.
const TCell* TSheet::FindCell(int row, int col) const
{
    auto it = m_cells.find(std::make_pair(row, col));
    return it == m_cells.end() ? nullptr : &it->second;
}

std::optional<TRange> TSheet::UsedRange() const
{
    if (m_cells.empty()) return std::nullopt;
    // Keys are sorted by row first, so the first and last give the rows at once, but columns need
    // the full pass. Cells (0,3) and (2,1) start as columns 3 to 3 and end as 1 to 3.
    TRange r{m_cells.begin()->first.first, m_cells.begin()->first.second, m_cells.rbegin()->first.first,
             m_cells.begin()->first.second};
    for (const auto& [pos, cell] : m_cells) {
        r.Col1 = std::min(r.Col1, pos.second);
        r.Col2 = std::max(r.Col2, pos.second);
    }
    return r;
}

void TSheet::SetValue(int row, int col, const QVariant& value)
{
    TCell& cell = Cell(row, col);
    cell.Value = value;
    // A format already there wins, whether it came from the cell or from its column.
    if (!cell.Style.NumFormat.isEmpty()) return;
    switch (value.typeId()) {
    case QMetaType::QDate: cell.Style.NumFormat = DateFormat; break;
    case QMetaType::QDateTime: cell.Style.NumFormat = DateTimeFormat; break;
    case QMetaType::QTime: cell.Style.NumFormat = TimeFormat; break;
    default: break;
    }
}

void TSheet::SetTyped(int row, int col, const QString& text)
{
    TCell& cell = Cell(row, col);
    // In a text cell "00123" keeps its zeros; elsewhere it would become the number 123.
    if (cell.Style.NumFormat != TextFormat) {
        if (auto typed = ReadTyped(text)) {
            cell.Value = typed->Value;
            // Only a General cell takes the implied format. "12.5%" typed into a "0.00" cell
            // stores 0.125 and keeps "0.00".
            if (cell.Style.NumFormat.isEmpty()) cell.Style.NumFormat = typed->NumFormat;
            return;
        }
    }
    // Empty text clears the value but leaves the style.
    cell.Value = text.isEmpty() ? QVariant() : QVariant(text);
}

void TSheet::SetColumnNumFormat(int col, const QString& format)
{
    // The entry made here also reaches Save as the format of the whole column, so cells that were
    // never made get it too.
    m_columnStyles[col].NumFormat = format;
    for (auto& [pos, cell] : m_cells)
        if (pos.second == col) cell.Style.NumFormat = format;
}

void TSheet::SetBorder(int row, int col, TSide side, TBorder border)
{
    Cell(row, col).Style.Side(side) = border;
    int nr = row, nc = col;
    TSide facing = side;
    switch (side) {
    case TSide::Left: nc = col - 1; facing = TSide::Right; break;
    case TSide::Right: nc = col + 1; facing = TSide::Left; break;
    case TSide::Top: nr = row - 1; facing = TSide::Bottom; break;
    case TSide::Bottom: nr = row + 1; facing = TSide::Top; break;
    }
    // Looks the neighbour up instead of calling Cell, so no extra cells appear around a range, and
    // a neighbour at row or column -1 is just not found instead of throwing.
    auto it = m_cells.find(std::make_pair(nr, nc));
    if (it != m_cells.end()) it->second.Style.Side(facing) = border;
}

// Left and right edges run down the rows, top and bottom edges along the columns. Cells are made
// as needed, and existing neighbours outside the range get the matching line through SetBorder.
void TSheet::SetEdge(const TRange& r, TSide side, TBorder border)
{
    switch (side) {
    case TSide::Left:
    case TSide::Right:
        for (int row = r.Row1; row <= r.Row2; ++row) SetBorder(row, side == TSide::Left ? r.Col1 : r.Col2, side, border);
        break;
    case TSide::Top:
    case TSide::Bottom:
        for (int col = r.Col1; col <= r.Col2; ++col) SetBorder(side == TSide::Top ? r.Row1 : r.Row2, col, side, border);
        break;
    }
}

void TSheet::SetInsideVertical(const TRange& r, TBorder border)
{
    // Stops before the last column, so the outer right edge is left alone and a range one column
    // wide gets no lines.
    for (int row = r.Row1; row <= r.Row2; ++row)
        for (int col = r.Col1; col < r.Col2; ++col) SetBorder(row, col, TSide::Right, border);
}

void TSheet::SetInsideHorizontal(const TRange& r, TBorder border)
{
    // Stops before the last row, for the same reason as the vertical lines.
    for (int row = r.Row1; row < r.Row2; ++row)
        for (int col = r.Col1; col <= r.Col2; ++col) SetBorder(row, col, TSide::Bottom, border);
}

QString TSheet::ShownText(const TCell& cell)
{
    const QVariant& v = cell.Value;
    if (!v.isValid() || v.isNull()) return QString();
    const QString& fmt = cell.Style.NumFormat;
    switch (v.typeId()) {
    case QMetaType::QString: return v.toString();
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    // Dates and times have one fixed form here whatever the cell's format says; the result is an
    // estimate of what the sheet will show.
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<zk::Currency>()) {
        const zk::Currency c = v.value<zk::Currency>();
        if (fmt.isEmpty() || fmt == TextFormat) return c.toString();
        // A percentage must be multiplied by 100 for display, which NumberText does; the call
        // below passes on only decimals and grouping.
        if (fmt.section(u';', 0, 0).contains(u'%')) return NumberText(c.toDouble(), fmt);
        return c.format(std::min(FormatDecimals(fmt), zk::Currency::Decimals), fmt.contains(u','));
    }
    bool ok = false;
    const double d = v.toDouble(&ok);
    // Text format is handed on as General, since "@" has no digit places and would round 1.5 to no
    // decimals. A value that does not convert to a number shows its plain string.
    return ok ? NumberText(d, fmt == TextFormat ? QString() : fmt) : v.toString();
}

void TSheet::AutoFitColumns(int col1, int col2, double fontSize)
{
    std::map<int, double> widest;
    for (const auto& [pos, cell] : m_cells) {
        if (pos.second < col1 || pos.second > col2) continue;
        const QString shown = ShownText(cell);
        if (shown.isEmpty()) continue;
        // Bold is reckoned a tenth wider and each indent step as two characters.
        double w = TextWidth(shown) * (cell.Style.Bold ? 1.1 : 1.0) + 2.0 * cell.Style.Indent;
        widest[pos.second] = std::max(widest[pos.second], w);
    }
    // One character of padding is added, and 255 is the widest column a sheet allows. A bold
    // "売上金額" at 11 points gives 8 * 1.1 + 1 = 9.8. Columns without text are absent from the map
    // and so keep their width.
    for (const auto& [col, chars] : widest) m_widths[col] = std::min(255.0, chars * fontSize / 11.0 + 1.0);
}

// ---------------------------------------------------------------- workbook

QString TWorkbook::ValidSheetName(const QString& name)
{
    QString s = name;
    for (QChar c : InvalidSheetCharacters()) s.replace(c, u'_');
    while (s.startsWith(u'\'')) s.remove(0, 1);
    while (s.endsWith(u'\'')) s.chop(1);
    // The cut can leave an apostrophe as the new last character, so the end is stripped once more
    // afterwards.
    s = s.left(31);
    while (s.endsWith(u'\'')) s.chop(1);
    return s.isEmpty() ? QStringLiteral("Sheet") : s;
}

QString TWorkbook::UniqueSheetName(const QString& name) const
{
    const QString base = ValidSheetName(name);
    if (!FindSheet(base)) return base;
    for (int n = 1;; ++n) {
        const QString suffix = QStringLiteral("_%1").arg(n);
        // The base is shortened to make room for the suffix within 31 characters: a full-length
        // name keeps 29 of them before "_1" and 28 before "_10".
        const QString candidate = base.left(31 - suffix.size()) + suffix;
        if (!FindSheet(candidate)) return candidate;
    }
}

TSheet& TWorkbook::AddSheet(const QString& name)
{
    // Sheets are held by pointer, so references handed out earlier stay good when the vector
    // grows.
    m_sheets.push_back(std::make_unique<TSheet>(UniqueSheetName(name)));
    return *m_sheets.back();
}

TSheet* TWorkbook::FindSheet(const QString& name) const
{
    for (const auto& s : m_sheets)
        if (s->Name().compare(name, Qt::CaseInsensitive) == 0) return s.get();
    return nullptr;
}

// Compares addresses, not names; -1 means the sheet is not in this book.
int TWorkbook::IndexOf(const TSheet* sheet) const
{
    for (size_t i = 0; i < m_sheets.size(); ++i)
        if (m_sheets[i].get() == sheet) return int(i);
    return -1;
}

// Destroys the sheet, so pointers and references to it end here. A sheet that is not in the book,
// or null, changes nothing.
void TWorkbook::RemoveSheet(const TSheet* sheet)
{
    const int i = IndexOf(sheet);
    if (i < 0) return;
    m_sheets.erase(m_sheets.begin() + i);
    if (m_active >= SheetCount()) m_active = std::max(0, SheetCount() - 1);
}

void TWorkbook::Save(const QString& fileName) const
{
    // The directory and its contents are removed when this object goes out of scope, on a throw as
    // well.
    QTemporaryDir tmp;
    if (!tmp.isValid()) throw EExportFileError(zk::exportfile::CannotWriteMessage(fileName, tmp.errorString()));
    const QByteArray tmpDir = QFile::encodeName(tmp.path());
    const QString tmpFile = tmp.filePath(QStringLiteral("book.xlsx"));
    std::vector<char> tmpDirBuffer(tmpDir.begin(), tmpDir.end());
    tmpDirBuffer.push_back('\0');
    lxw_workbook_options options{};
    // Puts the library's own working files in the same directory, so they are removed with it.
    options.tmpdir = tmpDirBuffer.data();
    lxw_workbook* wb = workbook_new_opt(QFile::encodeName(tmpFile).constData(), &options);
    // Always throws, and names the user's file, not the temporary one.
    auto fail = [&](lxw_error err) {
        throw EExportFileError(zk::exportfile::CannotWriteMessage(fileName, QString::fromUtf8(lxw_strerror(err))));
    };
    if (!wb) fail(LXW_ERROR_MEMORY_MALLOC_FAILED);

    lxw_error err = LXW_NO_ERROR;
    try {
        FormatCache formats(wb, m_fontSize);
        for (size_t i = 0; i < m_sheets.size() && err == LXW_NO_ERROR; ++i) {
            const TSheet& sheet = *m_sheets[i];
            lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.Name().toUtf8().constData());
            // The library returns null without a reason, so one error stands for them all. A name
            // can still clash here, because TSheet::SetName does not check it.
            if (!ws) {
                err = LXW_ERROR_SHEETNAME_ALREADY_USED;
                break;
            }
            if (int(i) == m_active) worksheet_activate(ws);

            // worksheet_set_column sets width and format together, and a second call for a column
            // replaces the first. Both are therefore gathered before the call: a column with only
            // a style gets the default width, one with only a width gets no format.
            std::map<int, std::pair<double, lxw_format*>> columns;
            for (const auto& [col, style] : sheet.ColumnStyles()) columns[col] = {LXW_DEF_COL_WIDTH, formats.Get(style)};
            for (const auto& [col, width] : sheet.ColumnWidths()) {
                auto it = columns.find(col);
                if (it == columns.end())
                    columns[col] = {width, nullptr};
                else
                    it->second.first = width;
            }
            for (const auto& [col, opt] : columns)
                if ((err = worksheet_set_column(ws, lxw_col_t(col), lxw_col_t(col), opt.first, opt.second)) != LXW_NO_ERROR)
                    break;

            for (const TRange& m : sheet.Merges()) {
                // The top-left cell's style serves the whole merged area, or a default style when
                // that cell was never made.
                const TCell* first = sheet.FindCell(m.Row1, m.Col1);
                lxw_format* f = formats.Get(first ? first->Style : TCellStyle());
                // Fills the range with empty cells in that format, which is why the real cells
                // must follow. The library refuses a range of a single cell, and that error ends
                // the save.
                if ((err = worksheet_merge_range(ws, lxw_row_t(m.Row1), lxw_col_t(m.Col1), lxw_row_t(m.Row2),
                                                 lxw_col_t(m.Col2), "", f)) != LXW_NO_ERROR)
                    break;
            }
            for (const auto& [pos, cell] : sheet.Cells())
                if ((err = WriteCell(ws, pos.first, pos.second, cell, formats.Get(cell.Style))) != LXW_NO_ERROR) break;

            // Everything above and left of this cell stays in place: (1, 0) keeps one header row.
            if (const auto& fr = sheet.Frozen()) worksheet_freeze_panes(ws, lxw_row_t(fr->first), lxw_col_t(fr->second));
            if (const auto& a = sheet.ActiveCell())
                worksheet_set_selection(ws, lxw_row_t(a->first), lxw_col_t(a->second), lxw_row_t(a->first),
                                        lxw_col_t(a->second));
        }
    } catch (...) {
        // Nothing else owns the workbook, so it must be closed here to be freed before the
        // exception goes on.
        workbook_close(wb);
        throw;
    }
    // Closing both writes the file and frees the workbook, so it happens even after an error. The
    // earlier error is reported first, as it came before any trouble in closing.
    const lxw_error closed = workbook_close(wb);
    if (err != LXW_NO_ERROR) fail(err);
    if (closed != LXW_NO_ERROR) fail(closed);

    QFile written(tmpFile);
    if (!written.open(QIODevice::ReadOnly)) throw EExportFileError(zk::exportfile::CannotWriteMessage(fileName, written.errorString()));
    // Reached only when building, closing and reopening have succeeded; this is the first step
    // that touches the user's file name on disk.
    zk::exportfile::SaveBytes(fileName, written.readAll());
}

}  // namespace zk::xlsx
