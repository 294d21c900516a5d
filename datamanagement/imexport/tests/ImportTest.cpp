// The import of the own export format: reading, checking and saving, the
// round trip through a second book, and a save the book refuses.
#include "ImExportFixture.h"
#include "OwnFile.h"

#include "CommonState.h"
#include "Cp932.h"
#include "ImportText.h"

#include <algorithm>

using namespace zk::imexport;

namespace {

// Feeds small files to the import core and checks its messages, its prompts and the rows it leaves
// in the book. The read helper writes the text as a CP932 file and runs ReadFile; the core it
// returns holds the rows in ImportClt and the messages in ImportErrorInfo until SaveImport writes
// to the book. Answers to the category dialog are scripted in the fixture and must be set before
// the read, since that is when the dialog is asked. This helper builds such an answer, a new
// expense category of class 2.
THimokuAnswer newExpense(const QString& name) { return {name, ssDeru, kkNon, 2}; }

class ImportTest : public ImExportFixture {
protected:
    // Reads `text` (CP932) as an own-format file into a new import.
    std::unique_ptr<TImportCore> read(const QString& text, bool* ok = nullptr, const QString& name = "in.zxp")
    {
        const QString f = folder.file(name);
        writeFile(f, zk::Cp932::encode(text));
        // The core works with the fixture's dialogs, so it must not outlive the test.
        auto core = std::make_unique<TImportCore>(dm, &dialogs);
        core->SetImportFileName(f);
        const bool read = core->ReadFile();
        // Tests that don't need the result may pass no pointer; the core is returned after a
        // failed read as well.
        if (ok) *ok = read;
        return core;
    }
    // Gives the texts in the order reported, so a test can compare the whole list and an extra
    // message fails it.
    QStringList messages(TImportCore& core)
    {
        QStringList m;
        for (const TImportMessage& e : core.ImportErrorInfo()) m << e.text;
        return m;
    }
};

TEST_F(ImportTest, ReadingErrorsNameTheirLineAndTheGoodRowsAreSaved)
{
    struct Case {
        const char* name;
        QString line;
        QString message;
    };
    const QString bad = QStringLiteral("エラー！！ 不正なデータ：");
    QStringList forty = OwnLine().split(u',');
    // Taking the last value off a valid line leaves it one field short.
    forty.removeLast();
    // An unreadable value is reported with the whole raw line after the fixed text, while a wrong
    // field count or wrong sides give the fixed text alone.
    const Case cases[] = {
        {"40 fields", forty.join(u','), QStringLiteral("エラー！！ 項目数が違います。")},
        {"unreadable number", OwnLine({{5, "12a"}}), bad + OwnLine({{5, "12a"}})},
        {"unreadable date", OwnLine({{1, "\"2024/13/45\""}}), bad + OwnLine({{1, "\"2024/13/45\""}})},
        {"tax value 7", OwnLine({{7, "7"}}), bad + OwnLine({{7, "7"}})},
        {"both sides expense", OwnLine({{4, "\"酒代\""}}),
         QStringLiteral("エラー！！ 支出費目からの出金、もしくは、収入費目への出金はできません。")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew in each case, because every case saves one line into the same book.
        const int before = count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
        bool ok = false;
        auto core = read(OwnFile({OwnLine({{12, "\"good\""}}), c.line}), &ok);
        ASSERT_TRUE(ok);
        // The read succeeds and yet the error flag is set: a bad row is marked to be skipped and
        // does not end the import.
        EXPECT_TRUE(core->FatelError());
        EXPECT_EQ(messages(*core), QStringList{QStringLiteral("3行目　") + c.message});
        EXPECT_EQ(core->FailedCount(), 1);
        // Skipping rows has to be confirmed, so an OK is laid ready. The list is cleared so that
        // the question is at index 0 and the result at index 1.
        prompt.answers = {zk::MsgButton::OK};
        prompt.asked.clear();
        ASSERT_TRUE(core->SaveImport());
        EXPECT_EQ(prompt.asked.value(0), QStringLiteral("1行　読み飛ばします。\rよろしいですか？"));
        EXPECT_EQ(prompt.asked.value(1), QStringLiteral("1 行のデータをインポートしました。"));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), before + 1);
    }
}

