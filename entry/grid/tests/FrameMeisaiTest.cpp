// The journal-line grid widget over fixture lines: keys, footer, pictures.
#include "MeisaiTestValues.h"
#include "EntryBookFixture.h"
#include "FrameMeisai.h"
#include "GridControl.h"
#include "MemWidthStore.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DataGrid.h"
#include "ExcelExport.h"
#include "FieldDispInfo.h"
#include "Field.h"
#include "TestSupport.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QFrame>
#include <QHeaderView>
#include <QTemporaryDir>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSizeGrip>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

using namespace zk::entrytest;

namespace {



// Fixture for the tests of the line grid widget. A test sets up a voucher and its lines with the
// inherited helpers, builds a column list with entry(), and gets a shown and connected frame from
// frame(). Nearly everything after that is checked through the frame, its grid and the shared
// module mod.
class FrameMeisaiFixture : public EntryBookFixture {
protected:
    // Builds one column entry. Both fields are looked up in the current mod's line data set, so
    // the record holds pointers into that data set; the loops that call Fresh() therefore build
    // their lists again in each pass. A null target leaves TargetField null. The name is read as
    // UTF-8 because the captions are Japanese, while field names are plain Latin.
    TToolBtnRec entry(const char* display, const char* target, const char* name)
    {
        TToolBtnRec r;
        r.Name = QString::fromUtf8(name);
        r.DisplayField = mod->MeisaiClt.FindField(QString::fromLatin1(display));
        r.TargetField = target ? mod->MeisaiClt.FindField(QString::fromLatin1(target)) : nullptr;
        return r;
    }
    // Order matters here: the width store is set before OnConnect() and PageVeiwSet(), so widths a
    // test put into it beforehand are already there when the columns are laid out. The frame is
    // shown and the grid focused at the end because the tests go on to check visibility and to
    // send keys.
    std::unique_ptr<TFrameMeisai> frame(TDataStyle style, TSyuSiIdo page, TToolBtnList list)
    {
        auto f = std::make_unique<TFrameMeisai>(*mod);
        f->SetWidthStore(&widths);
        f->OnConnect();
        // The list moves into the fixture before the frame sees it, so a test can later name an
        // entry by its address, such as &m_list[2]. A second call replaces the list, and m_list
        // then describes the frame built last.
        m_list = std::move(list);
        // The last argument is the index of the last entry, not the count: the four entries of
        // expenseList() give 3.
        f->PageVeiwSet(style, page, m_list, int(m_list.size()) - 1);
        f->resize(760, 300);
        f->show();
        f->Grid().setFocus();
        return f;
    }
    // The order fixes the numbers used throughout: 0 date, 1 category, 2 amount, 3 memo, both as
    // grid columns and as bands. Tests that need a shop name append it as 4. Moving an entry here
    // shifts the indexes in nearly every test.
    TToolBtnList expenseList()
    {
        return {entry("RECDATE", "RECDATE", "日付"), entry("KARICODE", "KARICODE", "費目"),
                entry("KINGAKU", "KINGAKU", "金額"), entry("BIKOU", "BIKOU", "備考")};
    }
    // Spins the event loop first so that pending layout and painting are done before the frame is
    // grabbed. A picture that can't be written is a non-fatal failure, so the rest of the test
    // still runs.
    void save(TFrameMeisai& f, const char* name)
    {
        zk::test::Spin(20);
        EXPECT_TRUE(f.grab().save(zk::test::outputFolder() + "/" + name));
    }
    // The entries of the frame built last. Tests pass addresses of its elements to
    // SetSelecterItem() and compare them with what the assistant was given, so it must not grow or
    // be reassigned while such an address is in use.
    TToolBtnList m_list;
    // Width store shared by all frames of one test. It belongs to the fixture and so outlives the
    // frames, which are locals of the test bodies. Its keys in values are "FrameMeisai/GRVMeisai"
    // followed by the field name, while at() is called without the part before the slash.
    MemWidthStore widths;
};

// An assistant that records what the grid asks of it.
struct FakeSelecter : IMeisaiGridSelecter {
    // The two callbacks the frame installs through the setters below. Tests call asistText
    // themselves to play the assistant's part, and check that both are empty again once the frame
    // has been given a null assistant.
    TAsistTextEvent asistText;
    TSendDataEvent sendData;
    QObject* searchSender = nullptr;
    QString searchText, choiceName;
    bool needAsist = false, himokuFromHinmei = false;
    // Counters rather than flags, so a test can tell a single fill of the drop-down from a
    // repeated one.
    int assists = 0, fills = 0;
    // Compared by address with an element of m_list, which proves that the frame passed its own
    // entry for the column and not a copy.
    const TToolBtnRec* filledFor = nullptr;
    QString filledWith;
    // Two names, so a filled combo box has a count of 2, which sets it apart from the empty list
    // it starts with.
    QStringList candidates{QStringLiteral("食料品"), QStringLiteral("飲料")};
    void ClearSelecterData() override {}
    void UncheckAsist() override {}
    bool CalendarShowing() const override { return false; }
    void SetCalendarDate(const QDate&) override {}
    void HideSelecter() override {}
    void SetOnAsistText(TAsistTextEvent e) override { asistText = std::move(e); }
    void SetOnSelecterSendData(TSendDataEvent e) override { sendData = std::move(e); }
    TSelecterMode SelecterMode() const override { return smGrid; }
    // Set by tests before the frame is asked to move: with kkAuto, SetSelecterItem() may also
    // change the line; with kkChange it stays on the current one.
    TKakiKata mode = kkAuto;
    TKakiKata KakiKata() const override { return mode; }
    // Keeps just the latest request. A test that wants to prove that no search or a new one
    // arrived clears searchText first.
    void SetToSearchText(QObject* sender, const QString& text) override
    {
        searchSender = sender;
        searchText = text;
    }
    void SetNeedAsist(bool v) override { needAsist = v; }
    void SetHimokuFromHinmei(bool v) override { himokuFromHinmei = v; }
    void SetChoiceNameText(const QString& t) override { choiceName = t; }
    // Hands back the same candidates whatever the text is, so the result says nothing about the
    // search itself; fills, filledFor and filledWith show how often, for which column and with
    // which text the frame asked.
    void SelecterSet(const TToolBtnRec* entry, QStringList& items, const QString& text) override
    {
        ++fills;
        filledFor = entry;
        filledWith = text;
        items = candidates;
    }
    std::optional<QStringList> CandidateNames() const override { return std::nullopt; }
    void ActAsistExecute() override { ++assists; }
};

}  // namespace

// Covers the direct style on the expense page: which parts are visible, which lines refuse typing,
// and how Down appends. The five lines give one example each of an ordinary line, a line of the
// income page, a reserved one, a fixed one and one with a negative amount.
TEST_F(FrameMeisaiFixture, DirectStyleOnTheExpensePage)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500},
           {2, kBank, kWages, 200000, dsNormal, ogIri},
           {3, kGroceries, kCash, 800, dsNormal, ogDeru, kDay, {{"RESERVED", true}}},
           {4, kDrinks, kCash, 300, dsNormal, ogDeru, kDay, {{"FIXED", true}}},
           {5, kDrinks, kCash, -120}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    EXPECT_EQ(f->VisibleColCount(), 4);
    EXPECT_FALSE(f->PnlReceiptInfo().isVisible());
    EXPECT_TRUE(f->Action("ActMove")->isVisible());
    save(*f, "meisai-grid-direct-expense.png");

    // Typing into another page's line or a locked line opens nothing and says nothing.
    for (int no : {2, 4}) {
        go(no);
        QTest::keyClick(&f->Grid(), Qt::Key_A);
        EXPECT_EQ(mod->MeisaiClt.State(), zk::ds::TDataSetState::dsBrowse) << no;
        EXPECT_EQ(f->Grid().InplaceEditor(), nullptr) << no;
    }
    EXPECT_TRUE(prompt.asked.isEmpty());

    // Down on the last line appends; Down again on that new line does nothing.
    mod->MeisaiClt.Last();
    QTest::keyClick(&f->Grid(), Qt::Key_Down);
    EXPECT_EQ(mod->MeisaiClt.State(), zk::ds::TDataSetState::dsInsert);
    // Counted after the first Down, so the new line is already included. The second Down would
    // raise the count if it appended once more.
    const int count = mod->MeisaiClt.RecordCount();
    QTest::keyClick(&f->Grid(), Qt::Key_Down);
    EXPECT_EQ(mod->MeisaiClt.State(), zk::ds::TDataSetState::dsInsert);
    EXPECT_EQ(mod->MeisaiClt.RecordCount(), count);
}

// With exactly one candidate on offer, Return takes it. The line starts with the groceries code
// and the candidate is the drinks name, so finding kDrinks afterwards shows that the value came
// from the candidate and not from the old cell.
TEST_F(FrameMeisaiFixture, EnterOnACodeColumnTakesTheOnlyCandidate)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kGroceries, kCash, 600}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    f->Candidates = [] { return QStringList{QStringLiteral("飲料")}; };
    go(1);
    f->Grid().SetSelectedIndex(1);  // 費目
    // Return in the cell's editor (the grid shows its editors always; Return
    // on the grid without one opens it).
    f->Grid().edit(f->Grid().currentIndex());
    ASSERT_NE(f->Grid().InplaceEditor(), nullptr);
    // Lets the event loop run once after the editor opens, because the editor's key handling is
    // put in place at idle time; a Return sent before that could miss it.
    QCoreApplication::processEvents();
    QTest::keyClick(f->Grid().InplaceEditor(), Qt::Key_Return);
    go(1);
    EXPECT_EQ(at("KARICODE"), kDrinks);
}

