/*
 * Lists the sub-items of one parent item or shop in a grid, narrows them by a search text and lets
 * the user send, add, edit or delete one. GridSelecterSet stores the parent and category, and
 * openSubList builds the statement from them and opens one of two datasets, one for items and one
 * for shops. Typing and cursor moves only set flags; a zero-interval timer then runs IdleWork,
 * which updates the info line, the filtered list and the buttons in one go. Adding and editing go
 * through TFormSelecterEdit, which calls back SimpleRefresh, while deleting is done here.
 */
#include "FrameFukuHinmei.h"

#include "AimaiConvert.h"
#include "ClientDataSet.h"
#include "ComMod.h"
#include "DBUtility.h"
#include "DatMod.h"
#include "DatModSelecter.h"
#include "DataSource.h"
#include "DataUtility.h"
#include "FormSelecterEdit.h"
#include "FrameSelecterGird.h"
#include "MyDBCtrlGrid.h"
#include "Prompt.h"
#include "SelecterGridRules.h"
#include "SelecterPaint.h"
#include "SelecterUpkeep.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using zk::ds::TClientDataSet;

TFrameFukuHinmei::TFrameFukuHinmei(TDatModSelecter& mod, QWidget* parent) : QWidget(parent), m_mod(mod)
{
    setObjectName(QStringLiteral("FrameFukuHinmei"));
    setWindowTitle(QString());
    m_hinmeiClt = std::make_unique<TClientDataSet>();
    m_hinmeiClt->SetName(QStringLiteral("FHinmeiClt"));
    m_shopClt = std::make_unique<TClientDataSet>();
    m_shopClt->SetName(QStringLiteral("FShopClt"));
    for (TClientDataSet* ds : {m_hinmeiClt.get(), m_shopClt.get()}) {
        // The provider is attached only while a dataset is in use: set before each open and taken
        // away after each close.
        ds->BeforeOpen = [this](TClientDataSet& d) { d.SetProvider(&m_mod.DatMod().CommonPrv()); };
        ds->AfterClose = [](TClientDataSet& d) { d.SetProvider(nullptr); };
        // Runs for every cursor move, so it only marks the info line as stale; several moves in a
        // row cost one update. Opening a list counts as a move too.
        ds->AfterScroll = [this](TClientDataSet&) {
            m_needSelecterInfo = true;
            scheduleIdle();
        };
        ds->AfterOpen = ds->AfterScroll;
    }
    // Points at a dataset from the start, so the other methods can use it without a null test.
    m_selecterClt = m_hinmeiClt.get();
    m_src = new TDataSource(this);

    auto* top = new QVBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    m_grid = new TMyDBCtrlGrid(this);
    m_grid->setObjectName(QStringLiteral("DBCtlGridSelecterSub"));
    m_grid->SetColCount(3);
    m_grid->SetRowCount(15);
    m_grid->SetSelectedColor(0xFEDFCD);
    m_grid->setCursor(Qt::PointingHandCursor);
    m_grid->SetDataSource(m_src);
    top->addWidget(m_grid, 1);
    m_barInfo = new QWidget(this);
    auto* il = new QHBoxLayout(m_barInfo);
    il->setContentsMargins(2, 1, 2, 1);
    m_lbInfo = new QLabel(m_barInfo);
    m_edit = MakeBarButton(m_barInfo, QStringLiteral("修正"), "ActListEdit");
    il->addWidget(m_lbInfo, 1);
    il->addWidget(m_edit);
    top->addWidget(m_barInfo);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("BarEdit"));
    auto* el = new QHBoxLayout(bar);
    el->setContentsMargins(2, 1, 2, 1);
    el->addWidget(new QLabel(QStringLiteral("検索"), bar));
    m_edName = new QLineEdit(bar);
    m_edName->setObjectName(QStringLiteral("EdName"));
    m_edName->setAttribute(Qt::WA_InputMethodEnabled, true);
    el->addWidget(m_edName, 1);
    el->addSpacing(8);
    m_append = MakeBarButton(bar, QStringLiteral("選択肢追加"), "ActListAppend");
    m_delete = MakeBarButton(bar, QStringLiteral("削除"), "ActListDelete");
    el->addWidget(m_append);
    el->addWidget(m_delete);
    top->addWidget(bar);

    m_idle = new QTimer(this);
    m_idle->setSingleShot(true);
    // Zero interval and single shot: the work waits until control is back in the event loop, and
    // requests made before that are merged into one pass.
    m_idle->setInterval(0);
    connect(m_idle, &QTimer::timeout, this, &TFrameFukuHinmei::IdleWork);
    connect(m_edName, &QLineEdit::textChanged, this, [this] {
        m_needAsist = true;
        scheduleIdle();
    });
    connect(m_append, &QToolButton::clicked, this, [this] { ActListAppendExecute(false); });
    connect(m_edit, &QToolButton::clicked, this, [this] { ActListAppendExecute(true); });
    connect(m_delete, &QToolButton::clicked, this, &TFrameFukuHinmei::ActListDeleteExecute);
    m_grid->OnPaintPanel = [this](QPainter& p, const QRect& r, int recNo, bool current) {
        paintPanel(p, r, recNo, current);
    };
    m_grid->OnMouseDown = [this](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint) {
        // The right button doesn't send a choice; any other press does, with the held modifier
        // keys and key 0.
        if (b != Qt::RightButton && SendValue) SendValue(m_grid, m, 0);
    };
    m_grid->installEventFilter(this);
    UpdateActions();
}

