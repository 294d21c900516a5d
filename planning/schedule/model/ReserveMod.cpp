/*
 * Manages reservation cards, each a template in RESERVELIST, and the monthly lines in SIWAKE that
 * a card generates through an inner entry model. LoadCard opens a card and then its lines; saving
 * the card reloads both and MakeReserveList appends a line for each month still missing. Those
 * lines stay pending until SaveToDB writes them and stamps the card with them. Card number 0
 * stands for an unsaved placeholder. After a failed card write FFailedUpdate blocks further saves
 * until CancelCard.
 */
#include "ReserveMod.h"

#include "BookCalendar.h"
#include "CommonState.h"
#include "DBUtility.h"
#include "DataUtility.h"
#include "DateEngine.h"
#include "DatMod.h"
#include "HimokuListMaker.h"
#include "MeisaiDatMod.h"
#include "MeisaiDatModInternal.h"
#include "FormRoutines.h"
#include "Prompt.h"
#include "ReserveClock.h"

#include <QScopeGuard>
#include <QSet>
#include <QStringList>

using zk::ds::TClientDataSet;
using zk::ds::TFieldType;
using zk::entry::boolOf;
using zk::entry::fn;
using zk::entry::gakuOf;
using zk::entry::intOf;
using zk::entry::isEditing;
using zk::entry::textOf;

namespace {

constexpr TTableNo kReserveListTable = 12;
constexpr TTableNo kHinmeiTable = 4, kShopTable = 5, kPersonTable = 6;

// Month 3 gives M3GAKU, without a leading zero. The field definitions and the amount lookup share
// this, so both spell the column alike.
QString monthGaku(int month) { return QStringLiteral("M%1GAKU").arg(month); }

bool hasRow(const TClientDataSet& ds) { return ds.Active() && !ds.IsEmpty(); }

}  // namespace

// Works out the date of one month's line. A posting day of 0 or less means month end, and a day
// the month lacks falls back to its last: day 30 in February 2023 gives the 28th. The holiday
// shift is applied afterwards, to the capped date.
QDate ReservePostDate(const IHoliDayCalendar& calendar, int year, int month, int postDate, THoliDayShift shift,
                      bool weekendsOnly)
{
    const QDate first(year, month, 1);
    const int day = postDate <= 0 ? 31 : postDate;
    QDate d(year, month, std::min(day, first.daysInMonth()));
    HoliDayShiftDate(calendar, d, shift, weekendsOnly);
    return d;
}

TReserveMod::TReserveMod(TDatMod& dm) : m_dm(dm)
{
    ReserveCardClt.SetName(QStringLiteral("ReserveCardClt"));
    m_cardPrv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    m_cardPrv->SetUpdateTableName(QStringLiteral("RESERVELIST"));
    m_cardPrv->SetSQL(QStringLiteral("SELECT L.*, H.NAME AS HinmeiName, S.NAME AS ShopName, P.NAME AS PersonName "
                                     "FROM RESERVELIST L LEFT OUTER JOIN HINMEI H ON H.CODE = L.HINMEICODE "
                                     "LEFT OUTER JOIN SHOP S ON S.CODE = L.SHOPCODE "
                                     "LEFT OUTER JOIN PERSON P ON P.CODE = L.PERSONCODE "
                                     "WHERE L.DATANO = :DataNo AND L.DELETED = False ORDER BY L.RECDATE"));
    ReserveCardClt.SetProvider(m_cardPrv.get());
    // The fields must exist before the handlers below are attached, as those look them up by name.
    defineCardFields();
    ReserveCardClt.OnNewRecord = [this](TClientDataSet&) { cardNewRecord(); };
    for (const char* name : {"KARICODE", "KASICODE"}) ReserveCardClt.FieldByName(fn(name)).OnGetText = HimokuFieldGetText;
    TField& post = ReserveCardClt.FieldByName(QStringLiteral("POSTDATE"));
    post.OnGetText = [](TField& f, QString& t, bool) {
        // A null day leaves the text as it was handed in; 0 is the stored form of month end.
        if (f.IsNull()) return;
        t = f.AsInteger() == 0 ? QStringLiteral("月末") : QString::number(f.AsInteger());
    };
    post.OnSetText = [](TField& f, const QString& t) {
        bool ok = false;
        const int v = t.trimmed().toInt(&ok);
        // Typed 15 is stored as 15. The word 月末, any other text, and numbers below 1 or above 30
        // all become 0, so 31 also means month end.
        f.SetValue(t.trimmed() == QStringLiteral("月末") || !ok || v < 1 || v > 30 ? 0 : v);
    };
    TField& zei = ReserveCardClt.FieldByName(QStringLiteral("ZEIATUKAI"));
    zei.OnGetText = ZeiatukaiGetText;
    zei.OnSetText = [](TField& f, const QString& t) {
        static const QStringList names{QStringLiteral("対象外"), QStringLiteral("内税"), QStringLiteral("外税"),
                                       QStringLiteral("無指定")};
        // The list position is the stored value, so 外税 is stored as 2. An unknown text is not
        // found and the -1 is raised to 0, 対象外.
        f.SetValue(std::max(0, int(names.indexOf(t.trimmed()))));
    };
    // Typing a fixed amount means the card uses it.
    ReserveCardClt.FieldByName(QStringLiteral("KINGAKU")).OnChange = [this](TField&) {
        TField& monthly = ReserveCardClt.FieldByName(QStringLiteral("MONTHLY"));
        if (boolOf(&monthly)) monthly.SetValue(false);
    };

    m_meisai = std::make_unique<TMeisaiDatMod>(dm);
    m_meisai->SetDataStyle(dsReserve);
    m_meisai->SetSyuSiIdo(ssNon);
    m_meisai->SetMeisaiMode(msKingaku);
    // When the entry model cancels its edits, the card's lines are read again, so the model shows
    // this card's saved lines.
    m_meisai->OnMeisaiCancelUpdates = [this](QObject*) { LoadLines(); };
}

