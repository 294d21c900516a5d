// The row commands and the column set-up on entry models over the fixture book.
#include "MeisaiTestValues.h"
#include "EntryBookFixture.h"
#include "MeisaiGridRules.h"
#include "MeisaiLineCommands.h"
#include "FrameMeisai.h"
#include "SavedMonthFixture.h"

#include "DatMod.h"
#include "Field.h"

#include <QAction>

#include <gtest/gtest.h>

using namespace zk::entrytest;
using zk::Currency;

namespace {


// Fixture for the row commands. Tests set up a page with Direct() and Lines(), build
// TMeisaiLineCommands on mod, and then read back the lines, the copy buffer in dm and the
// questions recorded in prompt.
class MeisaiGridCommands : public EntryBookFixture {
protected:
    // Each named field is paired with the same true flag, so paste calls differ in their field
    // names alone.
    std::vector<TPasteColumn> columns(std::initializer_list<const char*> names)
    {
        std::vector<TPasteColumn> c;
        for (const char* n : names) c.push_back({QString::fromLatin1(n), true});
        return c;
    }
    std::vector<TestLine> expenseLines(int n, int first = 1)
    {
        std::vector<TestLine> l;
        for (int i = 0; i < n; ++i) l.push_back({first + i, kFood, kCash, 100 + i, dsNormal, ogDeru, kDay});
        return l;
    }
};

}  // namespace

