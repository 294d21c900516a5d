/*
 * Turns an export table into CSV, HTML, XML, UTF-16 text or a workbook, with SaveGridExport
 * choosing the writer by format. The HTML, XML and Unicode writers build the complete file in
 * memory and SaveBytes stores it; plain Csv collects lines for SaveCp932Lines. These four use the
 * displayed cell texts. The three OutputCsv formats go through TcxGridCsvExport instead, which
 * takes plain values for number and date columns unless text is asked for, and the Excel formats
 * are handed to TGridExcelExport. A writing error from SaveBytes passes to the caller as an
 * exception.
 */
#include "GridExport.h"

#include "ExcelExport.h"

#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QStringEncoder>
#include <QTime>
#include <QXmlStreamWriter>

#include <array>

namespace {

// Filters are pairs of description and pattern joined by "|". This pair has no trailing "|", so it
// must come last, and text placed before it must end with one.
const QString AllFiles = QStringLiteral("すべて(*.*)|*.*");
const QString CsvDialog = QStringLiteral("CSV形式(*.csv)|*.csv|CSV形式(*.txt)|*.txt|すべて(*.*)|*.*");

// Shown texts of every cell, row by row.
QStringList Captions(const TExportTable& t)
{
    QStringList out;
    for (int c = 0; c < t.ColumnCount(); ++c) out.append(t.Caption(c));
    return out;
}

QStringList RowTexts(const TExportTable& t, int row)
{
    QStringList out;
    for (int c = 0; c < t.ColumnCount(); ++c) out.append(t.DisplayText(row, c));
    return out;
}

QString QuotedLine(const QStringList& fields, QChar quote, QChar separator)
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) line += separator;
        // A null quote leaves the field as it is, so a separator inside the field is then not
        // protected.
        line += zk::exportfile::QuotedText(fields[i], quote);
    }
    return line;
}

QString KindName(TExportColumnKind k)
{
    switch (k) {
    case TExportColumnKind::Number: return QStringLiteral("number");
    case TExportColumnKind::DateTime: return QStringLiteral("datetime");
    case TExportColumnKind::Boolean: return QStringLiteral("boolean");
    case TExportColumnKind::Text: break;
    }
    return QStringLiteral("text");
}

// XML 1.0 holds no control characters but tab and line breaks.
QString XmlText(const QString& s)
{
    // Other control characters are dropped, not replaced. Markup characters pass through, since
    // QXmlStreamWriter escapes them itself.
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r') out += c;
    return out;
}

QString HtmlText(const QString& s)
{
    // Escaping comes first, or the "<br>" tags added below would be escaped too. CR LF is replaced
    // before the lone LF, so one line break gives one tag and no CR is left behind.
    QString out = s.toHtmlEscaped();
    out.replace(QStringLiteral("\r\n"), QStringLiteral("<br>"));
    out.replace(u'\n', QStringLiteral("<br>"));
    return out;
}

}  // namespace

// ---------------------------------------------------------------- CSV of a grid

TcxGridCsvExport::TcxGridCsvExport() : FSystemShortDateFormat(TSystemDateFormatScope::SystemShortDateFormat()) {}

// Gives a value a fixed text that does not depend on the system's date format. NULL becomes an
// empty text, the same as an empty string.
QString TcxGridCsvExport::ValueText(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return QString();
    switch (v.typeId()) {
    case QMetaType::QDate: return v.toDate().toString(QStringLiteral("yyyy/MM/dd"));
    // Qt's notation applies here, unlike the dataset notation: "MM" is the month and "mm" the
    // minute.
    case QMetaType::QDateTime: return v.toDateTime().toString(QStringLiteral("yyyy/MM/dd hh:mm:ss"));
    case QMetaType::QTime: return v.toTime().toString(QStringLiteral("hh:mm:ss"));
    case QMetaType::Double:
    // Fifteen significant digits hide binary rounding: 0.1 + 0.2 is written as 0.3, not
    // 0.30000000000000004.
    case QMetaType::Float: return QString::number(v.toDouble(), 'g', 15);
    case QMetaType::Bool: return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default: break;
    }
    if (v.metaType() == QMetaType::fromType<zk::Currency>()) return v.value<zk::Currency>().toString();
    return v.toString();
}

