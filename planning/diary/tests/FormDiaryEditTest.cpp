// The day editor and the picture window on a book: saving with the screen's
// pending edits, the picture rules, drops, the close questions, a failed
// save, and the zoom.
#include "DiaryBookFixture.h"

#include "DBIniFile.h"
#include "DataUtilityHoliday.h"
#include "FormDiaryEdit.h"
#include "FormPopupImage.h"
#include "FrameRichEditor.h"
#include "ProjectUtil.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>

using namespace zk::diarytest;

namespace {

// Fills a w by h image with one colour and sets a white pixel in every seventh column along the
// diagonal, then encodes it in memory. The row is x * h / w, which stays below h because x stays
// below w: at 300 by 200, x = 7 gives row 4.
QByteArray editTestPicture(int w, int h, const char* format)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 80, 40));
    for (int x = 0; x < w; x += 7) img.setPixelColor(x, x * h / qMax(1, w), Qt::white);
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    img.save(&b, format);
    return bytes;
}

// Asks the image reader for the size without decoding the whole picture. The reader works out the
// format from the bytes, and data it cannot read gives an invalid size that matches none of the
// expected ones. The buffer gets its data before it is opened, as QBuffer ignores setData while
// open.
QSize editTestSize(const QByteArray& data)
{
    QBuffer b;
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    QImageReader r(&b);
    return r.size();
}

// Detects the format from the content, not from a file name. Qt reports it in lower case, so a
// JPEG comes back as "jpeg" even though the cases ask for "JPEG" when encoding.
QByteArray editTestFormat(const QByteArray& data)
{
    QBuffer b;
    b.setData(data);
    b.open(QIODevice::ReadOnly);
    return QImageReader::imageFormat(&b);
}

class FormDiaryEditTest : public DiaryBookFixture {
protected:
    void SetUp() override
    {
        DiaryBookFixture::SetUp();
        // A fatal failure in the base SetUp returns from that function alone, so it has to be
        // checked here before the editor is built on a book that may not be there.
        if (HasFatalFailure()) return;
        LoadMonth(2025, 5, day);
        edit = std::make_unique<TFormDiaryEdit>(dm);
        // Connects the editor to the month list: when the editor changes its date, the list moves
        // to the same day. The step test relies on this to find both on 3 May.
        edit->FOnDateChange = [this](const QDate& d) { list->LocateDay(d); };
        edit->resize(900, 620);
    }
    void TearDown() override
    {
        // The editor was built on dm, so it goes before the base class takes the book down.
        edit.reset();
        DiaryBookFixture::TearDown();
    }
    // Stands in for typing. Setting the whole text is not a user edit, so the modified flag is set
    // by hand, and after the text, so that replacing the text cannot clear it again.
    void TypeText(const QString& text)
    {
        edit->FrRichEdit()->Editor()->setPlainText(text);
        edit->FrRichEdit()->SetModified(true);
    }
    // Writes the data under the test's folder and returns the full path. The QFile closes when the
    // function returns, so the content is on disk before the caller hands the path on.
    QString WriteFile(const QString& name, const QByteArray& data)
    {
        const QString path = folder.file(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(data);
        return path;
    }

    const QDate day{2025, 5, 14};
    std::unique_ptr<TFormDiaryEdit> edit;
};

TEST_F(FormDiaryEditTest, PendingScreenEditsAreSavedWithTheEditorsAndTheRowShowsThem)
{
    list->SetMemo(QStringLiteral("画面の予定"));  // typed on the card, not saved
    // The second argument hands over the list's own changed flag. That is why ScheduleChanged is
    // already true on the next line, before anything has been entered in the editor.
    edit->SetDataSet(*list, list->FDiaryChanged);
    EXPECT_TRUE(edit->ScheduleChanged());
    EXPECT_EQ(edit->MmMemo()->text(), QStringLiteral("画面の予定"));
    TypeText(QStringLiteral("編集窓の日記"));
    edit->EdPhotoTitle()->setText(QStringLiteral("写真"));
    // QLineEdit emits textEdited for user input but not for setText, so the test emits it itself
    // to let the editor notice the change.
    edit->EdPhotoTitle()->textEdited(QStringLiteral("写真"));
    ASSERT_TRUE(edit->BtnSave()->isEnabled());
    // Taken before the save, so a time that the save sets as now plus some offset lies at least
    // that offset after it.
    const QDateTime before = QDateTime::currentDateTime();
    ASSERT_TRUE(edit->SaveDay()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(DayValue("SCHEDULE", "MEMO", day), QVariant(QStringLiteral("画面の予定")));
    EXPECT_EQ(DayValue("DIARY", "PLAINMEMO", day), QVariant(QStringLiteral("編集窓の日記")));
    EXPECT_EQ(DayValue("DIARY", "IMAGENOTE", day), QVariant(QStringLiteral("写真")));
    // The screen's row holds the saved values and counts as saved.
    zk::ds::TClientDataSet& ds = list->DiaryListClt;
    EXPECT_EQ(ds.ChangeCount(), 0);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("PLAINMEMO")).AsString(), QStringLiteral("編集窓の日記"));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("IMAGENOTE")).AsString(), QStringLiteral("写真"));
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("RICHMEMO")).IsNull());
    // Every other screen and the diary reload during the next day.
    EXPECT_GE(before.secsTo(dm.LastUpdateTime()), 86390);
    // 86390 seconds is one day, 86400 seconds, less ten seconds of slack.
    EXPECT_GE(before.secsTo(dm.LastDiaryUpdateTime()), 86390);
}

