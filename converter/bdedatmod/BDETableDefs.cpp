/*
 * Builds the fixed list of table definitions and looks tables up in it. Small helpers turn a name
 * into a field or an index, Table() joins them into one definition, and MakeDefs() lists the
 * definitions in their working order. The list is made on the first call of BDETableDefs() and
 * then stays unchanged, so pointers into it, such as the one FindBDETableDef() returns, remain
 * valid while the program runs.
 */
#include "BDETableDefs.h"

using zk::px::TParadoxField;
using zk::px::TParadoxFields;
using zk::px::TParadoxFieldType;

namespace {

TParadoxField Short(const char* name)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Short, 0};
}
TParadoxField Long(const char* name)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Long, 0};
}
TParadoxField Date(const char* name)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Date, 0};
}
TParadoxField Money(const char* name)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Money, 0};
}
TParadoxField Number(const char* name)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Number, 0};
}
TParadoxField Logical(const char* name)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Logical, 0};
}
TParadoxField Text(const char* name, int size)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Alpha, size};
}
// The size slot of a memo field carries the in-row length, not a limit on the whole text; the MEMO
// field of Memo.db uses 240.
TParadoxField Memo(const char* name, int inRow)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Memo, inRow};
}

// The name is built from the component, not the file: "MasterTbl" gives "MasterTblIndex1".
TBDEIndexDef Primary(const QString& component, const char* field)
{
    return {component + QStringLiteral("Index1"), {QString::fromLatin1(field)}, true};
}
TBDEIndexDef Secondary(const char* field)
{
    return {QString::fromLatin1(field), {QString::fromLatin1(field)}, false};
}

// Without `primary` the table gets no primary index and PrimaryKeyCount() answers 0. When there is
// one it is appended ahead of the secondary indexes, and ComponentName must already be set because
// the index name is made from it.
TBDETableDef Table(const char* component, const char* file, TParadoxFields fields, TBDENewRecord newRecord,
                   const char* primary = nullptr, QList<const char*> secondary = {})
{
    TBDETableDef def;
    def.ComponentName = QString::fromLatin1(component);
    def.FileName = QString::fromLatin1(file);
    def.Fields = std::move(fields);
    def.NewRecord = newRecord;
    if (primary) def.Indexes.append(Primary(def.ComponentName, primary));
    for (const char* field : secondary) def.Indexes.append(Secondary(field));
    return def;
}

