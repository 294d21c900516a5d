/*
 * Raises an old book, in the work copy, from the data level in its settings file to LastDataLevel.
 * UpdateOldData runs one function per level in order and stores the new level after each, so a
 * step can count on the layout the steps before it left. The steps read whole tables through
 * TBook, change them in memory and write them back; nothing reaches the disk before Write, and a
 * table that another helper rewrites has to be read again. AddAutoIncNo and MoveNameToUserCode
 * serve the steps with new numbers and with names taken off system codes. InstallOldDataUpgrader
 * hooks the whole run into the data module.
 */
#include "OldDataUpgrade.h"

#include "BDEDatMod.h"
#include "BDETableDefs.h"
#include "Currency.h"
#include "ParadoxFolder.h"
#include "ParadoxTable.h"
#include "Prompt.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

using zk::px::EParadoxError;
using zk::px::TParadoxField;
using zk::px::TParadoxFieldType;
using zk::px::TParadoxFields;
using zk::px::TParadoxTable;

namespace OldUpgrade {

const QString kLevelSection = QStringLiteral("DataLevel");
const QString kLevelIdent = QStringLiteral("DataLevel");

// A zero of the currency type, so that money fields get a money value and not an integer.
QVariant Money0()
{
    return QVariant::fromValue(zk::Currency());
}

// Covers both an empty QVariant and a typed one without a value. Callers ask this before toInt(),
// which would turn NULL into 0 and make a row without a code look like row zero.
bool IsNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

// The tables of the work copy, read and written whole. A table written here
// loses its key: the index files are gone during the upgrade, and the
// maintenance that follows sorts and indexes every keyed table again.
class TBook {
public:
    // The folder is copied once, here, so a TBook is meant for one run on one work folder. The
    // module is only referenced and has to outlive it.
    explicit TBook(TBDEDatMod& dm) : m_dm(dm), m_dir(dm.WorkDataBaseDir()) {}

    // Prefers the name the file really has in the folder. For a table that isn't there yet, such
    // as "Memo2.db", the given name is used, which lets Write create it.
    QString Path(const QString& file) const
    {
        const QString found = zk::px::FindTableFile(m_dir, file);
        return found.isEmpty() ? QDir(m_dir).filePath(file) : found;
    }
    bool Exists(const QString& file) const { return !zk::px::FindTableFile(m_dir, file).isEmpty(); }
    // The encryption value is known only once the table is read, so the password is required after
    // that and before a caller gets the rows.
    TParadoxTable Read(const QString& file) const
    {
        TParadoxTable t = TParadoxTable::Read(Path(file));
        m_dm.RequirePassword(t.Encryption());
        return t;
    }
    // Takes the table by reference and removes the key from the caller's object as well.
    void Write(TParadoxTable& t, const QString& file)
    {
        t.SetKeyFieldCount(0);
        t.Write(Path(file));
        m_dm.FDataChanged = true;
    }
    // Deletes every file of the table's family.
    void Drop(const QString& file)
    {
        // A missing table is no error, so callers can drop leftovers without asking first.
        if (!Exists(file)) return;
        for (const QString& f : zk::px::TableFamilyFiles(Path(file)))
            if (!QFile::remove(f)) throw EParadoxError(QStringLiteral("「%1」を削除できません。").arg(f));
        m_dm.FDataChanged = true;
    }
    // Renames the table's family to `to` (a file name without extension).
    void Rename(const QString& file, const QString& to)
    {
        // The table and its companions, such as the memo file, must keep a common base name; only
        // that part changes and each file keeps its own extension.
        for (const QString& f : zk::px::TableFamilyFiles(Path(file))) {
            const QFileInfo info(f);
            const QString target = QDir(m_dir).filePath(to + QLatin1Char('.') + info.suffix());
            // QFile::rename doesn't replace an existing file, so the target name has to be free
            // beforehand.
            if (!QFile::rename(f, target))
                throw EParadoxError(QStringLiteral("「%1」の名前を変えられません。").arg(info.fileName()));
        }
        m_dm.FDataChanged = true;
    }
    const QString& Dir() const { return m_dir; }
    TBDEDatMod& Module() { return m_dm; }

private:
    TBDEDatMod& m_dm;
    QString m_dir;
};

// Gives the first row with that value, or -1. NULL never matches, so a search for 0 doesn't stop
// at a row without a code.
int Locate(const TParadoxTable& t, const QString& field, const QVariant& value)
{
    const int f = t.FieldByName(field);
    for (int r = 0; r < t.RowCount(); ++r) {
        const QVariant v = t.Value(r, f);
        if (!IsNull(v) && v == value) return r;
    }
    return -1;
}

// UPDATE table SET field = value WHERE key = code.
bool SetWhere(TParadoxTable& t, const QString& key, const QVariant& code,
              const QList<QPair<QString, QVariant>>& values)
{
    // Only the first match is changed, unlike in SQL, so the key should be unique. The result
    // false means the table is as it was and need not be written.
    const int row = Locate(t, key, code);
    if (row < 0) return false;
    for (const auto& [field, value] : values) t.SetValue(row, field, value);
    return true;
}

// Field and value are captured by copy, as the predicate is used after this call has returned. As
// in SQL, NULL is equal to nothing.
TParadoxTable::TRowPredicate Equals(const QString& field, const QVariant& value)
{
    return [field, value](const TParadoxTable& t, int row) {
        const QVariant v = t.Value(row, field);
        return !IsNull(v) && v == value;
    };
}

TParadoxTable::TRowPredicate IsNullAt(const QString& field)
{
    return [field](const TParadoxTable& t, int row) { return IsNull(t.Value(row, field)); };
}

// Picks the codes given to the user's own rows; lower ones belong to the system. The limit itself
// is not included: 100 is refused, 101 accepted.
TParadoxTable::TRowPredicate CodeAbove100()
{
    return [](const TParadoxTable& t, int row) {
        const QVariant v = t.Value(row, QStringLiteral("CODE"));
        return !IsNull(v) && v.toInt() > 100;
    };
}

TParadoxField Short(const char* name)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Short, 0};
}
TParadoxField Long(const char* name)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Long, 0};
}
TParadoxField Logical(const char* name)
{
    return {QString::fromLatin1(name), TParadoxFieldType::Logical, 0};
}
// Takes a QString, unlike its neighbours, because the monthly names are put together in a loop.
TParadoxField MoneyField(const QString& name)
{
    return {name, TParadoxFieldType::Money, 0};
}

