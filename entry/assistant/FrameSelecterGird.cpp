/*
 * Shows the current pick list as a grid of panels, with a header strip that resizes them, a search
 * box, and buttons to add, edit, delete, copy and move choices. The list and its state live in the
 * TDatModSelecter passed in; the page itself keeps layout sizes and a few flags. GridSelecterSet
 * and SetItems load a list and lead to GridSelecterSetDone, which brings the search limit, info
 * line, bars and sub-item panel into line with it. A click or Enter reports the pick through
 * SendValue. Requests for fresh row details are gathered by a zero timer and served together in
 * IdleWork.
 */
#include "FrameSelecterGird.h"

#include "ClientDataSet.h"
#include "ComMod.h"
#include "CommonState.h"
#include "DatMod.h"
#include "DatModSelecter.h"
#include "FormSelecterEdit.h"
#include "FrameFukuHinmei.h"
#include "MainForm.h"
#include "MyDBCtrlGrid.h"
#include "Prompt.h"
#include "SelecterGridRules.h"
#include "SelecterPaint.h"
#include "SelecterUpkeep.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace SelecterGridRules;
using zk::ds::TClientDataSet;

namespace {

// Showing or hiding a widget costs a relayout even when nothing changes.
void setVisibleIfChanged(QWidget* w, bool on)
{
    // isHidden is the widget's own flag, unlike isVisible, which is also false while a parent is
    // hidden. The two values are opposites, so equality means a change is due.
    if (w->isHidden() == on) w->setVisible(on);
}

// Takes a zero-based row. A field the data set lacks gives an invalid QVariant, which the
// painter's toInt, toString and toBool turn into 0, empty text and false.
QVariant rowValue(TClientDataSet& ds, int row, const char* field)
{
    const TField* f = ds.FindField(QString::fromLatin1(field));
    return f ? ds.DisplayValue(row, *f) : QVariant();
}

}  // namespace

// ---------------------------------------------------------------------------
// The header strip

TSelecterHeaderStrip::TSelecterHeaderStrip(QWidget* parent) : QWidget(parent)
{
    // Mouse tracking brings move events with no button down; without it the cursor shape would
    // change only during a press.
    setFixedHeight(11);
    setMouseTracking(true);
}

// Fires no callback, so the page can call it from inside OnDrag without starting a loop.
void TSelecterHeaderStrip::SetSectionWidth(int w)
{
    m_width = w;
    update();
}

void TSelecterHeaderStrip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect r(0, 0, m_width, height());
    p.fillRect(rect(), palette().color(QPalette::Window));
    p.fillRect(r, ToQColor(HeaderBaseColor));
    p.setPen(palette().color(QPalette::Mid));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    // The sign size is forced odd so both strokes cross on a middle pixel. At height 11, 7.7
    // becomes 7 and half is 3; the plus is then centred on x 6, y 5 and runs from 3 to 9 across.
    int size = int(height() * 0.7);
    if (size % 2 == 0) --size;
    const int half = size / 2;
    const int cy = height() / 2;
    p.setPen(palette().color(QPalette::ButtonText));
    // Plus near the left end, minus near the right end.
    const int lx = 3 + half;
    p.drawLine(lx - half, cy, lx + half, cy);
    p.drawLine(lx, cy - half, lx, cy + half);
    const int rx = m_width - 3 - half;
    p.drawLine(rx - half, cy, rx + half, cy);
}

void TSelecterHeaderStrip::mousePressEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    // The five pixels around the right edge are tested first, as they overlap the press area. At
    // width 120, x 118 to 122 starts a drag and anything left of 118 goes to OnPress.
    if (x >= m_width - 2 && x <= m_width + 2) {
        m_dragging = true;
        return;
    }
    if (x < m_width && OnPress) OnPress(x);
}

