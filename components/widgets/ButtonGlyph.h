#pragma once
// The glyph of a speed button: a bitmap of up to four images side by side
// (up, disabled, down, exclusive), the state images cut from it, and their
// drawing with the caption.
//
// The cut images are made on first use and kept in one cache shared by every
// button of the program (TGlyphCache), keyed by the bitmap, the image and
// the palette colours an engraved image was made with.
#include "ButtonCore.h"

#include <QHash>
#include <QPixmap>
#include <QString>

#include <functional>

class QPainter;
class QPalette;

class TGlyphCache {
public:
    static TGlyphCache& Instance();
    // The image for `key`, made by `make` when it is not cached yet.
    QPixmap Image(const QString& key, const std::function<QPixmap()>& make);
    // Drops every image (the palette changed).
    void Clear() { m_images.clear(); }
    int Count() const { return int(m_images.size()); }

private:
    QHash<QString, QPixmap> m_images;
};

class TButtonGlyph {
public:
    QPixmap Glyph() const { return m_glyph; }
    // A bitmap whose width is a whole multiple of its height sets NumGlyphs
    // (at most 4). A bitmap without alpha takes its bottom-left pixel's
    // colour as the transparent colour.
    void SetGlyph(const QPixmap& glyph);
    bool IsEmpty() const { return m_glyph.isNull(); }
    TNumGlyphs NumGlyphs() const { return m_numGlyphs; }
    // Clamped to 1..4.
    void SetNumGlyphs(TNumGlyphs value);
    // The size of one image (0 x 0 without a glyph).
    QSize ImageSize() const;

    // The image a state shows: its own when the bitmap has one, else the up
    // image; with a single image the disabled state gets an engraved copy
    // (highlight one pixel right and down, shadow in place).
    QPixmap StateImage(TButtonState state, const QPalette& palette) const;

    // Lays out and draws glyph and caption in `client`. The glyph moves by
    // glyphOffset and the caption by textOffset. Without `transparent` (and
    // outside bsExclusive) the glyph is drawn over `face`. A disabled button's
    // caption is drawn twice, highlight one pixel right and down, shadow in
    // place; otherwise in textColor. Returns the caption's box.
    QRect Draw(QPainter& p, const QRect& client, QPoint glyphOffset, QPoint textOffset, const QString& caption,
               TButtonLayout layout, int margin, int spacing, TButtonState state, bool transparent,
               bool rightToLeft, const QColor& face, const QColor& textColor, const QPalette& palette) const;

private:
    QPixmap m_glyph;
    TNumGlyphs m_numGlyphs = 1;
};
