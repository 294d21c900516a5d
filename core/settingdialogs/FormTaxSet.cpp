/*
 * Edits the tax rate history of one category together with the rounding mode that all categories
 * share. The two are stored separately: the history through its editor, on Save or when closing
 * asks for it, and the rounding mode through the book's settings each time the dialog tries to
 * close. FDataChanged gathers whether either was changed. Once closing is agreed, done uses it to
 * decide whether screens here and in other running copies must reload.
 */
#include "FormTaxSet.h"

#include "BarHelpRoutines.h"
#include "CurrencyGridCommon.h"
#include "DBIniFile.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "DatMod.h"
#include "FormRoutines.h"
#include "FormatSettings.h"
#include "HimokuListMaker.h"
#include "HistoryButtons.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
const QString State = QStringLiteral("State");
const QString TaxCalc = QStringLiteral("TaxCalc");
}  // namespace

// The current TaxCalcMode serves as the default. A value outside 0 to 2 counts as 0, so a stored 2
// is returned as 2 but a stored 5 as 0, and the result always matches a radio button.
int ReadTaxCalc(TDatMod& dm)
{
    const int v = dm.DBIniFile().GetData(State, TaxCalc, qint32(TaxCalcMode));
    return (v >= 0 && v <= 2) ? v : 0;
}

bool WriteTaxCalc(TDatMod& dm, int index)
{
    TDBIniFile& ini = dm.DBIniFile();
    // Holds back saving so that SaveExecute below does it in one step. Both ways out, return and
    // throw, must switch immediate saving on again, or later writes through the same object would
    // stay held back.
    ini.SetImmediatelySave(false);
    try {
        // Rewriting the same value would count as a change and make every
        // screen of every copy reload for nothing.
        if (ini.GetData(State, TaxCalc, qint32(index)) != index) ini.SetData(State, TaxCalc, qint32(index));
        TaxCalcMode = uint8_t(index);
        // Asked before SaveExecute, while the object still has its unsaved changes to report.
        const bool changed = ini.Modified();
        ini.SaveExecute();
        ini.SetImmediatelySave(true);
        return changed;
    } catch (...) {
        ini.SetImmediatelySave(true);
        throw;
    }
}

TFormTaxSet::TFormTaxSet(TDatMod& dm, QWidget* parent)
    : TSimpleCommonForm(parent), FDatMod(dm), FHistory(dm, THistoryKind::Zei)
{
    setObjectName(QStringLiteral("FormTaxSet"));
    setWindowTitle(QStringLiteral("税率設定"));
    setModal(true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 10, 12, 10);
    FName = new QLabel(this);
    FName->setObjectName(QStringLiteral("LbName"));
    root->addWidget(FName);

    FSource = new TDataSource(&FHistory.DataSet(), this);
    FGrid = new TMyDBGrid(this);
    FGrid->setObjectName(QStringLiteral("GridZei"));
    FGrid->AddColumn(QStringLiteral("STARTDATE")).SetTitleCaption(QStringLiteral("適用開始日"));
    FGrid->AddColumn(QStringLiteral("ZEIRITU")).SetTitleCaption(QStringLiteral("税率(%)"));
    FGrid->Columns(0).SetWidth(120);
    FGrid->Columns(1).SetWidth(90);
    FGrid->setMinimumSize(260, 180);
    root->addWidget(FGrid, 1);

    root->addWidget(new THistoryButtons(
        *FSource, [this] { Save(); }, [this] { CancelAll(); }, this));

    auto* box = new QGroupBox(QStringLiteral("端数処理　(全費目共通)"), this);
    box->setObjectName(QStringLiteral("GbTaxCalc"));
    auto* bl = new QHBoxLayout(box);
    FTaxCalc = new QButtonGroup(this);
    const char* names[] = {"RbRound", "RbTrunc", "RbUp"};
    const QString captions[] = {QStringLiteral("四捨五入"), QStringLiteral("切り捨て"), QStringLiteral("切り上げ")};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(captions[i], box);
        r->setObjectName(QLatin1String(names[i]));
        // The button id is the stored value: 0 rounds to nearest, 1 cuts off, 2 rounds up.
        // Reordering the captions would change the meaning of books already saved.
        FTaxCalc->addButton(r, i);
        bl->addWidget(r);
    }
    bl->addStretch(1);
    root->addWidget(box);

    SetTaxCalcIndex(ReadTaxCalc(FDatMod));
    ApplyAppliFont();
    adjustSize();
}

