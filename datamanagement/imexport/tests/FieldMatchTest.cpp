// The field mapping of delimited text: the list made from the first line,
// the exclusive names, the checks before reading, the preview, the
// conversion list and the ".zxf" file; the small dialogs of the import.
#include "ImExportFixture.h"

#include "FieldMatch.h"
#include "FrameFieldMatch.h"
#include "ImportForms.h"
#include "TestSupport.h"
#include "Cp932.h"
#include "ImportText.h"

#include <QApplication>
#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QTableWidget>
#include <QComboBox>
#include <QPlainTextEdit>

using namespace zk::imexport;

namespace {

// Fills the list last, since the rows come from both the text and the choices. The error text of
// FillFieldList is dropped here, so the first line must split into at least three fields under the
// given choices; with fewer the rows stay empty.
TFieldMatch matchOf(const QString& text, TFieldMatchChoices c = {})
{
    TFieldMatch m;
    m.SetImportText(text);
    m.Choices() = c;
    m.FillFieldList();
    return m;
}

QStringList keys(const TFieldMatch& m)
{
    QStringList k;
    for (const TFieldRow& r : m.Rows()) k << r.Key;
    return k;
}

TEST(FieldMatch, FirstLineGivesTheRowsOfTheList)
{
    struct Case {
        const char* name;
        QString text;
        TFieldMatchChoices choices;
        QString error;
        QStringList keys;
    };
    TFieldMatchChoices names;
    names.FieldName = 1;
    TFieldMatchChoices tab;
    // Kugiri 1 splits at tabs. A run of tabs counts as one separator, so "a\t\tb\tc" gives three
    // rows, while "a,,b," split at commas gives four with the empty ones kept.
    tab.Kugiri = 1;
    TFieldMatchChoices noQuote;
    // Kakoi 2 switches quoting off, and then a blank separates as well as the comma. The line "x
    // y",b,c becomes four keys, with the quote marks left in the first two.
    noQuote.Kakoi = 2;
    noQuote.FieldName = 1;
    const Case cases[] = {
        {"two fields are too few", "a,b\n1,2\n", {}, "項目数が足りません。", {}},
        {"numbered without a names line", "a,b,c\n", {}, "", {"フィールド0", "フィールド1", "フィールド2"}},
        {"names line gives the keys", "日付,費目,金額\n", names, "", {"日付", "費目", "金額"}},
        {"comma keeps empty and last empty fields", "a,,b,\n", {}, "",
         {"フィールド0", "フィールド1", "フィールド2", "フィールド3"}},
        {"tabs in a row count as one", "a\t\tb\tc\n", tab, "", {"フィールド0", "フィールド1", "フィールド2"}},
        {"no quote: the list splits at a blank", "\"x y\",b,c\n", noQuote, "", {"\"x", "y\"", "b", "c"}},
        {"empty file", "", {}, "項目数が足りません。", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TFieldMatch m;
        m.SetImportText(c.text);
        m.Choices() = c.choices;
        EXPECT_EQ(m.FillFieldList(), c.error);
        EXPECT_EQ(keys(m), c.keys);
        // Each new row starts as unused, even where its key reads like a conversion name: the
        // names line 日付,費目,金額 gives keys only, and the mapping has to be set afterwards.
        for (const TFieldRow& r : m.Rows()) EXPECT_EQ(r.Value, UnusedFieldName);
    }
}

TEST(FieldMatch, EachConversionNameIsUsedOnce)
{
    // Row 2 takes 入金先(借方) from row 0, which falls back to unused, while row 1 keeps 金額. The unused
    // name is exempt from this rule: rows 0 and 1 may both hold it at the end without disturbing
    // row 2.
    TFieldMatch m = matchOf("a,b,c\n");
    m.SetValue(0, "入金先(借方)");
    m.SetValue(1, "金額");
    m.SetValue(2, "入金先(借方)");
    EXPECT_EQ(m.Rows()[0].Value, UnusedFieldName);
    EXPECT_EQ(m.Rows()[1].Value, "金額");
    EXPECT_EQ(m.Rows()[2].Value, "入金先(借方)");
    m.SetValue(1, UnusedFieldName);
    m.SetValue(0, UnusedFieldName);
    EXPECT_EQ(m.Rows()[2].Value, "入金先(借方)");
}

TEST(FieldMatch, CheckFieldChecksInOrder)
{
    // The check reports the first rule that fails, so the order of the rules decides the message.
    // With 金額 and 借方金額 both mapped the answer is the clash between them and not the missing 貸方金額;
    // with the pair 借方金額, 貸方金額 beside 費目 it is the clash with 費目.
    struct Case {
        QStringList names;  // one per column
        const char* error;
    };
    const Case cases[] = {
        {{"費目", "金額"}, "日付フィールドが指定されていません。"},
        {{"日付", "金額"}, "費目フィールド　もしくは　入金先(借方)，出金元(貸方)フィールドが指定されていません。"},
        {{"日付", "費目", "入金先(借方)", "金額"},
         "費目フィールドと　入金先(借方)，出金元(貸方)フィールドは同時に指定できません。"},
        {{"日付", "出金元(貸方)", "金額"}, "入金先(借方)フィールドが指定されていません。"},
        {{"日付", "入金先(借方)", "金額"}, "出金元(貸方)フィールドが指定されていません。"},
        {{"日付", "費目"}, "金額フィールドが指定されていません。"},
        {{"日付", "費目", "金額", "借方金額"}, "金額フィールドと　借方金額，貸方金額フィールドは同時に指定できません。"},
        {{"日付", "入金先(借方)", "出金元(貸方)", "貸方金額"}, "借方金額フィールドが指定されていません。"},
        {{"日付", "入金先(借方)", "出金元(貸方)", "借方金額"}, "貸方金額フィールドが指定されていません。"},
        {{"日付", "費目", "借方金額", "貸方金額"}, "費目フィールドと　借方金額，貸方金額フィールドは同時に指定できません。"},
        {{"日付", "費目", "金額", "税扱い", "借方税扱"},
         "税扱いフィールドと　借方税扱，貸方税扱フィールドは同時に指定できません。"},
        {{"日付", "費目", "金額", "借方税扱"}, "貸方税扱フィールドが指定されていません。"},
        {{"日付", "費目", "金額", "貸方税扱"}, "借方税扱フィールドが指定されていません。"},
        {{"日付", "費目", "金額", "未使用", "備考"}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.names.join(u',').toStdString());
        QStringList line;
        // Pads to three columns, since a shorter first line gives no rows to set. For 費目, 金額 the
        // line is x0,x1,x2 and the third row stays unused.
        for (int i = 0; i < std::max<qsizetype>(c.names.size(), 3); ++i) line << QStringLiteral("x%1").arg(i);
        TFieldMatch m = matchOf(line.join(u',') + u'\n');
        for (int i = 0; i < c.names.size(); ++i) m.SetValue(i, c.names[i]);
        TDelimitedOptions o;
        EXPECT_EQ(m.CheckField(o), QString::fromUtf8(c.error));
        // Just the accepted mapping has its columns checked. The unused name sits at column 3, so
        // 備考 keeps its place in the file, 4, and a line needs five fields to reach it. A field
        // without a column, here KARICODE, reads -1.
        if (!*c.error) {
            EXPECT_EQ(o.Column("RECDATE"), 0);
            EXPECT_EQ(o.Column("HimokuCode"), 1);
            EXPECT_EQ(o.Column("KINGAKU"), 2);
            EXPECT_EQ(o.Column("BIKOU"), 4);
            EXPECT_EQ(o.Column("KARICODE"), -1);
            EXPECT_EQ(o.needFieldCount, 5);
        }
    }
}

TEST(FieldMatch, OptionsFollowTheSixChoices)
{
    TFieldMatch m;
    // The six numbers are positional, in the order of the members of TFieldMatchChoices; moving a
    // member would change what both lists in this test mean.
    m.Choices() = {1, 1, 2, 2, 1, 1};
    const TDelimitedOptions o = m.ReadOptions();
    EXPECT_TRUE(o.fieldNameLine);
    EXPECT_EQ(o.delimiter, u'\t');
    // A null character is how the options say that no quoting is used.
    EXPECT_TRUE(o.quote.isNull());
    EXPECT_EQ(o.dateFormat, "mm/dd/yyyy");
    EXPECT_EQ(o.thousandSep, u',');
    EXPECT_EQ(o.currencyStr, "\\");
    // The same object is asked again with other choices: ReadOptions follows the choices as they
    // are at the call, so nothing of the first answer may remain.
    m.Choices() = {0, 3, 1, 3, 2, 3};
    const TDelimitedOptions p = m.ReadOptions();
    EXPECT_EQ(p.delimiter, u' ');
    EXPECT_EQ(p.quote, u'\'');
    EXPECT_EQ(p.dateFormat, "mm/dd/yy");
    EXPECT_EQ(p.thousandSep, u'.');
    EXPECT_EQ(p.currencyStr, "*");
}

TEST(FieldMatch, PreviewShowsTheDataLinesAndStopsAtALongerLine)
{
    TFieldMatchChoices c;
    c.FieldName = 1;
    TFieldMatch m = matchOf("日付,費目,金額\n2024/04/05,食費,100\n2024/04/06,\"外 食\",200\n1,2,3,4\n5,6,7\n", c);
    // The names line is not data, so the preview starts at 2024/04/05. Two lines fit the three
    // fields, then 1,2,3,4 has four and ends the preview with the error; 5,6,7 would fit but is no
    // longer reached. The quotes around 外 食 are removed and its blank kept.
    TFieldMatch::TPreview p = m.FillPreview(18);
    ASSERT_EQ(p.Lines.size(), 2);
    EXPECT_EQ(p.Lines[1], (QStringList{"2024/04/06", "外 食", "200"}));
    EXPECT_EQ(p.Error, "フィールド数と、データ数が一致しません");
    // Without a quote the preview splits at the blank, as the list does:
    // the second line now has a field too many.
    m.Choices().Kakoi = 2;
    // FillFieldList is not called again. The names line holds no blank, so it has three keys with
    // or without quoting, and just the data line with 外 食 changes its count, from three to four.
    p = m.FillPreview(18);
    EXPECT_EQ(p.Lines.size(), 1);
    EXPECT_EQ(p.Error, "フィールド数と、データ数が一致しません");
}

TEST(FieldMatch, ConversionListTextsAndEdits)
{
    EXPECT_EQ(MatchSyuSiIdoText(2), "支出費目");
    EXPECT_EQ(MatchSyuSiIdoValue("収入費目"), 1);
    // Text outside the list does not fail but falls back to a fixed value: 3 here, 0 for
    // MatchKariKasiValue below.
    EXPECT_EQ(MatchSyuSiIdoValue("何か"), 3);
    EXPECT_EQ(MatchKariKasiText(3, 2), "口座から出金");
    // The direction of the money has a text for kind 3 but none for an expense item, kind 2,
    // whatever the second argument says.
    EXPECT_EQ(MatchKariKasiText(2, 2), "");
    EXPECT_EQ(MatchKariKasiValue("口座へ入金"), 1);
    EXPECT_EQ(MatchKariKasiValue("x"), 0);
    EXPECT_EQ(MatchZeiText(3), "無指定");
    EXPECT_EQ(MatchZeiValue("外税", 0), 2);
    // The second argument is the value returned for an unknown text; for a known one such as 外税 it
    // is ignored.
    EXPECT_EQ(MatchZeiValue("x", 1), 1);

    THimokuConvert conv;
    conv.AddList("諸口", "諸口", 0, kkNon, ssKouza, 99);
    conv.AddList("食料品", "食費", 2, kkNon, ssDeru, 120);
    conv.AddList("給与", "賃金", 1, kkNon, ssIri, 110);
    conv.AddList("財布", "現金", 53, kkKari, ssKouza, 100);
    TMatchList list = FillMatchList(conv);
    // Four names were added, but the converter starts with an entry of its own at index 0, so the
    // list has five and 諸口 is at index 1.
    ASSERT_EQ(list.size(), 5u);
    {
        TFormMatchList d(list, true, false);
        EXPECT_EQ(d.Grid->rowCount(), 4);  // the empty name is not shown
        EXPECT_FALSE(d.Changed());
        // Edits and deletions address the index in the list, which counts the hidden entry 0: 2 is
        // 食料品, 3 is 給与, 4 is 財布. The deletion comes last because it moves 財布 from 4 to 3.
        d.EditCell(2, TMatchColumn::ToName, "外食");
        d.EditCell(2, TMatchColumn::ZeiAtukai, "外税");
        d.EditCell(4, TMatchColumn::KariKasi, "口座から出金");
        d.DeleteRow(3);
        EXPECT_TRUE(d.Changed());
        EXPECT_EQ(d.Grid->rowCount(), 3);
        d.show();
        QApplication::processEvents();
        d.grab().save(zk::test::outputFolder() + "/imexport-matchlist.png");
    }
    // The dialog worked on the list itself, without an apply call; the converter changes only
    // here. Its entries are numbered anew, so the last index drops from 4 to 3 with 給与 gone.
    LoadConverterFromMatchList(list, conv);
    EXPECT_EQ(conv.LastIndex(), 3);
    EXPECT_EQ(conv.GetToName(2), "外食");
    EXPECT_EQ(conv.GetZeiAtukai(2), zaSoto);
    // The entry renamed to 外食 must not keep 120, the code that belonged to 食費; -1 stands in its
    // place.
    EXPECT_EQ(conv.GetCode(2), -1);
    EXPECT_EQ(conv.GetCode(1), 99);  // the sundry account keeps its code
    EXPECT_EQ(conv.GetFromName(3), "財布");
    EXPECT_EQ(conv.GetKariKasi(3), kkKasi);
    EXPECT_EQ(conv.GetCode(0), 0);
    // The search by name has to follow the new numbering too: 財布 was found at 4 before the reload.
    EXPECT_EQ(conv.GetIndex(QStringLiteral("財布")), 3);
}

TEST(FieldMatch, TaxSettingsRememberTheKeyWords)
{
    THimokuConvert conv;
    conv.AddList("諸口", "諸口", 0, kkNon, ssKouza, 99);
    const int food = conv.AddList("食料品", "食費", 2, kkNon, ssDeru, 120);
    conv.AddList("給与", "賃金", 1, kkNon, ssIri, 110);
    QStringList words;
    // With no key words stored yet, both check boxes count as on. Of the three entries only 食料品,
    // added with ssDeru, gets a row, and the row shows its target name 食費.
    TZeiSettings s = ZeiSettingsOf(conv, words);
    ASSERT_EQ(s.Rows.size(), 1);
    EXPECT_EQ(s.Rows[0].Name, "食費");
    EXPECT_EQ(s.Rows[0].Caption, "内税");
    EXPECT_TRUE(s.Shohizei);
    EXPECT_TRUE(s.Zei);
    s.Zei = false;
    s.Rows[0].Caption = "外税";
    ApplyZeiSettings(s, conv, words);
    // The first two places of the word list belong to the two check boxes, and an empty string
    // there means switched off. They must be kept even when empty, since the free words start at
    // index 2.
    EXPECT_EQ(words, (QStringList{"消費税", ""}));
    EXPECT_EQ(conv.GetZeiAtukai(food), zaSoto);
    s = ZeiSettingsOf(conv, words);
    EXPECT_TRUE(s.Shohizei);
    EXPECT_FALSE(s.Zei);
    EXPECT_EQ(s.Memo, QStringList());
    EXPECT_EQ(s.Rows[0].Caption, "外税");

    // Read by place: the first box is off, the second on, and the remaining two words become the
    // lines of the memo.
    words = {"", "税", "ビール", "酒"};
    TFormZei d(conv, words);
    EXPECT_FALSE(d.ChkShohizei->isChecked());
    EXPECT_TRUE(d.ChkZei->isChecked());
    EXPECT_EQ(d.Memo->toPlainText(), "ビール\n酒");
    d.Memo->setPlainText("ビール\n\n切手");
    d.show();
    QApplication::processEvents();
    d.grab().save(zk::test::outputFolder() + "/imexport-zei.png");
    // Apply writes back into the word list given to the constructor. The blank line in the memo is
    // dropped, so 切手 lands at index 3, while the empty string at index 0 stays as the mark of the
    // first box.
    d.Apply();
    EXPECT_EQ(words, (QStringList{"", "税", "ビール", "切手"}));
}

TEST(FieldMatch, CounterAccountChoices)
{
    THimokuConvert conv;
    conv.AddList("諸口", "諸口", 0, kkNon, ssKouza, 99);
    conv.AddList("食料品", "食費", 2, kkNon, ssDeru, 120);
    conv.AddList("財布", "小銭入れ", 53, kkNon, ssKouza, -1);
    EXPECT_EQ(AiteRefusal("", conv), "相手口座を指定してください。");
    // 食費 is refused because an entry that is not an account already converts to it. 小銭入れ is also a
    // target in the list, but of an ssKouza entry, so it may serve as counter account; a name not
    // in the list is accepted as well.
    EXPECT_EQ(AiteRefusal("食費", conv), "この名前はすでに使われています。");
    EXPECT_EQ(AiteRefusal("小銭入れ", conv), "");
    EXPECT_EQ(AiteRefusal("新しい口座", conv), "");
    // With nullptr as first argument the names come from the conversion list alone: the targets of
    // its ssKouza entries in list order, without 食費.
    EXPECT_EQ(AiteNames(nullptr, conv), (QStringList{"諸口", "小銭入れ"}));
    TFormSelectAite d(conv, nullptr, "小銭入れ");
    EXPECT_EQ(d.AiteName(), "小銭入れ");
    d.show();
    QApplication::processEvents();
    d.grab().save(zk::test::outputFolder() + "/imexport-aite.png");
}

// ---- the frame over an import, and its settings file

class FieldMatchFrame : public ImExportFixture {
protected:
    // Writes the text with a UTF-8 byte order mark and takes the core through the steps that must
    // come before a frame is set on it: name, read, set up. ReadFile is expected to answer false
    // for this delimited text. Each call writes the same other.csv, so a later core reads a new
    // copy.
    std::unique_ptr<TImportCore> coreFor(const QString& text)
    {
        const QString f = folder.file(QStringLiteral("other.csv"));
        writeFile(f, QByteArray("\xEF\xBB\xBF") + text.toUtf8());
        auto core = std::make_unique<TImportCore>(dm, &dialogs);
        core->SetImportFileName(f);
        EXPECT_FALSE(core->ReadFile());
        core->SetupDelimitedImport();
        return core;
    }
    static QStringList values(TFrameFieldMatch& fr)
    {
        QStringList v;
        for (const TFieldRow& r : fr.Match().Rows()) v << r.Key + u'=' + r.Value;
        return v;
    }
    // Separated by tabs, so under the default comma the first line is a single field and gives no
    // rows. The amount \2,500 holds both a currency sign and a thousands comma and needs both
    // choices set to be read.
    const QString text = QStringLiteral("日付\t費目\t金額\tメモ\n2024/04/05\t食料品\t\\2,500\tパン\n");
};

TEST_F(FieldMatchFrame, SettingsFileRestoresTheMappingInALaterImport)
{
    const QString zxf = folder.file(QStringLiteral("ImportField.zxf"));
    QStringList savedRows;
    TMatchList savedList;
    {
        // The frame gets a bare pointer to the core, so the core is declared first and destroyed
        // after the frame.
        auto core = coreFor(text);
        TFrameFieldMatch fr;
        fr.SetImport(core.get());
        fr.FrameShow();
        // The separator and the names line are chosen before the values are set: rows 0 to 3 exist
        // only once the tab is chosen, and their keys change with the names line.
        fr.RGrpKugiri->button(1)->click();
        fr.RGrpFieldName->button(1)->click();
        fr.CmbBoxThousand->setCurrentIndex(1);
        fr.CmbBoxCurrencyString->setCurrentIndex(1);
        // The date format is moved away and back, so the settings must hold the latest choice, 0,
        // and not the one in between.
        fr.CmbBoxDate->setCurrentIndex(2);
        fr.CmbBoxDate->setCurrentIndex(0);
        fr.SetFieldValue(0, "日付");
        fr.SetFieldValue(1, "費目");
        fr.SetFieldValue(2, "金額");
        fr.SetFieldValue(3, "備考");
        core->HimokuConvertList().AddList("食料品", "食費", 2, kkNon, ssDeru, -1);
        core->HimokuConvertList().AddList("財布", "現金", 53, kkKari, ssKouza, -1);
        core->ZeiKeyWords() = {"消費税", "", "切手"};
        core->SetAiteName("現金");
        // Saving is the last use of this core and frame; both are gone at the end of the block,
        // and what the second half finds can come only from the file.
        ASSERT_TRUE(fr.SaveSettei(zxf));
        savedRows = values(fr);
        savedList = FillMatchList(core->HimokuConvertList());
        EXPECT_EQ(savedRows, (QStringList{"日付=日付", "費目=費目", "金額=金額", "メモ=備考"}));
    }
    auto core = coreFor(text);
    TFrameFieldMatch fr;
    fr.SetImport(core.get());
    fr.FrameShow();
    // This frame still splits at the comma and has no rows. Loading must therefore put the choices
    // in place and rebuild the rows before it can give them their values.
    ASSERT_TRUE(fr.LoadSettei(zxf)) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(values(fr), savedRows);
    EXPECT_EQ(fr.Match().Choices(), (TFieldMatchChoices{1, 1, 0, 0, 1, 1}));
    EXPECT_EQ(fr.CmbBoxThousand->currentIndex(), 1);
    EXPECT_EQ(fr.RGrpKugiri->checkedId(), 1);
    TMatchList loaded = FillMatchList(core->HimokuConvertList());
    ASSERT_EQ(loaded.size(), savedList.size());
    // Starts at 1 because entry 0 is the converter's own and was not added by the test.
    for (size_t i = 1; i < loaded.size(); ++i) {
        EXPECT_EQ(loaded[i].FromName, savedList[i].FromName);
        EXPECT_EQ(loaded[i].ToName, savedList[i].ToName);
        EXPECT_EQ(loaded[i].ToSyuSiIdo, savedList[i].ToSyuSiIdo);
        EXPECT_EQ(loaded[i].ToKariKasi, savedList[i].ToKariKasi);
        EXPECT_EQ(loaded[i].ToZeiAtukai, savedList[i].ToZeiAtukai);
    }
    EXPECT_EQ(core->ZeiKeyWords(), (QStringList{"消費税", "", "切手"}));
    EXPECT_EQ(core->AiteName(), "現金");
    // The loaded mapping reads the file: the name matched before asks nothing.
    ASSERT_TRUE(fr.CheckField());
    ASSERT_TRUE(core->ReadDelimitedRows());
    // 食料品 is already in the loaded conversion list. Had it been unknown, the scripted dialog would
    // have noted the question here.
    EXPECT_EQ(dialogs.askedHimoku, QStringList());
    core->ImportClt.First();
    EXPECT_EQ(core->ImportClt.FieldByName("KINGAKU").AsCurrency().toString(), "2500");
    // In the import rows HimokuCode holds an index into the conversion list and not an account
    // code, so the name is looked up through the converter.
    EXPECT_EQ(core->HimokuConvertList().GetToName(core->ImportClt.FieldByName("HimokuCode").AsInteger()), "食費");
}

TEST_F(FieldMatchFrame, AFileThatCannotBeLoadedChangesNothing)
{
    const QString good = folder.file(QStringLiteral("good.zxf"));
    {
        auto core = coreFor(text);
        TFrameFieldMatch fr;
        fr.SetImport(core.get());
        fr.FrameShow();
        fr.RGrpKugiri->button(1)->click();
        fr.SetFieldValue(0, "日付");
        ASSERT_TRUE(fr.SaveSettei(good));
    }
    const QByteArray bytes = readAll(good);
    QByteArray outOfRange = bytes;
    // The broken files are made from a good one by a single replacement. The assertion after it
    // makes sure that the searched text was there; otherwise the case would load an unchanged
    // file.
    outOfRange.replace("\"CmbBoxDate\": 0", "\"CmbBoxDate\": 4");
    ASSERT_NE(outOfRange, bytes);
    QByteArray rowOutOfList = bytes;
    rowOutOfList.replace("\"ARRAYINDEX\": 1", "\"ARRAYINDEX\": 7");
    ASSERT_NE(rowOutOfList, bytes);
    QByteArray badName = bytes;
    badName.replace("=日付", "=日時");
    // The cases range from files that cannot be parsed to well-formed ones with one value out of
    // range. The binary case passes its length, because its first byte is zero and a plain C
    // string would end there.
    const struct {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"truncated", bytes.left(bytes.size() / 2)},
        {"another program's file", QByteArray("{\"RGrpKugiri\": 1, \"RowData\": []}")},
        {"binary", QByteArray("\x00\x01\xff\xfe packet", 12)},
        {"a choice out of its list", outOfRange},
        {"a conversion-list row beyond the list", rowOutOfList},
        {"an unknown conversion name", badName},
        {"empty", QByteArray()},
    };
    auto core = coreFor(text);
    TFrameFieldMatch fr;
    fr.SetImport(core.get());
    fr.FrameShow();
    // The state differs from the good file at each point that is compared later: a names line, 金額
    // on row 2 and not 日付 on row 0, its own key word and counter account. A load that stopped
    // halfway would show up as a difference.
    fr.RGrpKugiri->button(1)->click();
    fr.RGrpFieldName->button(1)->click();
    fr.SetFieldValue(2, "金額");
    ASSERT_EQ(fr.Match().Rows().size(), 4);
    core->ZeiKeyWords() = {"x"};
    core->SetAiteName("普通預金");
    const QStringList before = values(fr);
    const TFieldMatchChoices choices = fr.Match().Choices();
    const TMatchList list = FillMatchList(core->HimokuConvertList());
    // One frame and core go through all the cases, so each load must leave everything as it was
    // before the first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString f = folder.file(QStringLiteral("bad.zxf"));
        writeFile(f, c.bytes);
        // Cleared for each case, so that exactly one message per failed load can be demanded.
        prompt.asked.clear();
        EXPECT_FALSE(fr.LoadSettei(f));
        EXPECT_EQ(prompt.asked, QStringList{FieldMatchLoadFailed});
        EXPECT_EQ(values(fr), before);
        EXPECT_EQ(fr.Match().Choices(), choices);
        // The button is checked besides the choices, since the widgets could change while the
        // mapping itself does not.
        EXPECT_EQ(fr.RGrpFieldName->checkedId(), 1);
        EXPECT_EQ(FillMatchList(core->HimokuConvertList()), list);
        EXPECT_EQ(core->ZeiKeyWords(), QStringList{"x"});
        EXPECT_EQ(core->AiteName(), "普通預金");
    }
}