TReserveMod::~TReserveMod() = default;

void TReserveMod::defineCardFields()
{
    using T = TFieldType;
    struct Col {
        const char* name;
        TFieldType type;
        int size;
    };
    const Col cols[] = {{"DATANO", T::ftInteger, 0},     {"NAME", T::ftString, 16},       {"RECDATE", T::ftDate, 0},
                        {"KARICODE", T::ftSmallint, 0},  {"KASICODE", T::ftSmallint, 0},  {"KINGAKU", T::ftCurrency, 0},
                        {"QUANTITY", T::ftFloat, 0},     {"ZEIATUKAI", T::ftSmallint, 0}, {"ZEIRITU", T::ftCurrency, 0},
                        {"HINMEICODE", T::ftInteger, 0}, {"SHOPCODE", T::ftInteger, 0},   {"PERSONCODE", T::ftInteger, 0},
                        {"BIKOU", T::ftString, 40},      {"RECKIND", T::ftSmallint, 0},   {"STARTDATE", T::ftDate, 0},
                        {"ENDDATE", T::ftDate, 0},       {"POSTDATE", T::ftSmallint, 0},  {"HOLIDAYSHIFT", T::ftSmallint, 0},
                        {"SYUSIIDO", T::ftSmallint, 0},  {"VISIBLE", T::ftBoolean, 0},    {"MONTHLY", T::ftBoolean, 0}};
    auto data = [this](const QString& name, TFieldType type, int size) {
        TField& f = ReserveCardClt.AddField(name, type, size);
        // As in the calendar tables, the update stamp is part of the key beside DATANO.
        const bool key = name == u"DATANO" || name == u"UPDATEUSER" || name == u"UPDATETIME";
        f.SetProviderFlags(key ? zk::ds::pfInUpdate | zk::ds::pfInWhere | zk::ds::pfInKey
                               : zk::ds::pfInUpdate | zk::ds::pfInWhere);
    };
    for (const Col& c : cols) data(fn(c.name), c.type, c.size);
    for (int m = 1; m <= 12; ++m) data(monthGaku(m), T::ftCurrency, 0);
    data(QStringLiteral("DELETED"), T::ftBoolean, 0);
    data(QStringLiteral("UPDATEUSER"), T::ftString, 20);
    data(QStringLiteral("UPDATETIME"), T::ftDateTime, 0);
    // These fields have no provider flags and are not written. The names come with the card's
    // query, and the year, month and Hide fields are split out of STARTDATE, ENDDATE and VISIBLE
    // by fillInternalFields and put together again by saveCardSteps.
    for (const Col& c : {Col{"HinmeiName", T::ftString, 40}, Col{"ShopName", T::ftString, 40},
                         Col{"PersonName", T::ftString, 20}, Col{"StartYear", T::ftInteger, 0},
                         Col{"StartMonth", T::ftInteger, 0}, Col{"EndYear", T::ftInteger, 0},
                         Col{"EndMonth", T::ftInteger, 0}, Col{"Hide", T::ftBoolean, 0}})
        ReserveCardClt.AddField(fn(c.name), c.type, c.size, zk::ds::TFieldKind::fkInternalCalc);
}

