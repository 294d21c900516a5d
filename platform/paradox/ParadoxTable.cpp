/*
 * Keeps a Paradox table in memory as raw fixed-width records with the memo texts beside them, and
 * converts between those bytes and QVariant values. Reading checks the header and the chain of
 * blocks first, then takes field names and records from pxlib and memo texts from a memo reader.
 * Multi-row edits and layout changes are built on the side and swapped in at the end, so a refused
 * value leaves the table as it was. Sorting, key checks and the maximum compare stored bytes
 * directly, relying on encodings that order like the values. Writing builds the table, memo and
 * index files in memory, checks the result, and then replaces the files on disk in one folder
 * change.
 */
#include "ParadoxTable.h"

#include "Cp932.h"
#include "Currency.h"
#include "ParadoxFolder.h"
#include "ParadoxMemo.h"
#include "ParadoxPassword.h"
#include "PxInternal.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

namespace zk::px {

using detail::TMemoryFile;
using detail::TPxDoc;

// ---------------------------------------------------------------------------
// Field kinds

int FieldRecordSize(const TParadoxField& field)
{
    // Widths in the record, not the declared sizes. An Alpha of 10, a Short and a Number take 10 +
    // 2 + 8 = 20 bytes.
    switch (field.Type) {
    case TParadoxFieldType::Alpha: return field.Size;
    // Size counts only the start of the text kept in the record; the pointer into the memo file
    // follows it.
    case TParadoxFieldType::Memo: return field.Size + detail::MemoPointerSize;
    case TParadoxFieldType::Short: return 2;
    case TParadoxFieldType::Logical: return 1;
    case TParadoxFieldType::Date:
    case TParadoxFieldType::Long:
    case TParadoxFieldType::AutoInc: return 4;
    case TParadoxFieldType::Money:
    case TParadoxFieldType::Number: return 8;
    }
    return 0;
}

QString FieldTypeName(TParadoxFieldType type)
{
    switch (type) {
    case TParadoxFieldType::Alpha: return QStringLiteral("Alpha");
    case TParadoxFieldType::Date: return QStringLiteral("Date");
    case TParadoxFieldType::Short: return QStringLiteral("Short");
    case TParadoxFieldType::Long: return QStringLiteral("Long");
    case TParadoxFieldType::Money: return QStringLiteral("Money");
    case TParadoxFieldType::Number: return QStringLiteral("Number");
    case TParadoxFieldType::Logical: return QStringLiteral("Logical");
    case TParadoxFieldType::Memo: return QStringLiteral("Memo");
    case TParadoxFieldType::AutoInc: return QStringLiteral("AutoInc");
    }
    // Only a value outside the enumeration gets here, since each kind has its own case.
    return {};
}

namespace {

// The header holds a field's size in one byte, so 255 is the most it can state.
constexpr int MaxAlphaSize = 255;
// The header byte of a memo counts the leader and the pointer together, so the leader's limit has
// to be lower than that of an Alpha.
constexpr int MaxMemoLeader = 240;
constexpr int MaxFields = 255;
// Counted in CP932 bytes, not characters: a name made of double-byte characters can have 12 of
// them.
constexpr int MaxFieldNameBytes = 25;
// Stored dates are day numbers with 0001-01-01 as day 1: its Julian day 1721426 minus this offset
// gives 1.
constexpr qint64 DateOffset = 1721425;  // Julian day of the day before 0001-01-01

int PxTypeCode(TParadoxFieldType type)
{
    // The inverse of FieldFromPx for the type code; the size that goes with the code is
    // FieldRecordSize.
    switch (type) {
    case TParadoxFieldType::Alpha: return pxfAlpha;
    case TParadoxFieldType::Date: return pxfDate;
    case TParadoxFieldType::Short: return pxfShort;
    case TParadoxFieldType::Long: return pxfLong;
    case TParadoxFieldType::Money: return pxfCurrency;
    case TParadoxFieldType::Number: return pxfNumber;
    case TParadoxFieldType::Logical: return pxfLogical;
    case TParadoxFieldType::Memo: return pxfMemoBLOb;
    case TParadoxFieldType::AutoInc: return pxfAutoInc;
    }
    return 0;
}

// The field kind of a type code and size in a header; false for a kind
// this layer does not know or a size that does not go with it.
bool FieldFromPx(int code, int size, TParadoxField& field)
{
    switch (code) {
    // Alpha takes its size from the header. For the fixed-width kinds field.Size is left untouched
    // and the size only has to match the kind.
    case pxfAlpha: field.Type = TParadoxFieldType::Alpha; field.Size = size; return size >= 1 && size <= MaxAlphaSize;
    case pxfDate: field.Type = TParadoxFieldType::Date; return size == 4;
    case pxfShort: field.Type = TParadoxFieldType::Short; return size == 2;
    case pxfLong: field.Type = TParadoxFieldType::Long; return size == 4;
    case pxfCurrency: field.Type = TParadoxFieldType::Money; return size == 8;
    case pxfNumber: field.Type = TParadoxFieldType::Number; return size == 8;
    case pxfLogical: field.Type = TParadoxFieldType::Logical; return size == 1;
    case pxfAutoInc: field.Type = TParadoxFieldType::AutoInc; return size == 4;
    case pxfMemoBLOb:
        field.Type = TParadoxFieldType::Memo;
        // The header's size includes the pointer. A size smaller than the pointer gives a negative
        // leader, which the range check on the next line refuses.
        field.Size = size - detail::MemoPointerSize;
        return field.Size >= 1 && field.Size <= MaxMemoLeader;
    default: return false;
    }
}

[[noreturn]] void Damaged(const QString& path, const QString& reason)
{
    // Checks throughout the reading code go on without a return after calling this, so it must
    // keep throwing; CheckHeader, for one, reads fixed offsets straight after its length check.
    throw EParadoxError(QStringLiteral("テーブル「%1」が壊れています（%2）。").arg(detail::NativePath(path), reason));
}

// ---- the record encodings: big-endian, sign bit flipped, all zero = NULL,
// so that comparing the bytes compares the values.

quint16 be16(const char* p)
{
    // Plain char may be signed, and a byte such as 0x80 would then spread its sign into the higher
    // bits. The other readers cast for the same reason.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] << 8 | u[1]);
}

quint32 be32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    // Each byte is widened to 32 bits before the shift; a top byte of 0x80 or more shifted left by
    // 24 would not fit a signed int.
    return quint32(u[0]) << 24 | quint32(u[1]) << 16 | quint32(u[2]) << 8 | quint32(u[3]);
}

quint64 be64(const char* p)
{
    return quint64(be32(p)) << 32 | be32(p + 4);
}

void putBe16(char* p, quint16 v)
{
    p[0] = char(v >> 8);
    p[1] = char(v & 0xFF);
}

void putBe32(char* p, quint32 v)
{
    // The highest byte goes first: i = 0 shifts by 24, i = 3 by 0.
    for (int i = 0; i < 4; ++i) p[i] = char((v >> (24 - 8 * i)) & 0xFF);
}

void putBe64(char* p, quint64 v)
{
    putBe32(p, quint32(v >> 32));
    putBe32(p + 4, quint32(v & 0xFFFFFFFFu));
}

bool AllZero(const char* p, int n)
{
    // This is the test for NULL. It works because Encode refuses the values whose encoding would
    // come out as all zero bytes.
    for (int i = 0; i < n; ++i)
        if (p[i] != 0) return false;
    return true;
}

qint32 DecodeLong(const char* p)
{
    // Flipping the sign bit undoes the ordering trick: 80 00 00 05 becomes 5, and 7F FF FF FF
    // becomes -1.
    return qint32(be32(p) ^ 0x80000000u);
}

void EncodeLong(char* p, qint32 v)
{
    // The lowest 32-bit value would turn into four zero bytes and read back as NULL, so callers
    // must keep it out; Encode does.
    putBe32(p, quint32(v) ^ 0x80000000u);
}

double DecodeDouble(const char* p)
{
    quint64 bits = be64(p);
    // A set top bit means a non-negative value, which only needs that bit cleared. Otherwise all
    // bits were inverted, and inverting them again restores the negative value.
    bits = (bits & 0x8000000000000000ull) ? (bits & ~0x8000000000000000ull) : ~bits;
    return std::bit_cast<double>(bits);
}

void EncodeDouble(char* p, double v)
{
    quint64 bits = std::bit_cast<quint64>(v);
    // Negative values are inverted completely so that larger magnitudes sort lower. 1.0 (3FF0...)
    // is stored as BFF0..., -1.0 (BFF0...) as 400FFF..., and -2.0 (C000...) as 3FFFFF..., which
    // sorts before -1.0. Zero becomes 80 followed by zeros and stays distinct from NULL.
    bits = (bits & 0x8000000000000000ull) ? ~bits : (bits | 0x8000000000000000ull);
    putBe64(p, bits);
}

quint16 le16(const char* p)
{
    // The header and the block heads are little-endian, unlike the field values inside records.
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint16(u[0] | u[1] << 8);
}

quint32 le32(const char* p)
{
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

// ---- the header, checked before pxlib sees the file

struct THeaderInfo {
    int RecordSize = 0;
    int HeaderSize = 0;
    int FileType = 0;
    // In bytes; the header itself gives it in units of 1024.
    int BlockSize = 0;
    int RowCount = 0;
    int FileBlocks = 0;
    // Blocks are numbered from 1, and 0 means there is no block.
    int FirstBlock = 0;
    int KeyFields = 0;
    int Version = 0;
    int CodePage = 0;
    // 0 means the table is not encrypted.
    quint32 Encryption = 0;
    QList<TParadoxField> Fields;  // kinds and sizes; names come from pxlib
};

THeaderInfo CheckHeader(const QByteArray& bytes, const QString& path, bool checkBlocks)
{
    // Works on the raw bytes alone. Each check lets the ones after it read further or calculate
    // without overflow, so their order matters.
    const char* b = bytes.constData();
    const qint64 size = bytes.size();
    // The fixed fields read next all lie below this offset, so they need no further length checks.
    if (size < 0x58) Damaged(path, QStringLiteral("ファイルが途中で切れています"));
    THeaderInfo h;
    h.RecordSize = le16(b + 0x00);
    h.HeaderSize = le16(b + 0x02);
    h.FileType = static_cast<unsigned char>(b[0x04]);
    const int maxTableSize = static_cast<unsigned char>(b[0x05]);
    const quint32 rows = le32(b + 0x06);
    h.FileBlocks = le16(b + 0x0C);
    h.FirstBlock = le16(b + 0x0E);
    const int fieldCount = le16(b + 0x21);
    h.KeyFields = le16(b + 0x23);
    h.Version = static_cast<unsigned char>(b[0x39]);
    // Since format 4 the checksum moved to the extended header, marked by
    // this pattern in the old place.
    h.Encryption = le32(b + 0x25);
    // The checksum at 0x5C takes four bytes, hence the test for 0x60. With the marker but no
    // extended header the table counts as unencrypted.
    if (h.Encryption == 0xFF00FF00u) h.Encryption = h.Version >= 5 && size >= 0x60 ? le32(b + 0x5C) : 0;

    // Only keyed and unkeyed data tables pass; other file types, a primary index for example, are
    // refused here.
    if (h.FileType != pxfFileTypIndexDB && h.FileType != pxfFileTypNonIndexDB)
        Damaged(path, QStringLiteral("テーブルの種類が不正です"));
    if (maxTableSize < 1 || maxTableSize > 32) Damaged(path, QStringLiteral("ブロックの大きさが不正です"));
    // A stored 4 gives blocks of 4096 bytes; the largest accepted value, 32, gives 32768.
    h.BlockSize = maxTableSize * 0x400;
    if (fieldCount < 1 || fieldCount > MaxFields) Damaged(path, QStringLiteral("フィールド数が不正です"));
    // Key fields are the first ones of the table, so there cannot be more of them than fields, and
    // an unkeyed table must state none.
    if (h.KeyFields > fieldCount || (h.FileType == pxfFileTypNonIndexDB && h.KeyFields != 0))
        Damaged(path, QStringLiteral("キーの数が不正です"));
    // The field list has two bytes per field, type code and size. In version 5 and later it starts
    // at 0x78 (120), so ten fields need a header of at least 140 bytes.
    const int fieldInfo = h.Version >= 5 ? 0x78 : 0x58;
    if (h.HeaderSize < fieldInfo + 2 * fieldCount) Damaged(path, QStringLiteral("ヘッダーの大きさが不正です"));
    if (size < h.HeaderSize) Damaged(path, QStringLiteral("ファイルが途中で切れています"));
    // Can be read without another length check: the two tests above show that a file of this
    // version reaches beyond 0x78.
    if (h.Version >= 5) h.CodePage = le16(b + 0x6A);

    int recordSize = 0;
    for (int i = 0; i < fieldCount; ++i) {
        TParadoxField f;
        const int code = static_cast<unsigned char>(b[fieldInfo + 2 * i]);
        const int fieldSize = static_cast<unsigned char>(b[fieldInfo + 2 * i + 1]);
        if (!FieldFromPx(code, fieldSize, f))
            Damaged(path, QStringLiteral("フィールド %1 の型が不正です").arg(i + 1));
        recordSize += fieldSize;
        h.Fields.append(f);
    }
    // The six bytes are the head of a block, so this demands room for at least one record. Every
    // accepted field is at least one byte wide, so RecordSize is not zero when it divides below.
    if (recordSize != h.RecordSize || recordSize + 6 > h.BlockSize)
        Damaged(path, QStringLiteral("レコードの大きさが不正です"));
    // Calculated in 64 bits: 65535 blocks of 32768 bytes plus the header go past the range of int.
    if (h.HeaderSize + qint64(h.FileBlocks) * h.BlockSize > size)
        Damaged(path, QStringLiteral("ファイルが途中で切れています"));
    // The most rows the blocks could hold. With 4096-byte blocks and 100-byte records, (4096 - 6)
    // / 100 = 40 rows fit in one block, so three blocks allow at most 120.
    if (rows > quint32(h.FileBlocks) * quint32((h.BlockSize - 6) / h.RecordSize))
        Damaged(path, QStringLiteral("レコード数が不正です"));
    // Fits an int: the check above lets through at most 65535 * 32762 rows.
    h.RowCount = int(rows);
    if (!checkBlocks) return h;

    // Walk the chain of data blocks: every link inside the file, no loop,
    // and the rows of the blocks add up to the header's count.
    QByteArray scratch;
    qint64 counted = 0;
    int steps = 0;
    for (int block = h.FirstBlock; block != 0;) {
        // A chain without a loop visits each block at most once, so more steps than blocks means
        // some block came up twice. Testing the number first keeps head inside the file.
        if (block > h.FileBlocks || ++steps > h.FileBlocks) Damaged(path, QStringLiteral("ブロックのつながりが不正です"));
        // Block 1 starts right behind the header.
        const char* head = b + h.HeaderSize + qint64(block - 1) * h.BlockSize;
        if (h.Encryption != 0) {
            // Decryption runs in place, so it gets a copy and the caller's bytes stay as they are.
            // The block's number goes into it too and must be the one just followed.
            scratch = QByteArray(head, h.BlockSize);
            auto* s = reinterpret_cast<unsigned char*>(scratch.data());
            px_decrypt_db_block(s, s, h.Encryption, h.BlockSize, block);
            head = scratch.constData();
        }
        const int next = le16(head);
        // Not a byte count but the offset of the last record in the block, signed; a negative
        // value marks a block without rows.
        const int used = qint16(le16(head + 4));
        if (used >= 0) {
            // The offset must fall on a record boundary, and the record that starts there must
            // still end inside the block.
            if (used % h.RecordSize != 0 || 6 + used + h.RecordSize > h.BlockSize)
                Damaged(path, QStringLiteral("ブロックのレコード数が不正です"));
            // With 100-byte records an offset of 200 means rows at 0, 100 and 200: 200 / 100 + 1 =
            // 3.
            counted += used / h.RecordSize + 1;
        }
        block = next;
    }
    if (counted != h.RowCount) Damaged(path, QStringLiteral("レコード数が合いません"));
    return h;
}

QByteArray ReadWholeFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EParadoxError(QStringLiteral("テーブル「%1」を開けません（%2）。").arg(detail::NativePath(path), file.errorString()));
    QByteArray bytes = file.readAll();
    // readAll returns whatever it got, so a read that broke off halfway shows only in the file's
    // error state.
    if (file.error() != QFileDevice::NoError)
        throw EParadoxError(QStringLiteral("テーブル「%1」を読めません（%2）。").arg(detail::NativePath(path), file.errorString()));
    return bytes;
}

QByteArray FieldNameBytes(const QString& name)
{
    return Cp932::encode(name);
}

void CheckFields(const TParadoxFields& fields, int keyFields)
{
    // The rules for a layout that is to be created or written. Fields that come from a file are
    // checked by CheckHeader instead, and by this function when the table is written.
    if (fields.isEmpty() || fields.size() > MaxFields)
        throw EParadoxError(QStringLiteral("フィールドの数が不正です（%1）。").arg(fields.size()));
    if (keyFields < 0 || keyFields > fields.size())
        throw EParadoxError(QStringLiteral("キーの数が不正です（%1）。").arg(keyFields));
    for (int i = 0; i < fields.size(); ++i) {
        const TParadoxField& f = fields[i];
        QByteArray name;
        // A name that CP932 cannot express leaves the byte array empty, and the test below then
        // refuses it like an empty name.
        try {
            name = Cp932::encodeStrict(f.Name);
        } catch (const zk::Exception&) {
        }
        if (name.isEmpty() || name.size() > MaxFieldNameBytes || name.contains('\0'))
            throw EParadoxError(QStringLiteral("フィールド名「%1」は使えません。").arg(f.Name));
        // FieldIndex ignores case when it looks up a name, so two names differing only in case
        // could not be told apart.
        for (int j = 0; j < i; ++j)
            if (fields[j].Name.compare(f.Name, Qt::CaseInsensitive) == 0)
                throw EParadoxError(QStringLiteral("フィールド名「%1」が重複しています。").arg(f.Name));
        // Only Alpha and Memo carry a size; the other kinds have to leave it 0, as their width
        // follows from the type.
        bool sizeOk = true;
        if (f.Type == TParadoxFieldType::Alpha) sizeOk = f.Size >= 1 && f.Size <= MaxAlphaSize;
        else if (f.Type == TParadoxFieldType::Memo) sizeOk = f.Size >= 1 && f.Size <= MaxMemoLeader;
        else sizeOk = f.Size == 0;
        if (!sizeOk)
            throw EParadoxError(QStringLiteral("フィールド「%1」の大きさが不正です（%2）。").arg(f.Name).arg(f.Size));
        // Keys are compared by the bytes in the record, and there a memo has only its leader and
        // pointer, not its whole text.
        if (i < keyFields && f.Type == TParadoxFieldType::Memo)
            throw EParadoxError(QStringLiteral("メモのフィールド「%1」はキーになれません。").arg(f.Name));
    }
}

bool IsIntegerType(const QVariant& v)
{
    // Bool is not in the list, so a number field does not take true as 1; the Logical case of
    // Encode handles it separately.
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar: return true;
    default: return false;
    }
}

