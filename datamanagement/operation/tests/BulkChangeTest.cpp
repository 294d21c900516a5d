// The journal's bulk changes: the rows and sides they touch, the question,
// the stamps, and that a failure or a change of another program leaves
// every row as it was.
#include "OperationFixture.h"

#include "DBUtility.h"
#include "DataSetTypes.h"

using zk::MsgButton;

// Each test opens the journal through op, queues the user's answers in prompt.answers, runs a
// change and compares prompt.asked with the messages expected. The outcome is mostly read from the
// book by SQL and not from the open dataset, so a change that reached only the screen would fail.
class BulkChangeTest : public OperationFixture {
protected:
    QString stamp(int no) { return lineValue(no, "UPDATEUSER").toString(); }
    QList<int> kari() { return codes("KARICODE"); }
    QList<int> kasi() { return codes("KASICODE"); }
    // A null code comes out as 0, because QVariant turns null into 0, so a 0 in an expected list
    // can stand for either.
    QList<int> codes(const char* column)
    {
        QList<int> v;
        for (const QVariant& c : column_(column)) v << c.toInt();
        return v;
    }
    // Reads all seven lines, the deleted one included, in DATANO order. Position i therefore
    // belongs to line i + 1, which the expected lists and the loop over the shown rows rely on.
    QVariantList column_(const char* c)
    {
        return column(QStringLiteral("SELECT %1 FROM SIWAKE ORDER BY DATANO").arg(QLatin1String(c)));
    }
};