// Makes sure a row whose `key` is 0 exists (inserted at the first position
// when missing) and gives it the values of the fields the table has.
void EnsureRowZero(TParadoxTable& t, const QString& key, const QList<QPair<QString, QVariant>>& values)
{
    int row = Locate(t, key, 0);
    if (row < 0) {
        t.InsertRow(0);
        row = 0;
    }
    // A row zero that was already there gets the same values as a new one, so running this twice
    // gives the same table. Fields the table lacks are passed over, which lets one list of values
    // serve several tables.
    t.SetValue(row, key, 0);
    for (const auto& [field, value] : values)
        if (t.HasField(field)) t.SetValue(row, field, value);
}

// ---- level 0 -> 1

void MonthlyAmounts(TBook& book)
{
    // M1GAKU marks the step as done. It is added to the table that is written last, so a run that
    // broke off earlier does not carry the mark and is repeated from the start.
    if (book.Read(QStringLiteral("ReserveList.DB")).HasField(QStringLiteral("M1GAKU"))) return;
    const QList<QPair<QString, QVariant>> zeroRow{
        {QStringLiteral("QUANTITY"), 1.0}, {QStringLiteral("GAKU"), Money0()}, {QStringLiteral("VISIBLE"), false}};
    for (const QString file : {QStringLiteral("HinmeiMast.db"), QStringLiteral("ShopMast.db"), QStringLiteral("Person.db")}) {
        TParadoxTable t = book.Read(file);
        EnsureRowZero(t, QStringLiteral("CODE"), zeroRow);
        // Item 4 gets its name here because row zero of the journal, written below, refers to
        // HINMEICODE 4.
        if (file == QLatin1String("HinmeiMast.db"))
            SetWhere(t, QStringLiteral("CODE"), 4, {{QStringLiteral("NAME"), QStringLiteral("繰越残高")}});
        book.Write(t, file);
    }
    TParadoxTable master = book.Read(QStringLiteral("Master.DB"));
    // The empty values clear RECDATE and KARISIDE even when the row existed: this line belongs to
    // no day. Its shop and person are 0, the rows the loop above has just ensured.
    EnsureRowZero(master, QStringLiteral("DATANO"),
                  {{QStringLiteral("RECDATE"), QVariant()},
                   {QStringLiteral("GYONO"), 0},
                   {QStringLiteral("KARISIDE"), QVariant()},
                   {QStringLiteral("KARICODE"), 0},
                   {QStringLiteral("KASICODE"), 0},
                   {QStringLiteral("HINMEICODE"), 4},
                   {QStringLiteral("SHOPCODE"), 0},
                   {QStringLiteral("PERSONCODE"), 0},
                   {QStringLiteral("RECEIPTNO"), 0},
                   {QStringLiteral("LOOKUPNO"), 0},
                   {QStringLiteral("RESERVED"), false},
                   {QStringLiteral("RECKIND"), 1},
                   {QStringLiteral("QUANTITY"), 1.0},
                   {QStringLiteral("STYLE"), 0},
                   {QStringLiteral("ORIGIN"), 0}});
    book.Write(master, QStringLiteral("Master.DB"));
    TParadoxTable reserve = book.Read(QStringLiteral("ReserveList.DB"));
    reserve.AddField(Logical("MONTHLY"));
    // Adds M1GAKU to M12GAKU, one amount for each month.
    for (int m = 1; m <= 12; ++m) reserve.AddField(MoneyField(QStringLiteral("M%1GAKU").arg(m)));
    book.Write(reserve, QStringLiteral("ReserveList.DB"));
}

