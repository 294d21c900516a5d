/*
 * Keeps one year of calendar days and the rules that produce them in two client datasets over the
 * book's tables, and writes either back on request. LoadYear reads the stored days and goes on to
 * GenerateYear when there are none; GenerateYear turns LiveRules into dates and merges them into
 * the day list. LiveRules queries the table, not the rule dataset, so an edited rule affects the
 * days only once it has been saved and the year generated again. Save and ResetCalender start
 * their own transactions, while the plain reads join one that is already open.
 */
#include "CalenderMod.h"

#include "DBUtility.h"
#include "DataUtilityHoliday.h"
#include "DatMod.h"
#include "FormRoutines.h"
#include "MeisaiDatModInternal.h"
#include "Prompt.h"
#include "Resources.h"
#include "Script.h"

#include <QDateTime>
#include <QScopeGuard>

using zk::ds::TClientDataSet;
using zk::ds::TFieldType;
using zk::entry::fn;
using zk::entry::intOf;

namespace {

constexpr TTableNo kDateMstTable = 10, kDateListTable = 11;

// Short weekday names, Sunday first, whatever the locale.
const QStringList& yobiNames()
{
    static const QStringList names{QStringLiteral("日"), QStringLiteral("月"), QStringLiteral("火"),
                                   QStringLiteral("水"), QStringLiteral("木"), QStringLiteral("金"),
                                   QStringLiteral("土")};
    return names;
}

// Zero and null look alike here, because a rule column holding 0 does not restrict the rule.
// dashSetText is the way back.
void dashGetText(TField& f, QString& t, bool)
{
    t = f.IsNull() || f.AsInteger() == 0 ? QStringLiteral("-") : QString::number(f.AsInteger());
}

void dashSetText(TField& f, const QString& t)
{
    const QString s = t.trimmed();
    // A blank or a dash is stored as 0, not null, so "-" survives a round trip through
    // dashGetText. Any other text must be an integer; "x" raises before the field is touched.
    if (s.isEmpty() || s == u"-") {
        f.SetValue(0);
        return;
    }
    bool ok = false;
    const int v = s.toInt(&ok);
    if (!ok) throw zk::EConvertError(QStringLiteral("'%1' は正しい整数ではありません。").arg(s));
    f.SetValue(v);
}

void addData(TClientDataSet& ds, const char* name, TFieldType type, int size = 0)
{
    TField& f = ds.AddField(fn(name), type, size);
    const QByteArray n(name);
    // The update stamp counts as part of the key beside DATANO, so all three columns carry
    // pfInKey. The remaining columns are flagged for the update and the where clause only.
    const bool key = n == "DATANO" || n == "UPDATEUSER" || n == "UPDATETIME";
    f.SetProviderFlags(key ? zk::ds::pfInUpdate | zk::ds::pfInWhere | zk::ds::pfInKey
                           : zk::ds::pfInUpdate | zk::ds::pfInWhere);
}

}  // namespace

const QStringList& CalenderYobiNames() { return yobiNames(); }

// A known column, in any letter case, gets "-" first and then its values: AYEAR with 2024 gives
// "-" and 2024 to 2034, twelve entries. An unknown column gets an empty list without the dash,
// which tells a caller that the column has no choices.
QStringList CalenderRulePickList(const QString& fieldName, int currentYear)
{
    QStringList list{QStringLiteral("-")};
    const auto numbers = [&list](int from, int to) {
        for (int v = from; v <= to; ++v) list << QString::number(v);
    };
    const QString f = fieldName.toUpper();
    if (f == u"AYEAR") numbers(currentYear, currentYear + 10);
    else if (f == u"AMONTH") numbers(1, 12);
    else if (f == u"ADAY") numbers(1, 31);
    else if (f == u"AWEEK") numbers(1, 5);
    else if (f == u"YOBI") list << yobiNames();
    else return {};
    return list;
}

