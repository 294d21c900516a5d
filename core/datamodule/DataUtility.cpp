/*
 * Category questions are answered from lists and dictionaries in memory, while names, codes and
 * pick-list rows go through SQL on the data module's connection. Name registration runs through
 * stored procedures whose prepared statements are kept per data module, and the resulting codes
 * can be cached by name for a later read. Pick-list writers first obtain a code for a new name,
 * then write the row that points at it, inside one guarded piece of work. CacheMasterCode has to
 * run before GetCachedMasterCode can find a name, and ClearNameCaches empties both the codes and
 * the statements. Card date functions hand the open book's calendar and categories to a date
 * engine.
 */
#include "DataUtility.h"

#include "ClientDataSet.h"
#include "CommonState.h"
#include "DateEngine.h"
#include "Exceptions.h"
#include "Field.h"
#include "HimokuListMaker.h"
#include "HimokuTree.h"
#include "Prompt.h"
#include "Query.h"
#include "Tree.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>

namespace {

constexpr THimokuNodeType kLeaf = 60;

QString unknownCode(int code)
{
    return QStringLiteral("不明なコード:") + QString::number(code);
}

// The name of a master table; only those are ever written into a statement.
QString masterTable(TTableNo table)
{
    // A table name cannot be bound as a parameter, so it is joined into the SQL text. This range
    // check is what limits that text to the tables 3 to 6; anything else raises before a statement
    // exists.
    if (table < 3 || table > 6)
        throw zk::EAssertionFailed(QStringLiteral("名称の表ではありません: %1").arg(int(table)));
    return TableName(table).toString();
}

// Turns a stored number into the enum. A value outside zaNon to zaDontCare becomes zaDontCare, so
// a switch or comparison further on does not meet a number without an enumerator.
TZeiAtukai zeiAtukaiOf(int v)
{
    return v >= zaNon && v <= zaDontCare ? TZeiAtukai(v) : zaDontCare;
}

// A statement on the book's transaction, or on a short one of its own when
// none is active.
struct BookQuery : zk::db::Query {
    explicit BookQuery(TDatMod& dm) : zk::db::Query(dm.MainConnection(), &dm.MainTransaction()) {}
};

// ---- name caches: items, shops, persons
std::array<QHash<QString, int>, 3> s_nameCaches;

// Table 4 maps to slot 0, 5 to slot 1 and 6 to slot 2. Any other table, such as 3, has no cache
// and gives null, which callers must test.
QHash<QString, int>* nameCache(TTableNo table)
{
    return table >= 4 && table <= 6 ? &s_nameCaches[size_t(table - 4)] : nullptr;
}

// ---- the name procedures
// One prepared statement per procedure and data module, reused by every
// call: a merge registers thousands of names, a receipt one name and one
// item use per line, and preparing the call each time cost more than
// running it. Each call binds all its values afresh and
// runs on the module's transaction as it is at that moment (the engine
// takes any transaction of the attachment for a prepared statement). The
// statements are dropped with the module and whenever it connects to a
// book or closes one (ClearNameCaches).
enum class NameProc { Hinmei, Shop, Person, HimokuHinmeiList };

struct NameStatements {
    // Indexed by the numeric value of NameProc, so a new enumerator needs a larger array as well
    // as its own case in nameProcQuery. A slot stays null until its procedure is first called.
    std::array<std::unique_ptr<zk::db::Query>, 4> procs;
};

QHash<const TDatMod*, std::shared_ptr<NameStatements>>& nameStatementsByModule()
{
    // A function-local static is built on first use, so the table exists whenever a module asks
    // for a statement, whatever the order of static initialisation.
    static QHash<const TDatMod*, std::shared_ptr<NameStatements>> byModule;
    return byModule;
}

// Finds the module's entry or creates it, fills the procedure's slot on first use, and returns the
// statement without values. The caller must bind every parameter, because a reused statement may
// still hold those of the previous call. The reference stays good while other modules are added,
// since the hash holds shared pointers, but it dies with ClearNameCaches.
zk::db::Query& nameProcQuery(TDatMod& dm, NameProc proc)
{
    auto& byModule = nameStatementsByModule();
    auto it = byModule.find(&dm);
    if (it == byModule.end()) {
        it = byModule.insert(&dm, std::make_shared<NameStatements>());
        // The handler captures the bare address and uses it as a hash key without dereferencing
        // it, because the module is already being destroyed when the signal arrives.
        const TDatMod* key = &dm;
        QObject::connect(&dm, &QObject::destroyed, [key] {
            // A module closes its connection before it goes, which drops its
            // statements. One that did not has lost its connection object by
            // now (the signal comes after the members are gone): a statement
            // may no longer reach it and is let go without being freed.
            const auto found = nameStatementsByModule().constFind(key);
            // ClearNameCaches may have emptied the table since the connection was made, in which
            // case nothing is left to let go.
            if (found == nameStatementsByModule().cend()) return;
            // The pointers must be released before the entry is removed. Removing it first would
            // run the destructors of the queries, which could reach for the lost connection.
            for (std::unique_ptr<zk::db::Query>& q : found.value()->procs) (void)q.release();
            nameStatementsByModule().remove(key);
        });
    }
    std::unique_ptr<zk::db::Query>& q = it.value()->procs[size_t(proc)];
    if (!q) {
        q = std::make_unique<zk::db::Query>(dm.MainConnection(), &dm.MainTransaction());
        switch (proc) {
        case NameProc::Hinmei:
            q->setSql(QStringLiteral("EXECUTE PROCEDURE HINMEI_PROC(:IN_NAME, :IN_AIMAI, :IN_QUANTITY, :IN_GAKU, "
                                     ":IN_ZEIATUKAI, :IN_ZEIRITU, :IN_USER, :IN_ASK_ONLY, :IN_NAME_ONLY)"));
            break;
        case NameProc::Shop:
            q->setSql(QStringLiteral("EXECUTE PROCEDURE SHOP_PROC(:IN_NAME, :IN_AIMAI, :IN_ASK_ONLY, :IN_USER)"));
            break;
        case NameProc::Person:
            q->setSql(QStringLiteral(
                "EXECUTE PROCEDURE PERSON_PROC(:IN_NAME, :IN_AIMAI, :IN_VISIBLE, :IN_ASK_ONLY, :IN_USER)"));
            break;
        case NameProc::HimokuHinmeiList:
            q->setSql(QStringLiteral(
                "EXECUTE PROCEDURE HIMOKU_HINMEILIST_PROC(:IN_HIMOKUCODE, :IN_KARI, :IN_HINMEICODE, :IN_USER)"));
            break;
        }
    }
    // Set on every call, not just at creation, so a statement prepared earlier follows the
    // transaction the module has now.
    q->setTransaction(&dm.MainTransaction());
    return *q;
}

// Destroys the statements of all modules, unlike the handler in nameProcQuery, which releases them
// unfreed. The connections must therefore still exist when this runs.
void dropNameStatements()
{
    nameStatementsByModule().clear();
}

// Runs the prepared call and reads its code; the statement is left closed.
int runNameProc(zk::db::Query& q)
{
    // Closes the statement on a normal return and on an exception alike, leaving it ready for the
    // next call. The returned code is read before this destructor runs, so closing does not
    // disturb it.
    struct CloseAtEnd {
        zk::db::Query& q;
        ~CloseAtEnd()
        {
            try {
                q.close();
            } catch (...) {
            }
        }
    } closeAtEnd{q};
    q.execute();
    return q.field(QStringLiteral("OUT_CODE")).asInt();
}

// Shared by asking, registering by name and registering with defaults. AskMasterCode passes
// askOnly true and a null nameOnly; GetOrAddMasterCode passes nameOnly true, so an existing item
// keeps its defaults; GetOrAddHinmeiCode passes nameOnly false, so an existing item takes the new
// ones.
int callHinmeiProc(TDatMod& dm, const QString& name, const QString& aimai, double quantity, zk::Currency gaku,
                   TZeiAtukai zeiatukai, const QVariant& zeiRitu, bool askOnly, const QVariant& nameOnly)
{
    zk::db::Query& q = nameProcQuery(dm, NameProc::Hinmei);
    q.param(QStringLiteral("IN_NAME")).setString(name);
    q.param(QStringLiteral("IN_AIMAI")).setString(aimai);
    q.param(QStringLiteral("IN_QUANTITY")).setDouble(quantity);
    q.param(QStringLiteral("IN_GAKU")).setCurrency(gaku);
    q.param(QStringLiteral("IN_ZEIATUKAI")).setInt(int(zeiatukai));
    // Bound as a variant so that a null rate reaches the procedure as null and not as 0.
    q.param(QStringLiteral("IN_ZEIRITU")).setValue(zeiRitu);
    q.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
    q.param(QStringLiteral("IN_ASK_ONLY")).setBool(askOnly);
    q.param(QStringLiteral("IN_NAME_ONLY")).setValue(nameOnly);
    return runNameProc(q);
}

int callShopProc(TDatMod& dm, const QString& name, const QString& aimai, bool askOnly)
{
    zk::db::Query& q = nameProcQuery(dm, NameProc::Shop);
    q.param(QStringLiteral("IN_NAME")).setString(name);
    q.param(QStringLiteral("IN_AIMAI")).setString(aimai);
    q.param(QStringLiteral("IN_ASK_ONLY")).setBool(askOnly);
    q.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
    return runNameProc(q);
}

// `visible` decides about the person pick list: AddPerson passes true, while GetOrAddMasterCode
// passes false, so a name met in passing does not appear there.
int callPersonProc(TDatMod& dm, const QString& name, const QString& aimai, bool visible, bool askOnly)
{
    zk::db::Query& q = nameProcQuery(dm, NameProc::Person);
    q.param(QStringLiteral("IN_NAME")).setString(name);
    q.param(QStringLiteral("IN_AIMAI")).setString(aimai);
    q.param(QStringLiteral("IN_VISIBLE")).setBool(visible);
    q.param(QStringLiteral("IN_ASK_ONLY")).setBool(askOnly);
    q.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
    return runNameProc(q);
}

// One row of HINMEILIST or SHOPLIST (taken up again when it exists).
void callListProc(TDatMod& dm, const char* procedure, int himokuCode, int oyaCode, int koCode)
{
    BookQuery q(dm);
    // The procedure name is put into the text because it cannot be bound; the callers pass fixed
    // literals. A KOCODE of 0 marks a first-level row, where OYACODE is the entry itself.
    q.setSql(QStringLiteral("EXECUTE PROCEDURE %1(:IN_HIMOKUCODE, :IN_OYACODE, :IN_KOCODE, :IN_VISIBLE, :IN_USER)")
                 .arg(QLatin1String(procedure)));
    q.param(QStringLiteral("IN_HIMOKUCODE")).setInt(himokuCode);
    q.param(QStringLiteral("IN_OYACODE")).setInt(oyaCode);
    q.param(QStringLiteral("IN_KOCODE")).setInt(koCode);
    q.param(QStringLiteral("IN_VISIBLE")).setBool(true);
    q.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
    q.execute();
}

// A code that a pick-list row may point at; a missing name gives none.
int checkedNewCode(int code)
{
    // GetOrAddMasterCode and GetOrAddHinmeiCode answer 0 for an empty name. Raising here turns
    // that into a failure of the surrounding work, so no list row with code 0 is written.
    if (code <= 0) throw zk::Exception(QStringLiteral("名称が入力されていません。"));
    return code;
}

// Runs `work` for the shop and person registrations: in a transaction of its
// own unless the caller commits, in the caller's otherwise (started for it
// when none is open). A failure rolls back; the caller who commits gets it
// raised, anyone else gets false. A transaction of someone else that is open
// when this one should start is never rolled back from here.
template <typename Work>
bool runRegistration(TDatMod& dm, bool callerCommits, Work&& work)
{
    bool mayRollBack = false;
    try {
        // When the caller commits and already has a transaction open, none is started. In the
        // other cases one is, and a failure to start leaves mayRollBack false.
        if (!callerCommits || !dm.InTransaction()) dm.StartTransaction();
        mayRollBack = true;
        work();
        // Inside the try block, so a failed commit is rolled back and reported in the same way as
        // a failure in `work`.
        if (!callerCommits) dm.Commit();
        return true;
    } catch (const std::exception&) {
        if (mayRollBack) dm.RollBack();
        if (callerCommits) throw;
        return false;
    }
}

// The book's calendar days as the date engine reads them.
class TOpenBookCalendar : public IHoliDayCalendar {
public:
    bool IsPublicHoliday(const QDate& date) const override
    {
        // A date without a calendar record counts as an ordinary day. A record alone is not enough
        // either: its day types must include hdPublic.
        const PHoliDayRec rec = FindHoliDayRec(date);
        return rec && rec->HoliDayType.Contains(hdPublic);
    }
};

TDateEngine cardDateEngine()
{
    // Static, so the calendar outlives the engine that is returned by value. It holds no data and
    // looks each date up when asked, which means it follows a change of book.
    static const TOpenBookCalendar calendar;
    // Looks in the dictionary of all categories, so a card that is no longer visible still gets
    // its dates.
    return TDateEngine(calendar, [](int code) -> const THimokuData* { return AllHimokuDic.value(code, nullptr); });
}

}  // namespace

