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
// A device-dependent bitmap of the given layout (top row first).
QImage DecodeDeviceBitmap(const QByteArray& bits, int width, int height, int widthBytes, int bitsPixel);
// The encoded file for a decoded picture: PNG bytes.
QByteArray EncodePng(const QImage& image);
// The picture shown for an object or a picture that cannot be decoded.
QByteArray PlaceholderPng(QSize size);
// Whether the bytes are a JPEG file.
bool IsJpeg(const QByteArray& bytes);

}  // namespace zk::rtf
