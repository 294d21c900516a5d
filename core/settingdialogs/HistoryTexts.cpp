/*
 * Turns texts for tax handling and closing days into values, and closing days back into text.
 */
#include "HistoryTexts.h"

#include "Exceptions.h"

TZeiAtukai StrToZeiAtukai(const QString& Text)
{
    // The matching index is cast to the enum, so both name tables must keep the enum's order.
    for (std::size_t i = 0; i < ZeiAtukaiName.size(); ++i) {
        if (Text == ZeiAtukaiName[i] || Text == ZeiAtukaiShortName[i])
            return static_cast<TZeiAtukai>(i);
    }
    return zaNon;
}

int StrToSimebi(const QString& Text)
{
    // Month end is 0 here, whereas SimebiCellValue gives 31.
    if (Text == QStringLiteral("月末"))
        return 0;
    bool ok = false;
    const int n = Text.trimmed().toInt(&ok);
    if (!ok)
        throw zk::EConvertError(QStringLiteral("'%1' は正しい整数ではありません。").arg(Text));
    return n;
}

QString SimebiToStr(int n)
{
    return n == 0 ? QStringLiteral("月末") : QString::number(n);
}
