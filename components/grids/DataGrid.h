#pragma once
// The data grid: a table view over the dataset of a data source, with the
// system's look and selection rules.
//
// - Fixed cells (the indicator column on the left, the title row on top)
//   are painted with vertical gradients; the current record's indicator and
//   the current column's title take ActiveFixedColor.
// - The indicator shows the current row (arrow), editing, inserting, and the
//   rows of the multi-selection.
// - Data cells take ActiveSelectedColor (current cell of a focused grid),
//   SelectedColor (current cell otherwise), BookMarkColor (rows of the
//   multi-selection) or the column's colour; the two current cells take
//   their own text colour when one is set.
// - With MultiSelectMode a click selects nothing but clears the selection,
//   Ctrl+click toggles a row, Shift+click and Shift+Up/Down select the range
//   from the old current row to the new one.
// - Column widths from the fields (ColWidthAutoSet), pick lists for Boolean
//   columns (ListAutoSet), and DrawOK to leave repeated values undrawn.
//
// - SetFrozenColumns keeps the first columns in place when the grid
//   scrolls sideways: they scroll up and down with the rows, the other
//   columns pass under them, and their titles stay above them.
//
// Columns: by default one per visible field, in field order, rebuilt when
// the dataset's fields change (a column keeps its settings while its field
// stays). Adding a column by hand makes the list the caller's own: then only
// the columns added are shown, in their order.
//
// The current row of the grid is the dataset's current record: moving in the
// grid moves the dataset (posting the record being edited first; a refused
// post is shown and the grid stays), and a move of the dataset moves the
// grid. Edits in cells leave the dataset in edit state until the row is left
// or the record posted (the model's AutoPost is off). Colours are TColor
// values (0x00BBGGRR). Main thread only.
#include "ColorUtils.h"
#include "DataSetModel.h"
#include "DataSource.h"
#include "GridTypes.h"

#include <QFont>

#include <algorithm>
#include <QPixmap>
#include <QPointer>
#include <QTableView>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class TMyDBGrid;

enum TDBGridOption : unsigned {
    dgEditing = 1u << 0,
    dgTitles = 1u << 1,
    dgIndicator = 1u << 2,
    dgColumnResize = 1u << 3,
    dgColLines = 1u << 4,
    dgRowLines = 1u << 5,
    dgTabs = 1u << 6,
    dgRowSelect = 1u << 7,
    dgAlwaysShowSelection = 1u << 8,
    dgConfirmDelete = 1u << 9,
    dgCancelOnExit = 1u << 10,
    dgMultiSelect = 1u << 11,
};
using TDBGridOptions = unsigned;
inline constexpr TDBGridOptions DefaultDBGridOptions = dgEditing | dgTitles | dgIndicator | dgColumnResize |
                                                       dgColLines | dgRowLines | dgTabs | dgConfirmDelete |
                                                       dgCancelOnExit;

// The input method a column asks for.
enum class TImeMode { imDisable, imClose, imOpen, imDontCare, imSAlpha, imAlpha, imHira, imSKata, imKata };

// ---------------------------------------------------------------- rules

// The indicator images, in list order.
enum TIndicatorImage { iiArrow = 0, iiEdit = 1, iiInsert = 2, iiMultiDot = 3, iiMultiArrow = 4 };
// "MYDBGARROW", "MYDBEDIT", "MYDBINSERT", "MYDBMULTIDOT", "MYDBMULTIARROW".
const QStringList& IndicatorImageNames();
// The five images, all of one size, made once per process.
const std::vector<QPixmap>& IndicatorImages();
// The image of a row's indicator cell; -1 for none. Only the current row and
// the rows of the multi-selection have one: in browse state a selected row
// shows the dot (the arrow with a dot when it is also the current one), the
// current row the arrow; in edit state the edit mark, in insert state the
// insert mark, in other states the arrow.
int IndicatorImageFor(zk::ds::TDataSetState state, bool currentRow, bool multiSelected);

// A header cell by the mouse: under it (hot) or pressed on it.
enum class THeaderCellState { Normal, Hot, Pressed };

// How a data cell is coloured.
enum class TCellColoring { Column, ActiveSelected, Selected, BookMark };
// A selected cell (the current cell, or the current row with row selection)
// is highlighted when the grid has the focus or always shows its selection;
// a highlighted cell takes ActiveSelected in a focused grid and Selected
// otherwise; else a row of the multi-selection takes BookMark.
TCellColoring DataCellColoring(bool cellSelected, bool gridFocused, bool alwaysShowSelection, bool multiSelected);

