#pragma once
// The state rules of the program's push buttons, apart from any painting:
// press and release, groups of buttons of which one stays down, and the hot
// mark. TMySpeedButton and its descendants own one TSpeedButtonCore and
// forward their mouse events to it.
#include <QPoint>
#include <QRect>
#include <QSize>

#include <functional>

// Where the glyph sits relative to the caption.
enum TButtonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };

// bsDown: held down by the mouse; bsExclusive: stays down as the pressed
// member of a group.
enum TButtonState { bsUp, bsDisabled, bsDown, bsExclusive };

// How many images a glyph bitmap holds side by side: 1 to 4, in the order
// up, disabled, down, exclusive.
using TNumGlyphs = int;

// Whether the buttons use the style's native faces ("themes active") or their
// own painted look. Process wide; on by default.
bool ThemesActive();
void SetThemesActive(bool active);

// A release or move counts as inside when 0 <= x < width and 0 <= y <= height:
// the bottom edge belongs to the button, the right edge does not.
bool IsInsideButton(QPoint pos, QSize client);

class TSpeedButtonCore {
public:
    // Hooks the widget supplies: paint later, paint now, and deliver a
    // group-member-pressed notice (GroupMemberPressed) to every button of the
    // same parent. UncheckAction runs when another member pushes this one up.
    std::function<void()> Invalidate;
    std::function<void()> Repaint;
    std::function<void(const TSpeedButtonCore& sender)> NotifyGroup;
    std::function<void()> UncheckAction;

    int GroupIndex() const { return m_groupIndex; }
    // On change: stores and notifies the group (which then shares AllowAllUp).
    void SetGroupIndex(int value);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value);
    bool Down() const { return m_down; }
    // A button of no group never stays down; a down button of a group whose
    // AllowAllUp is false cannot be set up (another member must go down).
    void SetDown(bool value);

    TButtonState State() const { return m_state; }
    void SetState(TButtonState state) { m_state = state; }
    bool Dragging() const { return m_dragging; }
    bool MouseInControl() const { return m_mouseInControl; }
    void SetMouseInControl(bool hot) { m_mouseInControl = hot; }
    bool Flat() const { return m_flat; }
    void SetFlat(bool flat) { m_flat = flat; }
    bool Enabled() const { return m_enabled; }
    // Stores the enabled flag and settles the state as a paint would.
    void SetEnabled(bool enabled);

    // The left button went down on the button.
    void MouseDown();
    // A move while the left button is held (nothing otherwise).
    void MouseMove(QPoint pos, QSize client);
    // The left button was released; true when the release clicks (it was
    // dragging and the release is inside).
    bool MouseUp(QPoint pos, QSize client);
    // Another button of the parent went down, or changed its group or AllowAllUp.
    void GroupMemberPressed(const TSpeedButtonCore& sender);
    // What every paint starts with: a disabled button is bsDisabled and stops
    // dragging; an enabled one leaves bsDisabled for bsExclusive (down and
    // grouped) or bsUp.
    void SyncEnabledState();

    // Hot tracking of the plain button. Entering marks it hot when it is flat,
    // not hot yet, enabled and no mouse button is held elsewhere, or always
    // when `themed`; leaving clears the mark when it is flat, hot, enabled and
    // not being dragged, or always when `themed`. True when the mark was
    // (re)set and the button wants painting.
    bool MouseEnter(bool themed, bool captureHeld);
    bool MouseLeave(bool themed);
    // Hot tracking of the shape and frame buttons in their painted look:
    // entering marks the button hot when it is not hot yet, enabled,
    // hotTrack is on, it is not down and no mouse button is held elsewhere;
    // leaving clears the mark unless a drag is under way.
    bool EnterHotTrack(bool hotTrack, bool captureHeld);
    bool LeaveHotTrack();

    // The state shows the button pressed (bsDown or bsExclusive).
    bool ShowsPressed() const { return m_state == bsDown || m_state == bsExclusive; }

private:
    void notifyGroup();
    void invalidate() const { if (Invalidate) Invalidate(); }
    void repaint() const { if (Repaint) Repaint(); }

    int m_groupIndex = 0;
    bool m_allowAllUp = false;
    bool m_down = false;
    bool m_dragging = false;
    bool m_mouseInControl = false;
    bool m_flat = false;
    bool m_enabled = true;
    TButtonState m_state = bsUp;
};

// Where the class library's speed-button layout places glyph and caption in
// `client` (before any press offset): a margin of -1 centres glyph and
// caption as a block, a negative spacing spreads the free space evenly,
// right-to-left reading swaps blGlyphLeft and blGlyphRight. With no glyph or
// no caption the spacing is 0.
struct TButtonPlacement {
    QPoint glyphPos;
    QRect textBounds;
};
TButtonPlacement CalcButtonLayout(const QRect& client, QSize glyphSize, QSize textSize, TButtonLayout layout,
                                  int margin, int spacing, bool rightToLeft);