void TaxHandling(TBook& book)
{
    for (const QString file : {QStringLiteral("Master.DB"), QStringLiteral("ReserveList.DB"), QStringLiteral("Himoku.db"),
                               QStringLiteral("HinmeiMast.db")}) {
        TParadoxTable t = book.Read(file);
        // Each table is tested by itself, so one that already has the field is left alone while
        // the others are still converted.
        if (t.HasField(QStringLiteral("ZEIATUKAI"))) continue;
        const QString zei = QStringLiteral("ZEIATUKAI");
        t.AddField(Short("ZEIATUKAI"));
        if (file == QLatin1String("Himoku.db")) {
            t.AddField(Logical("YOSANWARN"));
            const QString bunrui = QStringLiteral("BUNRUI");
            // BUNRUI 2 gives 2 and any other number gives 3, so BUNRUI 1 ends with 3. A row whose
            // BUNRUI is NULL matches neither update and gets no value.
            t.UpdateRows([&](const TParadoxTable& tt, int r) {
                const QVariant v = tt.Value(r, bunrui);
                return !IsNull(v) && v.toInt() != 2;
            }, zei, 3);
            t.UpdateRows(Equals(bunrui, 2), zei, 2);
            // An empty predicate stands for all rows, like an UPDATE without WHERE.
            t.UpdateRows({}, QStringLiteral("OTHERCODE"), 0);
            t.UpdateRows({}, QStringLiteral("YOSANWARN"), true);
        } else if (file == QLatin1String("HinmeiMast.db")) {
            t.UpdateRows({}, zei, 3);
            // Only gaps are filled; a quantity or price that was entered stays.
            t.UpdateRows(IsNullAt(QStringLiteral("QUANTITY")), QStringLiteral("QUANTITY"), 1.0);
            t.UpdateRows(IsNullAt(QStringLiteral("GAKU")), QStringLiteral("GAKU"), Money0());
        } else {
            const QString zeikomi = QStringLiteral("ZEIKOMI");
            // The logical ZEIKOMI had three states, and each gets a number: NULL 0, true 1, false
            // 2. The field may be dropped only after the three updates, because they read it.
            t.UpdateRows(IsNullAt(zeikomi), zei, 0);
            t.UpdateRows(Equals(zeikomi, true), zei, 1);
            t.UpdateRows(Equals(zeikomi, false), zei, 2);
            t.DropField(zeikomi);
        }
        book.Write(t, file);
    }
}

void ShopLists(TBook& book)
{
    TParadoxTable list = book.Read(QStringLiteral("ShopList.db"));
    // OYACODE is both the new field and the mark that this table was converted.
    if (list.HasField(QStringLiteral("OYACODE"))) return;
    list.AddField(Long("OYACODE"));
    list.AddField(Long("KOCODE"));
    // Both indexes are taken after the new fields were added and are used only before SHOPCODE is
    // dropped, since a drop can move the fields behind it.
    const int shop = list.FieldByName(QStringLiteral("SHOPCODE"));
    const int oya = list.FieldByName(QStringLiteral("OYACODE"));
    for (int r = 0; r < list.RowCount(); ++r) list.SetValue(r, oya, list.Value(r, shop));
    // An entry with SHOPCODE 101 becomes OYACODE 101 with KOCODE 0.
    list.UpdateRows({}, QStringLiteral("KOCODE"), 0);
    list.DropField(QStringLiteral("SHOPCODE"));
    book.Write(list, QStringLiteral("ShopList.db"));
    TParadoxTable himoku = book.Read(QStringLiteral("Himoku.db"));
    if (SetWhere(himoku, QStringLiteral("CODE"), 13,
                 {{QStringLiteral("NAME"), QStringLiteral("レシート入力用")},
                  {QStringLiteral("MEMO"), QStringLiteral("レシート入力用")},
                  {QStringLiteral("SIMEBI"), -1}}))
        book.Write(himoku, QStringLiteral("Himoku.db"));
}