struct PictureCase {
    const char* name;
    int limit;  // 0: the default
    int w, h;
    const char* format;
    QSize stored, thumb;
    // sameBytes says whether the stored picture must be the source byte for byte, and notice
    // whether the user must be told that it was reduced.
    bool sameBytes, notice;
};

class DiaryPicture : public FormDiaryEditTest, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(DiaryPicture, IsStoredWithinTheLimitWithItsThumbnail)
{
    const PictureCase& c = GetParam();
    // The limit goes into the settings before the editor is given the day and the picture. A zero
    // leaves the setting untouched, so that case runs on the built-in default of 800.
    if (c.limit) dm.DBIniFile().SetData(QStringLiteral("Diary"), QStringLiteral("ImageMaxWH"), qint32(c.limit));
    edit->SetDataSet(*list, false);
    const QByteArray source = editTestPicture(c.w, c.h, c.format);
    ASSERT_TRUE(edit->SetPictureStream(source));
    const QByteArray stored = edit->ImgImage()->Data();
    EXPECT_EQ(editTestSize(stored), c.stored);
    // The stored picture is a JPEG whatever came in. A small PNG therefore keeps its size but not
    // its bytes, while a small JPEG passes through unchanged.
    EXPECT_EQ(editTestFormat(stored), QByteArray("jpeg"));
    EXPECT_EQ(editTestSize(edit->ImgThumbNail()->Data()), c.thumb);
    EXPECT_EQ(stored == source, c.sameBytes);
    if (c.notice) {
        // Fatal on purpose: first() on an empty list is not allowed, so the test must stop here if
        // no message came.
        ASSERT_EQ(prompt.asked.size(), 1);
        EXPECT_EQ(prompt.asked.first(), QStringLiteral("画像を縮小しました。　（長辺:%1ピクセル）").arg(c.limit ? c.limit : 800));
    } else {
        EXPECT_TRUE(prompt.asked.isEmpty());
    }
}