// Fills the placeholder card. DATANO -1 marks it as unsaved, and saveCardSteps draws a real number
// for any card whose number is 0 or less. The tax handling depends on the side: 1, which is 内税,
// for ssDeru and 0 otherwise.
void TReserveMod::cardNewRecord()
{
    auto set = [this](const char* name, const QVariant& v) { ReserveCardClt.FieldByName(fn(name)).SetValue(v); };
    const QDate today = ReserveToday();
    set("DATANO", -1);
    set("NAME", FNewName.isEmpty() ? QStringLiteral("新規予約") : FNewName);
    set("RECKIND", 4);
    set("HOLIDAYSHIFT", 0);
    set("POSTDATE", 0);
    set("QUANTITY", 1.0);
    set("VISIBLE", true);
    set("HINMEICODE", 0);
    set("SHOPCODE", 0);
    set("PERSONCODE", 0);
    set("STARTDATE", today);
    set("ENDDATE", today);
    set("StartYear", today.year());
    set("StartMonth", today.month());
    set("EndYear", today.year());
    set("EndMonth", today.month());
    set("Hide", false);
    set("MONTHLY", false);
    set("DELETED", false);
    set("SYUSIIDO", int(FSyuSiIdo));
    set("ZEIATUKAI", FSyuSiIdo == ssDeru ? 1 : 0);
}

// Either half can block: the card's own failed write or one of the entry model.
bool TReserveMod::HasFailedUpdate() const { return FFailedUpdate || m_meisai->HasUpdateError(); }

// Switches the side for the card and the entry model together, but loads nothing: the datasets
// keep their content until LoadCard is called. The card number goes back to 0 because the former
// card belongs to the former side.
void TReserveMod::SetSyuSiIdo(TSyuSiIdo side)
{
    FSyuSiIdo = side;
    FCurrentCard = 0;
    m_meisai->SetSyuSiIdo(side);
    m_meisai->SetOrigin(TOrigin(side));
    m_meisai->LoadUseIni(side);
}

QList<TReserveCardTab> TReserveMod::CardTabs()
{
    QList<TReserveCardTab> tabs;
    zk::db::Query q(m_dm.MainConnection(), &m_dm.MainTransaction());
    QString sql = QStringLiteral("SELECT DATANO, NAME FROM RESERVELIST WHERE SYUSIIDO = :SIDE");
    if (!FShowAllCard) sql += QStringLiteral(" AND VISIBLE = True");
    sql += QStringLiteral(" AND DELETED = False");
    // A transaction opened by the caller is joined and left open; one started here is committed by
    // the guard, also on an exception.
    const bool own = !m_dm.InTransaction();
    if (own) m_dm.StartTransaction();
    const auto end = qScopeGuard([&] {
        if (own && m_dm.InTransaction()) m_dm.Commit();
    });
    q.setSql(sql);
    q.param(QStringLiteral("SIDE")).setValue(int(FSyuSiIdo));
    q.open();
    while (q.next()) tabs.append({int(q.field(0).asInt64()), q.field(1).asString()});
    q.close();
    ReserveListChangedFlag = false;
    // There is always at least one tab. Number 0 with an empty name leads LoadCard to make a
    // placeholder card.
    if (tabs.isEmpty()) tabs.append({0, QString()});
    return tabs;
}

// Finds the lowest free number for a new card's name, looking at both sides and at hidden cards:
// with 新規予約1 and 新規予約3 taken it gives 新規予約2. The used names are finite, so the loop ends.
QString TReserveMod::FreshName()
{
    QSet<QString> used;
    zk::db::Query q(m_dm.MainConnection(), &m_dm.MainTransaction());
    const bool own = !m_dm.InTransaction();
    if (own) m_dm.StartTransaction();
    const auto end = qScopeGuard([&] {
        if (own && m_dm.InTransaction()) m_dm.Commit();
    });
    q.setSql(QStringLiteral("SELECT NAME FROM RESERVELIST WHERE DELETED = False"));
    q.open();
    while (q.next()) used.insert(q.field(0).asString());
    q.close();
    for (int n = 1;; ++n) {
        const QString name = QStringLiteral("新規予約%1").arg(n);
        if (!used.contains(name)) return name;
    }
}

