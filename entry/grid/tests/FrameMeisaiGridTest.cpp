// The drill-down line list: its statement for every combination, and the
// lines it shows from the saved month of the fixture book.
#include "FrameMeisaiGrid.h"
#include "MemWidthStore.h"
#include "DataGrid.h"
#include "MeisaiGridSql.h"
#include "SavedMonthFixture.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "DataUtility.h"
#include "Exceptions.h"
#include "Field.h"
#include "TestSupport.h"
#include "CalcRegister.h"
#include "FormCalclater.h"
#include "FrameCalclater.h"
#include "LineGridLook.h"
#include "MyRegistryIniFile.h"

#include <QAction>
#include <QLabel>
#include <QtTest/QTest>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zk::entrytest;

namespace {

// Every value the statement compares with is an integer, a column or a parameter.
void expectNoOutsideValue(const QString& sql, const std::string& what)
{
    // Without quotes no text literal can stand in the statement, and without a semicolon no second
    // statement can follow.
    EXPECT_FALSE(sql.contains(u'\'') || sql.contains(u'"') || sql.contains(u';')) << what;
    static const QRegularExpression cmp(QStringLiteral("(=|>=|<=|>|<)\\s*([^\\s)]+)"));
    for (auto it = cmp.globalMatch(sql); it.hasNext();) {
        const QString rhs = it.next().captured(2);
        // The right side of a comparison may be an integer, one of the two date parameters, False,
        // or a column with its table alias such as M.KARICODE. The capture ends at a blank or a
        // closing bracket, so each operand is tested alone.
        static const QRegularExpression ok(
            QStringLiteral("^(-?\\d+|:StartDate|:EndDate|False|[A-Z]+[0-9]?\\.[A-Z]+)$"));
        EXPECT_TRUE(ok.match(rhs).hasMatch()) << what << ": " << rhs.toStdString();
    }
    static const QRegularExpression in(QStringLiteral("IN \\(([^)]*)\\)"));
    for (auto it = in.globalMatch(sql); it.hasNext();) {
        const QString list = it.next().captured(1);
        // A subselect is no list of values; the comparisons inside it were already matched by the
        // loop above, which scans the whole text.
        if (list.startsWith(QLatin1String("SELECT"))) continue;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9, ]+$")).match(list).hasMatch()) << what << list.toStdString();
    }
}

}  // namespace

// Builds 4 pages x 3 categories x 5 filters x 10 orders x 3 directions = 1800 statements and
// checks each one. The last order name carries a quote and a second statement, to show that an
// order name never reaches the text as it came.
TEST(MeisaiGridSql, EveryCombinationHoldsOnlyIntegersAndParameters)
{
    THimokuData single;
    single.Code = 134;
    single.SyuSiIdo = ssDeru;
    THimokuData group = single;
    group.Code = 101;
    group.ChildHimokuListStr = QStringLiteral("134,135");
    group.ChildHimokuListStr_SyusiHandle = QStringLiteral("134");
    THimokuData top;
    top.NodeType = 20;
    top.Bunrui = 2;
    THimokuData mid;
    mid.NodeType = 50;
    mid.ChildHimokuListStr = QStringLiteral("134, 135");
    // Only codes 20 and 50 resolve to a node, one of type 20 and one of type 50. Filter 134
    // therefore takes the path of a code the lookup does not know.
    auto lookup = [&](int code) -> const THimokuData* {
        return code == 20 ? &top : code == 50 ? &mid : nullptr;
    };
    for (TSyuSiIdo page : {ssNon, ssIri, ssDeru, ssKouza})
        for (int cat = 0; cat < 3; ++cat)
            for (int filter : {-1, 0, 134, 20, 50})
                for (const char* order : {"", "RECDATE", "QUANTITY", "KINGAKU", "HimokuName", "HinmeiName", "ShopName",
                                          "PersonName", "KouzaName", "BIKOU'; DROP TABLE SIWAKE"})
                    for (auto dir : {gdNone, gdAsc, gdDesc}) {
                        TMeisaiGridQuery q;
                        q.SyuSiIdo = page;
                        q.HimokuData = cat == 0 ? nullptr : cat == 1 ? &single : &group;
                        q.HimokuHasChildren = cat == 2;
                        // -1 switches the filter off, while 0 leaves it on with code 0, so the two
                        // are separate cases. The max below keeps the -1 out of the codes.
                        q.JyoukenOn = filter >= 0;
                        q.HimokuCode = q.KouzaCode = std::max(filter, 0);
                        q.HinmeiCode = q.ShopCode = q.PersonCode = filter > 0 ? 7 : 0;
                        q.OrderName = QString::fromLatin1(order);
                        q.Derection = dir;
                        const QString sql = BuildMeisaiGridSql(q, lookup);
                        expectNoOutsideValue(sql, std::to_string(page) + "/" + std::to_string(cat) + "/" +
                                                      std::to_string(filter) + "/" + order);
                    }
    TMeisaiGridQuery q;
    q.SyuSiIdo = ssDeru;
    q.OrderName = QStringLiteral("BIKOU; DROP");
    // An order name that is not known falls back to the default order. DATANO comes last in it, so
    // lines equal in all the other columns still have a fixed order.
    EXPECT_TRUE(BuildMeisaiGridSql(q, {}).endsWith(
        QStringLiteral("ORDER BY M.RECDATE  ,M.KARICODE , M.KASICODE ,M.HINMEICODE , M.KINGAKU DESC, M.DATANO")));
    THimokuData bad = group;
    // The child list goes into the statement as text, not as a parameter, so a list holding more
    // than numbers has to throw instead of being built in.
    bad.ChildHimokuListStr = QStringLiteral("1) OR (1=1");
    q.HimokuData = &bad;
    q.HimokuHasChildren = true;
    EXPECT_THROW(BuildMeisaiGridSql(q, {}), zk::Exception);
}

