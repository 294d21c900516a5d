/*
 * Shows a client data set in a table view and keeps two positions in step: the data set's current
 * display row and the view's current index. Changes in the data set arrive as model signals and go
 * through syncFromDataSet; moves in the view go through currentChanged to SetCurrentRow, and
 * m_syncing stops one from echoing the other. The grid's ordered column list is mapped to the
 * model's sections by applyColumns, which has to run after a change of order, visibility or
 * fields. The delegate and the two headers hand painting back to the grid. Frozen columns are an
 * overlay painted at unscrolled section positions, so hit testing, cell rectangles and scrolling
 * are overridden to agree with it.
 */
#include "DataGrid.h"

#include "CurrencyCells.h"

#include "DataFormat.h"
#include "Prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPaintEvent>
#include <QPainterPath>
#include <QScrollBar>
#include <QSizeGrip>
#include <QStyledItemDelegate>

#include <algorithm>

using zk::ds::TClientDataSet;
using zk::ds::TDataSetModel;
using zk::ds::TDataSetState;
using zk::ds::TField;
using zk::ds::TFieldType;

// ---------------------------------------------------------------- rules

const QStringList& IndicatorImageNames()
{
    // The length of this list sets how many pixmaps IndicatorImages makes, so a new image needs a
    // name here as well as a case in makeIndicator.
    static const QStringList names{QStringLiteral("MYDBGARROW"), QStringLiteral("MYDBEDIT"),
                                   QStringLiteral("MYDBINSERT"), QStringLiteral("MYDBMULTIDOT"),
                                   QStringLiteral("MYDBMULTIARROW")};
    return names;
}

namespace {

constexpr int IndicatorImageWidth = 10;
constexpr int IndicatorImageHeight = 12;
// The row header's size hint reports this width, so it is also what IndicatorWidth returns while
// that header is switched on.
constexpr int IndicatorColumnWidth = 16;

// Draws one mark on a transparent image. An index without a case below gives a fully transparent
// pixmap rather than an error.
QPixmap makeIndicator(int index)
{
    QImage img(IndicatorImageWidth, IndicatorImageHeight, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ink(0, 0, 0);
    const auto arrow = [&](qreal x) {
        QPainterPath path;
        path.moveTo(x, 2);
        path.lineTo(x + 4.5, 6);
        path.lineTo(x, 10);
        path.closeSubpath();
        p.fillPath(path, ink);
    };
    const auto dot = [&](qreal x) {
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QRectF(x, 4, 4, 4));
    };
    switch (index) {
    case iiArrow: arrow(3); break;
    case iiEdit:  // an I-beam
        p.setRenderHint(QPainter::Antialiasing, false);
        p.fillRect(QRect(4, 2, 2, 8), ink);
        p.fillRect(QRect(2, 1, 6, 1), ink);
        p.fillRect(QRect(2, 10, 6, 1), ink);
        break;
    case iiInsert: {  // an asterisk
        QPen pen(ink, 1.4);
        p.setPen(pen);
        p.drawLine(QPointF(5, 2), QPointF(5, 10));
        p.drawLine(QPointF(1.6, 4), QPointF(8.4, 8));
        p.drawLine(QPointF(1.6, 8), QPointF(8.4, 4));
        break;
    }
    case iiMultiDot: dot(3); break;
    // The dot covers x 0 to 4 and the arrow x 5 to 9.5, so the pair fits side by side in the ten
    // pixels of the image.
    case iiMultiArrow:
        dot(0);
        arrow(5);
        break;
    default: break;
    }
    // The painter must let go of the image before it is converted to a pixmap; its destructor
    // would run too late for that.
    p.end();
    return QPixmap::fromImage(img);
}

void fillVertical(QPainter& p, const QRect& r, TColor from, TColor to)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, ToQColor(from));
    g.setColorAt(1, ToQColor(to));
    p.fillRect(r, g);
}

// Data cells get the lighter line, title and indicator cells the darker one.
constexpr TColor DataLineColor = clSilver;
constexpr TColor FixedLineColor = clGray;

}  // namespace

const std::vector<QPixmap>& IndicatorImages()
{
    // Built at the first call instead of at program start, because a QPixmap needs the application
    // object to exist. Later calls return the same vector.
    static const std::vector<QPixmap> images = [] {
        std::vector<QPixmap> v;
        for (int i = 0; i < IndicatorImageNames().size(); ++i) v.push_back(makeIndicator(i));
        return v;
    }();
    return images;
}

// Returns an index into IndicatorImages, or -1 for a row without a mark. In browse state a marked
// row gives iiMultiArrow when it is also the current one and iiMultiDot when it is not.
int IndicatorImageFor(TDataSetState state, bool currentRow, bool multiSelected)
{
    if (!currentRow && !multiSelected) return -1;
    switch (state) {
    case TDataSetState::dsEdit: return iiEdit;
    case TDataSetState::dsInsert: return iiInsert;
    case TDataSetState::dsBrowse:
        if (multiSelected) return currentRow ? iiMultiArrow : iiMultiDot;
        return iiArrow;
    default: return iiArrow;
    }
}

// The selected cell comes before the row mark. Without focus, and with alwaysShowSelection off, a
// selected cell falls through and takes the colour of its row mark or of its column.
TCellColoring DataCellColoring(bool cellSelected, bool gridFocused, bool alwaysShowSelection, bool multiSelected)
{
    if (cellSelected && (gridFocused || alwaysShowSelection))
        return gridFocused ? TCellColoring::ActiveSelected : TCellColoring::Selected;
    if (multiSelected) return TCellColoring::BookMark;
    return TCellColoring::Column;
}

// Splits at the first semicolon and leaves out empty halves: "Yes;No" gives two entries, "Yes"
// gives one and ";No" gives just "No". The second half keeps further semicolons, so "a;b;c" gives
// "a" and "b;c", and a half that is nothing but ";" is dropped.
QStringList BooleanPickList(const QString& displayValues)
{
    QStringList list;
    if (displayValues.isEmpty() || displayValues == QLatin1String(";")) return list;
    const qsizetype semi = displayValues.indexOf(u';');
    const QString yes = semi < 0 ? displayValues : displayValues.left(semi);
    const QString no = semi < 0 ? QString() : displayValues.mid(semi + 1);
    for (const QString& s : {yes, no})
        if (!s.isEmpty() && s != QLatin1String(";")) list << s;
    return list;
}

// A null field gives false, so a column whose field is not found can be passed without a test.
bool ImeOpensFor(TImeMode mode, const TField* field)
{
    return mode == TImeMode::imDontCare && field && field->DataType() == TFieldType::ftString;
}

// ---------------------------------------------------------------- TRowSelection

void TRowSelection::Select(int row, bool on)
{
    // currentRow gives -1 when there is no open data set; such a row must not get into the set.
    if (row < 0) return;
    if (on) m_rows.insert(row);
    else m_rows.erase(row);
}

// Takes the ends in either order and adds to the rows already there: (5, 2) adds 2, 3, 4 and 5. A
// negative start is cut to 0. The end() hint only speeds up insertion; rows that belong earlier in
// the set still land in the right place.
void TRowSelection::SelectRange(int a, int b)
{
    if (a > b) std::swap(a, b);
    for (int r = std::max(0, a); r <= b; ++r) m_rows.insert(m_rows.end(), r);
}

// Renumbers the marks so that they stay with their records: with rows 2 and 5 marked, two rows
// inserted at 3 leave 2 and 7 marked. The new rows themselves are not marked. Shifting keeps the
// order, so inserting at the end fits.
void TRowSelection::RowsInserted(int first, int count)
{
    if (count <= 0) return;
    std::set<int> next;
    for (int r : m_rows) next.insert(next.end(), r >= first ? r + count : r);
    m_rows.swap(next);
}

// Drops the marks inside first..last, both ends included, and moves later ones up. With rows 1, 4
// and 9 marked, removing 3 to 5 leaves 1 and 6.
void TRowSelection::RowsRemoved(int first, int last)
{
    const int count = last - first + 1;
    if (count <= 0) return;
    std::set<int> next;
    for (int r : m_rows) {
        if (r < first) next.insert(next.end(), r);
        else if (r > last) next.insert(next.end(), r - count);
    }
    m_rows.swap(next);
}

// Here `to` is the place the row has after the move. With rows 2 and 4 marked, moving 2 to 4 puts
// the first mark on 4 and shifts the other to 3. The results can come out of order, so insertion
// uses no hint.
void TRowSelection::RowMoved(int from, int to)
{
    if (from == to) return;
    std::set<int> next;
    for (int r : m_rows) {
        if (r == from) next.insert(to);
        else if (from < to && r > from && r <= to) next.insert(r - 1);
        else if (to < from && r >= to && r < from) next.insert(r + 1);
        else next.insert(r);
    }
    m_rows.swap(next);
}

// ---------------------------------------------------------------- TDBGridColumn

TField* TDBGridColumn::Field() const
{
    // Looked up by name at each call instead of being stored, so a column holds no pointer into a
    // data set that may be closed or replaced. Callers must expect null.
    TClientDataSet* ds = m_grid->DataSet();
    return ds ? ds->FindField(m_fieldName) : nullptr;
}

// Visibility alters the section layout and needs applyColumns; captions, fonts, colours and
// alignments need just a repaint.
void TDBGridColumn::changed(bool layout)
{
    if (layout) m_grid->applyColumns();
    else m_grid->repaintAll();
}

void TDBGridColumn::SetVisible(bool visible)
{
    if (visible == m_visible) return;
    m_visible = visible;
    changed(true);
}

