/*
 * Checks the packing stages against fixed bytes, against zlib itself and against their own
 * decoders. The helpers run a whole array through a chain of stages, optionally in small writes or
 * reads, so that state carried between calls is exercised. Run-length cases compare exact bytes in
 * both directions. The parallel encoder is compared with zlib's uncompress, with InflateDecoder
 * and with the single-threaded encoder.
 */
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
    // A chunk of 0 means one write of everything. The lower bound of 1 keeps the loop's step above
    // zero for empty input.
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
    // gtest makes this part of the test's name, so it may hold only letters, digits and
    // underscores.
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

// The counts are lengths less one, and runs are cut at 256: 300 zeros are 256 and 44, giving 00 00
// ff and 00 00 2b. Three 0xff bytes give ff ff 02, where the count follows two bytes that look
// like counts themselves.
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
    // Lengths up to 599 pass the cap of 256. With only three byte values neighbours are often
    // equal and join into still longer runs.
    for (int i = 0; i < 2000; ++i) data.append(QByteArray(int(rng->bounded(1, 600)), char(rng->bounded(3))));
    const QByteArray whole = rle(data);
    // The sizes around 256 put write boundaries just before, on and just after the cut of a long
    // run.
    for (qint64 chunk : {1, 2, 3, 255, 256, 257, 4096}) EXPECT_EQ(rle(data, chunk), whole) << "chunk " << chunk;
    EXPECT_EQ(unrle(whole), data);
}

TEST(Unpacking, RefusesStreamsThatEndEarlyOrDoNotDecode)
{
    // A run marker without its count.
    EXPECT_THROW(unrle(hex("4141")), zk::EBackUpError);

    QByteArray plain(100000, 'q');
    // compressBound gives the room compress2 may need at worst; `size` then receives the real
    // length, to which the array is shortened.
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
    // Three bytes less cut into the four-byte checksum at the end. The data itself still decodes
    // whole, so only a check of the stream's end can notice.
    EXPECT_THROW(inflateAll(packed.left(packed.size() - 3)), zk::EBackUpError);
    QByteArray damaged = packed;
    // Index 2 is the first byte after the two-byte zlib header, so the damage hits the deflate
    // data and not the header.
    damaged[2] = char(damaged[2] ^ 0x5a);
    EXPECT_THROW(inflateAll(damaged), zk::EBackUpError);
    EXPECT_THROW(inflateAll(QByteArray("not a zlib stream")), zk::EBackUpError);
}

// Deflated in blocks on several threads: whatever the sizes of the blocks
// and of the writes, one zlib stream that zlib's own uncompress and the
// restore's decoder read back whole; input under one block is packed exactly
// as the single-threaded encoder packs it.
TEST(ParallelDeflate, IsOneStreamThatInflatesBackForEveryBlockAndLevel)
{
    QByteArray text;
    for (int i = 0; text.size() < 300000; ++i) text += "SIWAKE " + QByteArray::number(i % 977) + " スーパー駅前店\n";
    QByteArray noise(70000, Qt::Uninitialized);
    QRandomGenerator rng(7);
    for (char& c : noise) c = char(rng.bounded(256));
    // Text that packs well surrounds noise that hardly packs at all, so the packed blocks differ
    // widely in size.
    const QByteArray mixed = text.left(50000) + noise + text;
    struct Case {
        const char* name;
        QByteArray plain;
        qint64 block, chunk;
        int level, threads;
    };
    // The sizes sit around a block's edge: 4095 bytes stay with the plain encoder, 4096 give one
    // full block and an empty last one, 4097 leave one byte for the last. Blocks of 100 bytes need
    // a dictionary gathered from many blocks.
    const Case cases[] = {
        {"empty", {}, 4096, 1, Z_DEFAULT_COMPRESSION, 0},
        {"under one block", text.left(4095), 4096, 1000, Z_DEFAULT_COMPRESSION, 0},
        {"exactly one block", text.left(4096), 4096, 4096, Z_DEFAULT_COMPRESSION, 0},
        {"one byte past a block", text.left(4097), 4096, 7, 1, 0},
        {"many small blocks, one thread", mixed, 1000, 65536, 9, 1},
        {"many blocks, more than the threads", mixed, 8192, 3001, Z_DEFAULT_COMPRESSION, 3},
        {"stored", mixed, 50000, 65536, Z_NO_COMPRESSION, 0},
        {"blocks under the window", text, 100, 65536, Z_DEFAULT_COMPRESSION, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteArraySink packed;
        {
            ParallelDeflateEncoder enc(packed, c.level, c.block, c.threads);
            for (qint64 i = 0; i < c.plain.size(); i += c.chunk)
                enc.write(c.plain.constData() + i, qMin(c.chunk, c.plain.size() - i));
            enc.finish();
        }
        uLongf size = uLongf(c.plain.size());
        // At least one byte, so that uncompress gets a real buffer even for the empty case.
        QByteArray back(qMax<qsizetype>(c.plain.size(), 1), '\0');
        // uncompress returns Z_OK only for a complete stream with a matching checksum, so this
        // also proves the header and trailer the encoder writes itself.
        ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &size,
                             reinterpret_cast<const Bytef*>(packed.bytes.constData()), uLong(packed.bytes.size())),
                  Z_OK);
        EXPECT_EQ(back.left(qsizetype(size)), c.plain);
        ByteArraySource src(packed.bytes);
        InflateDecoder dec(src);
        ByteArraySink out;
        // The buffer is smaller than most of the inputs, so the decoder has to resume in the
        // middle of its output.
        char buf[5000];
        while (qint64 n = dec.read(buf, sizeof buf)) out.write(buf, n);
        EXPECT_EQ(out.bytes, c.plain);
        ByteArraySink single;
        DeflateEncoder one(single, c.level);
        one.write(c.plain);
        one.finish();
        EXPECT_EQ(packed.bytes.left(2), single.bytes.left(2));  // the same header
        // Below one block the output must equal the plain encoder's; from one block on only the
        // unpacked content has to agree.
        if (c.plain.size() < c.block) EXPECT_EQ(packed.bytes, single.bytes);
        // Blocks with the window before them pack about as well as one stream.
        if (c.plain.size() > 100000 && c.level != Z_NO_COMPRESSION && c.block >= 8192)
            EXPECT_LT(packed.bytes.size(), single.bytes.size() * 11 / 10);
    }
}

}  // namespace