// Calls the placement rule directly with a hand-made entry list, so no grid widget is involved.
// The cases vary the style, the quantity switch and the last entry to take.
TEST_F(MeisaiGridCommands, PlacementPerStyle)
{
    Direct(ssDeru, kFood, kDay);
    auto& ds = mod->MeisaiClt;
    // A null target leaves TargetField null, which the placement must turn into a read-only
    // column.
    auto entry = [&](const char* display, const char* target, const char* name) {
        TToolBtnRec r;
        r.Name = QString::fromUtf8(name);
        r.DisplayField = ds.FindField(QString::fromLatin1(display));
        r.TargetField = target ? ds.FindField(QString::fromLatin1(target)) : nullptr;
        return r;
    };
    // This field belongs to the header dataset, not to the lines dataset passed to the placement,
    // so no expected result contains it.
    TToolBtnRec otherDataset;
    otherDataset.DisplayField = mod->SiwakeHeaderClt.FindField(QStringLiteral("BIKOU"));
    otherDataset.TargetField = otherDataset.DisplayField;
    // HINMEICODE does belong to the lines dataset but still gets no column of its own; the item
    // shows through HinmeiName.
    TToolBtnRec noColumn;
    noColumn.DisplayField = ds.FindField(QStringLiteral("HINMEICODE"));
    // Positions matter because endIndex counts entries, not columns: KARICODE is 0, HinmeiName 2,
    // QUANTITY 3, KINGAKU 5 and CanEdit 6. The two entries that yield no column sit at 1 and 4.
    const TToolBtnList list{entry("KARICODE", "KARICODE", "費目"), otherDataset,
                            entry("HinmeiName", "HINMEICODE", "品名"), entry("QUANTITY", "QUANTITY", "数量"),
                            noColumn,  entry("KINGAKU", "KINGAKU", "金額"), entry("CanEdit", nullptr, "可")};
    // Folds a column into text such as "KINGAKU@3", so that one vector comparison checks fields,
    // order and bands together.
    auto ids = [](const TMeisaiPlacement& p) {
        std::vector<QString> f;
        for (const auto& c : p.Columns) f.push_back(c.FieldName + "@" + QString::number(c.Band));
        return f;
    };
    struct Case {
        const char* name;
        TDataStyle style;
        bool useQuantity;
        // Inclusive index of the last entry to place: 3 stops after QUANTITY, and -1 takes
        // nothing.
        int endIndex;
        std::vector<QString> shown;
        // A null name stands for an unused auto-append place, expected as -1.
        std::array<const char*, 3> autoIds;
        std::vector<int> fixed;
    };
    // Bands are numbered after hidden columns drop out: without quantities KINGAKU moves from band
    // 2's neighbour, 3, down to 2. The bill style adds KINGAKU as third auto-append column, and
    // the scheduled style puts everything in band 0, leaving one auto-append column and one fixed
    // band.
    const std::vector<Case> cases{
        {"direct, quantities", dsNormal, true, 6,
         {"KARICODE@0", "HinmeiName@1", "QUANTITY@2", "KINGAKU@3", "CanEdit@4"},
         {"KARICODE", "HinmeiName", nullptr}, {0, 1}},
        {"direct, no quantities", dsNormal, false, 6, {"KARICODE@0", "HinmeiName@1", "KINGAKU@2", "CanEdit@3"},
         {"KARICODE", "HinmeiName", nullptr}, {0, 1}},
        {"bill: three auto-append columns", dsBill, false, 6, {"KARICODE@0", "HinmeiName@1", "KINGAKU@2", "CanEdit@3"},
         {"KARICODE", "HinmeiName", "KINGAKU"}, {0, 1}},
        {"scheduled: one band", dsReserve, true, 3, {"KARICODE@0", "HinmeiName@0", "QUANTITY@0"},
         {"KARICODE", nullptr, nullptr}, {0}},
        {"only entries without a column", dsNormal, true, 1, {"KARICODE@0"}, {"KARICODE", nullptr, nullptr}, {0}},
        {"no entry", dsNormal, true, -1, {}, {nullptr, nullptr, nullptr}, {}},
    };
    for (const Case& c : cases) {
        const TMeisaiPlacement p = PlaceMeisaiColumns(list, c.endIndex, c.style, c.useQuantity, ds);
        EXPECT_EQ(ids(p), c.shown) << c.name;
        EXPECT_EQ(p.VisibleColCount, int(c.shown.size())) << c.name;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(p.AutoAppendColumnID[size_t(i)], c.autoIds[size_t(i)] ? MeisaiColumnId(c.autoIds[size_t(i)]) : -1)
                << c.name << " ID" << i + 1;
        EXPECT_EQ(p.FixedBands, c.fixed) << c.name;
    }
    // The full list with quantities gives five columns, so index 1 is HinmeiName, 2 QUANTITY, 3
    // KINGAKU and the last CanEdit.
    const TMeisaiPlacement p = PlaceMeisaiColumns(list, 6, dsNormal, true, ds);
    EXPECT_TRUE(p.Columns.back().ReadOnlyStyle) << "an entry without a target field is read-only";
    EXPECT_TRUE(p.Columns[3].RightAligned);
    EXPECT_FALSE(p.Columns[1].RightAligned);
    // EntryIndex points into the entry list, not the columns: QUANTITY is column 2 but entry 3,
    // because the header entry at 1 was skipped.
    EXPECT_EQ(p.Columns[2].EntryIndex, 3);
}

TEST_F(MeisaiGridCommands, CutCopiesEveryLineAndDeletesOnlyEditableOnes)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kFood, kCash, 100}, {2, kWages, kCash, 200, dsNormal, ogIri}, {3, kFood, kCash, 300}});
    TMeisaiLineCommands cmd(*mod);
    // The second argument turns the copy into a cut.
    cmd.CopyRows({1, 2, 3}, true);
    EXPECT_EQ(dm.CopyClt().RecordCount(), 3);
    // The buffer also records which kind of page the lines came from, which a paste onto another
    // kind of page can draw on.
    EXPECT_EQ(dm.CopyCltCltSyuSiIdo, ssDeru);
    EXPECT_EQ(values("DATANO"), QVariantList{2});
    EXPECT_FALSE(sums.empty()) << "the totals event fires again after the cut";
    // The totals handler must still be attached when the cut returns, or later edits would stop
    // reporting totals.
    EXPECT_TRUE(bool(mod->OnAfterMeisaiCalcSum));
}

