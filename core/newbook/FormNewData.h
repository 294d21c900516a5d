#pragma once
// The new-book dialog "家計簿の新規作成": a new empty book, or a copy of a
// registered book's settings (and, as chosen, its data). The dialog only
// shows and forwards: creating is NewBook.h's, copying BookCopy.h's.
#include "BookCopy.h"
#include "FormBase.h"
#include "NewBook.h"

#include <QList>
#include <QPair>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QStackedWidget;
class TDatMod;

class TFormNewData : public TSimpleCommonForm {
    Q_OBJECT
public:
    TFormNewData(TDatMod& DatMod, TMyRegistryIniFile& Settings, QWidget* parent = nullptr);

    // The wizard for a new empty book, in the format the check box says;
    // on OK the new book is connected. Returns the wizard's modal result.
    // The first start calls it with ndStart without showing the dialog.
    int CreateNewData(TNewDatatype NewDatatype);
    // The name of the book this dialog made, empty when none.
    QString NewDataName() const { return FNewDataName; }

    // "スマホ版データを作成": the new book in the InterBase form.
    bool SmartphoneForm() const;
    void SetSmartphoneForm(bool on);

    // The copy panel: the registered books, the chosen one's connection and
    // the copy method.
    void ShowCopyPanel();
    bool CopyPanelShown() const;
    bool SelectSourceBook(const QString& name);
    QString SourceBook() const;
    TCopyMethod CopyMethod() const;
    void SetCopyMethod(TCopyMethod method);
    // "作成開始".
    void StartCopy();

    void reject() override;

protected:
    void AfterFontChanged() override;

private:
    QWidget* makeChoicePage();
    QWidget* makeCopyPage();
    void loadDataList();
    void showSource(int row);
    void fitToPage();

    TDatMod& FDatMod;
    TMyRegistryIniFile& FSettings;
    // The registered books: name and stored connection string.
    QList<QPair<QString, QString>> FDataList;
    QString FNewDataName;

    QStackedWidget* FPages = nullptr;
    QPushButton* FBtnNew = nullptr;
    QPushButton* FBtnCopy = nullptr;
    QCheckBox* FCbSmartphone = nullptr;
    QPushButton* FBtnCancel = nullptr;

    QListWidget* FList = nullptr;
    QLineEdit* FEdDatabase = nullptr;
    QLineEdit* FEdUser = nullptr;
    QLineEdit* FEdPassword = nullptr;
    QLineEdit* FEdServer = nullptr;
    QLineEdit* FEdPort = nullptr;
    QRadioButton* FRbLocal = nullptr;
    QRadioButton* FRbServer = nullptr;
    QRadioButton* FRbAll = nullptr;
    QRadioButton* FRbSettingsAndReserve = nullptr;
    QRadioButton* FRbSettingsOnly = nullptr;
    QPushButton* FBtnStart = nullptr;
    QPushButton* FBtnCopyCancel = nullptr;
};
