/*
 * Builds a new account book database from the tables, settings file and memo text of an old one.
 * ExceureConvert creates it under a working name, runs the steps in a fixed order and renames the
 * file at the end. The table steps copy same-named fields through two shared client data sets and
 * then set what differs; the later fix-ups work on the rows those steps stored. FMaxCount and
 * FOldPos drive the progress bar throughout, while FLockDate and the OldFormat closing values,
 * read from the settings, feed the fix-ups.
 */
#include "ConvertFromBDE.h"

#include "AimaiConvert.h"
#include "BDETable.h"
#include "ClientDataSet.h"
#include "Cp932.h"
#include "Currency.h"
#include "CreateDatMod.h"
#include "MyMemIniFile.h"
#include "MyRegistryIniFile.h"
#include "NewBookDefaults.h"
#include "OldFormatTypes.h"
#include "PlainRichText.h"
#include "Provider.h"
#include "Query.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QStringDecoder>

#include <cmath>
#include <optional>

// Debug traces are off unless QT_LOGGING_RULES turns them on.
Q_LOGGING_CATEGORY(lcConvert, "zk.converter.convert", QtInfoMsg)

using zk::ds::TClientDataSet;
using zk::ds::TField;

namespace {

namespace Txt {
const QString CreatingDB = QStringLiteral("DB作成中");
const QString Setting = QStringLiteral("設定ファイルを変換中");
const QString Memo = QStringLiteral("メモ帳を変換中");
const QString Himoku = QStringLiteral("費目設定を変換中");
const QString Siwake = QStringLiteral("仕訳データを変換中");
const QString Diary = QStringLiteral("日記を変換中");
// Follows a table name, as in "SHOPを変換中".
const QString Converting = QStringLiteral("を変換中");
const QString LockDate = QStringLiteral("仕訳データにロック設定を適用中");
const QString CreditAutoPay = QStringLiteral("クレジット自動返済データを調整中");
const QString Zeiritu = QStringLiteral("仕訳データに税率を適用中");
const QString CreditGetudo = QStringLiteral("仕訳データにクレジット月度を設定中");
const QString VoucherRecDate = QStringLiteral("仕訳データに金券の購入日を設定中");
const QString ReserveOrigin = QStringLiteral("予約データを調整中");
const QString Sequences = QStringLiteral("連番を調整中");
const QString Done = QStringLiteral("変換完了");
const QString TableName = QStringLiteral("テーブル名：");
const QString NoNewColumn = QStringLiteral("ない１：");
const QString NoOldField = QStringLiteral("ない２：");
// Stored in the book as the name of the added holiday, so unlike the texts above it is data and
// not a message.
const QString YamaNoHi = QStringLiteral("山の日");
}  // namespace Txt

// The keys copied from the old settings file, by section.
struct TSettingSection {
    const char* Section;
    QList<const char*> Keys;
};
// ConvertSetting copies only the keys listed here, and writes section and key in the spelling used
// here even where the old file differs in case.
const QList<TSettingSection>& SettingSections()
{
    static const QList<TSettingSection> sections{
        {"Deru", {"ReceiptAiteCODE", "ShowYosanRitu", "UseSyusiHimoku", "ZeiAutoData", "UseQuantity"}},
        {"Iri", {"ReceiptAiteCODE", "ShowYosanRitu", "UseSyusiHimoku", "UseQuantity"}},
        {"Kouza",
         {"KinkenInComeCODE", "ReceiptAiteCODE", "ShowKouzaOnly", "UseSyusiHimoku", "ZandakaTyouseiCODE", "UseQuantity"}},
        {"State", {"CurrencyDecimals", "TaxCalc", "IncludeReseved", "TokubetuShow", "KouzaUse"}},
        {"Sime", {"SimeTuki", "ShiftNendo", "LockDate"}},
    };
    return sections;
}
// Keys the old file kept as "1"/"0" and the new book as "True"/"False".
bool IsBooleanKey(const QString& key)
{
    // Keys outside this list, such as ZeiAutoData and ShowKouzaOnly, pass to the new book with
    // their text unchanged.
    static const QStringList keys{QStringLiteral("ShowYosanRitu"), QStringLiteral("UseSyusiHimoku"),
                                  QStringLiteral("UseQuantity"), QStringLiteral("IncludeReseved"),
                                  QStringLiteral("TokubetuShow")};
    return keys.contains(key, Qt::CaseInsensitive);
}

// Day 0 of the date numbers in the old settings, so 1 is 31 December 1899. SetCreditGetudo also
// falls back on it for a header without a month.
const QDate DayZero(1899, 12, 30);

QDate FirstOfMonth(const QDate& d)
{
    // An invalid date stays invalid, which DateValue then turns into an empty value for the
    // column.
    return d.isValid() ? QDate(d.year(), d.month(), 1) : QDate();
}

// The accounting month packed into an old LOOKUPNO; null when it has none.
QDate LookupMonth(const QVariant& lookupNo)
{
    int year = 0, month = 0;
    DecodeLookupMonth(lookupNo.toInt(), year, month);
    // Out-of-range parts give an invalid date, so callers test isValid() and pick their own
    // fallback: ConvertMaster uses the record date for reservations and an empty month elsewhere.
    if (year == 0 || month < 1 || month > 12) return {};
    return QDate(year, month, 1);
}

QVariant DateValue(const QDate& d)
{
    // Wrapping an invalid QDate directly would give a non-null variant holding a bad date; the
    // empty variant stands for no value.
    return d.isValid() ? QVariant(d) : QVariant();
}

// Old field -> new column of the same name, resolved once per table.
struct TFieldCopy {
    int OldField;
    TField* Column;
};
// Names in `except` are left out whatever their case, and old fields without a matching column are
// passed over. The result points at columns of ds, so it is built after OpenTable, which clears
// the fields, and is used for that one table only.
std::vector<TFieldCopy> SameNamedFields(const TBDETable& table, const TClientDataSet& ds,
                                        const QStringList& except = {})
{
    std::vector<TFieldCopy> copies;
    const auto& fields = table.Data().Fields();
    for (int i = 0; i < int(fields.size()); ++i) {
        if (except.contains(fields[size_t(i)].Name, Qt::CaseInsensitive)) continue;
        if (TField* f = ds.FindField(fields[size_t(i)].Name)) copies.push_back({i, f});
    }
    return copies;
}
void CopyFields(const TBDETable& table, int row, const std::vector<TFieldCopy>& copies)
{
    // Writes to the current record, so the caller must have called Append or Edit. Values set
    // earlier survive only in columns that have no old field of the same name; whatever must
    // differ from the old value has to be set after this call.
    for (const TFieldCopy& c : copies) c.Column->SetValue(table.Data().Value(row, c.OldField));
}

// The old table's file name without its extension.
QString BaseName(const TBDETable& table)
{
    return QFileInfo(table.TableName()).completeBaseName();
}

// The text of the memo file: a byte-order mark selects Unicode, otherwise
// the system code page of the old program.
QString ReadMemoFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray bytes = f.readAll();
    QString text;
    // The three marks are those of UTF-8, UTF-16 little-endian and UTF-16 big-endian.
    if (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto encoding = QStringConverter::encodingForData(bytes);
        QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
        text = decoder(bytes);
        // A mark left in by the decoder would otherwise become an invisible first character of the
        // memo.
        if (text.startsWith(QChar(0xFEFF))) text.remove(0, 1);
    } else {
        text = zk::Cp932::decode(bytes);
    }
    // Must come before the final line break is added: an empty file would otherwise turn into a
    // memo of one blank line. ConvertMemo creates no row for an empty result.
    if (text.isEmpty()) return {};
    // Held as lines and joined again: every line ends with a line break.
    QString lines = NormalizeLineBreaks(text);
    if (!lines.endsWith(QStringLiteral("\r\n"))) lines += QStringLiteral("\r\n");
    return lines;
}

}  // namespace