// ---------------------------------------------------------------------------
// Category look-ups

int GetHimokuCodeByName(const QString& name, const TPHimokuArray& list)
{
    // Two passes let a leaf win even when a group of the same name comes earlier. With group 150
    // and then leaf 210 both carrying the name, the result is 210. If a group with code 50 is the
    // sole match, the second pass skips it and the answer is -1.
    for (const PHimokuData h : list)
        if (h && h->NodeType == kLeaf && h->DataName == name) return h->Code;
    for (const PHimokuData h : list)
        if (h && h->NodeType != kLeaf && h->Code >= 100 && h->DataName == name) return h->Code;
    return -1;
}

int GetHimokuCodeBySyuSi(const QString& name, TSyuSiIdo syuSiIdo)
{
    switch (syuSiIdo) {
    case ssNon: return GetHimokuCodeByName(name, VisibleHimokuList);
    case ssIri: return GetHimokuCodeByName(name, IriHimokuList);
    case ssDeru: return GetHimokuCodeByName(name, DeruHimokuList);
    case ssKouza: return GetHimokuCodeByName(name, KouzaHimokuList);
    }
    // Reached for a number that is none of the enumerators, for instance one cast from stored
    // data.
    return -1;
}

PHimokuData FindHimokuData(int code, const TPHimokuArray& list)
{
    for (const PHimokuData h : list)
        if (h && h->Code == code) return h;
    return nullptr;
}