TEST_F(ImportTest, AWrongVersionAndAnEmptyFileEndTheImport)
{
    bool ok = true;
    // The header differs from the accepted ZumiExportStlye_4 only in its last digit, and the row
    // after it is valid, so the version alone ends the import.
    read(QStringLiteral("ZumiExportStlye_3\r\n") + OwnLine() + QStringLiteral("\r\n"), &ok);
    EXPECT_FALSE(ok);
    read(QString(), &ok);
    EXPECT_FALSE(ok);
    // Comparing the whole list also shows that neither read asked anything else.
    EXPECT_EQ(prompt.asked, (QStringList{QStringLiteral("エクスポートファイルのバージョンが違います。"),
                                         QStringLiteral("空のファイルです。")}));
}

TEST_F(ImportTest, CancellingTheCategoryDialogEndsTheImport)
{
    bool ok = true;
    // An answer without a value stands for a user who cancels the dialog.
    dialogs.himoku = {std::nullopt};
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
    // The category is not in the book, which is what makes the import ask.
    read(OwnFile({OwnLine({{3, "\"未知の費目\""}})}), &ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("インポートがキャンセルされました。")});
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), before);
}

TEST_F(ImportTest, SidesLockDateAndVouchers)
{
    // The lock date is state outside the fixture, so it is put back to no date after the save.
    CommonState().SetMainLockDate(QDate(2024, 4, 30));
    const int headers = count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE_HEADER"));
    bool ok = false;
    auto core = read(OwnFile({
                         // income on the debit side, an account on the credit side
                         OwnLine({{3, "\"賃金\""}, {4, "\"現金\""}, {5, "300"}, {12, "\"入替\""}}),
                         OwnLine({{1, "\"2024/04/30\""}, {12, "\"締め日\""}}),
                         OwnLine({{12, "\"伝票A\""}, {14, "77"}, {28, "77"}, {33, "2"}, {31, "\"スーパーやまびこ\""}}),
                         OwnLine({{12, "\"伝票B\""}, {14, "77"}, {28, "77"}, {33, "2"}, {31, "\"スーパーやまびこ\""}}),
                     }),
                     &ok);
    ASSERT_TRUE(ok);
    EXPECT_FALSE(core->FatelError());
    // Swapped sides are reported but are no error: the row is still saved and the error flag stays
    // off.
    EXPECT_EQ(messages(*core), QStringList{QStringLiteral("2行目　貸借を入れ替え、金額の±を反転しました。")});
    ASSERT_TRUE(core->SaveImport());
    CommonState().SetMainLockDate(QDate());

    // Finds a line by its note, so each note in this test has to be unique in the book.
    auto row = [&](const char* bikou, const char* col) {
        return value(QStringLiteral("SELECT %1 FROM SIWAKE WHERE BIKOU = :B").arg(QLatin1String(col)),
                     {{"B", QString::fromUtf8(bikou)}});
    };
    // The file had 賃金 on the debit side and 現金 on the credit side with 300. After the swap the
    // debit side is 100, the credit side 118, and the amount is -300, which means the same.
    EXPECT_EQ(row("入替", "KARICODE").toInt(), 100);
    EXPECT_EQ(row("入替", "KASICODE").toInt(), 118);
    EXPECT_EQ(row("入替", "KINGAKU").toDouble(), -300.0);
    // The lock date itself is included: a line dated 30 April is fixed when the lock is 30 April.
    EXPECT_TRUE(row("締め日", "FIXED").toBool());
    EXPECT_FALSE(row("入替", "FIXED").toBool());
    EXPECT_EQ(row("入替", "RECKIND").toInt(), 101);
    const int voucher = row("伝票A", "RECEIPTNO").toInt();
    EXPECT_GT(voucher, 0);
    // The 77 in the file only says which lines belong together; the book gives the voucher a
    // number of its own, and both lines get the same one.
    EXPECT_NE(voucher, 77);
    EXPECT_EQ(row("伝票B", "RECEIPTNO").toInt(), voucher);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE_HEADER")), headers + 1);
    // The helper returns the first column of the row, so 101 is the shop's code here and not a
    // number of rows.
    EXPECT_EQ(count(QStringLiteral("SELECT SHOPCODE FROM SIWAKE_HEADER WHERE DATANO = :D"), {{"D", voucher}}), 101);
}