// Runs the same key press twice: with no lock date, where an invalid QDate() stands for none, and
// with the lock on the voucher's own day. The first must append a line, the second must not.
TEST_F(FrameMeisaiFixture, AKeyInAnEmptyGridAppendsUnlessTheDateIsLocked)
{
    for (bool locked : {false, true}) {
        Fresh();
        Direct(ssDeru, kFood, kDay);
        // Set anew in each pass because CommonState() is shared and would otherwise carry the last
        // pass's date over.
        CommonState().SetMainLockDate(locked ? kDay : QDate());
        Lines({});
        auto f = frame(dsNormal, ssDeru, expenseList());
        QTest::keyClick(&f->Grid(), Qt::Key_5);
        EXPECT_EQ(mod->MeisaiClt.State() == zk::ds::TDataSetState::dsInsert, !locked) << locked;
    }
}

// The account page with separate deposit and withdrawal columns shows the credit total and hides
// the sum label; the free style with its single amount column does the opposite. The card caption
// is tried on both, since the normal style alone reacts to it.
TEST_F(FrameMeisaiFixture, FooterOfTheAccountPageAndOfASelection)
{
    Voucher(ssKouza, dsNormal, -1, kBank, kDay);
    Lines({{1, kBank, kCash, 1000, dsNormal, ogKouza}, {2, kCash, kBank, 300, dsNormal, ogKouza}});
    mod->MeisaiCalcSum();
    auto f = frame(dsNormal, ssKouza,
                   {entry("AiteCode", "AiteCode", "相手"), entry("KariGaku", "KariGaku", "入金"),
                    entry("KasiGaku", "KasiGaku", "出金")});
    EXPECT_FALSE(f->FootSum().isVisible());
    EXPECT_TRUE(f->FootKasi().isVisible());
    f->SetKouzaCaption(kCard);
    EXPECT_EQ(f->FootNyu().text(), QStringLiteral("返済額"));
    save(*f, "meisai-grid-account-page.png");

    // A second frame over the same module and lines. Only the style and the column list differ, so
    // a difference in the footer comes from these two.
    auto free = frame(dsFree, ssKouza, {entry("AiteCode", "AiteCode", "相手"), entry("KINGAKU", "KINGAKU", "金額")});
    EXPECT_TRUE(free->FootSum().isVisible());
    EXPECT_FALSE(free->FootKasi().isVisible());
    free->SetKouzaCaption(kCard);
    EXPECT_EQ(free->FootNyu().text(), QStringLiteral("入金")) << "the free style keeps its captions";
}

// The footer switches between the total of all lines and that of the selection. All lines give 500
// + 600 + 700 = 1,800; rows 0 and 2 give 500 + 700 = 1,200. SelectedDataNos() answers with line
// numbers, so these rows become 1 and 3.
TEST_F(FrameMeisaiFixture, SeveralSelectedRowsShowTheSelectionsSum)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kGroceries, kCash, 600}, {3, kDrinks, kCash, 700}});
    mod->MeisaiCalcSum();
    auto f = frame(dsNormal, ssDeru, expenseList());
    f->MeisaiSumShow();
    EXPECT_EQ(f->FootSum().text(), QStringLiteral("明細の合計"));
    EXPECT_EQ(f->FootKari().text(), QStringLiteral("1,800"));
    f->Grid().SetMultiSelectMode(true);
    // SelectedRows() hands out a const selection; the cast lets the test select rows without any
    // mouse or key event. Since no event takes place, the test calls MeisaiSumShow() itself to
    // bring the footer up to date.
    const_cast<TRowSelection&>(f->Grid().SelectedRows()).Select(0, true);
    const_cast<TRowSelection&>(f->Grid().SelectedRows()).Select(2, true);
    f->MeisaiSumShow();
    EXPECT_EQ(f->FootSum().text(), QStringLiteral("選択の合計"));
    EXPECT_EQ(f->FootKari().text(), QStringLiteral("1,200"));
    EXPECT_EQ(f->SelectedDataNos(), (std::vector<int>{1, 3}));
}

// Voucher and line both carry dsBill and the card account. The credit panel must appear and the
// receipt panel must stay hidden.
TEST_F(FrameMeisaiFixture, BillStyleShowsItsHeaderPanel)
{
    Voucher(ssDeru, dsBill, -1, kCard, kDay);
    Lines({{1, kGroceries, kCard, 500, dsBill}});
    auto f = frame(dsBill, ssDeru, expenseList());
    EXPECT_TRUE(f->PnlCreditInfo().isVisible());
    EXPECT_FALSE(f->PnlReceiptInfo().isVisible());
    save(*f, "meisai-grid-bill.png");
}

