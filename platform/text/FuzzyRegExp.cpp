/*
 * Folds the pattern and the searched text to one common form and lets ICU's regular expressions do
 * the search. foldUnit holds the folding rules for both sides, and unitChanges tells beforehand
 * whether a character needs them, so the two must cover the same characters. The matcher compiles
 * the folded pattern once; each match then stores its folded text in the object before searching.
 */
#include "FuzzyRegExp.h"

#include <unicode/normalizer2.h>
#include <unicode/uregex.h>
#include <unicode/unistr.h>

namespace {

bool isHalfWidthKana(char16_t c) { return c >= 0xFF61 && c <= 0xFF9F; }
bool isSoundMark(char16_t c) { return c == 0xFF9E || c == 0xFF9F; }

// ガ (30AC) becomes が (304C). The long vowel mark ー (30FC) lies outside both ranges and stays as it
// is.
char16_t kanaToHiragana(char16_t c)
{
    // ァ..ヶ and the iteration marks ヽ ヾ have their hiragana 0x60 below.
    if ((c >= 0x30A1 && c <= 0x30F6) || c == 0x30FD || c == 0x30FE) return char16_t(c - 0x60);
    return c;
}

// The folded form of the unit that starts at i (a half-width kana takes its
// sound marks with it); `used` is how many code units it covers.
QString foldUnit(const QString& s, qsizetype i, qsizetype& used)
{
    const char16_t c = s[i].unicode();
    used = 1;
    // Ａ (FF21) becomes A (0041). Letter case is left alone because the expression ignores it.
    if (c >= 0xFF01 && c <= 0xFF5E) return QString(QChar(char16_t(c - 0xFEE0)));
    if (c == 0x3000) return QStringLiteral(" ");
    if (isHalfWidthKana(c) || (c >= 0xFFE0 && c <= 0xFFEE)) {
        // The marks have to be normalised together with their kana: ｶﾞ covers two units and
        // composes to ガ, then が. Taken apart, the mark would remain a character of its own. A mark
        // with no kana before it is folded alone.
        if (isHalfWidthKana(c) && !isSoundMark(c))
            while (i + used < s.size() && isSoundMark(s[i + used].unicode())) ++used;
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
        if (U_FAILURE(status)) return s.mid(i, used);
        const icu::UnicodeString run(reinterpret_cast<const UChar*>(s.constData() + i), int32_t(used));
        const icu::UnicodeString n = nfkc->normalize(run, status);
        if (U_FAILURE(status)) return s.mid(i, used);
        QString out(reinterpret_cast<const QChar*>(n.getBuffer()), n.length());
        for (QChar& ch : out) ch = QChar(kanaToHiragana(ch.unicode()));
        return out;
    }
    return QString(QChar(kanaToHiragana(c)));
}

bool unitChanges(const QString& s, qsizetype i)
{
    const char16_t c = s[i].unicode();
    return (c >= 0xFF01 && c <= 0xFF5E) || c == 0x3000 || isHalfWidthKana(c) || (c >= 0xFFE0 && c <= 0xFFEE) ||
           kanaToHiragana(c) != c;
}

// Each UTF-16 unit becomes an escape ICU reads as a literal, so （ is written \x{28} and opens no
// group.
void appendEscaped(QString& out, const QString& literal)
{
    for (const QChar ch : literal) out += QStringLiteral("\\x{%1}").arg(uint(ch.unicode()), 0, 16);
}

QString regexError(UErrorCode status)
{
    return QStringLiteral("検索文字を正規表現として使えません。（%1）").arg(QString::fromLatin1(u_errorName(status)));
}

}  // namespace

QString FuzzyFoldText(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && !unitChanges(text, i)) ++i;
    // The text before i is known to be unchanged, so it is copied in one piece below, and a text
    // with no such character is returned as it came.
    if (i == text.size()) return text;  // most diary texts have nothing to fold but kana
    QString out = text.left(i);
    out.reserve(text.size());
    while (i < text.size()) {
        const char16_t c = text[i].unicode();
        // Below FF00 only the kana shift and the ideographic space can apply, so a string per
        // character is avoided. Surrogate halves pass through here unchanged.
        if (c < 0xFF00 && c != 0x3000) {
            out += QChar(kanaToHiragana(c));
            ++i;
            continue;
        }
        qsizetype used = 1;
        out += foldUnit(text, i, used);
        i += used;
    }
    return out;
}