int GetHimokuPos(int code, const TPHimokuArray& list)
{
    const PHimokuData h = FindHimokuData(code, list);
    return h ? h->Pos : -1;
}

QString GetHimokuNameOf(int code, const TPHimokuArray& list)
{
    const PHimokuData h = FindHimokuData(code, list);
    return h ? h->DataName : QString();
}

bool GetHimokuKari(int code, const TPHimokuArray& list)
{
    const PHimokuData h = FindHimokuData(code, list);
    // True is also a valid answer for a category that exists, so this cannot tell whether the code
    // is in the list; GetHimokuPos or FindHimokuData can.
    return h ? h->Kari : true;
}

int GetHimokuAiteCode(int code, const TPHimokuArray& list)
{
    const PHimokuData h = FindHimokuData(code, list);
    return h ? h->AiteCode : -1;
}

PHimokuData GetTreeHimokuData(int code, const TTree* tree)
{
    return tree ? HimokuOf(FindNodeByCode(tree, code)) : nullptr;
}

int GetTreeAiteCode(int code, const TTree* tree)
{
    const PHimokuData h = GetTreeHimokuData(code, tree);
    return h ? h->AiteCode : -1;
}

TZeiAtukai GetTreeZeiatukai(int code, const TTree* tree)
{
    const PHimokuData h = GetTreeHimokuData(code, tree);
    return h ? h->Zeiatukai : zaDontCare;
}

