// The account summary offscreen on the small book of the account tests
// (lines around the turn of 2023 to 2024): the three modes and their
// tables, the entry list with its labels, footer, columns and charts, the
// dates, the balance adjustment from the detail, and printing and export.
#include "FrameKouzaSyukei.h"
#include "KouzaBookFixture.h"

#include "ComMod.h"
#include "LineGridLook.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "EditMod.h"
#include "ExpandCurrencyGrid.h"
#include "FormLrpPreView.h"
#include "FormPrintPreViewChart.h"
#include "FormPrintPreViewHyou.h"
#include "FormZandaka.h"
#include "FrameAutoLightRep.h"
#include "FormatSettings.h"
#include "FrameRegistry.h"
#include "MyRegistryIniFile.h"
#include "Prompt.h"
#include "PrinterKit.h"
#include "PrinterKitTestHook.h"
#include "XlsxProbe.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QToolBar>
#include <QFile>
#include <QMap>
#include <QGraphicsScene>
#include <QGraphicsTextItem>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QLineSeries>
#include <QPieSeries>
#include <QPieSlice>
#include <QPrinter>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QDateTimeAxis>
#include <QValueAxis>

#include <gmock/gmock.h>

using namespace zk::kouzatest;

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE
namespace zk {
inline void PrintTo(const Currency& c, std::ostream* os) { *os << c.toString().toStdString(); }
}  // namespace zk

namespace {

inline constexpr int kLoan = 132;  // 自動車ローン, a borrowing

// A copy of a written file under the build's test output, replacing the last run's.
void Keep(const QString& file, const QString& name)
{
    const QString target = QDir(zk::test::outputFolder()).filePath(name);
    QFile::remove(target);
    QFile::copy(file, target);
}

// Saves the preview's page as PNG and prints it to a PDF; the PDF's text.
QByteArray PageAndPdf(TFormPrintPreView& p, const zk::test::TempFolder& out, const QString& name)
{
    p.resize(1000, 720);
    p.show();
    zk::test::Spin(30);
    EXPECT_TRUE(p.PageImage().save(QDir(zk::test::outputFolder()).filePath(name + QStringLiteral(".png"))));
    TPrinterKit::PrintDialogHook() = [](int, int, int& from, int& to) {
        from = to = 1;
        return true;
    };
    const QString pdf = out.file(name + QStringLiteral(".pdf"));
    p.PrinterKit().SetOutputFile(pdf);
    p.PrintCommand();
    TPrinterKit::PrintDialogHook() = nullptr;
    EXPECT_GT(QFile(pdf).size(), 1000) << name.toStdString();
    Keep(pdf, name + QStringLiteral(".pdf"));
    QFile read(pdf);
    return read.open(QIODevice::ReadOnly) ? read.readAll() : QByteArray();
}

class KouzaScreen : public KouzaBookFixture {
protected:
    void SetUp() override
    {
        KouzaBookFixture::SetUp();
        if (HasFatalFailure()) return;
        com = std::make_unique<TComMod>(TCommonForm::FormSettings());
        AddLines();
        // The card pays on the 27th; a loan borrowed across the fiscal-year end.
        sql(QStringLiteral("UPDATE HIMOKU SET FURIKOMIBI = 27 WHERE CODE = 126"));
        Line(9, QDate(2023, 12, 20), kBank, kLoan, 100000);
        Line(10, QDate(2024, 1, 27), kLoan, kBank, 20000);
        // New lines are numbered after the fixture's.
        sql(QStringLiteral("ALTER SEQUENCE SIWAKE RESTART WITH 100"));
        Reload();
        zk::setPrompt(&prompt);
    }
    void TearDown() override
    {
        frame.reset();
        zk::setPrompt(nullptr);
        com.reset();
        KouzaBookFixture::TearDown();
    }
    TFrameKouzaSyukei& Open(const QDate& date = QDate(2024, 1, 31))
    {
        frame.reset(new TFrameKouzaSyukei(dm, nullptr, false));
        frame->CreateForm();
        frame->FirstShowInit();
        frame->resize(1280, 800);
        frame->show();
        {
            const QSignalBlocker block(frame->DTPGaiyoSimeBiEdit());
            frame->DTPGaiyoSimeBiEdit()->setDate(date);
            const QSignalBlocker block2(frame->DTPDateSearch());
            frame->DTPDateSearch()->setDate(date);
        }
        frame->Reload();
        frame->AfterFirstShow();
        Idle();
        return *frame;
    }
    void Idle()
    {
        frame->DoIdle();
        QCoreApplication::processEvents();
        frame->DoIdle();
    }
    void Trigger(const char* action)
    {
        frame->Act(QString::fromLatin1(action))->trigger();
        Idle();
    }
    int RowOf(TExpandCurrencyGrid* g, int code)
    {
        for (int r = 0; r < g->RowCount(); ++r)
            if (const auto n = g->RowNode(r); n && static_cast<const THimokuData*>(n->Data())->Code == code) return r;
        return -1;
    }
    int ColOf(int code)
    {
        TExpandCurrencyGrid* g = frame->HyouSyousai();
        for (int c = 1; c < g->ColCount(); ++c)
            if (const auto n = g->CellNode(c, 0); n && static_cast<const THimokuData*>(n->Data())->Code == code) return c;
        return -1;
    }
    void Click(TExpandCurrencyGrid* g, int code)
    {
        const int r = RowOf(g, code);
        ASSERT_GT(r, 0) << code;
        frame->SetGaiyouCurrent(g, 1, r);
        Idle();
    }
    void ClickDetail(int code)
    {
        const int c = ColOf(code);
        ASSERT_GT(c, 0) << code;
        bool can = true;
        frame->HyouSyousaiSelectCell(c, 1, can);
        frame->HyouSyousai()->SetCurrent(c, 1);
        Idle();
    }
    void ShowTab(const QString& caption)
    {
        QTabBar* t = frame->TabCntKouza();
        for (int i = 0; i < t->count(); ++i)
            if (t->tabText(i) == caption) t->setCurrentIndex(i);
        Idle();
    }
    std::vector<int> Listed()
    {
        std::vector<int> out;
        zk::ds::TClientDataSet& ds = *frame->MeisaiClt();
        if (!ds.Active()) return out;
        for (ds.First(); !ds.Eof(); ds.Next()) out.push_back(ds.FieldByName(QStringLiteral("DATANO")).AsInteger());
        ds.First();
        return out;
    }
    bool Shown(const char* field)
    {
        TDBGridColumn* c = frame->MeisaiGrid()->ColumnOfField(QString::fromLatin1(field));
        return c && c->Visible();
    }
    QString Caption(const char* field) { return frame->MeisaiGrid()->ColumnOfField(QString::fromLatin1(field))->TitleCaption(); }
    void Shot(const char* name) { frame->grab().save(QDir(zk::test::outputFolder()).filePath(QString::fromLatin1(name))); }
    // A click of the mouse on a table's cell, and the idle work after it.
    void MouseClick(TExpandCurrencyGrid* g, int col, int row)
    {
        ASSERT_GE(row, 0);
        g->ClampInView({col, row});
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(col, row).center());
        Idle();
    }
    // Text as an input method hands it over (Japanese does not pass as keys).
    void Type(QWidget* w, const QString& text)
    {
        w->setFocus();
        QInputMethodEvent commit;
        commit.setCommitString(text);
        QApplication::sendEvent(w, &commit);
        Idle();
    }
    void ClickToolButton(const char* action)
    {
        QAction* a = frame->Act(QString::fromLatin1(action));
        QWidget* button = nullptr;
        for (QToolBar* bar : frame->findChildren<QToolBar*>())
            if (QWidget* w = bar->widgetForAction(a)) button = w;
        ASSERT_TRUE(button) << action;
        QTest::mouseClick(button, Qt::LeftButton);
        Idle();
    }
    // The listed rows as (DATANO, running balance).
    std::vector<std::pair<int, zk::Currency>> Balances()
    {
        std::vector<std::pair<int, zk::Currency>> out;
        zk::ds::TClientDataSet& ds = *frame->MeisaiClt();
        for (ds.First(); !ds.Eof(); ds.Next())
            out.emplace_back(ds.FieldByName(QStringLiteral("DATANO")).AsInteger(),
                             ds.FieldByName(QStringLiteral("ZanGaku")).AsCurrency());
        ds.First();
        return out;
    }
    double ChartMax()
    {
        double m = 0;
        for (const QPointF& p : frame->Series1()->points()) m = std::max(m, p.y());
        return m;
    }

