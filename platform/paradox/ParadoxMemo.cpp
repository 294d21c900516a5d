/*
 * Reads memos out of a memo file held in memory and builds the bytes of a new one; it opens and
 * saves no files itself. TMemoReader decrypts everything when constructed, then Memo() follows a
 * field's pointer and checks it against the block it leads to. TMemoWriter appends blocks and
 * fills the fields as Put() is called, and Finish() hands out the result. Both sides share the
 * layout constants below.
 */
#include "ParadoxMemo.h"

#include "ParadoxTypes.h"
#include "PxInternal.h"

#include <QDir>

#include <cstring>

namespace zk::px::detail {
namespace {

constexpr int SlotTable = 12;                       // slots start after the block's 12-byte head
constexpr int SlotCount = 64;
constexpr int SlotSize = 5;
// The slot table ends at 12 + 64 * 5 = 332; the data starts at 336, the next multiple of 16, which
// leaves 3760 bytes for memos.
constexpr int SharedDataStart = 0x150;              // first data step of a shared block
constexpr int SharedCapacity = MemoBlockSize - SharedDataStart;
constexpr int OwnHeadSize = 9;                      // type, block count, length, modification

// The header block a new memo file starts with (as pxlib writes it).
constexpr unsigned char HeaderStart[] = {0x00, 0x01, 0x00, 0x01, 0x00, 0x82, 0x73, 0x02, 0x00, 0x29, 0x00,
                                         0x00, 0x10, 0x00, 0x10, 0x00, 0x10, 0x40, 0x00, 0x00, 0x08, 0x00};

quint32 le32(const char* p)
{
    // Read as unsigned, because a plain char of 0x80 or more could be sign-extended and spoil the
    // higher bytes.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

quint16 le16(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}

void put32(char* p, quint32 v)
{
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (8 * i)) & 0xFF);
}

void put16(char* p, quint16 v)
{
    p[0] = char(v & 0xFF);
    p[1] = char(v >> 8);
}

void Crypt(QByteArray& bytes, quint32 encryption, bool encrypt)
{
    auto* data = reinterpret_cast<unsigned char*>(bytes.data());
    // Works in place on full blocks, so the size must be a multiple of MemoBlockSize. The reader
    // checks this beforehand; the writer grows only by whole blocks.
    for (qint64 at = 0; at < bytes.size(); at += MemoBlockSize) {
        if (encrypt) px_encrypt_mb_block(data + at, data + at, encryption, MemoBlockSize);
        else px_decrypt_mb_block(data + at, data + at, encryption, MemoBlockSize);
    }
}

}  // namespace

TMemoReader::TMemoReader(QByteArray bytes, quint32 encryption, QString path)
    : m_bytes(std::move(bytes)), m_path(std::move(path))
{
    if (m_bytes.size() < MemoBlockSize || m_bytes.size() % MemoBlockSize != 0)
        Damaged(QStringLiteral("大きさが不正です"));
    if (encryption != 0) Crypt(m_bytes, encryption, false);
    // The type byte means something only after decryption; the header block has type 0.
    if (m_bytes.at(0) != 0) Damaged(QStringLiteral("ヘッダーが不正です"));
}

void TMemoReader::Damaged(const QString& reason) const
{
    throw EParadoxError(QStringLiteral("メモファイル「%1」が壊れています（%2）。")
                            .arg(QDir::toNativeSeparators(m_path), reason));
}

quint32 MemoLength(const char* field, int leader)
{
    // After the leader come 4 bytes of offset and slot, 4 of length and 2 of modification number.
    return le32(field + leader + 4);
}

QByteArray TMemoReader::Memo(const char* field, int leader) const
{
    const quint32 length = MemoLength(field, leader);
    if (length == 0) return {};
    // A memo that fits the leader lies wholly in the row, so it can be read without a memo file.
    if (length <= quint32(leader)) return QByteArray(field, int(length));
    if (!IsOpen()) throw EParadoxError(QStringLiteral("メモファイルがありません。"));

    const quint32 pointer = le32(field + leader);
    // A pointer of 0x00002003 means the block at 0x2000 and slot 3.
    const qint64 block = pointer & 0xFFFFFF00u;
    const int slot = int(pointer & 0xFFu);
    // Offset 0 is the header block and holds no memo. The last test makes sure the whole block is
    // in the file before its head is read.
    if (block < MemoBlockSize || block % MemoBlockSize != 0 || block + MemoBlockSize > m_bytes.size())
        Damaged(QStringLiteral("メモの位置がファイルの外です"));
    const char* head = m_bytes.constData() + block;
    switch (head[0]) {
    case 2: {
        const qint64 blocks = le16(head + 1);
        // The length is kept both in the row and in the block; they must agree, and head and text
        // must fit the blocks claimed.
        if (slot != 0xFF || blocks < 1 || block + blocks * MemoBlockSize > m_bytes.size() ||
            le32(head + 3) != length || OwnHeadSize + qint64(length) > blocks * MemoBlockSize)
            Damaged(QStringLiteral("メモの位置が不正です"));
        return QByteArray(head + OwnHeadSize, qsizetype(length));
    }
    case 3: {
        if (slot >= SlotCount) Damaged(QStringLiteral("メモの位置が不正です"));
        const auto* entry = reinterpret_cast<const unsigned char*>(head + SlotTable + slot * SlotSize);
        const int start = entry[0] * 16;
        // The entry holds the number of 16-byte steps and the bytes used in the last one: 3 steps
        // with 8 in the last give 2 * 16 + 8 = 40.
        const quint32 stored = entry[1] == 0 ? 0 : quint32(entry[1] - 1) * 16 + entry[4];
        if (start < SharedDataStart || stored != length || start + qint64(length) > MemoBlockSize)
            Damaged(QStringLiteral("メモの位置が不正です"));
        return QByteArray(head + start, qsizetype(length));
    }
    default:
        Damaged(QStringLiteral("メモの位置が不正です"));
    }
}

