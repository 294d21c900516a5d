// Screen 11 on a book: a card typed in and saved shows its lines, a failed
// save keeps the card on screen, and the pictures of both sides.
#include "ScheduleBookFixture.h"

#include "BookList.h"
#include "ClientDataSet.h"
#include "ComMod.h"
#include "ConnectionString.h"
#include "Cp932.h"
#include "CrashHarness.h"
#include "DataGrid.h"
#include "DatModServices.h"
#include "FormReseveMonthly.h"
#include "FrameMeisai.h"
#include "FormLrpPreView.h"
#include "FrameAutoLightRep.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "FormSelecter.h"
#include "FrameMeisai.h"
#include "FrameReserve.h"
#include "MyRegistryIniFile.h"
#include "LineGridLook.h"
#include "GridExport.h"
#include "ExportTable.h"
#include "MeisaiDatMod.h"
#include "ReserveClock.h"
#include "ReserveMod.h"
#include "XlsxProbe.h"

#include <QButtonGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QMainWindow>
#include <QScopeGuard>
#include <QTest>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QLineEdit>
#include <QMenu>
#include <QElapsedTimer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTimer>
#include <QToolBar>

using namespace zk::scheduletest;

namespace {

// Another program on the same book: saves one expense card and ends.
ZK_CRASH_WRITER(SaveACardElsewhere)
{
    // Nobody can answer a message box in this process, so the scripted prompt takes the questions,
    // and their text goes to the error output when the save fails.
    zk::ScriptedPrompt prompt;
    zk::PromptScope scope(prompt);
    // The first argument is the path of the book file. It has to be in this process's book list
    // before OpenKakeibo looks for a book.
    AppBookList().Write(QStringLiteral("わが家"), MakeConnectionString(false, {}, {}, {}, {}, args.value(0), false));
    TDatMod dm;
    // Exit code 2 means the book did not open and 4 that the card was not saved. The parent test
    // requires 0 and prints the error output otherwise.
    if (!dm.OpenKakeibo(QString())) std::exit(2);
    // The hook set by the parent's SetUp does not reach this process, so the fixed day is set here
    // again.
    SetReserveToday([] { return kToday; });
    TReserveMod rm(dm);
    rm.SetSyuSiIdo(ssDeru);
    rm.LoadCard(0);
    zk::ds::TClientDataSet& c = rm.ReserveCardClt;
    c.Edit();
    const QVariantMap fields{{"NAME", QStringLiteral("よそで保存")}, {"STARTDATE", QDate(2024, 7, 1)},
                             {"ENDDATE", QDate(2024, 8, 1)},     {"StartYear", 2024},
                             {"StartMonth", 7},                  {"EndYear", 2024},
                             {"EndMonth", 8},                    {"POSTDATE", 10},
                             {"KARICODE", kGroceries},           {"KASICODE", kCash},
                             {"KINGAKU", QVariant::fromValue(zk::Currency::fromInt(500))}};
    // A QVariantMap is walked in key order, so ENDDATE is set first and StartYear last, whatever
    // the order of the list above.
    for (auto it = fields.begin(); it != fields.end(); ++it) c.FieldByName(it.key()).SetValue(it.value());
    // Post closes the edit in the data set, and SaveCard then writes the card to the book.
    c.Post();
    if (!rm.SaveCard()) {
        std::fprintf(stderr, "save failed: %s\n", qPrintable(prompt.asked.join(u'\n')));
        std::exit(4);
    }
}


// Runs the reservation screen on the fixture's book with a fixed today. The tests fill a card
// through pick, type and typeRentCard, save it, and then compare the screen's data sets, its tabs
// and the tables of the book. Setting a widget from code does not send the signals of a user's
// action, which is why the helpers emit them.
class FrameReserveTest : public ScheduleBookFixture {
protected:
    void SetUp() override
    {
        ScheduleBookFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that method alone, so this check keeps
        // the screen from being built on a book that did not open. TearDown still runs and copes
        // with an empty screen pointer.
        if (HasFatalFailure()) return;
        SetReserveToday([] { return kToday; });
        screen.reset(MakeCommonForm<TFrameReserve>(dm, nullptr, false));
        screen->resize(1280, 720);
        screen->FirstShowInit();
        screen->show();
    }
    void TearDown() override
    {
        // The screen was built on the fixture's dm, so it goes before the base class tears the
        // book down. The empty hook then removes the fixed day, which would otherwise stay set for
        // later tests.
        screen.reset();
        SetReserveToday({});
        ScheduleBookFixture::TearDown();
    }
    void pick(QComboBox* box, const QVariant& data)
    {
        // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, hence the
        // explicit signal. Data that is not in the box gives index -1 and leaves nothing selected.
        box->setCurrentIndex(box->findData(data));
        emit box->activated(box->currentIndex());
    }
    void type(QLineEdit* e, const QString& text)
    {
        // setText does not emit editingFinished, so the signal is sent by hand, as if the user had
        // left the edit.
        e->setText(text);
        emit e->editingFinished();
    }
    // "家賃" from this month to the end of the year, fixed, month end, before weekends.
    void typeRentCard(int category)
    {
        TFrameReserve& s = *screen;
        type(s.EdName, QStringLiteral("家賃"));
        pick(s.CmbHimoku, category);
        pick(s.CmbAite, kBank);
        type(s.EdKingaku, QStringLiteral("80000"));
        // June to December are seven months, and at 80000 a month this gives the seven lines and
        // the sum of 560,000 that the tests expect.
        pick(s.CmbStartYear, 2024);
        pick(s.CmbStartMonth, 6);
        pick(s.CmbEndYear, 2024);
        pick(s.CmbEndMonth, 12);
        // The value 0 stands for the month end. With shift button 3 a month end on a weekend moves
        // back: 30 June 2024 is a Sunday, so its line falls on Friday 28 June.
        pick(s.DBCmbBoxPostDate, 0);
        s.DBRGHolidayShift->button(3)->click();
    }
    void shot(const char* name)
    {
        zk::test::Spin(30);
        EXPECT_TRUE(screen->grab().save(zk::test::outputFolder() + QStringLiteral("/") + QLatin1String(name)));
    }
    std::unique_ptr<TFrameReserve> screen;
};

TEST_F(FrameReserveTest, ARentCardSavedShowsOneLineAMonthOffWeekends)
{
    EXPECT_EQ(screen->CTabCnt->count(), 1);
    EXPECT_EQ(screen->CTabCnt->tabText(0), QStringLiteral("新規予約1"));
    // The card scrolls rather than stretching the main window past a 1280x800 display.
    EXPECT_LE(screen->minimumSizeHint().height(), 600);
    typeRentCard(kClothes);
    screen->BtnSaveCard->click();
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'\n').toStdString();
    ASSERT_TRUE(screen->SaveToDB());
    zk::ds::TClientDataSet& l = screen->Reserve().Meisai().MeisaiClt;
    EXPECT_EQ(l.RecordCount(), 7);
    for (l.First(); !l.Eof(); l.Next()) {
        const QDate d = l.FieldByName(QStringLiteral("RECDATE")).AsDate();
        // Qt counts Monday as 1 and Saturday as 6, so a value below 6 is a working day.
        EXPECT_LT(d.dayOfWeek(), 6) << d.toString(Qt::ISODate).toStdString();
        // Moving off a weekend takes a month end back by two days at most, so a day before the
        // 25th would mean that the line was not placed from the month end.
        EXPECT_GE(d.day(), 25);
    }
    // This counts the rows of the table itself, so the lines are known to be in the book and not
    // just in the screen's data set.
    EXPECT_EQ(column(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE STYLE = 4 AND RESERVED = True")).value(0).toInt(), 7);
    EXPECT_EQ(screen->CTabCnt->tabText(0), QStringLiteral("家賃"));
    shot("schedule-screen-expense.png");

    // The income side: a salary card.
    screen->CmbBoxSyusiIdo->setCurrentIndex(0);
    emit screen->CmbBoxSyusiIdo->activated(0);
    type(screen->EdName, QStringLiteral("給与"));
    pick(screen->CmbHimoku, kWages);
    pick(screen->CmbAite, kBank);
    type(screen->EdKingaku, QStringLiteral("250000"));
    pick(screen->CmbStartYear, 2024);
    pick(screen->CmbStartMonth, 4);
    pick(screen->CmbEndYear, 2024);
    pick(screen->CmbEndMonth, 9);
    pick(screen->DBCmbBoxPostDate, 25);
    screen->DBRGHolidayShift->button(3)->click();
    screen->BtnSaveCard->click();
    ASSERT_TRUE(screen->SaveToDB()) << prompt.asked.join(u'\n').toStdString();
    // April to September are six months, and the two before June get their lines too. The rent
    // card's seven lines are no longer in the list, which holds the lines of the card shown.
    EXPECT_EQ(screen->Reserve().Meisai().MeisaiClt.RecordCount(), 6);
    shot("schedule-screen-income.png");
}

// The list of the card's lines as the user types into it: the footer sums
// what is listed; with the book's code input on, a code typed into the
// category column is the category; the docked assistant opens for it.
TEST_F(FrameReserveTest, TheListSumsItsLinesTakesCodesAndServesTheAssistant)
{
    // The code input setting is shared by the whole program. The scope guard puts it back even
    // when a failed ASSERT leaves the test early.
    const bool keepCode = CommonState().CodeInput();
    const auto restore = qScopeGuard([&] { CommonState().SetCodeInput(keepCode); });
    CommonState().SetCodeInput(true);
    QMainWindow main;
    main.resize(1300, 760);
    TMyRegistryIniFile settings(QStringLiteral("Software/ZumiTest/ReserveSelecter"));
    auto* sel = new TFormSelecter(dm, settings, &main);
    sel->CreateForm();
    sel->SetDockParent(&main);
    // Qt::Widget turns the assistant from a window of its own into a plain child, so that it can
    // sit inside the main window.
    sel->setWindowFlags(Qt::Widget);
    sel->HideCaption();
    sel->hide();
    screen->Reload();  // as the main window does when the screen is made current
    ASSERT_EQ(sel->LinkForm(), screen.get());

    typeRentCard(kClothes);
    QTest::mouseClick(screen->BtnSaveCard, Qt::LeftButton);
    zk::ds::TClientDataSet& l = screen->Reserve().Meisai().MeisaiClt;
    ASSERT_EQ(l.RecordCount(), 7) << prompt.asked.join(u'\n').toStdString();
    auto* sum = screen->FrMeisai->findChild<QLabel*>(QStringLiteral("BbLbKarigou"));
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->text(), QStringLiteral("560,000"));

    TMyDBGrid& g = screen->FrMeisai->Grid();
    int column = -1;
    // The field may also have a hidden column, which cannot be clicked, so the column must be
    // visible as well.
    for (int c = 0; c < g.ColumnCount(); ++c)
        if (g.Columns(c).FieldName() == u"KARICODE" && g.Columns(c).Visible()) column = c;
    ASSERT_GE(column, 0);
    g.setFocus();
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, g.CellRect(column, 0).center());
    zk::test::Spin(20);
    EXPECT_EQ(sel->SelecterItem(), siHimoku) << "the assistant serves the category column";
    // The first key opens the cell; the user selects its text and types the code over it.
    QTest::keyClick(&g, Qt::Key_1);
    ASSERT_TRUE(g.InplaceEditor());
    // The editor may be made of several widgets, in which case the keys have to go to the inner
    // one that holds the focus.
    QWidget* editor = QApplication::focusWidget() ? QApplication::focusWidget() : g.InplaceEditor();
    // The key that opened the cell has already put a "1" there. Selecting everything makes the
    // code replace it instead of following it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, QString::number(kGroceries));
    QTest::keyClick(editor, Qt::Key_Return);
    // Enter may have moved the grid to another row, so the data set goes back to the first line,
    // the one that was edited.
    l.First();
    EXPECT_EQ(l.FieldByName(QStringLiteral("KARICODE")).AsInteger(), kGroceries);
    // Deactivating the screen must release the assistant's link to it, which is checked before the
    // assistant is deleted.
    screen->Deactivate();
    EXPECT_EQ(sel->LinkForm(), nullptr);
    // Deleted by hand while settings still exists. Its parent main is declared before settings and
    // so would delete it only after settings had gone.
    delete sel;
}

