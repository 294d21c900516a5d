// Writes the data scripts that every new book starts from: the initial data
// (InsertSampleData.sql) and the calendar reset (ResetCalender.sql). The
// holiday rows come from the holiday rules themselves, the rest from the
// tables in SampleData.cpp. With --check the scripts in the folder are
// compared with what would be written, so a test notices when they drift.
//
//   zk_make_book_scripts [--check] [SQL-FOLDER]
#include "HolidayRules.h"
#include "SampleData.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <stdexcept>

namespace {

// These three literals already carry their SQL quotes, so they go into a statement as they are,
// without text() or date(). Being fixed, they also keep the output the same on every run, which
// the byte comparison of --check depends on.
const QString User = QStringLiteral("'SYSTEM'");
const QString Time2000 = QStringLiteral("'2000-01-01 00:00:00'");
const QString Time2014 = QStringLiteral("'2014-01-01 00:00:00'");

// Both calendars begin here. Each end date below must itself be a holiday that the rules produce,
// because calendarDays() refuses a list whose last day is another date.
const QDate CalendarStart(2001, 1, 1);
const QDate InsertCalendarEnd(2020, 11, 23);
const QDate ResetCalendarEnd(2019, 11, 23);

// Nothing below main() catches this, so the first failed check ends the run with exit code 2.
[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}

// The message is an ordinary argument and is built even when ok is true. Whatever it reads must
// therefore be valid in both cases, which is why insertSampleData() tests for an empty item list
// inside its message.
void require(bool ok, const QString& what)
{
    if (!ok) fail(what);
}

// Doubles each quote inside the value, so a'b becomes 'a''b'. An empty value gives a quoted empty
// string, not NULL.
QString text(QStringView s)
{
    QString out = s.toString();
    out.replace(u'\'', QStringLiteral("''"));
    return u'\'' + out + u'\'';
}

QString date(const QDate& d)
{
    // In a Qt date format two single quotes stand for one literal quote, so 1 January 2001 comes
    // out as '2001-01-01' with its SQL quotes. An invalid date becomes NULL without quotes.
    return d.isValid() ? d.toString(QStringLiteral("''yyyy-MM-dd''")) : QStringLiteral("NULL");
}

QString boolean(bool b)
{
    return b ? QStringLiteral("True") : QStringLiteral("False");
}

QString num(int n)
{
    return QString::number(n);
}

// ---------------------------------------------------------------------------
// Readings into the stored fuzzy-search form: katakana as hiragana, small
// kana as large ones, ぢ and づ as じ and ず, and the few two-letter sounds the
// search key spells its own way. Anything else is refused, so that a reading
// with a typing error does not slip into the data.

QString fuzzyReading(QStringView reading)
{
    // The pairs are applied in this order over the whole string. The bare ヴ must stay behind ヴァ to
    // ヴォ: if it came first, ヴァ would turn into ぶァ and end as ぶあ instead of ば. All of them must
    // also run before the small kana are enlarged, or うぃ would end as うい.
    static const std::pair<QStringView, QStringView> sounds[] = {
        {u"ヴァ", u"ば"}, {u"ヴィ", u"び"}, {u"ヴェ", u"べ"}, {u"ヴォ", u"ぼ"}, {u"ヴ", u"ぶ"},
        {u"うぁ", u"わ"}, {u"ウァ", u"わ"}, {u"うぃ", u"ヰ"}, {u"ウィ", u"ヰ"}, {u"うぇ", u"ヱ"},
        {u"ウェ", u"ヱ"}, {u"うぉ", u"を"}, {u"ウォ", u"を"}, {u"ふぃ", u"ひ"}, {u"フィ", u"ひ"},
    };
    QString s = reading.toString();
    for (const auto& [from, to] : sounds) s.replace(from.toString(), to.toString());

    static const QString small = QStringLiteral("ぁぃぅぇぉっゃゅょ");
    static const QString large = QStringLiteral("あいうえおつやゆよ");
    QString out;
    for (QChar c : s) {
        char16_t u = c.unicode();
        // These two are already in their stored form. They lie inside the katakana range below, so
        // without this early exit the shift would turn them into ゐ and ゑ.
        if (u == u'ヰ' || u == u'ヱ') {
            out += c;
            continue;
        }
        // One else-if chain, so that a ヰ or ヱ made here is not shifted back to hiragana by the
        // range test that follows.
        if (u == u'ゐ') u = u'ヰ';
        else if (u == u'ゑ') u = u'ヱ';
        else if (u >= 0x30A1 && u <= 0x30F3) u = char16_t(u - 0x60);  // katakana ァ..ン
        // The two strings pair up by position. This step needs hiragana, so it follows the shift:
        // キャ is first きゃ, then きや. The ぢ and づ steps come after the shift for the same reason, and
        // so catch ヂ and ヅ too.
        if (const qsizetype i = small.indexOf(QChar(u)); i >= 0) u = large[i].unicode();
        if (u == u'ぢ') u = u'じ';
        if (u == u'づ') u = u'ず';
        const bool kana = (u >= u'ぁ' && u <= u'ん') || u == u'ヰ' || u == u'ヱ';
        // Kanji, Latin letters, digits and spaces all end here. The character in the message is
        // the converted one, which may differ from the one typed.
        require(kana || u == u'ー' || u == u'・' || u == u'、',
                QStringLiteral("reading \"%1\": unexpected character %2").arg(reading).arg(QChar(u)));
        out += QChar(u);
    }
    return out;
}

// A name written in kana alone is its own reading.
QString readingOf(QStringView name, QStringView reading)
{
    // A name containing kanji must come with a reading, since without one the name itself goes
    // through fuzzyReading() and is refused there.
    return fuzzyReading(reading.isEmpty() ? name : reading);
}

// Lengths are counted in UTF-16 units, in which a kana is one. An empty string fails as well.
void requireLength(QStringView what, const QString& s, int max)
{
    require(!s.isEmpty() && s.size() <= max, QStringLiteral("%1 \"%2\": 1 to %3 characters").arg(what).arg(s).arg(max));
}

// ---------------------------------------------------------------------------
// Items and their pick lists

struct Item {
    // Given out from 101 upward in the order in which names first appear in the lists.
    int code;
    QString name;
    // The reading in the form fuzzyReading() returns.
    QString aimai;
    // The typical price, or 0 when the list gives none; insertSampleData() counts the non-zero
    // ones.
    int gaku;
};

// One row of a pick list. A koCode of 0 marks the row of the parent entry itself. Shop lists use
// the same shape, with the shop's code in oyaCode and koCode 0.
struct ListRow {
    int himokuCode;
    int oyaCode;
    int koCode;
};

// The rows refer to items by code. Their order matters, because itemLists() numbers them as they
// stand.
struct ItemData {
    QList<Item> items;
    QList<ListRow> rows;
};

// A line [n] opens a category, and each line after it is a parent entry, optionally followed by =
// and children separated by commas. An entry is name, name|reading or name|reading|price. If [5]
// and A=B,C open the list, A, B and C get codes 101 to 103 and the rows are {5,101,0}, {5,101,102}
// and {5,101,103}.
ItemData parseItemLists()
{
    ItemData data;
    QHash<QString, int> codeByName;
    int himoku = 0;
    int nextCode = 101;

    // Returns the code of an entry and creates the item at its first mention. Names are shared by
    // all categories, so a later mention yields the same code, but it must be the bare name: a
    // second reading or price is refused, as it could contradict the first.
    auto item = [&](QString entry) {
        const QStringList parts = entry.trimmed().split(u'|');
        const QString name = parts[0].trimmed();
        require(parts.size() <= 3 && !name.isEmpty(), QStringLiteral("item \"%1\"").arg(entry));
        if (const auto it = codeByName.constFind(name); it != codeByName.constEnd()) {
            require(parts.size() == 1, QStringLiteral("item \"%1\" is given twice").arg(name));
            return *it;
        }
        Item i;
        i.code = nextCode++;
        i.name = name;
        // An empty reading field counts as none, so name||120 sets a price and still takes the
        // reading from the name.
        i.aimai = readingOf(name, parts.size() > 1 ? QStringView(parts[1]).trimmed() : QStringView());
        i.gaku = parts.size() > 2 ? parts[2].toInt() : 0;
        requireLength(u"item", i.name, 40);
        requireLength(u"item reading", i.aimai, 80);
        codeByName.insert(name, i.code);
        data.items.append(i);
        return i.code;
    };

    static const QRegularExpression section(QStringLiteral("^\\[(\\d+)\\]$"));
    for (const QString& raw : QString::fromUtf8(SampleItemLists).split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty()) continue;
        if (const auto m = section.match(line); m.hasMatch()) {
            himoku = m.captured(1).toInt();
            continue;
        }
        // Category 0 means that no heading has been seen yet, so a heading [0] would be refused
        // here too.
        require(himoku > 0, QStringLiteral("item list line before its category: %1").arg(line));
        const qsizetype eq = line.indexOf(u'=');
        // The parent is looked up before its children, so a new parent gets a lower code than the
        // new children on its line.
        const int oya = item(eq < 0 ? line : line.left(eq));
        data.rows.append({himoku, oya, 0});
        if (eq >= 0) {
            for (const QString& child : line.mid(eq + 1).split(u',')) data.rows.append({himoku, oya, item(child)});
        }
    }
    return data;
}