    zk::ScriptedPrompt prompt;
    std::unique_ptr<TComMod> com;
    std::unique_ptr<TFrameKouzaSyukei> frame;
};

TEST_F(KouzaScreen, AssetOverviewTablesAndTheirNet)
{
    TFrameKouzaSyukei& f = Open();
    Shot("kouza-asset-overview.png");
    EXPECT_EQ(f.FrameKind(), 6);
    TExpandCurrencyGrid* s = f.HyouSisan();
    TExpandCurrencyGrid* l = f.HyouFusai();
    EXPECT_EQ(s->Cells(0, 0), QStringLiteral("資　　産"));
    EXPECT_EQ(l->Cells(0, 0), QStringLiteral("負　　債"));
    EXPECT_EQ(f.HyouSougou()->Cells(0, 0), QStringLiteral("資 産 総 合"));
    // Cash at 31 January: 10,000 + 50,000 - 3,000, less the scheduled 5,000
    // ("常に予約も表示" is on); the bank lent 100,000 and repaid 20,000 and
    // 4,000 of the card.
    EXPECT_EQ(s->GetData(1, RowOf(s, kCash)), yen(52000));
    EXPECT_EQ(s->GetData(1, RowOf(s, kBank)), yen(100000 - 20000 - 4000));
    EXPECT_EQ(l->GetData(1, RowOf(l, kCard)), yen(4000));
    EXPECT_EQ(l->GetData(1, RowOf(l, kLoan)), yen(80000));
    EXPECT_EQ(f.HyouSougou()->GetData(1, 1), s->GetData(1, 1) - l->GetData(1, 1));
    EXPECT_EQ(f.LbSyukeiDate(), QStringLiteral("2024年1月31日時点"));

    Trigger("ActAllData");
    EXPECT_EQ(f.LbSyukeiDate(), QStringLiteral("全データ"));
    EXPECT_EQ(s->GetData(1, RowOf(s, kCash)), yen(50000));
    EXPECT_EQ(f.HyouSougou()->GetData(1, 1), s->GetData(1, 1) - l->GetData(1, 1));
    EXPECT_FALSE(f.ActZanTyouseiEnabled()) << "kept off the overview pages";
}

TEST_F(KouzaScreen, ClickingARowListsItsLinesWithTheFooter)
{
    TFrameKouzaSyukei& f = Open();
    Click(f.HyouSisan(), kCash);
    EXPECT_EQ(f.LbKouzaName(), QStringLiteral("現金 の明細"));
    // The list stands on the last line up to the overview date.
    EXPECT_EQ(f.MeisaiClt()->FieldByName(QStringLiteral("DATANO")).AsInteger(), 2);
    EXPECT_THAT(Listed(), ::testing::ElementsAre(0, 1, 5, 2, 3)) << "the scheduled line 5 included";
    EXPECT_THAT(f.LbGetudo().toStdString(), ::testing::StartsWith("2023年度 7月 ～ 2024年度 6月分"));
    EXPECT_EQ(f.FooterCaption(1), QStringLiteral("入金(+)"));
    EXPECT_EQ(f.FooterEdit(0)->Value(), yen(10000));
    EXPECT_EQ(f.FooterEdit(4)->Value(), yen(50000));
    EXPECT_EQ(Caption("ZanGaku"), QStringLiteral("残高"));

    // A credit-side node: the card.
    Click(f.HyouFusai(), kCard);
    EXPECT_EQ(f.FooterCaption(1), QStringLiteral("入金(-)"));
    EXPECT_EQ(f.FooterCaption(2), QStringLiteral("出金(+)"));
    EXPECT_EQ(f.FooterEdit(3)->Value(), yen(4000));
    EXPECT_EQ(f.FooterEdit(4)->Value(), yen(4000));
    Shot("kouza-entry-list.png");

    // The total lists every account's lines.
    f.SetGaiyouCurrent(f.HyouSougou(), 1, 1);
    Idle();
    EXPECT_EQ(f.LbKouzaName(), QStringLiteral("全財産 の明細"));

    // The find filter narrows the loaded lines; clearing it brings them back.
    Click(f.HyouSisan(), kCash);
    f.EdSearch()->setText(QStringLiteral("食料品"));
    EXPECT_THAT(Listed(), ::testing::ElementsAre(2));
    Trigger("AcrClear");
    EXPECT_EQ(Listed().size(), 5u);
}

