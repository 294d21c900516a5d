/*
 * Holds the diary rows of a period in a client dataset and writes changed days back to the DIARY
 * and SCHEDULE tables. Load queries the stored days and adds a row for each missing one; the
 * setters then edit and post the current row. Leaving a row calls Save, which sends the changes
 * through the provider to applyRow in one transaction, and a failed save stops the move.
 * FDiaryChanged tells whether the diary part has to be written, and FSaveFailed holds back new
 * attempts until the changes are cancelled or reverted.
 */
#include "DiaryList.h"

#include "CommonState.h"
#include "DBIniFile.h"
#include "DBUtility.h"
#include "DataUtilityHoliday.h"
#include "DatMod.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QScopeGuard>

using zk::ds::TClientDataSet;
using zk::ds::TField;
using zk::ds::TFieldKind;
using zk::ds::TFieldType;
using zk::ds::TUpdateKind;

// The month range uses only year and month; the week and day ranges use only current. StartDate to
// EndDate is the period itself, and FirstDay to LastDay is what is displayed.
TDiaryDays DiaryDays(TDiaryRange range, int year, int month, const QDate& current)
{
    TDiaryDays d;
    switch (range) {
    case drMonth: {
        d.StartDate = QDate(year, month, 1);
        d.EndDate = QDate(year, month, d.StartDate.daysInMonth());
        // Qt counts Monday 1 .. Sunday 7; the calendar's weeks begin on Sunday.
        d.FirstDay = d.StartDate.addDays(-(d.StartDate.dayOfWeek() % 7));
        // May 2024 begins on a Wednesday (3) and ends on a Friday (5), so FirstDay is 28 April and
        // LastDay is 1 June. A month ending on Sunday has 7 % 7 = 0 and gets six more days.
        d.LastDay = d.EndDate.addDays(6 - d.EndDate.dayOfWeek() % 7);
        break;
    }
    case drWeek:
        d.StartDate = current.addDays(-(current.dayOfWeek() % 7));
        d.EndDate = d.StartDate.addDays(6);
        d.FirstDay = d.StartDate;
        d.LastDay = d.EndDate;
        break;
    case drDay:
        d.StartDate = d.EndDate = d.FirstDay = d.LastDay = current;
        break;
    }
    // A count below seven divides to 0, so the single day is raised to one week.
    d.WeekCount = qMax(1, d.DayCount() / 7);
    return d;
}

QString DiaryTitleText(TDiaryRange range, int year, int month, const QDate& start, const QDate& end)
{
    if (range == drMonth) return QStringLiteral("日記と予定表　%1年 %2月").arg(year).arg(month);
    if (start.year() == end.year() && start.month() == end.month())
        return QStringLiteral("日記と予定表　%1年 %2月").arg(start.year()).arg(start.month());
    // Only the start year appears: the week from 29 December 2024 to 4 January 2025 reads "2024年
    // 12～1月".
    return QStringLiteral("日記と予定表　%1年 %2～%3月").arg(start.year()).arg(start.month()).arg(end.month());
}

int DiaryImageMaxWH(TDatMod& dm)
{
    return dm.DBIniFile().GetData(QStringLiteral("Diary"), QStringLiteral("ImageMaxWH"), qint32(800));
}

namespace {

const QString kDiaryDate = QStringLiteral("RECDATE");

// Turns emptied text into null rather than an empty string. It acts as the OnSetText of the title
// and the memo, so a write has to use SetText to get this.
void diaryListSetNullText(TField& f, const QString& text)
{
    if (text.isEmpty()) f.Clear();
    else f.SetValue(text);
}

}  // namespace

