/*
 * Converts between UTF-16 text and CP932 bytes with iconv, using UTF-32LE as the Unicode side so
 * that one character is four bytes. One loop per direction does the work and records how many
 * inputs had no counterpart and where the first one was. The public functions run a loop in
 * replacing mode to convert and count, or in stopping mode to throw or to test a single character.
 * Both loops share the descriptors of their thread, which are reset before each conversion.
 */
#include "Cp932.h"

#include <QList>
#include <QtEndian>

#include <cerrno>
#include <iconv.h>

namespace zk {
namespace {

constexpr char32_t ReplacementChar = 0xFFFD;

// One pair of converters per thread: an iconv descriptor keeps state and must
// not be shared between threads.
class Converters {
public:
    // Runs when the thread ends. A direction the thread did not use still holds the invalid value
    // and must not be passed to iconv_close.
    ~Converters()
    {
        if (m_toCp932 != invalid()) iconv_close(m_toCp932);
        if (m_fromCp932 != invalid()) iconv_close(m_fromCp932);
    }

    iconv_t toCp932() { return open(m_toCp932, "CP932", "UTF-32LE"); }
    iconv_t fromCp932() { return open(m_fromCp932, "UTF-32LE", "CP932"); }

private:
    static iconv_t invalid() { return reinterpret_cast<iconv_t>(-1); }