TEST_F(KouzaScreen, OverviewDateInsideThePeriodMovesTheCursorOnly)
{
    TFrameKouzaSyukei& f = Open();
    Click(f.HyouSisan(), kCash);
    int opens = 0;
    f.MeisaiClt()->BeforeOpen = [&opens](zk::ds::TClientDataSet&) { ++opens; };
    f.DTPGaiyoSimeBiEdit()->setDate(QDate(2024, 1, 10));
    Idle();
    EXPECT_EQ(opens, 0);
    EXPECT_EQ(f.MeisaiClt()->FieldByName(QStringLiteral("DATANO")).AsInteger(), 1);
    f.DTPGaiyoSimeBiEdit()->setDate(QDate(2025, 3, 1));
    Idle();
    EXPECT_EQ(opens, 1);
}

TEST_F(KouzaScreen, IncomeAndExpenseOverviewAndItsColumns)
{
    TFrameKouzaSyukei& f = Open();
    Trigger("ActModeSyusi");
    Shot("kouza-income-expense.png");
    EXPECT_EQ(f.HyouSisan()->Cells(0, 0), QStringLiteral("収　　入"));
    EXPECT_EQ(f.HyouFusai()->Cells(0, 0), QStringLiteral("支　　出"));
    EXPECT_EQ(f.HyouSougou()->GetData(1, 1), f.HyouSisan()->GetData(1, 1) - f.HyouFusai()->GetData(1, 1));
    Click(f.HyouFusai(), kClothes);
    EXPECT_EQ(f.LbKouzaName(), QStringLiteral("被服費 の明細"));
    EXPECT_EQ(Caption("KariGaku"), QStringLiteral("支払金額"));
    EXPECT_EQ(Caption("KasiGaku"), QStringLiteral("収入金額"));
    EXPECT_EQ(Caption("ZanGaku"), QStringLiteral("期間累計"));
    EXPECT_EQ(Caption("KariName"), QStringLiteral("費目"));
    EXPECT_TRUE(Shown("KariName"));
    Click(f.HyouSisan(), kWages);
    EXPECT_EQ(Caption("KasiName"), QStringLiteral("費目"));
    EXPECT_TRUE(Shown("KasiName"));
    f.SetGaiyouCurrent(f.HyouSougou(), 1, 1);
    Idle();
    EXPECT_EQ(f.LbKouzaName(), QStringLiteral("年度内収支 の明細"));
    EXPECT_TRUE(Shown("KariName") && Shown("KasiName"));
    EXPECT_THAT(f.LbSyukeiDate().toStdString(), ::testing::HasSubstr("(期間累計)"));
}

// A period command reads the list again; the overview is counted again only
// where it counts from the period's first day (income and expense), not the
// asset overview, which sums every line up to its day.
TEST_F(KouzaScreen, PeriodCommandsListTheirLinesAndTheOverviewFollowsWhereItCounts)
{
    Line(11, QDate(2022, 5, 10), kCash, kWages, 30000);  // long before the 12 months and the year
    Reload();
    TFrameKouzaSyukei& f = Open();
    TExpandCurrencyGrid* s = f.HyouSisan();
    Click(s, kCash);
    const std::vector<int> months = Listed();
    EXPECT_EQ(std::count(months.begin(), months.end(), 11), 0);
    const zk::Currency cash = s->GetData(1, RowOf(s, kCash));
    EXPECT_EQ(cash, yen(82000));

    Trigger("ActMeisaiKakoAllYear");  // the period menu's command
    EXPECT_EQ(f.LbKouzaName(), QStringLiteral("現金 の明細"));
    EXPECT_THAT(Listed(), ::testing::ElementsAre(0, 11, 1, 5, 2, 3)) << "every line of cash, the opening first";
    EXPECT_EQ(f.FooterEdit(0)->Value(), yen(10000)) << "all data starts from the opening balance";
    EXPECT_EQ(s->GetData(1, RowOf(s, kCash)), cash);

    // Income and expense: wages of the 12 months, then of all data.
    Trigger("ActMeisaiMonth12");
    Trigger("ActModeSyusi");
    const int wages = RowOf(f.HyouSisan(), kWages);
    ASSERT_GT(wages, 0);
    const zk::Currency inMonths = f.HyouSisan()->GetData(1, wages);
    Trigger("ActMeisaiYear");
    const zk::Currency inYear = f.HyouSisan()->GetData(1, wages);
    EXPECT_NE(inYear, inMonths) << "the fixture must tell the periods apart";
    f.DoSyukei(false);  // counted afresh
    Idle();
    EXPECT_EQ(f.HyouSisan()->GetData(1, wages), inYear);
}

TEST_F(KouzaScreen, DifferingClosingDaysForceCalendarMonths)
{
    sql(QStringLiteral("UPDATE HIMOKU SET SIMEBI = 25 WHERE CODE = 2"));
    Reload();
    TFrameKouzaSyukei& f = Open();
    EXPECT_TRUE(f.Act(QStringLiteral("ActKoyomi"))->isChecked());
    Trigger("ActModeSyusi");
    prompt.answers = {zk::MsgButton::OK};
    Trigger("ActGetudo");
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_THAT(prompt.asked[0].toStdString(), ::testing::HasSubstr("月度集計モードは使用できません"));
    EXPECT_TRUE(f.Act(QStringLiteral("ActKoyomi"))->isChecked());
    EXPECT_FALSE(f.SyukeiData().GetudoMode());
}