// ---------------------------------------------------------------------------
// Statements

QString dateListRow(const QString& dataNo, const THoliDayDate& d)
{
    // dataNo is SQL text, so it can be a plain number or a generator call. All values go into one
    // arg() call, which replaces in a single pass, so a % sign inside a name is not taken for a
    // placeholder.
    return QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                          "UPDATETIME) VALUES (%1, %2, %3, %4, NULL, False, %5, %6);\n")
        .arg(dataNo, date(d.RecDate), text(d.Name), num(d.DateType), User, Time2000);
}

// Without the generator the rows are numbered 1, 2, 3 and so on in the script; with it, the
// database numbers them when the script runs.
QString calendarDays(const QDate& end, bool fromGenerator)
{
    const QList<THoliDayDate> days = MakeHoliDays(DefaultHoliDayRules(), CalendarStart, end);
    // A rule change that moves or drops the final holiday stops the run here instead of quietly
    // shortening the calendar.
    require(!days.isEmpty() && days.last().RecDate == end, QStringLiteral("the calendar does not end on its last holiday"));
    QString out;
    int no = 0;
    for (const THoliDayDate& d : days)
        out += dateListRow(fromGenerator ? QStringLiteral("GEN_ID(DATELIST, 1)") : num(++no), d);
    return out;
}

