/*
 * Turns the user's choices about a delimited text into the options an import reads with, and keeps
 * those choices in a JSON file. TFieldMatch holds the text, the format choices and one row per
 * column; the text and the choices have to be set before FillFieldList, which splits the first
 * line into rows. SetValue then gives rows their conversion names, FillPreview splits data lines
 * against the row count, and CheckField turns the rows into column indexes. The free functions
 * copy the category converter to and from an editable list and translate that list's numbers to
 * captions. Loading a file only returns the settings, and applying them is up to the caller.
 */
#include "FieldMatch.h"

#include "ImportText.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <limits>

namespace zk::imexport {

namespace {

QString u8(const char* s) { return QString::fromUtf8(s); }

// The file's own mark: a ".zxf" of another program, or any other JSON, is refused.
const QString FileMark = QStringLiteral("zk-import-fieldmatch");
// The loader accepts exactly this number, so raising it makes it refuse the files saved before.
constexpr int FileVersion = 1;
// A mapping of a few dozen rows and a conversion list is far below this.
constexpr qint64 MaxFileSize = 16 * 1024 * 1024;

}  // namespace

// Runs parallel to HenkanFields: CheckField uses one index for both, so 費目 at index 3 fills
// HimokuCode at index 3. An entry added or moved here needs the same change there. The texts are
// also stored in saved files, and the loader refuses a row whose name is no longer in this list.
const QStringList& HenkanNames()
{
    static const QStringList n{u8("日付"),     u8("伝票番号"), u8("行番号"),   u8("費目"),     u8("入金先(借方)"),
                               u8("出金元(貸方)"), u8("金額"), u8("借方金額"), u8("貸方金額"), u8("数量"),
                               u8("品名"),     u8("店名"),     u8("使用者"),   u8("税率"),     u8("税扱い"),
                               u8("借方税扱"), u8("貸方税扱"), u8("備考")};
    return n;
}

const QStringList& HenkanFields()
{
    static const QStringList f{"RECDATE",  "RECEIPTNO",  "GYONO",      "HimokuCode", "KARICODE",   "KASICODE",
                               "KINGAKU",  "KariGaku",   "KasiGaku",   "QUANTITY",   "HINMEICODE", "SHOPCODE",
                               "PERSONCODE", "ZEIRITU", "ZEIATUKAI",  "KariZeiatu", "KasiZeiatu", "BIKOU"};
    return f;
}

// The position of an item is what the choices and the saved file hold. ReadOptions tests for 1,
// the second item, to decide that the first line holds names.
const QStringList& FieldNameItems()
{
    static const QStringList i{u8("なし"), u8("あり")};
    return i;
}
// Same order as the quotes table in ReadOptions, where the last item becomes a null character,
// meaning no quote.
const QStringList& KakoiItems()
{
    static const QStringList i{QStringLiteral("\""), QStringLiteral("'"), u8("なし")};
    return i;
}
// Unlike the other format lists, the item text itself is handed on as the date format, so changing
// a text here changes how dates are read.
const QStringList& DateItems()
{
    static const QStringList i{"yyyy/mm/dd", "yy/mm/dd", "mm/dd/yyyy", "mm/dd/yy"};
    return i;
}
// Same order as the delimiters table in ReadOptions. The loader takes its upper limit from the
// size of this list, while ReadOptions clamps to a fixed 3, so a new item needs both the table and
// the clamp extended.
const QStringList& KugiriItems()
{
    static const QStringList i{u8("カンマ"), u8("タブ"), u8("ピリオド"), u8("スペース")};
    return i;
}
const QStringList& ThousandItems()
{
    static const QStringList i{u8("なし"), u8("，(カンマ)"), u8("．(ピリオド)")};
    return i;
}
// These are captions only; the bare symbol comes from the currencies table in ReadOptions at the
// same index.
const QStringList& CurrencyItems()
{
    static const QStringList i{u8("なし"), u8("\\ (円)"), u8("$ (ドル)"), u8("* (その他)")};
    return i;
}

// ---------------------------------------------------------------- conversion list

TMatchList FillMatchList(const THimokuConvert& conv)
{
    TMatchList list;
    // LastIndex is itself a used position, hence the inclusive bound; a converter holding just the
    // empty name gives one row.
    for (int i = 0; i <= conv.LastIndex(); ++i) {
        const TConvertPear& p = conv.PearArray()[size_t(i)];
        list.push_back({i, p.ToCode, p.FromName, p.ToName, int(p.ToSyuSiIdo), int(p.ToKariKasi), p.ToVisible,
                        int(p.ToZeiAtukai)});
    }
    return list;
}

void LoadConverterFromMatchList(const TMatchList& list, THimokuConvert& conv)
{
    if (list.empty()) return;
    // Element 0 keeps its default values, an empty name with code 0, because the loop starts at 1.
    TConvertPearArray a(list.size());
    for (size_t i = 1; i < list.size(); ++i) {
        const TMatchRow& r = list[i];
        TConvertPear& p = a[i];
        // The row's own ToCode is not taken over: codes belong to a book, and the list may come
        // from a file saved with another one. Only 諸口 has a fixed code, 99, the one SyokutiIndex
        // looks up; a row that was saved with code 12 starts again as -1.
        p.ToCode = r.ToName == u8("諸口") ? 99 : -1;
        p.FromName = r.FromName;
        p.ToName = r.ToName;
        // Clamped because the value is cast to an enum, and a list built by a caller has not
        // passed the loader's range checks.
        p.ToSyuSiIdo = TSyuSiIdo(std::clamp(r.ToSyuSiIdo, 0, 3));
        p.ToKariKasi = TKariKasi(std::clamp(r.ToKariKasi, 0, 2));
        p.ToVisible = r.ToVisible;
        p.ToZeiAtukai = TZeiAtukai(std::clamp(r.ToZeiAtukai, 0, 3));
    }
    // Position 0 is the empty name whatever the list says: with code -1 the
    // save would create a category without a name.
    conv.ClearPearArray();
    conv.SetLastIndex(int(list.size()) - 1);
    conv.Restore(a);
}

QString MatchSyuSiIdoText(int value)
{
    switch (value) {
    case 1: return u8("収入費目");
    case 2: return u8("支出費目");
    case 3: return u8("口座");
    default: return {};
    }
}

// Any text other than the two category captions, the empty one included, reads as 3, an account.
int MatchSyuSiIdoValue(const QString& text)
{
    if (text == u8("収入費目")) return 1;
    if (text == u8("支出費目")) return 2;
    return 3;
}

// A direction has a meaning only for an account (kind 3), so for a category the text stays empty
// whatever value is stored.
QString MatchKariKasiText(int syuSiIdo, int value)
{
    if (syuSiIdo != 3) return {};
    if (value == 1) return u8("口座へ入金");
    if (value == 2) return u8("口座から出金");
    return {};
}

int MatchKariKasiValue(const QString& text)
{
    if (text == u8("口座へ入金")) return 1;
    if (text == u8("口座から出金")) return 2;
    return 0;
}

QString MatchZeiText(int value) { return value >= 0 && value < 4 ? ZeiCaptions()[value] : QString(); }

// Captions are matched whole, and the index of the caption is the tax handling itself.
int MatchZeiValue(const QString& text, int old)
{
    const int i = int(ZeiCaptions().indexOf(text));
    return i >= 0 ? i : old;
}

// ---------------------------------------------------------------- the .zxf file

bool SaveFieldMatchFile(const QString& path, const TFieldMatchSettings& s)
{
    QJsonObject o;
    o["mark"] = FileMark;
    o["version"] = FileVersion;
    QJsonArray rows;
    for (const TFieldRow& r : s.Rows) rows.append(QString(r.Key + u'=' + r.Value).left(FieldRowMaxLength));
    o["RowData"] = rows;
    o["RGrpFieldName"] = s.Choices.FieldName;
    o["RGrpKugiri"] = s.Choices.Kugiri;
    o["RGrpKakoi"] = s.Choices.Kakoi;
    o["CmbBoxDate"] = s.Choices.Date;
    o["CmbBoxThousand"] = s.Choices.Thousand;
    o["CmbBoxCurrencyString"] = s.Choices.CurrencyString;
    QJsonArray list;
    for (const TMatchRow& r : s.MatchList) {
        QJsonObject m;
        m["ARRAYINDEX"] = r.ArrayIndex;
        m["TOCODE"] = r.ToCode;
        // Cut to the length the loader accepts, since one longer name would make it refuse the
        // whole file.
        m["FROMNAME"] = r.FromName.left(FieldRowMaxLength);
        m["TONAME"] = r.ToName.left(FieldRowMaxLength);
        m["TOSYUSIDO"] = r.ToSyuSiIdo;
        m["TOKARIKASI"] = r.ToKariKasi;
        // The key spellings are part of the file format and must stay the same as those read in
        // LoadFieldMatchFile.
        m["TOVISIVLE"] = r.ToVisible;
        m["TOZEIATUKAI"] = r.ToZeiAtukai;
        list.append(m);
    }
    o["MatchListClt"] = list;
    o["ZeiKeyWord"] = s.ZeiKeyWords.join(u'\n');
    o["AiteName"] = s.AiteName;
    // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
    // save leaves the earlier file as it was. Write errors also surface in commit, which is why
    // the result of write is not tested.
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(QJsonDocument(o).toJson(QJsonDocument::Indented));
    return f.commit();
}

namespace {

// Nullopt for a missing key, a value that is not a number, a fraction or a number outside first to
// last. JSON numbers arrive as doubles, so 1.5 is caught by comparing it with its whole part, 1.
std::optional<int> intIn(const QJsonObject& o, const char* key, int first, int last)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble()) return std::nullopt;
    const double d = v.toDouble();
    if (d != double(qint64(d)) || d < first || d > last) return std::nullopt;
    return int(d);
}

