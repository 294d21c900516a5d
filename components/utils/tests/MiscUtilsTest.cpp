/*
 * Pins down the conversion, waiting and picture helpers by feeding them literal inputs and
 * comparing exact results, including what an output argument holds after a failure. The plain
 * tests call one function directly. The picture tests share a fixture that encodes a QImage to PNG
 * bytes, writes the bytes into a temporary folder and hands the path to the loader, so each test
 * controls both the file name and the content.
 */
#include "MiscUtils.h"
#include "PictureUtils.h"

#include "Exceptions.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using zk::Currency;

TEST(MiscUtils, TruncDecimalDropsTheFractionTowardsZero)
{
    // Negative values tell truncation from flooring: -2.5 must give -2, where a floor would give
    // -3, and -0.0001 must give 0, not -1.
    const std::pair<const char*, qint64> cases[] = {
        {"987.65", 987}, {"-2.5", -2}, {"0.9999", 0}, {"-0.0001", 0}, {"1000", 1000}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(TruncDecimal(Currency::parse(QString::fromLatin1(text))), expected) << text;
}

TEST(MiscUtils, TryStrToWordKeepsTheLow16Bits)
{
    struct Case {
        const char* text;
        bool ok;
        quint16 value;
    };
    // 70000 - 65536 = 4464, and -1 has all 16 low bits set, hence 65535. 4294967296 is 2^32: it is
    // refused as too large, although its low 16 bits would be a valid 0.
    const Case cases[] = {
        {"70000", true, 4464}, {"65535", true, 65535}, {"-1", true, 65535}, {" 12 ", true, 12},
        {"$FF", true, 255},    {"0x10", true, 16},     {"abc", false, 0},   {"", false, 0},
        {"12a", false, 0},     {"4294967296", false, 0}, {"- 1", false, 0},
    };
    for (const Case& c : cases) {
        // Starts at a value no case expects, so the check below also proves that a failed
        // conversion writes 0 rather than leaving the argument alone.
        quint16 v = 77;
        EXPECT_EQ(TryStrToWord(QString::fromLatin1(c.text), v), c.ok) << c.text;
        EXPECT_EQ(v, c.value) << c.text;
    }
}

TEST(MiscUtils, VariantConversionsTreatNullAsZero)
{
    EXPECT_EQ(VarToCurrNull(QVariant()), Currency());
    EXPECT_EQ(VarToCurrNull(QVariant(QMetaType::fromType<QString>())), Currency());  // typed null
    EXPECT_EQ(VarToCurrNull(QStringLiteral("12.5")), Currency::parse(u"12.5"));
    EXPECT_EQ(VarToCurrNull(3), Currency::fromInt(3));
    EXPECT_EQ(VarToCurrNull(1.25), Currency::parse(u"1.25"));
    EXPECT_EQ(VarToCurrNull(QVariant::fromValue(Currency::fromRaw(123456))), Currency::fromRaw(123456));
    EXPECT_THROW(VarToCurrNull(QStringLiteral("abc")), zk::EConvertError);
    EXPECT_THROW(VarToCurrNull(QDate(2024, 1, 1)), zk::EConvertError);

    // The fractions used here (12.5, 0.25) are exact in binary, which is why plain equality on
    // doubles holds.
    EXPECT_EQ(VarToFloatNull(QVariant()), 0.0);
    EXPECT_EQ(VarToFloatNull(QStringLiteral(" 12.5 ")), 12.5);
    EXPECT_EQ(VarToFloatNull(3), 3.0);
    EXPECT_EQ(VarToFloatNull(QVariant::fromValue(Currency::parse(u"0.25"))), 0.25);
    EXPECT_THROW(VarToFloatNull(QStringLiteral("x")), zk::EConvertError);
}

TEST(MiscUtils, WaitProcessMessagesRunsQueuedWorkAndWaits)
{
    bool ran = false;
    // A zero timer fires only from a running event loop, so the flag proves that the wait
    // dispatches events and does not merely sleep.
    QTimer::singleShot(0, [&ran] { ran = true; });
    QElapsedTimer clock;
    clock.start();
    WaitProcessMessages(50);
    EXPECT_TRUE(ran);
    // Only the lower bound is checked; a loaded machine may take longer.
    EXPECT_GE(clock.elapsed(), 50);
}

class PictureTest : public ::testing::Test {
protected:
    zk::test::TempFolder dir;

    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.file(name);
        QFile f(path);
        // An ASSERT_ macro returns without a value and cannot be used in a function that returns a
        // QString, hence EXPECT_TRUE. The QFile closes at the end of the scope, so the content is
        // on disk before the caller opens the path.
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    static QByteArray png(const QImage& image)
    {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }
};

TEST_F(PictureTest, LoadPictureDecidesTheFormatFromTheBytes)
{
    // Unequal sides make a swap of width and height visible.
    QImage source(5, 3, QImage::Format_RGB32);
    source.fill(Qt::red);
    const QString path = write(QStringLiteral("picture.dat"), png(source));  // name says nothing
    QImage bitmap;
    EXPECT_TRUE(LoadPictureToBitmap(path, bitmap));
    EXPECT_EQ(bitmap.size(), QSize(5, 3));
    EXPECT_EQ(bitmap.pixelColor(2, 1), QColor(Qt::red));
}

TEST_F(PictureTest, LoadPictureOfNoKnownFormatLeavesTheBitmap)
{
    QImage bitmap(2, 2, QImage::Format_RGB32);
    bitmap.fill(Qt::blue);
    // An unrecognised format counts as success with the bitmap left alone, in contrast to the
    // missing and damaged files below, which throw.
    EXPECT_TRUE(LoadPictureToBitmap(write(QStringLiteral("notes.png"), "just some text"), bitmap));
    EXPECT_EQ(bitmap.size(), QSize(2, 2));
    EXPECT_EQ(bitmap.pixelColor(0, 0), QColor(Qt::blue));
}

TEST_F(PictureTest, LoadPictureFailuresRaise)
{
    QImage bitmap;
    EXPECT_THROW(LoadPictureToBitmap(dir.file(QStringLiteral("missing.png")), bitmap), EPictureError);
    QImage source(40, 40, QImage::Format_RGB32);
    source.fill(Qt::green);
    // 40 bytes cover the 8-byte signature and the 25-byte header chunk, then break off inside the
    // next chunk: the format is recognised but decoding has to fail.
    const QByteArray cut = png(source).left(40);  // a PNG signature with no picture behind it
    EXPECT_THROW(LoadPictureToBitmap(write(QStringLiteral("cut.png"), cut), bitmap), EPictureError);
    EXPECT_TRUE(bitmap.isNull());
}

TEST(PictureUtils, DisabledImagesGreyEveryPixelAndKeepTransparency)
{
    QImage image(2, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 255, 255, 255));
    image.setPixel(1, 0, qRgba(255, 0, 0, 0));
    QImage small(1, 1, QImage::Format_RGB32);
    small.fill(Qt::black);
    const QList<QImage> greyed = CreateDisabledImageList({image, small});
    ASSERT_EQ(greyed.size(), 2);
    EXPECT_EQ(greyed[0].size(), QSize(2, 1));
    // White drops to 223 and black, checked below, rises to 96, so both ends of the range move
    // towards grey.
    EXPECT_EQ(greyed[0].pixel(0, 0), qRgba(223, 223, 223, 255));
    // Only alpha is compared, as the colour of a fully transparent pixel does not show.
    EXPECT_EQ(qAlpha(greyed[0].pixel(1, 0)), 0);
    EXPECT_EQ(greyed[1].pixel(0, 0), qRgba(96, 96, 96, 255));
    EXPECT_EQ(image.pixel(0, 0), qRgba(255, 255, 255, 255));  // the source list is untouched
}

}  // namespace
