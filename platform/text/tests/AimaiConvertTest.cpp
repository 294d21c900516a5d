/*
 * Pins the exact output of the fuzzy key functions, because stored keys are compared with newly
 * made ones. The tests go from normalising alone, through readings and whole keys, to the LIKE
 * patterns built from them. Those that check readings need the default MeCab dictionary on the
 * machine; another points at a missing folder to cover the inactive state.
 */
#include "AimaiConvert.h"

#include <gtest/gtest.h>

namespace {

// The texts are null-terminated UTF-16 literals, which QString::fromUtf16 can read without a
// length.
struct Case {
    const char16_t* text;
    const char16_t* expected;
};

std::string str(const QString& s) { return s.toStdString(); }

}  // namespace

TEST(AimaiConvert, NormalisesEverySpellingVariantInTableOrder)
{
    // Several rows depend on row order or on variants of two characters: ヴァ gives ば while ヴ alone
    // gives ぶ, and ウィ shrinks to the single sign ヰ.
    const Case cases[] = {
        {u"ｶﾞｯｺｳ", u"がつこう"},
        {u"ＡＢＣabc１２３", u"ＡＢＣＡＢＣ１２３"},
        {u"ヴァイオリン", u"ばいおりん"},  // ヴァ before the ヴ it contains
        {u"ｳﾞｧｲｵﾘﾝ", u"ばいおりん"},
        {u"ヴ", u"ぶ"},
        {u"一", u"１"},
        {u"①Ⅱ参", u"１２３"},
        {u"しゅうにゅう", u"しゆうにゆう"},
        {u"コーヒー", u"こーひー"},
        {u"ｺｰﾋｰ～", u"こーひーー"},
        {u"ﾊﾟﾋﾟﾌﾟﾍﾟﾎﾟ", u"ぱぴぷぺぽ"},
        {u"か゛ハ゜", u"がぱ"},  // a separate voicing mark after the kana
        {u"゛゜", u"ﾞﾟ"},
        {u"ウァ ウィ フィ", u"わ\u3000ヰ\u3000ひ"},
        {u"ゐゑヲ", u"ヰヱを"},
        {u"50%_a-b", u"５０％＿ＡーＢ"},
        {u"a,b.c\\d\"e'", u"Ａ、Ｂ。Ｃ￥Ｄ”Ｅ’"},
        {u"『ﾃｽﾄ』", u"「てすと」"},
        {u"", u""},
    };
    TAimaiConvert convert;
    for (const Case& c : cases) {
        SCOPED_TRACE(str(QString::fromUtf16(c.text)));
        EXPECT_EQ(convert.ConvertExecute(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected));
    }
    // Catches a table row added or dropped without a matching change to RowCount.
    EXPECT_EQ(int(convert.AimaiList().size()), TAimaiConvert::RowCount);
}

TEST(AimaiConvert, KeysOfNamesFromTheirReadings)
{
    // The readings MeCab gives with the IPA dictionary; the keys of the
    // initial data's categories come out as the book stores them.
    const Case cases[] = {
        {u"収入", u"しゆうにゆう"},
        {u"食費", u"しよくひ"},
        {u"被服費", u"ひふくひ"},
        {u"水道、光熱費", u"すいどう、こうねつひ"},
        {u"おこづかい", u"おこずかい"},
        {u"普通預金", u"ふつうよきん"},
        {u"家計簿", u"かけいぼ"},
        {u"ヴァイオリン", u"ばいおりん"},  // the same key as the typed katakana gives
        {u"東京電力", u"とうきようでんりよく"},
        {u"ｾﾌﾞﾝｲﾚﾌﾞﾝ", u"せぶんいれぶん"},  // half-width kana are read after width folding
        {u"セブン　イレブン", u"せぶん\u3000いれぶん"},
        {u"ＡＢＣマート", u"ＡＢＣまーと"},  // Latin letters have no reading and keep their form
        {u"ABC Mart", u"ＡＢＣ\u3000ＭＡＲＴ"},
        {u"123", u"１２３"},
        {u"50%", u"５０％"},
        {u"a_b", u"Ａ＿Ｂ"},
    };
    TAimaiConvert convert;
    // Stops the test here, since without the dictionary all the keys would be empty and every row
    // below would fail.
    ASSERT_TRUE(convert.IsActive());
    for (const Case& c : cases) {
        SCOPED_TRACE(str(QString::fromUtf16(c.text)));
        EXPECT_EQ(convert.GetAimai(QString::fromUtf16(c.text)), QString::fromUtf16(c.expected));
    }
    EXPECT_TRUE(IsAimaiActive());
    EXPECT_EQ(GetAimaiText(QStringLiteral("現金")), QStringLiteral("げんきん"));
    // No reading is involved here: the table alone turns the katakana into hiragana.
    EXPECT_EQ(AimaiConvertText(QStringLiteral("ゲンキン")), QStringLiteral("げんきん"));
}

