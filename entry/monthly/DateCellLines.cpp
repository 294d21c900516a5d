#include "DateCellLines.h"

#include <QFontMetrics>

#include <algorithm>

namespace {

// A font one step smaller; false when it is at the smallest that still reads.
bool shrink(QFont& f)
{
    constexpr double kSmallestPoints = 5.0;
    constexpr int kSmallestPixels = 7;
    if (f.pointSizeF() > 0) {
        if (f.pointSizeF() - 0.5 < kSmallestPoints) return false;
        f.setPointSizeF(f.pointSizeF() - 0.5);
        return true;
    }
    if (f.pixelSize() - 1 < kSmallestPixels) return false;
    f.setPixelSize(f.pixelSize() - 1);
    return true;
}

}  // namespace

QFont DateCellNameFont(const QFont& dateFont, const QString& name)
{
    QFont small = dateFont;
    const int less = name.size() < 6 ? 2 : 1;
    if (small.pointSizeF() > 0) small.setPointSizeF(std::max(1.0, small.pointSizeF() - less));
    return small;
}

TDateCellLines PlaceDateCellLines(const QRect& inner, const QFont& dateFont, const QFont& nameFont,
                                  const QString& name)
{
    TDateCellLines out;
    const int dateHeight = std::min(QFontMetrics(dateFont).height(), std::max(0, inner.height()));
    out.Date = QRect(inner.left(), inner.top(), inner.width(), dateHeight);
    out.NameFont = nameFont;
    if (name.isEmpty() || inner.width() <= 0) return out;
    // The room below the date, with a pixel between the lines.
    const int room = inner.bottom() - (out.Date.bottom() + 1);
    QFont f = nameFont;
    for (;;) {
        const QFontMetrics fm(f);
        if (fm.height() <= room && fm.horizontalAdvance(name) <= inner.width()) break;
        if (!shrink(f)) break;
    }
    const QFontMetrics fm(f);
    if (fm.height() > room) return out;  // no room for a name at all
    out.NameFont = f;
    out.NameText = fm.elidedText(name, Qt::ElideRight, inner.width());
    if (out.NameText.isEmpty()) return out;
    // At the bottom of the cell, as a name that fits always sat.
    out.Name = QRect(inner.left(), inner.bottom() - fm.height() + 1, inner.width(), fm.height());
    return out;
}
