#pragma once
// The stages a container's packed image flows through, so that a book dump
// of any size is packed and unpacked in blocks instead of being held whole.
//
// Writing: bytes go into a ByteSink; the packers (RleEncoder, DeflateEncoder)
// are sinks that pass their output on to the next sink, the last one a device.
// Reading: a ByteSource gives bytes; the unpackers wrap the source they read
// from. Every stage treats its input as untrusted: a stream that ends early or
// does not decode raises EBackUpError.
#include "BackUpError.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <deque>
#include <memory>
#include <zlib.h>

class QIODevice;

namespace zk::backup {

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void write(const char* data, qint64 size) = 0;
    // Ends the stream: a packer writes what it still holds, then ends the
    // next stage.
    virtual void finish() {}
    void write(QByteArrayView bytes) { write(bytes.data(), bytes.size()); }
};

// Writes to an open device; a short write (a full disk, a lost medium)
// raises EBackUpError naming `name`.
class DeviceSink : public ByteSink {
public:
    DeviceSink(QIODevice& device, QString name) : m_device(device), m_name(std::move(name)) {}
    void write(const char* data, qint64 size) override;
    using ByteSink::write;

private:
    QIODevice& m_device;
    QString m_name;
};

class ByteArraySink : public ByteSink {
public:
    void write(const char* data, qint64 size) override { bytes.append(data, size); }
    using ByteSink::write;
    QByteArray bytes;
};

// Run-length packing: a run of k equal bytes b (2 <= k <= 256) becomes the
// three bytes b, b, k-1; any other byte stays itself. Longer runs are cut
// into runs of 256 and a rest. Runs may span calls of write().
class RleEncoder : public ByteSink {
public:
    explicit RleEncoder(ByteSink& next) : m_next(next) {}
    void write(const char* data, qint64 size) override;
    using ByteSink::write;
    void finish() override;

private:
    void emitRun();
    void put(char c)
    {
        if (m_used == sizeof m_buffer) flush();
        m_buffer[m_used++] = c;
    }
    void flush();

    ByteSink& m_next;
    unsigned char m_byte = 0;
    int m_run = 0;
    char m_buffer[65536];
    qint64 m_used = 0;
};

// One zlib stream (RFC 1950 header, window 15 bits, memory level 8, default
// strategy) at a zlib level from Z_NO_COMPRESSION to 9 or -1 (the default).
class DeflateEncoder : public ByteSink {
public:
    DeflateEncoder(ByteSink& next, int zlibLevel);
    ~DeflateEncoder() override;
    void write(const char* data, qint64 size) override;
    using ByteSink::write;
    void finish() override;

private:
    void run(int flush);

    ByteSink& m_next;
    z_stream m_z{};
    QByteArray m_out;
};

// The same zlib stream format, deflated in blocks on several threads: each
// block starts from the last 32 kB before it as its dictionary and ends on a
// byte boundary (a sync flush), so any inflate reads the blocks as one
// stream with one checksum. A packed book dump of many megabytes then costs
// a fraction of one processor's time. Input smaller than one block is packed
// by DeflateEncoder, byte for byte as it would be.
class ParallelDeflateEncoder : public ByteSink {
public:
    // threads 0: as many as the processor runs at once (at least two).
    ParallelDeflateEncoder(ByteSink& next, int zlibLevel, qint64 blockSize = qint64(1) << 20, int threads = 0);
    ~ParallelDeflateEncoder() override;
    void write(const char* data, qint64 size) override;
    using ByteSink::write;
    void finish() override;

private:
    struct Job;
    void submit(bool last);
    void writeOldest();

    ByteSink& m_next;
    int m_level;
    qint64 m_blockSize;
    size_t m_threads;
    QByteArray m_pending;     // input not yet handed to a block
    QByteArray m_dictionary;  // the last 32 kB handed on
    uLong m_adler;
    bool m_started = false;   // the stream's header is written
    std::deque<std::unique_ptr<Job>> m_jobs;  // in the order of the input
};

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to `max` bytes; 0 only at the end of the stream.
    virtual qint64 read(char* data, qint64 max) = 0;
};

// At most `limit` bytes of a device from its current position; a read error
// raises EBackUpError.
class DeviceSource : public ByteSource {
public:
    DeviceSource(QIODevice& device, qint64 limit) : m_device(device), m_left(limit) {}
    qint64 read(char* data, qint64 max) override;

private:
    QIODevice& m_device;
    qint64 m_left;
};

class ByteArraySource : public ByteSource {
public:
    explicit ByteArraySource(QByteArray bytes) : m_bytes(std::move(bytes)) {}
    qint64 read(char* data, qint64 max) override;

private:
    QByteArray m_bytes;
    qint64 m_pos = 0;
};

// The inverse of RleEncoder: b, b, c gives c+1 copies of b. A stream that
// ends after b, b without its count is refused.
class RleDecoder : public ByteSource {
public:
    explicit RleDecoder(ByteSource& in) : m_in(in) {}
    qint64 read(char* data, qint64 max) override;

private:
    int nextByte();

    ByteSource& m_in;
    enum class State { Start, One, Two } m_state = State::Start;
    unsigned char m_prev = 0;
    unsigned char m_pendingByte = 0;
    qint64 m_pending = 0;
    char m_buffer[65536];
    qint64 m_pos = 0, m_size = 0;
    bool m_eof = false;
};

// Inflates one zlib stream. Corrupt data, and input that ends before the
// stream does, are refused; bytes after the stream's end are ignored.
class InflateDecoder : public ByteSource {
public:
    explicit InflateDecoder(ByteSource& in);
    ~InflateDecoder() override;
    qint64 read(char* data, qint64 max) override;

private:
    ByteSource& m_in;
    z_stream m_z{};
    QByteArray m_buffer;
    bool m_inEof = false;
    bool m_done = false;
};

// Fills exactly `size` bytes or raises EBackUpError ("the image ends early").
void readExactly(ByteSource& in, char* data, qint64 size);
// Passes exactly `size` bytes from `in` to `out`, in blocks.
void copyExactly(ByteSource& in, ByteSink& out, qint64 size);
// Reads to the end and returns how many bytes there were.
qint64 drain(ByteSource& in);

// zlib level of the container's CompressLevel 0..3: stored, fastest, the
// library default, best.
int zlibLevelFor(int compressLevel);

}  // namespace zk::backup
