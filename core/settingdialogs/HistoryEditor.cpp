/*
 * Loads, edits and saves the dated rows of one category, tax rates or closing days according to
 * the kind. Load binds the category code and opens the dataset; afterOpen then sets the order and
 * the text conversions, and newRecord fills each inserted row. Edits stay in the dataset's change
 * log until Save has checked for duplicates, written the log in one transaction and merged it.
 * CloseQuery uses the same Save when the user answers Yes.
 */
#include "HistoryEditor.h"

#include "CommonState.h"
#include "DatMod.h"
#include "DateEngine.h"
#include "Exceptions.h"
#include "FormRoutines.h"
#include "FormatSettings.h"
#include "HimokuListMaker.h"
#include "Prompt.h"

#include <QSet>

using zk::ds::TClientDataSet;

namespace {

const QString kDataNo = QStringLiteral("DATANO");
const QString kStartDate = QStringLiteral("STARTDATE");
const QString kHimokuCode = QStringLiteral("HIMOKUCODE");

struct TKindInfo {
    QString Table;
    QString ValueField;
    QString Duplicate;
    TTableNo TableNo;
};

const TKindInfo& info(THistoryKind kind)
{
    // Statics live until the program ends, so TableName and ValueFieldName can hand out references
    // into them.
    static const TKindInfo zei{QStringLiteral("ZEILIST"), QStringLiteral("ZEIRITU"),
                               QStringLiteral("適用開始日が重複しています。"), TTableNo(13)};
    static const TKindInfo simebi{QStringLiteral("SIMEBILIST"), QStringLiteral("SIMEBI"),
                                  QStringLiteral("適用開始月度が重複しています。"), TTableNo(14)};
    return kind == THistoryKind::Zei ? zei : simebi;
}

}  // namespace

QString SimebiCellText(const QVariant& value)
{
    // Null must be caught before toInt, which would turn it into 0 and show an empty cell as month
    // end.
    if (!value.isValid() || value.isNull()) return QString();
    const int n = value.toInt();
    if (n == 0 || n == 31) return QStringLiteral("月末");
    if (n == -1) return QStringLiteral("なし");
    return QString::number(n);
}

int SimebiCellValue(const QString& text)
{
    int n;
    if (text == QStringLiteral("月末")) {
        n = 31;
    } else if (text == QStringLiteral("なし")) {
        n = -1;
    } else {
        bool ok = false;
        n = text.trimmed().toInt(&ok);
        if (!ok) throw zk::EConvertError(QStringLiteral("'%1' は正しい整数ではありません。").arg(text));
    }
    // Month end is stored as 31 whichever way it was typed: "0" and "45" both become 31, while the
    // -1 of "なし" is outside the test and stays.
    if (n == 0 || n >= 32) n = 31;
    return n;
}

QString SimebiStartText(const QDate& date, bool forEditing, int simeTuki, int getudoShift, int nendoShift)
{
    if (!date.isValid()) return QString();
    const TNendoGetudo ng = YearToNendoGetudo(date.year(), date.month(), simeTuki, getudoShift, nendoShift);
    return forEditing ? QStringLiteral("%1/%2").arg(ng.Nendo).arg(ng.Getudo)
                      : QStringLiteral("%1年 %2月度").arg(ng.Nendo).arg(ng.Getudo);
}

std::optional<QDate> SimebiStartFromText(const QString& text, int simeTuki, int getudoShift, int nendoShift)
{
    // The added day makes the text a full date: "2024/4" is tried as "2024/4/01". Its year and
    // month are then taken as fiscal year and accounting month, not as calendar ones.
    const std::optional<QDate> d = TryStrToDate(text + QStringLiteral("/01"));
    if (!d) return std::nullopt;
    const TYearMonth ym = NendoGetudoToYear(d->year(), d->month(), simeTuki, getudoShift, nendoShift);
    const QDate first(ym.Year, ym.Month, 1);
    if (!first.isValid()) return std::nullopt;
    return first;
}

// ---------------------------------------------------------------------------

bool HistoryHimokuOf(TDatMod& dm, int code, QString& name, int& simeShift)
{
    // On every false return name and simeShift keep the values the caller put in.
    if (code < 0) return false;
    if (const auto it = AllHimokuDic.constFind(code); it != AllHimokuDic.constEnd()) {
        name = (*it)->DataName;
        simeShift = (*it)->SimebiShift;
        return true;
    }
    if (!dm.DataBaseConnected()) return false;
    zk::db::Query q(dm.MainConnection(), &dm.MainTransaction());
    q.setSql(QStringLiteral("SELECT NAME, SIMESHIFT FROM HIMOKU WHERE CODE = :CODE AND DELETED = False"));
    q.param(QStringLiteral("CODE")).setInt(code);
    q.open();
    if (!q.next()) return false;
    name = q.field(0).asString();
    simeShift = q.field(1).asInt();
    return true;
}

