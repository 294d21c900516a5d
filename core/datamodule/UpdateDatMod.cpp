/*
 * Brings an older household book up to version 9 of its database form, one step at a time.
 * CheckDbVersion compares the version text stored in SETTING with each step number and lets
 * runStep carry out the steps that match. Every step begins in the main transaction of the data
 * module, which the helpers for single statements, single values and scripts share, and the new
 * version number is written there before the final commit. Because some steps commit part of their
 * work on the way, they test what is already there and can be run again.
 */
#include "UpdateDatMod.h"

#include "DatMod.h"
#include "Exceptions.h"
#include "FbError.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "Query.h"
#include "Resources.h"
#include "Script.h"

#include <QDate>
#include <QVariant>

namespace {

const QString kSystem = QStringLiteral("SYSTEM");

// A book with no version row, or with an empty one, counts as version 1, so the chain starts at
// its first step.
QString readVersionText(zk::db::Connection& c, zk::db::Transaction* t)
{
    zk::db::Query q(c, t);
    q.setSql(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'Version'"));
    q.open();
    const QString v = q.next() ? q.field(0).asString() : QStringLiteral("1");
    q.close();
    return v.isEmpty() ? QStringLiteral("1") : v;
}

}  // namespace

QString TUpdateDatMod::ReadVersion(TDatMod& dm)
{
    // The main transaction is passed only while it is active. CheckDbVersion asks between steps,
    // when the last one has been committed.
    return readVersionText(dm.MainConnection(),
                           dm.MainTransaction().isActive() ? &dm.MainTransaction() : nullptr);
}

// Returns true when no step failed, also when none was due. A failing step shows its message and
// gives false; the steps before it stay committed, so the next call goes on from the version they
// reached.
bool TUpdateDatMod::CheckDbVersion(TDatMod& DatMod, bool InterBase)
{
    TUpdateDatMod up(DatMod, InterBase);
    try {
        // Steps up to version 7 belong to books of the Firebird form only.
        for (int from = 1; from <= 8; ++from) {
            if (InterBase && from <= 6) continue;
            // The version is read again on each pass because a step that ran has just raised it. A
            // book at version 3 passes 1 and 2 untouched, runs step 3, is then found at 4, and so
            // on until step 8 leaves it at 9.
            if (ReadVersion(DatMod) == QString::number(from)) up.runStep(from);
        }
        return true;
    } catch (const zk::db::DatabaseError& e) {
        zk::showError(e.message());
        if (e.isLockConflict())
            zk::showError(QStringLiteral("他で同じ家計簿を使用しているようです。\r\n他のずみか君を終了してくだいさい。"));
        return false;
    } catch (const zk::Exception& e) {
        zk::showError(e.message());
        return false;
    }
}

void TUpdateDatMod::notifyOnce()
{
    // FComfirmed lives as long as the one updater object of CheckDbVersion, so a book that needs
    // several steps shows the notice once.
    if (FComfirmed || FInterBase) return;
    FComfirmed = true;
    zk::showMessage(QStringLiteral("データベースのアップデートを行います。\r\n同じ家計簿を開いているずみか君は終了してください。"));
}

// A crash while a transaction that made tables was committing leaves the
// engine's page records (RDB$PAGES) of those tables behind, though the
// tables themselves were rolled back. The next table made gets the same
// relation number, and making an index on it then fails ("cannot create
// index"): a step interrupted so would fail at every later open. Tables
// made and dropped again at those numbers take the records away with them,
// and later tables get numbers of their own.
void TUpdateDatMod::clearOrphanRelationIds()
{
    // The flag is set before the work, so the check runs once per updater, ahead of its first
    // step. It has to run outside a step's transaction because it starts and commits its own.
    if (FOrphansCleared) return;
    FOrphansCleared = true;
    // True while the next relation number the engine will hand out is not yet past the highest
    // orphaned one. With no orphan MAX gives null and there is nothing to do.
    const auto orphan = [&] {
        FDatMod.StartTransaction();
        const QVariant max = value(QStringLiteral(
            "SELECT MAX(P.RDB$RELATION_ID) FROM RDB$PAGES P WHERE NOT EXISTS "
            "(SELECT 1 FROM RDB$RELATIONS R WHERE R.RDB$RELATION_ID = P.RDB$RELATION_ID)"));
        const int next = value(QStringLiteral("SELECT RDB$RELATION_ID FROM RDB$DATABASE")).toInt();
        FDatMod.Commit();
        return !max.isNull() && next <= max.toInt();
    };
    try {
        QStringList placeholders;
        // Each table made uses up one number. With the highest orphan at 140 and the next number
        // at 138, three tables take 138, 139 and 140; the next number is then 141 and the loop
        // ends. The limit of 1000 keeps it from running on without end.
        while (placeholders.size() < 1000 && orphan()) {
            const QString name = QStringLiteral("ZK_RELATION_HOLE_%1").arg(placeholders.size() + 1);
            FDatMod.StartTransaction();
            exec(QStringLiteral("CREATE TABLE %1 (X INTEGER)").arg(name));
            // Committed one by one, so that the next call of orphan() sees the number moved on.
            FDatMod.Commit();
            placeholders << name;
        }
        for (const QString& name : std::as_const(placeholders)) {
            FDatMod.StartTransaction();
            exec(QStringLiteral("DROP TABLE %1").arg(name));
            FDatMod.Commit();
        }
    } catch (...) {
        if (FDatMod.InTransaction()) {
            // A rollback that fails as well is swallowed, so that the throw below passes on the
            // first error, the one that tells what went wrong.
            try {
                FDatMod.RollBack();
            } catch (...) {
            }
        }
        throw;
    }
}

// Runs one step and the version change as a unit: an error rolls back whatever the step has not
// committed itself, and the version stays at from, so the step comes up again at the next check.
void TUpdateDatMod::runStep(int from)
{
    notifyOnce();
    clearOrphanRelationIds();
    FDatMod.StartTransaction();
    try {
        switch (from) {
        case 1: step1to2(); break;
        case 2: step2to3(); break;
        case 3: step3to4(); break;
        case 4: step4to5(); break;
        case 5: step5to6(); break;
        case 6: step6to7(); break;
        case 7: step7to8(); break;
        case 8: step8to9(); break;
        default: break;
        }
        // Also reached when a step returns early because the user declined its question. The
        // version moves on all the same, so the question is not put again.
        writeVersion(from + 1);
        FDatMod.Commit();
    } catch (...) {
        if (FDatMod.InTransaction()) {
            try {
                FDatMod.RollBack();
            } catch (...) {
            }
        }
        throw;
    }
    // Shown only after the commit, so no message box holds the transaction open.
    if (from == 5) {
        zk::showMessage(QStringLiteral(
            "カレンダーが間違っている場合など、カレンダーの定義と\r\nカレンダー情報をリセットすることができます。\r\n\r\n"
            "特に長年ずみか君を使われている方は確認してみてください。\r\n\r\n"
            "管理のページのカレンダー設定内のリセットボタンで実行します。"));
    }
}

// The values go to the parameters by position, not by name: their order must be that of the
// markers in the SQL text.
void TUpdateDatMod::exec(const QString& sql, const QVariantList& values)
{
    zk::db::Query q(FDatMod.MainConnection(), &FDatMod.MainTransaction());
    q.setSql(sql);
    for (int i = 0; i < values.size(); ++i) q.param(i).setValue(values[i]);
    q.execute();
}

// Gives the first field of the first row, or an empty QVariant when there is no row. Callers that
// use toInt() then get 0, which reads as "none" in the existence tests.
QVariant TUpdateDatMod::value(const QString& sql, const QVariantList& values)
{
    zk::db::Query q(FDatMod.MainConnection(), &FDatMod.MainTransaction());
    q.setSql(sql);
    for (int i = 0; i < values.size(); ++i) q.param(i).setValue(values[i]);
    q.open();
    const QVariant v = q.next() ? q.field(0).asVariant() : QVariant();
    q.close();
    return v;
}

void TUpdateDatMod::runScript(const QString& resource, bool autoDDL)
{
    zk::db::Script s(FDatMod.MainConnection(), FDatMod.MainTransaction());
    s.setAutoDDL(autoDDL);
    s.execute(zk::resources::sqlScript(resource));
}

// MATCHING makes this an insert when the row is missing, so a book that counted as version 1 for
// lack of one gets its row here.
void TUpdateDatMod::writeVersion(int version)
{
    exec(QStringLiteral("UPDATE OR INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('Data', 'Version', :V) "
                        "MATCHING (SECTION, IDENT)"),
         {QString::number(version)});
}

// Looks the names up in the system table, which holds unquoted names in upper case; pass them that
// way.
bool TUpdateDatMod::columnExists(const QString& table, const QString& column)
{
    return value(QStringLiteral("SELECT COUNT(*) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = :T "
                                "AND RDB$FIELD_NAME = :C"),
                 {table, column})
               .toInt() > 0;
}

// The flag is NULL for a column that allows nulls, hence the COALESCE. An absent column gives
// false too.
bool TUpdateDatMod::columnNotNull(const QString& table, const QString& column)
{
    return value(QStringLiteral("SELECT COALESCE(RDB$NULL_FLAG, 0) FROM RDB$RELATION_FIELDS "
                                "WHERE RDB$RELATION_NAME = :T AND RDB$FIELD_NAME = :C"),
                 {table, column})
               .toInt() == 1;
}

void TUpdateDatMod::step1to2()
{
    runScript(QStringLiteral("UpDateDB1"));
}

void TUpdateDatMod::step2to3()
{
    // A fixed date, so the rows carry the same stamp in whichever book and whenever the step runs.
    const QDateTime stamp(QDate(2017, 4, 30), QTime(0, 0));
    exec(QStringLiteral("UPDATE HIMOKU SET BUNRUI = 4, UPDATEUSER = :U, UPDATETIME = :T WHERE CODE = 99"),
         {kSystem, stamp});
    // Any row with code 4 counts, deleted ones included, so the insert cannot add a second one.
    if (value(QStringLiteral("SELECT COUNT(*) FROM BUNRUI WHERE CODE = 4")).toInt() == 0)
        exec(QStringLiteral("INSERT INTO BUNRUI (CODE, NAME, SYUSIIDO, BU1, BU2, PARENT, BULEVEL, DELETED, UPDATEUSER, "
                            "UPDATETIME) VALUES (4, :NAME, 0, 0, 0, 0, 1, FALSE, :U, :T)"),
             {QStringLiteral("諸口"), kSystem, stamp});
}

void TUpdateDatMod::step3to4()
{
    runScript(QStringLiteral("UpDateDB3"));
}

void TUpdateDatMod::step4to5()
{
    runScript(QStringLiteral("UpDateDB4"));
}

// Any holiday on that date that is not deleted blocks the new one, whatever its name, so a day the
// user entered keeps its name and running the step again adds nothing twice.
void TUpdateDatMod::addDay(const QDate& date, const QString& name)
{
    // A day is added only where the book has no holiday yet.
    if (value(QStringLiteral("SELECT COUNT(*) FROM DATELIST WHERE RECDATE = :D AND DELETED = FALSE AND DATETYPE = 1"),
              {date})
            .toInt() > 0)
        return;
    const int no = FDatMod.GetAutoIncNo(TTableNo(11));  // DATELIST
    exec(QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                        "UPDATETIME) VALUES (:N, :D, :NAME, 1, NULL, FALSE, :U, :T)"),
         {no, date, name, kSystem, QDateTime::currentDateTime()});
}