TEST_F(FieldMatchFrame, SavingOverAnExistingFileAsksFirst)
{
    const QString zxf = folder.file(QStringLiteral("ImportField.zxf"));
    writeFile(zxf, "old");
    auto core = coreFor(text);
    TFrameFieldMatch fr;
    fr.SetImport(core.get());
    fr.FrameShow();
    // Takes the place of the file dialog and also checks that the frame asks for a name to save
    // to, not to load from.
    fr.ChooseFile = [&](bool save) {
        EXPECT_TRUE(save);
        return zxf;
    };
    prompt.asked.clear();
    // The answer is queued before the click, because the question is asked while the click is
    // handled. After No the old bytes must still be there; after Yes the file must load as
    // settings.
    prompt.answers.push_back(zk::MsgButton::No);
    fr.BtnSaveSetteiClick();
    EXPECT_EQ(prompt.asked, QStringList{"上書きしますか？"});
    EXPECT_EQ(readAll(zxf), "old");
    prompt.answers.push_back(zk::MsgButton::Yes);
    fr.BtnSaveSetteiClick();
    EXPECT_TRUE(LoadFieldMatchFile(zxf).has_value());
}

// The delimited export of a book, imported into a fresh book with a mapping
// of every column the frame offers, then exported again: the mapped columns
// are equal line by line; voucher numbers are drawn anew but shared by the
// same lines.
TEST_F(FieldMatchFrame, ExportImportExportKeepsTheMappedColumns)
{
    header({{"DATANO", 7}, {"RECDATE", QDate(2024, 4, 3)}, {"STYLE", 7}});
    line({{"DATANO", 1}, {"RECDATE", QDate(2024, 4, 1)}, {"KINGAKU", 1000}, {"QUANTITY", 1.5}, {"ZEIATUKAI", 1},
          {"ZEIRITU", 0.08}, {"HINMEICODE", 101}, {"SHOPCODE", 101}, {"PERSONCODE", 101}, {"BIKOU", "say \"hi\""}});
    line({{"DATANO", 2}, {"RECDATE", QDate(2024, 4, 3)}, {"GYONO", 1}, {"KINGAKU", 600}, {"RECEIPTNO", 7}, {"STYLE", 7}});
    line({{"DATANO", 3}, {"RECDATE", QDate(2024, 4, 3)}, {"GYONO", 2}, {"KINGAKU", 400}, {"RECEIPTNO", 7}, {"STYLE", 7},
          {"BIKOU", "b"}});
    line({{"DATANO", 4}, {"RECDATE", QDate(2024, 4, 4)}, {"KINGAKU", 50}, {"BIKOU", "d"}});
    auto exportRows = [&](const QString& name) {
        const QString out = folder.file(name);
        TImExportCore ex(dm);
        TExportOptions o;
        o.zumi = false;
        ex.Export(out, o);
        QList<QStringList> rows;
        const QStringList lines = zk::Cp932::decode(readAll(out)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (int i = 1; i < lines.size(); ++i) rows << SplitImportLine(lines[i], u',', u'"');
        return rows;
    };
    const QList<QStringList> first = exportRows(QStringLiteral("first.csv"));
    ASSERT_EQ(first.size(), 4);

    // Only the book is replaced; first.csv stays in the folder and is the one link between the two
    // books.
    freshBook();
    const QString in = folder.file(QStringLiteral("first.csv"));
    TImportCore core(dm, &dialogs);
    core.SetImportFileName(in);
    ASSERT_FALSE(core.ReadFile());
    core.SetupDelimitedImport();
    TFieldMatch m;
    m.SetImportText(core.ReadText());
    m.Choices().FieldName = 1;
    ASSERT_EQ(m.FillFieldList(), "");
    // Pairs of column in the export and conversion name. Columns 0 and 13 get none, and 14, the
    // voucher number, is mapped but left out of the comparison below.
    const QList<QPair<int, const char*>> mapped{{1, "日付"},  {14, "伝票番号"}, {2, "行番号"}, {3, "入金先(借方)"},
                                                {4, "出金元(貸方)"}, {5, "金額"}, {6, "数量"},     {9, "品名"},
                                                {10, "店名"}, {11, "使用者"}, {8, "税率"},     {7, "税扱い"},
                                                {12, "備考"}};
    for (const auto& p : mapped) m.SetValue(p.first, QString::fromUtf8(p.second));
    // CheckField fills the options of the core in place, and ReadDelimitedRows reads with them, so
    // the check has to come first.
    ASSERT_EQ(m.CheckField(core.DelimitedOptions()), "");
    ASSERT_TRUE(core.ReadDelimitedRows());
    EXPECT_EQ(core.FailedCount(), 0);
    ASSERT_TRUE(core.ConvertImportRows());
    ASSERT_TRUE(core.SaveImport()) << prompt.asked.join(u'\n').toStdString();
    EXPECT_EQ(dialogs.askedHimoku, QStringList());
    EXPECT_EQ(dialogs.askedZei, QStringList());

    const QList<QStringList> second = exportRows(QStringLiteral("second.csv"));
    ASSERT_EQ(second.size(), first.size());
    // Joins the mapped fields without the voucher number. The four lines differ in date or amount,
    // so the key is unique and can find a line of the first export again in the second.
    auto key = [&](const QStringList& r) {
        QStringList k;
        for (const auto& p : mapped)
            if (p.first != 14) k << r.value(p.first);
        return k.join(u'|');
    };
    QStringList a, b;
    QHash<QString, QString> voucherOf;  // first-export key -> its voucher
    for (const QStringList& r : first) {
        a << key(r);
        voucherOf.insert(key(r), r.value(14));
    }
    for (const QStringList& r : second) b << key(r);
    // Sorted, so that the comparison does not depend on the order in which the lines are exported.
    a.sort();
    b.sort();
    EXPECT_EQ(a, b);
    // Same lines share a voucher in both exports; lines without one have none.
    QHash<QString, QString> firstToSecond;
    // Follows each line back to its old voucher. The line over 600 records which new number the
    // shared voucher received, and the line over 400 must have the same one, whichever comes
    // first. The two lines with 0 are left out of the map, so it ends with one entry.
    for (const QStringList& r : second) {
        const QString was = voucherOf.value(key(r));
        const QString now = r.value(14);
        if (was == u"0") {
            EXPECT_EQ(now, "0");
            continue;
        }
        EXPECT_NE(now, "0");
        if (firstToSecond.contains(was)) EXPECT_EQ(firstToSecond.value(was), now);
        firstToSecond.insert(was, now);
    }
    EXPECT_EQ(firstToSecond.size(), 1);
}

}  // namespace
