/*
 * Drives real button widgets and judges them by signals, paint events and pixels. Mouse tests send
 * events to shown windows through QTest; paint tests either count Paint events with a filter or
 * grab an image and count pixels of one exact colour. The themes switch is shared by the whole
 * program, so tests that change it do so under a PaintedLook, which puts the old value back.
 * Buttons that need a window or siblings are children of a parent on the stack, which deletes
 * them. The last test compares no pixels: it builds sheets of buttons and saves them as pictures
 * to look at.
 */
#include "ShapeButtons.h"

#include "TestSupport.h"

#include <QAction>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Turns the native faces off for the life of the object.
struct PaintedLook {
    // Member initialisers run before the constructor body, so old keeps the setting from before it
    // is switched off; the destructor then restores it even when an ASSERT leaves the test early.
    bool old = ThemesActive();
    PaintedLook() { SetThemesActive(false); }
    ~PaintedLook() { SetThemesActive(old); }
};

QPixmap solid(QSize size, QColor color)
{
    QPixmap p(size);
    p.fill(color);
    return p;
}

QPixmap dotGlyph()
{
    QImage img(16, 16, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(0, 140, 60));
    p.setPen(Qt::NoPen);
    p.drawEllipse(2, 2, 12, 12);
    p.end();
    return QPixmap::fromImage(img);
}

// Exact matches only, so the blended edge pixels of antialiased text are not counted.
int countColor(const QImage& image, QColor color)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) n += image.pixelColor(x, y) == color;
    return n;
}

class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returns false so that the event still reaches the widget and it really paints.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(SpeedButtonWidget, SettersClampOrIgnoreBadValues)
{
    TMySpeedButton b;
    b.SetMargin(-2);
    EXPECT_EQ(b.Margin(), -1);
    b.SetMargin(3);
    EXPECT_EQ(b.Margin(), 3);
    b.SetNumGlyphs(6);
    EXPECT_EQ(b.NumGlyphs(), 4);
    // The count comes from width over height: 48 / 16 = 3, 96 / 16 = 6 held to 4, and 20 / 16 is
    // no whole number, so the 4 stays.
    b.SetGlyph(solid({48, 16}, Qt::red));  // three images side by side
    EXPECT_EQ(b.NumGlyphs(), 3);
    b.SetGlyph(solid({96, 16}, Qt::red));
    EXPECT_EQ(b.NumGlyphs(), 4);
    b.SetGlyph(solid({20, 16}, Qt::red));  // not a whole multiple: kept
    EXPECT_EQ(b.NumGlyphs(), 4);

    TShapeBtn shape;
    shape.SetRoundR(0.5);
    EXPECT_EQ(shape.RoundR(), 1.0);
    EXPECT_EQ(shape.size(), QSize(80, 40));
    TFrameBtn frame;
    frame.SetBevelWidth(0);
    EXPECT_EQ(frame.BevelWidth(), 1);
    frame.SetBevelWidth(3);
    EXPECT_EQ(frame.BevelWidth(), 3);
}

// The button is 40 x 20, so (5, 20) is one row below its last pixel row and still clicks, while
// (40, 5) is one column too far right and does not; the count stays at 1.
TEST(SpeedButtonWidget, ReleaseOnTheBottomEdgeClicksOnTheRightEdgeNot)
{
    QWidget parent;
    auto* b = new TMySpeedButton(&parent);
    b->setGeometry(10, 10, 40, 20);
    parent.show();
    QSignalSpy clicks(b, &TMySpeedButton::clicked);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(5, 20));
    EXPECT_EQ(clicks.count(), 1);
    QTest::mousePress(b, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(b, Qt::LeftButton, {}, QPoint(40, 5));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(b->State(), bsUp);
}