void TUpdateDatMod::step5to6()
{
    if (!zk::confirmOkCancel(QStringLiteral("即位退位関連、オリンピック関連の休日変更、\r\nおよび、体育の日の名称変更のため、"
                                            "カレンダーを修正します。\r\nよろしいですか？"),
                             zk::MsgType::Information))
        return;
    // Both sequences are set before the first GetAutoIncNo below takes a number for a new row.
    FDatMod.SetSequence(QStringLiteral("DATEMST"), QStringLiteral("DATEMST"), QStringLiteral("DATANO"), FInterBase);
    FDatMod.SetSequence(QStringLiteral("DATELIST"), QStringLiteral("DATELIST"), QStringLiteral("DATANO"), FInterBase);
    const QDateTime now = QDateTime::currentDateTime();

    // 1. Rules that ended.
    exec(QStringLiteral("UPDATE DATEMST SET ENDDAY = :E, UPDATEUSER = :U, UPDATETIME = :T WHERE DELETED = FALSE "
                        "AND NAME = :NAME AND AMONTH = 12 AND ADAY = 23 AND ENDDAY IS NULL"),
         {QDate(2018, 12, 31), kSystem, now, QStringLiteral("天皇誕生日")});
    // The old rules must be closed before the new ones are inserted. The 海の日 rule from 2021 has
    // the same name, month, week and weekday as the old one, so this update would end it as well
    // if it ran later.
    exec(QStringLiteral("UPDATE DATEMST SET ENDDAY = :E, UPDATEUSER = :U, UPDATETIME = :T WHERE DELETED = FALSE "
                        "AND NAME = :NAME AND AMONTH = 7 AND AWEEK = 3 AND YOBI = 2"),
         {QDate(2019, 12, 31), kSystem, now, QStringLiteral("海の日")});
    exec(QStringLiteral("UPDATE DATEMST SET ENDDAY = :E, UPDATEUSER = :U, UPDATETIME = :T WHERE DELETED = FALSE "
                        "AND NAME = :NAME AND AMONTH = 8 AND ADAY = 11"),
         {QDate(2019, 12, 31), kSystem, now, QStringLiteral("山の日")});
    exec(QStringLiteral("UPDATE DATEMST SET ENDDAY = :E, UPDATEUSER = :U, UPDATETIME = :T WHERE DELETED = FALSE "
                        "AND NAME = :NAME AND AMONTH = 10 AND AWEEK = 2 AND YOBI = 2"),
         {QDate(2019, 12, 31), kSystem, now, QStringLiteral("体育の日")});

    // 2. New rules, each once.
    struct Rule {
        const char16_t* name;
        int year, month, day, week, yobi;
        bool oneYear;
    };
    const Rule rules[] = {
        {u"即位の日", 2019, 5, 1, 0, 0, true},        {u"即位礼正殿の儀", 2019, 10, 22, 0, 0, true},
        {u"海の日", 2020, 7, 23, 0, 0, true},          {u"山の日", 2020, 8, 10, 0, 0, true},
        {u"スポーツの日", 2020, 7, 24, 0, 0, true},    {u"天皇誕生日", 2020, 2, 23, 0, 0, false},
        {u"海の日", 2021, 7, 0, 3, 2, false},          {u"山の日", 2021, 8, 11, 0, 0, false},
        {u"スポーツの日", 2021, 10, 0, 2, 2, false},
    };
    // Rules keep 0, not NULL, in the fields they do not use.
    for (const Rule& r : rules) {
        // Year 0 stands for a rule that repeats yearly; its first year is then kept only in
        // STARTDAY.
        const int ayear = r.oneYear ? r.year : 0;
        QString where = QStringLiteral("DELETED = FALSE AND DATETYPE = 1 AND AYEAR = :Y AND AMONTH = :M");
        QVariantList args{ayear, r.month};
        // Day 0 marks a rule given by week and weekday. For 海の日 from 2021 the search is AYEAR 0,
        // AMONTH 7, AWEEK 3, YOBI 2. The name is not compared, so a rule for the same day under
        // another name counts as present.
        if (r.day) {
            where += QStringLiteral(" AND ADAY = :D");
            args << r.day;
        } else {
            where += QStringLiteral(" AND AWEEK = :W AND YOBI = :B");
            args << r.week << r.yobi;
        }
        // Without this the old 海の日 rule, closed at the end of 2019 above, would pass for the new
        // one, and no rule would cover the years from 2021.
        if (!r.oneYear) where += QStringLiteral(" AND ENDDAY IS NULL");
        if (value(QStringLiteral("SELECT COUNT(*) FROM DATEMST WHERE ") + where, args).toInt() > 0) continue;
        const int no = FDatMod.GetAutoIncNo(TTableNo(10));  // DATEMST
        // The rule holds from 1 January of its year. A one-year rule ends on 31 December of that
        // year, a repeating one has a null ENDDAY.
        exec(QStringLiteral("INSERT INTO DATEMST (DATANO, NAME, AYEAR, AMONTH, ADAY, AWEEK, YOBI, DATETYPE, STARTDAY, "
                            "ENDDAY, DELETED, UPDATEUSER, UPDATETIME) VALUES (:N, :NAME, :AYEAR, :M, :D, :W, :Y, 1, "
                            ":S, :E, FALSE, :U, :T)"),
             {no, QString::fromUtf16(r.name), ayear, r.month, r.day, r.week, r.yobi, QDate(r.year, 1, 1),
              r.oneYear ? QVariant(QDate(r.year, 12, 31)) : QVariant(), kSystem, now});
    }

    // 3. Days that moved or went.
    const QString emperor = QStringLiteral("天皇誕生日");
    exec(QStringLiteral("DELETE FROM DATELIST WHERE DATETYPE = 1 AND RECDATE = :D AND NAME = :NAME"),
         {QDate(2019, 12, 23), emperor});
    // Ten months back takes 2020-12-23 to 2020-02-23. The moved rows are no longer in December, so
    // a second run would not shift them again.
    exec(QStringLiteral("UPDATE DATELIST SET RECDATE = DATEADD(-10 MONTH TO RECDATE), UPDATEUSER = :U, "
                        "UPDATETIME = :T WHERE DATETYPE = 1 AND NAME = :NAME AND RECDATE > :D "
                        "AND EXTRACT(MONTH FROM RECDATE) = 12"),
         {kSystem, now, emperor, QDate(2020, 1, 1)});
    // These were the substitute days for a 23 December on a Sunday, such as 2029-12-24, and lose
    // their ground with the move above.
    exec(QStringLiteral("DELETE FROM DATELIST WHERE DATETYPE = 1 AND NAME = :NAME AND RECDATE > :D "
                        "AND EXTRACT(MONTH FROM RECDATE) = 12 AND EXTRACT(DAY FROM RECDATE) = 24"),
         {QStringLiteral("振替休日"), QDate(2020, 1, 1)});
    const struct {
        QDate from, to;
        const char16_t* name;
        const char16_t* newName;
    } moves[] = {{QDate(2020, 7, 20), QDate(2020, 7, 23), u"海の日", u"海の日"},
                 {QDate(2020, 8, 11), QDate(2020, 8, 10), u"山の日", u"山の日"},
                 {QDate(2020, 10, 12), QDate(2020, 7, 24), u"体育の日", u"スポーツの日"}};
    // Only days the book already has are moved; a missing one is not added. This must come before
    // the renaming below, since the third move looks for the old name 体育の日.
    for (const auto& m : moves)
        exec(QStringLiteral("UPDATE DATELIST SET RECDATE = :TO, NAME = :NEWNAME, UPDATEUSER = :U, UPDATETIME = :T "
                            "WHERE DATETYPE = 1 AND RECDATE = :FROM AND NAME = :NAME"),
             {m.to, QString::fromUtf16(m.newName), kSystem, now, m.from, QString::fromUtf16(m.name)});
    exec(QStringLiteral("UPDATE DATELIST SET NAME = :NEWNAME, UPDATEUSER = :U, UPDATETIME = :T "
                        "WHERE DATETYPE = 1 AND NAME = :NAME AND RECDATE > :D"),
         {QStringLiteral("スポーツの日"), kSystem, now, QStringLiteral("体育の日"), QDate(2020, 1, 1)});

    // 4. The days of 2019, when the book keeps a calendar for that year.
    if (value(QStringLiteral("SELECT COUNT(*) FROM DATELIST WHERE DELETED = FALSE AND DATETYPE = 1 "
                             "AND RECDATE BETWEEN :A AND :B"),
              {QDate(2019, 1, 1), QDate(2019, 12, 31)})
            .toInt() > 0) {
        // 30 April and 2 May become holidays because each lies between two others.
        addDay(QDate(2019, 4, 30), QStringLiteral("休日"));
        addDay(QDate(2019, 5, 1), QStringLiteral("即位の日"));
        addDay(QDate(2019, 5, 2), QStringLiteral("休日"));
        addDay(QDate(2019, 10, 22), QStringLiteral("即位礼正殿の儀"));
    }

    // 5. A February emperor's birthday on a Sunday gets its substitute day.
    QList<QDate> sundays;
    {
        // The dates are collected first and the query goes out of scope before addDay inserts into
        // the same table. It finds the February days only because the December ones were shifted
        // above.
        zk::db::Query q(FDatMod.MainConnection(), &FDatMod.MainTransaction());
        q.setSql(QStringLiteral("SELECT RECDATE FROM DATELIST WHERE DELETED = FALSE AND DATETYPE = 1 AND NAME = :NAME "
                                "AND RECDATE > :D AND EXTRACT(MONTH FROM RECDATE) = 2 AND EXTRACT(WEEKDAY FROM RECDATE) = 0"));
        q.param(QStringLiteral("NAME")).setString(emperor);
        q.param(QStringLiteral("D")).setDate(QDate(2020, 1, 11));
        q.open();
        while (q.next()) sundays << q.field(0).asDate();
    }
    // 2020-02-23 is a Sunday, so 2020-02-24 gets the substitute day unless it already has a
    // holiday.
    for (const QDate& d : sundays) addDay(d.addDays(1), QStringLiteral("振替休日"));
}

