/*
 * Stateless helpers that turn pixel sizes into layout counts, header presses into row changes, and
 * codes and amounts into display text.
 */
#include "SelecterGridRules.h"

#include "DatMod.h"
#include "ProjectUtil.h"

#include <cmath>

namespace SelecterGridRules {

int RoundHalfEven(double v)
{
    return int(std::nearbyint(v));  // the default rounding mode: to nearest, halves to even
}

int LayoutCount(int length, int unit)
{
    if (unit <= 0) return 1;
    // 250 / 100 gives 2 and 350 / 100 gives 4; 30 / 100 rounds to 0 and is raised to 1.
    return std::max(1, RoundHalfEven(double(length) / unit));
}

THeaderPress HeaderPress(int x, int w, int gridHeight, int rowCount)
{
    // With w = 120, x from 6 to 59 means fewer rows, 61 to 114 one more, and exactly 60 nothing.
    if (x < 6 || x >= w - 5) return hpNone;
    if (x < w / 2) return rowCount > 1 ? hpFewerRows : hpNone;
    // Divides by the count after adding: height 100 with 6 rows gives 100 / 7 = 14, allowed; with
    // 7 rows it gives 12, refused.
    if (x > w / 2) return gridHeight / (rowCount + 1) < MinPanelHeight ? hpNone : hpMoreRows;
    return hpNone;
}

int SearchBoxLimit(TSelecterItem item) { return TDatMod::GetMaxLength(item) - 2; }

QString PanelText(TSelecterItem item, int code, const QString& name, bool codeInput)
{
    QString text = name;
    // A code outside the table gives an empty text, not the name.
    if (item == siZei) text = code >= 0 && code < int(ZeiAtukaiName.size()) ? ZeiAtukaiName[size_t(code)].toString() : QString();
    else if (item == siReserve) text = code == 0 ? QStringLiteral("記入済み") : QStringLiteral("未記入");
    if (codeInput) text = QString::number(code) + QStringLiteral(": ") + text;
    return text;
}

QString InfoLine(zk::Currency gaku, bool roundGaku, bool useQuantity, double quantity, const QVariant& zeiAtukai,
                 const QVariant& zeiRitu)
{
    QString line;
    // Tested before rounding, so a small non-zero amount still counts as specified.
    if (gaku.isZero()) line += QStringLiteral("  金額: 無指定");
    else line += QStringLiteral("  金額: ") + GakuToStr(roundGaku ? gaku.rounded(0) : gaku);
    if (useQuantity) {
        if (quantity == 0) line += QStringLiteral("  数量: 無指定");
        else line += QStringLiteral("  数量: ") + QString::number(quantity, 'g', 15);
    }
    // A missing or null handling counts as 0.
    const int zei = zeiAtukai.isValid() && !zeiAtukai.isNull() ? zeiAtukai.toInt() : 0;
    const QString zeiName = zei >= 0 && zei < int(ZeiAtukaiName.size()) ? ZeiAtukaiName[size_t(zei)].toString() : QString();
    if (zei == 1 || zei == 2) {
        line += QStringLiteral("  ") + zeiName;
        if (zeiRitu.isValid() && !zeiRitu.isNull())
            line += u' ' + QString::number(zeiRitu.toDouble(), 'g', 15) + QStringLiteral("(%)");
    } else {
        line += QStringLiteral("  税: ") + zeiName;
    }
    return line;
}

}  // namespace SelecterGridRules