TConvertFromBDE::TConvertFromBDE(TMyRegistryIniFile& userSettings)
    : FUserSettings(userSettings)
{
}

TConvertFromBDE::~TConvertFromBDE() = default;

QDate TConvertFromBDE::LockDate() const
{
    // FLockDate counts days from DayZero, and 0 means no lock. For example, 42370 gives 1 January
    // 2016.
    return FLockDate == 0 ? QDate() : DayZero.addDays(FLockDate);
}

void TConvertFromBDE::SetStatusText(const QString& text)
{
    qCDebug(lcConvert) << text;
    if (OnStatusText) OnStatusText(text);
}

void TConvertFromBDE::ShowProgress(int count)
{
    // Whole percent of FMaxCount, so row 1 of 3 shows as 33. With nothing to do it gives 100,
    // which also avoids dividing by zero. An unchanged percentage is not reported again, so a long
    // table does not call OnProgress for every row.
    const int pos = FMaxCount == 0 ? 100 : int(std::nearbyint(double(count) / double(FMaxCount) * 100.0));
    if (pos == FOldPos) return;
    FOldPos = pos;
    if (OnProgress) OnProgress(pos);
}

// ---------------------------------------------------------------- helpers

void TConvertFromBDE::OpenTable(TClientDataSet& ds, const QString& sql)
{
    // The two client data sets are reused for table after table, so the previous columns are
    // dropped before the new query is opened. TField references taken earlier must be looked up
    // again after this.
    ds.Close();
    ds.ClearFields();
    ds.SetCommandText(sql);
    ds.Open();
}

void TConvertFromBDE::StartTransaction()
{
    // Joins a transaction that is already active, so steps can call this freely and work left open
    // by one step is stored by the next Commit.
    zk::db::Transaction& tx = FCreateDatMod->CreateTransaction();
    if (!tx.isActive()) tx.start();
}

void TConvertFromBDE::Commit()
{
    zk::db::Transaction& tx = FCreateDatMod->CreateTransaction();
    if (tx.isActive()) tx.commit();
}

void TConvertFromBDE::ApplyAndCommit(TClientDataSet& ds, bool stamp)
{
    // Runs before the transaction starts and changes only the pending rows. Passing false sends
    // them exactly as they were set.
    if (stamp) FCreateDatMod->RemakeApplyData(ds);
    StartTransaction();
    try {
        ds.ApplyUpdates(0);
    } catch (...) {
        // When an update fails, the rows that did go in are still committed, then the original
        // error is passed on. A second failure in Commit is swallowed so that it cannot hide the
        // first one. ExceureConvert relies on this when it keeps the partly filled file.
        try {
            Commit();
        } catch (...) {
        }
        throw;
    }
    Commit();
}

void TConvertFromBDE::Exec(const QString& sql, const QList<QPair<QString, QVariant>>& params)
{
    // Leaves the transaction open after executing. A caller that does not commit, such as
    // SetFixedByLockDate or SetZeiritu, has its changes stored by the Commit of a later step, or
    // loses them if an error closes the connection first.
    StartTransaction();
    zk::db::Query q(FCreateDatMod->CreateConnection(), &FCreateDatMod->CreateTransaction());
    q.setSql(sql);
    for (const auto& p : params) q.param(p.first).setValue(p.second);
    q.execute();
}

void TConvertFromBDE::TraceMissingFields(const TBDETable& table, const TClientDataSet& ds)
{
    // Compares names in both directions, for the log only; the conversion does not depend on it.
    // Returning early saves the two passes when debug output is off.
    if (!lcConvert().isDebugEnabled()) return;
    for (const auto& f : table.Data().Fields())
        if (!ds.FindField(f.Name)) qCDebug(lcConvert).noquote() << Txt::NoNewColumn + f.Name;
    for (int i = 0; i < ds.FieldCount(); ++i)
        if (!table.Data().HasField(ds.Fields(i).FieldName()))
            qCDebug(lcConvert).noquote() << Txt::NoOldField + ds.Fields(i).FieldName();
}

// ---------------------------------------------------------------- the run

void TConvertFromBDE::ExceureConvert(const QString& inDataBaseDir, const std::vector<TBDETable*>& inDataSetList,
                                     const QString& inDBFileName, const QString& inUserId, const QString& inPassWord,
                                     const QString& inDataPassWord, const QList<int>& inDupList, int inSiwakeMaxNo)
{
    SetStatusText(Txt::CreatingDB);
    // No percentage equals -1, so the first call of ShowProgress is reported even when it is 0.
    FOldPos = -1;
    FMaxCount = 0;
    // The database grows under this name, and inDBFileName appears only through a rename, either
    // at the end or in the catch block.
    const QString making = TCreateDatMod::MakingName(inDBFileName);
    QFile::remove(making);  // left by a conversion that was cut short
    FCreateDatMod = std::make_unique<TCreateDatMod>();
    FCreateDatMod->SetLogonUserName(QString::fromLatin1(UpdateUser));
    // Set once the file exists. The catch block reads it, so a failure in CreateDB does not lead
    // to a rename.
    bool created = false;
    try {
        if (!FCreateDatMod->CreateDB(making, inUserId, ovFireBied3, inPassWord))
            throw zk::Exception(QStringLiteral("家計簿ファイルを作成できません: ") + inDBFileName);
        created = true;
        FCreateDatMod->CreateTable(making, inUserId, ovFireBied3, inPassWord);
        zk::db::Connection& c = FCreateDatMod->CreateConnection();
        zk::db::Transaction* tx = &FCreateDatMod->CreateTransaction();
        // Both providers share one connection and one transaction, which lets ConvertMaster store
        // headers and lines together.
        FTablePrv = std::make_unique<zk::ds::TDataSetProvider>(c, tx);
        FTable2Prv = std::make_unique<zk::ds::TDataSetProvider>(c, tx);
        FTableClt = std::make_unique<TClientDataSet>();
        FTableClt->SetName(QStringLiteral("TableClt"));
        FTableClt->SetProvider(FTablePrv.get());
        FTable2Clt = std::make_unique<TClientDataSet>();
        FTable2Clt->SetName(QStringLiteral("Table2Clt"));
        FTable2Clt->SetProvider(FTable2Prv.get());
        // Each apply moves the bar too.
        const auto applyProgress = [this](zk::ds::TDeltaDataSet& delta, zk::ds::TUpdateKind, bool&) {
            // The position among the pending changes is measured against the same FMaxCount as the
            // reading loop, so the bar can run twice for a table: once while rows are read and
            // once while they are stored.
            ShowProgress(delta.RecNo());
        };
        FTablePrv->BeforeUpdateRecord = applyProgress;
        FTable2Prv->BeforeUpdateRecord = applyProgress;

        // The order matters. Settings come first because the fix-ups need the lock date, closing
        // month and year shift. Tables come next, since the fix-ups update rows that must already
        // exist. SetSequences is last, after the final insert.
        ConvertSetting(inDataBaseDir, inDataPassWord);
        ConvertMemo(inDataBaseDir);
        ConvertTables(inDataSetList, inDupList, inSiwakeMaxNo);
        SetFixedByLockDate();
        SetCreditAutoPay();
        SetZeiritu();
        SetCreditGetudo();
        SetVoucherRecDate();
        SetReserveOrigin();
        AddYamaNoHi();
        AddYamaNoHiDays();
        SetSequences();
        // Stores whatever the last steps left in an open transaction.
        FCreateDatMod->Commit();
    } catch (...) {
        // Client data sets hold pointers to the providers, and the providers use the connection of
        // FCreateDatMod, so they are released in that order.
        FTableClt.reset();
        FTable2Clt.reset();
        FTablePrv.reset();
        FTable2Prv.reset();
        FCreateDatMod.reset();  // closes the connection: uncommitted work is lost
        // What was committed stays on disk under the book's name.
        if (created && !QFileInfo::exists(inDBFileName)) QFile::rename(making, inDBFileName);
        throw;
    }
    FTableClt.reset();
    FTable2Clt.reset();
    FTablePrv.reset();
    FTable2Prv.reset();
    // The database is closed before its file is renamed.
    FCreateDatMod->Close();
    FCreateDatMod.reset();
    // QFile::rename does not overwrite, so an existing file under the book's name makes this fail.
    // The finished working file is then deleted and the error raised. This is outside the try
    // block, so the rename in the catch block does not run.
    if (!QFile::rename(making, inDBFileName)) {
        QFile::remove(making);
        throw zk::Exception(QStringLiteral("家計簿ファイルを作成できません: ") + inDBFileName);
    }
    SetStatusText(Txt::Done);
}

