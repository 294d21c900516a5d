/*
 * Tracks press, group and hot state as plain fields and asks for painting through hooks, so the
 * rules run without a widget. A press sets m_dragging, moves adjust the visible state while it is
 * set, and the release clears it and decides about the click. Changes that concern a group leave
 * through notifyGroup and come back to the other buttons as GroupMemberPressed. The layout
 * function at the end is independent of that state and works from sizes alone.
 */
#include "ButtonCore.h"

#include <atomic>

namespace {
std::atomic<bool> themesActive{true};
}

bool ThemesActive() { return themesActive.load(); }
void SetThemesActive(bool active) { themesActive.store(active); }

bool IsInsideButton(QPoint pos, QSize client)
{
    // For a 20 x 10 client, (19, 10) is inside and (20, 5) is not.
    return pos.x() >= 0 && pos.x() < client.width() && pos.y() >= 0 && pos.y() <= client.height();
}

void TSpeedButtonCore::SetGroupIndex(int value)
{
    if (value == m_groupIndex) return;
    // Stored before the notice goes out, because receivers compare the sender's index with their
    // own: the members of the new group react, those of the old one do not.
    m_groupIndex = value;
    notifyGroup();
}

void TSpeedButtonCore::SetAllowAllUp(bool value)
{
    if (value == m_allowAllUp) return;
    m_allowAllUp = value;
    notifyGroup();
}

void TSpeedButtonCore::SetDown(bool value)
{
    if (m_groupIndex == 0) value = false;
    if (value == m_down) return;
    // Without this, code or a click could leave a group that needs one pressed button with none.
    // The button goes up through GroupMemberPressed instead, which bypasses this setter.
    if (m_down && !value && !m_allowAllUp) return;
    m_down = value;
    if (value) {
        // After a mouse press the state is usually bsDown already and MouseUp repaints by itself;
        // the request here serves a button set down from the up state.
        if (m_state == bsUp) invalidate();
        m_state = bsExclusive;
        // m_down must be set by now, since the other members go up only when the sender is down.
        notifyGroup();
    } else {
        m_state = bsUp;
        repaint();
    }
}

void TSpeedButtonCore::SetEnabled(bool enabled)
{
    m_enabled = enabled;
    SyncEnabledState();
}

void TSpeedButtonCore::MouseDown()
{
    if (!m_enabled) return;
    if (!m_down) {
        m_state = bsDown;
        invalidate();
    }
    // Also set for a button that is already down: it keeps its look, but the release must still be
    // able to toggle it.
    m_dragging = true;
}

void TSpeedButtonCore::MouseMove(QPoint pos, QSize client)
{
    if (!m_dragging) return;
    const TButtonState next = m_down ? bsExclusive : IsInsideButton(pos, client) ? bsDown : bsUp;
    // Moves that do not cross the edge cause no painting.
    if (next == m_state) return;
    m_state = next;
    invalidate();
}

bool TSpeedButtonCore::MouseUp(QPoint pos, QSize client)
{
    if (!m_dragging) return false;
    m_dragging = false;
    const bool inside = IsInsideButton(pos, client);
    if (m_groupIndex == 0) {
        m_state = bsUp;
        m_mouseInControl = false;
        if (inside) invalidate();
    } else if (inside) {
        // In a group without AllowAllUp, clicking the down button asks for up, SetDown refuses,
        // and the button stays down; the release still counts as a click. When the button does go
        // up, SetDown has already repainted, so the next line covers only the down case.
        SetDown(!m_down);
        if (m_down) repaint();
    } else {
        // Outside: back to how it was before the press, even when no move
        // reported the pointer leaving.
        m_state = m_down ? bsExclusive : bsUp;
        repaint();
    }
    return inside;
}

void TSpeedButtonCore::GroupMemberPressed(const TSpeedButtonCore& sender)
{
    // The notice goes to every button of the parent, the sender included, so each one filters for
    // itself.
    if (&sender == this || sender.m_groupIndex != m_groupIndex) return;
    if (sender.m_down && m_down) {
        // Written directly: SetDown(false) would refuse while AllowAllUp is false. Both fields
        // change before UncheckAction, so the hook sees the button up.
        m_down = false;
        m_state = bsUp;
        if (UncheckAction) UncheckAction();
        invalidate();
    }
    m_allowAllUp = sender.m_allowAllUp;
}

