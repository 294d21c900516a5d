#pragma once
// The extraction search without a window: the conditions set in the
// controls, the pending and last-run condition lists of the income, expense
// and transfer lists, their statements, and the six result datasets with
// their totals. The screen fills Settings from its controls and forwards
// its actions here.
#include "TyuSyutuSql.h"

#include "ClientDataSet.h"
#include "Currency.h"

#include <array>
#include <memory>

class TDatMod;
namespace zk::ds {
class TDataSetProvider;
}

enum TTyuSyutuList { tlIriList = 0, tlDeruList = 1, tlKouzaList = 2 };

struct TTyuSyutuSettings {
    bool SyusiMode = true;  // income/expense; false transfer
    QDate StartDate, EndDate;  // invalid: that box unchecked
    TTyuSyutuNext Next = tnNew;
    TTyuSyutuLike Like = tlExact;
    TTyuSyutuRow Iri{{}, {}, {}, {}, {}, tkIri};
    TTyuSyutuRow Deru{{}, {}, {}, {}, {}, tkDeru};
    TTyuSyutuRow Kouza{{}, {}, {}, {}, {}, tkHuri};
    bool Takane = false;  // the high/low search
    bool ByShop = false;  // "店名で分類", checked and shown
    TTyuSyutuTanka Tanka = ttNone;
    bool IncludeReserved = false;
};

class TTyuSyutuSearch {
public:
    // Provider: the data module's shared one in the program.
    TTyuSyutuSearch(zk::ds::TDataSetProvider& provider, std::function<int(TTableNo, const QString&)> codeByName);
    ~TTyuSyutuSearch();

    TTyuSyutuSettings Settings;

    // The pending lists from the last-run ones and the conditions now set.
    void MakeConditions();
    // The statements of the current mode from the pending lists (with
    // SqlOnly false the pending lists are made first).
    void MakeSql(bool SqlOnly);
    // Empties the statements (after a mode switch: the next run rebuilds them).
    void ClearSql();
    const TTyuSyutuStatement& Sql(TTyuSyutuList list) const { return FSql[list]; }
    const TJouken& Jouken(TTyuSyutuList list) const { return FJouken[list]; }
    const TJouken& NewJouken(TTyuSyutuList list) const { return FNewJouken[list]; }

    // Runs one list: the statement into its dataset (detail or statistics
    // by Settings.Takane), the total, and the pending conditions become the
    // last-run ones. A failing statement raises; its dataset is left closed
    // and the total and last-run conditions keep their values.
    void OpenResult(TTyuSyutuList list);
    // "抽出開始": both lists in income/expense mode, else the transfer list.
    void Execute();

    zk::Currency Goukei(TTyuSyutuList list) const { return FGoukei[list]; }
    zk::Currency Syusi() const { return FGoukei[tlIriList] - FGoukei[tlDeruList]; }

    // The list's detail or statistics dataset (the one Settings.Takane picks).
    zk::ds::TClientDataSet& Result(TTyuSyutuList list) { return Settings.Takane ? *FMaxMin[list] : *FTyu[list]; }
    zk::ds::TClientDataSet& Detail(TTyuSyutuList list) { return *FTyu[list]; }
    zk::ds::TClientDataSet& Stats(TTyuSyutuList list) { return *FMaxMin[list]; }
    void CloseAll();

    // DATANO of a detail list's current row, -1 when closed or empty.
    static int GetCurrentDataNo(zk::ds::TClientDataSet& dataSet);
    // Leaving the screen: each detail list's current row kept, all closed.
    void Deactivate();
    // Coming back after a change elsewhere: the statements from the pending
    // conditions, the lists of the current mode rerun and their rows found.
    void Reload();
    int KeptDataNo(TTyuSyutuList list) const { return FDataNo[list]; }

    // How many statements were opened (for the tests and the bench).
    int OpenCount() const { return FOpenCount; }

private:
    TTyuSyutuSqlMaker FMaker;
    zk::ds::TDataSetProvider& FProvider;
    std::array<TJouken, 3> FJouken, FNewJouken;
    std::array<TTyuSyutuStatement, 3> FSql;
    std::array<zk::Currency, 3> FGoukei{};
    std::array<int, 3> FDataNo{-1, -1, -1};
    std::array<std::unique_ptr<zk::ds::TClientDataSet>, 3> FTyu, FMaxMin;
    int FOpenCount = 0;
};

// The detail and statistics fields of the result datasets.
void DefineTyuSyutuMeisaiFields(zk::ds::TClientDataSet& ds);
void DefineTyuSyutuMaxMinFields(zk::ds::TClientDataSet& ds);