void TReserveMod::fillInternalFields()
{
    TClientDataSet& c = ReserveCardClt;
    if (!hasRow(c)) return;
    // Filling the display fields goes through Edit and Post and would look like a user's change.
    // The log is merged afterwards only if it was empty before, so real pending edits are not
    // taken for saved ones.
    const bool was = c.ChangeCount() > 0;
    c.Edit();
    const QDate start = c.FieldByName(QStringLiteral("STARTDATE")).AsDate();
    const QDate end = c.FieldByName(QStringLiteral("ENDDATE")).AsDate();
    auto set = [&c](const char* name, const QVariant& v) { c.FieldByName(fn(name)).SetValue(v); };
    set("StartYear", start.isValid() ? QVariant(start.year()) : QVariant());
    set("StartMonth", start.isValid() ? QVariant(start.month()) : QVariant());
    set("EndYear", end.isValid() ? QVariant(end.year()) : QVariant());
    set("EndMonth", end.isValid() ? QVariant(end.month()) : QVariant());
    set("Hide", !boolOf(c.FindField(QStringLiteral("VISIBLE"))));
    c.Post();
    if (!was) c.MergeChangeLog();
}

void TReserveMod::LoadCard(int no)
{
    TClientDataSet& c = ReserveCardClt;
    c.Close();
    c.ClearParams();
    c.SetParam(QStringLiteral("DataNo"), no);
    const bool own = !m_dm.InTransaction();
    if (own) m_dm.StartTransaction();
    {
        // The inner block ends the read transaction before FreshName and LoadLines run, and each
        // of those opens its own if it needs one.
        const auto end = qScopeGuard([&] {
            if (own && m_dm.InTransaction()) m_dm.Commit();
        });
        c.Open();
    }
    FCurrentCard = no;
    if (no == 0) {
        // The name must be ready before Append, because cardNewRecord reads FNewName while the row
        // is being made.
        FNewName = FreshName();
        c.Append();
        // Posting the placeholder leaves one entry in the change log, which IsCardModified allows
        // for.
        c.Post();
    } else {
        fillInternalFields();
    }
    LoadLines();
}

// Drops any pending line edits and reads the card's saved lines again. For the placeholder card
// the lines stay closed, since nothing can refer to it yet; MakeReserveList creates an empty
// dataset when it finds them closed.
void TReserveMod::LoadLines()
{
    TMeisaiDatMod& m = *m_meisai;
    TClientDataSet& l = m.MeisaiClt;
    if (l.Active()) {
        if (isEditing(l)) l.Cancel();
        l.CancelUpdates();
    }
    m.CloseMeisai();
    m.SetReceiptNo(FCurrentCard);
    if (FCurrentCard == 0) return;
    const QStringList sql{QStringLiteral("SELECT M.*, H.NAME AS HinmeiName, S.NAME AS ShopName, P.NAME AS PersonName"),
                          QStringLiteral("FROM SIWAKE M"),
                          QStringLiteral("     LEFT OUTER JOIN HINMEI H ON H.CODE = M.HINMEICODE"),
                          QStringLiteral("     LEFT OUTER JOIN SHOP S   ON S.CODE = M.SHOPCODE"),
                          QStringLiteral("     LEFT OUTER JOIN PERSON P ON P.CODE = M.PERSONCODE"),
                          QStringLiteral("WHERE M.RECEIPTNO = :ReceiptNo AND M.DELETED = False"),
                          QStringLiteral("ORDER BY M.RECDATE, M.GYONO")};
    l.ClearParams();
    l.SetParam(QStringLiteral("ReceiptNo"), FCurrentCard);
    l.SetCommandText(sql.join(u'\n'));
    SetInternalCalcFields(l, true);
    const bool own = !m_dm.InTransaction();
    if (own) m_dm.StartTransaction();
    {
        const auto end = qScopeGuard([&] {
            if (own && m_dm.InTransaction()) m_dm.Commit();
        });
        l.Open();
    }
    m.SetMeisaiCltData();
}

bool TReserveMod::IsCardModified()
{
    TClientDataSet& c = ReserveCardClt;
    if (!c.Active()) return false;
    if (isEditing(c)) return true;
    // The placeholder card is new but not an edit until the user types.
    if (FCurrentCard == 0) {
        if (c.IsEmpty()) return false;
        const TField& kari = c.FieldByName(QStringLiteral("KARICODE"));
        const TField& kasi = c.FieldByName(QStringLiteral("KASICODE"));
        // One logged change is the placeholder's own append, so only a second one counts as
        // typing. Choosing an account on either side counts at once.
        return intOf(kari) > 0 || intOf(kasi) > 0 || c.ChangeCount() > 1;
    }
    return c.ChangeCount() > 0;
}

