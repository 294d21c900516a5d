/*
 * Builds quoted, delimited lines from captions and typed values and writes them out as CP932
 * bytes. ExportExecute stops without a file name; otherwise DoExportExecute passes WriteLines a
 * callback that fills the line list through ValueText and FormatLine. WriteLines then gives the
 * list to SaveLines, which encodes and stores it.
 */
#include "CsvExport.h"

#include "Prompt.h"

#include <QLocale>

#include <exception>

void TCustomCsvExport::ExportExecute()
{
    if (FFileName.isEmpty()) return;
    DoExportExecute();
}

QString TCustomCsvExport::FormatLine(const QStringList& fields) const
{
    QString line;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) line += FFieldTermiNator;
        line += zk::exportfile::QuotedText(fields[i], FQuoteChar);
    }
    return line;
}

void TCustomCsvExport::WriteLines(const std::function<void(QStringList& lines)>& collect)
{
    QStringList lines;
    try {
        collect(lines);
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    } catch (const std::exception& e) {
        zk::showError(QString::fromLocal8Bit(e.what()));
    }
    // Stands outside the try, so lines gathered before a reported error are still saved, while an
    // ECsvExportError from SaveLines goes on to the caller instead of being shown here.
    SaveLines(lines);
}

void TCustomCsvExport::SaveLines(const QStringList& lines)
{
    int replaced = 0;
    const QByteArray bytes = zk::exportfile::EncodeCp932Lines(lines, &replaced);
    try {
        zk::exportfile::SaveBytes(FFileName, bytes);
    } catch (const EExportFileError& e) {
        throw ECsvExportError(e.message());
    }
    // Reached only after a successful save, since a failed one has thrown above.
    zk::exportfile::ReportReplaced(replaced);
}

TCsvExport::TCsvExport() : FSystemDateFormat(QLocale::system().dateFormat(QLocale::ShortFormat)) {}

QString TCsvExport::ValueText(const TCsvValue& value) const
{
    struct Visitor {
        const TCsvExport& self;
        QString operator()(std::monostate) const { return QString(); }
        QString operator()(const QString& s) const { return s; }
        QString operator()(qint64 n) const { return QString::number(n); }
        QString operator()(zk::Currency c) const
        {
            // An amount of 1500 gives "1,500", or "1,500.00" with FDecimal; without FUseText,
            // FDecimal plays no part.
            return self.FUseText ? c.format(self.FDecimal ? 2 : 0, true) : c.toString();
        }
        QString operator()(const QDate& d) const
        {
            return d.isValid() ? d.toString(self.FUseText ? self.FSystemDateFormat : self.FValueDateFormat) : QString();
        }
    };
    return std::visit(Visitor{*this}, value);
}

void TCsvExport::DoExportExecute()
{
    if (FCaptions.isEmpty()) return;
    WriteLines([this](QStringList& lines) {
        lines.append(FormatLine(FCaptions));
        for (const QList<TCsvValue>& row : std::as_const(FRows)) {
            QStringList fields;
            fields.reserve(row.size());
            for (const TCsvValue& v : row) fields.append(ValueText(v));
            lines.append(FormatLine(fields));
        }
    });
}
