/*
 * Tests the editor behind the tax-rate and closing-day histories, together with the functions that
 * turn closing days and start months into cell text and back. A test loads the history of one
 * code, adds rows through AppendRow or the data set, calls Save or CloseQuery, and then compares
 * the book's tables, the questions asked and the calls recorded by the fake module. Rows stay
 * pending in the data set until a save succeeds, so refused and failed saves are checked for
 * leaving the book untouched.
 */
#include "BookFixture.h"
#include "HistoryEditor.h"

#include "Exceptions.h"

using TSave = THistoryEditor::TSaveResult;
using zk::MsgButton;

namespace {

QDate firstOfThisMonth()
{
    const QDate t = QDate::currentDate();
    return QDate(t.year(), t.month(), 1);
}

class HistoryEditorTest : public BookFixture {
protected:
    // Reads the live rates straight from the book, bypassing the editor. The row without a start
    // date comes first, so expected lists run from the oldest rate to the newest.
    QVariantList rates(int code)
    {
        return column(QStringLiteral("SELECT ZEIRITU FROM ZEILIST WHERE HIMOKUCODE = :C AND DELETED = False "
                                     "ORDER BY STARTDATE NULLS FIRST"),
                      {{QStringLiteral("C"), code}});
    }
    FakeHimokuDatMod fake;
};

}  // namespace

TEST(HistoryTextsOfClosingDays, CellTextsAndTypedValues)
{
    EXPECT_EQ(SimebiCellText(QVariant()), QString());
    // Both 0 and 31 show as month end, whereas -1 means no closing day and a null cell stays
    // blank.
    EXPECT_EQ(SimebiCellText(0), QStringLiteral("月末"));
    EXPECT_EQ(SimebiCellText(31), QStringLiteral("月末"));
    EXPECT_EQ(SimebiCellText(-1), QStringLiteral("なし"));
    EXPECT_EQ(SimebiCellText(25), QStringLiteral("25"));
    // Typed numbers are folded into the valid range: "0", "32" and "99" all become 31, while "30"
    // is kept. Month end reads as 31 here, unlike StrToSimebi, which gives 0 for the same word.
    const struct {
        const char* text;
        int value;
    } typed[] = {{"月末", 31}, {"なし", -1}, {"15", 15}, {"0", 31}, {"32", 31}, {"99", 31}, {"30", 30}};
    for (const auto& c : typed) EXPECT_EQ(SimebiCellValue(QString::fromUtf8(c.text)), c.value) << c.text;
    EXPECT_THROW(SimebiCellValue(QStringLiteral("x")), zk::EConvertError);
}

TEST(HistoryTextsOfClosingDays, StartMonthsAsFiscalYearAndAccountingMonth)
{
    // December closing, no shifts: the fiscal month is the calendar month.
    EXPECT_EQ(SimebiStartFromText(QStringLiteral("2024/4"), 12, 0, 0), QDate(2024, 4, 1));
    EXPECT_EQ(SimebiStartText(QDate(2024, 4, 1), false, 12, 0, 0), QStringLiteral("2024年 4月度"));
    // The edit text carries no day, so the 17th disappears and reading this text back would give 1
    // April.
    EXPECT_EQ(SimebiStartText(QDate(2024, 4, 17), true, 12, 0, 0), QStringLiteral("2024/4"));
    EXPECT_EQ(SimebiStartText(QDate(), false, 12, 0, 0), QString());
    // Unreadable or empty text gives an empty result and does not throw, in contrast to
    // SimebiCellValue.
    EXPECT_FALSE(SimebiStartFromText(QStringLiteral("abc"), 12, 0, 0));
    EXPECT_FALSE(SimebiStartFromText(QString(), 12, 0, 0));
    // Whatever the closing month and shifts, the edit text reads back as the same month.
    for (int simeTuki : {3, 12})
        for (int getudoShift : {-1, 0, 1})
            for (int nendoShift : {-1, 0})
                for (const QDate& d : {QDate(2024, 1, 1), QDate(2024, 3, 1), QDate(2024, 4, 1), QDate(2023, 12, 1)}) {
                    // The sample dates are all the first of a month, since the text could not
                    // bring back any other day.
                    const QString text = SimebiStartText(d, true, simeTuki, getudoShift, nendoShift);
                    EXPECT_EQ(SimebiStartFromText(text, simeTuki, getudoShift, nendoShift), d)
                        << text.toStdString() << " " << simeTuki << " " << getudoShift << " " << nendoShift;
                }
}

