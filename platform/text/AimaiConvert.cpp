/*
 * Turns Japanese text into loose search keys, so that spellings differing in kana kind, character
 * width, small kana or the writing of digits compare equal. A full key is made in two steps: MeCab
 * replaces words by their readings in hiragana, then an ordered table of replacements folds the
 * remaining variants into one form. The second step also works alone, without a dictionary, and is
 * what the LIKE pattern is built from. Without a dictionary the first step yields an empty text,
 * and so does the full key. The free functions share one converter, created on first use.
 */
#include "AimaiConvert.h"

#include <mecab.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

#include <QByteArray>
#include <QFileInfo>

#include <initializer_list>

namespace {

// The normalisation rows in the order they are applied. Row "ず" holds ス゛
// twice and no す゛, and ヰ and ヱ are normal forms in katakana: keys already
// stored in books were made this way.
const std::initializer_list<std::initializer_list<const char16_t*>> AimaiRows = {
    {u"が", u"ガ", u"ｶﾞ", u"か゛", u"カ゛"},
    {u"ぎ", u"ギ", u"ｷﾞ", u"き゛", u"キ゛"},
    {u"ぐ", u"グ", u"ｸﾞ", u"く゛", u"ク゛"},
    {u"げ", u"ゲ", u"ｹﾞ", u"け゛", u"ケ゛"},
    {u"ご", u"ゴ", u"ｺﾞ", u"こ゛", u"コ゛"},
    {u"ざ", u"ザ", u"ｻﾞ", u"さ゛", u"サ゛"},
    {u"じ", u"ジ", u"ｼﾞ", u"し゛", u"シ゛", u"ぢ", u"ヂ", u"ﾁﾞ", u"ち゛", u"チ゛"},
    {u"ず", u"ズ", u"ｽﾞ", u"ス゛", u"ス゛", u"づ", u"ヅ", u"ﾂﾞ", u"つ゛", u"ツ゛"},
    {u"ぜ", u"ゼ", u"ｾﾞ", u"せ゛", u"セ゛"},
    {u"ぞ", u"ゾ", u"ｿﾞ", u"そ゛", u"ソ゛"},
    {u"だ", u"ダ", u"ﾀﾞ", u"た゛", u"タ゛"},
    {u"で", u"デ", u"ﾃﾞ", u"て゛", u"テ゛"},
    {u"ど", u"ド", u"ﾄﾞ", u"と゛", u"ト゛"},
    {u"ば", u"バ", u"ﾊﾞ", u"は゛", u"ハ゛", u"ヴァ", u"う゛ぁ", u"ウ゛ァ", u"ｳﾞｧ"},
    {u"び", u"ビ", u"ﾋﾞ", u"ひ゛", u"ヒ゛", u"ヴィ", u"う゛ぃ", u"ウ゛ィ", u"ｳﾞｨ"},
    {u"べ", u"ベ", u"ﾍﾞ", u"へ゛", u"ヘ゛", u"ヴェ", u"う゛ぇ", u"ウ゛ェ", u"ｳﾞｪ"},
    {u"ぼ", u"ボ", u"ﾎﾞ", u"ほ゛", u"ホ゛", u"ヴォ", u"う゛ぉ", u"ウ゛ォ", u"ｳﾞｫ"},
    {u"ぶ", u"ブ", u"ﾌﾞ", u"ふ゛", u"フ゛", u"ヴ", u"ウ゛", u"う゛", u"ｳﾞ"},
    {u"ぱ", u"パ", u"ﾊﾟ", u"は゜", u"ハ゜"},
    {u"ぴ", u"ピ", u"ﾋﾟ", u"ひ゜", u"ヒ゜"},
    {u"ぷ", u"プ", u"ﾌﾟ", u"ふ゜", u"フ゜"},
    {u"ぺ", u"ペ", u"ﾍﾟ", u"へ゜", u"ヘ゜"},
    {u"ぽ", u"ポ", u"ﾎﾟ", u"ほ゜", u"ホ゜"},
    {u"わ", u"ワ", u"ﾜ", u"うぁ", u"ウァ", u"ｳｧ"},
    {u"ヰ", u"ゐ", u"うぃ", u"ウィ", u"ｳｨ"},
    {u"ヱ", u"ゑ", u"うぇ", u"ウェ", u"ｳｪ"},
    {u"を", u"ヲ", u"ｦ", u"うぉ", u"ウォ", u"ｳｫ"},
    {u"ひ", u"ふぃ", u"フィ", u"ﾌｨ"},
    {u"Ａ", u"ａ", u"A", u"a"},
    {u"Ｂ", u"ｂ", u"B", u"b"},
    {u"Ｃ", u"ｃ", u"C", u"c"},
    {u"Ｄ", u"ｄ", u"D", u"d"},
    {u"Ｅ", u"ｅ", u"E", u"e"},
    {u"Ｆ", u"ｆ", u"F", u"f"},
    {u"Ｇ", u"ｇ", u"G", u"g"},
    {u"Ｈ", u"ｈ", u"H", u"h"},
    {u"Ｉ", u"ｉ", u"I", u"i"},
    {u"Ｊ", u"ｊ", u"J", u"j"},
    {u"Ｋ", u"ｋ", u"K", u"k"},
    {u"Ｌ", u"ｌ", u"L", u"l"},
    {u"Ｍ", u"ｍ", u"M", u"m"},
    {u"Ｎ", u"ｎ", u"N", u"n"},
    {u"Ｏ", u"ｏ", u"O", u"o"},
    {u"Ｐ", u"ｐ", u"P", u"p"},
    {u"Ｑ", u"ｑ", u"Q", u"q"},
    {u"Ｒ", u"ｒ", u"R", u"r"},
    {u"Ｓ", u"ｓ", u"S", u"s"},
    {u"Ｔ", u"ｔ", u"T", u"t"},
    {u"Ｕ", u"ｕ", u"U", u"u"},
    {u"Ｖ", u"ｖ", u"V", u"v"},
    {u"Ｗ", u"ｗ", u"W", u"w"},
    {u"Ｘ", u"ｘ", u"X", u"x"},
    {u"Ｙ", u"ｙ", u"Y", u"y"},
    {u"Ｚ", u"ｚ", u"Z", u"z"},
    {u"０", u"0", u"零"},
    {u"１", u"1", u"一", u"①", u"Ⅰ", u"壱"},
    {u"２", u"2", u"二", u"②", u"Ⅱ", u"弐"},
    {u"３", u"3", u"三", u"③", u"Ⅲ", u"参"},
    {u"４", u"4", u"四", u"④", u"Ⅳ"},
    {u"５", u"5", u"五", u"⑤", u"Ⅴ", u"伍"},
    {u"６", u"6", u"六", u"⑥", u"Ⅵ"},
    {u"７", u"7", u"七", u"⑦", u"Ⅶ"},
    {u"８", u"8", u"八", u"⑧", u"Ⅷ"},
    {u"９", u"9", u"九", u"⑨", u"Ⅸ"},
    {u"\u3000", u" "},
    {u"！", u"!"},
    {u"”", u"\""},
    {u"＃", u"#"},
    {u"＄", u"$"},
    {u"％", u"%"},
    {u"＆", u"&"},
    {u"’", u"'"},
    {u"（", u"("},
    {u"）", u")"},
    {u"＊", u"*"},
    {u"＋", u"+"},
    {u"ー", u"～", u"ｰ"},
    {u"ー", u"-", u"－", u"～", u"ｰ", u"―", u"ー", u"ー", u"-", u"－", u"ｰ"},
    {u"・", u"･"},
    {u"／", u"/"},
    {u"：", u":"},
    {u"；", u";"},
    {u"＜", u"<"},
    {u"＝", u"="},
    {u"＞", u">"},
    {u"？", u"?"},
    {u"＠", u"@"},
    {u"［", u"[", u"〔"},
    {u"￥", u"\\"},
    {u"］", u"]", u"〕"},
    {u"＾", u"^"},
    {u"＿", u"_"},
    {u"｛", u"{"},
    {u"｜", u"|"},
    {u"｝", u"}"},
    {u"￣", u"~"},
    {u"、", u",", u"､", u"，"},
    {u"。", u"｡", u".", u"．"},
    {u"「", u"『", u"｢"},
    {u"」", u"』", u"｣"},
    {u"ん", u"ン", u"ﾝ"},
    {u"あ", u"ア", u"ｱ", u"ぁ", u"ァ", u"ｧ"},
    {u"い", u"イ", u"ｲ", u"ぃ", u"ィ", u"ｨ"},
    {u"う", u"ウ", u"ｳ", u"ぅ", u"ゥ", u"ｩ"},
    {u"え", u"エ", u"ｴ", u"ぇ", u"ェ", u"ｪ"},
    {u"お", u"オ", u"ｵ", u"ぉ", u"ォ", u"ｫ"},
    {u"か", u"カ", u"ｶ"},
    {u"き", u"キ", u"ｷ"},
    {u"く", u"ク", u"ｸ"},
    {u"け", u"ケ", u"ｹ"},
    {u"こ", u"コ", u"ｺ"},
    {u"さ", u"サ", u"ｻ"},
    {u"し", u"シ", u"ｼ"},
    {u"す", u"ス", u"ｽ"},
    {u"せ", u"セ", u"ｾ"},
    {u"そ", u"ソ", u"ｿ"},
    {u"た", u"タ", u"ﾀ"},
    {u"ち", u"チ", u"ﾁ"},
    {u"つ", u"ツ", u"ﾂ", u"っ", u"ッ", u"ｯ"},
    {u"て", u"テ", u"ﾃ"},
    {u"と", u"ト", u"ﾄ"},
    {u"な", u"ナ", u"ﾅ"},
    {u"に", u"ニ", u"ﾆ"},
    {u"ぬ", u"ヌ", u"ﾇ"},
    {u"ね", u"ネ", u"ﾈ"},
    {u"の", u"ノ", u"ﾉ"},
    {u"は", u"ハ", u"ﾊ"},
    {u"ひ", u"ヒ", u"ﾋ"},
    {u"ふ", u"フ", u"ﾌ"},
    {u"へ", u"ヘ", u"ﾍ"},
    {u"ほ", u"ホ", u"ﾎ"},
    {u"ま", u"マ", u"ﾏ"},
    {u"み", u"ミ", u"ﾐ"},
    {u"む", u"ム", u"ﾑ"},
    {u"め", u"メ", u"ﾒ"},
    {u"も", u"モ", u"ﾓ"},
    {u"や", u"ヤ", u"ﾔ", u"ゃ", u"ャ", u"ｬ"},
    {u"ゆ", u"ユ", u"ﾕ", u"ゅ", u"ュ", u"ｭ"},
    {u"よ", u"ヨ", u"ﾖ", u"ょ", u"ョ", u"ｮ"},
    {u"ら", u"ラ", u"ﾗ"},
    {u"り", u"リ", u"ﾘ"},
    {u"る", u"ル", u"ﾙ"},
    {u"れ", u"レ", u"ﾚ"},
    {u"ろ", u"ロ", u"ﾛ"},
    {u"ﾞ", u"゛"},
    {u"ﾟ", u"゜"},
};

// Full-width ASCII (except ～, which the table reads as a long vowel) and
// half-width katakana: the forms folded by NFKC before a text is read, so
// that ＡＢＣ is read as the letters it is and ｶﾞｯｺｳ as ガッコウ.
bool isWidthFolded(char16_t c) { return (c >= 0xFF01 && c <= 0xFF5D) || (c >= 0xFF61 && c <= 0xFF9F); }

// Normalises only the runs that isWidthFolded accepts and copies the rest, because NFKC over the
// whole text would also change characters such as ①: ①ＡＢＣ becomes ①ABC. If ICU reports a failure,
// the text comes back unchanged.
QString foldWidth(const QString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The instance belongs to ICU and must not be deleted.
    const icu::Normalizer2* nfkc = icu::Normalizer2::getNFKCInstance(status);
    if (U_FAILURE(status)) return text;
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        if (!isWidthFolded(text[i].unicode())) {
            out += text[i++];
            continue;
        }
        // A run is folded as a whole, since a half-width voiced mark has to meet its letter: ｶ and
        // ﾞ together give ガ, but one by one they would stay two characters. The character at start
        // already qualifies, so the run is never empty and the outer loop always advances.
        const qsizetype start = i;
        while (i < text.size() && isWidthFolded(text[i].unicode())) ++i;
        const icu::UnicodeString run(reinterpret_cast<const UChar*>(text.constData() + start), int32_t(i - start));
        const icu::UnicodeString folded = nfkc->normalize(run, status);
        if (U_FAILURE(status)) return text;
        out += QString(reinterpret_cast<const QChar*>(folded.getBuffer()), folded.length());
    }
    return out;
}

