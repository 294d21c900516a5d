#pragma once
// A month calendar drawn as a grid of 7 x 9 cells: title row with previous
// and next month buttons, weekday names, six weeks of days, and a bottom row
// with a today button and today's date. Shows calendar months or accounting
// months (TMyCalendarModel holds the rules); marks holidays, Sundays,
// Saturdays, today and the chosen date, and greys days outside the limit.
#include "CalendarModel.h"
#include "ColorUtils.h"

#include <QWidget>

class TMySpeedButton;

class TMyCalendar : public QWidget {
    Q_OBJECT
public:
    explicit TMyCalendar(QWidget* parent = nullptr, std::function<QDate()> today = {});
    ~TMyCalendar() override;

    // The rules and state: mode, owner events, Nendo / Getudo, SimeBi, limits,
    // holidays, the chosen date. Changes repaint the calendar.
    TMyCalendarModel& Model() { return m_model; }
    const TMyCalendarModel& Model() const { return m_model; }
    QDate Date() const { return m_model.Date(); }
    void SetDate(const QDate& d) { m_model.SetDate(d); }
    void UpdateCalendar() { m_model.UpdateCalendar(); }
    void PrevMonth() { m_model.PrevMonth(); }
    void NextMonth() { m_model.NextMonth(); }

    TColor SelectedColor() const { return m_selectedColor; }
    void SetSelectedColor(TColor color);
    TColor OffSelectedColor() const { return m_offSelectedColor; }
    void SetOffSelectedColor(TColor color);
    TColor TitleRowColor() const { return m_titleRowColor; }
    void SetTitleRowColor(TColor color);
    TColor TitleFontColor() const { return m_titleFontColor; }
    void SetTitleFontColor(TColor color);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    bool ShowButtom() const { return m_showButtom; }
    void SetShowButtom(bool show);

    TMySpeedButton* PriorButton() const { return m_priorButton; }
    TMySpeedButton* NextButton() const { return m_nextButton; }

    QRect CellRect(int col, int row) const;
    // The cell under a point; false outside the grid.
    bool CellAt(QPoint pos, int& col, int& row) const;
    int DayFontHeight() const { return m_dayFontHeight; }
    const CalendarRules::TCalendarLayout& GridLayout() const { return m_layout; }

    QSize sizeHint() const override { return {280, 260}; }

signals:
    void dateChanged();
    void dateMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void relayout();
    void drawCell(QPainter& p, int col, int row);
    void drawTitle(QPainter& p);
    void drawBottom(QPainter& p);
    QFont dayFont(int pixelSize, bool bold) const;
    QColor weekdayColor(int col, const QDate& d) const;

    TMyCalendarModel m_model;
    TMySpeedButton* m_priorButton = nullptr;
    TMySpeedButton* m_nextButton = nullptr;
    CalendarRules::TCalendarLayout m_layout;
    int m_dayFontHeight = 12;
    TColor m_selectedColor = 0xFEDFCD;
    TColor m_offSelectedColor = 0xECFFDF;
    TColor m_titleRowColor = clNavy;
    TColor m_titleFontColor = clWhite;
    TColor m_color = clWhite;
    bool m_showButtom = true;
};