// Follows the link between grid columns, band headers and the width store through one frame's
// life: first layout, user changes, dragging, reloading, sizing by font, switching the bands off,
// and a change of style. The steps build on each other, so the widths expected late in the test
// come from earlier ones.
TEST_F(FrameMeisaiFixture, BandsFollowTheirColumnsAndWidthsAreKept)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kDrinks, kCash, 300}});
    // Put into the store before the frame exists. The amount column must take this 140, while the
    // date column has no entry and must write its own width into the store.
    widths.values[QStringLiteral("FrameMeisai/GRVMeisaiKINGAKU")] = 140;
    auto f = frame(dsNormal, ssDeru, expenseList());
    TMeisaiBandHeader& bands = f->BandHeader();
    TMyDBGrid& g = f->Grid();
    zk::test::Spin(10);

    // One band per column, tagged with its entry; the first two fixed;
    // stored widths taken, missing ones written with the current width.
    EXPECT_EQ(g.Columns(2).Width(), 140);
    EXPECT_EQ(widths.at("GRVMeisaiRECDATE"), g.Columns(0).Width());
    // Goes over every band the header has, not just the four in use: the surplus ones must be
    // neither visible nor fixed, and nothing further is checked for them.
    for (int b = 0; b < TMeisaiBandHeader::BandCount(); ++b) {
        SCOPED_TRACE(b);
        EXPECT_EQ(bands.Band(b).Visible, b < 4);
        EXPECT_EQ(bands.Band(b).Fixed, b < 2);
        if (b >= 4) continue;
        EXPECT_EQ(bands.Band(b).Columns, std::vector<int>{b});
        EXPECT_EQ(bands.Band(b).Tag, b);
        EXPECT_EQ(bands.BandWidth(b), g.Columns(b).Width());
        // The band rectangle is relative to the band header and ColumnX() to the grid. Adding each
        // widget's own x() brings the two into one coordinate system before they are compared.
        EXPECT_EQ(bands.BandRect(b).left() + bands.x(), g.ColumnX(b) + g.x());
    }
    // The companion's slots name the band and the display field of each entry.
    EXPECT_EQ(f->FrMeisaiSub().Slot(2).Band, 2);
    EXPECT_EQ(f->FrMeisaiSub().Slot(2).DisplayField, mod->MeisaiClt.FindField("KINGAKU"));
    EXPECT_EQ(f->FrMeisaiSub().EntryOfBand(3), 3);
    // There are four entries, numbered 0 to 3, so slot 4 has no column and reports -1 as its band.
    EXPECT_EQ(f->FrMeisaiSub().Slot(4).Band, -1);
    EXPECT_EQ(bands.Band(2).Alignment, Qt::AlignRight);
    EXPECT_EQ(bands.Band(3).Alignment, Qt::AlignLeft);

    // A click on a band header goes to its handler.
    int clicked = -1;
    f->OnBandHeaderClick = [&](int b) { clicked = b; };
    QTest::mouseClick(&bands, Qt::LeftButton, {}, bands.BandRect(2).center());
    EXPECT_EQ(clicked, 2);

    // A user's width change is stored, except while columns are re-placed.
    g.Columns(2).SetWidth(155);
    EXPECT_EQ(widths.at("GRVMeisaiKINGAKU"), 155);
    // While this flag is on, the column still takes the new width of 99, but the store keeps 155.
    // Without it, re-placing columns in code would overwrite the widths the user chose.
    f->SetMeisaiColChanging(true);
    g.Columns(2).SetWidth(99);
    EXPECT_EQ(widths.at("GRVMeisaiKINGAKU"), 155);
    f->SetMeisaiColChanging(false);

    // Dragging a band's right edge sizes its column, and the band's width is stored.
    const QRect r1 = bands.BandRect(1);
    const int before = g.Columns(1).Width();
    // QRect::right() is the last pixel inside the band, so one more pixel is the border between
    // bands 1 and 2, where a press starts sizing band 1.
    const QPoint edge(r1.right() + 1, r1.center().y());
    QTest::mousePress(&bands, Qt::LeftButton, {}, edge);
    // The move event is built by hand so that it carries the left button as held down, which makes
    // it part of a drag. It goes 20 pixels to the right, and the column must end up exactly 20
    // wider.
    QMouseEvent move(QEvent::MouseMove, QPointF(edge + QPoint(20, 0)), QPointF(bands.mapToGlobal(edge)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(&bands, &move);
    QTest::mouseRelease(&bands, Qt::LeftButton, {}, edge + QPoint(20, 0));
    EXPECT_EQ(g.Columns(1).Width(), before + 20);
    EXPECT_EQ(widths.at("GRVMeisaiKARICODE"), before + 20);
    save(*f, "meisai-grid-band-headers.png");

    // LoadSize takes the store's widths and writes nothing back.
    widths.values[QStringLiteral("FrameMeisai/GRVMeisaiBIKOU")] = 77;
    // Taken after the new 77 went into the store. LoadSize() must leave the count as it is, and
    // DoSetSizeByFont() must then raise it by one for each column, here by 4.
    const int writes = widths.writes;
    f->LoadSize();
    EXPECT_EQ(g.Columns(3).Width(), 77);
    EXPECT_EQ(g.Columns(2).Width(), 155);  // the width stored last, not the one set while re-placing
    EXPECT_EQ(widths.writes, writes);
    // Sizing by the font stores every column.
    f->DoSetSizeByFont();
    EXPECT_EQ(widths.writes, writes + g.ColumnCount());
    EXPECT_EQ(widths.at("GRVMeisaiBIKOU"), g.Columns(3).Width());

    // Band headers off: hidden, every band sized by its column alone.
    f->SetControlBtn(false);
    EXPECT_FALSE(bands.isVisible());
    for (int b = 0; b < 4; ++b) EXPECT_EQ(bands.BandWidth(b), 0);
    f->SetControlBtn(true);
    EXPECT_TRUE(bands.isVisible());

    // The reserve style puts every column into band 0, without band headers.
    f->PageVeiwSet(dsReserve, ssDeru, m_list, int(m_list.size()) - 1);
    EXPECT_EQ(bands.Band(0).Columns, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(f->FrMeisaiSub().Slot(0).Band, -1) << "the reserve style keeps no remembered values";
    EXPECT_FALSE(bands.Band(1).Visible);
    EXPECT_FALSE(bands.isVisible());
}

// Checks two views of the same grid that count columns differently: the table view used for
// printing and export leaves hidden columns out, while the field view used for captions takes all
// of them. With the memo hidden, the first has 3 columns and the second still 4.
TEST_F(FrameMeisaiFixture, TheViewsPrintAndExportTheShownColumns)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kDrinks, kCash, -120}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    f->Grid().Columns(3).SetVisible(false);  // the memo column hidden

    TMeisaiGridTableView& t = f->GridTableView();
    EXPECT_EQ(t.ColumnCount(), 3);
    EXPECT_EQ(t.DataSet(), &mod->MeisaiClt);
    EXPECT_EQ(t.RecordCount(), 2);
    const QStringList fields{t.ColumnFieldName(0), t.ColumnFieldName(1), t.ColumnFieldName(2)};
    EXPECT_EQ(fields, (QStringList{"RECDATE", "KARICODE", "KINGAKU"}));
    EXPECT_EQ(t.ColumnCaption(2), QStringLiteral("金額"));
    // Masked with the right-aligned flag because the value may carry a vertical flag as well.
    EXPECT_EQ(t.ColumnAlignment(2) & Qt::AlignRight, Qt::AlignRight);
    EXPECT_EQ(t.DisplayText(1, 2), QStringLiteral("-120"));
    // Records count from 0, so with two records row 2 is the first one past the end and must give
    // an empty text.
    EXPECT_EQ(t.DisplayText(2, 0), QString());  // past the last record
    const QList<int> model = t.ModelColumns();
    ASSERT_EQ(model.size(), 3);
    // The view's column numbers run over the shown columns, which are not the model's own numbers.
    // ModelColumns() translates them, and its third element must be the model column of the
    // amount.
    EXPECT_EQ(model[2], f->Grid().Model().ColumnOfField(QStringLiteral("KINGAKU")));

    // The caption routines work on every column of the grid.
    IFieldGridView& v = f->FieldGridView();
    EXPECT_EQ(v.ViewName(), QStringLiteral("GRVMeisai"));
    EXPECT_EQ(v.ColumnCount(), 4);
    // The caption is spoiled on purpose, so that the next check can only pass if FramePaint() puts
    // the field's own caption back.
    f->Grid().Columns(2).SetTitleCaption(QStringLiteral("x"));
    f->FramePaint();
    EXPECT_EQ(f->Grid().Columns(2).TitleCaption(), GetFieldCaption(QStringLiteral("KINGAKU")));

    // The spreadsheet export takes the rows of the shown columns.
    QTemporaryDir dir;
    TcxGridExcelExport e;
    // Takes the opener away before the export runs, so that the finished file isn't opened during
    // the test.
    e.SetOpener(nullptr);
    e.SetFileName(dir.filePath(QStringLiteral("lines.xlsx")));
    t.SetToExport(e);
    EXPECT_EQ(e.Grid(), &f->Grid().Model());
    e.ExportExecute();
    // The size is read while dir is still in scope; QTemporaryDir deletes its folder, and the file
    // with it, when it is destroyed.
    EXPECT_GT(QFileInfo(e.FileName()).size(), 0);
}

// Walks through the bill's header editors with Return, from the account over payment date and
// payment account to the memo, and from there into the grid. Each stop must report its field
// through OnEnterField, and the memo text must have reached the header data set by the end.
TEST_F(FrameMeisaiFixture, HeaderEditorsShowTheVoucherAndEnterMovesOn)
{
    Voucher(ssDeru, dsBill, -1, kCard, kDay);
    Lines({{1, kGroceries, kCard, 500, dsBill}});
    auto f = frame(dsBill, ssDeru, expenseList());
    f->activateWindow();
    // Focus is only reported for an active window, and the steps below rely on
    // QApplication::focusWidget(). If the window can't be activated, the test stops here instead
    // of failing at each step.
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.get()));
    using E = THeaderEditor;
    EXPECT_FALSE(f->HeaderEditor(E::Date)->isVisible());
    for (E e : {E::Kouza, E::PayDate, E::PayKouza, E::HeadBikou})
        EXPECT_TRUE(f->HeaderEditor(e)->isVisible()) << int(e);
    EXPECT_TRUE(f->AutoPay().isVisible());

    std::vector<QString> entered;
    // Logs each entered control as "object:field", with nothing behind the colon if there is no
    // field. The order of the log is what the test checks later on.
    f->OnEnterField = [&](QObject* s, zk::ds::TField* field) {
        entered.push_back(s->objectName() + ":" + (field ? field->FieldName() : QString()));
    };
    auto* kouza = f->HeaderEditor(E::Kouza);
    kouza->setFocus();
    zk::test::Spin(5);
    for (E next : {E::PayDate, E::PayKouza, E::HeadBikou}) {
        // The key goes to whichever widget has the focus, which can be a child inside the header
        // editor; that is why the check below also accepts a widget whose parent is the expected
        // editor.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        zk::test::Spin(5);
        QWidget* fw = QApplication::focusWidget();
        EXPECT_TRUE(fw == f->HeaderEditor(next) || fw->parentWidget() == f->HeaderEditor(next)) << int(next);
    }
    QTest::keyClicks(f->HeaderEditor(E::HeadBikou), "end of month");
    QTest::keyClick(f->HeaderEditor(E::HeadBikou), Qt::Key_Return);
    zk::test::Spin(5);
    EXPECT_EQ(QApplication::focusWidget(), &f->Grid());
    EXPECT_EQ(f->Grid().SelectedIndex(), 0);
    EXPECT_EQ(mod->SiwakeHeaderClt.FieldByName(QStringLiteral("BIKOU")).AsString(), QStringLiteral("end of month"));
    // The four header editors give at least four entries, and entering the grid may add more, so
    // the test asks for a minimum. It then looks at the first and the fourth, the account and the
    // memo.
    ASSERT_GE(entered.size(), 4u);
    EXPECT_EQ(entered[0], QStringLiteral("DBEditKouza:HIMOKUCODE"));
    EXPECT_EQ(entered[3], QStringLiteral("DBEditHeadBikou:BIKOU"));

    // Without automatic payment the withdrawal date and account are off.
    f->AutoPay().setChecked(true);
    f->AutoPay().setChecked(false);
    EXPECT_FALSE(f->HeaderEditor(E::PayDate)->isEnabled());
    EXPECT_FALSE(f->HeaderEditor(E::PayKouza)->isEnabled());
    f->AutoPay().setChecked(true);
    EXPECT_TRUE(f->HeaderEditor(E::PayKouza)->isEnabled());
}

// In the prepaid style the date editor sits inside the credit panel, showing the voucher's day
// under the purchase date label, while automatic payment and its date are hidden. The bill style
// does the reverse: there the date is hidden and the payment editors show.
TEST_F(FrameMeisaiFixture, PrepaidPutsTheDateIntoTheCardPanel)
{
    Voucher(ssDeru, dsPrePayed, -1, kCard, kDay);
    Lines({{1, kGroceries, kCard, 500, dsPrePayed}});
    auto f = frame(dsPrePayed, ssDeru, expenseList());
    QWidget* date = f->HeaderEditor(THeaderEditor::Date);
    EXPECT_EQ(date->parentWidget(), &f->PnlCreditInfo());
    EXPECT_TRUE(date->isVisible());
    EXPECT_EQ(static_cast<QDateEdit*>(date)->date(), kDay);
    EXPECT_FALSE(f->AutoPay().isVisible());
    EXPECT_FALSE(f->HeaderEditor(THeaderEditor::PayDate)->isVisible());
    EXPECT_EQ(f->findChild<QLabel*>("LbReceiptDate")->text(), QStringLiteral("購入日"));
}

