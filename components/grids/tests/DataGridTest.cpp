// The data grid over a dataset: its columns, the widths and pick lists it
// makes, the current row kept with the dataset's, range selection by mouse
// and keys, the colours cells take, DrawOK, and a picture with a navigator.
#include "DataGrid.h"

#include "DBNavigator.h"
#include "DataGridTestData.h"
#include "GridTestSupport.h"
#include "Prompt.h"
#include "TestSupport.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <map>

using namespace zk::ds;

namespace {

TEST(DataGridRules, IndicatorImages)
{
    struct Case {
        TDataSetState state;
        bool current, selected;
        int image;
    };
    const Case cases[] = {
        {TDataSetState::dsBrowse, false, false, -1},
        {TDataSetState::dsBrowse, true, false, iiArrow},
        {TDataSetState::dsBrowse, false, true, iiMultiDot},
        {TDataSetState::dsBrowse, true, true, iiMultiArrow},
        {TDataSetState::dsEdit, true, false, iiEdit},
        {TDataSetState::dsEdit, false, true, iiEdit},
        {TDataSetState::dsInsert, true, false, iiInsert},
        {TDataSetState::dsEdit, false, false, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IndicatorImageFor(c.state, c.current, c.selected), c.image)
            << int(c.state) << c.current << c.selected;
    ASSERT_EQ(IndicatorImages().size(), 5u);
    for (const QPixmap& p : IndicatorImages()) EXPECT_EQ(p.size(), IndicatorImages()[0].size());
}

TEST(DataGridRules, CellColours)
{
    struct Case {
        bool selected, focused, always, multi;
        TCellColoring expected;
    };
    const Case cases[] = {
        {true, true, false, false, TCellColoring::ActiveSelected},
        {true, false, false, false, TCellColoring::Column},  // not shown without the focus
        {true, false, true, false, TCellColoring::Selected},
        {true, true, false, true, TCellColoring::ActiveSelected},
        {false, true, false, true, TCellColoring::BookMark},
        {true, false, false, true, TCellColoring::BookMark},
        {false, true, true, false, TCellColoring::Column},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DataCellColoring(c.selected, c.focused, c.always, c.multi), c.expected)
            << c.selected << c.focused << c.always << c.multi;
}

TEST(DataGridRules, BooleanPickListsAndTheInputMethod)
{
    const std::pair<const char*, QStringList> cases[] = {
        {"済;未", {QStringLiteral("済"), QStringLiteral("未")}},
        {";", {}},
        {"", {}},
        {"Yes;", {QStringLiteral("Yes")}},
        {";No", {QStringLiteral("No")}},
        {"はい", {QStringLiteral("はい")}},
        {"a;;", {QStringLiteral("a")}},  // the false text ";" is left out
    };
    for (const auto& [values, list] : cases) EXPECT_EQ(BooleanPickList(QString::fromUtf8(values)), list) << values;

    TClientDataSet ds;
    TField& text = ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 10);
    TField& money = ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency);
    EXPECT_TRUE(ImeOpensFor(TImeMode::imDontCare, &text));
    EXPECT_FALSE(ImeOpensFor(TImeMode::imClose, &text));
    EXPECT_FALSE(ImeOpensFor(TImeMode::imOpen, &text));
    EXPECT_FALSE(ImeOpensFor(TImeMode::imDontCare, &money));
    EXPECT_FALSE(ImeOpensFor(TImeMode::imDontCare, nullptr));
}

TEST(DataGridRules, ASelectionFollowsRowsThatComeGoAndMove)
{
    TRowSelection s;
    s.SelectRange(7, 5);
    s.Select(10, true);
    EXPECT_EQ(s.Rows(), (std::vector<int>{5, 6, 7, 10}));
    s.RowsInserted(6, 2);
    EXPECT_EQ(s.Rows(), (std::vector<int>{5, 8, 9, 12}));
    s.RowsRemoved(8, 8);
    EXPECT_EQ(s.Rows(), (std::vector<int>{5, 8, 11}));
    s.RowMoved(5, 9);  // 6..9 shift up by one
    EXPECT_EQ(s.Rows(), (std::vector<int>{7, 9, 11}));
    s.RowMoved(11, 0);
    EXPECT_EQ(s.Rows(), (std::vector<int>{0, 8, 10}));
    s.Toggle(8);
    EXPECT_EQ(s.Count(), 2);
}

