#pragma once
// Small conversions and helpers the controls and screens share.
#include "Currency.h"

#include <QString>
#include <QVariant>

// The whole currency units of an amount, the fraction dropped towards zero
// (987.65 gives 987, -2.5 gives -2). Amounts are exact, so the currency
// decimals of the book do not change the result.
qint64 TruncDecimal(zk::Currency amount);

// Reads the text as a 32-bit integer (decimal, or hexadecimal after "$" or
// "0x"; blanks around allowed) and stores its low 16 bits ("70000" stores
// 4464). Text that is no such integer stores 0 and returns false.
bool TryStrToWord(const QString& text, quint16& value);

// Runs the application's pending events until `milliseconds` have passed.
void WaitProcessMessages(int milliseconds);

// 0 for a null or invalid variant; otherwise the variant as an amount (a
// zk::Currency, an integer, a floating value or a text such as "12.5").
// Raises zk::EConvertError when it is none of those, and zk::EMathError when
// it is out of the amount range.
zk::Currency VarToCurrNull(const QVariant& value);
// 0 for a null or invalid variant; otherwise the variant as a floating value
// (texts are read with "." as the decimal separator). Raises
// zk::EConvertError when it does not convert.
double VarToFloatNull(const QVariant& value);
