/*
 * Holds the number of a calculator while it is keyed in or set, and puts it on a label and, if
 * connected, on the clipboard. Keys build up the keyed text, the value is read from that text, and
 * the formatted value becomes the display text. A value set directly empties the keyed text, so
 * the next key starts a new number. The label is cut to the digit limit, while the clipboard gets
 * up to 15 significant digits. An error covers the label for one second and leaves the display
 * text alone, from which the label is then restored.
 */
#include "CalcRegister.h"

#include "FormatSettings.h"
#include "Prompt.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

namespace {

// The value's magnitude as significant decimal digits without trailing
// zeros, and E, the number of its integer digits (0 or below for a value
// under 1).
struct TDecimal {
    QString digits;
    int exponent = 0;
};

// Lets snprintf do the rounding in scientific form and takes the result apart: 1234.5 gives the
// digits "12345" and the exponent 4. The value has to be finite, since the text for infinity has
// no exponent part to find; both callers test that first.
TDecimal decompose(double value, int significant)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(value));
    // d.ddd...e±XX
    TDecimal d;
    const char* e = std::strchr(buf, 'e');
    d.digits = QString::fromLatin1(buf, 1);
    if (significant > 1) d.digits += QString::fromLatin1(buf + 2, int(e - buf - 2));
    d.exponent = std::atoi(e + 1) + 1;
    while (d.digits.size() > 1 && d.digits.endsWith(u'0')) d.digits.chop(1);
    return d;
}

// Rounds the digits half up to n significant digits; true when the rounding
// carried into a new leading digit (the digits are then "1").
bool roundDigits(QString& digits, int n)
{
    // With n = 0 the first digit alone decides: 5 or more leaves "1" with a carry, less leaves an
    // empty string.
    if (n < 0) n = 0;
    if (digits.size() <= n) return false;
    const bool up = digits.at(n) >= u'5';
    digits.truncate(n);
    bool carried = false;
    if (up) {
        // Carries from right to left: "1996" to 3 digits goes through "199" to "200" and ends as
        // "2" without a new leading digit. "9996" runs off the left end and becomes "1", and the
        // caller then has to raise its exponent by one.
        int i = n - 1;
        for (; i >= 0; --i) {
            if (digits.at(i) == u'9') {
                digits[i] = u'0';
            } else {
                digits[i] = QChar(digits.at(i).unicode() + 1);
                break;
            }
        }
        if (i < 0) {
            digits = QStringLiteral("1");
            carried = true;
        }
    }
    while (digits.size() > 1 && digits.endsWith(u'0')) digits.chop(1);
    return carried;
}

// Places the point by the exponent: "5" with -1 gives "0.05", "12345" with 4 gives "1234.5", and
// "12" with 4 is filled up to "1200".
QString fixedText(const QString& digits, int exponent)
{
    if (exponent <= 0) return QStringLiteral("0.") + QString(-exponent, u'0') + digits;
    if (digits.size() > exponent) return digits.left(exponent) + u'.' + digits.mid(exponent);
    return digits + QString(exponent - digits.size(), u'0');
}

}  // namespace

// The text for the label, at most maxKetaSu characters with sign and point counted in. Too large a
// value reads "Over", one too small to show a digit reads "0", and one that is not finite gives an
// empty text.
QString CalcDisplayText(double value, int maxKetaSu)
{
    if (!std::isfinite(value)) return {};
    if (value == 0) return QStringLiteral("0");
    const bool negative = value < 0;
    const int k = negative ? maxKetaSu - 1 : maxKetaSu;
    TDecimal d = decompose(value, 18);
    int e = d.exponent;
    if (e > k) return QStringLiteral("Over");
    if (e - 1 < 2 - k) return QStringLiteral("0");
    QString text;
    if (e > 0) {
        // The point takes one place unless the integer digits fill the whole width. With k = 4,
        // 999.96 is rounded to 3 digits, carries and shows "1000"; 9999.6 would need a fifth digit
        // and shows "Over".
        if (roundDigits(d.digits, e == k ? k : k - 1)) {
            if (e == k) return QStringLiteral("Over");
            ++e;
        }
        text = fixedText(d.digits, e);
    } else {
        // "0." and the -e zeros after it use up places too. With k = 10, one third has e = 0 and
        // keeps 8 digits: 0.33333333.
        if (roundDigits(d.digits, k + e - 2)) {
            if (k == e + 2) return QStringLiteral("0");
            ++e;
        }
        if (d.digits.isEmpty()) return QStringLiteral("0");
        text = fixedText(d.digits, e);
    }
    return negative ? u'-' + text : text;
}

