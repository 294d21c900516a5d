/*
 * Answers requests on a local socket with a JSON snapshot of the widgets the program is showing.
 * StartWidgetProbe opens the socket, and a "widgets" line runs widgetsAnswer, which calls describe
 * for the top-level widgets. describe adds one object to a flat array and then recurses into the
 * child widgets that are not windows themselves. For views, grids, tab bars, menus and charts it
 * also fills an items array through the helper for that type. Rectangles are turned into screen
 * coordinates on the way out, so a reader needs no knowledge of how the widgets are nested.
 */
#include "WidgetProbe.h"

#include "BandLayout.h"
#include "ClientDataSet.h"
#include "CurrencyGrid.h"
#include "DataGrid.h"
#include "DataSource.h"
#include "MyDBCtrlGrid.h"
#include "StringGrid.h"

#include <QAbstractBarSeries>
#include <QAbstractButton>
#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QPieSeries>
#include <QPieSlice>
#include <QXYSeries>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>

#include <optional>

namespace zk {
namespace {

// Enough for any screen of the program; a view with more rows on screen
// than this is cut short rather than answered slowly.
constexpr int kMaxCells = 4000;

void putRect(QJsonObject& o, const QRect& global)
{
    // Position and size go in rather than right() and bottom(), which QRect counts inclusively: x
    // 10 with width 5 has right() 14, not 15.
    o.insert(QStringLiteral("x"), global.x());
    o.insert(QStringLiteral("y"), global.y());
    o.insert(QStringLiteral("w"), global.width());
    o.insert(QStringLiteral("h"), global.height());
}

QRect globalRect(const QWidget* w, const QRect& local)
{
    // Only the corner is mapped, and the size is carried over. The local rectangle must be in the
    // coordinates of w itself, so callers with scrolling views pass the viewport, not the view.
    return QRect(w->mapToGlobal(local.topLeft()), local.size());
}

// "はい(&Y)" is shown as "はい(Y)"; "&&" as "&".
QString withoutMnemonic(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // An ampersand is dropped and the character after it is copied unseen, so the second of a
        // pair survives. One at the very end has nothing to mark and stays: "A&&B&" gives "A&B&".
        if (text.at(i) == u'&' && i + 1 < text.size()) ++i;
        out += text.at(i);
    }
    return out;
}

QString shownText(QWidget* w)
{
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return withoutMnemonic(b->text());
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    // A spin box's text() includes its prefix and suffix, as on screen.
    if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) return s->text();
    if (auto* t = qobject_cast<QTextEdit*>(w)) return t->toPlainText();
    if (auto* t = qobject_cast<QPlainTextEdit*>(w)) return t->toPlainText();
    if (auto* g = qobject_cast<QGroupBox*>(w)) return g->title();
    // Reached only when no type above matched. A widget that is neither a known type nor a window
    // gives an empty string, and describe then leaves the "text" key out.
    if (w->isWindow()) return w->windowTitle();
    return {};
}

// The common base of the items; callers add keys such as "current" or "title" to the result. The
// rectangle is in owner's coordinates, and -1 as row or column means that the item has none.
QJsonObject cell(const QWidget* owner, const QRect& local, const QString& text, int row, int col)
{
    QJsonObject o;
    o.insert(QStringLiteral("text"), text);
    o.insert(QStringLiteral("row"), row);
    o.insert(QStringLiteral("col"), col);
    putRect(o, globalRect(owner, local));
    return o;
}

// The data grid's columns by the model column they show.
void addGridColumn(const QAbstractItemView* view, int modelColumn, QJsonObject& o)
{
    const auto* grid = qobject_cast<const TMyDBGrid*>(view);
    if (!grid) return;
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        // The grid numbers its columns separately from the model, so the match is searched for. A
        // model column without a grid column gets neither key.
        if (grid->ModelColumn(i) != modelColumn) continue;
        o.insert(QStringLiteral("field"), grid->Columns(i).FieldName());
        o.insert(QStringLiteral("title"), grid->Columns(i).TitleCaption());
        return;
    }
}

