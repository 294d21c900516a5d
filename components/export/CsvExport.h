#pragma once
// Comma-separated export of a table: one line of column captions, then one
// line a record. The file is CP932 text with every line ended by CR LF (the
// form Japanese spreadsheets and older tools read), each field enclosed in
// QuoteChar with the QuoteChars inside doubled.
//
// TCustomCsvExport holds the file settings and the writing; a concrete class
// supplies the lines. TCsvExport is the plain one: captions and rows of
// values handed in by the caller.
#include "Currency.h"
#include "ExportFile.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>

// The export file could not be written; the previous file is left as it was.
class ECsvExportError : public EExportFileError {
public:
    using EExportFileError::EExportFileError;
};

class TCustomCsvExport {
public:
    TCustomCsvExport() = default;
    virtual ~TCustomCsvExport() = default;
    TCustomCsvExport(const TCustomCsvExport&) = delete;
    TCustomCsvExport& operator=(const TCustomCsvExport&) = delete;

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& v) { FFileName = v; }
    // The character 0 means no quoting at all.
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar v) { FQuoteChar = v; }
    QChar FieldTermiNator() const { return FFieldTermiNator; }
    void SetFieldTermiNator(QChar v) { FFieldTermiNator = v; }

    // Nothing when FileName is empty; otherwise DoExportExecute. Raises
    // ECsvExportError when the file cannot be written.
    virtual void ExportExecute();

protected:
    virtual void DoExportExecute() = 0;

    // The fields quoted and joined by FieldTermiNator.
    QString FormatLine(const QStringList& fields) const;
    // Runs `collect`, which appends formatted lines; an error while collecting
    // is shown to the user and the lines collected so far are still saved.
    void WriteLines(const std::function<void(QStringList& lines)>& collect);
    // Saves the lines to FileName, replacing it only once the new file is
    // complete. Characters CP932 cannot hold are written as "?", and the user
    // is told how many were replaced.
    void SaveLines(const QStringList& lines);

    bool FUseText = true;
    bool FDecimal = false;

private:
    QString FFileName;
    QChar FQuoteChar = u'"';
    QChar FFieldTermiNator = u',';
};

// One field: empty (null), text, an integer, money or a date.
using TCsvValue = std::variant<std::monostate, QString, qint64, zk::Currency, QDate>;

class TCsvExport : public TCustomCsvExport {
public:
    TCsvExport();

    // The caption line; without captions nothing is written.
    const QStringList& Captions() const { return FCaptions; }
    void SetCaptions(const QStringList& v) { FCaptions = v; }
    void AddRow(const QList<TCsvValue>& values) { FRows.append(values); }
    void ClearRows() { FRows.clear(); }
    int RowCount() const { return int(FRows.size()); }

    // True: values as the screen shows them (money with thousands separators
    // and Decimal places, dates in SystemDateFormat). False: plain values
    // (money without separators, dates in ValueDateFormat).
    bool UseText() const { return FUseText; }
    void SetUseText(bool v) { FUseText = v; }
    // Money shown with two decimals instead of none.
    bool Decimal() const { return FDecimal; }
    void SetDecimal(bool v) { FDecimal = v; }
    // The system's short date format (QLocale::system()), used with UseText.
    const QString& SystemDateFormat() const { return FSystemDateFormat; }
    void SetSystemDateFormat(const QString& v) { FSystemDateFormat = v; }
    // The program's own date format, "yyyy/MM/dd", used without UseText.
    const QString& ValueDateFormat() const { return FValueDateFormat; }
    void SetValueDateFormat(const QString& v) { FValueDateFormat = v; }

    QString ValueText(const TCsvValue& value) const;

protected:
    void DoExportExecute() override;

private:
    QStringList FCaptions;
    QList<QList<TCsvValue>> FRows;
    QString FSystemDateFormat;
    QString FValueDateFormat = QStringLiteral("yyyy/MM/dd");
};