THistoryEditor::THistoryEditor(TDatMod& dm, THistoryKind kind) : FDatMod(dm), FKind(kind)
{
    FData.SetName(kind == THistoryKind::Zei ? QStringLiteral("ZeiListClt") : QStringLiteral("SimebiListClt"));
    FProvider = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    FProvider->SetUpdateTableName(TableName());
    FProvider->SetSQL(QStringLiteral("SELECT * FROM %1 WHERE HIMOKUCODE = :HIMOKUCODE AND DELETED = False "
                                     "ORDER BY STARTDATE")
                          .arg(TableName()));
    // The dataset works with a plain pointer. FProvider is declared before FData and so is
    // destroyed after it; keep that order.
    FData.SetProvider(FProvider.get());
    FData.OnNewRecord = [this](TClientDataSet& ds) { newRecord(ds); };
    FData.AfterOpen = [this](TClientDataSet&) { afterOpen(); };
}

THistoryEditor::~THistoryEditor()
{
    FData.Close();
}

const QString& THistoryEditor::TableName() const
{
    return info(FKind).Table;
}

const QString& THistoryEditor::ValueFieldName() const
{
    return info(FKind).ValueField;
}

QString THistoryEditor::DuplicateMessage() const
{
    return info(FKind).Duplicate;
}

void THistoryEditor::Load(int himokuCode)
{
    FHimokuCODE = himokuCode;
    // Closing comes first so that a negative code leaves no rows of the previous category behind.
    FData.Close();
    if (himokuCode < 0) return;
    FData.SetParam(kHimokuCode, himokuCode);
    FData.Open();
}

void THistoryEditor::Close()
{
    FData.Close();
}

void THistoryEditor::Reload()
{
    FData.Close();
    // Reopens with the parameter of the last Load; SetHimokuCODE stores a code without binding it
    // to the query.
    if (FHimokuCODE >= 0) FData.Open();
}

void THistoryEditor::afterOpen()
{
    // The start dates are the order of the history, also for new rows.
    FData.SetIndexFieldNames(kStartDate);
    if (FKind == THistoryKind::Zei) {
        if (TField* f = FData.FindField(ValueFieldName())) f->SetCurrency(false);
        return;
    }
    TField& start = FData.FieldByName(kStartDate);
    // Editing gets the short form, such as "2024/4", because that is the form the set handler
    // below reads back.
    start.OnGetText = [this](TField& f, QString& text, bool displayText) {
        text = SimebiStartText(f.AsDate(), !displayText, GetMainSimeTuki(), FGetudoShift, GetMainNendoShift());
    };
    start.OnSetText = [this](TField& f, const QString& text) {
        // A text that does not read as a month leaves the start as it was.
        if (const auto d = SimebiStartFromText(text, GetMainSimeTuki(), FGetudoShift, GetMainNendoShift()))
            f.SetAsDate(*d);
    };
    TField& simebi = FData.FieldByName(ValueFieldName());
    simebi.OnGetText = [](TField& f, QString& text, bool) { text = SimebiCellText(f.Value()); };
    simebi.OnSetText = [](TField& f, const QString& text) { f.SetAsInteger(SimebiCellValue(text)); };
}

void THistoryEditor::newRecord(TClientDataSet& ds)
{
    // Temporary row number: it counts down from -1 (-1, -2, -3) and is not reset by Load, so new
    // rows of one editor never share a number.
    ds.FieldByName(kDataNo).SetAsInteger(FDataNo);
    FDataNo -= 1;
    ds.FieldByName(kHimokuCode).SetAsInteger(FHimokuCODE);
    ds.FieldByName(QStringLiteral("DELETED")).SetAsBoolean(false);
    ds.FieldByName(QStringLiteral("UPDATEUSER")).SetAsString(QStringLiteral("Dummy"));
    ds.FieldByName(QStringLiteral("UPDATETIME")).SetAsDateTime(QDateTime::currentDateTime());
    // A closing-day row starts as 0, shown as month end, from the first day of the current month.
    // Two untouched new rows of the same month therefore count as duplicates in Save. A tax row
    // gets no start date here.
    if (FKind == THistoryKind::Simebi) {
        ds.FieldByName(ValueFieldName()).SetAsInteger(0);
        const QDate today = QDate::currentDate();
        ds.FieldByName(kStartDate).SetAsDate(QDate(today.year(), today.month(), 1));
    }
}

void THistoryEditor::DeleteAll()
{
    if (!FData.Active()) return;
    FData.CheckBrowseMode();
    // Each Delete leaves the cursor on a remaining row, so the loop needs no Next. The deletions
    // are changes like any other and reach the book only through Save.
    FData.First();
    while (!FData.IsEmpty()) FData.Delete();
}

