/*
 * Tests characters against the range 32 to 127, both included; filtering "aあb" leaves "ab".
 */
#include "PasswordText.h"

bool IsPasswordChar(QChar c)
{
    return c.unicode() >= 32 && c.unicode() <= 127;
}

QString FilterPasswordText(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (IsPasswordChar(c)) out.append(c);
    return out;
}