TEST_F(KouzaScreen, AccountDetailRowsTabsAndCaptions)
{
    TFrameKouzaSyukei& f = Open();
    f.CmbYear()->setCurrentIndex(f.CmbYear()->findData(2024));
    f.CmbMonth()->setCurrentIndex(f.CmbMonth()->findData(1));
    Trigger("ActModeKouza");
    f.CmbYear()->setCurrentIndex(f.CmbYear()->findData(2024));
    f.CmbMonth()->setCurrentIndex(f.CmbMonth()->findData(1));
    Idle();
    Shot("kouza-detail-all.png");
    TExpandCurrencyGrid* g = f.HyouSyousai();
    EXPECT_EQ(f.TabCntKouza()->tabText(0), QStringLiteral("全部"));
    EXPECT_GT(f.TabCntKouza()->count(), 2);
    const int card = ColOf(kCard), cash = ColOf(kCash);
    ASSERT_GT(card, 0);
    ASSERT_GT(cash, 0);
    EXPECT_EQ(g->Cells(0, 1), QStringLiteral("締 め 日"));
    EXPECT_EQ(g->Cells(card, 2), QStringLiteral("27日"));
    EXPECT_EQ(g->Cells(cash, 2), QStringLiteral("―"));
    EXPECT_EQ(g->Cells(0, 3), QStringLiteral("前月度残高"));
    EXPECT_EQ(g->GetData(cash, 7), yen(52000));
    EXPECT_EQ(g->RowCount(), 10);

    ShowTab(QStringLiteral("ローン"));
    Shot("kouza-detail-class.png");
    ASSERT_GT(ColOf(kLoan), 0);
    EXPECT_EQ(g->Cells(0, 4), QStringLiteral("当月返済額"));
    EXPECT_EQ(g->Cells(0, 5), QStringLiteral("当月借入額"));
    EXPECT_EQ(ColOf(kCash), -1);

    Trigger("ActKoyomi");
    EXPECT_EQ(g->RowCount(), 12);
    EXPECT_EQ(g->Cells(0, 3), QStringLiteral("前月　残高"));
    EXPECT_EQ(g->Cells(0, 9), QStringLiteral("集計日残高"));
}

TEST_F(KouzaScreen, LineChartAndPieFollowTheSelection)
{
    // 31 January gets three lines of cash, so that its point must be the
    // balance after the last of them.
    Line(101, QDate(2024, 1, 31), kDrinks, kCash, 400);
    Line(102, QDate(2024, 1, 31), kGroceries, kCash, 600);
    TFrameKouzaSyukei& f = Open();
    Click(f.HyouSisan(), kCash);
    ASSERT_TRUE(f.NenkanChartView()->isVisibleTo(&f));
    const QList<QPointF> pts = f.Series1()->points();
    ASSERT_GT(pts.size(), 300);
    EXPECT_EQ(f.AxisY()->min(), 0.0) << "a balance that never goes below 0";
    // The marker stands on the current row's day (31 January).
    ASSERT_EQ(f.Series2()->count(), 2);
    EXPECT_EQ(QDateTime::fromMSecsSinceEpoch(qint64(f.Series2()->at(0).x())).date(), QDate(2024, 1, 31));
    // A click on the line finds the last row on or before the day.
    f.NenkanChartClickSeries(QDate(2024, 1, 15));
    EXPECT_EQ(f.MeisaiClt()->FieldByName(QStringLiteral("DATANO")).AsInteger(), 1);
    // Each day of the line stands at the balance after that day's last line
    // in the list's order, also on days with several lines.
    QMap<QDate, double> dayEnd;
    QMap<QDate, int> linesOfDay;
    zk::ds::TClientDataSet& list = *f.MeisaiClt();
    for (list.First(); !list.Eof(); list.Next()) {
        const QDate d = list.FieldByName(QStringLiteral("RECDATE")).AsDate();
        dayEnd[d] = list.FieldByName(QStringLiteral("ZanGaku")).AsCurrency().toDouble();
        ++linesOfDay[d];
    }
    int checked = 0, crowded = 0;
    for (const QPointF& p : pts) {
        const QDate d = QDateTime::fromMSecsSinceEpoch(qint64(p.x())).date();
        const auto it = dayEnd.constFind(d);
        if (it == dayEnd.constEnd()) continue;
        EXPECT_EQ(p.y(), *it) << d.toString(Qt::ISODate).toStdString();
        ++checked;
        if (linesOfDay.value(d) > 1) ++crowded;
    }
    EXPECT_GE(checked, 3);
    EXPECT_GT(crowded, 0) << "a day of several lines";

    // The pie of the asset table: one slice per account above 0, ascending;
    // a click on a slice selects its row.
    f.SetChartEn();
    ASSERT_TRUE(f.ChartEnView()->isVisibleTo(&f));
    const QList<QPieSlice*> slices = f.PieSeries()->slices();
    ASSERT_GE(slices.size(), 2);
    for (int i = 1; i < slices.size(); ++i) EXPECT_LE(slices[i - 1]->value(), slices[i]->value());
    for (QPieSlice* s : slices) EXPECT_GT(s->value(), 0);
    f.ChartEnClickSeries(f.HyouSisan()->Cells(0, RowOf(f.HyouSisan(), kBank)));
    Idle();
    EXPECT_EQ(f.LbKouzaName(), QStringLiteral("普通預金 の明細"));
    EXPECT_EQ(f.HyouSisan()->Row(), RowOf(f.HyouSisan(), kBank));
    Shot("kouza-asset-pie.png");

    // A month's list spans the day before it and its days, so however few
    // lines it holds the chart stays; fewer than two days is the rule
    // function's case. A list that is closed hides the chart.
    f.Act(QStringLiteral("ActMeisaiMonth"))->trigger();
    Idle();
    EXPECT_TRUE(f.NenkanChartView()->isVisibleTo(&f));
    f.Deactivate();
    f.SetNenkanChart();
    EXPECT_FALSE(f.NenkanChartView()->isVisibleTo(&f));
}

// On a machine without a printer every print says so and ends: no preview
// waits for the user, the list stays usable and its columns as they were.
TEST_F(KouzaScreen, APreviewWithoutAPrinterIsReleased)
{
    TFrameKouzaSyukei& f = Open();
    Click(f.HyouSisan(), kCash);
    ASSERT_TRUE(f.MeisaiClt()->Active());
    const bool reservedShown = Shown("RESERVED");
    PrinterMissingHook() = [] { return true; };
    struct Restore {
        ~Restore() { PrinterMissingHook() = nullptr; }
    } restore;
    int opened = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            ++opened;
            w->close();
        }
    });
    watch.start(20);
    const QString noPrinter = QStringLiteral("プリンタの設定ができません。");
    prompt.answers = {zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::OK, zk::MsgButton::OK};
    f.ActPrintHyouExecute();  // the asset overview report
    f.ActPrintMeisaiExecute();
    f.ActPrintGraphExecute();
    EXPECT_EQ(prompt.asked, QStringList(3, noPrinter));
    EXPECT_FALSE(f.MeisaiClt()->ControlsDisabled());
    EXPECT_EQ(Shown("RESERVED"), reservedShown);
    Trigger("ActModeKouza");
    prompt.asked.clear();
    f.ActPrintHyouExecute();  // the detail table
    EXPECT_EQ(prompt.asked, QStringList(1, noPrinter));
    EXPECT_EQ(opened, 0);
}

