#pragma once
// The program's windowless push button: caption and optional glyph, groups
// of buttons of which one stays down, hot tracking, an optional action.
// The base of the shape and frame buttons, of the month calendar's month
// buttons and of the spin buttons.
//
// Two looks: the style's native face (when ThemesActive(); the descendants
// also need UseXPStyle) and a painted look in Color / DownColor with a
// one-pixel 3-D frame. Colours are TColor values (0x00BBGGRR, system colours
// allowed).
#include "ButtonCore.h"
#include "ButtonGlyph.h"
#include "ColorUtils.h"

#include <QFont>
#include <QPointer>
#include <QWidget>

class QAction;
class QShortcut;

class TMySpeedButton : public QWidget {
    Q_OBJECT
public:
    explicit TMySpeedButton(QWidget* parent = nullptr);
    ~TMySpeedButton() override;

    QString Caption() const { return m_caption; }
    void SetCaption(const QString& caption);

    int GroupIndex() const { return m_core.GroupIndex(); }
    void SetGroupIndex(int value) { m_core.SetGroupIndex(value); }
    bool AllowAllUp() const { return m_core.AllowAllUp(); }
    void SetAllowAllUp(bool value) { m_core.SetAllowAllUp(value); }
    bool Down() const { return m_core.Down(); }
    void SetDown(bool value);
    TButtonState State() const { return m_core.State(); }
    bool MouseInControl() const { return m_core.MouseInControl(); }
    bool Dragging() const { return m_core.Dragging(); }

    bool Flat() const { return m_core.Flat(); }
    void SetFlat(bool flat);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout layout);
    int Margin() const { return m_margin; }
    void SetMargin(int margin);  // values below -1 are ignored
    int Spacing() const { return m_spacing; }
    void SetSpacing(int spacing);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool transparent);

    QPixmap Glyph() const { return m_glyph.Glyph(); }
    void SetGlyph(const QPixmap& glyph);
    TNumGlyphs NumGlyphs() const { return m_glyph.NumGlyphs(); }
    void SetNumGlyphs(TNumGlyphs value);  // above 4 becomes 4
    const TButtonGlyph& ButtonGlyph() const { return m_glyph; }

    // Face of an up button in the painted look (default clWindow).
    virtual TColor Color() const { return m_color; }
    virtual void SetColor(TColor color);
    TColor DownColor() const { return m_downColor; }
    void SetDownColor(TColor color);
    TColor FontColor() const { return m_fontColor; }
    void SetFontColor(TColor color);
    // The caption's font while the button is down (used by the descendants);
    // follows the font while that comes from the parent.
    QFont DownFont() const { return m_downFont; }
    void SetDownFont(const QFont& font);
    TColor DownFontColor() const { return m_downFontColor; }
    void SetDownFontColor(TColor color);
    int CaptionOffX() const { return m_captionOffX; }
    void SetCaptionOffX(int value);
    int CaptionOffY() const { return m_captionOffY; }
    void SetCaptionOffY(int value);
    int LineWidth() const { return m_lineWidth; }
    void SetLineWidth(int value);
    bool UseXPStyle() const { return m_useXPStyle; }
    void SetUseXPStyle(bool value);

    // Binds the button to an action: caption, enabled and visible follow it,
    // a click triggers it, its icon serves as glyph while the button has none,
    // and for a grouped button with AllowAllUp a checkable action's checked
    // state and Down follow each other.
    QAction* Action() const { return m_action; }
    void SetAction(QAction* action);

    // Fires clicked() (or triggers the action).
    virtual void Click();
    // Width := caption width + 12.
    void DoAutoSize();

    // Hot tracking, run after mouseEntered() / mouseLeft() were emitted.
    virtual void DoMouseEnter();
    virtual void DoMouseLeave();
    // Settles the hot mark of a flat, enabled button against the cursor.
    void CheckMouseInControl();

    QSize sizeHint() const override;

    TSpeedButtonCore& Core() { return m_core; }

signals:
    void clicked();
    void doubleClicked();
    void mouseEntered();
    void mouseLeft();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

    // The whole paint: the common start, then the themed or painted look.
    virtual void Paint(QPainter& p);
    // Whether this button paints with the style's native faces now.
    virtual bool UsesThemedLook() const { return ThemesActive(); }
    // The native face (push button, or tool-bar button when flat) in the
    // state disabled, pressed, hot or normal, then glyph and caption; a
    // pressed face moves the glyph by (1, 0).
    void PaintThemed(QPainter& p, const QFont& font, const QColor& textColor, bool isDefault);
    // The painted look of the plain button.
    void PaintPainted(QPainter& p);
    // A mouse button is held somewhere (the capture is taken).
    static bool CaptureHeld();
    // The cursor is over this button and no other widget covers it.
    bool CursorOver() const;

    TSpeedButtonCore m_core;

private:
    void updateShortcut();
    void actionChanged();

    QString m_caption;
    TButtonGlyph m_glyph;
    TButtonLayout m_layout = blGlyphLeft;
    int m_margin = -1;
    int m_spacing = 4;
    bool m_transparent = true;
    TColor m_color = clWindow;
    TColor m_downColor = 0xBFFFBF;
    TColor m_fontColor = clWindowText;
    QFont m_downFont;
    TColor m_downFontColor = clWindowText;
    int m_captionOffX = 0;
    int m_captionOffY = 0;
    int m_lineWidth = 1;
    bool m_useXPStyle = true;
    QPointer<QAction> m_action;
    QShortcut* m_shortcut = nullptr;
};