QString holidayRules()
{
    QString out;
    for (const THoliDayRule& r : DefaultHoliDayRules()) {
        // The row is filled in two halves, each counting its placeholders from %1. Fill each half
        // before joining them, or the first values would land in both.
        out += QStringLiteral("INSERT INTO DATEMST (DATANO, NAME, AYEAR, AMONTH, ADAY, AWEEK, YOBI, DATETYPE, STARTDAY, "
                              "ENDDAY, DELETED, UPDATEUSER, UPDATETIME) VALUES (%1, %2, %3, %4, %5, %6, %7, %8, %9, ")
                   .arg(num(r.DataNo), text(r.Name), num(r.AYear), num(r.AMonth), num(r.ADay), num(r.AWeek),
                        num(r.Yobi), num(r.DateType), date(r.StartDay)) +
               QStringLiteral("%1, False, %2, %3);\n").arg(date(r.EndDay), User, Time2000);
    }
    return out;
}

QString items(const ItemData& data)
{
    QString out;
    for (const Item& i : data.items) {
        // The codes are written out as numbers because the pick-list rows name the same ones in
        // OYACODE and KOCODE.
        out += QStringLiteral("INSERT INTO HINMEI (CODE, NAME, AIMAI, QUANTITY, GAKU, ZEIATUKAI, ZEIRITU, SYSTEM, DELETED, "
                              "UPDATEUSER, UPDATETIME) VALUES (%1, %2, %3, 1, %4, 3, NULL, False, False, %5, %6);\n")
                   .arg(num(i.code), text(i.name), text(i.aimai), num(i.gaku), User, Time2014);
    }
    return out;
}

