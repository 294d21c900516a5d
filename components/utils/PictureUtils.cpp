/*
 * Loads pictures through Qt's image readers and greys them pixel by pixel for disabled controls.
 * Loading works on a copy of the file in memory: the format is detected first, and only recognised
 * bytes are decoded.
 */
#include "PictureUtils.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>

bool LoadPictureToBitmap(const QString& fileName, QImage& bitmap)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EPictureError(QStringLiteral("ファイル「%1」を開けません。%2").arg(fileName, file.errorString()));
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EPictureError(QStringLiteral("ファイル「%1」を読み込めません。%2").arg(fileName, file.errorString()));

    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const QByteArray format = QImageReader::imageFormat(&buffer);
    if (format.isEmpty()) return true;  // not a picture we know: leave the bitmap alone
    // Decoding has to start at the first byte, wherever detection left the buffer.
    buffer.seek(0);
    QImageReader reader(&buffer, format);
    // Decoding into a separate image keeps the caller's bitmap unchanged when the exception below
    // is thrown.
    QImage image = reader.read();
    if (image.isNull())
        throw EPictureError(QStringLiteral("画像「%1」を読み込めません。%2").arg(fileName, reader.errorString()));
    bitmap = std::move(image);
    return true;
}

void DisabledBitmap(QImage& bitmap, TColor tint)
{
    if (bitmap.isNull()) return;
    // The QRgb access below needs 32-bit pixels, and ARGB32 stores colours not premultiplied by
    // alpha, so they can be changed without touching it.
    if (bitmap.format() != QImage::Format_ARGB32) bitmap = bitmap.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < bitmap.height(); ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        for (int x = 0; x < bitmap.width(); ++x) {
            const QRgb p = line[x];
            const TColor grey = DisabledColor(RGB(qRed(p), qGreen(p), qBlue(p)), tint);
            line[x] = qRgba(GetRValue(grey), GetGValue(grey), GetBValue(grey), qAlpha(p));
        }
    }
}

QList<QImage> CreateDisabledImageList(const QList<QImage>& images, TColor tint)
{
    QList<QImage> result;
    result.reserve(images.size());
    // The loop variable is a copy; scanLine detaches its shared pixels, so the source list keeps
    // its colours.
    for (QImage image : images) {
        DisabledBitmap(image, tint);
        result.append(image);
    }
    return result;
}
