#pragma once
// What a book password may hold: at most eight characters, each a blank or
// a printable ASCII character (codes 32 to 127). Anything else, above all
// Japanese text from an input method or a paste, never enters the entry.
#include <QString>

inline constexpr int BookPasswordMaxLength = 8;

// Whether one character may be typed into the password entry.
bool IsPasswordChar(QChar c);
// The text with every character IsPasswordChar refuses dropped.
QString FilterPasswordText(const QString& text);