TEST_F(MeisaiGridCommands, PasteAsksForMoreThanFiftyLines)
{
    // 50 and 51 sit on either side of the limit: 50 lines go in without a question, 51 need a yes.
    for (int n : {50, 51}) {
        Fresh();
        Direct(ssDeru, kFood, kDay);
        Lines(expenseLines(n));
        TMeisaiLineCommands cmd(*mod);
        std::vector<int> all;
        for (int i = 1; i <= n; ++i) all.push_back(i);
        cmd.CopyRows(all, false);
        // The refusal is prepared for both sizes. With 50 lines nothing is asked, so the paste
        // succeeds despite it.
        prompt.answers = {zk::MsgButton::No};
        const bool pasted = cmd.Paste(true, columns({"KARICODE", "KINGAKU"}));
        EXPECT_EQ(pasted, n == 50) << n;
        EXPECT_EQ(prompt.asked, n == 50 ? QStringList{} : QStringList{TMeisaiLineCommands::PasteQuestion(51)});
        // 50 lines plus 50 pasted make 100; after the refusal the 51 originals are unchanged.
        EXPECT_EQ(mod->MeisaiClt.RecordCount(), n == 50 ? 100 : 51);
    }
}

TEST_F(MeisaiGridCommands, InsertPasteKeepsTheBufferOrder)
{
    Direct(ssDeru, kFood, kDay);
    Lines(expenseLines(3));
    TMeisaiLineCommands cmd(*mod);
    cmd.CopyRows({3, 1}, false);  // selection order: 102 then 100
    // The insert-paste goes in front of the current line, here the one with 101.
    go(2);
    ASSERT_TRUE(cmd.Paste(false, columns({"KARICODE", "KINGAKU"})));
    // The buffer 102, 100 lands as a block between 100 and 101. Inserting each line in front of
    // the previous one would have reversed it.
    EXPECT_EQ(values("KINGAKU"), (QVariantList{money(100), money(102), money(100), money(101), money(102)}));
    mod->MeisaiClt.Last();
    mod->MeisaiClt.Next();  // past the end: an insert-paste appends
    ASSERT_TRUE(cmd.Paste(false, columns({"KARICODE", "KINGAKU"})));
    // Skips the five lines already there, leaving the two just appended, again in buffer order.
    EXPECT_EQ(values("KINGAKU").mid(5), (QVariantList{money(102), money(100)}));
}

TEST_F(MeisaiGridCommands, OneBufferAcrossPagesIncomeToAccount)
{
    Direct(ssIri, kWages, kDay);
    Lines({{1, kBank, kWages, 5000, dsNormal, ogIri}});
    TMeisaiLineCommands(*mod).CopyRows({1}, false);

    // A second grid on the account page of the same book.
    TMeisaiDatMod kouza(dm);
    // The second model shares dm and therefore the copy buffer. Its page kind, origin, style, mode
    // and account are set before the empty line set is opened, so the paste meets a fully
    // configured page.
    kouza.SetSyuSiIdo(ssKouza);
    kouza.SetOrigin(ogKouza);
    kouza.SetDataStyle(dsFree);
    kouza.SetMeisaiMode(msKariKasiGaku);
    kouza.SetKouzaCODE(kBank);
    PutRows(kouza.MeisaiClt, {});
    kouza.MeisaiCltAfterOpen(kouza.MeisaiClt);
    TMeisaiLineCommands cmd(kouza);
    ASSERT_TRUE(cmd.Paste(true, columns({"AiteCode", "KariGaku", "KasiGaku", "BIKOU"})));
    auto& l = kouza.MeisaiClt;
    // The copied line has the bank on its first side, so on the bank's own page the 5000 shows up
    // in KariGaku.
    EXPECT_EQ(l.FieldByName("KariGaku").Value(), money(5000));
    // The book's default allows only accounts here, so the income category goes again.
    EXPECT_TRUE(l.FieldByName("AiteCode").IsNull()) << l.FieldByName("AiteCode").AsString().toStdString();
}