void TcxGridCsvExport::DoExportExecute()
{
    // Without a grid or columns the export ends before WriteLines is called, not even giving a
    // caption line.
    if (!FGrid || FGrid->ColumnCount() == 0) return;
    const TExportTable& t = *FGrid;
    WriteLines([&](QStringList& lines) {
        lines.append(FormatLine(Captions(t)));
        // The scope lives inside the callback, so the dataset's own date format is back once the
        // lines are collected. It acts only when FUseText is set, and it must exist before the
        // first t.Text call.
        TSystemDateFormatScope dates(FUseText, FSystemShortDateFormat);
        for (int r = 0; r < t.RowCount(); ++r) {
            QStringList fields;
            for (int c = 0; c < t.ColumnCount(); ++c) {
                const TExportColumnKind k = t.Kind(c);
                // Boolean and text columns take t.Text in both modes. A number column shown as
                // "1,234" but holding 1234 is therefore written as 1234 when FUseText is off.
                const bool plain = !FUseText && (k == TExportColumnKind::Number || k == TExportColumnKind::DateTime);
                fields.append(plain ? ValueText(t.Value(r, c)) : t.Text(r, c));
            }
            lines.append(FormatLine(fields));
        }
    });
}

// ---------------------------------------------------------------- writers

QByteArray GridToHtml(const TExportTable& t, const QString& title)
{
    QString html = QStringLiteral("<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>%1</title>\r\n"
                                  "</head>\r\n<body>\r\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"2\">\r\n")
                       .arg(HtmlText(title));
    html += QStringLiteral("<tr>");
    // arg runs on the short literal, not on the growing page, so a "%1" inside an earlier caption
    // or cell is not taken for a placeholder.
    for (const QString& caption : Captions(t)) html += QStringLiteral("<th>%1</th>").arg(HtmlText(caption));
    html += QStringLiteral("</tr>\r\n");
    for (int r = 0; r < t.RowCount(); ++r) {
        html += QStringLiteral("<tr>");
        for (int c = 0; c < t.ColumnCount(); ++c) {
            const bool right = t.Kind(c) == TExportColumnKind::Number;
            html += right ? QStringLiteral("<td align=\"right\">") : QStringLiteral("<td>");
            html += HtmlText(t.DisplayText(r, c));
            html += QStringLiteral("</td>");
        }
        html += QStringLiteral("</tr>\r\n");
    }
    html += QStringLiteral("</table>\r\n</body>\r\n</html>\r\n");
    // The bytes must stay UTF-8 to agree with the charset named in the page head.
    return html.toUtf8();
}

QByteArray GridToXml(const TExportTable& t)
{
    QByteArray out;
    QXmlStreamWriter x(&out);
    x.setAutoFormatting(true);
    x.setAutoFormattingIndent(2);
    x.writeStartDocument();
    x.writeStartElement(QStringLiteral("table"));
    x.writeStartElement(QStringLiteral("columns"));
    // Cells carry no column name in the rows below, so a reader matches them to these entries by
    // position; both loops must keep the same column order.
    for (int c = 0; c < t.ColumnCount(); ++c) {
        x.writeStartElement(QStringLiteral("column"));
        x.writeAttribute(QStringLiteral("type"), KindName(t.Kind(c)));
        x.writeCharacters(XmlText(t.Caption(c)));
        x.writeEndElement();
    }
    x.writeEndElement();
    x.writeStartElement(QStringLiteral("rows"));
    for (int r = 0; r < t.RowCount(); ++r) {
        x.writeStartElement(QStringLiteral("row"));
        for (int c = 0; c < t.ColumnCount(); ++c) x.writeTextElement(QStringLiteral("cell"), XmlText(t.DisplayText(r, c)));
        x.writeEndElement();
    }
    // These two calls close "rows" and then "table"; each start element needs its own end in
    // reverse order.
    x.writeEndElement();
    x.writeEndElement();
    x.writeEndDocument();
    return out;
}

QByteArray GridToUnicodeText(const TExportTable& t)
{
    QString text = QuotedLine(Captions(t), u'"', u',') + QStringLiteral("\r\n");
    for (int r = 0; r < t.RowCount(); ++r) text += QuotedLine(RowTexts(t, r), u'"', u',') + QStringLiteral("\r\n");
    // With the byte order named explicitly, the mark is written only because of this flag; the
    // output then begins with the bytes FF FE.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    return utf16.encode(text);
}

// ---------------------------------------------------------------- commands

