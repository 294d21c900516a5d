#include "GridScrollBar.h"
#include "StringGrid.h"

#include "GridTestSupport.h"

#include <QImage>
#include <QPixmap>
#include <gtest/gtest.h>

namespace {

// The bar as Qt paints it and as the grid paints it at rest, pixel for pixel:
// shorter than a band, one band, just over one and many, with the slider's
// ends across band edges.
TEST(GridScrollBar, PaintsTheSamePixelsAsQtsOwnBar)
{
    struct Case {
        int height, maximum, value;
    };
    for (const Case c : {Case{60, 10, 0}, Case{95, 10, 5}, Case{96, 10, 5}, Case{400, 40, 0}, Case{400, 40, 17},
                         Case{777, 100, 100}, Case{777, 3, 1}, Case{1180, 30, 12}}) {
        SCOPED_TRACE(testing::Message() << c.height << " " << c.maximum << " " << c.value);
        QScrollBar plain(Qt::Vertical);
        TGridScrollBar banded(Qt::Vertical);
        for (QScrollBar* bar : {&plain, static_cast<QScrollBar*>(&banded)}) {
            bar->setRange(0, c.maximum);
            bar->setPageStep(20);
            bar->setValue(c.value);
            bar->resize(16, c.height);
        }
        const QImage expected = plain.grab().toImage();
        const QImage got = banded.grab().toImage();
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
}

TEST(GridScrollBar, AGridsVerticalBarIsTheBandedOne)
{
    TStringGrid grid;
    EXPECT_NE(qobject_cast<TGridScrollBar*>(grid.verticalScrollBar()), nullptr);
}

}  // namespace
