/*
 * Stateless calculations behind the rich-text editor. A picture goes through ShrinkBitmap, which
 * tests its size, asks for consent and scales it to what FitSize returns; the caller holds the
 * batch's answer in `asked`. The other functions convert indents between points and ruler pixels,
 * limit zoom steps, check dropped file names and find link addresses.
 */
#include "RichEditRules.h"

#include <QFileInfo>
#include <QRegularExpression>

bool IsLongerThan(int limit, int width, int height) { return limit < qMax(width, height); }

QSize FitSize(int limit, int width, int height)
{
    if (width <= 0 || height <= 0) return QSize(width, height);
    // 1600 × 1200 with limit 800 gives 800 × 600. The product is taken in 64 bits so that large
    // sides cannot overflow int.
    if (height < width) return QSize(limit, int(qint64(limit) * height / width));
    return QSize(int(qint64(limit) * width / height), limit);
}

QString ShrinkQuestion() { return QStringLiteral("画像が大きすぎます。\r\n縮小して貼り付けて良いですか？"); }

void ShrinkBitmap(QImage& bitmap, bool& asked, const std::function<bool()>& ask)
{
    if (!IsLongerThan(kMaxPictureSide, bitmap.width(), bitmap.height())) return;
    if (!asked) {
        // A missing `ask` counts as No, and `asked` stays false so the next big picture asks
        // again.
        if (!ask || !ask()) return;
        asked = true;
    }
    const QSize size = FitSize(kMaxPictureSide, bitmap.width(), bitmap.height());
    bitmap = bitmap.convertToFormat(QImage::Format_RGB888)
                 .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

bool IsImageFileName(const QString& fileName)
{
    static const QStringList exts{QStringLiteral("bmp"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                  QStringLiteral("gif"), QStringLiteral("png")};
    return exts.contains(QFileInfo(fileName).suffix().toLower());
}

bool DragOverImageFiles(const QStringList& fileNames, bool editable)
{
    // Without the empty check the loop would find nothing to refuse and accept an empty drag.
    if (!editable || fileNames.isEmpty()) return false;
    for (const QString& f : fileNames)
        if (!IsImageFileName(f)) return false;
    return true;
}

int IndentToRulerX(double indentPoints, bool fromRight, int rectLeft, int rectRight)
{
    const int offset = int(indentPoints * 4 / 3);
    return fromRight ? rectRight - offset : rectLeft + offset;
}

double RulerXToIndent(int x, bool fromRight, int rectLeft, int rectRight)
{
    return fromRight ? int((rectRight - x) * 3 / 4.0) : int((x - rectLeft) * 3 / 4.0);
}

double IndentForward(double firstIndent, double rightIndent, int rectLeft, int rectRight)
{
    const int width = int((rectRight - rectLeft) * 3 / 4.0);
    // With a rectangle 400 pixels wide the text is 300 points; a right indent of 20 caps the first
    // indent at 280, so 275 becomes 280.
    return qMin(firstIndent + 10, width - rightIndent);
}

double IndentBack(double firstIndent) { return qMax(0.0, firstIndent - 10); }

int ZoomAfterWheel(int zoomPercent, int wheelDelta)
{
    const int next = zoomPercent + wheelDelta;
    // The lowest zoom that passes is 2 percent. One notch down from 100 gives -20, so the zoom
    // stays at 100.
    if (next * 64 < 100 || next > 6400) return zoomPercent;
    return next;
}

QList<QPair<int, int>> RichLinkRanges(const QString& text)
{
    static const QRegularExpression url(
        QStringLiteral(R"((?:https?|ftp)://[^\s　]+|www\.[^\s　]+|mailto:[^\s　]+)"),
        QRegularExpression::CaseInsensitiveOption);
    QList<QPair<int, int>> ranges;
    for (auto it = url.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        ranges.append({int(m.capturedStart()), int(m.capturedLength())});
    }
    return ranges;
}

QString RichLinkTarget(const QString& linkText)
{
    if (linkText.startsWith(QStringLiteral("www."), Qt::CaseInsensitive)) return QStringLiteral("http://") + linkText;
    return linkText;
}