// A negative m_width means that no width was set. The header's present section size then counts,
// or its default size when the column is hidden or has no section.
int TDBGridColumn::Width() const
{
    if (m_width >= 0) return m_width;
    const QHeaderView* h = m_grid->horizontalHeader();
    for (int i = 0; i < m_grid->ColumnCount(); ++i) {
        if (&m_grid->Columns(i) != this) continue;
        const int l = m_grid->logicalOf(i);
        if (l >= 0 && !h->isSectionHidden(l)) return h->sectionSize(l);
    }
    return h->defaultSectionSize();
}

// A shown section is resized at once. For a hidden or unmapped column the width is just stored,
// and applyColumns applies it when the column is shown.
void TDBGridColumn::SetWidth(int width)
{
    width = std::max(0, width);
    m_width = width;
    for (int i = 0; i < m_grid->ColumnCount(); ++i) {
        if (&m_grid->Columns(i) != this) continue;
        const int l = m_grid->logicalOf(i);
        if (l >= 0 && !m_grid->horizontalHeader()->isSectionHidden(l)) {
            // The resize raises sectionResized, whose handler calls OnColWidthsChanged. Returning
            // here keeps the callback at the end from reporting the same change twice.
            m_grid->horizontalHeader()->resizeSection(l, width);
            return;
        }
    }
    if (m_grid->OnColWidthsChanged) m_grid->OnColWidthsChanged(*m_grid);
}

// Falls back from the column's own caption to the field's label and then to the field name, so
// setting an empty caption brings the label back.
QString TDBGridColumn::TitleCaption() const
{
    if (!m_titleCaption.isEmpty()) return m_titleCaption;
    if (const TField* f = Field()) return f->DisplayLabel();
    return m_fieldName;
}

void TDBGridColumn::SetTitleCaption(const QString& caption)
{
    m_titleCaption = caption;
    changed(false);
}

void TDBGridColumn::SetTitleAlignment(Qt::Alignment alignment)
{
    m_titleAlignment = alignment;
    changed(false);
}

// Until SetTitleFont gives the column a font of its own it follows the grid's, and a later change
// there shows here too. TitleColor, Color and Font fall back in the same way.
QFont TDBGridColumn::TitleFont() const
{
    return m_titleFont ? *m_titleFont : m_grid->TitleFont();
}

void TDBGridColumn::SetTitleFont(const QFont& font)
{
    m_titleFont = font;
    changed(false);
}

TColor TDBGridColumn::TitleColor() const
{
    return m_titleColor ? *m_titleColor : m_grid->FixedColor();
}

void TDBGridColumn::SetTitleColor(TColor color)
{
    m_titleColor = color;
    changed(false);
}

void TDBGridColumn::SetTitleFontColor(TColor color)
{
    m_titleFontColor = color;
    changed(false);
}

TColor TDBGridColumn::Color() const
{
    return m_color ? *m_color : m_grid->Color();
}

void TDBGridColumn::SetColor(TColor color)
{
    m_color = color;
    changed(false);
}

QFont TDBGridColumn::Font() const
{
    return m_font ? *m_font : m_grid->font();
}

void TDBGridColumn::SetFont(const QFont& font)
{
    m_font = font;
    changed(false);
}

void TDBGridColumn::SetFontColor(TColor color)
{
    m_fontColor = color;
    changed(false);
}

// Numeric fields go to the right unless an alignment was set, which is also what lets
// DefaultDrawColumnCell test whether a number fits its column.
Qt::Alignment TDBGridColumn::Alignment() const
{
    if (m_alignment) return *m_alignment;
    const TField* f = Field();
    return f && f->IsNumeric() ? Qt::AlignRight : Qt::AlignLeft;
}

void TDBGridColumn::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    changed(false);
}

// ---------------------------------------------------------------- painting helpers

// A combo lays its list out afresh at each opening; this puts back the size
// the user last dragged the list to with its grip.
class TDropDownSizeKeeper : public QObject {
public:
    // The container is the parent and deletes the keeper with itself, so the object needs no other
    // owner and its reference to the container stays good for as long as it is used.
    TDropDownSizeKeeper(QWidget& container, QSizeGrip& grip) : QObject(&container), m_container(container)
    {
        container.installEventFilter(this);
        grip.installEventFilter(this);
    }
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The size stays invalid until the grip is first released, so the first opening keeps the
        // size the combo chose.
        if (o == &m_container && e->type() == QEvent::Show && m_size.isValid()) m_container.resize(m_size);
        else if (o != &m_container && e->type() == QEvent::MouseButtonRelease) m_size = m_container.size();
        return false;
    }

private:
    QWidget& m_container;
    QSize m_size;
};

// The popup frame around the list is the parent of the view. Without that frame or its layout
// there is nowhere to put the grip, and the combo stays as it is.
void MakeDropDownSizeable(QComboBox& combo)
{
    QWidget* container = combo.view()->parentWidget();
    if (!container || !container->layout()) return;
    auto* grip = new QSizeGrip(container);
    grip->setObjectName(QStringLiteral("DropDownSizeGrip"));
    container->layout()->addWidget(grip);
    container->layout()->setAlignment(grip, Qt::AlignRight | Qt::AlignBottom);
    new TDropDownSizeKeeper(*container, *grip);
}

// Connects Qt's editing calls to the grid's columns. A column's own EditorDelegate is asked first
// for making, filling and reading the editor; a column without one gets a combo box or a line edit
// made here.
class TDBGridDelegate : public QStyledItemDelegate {
public:
    explicit TDBGridDelegate(TMyDBGrid* grid) : QStyledItemDelegate(grid), m_grid(grid) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Just the rectangle is taken from the option: the grid works out selection, focus and
        // colours from its own state.
        m_grid->paintDataCell(*painter, option.rect, index);
    }

    // Returning null means that no editor opens; this happens for a section without a column, a
    // read-only column, or a column delegate that makes none. On both paths m_editor is set before
    // OnEditorCreated runs, so a handler that calls back into the grid finds the new editor there.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int c = m_grid->columnOfLogical(index.column());
        if (c < 0) return nullptr;
        TDBGridColumn& col = m_grid->Columns(c);
        if (col.ReadOnly()) return nullptr;
        QWidget* editor;
        if (QAbstractItemDelegate* d = col.EditorDelegate()) {
            // An editor made by the column's delegate keeps its own look: the font, palette and
            // input hints set further down are not applied to it.
            editor = d->createEditor(parent, option, index);
            if (!editor) return nullptr;
            m_grid->m_editor = editor;
            if (m_grid->OnEditorCreated) m_grid->OnEditorCreated(*m_grid, c, editor);
            return editor;
        }
        if (!col.PickList().isEmpty() || col.ComboEditor()) {
            auto* combo = new QComboBox(parent);
            const TField* f = col.Field();
            // A Boolean field accepts just the listed texts; other fields, or a column whose field
            // is not found, also accept typed text.
            combo->setEditable(!f || f->DataType() != TFieldType::ftBoolean);
            combo->addItems(col.PickList());
            if (col.ComboEditor()) {
                combo->setMaxVisibleItems(col.DropDownRows());
                if (!col.DropDownButton())
                    combo->setStyleSheet(QStringLiteral("QComboBox::drop-down{width:0px;border:none;}"));
                if (col.DropDownSizeable()) MakeDropDownSizeable(*combo);
            }
            editor = combo;
        } else {
            auto* edit = new QLineEdit(parent);
            edit->setFrame(false);
            editor = edit;
        }
        editor->setFont(col.Font());
        QPalette pal = editor->palette();
        pal.setColor(QPalette::Base, ToQColor(m_grid->EditColor()));
        editor->setPalette(pal);
        editor->setAutoFillBackground(true);
        // A new editor starts with the hints of the column it is in; columnEntered updates an
        // editor that is already open.
        editor->setInputMethodHints(m_grid->inputMethodHints());
        m_grid->m_editor = editor;
        if (m_grid->OnEditorCreated) m_grid->OnEditorCreated(*m_grid, c, editor);
        return editor;
    }

    // Null means that the editor was built by createEditor itself, so the combo and line edit
    // branches below apply.
    QAbstractItemDelegate* columnDelegate(const QModelIndex& index) const
    {
        const int c = m_grid->columnOfLogical(index.column());
        return c >= 0 ? m_grid->Columns(c).EditorDelegate() : nullptr;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (QAbstractItemDelegate* d = columnDelegate(index)) return d->setEditorData(editor, index);
        const QString text = index.data(Qt::EditRole).toString();
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // findText compares whole texts with case by default, so in an editable combo a value
            // that differs from an entry in case goes in as typed text.
            const int i = combo->findText(text);
            if (i >= 0) combo->setCurrentIndex(i);
            else if (combo->isEditable()) combo->setEditText(text);
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            edit->setText(text);
        }
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        if (QAbstractItemDelegate* d = columnDelegate(index)) return d->setModelData(editor, model, index);
        QString text;
        if (auto* combo = qobject_cast<QComboBox*>(editor)) text = combo->currentText();
        else if (auto* edit = qobject_cast<QLineEdit*>(editor)) text = edit->text();
        else return;
        if (text == index.data(Qt::EditRole).toString()) return;  // nothing typed: no edit state
        model->setData(index, text, Qt::EditRole);
    }

    // The view takes this rectangle from visualRect, so an editor in a frozen column sits where
    // the overlay draws its cell. The editor fills the cell completely, without a style's inset.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect);
    }

private:
    TMyDBGrid* m_grid;
};