TEST(SpeedButtonWidget, GroupOfSiblingsAndDoubleClick)
{
    QWidget parent;
    TMySpeedButton* b[3];
    // The buttons share a parent and index 1, which makes them a group without further wiring. The
    // later click on b[1] puts it down and b[0] up.
    for (int i = 0; i < 3; ++i) {
        b[i] = new TMySpeedButton(&parent);
        b[i]->setGeometry(i * 30, 0, 25, 20);
        b[i]->SetGroupIndex(1);
    }
    parent.show();
    QSignalSpy dbl0(b[0], &TMySpeedButton::doubleClicked);
    QTest::mouseClick(b[0], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(b[0]->Down());
    QTest::mouseDClick(b[0], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(dbl0.count(), 1);  // it is down

    QSignalSpy dbl1(b[1], &TMySpeedButton::doubleClicked);
    QTest::mouseDClick(b[1], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(dbl1.count(), 0);  // it was up when the double click came
    QTest::mouseClick(b[1], Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_TRUE(b[1]->Down());
    EXPECT_FALSE(b[0]->Down());
    EXPECT_EQ(b[0]->State(), bsUp);

    b[2]->SetAllowAllUp(true);
    EXPECT_TRUE(b[0]->AllowAllUp());
    EXPECT_TRUE(b[1]->AllowAllUp());
}

TEST(SpeedButtonWidget, ActionDrivesCaptionCheckedAndClick)
{
    QWidget parent;
    auto* b = new TMySpeedButton(&parent);
    b->SetGroupIndex(4);
    b->SetAllowAllUp(true);
    QAction action(QStringLiteral("集計"));
    action.setCheckable(true);
    b->SetAction(&action);
    EXPECT_EQ(b->Caption(), QStringLiteral("集計"));
    action.setChecked(true);
    EXPECT_TRUE(b->Down());
    // QAction::setChecked does not emit triggered, so the one signal counted comes from Click().
    QSignalSpy triggered(&action, &QAction::triggered);
    b->Click();
    EXPECT_EQ(triggered.count(), 1);
    action.setEnabled(false);
    EXPECT_FALSE(b->isEnabled());
}

TEST(ButtonGlyphTest, StateImagesAndTheSharedCache)
{
    // Two 16 x 16 images side by side: red for up, blue for disabled. 32 / 16 = 2 sets NumGlyphs,
    // which the ASSERT checks first because the reads below depend on it.
    QImage strip(32, 16, QImage::Format_ARGB32);  // with alpha: no transparent colour
    strip.fill(Qt::red);
    {
        QPainter p(&strip);
        p.fillRect(16, 0, 16, 16, Qt::blue);
    }
    strip.setPixel(0, 15, qRgba(0, 0, 0, 0));  // a transparent pixel keeps the alpha channel
    TButtonGlyph g;
    g.SetGlyph(QPixmap::fromImage(strip));
    ASSERT_EQ(g.NumGlyphs(), 2);
    const QPalette pal;
    auto centre = [&](TButtonState s) { return QColor(g.StateImage(s, pal).toImage().pixel(8, 8)); };
    EXPECT_EQ(g.StateImage(bsUp, pal).size(), QSize(16, 16));
    EXPECT_EQ(centre(bsUp), QColor(Qt::red));
    EXPECT_EQ(centre(bsDisabled), QColor(Qt::blue));
    EXPECT_EQ(centre(bsDown), QColor(Qt::red));       // no image of its own: the up image
    EXPECT_EQ(centre(bsExclusive), QColor(Qt::red));

    // A bitmap without alpha: its bottom-left colour is the transparent one.
    QPixmap opaque(16, 16);
    // Leaves white around a black square from 4 to 11: the white at (0, 15) names the transparent
    // colour, so (0, 0) turns clear and (8, 8) stays black.
    opaque.fill(Qt::white);
    {
        QPainter p(&opaque);
        p.fillRect(4, 4, 8, 8, Qt::black);
    }
    TButtonGlyph masked;
    masked.SetGlyph(opaque);
    const QImage up = masked.StateImage(bsUp, pal).toImage();
    EXPECT_EQ(qAlpha(up.pixel(0, 0)), 0);
    EXPECT_EQ(up.pixel(8, 8), qRgb(0, 0, 0));

    TButtonGlyph single;
    single.SetGlyph(dotGlyph());
    const QRgb engraved = single.StateImage(bsDisabled, pal).toImage().pixel(8, 8);
    EXPECT_EQ(engraved, pal.color(QPalette::Dark).rgb());  // shadow colour in place

    // The disabled image was already built above, so it is in this count. other gets a copy of the
    // same pixmap, and neither request may add an entry.
    const int before = TGlyphCache::Instance().Count();
    TButtonGlyph other;
    other.SetGlyph(single.Glyph());
    other.StateImage(bsDisabled, pal);
    single.StateImage(bsDisabled, pal);
    EXPECT_EQ(TGlyphCache::Instance().Count(), before);  // the same bitmap shares its images
}

TEST(ShapeButton, GeometryOfTheShapes)
{
    struct Case {
        const char* name;
        TShapeType shape;
        int lineWidth, stroke, a;
        TShapeGeometry expected;
    };
    // First row: 80 x 40 less line width and stroke is 78 x 38; the square takes 38 and moves
    // right by (78 - 38) / 2 = 20, so Right is 20 + 38 + 1 = 59. The circle lacks the extra pixel
    // and ends at 58.
    const Case cases[] = {
        {"square centred in 80 x 40", stSquare, 1, 1, 0, {20, 0, 59, 38, 0}},
        {"rectangle: one pixel wider", stRectangle, 1, 1, 0, {0, 0, 79, 38, 0}},
        {"round rectangle", stRoundRect, 1, 1, 0, {0, 0, 78, 38, 25}},
        {"ellipse", stEllipse, 1, 1, 0, {0, 0, 78, 38, 0}},
        {"circle", stCircle, 1, 1, 0, {20, 0, 58, 38, 0}},
        {"line width 0: one pixel smaller", stRectangle, 0, 1, 0, {0, 0, 79, 38, 0}},
        {"shadow offset by the stroke", stRectangle, 1, 1, 1, {1, 1, 80, 39, 0}},
        {"thick line and stroke", stRoundSquare, 3, 4, 0, {23, 3, 56, 36, 22}},
    };
    for (const Case& c : cases) {
        const TShapeGeometry g = ShapeGeometry(c.shape, {80, 40}, c.lineWidth, c.stroke, c.a, 1.5);
        EXPECT_EQ(g.Left, c.expected.Left) << c.name;
        EXPECT_EQ(g.Top, c.expected.Top) << c.name;
        EXPECT_EQ(g.Right, c.expected.Right) << c.name;
        EXPECT_EQ(g.Bottom, c.expected.Bottom) << c.name;
        EXPECT_EQ(g.Corner, c.expected.Corner) << c.name;
    }
    EXPECT_EQ(ShapeGeometry(stRoundRect, {80, 40}, 1, 1, 0, 1.2).Corner, 32);  // 38 / 1.2 = 31.67
}

TEST(ShapeButton, LightOnPaintsOnceAndLightOffOfAnUpButtonNever)
{
    QWidget parent;
    auto* b = new TShapeBtn(&parent);
    parent.show();
    // The window's first paint must be over before the filter goes in, or it would be counted too.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    QCoreApplication::processEvents();
    PaintCounter counter;
    b->installEventFilter(&counter);
    // The button is up, so LightOFF returns before its repaint. The second LightON likewise finds
    // bsDown; the counts run 0, 1, 2.
    b->LightOFF();
    EXPECT_EQ(counter.paints, 0);
    b->LightON();
    b->LightON();
    EXPECT_EQ(counter.paints, 1);
    EXPECT_EQ(b->State(), bsDown);
    b->LightOFF();
    EXPECT_EQ(counter.paints, 2);
    EXPECT_EQ(b->State(), bsUp);
}

TEST(ShapeButton, FlatIdleButtonDrawsNothingButItsCaption)
{
    PaintedLook painted;
    QWidget parent;
    parent.resize(100, 40);
    QPalette pal;
    pal.setColor(QPalette::Window, QColor(200, 30, 30));
    parent.setPalette(pal);
    parent.setAutoFillBackground(true);
    auto* b = new TMySpeedButton(&parent);
    b->setGeometry(10, 5, 60, 25);
    b->SetFlat(true);
    for (bool transparent : {true, false}) {
        b->SetTransparent(transparent);
        // Grabbing the parent's area shows its red wherever the button draws nothing: 60 * 25 =
        // 1500 pixels, the whole button. Once it is not flat, its face leaves no red at all.
        const QImage flat = parent.grab(b->geometry()).toImage();
        EXPECT_EQ(countColor(flat, QColor(200, 30, 30)), 60 * 25) << "transparent " << transparent;
    }
    b->SetFlat(false);
    const QImage face = parent.grab(b->geometry()).toImage();
    EXPECT_EQ(countColor(face, QColor(200, 30, 30)), 0);
}

TEST(ShapeButton, HotCaptionColourOfDownButtons)
{
    // A hot shape button shows HotColor even when down; a frame button not.
    QWidget parent;
    QFont big;
    big.setPixelSize(30);
    // Solid squares at 30 pixels give large areas of the exact text colour, enough to pass 50
    // pixels. SetUseXPStyle(false) forces the painted look whatever the themes switch says, and
    // the group index precedes SetDown, which has no effect without it.
    auto render = [&](TMySpeedButton* b) {
        b->setGeometry(0, 0, 120, 50);
        b->setFont(big);
        b->SetDownFont(big);
        b->SetCaption(QStringLiteral("■■"));
        b->SetUseXPStyle(false);
        b->SetGroupIndex(7);
        b->SetDown(true);
        b->Core().SetMouseInControl(true);
        return b->grab().toImage();
    };
    auto* shape = new TShapeBtn(&parent);
    shape->SetHotColor(clBlue);
    EXPECT_GT(countColor(render(shape), QColor(0, 0, 255)), 50);
    auto* frame = new TFrameBtn(&parent);
    frame->SetHotColor(clBlue);
    EXPECT_EQ(countColor(render(frame), QColor(0, 0, 255)), 0);
}

// A sheet of every button in its states and shapes, saved for a reviewer.
QWidget* buttonSheet(bool themed)
{
    // Has no parent, so the caller must delete it; widgets added to the grid become its children
    // and go with it.
    auto* sheet = new QWidget;
    sheet->setAutoFillBackground(true);
    QPalette pal = sheet->palette();
    pal.setColor(QPalette::Window, QColor(0xF2, 0xF9, 0xFB));
    sheet->setPalette(pal);
    auto* grid = new QGridLayout(sheet);
    int row = 0;
    // label and place hold row by reference, so each ++row below moves both to the next line.
    auto label = [&](const QString& text) { grid->addWidget(new QLabel(text), row, 0); };
    auto place = [&](TMySpeedButton* b, int col, QSize size) {
        b->setFixedSize(size);
        b->SetUseXPStyle(themed);
        grid->addWidget(b, row, col);
    };
    const QPixmap glyph = dotGlyph();
    const char* states[] = {"up", "down (held)", "exclusive", "disabled", "flat hot", "flat idle"};

    label(QStringLiteral("TMySpeedButton"));
    for (int i = 0; i < 6; ++i) {
        auto* b = new TMySpeedButton;
        b->SetCaption(QStringLiteral("保存"));
        b->SetGlyph(glyph);
        place(b, i + 1, {90, 28});
        switch (i) {
        case 1: b->Core().MouseDown(); break;
        case 2: b->SetGroupIndex(1); b->SetDown(true); break;
        case 3: b->setEnabled(false); break;
        case 4: b->SetFlat(true); b->Core().SetMouseInControl(true); break;
        case 5: b->SetFlat(true); break;
        }
        b->setToolTip(QString::fromLatin1(states[i]));
    }
    ++row;
    const TShapeType shapes[] = {stRectangle, stSquare, stRoundRect, stRoundSquare, stEllipse, stCircle};
    label(QStringLiteral("TShapeBtn shapes"));
    for (int i = 0; i < 6; ++i) {
        auto* b = new TShapeBtn;
        b->SetShape(shapes[i]);
        b->SetCaption(QString::number(i + 7));
        place(b, i + 1, {80, 40});
    }
    ++row;
    label(QStringLiteral("TShapeBtn states"));
    for (int i = 0; i < 6; ++i) {
        auto* b = new TShapeBtn;
        b->SetShape(stRoundRect);
        b->SetRoundR(1.3);
        b->SetStroke(2);
        b->SetCaption(QStringLiteral("＝"));
        place(b, i + 1, {80, 40});
        // The sheet is not shown yet, so LightON's repaint draws nothing; the state it sets is
        // what the later grab shows. IsDefault in case 5 reaches only the themed painter, so the
        // painted sheet shows no mark.
        switch (i) {
        case 1: b->LightON(); break;
        case 2: b->SetDownStyle(dsFlat); b->LightON(); break;
        case 3: b->setEnabled(false); break;
        case 4: b->Core().SetMouseInControl(true); break;
        case 5: b->SetIsDefault(true); b->SetCaption(QStringLiteral("貼付")); break;
        }
    }
    ++row;
    label(QStringLiteral("TFrameBtn states"));
    const QString captions[] = {QStringLiteral("OK"), QStringLiteral("収入"), QStringLiteral("支出"),
                                QStringLiteral("キャンセル"), QStringLiteral("振替"), QStringLiteral("オプション")};
    for (int i = 0; i < 6; ++i) {
        auto* b = new TFrameBtn;
        b->SetCaption(captions[i]);
        b->SetBevelWidth(i == 0 ? 2 : 1);
        place(b, i + 1, {90, 30});
        switch (i) {
        // Index 3 keeps this button apart from the group 1 button, a sibling on the same sheet;
        // with a common index, this SetDown would release that one.
        case 1: b->SetGroupIndex(3); b->SetDown(true); break;
        case 2: b->Core().SetMouseInControl(true); break;
        case 3: b->setEnabled(false); break;
        case 4: b->SetFlat(true); break;
        case 5: b->SetFlat(true); b->Core().SetMouseInControl(true); break;
        }
    }
    sheet->adjustSize();
    return sheet;
}

TEST(ButtonPictures, SavedForReview)
{
    for (bool themed : {false, true}) {
        // Here only for its destructor, as the next line sets the switch again. The sheet is
        // declared later and so is destroyed first, while the setting it was drawn with still
        // holds.
        PaintedLook painted;
        SetThemesActive(themed);
        std::unique_ptr<QWidget> sheet(buttonSheet(themed));
        sheet->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet.get()));
        const QString file = zk::test::outputFolder() +
                             (themed ? QStringLiteral("/buttons-themed.png") : QStringLiteral("/buttons-painted.png"));
        EXPECT_TRUE(sheet->grab().save(file));
    }
}

}  // namespace