// Serves HINMEILIST and SHOPLIST, which take the same columns. The table name goes in unquoted, so
// pass a fixed name only.
QString listRow(QStringView table, int dataNo, const ListRow& r)
{
    return QStringLiteral("INSERT INTO %1 (DATANO, HIMOKUCODE, OYACODE, KOCODE, VISIBLE, DELETED, UPDATEUSER, UPDATETIME) "
                          "VALUES (%2, %3, %4, %5, True, False, %6, %7);\n")
        .arg(table.toString(), num(dataNo), num(r.himokuCode), num(r.oyaCode), num(r.koCode), User, Time2014);
}

QString itemLists(const ItemData& data)
{
    QString out;
    int no = SampleItemListFirstNo;
    for (const ListRow& r : data.rows) {
        while (SampleItemListGaps.contains(no)) ++no;
        // Numbers listed as gaps are passed over just before a row is written: with gaps at 5 and
        // 6, the row after number 4 gets 7.
        out += listRow(u"HINMEILIST", no++, r);
    }
    // no is already one past the last number used. This catches a change to the first number or
    // the gaps that the row count alone would miss.
    require(no - 1 == 463, QStringLiteral("item pick lists end at %1, not 463").arg(no - 1));
    return out;
}

QString shops()
{
    QString out;
    for (const SampleName& s : SampleShops) {
        const QString aimai = readingOf(s.name, s.reading);
        requireLength(u"shop", s.name.toString(), 40);
        out += QStringLiteral("INSERT INTO SHOP (CODE, NAME, AIMAI, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                              "VALUES (%1, %2, %3, False, False, %4, %5);\n")
                   .arg(num(s.code), text(s.name), text(aimai), User, Time2014);
    }
    return out;
}

// Both counts are reset here and filled for the caller to check. count is also the row number,
// running on from 1 across all the lists.
QString shopLists(int& count, int& receiptCount)
{
    QString out;
    count = 0;
    receiptCount = 0;
    for (const SampleShopList& l : SampleShopLists) {
        for (int shop : l.shops) {
            // The range covers the 14 shops that insertSampleData() expects, so adding a shop
            // means changing both places.
            require(shop >= 101 && shop <= 114, QStringLiteral("shop list names shop %1").arg(shop));
            out += listRow(u"SHOPLIST", ++count, {l.himokuCode, shop, 0});
            if (l.himokuCode == 13) ++receiptCount;
        }
    }
    return out;
}

QString persons()
{
    QString out;
    for (const SampleName& p : SamplePersons) {
        requireLength(u"person", p.name.toString(), 20);
        out += QStringLiteral("INSERT INTO PERSON (CODE, NAME, AIMAI, VISIBLE, SYSTEM, DELETED, UPDATEUSER, UPDATETIME) "
                              "VALUES (%1, %2, %3, True, False, False, %4, %5);\n")
                   .arg(num(p.code), text(p.name), text(readingOf(p.name, p.reading)), User, Time2000);
    }
    return out;
}

QString taxRates()
{
    QString out;
    for (const SampleTaxRate& t : SampleTaxRates) {
        out += QStringLiteral("INSERT INTO ZEILIST (DATANO, HIMOKUCODE, STARTDATE, ZEIRITU, DELETED, UPDATEUSER, UPDATETIME) "
                              "VALUES (%1, %2, %3, %4, False, %5, %6);\n")
                   .arg(num(t.dataNo), num(t.himokuCode), date(t.startDate), num(t.rate), User, Time2000);
    }
    return out;
}

QString categories()
{
    // New categories are paid on no day; accounts at the month end, in the same month.
    const SamplePayment categoryPayment{-1, -1, hsNone, false, 100};
    const SamplePayment accountPayment{31, 0, hsNone, false, 100};
    QString out;
    for (const SampleCategory& c : SampleCategories) {
        const QString aimai = readingOf(c.name, c.reading);
        requireLength(u"category", c.name.toString(), 20);
        requireLength(u"category reading", aimai, 40);
        // A payment given with the category wins. Otherwise bunrui decides: 51 and above gets the
        // account default, 50 and below the category default.
        const SamplePayment p = c.payment ? *c.payment : c.bunrui >= 51 ? accountPayment : categoryPayment;
        const QDate start = c.start == SampleStart::Old ? SampleOldStart : SampleLaterStart;
        out += QStringLiteral("INSERT INTO HIMOKU (CODE, POS, NAME, AIMAI, MEMO, NODETYPE, BUNRUI, OYACODE, OTHERCODE, "
                              "STARTDATE, SYOKIZAN, SIMEBI, FURIKOMIBI, CYCLE, HOLIDAYSHIFT, AUTOPAY, AITECODE, SIMESHIFT, "
                              "SIMEADDDAY, SIMEHOLIDAYSHIFT, ZEIATUKAI, ZEIRITU, TOKUBETU, YOSANWARN, SYUSIHANDLE, "
                              "VISIBLE, SYSTEM, DELETED, IDENTKEY, UPDATEUSER, UPDATETIME) VALUES (") +
               QStringLiteral("%1, %2, %3, %4, '', 60, %5, %6, 0, %7, 0, 31, ")
                   .arg(num(c.code), num(c.pos), text(c.name), text(aimai), num(c.bunrui), num(c.oyaCode), date(start)) +
               QStringLiteral("%1, %2, %3, %4, %5, 0, 0, 0, %6, NULL, False, True, False, True, %7, False, 0, %8, %9);\n")
                   .arg(num(p.furikomibi), num(p.cycle), num(p.holidayShift), boolean(p.autoPay), num(p.aiteCode),
                        num(c.zeiatukai), boolean(c.system), User, Time2014);
    }
    return out;
}

// ---------------------------------------------------------------------------
// The two scripts

QString insertSampleData()
{
    const ItemData data = parseItemLists();
    // 382 codes counted from 101 end at 482. The totals here and below pin the data, so a
    // deliberate change to the sample tables needs new totals too.
    require(data.items.size() == 382 && data.items.last().code == 482,
            QStringLiteral("%1 items, the last %2; 382 items 101 to 482 expected")
                .arg(data.items.size())
                .arg(data.items.isEmpty() ? 0 : data.items.last().code));
    int priced = 0;
    for (const Item& i : data.items) priced += i.gaku != 0;
    require(priced == 5, QStringLiteral("%1 items with a typical price, 5 expected").arg(priced));
    int food = 0;
    for (const ListRow& r : data.rows) food += r.himokuCode == 101;
    require(data.rows.size() == 448 && food == 224,
            QStringLiteral("%1 item pick-list rows (%2 for food); 448 (224) expected").arg(data.rows.size()).arg(food));

    int shopListCount = 0, receiptCount = 0;
    // Called ahead of the portions list because the check below needs the counts it fills in.
    const QString shopListRows = shopLists(shopListCount, receiptCount);
    require(SampleShops.size() == 14 && shopListCount == 33 && receiptCount == 14,
            QStringLiteral("shops and shop lists: %1, %2 (%3 for receipts)")
                .arg(SampleShops.size())
                .arg(shopListCount)
                .arg(receiptCount));
    require(SamplePersons.size() == 11, QStringLiteral("11 persons expected"));
    require(SampleCategories.size() == 31, QStringLiteral("31 categories and accounts expected"));

    const QString days = calendarDays(InsertCalendarEnd, false);
    require(days.count(QStringLiteral("INSERT")) == 346, QStringLiteral("346 calendar days expected"));

    // This is the order in the script. Each portion gets its own COMMIT, so rows of earlier
    // portions are already stored if a later one fails.
    QStringList portions = {
        days, holidayRules(), items(data), itemLists(data), shops(), shopListRows, persons(), taxRates(), categories(),
    };
    QString out = QStringLiteral(
        "-- Initial data of a new book: the public holidays of 2001 to 2020 and the\n"
        "-- holiday rules, sample items with their pick lists, shops, persons, tax\n"
        "-- rates, categories and accounts. Written by zk_make_book_scripts (tools/);\n"
        "-- change the tables there and run it again rather than editing this file.\n");
    for (const QString& p : portions) out += u'\n' + p + QStringLiteral("COMMIT;\n");
    return out;
}

// Days before 2001 survive the DELETE, so the new rows take generator numbers; counting from 1
// could repeat numbers still in use. The rules table is emptied whole and can keep its fixed
// numbers. No COMMIT is written, which leaves the caller free to roll everything back.
QString resetCalender()
{
    const QString days = calendarDays(ResetCalendarEnd, true);
    require(days.count(QStringLiteral("INSERT")) == 328, QStringLiteral("328 calendar days expected"));
    return QStringLiteral(
               "-- The built-in calendar: the public holidays of 2001 to 2019 and the holiday\n"
               "-- rules. Runs in the caller's transaction, which then sets the generators.\n"
               "-- Written by zk_make_book_scripts (tools/).\n"
               "\n"
               "DELETE FROM DATELIST WHERE RECDATE >= '2001/01/01';\n") +
           days + QStringLiteral("\nDELETE FROM DATEMST;\n") + holidayRules();
}

// With check set nothing is written, and a missing or unreadable file counts as different. A
// difference returns false, while a failed write throws, so main() can tell the two apart. Files
// are opened without text mode, so line ends stay \n on every platform and the bytes compare
// equal.
bool writeOrCheck(const QString& path, const QString& content, bool check)
{
    const QByteArray bytes = content.toUtf8();
    QFile f(path);
    if (check) {
        if (f.open(QIODevice::ReadOnly) && f.readAll() == bytes) return true;
        std::fprintf(stderr, "%s is not what zk_make_book_scripts writes; run it again\n", qPrintable(path));
        return false;
    }
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        fail(QStringLiteral("cannot write %1").arg(path));
    return true;
}

}  // namespace

// Exit code 0 means written or matching, 1 that a script differs, 2 that a check or a write
// failed. Any argument other than --check is taken as the folder, and the last one wins.
int main(int argc, char** argv)
{
    bool check = false;
    QString folder = QStringLiteral(ZK_SQL_DIR);
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        if (a == QLatin1String("--check")) check = true;
        else folder = a;
    }
    try {
        const QDir dir(folder);
        // The content is built in full before the file is opened, so a failed data check leaves
        // the existing script untouched.
        bool ok = writeOrCheck(dir.filePath(QStringLiteral("InsertSampleData.sql")), insertSampleData(), check);
        // The call stands to the left of && so that the second script is checked, and reported,
        // even when the first one differs.
        ok = writeOrCheck(dir.filePath(QStringLiteral("ResetCalender.sql")), resetCalender(), check) && ok;
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "zk_make_book_scripts: %s\n", e.what());
        return 2;
    }
}
