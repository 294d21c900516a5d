/*
 * Offers three routes to old account-book data and brings them to one end, the conversion of the
 * book that is then open in FDM. Each button handler first refuses to go on while the account book
 * runs, then lets its route leave a book logged in, and calls ConvertOpenBook. That asks for
 * confirmation, runs the new-book flow with CreateConvertData as its creation callback, and logs
 * the old book out. The outside steps are std::function members filled in the constructor, so they
 * can be replaced once the window exists. Closing the window may start the account book, at most
 * once.
 */
#include "ConverterMainForm.h"

#include "AppRegistry.h"
#include "BDEDatMod.h"
#include "BDETable.h"
#include "ConnectionString.h"
#include "DatabaseLogin.h"
#include "FormConvertFromBDE.h"
#include "FormOldBackUp.h"
#include "FormSelectData.h"
#include "IniLogin.h"
#include "InstanceChannel.h"
#include "MyRegistryIniFile.h"
#include "OldDataUpgrade.h"
#include "Prompt.h"
#include "SingleInstance.h"
#include "Ver1Import.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>

using zk::conv::TFormSelectData;

namespace Txt {
const QString Caption = QStringLiteral("ずみか君データコンバータ");
const QString KakeiboRuns = QStringLiteral("ずみか君が起動中です。ずみか君を終了してください。");
// Ends in a label on purpose: ConvertOpenBook appends the open book's name directly to this text.
const QString Confirm = QStringLiteral("Ver2,3形式のデータをコンバートします。\r\nよろしいですか？\r\n\r\n変換元家計簿名： ");
const QString Ver1Notice =
    QStringLiteral("Ver1からの移行では、一旦Ver2形式にしてから、再度変換します。\r\n変換作業が2回になりますので、ご注意ください。");
const QString RestoreNotice =
    QStringLiteral("バックアップの復元は、一旦Ver2形式にしてから、再度変換します。\r\n変換作業が2回になりますので、ご注意ください。");
}  // namespace Txt

bool HasStartAccountBookSwitch(const QStringList& arguments)
{
    // Exactly two characters are accepted: "/e" matches, since its second character is 'E' once
    // upper-cased, while "-E1" and "--E" have three and are passed over.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments.at(i);
        if (a.size() == 2 && (a.at(0) == u'-' || a.at(0) == u'/') && a.at(1).toUpper() == u'E') return true;
    }
    return false;
}

