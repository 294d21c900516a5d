#pragma once
// "口座設定": for each first-version category, the account its money went
// to or came from. Two value-list editors (income, expense) of category =
// account name; every value cell picks from the account names typed so far
// in either editor, holds at most 16 characters and refuses to be emptied.
#include "KouzaHenkan.h"

#include <QDialog>
#include <QStringList>
#include <QTableWidget>

class QLabel;
class QPushButton;

namespace zk::ver1 {

// A two-column list of name = value rows; the values are edited.
class TVer1ValueListEditor : public QTableWidget {
    Q_OBJECT
public:
    TVer1ValueListEditor(const QString& keyTitle, const QString& valueTitle, QWidget* parent = nullptr);
    void SetLines(const QList<QPair<QString, QString>>& lines);
    QList<QPair<QString, QString>> Lines() const;
    QString Value(int row) const;
    // Sets a value as the user would (an empty one is refused).
    void SetValueByUser(int row, const QString& value);
    // The names offered by every value cell.
    std::function<QStringList()> PickList;
    static constexpr int MaxValueLength = 16;

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void ValueChanged(QTableWidgetItem* item);
    QStringList FValues;  // the accepted value of each row
    bool FLoading = false;
};

class TFormHenkanKouza : public QDialog {
    Q_OBJECT
public:
    explicit TFormHenkanKouza(QWidget* parent = nullptr);
    ~TFormHenkanKouza() override;

    // Fills both editors from a first-version folder; raises when a table
    // cannot be read.
    void MakeHimokuList(const QString& inDataBaseDir);
    // Every account name in either editor, sorted, each once.
    QStringList KouzaNames() const;
    void BtnOkClick();

    QString FTragerDir;
    PKouzaHenkanList FKouzaHenkanList = nullptr;
    bool FHideHimokuExist = false;
    bool FSizeOver = false;

    QLabel* LbNote = nullptr;
    TVer1ValueListEditor* FIriList = nullptr;
    TVer1ValueListEditor* FDeruList = nullptr;
    QPushButton* BtnOk = nullptr;
    QPushButton* BtnCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool FLoaded = false;
    bool FSizeNoticeShown = false;
};

extern TFormHenkanKouza* FormHenkanKouza;

}  // namespace zk::ver1
