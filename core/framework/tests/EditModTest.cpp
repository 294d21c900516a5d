/*
 * Drives the amount, month and date editors, the pick lists, the category tree and the table cell
 * delegates as real Qt widgets, so a QApplication must exist before the tests run. Nearly all
 * tests loop over a local table of cases and build a new widget per case, which keeps one case
 * from leaking into the next. Pick lists get their rows from a fake data source that records the
 * statements it is asked to run, and the tree picker from a small category tree built in memory.
 * Several tests change process-wide state, namely the currency decimals, the rounding mode, the
 * holiday tables and the switch for special categories. They put it back or clear it at the end,
 * and a new test that touches it must do likewise.
 */
#include "KeyInput.h"
#include "EditMod.h"

#include "Exceptions.h"
#include "CommonState.h"
#include "FormatSettings.h"
#include "Tree.h"
#include "ProjectUtil.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QTextCharFormat>
#include <QTreeWidget>
#include <QStandardItemModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <map>

namespace {

using zk::Currency;

// The book's amount rule for one test, put back afterwards.
class BookRounding {
public:
    // The initialisers copy both globals before the body overwrites them, so the saved pair is the
    // state from before the test.
    BookRounding(int decimals, uint8_t mode)
        : FDecimals(FormatSettings().CurrencyDecimals), FMode(TaxCalcMode)
    {
        FormatSettings().CurrencyDecimals = decimals;
        TaxCalcMode = mode;
    }
    // Runs on scope exit, and so also when an ASSERT_ macro returns early from the test. Restoring
    // by hand at the end of a test would miss that case.
    ~BookRounding()
    {
        FormatSettings().CurrencyDecimals = FDecimals;
        TaxCalcMode = FMode;
    }

private:
    int FDecimals;
    uint8_t FMode;
};

// Feeds the text as key presses, so refusal is per character: in "12a*3" only the "a" is dropped
// and the later keys still arrive, while "abc" leaves the editor empty.
TEST(EditModCalcEdit, TypesFormulasKeyByKeyAndRefusesLetters)
{
    struct Case {
        const char* typed;
        const char* shown;
    };
    const Case cases[] = {
        {"12*3", "12*3"},
        {"12a*3", "12*3"},
        {"-5", "-5"},
        {"1x0/4", "10/4"},
        {"abc", ""},
    };
    for (const auto& c : cases) {
        TMyCalcEdit edit;
        TypeText(&edit, QString::fromUtf8(c.typed));
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.shown)) << c.typed;
    }
}