TFormTaxSet::~TFormTaxSet()
{
    // Detaches the grid while the rows still exist; the grid is deleted later than FHistory, with
    // the other child widgets.
    FGrid->SetDataSource(nullptr);
    FHistory.Close();
}

int TFormTaxSet::TaxCalcIndex() const
{
    // checkedId is -1 when no button is checked; that counts as 0.
    return std::max(0, FTaxCalc->checkedId());
}

void TFormTaxSet::SetTaxCalcIndex(int index)
{
    // An index without a button gives null here and leaves the present choice alone.
    if (QAbstractButton* b = FTaxCalc->button(index)) b->setChecked(true);
}

void TFormTaxSet::SetHimokuCODE(int code)
{
    QString name;
    int simeShift = 0;
    if (!HistoryHimokuOf(FDatMod, code, name, simeShift)) {
        // No such category: nothing to load.
        FHistory.Close();
        // Keeps the requested code although the history stays closed, so StartRirekiKanri stops at
        // its Active test.
        FHistory.SetHimokuCODE(code);
        FName->clear();
        return;
    }
    FName->setText(name);
    FHistory.Load(code);
}

void TFormTaxSet::StartRirekiKanri(int inHimokuCode, const QVariant& inOldZeiRitu, const QVariant& inNewZeiRitu)
{
    SetHimokuCODE(inHimokuCode);
    if (!FHistory.Active()) return;
    FHistory.DeleteAll();
    // Without an old rate there is no row for the time before, and the history begins with the new
    // rate. Otherwise the old rate gets an empty start date, meaning from the beginning.
    if (inOldZeiRitu.isValid() && !inOldZeiRitu.isNull()) FHistory.AppendRow(QVariant(), inOldZeiRitu);
    // Rates start on a day, not a month, so today's date is used unchanged.
    FHistory.AppendRow(QDate::currentDate(), inNewZeiRitu);
}

void TFormTaxSet::showEvent(QShowEvent* event)
{
    TSimpleCommonForm::showEvent(event);
    TDatMod::SetAppliFontToGrid(FGrid);
    SetControlHelpContext(this, 10040);
    // Selected cells in the look's colours, focused or not; the text stays
    // black, so a dark colour (the plain look's highlight) keeps the grid's own.
    auto light = [](TColor c) { return qGray(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)) >= 128; };
    // The colour holds red in its lowest byte. Yellow, 0x00FFFF, has a grey value of 215 and is
    // used; pure blue, 0xFF0000, has 39 and is passed over.
    if (light(GridLook().SelectedColor)) FGrid->SetActiveSelectedColor(GridLook().SelectedColor);
    if (light(GridLook().OffSelectedColor)) FGrid->SetSelectedColor(GridLook().OffSelectedColor);
    // Attached on first show, after the rows have normally been loaded; a later show changes
    // nothing.
    if (FGrid->DataSource() != FSource) FGrid->SetDataSource(FSource);
}

void TFormTaxSet::Save()
{
    switch (FHistory.Save(FHimokuDatMod)) {
    case THistoryEditor::TSaveResult::Saved:
        FDataChanged = true;
        // Leads through done and queryClose, so the rounding mode is written on this path too. Any
        // other result leaves the dialog open.
        accept();
        break;
    default:
        break;
    }
}

void TFormTaxSet::CancelAll()
{
    FHistory.Reload();
}

bool TFormTaxSet::queryClose()
{
    try {
        // Runs for reject as well as accept, as both end in done. The flag is only ever raised, so
        // a change stored now still counts if the user stays and closes later.
        if (WriteTaxCalc(FDatMod, TaxCalcIndex())) FDataChanged = true;
        const bool mayClose = FHistory.CloseQuery(FHimokuDatMod);
        // Catches rows saved while CloseQuery was asking as well as those saved before.
        if (FHistory.SavedAny()) FDataChanged = true;
        return mayClose;
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
        return false;
    }
}

void TFormTaxSet::done(int r)
{
    if (!queryClose()) return;
    // With a FHimokuDatMod set, the event, the reload and the refresh flag are all left out here.
    if (FDataChanged && !FHimokuDatMod) {
        // Opened from the management screen: every screen of every running
        // copy reloads what the rates and the rounding change.
        try {
            TWaitCursor wait;
            FDatMod.PostEvent(peRefreshImmediate);
            FDatMod.LoadSetting(false);
        } catch (const std::exception& e) {
            ShowExceptionDlg(e);
        }
        // Outside the try block: the changes are already stored, so the screens refresh and the
        // dialog closes even if the reload failed.
        RefreshScreensFlag = true;
    }
    TSimpleCommonForm::done(r);
}