// Two subjects on one frame: the combo boxes used for name columns, including a drop-down list
// whose size can be dragged, and the input method hints that change with the focused column. The
// shop name is added as column 4 because it is a name column that code mode affects.
TEST_F(FrameMeisaiFixture, NameColumnsAreCombosAndTheInputMethodFollowsTheColumn)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}});
    TToolBtnList list = expenseList();
    list.push_back(entry("ShopName", "ShopName", "店名"));
    auto f = frame(dsNormal, ssDeru, list);
    TMyDBGrid& g = f->Grid();
    const TDBGridColumn& code = *g.ColumnOfField("KARICODE");
    EXPECT_TRUE(code.ComboEditor());
    EXPECT_EQ(code.DropDownRows(), 20);
    EXPECT_FALSE(code.DropDownButton());
    EXPECT_FALSE(g.ColumnOfField("KINGAKU")->ComboEditor());
    go(1);
    g.SetSelectedIndex(1);
    g.edit(g.currentIndex());
    auto* combo = qobject_cast<QComboBox*>(g.InplaceEditor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->maxVisibleItems(), 20);
    EXPECT_EQ(combo->count(), 0) << "no assistant: the list stays empty";
    // The list has a grip, and the size dragged to stays for the next opening.
    combo->addItems({QStringLiteral("食料品"), QStringLiteral("飲料")});
    combo->showPopup();
    zk::test::Spin(5);
    QWidget* container = combo->view()->parentWidget();
    auto* grip = container->findChild<QSizeGrip*>(QStringLiteral("DropDownSizeGrip"));
    ASSERT_NE(grip, nullptr);
    // The grip sizes the list's window (Qt's part); its release keeps the size.
    const QSize dragged = container->size() + QSize(60, 40);
    container->resize(dragged);
    QMouseEvent release(QEvent::MouseButtonRelease, grip->rect().center(), grip->mapToGlobal(QPointF(grip->rect().center())),
                        Qt::LeftButton, Qt::NoButton, {});
    QApplication::sendEvent(grip, &release);
    combo->hidePopup();
    combo->showPopup();
    zk::test::Spin(5);
    EXPECT_EQ(container->size(), dragged);
    combo->hidePopup();
    combo->clear();
    // Closes the cell's editor before the columns are walked through below.
    QTest::keyClick(combo, Qt::Key_Escape);

    // Column by column: closed columns get Latin hints, open ones none; code
    // mode closes the names unless the user opened the input method elsewhere.
    struct Case {
        const char* field;
        bool codeMode, otherOpen;
        Qt::InputMethodHints hints;
    };
    const Case cases[] = {
        {"ShopName", false, false, Qt::ImhNone},     {"BIKOU", false, false, Qt::ImhNone},
        {"KARICODE", false, true, Qt::ImhPreferLatin}, {"RECDATE", false, true, Qt::ImhPreferLatin},
        {"ShopName", true, false, Qt::ImhPreferLatin}, {"ShopName", true, true, Qt::ImhNone},
    };
    for (const Case& c : cases) {
        CommonState().SetOtherFieldImeOpen(c.otherOpen);
        f->SetCodeMode(c.codeMode);
        // Goes to column 0 first so that the next step is a real change of column even when two
        // cases in a row use the same field, as the last two do with the shop name. For the date,
        // which is column 0 itself, this step already is the change.
        g.SetSelectedIndex(0);
        for (int i = 0; i < g.ColumnCount(); ++i)
            if (g.Columns(i).FieldName() == QLatin1String(c.field)) g.SetSelectedIndex(i);
        EXPECT_EQ(g.inputMethodHints(), c.hints) << c.field << c.codeMode << c.otherOpen;
    }
    // The input-method keys, where the platform reports them, switch the other-field state.
    QKeyEvent off(QEvent::KeyRelease, 0, Qt::NoModifier, 0, 244, 0);
    QCoreApplication::sendEvent(&g, &off);
    EXPECT_FALSE(CommonState().OtherFieldImeOpen());
    QKeyEvent on(QEvent::KeyRelease, 0, Qt::NoModifier, 0, 243, 0);
    QCoreApplication::sendEvent(&g, &on);
    EXPECT_TRUE(CommonState().OtherFieldImeOpen());
    // CommonState() is shared beyond this frame, so the state is put back for the tests that
    // follow.
    CommonState().SetOtherFieldImeOpen(false);
}

// Runs through the whole connection between frame and assistant: callbacks set on attaching, text
// handed over on request, typed text passed on at idle time, pending work dropped on
// disconnecting, the frame's own list mode, and callbacks cleared on detaching.
TEST_F(FrameMeisaiFixture, TheAssistantIsHookedAndGetsItsIdleWork)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}});
    TToolBtnList list = expenseList();
    list.push_back(entry("ShopName", "ShopName", "店名"));
    auto f = frame(dsNormal, ssDeru, list);
    TMyDBGrid& g = f->Grid();
    FakeSelecter a;
    f->SetTargetSelecter(&a);
    ASSERT_TRUE(a.asistText && a.sendData);

    // The assist text is the focused cell's value; an empty category asks for the item's name.
    go(1);
    g.SetSelectedIndex(2);
    QString text;
    a.asistText(&m_list[2], text);
    EXPECT_EQ(text, QStringLiteral("500"));
    // A bare record in which only the selector item is set. It has no fields, so the item name it
    // gets back must come from the kind of entry and the current line.
    TToolBtnRec himoku;
    himoku.SelecterItem = siHimoku;
    // The edit is only there to give the line an item name; Cancel() below drops it again, so the
    // later steps find the line as it was.
    mod->MeisaiClt.Edit();
    mod->MeisaiClt.FieldByName("HinmeiName").SetAsString(QStringLiteral("牛乳"));
    g.SetSelectedIndex(4);  // the empty shop cell
    // Still holds "500" from the call before, and must be empty for the new answer to show.
    text.clear();
    a.asistText(&himoku, text);
    EXPECT_EQ(text, QStringLiteral("牛乳"));
    EXPECT_TRUE(a.himokuFromHinmei);
    mod->MeisaiClt.Cancel();

    // Assistant mode: typed text goes to the assistant at idle time.
    auto typeInto = [&](int column, const char* keys) {
        g.SetSelectedIndex(column);
        g.edit(g.currentIndex());
        auto* combo = qobject_cast<QComboBox*>(g.InplaceEditor());
        EXPECT_NE(combo, nullptr);
        if (combo) {
            combo->lineEdit()->selectAll();  // typing replaces the cell's text
            QTest::keyClicks(combo, keys);
        }
        return combo;
    };
    // The blanks around the letters are deliberate: the assistant must receive "ab", so the text
    // is trimmed on the way.
    typeInto(4, " ab ");
    // Typing merely marks the work as pending. The assistant is called once the event loop has
    // gone idle, after which the mark must be gone.
    EXPECT_TRUE(f->NeedSelecterSet());
    zk::test::Spin(10);
    EXPECT_FALSE(f->NeedSelecterSet());
    EXPECT_EQ(a.searchText, QStringLiteral("ab"));
    EXPECT_EQ(a.searchSender, &g);
    EXPECT_TRUE(a.needAsist);
    // Disconnecting cancels pending work.
    a.searchText.clear();
    QTest::keyClicks(g.InplaceEditor(), "c");
    f->OffConnect();
    zk::test::Spin(10);
    EXPECT_TRUE(a.searchText.isEmpty());
    EXPECT_TRUE(f->SearchText().isEmpty());
    f->OnConnect();
    QTest::keyClick(g.InplaceEditor(), Qt::Key_Escape);

    // Own-list mode: the combo is filled from the assistant for its text.
    f->SetAlwaysShowEditor(true);
    EXPECT_FALSE(f->AssistantMode());
    QComboBox* combo = typeInto(1, "x");
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(f->NeedComboSet());
    // Called directly instead of waiting for the event loop, so exactly one round of idle work
    // runs and exactly one fill is expected.
    f->ApplicationIdle();
    EXPECT_EQ(a.fills, 1);
    EXPECT_EQ(a.filledFor, &m_list[1]);
    EXPECT_EQ(a.filledWith, QStringLiteral("x"));
    EXPECT_EQ(combo->count(), 2);
    // The fill replaces the combo's items, and what the user typed must survive that.
    EXPECT_EQ(combo->currentText(), QStringLiteral("x"));
    combo->hidePopup();
    QTest::keyClick(combo, Qt::Key_Escape);

    // Alt runs the assistant's assist action; unhooking clears its callbacks.
    QTest::keyClick(&g, Qt::Key_Alt);
    EXPECT_EQ(a.assists, 1);
    // The fake is declared after the frame and so is destroyed before it. Detaching it here keeps
    // the frame from holding a pointer to an object that is gone; the other tests with a fake do
    // the same.
    f->SetTargetSelecter(nullptr);
    EXPECT_FALSE(a.asistText);
    EXPECT_FALSE(a.sendData);
}

