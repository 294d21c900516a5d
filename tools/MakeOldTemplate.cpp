// Writes the empty old book that the first-version import starts from, as
// an old backup file ("NewZumiVantor.zbk") to be placed beside the
// converter:
//
//   zk_make_old_template <CreateTable.sql> <output file>
//
// The book: the sixteen tables at the last level, its settings file with
// that level, and the numbering rows of the numbers used. Items and shops
// hold exactly the codes 0 to 100 of the new book's seed rows (the import
// counts positions in them, so its first own row must be the 101st), the
// categories the seed codes 1 to 99 and the cash account 100 on which the
// import books money; persons hold row 0 and the journal only its line 0.
// The fixed names and values the upgrade gives those tables are applied.
#include "BackUp.h"
#include "Currency.h"
#include "OldBackUpRestore.h"
#include "OldBookWriter.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <cstdio>

namespace {

using TSeedRow = QMap<QString, QString>;  // column -> literal (NULL as a null QString)

// The values of "VALUES (...)": numbers, TRUE/FALSE, NULL and quoted texts.
QStringList SplitValues(const QString& text)
{
    // A comma ends a value only outside quotes, so texts may hold commas. For "1, 'NULL', NULL"
    // the list is the text 1, the text NULL and a null QString.
    QStringList out;
    QString cur;
    bool quoted = false, wasQuoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // A doubled quote inside a text stands for one quote: 'it''s' becomes it's. The extra
            // ++i steps over the second quote, which would otherwise end the text.
            if (c == u'\'' && i + 1 < text.size() && text[i + 1] == u'\'') cur += c, ++i;
            else if (c == u'\'') quoted = false;
            else cur += c;
        } else if (c == u'\'') {
            // Clearing drops the blank collected between the comma and the opening quote.
            // wasQuoted stays set after the closing quote, until the value is appended.
            quoted = wasQuoted = true;
            cur.clear();
        } else if (c == u',') {
            // Only an unquoted NULL becomes a null QString; the quoted word stays a text. Unquoted
            // values are trimmed, quoted ones keep their blanks.
            out.append(!wasQuoted && cur.trimmed() == u"NULL" ? QString() : wasQuoted ? cur : cur.trimmed());
            cur.clear();
            wasQuoted = false;
        } else {
            cur += c;
        }
    }
    // No comma follows the last value, so it is appended here by the same rule as in the loop.
    out.append(!wasQuoted && cur.trimmed() == u"NULL" ? QString() : wasQuoted ? cur : cur.trimmed());
    return out;
}

// Returns the rows in script order, each as a map from column name to literal. A column that the
// statement does not name is absent from the map, and value() then gives a null QString, just as
// for NULL.
QList<TSeedRow> SeedRows(const QString& sql, const QString& table)
{
    QList<TSeedRow> rows;
    // Each statement has to stand on one line, since the dot does not match a line break. The
    // greedy group runs to the last ");" of the line, so a text may contain brackets. The blank
    // and bracket after the name keep a table whose name merely starts the same from matching.
    const QRegularExpression line(QStringLiteral("^INSERT INTO %1 \\(([^)]*)\\) VALUES \\((.*)\\);\\s*$").arg(table),
                                  QRegularExpression::MultilineOption);
    for (auto it = line.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        const QStringList columns = m.captured(1).split(u',');
        const QStringList values = SplitValues(m.captured(2));
        // Values are paired with columns by position, so a row whose counts differ is skipped.
        if (columns.size() != values.size()) continue;
        TSeedRow row;
        for (qsizetype i = 0; i < columns.size(); ++i) row.insert(columns[i].trimmed(), values[i]);
        rows.append(row);
    }
    return rows;
}

// NULL or an absent column gives an invalid QVariant, not 0. A literal that is not a whole number
// gives 0.
QVariant Int(const QString& v)
{
    return v.isNull() ? QVariant() : QVariant(v.toInt());
}
// Keeps NULL apart from false; every other literal except TRUE, in either case, counts as false.
QVariant Bool(const QString& v)
{
    return v.isNull() ? QVariant() : QVariant(v.compare(u"TRUE", Qt::CaseInsensitive) == 0);
}
// Unlike Int and Bool, NULL gives a default Currency here, so the field always carries a Currency
// value.
QVariant Money(const QString& v)
{
    return QVariant::fromValue(v.isNull() ? zk::Currency() : zk::Currency::parse(v));
}
// An empty text is treated like NULL.
QVariant Text(const QString& v)
{
    return v.isNull() || v.isEmpty() ? QVariant() : QVariant(v);
}

