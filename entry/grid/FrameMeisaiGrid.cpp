/*
 * Lists journal lines for a period and a set of filters, read-only, in a grid fed by a client
 * dataset. ExcuteSQL is the centre: it turns FQuery and the two dates into SQL, reopens the
 * dataset, then prepares the fields, arranges the columns, merges equal dates and refreshes the
 * jump action. A changed filter or period reaches the lines at the next ExcuteSQL, while mode and
 * category also rearrange the columns of an open list at once. FColChanging is shared by the
 * methods that set widths, so that their changes are not stored as the user's.
 */
#include "FrameMeisaiGrid.h"

#include "GridControl.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "DataSetModel.h"
#include "DataSource.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "Field.h"
#include "FormCalclater.h"
#include "FrameCalclater.h"
#include "FieldDispInfo.h"
#include "FormBase.h"
#include "MainForm.h"
#include "Provider.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using zk::ds::TClientDataSet;

namespace {

// A width of 0 leaves the column at the grid's own width; DATANO can have it because setupColumns
// hides that column.
struct ColumnDef {
    const char* field;
    int width;
};
// Band 0 (fixed): the number and the date; band 1: the rest.
const ColumnDef kColumns[] = {{"DATANO", 0},     {"RECDATE", 76},   {"HimokuName", 77}, {"HinmeiName", 120},
                               {"QUANTITY", 60},  {"KINGAKU", 80},   {"ShopName", 121},  {"PersonName", 72},
                               {"KouzaName", 80}, {"BIKOU", 120},    {"RESERVED", 29}};

}  // namespace

TFrameMeisaiGrid::TFrameMeisaiGrid(TDatMod& dm, QWidget* parent)
    : QWidget(parent), FDm(dm), FMeisaiClt(std::make_unique<TClientDataSet>())
{
    setObjectName(QStringLiteral("FrameMeisaiGrid"));
    // The period starts as the single day today, so both query parameters hold valid dates even if
    // the screen sets none.
    FStart = FEnd = QDate::currentDate();
    FMeisaiClt->SetName(QStringLiteral("MeisaiClt"));
    FMeisaiClt->SetReadOnly(true);
    FPrv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    // The dataset gets a plain pointer. FPrv is declared before FMeisaiClt in the class, so the
    // provider is destroyed after the dataset that uses it.
    FMeisaiClt->SetProvider(FPrv.get());

    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    FLbTitle = new QLabel(QStringLiteral("明細"), this);
    FLbTitle->setObjectName(QStringLiteral("LbMeisaiTitle"));
    FLbTitle->hide();
    v->addWidget(FLbTitle);
    auto* bar = new QHBoxLayout;
    FLbSimebi = new QLabel(this);
    FLbSimebi->setObjectName(QStringLiteral("LbSimebi"));
    bar->addWidget(FLbSimebi);
    FActJump = new QAction(QStringLiteral("ジャンプ"), this);
    FActJump->setObjectName(QStringLiteral("ActJump"));
    auto* jump = new QToolButton(this);
    jump->setDefaultAction(FActJump);
    bar->addWidget(jump);
    bar->addStretch();
    v->addLayout(bar);
    FSrc = new TDataSource(FMeisaiClt.get(), this);
    FGrid = new TMyDBGrid(this);
    if (TComMod* cm = TComMod::Instance()) TcxGridControl::SetGridLookAndFeel(*FGrid, cm->UseSkins());
    FGrid->setObjectName(QStringLiteral("GRMeisai"));
    FGrid->SetDataSource(FSrc);
    // Scheduled lines, weekends, holidays and negative amounts in the line
    // grids' colours; a day's lines show their date once.
    FGrid->OnDrawColumnCell = [](TMyDBGrid& g, QPainter& p, const QRect& rect, int column, TDBGridColumn& c,
                                 TGridDrawState state) { DrawReservedContentCell(g, p, rect, column, c, state); };
    // A width that changes while FColChanging is set comes from the code itself and is not stored;
    // otherwise one drag saves just the dragged column.
    FGrid->OnColumnResized = [this](TMyDBGrid&, int column) {
        if (!FColChanging) SaveColumnWidth(IniSection(), *FFieldView, column, widthStore());
    };
    FFieldView = std::make_unique<TMeisaiFieldGridView>(*FGrid, QStringLiteral("GRVMeisai"));
    FTableView = std::make_unique<TMeisaiGridTableView>(*FGrid);
    v->addWidget(FGrid);
    // The line to jump to is the dataset's current record. The check is repeated here although
    // updateJump disables the action, because reading DATANO needs an open dataset with a row.
    connect(FActJump, &QAction::triggered, this, [this] {
        if (!FMeisaiClt->Active() || FMeisaiClt->IsEmpty()) return;
        const int no = FMeisaiClt->FieldByName(QStringLiteral("DATANO")).AsInteger();
        if (OnJump) OnJump(no);
        else JumpToMeisai(no);
    });
    updateJump();
}