TEST_F(MeisaiGridCommands, DirectEntryPasteKeepsOnlyTheChosenCategoryAndTakesThePageDate)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kGroceries, kCash, 100, dsNormal, ogDeru, QDate(2024, 5, 2)},
           {2, kClothes, kCash, 200, dsNormal, ogDeru, QDate(2024, 5, 3)}});
    TMeisaiLineCommands cmd(*mod);
    cmd.CopyRows({1, 2}, false);
    // The buffer lives in dm and survives Fresh(), so lines copied on the old page can be pasted
    // into the new one. The paste below uses a command object built on the mod that is current by
    // then.
    Fresh();
    Direct(ssDeru, kFood, QDate(2024, 5, 20));
    Lines({});
    TMeisaiLineCommands(*mod).Paste(true, columns({"KARICODE", "KINGAKU"}));
    EXPECT_EQ(values("KARICODE"), (QVariantList{kGroceries, QVariant()}))
        << "a child of the group is kept; another category is not copied (a group gives a new line no default)";
    // The copied dates, 2 and 3 May, give way to the page's 20 May.
    EXPECT_EQ(values("RECDATE"), (QVariantList{QDate(2024, 5, 20), QDate(2024, 5, 20)}));
}

TEST_F(MeisaiGridCommands, PasteOnALockedDateDoesNothing)
{
    Direct(ssDeru, kFood, kDay);
    Lines(expenseLines(1));
    TMeisaiLineCommands cmd(*mod);
    cmd.CopyRows({1}, false);
    // Locking after the copy ensures that the paste is what gets refused. The lock date equals the
    // page's date, so the lock includes its own day.
    CommonState().SetMainLockDate(kDay);
    EXPECT_FALSE(cmd.Paste(true, columns({"KINGAKU"})));
    EXPECT_EQ(mod->MeisaiClt.RecordCount(), 1);
}

TEST_F(MeisaiGridCommands, ShiftDownAppendsAndShiftUpInsertsAtTheTop)
{
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kFood, kCash, 0, dsNormal, ogDeru, kDay, {{"BIKOU", "a"}}},
           {2, kFood, kCash, 0, dsNormal, ogDeru, kDay, {{"BIKOU", "b"}}}});
    TMeisaiLineCommands cmd(*mod);
    go(1);
    cmd.ShiftDown("BIKOU");
    // Each value moves one line down; the appended third line receives "b", which would otherwise
    // drop off the end.
    EXPECT_EQ(values("BIKOU"), (QVariantList{QVariant(), "a", "b"}));
    EXPECT_EQ(at("DATANO"), 1) << "the cursor returns to the starting line";

    // Starts over with two lines, since the shift down has left three.
    Fresh();
    Direct(ssDeru, kFood, kDay);
    Lines({{1, kFood, kCash, 0, dsNormal, ogDeru, kDay, {{"BIKOU", "a"}}},
           {2, kFood, kCash, 0, dsNormal, ogDeru, kDay, {{"BIKOU", "b"}}}});
    TMeisaiLineCommands up(*mod);
    go(1);
    up.ShiftUp("BIKOU");
    // The new top line receives "a", the old first line "b", and the last line is left empty.
    EXPECT_EQ(values("BIKOU"), (QVariantList{"a", "b", QVariant()}));
}

TEST_F(MeisaiGridCommands, DeletingSeveralRowsAsksFirst)
{
    Direct(ssDeru, kFood, kDay);
    Lines(expenseLines(3));
    TMeisaiLineCommands cmd(*mod);
    prompt.answers = {zk::MsgButton::No};
    // A refusal must leave all lines in place, so the same two rows can be deleted after a yes.
    EXPECT_FALSE(cmd.DeleteRows({1, 2}));
    EXPECT_EQ(prompt.asked, QStringList{TMeisaiLineCommands::DeleteQuestion()});
    EXPECT_EQ(mod->MeisaiClt.RecordCount(), 3);
    prompt.answers = {zk::MsgButton::Yes};
    EXPECT_TRUE(cmd.DeleteRows({1, 2}));
    EXPECT_EQ(values("DATANO"), QVariantList{3});
    EXPECT_EQ(dm.CopyClt().RecordCount(), 2) << "the deleted lines stay in the buffer";
    // Cleared so that the final check sees questions from the single-row delete alone.
    prompt.asked.clear();
    // The remaining line is still addressed as 3, its DATANO, although it is now the first in the
    // grid.
    EXPECT_TRUE(cmd.DeleteRows({3}));
    EXPECT_TRUE(prompt.asked.isEmpty()) << "one row is deleted without a question";
}

