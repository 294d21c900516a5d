/*
 * Keeps one process-wide table from upper-case field name to column caption and width sample, and
 * applies it to grid views. The table fills itself from the built-in entries on first use;
 * AddFieldDispInfo extends it and LoadFieldTitles overwrites a few captions, so both must run
 * before captions are set on a view if their changes are to show there. Widths are either
 * calculated from caption and sample with the view's font, or carried to and from a store by view
 * and field name. Calls that change many columns run inside one view update, which is closed even
 * when a call throws.
 */
#include "FieldDispInfo.h"

#include <algorithm>
#include <initializer_list>

namespace {

struct TFieldDispEntry {
    const char16_t* FieldName;
    const char16_t* Caption;
    const char16_t* CalcWidthText;
};

// Captions and samples exactly as shown, trailing blanks included: they give
// the columns their room.
const std::initializer_list<TFieldDispEntry> BuiltInFields = {
    {u"DATANO", u"データ番号", u"999999"},
    {u"RECDATE", u"日付 ", u"2014/22/22 "},
    {u"GYONO", u"行番号", u"99"},
    {u"KINGAKU", u"金額 ", u"99,999,999"},
    {u"QUANTITY", u"数量 ", u"99999"},
    {u"SHOPCODE", u"店名コード", u"999"},
    {u"HINMEICODE", u"品名コード", u"からしれんこん"},
    {u"PERSONCODE", u"使用者コード", u"999"},
    {u"KARICODE", u"入金先 ", u"水道・光熱費"},
    {u"KASICODE", u"出金元 ", u"水道・光熱費"},
    {u"RESERVED", u"記帳 ", u"する"},
    {u"RECEIPTNO", u"伝票番号", u"9999"},
    {u"RECKIND", u"データ区分", u"9"},
    {u"STYLE", u"入力スタイル", u"クレジット"},
    {u"ORIGIN", u"作成元", u"振替"},
    {u"ZEIRITU", u"税率 ", u"99%"},
    {u"ZEIATUKAI", u"税扱 ", u"対象外"},
    {u"BIKOU", u"備考 ", u"あいうえおかきくけこさしすせそ"},
    {u"CREDITGETUDO", u"表示月", u"2012年12月 "},
    {u"PAYGETUDO", u"返済月", u"2012年12月 "},
    {u"PAYDATANO", u"返済番号", u"9999"},
    {u"PAYKIND", u"返済区分", u"sss"},
    {u"RESERVEGETUDO", u"予約月度", u"2012年12月 "},
    {u"FIXED", u"固定", u"分割 "},
    {u"DELETED", u"削除", u"削除済み"},
    {u"IDENTKEY", u"識別番号", u"999999"},
    {u"UPDATEUSER", u"更新者", u"ssssss"},
    {u"UPDATETIME", u"更新日時", u"2012/12/12 24:23:24"},
    {u"HINMEINAME", u"品名 ", u"からしれんこんだだだ"},
    {u"SHOPNAME", u"店名 ", u"からしれんこん本舗"},
    {u"PERSONNAME", u"使用者", u"なんのだれだ"},
    {u"HIMOKUCODE", u"費目コード", u"999"},
    {u"KARINAME", u"入金先", u"水道・光熱費"},
    {u"KASINAME", u"出金元", u"水道・光熱費"},
    {u"KARIGAKU", u"入金", u"99,999,999"},
    {u"KASIGAKU", u"出金", u"99,999,999"},
    {u"ZANGAKU", u"残額 ", u"9,999,999,999"},
    {u"HIMOKUNAME", u"費目 ", u"水道・光熱費"},
    {u"KOUZANAME", u"口座 ", u"水道・光熱費"},
    {u"MAXVALUE", u"最高値", u"99,999,999"},
    {u"MINVALUE", u"最安値", u"99,999,999"},
    {u"AVGVALUE", u"平均値", u"99,999,999"},
    {u"COUNTVALUE", u"件数 ", u"9,999"},
    {u"SUMVALUE", u"総合計", u"99,999,999"},
    {u"CODE", u"コード", u"999"},
    {u"NAME", u"名称 ", u"からしれんこん"},
    {u"AIMAI", u"あいまい検索名称", u"からしれんこんだ"},
    {u"GAKU", u"金額 ", u"99,999,999"},
    {u"OYACODE", u"親コード", u"999"},
    {u"KOCODE", u"子コード", u"999"},
    {u"VISIBLE", u"表示する", u"する"},
    {u"SIMEBI", u"締日", u"締日"},
    {u"SIMESHIFT", u"締日調整", u"締日調整"},
    {u"FURIKOMIBI", u"振込日", u"振込日"},
    {u"TOKUBETU", u"特別費目", u"特別費目"},
    {u"SYOKIZAN", u"初期残", u"初期残"},
    {u"AITECODE", u"相手コード", u"相手コード"},
    {u"SYSTEM", u"システム", u"システム"},
    {u"HOLIDAYSHIFT", u"休日調整", u"休日調整"},
    {u"STARTDATE", u"開始日", u"開始日"},
    {u"GETUDO", u"月度", u"2012年12月 "},
};

// Empties the table first, so entries added by AddFieldDispInfo go as well as renamed captions.
void fillBuiltIn(QHash<QString, TFieldDispInfo>& dic)
{
    dic.clear();
    for (const TFieldDispEntry& e : BuiltInFields)
        dic.insert(QString::fromUtf16(e.FieldName), {QString::fromUtf16(e.Caption), QString::fromUtf16(e.CalcWidthText)});
}

QHash<QString, TFieldDispInfo>& dictionary()
{
    // The lambda runs once, at the first call, so no caller sees an unfilled table; later calls
    // get the same object with its changes.
    static QHash<QString, TFieldDispInfo> dic = [] {
        QHash<QString, TFieldDispInfo> d;
        fillBuiltIn(d);
        return d;
    }();
    return dic;
}

// The name must already be in upper case, since it is looked up as given. A name outside the table
// is ignored and makes no entry.
void renameCaption(const QString& field, const QString& caption)
{
    auto it = dictionary().find(field);
    if (it != dictionary().end()) it->Caption = caption;
}

// The parts are joined without a separator and the field name keeps the view's own letter case, so
// saving and loading must both build the key here to meet the same entry.
QString widthIdent(const IFieldGridView& view, int column) { return view.ViewName() + view.ColumnFieldName(column); }

// Pairs BeginUpdate with EndUpdate through the destructor, so an exception in a column loop still
// ends the update.
struct ViewUpdate {
    IFieldGridView& v;
    explicit ViewUpdate(IFieldGridView& view) : v(view) { v.BeginUpdate(); }
    ~ViewUpdate() { v.EndUpdate(); }
};

}  // namespace

