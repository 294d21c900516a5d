// The item, shop and person tables: the deletion checks, the unused-name
// run, the merge, registering a name; and the pick lists.
#include "OperationFixture.h"

using zk::MsgButton;

// Runs the name-table and pick-list operations directly on the module, without a window, against
// the fixture's small book. A test opens a filtered list with openNames or openList, queues the
// answers, runs one operation and then compares the questions asked with the rows in the database.
// The opened list matters, because merging, copying and bulk changes work on the rows it shows.
// Many tests also check that no transaction stays open, above all after an abort, which must undo
// the answers already given.
class NameTablesTest : public OperationFixture {
protected:
    int listRows(const QString& where)
    {
        // The condition goes into the statement as it stands, and deleted rows count too unless
        // the condition leaves them out.
        return value(QStringLiteral("SELECT COUNT(*) FROM HINMEILIST WHERE ") + where).toInt();
    }
};

TEST_F(NameTablesTest, EachDeletionRefusalKeepsTheName)
{
    struct Case {
        TTableNo mode;
        const char* table;
        int code;
        const char* message;
    };
    const char* inBook = "家計簿で使用されているか、使用されていたので削除できません。";
    // The mode picks the table, 4 for items and 5 for shops. Each code is used in one place only,
    // so every row tests a different check.
    const Case cases[] = {
        {4, "HINMEI", 5001, inBook},                                       // a live line
        {4, "HINMEI", 5007, inBook},                                       // a deleted line only
        {5, "SHOP", 6001, inBook},                                         // a receipt header only
        {4, "HINMEI", 5006, "予約のページで使用されているか、使用されていたので削除できません。"},  // a card
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        openNames(c.mode);
        ASSERT_TRUE(op->MasterSql.Locate("CODE", c.code));
        prompt.asked.clear();
        prompt.answers = {MsgButton::OK};
        op->MasterDelete();
        // Comparing the whole list also proves that the refusal was the only message and no
        // confirmation came before it.
        EXPECT_EQ(prompt.asked, QStringList{QString::fromUtf8(c.message)});
        EXPECT_TRUE(liveName(QLatin1String(c.table), c.code));
        EXPECT_FALSE(dm.InTransaction());
    }
    // Used by a pick list: asked, and No keeps everything.
    openNames(4);
    ASSERT_TRUE(op->MasterSql.Locate("CODE", 5008));
    prompt.asked.clear();
    prompt.answers = {MsgButton::No};
    op->MasterDelete();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("選択肢に登録されいますが、削除してよろしいですか")});
    EXPECT_TRUE(liveName("HINMEI", 5008));
    EXPECT_EQ(listRows("KOCODE = 5008"), 1);
    // Yes removes the pick-list rows and marks the name.
    ASSERT_TRUE(op->MasterSql.Locate("CODE", 5008));
    prompt.answers = {MsgButton::Yes};
    op->MasterDelete();
    EXPECT_FALSE(liveName("HINMEI", 5008));
    // This count includes rows marked as deleted, so zero means the pick-list rows are really
    // gone, while the name itself is only marked.
    EXPECT_EQ(listRows("KOCODE = 5008"), 0);
    EXPECT_FALSE(op->MasterSql.Locate("CODE", 5008));
}

