// Book-wide data operations of the main data module: lock date, holiday
// check, sample data and shifting a year; the pick-list statements and the
// small query services.
#include "AimaiConvert.h"
#include "ClientDataSet.h"
#include "CommonState.h"
#include "ConnectionString.h"
#include "DataSource.h"
#include "DataUtility.h"
#include "DatMod.h"
#include "Exceptions.h"
#include "FbError.h"
#include "HimokuTree.h"
#include "Prompt.h"
#include "Script.h"
#include "WaitCursor.h"

#include <QFile>
#include <QCursor>
#include <QGuiApplication>

void TDatMod::SetFixed(bool inFix, const QDate& inDate)
{
    // A lock that failed is reported: the caller must not announce it.
    StartTransaction();
    // Both tables change in one transaction: either the lock holds for both or, after the
    // rollback, for neither.
    try {
        for (const char* table : {"SIWAKE", "GETUDO_UNIQUE"}) {
            zk::db::Query q(m_connection, m_transaction.get());
            if (inFix) {
                // The lock date itself is included. Rows after it are not touched and keep the
                // flag they had.
                q.setSql(QStringLiteral("UPDATE %1 SET FIXED = TRUE WHERE RECDATE <= :RECDATE").arg(QLatin1String(table)));
                q.param(QStringLiteral("RECDATE")).setDate(inDate);
            } else {
                // Unlocking takes no date; it clears the flag in the whole table.
                q.setSql(QStringLiteral("UPDATE %1 SET FIXED = FALSE").arg(QLatin1String(table)));
            }
            q.execute();
        }
        Commit();
    } catch (...) {
        RollBack();
        throw;
    }
}

// Looks for years with too few holidays and, if there are any, lets the service ask the user. It
// returns 1 when nothing is missing, which includes a start year after the end year; otherwise the
// service's answer as a number.
int TDatMod::CheckHolidyList(int inStartYear, int inEndYear, bool inThisYear, int& outSelectYear)
{
    QList<int> missing;
    zk::db::Query q(m_connection);
    q.setSql(QStringLiteral("SELECT COUNT(*) AS COUNTS FROM DATELIST WHERE EXTRACT(YEAR FROM RECDATE) = :Y "
                            "AND DATETYPE = 1 AND DELETED = FALSE"));
    for (int year = inStartYear; year <= inEndYear; ++year) {
        q.param(QStringLiteral("Y")).setInt(year);
        // One statement serves all years; it is closed at the end of each pass before the next
        // year is set.
        q.open();
        const int n = q.next() ? q.field(0).asInt() : 0;
        q.close();
        // A year with 9 holidays counts as missing, one with 10 does not.
        if (n < 10) missing << year;
    }
    if (missing.isEmpty()) return 1;
    // Preset to the first missing year before the service gets it. When no year is missing the
    // caller's variable is left unchanged.
    outSelectYear = missing.first();
    const TNonHolidayResult r = m_services.ShowNonHolidayList
                                    ? m_services.ShowNonHolidayList(missing, inThisYear, outSelectYear)
                                    : (TDatModServices::notBuilt("missing holidays list"), TNonHolidayResult::Cancel);
    return int(r);
}