void SystemNames(TBook& book)
{
    TBDEDatMod& dm = book.Module();
    const QString items = QStringLiteral("HinmeiMast.db"), hinmei = QStringLiteral("HINMEICODE");
    // These calls read and write the tables themselves. They have to come before the reads below,
    // or the copies held here would be out of date and writing them would undo the moves.
    MoveNameToUserCode(dm, items, hinmei, QStringLiteral("予約"));
    MoveNameToUserCode(dm, items, hinmei, QStringLiteral("自動引落"));
    MoveNameToUserCode(dm, items, hinmei, QStringLiteral("繰越残高"));
    MoveNameToUserCode(dm, QStringLiteral("ShopMast.db"), QStringLiteral("SHOPCODE"), QStringLiteral("予約"));
    MoveNameToUserCode(dm, QStringLiteral("Person.db"), QStringLiteral("PERSONCODE"), QStringLiteral("予約"));

    TParadoxTable person = book.Read(QStringLiteral("Person.db"));
    const QString visible = QStringLiteral("VISIBLE");
    // Touches the user's rows without a value only; the result is the number of rows changed, and
    // at 0 the file is not rewritten.
    if (person.UpdateRows([&](const TParadoxTable& t, int r) { return CodeAbove100()(t, r) && IsNull(t.Value(r, visible)); },
                          visible, false) > 0)
        book.Write(person, QStringLiteral("Person.db"));
    TParadoxTable item = book.Read(items);
    int changed = 0;
    for (const auto& [field, value] : QList<QPair<QString, QVariant>>{
             {QStringLiteral("QUANTITY"), 1.0}, {QStringLiteral("GAKU"), Money0()}, {QStringLiteral("ZEIATUKAI"), 3}})
        changed += item.UpdateRows([&](const TParadoxTable& t, int r) { return CodeAbove100()(t, r) && IsNull(t.Value(r, field)); },
                                   field, value);
    if (changed > 0) book.Write(item, items);

    TParadoxTable himoku = book.Read(QStringLiteral("Himoku.db"));
    if (SetWhere(himoku, QStringLiteral("CODE"), 99,
                 {{QStringLiteral("NAME"), QStringLiteral("諸口")},
                  {visible, false},
                  {QStringLiteral("POS"), -1},
                  {QStringLiteral("SIMEBI"), 31},
                  {QStringLiteral("BUNRUI"), 0},
                  {QStringLiteral("SYSTEM"), true}}))
        book.Write(himoku, QStringLiteral("Himoku.db"));

    // The "海の日" of 2003 is given by week and weekday alone.
    TParadoxTable days = book.Read(QStringLiteral("DateMast.DB"));
    // A row must agree in all these fields and have no ENDDAY. One that the user has altered in
    // any of them is not recognised and stays as it is.
    const QList<QPair<QString, QVariant>> umi{
        {QStringLiteral("NAME"), QStringLiteral("海の日")}, {QStringLiteral("AYEAR"), 0},  {QStringLiteral("AMONTH"), 7},
        {QStringLiteral("ADAY"), 23},                        {QStringLiteral("AWEEK"), 3}, {QStringLiteral("YOBI"), 2},
        {QStringLiteral("TYPE"), 1},                         {QStringLiteral("STARTDAY"), QDate(2003, 1, 1)}};
    const int moved = days.UpdateRows(
        [&](const TParadoxTable& t, int r) {
            for (const auto& [field, value] : umi) {
                const QVariant v = t.Value(r, field);
                // NULL counts as a difference, so a half-filled row is not taken for the standard
                // one.
                if (IsNull(v) || v != value) return false;
            }
            return IsNull(t.Value(r, QStringLiteral("ENDDAY")));
        },
        QStringLiteral("ADAY"), 0);
    if (moved > 0) book.Write(days, QStringLiteral("DateMast.DB"));
}

void Level0(TBook& book)
{
    // The order matters: the first step names item 4, whose name SystemNames then takes off other
    // lines, and TaxHandling adds the ZEIATUKAI field that SystemNames fills.
    MonthlyAmounts(book);
    TaxHandling(book);
    ShopLists(book);
    SystemNames(book);
}

// ---- level 1 -> 2