// Katakana to hiragana. ヴ has no hiragana in the Windows code page and is
// written う゛, the form the table knows (う゛ぁ is ば); ヵ and ヶ stay.
QString toHiragana(const QString& s)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        // Katakana lies 0x60 above hiragana: カ 0x30AB becomes か 0x304B. The iteration marks ヽ and
        // ヾ shift in the same way, while the long vowel mark ー at 0x30FC is outside the ranges and
        // stays.
        const char16_t u = c.unicode();
        if (u == 0x30F4) out += QStringLiteral("う゛");
        else if ((u >= 0x30A1 && u <= 0x30F3) || u == 0x30FD || u == 0x30FE) out += QChar(char16_t(u - 0x60));
        else out += c;
    }
    return out;
}

// The reading field of a MeCab feature text (the eighth), or empty.
QByteArray readingOf(const char* feature)
{
    const QByteArray f(feature);
    const QList<QByteArray> parts = f.split(',');
    // Too few fields, or a * in the eighth, means that the dictionary has no reading; the caller
    // then keeps the word as written.
    if (parts.size() < 8 || parts[7] == "*") return {};
    return parts[7];
}

}  // namespace

// ---------------------------------------------------------------------------

TConvertKanjiToKana::TConvertKanjiToKana(const QString& dicDir)
{
    const QString dir = dicDir.isEmpty() ? QString::fromUtf8(DefaultMecabDicDir) : dicDir;
    if (!QFileInfo(dir).isDir()) return;
    try {
        // An empty resource file, so neither /etc/mecabrc nor its choice of
        // dictionary is needed; the dictionary is named explicitly.
        QByteArray d = QFileInfo(dir).absoluteFilePath().toLocal8Bit();
        // createTagger takes pointers to writable characters, so args owns the bytes that argv
        // points into and must live until the call returns.
        QByteArray args[] = {"zumika", "-r", "/dev/null", "-d", d};
        char* argv[] = {args[0].data(), args[1].data(), args[2].data(), args[3].data(), args[4].data()};
        FTagger.reset(MeCab::createTagger(5, argv));
        // createTagger answers a failure with null, for instance when the directory holds no
        // usable dictionary; the object then stays inactive instead of throwing.
        FActive = FTagger != nullptr;
    } catch (...) {
        FTagger.reset();
        FActive = false;
    }
}