bool TryGetHimokuData(int code, PHimokuData& data)
{
    // `data` is overwritten on a miss too, so a pointer from an earlier look-up does not survive a
    // false result.
    data = HimokuDic.value(code, nullptr);
    return data != nullptr;
}

bool TryGetHimokuDataAll(int code, PHimokuData& data)
{
    data = AllHimokuDic.value(code, nullptr);
    return data != nullptr;
}

// bu1Sisan and bu1Fusai both lead to ssKouza. GetSyuSiIdo and GetSyuSiIdoAll differ just in the
// dictionary they pass from: a category missing from the visible one gives ssNon in the first and
// its real kind in the second.
static TSyuSiIdo syuSiIdoOfRecord(const THimokuData* h)
{
    if (!h) return ssNon;
    switch (h->Bunrui1) {
    case bu1Iri: return ssIri;
    case bu1Deru: return ssDeru;
    case bu1Sisan:
    case bu1Fusai: return ssKouza;
    default: return ssNon;
    }
}

TSyuSiIdo GetSyuSiIdo(int code)
{
    return syuSiIdoOfRecord(HimokuDic.value(code, nullptr));
}

TSyuSiIdo GetSyuSiIdoAll(int code)
{
    return syuSiIdoOfRecord(AllHimokuDic.value(code, nullptr));
}

TBunrui1 GetBunrui1(int code)
{
    const PHimokuData h = AllHimokuDic.value(code, nullptr);
    return h ? h->Bunrui1 : bu1Non;
}

TBunrui2 GetBunrui2(int code)
{
    const PHimokuData h = HimokuDic.value(code, nullptr);
    return h ? h->Bunrui2 : bu2Non;
}

int GetHimokuAiteCodeAll(int code)
{
    const PHimokuData h = AllHimokuDic.value(code, nullptr);
    // The fallback is a usable account code, unlike the -1 of GetHimokuAiteCode, so the result
    // does not show whether the category exists.
    return h ? h->AiteCode : 100;
}

bool IsCreditAutoPay(int code)
{
    const PHimokuData h = HimokuDic.value(code, nullptr);
    return h && h->Bunrui2 == bu2Credit && h->AutoPay;
}

bool IsInCodeList(int code, const TCodeList& list)
{
    return std::find(list.begin(), list.end(), code) != list.end();
}

bool IsSameIriDeruSimebi()
{
    // Codes 1 and 2 are the roots of income and expense. Both may be absent from the dictionary,
    // and the answer is then false instead of a null access.
    const PHimokuData iri = AllHimokuDic.value(1, nullptr);
    const PHimokuData deru = AllHimokuDic.value(2, nullptr);
    if (!iri || !deru) return false;
    return iri->Simebi == deru->Simebi && iri->SimebiShift == deru->SimebiShift && !iri->SimeHistory &&
           !deru->SimeHistory;
}

bool IsSimpleSimebi()
{
    const PHimokuData iri = AllHimokuDic.value(1, nullptr);
    const PHimokuData deru = AllHimokuDic.value(2, nullptr);
    if (!iri || !deru) return false;
    // The income root is the yardstick. If it closes on day 25 with some shift, an account closing
    // on day 10 makes the whole answer false, and so does any closing-day history.
    const auto closesLikeIncome = [iri](const THimokuData& h) {
        return h.Simebi == iri->Simebi && h.SimebiShift == iri->SimebiShift && !h.SimeHistory;
    };
    // For the income root itself the day and shift compare equal to themselves, so this call tests
    // its history alone.
    if (!closesLikeIncome(*iri) || !closesLikeIncome(*deru)) return false;
    for (const PHimokuData h : KouzaHimokuList)
        if (h && (!closesLikeIncome(*h) || h->Tokubetu)) return false;
    // These categories are tested for Tokubetu but not for their closing day, which was checked on
    // the roots and the accounts.
    for (const PHimokuData h : VisibleHimokuList)
        if (h && h->Code > 99 && h->Tokubetu) return false;
    return true;
}