TEST_F(NameTablesTest, UnusedNameRunSkipsEveryUsedNameAndAbortKeepsNothing)
{
    // Abort at the second name: nothing of the run stays, no summary.
    openNames(4);
    // Yes starts the run, the second Yes accepts 5005, and Abort comes at the next name.
    prompt.answers = {MsgButton::Yes, MsgButton::Yes, MsgButton::Abort};
    op->MasterDeleteNonUseExecute();
    ASSERT_EQ(prompt.asked.size(), 3) << prompt.asked.join('|').toStdString();
    EXPECT_TRUE(prompt.asked[1].startsWith(QStringLiteral("コード: 5005    品名 : 未使用品  を削除")));
    // Name 5005 had already been confirmed, yet it survives: an abort takes back the whole run,
    // not just the name being asked about.
    EXPECT_TRUE(liveName("HINMEI", 5005));
    EXPECT_TRUE(liveName("HINMEI", 5008));
    EXPECT_EQ(listRows("KOCODE = 5008"), 1);
    EXPECT_FALSE(dm.InTransaction());
    // The flag must drop back after an abort as well, not only when a run ends normally.
    EXPECT_FALSE(op->FAutoDeleteMode);

    // Yes to all: the unused ones go, the used ones stay.
    prompt.asked.clear();
    // Yes starts the run, Yes to all at the first name covers the rest, and OK closes the summary.
    prompt.answers = {MsgButton::Yes, MsgButton::YesToAll, MsgButton::OK};
    op->MasterDeleteNonUseExecute();
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("3件 削除しました。"));
    // Being in a pick list does not count as use here: 5008 goes although a list holds it, and its
    // list rows go with it. Together with 5005 and 5009 that makes the 3 in the summary.
    for (int code : {5005, 5008, 5009}) EXPECT_FALSE(liveName("HINMEI", code)) << code;
    for (int code : {5001, 5002, 5003, 5004, 5006, 5007}) EXPECT_TRUE(liveName("HINMEI", code)) << code;
    EXPECT_EQ(listRows("KOCODE = 5008 OR KOCODE = 5009"), 0);
    EXPECT_FALSE(dm.InTransaction());

    openNames(5);
    prompt.asked.clear();
    prompt.answers = {MsgButton::Yes, MsgButton::YesToAll, MsgButton::OK};
    op->MasterDeleteNonUseExecute();
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("1件 削除しました。"));
    EXPECT_TRUE(liveName("SHOP", 6001));
    EXPECT_TRUE(liveName("SHOP", 6002));
    EXPECT_FALSE(liveName("SHOP", 6003));
}

TEST_F(NameTablesTest, MergingThreeItemsLeavesOneAndReducesThePickLists)
{
    // Points the reservation cards at 5009, one of the names about to vanish, so the merge has to
    // move them to 5003 as well.
    sql("UPDATE RESERVELIST SET HINMEICODE = 5009");
    // The filter decides what is merged: all three names shown become the one whose code is passed
    // in.
    openNames(4, QStringLiteral("りんご"), 1);
    ASSERT_EQ(asSet(shown(op->MasterSql, "CODE")), (QSet<int>{5003, 5004, 5009}));
    prompt.answers = {MsgButton::OK};
    // Code 105005 does not exist, so the merge is refused with this one message before any
    // question is put.
    op->MasterTougouExecute(5005 + 100000);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("該当する統合コードは存在しません。")});

    // Abort at the question: nothing written.
    prompt.asked.clear();
    prompt.answers = {MsgButton::Abort};
    op->MasterTougouExecute(5003);
    EXPECT_TRUE(liveName("HINMEI", 5004));
    EXPECT_FALSE(dm.InTransaction());

    prompt.asked.clear();
    prompt.answers = {MsgButton::Yes, MsgButton::Yes};
    op->MasterTougouExecute(5003);
    EXPECT_EQ(prompt.asked.size(), 2);
    EXPECT_TRUE(liveName("HINMEI", 5003));
    EXPECT_FALSE(liveName("HINMEI", 5004));
    EXPECT_FALSE(liveName("HINMEI", 5009));
    EXPECT_EQ(lineValue(6, "HINMEICODE").toInt(), 5003);
    EXPECT_EQ(value("SELECT HINMEICODE FROM RESERVELIST").toInt(), 5003);
    // Category 101: 5003 visible + 5004, 5009 hidden -> one visible row, the lowest number.
    EXPECT_EQ(column("SELECT DATANO FROM HINMEILIST WHERE HIMOKUCODE = 101 AND KOCODE = 5003 AND DELETED = False"),
              QVariantList{9002});
    EXPECT_TRUE(value("SELECT VISIBLE FROM HINMEILIST WHERE DATANO = 9002").toBool());
    // Category 102: both hidden -> none left.
    EXPECT_EQ(listRows("HIMOKUCODE = 102 AND DELETED = False"), 0);
    EXPECT_FALSE(dm.InTransaction());
    // The list is refreshed under the same filter, and of the three names it showed only the
    // survivor is left.
    EXPECT_EQ(shown(op->MasterSql, "CODE"), QList<int>{5003});
}