TEST_F(BulkChangeTest, CategoryChangeTouchesTheFilteredRowsAndTheChosenSides)
{
    struct Case {
        const char* name;
        bool kariSide, kasiSide;
        const char* from;  // period start, or none
        int asked;
        QList<int> kari, kasi;
    };
    const Case cases[] = {
        // lines 1..7: kari 101 101 102 100 101 101 101(deleted); kasi 100 100 100 118 101 100 100
        {"both sides, every line", true, true, nullptr, 4,
         {kDrink, kDrink, kDrink, kCash, kDrink, kDrink, kFood}, {kCash, kCash, kCash, kWages, kDrink, kCash, kCash}},
        {"receiving side only", true, false, nullptr, 4,
         {kDrink, kDrink, kDrink, kCash, kDrink, kDrink, kFood}, {kCash, kCash, kCash, kWages, kFood, kCash, kCash}},
        {"paying side only", false, true, nullptr, 1,
         {kFood, kFood, kDrink, kCash, kFood, kFood, kFood}, {kCash, kCash, kCash, kWages, kDrink, kCash, kCash}},
        {"within a period", true, true, "2026-05-01", 2,
         {kFood, kFood, kDrink, kCash, kDrink, kDrink, kFood}, {kCash, kCash, kCash, kWages, kDrink, kCash, kCash}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("UPDATE SIWAKE SET KARICODE = 101, KASICODE = 100, UPDATEUSER = 'fixture' WHERE DATANO IN (1, 2, 6, 7)");
        sql("UPDATE SIWAKE SET KARICODE = 101, KASICODE = 101, UPDATEUSER = 'fixture' WHERE DATANO = 5");
        TSiwakeQueryArgs a;
        a.StartChecked = c.from != nullptr;
        if (c.from) a.StartDate = QDate::fromString(QLatin1String(c.from), Qt::ISODate);
        op->OpenSiwakeSql(a);
        prompt.asked.clear();
        prompt.answers = {MsgButton::Yes};
        // The paying side comes before the receiving side in this call, the reverse of their order
        // in Case. Both are bool, so the compiler would not notice a swap.
        op->SiwakeHimokuChangeExecute(kFood, kDrink, c.kasiSide, c.kariSide);
        ASSERT_EQ(prompt.asked.size(), 1) << prompt.asked.join('|').toStdString();
        EXPECT_TRUE(prompt.asked[0].startsWith(QString::number(c.asked) + QStringLiteral(" 件あります。\r実行すると元には戻せません。")));
        EXPECT_EQ(kari(), c.kari);
        EXPECT_EQ(kasi(), c.kasi);
        // A transaction left open would keep the rows locked and carry over into the next case.
        EXPECT_FALSE(dm.InTransaction());
    }
    // Stamps only on the rows written; the deleted line and line 4 untouched.
    EXPECT_EQ(stamp(5), QStringLiteral("tester"));
    EXPECT_EQ(stamp(4), QStringLiteral("fixture"));
    EXPECT_EQ(stamp(7), QStringLiteral("fixture"));
    // The reopened query shows the new codes.
    EXPECT_TRUE(op->SiwakeSql.Active());
}

TEST_F(BulkChangeTest, NoRowsNoAnswerAndTheOtherChanges)
{
    openAll();
    prompt.answers = {MsgButton::OK};
    // No line carries category 133, so the user gets a notice to acknowledge and no question.
    op->SiwakeHimokuChangeExecute(133, kDrink, true, true);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("対象レコードはありません。")});

    prompt.asked.clear();
    prompt.answers = {MsgButton::No};
    op->SiwakeHimokuChangeExecute(kFood, kDrink, true, true);
    // Answering No leaves the rows as they were. The shop change further down depends on this,
    // because it selects the lines that are still food.
    EXPECT_EQ(kari().first(), kFood);

    // Item codes: source given, or every shown row.
    op->FMasterState = TMasterState::msHinmei;
    prompt.answers = {MsgButton::Yes};
    op->SiwakeHinmeiShopPersonChangeExecute(5003, 5004, true);
    EXPECT_EQ(codes("HINMEICODE"), (QList<int>{5001, 5002, 5004, 0, 0, 5004, 5007}));
    EXPECT_EQ(stamp(3), QStringLiteral("tester"));
    struct Refusal {
        int from, to;
        bool useFrom;
        const char* message;
    };
    // Both codes are checked before the question is put, so the refusal is the one message asked.
    // In the third case the source is not used, so its 0 is no error and the missing target 9999
    // is what gets reported.
    for (const Refusal& r : {Refusal{9999, 5004, true, "該当する変換元コードは存在しません。"},
                             Refusal{5005, 50, true, "該当する変換後コードは存在しません。"},
                             Refusal{0, 9999, false, "該当する変換後コードは存在しません。"}}) {
        prompt.asked.clear();
        op->SiwakeHinmeiShopPersonChangeExecute(r.from, r.to, r.useFrom);
        EXPECT_EQ(prompt.asked, QStringList{QString::fromUtf8(r.message)});
    }
    op->FMasterState = TMasterState::msShop;
    TSiwakeQueryArgs a;
    a.KariCode = kFood;
    op->OpenSiwakeSql(a);
    prompt.answers = {MsgButton::Yes};
    op->SiwakeHinmeiShopPersonChangeExecute(0, 6003, false);
    EXPECT_EQ(codes("SHOPCODE"), (QList<int>{6003, 6003, 0, 0, 6003, 6003, 0}));

    // Amount and quantity on the shown rows.
    a.KariCode = kDrink;
    op->OpenSiwakeSql(a);
    op->FMasterState = TMasterState::msKingaku;
    prompt.answers = {MsgButton::Yes};
    // FMasterState decides which argument is written. Here it is the amount and the 7 is left
    // aside. In the second call it is the quantity, and the zero amount passed along must not
    // overwrite 1234.5.
    op->SiwakeKingakuExecute(7, zk::Currency::fromDouble(1234.5));
    EXPECT_EQ(lineValue(3, "KINGAKU").toDouble(), 1234.5);
    EXPECT_EQ(lineValue(2, "KINGAKU").toDouble(), 2000);
    op->FMasterState = TMasterState::msQuantity;
    prompt.answers = {MsgButton::Yes};
    op->SiwakeKingakuExecute(7, zk::Currency());
    EXPECT_EQ(lineValue(3, "QUANTITY").toDouble(), 7);
    EXPECT_EQ(lineValue(3, "KINGAKU").toDouble(), 1234.5);
}