// Walks the pattern in two states, inside and outside a quote. Classes and quantifiers keep
// working on folded characters: [ァ-ヶ] becomes [\x{3041}-\x{3096}], and ｶﾞ+ becomes \x{304c}+,
// which repeats the whole sound.
QString FuzzyFoldPattern(const QString& pattern)
{
    QString out;
    out.reserve(pattern.size() * 2);
    bool quoted = false;  // inside \Q ... \E every character is a literal
    qsizetype i = 0;
    while (i < pattern.size()) {
        const QChar c = pattern[i];
        if (quoted) {
            if (c == u'\\' && i + 1 < pattern.size() && pattern[i + 1] == u'E') {
                out += QStringLiteral("\\E");
                quoted = false;
                i += 2;
            } else if (unitChanges(pattern, i)) {
                // Written outside the quote, so a folded ＼Ｅ cannot end it.
                qsizetype used = 1;
                // \Qａ\E comes out as \Q\E\x{61}\Q\E.
                const QString f = foldUnit(pattern, i, used);
                out += QStringLiteral("\\E");
                appendEscaped(out, f);
                out += QStringLiteral("\\Q");
                i += used;
            } else {
                out += c;
                ++i;
            }
            continue;
        }
        // A backslash at the very end has no partner and is copied further down, leaving ICU to
        // judge it.
        if (c == u'\\' && i + 1 < pattern.size()) {
            if (pattern[i + 1] == u'Q') {
                out += QStringLiteral("\\Q");
                quoted = true;
                i += 2;
            } else if (unitChanges(pattern, i + 1)) {
                // An escaped character that folds: its folded form, as a literal.
                qsizetype used = 1;
                appendEscaped(out, foldUnit(pattern, i + 1, used));
                i += 1 + used;
            } else {
                // Both characters are taken at once, so an escaped backslash followed by Q does
                // not start a quote.
                out += c;
                out += pattern[i + 1];
                i += 2;
            }
            continue;
        }
        if (unitChanges(pattern, i)) {
            qsizetype used = 1;
            appendEscaped(out, foldUnit(pattern, i, used));
            i += used;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

TFuzzyRegExp::TFuzzyRegExp(const QString& pattern, int timeLimit)
{
    const QString folded = FuzzyFoldPattern(pattern);
    UParseError parse{};
    UErrorCode status = U_ZERO_ERROR;
    m_re = uregex_open(reinterpret_cast<const UChar*>(folded.utf16()), int32_t(folded.size()), UREGEX_CASE_INSENSITIVE,
                       &parse, &status);
    if (U_FAILURE(status)) {
        // The destructor does not run when a constructor throws, so the handle is released here.
        if (m_re) uregex_close(m_re);
        m_re = nullptr;
        throw ERegExpError(regexError(status));
    }
    uregex_setTimeLimit(m_re, timeLimit, &status);
}

TFuzzyRegExp::~TFuzzyRegExp()
{
    if (m_re) uregex_close(m_re);
}

bool TFuzzyRegExp::Match(const QString& text) { return MatchFolded(FuzzyFoldText(text)); }

bool TFuzzyRegExp::MatchFolded(const QString& folded)
{
    // ICU does not copy the text it is given, so the member must keep it alive; a temporary from
    // Match would be gone too early.
    m_folded = folded;
    UErrorCode status = U_ZERO_ERROR;
    uregex_setText(m_re, reinterpret_cast<const UChar*>(m_folded.utf16()), int32_t(m_folded.size()), &status);
    const bool found = U_SUCCESS(status) && uregex_find(m_re, 0, &status);
    // Tested before the general failure so that the user is told to rework the search text instead
    // of seeing an ICU error name. A stopped search is reported as an error, not as "not found".
    if (status == U_REGEX_TIME_OUT || status == U_REGEX_STACK_OVERFLOW)
        throw ERegExpError(QStringLiteral("検索に時間がかかりすぎるため中止しました。検索文字を見直してください。"));
    if (U_FAILURE(status)) throw ERegExpError(regexError(status));
    return found;
}