TConvertKanjiToKana::~TConvertKanjiToKana() = default;

// Has three outcomes: empty when there is no tagger, the input unchanged when parsing fails or
// throws, otherwise the reading in hiragana. The nodes belong to the tagger and last only until
// its next parse, so the text is copied out of them here, and calls on one object must not
// overlap.
QString TConvertKanjiToKana::KanjiToKana(const QString& inText) const
{
    if (!FActive) return {};
    try {
        // Kept in a variable because the surface pointers of the nodes point into these bytes; a
        // temporary would be gone before the loop reads them.
        const QByteArray input = foldWidth(inText).toUtf8();
        const MeCab::Node* node = FTagger->parseToNode(input.constData(), size_t(input.size()));
        if (!node) return inText;
        QByteArray reading;
        for (; node; node = node->next) {
            // The nodes for the beginning and end of the sentence carry no word.
            if (node->stat == MECAB_BOS_NODE || node->stat == MECAB_EOS_NODE) continue;
            // Blanks before a word are not part of it; keep them as written.
            const int blanks = int(node->rlength) - int(node->length);
            // rlength counts the blanks before the word and length does not, while surface points
            // at the word itself. Two blanks before a three-byte kana give 5 - 3 = 2, so the copy
            // starts two bytes before surface.
            if (blanks > 0) reading.append(node->surface - blanks, blanks);
            const QByteArray r = node->stat == MECAB_UNK_NODE ? QByteArray() : readingOf(node->feature);
            // The length is passed because surface is not null-terminated; it runs on into the
            // rest of the input.
            if (r.isEmpty()) reading.append(node->surface, int(node->length));
            else reading.append(r);
        }
        // Applied to the joined text, so words kept as written are turned into hiragana too, not
        // only the readings.
        return toHiragana(QString::fromUtf8(reading));
    } catch (...) {
        return inText;
    }
}

