#pragma once
// Plain text as rich text: the RTF a rich-edit control writes for a text
// without formatting, so that the diary and the memo pad load it as they
// load their own texts. Line breaks ("\r\n", "\n" or "\r") become
// paragraphs; characters outside ASCII are written as \uN with a "?"
// fallback.
#include <QByteArray>
#include <QString>

QByteArray PlainTextToRtf(const QString& text);
// Line breaks made "\r\n", the form the diary's plain text keeps.
QString NormalizeLineBreaks(const QString& text);