// Adds IDENTKEY in three stages: nullable column, a value in each row, then NOT NULL. The stages
// are committed separately, so the tests on the system tables let a repeated run skip those
// already done.
void TUpdateDatMod::step6to7()
{
    if (FInterBase) return;  // InterBase-form books only move their version on
    struct Table {
        const char* name;
        int position;
    };
    const Table tables[] = {{"HIMOKU", 29}, {"SIWAKE", 26}, {"SIWAKE_HEADER", 11}};
    zk::db::Script s(FDatMod.MainConnection(), FDatMod.MainTransaction());
    s.setAutoDDL(false);
    bool added = false;
    for (const Table& t : tables) {
        const QString name = QLatin1String(t.name);
        if (columnExists(name, QStringLiteral("IDENTKEY"))) continue;
        // The new column takes the given place and the two update columns follow it: in HIMOKU 29,
        // 30 and 31.
        s.execute(QStringLiteral("ALTER TABLE %1 ADD IDENTKEY INTEGER;\n"
                                 "ALTER TABLE %1 ALTER IDENTKEY POSITION %2;\n"
                                 "ALTER TABLE %1 ALTER UPDATEUSER POSITION %3;\n"
                                 "ALTER TABLE %1 ALTER UPDATETIME POSITION %4;\n")
                      .arg(name)
                      .arg(t.position)
                      .arg(t.position + 1)
                      .arg(t.position + 2));
        added = true;
    }
    // The new columns can be used by statements only once the change is committed. The retaining
    // form keeps the transaction going for the rest of the step and for the commit in runStep.
    if (added) FDatMod.CommitRetaining();

    // One number for every row present now; rows inserted later get their own.
    const int key = MakeIdentKey();
    // Must reach all rows before the NOT NULL below, as a row left null would break that rule.
    for (const Table& t : tables)
        exec(QStringLiteral("UPDATE %1 SET IDENTKEY = :K").arg(QLatin1String(t.name)), {key});
    bool altered = false;
    for (const Table& t : tables) {
        const QString name = QLatin1String(t.name);
        if (columnNotNull(name, QStringLiteral("IDENTKEY"))) continue;
        s.execute(QStringLiteral("ALTER TABLE %1 ALTER IDENTKEY SET NOT NULL;").arg(name));
        altered = true;
    }
    // An ID already stored is kept, so a repeated run does not give the book a new identity.
    if (value(QStringLiteral("SELECT COUNT(*) FROM SETTING WHERE SECTION = 'Data' AND IDENT = 'DataBaseID'")).toInt() == 0)
        exec(QStringLiteral("INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES ('Data', 'DataBaseID', :ID)"),
             {MakeDataBaseID()});
    if (altered) FDatMod.CommitRetaining();
    runScript(QStringLiteral("UpDateDB5"), false);
}

