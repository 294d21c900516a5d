/*
 * Checks the routines that turn a picture, given as bytes, a device or a file path, into a JPEG
 * within a size limit, and those that make thumbnails. The helpers build source pictures in
 * memory, the routine under test converts them, and the result is decoded again to compare its
 * size. Error reports go to a list in the fixture, so a test can tell a silent empty result from a
 * reported one.
 */
#include "ProjectUtil.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QStringList>

#include <gtest/gtest.h>

namespace {

QByteArray encoded(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QImage picture(int width, int height, QColor colour = QColor(40, 120, 200))
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

bool isJpeg(const QByteArray& bytes)
{
    return bytes.startsWith("\xFF\xD8\xFF");
}

// Collects what the routines report instead of letting it reach qWarning.
class PictureStreams : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetImageErrorReport([this](const QString& m) { m_errors << m; });
    }
    // The installed callback captures this, and GoogleTest destroys the fixture after its test, so
    // the callback has to be removed before then.
    void TearDown() override { SetImageErrorReport({}); }

    QStringList m_errors;
};

TEST_F(PictureStreams, ShrinksToTheLimitOnTheLongerSide)
{
    struct Case {
        int width, height, limit;
        int outWidth, outHeight;
        bool shrunk;
    } cases[] = {
        {100, 50, 160, 100, 50, false},
        {160, 80, 160, 160, 80, true},  // equal to the limit: re-encoded and reported shrunk
        {400, 100, 80, 80, 20, true},
        {100, 400, 80, 20, 80, true},
        {300, 299, 100, 100, 99, true},  // the shorter side is truncated
        {1000, 5, 80, 80, 1, true},      // never below one pixel
        {500, 500, 0, 500, 500, false},  // no limit
    };
    for (const Case& c : cases) {
        // Starts as the opposite of the expected flag, so a routine that never sets it fails. For
        // 300 x 299 at limit 100 the shorter side is 299 * 100 / 300 = 99.67, cut to 99.
        bool shrunk = !c.shrunk;
        const QByteArray out = MakeImageStream(encoded(picture(c.width, c.height), "PNG"), c.limit, shrunk);
        ASSERT_TRUE(isJpeg(out)) << c.width << "x" << c.height;
        const QImage back = QImage::fromData(out);
        EXPECT_EQ(back.size(), QSize(c.outWidth, c.outHeight)) << c.width << "x" << c.height << " limit " << c.limit;
        EXPECT_EQ(shrunk, c.shrunk) << c.width << "x" << c.height << " limit " << c.limit;
    }
    EXPECT_TRUE(m_errors.isEmpty()) << m_errors.join(u'\n').toStdString();
}

TEST_F(PictureStreams, SmallJpegIsStoredUnchangedFromTheStartOfTheDevice)
{
    // 120 x 90 lies under the limit of 200, so the bytes must match exactly; decoding and saving
    // again could change them.
    const QByteArray jpeg = encoded(picture(120, 90), "JPEG");
    QByteArray data = jpeg;
    QBuffer device(&data);
    device.open(QIODevice::ReadOnly);
    device.seek(jpeg.size() / 2);  // read from the start whatever the position
    bool shrunk = true;
    EXPECT_EQ(MakeImageStream(&device, 200, shrunk), jpeg);
    EXPECT_FALSE(shrunk);
}

TEST_F(PictureStreams, TransparencyTurnsWhite)
{
    QImage image(20, 20, QImage::Format_ARGB32);
    // JPEG has no alpha channel and Qt::transparent has black colour values, so merely dropping
    // the alpha would give black. The threshold of 245 leaves room for lossy compression.
    image.fill(Qt::transparent);
    bool shrunk = false;
    const QImage back = QImage::fromData(MakeImageStream(encoded(image, "PNG"), 100, shrunk));
    ASSERT_FALSE(back.isNull());
    EXPECT_GT(qGray(back.pixel(10, 10)), 245);
}

TEST_F(PictureStreams, NothingOrGarbageGivesNone)
{
    bool shrunk = true;
    EXPECT_TRUE(MakeImageStream(QByteArray(), 100, shrunk).isEmpty());
    EXPECT_FALSE(shrunk);
    EXPECT_TRUE(MakeImageStream(static_cast<QIODevice*>(nullptr), 100, shrunk).isEmpty());
    EXPECT_TRUE(m_errors.isEmpty());

    shrunk = true;
    EXPECT_TRUE(MakeImageStream(QByteArray("this is not a picture"), 100, shrunk).isEmpty());
    EXPECT_FALSE(shrunk);
    EXPECT_EQ(m_errors.size(), 1);
}

TEST_F(PictureStreams, LoadImageFileStreamChecksTheFile)
{
    zk::test::TempFolder folder;
    const QString png = folder.file(QStringLiteral("photo.PNG"));
    const QString text = folder.file(QStringLiteral("notes.txt"));
    {
        // Both files close at the end of this block, which flushes their contents before they are
        // loaded by name.
        QFile f(png);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(encoded(picture(300, 200), "PNG"));
        QFile t(text);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("hello");
    }
    bool shrunk = false;
    const QByteArray out = LoadImageFileStream(png, 150, shrunk);
    EXPECT_TRUE(isJpeg(out));
    EXPECT_TRUE(shrunk);
    EXPECT_EQ(QImage::fromData(out).size(), QSize(150, 100));
    EXPECT_TRUE(m_errors.isEmpty());

    // A missing file gives an empty result without a report and resets the flag left true by the
    // load above; an existing file of the wrong kind is reported.
    EXPECT_TRUE(LoadImageFileStream(folder.file(QStringLiteral("missing.jpg")), 150, shrunk).isEmpty());
    EXPECT_FALSE(shrunk);
    EXPECT_TRUE(m_errors.isEmpty());

    EXPECT_TRUE(LoadImageFileStream(text, 150, shrunk).isEmpty());
    ASSERT_EQ(m_errors.size(), 1);
    EXPECT_EQ(m_errors[0].toStdString(), "サポート外の画像形式です。");
}

TEST_F(PictureStreams, ImageAndThumbnail)
{
    QByteArray image = "stale", thumbnail = "stale";
    bool shrunk = false;
    MakeImageAndThumbnail(encoded(picture(400, 200), "BMP"), 200, image, thumbnail, shrunk);
    EXPECT_TRUE(shrunk);
    EXPECT_EQ(QImage::fromData(image).size(), QSize(200, 100));
    // 200 * ThumbnailLimit / 400 has to come out as 40, so changing the constant means changing
    // this height.
    EXPECT_EQ(QImage::fromData(thumbnail).size(), QSize(ThumbnailLimit, 40));

    // A small picture gets a thumbnail at its own size.
    EXPECT_EQ(QImage::fromData(MakeThumbnailStream(encoded(picture(40, 30), "PNG"), ThumbnailLimit)).size(), QSize(40, 30));

    // The failed call must clear the results of the good one above, and it reports once although
    // two outputs are wanted.
    MakeImageAndThumbnail(QByteArray("junk"), 200, image, thumbnail, shrunk);
    EXPECT_TRUE(image.isEmpty());
    EXPECT_TRUE(thumbnail.isEmpty());
    EXPECT_FALSE(shrunk);
    EXPECT_EQ(m_errors.size(), 1);
}

}  // namespace