TEST_F(KouzaScreen, BalanceAdjustmentFromTheDetailAndTheTablesFollow)
{
    TFrameKouzaSyukei& f = Open();
    Trigger("ActModeKouza");
    f.CmbYear()->setCurrentIndex(f.CmbYear()->findData(2024));
    f.CmbMonth()->setCurrentIndex(f.CmbMonth()->findData(1));
    Idle();
    ClickDetail(kCash);
    ASSERT_TRUE(f.ActZanTyouseiEnabled());
    EXPECT_EQ(f.LbKouzaName(), QStringLiteral("現金 の明細"));
    int shown = 0;
    f.ShowZandaka = [&](TFormZandaka& d) {
        ++shown;
        d.show();
        EXPECT_EQ(d.TyouSeiMotoGaku(), yen(52000)) << "the balance at the end of the shown month";
        EXPECT_EQ(d.TyouSeiMotoDate(), QDate(2024, 1, 31));
        EXPECT_TRUE(d.SelectAite(kWages));
        d.FltEditAfter()->SetValue(yen(60000));
        d.FltEditAfterxValueSet();
        d.grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("kouza-balance-adjustment.png")));
        d.BtnExecute()->click();
        EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(QLatin1Char(' ')).toStdString();
        return d.result();
    };
    Trigger("ActZanTyousei");
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(f.HyouSyousai()->GetData(ColOf(kCash), 7), yen(60000));
    EXPECT_EQ(f.FooterEdit(4)->Value(), yen(58000)) << "the list followed: 50,000 + 8,000";

    // Not in the overviews, nor for the all-accounts list.
    Trigger("ActModeSisan");
    Trigger("ActZanTyousei");
    EXPECT_EQ(shown, 1);
}

TEST_F(KouzaScreen, PrintsTheDetailTheOverviewAndThePassbook)
{
    TFrameKouzaSyukei& f = Open();
    const zk::test::TempFolder out;
    Click(f.HyouSisan(), kCash);
    {
        std::unique_ptr<TFormLrpPreView> p = f.MakeLrpPreview();
        ASSERT_FALSE(p->PrinterKitError());
        EXPECT_EQ(p->Title(), QStringLiteral("資産概要"));
        const QByteArray pdf = PageAndPdf(*p, out, QStringLiteral("kouza-asset-report"));
        EXPECT_FALSE(pdf.isEmpty());
    }
    {
        std::unique_ptr<TFormLrpPreView> p = f.MakeMeisaiPreview();
        ASSERT_TRUE(p);
        ASSERT_NE(p->AutoFrame(), nullptr);
        EXPECT_EQ(p->Title(), QStringLiteral("通帳"));
        EXPECT_EQ(p->AutoFrame()->ItTitle, QStringLiteral("現金 の明細"));
        EXPECT_EQ(p->AutoFrame()->ItSubTitle, QStringLiteral("通帳"));
        EXPECT_EQ(p->AutoFrame()->ItKikan, QStringLiteral("2023年7月1日 ～ 2024年6月30日"));
        PageAndPdf(*p, out, QStringLiteral("kouza-passbook"));
    }
    {
        std::unique_ptr<TFormPrintPreViewChart> p = f.MakeChartPreview();
        EXPECT_EQ(p->TargetChart.data(), f.NenkanChart());
    }
    Trigger("ActModeKouza");
    f.CmbYear()->setCurrentIndex(f.CmbYear()->findData(2024));
    f.CmbMonth()->setCurrentIndex(f.CmbMonth()->findData(1));
    Idle();
    std::unique_ptr<TFormPrintPreViewHyou> p = f.MakeHyouPreview();
    EXPECT_EQ(p->PaperTitle(), QStringLiteral("2024年度 1月分"));
    EXPECT_EQ(p->PaperSubTitle(), QStringLiteral("月度"));
    EXPECT_EQ(p->SaveSection(), QStringLiteral("PreViewHyouFrameKouzaSyukei"));
    ASSERT_EQ(p->Grids().size(), 1u);
    EXPECT_TRUE(p->Landscape());
    const QByteArray pdf = PageAndPdf(*p, out, QStringLiteral("kouza-detail-print"));
    EXPECT_TRUE(pdf.contains("Mincho")) << "the print face is a Mincho one";
}

TEST_F(KouzaScreen, ExportsTheTablesAndTheList)
{
    TFrameKouzaSyukei& f = Open();
    const zk::test::TempFolder out;
    const QString file = f.ActExcelHyouExecute(out.file(QStringLiteral("kouza-overview.xlsx")));
    ASSERT_TRUE(QFile::exists(file));
    Keep(file, QStringLiteral("kouza-overview.xlsx"));
    const zk::test::XlsxProbe x(file);
    const QString texts = QString::fromUtf8(x.member(QStringLiteral("xl/workbook.xml")) +
                                            x.member(QStringLiteral("xl/sharedStrings.xml")));
    EXPECT_TRUE(texts.contains(QStringLiteral("資産概要")));
    EXPECT_TRUE(texts.contains(QStringLiteral("2024年1月31日現在")));
    const Currency net = f.HyouSisan()->GetData(1, 1) - f.HyouFusai()->GetData(1, 1);
    EXPECT_TRUE(texts.contains(net.format(0) + QStringLiteral(" 円"))) << net.format(0).toStdString();
    QHash<QString, zk::test::ProbeCell> names;
    for (int r = 1; r <= 40; ++r)
        for (const char* col : {"A", "D"}) {
            const zk::test::ProbeCell c = x.cell(0, QStringLiteral("%1%2").arg(QLatin1String(col)).arg(r));
            if (!c.value.isEmpty() && !names.contains(c.value)) names.insert(c.value, c);
        }
    ASSERT_TRUE(names.contains(QStringLiteral("現金")));
    ASSERT_TRUE(names.contains(QStringLiteral("ショッピングカード")));
    ASSERT_TRUE(names.contains(QStringLiteral("クレジット")));
    EXPECT_TRUE(names[QStringLiteral("クレジット")].bold) << "a class row";
    EXPECT_FALSE(names[QStringLiteral("ショッピングカード")].bold);
    EXPECT_GT(names[QStringLiteral("ショッピングカード")].indent, names[QStringLiteral("クレジット")].indent);

    // Two decimals on a two-decimal book.
    const int saved = FormatSettings().CurrencyDecimals;
    FormatSettings().CurrencyDecimals = 2;
    const QString two = f.ActExcelHyouExecute(out.file(QStringLiteral("kouza-overview-2.xlsx")));
    FormatSettings().CurrencyDecimals = saved;
    auto formats = [](const QString& book) {
        const zk::test::XlsxProbe p(book);
        QSet<QString> out;
        for (int r = 1; r <= 40; ++r) out.insert(p.cell(0, QStringLiteral("B%1").arg(r)).numFmt);
        return out;
    };
    EXPECT_TRUE(formats(two).contains(QStringLiteral("#,##0.00;[Red]-#,##0.00")));
    EXPECT_FALSE(formats(file).contains(QStringLiteral("#,##0.00;[Red]-#,##0.00")));

    Trigger("ActModeKouza");
    const QString detail = f.ActExcelHyouExecute(out.file(QStringLiteral("kouza-detail.xlsx")));
    EXPECT_TRUE(QString::fromUtf8(zk::test::XlsxProbe(detail).member(QStringLiteral("xl/workbook.xml"))).contains(QStringLiteral("全部")));

    Trigger("ActModeSisan");
    Click(f.HyouSisan(), kCash);
    const QString lines = f.ActExcelMeisaiExecute(out.file(QStringLiteral("kouza-lines.xlsx")));
    ASSERT_TRUE(QFile::exists(lines));
    Keep(lines, QStringLiteral("kouza-lines.xlsx"));
    EXPECT_TRUE(QString::fromUtf8(zk::test::XlsxProbe(lines).member(QStringLiteral("xl/workbook.xml"))).contains(QStringLiteral("現金 の明細")));
}