// ---------------------------------------------------------------- settings and memo

void TConvertFromBDE::ConvertSetting(const QString& dir, const QString& dataPassword)
{
    SetStatusText(Txt::Setting);
    // Without a readable LockDate in the file it stays 0, and SetFixedByLockDate then changes
    // nothing. A value from an earlier run must not carry over.
    FLockDate = 0;
    TClientDataSet& ds = *FTableClt;
    OpenTable(ds, QStringLiteral("SELECT * FROM SETTING"));
    TMyMemIniFile ini(QDir(dir).filePath(QStringLiteral("ZumiVantorData.ini")));
    // Looks in all rows of SETTING, both those loaded by OpenTable and those just appended, so a
    // section and key pair is added at most once.
    const auto write = [&ds](const QString& section, const QString& ident, const QString& value) {
        // The first value wins.
        if (ds.Locate(QStringLiteral("SECTION;IDENT"), {section, ident})) return;
        ds.Append();
        ds.FieldByName(QStringLiteral("SECTION")).SetValue(section);
        ds.FieldByName(QStringLiteral("IDENT")).SetValue(ident);
        ds.FieldByName(QStringLiteral("SETVALUE")).SetValue(value);
        ds.Post();
    };
    const QStringList commonKeys{QStringLiteral("YokoMove"), QStringLiteral("AppendLeft"),
                                 QStringLiteral("CodeInput")};
    // Goes through the entries of the file and matches each against the listed keys without regard
    // to case. An entry that matches nothing is dropped.
    for (const TSettingSection& s : SettingSections()) {
        const QString section = QString::fromLatin1(s.Section);
        for (const auto& [name, value] : ini.ReadSectionValues(section)) {
            for (const char* k : s.Keys) {
                const QString key = QString::fromLatin1(k);
                if (key.compare(name, Qt::CaseInsensitive) != 0) continue;
                // For a boolean key only the exact text "1" becomes "True"; "0", an empty value
                // and anything else become "False".
                write(section, key,
                      IsBooleanKey(key) ? (value == u'1' ? QStringLiteral("True") : QStringLiteral("False")) : value);
                // The text has already been written to SETTING; the number is an extra use of it.
                // "LockDate=42370" is stored as that text and also sets FLockDate to 42370, while
                // SimeTuki and ShiftNendo go to OldFormat for SetCreditGetudo.
                const std::optional<qint32> number = TMyMemIniFile::ReadInteger(value);
                if (!number) continue;  // kept as text, ignored as a number
                if (key == QStringLiteral("LockDate")) FLockDate = *number;
                else if (key == QStringLiteral("SimeTuki")) OldFormat::SimeTuki = *number;
                else if (key == QStringLiteral("ShiftNendo")) OldFormat::ShiftNendo = *number;
            }
            // The comparison is by content, not by pointer. In the remaining sections a common key
            // with value 1 turns on the user's own setting, outside the book. A 0 is ignored, so
            // one section with 1 is enough and a later section cannot turn it off again.
            if (s.Section == QByteArrayView("Sime") || s.Section == QByteArrayView("State")) continue;
            for (const QString& key : commonKeys)
                if (key.compare(name, Qt::CaseInsensitive) == 0 && value == u'1')
                    FUserSettings.SetData(QStringLiteral("Common"), key, true);
        }
    }
    // These two rows do not come from the old file and are written for every converted book.
    write(QStringLiteral("Data"), QStringLiteral("Ver2Converted"), QStringLiteral("True"));
    // The account book's login compares the typed text with this value as
    // it stands; an empty one asks for nothing.
    write(QStringLiteral("User"), QStringLiteral("Password"), dataPassword);
    FMaxCount = ds.RecordCount();
    ApplyAndCommit(ds, false);
    ds.Close();
}

void TConvertFromBDE::ConvertMemo(const QString& dir)
{
    SetStatusText(Txt::Memo);
    const QString path = QDir(dir).filePath(QStringLiteral("MemoRandum.txt"));
    // A book without a memo file, or with an empty one, is normal: MEMORANDUM is then left as it
    // was created.
    if (!QFileInfo::exists(path)) return;
    const QString text = ReadMemoFile(path);
    if (text.isEmpty()) return;
    TClientDataSet& ds = *FTableClt;
    OpenTable(ds, QStringLiteral("SELECT * FROM MEMORANDUM"));
    ds.Append();
    // The old book has a single memo text, so the number can be fixed at 1.
    ds.FieldByName(QStringLiteral("DATANO")).SetValue(1);
    ds.FieldByName(QStringLiteral("TITLE")).SetValue(QStringLiteral("メモ1"));
    // The memo pad loads a text that is not rich text as the system code
    // page; a text that page cannot hold goes in as rich text.
    int unmappable = 0;
    QByteArray bytes = zk::Cp932::encode(text, &unmappable);
    // The count covers characters the code page lacks. One emoji in a Japanese text makes it 1,
    // and the whole text is then stored as rich text, because the encoded bytes would have lost
    // that character.
    if (unmappable > 0) bytes = PlainTextToRtf(text);
    ds.FieldByName(QStringLiteral("MEMORANDUM")).SetValue(bytes);
    ds.FieldByName(QStringLiteral("DELETED")).SetValue(false);
    ds.Post();
    // One row is applied, so the bar goes straight to 100.
    FMaxCount = 1;
    ApplyAndCommit(ds);
    ds.Close();
}