// Tests the timing of the drop-down in own-list mode. Opening it fills it at once, a typed letter
// fills it at idle time, and closing it in between cancels that fill. The fill counter goes 1, 1,
// 2 over these steps.
TEST_F(FrameMeisaiFixture, TheNameDropDownFillsOnOpeningAndClosingCancelsAPendingSearch)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    TMyDBGrid& g = f->Grid();
    FakeSelecter a;
    f->SetTargetSelecter(&a);
    f->SetAlwaysShowEditor(true);  // own-list mode
    go(1);
    g.SetSelectedIndex(1);
    g.edit(g.currentIndex());
    auto* combo = qobject_cast<QComboBox*>(g.InplaceEditor());
    ASSERT_NE(combo, nullptr);

    // Opening the list fills it for the text, and our own reopening does not fill again.
    zk::test::Spin(10);  // the editor's key filter is installed at idle
    // Alt with Down opens a combo box's list. The fill drops the list down again by itself, and a
    // count of 1 shows that this second opening did not start another fill.
    QTest::keyClick(combo->lineEdit(), Qt::Key_Down, Qt::AltModifier);
    zk::test::Spin(10);
    EXPECT_EQ(a.fills, 1);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_TRUE(combo->view()->isVisible());
    EXPECT_FALSE(f->NeedComboSet());

    // A typed letter waits for idle time; closing the list first cancels that search.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo->lineEdit(), "y");
    ASSERT_TRUE(f->NeedComboSet());
    // Closing comes before the event loop runs, while the search for "y" is still pending. This
    // order is the point of the step: after a Spin() the search would already have been made.
    combo->hidePopup();
    EXPECT_FALSE(f->NeedComboSet());
    zk::test::Spin(10);
    EXPECT_EQ(a.fills, 1) << "no search after the list was closed";
    EXPECT_FALSE(combo->view()->isVisible()) << "the list stays closed";
    EXPECT_EQ(combo->currentText(), QStringLiteral("y")) << "the typed text stays";

    // Without a close the same letter is searched and the list drops down.
    QTest::keyClicks(combo->lineEdit(), "z");
    zk::test::Spin(10);
    EXPECT_EQ(a.fills, 2);
    // The "z" is added to the "y" that was left in the editor, so the search is for "yz".
    EXPECT_EQ(a.filledWith, QStringLiteral("yz"));
    EXPECT_TRUE(combo->view()->isVisible());
    combo->hidePopup();
    QTest::keyClick(combo, Qt::Key_Escape);
    f->SetTargetSelecter(nullptr);
}

TEST_F(FrameMeisaiFixture, PopupJumpAndMoveMode)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kBank, kWages, 200000, dsNormal, ogIri}});
    auto f = frame(dsNormal, ssDeru, expenseList());

    QStringList popup;
    // Separators have no useful name and are written as "-", so a single comparison checks
    // commands, order and grouping.
    for (QAction* a : f->PopupMenu().actions()) popup << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
    EXPECT_EQ(popup, (QStringList{"ActRecCut", "ActRecCopy", "ActRecInsertPaste", "ActRecAppendPaste",
                                  "ActRecMultiSelect", "ActSelectAll", "-", "ActShiftUp", "ActShiftDown", "-",
                                  "ActMove"}));

    // The jump goes only from another page's line, to that line's screen.
    std::vector<int> jumped;
    f->OnJump = [&](int no) { jumped.push_back(no); };
    go(1);
    // The enabled state of the commands is worked out in this call, so the test makes it after
    // each change of line or data before looking at an action.
    f->UpdateLineCommands();
    EXPECT_FALSE(f->Action("ActionJump")->isEnabled());
    go(2);
    f->UpdateLineCommands();
    ASSERT_TRUE(f->Action("ActionJump")->isEnabled());
    f->Action("ActionJump")->trigger();
    EXPECT_EQ(jumped, std::vector<int>{2});

    // Move mode: toggled while nothing is modified, and the category column
    // of direct entry is shown only while it is on.
    int repaints = 0;
    f->OnNeedRepaint = [&] { ++repaints; };
    // Hides the category column in the grid and its band together. Move mode then shows it for as
    // long as it is on, and switching the mode off must bring back the hidden state set here.
    f->SetHimokuColumnVisible(m_list, 1, false);
    EXPECT_FALSE(f->Grid().Columns(1).Visible());
    EXPECT_FALSE(f->BandHeader().Band(1).Visible);
    go(1);
    f->UpdateLineCommands();
    ASSERT_TRUE(f->Action("ActMove")->isEnabled());
    f->Action("ActMove")->trigger();
    EXPECT_TRUE(mod->MoveMode());
    EXPECT_TRUE(f->Grid().Columns(1).Visible());
    f->Action("ActMove")->trigger();
    EXPECT_FALSE(mod->MoveMode());
    EXPECT_FALSE(f->Grid().Columns(1).Visible());
    // One repaint request for switching the mode on and one for switching it off.
    EXPECT_EQ(repaints, 2);
    f->SetHimokuColumnVisible(m_list, 1, true);  // a category with children shows it anyway
    EXPECT_TRUE(f->Grid().Columns(1).Visible());

    // A modified module keeps the mode from being switched on.
    mod->MeisaiClt.Edit();
    mod->MeisaiClt.FieldByName("KINGAKU").SetValue(QVariant::fromValue(zk::Currency::fromInt(700)));
    mod->MeisaiClt.Post();
    ASSERT_TRUE(mod->IsModified());
    f->UpdateLineCommands();
    EXPECT_FALSE(f->Action("ActMove")->isEnabled());

    // Select all takes every line into the selection.
    f->Action("ActSelectAll")->trigger();
    EXPECT_TRUE(f->Grid().MultiSelectMode());
    EXPECT_EQ(f->Grid().SelectedRows().Count(), 2);
}

// Keys sent to an open cell editor must reach the grid's own handling: moving to the next cell,
// taking the text with Return, and inserting a line. What was typed must be in the data set before
// the focus leaves the cell.
TEST_F(FrameMeisaiFixture, KeysInAnOpenEditor)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kDrinks, kCash, 300}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    TMyDBGrid& g = f->Grid();
    // Fetches the editor anew each time, since leaving a cell may close the old one and a kept
    // pointer would then be stale.
    auto open = [&](int column) {
        g.SetSelectedIndex(column);
        g.edit(g.currentIndex());
        zk::test::Spin(5);  // the editor's key handling is in place after the event loop ran
        return g.InplaceEditor();
    };
    go(1);
    QWidget* ed = open(3);
    ASSERT_NE(ed, nullptr);
    QTest::keyClicks(ed, "abc");
    // Right at the end of the text: the next cell; Left at its start: back.
    QTest::keyClick(ed, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(g.SelectedIndex(), 2);
    EXPECT_EQ(at("BIKOU").toString(), QStringLiteral("abc")) << "the typed text went in first";
    // Enter takes the text and goes to the next line.
    ed = open(3);
    ASSERT_NE(ed, nullptr);
    // The memo already holds "abc" from the step before; selecting it makes the new text replace
    // it instead of being added to it.
    static_cast<QLineEdit*>(ed)->selectAll();
    QTest::keyClicks(ed, "xyz");
    QTest::keyClick(ed, Qt::Key_Return);
    EXPECT_EQ(mod->MeisaiClt.RecNo(), 2);
    go(1);
    EXPECT_EQ(at("BIKOU").toString(), QStringLiteral("xyz"));
    // Insert in an editor inserts a line.
    const int count = mod->MeisaiClt.RecordCount();
    ed = open(3);
    ASSERT_NE(ed, nullptr);
    QTest::keyClick(ed, Qt::Key_Insert);
    EXPECT_EQ(mod->MeisaiClt.State(), zk::ds::TDataSetState::dsInsert);
    // Cancelling takes the inserted line away again, and the count taken before the key press must
    // be back.
    mod->MeisaiClt.Cancel();
    EXPECT_EQ(mod->MeisaiClt.RecordCount(), count);
}

TEST_F(FrameMeisaiFixture, AnAutomaticChoiceGoesToTheFirstEditableLineWhileTheColumnIsEmpty)
{
    Direct(ssDeru, kFood, kDay);
    struct Case {
        const char* name;
        TKakiKata mode;
        bool yoko, selecterYoko;
        const char* bikou1;  // line 1 is fixed, so not editable
        const char* bikou3;
        int expected;        // DATANO afterwards, from line 4
    } cases[] = {
        {"all empty", kkAuto, false, false, "", "", 2},
        {"a fixed line's value does not count", kkAuto, false, false, "済", "", 2},
        {"an editable line has a value", kkAuto, false, false, "", "メモ", 4},
        {"change mode stays", kkChange, false, false, "", "", 4},
        {"sideways moves stay", kkAuto, true, false, "", "", 4},
        {"the assistant's sideways moves stay", kkAuto, false, true, "", "", 4},
    };
    for (const Case& c : cases) {
        Lines({{1, kGroceries, kCash, 500, dsNormal, ogDeru, {}, {{"FIXED", true}, {"BIKOU", QString::fromUtf8(c.bikou1)}}},
               {2, kGroceries, kCash, 300},
               {3, kGroceries, kCash, 200, dsNormal, ogDeru, {}, {{"BIKOU", QString::fromUtf8(c.bikou3)}}},
               {4, kGroceries, kCash, 100}});
        auto f = frame(dsNormal, ssDeru, expenseList());
        FakeSelecter a;
        a.mode = c.mode;
        f->SetTargetSelecter(&a);
        CommonState().SetYokoMove(c.yoko);
        CommonState().SetSelecterYokoMove(c.selecterYoko);
        go(4);
        f->SetSelecterItem(&m_list[3]);  // 備考
        EXPECT_EQ(at("DATANO").toInt(), c.expected) << c.name;
        // The column moves to the memo in every case; the conditions above only decide about the
        // line.
        EXPECT_EQ(f->Grid().SelectedIndex(), 3) << c.name;
        // Both flags are shared state, so they are reset before the next case and the next test.
        CommonState().SetYokoMove(false);
        CommonState().SetSelecterYokoMove(false);
        f->SetTargetSelecter(nullptr);
    }
}

