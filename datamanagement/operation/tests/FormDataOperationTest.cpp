// The data-operation window offscreen: code edits, the category change's
// sides and messages, the deferred reload, sort marks, printing, the filter
// reset, the SQL page's warning; and a picture of each page.
#include "OperationFixture.h"

#include "BarHelpRoutines.h"
#include "DataGrid.h"
#include "FormDataOperation.h"
#include "XlsxProbe.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>

using zk::MsgButton;

// Drives the data-operation window the way a user would, with edits, button handlers and real key
// and mouse events, then checks the database, the datasets and the questions asked. Each test gets
// a fresh form built on the fixture's dm. Questions never wait for a person: prompt.answers is
// queued before an action and prompt.asked records what was shown, so it must be cleared before a
// step whose questions are counted. Filter edits take effect only after the event loop has run, so
// idle() has to come between changing a filter and reading its rows.
class FormDataOperationTest : public OperationFixture {
protected:
    void SetUp() override
    {
        OperationFixture::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the form would be built on a half-made fixture.
        if (HasFatalFailure()) return;
        op.reset();  // the window has its own module
        form = std::make_unique<TFormDataOperation>(dm);
        form->show();
        QApplication::processEvents();
        // Forgets anything asked while the window opened, so a test counts only the questions it
        // causes itself.
        prompt.asked.clear();
    }
    void TearDown() override
    {
        // The form was built on dm, so it has to be gone before the base class takes the fixture
        // down.
        form.reset();
        OperationFixture::TearDown();
    }
    // findData returns -1 for a code the box does not hold, and index -1 clears the choice. A
    // wrong code therefore shows up as "nothing chosen", not as an error here.
    static void selectCode(QComboBox* c, int code) { c->setCurrentIndex(c->findData(code)); }
    void idle()
    {
        // qWait keeps the event loop running, so a reload put off until idle time gets its turn.
        // The call after it handles events still pending.
        QTest::qWait(20);
        QApplication::processEvents();
    }
    std::unique_ptr<TFormDataOperation> form;
};

TEST_F(FormDataOperationTest, CodeEditsTurnSmallAndNegativeCodesIntoNothing)
{
    EXPECT_EQ(DataOpNormalizedCode(1), 0);
    EXPECT_EQ(DataOpNormalizedCode(100), 0);
    EXPECT_EQ(DataOpNormalizedCode(-5), 0);
    EXPECT_EQ(DataOpNormalizedCode(0), 0);
    // The limit lies between 100 and 101: 100 still becomes 0, while 101 is the first code kept as
    // it is.
    EXPECT_EQ(DataOpNormalizedCode(101), 101);

    form->TargetClick(1);  // item codes
    for (int moto : {1, 50, 100, -7}) {
        form->EditMotoCode()->setValue(moto);
        // The target code is a real one in every round, so only the source code can be what stops
        // the run.
        form->EditAtoCode()->setValue(5004);
        prompt.asked.clear();
        form->CodeChangeClick();
        EXPECT_EQ(form->EditMotoCode()->value(), 0) << moto;
        EXPECT_TRUE(prompt.asked.isEmpty()) << moto;  // nothing ran, nothing asked
    }
    EXPECT_EQ(lineValue(3, "HINMEICODE").toInt(), 5003);
    // A real pair runs.
    form->EditMotoCode()->setValue(5003);
    prompt.answers = {MsgButton::Yes};
    form->CodeChangeClick();
    EXPECT_EQ(lineValue(3, "HINMEICODE").toInt(), 5004);
}

