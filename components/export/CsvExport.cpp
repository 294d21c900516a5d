#include "CsvExport.h"

#include "Cp932.h"
#include "Prompt.h"

#include <QLocale>
#include <QSaveFile>

#include <exception>

namespace {

namespace txt {
const QString CannotWrite = QStringLiteral("ファイル「%1」に書き込めません。\n%2");
const QString Replaced = QStringLiteral("Shift_JIS (CP932) で表せない %1 文字を「?」に置き換えて保存しました。");
}  // namespace txt

}  // namespace

void TCustomCsvExport::ExportExecute()
{
    if (FFileName.isEmpty()) return;
    DoExportExecute();
}

QString TCustomCsvExport::FormatLine(const QStringList& fields) const
{
    QString line;
    const bool quote = !FQuoteChar.isNull();
    const QString doubled = QString(2, FQuoteChar);
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) line += FFieldTermiNator;
        if (quote) {
            line += FQuoteChar;
            line += QString(fields[i]).replace(FQuoteChar, doubled);
            line += FQuoteChar;
        } else {
            line += fields[i];
        }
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
    SaveLines(lines);
}

void TCustomCsvExport::SaveLines(const QStringList& lines)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    int replaced = 0;
    const QByteArray bytes = zk::Cp932::encode(text, &replaced);

    QSaveFile file(FFileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw ECsvExportError(txt::CannotWrite.arg(FFileName, file.errorString()));
    if (replaced > 0) zk::showMessage(txt::Replaced.arg(replaced), zk::MsgType::Warning);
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