void Level1(TBook& book)
{
    const QString memoFile = QStringLiteral("Memo.db");
    const TParadoxTable memo = book.Read(memoFile);
    // The type of MEMO tells whether the diary still has the text layout. The budget dates further
    // down depend on the same answer.
    const bool rebuild = memo.Fields().at(memo.FieldByName(QStringLiteral("MEMO"))).Type != TParadoxFieldType::Memo;
    if (rebuild) {
        // Leftovers of an earlier try have to go first, as the renames below fail when a target
        // exists.
        book.Drop(QStringLiteral("Memo2.db"));
        book.Drop(QStringLiteral("Memo_old.db"));
        // The 240 bytes are the part of the text kept in the record; longer text continues in the
        // memo file.
        TParadoxTable next(TParadoxFields{Long("DATANO"), {QStringLiteral("RECDATE"), TParadoxFieldType::Date, 0},
                                          {QStringLiteral("MEMO"), TParadoxFieldType::Memo, 240}});
        next.CopyRowsFrom(memo, {{QStringLiteral("DATANO"), QStringLiteral("DATANO")},
                                 {QStringLiteral("RECDATE"), QStringLiteral("RECDATE")},
                                 {QStringLiteral("MEMO"), QStringLiteral("MEMO")}});
        // The new table is complete on disk before the old one gives up its name, and the old one
        // stays in the folder as Memo_old. The name Memo has to be free before the second rename.
        book.Write(next, QStringLiteral("Memo2.db"));
        book.Rename(memoFile, QStringLiteral("Memo_old"));
        book.Rename(QStringLiteral("Memo2.db"), QStringLiteral("Memo"));
    }

    TParadoxTable himoku = book.Read(QStringLiteral("Himoku.db"));
    bool named = false;
    // The operator |= doesn't stop at the first success, so the three names are all set.
    for (const auto& [code, name] : QList<QPair<int, QString>>{
             {11, QStringLiteral("口座フリー入力用")}, {12, QStringLiteral("金券入力用")}, {13, QStringLiteral("レシート入力用")}})
        named |= SetWhere(himoku, QStringLiteral("CODE"), code, {{QStringLiteral("NAME"), name}});
    if (named) book.Write(himoku, QStringLiteral("Himoku.db"));

    // Budget dates are moved only together with the diary's rebuild. A book that came with the
    // memo layout keeps them, so they aren't shifted a second time.
    if (rebuild) {
        // Reads SIMESHIFT of the given row; a missing row or a NULL counts as no shift.
        const auto shift = [&](int code) {
            const int row = Locate(himoku, QStringLiteral("CODE"), code);
            return row < 0 ? 0 : himoku.Value(row, QStringLiteral("SIMESHIFT")).toInt();
        };
        const int income = shift(1), expense = shift(2);
        if (income != 0 || expense != 0) {
            TParadoxTable yosan = book.Read(QStringLiteral("Yosan.db"));
            const int bunrui = yosan.FieldByName(QStringLiteral("BUNRUI"));
            const int date = yosan.FieldByName(QStringLiteral("RECDATE"));
            for (int r = 0; r < yosan.RowCount(); ++r) {
                const QVariant kind = yosan.Value(r, bunrui);
                const QDate day = yosan.Value(r, date).toDate();
                if (IsNull(kind) || !day.isValid()) continue;
                // BUNRUI 1 uses the shift of row 1 and BUNRUI 2 that of row 2. With a shift of 1,
                // April 1 becomes March 1. addMonths keeps to the end of a shorter month: March 31
                // becomes the last day of February.
                if (kind.toInt() == 1) yosan.SetValue(r, date, day.addMonths(-income));
                else if (kind.toInt() == 2) yosan.SetValue(r, date, day.addMonths(-expense));
            }
            book.Write(yosan, QStringLiteral("Yosan.db"));
        }
    }

    // Read again from the file, so that the new field goes onto the table as it was last written.
    himoku = book.Read(QStringLiteral("Himoku.db"));
    if (!himoku.HasField(QStringLiteral("SIMEHOLIDAYSHIFT"))) {
        himoku.AddField(Short("SIMEHOLIDAYSHIFT"), 0);
        book.Write(himoku, QStringLiteral("Himoku.db"));
    }
}

// ---- level 2 -> 3

void Level2(TBook& book)
{
    TParadoxTable item = book.Read(QStringLiteral("HinmeiMast.db"));
    // Only an existing item 5 is given these values; when it is missing, none is added and the
    // file is not written.
    if (SetWhere(item, QStringLiteral("CODE"), 5,
                 {{QStringLiteral("NAME"), QStringLiteral("残高調整")},
                  {QStringLiteral("QUANTITY"), 1.0},
                  {QStringLiteral("GAKU"), Money0()},
                  {QStringLiteral("ZEIATUKAI"), 0}}))
        book.Write(item, QStringLiteral("HinmeiMast.db"));
}

// ---- level 3 -> 4