void TSelecterHeaderStrip::mouseMoveEvent(QMouseEvent* event)
{
    const int x = event->position().toPoint().x();
    if (m_dragging) {
        // Positions up to 40 are ignored, so dragging further left leaves the last accepted width.
        // The strip does not change its own width here; the page does that through
        // SetSectionWidth.
        if (x > 40 && OnDrag) OnDrag(x);
        return;
    }
    // At width 120 the hand shows for x 6 to 59 and 61 to 114, leaving an arrow at the middle and
    // the left end. This is only the cursor: a press is passed on with its x and judged by the
    // page.
    const bool active = x < m_width && ((x > 5 && x < m_width / 2) || (x > m_width / 2 && x < m_width - 5));
    const bool edge = x >= m_width - 2 && x <= m_width + 2;
    setCursor(edge ? Qt::SplitHCursor : active ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TSelecterHeaderStrip::mouseReleaseEvent(QMouseEvent*)
{
    // OnRelease follows a drag only; releasing after a plus or minus press reports nothing.
    if (!m_dragging) return;
    m_dragging = false;
    if (OnRelease) OnRelease();
}

// ---------------------------------------------------------------------------
// The page

TFrameSelecterGird::TFrameSelecterGird(TDatModSelecter& mod, QWidget* parent) : QWidget(parent), m_mod(mod)
{
    setObjectName(QStringLiteral("FrameSelecterGird"));
    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_pnl = new QWidget(this);
    auto* pl = new QVBoxLayout(m_pnl);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(0);
    m_header = new TSelecterHeaderStrip(m_pnl);
    m_grid = new TMyDBCtrlGrid(m_pnl);
    m_grid->setObjectName(QStringLiteral("DBCtlGridSelecter"));
    // Starting counts only. PnlSelecterResize replaces them as soon as the page or the grid is
    // resized.
    m_grid->SetColCount(3);
    m_grid->SetRowCount(15);
    m_grid->SetSelectedColor(16703437);
    m_grid->setCursor(Qt::PointingHandCursor);
    m_grid->SetDataSource(&m_mod.SelecterSrc);
    pl->addWidget(m_header);
    pl->addWidget(m_grid, 1);
    top->addWidget(m_pnl, 1);

    m_barInfo = new QWidget(this);
    m_barInfo->setObjectName(QStringLiteral("BarInfo"));
    auto* il = new QHBoxLayout(m_barInfo);
    il->setContentsMargins(2, 1, 2, 1);
    m_lbInfo = new QLabel(m_barInfo);
    m_lbInfo->setMinimumWidth(159);
    m_edit = MakeBarButton(m_barInfo, QStringLiteral("修正"), "ActListEdit");
    il->addWidget(m_lbInfo, 1);
    il->addWidget(m_edit);
    top->addWidget(m_barInfo);

    m_barEdit = new QWidget(this);
    m_barEdit->setObjectName(QStringLiteral("BarEdit"));
    auto* el = new QHBoxLayout(m_barEdit);
    el->setContentsMargins(2, 1, 2, 1);
    el->addWidget(new QLabel(QStringLiteral("検索"), m_barEdit));
    m_edName = new QLineEdit(m_barEdit);
    m_edName->setObjectName(QStringLiteral("EdName"));
    m_edName->setMaxLength(40);
    m_edName->setAttribute(Qt::WA_InputMethodEnabled, true);
    el->addWidget(m_edName, 1);
    el->addSpacing(8);
    m_append = MakeBarButton(m_barEdit, QStringLiteral("選択肢追加"), "ActListAppend");
    m_delete = MakeBarButton(m_barEdit, QStringLiteral("削除"), "ActListDelete");
    m_menuButton = MakeBarButton(m_barEdit, QStringLiteral("編集"), "ActMenu");
    m_menu = new QMenu(m_menuButton);
    m_copy = m_menu->addAction(QStringLiteral("選択肢をコピー"));
    m_move = m_menu->addAction(QStringLiteral("選択肢を移動"));
    m_bulkDelete = m_menu->addAction(QStringLiteral("選択肢を一括削除"));
    m_menuButton->setMenu(m_menu);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    // The right-click menu shares the three actions of the button's menu, so enabling them once in
    // UpdateActions serves both.
    m_popup = new QMenu(this);
    m_popup->addAction(m_copy);
    m_popup->addAction(m_move);
    m_popup->addAction(m_bulkDelete);
    el->addWidget(m_append);
    el->addWidget(m_delete);
    el->addWidget(m_menuButton);
    top->addWidget(m_barEdit);

    // Interval 0 with single shot runs IdleWork once when control returns to the event loop, so
    // several requests made within one event cost one pass.
    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    m_idle->setInterval(0);
    connect(m_idle, &QTimer::timeout, this, &TFrameSelecterGird::IdleWork);

    m_grid->OnPaintPanel = [this](QPainter& p, const QRect& r, int recNo, bool current) {
        paintPanel(p, r, recNo, current);
    };
    m_grid->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint pos) { gridMouseDown(b, m, pos); };
    m_grid->installEventFilter(this);
    m_grid->setAttribute(Qt::WA_InputMethodEnabled, true);
    // The event filter takes the ContextMenu event first and opens m_popup itself, so Qt's
    // customContextMenuRequested signal needs no connection.
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    m_header->OnPress = [this](int x) { HeaderPress(x); };
    m_header->OnDrag = [this](int w) { HeaderDragged(w); };
    m_header->OnRelease = [this] { HeaderReleased(); };
    // Typing only raises flags in the data module; no query runs in this handler. m_settingText
    // keeps out text that gridMouseDown puts in the box.
    connect(m_edName, &QLineEdit::textEdited, this, [this] {
        if (m_settingText) return;
        m_mod.SetNeedAsist(true);
        m_mod.NeedRefesh = true;
    });
    connect(m_append, &QToolButton::clicked, this, [this] { ActListAppendExecute(false); });
    connect(m_edit, &QToolButton::clicked, this, [this] { ActListAppendExecute(true); });
    connect(m_delete, &QToolButton::clicked, this, &TFrameSelecterGird::ActListDeleteExecute);
    connect(m_copy, &QAction::triggered, this, [this] { SelectBulkExecute(bkCopy); });
    connect(m_move, &QAction::triggered, this, [this] { SelectBulkExecute(bkMove); });
    connect(m_bulkDelete, &QAction::triggered, this, [this] { SelectBulkExecute(bkDelete); });
    connect(&m_mod.SelecterSrc, &TDataSource::dataSetReplaced, this, &TFrameSelecterGird::scheduleIdle);
    m_mod.OnNeedSelecterInfo = [this] { scheduleIdle(); };
    // The default way to ask for the target of a copy or move, held in a callback so it can be
    // replaced. Cancelling gives -1, which SelectBulkExecute takes as a stop.
    AskTargetCategory = [this](int mode, TSelecterItem item) {
        TFormSelecterHimoku dlg(m_mod.DatMod(), this);
        dlg.SetMode(mode);
        dlg.SetSelecterItem(item);
        return dlg.exec() == QDialog::Accepted ? dlg.SelectedCode() : -1;
    };
    SetPanelWidth(120);
    UpdateActions();
}

TFrameSelecterGird::~TFrameSelecterGird()
{
    // The data module is held by reference and the callback captures this page, so it must be
    // cleared before the page goes. Qt drops the signal connections by itself, but not a
    // std::function.
    m_mod.OnNeedSelecterInfo = nullptr;
    m_grid->SetDataSource(nullptr);
}

void TFrameSelecterGird::SetFrFukuHinmei(TFrameFukuHinmei* frame)
{
    // Links both ways. Sizes are not handed over here: the panel keeps its own until the next
    // SetPanelHeight or SetPanelWidth.
    m_fuku = frame;
    if (frame) frame->TargetSelecter = this;
}

void TFrameSelecterGird::SetPanelHeight(int v)
{
    // Stores the limited height and passes it to the sub-item panel, but leaves the row count
    // alone; PnlSelecterResize must follow for the grid to use it.
    m_panelHeight = std::max(MinPanelHeight, v);
    if (m_fuku) m_fuku->SetPanelHeight(m_panelHeight);
}

void TFrameSelecterGird::SetPanelWidth(int v)
{
    m_panelWidth = v;
    m_header->SetSectionWidth(v);
    if (m_fuku) m_fuku->SetPanelWidth(v);
}

int TFrameSelecterGird::SelCODE() const
{
    // Returns -1 when there is no current row: no data set, a closed one or an empty one. SelNAME
    // gives an empty string in the same cases.
    TClientDataSet* ds = m_mod.SelecterClt();
    if (!ds || !ds->Active() || ds->IsEmpty()) return -1;
    return ds->FieldByName(QStringLiteral("CODE")).AsInteger();
}

QString TFrameSelecterGird::SelNAME() const
{
    TClientDataSet* ds = m_mod.SelecterClt();
    if (!ds || !ds->Active() || ds->IsEmpty()) return {};
    return ds->FieldByName(QStringLiteral("NAME")).AsString();
}

bool TFrameSelecterGird::ctrlHeldOnGrid() const
{
    // Qt does not tell the left Ctrl key from the right one: either counts.
    return m_grid->hasFocus() && (QApplication::queryKeyboardModifiers() & Qt::ControlModifier);
}

void TFrameSelecterGird::placeBars(TSelecterItem item)
{
    // Repeated here because SetItems arrives without having prepared the bars; after
    // GridSelecterSet it normally finds nothing to change.
    PrepareBars(item, m_mod.DataStyle());
    // The sub-items follow the list just opened, once.
    if (item != siPerson && m_mod.DataStyle() != dsPrePayedPopup) SetFukuSentakusi();
}

void TFrameSelecterGird::PrepareBars(TSelecterItem item, TDataStyle style)
{
    // The info line and its edit button belong to siHinmei alone. The sub-item dock is hidden for
    // siPerson and for the dsPrePayedPopup style, the same test placeBars uses before filling it.
    setVisibleIfChanged(m_barInfo, item == siHinmei);
    setVisibleIfChanged(m_edit, item == siHinmei);
    if (SetSubDockVisible) SetSubDockVisible(item != siPerson && style != dsPrePayedPopup);
}

void TFrameSelecterGird::GridSelecterSet(TSelecterItem inSelecterItem, int inHimokuCode, TSyuSiIdo inSyuSiIdo,
                                         TDataStyle inDataStyle, bool inRefresh, bool inForceRefresh,
                                         const QStringList* inSql, const TSqlParams* inParms)
{
    // With Ctrl held while the grid has the focus, the request is dropped and GridSelecterSetDone
    // does not run, so a caller cannot assume the list has changed.
    if (ctrlHeldOnGrid()) return;
    m_resizeSuspended = true;
    // Clears the suspension on every way out, an exception included; a flag left set would stop
    // the grid from ever recounting its rows and columns.
    struct Resume {
        TFrameSelecterGird* f;
        ~Resume() { f->m_resizeSuspended = false; }
    } resume{this};
    // The bars and the dock as the list will have them, so the grid counts
    // its rows on its final height; the sub-items wait for the list.
    PrepareBars(inSelecterItem, inDataStyle);
    // Resizes caused by the bars are ignored while suspended. The flag is lifted for one
    // deliberate count, then set again so that opening the list does not trigger more.
    m_resizeSuspended = false;
    PnlSelecterResize();
    m_resizeSuspended = true;
    m_mod.GridSelecterSet(inSelecterItem, inHimokuCode, inSyuSiIdo, inDataStyle, inRefresh, inForceRefresh, inSql,
                          inParms, [this](TSelecterItem item) { GridSelecterSetDone(item); });
}

void TFrameSelecterGird::GridSelecterSetDone(TSelecterItem item)
{
    // Setting a shorter maximum cuts the text, and raising it again does not restore it. With
    // first 20, last 40, a current limit of 40 and 30 characters typed, the box is set to 20,
    // loses ten characters and returns to 40.
    const int first = item == siPerson ? 20 : 40;
    const int last = std::max(1, SearchBoxLimit(item));
    // The search text is cut to the smaller of the two; setting an unchanged
    // limit still redoes the line edit.
    if (m_edName->maxLength() != first && m_edName->text().size() > std::min(first, last))
        m_edName->setMaxLength(first);
    if (m_fuku && m_fuku->EdName()->maxLength() != first) m_fuku->EdName()->setMaxLength(first);
    if (m_edName->maxLength() != last) m_edName->setMaxLength(last);
    // This must come before placeBars: it may raise m_needFukuRefresh, which SetFukuSentakusi
    // clears when placeBars fills the sub-items. The other way round, the flag would stay up and
    // IdleWork would request the same sub-items again.
    ShowSelecterInfo();
    placeBars(item);
    UpdateActions();
    m_grid->update();
}

void TFrameSelecterGird::SetItems(TSelecterItem inSelecterItem, int inHimokuCode, TSyuSiIdo inSyuSiIdo,
                                  TDataStyle inDataStyle, TStringListItems& inItems)
{
    // Follows the same Ctrl rule as GridSelecterSet, but takes ready-made items and calls
    // GridSelecterSetDone directly.
    if (ctrlHeldOnGrid()) return;
    m_mod.SetItems(inSelecterItem, inHimokuCode, inSyuSiIdo, inDataStyle, inItems);
    GridSelecterSetDone(inSelecterItem);
}

void TFrameSelecterGird::DoSetSizeByFont()
{
    // A panel gets the width of nine kana in the current font, and the font height plus 4 pixels.
    // The setters only store sizes, so the counts are redone at the end.
    const QFontMetrics fm(font());
    SetPanelWidth(fm.horizontalAdvance(QStringLiteral("からしれんこんだな")));
    SetPanelHeight(fm.height() + 4);
    PnlSelecterResize();
}

void TFrameSelecterGird::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    PnlSelecterResize();
}