// The pick list ListAutoSet gives a Boolean field with these display values
// ("true text;false text"): the text before the first ";" and the text after
// it, each when not empty and not ";". Empty and ";" give none.
QStringList BooleanPickList(const QString& displayValues);

// Whether entering a column opens the input method editor: only a column
// that leaves it to the field (imDontCare) over a string field does.
bool ImeOpensFor(TImeMode mode, const zk::ds::TField* field);

// The rows of a multi-selection, as display rows of the grid's model. They
// follow rows that are inserted, removed or moved, so they keep naming the
// same records.
class TRowSelection {
public:
    bool Contains(int row) const { return m_rows.count(row) != 0; }
    int Count() const { return int(m_rows.size()); }
    bool IsEmpty() const { return m_rows.empty(); }
    std::vector<int> Rows() const { return {m_rows.begin(), m_rows.end()}; }
    void Clear() { m_rows.clear(); }
    void Select(int row, bool on);
    void Toggle(int row) { Select(row, !Contains(row)); }
    // Every row from a to b, either way round, inclusive.
    void SelectRange(int a, int b);
    // `count` rows appeared at `first`.
    void RowsInserted(int first, int count);
    // The rows first .. last went.
    void RowsRemoved(int first, int last);
    // The row at `from` is now at `to` (the rows between shift by one).
    void RowMoved(int from, int to);
    bool operator==(const TRowSelection&) const = default;

private:
    std::set<int> m_rows;
};

// ---------------------------------------------------------------- columns

// One column of a data grid. Settings left unset follow the grid or field:
// caption = field's display label; title font = grid's title font, title
// colour = grid's FixedColor; colour = grid's Color; font = grid's font;
// alignment = right for numbers, else left.
class TDBGridColumn {
public:
    const QString& FieldName() const { return m_fieldName; }
    // The dataset's field of that name, or nullptr.
    zk::ds::TField* Field() const;
    TMyDBGrid& Grid() const { return *m_grid; }

    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // In pixels; the grid's default until set.
    int Width() const;
    void SetWidth(int width);

    QString TitleCaption() const;  // what the title shows
    void SetTitleCaption(const QString& caption);
    Qt::Alignment TitleAlignment() const { return m_titleAlignment; }
    void SetTitleAlignment(Qt::Alignment alignment);
    QFont TitleFont() const;
    void SetTitleFont(const QFont& font);
    TColor TitleColor() const;
    void SetTitleColor(TColor color);
    TColor TitleFontColor() const { return m_titleFontColor; }
    void SetTitleFontColor(TColor color);

    TColor Color() const;
    void SetColor(TColor color);
    QFont Font() const;
    void SetFont(const QFont& font);
    TColor FontColor() const { return m_fontColor; }
    void SetFontColor(TColor color);
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment alignment);

    const QStringList& PickList() const { return m_pickList; }
    void SetPickList(const QStringList& list) { m_pickList = list; }
    TImeMode ImeMode() const { return m_imeMode; }
    void SetImeMode(TImeMode mode) { m_imeMode = mode; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    // An editor of another delegate (the shared amount or date editors): it
    // makes, loads and reads the cell's editor; the grid still paints the cell.
    // Not owned. Null: the grid's own text or pick-list editor.
    QAbstractItemDelegate* EditorDelegate() const { return m_editorDelegate; }
    void SetEditorDelegate(QAbstractItemDelegate* delegate) { m_editorDelegate = delegate; }
    // A combo editor even with an empty pick list (filled by OnEditorCreated's
    // receiver): DropDownRows rows, no drop-down button unless asked; a
    // sizeable drop-down has a size grip and keeps the size the user gave it
    // while the editor lives.
    bool ComboEditor() const { return m_comboEditor; }
    void SetComboEditor(bool on, int dropDownRows = 20, bool button = false, bool sizeable = false)
    {
        m_comboEditor = on;
        m_dropDownRows = dropDownRows;
        m_dropDownButton = button;
        m_dropDownSizeable = sizeable;
    }
    int DropDownRows() const { return m_dropDownRows; }
    bool DropDownButton() const { return m_dropDownButton; }
    bool DropDownSizeable() const { return m_dropDownSizeable; }
    // Free for the grid's owner (the list entry the column shows).
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

private:
    friend class TMyDBGrid;
    TDBGridColumn(TMyDBGrid& grid, QString fieldName) : m_grid(&grid), m_fieldName(std::move(fieldName)) {}
    void changed(bool layout);

    TMyDBGrid* m_grid;
    QString m_fieldName;
    bool m_visible = true;
    int m_width = -1;
    QString m_titleCaption;
    Qt::Alignment m_titleAlignment = Qt::AlignLeft;
    std::optional<QFont> m_titleFont;
    std::optional<TColor> m_titleColor;
    TColor m_titleFontColor = clBtnText;
    std::optional<TColor> m_color;
    std::optional<QFont> m_font;
    TColor m_fontColor = clWindowText;
    std::optional<Qt::Alignment> m_alignment;
    QStringList m_pickList;
    TImeMode m_imeMode = TImeMode::imDontCare;
    bool m_readOnly = false;
    QAbstractItemDelegate* m_editorDelegate = nullptr;
    bool m_comboEditor = false;
    int m_dropDownRows = 20;
    bool m_dropDownButton = true;
    bool m_dropDownSizeable = false;
    int m_tag = -1;
};