TFrameMeisaiGrid::~TFrameMeisaiGrid() = default;

// On a closed list the mode is just kept, and ExcuteSQL applies it when it calls setupColumns.
void TFrameMeisaiGrid::SetGridMode(TGridMode v)
{
    if (v == FGridMode) return;
    FGridMode = v;
    if (!FMeisaiClt->Active()) return;
    setupColumns();
}

void TFrameMeisaiGrid::SetUseQuantity(bool v)
{
    FUseQuantity = v;
    if (auto* c = FGrid->ColumnOfField(QStringLiteral("QUANTITY"))) c->SetVisible(v);
}

// The pointer is kept, not a copy, so the category must outlive its use here. Without a category,
// hasChildren is ignored.
void TFrameMeisaiGrid::SetHimokuData(const THimokuData* v, bool hasChildren)
{
    FQuery.HimokuData = v;
    FQuery.HimokuHasChildren = v && hasChildren;
    if (FMeisaiClt->Active()) setupColumns();
}

// Can run again on columns that already exist: it creates them if needed, then sets visibility,
// captions and order from the category's kind and the grid mode.
void TFrameMeisaiGrid::setupColumns()
{
    FColChanging = true;
    // Clears the flag on every way out, an exception included. It sets false rather than the
    // earlier value, so such sections must not be nested.
    struct Reset {
        bool& b;
        ~Reset() { b = false; }
    } reset{FColChanging};
    // The design widths only when the columns are made: later opens keep the user's.
    if (FGrid->ColumnCount() == 0 || !FGrid->ColumnsCustomized())
        for (const ColumnDef& c : kColumns) {
            TDBGridColumn& col = FGrid->AddColumn(QString::fromLatin1(c.field));
            if (c.width > 0) col.SetWidth(c.width);
        }
    if (auto* r = FGrid->ColumnOfField(QStringLiteral("RESERVED"))) {
        r->SetAlignment(Qt::AlignHCenter);
        r->SetTitleAlignment(Qt::AlignHCenter);
    }
    FGrid->ColumnOfField(QStringLiteral("DATANO"))->SetVisible(false);
    // Without a category the ssNon entry decides which optional columns show.
    const TSyuSiIdo kind = FQuery.HimokuData ? FQuery.HimokuData->SyuSiIdo : ssNon;
    const TUseField& use = CommonState().UseFields()[kind];
    auto show = [this](const char* f, bool on) {
        if (auto* c = FGrid->ColumnOfField(QString::fromLatin1(f))) c->SetVisible(on);
    };
    show("QUANTITY", use.Quantity && FUseQuantity);
    show("ShopName", use.Shop);
    show("PersonName", use.Person);
    show("BIKOU", use.Bikou);
    show("KouzaName", use.AiteKouza);
    auto indexOf = [this](const char* f) {
        for (int i = 0; i < FGrid->ColumnCount(); ++i)
            if (FGrid->Columns(i).FieldName() == QLatin1String(f)) return i;
        return -1;
    };
    auto* himoku = FGrid->ColumnOfField(QStringLiteral("HimokuName"));
    auto* kouza = FGrid->ColumnOfField(QStringLiteral("KouzaName"));
    if (FGridMode == gmHimokku) {
        himoku->SetTitleCaption(QStringLiteral("費目"));
        kouza->SetTitleCaption(QStringLiteral("口座"));
        // The account column just before the memo column.
        const int from = indexOf("KouzaName"), memo = indexOf("BIKOU");
        // The target is counted with the moved column already taken out. Coming from gmKouza, the
        // account is at 3 and the memo at 9, so it goes to 8 and the memo stays at 9.
        FGrid->MoveColumn(from, from < memo ? memo - 1 : memo);
    } else if (FGridMode == gmKouza) {
        himoku->SetTitleCaption(QStringLiteral("入金先"));
        kouza->SetTitleCaption(QStringLiteral("出金元"));
        const int from = indexOf("KouzaName"), cat = indexOf("HimokuName");
        // Puts the account right after the category by the same counting: with the design order
        // the account is at 8 and the category at 2, so it goes to 3.
        FGrid->MoveColumn(from, from < cat ? cat : cat + 1);
    }
}