// Replaces the row numbers with the marks drawn by paintIndicatorCell; the logical index passed on
// is the display row.
class TDBGridIndicatorHeader : public QHeaderView {
public:
    explicit TDBGridIndicatorHeader(TMyDBGrid* grid) : QHeaderView(Qt::Vertical, grid), m_grid(grid) {}
    QSize sizeHint() const override { return {IndicatorColumnWidth, defaultSectionSize()}; }

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        m_grid->paintIndicatorCell(*painter, rect, logicalIndex);
    }

private:
    TMyDBGrid* m_grid;
};

// Draws the titles through the grid and then repeats the frozen ones over whatever scrolled
// beneath them. Mouse positions over that strip are translated to the section seen there before
// the base class gets them, so clicks and resizing reach the right title. The hot and pressed
// sections it tracks are what TitleState reads.
class TDBGridTitleHeader : public QHeaderView {
public:
    explicit TDBGridTitleHeader(TMyDBGrid* grid) : QHeaderView(Qt::Horizontal, grid), m_grid(grid)
    {
        // Without tracking, moves arrive only while a button is held, and HotSection would not
        // follow the mouse.
        setMouseTracking(true);
    }
    QSize sizeHint() const override
    {
        // With two title lines and a font 14 pixels high this gives 2 * 14 + 6 = 34. A change of
        // font or line count must therefore be followed by a new layout, as SetTitleFont and
        // SetTitleLines do.
        return {length(), m_grid->TitleLines() * QFontMetrics(m_grid->TitleFont()).height() + 6};
    }
    // The logical sections under the mouse and pressed on; -1 for none.
    int HotSection = -1, PressedSection = -1;
    // The keys held at the last press.
    Qt::KeyboardModifiers PressModifiers;

protected:
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override
    {
        m_grid->paintTitleCell(*painter, rect, logicalIndex, shownPart(rect, logicalIndex));
    }
    void paintEvent(QPaintEvent* e) override
    {
        QHeaderView::paintEvent(e);
        // The frozen titles over whatever scrolled beneath them.
        const int frozen = m_grid->FrozenWidth();
        if (frozen <= 0) return;
        QPainter p(viewport());
        // The clip keeps the strip from drawing over the scrolling titles beside it.
        p.setClipRect(QRect(0, 0, frozen, height()));
        for (int c = 0; c < m_grid->frozenCount(); ++c) {
            if (!m_grid->frozenShown(c)) continue;
            const int l = m_grid->ModelColumn(c);
            // sectionPosition ignores the scroll offset, and that is what holds these titles in
            // place.
            paintSection(&p, QRect(sectionPosition(l), 0, sectionSize(l), height()), l);
        }
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        const QPoint at = frozenToReal(e->position().toPoint(), m_pressInFrozen);
        track(logicalIndexAt(at), PressedSection);
        forward(e, at, [this](QMouseEvent* m) { QHeaderView::mouseMoveEvent(m); });
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // Kept until the release, so a drag that began on the frozen titles uses one translation
        // throughout. Changing it when the mouse leaves the strip would make a column resize jump
        // by the scroll offset.
        m_pressInFrozen = e->position().x() < m_grid->FrozenWidth();
        const QPoint at = frozenToReal(e->position().toPoint(), m_pressInFrozen);
        const int s = logicalIndexAt(at);
        track(s, e->button() == Qt::LeftButton ? s : -1);
        // Stored before forwarding: the base class emits sectionPressed during the call, and the
        // grid's handler reads these keys for OnTitlePress.
        PressModifiers = e->modifiers();
        forward(e, at, [this](QMouseEvent* m) { QHeaderView::mousePressEvent(m); });
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        const QPoint at = frozenToReal(e->position().toPoint(), m_pressInFrozen);
        m_pressInFrozen = false;
        track(logicalIndexAt(at), -1);
        forward(e, at, [this](QMouseEvent* m) { QHeaderView::mouseReleaseEvent(m); });
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override
    {
        const QPoint at = frozenToReal(e->position().toPoint(), e->position().x() < m_grid->FrozenWidth());
        forward(e, at, [this](QMouseEvent* m) { QHeaderView::mouseDoubleClickEvent(m); });
    }
    void leaveEvent(QEvent* e) override
    {
        track(-1, -1);
        QHeaderView::leaveEvent(e);
    }

private:
    // The part of a section's rectangle left on screen: a section scrolled
    // partly off the left edge, or partly under the frozen titles, shows only
    // its right end.
    QRect shownPart(const QRect& rect, int logicalIndex) const
    {
        // With 50 frozen pixels, a scrolling section from x 20 to 119 is shown from 50 to 119. A
        // frozen section is measured from 0, since it lies on top.
        const int left = m_grid->logicalFrozen(logicalIndex) ? 0 : m_grid->FrozenWidth();
        QRect shown = rect;
        if (shown.left() < left) shown.setLeft(left);
        // A section that is completely covered gives back its full rectangle, so painting code
        // does not get an empty one.
        return shown.isEmpty() ? rect : shown;
    }
    // A point over the frozen titles names the section drawn there, whose
    // real place lies scrolled away to the left. `frozen`: the point is
    // over them (or a press that began there is still held).
    QPoint frozenToReal(QPoint p, bool frozen) const
    {
        if (!frozen && p.x() >= m_grid->FrozenWidth()) return p;
        if (m_grid->FrozenWidth() <= 0) return p;
        // The base class adds the scroll offset to a position. At offset 200, x 30 over the strip
        // becomes -170, which the header turns back into content position 30, the frozen section
        // drawn there.
        return {p.x() - offset(), p.y()};
    }
    // Calls the base handler with the event itself when nothing was translated, otherwise with a
    // copy at the new point. The copy's accepted flag is carried back, because Qt looks at the
    // original event to decide whether to pass it on.
    template <class F>
    void forward(QMouseEvent* e, QPoint at, F base)
    {
        if (at == e->position().toPoint()) {
            base(e);
            return;
        }
        QMouseEvent moved(e->type(), QPointF(at), e->scenePosition(), e->globalPosition(), e->button(), e->buttons(),
                          e->modifiers(), e->pointingDevice());
        base(&moved);
        e->setAccepted(moved.isAccepted());
    }
    void track(int hot, int pressed)
    {
        if (hot == HotSection && pressed == PressedSection) return;
        HotSection = hot;
        PressedSection = pressed;
        viewport()->update();
    }
    TMyDBGrid* m_grid;
    bool m_pressInFrozen = false;
};

// ---------------------------------------------------------------- TMyDBGrid

TMyDBGrid::TMyDBGrid(QWidget* parent) : QTableView(parent), m_model(std::make_unique<TDataSetModel>())
{
    m_model->SetAutoPost(false);
    // The title header has to be of this class: TitleState and the sectionPressed handler below
    // cast horizontalHeader() to it without a check.
    setHorizontalHeader(new TDBGridTitleHeader(this));
    setVerticalHeader(new TDBGridIndicatorHeader(this));
    setItemDelegate(new TDBGridDelegate(this));
    setModel(m_model.get());
    // Qt's own selection stays unused: marked rows live in m_selection, and the selected cell is
    // the view's current index.
    setSelectionMode(QAbstractItemView::NoSelection);
    setShowGrid(false);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    // scrollTo and SetLeftCol treat the value of the horizontal bar as pixels, which holds only in
    // this mode.
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);

    QHeaderView* vh = verticalHeader();
    // A click on a row's mark moves to that row, as Qt's own row header does
    // (the replaced header is not clickable by itself): a command that acts
    // on the current row then acts on the row the user chose.
    vh->setSectionsClickable(true);
    vh->setSectionResizeMode(QHeaderView::Fixed);
    vh->setMinimumSectionSize(8);
    vh->setDefaultSectionSize(fontMetrics().height() + 4);
    QHeaderView* hh = horizontalHeader();
    hh->setDefaultSectionSize(64);
    // Lets a column be narrowed down to nothing; SetWidth accepts 0 as well.
    hh->setMinimumSectionSize(0);
    hh->setHighlightSections(false);
    hh->setSectionsClickable(true);
    hh->setSectionsMovable(false);

    QPalette pal = palette();
    pal.setColor(QPalette::Base, ToQColor(m_color));
    setPalette(pal);

    TDataSetModel* model = m_model.get();
    // The columns come first because syncFromDataSet picks a section through the maps that
    // rebuildColumns renews. The marks are dropped since their row numbers mean nothing after a
    // reset.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        rebuildColumns();
        if (!m_selection.IsEmpty()) {
            m_selection.Clear();
            tellSelectionChanged(0);
        }
        syncFromDataSet();
    });
    // The marks move along with their records. Their number stays the same, so nobody is told.
    connect(model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        m_selection.RowsInserted(first, last - first + 1);
    });
    // Listeners hear of a removal only when it took marked rows with it.
    connect(model, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex&, int first, int last) {
        const int before = m_selection.Count();
        m_selection.RowsRemoved(first, last);
        if (m_selection.Count() != before) tellSelectionChanged(m_selection.Count());
    });
    connect(model, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int destination) {
                // Qt gives the destination as the row to insert before, counted before the move.
                // Moving row 2 down to row 4 arrives as destination 5 and becomes 4; for a move
                // upwards the number already fits.
                m_selection.RowMoved(start, destination > start ? destination - 1 : destination);
            });
    connect(model, &TDataSetModel::currentRowChanged, this, [this] { syncFromDataSet(); });
    connect(model, &TDataSetModel::stateChanged, this, [this] { syncFromDataSet(); });
    connect(model, &TDataSetModel::errorOccurred, this, [](const QString& message) { zk::showError(message); });
    connect(hh, &QHeaderView::sectionResized, this, [this](int logical, int, int newSize) {
        // applyColumns resizes sections itself, and hiding one reports a size of 0; neither may be
        // stored as a column's width.
        if (m_applying || horizontalHeader()->isSectionHidden(logical)) return;
        const int c = columnOfLogical(logical);
        if (c >= 0) m_columns[size_t(c)]->m_width = newSize;
        if (c >= 0 && OnColumnResized) OnColumnResized(*this, c);
        if (OnColWidthsChanged) OnColWidthsChanged(*this);
    });
    connect(hh, &QHeaderView::sectionClicked, this, [this](int logical) {
        const int c = columnOfLogical(logical);
        if (c >= 0 && OnTitleClick) OnTitleClick(*this, *m_columns[size_t(c)]);
    });
    // A press on a title selects no column here: the table view's own
    // column selection would make the top row on screen the current record.
    disconnect(hh, &QHeaderView::sectionPressed, this, nullptr);
    disconnect(hh, &QHeaderView::sectionEntered, this, nullptr);
    // Has to follow the two disconnects, which drop every connection from those signals to the
    // grid, this one included if it were made earlier.
    connect(hh, &QHeaderView::sectionPressed, this, [this](int logical) {
        const int c = columnOfLogical(logical);
        const auto* title = static_cast<const TDBGridTitleHeader*>(horizontalHeader());
        if (c >= 0 && OnTitlePress) OnTitlePress(*this, c, title->PressModifiers);
    });
    applyOptions();
}