// Overwrites just the given columns in rows that already have this code. It adds no row, so a code
// not in the list changes nothing, and calls must come after the list is filled.
void Set(TOldRows& rows, int code, const TOldRow& values)
{
    for (TOldRow& row : rows)
        if (row.value("CODE").toInt() == code)
            for (auto it = values.begin(); it != values.end(); ++it) row[it.key()] = it.value();
}

TOldBookPlan TemplatePlan(const QString& sql)
{
    TOldBookPlan plan;
    plan.MemoRandum.clear();
    plan.Settings = {{QStringLiteral("BackUp"), QStringLiteral("BackUpFileName"), QString()}};
    // These tables get an explicit empty row list; the ones with content are filled below.
    for (const char* file : {"ZeiList.DB", "HinmeiList.db", "ShopList.db", "Yosan.db", "Memo.db", "Number.db",
                                "DateMast.DB", "DateList.db", "ReserveList.DB", "SimebiList.db"})
        plan.Rows[file] = {};

    TOldRows items;
    for (const TSeedRow& s : SeedRows(sql, QStringLiteral("HINMEI"))) {
        const int code = s.value("CODE").toInt();
        // A missing or unreadable code reads as 0 and would pass this test, whereas the category
        // loop below drops it.
        if (code < 0 || code > 100) continue;
        items.append({{"CODE", code}, {"NAME", Text(s.value("NAME"))}, {"QUANTITY", s.value("QUANTITY").toDouble()},
                      {"GAKU", Money(s.value("GAKU"))}, {"ZEIATUKAI", Int(s.value("ZEIATUKAI"))}});
    }
    Set(items, 4, {{"NAME", QStringLiteral("繰越残高")}});
    Set(items, 5, {{"NAME", QStringLiteral("残高調整")}, {"QUANTITY", 1.0}, {"GAKU", Money("0")}, {"ZEIATUKAI", 0}});
    plan.Rows["HinmeiMast.db"] = items;

    TOldRows shops;
    for (const TSeedRow& s : SeedRows(sql, QStringLiteral("SHOP"))) {
        const int code = s.value("CODE").toInt();
        if (code >= 0 && code <= 100) shops.append({{"CODE", code}, {"NAME", Text(s.value("NAME"))}});
    }
    plan.Rows["ShopMast.db"] = shops;

    TOldRows himoku;
    for (const TSeedRow& s : SeedRows(sql, QStringLiteral("HIMOKU"))) {
        const int code = s.value("CODE").toInt();
        // Code 100 is left out even if the script has it, because the cash account is appended by
        // hand below and must not appear twice.
        if (code < 1 || code > 99) continue;
        // SIMEHISTROY is fixed at false rather than read from the script. STARTDATE must be an ISO
        // date such as 1999-04-01; anything else, NULL included, gives an invalid QDate.
        himoku.append({{"CODE", code},
                       {"POS", Int(s.value("POS"))},
                       {"NAME", Text(s.value("NAME"))},
                       {"MEMO", Text(s.value("MEMO"))},
                       {"BUNRUI", Int(s.value("BUNRUI"))},
                       {"SYOKIZAN", Money(s.value("SYOKIZAN"))},
                       {"SIMEBI", Int(s.value("SIMEBI"))},
                       {"CYCLE", Int(s.value("CYCLE"))},
                       {"FURIKOMIBI", Int(s.value("FURIKOMIBI"))},
                       {"HOLIDAYSHIFT", Int(s.value("HOLIDAYSHIFT"))},
                       {"VISIBLE", Bool(s.value("VISIBLE"))},
                       {"SYSTEM", Bool(s.value("SYSTEM"))},
                       {"STARTDATE", QDate::fromString(s.value("STARTDATE"), Qt::ISODate)},
                       {"TOKUBETU", Bool(s.value("TOKUBETU"))},
                       {"AITECODE", Int(s.value("AITECODE"))},
                       {"SIMEHISTROY", false},
                       {"SIMESHIFT", Int(s.value("SIMESHIFT"))},
                       {"OTHERCODE", Int(s.value("OTHERCODE"))},
                       {"ZEIATUKAI", Int(s.value("ZEIATUKAI"))},
                       {"YOSANWARN", Bool(s.value("YOSANWARN"))},
                       {"SIMEHOLIDAYSHIFT", Int(s.value("SIMEHOLIDAYSHIFT"))},
                       {"SIMEADDDAY", Int(s.value("SIMEADDDAY"))}});
    }
    Set(himoku, 11, {{"NAME", QStringLiteral("口座フリー入力用")}});
    Set(himoku, 12, {{"NAME", QStringLiteral("金券入力用")}});
    Set(himoku, 13, {{"NAME", QStringLiteral("レシート入力用")}, {"MEMO", QStringLiteral("レシート入力用")}, {"SIMEBI", -1}});
    // Replaces the seed's position, visibility and closing values as well as the name; columns not
    // listed here keep what the script gave.
    Set(himoku, 99, {{"NAME", QStringLiteral("諸口")}, {"VISIBLE", false}, {"POS", -1}, {"SIMEBI", 31}, {"BUNRUI", 0},
                     {"SYSTEM", true}});
    // Written out in full since no seed row supplies it. AITECODE 100 points back to the account
    // itself.
    himoku.append({{"CODE", 100},       {"POS", 0},           {"NAME", QStringLiteral("現金")}, {"MEMO", QStringLiteral("現金")},
                   {"BUNRUI", 3},       {"SYOKIZAN", Money("0")}, {"SIMEBI", 31},          {"CYCLE", 0},
                   {"FURIKOMIBI", 31},  {"HOLIDAYSHIFT", 0},  {"VISIBLE", true},          {"SYSTEM", true},
                   {"STARTDATE", QDate(1999, 4, 1)},          {"TOKUBETU", false},        {"AITECODE", 100},
                   {"SIMEHISTROY", false}, {"SIMESHIFT", 0},  {"OTHERCODE", 0},           {"ZEIATUKAI", 0},
                   {"YOSANWARN", true}, {"SIMEHOLIDAYSHIFT", 0}, {"SIMEADDDAY", 0}});
    plan.Rows["Himoku.db"] = himoku;

    plan.Rows["Person.DB"] = {{{"CODE", 0}, {"VISIBLE", false}}};
    // HINMEICODE 4 is the item renamed 繰越残高 above, and PERSONCODE 0 is the single person row, so
    // those codes must stay in step with the lists.
    plan.Rows["Master.DB"] = {{{"DATANO", 0},      {"GYONO", 0},      {"KARICODE", 0},   {"KASICODE", 0},
                               {"HINMEICODE", 4},  {"SHOPCODE", 0},   {"PERSONCODE", 0}, {"RECEIPTNO", 0},
                               {"LOOKUPNO", 0},    {"RESERVED", false}, {"RECKIND", 1},  {"QUANTITY", 1.0},
                               {"STYLE", 0},       {"ORIGIN", 0}}};
    return plan;
}

