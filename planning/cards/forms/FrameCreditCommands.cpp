// The card screen's commands: months and method, generation with the save
// points, batch and direct kind settings, deletions, jump, export and print.
#include "FrameCredit.h"

#include "CardDialogs.h"
#include "DataGrid.h"
#include "DatMod.h"
#include "ExcelExport.h"
#include "FormLrpPreView.h"
#include "FrameAutoLightRep.h"
#include "MainForm.h"
#include "MeisaiGridView.h"
#include "Prompt.h"
#include "WaitCursor.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QStackedWidget>
#include <QTabWidget>

using zk::Currency;
using zk::ds::TClientDataSet;

namespace {

// Display updates of the datasets off for the life of the scope.
class ControlsOff {
public:
    // Keeps plain pointers and owns nothing, so the datasets must outlive the scope. The
    // destructor switches the controls on again on every way out, exceptions included.
    explicit ControlsOff(std::initializer_list<TClientDataSet*> sets) : m_sets(sets)
    {
        for (TClientDataSet* ds : m_sets) ds->DisableControls();
    }
    ~ControlsOff()
    {
        for (TClientDataSet* ds : m_sets) ds->EnableControls();
    }
    // A copy would enable the controls a second time for a single disable, so copying is ruled
    // out.
    ControlsOff(const ControlsOff&) = delete;
    ControlsOff& operator=(const ControlsOff&) = delete;

private:
    std::vector<TClientDataSet*> m_sets;
};

int kindOf(const TField& f)
{
    // Null and 0 come out the same here; a caller that must tell them apart has to test IsNull
    // itself, as SetKindClick does.
    return f.IsNull() ? 0 : f.AsInteger();
}

}  // namespace

// Puts a month into the year and month controls; the load follows.
void TFrameCredit::showMonth(const QDate& d)
{
    int yi = CmbYear->findData(d.year());
    // A year not yet in the box is appended at its end and selected by the last index, so spinning
    // past the listed years works.
    if (yi < 0) {
        CmbYear->addItem(QString::number(d.year()), d.year());
        yi = CmbYear->count() - 1;
    }
    CmbYear->setCurrentIndex(yi);
    CmbMonth->setCurrentIndex(CmbMonth->findData(d.month()));
    // Only requests the load. The flag is a plain bool, so several quick presses before the idle
    // work leave one pending request.
    FReloadPending = true;
    requestIdle();
}

void TFrameCredit::ThisMonthClick()
{
    showMonth(QDate::currentDate());
}

void TFrameCredit::MonthSpin(int months)
{
    // Counts from the month in the controls, not the loaded one, so presses add up before a load:
    // +1 twice from 2024-11 gives 2025-01. Starting on day 1 keeps addMonths from having to
    // shorten a date at the end of a month.
    showMonth(QDate(CmbYear->currentData().toInt(), CmbMonth->currentData().toInt(), 1).addMonths(months));
}

void TFrameCredit::MethodClick(TPayMethod method)
{
    // The engine's method is compared, not the radios. While a reload is pending the two can
    // differ, so the shortcut is taken only when nothing is pending.
    if (FCreditSyukei->PayMethod() == method && !FReloadPending) {
        // Already the shown method: the radios stay as they are.
        RbNextMonth->setChecked(method == pmNextMonth);
        RbBunkatu->setChecked(method == pmBunkatu);
        return;
    }
    RbNextMonth->setChecked(method == pmNextMonth);
    RbBunkatu->setChecked(method == pmBunkatu);
    if (method == pmNextMonth) {
        // "All" carries over between the methods. Any other mode becomes the default of the new
        // method: gmThisOnly for next month, gmToThis for instalments.
        const bool all = RbModeBunkatu[gmAll]->isChecked();
        RbModeNext[all ? gmAll : gmThisOnly]->setChecked(true);
    } else {
        const bool all = RbModeNext[gmAll]->isChecked();
        RbModeBunkatu[all ? gmAll : gmToThis]->setChecked(true);
    }
    FReloadPending = true;
    requestIdle();
}

void TFrameCredit::ModeClick(TGaiyoeMode)
{
    // The argument is not needed: a change of mode recomputes at once with withDB false, where a
    // change of month or method requests a reload.
    recompute(false);
}

void TFrameCredit::ShowOtherMonthClick(bool)
{
    FReloadPending = true;
    requestIdle();
}

void TFrameCredit::UnaggregatedClick(bool on)
{
    setFiltered(on);
}