// A missing key or another JSON type gives nullopt, which keeps it apart from a text that is
// present but empty. A maxLength of 0 means no limit.
std::optional<QString> textOf(const QJsonObject& o, const char* key, int maxLength)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isString()) return std::nullopt;
    const QString s = v.toString();
    if (maxLength > 0 && s.size() > maxLength) return std::nullopt;
    return s;
}

}  // namespace

std::optional<TFieldMatchSettings> LoadFieldMatchFile(const QString& path)
{
    QFile f(path);
    // The size is tested before readAll, so an oversized file is never brought into memory.
    if (!f.open(QIODevice::ReadOnly) || f.size() > MaxFileSize) return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value("mark").toString() != FileMark || o.value("version").toInt() != FileVersion) return std::nullopt;

    TFieldMatchSettings s;
    const QJsonValue rows = o.value("RowData");
    if (!rows.isArray()) return std::nullopt;
    for (const QJsonValue& v : rows.toArray()) {
        if (!v.isString()) return std::nullopt;
        const QString line = v.toString();
        // Split at the last equals sign, because a column name from the input may contain one
        // while no conversion name does: "a=b=日付" gives the key "a=b" and the value 日付.
        const qsizetype eq = line.lastIndexOf(u'=');
        if (line.size() > FieldRowMaxLength || eq < 0) return std::nullopt;
        const QString value = line.mid(eq + 1);
        if (value != UnusedFieldName && !HenkanNames().contains(value)) return std::nullopt;
        s.Rows.append({line.left(eq), value});
    }
    const auto fieldName = intIn(o, "RGrpFieldName", 0, int(FieldNameItems().size()) - 1);
    const auto kugiri = intIn(o, "RGrpKugiri", 0, int(KugiriItems().size()) - 1);
    const auto kakoi = intIn(o, "RGrpKakoi", 0, int(KakoiItems().size()) - 1);
    const auto date = intIn(o, "CmbBoxDate", 0, int(DateItems().size()) - 1);
    const auto thousand = intIn(o, "CmbBoxThousand", 0, int(ThousandItems().size()) - 1);
    const auto currency = intIn(o, "CmbBoxCurrencyString", 0, int(CurrencyItems().size()) - 1);
    if (!fieldName || !kugiri || !kakoi || !date || !thousand || !currency) return std::nullopt;
    s.Choices = {*fieldName, *kugiri, *kakoi, *date, *thousand, *currency};

    const QJsonValue list = o.value("MatchListClt");
    if (!list.isArray()) return std::nullopt;
    const QJsonArray a = list.toArray();
    for (const QJsonValue& v : a) {
        if (!v.isObject()) return std::nullopt;
        const QJsonObject m = v.toObject();
        // The index is only checked to lie within the list. The order of the array decides the
        // position when the converter is rebuilt.
        const auto index = intIn(m, "ARRAYINDEX", 0, int(a.size()) - 1);
        const auto code = intIn(m, "TOCODE", -1, std::numeric_limits<int>::max());
        const auto from = textOf(m, "FROMNAME", FieldRowMaxLength);
        const auto to = textOf(m, "TONAME", FieldRowMaxLength);
        const auto kind = intIn(m, "TOSYUSIDO", 0, 3);
        const auto kariKasi = intIn(m, "TOKARIKASI", 0, 2);
        const auto zei = intIn(m, "TOZEIATUKAI", 0, 3);
        const QJsonValue visible = m.value("TOVISIVLE");
        if (!index || !code || !from || !to || !kind || !kariKasi || !zei || !visible.isBool()) return std::nullopt;
        s.MatchList.push_back({*index, *code, *from, *to, *kind, *kariKasi, visible.toBool(), *zei});
    }
    const auto words = textOf(o, "ZeiKeyWord", 0);
    const auto aite = textOf(o, "AiteName", FieldRowMaxLength);
    if (!words || !aite) return std::nullopt;
    // Splitting an empty text would give a list with one empty key word, so the list is left empty
    // instead.
    if (!words->isEmpty()) s.ZeiKeyWords = words->split(u'\n');
    s.AiteName = *aite;
    return s;
}

