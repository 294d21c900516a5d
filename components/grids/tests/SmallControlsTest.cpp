/*
 * Checks a bevelled label, a page control with coloured tabs and a grid that shows one panel per
 * dataset record. Placement rules are called as plain functions with worked numbers, while colours
 * are read from images the widgets are rendered into or from the widgets' own getters. ChoiceData
 * supplies the numbered records that the panel grid shows, and the grid's mouse presses are
 * checked through the record they make current. Steps within a test build on each other, since
 * styles, handlers and the current record carry over to the next check. Three of the tests also
 * save a picture.
 */
#include "BevelLabel.h"
#include "ButtonCore.h"
#include "ColorPageControl.h"
#include "MyDBCtrlGrid.h"

#include "ClientDataSet.h"
#include "Field.h"
#include "GridTestSupport.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <gtest/gtest.h>

using namespace gridtest;
using namespace zk::ds;

namespace {

// Turns the native faces off for the life of the object.
struct PaintedLook {
    // This initializer runs before the constructor body, so it holds the setting as it was before
    // the themes go off.
    bool old = ThemesActive();
    PaintedLook() { SetThemesActive(false); }
    ~PaintedLook() { SetThemesActive(old); }
};

// DrawChildren is passed without DrawWindowBackground, so pixels the widget does not paint itself
// keep the colour `under`. That is how a transparent label can be told from an opaque one.
QImage renderOn(QWidget& w, QColor under)
{
    QImage image(w.size(), QImage::Format_RGB32);
    image.fill(under);
    w.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int countColor(const QImage& image, QColor color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == color;
    return n;
}

TEST(BevelLabel, TextStandsCentredInTheFrame)
{
    using BevelLabelRules::TextRect;
    using BevelLabelRules::TextShift;
    // 21 pixels high, bevel 1, a text 12 high: the rectangle runs 1..20 and
    // the text block ends at 13, leaving 7; half of it is 3.5.
    const QRect lowered = TextRect({100, 21}, bsLowered, 1, 0);
    EXPECT_EQ(lowered, QRect(1, 1, 98, 19));
    // The rectangle's top is 1, so the shifts here are 4 and 3: a lowered label rounds 3.5 up, a
    // raised one rounds it down.
    EXPECT_EQ(lowered.top() + TextShift(bsLowered, tlCenter, lowered, 12), 5);
    EXPECT_EQ(lowered.top() + TextShift(bsRaised, tlCenter, lowered, 12), 4);
    // The shift is 6, one less than the 19 - 12 = 7 pixels free, so the text ends one pixel above
    // the rectangle's end.
    EXPECT_EQ(lowered.top() + TextShift(bsLowered, tlBottom, lowered, 12), 7);
    EXPECT_EQ(TextShift(bsLowered, tlTop, lowered, 12), 0);
    // Without a frame the bevel width of 3 takes nothing, and the margin of 4 comes off the left
    // and right alone: 100 - 8 = 92.
    EXPECT_EQ(TextRect({100, 21}, bsNone, 3, 4), QRect(4, 0, 92, 21));

    TBevelLabel label;
    // A width of 0 is raised to 1, the smallest the label takes.
    label.SetBevelWidth(0);
    EXPECT_EQ(label.BevelWidth(), 1);
    label.SetBevelWidth(3);
    EXPECT_EQ(label.BevelWidth(), 3);
}

TEST(BevelLabel, FaceFrameTransparencyAndTheEngravedLook)
{
    TBevelLabel label;
    label.setText(QStringLiteral("編集可能"));
    label.resize(120, 24);
    label.SetColor(0xEEEEEE);
    const QImage opaque = renderOn(label, Qt::red);
    EXPECT_EQ(opaque.pixelColor(0, 0), ToQColor(clBtnShadow));  // lowered: shadow at the top left
    EXPECT_EQ(opaque.pixelColor(119, 23), ToQColor(clBtnHighlight));
    EXPECT_EQ(opaque.pixelColor(60, 2), ToQColor(0xEEEEEE));

    label.SetTransparent(true);
    const QImage clear = renderOn(label, Qt::red);
    // Red at both corners shows that transparency drops the frame as well as the face.
    EXPECT_EQ(clear.pixelColor(0, 0), QColor(Qt::red));
    EXPECT_EQ(clear.pixelColor(119, 23), QColor(Qt::red));

    label.SetTransparent(false);
    label.setAlignment(Qt::AlignHCenter);
    label.SetLayout(tlCenter);
    // Engraved: a light copy one pixel right and down under the dark text.
    auto lightAndDark = [&label] {
        // The outermost pixel on each side is cut away, because the frame's highlight would
        // otherwise be counted as light text.
        const QImage inner = renderOn(label, Qt::red).copy(label.TextBlockRect() & label.rect().adjusted(1, 1, -1, -1));
        int light = 0, dark = 0;
        for (int y = 0; y < inner.height(); ++y)
            for (int x = 0; x < inner.width(); ++x) {
                const int l = inner.pixelColor(x, y).lightness();
                // The face 0xEEEEEE has lightness 238, which falls between the two limits and
                // counts as neither light nor dark.
                light += l > 246;
                dark += l < 200;
            }
        return std::pair{light, dark};
    };
    const auto enabled = lightAndDark();
    EXPECT_EQ(enabled.first, 0);
    EXPECT_GT(enabled.second, 10);
    label.setEnabled(false);
    const auto disabled = lightAndDark();
    EXPECT_GT(disabled.first, 10);
    EXPECT_GT(disabled.second, 10);
}

TEST(BevelLabel, Picture)
{
    QWidget panel;
    auto* grid = new QGridLayout(&panel);
    const struct {
        const char* text;
        TBevelStyle style;
        bool enabled;
    } rows[] = {{"編集可能", bsLowered, true}, {"結果セット", bsRaised, true}, {"編集不可", bsLowered, false},
                {"&SQL入力", bsNone, true}};
    int r = 0;
    for (const auto& row : rows) {
        auto* label = new TBevelLabel(&panel);
        label->setText(QString::fromUtf8(row.text));
        label->SetBevelStlye(row.style);
        label->SetBevelWidth(row.style == bsRaised ? 2 : 1);
        label->SetLayout(tlCenter);
        label->setAlignment(Qt::AlignHCenter);
        label->setEnabled(row.enabled);
        label->setMinimumSize(160, 26);
        grid->addWidget(label, r++, 0);
    }
    Show(panel, {200, 140});
    SavePng(panel, QStringLiteral("bevel-labels.png"));
}

TEST(ColorPageControl, TabOffsetsEdgeColourAndPicture)
{
    using PageControlRules::TabOffset;
    EXPECT_EQ(TabOffset(tsTabs, true), QPoint(4, 0));
    EXPECT_EQ(TabOffset(tsTabs, false), QPoint(0, 0));
    EXPECT_EQ(TabOffset(tsButtons, true), QPoint(2, 1));
    EXPECT_EQ(TabOffset(tsFlatButtons, false), QPoint(0, -1));

    // Declared before the page control, so it is destroyed after it and the themes come back once
    // the control is gone.
    PaintedLook look;
    TColorPageControl pages;
    for (const char* name : {"読み込み", "書き出し", "設定"}) {
        auto* page = new QLabel(QString::fromUtf8(name));
        page->setAlignment(Qt::AlignCenter);
        pages.addTab(page, QString::fromUtf8(name));
    }
    pages.SetSheetColor(0, 0xB0E0B0);
    pages.SetSheetColor(1, 0xE0C0A0);
    pages.SetSheetColor(2, 0xA0C0F0);
    pages.SetOwnerDraw(true);
    // The first page added becomes the current one, and with tsTabs the edge takes the current
    // page's colour.
    EXPECT_EQ(pages.SheetEdgeColor(), 0xB0E0B0u);
    std::vector<int> asked;
    pages.OnTabColor = [&](TColorPageControl&, int index, TColor&) { asked.push_back(index); };
    pages.OnSheetEdgeColor = [](TColorPageControl&, TColor& color) { color = 0x4080FF; };
    EXPECT_EQ(pages.SheetEdgeColor(), 0x4080FFu);
    // The handler has the last word on the edge colour, so it must go before the page colours can
    // be checked again.
    pages.OnSheetEdgeColor = nullptr;
    pages.setCurrentIndex(1);
    EXPECT_EQ(pages.SheetEdgeColor(), 0xE0C0A0u);
    pages.SetTabStyle(tsButtons);
    pages.SetColor(0x808080);
    // In the button style the edge follows the control's own colour, no longer that of page 1.
    EXPECT_EQ(pages.SheetEdgeColor(), 0x808080u);
    pages.SetTabStyle(tsTabs);
    Show(pages, {320, 160});
    SavePng(pages, QStringLiteral("color-page-control.png"));
    // Every inactive tab was asked for its colour while painting.
    EXPECT_NE(std::find(asked.begin(), asked.end(), 0), asked.end());
    EXPECT_NE(std::find(asked.begin(), asked.end(), 2), asked.end());
}

// `ds` must stay declared before `source`, which is built from its address. Records count from 1
// and record n holds the text ending in n; the dataset is left on the first one.
struct ChoiceData {
    TClientDataSet ds;
    TDataSource source{&ds};
    explicit ChoiceData(int rows)
    {
        ds.AddField(QStringLiteral("HINMEI"), TFieldType::ftString, 20);
        ds.CreateDataSet();
        for (int i = 0; i < rows; ++i) {
            ds.Append();
            ds.FieldByName(QStringLiteral("HINMEI")).SetAsString(QStringLiteral("品名%1").arg(i + 1));
            ds.Post();
        }
        ds.First();
    }
};

TEST(ControlGrid, PanelRectanglesFollowTheOrientation)
{
    using CtrlGridRules::PanelRect;
    const QSize panel(50, 20);
    struct Case {
        TDBCtrlGridOrientation orientation;
        int k;
        QRect rect;
    };
    // Vertical fills a row of 3 before going down: panel 4 is column 4 % 3 = 1, row 4 / 3 = 1.
    // Horizontal fills a column of 15 before going right: panel 16 is row 16 % 15 = 1, column 16 /
    // 15 = 1.
    const Case cases[] = {
        {goVertical, 0, {0, 0, 50, 20}},    {goVertical, 2, {100, 0, 50, 20}}, {goVertical, 4, {50, 20, 50, 20}},
        {goHorizontal, 2, {0, 40, 50, 20}}, {goHorizontal, 16, {50, 20, 50, 20}},
    };
    for (const Case& c : cases) EXPECT_EQ(PanelRect(c.k, c.orientation, 3, 15, panel), c.rect) << c.k;

    TMyDBCtrlGrid empty;
    empty.resize(150, 300);
    EXPECT_EQ(empty.PanelCount(), 0);
    EXPECT_FALSE(empty.PointInPanel({10, 10}));
    ChoiceData none(0);
    empty.SetDataSource(&none.source);
    EXPECT_FALSE(empty.PointInPanel({10, 10}));
}

TEST(ControlGrid, ARightPressSelectsThePanelAndSaysSo)
{
    ChoiceData data(40);
    TMyDBCtrlGrid grid;
    grid.SetColCount(3);
    grid.SetRowCount(15);
    grid.SetDataSource(&data.source);
    grid.SetColor(clWhite);
    grid.SetSelectedColor(0xF0D8B0);
    grid.OnPaintPanel = [&data, &grid](QPainter& p, const QRect& r, int recNo, bool) {
        p.setPen(Qt::black);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // Reading another record's field means moving the shared dataset there, so the position is
        // kept and put back; otherwise painting would change the current record.
        const int keep = data.ds.RecNo();
        data.ds.SetRecNo(recNo);
        p.drawText(r.adjusted(4, 0, 0, 0), Qt::AlignVCenter, data.ds.FieldByName(QStringLiteral("HINMEI")).AsString());
        data.ds.SetRecNo(keep);
        Q_UNUSED(grid);
    };
    std::vector<std::pair<bool, int>> presses;  // RButton, record during the owner's handler
    grid.OnMouseDown = [&](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) {
        presses.push_back({grid.RButton(), data.ds.RecNo()});
    };
    Show(grid, {300, 450});
    // 3 columns by 15 rows have room for 45 panels, but there are just 40 records.
    EXPECT_EQ(grid.PanelCount(), 40);
    EXPECT_EQ(grid.PanelIndex(), 0);
    EXPECT_TRUE(grid.PointInPanel({5, 5}));

    const QRect seventh = grid.GetPanelRect(7);  // row 2, column 1
    Click(grid, seventh.center(), Qt::RightButton);
    ASSERT_EQ(presses.size(), 1u);
    EXPECT_TRUE(presses[0].first);
    // Panels count from 0 and records from 1, so panel 7 is record 8. It is already current when
    // the owner's handler runs.
    EXPECT_EQ(presses[0].second, 8);
    EXPECT_FALSE(grid.RButton());
    EXPECT_EQ(grid.PanelIndex(), 7);
    EXPECT_TRUE(grid.PointInPanel(seventh.center()));
    EXPECT_FALSE(grid.PointInPanel(grid.GetPanelRect(0).center()));

    Click(grid, grid.GetPanelRect(3).center());
    ASSERT_EQ(presses.size(), 2u);
    EXPECT_FALSE(presses[1].first);
    EXPECT_EQ(data.ds.RecNo(), 4);

    // The flag falls back even when the owner's handler throws.
    grid.OnMouseDown = [](Qt::MouseButton, Qt::KeyboardModifiers, QPoint) { throw zk::Exception(QStringLiteral("x")); };
    QMouseEvent right(QEvent::MouseButtonPress, QPointF(seventh.center()), QPointF(seventh.center()),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    // sendEvent delivers the press within the call, so the handler's exception comes straight back
    // here.
    EXPECT_THROW(QApplication::sendEvent(&grid, &right), zk::Exception);
    EXPECT_FALSE(grid.RButton());
    grid.OnMouseDown = nullptr;

    // The current record stays on the page.
    grid.SetRowCount(5);
    data.ds.Last();
    // FirstRecord counts from 0: with 5 rows of 3 the page holds 15 panels, so the last record,
    // 40, sits at 25 + 14 = 39.
    EXPECT_EQ(grid.FirstRecord(), 25);
    EXPECT_EQ(grid.PanelIndex(), 14);
    data.ds.SetRecNo(10);
    // Record 10 lies before the page, which moves back just far enough to show it in the first
    // panel: 9 + 0.
    EXPECT_EQ(grid.FirstRecord(), 9);
    EXPECT_EQ(grid.PanelIndex(), 0);
    grid.SetRowCount(15);
    data.ds.First();
    data.ds.SetRecNo(10);
    SavePng(grid, QStringLiteral("control-grid.png"));
}

}  // namespace