TSyuSiIdo BunruiToSyuSiIdo(int bunrui)
{
    switch (bunrui) {
    case 0: return ssNon;
    case 1: return ssIri;
    case 2: return ssDeru;
    // Everything besides 0, 1 and 2 lands here, so 3 gives ssKouza and so does a negative number.
    default: return ssKouza;
    }
}

TSyuSiIdo Bunrui1ToSyuSiIdo(TBunrui1 bu1)
{
    switch (bu1) {
    case bu1Non: return ssNon;
    case bu1Iri: return ssIri;
    case bu1Deru: return ssDeru;
    // An unlisted value becomes ssKouza here, whereas syuSiIdoOfRecord answers ssNon for it.
    default: return ssKouza;
    }
}

// The classification number is the row index. Null for a negative number or one at or past the
// table size; GetBu1, GetBu2 and GetBunruiParent turn that null into their zero value.
static const TBunruiRec* bunruiRec(int bunrui)
{
    return bunrui >= 0 && size_t(bunrui) < BunruiTableSize ? &BunruiTable[size_t(bunrui)] : nullptr;
}

TBunrui1 GetBu1(int bunrui)
{
    const TBunruiRec* r = bunruiRec(bunrui);
    return r ? r->Bu1 : bu1Non;
}

TBunrui2 GetBu2(int bunrui)
{
    const TBunruiRec* r = bunruiRec(bunrui);
    return r ? r->Bu2 : bu2Non;
}

THimokuBunrui GetBunruiParent(int bunrui)
{
    const TBunruiRec* r = bunruiRec(bunrui);
    return r ? r->ParentCode : THimokuBunrui(0);
}

TKariKasi GetBunruiKari(int bunrui)
{
    // Goes through two tables: the classification gives its second classification, and that number
    // indexes Bunrui2Data. A classification outside the first table is looked up as bu2Non.
    const size_t bu2 = size_t(GetBu2(bunrui));
    return bu2 < Bunrui2Data.size() ? Bunrui2Data[bu2].KariKasi : kkNon;
}

// ---------------------------------------------------------------------------
// Display texts

void HimokuFieldGetText(TField& sender, QString& text, bool)
{
    if (sender.IsNull()) {
        text.clear();
        return;
    }
    const int code = sender.AsInteger();
    // The dictionary of all categories is used so that old records keep showing the name of a
    // category that is no longer visible.
    const PHimokuData h = AllHimokuDic.value(code, nullptr);
    text = h ? h->DataName : unknownCode(code);
}

void ZeiatukaiGetText(TField& sender, QString& text, bool)
{
    const int v = sender.IsNull() ? 0 : sender.AsInteger();
    // Just the two tax treatments that change how an amount is read get a mark; null counts as 0
    // and the remaining values leave the cell blank.
    text = v == zaUti ? QStringLiteral("込") : v == zaSoto ? QStringLiteral("抜") : QString();
}

void PayKindGetText(TField& sender, QString& text, bool)
{
    const int v = sender.IsNull() ? 0 : sender.AsInteger();
    // The range test guards the array access against stored numbers without a name; those show as
    // blank.
    text = v >= 0 && size_t(v) < PayKindName.size() ? PayKindName[size_t(v)].toString() : QString();
}

void OriginGetText(TField& sender, QString& text, bool)
{
    const int v = sender.IsNull() ? 0 : sender.AsInteger();
    text = v >= 0 && size_t(v) < SyuSiIdoName.size() ? SyuSiIdoName[size_t(v)].toString() : QString();
}

void FixedGetText(TField& sender, QString& text, bool)
{
    text = !sender.IsNull() && sender.AsBoolean() ? QStringLiteral("○") : QString();
}

// ---------------------------------------------------------------------------
// Names and codes in the book

int GetHimokuBunruiDB(TDatMod& dm, int code)
{
    BookQuery q(dm);
    q.setSql(QStringLiteral("SELECT BUNRUI\nFROM HIMOKU\nWHERE CODE = :CODE\nAND DELETED = False"));
    q.param(QStringLiteral("CODE")).setInt(code);
    q.open();
    // Reads the table and not the in-memory dictionaries. A missing or deleted category gives 0,
    // which BunruiToSyuSiIdo maps to ssNon.
    return q.next() ? q.field(0).asInt() : 0;
}

QString GetMasterName(TDatMod& dm, TTableNo table, int code, bool userCodesOnly)
{
    if (code == 0) return {};
    QStringList sql{QStringLiteral("SELECT NAME"), QStringLiteral("FROM ") + masterTable(table),
                    QStringLiteral("WHERE CODE = :CODE")};
    // A program-owned code is filtered out even though its row exists: code 50 gives an empty name
    // with userCodesOnly, but its real name without it.
    if (userCodesOnly) sql << QStringLiteral(" AND  CODE > 100");
    sql << QStringLiteral("AND DELETED = False");
    BookQuery q(dm);
    q.setSql(sql.join(u'\n'));
    q.param(QStringLiteral("CODE")).setInt(code);
    q.open();
    if (q.next()) return q.field(0).asString();
    // With userCodesOnly a miss is an expected answer and stays silent; otherwise code 999 without
    // a row gives "不明なコード:999".
    return userCodesOnly ? QString() : unknownCode(code);
}

