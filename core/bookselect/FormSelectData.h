#pragma once
// The book chooser: the registered books in an owner-drawn list, in simple
// mode with "開く" and "詳細", in detailed mode with the selected entry's
// settings (read only) and the commands to test, open, register, change and
// remove entries. The rules are TSelectDataModel's; the window shows them.
#include "BookSelectRules.h"

#include <QDialog>
#include <QStyledItemDelegate>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;

// One registered book per row: the book image, then the name; the selected
// row in the look's selection colours inside a raised frame.
class TBookItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The row height for a font: the text height times 1.4 (at least the
    // image height + 2), times 1.3.
    static int ItemHeight(const QFont& font);
    static constexpr int ImageSize = 16;
};

class TFormSelectData : public QDialog {
    Q_OBJECT
public:
    // With inShowTaskBar the window has no owner and its own taskbar button
    // (shown before the main window). The lists default to the application's.
    TFormSelectData(TDatMod& dm, QWidget* parent, bool inShowTaskBar);
    TFormSelectData(TDatMod& dm, QWidget* parent, bool inShowTaskBar, TBookList books,
                    TMyRegistryIniFile& settings);

    bool SyousaiMode() const { return FSyousaiMode; }
    void SetSyousaiMode(bool on);
    TSelectDataModel& Model() { return FModel; }

    QListWidget* LBXData() const { return FLBXData; }
    QPushButton* BtnOpen() const { return FBtnOpen; }
    QPushButton* BtnSyousai() const { return FBtnSyousai; }
    QPushButton* BtnTest() const { return FBtnTest; }
    QPushButton* BtnOpen2() const { return FBtnOpen2; }
    QPushButton* BtnCancel() const { return FBtnCancel; }
    QPushButton* BtnAdd() const { return FBtnAdd; }
    QPushButton* BtnEdit() const { return FBtnEdit; }
    QPushButton* BtnDelete() const { return FBtnDelete; }
    QLineEdit* EdServerName() const { return FEdServerName; }
    QLineEdit* EdPort() const { return FEdPort; }
    QLineEdit* EdUserId() const { return FEdUserId; }
    QLineEdit* EdPassword() const { return FEdPassword; }
    QLineEdit* EditDB() const { return FEditDB; }
    QRadioButton* RbLocal() const { return FRbLocal; }
    QRadioButton* RbServer() const { return FRbServer; }

    // Reads the list again and shows the selected entry.
    void FillList();

public slots:
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    void showEntry();
    void open();
    void editEntry(bool registered);
    void placeForMode();

    TSelectDataModel FModel;
    TBookList FBooks;
    bool FSyousaiMode = false;
    bool FShown = false;
    QListWidget* FLBXData = nullptr;
    QWidget* FPanelSimple = nullptr;
    QWidget* FPanelDetail = nullptr;
    QWidget* FPanelDetailButtons = nullptr;
    QPushButton* FBtnOpen = nullptr;
    QPushButton* FBtnSyousai = nullptr;
    QPushButton* FBtnTest = nullptr;
    QPushButton* FBtnOpen2 = nullptr;
    QPushButton* FBtnCancel = nullptr;
    QPushButton* FBtnAdd = nullptr;
    QPushButton* FBtnEdit = nullptr;
    QPushButton* FBtnDelete = nullptr;
    QGroupBox* FGbMode = nullptr;
    QRadioButton* FRbLocal = nullptr;
    QRadioButton* FRbServer = nullptr;
    QLineEdit* FEdServerName = nullptr;
    QLineEdit* FEdPort = nullptr;
    QLineEdit* FEdUserId = nullptr;
    QLineEdit* FEdPassword = nullptr;
    QLineEdit* FEditDB = nullptr;
    QLabel* FLbServerName = nullptr;
    QLabel* FLbPort = nullptr;
    QLabel* FLbUserId = nullptr;
    QLabel* FLbPassword = nullptr;
    QCheckBox* FCbInterBase = nullptr;
};
