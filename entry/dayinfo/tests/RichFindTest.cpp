// Find and replace on a page: hits from the selection in both directions,
// whole words and case, no wrap-around, replacing one and every hit.
#include "RichFind.h"

#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace zk::dayinfo;

namespace {

// "Apple" 0, "apple" 6, "pineapple" 12 (its "apple" at 16); the second
// paragraph starts at 22: "りんご" 22, "APPLE" 26, "りんご" 32.
const QString kPage = QStringLiteral("Apple apple pineapple\nりんご APPLE りんご");

// Each case selects selStart to selEnd and searches from there. Going down, the search begins
// behind the selection, so with 0 to 5 selected the hit at 0 is passed and 6 is found; going up it
// begins before the selection, so from 26 to 31 the hit is 16. An equal start and end give a bare
// cursor, from which a hit at that very position counts.
TEST(RichFind, FindsFromTheSelection)
{
    QTextDocument doc;
    doc.setPlainText(kPage);
    struct Case {
        const char* name;
        int selStart, selEnd;
        const char16_t* text;
        bool wholeWord, matchCase, down;
        int hit;  // start of the hit, -1 for none
    } cases[] = {
        {"found, case ignored", 0, 0, u"apple", false, false, true, 0},
        {"the selected hit is passed", 0, 5, u"apple", false, false, true, 6},
        {"case", 0, 0, u"apple", false, true, true, 6},
        {"case, upper", 0, 0, u"APPLE", false, true, true, 26},
        {"inside a word", 12, 12, u"apple", false, false, true, 16},
        {"whole word skips it", 12, 12, u"apple", true, false, true, 26},
        {"Japanese into the next paragraph", 26, 26, u"りんご", false, false, true, 32},
        {"up from the selection", 26, 31, u"apple", false, false, false, 16},
        {"up, whole word and case", 26, 31, u"apple", true, true, false, 6},
        {"not found", 0, 0, u"banana", false, false, true, -1},
        {"no wrap at the end", 31, 31, u"apple", false, false, true, -1},
        {"no wrap at the start", 0, 5, u"apple", false, false, false, -1},
        {"an empty text", 0, 0, u"", false, false, true, -1},
    };
    for (const Case& c : cases) {
        QTextCursor sel(&doc);
        sel.setPosition(c.selStart);
        sel.setPosition(c.selEnd, QTextCursor::KeepAnchor);
        TRichFindOptions o;
        o.WholeWord = c.wholeWord;
        o.MatchCase = c.matchCase;
        o.Down = c.down;
        const QTextCursor hit = RichFindNext(doc, sel, QString::fromUtf16(c.text), o);
        // A null cursor means no hit and is mapped to the -1 of the table.
        EXPECT_EQ(hit.isNull() ? -1 : hit.selectionStart(), c.hit) << c.name;
        if (!hit.isNull()) EXPECT_EQ(hit.selectedText().size(), QString::fromUtf16(c.text).size()) << c.name;
    }
}

// Walks one replace command through the page: a selection that is no hit is left alone and only
// the next hit is selected, a selection that is a hit is replaced first. The returned cursor feeds
// the next call, as repeated clicks would.
TEST(RichFind, ReplacesTheSelectedHitThenSelectsTheNext)
{
    QTextDocument doc;
    doc.setPlainText(kPage);
    QTextCursor sel(&doc);
    sel.setPosition(0);
    sel.setPosition(5, QTextCursor::KeepAnchor);
    bool replaced = false;
    TRichFindOptions caseOn;
    caseOn.MatchCase = true;
    // "Apple" is no hit of "apple" with case: nothing replaced, the next one selected.
    QTextCursor next = RichReplace(doc, sel, QStringLiteral("apple"), QStringLiteral("pear"), caseOn, replaced);
    EXPECT_FALSE(replaced);
    EXPECT_EQ(next.selectionStart(), 6);
    EXPECT_TRUE(doc.toPlainText().startsWith(QStringLiteral("Apple apple")));
    next = RichReplace(doc, next, QStringLiteral("apple"), QStringLiteral("pear"), caseOn, replaced);
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(doc.toPlainText().startsWith(QStringLiteral("Apple pear pineapple")));
    // "Apple pear " takes 11 characters and "pine" 4 more, so the next "apple" now starts at 15
    // instead of 16.
    EXPECT_EQ(next.selectionStart(), 15);
    next = RichReplace(doc, next, QStringLiteral("apple"), QStringLiteral("pear"), caseOn, replaced);
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(next.isNull());  // "APPLE" is no hit with case
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("Apple pear pinepear\nりんご APPLE りんご"));
}