// Fifteen digits hide the binary remainder, so 0.1 + 0.2 reads "0.3". Values with more than 15
// integer digits or below 0.00001 take the exponent form: 1e15 gives "1E15".
QString CalcFloatText(double value)
{
    if (!std::isfinite(value)) return {};
    if (value == 0) return QStringLiteral("0");
    const TDecimal d = decompose(value, 15);
    QString text;
    if (d.exponent <= 15 && std::fabs(value) >= 0.00001) {
        text = fixedText(d.digits, d.exponent);
    } else {
        text = d.digits.left(1);
        if (d.digits.size() > 1) text += u'.' + d.digits.mid(1);
        text += u'E' + QString::number(d.exponent - 1);
    }
    return value < 0 ? u'-' + text : text;
}

// ---------------------------------------------------------------- TCalcRegister

namespace {

// A keyed text as a value; nullopt when it reads as none.
std::optional<double> keyedValue(const QString& text)
{
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace

// The label may be null: each use of it below is guarded, and the register then only keeps its
// value and texts.
TCalcRegister::TCalcRegister(QLabel* inLabel, bool inClipBoardConnect)
    : FLabel(inLabel), FClipBoardConnect(inClipBoardConnect)
{
}

TCalcRegister::~TCalcRegister() = default;

void TCalcRegister::NewKey(QChar inKey)
{
    if (inKey == u'.') {
        FValue = 0;
        FKeyinText = QStringLiteral("0.");
        // Shown as typed, because the formatted value 0 would drop the point.
        show(FKeyinText);
        return;
    }
    SetKeyinText(QString(inKey));
}

void TCalcRegister::AddKey(QChar inKey)
{
    // The limit counts the characters of the keyed text, the point included.
    if (FKeyinText.size() >= FMaxKetaSu) return;
    const bool hasPoint = FKeyinText.contains(u'.');
    if (inKey == u'.') {
        if (!hasPoint) FKeyinText = FKeyinText.isEmpty() ? QStringLiteral("0.") : FKeyinText + u'.';
        show(FKeyinText);
        return;
    }
    if (inKey == u'0') {
        // Leading zeros do not pile up: after a lone "0" another one is ignored.
        if (FKeyinText != QStringLiteral("0")) FKeyinText += u'0';
        if (FValue != 0 && !hasPoint) {
            FValue = keyedValue(FKeyinText).value_or(0);
            showFormatted();
        } else {
            // Trailing zeros after the point stay visible while they are typed.
            show(FKeyinText);
        }
        return;
    }
    // A lone "0" is replaced by the digit, so 0 and then 5 reads "5". After "0." the value is also
    // 0, but the point shows that the digit has to be added.
    if (FValue == 0 && !hasPoint) FKeyinText = QString(inKey);
    else FKeyinText += inKey;
    if (const auto v = keyedValue(FKeyinText)) {
        FValue = *v;
    } else {
        FValue = 0;
        FKeyinText.clear();
    }
    showFormatted();
}

void TCalcRegister::BackSpace()
{
    // The point stays in the keyed text even when it is not shown: "1.5" becomes "1." and shows
    // "1", and a 5 typed next gives "1.5" again. After SetValue there is no keyed text, so this
    // sets the value to 0.
    FKeyinText.chop(1);
    FValue = FKeyinText.isEmpty() ? 0 : keyedValue(FKeyinText).value_or(0);
    showFormatted();
}

void TCalcRegister::ClearKeyinText()
{
    FKeyinText.clear();
}

void TCalcRegister::DispClear()
{
    FDipText.clear();
    if (FLabel) FLabel->clear();
}

void TCalcRegister::ShowError()
{
    if (!FErrorTimer) {
        FErrorTimer = std::make_unique<QTimer>();
        FErrorTimer->setSingleShot(true);
        FErrorTimer->setInterval(1000);
        // The timer belongs to the register and ends with it, so the captured this cannot outlive
        // its object. A single-shot timer is no longer active when it fires, so SetColor applies
        // the colour here and does not put it off.
        QObject::connect(FErrorTimer.get(), &QTimer::timeout, [this] {
            SetColor(FErrorOldColor);
            ShowValue();
        });
    }
    // A second error within the second must not save the red as the colour to go back to; it only
    // starts the second anew.
    if (!FErrorTimer->isActive()) FErrorOldColor = FColor;
    FErrorTimer->start();
    // Not through SetColor, which would only store the red for later now that the timer is
    // running.
    applyColor(Qt::red);
    if (FLabel) FLabel->setText(QStringLiteral("Error"));
}

bool TCalcRegister::ShowingError() const
{
    return FErrorTimer && FErrorTimer->isActive();
}

void TCalcRegister::ShowValue()
{
    if (FLabel) FLabel->setText(FDipText);
}

QString TCalcRegister::GetDispEnzanChar(QChar inChar)
{
    switch (inChar.unicode()) {
    case u'*': return QStringLiteral("×");
    case u'+': return QStringLiteral("＋");
    case u'-': return QStringLiteral("－");
    case u'/': return QStringLiteral("÷");
    case u'=': return QStringLiteral("＝");
    default: return {};
    }
}

void TCalcRegister::SetKeyinText(const QString& value)
{
    FKeyinText = value;
    FValue = keyedValue(value).value_or(0);
    showFormatted();
}

void TCalcRegister::SetValue(double value)
{
    // Unlike SetKeyinText this leaves no keyed text, so a digit typed next starts a new number and
    // is not added to this one.
    FValue = value;
    FKeyinText.clear();
    showFormatted();
}

void TCalcRegister::SetDipText(const QString& value)
{
    // Changes the label only. The display text stays, so the next ShowValue brings the former one
    // back.
    if (FLabel) FLabel->setText(value);
}

QString TCalcRegister::GetFloatText()
{
    const QString text = CalcFloatText(FValue);
    if (!text.isEmpty()) return text;
    // Reached when the value is not finite: the display is emptied and "0" is handed out, but the
    // value itself is not changed.
    DispClear();
    toClipboard(QStringLiteral("0"));
    return QStringLiteral("0");
}

bool TCalcRegister::SetFloatText(const QString& value)
{
    QString plain = value;
    // Takes grouped input, "1,234" as 1234 where the separator is a comma. If the rest cannot be
    // read, the message quotes the text as given and the register keeps its value.
    plain.remove(FormatSettings().ThousandSeparator);
    const auto v = keyedValue(plain);
    if (!v) {
        zk::showMessage(u'"' + value + QStringLiteral("\"は数値表現ではありません！！"), zk::MsgType::Error);
        return false;
    }
    SetValue(*v);
    return true;
}

void TCalcRegister::SetMaxKetaSu(int value)
{
    FMaxKetaSu = value;
    showFormatted();
}

void TCalcRegister::SetColor(const QColor& color)
{
    // The error keeps its red for its second; the colour comes after it.
    if (ShowingError()) {
        FErrorOldColor = color;
        return;
    }
    applyColor(color);
}

void TCalcRegister::applyColor(const QColor& color)
{
    // Noted before the label is checked, so the colour is known without a label and ShowError can
    // save it.
    FColor = color;
    if (!FLabel) return;
    // A palette change repolishes the label: only when the colour changes.
    if (FLabel->palette().isBrushSet(QPalette::Active, QPalette::WindowText) &&
        FLabel->palette().color(QPalette::WindowText) == color)
        return;
    QPalette p = FLabel->palette();
    p.setColor(QPalette::WindowText, color);
    FLabel->setPalette(p);
}

void TCalcRegister::showFormatted()
{
    FDipText = CalcDisplayText(FValue, FMaxKetaSu);
    if (FLabel) FLabel->setText(FDipText);
    // The clipboard gets the value and not the label's text: with a limit of 10, 12345678901 shows
    // "Over" but is copied in full. A value that is not finite is copied as "0".
    if (FClipBoardConnect) toClipboard(FDipText.isEmpty() ? QStringLiteral("0") : CalcFloatText(FValue));
}

void TCalcRegister::show(const QString& text)
{
    FDipText = text;
    if (FLabel) FLabel->setText(text);
}

void TCalcRegister::toClipboard(const QString& text)
{
    if (FClipBoardConnect) QGuiApplication::clipboard()->setText(text);
}
