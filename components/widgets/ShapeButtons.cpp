/*
 * Computes the outlines of, and paints, two hand-drawn push buttons built on a common base.
 * Painting first syncs the enabled state, then either hands the job to the base's themed painter
 * or draws shadow or bevel, face and caption in that order. The look follows from State(), Down()
 * and the hover mark, which the mouse and light methods change through m_core. Appearance setters
 * schedule a repaint, while LightON and LightOFF paint before they return.
 */
#include "ShapeButtons.h"
#include "WidgetUtils.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Rounds up, also below zero: 55 gives 28, and -3, from a caption wider than the button, gives -1.
int ceilHalf(int n) { return int(std::ceil(n / 2.0)); }

// A caption written at its top-left corner; a disabled one engraved in
// white and grey.
void writeCaption(QPainter& p, int x, int y, const QString& caption, bool enabled, const QColor& color)
{
    // Measures with the painter's current font, so callers set the font first. drawText wants the
    // baseline, hence the ascent added to the top edge.
    const QFontMetrics fm(p.font());
    if (enabled) {
        p.setPen(color);
        p.drawText(x, y + fm.ascent(), caption);
    } else {
        p.setPen(ToQColor(clWhite));
        p.drawText(x + 1, y + 1 + fm.ascent(), caption);
        p.setPen(ToQColor(0x808080));
        p.drawText(x, y + fm.ascent(), caption);
    }
}

}  // namespace

TShapeGeometry ShapeGeometry(TShapeType shape, QSize size, int lineWidth, int stroke, int a, double roundR)
{
    // Both halves are integer divisions. Size 80 x 40, line width 3, stroke 4 and a = 0 give x = 1
    // + 2 = 3, w = 73, h = 33; a round square then moves to x = 3 + 20 = 23 and ends at Right =
    // 56.
    int x = a + lineWidth / 2 + stroke / 2;
    int y = x;
    int w = size.width() - lineWidth - stroke;
    int h = size.height() - lineWidth - stroke;
    // A QPen of width 0 still draws a one-pixel line, so the box gives up that pixel: stroke 1
    // leaves 78 x 38 of 80 x 40, the same as line width 1.
    if (lineWidth == 0) {
        --w;
        --h;
    }
    const int s = std::min(w, h);
    if (shape == stSquare || shape == stRoundSquare || shape == stCircle) {
        x += (w - s) / 2;
        y += (h - s) / 2;
        w = h = s;
    }
    TShapeGeometry g{x, y, x + w, y + h, 0};
    if (shape == stRectangle || shape == stSquare) g.Right += 1;
    // The max keeps the divisor at 1 or more, so the corner never exceeds the smaller side: 38 /
    // 1.5 = 25.33 gives 25.
    if (shape == stRoundRect || shape == stRoundSquare) g.Corner = int(std::nearbyint(s / std::max(1.0, roundR)));
    return g;
}

// ---------------------------------------------------------------------------

TShapeBtn::TShapeBtn(QWidget* parent)
    : TMySpeedButton(parent)
{
    resize(80, 40);
    SetColor(0xE6E6E6);
    m_downEdgeColor = DownColor();
}

void TShapeBtn::SetRoundR(double value)
{
    m_roundR = std::max(1.0, value);
    update();
}

// The return leaves the calling setter itself, so an unchanged value causes no repaint; use it
// only as the last statement of a void function.
#define ZK_SET_ON_CHANGE(field, value) \
    if ((field) == (value)) return;    \
    (field) = (value);                 \
    update()

void TShapeBtn::SetShadowCornerColor(TColor color) { ZK_SET_ON_CHANGE(m_shadowCornerColor, color); }
void TShapeBtn::SetShadowWallColor(TColor color) { ZK_SET_ON_CHANGE(m_shadowWallColor, color); }
void TShapeBtn::SetShape(TShapeType shape) { ZK_SET_ON_CHANGE(m_shape, shape); }
void TShapeBtn::SetUpEdgeColor(TColor color) { ZK_SET_ON_CHANGE(m_upEdgeColor, color); }
void TShapeBtn::SetDownEdgeColor(TColor color) { ZK_SET_ON_CHANGE(m_downEdgeColor, color); }
void TShapeBtn::SetStroke(int value) { ZK_SET_ON_CHANGE(m_stroke, value); }
void TShapeBtn::SetDownStyle(TDownStyle style) { ZK_SET_ON_CHANGE(m_downStyle, style); }