TEST_F(KouzaScreen, JumpNeedsARealLineAndTheScreenIsKindSix)
{
    RegisterFrameKouzaSyukei(dm);
    TFrameFactory make = GetFrameClass(6);
    ASSERT_TRUE(make);
    std::unique_ptr<TCommonFrameForm> made(make(nullptr, false));
    EXPECT_NE(dynamic_cast<TFrameKouzaSyukei*>(made.get()), nullptr);
    EXPECT_NE(dynamic_cast<ILrpKouzaSyukeiScreen*>(made.get()), nullptr);
    made.reset();
    UnregisterFrameClass(6);

    TFrameKouzaSyukei& f = Open();
    Click(f.HyouSisan(), kCash);
    f.MeisaiClt()->First();  // the carry-forward row: DATANO 0
    f.ActJumpExecute();      // nothing happens, nothing fails
    EXPECT_TRUE(f.Act(QStringLiteral("ActJump"))->isEnabled());
}


// The chart's own zoom: a drag from top-left to bottom-right zooms into the
// rectangle, a drag the other way undoes it, a click without a drag leaves
// the scale alone.
TEST_F(KouzaScreen, DragZoomAndItsUndo)
{
    TFrameKouzaSyukei& f = Open();
    Click(f.HyouSisan(), kCash);
    QChartView* view = f.NenkanChartView();
    ASSERT_TRUE(view->isVisibleTo(&f));
    view->resize(600, 300);
    QApplication::processEvents();
    auto* x = qobject_cast<QDateTimeAxis*>(view->chart()->axes(Qt::Horizontal).value(0));
    ASSERT_NE(x, nullptr);
    struct Range {
        qint64 x0, x1;
        double y0, y1;
        bool operator==(const Range&) const = default;
    };
    auto range = [&] { return Range{x->min().toMSecsSinceEpoch(), x->max().toMSecsSinceEpoch(), f.AxisY()->min(), f.AxisY()->max()}; };
    const Range whole = range();
    const QRectF plot = view->chart()->plotArea();
    const QPoint a = view->mapFromScene(view->chart()->mapToScene(plot.topLeft() + QPointF(20, 20)));
    const QPoint b = view->mapFromScene(view->chart()->mapToScene(plot.center()));
    auto drag = [&](QPoint from, QPoint to) {
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);
        QApplication::processEvents();
    };

    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, a);
    EXPECT_EQ(range(), whole) << "a click is no zoom";
    drag(a, b);
    const Range zoomed = range();
    EXPECT_LT(zoomed.x1 - zoomed.x0, whole.x1 - whole.x0);
    EXPECT_LT(zoomed.y1 - zoomed.y0, whole.y1 - whole.y0);
    EXPECT_GT(zoomed.x0, whole.x0);
    drag(b + QPoint(40, 0), b + QPoint(140, -60));  // right and up: neither way
    EXPECT_EQ(range(), zoomed);
    drag(b, a);
    EXPECT_EQ(range(), whole);
}

// "Y固定" keeps the balance scale while other accounts are listed; let go,
// the scale is the listed account's again.
TEST_F(KouzaScreen, TheFixedYScaleStaysAcrossAccountsUntilReleased)
{
    TFrameKouzaSyukei& f = Open();
    auto* fix = f.NenkanChartView()->findChild<QToolButton*>(QStringLiteral("MySpBtnYFix"));
    ASSERT_NE(fix, nullptr);
    EXPECT_EQ(fix->text(), QStringLiteral("Y固定"));
    auto scale = [&] { return std::pair{f.AxisY()->min(), f.AxisY()->max()}; };
    Click(f.HyouSisan(), kBank);
    const auto bank = scale();
    const QList<QPointF> bankLine = f.Series1()->points();
    Click(f.HyouSisan(), kCash);
    const auto cash = scale();
    ASSERT_NE(cash, bank) << "the two accounts need scales of their own";

    fix->click();
    ASSERT_TRUE(fix->isChecked());
    Click(f.HyouSisan(), kBank);
    EXPECT_EQ(f.Series1()->points(), bankLine) << "the line is the bank's";
    EXPECT_EQ(scale(), cash) << "the scale stays";
    fix->click();
    EXPECT_EQ(scale(), bank);
}