// The longer side is brought down to the limit and the other follows: 1600 by 1200 becomes 800 by
// 600, or 400 by 300 at a limit of 400. The thumbnails are 80 wide, so 300 by 200 gives 200 * 80 /
// 300 = 53.3, stored as 53. The last argument names each case in the test output.
INSTANTIATE_TEST_SUITE_P(
    Cases, DiaryPicture,
    ::testing::Values(PictureCase{"LargeAtTheDefault", 0, 1600, 1200, "PNG", QSize(800, 600), QSize(80, 60), false, true},
                      PictureCase{"LargeAt400", 400, 1600, 1200, "PNG", QSize(400, 300), QSize(80, 60), false, true},
                      PictureCase{"SmallJpeg", 0, 300, 200, "JPEG", QSize(300, 200), QSize(80, 53), true, false},
                      PictureCase{"SmallPng", 0, 300, 200, "PNG", QSize(300, 200), QSize(80, 53), false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FormDiaryEditTest, BadPicturesStoreNothingAndKeepThePreviousOne)
{
    QStringList reported;
    // Collects the error reports in a local list instead of showing them, so that they can be
    // counted.
    SetImageErrorReport([&](const QString& m) { reported << m; });
    edit->SetDataSet(*list, false);
    ASSERT_TRUE(edit->SetPictureStream(editTestPicture(200, 100, "JPEG")));
    const QByteArray previous = edit->ImgImage()->Data();
    // No picture at all.
    EXPECT_FALSE(edit->SetPictureStream(QByteArray("this is no picture")));
    // A header that claims a picture far too large to decode.
    QByteArray huge = editTestPicture(4, 4, "BMP");
    const qint32 side = 60000;
    // In a BMP header the width is the 32-bit number at offset 18 and the height the one at offset
    // 22. Overwriting both claims 60000 by 60000, or 3.6 billion pixels, while the data behind it
    // is still that of a 4 by 4 picture.
    memcpy(huge.data() + 18, &side, 4);
    memcpy(huge.data() + 22, &side, 4);
    EXPECT_FALSE(edit->SetPictureStream(huge));
    EXPECT_EQ(edit->ImgImage()->Data(), previous);
    EXPECT_EQ(reported.size(), 2);
    // A file kind the picture routines do not take.
    reported.clear();
    edit->LoadPictureFile(WriteFile(QStringLiteral("memo.txt"), "text"));
    EXPECT_EQ(edit->ImgImage()->Data(), previous);
    // Joining the two lists accepts the message from either the error report or the prompt, but
    // requires that it appears exactly once.
    EXPECT_EQ(reported + prompt.asked, QStringList{QStringLiteral("サポート外の画像形式です。")});
    // The handler refers to the local list, so it is replaced by an empty one before that list
    // goes out of scope.
    SetImageErrorReport({});
}

TEST(DiaryDrop, OffersTheDropOnlyForPictureFilesOnAnOpenDay)
{
    // Builds the drop data from local paths. The caller's temporary pointer lives until the end of
    // the full expression, so get() stays valid for the call it is passed to.
    const auto mime = [](const QStringList& files) {
        auto* m = new QMimeData;
        QList<QUrl> urls;
        for (const QString& f : files) urls << QUrl::fromLocalFile(f);
        m->setUrls(urls);
        return std::unique_ptr<QMimeData>(m);
    };
    // The test creates none of these files; the names decide, and upper or mixed case in the
    // extension makes no difference.
    EXPECT_TRUE(DiaryDropAccepted(mime({"/tmp/a.jpg", "/tmp/b.PNG", "/tmp/c.Jpeg"}).get(), false));
    // One file of another kind is enough to refuse the whole drop, even with a picture beside it.
    EXPECT_FALSE(DiaryDropAccepted(mime({"/tmp/a.txt", "/tmp/b.jpg"}).get(), false));
    EXPECT_FALSE(DiaryDropAccepted(mime({"/tmp/b.jpg"}).get(), true));
    EXPECT_FALSE(DiaryDropAccepted(mime({}).get(), false));
}

TEST_F(FormDiaryEditTest, TheCancelAnswerToDiscardingSaves)
{
    edit->SetDataSet(*list, false);
    edit->show();
    TypeText(QStringLiteral("残す"));
    // Queues the reply to the coming question. Cancel here means "do not discard", and the checks
    // below show that this saves the text and closes the window.
    prompt.answers = {zk::MsgButton::Cancel};
    edit->BtnCancelClick();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("修正内容を破棄しますか？")});
    EXPECT_FALSE(edit->isVisible());
    EXPECT_EQ(DayValue("DIARY", "PLAINMEMO", day), QVariant(QStringLiteral("残す")));
}

TEST_F(FormDiaryEditTest, AFailedSaveKeepsTheTextStopsTheStepAndLetsTheUserLeave)
{
    // Makes the database refuse new DIARY rows. The day has no such row yet, so saving the text
    // has to insert one and runs into the trigger.
    sql(QStringLiteral("CREATE TRIGGER T_DIARYTEST_REFUSE FOR DIARY BEFORE INSERT AS BEGIN EXCEPTION E_UPDATE; END"));
    edit->SetDataSet(*list, false);
    edit->show();
    TypeText(QStringLiteral("書きかけ"));
    // The close box, "保存しますか" Yes: the save fails and the window stays, text and all.
    prompt.answers = {zk::MsgButton::Yes};
    edit->close();
    EXPECT_TRUE(edit->isVisible());
    // Two prompts: the question whether to save, and the message from the save that failed.
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_TRUE(edit->SaveFailed());
    EXPECT_EQ(edit->FrRichEdit()->PlainText(), QStringLiteral("書きかけ"));
    // "保存" shows the conflict text and stays; a step does not move.
    edit->BtnSaveClick();
    EXPECT_EQ(prompt.asked.size(), 3);
    EXPECT_TRUE(prompt.asked.last().startsWith(QStringLiteral("レコードが見つからないか")));
    EXPECT_TRUE(edit->isVisible());
    EXPECT_FALSE(edit->SaveDay());
    EXPECT_FALSE(edit->StepDay(1));
    EXPECT_EQ(edit->Date(), day);
    EXPECT_EQ(list->CurrentDay(), day);
    // Closing leaves without saving and without asking.
    edit->close();
    EXPECT_FALSE(edit->isVisible());
    // Still three: the direct save, the step and this close added no prompt after the message from
    // the save button.
    EXPECT_EQ(prompt.asked.size(), 3);
    EXPECT_EQ(DayRows("DIARY", day), 0);
}

