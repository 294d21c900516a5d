// The diary screen's printing on a book: the print menu, the grid of the
// month (landscape, seven cards a row) and of the layout views (a day a
// page), the picture diary and the memo-list report, each written as a PDF
// whose title and creator are checked and drawn as a picture.
#include "DiaryBookFixture.h"

#include "ComMod.h"
#include "DataUtilityHoliday.h"
#include "DiaryPrint.h"
#include "FormLrpPreView.h"
#include "FrameDiary.h"
#include "FrameLrpMemoList.h"
#include "PdfInfo.h"
#include "ProjectUtil.h"
#include "RtfWriter.h"

#include <QAction>
#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPrintPreviewWidget>

using namespace zk::diarytest;

namespace {

// Stands in for the main window around a frame: the database counts as connected and open,
// LastUpdateTime comes from the book's data module, and the rest does nothing or answers null. The
// module is held by reference and must outlive this object.
class PrintTestEnvironment : public IFrameEnvironment {
public:
    explicit PrintTestEnvironment(TDatMod& dm) : m_dm(dm) {}
    bool DataModuleConnected() const override { return true; }
    QDateTime LastUpdateTime() const override { return m_dm.LastUpdateTime(); }
    bool CheckDataBaseOpened() override { return true; }
    void RebuildCategoryLists() override {}
    TCommonFrameForm* CurrentFrame() const override { return nullptr; }
    void BringCurrentFrameToFront() override {}
    void ShowMessagePanel(const QString&) override {}
    void ClearMessagePanel() override {}
    void ReleaseCalculatorTarget() override {}
    void ShowSelecter(bool) override {}
    void HideSelecter() override {}
    QRect AdjustSelecterRect(const QRect& r) override { return r; }
    void OpenAccountSettingsWindow() override {}
    QMenu* ExportPopup(int) override { return nullptr; }

private:
    TDatMod& m_dm;
};

// Draws a w by h landscape and returns it as JPEG bytes. The shapes scale with the picture: 640 by
// 480 gives a ground from y 320 down, 160 high, and a disc of radius 60 around (480, 120).
QByteArray photo(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(90, 160, 220));
    QPainter p(&img);
    p.fillRect(0, h * 2 / 3, w, h / 3, QColor(230, 200, 120));
    p.setBrush(QColor(250, 230, 60));
    p.drawEllipse(QPoint(w * 3 / 4, h / 4), h / 8, h / 8);
    p.end();
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "JPEG");
    return bytes;
}