QString GetHimokuName(TDatMod& dm, int code)
{
    return GetMasterName(dm, 3, code, false);
}

QString GetHinmeiName(TDatMod& dm, int code)
{
    return GetMasterName(dm, 4, code, false);
}

QString GetShopName(TDatMod& dm, int code)
{
    return GetMasterName(dm, 5, code, false);
}

QString GetPersonName(TDatMod& dm, int code)
{
    return GetMasterName(dm, 6, code, false);
}

bool ExistsMasterCode(TDatMod& dm, TTableNo table, int code)
{
    if (code == 0) return false;
    const QStringList sql{QStringLiteral("SELECT NAME"), QStringLiteral("FROM ") + masterTable(table),
                          QStringLiteral("WHERE CODE = :CODE"),
                          table == 3 ? QStringLiteral(" AND CODE >= 100") : QStringLiteral(" AND CODE > 100"),
                          QStringLiteral("AND DELETED = False")};
    BookQuery q(dm);
    q.setSql(sql.join(u'\n'));
    q.param(QStringLiteral("CODE")).setInt(code);
    q.open();
    return q.next();
}

QString LookupCodeName(zk::ds::TClientDataSet& dataSet, int code)
{
    if (code == 0) return {};
    const QVariant name = dataSet.Lookup(QStringLiteral("CODE"), code, QStringLiteral("NAME"));
    return name.isNull() ? unknownCode(code) : name.toString();
}

int GetMasterCodeByName(TDatMod& dm, TTableNo table, const QString& name)
{
    if (name.isEmpty()) return 0;
    QStringList sql{QStringLiteral("SELECT CODE, COUNT(*) AS COUNTS"), QStringLiteral("FROM ") + masterTable(table),
                    QStringLiteral("WHERE NAME = :NAME"), QStringLiteral("AND DELETED = False")};
    // Keeps out names that belong to the program. Categories count from code 99, items may also be
    // one of the codes up to 7, and shops and persons must not be marked SYSTEM.
    switch (table) {
    case 3: sql << QStringLiteral("AND CODE >= 99"); break;
    case 4: sql << QStringLiteral("AND (CODE <= 7 OR NOT SYSTEM)"); break;
    default: sql << QStringLiteral("AND NOT SYSTEM"); break;
    }
    // Grouping gives one row per code, so the row count below is the number of distinct codes, and
    // the ordering puts the smallest first.
    sql << QStringLiteral("GROUP BY CODE ") << QStringLiteral("ORDER BY CODE");
    int first = -1;
    int rows = 0;
    {
        BookQuery q(dm);
        q.setSql(sql.join(u'\n'));
        q.param(QStringLiteral("NAME")).setString(name);
        q.open();
        while (q.next()) {
            if (rows++ == 0) first = q.field(0).asInt();
        }
    }
    // With codes 120 and 340 under one name, rows is 2: the user is warned and 120 is still
    // returned, so the caller can carry on.
    if (rows > 1)
        zk::prompt().ask(QStringLiteral("同じ名称で複数のコードが登録されています。\r登録情報を整理してください。"),
                         zk::MsgType::Warning, {zk::MsgButton::OK}, zk::MsgButton::OK);
    return first;
}

void GetHinmeiRec(TDatMod& dm, int code, THinmeiRec& rec)
{
    // The defaults are set before the early returns, and CODE is filled in after a row is found. A
    // caller can therefore tell from CODE whether the item exists.
    rec.Clear();
    rec.Zeiatukai = zaDontCare;
    if (code == 0) return;
    BookQuery q(dm);
    q.setSql(QStringLiteral("SELECT GAKU,ZEIATUKAI,ZEIRITU,QUANTITY\nFROM HINMEI\nWHERE CODE = :CODE\nAND DELETED = False"));
    q.param(QStringLiteral("CODE")).setInt(code);
    q.open();
    if (!q.next()) return;
    rec.CODE = code;
    rec.Gaku = q.field(0).asCurrency();
    rec.Zeiatukai = zeiAtukaiOf(q.field(1).asInt());
    // "No rate" and a rate of 0 % are different defaults.
    rec.ZeiRitu = q.field(2).isNull() ? QVariant() : QVariant::fromValue(q.field(2).asCurrency());
    // An item without a stored quantity counts as one unit; a stored 0 stays 0.
    rec.Quantity = q.field(3).isNull() ? 1.0 : q.field(3).asDouble();
}