const QStringList& HoliDayTypeNames()
{
    // The position in this list is the stored DATETYPE, so entries must not be reordered;
    // HoliDayTypeOfName and the DATETYPE text handler both index by it.
    static const QStringList names{QStringLiteral("平日"),     QStringLiteral("国民の祝日"), QStringLiteral("会社の休日"),
                                   QStringLiteral("学校の休日"), QStringLiteral("個人の休日"), QStringLiteral("記念日"),
                                   QStringLiteral("誕生日"),   QStringLiteral("その他")};
    return names;
}

// Maps a shown name back to its position, ignoring blanks around it: 記念日 gives 5. An unknown text
// gives 7, the position of その他, so typing never fails here.
int HoliDayTypeOfName(const QString& name)
{
    const int i = int(HoliDayTypeNames().indexOf(name.trimmed()));
    return i < 0 ? 7 : i;
}

std::optional<int> ParseCalenderYear(const QString& text)
{
    bool ok = false;
    const int year = text.trimmed().toInt(&ok);
    // Empty text fails in toInt and so ends in the same message as a non-number. The range 1 to
    // 9999 is checked here so that callers need no check of their own.
    if (!ok || year < 1 || year > 9999) {
        zk::showError(QStringLiteral("'%1' は正しい整数ではありません。").arg(text.trimmed()));
        return std::nullopt;
    }
    return year;
}

TCalenderMod::TCalenderMod(TDatMod& dm) : m_dm(dm)
{
    m_dayPrv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    m_dayPrv->SetUpdateTableName(QStringLiteral("DATELIST"));
    m_dayPrv->SetSQL(QStringLiteral("SELECT * FROM DATELIST WHERE EXTRACT(YEAR FROM RECDATE) = :Year AND "
                                    "DELETED = False ORDER BY RECDATE"));
    m_rulePrv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    m_rulePrv->SetUpdateTableName(QStringLiteral("DATEMST"));
    // Deleted rules are read too, unlike in the day query above; LiveRules filters them out itself
    // when it generates.
    m_rulePrv->SetSQL(QStringLiteral("SELECT * FROM DATEMST"));
    DateListClt.SetName(QStringLiteral("DateListClt"));
    DayMastClt.SetName(QStringLiteral("DayMastClt"));
    DateListClt.SetProvider(m_dayPrv.get());
    DayMastClt.SetProvider(m_rulePrv.get());
    defineFields();
    DateListClt.OnNewRecord = [this](TClientDataSet& ds) { newDay(ds); };
    DayMastClt.OnNewRecord = [this](TClientDataSet& ds) { newRule(ds); };
}

TCalenderMod::~TCalenderMod() = default;