TFrameFukuHinmei::~TFrameFukuHinmei()
{
    // The grid and the data source are children of this widget and outlive the dataset members, so
    // they must let go of the datasets before those are closed and destroyed.
    m_grid->SetDataSource(nullptr);
    m_src->SetDataSet(nullptr);
    m_hinmeiClt->Close();
    m_shopClt->Close();
}

void TFrameFukuHinmei::Clear()
{
    // An empty text matches no statement built by openSubList, so the next call opens the list
    // anew even for the same parent; ShowSubInfo shows a blank line meanwhile.
    m_hinmeiClt->SetCommandText(QString());
    m_shopClt->SetCommandText(QString());
}

void TFrameFukuHinmei::SimpleRefresh()
{
    // A sub-item was written: no kept list may be shown again.
    m_mod.ForgetKeptLists();
    // The kept lists are dropped even when no list is open here; only the reopening is skipped.
    // The statement is unchanged, so an active search filter survives the reload.
    if (!m_selecterClt->Active()) return;
    m_selecterClt->Close();
    m_selecterClt->Open();
}

void TFrameFukuHinmei::FormResize()
{
    // Until both panel sizes are known the grid keeps the 3 by 15 layout from the constructor.
    if (m_panelHeight == 0 || m_panelWidth == 0) return;
    m_grid->SetColCount(SelecterGridRules::LayoutCount(m_grid->width(), m_panelWidth));
    m_grid->SetRowCount(SelecterGridRules::LayoutCount(m_grid->height(), m_panelHeight));
}

void TFrameFukuHinmei::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    FormResize();
}

// All the values are stored before the list is opened, because openSubList and MakeSubListSql read
// them from the members.
void TFrameFukuHinmei::GridSelecterSet(TSelecterItem SelecterItem, int HimokuNode, const QString& OyaName,
                                       int OyaCode, int HimokuCODE, const QString& HimokuCodeListStr)
{
    m_item = SelecterItem;
    m_himokuNode = HimokuNode;
    m_oyaName = OyaName;
    m_oyaCode = OyaCode;
    m_himokuCode = HimokuCODE;
    m_codeListStr = HimokuCodeListStr;
    openSubList();
}

