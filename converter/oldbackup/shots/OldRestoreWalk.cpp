// The restore of an old backup file on a real display (run under Xvfb by
// ctest), the way a user takes it: the converter's backup button, the
// restore dialog, the question whether to register the new book, its name,
// the end of the restore, the login's 2007 holiday question (the book was
// saved at level 4), the confirmation of the conversion, the new book and
// its conversion window, the end of the conversion. Every message is the program's own message box,
// pictured and answered by clicking its button; the pictures land in
// <build>/test-output.
#include "AppRegistry.h"
#include "BDEDatMod.h"
#include "BackUp.h"
#include "BookList.h"
#include "ConverterMainForm.h"
#include "FormConvertFromBDE.h"
#include "FormOldBackUp.h"
#include "MyRegistryIniFile.h"
#include "NewBook.h"
#include "NewBookFixture.h"
#include "OldBackUpRestore.h"
#include "OldBookWriter.h"
#include "OldDataUpgrade.h"
#include "PasswordDlg.h"
#include "ShotsMain.h"
#include "TestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using zk::test::WhenModal;

namespace {

constexpr int kWalkWait = 180000;

// The converter's own prompt; each box it shows is pictured and answered
// by a click on the button the script gives for its text.
class TClickingPrompt : public zk::IPrompt {
public:
    struct TAnswer {
        QString startOfText;
        QMessageBox::StandardButton button;
        QString picture;  // empty: no picture
        std::function<void()> whileShown;  // pictures of the windows behind
    };
    QList<TAnswer> script;
    QStringList asked;
    QStringList shot;

    zk::MsgButton ask(const QString& text, zk::MsgType type, const QList<zk::MsgButton>& buttons,
                      zk::MsgButton defaultButton) override
    {
        asked.append(text);
        TAnswer answer{QString(), QMessageBox::Ok, QString(), {}};
        // Each answer is used once, in the order of the script.
        for (qsizetype i = 0; i < script.size(); ++i)
            if (text.startsWith(script[i].startOfText)) {
                answer = script.takeAt(i);
                break;
            }
        AnswerWhenShown(answer, 0);
        TConverterPrompt program;
        return program.ask(text, type, buttons, defaultButton);
    }

private:
    void AnswerWhenShown(const TAnswer& answer, int tries)
    {
        QTimer::singleShot(100, [this, answer, tries] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible()) {
                if (tries < 300) AnswerWhenShown(answer, tries + 1);
                return;
            }
            zk::test::Spin(300);
            if (!answer.picture.isEmpty() && zk::test::ShootWindow(*box, answer.picture)) shot.append(answer.picture);
            if (answer.whileShown) answer.whileShown();
            if (QAbstractButton* b = box->button(answer.button)) b->click();
            else ADD_FAILURE() << "no such button on: " << box->text().toStdString();
        });
    }
};