void TCalenderMod::defineFields()
{
    using T = TFieldType;
    TClientDataSet& d = DateListClt;
    addData(d, "DATANO", T::ftInteger);
    addData(d, "RECDATE", T::ftDate);
    addData(d, "NAME", T::ftString, 20);
    addData(d, "DATETYPE", T::ftSmallint);
    addData(d, "COMMENT", T::ftString, 40);
    addData(d, "DELETED", T::ftBoolean);
    addData(d, "UPDATEUSER", T::ftString, 20);
    addData(d, "UPDATETIME", T::ftDateTime);
    // Yobi is an internal field and is added without provider flags, as it has no column in
    // DATELIST. Its text is worked out from RECDATE whenever it is shown, so it follows a changed
    // date by itself.
    TField& yobi = d.AddField(QStringLiteral("Yobi"), T::ftString, 4, zk::ds::TFieldKind::fkInternalCalc);
    yobi.OnGetText = [](TField& f, QString& t, bool) {
        const TField& date = f.DataSet().FieldByName(QStringLiteral("RECDATE"));
        // DateToYobi counts from 1 for Sunday while the name list starts at 0, hence the minus
        // one.
        t = date.IsNull() ? QString() : yobiNames().at(DateToYobi(date.AsDate()) - 1);
    };
    TField& kind = d.FieldByName(QStringLiteral("DATETYPE"));
    kind.OnGetText = [](TField& f, QString& t, bool) {
        // A null type reads as 0, the ordinary weekday. A number outside the name list is shown as
        // the number itself instead of being used as an index.
        const int v = f.IsNull() ? 0 : f.AsInteger();
        t = v >= 0 && v < HoliDayTypeNames().size() ? HoliDayTypeNames().at(v) : QString::number(v);
    };
    kind.OnSetText = [](TField& f, const QString& t) { f.SetValue(HoliDayTypeOfName(t)); };

    TClientDataSet& r = DayMastClt;
    addData(r, "DATANO", T::ftInteger);
    addData(r, "NAME", T::ftString, 20);
    for (const char* n : {"AYEAR", "AMONTH", "ADAY", "AWEEK", "YOBI", "DATETYPE"}) addData(r, n, T::ftSmallint);
    addData(r, "STARTDAY", T::ftDate);
    addData(r, "ENDDAY", T::ftDate);
    addData(r, "DELETED", T::ftBoolean);
    addData(r, "UPDATEUSER", T::ftString, 20);
    addData(r, "UPDATETIME", T::ftDateTime);
    for (const char* n : {"AYEAR", "AMONTH", "ADAY", "AWEEK"}) {
        r.FieldByName(fn(n)).OnGetText = dashGetText;
        r.FieldByName(fn(n)).OnSetText = dashSetText;
    }
    TField& wd = r.FieldByName(QStringLiteral("YOBI"));
    wd.OnGetText = [](TField& f, QString& t, bool) {
        const int v = f.IsNull() ? 0 : f.AsInteger();
        t = v >= 1 && v <= 7 ? yobiNames().at(v - 1) : QStringLiteral("-");
    };
    // The stored weekday is the list position plus one: 火 is at 2 and is stored as 3. A dash or an
    // unknown text is not found, so -1 plus one gives 0, which the text handler shows as "-"
    // again.
    wd.OnSetText = [](TField& f, const QString& t) { f.SetValue(int(yobiNames().indexOf(t.trimmed())) + 1); };
    for (const char* n : {"STARTDAY", "ENDDAY"}) {
        TField& f = r.FieldByName(fn(n));
        f.OnSetText = [](TField& field, const QString& t) {
            // The empty date mask is no date.
            QString s = t;
            // A mask with nothing typed still holds its slashes and blanks; with those removed it
            // is empty and the field becomes null. A text such as 2024/02/30 keeps its digits,
            // fails as a date below and raises.
            s.remove(u'/').remove(u' ');
            if (s.isEmpty()) {
                field.Clear();
                return;
            }
            const QDate d = QDate::fromString(t.trimmed(), QStringLiteral("yyyy/MM/dd"));
            if (!d.isValid()) throw zk::EConvertError(QStringLiteral("'%1' は正しい日付ではありません。").arg(t.trimmed()));
            field.SetValue(d);
        };
    }
    for (const char* n : {"DATETYPE"}) {
        // Copies the day list's handlers, so this must stay after the point where both were
        // assigned to kind. Both lists then show and read the type names alike.
        r.FieldByName(fn(n)).OnGetText = kind.OnGetText;
        r.FieldByName(fn(n)).OnSetText = kind.OnSetText;
    }
}

void TCalenderMod::newDay(TClientDataSet& ds)
{
    // FDataNo starts at -1, counts down and is shared with newRule, so two new rows made by this
    // object never get the same temporary key: the first gets -1, the next -2, whichever list they
    // are in.
    ds.FieldByName(QStringLiteral("DATANO")).SetValue(FDataNo--);
    ds.FieldByName(QStringLiteral("DATETYPE")).SetValue(0);
    ds.FieldByName(QStringLiteral("DELETED")).SetValue(false);
    ds.FieldByName(QStringLiteral("UPDATEUSER")).SetValue(QStringLiteral("Dummy"));
    ds.FieldByName(QStringLiteral("UPDATETIME")).SetValue(QDateTime::currentDateTime());
}