// Mouse selection in the grid and what follows from it in the footer and the assistant. The steps
// depend on the row left focused by the one before, so their order can't be changed without new
// expected values.
TEST_F(FrameMeisaiFixture, ClicksSelectRowsAndHandTheCellToTheSearch)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kGroceries, kCash, 600}, {3, kDrinks, kCash, 700}, {4, kDrinks, kCash, 800}});
    mod->MeisaiCalcSum();
    auto f = frame(dsNormal, ssDeru, expenseList());
    TMyDBGrid& g = f->Grid();
    QWidget* vp = g.viewport();
    FakeSelecter a;
    f->SetTargetSelecter(&a);
    // Clicks in the middle of the amount cell of a row, counted from 0, and lets the event loop
    // run so that the footer and the selection are up to date for the checks.
    auto click = [&](int row, Qt::KeyboardModifiers mods = {}) {
        QTest::mouseClick(vp, Qt::LeftButton, mods, g.CellRect(2, row).center());
        zk::test::Spin(5);
    };
    auto rows = [&] { return g.SelectedRows().Rows(); };

    // Ctrl adds the clicked row to the focused one; a plain click ends the selection.
    click(0);
    EXPECT_FALSE(g.MultiSelectMode());
    // Row 0 is focused from the click before and joins the selection with row 2, which makes 500 +
    // 700 = 1,200. The plain click that follows brings back the total of all four lines, 2,600.
    click(2, Qt::ControlModifier);
    EXPECT_TRUE(g.MultiSelectMode());
    EXPECT_EQ(rows(), (std::vector<int>{0, 2}));
    EXPECT_EQ(f->FootSum().text(), QStringLiteral("選択の合計"));
    EXPECT_EQ(f->FootKari().text(), QStringLiteral("1,200"));
    click(1);
    EXPECT_FALSE(g.MultiSelectMode());
    EXPECT_TRUE(rows().empty());
    EXPECT_EQ(f->FootSum().text(), QStringLiteral("明細の合計"));
    EXPECT_EQ(f->FootKari().text(), QStringLiteral("2,600"));

    // Shift selects from the row focused so far to the clicked one.
    click(3, Qt::ShiftModifier);
    EXPECT_EQ(rows(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(f->SelectedDataNos(), (std::vector<int>{2, 3, 4}));
    click(0);
    // Shift with Down starts at the focused row as well.
    QTest::keyClick(&g, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_EQ(rows(), (std::vector<int>{0, 1}));
    EXPECT_EQ(mod->MeisaiClt.State(), zk::ds::TDataSetState::dsBrowse) << "no line appended or edited";
    click(1);

    // A click on the focused cell hands its text to the assistant's search.
    a.searchText.clear();
    click(1);
    EXPECT_EQ(a.searchSender, &g);
    EXPECT_EQ(a.searchText, QStringLiteral("600"));
    f->SetTargetSelecter(nullptr);
}

// Page() sets the style without a voucher, unlike Voucher() in the other tests. One click into the
// grid must then ask for a new voucher exactly once.
TEST_F(FrameMeisaiFixture, AClickInAVoucherStyleWithoutAVoucherMakesOne)
{
    Page(ssDeru, dsFree);
    Lines({{1, kGroceries, kCash, 500, dsFree, ogDeru, kDay}});
    auto f = frame(dsFree, ssDeru, expenseList());
    int made = 0;
    f->OnNewReceipt = [&] { ++made; };
    // The starting point the test depends on: the header data set is either closed or empty. With
    // a voucher present the click would prove nothing.
    ASSERT_FALSE(mod->SiwakeHeaderClt.Active() && !mod->SiwakeHeaderClt.IsEmpty());
    QTest::mouseClick(f->Grid().viewport(), Qt::LeftButton, {}, f->Grid().CellRect(0, 0).center());
    EXPECT_EQ(made, 1);
}

// Under the native look the grid and the bands draw their own headers, and under a skin this
// drawing is taken off again. States are checked by mouse, and the plain colour by reading pixels
// of the painted widgets.
TEST_F(FrameMeisaiFixture, TheNativeLookDrawsItsOwnHeaders)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kDrinks, kCash, 300}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    TMyDBGrid& g = f->Grid();
    TMeisaiBandHeader& bands = f->BandHeader();
    bands.SetBandText(1, QStringLiteral("食料品"));
    bands.SetBandText(2, QStringLiteral("500"));
    f->SetLook(usNative);
    ASSERT_TRUE(TcxGridControl::HasDrawEvent(g));
    zk::test::Spin(5);

    // A plain header cell is the header colour; one under the mouse or pressed is the style's.
    QHeaderView* titles = g.horizontalHeader();
    // The header counts its sections by model column, so the grid column is translated with
    // ModelColumn() before its place is asked for.
    const QRect title0(titles->sectionViewportPosition(g.ModelColumn(0)), 0, titles->sectionSize(g.ModelColumn(0)),
                       titles->height());
    // One pixel in from the corner is clear of the text and the left border, so it shows the plain
    // fill.
    EXPECT_EQ(titles->viewport()->grab().toImage().pixelColor(title0.left() + 1, 1), ToQColor(LineGridLook().HeaderFill));
    EXPECT_EQ(bands.grab().toImage().pixelColor(bands.BandRect(0).left() + 1, 1), ToQColor(LineGridLook().HeaderFill));
    QTest::mouseMove(&bands, bands.BandRect(1).center());
    EXPECT_EQ(bands.BandState(1), THeaderCellState::Hot);
    EXPECT_EQ(bands.BandState(0), THeaderCellState::Normal);
    const int title2 = titles->sectionViewportPosition(g.ModelColumn(2)) + 5;
    QTest::mousePress(titles->viewport(), Qt::LeftButton, {}, QPoint(title2, titles->height() / 2));
    EXPECT_EQ(g.TitleState(2), THeaderCellState::Pressed);
    EXPECT_EQ(g.TitleState(0), THeaderCellState::Normal);
    save(*f, "meisai-grid-native-headers.png");
    QTest::mouseRelease(titles->viewport(), Qt::LeftButton, {}, QPoint(title2, titles->height() / 2));
    // The mouse is still over the title after the release, so the state falls back to hot and not
    // to normal.
    EXPECT_EQ(g.TitleState(2), THeaderCellState::Hot);

    // The skins take the grid's own drawing back.
    f->SetLook(usSkin);
    EXPECT_FALSE(TcxGridControl::HasDrawEvent(g));
    EXPECT_FALSE(bands.OnDrawBand);
}

namespace {

// Gives the frame's window the focus and puts it on a control outside the grid.
void focusElsewhere(TFrameMeisai& f, QWidget& other)
{
    // A widget can only take the focus in the active window, so the window is activated before the
    // focus is set. The other control must belong to this frame's window for the same reason.
    QApplication::setActiveWindow(&f);
    other.show();
    other.setFocus();
    zk::test::Spin(5);
}

// Centre of a column's title in the coordinates of the header's viewport, where the clicks are
// sent. The column is translated to the model's number first; a section at 100 with a width of 60
// gives x = 130.
QPoint titleCentre(TMyDBGrid& g, int column)
{
    const QHeaderView* h = g.horizontalHeader();
    const int l = g.ModelColumn(column);
    return {h->sectionViewportPosition(l) + h->sectionSize(l) / 2, h->height() / 2};
}

}  // namespace

// The first two bands and their columns stay where they are while the rest scrolls beneath them.
// Positions are noted before scrolling and compared at the far right end, for the bands and the
// grid columns alike.
TEST_F(FrameMeisaiFixture, TheFixedBandsStayInPlaceWhenTheGridScrollsSideways)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500, dsNormal, ogDeru, kDay, {{"BIKOU", QStringLiteral("特売の牛乳と卵")}}},
           {2, kDrinks, kCash, 300, dsNormal, ogDeru, kDay, {{"BIKOU", QStringLiteral("麦茶")}}},
           {3, kGroceries, kCash, -120}});
    // A wide memo column makes the columns together wider than the 420 pixels the frame is given,
    // so there is something to scroll; the check of the bar's maximum confirms it.
    widths.values[QStringLiteral("FrameMeisai/GRVMeisaiBIKOU")] = 260;
    auto f = frame(dsNormal, ssDeru, expenseList());
    f->resize(420, 240);  // narrower than its columns
    f->BandHeader().SetBandText(0, QStringLiteral("2024/05/10"));
    f->BandHeader().SetBandText(1, QStringLiteral("食料品"));
    f->BandHeader().SetBandText(3, QStringLiteral("牛乳"));
    zk::test::Spin(10);
    TMyDBGrid& g = f->Grid();
    TMeisaiBandHeader& bands = f->BandHeader();
    // The bands of the first two columns (日付, 費目) are fixed, and so are their columns.
    EXPECT_TRUE(bands.Band(0).Fixed && bands.Band(1).Fixed && !bands.Band(2).Fixed);
    EXPECT_EQ(g.FrozenColumns(), 2);
    ASSERT_GT(g.FrozenWidth(), 0);
    QScrollBar* bar = g.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const QRect band0 = bands.BandRect(0), band1 = bands.BandRect(1), band2 = bands.BandRect(2);
    const int x0 = g.ColumnX(0), x1 = g.ColumnX(1);
    go(2);
    g.SetSelectedIndex(3);  // the memo column: the grid scrolls to show it
    bar->setValue(bar->maximum());
    zk::test::Spin(10);
    EXPECT_EQ(bands.BandRect(0), band0);
    EXPECT_EQ(bands.BandRect(1), band1);
    EXPECT_EQ(g.ColumnX(0), x0);
    EXPECT_EQ(g.ColumnX(1), x1);
    EXPECT_LT(bands.BandRect(2).left(), band2.left()) << "the other bands scroll";
    // A point over a fixed band is that band's, even where a scrolled band lies beneath.
    EXPECT_EQ(bands.BandAt(QPoint(band1.right() - 2, band1.center().y())), 1);
    EXPECT_EQ(g.indexAt(g.CellRect(1, 0).center()).column(), g.ModelColumn(1));
    bar->setValue(40);  // the amounts half under the fixed bands
    save(*f, "meisai-grid-frozen-bands-scrolled.png");
}