TMyDBGrid::~TMyDBGrid()
{
    // linkActiveChanged uses the model and the headers, so the link is cut while they still exist.
    m_link.SetDataSource(nullptr);
}

void TMyDBGrid::SetDataSource(TDataSource* source)
{
    m_link.SetDataSource(source);
}

void TMyDBGrid::linkActiveChanged()
{
    // The model must get its data set first, since linkActive compares the model's with the
    // link's. Once the link is inactive, m_editor is dropped so that later calls do not reach for
    // it.
    m_model->SetDataSet(m_link.DataSet());
    if (!linkActive()) m_editor = nullptr;
    repaintAll();
}

bool TMyDBGrid::linkActive() const
{
    // Both have to agree: while the link has already changed and the model has not, the grid
    // behaves as if closed. Methods that need rows or a state test this first.
    return m_link.Active() && m_model->DataSet() == m_link.DataSet();
}

// Gives -1 without an open data set, which callers use as their test for having no current record.
int TMyDBGrid::currentRow() const
{
    const TClientDataSet* ds = DataSet();
    return ds && ds->Active() ? ds->CurrentDisplayRow() : -1;
}

void TMyDBGrid::SetOptions(TDBGridOptions options)
{
    if (options == m_options) return;
    m_options = options;
    // Without multi-select the marks have no meaning and no way to be changed, so they are dropped
    // and listeners are told.
    if (!(m_options & dgMultiSelect)) SelectionClear();
    applyOptions();
}

void TMyDBGrid::applyOptions()
{
    horizontalHeader()->setVisible(m_options & dgTitles);
    verticalHeader()->setVisible(m_options & dgIndicator);
    horizontalHeader()->setSectionResizeMode((m_options & dgColumnResize) ? QHeaderView::Interactive
                                                                           : QHeaderView::Fixed);
    setSelectionBehavior((m_options & dgRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    // Row selection wins over editing: with both options set no trigger opens an editor.
    if ((m_options & dgEditing) && !(m_options & dgRowSelect))
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
    else
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(m_options & dgTabs);
    repaintAll();
}

void TMyDBGrid::SetMultiSelectMode(bool on)
{
    SetOptions(on ? (m_options | dgMultiSelect) : (m_options & ~dgMultiSelect));
}

void TMyDBGrid::SetFixedLuminance(int step)
{
    m_fixedLuminance = step;
    repaintAll();
}

void TMyDBGrid::SetColor(TColor color)
{
    m_color = color;
    QPalette pal = palette();
    pal.setColor(QPalette::Base, ToQColor(color));
    setPalette(pal);
    repaintAll();
}

void TMyDBGrid::SetFixedColor(TColor color)
{
    m_fixedColor = color;
    repaintAll();
}

void TMyDBGrid::SetActiveFixedColor(TColor color)
{
    m_activeFixedColor = color;
    repaintAll();
}

void TMyDBGrid::SetEditColor(TColor color)
{
    m_editColor = color;
    // An open editor is recoloured here; later ones read the colour in createEditor. The
    // comparison spares the editor a palette change when it already has that colour.
    if (m_editor) {
        QPalette pal = m_editor->palette();
        if (pal.color(QPalette::Base) != ToQColor(color)) {
            pal.setColor(QPalette::Base, ToQColor(color));
            m_editor->setPalette(pal);
        }
    }
}

void TMyDBGrid::SetActiveSelectedColor(TColor color)
{
    m_activeSelectedColor = color;
    repaintAll();
}

void TMyDBGrid::SetSelectedColor(TColor color)
{
    m_selectedColor = color;
    repaintAll();
}

void TMyDBGrid::SetActiveSelectedFontColor(std::optional<TColor> color)
{
    m_activeSelectedFontColor = color;
    repaintAll();
}

void TMyDBGrid::SetSelectedFontColor(std::optional<TColor> color)
{
    m_selectedFontColor = color;
    repaintAll();
}

void TMyDBGrid::SetBookMarkColor(TColor color)
{
    m_bookMarkColor = color;
    repaintAll();
}

void TMyDBGrid::SetTitleFont(const QFont& font)
{
    m_titleFont = font;
    // The header's height comes from a size hint that depends on this font, so both the header and
    // the view have to lay themselves out again.
    horizontalHeader()->updateGeometry();
    updateGeometries();
    repaintAll();
}

void TMyDBGrid::SetDefaultDrawing(bool on)
{
    m_defaultDrawing = on;
    repaintAll();
}

void TMyDBGrid::repaintAll()
{
    viewport()->update();
    verticalHeader()->viewport()->update();
    horizontalHeader()->viewport()->update();
}

// An open cell editor holds the focus as a descendant of the grid. Counting it keeps the selected
// cell in its active colours during editing.
bool TMyDBGrid::gridFocused() const
{
    if (hasFocus()) return true;
    const QWidget* fw = QApplication::focusWidget();
    return fw && isAncestorOf(fw);
}

// ---------------------------------------------------------------- columns

int TMyDBGrid::logicalOf(int column) const
{
    // Column numbers are places in m_columns, logical ones are columns of the model. This method
    // and its inverse, columnOfLogical, give -1 for a number out of range or without a partner, so
    // a -1 can be passed on without a test.
    return column >= 0 && size_t(column) < m_logicalOf.size() ? m_logicalOf[size_t(column)] : -1;
}

int TMyDBGrid::columnOfLogical(int logical) const
{
    return logical >= 0 && size_t(logical) < m_columnOf.size() ? m_columnOf[size_t(logical)] : -1;
}

TDBGridColumn* TMyDBGrid::ColumnOfField(const QString& fieldName) const
{
    for (const auto& c : m_columns)
        if (c->FieldName().compare(fieldName, Qt::CaseInsensitive) == 0) return c.get();
    return nullptr;
}

// The first call replaces the default columns, which ends references to them. The list holds
// pointers, so the returned reference survives further additions and moves, until its column is
// removed.
TDBGridColumn& TMyDBGrid::AddColumn(const QString& fieldName)
{
    if (!m_customized) {
        m_columns.clear();  // the default columns make way for the caller's
        m_customized = true;
        // The caller's columns keep their titles while the data is closed.
        m_model->SetColumnsWhenClosed(true);
    }
    m_columns.push_back(std::unique_ptr<TDBGridColumn>(new TDBGridColumn(*this, fieldName)));
    TDBGridColumn& col = *m_columns.back();
    applyColumns();
    return col;
}

void TMyDBGrid::ClearColumns()
{
    // Must be cleared before the rebuild, which makes default columns only while this is false.
    m_customized = false;
    m_columns.clear();
    rebuildColumns();
}

// In the default mode the list follows the model's fields in their order. A column whose field is
// still present is moved over with its width, colours and other settings; the rest are destroyed.
// A caller's own list is left alone and just mapped again.
void TMyDBGrid::rebuildColumns()
{
    if (!m_customized) {
        std::vector<std::unique_ptr<TDBGridColumn>> next;
        for (int l = 0; l < m_model->columnCount(); ++l) {
            const QString name = m_model->FieldAt(l)->FieldName();
            // Entries already moved to the new list are null in the old one, hence the test of c.
            auto it = std::find_if(m_columns.begin(), m_columns.end(), [&](const auto& c) {
                return c && c->FieldName().compare(name, Qt::CaseInsensitive) == 0;
            });
            if (it != m_columns.end()) next.push_back(std::move(*it));
            else next.push_back(std::unique_ptr<TDBGridColumn>(new TDBGridColumn(*this, name)));
        }
        m_columns = std::move(next);
    }
    applyColumns();
}

// Rebuilds both maps, then puts order, visibility and widths into the header, and at last makes
// sure that the current cell and the reported column still fit the result.
void TMyDBGrid::applyColumns()
{
    QHeaderView* h = horizontalHeader();
    const int n = m_model->columnCount();
    m_columnOf.assign(size_t(n), -1);
    m_logicalOf.assign(m_columns.size(), -1);
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const int l = m_model->ColumnOfField(m_columns[c]->FieldName());
        // A field belongs to the first column that names it. A second column with the same field
        // stays at -1 and is not shown.
        if (l >= 0 && m_columnOf[size_t(l)] < 0) {
            m_logicalOf[c] = l;
            m_columnOf[size_t(l)] = int(c);
        }
    }
    m_applying = true;
    int visual = 0;
    for (size_t c = 0; c < m_columns.size(); ++c) {
        const int l = m_logicalOf[c];
        if (l < 0) continue;
        // Places are filled from the left, so a move never disturbs those already settled. For
        // model fields A, B, C and columns C, A: C goes from place 2 to 0, A is then at 1 already,
        // and B is left at the end, where the loop below hides it.
        const int v = h->visualIndex(l);
        if (v != visual) h->moveSection(v, visual);
        ++visual;
        const TDBGridColumn& col = *m_columns[c];
        h->setSectionHidden(l, !col.m_visible);
        if (col.m_visible && col.m_width >= 0 && h->sectionSize(l) != col.m_width) h->resizeSection(l, col.m_width);
    }
    for (int l = 0; l < n; ++l)
        if (m_columnOf[size_t(l)] < 0) h->setSectionHidden(l, true);
    m_applying = false;

    // The current cell must stay on a column that is shown.
    const QModelIndex cur = currentIndex();
    if (cur.isValid() && h->isSectionHidden(cur.column())) {
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const int l = m_logicalOf[c];
            if (l >= 0 && !h->isSectionHidden(l)) {
                // Only the column changes here; the flag keeps currentChanged from moving the data
                // set to another record.
                m_syncing = true;
                selectionModel()->setCurrentIndex(m_model->index(cur.row(), l), QItemSelectionModel::NoUpdate);
                m_syncing = false;
                break;
            }
        }
    }
    // Adding, moving or replacing columns can change the number of the selected one while the
    // current cell stays put, so the number is compared here too. If the move above has already
    // reported it, the numbers are equal and nothing is told twice.
    const int selected = SelectedIndex();
    if (selected != m_oldSelectedColumn) {
        m_oldSelectedColumn = selected;
        columnEntered();
    }
    repaintAll();
}

