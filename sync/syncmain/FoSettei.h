#pragma once
// The sync program's settings: the style of its windows (Qt's styles,
// applied and stored as soon as one is picked), the work folder for
// temporary databases, and the folder and number of the automatic backups
// made before a phone book is replaced. OK stores the folders and the
// number only when both folders are usable (made when missing).
#include <QDialog>
#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace SetteiText {
inline const QString Caption = QStringLiteral("設定");
inline const QString StyleName = QStringLiteral("StyleName");
// The stored default; no Qt style bears it, so the first style shows.
inline const QString DefaultStyle = QStringLiteral("Cobalt XEMedia");
inline const QString WorkPrompt = QStringLiteral("作業フォルダを指定してください。");
inline const QString BackupPrompt = QStringLiteral("自動バックアップの保存場所を指定してください。");
inline const QString BadWork = QStringLiteral("指定された作業フォルダは使用できません。");
inline const QString BadBackup = QStringLiteral("指定された自動バックアップ先のフォルダは使用できません");
}  // namespace SetteiText

class TFoSettei : public QDialog {
    Q_OBJECT
public:
    explicit TFoSettei(QWidget* owner = nullptr);

    QComboBox* CmbStyle() const { return FCmbStyle; }
    QLineEdit* EdWorkDir() const { return FEdWorkDir; }
    QLineEdit* EdBackupDir() const { return FEdBackupDir; }
    QSpinBox* SpnCount() const { return FSpnCount; }
    QPushButton* BtnWorkDir() const { return FBtnWorkDir; }
    QPushButton* BtnBackupDir() const { return FBtnBackupDir; }
    QPushButton* BtnOK() const { return FBtnOK; }
    QPushButton* BtnCancel() const { return FBtnCancel; }

    // The folder browser (prompt, start folder; empty on cancel); a test replaces it.
    void SetBrowseFolder(std::function<QString(const QString&, const QString&)> f) { FBrowse = std::move(f); }

    void BtnOKClick();

private:
    void browse(QLineEdit* edit, const QString& prompt);
    void styleChanged(int index);

    std::function<QString(const QString&, const QString&)> FBrowse;
    QComboBox* FCmbStyle = nullptr;
    QLineEdit* FEdWorkDir = nullptr;
    QLineEdit* FEdBackupDir = nullptr;
    QSpinBox* FSpnCount = nullptr;
    QPushButton* FBtnWorkDir = nullptr;
    QPushButton* FBtnBackupDir = nullptr;
    QPushButton* FBtnOK = nullptr;
    QPushButton* FBtnCancel = nullptr;
};

// The stored style name ("StyleName" of "DataSync").
QString StoredSyncStyle();
// Applies the stored style when Qt has one of that name; else the current stays.
void ApplyStoredSyncStyle();