void headerItems(QHeaderView* h, QJsonArray& items)
{
    // The header text is read through the model below, which would be a null pointer here.
    if (!h->model()) return;
    const QWidget* vp = h->viewport();
    // Walks the sections in the order they are shown, which differs from the logical order once
    // sections are moved. The item still reports the logical number, the one that matches the
    // model's column or row.
    for (int visual = 0; visual < h->count(); ++visual) {
        const int logical = h->logicalIndex(visual);
        if (h->isSectionHidden(logical)) continue;
        const int pos = h->sectionViewportPosition(logical);
        const int size = h->sectionSize(logical);
        const QRect r = h->orientation() == Qt::Horizontal ? QRect(pos, 0, size, vp->height())
                                                           : QRect(0, pos, vp->width(), size);
        // Drops sections scrolled out of view. A partly visible one stays with its full rectangle,
        // which can reach past the viewport.
        if (!r.intersects(vp->rect())) continue;
        const QString text = h->model()->headerData(logical, h->orientation(), Qt::DisplayRole).toString();
        const bool horizontal = h->orientation() == Qt::Horizontal;
        // The -1 also tells the two kinds of header apart: row -1 is a column title, col -1 a row
        // title.
        items.append(cell(vp, r, text, horizontal ? -1 : logical, horizontal ? logical : -1));
    }
}

void viewRow(QAbstractItemView* v, const QModelIndex& first, QJsonArray& items)
{
    const QAbstractItemModel* m = v->model();
    const QWidget* vp = v->viewport();
    for (int c = 0; c < m->columnCount(first.parent()); ++c) {
        // A sibling keeps the parent of first, so the same loop serves flat tables and nested tree
        // rows.
        const QModelIndex idx = first.siblingAtColumn(c);
        const QRect r = v->visualRect(idx);
        // Hidden columns give an empty rectangle, and scrolled-off cells one outside the viewport.
        if (r.isEmpty() || !r.intersects(vp->rect())) continue;
        QJsonObject o = cell(vp, r, m->data(idx, Qt::DisplayRole).toString(), idx.row(), c);
        // An invalid value means the cell has no check box, and then the key is absent. A partly
        // checked cell reports false, since only Qt::Checked compares equal.
        const QVariant check = m->data(idx, Qt::CheckStateRole);
        if (check.isValid()) o.insert(QStringLiteral("checked"), check.toInt() == Qt::Checked);
        if (v->selectionModel() && v->selectionModel()->isSelected(idx)) o.insert(QStringLiteral("selected"), true);
        if (idx == v->currentIndex()) o.insert(QStringLiteral("current"), true);
        const QString title = m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        if (!title.isEmpty()) o.insert(QStringLiteral("title"), title);
        // Must follow the insertion of the header text: insert replaces an existing key, so a data
        // grid's own caption wins over the model's.
        addGridColumn(v, c, o);
        items.append(o);
    }
}