// Runs the sample script, then multiplies its template lines over a range of days, all in one
// transaction. Errors of type zk::Exception are shown here and not passed on.
void TDatMod::AddSampleData()
{
    // Read from the program's own folder: the folder a user starts the
    // program from must not decide what runs.
    const QString path = ProgramFolder() + QStringLiteral("SampleData.sql");
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        zk::showError(QStringLiteral("サンプルデータのファイルがありません: ") + path);
        return;
    }
    const QString script = QString::fromUtf8(f.readAll());
    try {
        StartTransaction();
        zk::db::Script s(m_connection, *m_transaction);
        s.execute(script);
        // Copy the template lines of 1900/01/01 to every day of the range.
        QStringList columns;
        {
            zk::db::Query c(m_connection, m_transaction.get());
            // The column list is read from the system tables, so the copy follows the table's
            // present layout. TRIM is needed because Firebird pads these names with blanks, and
            // the comparisons below would fail.
            c.setSql(QStringLiteral("SELECT TRIM(RDB$FIELD_NAME) FROM RDB$RELATION_FIELDS WHERE RDB$RELATION_NAME = "
                                    "'SIWAKE' ORDER BY RDB$FIELD_POSITION"));
            c.open();
            while (c.next()) columns << c.field(0).asString();
        }
        // Starts as a copy of the column names and is changed in place, so each expression stays
        // in the position of its target column.
        QStringList select = columns;
        for (QString& col : select) {
            // The casts give the parameters a type, which Firebird cannot infer for a bare
            // parameter in a select list.
            if (col == QLatin1String("DATANO")) col = QStringLiteral("DATANO + CAST(:OFS AS INTEGER)");
            else if (col == QLatin1String("RECDATE")) col = QStringLiteral("CAST(:D AS DATE)");
        }
        zk::db::Query copy(m_connection, m_transaction.get());
        copy.setSql(QStringLiteral("INSERT INTO SIWAKE (%1) SELECT %2 FROM SIWAKE WHERE RECDATE = '1900-01-01'")
                        .arg(columns.join(u','), select.join(u',')));
        int n = 1;
        // Each day shifts the template numbers by another 20: the first day adds 20, the second
        // 40, and the last, day 7671, adds 153420. The days stay apart as long as the template
        // numbers span no more than 20. Copies carry their own date, so they are not picked up as
        // templates again.
        for (QDate d(1999, 10, 11); d <= QDate(2020, 10, 10); d = d.addDays(1), ++n) {
            copy.param(QStringLiteral("OFS")).setInt(20 * n);
            copy.param(QStringLiteral("D")).setDate(d);
            copy.execute();
        }
        // The copies got their numbers by arithmetic and not from the sequence, so it is adjusted
        // before new lines draw from it.
        SetSequence(QStringLiteral("SIWAKE"), QStringLiteral("SIWAKE"), QStringLiteral("DATANO"), m_interBase);
        Commit();
    } catch (const zk::Exception& e) {
        // The test covers a failure in StartTransaction itself, when there is nothing to roll
        // back.
        if (InTransaction()) RollBack();
        zk::showError(e.message());
    }
}

// Moves the listed date columns forward by 12 months, table by table in one transaction. A failure
// in one table takes back those done before it.
void TDatMod::AddYear()
{
    struct Table {
        const char* name;
        QStringList columns;
        bool keyed;  // a date is part of the key: move the latest rows first
    };
    const Table tables[] = {
        {"DIARY", {"RECDATE"}, true},
        {"GETUDO_UNIQUE", {"RECDATE"}, true},
        {"RESERVELIST", {"RECDATE", "STARTDATE", "ENDDATE"}, false},
        {"SCHEDULE", {"RECDATE"}, true},
        {"SIWAKE", {"RECDATE", "CREDITGETUDO", "PAYGETUDO", "RESERVEGETUDO"}, false},
        {"SIWAKE_HEADER", {"RECDATE", "GETUDO"}, false},
        {"YOSAN", {"RECDATE"}, true},
    };
    // Holds the table being worked on, so that the handler can name it in its message.
    QString current;
    try {
        StartTransaction();
        for (const Table& t : tables) {
            current = QLatin1String(t.name);
            QStringList sets;
            // The marker %1 occurs twice and both are filled with the column name, giving for
            // example RECDATE = DATEADD(12 MONTH TO RECDATE).
            for (const QString& c : t.columns) sets << QStringLiteral("%1 = DATEADD(12 MONTH TO %1)").arg(c);
            zk::db::Query q(m_connection, m_transaction.get());
            // Firebird checks unique keys row by row during an update. With the latest rows first,
            // 2024-01-01 has moved to 2025 before 2023-01-01 takes its place; in ascending order
            // the two would collide.
            q.setSql(QStringLiteral("UPDATE %1 SET %2%3")
                         .arg(current, sets.join(QStringLiteral(", ")),
                              t.keyed ? QStringLiteral(" ORDER BY RECDATE DESC") : QString()));
            q.execute();
        }
        Commit();
    } catch (const zk::db::DatabaseError& e) {
        if (InTransaction()) RollBack();
        // -803 is Firebird's code for a duplicate key. It gets its own message, as the user can
        // understand that two entries fell on the same date.
        if (e.sqlCode() == -803)
            zk::showError(QStringLiteral("%1 の日付を1年進めると同じ日付のデータが重なるため、実行できませんでした。\r\n"
                                         "データは変更していません。")
                              .arg(current));
        else
            zk::showError(e.message());
    } catch (const zk::Exception& e) {
        if (InTransaction()) RollBack();
        zk::showError(e.message());
    }
}