void Level3(TBook& book)
{
    TParadoxTable sime = book.Read(QStringLiteral("SimebiList.db"));
    // A closing day of 0 becomes 31, the number SystemNames also gives to row 99.
    if (sime.UpdateRows(Equals(QStringLiteral("SIMEBI"), 0), QStringLiteral("SIMEBI"), 31) > 0)
        book.Write(sime, QStringLiteral("SimebiList.db"));

    const QString listFile = QStringLiteral("DateList.db");
    const TParadoxTable list = book.Read(listFile);
    const int dataNo = list.FieldByName(QStringLiteral("DATANO"));
    // A DATANO that no longer counts by itself means the list was converted before.
    if (list.Fields().at(dataNo).Type != TParadoxFieldType::AutoInc) return;
    // A plain number in the place the field had.
    TParadoxFields fields = list.Fields();
    fields[dataNo] = Long("DATANO");
    TParadoxTable next(fields);
    QList<QPair<QString, QString>> mapping;
    // DATANO is left out of the copy because it is numbered anew below. Letter case is ignored, as
    // the field names come from the table file.
    for (const TParadoxField& f : fields)
        if (f.Name.compare(QLatin1String("DATANO"), Qt::CaseInsensitive) != 0) mapping.append({f.Name, f.Name});
    next.CopyRowsFrom(list, mapping);
    // Numbers follow the row order: three rows get 1, 2 and 3. The numbering table is then set to
    // 3, so that the next entry doesn't take a number already in use.
    for (int r = 0; r < next.RowCount(); ++r) next.SetValue(r, dataNo, r + 1);
    book.Write(next, listFile);
    book.Module().SetAutoIncNo(listFile, next.RowCount());
    book.Module().AutoIncTbl().Close();
}

// ---- level 4 -> 5

QList<QPair<QString, QVariant>> Holiday(const QString& name, int month, int day)
{
    // Month and day give the date, so week and weekday are 0. The empty ENDDAY matters when an
    // existing row is overwritten: it removes an end the row had.
    return {{QStringLiteral("NAME"), name},   {QStringLiteral("AYEAR"), 0}, {QStringLiteral("AMONTH"), month},
            {QStringLiteral("ADAY"), day},    {QStringLiteral("AWEEK"), 0}, {QStringLiteral("YOBI"), 0},
            {QStringLiteral("TYPE"), 1},      {QStringLiteral("STARTDAY"), QDate(2007, 1, 1)},
            {QStringLiteral("ENDDAY"), QVariant()}};
}

// The question belongs to the book and is asked once: the upgrade runs on
// a copy that the logout removes, so the level the copy reaches never gets
// back into the book's folder. The answer is kept in the old-book store
// under the book's folder, and every later login of that folder takes it.
bool HolidayAnswer(TBDEDatMod& dm)
{
    const QString section = QStringLiteral("HolidayQuestion");
    // An absolute, cleaned path makes different spellings of the same folder share one stored
    // answer.
    const QString folder = QDir::cleanPath(QFileInfo(dm.FCurrentDataBaseDir).absoluteFilePath());
    TMyRegistryIniFile& store = dm.Registry();
    // A stored refusal counts as an answer too, and the question isn't put again.
    if (store.ValueExists(section, folder)) return store.ReadBool(section, folder, false);
    const bool agreed = zk::confirmOkCancel(HolidayQuestionText(), zk::MsgType::Information);
    store.WriteBool(section, folder, agreed);
    return agreed;
}