void TFrameSelecterGird::PnlSelecterResize()
{
    // Counts come from the strip's section width rather than m_panelWidth, because the two differ
    // while the header is being dragged.
    if (m_resizeSuspended) return;
    m_grid->SetColCount(LayoutCount(m_grid->width(), m_header->SectionWidth()));
    m_grid->SetRowCount(LayoutCount(m_grid->height(), m_panelHeight));
}

void TFrameSelecterGird::HeaderPress(int x)
{
    const int rows = m_grid->RowCount();
    // The qualified name is needed because this method hides the free function that judges the
    // press. hpNone leaves without telling the window of a size change.
    switch (SelecterGridRules::HeaderPress(x, m_header->SectionWidth(), m_grid->height(), rows)) {
    case hpNone: return;
    case hpFewerRows: m_grid->SetRowCount(rows - 1); break;
    case hpMoreRows: m_grid->SetRowCount(rows + 1); break;
    }
    // The grid decides the real panel height after a row is added or removed, so it is read back.
    // Without this the next resize would count rows from the old height and undo the press.
    m_panelHeight = std::max(MinPanelHeight, m_grid->PanelSize().height());
    if (m_fuku) {
        m_fuku->SetPanelHeight(m_panelHeight);
        m_fuku->FormResize();
    }
    if (OnSizeChanged) OnSizeChanged();
}

