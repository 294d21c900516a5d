// The tax lines of a voucher: grouping, rounding, the spread of rounding
// differences per rate, locked and fixed lines, the shared shop, person and
// account, the checks that stop a run, and a failure in the middle.
#include "MeisaiTestValues.h"
#include "EntryBookFixture.h"
#include "Exceptions.h"
#include "FormatSettings.h"
#include "MeisaiZeiCalc.h"

#include <QScopeGuard>

using namespace zk::entrytest;
using namespace zk::ds;
using zk::Currency;
using zk::MsgButton;

namespace {

// Runs the tax calculation on a voucher's lines and compares the resulting tax lines as short
// strings. A TaxCase goes through Start, which builds the page, its lines, the lock date and the
// prepared answers, then through Run, which calls the calculator under a guard flag, and TaxLines
// turns the outcome into text. Start has to come before Run, since it binds the calculator to the
// current model. Rounding depends on two global settings, which the fixture saves and restores.
// Amounts from sen count hundredths while Currency keeps four decimals: sen(1005) is raw 100500,
// or 10.05.
QVariant sen(qint64 n) { return QVariant::fromValue(Currency::fromRaw(n * 100)); }

// A taxable line of the expense page.
TestLine taxed(int no, int kari, const QVariant& gaku, int rate, int zei = zaSoto, const QDate& day = kDay,
               QVariantMap more = {})
{
    // Inserting into a QMap replaces existing keys, so the arguments win over the same keys in
    // more. The amount travels as a variant here, which lets a case pass fractions made with sen.
    more.insert({{"KINGAKU", gaku}, {"ZEIATUKAI", zei}, {"ZEIRITU", money(rate)}});
    return {.DataNo = no, .Kari = kari, .Kasi = kCash, .Date = day, .more = more};
}
// A tax line of item 1 (computed) or 2 (typed by hand).
TestLine taxLine(int no, int kari, int item, qint64 gaku, int rate, const QDate& day = kDay, QVariantMap more = {})
{
    // A tax line is itself marked zaNon, so a later run does not take it as a taxable line and tax
    // the tax.
    more.insert({{"KINGAKU", money(gaku)}, {"ZEIATUKAI", int(zaNon)}, {"ZEIRITU", money(rate)}, {"HINMEICODE", item}});
    return {.DataNo = no, .Kari = kari, .Kasi = kCash, .Date = day, .more = more};
}

// One run with its settings and its outcome. The defaults describe direct entry of clothes with
// whole amounts, rounding half away from zero, no lock and no questions, so a case names only what
// differs. Designated initializers must follow the order of the fields, so a reordered field
// breaks the cases that use it.
struct TaxCase {
    const char* name;
    std::vector<TestLine> lines;
    QStringList expected;  // the tax lines afterwards, in display order
    TDataStyle style = dsNormal;
    int category = kClothes;  // of direct entry
    int decimals = 0;
    int mode = 0;  // 0 half away from zero, 1 toward zero
    bool zeiAuto = false;
    // A default QDate is null and means that nothing is locked.
    QDate lock;
    // Given to the prompt in the order in which the questions come up; questions is how many of
    // them the run must ask.
    QList<MsgButton> answers;
    int questions = 0;
};

// Holds one calculator for all cases of a test, together with the global settings as they were
// before it.
class ZeiCalc : public EntryBookFixture {
protected:
    void SetUp() override
    {
        EntryBookFixture::SetUp();
        savedDecimals = FormatSettings().CurrencyDecimals;
        savedMode = TaxCalcMode;
    }
    // Decimals and rounding mode outlive the fixture object, so without this a case with two
    // decimals would change the results of later tests in the same process.
    void TearDown() override
    {
        FormatSettings().CurrencyDecimals = savedDecimals;
        TaxCalcMode = savedMode;
        EntryBookFixture::TearDown();
    }
    // Called once per case within a test, so it sets each option again, even those at their
    // default; otherwise the previous case's lock, answers or rounding would carry over.
    void Start(const TaxCase& c)
    {
        Fresh();
        FormatSettings().CurrencyDecimals = c.decimals;
        TaxCalcMode = uint8_t(c.mode);
        if (c.style == dsNormal) Direct(ssDeru, c.category, kDay);
        else Voucher(ssDeru, c.style, 80, 0, kDay);
        // The case is const, so the styles are filled in on a copy.
        std::vector<TestLine> lines = c.lines;
        // In a voucher, lines left at dsNormal take the voucher's style, while a style given
        // explicitly through the Style field stays. A voucher case therefore cannot hold a
        // dsNormal line by way of that field.
        if (c.style != dsNormal)
            for (TestLine& l : lines)
                if (l.Style == dsNormal) l.Style = c.style;
        Lines(lines);
        // The lock comes after the lines, so lines on a locked date are already in place when it
        // starts to apply.
        CommonState().SetMainLockDate(c.lock);
        prompt.answers = c.answers;
        // Bound again for each case, after Fresh, so that the calculator works on the model this
        // case has filled.
        calc.SetMeisaiMod(mod.get());
        calc.SetZeiAutoData(c.zeiAuto);
    }
    // As the line grid's tax command runs it.
    void Run()
    {
        // An edit still open in the grid has to end first, because the calculation works on the
        // stored rows.
        mod->MeisaiClt.CheckBrowseMode();
        mod->SetNowSetMeisaiData(true);
        // Clears the flag on every way out, including an exception from CalcExecute. It fires when
        // Run returns, so the scroll handler below still runs with the flag set, and a throwing
        // calculation skips that handler.
        const auto clear = qScopeGuard([this] { mod->SetNowSetMeisaiData(false); });
        calc.CalcExecute();
        mod->MeisaiCltAfterScroll(mod->MeisaiClt);
    }
    // "05-10 103 #1 8% 80 ←100" per tax line; then what differs from a
    // plain tax line of this page: the tax mark, another style or origin,
    // FIXED, a shop and a person.
    QStringList TaxLines()
    {
        QStringList out;
        TClientDataSet all;
        // A cloned cursor has its own position, so reading the lines does not move the grid's
        // current record.
        all.CloneCursor(mod->MeisaiClt);
        for (all.First(); !all.Eof(); all.Next()) {
            auto v = [&all](const char* name) { return all.FieldByName(QString::fromLatin1(name)).Value(); };
            const int item = v("HINMEICODE").toInt();
            // Item 1 or 2 is what makes a line a tax line; the expense lines they came from are
            // left out.
            if (item != 1 && item != 2) continue;
            // The two-argument arg call fills rate and amount in one pass, and the percent sign
            // after the fourth marker is literal: rate 8 and amount 80 give "8% 80".
            QString s = QStringLiteral("%1 %2 #%3 %4% %5 ←%6")
                            .arg(v("RECDATE").toDate().toString(QStringLiteral("MM-dd")))
                            .arg(v("KARICODE").toInt())
                            .arg(item)
                            .arg(v("ZEIRITU").value<Currency>().toString(), v("KINGAKU").value<Currency>().toString())
                            .arg(v("KASICODE").toInt());
            if (v("ZEIATUKAI").toInt() != zaNon) s += QStringLiteral(" z%1").arg(v("ZEIATUKAI").toInt());
            // Style and origin are compared with the page's own values, so a line that wrongly
            // keeps another mode's style shows up as extra text and fails the comparison.
            if (v("STYLE").toInt() != mod->DataStyle()) s += QStringLiteral(" style%1").arg(v("STYLE").toInt());
            if (v("ORIGIN").toInt() != mod->Origin()) s += QStringLiteral(" origin%1").arg(v("ORIGIN").toInt());
            if (v("FIXED").toBool()) s += QStringLiteral(" fixed");
            // The code is printed only next to a name; a line with a shop code but an empty name
            // looks like one without a shop.
            if (!v("ShopName").toString().isEmpty())
                s += QStringLiteral(" @%1:%2").arg(v("ShopName").toString()).arg(v("SHOPCODE").toInt());
            if (!v("PersonName").toString().isEmpty())
                s += QStringLiteral(" +%1:%2").arg(v("PersonName").toString()).arg(v("PERSONCODE").toInt());
            out << s;
        }
        return out;
    }
    // Every line with every field, for "nothing changed".
    QStringList AllLines()
    {
        QStringList out;
        TClientDataSet all;
        all.CloneCursor(mod->MeisaiClt);
        for (all.First(); !all.Eof(); all.Next()) {
            QStringList row;
            // A null and an empty string both print as nothing, so a change from one to the other
            // does not show in this comparison.
            for (int i = 0; i < all.FieldCount(); ++i) row << all.Fields(i).Value().toString();
            out << row.join(u'|');
        }
        return out;
    }