TEST_F(FormDataOperationTest, CategoryChangeSidesAndMessages)
{
    struct Case {
        int to;
        int taisyo;  // 0 receiving only, 1 paying only, 2 both
        const char* message;
        int kari5, kasi5;  // line 5 (food on both sides) afterwards
    };
    const Case cases[] = {
        {kDrink, 2, "支出費目は入金先（借方）だけに適用されます。", kDrink, kFood},
        {kWages, 2, "収入費目は出金先（貸方）だけに適用されます。", kFood, kWages},
        {kWages, 1, nullptr, kFood, kWages},
        {kDrink, 0, nullptr, kDrink, kFood},
    };
    for (const Case& c : cases) {
        // The trace number is the new category's code followed by one digit for the side, which
        // tells the two wages cases apart.
        SCOPED_TRACE(c.to * 10 + c.taisyo);
        sql("UPDATE SIWAKE SET KARICODE = 101, KASICODE = 101, UPDATEUSER = 'fixture' WHERE DATANO = 5");
        form->PageClick(TFormDataOperation::pgMain);
        selectCode(form->CmbHimokuMoto(), kFood);
        selectCode(form->CmbHimokuAto(), c.to);
        form->Taisyo(c.taisyo)->setChecked(true);
        prompt.asked.clear();
        // Answers are used in order: where a notice is expected, OK closes it first and Yes then
        // confirms the change. Without a notice, Yes alone is queued.
        prompt.answers = c.message ? QList<MsgButton>{MsgButton::OK, MsgButton::Yes} : QList<MsgButton>{MsgButton::Yes};
        form->HimokuChangeClick();
        // value(0) gives an empty string when nothing was asked, so a missing notice fails the
        // comparison and does not crash the test.
        if (c.message) EXPECT_EQ(prompt.asked.value(0), QString::fromUtf8(c.message));
        EXPECT_EQ(lineValue(5, "KARICODE").toInt(), c.kari5);
        EXPECT_EQ(lineValue(5, "KASICODE").toInt(), c.kasi5);
    }
    // Without a choice nothing happens.
    form->CmbHimokuAto()->setCurrentIndex(-1);
    prompt.asked.clear();
    form->HimokuChangeClick();
    EXPECT_TRUE(prompt.asked.isEmpty());
}

TEST_F(FormDataOperationTest, FiltersReloadOnceAtIdleAndSortMarksFollowTheTitles)
{
    // Only the difference from this count matters, since opening the window may have loaded the
    // journal already.
    const int before = form->SiwakeReloads();
    selectCode(form->CmbKari(), kFood);
    // Three keys and the clear below are four separate text changes. They end in an empty item
    // filter, so only the category and the start date narrow the result.
    QTest::keyClicks(form->EditHinmei(), QStringLiteral("abc"));
    form->EditHinmei()->clear();
    form->ChkStart()->setChecked(true);
    form->DTPStart()->setDate(QDate(2026, 2, 1));
    // All the edits so far have only raised the flag checked next. A reload for each key would
    // already show in this count.
    EXPECT_EQ(form->SiwakeReloads(), before);
    EXPECT_TRUE(form->NeedSiwakeExec());
    idle();
    EXPECT_EQ(form->SiwakeReloads(), before + 1);
    // Compared as a set because the order of the rows is tested separately, after the title
    // clicks.
    EXPECT_EQ(asSet(shown(form->Mod().SiwakeSql)), (QSet<int>{2, 5, 6}));
    EXPECT_EQ(form->CountLabel(TFormDataOperation::pgMain)->text(), QStringLiteral("データ数：　3件"));

    TMyDBGrid& g = *form->DBGridMain();
    // Reads the caption afresh on each call, because the sort mark is part of the title text and
    // changes with every click.
    auto caption = [&](const char* field) { return g.ColumnOfField(QLatin1String(field))->TitleCaption(); };
    EXPECT_TRUE(caption("RECDATE").endsWith(QStringLiteral(" ↑")));
    // The first click on another title sorts it upwards and takes the mark off the old column. The
    // second click on the same title, further down, turns the order round.
    form->TitleClick(g, QStringLiteral("KINGAKU"));
    EXPECT_TRUE(caption("KINGAKU").endsWith(QStringLiteral(" ↑")));
    EXPECT_FALSE(caption("RECDATE").contains(QStringLiteral("↑")));
    EXPECT_TRUE(g.ColumnOfField("KINGAKU")->TitleFont().bold());
    form->TitleClick(g, QStringLiteral("KINGAKU"));
    EXPECT_TRUE(caption("KINGAKU").endsWith(QStringLiteral(" ↓")));
    EXPECT_EQ(shown(form->Mod().SiwakeSql), (QList<int>{2, 6, 5}));  // the condition stays
}