TDiaryList::TDiaryList(TDatMod& dm) : m_dm(dm)
{
    m_prv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    // The rows come from a join over several tables, so applyRow does the writing for each changed
    // row.
    m_prv->BeforeUpdateRecord = [this](zk::ds::TDeltaDataSet& delta, TUpdateKind kind, bool& applied) {
        applyRow(delta, kind, applied);
    };
    m_prv->OnUpdateError = [](zk::ds::TDeltaDataSet&, const zk::Exception& error, TUpdateKind,
                              zk::ds::TResolverResponse&) { RaiseUpdateError(error); };

    DiaryListClt.SetName(QStringLiteral("DiaryListClt"));
    DiaryListClt.SetProvider(m_prv.get());
    DiaryListClt.AddField(kDiaryDate, TFieldType::ftDate);
    TField& title = DiaryListClt.AddField(QStringLiteral("TITLE"), TFieldType::ftString, DiaryTitleMaxLength);
    TField& memo = DiaryListClt.AddField(QStringLiteral("MEMO"), TFieldType::ftString, DiaryMemoMaxLength);
    DiaryListClt.AddField(QStringLiteral("MARK"), TFieldType::ftSmallint);
    TField& plain = DiaryListClt.AddField(QStringLiteral("PLAINMEMO"), TFieldType::ftMemo);
    TField& rich = DiaryListClt.AddField(QStringLiteral("RICHMEMO"), TFieldType::ftBlob);
    TField& image = DiaryListClt.AddField(QStringLiteral("IMAGE"), TFieldType::ftBlob);
    TField& thumb = DiaryListClt.AddField(QStringLiteral("THUMBNAIL"), TFieldType::ftBlob);
    DiaryListClt.AddField(QStringLiteral("IMAGENOTE"), TFieldType::ftString, 80);
    DiaryListClt.AddField(QStringLiteral("KARIGAKU"), TFieldType::ftCurrency);
    DiaryListClt.AddField(QStringLiteral("KASIGAKU"), TFieldType::ftCurrency);
    // The holiday name is not a column of the query; Load fills it in for each row.
    DiaryListClt.AddField(QStringLiteral("DataName"), TFieldType::ftString, 40, TFieldKind::fkInternalCalc);
    // A change in one of these fields means the DIARY row has to be written. Title, memo and mark
    // don't raise the flag, as they belong to SCHEDULE.
    for (TField* f : {&plain, &rich, &image, &thumb})
        f->OnChange = [this](TField&) { FDiaryChanged = true; };
    title.OnSetText = diaryListSetNullText;
    memo.OnSetText = diaryListSetNullText;
    DiaryListClt.SetIndexFieldNames(kDiaryDate);
    DiaryListClt.BeforePost = [this](TClientDataSet&) { beforePost(); };
    // Saves the row before it is left. Load walks through rows and Save may cause scrolling
    // itself, so both are let through. The EAbort stops the move, and LocateDay turns it into
    // false.
    DiaryListClt.BeforeScroll = [this](TClientDataSet&) {
        if (FLoading || m_inSave) return;
        if (!Save()) throw zk::ds::EAbort();
    };
    DiaryListClt.AfterScroll = [this](TClientDataSet& ds) {
        if (FLoading || ds.ControlsDisabled()) return;
        // Read-only applies to the whole dataset, so it has to be set again for each row that
        // becomes current.
        ds.SetReadOnly(IsLockedDate(CurrentDay()));
        if (OnAfterScroll) OnAfterScroll();
    };
    // m_convert is only a scratch document for turning rich text into plain text, so it needs no
    // undo history.
    m_convert.setUndoRedoEnabled(false);
}

TDiaryList::~TDiaryList() = default;

QString TDiaryList::DiaryListSql(bool tokubetuShow, bool includeReserved)
{
    QStringList sql;
    // Adds a sum as a subquery per day, which keeps one row per day where a plain join would
    // repeat the day for each entry. The call for KARIGAKU yields "H.CODE = M.KARICODE AND
    // H.BUNRUI = 2". A day without matching entries gets null.
    const auto total = [&](const char* alias, const char* code, int bunrui) {
        sql << QStringLiteral("  , (SELECT SUM(M.KINGAKU)") << QStringLiteral("     FROM SIWAKE M")
            << QStringLiteral("     JOIN HIMOKU H ON H.CODE = M.%1 AND H.BUNRUI = %2").arg(QLatin1String(code)).arg(bunrui)
            << QStringLiteral("     WHERE M.DELETED = False AND M.RECDATE = D.RECDATE");
        if (!tokubetuShow) sql << QStringLiteral("       AND H.TOKUBETU = False");
        if (!includeReserved) sql << QStringLiteral("       AND M.RESERVED = False");
        sql << QStringLiteral("    ) AS %1").arg(QLatin1String(alias));
    };
    sql << QStringLiteral("SELECT") << QStringLiteral("    D.RECDATE") << QStringLiteral("  , S.TITLE")
        << QStringLiteral("  , S.MEMO") << QStringLiteral("  , S.MARK") << QStringLiteral("  , N.PLAINMEMO")
        << QStringLiteral("  , N.RICHMEMO") << QStringLiteral("  , N.IMAGE") << QStringLiteral("  , N.THUMBNAIL")
        << QStringLiteral("  , N.IMAGENOTE");
    total("KARIGAKU", "KARICODE", 2);
    total("KASIGAKU", "KASICODE", 1);
    // UNION drops duplicates, so a day found in several tables appears once. The outer joins then
    // add its diary and schedule values; a day that has only SIWAKE entries keeps null for both.
    sql << QStringLiteral("FROM (") << QStringLiteral("    SELECT RECDATE FROM DIARY")
        << QStringLiteral("    WHERE DELETED = False AND RECDATE >= :StratDate AND RECDATE <= :EndDate")
        << QStringLiteral("  UNION") << QStringLiteral("    SELECT RECDATE FROM SCHEDULE")
        << QStringLiteral("    WHERE DELETED = False AND RECDATE >= :StratDate AND RECDATE <= :EndDate")
        << QStringLiteral("  UNION") << QStringLiteral("    SELECT RECDATE FROM SIWAKE")
        << QStringLiteral("    WHERE DELETED = False");
    if (!includeReserved) sql << QStringLiteral("      AND RESERVED = False");
    // The parameter name StratDate has to match the one Load sets, so a change of spelling must be
    // made in every place at once.
    sql << QStringLiteral("      AND RECDATE >= :StratDate AND RECDATE <= :EndDate")
        << QStringLiteral("    GROUP BY RECDATE") << QStringLiteral("  ) D")
        << QStringLiteral("  LEFT OUTER JOIN DIARY N ON N.RECDATE = D.RECDATE AND N.DELETED = False")
        << QStringLiteral("  LEFT OUTER JOIN SCHEDULE S ON S.RECDATE = D.RECDATE AND S.DELETED = False");
    return sql.join(u'\n');
}