void TCalenderMod::newRule(TClientDataSet& ds)
{
    ds.FieldByName(QStringLiteral("DATANO")).SetValue(FDataNo--);
    for (const char* n : {"AYEAR", "AMONTH", "ADAY", "AWEEK", "YOBI"}) ds.FieldByName(fn(n)).SetValue(0);
    // A new rule starts as type 1, 国民の祝日, whereas a new day starts as 0. The zeros above leave the
    // rule without a restriction on year, month, day, week or weekday.
    ds.FieldByName(QStringLiteral("DATETYPE")).SetValue(1);
    ds.FieldByName(QStringLiteral("DELETED")).SetValue(false);
    ds.FieldByName(QStringLiteral("UPDATEUSER")).SetValue(QStringLiteral("Dummy"));
    ds.FieldByName(QStringLiteral("UPDATETIME")).SetValue(QDateTime::currentDateTime());
}

namespace {
// Reads in the book's transaction, or in a short one of its own.
template <typename F>
void reading(TDatMod& dm, F&& f)
{
    // A transaction that is already open belongs to the caller and must not be committed here.
    // Only one started by this helper is ended, and the guard does so even when f throws.
    const bool own = !dm.InTransaction();
    if (own) dm.StartTransaction();
    const auto end = qScopeGuard([&] {
        if (own && dm.InTransaction()) dm.Commit();
    });
    f();
}
}  // namespace

// FYear has to be set before anything else, because GenerateYear takes its year from there. The
// generated rows are pending changes, so merely opening an empty year makes HasChanges(false)
// true.
void TCalenderMod::LoadYear(int year)
{
    FYear = year;
    TClientDataSet& d = DateListClt;
    d.Close();
    d.ClearParams();
    d.SetParam(QStringLiteral("Year"), year);
    reading(m_dm, [&] { d.Open(); });
    if (d.IsEmpty()) GenerateYear();
}

QList<THoliDayRule> TCalenderMod::LiveRules()
{
    QList<THoliDayRule> rules;
    reading(m_dm, [&] {
        zk::db::Query q(m_dm.MainConnection(), &m_dm.MainTransaction());
        q.setSql(QStringLiteral("SELECT DATANO, NAME, AYEAR, AMONTH, ADAY, AWEEK, YOBI, DATETYPE, STARTDAY, ENDDAY "
                                "FROM DATEMST WHERE DELETED = False"));
        q.open();
        while (q.next()) {
            THoliDayRule r;
            // A null number is read as 0, the same value the rule list shows as a dash, so a row
            // with nulls and a row with zeros give the same rule.
            auto num = [&q](int i) { return q.field(i).isNull() ? 0 : int(q.field(i).asInt64()); };
            r.DataNo = num(0);
            r.Name = q.field(1).asString();
            r.AYear = num(2);
            r.AMonth = num(3);
            r.ADay = num(4);
            r.AWeek = num(5);
            r.Yobi = num(6);
            r.DateType = THoliDayType(num(7));
            r.StartDay = q.field(8).isNull() ? QDate() : q.field(8).asDate();
            r.EndDay = q.field(9).isNull() ? QDate() : q.field(9).asDate();
            rules << r;
        }
    });
    return rules;
}

// Does nothing while the day list is closed. Rows are matched by date alone, so running it twice
// updates the same rows instead of doubling them, and a day the user named on a rule's date takes
// the rule's name and type.
void TCalenderMod::GenerateYear()
{
    TClientDataSet& d = DateListClt;
    if (!d.Active()) return;
    const QList<THoliDayDate> days = MakeYearHoliDays(LiveRules(), FYear);
    d.DisableControls();
    // The guard turns the controls on again even if a Post in the loop throws.
    const auto enable = qScopeGuard([&d] { d.EnableControls(); });
    for (const THoliDayDate& day : days) {
        // Append runs newDay, which supplies the temporary key and the stamps; the three
        // assignments below then replace the date, name and type in either case.
        if (d.Locate(QStringLiteral("RECDATE"), day.RecDate)) d.Edit();
        else d.Append();
        d.FieldByName(QStringLiteral("RECDATE")).SetValue(day.RecDate);
        d.FieldByName(QStringLiteral("NAME")).SetValue(day.Name);
        d.FieldByName(QStringLiteral("DATETYPE")).SetValue(int(day.DateType));
        d.Post();
    }
    d.First();
}

void TCalenderMod::OpenRules()
{
    DayMastClt.Close();
    reading(m_dm, [&] { DayMastClt.Open(); });
}

