#pragma once
// The converter's main window: the sources of old data and the common end
// of each (confirm, the new-book wizard with the conversion as its creation
// step, the old book logged out). Started by the account book with the
// switch "/E", it starts the account book again when it closes.
#include "CreateDatMod.h"
#include "DefineUnit.h"
#include "NewBook.h"
#include "Ver1Import.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QPushButton;
class TBDEDatMod;
class TMyRegistryIniFile;

// The switch "E" with "-" or "/", any case, among the program's arguments
// (the first, the program itself, not counted).
bool HasStartAccountBookSwitch(const QStringList& arguments);

class TZumiDataConverterMainForm : public QDialog {
    Q_OBJECT
public:
    // `userSettings`: the account book's per-user settings store.
    TZumiDataConverterMainForm(TBDEDatMod& dm, TMyRegistryIniFile& userSettings, const QStringList& arguments,
                               QWidget* parent = nullptr);

    const QString& UserId() const { return FUserId; }
    const QString& PassWord() const { return FPassWord; }

    // The login from "Zumika.ini" in `programFolder` over the default one.
    void FormCreate(const QString& programFolder);
    // False (after saying so and bringing it forward) while the account book runs.
    bool CheckKakeiboClosed();
    void BtnVer1Click();
    void BtnVer2Click();
    void BtnRestoreClick();
    void ConvertOpenBook();
    bool CreateNewDataExeOnKey(QString& Name, QString& DataBaseFile, const QString& UserId,
                               const TFuncNewDB& CallBack, TNewDatatype Kind, TOdsVersion OdsVersion,
                               const QString& Password);
    bool CreateConvertData(const QString& NewDB, const QString& UserId, const QString& Password,
                           TOdsVersion OdsVersion, const TNewDBOption& NewDBOption);

    // Seams for tests: the old book list, the new-book flow, the conversion
    // window's appearance and the account book's start.
    std::function<void()> RunSelectData;
    // The restore dialog of old backup files, shown modally.
    std::function<void()> RunRestore;
    // The windows of the first-version route (their defaults show them).
    zk::ver1::TVer1ImportSeams Ver1ImportSeams;
    std::function<int(QString& Name, QString& DataBaseFile, const TFuncNewDB& CallBack)> RunNewDataFlow;
    std::function<void(class TFormConvertFromBDE&)> OnConvertFormShown;
    std::function<void()> StartAccountBook;
    // Whether the account book runs, and bringing it forward.
    std::function<bool()> AccountBookRunning;

    QPushButton* BtnVer1 = nullptr;
    QPushButton* BtnVer2 = nullptr;
    QPushButton* BtnRestore = nullptr;
    QPushButton* BtnClose = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;
    void done(int r) override;

private:
    void StartAccountBookIfAsked();
    TBDEDatMod& FDM;
    TMyRegistryIniFile& FUserSettings;
    QStringList FArguments;
    QString FUserId, FPassWord;
    bool FStarted = false;
};