TEST_F(ImportTest, NamesMatchLiveRowsOnly)
{
    // The category and the item are in the book only as deleted rows, and the import treats the
    // two differently.
    sql(QStringLiteral("UPDATE HIMOKU SET DELETED = TRUE WHERE CODE = 102"));
    sql(QStringLiteral("UPDATE HINMEI SET DELETED = TRUE WHERE CODE = 101"));
    dialogs.himoku = {newExpense(QStringLiteral("酒代"))};
    bool ok = false;
    auto core = read(OwnFile({OwnLine({{3, "\"酒代\""}, {9, "\"牛乳\""}, {12, "\"消えない\""}})}), &ok);
    ASSERT_TRUE(ok);
    // Only the category is asked about; the deleted item is dealt with without a question.
    EXPECT_EQ(dialogs.askedHimoku, QStringList{QStringLiteral("酒代")});
    ASSERT_TRUE(core->SaveImport());
    const QVariantMap b{{"B", QStringLiteral("消えない")}};
    // A code above 133 shows that the line points to a newly made category and not to the deleted
    // 102.
    EXPECT_GT(value(QStringLiteral("SELECT KARICODE FROM SIWAKE WHERE BIKOU = :B"), b).toInt(), 133);
    // The item of that name is live again rather than hidden under a deleted row.
    EXPECT_FALSE(value(QStringLiteral("SELECT H.DELETED FROM SIWAKE S JOIN HINMEI H ON H.CODE = S.HINMEICODE "
                                      "WHERE S.BIKOU = :B"),
                       b)
                     .toBool());
    // The deleted row of the same name is still there, so only live rows are counted.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM HIMOKU WHERE NAME = '酒代' AND NOT DELETED")), 1);
}

// Row-related numbers must not reach a 16-bit column: a file of more than
// 32,768 lines reads and saves whole, each line with its own tax handling.
TEST_F(ImportTest, AFileOfMoreThan32768LinesReadsWhole)
{
    constexpr int kLines = 32800;
    QStringList lines;
    lines.reserve(kLines);
    // The tax handling runs through 0, 1, 2 again and again, so a row number that wrapped around
    // would give lines the wrong value.
    for (int i = 0; i < kLines; ++i) lines << OwnLine({{7, QString::number(i % 3)}, {12, "\"大\""}});
    bool ok = false;
    auto core = read(OwnFile(lines), &ok);
    ASSERT_TRUE(ok);
    EXPECT_EQ(core->FailedCount(), 0);
    EXPECT_TRUE(messages(*core).isEmpty()) << messages(*core).value(0).toStdString();
    EXPECT_FALSE(core->FatelError());
    const int before = count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE"));
    ASSERT_TRUE(core->SaveImport());
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE")), before + kLines);
    // Checks how the lines divide: (32800 + 2 - 0) / 3 = 10934 for 0, and 10933 each for 1 and 2,
    // which adds up to 32800.
    for (int zei = 0; zei < 3; ++zei)
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE BIKOU = '大' AND ZEIATUKAI = :Z"),
                        {{"Z", zei}}),
                  (kLines + 2 - zei) / 3)
            << zei;
}

