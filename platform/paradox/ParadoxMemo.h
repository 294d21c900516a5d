#pragma once
// The memo file (".MB") of a table: blocks of 4096 bytes after a header
// block; a memo lives in a block of its own (type 2) or shares a block with
// others (type 3, in 16-byte steps through a table of 64 slots). The row
// keeps the memo's first bytes and a 10-byte pointer: block offset with the
// slot in its lowest byte (0xFF for a block of its own), the length, and a
// modification number. An encrypted table's memo file is encrypted whole.
//
// The reader is our own: Debian's pxlib cannot attach a memo file to a
// table opened for reading. The writer serves encrypted tables, whose memo
// file pxlib writes wrongly; plain tables write theirs through pxlib.
#include <QByteArray>
#include <QString>

#include <vector>

namespace zk::px::detail {

constexpr int MemoBlockSize = 4096;
constexpr int MemoPointerSize = 10;

class TMemoReader {
public:
    TMemoReader() = default;
    // Checks the layout and decrypts; raises EParadoxError naming `path`.
    TMemoReader(QByteArray bytes, quint32 encryption, QString path);

    // The memo of a field whose bytes start at `field` and keep `leader`
    // bytes in the row; null when the memo is NULL. Raises when the pointer
    // leads outside the file or to a block that does not hold it.
    QByteArray Memo(const char* field, int leader) const;
    bool IsOpen() const { return !m_path.isEmpty(); }

private:
    [[noreturn]] void Damaged(const QString& reason) const;
    QByteArray m_bytes;
    QString m_path;
};

// Length stored in a field's memo pointer (0: NULL).
quint32 MemoLength(const char* field, int leader);

class TMemoWriter {
public:
    TMemoWriter();
    // Stores `memo` for a field of `leader` in-row bytes and fills the
    // field's bytes (leader and pointer). An empty memo leaves them zero.
    void Put(char* field, int leader, const QByteArray& memo);
    // The whole file, encrypted under `encryption` when not 0.
    QByteArray Finish(quint32 encryption);

private:
    QByteArray m_bytes;
    qint64 m_sharedBlock = -1;  // offset of the type-3 block being filled
    int m_nextParagraph = 0;    // its first free 16-byte step
    int m_nextSlot = 0;         // its next free slot
};

}  // namespace zk::px::detail