// Builds the pick-list statement for categories. Each case of the switch adds a complete condition
// after WHERE, so the common filters below can be appended with AND.
QString TDatMod::MakeHimokuSql(THimokuListType type, TSyuSiIdo kind, TKariKasi kari, bool inTokubetuShou)
{
    QStringList l{QStringLiteral("SELECT H.POS,H.NAME,H.CODE,H.BUNRUI"), QStringLiteral("FROM HIMOKU H"),
                  QStringLiteral("          INNER JOIN BUNRUI B"), QStringLiteral("            ON B.CODE = H.BUNRUI"),
                  QStringLiteral("WHERE")};
    switch (type) {
    case hlSyuSiIdo:
        if (kind == ssIri) l << QStringLiteral("H.BUNRUI = 1");
        else if (kind == ssDeru) l << QStringLiteral("H.BUNRUI = 2");
        else l << QStringLiteral("H.BUNRUI > 2");
        break;
    case hlList:
        l << QStringLiteral("(") << QStringLiteral("H.BUNRUI >= 1 OR") << QStringLiteral("H.CODE = 11 OR")
          << QStringLiteral("H.CODE = 12 OR") << QStringLiteral("H.CODE = 13") << QStringLiteral(")");
        break;
    case hlAll:
        l << QStringLiteral("(") << QStringLiteral("H.BUNRUI >= 1 OR");
        {
            const int codes[] = {1, 2, 3, 11, 12, 13, 99, 100};
            // Writes one comparison per code and leaves OR off the last one, so the bracket closes
            // after H.CODE = 100.
            for (size_t i = 0; i < std::size(codes); ++i)
                l << QStringLiteral("H.CODE = %1%2").arg(codes[i]).arg(i + 1 < std::size(codes) ? " OR" : "");
        }
        l << QStringLiteral(")");
        break;
    case hlIriDeru: l << QStringLiteral("(H.BUNRUI = 1 OR H.BUNRUI = 2)"); break;
    case hlCredit: l << QStringLiteral("H.BUNRUI = 59"); break;
    case hlNon:
    default:
        // For kkKari this admits everything from 2 up and so leaves out 1; for kkKasi it leaves
        // out 2 instead.
        if (kari == kkKari) l << QStringLiteral("(H.BUNRUI = 2 OR H.BUNRUI > 2)");
        else if (kari == kkKasi) l << QStringLiteral("(H.BUNRUI = 1 OR H.BUNRUI > 2)");
        else l << QStringLiteral("H.BUNRUI >= 1");
        break;
    }
    // hlList and hlAll include hidden categories too; the other lists offer visible ones only.
    if (type != hlList && type != hlAll) l << QStringLiteral(" AND H.VISIBLE = True");
    if (!inTokubetuShou) l << QStringLiteral(" AND H.TOKUBETU = False");
    l << QStringLiteral(" AND H.NODETYPE =60") << QStringLiteral(" AND H.DELETED = False")
      << QStringLiteral(" ORDER BY B.BU1,H.POS,H.CODE");
    return l.join(u'\n');
}

// Shared by the item and shop lists. It collects parent and child codes from the link table, then
// joins the master table for the names. UNION drops duplicates, so a code used under several
// categories appears once.
static QString makePickListSql(const QString& list, const QString& master, THimokuBunrui bunrui, int himoku)
{
    QStringList l{QStringLiteral("SELECT"), QStringLiteral("     U.CODE"), QStringLiteral("   , M.NAME"),
                  QStringLiteral("FROM"), QStringLiteral("    (SELECT"), QStringLiteral("          L.OYACODE AS CODE")};
    // Writes FROM and WHERE for either half of the UNION. The second half reads KOCODE and must
    // skip links without a child, hence the test for values above 0.
    auto from = [&](bool second) {
        // A given category wins over bunrui, which is then ignored. Without one, the join to
        // HIMOKU limits the links to visible categories and, if bunrui is not 0, to that group.
        if (himoku != 0) {
            l << QStringLiteral("     FROM") << QStringLiteral("          %1 L").arg(list) << QStringLiteral("     WHERE")
              << QStringLiteral("          L.VISIBLE = True") << QStringLiteral("      AND L.DELETED = False");
            if (second) l << QStringLiteral("      AND L.KOCODE > 0");
            l << QStringLiteral("      AND L.HIMOKUCODE = %1").arg(himoku);
        } else {
            l << QStringLiteral("     FROM") << QStringLiteral("          %1 L").arg(list)
              << QStringLiteral("               INNER JOIN HIMOKU H")
              << QStringLiteral("                 ON L.HIMOKUCODE = H.CODE")
              << QStringLiteral("                AND H.VISIBLE = True");
            if (bunrui != 0) l << QStringLiteral("                AND H.BUNRUI = %1").arg(int(bunrui));
            l << QStringLiteral("     WHERE") << QStringLiteral("          L.VISIBLE = True")
              << QStringLiteral("      AND L.DELETED = False");
            if (second) l << QStringLiteral("      AND L.KOCODE > 0");
        }
    };
    from(false);
    l << QStringLiteral("     UNION") << QStringLiteral("     SELECT") << QStringLiteral("          L.KOCODE AS CODE");
    from(true);
    l << QStringLiteral("    )") << QStringLiteral("     U") << QStringLiteral("          INNER JOIN %1 M").arg(master)
      << QStringLiteral("            ON U.CODE = M.CODE") << QStringLiteral("ORDER BY") << QStringLiteral("     M.AIMAI");
    return l.join(u'\n');
}