// The order matters: the handlers need the fields of the opened dataset, and the captions and
// merged dates need the columns that setupColumns has placed.
void TFrameMeisaiGrid::ExcuteSQL()
{
    FLbSimebi->setText(MeisaiGridPeriodText(FKikanTitle, FStart, FEnd));
    FQuery.IncludeReserved = GetIncludeReseved();
    // A lookup set by the screen wins; the fallback turns a code that is not found into a null
    // pointer.
    TMeisaiGridNodeLookup lookup = FLookup ? FLookup : [](int code) -> const THimokuData* {
        PHimokuData d = nullptr;
        return TryGetHimokuDataAll(code, d) ? d : nullptr;
    };
    const QString sql = BuildMeisaiGridSql(FQuery, lookup);
    // Repainting stops while rows and columns are rebuilt. Release turns it on again even if
    // opening the query throws.
    FGrid->setUpdatesEnabled(false);
    struct Release {
        QWidget* w;
        ~Release() { w->setUpdatesEnabled(true); }
    } release{FGrid};
    FMeisaiClt->Close();
    FMeisaiClt->SetCommandText(sql);
    FMeisaiClt->ClearParams();
    FMeisaiClt->SetParam(QStringLiteral("StartDate"), FStart);
    FMeisaiClt->SetParam(QStringLiteral("EndDate"), FEnd);
    FMeisaiClt->Open();
    if (auto* d = FMeisaiClt->FindField(QStringLiteral("RECDATE")))
        d->OnGetText = [](TField& f, QString& text, bool) { text = MeisaiGridDateText(f.Value().toDate()); };
    // The amount as money, with its digit groups, as every other list shows it.
    if (auto* k = FMeisaiClt->FindField(QStringLiteral("KINGAKU"))) k->SetCurrency(true);
    if (auto* r = FMeisaiClt->FindField(QStringLiteral("RESERVED")))
        r->OnGetText = [](TField& f, QString& text, bool) {
            text = f.Value().toBool() ? QStringLiteral("未") : QStringLiteral("済");
        };
    SetFieldDisplayLabels(*FMeisaiClt);
    setupColumns();
    for (int i = 0; i < FGrid->ColumnCount(); ++i) {
        TDBGridColumn& col = FGrid->Columns(i);
        // In gmHimokku and gmKouza the category and account columns keep the captions that
        // setupColumns gave them; an empty caption leaves any column as it is.
        const QString caption = GetFieldCaption(col.FieldName());
        if (!caption.isEmpty() && !(FGridMode != gmNon && (col.FieldName() == QLatin1String("HimokuName") ||
                                                            col.FieldName() == QLatin1String("KouzaName"))))
            col.SetTitleCaption(caption);
    }
    mergeDates();
    updateJump();
    // OnConnect may have come before the list was open, when there was no amount field to bind, so
    // the binding is made again here.
    if (FConnected) bindCalculator();
}

