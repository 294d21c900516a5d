// The expense screen's companions as a user meets them: the footer's tax
// button, the day panel's diary and schedule, the calculator window.
#include "TypingFixture.h"

#include "FormCalclater.h"
#include "FrameCalclater.h"
#include "FormDisplayOption.h"

#include <QFontComboBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>

using namespace zk::typing;

namespace {

class ScreenTyping : public TypingWindow {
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
    // A line typed: the item, then the amount.
    void typeLine(TFrameDeru& s, const QString& item, const QString& amount)
    {
        TMyDBGrid& g = s.Meisai()->Grid();
        if (g.model()->rowCount() == 0) click(g.viewport(), g.viewport()->rect().center());
        const int row = g.model()->rowCount() - 1;
        clickLine(s, row, "HinmeiName");
        type(item);
        press(Qt::Key_Return);
        clickLine(s, row, "KINGAKU");
        type(amount);
        press(Qt::Key_Return);
    }
    static QWidget* child(QWidget* in, const char* name) { return in->findChild<QWidget*>(QString::fromLatin1(name)); }
};

TEST_F(ScreenTyping, TheFooterHasTheTaxButtonOnTheExpensePageOnly)
{
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    typeLine(*s, QStringLiteral("牛乳"), QStringLiteral("198"));
    QWidget* tax = child(s->Meisai(), "BtnTax");
    ASSERT_NE(tax, nullptr) << "the footer has a 消費税 button";
    EXPECT_TRUE(tax->isVisible());
    EXPECT_TRUE(child(s->Meisai(), "LbFootZei")->isVisible()) << "the tax total shows on the expense page";
    // The button runs the tax command: a line without tax handling gets no tax line.
    QTest::mouseClick(tax, Qt::LeftButton);
    wait(200);
    EXPECT_TRUE(asked().isEmpty()) << asked().toStdString();
    EXPECT_EQ(static_cast<QLabel*>(child(s->Meisai(), "BbLbZeiKarigou"))->text(), QStringLiteral("0"));

    TFrameIri* in = income();
    ASSERT_NE(in, nullptr);
    QWidget* inTax = child(in->Meisai(), "BtnTax");
    ASSERT_NE(inTax, nullptr);
    EXPECT_FALSE(inTax->isVisible()) << "no tax button on the income page";
    EXPECT_FALSE(child(in->Meisai(), "LbFootZei")->isVisible());
}

// What is typed into the day panel's diary is saved when the screen leaves
// the direct style, where the panel is shown.
TEST_F(ScreenTyping, TheDiaryTypedIsSavedWhenTheModeChanges)
{
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    QTextEdit* diary = nullptr;
    for (QTextEdit* e : s->findChildren<QTextEdit*>())
        if (e->isVisible() && !e->isReadOnly()) diary = e;
    ASSERT_NE(diary, nullptr) << "the day panel shows the diary";
    click(diary->viewport(), diary->viewport()->rect().center());
    type(QStringLiteral("rain all day"));
    clickMode(*s, dsReceipt);
    EXPECT_TRUE(s->ModeAction(dsReceipt)->isChecked());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT PLAINMEMO FROM DIARY WHERE RECDATE = :D AND DELETED = FALSE"), today)
                    .toString()
                    .contains(QStringLiteral("rain all day")))
        << "the diary is in the book";
}

// The diary font chosen in 管理's 表示設定 shows in the day panel's editor
// when the user comes back to the screen, without a restart.
TEST_F(ScreenTyping, TheDiaryFontChosenInTheDisplaySettingsShowsAtOnce)
{
    withKanri = true;
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    auto* name = s->findChild<QFontComboBox*>(QStringLiteral("FontName"));
    auto* size = s->findChild<QSpinBox*>(QStringLiteral("FontSize"));
    ASSERT_TRUE(name && size) << "the day panel's editor has its font boxes";
    const int chosenSize = size->value() + 7;
    QString family;
    for (const QString& f : QFontDatabase::families())
        if (family.isEmpty() && f != name->currentFont().family() && !QFontDatabase::isPrivateFamily(f)) family = f;
    ASSERT_FALSE(family.isEmpty());

    clickTab(QStringLiteral("管理"));
    QWidget* settings = nullptr;
    ASSERT_TRUE(zk::test::SpinUntil([&] {
        for (QWidget* w : window->findChildren<QWidget*>(QStringLiteral("FrBtnDisp")))
            if (w->isVisible()) settings = w;
        return settings != nullptr;
    }, 5000)) << "表示設定 on the 管理 screen";
    // The settings window runs its own loop: it is driven from inside it.
    bool done = false;
    QTimer::singleShot(300, [&] {
        TFormDisplayOption* d = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TFormDisplayOption*>(w); f && f->isVisible()) d = f;
        if (!d) return;
        d->SetFontDialog([&](const QFont& start) {
            QFont f = start;
            f.setFamily(family);
            f.setPointSize(chosenSize);
            return std::optional<QFont>(f);
        });
        auto* diaryFont = d->findChild<QPushButton*>(QStringLiteral("BtnDiaryFont"));
        auto* ok = d->findChild<QPushButton*>(QStringLiteral("BtnOk"));
        if (!diaryFont || !ok) {
            d->close();
            return;
        }
        QTest::mouseClick(diaryFont, Qt::LeftButton);
        QTest::mouseClick(ok, Qt::LeftButton);
        done = true;
    });
    QTest::mouseClick(settings, Qt::LeftButton, {}, settings->rect().center());
    ASSERT_TRUE(zk::test::SpinUntil([&] { return done; }, 5000)) << prompt.asked.join(u'\n').toStdString();
    clickTab(QStringLiteral("支出"));
    EXPECT_EQ(size->value(), chosenSize) << "the diary font's size";
    EXPECT_EQ(name->currentFont().family().toStdString(), family.toStdString()) << "the diary font's name";
}

