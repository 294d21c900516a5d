#pragma once
// The connection settings of one registered book, or of a book file being
// registered: its name, local or server mode, the server's address and
// login, the database file. The rules are TConnectSetteiModel's.
#include "BookSelectRules.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;

class TFormConnectSettei : public QDialog {
    Q_OBJECT
public:
    TFormConnectSettei(QWidget* parent, TBookList books);

    // Loads a registered entry for editing.
    void SetDataName(const QString& name);
    // The trimmed name in the name field.
    QString DataName() const;
    TConnectSetteiModel& Model() { return FModel; }

    QLineEdit* EdName() const { return FEdName; }
    QRadioButton* RbLocal() const { return FRbLocal; }
    QRadioButton* RbServer() const { return FRbServer; }
    QLineEdit* EdServerName() const { return FEdServerName; }
    QLineEdit* EdPort() const { return FEdPort; }
    QLineEdit* EdUserId() const { return FEdUserId; }
    QLineEdit* EdPassword() const { return FEdPassword; }
    QLineEdit* EditDB() const { return FEditDB; }
    QToolButton* BtnBrowse() const { return FBtnBrowse; }
    QPushButton* BtnSave() const { return FBtnSave; }
    QPushButton* BtnTest() const { return FBtnTest; }
    QPushButton* BtnCancel() const { return FBtnCancel; }

private:
    void fieldsToModel();
    void modelToFields();
    void applyMode();
    void browse();

    TConnectSetteiModel FModel;
    QLineEdit* FEdName;
    QRadioButton* FRbLocal;
    QRadioButton* FRbServer;
    QLineEdit* FEdServerName;
    QLineEdit* FEdPort;
    QLineEdit* FEdUserId;
    QLineEdit* FEdPassword;
    QLineEdit* FEditDB;
    QToolButton* FBtnBrowse;
    QCheckBox* FCbInterBase;
    QLabel* FLbServerName;
    QLabel* FLbPort;
    QLabel* FLbUserId;
    QLabel* FLbPassword;
    QPushButton* FBtnSave;
    QPushButton* FBtnTest;
    QPushButton* FBtnCancel;
};