// Gives an invalid date when the dataset is closed or empty.
QDate TDiaryList::CurrentDay() const
{
    if (!DiaryListClt.Active() || DiaryListClt.IsEmpty()) return {};
    return DiaryListClt.FieldByName(kDiaryDate).AsDate();
}

bool TDiaryList::Load(const TDiaryDays& days, const QDate& current)
{
    if (m_dm.InterBase()) return true;
    // Pending edits of the old period are saved first; if that fails, the old rows stay and
    // nothing is loaded.
    if (DiaryListClt.Active() && !Save()) return false;
    FLoading = true;
    // The flags are reset on every way out, exceptions included.
    const auto done = qScopeGuard([this] {
        FLoading = false;
        FDiaryChanged = false;
        FSaveFailed = false;
    });
    FDays = days;
    DiaryListClt.Close();
    DiaryListClt.DisableControls();
    // Guards run in reverse order, so the controls are enabled while FLoading is still set and the
    // scroll handlers stay quiet.
    const auto enable = qScopeGuard([this] { DiaryListClt.EnableControls(); });
    DiaryListClt.SetCommandText(DiaryListSql(GetTokubetuShow(), GetIncludeReseved()));
    DiaryListClt.ClearParams();
    // Only the period itself is queried. For May 2024 that is 1 to 31 May, while the loop below
    // makes rows from 28 April to 1 June, so the filler days have just a date and perhaps a
    // holiday name.
    DiaryListClt.SetParam(QStringLiteral("StratDate"), days.StartDate);
    DiaryListClt.SetParam(QStringLiteral("EndDate"), days.EndDate);
    {
        // Joins a transaction the caller has already opened and leaves its end to the caller;
        // otherwise it opens one and commits it when the block is left.
        const bool own = !m_dm.InTransaction();
        if (own) m_dm.StartTransaction();
        const auto end = qScopeGuard([&] {
            if (own && m_dm.InTransaction()) m_dm.Commit();
        });
        DiaryListClt.Open();
    }
    // The last current day may have been locked, and the loop below has to edit and append.
    DiaryListClt.SetReadOnly(false);
    FDiaryChanged = false;
    TField& date = DiaryListClt.FieldByName(kDiaryDate);
    TField& kari = DiaryListClt.FieldByName(QStringLiteral("KARIGAKU"));
    TField& kasi = DiaryListClt.FieldByName(QStringLiteral("KASIGAKU"));
    TField& name = DiaryListClt.FieldByName(QStringLiteral("DataName"));
    for (QDate day = days.FirstDay; day <= days.LastDay; day = day.addDays(1)) {
        if (DiaryListClt.Locate(kDiaryDate, day)) {
            DiaryListClt.Edit();
        } else {
            DiaryListClt.Append();
            date.SetValue(day);
        }
        // A sum of zero is cleared, so such a day shows blank like a day without entries.
        if (!kari.IsNull() && kari.AsCurrency().isZero()) kari.Clear();
        if (!kasi.IsNull() && kasi.AsCurrency().isZero()) kasi.Clear();
        const QString holiday = GetHoliDayName(day);
        if (holiday.isEmpty()) name.Clear();
        else name.SetValue(holiday);
        DiaryListClt.Post();
    }
    DiaryListClt.Locate(kDiaryDate, current.isValid() ? current : days.StartDate);
    // Without this the added rows would count as changes and be saved. It also makes a later edit
    // of an added day arrive as ukModify, the only kind for which applyRow writes the schedule. It
    // has to follow the last Post.
    DiaryListClt.MergeChangeLog();
    DiaryListClt.SetReadOnly(IsLockedDate(CurrentDay()));
    ++m_loadCount;
    return true;
}

