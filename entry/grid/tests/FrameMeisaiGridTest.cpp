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

#include <QLabel>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zk::entrytest;

namespace {

// Every value the statement compares with is an integer, a column or a parameter.
void expectNoOutsideValue(const QString& sql, const std::string& what)
{
    EXPECT_FALSE(sql.contains(u'\'') || sql.contains(u'"') || sql.contains(u';')) << what;
    static const QRegularExpression cmp(QStringLiteral("(=|>=|<=|>|<)\\s*([^\\s)]+)"));
    for (auto it = cmp.globalMatch(sql); it.hasNext();) {
        const QString rhs = it.next().captured(2);
        static const QRegularExpression ok(
            QStringLiteral("^(-?\\d+|:StartDate|:EndDate|False|[A-Z]+[0-9]?\\.[A-Z]+)$"));
        EXPECT_TRUE(ok.match(rhs).hasMatch()) << what << ": " << rhs.toStdString();
    }
    static const QRegularExpression in(QStringLiteral("IN \\(([^)]*)\\)"));
    for (auto it = in.globalMatch(sql); it.hasNext();) {
        const QString list = it.next().captured(1);
        if (list.startsWith(QLatin1String("SELECT"))) continue;
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9, ]+$")).match(list).hasMatch()) << what << list.toStdString();
    }
}

}  // namespace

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
    EXPECT_TRUE(BuildMeisaiGridSql(q, {}).endsWith(
        QStringLiteral("ORDER BY M.RECDATE  ,M.KARICODE , M.KASICODE ,M.HINMEICODE , M.KINGAKU DESC, M.DATANO")));
    THimokuData bad = group;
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
    g.SetHimokuData(food, true);
    g.ExcuteSQL();
    const QVariantList children = numbers(g);
    EXPECT_TRUE(children.contains(9001) && children.contains(9002)) << "a group lists its children's lines";
    EXPECT_FALSE(children.contains(9003));

    CommonState().SetIncludeReseved(true);
    g.ExcuteSQL();
    EXPECT_TRUE(numbers(g).contains(9004));
    CommonState().SetIncludeReseved(false);

    // Filter by a top classification: only lines with a category of that class.
    THimokuData top;
    top.NodeType = 20;
    top.Bunrui = 1;  // income
    g.SetNodeLookup([&](int code) -> const THimokuData* { return code == 99 ? &top : nullptr; });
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
    g.SetGridMode(gmHimokku);
    EXPECT_EQ(order(), once);
    g.SetGridMode(gmKouza);
    const QStringList k = order();
    EXPECT_EQ(k.indexOf("HimokuName") + 1, k.indexOf("KouzaName"));
    EXPECT_EQ(g.Grid().ColumnOfField("HimokuName")->TitleCaption(), QStringLiteral("入金先"));

    // Three lines of 05-10 (9001..9003) merged into one date cell.
    const int dateCol = order().indexOf("RECDATE");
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
    widths.values[QStringLiteral("FrameMeisaiGrid/GRVMeisaiHinmeiName")] = 150;
    TFrameMeisaiGrid g(dm);
    g.SetWidthStore(&widths);
    period(g);
    g.ExcuteSQL();
    EXPECT_EQ(widths.writes, 0) << "setting the columns up stores nothing";
    g.LoadSize();
    TMyDBGrid& grid = g.Grid();
    EXPECT_EQ(grid.ColumnOfField("HinmeiName")->Width(), 150);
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
    EXPECT_EQ(t.DisplayText(0, int(fields.indexOf(QStringLiteral("KINGAKU")))), QStringLiteral("5,000"));
}