void TFrameCredit::ShowDetail(bool detail)
{
    // FDetail also decides which grid, view and report kind the export, print and jump commands
    // use, so it has to change together with the stack pages (1 detail, 0 summary).
    FDetail = detail;
    for (QStackedWidget* s : Levels) s->setCurrentIndex(detail ? 1 : 0);
    setExportGrids();
    UpdateActions();
}

void TFrameCredit::ReCalcClick()
{
    FReloadPending = true;
    requestIdle();
}

void TFrameCredit::CancelAllClick()
{
    // Undoes nothing row by row; it makes the same idle reload request as ReCalcClick.
    FReloadPending = true;
    requestIdle();
}

void TFrameCredit::SaveClick()
{
    // After a failed update no further save is tried; the user is told to refresh the screen
    // first.
    if (FSaveFailed || FCreditDatMod->HasUpdateError()) {
        zk::showMessage(QStringLiteral("レコードが見つからないか，またはほかのユーザーによって変更されました。\r\n画面をリフレッ"
                                       "シュしてやり直してください。"),
                        zk::MsgType::Warning);
        return;
    }
    // Loads at once and without the question about unsaved changes, and only when the save
    // succeeded, so rows that failed to save stay on screen.
    if (SaveToDB()) Load(true);
}

void TFrameCredit::SelectAllClick()
{
    TMyDBGrid& g = *MeisaiGrids[pgSiyou];
    // The test for an empty dataset also keeps the range from becoming 0 to -1.
    if (g.DataSet() && g.DataSet()->Active() && !g.DataSet()->IsEmpty())
        g.SelectRows(0, g.DataSet()->DisplayRowCount() - 1);
}

// ---------------------------------------------------------------- generation

void TFrameCredit::restoreSavePoints()
{
    TCreditDatMod& m = *FCreditDatMod;
    // An open edit or insert is cancelled first, so that both datasets are in browse state when
    // they go back to their save points. The points are those stored by the generation command
    // that is running.
    if (m.SiyouClt.State() != zk::ds::TDataSetState::dsBrowse) m.SiyouClt.Cancel();
    if (m.HensaiClt.State() != zk::ds::TDataSetState::dsBrowse) m.HensaiClt.Cancel();
    m.SiyouClt.SetSavePoint(FSiyouSavePoint);
    m.HensaiClt.SetSavePoint(FHensaiSavePoint);
}

void TFrameCredit::MakeNextMonthClick()
{
    TCreditDatMod& m = *FCreditDatMod;
    if (!m.SiyouClt.Active()) return;
    // Must come before the save points are read, so that they mark a settled state and not a
    // half-edited row.
    m.CheckBrowseMode();
    FSiyouSavePoint = m.SiyouClt.SavePoint();
    FHensaiSavePoint = m.HensaiClt.SavePoint();
    // Handed to the check, which calls it with the answer on limiting to the method's own kind.
    // The answer is kept in a member because the generation needs it after the check has returned.
    const auto refresh = [this](bool limit) {
        FLimitOwnKind = limit;
        recompute(false);
    };
    // On false, the changes since the save points are rolled back before the recompute, so the
    // totals match the restored rows.
    if (!FCreditSyukei->CheckSetGetudoNext(m.SiyouCltClone, m.HensaiCltClone, refresh, false)) {
        restoreSavePoints();
        recompute(false);
        return;
    }
    FCreditSyukei->MakeNextMonth(FLimitOwnKind);
    PageControl->setCurrentIndex(pgHensai);
    m.SetNeedSyukei(true);
    requestIdle();
}

