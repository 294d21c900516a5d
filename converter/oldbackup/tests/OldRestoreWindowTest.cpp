// The user's way through the restore: the main window's backup button,
// the restore dialog, the confirmation and the new-book flow, with
// pictures of the dialog and of the 2007 holiday question as the
// converter asks it.
#include "OldBookFixture.h"

#include "AppRegistry.h"
#include "BackUp.h"
#include "ConverterMainForm.h"
#include "FormOldBackUp.h"
#include "OldBackUpRestore.h"
#include "OldDataUpgrade.h"
#include "PasswordDlg.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace {

// Renders the widget itself rather than the screen, and returns false when the file can't be
// written, so callers wrap it in EXPECT_TRUE.
bool SavePicture(QWidget& w, const QString& name)
{
    return w.grab().save(zk::test::outputFolder() + QLatin1Char('/') + name);
}

class old_restore_window : public OldBookFixture {};

TEST_F(old_restore_window, TheBackUpButtonRestoresThenOffersTheNewBook)
{
    const QString source = m_root.file("source"), file = m_root.file("旅行.zbk");
    WriteOldBook(source);
    {
        // The block ends the container's life before the dialog is given the same file.
        TBackUp container;
        zk::conv::SetOldBackUpValues(container);
        container.SetDataName(QStringLiteral("旅行"));
        container.SetBackUpFileName(file);
        for (const QFileInfo& f : QDir(source).entryInfoList(QDir::Files)) container.FileList().append(f.filePath());
        ASSERT_TRUE(container.SaveExecue());
    }
    // The restored book is expected below this folder: with "place" here and the name 旅行, the
    // DataFolders entry checked at the end must be place/旅行.
    m_dm->Registry().SetData("CurrentFolders", "DataPlace", m_root.file("place"));
    TZumiDataConverterMainForm form(*m_dm, AppSettings(), {QStringLiteral("ZumiDataConverter")});
    form.AccountBookRunning = [] { return false; };
    QString offered;
    // Takes the place of the new-book flow: it notes the name it was handed and cancels, so no new
    // book is made in this test.
    form.RunNewDataFlow = [&](QString& Name, QString&, const TFuncNewDB&) {
        offered = Name;
        return mrCancel;
    };
    form.show();
    bool shown = false;
    // Must be queued before BtnRestore is clicked, because the click doesn't return until the
    // modal dialog closes; the timer fires inside the dialog's own event loop. If no such dialog
    // is up, shown stays false and the test reports it.
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<zk::conv::TFormBackUp*>(QApplication::activeModalWidget());
        if (!dlg) return;
        shown = true;
        // Accepts the suggested name unchanged, so the book keeps the name 旅行.
        dlg->Restorer().OnInputQuery = [](const QString&, const QString&, const QString& text) -> std::optional<QString> {
            return text;
        };
        dlg->LbEditFileName->setText(file);
        EXPECT_TRUE(SavePicture(*dlg, QStringLiteral("converter_restore_dialog.png")));
        dlg->BtnExecute->click();
    });
    // The notice: OK; register the new book: Yes; the confirmation: OK.
    m_prompt.answers = {zk::MsgButton::OK, zk::MsgButton::Yes, zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::OK};
    form.BtnRestore->click();
    EXPECT_TRUE(shown);
    EXPECT_EQ(offered, "旅行") << m_prompt.asked.join('|').toStdString();
    EXPECT_TRUE(m_prompt.asked.contains("終了しました。"));
    EXPECT_EQ(m_dm->Registry().ReadString("DataFolders", "旅行", ""), QDir(m_root.file("place")).filePath("旅行"));
    EXPECT_FALSE(m_dm->FDataBaseOpened);  // logged out after the flow
}

TEST_F(old_restore_window, PicturesOfTheDialogAndTheHolidayQuestion)
{
    zk::conv::TFormBackUp dlg(*m_dm);
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), "バックアップファイルの復元");
    EXPECT_TRUE(dlg.LbEditFileName->text().endsWith("ZumiBackUp.zbk"));
    EXPECT_TRUE(SavePicture(dlg, QStringLiteral("converter_restore_dialog_empty.png")));

    // The 2007 holiday question as the converter shows it: a book saved at
    // level 4 logged in with the converter's own prompt.
    TOldBookPlan plan;
    plan.DataLevel = 4;
    WriteBook(plan);
    InstallOldDataUpgrader(*m_dm);
    // Notes each question and leaves the showing to the converter's real prompt. That call blocks
    // until the box is answered, so the picture and the click have to come from a timer.
    struct TBoxShooter : TConverterPrompt {
        QStringList asked;
        bool shot = false;
        zk::MsgButton ask(const QString& text, zk::MsgType type, const QList<zk::MsgButton>& buttons,
                          zk::MsgButton defaultButton) override
        {
            asked.append(text);
            // Armed before the base call, since nothing after that call runs while the box is
            // open.
            AnswerWhenShown(0);
            return TConverterPrompt::ask(text, type, buttons, defaultButton);
        }
        void AnswerWhenShown(int tries)
        {
            // Looks again every 20 ms until a message box is up. With tries from 0 to 500 it gives
            // up after 501 looks, about 10 seconds, and shot stays false.
            QTimer::singleShot(20, [this, tries] {
                auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                if (!box) {
                    if (tries < 500) AnswerWhenShown(tries + 1);
                    return;
                }
                shot = SavePicture(*box, QStringLiteral("converter_holiday_question.png"));
                if (QAbstractButton* ok = box->button(QMessageBox::Ok)) ok->click();
            });
        }
    } gui;
    // gui is a local object, so m_prompt is put back before the ASSERT can leave the function;
    // otherwise the global prompt would point at a dead object.
    zk::setPrompt(&gui);
    const bool opened = Open();
    zk::setPrompt(&m_prompt);
    ASSERT_TRUE(opened);
    EXPECT_EQ(gui.asked, QStringList{HolidayQuestionText()});
    EXPECT_TRUE(gui.shot);
}

}  // namespace