// The schedule title reaches the table's schedule row as it is typed.
TEST_F(ScreenTyping, TheScheduleTitleShowsInTheTableAsItIsTyped)
{
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    auto* title = s->findChild<QLineEdit*>(QStringLiteral("EDTitle"));
    ASSERT_NE(title, nullptr);
    click(title, title->rect().center());
    type(QStringLiteral("dentist"));
    TFrameMonthHyou& h = *s->Hyou();
    EXPECT_EQ(h.Hyou()->Cells(h.DayCol(today), h.ScheduleRow()), QStringLiteral("dentist"));
}

// The calculator window reads the focused line's amount and pastes into it.
TEST_F(ScreenTyping, TheCalculatorReadsAndPastesTheLinesAmount)
{
    TFrameDeru* s = openFood();
    ASSERT_NE(s, nullptr);
    typeLine(*s, QStringLiteral("牛乳"), QStringLiteral("198"));
    clickLine(*s, 0, "KINGAKU");
    clickAction(window->Action(QStringLiteral("ActCalc")));
    ASSERT_NE(FormCalclater, nullptr);
    ASSERT_TRUE(zk::test::SpinUntil([] { return FormCalclater->isVisible(); }, 3000)) << "電卓 opens";
    TFrameCalclater& calc = *FormCalclater->FrCalclater();
    auto key = [&](const char* name) {
        QWidget* b = child(&calc, name);
        ASSERT_NE(b, nullptr) << name;
        QTest::mouseClick(b, Qt::LeftButton);
        wait(80);
    };
    key("Bcopy");
    key("Bkake");
    key("B2");
    key("Bequal");
    key("Bpaste");
    EXPECT_EQ(s->Mod().MeisaiClt.FieldByName(QStringLiteral("KINGAKU")).AsCurrency(), zk::Currency::fromInt(396))
        << "198 read, doubled and pasted" << asked().toStdString();
}

}  // namespace

namespace {

// レシート chosen with no voucher open yet: the line list shows its column
// titles, as it does once a voucher is opened.
TEST_F(ScreenTyping, TheReceiptLinesHaveTheirTitlesBeforeAVoucherIsOpen)
{
    open();
    ASSERT_FALSE(HasFatalFailure());
    TFrameDeru* s = expense();
    ASSERT_NE(s, nullptr);
    clickMode(*s, dsReceipt);
    ASSERT_FALSE(s->Mod().MeisaiClt.Active()) << "no voucher is open";
    TMyDBGrid& g = s->Meisai()->Grid();
    QHeaderView* h = g.horizontalHeader();
    auto titles = [&] {
        QStringList shown;
        for (int c = 0; c < g.ColumnCount(); ++c) {
            const int l = g.ModelColumn(c);
            if (l >= 0 && !h->isSectionHidden(l) && h->sectionSize(l) > 0) shown << g.Columns(c).TitleCaption();
        }
        return shown;
    };
    const QStringList before = titles();
    EXPECT_EQ(before, (QStringList{QStringLiteral("費目"), QStringLiteral("品名"), QStringLiteral("金額")}));
    shoot(QStringLiteral("typing-receipt-no-voucher.png"));
    press(Qt::Key_F4);
    ASSERT_TRUE(s->Mod().MeisaiClt.Active()) << "F4 opens a new voucher";
    EXPECT_EQ(titles(), before) << "the same titles once a voucher is open";
}

}  // namespace