class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FillJournal(ds, 40);
        source.SetDataSet(&ds);
        grid.SetDataSource(&source);
        grid.resize(520, 260);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    }
    QPoint cell(int column, int row) const { return grid.CellRect(column, row).center(); }
    void click(int row, Qt::KeyboardModifiers mods = {}, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(grid.viewport(), button, mods, cell(2, row));
    }
    void focusGrid()
    {
        grid.activateWindow();
        grid.setFocus();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&grid));
        QCoreApplication::processEvents();
    }
    // The colour of a cell's last pixel row (where a gradient ends), on
    // the side away from its text.
    QColor colourIn(const QImage& img, int column, int row) const
    {
        const QRect r = grid.CellRect(column, row);
        const int x = grid.Columns(column).Alignment() & Qt::AlignRight ? r.left() + 3 : r.right() - 3;
        return img.pixelColor(grid.viewport()->mapTo(&grid, QPoint(x, r.bottom() - 1)));
    }
    // Dark pixels in a row's indicator cell: only its image has any.
    int darkInIndicator(const QImage& img, int row) const
    {
        const QHeaderView* h = grid.verticalHeader();
        const int top = h->geometry().top() + h->sectionViewportPosition(row);
        int dark = 0;
        for (int y = top; y < top + h->sectionSize(row); ++y)
            for (int x = h->geometry().left(); x <= h->geometry().right(); ++x) dark += qGray(img.pixel(x, y)) < 60;
        return dark;
    }

    zk::ScriptedPrompt prompt;
    zk::PromptScope scope{prompt};
    TClientDataSet ds;
    TDataSource source;
    TMyDBGrid grid;
};

TEST_F(GridTest, ColumnsFollowTheFieldsUnlessTheCallerChoosesThem)
{
    ASSERT_EQ(grid.ColumnCount(), 5);
    EXPECT_EQ(grid.Columns(2).TitleCaption(), QStringLiteral("備考"));
    EXPECT_EQ(grid.Columns(3).Alignment(), Qt::AlignRight);
    EXPECT_EQ(grid.Columns(2).Alignment(), Qt::AlignLeft);

    // A hidden field has no default column; the grid's columns are rebuilt.
    grid.Columns(3).SetWidth(90);
    ds.FieldByName(QStringLiteral("HIZUKE")).SetVisible(false);
    ASSERT_EQ(grid.ColumnCount(), 4);
    EXPECT_EQ(grid.Columns(2).FieldName(), QStringLiteral("KINGAKU"));
    EXPECT_EQ(grid.Columns(2).Width(), 90);  // kept while its field stays

    // The caller's own columns: only those, in their order.
    grid.ClearColumns();
    grid.AddColumn(QStringLiteral("KINGAKU")).SetTitleCaption(QStringLiteral("支出"));
    grid.AddColumn(QStringLiteral("DATANO"));
    grid.AddColumn(QStringLiteral("NOSUCH"));
    QHeaderView* h = grid.horizontalHeader();
    const int kingaku = grid.Model().ColumnOfField(QStringLiteral("KINGAKU"));
    const int datano = grid.Model().ColumnOfField(QStringLiteral("DATANO"));
    const int bikou = grid.Model().ColumnOfField(QStringLiteral("BIKOU"));
    EXPECT_EQ(h->visualIndex(kingaku), 0);
    EXPECT_EQ(h->visualIndex(datano), 1);
    EXPECT_TRUE(h->isSectionHidden(bikou));
    EXPECT_EQ(grid.LeftCol(), 0);
    EXPECT_EQ(grid.Columns(0).TitleCaption(), QStringLiteral("支出"));

    grid.AutoVisibleColumns();
    EXPECT_TRUE(grid.Columns(0).Visible());
    EXPECT_FALSE(grid.Columns(2).Visible());  // no such field

    // ColumnAutoSet adds the fields that have no column, visible as their fields.
    grid.ColumnAutoSet();
    EXPECT_EQ(grid.ColumnCount(), 6);
    ASSERT_NE(grid.ColumnOfField(QStringLiteral("HIZUKE")), nullptr);
    EXPECT_FALSE(grid.ColumnOfField(QStringLiteral("HIZUKE"))->Visible());
    EXPECT_TRUE(grid.ColumnOfField(QStringLiteral("BIKOU"))->Visible());

    grid.MoveColumn(1, 0);
    EXPECT_EQ(h->visualIndex(datano), 0);
    EXPECT_EQ(grid.Columns(0).FieldName(), QStringLiteral("DATANO"));
}