    // Opens the descriptor on first use and keeps it through the reference. After a failed
    // iconv_open the member is still invalid, so the next call tries again. The reset matters
    // because a strict conversion can break off in the middle of its input.
    static iconv_t open(iconv_t& cd, const char* to, const char* from)
    {
        if (cd == invalid()) {
            cd = iconv_open(to, from);
            if (cd == invalid())
                throw ECodecError(QStringLiteral("文字コード変換 (%1 → %2) を開始できません。")
                                      .arg(QLatin1StringView(from), QLatin1StringView(to)));
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return cd;
    }

    iconv_t m_toCp932 = invalid();
    iconv_t m_fromCp932 = invalid();
};

Converters& converters()
{
    thread_local Converters c;
    return c;
}

// The byte order is written out to match the "UTF-32LE" name given to iconv, whatever the
// machine's own order: "A" becomes 41 00 00 00.
QByteArray toUtf32Le(QStringView text)
{
    // Unpaired surrogates come out as U+FFFD, which CP932 cannot hold either.
    const QList<uint> ucs4 = text.toUcs4();
    QByteArray bytes(ucs4.size() * 4, Qt::Uninitialized);
    for (qsizetype i = 0; i < ucs4.size(); ++i) qToLittleEndian<quint32>(ucs4[i], bytes.data() + 4 * i);
    return bytes;
}

// firstUnmappable has a meaning only when unmappable is above 0. After a stopping run, bytes holds
// just what came before the bad character.
struct EncodeOutcome {
    QByteArray bytes;
    int unmappable = 0;
    char32_t firstUnmappable = 0;
};

// With stopAtFirst false, "a😀b" gives "a?b" and a count of 1: the emoji is two UTF-16 units but
// one UTF-32 character, so it gets one "?".
EncodeOutcome encodeImpl(QStringView text, bool stopAtFirst)
{
    EncodeOutcome out;
    if (text.isEmpty()) return out;
    QByteArray in = toUtf32Le(text);
    iconv_t cd = converters().toCp932();

    // Two bytes per character is the most CP932 ever needs.
    out.bytes.resize(in.size() / 2 + 16);
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    size_t written = 0;
    // iconv moves src and srcLeft itself, so each round resumes where the last one stopped. dst is
    // worked out again from written because a resize may move the buffer.
    while (srcLeft > 0) {
        char* dst = out.bytes.data() + written;
        size_t dstLeft = size_t(out.bytes.size()) - written;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        written = size_t(dst - out.bytes.data());
        if (rc != size_t(-1)) break;
        if (errno == E2BIG) {
            out.bytes.resize(out.bytes.size() * 2);
            continue;
        }
        // EILSEQ (no form in CP932) or EINVAL (cannot happen on whole UTF-32
        // units): replace one character and go on after it.
        if (out.unmappable == 0) out.firstUnmappable = qFromLittleEndian<quint32>(src);
        ++out.unmappable;
        if (stopAtFirst) break;
        // iconv may have filled the buffer exactly before it met the bad character, so room for
        // the "?" is checked here.
        if (written >= size_t(out.bytes.size())) out.bytes.resize(out.bytes.size() * 2);
        out.bytes[qsizetype(written++)] = Cp932::Replacement;
        src += 4;
        srcLeft -= 4;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.bytes.resize(qsizetype(written));
    return out;
}

struct DecodeOutcome {
    QString text;
    int invalid = 0;
    qsizetype firstInvalidOffset = -1;
};

// Works on a copy because iconv wants a non-const input pointer. For the bytes 41 82 it yields "A"
// and U+FFFD, with firstInvalidOffset 1.
DecodeOutcome decodeImpl(QByteArrayView bytes, bool stopAtFirst)
{
    DecodeOutcome out;
    if (bytes.isEmpty()) return out;
    QByteArray in(bytes.data(), bytes.size());
    iconv_t cd = converters().fromCp932();

    QList<char32_t> codePoints;
    codePoints.reserve(in.size());
    char buffer[4096];
    char* src = in.data();
    size_t srcLeft = size_t(in.size());
    auto flush = [&](const char* end) {
        for (const char* p = buffer; p + 4 <= end; p += 4) codePoints.append(qFromLittleEndian<quint32>(p));
    };
    while (srcLeft > 0) {
        char* dst = buffer;
        size_t dstLeft = sizeof buffer;
        const size_t rc = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
        // Must come before the result is examined: even when iconv stops on an error, the buffer
        // holds the valid characters read before it.
        flush(dst);
        if (rc != size_t(-1)) break;
        if (errno == E2BIG) continue;
        // EILSEQ (not a CP932 sequence) or EINVAL (a lead byte at the end):
        // one replacement character for the offending byte.
        if (out.invalid == 0) out.firstInvalidOffset = qsizetype(src - in.data());
        ++out.invalid;
        if (stopAtFirst) break;
        codePoints.append(ReplacementChar);
        // Skips one byte only, so the byte after a bad lead byte is read afresh: 81 20 gives
        // U+FFFD and then a space.
        ++src;
        --srcLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.text = QString::fromUcs4(codePoints.constData(), codePoints.size());
    return out;
}

// Pads to at least four hex digits: U+00E9, but U+1F600.
QString describe(char32_t c)
{
    return QStringLiteral("U+%1").arg(uint(c), 4, 16, QChar(u'0')).toUpper();
}

}  // namespace

QByteArray Cp932::encode(QStringView text, int* unmappable)
{
    EncodeOutcome out = encodeImpl(text, false);
    if (unmappable) *unmappable = out.unmappable;
    return out.bytes;
}

// A lone surrogate is reported as U+FFFD, because it was already replaced on the way to UTF-32.
QByteArray Cp932::encodeStrict(QStringView text)
{
    EncodeOutcome out = encodeImpl(text, true);
    if (out.unmappable > 0) {
        const char32_t c = out.firstUnmappable;
        throw ECodecError(QStringLiteral("「%1」の文字「%2」(%3) は Shift_JIS (CP932) に変換できません。")
                              .arg(text.toString(), QString::fromUcs4(&c, 1), describe(c)));
    }
    return out.bytes;
}

QString Cp932::decode(QByteArrayView bytes, int* invalid)
{
    DecodeOutcome out = decodeImpl(bytes, false);
    if (invalid) *invalid = out.invalid;
    return out.text;
}

QString Cp932::decodeStrict(QByteArrayView bytes)
{
    DecodeOutcome out = decodeImpl(bytes, true);
    // The offset counts from 0 and the message from 1, so a bad first byte is reported as byte 1.
    if (out.invalid > 0)
        throw ECodecError(QStringLiteral("%1 バイト目に Shift_JIS (CP932) として正しくないバイト列があります。")
                              .arg(out.firstInvalidOffset + 1));
    return out.text;
}

bool Cp932::isMappable(char32_t codePoint)
{
    if (codePoint < 0x80) return true;
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return false;
    const char32_t one[1] = {codePoint};
    return encodeImpl(QStringView(QString::fromUcs4(one, 1)), true).unmappable == 0;
}

// Has to agree with encode(), since callers use it to measure fields. The early returns spare a
// conversion for the one-byte ranges and for surrogates.
int Cp932::byteLength(char32_t codePoint)
{
    if (codePoint < 0x80) return 1;
    if (codePoint >= 0xFF61 && codePoint <= 0xFF9F) return 1;  // half-width katakana
    if (codePoint >= 0xD800 && codePoint <= 0xDFFF) return 1;
    const char32_t one[1] = {codePoint};
    const EncodeOutcome out = encodeImpl(QStringView(QString::fromUcs4(one, 1)), true);
    // The stopping run leaves no bytes for an unmappable character, so the length of its "?" is
    // given here.
    return out.unmappable > 0 ? 1 : int(out.bytes.size());
}

qsizetype Cp932::byteLength(QStringView text)
{
    return encode(text).size();
}

}  // namespace zk
