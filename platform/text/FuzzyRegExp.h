#pragma once
// Fuzzy text search with a regular expression: the search ignores letter
// case, character width (ＡＢＣ and ABC, ｶﾞｯｺｳ and ガッコウ) and the kana kind
// (hiragana and katakana). Texts and the literal characters of the pattern
// are folded to one form first; the expression then runs case-insensitively
// under a time limit, so a pattern that backtracks without end is stopped
// instead of freezing the program. Main thread only (one object).
#include "Exceptions.h"

#include <QString>

struct URegularExpression;

// A pattern that does not compile, or a match stopped by the time limit.
class ERegExpError : public zk::Exception {
public:
    using Exception::Exception;
};

// Full-width ASCII forms, full-width signs and the ideographic space to their
// usual width, half-width katakana (with sound marks) to full-width, then
// katakana to hiragana. Other characters stay.
QString FuzzyFoldText(const QString& text);

// The pattern with every literal character folded as FuzzyFoldText folds
// texts. A character that folding changes is written as an escaped code
// point, so a full-width sign stays a literal and never turns into syntax
// (（ matches ( and groups nothing); the pattern's own ASCII syntax stays.
QString FuzzyFoldPattern(const QString& pattern);

class TFuzzyRegExp {
public:
    // In the matcher's steps; on the order of milliseconds per unit.
    static constexpr int DefaultTimeLimit = 1000;

    // Throws ERegExpError when the folded pattern does not compile.
    explicit TFuzzyRegExp(const QString& pattern, int timeLimit = DefaultTimeLimit);
    ~TFuzzyRegExp();
    TFuzzyRegExp(const TFuzzyRegExp&) = delete;
    TFuzzyRegExp& operator=(const TFuzzyRegExp&) = delete;

    // Whether the pattern occurs in the text (folded here). Throws
    // ERegExpError when the time limit or the matcher's stack is exceeded.
    bool Match(const QString& text);
    // The same for a text already folded with FuzzyFoldText.
    bool MatchFolded(const QString& folded);

private:
    URegularExpression* m_re = nullptr;
    QString m_folded;  // the text the matcher reads (it keeps a pointer to it)
};