QHash<QString, TFieldDispInfo>& FieldDispInfoDic() { return dictionary(); }

void ResetFieldDispInfoDic() { fillBuiltIn(dictionary()); }

void AddFieldDispInfo(const QString& FieldName, const QString& Caption, const QString& CalcWidthText)
{
    const QString key = FieldName.toUpper();
    // Checked first because QHash::insert would silently replace the existing entry. "recdate" is
    // refused as well, since it becomes RECDATE.
    if (dictionary().contains(key))
        throw zk::EAssertionFailed(QStringLiteral("AddFieldDispInfo: %1 is already in the table").arg(key));
    dictionary().insert(key, {Caption, CalcWidthText});
}

void LoadFieldTitles(const TBookSettingReader& ReadSetting)
{
    struct Title {
        const char16_t* key;
        const char16_t* def;
        const char16_t* fields[2];
    };
    // A setting renames up to two fields, the name column and the code column; nullptr fills the
    // slot of a row with one field.
    static constexpr Title titles[] = {
        {u"TitleHinmeiName", u"品名", {u"HINMEINAME", u"HINMEICODE"}},
        {u"TitleShopName", u"店名", {u"SHOPNAME", u"SHOPCODE"}},
        {u"TitlePersonName", u"使用者", {u"PERSONNAME", u"PERSONCODE"}},
        {u"TitleBikou", u"備考", {u"BIKOU", nullptr}},
    };
    for (const Title& t : titles) {
        // The defaults carry no trailing blank. When the reader returns them, HINMEINAME goes from
        // "品名 " to "品名" and HINMEICODE from "品名コード" to "品名".
        const QString value =
            ReadSetting(QStringLiteral("State"), QString::fromUtf16(t.key), QString::fromUtf16(t.def));
        if (value.isEmpty()) continue;
        for (const char16_t* f : t.fields)
            if (f) renameCaption(QString::fromUtf16(f), value);
    }
}