// ---------------------------------------------------------------- tables

void TConvertFromBDE::ConvertTables(const std::vector<TBDETable*>& tables, const QList<int>& dupList,
                                    int siwakeMaxNo)
{
    // Tables are converted in the order of the list. The file name, compared without regard to
    // case, picks the method: three tables need their own handling, Number.db is skipped, and the
    // rest go to ConvertOtherTable, which derives the new table's name from the file.
    for (TBDETable* table : tables) {
        const QString name = table->TableName();
        if (name.compare(QStringLiteral("Number.db"), Qt::CaseInsensitive) == 0) continue;
        if (name.compare(QStringLiteral("Himoku.db"), Qt::CaseInsensitive) == 0) ConvertHimoku(*table);
        else if (name.compare(QStringLiteral("Master.DB"), Qt::CaseInsensitive) == 0)
            ConvertMaster(*table, dupList, siwakeMaxNo);
        else if (name.compare(QStringLiteral("Memo.db"), Qt::CaseInsensitive) == 0) ConvertDiary(*table);
        else ConvertOtherTable(*table);
    }
}

void TConvertFromBDE::ConvertHimoku(TBDETable& table)
{
    ShowProgress(0);
    SetStatusText(Txt::Himoku);
    qCDebug(lcConvert).noquote() << Txt::TableName + QStringLiteral("HIMOKU");
    TClientDataSet& ds = *FTableClt;
    OpenTable(ds, QStringLiteral("SELECT * FROM HIMOKU"));
    FMaxCount = table.RecordCount();
    // Two copy lists: `all` fills a newly added category, while `root` updates a row the new book
    // already has and so leaves out what that row must keep.
    const auto all = SameNamedFields(table, ds, {QStringLiteral("SIMEHISTROY")});
    const auto root = SameNamedFields(table, ds,
                                      {QStringLiteral("CODE"), QStringLiteral("POS"), QStringLiteral("NAME"),
                                       QStringLiteral("MEMO"), QStringLiteral("BUNRUI"), QStringLiteral("VISIBLE"),
                                       QStringLiteral("SYSTEM"), QStringLiteral("TOKUBETU"),
                                       QStringLiteral("SIMEHISTROY")});
    TField& code = ds.FieldByName(QStringLiteral("CODE"));
    TField& name = ds.FieldByName(QStringLiteral("NAME"));
    TField& aimai = ds.FieldByName(QStringLiteral("AIMAI"));
    TField& bunrui = ds.FieldByName(QStringLiteral("BUNRUI"));
    for (int row = 0; row < table.RecordCount(); ++row) {
        const int oldCode = table.Value(row, QStringLiteral("CODE")).toInt();
        // Codes from 100 up become new rows, codes up to 3 update existing roots, and codes 4 to
        // 99 are not carried over.
        if (oldCode >= 100) {
            ds.Append();
            // Defaults go in first so that the copy can overwrite them; columns unknown to the old
            // table keep the default.
            SetNewHimokuDefault(ds, 0);
            CopyFields(table, row, all);
            // Set after the copy, so it holds even if the old table has a field of this name.
            ds.FieldByName(QStringLiteral("AUTOPAY")).SetValue(false);
            const int oldBunrui = table.Value(row, QStringLiteral("BUNRUI")).toInt();
            // Kinds above 2 move up by 50, so 3 becomes 53, while 1 and 2 keep their numbers.
            // SetReserveOrigin later relies on 1 and 2 being unchanged.
            const int newBunrui = oldBunrui > 2 ? oldBunrui + 50 : oldBunrui;
            bunrui.SetValue(newBunrui);
            aimai.SetValue(GetAimaiText(name.AsString()));
            ds.FieldByName(QStringLiteral("NODETYPE")).SetValue(60);
            // The parent node is found from the old kind, not the shifted one, because
            // FindBunruiBDE knows the old numbers. A kind in group bu1Sisan, for example, goes
            // under 51. If the kind is unknown or in no listed group, the shifted number itself
            // serves as parent.
            int oya = newBunrui;
            if (const TBunruiRec* kind = FindBunruiBDE(oldBunrui)) {
                switch (kind->Bu1) {
                case bu1Iri: oya = 1; break;
                case bu1Deru: oya = 2; break;
                case bu1Sisan: oya = 51; break;
                case bu1Fusai: oya = 52; break;
                default: break;
                }
            }
            ds.FieldByName(QStringLiteral("OYACODE")).SetValue(oya);
            // A category without a name shows its code instead, such as "123". The search text was
            // made from the empty name above, so it has to be made again.
            if (name.AsString().isEmpty()) {
                name.SetValue(QString::number(code.AsInteger()));
                aimai.SetValue(GetAimaiText(name.AsString()));
            }
            ds.Post();
        } else if (oldCode <= 3) {
            // A root keeps the new book's name, place, kind and visibility.
            if (ds.Locate(QStringLiteral("CODE"), oldCode)) {
                // Edits the row found by Locate; a root the new book does not have is left out,
                // not added.
                ds.Edit();
                CopyFields(table, row, root);
                ds.Post();
            }
        }
        ShowProgress(row + 1);
    }
    ApplyAndCommit(ds);
    ds.Close();
}