void TFrameCredit::MakeBunkatuClick()
{
    TCreditDatMod& m = *FCreditDatMod;
    if (!m.SiyouClt.Active()) return;
    m.CheckBrowseMode();
    FSiyouSavePoint = m.SiyouClt.SavePoint();
    FHensaiSavePoint = m.HensaiClt.SavePoint();
    // Shared by the exits ahead of the generation. Rows go back first and the totals follow; the
    // other way round the totals would still count the undone changes.
    const auto back = [this] {
        restoreSavePoints();
        recompute(false);
    };
    const auto refresh = [this](bool limit) {
        FLimitOwnKind = limit;
        recompute(false);
    };
    if (!FCreditSyukei->CheckSetGetudoBunkatu(m.SiyouCltClone, m.HensaiCltClone, refresh)) {
        back();
        return;
    }
    // Asked only after the check, which may have changed months and the limit answer that this
    // amount depends on. Zero is refused as well as a negative amount.
    const Currency amount = FCreditSyukei->GetBunkatuHensaiGaku(FLimitOwnKind);
    if (amount <= Currency()) {
        zk::showMessage(QStringLiteral("返済金額が0以下です。"));
        back();
        return;
    }
    // Made once and kept for later calls; the start month and amount are therefore set anew before
    // each showing.
    if (!FBunatu) FBunatu = new TFormBunatuSettei(this);
    FBunatu->SetStartGetudoTag(FCreditSyukei->CurrentGetudo());
    FBunatu->SetHensaiGaku(amount);
    if (!runDialog(*FBunatu)) {
        back();
        return;
    }
    // The current month itself is accepted: with 2024-05 current, a start in 2024-04 is refused
    // and 2024-05 passes.
    if (FBunatu->StartGetudo() < FCreditSyukei->CurrentGetudo()) {
        zk::showMessage(QStringLiteral("開始月が過去になっています。"));
        back();
        return;
    }
    TWaitCursor wait;
    {
        // The block ends before the recompute, so the three datasets are showing updates again by
        // then.
        ControlsOff off{&m.SiyouClt, &m.HensaiClt, &m.FurikomiClt};
        try {
            // The amount is read back from the dialog and not taken from the local value, so what
            // the dialog holds on closing is what gets split.
            const TFormBunatuSettei& d = *FBunatu;
            FCreditSyukei->MakeBunkatu(d.StartGetudo(), d.HensaiGaku(), d.BunkatuType(), d.BunkatuKaisu(), d.TeiGaku(),
                                       d.BonusMonth(0), d.BonusGaku(0), d.BonusMonth(1), d.BonusGaku(1), d.BonusMonth(2),
                                       d.BonusGaku(2), d.BounsHeiyou());
        } catch (const EKikanOverError&) {
            zk::showMessage(QStringLiteral("支払期間が長すぎます。"), zk::MsgType::Warning);
        }
    }
    recompute(false);
    PageControl->setCurrentIndex(pgHensai);
}

// ---------------------------------------------------------------- batch and direct settings

std::vector<int> TFrameCredit::selectedRows(TMyDBGrid& grid)
{
    std::vector<int> rows = grid.SelectedRows().Rows();
    TClientDataSet* ds = grid.DataSet();
    // Without a selection the current row stands in, so the commands work on a single row too. The
    // result is empty only when the dataset is missing, closed or empty and nothing is selected.
    if (rows.empty() && ds && ds->Active() && !ds->IsEmpty()) rows.push_back(ds->CurrentDisplayRow());
    std::sort(rows.rbegin(), rows.rend());  // from the last to the first
    return rows;
}

void TFrameCredit::BatchClick(TBatch what)
{
    TCreditDatMod& m = *FCreditDatMod;
    m.CheckBrowseMode();
    if (!FGetudo) FGetudo = new TFormGetudo(this);
    FGetudo->SetPayKindMode(what == TBatch::PayKind);
    FGetudo->setWindowTitle(what == TBatch::PayKind    ? QStringLiteral("返済区分設定")
                            : what == TBatch::SiyouGetudo ? QStringLiteral("使用月設定")
                                                          : QStringLiteral("返済月設定"));
    if (!runDialog(*FGetudo)) return;
    // Stays an invalid QVariant when the dialog gives no kind (a negative number) or no valid
    // month, and is written to the rows as such.
    QVariant value;
    if (what == TBatch::PayKind) {
        if (FGetudo->PayKind() >= 0) value = FGetudo->PayKind();
    } else if (FGetudo->Getudo().isValid()) {
        value = FGetudo->Getudo();
    }
    const QString target = what == TBatch::PayKind      ? QStringLiteral("PAYKIND")
                           : what == TBatch::SiyouGetudo ? QStringLiteral("CREDITGETUDO")
                                                         : QStringLiteral("PAYGETUDO");
    TMyDBGrid& grid = *MeisaiGrids[pgSiyou];
    TClientDataSet& ds = m.SiyouClt;
    bool locked = false;
    {
        ControlsOff off{&ds};
        // Display row numbers hold only until the first Post, which can re-sort a row or filter it
        // out. All rows are therefore turned into bookmarks before any is changed.
        std::vector<zk::ds::TBookmark> marks;
        for (int row : selectedRows(grid)) {
            ds.GotoDisplayRow(row);
            marks.push_back(ds.GetBookmark());
        }
        for (const zk::ds::TBookmark& b : marks) {
            if (!ds.BookmarkValid(b)) continue;
            ds.GotoBookmark(b);
            // A locked row is passed over and the rest are still set; one message follows after
            // the loop, however many were locked.
            if (ds.FieldByName(QStringLiteral("FIXED")).AsBoolean()) {
                locked = true;
                continue;
            }
            if (CreditBatchSkips(FGetudo->TaisyouOnly(), FGetudo->WithSeikyu(), PayMethod(),
                                 kindOf(ds.FieldByName(QStringLiteral("OldPAYKIND"))),
                                 kindOf(ds.FieldByName(QStringLiteral("PAYKIND")))))
                continue;
            ds.Edit();
            // EAbort means the change was refused for this row. Cancel brings the dataset back to
            // browse state so that the next bookmark can be visited.
            try {
                ds.FieldByName(target).SetValue(value);
                ds.Post();
            } catch (const zk::ds::EAbort&) {
                ds.Cancel();
            }
        }
    }
    recompute(false);
    m.SetNeedSyukei(true);
    if (locked) zk::showMessage(QStringLiteral("ロックされているデータは変更できません。"), zk::MsgType::Warning);
}