QString TDatMod::MakeHinmeiSql(THimokuBunrui inBunrui, int inHimokuCode)
{
    return makePickListSql(QStringLiteral("HINMEILIST"), QStringLiteral("HINMEI"), inBunrui, inHimokuCode);
}

QString TDatMod::MakeShopSql(THimokuBunrui inBunrui, int inHimokuCode)
{
    return makePickListSql(QStringLiteral("SHOPLIST"), QStringLiteral("SHOP"), inBunrui, inHimokuCode);
}

QString TDatMod::MakePersonSql()
{
    return QStringLiteral("SELECT P.CODE, P.NAME\nFROM PERSON P\nWHERE P.VISIBLE = True\n AND P.DELETED = False");
}

// Places the shared query on the line with this number and tells whether it exists. On true the
// query stays open for the caller to read, until the next lookup or closeDataSets closes it.
bool TDatMod::LookUpMeisai(int inDataNo)
{
    zk::db::Query& q = *m_uniDirectionSql;
    q.close();
    q.setSql(QStringLiteral("SELECT * FROM SIWAKE WHERE DATANO = :DATANO"));
    q.param(QStringLiteral("DATANO")).setInt(inDataNo);
    q.open();
    return q.next();
}

int TDatMod::GetMaxLength(TSelecterItem item)
{
    switch (item) {
    case siHimoku:
    case siPerson:
    case siKouza:
    case siAllKouza:
    case siKouzaHimoku:
    case siKariCode:
    case siKasiCode:
    case siCredit:
    case siPayKouza:
    case siPrePayed:
    case siPrePayedIri: return 20;
    case siHinmei:
    case siShop:
    case siAllShop:
    case siBikou: return 40;
    case siZei: return 10;
    // Items not named above get 3.
    default: return 3;
    }
}

// Trailing blanks are dropped before conversion, so a name typed with a space at the end gives the
// same key as one without. Leading blanks are kept.
QString TDatMod::GetAimai(const QString& inText)
{
    QString t = inText;
    while (!t.isEmpty() && t.back().isSpace()) t.chop(1);
    return GetAimaiText(t);
}

// Recomputes the AIMAI keys of four tables from their names in one transaction. Just the rows
// whose key differs are written; an error undoes all four and goes on to the caller.
void TDatMod::RemakeAimai()
{
    if (!IsAimaiActive()) zk::showError(QStringLiteral("あいまい変換辞書が使用できません。"));
    const TWaitCursor wait;
    StartTransaction();
    try {
        for (const char* table : {"HIMOKU", "HINMEI", "SHOP", "PERSON"}) {
            // The rows are collected first and the reading query ends with its block, so no cursor
            // is open on the table while it is updated.
            QList<QPair<int, QString>> rows;
            {
                zk::db::Query q(m_connection, m_transaction.get());
                q.setSql(QStringLiteral("SELECT CODE, NAME, AIMAI FROM %1").arg(QLatin1String(table)));
                q.open();
                while (q.next()) {
                    const QString key = GetAimai(q.field(1).asString());
                    if (key != q.field(2).asString()) rows.append({q.field(0).asInt(), key});
                }
            }
            zk::db::Query u(m_connection, m_transaction.get());
            u.setSql(QStringLiteral("UPDATE %1 SET AIMAI = :AIMAI WHERE CODE = :CODE").arg(QLatin1String(table)));
            for (const auto& r : rows) {
                u.param(QStringLiteral("AIMAI")).setString(r.second);
                u.param(QStringLiteral("CODE")).setInt(r.first);
                u.execute();
            }
        }
        Commit();
    } catch (...) {
        RollBack();
        throw;
    }
}

