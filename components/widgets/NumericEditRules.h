#pragma once
// What the numeric edits accept and how their texts convert, apart from the
// widgets. Decimal texts use "." as the decimal separator, as the program's
// fixed format settings do.
#include <QChar>
#include <QString>

#include <optional>

namespace NumericEditRules {

// The spin edit's limit: none when min equals max, else clamped to min..max.
double LimitValue(double value, double minValue, double maxValue);
// A decimal number ("12.5", "-3", "+.5", "1e3"; blanks around allowed).
std::optional<double> ParseFloat(const QString& text);
// The shortest text of a value, at most 15 significant digits ("12.5", "10",
// "0.3" for 0.1 + 0.2); empty for infinities and NaN.
QString FloatToText(double value);

// Characters a spin edit lets through: "+", "-", digits, ".", control
// characters other than Enter; nothing above 255. Without editorEnabled
// only control characters other than Enter and Backspace.
bool SpinEditAcceptsChar(QChar c, bool editorEnabled);
// Characters the integer edit lets through: Backspace, Enter and digits
// (so negative values cannot be typed).
bool IntegerEditAcceptsChar(QChar c);
// The decimal edit also lets "-" and "." through.
bool FloatEditAcceptsChar(QChar c);
// A 32-bit integer ("12", " -7 "); nullopt for anything else.
std::optional<int> ParseInteger(const QString& text);

}  // namespace NumericEditRules
