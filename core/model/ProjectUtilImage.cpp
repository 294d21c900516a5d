// Picture streams for the diary and picture fields: everything is stored as
// JPEG, large pictures are shrunk to a limit on their longer side.
#include "ProjectUtil.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <exception>

namespace {

// The one handler slot of the process, handed out by reference so that SetImageErrorReport can
// assign to it. As a function-local static it is constructed at the first call, before any use.
TImageErrorReport& imageErrorReport()
{
    static TImageErrorReport report;
    return report;
}

void reportImageError(const QString& message)
{
    if (const TImageErrorReport& report = imageErrorReport()) report(message);
    else qWarning().noquote() << message;
}

// JPEG has no transparency: transparent parts become white, not black.
QImage flattened(const QImage& image)
{
    if (!image.hasAlphaChannel()) return image;
    QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage out(src.size(), QImage::Format_RGB32);
    for (int y = 0; y < src.height(); ++y) {
        const QRgb* in = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            // In the premultiplied format each colour is already scaled by alpha and cannot exceed
            // it, so adding 255 - alpha lays the pixel over white without overflow.
            // Half-transparent red (alpha 128, red 128, green and blue 0) has white = 127 and
            // becomes 255, 127, 127.
            const QRgb p = in[x];
            const int white = 255 - qAlpha(p);
            line[x] = qRgb(qRed(p) + white, qGreen(p) + white, qBlue(p) + white);
        }
    }
    return out;
}

QByteArray encodeJpeg(const QImage& image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(90);
    if (!writer.write(flattened(image))) {
        reportImageError(QStringLiteral("画像を JPEG に変換できません。(%1)").arg(writer.errorString()));
        return {};
    }
    return bytes;
}

QByteArray makeImageStream(const QByteArray& source, int limit, bool& shrunk)
{
    shrunk = false;
    if (source.isEmpty()) return {};
    QByteArray data = source;  // QBuffer wants a non-const array
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Asked before read(), while the buffer still stands at the start of the picture; the name
    // decides below whether the source bytes can be returned unchanged.
    const QByteArray format = reader.format();
    const QImage image = reader.read();
    if (image.isNull()) {
        reportImageError(QStringLiteral("画像を読み込めません。(%1)").arg(reader.errorString()));
        return {};
    }
    const int width = image.width();
    const int height = image.height();
    const int longer = std::max(width, height);
    // A small JPEG is passed on byte for byte, so it loses no quality to a second compression.
    if (limit <= 0 || longer < limit) return format == "jpeg" ? source : encodeJpeg(image);

    // The longer side becomes the limit, the other keeps the proportion
    // (truncated, but never below one pixel).
    const auto scaledSide = [&](int side) { return std::max(1, int(qint64(limit) * side / longer)); };
    // With limit 80, 1600x1200 becomes 80x60 (80 * 1200 / 1600), and 1000x3 becomes 80x1 because
    // 80 * 3 / 1000 truncates to 0. The product is formed in 64 bits so that a large limit cannot
    // overflow it.
    const int newWidth = width >= height ? limit : scaledSide(width);
    const int newHeight = width >= height ? scaledSide(height) : limit;
    QByteArray out = encodeJpeg(image.scaled(newWidth, newHeight, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    // A failed encoding leaves the flag false, so true means that a scaled picture was really
    // produced.
    shrunk = !out.isEmpty();
    return out;
}

// Turns an exception from f into a report and a default-constructed result, which for the callers
// here is the empty array.
template <typename F>
auto guarded(F&& f) -> decltype(f())
{
    try {
        return f();
    } catch (const std::exception& e) {
        reportImageError(QString::fromUtf8(e.what()));
    } catch (...) {
        reportImageError(QStringLiteral("画像の処理中にエラーが発生しました。"));
    }
    return {};
}

QByteArray readDevice(QIODevice* source)
{
    if (!source) return {};
    if (!source->isOpen() && !source->open(QIODevice::ReadOnly)) {
        reportImageError(QStringLiteral("画像を読み込めません。(%1)").arg(source->errorString()));
        return {};
    }
    // A sequential device cannot seek and is read from where it stands.
    if (!source->isSequential()) source->seek(0);
    return source->readAll();
}

}  // namespace

void SetImageErrorReport(TImageErrorReport Report)
{
    imageErrorReport() = std::move(Report);
}

QByteArray MakeImageStream(const QByteArray& Source, int Limit, bool& Shrunk)
{
    Shrunk = false;
    return guarded([&] { return makeImageStream(Source, Limit, Shrunk); });
}

QByteArray MakeImageStream(QIODevice* Source, int Limit, bool& Shrunk)
{
    // Cleared here as well because readDevice runs before makeImageStream and may throw before
    // that function resets the flag.
    Shrunk = false;
    return guarded([&] { return makeImageStream(readDevice(Source), Limit, Shrunk); });
}

QByteArray LoadImageFileStream(const QString& FileName, int Limit, bool& Shrunk)
{
    Shrunk = false;
    return guarded([&]() -> QByteArray {
        const QFileInfo info(FileName);
        if (FileName.isEmpty() || !info.isFile()) return {};
        static const QStringList supported = {QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                              QStringLiteral("gif"), QStringLiteral("png")};
        // Only the name is checked here; makeImageStream then finds the format from the bytes, so
        // a PNG named .jpg is still read as a PNG.
        if (!supported.contains(info.suffix().toLower())) {
            reportImageError(QStringLiteral("サポート外の画像形式です。"));
            return {};
        }
        QFile file(FileName);
        if (!file.open(QIODevice::ReadOnly)) {
            reportImageError(QStringLiteral("%1 を開けません。(%2)").arg(FileName, file.errorString()));
            return {};
        }
        return makeImageStream(file.readAll(), Limit, Shrunk);
    });
}

void MakeImageAndThumbnail(const QByteArray& Source, int Limit, QByteArray& Image, QByteArray& Thumbnail, bool& Shrunk)
{
    // Source must be a different array from Image and Thumbnail, since both are cleared before it
    // is read.
    Image.clear();
    Thumbnail.clear();
    Image = MakeImageStream(Source, Limit, Shrunk);
    // The thumbnail is made from the converted picture, not from Source, so a failed conversion
    // gives one report and no second attempt. Shrunk describes Image alone.
    if (!Image.isEmpty()) Thumbnail = MakeThumbnailStream(Image, ThumbnailLimit);
}

void MakeImageAndThumbnail(QIODevice* Source, int Limit, QByteArray& Image, QByteArray& Thumbnail, bool& Shrunk)
{
    Image.clear();
    Thumbnail.clear();
    Image = MakeImageStream(Source, Limit, Shrunk);
    if (!Image.isEmpty()) Thumbnail = MakeThumbnailStream(Image, ThumbnailLimit);
}

QByteArray MakeThumbnailStream(const QByteArray& Source, int Limit)
{
    bool shrunk = false;
    return MakeImageStream(Source, Limit, shrunk);
}