// ---------------------------------------------------------------- pick lists

void TDatMod::SetHimokuList(TStringListItems& inStrings, THimokuListType inHimokuListType, TSyuSiIdo inSyuSiIdo,
                            const QString& inAddText, TKariKasi inKari, int inOmmitCode)
{
    // Takes the TokubetuShow switch from CommonState at the time of the call, so a list filled
    // earlier does not follow a later change. An empty inAddText adds no entry.
    SetStringList(inStrings, MakeHimokuSql(inHimokuListType, inSyuSiIdo, inKari, CommonState().TokubetuShow()),
                  {inAddText}, false, inOmmitCode);
}

void TDatMod::SetStringList(TStringListItems& inStrings, const QString& inCommnadText, const QStringList& inAddList,
                            bool inWithCode, int inOmmitCode)
{
    // The rows are read first: a failing statement leaves the list as it was.
    TStringListItems items;
    // Fixed entries come first and have no code, which tells them from rows of the table.
    for (const QString& fixed : inAddList)
        if (!fixed.isEmpty()) items.append({fixed, std::nullopt});
    zk::db::Query q(m_connection, m_transaction.get());
    q.setSql(inCommnadText);
    q.open();
    while (q.next()) {
        // The columns are fetched by name, so a statement passed in must deliver CODE and NAME in
        // any order.
        const int code = q.field(QStringLiteral("CODE")).asInt();
        const QString name = q.field(QStringLiteral("NAME")).asString();
        // -1 means that no code is left out. Rows without a name are skipped.
        if ((inOmmitCode != -1 && code == inOmmitCode) || name.isEmpty()) continue;
        // With inWithCode, code 12 named ABC is shown as "12: ABC"; the code is kept beside the
        // text in both forms.
        items.append({inWithCode ? QStringLiteral("%1: %2").arg(code).arg(name) : name, code});
    }
    q.close();
    inStrings = std::move(items);
}