bool TReserveMod::IsModified() { return IsCardModified() || m_meisai->IsModified(); }

// Leaves the card in edit state, so the switch counts as a change until the card is posted and
// saved or cancelled.
void TReserveMod::SetMonthly(bool on)
{
    TClientDataSet& c = ReserveCardClt;
    if (!hasRow(c)) return;
    if (!isEditing(c)) c.Edit();
    c.FieldByName(QStringLiteral("MONTHLY")).SetValue(on);
}

// The entry point for saving the card alone. It tells the user when neither account is set,
// whereas saveCardSteps quietly drops such a card and reports success.
bool TReserveMod::SaveCard()
{
    TClientDataSet& c = ReserveCardClt;
    if (!hasRow(c)) return false;
    if (intOf(c.FieldByName(QStringLiteral("KARICODE"))) <= 0 && intOf(c.FieldByName(QStringLiteral("KASICODE"))) <= 0) {
        zk::showError(QStringLiteral("費目・口座を設定してください。"));
        return false;
    }
    return saveCardSteps();
}

bool TReserveMod::saveCardSteps()
{
    TClientDataSet& c = ReserveCardClt;
    // Once a write has failed, no further try is made until CancelCard clears the flag.
    if (FFailedUpdate) return false;
    if (isEditing(c)) c.Post();
    if (intOf(c.FieldByName(QStringLiteral("KARICODE"))) < 1 && intOf(c.FieldByName(QStringLiteral("KASICODE"))) < 1) {
        c.CancelUpdates();
        return true;
    }
    // Joins a year and month to the first day of that month: 2024 and 4 give 2024-04-01. A null
    // part or a month such as 13 gives an invalid date, which the callers below report.
    auto ym = [&c](const char* y, const char* m) {
        const TField& fy = c.FieldByName(fn(y));
        const TField& fm = c.FieldByName(fn(m));
        if (fy.IsNull() || fm.IsNull()) return QDate();
        return QDate(fy.AsInteger(), fm.AsInteger(), 1);
    };
    const QDate start = ym("StartYear", "StartMonth");
    if (!start.isValid()) {
        zk::showError(QStringLiteral("開始年月が不正です。"));
        return false;
    }
    const QDate end = ym("EndYear", "EndMonth");
    if (!end.isValid()) {
        zk::showError(QStringLiteral("終了年月が不正です。"));
        return false;
    }
    try {
        c.Edit();
        auto set = [&c](const char* name, const QVariant& v) { c.FieldByName(fn(name)).SetValue(v); };
        // A saved card keeps its number; only the placeholder's -1 is replaced.
        if (intOf(c.FieldByName(QStringLiteral("DATANO"))) <= 0) set("DATANO", m_dm.GetAutoIncNo(TTableNo(1)));
        struct Name {
            const char* code;
            const char* name;
            TTableNo table;
        };
        for (const Name& n : {Name{"HINMEICODE", "HinmeiName", kHinmeiTable}, Name{"SHOPCODE", "ShopName", kShopTable},
                              Name{"PERSONCODE", "PersonName", kPersonTable}}) {
            // A code of -1 means that the name was typed without a matching code. The name is
            // looked up or added in its master table here, before the card is written, so that the
            // card stores a real code.
            if (intOf(c.FieldByName(fn(n.code))) == -1)
                set(n.code, GetOrAddMasterCode(m_dm, n.table, textOf(c.FindField(fn(n.name))), false));
        }
        set("RECDATE", ReserveToday());
        set("SYUSIIDO", int(FSyuSiIdo));
        set("STARTDATE", start);
        set("ENDDATE", end);
        set("VISIBLE", !boolOf(c.FindField(QStringLiteral("Hide"))));
        c.Post();
    } catch (const std::exception& e) {
        // Leaves the edit state, so that a failure halfway does not keep a half-filled row open.
        if (isEditing(c)) c.Cancel();
        ShowExceptionDlg(e);
        return false;
    }
    if (c.ChangeCount() > 0 && !applyCard()) return false;
    // Read before LoadCard closes the dataset; for a new card this is the number just drawn.
    const int no = intOf(c.FieldByName(QStringLiteral("DATANO")));
    // Unsaved lines go: the saved ones are reloaded and missing months made.
    FCurrentCard = no;
    LoadCard(no);
    // The new lines are only appended to the entry model. They reach the book when SaveToDB goes
    // on to the lines.
    MakeReserveList(false);
    return true;
}