// ---------------------------------------------------------------- the mapping

void TFieldMatch::SetImportText(const QString& text) { m_text = text; }

// Returns up to count lines from the start and stops there, so a long text is not scanned to its
// end. LF, CR and CR LF each end a line, and an empty line is kept as an empty string. A break at
// the very end of the text adds no further line.
QStringList TFieldMatch::firstLines(int count) const
{
    QStringList lines;
    qsizetype at = 0;
    const qsizetype n = m_text.size();
    while (at < n && lines.size() < count) {
        qsizetype end = at;
        while (end < n && m_text[end] != u'\n' && m_text[end] != u'\r') ++end;
        lines << m_text.mid(at, end - at);
        // Steps onto the LF of a CR LF pair so that it counts as one break: in "a\r\nb" end moves
        // from 1 to 2, and the next line starts at 3.
        if (end < n && m_text[end] == u'\r' && end + 1 < n && m_text[end + 1] == u'\n') ++end;
        at = end + 1;
    }
    return lines;
}

// Each table is in the order of the matching item list. The clamps keep an index set directly
// through Choices inside its table, so -1 acts as the first item.
TDelimitedOptions TFieldMatch::ReadOptions() const
{
    TDelimitedOptions o;
    static const QChar delimiters[] = {u',', u'\t', u'.', u' '};
    static const QChar quotes[] = {u'"', u'\'', QChar()};
    static const QChar thousands[] = {QChar(), u',', u'.'};
    static const char* currencies[] = {"", "\\", "$", "*"};
    o.delimiter = delimiters[std::clamp(m_choices.Kugiri, 0, 3)];
    o.quote = quotes[std::clamp(m_choices.Kakoi, 0, 2)];
    o.fieldNameLine = m_choices.FieldName == 1;
    o.dateFormat = DateItems()[std::clamp(m_choices.Date, 0, 3)];
    o.thousandSep = thousands[std::clamp(m_choices.Thousand, 0, 2)];
    o.currencyStr = QLatin1String(currencies[std::clamp(m_choices.CurrencyString, 0, 3)]);
    return o;
}