// The result is a place in m_columns. Before there is a current cell, the first shown column with
// a field counts as selected.
int TMyDBGrid::SelectedIndex() const
{
    if (!linkActive()) return -1;  // titles only: no column to be in
    const QModelIndex cur = currentIndex();
    if (cur.isValid()) return columnOfLogical(cur.column());
    for (size_t c = 0; c < m_columns.size(); ++c)
        if (m_logicalOf[c] >= 0 && m_columns[c]->m_visible) return int(c);
    return -1;
}

// Stays on the current record, or takes row 0 when there is none. A hidden or unmapped column, or
// a grid without rows, leaves everything as it was.
void TMyDBGrid::SetSelectedIndex(int column)
{
    const int l = logicalOf(column);
    if (l < 0 || horizontalHeader()->isSectionHidden(l)) return;
    const int row = std::max(0, currentRow());
    if (row >= m_model->rowCount()) return;
    setCurrentIndex(m_model->index(row, l));
}

TField* TMyDBGrid::SelectedField() const
{
    const int c = SelectedIndex();
    return c >= 0 ? m_columns[size_t(c)]->Field() : nullptr;
}

// `to` is the final place, counted after the column is taken out: moving 0 to 2 in A B C D gives B
// C A D. Numbers out of range are ignored.
void TMyDBGrid::MoveColumn(int from, int to)
{
    const int n = ColumnCount();
    if (from < 0 || from >= n || to < 0 || to >= n || from == to) return;
    auto col = std::move(m_columns[size_t(from)]);
    m_columns.erase(m_columns.begin() + from);
    m_columns.insert(m_columns.begin() + to, std::move(col));
    applyColumns();
}

// The result is in the grid's own coordinates, so the viewport's left edge, to the right of the
// row marks, is added. A column that is not shown gives -1.
int TMyDBGrid::ColumnX(int column) const
{
    const int l = logicalOf(column);
    if (l < 0 || horizontalHeader()->isSectionHidden(l)) return -1;
    const QHeaderView* h = horizontalHeader();
    return viewport()->geometry().x() + (logicalFrozen(l) ? h->sectionPosition(l) : h->sectionViewportPosition(l));
}

// ---------------------------------------------------------------- frozen columns

void TMyDBGrid::SetFrozenColumns(int n)
{
    n = std::max(0, n);
    if (n == m_frozenColumns) return;
    m_frozenColumns = n;
    // The cell being edited may have joined or left the frozen ones and be drawn somewhere else
    // now.
    updateEditorGeometries();
    repaintAll();
}

// Sums the shown columns among the first m_frozenColumns: widths 60 and 80 with a hidden one
// between them give 140. Zero means that nothing is frozen at present, which also happens while
// the viewport is no wider than the sum; the painting, hit testing and scrolling code tests for it
// before treating a column as frozen.
int TMyDBGrid::FrozenWidth() const
{
    if (m_frozenColumns <= 0) return 0;
    const QHeaderView* h = horizontalHeader();
    int width = 0;
    const int n = std::min(m_frozenColumns, ColumnCount());
    for (int c = 0; c < n; ++c) {
        const int l = logicalOf(c);
        if (l >= 0 && !h->isSectionHidden(l)) width += h->sectionSize(l);
    }
    // Frozen columns as wide as the cells would leave nothing to scroll to.
    return width < viewport()->width() ? width : 0;
}

// Says only that the column is one of the frozen ones and has a shown section. ColumnFrozen also
// asks whether freezing is in effect at the present width.
bool TMyDBGrid::frozenShown(int column) const
{
    if (column < 0 || column >= frozenCount()) return false;
    const int l = logicalOf(column);
    return l >= 0 && !horizontalHeader()->isSectionHidden(l);
}

bool TMyDBGrid::ColumnFrozen(int column) const { return frozenShown(column) && FrozenWidth() > 0; }

bool TMyDBGrid::logicalFrozen(int logical) const
{
    return ColumnFrozen(columnOfLogical(logical));
}

// Gives the cell's place as drawn with the overlay. With 100 frozen pixels, a scrolling cell from
// x 60 to 159 is reported as 100 to 159, and one wholly covered gives an invalid rectangle, on
// which updateEditorGeometries relies to hide an editor.
QRect TMyDBGrid::visualRect(const QModelIndex& index) const
{
    const QRect r = QTableView::visualRect(index);
    const int frozen = FrozenWidth();
    if (frozen <= 0 || !index.isValid() || r.isEmpty()) return r;
    if (logicalFrozen(index.column())) {
        const QHeaderView* h = horizontalHeader();
        return {h->sectionPosition(index.column()), r.y(), h->sectionSize(index.column()), r.height()};
    }
    // The part that the frozen columns leave uncovered.
    QRect open = r;
    open.setLeft(std::max(r.left(), frozen));
    return open.isEmpty() ? QRect() : open;
}

// Over the frozen strip the base class would answer with the scrolled cell lying underneath, so
// the cell painted there is looked up by unscrolled positions instead.
QModelIndex TMyDBGrid::indexAt(const QPoint& point) const
{
    const int frozen = FrozenWidth();
    if (frozen <= 0 || point.x() >= frozen || point.x() < 0) return QTableView::indexAt(point);
    const int row = rowAt(point.y());
    if (row < 0) return {};
    const QHeaderView* h = horizontalHeader();
    for (int c = 0; c < frozenCount(); ++c) {
        if (!frozenShown(c)) continue;
        const int l = logicalOf(c);
        if (point.x() >= h->sectionPosition(l) && point.x() < h->sectionPosition(l) + h->sectionSize(l))
            return m_model->index(row, l);
    }
    return {};
}

void TMyDBGrid::scrollTo(const QModelIndex& index, ScrollHint hint)
{
    const int frozen = FrozenWidth();
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    // The base class knows nothing of the overlay: it may scroll sideways for a frozen cell, or
    // count a covered cell as visible. Both are corrected below.
    QTableView::scrollTo(index, hint);
    if (frozen <= 0 || !index.isValid()) return;
    if (logicalFrozen(index.column())) {
        bar->setValue(before);  // a frozen cell is in view already: only the rows move
        return;
    }
    // A cell must not stay hidden under the frozen columns.
    const int left = horizontalHeader()->sectionViewportPosition(index.column());
    // With 100 frozen pixels and the cell's left edge at 40, the bar goes back by 60, which brings
    // that edge to 100, right beside the strip.
    if (left < frozen) bar->setValue(bar->value() - (frozen - left));
}

void TMyDBGrid::updateEditorGeometries()
{
    QTableView::updateEditorGeometries();
    // An editor of a cell that slid under the frozen columns is hidden with it.
    if (m_editor && FrozenWidth() > 0 && currentIndex().isValid() && !visualRect(currentIndex()).isValid())
        m_editor->hide();
}

void TMyDBGrid::paintEvent(QPaintEvent* event)
{
    // The ordinary cells are painted first; the frozen ones then cover those that have scrolled
    // beneath them.
    QTableView::paintEvent(event);
    const int frozen = FrozenWidth();
    if (frozen <= 0 || !linkActive()) return;
    QPainter p(viewport());
    const QRect area(0, 0, frozen, viewport()->height());
    p.setClipRegion(event->region() & area);
    // Wipes out the scrolled cells before the frozen ones are drawn. It comes ahead of the test
    // for rows, so the strip is also cleared in an empty grid and below the last row.
    p.fillRect(area, ToQColor(m_color));
    const int rows = m_model->rowCount();
    const int top = rowAt(0);
    if (top < 0) return;
    int bottom = rowAt(viewport()->height() - 1);
    // rowAt gives -1 below the last row, so when the rows do not fill the viewport painting ends
    // at the last one.
    if (bottom < 0) bottom = rows - 1;
    const QHeaderView* h = horizontalHeader();
    for (int c = 0; c < frozenCount(); ++c) {
        if (!frozenShown(c)) continue;
        const int l = logicalOf(c);
        for (int r = top; r <= bottom; ++r)
            paintDataCell(p, QRect(h->sectionPosition(l), rowViewportPosition(r), h->sectionSize(l), rowHeight(r)),
                          m_model->index(r, l));
    }
}

