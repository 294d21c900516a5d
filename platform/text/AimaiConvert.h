#pragma once
// Fuzzy search keys of names. A key is the reading of a name with every
// spelling variant of a sound or sign brought to one form: hiragana for kana
// (ガ, ｶﾞ and が give one key), full-width forms for Latin letters, digits and
// signs. Keys are stored with names in the book (the AIMAI columns) and search
// texts are normalised the same way, so the table below is part of the book
// format: changing a row changes the keys of names already stored.
//
// Readings come from MeCab with its UTF-8 IPA dictionary. Without the
// dictionary the reading object is inactive: readings and keys are empty,
// normalising still works. Main thread only.
#include <QString>

#include <array>
#include <memory>
#include <vector>

namespace MeCab {
class Tagger;
}

// The dictionary the reading object loads by default. ("mecab-config
// --dicdir" names a folder Debian does not install.)
inline constexpr const char* DefaultMecabDicDir = "/var/lib/mecab/dic/ipadic-utf8";

// The kana reading of a Japanese text.
class TConvertKanjiToKana {
public:
    // Loads the dictionary of dicDir (DefaultMecabDicDir when empty); any
    // failure leaves the object inactive, silently.
    explicit TConvertKanjiToKana(const QString& dicDir = QString());
    ~TConvertKanjiToKana();
    TConvertKanjiToKana(const TConvertKanjiToKana&) = delete;
    TConvertKanjiToKana& operator=(const TConvertKanjiToKana&) = delete;

    bool Active() const { return FActive; }

    // The reading in hiragana (ヴ written う゛; ヵ and ヶ stay). Parts without a
    // reading in the dictionary (digits, Latin letters, unknown words) keep
    // their written form, full-width letters, digits and half-width kana
    // folded to their usual width first. Empty when inactive; the text
    // itself when the reading fails.
    QString KanjiToKana(const QString& inText) const;

private:
    bool FActive = false;
    std::unique_ptr<MeCab::Tagger> FTagger;
};

// One row of the normalisation table: entry 0 is the normal form, entries 1
// to 10 the variants it replaces; the first empty entry ends the row.
using TAimaiDic = std::array<QString, 11>;

class TAimaiConvert {
public:
    static constexpr int RowCount = 146;

    explicit TAimaiConvert(const QString& dicDir = QString());
    ~TAimaiConvert();
    TAimaiConvert(const TAimaiConvert&) = delete;
    TAimaiConvert& operator=(const TAimaiConvert&) = delete;

    bool IsActive() const { return FConvertKanjiToKana->Active(); }
    const std::vector<TAimaiDic>& AimaiList() const { return FAimaiList; }

    // The text with every variant replaced by its normal form, row by row in
    // table order (so two-character variants such as ｶﾞ go before the single
    // characters they contain), case-sensitively.
    QString ConvertExecute(const QString& Origin) const;
    // The fuzzy key of a name: ConvertExecute of its reading.
    QString GetAimai(const QString& inText) const;

private:
    std::vector<TAimaiDic> FAimaiList;
    std::unique_ptr<TConvertKanjiToKana> FConvertKanjiToKana;
};

// The converter every part of the program shares, made on first use with the
// default dictionary.
TAimaiConvert& GlobalAimaiConvert();

// True when the shared converter reads texts (the key of "1" is not empty).
bool IsAimaiActive();
// GetAimai / ConvertExecute of the shared converter.
QString GetAimaiText(const QString& Text);
QString AimaiConvertText(const QString& Text);
// A LIKE pattern for a key column: "%" + the normalised text + "%". With
// MaxLength above 0, a text longer than 2 * MaxLength - 2 characters is cut to
// that many. When a "%" is left, each becomes "^%" and Escape is
// " ESCAPE '^'" (to append to the LIKE condition); otherwise Escape is empty.
// The caller binds the pattern as a parameter.
QString MakeAimaiLike(const QString& Text, QString& Escape, int MaxLength);