TEST_F(BulkChangeTest, ARowChangedMeanwhileRollsTheWholeChangeBack)
{
    // Another program saves line 6 after the dialog read it: as another
    // user, or as the same user a moment later (only the time tells).
    for (const char* user : {"other", "fixture"}) {
        SCOPED_TRACE(user);
        // Puts the lines back to food with a known stamp for each of the two users. The time is
        // fixed so that the other program's save can differ from it by exactly one millisecond.
        sql("UPDATE SIWAKE SET KARICODE = 101, UPDATEUSER = 'fixture', UPDATETIME = '2026-01-01 10:00:00' "
            "WHERE DATANO IN (1, 2, 5, 6)");
        openAll();
        // For the user 'fixture' the name is the same as before and only the .001 second differs.
        // A comparison by user alone, or by whole seconds, would miss this save and overwrite it.
        sql("UPDATE SIWAKE SET BIKOU = 'other', UPDATEUSER = :U, UPDATETIME = '2026-01-01 10:00:00.001' "
            "WHERE DATANO = 6",
            {{"U", QString::fromLatin1(user)}});
        prompt.asked.clear();
        // Yes confirms the change and OK closes the error message that follows it.
        prompt.answers = {MsgButton::Yes, MsgButton::OK};
        op->SiwakeHimokuChangeExecute(kFood, kDrink, true, true);
        ASSERT_EQ(prompt.asked.size(), 2);
        EXPECT_EQ(prompt.asked[1], UpdateErrorMessage(zk::ds::EUpdateError(zk::ds::RecordChangedMessage())));
        EXPECT_EQ(kari(), (QList<int>{kFood, kFood, kDrink, kCash, kFood, kFood, kFood}));
        EXPECT_EQ(lineValue(6, "UPDATEUSER").toString(), QString::fromLatin1(user));
        EXPECT_FALSE(dm.InTransaction());
        // Read again, the change goes through.
        prompt.asked.clear();
        prompt.answers = {MsgButton::Yes};
        op->SiwakeHimokuChangeExecute(kFood, kDrink, true, true);
        EXPECT_EQ(prompt.asked.size(), 1);
        EXPECT_EQ(kari(), (QList<int>{kDrink, kDrink, kDrink, kCash, kDrink, kDrink, kFood}));
    }
}

// The recode writes the shown rows at once: the journal's own conditions,
// sort joins and exclusions must take exactly the rows the user saw.
TEST_F(BulkChangeTest, CategoryChangeTakesExactlyTheShownRows)
{
    // likeMode 0 matches the item text exactly and 1 matches its beginning. pickUp false turns the
    // conditions round, so the matching rows are the ones left out.
    struct Case {
        const char* name;
        const char* sortColumn;
        bool showCode, pickUp;
        int likeMode;
        const char* item;
    };
    // The expected rows are not listed here but worked out below from what the journal shows. The
    // apostrophe in the last item's name also checks that the text gets into the query without
    // ending a string literal.
    const Case cases[] = {
        {"sorted by category name", "KariName", false, true, 0, nullptr},
        {"sorted by item name: line 2 has no item row and is not shown", "HinmeiName", false, true, 0, nullptr},
        {"sorted by item name, items beginning with", "HinmeiName", false, true, 1, "りんご"},
        {"items beginning with excluded", "RECDATE", true, false, 1, "りんご"},
        {"one item exactly, sorted by shop name", "ShopName", false, true, 0, "O'Neil茶"},
    };
    sql("UPDATE SIWAKE SET HINMEICODE = 5999 WHERE DATANO = 2");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("UPDATE SIWAKE SET KARICODE = 101, KASICODE = 100, UPDATEUSER = 'fixture' WHERE DATANO IN (1, 2, 6, 7)");
        sql("UPDATE SIWAKE SET KARICODE = 101, KASICODE = 101, UPDATEUSER = 'fixture' WHERE DATANO = 5");
        // The sort column has to be set before the journal is opened, because it shapes the query
        // and its joins.
        op->FMainColName = QLatin1String(c.sortColumn);
        TSiwakeQueryArgs a;
        a.ShowCode = c.showCode;
        a.PickUp = c.pickUp;
        a.LikeMode = c.likeMode;
        if (c.item) a.HinmeiText = QString::fromUtf8(c.item);
        op->OpenSiwakeSql(a);
        // The rows are taken from the open dataset before the change, since the recode may alter
        // what is shown.
        const QSet<int> seen = asSet(shown(op->SiwakeSql));
        const QList<int> kariBefore = kari(), kasiBefore = kasi();
        QList<int> kariWanted = kariBefore, kasiWanted = kasiBefore;
        int taken = 0;
        for (int i = 0; i < kariWanted.size(); ++i) {
            if (!seen.contains(i + 1)) continue;
            const bool k = kariWanted[i] == kFood, s = kasiWanted[i] == kFood;
            if (k) kariWanted[i] = kDrink;
            if (s) kasiWanted[i] = kDrink;
            // A row counts once even when both sides are food, the same way the question counts
            // it.
            taken += k || s;
        }
        // Guards against an empty comparison: if a filter showed no food row, the lists would
        // match without any recode having been tested.
        ASSERT_GT(taken, 0);
        prompt.asked.clear();
        prompt.answers = {MsgButton::Yes};
        op->SiwakeHimokuChangeExecute(kFood, kDrink, true, true);
        ASSERT_EQ(prompt.asked.size(), 1) << prompt.asked.join('|').toStdString();
        EXPECT_TRUE(prompt.asked[0].startsWith(QString::number(taken) + QStringLiteral(" 件あります。")));
        EXPECT_EQ(kari(), kariWanted);
        EXPECT_EQ(kasi(), kasiWanted);
        EXPECT_FALSE(dm.InTransaction());
    }
    op->FMainColName = QStringLiteral("RECDATE");
}