// Derives PLAINMEMO from RICHMEMO so that the two stay in step, and does nothing when no diary
// field changed. Rich text that holds no characters, only formatting, is stored as null in both
// fields.
void TDiaryList::beforePost()
{
    if (!FDiaryChanged) return;
    TField& rich = DiaryListClt.FieldByName(QStringLiteral("RICHMEMO"));
    TField& plain = DiaryListClt.FieldByName(QStringLiteral("PLAINMEMO"));
    if (rich.IsNull()) {
        plain.Clear();
        return;
    }
    const QByteArray data = rich.AsBytes();
    if (!data.isEmpty()) zk::rtf::ReadRtf(data, m_convert);
    if (data.isEmpty() || m_convert.isEmpty()) {
        rich.Clear();
        plain.Clear();
    } else {
        plain.SetValue(zk::rtf::PlainText(m_convert));
    }
    // Empties the scratch document so the converted text isn't kept in memory until the next post.
    m_convert.clear();
}

// Writes one changed row to up to two tables: DIARY when FDiaryChanged is set, SCHEDULE when the
// row was modified. Setting applied tells the provider that the row is done, so it doesn't build
// an update of its own.
void TDiaryList::applyRow(zk::ds::TDeltaDataSet& delta, TUpdateKind kind, bool& applied)
{
    applied = true;
    const QDate day = delta.FieldByName(kDiaryDate).Value().toDate();
    const auto value = [&](const char* name) { return delta.FieldByName(QLatin1String(name)).Value(); };
    if (FDiaryChanged) {
        m_dm.DiaryApplyUpdate(kind, day, [&](zk::db::Query& q) {
            q.param(QStringLiteral("DELETED")).setBool(false);
            q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
            q.param(QStringLiteral("UPDATETIME")).setDateTime(m_dm.UpdateTime());
            q.param(QStringLiteral("IMAGE")).setValue(value("IMAGE"));
            q.param(QStringLiteral("THUMBNAIL")).setValue(value("THUMBNAIL"));
            q.param(QStringLiteral("IMAGENOTE")).setValue(value("IMAGENOTE"));
            const QVariant rich = value("RICHMEMO");
            // Without rich text the plain text is cleared too, whatever the row holds in it.
            if (rich.isNull()) {
                q.param(QStringLiteral("RICHMEMO")).clear();
                q.param(QStringLiteral("PLAINMEMO")).clear();
            } else {
                q.param(QStringLiteral("RICHMEMO")).setBytes(rich.toByteArray());
                q.param(QStringLiteral("PLAINMEMO")).setValue(value("PLAINMEMO"));
            }
        });
    }
    if (kind == TUpdateKind::ukModify) {
        m_dm.ScheduleApplyUpdate(kind, day, [&](zk::db::Query& q) {
            q.param(QStringLiteral("DELETED")).setBool(false);
            q.param(QStringLiteral("UPDATEUSER")).setString(UpdateUserName);
            q.param(QStringLiteral("UPDATETIME")).setDateTime(m_dm.UpdateTime());
            q.param(QStringLiteral("TITLE")).setString(value("TITLE").toString());
            q.param(QStringLiteral("MEMO")).setString(value("MEMO").toString());
            const QVariant mark = value("MARK");
            // A null mark is stored as 0.
            q.param(QStringLiteral("MARK")).setInt(mark.isNull() ? 0 : mark.toInt());
        });
    }
}

// Not a pure query: CheckBrowseMode posts an open edit first, so that it is counted as well.
bool TDiaryList::IsModified()
{
    if (!DiaryListClt.Active()) return false;
    DiaryListClt.CheckBrowseMode();
    return DiaryListClt.ChangeCount() > 0;
}

