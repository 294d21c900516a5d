/*
 * Checks the button state logic, its hover rules and the placing of glyph and caption without
 * creating a widget. The state test is a table: each row gets a fresh Group of three cores, run
 * feeds the row's steps to them one by one, and then state, Down and click count of each core are
 * compared. Group does the widget's part, passing a press on to the members and counting clicks
 * and unchecks. The hover tests call the core directly, checking both the returned repaint request
 * and the mark, and the layout test compares computed positions.
 */
#include "ButtonCore.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Three buttons of one parent, wired as the widget wires them.
struct Group {
    std::array<TSpeedButtonCore, 3> b;
    std::array<int, 3> clicks{};
    std::array<int, 3> unchecked{};
    Group()
    {
        for (std::size_t i = 0; i < b.size(); ++i) {
            // The sender is told as well, so GroupMemberPressed sees its own press. The lambdas
            // hold this, so a Group must not be copied or moved once built.
            b[i].NotifyGroup = [this](const TSpeedButtonCore& sender) {
                for (TSpeedButtonCore& other : b) other.GroupMemberPressed(sender);
            };
            b[i].UncheckAction = [this, i] { ++unchecked[i]; };
        }
    }
};

// Points inside have x from 0 to 19 and y from 0 to 10: the rows below count the bottom edge as
// inside, the right edge not.
constexpr QSize Client(20, 10);

enum class Op { Press, Move, Release, SetDown, SetAllowAllUp, Disable, Enable };
// The default position lies inside Client, so a Release without coordinates is a release over the
// button. SetDown rows fill x and y with 0 only to reach flag.
struct Step {
    int button;
    Op op;
    int x = 5, y = 5;  // Move / Release position
    bool flag = false;  // SetDown / SetAllowAllUp value
};

struct StateCase {
    const char* name;
    std::array<int, 3> groups;
    bool allowAllUp;
    std::vector<Step> steps;
    std::array<TButtonState, 3> states;
    std::array<bool, 3> downs;
    std::array<int, 3> clicks;
};

// Applies one step. A click is counted only when MouseUp returns true, which it does for a release
// that completes a click; the other calls show their effect in State() and Down().
void run(Group& g, const Step& s)
{
    TSpeedButtonCore& b = g.b[std::size_t(s.button)];
    switch (s.op) {
    case Op::Press: b.MouseDown(); break;
    case Op::Move: b.MouseMove({s.x, s.y}, Client); break;
    case Op::Release:
        if (b.MouseUp({s.x, s.y}, Client)) ++g.clicks[std::size_t(s.button)];
        break;
    case Op::SetDown: b.SetDown(s.flag); break;
    case Op::SetAllowAllUp: b.SetAllowAllUp(s.flag); break;
    case Op::Disable: b.SetEnabled(false); break;
    case Op::Enable: b.SetEnabled(true); break;
    }
}

constexpr std::array<int, 3> NoGroup{0, 0, 0};
constexpr std::array<int, 3> OneGroup{1, 1, 1};
constexpr TButtonState U = bsUp, D = bsDown, X = bsExclusive, Dis = bsDisabled;

