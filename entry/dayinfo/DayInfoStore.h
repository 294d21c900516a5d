#pragma once
// The day's page as stored: the diary row (DIARY) and the schedule entry
// (SCHEDULE) of one date, loaded into client datasets and saved back with
// update-or-insert, each in its own transaction.
#include "ClientDataSet.h"
#include "Provider.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <memory>

class TDatMod;

struct TDayInfoPage {
    bool HasDiary = false;
    QByteArray RichMemo;
    bool HasSchedule = false;
    QString Title;
    QString Memo;
    int Mark = 0;
};

class TDayInfoStore {
public:
    explicit TDayInfoStore(TDatMod& dm);
    ~TDayInfoStore();

    // Opens both datasets on the date (rows not deleted only).
    TDayInfoPage Load(const QDate& date);
    QDate CurrentDay() const { return FCurrentDay; }

    // Puts the editor's page into the diary row (a new row when there is
    // none); null rich text empties both memos. The row stays, not deleted.
    void SetDiary(const QByteArray& richMemo, const QString& plainMemo);
    // Puts the schedule entry into its row; nothing when there is no row
    // and the entry is empty.
    void SetSchedule(const QString& title, const QString& memo, int mark);

    // Applies a dataset's changes in its own transaction; the error is shown
    // and False given on failure (the changes stay for the next save).
    // `fetchTime` fetches the server time first.
    bool ApplyDiary(bool fetchTime);
    bool ApplySchedule(bool fetchTime);
    bool DiaryHasChanges();
    bool ScheduleHasChanges();

    zk::ds::TClientDataSet DiaryClt;
    zk::ds::TClientDataSet ScheduleClt;

private:
    bool apply(zk::ds::TClientDataSet& ds, zk::ds::TDataSetProvider& prv, quint8 table, bool fetchTime);

    TDatMod& m_dm;
    std::unique_ptr<zk::ds::TDataSetProvider> m_diaryPrv, m_schedulePrv;
    QDate FCurrentDay;
};
