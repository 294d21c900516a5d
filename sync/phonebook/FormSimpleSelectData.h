#pragma once
// The sync program's book chooser: the registered books, the selected one's
// connection shown read only below the list (a server book's password
// masked), "選択" and "キャンセル". The caller's text variable holds the
// current book when the chooser opens and the chosen one after OK.
#include "BookList.h"
#include "MyRegistryIniFile.h"

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

namespace SimpleSelectText {
inline const QString Caption = QStringLiteral("家計簿を選択");
inline const QString Prompt = QStringLiteral("家計簿を選択してください。");
}  // namespace SimpleSelectText

class TFormSimpleSelectData : public QDialog {
    Q_OBJECT
public:
    // The application's book list and settings.
    TFormSimpleSelectData(QString& FSelectData, QWidget* parent = nullptr);
    TFormSimpleSelectData(QString& FSelectData, QWidget* parent, TBookList books, TMyRegistryIniFile& settings);

    QListWidget* LBXData() const { return FLBXData; }
    QPushButton* BtnSelect() const { return FBtnSelect; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    QRadioButton* RbLocal() const { return FRbLocal; }
    QRadioButton* RbServer() const { return FRbServer; }
    QLineEdit* EdServerName() const { return FEdServerName; }
    QLineEdit* EdPort() const { return FEdPort; }
    QLineEdit* EdUserId() const { return FEdUserId; }
    QLineEdit* EdPassword() const { return FEdPassword; }
    QLineEdit* EditDB() const { return FEditDB; }
    QCheckBox* CbInterBase() const { return FCbInterBase; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void fill();
    void select(int row);
    void choose();

    QString& FSelectData;
    TBookList FBooks;
    TMyRegistryIniFile& FSettings;
    QStringList FNames;
    bool FShown = false;
    QListWidget* FLBXData = nullptr;
    QGroupBox* FGbMode = nullptr;
    QRadioButton* FRbLocal = nullptr;
    QRadioButton* FRbServer = nullptr;
    QLineEdit* FEdServerName = nullptr;
    QLineEdit* FEdPort = nullptr;
    QLineEdit* FEdUserId = nullptr;
    QLineEdit* FEdPassword = nullptr;
    QLineEdit* FEditDB = nullptr;
    QList<QWidget*> FServerWidgets;
    QCheckBox* FCbInterBase = nullptr;
    QPushButton* FBtnSelect = nullptr;
    QPushButton* FBtnCancel = nullptr;
};

// Shows the chooser modally (the form frees itself when closed); true after
// OK, with the chosen name in selectData.
bool ShowSimpleSelectData(QString& selectData, QWidget* owner);
