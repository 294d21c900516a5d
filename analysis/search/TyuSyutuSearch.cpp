/*
 * Runs the extraction search and keeps its state from one run to the next. Settings become pending
 * conditions, these become statements, and a statement fills a detail or statistics dataset
 * through the provider. Only a run that succeeds turns its pending conditions into the last-run
 * ones, from which the next merge starts. A statement already built is run again as it stands, so
 * after a change in Settings the caller has to use MakeSql or ClearSql before Execute.
 */
#include "TyuSyutuSearch.h"

#include "Provider.h"

using zk::Currency;
using zk::ds::TClientDataSet;
using zk::ds::TFieldType;

// The field names follow the columns and aliases that MakeMeisaiSql selects, so a rename has to be
// made in both places.
void DefineTyuSyutuMeisaiFields(TClientDataSet& ds)
{
    ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger);
    ds.AddField(QStringLiteral("RECDATE"), TFieldType::ftDate).SetDisplayFormat(QStringLiteral("yy.mm.dd aaa"));
    ds.AddField(QStringLiteral("QUANTITY"), TFieldType::ftFloat).SetDisplayFormat(QStringLiteral("#,#.#"));
    ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 40);
    ds.AddField(QStringLiteral("RESERVED"), TFieldType::ftBoolean).SetDisplayValues(QStringLiteral("未;済"));
    ds.AddField(QStringLiteral("KariName"), TFieldType::ftString, 20);
    ds.AddField(QStringLiteral("KasiName"), TFieldType::ftString, 20);
    ds.AddField(QStringLiteral("HinmeiName"), TFieldType::ftString, 40);
    ds.AddField(QStringLiteral("ShopName"), TFieldType::ftString, 40);
    ds.AddField(QStringLiteral("PersonName"), TFieldType::ftString, 20);
    ds.AddAggregate(QStringLiteral("SUM_KINGAKU"), zk::ds::TAggregateKind::akSum, QStringLiteral("KINGAKU"));
}