void TSpeedButtonCore::SyncEnabledState()
{
    if (!m_enabled) {
        m_state = bsDisabled;
        // A button disabled in mid-press drops the drag, so the later release returns false and
        // does not click.
        m_dragging = false;
    } else if (m_state == bsDisabled) {
        m_state = m_down && m_groupIndex != 0 ? bsExclusive : bsUp;
    }
}

bool TSpeedButtonCore::MouseEnter(bool themed, bool captureHeld)
{
    if (!themed && !(m_flat && !m_mouseInControl && m_enabled && !captureHeld)) return false;
    m_mouseInControl = true;
    // With `themed` a disabled button gets the mark too, but reports that no painting is wanted.
    return m_enabled;
}

bool TSpeedButtonCore::MouseLeave(bool themed)
{
    if (!themed && !(m_flat && m_mouseInControl && m_enabled && !m_dragging)) return false;
    m_mouseInControl = false;
    return m_enabled;
}

bool TSpeedButtonCore::EnterHotTrack(bool hotTrack, bool captureHeld)
{
    if (m_mouseInControl || !m_enabled || !hotTrack || m_down || captureHeld) return false;
    m_mouseInControl = true;
    return true;
}

bool TSpeedButtonCore::LeaveHotTrack()
{
    if (m_dragging) return false;
    m_mouseInControl = false;
    return true;
}

void TSpeedButtonCore::notifyGroup()
{
    if (m_groupIndex != 0 && NotifyGroup) NotifyGroup(*this);
}

TButtonPlacement CalcButtonLayout(const QRect& client, QSize glyphSize, QSize textSize, TButtonLayout layout,
                                  int margin, int spacing, bool rightToLeft)
{
    if (rightToLeft) {
        if (layout == blGlyphLeft) layout = blGlyphRight;
        else if (layout == blGlyphRight) layout = blGlyphLeft;
    }
    const QSize clientSize = client.size();
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    QPoint glyphPos, textPos;
    if (horizontal) {
        // The + 1 puts an odd spare pixel in front: 15 in 20 leaves 5, giving 3 above and 2 below.
        glyphPos.setY((clientSize.height() - glyphSize.height() + 1) / 2);
        textPos.setY((clientSize.height() - textSize.height() + 1) / 2);
    } else {
        glyphPos.setX((clientSize.width() - glyphSize.width() + 1) / 2);
        textPos.setX((clientSize.width() - textSize.width() + 1) / 2);
    }
    // This also cancels a negative spacing, so a lone glyph or caption with margin -1 is centred
    // below instead of being placed at a third of the free space.
    if (textSize.width() == 0 || glyphSize.width() == 0) spacing = 0;

    // Lengths along the axis of the layout.
    const int clientLen = horizontal ? clientSize.width() : clientSize.height();
    const int glyphLen = horizontal ? glyphSize.width() : glyphSize.height();
    const int textLen = horizontal ? textSize.width() : textSize.height();
    // Take length 100, glyph 16, text 40. Spacing 4 gives margin (100 - 60 + 1) / 2 = 20, with the
    // text at 40. Spacing -1 gives 44 / 3 = 14 for both margin and gap. With a fixed margin of 10,
    // a negative spacing becomes (100 - 26 - 40) / 2 = 17, the same as the space left behind the
    // text.
    if (margin == -1) {
        if (spacing < 0) {
            margin = (clientLen - (glyphLen + textLen)) / 3;
            spacing = margin;
        } else {
            margin = (clientLen - (glyphLen + spacing + textLen) + 1) / 2;
        }
    } else if (spacing < 0) {
        spacing = (clientLen - (margin + glyphLen) - textLen) / 2;
    }

    switch (layout) {
    case blGlyphLeft:
        glyphPos.setX(margin);
        textPos.setX(glyphPos.x() + glyphSize.width() + spacing);
        break;
    case blGlyphRight:
        glyphPos.setX(clientSize.width() - margin - glyphSize.width());
        textPos.setX(glyphPos.x() - spacing - textSize.width());
        break;
    case blGlyphTop:
        glyphPos.setY(margin);
        textPos.setY(glyphPos.y() + glyphSize.height() + spacing);
        break;
    case blGlyphBottom:
        glyphPos.setY(clientSize.height() - margin - glyphSize.height());
        textPos.setY(glyphPos.y() - spacing - textSize.height());
        break;
    }
    // Everything above is relative to a client at (0, 0); the real origin is added once here.
    return {glyphPos + client.topLeft(), QRect(textPos + client.topLeft(), textSize)};
}
