// The day panel on a book: what a day's save writes, read back by another
// connection, and a save killed at any moment.
#include "OpenBookFixture.h"

#include "BookList.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "CrashHarness.h"
#include "FrameDayInfo.h"
#include "FrameRichEditor.h"
#include "RtfReader.h"
#include "RtfTestUtil.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTableWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cstdio>
#include <cstdlib>

using zk::dayinfo::TFrameDayInfo;

namespace {

// The crash writer saves under this same day in another process, so the killed-save test finds its
// row by it.
const QDate kDiDay(2024, 6, 12);

// Answers an empty array when the sample cannot be opened, so a missing file only shows in the
// checks of the calling test.
QByteArray diSample(const char* name)
{
    QFile f(QStringLiteral(ZK_RTF_SAMPLES "/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Types a bold red word after some plain text.
void diTypePage(TFrameDayInfo& panel, const QString& plain, const QString& bold)
{
    // Writes through a cursor on the document, which a read-only editor does not stop; the
    // locked-day test relies on that. Starting at the end makes repeated calls append, and an
    // empty `bold` adds nothing.
    QTextEdit* e = panel.FrRichEdit()->Editor();
    QTextCursor c(e->document());
    c.movePosition(QTextCursor::End);
    c.insertText(plain);
    QTextCharFormat f;
    f.setFontWeight(QFont::Bold);
    f.setForeground(QColor(255, 0, 0));
    c.insertText(bold, f);
}

class DayInfo : public OpenBookFixture {
protected:
    void TearDown() override
    {
        // The lock date is shared state outside the fixture. A null date takes the lock off again,
        // so a test that locked a day does not lock the days of the next one.
        CommonState().SetMainLockDate(QDate());
        OpenBookFixture::TearDown();
    }
    // Reads the day's page over a connection of its own, so it shows what was really stored and
    // not what the panel holds. The list is formatted bytes, plain text, deleted flag; it is empty
    // when the day has no row. Soft-deleted rows are returned too, and a NULL page comes back as a
    // null QVariant.
    QVariantList diaryRow(const QDate& d)
    {
        zk::db::Connection c(other());
        c.open();
        zk::db::Query q(c);
        q.setSql(QStringLiteral("SELECT RICHMEMO, PLAINMEMO, DELETED FROM DIARY WHERE RECDATE = :D"));
        q.param(QStringLiteral("D")).setValue(d);
        q.open();
        if (!q.next()) return {};
        return {q.field(0).isNull() ? QVariant() : QVariant(q.field(0).asBytes()), q.field(1).asVariant(),
                q.field(2).asVariant()};
    }
    // A table name cannot be a bound parameter, so it is put into the statement itself.
    // Soft-deleted rows count as well.
    int count(const char* table)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table))).toInt();
    }
};

TEST_F(DayInfo, TypingOnADayWithoutAPageInsertsOneRowAndReadsBackFormatted)
{
    TFrameDayInfo panel(dm);
    panel.SetDayInfo(false, kDiDay);
    diTypePage(panel, QStringLiteral("今日は"), QStringLiteral("晴れ"));
    ASSERT_TRUE(panel.DiaryApplyUpdate());
    const QVariantList row = diaryRow(kDiDay);
    ASSERT_EQ(row.size(), 3);
    EXPECT_EQ(row[1].toString(), QStringLiteral("今日は晴れ"));
    EXPECT_FALSE(row[2].toBool());
    QTextDocument back;
    ASSERT_TRUE(zk::rtf::ReadRtf(row[0].toByteArray(), back).ok);
    // Looks for the bold and the red on exactly the second word: the match begins inside the run's
    // format list and ends at the run's closing bracket.
    EXPECT_NE(zk::rtftest::DescribeDocument(back).indexOf(QStringLiteral("b,fg=#ff0000|晴れ]")), -1)
        << zk::rtftest::DescribeDocument(back).toStdString();
    EXPECT_EQ(count("SCHEDULE"), 0);  // an empty entry writes nothing
    EXPECT_FALSE(panel.FrRichEdit()->Modified());

    // Saved again without a reload, and read by a new panel.
    diTypePage(panel, QStringLiteral("。"), QString());
    EXPECT_TRUE(panel.DiaryApplyUpdate());
    EXPECT_EQ(diaryRow(kDiDay).value(1).toString(), QStringLiteral("今日は晴れ。"));
    TFrameDayInfo other(dm);
    other.SetDayInfo(false, kDiDay);
    EXPECT_EQ(other.FrRichEdit()->Editor()->toPlainText(), QStringLiteral("今日は晴れ。"));
}

