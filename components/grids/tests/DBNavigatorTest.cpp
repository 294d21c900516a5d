// The dataset navigator: which buttons a dataset's state enables, what a
// click does to the dataset, the delete question, the sizes of the buttons,
// the repeat of previous and next, the focus mark and the hints.
#include "DBNavigator.h"

#include "DataGridTestData.h"
#include "Prompt.h"

#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace zk::ds;

namespace {

// Turns a button set into a space-separated list in enum order, so a failed comparison shows
// button names instead of a bit mask. An empty set gives an empty string.
QString names(TButtonSet set)
{
    // Indexed by the numeric value of TNavigateBtn, so the order here must follow the enum; a
    // swapped pair would mislabel buttons in every comparison that uses names().
    static const char* const n[NavigateBtnCount] = {"first", "prior", "next", "last", "insert",
                                                    "delete", "edit", "post", "cancel", "refresh"};
    QStringList out;
    for (int i = 0; i < NavigateBtnCount; ++i)
        if (NavHas(set, TNavigateBtn(i))) out << QLatin1String(n[i]);
    return out.join(u' ');
}

// Each row feeds one dataset state to the rule function, without a widget or dataset. An empty
// dataset is at both ends, so all four moves drop out, and delete goes too for want of a record.
// Editing swaps edit for post and cancel but leaves the moves alone. Without canModify, refresh is
// off along with the changing buttons.
TEST(NavigatorRules, EnabledButtonsFollowTheDataSetsState)
{
    // The rows are filled by position, so the seven flags must stay in the order in which
    // TNavigatorInput declares them.
    struct Case {
        const char* name;
        TNavigatorInput in;
        const char* enabled;
    };
    // enabled, active, bof, eof, canModify, empty, editing
    const Case cases[] = {
        {"no dataset", {true, false, true, true, false, true, false}, ""},
        {"navigator disabled", {false, true, false, false, true, false, false}, ""},
        {"empty", {true, true, true, true, true, true, false}, "insert edit refresh"},
        {"at the first record", {true, true, true, false, true, false, false},
         "next last insert delete edit refresh"},
        {"in the middle", {true, true, false, false, true, false, false},
         "first prior next last insert delete edit refresh"},
        {"at the last record", {true, true, false, true, true, false, false},
         "first prior insert delete edit refresh"},
        {"editing", {true, true, false, false, true, false, true},
         "first prior next last insert delete post cancel refresh"},
        {"read only", {true, true, false, false, false, false, false}, "first prior next last"},
    };
    for (const Case& c : cases) EXPECT_EQ(names(NavigatorEnabledButtons(c.in)), QLatin1String(c.enabled)) << c.name;
}

// Unaligned, the width is cut to a multiple of the button count: 98 over 4 gives 24 each, 96 in
// all. Aligned, the full 98 is kept and the 2 spare pixels are spread: edges at 0, 24, 49, 73 and
// 98 give widths 24, 25, 24, 25. A button is at least 20 wide, so 50 over 4 grows to 80.
TEST(NavigatorRules, ButtonWidthsShareTheWidth)
{
    struct Case {
        int width, visible;
        bool aligned;
        int expectedWidth;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {100, 4, false, 100, {25, 25, 25, 25}},
        {98, 4, false, 96, {24, 24, 24, 24}},
        {98, 4, true, 98, {24, 25, 24, 25}},
        {50, 4, false, 80, {20, 20, 20, 20}},  // too narrow: widened
        {241, 10, false, 240, std::vector<int>(10, 24)},
        {10, 0, false, 20, {}},  // no button visible still counts as one
    };
    for (const Case& c : cases) {
        const QSize s = NavigatorMinSize({c.width, 25}, c.visible, c.aligned);
        EXPECT_EQ(s.width(), c.expectedWidth) << c.width;
        // Takes the corrected width from NavigatorMinSize, not the requested one, because the two
        // functions are meant to run in that order.
        EXPECT_EQ(NavigatorButtonWidths(s.width(), c.visible, c.aligned), c.widths) << c.width;
    }
    // A height of 5 is raised to the minimum of 18.
    EXPECT_EQ(NavigatorMinSize({100, 5}, 4, false).height(), 18);
}

// Gives each test a navigator on an open three-record dataset, with a scripted prompt in place of
// a real message box. Members are destroyed in reverse order, so the navigator goes before its
// source, the source before the dataset, and the scope before the prompt it refers to.
class NavigatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillJournal(ds, 3);
        source.SetDataSet(&ds);
        nav.SetDataSource(&source);
    }
    bool enabled(TNavigateBtn b) const { return nav.Buttons(b)->isEnabled(); }

    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TClientDataSet ds;
    TDataSource source;
    TMyDBNavigator nav;
};

