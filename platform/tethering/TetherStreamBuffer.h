#pragma once
// The memory one incoming stream is kept in: allocated once at the size the
// stream declared, filled in place straight from the socket, and handed on
// as a QByteArray without a copy.
//
// Taking a stream of many MB is bound by memory, not by the link: touching
// fresh pages one by one costs more than decrypting the bytes. So a large
// buffer asks for large pages, and the pages just ahead of the data are
// made present in one call each window instead of faulting one at a time.
// Only the window ahead is committed, so a peer that declares a big stream
// and sends little does not make us hold the whole size.
#include <QByteArray>

class QIODevice;

namespace zk::tether {

class TTetherStreamBuffer {
public:
    TTetherStreamBuffer() = default;
    // Reserves a buffer for exactly `size` bytes (size >= 0).
    explicit TTetherStreamBuffer(qint64 size);

    qint64 Size() const { return FData.size(); }
    qint64 Filled() const { return FFilled; }
    qint64 Left() const { return FData.size() - FFilled; }

    // Reads at most `max` bytes (never beyond the size) from the device into
    // the buffer; returns how many were read (0 on none or a read error).
    qint64 ReadFrom(QIODevice& device, qint64 max);

    // The bytes received so far (the whole stream once Left() is 0); the
    // buffer is empty afterwards.
    QByteArray Take();

private:
    void reserveAhead(qint64 upTo);

    QByteArray FData;
    qint64 FFilled = 0;
    qint64 FReserved = 0;  // bytes from the start known to be present
};

}  // namespace zk::tether
