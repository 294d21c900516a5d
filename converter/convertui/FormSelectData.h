#pragma once
// The list of old books registered on this PC (section "DataFolders" of the
// old-book settings store) with a free folder choice; "選択" opens the chosen
// book in the old-book module.
#include <QDialog>
#include <QStringList>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QWidget;
class TBDEDatMod;

// The entry a list of `names` selects for the text `current`: the entry of
// that name; else the previous selection (at most the last entry); else the
// first; -1 for an empty list.
int SelectDataIndex(const QStringList& names, const QString& current, int previous);
// Why a folder cannot be an old book's folder; empty when it may be one.
QString CheckOldBookFolder(const QString& dir);

namespace zk::conv {

class TFormSelectData : public QDialog {
    Q_OBJECT
public:
    TFormSelectData(TBDEDatMod& dm, QWidget* parent = nullptr);

    // Asks for a folder (caption, start); nullopt when cancelled. Defaults
    // to the desktop's folder dialog.
    std::function<std::optional<QString>(const QString&, const QString&)> OnBrowseFolder;

    // "name=folder" of each registered book, in the store's order.
    const QStringList& DataList() const { return FDataList; }
    void ShowList();
    void Browse();
    // "選択": checks the folder, points the module at it and logs in.
    void OpenData();

    QListWidget* ListBox = nullptr;
    QLabel* LbSelect = nullptr;
    QLineEdit* LbEditDir = nullptr;
    QPushButton* BtnBrowse = nullptr;
    QPushButton* BtnSelect = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SelectRow(int row);
    void LayoutLowerPanel();
    TBDEDatMod& FDM;
    QStringList FDataList;
    QWidget* FLowerPanel = nullptr;
};

}  // namespace zk::conv