void TFrameSelecterGird::HeaderDragged(int width)
{
    // Only the strip and the column counts follow the mouse; m_panelWidth and the window learn the
    // result in HeaderReleased.
    m_header->SetSectionWidth(width);
    const int cols = LayoutCount(m_grid->width(), width);
    m_grid->SetColCount(cols);
    if (m_fuku) m_fuku->Grid()->SetColCount(cols);
}

void TFrameSelecterGird::HeaderReleased()
{
    // Takes the width the grid really gave its columns, so the strip's edge moves from where the
    // mouse let go to the column's edge.
    SetPanelWidth(m_grid->PanelSize().width());
    if (m_fuku) m_fuku->FormResize();
    if (OnSizeChanged) OnSizeChanged();
}

void TFrameSelecterGird::paintPanel(QPainter& p, const QRect& r, int recNo, bool current)
{
    TClientDataSet* ds = m_mod.SelecterSrc.DataSet();
    if (!ds || !ds->Active()) return;
    // The grid counts records from 1, the data set's rows from 0.
    const int row = recNo - 1;
    // The current panel's background goes first, since the text and the border are drawn over it.
    if (current) PaintCurrentPanel(p, r, m_grid->hasFocus());
    const TSelecterItem item = m_mod.SelecterItem();
    const int code = rowValue(*ds, row, "CODE").toInt();
    const QString text = PanelText(item, code, rowValue(*ds, row, "NAME").toString(), CommonState().CodeInput());
    QFont f = font();
    // Bold marks rows whose HASSUB is true, in the three lists that can have sub-items; a list
    // without that field stays plain.
    if ((item == siHinmei || item == siShop || item == siAllShop) && rowValue(*ds, row, "HASSUB").toBool())
        f.setBold(true);
    p.setFont(f);
    p.setPen(palette().color(QPalette::WindowText));
    const int fh = QFontMetrics(f).height();
    // drawText at a point expects the baseline, hence the added ascent. With a panel height of 18,
    // a font height of 14 and an ascent of 11, the baseline is (18 - 14) / 2 - 1 + 11 = 12 below
    // the top.
    p.drawText(QPoint(r.left() + 4, r.top() + (r.height() - fh) / 2 - 1 + QFontMetrics(f).ascent()), text);
    p.setPen(ToQColor(GridLineColor));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, so both are
    // reduced to keep the line inside the panel.
    p.drawRect(r.adjusted(0, 0, -1, -1));
}