// Months of differing closing days make no income-and-expense total: the
// screen never leaves month mode on for such a book, and an engine left in
// it still refuses the total's cell with the message and lists nothing new.
TEST_F(KouzaScreen, TheTotalCellRefusesMonthsOfDifferingClosingDays)
{
    TFrameKouzaSyukei& f = Open();
    Trigger("ActModeSyusi");
    Trigger("ActGetudo");
    ASSERT_TRUE(f.SyukeiData().GetudoMode());
    prompt.asked.clear();
    f.SetGaiyouCurrent(f.HyouSougou(), 1, 1);
    Idle();
    EXPECT_TRUE(prompt.asked.isEmpty()) << "one closing rule: the total lists";
    EXPECT_EQ(f.HyouSougou()->Row(), 1);

    sql(QStringLiteral("UPDATE HIMOKU SET SIMEBI = 25 WHERE CODE = 2"));
    Reload();
    TFrameKouzaSyukei& g = Open();
    Trigger("ActModeSyusi");
    Click(g.HyouFusai(), kClothes);
    const QString listed = g.LbKouzaName();
    const std::vector<int> rows = Listed();
    g.SyukeiData().SetGetudoMode(true);
    prompt.asked.clear();
    prompt.answers = {zk::MsgButton::OK};
    g.SetGaiyouCurrent(g.HyouSougou(), 1, 1);
    Idle();
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_THAT(prompt.asked[0].toStdString(), ::testing::HasSubstr("月度集計モードは使用できません"));
    EXPECT_EQ(g.LbKouzaName(), listed);
    EXPECT_EQ(Listed(), rows);
}

}  // namespace

// The lines of one day show their date once, as one cell down the run.
TEST_F(KouzaScreen, TheEntryListMergesTheDatesOfADay)
{
    Line(11, QDate(2024, 1, 31), kDrinks, kCash, 500);
    Reload();
    TFrameKouzaSyukei& f = Open();
    Click(f.HyouSisan(), kCash);
    TMyDBGrid* g = f.MeisaiGrid();
    EXPECT_EQ(f.ExportGrid1(), g) << "明細出力 writes the entry list";
    zk::ds::TClientDataSet& ds = *f.MeisaiClt();
    const zk::ds::TField& date = ds.FieldByName(QStringLiteral("RECDATE"));
    int first = -1;
    for (int r = 0; r + 1 < ds.DisplayRowCount(); ++r)
        if (ds.DisplayValue(r, date).toDate() == QDate(2024, 1, 31) &&
            ds.DisplayValue(r + 1, date).toDate() == QDate(2024, 1, 31)) {
            first = r;
            break;
        }
    ASSERT_GE(first, 0);
    int col = -1;
    for (int c = 0; c < g->ColumnCount(); ++c)
        if (g->Columns(c).FieldName() == QLatin1String("RECDATE")) col = c;
    ASSERT_GE(col, 0);
    g->scrollToTop();
    QCoreApplication::processEvents();
    const QImage im = g->grab().toImage();
    const auto darkest = [&](int row) {
        const QRect r = g->CellRect(col, row).adjusted(1, 1, -2, -2);
        int level = 255;
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                level = std::min(level, qGray(im.pixel(g->viewport()->mapTo(g, QPoint(x, y)))));
        return level;
    };
    EXPECT_LT(darkest(first), 100) << "the first line of the day shows the date";
    EXPECT_GT(darkest(first + 1), 200) << "the second leaves it out";
    const int x = g->CellRect(col, first).center().x();
    EXPECT_EQ(im.pixelColor(g->viewport()->mapTo(g, QPoint(x, g->CellRect(col, first).bottom()))),
              ToQColor(g->Columns(col).Color()))
        << "no line inside the day";
    Shot("kouza-entry-list-merged-dates.png");
}