TEST_F(FormDataOperationTest, PrintingAnEmptyPageDoesNothingAndClearingOnePageKeepsTheOther)
{
    int previews = 0;
    // Takes the place of the real preview and only counts, so no dialog waits for somebody to
    // close it.
    form->ShowPreview = [&](QDialog&) { ++previews; };
    form->EditHinmei()->setText(QStringLiteral("ないもの"));
    idle();
    // A precondition: if the text matched a row after all, a preview count of zero would say
    // nothing about empty pages.
    ASSERT_TRUE(form->Mod().SiwakeSql.IsEmpty());
    form->PrintClick();
    EXPECT_EQ(previews, 0);
    form->EditHinmei()->clear();
    idle();
    form->PrintClick();
    EXPECT_EQ(previews, 1);

    form->PageClick(TFormDataOperation::pgHinmei);
    form->LbEditAimai()->setText(QStringLiteral("てすと"));
    form->PageClick(TFormDataOperation::pgHinmeiList);
    form->LbEditOyaName()->setText(QStringLiteral("x"));
    // Clears the filters of the page shown, here the item pick list. The text typed on the item
    // page before must outlast it.
    form->ListClearClick();
    EXPECT_TRUE(form->LbEditOyaName()->text().isEmpty());
    EXPECT_EQ(form->LbEditAimai()->text(), QStringLiteral("てすと"));
}

TEST_F(FormDataOperationTest, SqlPageWarnsEachTimeAndRunsTheText)
{
    // Two rounds show that the warning comes on every entry, not just on the first. Going back to
    // the journal page in between makes the next click a new entry.
    for (int i = 0; i < 2; ++i) {
        prompt.asked.clear();
        form->PageClick(TFormDataOperation::pgSQL);
        EXPECT_EQ(prompt.asked.size(), 1);
        EXPECT_TRUE(prompt.asked.value(0).startsWith(QStringLiteral("このページでは直接SQL文を発行して")));
        form->PageClick(TFormDataOperation::pgMain);
    }
    form->PageClick(TFormDataOperation::pgSQL);
    form->MemoSQL()->setPlainText(QStringLiteral("SELECT DATANO, BIKOU FROM SIWAKE"));
    form->SqlOpenClick();
    // The statement has no condition, so the label counts every row in SIWAKE, without the journal
    // page's own filters.
    EXPECT_EQ(form->CountLabel(TFormDataOperation::pgSQL)->text(), QStringLiteral("データ数：　7件"));
    EXPECT_EQ(form->EditStateLabel(TFormDataOperation::pgSQL)->text(), QStringLiteral("編集不可"));
    form->ChkEditable()->setChecked(true);
    // The statement is opened again after the tick, and the label is read from that second
    // opening.
    form->SqlOpenClick();
    EXPECT_EQ(form->EditStateLabel(TFormDataOperation::pgSQL)->text(), QStringLiteral("編集可能"));
    prompt.asked.clear();
    prompt.answers = {MsgButton::OK};
    // A table that does not exist makes the statement fail. The failure must give exactly one
    // message, leave no open result and leave no transaction behind.
    form->MemoSQL()->setPlainText(QStringLiteral("UPDATE NOSUCH SET A = 1"));
    form->SqlExecClick();
    EXPECT_EQ(prompt.asked.size(), 1);
    EXPECT_FALSE(form->Mod().OriginalSQL.Active());
    EXPECT_FALSE(dm.InTransaction());

    form->RawDataToggle(true);
    // findText returns -1 for a missing entry, so "at least 0" means listed and "below 0" means
    // left out. The journal table is offered, while SETTING and Firebird's own catalogue table are
    // not.
    EXPECT_GE(form->CmbBoxTblList()->findText(QStringLiteral("SIWAKE")), 0);
    EXPECT_LT(form->CmbBoxTblList()->findText(QStringLiteral("SETTING")), 0);
    EXPECT_LT(form->CmbBoxTblList()->findText(QStringLiteral("RDB$RELATIONS")), 0);
}