// The card's lines on paper and in a sheet; nothing to print before it has any.
// "再生成" asks about the card's years without holidays; each answer of the
// question either makes the missing months' lines (all holidays, or weekends
// only), opens the calendar, or does nothing.
TEST_F(FrameReserveTest, RegenerationFollowsTheHolidayCheck)
{
    typeRentCard(kClothes);
    screen->BtnSaveCard->click();
    ASSERT_TRUE(screen->SaveToDB()) << prompt.asked.join(u'\n').toStdString();
    zk::ds::TClientDataSet& l = screen->Reserve().Meisai().MeisaiClt;
    ASSERT_EQ(l.RecordCount(), 7);
    struct Case {
        const char* name;
        bool holidays;  // 2024 has its holidays
        TNonHolidayResult answer;
        bool asked, calendar;
        int lines;  // after one line was deleted
    };
    // A regeneration that runs brings the deleted line back, 6 to 7, and one that does not run
    // leaves 6. The case with holidays comes last because its rows stay in DATELIST, and 2024
    // would no longer be asked about afterwards.
    const Case cases[] = {
        {"キャンセル", false, TNonHolidayResult::Cancel, true, false, 6},
        {"カレンダー設定をする", false, TNonHolidayResult::OpenCalendar, true, true, 6},
        {"土日だけ検査して実行", false, TNonHolidayResult::WeekendOnly, true, false, 7},
        {"the year has its holidays", true, TNonHolidayResult::Cancel, false, false, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The ten days lie in January, while the card's lines run from June to December. They
        // change the outcome of the holiday check without moving a line.
        if (c.holidays)
            for (int d = 1; d <= 10; ++d)
                sql(QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                                   "UPDATETIME) VALUES (:NO, :D, '休日', 1, NULL, False, 'tester', '2024-01-01 09:00:00')"),
                    {{"NO", 9100 + d}, {"D", QDate(2024, 1, d)}});
        QList<int> askedYears;
        QList<int> calendarArgs;
        // The handlers write to variables of this round through references. Each round installs
        // new ones, and they are removed after the loop, before anything could call them with
        // those variables gone.
        dm.Services().ShowNonHolidayList = [&](const QList<int>& years, bool, int&) {
            askedYears = years;
            return c.answer;
        };
        dm.Services().ShowCalendarSettings = [&](int start, int end, int select) { calendarArgs = {start, end, select}; };
        screen->CancelCardClick();  // back to the saved lines
        ASSERT_EQ(l.RecordCount(), 7);
        l.Last();
        // The deletion stays in the data set and is not saved, which is why cancelling the card at
        // the start of the next round brings back seven lines.
        l.Delete();
        ASSERT_TRUE(screen->BtnMakeList->isEnabled());
        screen->BtnMakeList->click();
        // An empty list shows that the question was not asked at all. Otherwise it names the one
        // year that the card covers.
        EXPECT_EQ(askedYears, c.asked ? QList<int>{2024} : QList<int>{});
        EXPECT_EQ(calendarArgs, c.calendar ? (QList<int>{2024, 2024, 2024}) : QList<int>{});
        EXPECT_EQ(l.RecordCount(), c.lines);
    }
    dm.Services().ShowNonHolidayList = nullptr;
    dm.Services().ShowCalendarSettings = nullptr;
}