TEST_F(ImportTest, AQuotedLineBreakStaysInTheValue)
{
    bool ok = false;
    // Put together by hand so that the last line can end with an open quote and no line break.
    auto core = read(QStringLiteral("ZumiExportStlye_4\r\n") + OwnLine({{12, "\"一行目\r\n二行目\""}}) +
                         QStringLiteral("\r\n") + OwnLine({{12, "\"次\""}}) + QStringLiteral("\r\n") +
                         OwnLine({{12, "\"閉じない"}}),
                     &ok);
    ASSERT_TRUE(ok);
    QList<int> numbers;
    for (core->ImportClt.First(); !core->ImportClt.Eof(); core->ImportClt.Next())
        numbers << core->ImportClt.FieldByName(QStringLiteral("ImportNo")).AsInteger();
    EXPECT_EQ(numbers, (QList<int>{2, 4, 5}));
    EXPECT_EQ(messages(*core).size(), 1);
    // The opening quote of line 5 closes at a later value's quote on the
    // same line, so the line splits into too few fields: it fails alone.
    EXPECT_EQ(messages(*core).value(0), QStringLiteral("5行目　エラー！！ 項目数が違います。"));
    // The loop above left the table at its end, so it has to go back to the first row before a
    // value is read.
    core->ImportClt.First();
    EXPECT_EQ(core->ImportClt.FieldByName(QStringLiteral("BIKOU")).AsString(), QStringLiteral("一行目\r\n二行目"));
}

TEST_F(ImportTest, ARefusedSaveLeavesTheBookAsItWasAndASecondSaveWorks)
{
    sql(QStringLiteral("CREATE TABLE FAIL_SAVE (X INTEGER)"));
    sql(QStringLiteral("CREATE EXCEPTION E_FAIL_SAVE 'refused'"));
    // Works as a switch: inserting a line fails while FAIL_SAVE holds a row. The same import can
    // so be refused once and accepted later.
    sql(QStringLiteral("CREATE TRIGGER FAIL_SAVE_BI FOR SIWAKE ACTIVE BEFORE INSERT POSITION 5 AS BEGIN "
                       "IF (EXISTS (SELECT 1 FROM FAIL_SAVE)) THEN EXCEPTION E_FAIL_SAVE; END"));
    sql(QStringLiteral("INSERT INTO FAIL_SAVE VALUES (1)"));
    const QString tables = QStringLiteral(
        "SELECT (SELECT COUNT(*) FROM HIMOKU) || '/' || (SELECT COUNT(*) FROM HINMEI) || '/' || "
        "(SELECT COUNT(*) FROM SHOP) || '/' || (SELECT COUNT(*) FROM PERSON) || '/' || "
        "(SELECT COUNT(*) FROM SIWAKE) || '/' || (SELECT COUNT(*) FROM SIWAKE_HEADER) FROM RDB$DATABASE");
    // Six row counts joined into one text, taken before the read, so that a change to any of the
    // tables by the read or the failed save shows.
    const QString before = value(tables).toString();
    dialogs.himoku = {newExpense(QStringLiteral("新費目"))};
    bool ok = false;
    auto core = read(OwnFile({
                         OwnLine({{3, "\"新費目\""}, {9, "\"新品名\""}, {10, "\"新店\""}, {11, "\"新人\""}, {14, "5"}}),
                         OwnLine({{3, "\"新費目\""}, {9, "\"新品名\""}, {14, "5"}}),
                     }),
                     &ok);
    ASSERT_TRUE(ok);
    prompt.asked.clear();
    // The refusal hits the lines, so any new category, item, shop, person or voucher written
    // earlier in the save has to be undone with them.
    EXPECT_FALSE(core->SaveImport());
    ASSERT_EQ(prompt.asked.size(), 1);
    EXPECT_TRUE(prompt.asked[0].contains(QStringLiteral("refused"))) << prompt.asked[0].toStdString();
    EXPECT_EQ(value(tables).toString(), before);
    // The rows stay in memory after the failure, which lets the second save run without reading
    // the file again.
    EXPECT_EQ(core->ImportClt.RecordCount(), 2);

    sql(QStringLiteral("DELETE FROM FAIL_SAVE"));
    ASSERT_TRUE(core->SaveImport());
    // Exactly one row for each name shows that the first attempt left nothing behind that the
    // second one doubled.
    for (const char* q : {"SELECT COUNT(*) FROM HIMOKU WHERE NAME = '新費目'",
                          "SELECT COUNT(*) FROM HINMEI WHERE NAME = '新品名'",
                          "SELECT COUNT(*) FROM SHOP WHERE NAME = '新店'",
                          "SELECT COUNT(*) FROM PERSON WHERE NAME = '新人'"})
        EXPECT_EQ(count(QString::fromUtf8(q)), 1) << q;
    // Both lines had voucher 5 in the file and must share one new number; lines without a voucher
    // are left out by the condition.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(DISTINCT RECEIPTNO) FROM SIWAKE WHERE RECEIPTNO > 0")), 1);
    // The join finds a line only if its item code belongs to a real row, so a code kept from the
    // refused save would be noticed.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE S JOIN HINMEI H ON H.CODE = S.HINMEICODE "
                                   "WHERE H.NAME = '新品名'")),
              2);
}