// Throws away the current rows and their conversion names first, so rows from a saved mapping have
// to be set after this call. Without a name line the keys are numbered from 0, as in フィールド0.
QString TFieldMatch::FillFieldList()
{
    m_rows.clear();
    const TDelimitedOptions o = ReadOptions();
    const QStringList lines = firstLines(1);
    const QStringList fields = lines.isEmpty() ? QStringList() : SplitImportLine(lines.front(), o.delimiter, o.quote);
    if (fields.size() <= 2) return u8("項目数が足りません。");
    for (int i = 0; i < fields.size(); ++i)
        m_rows.append({o.fieldNameLine ? fields[i] : u8("フィールド%1").arg(i), UnusedFieldName});
    return {};
}

void TFieldMatch::SetValue(int row, const QString& name)
{
    if (row < 0 || row >= m_rows.size()) return;
    m_rows[row].Value = name;
    // Any number of rows may be unused, so only a real conversion name is taken away from the
    // other rows. Giving 日付 to row 2 while row 0 holds it sets row 0 back to unused.
    if (name == UnusedFieldName) return;
    for (int i = 0; i < m_rows.size(); ++i)
        if (i != row && m_rows[i].Value == name) m_rows[i].Value = UnusedFieldName;
}

TFieldMatch::TPreview TFieldMatch::FillPreview(int maxLines) const
{
    TPreview p;
    const TDelimitedOptions o = ReadOptions();
    const int skip = o.fieldNameLine ? 1 : 0;
    // The name line is read as well but not shown, so a preview of 10 lines asks for 11.
    const QStringList lines = firstLines(maxLines + skip);
    for (int i = skip; i < lines.size(); ++i) {
        const QStringList fields = SplitImportLine(lines[i], o.delimiter, o.quote);
        // A line with fewer fields than rows is accepted; one with more ends the preview, and the
        // lines before it stay in the result next to the message.
        if (fields.size() > m_rows.size()) {
            p.Error = u8("フィールド数と、データ数が一致しません");
            break;
        }
        p.Lines << fields;
    }
    return p;
}