void TConvertFromBDE::ConvertMaster(TBDETable& table, const QList<int>& dupList, int siwakeMaxNo)
{
    ShowProgress(0);
    SetStatusText(Txt::Siwake);
    qCDebug(lcConvert).noquote() << Txt::TableName + QStringLiteral("SIWAKE");
    // One pass over the old table fills both sets: each numbered row becomes a line, and the first
    // row of a voucher also gives its header.
    TClientDataSet& head = *FTable2Clt;
    TClientDataSet& line = *FTableClt;
    OpenTable(head, QStringLiteral("SELECT * FROM SIWAKE_HEADER"));
    OpenTable(line, QStringLiteral("SELECT * FROM SIWAKE"));
    // Holds the numbers known to occur more than once. The flag turns true when the first line
    // with that number has been read.
    QHash<int, bool> seen;
    for (int no : dupList) seen.insert(no, false);
    TraceMissingFields(table, line);
    FMaxCount = table.RecordCount();

    const auto copies = SameNamedFields(table, line);
    const auto& px = table.Data();
    // Field positions and columns are looked up once here, since the loop below runs for every
    // journal row.
    const int fDataNo = px.FieldByName(QStringLiteral("DATANO"));
    const int fRecDate = px.FieldByName(QStringLiteral("RECDATE"));
    const int fLookupNo = px.FieldByName(QStringLiteral("LOOKUPNO"));
    const int fStyle = px.FieldByName(QStringLiteral("STYLE"));
    const int fReceiptNo = px.FieldByName(QStringLiteral("RECEIPTNO"));
    const int fKariSide = px.FieldByName(QStringLiteral("KARISIDE"));
    const int fKariCode = px.FieldByName(QStringLiteral("KARICODE"));
    const int fKasiCode = px.FieldByName(QStringLiteral("KASICODE"));
    TField& dataNo = line.FieldByName(QStringLiteral("DATANO"));
    TField& reserveGetudo = line.FieldByName(QStringLiteral("RESERVEGETUDO"));
    TField& creditGetudo = line.FieldByName(QStringLiteral("CREDITGETUDO"));
    TField& payGetudo = line.FieldByName(QStringLiteral("PAYGETUDO"));
    TField& payDataNo = line.FieldByName(QStringLiteral("PAYDATANO"));
    TField& payKind = line.FieldByName(QStringLiteral("PAYKIND"));
    const auto headField = [&head](const char* n) -> TField& { return head.FieldByName(QString::fromLatin1(n)); };
    TField& hDataNo = headField("DATANO");
    TField& hStyle = headField("STYLE");
    TField& hOrigin = headField("ORIGIN");
    TField& hRecKind = headField("RECKIND");
    TField& hRecDate = headField("RECDATE");
    TField& hShopCode = headField("SHOPCODE");
    TField& hHimokuCode = headField("HIMOKUCODE");
    TField& hGetudo = headField("GETUDO");
    TField& hDeleted = headField("DELETED");

    QSet<int> headers;
    // Must be at least the highest number in the old table, or the numbers handed out below would
    // clash with existing ones.
    int nextNo = siwakeMaxNo;
    line.DisableControls();
    head.DisableControls();
    for (int row = 0; row < px.RowCount(); ++row) {
        const int oldNo = px.Value(row, fDataNo).toInt();
        // Rows whose number is missing, zero or negative give neither a line nor a header.
        if (oldNo > 0) {
            line.Append();
            SetNewSiwakeDefault(line);
            CopyFields(table, row, copies);
            auto dup = seen.find(oldNo);
            // With siwakeMaxNo 500 and number 12 used three times, the lines get 12, 501 and 502.
            // Numbers not in dupList are kept without any check.
            if (dup != seen.end()) {
                // The first line keeps a repeated number; each later one gets a new one.
                if (dup.value()) dataNo.SetValue(++nextNo);
                dup.value() = true;
            }
            const QDate month = LookupMonth(px.Value(row, fLookupNo));
            const QDate recDate = px.Value(row, fRecDate).toDate();
            const int style = px.Value(row, fStyle).toInt();
            // A reservation takes the month from LOOKUPNO, or else the month of its date: without
            // one, 17 March 2015 gives 1 March 2015. The credit month is cleared because the
            // defaults or the copy may have filled it.
            if (style == int(dsReserve)) {
                reserveGetudo.SetValue(DateValue(month.isValid() ? month : FirstOfMonth(recDate)));
                creditGetudo.Clear();
            } else if (style == int(dsBillPay)) {
                // Here the month comes from the record date, not from LOOKUPNO. The two payment
                // references are emptied after the copy so that no old value stays in them.
                creditGetudo.SetValue(DateValue(FirstOfMonth(recDate)));
                payGetudo.Clear();
                payDataNo.Clear();
                payKind.SetValue(int(pkSeikyu));
            }
            line.Post();

            const int receiptNo = px.Value(row, fReceiptNo).toInt();
            // Only these four styles have a header row in the new book.
            const bool voucher = style == int(dsReceipt) || style == int(dsBill) || style == int(dsFree) ||
                                 style == int(dsPrePayed);
            // RECEIPTNO 0 means the line belongs to no voucher. The set lets just the first line
            // of a number create the header, so date, shop, category and month come from that
            // line.
            if (voucher && receiptNo != 0 && !headers.contains(receiptNo)) {
                headers.insert(receiptNo);
                head.Append();
                hDataNo.SetValue(receiptNo);
                hStyle.SetValue(style);
                // The line set still stands on the row just posted, so this reads the converted
                // values, not the old ones.
                hOrigin.SetValue(line.FieldByName(QStringLiteral("ORIGIN")).Value());
                hRecKind.SetValue(line.FieldByName(QStringLiteral("RECKIND")).Value());
                if (style == int(dsReceipt)) {
                    hRecDate.SetValue(DateValue(recDate));
                    hShopCode.SetValue(line.FieldByName(QStringLiteral("SHOPCODE")).Value());
                } else if (style == int(dsBill) || style == int(dsPrePayed)) {
                    // KARISIDE says which side of the entry holds the header's category: KARICODE
                    // when true, KASICODE otherwise. SetCreditGetudo later uses this category to
                    // find the payment cycle, and SetVoucherRecDate matches it with KARICODE.
                    hHimokuCode.SetValue(px.Value(row, fKariSide).toBool() ? px.Value(row, fKariCode)
                                                                           : px.Value(row, fKasiCode));
                    hGetudo.SetValue(DateValue(month));
                } else {
                    hGetudo.SetValue(DateValue(month));
                }
                hDeleted.SetValue(false);
                head.Post();
            }
        }
        ShowProgress(row + 1);
    }
    line.EnableControls();
    head.EnableControls();
    // Both sets are prepared before the transaction starts, as in ApplyAndCommit. The sequence is
    // written out here because two data sets share one transaction.
    FCreateDatMod->RemakeApplyData(head);
    FCreateDatMod->RemakeApplyData(line);
    StartTransaction();
    try {
        // Headers go in before the lines that refer to them by RECEIPTNO. On an error the part
        // already applied is committed and the error passed on.
        head.ApplyUpdates(0);
        line.ApplyUpdates(0);
    } catch (...) {
        try {
            Commit();
        } catch (...) {
        }
        throw;
    }
    Commit();
    head.Close();
    line.Close();
}

void TConvertFromBDE::ConvertDiary(TBDETable& table)
{
    ShowProgress(0);
    SetStatusText(Txt::Diary);
    qCDebug(lcConvert).noquote() << Txt::TableName + QStringLiteral("MEMO");
    TClientDataSet& ds = *FTableClt;
    OpenTable(ds, QStringLiteral("SELECT * FROM DIARY"));
    FMaxCount = table.RecordCount();
    // The new diary holds one text per date; an old book may hold several
    // (one per first-version menu row): they are joined in number order.
    QMap<QDate, QMap<int, QString>> byDate;
    for (int row = 0; row < table.RecordCount(); ++row) {
        const QVariant date = table.Value(row, QStringLiteral("RECDATE"));
        const QVariant memo = table.Value(row, QStringLiteral("MEMO"));
        // A row without a date has no place in the new diary, and one without text adds nothing.
        if (date.isNull() || !date.isValid() || memo.isNull() || !memo.isValid()) continue;
        QMap<int, QString>& texts = byDate[date.toDate()];
        // Two rows of one date that both carry number 5 are filed as 5 and 6, so neither text
        // replaces the other.
        int no = table.Value(row, QStringLiteral("DATANO")).toInt();
        while (texts.contains(no)) ++no;  // a number repeated: reading order
        texts.insert(no, NormalizeLineBreaks(memo.toString()));
    }
    TField& recDate = ds.FieldByName(QStringLiteral("RECDATE"));
    TField& rich = ds.FieldByName(QStringLiteral("RICHMEMO"));
    TField& plain = ds.FieldByName(QStringLiteral("PLAINMEMO"));
    TField& deleted = ds.FieldByName(QStringLiteral("DELETED"));
    int count = 0;
    ds.DisableControls();
    for (auto it = byDate.cbegin(); it != byDate.cend(); ++it) {
        // The inner map is sorted by number, so "A" under 1 and "B" under 2 give "A", a line
        // break, "B", whatever their order in the old table.
        const QString text = it.value().values().join(QStringLiteral("\r\n"));
        ds.Append();
        recDate.SetValue(it.key());
        rich.SetValue(PlainTextToRtf(text));
        plain.SetValue(text);
        deleted.SetValue(false);
        ds.Post();
        // Counts old rows, not dates, because FMaxCount is the number of old rows.
        count += int(it.value().size());
        ShowProgress(count);
    }
    ds.EnableControls();
    // Skipped rows are missing from the count, so the bar is brought to the end here.
    ShowProgress(FMaxCount);
    ApplyAndCommit(ds);
    ds.Close();
}