TZumiDataConverterMainForm::TZumiDataConverterMainForm(TBDEDatMod& dm, TMyRegistryIniFile& userSettings,
                                                       const QStringList& arguments, QWidget* parent)
    : QDialog(parent)
    , FDM(dm)
    , FUserSettings(userSettings)
    , FArguments(arguments)
{
    setObjectName(QStringLiteral("TZumiDataConverterMainForm"));
    setWindowTitle(Txt::Caption);
    // Replaces the default dialog flags, so the title bar carries a system menu and a close button
    // but none to minimise or maximise.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    auto* picture = new QLabel(this);
    picture->setPixmap(QApplication::windowIcon().pixmap(48, 48));
    layout->addWidget(picture, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(QStringLiteral("Ver1,2,3のデータを読み込みます。"), this);
    QFont bold = heading->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    heading->setFont(bold);
    layout->addWidget(heading);
    layout->addWidget(new QLabel(QStringLiteral("Ver4のデータはVer5でそのまま使えます。"), this));
    // Adds the buttons to the layout in the order of the calls, so the order of the four
    // assignments below is the order on screen.
    const auto button = [&](const QString& text, const char* name) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setMinimumHeight(36);
        // Push buttons in a QDialog are auto-default otherwise, and Enter would press one; here a
        // stray Enter starts no import.
        b->setAutoDefault(false);
        layout->addWidget(b);
        return b;
    };
    BtnVer1 = button(QStringLiteral("Ver1のデータを取り込む"), "BtnVer1");
    BtnVer2 = button(QStringLiteral("Ver2,3のデータを取り込む"), "BtnVer2");
    BtnRestore = button(QStringLiteral("Ver2,3のバックアップから取り込む"), "BtnRestore");
    BtnClose = button(QStringLiteral("終了"), "BtnClose");
    connect(BtnVer1, &QPushButton::clicked, this, &TZumiDataConverterMainForm::BtnVer1Click);
    connect(BtnVer2, &QPushButton::clicked, this, &TZumiDataConverterMainForm::BtnVer2Click);
    connect(BtnRestore, &QPushButton::clicked, this, &TZumiDataConverterMainForm::BtnRestoreClick);
    connect(BtnClose, &QPushButton::clicked, this, &QWidget::close);

    // Books of every earlier layout are raised to the last one on login.
    if (!FDM.OnUpdateOldData) InstallOldDataUpgrader(FDM);
    // The module's folder questions (a book's folder to correct, a work
    // folder to use) in the desktop's folder browser.
    if (!FDM.OnBrowseFolder)
        FDM.OnBrowseFolder = [](const QString& caption, const QString& start) -> std::optional<QString> {
            // The lambda captures nothing and asks for the active window when it runs, so it stays
            // valid in FDM even after this form is gone. An empty path is the dialog's way to say
            // "cancelled".
            const QString chosen = QFileDialog::getExistingDirectory(QApplication::activeWindow(), caption, start);
            if (chosen.isEmpty()) return std::nullopt;
            return chosen;
        };
    // The dialog's result is dropped. Whether a book was chosen shows in FDM.FDataBaseOpened,
    // which ConvertOpenBook checks.
    RunSelectData = [this] {
        TFormSelectData dlg(FDM, this);
        dlg.exec();
    };
    RunRestore = [this] {
        zk::conv::TFormBackUp dlg(FDM, this);
        dlg.FSave = false;
        dlg.exec();
    };
    // FUserId and FPassWord are read through `this` at the time of the call, so the flow uses the
    // login FormCreate fills in further down. The data type and file version are fixed here too,
    // whatever CreateNewDataExeOnKey is given.
    RunNewDataFlow = [this](QString& Name, QString& DataBaseFile, const TFuncNewDB& CallBack) {
        TMyRegistryIniFile settings(ZumikaRegistryKey);
        return CreateNewDataExe(settings, Name, DataBaseFile, CallBack, ndConvert, ovFireBied3, FPassWord, FUserId,
                                this);
    };
    AccountBookRunning = [] { return IsAccountBookRunning(); };
    // The program name is appended straight to the folder, so ProgramFolder has to end in a
    // separator. The process is detached so that it outlives the converter, which is closing at
    // that moment.
    StartAccountBook = [] {
        const QString folder = ProgramFolder();
        QProcess::startDetached(folder + QStringLiteral("Zumikakun5"), {}, folder);
    };
    FormCreate(ProgramFolder());
}

void TZumiDataConverterMainForm::FormCreate(const QString& programFolder)
{
    // The defaults go in before the file is read, because ReadIniLogin works on the same two
    // fields. In the opposite order they would overwrite what the file supplied.
    FUserId = DefaultUserId();
    FPassWord = DefaultPassword();
    ReadIniLogin(programFolder + QStringLiteral("Zumika.ini"), FUserId, FPassWord);
}

// Asks once, at the click. The running program is brought forward before the message, and the
// caller must return on false without touching the old data.
bool TZumiDataConverterMainForm::CheckKakeiboClosed()
{
    if (!AccountBookRunning()) return true;
    TInstanceChannel::ActivateRunning(AccountBookMutexName);
    zk::showError(Txt::KakeiboRuns);
    return false;
}

void TZumiDataConverterMainForm::BtnVer1Click()
{
    if (!CheckKakeiboClosed()) return;
    zk::showMessage(Txt::Ver1Notice, zk::MsgType::Information);
    try {
        // Leaving the import without accepting returns before any login, so nothing has to be
        // logged out on that path.
        if (zk::ver1::ImportVer1Data(FDM, this, Ver1ImportSeams) != QDialog::Accepted) return;
        // The new old-format book the import left pointed at.
        if (FDM.LogIn()) ConvertOpenBook();
    } catch (const zk::Exception& e) {
        // The exception may come from the import, before a login, or from the conversion after it,
        // so the flag decides whether there is a book to log out.
        if (FDM.FDataBaseOpened) FDM.LogOut();
        zk::showError(e.message());
    }
}

void TZumiDataConverterMainForm::BtnRestoreClick()
{
    if (!CheckKakeiboClosed()) return;
    zk::showMessage(Txt::RestoreNotice, zk::MsgType::Information);
    setEnabled(false);
    // Declared before the try block, so its destructor runs after the catch block: the window
    // stays disabled while an error is shown and is enabled again on every way out.
    struct Enable {
        TZumiDataConverterMainForm* f;
        ~Enable() { f->setEnabled(true); }
    } enable{this};
    try {
        RunRestore();
        ConvertOpenBook();
    } catch (const zk::Exception& e) {
        if (FDM.FDataBaseOpened) FDM.LogOut();
        zk::showError(e.message());
    }
}