// A hidden card shows under "全部表示" only, a code the book does not know
// shows as "不明なコード:" and the code, and "休日設定" opens this year's calendar.
TEST_F(FrameReserveTest, HiddenCardsUnknownCodesAndTheCalendarButton)
{
    typeRentCard(kClothes);
    screen->BtnSaveCard->click();
    ASSERT_TRUE(screen->SaveToDB()) << prompt.asked.join(u'\n').toStdString();
    auto tabs = [&] {
        QStringList out;
        for (int i = 0; i < screen->CTabCnt->count(); ++i) out << screen->CTabCnt->tabText(i);
        return out;
    };
    // The change goes straight into the table, behind the screen's back, so the screen learns of
    // it when RefreshCards reads the cards again. The book has one card, so no condition is
    // needed.
    sql(QStringLiteral("UPDATE RESERVELIST SET VISIBLE = False, KARICODE = 9999"));
    struct Case {
        bool showAll;
        QStringList tabs;
    };
    // The last case repeats the first to show that the switch also works backwards. With its only
    // card hidden the strip is not empty but offers a new card, "新規予約1".
    for (const Case& c : {Case{false, {QStringLiteral("新規予約1")}}, Case{true, {QStringLiteral("家賃")}},
                          Case{false, {QStringLiteral("新規予約1")}}}) {
        SCOPED_TRACE(c.showAll);
        screen->ActShowAllCard->setChecked(c.showAll);
        screen->RefreshCards();
        EXPECT_EQ(tabs(), c.tabs);
    }
    // The loop ends with hidden cards out of sight, so they are switched on again before the card
    // is opened.
    screen->ActShowAllCard->setChecked(true);
    screen->CTabCnt->setCurrentIndex(0);
    EXPECT_EQ(screen->EdName->text(), QStringLiteral("家賃"));
    EXPECT_TRUE(screen->ChkHide->isChecked());
    EXPECT_EQ(screen->CmbHimoku->currentText(), QStringLiteral("不明なコード:9999"));
    // The item's data keeps the bare code while its text explains it, so the unknown code is still
    // there behind the message.
    EXPECT_EQ(screen->CmbHimoku->currentData().toInt(), 9999);

    QList<int> calendarArgs;
    dm.Services().ShowCalendarSettings = [&](int start, int end, int select) { calendarArgs = {start, end, select}; };
    screen->BtnHolidaySet->click();
    EXPECT_EQ(calendarArgs, (QList<int>{2024, 2024, 2024}));
    dm.Services().ShowCalendarSettings = nullptr;
}

