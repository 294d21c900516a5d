#pragma once
// The diary screen's data: one row per displayed day with the day's event
// (SCHEDULE), its diary page and picture (DIARY) and, from the journal, the
// day's income and expense. Loaded with one query for the displayed days,
// completed in memory with placeholder rows, and saved back day by day.
// Knows no window: the screen forwards to it.
#include "ClientDataSet.h"
#include "Provider.h"

#include <QDate>
#include <QString>
#include <QTextDocument>

#include <functional>
#include <memory>

class TDatMod;

enum TDiaryRange { drMonth = 0, drWeek = 1, drDay = 2 };

// The range on display and the whole weeks around it.
struct TDiaryDays {
    QDate StartDate, EndDate;  // the range; days outside are placeholders
    QDate FirstDay, LastDay;   // displayed days
    int WeekCount = 1;
    int DayCount() const { return int(FirstDay.daysTo(LastDay)) + 1; }
};

// Month range: the month of year/month shown as whole Sunday-to-Saturday
// weeks; week range: the Sunday week of `current`; day range: that day.
TDiaryDays DiaryDays(TDiaryRange range, int year, int month, const QDate& current);
// The title label over the calendar.
QString DiaryTitleText(TDiaryRange range, int year, int month, const QDate& start, const QDate& end);

// The longest texts the editors take.
inline constexpr int DiaryTitleMaxLength = 10;
inline constexpr int DiaryMemoMaxLength = 80;
inline constexpr int DiaryImageNoteMaxLength = 20;
inline constexpr int MemoTitleMaxLength = 20;

// The largest stored picture side, book setting "Diary"/"ImageMaxWH".
int DiaryImageMaxWH(TDatMod& dm);

class TDiaryList {
public:
    explicit TDiaryList(TDatMod& dm);
    ~TDiaryList();

    TDatMod& DatMod() const { return m_dm; }

    // The query of the displayed days with the special-category and
    // scheduled-line conditions as given; parameters StratDate and EndDate.
    static QString DiaryListSql(bool tokubetuShow, bool includeReserved);

    // Reloads the days (nothing for a book in the InterBase form); pending
    // changes are saved first and a refused save leaves everything as it
    // was (false). The current row is `current` afterwards.
    bool Load(const TDiaryDays& days, const QDate& current);
    // Saves the pending changes; true when there were none or they were
    // written. After a failed save, false while the failed changes are
    // pending (they are not tried again: the failure was shown once);
    // CancelUpdates or the next load drops them.
    bool Save();
    // A pending edit is posted; whether anything waits to be saved.
    bool IsModified();
    // Drops every pending change, a failed save's too.
    void CancelUpdates();
    // Reverts the current row.
    void RevertCurrent();
    bool SaveFailed() const { return FSaveFailed; }
    // Moves to the day's row (saving the row left); false when the day is
    // not displayed or the save was refused.
    bool LocateDay(const QDate& day);
    QDate CurrentDay() const;
    const TDiaryDays& Days() const { return FDays; }
    bool IsPlaceholder(const QDate& day) const { return day < FDays.StartDate || day > FDays.EndDate; }

    // Field edits of the current row, as the card editors make them (the
    // row is edited and posted; an empty title or memo is NULL).
    void SetTitle(const QString& text);
    void SetMemo(const QString& text);
    void SetMark(int mark);
    void SetRichMemo(const QByteArray& rtf);
    void SetPicture(const QByteArray& image, const QByteArray& thumbnail);

    zk::ds::TClientDataSet DiaryListClt;
    // A diary field of the current row changed since the last load or save.
    bool FDiaryChanged = false;
    // Set while the rows are rebuilt or written by a window; the screen's
    // handlers do nothing meanwhile.
    bool FLoading = false;
    // Told after every scroll outside loading (the screen follows the row).
    std::function<void()> OnAfterScroll;
    // The loaded days, for the bench and the tests.
    int LoadCount() const { return m_loadCount; }

private:
    void beforePost();
    void applyRow(zk::ds::TDeltaDataSet& delta, zk::ds::TUpdateKind kind, bool& applied);
    void editCurrent();

    TDatMod& m_dm;
    std::unique_ptr<zk::ds::TDataSetProvider> m_prv;
    // Turns the stored rich text into its plain copy.
    QTextDocument m_convert;
    TDiaryDays FDays;
    bool FSaveFailed = false;
    bool m_inSave = false;
    int m_loadCount = 0;
};