// ---------------------------------------------------------------------------

TAimaiConvert::TAimaiConvert(const QString& dicDir)
{
    FAimaiList.reserve(AimaiRows.size());
    for (const auto& row : AimaiRows) {
        TAimaiDic dic;
        std::size_t i = 0;
        // There is no bounds check here, so TAimaiDic must hold the longest row, which has eleven
        // entries. Slots a shorter row leaves unused stay empty and mark its end for
        // ConvertExecute.
        for (const char16_t* item : row) dic[i++] = QString::fromUtf16(item);
        FAimaiList.push_back(dic);
    }
    FConvertKanjiToKana = std::make_unique<TConvertKanjiToKana>(dicDir);
}

TAimaiConvert::~TAimaiConvert() = default;

// Each row works on the result of the rows before it, so their order matters. ヴァ has to become ば
// before the later row turns a single ヴ into ぶ, and ｶﾞ has to become が before ｶ alone becomes か.
// ガッコウ ends as がつこう, the same as がっこう.
QString TAimaiConvert::ConvertExecute(const QString& Origin) const
{
    QString s = Origin;
    for (const TAimaiDic& row : FAimaiList) {
        // Entry 0 is the form the others are replaced by. The loop must stop at the first empty
        // entry, because replacing an empty string would insert row[0] between all the characters.
        for (std::size_t i = 1; i < row.size() && !row[i].isEmpty(); ++i) s.replace(row[i], row[0]);
    }
    return s;
}