QRect TMyDBGrid::CellRect(int column, int row) const
{
    const int l = logicalOf(column);
    if (l < 0 || row < 0 || row >= m_model->rowCount()) return {};
    return visualRect(m_model->index(row, l));
}

// ---------------------------------------------------------------- geometry

int TMyDBGrid::IndicatorWidth() const
{
    // isHidden tells whether the header was switched off. It stays false for one that is switched
    // on in a grid not yet on screen, where isVisible would be false.
    return verticalHeader()->isHidden() ? 0 : verticalHeader()->sizeHint().width();
}

void TMyDBGrid::SetTitleLines(int lines)
{
    m_titleLines = std::clamp(lines, 1, 3);
    horizontalHeader()->updateGeometry();
    updateGeometries();
    viewport()->update();
}

int TMyDBGrid::TitleHeight() const
{
    return horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
}

// This is the section at the left edge of the scrolled content; with frozen columns in effect it
// can be one lying under them.
int TMyDBGrid::LeftCol() const
{
    return columnOfLogical(columnAt(0));
}

void TMyDBGrid::SetLeftCol(int column)
{
    const int l = logicalOf(column);
    if (l < 0 || horizontalHeader()->isSectionHidden(l)) return;
    // The bar limits the value to its range, so a column near the right end may stop short of the
    // left edge.
    horizontalScrollBar()->setValue(horizontalHeader()->sectionPosition(l));
}

int TMyDBGrid::TopRow() const
{
    return m_model->rowCount() > 0 ? rowAt(0) : -1;
}

int TMyDBGrid::BottomRow() const
{
    const int top = TopRow();
    if (top < 0) return -1;
    const int r = rowAt(viewport()->height() - 1);
    // When the rows do not reach the bottom edge, the last row is the answer. A row that is partly
    // in view there counts too.
    return r >= 0 ? r : m_model->rowCount() - 1;
}

int TMyDBGrid::Row() const
{
    const int offset = (m_options & dgTitles) ? 1 : 0;
    const int cur = currentRow();
    const int top = TopRow();
    if (cur < 0 || top < 0) return offset;
    return cur - top + offset;
}

// Counts whole rows: a viewport of 200 pixels with rows of 18 holds 11, or fewer when fewer are
// left from the top row on. The lower limit of 1 guards the division.
int TMyDBGrid::VisibleRowCount() const
{
    const int top = TopRow();
    if (top < 0) return 0;
    const int rh = std::max(1, verticalHeader()->defaultSectionSize());
    return std::min(viewport()->height() / rh, m_model->rowCount() - top);
}

// ---------------------------------------------------------------- current cell

void TMyDBGrid::syncFromDataSet()
{
    // Done ahead of the early returns, so a change of state or a data set that closes shows even
    // when no cell has to move.
    repaintAll();
    if (!linkActive()) return;
    const int row = currentRow();
    if (row < 0 || row >= m_model->rowCount()) return;
    // Moving to another record keeps the column the user is in. If that section is hidden, or
    // there was no current cell, SelectedIndex supplies one.
    int logical = currentIndex().isValid() ? currentIndex().column() : -1;
    if (logical < 0 || horizontalHeader()->isSectionHidden(logical)) logical = logicalOf(SelectedIndex());
    if (logical < 0) return;
    const QModelIndex idx = m_model->index(row, logical);
    if (currentIndex() != idx) {
        m_syncing = true;
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
        m_syncing = false;
    }
    // Runs even when the index stayed the same, since the current row may have been scrolled out
    // of view.
    scrollTo(idx);
}

// Turns a move made in the view into a move of the data set. Moves made by syncFromDataSet and
// applyColumns come with m_syncing set and stop short of that, though a change of column is
// reported for them as well.
void TMyDBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!m_syncing && current.isValid() && linkActive() && current.row() != currentRow()) {
        if (!m_model->SetCurrentRow(current.row()))
            // The record being edited could not be posted: back to it once
            // the view has finished its move.
            QMetaObject::invokeMethod(this, [this] { syncFromDataSet(); }, Qt::QueuedConnection);
    }
    const int selected = current.isValid() ? columnOfLogical(current.column()) : -1;
    if (selected != m_oldSelectedColumn) {
        m_oldSelectedColumn = selected;
        columnEntered();
    }
    repaintAll();
}

// Called when the number of the selected column changes, not for a move between rows. The titles
// are repainted because paintTitleCell highlights the selected one.
void TMyDBGrid::columnEntered()
{
    if (m_imeAuto) {
        const int c = SelectedIndex();
        const TDBGridColumn* col = c >= 0 ? m_columns[size_t(c)].get() : nullptr;
        m_imeOpen = col && ImeOpensFor(col->ImeMode(), col->Field());
        // Qt cannot switch a user's input method on or off; the hint asks
        // the platform's input method to start in the matching mode.
        setInputMethodHints(m_imeOpen ? Qt::ImhNone : Qt::ImhPreferLatin);
        if (m_editor) m_editor->setInputMethodHints(inputMethodHints());
    }
    horizontalHeader()->viewport()->update();
    if (OnColEnter) OnColEnter(*this);
}

void TMyDBGrid::tellSelectionChanged(int count)
{
    if (OnSelectionChanged) OnSelectionChanged(*this, count);
    repaintAll();
}

// ---------------------------------------------------------------- selection

void TMyDBGrid::SelectAllRows()
{
    // Marks the rows now in view, from TopRow to BottomRow, in place of the earlier marks.
    // SelectRows can reach rows beyond the screen.
    m_selection.Clear();
    const int top = TopRow(), bottom = BottomRow();
    if (linkActive() && top >= 0) m_selection.SelectRange(top, bottom);
    tellSelectionChanged(m_selection.Count());
}

// Adds to the present marks. Both ends are brought into the valid range first, so with ten rows
// (5, 999) marks 5 to 9.
void TMyDBGrid::SelectRows(int first, int last)
{
    if (!linkActive() || m_model->rowCount() == 0) return;
    first = std::clamp(first, 0, m_model->rowCount() - 1);
    last = std::clamp(last, 0, m_model->rowCount() - 1);
    m_selection.SelectRange(first, last);
    tellSelectionChanged(m_selection.Count());
}

void TMyDBGrid::SelectionClear()
{
    if (m_selection.IsEmpty()) return;
    m_selection.Clear();
    tellSelectionChanged(0);
}

// A bookmark can be taken only from the current record, so the data set is walked through the
// marked rows and put back afterwards. The controls are disabled meanwhile, so that the walk does
// not show.
std::vector<zk::ds::TBookmark> TMyDBGrid::SelectedBookmarks()
{
    std::vector<zk::ds::TBookmark> out;
    TClientDataSet* ds = DataSet();
    if (!linkActive() || m_selection.IsEmpty()) return out;
    // Comes before the first bookmark, so that whatever it does to a pending edit is over before
    // positions are read.
    ds->CheckBrowseMode();
    const zk::ds::TBookmark current = ds->GetBookmark();
    ds->DisableControls();
    try {
        for (int row : m_selection.Rows()) {
            ds->GotoDisplayRow(row);
            out.push_back(ds->GetBookmark());
        }
        if (current.isValid() && ds->BookmarkValid(current)) ds->GotoBookmark(current);
    } catch (...) {
        // The disabling must be undone on the failing path as well before the exception goes on,
        // or the controls would stay disabled.
        ds->EnableControls();
        throw;
    }
    ds->EnableControls();
    return out;
}

void TMyDBGrid::mousePressEvent(QMouseEvent* event)
{
    if (!linkActive() || event->button() != Qt::LeftButton) {
        QTableView::mousePressEvent(event);
        return;
    }
    // The release compares against this count, so changes made between press and release are
    // reported once.
    m_selectedCountAtPress = m_selection.Count();
    if (!MultiSelectMode()) {
        QTableView::mousePressEvent(event);
        return;
    }
    const int oldRow = currentRow();
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (!ctrl) m_selection.Clear();  // a plain press starts a new selection
    // The base class moves the current cell, and currentChanged moves the data set with it. That
    // is why the current row is read both before and after this call.
    QTableView::mousePressEvent(event);
    const int newRow = currentRow();
    const QModelIndex hit = indexAt(event->position().toPoint());
    // Toggles only when the press hit a cell and the data set really went to its row; if the move
    // was refused, the row stays unmarked.
    if (ctrl && hit.isValid() && hit.row() == newRow) m_selection.Toggle(newRow);
    // The range runs from the row that was current before the press and replaces the other marks.
    // From row 3, a Shift press on 6 marks 3 to 6; another on 8 then marks 6 to 8.
    if (shift && oldRow >= 0 && newRow >= 0) {
        m_selection.Clear();
        m_selection.SelectRange(oldRow, newRow);
        tellSelectionChanged(m_selection.Count());
        // This change has been reported already; storing the count keeps the release from
        // reporting it again.
        m_selectedCountAtPress = m_selection.Count();
    }
    repaintAll();
}

