/*
 * Shows the closing-day history of one account in a grid and lets the user edit, save or discard
 * it. The history editor owns the rows, a data source links them to the grid, and the grid is
 * attached only when the dialog is shown. A caller sets the account with SetHimokuCODE or starts a
 * new history with StartRirekiKanri, then shows the dialog. Accepting and rejecting both end in
 * done, which may refuse to close.
 */
#include "FormSimebiList.h"

#include "DatMod.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "FormBase.h"
#include "FormRoutines.h"
#include "HimokuListMaker.h"
#include "HistoryButtons.h"

#include <QLabel>
#include <QVBoxLayout>

TFormSimebiList* FormSimebiList = nullptr;

TFormSimebiList::TFormSimebiList(TDatMod& dm, QWidget* parent) : QDialog(parent), FHistory(dm, THistoryKind::Simebi)
{
    FormSimebiList = this;
    setObjectName(QStringLiteral("FormSimebiList"));
    setWindowTitle(QStringLiteral("締め日履歴"));
    setModal(true);
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    FName = new QLabel(this);
    FName->setObjectName(QStringLiteral("LbName"));
    FNendoNote = new QLabel(this);
    FNendoNote->setObjectName(QStringLiteral("LbNendo"));
    root->addWidget(FName);
    root->addWidget(FNendoNote);

    FSource = new TDataSource(&FHistory.DataSet(), this);
    FGrid = new TMyDBGrid(this);
    FGrid->setObjectName(QStringLiteral("GridSimebi"));
    FGrid->AddColumn(QStringLiteral("STARTDATE")).SetTitleCaption(QStringLiteral("適用開始月度"));
    TDBGridColumn& simebi = FGrid->AddColumn(QStringLiteral("SIMEBI"));
    simebi.SetTitleCaption(QStringLiteral("締め日"));
    QStringList days;
    // The pick list has 31 entries: "1" to "30", and the month end in the place of 31.
    for (int d = 1; d <= 30; ++d) days << QString::number(d);
    days << QStringLiteral("月末");
    simebi.SetPickList(days);
    FGrid->Columns(0).SetWidth(130);
    FGrid->Columns(1).SetWidth(80);
    FGrid->setMinimumSize(260, 180);
    root->addWidget(FGrid, 1);
    root->addWidget(new THistoryButtons(
        *FSource, [this] { Save(); }, [this] { CancelAll(); }, this));
    setFont(AppliFont());
    adjustSize();
}

TFormSimebiList::~TFormSimebiList()
{
    // The grid is a child widget and outlives the member FHistory, because Qt deletes children in
    // the base destructor. It must let go of the rows before they are closed.
    FGrid->SetDataSource(nullptr);
    FHistory.Close();
    if (FormSimebiList == this) FormSimebiList = nullptr;
}

void TFormSimebiList::SetHimokuCODE(int code)
{
    QString name;
    int simeShift = 0;
    if (!HistoryHimokuOf(FHistory.DatMod(), code, name, simeShift)) {
        // The code is kept though nothing is loaded; the closed history is what StartRirekiKanri
        // tests for.
        FHistory.Close();
        FHistory.SetHimokuCODE(code);
        return;
    }
    FName->setText(name);
    // Set before loading, so that the start months are shown with this account's shift from the
    // outset.
    FHistory.SetGetudoShift(simeShift);
    FNendoNote->setText(QStringLiteral("年度末は %1月です。").arg(GetMainSimeTuki()));
    FHistory.Load(code);
}

void TFormSimebiList::StartRirekiKanri(int inHimokuCode, int inOldSimebi, int inNewSimebi)
{
    SetHimokuCODE(inHimokuCode);
    if (!FHistory.Active()) return;
    // Existing rows go first, so the history consists of just the two rows added here.
    FHistory.DeleteAll();
    FHistory.AppendRow(QVariant(), inOldSimebi == 0 ? 31 : inOldSimebi);
    const QDate today = QDate::currentDate();
    // The day is set to 1, as start dates here stand for months: on 17 May the new row starts on 1
    // May.
    FHistory.AppendRow(QDate(today.year(), today.month(), 1), inNewSimebi);
}

void TFormSimebiList::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    TDatMod::SetAppliFontToGrid(FGrid);
    // A repeated show finds the source already attached and leaves the grid as it is.
    if (FGrid->DataSource() != FSource) FGrid->SetDataSource(FSource);
}

void TFormSimebiList::Save()
{
    if (FHistory.Save(FHimokuDatMod) == THistoryEditor::TSaveResult::Saved) accept();
}

void TFormSimebiList::CancelAll()
{
    FHistory.Reload();
}

void TFormSimebiList::done(int r)
{
    // Stays false if CloseQuery throws, so an error keeps the dialog open with its rows.
    bool mayClose = false;
    try {
        mayClose = FHistory.CloseQuery(FHimokuDatMod);
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
    }
    if (!mayClose) return;
    // Reached only once closing is agreed; earlier it would take the rows from a dialog that stays
    // open.
    FHistory.Close();
    QDialog::done(r);
}