TEST_F(NameTablesTest, RegisteringANewAndAnExistingName)
{
    openNames(6);
    QString askedPrompt;
    // Stands in for the input dialog: it keeps the prompt text for checking and returns the name
    // as if it had been typed.
    op->AskNewName = [&](const QString&, const QString& p) -> std::optional<QString> {
        askedPrompt = p;
        return QStringLiteral("母");
    };
    prompt.answers = {MsgButton::OK};
    op->MasterInsert();
    EXPECT_EQ(askedPrompt, QStringLiteral("使用者を入力してください。"));
    // The new code is not known beforehand, so it is read back by name. A missing row would give 0
    // and fail the next check.
    const int code = value("SELECT CODE FROM PERSON WHERE NAME = '母' AND DELETED = False").toInt();
    ASSERT_GT(code, 100);
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked[0], QStringLiteral("コード： %1で登録しました。\r抽出条件によっては現在のリストには表示されないことがあります。").arg(code));
    EXPECT_FALSE(dm.InTransaction());

    op->AskNewName = [](const QString&, const QString&) -> std::optional<QString> { return QStringLiteral("父"); };
    prompt.asked.clear();
    // A name already in the table adds no row. The user is told its code, and the list moves to
    // that row.
    op->MasterInsert();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("コード： 7001で既に登録済みです。")});
    EXPECT_EQ(op->MasterSql.FieldByName("CODE").AsInteger(), 7001);
}

TEST_F(NameTablesTest, NameFilterModes)
{
    struct Case {
        const char* text;
        int mode;
        QSet<int> codes;
    };
    // Mode 0 wants the whole name, 1 its beginning and 2 any part of it, so the same text finds
    // one item in mode 0 and three in mode 1. Quotes and percent signs count as ordinary
    // characters: "%" in mode 2 finds only 5002, where a wildcard would find every item.
    const Case cases[] = {{"りんご", 0, {5003}},          {"りんご", 1, {5003, 5004, 5009}},
                          {"ご", 2, {5003, 5004, 5009}}, {"O'Neil茶", 0, {5001}},
                          {"'Nei", 2, {5001}},            {"100%", 1, {5002}},
                          {"%", 2, {5002}},               {"りんご_", 1, {5004, 5009}}};
    for (const Case& c : cases) {
        openNames(4, QString::fromUtf8(c.text), c.mode);
        EXPECT_EQ(asSet(shown(op->MasterSql, "CODE")), c.codes) << c.text << " " << c.mode;
    }
}

// ---- pick lists

class PickListTest : public OperationFixture {
protected:
    void openList(int himoku)
    {
        // Mode and sort order are set before the call that builds the list's query. A category of
        // 0 passes -1 as the filter mode and opens the list for all categories.
        op->FSelectListMode = slHinmei;
        op->FSortName = QStringLiteral("HIMOKUCODE,OYACODE,KOCODE");
        op->SetSelectListTblSql(himoku ? QStringLiteral("x") : QString(), himoku ? 0 : -1, {}, 0, {}, himoku);
    }
    int listCount(int himoku)
    {
        // Unlike listRows above, this leaves out rows marked as deleted.
        return value("SELECT COUNT(*) FROM HINMEILIST WHERE HIMOKUCODE = :H AND NOT DELETED", {{"H", himoku}}).toInt();
    }
};

TEST_F(PickListTest, EditRuleForCategoriesAndCodes)
{
    openList(kFood);
    ASSERT_EQ(asSet(shown(op->ListSql)), (QSet<int>{9001, 9002, 9003, 9004}));
    struct Case {
        int himoku, oya, ko;
        bool ok;
    };
    // Categories 50 and 99 are refused, while 12 is accepted. A parent of 0 means none and is
    // allowed, but 5 is not a valid parent code, and a child must exist, which 9999 does not.
    const Case cases[] = {{kFood, 0, 5003, true}, {12, 0, 5003, true},   {50, 0, 5003, false},
                          {99, 0, 5003, false},   {kFood, 5, 5003, false}, {kFood, 5001, 5003, true},
                          {kFood, 0, 9999, false}};
    for (const Case& c : cases) {
        prompt.asked.clear();
        op->ListSql.Append();
        op->ListSql.FieldByName("HIMOKUCODE").SetAsInteger(c.himoku);
        op->ListSql.FieldByName("OYACODE").SetAsInteger(c.oya);
        op->ListSql.FieldByName("KOCODE").SetAsInteger(c.ko);
        bool refused = false;
        try {
            // A refused row makes Post raise EAbort after the message. Cancel then drops the
            // unfinished row, so the next round can append again.
            op->ListSql.Post();
        } catch (const zk::ds::EAbort&) {
            refused = true;
            op->ListSql.Cancel();
        }
        EXPECT_EQ(!refused, c.ok) << c.himoku << "/" << c.oya << "/" << c.ko;
        EXPECT_EQ(prompt.asked, c.ok ? QStringList{} : QStringList{QStringLiteral("不正なコードです。")});
    }
    // Exactly the three accepted cases are in the database with a real number, so each Post has
    // written its row at once.
    EXPECT_EQ(value("SELECT COUNT(*) FROM HINMEILIST WHERE UPDATEUSER = 'tester' AND DATANO > 0").toInt(), 3);
    EXPECT_FALSE(dm.InTransaction());
}