// A row another program brought into the journal's conditions after they
// were read refuses the recode too: the user confirmed a count without it.
TEST_F(BulkChangeTest, ARowThatCameIntoTheViewMeanwhileRefusesTheRecode)
{
    TSiwakeQueryArgs a;
    a.KariCode = kFood;
    op->OpenSiwakeSql(a);
    sql("UPDATE SIWAKE SET KARICODE = 101, UPDATEUSER = 'other', UPDATETIME = CURRENT_TIMESTAMP WHERE DATANO = 4");
    const QList<int> before = kari();
    prompt.answers = {MsgButton::Yes, MsgButton::OK};
    // The question names the 4 rows that were read. Writing by the conditions alone would take 5,
    // and the change is refused rather than going beyond the confirmed count.
    op->SiwakeHimokuChangeExecute(kFood, kDrink, false, true);
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_TRUE(prompt.asked[0].startsWith(QStringLiteral("4 件あります。")));
    EXPECT_EQ(prompt.asked[1], UpdateErrorMessage(zk::ds::EUpdateError(zk::ds::RecordChangedMessage())));
    EXPECT_EQ(kari(), before);
    EXPECT_FALSE(dm.InTransaction());
}

TEST_F(BulkChangeTest, AnErrorAtTheLastRowLeavesEveryRowAsItWas)
{
    sql("CREATE EXCEPTION E_TEST_LAST 'injected at the last row'");
    sql("CREATE TRIGGER SIWAKE_TEST_LAST FOR SIWAKE BEFORE UPDATE AS BEGIN "
        "IF (NEW.DATANO = 6 AND NEW.UPDATEUSER = 'tester') THEN EXCEPTION E_TEST_LAST; END");
    openAll();  // by date: line 6 is the last one taken
    struct Step {
        const char* name;
        std::function<void()> run;
        const char* column;
    };
    // One step for each kind of change. The category has its own method, while the others share
    // two methods and need FMasterState set first. As each step must leave the book as it was,
    // they run one after another without a reset.
    const Step steps[] = {
        {"category", [&] { op->SiwakeHimokuChangeExecute(kFood, kDrink, true, true); }, "KARICODE"},
        {"amount",
         [&] {
             op->FMasterState = TMasterState::msKingaku;
             op->SiwakeKingakuExecute(0, zk::Currency::fromInt(1));
         },
         "KINGAKU"},
        {"item",
         [&] {
             op->FMasterState = TMasterState::msHinmei;
             op->SiwakeHinmeiShopPersonChangeExecute(0, 5005, false);
         },
         "HINMEICODE"},
        {"shop",
         [&] {
             op->FMasterState = TMasterState::msShop;
             op->SiwakeHinmeiShopPersonChangeExecute(0, 6003, false);
         },
         "SHOPCODE"},
        {"person",
         [&] {
             op->FMasterState = TMasterState::msPerson;
             op->SiwakeHinmeiShopPersonChangeExecute(0, 7002, false);
         },
         "PERSONCODE"},
        {"quantity",
         [&] {
             op->FMasterState = TMasterState::msQuantity;
             op->SiwakeKingakuExecute(9, zk::Currency());
         },
         "QUANTITY"},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        const QVariantList before = column_(s.column);
        prompt.asked.clear();
        prompt.answers = {MsgButton::Yes, MsgButton::OK};
        s.run();
        ASSERT_EQ(prompt.asked.size(), 2);
        EXPECT_TRUE(prompt.asked[1].contains(QStringLiteral("injected at the last row")));
        EXPECT_EQ(column_(s.column), before);
        // The stamps are checked as well as the values. A row that kept its code but got a new
        // stamp would look changed to the next program that saves it.
        EXPECT_EQ(column_("UPDATEUSER"), QVariantList(7, QVariant(QStringLiteral("fixture"))));
        EXPECT_FALSE(dm.InTransaction());
    }
}

