/*
 * Turns a strip of side-by-side images into the picture for one button state and paints it with
 * the caption. Draw takes positions from CalcButtonLayout and the picture from StateImage, which
 * builds a text key and asks the shared cache; only a miss cuts the strip and, for a disabled
 * button with a single image, engraves it. SetGlyph prepares transparency and the image count
 * beforehand, and both feed into the key and the cutting.
 */
#include "ButtonGlyph.h"

#include <QBitmap>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPalette>

#include <algorithm>

namespace {

QPixmap engraved(const QPixmap& up, const QColor& highlight, const QColor& shadow)
{
    // Every dark, visible pixel of the image is part of the shape; light ones
    // belong to the background, as on a monochrome copy.
    const QImage src = up.toImage().convertToFormat(QImage::Format_ARGB32);
    QImage mask(src.size(), QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    for (int y = 0; y < src.height(); ++y)
        for (int x = 0; x < src.width(); ++x) {
            const QRgb px = src.pixel(x, y);
            // Half-transparent or lighter pixels drop out: an opaque grey of 100 joins the shape,
            // one of 200 does not.
            if (qAlpha(px) >= 128 && qGray(px) < 192) mask.setPixel(x, y, qRgba(0, 0, 0, 255));
        }
    auto tinted = [&mask](const QColor& c) {
        QImage img = mask;
        QPainter p(&img);
        // SourceIn keeps the mask's alpha and replaces its colour, so the fill tints the shape and
        // leaves the rest transparent. It works on a copy because the mask is needed for both
        // tints.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img.rect(), c);
        return img;
    };
    QImage out(src.size(), QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    QPainter p(&out);
    // The highlight goes first so that the shadow covers the overlap and only a one-pixel edge
    // shows at the lower right.
    p.drawImage(1, 1, tinted(highlight));
    p.drawImage(0, 0, tinted(shadow));
    p.end();
    return QPixmap::fromImage(out);
}

}  // namespace

TGlyphCache& TGlyphCache::Instance()
{
    static TGlyphCache cache;
    return cache;
}

QPixmap TGlyphCache::Image(const QString& key, const std::function<QPixmap()>& make)
{
    auto it = m_images.find(key);
    if (it != m_images.end()) return it.value();
    // Runs only on a miss. Whatever it returns is stored, a null pixmap included, and stays until
    // Clear.
    QPixmap image = make();
    m_images.insert(key, image);
    return image;
}

void TButtonGlyph::SetGlyph(const QPixmap& glyph)
{
    m_glyph = glyph;
    if (!m_glyph.isNull() && !m_glyph.hasAlphaChannel()) {
        const QImage img = m_glyph.toImage();
        const QColor transparent = img.pixelColor(0, img.height() - 1);
        m_glyph.setMask(m_glyph.createMaskFromColor(transparent, Qt::MaskInColor));
    }
    // 64 x 16 gives 4 images and 160 x 16 gives 10, clamped to 4. A 40 x 16 bitmap is no whole
    // multiple and keeps the previous count.
    if (!glyph.isNull() && glyph.height() > 0 && glyph.width() > 0 && glyph.width() % glyph.height() == 0)
        SetNumGlyphs(glyph.width() / glyph.height());
}

// The lower bound also keeps ImageSize from dividing by zero.
void TButtonGlyph::SetNumGlyphs(TNumGlyphs value) { m_numGlyphs = std::clamp(value, 1, 4); }

QSize TButtonGlyph::ImageSize() const
{
    if (m_glyph.isNull()) return {0, 0};
    return {m_glyph.width() / m_numGlyphs, m_glyph.height()};
}

QPixmap TButtonGlyph::StateImage(TButtonState state, const QPalette& palette) const
{
    if (m_glyph.isNull()) return {};
    const QSize size = ImageSize();
    const bool engrave = state == bsDisabled && m_numGlyphs == 1;
    // The numeric value of the state is the position in the strip: bsExclusive is 3, so a strip of
    // two images falls back to image 0.
    const int index = engrave || int(state) >= m_numGlyphs ? 0 : int(state);
    const QColor highlight = palette.color(QPalette::Light);
    const QColor shadow = palette.color(QPalette::Dark);
    // The key holds the index, not the state, so states that fall back to the up image share one
    // entry. The palette colours join the key only for engraved images, as plain cuts do not
    // depend on them.
    QString key = QStringLiteral("%1/%2/%3").arg(m_glyph.cacheKey()).arg(m_numGlyphs).arg(index);
    if (engrave) key += QStringLiteral("/e%1/%2").arg(highlight.rgb()).arg(shadow.rgb());
    const QPixmap glyph = m_glyph;
    // Capturing by reference works because Image runs the function before it returns and does not
    // keep it.
    return TGlyphCache::Instance().Image(key, [&] {
        const QPixmap image = glyph.copy(index * size.width(), 0, size.width(), size.height());
        return engrave ? engraved(image, highlight, shadow) : image;
    });
}

QRect TButtonGlyph::Draw(QPainter& p, const QRect& client, QPoint glyphOffset, QPoint textOffset,
                         const QString& caption, TButtonLayout layout, int margin, int spacing, TButtonState state,
                         bool transparent, bool rightToLeft, const QColor& face, const QColor& textColor,
                         const QPalette& palette) const
{
    const QFontMetrics fm(p.font());
    // An empty caption counts as 0 x 0, which makes CalcButtonLayout drop the spacing and place
    // the glyph alone.
    const QSize textSize = caption.isEmpty() ? QSize(0, 0) : fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, caption);
    const TButtonPlacement place =
        CalcButtonLayout(client, ImageSize(), textSize, layout, margin, spacing, rightToLeft);

    if (!m_glyph.isNull()) {
        const QPixmap image = StateImage(state, palette);
        const QPoint at = place.glyphPos + glyphOffset;
        if (!transparent && state != bsExclusive) p.fillRect(QRect(at, image.size()), face);
        p.drawPixmap(at, image);
    }
    const QRect textRect = place.textBounds.translated(textOffset);
    if (!caption.isEmpty()) {
        const int flags = Qt::AlignCenter | Qt::TextSingleLine | Qt::TextShowMnemonic;
        p.save();
        if (state == bsDisabled) {
            p.setPen(palette.color(QPalette::Light));
            p.drawText(textRect.translated(1, 1), flags, caption);
            // Only the pen is set here; the drawText shared by both branches then paints the
            // shadow copy over the highlight.
            p.setPen(palette.color(QPalette::Dark));
        } else {
            p.setPen(textColor);
        }
        p.drawText(textRect, flags, caption);
        p.restore();
    }
    // Includes textOffset, and is an empty box at the computed position when there is no caption.
    return textRect;
}
