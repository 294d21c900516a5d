/*
 * Reads an export file or delimited text into an import table and writes the good rows to the
 * journal in one transaction. For the own format ReadFile leads through ReadOwnExportFile and
 * ReadImportRows to CheckOwnLineSides; fillRow gathers a row's values and storeRow puts them in
 * the table. Code columns hold positions in the converters' lists, and SaveImport turns these into
 * codes after the converters have saved their entries. Sucsses marks the rows a save takes.
 * FZumiMode, set by ReadFile, steers both reading and saving, so a file must be read before it is
 * saved.
 */
#include "ImportCore.h"

#include "CommonState.h"
#include "DatMod.h"
#include "FieldDispInfo.h"
#include "ImportText.h"
#include "NewRecordDefaults.h"
#include "ProjectUtil.h"
#include "Prompt.h"
#include "Query.h"

#include <QFile>
#include <QSet>

using zk::ds::TClientDataSet;
using zk::ds::TField;
using zk::ds::TFieldType;

namespace zk::imexport {

namespace {

// Chooses how fillRow treats a column. Value and Amount are parsed by the column's type; the
// others pass the text to the converter of that name and keep the list position it returns, not a
// code.
enum class Fill { Value, Amount, Himoku, Zei, Hinmei, Shop, Person, Receipt };

struct ImportColumn {
    const char* name;
    TFieldType type;
    // Counts from 0 in the fields of a split line. It is used in own-format mode only; for
    // delimited text the position comes from FOptions.Column instead.
    int ownIndex;  // position in the own format, -1: not read
    Fill fill;
    // Read as 16 bits from the own format. Another program's line numbers
    // may be larger: the conversion makes those 0.
    bool ownSmallint = false;
};

// The import table's fields in table order.
const std::vector<ImportColumn>& columns()
{
    using T = TFieldType;
    // Own-format positions 24 and 37 appear in no entry, so whatever stands there is ignored:
    // DELETED and H_DELETED carry -1. A new column also needs its name in fillOrder, or no fill
    // step is made for it.
    static const std::vector<ImportColumn> c{
        {"ImportNo", T::ftInteger, -1, Fill::Value},
        {"DATANO", T::ftInteger, 0, Fill::Value},
        {"RECEIPTNO", T::ftInteger, 14, Fill::Receipt},
        {"RECDATE", T::ftDate, 1, Fill::Value},
        {"GYONO", T::ftInteger, 2, Fill::Value, true},
        {"HimokuCode", T::ftInteger, -1, Fill::Himoku},
        {"KARICODE", T::ftSmallint, 3, Fill::Himoku},
        {"KASICODE", T::ftSmallint, 4, Fill::Himoku},
        {"KINGAKU", T::ftCurrency, 5, Fill::Amount},
        {"KasiGaku", T::ftCurrency, -1, Fill::Amount},
        {"KariGaku", T::ftCurrency, -1, Fill::Amount},
        {"QUANTITY", T::ftCurrency, 6, Fill::Value},
        {"ZEIATUKAI", T::ftSmallint, 7, Fill::Zei},
        {"KariZeiatu", T::ftSmallint, -1, Fill::Zei},
        {"KasiZeiatu", T::ftSmallint, -1, Fill::Zei},
        {"ZEIRITU", T::ftCurrency, 8, Fill::Value},
        {"HINMEICODE", T::ftInteger, 9, Fill::Hinmei},
        {"SHOPCODE", T::ftInteger, 10, Fill::Shop},
        {"PERSONCODE", T::ftInteger, 11, Fill::Person},
        {"BIKOU", T::ftString, 12, Fill::Value},
        {"RESERVED", T::ftBoolean, 13, Fill::Value},
        {"RECKIND", T::ftSmallint, 15, Fill::Value},
        {"STYLE", T::ftSmallint, 16, Fill::Value},
        {"ORIGIN", T::ftSmallint, 17, Fill::Value},
        {"CREDITGETUDO", T::ftDate, 18, Fill::Value},
        {"PAYGETUDO", T::ftDate, 19, Fill::Value},
        {"PAYDATANO", T::ftInteger, 20, Fill::Value},
        {"PAYKIND", T::ftSmallint, 21, Fill::Value},
        {"RESERVEGETUDO", T::ftDate, 22, Fill::Value},
        {"FIXED", T::ftBoolean, 23, Fill::Value},
        {"DELETED", T::ftBoolean, -1, Fill::Value},
        {"IDENTKEY", T::ftInteger, 25, Fill::Value},
        {"UPDATEUSER", T::ftString, 26, Fill::Value},
        {"UPDATETIME", T::ftDateTime, 27, Fill::Value},
        {"H_DATANO", T::ftInteger, 28, Fill::Receipt},
        {"H_RECDATE", T::ftDate, 29, Fill::Value},
        {"H_HIMOKUCODE", T::ftSmallint, 30, Fill::Himoku},
        {"H_SHOPCODE", T::ftInteger, 31, Fill::Shop},
        {"H_BIKOU", T::ftString, 32, Fill::Value},
        {"H_STYLE", T::ftSmallint, 33, Fill::Value},
        {"H_ORIGIN", T::ftSmallint, 34, Fill::Value},
        {"H_GETUDO", T::ftDate, 35, Fill::Value},
        {"H_RECKIND", T::ftSmallint, 36, Fill::Value},
        {"H_DELETED", T::ftBoolean, -1, Fill::Value},
        {"H_IDENTKEY", T::ftInteger, 38, Fill::Value},
        {"H_UPDATEUSER", T::ftString, 39, Fill::Value},
        {"H_UPDATETIME", T::ftDateTime, 40, Fill::Value},
        {"Sucsses", T::ftBoolean, -1, Fill::Value},
    };
    return c;
}

// The order in which a row is filled (converters may ask in this order).
const QStringList& fillOrder()
{
    // ImportNo, DELETED, H_DELETED and Sucsses are left out because no file value goes into them.
    // The order also settles what a bad row shows: values before the failing one are kept, later
    // ones are not.
    static const QStringList o = QStringLiteral(
        "DATANO GYONO RECDATE HimokuCode KARICODE KASICODE KINGAKU KariGaku KasiGaku QUANTITY ZEIATUKAI "
        "KariZeiatu KasiZeiatu ZEIRITU HINMEICODE SHOPCODE PERSONCODE BIKOU RESERVED RECEIPTNO RECKIND STYLE "
        "ORIGIN CREDITGETUDO PAYGETUDO PAYDATANO PAYKIND RESERVEGETUDO FIXED IDENTKEY UPDATEUSER UPDATETIME "
        "H_DATANO H_RECDATE H_HIMOKUCODE H_SHOPCODE H_BIKOU H_STYLE H_ORIGIN H_GETUDO H_RECKIND H_IDENTKEY "
        "H_UPDATEUSER H_UPDATETIME")
                                  .split(u' ');
    return o;
}

// Throws for a name that is not in columns(), so a misspelt entry in fillOrder ends the read
// instead of being skipped. The linear search is cheap enough because bindFillSteps runs it once
// per read and not per row.
int columnIndex(const QString& name)
{
    const std::vector<ImportColumn>& c = columns();
    for (size_t i = 0; i < c.size(); ++i)
        if (name == QLatin1String(c[i].name)) return int(i);
    throw zk::Exception(name);
}

// A value that cannot be read.
class EBadValue : public zk::Exception {
public:
    using zk::Exception::Exception;
};

QString msg(const char* text) { return QString::fromUtf8(text); }

// Text from another program holds no control characters but tabs and the
// line breaks of quoted values; a record that does is no text row and must
// not be read as one with fields cut short.
bool hasControlCharacter(const QString& record)
{
    for (QChar c : record)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\r' && c != u'\n') return true;
    return false;
}

// A row that cannot be read shows what a new journal line holds, with the
// values read before the failure over it.
void setFailedRowDefaults(TImportTable& t)
{
    // Only the values are written here, and Sucsses is left alone, so the row keeps the false it
    // was given when it was appended.
    auto set = [&t](const char* name, const QVariant& value) { t.FieldByName(QLatin1String(name)).SetValue(value); };
    const QVariant null;
    for (const char* name : {"RECDATE", "KINGAKU", "QUANTITY", "KARICODE", "KASICODE", "ZEIRITU", "CREDITGETUDO", "BIKOU",
                             "PAYGETUDO", "PAYDATANO", "RESERVEGETUDO"})
        set(name, null);
    // For the code columns among these, 0 is a position in the converter's list and not a code of
    // the book.
    for (const char* name : {"GYONO", "HINMEICODE", "SHOPCODE", "PERSONCODE", "RECEIPTNO"}) set(name, 0);
    set("ZEIATUKAI", int(zaNon));
    set("RECKIND", 1);
    set("STYLE", int(dsNormal));
    set("ORIGIN", int(ogKouza));
    set("RESERVED", false);
    set("PAYKIND", int(pkNon));
    set("FIXED", false);
    set("DELETED", false);
    set("IDENTKEY", MakeIdentKey());
    set("UPDATEUSER", QStringLiteral("Dummy"));
    set("UPDATETIME", QDateTime::currentDateTime());
}

}  // namespace

TImportCore::TImportCore(TDatMod& dm, IImportDialogs* dialogs)
    : m_dm(dm),
      FDialogs(dialogs),
      FMasterMod(std::make_unique<TMasterMod>(dm)),
      FHimokuConvertList(nullptr, dialogs),
      FHinmeiConvertList(ctHinmei),
      FShopConvertList(ctShop),
      FPersonConvertList(ctPerson),
      FReceiptConvertList(ctReceipt),
      FZeiConvertList(dialogs)
{
    // The master tables are refreshed before the converters are pointed at them.
    FMasterMod->RefreshMaster();
    FHimokuConvertList.SetMasterTbl(&FMasterMod->HimokuTbl);
    FHinmeiConvertList.SetMasterTbl(&FMasterMod->HinmeiTbl);
    FShopConvertList.SetMasterTbl(&FMasterMod->ShopTbl);
    FPersonConvertList.SetMasterTbl(&FMasterMod->PersonTbl);
    // The sundry account sits at position 1.
    FHimokuConvertList.AddList(QStringLiteral("諸口"), QStringLiteral("諸口"), 0, kkNon, ssKouza, 99);
    // Both tables get the same fields in the same order, so lookups by name work on either of
    // them, as SaveImport needs for the table that saveSource picks.
    defineImportFields(ImportClt);
    defineImportFields(InterClt);
}

TImportCore::~TImportCore() = default;

void TImportCore::defineImportFields(TImportTable& t)
{
    for (const ImportColumn& c : columns()) t.AddField(QLatin1String(c.name), c.type);
}

// Returns true only when an own-format file was read through. False is also the normal result for
// delimited text: FReadText is then filled and the rows are still to be read by ReadImportRows.
bool TImportCore::ReadFile()
{
    FHimokuConvertList.SetAutoMode(FAutoMode);
    // The ending is compared with case, so "a.zxp" is read as the own format while "a.ZXP" is
    // taken as delimited text.
    FZumiMode = FImportFileName.endsWith(QStringLiteral(".zxp"), Qt::CaseSensitive);
    FFatelError = false;
    QFile f(FImportFileName);
    QByteArray bytes;
    // A file that does not open leaves the bytes empty and goes on to the same test as a file
    // without content.
    if (f.open(QIODevice::ReadOnly)) bytes = f.readAll();
    FReadText = DecodeImportBytes(bytes);
    if (FReadText.isEmpty()) {
        zk::showError(msg("空のファイルです。"));
        return false;
    }
    // The list is emptied and refilled on each read, so that a second read does not add the four
    // captions again. Each caption goes in with its index, 0 to 3, as its code. The mode is set
    // first, before any entry is added.
    FZeiConvertList.SetZumiMode(FZumiMode);
    FZeiConvertList.ClearPearArray();
    FZeiConvertList.SetLastIndex(-1);
    for (int i = 0; i < 4; ++i) FZeiConvertList.AddList(ZeiCaptions()[i], ZeiCaptions()[i], i);
    if (!FZumiMode) return false;  // delimited text goes through the field mapping
    return ReadOwnExportFile();
}

// A return of true means the file was read to its end, not that the rows are good: bad rows stay
// in the table with Sucsses false and set FFatelError. After a cancel the rows read so far remain
// in ImportClt.
bool TImportCore::ReadOwnExportFile()
{
    // Stops at either line-break character, so the header compares equal whether lines end in CR,
    // LF or both. A file of one line without a break is compared whole.
    const int firstBreak = int(FReadText.indexOf(QRegularExpression(QStringLiteral("[\r\n]"))));
    const QString first = firstBreak < 0 ? FReadText : FReadText.left(firstBreak);
    // The whole line must match exactly. The columns are found by fixed position, so a file with
    // another header could put values into the wrong fields.
    if (first != ZumiExportHeader) {
        zk::showMessage(msg("エクスポートファイルのバージョンが違います。"), zk::MsgType::Information);
        return false;
    }
    try {
        ReadImportRows();
    } catch (const ECanceledError& e) {
        zk::showMessage(e.message(), zk::MsgType::Information);
        return false;
    }
    // Runs after the last row is in, as it walks the finished table and looks up the converter
    // positions stored there.
    CheckOwnLineSides();
    return true;
}

void TImportCore::addMessage(int importNo, const QString& text, bool fails)
{
    // The text is filled in last because it can hold raw file content: a "%1" inside it would be
    // replaced by a later arg call.
    FImportErrorInfo.append({QStringLiteral("%1行目　%2").arg(importNo).arg(text), importNo});
    // The flag is only ever raised here; ReadFile lowers it again. Messages that merely report a
    // correction pass false and leave it as it is.
    if (fails) FFatelError = true;
}

// Fills ImportClt with one row per record, good or bad, so the user can see the refused ones too.
// A bad row does not stop the read; only a cancel does, by ECanceledError, which the caller must
// catch.
void TImportCore::ReadImportRows()
{
    FImportErrorInfo.clear();
    ImportClt.Reset();
    const QChar quote = FZumiMode ? QChar(u'"') : FOptions.quote;
    const QChar delimiter = FZumiMode ? QChar(u',') : FOptions.delimiter;
    const int needFields = FZumiMode ? ZumiFieldCount : FOptions.needFieldCount;
    const size_t firstRecord = FZumiMode || FOptions.fieldNameLine ? 1 : 0;
    FDateFormat = FZumiMode ? QStringLiteral("yyyy/mm/dd") : FOptions.dateFormat;
    const std::vector<TImportRecord> records = SplitImportRecords(FReadText, delimiter, quote);
    if (FProgress) FProgress->Start(msg("データ読み込み中"), int(records.size()));
    TImportField& importNo = ImportClt.FieldByName(QStringLiteral("ImportNo"));
    TImportField& sucsses = ImportClt.FieldByName(QStringLiteral("Sucsses"));
    TImportField& deleted = ImportClt.FieldByName(QStringLiteral("DELETED"));
    // Must follow the setting of FDateFormat and come before the first row: it clears the date
    // caches, which hold results parsed with the earlier format.
    bindFillSteps();
    for (size_t r = firstRecord; r < records.size(); ++r) {  // the version or field-name line is skipped
        if (FProgress) {
            FProgress->SetPosNo(int(r));
            // Checked before Append, so a cancel from the progress display leaves no half-filled
            // row to remove.
            if (FProgress->Canceled()) throw ECanceledError();
        }
        const TImportRecord& rec = records[r];
        // Only an empty record at the very end is dropped. An empty one in the middle is handled
        // as a row and has to pass the field count like the others.
        if (rec.text.isEmpty() && r + 1 == records.size()) break;  // the last line's end
        QStringList fields;
        if (quote.isNull()) {
            // Without a quote character every field is quoted first, so
            // that blanks inside a field stay in it.
            QString quoted = rec.text;
            // Quotes already in the text are doubled before the new ones are put in; the other way
            // round the new ones would be doubled as well. With a comma as delimiter, a,b "c"
            // becomes a","b ""c"" here, and the outer quotes added below make it "a","b ""c""".
            quoted.replace(u'"', QStringLiteral("\"\""));
            quoted.replace(delimiter, QStringLiteral("\"%1\"").arg(delimiter));
            fields = SplitImportLine(u'"' + quoted + u'"', delimiter, u'"');
        } else {
            fields = SplitImportLine(rec.text, delimiter, quote);
        }
        ImportClt.Append();
        // The record's own line number is stored instead of the loop index, since a quoted value
        // may contain line breaks and spread one record over several lines.
        importNo.SetValue(rec.line);
        sucsses.SetValue(false);
        // The control-character test is left out for the own format, where only a malformed record
        // is refused at this point.
        if (rec.malformed || (!FZumiMode && hasControlCharacter(rec.text))) {
            setFailedRowDefaults(ImportClt);
            addMessage(rec.line, msg("エラー！！ 不正なデータ：") + rec.text, true);
        } else if (fields.size() != needFields) {
            setFailedRowDefaults(ImportClt);
            addMessage(rec.line, msg("エラー！！ 項目数が違います。"), true);
        } else {
            // A good row overwrites every new-row default but DELETED, so the
            // defaults are written only under a row that fails, followed by
            // the values read before the failure, as the row would hold had
            // they been written first.
            bool ok = false;
            // A converter may ask the user, and the user may cancel there. The row just appended
            // has no values yet, so it is dropped before the cancel goes on to the caller.
            try {
                ok = fillRow(fields);
            } catch (const ECanceledError&) {
                ImportClt.DropLast();
                throw;
            }
            if (ok) {
                // Setting a field can fail even though the text was parsed. Such a row is then
                // treated like one that fillRow refused.
                try {
                    deleted.SetValue(false);
                    storeRow();
                } catch (const zk::Exception&) {
                    ok = false;
                }
            }
            if (ok) {
                sucsses.SetValue(true);
            } else {
                // Defaults first, then the values gathered before the failure. If KINGAKU is the
                // bad value, the row shows the six values ahead of it in the fill order, DATANO to
                // KASICODE, and defaults or nothing from KINGAKU on.
                setFailedRowDefaults(ImportClt);
                try {
                    storeRow();
                } catch (const zk::Exception&) {
                    // stops where the row failed
                }
                addMessage(rec.line, msg("エラー！！ 不正なデータ：") + rec.text, true);
            }
        }
    }
}

// Turns one field's text into a value of the column's type, or throws EBadValue, which fillRow
// reports as a bad row. Empty text is no error: it gives a null value for any type.
QVariant TImportCore::readValue(const QString& text, TFieldType type)
{
    if (text.isEmpty()) return {};
    bool ok = true;
    switch (type) {
    case TFieldType::ftBoolean: {
        const std::optional<bool> b = ParseImportBool(text);
        if (!b) throw EBadValue(text);
        return *b;
    }
    case TFieldType::ftInteger:
    case TFieldType::ftSmallint: {
        const int v = text.trimmed().toInt(&ok);
        // The range is checked by hand because toInt accepts the full 32 bits: 32767 passes as a
        // ftSmallint and 32768 is refused.
        if (!ok || (type == TFieldType::ftSmallint && (v < -32768 || v > 32767))) throw EBadValue(text);
        return v;
    }
    case TFieldType::ftCurrency: {
        // Own-format amounts are parsed without thousands separator or currency text, so the
        // options chosen for delimited files cannot change how they are read.
        const std::optional<zk::Currency> c = FZumiMode ? ParseImportAmount(text, QChar(), QString())
                                                        : ParseImportAmount(text, FOptions.thousandSep, FOptions.currencyStr);
        if (!c) throw EBadValue(text);
        return QVariant::fromValue(*c);
    }
    case TFieldType::ftDate: {
        // Dates repeat from row to row, so each distinct text is parsed once and looked up
        // afterwards. Unreadable texts are cached as invalid dates and throw again at each use.
        auto it = m_dates.constFind(text);
        if (it == m_dates.constEnd()) it = m_dates.insert(text, ParseImportDate(text, FDateFormat));
        if (!it->isValid()) throw EBadValue(text);
        return *it;
    }
    case TFieldType::ftDateTime: {
        auto it = m_dateTimes.constFind(text);
        if (it == m_dateTimes.constEnd()) it = m_dateTimes.insert(text, ParseImportDateTime(text, FDateFormat));
        if (!it->isValid()) throw EBadValue(text);
        return *it;
    }
    default: return text;
    }
}

// Resolves names to fields and source positions once, so that the row loop needs no lookup by
// name. The steps follow fillOrder, and the column number in each leads back to its entry in
// columns().
void TImportCore::bindFillSteps()
{
    m_fillSteps.clear();
    for (const QString& name : fillOrder()) {
        const int column = columnIndex(name);
        const ImportColumn& c = columns()[size_t(column)];
        const int source = FZumiMode ? c.ownIndex : FOptions.Column(name);
        m_fillSteps.push_back({column, &ImportClt.FieldByName(name), source});
    }
    m_dates.clear();
    m_dateTimes.clear();
}

// Parses a row into m_rowValues without touching the table. Each step adds exactly one entry, so
// entry i belongs to m_fillSteps[i]; after a failure the list is simply shorter. False means a bad
// value, while a cancel passes through as an exception.
bool TImportCore::fillRow(const QStringList& fields)
{
    m_rowValues.clear();
    auto position = [&](TCodeConvert& conv, int idx) {
        // A code column without a source gets a null value, which storeRow does write. That
        // differs from the empty entry used for plain values below, which leaves the field
        // untouched.
        m_rowValues.emplace_back(idx < 0 || idx >= fields.size() ? QVariant() : QVariant(conv.GetIndex(fields[idx])));
    };
    try {
        for (const TFillStep& step : m_fillSteps) {
            const ImportColumn& c = columns()[size_t(step.column)];
            const int idx = step.source;
            switch (c.fill) {
            case Fill::Himoku: position(FHimokuConvertList, idx); break;
            case Fill::Zei: position(FZeiConvertList, idx); break;
            case Fill::Hinmei: position(FHinmeiConvertList, idx); break;
            case Fill::Shop: position(FShopConvertList, idx); break;
            case Fill::Person: position(FPersonConvertList, idx); break;
            case Fill::Receipt: position(FReceiptConvertList, idx); break;
            case Fill::Amount:
            case Fill::Value:
                if (idx < 0 || idx >= fields.size()) {
                    m_rowValues.emplace_back();  // keeps its default
                    break;
                }
                // The narrower type applies to the own format only. A GYONO of 40000 makes an
                // own-format row fail but is read as an integer from delimited text.
                m_rowValues.emplace_back(
                    readValue(fields[idx], FZumiMode && c.ownSmallint ? TFieldType::ftSmallint : c.type));
                break;
            }
        }
    } catch (const ECanceledError&) {
        // Caught ahead of the general handler, so that a cancel is never taken for a bad value.
        throw;
    } catch (const zk::Exception&) {
        return false;
    }
    return true;
}

void TImportCore::storeRow()
{
    // Runs over the gathered values and not over the steps, because after a failed fillRow there
    // are fewer values than steps.
    for (size_t i = 0; i < m_rowValues.size(); ++i)
        if (m_rowValues[i]) m_fillSteps[i].field->SetValue(*m_rowValues[i]);
}

// Puts the two sides of each good row in the accepted order: KARICODE may not be ssIri and
// KASICODE may not be ssDeru. Rows that already failed are passed over, since their positions may
// be missing.
void TImportCore::CheckOwnLineSides()
{
    TImportField& kari = ImportClt.FieldByName(QStringLiteral("KARICODE"));
    TImportField& kasi = ImportClt.FieldByName(QStringLiteral("KASICODE"));
    TImportField& gaku = ImportClt.FieldByName(QStringLiteral("KINGAKU"));
    TImportField& sucsses = ImportClt.FieldByName(QStringLiteral("Sucsses"));
    TImportField& importNo = ImportClt.FieldByName(QStringLiteral("ImportNo"));
    for (ImportClt.First(); !ImportClt.Eof(); ImportClt.Next()) {
        if (!sucsses.AsBoolean()) continue;
        const TSyuSiIdo d = FHimokuConvertList.GetSyuSiIdo(kari.AsInteger());
        const TSyuSiIdo c = FHimokuConvertList.GetSyuSiIdo(kasi.AsInteger());
        if (d != ssIri && c != ssDeru) continue;
        // With the same kind on both sides an exchange would not help, as the wrong side would
        // only move across. The row is refused instead, and a save will skip it.
        if ((d == ssIri && c == ssIri) || (d == ssDeru && c == ssDeru)) {
            sucsses.SetValue(false);
            addMessage(importNo.AsInteger(), msg("エラー！！ 支出費目からの出金、もしくは、収入費目への出金はできません。"),
                       true);
        } else {
            // Exchanging the sides and negating the amount keeps the meaning of the entry. With
            // ssIri in KARICODE and 500 in KINGAKU, the row ends with ssIri in KASICODE and -500.
            // A null amount stays null.
            const QVariant k = kari.Value();
            kari.SetValue(kasi.Value());
            kasi.SetValue(k);
            if (!gaku.IsNull()) gaku.SetValue(QVariant::fromValue(zk::Currency() - gaku.AsCurrency()));
            addMessage(importNo.AsInteger(), msg("貸借を入れ替え、金額の±を反転しました。"), false);
        }
    }
}

int TImportCore::FailedCount() { return FailedCount(ImportClt); }

// Walks the table with its own cursor and leaves it at the end, so a caller must position the
// table again before reading a row.
int TImportCore::FailedCount(TImportTable& t)
{
    int failed = 0;
    TImportField& sucsses = t.FieldByName(QStringLiteral("Sucsses"));
    for (t.First(); !t.Eof(); t.Next())
        if (!sucsses.AsBoolean()) ++failed;
    return failed;
}

// The fields a save reads and the voucher fields it writes, bound once per save.
struct TImportCore::TWriteFields {
    // Holds references to fields of both tables, so it must not outlive them. The in fields give
    // the values of the row the source cursor stands on, which is why one binding serves the whole
    // loop.
    TWriteFields(TImportTable& src, TClientDataSet& h)
        : inGyono(f(src, "GYONO")), inRecdate(f(src, "RECDATE")), inKari(f(src, "KARICODE")),
          inKasi(f(src, "KASICODE")), inKingaku(f(src, "KINGAKU")), inQuantity(f(src, "QUANTITY")),
          inZei(f(src, "ZEIATUKAI")), inZeiritu(f(src, "ZEIRITU")), inHinmei(f(src, "HINMEICODE")),
          inShop(f(src, "SHOPCODE")), inPerson(f(src, "PERSONCODE")), inBikou(f(src, "BIKOU")),
          inReserved(f(src, "RESERVED")), inReceipt(f(src, "RECEIPTNO")), inReckind(f(src, "RECKIND")),
          inStyle(f(src, "STYLE")), inOrigin(f(src, "ORIGIN")), inHRecdate(f(src, "H_RECDATE")),
          inHStyle(f(src, "H_STYLE")), inHShop(f(src, "H_SHOPCODE")), inHHimoku(f(src, "H_HIMOKUCODE")),
          inHBikou(f(src, "H_BIKOU")), inHOrigin(f(src, "H_ORIGIN")), inHGetudo(f(src, "H_GETUDO")),
          inHReckind(f(src, "H_RECKIND")),
          hDatano(f(h, "DATANO")), hRecdate(f(h, "RECDATE")), hShop(f(h, "SHOPCODE")), hHimoku(f(h, "HIMOKUCODE")),
          hBikou(f(h, "BIKOU")), hStyle(f(h, "STYLE")), hOrigin(f(h, "ORIGIN")), hGetudo(f(h, "GETUDO")),
          hReckind(f(h, "RECKIND"))
    {
    }
    static TImportField& f(TImportTable& d, const char* n) { return d.FieldByName(QLatin1String(n)); }
    static TField& f(TClientDataSet& d, const char* n) { return d.FieldByName(QLatin1String(n)); }
    TImportField &inGyono, &inRecdate, &inKari, &inKasi, &inKingaku, &inQuantity, &inZei, &inZeiritu, &inHinmei, &inShop,
        &inPerson, &inBikou, &inReserved, &inReceipt, &inReckind, &inStyle, &inOrigin, &inHRecdate, &inHStyle,
        &inHShop, &inHHimoku, &inHBikou, &inHOrigin, &inHGetudo, &inHReckind;
    TField &hDatano, &hRecdate, &hShop, &hHimoku, &hBikou, &hStyle, &hOrigin, &hGetudo, &hReckind;
};

namespace {

// A journal line as the import writes it: the columns the import gives and
// a new line's defaults; the number comes from the table's generator and
// the card and schedule columns stay NULL (none of them has a default).
enum TLineColumn {
    // The value of each name is used as the parameter index, so the order must match the column
    // list of kLineInsert. For example lcStyle is 15 and STYLE is the sixteenth column there. A
    // new column has to be added at the same place in both.
    lcRecdate, lcGyono, lcKari, lcKasi, lcKingaku, lcQuantity, lcZei, lcZeiritu, lcHinmei, lcShop, lcPerson, lcBikou,
    lcReserved, lcReceipt, lcReckind, lcStyle, lcOrigin, lcPayKind, lcFixed, lcDeleted, lcIdentKey, lcUpdateUser,
    lcUpdateTime
};
const char* const kLineInsert =
    "INSERT INTO SIWAKE (RECDATE, GYONO, KARICODE, KASICODE, KINGAKU, QUANTITY, ZEIATUKAI, ZEIRITU, HINMEICODE, "
    "SHOPCODE, PERSONCODE, BIKOU, RESERVED, RECEIPTNO, RECKIND, STYLE, ORIGIN, PAYKIND, FIXED, DELETED, IDENTKEY, "
    "UPDATEUSER, UPDATETIME) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";

}  // namespace

// Writes the good rows in one transaction, so either all of them reach the book or none does.
// Returns false when there is nothing ready to save, when the user declines or cancels, and on an
// error; a save that finds no good row still returns true.
bool TImportCore::SaveImport()
{
    TImportTable& src = saveSource();
    if (!src.Active() || (!FZumiMode && !FConverted)) return false;  // delimited rows are saved as lines
    const int failed = FailedCount(src);
    if (failed > 0 &&
        !zk::confirmOkCancel(QStringLiteral("%1").arg(failed) + msg("行　読み飛ばします。\rよろしいですか？")))
        return false;

    // Codes given in a save that is rolled back name nothing: the converters
    // forget them.
    const TConvertPearArray himoku = FHimokuConvertList.Snapshot(), hinmei = FHinmeiConvertList.Snapshot(),
                            shop = FShopConvertList.Snapshot(), person = FPersonConvertList.Snapshot(),
                            receipt = FReceiptConvertList.Snapshot();
    TMasterMod& mm = *FMasterMod;
    // Shared by the cancel, the error and the nothing-written paths. The check for an open
    // transaction is needed because an exception may come before StartTransaction has succeeded.
    auto undo = [&] {
        if (m_dm.InTransaction()) m_dm.RollBack();
        FHimokuConvertList.Restore(himoku);
        FHinmeiConvertList.Restore(hinmei);
        FShopConvertList.Restore(shop);
        FPersonConvertList.Restore(person);
        FReceiptConvertList.Restore(receipt);
        mm.HimokuTbl.CancelUpdates();
        mm.SiwakeTbl.Close();
        mm.SiwakeHeaderTbl.Close();
    };
    // The upper end of the progress bar: with 10 rows of which 2 failed it is 8, and step() is
    // then called 8 times.
    const int good = src.RecordCount() - failed;
    // The bar runs over the lines written to the book.
    int steps = 0;
    auto step = [&] {
        if (!FProgress) return;
        FProgress->SetPosNo(++steps);
        if (FProgress->Canceled()) throw ECanceledError();
    };
    FWrittenCount = 0;
    try {
        if (FProgress) FProgress->Start(msg("データ保存中"), good);
        m_dm.StartTransaction();
        // The converters save before any line is written, because writeImportLine asks them for
        // the codes of the positions held in the rows.
        FHimokuConvertList.SaveToTable(m_dm);
        FHinmeiConvertList.SaveToTable(m_dm);
        FShopConvertList.SaveToTable(m_dm);
        FPersonConvertList.SaveToTable(m_dm);
        FReceiptConvertList.SaveToTable(m_dm);
        // Fetched before the stamps are set, so that the master records and the lines, which take
        // UpdateTime(), carry the time of this save.
        m_dm.SetServerTime();
        for (TClientDataSet* t : {&mm.HimokuTbl, &mm.HinmeiTbl, &mm.ShopTbl, &mm.PersonTbl})
            if (t->Active()) m_dm.SetUserUpdateTimeAll(*t, false, false);
        mm.ApplyTable(mm.HimokuTbl, QStringLiteral("HIMOKU"));
        mm.ApplyTable(mm.HinmeiTbl, QStringLiteral("HINMEI"));
        mm.ApplyTable(mm.ShopTbl, QStringLiteral("SHOP"));
        mm.ApplyTable(mm.PersonTbl, QStringLiteral("PERSON"));

        // The lines go to the book by one bound INSERT each, straight from
        // the rows: tens of thousands of lines need no second table with a
        // change log of its own.
        mm.CreateEmptySiwake();
        zk::db::Query insert(m_dm.MainConnection(), &m_dm.MainTransaction());
        insert.setSql(QString::fromLatin1(kLineInsert));
        insert.prepare();
        QSet<int> headersMade;
        TImportField& sucsses = src.FieldByName(QStringLiteral("Sucsses"));
        const TWriteFields fields(src, mm.SiwakeHeaderTbl);
        const QDate lockDate = GetMainLockDate();
        int written = 0;
        // Starts again from the first row, as counting the failed rows left the cursor at the end.
        // A cancel seen in step() throws, and the lines already inserted are rolled back.
        for (src.First(); !src.Eof(); src.Next()) {
            if (!sucsses.AsBoolean()) continue;
            writeImportLine(fields, insert, headersMade, lockDate);
            ++written;
            step();
        }
        if (written == 0) {
            // Nothing to import: the names and categories made for the
            // refused rows stay out of the book as well.
            undo();
            if (FProgress) FProgress->Finish();
            zk::showMessage(QStringLiteral("0") + msg(" 行のデータをインポートしました。"), zk::MsgType::Information);
            return true;
        }
        if (mm.SiwakeHeaderTbl.Active()) m_dm.SetUserUpdateTimeAll(mm.SiwakeHeaderTbl, false, false);
        // The voucher headers were gathered in this table while the lines were written, so they
        // can be sent only after the loop.
        mm.ApplyTable(mm.SiwakeHeaderTbl, QStringLiteral("SIWAKE_HEADER"));
        // The last point at which a cancel can still undo the save.
        if (FProgress && FProgress->Canceled()) throw ECanceledError();
        m_dm.Commit();
        // The change logs are merged only after the commit. Until then undo() can still take back
        // the pending changes of HimokuTbl.
        for (TClientDataSet* t : {&mm.HimokuTbl, &mm.HinmeiTbl, &mm.ShopTbl, &mm.PersonTbl}) t->MergeChangeLog();
        FWrittenCount = written;
    } catch (const ECanceledError& e) {
        // Nothing of a cancelled save reaches the book; the rows stay to be saved again.
        undo();
        if (FProgress) FProgress->Finish();
        zk::showMessage(e.message(), zk::MsgType::Information);
        return false;
    } catch (const zk::Exception& e) {
        undo();
        if (FProgress) FProgress->Finish();
        zk::showError(e.message());
        return false;
    }
    if (FProgress) FProgress->Finish();
    zk::showMessage(QStringLiteral("%1").arg(FWrittenCount) + msg(" 行のデータをインポートしました。"),
                    zk::MsgType::Information);
    // Reached only after a committed save that wrote lines; a save without good rows has returned
    // before this.
    m_dm.HimokuListSet();
    return true;
}

// Inserts the source's current row as one journal line and, the first time a receipt number turns
// up, adds its voucher header to SiwakeHeaderTbl. It expects an open transaction and converters
// that have already saved, and it lets database errors through to SaveImport.
void TImportCore::writeImportLine(const TWriteFields& w, zk::db::Query& insert, QSet<int>& headersMade,
                                  const QDate& lockDate)
{
    // In own-format mode the last two digits are kept and moved to the 100 range, so 1, 101 and
    // 201 all become 101. Lines from delimited text get 201 whatever the field holds.
    auto recKind = [&](const TImportField& f) { return FZumiMode ? (f.AsInteger() % 100) + 100 : 201; };
    auto p = [&insert](TLineColumn c) -> zk::db::Param& { return insert.param(int(c)); };

    p(lcRecdate).setValue(w.inRecdate.Value());
    p(lcGyono).setValue(w.inGyono.Value());
    p(lcKari).setInt(FHimokuConvertList.GetCode(w.inKari.AsInteger()));
    p(lcKasi).setInt(FHimokuConvertList.GetCode(w.inKasi.AsInteger()));
    p(lcKingaku).setValue(w.inKingaku.Value());
    // A missing quantity is stored as zero and not as NULL.
    p(lcQuantity).setValue(w.inQuantity.IsNull() ? QVariant::fromValue(zk::Currency()) : w.inQuantity.Value());
    p(lcZei).setInt(int(FZeiConvertList.GetZeiAtukai(w.inZei.AsInteger())));
    p(lcZeiritu).setValue(w.inZeiritu.Value());
    p(lcHinmei).setInt(FHinmeiConvertList.GetCode(w.inHinmei.AsInteger()));
    p(lcShop).setInt(FShopConvertList.GetCode(w.inShop.AsInteger()));
    p(lcPerson).setInt(FPersonConvertList.GetCode(w.inPerson.AsInteger()));
    const QString bikou = w.inBikou.AsString();
    if (bikou.isEmpty()) p(lcBikou).setNull();
    else p(lcBikou).setString(bikou);
    p(lcReserved).setBool(w.inReserved.IsNull() ? false : w.inReserved.AsBoolean());
    const int receiptNo = w.inReceipt.IsNull() ? 0 : FReceiptConvertList.GetCode(w.inReceipt.AsInteger());
    // A negative code is stored as 0, and the same test further down makes no header for it.
    p(lcReceipt).setInt(std::max(receiptNo, 0));
    p(lcReckind).setInt(recKind(w.inReckind));
    p(lcStyle).setValue(w.inStyle.Value());
    p(lcOrigin).setValue(w.inOrigin.Value());
    p(lcPayKind).setInt(int(pkNon));
    // Taken from the lock date and not from the FIXED value in the file. The lock date itself
    // counts: with a lock at 31 March, a line of that day is fixed and one of 1 April is not.
    // Without a valid lock date no line is fixed.
    p(lcFixed).setBool(lockDate.isValid() && w.inRecdate.AsDate().isValid() && w.inRecdate.AsDate() <= lockDate);
    p(lcDeleted).setBool(false);
    // The stamps a save gives a new line: a fresh key, the user, the server's time.
    p(lcIdentKey).setInt(MakeIdentKey());
    p(lcUpdateUser).setString(UpdateUserName);
    p(lcUpdateTime).setDateTime(m_dm.UpdateTime());
    insert.execute();

    // Lines that share a receipt number share one header, filled from the first of them; the H_
    // values of the later lines are not used.
    if (receiptNo <= 0 || headersMade.contains(receiptNo)) return;
    headersMade.insert(receiptNo);
    TClientDataSet& h = FMasterMod->SiwakeHeaderTbl;
    h.Append();
    // The common defaults go in first, so that the values from the row replace them and not the
    // reverse.
    CommonNewRecordSet(h);
    // The header's DATANO equals the RECEIPTNO of its lines, which is what ties them together.
    w.hDatano.SetValue(receiptNo);
    if (!w.inHRecdate.IsNull()) w.hRecdate.SetValue(w.inHRecdate.Value());
    const int style = w.inHStyle.AsInteger();
    const int shopPos = w.inHShop.AsInteger(), himokuPos = w.inHHimoku.AsInteger();
    int shopCode = 0, himokuCode = 0;
    // The style decides which code a header carries: dsReceipt takes only the shop, dsBill and
    // dsPrePayed only the himoku. Other styles may take both, each only if its position is not 0.
    if (style == dsReceipt) {
        shopCode = FShopConvertList.GetCode(shopPos);
    } else if (style == dsBill || style == dsPrePayed) {
        himokuCode = FHimokuConvertList.GetCode(himokuPos);
    } else {
        if (shopPos != 0) shopCode = FShopConvertList.GetCode(shopPos);
        if (himokuPos != 0) himokuCode = FHimokuConvertList.GetCode(himokuPos);
    }
    // A code of 0 or less means there is none and is stored as NULL.
    w.hShop.SetValue(shopCode > 0 ? QVariant(shopCode) : QVariant());
    w.hHimoku.SetValue(himokuCode > 0 ? QVariant(himokuCode) : QVariant());
    if (!w.inHBikou.AsString().isEmpty()) w.hBikou.SetValue(w.inHBikou.AsString());
    w.hStyle.SetValue(w.inHStyle.Value());
    w.hOrigin.SetValue(w.inHOrigin.Value());
    if (!w.inHGetudo.IsNull()) w.hGetudo.SetValue(w.inHGetudo.Value());
    w.hReckind.SetValue(recKind(w.inHReckind));
    h.Post();
}

}  // namespace zk::imexport