// Puts together the statement and parameters for a search over lines and leaves the data set
// closed for the caller to open. inHead has to name the line table M, and a non-empty inWhere has
// to bring its own WHERE, since further conditions start with AND.
void TDatMod::SetJyoukenSql(zk::ds::TClientDataSet& inDataSet, const TJyouken& inJyouken, const QStringList& inHead,
                            const QStringList& inTail, const QStringList& inWhere, const QStringList& inJoin)
{
    // With JyoukenON off the five codes become 0 and drop out, while the dates and IncludeReserve
    // still apply.
    const int himokuCode = inJyouken.JyoukenON ? inJyouken.HimokuCode : 0;
    const int hinmeiCode = inJyouken.JyoukenON ? inJyouken.HinmeiCode : 0;
    const int shopCode = inJyouken.JyoukenON ? inJyouken.ShopCode : 0;
    const int personCode = inJyouken.JyoukenON ? inJyouken.PersonCode : 0;
    const int kouzaCode = inJyouken.JyoukenON ? inJyouken.KouzaCode : 0;
    // A code without a node in the main tree counts as a category of its own.
    auto kindOf = [](const PHimokuData d) { return d ? int(d->NodeType) : 60; };
    const PHimokuData himoku = himokuCode ? GetTreeHimokuData(himokuCode, MainHimokuTree.get()) : nullptr;
    const PHimokuData kouza = kouzaCode ? GetTreeHimokuData(kouzaCode, MainHimokuTree.get()) : nullptr;
    const int himokuKind = kindOf(himoku), kouzaKind = kindOf(kouza);

    // Closed before its command text and parameters are exchanged.
    inDataSet.Close();
    QStringList l = inHead;
    l << inJoin;
    auto topJoin = [&](const char* kari, const char* kasi) {
        l << QStringLiteral("          INNER JOIN HIMOKU %1").arg(QLatin1String(kari))
          << QStringLiteral("            ON M.KARICODE = %1.CODE").arg(QLatin1String(kari))
          << QStringLiteral("          INNER JOIN HIMOKU %1").arg(QLatin1String(kasi))
          << QStringLiteral("            ON M.KASICODE = %1.CODE").arg(QLatin1String(kasi));
    };
    // Only kind 20 compares BUNRUI and needs the categories of both sides of a line. The two
    // searches use different aliases, so both joins can stand in one statement. They must be
    // written before WHERE.
    if (himokuCode && himokuKind == 20) topJoin("HR1", "HS1");
    if (kouzaCode && kouzaKind == 20) topJoin("HR2", "HS2");
    if (inWhere.isEmpty())
        l << QStringLiteral(" WHERE") << QStringLiteral("     0 = 0");
    else
        l << inWhere;
    if (inJyouken.StartDate.isValid()) l << QStringLiteral(" AND M.RECDATE >= :StartDay");
    if (inJyouken.EndDate.isValid()) l << QStringLiteral(" AND M.RECDATE <= :EndDay");
    // Every value that enters the text is a number of the category model.
    auto codeCondition = [&](int code, const PHimokuData d, int kind, const QString& param, const char* kari,
                             const char* kasi) -> bool {
        // The result tells whether the text contains a parameter, so that below only those are set
        // which the statement has.
        if (!code) return false;
        // d cannot be null here: kindOf gives 60 for a missing node.
        if (kind == 20) {
            l << QStringLiteral(" AND (%1.BUNRUI = %3 OR %2.BUNRUI = %3)")
                     .arg(QLatin1String(kari), QLatin1String(kasi))
                     .arg(int(d->Bunrui));
            return false;
        }
        // A group of any kind stands for the codes below it; so does the
        // asset or liability node, whose lines are those of its accounts.
        if (d && (kind == 30 || kind == 40 || kind == 50)) {
            // With child codes 21,22 the test reads IN (21,22). A group without children falls
            // back to its own code, because an empty IN () is not valid SQL.
            const QString list = d->ChildHimokuListStr.isEmpty() ? QString::number(code) : d->ChildHimokuListStr;
            l << QStringLiteral(" AND (M.KARICODE IN (%1) OR M.KASICODE IN (%1))").arg(list);
            return false;
        }
        // The same named parameter stands on both sides, so a line matches whichever side carries
        // the code, and one value is enough.
        l << QStringLiteral(" AND (M.KARICODE = :%1 OR M.KASICODE = :%1)").arg(param);
        return true;
    };
    const bool himokuParam = codeCondition(himokuCode, himoku, himokuKind, QStringLiteral("HimokuCode"), "HR1", "HS1");
    const bool kouzaParam = codeCondition(kouzaCode, kouza, kouzaKind, QStringLiteral("KouzaCode"), "HR2", "HS2");
    if (hinmeiCode) l << QStringLiteral(" AND M.HINMEICODE = :HinmeiCode");
    if (shopCode) l << QStringLiteral(" AND M.SHOPCODE = :ShopCode");
    if (personCode) l << QStringLiteral(" AND M.PERSONCODE = :PersonCode");
    if (!inJyouken.IncludeReserve) l << QStringLiteral(" AND M.RESERVED = False ");
    // The tail comes after the last condition, which leaves room for an ORDER BY.
    l << inTail;

    inDataSet.SetCommandText(l.join(u'\n'));
    // Removes parameters of an earlier search that the new text may no longer contain. The tests
    // below repeat those used for the text, so a condition added above needs its counterpart here.
    inDataSet.ClearParams();
    if (inJyouken.StartDate.isValid()) inDataSet.SetParam(QStringLiteral("StartDay"), inJyouken.StartDate);
    if (inJyouken.EndDate.isValid()) inDataSet.SetParam(QStringLiteral("EndDay"), inJyouken.EndDate);
    if (himokuParam) inDataSet.SetParam(QStringLiteral("HimokuCode"), himokuCode);
    if (kouzaParam) inDataSet.SetParam(QStringLiteral("KouzaCode"), kouzaCode);
    if (hinmeiCode) inDataSet.SetParam(QStringLiteral("HinmeiCode"), hinmeiCode);
    if (shopCode) inDataSet.SetParam(QStringLiteral("ShopCode"), shopCode);
    if (personCode) inDataSet.SetParam(QStringLiteral("PersonCode"), personCode);
}

// Lifts read-only and required from the fields of each data set reached through a data source
// below inOwner. findChildren searches nested children too. Sources without a data set are passed
// over, and a null owner does nothing.
void TDatMod::SetQueryFieldsWritable(QObject* inOwner)
{
    if (!inOwner) return;
    for (TDataSource* source : inOwner->findChildren<TDataSource*>()) {
        zk::ds::TClientDataSet* ds = source->DataSet();
        if (!ds) continue;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            ds->Fields(i).SetReadOnly(false);
            ds->Fields(i).SetRequired(false);
        }
    }
}