    TMeisaiZeiCalc calc;
    int savedDecimals = 0;
    uint8_t savedMode = 0;
};

const QDate kDay11 = kDay.addDays(1), kDay12 = kDay.addDays(2);
const QVariantMap kSuper{{"SHOPCODE", 5}, {"ShopName", QStringLiteral("スーパー")}};
const QVariantMap kMarket{{"SHOPCODE", 6}, {"ShopName", QStringLiteral("市場")}};
const QVariantMap kHanako{{"PERSONCODE", 3}, {"PersonName", QStringLiteral("花子")}};
QVariantMap with(QVariantMap a, const QVariantMap& b)
{
    // On a shared key the values of b win.
    a.insert(b);
    return a;
}
const QVariantMap kSuperHanako = with(kSuper, kHanako);
const QVariantMap kFromBank{{"KASICODE", kBank}};

TEST_F(ZeiCalc, TaxLinesOfAVoucher)
{
    // Each group is rounded alone, then its rate's total, and the difference goes to one group.
    // For 1005 and 1006 at 8 %, 80.4 and 80.48 both round to 80, but the total 160.88 rounds to
    // 161. The missing 1 goes to the second group, whose rounding lost 0.48 against 0.4. Toward
    // zero, two lines of 10 give 0.8 each, cut to 0, while 1.6 is cut to 1, so the first group
    // gets 1. In the case with two rates, 240.96 rounds to 241 against three times 80; the rate-10
    // group lost 0.4, more than their 0.32, yet must stay at 100.
    const std::vector<TaxCase> cases{
        {.name = "one line at 8 %: the group's date and category, the page's style and origin",
         .lines = {taxed(1, kClothes, money(1000), 8)},
         .expected = {"05-10 103 #1 8% 80 ←100"}},
        {.name = "half away from zero: the rate's difference goes to the group with the lowest rounding difference",
         .lines = {taxed(1, kGroceries, money(1005), 8), taxed(2, kDrinks, money(1006), 8)},
         .expected = {"05-10 134 #1 8% 80 ←100", "05-10 135 #1 8% 81 ←100"},
         .category = kFood},
        {.name = "toward zero: two tied groups, the first one met takes the step, the other gets no line",
         .lines = {taxed(1, kGroceries, money(10), 8), taxed(2, kDrinks, money(10), 8)},
         .expected = {"05-10 134 #1 8% 1 ←100"},
         .category = kFood,
         .mode = 1},
        {.name = "rates 8 and 10: the rate-10 line would take the difference of 8 if the rates were pooled",
         .lines = {taxed(1, kGroceries, money(1004), 8), taxed(2, kGroceries, money(1004), 8, zaSoto, kDay11),
                   taxed(3, kGroceries, money(1004), 8, zaSoto, kDay12), taxed(4, kDrinks, money(1004), 10)},
         .expected = {"05-10 134 #1 8% 81 ←100", "05-11 134 #1 8% 80 ←100", "05-12 134 #1 8% 80 ←100",
                      "05-10 135 #1 10% 100 ←100"},
         .category = kFood},
        {.name = "two decimals: a difference of 0.01 moves one group by 0.01",
         .lines = {taxed(1, kGroceries, sen(1005), 8), taxed(2, kDrinks, sen(1006), 8)},
         .expected = {"05-10 134 #1 8% 0.8 ←100", "05-10 135 #1 8% 0.81 ←100"},
         .category = kFood,
         .decimals = 2},
        {.name = "tax included and no tax are not taxed; unspecified is taxed as added",
         .lines = {taxed(1, kClothes, money(1000), 8, zaUti), taxed(2, kClothes, money(1000), 8, zaNon),
                   taxed(3, kClothes, money(500), 8, zaDontCare)},
         .expected = {"05-10 103 #1 8% 40 ←100"}},
        {.name = "direct entry taxes its own and scheduled lines, not a receipt's or the income page's",
         .lines = {taxed(1, kClothes, money(1000), 8, zaSoto, kDay, {{"STYLE", int(dsReceipt)}}),
                   taxed(2, kClothes, money(1000), 8, zaSoto, kDay, {{"ORIGIN", int(ogIri)}}),
                   taxed(3, kClothes, money(500), 8, zaSoto, kDay, {{"STYLE", int(dsReserve)}})},
         .expected = {"05-10 103 #1 8% 40 ←100"}},
        {.name = "a locked date is neither grouped nor given a line, and its unfixed tax line stays",
         .lines = {taxed(1, kClothes, money(1000), 8), taxed(2, kClothes, money(500), 8, zaSoto, kDay11),
                   taxLine(3, kClothes, 1, 70, 8)},
         .expected = {"05-10 103 #1 8% 70 ←100", "05-11 103 #1 8% 40 ←100"},
         .lock = kDay},
        {.name = "a FIXED tax line keeps its amount; a group whose tax rounds to 0 loses its old line",
         .lines = {taxed(1, kClothes, money(1000), 8), taxLine(2, kClothes, 1, 70, 8, kDay, {{"FIXED", true}}),
                   taxed(3, kClothes, money(5), 8, zaSoto, kDay11), taxLine(4, kClothes, 1, 30, 8, kDay11)},
         .expected = {"05-10 103 #1 8% 70 ←100 fixed"}},
        {.name = "a hand-entered tax line goes; another mode's tax line stays; the old line is reused",
         .lines = {taxed(1, kClothes, money(1000), 8), taxLine(2, kClothes, 2, 50, 8),
                   taxLine(3, kClothes, 1, 20, 8, kDay, {{"STYLE", int(dsReceipt)}}), taxLine(4, kClothes, 1, 99, 8)},
         .expected = {"05-10 103 #1 8% 20 ←100 style2", "05-10 103 #1 8% 80 ←100"}},
        {.name = "no tax target: every editable tax line goes",
         .lines = {taxed(1, kClothes, money(1000), 8, zaUti), taxLine(2, kClothes, 1, 80, 8),
                   taxLine(3, kClothes, 2, 30, 8)},
         .expected = {}},
        {.name = "automatic lines: one shop and one person are shared",
         .lines = {taxed(1, kClothes, money(1000), 8, zaSoto, kDay, kSuperHanako),
                   taxed(2, kClothes, money(500), 8, zaSoto, kDay11, kSuperHanako)},
         .expected = {"05-10 103 #1 8% 80 ←100 @スーパー:5 +花子:3", "05-11 103 #1 8% 40 ←100 @スーパー:5 +花子:3"},
         .zeiAuto = true},
        {.name = "automatic lines: two shops give none, the one person is still shared",
         .lines = {taxed(1, kClothes, money(1000), 8, zaSoto, kDay, kSuperHanako),
                   taxed(2, kClothes, money(500), 8, zaSoto, kDay, with(kMarket, kHanako))},
         .expected = {"05-10 103 #1 8% 120 ←100 +花子:3"},
         .zeiAuto = true},
        {.name = "automatic lines: a receipt's shop stays on its header",
         .lines = {taxed(1, kClothes, money(1000), 8, zaSoto, kDay, kSuper)},
         .expected = {"05-10 103 #1 8% 80 ←100"},
         .style = dsReceipt,
         .zeiAuto = true},
        {.name = "the account question answered No asks again at the next line; Yes unifies",
         .lines = {taxed(1, kClothes, money(1000), 8, zaSoto, kDay, kFromBank),
                   taxed(2, kClothes, money(500), 8, zaSoto, kDay11, kFromBank),
                   taxed(3, kClothes, money(250), 8, zaSoto, kDay12, kFromBank)},
         .expected = {"05-10 103 #1 8% 80 ←100", "05-11 103 #1 8% 40 ←124", "05-12 103 #1 8% 20 ←124"},
         .zeiAuto = true,
         .answers = {MsgButton::No, MsgButton::Yes},
         .questions = 2},
        {.name = "without the automatic option nothing is shared or asked",
         .lines = {taxed(1, kClothes, money(1000), 8, zaSoto, kDay, with(kSuper, kFromBank))},
         .expected = {"05-10 103 #1 8% 80 ←100"}},
    };
    for (const TaxCase& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c);
        Run();
        EXPECT_EQ(TaxLines(), c.expected);
        // In the case with two answers, No leaves the first tax line on account 100, the second
        // line asks again, and Yes moves it and the third to 124 without a third question. The
        // line already answered with No is not changed afterwards. A wrong count ends the whole
        // test here, so the remaining cases do not run.
        ASSERT_EQ(prompt.asked.size(), c.questions) << prompt.asked.join(u'\n').toStdString();
        for (const QString& q : prompt.asked)
            EXPECT_EQ(q, QStringLiteral("消費税の出金口座も 普通預金 に統一しますか？"));
        // Lines change many times during a run; the guard flag set in Run must keep each change
        // from starting a recalculation.
        EXPECT_TRUE(sums.empty()) << "no per-line recalculation while the run lasts";
        EXPECT_EQ(mod->MeisaiCltClone.State(), TDataSetState::dsBrowse);
    }
}