TEST(MeisaiGridSql, PeriodAndDateTexts)
{
    EXPECT_EQ(MeisaiGridPeriodText(QStringLiteral("集計期間"), QDate(2024, 4, 1), QDate(2024, 4, 30)),
              QStringLiteral("集計期間  24.04.01 ～ 24.04.30"));
    EXPECT_EQ(MeisaiGridDateText(QDate(2024, 4, 6)), QStringLiteral("24.04.06 土"));
}

namespace {

class MeisaiGridList : public SavedMonthFixture {
protected:
    // The numbers come in the order of the list. The clone has its own cursor, so reading them
    // does not move the grid's current line, and a test may call this between two statements.
    QVariantList numbers(TFrameMeisaiGrid& g)
    {
        QVariantList v;
        zk::ds::TClientDataSet c;
        c.CloneCursor(g.MeisaiClt());
        for (c.First(); !c.Eof(); c.Next()) v << c.FieldByName(QStringLiteral("DATANO")).Value();
        return v;
    }
    void period(TFrameMeisaiGrid& g)
    {
        g.SetMeiseiStartDay(QDate(2024, 5, 1));
        g.SetMeiseiEndDay(QDate(2024, 5, 31));
    }
};

}  // namespace

TEST_F(MeisaiGridList, EdgeCasesOnTheBook)
{
    // This flag is shared by the whole program, not owned by the frame, so the test sets it before
    // the first statement and puts it back to false after the part that needs scheduled lines.
    CommonState().SetIncludeReseved(false);
    TFrameMeisaiGrid g(dm);
    period(g);
    g.ExcuteSQL();
    const QVariantList all = numbers(g);
    EXPECT_FALSE(all.contains(9004)) << "scheduled lines hidden";
    EXPECT_FALSE(all.contains(9005)) << "deleted lines never";
    EXPECT_TRUE(all.contains(9007) && all.contains(9031));
    EXPECT_EQ(g.LbSimebi().text(), QStringLiteral("集計期間  24.05.01 ～ 24.05.31"));

    PHimokuData food = nullptr, groceries = nullptr;
    ASSERT_TRUE(TryGetHimokuDataAll(kFood, food));
    ASSERT_TRUE(TryGetHimokuDataAll(kGroceries, groceries));
    g.SetSyuSiIdo(ssDeru);
    g.SetHimokuData(groceries);
    g.ExcuteSQL();
    const QVariantList own = numbers(g);
    EXPECT_TRUE(own.contains(9001));
    EXPECT_FALSE(own.contains(9002)) << "a single category lists only its own lines";
    // The second argument marks the category as a group: 9001 and 9002 belong to its children and
    // are listed, 9003 lies outside it.
    g.SetHimokuData(food, true);
    g.ExcuteSQL();
    const QVariantList children = numbers(g);
    EXPECT_TRUE(children.contains(9001) && children.contains(9002)) << "a group lists its children's lines";
    EXPECT_FALSE(children.contains(9003));

    CommonState().SetIncludeReseved(true);
    // A changed flag shows only after the statement is run again.
    g.ExcuteSQL();
    EXPECT_TRUE(numbers(g).contains(9004));
    CommonState().SetIncludeReseved(false);

    // Filter by a top classification: only lines with a category of that class.
    THimokuData top;
    top.NodeType = 20;
    top.Bunrui = 1;  // income
    // The lookup holds top by reference, so top has to live as long as statements are built with
    // it. Code 99 exists only here, which proves that the class comes from the lookup.
    g.SetNodeLookup([&](int code) -> const THimokuData* { return code == 99 ? &top : nullptr; });
    // Page and category are cleared first, so the filter alone decides: 9007 is left, while 9031,
    // listed without a filter, drops out.
    g.SetSyuSiIdo(ssNon);
    g.SetHimokuData(nullptr);
    g.SetJyoukenOn(true);
    g.SetHimokuCode(99);
    g.ExcuteSQL();
    EXPECT_EQ(numbers(g), QVariantList{9007});
}