TEST_F(HistoryEditorTest, StartingATaxHistoryFromARateChangeSavesTwoRows)
{
    THistoryEditor h(dm, THistoryKind::Zei);
    h.Load(101);
    ASSERT_TRUE(h.Active());
    EXPECT_EQ(h.DataSet().RecordCount(), 0);
    h.DeleteAll();
    h.AppendRow(QVariant(), 8.0);
    h.AppendRow(QDate::currentDate(), 10.0);
    // Two appended rows leave the counter at -3. The query further down wants DATANO above zero,
    // so these negative numbers must be replaced before the rows reach the book.
    EXPECT_EQ(h.DataNo(), -3);
    EXPECT_TRUE(h.HasChanges());
    EXPECT_EQ(h.Save(&fake), TSave::Saved);
    EXPECT_EQ(rates(101), (QVariantList{8.0, 10.0}));
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM ZEILIST WHERE HIMOKUCODE = 101 AND DATANO > 0 AND "
                                    "UPDATEUSER = 'tester'"))
                  .value(0)
                  .toInt(),
              2);
    // The tax kind reports DataChanged before its history mark; the closing-day kind reports them
    // the other way round.
    EXPECT_EQ(fake.calls, (QStringList{QStringLiteral("DataChanged"), QStringLiteral("ZeiHistory=1")}));
    EXPECT_FALSE(h.HasChanges());
    // Nothing changed: the tax history says so and writes nothing.
    EXPECT_EQ(h.Save(&fake), TSave::NothingToSave);
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
}

TEST_F(HistoryEditorTest, DuplicateStartDatesAreRefusedBeforeWriting)
{
    const QVariantList before = rates(2);
    ASSERT_FALSE(before.isEmpty());
    for (THistoryKind kind : {THistoryKind::Zei, THistoryKind::Simebi}) {
        THistoryEditor h(dm, kind);
        h.Load(kind == THistoryKind::Zei ? 2 : 100);
        // Two rows without a start date clash just like two rows with the same date, so null is
        // tried as well.
        for (const QVariant& start : {QVariant(QDate(2030, 1, 1)), QVariant()}) {
            h.AppendRow(start, 9);
            h.AppendRow(start, 7);
            prompt.asked.clear();
            EXPECT_EQ(h.Save(&fake), TSave::Duplicate);
            EXPECT_EQ(prompt.asked, QStringList{h.DuplicateMessage()});
            // Reloading drops the refused rows, so the next pass again starts from what the book
            // holds.
            h.Reload();
        }
    }
    EXPECT_EQ(rates(2), before);
    // This query has no DELETED filter, so even a row marked as deleted would show up.
    EXPECT_TRUE(column(QStringLiteral("SELECT DATANO FROM SIMEBILIST WHERE HIMOKUCODE = 100")).isEmpty());
    EXPECT_TRUE(fake.calls.isEmpty());
}

TEST_F(HistoryEditorTest, ClosingDayRowsOfAPageRootAndOfAnAccount)
{
    for (int code : {3, 100}) {
        fake.calls.clear();
        THistoryEditor h(dm, THistoryKind::Simebi);
        h.Load(code);
        // The row is appended through the data set itself to see the defaults filled in: closing
        // day 0, the first of the current month and the loaded code.
        h.DataSet().Append();
        EXPECT_EQ(h.DataSet().FieldByName(QStringLiteral("SIMEBI")).AsInteger(), 0);
        EXPECT_EQ(h.DataSet().FieldByName(QStringLiteral("STARTDATE")).AsDate(), firstOfThisMonth());
        EXPECT_EQ(h.DataSet().FieldByName(QStringLiteral("HIMOKUCODE")).AsInteger(), code);
        h.DataSet().FieldByName(QStringLiteral("SIMEBI")).SetAsInteger(25);
        EXPECT_EQ(h.Save(&fake), TSave::Saved);
        // The code decides the mark: 3 is reported as a page history, 100 as an ordinary one.
        const QString mark = code == 3 ? QStringLiteral("PageSimeHistory=1") : QStringLiteral("SimeHistory=1");
        EXPECT_EQ(fake.calls, (QStringList{mark, QStringLiteral("DataChanged")}));
        EXPECT_EQ(column(QStringLiteral("SELECT SIMEBI FROM SIMEBILIST WHERE HIMOKUCODE = :C"), {{"C", code}}),
                  QVariantList{25});
    }
}