void HinmeiRecFromDataSet(zk::ds::TClientDataSet& dataSet, THinmeiRec& rec)
{
    if (!dataSet.Active() || dataSet.IsEmpty()) {
        // Every member is set by hand, so nothing of a previous item remains in a reused record.
        // The tax treatment here is zaNon, not the zaDontCare that GetHinmeiRec leaves for a
        // missing item.
        rec.CODE = 0;
        rec.Name.clear();
        rec.Gaku = zk::Currency();
        rec.Zeiatukai = zaNon;
        rec.Quantity = 1.0;
        rec.ZeiRitu = QVariant();
        return;
    }
    const auto field = [&](const char* name) -> TField& { return dataSet.FieldByName(QLatin1String(name)); };
    rec.CODE = field("CODE").AsInteger();
    rec.Name = field("NAME").AsString();
    rec.Gaku = field("GAKU").AsCurrency();
    rec.Zeiatukai = zeiAtukaiOf(field("ZEIATUKAI").AsInteger());
    rec.Quantity = field("QUANTITY").AsFloat();
    rec.ZeiRitu = field("ZEIRITU").Value();
}

int AskMasterCode(TDatMod& dm, TTableNo table, const QString& name)
{
    if (name.isEmpty()) return 0;
    switch (table) {
    // Since nothing is written, the search key from GetAimai is not needed and an empty one is
    // passed; the amounts and the tax values are fillers.
    case 4: return callHinmeiProc(dm, name, QString(), 1.0, zk::Currency(), zaDontCare, QVariant(), true, QVariant());
    case 5: return callShopProc(dm, name, QString(), true);
    case 6: return callPersonProc(dm, name, QString(), false, true);
    default: return 0;
    }
}

int GetOrAddMasterCode(TDatMod& dm, TTableNo table, const QString& name, bool callerCommits)
{
    // The range check lets the switch below treat its default case as table 6, and spares GetAimai
    // a call for an unusable name.
    if (name.isEmpty() || table < 4 || table > 6) return 0;
    const QString aimai = dm.GetAimai(name);
    int code = 0;
    switch (table) {
    case 4: code = callHinmeiProc(dm, name, aimai, 1.0, zk::Currency(), zaDontCare, QVariant(), false, true); break;
    case 5: code = callShopProc(dm, name, aimai, false); break;
    default: code = callPersonProc(dm, name, aimai, false, false); break;
    }
    // Committing with retaining saves the new row but keeps the transaction going, so the caller's
    // open work can continue. It also saves whatever else that transaction has done so far.
    if (!callerCommits && dm.InTransaction()) dm.CommitRetaining();
    return code;
}

int GetOrAddHinmeiCode(TDatMod& dm, const QString& name, TZeiAtukai zeiatukai, const QVariant& zeiRitu,
                       double quantity, zk::Currency gaku)
{
    if (name.isEmpty()) return 0;
    return callHinmeiProc(dm, name, dm.GetAimai(name), quantity, gaku, zeiatukai, zeiRitu, false, false);
}

void CacheMasterCode(TDatMod& dm, TTableNo table, const QString& name, bool callerCommits)
{
    QHash<QString, int>* cache = nameCache(table);
    if (!cache || name.isEmpty()) return;
    // Registered on every call, never answered from the cache: a code cached
    // by a save that was rolled back names a row that does not exist, and a
    // later save would write it into its lines.
    const int code = GetOrAddMasterCode(dm, table, name, callerCommits);
    // Codes of 0 or less mean that no row was obtained. Leaving them out makes GetCachedMasterCode
    // answer -1 for the name.
    if (code > 0) cache->insert(name, code);
}

int GetCachedMasterCode(TTableNo table, const QString& name)
{
    const QHash<QString, int>* cache = nameCache(table);
    return cache ? cache->value(name, -1) : -1;
}

void ClearNameCaches()
{
    for (QHash<QString, int>& cache : s_nameCaches) cache.clear();
    dropNameStatements();
}

void AddHimokuHinmeiList(TDatMod& dm, int himokuCode, bool kari, int hinmeiCode)
{
    // The limits differ by one: category 100 is accepted and 99 is not, while item 100 is refused
    // and 101 accepted.
    if (himokuCode < 100 || hinmeiCode <= 100) return;
    zk::db::Query& q = nameProcQuery(dm, NameProc::HimokuHinmeiList);
    q.param(QStringLiteral("IN_HIMOKUCODE")).setInt(himokuCode);
    // The parameter takes 1 or 0 on an InterBase connection and a real boolean otherwise.
    if (dm.InterBase())
        q.param(QStringLiteral("IN_KARI")).setInt(kari ? 1 : 0);
    else
        q.param(QStringLiteral("IN_KARI")).setBool(kari);
    q.param(QStringLiteral("IN_HINMEICODE")).setInt(hinmeiCode);
    q.param(QStringLiteral("IN_USER")).setString(UpdateUserName);
    q.execute();
}

// ---------------------------------------------------------------------------
// Pick lists

bool ExistsHinmeiListOya(TDatMod& dm, int himokuCode, int oyaCode)
{
    BookQuery q(dm);
    // One row is enough to answer, and FIRST 1 stops there although an entry may have many
    // second-level rows under the same OYACODE.
    q.setSql(QStringList{QStringLiteral("SELECT"), QStringLiteral("     FIRST 1 DATANO"), QStringLiteral("FROM"),
                         QStringLiteral("     HINMEILIST"), QStringLiteral("WHERE"),
                         QStringLiteral("     HIMOKUCODE = :HIMOKUCODE"), QStringLiteral(" AND OYACODE = :OYACODE")}
                 .join(u'\n'));
    q.param(QStringLiteral("HIMOKUCODE")).setInt(himokuCode);
    q.param(QStringLiteral("OYACODE")).setInt(oyaCode);
    q.open();
    return q.next();
}