bool TReserveMod::applyCard()
{
    TClientDataSet& c = ReserveCardClt;
    try {
        m_dm.SetServerTime();
        m_dm.RemakeApplyData(c, kReserveListTable, QStringLiteral("DATANO"));
        m_dm.StartTransaction();
        m_dm.DeltaApplyUpdates(kReserveListTable, c, *m_cardPrv, false);
        m_dm.Commit();
    } catch (const std::exception& e) {
        if (m_dm.InTransaction()) m_dm.RollBack();
        // Latches the failure, so that saveCardSteps and SaveToDB refuse to go on with a card the
        // book did not take.
        FFailedUpdate = true;
        ShowUpdateError(e);
        return false;
    }
    // Done only after the commit, so that a failed write leaves the changes pending.
    c.MergeChangeLog();
    return true;
}

// Appends one line for each month from start to end that has none yet. With April to June 2024 and
// a line already there for May, it adds April and June. Lines that exist are left as they are,
// even if the card's amount or day has changed since. weekendsOnly is handed on to the date shift.
void TReserveMod::MakeReserveList(bool weekendsOnly)
{
    TClientDataSet& c = ReserveCardClt;
    if (!hasRow(c)) return;
    const int no = intOf(c.FieldByName(QStringLiteral("DATANO")));
    const QDate start = c.FieldByName(QStringLiteral("STARTDATE")).AsDate();
    const QDate end = c.FieldByName(QStringLiteral("ENDDATE")).AsDate();
    if (!start.isValid() || !end.isValid()) return;
    const auto shift = THoliDayShift(intOf(c.FieldByName(QStringLiteral("HOLIDAYSHIFT"))));
    const int postDate = intOf(c.FieldByName(QStringLiteral("POSTDATE")));
    const bool monthly = boolOf(c.FindField(QStringLiteral("MONTHLY")));
    const int zeiatukai = intOf(c.FieldByName(QStringLiteral("ZEIATUKAI")));
    const TField& cardRate = c.FieldByName(QStringLiteral("ZEIRITU"));
    const int kari = intOf(c.FieldByName(QStringLiteral("KARICODE")));
    // A line dated after this day is scheduled, and one dated on or before it is an ordinary line:
    // with today the 10th, a line for the 10th has RESERVED false and one for the 11th true.
    const QDate today = ReserveToday();
    // The calendar as the book holds it now: a calendar saved since login counts.
    TDateListCalendar calendar;
    // The open transaction is passed on when there is one; otherwise the loader gets none.
    LoadBookCalendar(m_dm.MainConnection(), m_dm.InTransaction() ? &m_dm.MainTransaction() : nullptr, calendar);

    TMeisaiDatMod& m = *m_meisai;
    TClientDataSet& l = m.MeisaiClt;
    if (!l.Active()) {
        SetInternalCalcFields(l, false);
        l.CreateDataSet();
    }
    // The months that already have a line of this card.
    QSet<QDate> done;
    TClientDataSet& w = m.MeisaiCltClone;
    // The month is taken from RESERVEGETUDO and not from RECDATE, because the posting day and the
    // holiday shift move RECDATE. Pending lines count too, so a second run adds nothing twice.
    for (w.First(); !w.Eof(); w.Next())
        if (intOf(w.FieldByName(QStringLiteral("RECEIPTNO"))) == no)
            done.insert(w.FieldByName(QStringLiteral("RESERVEGETUDO")).AsDate());

    m.SetReceiptNo(no);
    m.SetGyoSetting(true);
    l.DisableControls();
    // Also restores both settings when appending a line throws.
    const auto restore = qScopeGuard([&] {
        m.SetGyoSetting(false);
        l.EnableControls();
    });
    int tempNo = -1;
    // New lines need keys that differ from those of pending ones. With lines -1 and -2 present
    // this ends at -3, while saved positive numbers leave it at -1.
    for (w.First(); !w.Eof(); w.Next()) tempNo = std::min(tempNo, intOf(w.FieldByName(QStringLiteral("DATANO"))) - 1);
    // The steps stay on the first of the month because saveCardSteps stores STARTDATE so. The
    // lookup in done compares whole dates and depends on that.
    for (QDate month = start; month <= end; month = month.addMonths(1)) {
        const zk::Currency gaku = monthly ? gakuOf(c.FieldByName(monthGaku(month.month())))
                                          : gakuOf(c.FieldByName(QStringLiteral("KINGAKU")));
        // With monthly amounts an empty or zero month means no line. A fixed amount is not tested,
        // so a zero there still makes lines.
        if (monthly && gaku == zk::Currency()) continue;
        if (done.contains(month)) continue;
        const QDate date = ReservePostDate(calendar, month.year(), month.month(), postDate, shift, weekendsOnly);
        l.Append();
        auto set = [&l](const char* name, const QVariant& v) { l.FieldByName(fn(name)).SetValue(v); };
        set("DATANO", tempNo--);
        set("GYONO", 1);
        set("RecPos", 0);
        set("RECDATE", date);
        for (const char* name : {"SHOPCODE", "HINMEICODE", "PERSONCODE", "KARICODE", "KASICODE", "QUANTITY", "BIKOU",
                                 "HinmeiName", "ShopName", "PersonName"})
            set(name, c.FieldByName(fn(name)).Value());
        set("RECEIPTNO", no);
        set("RESERVEGETUDO", month);
        set("STYLE", int(dsReserve));
        set("RESERVED", date > today);
        set("RECKIND", 1);
        set("FIXED", false);
        set("DELETED", false);
        set("CanEdit", true);
        // Set after the codes: a category code brings its own tax defaults.
        set("ZEIATUKAI", zeiatukai);
        QVariant rate;
        // Only an expense line taxed by zaUti or zaSoto gets a rate; for others it stays null. The
        // card's own rate comes first, and if that is null the rate of the KARICODE category on
        // the line's date is used, so one card can give different rates across a rate change.
        if (FSyuSiIdo == ssDeru && (zeiatukai == zaUti || zeiatukai == zaSoto)) {
            PHimokuData category = nullptr;
            rate = !cardRate.IsNull() ? cardRate.Value()
                                      : QVariant::fromValue(zk::Currency::fromDouble(
                                            GetHimokuZeiritu(TryGetHimokuData(kari, category) ? category : nullptr, date)
                                                .toDouble()));
        }
        set("ZEIRITU", rate);
        set("ORIGIN", int(FSyuSiIdo));
        set("KINGAKU", QVariant::fromValue(gaku));
        // The display fields the load fills for saved lines (filling them by
        // the load's routine would take the new lines for saved ones).
        const QVariant kariCode = l.FieldByName(fn("KARICODE")).Value(), kasiCode = l.FieldByName(fn("KASICODE")).Value();
        // The side decides which account is the line's own: KASICODE for income, KARICODE for
        // expense. For any other side both display fields stay unset.
        if (FSyuSiIdo == ssIri) {
            set("SelfCode", kasiCode);
            set("AiteCode", kariCode);
        } else if (FSyuSiIdo == ssDeru) {
            set("SelfCode", kariCode);
            set("AiteCode", kasiCode);
        }
        l.Post();
    }
    // Released before the sums are made; the guard alone would do so only after them.
    m.SetGyoSetting(false);
    m.DoAfterMeisaiCalcSum();
}

