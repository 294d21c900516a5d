// The card data module on a book: which rows and sums a month loads under
// each method, the checks of kind and month edits, the field texts, and the
// save with its questions, its procedure and its failure.
#include "CardBookFixture.h"

#include "DBUtility.h"
#include "DataFormat.h"

namespace zk::cardtest {
namespace {

using zk::MsgButton;

// Adds helpers that edit a row as a screen would, through Edit, the field and Post, and others
// that read the book itself, so a test can set what the datasets hold against what was really
// saved.
class CreditDatModTest : public CardBookFixture {
protected:
    // Meant for kinds the checks accept: an EAbort from a refused one is not caught here and would
    // leave the row in edit state.
    void SetKind(TClientDataSet& ds, int dataNo, const QVariant& kind)
    {
        At(ds, dataNo);
        ds.Edit();
        ds.FieldByName(QStringLiteral("PAYKIND")).SetValue(kind);
        ds.Post();
    }
    void SetMonth(TClientDataSet& ds, int dataNo, const char* field, const QDate& month)
    {
        At(ds, dataNo);
        ds.Edit();
        ds.FieldByName(QString::fromLatin1(field)).SetAsDate(month);
        ds.Post();
    }
    // The condition is appended after an AND, so one containing OR needs its own parentheses to
    // keep deleted rows out.
    qint64 count(const QString& where)
    {
        return value(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE DELETED = False AND ") + where).toLongLong();
    }
    // The automatic repayment line of a month: its amount, or "-" when none.
    QString autoLine(const QDate& month)
    {
        // Several lines for one month come out joined by commas, so a duplicate fails the
        // comparison instead of passing unseen.
        const QVariantList v = column(QStringLiteral("SELECT KINGAKU FROM SIWAKE WHERE KARICODE = 126 AND STYLE = 9 AND "
                                                     "PAYKIND = 2 AND CREDITGETUDO = :M AND DELETED = False"),
                                      {{"M", month}});
        QStringList out;
        for (const QVariant& x : v) out << QString::number(x.toDouble());
        return out.isEmpty() ? QStringLiteral("-") : out.join(u',');
    }
};

// The expected texts follow from the table in the fixture. Rows depend on month and method, while
// the sums over everything stay the same in each case.
TEST_F(CreditDatModTest, RowsAndSumsOfThreeMonthsUnderBothMethods)
{
    struct Case {
        int month;
        TPayMethod method;
        const char *usage, *repayment, *transfers, *headers;
        const char *usageUpTo, *usageAll, *repayUpTo, *repayAll;
    };
    // Kind 0 is rows 3 and 7 (1500 + 1000), kind 1 is row 4, kind 2 is rows 1, 2, 5, 8 and 9 (3000
    // + 2000 + 800 + 1000 + 700 = 7500), and kind 3 is row 6.
    const char* usageAll = "0:2500 1:4000 2:7500 3:12000";
    const char* repayAll = "2:1000 3:12000 5:500";
    // Repayments are looked up by the payment month, one after the shown one, and transfers by the
    // shown month. For March that gives repayments 22 and 24 of April and transfers 20 and 21 of
    // March. The usage sum up to March has 6800 for kind 2, which is 7500 without the 700 of row 9
    // in April. Under pmBunkatu the repayment list also runs on to later months, so February shows
    // 20 to 24.
    const Case cases[] = {
        {2, pmNextMonth, "6 8", "20 21", "", "", "2:1000 3:12000", usageAll, "2:1000 3:4000", repayAll},
        {3, pmNextMonth, "1 2 3 4 5 7", "22 24", "20 21", "900", "0:2500 1:4000 2:6800 3:12000", usageAll,
         "2:1000 3:8000 5:500", repayAll},
        {4, pmNextMonth, "9", "23", "22 24", "", "0:2500 1:4000 2:7500 3:12000", usageAll, "2:1000 3:12000 5:500",
         repayAll},
        {2, pmBunkatu, "6 8", "20 21 22 23 24", "", "", "2:1000 3:12000", usageAll, "2:1000 3:12000 5:500", repayAll},
        // Repayments of months before the payment month are done with.
        {3, pmBunkatu, "1 2 3 4 5 7", "22 23 24", "20 21", "900", "0:2500 1:4000 2:6800 3:12000", usageAll,
         "3:8000 5:500", repayAll},
        // Purchases without a month stay until they get one.
        {4, pmBunkatu, "3 7 9", "23", "22 24", "", "0:2500 1:4000 2:7500 3:12000", usageAll, "3:4000", repayAll},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("2024-%1 method %2").arg(c.month).arg(int(c.method)).toStdString());
        // The same module is loaded again for each case, so rows or sums left over from the month
        // before would show up as a difference.
        Load(2024, c.month, c.method);
        EXPECT_EQ(Keys(mod->SiyouClt), QString::fromLatin1(c.usage));
        EXPECT_EQ(Keys(mod->HensaiClt), QString::fromLatin1(c.repayment));
        EXPECT_EQ(Keys(mod->FurikomiClt), QString::fromLatin1(c.transfers));
        EXPECT_EQ(Keys(mod->HeaderClt), QString::fromLatin1(c.headers));
        EXPECT_EQ(Sums(mod->SiyouWithThisSum()), QString::fromLatin1(c.usageUpTo));
        EXPECT_EQ(Sums(mod->SiyouAllSum()), QString::fromLatin1(c.usageAll));
        EXPECT_EQ(Sums(mod->HensaiWithThisSum()), QString::fromLatin1(c.repayUpTo));
        EXPECT_EQ(Sums(mod->HensaiAllSum()), QString::fromLatin1(c.repayAll));
    }
}

TEST_F(CreditDatModTest, ALoadSetsTheFilterTheClonesAndTheCardToCardFlag)
{
    EXPECT_TRUE(Load(2024, 3));  // row 7 pays card 131 with card 126
    EXPECT_FALSE(Load(2024, 4));
    // The load before this one was April, so March has to be loaded again before its rows are
    // checked.
    Load(2024, 3);
    EXPECT_EQ(mod->FilterText(), QStringLiteral("PAYKIND=0"));
    mod->SiyouClt.SetFiltered(true);
    EXPECT_EQ(Keys(mod->SiyouCltClone), QStringLiteral("1 2 3 4 5 7")) << "the clones stay unfiltered";
    TClientDataSet shown;
    // Without the second argument the clone takes over the filter, so its count is what a grid on
    // the dataset would show. Rows 3 and 7 were written with a NULL kind and still have to pass
    // PAYKIND=0.
    shown.CloneCursor(mod->SiyouClt);
    EXPECT_EQ(shown.RecordCount(), 2);  // rows 3 and 7 have no kind
    EXPECT_FALSE(mod->IsModified());
}

// Checks are made when a value is set on the field. A refusal is expected to show one message and
// leave the row as it was; an accepted value is expected to show none.
TEST_F(CreditDatModTest, KindAndMonthEditsFollowTheChecks)
{
    Load(2024, 3);
    struct Case {
        const char* name;
        TClientDataSet* ds;
        int dataNo;
        const char* field;
        QVariant value;
        QString refusal;  // empty: taken
    };
    const QString seikyuOnly = QStringLiteral("請求書モード以外で入力したデータは請求書に変更できません。");
    const QString kindFixed = QStringLiteral("請求書、翌月払い、分割払い、ボーナス払い\r\nは変更できません。");
    const QString kindTo = QStringLiteral("請求書、翌月払い、分割払い、ボーナス払い\r\nには変更できません。");
    const QString monthFixed = QStringLiteral("翌月払い、分割払い、ボーナス払い\r\nについては月度を変更できません。");
    // The cases share one load and accepted edits stay, so their order counts. Row 24 must still
    // be of kind 5 for the two refusals; it then loses its kind, and its month is changed in that
    // state.
    Case cases[] = {
        {"a bill line may become a bill", &mod->SiyouClt, 4, "PAYKIND", 1, {}},
        {"an ordinary purchase may not", &mod->SiyouClt, 2, "PAYKIND", 1, seikyuOnly},
        {"an ordinary purchase takes an instalment", &mod->SiyouClt, 2, "PAYKIND", 3, {}},
        {"an instalment row keeps its kind", &mod->HensaiClt, 22, "PAYKIND", 5, kindFixed},
        {"a manual row may not take next month", &mod->HensaiClt, 24, "PAYKIND", 2, kindTo},
        {"a manual row may not take an instalment", &mod->HensaiClt, 24, "PAYKIND", 3, kindTo},
        {"a manual row may lose its kind", &mod->HensaiClt, 24, "PAYKIND", 0, {}},
        {"an instalment row keeps its month", &mod->HensaiClt, 22, "CREDITGETUDO", ym(2024, 6), monthFixed},
        {"a manual row changes its month", &mod->HensaiClt, 24, "CREDITGETUDO", ym(2024, 6), {}},
        {"a transfer of next month keeps its kind", &mod->FurikomiClt, 20, "PAYKIND", 5, kindFixed},
        {"a transfer of an instalment keeps its month", &mod->FurikomiClt, 21, "CREDITGETUDO", ym(2024, 5), monthFixed},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        prompt.asked.clear();
        At(*c.ds, c.dataNo);
        TField& f = c.ds->FieldByName(QString::fromLatin1(c.field));
        // Taken before Edit, because the field reads from the current row and would otherwise
        // already give the new value.
        const QVariant before = f.Value();
        c.ds->Edit();
        // A refused value may come back as EAbort. It is swallowed so that the Post below still
        // ends the edit before the next case moves to another row.
        try {
            f.SetValue(c.value);
        } catch (const zk::ds::EAbort&) {
        }
        c.ds->Post();
        if (c.refusal.isEmpty()) {
            EXPECT_TRUE(prompt.asked.isEmpty()) << prompt.asked.join(u'|').toStdString();
            // The case holds a plain int or date, so it is converted to the field's own type
            // before the two are compared.
            EXPECT_TRUE(zk::ds::SameValue(f.Value(), zk::ds::ConvertToFieldType(c.value, f.DataType())));
        } else {
            EXPECT_EQ(prompt.asked, QStringList{c.refusal});
            EXPECT_TRUE(zk::ds::SameValue(f.Value(), before)) << "the row stays as it was";
        }
    }
}

// The months of an instalment purchase lie on its repayment rows, as with row 6 and repayments 21
// to 23, so the purchase itself must lose the April it had. The change also has to mark the totals
// as out of date.
TEST_F(CreditDatModTest, AnInstalmentClearsTheRepaymentMonthOfAPurchase)
{
    Load(2024, 3);
    SetKind(mod->SiyouClt, 1, 3);
    EXPECT_TRUE(mod->SiyouClt.FieldByName(QStringLiteral("PAYGETUDO")).IsNull());
    EXPECT_TRUE(mod->NeedSyukei());
}

TEST_F(CreditDatModTest, MonthAndKindTexts)
{
    Load(2024, 3);
    TClientDataSet& s = mod->SiyouClt;
    At(s, 1);
    TField& pg = s.FieldByName(QStringLiteral("PAYGETUDO"));
    TField& kind = s.FieldByName(QStringLiteral("PAYKIND"));
    // DisplayText is the form shown in the grid and Text the one offered for editing, so the same
    // April has two spellings.
    EXPECT_EQ(pg.DisplayText(), QStringLiteral("2024年4月"));
    EXPECT_EQ(pg.Text(), QStringLiteral("2024/4"));
    EXPECT_EQ(kind.DisplayText(), QStringLiteral("翌月払い"));
    EXPECT_TRUE(s.FieldByName(QStringLiteral("RECEIPTNO")).DisplayText().isEmpty());
    EXPECT_EQ(s.FieldByName(QStringLiteral("RECDATE")).DisplayText(), QStringLiteral("24.03.05 火"));
    struct Case {
        const char* text;
        QVariant month;
    };
    // Runs in order on one field. The day is dropped, so 2024/7/19 gives 1 July; the unreadable
    // text after it expects that same July, because it leaves the value alone; empty text clears
    // the month.
    const Case cases[] = {{"2024年6月", ym(2024, 6)}, {"2024/7/19", ym(2024, 7)}, {"どこか", ym(2024, 7)}, {"", QVariant()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        s.Edit();
        pg.SetText(QString::fromUtf8(c.text));
        s.Post();
        EXPECT_TRUE(zk::ds::SameValue(pg.Value(), c.month));
    }
    s.Edit();
    kind.SetText(QStringLiteral("手入力"));
    EXPECT_EQ(kind.AsInteger(), int(pkManual));
    // Unlike an unreadable month, an unknown kind name clears the field instead of keeping the
    // kind set just before.
    kind.SetText(QStringLiteral("なにか"));
    EXPECT_TRUE(kind.IsNull());
    s.Cancel();
}

TEST_F(CreditDatModTest, TheMonthsOfTheQuestion)
{
    // Gives the months newest first with January added again, so months(3) is March, February,
    // January, January. PayMonthLines has to sort them and drop the repeat to reach three lines.
    const auto months = [](int n) {
        std::vector<QDate> v;
        for (int i = n - 1; i >= 0; --i) v.push_back(ym(2024, 1).addMonths(i));
        v.push_back(ym(2024, 1));  // twice: listed once
        return v;
    };
    EXPECT_EQ(TCreditDatMod::PayMonthLines(months(3)).join(u','), QStringLiteral("2024年1月,2024年2月,2024年3月"));
    EXPECT_EQ(TCreditDatMod::PayMonthLines(months(10)).size(), 10);
    EXPECT_EQ(TCreditDatMod::PayMonthLines(months(10)).last(), QStringLiteral("2024年10月"));
    // Ten months are still listed in full. With twelve, the first nine, a dashed line and the last
    // month remain, which makes eleven lines; October and November are left out.
    const QStringList twelve = TCreditDatMod::PayMonthLines(months(12));
    EXPECT_EQ(twelve.size(), 11);
    EXPECT_EQ(twelve[8], QStringLiteral("2024年9月"));
    EXPECT_EQ(twelve[9], QStringLiteral("  -------  "));
    EXPECT_EQ(twelve[10], QStringLiteral("2024年12月"));
}

TEST_F(CreditDatModTest, GeneratedRowsGetTheirNumbersAndTheirVoucherIsStamped)
{
    Load(2024, 3);
    SetMonth(mod->SiyouClt, 4, "PAYGETUDO", ym(2024, 4));  // unchanged month: the bill line is still written
    At(mod->SiyouClt, 4);
    mod->SiyouClt.Edit();
    mod->SiyouClt.FieldByName(QStringLiteral("BIKOU")).SetValue(QStringLiteral("請求分"));
    mod->SiyouClt.Post();
    // The engine gets the clones, which have cursors of their own and no filter, so its passes see
    // rows of every kind and don't move the datasets being edited.
    engine->SetSiyouClt(&mod->SiyouCltClone);
    engine->SetHensaiClt(&mod->HensaiCltClone);
    engine->SetFurikomiClt(&mod->FurikomiCltClone);
    engine->DoSyukei(true, gmThisOnly);
    engine->MakeNextMonth(true);
    // The one change is the generated next-month repayment, not yet written to the book.
    ASSERT_EQ(mod->HensaiClt.ChangeCount(), 1) << prompt.asked.join(u'|').toStdString();
    ASSERT_TRUE(mod->DoSave(true, {})) << prompt.asked.join(u'|').toStdString();
    EXPECT_TRUE(prompt.asked.isEmpty()) << "only the current month is touched: no question";
    TClientDataSet rows;
    rows.CloneCursor(mod->HensaiClt, true);
    // Generated rows carry temporary keys counting down from -1 until the save, so a key above
    // zero shows that the dataset itself received the real number.
    for (rows.First(); !rows.Eof(); rows.Next()) EXPECT_GT(rows.FieldByName(QStringLiteral("DATANO")).AsInteger(), 0);
    EXPECT_EQ(count(QStringLiteral("KARICODE = 126 AND STYLE = 9 AND PAYKIND = 2 AND CREDITGETUDO = '2024-04-01' AND "
                                   "DATANO >= 1000")),
              1);
    EXPECT_EQ(value(QStringLiteral("SELECT UPDATEUSER FROM SIWAKE_HEADER WHERE DATANO = 900")), QVariant("tester"));
    EXPECT_EQ(value(QStringLiteral("SELECT BIKOU FROM SIWAKE WHERE DATANO = 4")), QVariant(QStringLiteral("請求分")));
    EXPECT_FALSE(mod->IsModified());
}

// April is the payment month of the shown March, so giving row 3 that month touches no other one
// and DoSave has nothing to ask.
TEST_F(CreditDatModTest, OnlyTheCurrentMonthRunsNoProcedure)
{
    Load(2024, 3);
    SetKind(mod->SiyouClt, 3, 2);
    SetMonth(mod->SiyouClt, 3, "PAYGETUDO", ym(2024, 4));
    ASSERT_TRUE(mod->DoSave(true, {}));
    EXPECT_TRUE(prompt.asked.isEmpty());
    // The sample has an automatic line only for March (row 20), so a dash for April proves that
    // none was created.
    EXPECT_EQ(autoLine(ym(2024, 4)), QStringLiteral("-")) << "the procedure did not run";
    EXPECT_EQ(value(QStringLiteral("SELECT PAYKIND FROM SIWAKE WHERE DATANO = 3")).toInt(), 2);
}

// Purchases 1 and 2 leave April for May and June. The question names only the two new months, but
// April gets its line as well, without the rows that left it.
TEST_F(CreditDatModTest, OtherMonthsAnsweredYesGetTheirAutomaticLines)
{
    Load(2024, 3);
    SetMonth(mod->SiyouClt, 1, "PAYGETUDO", ym(2024, 5));
    SetMonth(mod->SiyouClt, 2, "PAYGETUDO", ym(2024, 6));
    prompt.answers = {MsgButton::Yes};
    ASSERT_TRUE(mod->DoSave(true, {}));
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_EQ(prompt.asked[0], QStringLiteral("下記の返済月について翌月払いデータを生成し直しますか？\r\n注意；返済月が"
                                              "未定のデータは集計に含まれません。\r\n2024年5月\r\n2024年6月"));
    // Row 4 with 4000 and row 5 with 800.
    EXPECT_EQ(autoLine(ym(2024, 4)), QStringLiteral("4800"));  // rows 4 and 5
    // Row 1 with 3000 and row 9 with 700.
    EXPECT_EQ(autoLine(ym(2024, 5)), QStringLiteral("3700"));  // rows 1 and 9
    EXPECT_EQ(autoLine(ym(2024, 6)), QStringLiteral("2000"));
}

// With thisMonthOk false DoSave first asks about the current month's rest. No goes on to the
// question about other months, while Cancel at either one must stop before anything is written.
TEST_F(CreditDatModTest, CancelAtEachQuestionSavesNothing)
{
    struct Case {
        const char* name;
        TPayMethod method;
        bool thisMonthOk;
        QList<MsgButton> answers;
        int questions;
    };
    const Case cases[] = {
        {"the current month's rest", pmNextMonth, false, {MsgButton::Cancel}, 1},
        {"the instalment rest", pmBunkatu, false, {MsgButton::Cancel}, 1},
        {"the other months", pmNextMonth, true, {MsgButton::Cancel}, 1},
        {"the other months after No to the rest", pmNextMonth, false, {MsgButton::No, MsgButton::Cancel}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A cancelled save keeps its edits, so each case starts from a fresh module. The prompt
        // belongs to the fixture and is cleared separately.
        NewModule();
        Load(2024, 3, c.method);
        prompt.asked.clear();
        if (c.method == pmBunkatu) SetKind(mod->SiyouClt, 7, 5);
        else SetMonth(mod->SiyouClt, 1, "PAYGETUDO", ym(2024, 5));
        prompt.answers = c.answers;
        EXPECT_FALSE(mod->DoSave(c.thisMonthOk, {}));
        EXPECT_EQ(prompt.asked.size(), c.questions) << prompt.asked.join(u'|').toStdString();
        EXPECT_TRUE(mod->IsModified());
        // Rows 1 and 7 are both read in each case, so whichever one was edited is seen to be
        // unchanged in the book.
        EXPECT_EQ(value(QStringLiteral("SELECT PAYGETUDO FROM SIWAKE WHERE DATANO = 1")).toDate(), ym(2024, 4));
        EXPECT_TRUE(value(QStringLiteral("SELECT PAYKIND FROM SIWAKE WHERE DATANO = 7")).isNull());
        EXPECT_EQ(count(QStringLiteral("DATANO >= 1000")), 0);
    }
}

// Edits three rows and lets a change from outside hit only row 22, so the other two show whether
// the whole save is undone and not just the row in conflict.
TEST_F(CreditDatModTest, AConflictRollsBackIsShownAndKeepsTheEdits)
{
    Load(2024, 3);
    SetKind(mod->SiyouClt, 3, 2);
    SetMonth(mod->SiyouClt, 3, "PAYGETUDO", ym(2024, 5));
    SetKind(mod->HensaiClt, 24, 0);
    SetMonth(mod->HensaiClt, 24, "CREDITGETUDO", ym(2024, 5));
    At(mod->HensaiClt, 22);
    mod->HensaiClt.Edit();
    mod->HensaiClt.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(Currency::fromInt(3500));
    mod->HensaiClt.Post();
    // Made after the load, so the UPDATETIME in the book no longer matches the one the dataset
    // read.
    sql(QStringLiteral("UPDATE SIWAKE SET BIKOU = 'other', UPDATETIME = '2024-06-01 00:00:00' WHERE DATANO = 22"));
    prompt.answers = {MsgButton::Yes};
    EXPECT_FALSE(mod->DoSave(true, {}));
    ASSERT_EQ(prompt.asked.size(), 2);
    EXPECT_EQ(prompt.asked[1], UpdateConflictMessage());
    EXPECT_TRUE(mod->HasUpdateError());
    // Changes are counted by row: kind and month of row 3 are one, while rows 24 and 22 make two
    // in the repayments.
    EXPECT_EQ(mod->SiyouClt.ChangeCount(), 1);
    EXPECT_EQ(mod->HensaiClt.ChangeCount(), 2);
    EXPECT_EQ(value(QStringLiteral("SELECT PAYKIND FROM SIWAKE WHERE DATANO = 3")), QVariant()) << "rolled back";
    EXPECT_EQ(value(QStringLiteral("SELECT PAYKIND FROM SIWAKE WHERE DATANO = 24")).toInt(), 5);
    EXPECT_EQ(autoLine(ym(2024, 5)), QStringLiteral("-"));
    // The failure stands: nothing is asked or written, and the caller hears it.
    prompt.asked.clear();
    // HasUpdateError still stands from the first try, so this call has to return false before
    // reaching the question or the book, and the edits remain until a load.
    EXPECT_FALSE(mod->DoSave(true, {}));
    EXPECT_TRUE(prompt.asked.isEmpty());
    EXPECT_TRUE(mod->IsModified());
    Load(2024, 3);
    EXPECT_FALSE(mod->HasUpdateError()) << "a load clears it";
}

}  // namespace
}  // namespace zk::cardtest