// Asks about one character against a given text and selection, without an editor. In the row with
// "12*3" and a selection of 4, the "7" would replace the whole formula.
TEST(EditModCalcEdit, AcceptsCharOverSelection)
{
    struct Case {
        const char* text;
        int selStart, selLength;
        char16_t ch;
        bool accepted;
    };
    const Case cases[] = {
        {"", 0, 0, u'-', true},
        {"", 0, 0, u'a', false},
        {"1,000", 5, 0, u'0', true},
        {"12", 2, 0, u'*', true},
        {"12*", 3, 0, u'3', true},
        {"12*3", 0, 4, u'7', true},
        {"12", 1, 0, u'円', false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TMyCalcEdit::AcceptsChar(QString::fromUtf8(c.text), c.selStart, c.selLength, QChar(c.ch), true),
                  c.accepted)
            << c.text << " + " << char(c.ch);
}

// Pins three things: blank text means no value even when the cell holds one (the 5 in the first
// row), formulas are worked out, and the result is rounded to the book's decimals. For example
// 10/4 is 2.5, which becomes 3 in mode 0 and 2 in mode 1.
TEST(EditModCalcEdit, TextToValueEvaluatesAndRoundsByTheBookRule)
{
    struct Case {
        const char* text;
        int decimals;
        uint8_t mode;
        std::optional<int64_t> current;  // whole yen
        // Raw amounts count ten-thousandths, so 36 yen is 360000 and 3.33 is 33300.
        std::optional<int64_t> rawExpected;
    };
    const Case cases[] = {
        {"  ", 0, 0, 5, std::nullopt},
        {"12*3", 0, 0, std::nullopt, 36 * 10000},
        {"1,000", 0, 0, std::nullopt, 1000 * 10000},
        {"10/4", 0, 0, std::nullopt, 3 * 10000},   // half away from zero
        {"10/4", 0, 1, std::nullopt, 2 * 10000},   // truncate
        {"10/3", 2, 0, std::nullopt, 33300},       // 3.33
        {"*2", 0, 0, 150, 300 * 10000},            // a leading operator works on the cell's value
    };
    for (const auto& c : cases) {
        // Lives inside the loop, so the old rule is back before the next case sets its own.
        BookRounding rule(c.decimals, c.mode);
        std::optional<Currency> current;
        if (c.current) current = Currency::fromInt(*c.current);
        const auto value = TMyCalcEdit::TextToValue(QString::fromUtf8(c.text), current, true);
        // Has to stop the test on a mismatch, because the next line dereferences the expected
        // value as soon as a result is present.
        ASSERT_EQ(value.has_value(), c.rawExpected.has_value()) << c.text;
        if (value) EXPECT_EQ(value->raw(), *c.rawExpected) << c.text;
    }
}

// Checks the refusal twice: first as an exception from the conversion itself, then in a table
// cell, where it must turn into one report, an open editor and an unchanged model.
TEST(EditModCalcEdit, OutOfRangeAmountGivesTheCellMessageAndStaysInEdit)
{
    BookRounding rule(0, 0);
    const QString huge = QStringLiteral("99999999999999*2");
    QString expected;
    // The expected wording is captured from the range check itself instead of being spelled out
    // here, so a reworded message does not break the test.
    try {
        CheckInputGaku(QVariant::fromValue(CalcFormula(huge, true, Currency())));
    } catch (const zk::Exception& e) {
        expected = e.message();
    }
    // If nothing was thrown, the text is still empty and the later comparison of reports would
    // prove nothing.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_THROW(TMyCalcEdit::TextToValue(huge, std::nullopt, true), zk::Exception);

    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), QVariant::fromValue(Currency::fromInt(7)));
    QTableView view;
    view.setModel(&model);
    // The view does not take ownership of an item delegate, so the parent passed here is what
    // frees it.
    auto* delegate = new TMyCalcEditDelegate(&view);
    QStringList reports;
    delegate->SetErrorReport([&](const QString& m) { reports << m; });
    view.setItemDelegate(delegate);
    view.show();

    struct Case {
        QString typed;
        bool stillEditing;
        int64_t modelRaw;
    };
    // The order matters, since both cases share one model: the refused amount must leave the
    // initial 7 in place, and only then does 12*3 replace it with 36.
    const Case cases[] = {
        {huge, true, 7 * 10000},
        {QStringLiteral("12*3"), false, 36 * 10000},
    };
    for (const auto& c : cases) {
        reports.clear();
        view.edit(model.index(0, 0));
        // Searches the view's children by type, so an editor left over from an earlier case would
        // be found as well. That is why each round ends by flushing deferred deletes.
        auto* editor = view.findChild<TMyCalcEdit*>();
        ASSERT_NE(editor, nullptr);
        editor->clear();
        TypeText(editor, c.typed);
        // Return asks for commit and close. Processing events lets queued work of the delegate and
        // view run before the checks.
        PressKey(editor, Qt::Key_Return);
        QApplication::processEvents();
        // processEvents alone does not reliably carry out deleteLater requests, so the closed
        // editor is deleted explicitly here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // indexWidget returns the open editor of the cell, or null once it has closed.
        EXPECT_EQ(view.indexWidget(model.index(0, 0)) != nullptr, c.stillEditing) << c.typed.toStdString();
        EXPECT_EQ(model.data(model.index(0, 0)).value<Currency>().raw(), c.modelRaw);
        EXPECT_EQ(reports, c.stillEditing ? QStringList{expected} : QStringList{});
        if (c.stillEditing) {
            // Give the editor a sound amount so the next case starts anew.
            editor->setText(QStringLiteral("7"));
            PressKey(editor, Qt::Key_Return);
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
}

// Only amounts below zero turn red; zero and an empty value keep the normal colour. An empty value
// shows as empty text, not as "0".
TEST(EditModGakuReadOnly, NegativeAmountsInRed)
{
    const QColor red(200, 10, 10);
    // Read from the application palette, so the expectation holds under whatever theme the tests
    // run with.
    const QColor normal = QApplication::palette().color(QPalette::WindowText);
    struct Case {
        std::optional<int64_t> value;
        int decimals;
        const char* text;
        bool red;
    };
    const Case cases[] = {
        {-1234, 0, "-1,234", true},
        {0, 0, "0", false},
        {1234567, 2, "1,234,567.00", false},
        {std::nullopt, 0, "", false},
    };
    for (const auto& c : cases) {
        TEditGakuReadOnly edit;
        edit.SetRedColor(red);
        edit.SetDecimals(c.decimals);
        // Naming the optional type gives both branches of the conditional a common type; a bare
        // Currency and nullopt have none.
        edit.SetValue(c.value ? std::optional<Currency>(Currency::fromInt(*c.value)) : std::nullopt);
        EXPECT_TRUE(edit.isReadOnly());
        EXPECT_EQ(edit.text(), QString::fromUtf8(c.text));
        EXPECT_EQ(edit.TextColor(), c.red ? red : normal) << c.text;
    }
}

// Validate does more than judge: accepted input is rewritten in the long form, so "2024/3" reads
// "2024年3月" afterwards. Refused input such as month 13 stays as typed, and empty text counts as
// valid.
TEST(EditModNenGetu, ValidatesAndShowsYearAndMonth)
{
    struct Case {
        const char* typed;
        bool valid;
        const char* shown;
    };
    const Case cases[] = {
        {"2024/3", true, "2024年3月"},
        {"2024年3月", true, "2024年3月"},
        {"", true, ""},
        {"2024/13", false, "2024/13"},
    };
    for (const auto& c : cases) {
        TCmbNenGetu combo;
        combo.setEditText(QString::fromUtf8(c.typed));
        EXPECT_EQ(combo.Validate(), c.valid) << c.typed;
        EXPECT_EQ(combo.currentText(), QString::fromUtf8(c.shown)) << c.typed;
    }
}

// The list has 13 entries: a blank one with data 0, then twelve months in a row. A start of 15
// November 2024 is moved to the first of the month, so the last entry is 1 October 2025 and reads
// "2025/10". An invalid start date falls back to six months before the current month.
TEST(EditModNenGetu, ListStartsAtTheGivenMonthOrSixMonthsBack)
{
    const QDate today = QDate::currentDate();
    const QDate thisMonth(today.year(), today.month(), 1);
    struct Case {
        QDate start;
        QDate first;
    };
    const Case cases[] = {
        {QDate(2024, 11, 15), QDate(2024, 11, 1)},
        {QDate(), thisMonth.addMonths(-6)},
    };
    for (const auto& c : cases) {
        TCmbNenGetu combo;
        // Set before filling and outside the listed range, to show that FillMonths leaves the
        // edited text alone.
        combo.setEditText(QStringLiteral("2020年1月"));
        combo.SetStartMonth(c.start);
        combo.FillMonths();
        ASSERT_EQ(combo.count(), 13);
        EXPECT_EQ(combo.itemText(0), QString());
        EXPECT_EQ(combo.itemData(0).toInt(), 0);
        EXPECT_EQ(combo.itemData(1).toDate(), c.first);
        EXPECT_EQ(combo.itemData(12).toDate(), c.first.addMonths(11));
        EXPECT_EQ(combo.itemText(12), QStringLiteral("%1/%2").arg(c.first.addMonths(11).year())
                                          .arg(c.first.addMonths(11).month()));
        EXPECT_EQ(combo.currentText(), QStringLiteral("2020年1月"));
    }
}

// Text made of spaces only counts as blank too. The message is written only on refusal; on success
// the caller's string stays empty.
TEST(EditModMonth, BlankMonthIsRefused)
{
    struct Case {
        const char* text;
        bool valid;
    };
    const Case cases[] = {{"", false}, {"  ", false}, {"3", true}};
    for (const auto& c : cases) {
        TCmbMonth combo;
        combo.setEditText(QString::fromUtf8(c.text));
        QString error;
        EXPECT_EQ(combo.Validate(&error), c.valid) << c.text;
        EXPECT_EQ(error, c.valid ? QString() : QStringLiteral("ブランクにしないでください。"));
    }
}

// A data module stand-in: each list kind has its own statement and rows.
struct FakeBook {
    QStringList ran;
    // Keyed by the full statement text, so rows reach a combo only if the statement was built with
    // exactly the expected arguments.
    std::map<QString, std::vector<std::pair<int, QString>>> rows;
    std::vector<std::pair<int, QString>> lookups;  // (kind, name) answered below

    // The callbacks capture this object by pointer, so it must outlive the TEditMod made from them
    // and must not be moved. The tests declare the book before the module for that reason.
    TEditModSources Sources()
    {
        TEditModSources s;
        s.RunCodeNameSql = [this](const QString& sql) {
            ran << sql;
            // A statement without prepared rows gives an empty list, because the map's operator[]
            // inserts an empty entry.
            return rows[sql];
        };
        // The arguments are written into the text as numbers, so a swapped or wrong argument shows
        // up as a different statement. The parameter s hides the outer variable of the same name.
        s.MakeHimokuSql = [](THimokuListType t, TSyuSiIdo s, TKariKasi k, bool tok) {
            return QStringLiteral("HIMOKU %1 %2 %3 %4").arg(int(t)).arg(int(s)).arg(int(k)).arg(tok);
        };
        s.MakeHinmeiSql = [](THimokuBunrui b, int code) { return QStringLiteral("HINMEI %1 %2").arg(b).arg(code); };
        s.MakeShopSql = [](THimokuBunrui b, int code) { return QStringLiteral("SHOP %1 %2").arg(b).arg(code); };
        s.MakePersonSql = [] { return QStringLiteral("PERSON"); };
        // Records each query so that a test can check whether a look-up by name took place and
        // with which kind. The answer depends on the name alone, and -1 stands for not found.
        s.CodeOfName = [this](int kind, const QString& name) {
            lookups.emplace_back(kind, name);
            return name == QStringLiteral("食費") ? 101 : -1;
        };
        return s;
    }
};

// Each row pairs one fill method with the single statement it must run and the entries it must
// yield. The entry "すべて" has code 0 and comes first where it is asked for.
TEST(EditModPickList, EachListTypeRunsItsStatement)
{
    FakeBook book;
    // The row with an empty name must not reach the combo, so the expected codes go from 7
    // straight to 9.
    book.rows["HIMOKU 5 3 0 1"] = {{7, "カードA"}, {8, ""}, {9, "カードB"}};
    book.rows["HIMOKU 2 2 1 0"] = {{101, "食費"}};
    book.rows["HINMEI 4 101"] = {{1, "米"}};
    book.rows["SHOP 5 0"] = {{2, "八百屋"}};
    book.rows["PERSON"] = {{3, "太郎"}};
    TEditMod mod(book.Sources());
    struct Case {
        std::function<void(QComboBox*)> fill;
        QString sql;
        QStringList items;
        QList<int> codes;
    };
    const Case cases[] = {
        {[&](QComboBox* c) { mod.SetCreditCombo(c, true, true); }, "HIMOKU 5 3 0 1",
         {"すべて", "カードA", "カードB"}, {0, 7, 9}},
        {[&](QComboBox* c) { mod.SetHimokuCombo(c, hlList, ssDeru, false, kkKari, false); }, "HIMOKU 2 2 1 0",
         {"食費"}, {101}},
        {[&](QComboBox* c) { mod.SetHinmeiCombo(c, 4, false, 101); }, "HINMEI 4 101", {"米"}, {1}},
        {[&](QComboBox* c) { mod.SetShopCombo(c, 5, true, 0); }, "SHOP 5 0", {"すべて", "八百屋"}, {0, 2}},
        {[&](QComboBox* c) { mod.SetPersonCombo(c, false); }, "PERSON", {"太郎"}, {3}},
    };
    for (const auto& c : cases) {
        // Clears the log of the previous case, so the comparison below also proves that the fill
        // ran one statement and no more.
        book.ran.clear();
        QComboBox combo;
        c.fill(&combo);
        EXPECT_EQ(book.ran, QStringList{c.sql});
        QStringList items;
        QList<int> codes;
        for (int i = 0; i < combo.count(); ++i) {
            items << combo.itemText(i);
            codes << combo.itemData(i).toInt();
        }
        EXPECT_EQ(items, c.items) << c.sql.toStdString();
        EXPECT_EQ(codes, c.codes) << c.sql.toStdString();
    }
    // A wait cursor left on the stack by a fill would show up here.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A refill keeps the index while it is below the new count and otherwise goes to 0. Index 2
// survives a refill with three rows but not one with two. No selection (-1) also ends at 0.
TEST(EditModPickList, RefillKeepsTheSelectionWhileItFits)
{
    FakeBook book;
    book.rows["five"] = {{1, "a"}, {2, "b"}, {3, "c"}, {4, "d"}, {5, "e"}};
    book.rows["three"] = {{1, "a"}, {2, "b"}, {3, "c"}};
    book.rows["two"] = {{1, "a"}, {2, "b"}};
    TEditMod mod(book.Sources());
    struct Case {
        int oldIndex;
        const char* refill;
        int newIndex;
    };
    const Case cases[] = {
        {2, "five", 2}, {2, "three", 2}, {2, "two", 0}, {0, "five", 0}, {-1, "five", 0},
    };
    for (const auto& c : cases) {
        QComboBox combo;
        // The names "five", "three" and "two" are passed straight through as statements and serve
        // as keys into the fake rows.
        mod.FillComboFromSql(&combo, "five", false);
        combo.setCurrentIndex(c.oldIndex);
        mod.FillComboFromSql(&combo, QString::fromUtf8(c.refill), false);
        EXPECT_EQ(combo.currentIndex(), c.newIndex) << c.oldIndex << " " << c.refill;
    }
    // A combo the user types into keeps the typed text.
    QComboBox editable;
    editable.setEditable(true);
    mod.FillComboFromSql(&editable, "five", false);
    editable.setEditText(QStringLiteral("zzz"));
    mod.FillComboFromSql(&editable, "three", false);
    EXPECT_EQ(editable.currentText(), QStringLiteral("zzz"));
}

// With "すべて" in front, the combo holds the codes 0, 101 and 102 at indexes 0 to 2. An untouched
// entry answers with its own code, while typed text goes to the look-up by name.
TEST(EditModPickList, ComboCodeOfChosenAndTypedTexts)
{
    FakeBook book;
    book.rows["HIMOKU 2 2 0 0"] = {{101, "食費"}, {102, "住居費"}};
    TEditMod mod(book.Sources());
    struct Case {
        const char* typed;  // nullptr: pick the item at index
        int index;
        int code;
        bool asked;
    };
    const Case cases[] = {
        {nullptr, 0, 0, false},     // "すべて"
        {nullptr, 2, 102, false},
        {"食費", -1, 101, true},    // typed over another entry: looked up by name
        {"交際費", -1, -1, true},   // unknown name: the look-up's own answer
    };
    for (const auto& c : cases) {
        book.lookups.clear();
        QComboBox combo;
        combo.setEditable(true);
        mod.SetHimokuCombo(&combo, hlList, ssDeru, true, kkNon, false);
        // Typed cases first select 住居費 at index 2. Setting the edit text leaves that index in
        // place, so code 102 would come back if the index were trusted over the text.
        combo.setCurrentIndex(c.typed ? 2 : c.index);
        if (c.typed) combo.setEditText(QString::fromUtf8(c.typed));
        EXPECT_EQ(mod.GetComboCode(&combo, TEditMod::lkHimoku), c.code) << c.index;
        EXPECT_EQ(book.lookups.size(), c.asked ? 1u : 0u);
        // 3 is the number under which lkHimoku must arrive at the look-up.
        if (c.asked) EXPECT_EQ(book.lookups[0], std::make_pair(3, QString::fromUtf8(c.typed)));
    }
    QLineEdit notACombo;
    // A widget that is no combo is accepted as an argument and answers -1.
    EXPECT_EQ(mod.GetComboCode(&notACombo, TEditMod::lkHimoku), -1);
}

// These lists are built in, so the module is made without any data sources. The card list uses the
// same codes as the full pay kind list but leaves out 1 and 4 and adds a blank entry with code 0;
// its indexes therefore differ from its codes.
TEST(EditModFixedLists, PayKindsAndTaxHandlings)
{
    TEditMod mod;
    struct Case {
        std::unique_ptr<QComboBox> combo;
        QStringList items;
        QList<int> values;
    };
    // The combos are created without a parent, so the unique_ptr is their only owner.
    Case cases[] = {
        {std::unique_ptr<QComboBox>(mod.CreateCmbPayKind(nullptr)),
         {"請求書", "翌月払い", "分割払い", "ボーナス払い", "手入力"}, {1, 2, 3, 4, 5}},
        {std::unique_ptr<QComboBox>(mod.CreateCmbZeiAtukai(nullptr)), {"対象外", "内税", "外税"}, {0, 1, 2}},
        {std::unique_ptr<QComboBox>(mod.CreateCmbCreditPayKind(nullptr)), {"", "翌月払い", "分割払い", "手入力"},
         {0, 2, 3, 5}},
    };
    for (const auto& c : cases) {
        QStringList items;
        QList<int> values;
        for (int i = 0; i < c.combo->count(); ++i) {
            items << c.combo->itemText(i);
            values << c.combo->itemData(i).toInt();
        }
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(values, c.values);
    }
}

// The raw amount -12345000 is -1,234.5. Two decimals show it as -1,234.50, and none rounds it half
// away from zero to -1,235. SetFormat comes before the editors are created, which is the order
// covered here.
TEST(EditModFormat, BookDecimalsReachNewEditors)
{
    struct Case {
        int bookDecimals;
        const char* shown;
    };
    const Case cases[] = {{2, "-1,234.50"}, {0, "-1,235"}};
    for (const auto& c : cases) {
        TEditMod mod;
        mod.SetFormat(c.bookDecimals);
        std::unique_ptr<TMyCalcEdit> calc(mod.CreateCalcGaku(nullptr));
        std::unique_ptr<TEditGakuReadOnly> ro(mod.CreateEditGakuReadOnly(nullptr));
        const auto amount = Currency::fromRaw(-12345000);
        calc->SetValue(amount);
        ro->SetValue(amount);
        EXPECT_EQ(calc->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(ro->text(), QString::fromUtf8(c.shown));
    }
}

}  // namespace

namespace {

// Both holiday tables are global, so they are emptied before and after the test. Company and
// personal holidays are entered on purpose: only the public kind may change a colour.
TEST(EditModDateEdit, PublicHolidaysAndSundaysRedSaturdaysBlue)
{
    HoliDayList.clear();
    HoliDayDic.clear();
    auto addDay = [](const QDate& d, THoliDayType t) {
        THoliDayRec rec;
        rec.RecDate = d;
        rec.HoliDayType = THoliDaySet{t};
        HoliDayList.push_back(rec);
        // The dictionary keeps a pointer into the list, so an entry must not move while later days
        // are added, and the two must be cleared together.
        HoliDayDic.insert(d, &HoliDayList.back());
    };
    addDay(QDate(2024, 3, 20), hdPublic);    // Wednesday
    addDay(QDate(2024, 3, 21), hdCompany);   // Thursday
    addDay(QDate(2024, 3, 22), hdPersonal);  // Friday
    const QColor normal(1, 2, 3);
    struct Case {
        QDate day;
        QColor color;
    };
    // The Wednesday is red only because it is a public holiday. Saturday, Sunday and Monday have
    // no entry, so their colour comes from the weekday alone.
    const Case cases[] = {
        {QDate(2024, 3, 20), Qt::red},  {QDate(2024, 3, 21), normal}, {QDate(2024, 3, 22), normal},
        {QDate(2024, 3, 23), Qt::blue}, {QDate(2024, 3, 24), Qt::red}, {QDate(2024, 3, 25), normal},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDateEditHoliday::DayColor(c.day, normal), c.color) << c.day.toString().toStdString();

    TDateEditHoliday edit;
    // Formats are set for the given month only, and only for days that differ from the normal
    // colour. 6 April is a Saturday and would be blue if the next month were included.
    edit.ColourMonth(2024, 3);
    QCalendarWidget* calendar = edit.calendarWidget();
    EXPECT_EQ(calendar->dateTextFormat(QDate(2024, 3, 20)).foreground().color(), QColor(Qt::red));
    EXPECT_EQ(calendar->dateTextFormat(QDate(2024, 3, 23)).foreground().color(), QColor(Qt::blue));
    EXPECT_FALSE(calendar->dateTextFormat().contains(QDate(2024, 3, 21)));
    EXPECT_FALSE(calendar->dateTextFormat().contains(QDate(2024, 4, 6)));  // a day of the next month
    HoliDayList.clear();
    HoliDayDic.clear();
}

// For 2024 the year list runs from 14 years back to 5 years ahead, 2010 to 2029. The month list
// begins after the closing month and wraps at December, so closing month 3 gives April to March
// and 12 gives January to December.
TEST(EditModYears, YearAndAccountingMonthLists)
{
    std::unique_ptr<QComboBox> years(TEditMod::CreateCmbYear(nullptr, 2024));
    ASSERT_EQ(years->count(), 20);
    EXPECT_EQ(years->itemData(0).toInt(), 2010);
    EXPECT_EQ(years->itemText(19), QStringLiteral("2029"));
    struct Case {
        int simeTuki;
        QList<int> months;
    };
    const Case cases[] = {
        {3, {4, 5, 6, 7, 8, 9, 10, 11, 12, 1, 2, 3}},
        {12, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QComboBox> getudo(TEditMod::CreateCmbGetudo(nullptr, c.simeTuki));
        QList<int> months;
        for (int i = 0; i < getudo->count(); ++i) months << getudo->itemData(i).toInt();
        EXPECT_EQ(months, c.months);
    }
}

}  // namespace

namespace {

// 支出 (group) > 食費 (50) > 外食 (60); 支出 > 空き (group, only a hidden
// member); 収入 (group) > 給与 (60); 支出 > 秘密 (60, special).
struct SmallBook {
    // Tree nodes point at these elements. A deque keeps their addresses valid when more are added
    // at the end, which a vector would not.
    std::deque<THimokuData> data;
    TTree tree;

    // Stores the record first and then hangs a node on it under the given parent. The returned
    // node serves as parent for the next level.
    TNode* Add(TNode* parent, int code, const char* name, int type, TBunrui1 bu1, bool visible = true,
               bool special = false)
    {
        THimokuData& h = data.emplace_back();
        h.Code = code;
        h.DataName = QString::fromUtf8(name);
        h.NodeType = THimokuNodeType(type);
        h.Bunrui1 = bu1;
        h.Visible = visible;
        h.Tokubetu = special;
        return tree.AddChildObject(parent, &h);
    }
    // 支出 with code 2 is added before 収入 with code 1, so the expected outlines show that top-level
    // order follows the tree and not the code.
    SmallBook()
    {
        TNode* deru = Add(tree.TopNode(), 2, "支出", 40, bu1Deru);
        TNode* food = Add(deru, 100, "食費", 50, bu1Deru);
        Add(food, 101, "外食", 60, bu1Deru);
        TNode* empty = Add(deru, 200, "空き", 40, bu1Deru);
        Add(empty, 201, "隠し", 60, bu1Deru, false);
        Add(deru, 300, "秘密", 60, bu1Deru, true, true);
        TNode* iri = Add(tree.TopNode(), 1, "収入", 40, bu1Iri);
        Add(iri, 400, "給与", 60, bu1Iri);
    }
};

// Flattens the tree depth first, with one leading space per level, so a whole structure can be
// compared as a list of strings.
QStringList Outline(QTreeWidget* tree)
{
    QStringList lines;
    // A std::function captured by reference is needed because the lambda calls itself.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        lines << QString(depth, u' ') + item->text(0);
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
    return lines;
}

TEST(EditModTreePicker, BuildsSelectsAndAnswersCodes)
{
    SmallBook book;
    const bool oldShow = CommonState().TokubetuShow();
    TEditMod mod;
    struct Case {
        TBunrui1Set bu1;
        bool withAll;
        bool special;
        QStringList outline;
    };
    // The group 空き appears in none of the outlines, as its only member is hidden. 秘密 shows up only
    // while special categories are switched on, and an empty set means no filter by kind. With
    // "すべて", all else sits one level deeper.
    const Case cases[] = {
        {TBunrui1Set{bu1Deru}, true, false, {"すべて", " 支出", "  食費", "   外食"}},
        {TBunrui1Set{bu1Deru}, false, true, {"支出", " 食費", "  外食", " 秘密"}},
        {TBunrui1Set{}, false, false, {"支出", " 食費", "  外食", "収入", " 給与"}},
    };
    for (const auto& c : cases) {
        // Has to precede SetTreeCombo, since the switch decides which nodes are put in the tree.
        CommonState().SetTokubetuShow(c.special);
        THimokuTreePicker picker;
        mod.SetTreeCombo(&picker, ssDeru, c.bu1, c.withAll, &book.tree);
        EXPECT_EQ(Outline(picker.Tree()), c.outline);
        EXPECT_EQ(mod.GetComboCode(&picker, TEditMod::lkHimoku), 0);  // "すべて" or nothing chosen
    }
    CommonState().SetTokubetuShow(false);

    THimokuTreePicker picker;
    mod.SetTreeCombo(&picker, ssDeru, TBunrui1Set{}, true, &book.tree);
    struct Pick {
        const char* name;
        bool found;
        int code;
    };
    // The picks run in sequence on one picker. "給" finds 給与, so part of a name is enough, but a
    // trailing space is not trimmed. A failed search also drops the earlier choice: after 給与 with
    // code 400, the unknown name gives 0.
    const Pick picks[] = {{"外食", true, 101}, {"給", true, 400}, {"交際費", false, 0}, {"食費 ", false, 0}};
    for (const auto& p : picks) {
        EXPECT_EQ(TEditMod::SelectTreeViewNode(&picker, QString::fromUtf8(p.name)), p.found) << p.name;
        EXPECT_EQ(mod.GetComboCode(&picker, TEditMod::lkHimoku), p.code) << p.name;
    }
    // A rebuild keeps the chosen category.
    TEditMod::SelectTreeViewNode(&picker, QStringLiteral("給与"));
    mod.SetTreeCombo(&picker, ssDeru, TBunrui1Set{}, true, &book.tree);
    EXPECT_EQ(picker.Text(), QStringLiteral("給与"));
    // Puts back the switch saved at the start, because it outlives this test.
    CommonState().SetTokubetuShow(oldShow);
}

}  // namespace

namespace {

// The order followed is a, b, e, d, with c disabled and label reachable only by click. The flag
// tabStopsOnly changes two things when false: only direct children of the form count, and the
// click-only control joins in. The form is never shown, so the answer must not depend on widgets
// being on screen.
TEST(EditModFocus, NextControlInTabOrder)
{
    QWidget form;
    auto* a = new QLineEdit(&form);
    auto* b = new QLineEdit(&form);
    auto* c = new QLineEdit(&form);
    c->setEnabled(false);
    auto* frame = new QWidget(&form);
    auto* e = new QLineEdit(frame);
    auto* d = new QLineEdit(&form);
    auto* label = new QLineEdit(&form);
    label->setFocusPolicy(Qt::ClickFocus);  // no tab stop
    QWidget stranger;
    struct Case {
        QWidget* from;
        bool forward;
        bool tabStopsOnly;
        QWidget* to;
    };
    const Case cases[] = {
        {b, true, true, e},          // the disabled one is passed over
        {b, true, false, d},         // a grandchild is no direct control
        {d, true, false, label},     // without tab stops a click-only control counts
        {d, true, true, a},          // wraps around
        {a, false, true, d},
        {&stranger, true, true, a},  // not on the form: from the last
        {&stranger, false, true, d}, // not on the form: from the first, backward
    };
    // The method returns the widget it chose, so the test needs no real focus change, which would
    // require an active window.
    for (const auto& c : cases) EXPECT_EQ(TEditMod::FocusNextControl(&form, c.from, c.forward, c.tabStopsOnly), c.to);
}

// Unlike the plain fill methods, the lookup forms put an entry with code 0 first even when "すべて"
// is not wanted; its text is then empty. That entry is selected after the fill.
TEST(EditModPickList, LookupFormsStartWithCodeZero)
{
    FakeBook book;
    book.rows["PERSON"] = {{3, "太郎"}, {4, "花子"}};
    book.rows["HINMEI 4 9"] = {{1, "米"}};
    TEditMod mod(book.Sources());
    struct Case {
        std::function<void(QComboBox*)> fill;
        QStringList items;
    };
    const Case cases[] = {
        {[&](QComboBox* c) { mod.SetPersonLookupCombo(c, true); }, {"すべて", "太郎", "花子"}},
        {[&](QComboBox* c) { mod.SetHinmeiLookupCombo(c, 4, false, 9); }, {"", "米"}},
    };
    for (const auto& c : cases) {
        QComboBox combo;
        // Leftover content, to prove that a fill replaces the list and does not append to it.
        combo.addItem(QStringLiteral("old"), 99);
        c.fill(&combo);
        QStringList items;
        for (int i = 0; i < combo.count(); ++i) items << combo.itemText(i);
        EXPECT_EQ(items, c.items);
        EXPECT_EQ(combo.currentIndex(), 0);
        EXPECT_EQ(mod.GetComboCode(&combo, TEditMod::lkPerson), 0);
    }
}

}  // namespace

namespace {

// Each row from 20 to 50 fails exactly one condition for the card list, and the last row has
// another category kind. What remains is sorted by code, so 10 comes before 30 although it was
// given later.
TEST(EditModDataSet, CreditCardsAreVisibleUserCardsByCode)
{
    TEditMod mod;
    const std::vector<TEditModHimokuRow> rows = {
        {30, "カードC", TEditMod::CreditBunrui, false, true, false},
        {10, "カードA", TEditMod::CreditBunrui, false, true, false},
        {20, "システム", TEditMod::CreditBunrui, true, true, false},
        {40, "隠し", TEditMod::CreditBunrui, false, false, false},
        {50, "削除済み", TEditMod::CreditBunrui, false, true, true},
        {5, "食費", 2, false, true, false},
    };
    mod.SetDataSet(rows);
    using List = std::vector<std::pair<int, QString>>;
    EXPECT_EQ(mod.CreditList(), (List{{10, "カードA"}, {30, "カードC"}}));
    // The full list does no filtering and keeps hidden and deleted rows, but it is sorted too,
    // which puts code 5 in front. The size check must come first, as front() needs a non-empty
    // list.
    ASSERT_EQ(mod.HimokuAllList().size(), rows.size());
    EXPECT_EQ(mod.HimokuAllList().front(), std::make_pair(5, QStringLiteral("食費")));
    std::unique_ptr<QComboBox> credit(mod.CreateCmbCredit(nullptr));
    ASSERT_EQ(credit->count(), 2);
    EXPECT_EQ(credit->itemData(1).toInt(), 30);
    mod.CloseDataSet();
    EXPECT_TRUE(mod.CreditList().empty());
}

}  // namespace

namespace {

// Opens up the protected initStyleOption, so the text a cell would paint can be read without
// painting it.
struct ShownComboDelegate : TEditModComboDelegate {
    using TEditModComboDelegate::TEditModComboDelegate;
    QString Shown(const QModelIndex& index) const
    {
        QStyleOptionViewItem option;
        initStyleOption(&option, index);
        return option.text;
    }
};

// The model holds codes, not texts or indexes. Picking index 4 in the pay kind combo stores
// pkManual, and the cell then shows 手入力. A blank month is reported, keeps its editor open and
// leaves the stored 4 alone.
TEST(EditModComboDelegate, CellsShowTextsStoreDataAndRefuseABlankMonth)
{
    TEditMod mod;
    QStandardItemModel model(1, 2);
    model.setData(model.index(0, 0), int(pkBunkatu));
    model.setData(model.index(0, 1), 4);
    QTableView view;
    view.setModel(&model);
    // Both delegates have the view as parent, because setting a column delegate does not pass
    // ownership.
    auto* payKinds = new ShownComboDelegate([&](QWidget* p) { return mod.CreateCmbPayKind(p); }, &view);
    auto* months = new TEditModComboDelegate([](QWidget* p) { return new TCmbMonth(p); }, &view);
    QStringList reports;
    months->SetErrorReport([&](const QString& m) { reports << m; });
    view.setItemDelegateForColumn(0, payKinds);
    view.setItemDelegateForColumn(1, months);
    view.show();

    struct Case {
        int column;
        QString typedOrPicked;  // month: the text; pay kind: the item index as text
        bool stillEditing;
        int modelValue;
        QStringList reports;
    };
    const Case cases[] = {
        {0, QStringLiteral("4"), false, int(pkManual), {}},
        {1, QString(), true, 4, {QStringLiteral("ブランクにしないでください。")}},
        {1, QStringLiteral("11"), false, 11, {}},
    };
    for (const auto& c : cases) {
        reports.clear();
        const QModelIndex index = model.index(0, c.column);
        view.edit(index);
        auto* combo = qobject_cast<QComboBox*>(view.indexWidget(index));
        ASSERT_NE(combo, nullptr);
        // The month combo takes free text, while the pay kind combo can only be set by index, so
        // the case's text is converted to a number for it.
        if (combo->isEditable())
            combo->setEditText(c.typedOrPicked);
        else
            combo->setCurrentIndex(c.typedOrPicked.toInt());
        PressKey(combo, Qt::Key_Return);
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(view.indexWidget(index) != nullptr, c.stillEditing) << c.column;
        EXPECT_EQ(model.data(index).toInt(), c.modelValue);
        EXPECT_EQ(reports, c.reports);
        // Committing 4 closes the refused editor and leaves the model at its earlier value, so the
        // next case can open a new editor on the same cell.
        if (c.stillEditing) {
            combo->setEditText(QStringLiteral("4"));
            PressKey(combo, Qt::Key_Return);
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    EXPECT_EQ(payKinds->Shown(model.index(0, 0)), QStringLiteral("手入力"));
}

}  // namespace
