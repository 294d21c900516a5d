#pragma once
// The exports the main window offers for the list a screen shows: the
// spreadsheet (.xlsx, and the older format's command, which also writes
// .xlsx), HTML, XML, CSV in CP932, text in Unicode, and the three CSV
// outputs of TcxGridCsvExport. Each writes a table (ExportTable.h) to a file
// the user chose, replacing an older file only once the new one is complete.
//
// HTML and XML are UTF-8; the Unicode text is UTF-16 (little-endian, with a
// byte-order mark); CSV is CP932, and characters it cannot hold are written
// "?" with a word to the user. Text files end every line with CR LF.
#include "CsvExport.h"
#include "ExportTable.h"

#include <QString>

// The grid's rows as CSV: a caption line, then one line a row, fields
// quoted and separated as TCustomCsvExport sets.
class TcxGridCsvExport : public TCustomCsvExport {
public:
    TcxGridCsvExport();

    // The table (not owned); nothing without one or without columns.
    const TExportTable* Grid() const { return FGrid; }
    void SetGrid(const TExportTable* grid) { FGrid = grid; }
    // True: the texts on screen (a dataset's edit texts). False: numbers and
    // dates as plain values (money without separators, dates yyyy/MM/dd).
    bool UseText() const { return FUseText; }
    void SetUseText(bool v) { FUseText = v; }
    // Kept beside UseText; plain values keep all their decimals.
    bool Decimal() const { return FDecimal; }
    void SetDecimal(bool v) { FDecimal = v; }
    // The dates of UseText texts (TSystemDateFormatScope).
    const QString& SystemShortDateFormat() const { return FSystemShortDateFormat; }
    void SetSystemShortDateFormat(const QString& v) { FSystemShortDateFormat = v; }

    // A plain value as text: money and numbers without separators, dates
    // yyyy/MM/dd, NULL empty.
    static QString ValueText(const QVariant& value);

protected:
    void DoExportExecute() override;

private:
    const TExportTable* FGrid = nullptr;
    QString FSystemShortDateFormat;
};

enum class TGridExportFormat {
    Xlsx,              // エクセル出力(xlsx)
    Xls,               // エクセル出力(xls), written as .xlsx
    Html,              // HTML出力
    Xml,               // XML出力
    Csv,               // CSV出力: CP932, every field quoted, commas
    UnicodeText,       // テキスト出力(UNICODE): the same in UTF-16
    OutputCsv,         // CSV出力(標準): TcxGridCsvExport, quoted, commas
    OutputCsvNonQuote, // CSV出力(囲い無し): no quotes, commas
    OutputCsvTab,      // CSV出力(Tab区切): no quotes, tabs
};

// The command's caption, the save dialog's default extension and its filter
// ("description|pattern|..." pairs).
struct TGridExportFormatInfo {
    QString Caption;
    QString DefaultExt;
    QString Filter;
};
const TGridExportFormatInfo& GridExportFormatInfo(TGridExportFormat format);
// A "description|pattern|..." filter as a Qt file dialog takes it.
QString QtFileDialogFilter(const QString& filter);

// Writes the table; returns the file written, or empty when nothing was
// (no columns, or more than a sheet may take, which the user is told). For
// Xls a name ending in ".xls" is written as ".xlsx", so that the name says
// what the file holds. Throws EExportFileError when the file cannot be
// written.
QString SaveGridExport(TGridExportFormat format, const TExportTable& table, const QString& fileName);

// The bytes of the HTML, XML and Unicode text exports.
QByteArray GridToHtml(const TExportTable& table, const QString& title);
QByteArray GridToXml(const TExportTable& table);
QByteArray GridToUnicodeText(const TExportTable& table);