TEST_F(GridTest, AutomaticWidthsFromTheFields)
{
    const auto w = [&](const QString& s) { return QFontMetrics(grid.font()).horizontalAdvance(s); };
    const int eight = w(QStringLiteral("8"));
    const int defaultWidth = grid.horizontalHeader()->defaultSectionSize();
    grid.ColumnOfField(QStringLiteral("KAKUTEI"))->SetTitleCaption(QStringLiteral("確定済みかどうかの見出し"));
    int widthChanges = 0;
    grid.OnColWidthsChanged = [&](TMyDBGrid&) { ++widthChanges; };
    grid.ColWidthAutoSet();

    const std::map<QString, int> expected{
        {QStringLiteral("BIKOU"), 10 * eight + 4},                     // string of size 10
        {QStringLiteral("KINGAKU"), 12 * eight + 4},                   // CurrencyWidth characters
        {QStringLiteral("HIZUKE"), w(QStringLiteral("yyyy/mm/dd")) + 4},  // its display format
        {QStringLiteral("DATANO"), defaultWidth},                      // a number keeps its width
        {QStringLiteral("KAKUTEI"), w(QStringLiteral("確定済みかどうかの見出し")) + 4},  // the title is wider
    };
    for (const auto& [field, width] : expected) {
        EXPECT_EQ(grid.ColumnOfField(field)->Width(), width) << field.toStdString();
        EXPECT_EQ(grid.columnWidth(grid.Model().ColumnOfField(field)), width) << field.toStdString();
    }
    EXPECT_GE(widthChanges, 4);

    grid.SetCurrencyWidth(5);
    grid.ColWidthAutoSet();
    EXPECT_EQ(grid.ColumnOfField(QStringLiteral("KINGAKU"))->Width(), 5 * eight + 4);

    // A string field narrower than its title takes the title's width.
    grid.ColumnOfField(QStringLiteral("BIKOU"))->SetTitleCaption(QStringLiteral("とても長い備考の見出しです"));
    grid.ColWidthAutoSet();
    EXPECT_EQ(grid.ColumnOfField(QStringLiteral("BIKOU"))->Width(), w(QStringLiteral("とても長い備考の見出しです")) + 4);
}

TEST_F(GridTest, BooleanColumnsGetPickListsAndTheirEditorIsAList)
{
    grid.ColumnOfField(QStringLiteral("BIKOU"))->SetPickList({QStringLiteral("固定")});
    ds.FieldByName(QStringLiteral("BIKOU")).SetDisplayValues(QStringLiteral("x;y"));  // not Boolean: ignored
    grid.ListAutoSet();
    EXPECT_EQ(grid.ColumnOfField(QStringLiteral("KAKUTEI"))->PickList(),
              (QStringList{QStringLiteral("済"), QStringLiteral("未")}));
    EXPECT_EQ(grid.ColumnOfField(QStringLiteral("BIKOU"))->PickList(), QStringList{QStringLiteral("固定")});
    EXPECT_TRUE(grid.ColumnOfField(QStringLiteral("KINGAKU"))->PickList().isEmpty());

    ds.FieldByName(QStringLiteral("KAKUTEI")).SetDisplayValues(QStringLiteral(";"));
    grid.ColumnOfField(QStringLiteral("KAKUTEI"))->SetPickList({});
    grid.ListAutoSet();
    EXPECT_TRUE(grid.ColumnOfField(QStringLiteral("KAKUTEI"))->PickList().isEmpty());

    // The list is the editor of a Boolean column; its text sets the field.
    ds.FieldByName(QStringLiteral("KAKUTEI")).SetDisplayValues(QStringLiteral("済;未"));
    grid.ColumnOfField(QStringLiteral("KAKUTEI"))->SetPickList({});
    grid.ListAutoSet();
    const int kakutei = grid.Model().ColumnOfField(QStringLiteral("KAKUTEI"));
    const QModelIndex idx = grid.Model().index(1, kakutei);  // row 2: 済
    grid.setCurrentIndex(idx);
    grid.edit(idx);
    auto* combo = qobject_cast<QComboBox*>(grid.InplaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_FALSE(combo->isEditable());
    EXPECT_EQ(combo->currentText(), QStringLiteral("済"));
    EXPECT_EQ(combo->palette().color(QPalette::Base), ToQColor(grid.EditColor()));
    combo->setCurrentIndex(1);
    grid.setCurrentIndex(grid.Model().index(1, 0));  // leaving the cell commits it
    QCoreApplication::processEvents();
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);  // still on the row: not posted yet
    EXPECT_FALSE(ds.FieldByName(QStringLiteral("KAKUTEI")).AsBoolean());
    grid.setCurrentIndex(grid.Model().index(4, 0));  // leaving the row posts
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_EQ(ds.ChangeCount(), 1);
}

