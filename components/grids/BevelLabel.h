#pragma once
// TBevelLabel: a caption on a bevelled panel, for the centred section
// captions over the lists and grids of the dialogs ("編集可能", "口座種別",
// "読み込むデータ" ...): a raised or lowered frame, a solid face, the text
// inset from the sides and centred in the frame, an engraved look when
// disabled, and a hot colour while the mouse is over it.
#include "ColorUtils.h"

#include <QLabel>

enum TBevelStyle { bsNone, bsLowered, bsRaised };
// Where a caption stands vertically.
enum TTextLayout { tlTop, tlCenter, tlBottom };

namespace BevelLabelRules {

// The text rectangle: the client area inset by the bevel width on every
// side (when there is a bevel), then by offsetWidth on the left and right.
QRect TextRect(QSize client, TBevelStyle style, int bevelWidth, int offsetWidth);
// How far the text moves down from the top of `rect` for a text block
// `textHeight` high: at the bottom by the height left over; centred by half
// of it, the half pixel dropped for a raised bevel and kept otherwise.
int TextShift(TBevelStyle style, TTextLayout layout, const QRect& rect, int textHeight);

}  // namespace BevelLabelRules

class TBevelLabel : public QLabel {
    Q_OBJECT
public:
    explicit TBevelLabel(QWidget* parent = nullptr);

    TColor ShadowColor() const { return m_shadowColor; }
    void SetShadowColor(TColor color);
    TColor HighlightColor() const { return m_highlightColor; }
    void SetHighlightColor(TColor color);
    TBevelStyle BevelStlye() const { return m_bevelStyle; }
    void SetBevelStlye(TBevelStyle style);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int width);  // only values above 0
    int OffsetWidth() const { return m_offsetWidth; }
    void SetOffsetWidth(int width);
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool on);
    TColor HotColor() const { return m_hotColor; }
    void SetHotColor(TColor color);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    // Neither frame nor face: only the text is drawn.
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool on);
    TTextLayout Layout() const { return m_layout; }
    void SetLayout(TTextLayout layout);
    // "&" marks the accelerator character (shown underlined) when on.
    bool ShowAccelChar() const { return m_showAccelChar; }
    void SetShowAccelChar(bool on);
    // Where the text block is drawn; the disabled look adds a copy one pixel
    // right and down.
    QRect TextBlockRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The caption alone, in its colours.
    void DrawBevelText(QPainter& p);

private:
    int textFlags() const;
    QString measuredText() const;

    TColor m_shadowColor = clBtnShadow;
    TColor m_highlightColor = clBtnHighlight;
    TBevelStyle m_bevelStyle = bsLowered;
    int m_bevelWidth = 1;
    int m_offsetWidth = 0;
    bool m_hotTrack = false;
    TColor m_hotColor = 0xFF0000;
    TColor m_color = clBtnFace;
    bool m_transparent = false;
    TTextLayout m_layout = tlTop;
    bool m_showAccelChar = true;
    bool m_mouseInside = false;
};