TEST_F(PickListTest, CopyAndCodeChangesGoThroughTheShownRows)
{
    openList(kFood);
    prompt.answers = {MsgButton::Yes};
    op->ListCopyExecute(111);
    EXPECT_TRUE(prompt.asked.value(0).startsWith(QStringLiteral("4 件あります。")));
    // All four copies are visible, although the food list also holds hidden rows: copying makes
    // them visible.
    EXPECT_EQ(value("SELECT COUNT(*) FROM HINMEILIST WHERE HIMOKUCODE = 111 AND VISIBLE AND NOT DELETED").toInt(), 4);

    openList(kDrink);
    prompt.asked.clear();
    prompt.answers = {MsgButton::OK};
    op->ListOyakoChangeExecute(5004, 9999, true);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("該当する変換後コードは存在しません。")});
    // Selects the child code as the one to change. Of the two drink rows only 9005 has 5004, so it
    // becomes 5001 and 9006 keeps 5009.
    op->FOyaKoMode = okKo;
    prompt.answers = {MsgButton::Yes};
    op->ListOyakoChangeExecute(5004, 5001, true);
    EXPECT_EQ(value("SELECT KOCODE FROM HINMEILIST WHERE DATANO = 9005").toInt(), 5001);
    EXPECT_EQ(value("SELECT KOCODE FROM HINMEILIST WHERE DATANO = 9006").toInt(), 5009);

    prompt.answers = {MsgButton::Yes};
    // With 0 as the source category both rows shown move to 105, whatever they held before.
    op->ListHimokuChangeExecute(0, 105, true);
    EXPECT_EQ(listCount(105), 2);

    // One by one: Yes, No, then Abort writes nothing; Yes to all takes the rest.
    openList(kFood);
    prompt.asked.clear();
    prompt.answers = {MsgButton::Yes, MsgButton::Abort};
    op->ListAllDeleteExecute();
    EXPECT_EQ(prompt.asked.size(), 2);
    // The first row had been accepted before the abort, yet all four are still there.
    EXPECT_EQ(listCount(kFood), 4);
    // No keeps the first row and Yes to all takes the other three, which leaves one of four.
    prompt.answers = {MsgButton::No, MsgButton::YesToAll, MsgButton::Yes};
    op->ListAllDeleteExecute();
    EXPECT_EQ(listCount(kFood), 1);
}

TEST_F(PickListTest, DuplicateGroupsWithAndWithoutAVisibleRow)
{
    // The new book's own pick lists may hold groups of their own.
    const int groups = value("SELECT COUNT(*) FROM (SELECT HIMOKUCODE FROM HINMEILIST WHERE DELETED = False "
                             "GROUP BY HIMOKUCODE, OYACODE, KOCODE HAVING COUNT(*) > 1)")
                           .toInt();
    // The fixture brings at least two duplicate groups. The exact number is counted from the
    // table, as a new book may add its own.
    ASSERT_GE(groups, 2);
    openList(0);
    prompt.answers = {MsgButton::OK};
    op->ListDeleteDupExecute(op->ListSql);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("%1件処理しました。").arg(groups)});
    // One row of the category 103 group stays, and the next check wants it visible, so tidying up
    // never hides the entry altogether.
    EXPECT_EQ(column("SELECT DATANO FROM HINMEILIST WHERE HIMOKUCODE = 103 AND NOT DELETED"), QVariantList{9007});
    EXPECT_TRUE(value("SELECT VISIBLE FROM HINMEILIST WHERE DATANO = 9007").toBool());
    EXPECT_FALSE(dm.InTransaction());
    prompt.asked.clear();
    // A second run finds nothing left to do, which proves that the first one reduced every group
    // to a single row.
    op->ListDeleteDupExecute(op->ListSql);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("重複はありません。")});
}