TEST_F(FormDataOperationTest, PicturesOfTheSevenPages)
{
    const QString dir = zk::test::outputFolder();
    // Gives the shop pick list two rows, one without a parent and one under 6002, so its picture
    // is not left to what the fixture holds.
    listRow(9101, kFood, 0, 6002, true, QStringLiteral("SHOPLIST"));
    listRow(9102, kFood, 6002, 6001, true, QStringLiteral("SHOPLIST"));
    form->resize(1200, 760);
    // The position in this array is cast to TPage below, so the names must stay in the order of
    // that enum or the pictures get the wrong file names.
    const char* names[] = {"main", "hinmei", "shop", "person", "hinmeilist", "shoplist", "sql"};
    for (int p = 0; p < 7; ++p) {
        // Queued again for every page, since the SQL page asks when it is entered.
        prompt.answers = {MsgButton::OK};
        form->PageClick(TFormDataOperation::TPage(p));
        if (p == 6) {
            form->MemoSQL()->setPlainText(QStringLiteral("SELECT DATANO, RECDATE, KINGAKU, BIKOU FROM SIWAKE"));
            form->SqlOpenClick();
        }
        // Lets the put-off reload and the painting finish first; otherwise the picture could show
        // the page before its rows arrive.
        idle();
        const QPixmap pic = form->grab();
        EXPECT_TRUE(pic.save(dir + QStringLiteral("/dataoperation_%1.png").arg(QLatin1String(names[p]))));
    }
}

TEST_F(FormDataOperationTest, HelpTopicsFollowThePage)
{
    auto topicAtPageCentre = [&] {
        QWidget* page = form->findChild<QWidget*>(QStringLiteral("PageCntMain"));
        // The point lies 5 pixels in from the left and bottom edges of the page area, translated
        // into the form's coordinates because the help lookup starts from the form.
        return HelpContextAtPoint(form.get(), page->mapTo(form.get(), QPoint(5, page->height() - 5)));
    };
    EXPECT_EQ(topicAtPageCentre(), 10111);
    form->PageClick(TFormDataOperation::pgPerson);
    EXPECT_EQ(topicAtPageCentre(), 10112);
    form->PageClick(TFormDataOperation::pgShopList);
    EXPECT_EQ(topicAtPageCentre(), 10113);
    prompt.answers = {MsgButton::OK};
    form->PageClick(TFormDataOperation::pgSQL);
    EXPECT_EQ(topicAtPageCentre(), 10114);
    // The SQL page is still open here, yet a point in the form's own bottom corner gives 10110 and
    // not 10114: a page's topic holds only within the page area.
    EXPECT_EQ(HelpContextAtPoint(form.get(), QPoint(2, form->height() - 2)), 10110);
}

namespace {
// "A1" for column 0, row 1.
QString cellRef(int col, int row) { return QChar(u'A' + col) + QString::number(row); }
// The column whose heading reads `caption`, or -1.
int headedColumn(const zk::test::XlsxProbe& x, const QString& caption)
{
    // Stops after 26 columns because cellRef makes a single letter, so column 25 is "Z" and
    // nothing beyond it can be addressed.
    for (int c = 0; c < 26; ++c)
        if (x.cell(0, cellRef(c, 1)).value == caption) return c;
    return -1;
}
}  // namespace