// Returns the exit code 1, so that main can report and leave in one statement.
int Fail(const QString& text)
{
    std::fprintf(stderr, "zk_make_old_template: %s\n", text.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) return Fail(QStringLiteral("usage: zk_make_old_template <CreateTable.sql> <output file>"));
    QFile sqlFile(args[1]);
    if (!sqlFile.open(QIODevice::ReadOnly)) return Fail(QStringLiteral("cannot read ") + args[1]);
    const QString sql = QString::fromUtf8(sqlFile.readAll());
    // The folder and its contents are deleted when this object goes out of scope, on the error
    // returns too. It therefore has to outlive SaveExecue, which is given paths inside it.
    QTemporaryDir work;
    if (!work.isValid()) return Fail(QStringLiteral("no temporary folder"));
    try {
        const QString folder = work.filePath(QStringLiteral("book"));
        // The book must be on disk before the folder is listed for the container below.
        WriteOldBook(folder, TemplatePlan(sql));
        TBackUp container;
        zk::conv::SetOldBackUpValues(container);
        container.SetCheckOverWrite(false);
        // A relative output name is resolved against the current directory; an absolute one is
        // kept.
        container.SetBackUpFileName(QDir(QDir::currentPath()).absoluteFilePath(args[2]));
        // Takes plain files only, sorted by name, so the order in the list does not depend on the
        // file system.
        for (const QFileInfo& f : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) container.FileList().append(f.filePath());
        // Failure can arrive as a false result or as a zk::Exception; both end with exit code 1.
        if (!container.SaveExecue()) return Fail(QStringLiteral("not written: ") + args[2]);
    } catch (const zk::Exception& e) {
        return Fail(e.message());
    }
    return 0;
}