TEST_F(HistoryEditorTest, CloseQueryAsksOnlyWithChanges)
{
    THistoryEditor h(dm, THistoryKind::Zei);
    h.Load(101);
    EXPECT_TRUE(h.CloseQuery(&fake));
    EXPECT_TRUE(prompt.asked.isEmpty());

    h.AppendRow(QDate(2030, 1, 1), 10.0);
    // The answers are used up in order. Cancel and None both keep the dialog open, and No lets it
    // close.
    prompt.answers = {MsgButton::Cancel, MsgButton::None, MsgButton::No};
    EXPECT_FALSE(h.CloseQuery(&fake));
    EXPECT_FALSE(h.CloseQuery(&fake));
    EXPECT_TRUE(h.CloseQuery(&fake));
    EXPECT_EQ(prompt.asked.size(), 3);
    EXPECT_EQ(prompt.asked.value(0), QStringLiteral("変更内容を保存しますか？。"));
    // Answering No writes nothing, yet the row stays pending in the editor, which is why the Yes
    // below can still save the 10.0.
    EXPECT_TRUE(rates(101).isEmpty());

    // Yes saves and closes; a refused save keeps the dialog open.
    prompt.answers = {MsgButton::Yes};
    EXPECT_TRUE(h.CloseQuery(&fake));
    EXPECT_EQ(rates(101), QVariantList{10.0});
    // The same start date is now already saved, so this row is refused. The first prompt is the
    // save question and the second the duplicate message, hence index 1.
    h.AppendRow(QDate(2030, 1, 1), 12.0);
    prompt.answers = {MsgButton::Yes};
    prompt.asked.clear();
    EXPECT_FALSE(h.CloseQuery(&fake));
    EXPECT_EQ(prompt.asked.value(1), QStringLiteral("適用開始日が重複しています。"));
}

TEST_F(HistoryEditorTest, ANegativeCodeLoadsNothing)
{
    THistoryEditor h(dm, THistoryKind::Zei);
    h.Load(-1);
    EXPECT_FALSE(h.Active());
    // With nothing loaded, Save and CloseQuery both finish without a module, so null is accepted
    // here.
    EXPECT_EQ(h.Save(nullptr), TSave::NothingToSave);
    EXPECT_TRUE(h.CloseQuery(nullptr));
}

TEST_F(HistoryEditorTest, ClosingDayCellsShowAndReadFiscalMonths)
{
    // December closing, no month shift: fiscal year 2024, month 4 is April 2024.
    ASSERT_EQ(GetMainSimeTuki(), 12);
    THistoryEditor h(dm, THistoryKind::Simebi);
    h.Load(100);
    h.DataSet().Append();
    // SetText goes through the typed-value conversion, DisplayText gives the long form and Text
    // the form offered for editing.
    TField& start = h.DataSet().FieldByName(QStringLiteral("STARTDATE"));
    TField& simebi = h.DataSet().FieldByName(QStringLiteral("SIMEBI"));
    start.SetText(QStringLiteral("2024/4"));
    EXPECT_EQ(start.AsDate(), QDate(2024, 4, 1));
    EXPECT_EQ(start.DisplayText(), QStringLiteral("2024年 4月度"));
    EXPECT_EQ(start.Text(), QStringLiteral("2024/4"));
    start.SetText(QStringLiteral("いつか"));
    EXPECT_EQ(start.AsDate(), QDate(2024, 4, 1)) << "an unreadable month changes nothing";
    EXPECT_EQ(simebi.DisplayText(), QStringLiteral("月末"));
    simebi.SetText(QStringLiteral("なし"));
    EXPECT_EQ(simebi.AsInteger(), -1);
    EXPECT_EQ(simebi.DisplayText(), QStringLiteral("なし"));
    simebi.SetText(QStringLiteral("40"));
    EXPECT_EQ(simebi.AsInteger(), 31);
    h.DataSet().Post();
    // The texts survive reopening the history (全取消).
    ASSERT_EQ(h.Save(nullptr), TSave::Saved);
    h.Reload();
    EXPECT_EQ(h.DataSet().FieldByName(QStringLiteral("STARTDATE")).DisplayText(), QStringLiteral("2024年 4月度"));
}

TEST_F(HistoryEditorTest, AFailedWriteRollsBackShowsTheErrorAndKeepsTheRows)
{
    THistoryEditor h(dm, THistoryKind::Zei);
    h.Load(101);
    h.AppendRow(QDate(2030, 1, 1), 10.0);
    h.AppendRow(QDate(2031, 1, 1), 12.0);
    // A user name longer than the column makes the insert fail in the book.
    UpdateUserName = QString(30, u'x');
    EXPECT_EQ(h.Save(&fake), TSave::Failed);
    // The user name is global, so it is put back as soon as the failing save is over.
    UpdateUserName = QStringLiteral("tester");
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_FALSE(dm.InTransaction());
    // Both rows are still counted as changes and no notification went out, so the user can correct
    // the cause and save again.
    EXPECT_EQ(h.DataSet().ChangeCount(), 2);
    EXPECT_TRUE(rates(101).isEmpty());
    EXPECT_TRUE(fake.calls.isEmpty());
    EXPECT_FALSE(h.SavedAny());
}
