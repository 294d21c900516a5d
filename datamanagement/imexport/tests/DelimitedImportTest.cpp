// Delimited text from another program: reading with the mapping's options,
// the row checks, the conversion into journal lines, and the save.
#include "ImExportFixture.h"

#include "ImportText.h"

#include <functional>

using namespace zk::imexport;

namespace {

// Runs an import without its window. read() does the reading half and hands back the core, on
// which a test goes on with ConvertImportRows and SaveImport; messages() and lines() turn the
// outcome into string lists that one comparison can check.
class DelimitedImportTest : public ImExportFixture {
protected:
    // Reads UTF-8 `text` with the mapping `cols` (field -> column).
    std::unique_ptr<TImportCore> read(const QString& text, const QHash<QString, int>& cols,
                                      std::function<void(TDelimitedOptions&)> more = {}, bool* ok = nullptr)
    {
        const QString f = folder.file(QStringLiteral("in.csv"));
        // The byte-order mark makes DecodeImportBytes take the text as UTF-8; without it the bytes
        // would be read as CP932.
        writeFile(f, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
        auto core = std::make_unique<TImportCore>(dm, &dialogs);
        core->SetImportFileName(f);
        // False is the expected answer for such a file; its rows are read by ReadDelimitedRows
        // once the mapping is set.
        EXPECT_FALSE(core->ReadFile());
        core->SetupDelimitedImport();
        TDelimitedOptions& o = core->DelimitedOptions();
        o.columns = cols;
        int n = 0;
        // The highest column mapped decides how many fields a row must have: columns 0 to 3 give
        // 4.
        for (int c : cols) n = std::max(n, c + 1);
        o.needFieldCount = n;
        // Runs after the defaults above, so a test can override each of them.
        if (more) more(o);
        const bool r = core->ReadDelimitedRows();
        // A caller that passes no `ok` is not told of a failed read and has to notice it by the
        // rows or messages.
        if (ok) *ok = r;
        return core;
    }
    static QStringList messages(TImportCore& core)
    {
        QStringList m;
        for (const TImportMessage& e : core.ImportErrorInfo()) m << e.text;
        return m;
    }
    // The lines of InterClt as "debit/credit amount ok", debit and credit by to-name.
    static QStringList lines(TImportCore& core)
    {
        QStringList out;
        // The walk moves the table's current row and leaves it past the end, so a test that reads
        // InterClt afterwards starts again with First().
        TImportTable& d = core.InterClt;
        for (d.First(); !d.Eof(); d.Next()) {
            THimokuConvert& h = core.HimokuConvertList();
            const TImportField& g = d.FieldByName("KINGAKU");
            // A failed line ends in " x" and a NULL amount shows as "-": "食費/ - x" is a failed
            // line with a debit, no credit and no amount.
            out << QStringLiteral("%1/%2 %3%4")
                       .arg(h.GetToName(d.FieldByName("KARICODE").AsInteger()),
                            h.GetToName(d.FieldByName("KASICODE").AsInteger()),
                            g.IsNull() ? QStringLiteral("-") : g.AsCurrency().toString(),
                            d.FieldByName("Sucsses").AsBoolean() ? QString() : QStringLiteral(" x"));
        }
        return out;
    }
};

// One category column; the other side of each line comes from the account given to SetAiteName.
const QHash<QString, int> kSingle{{"RECDATE", 0}, {"HimokuCode", 1}, {"KINGAKU", 2}, {"BIKOU", 3}};
// Both sides with an amount column each, and the voucher number that ties rows together.
const QHash<QString, int> kDebitCredit{{"RECDATE", 0}, {"RECEIPTNO", 1}, {"KARICODE", 2},
                                       {"KariGaku", 3}, {"KASICODE", 4}, {"KasiGaku", 5}};

// Three dialects of the same row: date and category must come out alike, so only the memo and the
// amount are stated per case.
TEST_F(DelimitedImportTest, SeparatorsQuotesFieldNamesAndAmountChoices)
{
    struct Case {
        const char* name;
        QString text;
        std::function<void(TDelimitedOptions&)> opts;
        QString bikou;
        QString amount;
    };
    const std::vector<Case> cases{
        {"comma with names line and yen thousands", "日付,費目,金額,メモ\n2024/04/05,食費,\"\\2,500\",\"a b\"\n",
         [](TDelimitedOptions& o) {
             // The names line must not become a row, which the record count of 1 checks below. The
             // amount is quoted because its thousands separator is also the delimiter; "\2,500"
             // then reads as 2500.
             o.fieldNameLine = true;
             o.thousandSep = u',';
             o.currencyStr = "\\";
         },
         "a b", "2500"},
        {"tab, no quote keeps blanks", "2024/04/05\t食費\t300\tx  y\n",
         [](TDelimitedOptions& o) {
             o.delimiter = u'\t';
             // A null character turns quoting off.
             o.quote = QChar();
         },
         "x  y", "300"},
        {"semicolon and mm/dd/yyyy", "04/05/2024;食費;$12.5;\"say \"\"hi\"\"\"\n",
         [](TDelimitedOptions& o) {
             o.delimiter = u';';
             // With the month first, 04/05/2024 is 5 April; read the other way round it would fail
             // the shared date check.
             o.dateFormat = "mm/dd/yyyy";
             o.currencyStr = "$";
         },
         "say \"hi\"", "12.5"},
    };
    for (const Case& c : cases) {
        // Names the case in a failure message, as all cases share the same checks.
        SCOPED_TRACE(c.name);
        bool ok = false;
        auto core = read(c.text, kSingle, c.opts, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(messages(*core), QStringList());
        TImportTable& d = core->ImportClt;
        ASSERT_EQ(d.RecordCount(), 1);
        d.First();
        EXPECT_EQ(d.FieldByName("RECDATE").AsDate(), QDate(2024, 4, 5));
        EXPECT_EQ(d.FieldByName("BIKOU").AsString(), c.bikou);
        EXPECT_EQ(d.FieldByName("KINGAKU").AsCurrency().toString(), c.amount);
        EXPECT_EQ(core->HimokuConvertList().GetToName(d.FieldByName("HimokuCode").AsInteger()), "食費");
    }
}

// Of eight rows only the first is good. The unquoted 2,500 in the second splits into two fields,
// which makes five where four are needed.
TEST_F(DelimitedImportTest, BadRowsFailWithTheirLineAndTheRestReads)
{
    auto core = read(QStringLiteral("2024/04/05,食費,100,a\n"
                                    "2024/04/05,食費,2,500,a\n"             // a field too many
                                    "2024/04/05,食費,1.2.3,a\n"             // two decimal points
                                    "2024/04/05,食費,99999999999999999,a\n" // beyond the money type
                                    "2024/13/05,食費,100,a\n"
                                    ",食費,100,a\n"
                                    "2024/04/05,,100,a\n"
                                    "2024/04/05,食費,\x01\x02,a\n"),
                     kSingle);
    EXPECT_EQ(messages(*core).join(u'|').toStdString(),
              (QStringList{"2行目　エラー！！ 項目数が違います。",
                           "3行目　エラー！！ 不正なデータ：2024/04/05,食費,1.2.3,a",
                           "4行目　エラー！！ 不正なデータ：2024/04/05,食費,99999999999999999,a",
                           "5行目　エラー！！ 不正なデータ：2024/13/05,食費,100,a",
                           "8行目　エラー！！ 不正なデータ：2024/04/05,食費,\x01\x02,a",
                           "6行目　エラー！！ 日付が空欄です。", "7行目　エラー！！ 費目が空欄です。"})
                  .join(u'|')
                  .toStdString());
    EXPECT_TRUE(core->FatelError());
    // Counts rows, and each bad row counts once.
    EXPECT_EQ(core->FailedCount(), 7);
}

// Both sides are mapped with one common amount. A row with both sides blank gets a single message
// for the two, not one for each, and the sound fifth row gets none.
TEST_F(DelimitedImportTest, DebitCreditChecksInOrder)
{
    const QHash<QString, int> cols{{"RECDATE", 0}, {"KARICODE", 1}, {"KASICODE", 2}, {"KINGAKU", 3}};
    auto core = read(QStringLiteral("2024/04/05,,,1\n2024/04/05,,現金,1\n2024/04/05,食費,,1\n"
                                    "2024/04/05,現金,現金,1\n2024/04/05,食費,現金,1\n"),
                     cols);
    EXPECT_EQ(messages(*core), (QStringList{"1行目　エラー！！ 借方費目、貸方費目とも空欄です。",
                                            "2行目　エラー！！ 借方費目が空欄です。",
                                            "3行目　エラー！！ 貸方費目が空欄です。",
                                            "4行目　エラー！！ 借方費目と貸方費目が同じです。"}));
}

TEST_F(DelimitedImportTest, CounterAccountPutsEachCategoryOnItsSide)
{
    bool ok = false;
    // An account in the category column is asked for its purpose: out of it, into it.
    dialogs.himoku.push_back(THimokuAnswer{"普通預金", ssKouza, kkNon, 55});
    // The answers are used in the order the names are asked for, which is their order in the file:
    // 普通預金 in row 3, then 現金 in row 4.
    dialogs.himoku.push_back(THimokuAnswer{"現金", ssKouza, kkKari, 53});
    auto core = read(QStringLiteral("2024/04/05,食費,100,a\n2024/04/06,賃金,2000,b\n2024/04/07,普通預金,300,c\n"
                                    "2024/04/08,現金,5,d\n"),
                     kSingle, {}, &ok);
    ASSERT_TRUE(ok) << dialogs.askedHimoku.join(u',').toStdString();
    // Must be set before the conversion, as the rows name only one side.
    core->SetAiteName("現金");
    ASSERT_TRUE(core->ConvertImportRows());
    // An expense goes to the debit side and 現金 to the credit side; for the income 賃金 it is the
    // reverse. The last row has 現金 as its category and as its counter account, so both sides are
    // equal and the line fails.
    EXPECT_EQ(lines(*core), (QStringList{"食費/現金 100", "現金/賃金 2000", "現金/普通預金 300", "現金/現金 5 x"}));
    EXPECT_EQ(messages(*core), QStringList{"4行目　エラー！！ 借方費目と貸方費目が同じです。"});
    TImportTable& d = core->InterClt;
    QList<int> origins, styles;
    for (d.First(); !d.Eof(); d.Next()) origins << d.FieldByName("ORIGIN").AsInteger();
    // The origin follows the kind of category: expense, income, then account for both transfers.
    // The failed line has one too.
    EXPECT_EQ(origins, (QList<int>{ogDeru, ogIri, ogKouza, ogKouza}));
}

TEST_F(DelimitedImportTest, VouchersAreBalancedSplitAndNumbered)
{
    auto core = read(QStringLiteral(
                         // one debit, two credits: two lines
                         "2024/04/05,1,食費,1000,現金,600\n"
                         "2024/04/05,1,,,普通預金,400\n"
                         // two debits, two credits: through the sundry account
                         "2024/04/06,2,食費,300,現金,200\n"
                         "2024/04/06,2,食費,100,普通預金,200\n"
                         // same number, balanced after its first row: two vouchers
                         "2024/04/07,3,食費,50,現金,50\n"
                         "2024/04/07,3,食費,70,現金,70\n"
                         // the last voucher does not balance
                         "2024/04/08,4,食費,10,現金,9\n"),
                     kDebitCredit);
    ASSERT_TRUE(core->ConvertImportRows());
    // In voucher 1 the single debit of 1000 is divided to match its credits, 600 and 400. Voucher
    // 2 has 300 + 100 against 200 + 200 and no single side to divide, so each of its four amounts
    // gets a line of its own against 諸口. Voucher 4 has 10 against 9 and fails.
    EXPECT_EQ(lines(*core), (QStringList{"食費/現金 600", "食費/普通預金 400", "食費/諸口 300", "食費/諸口 100",
                                         "諸口/現金 200", "諸口/普通預金 200", "食費/現金 50", "食費/現金 70",
                                         "食費/現金 10 x"}));
    // An unbalanced voucher is named by its number, as the fault lies in no single row.
    EXPECT_TRUE(messages(*core).contains(" 伝票番号 ＝ 4　エラー！！　貸借が一致しない伝票があります。"));
    EXPECT_EQ(messages(*core).count("3行目　諸口に分解しました。"), 1);
    TImportTable& d = core->InterClt;
    QList<int> gyono, styles;
    for (d.First(); !d.Eof(); d.Next()) {
        gyono << d.FieldByName("GYONO").AsInteger();
        styles << d.FieldByName("STYLE").AsInteger();
    }
    // Line numbers start again with a new voucher number. The two vouchers numbered 3 share one
    // count, so their lines are 1 and 2.
    EXPECT_EQ(gyono, (QList<int>{1, 2, 1, 2, 3, 4, 1, 2, 1}));
    EXPECT_EQ(styles, QList<int>(9, dsFree));
}

// The debit of 1000 stands alone in the first row and its credits, 600 and 400, follow in rows
// without a debit.
TEST_F(DelimitedImportTest, ARowWithAnEmptyOtherSideNeverBecomesALine)
{
    auto core = read(QStringLiteral("2024/04/05,1,食費,1000,,\n2024/04/05,1,,,現金,600\n2024/04/05,1,,,普通預金,400\n"),
                     kDebitCredit);
    ASSERT_TRUE(core->ConvertImportRows());
    // The amount is used up by the two credits, which take 食費 as their debit. The first row itself
    // stays as a failed line with a NULL amount, so the 1000 is not booked twice.
    EXPECT_EQ(lines(*core), (QStringList{"食費/ - x", "食費/現金 600", "食費/普通預金 400"}));
    EXPECT_TRUE(messages(*core).contains("1行目　エラー！！ 貸方費目が空欄です。"));
}

// Two rows that differ only in the item: the one named like a key word becomes 対象外, the other
// keeps 内税.
TEST_F(DelimitedImportTest, TaxKeyWordMakesAnItemExempt)
{
    QHash<QString, int> cols = kSingle;
    // A fifth column, so read() asks for five fields per row.
    cols.insert("HINMEICODE", 4);
    auto core = read(QStringLiteral("2024/04/05,食費,100,a,消費税\n2024/04/05,食費,100,a,米\n"), cols);
    core->SetAiteName("現金");
    core->ZeiKeyWords() << "" << "消費税";
    ASSERT_TRUE(core->ConvertImportRows());
    TImportTable& d = core->InterClt;
    QStringList zei;
    for (d.First(); !d.Eof(); d.Next())
        zei << core->ZeiConvertList().GetToName(d.FieldByName("ZEIATUKAI").AsInteger());
    EXPECT_EQ(zei, (QStringList{"対象外", "内税"}));
}

TEST_F(DelimitedImportTest, SavedLinesReachTheBookAndFailedOnesDoNot)
{
    const int before = count("SELECT COUNT(*) FROM SIWAKE");
    auto core = read(QStringLiteral("2024/04/05,7,食費,1000,現金,600\n2024/04/05,7,,,普通預金,400\n"
                                    "2024/04/08,8,食費,10,現金,9\n"),
                     kDebitCredit);
    ASSERT_TRUE(core->ConvertImportRows());
    // Answers the question whether the failed row may be skipped: voucher 8 has 10 against 9.
    prompt.answers.push_back(zk::MsgButton::OK);
    ASSERT_TRUE(core->SaveImport());
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE") - before, 2);
    // The number is looked up in the book instead of being expected to be the file's 7.
    const int voucher = count("SELECT MAX(RECEIPTNO) FROM SIWAKE WHERE RECKIND = 201");
    EXPECT_GT(voucher, 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE WHERE RECEIPTNO = :R AND STYLE = 7", {{"R", voucher}}), 2);
    // A voucher's header carries in DATANO the number its lines carry in RECEIPTNO; one header
    // serves both lines.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE_HEADER WHERE DATANO = :R AND RECDATE = '2024-04-05'", {{"R", voucher}}),
              1);
    // A code of 0 would mean that a line with an empty side was written.
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE WHERE KARICODE = 0 OR KASICODE = 0"), 0);
}

}  // namespace

namespace {

// No answer is queued for the unknown category, so its dialog counts as cancelled. The first row
// needs no question, yet it is dropped as well: the read is all or nothing.
TEST_F(DelimitedImportTest, ACancelledNameDialogReadsNothingAndSavesNothing)
{
    const int before = count("SELECT COUNT(*) FROM SIWAKE");
    // Starts as true, so the check below proves that the read itself answered false.
    bool ok = true;
    auto core = read(QStringLiteral("2024/04/05,食費,100,a\n2024/04/05,見知らぬ費目,100,b\n"), kSingle, {}, &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(dialogs.askedHimoku, QStringList{"見知らぬ費目"});
    EXPECT_EQ(core->ImportClt.RecordCount(), 0);
    EXPECT_FALSE(core->SaveImport());
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE"), before);
}

}  // namespace

namespace {

// One quote inside an unquoted value, and a line whose quote never closes:
// only that line fails, named by its number, and every other row is saved.
TEST_F(DelimitedImportTest, AStrayQuoteCostsNoRowAndABrokenLineFailsAlone)
{
    const int before = count("SELECT COUNT(*) FROM SIWAKE");
    auto core = read(QStringLiteral("2024/01/05,食費,1200,12\"ピザ\n"
                                    "2024/01/06,食費,800,昼\n"
                                    "2024/01/07,食費,500,\"夜\n"
                                    "2024/01/08,食費,300,朝\n"
                                    "2024/01/09,食費,200,\"おやつ\"\n"),
                     kSingle);
    EXPECT_EQ(messages(*core), QStringList{"3行目　エラー！！ 不正なデータ：2024/01/07,食費,500,\"夜"});
    core->SetAiteName("現金");
    ASSERT_TRUE(core->ConvertImportRows());
    prompt.answers.push_back(zk::MsgButton::OK);
    ASSERT_TRUE(core->SaveImport());
    EXPECT_EQ(prompt.asked.value(0), QStringLiteral("1行　読み飛ばします。\rよろしいですか？"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE") - before, 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE WHERE BIKOU = '12\"ピザ'"), 1);
}

// GYONO is a Smallint field in the journal table, whose highest value is 32767. 40000 is stored as
// 0 without a message and its row is kept, while 5 passes unchanged.
TEST_F(DelimitedImportTest, LineNumbersBeyondSixteenBitsBecomeZero)
{
    QHash<QString, int> cols = kSingle;
    cols.insert("GYONO", 4);
    auto core = read(QStringLiteral("2024/04/05,食費,100,大,40000\n2024/04/05,食費,100,小,5\n"), cols);
    EXPECT_EQ(messages(*core), QStringList());
    core->SetAiteName("現金");
    ASSERT_TRUE(core->ConvertImportRows());
    ASSERT_TRUE(core->SaveImport());
    EXPECT_EQ(count("SELECT GYONO FROM SIWAKE WHERE BIKOU = '大'"), 0);
    EXPECT_EQ(count("SELECT GYONO FROM SIWAKE WHERE BIKOU = '小'"), 5);
}

// Every row refused at conversion: the category made for them in the
// category question is not written either.
TEST_F(DelimitedImportTest, AnImportThatWritesNoLineLeavesTheBookAsItWas)
{
    const QHash<QString, int> cols{{"RECDATE", 0}, {"KARICODE", 1}, {"KASICODE", 2}, {"KINGAKU", 3}};
    // The category is made while reading, before the conversion refuses the rows, so at the save
    // it is waiting to be written with no line using it.
    dialogs.himoku.push_back(THimokuAnswer{"新しい費目", ssDeru, kkNon, 2});
    const int lines = count("SELECT COUNT(*) FROM SIWAKE"), categories = count("SELECT COUNT(*) FROM HIMOKU");
    auto core = read(QStringLiteral("2024/04/05,新しい費目,食費,100\n2024/04/06,新しい費目,食費,200\n"), cols);
    ASSERT_TRUE(core->ConvertImportRows());
    prompt.answers.push_back(zk::MsgButton::OK);
    // Succeeds although no line is left: skipping all the rows was agreed to, and the closing
    // message then reports 0 lines.
    ASSERT_TRUE(core->SaveImport());
    EXPECT_EQ(prompt.asked.value(1), QStringLiteral("0 行のデータをインポートしました。"));
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE"), lines);
    EXPECT_EQ(count("SELECT COUNT(*) FROM HIMOKU"), categories);
    EXPECT_EQ(count("SELECT COUNT(*) FROM HIMOKU WHERE NAME = '新しい費目'"), 0);
}

// A progress that stops the work at its n-th step.
class CancelAt : public IImportProgress {
public:
    explicit CancelAt(int n) : m_n(n) {}
    void Start(const QString& message, int) override { m_message = message; }
    // Only steps made under the saving message count, so the progress of other work does not use
    // up n. Once set, the cancel stays set: later steps cannot take it back.
    void SetPosNo(int) override { m_canceled = m_canceled || (m_message == "データ保存中" && ++m_steps >= m_n); }
    bool Canceled() const override { return m_canceled; }
    int m_n, m_steps = 0;
    QString m_message;
    bool m_canceled = false;
};

// Cancelled after the first line and after the last one was written (the
// new category and item already in the transaction): nothing reaches the
// book, and the rows can be saved again.
TEST_F(DelimitedImportTest, ACancelledSaveWritesNothing)
{
    QHash<QString, int> cols = kSingle;
    cols.insert("HINMEICODE", 4);
    // One answer is enough for the twenty rows, as they all name the same category.
    dialogs.himoku.push_back(THimokuAnswer{"新しい費目", ssDeru, kkNon, 2});
    const int lines = count("SELECT COUNT(*) FROM SIWAKE"), categories = count("SELECT COUNT(*) FROM HIMOKU"),
              items = count("SELECT COUNT(*) FROM HINMEI");
    QString text;
    for (int i = 0; i < 20; ++i) text += QStringLiteral("2024/04/05,新しい費目,100,%1,新しい品\n").arg(i);
    auto core = read(text, cols);
    core->SetAiteName("現金");
    ASSERT_TRUE(core->ConvertImportRows());
    // Step 1 stops the save near its start, step 20 at the last of the twenty rows.
    for (int at : {1, 20}) {
        SCOPED_TRACE(at);
        CancelAt cancel(at);
        core->SetProgress(&cancel);
        // Cleared on each turn, so that the list compared below holds this turn's message alone.
        prompt.asked.clear();
        EXPECT_FALSE(core->SaveImport());
        EXPECT_EQ(prompt.asked, QStringList{"インポートがキャンセルされました。"});
        EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE"), lines);
        EXPECT_EQ(count("SELECT COUNT(*) FROM HIMOKU"), categories);
        EXPECT_EQ(count("SELECT COUNT(*) FROM HINMEI"), items);
    }
    // `cancel` ended with the loop, so the core must let go of its pointer before it saves again.
    core->SetProgress(nullptr);
    // The same core saves without reading or converting again, which shows that the cancelled
    // attempts left its rows usable.
    ASSERT_TRUE(core->SaveImport());
    EXPECT_EQ(count("SELECT COUNT(*) FROM SIWAKE") - lines, 20);
    // Exactly one: neither the twenty rows nor the two undone attempts left a second copy of the
    // category.
    EXPECT_EQ(count("SELECT COUNT(*) FROM HIMOKU WHERE NAME = '新しい費目'"), 1);
}

}  // namespace
