// The diary screen's printing: its print menu, the two outputs of the
// cards and the memo-list report, and what the report preview reads of it.
#include "FrameDiary.h"

#include "DataUtilityHoliday.h"
#include "DiaryPrint.h"
#include "Exceptions.h"
#include "FormLrpPreView.h"
#include "Prompt.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QScopeGuard>

namespace {
// The card view as the report preview takes it: a grid over the list, one
// record per displayed day.
class TDiaryCardGridView : public IGridTableView {
public:
    // Presents the diary list as two columns, date and schedule memo. It holds only a reference,
    // so the dataset must outlive it.
    explicit TDiaryCardGridView(zk::ds::TClientDataSet& ds) : m_ds(ds) {}
    int ColumnCount() const override { return 2; }
    QString ColumnCaption(int c) const override { return c == 0 ? QStringLiteral("日付") : QStringLiteral("予定"); }
    int ColumnWidth(int c) const override { return c == 0 ? 80 : 200; }
    Qt::Alignment ColumnAlignment(int) const override { return Qt::AlignLeft; }
    QString ColumnFieldName(int c) const override { return c == 0 ? QStringLiteral("RECDATE") : QStringLiteral("MEMO"); }
    zk::ds::TClientDataSet* DataSet() const override { return &m_ds; }
    int RecordCount() const override { return m_ds.Active() ? m_ds.RecordCount() : 0; }
    QString DisplayText(int record, int column) const override
    {
        // A closed dataset or a record outside the displayed rows gives an empty text instead of a
        // failing lookup.
        if (!m_ds.Active() || record < 0 || record >= m_ds.DisplayRowCount()) return {};
        return m_ds.DisplayValue(record, m_ds.FieldByName(ColumnFieldName(column))).toString();
    }

private:
    zk::ds::TClientDataSet& m_ds;
};
}  // namespace

// The menu and the actions belong to the screen and carry object names. updateActions finds
// ActPrint by its name to enable it only while the list is open.
void TFrameDiary::buildPrintActions()
{
    FPrintMenu = new QMenu(this);
    FPrintMenu->setObjectName(QStringLiteral("PopupPrint"));
    QAction* grid = FPrintMenu->addAction(QStringLiteral("グリッド印刷"), this, [this] { ActGridPrintExecute(); });
    grid->setObjectName(QStringLiteral("ActGridPrint"));
    QAction* enikki = FPrintMenu->addAction(QStringLiteral("絵日記印刷"), this, [this] { ActENikkiPrintExecute(); });
    enikki->setObjectName(QStringLiteral("ActENikkiPrint"));
    // The memo-list report: an action of the screen with no menu item.
    auto* print = new QAction(QStringLiteral("印刷"), this);
    print->setObjectName(QStringLiteral("ActPrint"));
    connect(print, &QAction::triggered, this, [this] { ActPrintExecute(); });
    addAction(print);
}

void TFrameDiary::Print(int X, int Y)
{
    // The point is in screen coordinates, and popup returns without waiting for a choice.
    if (FPrintMenu) FPrintMenu->popup(QPoint(X, Y));
}

void TFrameDiary::ActGridPrintExecute()
{
    // A failed save stands until "取消": nothing prints over the pending edits.
    if (!SaveDiary()) return;
    // Checked after the save, because a successful save does not by itself mean that the list is
    // open.
    if (!FList.DiaryListClt.Active()) return;
    // A screen whose view is not yet chosen prints as the calendar; the three layout views share
    // the other form.
    const bool calendar = FViewKind == dvCalendar || FViewKind == dvNone;
    const TDiaryPrint print(FList, calendar ? TDiaryPrintKind::GridCalendar : TDiaryPrintKind::GridLayout, FYear, FMonth,
                            FRows, FSpeedMode, FGrMeisai->font());
    DiaryPrintPreview(print, this);
}

void TFrameDiary::ActENikkiPrintExecute()
{
    // The printout is built from the list, so pending text is saved first. Unlike the grid output,
    // its kind does not depend on the view shown.
    if (!SaveDiary()) return;
    if (!FList.DiaryListClt.Active()) return;
    const TDiaryPrint print(FList, TDiaryPrintKind::PictureDiary, FYear, FMonth, FRows, FSpeedMode, FGrMeisai->font());
    DiaryPrintPreview(print, this);
}

// Runs the report preview over the live dataset in three stages: save, preview with the controls
// cut off, then return to the picker's day.
void TFrameDiary::ActPrintExecute()
{
    if (!SaveDiary()) return;
    zk::ds::TClientDataSet& ds = FList.DiaryListClt;
    if (!ds.Active()) return;
    const TLrpRepKind kind = FRangeKind == drMonth ? lpNikkiAMonth : FRangeKind == drWeek ? lpNikkiAWeek : lpNikkiADay;
    // Keeps the bound controls from following the rows while the report reads them. The guard
    // restores them on each way out, an exception included, and the inner block ends before the
    // move below, which needs them live.
    ds.DisableControls();
    {
        const auto enable = qScopeGuard([&ds] { ds.EnableControls(); });
        try {
            TFormLrpPreView f(this, kind, this);
            if (!f.PrinterKitError()) {
                // A hook, when set, takes the preview in place of the modal dialog.
                if (DiaryReportShowHook()) DiaryReportShowHook()(f);
                else ShowModalDialog(f);
            }
        } catch (const zk::Exception& e) {
            zk::showError(e.message());
        }
    }
    // The report may leave the dataset on another row. The picker still holds the user's day, so
    // running its handler moves the row back, or asks for a load if the dataset was closed.
    DTPickerChange();
}

IGridTableView* TFrameDiary::LrpCardView()
{
    // Made on first use and owned by the screen, so the pointer handed out stays valid as long as
    // the screen does and must not be deleted by the caller.
    if (!m_cardGridView) m_cardGridView = std::make_unique<TDiaryCardGridView>(FList.DiaryListClt);
    return m_cardGridView.get();
}

QString TFrameDiary::LrpTitleText() { return FLbYearMonth ? FLbYearMonth->text() : QString(); }

QFont TFrameDiary::LrpGridFont() { return FGrMeisai ? FGrMeisai->font() : font(); }

bool TFrameDiary::LrpPublicHoliday(const QDate& day)
{
    // A day without a holiday record gives a null pointer and counts as no public holiday, as does
    // a record of other types only.
    const PHoliDayRec rec = FindHoliDayRec(day);
    return rec && rec->HoliDayType.Contains(hdPublic);
}