// A data grid drawn as bands: the cells each band draws inside its grid cell.
void bandedRow(TMyDBGrid* g, const TBandLayout& layout, int row, QJsonArray& items)
{
    const QWidget* vp = g->viewport();
    const std::vector<int> bands = layout.ShownBands();
    zk::ds::TClientDataSet* ds = g->DataSet();
    // Grid column i is paired with shown band i, and the loop ends with the shorter of the two,
    // which keeps bands[i] within range.
    for (int i = 0; i < g->ColumnCount() && i < int(bands.size()); ++i) {
        const int column = g->ModelColumn(i);
        if (column < 0) continue;
        const QRect r = g->visualRect(g->model()->index(row, column));
        if (r.isEmpty() || !r.intersects(vp->rect())) continue;
        // The places are laid out for the size of this grid cell and are relative to its corner.
        // With the cell at (100, 40), a place at (5, 2) becomes (105, 42) in the viewport.
        for (const TBandCell& place : layout.Place(bands[size_t(i)], r.width(), r.height())) {
            const TBandColumn& c = layout.Columns[size_t(place.Column)];
            QString text = c.Text;
            // A column with a field name shows the record's value, or nothing when the dataset is
            // closed or lacks the field. Only a column without a field name keeps its fixed text.
            if (!c.FieldName.isEmpty()) {
                zk::ds::TField* f = ds && ds->Active() ? ds->FindField(c.FieldName) : nullptr;
                text = f ? ds->DisplayTextAt(row, *f) : QString();
            }
            // The column reported is the band's number i, not a model column. Several items can
            // share one row and column, and "field" and "title" help to tell them apart.
            QJsonObject o = cell(vp, place.Rect.translated(r.topLeft()), text, row, i);
            o.insert(QStringLiteral("field"), c.FieldName);
            o.insert(QStringLiteral("title"), c.Caption);
            // Only the row is compared, so each cell drawn for the current record is marked,
            // unlike in viewRow, where a single cell is.
            if (g->currentIndex().row() == row) o.insert(QStringLiteral("current"), true);
            items.append(o);
        }
    }
}

void viewItems(QAbstractItemView* v, QJsonArray& items)
{
    // Has to come first, because a QHeaderView is itself a QAbstractItemView and would otherwise
    // be walked as a table of rows.
    if (auto* h = qobject_cast<QHeaderView*>(v)) return headerItems(h, items);
    const QAbstractItemModel* m = v->model();
    if (!m) return;
    // Measured on the viewport, since visualRect answers in the viewport's coordinates.
    const int height = v->viewport()->height();
    if (auto* tree = qobject_cast<QTreeView*>(v)) {
        // Expanded rows only, top to bottom, as they are shown.
        for (QModelIndex i = m->index(0, 0, tree->rootIndex()); i.isValid() && items.size() < kMaxCells;
             i = tree->indexBelow(i)) {
            const QRect r = tree->visualRect(i);
            // Rows come from top to bottom, so the first one below the edge ends the walk, while
            // rows scrolled off above are merely skipped. The cell limit is tested between rows,
            // so the last row is kept whole: 3,995 items and a row of ten give 4,005.
            if (r.top() >= height) break;
            if (r.bottom() >= 0) viewRow(v, i, items);
        }
        return;
    }
    auto* grid = qobject_cast<TMyDBGrid*>(v);
    // For any other view the variant is invalid and converts to nothing, so bandedRow is not
    // reached with a null grid.
    const QVariant bands = grid ? grid->property("BandLayout") : QVariant();
    for (int row = 0; row < m->rowCount(v->rootIndex()) && items.size() < kMaxCells; ++row) {
        const QModelIndex i = m->index(row, 0, v->rootIndex());
        const QRect r = v->visualRect(i);
        // An empty rectangle, as a hidden first column gives, says nothing about the row's
        // position and must not end the scan. The row helpers then test each cell for themselves.
        if (r.top() >= height && !r.isEmpty()) break;
        if (bands.canConvert<TBandLayout>())
            bandedRow(grid, bands.value<TBandLayout>(), row, items);
        else
            viewRow(v, i, items);
    }
}

// The painted grids: the fixed cells and the scrolled ones in view.
void stringGridItems(TStringGrid* g, QJsonArray& items)
{
    const QWidget* vp = g->viewport();
    // A currency grid supplies its text through GetCellText, other string grids through Cells.
    auto* money = dynamic_cast<TCurrencyGrid*>(g);
    const TGridLayout& layout = g->Layout();
    // Lists the fixed indexes, then the scrolled range cut off at the count. With Fixed 1, First
    // 5, LastVisible 8 and Count 8 the result is 0, 5, 6, 7.
    auto shown = [](const TGridAxis& axis) {
        std::vector<int> cells;
        for (int i = 0; i < axis.Fixed(); ++i) cells.push_back(i);
        for (int i = axis.First(); i <= axis.LastVisible() && i < axis.Count(); ++i) cells.push_back(i);
        return cells;
    };
    for (int row : shown(layout.Rows))
        for (int col : shown(layout.Cols)) {
            const QRect r = layout.CellRect(col, row);
            if (r.isEmpty()) continue;
            // The grid's calls take the column first, but cell takes the row first.
            items.append(cell(vp, r, money ? money->GetCellText(col, row) : g->Cells(col, row), row, col));
        }
}