TEST_F(DayInfo, ASoftDeletedPageIsRevivedAndAnEmptiedPageStays)
{
    sql(QStringLiteral("INSERT INTO DIARY (RECDATE, RICHMEMO, PLAINMEMO, DELETED, UPDATEUSER, UPDATETIME) "
                       "VALUES (:D, 'old', 'old', True, 'x', '2024-01-01 00:00:00')"),
        {{"D", kDiDay}});
    TFrameDayInfo panel(dm);
    panel.SetDayInfo(false, kDiDay);
    // The row still holds 'old', but a deleted page has to show as no page at all.
    EXPECT_TRUE(panel.FrRichEdit()->IsEmpty());
    diTypePage(panel, QStringLiteral("新しい"), QString());
    ASSERT_TRUE(panel.DiaryApplyUpdate());
    EXPECT_EQ(diaryRow(kDiDay).value(1).toString(), QStringLiteral("新しい"));
    EXPECT_FALSE(diaryRow(kDiDay).value(2).toBool());

    panel.FrRichEdit()->Editor()->clear();
    // Set by hand, so that the save sees a changed page whatever clear() does to the flag.
    panel.FrRichEdit()->SetModified(true);
    ASSERT_TRUE(panel.DiaryApplyUpdate());
    const QVariantList row = diaryRow(kDiDay);
    ASSERT_EQ(row.size(), 3);
    // An emptied page is kept as a live row with both texts NULL, neither deleted nor flagged as
    // deleted.
    EXPECT_TRUE(row[0].isNull());
    EXPECT_TRUE(row[1].isNull());
    EXPECT_FALSE(row[2].toBool());
    // Still the seeded row: reviving it updated it in place and added no second one for the day.
    EXPECT_EQ(count("DIARY"), 1);
}

TEST_F(DayInfo, ASamplePageSavedWithoutAnEditKeepsItsBytes)
{
    const QByteArray blob = diSample("pictures.rtf") + diSample("object.rtf").left(0);
    sql(QStringLiteral("INSERT INTO DIARY (RECDATE, RICHMEMO, PLAINMEMO, DELETED, UPDATEUSER, UPDATETIME) "
                       "VALUES (:D, :R, 'p', False, 'x', '2024-01-01 00:00:00')"),
        {{"D", kDiDay}, {"R", blob}});
    TFrameDayInfo panel(dm);
    panel.SetDayInfo(false, kDiDay);
    // Also catches a missing sample file, which would have stored an empty page and made the byte
    // comparison below pointless.
    EXPECT_FALSE(panel.FrRichEdit()->IsEmpty());
    // Only the title changes. The save then has an entry to write while the page is untouched, and
    // the stored bytes must not be replaced by a freshly written version of the same text.
    panel.EDTitle()->setText(QStringLiteral("旅行"));
    ASSERT_TRUE(panel.DiaryApplyUpdate());
    EXPECT_EQ(diaryRow(kDiDay).value(0).toByteArray(), blob);
    EXPECT_EQ(value(QStringLiteral("SELECT TITLE FROM SCHEDULE WHERE RECDATE = :D"), {{"D", kDiDay}}).toString(),
              QStringLiteral("旅行"));
}

TEST_F(DayInfo, TheScheduleEventFiresOnEveryChangeButNotWhileLoading)
{
    sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME) "
                       "VALUES (:D, '誕生日', 'ケーキ', 2, False, 'x', '2024-01-01 00:00:00')"),
        {{"D", kDiDay}});
    TFrameDayInfo panel(dm);
    QStringList told;
    // Each call is noted as the title followed by the mark's number, so title 誕生日 with mark 2
    // becomes 誕生日2.
    panel.SetOnSchduleCltChange([&](QObject*, const QString& t, TMarkLevel m) { told << t + QString::number(m); });
    panel.SetDayInfo(false, kDiDay);
    // One call for the whole load, with title and mark already in place; a call per filled field
    // would leave more entries here.
    EXPECT_EQ(told, QStringList{QStringLiteral("誕生日2")});
    EXPECT_EQ(panel.MmMemo()->toPlainText(), QStringLiteral("ケーキ"));
    told.clear();
    panel.EDTitle()->setFocus();
    // Puts the caret behind the loaded title without selecting it, so the keys append instead of
    // replacing it.
    panel.EDTitle()->end(false);
    QTest::keyClicks(panel.EDTitle(), QStringLiteral("ab"));
    panel.CmbMark()->setCurrentIndex(3);
    // Two keys and one mark change make three calls, each carrying the state right after its
    // change.
    EXPECT_EQ(told, (QStringList{QStringLiteral("誕生日a2"), QStringLiteral("誕生日ab2"), QStringLiteral("誕生日ab3")}));
    panel.SetDayInfo(false, kDiDay);  // the same day: nothing
    EXPECT_EQ(told.size(), 3);
    EXPECT_FALSE(panel.CheckNeedRefresh());
    ASSERT_TRUE(panel.DiaryApplyUpdate());
    EXPECT_EQ(value(QStringLiteral("SELECT MARK FROM SCHEDULE WHERE RECDATE = :D"), {{"D", kDiDay}}).toInt(), 3);
    // A save stamps the book's diary time a day ahead, so panels reload.
    EXPECT_TRUE(panel.CheckNeedRefresh());
}

