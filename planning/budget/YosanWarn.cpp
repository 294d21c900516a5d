/*
 * Reads one accounting month's budget rows for one side and keeps them, with each category's
 * warning flag and group, until the next load. One instance per side sits in a file-level pointer,
 * and the accessors give null before creation and after freeing. The instances hold a reference to
 * the TDatMod, so it must outlive every load.
 */
#include "YosanWarn.h"

#include "CommonState.h"
#include "DatMod.h"
#include "DateEngine.h"
#include "Query.h"

#include <QDate>

namespace {
std::unique_ptr<TYosanWarn> s_iri;
std::unique_ptr<TYosanWarn> s_deru;
}  // namespace

TYosanWarn::TYosanWarn(TDatMod& datMod, TSyuSiIdo inSyuSiIdo) : FDatMod(datMod), FSyuSiIdo(inSyuSiIdo) {}

void TYosanWarn::CalcExecute(quint16 inNendo, quint16 inGatudo, int inGetudoShift, zk::db::Transaction* inReads)
{
    FNendo = inNendo;
    FGatudo = inGatudo;
    const TYearMonth ym =
        NendoGetudoToYear(inNendo, inGatudo, GetMainSimeTuki(), inGetudoShift, GetMainNendoShift());
    const QDate month(ym.Year, ym.Month, 1);

    QString sql = QStringLiteral(
        "SELECT Y.HIMOKUCODE, Y.KINGAKU, H.YOSANWARN, B.BU1"
        " FROM YOSAN Y"
        " INNER JOIN HIMOKU H ON H.CODE = Y.HIMOKUCODE AND H.VISIBLE = True");
    if (!GetTokubetuShow()) sql += QStringLiteral(" AND H.TOKUBETU = False");
    // A category with SYUSIHANDLE set is read for both sides, whichever side its row is stored
    // under.
    sql += QStringLiteral(
        " INNER JOIN BUNRUI B ON B.CODE = H.BUNRUI"
        " WHERE Y.RECDATE = :RECDATE"
        " AND (Y.BUNRUI = :SIDE OR H.SYUSIHANDLE = True)"
        " AND Y.DELETED = False");

    // Filled apart and moved in at the end, so the member never holds a partly read month.
    TYosanWarnArray rows;
    zk::db::Query q(FDatMod.MainConnection(), inReads);
    q.setSql(sql);
    q.param(QStringLiteral("RECDATE")).setDate(month);
    q.param(QStringLiteral("SIDE")).setInt(FSyuSiIdo == ssIri ? 1 : 2);
    q.open();
    while (q.next()) {
        TYosanWarnData d;
        d.CODE = q.field(0).asInt();
        d.Gaku = q.field(1).asCurrency();
        // A null flag counts as not included in the warning.
        d.IncludeWarn = !q.field(2).isNull() && q.field(2).asBool();
        d.Bu1 = TBunrui1(q.field(3).asInt());
        rows.push_back(d);
    }
    q.close();
    FYosanWarnArray = std::move(rows);
}

void CreateYosanWarns(TDatMod& datMod)
{
    // Calling this again destroys the earlier instances, so pointers taken from the accessors
    // before then dangle.
    s_iri = std::make_unique<TYosanWarn>(datMod, ssIri);
    s_deru = std::make_unique<TYosanWarn>(datMod, ssDeru);
}

void FreeYosanWarns()
{
    s_deru.reset();
    s_iri.reset();
}

TYosanWarn* YosanWarnIri() { return s_iri.get(); }
TYosanWarn* YosanWarnDeru() { return s_deru.get(); }

TYosanWarn* YosanWarnOf(TSyuSiIdo inSyuSiIdo)
{
    if (inSyuSiIdo == ssIri) return YosanWarnIri();
    if (inSyuSiIdo == ssDeru) return YosanWarnDeru();
    return nullptr;
}