TEST_F(FrameReserveTest, TheLinesPrintAndExportWithTheCardsHeadings)
{
    // The menu is not opened here, so the update handler is called first to bring the enabled
    // states up to date. The captions come back in menu order.
    auto enabled = [&] {
        QStringList on;
        screen->ActPrintMeisaiUpdate();
        for (QAction* a : screen->PopupMenuPrint()->actions())
            if (a->isEnabled()) on << a->text();
        return on;
    };
    EXPECT_TRUE(enabled().isEmpty());
    // Without lines there is no preview object, and the export returns an empty file name instead
    // of a path.
    EXPECT_EQ(screen->MakeMeisaiPreview(), nullptr);
    zk::test::TempFolder out;
    EXPECT_TRUE(screen->ActExcelMeisaiExecute(out.file(QStringLiteral("none.xlsx"))).isEmpty());

    typeRentCard(kClothes);
    screen->BtnSaveCard->click();
    ASSERT_TRUE(screen->SaveToDB()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(enabled(), (QStringList{QStringLiteral("明細を印刷"), QStringLiteral("明細をエクセルへ"),
                                      QStringLiteral("明細出力")}));

    std::unique_ptr<TFormLrpPreView> preview = screen->MakeMeisaiPreview();
    ASSERT_TRUE(preview && preview->AutoFrame());
    const TFrameAutoLightRep& rep = *preview->AutoFrame();
    EXPECT_EQ(rep.Tilte(), QStringLiteral("自動記帳: 家賃"));
    EXPECT_EQ(rep.ItTitle, QStringLiteral("家賃"));
    EXPECT_EQ(rep.ItSubTitle, QStringLiteral("予約"));
    EXPECT_TRUE(rep.ItNenGetudo.isEmpty() && rep.ItKikan.isEmpty());
    EXPECT_EQ(preview->GyouCount() > 0, true);

    const QString file = screen->ActExcelMeisaiExecute(out.file(QStringLiteral("reserve-lines.xlsx")));
    ASSERT_TRUE(QFile::exists(file));
    const zk::test::XlsxProbe x(file);
    EXPECT_TRUE(QString::fromUtf8(x.member(QStringLiteral("xl/workbook.xml"))).contains(QStringLiteral("予約の明細")));
    const QString sheet = x.sheetXml(0);
    // Row 1 is the heading and rows 2 to 8 are the lines. Row 8 present and row 9 absent together
    // fix the number at seven.
    EXPECT_TRUE(sheet.contains(QStringLiteral("<row r=\"8\"")) && !sheet.contains(QStringLiteral("<row r=\"9\"")))
        << "a heading and the seven lines";
}

// "明細出力" opens the main window's export menu, which exports the current
// screen's first export grid: that is the list of the card's lines.
TEST_F(FrameReserveTest, TheLineExportMenuWritesTheCardsLines)
{
    typeRentCard(kClothes);
    screen->BtnSaveCard->click();
    ASSERT_TRUE(screen->SaveToDB()) << prompt.asked.join(u'\n').toStdString();
    QAbstractItemView* grid = screen->ExportGrid1();
    ASSERT_NE(grid, nullptr) << "the export menu would write nothing";
    ASSERT_NE(grid->model(), nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 7);

    // As the menu's commands do: the columns the grid shows, in their order.
    QList<int> shown;
    auto* table = qobject_cast<QTableView*>(grid);
    ASSERT_NE(table, nullptr);
    // The loop runs over the positions on screen and translates each into a model column, so
    // columns the user has moved are exported in the order seen, and hidden ones are left out.
    for (int v = 0; v < table->horizontalHeader()->count(); ++v) {
        const int c = table->horizontalHeader()->logicalIndex(v);
        if (!table->isColumnHidden(c)) shown << c;
    }
    zk::test::TempFolder out;
    const QString file = SaveGridExport(TGridExportFormat::Csv, TItemModelExportTable(*grid->model(), shown),
                                        out.file(QStringLiteral("lines.csv")));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The file is read as CP932 with CRLF line ends. A line end after the last row would give an
    // empty piece, which SkipEmptyParts drops so that the count is of real rows.
    const QStringList rows = zk::Cp932::decode(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(rows.size(), 8) << "a heading and the seven lines";
    // Three month ends of 2024 fall on a weekend and move back to the Friday: 30 June to the 28th,
    // 31 August to the 30th and 30 November to the 29th. The other four stay.
    const char* days[] = {"2024/06/28", "2024/07/31", "2024/08/30", "2024/09/30", "2024/10/31", "2024/11/29", "2024/12/31"};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(days[i]);
        // Row 0 is the heading, hence i + 1. The quotes are part of the text searched for, and
        // around 80,000 they keep its comma from splitting the field.
        EXPECT_TRUE(rows.at(i + 1).contains(QLatin1Char('"') + QLatin1String(days[i]) + QLatin1Char('"')))
            << rows.at(i + 1).toStdString();
        EXPECT_TRUE(rows.at(i + 1).contains(QStringLiteral("\"80,000\""))) << rows.at(i + 1).toStdString();
    }
}

// A card saved by another program marks the screen stale; its reload shows the card.
TEST_F(FrameReserveTest, ACardSavedElsewhereShowsAfterTheReload)
{
    // The flags belong to the whole program and may still be set from earlier work, so they are
    // cleared before the screen is expected to be up to date.
    ClearEventFlags();
    EXPECT_FALSE(screen->IsStale());
    QProcess other;
    // This test program is started again in its writer role, with the name of the writer and the
    // path of the book this test has open.
    other.start(zk::test::SelfProgram(), zk::test::WriterArgs(QStringLiteral("SaveACardElsewhere"), {file}));
    ASSERT_TRUE(other.waitForFinished(60000));
    ASSERT_EQ(other.exitCode(), 0) << other.readAllStandardError().toStdString();
    QElapsedTimer waited;
    waited.start();
    while (!ReserveListChangedFlag && waited.elapsed() < 10000) zk::test::Spin(20);
    // The notice arrives some time after the other process has ended, so the loop keeps events
    // running for up to ten seconds. This check tells a late or missing notice apart from a screen
    // that ignores it.
    ASSERT_TRUE(ReserveListChangedFlag) << "the book's event reached this program";
    EXPECT_TRUE(screen->IsStale());

    // Reload does two things checked here: it clears the changed flag, which ends the stale state,
    // and it reads the cards again, including the foreign one.
    screen->Reload();
    EXPECT_FALSE(ReserveListChangedFlag);
    EXPECT_FALSE(screen->IsStale());
    QStringList tabs;
    for (int i = 0; i < screen->CTabCnt->count(); ++i) tabs << screen->CTabCnt->tabText(i);
    EXPECT_TRUE(tabs.contains(QStringLiteral("よそで保存"))) << tabs.join(u',').toStdString();
}

// Enter walks the card's edits in the order a card is filled in, and posts what was typed.
TEST_F(FrameReserveTest, EnterWalksTheCardInItsOrder)
{
    TFrameReserve& s = *screen;
    // QApplication::focusWidget reports a widget of the active window, so without this the walk
    // would find no focus at all.
    QApplication::setActiveWindow(&s);
    auto enter = [&](QWidget* from) {
        from->setFocus();
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        // sendEvent returns after the key has been handled, so the focus can be read at once.
        QApplication::sendEvent(from, &press);
        return QApplication::focusWidget();
    };
    // The note edit can be disabled, and then Enter on the person goes straight to the amount.
    const bool note = s.EdBikou->isEnabled();
    // Each pair is an edit and the one Enter should lead to, and the last pair closes the ring
    // back to the name.
    const std::pair<QWidget*, QWidget*> walk[] = {
        {s.EdName, s.CmbHimoku},       {s.CmbHimoku, s.CmbAite},         {s.CmbAite, s.EdHinmei},
        {s.EdHinmei, s.EdShop},        {s.EdShop, s.EdPerson},           {s.EdPerson, note ? s.EdBikou : s.EdKingaku},
        {s.EdKingaku, s.CmbZeiatukai}, {s.CmbZeiatukai, s.CmbStartYear}, {s.CmbStartYear, s.CmbStartMonth},
        {s.CmbStartMonth, s.CmbEndYear}, {s.CmbEndYear, s.CmbEndMonth},  {s.CmbEndMonth, s.DBCmbBoxPostDate},
        {s.DBCmbBoxPostDate, s.EdName}};
    for (size_t i = 0; i < std::size(walk); ++i) {
        auto [from, to] = walk[i];
        // A disabled edit cannot be a start. A disabled target is replaced by the target of the
        // following pairs, wrapping round at the end: with EdShop off, the step from EdHinmei
        // takes the next pair's target, EdPerson.
        if (!from->isEnabled()) continue;
        // Edits the book does not use are passed over.
        for (size_t j = i + 1; !to->isEnabled(); ++j) to = walk[j % std::size(walk)].second;
        QWidget* got = enter(from);
        // An editable combo box hands the focus to its inner line edit, so a widget whose parent
        // is the target counts as well.
        EXPECT_TRUE(got == to || (got && got->parentWidget() == to))
            << "step " << i << " -> " << (got ? got->metaObject()->className() : "none");
    }
    // The name typed is the card's once Enter has left it.
    s.EdName->setFocus();
    // The text is set without the editingFinished signal that the type helper sends, so it is
    // Enter that has to bring it into the card.
    s.EdName->setText(QStringLiteral("電気代"));
    enter(s.EdName);
    EXPECT_EQ(s.Reserve().ReserveCardClt.FieldByName(QStringLiteral("NAME")).AsString(), QStringLiteral("電気代"));
}

TEST_F(FrameReserveTest, ATabChangeThatCannotSaveKeepsTheCard)
{
    typeRentCard(kClothes);
    screen->BtnSaveCard->click();
    ASSERT_TRUE(screen->SaveToDB());
    screen->BtnNewCard->click();
    ASSERT_EQ(screen->CTabCnt->count(), 2);
    typeRentCard(kClothes);
    // typeRentCard names the second card "家賃" too, so it is renamed before saving to tell the two
    // tabs apart.
    type(screen->EdName, QStringLiteral("電気"));
    screen->BtnSaveCard->click();
    ASSERT_TRUE(screen->SaveToDB());
    ASSERT_EQ(screen->CTabCnt->count(), 2);
    screen->CTabCnt->setCurrentIndex(0);
    ASSERT_EQ(screen->EdName->text(), QStringLiteral("家賃"));
    // Another program changes the card meanwhile: this screen's save fails.
    type(screen->EdName, QStringLiteral("家賃（更新）"));
    // Both cards get a new UPDATETIME, while the screen still holds the times it read. Its next
    // save finds the row changed and is refused.
    sql(QStringLiteral("UPDATE RESERVELIST SET UPDATETIME = '2030-01-01 00:00:00'"));
    prompt.asked.clear();
    // Changing the tab first saves the edited card. As that fails, the change must be undone, or
    // the user would lose sight of the edits.
    screen->CTabCnt->setCurrentIndex(1);
    EXPECT_FALSE(prompt.asked.isEmpty()) << "the failure is shown";
    EXPECT_EQ(screen->CTabCnt->currentIndex(), 0) << "the tab returns to the card shown";
    EXPECT_EQ(screen->EdName->text(), QStringLiteral("家賃（更新）")) << "with its edits";
    EXPECT_TRUE(screen->HasFailedUpdate());
    // "取消" drops the edits and the failure.
    screen->BtnCancelCard->click();
    EXPECT_FALSE(screen->HasFailedUpdate());
    EXPECT_EQ(screen->EdName->text(), QStringLiteral("家賃"));
}

TEST_F(FrameReserveTest, TheMonthlyAmountsDialog)
{
    typeRentCard(kClothes);
    bool seen = false;
    // The click on the button stays inside the dialog until it closes, so the timer is set
    // beforehand and fires while the dialog is open. A failed ASSERT there leaves just the lambda,
    // so seen is what proves that the dialog was found and filled.
    QTimer::singleShot(50, [&] {
        auto* d = screen->findChild<TFormReseveMonthly*>();
        ASSERT_NE(d, nullptr);
        seen = true;
        // The amounts count from 0, so index 11 is December, stored in M12GAKU, and index 0 is
        // January. January lies outside the card's June to December, so its 7000 makes no line and
        // one line remains.
        d->Amounts[11]->setText(QStringLiteral("5000"));
        d->Amounts[0]->setText(QStringLiteral("7000"));
        d->grab().save(zk::test::outputFolder() + QStringLiteral("/schedule-monthly-dialog.png"));
        d->BtnClose->click();
    });
    screen->BtnMonthly->click();
    EXPECT_TRUE(seen);
    zk::ds::TClientDataSet& c = screen->Reserve().ReserveCardClt;
    EXPECT_TRUE(c.FieldByName(QStringLiteral("MONTHLY")).AsBoolean());
    EXPECT_EQ(c.FieldByName(QStringLiteral("M12GAKU")).AsCurrency(), zk::Currency::fromInt(5000));
    EXPECT_TRUE(screen->RdMonthly->isChecked());
    screen->BtnSaveCard->click();
    ASSERT_TRUE(screen->SaveToDB()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(screen->Reserve().Meisai().MeisaiClt.RecordCount(), 1) << "only December has an amount";
}

}  // namespace

// A change of skin reaches the list: its selection, background and bar.
TEST_F(FrameReserveTest, TheListTakesTheLookOnASkinChange)
{
    typeRentCard(kClothes);
    screen->BtnSaveCard->click();
    ASSERT_TRUE(screen->SaveToDB());
    // The look is shared by the whole program. This is a copy and not a reference, so it still
    // holds the old values after the skins have changed.
    const TLineGridLook before = LineGridLook();
    zk::test::TempFolder dir;
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
    auto com = std::make_unique<TComMod>(settings);
    TMyDBGrid& g = screen->FrMeisai->Grid();
    QToolBar* bar = screen->FrMeisai->findChild<QToolBar*>(QStringLiteral("BarMainControl"));
    ASSERT_TRUE(bar);
    for (const char* name : {"MySkin_Caramel", "Office2016Dark"}) {
        SCOPED_TRACE(name);
        com->SetSkin(QLatin1String(name));
        const TLineGridLook& l = LineGridLook();
        // The expected selection colours depend on whether the skin is drawn by the skin engine,
        // so the test asks com and does not assume it from the name.
        const bool skinned = com->UseSkins() == usSkin;
        EXPECT_EQ(g.ActiveSelectedColor(), skinned ? l.SkinSelection : l.Selection);
        EXPECT_EQ(g.ActiveSelectedFontColor(), skinned ? l.SkinSelectionText : l.SelectionText);
        EXPECT_EQ(g.Color(), l.Background);
        EXPECT_EQ(g.FixedColor(), l.Header);
        // The tool bar's style sheet must contain "solid" with a dark skin and must not with a
        // light one, as the comparison covers both.
        EXPECT_EQ(bar->styleSheet().contains(QStringLiteral("solid")), DarkSkin);
        shot((std::string("schedule-screen-skin-") + name + ".png").c_str());
    }
    // The order counts: the skin is set back first, then com goes, and the saved look is restored
    // last so that the skin change cannot overwrite it.
    com->SetSkin(QStringLiteral("Native"));
    com.reset();
    SetLineGridLook(before);
}