TEST_F(MeisaiGridList, GridModeMovesColumnsOncePerChangeAndDatesMerge)
{
    TFrameMeisaiGrid g(dm);
    period(g);
    g.SetSyuSiIdo(ssDeru);
    g.ExcuteSQL();
    auto order = [&g] {
        QStringList f;
        for (int i = 0; i < g.Grid().ColumnCount(); ++i) f << g.Grid().Columns(i).FieldName();
        return f;
    };
    g.SetGridMode(gmHimokku);
    const QStringList once = order();
    EXPECT_EQ(once.indexOf("KouzaName") + 1, once.indexOf("BIKOU")) << once.join(',').toStdString();
    // Setting the same mode again must leave the order alone; a move made relative to the current
    // places would otherwise shift the columns a second time.
    g.SetGridMode(gmHimokku);
    EXPECT_EQ(order(), once);
    g.SetGridMode(gmKouza);
    const QStringList k = order();
    EXPECT_EQ(k.indexOf("HimokuName") + 1, k.indexOf("KouzaName"));
    EXPECT_EQ(g.Grid().ColumnOfField("HimokuName")->TitleCaption(), QStringLiteral("入金先"));

    // Three lines of 05-10 (9001..9003) merged into one date cell.
    const int dateCol = order().indexOf("RECDATE");
    // A cell that is not merged has a row span of 1, so the search starts there and 3 or more can
    // only come from a merge.
    int maxSpan = 1;
    for (int r = 0; r < g.Grid().model()->rowCount(); ++r) maxSpan = std::max(maxSpan, g.Grid().rowSpan(r, dateCol));
    EXPECT_GE(maxSpan, 3);
    g.resize(900, 360);
    g.show();
    const QString png = zk::test::outputFolder() + "/meisai-grid-list-merged-dates.png";
    EXPECT_TRUE(g.grab().save(png));
}

TEST_F(MeisaiGridList, WidthsAreKeptAndTheViewPrintsTheShownColumns)
{
    MemWidthStore widths;
    widths.section = QStringLiteral("FrameMeisaiGrid");
    // The key is the section, a slash, then GRVMeisai with the field name. The width is stored
    // before the frame exists, so 150 can reach the column only through LoadSize.
    widths.values[QStringLiteral("FrameMeisaiGrid/GRVMeisaiHinmeiName")] = 150;
    TFrameMeisaiGrid g(dm);
    g.SetWidthStore(&widths);
    period(g);
    g.ExcuteSQL();
    EXPECT_EQ(widths.writes, 0) << "setting the columns up stores nothing";
    g.LoadSize();
    TMyDBGrid& grid = g.Grid();
    EXPECT_EQ(grid.ColumnOfField("HinmeiName")->Width(), 150);
    // Applying stored widths must not count as a change by the user, or each load would write them
    // back. The next step sets a width directly, and that one is stored.
    EXPECT_EQ(widths.writes, 0);
    grid.ColumnOfField("KINGAKU")->SetWidth(91);
    EXPECT_EQ(widths.at("GRVMeisaiKINGAKU"), 91);
    g.ExcuteSQL();  // a new statement keeps the user's widths
    EXPECT_EQ(grid.ColumnOfField("KINGAKU")->Width(), 91);

    // The printed face: the shown columns only (the number stays hidden).
    TMeisaiGridTableView& t = g.GridTableView();
    EXPECT_EQ(t.DataSet(), &g.MeisaiClt());
    QStringList fields;
    for (int i = 0; i < t.ColumnCount(); ++i) fields << t.ColumnFieldName(i);
    EXPECT_FALSE(fields.contains("DATANO"));
    EXPECT_EQ(fields.first(), QStringLiteral("RECDATE"));
    EXPECT_EQ(t.RecordCount(), g.MeisaiClt().RecordCount());
    EXPECT_TRUE(t.DisplayText(0, 0).startsWith(QStringLiteral("24.05.")));
    // Amounts are printed with a thousands separator, 5000 as 5,000. The column is looked up by
    // field name because hidden columns shift the printed positions.
    EXPECT_EQ(t.DisplayText(0, int(fields.indexOf(QStringLiteral("KINGAKU")))), QStringLiteral("5,000"));
}