// The value as a whole number, when it is one.
std::optional<qint64> WholeNumber(const QVariant& v)
{
    if (IsIntegerType(v)) {
        // An unsigned value above the signed maximum would turn negative in toLongLong.
        if (v.metaType().id() == QMetaType::ULongLong && v.toULongLong() > quint64(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return v.toLongLong();
    }
    if (v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
        const double d = v.toDouble();
        // Below 9.0e15, which is less than 2^53, a double holds whole numbers exactly. 5.0 gives
        // 5, while 5.5, infinities and NaN give nothing.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.0e15) return qint64(d);
    }
    return std::nullopt;
}

std::optional<double> RealNumber(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<zk::Currency>()) return v.value<zk::Currency>().toDouble();
    if (IsIntegerType(v) || v.metaType().id() == QMetaType::Double || v.metaType().id() == QMetaType::Float) {
        const double d = v.toDouble();
        // Keeps infinities and NaN out of the file. That includes the NaN with all bits set, which
        // EncodeDouble would turn into eight zero bytes, meaning NULL.
        if (std::isfinite(d)) return d;
    }
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------
// The table

TParadoxTable::TParadoxTable(TParadoxFields fields, int keyFieldCount)
{
    // The check comes before any member is set, because SetFields takes the list as it is.
    CheckFields(fields, keyFieldCount);
    SetFields(std::move(fields));
    m_keyFields = keyFieldCount;
}

void TParadoxTable::SetFields(TParadoxFields fields)
{
    // Derives the layout from the field list: a record offset for each field and a place in
    // TRow::Memos for each memo. Rows are not touched, so a caller that has rows must replace them
    // with ones in the new layout.
    m_fields = std::move(fields);
    m_offsets.clear();
    m_memoSlot.clear();
    int offset = 0, memos = 0;
    for (const TParadoxField& f : m_fields) {
        m_offsets.push_back(offset);
        // Memos are numbered in field order and other kinds get -1. Alpha, Memo, Short, Memo gives
        // -1, 0, -1, 1.
        m_memoSlot.push_back(f.Type == TParadoxFieldType::Memo ? memos++ : -1);
        offset += FieldRecordSize(f);
    }
    m_recordSize = offset;
}

QString TParadoxTable::Describe() const
{
    return m_fileName.isEmpty() ? QStringLiteral("（新しいテーブル）") : detail::NativePath(m_fileName);
}

void TParadoxTable::Fail(const QString& what) const
{
    // Callers carry on without a return after this, so it must throw each time.
    throw EParadoxError(QStringLiteral("テーブル「%1」: %2").arg(Describe(), what));
}

TParadoxHeader TParadoxTable::ReadHeader(const QString& path)
{
    // A write that was cut short may still have file changes pending in this folder. They are
    // settled first, so that the bytes read belong to a finished table.
    FinishInterruptedChanges(QFileInfo(path).path());
    const QByteArray bytes = ReadWholeFile(path);
    const THeaderInfo h = CheckHeader(bytes, path, true);
    TParadoxHeader out;
    out.KeyFieldCount = h.KeyFields;
    out.RowCount = h.RowCount;
    out.Encryption = h.Encryption;
    out.CodePage = h.CodePage;
    out.Fields = h.Fields;
    // Declared before doc, so that doc is destroyed first, while the stream it reads from still
    // exists.
    TMemoryFile mem(bytes);
    TPxDoc doc;
    if (!mem.Stream() || !doc.get() || PX_open_fp(doc.get(), mem.Stream()) < 0)
        Damaged(path, doc.LastError().isEmpty() ? QStringLiteral("ヘッダーが読めません") : doc.LastError());
    const pxhead_t* ph = doc.get()->px_head;
    // The loop below indexes pxlib's field array with the count from CheckHeader, so both must
    // have found the same number.
    if (!ph || ph->px_numfields != out.Fields.size()) Damaged(path, QStringLiteral("ヘッダーが読めません"));
    for (int i = 0; i < out.Fields.size(); ++i) {
        const char* name = ph->px_fields[i].px_fname;
        if (!name || !*name) Damaged(path, QStringLiteral("フィールド名が不正です"));
        // The scan is bounded, so a name without a terminator cannot run on through memory.
        out.Fields[i].Name = Cp932::decode(QByteArrayView(name, qsizetype(strnlen(name, MaxFieldNameBytes + 1))));
    }
    return out;
}

TParadoxTable TParadoxTable::Read(const QString& path)
{
    // Has to come before the table and its memo file are looked at; otherwise one could be from
    // before an interrupted write and the other from after it.
    FinishInterruptedChanges(QFileInfo(path).path());
    const QByteArray bytes = ReadWholeFile(path);
    const THeaderInfo h = CheckHeader(bytes, path, true);

    TMemoryFile mem(bytes);
    TPxDoc doc;
    if (!mem.Stream() || !doc.get()) throw EParadoxError(QStringLiteral("メモリが足りません。"));
    if (PX_open_fp(doc.get(), mem.Stream()) < 0)
        Damaged(path, doc.LastError().isEmpty() ? QStringLiteral("ヘッダーが読めません") : doc.LastError());
    const pxhead_t* ph = doc.get()->px_head;
    // pxlib copies records into buffers sized from CheckHeader's figures, so a different record
    // size here would overrun them or leave them partly filled.
    if (!ph || ph->px_numfields != h.Fields.size() || ph->px_recordsize != h.RecordSize ||
        ph->px_numrecords != h.RowCount)
        Damaged(path, QStringLiteral("ヘッダーが読めません"));

    TParadoxFields fields = h.Fields;
    for (int i = 0; i < fields.size(); ++i) {
        const char* name = ph->px_fields[i].px_fname;
        if (!name || !*name) Damaged(path, QStringLiteral("フィールド名が不正です"));
        fields[i].Name = Cp932::decode(QByteArrayView(name, qsizetype(strnlen(name, MaxFieldNameBytes + 1))));
    }

    TParadoxTable table;
    // SetFields makes no checks of its own; types and sizes have passed CheckHeader by now.
    table.SetFields(std::move(fields));
    table.m_keyFields = h.KeyFields;
    table.m_encryption = h.Encryption;
    table.m_fileName = path;

    detail::TMemoReader memo;
    const bool hasMemo = std::any_of(table.m_memoSlot.begin(), table.m_memoSlot.end(), [](int s) { return s >= 0; });
    if (hasMemo) {
        const QString mbPath = FindFamilyFile(path, QStringLiteral("MB"));
        // A missing memo file fails the whole read. The leaders in the records could be only the
        // beginnings of the texts, and a later write would save them as complete.
        if (mbPath.isEmpty())
            throw EParadoxError(QStringLiteral("テーブル「%1」のメモファイルがありません。").arg(detail::NativePath(path)));
        QFile mb(mbPath);
        if (!mb.open(QIODevice::ReadOnly))
            throw EParadoxError(QStringLiteral("メモファイル「%1」を開けません（%2）。").arg(detail::NativePath(mbPath), mb.errorString()));
        memo = detail::TMemoReader(mb.readAll(), h.Encryption, mbPath);
    }

    table.m_rows.resize(size_t(h.RowCount));
    for (int r = 0; r < h.RowCount; ++r) {
        TRow& row = table.m_rows[size_t(r)];
        row.Record.resize(h.RecordSize);
        if (!PX_get_record(doc.get(), r, row.Record.data()))
            Damaged(path, QStringLiteral("%1 行目が読めません").arg(r + 1));
        // Without memo fields the row's Memos list stays empty, which matches a layout where each
        // slot is -1.
        if (!hasMemo) continue;
        for (int f = 0; f < table.FieldCount(); ++f) {
            if (table.m_memoSlot[size_t(f)] < 0) continue;
            const char* at = row.Record.constData() + table.m_offsets[size_t(f)];
            // Appended in field order, the same order in which SetFields numbers the slots, so
            // that list position and slot agree.
            row.Memos.append(memo.Memo(at, table.m_fields[f].Size));
        }
    }
    return table;
}

int TParadoxTable::FieldIndex(const QString& name) const
{
    // Ignores case; gives -1 when no field has the name.
    for (int i = 0; i < m_fields.size(); ++i)
        if (m_fields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int TParadoxTable::FieldByName(const QString& name) const
{
    // For callers that cannot go on without the field: a missing name throws instead of giving -1.
    const int i = FieldIndex(name);
    if (i < 0) Fail(QStringLiteral("フィールド「%1」がありません。").arg(name));
    return i;
}

void TParadoxTable::SetKeyFieldCount(int count)
{
    // Runs all layout rules with the new count, so a memo among the new key fields is refused.
    // Rows are neither sorted nor tested for duplicates here; that happens when the table is
    // written.
    CheckFields(m_fields, count);
    m_keyFields = count;
}

TParadoxTable::TRow TParadoxTable::NewRow() const
{
    TRow row;
    // All zero bytes mean NULL in every field. The loop below adds an empty text for each memo
    // slot, because Encode writes to Memos by index.
    row.Record = QByteArray(m_recordSize, '\0');
    for (int slot : m_memoSlot)
        if (slot >= 0) row.Memos.append(QByteArray());
    return row;
}

QVariant TParadoxTable::Decode(const TRow& row, int field) const
{
    const TParadoxField& f = m_fields[field];
    const char* p = row.Record.constData() + m_offsets[size_t(field)];
    switch (f.Type) {
    case TParadoxFieldType::Alpha: {
        // Text that fills the whole field has no terminator, so the search stops at the field's
        // width. No text at all reads as NULL; the format cannot tell an empty string from a
        // missing one.
        const qsizetype n = qsizetype(strnlen(p, size_t(f.Size)));
        if (n == 0) return {};
        return Cp932::decode(QByteArrayView(p, n));
    }
    case TParadoxFieldType::Memo: {
        // The whole text is taken from Memos; the leader in the record may be cut off and is not
        // used.
        const QByteArray& text = row.Memos[m_memoSlot[size_t(field)]];
        if (text.isEmpty()) return {};
        return Cp932::decode(text);
    }
    case TParadoxFieldType::Short:
        if (AllZero(p, 2)) return {};
        // 80 05 gives 5 and 7F FF gives -1.
        return int(qint16(be16(p) ^ 0x8000u));
    case TParadoxFieldType::Long:
    case TParadoxFieldType::AutoInc:
        if (AllZero(p, 4)) return {};
        return int(DecodeLong(p));
    case TParadoxFieldType::Date: {
        if (AllZero(p, 4)) return {};
        const QDate date = QDate::fromJulianDay(DecodeLong(p) + DateOffset);
        // Day numbers below 1 lead to dates before the year 1, which Encode would not write
        // either.
        if (!date.isValid() || date.year() < 1) Fail(QStringLiteral("フィールド「%1」の日付が不正です。").arg(f.Name));
        return date;
    }
    case TParadoxFieldType::Logical:
        if (p[0] == 0) return {};
        // The top bit only says that there is a value: 0x81 is true, 0x80 is false, and a zero
        // byte was returned as NULL above.
        return (static_cast<unsigned char>(p[0]) & 0x7F) != 0;
    case TParadoxFieldType::Number:
        if (AllZero(p, 8)) return {};
        return DecodeDouble(p);
    case TParadoxFieldType::Money: {
        if (AllZero(p, 8)) return {};
        const double d = DecodeDouble(p);
        // The same limit as in Encode, tested before the conversion to Currency.
        if (!std::isfinite(d) || std::fabs(d) > 9.0e14) Fail(QStringLiteral("フィールド「%1」の金額が範囲外です。").arg(f.Name));
        return QVariant::fromValue(zk::Currency::fromDouble(d));
    }
    }
    return {};
}

void TParadoxTable::Encode(TRow& row, int field, const QVariant& value) const
{
    const TParadoxField& f = m_fields[field];
    char* p = row.Record.data() + m_offsets[size_t(field)];
    const int width = FieldRecordSize(f);
    // Leaves the function by throwing. The cases below count on that, for instance when they use
    // *n or *d right after a failed test, and they change the row only once the value has passed.
    auto refuse = [&](const QString& why) {
        Fail(QStringLiteral("フィールド「%1」（%2）に値「%3」を書き込めません（%4）。")
                 .arg(f.Name, FieldTypeName(f.Type), value.toString(), why));
    };
    if (value.isNull() || !value.isValid()) {
        // Clears the field's whole width, for a memo the pointer too; its text is cleared
        // separately on the next line.
        std::memset(p, 0, size_t(width));
        if (f.Type == TParadoxFieldType::Memo) row.Memos[m_memoSlot[size_t(field)]].clear();
        return;
    }
    switch (f.Type) {
    case TParadoxFieldType::Alpha:
    case TParadoxFieldType::Memo: {
        // Only strings are taken; a number or date is not turned into text on the way.
        if (value.metaType().id() != QMetaType::QString) refuse(QStringLiteral("文字列ではありません"));
        QByteArray bytes;
        try {
            bytes = Cp932::encodeStrict(value.toString());
        } catch (const zk::Exception& e) {
            refuse(e.message());
        }
        // Decode ends an Alpha at the first NUL, so text containing one would come back shortened.
        if (bytes.contains('\0')) refuse(QStringLiteral("NUL 文字を含みます"));
        if (f.Type == TParadoxFieldType::Alpha) {
            // The limit counts bytes: five double-byte characters need an Alpha of 10.
            if (bytes.size() > f.Size) refuse(QStringLiteral("%1 バイトを超えます").arg(f.Size));
            // Wipes the rest of a longer old value. Without this, leftover bytes would show up
            // behind the new text and upset comparisons.
            std::memset(p, 0, size_t(width));
            std::memcpy(p, bytes.constData(), size_t(bytes.size()));
        } else {
            std::memset(p, 0, size_t(width));
            // The record gets as much of the text as fits and Memos gets all of it. The pointer
            // stays zero here; WriteTable fills it in once the memo has its place in the file.
            const int leader = std::min<int>(f.Size, int(bytes.size()));
            std::memcpy(p, bytes.constData(), size_t(leader));
            row.Memos[m_memoSlot[size_t(field)]] = bytes;
        }
        return;
    }
    case TParadoxFieldType::Short: {
        const auto n = WholeNumber(value);
        // -32768 is left out because flipping its sign bit gives two zero bytes, which mean NULL.
        if (!n || *n < -32767 || *n > 32767) refuse(QStringLiteral("範囲外です"));
        putBe16(p, quint16(qint16(*n)) ^ 0x8000u);
        return;
    }
    case TParadoxFieldType::Long:
    case TParadoxFieldType::AutoInc: {
        const auto n = WholeNumber(value);
        // The lowest 32-bit value is refused for the same reason as -32768 in a Short.
        if (!n || *n < -2147483647LL || *n > 2147483647LL) refuse(QStringLiteral("範囲外です"));
        EncodeLong(p, qint32(*n));
        return;
    }
    case TParadoxFieldType::Date: {
        QDate d;
        if (value.metaType().id() == QMetaType::QDate) d = value.toDate();
        else if (value.metaType().id() == QMetaType::QDateTime) d = value.toDateTime().date();
        else refuse(QStringLiteral("日付ではありません"));
        // An invalid date becomes 0 and so fails the range test on the next line. 0001-01-01 gives
        // 1, the lowest day accepted.
        const qint64 days = d.isValid() ? d.toJulianDay() - DateOffset : 0;
        if (days < 1 || days > 2147483647LL) refuse(QStringLiteral("範囲外です"));
        EncodeLong(p, qint32(days));
        return;
    }
    case TParadoxFieldType::Logical: {
        bool on = false;
        if (value.metaType().id() == QMetaType::Bool) on = value.toBool();
        else if (const auto n = WholeNumber(value); n && (*n == 0 || *n == 1)) on = *n == 1;
        else refuse(QStringLiteral("真偽値ではありません"));
        // The top bit is set for false as well, since a plain zero byte would read as NULL.
        p[0] = char(0x80 | (on ? 1 : 0));
        return;
    }
    case TParadoxFieldType::Number: {
        const auto d = RealNumber(value);
        if (!d) refuse(QStringLiteral("数値ではありません"));
        EncodeDouble(p, *d);
        return;
    }
    case TParadoxFieldType::Money: {
        zk::Currency c;
        // Integers take their own path so that they do not pass through double; floating-point
        // values, whole ones too, go through fromDouble further down.
        if (value.metaType() == QMetaType::fromType<zk::Currency>()) {
            c = value.value<zk::Currency>();
        } else if (const auto n = WholeNumber(value); n && IsIntegerType(value)) {
            try {
                c = zk::Currency::fromInt(*n);
            } catch (const zk::Exception&) {
                refuse(QStringLiteral("範囲外です"));
            }
        } else if (const auto d = RealNumber(value)) {
            try {
                c = zk::Currency::fromDouble(*d);
            } catch (const zk::Exception&) {
                refuse(QStringLiteral("範囲外です"));
            }
        } else {
            refuse(QStringLiteral("金額ではありません"));
        }
        // The file keeps a binary double: refuse what it cannot give back.
        const double d = c.toDouble();
        // The value must survive the trip to double and back unchanged, and it must stay within
        // the limit that Decode enforces, or it could not be read again.
        if (std::fabs(d) > 9.0e14 || zk::Currency::fromDouble(d) != c) refuse(QStringLiteral("桁が多すぎます"));
        EncodeDouble(p, d);
        return;
    }
    }
}

QVariant TParadoxTable::Value(int row, int field) const
{
    // Rows and fields count from 0. Decode indexes without any check, so the bounds have to be
    // tested here.
    if (row < 0 || row >= RowCount() || field < 0 || field >= FieldCount())
        Fail(QStringLiteral("行 %1 / フィールド %2 はありません。").arg(row).arg(field));
    return Decode(m_rows[size_t(row)], field);
}

QList<QVariant> TParadoxTable::RowValues(int row) const
{
    QList<QVariant> out;
    out.reserve(FieldCount());
    for (int f = 0; f < FieldCount(); ++f) out.append(Value(row, f));
    return out;
}

void TParadoxTable::SetValue(int row, int field, const QVariant& value)
{
    if (row < 0 || row >= RowCount() || field < 0 || field >= FieldCount())
        Fail(QStringLiteral("行 %1 / フィールド %2 はありません。").arg(row).arg(field));
    // The value is encoded into a copy, and the stored row is replaced only after that has
    // succeeded.
    TRow copy = m_rows[size_t(row)];
    Encode(copy, field, value);
    m_rows[size_t(row)] = std::move(copy);
}

int TParadoxTable::AppendRow(const QList<QVariant>& values)
{
    InsertRow(RowCount(), values);
    return RowCount() - 1;
}

void TParadoxTable::InsertRow(int position, const QList<QVariant>& values)
{
    // A position equal to the row count is allowed and appends; AppendRow uses that.
    if (position < 0 || position > RowCount()) Fail(QStringLiteral("行 %1 には挿入できません。").arg(position));
    if (values.size() > FieldCount()) Fail(QStringLiteral("値がフィールドより多くあります。"));
    TRow row = NewRow();
    // Fields without a given value keep the NULL from NewRow. The row goes in only when all values
    // are encoded, and it may break the key order until the table is written.
    for (int f = 0; f < values.size(); ++f) Encode(row, f, values[f]);
    m_rows.insert(m_rows.begin() + position, std::move(row));
}

void TParadoxTable::RemoveRow(int row)
{
    if (row < 0 || row >= RowCount()) Fail(QStringLiteral("行 %1 はありません。").arg(row));
    m_rows.erase(m_rows.begin() + row);
}

void TParadoxTable::Clear()
{
    m_rows.clear();
}

void TParadoxTable::AddField(const TParadoxField& field, const QVariant& initial)
{
    TParadoxFields fields = m_fields;
    fields.append(field);
    // The complete new layout is checked before anything is built, so a duplicate name or a wrong
    // size leaves the table unchanged.
    CheckFields(fields, m_keyFields);
    TParadoxTable next;
    // A helper table that lends its layout to NewRow and Encode while this table still has the old
    // one. It carries the file name so that errors from Encode name the right table.
    next.SetFields(fields);
    next.m_keyFields = m_keyFields;
    next.m_fileName = m_fileName;
    const int added = int(fields.size()) - 1;
    std::vector<TRow> rows;
    rows.reserve(m_rows.size());
    for (const TRow& old : m_rows) {
        TRow row = next.NewRow();
        // The new field comes last, so the old record is an exact prefix of the new one, and the
        // old memo slots keep their numbers.
        std::memcpy(row.Record.data(), old.Record.constData(), size_t(m_recordSize));
        for (int i = 0; i < old.Memos.size(); ++i) row.Memos[i] = old.Memos[i];
        next.Encode(row, added, initial);
        rows.push_back(std::move(row));
    }
    // Must wait until the loop is done, as the copying there uses the old m_recordSize.
    SetFields(std::move(fields));
    m_rows = std::move(rows);
}

void TParadoxTable::DropField(const QString& name)
{
    const int dropped = FieldByName(name);
    // Key fields come first, so an index below the key count is a key. Only fields behind the key
    // can go, and m_keyFields therefore stays right.
    if (dropped < m_keyFields) Fail(QStringLiteral("キーのフィールド「%1」は削除できません。").arg(name));
    if (FieldCount() == 1) Fail(QStringLiteral("最後のフィールド「%1」は削除できません。").arg(name));
    TParadoxFields fields = m_fields;
    fields.removeAt(dropped);
    TParadoxTable next;
    next.SetFields(fields);
    std::vector<TRow> rows;
    rows.reserve(m_rows.size());
    for (const TRow& old : m_rows) {
        TRow row = next.NewRow();
        // f runs over the old fields and g over the new ones; g stands still at the dropped field.
        // Dropping field 1 of three copies 0 to 0 and 2 to 1.
        for (int f = 0, g = 0; f < FieldCount(); ++f) {
            if (f == dropped) continue;
            std::memcpy(row.Record.data() + next.m_offsets[size_t(g)], old.Record.constData() + m_offsets[size_t(f)],
                        size_t(FieldRecordSize(m_fields[f])));
            // Slots behind a dropped memo move down by one, so each side needs its own slot
            // number.
            if (m_memoSlot[size_t(f)] >= 0) row.Memos[next.m_memoSlot[size_t(g)]] = old.Memos[m_memoSlot[size_t(f)]];
            ++g;
        }
        rows.push_back(std::move(row));
    }
    // The loop above needs the old offsets and slots, so the new layout is set only now.
    SetFields(std::move(fields));
    m_rows = std::move(rows);
}

int TParadoxTable::UpdateRows(const TRowPredicate& where, const QString& field, const QVariant& value)
{
    const int f = FieldByName(field);
    // Changes go to a copy. The condition sees the unchanged table for every row, and a refused
    // value abandons the whole update.
    std::vector<TRow> rows = m_rows;
    int changed = 0;
    for (int r = 0; r < RowCount(); ++r) {
        // Without a condition every row matches. The result counts matching rows, also those that
        // already had the value.
        if (where && !where(*this, r)) continue;
        Encode(rows[size_t(r)], f, value);
        ++changed;
    }
    m_rows = std::move(rows);
    return changed;
}

int TParadoxTable::DeleteRows(const TRowPredicate& where)
{
    std::vector<TRow> kept;
    kept.reserve(m_rows.size());
    // Without a condition no row is kept, so the table ends up empty. The rows stay in place until
    // the end, because the condition reads them through this table.
    for (int r = 0; r < RowCount(); ++r)
        if (where && !where(*this, r)) kept.push_back(m_rows[size_t(r)]);
    const int removed = RowCount() - int(kept.size());
    m_rows = std::move(kept);
    return removed;
}

QList<QVariant> TParadoxTable::RepeatedValues(const QString& field) const
{
    const int f = FieldByName(field);
    // The record holds only a memo's leader and pointer, so equal bytes there would not mean equal
    // texts.
    if (m_memoSlot[size_t(f)] >= 0) Fail(QStringLiteral("メモのフィールド「%1」は集計できません。").arg(field));
    const int width = FieldRecordSize(m_fields[f]);
    // The stored bytes order like the values (see the encodings above).
    std::map<QByteArray, std::pair<int, int>> counts;  // bytes -> (count, first row)
    for (int r = 0; r < RowCount(); ++r) {
        const QByteArray key(m_rows[size_t(r)].Record.constData() + m_offsets[size_t(f)], width);
        if (AllZero(key.constData(), width)) continue;  // NULL is no value
        auto& c = counts[key];
        // The first row with a value is remembered, so that the value can be decoded from there
        // later.
        if (c.first++ == 0) c.second = r;
    }
    QList<QVariant> out;
    // The map is ordered by key bytes, so results come in ascending order, each once: 5, 3, 5, 3,
    // 8 gives 3 and 5.
    for (const auto& [key, c] : counts)
        if (c.first > 1) out.append(Value(c.second, f));
    return out;
}

QVariant TParadoxTable::MaxValue(const QString& field) const
{
    const int f = FieldByName(field);
    if (m_memoSlot[size_t(f)] >= 0) Fail(QStringLiteral("メモのフィールド「%1」は集計できません。").arg(field));
    const int width = FieldRecordSize(m_fields[f]);
    // Stays -1 while only NULLs have been seen; an empty table or an all-NULL column therefore
    // gives an invalid QVariant.
    int best = -1;
    for (int r = 0; r < RowCount(); ++r) {
        const char* p = m_rows[size_t(r)].Record.constData() + m_offsets[size_t(f)];
        if (AllZero(p, width)) continue;
        // memcmp compares bytes as unsigned, which the encodings rely on. Only a greater value
        // replaces the best one, so the first of several equal rows wins.
        if (best < 0 || std::memcmp(p, m_rows[size_t(best)].Record.constData() + m_offsets[size_t(f)], size_t(width)) > 0)
            best = r;
    }
    return best < 0 ? QVariant() : Value(best, f);
}

void TParadoxTable::CopyRowsFrom(const TParadoxTable& source, const QList<QPair<QString, QString>>& mapping)
{
    std::vector<std::pair<int, int>> columns;
    // All names are resolved before the first row is copied, so an unknown field on either side
    // stops the copy at the start.
    for (const auto& [target, from] : mapping) columns.emplace_back(FieldByName(target), source.FieldByName(from));
    std::vector<TRow> added;
    added.reserve(size_t(source.RowCount()));
    for (int r = 0; r < source.RowCount(); ++r) {
        // Target fields missing from the mapping stay NULL.
        TRow row = NewRow();
        for (const auto& [t, s] : columns) {
            try {
                // Goes through QVariant instead of copying bytes, so the types may differ: a Short
                // can go into a Long, and a value that does not fit is refused.
                Encode(row, t, source.Value(r, s));
            } catch (const EParadoxError& e) {
                Fail(QStringLiteral("%1 行目を写せません: %2").arg(r + 1).arg(e.message()));
            }
        }
        added.push_back(std::move(row));
    }
    // Rows are added only after all of them have been converted, so one bad value adds none.
    // Collecting them separately also lets a table copy from itself.
    m_rows.insert(m_rows.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
}

// ---------------------------------------------------------------------------
// Writing

void TParadoxTable::Write(const QString& path)
{
    // An empty password means no encryption, also for a table that was read from an encrypted
    // file.
    WriteTable(path, {});
}

void TParadoxTable::WriteProtected(const QString& path, const QString& password)
{
    const QByteArray bytes = Cp932::encodeStrict(password);
    // WriteTable takes an empty password as a wish for an unencrypted file, so one must not get
    // through here.
    if (bytes.isEmpty() || bytes.contains('\0')) throw EParadoxError(QStringLiteral("パスワードが不正です。"));
    WriteTable(path, bytes);
}

bool TParadoxTable::RowsInKeyOrder() const
{
    if (m_keyFields == 0) return false;
    // The key fields lead the record, so its first bytes are the key: an Alpha of 10 and a Long
    // make 14 bytes to compare.
    const size_t keyBytes = size_t(m_offsets[size_t(m_keyFields - 1)] + FieldRecordSize(m_fields[m_keyFields - 1]));
    // Equal neighbours count as out of order too, because a key may occur only once.
    for (size_t i = 1; i < m_rows.size(); ++i)
        if (std::memcmp(m_rows[i - 1].Record.constData(), m_rows[i].Record.constData(), keyBytes) >= 0) return false;
    return true;
}

void TParadoxTable::WritePrimaryIndex(const QString& path) const
{
    const QString where = detail::NativePath(path);
    auto failWrite = [&](const QString& why) {
        throw EParadoxError(QStringLiteral("テーブル「%1」の主索引を書き込めません（%2）。").arg(where, why));
    };
    FinishInterruptedChanges(QFileInfo(path).path());
    const QByteArray bytes = ReadWholeFile(path);
    const THeaderInfo h = CheckHeader(bytes, path, true);
    // The index is built from the file, not from the rows in memory, so the two must agree in key
    // and row count. The order tested is that of the rows in memory.
    if (h.KeyFields != m_keyFields || h.RowCount != RowCount() || !RowsInKeyOrder())
        failWrite(QStringLiteral("行がキーの順ではありません"));
    QByteArray pxBytes;
    {
        TMemoryFile mem(bytes);
        TMemoryFile pxFile;
        TPxDoc doc, index;
        if (!doc.get() || !index.get() || !mem.Stream() || !pxFile.Stream() || PX_open_fp(doc.get(), mem.Stream()) < 0)
            failWrite(doc.LastError());
        pxfield_t* keys = detail::NewPxFields(m_keyFields);
        for (int i = 0; i < m_keyFields; ++i) {
            // The encoded name is a temporary that is gone after this statement, so the definition
            // needs a copy of its own.
            keys[i].px_fname = strdup(FieldNameBytes(m_fields[i].Name).constData());
            keys[i].px_ftype = char(PxTypeCode(m_fields[i].Type));
            keys[i].px_flen = FieldRecordSize(m_fields[i]);
            keys[i].px_fdc = 0;
        }
        if (PX_create_fp(index.get(), keys, m_keyFields, pxFile.Stream(), pxfFileTypPrimIndex) < 0 ||
            PX_write_primary_index(doc.get(), index.get()) < 0)
            failWrite(index.LastError() + doc.LastError());
        PX_close(index.get());
        pxBytes = pxFile.Data();
    }
    // QSaveFile replaces the target only on commit, so a failed write leaves the existing index
    // file as it was.
    QSaveFile save(ResolveFamily(path).Index);
    if (!save.open(QIODevice::WriteOnly) || save.write(pxBytes) != pxBytes.size() || !save.commit())
        failWrite(save.errorString());
}

void TParadoxTable::WriteTable(const QString& path, const QByteArray& password)
{
    // Fields taken over by Read have not been through these rules, so they are applied here before
    // any file is built.
    CheckFields(m_fields, m_keyFields);
    FinishInterruptedChanges(QFileInfo(path).path());
    const QString where = detail::NativePath(path);
    auto failWrite = [&](const QString& why) {
        throw EParadoxError(QStringLiteral("テーブル「%1」を書き込めません（%2）。").arg(where, why));
    };

    // A keyed table keeps its rows in key order, each key once.
    std::vector<TRow> rows = m_rows;
    if (m_keyFields > 0) {
        const size_t keyBytes = size_t(m_offsets[size_t(m_keyFields - 1)] + FieldRecordSize(m_fields[m_keyFields - 1]));
        // Comparing the leading key bytes orders by the first key field, then the second, and so
        // on, because each field's encoding orders like its values.
        std::stable_sort(rows.begin(), rows.end(), [&](const TRow& a, const TRow& b) {
            return std::memcmp(a.Record.constData(), b.Record.constData(), keyBytes) < 0;
        });
        // After sorting, equal keys are neighbours, so comparing each row with the one before
        // finds every duplicate.
        for (size_t i = 1; i < rows.size(); ++i) {
            if (std::memcmp(rows[i - 1].Record.constData(), rows[i].Record.constData(), keyBytes) == 0) {
                QStringList key;
                for (int k = 0; k < m_keyFields; ++k) key << Decode(rows[i], k).toString();
                failWrite(QStringLiteral("キー %1 が重複しています").arg(key.join(QLatin1Char(','))));
            }
        }
    }

    const bool hasMemo = std::any_of(m_memoSlot.begin(), m_memoSlot.end(), [](int s) { return s >= 0; });
    const bool encrypt = !password.isEmpty();

    // Declared outside the block below, so that the streams outlive the pxlib document that writes
    // to them.
    TMemoryFile dbFile;
    TMemoryFile mbFile;
    QByteArray dbBytes, mbBytes, pxBytes;
    quint32 encryption = 0;
    {
        TPxDoc doc;
        if (!doc.get() || !dbFile.Stream() || !mbFile.Stream()) failWrite(QStringLiteral("メモリが足りません"));
        pxfield_t* fields = detail::NewPxFields(FieldCount());
        for (int i = 0; i < FieldCount(); ++i) {
            fields[i].px_fname = strdup(FieldNameBytes(m_fields[i].Name).constData());
            fields[i].px_ftype = char(PxTypeCode(m_fields[i].Type));
            // For a memo this is the leader plus the pointer, the same sum that FieldFromPx takes
            // apart when reading.
            fields[i].px_flen = FieldRecordSize(m_fields[i]);
            fields[i].px_fdc = 0;
        }
        // pxlib owns the definitions from here, also when it fails.
        if (PX_create_fp(doc.get(), fields, FieldCount(), dbFile.Stream(),
                         m_keyFields > 0 ? pxfFileTypIndexDB : pxfFileTypNonIndexDB) < 0)
            failWrite(doc.LastError());
        // Matches the CP932 encoding used for names and texts throughout.
        PX_set_value(doc.get(), "codepage", 932);
        if (m_keyFields > 0) PX_set_value(doc.get(), "numprimkeys", float(m_keyFields));
        PX_set_tablename(doc.get(), Cp932::encode(QFileInfo(path).fileName()).constData());
        if (encrypt) {
            if (PX_set_parameter(doc.get(), "password", password.constData()) < 0) failWrite(doc.LastError());
            encryption = quint32(doc.get()->px_head->px_encryption);
            // Compares pxlib's checksum with the one calculated here; a file whose two sides
            // disagree about the password is not written.
            if (encryption != PasswordChecksum(Cp932::decode(password))) failWrite(QStringLiteral("暗号化できません"));
        }
        detail::TMemoWriter ownMemo;
        // Memos take one of two ways: pxlib writes them for an unencrypted table, while ownMemo
        // collects them for an encrypted one.
        if (hasMemo && !encrypt && PX_set_blob_fp(doc.get(), mbFile.Stream()) < 0) failWrite(doc.LastError());

        QByteArray record;
        for (size_t r = 0; r < rows.size(); ++r) {
            // The memo pointers are filled into this copy; the sorted rows, which become m_rows at
            // the end, do not get them.
            record = rows[r].Record;
            for (int f = 0; f < FieldCount() && hasMemo; ++f) {
                const int slot = m_memoSlot[size_t(f)];
                if (slot < 0) continue;
                char* at = record.data() + m_offsets[size_t(f)];
                const QByteArray& memo = rows[r].Memos[slot];
                const int leader = m_fields[f].Size;
                if (encrypt) {
                    ownMemo.Put(at, leader, memo);
                } else {
                    // The record may still hold a pointer from the file it was read from. It is
                    // wiped first, and an empty memo stays that way, as NULL.
                    std::memset(at, 0, size_t(leader + detail::MemoPointerSize));
                    if (!memo.isEmpty() &&
                        PX_put_data_blob(doc.get(), at, leader + detail::MemoPointerSize, const_cast<char*>(memo.constData()),
                                         int(memo.size())) < 0)
                        failWrite(doc.LastError());
                }
            }
            if (PX_put_recordn(doc.get(), record.data(), int(r)) < 0) failWrite(doc.LastError());
        }

        // The index is made while doc is still open, because PX_write_primary_index works from it.
        if (m_keyFields > 0) {
            TPxDoc index;
            TMemoryFile pxFile;
            pxfield_t* keys = detail::NewPxFields(m_keyFields);
            for (int i = 0; i < m_keyFields; ++i) {
                keys[i].px_fname = strdup(FieldNameBytes(m_fields[i].Name).constData());
                keys[i].px_ftype = char(PxTypeCode(m_fields[i].Type));
                keys[i].px_flen = FieldRecordSize(m_fields[i]);
                keys[i].px_fdc = 0;
            }
            if (!index.get() || !pxFile.Stream() ||
                PX_create_fp(index.get(), keys, m_keyFields, pxFile.Stream(), pxfFileTypPrimIndex) < 0 ||
                PX_write_primary_index(doc.get(), index.get()) < 0)
                failWrite(QStringLiteral("主索引を作れません: %1").arg(index.LastError() + doc.LastError()));
            PX_close(index.get());
            pxBytes = pxFile.Data();
        }
        // pxlib frees the memo file's stream and header only for files it
        // opened itself; this stream is ours.
        if (pxblob_t* blob = doc.get()->px_blob; blob && blob->mb_stream && !blob->mb_stream->close) {
            doc.get()->free(doc.get(), blob->mb_head);
            blob->mb_head = nullptr;
            doc.get()->free(doc.get(), blob->mb_stream);
            blob->mb_stream = nullptr;
        }
        // The bytes are taken only after the close and the error test that follows it, so a
        // failure reported while closing also stops the write.
        PX_close(doc.get());
        if (!doc.LastError().isEmpty()) failWrite(doc.LastError());
        dbBytes = dbFile.Data();
        if (hasMemo) {
            // The encrypted memo file is put together only here, once all rows have handed in
            // their texts.
            mbBytes = encrypt ? ownMemo.Finish(encryption) : mbFile.Data();
            // pxlib ends the file right after the last memo of a block of
            // its own; the format (and every reader) wants whole blocks.
            if (const qsizetype tail = mbBytes.size() % detail::MemoBlockSize)
                mbBytes.append(detail::MemoBlockSize - tail, '\0');
        }
    }

    // What was built must read back as what was meant, before it replaces anything.
    const TTableFamily family = ResolveFamily(path);
    const THeaderInfo check = CheckHeader(dbBytes, family.Table, true);
    // Compares the finished header with the intent: same rows, same number of fields, and the
    // expected encryption or none.
    if (check.RowCount != int(rows.size()) || check.Fields.size() != FieldCount() || check.Encryption != encryption)
        failWrite(QStringLiteral("書き込み結果が不正です"));
    if (hasMemo) detail::TMemoReader(mbBytes, encryption, family.Memo);

    // The files change together: a write cut short leaves the old table or
    // the new one, never a table file with another table's memo file.
    // (Looking files up finishes interrupted changes, so it comes first.)
    const QStringList stale = StaleFamilyFiles(family, hasMemo, m_keyFields > 0);
    // From here on the disk is involved; the steps above worked in memory, so an error there
    // leaves the existing files alone.
    TFolderChange change(QFileInfo(family.Table).path(), QFileInfo(family.Table).fileName());
    if (hasMemo) change.Replace(family.Memo, mbBytes);
    if (m_keyFields > 0) change.Replace(family.Index, pxBytes);
    change.Replace(family.Table, dbBytes);
    // Removals belong to the same change as the replacements, so they too take effect only with
    // the commit.
    for (const QString& file : stale) change.Remove(file);
    change.Commit();

    // The object takes over the new state only after the commit; a failed write leaves its rows
    // and file name unchanged. In a keyed table the rows are now in key order, so row numbers from
    // before the call may point to other rows.
    m_rows = std::move(rows);
    m_encryption = encryption;
    m_fileName = family.Table;
}

}  // namespace zk::px