void Level4(TBook& book)
{
    // A refusal skips the changes only. The step still returns normally, so UpdateOldData raises
    // the level.
    if (!HolidayAnswer(book.Module())) return;
    TBDEDatMod& dm = book.Module();
    const QString mastFile = QStringLiteral("DateMast.DB");
    TParadoxTable days = book.Read(mastFile);
    const auto onDay = [](int month, int day) {
        return [month, day](const TParadoxTable& t, int r) {
            const QVariant m = t.Value(r, QStringLiteral("AMONTH")), d = t.Value(r, QStringLiteral("ADAY"));
            return !IsNull(m) && !IsNull(d) && m.toInt() == month && d.toInt() == day;
        };
    };
    const auto setRow = [&](int row, const QList<QPair<QString, QVariant>>& values) {
        for (const auto& [field, value] : values) days.SetValue(row, field, value);
    };
    // An existing row for May 4 is reused and keeps its DATANO; only when there is none is a row
    // appended with a new number.
    int midori = -1;
    for (int r = 0; r < days.RowCount() && midori < 0; ++r)
        if (onDay(5, 4)(days, r)) midori = r;
    if (midori < 0) {
        midori = days.AppendRow();
        days.SetValue(midori, QStringLiteral("DATANO"), AddAutoIncNo(dm, mastFile, 1));
    }
    setRow(midori, Holiday(QStringLiteral("みどりの日"), 5, 4));
    // Must run before the April 29 row below is appended, otherwise the new holiday would match as
    // well and end in 2006.
    days.UpdateRows(onDay(4, 29), QStringLiteral("ENDDAY"), QDate(2006, 12, 31));
    const int showa = days.AppendRow();
    // The number is stored in the numbering table at once, while the holiday rows stay in memory
    // until Write.
    days.SetValue(showa, QStringLiteral("DATANO"), AddAutoIncNo(dm, mastFile, 1));
    setRow(showa, Holiday(QStringLiteral("昭和の日"), 4, 29));
    book.Write(days, mastFile);

    TParadoxTable list = book.Read(QStringLiteral("DateList.db"));
    const QDate from(2007, 1, 1);
    int renamed = 0;
    const int date = list.FieldByName(QStringLiteral("RECDATE"));
    for (int r = 0; r < list.RowCount(); ++r) {
        const QDate d = list.Value(r, date).toDate();
        // Only later days are renamed: April 29, 2007 gets the new name, April 29, 2006 keeps the
        // one it had.
        if (!d.isValid() || d <= from) continue;
        if (d.month() == 5 && d.day() == 4) list.SetValue(r, QStringLiteral("NAME"), QStringLiteral("みどりの日")), ++renamed;
        else if (d.month() == 4 && d.day() == 29) list.SetValue(r, QStringLiteral("NAME"), QStringLiteral("昭和の日")), ++renamed;
    }
    if (renamed > 0) book.Write(list, QStringLiteral("DateList.db"));
}

// ---- level 5 -> 6

void Level5(TBook& book)
{
    TParadoxTable himoku = book.Read(QStringLiteral("Himoku.db"));
    // There is no check for the field here: the stored level alone keeps it from being added
    // twice.
    himoku.AddField(Short("SIMEADDDAY"), 0);
    book.Write(himoku, QStringLiteral("Himoku.db"));
}

}  // namespace OldUpgrade

using namespace OldUpgrade;

QString HolidayQuestionText()
{
    return QStringLiteral("2007年より4月29日を昭和の日、5月4日を緑の日\rに修正してよろしいですか？");
}

// Raises the highest number of a table by n and returns the new one. From 10, n = 3 gives 13, and
// the caller owns 11 to 13; with n = 1 the result is the number to use.
int AddAutoIncNo(TBDEDatMod& dm, const QString& inTableName, int n)
{
    TBDETable& autoInc = dm.AutoIncTbl();
    // Rows are keyed by the bare file name in lower case, so "DateMast.DB" is looked up as
    // "datemast.db", with or without a folder in front.
    const QString name = QFileInfo(inTableName).fileName().toLower();
    try {
        autoInc.Open();
        int row = autoInc.Locate(QStringLiteral("NAME"), name);
        if (row < 0) {
            row = autoInc.Append();
            autoInc.SetValue(row, QStringLiteral("NAME"), name);
        }
        // A row appended just now has no MAXNO, which toInt() reads as 0, so a table without an
        // entry starts from n.
        const int maxNo = autoInc.Value(row, QStringLiteral("MAXNO")).toInt() + n;
        autoInc.SetValue(row, QStringLiteral("MAXNO"), maxNo);
        autoInc.Post();
        autoInc.Close();
        dm.FDataChanged = true;
        return maxNo;
    } catch (...) {
        // Drops the edit that was not posted and closes the table before the error goes on, so the
        // next caller doesn't find it half changed.
        autoInc.Cancel();
        autoInc.Close();
        throw;
    }
}