void DefineTyuSyutuMaxMinFields(TClientDataSet& ds)
{
    ds.AddField(QStringLiteral("MAXVALUE"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("MINVALUE"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("AVGVALUE"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("COUNTVALUE"), TFieldType::ftLargeint);
    ds.AddField(QStringLiteral("SUMVALUE"), TFieldType::ftCurrency);
    ds.AddField(QStringLiteral("HinmeiName"), TFieldType::ftString, 40);
    ds.AddField(QStringLiteral("ShopName"), TFieldType::ftString, 40);
    // Named as in the detail set, so OpenResult can read the total of either kind of dataset by
    // one name.
    ds.AddAggregate(QStringLiteral("SUM_KINGAKU"), zk::ds::TAggregateKind::akSum, QStringLiteral("SUMVALUE"));
}

TTyuSyutuSearch::TTyuSyutuSearch(zk::ds::TDataSetProvider& provider,
                                 std::function<int(TTableNo, const QString&)> codeByName)
    : FProvider(provider)
{
    FMaker.CodeByName = std::move(codeByName);
    // The rows stand in the order of TTyuSyutuList, because the loop index is also the list's slot
    // in FTyu and FMaxMin.
    static const char* const names[3][2] = {
        {"IriTyuSql", "IriMaxMinSql"}, {"DeruTyuSql", "DeruMaxMinSql"}, {"KouzaTyuSql", "KouzaMaxMinSql"}};
    for (int i = 0; i < 3; ++i) {
        FTyu[size_t(i)] = std::make_unique<TClientDataSet>();
        FTyu[size_t(i)]->SetName(QString::fromLatin1(names[i][0]));
        FTyu[size_t(i)]->SetReadOnly(true);
        DefineTyuSyutuMeisaiFields(*FTyu[size_t(i)]);
        FMaxMin[size_t(i)] = std::make_unique<TClientDataSet>();
        FMaxMin[size_t(i)]->SetName(QString::fromLatin1(names[i][1]));
        FMaxMin[size_t(i)]->SetReadOnly(true);
        DefineTyuSyutuMaxMinFields(*FMaxMin[size_t(i)]);
    }
    // The transfer list hides the lines that stand for no real entry.
    TClientDataSet& kouza = *FTyu[tlKouzaList];
    // The filter holds a reference to its own dataset, which stays valid because the dataset lives
    // on the heap under FTyu and is not replaced.
    kouza.SetFilter([&kouza](const zk::ds::TRecordRef& r) { return r.Value(QStringLiteral("DATANO")).toInt() > 0; });
    kouza.SetFiltered(true);
}

TTyuSyutuSearch::~TTyuSyutuSearch() = default;

// Each pending list is rebuilt from the last-run list, not from the previous pending one. Calling
// this twice before a run therefore adds the conditions of an OR or AND search once, not twice.
void TTyuSyutuSearch::MakeConditions()
{
    FMaker.Like = Settings.Like;
    FMaker.StartDate = Settings.StartDate;
    FMaker.EndDate = Settings.EndDate;
    const auto make = [this](TTyuSyutuList list, const TTyuSyutuRow& row) {
        FNewJouken[list] = FJouken[list];
        TJouken added;
        FMaker.MakeCondition(added, row);
        TTyuSyutuSqlMaker::MergeCondition(Settings.Next, FNewJouken[list], added);
    };
    if (Settings.SyusiMode) {
        make(tlDeruList, Settings.Deru);
        make(tlIriList, Settings.Iri);
    } else {
        make(tlKouzaList, Settings.Kouza);
    }
}

// Only the lists of the current mode get a new statement; the other mode's statements stay until
// ClearSql or a later call.
void TTyuSyutuSearch::MakeSql(bool SqlOnly)
{
    if (!SqlOnly) MakeConditions();
    const auto make = [this](TTyuSyutuKind kind, TTyuSyutuList list) {
        FSql[list] = Settings.Takane ? TTyuSyutuSqlMaker::MakeMaxMinSql(kind, FNewJouken[list], Settings.Tanka,
                                                                         Settings.ByShop, Settings.IncludeReserved)
                                     : TTyuSyutuSqlMaker::MakeMeisaiSql(kind, FNewJouken[list], Settings.Tanka,
                                                                        Settings.IncludeReserved);
    };
    if (Settings.SyusiMode) {
        make(tkIri, tlIriList);
        make(tkDeru, tlDeruList);
    } else {
        make(tkKouza, tlKouzaList);
    }
}

void TTyuSyutuSearch::ClearSql()
{
    for (auto& s : FSql) s.Clear();
}

void TTyuSyutuSearch::OpenResult(TTyuSyutuList list)
{
    // In income/expense mode this builds both statements at once, so the second list of Execute
    // finds its own ready and the conditions are not merged again.
    if (FSql[list].IsEmpty()) MakeSql(false);
    TClientDataSet& ds = Result(list);
    ds.DisableControls();
    // Enables the controls again on every way out, including the rethrow below.
    struct Enable {
        TClientDataSet& d;
        ~Enable() { d.EnableControls(); }
    } enable{ds};
    ds.Close();
    ds.SetCommandText(FSql[list].Lines.join(u'\n'));
    ds.ClearParams();
    for (auto it = FSql[list].Params.begin(); it != FSql[list].Params.end(); ++it) ds.SetParam(it.key(), it.value());
    // An index already set, such as an earlier default, is kept across runs.
    if (ds.IndexFieldNames().isEmpty())
        ds.SetIndexFieldNames(Settings.Takane ? QStringLiteral("HinmeiName") : QStringLiteral("RECDATE"));
    ds.SetProvider(&FProvider);
    // Counted before the opening, so a failing statement counts too.
    ++FOpenCount;
    try {
        ds.Open();
    } catch (...) {
        ds.Close();
        throw;
    }
    // Reached only after a successful open, which is what leaves the old total and last-run
    // conditions in place on failure. A null sum becomes zero.
    const QVariant sum = ds.AggregateValue(QStringLiteral("SUM_KINGAKU"));
    FGoukei[list] = (sum.isNull() || !sum.isValid()) ? Currency() : sum.value<Currency>();
    FJouken[list] = FNewJouken[list];
}

void TTyuSyutuSearch::Execute()
{
    if (Settings.SyusiMode) {
        OpenResult(tlIriList);
        OpenResult(tlDeruList);
    } else {
        OpenResult(tlKouzaList);
    }
}

void TTyuSyutuSearch::CloseAll()
{
    for (int i = 0; i < 3; ++i) {
        FTyu[size_t(i)]->Close();
        FMaxMin[size_t(i)]->Close();
    }
}

int TTyuSyutuSearch::GetCurrentDataNo(TClientDataSet& dataSet)
{
    if (!dataSet.Active() || dataSet.IsEmpty()) return -1;
    return dataSet.FieldByName(QStringLiteral("DATANO")).AsInteger();
}

void TTyuSyutuSearch::Deactivate()
{
    // The rows have to be read before CloseAll, since a closed dataset yields -1. A second call in
    // a row would overwrite the kept numbers with -1.
    for (int i = 0; i < 3; ++i) FDataNo[size_t(i)] = GetCurrentDataNo(*FTyu[size_t(i)]);
    CloseAll();
}

void TTyuSyutuSearch::Reload()
{
    CloseAll();
    // With true the pending lists are used as they are; merging Settings again would add the same
    // conditions a second time.
    MakeSql(true);
    const auto run = [this](TTyuSyutuList list) {
        if (FSql[list].IsEmpty()) return;
        OpenResult(list);
        // Statistics rows have no DATANO, and -1 means that no row was kept.
        if (!Settings.Takane && FDataNo[list] > 0) FTyu[list]->Locate(QStringLiteral("DATANO"), FDataNo[list]);
    };
    if (Settings.SyusiMode) {
        run(tlIriList);
        run(tlDeruList);
    } else {
        run(tlKouzaList);
    }
}