void TFrameMeisaiGrid::OnConnect()
{
    FConnected = true;
    SetFieldDisplayLabels(*FMeisaiClt);
    bindCalculator();
}

void TFrameMeisaiGrid::bindCalculator()
{
    if (!FormCalclater || !FormCalclater->FrCalclater()) return;
    if (zk::ds::TField* k = FMeisaiClt->Active() ? FMeisaiClt->FindField(QStringLiteral("KINGAKU")) : nullptr)
        FormCalclater->FrCalclater()->SetReadOnlyTargetField(k);
}

// Gives each run of neighbouring rows with the same date one tall cell. For the dates 1, 1, 2, 3,
// 3, 3 it spans two rows from row 0 and three from row 3; the single 2 needs no span.
void TFrameMeisaiGrid::mergeDates()
{
    // Old spans go first, even if nothing is merged afterwards, since they belong to the previous
    // rows.
    FGrid->clearSpans();
    int col = -1;
    for (int i = 0; i < FGrid->ColumnCount(); ++i)
        if (FGrid->Columns(i).FieldName() == QLatin1String("RECDATE")) col = i;
    if (col < 0 || !FMeisaiClt->Active()) return;
    TClientDataSet c;
    // Walking a clone leaves the list's own current record, and so the focused line, where it is.
    c.CloneCursor(*FMeisaiClt);
    int row = 0, start = 0;
    QDate last;
    for (c.First(); !c.Eof(); c.Next(), ++row) {
        const QDate d = c.FieldByName(QStringLiteral("RECDATE")).Value().toDate();
        // On row 0 there is no earlier date to compare with, so no run can end there.
        if (row > 0 && d != last) {
            if (row - start > 1) FGrid->setSpan(start, col, row - start, 1);
            start = row;
        }
        last = d;
    }
    // The last run has no following date to close it. For an empty list both counters are 0 and
    // nothing is spanned.
    if (row - start > 1) FGrid->setSpan(start, col, row - start, 1);
}

void TFrameMeisaiGrid::updateJump()
{
    FActJump->setEnabled(FMeisaiClt->Active() && !FMeisaiClt->IsEmpty());
}

// The SQL text is cleared too, so opening the list again takes an ExcuteSQL to build it.
void TFrameMeisaiGrid::OffConnect()
{
    FMeisaiClt->Close();
    FMeisaiClt->SetCommandText(QString());
    updateJump();
}

// A store set from outside wins on every call. The settings store is created at the first call
// that finds none, then kept for later ones.
IColumnWidthStore& TFrameMeisaiGrid::widthStore()
{
    if (FWidthStore) return *FWidthStore;
    if (!FOwnWidthStore) FOwnWidthStore = std::make_unique<TSettingsWidthStore>(TCommonForm::FormSettings());
    return *FOwnWidthStore;
}

void TFrameMeisaiGrid::LoadSize()
{
    FColChanging = true;
    struct Reset {
        bool& b;
        ~Reset() { b = false; }
    } reset{FColChanging};
    LoadColumnWidths(IniSection(), *FFieldView, widthStore());
}

// The inner block ends before the save, so the resize handler is silent during the measuring and
// all widths are written once, together.
void TFrameMeisaiGrid::DoSetSizeByFont()
{
    {
        FColChanging = true;
        struct Reset {
            bool& b;
            ~Reset() { b = false; }
        } reset{FColChanging};
        SetColumnWidths(*FFieldView, 1);
    }
    SaveColumnWidths(IniSection(), *FFieldView, widthStore());
}