// ---------------------------------------------------------------- the grid

class TMyDBGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::edit;
    explicit TMyDBGrid(QWidget* parent = nullptr);
    ~TMyDBGrid() override;

    TDataSource* DataSource() const { return m_link.DataSource(); }
    void SetDataSource(TDataSource* source);
    zk::ds::TClientDataSet* DataSet() const { return m_link.DataSet(); }
    zk::ds::TDataSetModel& Model() const { return *m_model; }

    TDBGridOptions Options() const { return m_options; }
    void SetOptions(TDBGridOptions options);

    // ---- columns
    int ColumnCount() const { return int(m_columns.size()); }
    TDBGridColumn& Columns(int index) const { return *m_columns.at(size_t(index)); }
    TDBGridColumn* ColumnOfField(const QString& fieldName) const;
    // Adds a column for a field (by name). The first one added replaces the
    // default columns: the list becomes the caller's.
    TDBGridColumn& AddColumn(const QString& fieldName);
    // Back to one column per visible field.
    void ClearColumns();
    bool ColumnsCustomized() const { return m_customized; }
    // The column of the current cell (-1 without columns).
    int SelectedIndex() const;
    void SetSelectedIndex(int column);
    zk::ds::TField* SelectedField() const;
    void MoveColumn(int from, int to);
    // The rectangle of a cell in viewport coordinates (empty when hidden).
    QRect CellRect(int column, int row) const;
    // The model column a column shows (-1 for none).
    int ModelColumn(int column) const { return logicalOf(column); }
    // The left edge of a column in the grid's own coordinates, after
    // scrolling (a frozen column does not scroll); -1 when the column is hidden.
    int ColumnX(int column) const;

    // ---- frozen columns
    // The first n columns stay in place when the grid scrolls sideways.
    // They hold only while their shown width leaves room for the others
    // (less than the cells' width); wider, the grid scrolls as a whole.
    int FrozenColumns() const { return m_frozenColumns; }
    void SetFrozenColumns(int n);
    // The width the frozen columns take on screen; 0 when none hold.
    int FrozenWidth() const;
    // Whether a column is one of the frozen columns that hold.
    bool ColumnFrozen(int column) const;

    // ---- the system's settings
    int CurrencyWidth() const { return m_currencyWidth; }
    void SetCurrencyWidth(int chars) { m_currencyWidth = chars; }
    bool ImeAuto() const { return m_imeAuto; }
    void SetImeAuto(bool on) { m_imeAuto = on; }
    // Stored only: nothing is drawn with it.
    TColor HighLightColor() const { return m_highLightColor; }
    void SetHighLightColor(TColor color) { m_highLightColor = color; }
    bool RangeSumMode() const { return m_rangeSumMode; }
    void SetRangeSumMode(bool on) { m_rangeSumMode = on; }
    bool MultiSelectMode() const { return (m_options & dgMultiSelect) != 0; }
    void SetMultiSelectMode(bool on);
    int FixedLuminance() const { return m_fixedLuminance; }
    void SetFixedLuminance(int step);
    TColor Color() const { return m_color; }
    void SetColor(TColor color);
    TColor FixedColor() const { return m_fixedColor; }
    void SetFixedColor(TColor color);
    TColor ActiveFixedColor() const { return m_activeFixedColor; }
    void SetActiveFixedColor(TColor color);
    TColor EditColor() const { return m_editColor; }
    void SetEditColor(TColor color);
    TColor ActiveSelectedColor() const { return m_activeSelectedColor; }
    void SetActiveSelectedColor(TColor color);
    TColor SelectedColor() const { return m_selectedColor; }
    void SetSelectedColor(TColor color);
    // The text of those two cells; none: the column's font colour.
    std::optional<TColor> ActiveSelectedFontColor() const { return m_activeSelectedFontColor; }
    void SetActiveSelectedFontColor(std::optional<TColor> color);
    std::optional<TColor> SelectedFontColor() const { return m_selectedFontColor; }
    void SetSelectedFontColor(std::optional<TColor> color);
    TColor BookMarkColor() const { return m_bookMarkColor; }
    void SetBookMarkColor(TColor color);
    QFont TitleFont() const { return m_titleFont ? *m_titleFont : font(); }
    void SetTitleFont(const QFont& font);
    // Data cells are drawn by DefaultDrawColumnCell before OnDrawColumnCell.
    bool DefaultDrawing() const { return m_defaultDrawing; }
    void SetDefaultDrawing(bool on);

    // ---- geometry
    int IndicatorWidth() const;  // 0 without the indicator column
    int TitleHeight() const;     // 0 without titles
    // Lines of title text the title row is high (a banded header has one per line of its record).
    int TitleLines() const { return m_titleLines; }
    void SetTitleLines(int lines);
    // The column shown leftmost.
    int LeftCol() const;
    void SetLeftCol(int column);
    // The current row counted from the top row on screen, the title row
    // being row 0 when titles are shown.
    int Row() const;
    // Rows that fit on screen whole, at most the rows left below the top one.
    int VisibleRowCount() const;
    // The first and last rows on screen (partly shown included); -1 when none.
    int TopRow() const;
    int BottomRow() const;

    // ---- selection
    const TRowSelection& SelectedRows() const { return m_selection; }
    // The bookmarks of the selected rows, in row order (visits each row;
    // the current record is restored).
    std::vector<zk::ds::TBookmark> SelectedBookmarks();
    // Selects every row on screen in place of the selection.
    void SelectAllRows();
    // Adds the rows first .. last (either way round, clamped to the rows) to the selection.
    void SelectRows(int first, int last);
    // Clears the selection and tells OnSelectionChanged when it held rows.
    void SelectionClear();

    // ---- operations
    // Every column is visible exactly when it has a field.
    void AutoVisibleColumns();
    // Widths from the fields, in each column's font: string fields size ×
    // width of "8" + 4, money fields CurrencyWidth × width of "8" + 4, dates
    // with a display format the format's width + 4; then no column narrower
    // than its caption + 4. Only with an open dataset.
    void ColWidthAutoSet();
    // A column for every field that has none; each column's visibility
    // follows its field. Only with an open dataset.
    void ColumnAutoSet();
    // Pick lists for Boolean columns that have none, from the field's
    // display values. Only with an open dataset.
    void ListAutoSet();
    // While drawing: true when the row drawn is the top row on screen, the
    // current row is row 0, or the field's value differs from the row
    // above's; so a value that repeats the row above can be left undrawn.
    bool DrawOK(const QString& FiledName);
    // The display row being drawn (inside OnDrawColumnCell), else the
    // current row.
    int DrawingRow() const;

    // Writes the column's text in rect with its alignment, 2 pixels from the
    // left (3 from the right) and the top, in the painter's pen colour, on
    // the painter's brush colour; a selected cell's background is a vertical
    // gradient from AdjustLumaColor(brush, fixedLuminance) down to the brush.
    void DefaultDrawColumnCell(QPainter& painter, const QRect& rect, int column, TDBGridColumn& col,
                               TGridDrawState state, int fixedLuminance);

    // The open cell editor, or nullptr.
    QWidget* InplaceEditor() const { return m_editor; }
    // Whether the last column entered asked for the input method.
    bool ImeOpen() const { return m_imeOpen; }

    // ---- events
    // Own drawing of the column titles and of the indicator cells in place
    // of the grid's gradients (a look's header drawing); unset: the grid's own.
    // A title gets its column (-1 for the cell past the last column) and its
    // state; an indicator cell its row and its image (IndicatorImageFor, -1
    // for none).
    std::function<void(QPainter& painter, const QRect& rect, int column, THeaderCellState state)> OnDrawTitle;
    std::function<void(QPainter& painter, const QRect& rect, int row, int image)> OnDrawIndicator;
    // The state of a column's title.
    THeaderCellState TitleState(int column) const;
    // A left press on a column's title (not on its edge, which sizes it),
    // with the keys held. The press changes neither the current record nor
    // the current column: that is for the receiver to decide.
    std::function<void(TMyDBGrid& sender, int column, Qt::KeyboardModifiers modifiers)> OnTitlePress;
    void RepaintHeaders();
    std::function<void(TMyDBGrid& sender)> OnColWidthsChanged;
    // One column's width changed by the user or by SetWidth.
    std::function<void(TMyDBGrid& sender, int column)> OnColumnResized;
    // A cell editor was made for a column (connect to its text changes here).
    std::function<void(TMyDBGrid& sender, int column, QWidget* editor)> OnEditorCreated;
    std::function<void(TMyDBGrid& sender)> OnTopLeftChanged;
    std::function<void(TMyDBGrid& sender, int count)> OnSelectionChanged;
    std::function<void(TMyDBGrid& sender)> OnColEnter;
    std::function<void(TMyDBGrid& sender, TDBGridColumn& column)> OnTitleClick;
    // After the default drawing of a data cell; the painter carries the
    // cell's brush, pen and font.
    std::function<void(TMyDBGrid& sender, QPainter& painter, const QRect& rect, int column, TDBGridColumn& col,
                       TGridDrawState state)>
        OnDrawColumnCell;
    // Draws a title cell's content in place of its caption, on its filled
    // background; the painter carries the title font and colour.
    std::function<void(TMyDBGrid& sender, QPainter& painter, const QRect& rect, int column, TDBGridColumn& col)>
        OnDrawTitleCell;

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // A key (or input-method text) typed on a cell that is not being edited
    // opens its editor with the cell's text selected, so it replaces the
    // text; F2 and a double click open it with the caret at the end.
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // A closed editor is only deleted later: it stops being InplaceEditor()
    // as it closes.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent* event) override;
    void updateEditorGeometries() override;