// Lines are made from the saved card, so a card with pending edits or without a number does not
// qualify. Both accounts are needed here, while saving a card is content with one.
bool TReserveMod::CanRegenerate()
{
    TClientDataSet& c = ReserveCardClt;
    return hasRow(c) && !IsCardModified() && FCurrentCard > 0 && intOf(c.FieldByName(QStringLiteral("KARICODE"))) > 0 &&
           intOf(c.FieldByName(QStringLiteral("KASICODE"))) > 0;
}

// Answers 2 without asking when the card does not qualify. Otherwise the answer of the holiday
// check is passed back, with selectYear filled by it; 1 and 5 make the missing lines, and 5 has
// the shift look at weekends only.
int TReserveMod::Regenerate(int& selectYear)
{
    if (!CanRegenerate()) return 2;
    TClientDataSet& c = ReserveCardClt;
    const int startYear = c.FieldByName(QStringLiteral("STARTDATE")).AsDate().year();
    const int endYear = c.FieldByName(QStringLiteral("ENDDATE")).AsDate().year();
    const int answer = m_dm.CheckHolidyList(startYear, endYear, false, selectYear);
    if (answer == 1 || answer == 5) MakeReserveList(answer == 5);
    return answer;
}

// Touches the card so that its update time moves with its lines. It starts no transaction and
// catches nothing: it is meant to run inside the line save, and an exception has to reach that
// save. The change log is merged by SaveToDB afterwards.
void TReserveMod::stampCard()
{
    TClientDataSet& c = ReserveCardClt;
    if (!hasRow(c)) return;
    c.Edit();
    c.FieldByName(QStringLiteral("UPDATETIME")).SetValue(QDateTime::currentDateTime());
    c.Post();
    m_dm.RemakeApplyData(c, kReserveListTable, QStringLiteral("DATANO"));
    m_dm.DeltaApplyUpdates(kReserveListTable, c, *m_cardPrv, false);
}