// A chart: one item per bar set, slice or line with the values it draws,
// and the categories of its axes.
void chartItems(QChartView* view, QJsonArray& items)
{
    QChart* chart = view->chart();
    if (!chart) return;
    // Chart items carry the rectangle of the whole view, not of the bar or slice, so they serve
    // for reading values, not for aiming clicks. The kind of item goes under "name".
    auto add = [&](const QString& kind, const QString& text, const QJsonArray& values) {
        QJsonObject o;
        o.insert(QStringLiteral("text"), text);
        o.insert(QStringLiteral("name"), kind);
        o.insert(QStringLiteral("values"), values);
        putRect(o, globalRect(view, view->rect()));
        items.append(o);
    };
    for (QAbstractSeries* series : chart->series()) {
        // A series that is switched off is not drawn, so its values are left out.
        if (!series->isVisible()) continue;
        if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
            for (QBarSet* set : bars->barSets()) {
                QJsonArray values;
                for (int i = 0; i < set->count(); ++i) values.append(set->at(i));
                add(QStringLiteral("bars"), set->label(), values);
            }
        } else if (auto* pie = qobject_cast<QPieSeries*>(series)) {
            for (QPieSlice* slice : pie->slices()) add(QStringLiteral("slice"), slice->label(), QJsonArray{slice->value()});
        } else if (auto* xy = qobject_cast<QXYSeries*>(series)) {
            QJsonArray values;
            // Only the y values are passed on, in the order of the points.
            for (const QPointF& p : xy->points()) values.append(p.y());
            add(QStringLiteral("line"), xy->name(), values);
        }
    }
    for (QAbstractAxis* axis : chart->axes()) {
        // Value i of a bar set belongs to category i, so a reader can pair the two arrays by
        // index.
        if (auto* categories = qobject_cast<QBarCategoryAxis*>(axis))
            add(QStringLiteral("categories"), axis->titleText(), QJsonArray::fromStringList(categories->categories()));
    }
    if (!chart->title().isEmpty()) add(QStringLiteral("title"), chart->title(), {});
}

// A panel grid (the input assistant's choices): one item per panel shown,
// with the NAME of its record.
void panelGridItems(TMyDBCtrlGrid* g, QJsonArray& items)
{
    zk::ds::TClientDataSet* ds = g->DataSource() ? g->DataSource()->DataSet() : nullptr;
    // With no open dataset, or no NAME field, the grid is still described as a widget but gets no
    // items.
    if (!ds || !ds->Active()) return;
    zk::ds::TField* name = ds->FindField(QStringLiteral("NAME"));
    if (!name) return;
    for (int k = 0; k < g->PanelCount(); ++k) {
        // Panels count from the first record in view: with FirstRecord 10, panel 2 shows record
        // 12. The row reported is the panel number, 2.
        QJsonObject o = cell(g, g->GetPanelRect(k), ds->DisplayTextAt(g->FirstRecord() + k, *name), k, 0);
        if (k == g->PanelIndex()) o.insert(QStringLiteral("current"), true);
        items.append(o);
    }
}

void tabItems(QTabBar* bar, QJsonArray& items)
{
    for (int i = 0; i < bar->count(); ++i) {
        // Hidden tabs are skipped but the others keep their own index, so with tab 1 of three
        // hidden the columns are 0 and 2.
        if (!bar->isTabVisible(i)) continue;
        QJsonObject o = cell(bar, bar->tabRect(i), withoutMnemonic(bar->tabText(i)), -1, i);
        if (i == bar->currentIndex()) o.insert(QStringLiteral("current"), true);
        items.append(o);
    }
}

