/*
 * Converts the bitmap forms met in RTF into images or files Qt can load, working from header
 * fields that may disagree with the data. A metafile is searched for a drawn bitmap, which comes
 * out as a packed DIB; DibFits checks such a DIB and DibToBmpFile wraps it for Qt's BMP loader.
 * Those two work out header, mask and colour table sizes in the same way, so a change in one
 * belongs in the other.
 */
#include "RtfPicture.h"

#include <QBuffer>
#include <QPainter>
#include <QtEndian>

namespace zk::rtf {

namespace {

// Gives 0 when the field would run past the end, so callers see a short header as zero values and
// need no bounds check of their own.
quint32 picLe32(const QByteArray& b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromLittleEndian<quint32>(b.constData() + at) : 0;
}
quint16 picLe16(const QByteArray& b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromLittleEndian<quint16>(b.constData() + at) : 0;
}

}  // namespace

QByteArray DibToBmpFile(const QByteArray& dib)
{
    const quint32 headerSize = picLe32(dib, 0);
    if (headerSize < 12 || headerSize > quint32(dib.size())) return {};
    quint32 colours = 0;
    quint32 masks = 0;
    if (headerSize == 12) {  // OS/2 core header: RGB triples
        const quint16 bits = picLe16(dib, 10);
        colours = bits <= 8 ? (1u << bits) * 3 : 0;
    } else {
        const quint16 bits = picLe16(dib, 14);
        const quint32 compression = picLe32(dib, 16);
        quint32 used = picLe32(dib, 32);
        // A count of 0 means the full table for the depth: 8 bits give 256 entries, or 1024 bytes
        // at four bytes each.
        if (used == 0 && bits <= 8) used = 1u << bits;
        if (used > 256) return {};
        colours = used * 4;
        // A 40-byte header has its three colour masks after it; longer headers hold them inside.
        if (compression == 3 && headerSize == 40) masks = 12;
    }
    // Where the pixels begin in the file: for a 40-byte header with 256 colours, 14 + 40 + 0 +
    // 1024 = 1078.
    const quint32 offset = 14 + headerSize + masks + colours;
    QByteArray file;
    file.reserve(dib.size() + 14);
    file.append("BM", 2);
    char buf[4];
    qToLittleEndian<quint32>(quint32(dib.size() + 14), buf);
    file.append(buf, 4);
    file.append(4, '\0');
    qToLittleEndian<quint32>(offset, buf);
    file.append(buf, 4);
    file.append(dib);
    return file;
}

QByteArray BitmapOfMetafile(const QByteArray& wmf)
{
    qsizetype at = 0;
    if (picLe32(wmf, 0) == 0x9AC6CDD7u) at = 22;  // placeable header
    const quint16 headerWords = picLe16(wmf, at + 2);
    if (headerWords < 9) return {};
    at += qsizetype(headerWords) * 2;
    while (at + 6 <= wmf.size()) {
        const quint32 words = picLe32(wmf, at);
        const quint16 function = picLe16(wmf, at + 4);
        // Record sizes count 16-bit words and include the three words of size and function.
        // Refusing less than 3 also keeps the loop moving forward.
        if (words < 3 || qsizetype(words) * 2 > wmf.size() - at) return {};
        qsizetype params = 0;  // bytes of parameters before the DIB
        switch (function) {
        case 0x0F43: params = 22; break;  // StretchDIBits
        case 0x0B41: params = 20; break;  // DibStretchBlt
        case 0x0940: params = 16; break;  // DibBitBlt
        case 0x0D33: params = 18; break;  // SetDIBitsToDevice
        case 0x0000: return {};           // end of file
        default: break;
        }
        if (params && qsizetype(words) * 2 > 6 + params + 12) {
            const QByteArray dib = wmf.mid(at + 6 + params, qsizetype(words) * 2 - 6 - params);
            // Data that does not open with a plausible header size is passed over, and the search
            // goes on with the next record.
            if (picLe32(dib, 0) >= 12) return dib;
        }
        at += qsizetype(words) * 2;
    }
    return {};
}

bool PicturePixelsAllowed(qint64 width, qint64 height, qint64 maxPixels)
{
    constexpr qint64 maxSide = 32767;
    return width > 0 && height > 0 && width <= maxSide && height <= maxSide && width * height <= maxPixels;
}

bool DibFits(const QByteArray& dib, qint64 maxPixels)
{
    const quint32 headerSize = picLe32(dib, 0);
    if (headerSize < 12 || headerSize > quint32(dib.size())) return false;
    qint64 width = 0, height = 0;
    quint32 bits = 0, compression = 0, colours = 0, masks = 0;
    if (headerSize == 12) {
        width = picLe16(dib, 4);
        height = picLe16(dib, 6);
        bits = picLe16(dib, 10);
        colours = bits <= 8 ? (1u << bits) * 3 : 0;
    } else {
        width = qint32(picLe32(dib, 4));
        height = qint32(picLe32(dib, 8));
        // The value is already 64 bits wide, so negating the lowest 32-bit number cannot overflow.
        if (height < 0) height = -height;  // top row first
        bits = picLe16(dib, 14);
        compression = picLe32(dib, 16);
        quint32 used = picLe32(dib, 32);
        if (used == 0 && bits <= 8) used = 1u << bits;
        if (used > 256) return false;
        colours = used * 4;
        if (compression == 3 && headerSize == 40) masks = 12;
    }
    if (!PicturePixelsAllowed(width, height, maxPixels)) return false;
    if (compression != 0 && compression != 3) return true;  // run-length rows: the decoder stops at the data's end
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    // DIB rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which makes 16 bytes.
    const qint64 stride = (width * bits + 31) / 32 * 4;
    return qint64(headerSize) + masks + colours + stride * height <= dib.size();
}

QImage DecodeDeviceBitmap(const QByteArray& bits, int width, int height, int widthBytes, int bitsPixel,
                          qint64 maxPixels)
{
    if (!PicturePixelsAllowed(width, height, maxPixels)) return {};
    if (bitsPixel != 1 && bitsPixel != 8 && bitsPixel != 24 && bitsPixel != 32) return {};
    // Every row must hold the pixels the width asks for, and every row must be there.
    const qint64 rowBytes = (qint64(width) * bitsPixel + 7) / 8;
    // Without a given row width, rows are taken as padded to 16 bits: 9 pixels of 1 bit take 2
    // bytes.
    const qint64 stride = widthBytes > 0 ? qint64(widthBytes) : (qint64(width) * bitsPixel + 15) / 16 * 2;
    if (stride < rowBytes || stride * height > bits.size()) return {};
    QImage img(width, height, QImage::Format_RGB32);
    if (img.isNull()) return {};
    for (int y = 0; y < height; ++y) {
        const uchar* row = reinterpret_cast<const uchar*>(bits.constData()) + qint64(y) * stride;
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < width; ++x) {
            switch (bitsPixel) {
            // The highest bit is the leftmost pixel.
            case 1: out[x] = (row[x / 8] >> (7 - x % 8)) & 1 ? qRgb(255, 255, 255) : qRgb(0, 0, 0); break;
            // There is no palette here, so the byte is used as a grey level.
            case 8: out[x] = qRgb(row[x], row[x], row[x]); break;
            case 24: out[x] = qRgb(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]); break;
            default: out[x] = qRgb(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]); break;
            }
        }
    }
    return img;
}

QByteArray EncodePng(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QByteArray PlaceholderPng(QSize size)
{
    // Sides outside 8 to 2000 give a 32 by 32 picture, which bounds the memory used whatever size
    // the document asked for.
    if (size.width() < 8 || size.height() < 8 || size.width() > 2000 || size.height() > 2000) size = QSize(32, 32);
    QImage img(size, QImage::Format_RGB32);
    img.fill(QColor(230, 230, 230));
    QPainter p(&img);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    p.drawLine(0, 0, size.width() - 1, size.height() - 1);
    p.drawLine(0, size.height() - 1, size.width() - 1, 0);
    // Ends painting before the image is read for encoding.
    p.end();
    return EncodePng(img);
}

bool IsJpeg(const QByteArray& bytes) { return bytes.startsWith("\xFF\xD8"); }

}  // namespace zk::rtf