namespace {
// Works on saved lines, so a test can change a row by SQL behind the model's back and make the
// next save fail.
class MeisaiGridSave : public SavedMonthFixture {};
}  // namespace

TEST_F(MeisaiGridSave, AfterAFailedSaveOnlyTheMessage)
{
    OpenVoucher(ssDeru, dsReceipt, 901);
    EditLine(9011, {{"KINGAKU", money(333)}});
    // The row changed from outside is 9012, not the edited 9011: a foreign change to another line
    // is enough to fail the save.
    sql(QStringLiteral("UPDATE SIWAKE SET BIKOU = 'よそで', UPDATETIME = CURRENT_TIMESTAMP WHERE DATANO = 9012"));
    TMeisaiLineCommands cmd(*mod);
    EXPECT_FALSE(cmd.Save({}));
    ASSERT_TRUE(mod->HasUpdateError());
    // Drops the messages of the first failure, so the list compared below comes from the second
    // attempt.
    prompt.asked.clear();
    // With the update error still set, Save stops at the message.
    EXPECT_FALSE(cmd.Save({}));
    EXPECT_EQ(prompt.asked, QStringList{TMeisaiLineCommands::SaveAfterFailureMessage()});
}

TEST_F(MeisaiGridSave, TheMoveModeStaysOnWhileTheSaveFails)
{
    OpenDay(ssDeru, kFood, may(10));
    ASSERT_TRUE(mod->MeisaiClt.Locate(QStringLiteral("DATANO"), 9001));
    TFrameMeisai f(*mod);
    TToolBtnRec amount;
    amount.Name = QStringLiteral("金額");
    amount.DisplayField = amount.TargetField = mod->MeisaiClt.FindField(QStringLiteral("KINGAKU"));
    TToolBtnList list{amount};
    // The frame is connected before the page is set; 0 is the index of the list's single entry.
    f.OnConnect();
    f.PageVeiwSet(dsNormal, ssDeru, list, 0);
    QAction* move = f.Action(QStringLiteral("ActMove"));
    // Refreshes the actions first, since Qt ignores a trigger on a disabled action. The ASSERT
    // leaves just the lambda, so the checks after each call still run.
    auto trigger = [&] {
        f.UpdateLineCommands();
        ASSERT_TRUE(move->isEnabled());
        move->trigger();
    };
    trigger();
    ASSERT_TRUE(mod->MoveMode());

    // Someone else changed the line meanwhile: the save fails and the mode stays on.
    EditLine(9001, {{"KINGAKU", money(333)}});
    // Comes after the local edit, so the line holds a pending change whose stored row has moved
    // on.
    sql(QStringLiteral("UPDATE SIWAKE SET BIKOU = 'よそで', UPDATETIME = CURRENT_TIMESTAMP WHERE DATANO = 9001"));
    trigger();
    ASSERT_TRUE(mod->HasUpdateError());
    EXPECT_TRUE(mod->MoveMode());
    // A checkable action flips its own mark when triggered, so a failed save has to end with the
    // mark matching the mode again.
    EXPECT_TRUE(move->isChecked());
    // The failed save must not discard the user's pending edit.
    EXPECT_TRUE(mod->IsModified());

    // Again: only the message, and still on.
    prompt.asked.clear();
    trigger();
    EXPECT_EQ(prompt.asked, QStringList{TMeisaiLineCommands::SaveAfterFailureMessage()});
    EXPECT_TRUE(mod->MoveMode());
    // A refresh of the actions must not undo the check mark either.
    f.UpdateLineCommands();
    EXPECT_TRUE(move->isChecked());

    // Cancelling everything leaves nothing to save, and the mode goes off.
    mod->CancelUpdates();
    trigger();
    EXPECT_FALSE(mod->MoveMode());
    EXPECT_FALSE(move->isChecked());
}