// Builds the statement from the stored selection and adds a parameter for each placeholder. With
// node 60, category 25 and parent 7 it filters by HIMOKUCODE = 25 and OYACODE = 7; with category
// 11 or 0 only the parent counts. For other nodes the code list goes into the text, as in IN
// (3,4), since one parameter carries one value.
void TFrameFukuHinmei::MakeSubListSql(QStringList& sql, TSqlParams& params) const
{
    const bool item = m_item == siHinmei;
    if (item)
        sql << QStringLiteral("SELECT ") << QStringLiteral("     M.CODE") << QStringLiteral("   , M.NAME")
            << QStringLiteral("   , M.QUANTITY") << QStringLiteral("   , M.GAKU") << QStringLiteral("   , M.ZEIATUKAI")
            << QStringLiteral("   , M.ZEIRITU") << QStringLiteral("FROM") << QStringLiteral("     HINMEILIST L")
            << QStringLiteral("          INNER JOIN HINMEI M");
    else
        sql << QStringLiteral("SELECT ") << QStringLiteral("     M.CODE") << QStringLiteral("   , M.NAME")
            << QStringLiteral("FROM") << QStringLiteral("     SHOPLIST L") << QStringLiteral("          INNER JOIN SHOP M");
    sql << QStringLiteral("            ON L.KOCODE = M.CODE") << QStringLiteral("WHERE");
    if (m_himokuNode == 60) {
        if (m_himokuCode > 0 && m_himokuCode != 11) {
            // The trailing AND is completed by the OYACODE condition, which follows in every case.
            sql << QStringLiteral("                    L.HIMOKUCODE = :HIMOKUCODE AND");
            params << TSqlParam{QStringLiteral("HIMOKUCODE"), TSqlParamType::Integer, m_himokuCode};
        }
        sql << QStringLiteral("                    L.OYACODE = :OYACODE");
    } else {
        sql << QStringLiteral("                    L.HIMOKUCODE IN (%1)").arg(m_codeListStr)
            << QStringLiteral("                AND L.OYACODE = :OYACODE");
    }
    sql << QStringLiteral(" AND L.KOCODE <> 0") << QStringLiteral(" AND L.DELETED = False");
    params << TSqlParam{QStringLiteral("OYACODE"), TSqlParamType::Integer, m_oyaCode};
    // The search text takes part only while its change is still pending; openSubList clears that
    // flag after building.
    if (m_needAsist && !m_edName->text().isEmpty()) {
        const int limit = TDatMod::GetMaxLength(siHinmei);
        QString escape, pattern, escape2;
        const QString text = m_edName->text().left(limit);
        MakeLikeParam(text, escape, limit, pattern);
        const QString aimai = MakeAimaiLike(text, escape2, limit);
        // A row matches by its name or by its AIMAI column. Each escape clause belongs to the LIKE
        // directly before it, so the order of these pieces matters.
        sql << QStringLiteral("AND (M.NAME LIKE :NAME_ASIST") + escape + QStringLiteral(" OR M.AIMAI LIKE :NAME_ASIST2") +
                   escape2 + u')';
        params << TSqlParam{QStringLiteral("NAME_ASIST"), TSqlParamType::String, pattern}
               << TSqlParam{QStringLiteral("NAME_ASIST2"), TSqlParamType::String, aimai};
    }
    sql << QStringLiteral("ORDER BY") << QStringLiteral("     M.NAME");
}

void TFrameFukuHinmei::openSubList()
{
    TClientDataSet* ds = nullptr;
    switch (m_item) {
    case siHinmei: ds = m_hinmeiClt.get(); break;
    case siShop:
    case siAllShop: ds = m_shopClt.get(); break;
    // Other kinds have no sub-items; the list opened before stays as it is.
    default: return;
    }
    // Requested here because a list that is already open is only attached again below, without the
    // open event that would ask for it.
    m_needSelecterInfo = true;
    m_barInfo->setVisible(m_item == siHinmei);
    m_append->setVisible(true);
    m_edit->setVisible(m_item == siHinmei);
    m_selecterClt = ds;
    QString text;
    TSqlParams params;
    const bool interBase = m_mod.DatMod().InterBase();
    // A statement with a search text isn't remembered, since that text isn't among the values
    // compared below.
    const bool keepable = !(m_needAsist && !m_edName->text().isEmpty());
    TKeptSubSql& k = m_keptSql;
    // Only the last statement is remembered, and every value it was built from has to match. A new
    // condition in MakeSubListSql that reads another member needs a comparison here as well, or an
    // outdated statement would be used.
    if (keepable && k.Valid && k.Item == m_item && k.HimokuNode == m_himokuNode && k.HimokuCode == m_himokuCode &&
        k.OyaCode == m_oyaCode && k.CodeListStr == m_codeListStr && k.InterBase == interBase) {
        text = k.Text;
        params = k.Params;
    } else {
        QStringList sql;
        MakeSubListSql(sql, params);
        text = sql.join(u'\n');
        if (interBase) text = EmbedSqlParams(text, params);
        // Stored after the parameters were embedded, so a later hit skips that step too; this is
        // why the database kind is part of the comparison.
        if (keepable) k = {true, m_item, m_himokuNode, m_himokuCode, m_oyaCode, m_codeListStr, interBase, text, params};
    }
    // One change of the search box filters one opening. A later GridSelecterSet with the same text
    // in the box opens the whole list.
    m_needAsist = false;
    // Same statement and same parameters: nothing is read again. The parameters have to be
    // compared too, because two parents can share one text with :OYACODE in it.
    if (ds->Active() && ds->CommandText().trimmed() == text.trimmed() && SameParams(&m_openedParams, &params)) {
        m_src->SetDataSet(ds);
        scheduleIdle();
        return;
    }
    // The grid is detached while the list is exchanged, so it doesn't follow the dataset through
    // the steps in between.
    m_src->SetDataSet(nullptr);
    // The sub-items of a choice read since the last clear are kept with the
    // lists: walking over lines of other categories reads each once.
    m_mod.OpenKeptList(*ds, text, params);
    m_openedParams = params;
    m_src->SetDataSet(ds);
    scheduleIdle();
}

