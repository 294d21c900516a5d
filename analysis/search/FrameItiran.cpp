/*
 * Builds the list screen and routes its input along two paths. Period changes (year and month
 * boxes, period menu, Reload) only set the wish in FList and queue DoIdle, which loads once and
 * then refreshes label, boxes and export model. A calendar date or a search text goes to FList at
 * once. FSyncing is the shared guard that keeps calendar, boxes and current line from setting each
 * other off in circles. DoCreateForm must run before the handlers, as they use its controls
 * without a test.
 */
#include "FrameItiran.h"

#include "ItiranExport.h"
#include <QTableView>

#include "BandedGrid.h"
#include "ComMod.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "DatMod.h"
#include "DataUtilityHoliday.h"
#include "Exceptions.h"
#include "Prompt.h"
#include "FrameRegistry.h"
#include "GridControl.h"
#include "ItiranBands.h"
#include "ItiranExport.h"
#include "ItiranPrint.h"
#include "MainForm.h"
#include "MeisaiGridRules.h"
#include "MyCalendar.h"
#include "MyRegistryIniFile.h"
#include "WaitCursor.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTableView>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QHeaderView>
#include <QVBoxLayout>

namespace itirantxt {
const QString ItiSection = QStringLiteral("FrameItiran");
// makeControls decodes caption as UTF-8 but action as Latin-1, so action names must stay plain
// ASCII.
struct ModeDef {
    const char* action;
    const char* caption;
    TItiranMode mode;
};
// One table serves the menu and its button: makeControls adds the entries in this order,
// ActYearExecute looks the caption up by mode. A null action makes a separator. Its mode is filler
// and equals that of the real month row, so a lookup has to test action before mode. The action
// strings become object names, which is how Act("ActYear") finds an entry.
const ModeDef ItiModes[] = {{"ActMonth", "月間表示", imMonth},     {nullptr, nullptr, imMonth},
                         {"ActYear", "年間表示", imYear},       {"Act2Year", "過去2年表示", im2Year},
                         {"Act5Year", "過去5年表示", im5Year},  {"Act10Year", "過去10年表示", im10Year},
                         {nullptr, nullptr, imMonth},           {"ActAllYear", "全て表示", imAll}};
// The calendar follows the current line.
class CurrentLink : public TDataLink {
public:
    std::function<void()> changed;

protected:
    void DataSetChanged() override
    {
        if (changed) changed();
    }
};
}  // namespace itirantxt

using namespace itirantxt;

// FList is built on the data module here, so List() works before DoCreateForm has made a control.
TFrameItiran::TFrameItiran(TDatMod& dm, QWidget* owner, bool mdiChild)
    : TCommonFrameForm(owner, mdiChild), FDatMod(dm), FList(dm)
{
    setObjectName(QStringLiteral("FrameItiran"));
}

TFrameItiran::~TFrameItiran()
{
    // FSource is a child object and is deleted by the QObject base, after the member FList is
    // gone. It is cut off from the dataset while that still exists; it is null when the controls
    // were never made.
    if (FSource) FSource->SetDataSet(nullptr);
}

void TFrameItiran::SetIniSection() { SetIniSectionName(ItiSection); }

// Searches the whole child tree by object name, so entries inside the menus are found too. An
// unknown name gives null.
QAction* TFrameItiran::Act(const QString& name) const { return findChild<QAction*>(name); }

void TFrameItiran::DoCreateForm()
{
    TCommonFrameForm::DoCreateForm();
    FNeedReload = false;
    // Has to agree with the caption makeControls gives the period button, since ActYearExecute
    // does not run here.
    FList.SetMode(imMonth);
    makeControls();
    FCalendar->SetDate(FList.Today());
    // Stays hidden until AfterFirstShow, which shows it and shares out the splitter's width.
    FPnlMeisai->hide();
    // FList knows no grid. It reports a new position through this callback, and the grid selects
    // the row; a closed or empty list has no row to select.
    FList.OnPositioned = [this] {
        if (FList.Meisai().Active() && !FList.Meisai().IsEmpty()) FGrid->selectRow(FList.Meisai().CurrentDisplayRow());
    };
}