// The screen holding the list became current before any line was listed:
// the calculator reads the amount of the line the user clicks and writes
// nothing back; a scheduled line is drawn in the scheduled colours and the
// 予約 column is centred.
TEST_F(MeisaiGridList, TheCalculatorReadsTheClickedLineAndScheduledLinesShowTheirState)
{
    CommonState().SetIncludeReseved(true);
    zk::test::TempFolder folder;
    TMyRegistryIniFile settings(TIniFileName{folder.file(QStringLiteral("calc.ini"))});
    TFormCalclater calc(settings);
    TFrameCalclater& keypad = *calc.FrCalclater();
    TFrameMeisaiGrid g(dm);
    period(g);
    g.SetSyuSiIdo(ssDeru);
    g.OnConnect();
    g.ExcuteSQL();
    g.resize(900, 360);
    g.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&g));
    TMyDBGrid& grid = g.Grid();
    zk::ds::TClientDataSet& ds = g.MeisaiClt();
    // Gives the row as displayed, which CellRect needs, or -1 when the line is not listed. The
    // assertion below stops the test before a -1 could be used as a row.
    const auto rowOf = [&](int dataNo) {
        for (int r = 0; r < ds.DisplayRowCount(); ++r)
            if (ds.DisplayValue(r, ds.FieldByName(QStringLiteral("DATANO"))).toInt() == dataNo) return r;
        return -1;
    };
    const auto colOf = [&](const char* field) {
        for (int c = 0; c < grid.ColumnCount(); ++c)
            if (grid.Columns(c).FieldName() == QLatin1String(field)) return c;
        return -1;
    };
    const int clothes = rowOf(9003), scheduled = rowOf(9004), amount = colOf("KINGAKU");
    ASSERT_TRUE(clothes >= 0 && scheduled >= 0 && amount >= 0);

    // The click makes 9003 the current line, and the calculator reads its amount from there; the
    // number is checked first, so a missed click is not taken for a calculator error.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(amount, clothes).center());
    ASSERT_EQ(ds.FieldByName(QStringLiteral("DATANO")).AsInteger(), 9003);
    QTest::mouseClick(keypad.Button(QStringLiteral("Bcopy")), Qt::LeftButton, {}, QPoint(4, 4));
    // The separators are removed, so the check is on the digits alone, however the register groups
    // them.
    EXPECT_EQ(keypad.AReg().Label()->text().remove(u','), QStringLiteral("3000")) << "読込 reads the clicked line";
    EXPECT_TRUE(keypad.IsReadOnlyTarget());
    // A digit is entered before the paste, so the register no longer simply holds the line's own
    // 3000 and a write into the list would show in the amount.
    for (const char* key : {"B1", "Bpaste"})
        QTest::mouseClick(keypad.Button(QString::fromLatin1(key)), Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("KINGAKU")).AsCurrency(), zk::Currency::fromInt(3000));
    EXPECT_EQ(ds.State(), zk::ds::TDataSetState::dsBrowse) << "nothing is pasted into the list";

    // Corners of the category cells, where no text reaches; the ordinary
    // line is not the selected one.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.CellRect(amount, rowOf(9001)).center());
    // Pending repaints have to run before the picture is taken, or it could still show the old
    // selection.
    QCoreApplication::processEvents();
    const QImage face = grid.viewport()->grab().toImage();
    const int name = colOf("HimokuName");
    const auto corner = [&](int row) {
        const QRect r = grid.CellRect(name, row);
        return face.pixelColor(r.left() + 1, r.top() + 1);
    };
    const TLineGridLook& look = LineGridLook();
    EXPECT_EQ(corner(scheduled), ToQColor(*look.Reserved.Back));
    EXPECT_EQ(corner(clothes), ToQColor(look.Background));

    // The mark of the scheduled line sits in the middle of its cell.
    const QRect mark = grid.CellRect(colOf("RESERVED"), scheduled);
    // The bounds start crossed over, left at the right edge and right at the left edge. They come
    // into order only when a dark pixel is found, which is what the ASSERT_LE below relies on.
    int left = mark.right(), right = mark.left();
    for (int x = mark.left() + 1; x < mark.right(); ++x)
        for (int y = mark.top() + 1; y < mark.bottom(); ++y)
            if (qGray(face.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_LE(left, right) << "the mark is drawn";
    EXPECT_NEAR((left + right) / 2.0, mark.center().x(), 2.0);
    // The alignment value can hold vertical flags as well, so it is masked to the horizontal part
    // before comparing.
    EXPECT_EQ(grid.ColumnOfField(QStringLiteral("RESERVED"))->TitleAlignment() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_TRUE(g.grab().save(zk::test::outputFolder() + "/meisai-grid-list-scheduled.png"));
    CommonState().SetIncludeReseved(false);
}