void TFrameFukuHinmei::ShowSubInfo()
{
    m_needSelecterInfo = false;
    TClientDataSet& ds = *m_selecterClt;
    // Only items have presets to show; shops and a closed, empty or cleared list leave the line
    // blank.
    if (m_item != siHinmei || !ds.Active() || ds.IsEmpty() || ds.CommandText().isEmpty()) {
        m_lbInfo->clear();
        return;
    }
    const TField& gaku = ds.FieldByName(QStringLiteral("GAKU"));
    m_lbInfo->setText(SelecterGridRules::InfoLine(
        gaku.IsNull() ? zk::Currency() : gaku.AsCurrency(), false, m_mod.UseQuantity,
        ds.FieldByName(QStringLiteral("QUANTITY")).AsFloat(), ds.FieldByName(QStringLiteral("ZEIATUKAI")).Value(),
        ds.FieldByName(QStringLiteral("ZEIRITU")).Value()));
}

void TFrameFukuHinmei::scheduleIdle()
{
    if (!m_idle->isActive()) m_idle->start();
}

void TFrameFukuHinmei::IdleWork()
{
    if (m_needSelecterInfo) ShowSubInfo();
    // Without a parent the flag stays set, and the filter is applied when GridSelecterSet brings
    // one. After an opening here a further idle pass is queued, which shows the info of the new
    // list.
    if (m_needAsist && m_oyaCode > 0) openSubList();
    UpdateActions();
}

void TFrameFukuHinmei::UpdateActions()
{
    // Adding needs only a parent, so it is possible while the list is still empty.
    m_append->setEnabled(m_oyaCode > 0);
    TClientDataSet* main = m_mod.SelecterClt();
    const TSelecterItem item = m_mod.SelecterItem();
    // Edit and delete follow the state of the main list in the data module, not of the sub-items;
    // ActListDeleteExecute therefore tests its own list again.
    const bool ok = !m_mod.Asisted && (item == siHinmei || item == siShop || item == siAllShop) &&
                    m_mod.SelecterHimokuCODE() > 0 && main && main->Active() && !main->IsEmpty();
    m_edit->setEnabled(ok);
    m_delete->setEnabled(ok);
}

void TFrameFukuHinmei::paintPanel(QPainter& p, const QRect& r, int recNo, bool current)
{
    TClientDataSet& ds = *m_selecterClt;
    if (!ds.Active()) return;
    // The highlight comes first, so that the name and the border are drawn over it.
    if (current) PaintCurrentPanel(p, r, m_grid->hasFocus());
    const TField& name = ds.FieldByName(QStringLiteral("NAME"));
    const QFontMetrics fm(font());
    p.setPen(palette().color(QPalette::WindowText));
    // drawText expects the baseline: in a panel 24 high with a font height of 16 and an ascent of
    // 12, it lies 4 + 12 = 16 below the top.
    p.drawText(QPoint(r.left() + 4, r.top() + (r.height() - fm.height()) / 2 + fm.ascent()),
               ds.DisplayValue(recNo - 1, name).toString());
    p.setPen(QColor(192, 192, 192));
    // Shifted by one so that neighbours share a line: a panel from 100 to 149 gets lines at 99 and
    // 149, and the next one, starting at 150, draws its left line at 149 again.
    p.drawRect(r.adjusted(-1, -1, -1, -1));
}