class DiaryPrintTest : public DiaryBookFixture {
protected:
    void SetUp() override
    {
        DiaryBookFixture::SetUp();
        // A fatal failure in the base SetUp leaves only that function, so it is asked for here
        // before anything is built on dm.
        if (HasFatalFailure()) return;
        com = std::make_unique<TComMod>(TCommonForm::FormSettings());
        env = std::make_unique<PrintTestEnvironment>(dm);
        SetFrameEnvironment(env.get());
    }
    void TearDown() override
    {
        // The hooks are reached through static functions and outlive the test, while their lambdas
        // capture this or locals of a test body. One left set would run with dead captures in a
        // later test.
        TDiaryPrintPreview::ShowHook() = nullptr;
        TDiaryPrintPreview::PdfFileHook() = nullptr;
        DiaryReportShowHook() = nullptr;
        TPrinterKit::PrintDialogHook() = nullptr;
        // The frame goes first, while its environment is still registered; then the pointer is
        // cleared, and only then is env destroyed.
        frame.reset();
        SetFrameEnvironment(nullptr);
        env.reset();
        com.reset();
        DiaryBookFixture::TearDown();
    }
    // Gives May 2025 something to print: a holiday with an event on the 5th, a plain event on the
    // 17th, and a diary page with a picture and formatted text on the 6th. The 14th, where Open
    // goes by default, gets no row.
    void FillMay()
    {
        AddHoliDay(QStringLiteral("こどもの日"), hdPublic, QDate(2025, 5, 5));
        sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                           " VALUES ('2025-05-05', 'こどもの日', '柏餅を買う', 0, False, 'x', '2025-05-01 10:00:00')"));
        sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                           " VALUES ('2025-05-17', '運動会', '弁当', 0, False, 'x', '2025-05-01 10:00:00')"));
        QByteArray img, thumb;
        bool shrunk = false;
        MakeImageAndThumbnail(photo(640, 480), 800, img, thumb, shrunk);
        QTextDocument d;
        FillStyledPage(d);
        QTextCursor c(&d);
        // The sentence goes into a new block after the styled text. PLAINMEMO below gets a shorter
        // text of its own, so the two text columns of this day can't be compared.
        c.movePosition(QTextCursor::End);
        c.insertBlock();
        c.insertText(QStringLiteral("海へ行った。波が高かったが、砂浜で貝を拾った。"));
        sql(QStringLiteral("INSERT INTO DIARY (RECDATE, RICHMEMO, PLAINMEMO, IMAGE, THUMBNAIL, DELETED, UPDATEUSER, UPDATETIME)"
                           " VALUES ('2025-05-06', :R, '海へ行った', :I, :T, False, 'x', '2025-05-01 10:00:00')"),
            {{"R", zk::rtf::WriteRtf(d)}, {"I", img}, {"T", thumb}});
    }
    // Takes a new frame through creation, first show and the jump to the day, in that order. The
    // reference is valid until the next Open or TearDown resets the member.
    TFrameDiary& Open(const QDate& day = QDate(2025, 5, 14))
    {
        frame.reset(new TFrameDiary(dm, nullptr, false));
        frame->CreateForm();
        frame->FirstShowInit();
        frame->resize(1100, 760);
        frame->show();
        frame->AfterFirstShow();
        frame->GoToDate(day);
        zk::test::Spin(20);
        return *frame;
    }
    // The preview answers "PDF" into `file`; what it showed is kept.
    void PdfFromPreview(const QString& file, const QString& shot = {})
    {
        // The file name is captured by value because the hook runs later, after this function has
        // returned.
        TDiaryPrintPreview::PdfFileHook() = [this, file](const QString& proposed) {
            proposedName = proposed;
            return file;
        };
        // Handles the preview in place of a user: it notes the caption, takes the picture when one
        // is wanted, then gives the PDF command itself, which asks PdfFileHook for the file name.
        TDiaryPrintPreview::ShowHook() = [this, shot](TDiaryPrintPreview& p) {
            previewCaption = p.windowTitle();
            if (!shot.isEmpty()) {
                p.show();
                p.Preview()->updatePreview();
                zk::test::Spin(50);
                EXPECT_TRUE(p.grab().save(QDir(zk::test::outputFolder()).filePath(shot)));
                p.hide();
            }
            p.PdfCommand();
            return 0;
        };
    }
    // Draws the page at twice its units for a sharper picture. PaintPage still gets the unscaled
    // size, so the layout is the one the geometry checks look at.
    static void SavePage(const TDiaryPrint& print, int page, const QString& name)
    {
        const QSize size = print.PageUnits();
        QImage image(size * 2, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.scale(2, 2);
        print.PaintPage(p, size, page);
        p.end();
        EXPECT_TRUE(image.save(QDir(zk::test::outputFolder()).filePath(name)));
    }
    static void ExpectInfo(const QString& file)
    {
        EXPECT_EQ(zk::test::PdfInfoEntry(file, QStringLiteral("Title")), QStringLiteral("日記"));
        EXPECT_EQ(zk::test::PdfInfoEntry(file, QStringLiteral("Creator")), QStringLiteral("ずみか君"));
        // pdfinfo, when installed, reads the same.
        const QString title = zk::test::PdfInfoToolEntry(file, QStringLiteral("Title"));
        // A null title means that the tool gave no answer, and the check is skipped; an empty
        // title is still compared and fails.
        if (!title.isNull()) {
            EXPECT_EQ(title, QStringLiteral("日記"));
            EXPECT_EQ(zk::test::PdfInfoToolEntry(file, QStringLiteral("Creator")), QStringLiteral("ずみか君"));
        }
    }
    // Counts the page objects in the raw bytes of the PDF. The lookahead leaves out the page tree
    // node, whose type is /Pages, and Latin-1 turns each byte into one character, so binary
    // streams don't upset the search. It works only while the page dictionaries are written
    // uncompressed. A file that can't be opened gives -1, which no expected count equals.
    static int Pages(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly)) return -1;
        return int(QString::fromLatin1(f.readAll()).count(QRegularExpression(QStringLiteral("/Type\\s*/Page(?!s)"))));
    }

    std::unique_ptr<TComMod> com;
    std::unique_ptr<PrintTestEnvironment> env;
    std::unique_ptr<TFrameDiary> frame;
    QString proposedName, previewCaption;
};

}  // namespace