// Puts the date panel left and the list right, wires the signals, and hangs grid, data source,
// bands and export model on the one dataset of FList. Later code finds PnlDate and the two bars by
// object name and skips a name it does not find, so a renamed panel would quietly stop being
// resized or coloured.
void TFrameItiran::makeControls()
{
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* root = new QHBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    auto* split = new QSplitter(Qt::Horizontal, this);
    root->addWidget(split);

    auto* pnlDate = new QWidget(split);
    pnlDate->setObjectName(QStringLiteral("PnlDate"));
    pnlDate->setFixedWidth(ItiranDatePanelWidth(FScale));
    auto* dl = new QVBoxLayout(pnlDate);
    auto* dateBar = new QToolBar(pnlDate);
    dateBar->setObjectName(QStringLiteral("dxBarManager1Bar2"));
    FCmbYear = new QComboBox(dateBar);
    FCmbYear->setObjectName(QStringLiteral("CmbYear"));
    FCmbYear->setMinimumWidth(69);
    // The number is stored as item data, so syncCombos can use findData. A year outside 1990 to
    // 2100 is not found and leaves the box with no selection.
    for (int y = 1990; y <= 2100; ++y) FCmbYear->addItem(QString::number(y), y);
    FCmbMonth = new QComboBox(dateBar);
    FCmbMonth->setObjectName(QStringLiteral("CmbMonth"));
    FCmbMonth->setMinimumWidth(48);
    for (int m = 1; m <= 12; ++m) FCmbMonth->addItem(QString::number(m), m);
    dateBar->addWidget(FCmbYear);
    dateBar->addWidget(new QLabel(QStringLiteral("年"), dateBar));
    dateBar->addWidget(FCmbMonth);
    dateBar->addWidget(new QLabel(QStringLiteral("月"), dateBar));
    // Connected after the boxes are filled: the first item added to an empty box moves its index
    // and would already ask for a load.
    for (QComboBox* c : {FCmbYear, FCmbMonth})
        connect(c, &QComboBox::currentIndexChanged, this, [this] { CmbYearChange(); });
    dl->addWidget(dateBar);
    // The calendar takes its idea of today from FList, the same source DoCreateForm uses for the
    // starting date.
    FCalendar = new TMyCalendar(pnlDate, [this] { return FList.Today(); });
    FCalendar->setObjectName(QStringLiteral("MyCalendar1"));
    connect(FCalendar, &TMyCalendar::dateChanged, this, [this] { CalendarDateChange(); });
    dl->addWidget(FCalendar);
    dl->addStretch();

    FPnlMeisai = new QWidget(split);
    FPnlMeisai->setObjectName(QStringLiteral("PnlMeisai"));
    auto* ml = new QVBoxLayout(FPnlMeisai);
    ml->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QToolBar(FPnlMeisai);
    bar->setObjectName(QStringLiteral("dxBarManager1Bar1"));
    FPeriodButton = new QToolButton(bar);
    FPeriodButton->setObjectName(QStringLiteral("dxBarSubItem1"));
    FPeriodButton->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(FPeriodButton);
    for (const ModeDef& m : ItiModes) {
        if (!m.action) {
            menu->addSeparator();
            continue;
        }
        QAction* a = menu->addAction(QString::fromUtf8(m.caption));
        a->setObjectName(QString::fromLatin1(m.action));
        const TItiranMode mode = m.mode;
        connect(a, &QAction::triggered, this, [this, mode] { ActYearExecute(mode); });
    }
    FPeriodButton->setMenu(menu);
    FPeriodButton->setText(QStringLiteral("月間表示"));
    bar->addWidget(FPeriodButton);
    bar->addSeparator();
    FEdSearch = new QLineEdit(bar);
    FEdSearch->setObjectName(QStringLiteral("EdSearch"));
    FEdSearch->setPlaceholderText(QStringLiteral("文字検索"));
    FEdSearch->setFixedWidth(170);
    connect(FEdSearch, &QLineEdit::textChanged, this, [this] { EdSearchChange(); });
    bar->addWidget(FEdSearch);
    QAction* clear = bar->addAction(QStringLiteral("クリア"));
    clear->setObjectName(QStringLiteral("AcrClear"));
    connect(clear, &QAction::triggered, this, [this] { AcrClearExecute(); });
    auto* spacer = new QWidget(bar);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    bar->addWidget(spacer);
    QAction* jump = bar->addAction(QStringLiteral("ジャンプ"));
    jump->setObjectName(QStringLiteral("ActJump"));
    connect(jump, &QAction::triggered, this, [this] { ActJumpExecute(); });
    ml->addWidget(bar);
    FLbKilan = new QLabel(FPnlMeisai);
    FLbKilan->setObjectName(QStringLiteral("LbKilan"));
    ml->addWidget(FLbKilan);
    FGrid = new TMyDBGrid(FPnlMeisai);
    FGrid->setObjectName(QStringLiteral("GRMeisai"));
    // Clears the one editing flag, then adds whole-row selection that stays visible without the
    // focus; the remaining options keep their values.
    FGrid->SetOptions(FGrid->Options() & ~TDBGridOptions(dgEditing));
    FGrid->SetOptions(FGrid->Options() | dgRowSelect | dgAlwaysShowSelection);
    FSource = new TDataSource(&FList.Meisai(), this);
    FGrid->SetDataSource(FSource);
    FBands = std::make_unique<TBandedGrid>(*FGrid);
    FBands->OnCellStyle = [this](int row, const TBandColumn& c) { return cellStyle(row, c); };
    // The main window's export menu, which "明細出力" opens, writes this list:
    // every field its bands show, through a view of its own that is never shown.
    FExportModel = new TItiranExportModel(*FBands, FList.Meisai(),
                                          {QStringLiteral("CREDITGETUDO"), QStringLiteral("PAYGETUDO")}, this);
    FExportView = new QTableView(this);
    FExportView->setObjectName(QStringLiteral("ExportView"));
    FExportView->setModel(FExportModel);
    FExportView->hide();
    SetExportGrid1(FExportView);
    ml->addWidget(FGrid, 1);
    split->setStretchFactor(1, 1);
    // Moves the calendar to the date of the current line. With the calendar on 3 May and a line of
    // 7 May, the dates differ, FSyncing goes up and SetDate runs; CalendarDateChange then returns
    // at its guard instead of moving the list again. A line with an invalid date, or with the date
    // already shown, changes nothing.
    auto* link = new CurrentLink;
    link->SetDataSource(FSource);
    link->changed = [this] {
        if (FSyncing || !FList.Meisai().Active() || FList.Meisai().IsEmpty()) return;
        const QDate d = FList.Meisai().FieldByName(QStringLiteral("RECDATE")).AsDate();
        if (!d.isValid() || d == FCalendar->Date()) return;
        FSyncing = true;
        FCalendar->SetDate(d);
        FSyncing = false;
    };
    // The link gets no parent, so it is freed here. Qt sends destroyed before it deletes the
    // children, hence the link goes while FSource still exists.
    connect(this, &QObject::destroyed, [link] { delete link; });

    FPopupPrint = new QMenu(this);
    QAction* print = FPopupPrint->addAction(QStringLiteral("印刷"));
    print->setObjectName(QStringLiteral("ActPrint"));
    connect(print, &QAction::triggered, this, [this] { ActPrintExecute(); });
    QAction* out = FPopupPrint->addAction(QStringLiteral("明細出力"));
    out->setObjectName(QStringLiteral("ActMeisaiOutPut"));
    // Without an export menu the entry stays a plain one.
    if (QMenu* m = ExportPopup1()) out->setMenu(m);
}