TEST_F(GridTest, ComboEditorsOtherDelegatesAndColumnGeometry)
{
    // A combo column opens a combo even without a list: 20 rows, and the
    // receiver of OnEditorCreated sees it first.
    TDBGridColumn& bikou = *grid.ColumnOfField(QStringLiteral("BIKOU"));
    bikou.SetComboEditor(true);
    int createdFor = -1;
    grid.OnEditorCreated = [&](TMyDBGrid&, int column, QWidget* e) {
        createdFor = column;
        if (auto* c = qobject_cast<QComboBox*>(e)) c->addItem(QStringLiteral("候補"));
    };
    const int bikouCol = grid.Model().ColumnOfField(QStringLiteral("BIKOU"));
    QModelIndex idx = grid.Model().index(0, bikouCol);
    grid.setCurrentIndex(idx);
    grid.edit(idx);
    auto* combo = qobject_cast<QComboBox*>(grid.InplaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->isEditable());
    EXPECT_EQ(combo->maxVisibleItems(), 20);
    EXPECT_EQ(combo->count(), 1);
    EXPECT_EQ(grid.ModelColumn(createdFor), bikouCol);
    combo->setEditText(QStringLiteral("新しい備考"));
    grid.setCurrentIndex(grid.Model().index(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BIKOU")).AsString(), QStringLiteral("新しい備考"));
    ds.Cancel();

    // Another delegate makes, loads and reads the editor; the grid still paints.
    struct Upper : QStyledItemDelegate {
        void setModelData(QWidget* e, QAbstractItemModel* m, const QModelIndex& i) const override
        {
            m->setData(i, static_cast<QLineEdit*>(e)->text().toUpper(), Qt::EditRole);
        }
    } upper;
    bikou.SetComboEditor(false);
    bikou.SetEditorDelegate(&upper);
    grid.setCurrentIndex(idx);
    grid.edit(idx);
    auto* line = qobject_cast<QLineEdit*>(grid.InplaceEditor());
    ASSERT_NE(line, nullptr);
    line->setText(QStringLiteral("abc"));
    grid.setCurrentIndex(grid.Model().index(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(ds.FieldByName(QStringLiteral("BIKOU")).AsString(), QStringLiteral("ABC"));
    ds.Cancel();
    bikou.SetEditorDelegate(nullptr);

    // Column edges follow the widths; a width change names its column.
    std::vector<int> resized;
    grid.OnColumnResized = [&](TMyDBGrid&, int c) { resized.push_back(c); };
    EXPECT_EQ(grid.ColumnX(1), grid.ColumnX(0) + grid.Columns(0).Width());
    grid.Columns(0).SetWidth(grid.Columns(0).Width() + 17);
    EXPECT_EQ(resized, std::vector<int>{0});
    EXPECT_EQ(grid.ColumnX(1), grid.ColumnX(0) + grid.Columns(0).Width());
    grid.Columns(1).SetVisible(false);
    EXPECT_EQ(grid.ColumnX(1), -1);
}

TEST_F(GridTest, CurrentRowIsTheDataSetsCurrentRecord)
{
    click(3);
    EXPECT_EQ(ds.RecNo(), 4);
    ds.Next();
    EXPECT_EQ(grid.currentIndex().row(), 4);
    EXPECT_EQ(grid.Row(), 5);  // counted from the top on screen, titles being row 0
    ds.Last();
    EXPECT_EQ(grid.currentIndex().row(), 39);
    EXPECT_GE(grid.BottomRow(), 39);  // scrolled into view
    EXPECT_LE(grid.VisibleRowCount(), 40 - grid.TopRow());

    // A post that is refused keeps the dataset and the grid on its row.
    ds.FieldByName(QStringLiteral("BIKOU")).SetRequired(true);
    ds.First();
    ds.Edit();
    ds.FieldByName(QStringLiteral("BIKOU")).Clear();
    click(2);
    QCoreApplication::processEvents();
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].contains(QStringLiteral("備考")));
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    EXPECT_EQ(ds.RecNo(), 1);
    EXPECT_EQ(grid.currentIndex().row(), 0);

    // Escape outside a cell editor cancels the record's edit.
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
}

TEST_F(GridTest, RangeSelectionWithShiftAndCtrl)
{
    QList<int> told;
    grid.OnSelectionChanged = [&](TMyDBGrid&, int count) { told << count; };
    const auto rows = [&] { return grid.SelectedRows().Rows(); };

    // Without MultiSelectMode modifiers select nothing.
    click(2, Qt::ControlModifier);
    EXPECT_TRUE(grid.SelectedRows().IsEmpty());

    grid.SetMultiSelectMode(true);
    click(4, Qt::ControlModifier);
    EXPECT_EQ(rows(), std::vector<int>{4});
    click(6, Qt::ControlModifier);
    EXPECT_EQ(rows(), (std::vector<int>{4, 6}));
    click(4, Qt::ControlModifier);  // toggled off again
    EXPECT_EQ(rows(), std::vector<int>{6});
    EXPECT_EQ(told, (QList<int>{1, 2, 1}));

    told.clear();
    click(9, Qt::ShiftModifier);  // from the old current row 4 to 9
    EXPECT_EQ(rows(), (std::vector<int>{4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(told, QList<int>{6});  // once, not again on release
    EXPECT_EQ(ds.RecNo(), 10);

    // The right button changes no selection.
    click(1, {}, Qt::RightButton);
    EXPECT_EQ(grid.SelectedRows().Count(), 6);

    // A plain click clears the selection.
    told.clear();
    click(2);
    EXPECT_TRUE(grid.SelectedRows().IsEmpty());
    EXPECT_EQ(told, QList<int>{0});

    // Shift with the arrows extends from the old row; a plain arrow clears.
    told.clear();
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(&grid, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(rows(), (std::vector<int>{2, 3, 4}));
    EXPECT_EQ(told, (QList<int>{2, 3}));
    QTest::keyClick(&grid, Qt::Key_Down);
    EXPECT_TRUE(grid.SelectedRows().IsEmpty());
    EXPECT_EQ(told.last(), 0);
    EXPECT_EQ(ds.RecNo(), 6);

    // The selection keeps naming the same records when rows go.
    click(8, Qt::ControlModifier);
    click(9, Qt::ControlModifier);
    ds.First();
    ds.Delete();
    EXPECT_EQ(rows(), (std::vector<int>{7, 8}));
    const std::vector<TBookmark> marks = grid.SelectedBookmarks();
    ASSERT_EQ(marks.size(), 2u);
    ds.GotoBookmark(marks[1]);
    EXPECT_EQ(ds.FieldByName(QStringLiteral("DATANO")).AsInteger(), 10);
    EXPECT_EQ(ds.RecNo(), 9);

    // Leaving MultiSelectMode drops the selection.
    grid.SetMultiSelectMode(false);
    EXPECT_TRUE(grid.SelectedRows().IsEmpty());
}

TEST_F(GridTest, SelectAllRowsTakesTheRowsOnScreenOnly)
{
    grid.SetMultiSelectMode(true);
    QList<int> told;
    grid.OnSelectionChanged = [&](TMyDBGrid&, int count) { told << count; };
    grid.verticalScrollBar()->setValue(5);
    ASSERT_EQ(grid.TopRow(), 5);
    grid.SelectAllRows();
    const int onScreen = grid.BottomRow() - grid.TopRow() + 1;
    EXPECT_LT(onScreen, ds.RecordCount());
    EXPECT_EQ(grid.SelectedRows().Count(), onScreen);
    EXPECT_EQ(grid.SelectedRows().Rows().front(), 5);
    EXPECT_EQ(ds.RecNo(), 1);  // the current record stays
    grid.SelectionClear();
    grid.SelectionClear();  // nothing left: no second notice
    EXPECT_EQ(told, (QList<int>{onScreen, 0}));
}

TEST_F(GridTest, CellsTakeTheSelectionColours)
{
    focusGrid();
    grid.SetMultiSelectMode(true);
    click(2);
    click(5, Qt::ControlModifier);
    click(7, Qt::ControlModifier);  // current: row 7, selected: 5 and 7
    const int bikou = 2;
    grid.setCurrentIndex(grid.Model().index(7, grid.Model().ColumnOfField(QStringLiteral("BIKOU"))));
    QImage img = grid.grab().toImage();
    EXPECT_EQ(colourIn(img, bikou, 7), ToQColor(grid.ActiveSelectedColor()));  // the gradient ends in it
    EXPECT_EQ(colourIn(img, bikou, 5), ToQColor(grid.BookMarkColor()));
    EXPECT_EQ(colourIn(img, 3, 7), ToQColor(grid.BookMarkColor()));  // other cells of the current row
    EXPECT_EQ(colourIn(img, bikou, 3), ToQColor(clWindow));

    // Indicator marks only on the current and the selected rows.
    EXPECT_GT(darkInIndicator(img, 5), 0);
    EXPECT_GT(darkInIndicator(img, 7), 0);
    EXPECT_EQ(darkInIndicator(img, 6), 0);

    // Without the focus the current cell shows only with AlwaysShowSelection.
    QWidget other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    img = grid.grab().toImage();
    EXPECT_EQ(colourIn(img, bikou, 7), ToQColor(grid.BookMarkColor()));
    grid.SetOptions(grid.Options() | dgAlwaysShowSelection);
    img = grid.grab().toImage();
    EXPECT_EQ(colourIn(img, bikou, 7), ToQColor(grid.SelectedColor()));

    // A disabled grid writes its text in the grey text colour.
    const auto darkest = [&](const QImage& im, int column, int row) {
        const QRect r = grid.CellRect(column, row).adjusted(1, 1, -1, -1);
        int level = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                level = std::min(level, qGray(im.pixel(grid.viewport()->mapTo(&grid, QPoint(x, y)))));
        return level;
    };
    EXPECT_LT(darkest(grid.grab().toImage(), bikou, 3), 80);
    grid.setEnabled(false);
    EXPECT_GE(darkest(grid.grab().toImage(), bikou, 3), qGray(ToQColor(clGrayText).rgb()) - 40);
}

TEST_F(GridTest, DrawOKTellsWhetherAValueRepeatsTheRowAbove)
{
    std::map<int, bool> ok;
    grid.OnDrawColumnCell = [&](TMyDBGrid& g, QPainter&, const QRect&, int, TDBGridColumn& col, TGridDrawState) {
        if (col.FieldName() == QLatin1String("HIZUKE")) ok[g.DrawingRow()] = g.DrawOK(QStringLiteral("HIZUKE"));
    };
    grid.grab();
    // Dates come in pairs: rows 0-1, 2-3, ... share a date.
    EXPECT_TRUE(ok.at(0));
    EXPECT_FALSE(ok.at(1));
    EXPECT_TRUE(ok.at(2));
    EXPECT_FALSE(ok.at(3));

    // The top row on screen is always drawn.
    ok.clear();
    grid.verticalScrollBar()->setValue(3);
    grid.grab();
    EXPECT_TRUE(ok.at(3));
    EXPECT_TRUE(ok.at(4));
    EXPECT_FALSE(ok.at(5));
}

TEST_F(GridTest, TheInputMethodFollowsTheColumnEntered)
{
    const int bikou = grid.Model().ColumnOfField(QStringLiteral("BIKOU"));
    const int kingaku = grid.Model().ColumnOfField(QStringLiteral("KINGAKU"));
    grid.setCurrentIndex(grid.Model().index(0, bikou));
    EXPECT_TRUE(grid.ImeOpen());
    grid.setCurrentIndex(grid.Model().index(0, kingaku));
    EXPECT_FALSE(grid.ImeOpen());
    grid.ColumnOfField(QStringLiteral("BIKOU"))->SetImeMode(TImeMode::imClose);
    grid.setCurrentIndex(grid.Model().index(0, bikou));
    EXPECT_FALSE(grid.ImeOpen());
    EXPECT_EQ(grid.SelectedField(), &ds.FieldByName(QStringLiteral("BIKOU")));

    // The cell editor takes EditColor.
    grid.edit(grid.Model().index(0, bikou));
    auto* edit = qobject_cast<QLineEdit*>(grid.InplaceEditor());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->palette().color(QPalette::Base), ToQColor(0xD3F8FF));
    grid.SetEditColor(0xFFFFFF);
    EXPECT_EQ(edit->palette().color(QPalette::Base), QColor(Qt::white));
}

TEST_F(GridTest, ADataSetThatGoesAwayLeavesAnEmptyGrid)
{
    {
        TClientDataSet temp;
        FillJournal(temp, 5);
        source.SetDataSet(&temp);
        EXPECT_EQ(grid.Model().rowCount(), 5);
    }
    EXPECT_EQ(grid.Model().rowCount(), 0);
    EXPECT_EQ(grid.ColumnCount(), 0);
    EXPECT_EQ(grid.DataSet(), nullptr);
    grid.grab();
    grid.SelectAllRows();
    grid.ColWidthAutoSet();
    EXPECT_TRUE(grid.DrawOK(QStringLiteral("HIZUKE")));

    auto own = std::make_unique<TDataSource>(&ds);
    grid.SetDataSource(own.get());
    EXPECT_EQ(grid.Model().rowCount(), 40);
    own.reset();
    EXPECT_EQ(grid.DataSource(), nullptr);
    EXPECT_EQ(grid.Model().rowCount(), 0);
}

TEST_F(GridTest, ATitleClickLeavesTheCurrentRecordWhereItIs)
{
    std::vector<std::pair<int, Qt::KeyboardModifiers>> pressed;
    int clicked = -1;
    grid.OnTitlePress = [&](TMyDBGrid&, int column, Qt::KeyboardModifiers mods) { pressed.push_back({column, mods}); };
    grid.OnTitleClick = [&](TMyDBGrid& g, TDBGridColumn& col) {
        for (int c = 0; c < g.ColumnCount(); ++c)
            if (&g.Columns(c) == &col) clicked = c;
    };
    grid.verticalScrollBar()->setValue(grid.verticalScrollBar()->maximum());  // the last rows on screen
    ds.First();
    ds.MoveBy(25);
    grid.SetSelectedIndex(1);
    QCoreApplication::processEvents();
    ASSERT_GT(grid.TopRow(), 0);
    ASSERT_NE(grid.TopRow(), 25);
    QHeaderView* h = grid.horizontalHeader();
    const int l = grid.ModelColumn(3);
    const QPoint title(h->sectionViewportPosition(l) + h->sectionSize(l) / 2, h->height() / 2);
    QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::ControlModifier, title);
    EXPECT_EQ(ds.RecNo(), 26);
    EXPECT_EQ(grid.currentIndex().row(), 25);
    EXPECT_EQ(grid.SelectedIndex(), 1) << "the grid itself focuses no column";
    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].first, 3);
    EXPECT_EQ(pressed[0].second, Qt::KeyboardModifiers(Qt::ControlModifier));
    EXPECT_EQ(clicked, 3);
    // Sizing a column by its edge is no press on the title.
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(l) + h->sectionSize(l) - 1, 5));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(l) + h->sectionSize(l) - 1, 5));
    EXPECT_EQ(pressed.size(), 1u);
    EXPECT_EQ(ds.RecNo(), 26);
}

