/*
 * Reads the diary and schedule rows of one date into two client datasets, takes edited values
 * back, and writes each dataset's changes to the database. Load comes first: it opens both
 * datasets and sets the day that the OnNewRecord handlers stamp on appended rows, and the setters
 * do nothing while their dataset is closed. SetDiary and SetSchedule change the client datasets
 * only; the database is written when ApplyDiary or ApplySchedule runs the shared apply step.
 */
#include "DayInfoStore.h"

#include "CommonState.h"
#include "DatMod.h"
#include "FormRoutines.h"

#include <QScopeGuard>

using zk::ds::TClientDataSet;

namespace {

constexpr quint8 kDayInfoDiaryTable = 15;
constexpr quint8 kDayInfoScheduleTable = 19;

const QStringList& dayInfoDiarySql()
{
    static const QStringList lines{
        QStringLiteral("SELECT"),         QStringLiteral("     RECDATE"),    QStringLiteral("   , RICHMEMO"),
        QStringLiteral("   , PLAINMEMO"), QStringLiteral("   , DELETED"),    QStringLiteral("   , UPDATEUSER"),
        QStringLiteral("   , UPDATETIME"), QStringLiteral("FROM"),           QStringLiteral("     DIARY"),
        QStringLiteral("WHERE"),          QStringLiteral("     RECDATE = :RECDATE"), QStringLiteral(" AND DELETED = False")};
    return lines;
}

const QStringList& dayInfoScheduleSql()
{
    static const QStringList lines{QStringLiteral("SELECT"),   QStringLiteral("     *"),
                                   QStringLiteral("FROM"),     QStringLiteral("     SCHEDULE"),
                                   QStringLiteral("WHERE"),    QStringLiteral("     RECDATE = :RECDATE"),
                                   QStringLiteral(" AND DELETED = False")};
    return lines;
}

// An edit or insert still open counts as pending even when nothing has been posted, as do posted
// changes waiting in the change log. A closed dataset has nothing to save.
bool dayInfoPending(TClientDataSet& ds)
{
    if (!ds.Active()) return false;
    return ds.State() == zk::ds::TDataSetState::dsEdit || ds.State() == zk::ds::TDataSetState::dsInsert ||
           ds.ChangeCount() > 0;
}

}  // namespace

TDayInfoStore::TDayInfoStore(TDatMod& dm) : m_dm(dm)
{
    // Both providers work on the data module's main transaction, so the two tables are saved one
    // after the other, not side by side.
    m_diaryPrv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    m_diaryPrv->SetUpdateTableName(QStringLiteral("DIARY"));
    m_schedulePrv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    m_schedulePrv->SetUpdateTableName(QStringLiteral("SCHEDULE"));
    DiaryClt.SetName(QStringLiteral("DiaryClt"));
    ScheduleClt.SetName(QStringLiteral("ScheduleClt"));
    DiaryClt.SetProvider(m_diaryPrv.get());
    ScheduleClt.SetProvider(m_schedulePrv.get());
    // FCurrentDay is read when a row is appended, not when the handler is set, so a new row gets
    // the date of the latest Load.
    DiaryClt.OnNewRecord = [this](TClientDataSet& ds) {
        ds.FieldByName(QStringLiteral("RECDATE")).SetValue(FCurrentDay);
        ds.FieldByName(QStringLiteral("DELETED")).SetValue(false);
        ds.FieldByName(QStringLiteral("UPDATEUSER")).SetValue(UpdateUserName);
        ds.FieldByName(QStringLiteral("UPDATETIME")).SetValue(QDateTime::currentDateTime());
    };
    ScheduleClt.OnNewRecord = [this](TClientDataSet& ds) {
        ds.FieldByName(QStringLiteral("RECDATE")).SetValue(FCurrentDay);
        ds.FieldByName(QStringLiteral("DELETED")).SetValue(false);
        ds.FieldByName(QStringLiteral("UPDATEUSER")).SetValue(QStringLiteral("Dummy"));
        ds.FieldByName(QStringLiteral("UPDATETIME")).SetValue(QDateTime::currentDateTime());
    };
}

TDayInfoStore::~TDayInfoStore() = default;

