// Story 2: a receipt of four lines at two tax rates with its shop, saved;
// opened again from the voucher list, the second line's amount changed by
// a click on it, saved again: the book changed in that line only.
#include "AccountBook.h"

#include <gtest/gtest.h>

using namespace zk::story;

namespace {

const QString ReceiptFrame = QStringLiteral("TFrameDeruA");
const QString ReceiptGrid = ReceiptFrame + QStringLiteral("/GRMeisai");
const QString ReceiptList = ReceiptFrame + QStringLiteral("/GRReceipt");

struct ReceiptLine {
    QString category, item, amount, rate;
};

const Item* receiptCell(const Screen& s, int row, const QString& field)
{
    const Widget* g = s.find(ReceiptGrid);
    return g ? g->cell(row, field) : nullptr;
}

// Clicks a line's cell and waits until it is the grid's current cell.
void receiptClickCell(Program& app, int row, const QString& field)
{
    const Screen s = app.waitFor([&](const Screen& s) { return receiptCell(s, row, field) != nullptr; },
                                 QStringLiteral("%1 of line %2 shown").arg(field).arg(row + 1));
    app.click(*receiptCell(s, row, field));
    app.waitFor(
        [&](const Screen& s) {
            const Item* c = receiptCell(s, row, field);
            return c && c->current;
        },
        QStringLiteral("%1 of line %2 to be current").arg(field).arg(row + 1));
}

// Waits until a line's cell shows `text`.
void receiptWaitCell(Program& app, int row, const QString& field, const QString& text)
{
    app.waitFor(
        [&](const Screen& s) {
            const Item* c = receiptCell(s, row, field);
            return c && c->text == text;
        },
        QStringLiteral("%1 of line %2 to show %3").arg(field).arg(row + 1).arg(text));
}

// The receipt's lines as the book holds them, in their order.
std::vector<QVariantList> receiptLines(const Story& story)
{
    return story.book().rows(QStringLiteral(
        "select S.DATANO, S.RECEIPTNO, S.RECDATE, S.KARICODE, S.KASICODE, H.NAME, S.KINGAKU, S.ZEIRITU, "
        "S.ZEIATUKAI, S.SHOPCODE from SIWAKE S join HINMEI H on H.CODE = S.HINMEICODE "
        "where S.DELETED = false order by S.DATANO"));
}

}  // namespace