// Returns true when the row may be left, either because the changes were stored or because there
// was nothing to store.
bool TDiaryList::Save()
{
    if (!DiaryListClt.Active()) return true;
    // After a failure no new attempt is made and the error isn't shown again; the answer stays
    // false as long as changes remain.
    if (FSaveFailed) return !IsModified();
    if (IsLockedDate(CurrentDay())) return true;
    // Keeps BeforeScroll from calling Save again while this one runs.
    m_inSave = true;
    const auto out = qScopeGuard([this] { m_inSave = false; });
    try {
        DiaryListClt.CheckBrowseMode();
        if (DiaryListClt.ChangeCount() == 0) return true;
        m_dm.SetServerTime();
        m_dm.StartTransaction();
        zk::ds::TDeltaDataSet delta = DiaryListClt.Delta();
        // The error limit is 0 and OnUpdateError raises, so the first failing row ends in the
        // catch below and the rollback undoes both tables.
        m_prv->ApplyUpdates(delta, 0);
        m_dm.Commit();
    } catch (const std::exception& e) {
        // The exception may have come before the transaction was opened, for instance from posting
        // the edit.
        if (m_dm.InTransaction()) m_dm.RollBack();
        FSaveFailed = true;
        ShowUpdateError(e);
        return false;
    }
    // The change log is merged only after the commit; before that it is the only record of what is
    // still to be written.
    DiaryListClt.MergeChangeLog();
    m_dm.SetLastUpdateTime(QDateTime::currentDateTime().addDays(1));
    m_dm.SetLastDiaryUpdateTime(QDateTime::currentDateTime());
    FDiaryChanged = false;
    return true;
}

void TDiaryList::CancelUpdates()
{
    if (!DiaryListClt.Active()) return;
    // An open edit isn't in the change log yet, so it is cancelled on its own before the log is
    // undone.
    if (DiaryListClt.State() != zk::ds::TDataSetState::dsBrowse) DiaryListClt.Cancel();
    DiaryListClt.CancelUpdates();
    FSaveFailed = false;
    FDiaryChanged = false;
}

void TDiaryList::RevertCurrent()
{
    if (!DiaryListClt.Active()) return;
    if (DiaryListClt.State() != zk::ds::TDataSetState::dsBrowse) DiaryListClt.Cancel();
    DiaryListClt.RevertRecord();
    // The flags cover the whole dataset, so they are cleared only when no other row has changes
    // left.
    if (DiaryListClt.ChangeCount() == 0) {
        FSaveFailed = false;
        FDiaryChanged = false;
    }
}

// False means either that the day has no row or that saving the current row failed, in which case
// the list stays where it was.
bool TDiaryList::LocateDay(const QDate& day)
{
    if (!DiaryListClt.Active()) return false;
    if (CurrentDay() == day) return true;
    try {
        return DiaryListClt.Locate(kDiaryDate, day);
    } catch (const zk::ds::EAbort&) {
        return false;
    }
}

// A row already being edited or inserted is left in that state, so its earlier changes are kept.
void TDiaryList::editCurrent()
{
    if (DiaryListClt.State() == zk::ds::TDataSetState::dsBrowse) DiaryListClt.Edit();
}

// Uses SetText so that empty text becomes null, and cuts longer text to the field size. The post
// reaches only the dataset; the database is written by Save.
void TDiaryList::SetTitle(const QString& text)
{
    editCurrent();
    DiaryListClt.FieldByName(QStringLiteral("TITLE")).SetText(text.left(DiaryTitleMaxLength));
    DiaryListClt.Post();
}

void TDiaryList::SetMemo(const QString& text)
{
    editCurrent();
    DiaryListClt.FieldByName(QStringLiteral("MEMO")).SetText(text.left(DiaryMemoMaxLength));
    DiaryListClt.Post();
}

void TDiaryList::SetMark(int mark)
{
    editCurrent();
    DiaryListClt.FieldByName(QStringLiteral("MARK")).SetValue(mark);
    DiaryListClt.Post();
}

// No bytes means no diary text and is stored as null.
void TDiaryList::SetRichMemo(const QByteArray& rtf)
{
    editCurrent();
    TField& f = DiaryListClt.FieldByName(QStringLiteral("RICHMEMO"));
    if (rtf.isEmpty()) f.Clear();
    else f.SetValue(rtf);
    // Has to be set before Post, because beforePost updates the plain text only when the flag is
    // on.
    FDiaryChanged = true;
    DiaryListClt.Post();
}

// Replaces picture and thumbnail in one post so that they stay a pair. Empty bytes clear the
// field, so two empty arguments remove the picture.
void TDiaryList::SetPicture(const QByteArray& image, const QByteArray& thumbnail)
{
    editCurrent();
    TField& i = DiaryListClt.FieldByName(QStringLiteral("IMAGE"));
    TField& t = DiaryListClt.FieldByName(QStringLiteral("THUMBNAIL"));
    if (image.isEmpty()) i.Clear();
    else i.SetValue(image);
    if (thumbnail.isEmpty()) t.Clear();
    else t.SetValue(thumbnail);
    FDiaryChanged = true;
    DiaryListClt.Post();
}
