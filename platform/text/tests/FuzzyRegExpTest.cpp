#include "FuzzyRegExp.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

std::string utf8(const QString& s) { return s.toStdString(); }

}  // namespace

TEST(FuzzyRegExp, FoldsWidthAndKanaOfTexts)
{
    const struct {
        const char16_t* text;
        const char16_t* expected;
    } cases[] = {
        {u"ﾃｽﾄ", u"てすと"},
        {u"テスト", u"てすと"},
        {u"ｶﾞｯｺｳﾊﾟﾝ", u"がっこうぱん"},  // sound marks join their kana
        {u"ヴヵヶヽヾ", u"ゔゕゖゝゞ"},
        {u"ＡＢＣ１２３（）", u"ABC123()"},
        {u"全角　空白", u"全角 空白"},
        {u"￥１００", u"¥100"},
        {u"漢字と①", u"漢字と①"},  // no wider folding than width and kana
        {u"plain", u"plain"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(utf8(FuzzyFoldText(QString::fromUtf16(c.text))), utf8(QString::fromUtf16(c.expected)))
            << utf8(QString::fromUtf16(c.text));
}

TEST(FuzzyRegExp, MatchesAcrossCaseWidthAndKanaWithSyntaxKeptAndFullWidthSignsLiteral)
{
    const struct {
        const char16_t* pattern;
        const char16_t* text;
        bool match;
    } cases[] = {
        {u"ﾃｽﾄ", u"今日はてすとだった", true},
        {u"ﾃｽﾄ", u"テストの日", true},
        {u"てすと", u"ﾃｽﾄ", true},
        {u"abc", u"ＡＢＣマート", true},
        {u"ＡＢＣ", u"xabcx", true},
        {u"ガ", u"ｶﾞｯｺｳ", true},
        {u"カ", u"ｶﾞｯｺｳ", false},  // a voiced kana is another letter
        {u"晴れ|雨", u"雨の日", true},  // the pattern's own syntax works
        {u"^雨", u"大雨", false},
        {u"[ァ-ン]+ト", u"てすと", true},  // a katakana range folds to hiragana
        {u"（笑）", u"(笑)", true},      // full-width parentheses are literals
        {u"（笑）", u"笑", false},
        {u"a．c", u"abc", false},        // ． is a full stop, never "any character"
        {u"a．c", u"a.c", true},
        {u"＊", u"*", true},             // would be a bare quantifier if it became syntax
        {u"\\Qｱ＼Ｅ.\\E", u"あ\\E.", true},  // folded ＼Ｅ does not end a quote
        {u"\\Qｱ＼Ｅ.\\E", u"あ\\Ex", false},
        {u"\\ﾃ", u"て", true},
    };
    for (const auto& c : cases) {
        const QString pattern = QString::fromUtf16(c.pattern);
        TFuzzyRegExp re(pattern);
        EXPECT_EQ(re.Match(QString::fromUtf16(c.text)), c.match) << utf8(pattern) << " / " << utf8(QString::fromUtf16(c.text));
    }
}

TEST(FuzzyRegExp, RefusesAnInvalidPatternAndStopsARunawayOne)
{
    for (const char16_t* bad : {u"(", u"[あ", u"*", u"a{2,1}"}) {
        try {
            TFuzzyRegExp re(QString::fromUtf16(bad));
            ADD_FAILURE() << "compiled: " << utf8(QString::fromUtf16(bad));
        } catch (const ERegExpError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
    // Nested repetition that can never match backtracks exponentially.
    TFuzzyRegExp runaway(QStringLiteral("(a+)+$"), 50);
    const QString text = QString(40, u'a') + u'!';
    QElapsedTimer t;
    t.start();
    EXPECT_THROW(runaway.Match(text), ERegExpError);
    EXPECT_LT(t.elapsed(), 5000);
    // The object still works for ordinary texts afterwards.
    EXPECT_TRUE(runaway.Match(QStringLiteral("aaa")));
}