void TFrameSelecterGird::ShowSelecterInfo()
{
    // Cleared before any return, so an empty list also counts as served and IdleWork does not
    // repeat the work.
    m_mod.NeedSelecterInfo = false;
    TClientDataSet* ds = m_mod.SelecterClt();
    // The source may be showing another data set than the module's list; the details would then
    // not match the grid, so they are cleared as for an empty list.
    const bool hasRow = ds && ds->Active() && !ds->IsEmpty() && m_mod.SelecterSrc.DataSet() == ds;
    if (!hasRow) {
        m_lbInfo->clear();
        if (m_fuku) m_fuku->setWindowTitle(QString());
        return;
    }
    const TSelecterItem item = m_mod.SelecterItem();
    if (item == siHinmei) {
        auto v = [&](const char* f) {
            const TField* fl = ds->FindField(QString::fromLatin1(f));
            return fl ? fl->Value() : QVariant();
        };
        // A missing or null GAKU is passed on as a zero amount.
        const TField* gaku = ds->FindField(QStringLiteral("GAKU"));
        m_lbInfo->setText(InfoLine(gaku && !gaku->IsNull() ? gaku->AsCurrency() : zk::Currency(), true,
                                   m_mod.UseQuantity, v("QUANTITY").toDouble(), v("ZEIATUKAI"), v("ZEIRITU")));
    }
    // Only notes that the sub-items are out of date. IdleWork or placeBars loads them, so passing
    // over several rows in one event needs a single load.
    if ((item == siHinmei || item == siShop || item == siAllShop) && SubPanelShowing && SubPanelShowing())
        m_needFukuRefresh = true;
    if (m_fuku) m_fuku->setWindowTitle(ds->FieldByName(QStringLiteral("NAME")).AsString());
}

