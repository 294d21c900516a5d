/*
 * Checks the table of field captions and width samples together with the functions that apply it
 * to data sets and grid views. Settings, data set, view and width store are replaced by small
 * in-memory classes, so the effect of a call can be read from plain members. Captions go from the
 * table, after a book's titles have been loaded into it, to field labels and column headers.
 * Column widths are either computed from the table's texts or carried from a view to the store and
 * back.
 */
#include "FieldDispInfo.h"

#include <QFont>
#include <QMap>

#include <gtest/gtest.h>

#include <vector>

namespace {

// The table is process wide: every test starts from the built-in one.
class FieldDispInfoTest : public ::testing::Test {
protected:
    void SetUp() override { ResetFieldDispInfoDic(); }
    // Resetting afterwards too keeps added fields and changed titles away from tests of the same
    // process that do not use this fixture.
    void TearDown() override { ResetFieldDispInfoDic(); }
};

// A book's SETTING rows; a missing key is written with its default, as the
// book's settings store does.
struct BookSettings {
    QMap<QString, QString> values;
    // The returned function keeps a pointer to this object, so the BookSettings has to outlive it.
    // Defaults it writes can be read from values afterwards.
    TBookSettingReader reader()
    {
        return [this](const QString& section, const QString& key, const QString& def) {
            const QString k = section + QLatin1Char('/') + key;
            // Asking contains() first separates a key stored with empty text from a missing one:
            // the empty text is handed out as it is, and just the missing key gets the default.
            if (!values.contains(k)) values.insert(k, def);
            return values.value(k);
        };
    }
};

struct FakeField {
    QString name, label;
    const QString& FieldName() const { return name; }
    // The field named BROKEN throws, which lets a test fail the labelling between DisableControls
    // and EnableControls.
    void SetDisplayLabel(const QString& l)
    {
        if (name == u"BROKEN") throw zk::Exception(QStringLiteral("broken"));
        label = l;
    }
};

struct FakeDataSet {
    std::vector<FakeField> fields;
    // disabled is the current nesting depth and has to be 0 again after a call. maxDisabled keeps
    // the deepest value, which tells "switched off and on again" from "not touched".
    int disabled = 0, maxDisabled = 0;
    int FieldCount() const { return int(fields.size()); }
    FakeField& Fields(int i) { return fields[size_t(i)]; }
    void DisableControls() { maxDisabled = std::max(maxDisabled, ++disabled); }
    void EnableControls() { --disabled; }
};

class FakeView : public IFieldGridView {
public:
    struct Column {
        QString field, caption;
        // Starting from 50 makes an untouched column recognisable after SetColumnWidths.
        int width = 50;
    };
    std::vector<Column> columns;
    QFont font;
    int updates = 0;

    QString ViewName() const override { return QStringLiteral("SiwakeView"); }
    int ColumnCount() const override { return int(columns.size()); }
    QString ColumnFieldName(int c) const override { return columns[size_t(c)].field; }
    void SetColumnCaption(int c, const QString& caption) override { columns[size_t(c)].caption = caption; }
    int ColumnWidth(int c) const override { return columns[size_t(c)].width; }
    void SetColumnWidth(int c, int w) override { columns[size_t(c)].width = w; }
    // Measured with the same font that the test uses for its expected widths, so the comparison
    // holds whatever fonts the machine has.
    QFontMetrics CanvasFontMetrics() const override { return QFontMetrics(font); }
    void BeginUpdate() override { ++updates; }
};

class MemoryStore : public IColumnWidthStore {
public:
    QMap<QString, int> values;
    // A missing key answers def and stays missing, unlike in BookSettings, where reading writes
    // the default.
    int ReadInteger(const QString& section, const QString& ident, int def) override
    {
        return values.value(section + QLatin1Char('/') + ident, def);
    }
    void WriteInteger(const QString& section, const QString& ident, int value) override
    {
        values.insert(section + QLatin1Char('/') + ident, value);
    }
};

}  // namespace

TEST_F(FieldDispInfoTest, CaptionsByFieldNameWhateverItsCase)
{
    EXPECT_EQ(FieldDispInfoDic().size(), 61);
    // The blank at the end belongs to the caption and also goes into the computed column width.
    EXPECT_EQ(GetFieldCaption(QStringLiteral("recdate")), QStringLiteral("日付 "));
    EXPECT_EQ(GetFieldCaption(QStringLiteral("AIMAI")), QStringLiteral("あいまい検索名称"));
    EXPECT_EQ(GetFieldCaption(QStringLiteral("NOSUCHFIELD")), QString());
    EXPECT_EQ(FieldDispInfoDic().value(QStringLiteral("RECDATE")).CalcWidthText, QStringLiteral("2014/22/22 "));

    AddFieldDispInfo(QStringLiteral("memo"), QStringLiteral("メモ"), QStringLiteral("ああああ"));
    EXPECT_EQ(GetFieldCaption(QStringLiteral("MEMO")), QStringLiteral("メモ"));
    // "Memo" and "memo" are the same field, so the second add is refused with an assertion error
    // instead of replacing the first entry.
    EXPECT_THROW(AddFieldDispInfo(QStringLiteral("Memo"), QStringLiteral("x"), QStringLiteral("x")), zk::EAssertionFailed);
}