// One dataset is carried through browse, edit, insert, emptied, read-only and closed, so each step
// starts from the state the previous one left; reordering steps changes the expected sets.
TEST_F(NavigatorTest, ButtonsFollowTheDataSetThroughItsStates)
{
    // Opened at the first record.
    EXPECT_EQ(names(nav.EnabledButtons()), QStringLiteral("next last insert delete edit refresh"));
    nav.BtnClick(nbNext);
    EXPECT_EQ(ds.RecNo(), 2);
    EXPECT_TRUE(enabled(nbFirst));
    nav.BtnClick(nbLast);
    EXPECT_EQ(ds.RecNo(), 3);
    EXPECT_FALSE(enabled(nbNext));
    EXPECT_FALSE(enabled(nbLast));
    EXPECT_TRUE(enabled(nbPrior));

    nav.BtnClick(nbEdit);
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    // The edit takes place on record 3, the last one, so next and last stay off while post and
    // cancel replace edit.
    EXPECT_EQ(names(nav.EnabledButtons()), QStringLiteral("first prior insert delete post cancel refresh"));
    ds.FieldByName(QStringLiteral("BIKOU")).SetAsString(QStringLiteral("変更"));
    nav.BtnClick(nbPost);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.ChangeCount(), 1);
    EXPECT_TRUE(enabled(nbEdit));

    nav.BtnClick(nbInsert);
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    EXPECT_TRUE(enabled(nbCancel));
    nav.BtnClick(nbCancel);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    // Cancelling drops the record begun by insert, so the count is three again.
    EXPECT_EQ(ds.RecordCount(), 3);

    // A move made elsewhere: the dataset settles its marks after telling
    // its views, and the navigator catches up once events have run.
    ds.First();
    QCoreApplication::processEvents();
    EXPECT_FALSE(enabled(nbFirst));
    EXPECT_FALSE(enabled(nbPrior));

    // Emptied: nothing to delete or move to.
    ds.EmptyDataSet();
    QCoreApplication::processEvents();
    EXPECT_EQ(names(nav.EnabledButtons()), QStringLiteral("insert edit refresh"));

    // Read only: only moving.
    ds.SetReadOnly(true);
    nav.UpdateButtons();
    // The dataset is still empty here, so there is nowhere to move, and read-only removes the
    // insert, edit and refresh that the empty state had left.
    EXPECT_EQ(names(nav.EnabledButtons()), QString());

    // Closed, or the navigator disabled: nothing.
    ds.SetReadOnly(false);
    nav.UpdateButtons();
    nav.setEnabled(false);
    EXPECT_EQ(nav.EnabledButtons(), 0);
    nav.setEnabled(true);
    EXPECT_NE(nav.EnabledButtons(), 0);
    ds.Close();
    EXPECT_EQ(nav.EnabledButtons(), 0);
}

