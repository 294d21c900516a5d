#pragma once
// The picture forms found in rich text, turned into files Qt can show.
#include <QByteArray>
#include <QImage>
#include <QSize>

namespace zk::rtf {

// A packed device-independent bitmap (header, colours, bits) as a BMP file.
QByteArray DibToBmpFile(const QByteArray& dib);
// The first bitmap drawn by a Windows metafile (placeable header allowed),
// as a packed DIB; empty when it draws none.
QByteArray BitmapOfMetafile(const QByteArray& wmf);
// Whether a picture of that many pixels may be made: both sides positive,
// neither beyond what an image can hold, and at most `maxPixels` in all.
bool PicturePixelsAllowed(qint64 width, qint64 height, qint64 maxPixels);
// Whether a packed DIB's header words agree with its data (the rows it
// claims are there) and its pixels are allowed.
bool DibFits(const QByteArray& dib, qint64 maxPixels);
// A device-dependent bitmap of the given layout (top row first); null when
// its layout words disagree with each other or with the data, or when it
// has more pixels than allowed.
QImage DecodeDeviceBitmap(const QByteArray& bits, int width, int height, int widthBytes, int bitsPixel,
                          qint64 maxPixels);
// The encoded file for a decoded picture: PNG bytes.
QByteArray EncodePng(const QImage& image);
// The picture shown for an object or a picture that cannot be decoded.
QByteArray PlaceholderPng(QSize size);
// Whether the bytes are a JPEG file.
bool IsJpeg(const QByteArray& bytes);

}  // namespace zk::rtf
