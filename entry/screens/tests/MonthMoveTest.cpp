// "伝票の月度変更" on the expense screen, on books that close their year in
// March or December and shift their year names: the user opens a bill from
// the voucher list, presses the button, picks a month in the dialog and
// presses 実行; the voucher is stored in that calendar month, and the lock
// date is checked against that month.
#include "ScreenFixture.h"

#include "DataGrid.h"
#include "DatMod.h"
#include "DateEngine.h"
#include "DBIniFile.h"
#include "FormGetudoChange.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zk::entrytest;

namespace {

class MonthMove : public ScreenFixture {
protected:
    void SetUp() override
    {
        savedSimeTuki = CommonState().MainSimeTuki();
        savedShift = CommonState().MainNendoShift();
        ScreenFixture::SetUp();
    }
    void TearDown() override
    {
        ScreenFixture::TearDown();
        CommonState().SetMainSimeTuki(quint16(savedSimeTuki));
        CommonState().SetMainNendoShift(savedShift);
    }
    // The book's closing month and year-name shift, read back as a login does.
    void Closing(int simeTuki, int shift)
    {
        TDBIniFile& ini = dm.DBIniFile();
        ini.SetData(QStringLiteral("Sime"), QStringLiteral("SimeTuki"), qint32(simeTuki));
        ini.SetData(QStringLiteral("Sime"), QStringLiteral("ShiftNendo"), qint32(shift));
        if (ini.Modified()) ini.SaveExecute();
        dm.LoadSetting(false);
        ASSERT_EQ(CommonState().MainSimeTuki(), simeTuki);
        ASSERT_EQ(CommonState().MainNendoShift(), shift);
        // The screen starts on the month of May 2024 under these names.
        const TNendoGetudo ng = YearToNendoGetudo(2024, 5, simeTuki, 0, shift);
        CommonState().SetMainNendo(quint16(ng.Nendo));
        CommonState().SetMainGetudo(quint16(ng.Getudo));
    }
    // The bill of the voucher list clicked, as the user picks it.
    void ClickVoucher(int dataNo)
    {
        TMyDBGrid& list = *S().Receipt()->GRReceipt();
        int row = -1;
        zk::ds::TClientDataSet c;
        c.CloneCursor(M().ReceiptListClt);
        int r = 0;
        for (c.First(); !c.Eof(); c.Next(), ++r)
            if (c.FieldByName(QStringLiteral("DATANO")).Value().toInt() == dataNo) row = r;
        ASSERT_GE(row, 0) << "voucher " << dataNo << " is not listed";
        const QRect cell = list.CellRect(0, row);
        ASSERT_FALSE(cell.isEmpty());
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, cell.center());
        Idle();
        ASSERT_TRUE(M().SiwakeHeaderClt.Active());
        ASSERT_EQ(M().SiwakeHeaderClt.FieldByName(QStringLiteral("DATANO")).Value().toInt(), dataNo);
    }
    QDate StoredGetudo(int dataNo)
    {
        return value(QStringLiteral("SELECT GETUDO FROM SIWAKE_HEADER WHERE DATANO = :N"), {{"N", dataNo}}).toDate();
    }
    int savedSimeTuki = 12, savedShift = 0;
};

// What the dialog showed, and what the user did in it.
struct DialogSeen {
    bool shown = false;
    QString year, month;
};

TEST_F(MonthMove, TheVoucherGoesToTheCalendarMonthTheUserChose)
{
    struct Case {
        const char* label;
        int simeTuki, shift;
        const char* year;   // the fiscal year the dialog shows for May 2024
        const char* month;  // the month typed; empty: 実行 as shown
        QDate lock;
        QDate stored;       // empty: the move is refused
    };
    const Case cases[] = {
        {"closing in December", 12, 0, "2024", "6", {}, QDate(2024, 6, 1)},
        {"closing in March", 3, 0, "2025", "6", {}, QDate(2024, 6, 1)},
        {"closing in March, 実行 as shown", 3, 0, "2025", "", {}, QDate(2024, 5, 1)},
        {"closing in March, a month of the next calendar year", 3, 0, "2025", "2", {}, QDate(2025, 2, 1)},
        {"year names shifted by one", 12, 1, "2025", "6", {}, QDate(2024, 6, 1)},
        {"closing in March, names shifted back", 3, -1, "2024", "6", {}, QDate(2024, 6, 1)},
        // A month is locked once the lock date reaches the first day of the next.
        {"closing in March past a lock of 2023", 3, 0, "2025", "6", QDate(2023, 12, 31), QDate(2024, 6, 1)},
        {"closing in March into a locked April", 3, 0, "2025", "4", QDate(2024, 5, 1), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Fresh();
        Closing(c.simeTuki, c.shift);
        TFrameDeru& s = Open();
        Mode(dsBill);
        ClickVoucher(903);
        CommonState().SetMainLockDate(c.lock);
        ASSERT_TRUE(s.BtnChangeGetudo->isVisible());
        ASSERT_TRUE(s.BtnChangeGetudo->isEnabled());

        DialogSeen seen;
        QTimer::singleShot(0, [&] {
            auto* d = qobject_cast<TFormGetudoChange*>(QApplication::activeModalWidget());
            if (!d) return;
            seen.shown = true;
            seen.year = d->CmbBoxYear()->currentText();
            seen.month = d->CmbBoxMonth()->currentText();
            if (*c.month) {
                QLineEdit* e = d->CmbBoxMonth()->lineEdit();
                e->setFocus();
                e->selectAll();
                QTest::keyClicks(e, QString::fromLatin1(c.month));
            }
            QTest::mouseClick(d->FrBtnExecute(), Qt::LeftButton);
            // A refused move leaves the dialog shut and a message up: nothing stays open.
            if (QApplication::activeModalWidget() == d) d->reject();
        });
        QTest::mouseClick(s.BtnChangeGetudo, Qt::LeftButton);
        Idle();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.year, QString::fromLatin1(c.year));
        EXPECT_EQ(seen.month, QStringLiteral("5"));
        if (c.stored.isValid()) {
            EXPECT_EQ(StoredGetudo(903), c.stored);
            EXPECT_EQ(prompt.asked, QStringList{});
        } else {
            EXPECT_EQ(StoredGetudo(903), QDate(2024, 5, 1));
            EXPECT_EQ(prompt.asked, (QStringList{QStringLiteral("編集ロックされた日付のデータがあります。"),
                                                  QStringLiteral("月度の変更に失敗しました。")}));
        }
        // Back where it was, for the next case.
        CommonState().SetMainLockDate(QDate());
        sql(QStringLiteral("UPDATE SIWAKE_HEADER SET GETUDO = '2024-05-01' WHERE DATANO = 903"));
    }
}

}  // namespace