// The reading comes first because the table would spoil the kanji for the dictionary: 一 would
// already be １ when MeCab saw it.
QString TAimaiConvert::GetAimai(const QString& inText) const
{
    return ConvertExecute(FConvertKanjiToKana->KanjiToKana(inText));
}

// ---------------------------------------------------------------------------

TAimaiConvert& GlobalAimaiConvert()
{
    // Built on the first call, which therefore bears the cost of loading the dictionary; later
    // calls reuse it.
    static TAimaiConvert converter;
    return converter;
}

bool IsAimaiActive()
{
    // Beyond the flag, a trial conversion of 1 has to give some text.
    const TAimaiConvert& c = GlobalAimaiConvert();
    return c.IsActive() && !c.GetAimai(QStringLiteral("1")).isEmpty();
}

QString GetAimaiText(const QString& Text) { return GlobalAimaiConvert().GetAimai(Text); }

// Uses the table alone, so kanji are not read and no dictionary is needed.
QString AimaiConvertText(const QString& Text) { return GlobalAimaiConvert().ConvertExecute(Text); }

QString MakeAimaiLike(const QString& Text, QString& Escape, int MaxLength)
{
    // The table has widened %, _ and ^ to ％, ＿ and ＾, so none of them in the search text acts as a
    // wildcard.
    QString s = AimaiConvertText(Text);
    if (MaxLength > 0) {
        // Two places are kept for the % signs added at the end: a MaxLength of 10 cuts the text to
        // 18 units, and the pattern has at most 20. A MaxLength of 1 leaves only %%; 0 or less
        // means no limit. The cast comes before the multiplication, so a large value does not
        // overflow int.
        const qsizetype limit = qsizetype(MaxLength) * 2 - 2;
        if (s.size() > limit) {
            // Never keep half of a surrogate pair.
            s.truncate(limit > 0 && s[limit - 1].isHighSurrogate() ? limit - 1 : limit);
        }
    }
    if (s.contains(QLatin1Char('%'))) {
        s.replace(QStringLiteral("%"), QStringLiteral("^%"));
        Escape = QStringLiteral(" ESCAPE '^'");
    } else {
        // Cleared so that a value left in the caller's variable does not end up in the query.
        Escape.clear();
    }
    return QLatin1Char('%') + s + QLatin1Char('%');
}
