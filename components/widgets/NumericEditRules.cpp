/*
 * Clamps, parses, formats and filters numeric input without any state of its own. The parsers trim
 * the text and return nullopt for empty or unconvertible input, so callers can tell a failure from
 * a real 0. The filters judge one character at a time, so "1-2" can pass them and fail only when
 * parsed.
 */
#include "NumericEditRules.h"

#include <QLocale>

#include <cmath>

namespace NumericEditRules {

namespace {
constexpr char16_t Enter = u'\r';
constexpr char16_t Backspace = u'\b';
}

double LimitValue(double value, double minValue, double maxValue)
{
    // Equal limits switch limiting off: with 0 and 0, a value of 25 stays 25.
    if (minValue == maxValue) return value;
    if (value < minValue) return minValue;
    if (value > maxValue) return maxValue;
    return value;
}

std::optional<double> ParseFloat(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    for (QChar c : t)  // no "inf", "nan" or hexadecimal forms
        if (!(c.isDigit() || c == u'.' || c == u'+' || c == u'-' || c == u'e' || c == u'E')) return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

QString FloatToText(double value)
{
    if (!std::isfinite(value)) return {};
    if (value == 0) return QStringLiteral("0");  // never "-0"
    return QString::number(value, 'g', 15);
}

bool SpinEditAcceptsChar(QChar c, bool editorEnabled)
{
    if (c.unicode() > 255) return false;
    const bool control = c.unicode() < 32 || c.unicode() == 127;
    // Backspace would change the text, so it is refused here although it is a control character.
    if (!editorEnabled) return control && c != Enter && c != Backspace;
    if (control) return c != Enter;
    return c == u'+' || c == u'-' || c == u'.' || (c >= u'0' && c <= u'9');
}

bool IntegerEditAcceptsChar(QChar c) { return c == Backspace || c == Enter || (c >= u'0' && c <= u'9'); }

bool FloatEditAcceptsChar(QChar c) { return IntegerEditAcceptsChar(c) || c == u'-' || c == u'.'; }

std::optional<int> ParseInteger(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // A sign counts only in front. A lone "-" passes this loop but fails in toInt(), as does
    // 2147483648, one above the int range.
    for (int i = 0; i < t.size(); ++i)
        if (!(t[i].isDigit() && t[i].unicode() < 128) && !(i == 0 && (t[i] == u'-' || t[i] == u'+'))) return std::nullopt;
    bool ok = false;
    const int v = t.toInt(&ok);
    if (!ok) return std::nullopt;
    return v;
}

}  // namespace NumericEditRules
