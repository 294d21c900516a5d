#pragma once
// The day panel below an entry screen's lines: the date, the day's schedule
// entry (title, mark, memo) and its diary page, saved with the screen.
//
// A screen uses it so: create it when its diary dock is first shown, call
// SetShowEditOnly(true) and set OnSchduleCltChange; SetDayInfo(false, date)
// when the entry date changes or the dock is shown; SetDayInfo(true, date)
// when its staleness test finds CheckNeedRefresh(); DiaryApplyUpdate() first
// in its save; FrRichEdit()->SetDiaryFont() when its font changes.
#include "DayInfoStore.h"
#include "DefineUnit.h"

#include <QDate>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QToolButton;
class QMenu;

namespace zk::dayinfo {

class TFrameRichEditor;

using TSchduleCltChange = std::function<void(QObject* Sender, const QString& Text, TMarkLevel MarkLevel)>;

class TFrameDayInfo : public QWidget {
    Q_OBJECT
public:
    TFrameDayInfo(TDatMod& dm, QWidget* parent = nullptr);
    ~TFrameDayInfo() override;

    void SetDayInfo(bool inRefresh, const QDate& inDate);
    bool CheckNeedRefresh() const;
    bool DiaryApplyUpdate();
    void SetOnSchduleCltChange(TSchduleCltChange handler) { FSchduleCltChange = std::move(handler); }
    bool ShowEditOnly() const { return FShowEditOnly; }
    void SetShowEditOnly(bool value);
    QDate CurrentDay() const { return FCurrentDay; }

    TFrameRichEditor* FrRichEdit() const { return m_editor; }
    QLabel* LbDate() const { return m_lbDate; }
    QLineEdit* EDTitle() const { return m_title; }
    QComboBox* CmbMark() const { return m_mark; }
    QPlainTextEdit* MmMemo() const { return m_memo; }
    QAction* ActShowEdirMenu() const { return m_actShowEditMenu; }
    TDayInfoStore& Store() { return *m_store; }
    // The date's colour: red on Sundays and public holidays, blue on Saturdays.
    static QColor DateColor(const QDate& date, const QColor& normal);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void titleChanged();
    void fileOpen();
    void fileSaveAs();

    TDatMod& m_dm;
    std::unique_ptr<TDayInfoStore> m_store;
    TFrameRichEditor* m_editor = nullptr;
    QLabel* m_lbDate = nullptr;
    QLineEdit* m_title = nullptr;
    QComboBox* m_mark = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QAction* m_actShowEditMenu = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_popActBarMemo = nullptr;
    QDate FCurrentDay;
    TSchduleCltChange FSchduleCltChange;
    bool FSetting = false;
    bool FShowEditOnly = false;
    QDateTime FRefereshTime;
};

}  // namespace zk::dayinfo
