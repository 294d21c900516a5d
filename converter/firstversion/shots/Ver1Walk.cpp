// The first-version route on a real display (run under Xvfb by ctest): the
// converter's main window, "Ver1のデータを取り込む", the source window, the
// name, the conversion window, the account choice, the new book's creation
// and its conversion window. Messages are answered by a scripted prompt;
// every window is driven as a user would and pictured in
// <build>/test-output.
#include "AppRegistry.h"
#include "BookList.h"
#include "ConverterMainForm.h"
#include "FormConvertFromBDE.h"
#include "FormHenkan.h"
#include "FormHenkanKouza.h"
#include "FormOldDataInport.h"
#include "InputStringDlg.h"
#include "MyRegistryIniFile.h"
#include "NewBook.h"
#include "NewBookFixture.h"
#include "OldBackUpRestore.h"
#include "OldBookWriter.h"
#include "Prompt.h"
#include "ShotsMain.h"
#include "TestSupport.h"
#include "BDEDatMod.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace zk::ver1;
using zk::test::WhenModal;

namespace {

constexpr int kWalkWait = 180000;

// Drives the whole route from a single button click. The windows are modal, so each is answered by
// a handler registered before the click, and the checks after it run once the route has returned.
TEST(Ver1Walk, FromTheMainWindowToTheNewBook)
{
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    const QString home = QDir::homePath();
    const QString source = QDir(home).filePath(QStringLiteral("ZumikaData"));
    TFirstVersionPlan plan;
    plan.Rows[QStringLiteral("支出分類名.db")] = {{{"分類名", QStringLiteral("食費")}}, {{"分類名", QStringLiteral("日用品")}}};
    plan.Rows[QStringLiteral("収入分類名.db")] = {{{"分類名", QStringLiteral("給料")}}};
    // 外食 appears in the expense data but not among the expense categories above, so the import
    // also meets a category it has to take from the data. That row has no shop or item either, and
    // the two expense dates fall in different years.
    plan.Rows[QStringLiteral("支出データ.db")] = {
        {{"分類名", QStringLiteral("食費")}, {"日付", QDate(2015, 12, 30)}, {"金額", QVariant::fromValue(zk::Currency::fromInt(800))},
         {"店名", QStringLiteral("スーパー")}, {"品名", QStringLiteral("牛乳")}},
        {{"分類名", QStringLiteral("外食")}, {"日付", QDate(2016, 1, 3)}, {"金額", QVariant::fromValue(zk::Currency::fromInt(1500))}}};
    plan.Rows[QStringLiteral("収入データ.db")] = {
        {{"分類名", QStringLiteral("給料")}, {"日付", QDate(2016, 1, 25)}, {"金額", QVariant::fromValue(zk::Currency::fromInt(250000))}}};
    WriteFirstVersionFolder(source, plan);

    TBDEDatMod dm;
    TZumiDataConverterMainForm form(dm, AppSettings(), {QStringLiteral("ZumiDataConverter")});
    // The account book counts as not running, and starting it does nothing, so the walk stays
    // within the converter.
    form.AccountBookRunning = [] { return false; };
    form.StartAccountBook = [] {};
    const QString newFile = QDir(home).filePath(QStringLiteral("books/家計簿1.fdb"));
    // Stands in for the new-book dialogs: the book is created at a fixed path with default
    // options. DataBaseFile is filled only when the closure succeeds; otherwise the flow reports a
    // cancel.
    form.RunNewDataFlow = [&](QString& Name, QString& DataBaseFile, const TFuncNewDB& CallBack) {
        TMyRegistryIniFile settings(ZumikaRegistryKey);
        TNewDataClosure closure(settings, CallBack, ndConvert, ovFireBied3, form.PassWord(), form.UserId());
        if (!closure.Execute(Name, newFile, TNewDBOption{})) return mrCancel;
        DataBaseFile = newFile;
        return mrOK;
    };
    bool converting = false;
    form.OnConvertFormShown = [&](TFormConvertFromBDE& cf) {
        zk::test::Spin(300);
        // Becomes true only if the conversion window was shown and its picture taken, so the later
        // check covers both.
        converting = zk::test::ShootWindow(cf, QStringLiteral("ver1-walk-6-newbook.png"));
    };

    // Counts the handlers that ran. All four are registered up front, so the wait given to the
    // later ones must also cover the time spent in the earlier windows.
    int steps = 0;
    WhenModal<TFormOldDataInport>(
        [&](TFormOldDataInport* w) {
            // Typed key by key, so the field reacts as it does to a user's input.
            QTest::keyClicks(w->EdFolder, source);
            zk::test::Spin(300);
            EXPECT_TRUE(zk::test::ShootWindow(*w, QStringLiteral("ver1-walk-2-source.png")));
            ++steps;
            w->BtnNext->click();
        },
        kWalkWait);
    WhenModal<TInputStringDlg>(
        [&](TInputStringDlg* w) {
            zk::test::Spin(300);
            EXPECT_TRUE(zk::test::ShootWindow(*w, QStringLiteral("ver1-walk-3-name.png")));
            // No book is registered at this point, so the proposed name carries the number 1.
            // Return accepts it unchanged, and the book list is checked for the same name at the
            // end.
            EXPECT_EQ(w->ResultStr(), QStringLiteral("家計簿1"));
            ++steps;
            QTest::keyClick(w->findChild<QLineEdit*>(QStringLiteral("EdResult")), Qt::Key_Return);
        },
        kWalkWait);
    WhenModal<TFormHenkan>(
        [&](TFormHenkan* w) {
            // Must be set before the start button is clicked, as the conversion restores the
            // template from the build's folder through this function.
            w->Henkan().RestoreTemplate = [](const QString& folder) {
                return zk::conv::RestoreTemplateBook(folder, QStringLiteral(ZK_OLD_TEMPLATE_DIR));
            };
            zk::test::Spin(300);
            EXPECT_TRUE(zk::test::ShootWindow(*w, QStringLiteral("ver1-walk-4-henkan.png")));
            ++steps;
            w->BtnStart->click();
        },
        kWalkWait);
    WhenModal<TFormHenkanKouza>(
        [&](TFormHenkanKouza* w) {
            w->FIriList->SetValueByUser(0, QStringLiteral("銀行"));
            zk::test::Spin(300);
            EXPECT_TRUE(zk::test::ShootWindow(*w, QStringLiteral("ver1-walk-5-accounts.png")));
            ++steps;
            w->BtnOk->click();
        },
        kWalkWait);

    form.show();
    zk::test::Spin(500);
    EXPECT_TRUE(zk::test::ShootWindow(form, QStringLiteral("ver1-walk-1-main.png")));
    // Queued before the click, because the messages appear while click() is still running.
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::OK};
    form.BtnVer1->click();
    // Source, name, conversion and account windows make four; a window that never opened leaves
    // the count short.
    EXPECT_EQ(steps, 4);
    EXPECT_TRUE(converting);
    EXPECT_TRUE(QFileInfo::exists(newFile));
    EXPECT_TRUE(AppBookList().Names().contains(QStringLiteral("家計簿1")));
    // On failure the messages actually shown are printed, which tells where the route stopped.
    EXPECT_TRUE(prompt.asked.contains(QStringLiteral("終了しました。"))) << prompt.asked.join('|').toStdString();
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "ver1-walk-home");
}