void TMyDBGrid::mouseReleaseEvent(QMouseEvent* event)
{
    QTableView::mouseReleaseEvent(event);
    if (linkActive() && event->button() == Qt::LeftButton && m_selection.Count() != m_selectedCountAtPress) {
        m_selectedCountAtPress = m_selection.Count();
        tellSelectionChanged(m_selection.Count());
    }
}

void TMyDBGrid::keyPressEvent(QKeyEvent* event)
{
    if (!linkActive() || event->key() == Qt::Key_Shift) {
        QTableView::keyPressEvent(event);
        return;
    }
    TClientDataSet* ds = DataSet();
    // While a cell editor is open Escape belongs to the editor. Otherwise it cancels the changes
    // to the whole record; an EAbort ends that silently, other errors are shown.
    if (event->key() == Qt::Key_Escape && state() != QAbstractItemView::EditingState &&
        (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert)) {
        try {
            ds->Cancel();
        } catch (const zk::ds::EAbort&) {
        } catch (const zk::Exception& e) {
            zk::showError(e.message());
        }
        return;
    }
    const bool upDown = event->key() == Qt::Key_Up || event->key() == Qt::Key_Down;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool multi = MultiSelectMode();
    // Copied only when it can be compared below, so other keys do not pay for copying the set.
    const TRowSelection before = (upDown && multi) ? m_selection : TRowSelection();
    const int oldRow = currentRow();
    if (multi && upDown && !shift) m_selection.Clear();
    QTableView::keyPressEvent(event);
    const int newRow = currentRow();
    bool told = false;
    // Tests whether the row moved, not which key was pressed, so Shift with a page key extends the
    // marks as well. Unlike a Shift press of the mouse, this adds to the marks already there.
    if (multi && shift && oldRow >= 0 && newRow >= 0 && newRow != oldRow) {
        m_selection.SelectRange(oldRow, newRow);
        tellSelectionChanged(m_selection.Count());
        told = true;
    }
    // Covers a plain arrow key that cleared the marks. The flag avoids a second report after the
    // one above.
    if (upDown && multi && !told && m_selection != before) tellSelectionChanged(m_selection.Count());
    repaintAll();
}

void TMyDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Before the base class: a hint to edit the next cell opens a new editor.
    if (editor == m_editor) m_editor = nullptr;
    QTableView::closeEditor(editor, hint);
}

// Handles the case where typing on a cell opens its editor: the old text is selected and the key
// is sent on, so typing 7 on a cell holding 123 leaves 7. Other triggers, keys without text and an
// editor already open go to the base class unchanged.
bool TMyDBGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    auto* key = event && event->type() == QEvent::KeyPress ? static_cast<QKeyEvent*>(event) : nullptr;
    auto* im = event && event->type() == QEvent::InputMethod ? static_cast<QInputMethodEvent*>(event) : nullptr;
    const bool typed = (key && !key->text().isEmpty()) ||
                       (im && (!im->commitString().isEmpty() || !im->preeditString().isEmpty()));
    if (trigger != AnyKeyPressed || !typed || state() == EditingState) return QTableView::edit(index, trigger, event);
    // Opened without the event, so that the base class does not pass the key on before the text
    // has been selected.
    if (!QTableView::edit(index, trigger, nullptr)) return false;
    QWidget* ed = m_editor.data();
    if (!ed || state() != EditingState) return true;
    // The text field may be the editor itself, the field of an editable combo, or a child inside a
    // widget made by a column's delegate. If there is none, the key goes to the editor or its
    // focus proxy.
    QLineEdit* line = qobject_cast<QLineEdit*>(ed);
    if (auto* combo = qobject_cast<QComboBox*>(ed)) line = combo->lineEdit();
    if (!line) line = ed->findChild<QLineEdit*>();
    if (line) line->selectAll();
    // The key, or the text of the input method, goes on in the editor.
    QWidget* to = line ? static_cast<QWidget*>(line) : (ed->focusProxy() ? ed->focusProxy() : ed);
    if (key) {
        QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                       ushort(key->count()));
        QCoreApplication::sendEvent(to, &copy);
    } else {
        QInputMethodEvent copy(im->preeditString(), im->attributes());
        copy.setCommitString(im->commitString(), im->replacementStart(), im->replacementLength());
        QCoreApplication::sendEvent(to, &copy);
    }
    return true;
}

void TMyDBGrid::focusInEvent(QFocusEvent* event)
{
    QTableView::focusInEvent(event);
    // The focus decides between the active and the plain selection colours, and with dgRowSelect
    // that concerns the whole row, not just the current cell.
    repaintAll();
}

void TMyDBGrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    repaintAll();
}

void TMyDBGrid::changeEvent(QEvent* event)
{
    QTableView::changeEvent(event);
    // Cells are painted with clGrayText while the grid is disabled.
    if (event->type() == QEvent::EnabledChange) repaintAll();
}

void TMyDBGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    // A sideways scroll moves the pixels of the frozen columns too: draw anew.
    if (dx != 0 && FrozenWidth() > 0) {
        updateEditorGeometries();  // an editor of a frozen cell stays on it
        viewport()->update();
    }
    // The titles are drawn anew, not moved: a title partly scrolled away has
    // its caption in the part left on screen, a place that moves with the scroll.
    if (dx != 0) horizontalHeader()->viewport()->update();
    if (OnTopLeftChanged) OnTopLeftChanged(*this);
}

// ---------------------------------------------------------------- operations

void TMyDBGrid::AutoVisibleColumns()
{
    // Writes the flags directly and lays out once; SetVisible would run applyColumns for each
    // column it changes.
    for (auto& c : m_columns) c->m_visible = c->Field() != nullptr;
    applyColumns();
}

// Sizes string columns by the field's size: 20 characters with an "8" of 7 pixels give 20 * 7 + 4
// = 144. Currency columns use m_currencyWidth digits and date columns the width of their display
// format. Columns not covered by these rules keep their width, and the caption then widens a
// column that is too narrow for it.
void TMyDBGrid::ColWidthAutoSet()
{
    if (!linkActive()) return;
    for (auto& c : m_columns) {
        const QFontMetrics fm(c->Font());
        const int eight = fm.horizontalAdvance(QLatin1Char('8'));
        if (const TField* f = c->Field()) {
            if (f->DataType() == TFieldType::ftString) c->SetWidth(f->Size() * eight + 4);
            else if (f->DataType() == TFieldType::ftCurrency) c->SetWidth(eight * m_currencyWidth + 4);
            else if (f->DataType() == TFieldType::ftDate && !f->DisplayFormat().isEmpty())
                c->SetWidth(fm.horizontalAdvance(f->DisplayFormat()) + 4);
        }
        const int caption = fm.horizontalAdvance(c->TitleCaption());
        if (c->Width() < caption) c->SetWidth(caption + 4);
    }
}

// Adds a column for each field that has none yet and keeps the existing ones with their settings.
// Setting m_customized keeps a later model reset from rebuilding the list. Visibility follows the
// field; a column without a field keeps its own.
void TMyDBGrid::ColumnAutoSet()
{
    TClientDataSet* ds = DataSet();
    if (!linkActive()) return;
    m_customized = true;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const QString& name = ds->Fields(i).FieldName();
        if (!ColumnOfField(name)) m_columns.push_back(std::unique_ptr<TDBGridColumn>(new TDBGridColumn(*this, name)));
    }
    for (auto& c : m_columns)
        if (const TField* f = c->Field()) c->m_visible = f->Visible();
    applyColumns();
}

void TMyDBGrid::ListAutoSet()
{
    if (!linkActive()) return;
    // Columns that already have a pick list keep it, so a caller's own list is not overwritten.
    for (auto& c : m_columns) {
        const TField* f = c->Field();
        if (f && f->DataType() == TFieldType::ftBoolean && c->PickList().isEmpty())
            c->SetPickList(BooleanPickList(f->DisplayValues()));
    }
}

int TMyDBGrid::DrawingRow() const
{
    // While paintDataCell is at work this is the row being painted; outside of painting it is the
    // current record. Draw handlers need it because painting does not move the data set.
    return m_drawRow >= 0 ? m_drawRow : currentRow();
}

// Tells whether the field's value differs from that of the row above, so a handler can leave out
// repeats: for the values A, A, B from the top of the view it gives true, false, true. The top row
// on screen gives true, so a run of equal values still shows once after scrolling.
bool TMyDBGrid::DrawOK(const QString& FiledName)
{
    TClientDataSet* ds = DataSet();
    if (!linkActive()) return true;
    const int row = DrawingRow();
    if (row <= TopRow() || Row() == 0) return true;
    const TField& f = ds->FieldByName(FiledName);
    return !zk::ds::SameValue(ds->DisplayValue(row, f), ds->DisplayValue(row - 1, f));
}

// ---------------------------------------------------------------- painting

namespace {
bool isNumberType(TFieldType t)
{
    return t == TFieldType::ftSmallint || t == TFieldType::ftInteger || t == TFieldType::ftLargeint ||
           t == TFieldType::ftFloat || t == TFieldType::ftCurrency;
}
}  // namespace

