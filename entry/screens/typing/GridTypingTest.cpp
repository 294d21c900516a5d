// The line grid of the expense screen as a user types into it: the first
// key of an empty day, a key on a cell that holds a text, a click on the
// empty list, a click on a line of a reopened receipt, an amount wider than
// its column.
#include "TypingFixture.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSplitter>
#include <QWheelEvent>

using namespace zk::typing;

namespace {

class GridTyping : public TypingWindow {
protected:
    // The expense screen on today's food cell, the assistant not popping up
    // by itself, so that only the grid takes the keys.
    TFrameDeru* openFood()
    {
        open();
        if (HasFatalFailure()) return nullptr;
        TFrameDeru* s = expense();
        if (!s) return nullptr;
        EXPECT_TRUE(clickCell(*s, today, kFood));
        return s;
    }
    QString lineText(TFrameDeru& s, int row, const char* field)
    {
        TMyDBGrid& g = s.Meisai()->Grid();
        return g.model()->index(row, g.ModelColumn(columnOf(g, field))).data().toString();
    }
};

TEST_F(GridTyping, AClickOnTheEmptyListStartsALine)
{
    commonOption("SelectorAutoPupup", false);
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    TMyDBGrid& g = s->Meisai()->Grid();
    ASSERT_TRUE(s->Meisai()->EmptyTextShown()) << "the day has no lines yet";

    // The focus is in the grid already: entering it started a line, and
    // Escape took that line back, so the grid asks for a click again.
    g.setFocus();
    wait(100);
    press(Qt::Key_Escape);
    ASSERT_TRUE(focus() == &g) << "the grid keeps the focus";
    ASSERT_TRUE(s->Meisai()->EmptyTextShown()) << "the empty line is gone";
    ASSERT_EQ(s->Mod().MeisaiClt.State(), zk::ds::TDataSetState::dsBrowse);
    click(g.viewport(), g.viewport()->rect().center());
    EXPECT_EQ(s->Mod().MeisaiClt.State(), zk::ds::TDataSetState::dsInsert) << "a single click starts a line";
    EXPECT_FALSE(s->Meisai()->EmptyTextShown());
    EXPECT_TRUE(g.currentIndex().isValid()) << "a cell of the new line has the focus";

    // The item name typed at once: every key reaches the cell.
    clickLine(*s, 0, "HinmeiName");
    type(QStringLiteral("bread"));
    press(Qt::Key_Return);
    EXPECT_EQ(lineText(*s, 0, "HinmeiName"), QStringLiteral("bread"));
    shoot(QStringLiteral("typing-first-line.png"));
}

TEST_F(GridTyping, TheFirstKeyOfAnEmptyDayIsTheCellsFirstCharacter)
{
    commonOption("SelectorAutoPupup", false);
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    // The keyboard focus comes into the empty grid without a click: from the
    // table with Tab, as the focus chain goes.
    TMyDBGrid& g = s->Meisai()->Grid();
    for (int i = 0; i < 40 && focus() != &g && !g.isAncestorOf(focus()); ++i) press(Qt::Key_Tab);
    ASSERT_TRUE(focus() == &g || g.isAncestorOf(focus())) << "Tab reaches the lines";
    // Entering started a line; Escape takes it back and the focus stays:
    // the grid is empty and has the keyboard.
    press(Qt::Key_Escape);
    ASSERT_TRUE(s->Meisai()->EmptyTextShown());
    ASSERT_TRUE(focus() == &g);
    type(QStringLiteral("bread"));
    press(Qt::Key_Return);
    EXPECT_EQ(lineText(*s, 0, "HinmeiName"), QStringLiteral("bread"))
        << "no key is swallowed";
}

TEST_F(GridTyping, AKeyOnACellReplacesItsTextAndF2EditsInPlace)
{
    commonOption("SelectorAutoPupup", false);
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    TMyDBGrid& g = s->Meisai()->Grid();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.viewport()->rect().center());
    wait(150);
    clickLine(*s, 0, "HinmeiName");
    press(Qt::Key_F2);
    commit(QStringLiteral("紙製品"));
    press(Qt::Key_Return);
    ASSERT_EQ(lineText(*s, 0, "HinmeiName"), QStringLiteral("紙製品"));