TEST(OldRestoreWalk, FromTheBackUpButtonToTheNewBook)
{
    const QString home = QDir::homePath();
    const QString source = QDir(home).filePath(QStringLiteral("source"));
    const QString file = QDir(home).filePath(QStringLiteral("travel.zbk"));  // typed as plain keys
    const QString place = QDir(home).filePath(QStringLiteral("place"));
    // A book saved at level 4, before the 2007 holidays were changed.
    TOldBookPlan plan;
    plan.DataLevel = 4;
    const auto day = [](int no, const QString& name, int month, int d, const QDate& start) -> TOldRow {
        return {{"DATANO", no}, {"NAME", name}, {"AYEAR", 0}, {"AMONTH", month}, {"ADAY", d},
                {"AWEEK", 0},   {"YOBI", 0},   {"TYPE", 1},  {"STARTDAY", start}};
    };
    plan.Rows["DateMast.DB"] = {day(1, QStringLiteral("元日"), 1, 1, QDate(1948, 7, 20)),
                                day(2, QStringLiteral("国民の休日"), 5, 4, QDate(1988, 1, 1)),
                                day(3, QStringLiteral("みどりの日"), 4, 29, QDate(1989, 1, 1))};
    plan.Rows["Person.DB"] = {{{"CODE", 0}}, {{"CODE", 101}, {"NAME", QStringLiteral("復元太郎")}}};
    WriteOldBook(source, plan);
    {
        TBackUp container;
        zk::conv::SetOldBackUpValues(container);
        container.SetDataName(QStringLiteral("旅行"));
        container.SetBackUpFileName(file);
        for (const QFileInfo& f : QDir(source).entryInfoList(QDir::Files)) container.FileList().append(f.filePath());
        ASSERT_TRUE(container.SaveExecue());
    }

    bool convertedShot = false;
    TClickingPrompt prompt;
    zk::PromptScope scope(prompt);
    prompt.script = {
        {QStringLiteral("旅行は新規データベースです。"), QMessageBox::Yes, QStringLiteral("old-restore-walk-3-register.png")},
        {QStringLiteral("終了しました。"), QMessageBox::Ok, QStringLiteral("old-restore-walk-5-restored.png")},
        {HolidayQuestionText(), QMessageBox::Ok, QStringLiteral("converter_holiday_question_program.png")},
        {QStringLiteral("Ver2,3形式のデータをコンバートします。"), QMessageBox::Ok,
         QStringLiteral("old-restore-walk-6-confirm.png")},
        {QStringLiteral("終了しました。"), QMessageBox::Ok, QStringLiteral("old-restore-walk-8-converted.png"),
         [&] {
             // The conversion window at its end, with its folder and file.
             for (QWidget* w : QApplication::topLevelWidgets())
                 if (auto* cf = qobject_cast<TFormConvertFromBDE*>(w); cf && cf->isVisible())
                     convertedShot = zk::test::ShootWindow(*cf, QStringLiteral("old-restore-walk-8-converting.png"));
         }},
        {QStringLiteral("旅行　を作成しました。"), QMessageBox::Ok, QStringLiteral("old-restore-walk-9-created.png")},
    };

    TBDEDatMod dm;
    dm.Registry().SetData(QStringLiteral("CurrentFolders"), QStringLiteral("DataPlace"), place);
    TZumiDataConverterMainForm form(dm, AppSettings(), {QStringLiteral("ZumiDataConverter")});
    form.AccountBookRunning = [] { return false; };
    form.StartAccountBook = [] {};
    const QString newFile = QDir(home).filePath(QStringLiteral("books/旅行.fdb"));
    QString offered;
    form.RunNewDataFlow = [&](QString& Name, QString& DataBaseFile, const TFuncNewDB& CallBack) {
        offered = Name;
        TMyRegistryIniFile settings(ZumikaRegistryKey);
        TNewDataClosure closure(settings, CallBack, ndConvert, ovFireBied3, form.PassWord(), form.UserId());
        if (!closure.Execute(Name, newFile, TNewDBOption{})) return mrCancel;
        DataBaseFile = newFile;
        return mrOK;
    };
    bool converting = false;
    form.OnConvertFormShown = [&](TFormConvertFromBDE& cf) {
        zk::test::Spin(300);
        converting = zk::test::ShootWindow(cf, QStringLiteral("old-restore-walk-7-newbook.png"));
    };

    int steps = 0;
    WhenModal<zk::conv::TFormBackUp>(
        [&](zk::conv::TFormBackUp* w) {
            w->LbEditFileName->clear();
            QTest::keyClicks(w->LbEditFileName, file);
            zk::test::Spin(300);
            EXPECT_TRUE(zk::test::ShootWindow(*w, QStringLiteral("old-restore-walk-2-dialog.png")));
            ++steps;
            w->BtnExecute->click();
        },
        kWalkWait);
    WhenModal<QInputDialog>(
        [&](QInputDialog* w) {
            zk::test::Spin(300);
            EXPECT_EQ(w->textValue(), QStringLiteral("旅行"));
            EXPECT_TRUE(zk::test::ShootWindow(*w, QStringLiteral("old-restore-walk-4-name.png")));
            ++steps;
            QTest::keyClick(w->findChild<QLineEdit*>(), Qt::Key_Return);
        },
        kWalkWait);

    form.show();
    zk::test::Spin(500);
    EXPECT_TRUE(zk::test::ShootWindow(form, QStringLiteral("old-restore-walk-1-main.png")));
    form.BtnRestore->click();

    EXPECT_EQ(steps, 2);
    EXPECT_TRUE(prompt.script.isEmpty()) << prompt.asked.join('|').toStdString();
    EXPECT_EQ(prompt.shot.size(), 6) << prompt.asked.join('|').toStdString();
    // The backup button's notice that the restore converts twice comes first.
    ASSERT_EQ(prompt.asked.size(), 7) << prompt.asked.join('|').toStdString();
    EXPECT_TRUE(prompt.asked.first().startsWith(QStringLiteral("バックアップの復元は、一旦Ver2形式にしてから")));
    const QString folder = QDir(place).filePath(QStringLiteral("旅行"));
    EXPECT_EQ(dm.Registry().ReadString(QStringLiteral("DataFolders"), QStringLiteral("旅行"), QString()), folder);
    EXPECT_EQ(offered, QStringLiteral("旅行"));
    EXPECT_TRUE(converting);
    EXPECT_TRUE(convertedShot);
    ASSERT_TRUE(QFileInfo::exists(newFile));
    // The restored book's rows are in the new book, the holidays as answered.
    EXPECT_EQ(zk::test::BookValue(newFile, QStringLiteral("SELECT COUNT(*) FROM PERSON WHERE NAME = '復元太郎'")).toInt(), 1);
    EXPECT_EQ(zk::test::BookValue(newFile, QStringLiteral("SELECT COUNT(*) FROM DATEMST WHERE NAME = '昭和の日'")).toInt(), 1);
    EXPECT_TRUE(AppBookList().Names().contains(QStringLiteral("旅行")));
    EXPECT_FALSE(dm.FDataBaseOpened);
}

}  // namespace

int main(int argc, char** argv)
{
    return RunDisplayShots(argc, argv, "old-restore-walk-home");
}