// The band headers of a grid scrolled sideways step by step: a band partly
// under the fixed ones keeps its text in the part left in view.
TEST_F(FrameMeisaiFixture, ABandPartlyScrolledAwayKeepsItsTextInView)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500, dsNormal, ogDeru, kDay, {{"BIKOU", QStringLiteral("特売の牛乳と卵")}}}});
    widths.values[QStringLiteral("FrameMeisai/GRVMeisaiBIKOU")] = 260;
    auto f = frame(dsNormal, ssDeru, expenseList());
    f->resize(330, 240);
    TMeisaiBandHeader& bands = f->BandHeader();
    bands.SetBandText(2, QStringLiteral("牛乳"));
    bands.SetBandText(3, QStringLiteral("食品"));
    zk::test::Spin(10);
    TMyDBGrid& g = f->Grid();
    ASSERT_GT(g.FrozenWidth(), 0);
    // The first x behind the fixed bands; the part of a band to the left of it is covered.
    const int from = std::max(bands.BandRect(0).right(), bands.BandRect(1).right()) + 1;
    QScrollBar* bar = g.horizontalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    int seen = 0;
    // Goes through the scroll range in steps of 5 pixels, so that bands are met in many stages of
    // being covered.
    for (int v = 0; v <= bar->maximum(); v += 5) {
        bar->setValue(v);
        zk::test::Spin(5);
        const QImage img = bands.grab().toImage();
        for (int b : {2, 3}) {
            const QRect r = bands.BandRect(b);
            const int left = std::max(r.left(), from), right = std::min(r.right(), img.width() - 1);
            // Leaves out places where the visible part can't hold the caption and 8 pixels of
            // margin. With the fixed bands ending at 180, a band from 150 to 260 has about 80
            // pixels left to draw in, and it is checked only if its text fits there.
            if (r.isEmpty() || right - left < bands.fontMetrics().horizontalAdvance(bands.Band(b).Caption) + 8) continue;
            int dark = 0;
            // Counts dark pixels in the visible part, keeping off the edges so that border lines
            // don't pass for text. More than three are taken as a sign that the caption was drawn.
            for (int x = left + 1; x < right; ++x)
                for (int y = 2; y < img.height() - 2; ++y) dark += qGray(img.pixel(x, y)) < 110;
            EXPECT_GT(dark, 3) << "band " << b << " blank at " << v << " (from " << r.left() << ")";
            // Counts the checked places where a band really began under the fixed ones. Without
            // the final check on this number, the loop could pass without having met the situation
            // it is about.
            seen += r.left() < from;
        }
    }
    EXPECT_GT(seen, 0) << "some place had a band partly under the fixed ones";
}

// What happens when the grid takes the focus from another control. On the entry screen it may ask
// for a new voucher, append a first line or report the entry; for another owner it only puts a
// docked assistant away.
TEST_F(FrameMeisaiFixture, TakingTheFocusOpensAVoucherOrAFirstLine)
{
    // The first group of flags sets the scene: closed means that the line data set is shut, lines
    // that one line is there, locked that the voucher's day is locked. The last group is what is
    // expected after the focus has arrived.
    struct Case {
        const char* name;
        bool entryScreen;
        TDataStyle style;
        bool closed, lines, locked, docked;
        bool newVoucher, firstLine, hidden, entered;
    } cases[] = {
        {"no lines get a first one", true, dsNormal, false, false, false, false, false, true, false, true},
        {"not on a locked date", true, dsNormal, false, false, true, false, false, false, false, true},
        {"lines that are there stay", true, dsNormal, false, true, false, false, false, false, false, true},
        {"a voucher style without lines makes a voucher", true, dsFree, true, false, false, false, true, false,
         false, false},
        {"the direct style makes none", true, dsNormal, true, false, false, false, false, false, false, false},
        {"another owner puts a docked assistant away", false, dsNormal, false, false, false, true, false, false,
         true, false},
        {"and leaves a floating one", false, dsNormal, false, false, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        Fresh();
        if (c.style == dsNormal) Direct(ssDeru, kFood, kDay);
        else Page(ssDeru, c.style);
        CommonState().SetMainLockDate(c.locked ? kDay : QDate());
        if (c.lines) Lines({{1, kGroceries, kCash, 500}});
        else Lines({});
        auto f = frame(c.style, ssDeru, expenseList());
        // Closed after the frame has been built on the open data set, so the columns are in place
        // as usual and only the focus meets a closed one.
        if (c.closed) mod->CloseMeisai();
        f->SetEntryScreenOwner(c.entryScreen);
        int made = 0, entered = 0, hidden = 0;
        f->OnNewReceipt = [&] { ++made; };
        // Counts an entry only if it comes from the grid and names a field, since other controls
        // report through the same callback.
        f->OnEnterField = [&](QObject* s, zk::ds::TField* fld) { entered += s == &f->Grid() && fld; };
        // Adds the docked state to the fake and counts requests to hide. The counter is reached
        // through a pointer to the local variable of the current pass.
        struct DockedSelecter : FakeSelecter {
            bool docked = false;
            int* hidden = nullptr;
            bool Docked() const override { return docked; }
            void HideSelecter() override { ++*hidden; }
        } a;
        a.docked = c.docked;
        a.hidden = &hidden;
        f->SetTargetSelecter(&a);
        // Set beforehand so that the check below can see it cleared: entering an empty grid on the
        // entry screen must settle the pending calculation for the selected rows.
        mod->SetNeedCalcSelectedRows(true);
        // A child of the frame on the stack. It is declared after the frame and so destroyed
        // first, which takes it out of the parent's children before the frame goes.
        QLineEdit other(f.get());
        focusElsewhere(*f, other);
        f->Grid().setFocus(Qt::TabFocusReason);
        zk::test::Spin(5);
        EXPECT_EQ(made, c.newVoucher ? 1 : 0) << c.name;
        // Active() is asked first, so a closed data set counts as having no first line and its
        // state isn't looked at.
        EXPECT_EQ(mod->MeisaiClt.Active() && mod->MeisaiClt.State() == zk::ds::TDataSetState::dsInsert, c.firstLine)
            << c.name;
        EXPECT_EQ(hidden, c.hidden ? 1 : 0) << c.name;
        EXPECT_EQ(entered > 0, c.entered) << c.name;
        if (c.entryScreen && !c.closed && !c.lines) EXPECT_FALSE(mod->NeedCalcSelectedRows()) << c.name;
        // Coming back from the grid's own editor is no entry.
        if (c.firstLine) {
            // The focus goes to the cell's editor and back to the grid. Neither may count as an
            // entry, and no second line may appear; otherwise each closed editor would add a line.
            const int before = entered;
            f->Grid().edit(f->Grid().currentIndex());
            zk::test::Spin(5);
            QWidget* ed = f->Grid().InplaceEditor();
            ASSERT_NE(ed, nullptr) << c.name;
            ed->setFocus();
            zk::test::Spin(5);
            f->Grid().setFocus();
            zk::test::Spin(5);
            EXPECT_EQ(entered, before) << c.name;
            EXPECT_EQ(f->Grid().Model().rowCount(), 1) << c.name;
        }
        f->SetTargetSelecter(nullptr);
    }
}

// The docked assistant takes the focus for the column it shows; the focus
// coming back from it is no new entry, or a click on a cell would hand the
// focus straight back to the assistant.
TEST_F(FrameMeisaiFixture, FocusComingBackFromTheAssistantIsNoEntry)
{
    Direct(ssDeru, kFood, kDay);
    Lines({});
    auto f = frame(dsNormal, ssDeru, expenseList());
    f->SetEntryScreenOwner(true);
    int entered = 0;
    f->OnEnterField = [&](QObject* s, zk::ds::TField* fld) { entered += s == &f->Grid() && fld; };
    QLineEdit assistant(f.get()), other(f.get());
    // Answers Holds() for one widget, which makes that plain line edit pass for a part of the
    // assistant. The other line edit is the counter-check: the same steps from there must count as
    // an entry and give the empty grid its first line.
    struct Holding : FakeSelecter {
        const QWidget* own = nullptr;
        bool Holds(const QWidget* w) const override { return w == own; }
    } a;
    a.own = &assistant;
    f->SetTargetSelecter(&a);
    focusElsewhere(*f, assistant);
    f->Grid().setFocus(Qt::MouseFocusReason);
    zk::test::Spin(5);
    EXPECT_EQ(entered, 0);
    EXPECT_FALSE(mod->MeisaiClt.State() == zk::ds::TDataSetState::dsInsert) << "no first line from the assistant";
    focusElsewhere(*f, other);
    f->Grid().setFocus(Qt::MouseFocusReason);
    zk::test::Spin(5);
    EXPECT_EQ(entered, 1) << "another control's focus still enters";
    EXPECT_TRUE(mod->MeisaiClt.State() == zk::ds::TDataSetState::dsInsert);
    f->SetTargetSelecter(nullptr);
}

TEST_F(FrameMeisaiFixture, AHeaderPressFocusesItsColumnAndLeavesTheLine)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kGroceries, kCash, 600}, {3, kDrinks, kCash, 700}, {4, kDrinks, kCash, 800}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    f->SetEntryScreenOwner(true);
    TMyDBGrid& g = f->Grid();
    QWidget* titles = g.horizontalHeader()->viewport();
    QLineEdit other(f.get());
    focusElsewhere(*f, other);
    go(3);
    g.SetSelectedIndex(0);
    const int rows = mod->MeisaiClt.RecordCount();

    // A press takes the focus into the grid and to its column, on the same line.
    QTest::mouseClick(titles, Qt::LeftButton, {}, titleCentre(g, 2));
    EXPECT_TRUE(g.hasFocus());
    EXPECT_EQ(g.SelectedIndex(), 2);
    EXPECT_EQ(at("DATANO").toInt(), 3);
    EXPECT_EQ(mod->MeisaiClt.State(), zk::ds::TDataSetState::dsBrowse);
    EXPECT_EQ(g.InplaceEditor(), nullptr);
    EXPECT_EQ(mod->MeisaiClt.RecordCount(), rows) << "no line appended, none sorted";
    EXPECT_EQ(g.Columns(0).FieldName(), QStringLiteral("RECDATE")) << "no column moved";
    // With Ctrl the focused line joins a selection; a plain press ends it.
    QTest::mouseClick(titles, Qt::LeftButton, Qt::ControlModifier, titleCentre(g, 3));
    EXPECT_TRUE(g.MultiSelectMode());
    EXPECT_EQ(g.SelectedRows().Rows(), std::vector<int>{2});
    EXPECT_EQ(g.SelectedIndex(), 3);
    EXPECT_EQ(at("DATANO").toInt(), 3);
    QTest::mouseClick(titles, Qt::LeftButton, {}, titleCentre(g, 1));
    EXPECT_FALSE(g.MultiSelectMode());
    EXPECT_EQ(g.SelectedIndex(), 1);

    // An empty grid gets its first line, and the pressed column the focus; not on a locked date.
    for (bool locked : {false, true}) {
        Fresh();
        Direct(ssDeru, kFood, kDay);
        CommonState().SetMainLockDate(locked ? kDay : QDate());
        Lines({});
        auto e = frame(dsNormal, ssDeru, expenseList());
        e->SetEntryScreenOwner(true);
        QLineEdit away(e.get());
        focusElsewhere(*e, away);
        int entered = 0;
        e->OnEnterField = [&](QObject*, zk::ds::TField*) { ++entered; };
        QTest::mouseClick(e->Grid().horizontalHeader()->viewport(), Qt::LeftButton, {}, titleCentre(e->Grid(), 2));
        EXPECT_EQ(mod->MeisaiClt.State() == zk::ds::TDataSetState::dsInsert, !locked) << locked;
        if (!locked) EXPECT_EQ(e->Grid().SelectedIndex(), 2);
        if (!locked) EXPECT_EQ(e->Grid().Model().rowCount(), 1) << "one line, not one for the focus and one for the press";
        // The two reports are the grid's entry itself and then the move to the pressed column.
        if (!locked) EXPECT_EQ(entered, 2) << "entered once, then the pressed column";
    }
}