    struct Case {
        const char* name;
        std::function<void()> open;  // how the cell is entered
        const char* keys;
        QString expected;
    };
    const Case cases[] = {
        {"a key on the focused cell", [] {}, "tissue", QStringLiteral("tissue")},
        {"F2, then keys", [&] { press(Qt::Key_F2); }, "2", QStringLiteral("tissue2")},
        {"a double click, then keys", [&] {
             QTest::mouseDClick(g.viewport(), Qt::LeftButton, {}, cellRect(*s, 0, "HinmeiName").center());
             wait(150);
             press(Qt::Key_End);
         }, "3", QStringLiteral("tissue23")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickLine(*s, 0, "HinmeiName");
        c.open();
        type(QString::fromLatin1(c.keys));
        press(Qt::Key_Return);
        EXPECT_EQ(lineText(*s, 0, "HinmeiName"), c.expected);
    }
}

// An amount too large for the book, typed into the amount cell: every key
// that would leave the cell (Return, Tab, an arrow, a click on another cell
// or on the line's row mark)
// is refused with the message, the editor keeps the digits, and the line
// never gets another amount. Mended, the amount is the one stored.
TEST_F(GridTyping, AnAmountTooLargeIsRefusedAndKeptAsTyped)
{
    commonOption("SelectorAutoPupup", false);
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    TMyDBGrid& g = s->Meisai()->Grid();
    click(g.viewport(), g.viewport()->rect().center());
    clickLine(*s, 0, "HinmeiName");
    type(QStringLiteral("bread"));
    press(Qt::Key_Return);
    clickLine(*s, 0, "KINGAKU");
    const QString huge = QStringLiteral("99999999999999");
    type(huge);
    const int kingaku = columnOf(g, "KINGAKU");
    struct Case {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"Return", [&] { press(Qt::Key_Return); }},
        {"Tab", [&] { press(Qt::Key_Tab); }},
        {"Left at the start", [&] {
             press(Qt::Key_Home);
             press(Qt::Key_Left);
         }},
        {"Up", [&] { press(Qt::Key_Up); }},
        {"a click on the item", [&] {
             QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, cellRect(*s, 0, "HinmeiName").center());
             wait(150);
         }},
        {"a click on the line's row mark", [&] {
             QHeaderView* marks = g.verticalHeader();
             QTest::mouseClick(marks->viewport(), Qt::LeftButton, {},
                               QPoint(marks->width() / 2, marks->sectionViewportPosition(0) + marks->sectionSize(0) / 2));
             wait(150);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        c.leave();
        ASSERT_EQ(prompt.asked.size(), 1) << asked().toStdString();
        EXPECT_TRUE(prompt.asked.first().contains(QStringLiteral("入力値が不正です"))) << asked().toStdString();
        auto* ed = qobject_cast<QLineEdit*>(g.InplaceEditor());
        ASSERT_NE(ed, nullptr) << "the amount cell stays in edit";
        EXPECT_EQ(ed->text().remove(u','), huge) << "the digits typed are kept";
        EXPECT_EQ(g.SelectedIndex(), kingaku);
        EXPECT_TRUE(focus() == ed) << "the keys still go to the amount";
        EXPECT_TRUE(s->Mod().MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).IsNull())
            << "the line has no amount from it";
    }
    // Mended: the amount is taken and saved as typed.
    press(Qt::Key_A, Qt::ControlModifier);
    type(QStringLiteral("480"));
    prompt.asked.clear();
    press(Qt::Key_Return);
    EXPECT_TRUE(prompt.asked.isEmpty()) << asked().toStdString();
    press(Qt::Key_F12);
    EXPECT_EQ(count(QStringLiteral("KARICODE = 101")), 1) << asked().toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT KINGAKU FROM SIWAKE WHERE KARICODE = 101 AND DELETED = FALSE")).toInt(),
              480);
    shoot(QStringLiteral("typing-amount-too-large.png"));
}

}  // namespace