namespace {

// The budget rows of an old book by the new book's key (month, category,
// side): the old table has no key, so a month may hold two rows of one
// category. The first row of each key stands for all of them and carries
// their summed amount (set only when there was more than one row with an
// amount); the other rows go.
struct TBudgetRows {
    QHash<int, std::optional<zk::Currency>> Amounts;  // first row of a key -> summed amount
};

// A value that is already Currency is taken as it is; only other types pass through a double.
zk::Currency BudgetAmount(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<zk::Currency>()) return v.value<zk::Currency>();
    return zk::Currency::fromDouble(v.toDouble());
}

// The result tells the caller three things about a row: not in the map means drop it, an entry
// without a value means leave the copied amount alone, and an entry with a value means replace the
// amount. Rows 3 and 8 of one key with amounts 1000 and 500 give a single entry, row 3 with 1500.
TBudgetRows SumBudgetRows(const TBDETable& table)
{
    struct TKeyRows {
        int First = -1;
        int Amounts = 0;
        zk::Currency Sum;
    };
    QHash<QString, TKeyRows> byKey;
    for (int row = 0; row < table.RecordCount(); ++row) {
        const auto old = [&](const char* n) { return table.Value(row, QString::fromLatin1(n)); };
        // The separator keeps the parts apart: without it, category 12 with side 1 and category 1
        // with side 21 would give the same key.
        const QString key = old("RECDATE").toDate().toString(Qt::ISODate) + u'|' + old("HIMOKUCODE").toString() + u'|' +
                            old("BUNRUI").toString();
        TKeyRows& k = byKey[key];
        // Rows are read in ascending order, so this keeps the lowest row number of the key.
        if (k.First < 0) k.First = row;
        const QVariant amount = old("KINGAKU");
        if (!amount.isNull() && amount.isValid()) {
            k.Sum += BudgetAmount(amount);
            ++k.Amounts;
        }
    }
    TBudgetRows rows;
    // One entry per key, so the loop in ConvertOtherTable can recognise a superfluous row just by
    // looking for its number.
    for (const TKeyRows& k : std::as_const(byKey))
        rows.Amounts.insert(k.First, k.Amounts > 1 ? std::optional<zk::Currency>(k.Sum) : std::nullopt);
    return rows;
}

}  // namespace

void TConvertFromBDE::ConvertOtherTable(TBDETable& table)
{
    ShowProgress(0);
    // A file named ShopMast.db gives SHOP. The name goes straight into the SELECT below, so after
    // these changes it has to be exactly that of a table in the new book.
    QString target = BaseName(table).toUpper();
    target.remove(QStringLiteral("MAST"), Qt::CaseInsensitive);
    if (target == QStringLiteral("AUTOINC")) return;
    if (target == QStringLiteral("DATE")) target = QStringLiteral("DATEMST");
    SetStatusText(target + Txt::Converting);
    qCDebug(lcConvert).noquote() << Txt::TableName + target;
    TClientDataSet& ds = *FTableClt;
    OpenTable(ds, QStringLiteral("SELECT * FROM ") + target);
    TraceMissingFields(table, ds);
    FMaxCount = table.RecordCount();
    const auto copies = SameNamedFields(table, ds);
    // HINMEI and SHOP lose their rows with codes up to 100, and PERSON keeps all of its rows; the
    // search text is set for all three.
    const bool masterNames = target == QStringLiteral("HINMEI") || target == QStringLiteral("SHOP");
    const bool named = masterNames || target == QStringLiteral("PERSON");
    // Null for a table without this column, hence the test before it is used.
    TField* deleted = ds.FindField(QStringLiteral("DELETED"));
    const auto set = [&ds](const char* n, const QVariant& v) { ds.FieldByName(QString::fromLatin1(n)).SetValue(v); };
    const bool budget = target == QStringLiteral("YOSAN");
    // Needs the whole table, since a later row can add to the amount of an earlier one, so it is
    // worked out before the loop.
    const TBudgetRows budgetRows = budget ? SumBudgetRows(table) : TBudgetRows();
    ds.DisableControls();
    for (int row = 0; row < table.RecordCount(); ++row) {
        const auto old = [&](const char* n) { return table.Value(row, QString::fromLatin1(n)); };
        // Three reasons to leave a row out: a low code in HINMEI or SHOP, a missing date in
        // DATELIST, or a budget row whose amount has been added to an earlier one.
        const bool skip = (masterNames && old("CODE").toInt() <= 100) ||
                          (target == QStringLiteral("DATELIST") && (old("RECDATE").isNull() || !old("RECDATE").isValid())) ||
                          (budget && !budgetRows.Amounts.contains(row));
        if (!skip) {
            ds.Append();
            // The plain copy comes first; the summed budget amount and the branches below then
            // overwrite or add what differs.
            CopyFields(table, row, copies);
            if (budget && budgetRows.Amounts.value(row)) set("KINGAKU", QVariant::fromValue(*budgetRows.Amounts.value(row)));
            // Most of these lines fill columns whose old field has another name, which the copy by
            // name cannot find: PERCENT goes to ZEIRITU, TYPE to DATETYPE. An empty PERCENT stays
            // empty instead of becoming 0. In RESERVELIST a RECKIND of 0 marks the row as deleted.
            if (target == QStringLiteral("ZEILIST")) {
                set("HIMOKUCODE", 2);
                set("ZEIRITU", old("PERCENT").isNull() ? QVariant() : QVariant(old("PERCENT").toDouble()));
            } else if (target == QStringLiteral("SIMEBILIST")) {
                set("HIMOKUCODE", old("CODE"));
            } else if (named) {
                set("AIMAI", GetAimaiText(ds.FieldByName(QStringLiteral("NAME")).AsString()));
                set("SYSTEM", false);
            } else if (target == QStringLiteral("DATEMST") || target == QStringLiteral("DATELIST")) {
                set("DATETYPE", old("TYPE"));
            } else if (target == QStringLiteral("RESERVELIST")) {
                set("DATANO", old("RECEIPTNO"));
                set("QUANTITY", 1.0);
                set("DELETED", old("RECKIND").toInt() == 0);
            }
            // RESERVELIST got its flag from RECKIND above, and a general false would wipe that
            // out.
            if (deleted && target != QStringLiteral("RESERVELIST")) deleted->SetValue(false);
            ds.Post();
        }
        // Skipped rows count too, so the bar reaches the end.
        ShowProgress(row + 1);
    }
    ds.EnableControls();
    ApplyAndCommit(ds);
    ds.Close();
}

