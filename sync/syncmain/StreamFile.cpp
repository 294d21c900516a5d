/*
 * Writes a byte array block by block into a QSaveFile, syncs it and commits it, turning each
 * failed step into a zk::Exception that names the file.
 */
#include "StreamFile.h"
#include "Exceptions.h"
#include <QSaveFile>
#include <unistd.h>

namespace StreamFile {
namespace {
constexpr qint64 kStreamFileBlock = 1 << 20;

[[noreturn]] void streamFileFail(const QString& fileName, const QString& reason)
{
    throw zk::Exception(QStringLiteral("ファイルに保存できません。\r\n") + fileName +
                        (reason.isEmpty() ? QString() : QStringLiteral("\r\n") + reason));
}
}  // namespace

void WriteWhole(const QString& fileName, const QByteArray& data)
{
    WriteWhole(fileName, data, {});
}

void WriteWhole(const QString& fileName, const QByteArray& data, const TWriteHook& hook)
{
    QSaveFile file(fileName);
    // Never the fallback of writing straight into the target.
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly)) streamFileFail(fileName, file.errorString());
    try {
        qint64 written = 0;
        while (written < data.size()) {
            // 2.5 MiB goes out as blocks of 1, 1 and 0.5 MiB; empty data skips the loop and still
            // commits an empty file.
            const qint64 n = std::min(kStreamFileBlock, data.size() - written);
            if (file.write(data.constData() + written, n) != n) streamFileFail(fileName, file.errorString());
            written += n;
            if (hook) hook(written);
        }
        // fsync covers only what the system already holds, so Qt's own buffer is flushed first.
        if (!file.flush() || ::fsync(file.handle()) != 0) streamFileFail(fileName, file.errorString());
    } catch (...) {
        // Also reached when the hook raises.
        file.cancelWriting();
        throw;
    }
    if (!file.commit()) streamFileFail(fileName, file.errorString());
}
}  // namespace StreamFile