namespace {

// A receipt typed, saved, and opened again from the voucher list: a click on
// a line's amount selects that line, and a click on a line's row mark too
// (削除 then deletes that line).
TEST_F(GridTyping, AClickInAReopenedReceiptSelectsTheLineClicked)
{
    commonOption("SelectorAutoPupup", false);
    // The new receipt's date, its shop, then the lines.
    TFrameDeru* s = newReceipt(QStringLiteral("マルエツ"));
    ASSERT_NE(s, nullptr);
    TMyDBGrid& g = s->Meisai()->Grid();
    const char* items[] = {"bread", "milk", "eggs"};
    const char* amounts[] = {"120", "198", "230"};
    for (int i = 0; i < 3; ++i) {
        if (g.model()->rowCount() <= i) click(g.viewport(), g.viewport()->rect().center());
        clickLine(*s, i, "KARICODE");
        type(QStringLiteral("食費"));
        press(Qt::Key_Return);
        clickLine(*s, i, "HinmeiName");
        type(QString::fromLatin1(items[i]));
        press(Qt::Key_Return);
        clickLine(*s, i, "KINGAKU");
        type(QString::fromLatin1(amounts[i]));

        press(Qt::Key_Return);
    }
    press(Qt::Key_F12);
    ASSERT_EQ(count(QStringLiteral("KARICODE = 101 AND RECEIPTNO > 0")), 3) << asked().toStdString();

    // Opened again: back from the direct style, a click on it in the list.
    clickMode(*s, dsNormal);
    clickMode(*s, dsReceipt);
    TMyDBGrid& list = *s->Receipt()->GRReceipt();
    ASSERT_EQ(list.model()->rowCount(), 1);
    click(list.viewport(), list.visualRect(list.model()->index(0, 1)).center());
    ASSERT_TRUE(zk::test::SpinUntil([&] { return g.model()->rowCount() >= 3; }, 3000)) << "the lines are loaded";
    clickLine(*s, 2, "KINGAKU");
    EXPECT_EQ(g.currentIndex().row(), 2) << "the click selects the line clicked";
    type(QStringLiteral("250"));
    press(Qt::Key_Return);
    press(Qt::Key_F12);
    EXPECT_EQ(scalar(QStringLiteral("SELECT KINGAKU FROM SIWAKE S JOIN HINMEI H ON H.CODE = S.HINMEICODE "
                                    "WHERE H.NAME = 'eggs' AND S.DELETED = FALSE"))
                  .toInt(),
              250);
    EXPECT_EQ(scalar(QStringLiteral("SELECT KINGAKU FROM SIWAKE S JOIN HINMEI H ON H.CODE = S.HINMEICODE "
                                    "WHERE H.NAME = 'bread' AND S.DELETED = FALSE"))
                  .toInt(),
              120)
        << asked().toStdString();
    shoot(QStringLiteral("typing-reopened-receipt.png"));

    // A line chosen by its row mark (the indicator), then one click on 削除:
    // that line goes, not the one the cursor was on.
    QHeaderView* marks = g.verticalHeader();
    ASSERT_TRUE(marks->isVisible());
    QTest::mouseClick(marks->viewport(), Qt::LeftButton, {},
                      QPoint(marks->width() / 2, marks->sectionViewportPosition(0) + marks->sectionSize(0) / 2));
    wait(150);
    EXPECT_EQ(g.currentIndex().row(), 0) << "the row mark chooses its line";
    QAction* del = s->Meisai()->Action(QStringLiteral("DataSetDelete1"));
    QWidget* button = nullptr;
    for (QObject* o : del->associatedObjects())
        if (auto* bar = qobject_cast<QToolBar*>(o)) button = bar->widgetForAction(del);
    ASSERT_TRUE(button && button->isVisible() && del->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    wait(150);
    press(Qt::Key_F12);
    const QString left = QStringLiteral("SELECT COUNT(*) FROM SIWAKE S JOIN HINMEI H ON H.CODE = S.HINMEICODE "
                                        "WHERE H.NAME = '%1' AND S.DELETED = FALSE");
    EXPECT_EQ(scalar(left.arg(QStringLiteral("bread"))).toInt(), 0) << "the line chosen is deleted";
    EXPECT_EQ(scalar(left.arg(QStringLiteral("milk"))).toInt(), 1);
    EXPECT_EQ(scalar(left.arg(QStringLiteral("eggs"))).toInt(), 1) << "the line the cursor was on stays";
}

// The voucher list and the line list made narrow and scrolled sideways by
// their scroll bar's arrow and by the wheel: at every place the first title
// on screen (right of the frozen ones) shows its caption, also when its
// column is partly scrolled away.
TEST_F(GridTyping, TheTitlesKeepTheirCaptionsAsTheListsScrollSideways)
{
    commonOption("SelectorAutoPupup", false);
    open();
    ASSERT_FALSE(HasFatalFailure());
    TFrameDeru* s = expense();
    ASSERT_NE(s, nullptr);
    clickMode(*s, dsReceipt);
    press(Qt::Key_F4);
    ASSERT_TRUE(s->Mod().MeisaiClt.Active()) << "F4 opens a new voucher";
    auto* split = s->findChild<QSplitter*>(QStringLiteral("SplMain"));
    ASSERT_NE(split, nullptr);

    // The titles as the screen shows them, with whatever pixels a scroll moved.
    auto onScreen = [this](TMyDBGrid& g) {
        QHeaderView* h = g.horizontalHeader();
        const QPoint at = h->mapTo(window.get(), QPoint(0, 0));
        return window->screen()->grabWindow(window->winId(), at.x(), at.y(), h->width(), h->height()).toImage();
    };
    // Pixels where the screen differs from the titles drawn afresh: ink where
    // there is none, or none where there is (the smoothing of a glyph's edge
    // may differ a little between the two).
    auto stale = [&](TMyDBGrid& g) {
        const QImage shown = onScreen(g), drawn = g.horizontalHeader()->grab().toImage();
        if (shown.size() != drawn.size()) return -1;
        int differ = 0;
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                differ += std::abs(qGray(shown.pixel(x, y)) - qGray(drawn.pixel(x, y))) > 90;
        return differ;
    };
    // Dark pixels (the caption's strokes) in the part on screen of the first
    // title that shows at least 24 px; the title's caption for the message.
    auto firstCaption = [&](TMyDBGrid& g, QString& caption) {
        QHeaderView* h = g.horizontalHeader();
        const QImage img = onScreen(g);
        const int from = g.FrozenWidth();
        int x = from;
        for (int tries = 0; tries < 3; ++tries) {
            const int l = h->logicalIndexAt(x);
            if (l < 0) return -1;
            const int left = std::max(from, h->sectionViewportPosition(l));
            const int right = h->sectionViewportPosition(l) + h->sectionSize(l) - 1;
            if (right - left < 24) {
                x = right + 1;
                continue;
            }
            for (int c = 0; c < g.ColumnCount(); ++c)
                if (g.ModelColumn(c) == l) caption = g.Columns(c).TitleCaption();
            int dark = 0;
            for (int px = left + 2; px <= std::min(right - 3, img.width() - 1); ++px)
                for (int py = 3; py < img.height() - 3; ++py) dark += qGray(img.pixel(px, py)) < 110;
            return dark;
        }
        return -1;
    };
    // Arrow clicks to the right end, then wheel turns back to the left.
    auto walk = [&](TMyDBGrid& g, const char* name, const QString& picture) {
        QScrollBar* bar = g.horizontalScrollBar();
        ASSERT_TRUE(bar->isVisible() && bar->maximum() > 0) << name << " scrolls sideways";
        bool partly = false;
        const auto check = [&](const char* how) {
            QString caption;
            const int dark = firstCaption(g, caption);
            EXPECT_GT(dark, 3) << name << ": the title " << caption.toStdString() << " is blank at " << bar->value()
                               << " of " << bar->maximum() << " (" << how << ")";
            // (The screen may take a moment to show the last drawing.)
            int differ = 0;
            zk::test::SpinUntil([&] { return (differ = stale(g)) == 0; }, 1000);
            EXPECT_EQ(differ, 0) << name << ": the titles on screen are not the ones drawn now, at "
                                   << bar->value() << " (" << how << ")";
            const QHeaderView* h = g.horizontalHeader();
            const int l = h->logicalIndexAt(g.FrozenWidth());
            const bool cut = l >= 0 && h->sectionViewportPosition(l) < g.FrozenWidth() - 20;
            if (cut && !partly) shoot(picture);  // the first place with a title partly away
            partly = partly || cut;
        };
        for (int i = 0; i < 80 && bar->value() < bar->maximum(); ++i) {
            QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(bar->width() - 4, bar->height() / 2));
            wait(20);
            check("arrow");
        }
        EXPECT_EQ(bar->value(), bar->maximum()) << name << ": the arrow reaches the right end";
        for (int i = 0; i < 6 && bar->value() > 0; ++i) {
            const QPoint at = g.viewport()->rect().center();
            QWheelEvent turn(QPointF(at), QPointF(g.viewport()->mapToGlobal(at)), QPoint(), QPoint(120, 0),
                             Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(g.viewport(), &turn);
            wait(20);
            check("wheel");
        }
        EXPECT_TRUE(partly) << name << ": some place left a title partly scrolled away";
    };

    // At the smallest window the program takes, the voucher's date shows
    // whole in the list, and the line list's amount holds eight digits.
    window->showNormal();
    window->resize(std::max(window->minimumSizeHint().width(), window->minimumWidth()), window->height());
    wait(200);
    TMyDBGrid& list = *s->Receipt()->GRReceipt();
    ASSERT_GE(list.model()->rowCount(), 1) << "the new voucher is listed";
    const int dateCol = columnOf(list, "RECDATE");
    ASSERT_GE(dateCol, 0);
    const QString date = list.model()->index(0, list.ModelColumn(dateCol)).data().toString();
    EXPECT_EQ(date, today.toString(QStringLiteral("yyyy/MM/dd")));
    EXPECT_LE(QFontMetrics(list.Columns(dateCol).Font()).horizontalAdvance(date) + 3, list.Columns(dateCol).Width())
        << "the date column at a window of " << window->width() << " px";
    TMyDBGrid& lines = s->Meisai()->Grid();
    const int amountCol = columnOf(lines, "KINGAKU");
    ASSERT_GE(amountCol, 0);
    EXPECT_LE(QFontMetrics(lines.Columns(amountCol).Font()).horizontalAdvance(QStringLiteral("12,345,678")) + 3,
              lines.Columns(amountCol).Width());

    const int total = split->sizes().value(0) + split->sizes().value(1);
    split->setSizes({160, total - 160});
    wait(200);
    walk(list, "the voucher list", QStringLiteral("typing-receipt-list-scrolled.png"));

    split->setSizes({total - 200, 200});
    wait(200);
    walk(lines, "the line list", QStringLiteral("typing-receipt-lines-scrolled.png"));
}

}  // namespace