TMemoWriter::TMemoWriter() : m_bytes(MemoBlockSize, '\0')
{
    std::memcpy(m_bytes.data(), HeaderStart, sizeof HeaderStart);
}

void TMemoWriter::Put(char* field, int leader, const QByteArray& memo)
{
    // Clears leader and pointer, so `field` must have room for leader + 10 bytes; a short memo
    // leaves the rest zero.
    std::memset(field, 0, size_t(leader + MemoPointerSize));
    const qsizetype length = memo.size();
    if (length == 0) return;
    put32(field + leader + 4, quint32(length));
    if (length <= leader) {
        std::memcpy(field, memo.constData(), size_t(length));
        return;
    }
    // The row repeats the memo's start; the file still gets the full text, which is what Memo()
    // returns.
    std::memcpy(field, memo.constData(), size_t(leader));
    const quint16 modification = 1;
    put16(field + leader + 8, modification);

    const int steps = int((length + 15) / 16);
    if (length <= SharedCapacity) {
        // Only the latest shared block is filled. A new one is begun when its slots run out or the
        // memo would pass step 256, the block's end.
        if (m_sharedBlock < 0 || m_nextSlot >= SlotCount || m_nextParagraph + steps > MemoBlockSize / 16) {
            m_sharedBlock = m_bytes.size();
            m_bytes.resize(m_bytes.size() + MemoBlockSize, '\0');
            // Taken after the resize, which may move the buffer.
            char* head = m_bytes.data() + m_sharedBlock;
            head[0] = 3;
            put16(head + 1, 1);
            m_nextParagraph = SharedDataStart / 16;
            m_nextSlot = 0;
        }
        char* head = m_bytes.data() + m_sharedBlock;
        auto* entry = reinterpret_cast<unsigned char*>(head + SlotTable + m_nextSlot * SlotSize);
        entry[0] = static_cast<unsigned char>(m_nextParagraph);
        // One byte is enough: the largest shared memo, 3760 bytes, takes 235 steps, and a start
        // step is at most 255.
        entry[1] = static_cast<unsigned char>(steps);
        entry[2] = static_cast<unsigned char>(modification & 0xFF);
        entry[3] = static_cast<unsigned char>(modification >> 8);
        // Between 1 and 16: a memo of 32 bytes has 2 steps and stores 16 here, not 0.
        entry[4] = static_cast<unsigned char>(length - qsizetype(steps - 1) * 16);
        std::memcpy(head + m_nextParagraph * 16, memo.constData(), size_t(length));
        // Blocks start at multiples of 4096, so the offset's lowest byte is free for the slot.
        put32(field + leader, quint32(m_sharedBlock) | quint32(m_nextSlot));
        m_nextParagraph += steps;
        ++m_nextSlot;
        return;
    }
    // Rounded up with the head included: 5000 bytes need 5009, which is 2 blocks.
    const qint64 blocks = (OwnHeadSize + length + MemoBlockSize - 1) / MemoBlockSize;
    if (blocks > 0xFFFF || m_bytes.size() + blocks * MemoBlockSize > 0x7FFFFF00LL)
        throw EParadoxError(QStringLiteral("メモが大きすぎます。"));
    const qint64 at = m_bytes.size();
    // Appended at the end; m_sharedBlock is an offset, so later short memos can go on filling that
    // earlier block.
    m_bytes.resize(at + blocks * MemoBlockSize, '\0');
    char* head = m_bytes.data() + at;
    head[0] = 2;
    put16(head + 1, quint16(blocks));
    put32(head + 3, quint32(length));
    put16(head + 7, modification);
    std::memcpy(head + OwnHeadSize, memo.constData(), size_t(length));
    put32(field + leader, quint32(at) | 0xFFu);
}

QByteArray TMemoWriter::Finish(quint32 encryption)
{
    // Encrypts a copy, so the writer's own bytes stay plain and Put() can still add to them.
    QByteArray bytes = m_bytes;
    if (encryption != 0) Crypt(bytes, encryption, true);
    return bytes;
}

}  // namespace zk::px::detail