TEST_F(DayInfo, ALockedDaySavesNothingAndCannotBeEdited)
{
    // The lock date equals the day shown, so this also fixes the boundary: the lock date itself is
    // locked.
    CommonState().SetMainLockDate(kDiDay);
    TFrameDayInfo panel(dm);
    panel.SetDayInfo(false, kDiDay);
    EXPECT_TRUE(panel.FrRichEdit()->ReadOnly());
    EXPECT_TRUE(panel.EDTitle()->isReadOnly());
    EXPECT_FALSE(panel.CmbMark()->isEnabled());
    EXPECT_FALSE(panel.ActShowEdirMenu()->isEnabled());
    // Neither a document cursor nor setText() is held back by the read-only state, so the save
    // below really has changes it must refuse.
    diTypePage(panel, QStringLiteral("書けない"), QString());
    panel.EDTitle()->setText(QStringLiteral("x"));
    // Answers true although nothing is written: a locked day is no failed save, and the row counts
    // below show that it was skipped.
    EXPECT_TRUE(panel.DiaryApplyUpdate());
    EXPECT_EQ(count("DIARY"), 0);
    EXPECT_EQ(count("SCHEDULE"), 0);
}

TEST_F(DayInfo, ASaveConflictIsShownAndTheNextSaveTriesAgain)
{
    TFrameDayInfo panel(dm);
    panel.SetDayInfo(false, kDiDay);
    diTypePage(panel, QStringLiteral("一"), QString());
    ASSERT_TRUE(panel.DiaryApplyUpdate());
    // Another program changes the page meanwhile.
    sql(QStringLiteral("UPDATE DIARY SET PLAINMEMO = 'other', UPDATETIME = '2030-01-01 00:00:00' WHERE RECDATE = :D"),
        {{"D", kDiDay}});
    diTypePage(panel, QStringLiteral("二"), QString());
    // Forgets earlier prompts, so that the check below sees only what this save asked or told.
    prompt.asked.clear();
    const bool saved = panel.DiaryApplyUpdate();
    // Both outcomes are accepted, but no mixture. A refused save must tell the user, keep the page
    // marked as modified for another try and leave the other program's text alone.
    if (!saved) {
        EXPECT_FALSE(prompt.asked.isEmpty());
        EXPECT_TRUE(panel.FrRichEdit()->Modified());
        EXPECT_EQ(diaryRow(kDiDay).value(1).toString(), QStringLiteral("other"));
    } else {
        // Update-or-insert writes over the other change: the page is whole.
        EXPECT_EQ(diaryRow(kDiDay).value(1).toString(), QStringLiteral("一二"));
    }
}