void TShapeBtn::SetHotColor(TColor color)
{
    m_hotColor = color;
    update();
}

void TShapeBtn::SetIsDefault(bool value)
{
    m_isDefault = value;
    update();
}

void TShapeBtn::LightON()
{
    if (State() == bsDown) return;
    SetDown(true);
    // SetDown leaves a grouped button in bsExclusive and an ungrouped one up, so the state is
    // forced to bsDown afterwards.
    m_core.SetState(bsDown);
    // repaint() paints now; with update() a quick LightON and LightOFF could merge into one paint
    // and the flash be lost.
    repaint();
}

void TShapeBtn::LightOFF()
{
    if (State() == bsUp) return;
    SetDown(false);
    m_core.SetState(bsUp);
    repaint();
}

void TShapeBtn::StyleChanged(QObject*) { update(); }

void TShapeBtn::DoMouseEnter()
{
    if (ThemesActive()) return TMySpeedButton::DoMouseEnter();
    if (m_core.EnterHotTrack(m_hotTrack, CaptureHeld())) update();
}

void TShapeBtn::DoMouseLeave()
{
    if (ThemesActive()) return TMySpeedButton::DoMouseLeave();
    if (m_core.LeaveHotTrack()) update();
}

void TShapeBtn::drawShape(QPainter& p, int a, const QColor& outline, const QColor& fill)
{
    const TShapeGeometry g = ShapeGeometry(m_shape, size(), LineWidth(), m_stroke, a, m_roundR);
    p.save();
    p.setPen(QPen(outline, LineWidth()));
    p.setBrush(fill);
    // The outline covers Left..Right-1 and Top..Bottom-1, as a box drawn
    // with exclusive right and bottom edges.
    const QRect box(g.Left, g.Top, g.Right - g.Left - 1, g.Bottom - g.Top - 1);
    if (m_shape == stRectangle || m_shape == stSquare) {
        p.drawRect(box);
    } else {
        p.setRenderHint(QPainter::Antialiasing);
        // The half pixel puts the antialiased line on pixel centres; without it a one-pixel line
        // would blur over two pixels.
        const QRectF smooth = QRectF(box).translated(0.5, 0.5);
        // Corner is the full width of the corner ellipse but drawRoundedRect takes radii, so 25
        // becomes 12.5.
        if (m_shape == stEllipse || m_shape == stCircle) p.drawEllipse(smooth);
        else p.drawRoundedRect(smooth, g.Corner / 2.0, g.Corner / 2.0);
    }
    p.restore();
}

void TShapeBtn::drawCaption(QPainter& p, int a)
{
    if (Caption().isEmpty()) return;
    p.save();
    p.setFont(Down() ? DownFont() : font());
    QColor color = ToQColor(Down() ? DownFontColor() : FontColor());
    if (MouseInControl()) color = ToQColor(m_hotColor);
    const QFontMetrics fm(p.font());
    // The shift a counts once in full and once halved: a = 2 moves the caption 1 + 2 = 3 pixels.
    const int x = int(std::ceil((width() - fm.horizontalAdvance(Caption()) + a) / 2.0)) + CaptionOffX() + a;
    const int y = int(std::ceil((height() - fm.height() + a) / 2.0)) + CaptionOffY() + a;
    writeCaption(p, x, y, Caption(), isEnabled(), color);
    p.restore();
}

void TShapeBtn::Paint(QPainter& p)
{
    m_core.SyncEnabledState();
    p.setFont(font());
    if (UsesThemedLook()) {
        QColor color = ToQColor(Down() ? DownFontColor() : FontColor());
        if (isEnabled() && MouseInControl() && !Down()) color = ToQColor(m_hotColor);
        PaintThemed(p, Down() ? DownFont() : font(), color, m_isDefault);
        return;
    }
    const QColor wall = ToQColor(m_shadowWallColor);
    const QColor corner = ToQColor(m_shadowCornerColor);
    if (pressed()) {
        // The shadow goes first and the face over it. With dsDown and stroke 2 the shadow at 0
        // shows along the top and left; with dsFlat both sit at 2 and the face covers it.
        drawShape(p, m_downStyle == dsDown ? 0 : m_stroke, wall, corner);
        drawShape(p, m_stroke, ToQColor(m_downEdgeColor), ToQColor(DownColor()));
    } else {
        if (!Flat() || MouseInControl()) drawShape(p, m_stroke, wall, corner);
        drawShape(p, 0, ToQColor(m_upEdgeColor), ToQColor(Color()));
    }
    drawCaption(p, pressed() ? m_stroke : 0);
}