// Guards an editor the user is typing in. An assistant item for the same column must not close it
// or take its text; an item for another column must store the text and move on.
TEST_F(FrameMeisaiFixture, AnAssistantItemForTheEditedColumnLeavesItsEditorOpen)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500}, {2, kDrinks, kCash, 300}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    TMyDBGrid& g = f->Grid();
    FakeSelecter a;
    // Change mode keeps SetSelecterItem() on the current line, so only the column matters in this
    // test.
    a.mode = kkChange;
    f->SetTargetSelecter(&a);
    QApplication::setActiveWindow(f.get());
    go(1);
    g.setFocus();
    g.SetSelectedIndex(3);  // 備考
    g.edit(g.currentIndex());
    zk::test::Spin(5);
    auto* ed = qobject_cast<QLineEdit*>(g.InplaceEditor());
    ASSERT_NE(ed, nullptr);
    ed->setFocus();
    QTest::keyClicks(ed, "ab");
    zk::test::Spin(5);
    ASSERT_TRUE(ed->hasFocus());

    // The result tells whether the focus moved: false here because the memo is already the focused
    // column, true below for the amount.
    EXPECT_FALSE(f->SetSelecterItem(&m_list[3])) << "the focus had not to move";
    zk::test::Spin(5);
    EXPECT_EQ(g.InplaceEditor(), ed);
    EXPECT_TRUE(ed->isVisible());
    EXPECT_TRUE(ed->hasFocus());
    EXPECT_EQ(ed->text(), QStringLiteral("ab"));

    // Another column's item moves there, and the typed text goes in.
    EXPECT_TRUE(f->SetSelecterItem(&m_list[2]));
    zk::test::Spin(5);
    EXPECT_EQ(g.SelectedIndex(), 2);
    EXPECT_EQ(at("BIKOU").toString(), QStringLiteral("ab"));
    f->SetTargetSelecter(nullptr);
}

// The line states, the selection and the background come from the look
// resources, in every skin: another page's line, a scheduled and a locked
// line take their named styles, an ordinary line the skin's background.
using GridLook = FrameMeisaiFixture;
// Compares painted cell colours with the look's named styles under three skins. The lines are the
// same five kinds as in the first test, so each state has a line to read: 2 for the other page, 3
// reserved, 4 fixed, 1 and 5 plain.
TEST_F(GridLook, TheLineStatesTakeTheLookResourcesStyles)
{
    // The line grid's look is shared by all grids, so it is kept here and put back at the end.
    const TLineGridLook before = LineGridLook();
    // Gives the look module a settings file of its own in a temporary folder, so the skins chosen
    // here don't end up in any other settings.
    zk::test::TempFolder dir;
    TMyRegistryIniFile settings{TIniFileName{dir.file("settings.ini")}};
    auto com = std::make_unique<TComMod>(settings);
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 500},
           {2, kBank, kWages, 200000, dsNormal, ogIri},
           {3, kGroceries, kCash, 800, dsNormal, ogDeru, kDay, {{"RESERVED", true}}},
           {4, kDrinks, kCash, 300, dsNormal, ogDeru, kDay, {{"FIXED", true}}},
           {5, kDrinks, kCash, -120}});
    auto f = frame(dsNormal, ssDeru, expenseList());
    TMyDBGrid& g = f->Grid();
    go(1);
    g.SetSelectedIndex(0);
    for (const char* skin : {"Native", "MySkin_Caramel", "Office2016Dark"}) {
        SCOPED_TRACE(skin);
        // The skin is set before the frame is told its look, because UseSkins() answers for the
        // skin that is current at that moment.
        com->SetSkin(QLatin1String(skin));
        f->SetLook(com->UseSkins());
        zk::test::Spin(10);
        const QImage img = g.viewport()->grab().toImage();
        // A corner of a line's amount cell, where no text reaches.
        const auto back = [&](int dataNo) {
            zk::ds::TClientDataSet& l = mod->MeisaiClt;
            int row = 0;
            while (row < l.DisplayRowCount() &&
                   l.DisplayValue(row, l.FieldByName(QStringLiteral("DATANO"))).toInt() != dataNo)
                ++row;
            const QRect r = g.CellRect(2, row);
            return img.pixelColor(r.left() + 1, r.top() + 1);
        };
        const auto style = [&](const char* name) { return ToQColor(com->Style(QLatin1String(name)).Color); };
        EXPECT_EQ(back(2), style("cxsOtherMode"));
        EXPECT_EQ(back(3), style("cxsReserved"));
        EXPECT_EQ(back(4), style("cxsFixedText"));
        const QColor plain = ToQColor(LightSkin ? com->Style(QStringLiteral("cxsGrdBackGroud")).Color : clWindow);
        EXPECT_EQ(back(1), plain);
        EXPECT_EQ(back(5), plain) << "a negative amount only turns red";
        // The selection: the look's own, or the skin's under a skin.
        const TLookStyle sel = com->Style(QStringLiteral("cxsSelection"));
        const bool skinned = com->UseSkins() == usSkin;
        // Under a real skin the selection colours come from the current painter, and under the
        // native look from the look's named styles. Both the focused and the unfocused selection
        // follow this choice.
        EXPECT_EQ(g.ActiveSelectedColor(), skinned ? CurrentPainter->Selection : sel.Color);
        EXPECT_EQ(g.ActiveSelectedFontColor(), skinned ? CurrentPainter->SelectionText : sel.TextColor);
        EXPECT_EQ(g.SelectedColor(), skinned ? CurrentPainter->Inactive : com->Style(QStringLiteral("cxsInactive")).Color);
        save(*f, (std::string("meisai-grid-look-") + skin + ".png").c_str());
    }
    // Order of clearing up: the native skin is chosen while the module still exists, then the
    // module goes, and the saved look is put back last so that nothing done before can overwrite
    // it.
    com->SetSkin(QStringLiteral("Native"));
    com.reset();
    SetLineGridLook(before);
}
