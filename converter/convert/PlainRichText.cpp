/*
 * Turns plain text into a small RTF document, first bringing CR, LF and CRLF to CRLF so the RTF
 * writer meets one form of line end.
 */
#include "PlainRichText.h"

QString NormalizeLineBreaks(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r') {
            // A CRLF pair counts as one break, while "\n\r" gives two.
            if (i + 1 < text.size() && text.at(i + 1) == u'\n') ++i;
            out += QStringLiteral("\r\n");
        } else if (c == u'\n') {
            out += QStringLiteral("\r\n");
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray PlainTextToRtf(const QString& text)
{
    QByteArray rtf("{\\rtf1\\ansi\\ansicpg932\\deff0\\uc1{\\fonttbl{\\f0\\fnil\\fcharset128 \\'82\\'6c\\'82\\'72 "
                   "\\'82\\'6f\\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}}\r\n\\pard\\f0\\fs18 ");
    const QString lines = NormalizeLineBreaks(text);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const char16_t c = lines.at(i).unicode();
        if (c == u'\r') {
            // Needs no look-ahead, as NormalizeLineBreaks leaves no CR without its LF.
            ++i;  // the "\n" that follows
            rtf += "\\par\r\n";
        } else if (c == u'\\' || c == u'{' || c == u'}') {
            rtf += '\\';
            rtf += char(c);
        } else if (c == u'\t') {
            rtf += "\\tab ";
        } else if (c >= 0x20 && c < 0x80) {
            rtf += char(c);
        } else if (c < 0x20) {
            // other control characters have no place in a diary text
        } else {
            // \uN takes a signed 16-bit number; a surrogate pair is two of them.
            rtf += "\\u" + QByteArray::number(qint16(c)) + '?';
        }
    }
    // Closes the group opened in the header; empty text still gets this one \par.
    rtf += "\\par\r\n}\r\n";
    return rtf;
}