const TGridExportFormatInfo& GridExportFormatInfo(TGridExportFormat format)
{
    // The enumerator's number is the index, so the entries must stand in the order of
    // TGridExportFormat, and a new format needs its entry at the matching place. A number past the
    // end makes at() throw.
    static const std::array<TGridExportFormatInfo, 9> infos{{
        {QStringLiteral("エクセル出力(xlsx)"), QStringLiteral(".xlsx"), QStringLiteral("xlsx (*.xlsx)|*.xlsx|") + AllFiles},
        {QStringLiteral("エクセル出力(xls)"), QStringLiteral(".xls"), QStringLiteral("xls (*.xls)|*.xls|") + AllFiles},
        {QStringLiteral("HTML出力"), QStringLiteral(".html"), QStringLiteral("HTML (*.html)|*.html|") + AllFiles},
        {QStringLiteral("XML出力"), QStringLiteral(".xml"), QStringLiteral("xml (*.xml)|*.xml|") + AllFiles},
        {QStringLiteral("CSV出力"), QStringLiteral(".csv"),
         QStringLiteral("csv (*.csv)|*.csv|text (*.txt)|*.txt|") + AllFiles},
        {QStringLiteral("テキスト出力(UNICODE)"), QStringLiteral(".txt"),
         QStringLiteral("text (*.txt)|*.txt|csv (*.csv)|*.csv|") + AllFiles},
        {QStringLiteral("CSV出力(標準)"), QStringLiteral(".csv"), CsvDialog},
        {QStringLiteral("CSV出力(囲い無し)"), QStringLiteral(".csv"), CsvDialog},
        {QStringLiteral("CSV出力(Tab区切)"), QStringLiteral(".csv"), CsvDialog},
    }};
    return infos.at(size_t(format));
}

// Converts "|" pairs into the list that Qt's file dialog takes. "Text|*.txt;*.csv" becomes "Text
// (*.txt *.csv)", and further pairs follow after ";;".
QString QtFileDialogFilter(const QString& filter)
{
    const QStringList parts = filter.split(u'|');
    QStringList out;
    // The bound i + 1 drops a last description that has no pattern.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts[i];
        const QString patterns = QString(parts[i + 1]).replace(u';', u' ');
        // A description with a bracket is used unchanged and its pattern half is ignored, so the
        // bracket itself must hold the patterns, as in "csv (*.csv)".
        out.append(description.contains(u'(') ? description : QStringLiteral("%1 (%2)").arg(description, patterns));
    }
    return out.join(QStringLiteral(";;"));
}

QString SaveGridExport(TGridExportFormat format, const TExportTable& table, const QString& fileName)
{
    // With no columns nothing is written, and the null result tells the caller so.
    if (table.ColumnCount() == 0) return QString();
    switch (format) {
    case TGridExportFormat::Xlsx:
    case TGridExportFormat::Xls: {
        QString target = fileName;
        if (format == TGridExportFormat::Xls && target.endsWith(QStringLiteral(".xls"), Qt::CaseInsensitive))
            target += u'x';
        TGridExcelExport e;
        // An empty opener is the one OpenWith passes over without a message.
        e.SetOpener(nullptr);
        e.SetFileName(target);
        e.SetUseText(false);
        e.SetTable(&table);
        e.ExportExecute();
        return e.WrittenFileName();
    }
    case TGridExportFormat::Html:
        // The page title is the file name without folder and last suffix: "sales.2.html" gives
        // "sales.2".
        zk::exportfile::SaveBytes(fileName, GridToHtml(table, QFileInfo(fileName).completeBaseName()));
        return fileName;
    case TGridExportFormat::Xml: zk::exportfile::SaveBytes(fileName, GridToXml(table)); return fileName;
    case TGridExportFormat::UnicodeText: zk::exportfile::SaveBytes(fileName, GridToUnicodeText(table)); return fileName;
    case TGridExportFormat::Csv: {
        // The caption line comes first, then one line for each row; SaveCp932Lines adds the line
        // ends, so none are put in here.
        QStringList lines{QuotedLine(Captions(table), u'"', u',')};
        for (int r = 0; r < table.RowCount(); ++r) lines.append(QuotedLine(RowTexts(table, r), u'"', u','));
        zk::exportfile::SaveCp932Lines(fileName, lines);
        return fileName;
    }
    case TGridExportFormat::OutputCsv:
    case TGridExportFormat::OutputCsvNonQuote:
    case TGridExportFormat::OutputCsvTab: {
        TcxGridCsvExport e;
        e.SetFileName(fileName);
        e.SetGrid(&table);
        // The null character stands for no quoting, as in QuotedText. Quotes are used for
        // OutputCsv alone; the tab format has none either.
        e.SetQuoteChar(format == TGridExportFormat::OutputCsv ? QChar(u'"') : QChar());
        e.SetFieldTermiNator(format == TGridExportFormat::OutputCsvTab ? QChar(u'\t') : QChar(u','));
        e.ExportExecute();
        return fileName;
    }
    }
    return QString();
}