TEST(DiaryPrintCardWidth, ASeventhOfThePageUnlessTooLittleIsLeft)
{
    // The rounded-down seventh stands when 3 units or more are left over: 997 is 7 * 142 + 3 and
    // gives 142. With less left over the card loses one more unit: 996 leaves 2 and gives 141, and
    // 700 divides evenly and gives 99.
    struct Case {
        int page, width;
    } cases[] = {{1000, 142}, {997, 142}, {996, 141}, {994, 141}, {700, 99}, {703, 100}};
    for (const Case& c : cases) EXPECT_EQ(DiaryPrintCardWidth(c.page), c.width) << c.page;
}

TEST_F(DiaryPrintTest, TheMenuOffersBothOutputsAndTheReportActionFollowsTheList)
{
    TFrameDiary& f = Open();
    EXPECT_TRUE(f.CanPrint());
    ASSERT_NE(f.PrintMenu(), nullptr);
    QStringList captions;
    for (QAction* a : f.PrintMenu()->actions()) captions << a->text();
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(captions, (QStringList{QStringLiteral("グリッド印刷"), QStringLiteral("絵日記印刷")}));
    ASSERT_NE(f.Act(QStringLiteral("ActPrint")), nullptr);
    EXPECT_TRUE(f.Act(QStringLiteral("ActPrint"))->isEnabled());
    f.Deactivate();
    f.DoIdle();
    EXPECT_FALSE(f.Act(QStringLiteral("ActPrint"))->isEnabled());
}

TEST_F(DiaryPrintTest, TheCalendarGridPrintsLandscapeSevenCardsARow)
{
    FillMay();
    TFrameDiary& f = Open();
    const QString file = folder.file(QStringLiteral("grid.pdf"));
    PdfFromPreview(file, QStringLiteral("diary-print-preview-grid.png"));
    f.ActGridPrintExecute();
    EXPECT_EQ(previewCaption, QStringLiteral("ずみか君　日記"));
    EXPECT_EQ(proposedName, QStringLiteral("Diary.pdf"));
    ASSERT_TRUE(QFile::exists(file));
    EXPECT_EQ(Pages(file), 1);
    bool found = false;
    EXPECT_TRUE(zk::test::PdfFirstPageLandscape(file, &found));
    EXPECT_TRUE(found);
    ExpectInfo(file);
    // The same output, looked into.
    const TDiaryPrint print(f.List(), TDiaryPrintKind::GridCalendar, 2025, 5, {true, true, true}, false, f.GrMeisai()->font());
    EXPECT_EQ(print.Orientation(), QPageLayout::Landscape);
    EXPECT_EQ(print.HeaderText(), QStringLiteral("2025年 5月"));
    // 1 May 2025 is a Thursday, so the grid starts on Sunday 27 April: 4 placeholder days and the
    // 31 of May make five full weeks.
    EXPECT_EQ(print.Rows().size(), 35u);
    const QSize page = print.PageUnits();
    const TDiaryPrint::TGridGeometry g = print.GridGeometry(page);
    EXPECT_EQ(g.CardWidth, DiaryPrintCardWidth(page.width()));
    EXPECT_LE(7 * g.CardWidth, page.width());
    EXPECT_GT(8 * g.CardWidth, page.width());
    // The diary rows share the page below the header among the five weeks.
    EXPECT_EQ(g.TextHeight, DiaryMonthTextHeight(page.height() - g.HeaderBand, 5, g.Heights, {true, true, true}, true));
    // The three flags are memo, diary text and amounts. Without the memo and amounts rows the
    // diary text gets their height as well.
    const TDiaryPrint bare(f.List(), TDiaryPrintKind::GridCalendar, 2025, 5, {false, true, false}, false, f.GrMeisai()->font());
    EXPECT_GT(bare.GridGeometry(page).TextHeight, g.TextHeight);
    SavePage(print, 1, QStringLiteral("diary-print-grid-calendar.png"));
}

