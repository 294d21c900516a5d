#pragma once
// The diary search window "日記検索": a search text, the fuzzy mode
// "あいまい検索" and the list of days found, newest first. A click on a row
// moves the diary screen to that day. One window in the program, owned by
// the diary screen that opened it and closed when that screen is left.
#include "MemoSearch.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class TDatMod;
class TFrameDiary;
namespace zk::ds {
class TDataSetModel;
}

class TFormMemoSearch : public QDialog {
    Q_OBJECT
public:
    TFormMemoSearch(TDatMod& dm, TFrameDiary& owner);
    ~TFormMemoSearch() override;

    // The window of the program, made for `owner` when there is none, shown
    // in front.
    static TFormMemoSearch* ShowFor(TDatMod& dm, TFrameDiary& owner);
    static TFormMemoSearch* Instance();
    // Closes the window when `owner` owns it (the screen is being left).
    static void CloseFor(TFrameDiary& owner);

    // Runs the search; a refused pattern is shown and leaves the list closed.
    void ExecuteSearch();
    // A click on a cell of a row: the diary screen moves to the row's day.
    // Nothing happens for a row without a date or on an empty list.
    void CellClick(int row);
    // The idle work (the zero timer runs it otherwise): the search Enter asked for.
    void DoIdle();
    // Recomputes the column widths from the grid's font.
    void SetColumnWidths();

    TMemoSearchList& List() { return FList; }
    QLineEdit* EditSearch() const { return m_edit; }
    QCheckBox* ChkAimai() const { return m_aimai; }
    QPushButton* BtnSearch() const { return m_button; }
    QTableView* GrData() const { return m_grid; }
    bool NeedExecuteSql() const { return FNeedExecuteSql; }
    bool UseAWKStr() const { return FUseAWKStr; }
    // Matcher steps per text for the fuzzy mode; 0 for the default.
    int FTimeLimit = 0;

protected:
    bool eventFilter(QObject* o, QEvent* e) override;
    void changeEvent(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    TFrameDiary* FFrameDiary;
    TMemoSearchList FList;
    bool FNeedExecuteSql = false;
    bool FUseAWKStr = false;
    zk::ds::TDataSetModel* m_model = nullptr;
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_aimai = nullptr;
    QPushButton* m_button = nullptr;
    QTableView* m_grid = nullptr;
    QTimer m_idle;
};