// The grid's pixels in a rectangle of its own coordinates.
QImage region(TMyDBGrid& grid, const QRect& r)
{
    return grid.grab(r).toImage();
}

TEST_F(GridTest, FrozenColumnsStayInPlaceWhenTheGridScrollsSideways)
{
    for (int c = 0; c < grid.ColumnCount(); ++c) grid.Columns(c).SetWidth(150);
    grid.SetFrozenColumns(2);
    QCoreApplication::processEvents();
    ASSERT_EQ(grid.FrozenWidth(), 300);
    EXPECT_TRUE(grid.ColumnFrozen(1));
    EXPECT_FALSE(grid.ColumnFrozen(2));
    QScrollBar* bar = grid.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    ds.First();
    ds.MoveBy(3);
    grid.SetSelectedIndex(0);
    const int x0 = grid.ColumnX(0), x1 = grid.ColumnX(1);
    // The frozen columns' cells and titles, before and after a scroll to the far right.
    // (Titles and the first ten rows: not the scroll bar below.)
    const QRect frozen(grid.viewport()->geometry().x(), 0, grid.FrozenWidth(),
                       grid.viewport()->geometry().y() + grid.rowViewportPosition(10));
    QCoreApplication::processEvents();
    const QImage before = region(grid, frozen);
    bar->setValue(bar->maximum());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.ColumnX(0), x0);
    EXPECT_EQ(grid.ColumnX(1), x1);
    const QImage after = region(grid, frozen);
    if (after != before) {
        before.save(zk::test::outputFolder() + QStringLiteral("/frozen-before.png"));
        after.save(zk::test::outputFolder() + QStringLiteral("/frozen-after.png"));
    }
    EXPECT_TRUE(after == before) << "the frozen cells and titles did not move";
    gridtest::SavePng(grid, QStringLiteral("DataGridFrozenColumnsScrolled.png"));

    // A point over them finds their cell, and a click there scrolls nothing sideways.
    const QRect cell1 = grid.CellRect(1, 6);
    EXPECT_EQ(cell1.left(), x1 - grid.viewport()->geometry().x());
    EXPECT_EQ(grid.indexAt(cell1.center()), grid.Model().index(6, grid.ModelColumn(1)));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell1.center());
    EXPECT_EQ(ds.RecNo(), 7);
    EXPECT_EQ(grid.SelectedIndex(), 1);
    EXPECT_EQ(bar->value(), bar->maximum());
    // Its editor opens over the frozen cell.
    grid.edit(grid.currentIndex());
    ASSERT_NE(grid.InplaceEditor(), nullptr);
    EXPECT_EQ(grid.InplaceEditor()->geometry(), cell1);
    QTest::keyClick(grid.InplaceEditor(), Qt::Key_Escape);
    // A column that passed under them comes out to their right when it takes the focus.
    grid.SetSelectedIndex(2);
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.ColumnX(2), x1 + 150);
    EXPECT_EQ(grid.indexAt(QPoint(grid.FrozenWidth() + 5, cell1.center().y())).column(), grid.ModelColumn(2));

    // Rows scroll under them as everywhere: the cell under a point follows the rows.
    grid.verticalScrollBar()->setValue(10);
    QCoreApplication::processEvents();
    const QModelIndex under = grid.indexAt(QPoint(5, 5));
    EXPECT_EQ(under.row(), grid.TopRow());
    EXPECT_EQ(under.column(), grid.ModelColumn(0));

    // A title over them names its own column, wherever the header scrolled to.
    std::vector<int> pressed;
    grid.OnTitlePress = [&](TMyDBGrid&, int column, Qt::KeyboardModifiers) { pressed.push_back(column); };
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, QPoint(x1 - frozen.x() + 40, 5));
    EXPECT_EQ(pressed, std::vector<int>{1});

    // Frozen columns as wide as the cells hold nothing: the grid scrolls as a whole.
    grid.Columns(0).SetWidth(grid.viewport()->width());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid.FrozenWidth(), 0);
    EXPECT_FALSE(grid.ColumnFrozen(0));
    bar->setValue(bar->maximum());
    EXPECT_LT(grid.ColumnX(0), x0);
}