void TFrameSelecterGird::scheduleIdle()
{
    // A pass already waiting will cover this request too, so the timer is not restarted.
    if (!m_idle->isActive()) m_idle->start();
}

void TFrameSelecterGird::IdleWork()
{
    // The order matters: ShowSelecterInfo may raise m_needFukuRefresh, and the next line then
    // serves it in the same pass.
    if (m_mod.NeedSelecterInfo) ShowSelecterInfo();
    if (m_needFukuRefresh) SetFukuSentakusi();
    UpdateActions();
}

void TFrameSelecterGird::SetFukuSentakusi()
{
    // Cleared even when the panel is hidden or there is no row; otherwise each idle pass would try
    // again.
    m_needFukuRefresh = false;
    if (!m_fuku || !SubPanelShowing || !SubPanelShowing()) return;
    TClientDataSet* ds = m_mod.SelecterClt();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    const TSelecterItem item = m_mod.SelecterItem();
    // siAllShop passes the fixed code 13 in place of the list's own, as the add, delete and bulk
    // actions do; these places must stay in step.
    m_fuku->GridSelecterSet(item, m_mod.HimokuMode(), SelNAME(), SelCODE(),
                            item == siAllShop ? 13 : m_mod.SelecterHimokuCODE(), m_mod.SelecterHimokuCODEListStr());
}

void TFrameSelecterGird::SetFormFukuSentakusi()
{
    TClientDataSet* ds = m_mod.SelecterClt();
    // A row whose CODE is null cannot be a parent, so no sub-item window is asked for.
    if (ds && ds->Active() && !ds->IsEmpty() && !ds->FieldByName(QStringLiteral("CODE")).IsNull() && OnNeedFukuHinOpen)
        OnNeedFukuHinOpen();
}

bool TFrameSelecterGird::TryFoucusFukuHinmei()
{
    if (!m_fuku || !m_fuku->Grid()->isVisible() || !m_fuku->Grid()->isEnabled()) return false;
    m_fuku->Grid()->setFocus();
    // setFocus may not take effect, for instance in an inactive window, so the real outcome is
    // returned and the caller can choose another target.
    return m_fuku->Grid()->hasFocus();
}