QString GetFieldCaption(const QString& FieldName)
{
    const auto it = dictionary().constFind(FieldName.toUpper());
    return it == dictionary().constEnd() ? QString() : it->Caption;
}

int CalcFieldColumnWidth(const QString& FieldName, int Blanks, const QFontMetrics& Metrics)
{
    const QString key = FieldName.toUpper();
    const auto it = dictionary().constFind(key);
    if (it == dictionary().constEnd()) return -1;
    int n = Blanks;
    if (key == u"ZEIATUKAI" || key == u"ZEIRITU") --n;
    // For ZEIRITU with Blanks 0, n is -1; the floor of 0 keeps a negative length away from the
    // QString constructor.
    const QString blanks(std::max(n, 0), QLatin1Char(' '));
    return std::max(Metrics.horizontalAdvance(it->Caption + blanks), Metrics.horizontalAdvance(it->CalcWidthText + blanks));
}

void SetColumnCaptions(IFieldGridView& View)
{
    ViewUpdate update(View);
    for (int c = 0; c < View.ColumnCount(); ++c) {
        const QString field = View.ColumnFieldName(c);
        if (field.isEmpty()) continue;
        // The view may give the field name in any letter case, while the keys are upper case.
        const auto it = dictionary().constFind(field.toUpper());
        if (it != dictionary().constEnd()) View.SetColumnCaption(c, it->Caption);
    }
}

void SetColumnWidths(IFieldGridView& View, int Blanks)
{
    const QFontMetrics metrics = View.CanvasFontMetrics();
    ViewUpdate update(View);
    for (int c = 0; c < View.ColumnCount(); ++c) {
        const QString field = View.ColumnFieldName(c);
        if (field.isEmpty()) continue;
        const int width = CalcFieldColumnWidth(field, Blanks, metrics);
        // A negative width marks a field outside the table, so its column is left alone.
        if (width >= 0) View.SetColumnWidth(c, width);
    }
}

void SaveColumnWidths(const QString& Section, const IFieldGridView& View, IColumnWidthStore& Store)
{
    // If a write throws, Commit is not reached and the destructor abandons the batch while the
    // exception goes on to the caller.
    TColumnWidthWrites writes(Store);
    for (int c = 0; c < View.ColumnCount(); ++c) SaveColumnWidth(Section, View, c, Store);
    writes.Commit();
}

void SaveColumnWidth(const QString& Section, const IFieldGridView& View, int Column, IColumnWidthStore& Store)
{
    Store.WriteInteger(Section, widthIdent(View, Column), View.ColumnWidth(Column));
}

void LoadColumnWidths(const QString& Section, IFieldGridView& View, IColumnWidthStore& Store)
{
    // Declared before `writes` and so destroyed after it: on an exception the store's batch is
    // abandoned first, then the view's update ends. Widths already set on earlier columns stay.
    ViewUpdate update(View);
    // A width read for the first time is written with its default.
    TColumnWidthWrites writes(Store);
    for (int c = 0; c < View.ColumnCount(); ++c)
        View.SetColumnWidth(c, Store.ReadInteger(Section, widthIdent(View, c), View.ColumnWidth(c)));
    writes.Commit();
}