TEST(Story02, AReceiptChangedInTheLineClickedOnly)
{
    Story story(QStringLiteral("Story02-Receipt"));
    Program app(story, Program::AccountBook);
    WaitAccountBookReady(app);

    // A new receipt: its date as proposed, the shop's name, then the lines.
    app.clickAction(QStringLiteral("ActModeReceipt"));
    app.waitWidget(ReceiptFrame + QStringLiteral("/BtnNewReceipt"));
    app.clickAction(QStringLiteral("ActNewReceipt"));
    app.waitFor(
        [](const Screen& s) {
            const Widget* f = s.focused();
            return f && f->path.contains(QStringLiteral("DBEditDate"));
        },
        QStringLiteral("the new receipt's date to take the focus"));
    app.key(QStringLiteral("Return"));
    app.waitFor(
        [](const Screen& s) {
            const Widget* f = s.focused();
            return f && f->name == QStringLiteral("DBEditShop");
        },
        QStringLiteral("the shop's name to take the focus"));
    const QString shop = QStringLiteral("駅前マート");
    app.paste(shop);
    app.key(QStringLiteral("Return"));

    const ReceiptLine lines[] = {
        {QStringLiteral("食費"), QStringLiteral("bread"), QStringLiteral("238"), QStringLiteral("8")},
        {QStringLiteral("食費"), QStringLiteral("milk"), QStringLiteral("198"), QStringLiteral("8")},
        {QStringLiteral("日用品"), QStringLiteral("tissue"), QStringLiteral("328"), QStringLiteral("10")},
        {QStringLiteral("日用品"), QStringLiteral("soap"), QStringLiteral("1,078"), QStringLiteral("10")},
    };
    // The empty list of a new receipt: a click on it starts the first line.
    app.click(ReceiptGrid);
    for (int row = 0; row < 4; ++row) {
        const ReceiptLine& l = lines[row];
        // The category from the input assistant's tree: セレクタ shows it,
        // 自動 writes a click on a category into the line.
        receiptClickCell(app, row, QStringLiteral("KARICODE"));
        if (!app.screen().find(QStringLiteral("FormSelecter/VSTree"))) app.clickButton(QStringLiteral("セレクタ"));
        const Screen tree = app.waitFor(
            [&](const Screen& s) {
                const Widget* t = s.find(QStringLiteral("FormSelecter/VSTree"));
                return t && t->item(l.category);
            },
            QStringLiteral("%1 in the assistant's tree").arg(l.category));
        if (row == 0) app.clickAction(QStringLiteral("ActAuto"));
        app.click(*tree.find(QStringLiteral("FormSelecter/VSTree"))->item(l.category));
        receiptWaitCell(app, row, QStringLiteral("KARICODE"), l.category);
        receiptClickCell(app, row, QStringLiteral("HinmeiName"));
        app.type(l.item);
        app.key(QStringLiteral("Return"));
        receiptWaitCell(app, row, QStringLiteral("HinmeiName"), l.item);
        receiptClickCell(app, row, QStringLiteral("KINGAKU"));
        app.type(QString(l.amount).remove(u','));
        app.key(QStringLiteral("Return"));
        receiptWaitCell(app, row, QStringLiteral("KINGAKU"), l.amount);
        receiptClickCell(app, row, QStringLiteral("ZEIRITU"));
        app.type(l.rate);
        app.key(QStringLiteral("Return"));
        receiptWaitCell(app, row, QStringLiteral("ZEIRITU"), l.rate);
    }
    story.shoot(QStringLiteral("typed"));
    app.key(QStringLiteral("F12"));
    app.waitFor([&](const Screen&) { return receiptLines(story).size() == 4; }, QStringLiteral("the four lines saved"));
    const std::vector<QVariantList> first = receiptLines(story);
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(lines[i].item.toStdString());
        EXPECT_EQ(first[i][5].toString(), lines[i].item);
        EXPECT_EQ(first[i][6].toLongLong(), QString(lines[i].amount).remove(u',').toLongLong());
        EXPECT_EQ(first[i][7].toInt(), lines[i].rate.toInt());
        EXPECT_GT(first[i][1].toInt(), 0) << "a line of the receipt";
        EXPECT_EQ(first[i][1], first[0][1]) << "one receipt";
        EXPECT_EQ(first[i][9], first[0][9]) << "the receipt's shop";
    }
    EXPECT_EQ(story.book().value(QStringLiteral("select NAME from SHOP where CODE = ?"), {first[0][9]}).toString(), shop);

    // Opened again: the direct style and back, a click on it in the list.
    app.clickAction(QStringLiteral("ActModeNormal"));
    app.waitFor([](const Screen& s) { return !s.find(ReceiptList); }, QStringLiteral("the direct style"));
    app.clickAction(QStringLiteral("ActModeReceipt"));
    const Screen listed = app.waitFor(
        [](const Screen& s) {
            const Widget* l = s.find(ReceiptList);
            return l && l->cell(0, QStringLiteral("RECDATE"));
        },
        QStringLiteral("the receipt in the voucher list"));
    app.click(*listed.find(ReceiptList)->cell(0, QStringLiteral("RECDATE")));
    receiptWaitCell(app, 3, QStringLiteral("HinmeiName"), lines[3].item);
    receiptClickCell(app, 1, QStringLiteral("KINGAKU"));
    app.type(QStringLiteral("215"));
    app.key(QStringLiteral("Return"));
    receiptWaitCell(app, 1, QStringLiteral("KINGAKU"), QStringLiteral("215"));
    app.key(QStringLiteral("F12"));
    app.waitFor([&](const Screen&) { const auto l = receiptLines(story); return l.size() == 4 && l[1][6].toInt() == 215; },
                QStringLiteral("the changed amount saved"));
    story.shoot(QStringLiteral("changed"));

    // The book: the second line's amount, nothing else.
    std::vector<QVariantList> want = first;
    want[1][6] = QVariant(215);
    const std::vector<QVariantList> now = receiptLines(story);
    ASSERT_EQ(now.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
        for (int c = 0; c < want[i].size(); ++c)
            EXPECT_EQ(now[i][c].toString(), want[i][c].toString()) << "line " << i + 1 << " column " << c;
    CloseAccountBook(app);
}
