/*
 * Writes complete old books and first-version folders to disk from plans of rows and settings. For
 * an old book, each table takes the rows of the plan or the standard ones, OldTableFields gives
 * the columns of the wanted data level, and Fill matches rows to columns by name before the table
 * is written. The numbering table is derived from the other tables, so they must be complete
 * first. GenerateOldBook feeds the same writer with many rows from a seeded generator. Settings
 * are merged as a list in which later entries win.
 */
#include "OldBookWriter.h"

#include "BDETableDefs.h"
#include "Cp932.h"
#include "Currency.h"
#include "ParadoxTable.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include <random>

using zk::Currency;
using zk::px::EParadoxError;
using zk::px::TParadoxField;
using zk::px::TParadoxFields;
using zk::px::TParadoxFieldType;
using zk::px::TParadoxTable;

namespace {

QVariant Money(qint64 units)
{
    return QVariant::fromValue(Currency::fromInt(units));
}

// Takes text so that amounts with a fraction, such as 198.5, need no floating-point number on the
// way.
QVariant MoneyText(const char16_t* text)
{
    return QVariant::fromValue(Currency::parse(QStringView(text)));
}

// Gives -1 when no field has the name, which Remove, Replace and Fill rely on.
qsizetype IndexOf(const TParadoxFields& fields, const QString& name)
{
    for (qsizetype i = 0; i < fields.size(); ++i)
        if (fields[i].Name.compare(name, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

void Remove(TParadoxFields& fields, const QString& name)
{
    if (const qsizetype i = IndexOf(fields, name); i >= 0) fields.removeAt(i);
}

// The new field takes the position of the old one, so the order of the other columns stays the
// same. A name that is not in the list changes nothing.
void Replace(TParadoxFields& fields, const QString& name, const TParadoxField& with)
{
    if (const qsizetype i = IndexOf(fields, name); i >= 0) fields[i] = with;
}

// Turns a file name into its table definition and refuses unknown names. Callers go on with the
// FileName of the definition, because the later comparisons with names such as "Himoku.db" are
// sensitive to letter case.
const TBDETableDef& DefOf(const QString& fileName)
{
    const TBDETableDef* def = FindBDETableDef(fileName);
    if (!def) throw EParadoxError(QStringLiteral("「%1」は古い家計簿のテーブルではありません。").arg(fileName));
    return *def;
}

// Walks the whole row because a QMap key lookup would respect letter case. A field the row does
// not name gives an invalid QVariant, which stands for null in the table.
QVariant Lookup(const TOldRow& row, const QString& field)
{
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0) return it.value();
    return {};
}

// Tells a field that is absent from one given as null, which the result of Lookup alone cannot
// show.
bool Named(const TOldRow& row, const QString& field)
{
    for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key().compare(field, Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Rows into a table of `fields`: every name must be a field of the table or
// of another layout of it (whose fields this layout may lack).
void Fill(TParadoxTable& table, const TParadoxFields& fields, const TParadoxFields& known, const TOldRows& rows,
          const QString& fileName)
{
    for (const TOldRow& row : rows) {
        // A name that belongs only to another layout is accepted and dropped below, so one set of
        // rows serves all data levels. A name in no layout is taken as a typing error and stops
        // the writing.
        for (auto it = row.begin(); it != row.end(); ++it)
            if (IndexOf(fields, it.key()) < 0 && IndexOf(known, it.key()) < 0)
                throw EParadoxError(QStringLiteral("「%1」にフィールド「%2」はありません。").arg(fileName, it.key()));
        // AppendRow takes values by position, so the list is built in the order of the fields and
        // has one entry for each, null where the row names none.
        QList<QVariant> values;
        for (const TParadoxField& f : fields) {
            QVariant v = Lookup(row, f.Name);
            // A shop list of the first layout names the shop where later ones name the parent.
            if (f.Name == QLatin1String("SHOPCODE") && !Named(row, f.Name)) v = Lookup(row, QStringLiteral("OYACODE"));
            values.append(v);
        }
        table.AppendRow(values);
    }
}

QString Repeat(const QString& piece, int times)
{
    QString out;
    for (int i = 0; i < times; ++i) out += piece;
    return out;
}

}  // namespace

// Starts from the fields of the table definition and takes back the changes of each level above
// the wanted one. The conditions add up: Himoku.db at level 0 loses ZEIATUKAI, YOSANWARN,
// SIMEHOLIDAYSHIFT and SIMEADDDAY, at level 3 only SIMEADDDAY. The list is a copy, so the shared
// definition is not changed.
TParadoxFields OldTableFields(const QString& fileName, int dataLevel)
{
    const TBDETableDef& def = DefOf(fileName);
    TParadoxFields fields = def.Fields;
    const QString file = def.FileName;
    // Below level 1 this yes/no field stands in the place where later layouts have ZEIATUKAI.
    const TParadoxField zeikomi{QStringLiteral("ZEIKOMI"), TParadoxFieldType::Logical, 0};
    if (dataLevel < 1) {
        if (file == QLatin1String("Master.DB")) Replace(fields, QStringLiteral("ZEIATUKAI"), zeikomi);
        if (file == QLatin1String("ReserveList.DB")) {
            Replace(fields, QStringLiteral("ZEIATUKAI"), zeikomi);
            Remove(fields, QStringLiteral("MONTHLY"));
            for (int m = 1; m <= 12; ++m) Remove(fields, QStringLiteral("M%1GAKU").arg(m));
        }
        if (file == QLatin1String("Himoku.db")) {
            Remove(fields, QStringLiteral("ZEIATUKAI"));
            Remove(fields, QStringLiteral("YOSANWARN"));
        }
        if (file == QLatin1String("HinmeiMast.db")) Remove(fields, QStringLiteral("ZEIATUKAI"));
        if (file == QLatin1String("ShopList.db")) {
            // The column keeps its place but changes its name. Rows written for the later layout
            // still fit, because Fill takes OYACODE when a row has no SHOPCODE.
            Replace(fields, QStringLiteral("OYACODE"), {QStringLiteral("SHOPCODE"), TParadoxFieldType::Long, 0});
            Remove(fields, QStringLiteral("KOCODE"));
        }
    }
    if (dataLevel < 2) {
        // Text in this layout is limited to 240 bytes, and StandardRows shortens its long memo to
        // match.
        if (file == QLatin1String("Memo.db"))
            Replace(fields, QStringLiteral("MEMO"), {QStringLiteral("MEMO"), TParadoxFieldType::Alpha, 240});
        if (file == QLatin1String("Himoku.db")) Remove(fields, QStringLiteral("SIMEHOLIDAYSHIFT"));
    }
    if (dataLevel < 4 && file == QLatin1String("DateList.db"))
        Replace(fields, QStringLiteral("DATANO"), {QStringLiteral("DATANO"), TParadoxFieldType::AutoInc, 0});
    if (dataLevel < 6 && file == QLatin1String("Himoku.db")) Remove(fields, QStringLiteral("SIMEADDDAY"));
    return fields;
}

// Gives the small default content of one table. The rows name fields of several layouts at once,
// and Fill leaves out those the written layout lacks, so the data level matters here only for the
// length of one memo.
TOldRows StandardRows(const QString& fileName, int dataLevel)
{
    const QString file = DefOf(fileName).FileName;
    const QDate start(2015, 1, 1);
    // Builds a category row from the few values that differ. ZEIATUKAI follows from the kind: 2
    // for BUNRUI 2, otherwise 3.
    auto himoku = [&](int code, int pos, const QString& name, int bunrui, bool system) {
        return TOldRow{{"CODE", code},        {"POS", pos},           {"NAME", name},      {"MEMO", name},
                       {"BUNRUI", bunrui},    {"SYOKIZAN", Money(0)}, {"SIMEBI", 31},      {"CYCLE", 0},
                       {"FURIKOMIBI", 31},    {"HOLIDAYSHIFT", 0},    {"VISIBLE", true},   {"SYSTEM", system},
                       {"STARTDATE", start},  {"TOKUBETU", false},    {"AITECODE", 100},   {"SIMEHISTROY", false},
                       {"SIMESHIFT", 0},      {"OTHERCODE", 0},       {"ZEIATUKAI", bunrui == 2 ? 2 : 3},
                       {"YOSANWARN", true},   {"SIMEHOLIDAYSHIFT", 0}, {"SIMEADDDAY", 0}};
    };
    auto journal = [&](int no, const QDate& date, const QVariant& amount, int kari, int kasi, int hinmei) {
        return TOldRow{{"DATANO", no},        {"GYONO", no},          {"RECDATE", date},   {"KINGAKU", amount},
                       {"QUANTITY", 1.0},     {"SHOPCODE", 101},      {"HINMEICODE", hinmei}, {"PERSONCODE", 101},
                       {"KARICODE", kari},    {"KASICODE", kasi},     {"RESERVED", false},
                       {"LOOKUPNO", (date.year() % 100) * 10000000 + date.month() * 100000 + no},
                       {"RECEIPTNO", 0},      {"RECKIND", 1},         {"STYLE", 1},        {"ORIGIN", 2},
                       {"ZEIATUKAI", 2},      {"ZEIKOMI", true}};
    };
    if (file == QLatin1String("ZeiList.DB"))
        return {{{"DATANO", 1}, {"STARTDATE", QDate(2014, 4, 1)}, {"PERCENT", 8.0}}};
    if (file == QLatin1String("HinmeiMast.db"))
        return {{{"CODE", 0}, {"QUANTITY", 1.0}, {"GAKU", Money(0)}},
                {{"CODE", 4}, {"NAME", QStringLiteral("繰越残高")}, {"QUANTITY", 1.0}, {"GAKU", Money(0)}, {"ZEIATUKAI", 0}},
                {{"CODE", 5}, {"NAME", QStringLiteral("残高調整")}, {"QUANTITY", 1.0}, {"GAKU", Money(0)}, {"ZEIATUKAI", 0}},
                {{"CODE", 101}, {"NAME", QStringLiteral("ｷｬﾍﾞﾂ①髙～")}, {"QUANTITY", 1.0}, {"GAKU", MoneyText(u"198.5")},
                 {"ZEIATUKAI", 3}}};
    if (file == QLatin1String("HinmeiList.db"))
        return {{{"DATANO", 1}, {"HIMOKUCODE", 101}, {"OYACODE", 101}, {"KOCODE", 0}, {"VISIBLE", true}}};
    if (file == QLatin1String("Person.DB"))
        return {{{"CODE", 0}, {"VISIBLE", false}}, {{"CODE", 101}, {"NAME", QStringLiteral("髙橋")}, {"VISIBLE", true}}};
    if (file == QLatin1String("ShopList.db"))
        return {{{"DATANO", 1}, {"HIMOKUCODE", 101}, {"VISIBLE", true}, {"OYACODE", 101}, {"KOCODE", 0}}};
    if (file == QLatin1String("ShopMast.db"))
        return {{{"CODE", 0}}, {{"CODE", 101}, {"NAME", QStringLiteral("スーパー～ﾏﾙ")}}};
    // The order counts: GenerateOldBook keeps the first five rows and takes the row at index 5,
    // code 101, as the model for its own categories.
    if (file == QLatin1String("Himoku.db"))
        return {himoku(1, 0, QStringLiteral("収入"), 1, true),      himoku(2, 0, QStringLiteral("支出"), 2, true),
                himoku(3, 0, QStringLiteral("口座"), 3, true),      himoku(99, -1, QStringLiteral("諸口"), 0, true),
                himoku(100, 0, QStringLiteral("現金"), 3, true),    himoku(101, 1, QStringLiteral("食費"), 2, false),
                himoku(102, 2, QStringLiteral("給与"), 1, false),   himoku(103, 3, QStringLiteral("①銀行髙"), 5, false)};
    if (file == QLatin1String("AutoInc.db")) return {};  // made from the other tables
    // The first row has number 0 and neither date nor amount. The three lines after it cover a
    // fraction, income into account 100 and a negative amount.
    if (file == QLatin1String("Master.DB"))
        return {TOldRow{{"DATANO", 0}, {"GYONO", 0}, {"KARICODE", 0}, {"KASICODE", 0}, {"HINMEICODE", 4}, {"SHOPCODE", 0},
                        {"PERSONCODE", 0}, {"RECEIPTNO", 0}, {"LOOKUPNO", 0}, {"RESERVED", false}, {"RECKIND", 1},
                        {"QUANTITY", 1.0}, {"STYLE", 0}, {"ORIGIN", 0}},
                journal(1, QDate(2015, 3, 1), MoneyText(u"1234.5"), 101, 100, 101),
                journal(2, QDate(2015, 3, 25), Money(250000), 100, 102, 0),
                journal(3, QDate(2015, 3, 31), Money(-300), 101, 103, 5)};
    if (file == QLatin1String("Yosan.db"))
        return {{{"DATANO", 1}, {"RECDATE", QDate(2015, 3, 1)}, {"HIMOKUCODE", 101}, {"KINGAKU", Money(40000)}, {"BUNRUI", 2}}};
    // One piece of the long text takes 20 bytes in CP932: seven wide characters and the full stop
    // at 2 bytes, four narrow kana at 1. Twelve pieces are 240 bytes, exactly the size of the
    // field below level 2, while twenty give 400 for the later layout.
    if (file == QLatin1String("Memo.db"))
        return {{{"DATANO", 1}, {"RECDATE", QDate(2015, 3, 1)}, {"MEMO", QStringLiteral("短い日記")}},
                {{"DATANO", 2}, {"RECDATE", QDate(2015, 3, 2)},
                 {"MEMO", Repeat(QStringLiteral("長い日記①髙～ｶﾀｶﾅ。"), dataLevel < 2 ? 12 : 20)}}};
    if (file == QLatin1String("Number.db")) return {{{"CODE", 1}}};
    if (file == QLatin1String("DateMast.DB"))
        return {{{"DATANO", 1}, {"NAME", QStringLiteral("元日")}, {"AYEAR", 0}, {"AMONTH", 1}, {"ADAY", 1}, {"AWEEK", 0},
                 {"YOBI", 0}, {"TYPE", 1}, {"STARTDAY", QDate(1948, 7, 20)}}};
    if (file == QLatin1String("DateList.db"))
        return {{{"DATANO", 1}, {"RECDATE", QDate(2015, 5, 4)}, {"NAME", QStringLiteral("みどりの日")}, {"TYPE", 1}}};
    if (file == QLatin1String("ReserveList.DB")) {
        TOldRow r{{"DATANO", 1},          {"RECEIPTNO", 0},        {"NAME", QStringLiteral("家賃")},
                  {"RECDATE", QDate(2015, 3, 27)}, {"KINGAKU", Money(80000)}, {"SHOPCODE", 0},
                  {"HINMEICODE", 0},      {"PERSONCODE", 0},       {"KARICODE", 101},
                  {"KASICODE", 103},      {"RECKIND", 1},          {"STARTDATE", QDate(2015, 1, 1)},
                  {"POSTDATE", 27},       {"HOLIDAYSHIFT", 0},     {"SYUSIIDO", 2},
                  {"VISIBLE", true},      {"MONTHLY", false},      {"ZEIATUKAI", 0},
                  {"ZEIKOMI", false}};
        // The twelve monthly amounts are added whatever the level; below level 1 their columns do
        // not exist and Fill drops them.
        for (int m = 1; m <= 12; ++m) r.insert(QStringLiteral("M%1GAKU").arg(m), Money(80000));
        return {r};
    }
    if (file == QLatin1String("SimebiList.db"))
        return {{{"DATANO", 1}, {"CODE", 103}, {"STARTDATE", QDate(2000, 1, 1)}, {"SIMEBI", 31}}};
    // A known table without standard rows is written empty.
    return {};
}

// Lists the settings of a plain book in the order they appear in the file. WriteBook appends
// further entries behind them, and WriteSettingsFile lets those replace the ones given here.
QList<TIniValue> StandardSettings(int dataLevel)
{
    QList<TIniValue> v;
    auto add = [&](const char* s, const char* k, const QString& value) {
        v.append({QString::fromLatin1(s), QString::fromLatin1(k), value});
    };
    for (const char* section : {"Deru", "Iri", "Kouza"}) {
        add(section, "ReceiptAiteCODE", QStringLiteral("100"));
        add(section, "UseSyusiHimoku", QStringLiteral("0"));
        add(section, "UseQuantity", QStringLiteral("1"));
        add(section, "YokoMove", QStringLiteral("1"));
        add(section, "AppendLeft", QStringLiteral("0"));
        add(section, "CodeInput", QStringLiteral("0"));
    }
    add("Deru", "ShowYosanRitu", QStringLiteral("1"));
    add("Deru", "ZeiAutoData", QStringLiteral("1"));
    add("Iri", "ShowYosanRitu", QStringLiteral("0"));
    add("Kouza", "KinkenInComeCODE", QStringLiteral("12"));
    add("Kouza", "ShowKouzaOnly", QStringLiteral("1"));
    add("Kouza", "ZandakaTyouseiCODE", QStringLiteral("5"));
    add("State", "CurrencyDecimals", QStringLiteral("0"));
    add("State", "TaxCalc", QStringLiteral("0"));
    add("State", "IncludeReseved", QStringLiteral("1"));
    add("State", "TokubetuShow", QStringLiteral("0"));
    add("State", "KouzaUse", QStringLiteral("1"));
    add("Sime", "SimeTuki", QStringLiteral("12"));
    add("Sime", "ShiftNendo", QStringLiteral("0"));
    add("Sime", "LockDate", QStringLiteral("0"));
    add("DataLevel", "DataLevel", QString::number(dataLevel));
    add("BackUp", "BackUpFileName", QStringLiteral("家計簿のバックアップ.zbk"));
    return v;
}

// Writes one table in the layout of the given level, under the file name of its definition. The
// rows may use field names of any level, and an empty password gives an unprotected file.
void WriteOldTable(const QString& folder, const QString& fileName, int dataLevel, const TOldRows& rows,
                   const QString& password)
{
    const TBDETableDef& def = DefOf(fileName);
    const TParadoxFields fields = OldTableFields(def.FileName, dataLevel);
    TParadoxFields known;  // the fields of every layout
    // Collects each field name once over all levels, so that Fill can tell a field this layout
    // lacks from one that never existed.
    for (int level = 0; level <= LastDataLevel; ++level)
        for (const TParadoxField& f : OldTableFields(def.FileName, level))
            if (IndexOf(known, f.Name) < 0) known.append(f);
    TParadoxTable table(fields, def.PrimaryKeyCount());
    // The rows must be in the table before the key test below, because that test looks for
    // repeated values among them. Only the first field is tested, and one repeated value there
    // drops the whole key.
    Fill(table, fields, known, rows, def.FileName);
    // Rows that repeat a key make a table whose primary index was lost.
    if (table.KeyFieldCount() > 0 && !table.RepeatedValues(fields.first().Name).isEmpty()) table.SetKeyFieldCount(0);
    const QString path = QDir(folder).filePath(def.FileName);
    if (password.isEmpty()) table.Write(path);
    else table.WriteProtected(path, password);
}

// Merges the values and writes them section by section. When a name comes twice in a section, the
// later value wins and takes the later position. A null value removes an earlier one, while an
// empty value is written as a name with nothing after the equals sign.
void WriteSettingsFile(const QString& path, const QList<TIniValue>& values)
{
    QStringList sections;
    QMap<QString, QList<TIniValue>> bySection;
    for (const TIniValue& v : values) {
        const QString key = v.Section.toLower();
        // Sections keep the order and spelling of their first appearance; the lower-case key only
        // brings differently written names together.
        if (!bySection.contains(key)) sections.append(v.Section);
        QList<TIniValue>& list = bySection[key];
        // The earlier entry is removed before the null test, which is what lets a null value
        // delete a setting. The section stays listed even when nothing is left in it, so its
        // header is still written.
        list.erase(std::remove_if(list.begin(), list.end(),
                                  [&](const TIniValue& o) { return o.Ident.compare(v.Ident, Qt::CaseInsensitive) == 0; }),
                   list.end());
        if (!v.Value.isNull()) list.append(v);
    }
    // The whole content is encoded in memory first, so an exception during encoding comes before
    // an existing file is truncated.
    QByteArray out;
    for (const QString& section : sections) {
        out += "[" + zk::Cp932::encodeStrict(section) + "]\r\n";
        for (const TIniValue& v : bySection.value(section.toLower()))
            out += zk::Cp932::encodeStrict(v.Ident) + "=" + zk::Cp932::encodeStrict(v.Value) + "\r\n";
    }
    QFile file(path);
    // A short write counts as a failure just like a file that cannot be opened.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(out) != out.size())
        throw EParadoxError(QStringLiteral("「%1」を書き込めません。").arg(path));
}

// The UTF-8 form starts with a byte order mark; the other form is plain CP932 without any mark.
void WriteMemoRandum(const QString& folder, const QString& text, bool utf8)
{
    const QByteArray bytes = utf8 ? QByteArray("\xEF\xBB\xBF") + text.toUtf8() : zk::Cp932::encodeStrict(text);
    QFile file(QDir(folder).filePath(QStringLiteral("MemoRandum.txt")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        throw EParadoxError(QStringLiteral("「%1」を書き込めません。").arg(file.fileName()));
}

namespace {

// An empty result means no password, and WriteOldTable then writes the table unprotected.
QString PasswordOf(const TOldBookPlan& plan, const QString& fileName)
{
    for (auto it = plan.Passwords.begin(); it != plan.Passwords.end(); ++it)
        if (it.key().compare(fileName, Qt::CaseInsensitive) == 0) return it.value();
    return {};
}

// Returns nullptr when the plan does not name the table. That differs from an empty list, which
// asks for a table without rows. The pointer leads into the given map and is valid only while that
// map lives unchanged.
const TOldRows* RowsOf(const QMap<QString, TOldRows>& rows, const QString& fileName)
{
    for (auto it = rows.begin(); it != rows.end(); ++it)
        if (it.key().compare(fileName, Qt::CaseInsensitive) == 0) return &it.value();
    return nullptr;
}

bool Omitted(const QStringList& omit, const QString& fileName)
{
    return omit.contains(fileName, Qt::CaseInsensitive);
}

// The numbering row of every numbered table: its highest number.
TOldRows NumberingRows(const QMap<QString, TOldRows>& tables)
{
    TOldRows out;
    for (const TBDETableDef& def : BDETableDefs()) {
        QString key;
        // DateList.db is named separately so that it gets a numbering row whatever its NewRecord
        // says. Tables that match neither condition get no row.
        if (def.NewRecord == TBDENewRecord::DataNo || def.FileName == QLatin1String("DateList.db")) key = QStringLiteral("DATANO");
        else if (def.NewRecord == TBDENewRecord::Code) key = QStringLiteral("CODE");
        else continue;
        // An empty table gives MAXNO 0, and a row without the key field counts as 0. The standard
        // DateList.db has one row with DATANO 1, so its entry is "datelist.db" with 1.
        int highest = 0;
        for (const TOldRow& row : tables.value(def.FileName)) highest = std::max(highest, Lookup(row, key).toInt());
        out.append({{"NAME", def.FileName.toLower()}, {"MAXNO", highest}});
    }
    return out;
}

// Writes all tables, the settings and, if there is one, the memo text into the folder, which is
// made when missing. The tables must be stored under the exact file names of the definitions: a
// name that is not found gives an empty table, not an error.
void WriteBook(const QString& folder, const TOldBookPlan& plan, const QMap<QString, TOldRows>& tables)
{
    if (!QDir().mkpath(folder)) throw EParadoxError(QStringLiteral("フォルダ「%1」を作れません。").arg(folder));
    for (const TBDETableDef& def : BDETableDefs()) {
        if (Omitted(plan.Omit, def.FileName)) continue;
        WriteOldTable(folder, def.FileName, plan.DataLevel, tables.value(def.FileName), PasswordOf(plan, def.FileName));
    }
    QList<TIniValue> settings = StandardSettings(plan.DataLevel);
    // The null value takes back the DataLevel that StandardSettings has just added, so the book
    // does not tell its level. The header of that section remains in the file.
    if (!plan.StoreDataLevel) settings.append({QStringLiteral("DataLevel"), QStringLiteral("DataLevel"), QString()});
    // The settings of the plan come last and so win over the standard ones, including the removal
    // of DataLevel above.
    settings.append(plan.Settings);
    WriteSettingsFile(QDir(folder).filePath(QStringLiteral("ZumiVantorData.ini")), settings);
    if (!plan.MemoRandum.isEmpty()) WriteMemoRandum(folder, plan.MemoRandum, plan.MemoRandumUtf8);
}

}  // namespace

void WriteOldBook(const QString& folder, const TOldBookPlan& plan)
{
    QMap<QString, TOldRows> tables;
    for (const TBDETableDef& def : BDETableDefs()) {
        const TOldRows* given = RowsOf(plan.Rows, def.FileName);
        // Rows from the plan replace the standard rows of that table as a whole; the two are not
        // mixed.
        tables.insert(def.FileName, given ? *given : StandardRows(def.FileName, plan.DataLevel));
    }
    // Done after the loop because the highest numbers are taken from the finished rows. A plan
    // with its own AutoInc.db rows keeps them. Omitted tables are counted too, as they are left
    // out only when the book is written.
    if (!RowsOf(plan.Rows, QStringLiteral("AutoInc.db"))) tables.insert(QStringLiteral("AutoInc.db"), NumberingRows(tables));
    WriteBook(folder, plan, tables);
}

// Makes a large book with the given number of years from 2006 on, 10000 journal lines each. The
// lists of categories, items, shops and persons come first, and the journal then draws codes from
// exactly those ranges, so the limits in the pick calls must change together with the loops.
void GenerateOldBook(const QString& folder, int years)
{
    // The fixed seed gives the same book on each run with the same standard library. Each pick
    // takes the next number, so adding, removing or moving a call changes the values after it.
    std::mt19937 random(20150301);
    auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    QMap<QString, TOldRows> t;
    // The tables are all entered here, so the references taken below lead to existing entries. A
    // misspelt name in t[...] would quietly add a new list that is never written.
    for (const TBDETableDef& def : BDETableDefs()) t.insert(def.FileName, StandardRows(def.FileName));

    TOldRows& himoku = t[QStringLiteral("Himoku.db")];
    // Codes 1, 2, 3, 99 and 100 remain.
    himoku.erase(himoku.begin() + 5, himoku.end());  // keep the system rows, the cash account
    // Read from a fresh list, since the row at index 5 has just been erased from this one.
    const TOldRow model = StandardRows(QStringLiteral("Himoku.db")).at(5);
    for (int code = 101; code <= 200; ++code) {
        TOldRow row = model;
        // Codes 101 to 170 get BUNRUI 2, 171 to 190 get 1 and 191 to 200 get 5. The journal and
        // the budget below depend on these limits.
        const int bunrui = code <= 170 ? 2 : code <= 190 ? 1 : 5;
        row["CODE"] = code;
        row["POS"] = code - 100;
        row["NAME"] = QStringLiteral("費目%1").arg(code);
        row["MEMO"] = QStringLiteral("費目①髙～%1").arg(code);
        row["BUNRUI"] = bunrui;
        himoku.append(row);
    }
    TOldRows& hinmei = t[QStringLiteral("HinmeiMast.db")];
    TOldRows& hinmeiList = t[QStringLiteral("HinmeiList.db")];
    hinmeiList.clear();
    // Starts at 102 because the standard rows already hold item 101; together they cover the 101
    // to 600 that the journal draws from.
    for (int code = 102; code <= 600; ++code) {
        hinmei.append({{"CODE", code}, {"NAME", QStringLiteral("品名ｶﾅ%1").arg(code)}, {"QUANTITY", 1.0},
                       {"GAKU", Money(pick(50, 3000))}, {"ZEIATUKAI", 3}});
        // The remainder spreads the items over categories 101 to 170, those with BUNRUI 2: item
        // 102 gives 101 + 32 = 133. DATANO runs from 1 without gaps.
        hinmeiList.append({{"DATANO", code - 101}, {"HIMOKUCODE", 101 + code % 70}, {"OYACODE", code}, {"KOCODE", 0},
                           {"VISIBLE", true}});
    }
    TOldRows& shop = t[QStringLiteral("ShopMast.db")];
    TOldRows& shopList = t[QStringLiteral("ShopList.db")];
    shopList.clear();
    // Shop 101 is in the standard rows, so the shops reach from 101 to 300 without a gap.
    for (int code = 102; code <= 300; ++code) {
        shop.append({{"CODE", code}, {"NAME", QStringLiteral("お店%1").arg(code)}});
        shopList.append({{"DATANO", code - 101}, {"HIMOKUCODE", 101 + code % 70}, {"VISIBLE", true}, {"OYACODE", code},
                         {"KOCODE", 0}});
    }
    for (int code = 102; code <= 105; ++code)
        t[QStringLiteral("Person.DB")].append({{"CODE", code}, {"NAME", QStringLiteral("家族%1").arg(code)}, {"VISIBLE", true}});

    TOldRows& master = t[QStringLiteral("Master.DB")];
    // Only the row numbered 0 stays. The standard lines must go, because the numbers below start
    // at 1 again.
    master.erase(master.begin() + 1, master.end());
    TOldRows& memo = t[QStringLiteral("Memo.db")];
    memo.clear();
    TOldRows& yosan = t[QStringLiteral("Yosan.db")];
    yosan.clear();
    TOldRows& dateList = t[QStringLiteral("DateList.db")];
    dateList.clear();
    const QDate first(2006, 1, 1);
    const QDate end = first.addYears(years);
    const int perYear = 10000;
    int no = 0, memoNo = 0, yosanNo = 0;
    const QString diary = QStringLiteral("今日の日記①髙～ｶﾀｶﾅ。");
    for (int y = 0; y < years; ++y) {
        const QDate yearStart = first.addYears(y);
        // 365 or 366, so the lines of a leap year reach its last day as well.
        const int days = int(yearStart.daysTo(yearStart.addYears(1)));
        for (int i = 0; i < perYear; ++i) {
            const QDate date = yearStart.addDays(qint64(i) * days / perYear);
            ++no;
            // One line in 30 on average is income.
            const bool income = pick(0, 29) == 0;
            const int category = income ? pick(171, 190) : pick(101, 170);
            // Income goes from its category to account 100, and spending goes the other way, so
            // the two sides are swapped. GYONO stays between 1 and 30000, and the remainder in
            // LOOKUPNO stays below 100000 so that it cannot run into the month: the first line
            // gives 60100000 for January 2006.
            master.append({{"DATANO", no},
                           {"GYONO", i % 30000 + 1},
                           {"RECDATE", date},
                           {"KINGAKU", Money(income ? pick(100000, 400000) : pick(100, 20000))},
                           {"QUANTITY", 1.0},
                           {"SHOPCODE", income ? 0 : pick(101, 300)},
                           {"HINMEICODE", income ? 0 : pick(101, 600)},
                           {"PERSONCODE", pick(101, 105)},
                           {"KARICODE", income ? 100 : category},
                           {"KASICODE", income ? category : 100},
                           {"RESERVED", false},
                           {"LOOKUPNO", (date.year() % 100) * 10000000 + date.month() * 100000 + i % 100000},
                           {"RECEIPTNO", 0},
                           {"RECKIND", 1},
                           {"STYLE", 1},
                           {"ORIGIN", 2},
                           {"ZEIATUKAI", income ? 0 : 2}});
        }
        // Every third day gets a memo of 1 to 31 pieces, which makes 122 memos a year.
        for (int d = 0; d < days; d += 3)
            memo.append({{"DATANO", ++memoNo}, {"RECDATE", yearStart.addDays(d)}, {"MEMO", Repeat(diary, 1 + pick(0, 30))}});
        // One budget row for each month and each category from 101 to 190, 1080 rows a year.
        for (int m = 1; m <= 12; ++m)
            for (int code = 101; code <= 190; ++code)
                yosan.append({{"DATANO", ++yosanNo}, {"RECDATE", QDate(yearStart.year(), m, 1)}, {"HIMOKUCODE", code},
                              {"KINGAKU", Money(pick(1000, 50000))}, {"BUNRUI", code <= 170 ? 2 : 1}});
        // The last offset is 15 * 22 = 330 days, so all 16 days fall inside the year. The number
        // follows from the list size and goes on over the years.
        for (int h = 0; h < 16; ++h)
            dateList.append({{"DATANO", int(dateList.size()) + 1}, {"RECDATE", yearStart.addDays(h * 22)},
                             {"NAME", QStringLiteral("祝日%1").arg(h)}, {"TYPE", 1}});
    }
    (void)end;
    // Replaces the empty standard list, and must stay behind all the loops, because it takes the
    // highest number of each table.
    t.insert(QStringLiteral("AutoInc.db"), NumberingRows(t));
    WriteBook(folder, TOldBookPlan{}, t);
}

// ---------------------------------------------------------------------------
// First-version folders

QStringList FirstVersionTables()
{
    // WriteFirstVersionFolder asks FirstVersionFields for each name listed here, so a new name
    // needs its fields there too, or the writing stops with an error.
    return {QStringLiteral("支出分類名.db"), QStringLiteral("支出データ.db"), QStringLiteral("支出予算.db"),
            QStringLiteral("収入分類名.db"), QStringLiteral("収入データ.db"), QStringLiteral("収入予算.db"),
            QStringLiteral("献立.db"),       QStringLiteral("購入者.db"),     QStringLiteral("消費税率.db"),
            QStringLiteral("店名.db"),       QStringLiteral("品名.db")};
}

// Gives the columns of a first-version table by its file name, compared with letter case. Spending
// and income tables share their layout, so they are recognised by the end of the name.
TParadoxFields FirstVersionFields(const QString& fileName, bool detailedItems)
{
    auto text = [](const char16_t* name, int size) { return TParadoxField{QString::fromUtf16(name), TParadoxFieldType::Alpha, size}; };
    const TParadoxField date{QStringLiteral("日付"), TParadoxFieldType::Date, 0};
    const TParadoxField amount{QStringLiteral("金額"), TParadoxFieldType::Money, 0};
    if (fileName.endsWith(QStringLiteral("分類名.db"))) return {text(u"分類名", 40)};
    if (fileName.endsWith(QStringLiteral("データ.db")))
        return {text(u"分類名", 40), date, amount, text(u"店名", 40), text(u"品名", 40), text(u"購入者", 20)};
    if (fileName.endsWith(QStringLiteral("予算.db"))) return {text(u"分類名", 40), date, amount};
    if (fileName == QStringLiteral("品名.db")) {
        TParadoxFields f{text(u"分類名", 40), text(u"品名", 40)};
        // The third column exists only in folders that are written with detailed item names.
        if (detailedItems) f.append(text(u"詳細品名", 40));
        return f;
    }
    if (fileName == QStringLiteral("店名.db")) return {text(u"分類名", 40), text(u"店名", 40)};
    if (fileName == QStringLiteral("購入者.db")) return {text(u"購入者", 20)};
    if (fileName == QStringLiteral("献立.db")) return {date, {QStringLiteral("献立"), TParadoxFieldType::Memo, 80}};
    if (fileName == QStringLiteral("消費税率.db"))
        return {{QStringLiteral("適用開始日"), TParadoxFieldType::Date, 0}, {QStringLiteral("税率"), TParadoxFieldType::Number, 0}};
    throw EParadoxError(QStringLiteral("「%1」は最初の版のテーブルではありません。").arg(fileName));
}

// Writes each first-version table, empty when the plan has no rows for it, and then the settings
// file. Unlike WriteOldBook, it puts no standard rows into the tables.
void WriteFirstVersionFolder(const QString& folder, const TFirstVersionPlan& plan)
{
    if (!QDir().mkpath(folder)) throw EParadoxError(QStringLiteral("フォルダ「%1」を作れません。").arg(folder));
    for (const QString& file : FirstVersionTables()) {
        if (Omitted(plan.Omit, file)) continue;
        const TParadoxFields fields = FirstVersionFields(file, plan.DetailedItems);
        TParadoxTable table(fields);
        const TOldRows* rows = RowsOf(plan.Rows, file);
        // The layout is also passed as the list of known fields, so a field outside it is refused
        // and not dropped: 詳細品名 raises an error when DetailedItems is off.
        Fill(table, fields, fields, rows ? *rows : TOldRows{}, file);
        table.Write(QDir(folder).filePath(file));
    }
    QList<TIniValue> settings = plan.Settings;
    // These defaults apply only when the plan has no settings at all. A plan with a single setting
    // gets just that one in the file.
    if (settings.isEmpty())
        settings = {{QStringLiteral("設定"), QStringLiteral("収入締め日"), QStringLiteral("25")},
                    {QStringLiteral("設定"), QStringLiteral("支出締め日"), QStringLiteral("月末")},
                    {QStringLiteral("設定"), QStringLiteral("消費税計算"), QStringLiteral("四捨五入")}};
    WriteSettingsFile(QDir(folder).filePath(QStringLiteral("Zumika.ini")), settings);
}
