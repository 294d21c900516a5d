// The path a user takes on a real display (run under Xvfb by ctest): the
// account book starts on a registered book, the user opens "管理" and
// "データを一括修正", accepts the warning, filters the journal by a category
// and a period, recodes the category, confirms and closes the window; the
// book is logged in again, the open expense screen shows the line under its
// new category, and a line after the period keeps its own. The pictures go
// to <build>/test-output for a reviewer.
#include "BackUpFixture.h"
#include "ComMod.h"
#include "CommonState.h"
#include "DefineUnit.h"
#include "FormDataOperation.h"
#include "FrameDeru.h"
#include "FrameMonthHyou.h"
#include "HimokuTree.h"
#include "ExpandCurrencyGrid.h"
#include "MeisaiDatMod.h"
#include "FrameDataKanri.h"
#include "MainForm.h"
#include "MainWindowBookFixture.h"
#include "NewBookFixture.h"
#include "PageControl.h"
#include "ShotsMain.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTest>

namespace {

using zk::test::WhenModal;

class DataOperationUserPath : public MainWindowBookTest {};

TEST_F(DataOperationUserPath, FilterRecodeConfirmClose)
{
    // A plain food line in the period and one after it.
    for (const char* row : {"31, '2024-01-10', 450", "32, '2024-02-03', 800"})
        zk::test::BookSql(book, QStringLiteral("INSERT INTO SIWAKE (DATANO, RECDATE, KINGAKU, KARICODE, KASICODE, "
                                               "ORIGIN, STYLE, GYONO, RESERVED, FIXED, DELETED, IDENTKEY, UPDATEUSER, "
                                               "UPDATETIME) VALUES (%1, 101, 100, 2, 1, 1, FALSE, FALSE, FALSE, 1, 'T', "
                                               "CURRENT_TIMESTAMP)")
                                    .arg(QLatin1String(row)));
    dm = std::make_unique<TDatMod>();
    RegisterEntryScreens(*dm);
    window.reset(MakeCommonForm<TMainForm>(*dm, TComMod::Instance()));
    window->SetArguments({});
    InstallKanriServices(*dm, window->Services());
    InstallDataOperationService(*dm);
    window->resize(1200, 800);
    window->show();
    QElapsedTimer t;
    t.start();
    while (window->Starting() && !window->InRescueMode() && t.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_FALSE(window->InRescueMode()) << prompt.asked.join(u'\n').toStdString();
    // The expense screen open on the day of line 31 (it may be the screen the book opens on).
    const int expense = window->PageControl()->IndexOfKind(3);
    ASSERT_GE(expense, 0);
    ASSERT_TRUE(window->PageControl()->currentIndex() == expense || window->RequestTab(3));
    TFrameDeru* deru = nullptr;
    ASSERT_TRUE(zk::test::SpinUntil(
        [&] { return (deru = dynamic_cast<TFrameDeru*>(window->FindFrame(3))) && deru->isVisible(); }, 10000));
    deru->JumpToData(31, 101, QDate(2024, 1, 10), 0, QDate(), ogDeru, dsNormal, false);
    // The day's amount of a category in the screen's month table.
    auto onTheTenth = [&](int code) {
        auto* screen = dynamic_cast<TFrameDeru*>(window->FindFrame(3));
        if (!screen) return zk::Currency::fromInt(-1);
        TFrameMonthHyou& h = *screen->Hyou();
        const int row = h.RowOfNode(FindNodeByCode(screen->Mod().SyuSiIdoHimokuTree(), code));
        return row < 0 ? zk::Currency::fromInt(-2) : h.Hyou()->GetData(h.DayCol(QDate(2024, 1, 10)), row);
    };
    ASSERT_TRUE(zk::test::SpinUntil([&] { return onTheTenth(101) == zk::Currency::fromInt(450); }, 5000))
        << onTheTenth(101).toString().toStdString();
    EXPECT_EQ(onTheTenth(102), zk::Currency());
    EXPECT_TRUE(deru->Mod().MeisaiClt.Locate(QStringLiteral("DATANO"), 31)) << "listed under food";
    ASSERT_TRUE(window->RequestTab(12));
    auto* kanri = dynamic_cast<TFrameDataKanri*>(window->FindFrame(12));
    ASSERT_NE(kanri, nullptr);
    ASSERT_TRUE(zk::test::SpinUntil([&] { return kanri->PnlTop()->isVisible(); }, 5000));

    prompt.asked.clear();
    // The warning, then in the window the income-side note and the question.
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::Yes};
    bool ran = false;
    WhenModal<TFormDataOperation>([&](TFormDataOperation* form) {
        form->resize(1200, 780);
        form->CmbKari()->setCurrentIndex(form->CmbKari()->findData(101));
        form->ChkStart()->setChecked(true);
        form->DTPStart()->setDate(QDate(2024, 1, 1));
        form->ChkEnd()->setChecked(true);
        form->DTPEnd()->setDate(QDate(2024, 1, 31));
        ASSERT_TRUE(zk::test::SpinUntil([&] { return !form->NeedSiwakeExec(); }, 5000));
        zk::test::Spin(300);
        EXPECT_TRUE(zk::test::ShootWindow(*form, QStringLiteral("dataoperation-xvfb-filtered.png")));
        form->CmbHimokuMoto()->setCurrentIndex(form->CmbHimokuMoto()->findData(101));
        form->CmbHimokuAto()->setCurrentIndex(form->CmbHimokuAto()->findData(102));
        form->HimokuChangeClick();
        zk::test::Spin(300);
        EXPECT_TRUE(zk::test::ShootWindow(*form, QStringLiteral("dataoperation-xvfb-recoded.png")));
        ran = true;
        form->close();
    });
    QTest::mouseClick(kanri->Button(QStringLiteral("FrBtnOperation")), Qt::LeftButton);
    EXPECT_TRUE(ran);
    EXPECT_TRUE(prompt.asked.value(0).startsWith(QStringLiteral("大量のデータを一括して")));
    EXPECT_EQ(prompt.asked.size(), 3) << prompt.asked.join(u'\n').toStdString();
    // Logged in again, and the line carries the new category.
    EXPECT_TRUE(dm->DataBaseConnected());
    EXPECT_EQ(zk::test::BookScalar(book, "SELECT KARICODE FROM SIWAKE WHERE DATANO = 30").toInt(), 102);
    EXPECT_EQ(zk::test::BookScalar(book, "SELECT KARICODE FROM SIWAKE WHERE DATANO = 32").toInt(), 101)
        << "after the period";
    // The expense screen, shown again, holds the day's amount under the new category.
    ASSERT_TRUE(window->RequestTab(3));
    EXPECT_TRUE(zk::test::SpinUntil([&] { return onTheTenth(102) == zk::Currency::fromInt(450); }, 5000))
        << onTheTenth(102).toString().toStdString();
    EXPECT_EQ(onTheTenth(101), zk::Currency());
    zk::test::Spin(300);
    EXPECT_TRUE(zk::test::ShootWindow(*window, QStringLiteral("dataoperation-xvfb-after.png")));
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "test-home-dataoperation-shots");
}
