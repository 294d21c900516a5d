#pragma once
// The diary's layout views: one record per day of the range (the days of
// other months that fill the calendar's weeks are left out), shown as a
// carousel, a single row or a single record. A record holds the date, the
// holiday name, the event, the memo, the mark, the diary text, the
// thumbnail and the picture, the day's expense and income, and buttons to
// open or clear the picture. Edits go to the diary list row of the day.
#include "DiaryCardView.h"

#include <QDate>
#include <QFrame>
#include <QLabel>
#include <QPointer>

#include <functional>
#include <vector>

class QComboBox;
class QLineEdit;
class QPushButton;
class QScrollArea;
class TDiaryList;
class TDiaryStyles;

enum class TDiaryLayoutMode { Carousel, SingleRow, SingleRecord };

// The picture of a record: shows the day's picture, takes a pasted one.
class TDiaryPictureItem : public QLabel {
    Q_OBJECT
public:
    explicit TDiaryPictureItem(QWidget* parent = nullptr);
    void SetData(const QByteArray& data);
    bool IsEmpty() const { return m_data.isEmpty(); }
    std::function<void(const QByteArray&)> OnAssign;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void showScaled();
    QByteArray m_data;
};

class TDiaryRecordPanel : public QFrame {
    Q_OBJECT
public:
    TDiaryRecordPanel(const QDate& day, QWidget* parent);
    QDate Day() const { return m_day; }
    QLabel* Date;
    QLabel* HolidayName;
    QLineEdit* Title;
    QLineEdit* Memo;
    QComboBox* Mark;
    TDiaryRichCell* Rich;
    QLabel* Thumb;
    TDiaryPictureItem* Image;
    QLabel* Kari;
    QLabel* Kasi;
    QPushButton* BtnOpenPicture;
    QPushButton* BtnClearPicture;

private:
    QDate m_day;
};

// "yyyy/MM/dd (aaa)" with the Japanese weekday.
QString DiaryLayoutDateText(const QDate& day);

class TDiaryLayoutView : public QWidget {
    Q_OBJECT
public:
    TDiaryLayoutView(TDiaryList& list, const TDiaryStyles& styles, QWidget* parent = nullptr);

    void SetMode(TDiaryLayoutMode mode);
    TDiaryLayoutMode Mode() const { return m_mode; }
    // Bound: shows and edits the list's days; unbound it shows nothing.
    void SetBound(bool on);
    bool Bound() const { return m_bound; }
    // The diary text column: unbound, the records neither show nor write it.
    void SetRichBound(bool on);
    bool RichBound() const { return m_richBound; }
    void SetSizes(int rootGroupHeight, int carouselRadius);
    int RootGroupHeight() const { return m_rootHeight; }
    int CarouselRadius() const { return m_radius; }

    void Rebuild();
    void RefreshValues();
    void RefreshCurrent();
    void FocusDay(const QDate& day);
    void CommitEditors();
    void Relayout();
    const std::vector<TDiaryRecordPanel*>& Records() const { return m_panels; }
    TDiaryRecordPanel* RecordOf(const QDate& day) const;

    // Hooks of the screen: a record made current (false refuses), the
    // picture buttons, a picture pasted into a record, a double-click on a
    // picture, the wheel.
    std::function<bool(const QDate&)> OnSelectDay;
    std::function<void()> OnOpenPicture;
    std::function<void()> OnClearPicture;
    std::function<void(const QByteArray&)> OnAssignPicture;
    std::function<void()> OnPictureDoubleClick;
    std::function<void(int steps)> OnWheel;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void fill(TDiaryRecordPanel* p, int row);
    bool select(TDiaryRecordPanel* p);
    bool current(TDiaryRecordPanel* p);
    void titleEdited(TDiaryRecordPanel* p);
    void memoEdited(TDiaryRecordPanel* p);
    void richLeft(TDiaryRecordPanel* p);

    TDiaryList& m_list;
    const TDiaryStyles& m_styles;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_canvas = nullptr;
    std::vector<TDiaryRecordPanel*> m_panels;
    TDiaryLayoutMode m_mode = TDiaryLayoutMode::Carousel;
    bool m_bound = false;
    bool m_richBound = true;
    bool m_filling = false;
    int m_rootHeight = 0;
    int m_radius = 0;
    QDate m_focus;
};