// ---------------------------------------------------------------- fix-ups

void TConvertFromBDE::SetFixedByLockDate()
{
    SetStatusText(Txt::LockDate);
    if (FLockDate == 0) return;
    // The lock day itself is included: with a lock date of 31 December 2015, lines of that day are
    // fixed and those of 1 January 2016 are not. The change is committed by SetCreditAutoPay,
    // which runs next.
    Exec(QStringLiteral("UPDATE SIWAKE SET FIXED = TRUE WHERE RECDATE <= :LOCKDATE"),
         {{QStringLiteral("LOCKDATE"), LockDate()}});
}

void TConvertFromBDE::SetCreditAutoPay()
{
    ShowProgress(0);
    SetStatusText(Txt::CreditAutoPay);
    StartTransaction();
    // Read completely before the updates start, because they change the same table. The numbers
    // come from the new table, so a line renumbered in ConvertMaster is linked by its new number.
    QList<QPair<int, int>> pays;  // DATANO, RECEIPTNO
    {
        zk::db::Query q(FCreateDatMod->CreateConnection(), &FCreateDatMod->CreateTransaction());
        q.setSql(QStringLiteral("SELECT DATANO, RECEIPTNO FROM SIWAKE WHERE STYLE = 6 ORDER BY DATANO"));
        q.open();
        while (q.next()) pays.append({q.field(0).asInt(), q.field(1).asInt()});
    }
    FMaxCount = int(pays.size());
    // One statement serves for all pairs; only the two parameters change from one execution to the
    // next.
    zk::db::Query upd(FCreateDatMod->CreateConnection(), &FCreateDatMod->CreateTransaction());
    upd.setSql(QStringLiteral(
        "UPDATE SIWAKE SET PAYDATANO = :PAYDATANO, PAYKIND = 1 WHERE RECEIPTNO = :RECEIPTNO AND STYLE = 3"));
    // A STYLE 6 row numbered 700 with RECEIPTNO 45 puts PAYDATANO 700 on the STYLE 3 lines of
    // receipt 45. If two such rows share a receipt, the higher number wins, because the list is in
    // DATANO order.
    for (int i = 0; i < pays.size(); ++i) {
        upd.param(QStringLiteral("PAYDATANO")).setInt(pays[i].first);
        upd.param(QStringLiteral("RECEIPTNO")).setInt(pays[i].second);
        upd.execute();
        ShowProgress(i + 1);
    }
    Commit();
}

void TConvertFromBDE::SetZeiritu()
{
    SetStatusText(Txt::Zeiritu);
    // Takes the rate with the latest start date not after the record date. With a rate of 5 from 1
    // April 1997 and 8 from 1 April 2014, a line of 31 March 2014 gets 5 and one of the next day
    // gets 8.
    Exec(QStringLiteral("UPDATE SIWAKE S SET S.ZEIRITU = (SELECT FIRST 1 Z.ZEIRITU FROM ZEILIST Z "
                        "WHERE Z.STARTDATE <= S.RECDATE ORDER BY Z.STARTDATE DESC) "
                        "WHERE S.ZEIATUKAI IN (1, 2)"));
    // A line older than the first rate finds none and was set to NULL above, so this has to run
    // second.
    Exec(QStringLiteral("UPDATE SIWAKE SET ZEIRITU = 0 WHERE ZEIATUKAI IN (1, 2) AND ZEIRITU IS NULL"));
}

void TConvertFromBDE::SetCreditGetudo()
{
    ShowProgress(0);
    SetStatusText(Txt::CreditGetudo);
    StartTransaction();
    zk::db::Connection& c = FCreateDatMod->CreateConnection();
    zk::db::Transaction* tx = &FCreateDatMod->CreateTransaction();
    // Category code to payment cycle in months, with an empty cycle read as 0.
    QHash<int, int> cycles;
    {
        zk::db::Query q(c, tx);
        q.setSql(QStringLiteral("SELECT CODE, CYCLE FROM HIMOKU WHERE CODE >= 100"));
        q.open();
        while (q.next()) cycles.insert(q.field(0).asInt(), q.field(1).isNull() ? 0 : q.field(1).asInt());
    }
    struct THead {
        int DataNo;
        int HimokuCode;
        QDate Getudo;
    };
    QList<THead> heads;
    {
        // Read to the end before the updates begin. DATANO of a header is the voucher number,
        // which the lines carry as RECEIPTNO.
        zk::db::Query q(c, tx);
        q.setSql(QStringLiteral(
            "SELECT DATANO, HIMOKUCODE, GETUDO FROM SIWAKE_HEADER WHERE ORIGIN = 2 AND STYLE = 3 ORDER BY DATANO"));
        q.open();
        while (q.next())
            heads.append({q.field(0).asInt(), q.field(1).isNull() ? 0 : q.field(1).asInt(),
                          q.field(2).isNull() ? QDate() : q.field(2).asDate()});
    }
    FMaxCount = int(heads.size());
    zk::db::Query upd(c, tx);
    upd.setSql(QStringLiteral("UPDATE SIWAKE SET CREDITGETUDO = :CARD, PAYGETUDO = :PAY "
                              "WHERE RECEIPTNO = :RECEIPTNO AND STYLE = 3"));
    for (int i = 0; i < heads.size(); ++i) {
        // A missing month reads as day zero of the date system (December 1899).
        const QDate getudo = heads[i].Getudo.isValid() ? heads[i].Getudo : DayZero;
        // The header's year is a business year, while the lines need a calendar month, so the year
        // is corrected in two steps before the date is built.
        int year = getudo.year();
        const int month = getudo.month();
        // Months after the closing month belong to the calendar year before. With closing month 3
        // and no shift, May 2015 becomes May 2014, while February 2015 stays. With closing month
        // 12 this test is never true.
        if (month > OldFormat::SimeTuki) --year;
        year -= OldFormat::ShiftNendo;
        const QDate card(year, month, 1);
        // A header without a known category gets cycle 0, and the payment month then equals the
        // card month. Otherwise addMonths carries over the year end: December 2014 with cycle 1 is
        // paid in January 2015.
        const int cycle = cycles.value(heads[i].HimokuCode, 0);
        const QDate pay = cycle > 0 ? card.addMonths(cycle) : card;
        upd.param(QStringLiteral("CARD")).setDate(card);
        upd.param(QStringLiteral("PAY")).setDate(pay);
        // Updates all STYLE 3 lines of the voucher at once; a header without such lines changes
        // nothing.
        upd.param(QStringLiteral("RECEIPTNO")).setInt(heads[i].DataNo);
        upd.execute();
        ShowProgress(i + 1);
    }
    Commit();
}

