#include "BackUpStreams.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <zlib.h>

using namespace zk::backup;

namespace {

QByteArray rle(const QByteArray& in, qint64 chunk = 0)
{
    ByteArraySink out;
    RleEncoder enc(out);
    if (chunk <= 0) chunk = qMax<qint64>(in.size(), 1);
    for (qint64 i = 0; i < in.size(); i += chunk) enc.write(in.constData() + i, qMin(chunk, in.size() - i));
    enc.finish();
    return out.bytes;
}

QByteArray unrle(const QByteArray& in)
{
    ByteArraySource src(in);
    RleDecoder dec(src);
    ByteArraySink out;
    char buf[7];  // small reads cross the runs on purpose
    while (qint64 n = dec.read(buf, sizeof buf)) out.write(buf, n);
    return out.bytes;
}

QByteArray hex(const char* h)
{
    return QByteArray::fromHex(h);
}

struct RleCase {
    const char* name;
    QByteArray plain;
    QByteArray packed;
};

class RunLength : public ::testing::TestWithParam<RleCase> {};

TEST_P(RunLength, PacksAsTheLayoutSaysAndUnpacksBack)
{
    const RleCase& c = GetParam();
    EXPECT_EQ(rle(c.plain).toHex(' ').toStdString(), c.packed.toHex(' ').toStdString());
    EXPECT_EQ(unrle(c.packed), c.plain);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunLength,
    ::testing::Values(RleCase{"tenA", QByteArray(10, 'A'), hex("414109")},
                      RleCase{"threeHundredZeros", QByteArray(300, '\0'), hex("0000ff00002b")},
                      RleCase{"noRun", QByteArray("AB"), QByteArray("AB")},
                      RleCase{"empty", QByteArray(), QByteArray()},
                      RleCase{"single", QByteArray("x"), QByteArray("x")},
                      RleCase{"pair", QByteArray("xx"), hex("787801")},
                      RleCase{"exactly256", QByteArray(256, 'z'), hex("7a7aff")},
                      // A rest of one byte is the byte alone.
                      RleCase{"run257", QByteArray(257, 'z') + "y", hex("7a7aff7a79")},
                      RleCase{"run258", QByteArray(258, 'z'), hex("7a7aff7a7a01")},
                      RleCase{"byte0xFFRuns", QByteArray(3, '\xff') + "\xfe\xfe", hex("ffff02fefe01")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunLength, RunsAcrossWriteBoundariesPackAsOneRun)
{
    QByteArray data;
    auto* rng = QRandomGenerator::global();
    for (int i = 0; i < 2000; ++i) data.append(QByteArray(int(rng->bounded(1, 600)), char(rng->bounded(3))));
    const QByteArray whole = rle(data);
    for (qint64 chunk : {1, 2, 3, 255, 256, 257, 4096}) EXPECT_EQ(rle(data, chunk), whole) << "chunk " << chunk;
    EXPECT_EQ(unrle(whole), data);
}

TEST(Unpacking, RefusesStreamsThatEndEarlyOrDoNotDecode)
{
    // A run marker without its count.
    EXPECT_THROW(unrle(hex("4141")), zk::EBackUpError);

    QByteArray plain(100000, 'q');
    uLongf size = compressBound(uLong(plain.size()));
    QByteArray packed(int(size), '\0');
    ASSERT_EQ(compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                        reinterpret_cast<const Bytef*>(plain.constData()), uLong(plain.size()), 6),
              Z_OK);
    packed.resize(int(size));
    auto inflateAll = [](const QByteArray& in) {
        ByteArraySource src(in);
        InflateDecoder dec(src);
        return drain(dec);
    };
    EXPECT_EQ(inflateAll(packed), plain.size());
    EXPECT_THROW(inflateAll(packed.left(packed.size() - 3)), zk::EBackUpError);
    QByteArray damaged = packed;
    damaged[2] = char(damaged[2] ^ 0x5a);
    EXPECT_THROW(inflateAll(damaged), zk::EBackUpError);
    EXPECT_THROW(inflateAll(QByteArray("not a zlib stream")), zk::EBackUpError);
}

}  // namespace