void TFrameSelecterGird::UpdateActions()
{
    // Every move of the focus asks again; a button changes only when its
    // state does.
    auto enable = [](QWidget* w, bool on) {
        // Its own switch: a disabled window must not hide a needed change.
        if (w->testAttribute(Qt::WA_ForceDisabled) == on) w->setEnabled(on);
    };
    auto enableAction = [](QAction* a, bool on) {
        if (a->isEnabled() != on) a->setEnabled(on);
    };
    const TSelecterItem item = m_mod.SelecterItem();
    const int code = m_mod.SelecterHimokuCODE();
    TClientDataSet* ds = m_mod.SelecterClt();
    const bool row = ds && ds->Active() && !ds->IsEmpty();
    const bool list = item == siHinmei || item == siShop;
    // siHinmei and siShop need a list code above 0 before a choice can be added; siAllShop and
    // siPerson do not. For siShop with code 0, add, edit and delete are off, while the menu button
    // still opens with its three entries greyed.
    enable(m_append, (list && code > 0) || item == siAllShop || item == siPerson);
    enable(m_edit, list && code > 0 && row);
    // Asisted switches off deleting and the bulk actions but leaves adding and editing available.
    enable(m_delete, !m_mod.Asisted && row && code > 0);
    enable(m_menuButton, list || item == siAllShop || item == siPerson);
    const bool bulk = !m_mod.Asisted && (list || item == siAllShop) && code > 0 && row;
    for (QAction* a : {m_copy, m_move, m_bulkDelete}) enableAction(a, bulk);
}

void TFrameSelecterGird::gridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    TClientDataSet* ds = m_mod.SelecterClt();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    m_settingText = true;
    // The clicked name fills the search box without marking the list for refresh, so it is not
    // narrowed to that one name. ActListAppendExecute later offers the same text as FDefaultName.
    m_edName->setText(ds->FieldByName(QStringLiteral("NAME")).AsString());
    m_settingText = false;
    if (m_mod.IsReadOnly() && button == Qt::LeftButton) {
        const QPoint at = m_grid->mapTo(window(), pos);
        ShowHinmeiHint(m_grid, at.x(), at.y(), QStringLiteral(" 閲覧モードです "));
    }
    const TSelecterItem item = m_mod.SelecterItem();
    // In these three lists the grid's right-button state opens the sub-items and other presses
    // send the choice. The remaining lists have no sub-items, so only the left button does
    // something there.
    if (item == siHinmei || item == siShop || item == siAllShop) {
        if (m_grid->RButton()) SetFormFukuSentakusi();
        else if (SendValue) SendValue(this, modifiers, 0);
    } else if (button == Qt::LeftButton && SendValue) {
        SendValue(this, modifiers, 0);
    }
}