TDayInfoPage TDayInfoStore::Load(const QDate& date)
{
    FCurrentDay = date;
    TDayInfoPage page;
    // Joins a transaction the caller already has open and leaves its commit to the caller; only
    // one started here is ended here.
    const bool own = !m_dm.InTransaction();
    if (own) m_dm.StartTransaction();
    // The guard also ends the transaction when opening a dataset throws.
    const auto end = qScopeGuard([&] {
        if (own && m_dm.InTransaction()) m_dm.Commit();
    });
    for (TClientDataSet* ds : {&DiaryClt, &ScheduleClt}) {
        ds->Close();
        ds->SetCommandText((ds == &DiaryClt ? dayInfoDiarySql() : dayInfoScheduleSql()).join(u'\n'));
        ds->ClearParams();
        ds->SetParam(QStringLiteral("RECDATE"), date);
        ds->Open();
    }
    if (!DiaryClt.IsEmpty()) {
        page.HasDiary = true;
        page.RichMemo = DiaryClt.FieldByName(QStringLiteral("RICHMEMO")).AsBytes();
    }
    if (!ScheduleClt.IsEmpty()) {
        page.HasSchedule = true;
        page.Title = ScheduleClt.FieldByName(QStringLiteral("TITLE")).AsString();
        page.Memo = ScheduleClt.FieldByName(QStringLiteral("MEMO")).AsString();
        const zk::ds::TField& mark = ScheduleClt.FieldByName(QStringLiteral("MARK"));
        // A null mark reads as 0, the same value the page has when there is no schedule row.
        page.Mark = mark.IsNull() ? 0 : mark.AsInteger();
    }
    return page;
}

void TDayInfoStore::SetDiary(const QByteArray& richMemo, const QString& plainMemo)
{
    if (!DiaryClt.Active()) return;
    if (DiaryClt.IsEmpty()) DiaryClt.Append();
    else DiaryClt.Edit();
    // The test is for null, not empty: a default-constructed QByteArray clears both memos, while
    // an empty but non-null one is stored as a value.
    if (richMemo.isNull()) {
        DiaryClt.FieldByName(QStringLiteral("RICHMEMO")).Clear();
        DiaryClt.FieldByName(QStringLiteral("PLAINMEMO")).Clear();
    } else {
        DiaryClt.FieldByName(QStringLiteral("RICHMEMO")).SetValue(richMemo);
        DiaryClt.FieldByName(QStringLiteral("PLAINMEMO")).SetValue(plainMemo);
    }
    DiaryClt.FieldByName(QStringLiteral("DELETED")).SetValue(false);
    DiaryClt.Post();
}

void TDayInfoStore::SetSchedule(const QString& title, const QString& memo, int mark)
{
    if (!ScheduleClt.Active()) return;
    // Keeps days that were merely looked at from gaining a blank row. With no row, an empty title
    // and memo and mark 0 append nothing, but mark 2 alone does; an existing row takes empty
    // values, so an entry can be blanked.
    if (ScheduleClt.IsEmpty() && title.isEmpty() && memo.isEmpty() && mark == 0) return;
    if (ScheduleClt.IsEmpty()) ScheduleClt.Append();
    else ScheduleClt.Edit();
    ScheduleClt.FieldByName(QStringLiteral("TITLE")).SetValue(title);
    ScheduleClt.FieldByName(QStringLiteral("MEMO")).SetValue(memo);
    ScheduleClt.FieldByName(QStringLiteral("MARK")).SetValue(mark);
    ScheduleClt.FieldByName(QStringLiteral("DELETED")).SetValue(false);
    ScheduleClt.Post();
}

bool TDayInfoStore::DiaryHasChanges() { return dayInfoPending(DiaryClt); }
bool TDayInfoStore::ScheduleHasChanges() { return dayInfoPending(ScheduleClt); }

bool TDayInfoStore::apply(TClientDataSet& ds, zk::ds::TDataSetProvider& prv, quint8 table, bool fetchTime)
{
    try {
        // Settles an open edit or insert before the rows are stamped and the delta is applied.
        ds.CheckBrowseMode();
        m_dm.SetUserUpdateTime(ds, fetchTime, false);
        m_dm.StartTransaction();
        m_dm.DeltaApplyUpdates(table, ds, prv, true);
        m_dm.Commit();
    } catch (const std::exception& e) {
        // The exception may come from the steps before StartTransaction, when there is nothing to
        // roll back.
        if (m_dm.InTransaction()) m_dm.RollBack();
        ShowExceptionDlg(e);
        return false;
    }
    // Reached only after the commit. On failure the change log is left as it was, so the
    // HasChanges methods still report the rows and a later save can retry them.
    ds.MergeChangeLog();
    // A day ahead, as every save of the book stamps it.
    const QDateTime ahead = QDateTime::currentDateTime().addDays(1);
    // TFrameDayInfo::CheckNeedRefresh compares its load time with the diary stamp: after a save at
    // 10:00 on the 5th the stamp is 10:00 on the 6th, so a page loaded at 15:00 on the 5th still
    // counts as old. Schedule saves move the diary stamp too.
    m_dm.SetLastUpdateTime(ahead);
    m_dm.SetLastDiaryUpdateTime(ahead);
    return true;
}

bool TDayInfoStore::ApplyDiary(bool fetchTime)
{
    return apply(DiaryClt, *m_diaryPrv, kDayInfoDiaryTable, fetchTime);
}

bool TDayInfoStore::ApplySchedule(bool fetchTime)
{
    return apply(ScheduleClt, *m_schedulePrv, kDayInfoScheduleTable, fetchTime);
}
