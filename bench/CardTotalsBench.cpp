// The card screen's totals after an edit: TCredit_Syukei::DoSyukei without
// the database on a card month of 3,000 loaded usage and repayment rows,
// against a plain loop that reads the same rows through the same cursors
// and groups them by the same keys (age, voucher, months, pay kind) in a
// hash map, in one run.
#include "BenchSupport.h"
#include "ClientDataSet.h"
#include "CreditTotals.h"
#include "DatMod.h"

#include <QCoreApplication>
#include <QHash>

#include <cstdio>

using zk::Currency;
using zk::ds::TClientDataSet;
using zk::ds::TFieldType;

namespace {

constexpr int kRowsPerSide = 1500;
const QDate kShown(2024, 3, 1), kPay(2024, 4, 1);

// The engine with the shown month set directly: no book is open here.
class BenchTotals : public TCredit_Syukei {
public:
    using TCredit_Syukei::TCredit_Syukei;
    void SetMonths()
    {
        FCurrentGetudo = FSeikyuGetudo = kShown;
        FPayGetudo = kPay;
        FPayMethod = pmNextMonth;
    }
};

void defineFields(TClientDataSet& ds)
{
    using T = TFieldType;
    for (const auto& [name, type] : std::initializer_list<std::pair<const char*, T>>{
             {"DATANO", T::ftInteger}, {"RECDATE", T::ftDate},       {"GYONO", T::ftSmallint},
             {"KARICODE", T::ftSmallint}, {"KASICODE", T::ftSmallint}, {"KINGAKU", T::ftCurrency},
             {"RECEIPTNO", T::ftInteger}, {"STYLE", T::ftSmallint},   {"CREDITGETUDO", T::ftDate},
             {"PAYGETUDO", T::ftDate},  {"PAYKIND", T::ftSmallint},  {"FIXED", T::ftBoolean}})
        ds.AddField(QString::fromLatin1(name), type);
    ds.AddField(QStringLiteral("BIKOU"), T::ftString, 40);
    ds.AddField(QStringLiteral("UPDATEUSER"), T::ftString, 20);
}

// A month of rows: ordinary, receipt and bill lines of every kind, over the
// months around the shown one, ordered as the card data module loads them.
void fill(TClientDataSet& ds, bool usage)
{
    defineFields(ds);
    ds.CreateDataSet();
    for (int i = 0; i < kRowsPerSide; ++i) {
        const int style = usage ? (i % 10 == 0 ? dsBill : i % 10 == 1 ? dsReceipt : dsNormal)
                                : (i % 10 == 0 ? dsBillPay : i % 3 == 0 ? dsCreditAutoPay : dsNormal);
        const int kind = usage ? i % 4 : i % 6;
        ds.Append();
        const auto set = [&](const char* n, const QVariant& v) { ds.FieldByName(QString::fromLatin1(n)).SetValue(v); };
        set("DATANO", i + (usage ? 1 : 100000));
        set("RECDATE", kShown.addDays(i % 31));
        set("GYONO", i % 20);
        set("KARICODE", usage ? 101 + i % 20 : 126);
        set("KASICODE", usage ? 126 : 124);
        set("KINGAKU", QVariant::fromValue(Currency::fromInt(100 + i % 977)));
        set("RECEIPTNO", style == dsNormal ? 0 : 1000 + i % 60);
        set("STYLE", style);
        if (i % 17) set("CREDITGETUDO", (usage ? kShown : kPay).addMonths(i % 3 - 1));
        if (usage && kind == pkNextMonth) set("PAYGETUDO", kPay.addMonths(i % 2));
        set("PAYKIND", kind);
        set("FIXED", false);
        set("UPDATEUSER", QStringLiteral("bench"));
        ds.Post();
    }
    ds.MergeChangeLog();
    ds.SetIndexFieldNames(QStringLiteral("RECDATE;STYLE;RECEIPTNO;GYONO"));
}

TClientDataSet* g_siyou = nullptr;
TClientDataSet* g_hensai = nullptr;
BenchTotals* g_totals = nullptr;

struct Key {
    int age;
    qint64 receipt, getudo, payGetudo;
    int kind;
    friend bool operator==(const Key&, const Key&) = default;
};
size_t qHash(const Key& k, size_t seed = 0)
{
    return qHashMulti(seed, k.age, k.receipt, k.getudo, k.payGetudo, k.kind);
}

// The baseline: one pass per dataset, the age by the month against one
// reference month, amounts summed per key and per age and kind.
Currency plainGroups(TClientDataSet& ds, const QDate& reference, QHash<Key, Currency>& groups)
{
    const TField& style = ds.FieldByName(QStringLiteral("STYLE"));
    const TField& receipt = ds.FieldByName(QStringLiteral("RECEIPTNO"));
    const TField& kind = ds.FieldByName(QStringLiteral("PAYKIND"));
    const TField& getudo = ds.FieldByName(QStringLiteral("CREDITGETUDO"));
    const TField& payGetudo = ds.FieldByName(QStringLiteral("PAYGETUDO"));
    const TField& kingaku = ds.FieldByName(QStringLiteral("KINGAKU"));
    Currency perAgeKind[3][7];
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const int s = style.Value().toInt();
        const int k = kind.Value().toInt();
        const QVariant g = getudo.Value(), p = payGetudo.Value();
        const QDate month = g.isNull() ? QDate() : g.toDate();
        const int age = month.isNull() || month == reference ? 1 : month < reference ? 0 : 2;
        const Key key{age, s == dsBill || s == dsBillPay ? receipt.Value().toInt() : -1,
                      month.isNull() ? -1 : month.toJulianDay(), p.isNull() ? -1 : p.toDate().toJulianDay(), k};
        const Currency amount = kingaku.Value().value<Currency>();
        groups[key] += amount;
        perAgeKind[age][k] += amount;
        perAgeKind[age][6] += amount;
    }
    return perAgeKind[1][6];
}

