// What the expense screen's table shows: its row captions whole.
#include "TypingFixture.h"

using namespace zk::typing;

namespace {

class TableTyping : public TypingWindow {
protected:
    TFrameDeru* openFood()
    {
        commonOption("SelectorAutoPupup", false);
        open();
        if (HasFatalFailure()) return nullptr;
        TFrameDeru* s = expense();
        if (!s) return nullptr;
        EXPECT_TRUE(clickCell(*s, today, kFood));
        return s;
    }
};

// Every row caption of the table fits the category column (an amount too
// wide for its cell is drawn as a mark: MoneyGridText in the grids' tests).
TEST_F(TableTyping, TheRowCaptionsAreShownWhole)
{
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    TExpandCurrencyGrid& h = *s->Hyou()->Hyou();
    QFont bold = h.font();
    bold.setBold(true);
    const QFontMetrics fm(bold);
    for (const char* caption : {"支出出金合計", "教養、娯楽", "保険、年金費", "使途不明金", "水道、光熱費"}) {
        const QString t = QString::fromUtf8(caption);
        int row = -1;
        for (int r = 0; r < h.RowCount() && row < 0; ++r)
            if (h.GetTextData(0, r) == t) row = r;
        if (row < 0) continue;  // not a row of this book
        int indent = 0;
        if (row >= h.FixedRows())
            if (const auto n = h.RowNode(row))
                indent = h.GetNodeIndent(n.get(), h.HasImages() ? h.Images().first().width() * 3 / 2 : 0);
        EXPECT_LE(indent + fm.horizontalAdvance(t), h.ColWidths(0) - 2) << caption;
    }
    shoot(QStringLiteral("typing-whole-numbers.png"));
}

// The month's last day chosen, then the window narrowed step by step down
// to the smallest it takes: the chosen day's column stays whole in sight.
TEST_F(TableTyping, TheChosenDayStaysInSightAsTheWindowNarrows)
{
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    TFrameMonthHyou& t = *s->Hyou();
    TExpandCurrencyGrid& g = *t.Hyou();
    const QDate last = t.EndDate();
    ASSERT_TRUE(clickCell(*s, last, kFood));
    const int col = t.DayCol(last);
    const auto whole = [&] {
        const QRect r = g.CellRect(col, 0);
        return !r.isEmpty() && r.width() >= g.ColWidths(col) && r.right() < g.viewport()->width();
    };
    ASSERT_TRUE(whole()) << "the chosen day is shown when chosen";
    window->showNormal();
    const QSize wide = window->size();
    const int narrowest = std::max(window->minimumSizeHint().width(), window->minimumWidth());
    for (int w : {(wide.width() + narrowest) / 2, narrowest}) {
        window->resize(std::max(w, narrowest), wide.height());
        zk::test::SpinUntil([&] { return window->width() <= std::max(w, narrowest) + 1; }, 2000);
        wait(150);
        EXPECT_TRUE(whole()) << "window " << window->width() << " px: the chosen day's column is at "
                             << g.CellRect(col, 0).x() << " in a table of " << g.viewport()->width() << " px";
        EXPECT_EQ(s->Mod().NormalDate(), last) << "the choice stays";
    }
    shoot(QStringLiteral("typing-narrow-window-day.png"));
}

}  // namespace
