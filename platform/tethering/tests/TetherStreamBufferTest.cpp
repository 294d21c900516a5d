// The buffer an incoming stream is kept in: filled in pieces from a device
// across its reserve windows, never past its size, handed on whole.
#include "TetherStreamBuffer.h"

#include <QBuffer>
#include <gtest/gtest.h>

using namespace zk::tether;

namespace {

QByteArray pattern(qint64 size)
{
    QByteArray d(size, Qt::Uninitialized);
    quint32 x = 7;
    for (char& c : d) {
        x = x * 1664525u + 1013904223u;
        c = char(x >> 24);
    }
    return d;
}

TEST(TetherStreamBuffer, FillsInPiecesAcrossItsWindowsAndStopsAtItsSize)
{
    // Larger than several reserve windows, an odd size, odd pieces.
    const QByteArray stream = pattern(21 * 1024 * 1024 + 13);
    QByteArray source = stream + QByteArray("beyond");
    QBuffer device(&source);
    device.open(QIODevice::ReadOnly);
    TTetherStreamBuffer buffer(stream.size());
    qint64 piece = 1;
    while (buffer.Left() > 0) {
        const qint64 before = buffer.Filled();
        ASSERT_GT(buffer.ReadFrom(device, piece), 0);
        ASSERT_LE(buffer.Filled() - before, piece);
        piece = piece * 3 + 1001;
        if (piece > 3 * 1024 * 1024)
            piece = 777;
    }
    // A full buffer reads nothing more: what follows the stream stays.
    EXPECT_EQ(buffer.ReadFrom(device, 100), 0);
    EXPECT_EQ(device.bytesAvailable(), 6);
    const QByteArray taken = buffer.Take();
    EXPECT_TRUE(taken == stream);
    EXPECT_EQ(buffer.Size(), 0);
    EXPECT_EQ(buffer.Take().size(), 0);
}

TEST(TetherStreamBuffer, HandsOnOnlyWhatArrived)
{
    for (const qint64 size : {qint64(0), qint64(10), qint64(9 * 1024 * 1024)}) {
        TTetherStreamBuffer buffer(size);
        QByteArray part = pattern(size / 2);
        QBuffer device(&part);
        device.open(QIODevice::ReadOnly);
        EXPECT_EQ(buffer.ReadFrom(device, size), part.size());
        EXPECT_EQ(buffer.Left(), size - part.size());
        EXPECT_TRUE(buffer.Take() == part) << size;
    }
}

}  // namespace
