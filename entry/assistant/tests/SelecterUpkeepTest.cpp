// The upkeep of the pick lists, read back on a new connection: registering a
// choice, deleting one, and the bulk copy, move and delete.
#include "AssistBookFixture.h"

#include "DatMod.h"
#include "SelecterUpkeep.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace zk::assisttest;
using zk::MsgButton;

namespace {

// Helpers for the upkeep tests: item makes the entry to register, rows reads the pick list table
// straight from the book, and list opens the same choices through sel as a data set that the bulk
// functions can walk.
class SelecterUpkeep : public AssistBookFixture {
protected:
    // Live rows of a pick list under the category, as "parent/child".
    QStringList rows(const char* table, int himoku)
    {
        // A choice's own row has the child code 0, so 901 with the child 903 reads "901/0",
        // "901/903". The fixed order lets a test compare whole lists, and soft-deleted rows are
        // left out.
        QStringList out;
        for (const QVariant& v : column(QStringLiteral("SELECT OYACODE || '/' || KOCODE FROM %1 WHERE HIMOKUCODE = "
                                                       ":H AND DELETED = False ORDER BY OYACODE, KOCODE")
                                            .arg(QString::fromLatin1(table)),
                                        {{"H", himoku}}))
            out << v.toString();
        return out;
    }
    // An entry for a plain item with no parent. The price stays text, as typed, so that a test can
    // also pass one that cannot be read; left empty, it means no price was given.
    TChoiceEntry item(int himoku, const QString& name, const QString& gaku = {})
    {
        TChoiceEntry e;
        e.Item = siHinmei;
        e.HimokuCode = himoku;
        e.DataStyle = dsNormal;
        e.Name = name;
        e.Gaku = gaku;
        return e;
    }
    // Opens the plain pick list of a category as the grid would.
    zk::ds::TClientDataSet& list(TSelecterItem it, int himoku)
    {
        sel->SetSyuSiIdo(ssDeru);
        // With the assist off the list holds registered choices only, so a failed Locate means the
        // choice is not in the pick list. The reference returned belongs to sel and must not be
        // used after sel is reset.
        sel->SetNeedAsist(false);
        sel->GridSelecterSet(it, himoku, ssDeru, dsNormal, true, false);
        return *sel->SelecterClt();
    }
};

TEST_F(SelecterUpkeep, AnAddedItemIsListedAndItsPriceCanBeChanged)
{
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(RegisterChoice(dm, item(kMeat, QStringLiteral("合鴨肉"), QStringLiteral("500"))),
              TRegisterResult::Registered);
    EXPECT_LT(t.elapsed(), 4000) << "the list-change event came back";
    const int code = value(QStringLiteral("SELECT CODE FROM HINMEI WHERE NAME = '合鴨肉'")).toInt();
    // The book gives out the code, so it is looked up by name. A missing row would read as 0, and
    // the checks below would then be about no item at all.
    ASSERT_GT(code, 0);
    EXPECT_TRUE(rows("HINMEILIST", kMeat).contains(QStringLiteral("%1/0").arg(code)));
    zk::ds::TClientDataSet& ds = list(siHinmei, kMeat);
    ASSERT_TRUE(ds.Locate(QStringLiteral("CODE"), code));
    EXPECT_EQ(ds.FieldByName(QStringLiteral("GAKU")).AsCurrency(), zk::Currency::fromInt(500));
    // The editor sends the same name with the new price.
    TChoiceEntry edit = item(kMeat, QStringLiteral("合鴨肉"), QStringLiteral("600"));
    edit.ZeiRitu = QStringLiteral("8");
    edit.ZeiAtukai = zaUti;
    EXPECT_EQ(RegisterChoice(dm, edit), TRegisterResult::Registered);
    EXPECT_EQ(value(QStringLiteral("SELECT GAKU FROM HINMEI WHERE CODE = :C"), {{"C", code}}).toDouble(), 600.0);
    EXPECT_EQ(value(QStringLiteral("SELECT ZEIATUKAI FROM HINMEI WHERE CODE = :C"), {{"C", code}}).toInt(), 1);
    // Opened again, because the data set still holds the price of 500 it was loaded with.
    list(siHinmei, kMeat).Locate(QStringLiteral("CODE"), code);
    EXPECT_EQ(sel->HinmeiClt.FieldByName(QStringLiteral("GAKU")).AsCurrency(), zk::Currency::fromInt(600));
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM HINMEI WHERE NAME = '合鴨肉'")).toInt(), 1);
}

TEST_F(SelecterUpkeep, BadEntriesAreRefusedAndKeepWhatWasTyped)
{
    // One refused or ignored entry with its result and the message expected; an empty message
    // means that the user must not be asked or told anything.
    struct Row {
        const char* name;
        TChoiceEntry entry;
        TRegisterResult result;
        QString message;
    };
    TChoiceEntry rate = item(kMeat, QStringLiteral("合鴨肉"));
    rate.ZeiRitu = QStringLiteral("八");
    TChoiceEntry noCategory = item(0, QStringLiteral("合鴨肉"));
    const std::vector<Row> cases{
        {"an empty name does nothing", item(kMeat, QString()), TRegisterResult::Nothing, {}},
        {"no category", noCategory, TRegisterResult::Refused, QStringLiteral("費目が記入されていないので登録できません。")},
        {"an unreadable tax rate", rate, TRegisterResult::Refused, QStringLiteral("税率が正しくありません。")},
        {"an unreadable price", item(kMeat, QStringLiteral("合鴨肉"), QStringLiteral("五百")), TRegisterResult::Refused,
         QStringLiteral("価格が正しくありません。")},
    };
    for (const Row& r : cases) {
        SCOPED_TRACE(r.name);
        // Cleared for each case, so that a message left from the case before cannot pass for this
        // one.
        prompt.asked.clear();
        EXPECT_EQ(RegisterChoice(dm, r.entry), r.result);
        EXPECT_EQ(prompt.asked, r.message.isEmpty() ? QStringList() : QStringList{r.message});
    }
    // Checked once after all the cases: none of them may have left an item behind, not even the
    // ones refused for the rate or price alone.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM HINMEI WHERE NAME = '合鴨肉'")).toInt(), 0);
    // A routine that fails is shown, not taken for done.
    dm.StartTransaction();
    prompt.asked.clear();
    EXPECT_EQ(RegisterChoice(dm, item(kMeat, QStringLiteral("合鴨肉"))), TRegisterResult::Failed);
    dm.RollBack();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("選択肢を登録できませんでした。")});
}

