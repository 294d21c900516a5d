// The memo pad on a book: the first memo, renaming, deleting, the memo
// shown last, a failed save and a memo deleted by another program.
#include "DiaryBookFixture.h"

#include "BarHelpRoutines.h"

#include "FormMemoRandum.h"
#include "FrameRichEditor.h"
#include "RtfReader.h"
#include "TestSupport.h"

#include <QDir>
#include <QPointer>
#include <QTabBar>

using namespace zk::diarytest;

namespace {

class FormMemoRandumTest : public DiaryBookFixture {
protected:
    void SetUp() override
    {
        DiaryBookFixture::SetUp();
        // The remembered memo number outlives a single pad, so it is reset here; otherwise a
        // number left by an earlier test could decide which tab opens.
        LastMemoNo() = 0;
    }
    void TearDown() override
    {
        // The pad may already have deleted itself on closing. The QPointer is null then, and
        // deleting null does nothing. It goes before the base class takes down the book it uses.
        delete pad.data();
        DiaryBookFixture::TearDown();
    }
    // Replaces any pad still open with a new one on the same book and returns a reference to it.
    // That reference is valid until the pad closes, since closing deletes the pad, so a test that
    // reopens must use the new one.
    TFormMemoRandum& Open()
    {
        delete pad.data();
        pad = new TFormMemoRandum(dm, nullptr);
        pad->resize(640, 420);
        pad->show();
        zk::test::Spin(10);
        return *pad;
    }
    // Setting the text from code is not user input, so the modified flag is set by hand
    // afterwards; without it there might be nothing to save.
    void Type(const QString& text)
    {
        pad->FrRichEdit()->Editor()->setPlainText(text);
        pad->FrRichEdit()->SetModified(true);
    }
    // Counts rows marked as deleted too, as there is no condition on DELETED.
    int Rows() { return value(QStringLiteral("SELECT COUNT(*) FROM MEMORANDUM")).toInt(); }
    void Answer(const QString& text)
    {
        // Replaces the input box with a fixed reply, as if the user had entered the text and
        // confirmed it. The text is captured by value because the pad calls this after Answer has
        // returned.
        pad->OnInputText = [text](const QString&, const QString&, const QString&) { return std::optional<QString>(text); };
    }
    QPointer<TFormMemoRandum> pad;
};

TEST_F(FormMemoRandumTest, AnEmptyBookGetsOneNewMemoWrittenOnlyWhenSaved)
{
    TFormMemoRandum& m = Open();
    ASSERT_EQ(m.TabCtrl()->count(), 1);
    // Each tab carries its memo's number as tab data; the default title is made from the same
    // number.
    const int no = m.TabCtrl()->tabData(0).toInt();
    EXPECT_GT(no, 0);
    EXPECT_EQ(m.TabCtrl()->tabText(0), QStringLiteral("メモ%1").arg(no));
    // The memo exists in the pad alone at this point; the row appears with the first successful
    // save.
    EXPECT_EQ(Rows(), 0);
    Type(QStringLiteral("買い物"));
    ASSERT_TRUE(m.SaveMemo());
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(value(QStringLiteral("SELECT UPDATEUSER FROM MEMORANDUM")), QVariant(QStringLiteral("tester")));
    EXPECT_TRUE(m.StatusText().startsWith(QStringLiteral("最終更新日時　")));
}

// The help cursor over the pad, its editor or its tabs opens the pad's topic.
TEST_F(FormMemoRandumTest, HelpOverThePadIsThePadsTopic)
{
    TFormMemoRandum& m = Open();
    // Takes the centre of each widget and maps it to the pad's coordinates, which is what the
    // lookup expects. The casts give the list one common element type.
    for (QWidget* w : {static_cast<QWidget*>(m.FrRichEdit()->Editor()), static_cast<QWidget*>(m.TabCtrl())})
        EXPECT_EQ(HelpContextAtPoint(&m, w->mapTo(&m, w->rect().center())), 10115) << w->metaObject()->className();
}

TEST_F(FormMemoRandumTest, RenamingRefusesBlanksKeepsSurroundingBlanksAndTakesTwentyCharacters)
{
    TFormMemoRandum& m = Open();
    // The last entry has 21 characters and loses the final one. The blanks around the second name
    // are kept, while a name made of blanks alone is refused.
    struct Case {
        const char* entered;
        const char* stored;  // null: refused
    } cases[] = {{"   ", nullptr}, {" 家計 ", " 家計 "}, {"一二三四五六七八九十一二三四五六七八九十超", "一二三四五六七八九十一二三四五六七八九十"}};
    for (const Case& c : cases) {
        prompt.asked.clear();
        Answer(QString::fromUtf8(c.entered));
        const QString before = m.TabCtrl()->tabText(0);
        m.ActRenameExecute();
        if (!c.stored) {
            EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("名称を空にしないでください。")});
            EXPECT_EQ(m.TabCtrl()->tabText(0), before);
            continue;
        }
        EXPECT_EQ(m.TabCtrl()->tabText(0), QString::fromUtf8(c.stored));
        ASSERT_TRUE(m.SaveMemo());
        // No condition is needed: the first accepted name inserts the row and the next one updates
        // it, so the table holds a single memo.
        EXPECT_EQ(value(QStringLiteral("SELECT TITLE FROM MEMORANDUM")), QVariant(QString::fromUtf8(c.stored)));
    }
}