TEST_F(FormDataOperationTest, EachPageExportsWhatItShowsUnderItsOwnSheetName)
{
    // The folder and the exported files are deleted when this object goes out of scope, so it is
    // declared before anything that reads them.
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    // The journal page, filtered and sorted by amount: only its rows, in its order.
    selectCode(form->CmbKari(), kFood);
    form->ChkStart()->setChecked(true);
    form->DTPStart()->setDate(QDate(2026, 2, 1));
    idle();
    form->TitleClick(*form->DBGridMain(), QStringLiteral("KINGAKU"));
    ASSERT_EQ(shown(form->Mod().SiwakeSql), (QList<int>{5, 6, 2}));
    const QString journal = out.filePath(QStringLiteral("journal.xlsx"));
    form->ExcelClick(journal);
    {
        zk::test::XlsxProbe x(journal);
        ASSERT_TRUE(x.isValid());
        EXPECT_EQ(x.sheetNames(), QStringList{QStringLiteral("家計簿データ一括修正")});
        // Finds the column by the heading the dataset shows, so the test does not depend on where
        // the amount stands in the sheet.
        const int amount = headedColumn(x, form->Mod().SiwakeSql.FieldByName(QStringLiteral("KINGAKU")).DisplayLabel());
        ASSERT_GE(amount, 0);
        const int amounts[] = {500, 600, 2000};
        for (int r = 0; r < 3; ++r) {
            // Row 1 holds the headings, so data row r stands in sheet row r + 2: the first amount
            // is in row 2 and the third in row 4.
            const zk::test::ProbeCell c = x.cell(0, cellRef(amount, r + 2));
            // In an XLSX sheet a cell without a type attribute is numeric, while text carries one.
            EXPECT_EQ(c.type, QString()) << "a number, not text: row " << r;
            EXPECT_EQ(c.value.toDouble(), amounts[r]) << r;
        }
        EXPECT_FALSE(x.cell(0, cellRef(amount, 5)).exists) << "nothing past the filtered rows";
    }

    // A name page under its title, an item pick list under its own.
    struct Page {
        TFormDataOperation::TPage page;
        const char* sheet;
    };
    for (const Page& p : {Page{TFormDataOperation::pgShop, "店名テーブル編集"},
                          Page{TFormDataOperation::pgHinmeiList, "品名選択肢テーブル編集"}}) {
        SCOPED_TRACE(p.sheet);
        form->PageClick(p.page);
        idle();
        const QString file = out.filePath(QString::fromUtf8(p.sheet) + QStringLiteral(".xlsx"));
        form->ExcelClick(file);
        zk::test::XlsxProbe x(file);
        ASSERT_TRUE(x.isValid());
        EXPECT_EQ(x.sheetNames(), QStringList{QString::fromUtf8(p.sheet)});
    }

    // The SQL page: the statement's own columns.
    prompt.answers = {MsgButton::OK};
    form->PageClick(TFormDataOperation::pgSQL);
    // The ORDER BY fixes which line comes first, so 1 can be expected in sheet row 2 and 4 in row
    // 3, with row 4 absent.
    form->MemoSQL()->setPlainText(QStringLiteral("SELECT DATANO, BIKOU FROM SIWAKE WHERE DATANO IN (1, 4) ORDER BY DATANO"));
    form->SqlOpenClick();
    const QString sqlFile = out.filePath(QStringLiteral("sql.xlsx"));
    form->ExcelClick(sqlFile);
    zk::test::XlsxProbe x(sqlFile);
    ASSERT_TRUE(x.isValid());
    EXPECT_EQ(x.sheetNames(), QStringList{QStringLiteral("SQL")});
    const int no = headedColumn(x, QStringLiteral("DATANO"));
    ASSERT_GE(no, 0);
    EXPECT_EQ(x.cell(0, cellRef(no, 2)).value.toInt(), 1);
    EXPECT_EQ(x.cell(0, cellRef(no, 3)).value.toInt(), 4);
    EXPECT_FALSE(x.cell(0, cellRef(no, 4)).exists);
}