TEST_F(FieldDispInfoTest, BookTitlesRenameBothColumnsOfAPair)
{
    BookSettings book;
    book.values.insert(QStringLiteral("State/TitleShopName"), QStringLiteral("お店"));
    // Present but empty: this title must not blank the column, the built-in caption "備考 " stays.
    book.values.insert(QStringLiteral("State/TitleBikou"), QString());
    LoadFieldTitles(book.reader());

    EXPECT_EQ(GetFieldCaption(QStringLiteral("SHOPNAME")), QStringLiteral("お店"));
    EXPECT_EQ(GetFieldCaption(QStringLiteral("SHOPCODE")), QStringLiteral("お店"));
    // never changed: the default title, no longer "品名コード"
    EXPECT_EQ(GetFieldCaption(QStringLiteral("HINMEINAME")), QStringLiteral("品名"));
    EXPECT_EQ(GetFieldCaption(QStringLiteral("HINMEICODE")), QStringLiteral("品名"));
    EXPECT_EQ(GetFieldCaption(QStringLiteral("PERSONCODE")), QStringLiteral("使用者"));
    EXPECT_EQ(GetFieldCaption(QStringLiteral("BIKOU")), QStringLiteral("備考 "));  // empty setting
    EXPECT_EQ(book.values.value(QStringLiteral("State/TitleHinmeiName")), QStringLiteral("品名"));  // written back

    FakeDataSet ds;
    ds.fields = {{QStringLiteral("ShopName"), {}}, {QStringLiteral("SHOPCODE"), {}}, {QStringLiteral("OTHER"), {}}};
    SetFieldDisplayLabels(ds);
    EXPECT_EQ(ds.fields[0].label, QStringLiteral("お店"));
    EXPECT_EQ(ds.fields[1].label, QStringLiteral("お店"));
    EXPECT_EQ(ds.fields[2].label, QString());
    // A depth of 1 shows that the controls were switched off during the call, the 0 below that
    // they are on again.
    EXPECT_EQ(ds.maxDisabled, 1);
    EXPECT_EQ(ds.disabled, 0);
}

TEST_F(FieldDispInfoTest, ControlsAreEnabledAgainWhenLabellingFails)
{
    // The name is put into the table first so that there is a caption to set and the call gets as
    // far as the field that throws.
    AddFieldDispInfo(QStringLiteral("BROKEN"), QStringLiteral("x"), QStringLiteral("x"));
    FakeDataSet ds;
    ds.fields = {{QStringLiteral("BROKEN"), {}}};
    EXPECT_THROW(SetFieldDisplayLabels(ds), zk::Exception);
    EXPECT_EQ(ds.disabled, 0);
}

TEST_F(FieldDispInfoTest, ColumnCaptionsAndWidths)
{
    FakeView view;
    // Four kinds of column: one with a rule of its own, one in small letters, one the table does
    // not know and one without a field name.
    view.columns = {{QStringLiteral("ZEIRITU")}, {QStringLiteral("kingaku")}, {QStringLiteral("UNKNOWN")}, {QString()}};
    SetColumnCaptions(view);
    EXPECT_EQ(view.columns[0].caption, QStringLiteral("税率 "));
    EXPECT_EQ(view.columns[1].caption, QStringLiteral("金額 "));
    EXPECT_EQ(view.columns[2].caption, QString());

    SetColumnWidths(view, 2);
    const QFontMetrics fm(view.font);
    // ZEIRITU gets one blank less
    EXPECT_EQ(view.columns[0].width, std::max(fm.horizontalAdvance(QStringLiteral("税率  ")),
                                              fm.horizontalAdvance(QStringLiteral("99% "))));
    // Both texts get the 2 blanks and the wider one wins. The caption "金額 " brings a blank of its
    // own and so ends in three, the sample text in two.
    EXPECT_EQ(view.columns[1].width, std::max(fm.horizontalAdvance(QStringLiteral("金額   ")),
                                              fm.horizontalAdvance(QStringLiteral("99,999,999  "))));
    EXPECT_GT(view.columns[1].width, view.columns[0].width);
    EXPECT_EQ(view.columns[2].width, 50);
    EXPECT_EQ(view.columns[3].width, 50);
    // -1 means that there is no width to set. It must not reach the view as a width, which is why
    // the unknown column above still has 50.
    EXPECT_EQ(CalcFieldColumnWidth(QStringLiteral("UNKNOWN"), 2, fm), -1);
}

TEST_F(FieldDispInfoTest, StoredWidthsPerViewAndField)
{
    FakeView view;
    view.columns = {{QStringLiteral("RECDATE"), {}, 80}, {QStringLiteral("KINGAKU"), {}, 120}};
    MemoryStore store;

    LoadColumnWidths(QStringLiteral("FormSiwake"), view, store);  // nothing stored: nothing changes
    EXPECT_EQ(view.columns[0].width, 80);
    EXPECT_EQ(view.columns[1].width, 120);

    SaveColumnWidths(QStringLiteral("FormSiwake"), view, store);
    // The ident is the view name directly followed by the field name, under the form as section.
    // Renaming a view or a field therefore loses the stored width.
    EXPECT_EQ(store.values.value(QStringLiteral("FormSiwake/SiwakeViewRECDATE")), 80);
    view.columns[1].width = 200;
    // Writes the one column with index 1. Column 0 keeps the 80 stored by the call before.
    SaveColumnWidth(QStringLiteral("FormSiwake"), view, 1, store);
    // Both widths are spoiled before loading, so that 80 and 200 can come from nowhere but the
    // store.
    view.columns[0].width = 10;
    view.columns[1].width = 10;
    LoadColumnWidths(QStringLiteral("FormSiwake"), view, store);
    EXPECT_EQ(view.columns[0].width, 80);
    EXPECT_EQ(view.columns[1].width, 200);
}