void menuItems(QMenu* menu, QJsonArray& items)
{
    for (QAction* a : menu->actions()) {
        // Disabled entries stay in the list with "enabled" false, because the user sees them too.
        // An open submenu is a window of its own and is described separately.
        if (!a->isVisible() || a->isSeparator()) continue;
        QJsonObject o = cell(menu, menu->actionGeometry(a), withoutMnemonic(a->text()), -1, -1);
        o.insert(QStringLiteral("name"), a->objectName());
        o.insert(QStringLiteral("enabled"), a->isEnabled());
        items.append(o);
    }
}

void menuBarItems(QMenuBar* bar, QJsonArray& items)
{
    for (QAction* a : bar->actions()) {
        if (!a->isVisible() || a->isSeparator()) continue;
        // The geometry is relative to the bar, which is therefore the owner for the mapping to the
        // screen.
        QJsonObject o = cell(bar, bar->actionGeometry(a), withoutMnemonic(a->text()), -1, -1);
        o.insert(QStringLiteral("name"), a->objectName());
        o.insert(QStringLiteral("enabled"), a->isEnabled());
        items.append(o);
    }
}

// Where a user clicks a check box or radio button: on its box or circle (a
// click beside its text does nothing).
std::optional<QPoint> indicatorPoint(QWidget* w)
{
    QStyle::SubElement element;
    if (qobject_cast<QCheckBox*>(w))
        element = QStyle::SE_CheckBoxIndicator;
    else if (qobject_cast<QRadioButton*>(w))
        element = QStyle::SE_RadioButtonIndicator;
    else
        return std::nullopt;
    QStyleOptionButton option;
    // Copies the widget's rectangle, state and layout direction into the option, from which the
    // style works out where the indicator lies.
    option.initFrom(w);
    const QRect r = w->style()->subElementRect(element, &option, w);
    return w->mapToGlobal(r.center());
}

QString pathOf(const QWidget* w)
{
    QStringList names;
    // Follows parents past window borders, so a dialog's path starts with the names of the widgets
    // that own it. Levels without an object name are left out, and prepending puts the outermost
    // name first.
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (!p->objectName().isEmpty()) names.prepend(p->objectName());
    return names.join(u'/');
}

void describe(QWidget* w, QJsonArray& out)
{
    // Ends the whole branch: a child inside a hidden widget is not visible either.
    if (!w->isVisible()) return;
    QJsonObject o;
    o.insert(QStringLiteral("name"), w->objectName());
    o.insert(QStringLiteral("class"), QString::fromLatin1(w->metaObject()->className()));
    o.insert(QStringLiteral("path"), pathOf(w));
    o.insert(QStringLiteral("window"), w->window()->windowTitle());
    // The native window of its top-level widget (an X window id): tells
    // apart windows of one title.
    o.insert(QStringLiteral("wid"), double(w->window()->winId()));
    putRect(o, globalRect(w, w->rect()));
    // The keys exist only for check boxes and radio buttons; for other widgets a reader has just
    // the rectangle to go by.
    if (const auto hit = indicatorPoint(w)) {
        o.insert(QStringLiteral("hx"), hit->x());
        o.insert(QStringLiteral("hy"), hit->y());
    }
    if (w->isWindow()) {
        o.insert(QStringLiteral("top"), true);
        o.insert(QStringLiteral("modal"), w->isModal());
    }
    if (w->hasFocus()) o.insert(QStringLiteral("focus"), true);
    o.insert(QStringLiteral("enabled"), w->isEnabled());
    const QString text = shownText(w);
    if (!text.isEmpty()) o.insert(QStringLiteral("text"), text);
    if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
        o.insert(QStringLiteral("checked"), b->isChecked());
    // For a tool button driven by an action, the action's name and state are reported. Its
    // "checked" replaces the one inserted for the button above.
    if (auto* t = qobject_cast<QToolButton*>(w); t && t->defaultAction()) {
        o.insert(QStringLiteral("action"), t->defaultAction()->objectName());
        if (t->defaultAction()->isCheckable()) o.insert(QStringLiteral("checked"), t->defaultAction()->isChecked());
    }
    // The casts below are separate tests, and a widget that matches none leaves the array empty,
    // so that "items" is omitted.
    QJsonArray items;
    if (auto* v = qobject_cast<QAbstractItemView*>(w)) viewItems(v, items);
    if (auto* g = qobject_cast<TStringGrid*>(w)) stringGridItems(g, items);
    if (auto* bar = qobject_cast<QTabBar*>(w)) tabItems(bar, items);
    if (auto* panels = qobject_cast<TMyDBCtrlGrid*>(w)) panelGridItems(panels, items);
    if (auto* menu = qobject_cast<QMenu*>(w)) menuItems(menu, items);
    if (auto* bar = qobject_cast<QMenuBar*>(w)) menuBarItems(bar, items);
    if (auto* chart = qobject_cast<QChartView*>(w)) chartItems(chart, items);
    if (!items.isEmpty()) o.insert(QStringLiteral("items"), items);
    // The parent is added before its children, so the flat array lists a window ahead of its
    // contents.
    out.append(o);
    for (QObject* child : w->children())
        if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow()) describe(cw, out);
}