void TCalenderMod::CloseRules() { DayMastClt.Close(); }

bool TCalenderMod::HasChanges(bool rules)
{
    TClientDataSet& ds = rules ? DayMastClt : DateListClt;
    if (!ds.Active()) return false;
    // A row still being edited counts as a change, because it has not been posted to the change
    // log yet.
    return ds.State() == zk::ds::TDataSetState::dsEdit || ds.State() == zk::ds::TDataSetState::dsInsert ||
           ds.ChangeCount() > 0;
}

bool TCalenderMod::Save(bool rules)
{
    TClientDataSet& ds = rules ? DayMastClt : DateListClt;
    if (!ds.Active()) return true;
    // From here on the refresh is posted on each way out, also when there was nothing to save or
    // the save failed. An exception must not leave the guard, since it runs in a destructor and
    // would end the program; hence the empty catch.
    const auto refresh = qScopeGuard([this] {
        try {
            m_dm.PostEvent(peRefreshImmediate);
        } catch (const std::exception&) {
        }
    });
    const TTableNo table = rules ? kDateMstTable : kDateListTable;
    try {
        // Settles a row that is still being edited before the changes are counted; inside the try,
        // so that a refused row is shown to the user like a failed save.
        ds.CheckBrowseMode();
        if (ds.ChangeCount() == 0) return true;
        m_dm.RemakeApplyData(ds, table, QStringLiteral("DATANO"));
        m_dm.SetServerTime();
        m_dm.StartTransaction();
        m_dm.DeltaApplyUpdates(table, ds, rules ? *m_rulePrv : *m_dayPrv, false);
        m_dm.Commit();
    } catch (const std::exception& e) {
        if (m_dm.InTransaction()) m_dm.RollBack();
        ShowExceptionDlg(e);
        return false;
    }
    // Reached only after the commit. Merging earlier would lose the pending edits if the write
    // failed, and the user could not try again.
    ds.MergeChangeLog();
    // Saved rules alone change no stored day, so the holiday list is rebuilt for the day list
    // only.
    if (!rules) LoadHoliDayList(m_dm.MainConnection());
    return true;
}

bool TCalenderMod::ResetCalender()
{
    const QList<zk::MsgButton> okCancel{zk::MsgButton::OK, zk::MsgButton::Cancel};
    if (zk::prompt().ask(QStringLiteral("カレンダーの定義と\r\n2001年からのカレンダー情報をリセットします。\r\nよろしいですか？"),
                         zk::MsgType::Information, okCancel, zk::MsgButton::OK) != zk::MsgButton::OK)
        return false;
    if (zk::prompt().ask(QStringLiteral("本当に実行していいですか？\r\n"), zk::MsgType::Information, okCancel,
                         zk::MsgButton::OK) != zk::MsgButton::OK)
        return false;
    // Remembered before closing, so that only the lists that were open are opened again after the
    // commit.
    const bool dayList = DateListClt.Active();
    const bool ruleList = DayMastClt.Active();
    DateListClt.Close();
    DayMastClt.Close();
    try {
        m_dm.StartTransaction();
        zk::db::Script script(m_dm.MainConnection(), m_dm.MainTransaction());
        // The script must not commit on its own, or the rollback below could no longer undo all of
        // it.
        script.setAutoDDL(false);
        script.execute(zk::resources::sqlScript(QStringLiteral("ResetCalender")));
        m_dm.SetSequence(QStringLiteral("DATEMST"), QStringLiteral("DATEMST"), QStringLiteral("DATANO"), false);
        m_dm.SetSequence(QStringLiteral("DATELIST"), QStringLiteral("DATELIST"), QStringLiteral("DATANO"), false);
        m_dm.Commit();
    } catch (...) {
        if (m_dm.InTransaction()) m_dm.RollBack();
        throw;
    }
    m_dm.PostEvent(peRefreshImmediate);
    LoadHoliDayList(m_dm.MainConnection());
    if (ruleList) OpenRules();
    // FYear outlives the closed dataset, so the same year comes back; if the reset left it without
    // rows, LoadYear generates it.
    if (dayList) LoadYear(FYear);
    return true;
}
