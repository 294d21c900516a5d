#pragma once
// "バックアップ" and "バックアップファイルの復元": the backup file's name, a
// browse button ("自動バックアップフォルダ参照" too for a restore) and "実行",
// which runs the backup or the restore (TBackUpRunner) and closes.
#include "BackUpRunner.h"
#include "FormBase.h"

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TDatMod;

class TFormBackUp : public TSimpleCommonForm {
    Q_OBJECT
public:
    // Save: true for a backup, false for a restore.
    TFormBackUp(TDatMod& DatMod, bool Save, QWidget* parent = nullptr);
    TFormBackUp(TDatMod& DatMod, bool Save, TBackUpDialogs Dialogs, QWidget* parent = nullptr);

    bool Save() const { return FSave; }
    QString FileName() const;
    void SetFileName(const QString& File);
    TBackUpRunner& Runner() { return FRunner; }
    // The result of the last "実行".
    bool Succeeded() const { return FSucceeded; }

    // The file dialogs: (save, caption, start path) -> the chosen file,
    // empty when cancelled.
    void SetFileDialog(std::function<QString(bool Save, const QString& Start)> f) { FFileDialog = std::move(f); }

    // The buttons' actions.
    void Browse(bool AutoBackUpFolder);
    void Execute();

private:
    void build();

    TBackUpRunner FRunner;
    bool FSave;
    bool FSucceeded = false;
    std::function<QString(bool, const QString&)> FFileDialog;
    QLineEdit* FEditFileName = nullptr;
    QToolButton* FBtnOpen = nullptr;
    QPushButton* FBtnAutoBackFolder = nullptr;
    QPushButton* FBtnExecute = nullptr;
    QPushButton* FBtnCancel = nullptr;
};

// The backup dialog for the open book (nothing without one), shown modally.
void ShowBackUpDialog(TDatMod& DatMod, QWidget* parent = nullptr);
