// A line left open in the grid is posted or dropped by the user's answer;
// a list of changed rows drawn with the grid's cell drawing for them.
#include "EntryBookFixture.h"
#include "MeisaiTestValues.h"
#include "FrameMeisai.h"
#include "GridControl.h"
#include "MemWidthStore.h"

#include "ClientDataSet.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "Field.h"
#include "TestSupport.h"

#include <QHeaderView>
#include <QImage>
#include <QTest>

#include <gtest/gtest.h>

using namespace zk::entrytest;
using zk::ds::TDataSetState;

namespace {

class EditPost : public EntryBookFixture {
protected:
    TToolBtnRec entry(const char* field, const char* name)
    {
        TToolBtnRec r;
        r.Name = QString::fromUtf8(name);
        r.DisplayField = r.TargetField = mod->MeisaiClt.FindField(QString::fromLatin1(field));
        return r;
    }
    MemWidthStore widths;
    TToolBtnList list;
};

}  // namespace

// The user typed into a line and something else wants the lines settled:
// the question is asked only while a line is open, and its answer is what
// the book's lines keep.
TEST_F(EditPost, AnOpenLineIsPostedOrDroppedByTheAnswer)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kDrinks, kCash, 300}});
    TFrameMeisai f(*mod);
    f.SetWidthStore(&widths);
    f.OnConnect();
    list = {entry("RECDATE", "日付"), entry("KARICODE", "費目"), entry("KINGAKU", "金額"), entry("BIKOU", "備考")};
    f.PageVeiwSet(dsNormal, ssDeru, list, int(list.size()) - 1);
    f.resize(760, 300);
    f.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
    TMyDBGrid& g = f.Grid();
    g.setFocus();

    struct Case {
        const char* what;
        const char* keys;  // typed over the amount of line 1; empty: nothing typed
        zk::MsgButton answer;
        bool asked;
        qint64 kept;
    };
    const Case cases[] = {
        {"yes posts the typed amount", "777", zk::MsgButton::Yes, true, 777},
        {"no drops it", "999", zk::MsgButton::No, true, 777},
        {"nothing open, nothing asked", "", zk::MsgButton::No, false, 777},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        prompt.asked.clear();
        prompt.answers = {c.answer};
        go(1);
        g.SetSelectedIndex(2);
        if (*c.keys) {
            QTest::keyClick(&g, c.keys[0]);
            ASSERT_NE(g.InplaceEditor(), nullptr);
            QTest::keyClicks(g.InplaceEditor(), c.keys + 1);
            ASSERT_NE(g.InplaceEditor(), nullptr) << "the editor is still open";
        }
        f.IfMeisaiEditPost();
        EXPECT_EQ(prompt.asked, c.asked ? QStringList{QStringLiteral("データが編集中です。登録しますか？")} : QStringList{});
        EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsBrowse);
        go(1);
        EXPECT_EQ(at("KINGAKU").value<zk::Currency>(), zk::Currency::fromInt(c.kept));
    }

    // A new line the user started and then declined is gone.
    const int count = mod->MeisaiClt.RecordCount();
    mod->MeisaiClt.Last();
    QTest::keyClick(&g, Qt::Key_Down);
    ASSERT_EQ(mod->MeisaiClt.State(), TDataSetState::dsInsert);
    prompt.answers = {zk::MsgButton::No};
    f.IfMeisaiEditPost();
    EXPECT_EQ(mod->MeisaiClt.RecordCount(), count);
    EXPECT_EQ(mod->MeisaiClt.State(), TDataSetState::dsBrowse);
}

namespace {

// The ink of a cell: the pixels clearly off its background.
struct Ink {
    QRect box;  // empty when none
    int bluish = 0, greyish = 0, dark = 0;
};

Ink InkOf(const QImage& face, const QRect& cell, const QColor& back)
{
    Ink ink;
    int left = cell.right(), right = cell.left(), top = cell.bottom(), bottom = cell.top();
    for (int y = cell.top(); y < cell.bottom(); ++y)
        for (int x = cell.left(); x < cell.right(); ++x) {
            const QColor c = face.pixelColor(x, y);
            if (std::abs(c.red() - back.red()) + std::abs(c.green() - back.green()) +
                    std::abs(c.blue() - back.blue()) < 60)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            if (c.blue() - std::max(c.red(), c.green()) > 40) ++ink.bluish;
            else if (std::abs(c.red() - c.blue()) < 12 && c.red() > 150) ++ink.greyish;
            else if (qGray(c.rgb()) < 110) ++ink.dark;
        }
    if (left <= right) ink.box = QRect(QPoint(left, top), QPoint(right, bottom));
    return ink;
}

}  // namespace