public:
    // Frozen cells sit where they are drawn, and no other cell is found or
    // placed under them.
    QRect visualRect(const QModelIndex& index) const override;
    QModelIndex indexAt(const QPoint& point) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;

protected:

private:
    friend class TDBGridColumn;
    friend class TDBGridDelegate;
    friend class TDBGridIndicatorHeader;
    friend class TDBGridTitleHeader;

    class Link : public TDataLink {
    public:
        explicit Link(TMyDBGrid& g) : m_grid(g) {}

    protected:
        void ActiveChanged() override { m_grid.linkActiveChanged(); }

    private:
        TMyDBGrid& m_grid;
    };

    void linkActiveChanged();
    bool linkActive() const;
    void rebuildColumns();
    void applyColumns();
    void applyOptions();
    void syncFromDataSet();
    void columnEntered();
    void tellSelectionChanged(int count);
    void repaintAll();
    bool gridFocused() const;
    int logicalOf(int column) const;
    int columnOfLogical(int logical) const;
    int currentRow() const;
    bool logicalFrozen(int logical) const;
    // The columns SetFrozenColumns names that exist, and whether one of them
    // is shown: ColumnFrozen without the width check, for loops that made it.
    int frozenCount() const { return std::min(m_frozenColumns, ColumnCount()); }
    bool frozenShown(int column) const;

    void paintDataCell(QPainter& p, const QRect& rect, const QModelIndex& index);
    void paintIndicatorCell(QPainter& p, const QRect& rect, int row);
    // `shown`: the part of the section's rectangle on screen.
    void paintTitleCell(QPainter& p, const QRect& rect, int logical, const QRect& shown);

    Link m_link{*this};
    std::unique_ptr<zk::ds::TDataSetModel> m_model;
    std::vector<std::unique_ptr<TDBGridColumn>> m_columns;
    std::vector<int> m_logicalOf;  // column -> model column, -1
    std::vector<int> m_columnOf;   // model column -> column, -1
    bool m_customized = false;
    TDBGridOptions m_options = DefaultDBGridOptions;

    int m_currencyWidth = 12;
    bool m_imeAuto = true;
    TColor m_highLightColor = 0xFFFFFF;
    bool m_rangeSumMode = false;
    int m_fixedLuminance = 50;
    TColor m_color = clWindow;
    TColor m_fixedColor = 0xE7B896;
    TColor m_activeFixedColor = 0x76C0FE;
    TColor m_editColor = 0xD3F8FF;
    TColor m_activeSelectedColor = 0xFFF46A;
    TColor m_selectedColor = 0xFFE9BB;
    std::optional<TColor> m_activeSelectedFontColor, m_selectedFontColor;
    TColor m_bookMarkColor = 0xD9F3D6;
    std::optional<QFont> m_titleFont;
    bool m_defaultDrawing = true;
    int m_titleLines = 1;
    int m_frozenColumns = 0;

    TRowSelection m_selection;
    int m_selectedCountAtPress = 0;
    int m_oldSelectedColumn = -1;
    bool m_syncing = false;
    bool m_applying = false;
    bool m_imeOpen = false;
    int m_drawRow = -1;
    QPointer<QWidget> m_editor;
};