// Destroys first the dataset and then the source while the navigator is still attached. Each part
// checks for enabled buttons beforehand, so the later zero is due to the destruction and not to a
// navigator that was already blank.
TEST_F(NavigatorTest, AFreedDataSetOrSourceDisablesEveryButton)
{
    {
        TClientDataSet temp;
        FillJournal(temp, 2);
        source.SetDataSet(&temp);
        EXPECT_NE(nav.EnabledButtons(), 0);
    }
    EXPECT_EQ(source.DataSet(), nullptr);
    EXPECT_EQ(nav.EnabledButtons(), 0);
    nav.BtnClick(nbNext);  // nothing to move, nothing to crash on

    auto own = std::make_unique<TDataSource>(&ds);
    nav.SetDataSource(own.get());
    EXPECT_NE(nav.EnabledButtons(), 0);
    own.reset();
    EXPECT_EQ(nav.DataSource(), nullptr);
    EXPECT_EQ(nav.EnabledButtons(), 0);
    for (int i = 0; i < NavigateBtnCount; ++i) EXPECT_FALSE(nav.Buttons(TNavigateBtn(i))->isEnabled());
}

// Three delete clicks take the count from 3 to 3, 2 and 1: refused, accepted, then unasked.
// BeforeAction and OnClick both fire even for the refused one.
TEST_F(NavigatorTest, DeleteAsksFirstAndOnClickFiresWhateverTheAnswer)
{
    QList<TNavigateBtn> before, clicked;
    nav.BeforeAction = [&](TMyDBNavigator&, TNavigateBtn b) { before << b; };
    nav.OnClick = [&](TMyDBNavigator&, TNavigateBtn b) { clicked << b; };

    prompt.answers = {zk::MsgButton::Cancel};
    nav.Buttons(nbDelete)->Click();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("レコードを削除してもよいですか？")});
    EXPECT_EQ(ds.RecordCount(), 3);
    EXPECT_EQ(clicked, QList<TNavigateBtn>{nbDelete});

    prompt.answers = {zk::MsgButton::OK};
    nav.Buttons(nbDelete)->Click();
    EXPECT_EQ(ds.RecordCount(), 2);

    nav.SetConfirmDelete(false);
    nav.Buttons(nbDelete)->Click();
    EXPECT_EQ(ds.RecordCount(), 1);
    // The prompt's log grows over the whole test; staying at two shows that the third delete asked
    // nothing.
    EXPECT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(before.size(), 3);

    // Without a source the click does nothing to any dataset but is reported.
    nav.SetDataSource(nullptr);
    clicked.clear();
    before.clear();
    nav.BtnClick(nbFirst);
    EXPECT_EQ(clicked, QList<TNavigateBtn>{nbFirst});
    EXPECT_TRUE(before.isEmpty());
}

// Posting with a required field empty fails. The error reaches the user through the prompt, under
// the field's label 備考 instead of its name BIKOU, and the edit stays open so the value can be
// corrected.
TEST_F(NavigatorTest, AFailedClickIsShownNotThrownIntoTheEventLoop)
{
    ds.FieldByName(QStringLiteral("BIKOU")).SetRequired(true);
    nav.Buttons(nbEdit)->Click();
    ds.FieldByName(QStringLiteral("BIKOU")).Clear();
    nav.Buttons(nbPost)->Click();
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].contains(QStringLiteral("備考")));
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_TRUE(enabled(nbPost));  // still editing: post and cancel stay
}