// Serves both levels. For category 210, a first-level item 305 is written as (210, 305, 0); with
// `second` set, item 412 below it is written as (210, 305, 412).
static bool addHinmeiListRow(TDatMod& dm, int himokuCode, int oyaCode, int hinmeiCode, bool second,
                             const QString& name, const QVariant& zeiRitu, TZeiAtukai zeiatukai, double quantity,
                             zk::Currency gaku)
{
    bool started = false;
    try {
        dm.StartTransaction();
        // Set after the start has succeeded. If another transaction was open and the start raised,
        // the handler must not roll that one back.
        started = true;
        // GetOrAddHinmeiCode does not commit, so a new item and its list row are kept or undone
        // together.
        if (hinmeiCode <= 0)
            hinmeiCode = checkedNewCode(GetOrAddHinmeiCode(dm, name, zeiatukai, zeiRitu, quantity, gaku));
        callListProc(dm, "HINMEI_LIST_PROC", himokuCode, second ? oyaCode : hinmeiCode, second ? hinmeiCode : 0);
        dm.Commit();
        return true;
    } catch (const std::exception&) {
        if (started) dm.RollBack();
        return false;
    }
}

bool AddHinmeiListOya(TDatMod& dm, int himokuCode, int hinmeiCode, const QString& name, const QVariant& zeiRitu,
                      TZeiAtukai zeiatukai, double quantity, zk::Currency gaku)
{
    return addHinmeiListRow(dm, himokuCode, 0, hinmeiCode, false, name, zeiRitu, zeiatukai, quantity, gaku);
}

bool AddHinmeiListKo(TDatMod& dm, int himokuCode, int oyaCode, int hinmeiCode, const QVariant& zeiRitu,
                     TZeiAtukai zeiatukai, double quantity, zk::Currency gaku, const QString& name)
{
    // A parent of 0 would write the row with an OYACODE that names no entry, so it is refused
    // before a transaction is touched.
    if (oyaCode <= 0) return false;
    return addHinmeiListRow(dm, himokuCode, oyaCode, hinmeiCode, true, name, zeiRitu, zeiatukai, quantity, gaku);
}

bool AddShopListOya(TDatMod& dm, int himokuCode, int shopCode, const QString& name, bool callerCommits)
{
    return runRegistration(dm, callerCommits, [&] {
        if (shopCode < 1) shopCode = checkedNewCode(GetOrAddMasterCode(dm, 5, name, callerCommits));
        callListProc(dm, "SHOP_LIST_PROC", himokuCode, shopCode, 0);
    });
}

bool AddShopListKo(TDatMod& dm, int himokuCode, int oyaCode, int shopCode, bool callerCommits, const QString& name)
{
    // Checked outside runRegistration, so even a caller who commits gets plain false here, not an
    // exception, and keeps its transaction.
    if (oyaCode <= 0) return false;
    return runRegistration(dm, callerCommits, [&] {
        if (shopCode <= 0) shopCode = checkedNewCode(GetOrAddMasterCode(dm, 5, name, callerCommits));
        callListProc(dm, "SHOP_LIST_PROC", himokuCode, oyaCode, shopCode);
    });
}

bool AddPerson(TDatMod& dm, const QString& name, bool callerCommits)
{
    // An empty name is refused without starting a transaction, again with false for both kinds of
    // caller.
    if (name.isEmpty()) return false;
    return runRegistration(dm, callerCommits,
                           [&] { callPersonProc(dm, name, dm.GetAimai(name), true, false); });
}

// ---------------------------------------------------------------------------
// Card dates

QDate GetFurikomiDate(int cardCode, QDate& unshifted, const QDate& useDate)
{
    // Cleared first, so the caller does not see an old date when the engine finds no payment date.
    unshifted = QDate();
    return cardDateEngine().GetFurikomiDate(cardCode, unshifted, useDate);
}

QDate GetFurikomiDateInMonth(int cardCode, const QDate& date)
{
    return cardDateEngine().GetFurikomiDateInMonth(cardCode, date);
}

bool GetPayKouzaDate(int cardCode, int& account, QDate& payDate, QDate& payMonth, const QDate& useDate)
{
    account = -1;
    payDate = QDate();
    payMonth = QDate();
    // The search covers the accounts list alone. A card that is not in it leaves account at -1,
    // and one without a paying account leaves the stored value of 0 or less.
    account = GetHimokuAiteCode(cardCode, KouzaHimokuList);
    if (account <= 0) return false;
    QDate unshifted;
    payDate = GetFurikomiDate(cardCode, unshifted, useDate);
    if (!payDate.isValid()) return false;
    // Taken from the unshifted date so that a holiday move cannot change the month. A payment due
    // on 31 March but moved to 1 April still belongs to 1 March as repayment month.
    payMonth = QDate(unshifted.year(), unshifted.month(), 1);
    return true;
}