// ---------------------------------------------------------------------------

TFrameBtn::TFrameBtn(QWidget* parent)
    : TMySpeedButton(parent)
{
    SetDownColor(clBtnFace);
}

void TFrameBtn::SetShadowColor(TColor color)
{
    m_shadowColor = color;
    update();
}

void TFrameBtn::SetHighlightColor(TColor color)
{
    m_highlightColor = color;
    update();
}

void TFrameBtn::SetBevelWidth(int value)
{
    // Keeps the old width, so the bevel loop in Paint runs at least once and the face stays inside
    // the outer ring.
    if (value <= 0) return;
    m_bevelWidth = value;
    update();
}

void TFrameBtn::SetOffsetWidth(int value)
{
    m_offsetWidth = value;
    update();
}

void TFrameBtn::SetHotTrack(bool value)
{
    m_hotTrack = value;
    update();
}

void TFrameBtn::SetHotColor(TColor color)
{
    m_hotColor = color;
    update();
}

void TFrameBtn::SetParentColor(bool value)
{
    m_parentColor = value;
    update();
}

TColor TFrameBtn::Color() const
{
    if (!m_parentColor) return TMySpeedButton::Color();
    const QWidget* parent = parentWidget();
    return FromQColor((parent ? parent->palette() : palette()).color(QPalette::Window));
}

void TFrameBtn::SetColor(TColor color)
{
    // Cleared first so that Color() already answers with the stored colour while the base setter
    // runs.
    m_parentColor = false;
    TMySpeedButton::SetColor(color);
}

void TFrameBtn::DoMouseEnter()
{
    if (ThemesActive()) return TMySpeedButton::DoMouseEnter();
    if (m_core.EnterHotTrack(m_hotTrack, CaptureHeld())) update();
}

void TFrameBtn::DoMouseLeave()
{
    if (ThemesActive()) return TMySpeedButton::DoMouseLeave();
    if (m_core.LeaveHotTrack()) update();
}

void TFrameBtn::DrawText(QPainter& p)
{
    if (Caption().isEmpty()) return;
    p.save();
    p.setFont(Down() ? DownFont() : font());
    QColor color = ToQColor(Down() ? DownFontColor() : FontColor());
    if (MouseInControl() && !Down()) color = ToQColor(m_hotColor);
    const QFontMetrics fm(p.font());
    const int d = pressed() ? 1 : 0;
    const int x = ceilHalf(width() - fm.horizontalAdvance(Caption())) + CaptionOffX() + d;
    const int y = ceilHalf(height() - fm.height()) + CaptionOffY() + d;
    writeCaption(p, x, y, Caption(), isEnabled(), color);
    p.restore();
}

void TFrameBtn::Paint(QPainter& p)
{
    m_core.SyncEnabledState();
    p.setFont(font());
    if (UsesThemedLook()) {
        QColor color = ToQColor(Down() ? DownFontColor() : FontColor());
        if (isEnabled() && MouseInControl() && !Down()) color = ToQColor(m_hotColor);
        if (!isEnabled()) color = ToQColor(clGrayText);
        PaintThemed(p, Down() ? DownFont() : font(), color, false);
        return;
    }
    QRect r = rect();
    const QColor face = ToQColor(Color());
    if (pressed()) {
        p.save();
        p.setPen(QPen(ToQColor(m_shadowColor), 1));
        p.setBrush(ToQColor(DownColor()));
        p.drawRect(QRect(0, 0, width(), height()));  // right and bottom lines fall outside
        p.restore();
        r.adjust(1, 1, -1, -1);
        p.fillRect(r, ToQColor(DownColor()));
    } else if (!Flat() || MouseInControl()) {
        // Each ring shrinks r, and the face fills what is left: 90 x 30 with bevel 2 leaves 86 x
        // 26.
        for (int i = 0; i < m_bevelWidth; ++i) {
            DrawFrame(p, r, ToQColor(m_highlightColor), ToQColor(m_shadowColor));
            r.adjust(1, 1, -1, -1);
        }
        const QColor white = ToQColor(clWhite);
        // White accents of ten pixels over the outer ring's top-left corner; they must follow
        // DrawFrame, which would overpaint them.
        p.fillRect(QRect(0, 1, 1, 10), white);
        p.fillRect(QRect(0, 0, 10, 1), white);
        p.fillRect(r, face);
    } else {
        p.fillRect(r, face);
    }
    DrawText(p);
}