QByteArray widgetsAnswer()
{
    QJsonArray widgets;
    // Dialogs and popups appear in this list even when they have a parent. That is why describe
    // passes over child windows, which would otherwise be listed twice.
    for (QWidget* top : QApplication::topLevelWidgets()) describe(top, widgets);
    QJsonObject answer;
    answer.insert(QStringLiteral("widgets"), widgets);
    // The event loop the program runs on (its dispatcher's class).
    if (const QAbstractEventDispatcher* d = QAbstractEventDispatcher::instance())
        answer.insert(QStringLiteral("dispatcher"), QString::fromLatin1(d->metaObject()->className()));
    // This key and the two below are absent when there is no such window, so their presence alone
    // carries meaning.
    if (QWidget* active = QApplication::activeWindow()) answer.insert(QStringLiteral("active"), active->windowTitle());
    if (QWidget* popup = QApplication::activePopupWidget()) answer.insert(QStringLiteral("popup"), popup->objectName());
    if (QWidget* modal = QApplication::activeModalWidget())
        answer.insert(QStringLiteral("modal"), modal->objectName() + u' ' + QString::fromLatin1(modal->metaObject()->className()) + (modal->isVisible() ? QStringLiteral(" visible") : QStringLiteral(" hidden")));
    // Compact output has no line breaks, and those inside texts are escaped, so the added newline
    // marks the end of the answer.
    return QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

void StartWidgetProbe(QCoreApplication& app)
{
    const QString path = qEnvironmentVariable("ZK_WIDGET_PROBE");
    if (path.isEmpty()) return;
    // Owned by the application object, so the server lives as long as the program and needs no
    // other owner.
    auto* server = new QLocalServer(&app);
    // Limits the socket to the user running the program. It takes effect in listen and so has to
    // be set before it.
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left behind by a run that ended abruptly would make listen fail.
    QLocalServer::removeServer(path);
    // A failure costs only the probe: the program carries on after the warning.
    if (!server->listen(path)) {
        qWarning("widget probe: cannot listen at %s", qPrintable(path));
        return;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        // One signal can stand for several waiting clients, so the queue is drained until it
        // returns null.
        while (QLocalSocket* s = server->nextPendingConnection()) {
            // A client's socket belongs to the server, so without this it would stay in memory
            // until the program ends.
            QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            QObject::connect(s, &QLocalSocket::readyRead, s, [s] {
                // Data can arrive in pieces or several lines at once. Only complete lines are
                // answered; a partial one stays buffered until the rest comes. The connection
                // stays open for further requests.
                while (s->canReadLine()) {
                    const QByteArray request = s->readLine().trimmed();
                    s->write(request == "widgets" ? widgetsAnswer() : QByteArray("{\"error\":\"unknown request\"}\n"));
                }
            });
        }
    });
}

}  // namespace zk
