#pragma once
// What every export shares: writing the file so that a failure leaves the
// previous file as it was, CP932 lines with a word to the user about
// characters that had to be replaced, quoting, and handing a written file to
// the desktop's program for it.
#include "Exceptions.h"

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringList>

#include <functional>

// An export file could not be written; the previous file is left as it was.
class EExportFileError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

namespace zk::exportfile {

// Writes `bytes` to `fileName` through a temporary file beside it that
// replaces the target only once complete. Throws EExportFileError.
void SaveBytes(const QString& fileName, const QByteArray& bytes);

// The message of a file that could not be written.
QString CannotWriteMessage(const QString& fileName, const QString& reason);

// The lines as CP932, each ended by CR LF; `replaced` receives how many
// characters CP932 cannot hold were written as "?".
QByteArray EncodeCp932Lines(const QStringList& lines, int* replaced);
// Tells the user (warning) how many characters were replaced; nothing for 0.
void ReportReplaced(int replaced);
// EncodeCp932Lines + SaveBytes + ReportReplaced (only after a good write).
void SaveCp932Lines(const QString& fileName, const QStringList& lines);

// The text enclosed in `quote` with every `quote` inside doubled; the text
// unchanged when `quote` is the character 0.
QString QuotedText(const QString& text, QChar quote);
// The same text appended to a line, without a copy between.
void AppendQuoted(QString& line, const QString& text, QChar quote);

// Opens a written file with the program the desktop has for its kind; false
// when that failed. Tests install one that opens nothing.
using TFileOpener = std::function<bool(const QString& fileName)>;
// The process-wide opener (QDesktopServices at first); an empty function
// restores that one.
TFileOpener DefaultFileOpener();
void SetDefaultFileOpener(TFileOpener opener);
// Runs the opener and tells the user (warning) when the file did not open.
void OpenWith(const TFileOpener& opener, const QString& fileName);

// Asks the user where a new file goes, starting at `proposed` (folder and
// name) with the dialog's `filter` ("xlsx (*.xlsx);;すべて(*.*)"); an empty
// answer means the user cancelled. Tests install one that answers for the
// user.
using TSaveFileChooser = std::function<QString(const QString& proposed, const QString& filter)>;
// The process-wide chooser (the save dialog at first); an empty function
// restores that one.
TSaveFileChooser DefaultSaveFileChooser();
void SetDefaultSaveFileChooser(TSaveFileChooser chooser);

}  // namespace zk::exportfile