// The record's bands as the book uses its fields; a change of the usage
// switches the layout (rows, lines and visible bands).
void TFrameItiran::makeColumns() { ApplyUseFields(); }

// Rebuilds the whole layout from the book's field usage. The order counts: the widths are measured
// in the grid's present font and written into the layout before SetLayout takes it, and the export
// model is reset last because it reads the bands.
void TFrameItiran::ApplyUseFields()
{
    TBandLayout layout = ItiranBandLayout(CommonState().UseFields()[ssNon], CommonState().KouzaUse());
    ItiranBandWidths(layout, FGrid->fontMetrics());
    FBands->SetLayout(layout);
    if (FExportModel) FExportModel->Reset();
}

// Scheduled and locked lines, weekends and holidays, negative amounts.
TBandCellStyle TFrameItiran::cellStyle(int row, const TBandColumn& c)
{
    TBandCellStyle out;
    zk::ds::TClientDataSet& ds = FList.Meisai();
    // A closed list, a column without a field or a field the dataset lacks yields the empty style,
    // which sets no colour.
    if (!ds.Active() || c.FieldName.isEmpty()) return out;
    zk::ds::TField* f = ds.FindField(c.FieldName);
    if (!f) return out;
    // Reads a neighbouring field of the row being styled, not of the current record. A missing
    // field gives an invalid variant.
    const auto value = [&ds, row](const char* name) {
        zk::ds::TField* x = ds.FindField(QString::fromLatin1(name));
        return x ? ds.DisplayValue(row, *x) : QVariant();
    };
    // The look is decided in two steps: GridGetContentStyle turns the collected values into a
    // role, LineStateLook turns the role into optional colours, and only those present are
    // applied. The cell carries no field name, so the two month columns are marked by MonthItem.
    TContentCell cell;
    cell.Value = ds.DisplayValue(row, *f);
    cell.Type = f->DataType();
    cell.Reserved = value("RESERVED");
    cell.DateType = value("DATETYPE");
    cell.MonthItem = c.FieldName == u"CREDITGETUDO" || c.FieldName == u"PAYGETUDO";
    const TGridStyleRole role = GridGetContentStyle(cell, {});
    const TLineCellLook look = LineStateLook(role);
    if (look.Back) out.Background = ToQColor(*look.Back);
    if (look.Text) out.FontColor = ToQColor(*look.Text);
    return out;
}