TEST_F(FormMemoRandumTest, DeletingTheOnlyMemoMakesANewOne)
{
    TFormMemoRandum& m = Open();
    Type(QStringLiteral("消す"));
    ASSERT_TRUE(m.SaveMemo());
    const int first = m.TabCtrl()->tabData(0).toInt();
    prompt.answers = {zk::MsgButton::Yes};
    m.ActDeleteExecute();
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("メモ%1 を削除してよろしいですか？").arg(first));
    // Deleting marks the row and leaves it in the table. The memo must have been saved first for
    // there to be a row to mark.
    EXPECT_EQ(value(QStringLiteral("SELECT DELETED FROM MEMORANDUM WHERE DATANO = :N"), {{"N", first}}), QVariant(true));
    ASSERT_EQ(m.TabCtrl()->count(), 1);
    // The replacement gets a number of its own and does not reuse that of the deleted memo.
    EXPECT_NE(m.TabCtrl()->tabData(0).toInt(), first);
    EXPECT_TRUE(m.FrRichEdit()->PlainText().isEmpty());
}

TEST_F(FormMemoRandumTest, ReopenedThePadShowsTheMemoShownLastWithTwoTabs)
{
    TFormMemoRandum& m = Open();
    Type(QStringLiteral("一つ目"));
    // Adding a memo while the first has unsaved text must not lose that text; going back to tab 0
    // below proves it was kept.
    m.ActAddExecute();
    ASSERT_EQ(m.TabCtrl()->count(), 2);
    Type(QStringLiteral("二つ目"));
    ASSERT_TRUE(m.SelectTab(0));
    EXPECT_EQ(m.FrRichEdit()->PlainText(), QStringLiteral("一つ目"));
    ASSERT_TRUE(m.SelectTab(1));
    EXPECT_EQ(m.FrRichEdit()->PlainText(), QStringLiteral("二つ目"));
    pad->grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("diary-memo-pad.png")));
    pad->close();
    // Lets pending events run, so that the closed pad is really deleted before the pointer is
    // checked.
    zk::test::Spin(10);
    EXPECT_TRUE(pad.isNull());
    TFormMemoRandum& again = Open();
    ASSERT_EQ(again.TabCtrl()->count(), 2);
    EXPECT_EQ(again.TabCtrl()->currentIndex(), 1);
    EXPECT_EQ(again.FrRichEdit()->PlainText(), QStringLiteral("二つ目"));
}

TEST_F(FormMemoRandumTest, AFailedSaveHoldsTheTabAndTheCloseAsks)
{
    TFormMemoRandum& m = Open();
    Type(QStringLiteral("一つ目"));
    m.ActAddExecute();
    // The second memo is saved before the trigger exists. It then has a row, so the next save is
    // an update, the one operation the trigger refuses.
    ASSERT_TRUE(m.SaveMemo());
    sql(QStringLiteral("CREATE TRIGGER T_DIARYTEST_REFUSE FOR MEMORANDUM BEFORE UPDATE AS BEGIN EXCEPTION E_UPDATE; END"));
    Type(QStringLiteral("保存できない"));
    prompt.asked.clear();
    // Leaving a tab saves it first. As that save fails, the switch is refused and the second tab
    // stays current with its text.
    EXPECT_FALSE(m.SelectTab(0));
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(m.TabCtrl()->currentIndex(), 1);
    // Again: no new message, still refused.
    EXPECT_FALSE(m.SaveMemo());
    EXPECT_FALSE(m.SelectTab(0));
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_FALSE(m.Act(QStringLiteral("ActAdd"))->isEnabled());
    EXPECT_EQ(m.FrRichEdit()->PlainText(), QStringLiteral("保存できない"));
    // Closing asks; No keeps the window.
    prompt.answers = {zk::MsgButton::No};
    pad->close();
    // The pointer is tested before the call because a pad that had closed would have left it null.
    EXPECT_TRUE(pad && pad->isVisible());
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("終了していいですか？"));
    prompt.answers = {zk::MsgButton::Yes};
    pad->close();
    zk::test::Spin(10);
    EXPECT_TRUE(pad.isNull());
}

TEST_F(FormMemoRandumTest, AMemoDeletedElsewhereShowsTheConflictAndIsReadOnly)
{
    TFormMemoRandum& m = Open();
    Type(QStringLiteral("一つ目"));
    m.ActAddExecute();
    Type(QStringLiteral("二つ目"));
    ASSERT_TRUE(m.SaveMemo());
    // Marks the first memo as deleted directly in the table, behind the pad's back, while the
    // second tab is showing.
    sql(QStringLiteral("UPDATE MEMORANDUM SET DELETED = True WHERE DATANO = :N"), {{"N", m.TabCtrl()->tabData(0).toInt()}});
    prompt.asked.clear();
    // The switch itself succeeds, since the second memo has nothing left to save. The conflict is
    // found when the first memo is opened.
    ASSERT_TRUE(m.SelectTab(0));
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked.first().startsWith(QStringLiteral("レコードが見つからないか")));
    EXPECT_TRUE(m.FrRichEdit()->ReadOnly());
    EXPECT_FALSE(m.Act(QStringLiteral("ActRename"))->isEnabled());
    // Nothing is pending: the user moves on.
    EXPECT_TRUE(m.SelectTab(1));
    EXPECT_EQ(m.FrRichEdit()->PlainText(), QStringLiteral("二つ目"));
}

}  // namespace
