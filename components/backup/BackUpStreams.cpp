/*
 * Packs and unpacks byte streams piece by piece through chained stages. Data written to a packer
 * flows on to the sink behind it, and finish() on the first stage writes what is still held before
 * it ends the next one. Reading runs the other way: a decoder refills its buffer from the source
 * it wraps. The parallel encoder cuts its input into blocks, packs them in asynchronous tasks, and
 * writes the results in input order between a zlib header and checksum of its own. Stages hold
 * references to their neighbours, which must therefore outlive them.
 */
#include "BackUpStreams.h"

#include <QIODevice>
#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <cstring>
#include <future>
#include <thread>

namespace zk::backup {
namespace {

constexpr qint64 Block = 65536;

[[noreturn]] void corrupt(const QString& detail)
{
    throw EBackUpError(QStringLiteral("バックアップファイルが壊れています。（%1）").arg(detail));
}

QString zlibDetail(const z_stream& z, int rc)
{
    // zlib leaves msg null when it has no text for an error, so a dash takes its place.
    return QStringLiteral("zlib %1: %2").arg(rc).arg(z.msg ? QString::fromLatin1(z.msg) : QStringLiteral("-"));
}

}  // namespace

void DeviceSink::write(const char* data, qint64 size)
{
    while (size > 0) {
        const qint64 n = m_device.write(data, size);
        // A device may take fewer bytes than offered, so the loop goes on with the rest. Zero
        // counts as a failure too; otherwise a device that accepts nothing would keep the loop
        // running forever.
        if (n <= 0)
            throw EBackUpError(
                QStringLiteral("「%1」に書き込めません。\n%2").arg(m_name, m_device.errorString()));
        data += n;
        size -= n;
    }
}

// ------------------------------------------------------------ run-length

void RleEncoder::write(const char* data, qint64 size)
{
    const auto* p = reinterpret_cast<const unsigned char*>(data);
    const auto* end = p + size;
    // m_byte and m_run carry the open run from call to call, which is why the sizes of the writes
    // do not change the output. At the top of the loop m_run is 0 (no run open) to 255.
    while (p < end) {
        if (m_run > 0 && *p == m_byte) {
            // Count the rest of the run in one step, up to the 256 cap.
            const auto* q = p;
            while (q < end && *q == m_byte && m_run < 256) {
                ++q;
                ++m_run;
            }
            p = q;
            // The count byte holds the length less one, so 256 is the longest run it can express.
            // An equal byte after that opens a new run: 257 times 'z' gives 7a 7a ff 7a.
            if (m_run == 256) {
                emitRun();
                m_run = 0;
            }
            continue;
        }
        if (m_run > 0) emitRun();
        m_byte = *p++;
        m_run = 1;
    }
}

void RleEncoder::emitRun()
{
    const char b = char(m_byte);
    put(b);
    // The second copy tells the decoder that a count follows, so even a pair needs one: ten times
    // 'A' becomes 41 41 09, and "xx" grows to 78 78 01.
    if (m_run >= 2) {
        put(b);
        put(char(m_run - 1));
    }
}

void RleEncoder::flush()
{
    if (m_used > 0) m_next.write(m_buffer, m_used);
    m_used = 0;
}

void RleEncoder::finish()
{
    // The last run is still open here. It must enter the buffer before flush(), and the buffer
    // must go out before the next stage is ended.
    if (m_run > 0) emitRun();
    m_run = 0;
    flush();
    m_next.finish();
}

int RleDecoder::nextByte()
{
    if (m_pos == m_size) {
        if (m_eof) return -1;
        m_size = m_in.read(m_buffer, sizeof m_buffer);
        m_pos = 0;
        if (m_size == 0) {
            m_eof = true;
            return -1;
        }
    }
    // Read as unsigned, 0xff is 255 and cannot be mistaken for the -1 that means the end.
    return static_cast<unsigned char>(m_buffer[m_pos++]);
}

qint64 RleDecoder::read(char* data, qint64 max)
{
    qint64 produced = 0;
    while (produced < max) {
        // Bytes of a run that do not fit into `max` stay in m_pending for the next call. No new
        // input is read until they are gone, so the count is not overwritten.
        if (m_pending > 0) {
            const qint64 n = std::min(m_pending, max - produced);
            std::memset(data + produced, m_pendingByte, size_t(n));
            produced += n;
            m_pending -= n;
            continue;
        }
        const int b = nextByte();
        if (b < 0) {
            if (m_state == State::Two) corrupt(QStringLiteral("連続長がありません"));
            // A single byte is held back until its successor is known. At the end there is none,
            // so the byte goes out now; with the state back at Start the next round leaves the
            // loop.
            if (m_state == State::One) {
                m_pendingByte = m_prev;
                m_pending = 1;
                m_state = State::Start;
                continue;
            }
            break;
        }
        switch (m_state) {
        case State::Start:
            m_prev = (unsigned char)b;
            m_state = State::One;
            break;
        case State::One:
            if (b == m_prev) {
                m_state = State::Two;
            } else {
                m_pendingByte = m_prev;
                m_pending = 1;
                m_prev = (unsigned char)b;
            }
            break;
        case State::Two:
            m_pendingByte = m_prev;
            // The count covers the two bytes already read as well: 41 41 09 gives ten bytes in
            // all, and ff gives 256.
            m_pending = qint64(b) + 1;
            m_state = State::Start;
            break;
        }
    }
    return produced;
}

// ------------------------------------------------------------ zlib

DeflateEncoder::DeflateEncoder(ByteSink& next, int zlibLevel) : m_next(next), m_out(int(Block), Qt::Uninitialized)
{
    const int rc = deflateInit2(&m_z, zlibLevel, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw EBackUpError(QStringLiteral("圧縮を開始できません。（%1）").arg(zlibDetail(m_z, rc)));
}

DeflateEncoder::~DeflateEncoder()
{
    deflateEnd(&m_z);
}

void DeflateEncoder::run(int flush)
{
    for (;;) {
        m_z.next_out = reinterpret_cast<Bytef*>(m_out.data());
        m_z.avail_out = uInt(m_out.size());
        const int rc = deflate(&m_z, flush);
        // Z_BUF_ERROR only says that there was nothing to do. It comes up when the previous round
        // used the last input and filled the buffer exactly, and the test below then ends the
        // loop.
        if (rc == Z_STREAM_ERROR) throw EBackUpError(QStringLiteral("圧縮できません。（%1）").arg(zlibDetail(m_z, rc)));
        const qint64 have = m_out.size() - qint64(m_z.avail_out);
        if (have > 0) m_next.write(m_out.constData(), have);
        // A full buffer may hide more output, so without Z_FINISH the loop ends only when the
        // input is used up and room is left.
        if (flush == Z_FINISH ? rc == Z_STREAM_END : (m_z.avail_in == 0 && m_z.avail_out != 0)) return;
    }
}

void DeflateEncoder::write(const char* data, qint64 size)
{
    while (size > 0) {
        // avail_in is a 32-bit field, so larger input is handed over in parts.
        const qint64 n = std::min<qint64>(size, INT_MAX);
        m_z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        m_z.avail_in = uInt(n);
        run(Z_NO_FLUSH);
        data += n;
        size -= n;
    }
}

void DeflateEncoder::finish()
{
    m_z.next_in = nullptr;
    m_z.avail_in = 0;
    run(Z_FINISH);
    m_next.finish();
}

// ------------------------------------------------------------ deflate in blocks

namespace {

// Deflate refers back at most 32768 bytes; a longer dictionary would be of no use.
constexpr qsizetype WindowSize = 32768;

// One block of the stream as raw deflate: after `dictionary`, ended by a sync
// flush, or as the stream's last block.
QByteArray deflateBlock(const QByteArray& input, const QByteArray& dictionary, int zlibLevel, bool last)
{
    z_stream z{};
    // Negative window bits ask for raw deflate. A header and checksum from each block would break
    // the joined stream.
    int rc = deflateInit2(&z, zlibLevel, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (rc != Z_OK) throw EBackUpError(QStringLiteral("圧縮を開始できません。（%1）").arg(zlibDetail(z, rc)));
    const auto end = qScopeGuard([&z] { deflateEnd(&z); });
    if (!dictionary.isEmpty()) {
        rc = deflateSetDictionary(&z, reinterpret_cast<const Bytef*>(dictionary.constData()), uInt(dictionary.size()));
        if (rc != Z_OK) throw EBackUpError(QStringLiteral("圧縮できません。（%1）").arg(zlibDetail(z, rc)));
    }
    QByteArray out(qsizetype(deflateBound(&z, uLong(input.size()))) + 64, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
    z.avail_in = uInt(input.size());
    qsizetype have = 0;
    // A sync flush ends on a whole byte without marking the stream's end, so the next block can
    // simply be appended. Only the last block carries the final mark.
    const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
    for (;;) {
        // Too little room could make zlib repeat the flush marker in the next round. next_out is
        // set afresh each time because resize() may move the data.
        if (out.size() - have < 64) out.resize(out.size() * 2);
        z.next_out = reinterpret_cast<Bytef*>(out.data() + have);
        z.avail_out = uInt(out.size() - have);
        rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) throw EBackUpError(QStringLiteral("圧縮できません。（%1）").arg(zlibDetail(z, rc)));
        have = out.size() - qsizetype(z.avail_out);
        if (last ? rc == Z_STREAM_END : (z.avail_in == 0 && z.avail_out != 0)) break;
    }
    out.resize(have);
    return out;
}

}  // namespace

struct ParallelDeflateEncoder::Job {
    std::future<QByteArray> packed;
};

// A block size below 1 is raised to 1, since write() would make no progress with 0.
// hardware_concurrency() may report 0, hence the floor of two threads.
ParallelDeflateEncoder::ParallelDeflateEncoder(ByteSink& next, int zlibLevel, qint64 blockSize, int threads)
    : m_next(next),
      m_level(zlibLevel),
      m_blockSize(std::max<qint64>(blockSize, 1)),
      m_threads(threads > 0 ? size_t(threads) : std::max(2u, std::thread::hardware_concurrency())),
      m_adler(adler32(0, nullptr, 0))
{
    if (zlibLevel < Z_DEFAULT_COMPRESSION || zlibLevel > Z_BEST_COMPRESSION)
        throw EBackUpError(QStringLiteral("圧縮を開始できません。（zlib level %1）").arg(zlibLevel));
    m_pending.reserve(m_blockSize);
}

// A block still being packed finishes before its input goes away (the
// futures of std::async wait when they are destroyed).
ParallelDeflateEncoder::~ParallelDeflateEncoder() = default;

void ParallelDeflateEncoder::write(const char* data, qint64 size)
{
    while (size > 0) {
        const qint64 n = std::min(size, m_blockSize - m_pending.size());
        m_pending.append(data, n);
        data += n;
        size -= n;
        // A full block goes out at once, even if no input follows. Input of exactly one block thus
        // ends with an empty last block from finish().
        if (m_pending.size() == m_blockSize) submit(false);
    }
}

void ParallelDeflateEncoder::submit(bool last)
{
    if (!m_started) {
        // The header DeflateEncoder's zlib writes: window 15 bits, and the
        // level's class as zlib gives it.
        const int level = m_level == Z_DEFAULT_COMPRESSION ? 6 : m_level;
        const int levelFlags = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
        int header = ((Z_DEFLATED + ((15 - 8) << 4)) << 8) | (levelFlags << 6);
        // Both header bytes, read as one big-endian number, must be a multiple of 31. At the
        // default level 0x7880 leaves 3, so 28 is added and 78 9c is written.
        header += 31 - header % 31;
        const char bytes[2] = {char(header >> 8), char(header & 0xff)};
        m_next.write(bytes, 2);
        m_started = true;
    }
    QByteArray input = std::move(m_pending);
    m_pending = QByteArray();
    if (!last) m_pending.reserve(m_blockSize);
    // The checksum covers the unpacked bytes in input order, so it is taken here and not in the
    // tasks, which may finish in any order.
    m_adler = adler32(m_adler, reinterpret_cast<const Bytef*>(input.constData()), uInt(input.size()));
    const QByteArray dictionary = m_dictionary;
    // Blocks shorter than the window build it up from several predecessors; with 100-byte blocks
    // it spans some 328 of them. The block's own dictionary was copied before this update.
    m_dictionary = input.size() >= WindowSize ? input.right(WindowSize) : (m_dictionary + input).right(WindowSize);
    auto job = std::make_unique<Job>();
    // std::async keeps its own copies of the arguments, so the task touches no member. The
    // explicit policy makes it start now instead of waiting for get().
    job->packed = std::async(std::launch::async, deflateBlock, input, dictionary, m_level, last);
    // Beyond m_threads queued jobs the caller waits for the oldest, which bounds the memory held
    // by blocks.
    m_jobs.push_back(std::move(job));
    while (m_jobs.size() > m_threads) writeOldest();
}

void ParallelDeflateEncoder::writeOldest()
{
    const std::unique_ptr<Job> job = std::move(m_jobs.front());
    m_jobs.pop_front();
    // get() waits for the block and rethrows here whatever deflateBlock threw.
    m_next.write(job->packed.get());
}

void ParallelDeflateEncoder::finish()
{
    // No block was ever filled, so m_pending holds the whole input, possibly none. The plain
    // encoder writes header and checksum and also ends m_next, hence the return.
    if (!m_started) {
        DeflateEncoder whole(m_next, m_level);
        whole.write(m_pending);
        whole.finish();
        m_pending.clear();
        return;
    }
    submit(true);
    while (!m_jobs.empty()) writeOldest();
    const char trailer[4] = {char(m_adler >> 24), char(m_adler >> 16), char(m_adler >> 8), char(m_adler)};
    m_next.write(trailer, 4);
    m_next.finish();
}

InflateDecoder::InflateDecoder(ByteSource& in) : m_in(in), m_buffer(int(Block), Qt::Uninitialized)
{
    const int rc = inflateInit(&m_z);
    if (rc != Z_OK) throw EBackUpError(QStringLiteral("展開を開始できません。（%1）").arg(zlibDetail(m_z, rc)));
}

InflateDecoder::~InflateDecoder()
{
    inflateEnd(&m_z);
}

qint64 InflateDecoder::read(char* data, qint64 max)
{
    if (m_done || max <= 0) return 0;
    const uInt want = uInt(std::min<qint64>(max, INT_MAX));
    m_z.next_out = reinterpret_cast<Bytef*>(data);
    m_z.avail_out = want;
    // A return of 0 means the end of the stream, so the loop goes on until at least one byte is
    // out; inflate may use up input, such as the header, without giving any.
    while (m_z.avail_out == want) {
        if (m_z.avail_in == 0 && !m_inEof) {
            const qint64 n = m_in.read(m_buffer.data(), m_buffer.size());
            if (n == 0) m_inEof = true;
            m_z.next_in = reinterpret_cast<Bytef*>(m_buffer.data());
            m_z.avail_in = uInt(n);
        }
        const int rc = inflate(&m_z, Z_NO_FLUSH);
        if (rc == Z_STREAM_END) {
            m_done = true;
            break;
        }
        // No progress is harmless while the source can still give input. Once it has ended, the
        // stream was cut off.
        if (rc == Z_BUF_ERROR || (rc == Z_OK && m_z.avail_in == 0 && m_inEof && m_z.avail_out == want)) {
            if (m_inEof && m_z.avail_in == 0) corrupt(QStringLiteral("圧縮データが途中で終わっています"));
            continue;
        }
        if (rc != Z_OK) corrupt(zlibDetail(m_z, rc));
    }
    return qint64(want - m_z.avail_out);
}

// ------------------------------------------------------------ plain sources

qint64 DeviceSource::read(char* data, qint64 max)
{
    const qint64 want = std::min(max, m_left);
    if (want <= 0) return 0;
    const qint64 n = m_device.read(data, want);
    if (n < 0) throw EBackUpError(QStringLiteral("バックアップファイルを読み込めません。\n%1").arg(m_device.errorString()));
    // An early end of the device sets the rest to 0, so later calls return 0 without reading it
    // again.
    m_left = n == 0 ? 0 : m_left - n;
    return n;
}

qint64 ByteArraySource::read(char* data, qint64 max)
{
    const qint64 n = std::min(max, m_bytes.size() - m_pos);
    std::memcpy(data, m_bytes.constData() + m_pos, size_t(n));
    m_pos += n;
    return n;
}

void readExactly(ByteSource& in, char* data, qint64 size)
{
    while (size > 0) {
        const qint64 n = in.read(data, size);
        if (n == 0) corrupt(QStringLiteral("データが途中で終わっています"));
        data += n;
        size -= n;
    }
}

void copyExactly(ByteSource& in, ByteSink& out, qint64 size)
{
    QByteArray buffer(int(std::min(size, Block)), Qt::Uninitialized);
    while (size > 0) {
        // Never asking for more than is left keeps the bytes after this item in the source.
        const qint64 n = in.read(buffer.data(), std::min<qint64>(size, buffer.size()));
        if (n == 0) corrupt(QStringLiteral("データが途中で終わっています"));
        out.write(buffer.constData(), n);
        size -= n;
    }
}

qint64 drain(ByteSource& in)
{
    QByteArray buffer(int(Block), Qt::Uninitialized);
    qint64 total = 0;
    while (const qint64 n = in.read(buffer.data(), buffer.size())) total += n;
    // Reading to the very end also makes a decoder check what comes last, such as the zlib
    // checksum or a missing run count.
    return total;
}

int zlibLevelFor(int compressLevel)
{
    switch (compressLevel) {
    case 0: return Z_NO_COMPRESSION;
    case 1: return Z_BEST_SPEED;
    case 2: return Z_DEFAULT_COMPRESSION;
    default: return Z_BEST_COMPRESSION;
    }
}

}  // namespace zk::backup