// Takes its colours and font from the painter: the brush is the background, the pen the text. A
// draw handler can therefore change these and call it again. A selected cell is shaded from the
// adjusted colour at the top to the brush colour at the bottom.
void TMyDBGrid::DefaultDrawColumnCell(QPainter& p, const QRect& rect, int column, TDBGridColumn& col,
                                      TGridDrawState state, int fixedLuminance)
{
    Q_UNUSED(column);
    const TColor brush = FromQColor(p.brush().color());
    if (state & gdSelected) fillVertical(p, rect, AdjustLumaColor(brush, fixedLuminance), brush);
    else p.fillRect(rect, p.brush().color());

    QString text;
    TClientDataSet* ds = DataSet();
    TField* f = col.Field();
    const int row = DrawingRow();
    if (f && ds && ds->Active() && row >= 0) {
        try {
            text = ds->DisplayTextAt(row, *f);
        } catch (const zk::Exception&) {
            // A text handler that fails leaves the cell empty, not the grid broken.
        }
    }
    if (text.isEmpty()) return;
    Qt::Alignment align = col.Alignment() & Qt::AlignHorizontal_Mask;
    // In a right-to-left layout the two sides change places; centred text stays centred.
    if (isRightToLeft() && !(align & Qt::AlignHCenter))
        align = (align & Qt::AlignRight) ? Qt::AlignLeft : Qt::AlignRight;
    QRect tr;
    if (align & Qt::AlignRight) tr = QRect(rect.x(), rect.y() + 2, rect.width() - 3, rect.height() - 2);
    else if (align & Qt::AlignHCenter) tr = QRect(rect.x(), rect.y() + 2, rect.width(), rect.height() - 2);
    else tr = QRect(rect.x() + 2, rect.y() + 2, rect.width() - 2, rect.height() - 2);
    // A number wider than its column shows the mark, not its last digits.
    if (f && (align & Qt::AlignRight) && isNumberType(f->DataType()))
        text = FitNumberText(text, p.fontMetrics(), tr.width());
    p.drawText(tr, int(align) | Qt::AlignTop | Qt::TextSingleLine, text);
}

void TMyDBGrid::paintDataCell(QPainter& p, const QRect& rect, const QModelIndex& index)
{
    const int c = columnOfLogical(index.column());
    if (c < 0) return;
    QRect r = rect;
    // The line takes the last pixel column of the cell itself: a cell from x 0 to 63 has its line
    // at 63 and is left with 0 to 62 for its content. Row lines do the same with the bottom pixel
    // row.
    if (m_options & dgColLines) {
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), ToQColor(DataLineColor));
        r.setRight(r.right() - 1);
    }
    if (m_options & dgRowLines) {
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ToQColor(DataLineColor));
        r.setBottom(r.bottom() - 1);
    }
    if (!linkActive()) {
        p.fillRect(r, ToQColor(m_color));
        return;
    }
    TDBGridColumn& col = *m_columns[size_t(c)];
    const int row = index.row();
    const int cur = currentRow();
    const QModelIndex curIndex = currentIndex();
    // With dgRowSelect each cell of the current row counts as selected, otherwise just the one in
    // the current column.
    const bool selected =
        row == cur && ((m_options & dgRowSelect) || (curIndex.isValid() && curIndex.column() == index.column()));
    const bool focused = gridFocused();
    TGridDrawState state;
    if (selected) state |= gdSelected;
    if (selected && focused) state |= gdFocused;
    const bool multi = MultiSelectMode() && m_selection.Contains(row);
    TColor brush = col.Color();
    TColor text = col.FontColor();
    switch (DataCellColoring(selected, focused, m_options & dgAlwaysShowSelection, multi)) {
    case TCellColoring::ActiveSelected:
        brush = m_activeSelectedColor;
        // Without a selection font colour of its own the cell keeps the column's. Marked rows keep
        // the column's text colour too and change only their background.
        text = m_activeSelectedFontColor.value_or(text);
        break;
    case TCellColoring::Selected:
        brush = m_selectedColor;
        text = m_selectedFontColor.value_or(text);
        break;
    case TCellColoring::BookMark: brush = m_bookMarkColor; break;
    case TCellColoring::Column: break;
    }
    // The matching restore below keeps the pens, brushes or clips of a draw handler from reaching
    // the next cell.
    p.save();
    p.setBrush(ToQColor(brush));
    p.setPen(ToQColor(isEnabled() ? text : clGrayText));
    p.setFont(col.Font());
    // DrawingRow reads this during the two calls below; it goes back to -1 afterwards, also when a
    // zk::Exception was caught.
    m_drawRow = row;
    try {
        // The handler runs second and so paints over the default drawing; with default drawing
        // off, it has the cell to itself.
        if (m_defaultDrawing) DefaultDrawColumnCell(p, r, c, col, state, m_fixedLuminance);
        if (OnDrawColumnCell) OnDrawColumnCell(*this, p, r, c, col, state);
    } catch (const zk::Exception& e) {
        // Nothing may leave a paint event; a failing handler costs its cell only.
        qWarning().noquote() << "data grid: drawing a cell failed:" << e.message();
    }
    m_drawRow = -1;
    p.restore();
}

THeaderCellState TMyDBGrid::TitleState(int column) const
{
    const auto* h = static_cast<const TDBGridTitleHeader*>(horizontalHeader());
    const int logical = logicalOf(column);
    if (logical < 0) return THeaderCellState::Normal;
    // Pressed is tested first, because the pressed section is usually the one under the mouse as
    // well.
    if (h->PressedSection == logical) return THeaderCellState::Pressed;
    if (h->HotSection == logical) return THeaderCellState::Hot;
    return THeaderCellState::Normal;
}

void TMyDBGrid::RepaintHeaders()
{
    horizontalHeader()->viewport()->update();
    verticalHeader()->viewport()->update();
}

void TMyDBGrid::paintIndicatorCell(QPainter& p, const QRect& rect, int row)
{
    const bool active = linkActive();
    // A handler takes over the whole cell, background and lines included. It gets the number of
    // the mark that would be drawn here, or -1 for none.
    if (OnDrawIndicator) {
        const bool multi = active && MultiSelectMode() && m_selection.Contains(row);
        OnDrawIndicator(p, rect, row, active ? IndicatorImageFor(DataSet()->State(), row == currentRow(), multi) : -1);
        return;
    }
    const bool current = active && row == currentRow();
    const TColor base = current ? m_activeFixedColor : m_fixedColor;
    QRect r = rect;
    if (m_options & dgColLines) {
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), ToQColor(FixedLineColor));
        r.setRight(r.right() - 1);
    }
    if (m_options & dgRowLines) {
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ToQColor(FixedLineColor));
        r.setBottom(r.bottom() - 1);
    }
    fillVertical(p, r, AdjustLumaColor(base, m_fixedLuminance), base);
    if (!active) return;
    const bool multi = MultiSelectMode() && m_selection.Contains(row);
    const int image = IndicatorImageFor(DataSet()->State(), current, multi);
    if (image < 0) return;
    const QPixmap& pm = IndicatorImages()[size_t(image)];
    // Places the mark at the right end. In a cell 16 pixels wide, a pixmap of 10 starts at 16 - 10
    // - 2 = 4 with column lines and at 3 without.
    int x = rect.x() + rect.width() - pm.width() - ((m_options & dgColLines) ? 2 : 3);
    if (isRightToLeft()) ++x;
    int y = rect.y() + (rect.height() - pm.height()) / 2;
    if (m_options & dgRowLines) ++y;
    p.drawPixmap(x, y, pm);
}

// Draws a title in one of three ways: OnDrawTitle replaces everything, OnDrawTitleCell draws over
// the finished background and lines, and without either the caption is drawn here. A section
// without a column is passed to OnDrawTitle with column -1 and otherwise gets a plain background.
void TMyDBGrid::paintTitleCell(QPainter& p, const QRect& rect, int logical, const QRect& shown)
{
    const int c = columnOfLogical(logical);
    // A title drawn as one caption is drawn in the part of its section left
    // on screen, so a column scrolled partly away keeps its caption in view.
    if (OnDrawTitle) {
        OnDrawTitle(p, shown, c, c < 0 ? THeaderCellState::Normal : TitleState(c));
        return;
    }
    QRect r = shown;
    if (m_options & dgColLines) {
        p.fillRect(QRect(r.right(), r.top(), 1, r.height()), ToQColor(FixedLineColor));
        r.setRight(r.right() - 1);
    }
    if (m_options & dgRowLines) {
        p.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), ToQColor(FixedLineColor));
        r.setBottom(r.bottom() - 1);
    }
    if (c < 0) {
        fillVertical(p, r, AdjustLumaColor(m_fixedColor, m_fixedLuminance), m_fixedColor);
        return;
    }
    TDBGridColumn& col = *m_columns[size_t(c)];
    // With row selection no single column is the selected one, so no title is highlighted.
    const bool selected = !(m_options & dgRowSelect) && linkActive() && c == SelectedIndex();
    const TColor base = selected ? m_activeFixedColor : col.TitleColor();
    fillVertical(p, r, AdjustLumaColor(base, m_fixedLuminance), base);
    if (OnDrawTitleCell) {
        // Its own drawing places what the whole section holds: the whole rectangle.
        r = rect;
        if (m_options & dgColLines) r.setRight(r.right() - 1);
        if (m_options & dgRowLines) r.setBottom(r.bottom() - 1);
        p.save();
        p.setFont(col.TitleFont());
        p.setPen(ToQColor(col.TitleFontColor()));
        OnDrawTitleCell(*this, p, r, c, col);
        p.restore();
        return;
    }
    // A light edge on the left that leaves out the top and bottom pixel. The limit of 0 keeps a
    // title less than two pixels high from giving a negative height.
    p.fillRect(QRect(r.left(), r.top() + 1, 1, std::max(0, r.height() - 2)), ToQColor(clSilver));
    p.setFont(col.TitleFont());
    p.setPen(ToQColor(col.TitleFontColor()));
    Qt::Alignment align = col.TitleAlignment() & Qt::AlignHorizontal_Mask;
    p.drawText(r.adjusted(2, 2, -2, -2), int(align) | Qt::AlignVCenter | Qt::TextSingleLine, col.TitleCaption());
}
