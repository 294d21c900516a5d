#pragma once
// Windows code page 932 (Japanese "ANSI"), the byte form older data, CSV
// exports and byte-limited fields use. Built on iconv's "CP932" table rather
// than "SHIFT_JIS": plain Shift_JIS lacks the NEC and IBM extensions (①, 髙,
// ...) that Japanese users type every day.
#include "Exceptions.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QChar>
#include <QString>
#include <QStringView>

namespace zk {

// A text that has no form in the code page (strict encoding) or bytes that are
// not valid in it (strict decoding).
class ECodecError : public Exception {
public:
    using Exception::Exception;
};

class Cp932 {
public:
    // The byte put in place of a character the code page cannot hold.
    static constexpr char Replacement = '?';

    // Text to CP932. A character without a CP932 form becomes "?"; when
    // `unmappable` is given it receives how many characters were replaced.
    static QByteArray encode(QStringView text, int* unmappable = nullptr);
    // As encode, but throws ECodecError naming the text and the first
    // character that cannot be held.
    static QByteArray encodeStrict(QStringView text);

    // CP932 to text. A byte sequence that is not valid CP932 becomes U+FFFD;
    // when `invalid` is given it receives how many were replaced.
    static QString decode(QByteArrayView bytes, int* invalid = nullptr);
    // As decode, but throws ECodecError on the first invalid sequence.
    static QString decodeStrict(QByteArrayView bytes);

    // Whether the code point has a CP932 form.
    static bool isMappable(char32_t codePoint);
    // Bytes the code point takes in CP932: 1 for ASCII and half-width kana,
    // 2 for the double-byte characters, and 1 for an unmappable character
    // (its "?" replacement).
    static int byteLength(char32_t codePoint);
    // A lone UTF-16 unit; a surrogate half is unmappable and counts 1.
    static int byteLength(QChar c) { return byteLength(char32_t(c.unicode())); }
    // Bytes of the whole text after encode().
    static qsizetype byteLength(QStringView text);
};

}  // namespace zk
