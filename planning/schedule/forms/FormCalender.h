#pragma once
// "カレンダー設定": the days of one year and, in the other mode, the holiday
// rules, with the generation of the year, the save and the reset. The logic
// is TCalenderMod's. One window at a time.
#include "ColorUtils.h"
#include "FormBase.h"

#include <QDate>

#include <memory>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QPushButton;
class TCalenderMod;
class TDataSetAction;
class TDataSource;
class TDatMod;
class TMyDBGrid;

// The text colour of a day's date and weekday in the day list: red on
// Sundays, blue on Saturdays, black otherwise.
TColor CalenderDayTextColor(const QDate& day);
// The background of a selected cell of the day list.
inline constexpr TColor kCalenderSelectedColor = 0xFFDECC;

class TFormCalender : public TSimpleCommonForm {
    Q_OBJECT
public:
    TFormCalender(TDatMod& dm, int startYear, int endYear, int selectYear, QWidget* parent = nullptr);
    ~TFormCalender() override;
    static TFormCalender* Instance();

    TCalenderMod& Calender() { return *m_cal; }
    bool RuleMode() const { return m_ruleMode; }

    // The year typed or chosen: saved first, then loaded; a bad text keeps the year shown.
    void CbBoxYearChange();
    void FrBtnCreateHolidayClick();  // "休日を生成"
    void FrBtnDayDefClick();         // "休日の定義" / "戻る"
    bool DataSetApplyUpdates1Execute();  // "保存"
    void ActResetCalenderExecute();  // "リセット"
    // The unsaved-change question; false when answered Cancel (or a save failed).
    bool AskSave();

    QComboBox* CbBoxYear = nullptr;
    QLabel* LbYear = nullptr;
    QLabel* LbHint = nullptr;
    QLabel* LbNotes = nullptr;
    QPushButton* FrBtnCreateHoliday = nullptr;
    QPushButton* FrBtnDayDef = nullptr;
    QPushButton* BtnSave = nullptr;
    QPushButton* BtnReset = nullptr;
    QPushButton* BtnClose = nullptr;
    TMyDBGrid* MyDBGridDateList = nullptr;
    TMyDBGrid* MyDBGridDayMast = nullptr;
    // The row commands of the list shown, by caption: "追加", "登録", "取消",
    // "削除", "元に戻す", "全取消".
    QAction* RowAction(const QString& caption) const;

protected:
    void done(int r) override;

private:
    void showYear(int year);
    void bindRowActions();
    // Closes a list cell open for typing, keeping or dropping its text.
    void endCellEdit(bool keepTyped);
    TDatMod& m_dm;
    std::unique_ptr<TCalenderMod> m_cal;
    TDataSource* m_daySrc = nullptr;
    TDataSource* m_ruleSrc = nullptr;
    bool m_ruleMode = false;
    std::vector<TDataSetAction*> m_rowActions;
};

// "休日未指定リスト": the years without a holiday calendar and three answers.
class TFormNonHoliday : public TSimpleCommonForm {
    Q_OBJECT
public:
    TFormNonHoliday(const QList<int>& years, bool thisYear, QWidget* parent = nullptr);
    int SelectYear() const { return FSelectYear; }
    QLabel* LbMessage = nullptr;
    QPushButton* BtnCalendar = nullptr;
    QPushButton* BtnWeekend = nullptr;
    QPushButton* BtnCancel = nullptr;

private:
    int FSelectYear = 2002;
};
