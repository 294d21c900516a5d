#pragma once
// Two painted buttons of the dialogs: TShapeBtn, a shape lying on a shadow of
// the same shape that the face moves onto when pressed (calculator keys,
// record buttons of the list dialogs), and TFrameBtn, a flat face in a
// bevelled frame (OK / Cancel, tab-like groups of buttons).
//
// Both can be lit from outside through ILigthOnOff: the calculator lights the
// key button of a key pressed on the keyboard and puts it out on key up.
#include "MySpeedButton.h"

class ILigthOnOff {
public:
    virtual ~ILigthOnOff() = default;
    virtual void LightON() = 0;
    virtual void LightOFF() = 0;
};

// How a pressed TShapeBtn moves: dsDown puts the face onto the shadow, which
// stays where the face was; dsFlat leaves the shadow under the moved face.
enum TDownStyle { dsFlat, dsDown };

enum TShapeType { stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle };

// Where DrawShape puts a shape: the box from (Left, Top) to (Right, Bottom),
// right and bottom exclusive as the outline is drawn, and the width and
// height of the corner ellipse of the rounded kinds.
struct TShapeGeometry {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Corner = 0;
};
// The shape of a button of `size` at offset a: x = y = a + LineWidth div 2 +
// Stroke div 2; w = width − LineWidth − Stroke, h likewise (one less each
// with LineWidth 0); the square kinds centre a square of the smaller side;
// the rectangle kinds reach one pixel further right; the corner is
// smaller side / RoundR rounded half to even.
TShapeGeometry ShapeGeometry(TShapeType shape, QSize size, int lineWidth, int stroke, int a, double roundR);

class TShapeBtn : public TMySpeedButton, public ILigthOnOff {
    Q_OBJECT
public:
    explicit TShapeBtn(QWidget* parent = nullptr);

    double RoundR() const { return m_roundR; }
    void SetRoundR(double value);  // below 1 becomes 1
    TColor ShadowCornerColor() const { return m_shadowCornerColor; }
    void SetShadowCornerColor(TColor color);
    TColor ShadowWallColor() const { return m_shadowWallColor; }
    void SetShadowWallColor(TColor color);
    TShapeType Shape() const { return m_shape; }
    void SetShape(TShapeType shape);
    TColor UpEdgeColor() const { return m_upEdgeColor; }
    void SetUpEdgeColor(TColor color);
    TColor DownEdgeColor() const { return m_downEdgeColor; }
    void SetDownEdgeColor(TColor color);
    int Stroke() const { return m_stroke; }
    void SetStroke(int value);
    TDownStyle DownStyle() const { return m_downStyle; }
    void SetDownStyle(TDownStyle style);
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool value) { m_hotTrack = value; }
    TColor HotColor() const { return m_hotColor; }
    void SetHotColor(TColor color);
    // The default-button mark of the themed face.
    bool IsDefault() const { return m_isDefault; }
    void SetIsDefault(bool value);

    // Shows the button pressed (and Down for a grouped one) and paints at
    // once; nothing when it already shows bsDown. No click.
    void LightON() override;
    // Shows it up again and paints at once; nothing when it is bsUp.
    void LightOFF() override;
    void StyleChanged(QObject* sender);

    void DoMouseEnter() override;
    void DoMouseLeave() override;

protected:
    void Paint(QPainter& p) override;
    bool UsesThemedLook() const override { return UseXPStyle() && ThemesActive(); }

private:
    void drawShape(QPainter& p, int a, const QColor& outline, const QColor& fill);
    void drawCaption(QPainter& p, int a);
    bool pressed() const { return State() == bsDown || Down(); }

    double m_roundR = 1.5;
    TColor m_shadowCornerColor = clBlack;
    TColor m_shadowWallColor = clGray;
    TShapeType m_shape = stRectangle;
    TColor m_upEdgeColor = 0xE6E6E6;
    TColor m_downEdgeColor = 0xBFFFBF;
    int m_stroke = 1;
    TDownStyle m_downStyle = dsDown;
    bool m_hotTrack = true;
    TColor m_hotColor = 0xFF0000;
    bool m_isDefault = false;
};

class TFrameBtn : public TMySpeedButton, public ILigthOnOff {
    Q_OBJECT
public:
    explicit TFrameBtn(QWidget* parent = nullptr);

    TColor ShadowColor() const { return m_shadowColor; }
    void SetShadowColor(TColor color);
    TColor HighlightColor() const { return m_highlightColor; }
    void SetHighlightColor(TColor color);
    int BevelWidth() const { return m_bevelWidth; }
    void SetBevelWidth(int value);  // only values above 0
    // Stored only; the drawing does not use it.
    int OffsetWidth() const { return m_offsetWidth; }
    void SetOffsetWidth(int value);
    bool HotTrack() const { return m_hotTrack; }
    void SetHotTrack(bool value);
    TColor HotColor() const { return m_hotColor; }
    void SetHotColor(TColor color);
    // The face follows the parent's colour until a colour is set.
    bool ParentColor() const { return m_parentColor; }
    void SetParentColor(bool value);
    TColor Color() const override;
    // Setting a colour ends ParentColor.
    void SetColor(TColor color) override;

    void LightON() override {}
    void LightOFF() override {}

    void DoMouseEnter() override;
    void DoMouseLeave() override;

protected:
    void Paint(QPainter& p) override;
    bool UsesThemedLook() const override { return UseXPStyle() && ThemesActive(); }
    // The caption only (painted look).
    void DrawText(QPainter& p);

private:
    bool pressed() const { return State() == bsDown || Down(); }

    TColor m_shadowColor = clBtnShadow;
    TColor m_highlightColor = clBtnHighlight;
    int m_bevelWidth = 1;
    int m_offsetWidth = 0;
    bool m_hotTrack = true;
    TColor m_hotColor = 0xFF0000;
    bool m_parentColor = true;
};
