// What the diary's editors take and what it does on a book it cannot show:
// the schedule memo and the picture title stop at their columns' lengths
// however the text arrives, and an InterBase-form book (a smartphone copy)
// loads nothing and says nothing.
#include "DiaryBookFixture.h"

#include "DiaryCardView.h"
#include "FormDiaryEdit.h"
#include "FrameRichEditor.h"
#include "TestSupport.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

using namespace zk::diarytest;

namespace {

// Types a text into a widget key by key, Japanese included.
void limitTestType(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Typed, pasted or set, the text stops at the limit.
void expectLimit(QLineEdit* edit, int limit)
{
    const QString longer = QString(limit + 5, QChar(u'予'));
    limitTestType(edit, longer);
    EXPECT_EQ(edit->text(), QString(limit, QChar(u'予'))) << "typed";
    edit->clear();
    QApplication::clipboard()->setText(longer);
    edit->paste();
    EXPECT_EQ(edit->text().size(), limit) << "pasted";
    edit->clear();
}

class DiaryLimits : public DiaryBookFixture {};

TEST_F(DiaryLimits, TheMemoAndThePictureTitleStopAtTheirLengthsAndAreSavedSo)
{
    const QDate day(2025, 5, 14);
    // The card of the month view.
    TDiaryCard card(day, false, nullptr);
    expectLimit(card.Memo, 80);

    // The day editor: what it saves is what the boxes took.
    LoadMonth(2025, 5, day);
    TFormDiaryEdit edit(dm);
    edit.FOnDateChange = [this](const QDate& d) { list->LocateDay(d); };
    edit.SetDataSet(*list, list->FDiaryChanged);
    expectLimit(edit.MmMemo(), 80);
    expectLimit(edit.EdPhotoTitle(), 20);
    const QString memo = QStringLiteral("歯医者") + QString(80, QChar(u'x'));
    const QString note = QStringLiteral("海辺の写真") + QString(20, QChar(u'y'));
    limitTestType(edit.MmMemo(), memo);
    limitTestType(edit.EdPhotoTitle(), note);
    // A picture title is a diary column: the row needs a diary to carry it.
    edit.FrRichEdit()->Editor()->setPlainText(QStringLiteral("晴れ"));
    edit.FrRichEdit()->SetModified(true);
    ASSERT_TRUE(edit.SaveDay()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(DayValue("SCHEDULE", "MEMO", day), QVariant(memo.left(80)));
    EXPECT_EQ(DayValue("DIARY", "IMAGENOTE", day), QVariant(note.left(20)));
}

// The smartphone copy of a book, with a day that would show were it a
// desktop book, opened in place of the fixture's book.
TEST_F(DiaryLimits, AnInterBaseFormBookLoadsNothingAndSaysNothing)
{
    list.reset();
    dm.LogOut(false, true);
    file = folder.file(QStringLiteral("スマホ.fdb"));
    ASSERT_TRUE(zk::test::CopyNewBook(file, ovInterbase2020));
    sql(QStringLiteral("INSERT INTO SCHEDULE (RECDATE, TITLE, MEMO, MARK, DELETED, UPDATEUSER, UPDATETIME)"
                       " VALUES ('2025-05-05', 'こどもの日', '柏餅', 0, False, 'x', '2025-05-01 10:00:00')"));
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, file, true));
    ASSERT_TRUE(dm.OpenKakeibo(QString())) << prompt.asked.join(u'\n').toStdString();
    ASSERT_TRUE(dm.InterBase());
    prompt.asked.clear();
    list = std::make_unique<TDiaryList>(dm);
    EXPECT_TRUE(list->Load(DiaryDays(drMonth, 2025, 5, QDate(2025, 5, 5)), QDate(2025, 5, 5)));
    EXPECT_FALSE(list->DiaryListClt.Active());
    EXPECT_FALSE(list->CurrentDay().isValid());
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
}

}  // namespace
