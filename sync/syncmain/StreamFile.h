#pragma once
// Writing a whole file the user keeps (a phone book file, a backup) so that
// it is never left half-written: the bytes go to a new file beside the
// target, are flushed to the disk, and only then replace the target by a
// rename. A failure on the way removes the new file and leaves the old one
// as it was.
#include <QByteArray>
#include <QString>
#include <functional>

namespace StreamFile {
// Called after each block written with the bytes written so far; a test
// raises from it to make the write fail midway.
using TWriteHook = std::function<void(qint64 written)>;

// Raises "ファイルに保存できません。" followed by the file name and the
// system's reason when the file cannot be written whole.
void WriteWhole(const QString& fileName, const QByteArray& data);
void WriteWhole(const QString& fileName, const QByteArray& data, const TWriteHook& hook);
}  // namespace StreamFile