TEST(SpeedButtonState, PressReleaseGroupsAndEnabling)
{
    // For example, with one group a press and release on 0 leave it bsExclusive. The press and
    // release on 1 then give 1 that state and send 0 back to bsUp, so Down ends as {0, 1, 0} with
    // clicks {1, 1, 0}. Without AllowAllUp a second click on a down button still counts, giving 2
    // clicks, though the state stays.
    const StateCase cases[] = {
        {"press shows bsDown", NoGroup, false, {{0, Op::Press}}, {D, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"click of an ungrouped button", NoGroup, false, {{0, Op::Press}, {0, Op::Release}}, {U, U, U}, {0, 0, 0}, {1, 0, 0}},
        {"moving out while held shows up", NoGroup, false, {{0, Op::Press}, {0, Op::Move, 25, 5}}, {U, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"moving back in shows down again", NoGroup, false,
         {{0, Op::Press}, {0, Op::Move, 25, 5}, {0, Op::Move, 19, 10}}, {D, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"release on the bottom edge is inside", NoGroup, false, {{0, Op::Press}, {0, Op::Release, 5, 10}}, {U, U, U}, {0, 0, 0}, {1, 0, 0}},
        {"release on the right edge is outside", NoGroup, false, {{0, Op::Press}, {0, Op::Release, 20, 5}}, {U, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"release above the top edge is outside", NoGroup, false, {{0, Op::Press}, {0, Op::Release, 5, -1}}, {U, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"release at the left edge is inside", NoGroup, false, {{0, Op::Press}, {0, Op::Release, 0, 0}}, {U, U, U}, {0, 0, 0}, {1, 0, 0}},
        {"Down on an ungrouped button stays up", NoGroup, false, {{0, Op::SetDown, 0, 0, true}}, {U, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"release without a press does nothing", NoGroup, false, {{0, Op::Release}}, {U, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"grouped click stays down", OneGroup, false, {{0, Op::Press}, {0, Op::Release}}, {X, U, U}, {1, 0, 0}, {1, 0, 0}},
        {"pressing another member releases the first", OneGroup, false,
         {{0, Op::Press}, {0, Op::Release}, {1, Op::Press}, {1, Op::Release}}, {U, X, U}, {0, 1, 0}, {1, 1, 0}},
        {"a down member cannot be clicked up without AllowAllUp", OneGroup, false,
         {{0, Op::Press}, {0, Op::Release}, {0, Op::Press}, {0, Op::Release}}, {X, U, U}, {1, 0, 0}, {2, 0, 0}},
        {"nor set up", OneGroup, false, {{0, Op::SetDown, 0, 0, true}, {0, Op::SetDown, 0, 0, false}}, {X, U, U}, {1, 0, 0}, {0, 0, 0}},
        {"AllowAllUp lets a click release it", OneGroup, true,
         {{0, Op::Press}, {0, Op::Release}, {0, Op::Press}, {0, Op::Release}}, {U, U, U}, {0, 0, 0}, {2, 0, 0}},
        {"AllowAllUp lets Down be cleared", OneGroup, true, {{0, Op::SetDown, 0, 0, true}, {0, Op::SetDown, 0, 0, false}}, {U, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"setting Down on another member", OneGroup, false,
         {{0, Op::SetDown, 0, 0, true}, {2, Op::SetDown, 0, 0, true}}, {U, U, X}, {0, 0, 1}, {0, 0, 0}},
        {"a down member stays exclusive while dragged out", OneGroup, false,
         {{0, Op::SetDown, 0, 0, true}, {0, Op::Press}, {0, Op::Move, 30, 5}}, {X, U, U}, {1, 0, 0}, {0, 0, 0}},
        {"grouped release outside returns to exclusive", OneGroup, false,
         {{0, Op::SetDown, 0, 0, true}, {0, Op::Press}, {0, Op::Release, 30, 5}}, {X, U, U}, {1, 0, 0}, {0, 0, 0}},
        {"grouped up member released outside stays up", OneGroup, false,
         {{1, Op::Press}, {1, Op::Release, 20, 5}}, {U, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"other groups are not touched", {1, 1, 2}, false,
         {{2, Op::SetDown, 0, 0, true}, {0, Op::SetDown, 0, 0, true}}, {X, U, X}, {1, 0, 1}, {0, 0, 0}},
        {"disabled shows bsDisabled", NoGroup, false, {{0, Op::Disable}}, {Dis, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"a disabled button does not press", NoGroup, false, {{0, Op::Disable}, {0, Op::Press}, {0, Op::Release}}, {Dis, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"disabling ends a drag", NoGroup, false, {{0, Op::Press}, {0, Op::Disable}, {0, Op::Enable}, {0, Op::Release}}, {U, U, U}, {0, 0, 0}, {0, 0, 0}},
        {"enabled again: a down grouped button is exclusive", OneGroup, false,
         {{0, Op::SetDown, 0, 0, true}, {0, Op::Disable}, {0, Op::Enable}}, {X, U, U}, {1, 0, 0}, {0, 0, 0}},
        {"enabled again: an ungrouped button is up", NoGroup, false, {{0, Op::Disable}, {0, Op::Enable}}, {U, U, U}, {0, 0, 0}, {0, 0, 0}},
    };
    for (const StateCase& c : cases) {
        Group g;
        // Indexes come before AllowAllUp, because that setting spreads by group: given to button
        // 0, it reaches the others only once they share its index.
        for (std::size_t i = 0; i < 3; ++i) g.b[i].SetGroupIndex(c.groups[i]);
        if (c.allowAllUp) g.b[0].SetAllowAllUp(true);
        for (const Step& s : c.steps) run(g, s);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(g.b[i].State(), c.states[i]) << c.name << ", button " << i;
            EXPECT_EQ(g.b[i].Down(), c.downs[i]) << c.name << ", button " << i;
            EXPECT_EQ(g.clicks[i], c.clicks[i]) << c.name << ", button " << i;
        }
    }
}

// AllowAllUp belongs to the group as a whole: set through member 1 it shows on all three, and
// cleared through member 2 it is gone from all.
TEST(SpeedButtonState, GroupSharesAllowAllUpAndUnchecksThePushedMember)
{
    Group g;
    for (TSpeedButtonCore& b : g.b) b.SetGroupIndex(1);
    g.b[1].SetAllowAllUp(true);
    for (const TSpeedButtonCore& b : g.b) EXPECT_TRUE(b.AllowAllUp());
    g.b[2].SetAllowAllUp(false);
    for (const TSpeedButtonCore& b : g.b) EXPECT_FALSE(b.AllowAllUp());

    // Pushing 1 down releases 0, whose UncheckAction runs once. Core 1 gets no call for its own
    // press and core 2 none because it was already up.
    g.b[0].SetDown(true);
    g.b[1].SetDown(true);
    EXPECT_EQ(g.unchecked, (std::array<int, 3>{1, 0, 0}));
}

// MouseEnter returns whether to repaint and sets the mark separately; the disabled themed row is
// where the two differ, with false returned but the mark set.
TEST(SpeedButtonState, HotMark)
{
    struct Case {
        const char* name;
        bool flat, enabled, themed, captureHeld;
        bool enterRepaints, hotAfterEnter;
    };
    const Case cases[] = {
        {"flat button gets hot", true, true, false, false, true, true},
        {"non-flat painted button never gets hot", false, true, false, false, false, false},
        {"themed buttons always get hot", false, true, true, false, true, true},
        {"not while another button holds the mouse", true, true, false, true, false, false},
        {"a disabled flat button is not hot", true, false, false, false, false, false},
        {"a disabled themed button is marked but not repainted", false, false, true, false, false, true},
    };
    for (const Case& c : cases) {
        TSpeedButtonCore b;
        b.SetFlat(c.flat);
        b.SetEnabled(c.enabled);
        EXPECT_EQ(b.MouseEnter(c.themed, c.captureHeld), c.enterRepaints) << c.name;
        EXPECT_EQ(b.MouseInControl(), c.hotAfterEnter) << c.name;
        b.MouseLeave(c.themed);
        EXPECT_FALSE(b.MouseInControl()) << c.name << ": leaving clears the mark";
    }

    TSpeedButtonCore dragged;
    dragged.SetFlat(true);
    dragged.MouseEnter(false, false);
    dragged.MouseDown();
    EXPECT_FALSE(dragged.MouseLeave(false));  // held by the left button: stays hot
    EXPECT_TRUE(dragged.MouseInControl());
}

// The first argument is the widget's HotTrack setting, the second whether the mouse is captured.
// Both methods return true only when the mark changes, so callers can repaint on true alone.
TEST(SpeedButtonState, HotTrackOfShapeAndFrameButtons)
{
    TSpeedButtonCore b;  // not flat: the painted shape buttons track anyway
    EXPECT_FALSE(b.EnterHotTrack(false, false));
    EXPECT_TRUE(b.EnterHotTrack(true, false));
    EXPECT_FALSE(b.EnterHotTrack(true, false));  // already hot
    EXPECT_TRUE(b.LeaveHotTrack());
    EXPECT_FALSE(b.MouseInControl());

    // The group index has to come first; without a group SetDown(true) would leave the core up and
    // the hover would be accepted.
    TSpeedButtonCore down;
    down.SetGroupIndex(1);
    down.SetDown(true);
    EXPECT_FALSE(down.EnterHotTrack(true, false));  // a down button does not light up
    TSpeedButtonCore held;
    EXPECT_FALSE(held.EnterHotTrack(true, true));
    held.EnterHotTrack(true, false);
    held.MouseDown();
    EXPECT_FALSE(held.LeaveHotTrack());  // a drag keeps the mark
}

TEST(ButtonLayout, PlacesGlyphAndCaption)
{
    struct Case {
        const char* name;
        QSize glyph, text;
        TButtonLayout layout;
        int margin, spacing;
        bool rtl;
        QPoint glyphPos, textPos;
    };
    const QSize g(16, 16), t(40, 14);
    // The client is 100 x 30, and -1 means worked out from the free space. First row: 16 + 4 + 40
    // = 60 wide, so the margin is (100 - 60) / 2 = 20, glyph at 20, text at 20 + 16 + 4 = 40. With
    // both at -1 the free 44 pixels give three gaps of 14: glyph at 14, text at 14 + 16 + 14 = 44.
    // With margin 5 the text is centred in the 79 pixels right of the glyph: 21 + 19 = 40.
    const Case cases[] = {
        {"centred block, glyph left", g, t, blGlyphLeft, -1, 4, false, {20, 7}, {40, 8}},
        {"centred block, glyph right", g, t, blGlyphRight, -1, 4, false, {64, 7}, {20, 8}},
        {"right-to-left swaps left and right", g, t, blGlyphLeft, -1, 4, true, {64, 7}, {20, 8}},
        {"negative spacing spreads the space", g, t, blGlyphLeft, -1, -1, false, {14, 7}, {44, 8}},
        {"fixed margin, spread spacing", g, t, blGlyphLeft, 5, -1, false, {5, 7}, {40, 8}},
        {"glyph on top", g, t, blGlyphTop, 2, 1, false, {42, 2}, {30, 19}},
        {"glyph at the bottom", g, t, blGlyphBottom, 0, 0, false, {42, 14}, {30, 0}},
        {"no glyph: no spacing", {0, 0}, t, blGlyphLeft, -1, 4, false, {30, 15}, {30, 8}},
    };
    for (const Case& c : cases) {
        const TButtonPlacement p = CalcButtonLayout(QRect(0, 0, 100, 30), c.glyph, c.text, c.layout, c.margin, c.spacing, c.rtl);
        EXPECT_EQ(p.glyphPos, c.glyphPos) << c.name;
        EXPECT_EQ(p.textBounds.topLeft(), c.textPos) << c.name;
        EXPECT_EQ(p.textBounds.size(), c.text) << c.name;
    }
    // The client's origin carries over.
    EXPECT_EQ(CalcButtonLayout(QRect(3, 4, 100, 30), g, t, blGlyphLeft, -1, 4, false).glyphPos, QPoint(23, 11));
}

}  // namespace