// Saves the card first and the lines second, because a new card has no number for its lines until
// it is saved. Saving the card also generates missing lines, which are then written in the same
// call. Rows still being edited are posted before anything is checked.
bool TReserveMod::SaveToDB()
{
    TClientDataSet& c = ReserveCardClt;
    try {
        if (isEditing(c)) c.Post();
        TClientDataSet& l = m_meisai->MeisaiClt;
        if (isEditing(l)) l.Post();
        // A failed card save stands: the card is not saved, so neither is the rest.
        if (FFailedUpdate) return false;
        if (IsCardModified()) {
            if (intOf(c.FieldByName(QStringLiteral("KARICODE"))) <= 0 &&
                intOf(c.FieldByName(QStringLiteral("KASICODE"))) <= 0) {
                // An empty new card is nothing to save.
                if (FCurrentCard != 0) c.CancelUpdates();
            } else if (!saveCardSteps()) {
                return false;
            }
        }
        // With no pending lines the work is done, and the card is not stamped a second time.
        if (!l.Active() || !m_meisai->IsModified()) return true;
        const bool cardSaved = FCurrentCard > 0;
        const bool ok = m_meisai->ApplyUpdatesExecute([this, cardSaved] {
            if (cardSaved) stampCard();
        });
        // The stamp's change may be merged only once the line save has succeeded; after a failure
        // it stays pending.
        if (ok && c.Active()) c.MergeChangeLog();
        return ok;
    } catch (const std::exception& e) {
        ShowExceptionDlg(e);
        return false;
    }
}

// Gives up the edits of the lines and the card, then reads both from the book again. For the
// placeholder, LoadCard(0) makes a fresh one under a newly chosen free name.
void TReserveMod::CancelCard()
{
    TClientDataSet& l = m_meisai->MeisaiClt;
    if (l.Active()) {
        if (isEditing(l)) l.Cancel();
        l.CancelUpdates();
    }
    TClientDataSet& c = ReserveCardClt;
    if (c.Active()) {
        if (isEditing(c)) c.Cancel();
        c.CancelUpdates();
    }
    // The edits of a failed save are gone with the rest: saving works again.
    FFailedUpdate = false;
    LoadCard(FCurrentCard);
}

// Removes a card only while no live line refers to it; otherwise the user is told to hide it
// instead. An unsaved card is simply replaced by a new placeholder, without touching the book.
bool TReserveMod::DeleteCard()
{
    TClientDataSet& c = ReserveCardClt;
    if (!hasRow(c)) return false;
    const int no = intOf(c.FieldByName(QStringLiteral("DATANO")));
    if (no <= 0) {
        c.CancelUpdates();
        LoadCard(0);
        return true;
    }
    int lines = 0;
    {
        m_dm.StartTransaction();
        // The count's transaction has to be finished here, since the delete below starts its own.
        const auto end = qScopeGuard([&] {
            if (m_dm.InTransaction()) m_dm.Commit();
        });
        zk::db::Query q(m_dm.MainConnection(), &m_dm.MainTransaction());
        q.setSql(QStringLiteral("SELECT COUNT(*) FROM SIWAKE WHERE RECEIPTNO = :NO AND DELETED = False"));
        q.param(QStringLiteral("NO")).setValue(no);
        q.open();
        if (q.next()) lines = int(q.field(0).asInt64());
    }
    if (lines > 0) {
        zk::showMessage(QStringLiteral("すでにカードで家計簿データが作られていますので削除できません。\r非表示にすることはできます。"),
                        zk::MsgType::Information);
        return false;
    }
    try {
        if (isEditing(c)) c.Cancel();
        // Pending edits are dropped before Delete, so that the change log holds nothing but the
        // deletion.
        c.CancelUpdates();
        c.Delete();
        m_dm.SetServerTime();
        m_dm.RemakeApplyData(c, kReserveListTable, QStringLiteral("DATANO"));
        m_dm.StartTransaction();
        m_dm.DeltaApplyUpdates(kReserveListTable, c, *m_cardPrv, false);
        m_dm.Commit();
    } catch (const std::exception& e) {
        if (m_dm.InTransaction()) m_dm.RollBack();
        ShowExceptionDlg(e);
        return false;
    }
    c.MergeChangeLog();
    // No card is loaded here; the caller picks the next one with LoadCard.
    FCurrentCard = 0;
    return true;
}
