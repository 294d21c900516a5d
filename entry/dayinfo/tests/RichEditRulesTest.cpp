// The editor's rules: picture sizes, drops, indents and the wheel's zoom.
#include "RichEditRules.h"

#include <gtest/gtest.h>

namespace {

// One asked flag runs through a whole batch: after a yes the later big pictures shrink without a
// question, after a no the next big one asks again. The longer side becomes 800 and the other
// follows in proportion, so 600x1000 gives 480x800.
TEST(RichEditRules, ShrinksBigPicturesAsTheUserAnswers)
{
    struct Case {
        const char* name;
        QList<QSize> batch;
        QList<bool> answers;  // one per question asked
        QList<QSize> expected;
        int questions;
    } cases[] = {
        {"1200x900 yes", {{1200, 900}}, {true}, {{800, 600}}, 1},
        {"1200x900 no", {{1200, 900}}, {false}, {{1200, 900}}, 1},
        {"800x800 is not too big", {{800, 800}}, {}, {{800, 800}}, 0},
        {"801x801", {{801, 801}}, {true}, {{800, 800}}, 1},
        {"portrait 600x1000", {{600, 1000}}, {true}, {{480, 800}}, 1},
        {"1000x333 drops the fraction", {{1000, 333}}, {true}, {{800, 266}}, 1},
        {"three big after one yes", {{1200, 900}, {900, 1200}, {1000, 1000}}, {true}, {{800, 600}, {600, 800}, {800, 800}}, 1},
        {"no asks again at the next", {{1200, 900}, {1000, 1000}}, {false, true}, {{1200, 900}, {800, 800}}, 2},
    };
    for (const Case& c : cases) {
        bool asked = false;
        int questions = 0;
        for (qsizetype i = 0; i < c.batch.size(); ++i) {
            QImage img(c.batch[i], QImage::Format_ARGB32);
            img.fill(Qt::red);
            // The lambda counts the questions while it answers them. QList::value returns false
            // past the end of the list, so one question too many shows as a wrong count instead of
            // a bad index.
            ShrinkBitmap(img, asked, [&] { return c.answers.value(questions++); });
            EXPECT_EQ(img.size(), c.expected[i]) << c.name << " #" << i;
        }
        EXPECT_EQ(questions, c.questions) << c.name;
    }
}

TEST(RichEditRules, FitSizeAndIsLongerThan)
{
    // A side equal to the limit still fits, and a single longer side is enough to exceed it.
    EXPECT_FALSE(IsLongerThan(800, 800, 800));
    EXPECT_TRUE(IsLongerThan(800, 801, 10));
    EXPECT_EQ(FitSize(800, 1000, 333), QSize(800, 266));
    EXPECT_EQ(FitSize(800, 900, 900), QSize(800, 800));
}

// One name that is no picture refuses the whole drag, an empty list is refused as well, and the
// case of the extension does not matter.
TEST(RichEditRules, ADragDropsOnlyPictures)
{
    EXPECT_TRUE(DragOverImageFiles({"a.PNG", "b.jpeg", "c.bmp", "d.gif", "e.jpg"}, true));
    EXPECT_FALSE(DragOverImageFiles({"a.png", "notes.txt", "b.png"}, true));
    EXPECT_FALSE(DragOverImageFiles({"a.png"}, false));
    EXPECT_FALSE(DragOverImageFiles({}, true));
}

TEST(RichEditRules, IndentsOnTheRuler)
{
    // 30 points are 40 pixels; back from 40 pixels are 30 points.
    EXPECT_EQ(IndentToRulerX(30, false, 10, 610), 50);
    // With the flag set the indent is measured from the right edge: 610 - 40 = 570.
    EXPECT_EQ(IndentToRulerX(30, true, 10, 610), 570);
    EXPECT_EQ(IndentToRulerX(10, false, 0, 600), 13);  // 13.3 with the fraction dropped
    EXPECT_EQ(RulerXToIndent(50, false, 10, 610), 30);
    EXPECT_EQ(RulerXToIndent(570, true, 10, 610), 30);
    EXPECT_EQ(RulerXToIndent(15, false, 0, 600), 11);  // 11.25
    EXPECT_EQ(IndentBack(5), 0);
    EXPECT_EQ(IndentBack(25), 15);
    // A text width of 450 points: forward stops at it minus the right indent.
    EXPECT_EQ(IndentForward(0, 0, 0, 600), 10);
    // 600 pixels are 450 points, so 445 + 10 is cut to 450. With a right indent of 20 the stop is
    // 430, which cuts 425 + 10 below.
    EXPECT_EQ(IndentForward(445, 0, 0, 600), 450);
    EXPECT_EQ(IndentForward(400, 20, 0, 600), 410);
    EXPECT_EQ(IndentForward(425, 20, 0, 600), 430);
}

TEST(RichEditRules, CtrlWheelZoom)
{
    EXPECT_EQ(ZoomAfterWheel(100, 120), 220);
    // The zoom stays within its ends: a step down at 100 and a step up at 6300 change nothing.
    EXPECT_EQ(ZoomAfterWheel(100, -120), 100);
    EXPECT_EQ(ZoomAfterWheel(220, -120), 100);
    EXPECT_EQ(ZoomAfterWheel(6300, 120), 6300);
}

}  // namespace

TEST(RichEditRules, AddressesThatShowAsLinks)
{
    struct Case {
        const char16_t* text;
        // Start and length of each address. The wide space ends the www address after 14
        // characters, while a comma does not end one, so the mailto and ftp texts make a single
        // range of 24.
        QList<QPair<int, int>> ranges;
    } cases[] = {
        {u"see http://example.com/a?b=1 and", {{4, 24}}},
        {u"www.example.jp　次の行", {{0, 14}}},
        {u"mailto:x@y.jp,ftp://f.jp", {{0, 24}}},
        {u"HTTPS://X.JP and https://y.jp", {{0, 12}, {17, 12}}},
        {u"no address, http:/ broken", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(RichLinkRanges(QString::fromUtf16(c.text)), c.ranges) << QString::fromUtf16(c.text).toStdString();
    EXPECT_EQ(RichLinkTarget(QStringLiteral("www.example.jp")), QStringLiteral("http://www.example.jp"));
    EXPECT_EQ(RichLinkTarget(QStringLiteral("mailto:x@y.jp")), QStringLiteral("mailto:x@y.jp"));
}