// Replacing "a" by "aa" in "aaa" must count 3 and give six letters: the search has to go on behind
// the inserted text, or it would find its own replacement again and not end.
TEST(RichFind, ReplacesEveryHitAsOneUndoStep)
{
    struct Case {
        const char* name;
        const char16_t* page;
        const char16_t* text;
        const char16_t* with;
        bool wholeWord, matchCase;
        int count;
        const char16_t* after;
    } cases[] = {
        {"all", u"Apple apple pineapple\nりんご APPLE りんご", u"apple", u"X", false, false, 4, u"X X pineX\nりんご X りんご"},
        {"case", u"Apple apple pineapple", u"apple", u"X", false, true, 2, u"Apple X pineX"},
        {"whole words", u"Apple apple pineapple", u"apple", u"X", true, false, 2, u"X X pineapple"},
        {"Japanese", u"りんご APPLE りんご", u"りんご", u"林檎", false, false, 2, u"林檎 APPLE 林檎"},
        {"the replacement holds the text", u"aaa", u"a", u"aa", false, false, 3, u"aaaaaa"},
        {"to nothing", u"a-b-c", u"-", u"", false, false, 2, u"abc"},
        {"none", u"Apple", u"pear", u"X", false, false, 0, u"Apple"},
    };
    for (const Case& c : cases) {
        QTextDocument doc;
        doc.setPlainText(QString::fromUtf16(c.page));
        TRichFindOptions o;
        o.WholeWord = c.wholeWord;
        o.MatchCase = c.matchCase;
        EXPECT_EQ(RichReplaceAll(doc, QString::fromUtf16(c.text), QString::fromUtf16(c.with), o), c.count) << c.name;
        EXPECT_EQ(doc.toPlainText(), QString::fromUtf16(c.after)) << c.name;
        if (c.count > 0) {
            // setPlainText clears the undo history, so the replacement is all there is to undo,
            // and a single undo has to bring the whole page back even after four hits.
            doc.undo();
            EXPECT_EQ(doc.toPlainText(), QString::fromUtf16(c.page)) << c.name << ": one undo";
        }
    }
}

// The red bold word stands between two plain runs, so a replacement that took the format of its
// surroundings would show here.
TEST(RichFind, AReplacementKeepsTheFormatOfTheText)
{
    QTextDocument doc;
    QTextCursor c(&doc);
    c.insertText(QStringLiteral("今日は"));
    QTextCharFormat red;
    red.setForeground(Qt::red);
    red.setFontWeight(QFont::Bold);
    c.insertText(QStringLiteral("晴れ"), red);
    c.insertText(QStringLiteral("でした"), QTextCharFormat());
    EXPECT_EQ(RichReplaceAll(doc, QStringLiteral("晴れ"), QStringLiteral("雨"), {}), 1);
    const QTextCursor hit = doc.find(QStringLiteral("雨"));
    // The lines below read the hit, so the test stops here if there is none.
    ASSERT_FALSE(hit.isNull());
    // The found cursor stands at the end of its selection, and charFormat describes the character
    // before the cursor, which is the replaced text itself.
    EXPECT_EQ(hit.charFormat().fontWeight(), QFont::Bold);
    EXPECT_EQ(hit.charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(RichNotFoundMessage(QStringLiteral("晴れ")), QStringLiteral("\"晴れ\" は見つかりません。"));
}

}  // namespace