// A change of skin reaches the tables, the list and the four bars; the
// list's scheduled line takes its style.
TEST_F(KouzaScreen, TheTablesListAndBarsTakeTheLookOnASkinChange)
{
    TFrameKouzaSyukei& f = Open();
    Click(f.HyouSisan(), kCash);
    TMyDBGrid* g = f.MeisaiGrid();
    // A corner of a line's category cell, where no text reaches.
    const auto nameBack = [&](int dataNo) {
        zk::ds::TClientDataSet& ds = *f.MeisaiClt();
        int row = 0;
        while (row < ds.DisplayRowCount() &&
               ds.DisplayValue(row, ds.FieldByName(QStringLiteral("DATANO"))).toInt() != dataNo)
            ++row;
        int col = 0;
        while (col < g->ColumnCount() && g->Columns(col).FieldName() != QLatin1String("KariName")) ++col;
        const QRect r = g->CellRect(col, row);
        return g->viewport()->grab().toImage().pixelColor(r.left() + 1, r.top() + 1);
    };
    for (const char* name : {"Office2016Dark", "MySkin_Caramel"}) {
        SCOPED_TRACE(name);
        com->SetSkin(QLatin1String(name));
        const TLineGridLook& l = LineGridLook();
        EXPECT_EQ(g->ActiveSelectedColor(), com->UseSkins() == usSkin ? l.SkinSelection : l.Selection);
        EXPECT_EQ(g->Color(), l.Background);
        EXPECT_EQ(f.HyouSougou()->GridlColor(), GridColorSet(4));
        EXPECT_EQ(f.HyouSisan()->GridlColor(), GridColorSet(1));
        EXPECT_EQ(f.HyouFusai()->GridlColor(), GridColorSet(2));
        for (const char* bar : {"BDCTop", "BdcSubTop", "BdcGaiyou", "BarJyouken"}) {
            QToolBar* b = f.findChild<QToolBar*>(QLatin1String(bar));
            ASSERT_TRUE(b) << bar;
            EXPECT_TRUE(b->styleSheet().contains(QStringLiteral("solid"))) << bar;
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(nameBack(5), ToQColor(*l.Reserved.Back)) << "the scheduled line";
        EXPECT_EQ(nameBack(1), ToQColor(l.Background));
        Shot((std::string("kouza-entry-list-skin-") + name + ".png").c_str());
    }
    com->SetSkin(QStringLiteral("Native"));
    for (const char* bar : {"BDCTop", "BdcSubTop", "BdcGaiyou", "BarJyouken"})
        EXPECT_FALSE(f.findChild<QToolBar*>(QLatin1String(bar))->styleSheet().contains(QStringLiteral("solid"))) << bar;
    com->SetSkin(QStringLiteral("Default"));
}

// A find text only hides rows: when the list reloads with it (another
// account, another period) the running balances, the footer and the line
// chart still count every line, and clearing it shows every row with its
// balance.
TEST_F(KouzaScreen, AFindTextHidesRowsWhileTheBalancesCountEveryLine)
{
    using ::testing::ElementsAre;
    using ::testing::Pair;
    TFrameKouzaSyukei& f = Open();
    MouseClick(f.HyouSisan(), 1, RowOf(f.HyouSisan(), kCash));
    const auto every = Balances();
    ASSERT_THAT(every, ElementsAre(Pair(0, yen(10000)), Pair(1, yen(60000)), Pair(5, yen(55000)),
                                   Pair(2, yen(52000)), Pair(3, yen(50000))));
    EXPECT_EQ(ChartMax(), 60000.0);

    Type(f.EdSearch(), QStringLiteral("食料品"));
    EXPECT_THAT(Balances(), ElementsAre(Pair(2, yen(52000))));
    MouseClick(f.HyouSisan(), 1, RowOf(f.HyouSisan(), kBank));
    MouseClick(f.HyouSisan(), 1, RowOf(f.HyouSisan(), kCash));
    ASSERT_EQ(f.EdSearch()->text(), QStringLiteral("食料品"));
    EXPECT_THAT(Balances(), ElementsAre(Pair(2, yen(52000))));
    EXPECT_EQ(f.FooterEdit(0)->Value(), yen(10000));
    EXPECT_EQ(f.FooterEdit(1)->Value(), yen(50000));
    EXPECT_EQ(f.FooterEdit(2)->Value(), yen(10000));
    EXPECT_EQ(f.FooterEdit(4)->Value(), yen(50000));
    EXPECT_EQ(ChartMax(), 60000.0) << "the chart draws every line";

    // January alone: carried 60,000, then 5,000 and 3,000 out.
    Trigger("ActMeisaiMonth");
    EXPECT_THAT(Balances(), ElementsAre(Pair(2, yen(52000))));
    EXPECT_EQ(f.FooterEdit(0)->Value(), yen(60000));
    EXPECT_EQ(f.FooterEdit(2)->Value(), yen(8000));
    EXPECT_EQ(f.FooterEdit(4)->Value(), yen(52000));

    ClickToolButton("AcrClear");
    EXPECT_TRUE(f.EdSearch()->text().isEmpty());
    EXPECT_THAT(Balances(), ElementsAre(Pair(0, yen(60000)), Pair(5, yen(55000)), Pair(2, yen(52000))));
}

// In calendar months the detail's search date brings its own fiscal year,
// however far from today it lies: the year box gains that year (in order)
// instead of going empty, and the table is of that year.
TEST_F(KouzaScreen, ASearchDateFarFromTodayShowsItsOwnYear)
{
    TFrameKouzaSyukei& f = Open();
    Trigger("ActModeKouza");
    Trigger("ActKoyomi");
    const int now = QDate::currentDate().year();
    for (const QDate& d : {QDate(now - 12, 3, 15), QDate(now + 7, 5, 1), QDate(2024, 1, 31)}) {
        SCOPED_TRACE(d.toString(Qt::ISODate).toStdString());
        TDateEditHoliday* e = f.DTPDateSearch();
        // Into the year, as after a click on it; the digits run on to the
        // month and the day.
        e->setFocus();
        e->setSelectedSection(QDateTimeEdit::YearSection);
        QTest::keyClicks(e, d.toString(QStringLiteral("yyyyMMdd")));
        QTest::keyClick(e, Qt::Key_Return);
        Idle();
        ASSERT_EQ(e->date(), d) << e->text().toStdString();
        EXPECT_EQ(f.CmbYear()->currentText(), QString::number(d.year()));
        EXPECT_EQ(f.CmbMonth()->currentText(), QString::number(d.month()));
        EXPECT_EQ(f.SyukeiData().CurrentNendo(), d.year());
        EXPECT_EQ(f.SyukeiData().CurrentGetudo(), d.month());
    }
    for (int i = 1; i < f.CmbYear()->count(); ++i)
        EXPECT_LT(f.CmbYear()->itemData(i - 1).toInt(), f.CmbYear()->itemData(i).toInt());
    EXPECT_EQ(f.HyouSyousai()->GetData(ColOf(kCash), 7), yen(52000)) << "back in 2024, January's figures";
}

// A click on a row's name opens its list as a click on its amount does; the
// line is drawn in the colour of the node's class and its pen a shade
// darker in every channel (the total's list has no class: green).
TEST_F(KouzaScreen, ClickingANameListsItsLinesInItsClassColour)
{
    TFrameKouzaSyukei& f = Open();
    struct Case {
        TExpandCurrencyGrid* grid;
        int code;  // 0: the total row
        QString title;
        QColor pen;  // the line's colour a shade darker
    } cases[] = {
        {f.HyouFusai(), kCard, QString(), QColor(0xEE, 0x33, 0x33)},  // of 0xFF4444
        {f.HyouSisan(), kBank, QString(), QColor(0x3C, 0x3C, 0xEE)},  // of 0x4D4DFF
        {f.HyouSougou(), 0, QStringLiteral("全財産 の明細"), QColor(0x00, 0xBF, 0x57)},  // of 0x00D068
    };
    for (const Case& c : cases) {
        const int row = c.code ? RowOf(c.grid, c.code) : 1;
        SCOPED_TRACE(c.grid->Cells(0, row).toStdString());
        MouseClick(c.grid, 0, row);
        EXPECT_EQ(f.LbKouzaName(), c.title.isEmpty() ? c.grid->Cells(0, row).trimmed() + QStringLiteral(" の明細") : c.title);
        EXPECT_EQ(f.Series1()->pen().color(), c.pen);
    }
    Shot("kouza-name-click.png");
}

// The pie's labels are written whole, however lopsided the shares: the pie
// leaves its labels the room they need.
TEST_F(KouzaScreen, ThePieWritesItsLabelsWhole)
{
    Line(20, QDate(2024, 1, 5), kBank, kWages, 400000);  // the bank holds 90.2 % of the assets
    TFrameKouzaSyukei& f = Open();
    // A tall window: the pie grows to the panel's width.
    f.resize(1600, 1000);
    QCoreApplication::processEvents();
    MouseClick(f.HyouSisan(), 1, RowOf(f.HyouSisan(), kBank));
    QCoreApplication::processEvents();
    ASSERT_TRUE(f.ChartEnView()->isVisibleTo(&f));
    QStringList labels, drawn;
    for (QPieSlice* s : f.PieSeries()->slices()) labels << s->label();
    ASSERT_TRUE(labels.contains(QStringLiteral("普通預金 90.2 %"))) << labels.join(u'|').toStdString();
    for (QGraphicsItem* i : f.ChartEnView()->scene()->items())
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(i); t && t->isVisible()) drawn << t->toPlainText();
    for (const QString& l : labels) EXPECT_TRUE(drawn.contains(l)) << l.toStdString() << " drawn as " << drawn.join(u'|').toStdString();
    f.ChartEnView()->grab().save(QDir(zk::test::outputFolder()).filePath(QStringLiteral("kouza-pie-labels.png")));
}