void BM_PlainLoop(benchmark::State& state)
{
    for (auto _ : state) {
        QHash<Key, Currency> siyou, hensai;
        benchmark::DoNotOptimize(plainGroups(*g_siyou, kShown, siyou));
        benchmark::DoNotOptimize(plainGroups(*g_hensai, kPay, hensai));
        benchmark::DoNotOptimize(siyou.size() + hensai.size());
    }
}

void BM_DoSyukei(benchmark::State& state)
{
    for (auto _ : state) {
        g_totals->DoSyukei(false, gmAll);
        benchmark::DoNotOptimize(g_totals->SiyouSum.AllSumGuku[pkSum]);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TDatMod dm;
    TClientDataSet siyou, hensai;
    fill(siyou, true);
    fill(hensai, false);
    BenchTotals totals(dm);
    totals.SetMonths();
    totals.SetSiyouClt(&siyou);
    totals.SetHensaiClt(&hensai);
    g_siyou = &siyou;
    g_hensai = &hensai;
    g_totals = &totals;
    totals.DoSyukei(false, gmAll);
    int lines = 0;
    for (const auto& list : totals.SiyouSumList()) lines += int(list.size());
    for (const auto& list : totals.HensaiSumList()) lines += int(list.size());
    std::printf("rows %d, summary lines %d\n", 2 * kRowsPerSide, lines);

    // Alternate ours and the baseline so drift of the machine hits both.
    for (int round = 0; round < 5; ++round) {
        benchmark::RegisterBenchmark("PlainLoop", BM_PlainLoop)->Iterations(50)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("DoSyukei", BM_DoSyukei)->Iterations(50)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    FastestRunReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("card totals of 3000 rows", "DoSyukei", "PlainLoop");
    reporter.printFigure("card totals per run", reporter.milliseconds("DoSyukei"), "ms");
    return 0;
}