TEST_F(ZeiCalc, AFailedCheckTouchesNoTaxLine)
{
    // A null variant stands for a line whose paying account is not filled in, as opposed to a code
    // of 0.
    const QVariantMap noKasi{{"KASICODE", QVariant()}};
    // One bad line added behind lines that would pass, with the message it must raise.
    struct Check {
        const char* name;
        TestLine bad;
        QString message;  // empty: the run goes through
        bool zeiAuto = false;
    };
    const std::vector<Check> checks{
        {"no category", taxed(5, 0, money(300), 8), QStringLiteral("費目が未定です。")},
        {"no paying account", taxed(5, kClothes, money(300), 8, zaSoto, kDay, noKasi), QStringLiteral("出金元が未定です。")},
        {"an automatic tax line without its account", taxLine(5, kClothes, 1, 10, 8, kDay, noKasi),
         QStringLiteral("出金元が未定です。")},
        {"... passes with the automatic option", taxLine(5, kClothes, 1, 10, 8, kDay, noKasi), QString(), true},
    };
    for (const Check& check : checks) {
        SCOPED_TRACE(check.name);
        // The bad line comes last, after a taxable line and an old tax line of 55. A run that
        // changed tax lines before it had checked all the lines would already have altered the 55.
        TaxCase c{.lines = {taxed(1, kClothes, money(1000), 8), taxLine(2, kClothes, 1, 55, 8),
                            {.DataNo = 3, .Date = kDay}, check.bad},
                  .zeiAuto = check.zeiAuto};
        Start(c);
        // Taken after Start, so it shows the lines exactly as the run finds them.
        const QStringList before = AllLines();
        Run();
        if (check.message.isEmpty()) {
            EXPECT_EQ(prompt.asked, QStringList{});
            // With the option on, the tax line without an account is no obstacle: the old 55 and
            // 10 give way to a single line of 80, which is 8 % of 1000.
            EXPECT_EQ(TaxLines(), QStringList{"05-10 103 #1 8% 80 ←100"});
            continue;
        }
        EXPECT_EQ(prompt.asked, QStringList{check.message});
        QStringList expected = before;
        expected.removeAt(2);  // the empty line is dropped before the checks
        EXPECT_EQ(AllLines(), expected);
    }

    // A line without a date (a voucher's line may lack one).
    TaxCase c{.lines = {taxed(1, kClothes, money(1000), 8)}};
    Start(c);
    // The date is cleared through the clone, and the run on the main dataset sees it because both
    // work on the same rows.
    mod->MeisaiCltClone.Locate(QStringLiteral("DATANO"), 1);
    mod->MeisaiCltClone.Edit();
    mod->MeisaiCltClone.FieldByName(QStringLiteral("RECDATE")).Clear();
    mod->MeisaiCltClone.Post();
    Run();
    EXPECT_EQ(prompt.asked, QStringList{QStringLiteral("日付が未定です")});
    // The line would give 80 of tax, so an empty result shows that the date check stopped the run
    // before a tax line was added.
    EXPECT_EQ(TaxLines(), QStringList{});
}

TEST_F(ZeiCalc, AFailureInTheMiddleReachesTheCaller)
{
    // A tax beyond the money range.
    TaxCase c{.lines = {taxLine(1, kClothes, 1, 55, 8), taxed(2, kClothes, money(900'000'000'000'000), 8)}};
    Start(c);
    // The exception must pass through both CalcExecute and Run; no message box replaces it.
    EXPECT_THROW(Run(), zk::EMathError);
    EXPECT_FALSE(mod->NowSetMeisaiData()) << "the grid's command clears its guard on failure";
    EXPECT_EQ(mod->MeisaiCltClone.State(), TDataSetState::dsBrowse);
    // The old tax line of 55 now reads 0: existing amounts are zeroed before the new ones are
    // worked out, and a failure in between does not bring them back.
    EXPECT_EQ(TaxLines(), QStringList{"05-10 103 #1 8% 0 ←100"}) << "the lines stay as far as the run got";

    // Nothing to do without a model or without lines.
    TMeisaiZeiCalc none;
    // This calculator was never given a model, and the call must simply return.
    none.CalcExecute();
    Start({.lines = {}});
    Run();
    EXPECT_EQ(prompt.asked, QStringList{});
}

}  // namespace