TEST_F(FormDiaryEditTest, StepsSaveAndMoveTheScreenToTheNextDay)
{
    // The holiday is entered before the editor gets the day, so that its name can appear once the
    // step reaches 3 May.
    AddHoliDay(QStringLiteral("憲法記念日"), hdPublic, QDate(2025, 5, 3));
    ASSERT_TRUE(list->LocateDay(QDate(2025, 5, 2)));
    edit->SetDataSet(*list, false);
    edit->EDTitle()->setText(QStringLiteral("前日"));
    edit->EDTitle()->textEdited(QStringLiteral("前日"));
    // One step does three things that are checked below: it saves the title under 2 May, moves the
    // editor to 3 May and takes the list along.
    ASSERT_TRUE(edit->StepDay(1));
    EXPECT_EQ(edit->Date(), QDate(2025, 5, 3));
    EXPECT_EQ(list->CurrentDay(), QDate(2025, 5, 3));
    EXPECT_EQ(edit->LbDateName()->text(), QStringLiteral("憲法記念日"));
    EXPECT_TRUE(edit->LbDate()->text().startsWith(QStringLiteral("2025年5月3日")));
    EXPECT_EQ(DayValue("SCHEDULE", "TITLE", QDate(2025, 5, 2)), QVariant(QStringLiteral("前日")));
    // From here on the test prepares a filled window for the screenshot; 640 by 480 is below the
    // default limit.
    ASSERT_TRUE(edit->SetPictureStream(editTestPicture(640, 480, "JPEG")));
    edit->show();
    zk::test::Spin(30);
    edit->grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("diary-day-editor.png")));
}

TEST_F(FormDiaryEditTest, ThePictureWindowFitsZoomsWithinFiveStepsAndWritesTheRow)
{
    TFormPopupImage popup(dm);
    popup.resize(500, 400);
    popup.SetImage(editTestPicture(1000, 500, "JPEG"));
    popup.show();
    zk::test::Spin(20);
    const QRect fit = popup.OriginalRect();
    ASSERT_FALSE(fit.isEmpty());
    popup.grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("diary-picture-fit.png")));
    // Two steps more than the scale allows, to show that it stops at its maximum.
    for (int i = 0; i < 7; ++i) popup.WheelStep(1);
    EXPECT_EQ(popup.Scale(), TFormPopupImage::MaxScale);
    EXPECT_EQ(popup.ShownSize().width(), DiaryZoomRect(popup.OriginalRect(), 5).width());
    // Five steps of 1.25 multiply to about 3.05, just over three times the fitted width.
    EXPECT_GT(popup.ShownSize().width(), popup.OriginalRect().width() * 3);
    popup.grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("diary-picture-zoomed.png")));
    // Twelve steps down from 5 would reach -7, so this runs past the lower end as well.
    for (int i = 0; i < 12; ++i) popup.WheelStep(-1);
    EXPECT_EQ(popup.Scale(), TFormPopupImage::MinScale);
    popup.SetFit(false);
    EXPECT_EQ(popup.ShownSize(), QSize(1000, 500));
    // The zoom rectangle: 1.25 per step up, 0.8 per step down, halves to even.
    EXPECT_EQ(DiaryZoomRect(QRect(QPoint(0, 0), QPoint(99, 49)), 1), QRect(QPoint(0, 0), QPoint(124, 61)));
    // QRect corners are inclusive, so (0,0) to (99,49) is 100 by 50. One step up gives 125 by
    // 62.5, rounded to 62, hence the corner (124,61); one step down gives 80 by 40 and the corner
    // (79,39).
    EXPECT_EQ(DiaryZoomRect(QRect(QPoint(0, 0), QPoint(99, 49)), -1), QRect(QPoint(0, 0), QPoint(79, 39)));
    // Bound to the screen's row: a loaded file goes into IMAGE and THUMBNAIL.
    bool loading = false;
    popup.SetImageField(list.get(), &loading);
    EXPECT_FALSE(popup.Locked());
    popup.LoadFile(WriteFile(QStringLiteral("big.png"), editTestPicture(1600, 1200, "PNG")));
    zk::test::Spin(20);
    EXPECT_EQ(editTestSize(list->DiaryListClt.FieldByName(QStringLiteral("IMAGE")).AsBytes()), QSize(800, 600));
    EXPECT_EQ(editTestSize(list->DiaryListClt.FieldByName(QStringLiteral("THUMBNAIL")).AsBytes()), QSize(80, 60));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("画像を縮小しました。　（長辺:800ピクセル）")});
    // Loading the file changed just the fields of the screen's row. The list's save is what puts
    // the DIARY row into the book.
    ASSERT_TRUE(list->Save());
    EXPECT_EQ(DayRows("DIARY", day), 1);
}

}  // namespace