void THistoryEditor::AppendRow(const QVariant& startDate, const QVariant& value)
{
    FData.Append();
    TField& start = FData.FieldByName(kStartDate);
    // Clearing is needed for an empty start because Append has already run newRecord, which gives
    // closing-day rows a date.
    if (startDate.isValid() && !startDate.isNull()) start.SetValue(startDate);
    else start.Clear();
    FData.FieldByName(ValueFieldName()).SetValue(value);
    FData.Post();
}

bool THistoryEditor::HasChanges()
{
    if (!FData.Active()) return false;
    // Without posting first, a value still being typed would not be in the change count.
    FData.CheckBrowseMode();
    return FData.ChangeCount() > 0;
}

bool THistoryEditor::HasDuplicateStart()
{
    if (!FData.Active()) return false;
    FData.CheckBrowseMode();
    // The check moves the cursor through all rows; controls are off meanwhile so the grid does not
    // follow, and the bookmark brings the user's row back.
    FData.DisableControls();
    const zk::ds::TBookmark mark = FData.GetBookmark();
    QSet<QString> seen;
    bool duplicate = false;
    for (FData.First(); !FData.Eof(); FData.Next()) {
        TField& start = FData.FieldByName(kStartDate);
        // Rows without a start share the empty key. With starts null, 2019-10-01, null, the third
        // row finds "" already seen and the history is a duplicate.
        const QString key = start.IsNull() ? QString() : start.AsDate().toString(Qt::ISODate);
        if (seen.contains(key)) {
            duplicate = true;
            break;
        }
        seen.insert(key);
    }
    if (FData.BookmarkValid(mark)) FData.GotoBookmark(mark);
    FData.EnableControls();
    return duplicate;
}

THistoryEditor::TSaveResult THistoryEditor::Save(IHistoryDataModule* himokuDatMod)
{
    if (!FData.Active()) return TSaveResult::NothingToSave;
    try {
        FData.CheckBrowseMode();
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
        return TSaveResult::Failed;
    }
    if (HasDuplicateStart()) {
        zk::showError(DuplicateMessage());
        return TSaveResult::Duplicate;
    }
    // Only the tax history stops here. A closing-day history without changes goes on, and answers
    // Saved and informs the data module if nothing fails.
    if (FKind == THistoryKind::Zei && FData.ChangeCount() == 0) return TSaveResult::NothingToSave;
    try {
        TWaitCursor wait;
        // The stamps of the rows are the server's time: fetch it first.
        FDatMod.SetServerTime();
        FDatMod.RemakeApplyData(FData, info(FKind).TableNo, kDataNo);
        FDatMod.StartTransaction();
        FDatMod.DeltaApplyUpdates(info(FKind).TableNo, FData, *FProvider, false);
        FDatMod.Commit();
    } catch (const std::exception& e) {
        // The error may have come before the transaction began, so only an open one is rolled
        // back. The change log has not been merged yet, so the user can correct the rows and save
        // again.
        if (FDatMod.InTransaction()) FDatMod.RollBack();
        ShowExceptionDlg(e);
        return TSaveResult::Failed;
    }
    // Must come after the commit: merging makes the current rows the unchanged state, so the
    // change count returns to 0 and a later save does not write them again.
    FData.MergeChangeLog();
    FSavedAny = true;
    tellDataModule(himokuDatMod);
    return TSaveResult::Saved;
}

void THistoryEditor::tellDataModule(IHistoryDataModule* dm)
{
    if (!dm) return;
    // Deleting the last row and saving also matters here: it turns the history mark off.
    const bool hasHistory = FData.RecordCount() > 0;
    if (FKind == THistoryKind::Zei) {
        dm->SetDataChanged();
        // Category 2 reports only that data changed; its tax mark is left alone.
        if (FHimokuCODE != 2) dm->SetHimokuZeiHistory(hasHistory);
        return;
    }
    // Closing days of categories 1 to 3 are marked on the page's root row, others on the current
    // row of the list.
    if (FHimokuCODE >= 1 && FHimokuCODE <= 3) dm->SetPageSimeHistory(hasHistory);
    else dm->SetHimokuSimeHistory(hasHistory);
    dm->SetDataChanged();
}

bool THistoryEditor::CloseQuery(IHistoryDataModule* himokuDatMod)
{
    if (!HasChanges()) return true;
    const zk::MsgButton answer =
        zk::prompt().ask(QStringLiteral("変更内容を保存しますか？。"), zk::MsgType::Information,
                         {zk::MsgButton::Yes, zk::MsgButton::No, zk::MsgButton::Cancel}, zk::MsgButton::Yes);
    switch (answer) {
    case zk::MsgButton::Yes:
        // A duplicate or a failed write keeps the dialog open, with the rows still there to
        // correct.
        return Save(himokuDatMod) == TSaveResult::Saved;
    case zk::MsgButton::No:
        // Nothing is undone here; the unsaved rows go when the dataset is closed.
        return true;
    default:
        return false;
    }
}