// After a recode the journal must show what reading it again shows: rows,
// order, codes and names, the count, the current row and the stamps a later
// save compares. Most journals are brought up to date in place (no reread);
// those whose rows could move or whose conditions the codes alone do not
// decide are read again.
TEST_F(BulkChangeTest, TheJournalAfterARecodeIsWhatReadingItAgainShows)
{
    // The journal is read again when the recode can move rows, as when sorting by the recoded
    // side's name, or when the codes alone do not settle who stays, as when an exclusion also
    // names an item. In the remaining cases it is brought up to date in place.
    struct Case {
        const char* name;
        TSiwakeQueryArgs args;
        const char* sortColumn;
        bool kariSide, kasiSide;
        int current;     // the row the cursor is on before
        bool readAgain;  // the journal is read again rather than brought up to date
    };
    auto args = [](std::function<void(TSiwakeQueryArgs&)> set) {
        TSiwakeQueryArgs a;
        set(a);
        return a;
    };
    const Case cases[] = {
        {"every line, both sides", args([](auto& a) { a.Conditional = false; }), "RECDATE", true, true, 4, false},
        {"receiving side food selected: every recoded row leaves", args([](auto& a) { a.KariCode = kFood; }),
         "RECDATE", true, false, 2, false},
        {"paying side drink excluded: line 5 leaves, lines 1, 2 and 6 stay",
         args([](auto& a) {
             a.KasiCode = kDrink;
             a.PickUp = false;
         }),
         "KINGAKU", true, true, 5, false},
        {"the exclusion names an item as well",
         args([](auto& a) {
             a.KasiCode = kDrink;
             a.PickUp = false;
             a.LikeMode = 1;
             a.HinmeiText = QStringLiteral("りんご");
         }),
         "RECDATE", true, true, 6, true},
        {"sorted by the receiving side's name", args([](auto& a) { a.ShowCode = false; }), "KariName", true, true, 2,
         true},
        {"sorted by the paying side's code, receiving side recoded", args([](auto&) {}), "KasiName", true, false, 6,
         false},
        {"within a period, selected paying side cash", args([](auto& a) {
             a.StartChecked = true;
             a.StartDate = QDate(2026, 2, 1);
             a.KasiCode = kCash;
         }),
         "DATANO", true, true, 3, false},
    };
    // Every field as the grid and a later save see it.
    auto snapshot = [&](zk::ds::TClientDataSet& ds) {
        QStringList rows;
        // Walking the rows moves the cursor, so the current line is noted first and found again
        // afterwards; otherwise the snapshot would report its own end position.
        const QVariant here = ds.IsEmpty() ? QVariant() : ds.FieldByName(QStringLiteral("DATANO")).Value();
        for (ds.First(); !ds.Eof(); ds.Next()) {
            QStringList cells;
            for (int i = 0; i < ds.FieldCount(); ++i) {
                const zk::ds::TField& f = ds.Fields(i);
                const QVariant v = f.Value();
                // Date-times are written with milliseconds, since a later save tells two stamps
                // apart by as little as one. Other fields are compared as the grid displays them.
                cells << (v.typeId() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODateWithMs)
                                                             : f.DisplayText());
            }
            rows << cells.join(u'|');
        }
        if (here.isValid()) ds.Locate(QStringLiteral("DATANO"), here);
        // The change count shows whether an in-place update left pending edits behind, which a
        // fresh read would not have. An empty journal has no current row and reports -1.
        rows << QStringLiteral("count %1 current %2 changes %3")
                    .arg(ds.RecordCount())
                    .arg(ds.IsEmpty() ? -1 : ds.FieldByName(QStringLiteral("DATANO")).AsInteger())
                    .arg(ds.ChangeCount());
        return rows;
    };
    int closes = 0;
    // A reread closes the dataset and an in-place update does not, so the number of closes tells
    // the two apart. The handler refers to a local counter and is removed before the test ends.
    op->SiwakeSql.AfterClose = [&](zk::ds::TClientDataSet&) { ++closes; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sql("UPDATE SIWAKE SET KARICODE = 101, KASICODE = 100, UPDATEUSER = 'fixture', "
            "UPDATETIME = '2026-01-01 10:00:00' WHERE DATANO IN (1, 2, 6, 7)");
        sql("UPDATE SIWAKE SET KARICODE = 101, KASICODE = 101, UPDATEUSER = 'fixture', "
            "UPDATETIME = '2026-01-01 10:00:00' WHERE DATANO = 5");
        op->FMainColName = QLatin1String(c.sortColumn);
        op->OpenSiwakeSql(c.args);
        ASSERT_TRUE(op->SiwakeSql.Locate(QStringLiteral("DATANO"), c.current));
        // Reset after the journal is opened, so that only closes caused by the recode count.
        closes = 0;
        prompt.asked.clear();
        prompt.answers = {MsgButton::Yes};
        op->SiwakeHimokuChangeExecute(kFood, kDrink, c.kasiSide, c.kariSide);
        ASSERT_EQ(prompt.asked.size(), 1) << prompt.asked.join('|').toStdString();
        EXPECT_EQ(closes, c.readAgain ? 1 : 0);
        const QStringList after = snapshot(op->SiwakeSql);

        // The same journal read afresh, the cursor put back as a reread does.
        op->OpenSiwakeSql(c.args);
        op->SiwakeSql.Locate(QStringLiteral("DATANO"), c.current);
        EXPECT_EQ(after, snapshot(op->SiwakeSql));
    }

    // A row recoded in place saves a later grid edit: its stamps are the book's.
    sql("UPDATE SIWAKE SET KARICODE = 101, UPDATEUSER = 'fixture' WHERE DATANO IN (1, 2, 5, 6)");
    op->FMainColName = QStringLiteral("RECDATE");
    openAll();
    prompt.answers = {MsgButton::Yes};
    op->SiwakeHimokuChangeExecute(kFood, kDrink, false, true);
    ASSERT_TRUE(op->SiwakeSql.Locate(QStringLiteral("DATANO"), 6));
    op->SiwakeSql.Edit();
    op->SiwakeSql.FieldByName(QStringLiteral("BIKOU")).SetAsString(QStringLiteral("after the recode"));
    op->SiwakeSql.Post();
    prompt.asked.clear();
    op->ApplySiwakeUpdates();
    EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join('|').toStdString();
    EXPECT_EQ(lineValue(6, "BIKOU").toString(), QStringLiteral("after the recode"));
    // The edit must not bring back the code from before the recode along with the new remark.
    EXPECT_EQ(lineValue(6, "KARICODE").toInt(), kDrink);
    op->SiwakeSql.AfterClose = nullptr;
    op->FMainColName = QStringLiteral("RECDATE");
}