TEST(AimaiConvert, ReadingsAreHiraganaAndKeepUnreadParts)
{
    TConvertKanjiToKana kana;
    ASSERT_TRUE(kana.Active());
    EXPECT_EQ(kana.KanjiToKana(QStringLiteral("収入")), QStringLiteral("しゅうにゅう"));
    // A reading is not yet a key: ヴ is two characters here and small kana stay small. Only the
    // table turns this into ばいおりん.
    EXPECT_EQ(kana.KanjiToKana(QStringLiteral("ヴァイオリン")), QStringLiteral("う゛ぁいおりん"));
    EXPECT_EQ(kana.KanjiToKana(QStringLiteral("ｶﾞｯｺｳ 2")), QStringLiteral("がっこう 2"));
    EXPECT_EQ(kana.KanjiToKana(QString()), QString());
}

TEST(AimaiConvert, WithoutDictionaryReadingsAreEmptyButNormalisingWorks)
{
    TAimaiConvert convert(QStringLiteral("/nonexistent/mecab/dic"));
    EXPECT_FALSE(convert.IsActive());
    // The key is the normal form of an empty reading, hence empty, while the next check shows the
    // table needs no dictionary.
    EXPECT_EQ(convert.GetAimai(QStringLiteral("収入")), QString());
    EXPECT_EQ(convert.ConvertExecute(QStringLiteral("ｶﾞｯｺｳ")), QStringLiteral("がつこう"));

    TConvertKanjiToKana kana(QStringLiteral("/nonexistent/mecab/dic"));
    EXPECT_FALSE(kana.Active());
    EXPECT_EQ(kana.KanjiToKana(QStringLiteral("収入")), QString());
}

TEST(AimaiConvert, LikePatterns)
{
    // Starts with a leftover value to prove that the call clears it when there is nothing to
    // escape.
    QString escape = QStringLiteral("stale");
    // the per-cent sign is already full-width after normalising: no escape needed
    EXPECT_EQ(MakeAimaiLike(QStringLiteral("50%"), escape, 0), QStringLiteral("%５０％%"));
    EXPECT_TRUE(escape.isEmpty());
    EXPECT_EQ(MakeAimaiLike(QStringLiteral("a_b"), escape, 0), QStringLiteral("%Ａ＿Ｂ%"));

    const QString thirty = QStringLiteral("あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほ");
    ASSERT_EQ(thirty.size(), 30);
    // The limit is 2 * 10 - 2 = 18 characters. With 16 it is 30, which the text does not exceed,
    // and 0 turns cutting off.
    EXPECT_EQ(MakeAimaiLike(thirty, escape, 10), QLatin1Char('%') + thirty.left(18) + QLatin1Char('%'));
    EXPECT_EQ(MakeAimaiLike(thirty, escape, 16), QLatin1Char('%') + thirty + QLatin1Char('%'));  // 30 fits
    EXPECT_EQ(MakeAimaiLike(thirty, escape, 0), QLatin1Char('%') + thirty + QLatin1Char('%'));
    // The cut to 2 * 2 - 2 = 2 characters comes after normalising. Done before, it would keep only
    // ｶﾞ and give が.
    EXPECT_EQ(MakeAimaiLike(QStringLiteral("ｶﾞｯｺｳ"), escape, 2), QStringLiteral("%がつ%"));
}
