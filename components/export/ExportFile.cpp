/*
 * Encodes lines as CP932, writes bytes to disk through QSaveFile and keeps two replaceable
 * process-wide hooks, one that opens a written file and one that asks for a save path.
 * SaveCp932Lines chains encoding, writing and reporting; a failed write leaves by exception, so
 * the report is not reached. The getters hand out copies of the hooks, so a later Set call does
 * not change a function already fetched.
 */
#include "ExportFile.h"

#include "Cp932.h"
#include "Prompt.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileDialog>
#include <QSaveFile>
#include <QUrl>

namespace zk::exportfile {

namespace {

namespace txt {
const QString CannotWrite = QStringLiteral("ファイル「%1」に書き込めません。\n%2");
const QString Replaced = QStringLiteral("Shift_JIS (CP932) で表せない %1 文字を「?」に置き換えて保存しました。");
const QString CannotOpen = QStringLiteral("ファイル「%1」を開けませんでした。");
}  // namespace txt

bool desktopOpen(const QString& fileName)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(fileName));
}

// Getter and setter share this one static through the reference. It is built on the first call, so
// it is ready even while other static objects are still being initialised.
TFileOpener& defaultOpener()
{
    static TFileOpener opener = desktopOpen;
    return opener;
}

QString saveDialog(const QString& proposed, const QString& filter)
{
    // A screen may show the busy cursor while it exports; the dialog gets
    // the ordinary one.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const QString chosen = QFileDialog::getSaveFileName(QApplication::activeWindow(), QString(), proposed, filter);
    // Override cursors form a stack, so this pop brings back the busy cursor a screen had set.
    QApplication::restoreOverrideCursor();
    return chosen;
}

TSaveFileChooser& defaultChooser()
{
    static TSaveFileChooser chooser = saveDialog;
    return chooser;
}

}  // namespace

QString CannotWriteMessage(const QString& fileName, const QString& reason)
{
    // The two-argument arg fills both places in one pass, so a "%2" inside the file name is kept
    // as it is.
    return txt::CannotWrite.arg(fileName, reason);
}

void SaveBytes(const QString& fileName, const QByteArray& bytes)
{
    QSaveFile file(fileName);
    // The tests stop at the first failure, and a short write counts as one. The target is
    // untouched until commit; a QSaveFile destroyed without it discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EExportFileError(CannotWriteMessage(fileName, file.errorString()));
}

QByteArray EncodeCp932Lines(const QStringList& lines, int* replaced)
{
    QString text;
    for (const QString& line : lines) {
        text += line;
        text += QStringLiteral("\r\n");
    }
    return zk::Cp932::encode(text, replaced);
}

void ReportReplaced(int replaced)
{
    if (replaced > 0) zk::showMessage(txt::Replaced.arg(replaced), zk::MsgType::Warning);
}

void SaveCp932Lines(const QString& fileName, const QStringList& lines)
{
    int replaced = 0;
    const QByteArray bytes = EncodeCp932Lines(lines, &replaced);
    SaveBytes(fileName, bytes);
    ReportReplaced(replaced);
}

QString QuotedText(const QString& text, QChar quote)
{
    if (quote.isNull()) return text;
    QString out;
    out.reserve(text.size() + 2);
    out += quote;
    // With the quote character ", the text a"b comes out as "a""b", and an empty text as "". The
    // replacement works on a copy because it edits in place.
    out += QString(text).replace(quote, QString(2, quote));
    out += quote;
    return out;
}

void AppendQuoted(QString& line, const QString& text, QChar quote)
{
    if (quote.isNull()) {
        line += text;
        return;
    }
    line += quote;
    // The common text without a quote is appended whole; only the other case goes character by
    // character. Both must give what QuotedText gives.
    if (!text.contains(quote)) {
        line += text;
    } else {
        for (const QChar ch : text) {
            line += ch;
            if (ch == quote) line += quote;
        }
    }
    line += quote;
}

TFileOpener DefaultFileOpener()
{
    return defaultOpener();
}

void SetDefaultFileOpener(TFileOpener opener)
{
    // An empty function is swapped for the built-in one, so the stored hook is never empty.
    defaultOpener() = opener ? std::move(opener) : TFileOpener(desktopOpen);
}

TSaveFileChooser DefaultSaveFileChooser()
{
    return defaultChooser();
}

void SetDefaultSaveFileChooser(TSaveFileChooser chooser)
{
    defaultChooser() = chooser ? std::move(chooser) : TSaveFileChooser(saveDialog);
}

void OpenWith(const TFileOpener& opener, const QString& fileName)
{
    // An empty opener means that nothing is to be opened, so this is no failure and gives no
    // message. Calling an empty std::function would throw.
    if (!opener) return;
    if (!opener(fileName)) zk::showMessage(txt::CannotOpen.arg(fileName), zk::MsgType::Warning);
}

}  // namespace zk::exportfile