TEST_F(DiaryPrintTest, TheLayoutGridAndThePictureDiaryPrintADayOfTheMonthAPage)
{
    FillMay();
    TFrameDiary& f = Open();
    struct Case {
        TDiaryPrintKind kind;
        const char* png;
    } cases[] = {{TDiaryPrintKind::GridLayout, "diary-print-grid-layout.png"},
                 {TDiaryPrintKind::PictureDiary, "diary-print-picture-diary.png"}};
    for (const Case& c : cases) {
        const TDiaryPrint print(f.List(), c.kind, 2025, 5, {false, true, false}, false, f.GrMeisai()->font());
        EXPECT_EQ(print.Orientation(), QPageLayout::Portrait);
        EXPECT_TRUE(print.HeaderText().isEmpty());
        ASSERT_EQ(print.PageCount(), 31);  // placeholder days left out
        const QSize page = print.PageUnits();
        const TDiaryPrint::TDayGeometry g = print.DayGeometry(page);
        EXPECT_EQ(g.Root.size(), page - QSize(3, 3));
        if (c.kind == TDiaryPrintKind::PictureDiary) {
            // The heights are whole-number thirds: a page 1000 units high gives the picture 333
            // and the text at most 666.
            EXPECT_EQ(g.Picture.height(), page.height() / 3);
            EXPECT_LE(g.Text.height(), page.height() / 3 * 2);
            EXPECT_LE(g.Text.bottom(), g.Root.bottom());
        }
        SavePage(print, 6, QString::fromUtf8(c.png));  // 2025-05-06, the picture
        const QString file = folder.file(QStringLiteral("day-%1.pdf").arg(int(c.kind)));
        ASSERT_TRUE(print.ExportPdf(file));
        EXPECT_EQ(Pages(file), 31);
        EXPECT_FALSE(zk::test::PdfFirstPageLandscape(file));
        ExpectInfo(file);
    }
    // The menu's picture diary: through the preview, the current day kept.
    const QString file = folder.file(QStringLiteral("enikki.pdf"));
    PdfFromPreview(file);
    f.ActENikkiPrintExecute();
    EXPECT_EQ(Pages(file), 31);
    ExpectInfo(file);
    EXPECT_EQ(f.List().CurrentDay(), QDate(2025, 5, 14));
}

TEST_F(DiaryPrintTest, TheReportActionPrintsTheMonthsMemoList)
{
    FillMay();
    TFrameDiary& f = Open();
    const QString file = folder.file(QStringLiteral("memo-list.pdf"));
    int shown = 0;
    // The checks sit in the hook because it is handed the preview while the action runs. Capturing
    // the locals by reference works because the trigger call below runs the hook before the test
    // body ends.
    DiaryReportShowHook() = [&](TFormLrpPreView& p) {
        ++shown;
        EXPECT_EQ(p.LrpRepKind(), lpNikkiAMonth);
        TFrameLrpMemoList* m = p.MemoFrame();
        // ASSERT_NE can't be used here: it returns without a value, and the lambda returns int.
        EXPECT_NE(m, nullptr);
        if (!m) return 0;
        EXPECT_EQ(p.Title(), QStringLiteral("日記"));
        EXPECT_EQ(m->LRItemTitle, f.LbYearMonth()->text());
        EXPECT_EQ(m->ItemMemoFont, f.GrMeisai()->font());
        EXPECT_EQ(p.GyouCount(), 21);
        EXPECT_EQ(p.PageCount(), 2);  // 35 days, 21 a page
        // The children's day is a holiday; the days before May are placeholders.
        m->First();
        const auto cells = m->ReadPageCells();
        EXPECT_EQ(cells.size(), 21u);
        EXPECT_EQ(cells[0].DateColor, QColor(0xC0, 0xC0, 0xC0));
        // The list starts on Sunday 27 April, so 5 May is at index 8.
        EXPECT_EQ(cells[8].Day, QDate(2025, 5, 5));
        EXPECT_EQ(cells[8].DateColor, QColor(Qt::red));
        EXPECT_EQ(cells[8].Memo, QStringLiteral("柏餅を買う"));
        EXPECT_TRUE(cells[8].DateText.startsWith(QStringLiteral("5日(月)")));
        // A picture of the first page.
        TLightRep* rep = p.TargetLrp();
        QImage image(rep->Width(), rep->Height(), QImage::Format_RGB32);
        image.fill(Qt::white);
        m->First();
        QPainter painter(&image);
        rep->DrawPage(painter, 1, rep->Width(), false);
        painter.end();
        EXPECT_TRUE(image.save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("diary-print-memo-list.png"))));
        // Accepts the print dialog with the full range, so that both pages reach the file and the
        // count below holds.
        TPrinterKit::PrintDialogHook() = [](int minPage, int maxPage, int& from, int& to) {
            from = minPage;
            to = maxPage;
            return true;
        };
        p.PrinterKit().SetOutputFile(file);
        p.PrintCommand();
        return 0;
    };
    f.Act(QStringLiteral("ActPrint"))->trigger();
    // Shows that the hook ran, and ran once; its checks would otherwise be skipped without a sign.
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Pages(file), 2);
    EXPECT_EQ(zk::test::PdfInfoEntry(file, QStringLiteral("Title")), QStringLiteral("日記"));
    // The screen is back on its day, its list usable.
    EXPECT_FALSE(f.DiaryListClt().ControlsDisabled());
    EXPECT_EQ(f.List().CurrentDay(), QDate(2025, 5, 14));
}