namespace {
// Clicks a journal cell and types into it, as a user does: the first key
// opens the cell's editor, which stays open (nothing confirms it).
void typeIntoCell(TMyDBGrid& g, const char* field, int row, const QString& text)
{
    int column = -1;
    // Field names are compared without regard to case. When no column matches, the index stays -1
    // and the check below ends the helper.
    for (int i = 0; i < g.ColumnCount(); ++i)
        if (g.Columns(i).FieldName().compare(QLatin1String(field), Qt::CaseInsensitive) == 0) column = i;
    ASSERT_GE(column, 0);
    // The click needs a cell that is on screen; an empty rectangle would have no usable centre. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    const QRect r = g.CellRect(column, row);
    ASSERT_FALSE(r.isEmpty());
    QTest::mouseClick(g.viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
    // Key by key to whatever has the focus: the first key opens the editor.
    for (const QChar ch : text) {
        // Looked up again for every key, because the focus moves from the grid to the cell's
        // editor once the first key has opened it.
        QWidget* at = QApplication::focusWidget();
        ASSERT_NE(at, nullptr);
        QTest::keyClicks(at, QString(ch));
        QApplication::processEvents();
    }
}
// The shown "実行" of the chosen bulk change.
QPushButton* visibleRun(QWidget& form)
{
    // Several buttons may carry this text, one for each kind of change. isVisible is false inside
    // a hidden panel, which leaves the one belonging to the chosen target.
    for (QPushButton* b : form.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("実行") && b->isVisible()) return b;
    return nullptr;
}
}  // namespace

// A memo typed into the journal and not saved with 保存 must survive a bulk
// change started next: the window offers to save it first and runs the
// change on the saved journal; declined, nothing runs and the memo waits.
TEST_F(FormDataOperationTest, AMemoTypedBeforeABulkChangeIsSavedFirstOrNothingRuns)
{
    // Keys are sent to the focus widget, and Qt reports one only while a window of the application
    // is active.
    form->activateWindow();
    QApplication::setActiveWindow(form.get());
    struct Case {
        const char* name;
        int target;  // the bulk-change target button
        bool save;   // the answer to the save question
    };
    const Case cases[] = {{"category, saved first", 0, true}, {"amount, saved first", 4, true},
                          {"category, declined", 0, false}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case types its own text, memo1 to memo3, so a memo left from an earlier case cannot
        // satisfy a later check.
        const QString memo = QStringLiteral("memo%1").arg(++n);
        sql("UPDATE SIWAKE SET KARICODE = 101, KINGAKU = 2000, BIKOU = '', UPDATEUSER = 'fixture' WHERE DATANO = 2");
        form->PageClick(TFormDataOperation::pgMain);
        idle();
        QTest::mouseClick(form->findChild<QAbstractButton*>(QStringLiteral("FrBtnTarget%1").arg(c.target)),
                          Qt::LeftButton);
        if (c.target == 0) {
            selectCode(form->CmbHimokuMoto(), kFood);
            selectCode(form->CmbHimokuAto(), kDrink);
            QTest::mouseClick(form->Taisyo(0), Qt::LeftButton);
        } else {
            // Selects the old amount so that the typed 777 replaces it and is not added to its
            // digits.
            form->FltEditKingaku()->selectAll();
            QTest::keyClicks(form->FltEditKingaku(), QStringLiteral("777"));
        }
        // The journal by date: its second row is line 2.
        typeIntoCell(*form->DBGridMain(), "BIKOU", 1, memo);
        QPushButton* run = visibleRun(*form);
        ASSERT_NE(run, nullptr);
        prompt.asked.clear();
        // The first answer goes to the save question, the second to the confirmation of the
        // change. After No the second one stays unused, as only one question may come.
        prompt.answers = {c.save ? MsgButton::Yes : MsgButton::No, MsgButton::Yes};
        QTest::mouseClick(run, Qt::LeftButton);
        idle();
        ASSERT_FALSE(prompt.asked.isEmpty());
        EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("保存していない変更があります。")))
            << prompt.asked.join('|').toStdString();
        zk::ds::TClientDataSet& journal = form->Mod().SiwakeSql;
        // Looks for the row by number, since the bulk change may have reloaded the journal or
        // moved its position.
        ASSERT_TRUE(journal.Locate(QStringLiteral("DATANO"), 2));
        EXPECT_EQ(journal.FieldByName(QStringLiteral("BIKOU")).AsString(), memo) << "the grid keeps the memo";
        if (c.save) {
            ASSERT_EQ(prompt.asked.size(), 2);
            EXPECT_TRUE(prompt.asked[1].contains(QStringLiteral("件あります。")));
            // Reads the database, not the grid: memo and bulk change must both be there, so the
            // change cannot have overwritten the saved text.
            EXPECT_EQ(lineValue(2, "BIKOU").toString(), memo);
            if (c.target == 0) EXPECT_EQ(lineValue(2, "KARICODE").toInt(), kDrink);
            else EXPECT_EQ(lineValue(2, "KINGAKU").toDouble(), 777);
            EXPECT_EQ(journal.ChangeCount(), 0);
        } else {
            EXPECT_EQ(prompt.asked.size(), 1) << "nothing runs";
            EXPECT_EQ(lineValue(2, "BIKOU").toString(), QString());
            EXPECT_EQ(lineValue(2, "KARICODE").toInt(), kFood);
            EXPECT_EQ(journal.ChangeCount(), 1) << "the memo waits for 保存";
            // Drops the waiting memo, so the window has no unsaved change left when it is torn
            // down.
            journal.CancelUpdates();
        }
        EXPECT_FALSE(dm.InTransaction());
    }
}