void TUpdateDatMod::step7to8()
{
    // A 10 percent rate from that date, entered by the user or by an earlier run, makes the step
    // do nothing but raise the version.
    const bool has = value(QStringLiteral("SELECT COUNT(*) FROM ZEILIST WHERE DELETED = FALSE AND HIMOKUCODE = 2 "
                                          "AND STARTDATE = :D AND ZEIRITU = 10"),
                           {QDate(2019, 10, 1)})
                         .toInt() > 0;
    if (has) return;
    // InterBase books get the rate without being asked. For the others, declining leaves the rates
    // as they are.
    if (!FInterBase &&
        !zk::confirmOkCancel(QStringLiteral("消費増税対応のため\r\n支出のデフォルト税率を2019/10/1から10%に変更します。\r\n"
                                            "よろしいですか？"),
                             zk::MsgType::Information))
        return;
    const int no = FDatMod.GetAutoIncNo(TTableNo(13));  // ZEILIST
    exec(QStringLiteral("INSERT INTO ZEILIST (DATANO, HIMOKUCODE, STARTDATE, ZEIRITU, DELETED, UPDATEUSER, UPDATETIME) "
                        "VALUES (:N, 2, :D, 10, FALSE, :U, :T)"),
         {no, QDate(2019, 10, 1), kSystem, QDateTime::currentDateTime()});
}