// The denominations are child rows under one parent and differ only in their name. A second name
// is accepted, the same name again is refused while its row is live, and a soft-deleted one can be
// registered once more.
TEST_F(SelecterUpkeep, APrepaidCardTakesMoreThanOneDenomination)
{
    const int card = zk::entrytest::kPrepaid;
    TChoiceEntry e = item(card, QStringLiteral("千円券"));
    e.DataStyle = dsPrePayedPopup;
    e.ChildMode = true;
    e.OyaCode = kBeef;
    EXPECT_EQ(RegisterChoice(dm, e), TRegisterResult::Registered);
    e.Name = QStringLiteral("五千円券");
    EXPECT_EQ(RegisterChoice(dm, e), TRegisterResult::Registered);
    EXPECT_EQ(rows("HINMEILIST", card).size(), 2);
    prompt.asked.clear();
    e.Name = QStringLiteral("千円券");
    EXPECT_EQ(RegisterChoice(dm, e), TRegisterResult::Refused);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("すでに登録されています。")});
    // Deleted, it can come back.
    sql(QStringLiteral("UPDATE HINMEILIST SET DELETED = True WHERE HIMOKUCODE = :H AND KOCODE = (SELECT CODE FROM "
                       "HINMEI WHERE NAME = '千円券')"),
        {{"H", card}});
    EXPECT_EQ(RegisterChoice(dm, e), TRegisterResult::Registered);
    // The soft-deleted row is not counted by rows, so 2 means that the 千円券 is live again; it would
    // be 1 if the call had only reported success.
    EXPECT_EQ(rows("HINMEILIST", card).size(), 2);
}

TEST_F(SelecterUpkeep, DeletingOneChoice)
{
    // Found only by the assist: not in the pick list.
    TChoiceRef beans{siHinmei, kMeat, dsNormal, 0, 0, kBeans, QStringLiteral("珈琲豆")};
    EXPECT_FALSE(DeleteOneChoice(dm, beans));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("珈琲豆 は選択肢に登録されたものではありません。\r"
                                                       "アシスト機能で自動抽出されたものなので削除はできません。")});
    // The receipt shops' question names their category.
    prompt.asked.clear();
    // The delete asks first. After Cancel the call returns false and the row is still live.
    prompt.answers = {MsgButton::Cancel};
    TChoiceRef conbini{siAllShop, 13, dsReceipt, 0, 0, kConbini, QStringLiteral("コンビニ毎日")};
    EXPECT_FALSE(DeleteOneChoice(dm, conbini));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("レシート入力用 の コンビニ毎日 を削除します")});
    EXPECT_TRUE(rows("SHOPLIST", 13).contains(QStringLiteral("%1/0").arg(kConbini)));
    // Confirmed: the row is soft-deleted, its child stays.
    prompt.asked.clear();
    TChoiceRef pork{siHinmei, kMeat, dsNormal, 0, 0, kPork, QStringLiteral("豚肉")};
    // The Cancel above was used up by the question before. With no scripted answer left, the
    // prompt lets this delete go ahead.
    EXPECT_TRUE(DeleteOneChoice(dm, pork));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("精肉 の 豚肉 を削除します")});
    EXPECT_FALSE(rows("HINMEILIST", kMeat).contains(QStringLiteral("%1/0").arg(kPork)));
    // Read without the helper, since rows leaves out deleted rows: the row must still be in the
    // table, only marked.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM HINMEILIST WHERE HIMOKUCODE = 141 AND OYACODE = 902 AND "
                                   "DELETED = True"))
                  .toInt(),
              1);
    EXPECT_FALSE(list(siHinmei, kMeat).Locate(QStringLiteral("CODE"), kPork));
    // A person is hidden, not deleted.
    TChoiceRef sato{siPerson, kMeat, dsNormal, 0, 0, kSato, QStringLiteral("佐藤")};
    // False does not mean that nothing happened. For a person the call clears VISIBLE and leaves
    // DELETED alone, so a caller must not take the result as a sign of an unchanged book.
    EXPECT_FALSE(DeleteOneChoice(dm, sato));
    EXPECT_EQ(value(QStringLiteral("SELECT VISIBLE FROM PERSON WHERE CODE = 205")).toBool(), false);
    EXPECT_EQ(value(QStringLiteral("SELECT DELETED FROM PERSON WHERE CODE = 205")).toBool(), false);
}