// Pressing only starts the timer; the first move comes when it expires. TimerExpired is called
// directly, so the test need not wait 400 ms. Record numbers go 1 on press, 2 on expiry, 3 on
// release.
TEST_F(NavigatorTest, HoldingNextRepeatsAfter400MsThenEvery100Ms)
{
    nav.show();
    TNavButton* next = nav.Buttons(nbNext);
    EXPECT_EQ(next->NavStyle(), TNavButtonStyle(nsAllowTimer));
    // Only the button styled nsAllowTimer repeats; last has no style bits.
    EXPECT_EQ(nav.Buttons(nbLast)->NavStyle(), TNavButtonStyle(0));
    QTest::mousePress(next, Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_NE(next->RepeatTimer(), nullptr);
    EXPECT_TRUE(next->RepeatTimer()->isActive());
    EXPECT_EQ(next->RepeatTimer()->interval(), 400);
    EXPECT_EQ(ds.RecNo(), 1);
    next->TimerExpired();
    EXPECT_EQ(next->RepeatTimer()->interval(), 100);
    EXPECT_EQ(ds.RecNo(), 2);
    QTest::mouseRelease(next, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(next->RepeatTimer()->isActive());
    EXPECT_EQ(ds.RecNo(), 3);  // the release is a click of its own
    EXPECT_EQ(nav.FocusedButton(), nbNext);  // the press moved the mark
}

TEST_F(NavigatorTest, LayoutOfTheVisibleButtons)
{
    nav.show();
    EXPECT_EQ(nav.size(), QSize(240, 25));  // 241 cut to ten whole buttons
    nav.SetVisibleButtons(NavMoveButtons);
    nav.resize(98, 25);
    EXPECT_EQ(nav.width(), 96);
    EXPECT_EQ(nav.ButtonWidth(), 24);
    EXPECT_FALSE(nav.Buttons(nbInsert)->isVisible());
    nav.SetAligned(true);
    // The earlier resize was cut to 96, so 98 has to be requested again now that aligned mode can
    // keep it.
    nav.resize(98, 25);
    QList<int> widths, xs;
    for (TNavigateBtn b : {nbFirst, nbPrior, nbNext, nbLast}) {
        widths << nav.Buttons(b)->width();
        xs << nav.Buttons(b)->x();
    }
    EXPECT_EQ(widths, (QList<int>{24, 25, 24, 25}));
    EXPECT_EQ(xs, (QList<int>{0, 24, 49, 73}));
    // A hidden button is parked at or beyond the right edge, clear of the visible ones.
    EXPECT_GE(nav.Buttons(nbInsert)->x(), nav.width());
}

TEST_F(NavigatorTest, KeysMoveTheMarkAmongVisibleButtonsAndSpaceClicks)
{
    nav.SetVisibleButtons(NavBit(nbFirst) | NavBit(nbNext) | NavBit(nbLast));
    QTest::keyClick(&nav, Qt::Key_Left);
    EXPECT_EQ(nav.FocusedButton(), nbFirst);  // stops at the first
    QTest::keyClick(&nav, Qt::Key_Right);
    EXPECT_EQ(nav.FocusedButton(), nbNext);  // skips the hidden prior
    QTest::keyClick(&nav, Qt::Key_Space);
    EXPECT_EQ(ds.RecNo(), 2);
    QTest::keyClick(&nav, Qt::Key_Right);
    QTest::keyClick(&nav, Qt::Key_Right);
    EXPECT_EQ(nav.FocusedButton(), nbLast);
    QTest::keyClick(&nav, Qt::Key_Space);
    EXPECT_EQ(ds.RecNo(), 3);
    QTest::keyClick(&nav, Qt::Key_Space);  // last is now disabled: no click
    EXPECT_EQ(ds.RecNo(), 3);
}

// Hint lines match buttons by position. A blank line, or a button past the end of the list, keeps
// its default: with two lines given, first is blank and next has none, so only prior changes.
TEST_F(NavigatorTest, HintsAreTheDefaultsUnlessALineReplacesThem)
{
    EXPECT_EQ(nav.Buttons(nbFirst)->toolTip(), QStringLiteral("最初のレコード"));
    EXPECT_EQ(nav.Buttons(nbRefresh)->toolTip(), QStringLiteral("データ更新"));
    nav.SetHints(NavigatorDefaultHints());
    // A list equal to the defaults is held as no custom hints at all.
    EXPECT_TRUE(nav.Hints().isEmpty());
    nav.SetHints({QString(), QStringLiteral("戻る")});
    EXPECT_EQ(nav.Buttons(nbFirst)->toolTip(), QStringLiteral("最初のレコード"));
    EXPECT_EQ(nav.Buttons(nbPrior)->toolTip(), QStringLiteral("戻る"));
    EXPECT_EQ(nav.Buttons(nbNext)->toolTip(), QStringLiteral("次のレコード"));
    EXPECT_EQ(NavigatorGlyphName(nbPost), QStringLiteral("MYDBN_POST"));
    EXPECT_EQ(nav.Buttons(nbPost)->NumGlyphs(), 2);
}

}  // namespace