void TFrameCredit::SetKindClick(TPayKind kind)
{
    TCreditDatMod& m = *FCreditDatMod;
    m.CheckBrowseMode();
    TMyDBGrid& grid = *MeisaiGrids[pgSiyou];
    TClientDataSet& ds = m.SiyouClt;
    bool locked = false, changed = false;
    {
        ControlsOff off{&ds};
        std::vector<zk::ds::TBookmark> marks;
        for (int row : selectedRows(grid)) {
            ds.GotoDisplayRow(row);
            marks.push_back(ds.GetBookmark());
        }
        for (const zk::ds::TBookmark& b : marks) {
            if (!ds.BookmarkValid(b)) continue;
            ds.GotoBookmark(b);
            if (ds.FieldByName(QStringLiteral("FIXED")).AsBoolean()) {
                locked = true;
                continue;
            }
            TField& f = ds.FieldByName(QStringLiteral("PAYKIND"));
            // kindOf reads null as 0, so without the IsNull test a row with no kind would count as
            // already set if the wanted kind has the number 0.
            if (kindOf(f) == int(kind) && !f.IsNull()) continue;
            ds.Edit();
            try {
                f.SetValue(int(kind));
                // Cleared within the same edit, so the new kind and the dropped repayment month
                // are posted or cancelled together.
                if (kind == pkBunkatu) ds.FieldByName(QStringLiteral("PAYGETUDO")).Clear();
                ds.Post();
                // Reached only after a successful Post, so the request to generate again appears
                // only if a row really changed.
                changed = true;
            } catch (const zk::ds::EAbort&) {
                ds.Cancel();
            }
        }
    }
    recompute(false);
    if (locked) zk::showMessage(QStringLiteral("ロックされているデータは変更できません。"), zk::MsgType::Warning);
    if (changed) zk::showMessage(QStringLiteral("翌月払いデータもしくは分割払いデータを再度生成してください。"));
}

// ---------------------------------------------------------------- deletions

void TFrameCredit::DeleteHensaiClick(TDeleteMode mode)
{
    TCreditDatMod& m = *FCreditDatMod;
    m.CheckBrowseMode();
    bool ok = true;
    {
        TWaitCursor wait;
        ControlsOff off{&m.HensaiClt, &m.FurikomiClt};
        // The result leaves the block so that the message comes after the cursor and the display
        // are back to normal.
        ok = FCreditSyukei->DeleteHensai(mode);
    }
    recompute(false);
    if (!ok) zk::showMessage(QStringLiteral("ロックされていて削除できないデータあります。"));
}

void TFrameCredit::DeleteSelectedClick()
{
    TCreditDatMod& m = *FCreditDatMod;
    m.CheckBrowseMode();
    bool locked = false;
    {
        TWaitCursor wait;
        TClientDataSet& ds = m.HensaiClt;
        // Keys and lock flags are gathered before anything is deleted, because each deletion moves
        // the rows below it: once row 2 is gone, row 5 is row 4.
        std::vector<int> keys;
        std::vector<bool> fixed;
        for (int row : selectedRows(*MeisaiGrids[pgHensai])) {
            keys.push_back(ds.DisplayValue(row, ds.FieldByName(QStringLiteral("DATANO"))).toInt());
            fixed.push_back(ds.DisplayValue(row, ds.FieldByName(QStringLiteral("FIXED"))).toBool());
        }
        ControlsOff off{&m.HensaiClt, &m.FurikomiClt};
        for (size_t i = 0; i < keys.size(); ++i) {
            if (fixed[i]) {
                locked = true;
                continue;
            }
            // A key that is no longer found is skipped without a message.
            if (ds.Locate(QStringLiteral("DATANO"), keys[i])) ds.Delete();
        }
        // The selection refers to rows as they stood before the deletions, so it is dropped.
        MeisaiGrids[pgHensai]->SelectionClear();
    }
    recompute(false);
    if (locked) zk::showMessage(QStringLiteral("編集禁止設定されて削除できないデータあります。"));
}