// Rows marked changed: an empty value reads "<NULL>" in light blue there and
// in silver elsewhere, a changed row's text is blue, and a long text starts
// at the top left and wraps onto the next line of a tall row.
TEST(DrawCell, ChangedRowsEmptyValuesAndLongTexts)
{
    zk::ds::TClientDataSet ds;
    ds.AddField(QStringLiteral("NAME"), zk::ds::TFieldType::ftString);
    ds.AddField(QStringLiteral("KINGAKU"), zk::ds::TFieldType::ftCurrency).SetCurrency(true);
    ds.AddField(QStringLiteral("MEMO"), zk::ds::TFieldType::ftString);
    ds.AddField(QStringLiteral("CHANGED"), zk::ds::TFieldType::ftBoolean);
    ds.CreateDataSet();
    const QString longText = QStringLiteral("とても長い品名が入っているのでこの欄には収まらない");
    const struct {
        QString name;
        int amount;
        QVariant memo;
        bool changed;
    } rows[] = {{QStringLiteral("食料品"), 500, QVariant(), true},
                {QStringLiteral("飲料"), 300, QVariant(), false},
                {longText, 100, QStringLiteral("x"), true}};
    for (const auto& r : rows) {
        ds.Append();
        ds.FieldByName(QStringLiteral("NAME")).SetValue(r.name);
        ds.FieldByName(QStringLiteral("KINGAKU")).SetValue(QVariant::fromValue(zk::Currency::fromInt(r.amount)));
        ds.FieldByName(QStringLiteral("MEMO")).SetValue(r.memo);
        ds.FieldByName(QStringLiteral("CHANGED")).SetValue(r.changed);
        ds.Post();
    }
    TDataSource src;
    src.SetDataSet(&ds);
    TMyDBGrid g;
    g.SetDataSource(&src);
    for (const char* f : {"NAME", "KINGAKU", "MEMO", "CHANGED"}) g.AddColumn(QString::fromLatin1(f)).SetWidth(90);
    g.Columns(0).SetWidth(120);
    g.verticalHeader()->setDefaultSectionSize(2 * g.fontMetrics().height() + 6);
    g.OnDrawColumnCell = [](TMyDBGrid& grid, QPainter& p, const QRect& rect, int column, TDBGridColumn& col,
                            TGridDrawState state) {
        TcxGridControl::DrawCell(grid, p, rect, column, col, state, true, 3);
    };
    g.resize(460, 200);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    ds.Last();  // no cell of the rows looked at is the selected one
    g.SetSelectedIndex(3);
    QCoreApplication::processEvents();
    const QImage face = g.viewport()->grab().toImage();
    const QColor back = ToQColor(g.Color());
    auto ink = [&](int col, int row) { return InkOf(face, g.CellRect(col, row).adjusted(1, 1, -1, -1), back); };

    const Ink nullChanged = ink(2, 0), nullPlain = ink(2, 1);
    EXPECT_GT(nullChanged.bluish, 0) << "<NULL> of a changed row";
    EXPECT_EQ(nullChanged.dark, 0);
    EXPECT_GT(nullPlain.greyish, 0) << "<NULL> in silver";
    EXPECT_EQ(nullPlain.bluish + nullPlain.dark, 0);
    EXPECT_GT(nullPlain.box.width(), g.fontMetrics().horizontalAdvance(QStringLiteral("<NULL>")) / 2);

    const Ink amountChanged = ink(1, 0), amountPlain = ink(1, 1);
    EXPECT_GT(amountChanged.bluish, 0);
    EXPECT_EQ(amountChanged.dark, 0) << "a changed row's amount is blue";
    EXPECT_EQ(amountPlain.bluish, 0);
    EXPECT_GT(amountPlain.dark, 0);
    const QRect amountCell = g.CellRect(1, 1);
    EXPECT_GT(amountPlain.box.left(), amountCell.center().x()) << "an amount keeps its right alignment";

    const QRect longCell = g.CellRect(0, 2);
    const Ink wrapped = ink(0, 2);
    EXPECT_LE(wrapped.box.left(), longCell.left() + 5);
    EXPECT_LE(wrapped.box.top(), longCell.top() + 6) << "from the top";
    EXPECT_GT(wrapped.box.height(), g.fontMetrics().height()) << "on two lines";
    EXPECT_TRUE(g.grab().save(zk::test::outputFolder() + "/grid-drawcell-changed-rows.png"));
}