bool TFrameFukuHinmei::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(event);
        // In read-only mode Enter isn't taken here and goes on to the grid.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && !m_mod.IsReadOnly()) {
            if (SendValue) SendValue(m_grid, ke->modifiers(), 0);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFrameFukuHinmei::ActListAppendExecute(bool edit)
{
    if (OnDialogOpen) OnDialogOpen(true);
    struct Reopen {
        TFrameFukuHinmei* f;
        ~Reopen()
        {
            if (f->OnDialogOpen) f->OnDialogOpen(false);
        }
    } reopen{this};
    TFormSelecterEdit dlg(m_mod, this);
    dlg.FTargetSelecter = TargetSelecter;
    dlg.FFukuHinmei = this;
    dlg.FHimokuCode = m_mod.SelecterHimokuCODE();
    dlg.FSelecterItem = m_mod.SelecterItem();
    dlg.FSyuSiIdo = m_mod.SyuSiIdo();
    dlg.FDataStyle = m_mod.DataStyle();
    dlg.FUseQuantity = m_mod.UseQuantity;
    // The text searched for becomes the proposed name, which helps when the search found nothing.
    dlg.FDefaultName = m_edName->text();
    dlg.FListDataSet = m_selecterClt;
    dlg.SetChildMode(1);
    dlg.FOyaCode = m_oyaCode;
    // Has to follow the assignment of FSelecterItem, which decides the label of the parent name.
    dlg.SetOyaName(m_oyaName);
    dlg.SetEditMode(edit ? 1 : 0);
    dlg.exec();
    // The result of exec() isn't needed, as the editor has refreshed this list itself through
    // FFukuHinmei.
    if (m_grid->isVisible()) m_grid->setFocus();
}

void TFrameFukuHinmei::ActListDeleteExecute()
{
    TClientDataSet& ds = *m_selecterClt;
    if (!ds.Active() || ds.IsEmpty()) return;
    if (OnDialogOpen) OnDialogOpen(true);
    struct Reopen {
        TFrameFukuHinmei* f;
        ~Reopen()
        {
            if (f->OnDialogOpen) f->OnDialogOpen(false);
        }
    } reopen{this};
    TDatMod& dm = m_mod.DatMod();
    // This dataset is borrowed from the data module, so the guard below closes it on each return,
    // including a declined question and a failed delete.
    TClientDataSet& row = dm.SimpleCDS();
    struct Close {
        TClientDataSet& ds;
        ~Close() { ds.Close(); }
    } close{row};
    // Code and name are taken from the current row first; the name is needed for the question and
    // the code to find the list row.
    const int code = ds.FieldByName(QStringLiteral("CODE")).AsInteger();
    const QString name = ds.FieldByName(QStringLiteral("NAME")).AsString();
    const bool item = m_item == siHinmei;
    if (!item && m_item != siShop && m_item != siAllShop) return;
    OpenListRow(dm, row, item ? QStringLiteral("HINMEILIST") : QStringLiteral("SHOPLIST"), m_himokuCode, code,
                m_oyaCode);
    // No matching list row means there is nothing to delete, so no question is asked.
    if (row.IsEmpty()) return;
    const QString parent = item ? GetHinmeiName(dm, m_oyaCode)
                                : m_item == siAllShop ? QStringLiteral("レシート入力用") : GetShopName(dm, m_oyaCode);
    if (!zk::confirmOkCancel(parent + QStringLiteral(" の ") + name + QStringLiteral(" を削除します"))) return;
    try {
        DeleteListRows(dm, item ? 7 : 8, row, dm.SimplePrv());
    } catch (const std::exception& e) {
        ShowUpdateError(e);
        // After a failed delete the list is left as shown, without a reload.
        return;
    }
    // Also forgets the kept lists, which could otherwise bring the deleted entry back on the
    // screen.
    SimpleRefresh();
    if (m_grid->isVisible()) m_grid->setFocus();
}