// Setting the first box fires CmbYearChange while the second is still old: going from 2023/12 to
// 2024/1 it would read 2024/12 and ask for that load. FSyncing stops this. It ends false whatever
// it was before, so a caller cannot count on its own guard after this call.
void TFrameItiran::syncCombos()
{
    FSyncing = true;
    FCmbYear->setCurrentIndex(FCmbYear->findData(FList.Nendo()));
    FCmbMonth->setCurrentIndex(FCmbMonth->findData(FList.Getudo()));
    FSyncing = false;
}

// Marks the list stale and queues at most one DoIdle. Of three calls within one event, the first
// starts the timer and the other two return at FIdleQueued.
void TFrameItiran::needIdle()
{
    FNeedReload = true;
    if (FIdleQueued) return;
    FIdleQueued = true;
    QTimer::singleShot(0, this, [this] { DoIdle(); });
}

// Runs from the timer or by a direct call. After a direct call the waiting timer finds FNeedReload
// false and returns without a second load.
void TFrameItiran::DoIdle()
{
    FIdleQueued = false;
    if (!FNeedReload) return;
    // Cleared before the load, so a request raised during it stays marked, and a failed load is
    // not repeated by itself.
    FNeedReload = false;
    try {
        TWaitCursor wait;
        FList.ShowPeriod();
        if (FGrid->ColumnCount() == 0) makeColumns();
        if (FExportModel) FExportModel->Reset();
        FLbKilan->setText(FList.PeriodText());
        syncCombos();
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
}

// Serves both boxes; either change hands FList the full pair of year and month.
void TFrameItiran::CmbYearChange()
{
    if (FSyncing) return;
    FList.SetNendoGetudo(FCmbYear->currentData().toInt(), FCmbMonth->currentData().toInt());
    needIdle();
}

void TFrameItiran::ActYearExecute(TItiranMode mode)
{
    FList.SetMode(mode);
    for (const ModeDef& m : ItiModes)
        if (m.action && m.mode == mode) FPeriodButton->setText(QString::fromUtf8(m.caption));
    needIdle();
}

// While GoToDate moves the current line, CurrentLink would set the calendar in turn, hence the
// guard. It is lowered behind the catch, so a reported error does not leave the handlers blocked.
// Label and boxes are then read back from FList.
void TFrameItiran::CalendarDateChange()
{
    if (FSyncing) return;
    FSyncing = true;
    try {
        FList.GoToDate(false, FCalendar->Date());
        FLbKilan->setText(FList.PeriodText());
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
    }
    FSyncing = false;
    syncCombos();
}

// Filters at every change of the text; the rows shown differ afterwards, so the export model is
// reset too.
void TFrameItiran::EdSearchChange()
{
    TWaitCursor wait;
    FList.SetFindText(FEdSearch->text());
    if (FExportModel) FExportModel->Reset();
}

void TFrameItiran::AcrClearExecute()
{
    TWaitCursor wait;
    // Clearing fires EdSearchChange only if the box held text. The call below removes the filter
    // in the other case as well.
    FEdSearch->clear();
    FList.SetFindText(QString());
    if (FExportModel) FExportModel->Reset();
}

void TFrameItiran::ActJumpExecute()
{
    const int dataNo = FList.CurrentDataNo();
    // A negative number means there is no line to open. OnJump, when set, takes the place of
    // JumpToMeisai.
    if (dataNo < 0) return;
    if (OnJump)
        OnJump(dataNo);
    else
        JumpToMeisai(dataNo);
}

void TFrameItiran::Print(int X, int Y) { FPopupPrint->popup(QPoint(X, Y)); }

void TFrameItiran::Deactivate()
{
    TCommonFrameForm::Deactivate();
    // Reactivate does nothing, so the list stays closed until a later load; printing tests
    // Active() for that.
    FList.Meisai().Close();
}

// The public holidays of the book marked on the calendar.
void TFrameItiran::SetCalendarHolidays()
{
    TMyCalendarModel& m = FCalendar->Model();
    // Cleared first, so that repeated reloads do not keep days the holiday list has dropped.
    m.ClearHolyDay();
    for (const THoliDayRec& r : HoliDayList)
        if (r.HoliDayType.Contains(hdPublic)) m.AddHolyDay(r.RecDate);
    FCalendar->update();
}

// Only prepares: the period is read before the boxes show it, and the rows arrive when DoIdle
// runs. A grid without columns is left to DoIdle, which lays it out.
void TFrameItiran::Reload()
{
    SetCalendarHolidays();
    FList.LoadNendoGetudo();
    syncCombos();
    FList.ClearCommand();
    if (FGrid->ColumnCount() > 0) ApplyUseFields();
    needIdle();
}

void TFrameItiran::AfterFirstShow()
{
    TCommonFrameForm::AfterFirstShow();
    FPnlMeisai->show();
    if (auto* split = qobject_cast<QSplitter*>(FPnlMeisai->parentWidget())) {
        const int w = ItiranDatePanelWidth(FScale);
        // The list gets what the panel leaves, but at least 200: a width of 1000 with a panel of
        // 250 gives 750, a width of 400 gives 150 and is raised to 200.
        split->setSizes({w, std::max(200, width() - w)});
    }
    // Loads at once instead of waiting for the timer; returns if nothing asked for a load.
    DoIdle();
}

void TFrameItiran::SkinChanged(const TSkinInfo& skin)
{
    TCommonFrameForm::SkinChanged(skin);
    // Before DoCreateForm there is nothing to colour.
    if (!FCalendar) return;
    FCalendar->SetSelectedColor(SelectedColor);
    FCalendar->SetOffSelectedColor(OffSelectedColor);
    const TComMod* look = TComMod::Instance();
    const TSkinPainter* painter = look ? look->GetPainter() : nullptr;
    // The title row takes the painter's header colours if there is a painter, else the skin's
    // content colour with white or black text, and fixed colours without a skin.
    if (skin.HasPainter && painter) {
        FCalendar->SetTitleRowColor(painter->Header);
        FCalendar->SetTitleFontColor(painter->HeaderText);
    } else if (skin.HasPainter) {
        FCalendar->SetTitleRowColor(TColor(skin.ContentColor));
        FCalendar->SetTitleFontColor(skin.LightHeaderText ? clWhite : clBlack);
    } else {
        FCalendar->SetTitleRowColor(CalendarTitleColor);
        FCalendar->SetTitleFontColor(clBlack);
    }
    // The list takes the shared grid look; its lines the grid-line colour.
    TcxGridControl::SetGridLookAndFeel(*FGrid);
    FBands->LineColor = ToQColor(GridLineColor);
    FGrid->viewport()->update();
    // Under a skin the bars take its look; else they melt into the window.
    for (const char* name : {"dxBarManager1Bar1", "dxBarManager1Bar2"})
        if (auto* bar = findChild<QToolBar*>(QLatin1String(name))) SetToolBarLook(*bar, skin.HasPainter, skin.ContentColor);
}

void TFrameItiran::DpiScaled(double scale)
{
    TCommonFrameForm::DpiScaled(scale);
    // Zero or a negative scale counts as 1.0. The value is kept, so a panel made later by
    // makeControls gets the right width too.
    FScale = scale > 0 ? scale : 1.0;
    if (QWidget* p = findChild<QWidget*>(QStringLiteral("PnlDate"))) p->setFixedWidth(ItiranDatePanelWidth(FScale));
}

void TFrameItiran::CalcDispSize()
{
    TCommonFrameForm::CalcDispSize();
    if (QWidget* p = findChild<QWidget*>(QStringLiteral("PnlDate"))) p->setFixedWidth(ItiranDatePanelWidth(FScale));
    if (!FBands) return;
    // The widths follow the font every time; they are written for the
    // reports and tools that read them, never read back here.
    ApplyUseFields();
    TMyRegistryIniFile& settings = FormSettings();
    // The key is the prefix plus the field name: CREDITGETUDO is stored as GRVMeisaiCREDITGETUDO.
    // Columns without a field have no key and are skipped.
    for (const TBandColumn& c : FBands->Layout().Columns)
        if (!c.FieldName.isEmpty()) settings.WriteInteger(ItiSection, QStringLiteral("GRVMeisai") + c.FieldName, c.Width);
}

// The caller owns the form although this screen is its parent; deleting it first takes it off the
// parent's child list. The row count is taken at this moment.
std::unique_ptr<QWidget> TFrameItiran::MakePreview()
{
    if (!FList.Meisai().Active()) return nullptr;
    return std::make_unique<TFormItiranPreView>(*FBands, FList.Meisai().DisplayRowCount(), this);
}

void TFrameItiran::ActPrintExecute()
{
    std::unique_ptr<QWidget> p = MakePreview();
    auto* f = dynamic_cast<TFormItiranPreView*>(p.get());
    // The cast of a null pointer is null, so a closed list ends here as well as a printer kit
    // error.
    if (!f || f->PrinterKitError()) return;
    zk::ds::TClientDataSet& ds = FList.Meisai();
    ds.DisableControls();
    // Switches the controls back on when the scope ends, also if the dialog throws. Declared after
    // p, it runs before the preview is deleted.
    struct Enable {
        zk::ds::TClientDataSet& d;
        ~Enable() { d.EnableControls(); }
    } enable{ds};
    ShowModalDialog(*f);
}

bool TFrameItiran::PrintToPdf(const QString& fileName)
{
    if (!FList.Meisai().Active()) return false;
    TFormItiranPreView f(*FBands, FList.Meisai().DisplayRowCount(), this);
    return f.WritePdf(fileName);
}

// Registers under 1, the value FrameKind returns. The factory keeps a reference to dm, which must
// outlive it.
void RegisterFrameItiran(TDatMod& dm)
{
    RegisterFrameClass(1, [&dm](QWidget* owner, bool mdiChild) -> TCommonFrameForm* {
        return new TFrameItiran(dm, owner, mdiChild);
    });
}