void TConvertFromBDE::SetVoucherRecDate()
{
    SetStatusText(Txt::VoucherRecDate);
    // The header date is the earliest date among its undeleted lines that have the header's
    // category in KARICODE. If there is no such line, MIN gives NULL and the header has no date.
    Exec(QStringLiteral("UPDATE SIWAKE_HEADER H SET H.RECDATE = (SELECT MIN(S.RECDATE) FROM SIWAKE S "
                        "WHERE S.RECEIPTNO = H.DATANO AND S.DELETED = FALSE AND S.KARICODE = H.HIMOKUCODE) "
                        "WHERE H.STYLE = 8 AND H.DELETED = FALSE"));
    Commit();
}

void TConvertFromBDE::SetReserveOrigin()
{
    ShowProgress(0);
    SetStatusText(Txt::ReserveOrigin);
    StartTransaction();
    // Maps each category to its kind as converted. Codes not found, and categories without a kind,
    // count as 0, which is neither 1 nor 2.
    QHash<int, int> bunrui;
    {
        zk::db::Query q(FCreateDatMod->CreateConnection(), &FCreateDatMod->CreateTransaction());
        q.setSql(QStringLiteral("SELECT CODE, BUNRUI FROM HIMOKU"));
        q.open();
        while (q.next()) bunrui.insert(q.field(0).asInt(), q.field(1).isNull() ? 0 : q.field(1).asInt());
    }
    TClientDataSet& ds = *FTableClt;
    // The query filters on ORIGIN, the very column changed below. The edits stay in the client
    // data set until ApplyAndCommit, so they do not affect which rows the loop visits.
    OpenTable(ds, QStringLiteral("SELECT * FROM SIWAKE WHERE ORIGIN = 4"));
    FMaxCount = ds.RecordCount();
    TField& kari = ds.FieldByName(QStringLiteral("KARICODE"));
    TField& kasi = ds.FieldByName(QStringLiteral("KASICODE"));
    TField& origin = ds.FieldByName(QStringLiteral("ORIGIN"));
    int n = 0;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        const int debit = bunrui.value(kari.AsInteger(), 0);
        const int credit = bunrui.value(kasi.AsInteger(), 0);
        // Kind 2 on the debit side alone gives ogDeru, and kind 1 on the credit side alone gives
        // ogIri. If both hold or neither does, it stays ogKouza. Debit kind 2 with credit kind 53,
        // for instance, gives ogDeru.
        int value = int(ogKouza);
        if (debit == 2 && credit != 1) value = int(ogDeru);
        else if (debit != 2 && credit == 1) value = int(ogIri);
        ds.Edit();
        origin.SetValue(value);
        ds.Post();
        ShowProgress(++n);
    }
    ApplyAndCommit(ds, false);
    ds.Close();
}

void TConvertFromBDE::AddYamaNoHi()
{
    zk::db::Connection& c = FCreateDatMod->CreateConnection();
    zk::db::Transaction& tx = FCreateDatMod->CreateTransaction();
    StartTransaction();
    zk::db::Query q(c, &tx);
    // The inner SELECT has no condition, so it finds the highest number in the whole table even
    // though the count covers 11 August only.
    q.setSql(QStringLiteral("SELECT COUNT(*), (SELECT MAX(DATANO) FROM DATEMST) FROM DATEMST "
                            "WHERE AYEAR = 0 AND AMONTH = 8 AND ADAY = 11"));
    q.open();
    q.next();
    const bool present = q.field(0).asInt() > 0;
    // An empty holiday master has no highest number: the row is the first.
    const int next = q.field(1).isNull() ? 1 : q.field(1).asInt() + 1;
    // The result is closed before the INSERT goes to the same table.
    q.close();
    // An existing entry for 11 August is left as it is, whatever its name.
    if (!present) {
        Exec(QStringLiteral("INSERT INTO DATEMST (DATANO, NAME, AYEAR, AMONTH, ADAY, AWEEK, YOBI, DATETYPE, STARTDAY, "
                            "ENDDAY, DELETED, UPDATEUSER, UPDATETIME) VALUES (:DATANO, :NAME, 0, 8, 11, 0, 0, 1, "
                            ":STARTDAY, NULL, FALSE, :UPDATEUSER, :UPDATETIME)"),
             {{QStringLiteral("DATANO"), next},
              {QStringLiteral("NAME"), Txt::YamaNoHi},
              {QStringLiteral("STARTDAY"), QDate(2016, 1, 1)},
              {QStringLiteral("UPDATEUSER"), QString::fromLatin1(UpdateUser)},
              {QStringLiteral("UPDATETIME"), QDateTime(QDate(2000, 1, 1), QTime(0, 0))}});
    }
    // Makes the row permanent but keeps the transaction in use; the final Commit in ExceureConvert
    // ends it.
    tx.commitRetaining();
}

void TConvertFromBDE::AddYamaNoHiDays()
{
    zk::db::Connection& c = FCreateDatMod->CreateConnection();
    zk::db::Transaction& tx = FCreateDatMod->CreateTransaction();
    StartTransaction();
    // Only years that the book's day list already covers get the day. A list with entries for 2016
    // and none for 2017 gains 11 August 2016 alone.
    for (int year : {2016, 2017}) {
        const QDate day(year, 8, 11);
        zk::db::Query q(c, &tx);
        q.setSql(QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN RECDATE = :DAY THEN 1 ELSE 0 END), "
                                "(SELECT MAX(DATANO) FROM DATELIST) FROM DATELIST "
                                "WHERE RECDATE BETWEEN :FIRST AND :LAST"));
        q.param(QStringLiteral("DAY")).setDate(day);
        q.param(QStringLiteral("FIRST")).setDate(QDate(year, 1, 1));
        q.param(QStringLiteral("LAST")).setDate(QDate(year, 12, 31));
        q.open();
        q.next();
        const int inYear = q.field(0).asInt();
        // SUM over no rows is NULL, unlike COUNT, so a year without entries is read as 0 here.
        const int onDay = q.field(1).isNull() ? 0 : q.field(1).asInt();
        // Asked again in each pass, and the query sees the row just inserted in the same
        // transaction. From a highest number of 340, the two years get 341 and 342.
        const int next = q.field(2).isNull() ? 1 : q.field(2).asInt() + 1;
        q.close();
        // Any entry already on that day, under whatever name, also prevents the insert.
        if (inYear == 0 || onDay > 0) continue;
        Exec(QStringLiteral("INSERT INTO DATELIST (DATANO, RECDATE, NAME, DATETYPE, COMMENT, DELETED, UPDATEUSER, "
                            "UPDATETIME) VALUES (:DATANO, :RECDATE, :NAME, 1, NULL, FALSE, :UPDATEUSER, :UPDATETIME)"),
             {{QStringLiteral("DATANO"), next},
              {QStringLiteral("RECDATE"), day},
              {QStringLiteral("NAME"), Txt::YamaNoHi},
              {QStringLiteral("UPDATEUSER"), QString::fromLatin1(UpdateUser)},
              {QStringLiteral("UPDATETIME"), QDateTime(QDate(2000, 1, 1), QTime(0, 0))}});
    }
    tx.commitRetaining();
}

void TConvertFromBDE::SetSequences()
{
    // The steps before this inserted rows with numbers of their own, so it has to follow the last
    // of them. What it leaves uncommitted is stored by the Commit that ExceureConvert calls next.
    SetStatusText(Txt::Sequences);
    FCreateDatMod->SetSequence(false);
}