// A prompt that lets another program change the row while the question is open.
class MeddlingPrompt : public zk::ScriptedPrompt {
public:
    std::function<void()> meddle;
    MsgButton ask(const QString& text, zk::MsgType type, const QList<MsgButton>& buttons, MsgButton def) override
    {
        // The function is taken out before it runs, so it acts on the first question only and not
        // on the notice that follows. It runs before the answer is given, which puts the change
        // between the question and the delete.
        if (meddle) std::exchange(meddle, nullptr)();
        return ScriptedPrompt::ask(text, type, buttons, def);
    }
};

TEST_F(SelecterUpkeep, ARefusedDeleteIsShownAndTheListStays)
{
    MeddlingPrompt meddling;
    // While the scope lives, questions go to this prompt and not to the fixture's, so the checks
    // below read meddling.asked.
    zk::PromptScope scope(meddling);
    meddling.meddle = [this] {
        sql(QStringLiteral("UPDATE HINMEILIST SET UPDATEUSER = 'hanako' WHERE HIMOKUCODE = 141 AND OYACODE = 902"));
    };
    TChoiceRef pork{siHinmei, kMeat, dsNormal, 0, 0, kPork, QStringLiteral("豚肉")};
    EXPECT_FALSE(DeleteOneChoice(dm, pork));
    // The question and then the refusal. It is an ASSERT because the next line reads the second
    // entry.
    ASSERT_EQ(meddling.asked.size(), 2);
    EXPECT_TRUE(meddling.asked[1].contains(QStringLiteral("ほかのユーザーによって変更されました"))) << meddling.asked[1].toStdString();
    EXPECT_TRUE(rows("HINMEILIST", kMeat).contains(QStringLiteral("%1/0").arg(kPork)));
    // The refused delete has to end its transaction, or the next change on dm would meet one that
    // is still open.
    EXPECT_FALSE(dm.InTransaction());
}