TEST(DataGridPicture, GridWithNavigator)
{
    TClientDataSet ds;
    FillJournal(ds, 30);
    TDataSource source(&ds);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(6, 6, 6, 6);
    auto* grid = new TMyDBGrid(&window);
    auto* nav = new TMyDBNavigator(&window);
    layout->addWidget(grid);
    layout->addWidget(nav, 0, Qt::AlignLeft);
    grid->SetDataSource(&source);
    nav->SetDataSource(&source);
    grid->SetMultiSelectMode(true);
    window.resize(560, 330);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    grid->ColWidthAutoSet();
    grid->setFocus();
    QCoreApplication::processEvents();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 3).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier, grid->CellRect(2, 5).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, grid->CellRect(1, 8).center());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, grid->CellRect(3, 7).center());
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->SelectedRows().Rows(), (std::vector<int>{3, 4, 5, 7, 8}));
    EXPECT_EQ(ds.RecNo(), 8);
    const QString file = zk::test::outputFolder() + QStringLiteral("/DataGridWithNavigator.png");
    ASSERT_TRUE(window.grab().save(file));
}

}  // namespace

namespace {

// Return and Escape close the editor; from then on there is no open editor
// (the closed one is only deleted later and must not pass for an open one),
// and the next key or F2 gives a new one.
TEST_F(GridTest, AnEditorClosedByTheKeysIsNoLongerTheOpenOne)
{
    focusGrid();
    const int bikou = grid.Model().ColumnOfField(QStringLiteral("BIKOU"));
    grid.setCurrentIndex(grid.Model().index(0, bikou));
    for (Qt::Key close : {Qt::Key_Return, Qt::Key_Escape}) {
        QTest::keyClick(&grid, Qt::Key_A);
        QPointer<QWidget> ed = grid.InplaceEditor();
        ASSERT_NE(ed, nullptr) << close;
        ASSERT_TRUE(ed->isVisible());
        QTest::keyClick(ed.data(), close);
        // The delegate closes it on its next event; not its deletion, which
        // waits for the event loop.
        QCoreApplication::processEvents();
        ASSERT_FALSE(ed.isNull()) << "closed, not yet deleted";
        EXPECT_EQ(grid.InplaceEditor(), nullptr) << close;
        EXPECT_FALSE(ed->isVisible());
        QTest::keyClick(&grid, Qt::Key_F2);
        ASSERT_NE(grid.InplaceEditor(), nullptr) << "F2 after " << close;
        EXPECT_TRUE(grid.InplaceEditor()->isVisible());
        QTest::keyClick(grid.InplaceEditor(), Qt::Key_Escape);
        QCoreApplication::processEvents();
    }
}

}  // namespace