bool TFrameSelecterGird::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid) {
        if (event->type() == QEvent::KeyPress) {
            auto* ke = static_cast<QKeyEvent*>(event);
            // Enter sends key 13 where the mouse sends 0, so the receiver can tell them apart. The
            // key is consumed even in read-only mode, so the grid does not act on it as well.
            if (ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) {
                if (m_mod.IsReadOnly()) zk::showMessage(QStringLiteral("閲覧モードです。"), zk::MsgType::Information);
                else if (SendValue) SendValue(this, ke->modifiers(), 13);
                return true;
            }
            // What is typed on the choices goes on in the search box, where
            // it is seen and narrows the list, rather than being dropped.
            if (forwardToSearch(ke)) return true;
        } else if (event->type() == QEvent::InputMethod) {
            // Text composed with an input method arrives here instead of as key presses. The focus
            // moves first, then a copy with the same preedit, commit text and replacement range is
            // sent, so the composition goes on in the search box. Events with neither text are
            // left to the grid.
            auto* im = static_cast<QInputMethodEvent*>(event);
            if (m_edName->isVisible() && m_edName->isEnabled() &&
                (!im->commitString().isEmpty() || !im->preeditString().isEmpty())) {
                m_edName->setFocus(Qt::OtherFocusReason);
                QInputMethodEvent copy(im->preeditString(), im->attributes());
                copy.setCommitString(im->commitString(), im->replacementStart(), im->replacementLength());
                QCoreApplication::sendEvent(m_edName, &copy);
                return true;
            }
        } else if (event->type() == QEvent::Resize) {
            // The grid can change height while the page keeps its size, as when a bar is shown or
            // hidden. The event is not consumed, since the grid needs it too.
            PnlSelecterResize();
        } else if (event->type() == QEvent::ContextMenu) {
            m_popup->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Returns false for keys that must stay with the grid: those without printable text, such as
// arrows, and combinations with Ctrl, Alt or Meta. Shift is let through for capitals.
bool TFrameSelecterGird::forwardToSearch(QKeyEvent* ke)
{
    if (ke->text().isEmpty() || !ke->text().at(0).isPrint()) return false;
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (!m_edName->isVisible() || !m_edName->isEnabled() || m_edName->isReadOnly()) return false;
    m_edName->setFocus(Qt::OtherFocusReason);
    // Drops any selection and goes to the end, so the key adds to the text instead of replacing
    // it: with "ab" in the box, typing c gives "abc".
    m_edName->deselect();
    m_edName->end(false);
    QKeyEvent copy(ke->type(), ke->key(), ke->modifiers(), ke->text(), ke->isAutoRepeat(), ushort(ke->count()));
    QCoreApplication::sendEvent(m_edName, &copy);
    return true;
}

// ---------------------------------------------------------------------------
// Actions

void TFrameSelecterGird::ActListAppendExecute(bool edit)
{
    // One dialog serves both adding and editing; SetEditMode tells them apart and must follow the
    // field setup. The fields carry the list's state, because the dialog may be opened for any
    // kind of list.
    const TSelecterItem item = m_mod.SelecterItem();
    auto dlg = std::make_unique<TFormSelecterEdit>(m_mod, this);
    dlg->FTargetSelecter = this;
    dlg->FHimokuCode = item == siAllShop ? 13 : m_mod.SelecterHimokuCODE();
    dlg->FSelecterItem = item;
    dlg->FSyuSiIdo = m_mod.SyuSiIdo();
    dlg->FDataStyle = m_mod.DataStyle();
    dlg->FUseQuantity = m_mod.UseQuantity;
    dlg->FDefaultName = m_edName->text();
    dlg->FListDataSet = m_mod.SelecterClt();
    // In this style the new choice belongs under a parent, so the parent's code and child mode 1
    // are passed. Other kinds of item have no parent code here and return before the dialog is
    // shown.
    if (m_mod.DataStyle() == dsPrePayedPopup) {
        if (item == siHinmei) dlg->FOyaCode = m_mod.OyaHinmeiCode;
        else if (item == siShop || item == siAllShop) dlg->FOyaCode = m_mod.OyaShopCode;
        else return;
        dlg->SetChildMode(1);
    } else {
        dlg->SetChildMode(0);
    }
    dlg->SetEditMode(edit ? 1 : 0);
    dlg->exec();
    // Done whatever the dialog returned, so no list kept from before it is reused.
    m_mod.ForgetKeptLists();
}

void TFrameSelecterGird::ActListDeleteExecute()
{
    TClientDataSet* ds = m_mod.SelecterClt();
    if (!ds || !ds->Active() || ds->IsEmpty()) return;
    // The choice is copied out before the deletion, so the reload below does not depend on the row
    // still being there.
    TChoiceRef c;
    c.Item = m_mod.SelecterItem();
    c.HimokuCode = c.Item == siAllShop ? 13 : m_mod.SelecterHimokuCODE();
    c.DataStyle = m_mod.DataStyle();
    c.OyaHinmeiCode = m_mod.OyaHinmeiCode;
    c.OyaShopCode = m_mod.OyaShopCode;
    c.Code = SelCODE();
    c.Name = SelNAME();
    // The reload uses the module's own list code, not the 13 that c carries for siAllShop. If
    // nothing was deleted, the list stays as it is.
    if (DeleteOneChoice(m_mod.DatMod(), c))
        GridSelecterSet(c.Item, m_mod.SelecterHimokuCODE(), m_mod.SyuSiIdo(), m_mod.DataStyle(), true, false);
}

void TFrameSelecterGird::SelectBulkExecute(int kind)
{
    const TSelecterItem item = m_mod.SelecterItem();
    const int listCode = item == siAllShop ? 13 : m_mod.SelecterHimokuCODE();
    // Copy and move need a target of 0 or more, and a negative answer ends the action. Bulk delete
    // asks nothing and passes -1 on.
    int target = -1;
    if (kind == bkCopy || kind == bkMove) {
        target = AskTargetCategory ? AskTargetCategory(kind, item) : -1;
        if (target < 0) return;
    }
    TClientDataSet* ds = m_mod.SelecterClt();
    if (!ds) return;
    // The leading :: picks the free function that does the work; without it the name would find
    // this method.
    if (::SelectBulkExecute(m_mod.DatMod(), TBulkKind(kind), item, listCode, target, *ds)) {
        // Kept lists go first, since copying or moving can change lists other than the one shown.
        // Closing and opening then reads the rows again, and the info line and buttons are set for
        // the new current row.
        m_mod.ForgetKeptLists();
        ds->Close();
        ds->Open();
        ShowSelecterInfo();
        UpdateActions();
    }
}