QList<TBDETableDef> MakeDefs()
{
    using N = TBDENewRecord;
    // Built apart from the list below because twelve of its columns come from a loop: 18 fields
    // here, then M1GAKU to M12GAKU, then ZEIATUKAI, 31 in all.
    TParadoxFields reserve{Long("DATANO"),     Long("RECEIPTNO"),    Text("NAME", 16),  Date("RECDATE"),
                           Money("KINGAKU"),   Long("SHOPCODE"),     Long("HINMEICODE"), Long("PERSONCODE"),
                           Short("KARICODE"),  Short("KASICODE"),    Short("RECKIND"),  Date("STARTDATE"),
                           Date("ENDDATE"),    Short("POSTDATE"),    Short("HOLIDAYSHIFT"), Short("SYUSIIDO"),
                           Logical("VISIBLE"), Logical("MONTHLY")};
    for (int m = 1; m <= 12; ++m)
        reserve.append({QStringLiteral("M%1GAKU").arg(m), TParadoxFieldType::Money, 0});
    // Must follow the loop: the order of appending is the column order, and this field belongs
    // after the month columns.
    reserve.append(Short("ZEIATUKAI"));

    // Field order matters, since rows can also be read by column position and the key field of
    // each indexed table comes first. A table marked DataNo needs a DATANO field and one marked
    // Code a CODE field, because Append fills them by name. AutoIncTbl has to stay at None: it
    // supplies the numbers itself.
    QList<TBDETableDef> defs{
        Table("ZeiLstTbl", "ZeiList.DB", {Short("DATANO"), Date("STARTDATE"), Number("PERCENT")}, N::DataNo),
        Table("HinmeiMstTbl", "HinmeiMast.db",
              {Long("CODE"), Text("NAME", 40), Number("QUANTITY"), Money("GAKU"), Short("ZEIATUKAI")}, N::Code, "CODE"),
        Table("HinmeiLstTbl", "HinmeiList.db",
              {Long("DATANO"), Short("HIMOKUCODE"), Long("OYACODE"), Long("KOCODE"), Logical("VISIBLE")}, N::DataNo,
              "DATANO", {"HIMOKUCODE"}),
        Table("PersonTbl", "Person.DB", {Long("CODE"), Text("NAME", 20), Logical("VISIBLE")}, N::Code, "CODE"),
        Table("ShopLstTbl", "ShopList.db",
              {Long("DATANO"), Short("HIMOKUCODE"), Logical("VISIBLE"), Long("OYACODE"), Long("KOCODE")}, N::DataNo,
              "DATANO", {"HIMOKUCODE"}),
        Table("ShopMstTbl", "ShopMast.db", {Long("CODE"), Text("NAME", 40)}, N::Code, "CODE"),
        Table("HimokuTbl", "Himoku.db",
              {Short("CODE"),         Short("POS"),          Text("NAME", 20),        Text("MEMO", 40),
               Short("BUNRUI"),       Money("SYOKIZAN"),     Short("SIMEBI"),         Short("CYCLE"),
               Short("FURIKOMIBI"),   Short("HOLIDAYSHIFT"), Logical("VISIBLE"),      Logical("SYSTEM"),
               Date("STARTDATE"),     Logical("TOKUBETU"),   Short("AITECODE"),       Logical("SIMEHISTROY"),
               Short("SIMESHIFT"),    Short("OTHERCODE"),    Short("ZEIATUKAI"),      Logical("YOSANWARN"),
               Short("SIMEHOLIDAYSHIFT"), Short("SIMEADDDAY")},
              N::Code, "CODE"),
        Table("AutoIncTbl", "AutoInc.db", {Text("NAME", 20), Long("MAXNO")}, N::None),
        Table("MasterTbl", "Master.DB",
              {Long("DATANO"),     Short("GYONO"),     Date("RECDATE"),     Money("KINGAKU"),   Number("QUANTITY"),
               Long("SHOPCODE"),   Long("HINMEICODE"), Long("PERSONCODE"),  Logical("KARISIDE"), Short("KARICODE"),
               Short("KASICODE"),  Logical("RESERVED"), Long("LOOKUPNO"),   Long("RECEIPTNO"),  Short("RECKIND"),
               Short("STYLE"),     Short("ORIGIN"),    Short("ZEIATUKAI")},
              N::DataNo, "DATANO", {"RECEIPTNO", "LOOKUPNO", "RECDATE"}),
        Table("YosanTbl", "Yosan.db",
              {Long("DATANO"), Date("RECDATE"), Short("HIMOKUCODE"), Money("KINGAKU"), Short("BUNRUI")}, N::DataNo),
        Table("MemoTbl", "Memo.db", {Long("DATANO"), Date("RECDATE"), Memo("MEMO", 240)}, N::DataNo, "DATANO",
              {"RECDATE"}),
        Table("NumberTbl", "Number.db", {Short("CODE")}, N::Code),
        Table("DayMstTbl", "DateMast.DB",
              {Long("DATANO"), Text("NAME", 20), Short("AYEAR"), Short("AMONTH"), Short("ADAY"), Short("AWEEK"),
               Short("YOBI"), Short("TYPE"), Date("STARTDAY"), Date("ENDDAY")},
              N::DataNo),
        Table("DateLstTbl", "DateList.db",
              {Long("DATANO"), Date("RECDATE"), Text("NAME", 20), Short("TYPE"), Text("COMMENT", 40)}, N::None),
        Table("ReserveLstTbl", "ReserveList.DB", reserve, N::None),
        Table("SimebiListTbl", "SimebiList.db", {Long("DATANO"), Short("CODE"), Date("STARTDATE"), Short("SIMEBI")},
              N::DataNo),
    };
    // This reaches SimebiListTbl only through its place at the end; a table added after it would
    // take the flag instead.
    defs.last().MarksDataChanged = false;
    return defs;
}

}  // namespace

int TBDETableDef::PrimaryKeyCount() const
{
    for (const TBDEIndexDef& index : Indexes)
        if (index.Primary) return int(index.Fields.size());
    return 0;
}

// Callers keep pointers to single definitions (TBDETable stores one), so the list is handed out by
// reference and must not be rebuilt or copied per call.
const QList<TBDETableDef>& BDETableDefs()
{
    static const QList<TBDETableDef> defs = MakeDefs();
    return defs;
}

// Letter case is ignored because names turn up in several spellings; "master.db" finds
// "Master.DB".
const TBDETableDef* FindBDETableDef(const QString& fileName)
{
    for (const TBDETableDef& def : BDETableDefs())
        if (def.FileName.compare(fileName, Qt::CaseInsensitive) == 0) return &def;
    return nullptr;
}