// A stand-in host: the panel docked under an entry table, as a screen shows it.
TEST_F(DayInfo, PicturesOfThePanelUnderATableOnAHolidayAndALockedDay)
{
    QWidget host;
    host.resize(820, 460);
    auto* lay = new QVBoxLayout(&host);
    auto* table = new QTableWidget(6, 5, &host);
    table->setHorizontalHeaderLabels({QStringLiteral("日付"), QStringLiteral("費目"), QStringLiteral("品名"),
                                      QStringLiteral("金額"), QStringLiteral("備考")});
    lay->addWidget(table, 1);
    // The host is the parent and deletes the panel with itself.
    auto* panel = new TFrameDayInfo(dm, &host);
    panel->SetShowEditOnly(true);
    lay->addWidget(panel, 1);
    // A Sunday as well as a holiday, so the date label is expected in red.
    const QDate holiday(2024, 5, 5);
    panel->SetDayInfo(false, holiday);
    EXPECT_EQ(panel->LbDate()->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(panel->LbDate()->text(), QStringLiteral("2024年5月5日(日)"));
    panel->EDTitle()->setText(QStringLiteral("憲法記念日"));
    diTypePage(*panel, QStringLiteral("家族で公園へ。"), QStringLiteral("楽しかった"));
    host.show();
    zk::test::Spin(100);
    EXPECT_TRUE(zk::test::ShootWindow(host, QStringLiteral("day-panel-holiday.png")));
    // Has to come before the day changes: the text checked at the end is the one loaded back from
    // the book.
    ASSERT_TRUE(panel->DiaryApplyUpdate());
    // A Saturday, shown in blue. Moving away also makes the later call for the holiday a real
    // load, since asking for the day already shown does nothing.
    panel->SetDayInfo(false, QDate(2024, 6, 15));
    EXPECT_EQ(panel->LbDate()->palette().color(QPalette::WindowText), QColor(Qt::blue));

    // The holiday lies before the lock date and not on it, so earlier days must be locked too.
    CommonState().SetMainLockDate(QDate(2024, 5, 31));
    panel->SetDayInfo(false, holiday);
    EXPECT_TRUE(panel->FrRichEdit()->ReadOnly());
    EXPECT_EQ(panel->FrRichEdit()->Editor()->toPlainText(), QStringLiteral("家族で公園へ。楽しかった"));
    zk::test::Spin(100);
    EXPECT_TRUE(zk::test::ShootWindow(host, QStringLiteral("day-panel-locked.png")));
}

// Saves a page and a schedule entry of one day again and again, each time
// with a new text of a new length.
ZK_CRASH_WRITER(SaveDayPages)
{
    // Takes the prompts in place of a user, so a message cannot leave this process waiting; their
    // texts go to stderr on failure.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    UpdateUserName = QStringLiteral("tester");
    // The first argument is the path of the book file. It is entered in the book list here because
    // this process starts without the fixture's setup.
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    if (!dm.OpenKakeibo(QString())) {
        std::fprintf(stderr, "no book: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(2);
    }
    TFrameDayInfo panel(dm);
    panel.SetDayInfo(false, kDiDay);
    // Reported only after the book is open and the day loaded, so the rounds that follow are
    // purely saves.
    zk::test::CrashWriterReady();
    // Has no end of its own: the process is killed from outside or leaves with code 3 when a save
    // fails.
    for (int n = 1;; ++n) {
        panel.FrRichEdit()->Editor()->clear();
        // The length runs from 1 to 50 characters and starts over: n = 1 gives 2, n = 49 gives 50,
        // n = 50 gives 1. The number behind it makes each page different from the one before.
        diTypePage(panel, QString(n % 50 + 1, QChar(u'字')), QStringLiteral("#%1").arg(n));
        panel.EDTitle()->setText(QStringLiteral("t%1").arg(n % 1000));
        if (!panel.DiaryApplyUpdate()) {
            std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
            std::exit(3);
        }
        zk::test::CrashUnitDone();
    }
}

TEST_F(DayInfo, ASaveKilledAtAnyMomentLeavesAWholePage)
{
    // Lets go of the fixture's own book first, since the writer opens the same file from another
    // process.
    dm.LogOut(false, true);
    zk::test::KillDuring(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("SaveDayPages"), {file}),
                         zk::test::kDefaultKillTrials, [&](const zk::test::KillTrial&) {
                             ASSERT_TRUE(zk::test::ValidateBook(file));
                             const QVariantList row = diaryRow(kDiDay);
                             // Killed before the first save was stored: no page at all is a valid
                             // state.
                             if (row.isEmpty()) return;
                             QTextDocument doc;
                             ASSERT_TRUE(zk::rtf::ReadRtf(row[0].toByteArray(), doc).ok);
                             EXPECT_FALSE(zk::rtf::ReadRtf(row[0].toByteArray(), doc).damaged);
                             // Both columns must come from the same save. As each round writes
                             // another number, a new formatted page beside an old plain text would
                             // differ here.
                             EXPECT_EQ(doc.toPlainText(), row[1].toString());
                             // Every round saves the same day, so a second row would mean that a
                             // save inserted where it should have updated.
                             EXPECT_LE(count("DIARY"), 1);
                             EXPECT_LE(count("SCHEDULE"), 1);
                         });
}

}  // namespace
