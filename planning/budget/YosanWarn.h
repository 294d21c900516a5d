#pragma once
// One month's budget per category of one side, for the warning colours of
// the entry screens' monthly tables.
#include "Currency.h"
#include "DefineUnit.h"

#include <QtGlobal>

#include <memory>
#include <vector>

class TDatMod;
namespace zk::db {
class Transaction;
}

struct TYosanWarnData {
    int CODE = 0;
    TBunrui1 Bu1 = bu1Non;
    bool IncludeWarn = false;  // counts in the page's warning total
    zk::Currency Gaku;
};
using TYosanWarnArray = std::vector<TYosanWarnData>;

class TYosanWarn {
public:
    TYosanWarn(TDatMod& datMod, TSyuSiIdo inSyuSiIdo);

    // Loads the budgets of one accounting month. inGetudoShift is the closing
    // shift the caller uses for its own month. The read runs in inReads when
    // given (the caller's reads of one screen share a transaction).
    void CalcExecute(quint16 inNendo, quint16 inGatudo, int inGetudoShift, zk::db::Transaction* inReads = nullptr);

    quint16 Nendo() const { return FNendo; }
    quint16 Gatudo() const { return FGatudo; }
    TSyuSiIdo SyuSiIdo() const { return FSyuSiIdo; }
    const TYosanWarnArray& YosanWarnArray() const { return FYosanWarnArray; }

private:
    TDatMod& FDatMod;
    quint16 FNendo = 0;
    quint16 FGatudo = 0;
    TSyuSiIdo FSyuSiIdo;
    TYosanWarnArray FYosanWarnArray;
};

// The two instances of the run, income first; the program makes them at
// start and frees them at the end. Null while not made.
void CreateYosanWarns(TDatMod& datMod);
void FreeYosanWarns();
TYosanWarn* YosanWarnIri();
TYosanWarn* YosanWarnDeru();
// The instance of a side: income or expense, none for the account page.
TYosanWarn* YosanWarnOf(TSyuSiIdo inSyuSiIdo);
