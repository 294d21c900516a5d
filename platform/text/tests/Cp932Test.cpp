/*
 * Checks the CP932 codec in both directions, by comparing its output with fixed byte sequences.
 * The parameterised suite runs each text through encode, decode and byteLength, while the single
 * tests cover replacement, the strict variants that throw ECodecError, and the length of one
 * character.
 */
#include "Cp932.h"

#include <gtest/gtest.h>

using zk::Cp932;

namespace {

struct RoundTrip {
    const char* name;
    QString text;
    QByteArray bytes;
};

class Cp932RoundTrip : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(Cp932RoundTrip, EncodesAndDecodesBack)
{
    const RoundTrip& c = GetParam();
    // Starting at -1 makes the check for 0 fail if the codec never writes the counter.
    int unmappable = -1;
    EXPECT_EQ(Cp932::encode(c.text, &unmappable).toHex(' ').toStdString(), c.bytes.toHex(' ').toStdString());
    EXPECT_EQ(unmappable, 0);
    int invalid = -1;
    EXPECT_EQ(Cp932::decode(c.bytes, &invalid), c.text);
    EXPECT_EQ(invalid, 0);
    EXPECT_EQ(Cp932::byteLength(c.text), c.bytes.size());
}

INSTANTIATE_TEST_SUITE_P(
    Texts, Cp932RoundTrip,
    ::testing::Values(
        RoundTrip{"empty", QString(), QByteArray()},
        RoundTrip{"ascii", QStringLiteral("abc 123\\~"), QByteArray("abc 123\\~")},
        // NEC row 13 and IBM extension: absent from plain Shift_JIS.
        RoundTrip{"extensions", QStringLiteral("①髙～"), QByteArray::fromHex("8740fbfc8160")},
        RoundTrip{"halfWidthKana", QStringLiteral("ｶﾞｲﾄﾞﾌﾞｯｸ｡"), QByteArray::fromHex("b6deb2c4deccdeafb8a1")},
        RoundTrip{"kanjiAndKana", QStringLiteral("家計簿ずみか"), QByteArray::fromHex("89c68c7695eb82b882dd82a9")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cp932, UnmappableCharactersBecomeQuestionMarksAndAreCounted)
{
    int unmappable = 0;
    // The emoji is one character (a surrogate pair) and one replacement.
    EXPECT_EQ(Cp932::encode(QStringLiteral("a😀b한"), &unmappable), QByteArray("a?b?"));
    EXPECT_EQ(unmappable, 2);
    EXPECT_FALSE(Cp932::isMappable(U'😀'));
    EXPECT_TRUE(Cp932::isMappable(U'髙'));
}

TEST(Cp932, StrictEncodingNamesTheTextAndCharacter)
{
    try {
        Cp932::encodeStrict(QStringLiteral("日記😀です"));
        // FAIL records the failure and returns from the test, so the catch below sees only what
        // encodeStrict throws.
        FAIL() << "no exception";
    } catch (const zk::ECodecError& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("日記😀です"))) << e.what();
        EXPECT_TRUE(e.message().contains(QStringLiteral("U+1F600"))) << e.what();
    }
    EXPECT_EQ(Cp932::encodeStrict(QStringLiteral("髙橋")), QByteArray::fromHex("fbfc8bb4"));
}

TEST(Cp932, InvalidBytesDecodeToReplacementCharacter)
{
    int invalid = 0;
    // 0x81 0x20 is a lead byte with a bad trail; a lone lead byte ends the data.
    const QString text = Cp932::decode(QByteArray::fromHex("41812042") + QByteArray("\x82", 1), &invalid);
    // A lower bound, since the test does not fix how many errors the pair 81 20 counts for; the B
    // behind it must survive.
    EXPECT_GE(invalid, 2);
    EXPECT_TRUE(text.startsWith(u'A'));
    EXPECT_TRUE(text.contains(u'B'));
    EXPECT_EQ(text.back(), QChar(0xFFFD));
    EXPECT_THROW(Cp932::decodeStrict(QByteArray("\x82", 1)), zk::ECodecError);
}

TEST(Cp932, ByteLengthPerCharacter)
{
    struct Case {
        char32_t c;
        int bytes;
    } cases[] = {{U'A', 1}, {U'ｱ', 1}, {U'ﾟ', 1}, {U'あ', 2}, {U'①', 2}, {U'髙', 2}, {U'～', 2}, {U'😀', 1}, {0xD800, 1}};
    // The last two cases expect 1 because an unmappable character, even a lone surrogate, takes
    // the one byte of its question mark. The cast prints the code point as a number.
    for (const Case& c : cases) EXPECT_EQ(Cp932::byteLength(c.c), c.bytes) << uint(c.c);
    EXPECT_EQ(Cp932::byteLength(QChar(u'漢')), 2);
}

}  // namespace