// The columns are filled in before the checks run, so out is overwritten even when a message comes
// back. What passes is a date, plus either 費目 with 金額, or both accounts with 金額 or with both the
// debit and credit amounts. Tax handling is optional: the single column, or the debit and credit
// pair.
QString TFieldMatch::CheckField(TDelimitedOptions& out) const
{
    out = ReadOptions();
    const QStringList& names = HenkanNames();
    const QStringList& fields = HenkanFields();
    for (int n = 0; n < names.size(); ++n) {
        for (int r = 0; r < m_rows.size(); ++r)
            if (m_rows[r].Value == names[n]) {
                out.columns.insert(fields[n], r);
                // The first row holding a name wins; SetRows, unlike SetValue, does not keep names
                // unique.
                break;
            }
    }
    out.needFieldCount = int(m_rows.size());
    auto has = [&](const char* field) { return out.Mapped(QLatin1String(field)); };
    const bool himoku = has("HimokuCode"), kari = has("KARICODE"), kasi = has("KASICODE");
    const bool gaku = has("KINGAKU"), kariGaku = has("KariGaku"), kasiGaku = has("KasiGaku");
    const bool zei = has("ZEIATUKAI"), kariZei = has("KariZeiatu"), kasiZei = has("KasiZeiatu");
    if (!has("RECDATE")) return u8("日付フィールドが指定されていません。");
    if (!himoku && !kari && !kasi)
        return u8("費目フィールド　もしくは　入金先(借方)，出金元(貸方)フィールドが指定されていません。");
    if (himoku && (kari || kasi))
        return u8("費目フィールドと　入金先(借方)，出金元(貸方)フィールドは同時に指定できません。");
    // The checks above leave only two cases, 費目 alone or at least one of the two accounts, so here
    // a missing debit account means that just the credit one was given. The amount checks below
    // narrow down in the same way, and reordering them would change which message appears.
    if (!himoku && !kari) return u8("入金先(借方)フィールドが指定されていません。");
    if (!himoku && !kasi) return u8("出金元(貸方)フィールドが指定されていません。");
    if (!gaku && !kariGaku && !kasiGaku) return u8("金額フィールドが指定されていません。");
    if (gaku && (kariGaku || kasiGaku))
        return u8("金額フィールドと　借方金額，貸方金額フィールドは同時に指定できません。");
    if (!gaku && !kariGaku) return u8("借方金額フィールドが指定されていません。");
    if (!gaku && !kasiGaku) return u8("貸方金額フィールドが指定されていません。");
    if (himoku && (kariGaku || kasiGaku))
        return u8("費目フィールドと　借方金額，貸方金額フィールドは同時に指定できません。");
    if (zei && (kariZei || kasiZei))
        return u8("税扱いフィールドと　借方税扱，貸方税扱フィールドは同時に指定できません。");
    if (kariZei && !kasiZei) return u8("貸方税扱フィールドが指定されていません。");
    if (kasiZei && !kariZei) return u8("借方税扱フィールドが指定されていません。");
    return {};
}

}  // namespace zk::imexport