// Fills the list of items used with each category from the journal, one statement for the debit
// side and one for the credit side. A row with KARICODE 210, KASICODE 101 and HINMEICODE 150 gives
// the entries (210, TRUE, 150) and (101, FALSE, 150). Item codes up to 100 are left out.
void TUpdateDatMod::step8to9()
{
    runScript(QStringLiteral("UpDateDB8"));
    const QDateTime now = QDateTime::currentDateTime();
    // Each use once: a pair already there (from an interrupted run) is kept.
    exec(QStringLiteral("INSERT INTO HIMOKU_HINMEILIST (HIMOKUCODE, KARI, HINMEICODE, UPDATEUSER, UPDATETIME) "
                        "SELECT DISTINCT S.KARICODE, TRUE, S.HINMEICODE, :U, :T FROM SIWAKE S "
                        "WHERE S.DELETED = FALSE AND S.HINMEICODE > 100 AND S.KARICODE IS NOT NULL AND NOT EXISTS "
                        "(SELECT 1 FROM HIMOKU_HINMEILIST H WHERE H.HIMOKUCODE = S.KARICODE AND H.KARI = TRUE "
                        "AND H.HINMEICODE = S.HINMEICODE)"),
         {kSystem, now});
    exec(QStringLiteral("INSERT INTO HIMOKU_HINMEILIST (HIMOKUCODE, KARI, HINMEICODE, UPDATEUSER, UPDATETIME) "
                        "SELECT DISTINCT S.KASICODE, FALSE, S.HINMEICODE, :U, :T FROM SIWAKE S "
                        "WHERE S.DELETED = FALSE AND S.HINMEICODE > 100 AND S.KASICODE IS NOT NULL AND NOT EXISTS "
                        "(SELECT 1 FROM HIMOKU_HINMEILIST H WHERE H.HIMOKUCODE = S.KASICODE AND H.KARI = FALSE "
                        "AND H.HINMEICODE = S.HINMEICODE)"),
         {kSystem, now});
}
