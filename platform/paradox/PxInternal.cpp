/*
 * Backs a stdio stream with a byte array through callbacks and wraps a pxlib document whose errors
 * arrive through another. stdio calls Read, Write and Seek with the object itself as cookie; they
 * share one array and one position, so the object must stay at its address while the stream is
 * open. Written bytes may wait in the stdio buffer until Data() flushes them into the array.
 */
#include "PxInternal.h"

#include <QDir>

#include <cstdlib>
#include <cstring>
#include <mutex>

namespace zk::px::detail {

TMemoryFile::TMemoryFile(QByteArray data) : m_data(std::move(data))
{
    cookie_io_functions_t io{};
    io.read = &TMemoryFile::Read;
    io.write = &TMemoryFile::Write;
    io.seek = &TMemoryFile::Seek;
    io.close = nullptr;
    m_stream = fopencookie(this, "w+", io);
    if (m_stream) setvbuf(m_stream, nullptr, _IOFBF, 64 * 1024);
}

TMemoryFile::~TMemoryFile()
{
    if (m_stream) std::fclose(m_stream);
}

const QByteArray& TMemoryFile::Data()
{
    if (m_stream) std::fflush(m_stream);
    return m_data;
}

ssize_t TMemoryFile::Read(void* cookie, char* buf, size_t size)
{
    auto* self = static_cast<TMemoryFile*>(cookie);
    const qint64 left = self->m_data.size() - self->m_pos;
    if (left <= 0) return 0;
    const qint64 n = std::min<qint64>(left, qint64(size));
    std::memcpy(buf, self->m_data.constData() + self->m_pos, size_t(n));
    self->m_pos += n;
    return ssize_t(n);
}

ssize_t TMemoryFile::Write(void* cookie, const char* buf, size_t size)
{
    auto* self = static_cast<TMemoryFile*>(cookie);
    const qint64 end = self->m_pos + qint64(size);
    if (end > self->m_data.size()) {
        // Grow in steps so pxlib's block-by-block writes stay linear.
        if (end > self->m_data.capacity()) self->m_data.reserve(std::max<qint64>(end, self->m_data.capacity() * 2));
        // Zeroes fill the gap left by a seek beyond the end: with 10 bytes held, writing 4 at
        // position 15 gives 19 bytes, of which 10 to 14 are zero.
        self->m_data.resize(end, '\0');
    }
    std::memcpy(self->m_data.data() + self->m_pos, buf, size);
    self->m_pos = end;
    return ssize_t(size);
}

int TMemoryFile::Seek(void* cookie, off64_t* offset, int whence)
{
    auto* self = static_cast<TMemoryFile*>(cookie);
    qint64 base = 0;
    if (whence == SEEK_CUR) base = self->m_pos;
    else if (whence == SEEK_END) base = self->m_data.size();
    const qint64 pos = base + *offset;
    // Only a position before the start is refused; one past the end stands, where Read returns 0.
    if (pos < 0) return -1;
    self->m_pos = pos;
    *offset = pos;
    return 0;
}

TPxDoc::TPxDoc()
{
    static std::once_flag booted;
    std::call_once(booted, [] { PX_boot(); });
    m_doc = PX_new3(&TPxDoc::OnError, nullptr, nullptr, nullptr, this);
}

TPxDoc::~TPxDoc()
{
    if (m_doc) PX_delete(m_doc);
}

void TPxDoc::OnError(pxdoc_t*, int level, const char* message, void* data)
{
    if (level == PX_Warning) return;
    auto* self = static_cast<TPxDoc*>(data);
    // The first error is kept; later ones do not overwrite it.
    if (self && self->m_lastError.isEmpty()) self->m_lastError = QString::fromLocal8Bit(message);
}

pxfield_t* NewPxFields(int count)
{
    // At least one element, because calloc of zero bytes may return null, which would pass for
    // lack of memory.
    auto* fields = static_cast<pxfield_t*>(std::calloc(size_t(std::max(count, 1)), sizeof(pxfield_t)));
    if (!fields) throw std::bad_alloc();
    return fields;
}

QString NativePath(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

}  // namespace zk::px::detail