// The steps build on each other: each starts from the rows the one before has left, so moving or
// dropping one changes the lists expected further down.
TEST_F(SelecterUpkeep, BulkCopyMoveAndDelete)
{
    const QStringList meat = rows("HINMEILIST", kMeat);  // 901/0 901/903 902/0 908/0
    const QStringList tea = rows("HINMEILIST", kTea);    // 904/0 904/905
    ASSERT_EQ(meat.size(), 4);
    ASSERT_EQ(tea.size(), 2);
    // The same category is refused.
    EXPECT_FALSE(SelectBulkExecute(dm, bkCopy, siHinmei, kMeat, kMeat, list(siHinmei, kMeat)));
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("同じ費目です。")});
    // Abort during the questions changes nothing.
    prompt.asked.clear();
    // Yes to the first choice, Abort at the second. The first must not have been copied either,
    // which holds because the questions come before the work.
    prompt.answers = {MsgButton::Yes, MsgButton::Abort};
    EXPECT_FALSE(SelectBulkExecute(dm, bkCopy, siHinmei, kMeat, kTea, list(siHinmei, kMeat)));
    EXPECT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(prompt.asked.first(), QStringLiteral("精肉 の  牛肉  をお茶へコピーしてよろしいですか？ "));
    EXPECT_EQ(rows("HINMEILIST", kTea), tea);
    // Yes to all takes every row (children come with their parents).
    prompt.asked.clear();
    // Yes to all answers for the remaining choices, and the second answer is for the final
    // question with the number of choices.
    prompt.answers = {MsgButton::YesToAll, MsgButton::Yes};
    EXPECT_TRUE(SelectBulkExecute(dm, bkCopy, siHinmei, kMeat, kTea, list(siHinmei, kMeat)));
    // Choices are counted, not rows: 901, 902 and 908 make 3, while the child row 901/903 goes
    // along with 901. Tea then has its own 2 rows and the 4 copied ones.
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("3 件あります。\r実行すると元には戻せません。\r実行していいですか？"));
    EXPECT_EQ(rows("HINMEILIST", kTea), (QStringList{"901/0", "901/903", "902/0", "904/0", "904/905", "908/0"}));
    EXPECT_EQ(rows("HINMEILIST", kMeat), meat);
    // A bulk delete removes a choice with its children under that category only.
    prompt.answers = {MsgButton::Yes, MsgButton::No, MsgButton::No, MsgButton::Yes};
    EXPECT_TRUE(SelectBulkExecute(dm, bkDelete, siHinmei, kMeat, -1, list(siHinmei, kMeat)));
    EXPECT_EQ(rows("HINMEILIST", kMeat), (QStringList{"902/0", "908/0"}));
    // Counted without a condition on DELETED: the bulk delete takes the rows out of the table,
    // where DeleteOneChoice only marks them.
    EXPECT_EQ(value(QStringLiteral("SELECT COUNT(*) FROM HINMEILIST WHERE HIMOKUCODE = 141 AND OYACODE = 901")).toInt(), 0)
        << "removed for good";
    EXPECT_TRUE(rows("HINMEILIST", kTea).contains(QStringLiteral("901/903")));
    // A move leaves the rows under the target and none under the source.
    prompt.answers = {MsgButton::YesToAll, MsgButton::Yes};
    EXPECT_TRUE(SelectBulkExecute(dm, bkMove, siHinmei, kTea, kMeat, list(siHinmei, kTea)));
    EXPECT_TRUE(rows("HINMEILIST", kTea).isEmpty());
    // 902 and 908 were under both categories before the move and are listed once after it: 2 rows
    // were there, and of the 6 moved ones 4 are new.
    EXPECT_EQ(rows("HINMEILIST", kMeat), (QStringList{"901/0", "901/903", "902/0", "904/0", "904/905", "908/0"}));
    // Shops too, and no choices: nothing asked beyond the notice.
    prompt.asked.clear();
    // No to the questions leaves nothing selected, so the call ends with the notice and returns
    // false.
    prompt.answers = {MsgButton::No, MsgButton::No};
    EXPECT_FALSE(SelectBulkExecute(dm, bkDelete, siAllShop, 13, -1, list(siShop, kTea)));
    EXPECT_EQ(prompt.asked.last(), QStringLiteral("対象レコードはありません。"));
}

TEST_F(SelecterUpkeep, AFailedMoveLosesNothing)
{
    // The book refuses the copy of the second choice (特売50%肉) to お茶.
    sql(QStringLiteral("CREATE EXCEPTION E_REFUSED 'refused'"));
    // The trigger covers insert and update, so the copy is refused whichever way the row is
    // written. It names one category and one choice, and copies of the others go through.
    sql(QStringLiteral("CREATE TRIGGER T_REFUSE FOR HINMEILIST ACTIVE BEFORE INSERT OR UPDATE POSITION 9 AS BEGIN "
                       "IF (NEW.HIMOKUCODE = 142 AND NEW.OYACODE = 908) THEN EXCEPTION E_REFUSED; END"));
    // The book is closed and opened again after the trigger was made. sel works on dm, so it is
    // dropped before the logout and built anew; data sets from the old sel are gone with it.
    sel.reset();
    dm.LogOut(false, true);
    ASSERT_TRUE(dm.OpenKakeibo(QString()));
    sel = std::make_unique<TDatModSelecter>(dm);
    const QStringList meat = rows("HINMEILIST", kMeat);
    const QStringList tea = rows("HINMEILIST", kTea);
    prompt.asked.clear();
    prompt.answers = {MsgButton::YesToAll, MsgButton::Yes};
    // True although the move fails: the questions were confirmed and the run was tried. Whether it
    // worked is told by the last prompt and by the rows, which have to be the same as before on
    // both sides.
    EXPECT_TRUE(SelectBulkExecute(dm, bkMove, siHinmei, kMeat, kTea, list(siHinmei, kMeat)));
    EXPECT_FALSE(dm.InTransaction());
    EXPECT_EQ(rows("HINMEILIST", kMeat), meat) << "the delete never ran without its copy";
    EXPECT_EQ(rows("HINMEILIST", kTea), tea) << "the copies made before the failure are undone";
    ASSERT_FALSE(prompt.asked.isEmpty());
    EXPECT_TRUE(prompt.asked.last().contains(QStringLiteral("refused"))) << prompt.asked.last().toStdString();
}

}  // namespace