// Export a book, import the file into a new book, export that book: the
// same lines but for the columns the import renews or leaves at defaults.
TEST_F(ImportTest, RoundTripThroughASecondBook)
{
    // This category and the item, shop and person below are missing from a new book, so the import
    // has to create them there.
    sql(QStringLiteral("INSERT INTO HIMOKU (CODE, NAME, NODETYPE, BUNRUI, OYACODE, VISIBLE, SYSTEM, DELETED, IDENTKEY, "
                       "UPDATEUSER, UPDATETIME) VALUES (140, '特別費', 60, 2, 2, TRUE, FALSE, FALSE, 1, 'u', "
                       "CURRENT_TIMESTAMP)"));
    sql(QStringLiteral("INSERT INTO HINMEI (CODE, NAME, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) VALUES "
                       "(900, '新品名', FALSE, FALSE, 'u', CURRENT_TIMESTAMP)"));
    sql(QStringLiteral("INSERT INTO SHOP (CODE, NAME, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) VALUES "
                       "(900, '新店', FALSE, FALSE, 'u', CURRENT_TIMESTAMP)"));
    sql(QStringLiteral("INSERT INTO PERSON (CODE, NAME, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) VALUES "
                       "(900, '新人', FALSE, FALSE, 'u', CURRENT_TIMESTAMP)"));
    header({{"DATANO", 1}, {"SHOPCODE", 900}, {"BIKOU", "レシート"}, {"GETUDO", QDate(2024, 4, 1)}});
    header({{"DATANO", 2}, {"STYLE", 3}, {"HIMOKUCODE", 126}});
    // The note contains quotes, which the export must escape and the import read back unchanged.
    line({{"DATANO", 1}, {"RECDATE", QDate(2024, 4, 1)}, {"GYONO", 1}, {"KARICODE", 140}, {"KINGAKU", 1000},
          {"ZEIATUKAI", 1}, {"ZEIRITU", 0.08}, {"HINMEICODE", 900}, {"SHOPCODE", 900}, {"PERSONCODE", 900},
          {"BIKOU", "メモ \"引用\""}, {"RECEIPTNO", 1}, {"STYLE", 2}});
    // Shares voucher 1 with the line before and has a fractional amount, to check that decimals
    // survive both ways.
    line({{"DATANO", 2}, {"RECDATE", QDate(2024, 4, 1)}, {"GYONO", 2}, {"KARICODE", 140}, {"KINGAKU", 1.5},
          {"HINMEICODE", 900}, {"RECEIPTNO", 1}, {"STYLE", 2}});
    line({{"DATANO", 3}, {"RECDATE", QDate(2024, 4, 3)}, {"KARICODE", 124}, {"KINGAKU", 0.08},
          {"QUANTITY", QVariant()}, {"RESERVED", true}});
    line({{"DATANO", 4}, {"RECDATE", QDate(2024, 4, 4)}, {"KARICODE", 126}, {"KASICODE", 124}, {"RECEIPTNO", 2},
          {"STYLE", 3}, {"PERSONCODE", 102}});
    const QString first = folder.file(QStringLiteral("一.zxp")), second = folder.file(QStringLiteral("二.zxp"));
    {
        TImExportCore core(dm);
        ASSERT_EQ(core.Export(first, TExportOptions{}), 4);
    }
    // The export object is gone by now, since its block ended before the book is replaced.
    freshBook();
    // One answer is enough although two lines use the category, and the item, shop and person need
    // none.
    dialogs.himoku = {newExpense(QStringLiteral("特別費"))};
    {
        TImportCore core(dm, &dialogs);
        core.SetImportFileName(first);
        ASSERT_TRUE(core.ReadFile());
        EXPECT_FALSE(core.FatelError());
        ASSERT_TRUE(core.SaveImport());
    }
    {
        TImExportCore core(dm);
        ASSERT_EQ(core.Export(second, TExportOptions{}), 4);
    }
    // Kept as they stand: date, position, names, amounts, tax, note,
    // scheduled flag, style, origin, and the voucher's date, names, note,
    // style, origin, month and flag.
    const QList<int> kept{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 12, 13, 16, 17, 29, 30, 31, 32, 33, 34, 35, 37};
    // Reduces a file to the columns to compare. Records are split with the quotes in mind, the
    // header at index 0 is skipped, and the lines are sorted so that their order in the file does
    // not matter.
    auto lines = [&](const QString& f) {
        QStringList out;
        const auto records = SplitImportRecords(zk::Cp932::decode(readAll(f)), u',', u'"');
        for (size_t i = 1; i < records.size(); ++i) {
            const QStringList v = SplitImportLine(records[i].text, u',', u'"');
            QStringList k;
            for (int p : kept) k << v.value(p);
            out << k.join(u'|');
        }
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(lines(second), lines(first));
    for (const char* q : {"SELECT COUNT(*) FROM HIMOKU WHERE NAME = '特別費'",
                          "SELECT COUNT(*) FROM HINMEI WHERE NAME = '新品名'",
                          "SELECT COUNT(*) FROM SHOP WHERE NAME = '新店'",
                          "SELECT COUNT(*) FROM PERSON WHERE NAME = '新人'"})
        EXPECT_EQ(count(QString::fromUtf8(q)), 1) << q;
    // Three of the four lines belong to vouchers, but to only two different ones.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM SIWAKE_HEADER")), 2);
}

TEST_F(ImportTest, MasterModuleFiltersAndRefresh)
{
    TMasterMod mm(dm);
    mm.RefreshMaster();
    // Right after a refresh item 0 is visible while category 1 is hidden; with the filter switched
    // off both are found.
    EXPECT_TRUE(mm.HinmeiTbl.Locate(QStringLiteral("CODE"), QVariant(0)));
    EXPECT_FALSE(mm.HimokuTbl.Locate(QStringLiteral("CODE"), QVariant(1)));
    mm.SetNoSystem(false);
    EXPECT_TRUE(mm.HinmeiTbl.Locate(QStringLiteral("CODE"), QVariant(0)));
    EXPECT_TRUE(mm.HimokuTbl.Locate(QStringLiteral("CODE"), QVariant(1)));
    // Switching the filter on now hides item 0 as well, so this is not the same state as after the
    // first refresh.
    mm.SetNoSystem(true);
    EXPECT_FALSE(mm.HinmeiTbl.Locate(QStringLiteral("CODE"), QVariant(0)));
    mm.CloseMaster();
    sql(QStringLiteral("INSERT INTO SHOP (CODE, NAME, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) VALUES "
                       "(901, 'あとの店', FALSE, FALSE, 'u', CURRENT_TIMESTAMP)"));
    // The tables were closed when the shop was added; the refresh has to open them again and read
    // the new row.
    mm.RefreshMaster();
    EXPECT_TRUE(mm.ShopTbl.Locate(QStringLiteral("CODE"), QVariant(901)));
    mm.CreateEmptySiwake();
    // The empty tables still have their full set of fields, so rows can be built in them without
    // loading any lines from the book.
    EXPECT_EQ(mm.SiwakeTbl.FieldCount(), 28);
    EXPECT_EQ(mm.SiwakeHeaderTbl.FieldCount(), 13);
    EXPECT_EQ(mm.SiwakeTbl.RecordCount(), 0);
}

}  // namespace