// ---------------------------------------------------------------- jump, export, print

void TFrameCredit::JumpClick(TPage page)
{
    TClientDataSet* ds = MeisaiGrids[size_t(page)]->DataSet();
    // Works in the detail view only, since the record number is read from the detail grid's
    // current row.
    if (!FDetail || !ds || !ds->Active() || ds->IsEmpty()) return;
    const int dataNo = ds->FieldByName(QStringLiteral("DATANO")).AsInteger();
    if (JumpRunner) JumpRunner(dataNo);
    else JumpToMeisai(dataNo);
}

QString TFrameCredit::SheetName(TPage page)
{
    switch (page) {
    case pgSiyou: return QStringLiteral("使用データ");
    case pgHensai: return QStringLiteral("返済データ");
    default: return QStringLiteral("前月分振込データ");
    }
}

QString TFrameCredit::ExcelClick(TPage page, const QString& fileName)
{
    TMyDBGrid& grid = FDetail ? *MeisaiGrids[size_t(page)] : *GaiyouGrids[size_t(page)];
    // An empty name tells the caller that nothing was written.
    if (!grid.DataSet() || !grid.DataSet()->Active()) return {};
    TWaitCursor wait;
    TcxGridExcelExport x;
    x.SetSheetName(SheetName(page));
    if (!fileName.isEmpty()) x.SetFileName(fileName);
    (FDetail ? FMeisaiViews : FGaiyouViews)[size_t(page)]->SetToExport(x);
    x.ExportExecute();
    return x.WrittenFileName();
}

std::pair<TLrpRepKind, QString> TFrameCredit::ReportKind(TPage page, bool detail)
{
    switch (page) {
    case pgSiyou:
        return detail ? std::pair{lpCreditSiyouMeisai, QStringLiteral("使用明細")}
                      : std::pair{lpCreditSiyouGaiyou, QStringLiteral("使用概要")};
    case pgHensai:
        return detail ? std::pair{lpCreditHensaiMeisai, QStringLiteral("返済明細")}
                      : std::pair{lpCreditHensaiGaiyou, QStringLiteral("返済概要")};
    default:
        return detail ? std::pair{lpCreditFurikomiMeisai, QStringLiteral("前月分振込明細")}
                      : std::pair{lpCreditFurikomiGaiyou, QStringLiteral("前月分振込概要")};
    }
}

std::unique_ptr<TFormLrpPreView> TFrameCredit::MakePreview(TPage page)
{
    TMyDBGrid& grid = FDetail ? *MeisaiGrids[size_t(page)] : *GaiyouGrids[size_t(page)];
    // Only a closed dataset gives null; an open one without rows still gets a preview.
    if (!grid.DataSet() || !grid.DataSet()->Active()) return nullptr;
    const auto [kind, word] = ReportKind(page, FDetail);
    auto f = std::make_unique<TFormLrpPreView>(this, kind, this);
    // Returned with its items unfilled, so a caller has to test PrinterKitError before showing it,
    // as PrintClick does.
    if (f->PrinterKitError()) return f;
    if (TFrameAutoLightRep* rep = f->AutoFrame()) {
        rep->ItTitle = CmbCredit->currentText() + QStringLiteral("  ") + word;
        // Taken from the engine and not from the year and month boxes, which may already show a
        // month that is still waiting to load.
        rep->ItNenGetudo = QStringLiteral("%1年%2月分 ").arg(FCreditSyukei->CurrentYear()).arg(FCreditSyukei->CurrentMonth());
        rep->ItSubTitle = QStringLiteral("クレジット");
        rep->ItKikan = LbRanges[size_t(page)]->text();
    }
    return f;
}

void TFrameCredit::PrintClick(TPage page)
{
    std::unique_ptr<TFormLrpPreView> f = MakePreview(page);
    if (!f || f->PrinterKitError()) return;
    TClientDataSet* ds = (FDetail ? MeisaiGrids : GaiyouGrids)[size_t(page)]->DataSet();
    // Lasts until the modal preview is closed, so the grid behind it does not follow the dataset
    // while the report reads its rows.
    ControlsOff off{ds};
    ShowModalDialog(*f);
}