void TZumiDataConverterMainForm::BtnVer2Click()
{
    if (!CheckKakeiboClosed()) return;
    setEnabled(false);
    struct Enable {
        TZumiDataConverterMainForm* f;
        ~Enable()
        {
            // Enabled first, so that the window can take input again by the time it is activated.
            // Showing and raising it brings it back to the front after the conversion window,
            // which has no parent and closes on its own.
            f->setEnabled(true);
            f->show();
            f->activateWindow();
            f->raise();
        }
    } enable{this};
    try {
        RunSelectData();
        ConvertOpenBook();
    } catch (const zk::Exception& e) {
        if (FDM.FDataBaseOpened) FDM.LogOut();
        zk::showError(e.message());
    }
}

// Common end of the three routes. It returns silently when no book is open, which is how a
// cancelled list or restore dialog ends here. Once past that check it logs the book out itself, on
// refusal as well as after the flow.
void TZumiDataConverterMainForm::ConvertOpenBook()
{
    if (!FDM.FDataBaseOpened) return;
    if (!zk::confirmOkCancel(Txt::Confirm + FDM.FCurrentDataName, zk::MsgType::Information)) {
        FDM.LogOut();
        return;
    }
    // Logs out when the function ends, also by an exception. It must not happen sooner:
    // CreateConvertData runs inside the flow and reads the open book's tables and work folder.
    struct LogOut {
        TBDEDatMod& dm;
        ~LogOut() { dm.LogOut(); }
    } logOut{FDM};
    // A copy, because the flow takes the name by non-const reference and may change it; FDM keeps
    // its own.
    QString name = FDM.FCurrentDataName;
    QString file;
    CreateNewDataExeOnKey(
        name, file, FUserId,
        [this](const QString& NewDB, const QString& UserId, const QString& Password, TOdsVersion Ods,
               const TNewDBOption& Options) { return CreateConvertData(NewDB, UserId, Password, Ods, Options); },
        ndConvert, ovFireBied3, FPassWord);
}

// Only the name, the file and the callback are used. User, kind, version and password are unnamed
// because RunNewDataFlow supplies its own.
bool TZumiDataConverterMainForm::CreateNewDataExeOnKey(QString& Name, QString& DataBaseFile, const QString&,
                                                       const TFuncNewDB& CallBack, TNewDatatype, TOdsVersion,
                                                       const QString&)
{
    return RunNewDataFlow(Name, DataBaseFile, CallBack) == mrOK;
}

// Creation step called back by the new-book flow. The conversion runs to its end inside this call.
// The result is always true, so a failure can reach the flow only as an exception.
bool TZumiDataConverterMainForm::CreateConvertData(const QString& NewDB, const QString& UserId,
                                                   const QString& Password, TOdsVersion, const TNewDBOption&)
{
    // Borrowed pointers: FDM keeps ownership, so the list is good only while its tables exist.
    std::vector<TBDETable*> tables;
    for (auto& t : FDM.Tables()) tables.push_back(t.get());
    TFormConvertFromBDE form(FUserSettings, nullptr);
    form.show();
    // Runs after the window appears and before the conversion starts, early enough to hook the
    // form's OnShown.
    if (OnConvertFormShown) OnConvertFormShown(form);
    // The user's folder is shown; the work copy (with the keys the login
    // wrote into its settings file) is read.
    form.ExceureConvert(FDM.FCurrentDataBaseDir, FDM.WorkDataBaseDir(), tables, NewDB, UserId, Password,
                        FDM.FPassword, FDM.FDupList, FDM.FSiwakeMaxNo);
    form.close();
    return true;
}

// An ordinary close arrives here twice: QDialog::closeEvent rejects a visible dialog, which ends
// in done(), and then closeEvent calls again. FStarted is set before the start and never cleared,
// so the second call does nothing.
void TZumiDataConverterMainForm::StartAccountBookIfAsked()
{
    // Ending without a user (a signal, the session's end), nobody is there
    // to go on in the account book.
    if (FStarted || !HasStartAccountBookSwitch(FArguments) || zk::endingUnattended()) return;
    FStarted = true;
    StartAccountBook();
}

void TZumiDataConverterMainForm::closeEvent(QCloseEvent* event)
{
    // The base class decides first whether the close is accepted. For a dialog already hidden it
    // accepts without going through done(), so this override is needed beside the other.
    QDialog::closeEvent(event);
    if (event->isAccepted()) StartAccountBookIfAsked();
}

void TZumiDataConverterMainForm::done(int r)
{
    // Escape closes the window as "終了" does.
    QDialog::done(r);
    StartAccountBookIfAsked();
}