// Moves journal lines that use an entry named inName to a user entry, one with a code above 100,
// of the same name. It gathers the codes having that name, then the lines using them, finds or
// makes the user entry, and rewrites the lines. If the name has codes 4 and 105, lines with 4 get
// 105. Table and journal are read and written here, so copies a caller holds are out of date
// afterwards.
void MoveNameToUserCode(TBDEDatMod& dm, const QString& inTableName, const QString& inFieldName, const QString& inName)
{
    TBook book(dm);
    TParadoxTable table = book.Read(inTableName);
    TParadoxTable master = book.Read(QStringLiteral("Master.DB"));
    const int code = table.FieldByName(QStringLiteral("CODE")), name = table.FieldByName(QStringLiteral("NAME"));
    QSet<int> named;
    for (int r = 0; r < table.RowCount(); ++r)
        if (table.Value(r, name).toString() == inName && !IsNull(table.Value(r, code))) named.insert(table.Value(r, code).toInt());
    const int field = master.FieldByName(inFieldName);
    const int dataNo = master.FieldByName(QStringLiteral("DATANO")), style = master.FieldByName(QStringLiteral("STYLE"));
    const bool carried = inName == QStringLiteral("繰越残高"), automatic = inName == QStringLiteral("自動引落");
    QList<int> lines;
    for (int r = 0; r < master.RowCount(); ++r) {
        const QVariant v = master.Value(r, field);
        if (IsNull(v) || !named.contains(v.toInt())) continue;
        const QVariant no = master.Value(r, dataNo), st = master.Value(r, style);
        // Row zero of the journal is the system's own carried-over line and must keep its system
        // item.
        if (carried && !IsNull(no) && no.toInt() == 0) continue;
        // Lines of STYLE 6 keep the system item in the same way; only other lines with this name
        // are moved.
        if (automatic && !IsNull(st) && st.toInt() == 6) continue;
        lines.append(r);
    }
    // Without lines to move, no user entry is made either.
    if (lines.isEmpty()) return;

    int userCode = -1;
    // The first user entry with the name is reused, so a repeated run doesn't add another.
    for (int r = 0; r < table.RowCount() && userCode < 0; ++r)
        if (CodeAbove100()(table, r) && table.Value(r, name).toString() == inName) userCode = table.Value(r, code).toInt();
    if (userCode < 0) {
        userCode = dm.GetAutoIncNo(inTableName);
        dm.AutoIncTbl().Close();
        const int row = table.AppendRow();
        table.SetValue(row, code, userCode);
        table.SetValue(row, name, inName);
        // The function serves tables with different fields, so each is set only where it exists.
        // The values agree with those SystemNames fills into user rows that lack them.
        if (table.HasField(QStringLiteral("VISIBLE"))) table.SetValue(row, QStringLiteral("VISIBLE"), false);
        if (table.HasField(QStringLiteral("QUANTITY"))) table.SetValue(row, QStringLiteral("QUANTITY"), 1.0);
        if (table.HasField(QStringLiteral("GAKU"))) table.SetValue(row, QStringLiteral("GAKU"), Money0());
        if (table.HasField(QStringLiteral("ZEIATUKAI"))) table.SetValue(row, QStringLiteral("ZEIATUKAI"), 3);
        // Written before the journal, so that its lines don't refer to a code the table file
        // lacks.
        book.Write(table, inTableName);
    }
    bool moved = false;
    // Lines already on the user code are passed over, and if that is true of all of them the
    // journal is not rewritten.
    for (int r : lines)
        if (master.Value(r, field).toInt() != userCode) {
            master.SetValue(r, field, userCode);
            moved = true;
        }
    if (moved) book.Write(master, QStringLiteral("Master.DB"));
}

void UpdateOldData(TBDEDatMod& dm)
{
    using TStep = void (*)(TBook&);
    // The index is the level a step starts from: a book at level 3 begins with Level3 and ends
    // after Level5. The assertion makes the build fail when LastDataLevel is raised without a new
    // step.
    static const TStep steps[] = {Level0, Level1, Level2, Level3, Level4, Level5};
    static_assert(std::size(steps) == LastDataLevel);
    TMyMemIniFile& ini = dm.OpenIniFile();
    // A book without a stored level counts as level 0 and goes through all the steps.
    int level = ini.GetData(kLevelSection, kLevelIdent, 0);
    TBook book(dm);
    try {
        // A level below 0, or one already at LastDataLevel or above, runs nothing.
        for (; level >= 0 && level < LastDataLevel; ++level) {
            steps[level](book);
            // Stored only after the step has returned, so the settings never claim a level whose
            // step failed.
            ini.SetData(kLevelSection, kLevelIdent, level + 1);
        }
    } catch (const EPasswordCanceled&) {
        // A cancelled password prompt goes on under its own type, so that a caller can tell it
        // from a failed upgrade. The settings file is closed on this way out too.
        dm.CloseIniFile();
        throw;
    } catch (const zk::Exception& e) {
        // The variable level still names the step that failed, as it is raised only after success:
        // an error in Level3 is reported as 3 → 4.
        dm.CloseIniFile();
        // The book stays unread: converting it half upgraded would lose
        // what the missing steps give it.
        throw EOldDataLevel(QStringLiteral("データの形式を更新できませんでした（データレベル %1 → %2）。\r%3")
                                .arg(level)
                                .arg(level + 1)
                                .arg(e.message()));
    }
    dm.CloseIniFile();
}

void InstallOldDataUpgrader(TBDEDatMod& dm)
{
    // The module comes in as an argument at the time of the call, so the stored function captures
    // nothing.
    dm.OnUpdateOldData = [](TBDEDatMod& m) { UpdateOldData(m); };
}
