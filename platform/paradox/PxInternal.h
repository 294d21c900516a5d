#pragma once
// What the layer needs of pxlib beyond its header, and a FILE over memory:
// the layer reads whole files into memory and hands pxlib a stream over
// them, so pxlib never holds a file of the user's open and never pays a
// system call for each of its many small seeks.
extern "C" {
#include <paradox.h>
// Exported by libpx 0.6.8 but declared in no installed header.
long px_passwd_checksum(const char* aPsw);
void px_encrypt_mb_block(unsigned char* src, unsigned char* dest, unsigned long encryption, unsigned long blocksize);
void px_decrypt_mb_block(unsigned char* src, unsigned char* dest, unsigned long encryption, unsigned long blocksize);
void px_decrypt_db_block(unsigned char* src, unsigned char* dest, unsigned long encryption, unsigned long blocksize,
                         unsigned long blockno);
}

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <memory>

namespace zk::px::detail {

// A stdio stream over a byte array: reads never pass its end; writes grow it.
class TMemoryFile {
public:
    explicit TMemoryFile(QByteArray data = {});
    ~TMemoryFile();
    TMemoryFile(const TMemoryFile&) = delete;
    TMemoryFile& operator=(const TMemoryFile&) = delete;

    FILE* Stream() const { return m_stream; }
    // The bytes, after flushing the stream.
    const QByteArray& Data();

private:
    static ssize_t Read(void* cookie, char* buf, size_t size);
    static ssize_t Write(void* cookie, const char* buf, size_t size);
    static int Seek(void* cookie, off64_t* offset, int whence);

    QByteArray m_data;
    qint64 m_pos = 0;
    FILE* m_stream = nullptr;
};

// A pxlib document that keeps the last error pxlib reported and is freed
// with its scope.
class TPxDoc {
public:
    TPxDoc();
    ~TPxDoc();
    TPxDoc(const TPxDoc&) = delete;
    TPxDoc& operator=(const TPxDoc&) = delete;
    pxdoc_t* get() const { return m_doc; }
    const QString& LastError() const { return m_lastError; }

private:
    static void OnError(pxdoc_t* doc, int level, const char* message, void* data);
    pxdoc_t* m_doc = nullptr;
    QString m_lastError;
};

// A path as the user's file manager writes it, for messages.
QString NativePath(const QString& path);

// Field definitions in pxlib's form, allocated the way PX_delete frees them.
pxfield_t* NewPxFields(int count);

}  // namespace zk::px::detail
