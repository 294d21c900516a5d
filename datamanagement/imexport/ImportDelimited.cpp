// Delimited text written by another program: the rows are read with the
// mapping's options, checked, and turned into journal lines (both sides,
// vouchers balanced and split through the sundry account, styles, origins
// and tax handling) in InterClt, from where the save writes them.
#include "ImportCore.h"

#include "CommonState.h"
#include "DatMod.h"
#include "DateEngine.h"
#include "DataFormat.h"
#include "ExportTable.h"
#include "Prompt.h"


namespace zk::imexport {

namespace delimited_detail {

QString dlMsg(const char* text) { return QString::fromUtf8(text); }

// The fields of InterClt a conversion writes, bound once.
struct LineFields {
    // The references act on whichever row of the table is current: FillVoucherLine binds them
    // before Append and then writes the new line through them.
    explicit LineFields(TImportTable& d)
        : importNo(d.FieldByName(QStringLiteral("ImportNo"))), kari(d.FieldByName(QStringLiteral("KARICODE"))),
          kasi(d.FieldByName(QStringLiteral("KASICODE"))), gaku(d.FieldByName(QStringLiteral("KINGAKU"))),
          zei(d.FieldByName(QStringLiteral("ZEIATUKAI"))), kariZei(d.FieldByName(QStringLiteral("KariZeiatu"))),
          kasiZei(d.FieldByName(QStringLiteral("KasiZeiatu"))), sucsses(d.FieldByName(QStringLiteral("Sucsses")))
    {
    }
    TImportField &importNo, &kari, &kasi, &gaku, &zei, &kariZei, &kasiZei, &sucsses;
};

// Keeps an empty field, -1, apart from a stored position 0. AddMotoRecord relies on this to
// recognise a comment row, and the voucher grouping uses -1 for a row without a receipt number.
int posOf(const TImportField& f) { return f.IsNull() ? -1 : f.AsInteger(); }

}  // namespace delimited_detail

using namespace delimited_detail;

// One source row, held in memory until the voucher's last row is known, because the shape of the
// lines depends on the debit and credit categories of the whole voucher.
struct TImportCore::TMotoRecord {
    QDate RecDate;
    int ImportNo = 0, ReceiptNo = -1, GyoNo = 0;
    int KariIndex = -1, KasiIndex = -1;
    zk::Currency KariGaku, KasiGaku;
    bool Comment = false;
    QVariant HinmeiCode, ShopCode, PersonCode, GyoNoValue;
    bool ErrorData = false;
    QVariant ZeiIndex, KariZeiIndex, KasiZeiIndex;
};

// Must run before the mapping fills DelimitedOptions, since it throws away what is set there.
// Clearing FConverted makes saveSource return ImportClt until a new conversion has finished.
void TImportCore::SetupDelimitedImport()
{
    FOptions = TDelimitedOptions();
    FConverted = false;
}

bool TImportCore::ReadDelimitedRows()
{
    FConverted = false;
    if (FReadText.isEmpty()) return false;
    FZumiMode = false;
    // The rows hold names as converter positions, so the converter has to know the mode before the
    // first name is read.
    FHimokuConvertList.SetSimpleHimokuMode(SimpleHimokuMode());
    // The program's short date format is the file's during the read and
    // comes back on every way out.
    QString shortFormat = FOptions.dateFormat;
    // In Qt's date formats mm means minutes and MM months: yyyy/mm/dd from the options becomes
    // yyyy/MM/dd.
    shortFormat.replace(QStringLiteral("mm"), QStringLiteral("MM"));
    TSystemDateFormatScope dates(true, shortFormat);
    try {
        ReadImportRows();
        ValidateImportRows();
    } catch (const ECanceledError&) {
        // A cancel during the checks also ends here. The table is emptied so that a partly checked
        // file is not converted or saved.
        FFatelError = true;
        ImportClt.Reset();
        return false;
    }
    return true;
}

// The checks depend on the mapping. With one amount column the categories are checked here. With
// separate debit and credit amounts only the date is, since a row may have one side empty there
// and the voucher is judged later, in closeVoucher and MakeVoucherLines.
void TImportCore::ValidateImportRows()
{
    FFatelError = false;
    for (const TImportMessage& m : FImportErrorInfo)
        if (!m.text.isEmpty()) FFatelError = true;  // reading messages are all failures
    if (FProgress) FProgress->Start(dlMsg("データ検証中"), ImportClt.RecordCount());
    TImportField& recDate = ImportClt.FieldByName(QStringLiteral("RECDATE"));
    TImportField& himoku = ImportClt.FieldByName(QStringLiteral("HimokuCode"));
    TImportField& kari = ImportClt.FieldByName(QStringLiteral("KARICODE"));
    TImportField& kasi = ImportClt.FieldByName(QStringLiteral("KASICODE"));
    TImportField& sucsses = ImportClt.FieldByName(QStringLiteral("Sucsses"));
    TImportField& importNo = ImportClt.FieldByName(QStringLiteral("ImportNo"));
    const bool oneAmount = SimpleGakuMode(), oneCategory = SimpleHimokuMode();
    int n = 0;
    for (ImportClt.First(); !ImportClt.Eof(); ImportClt.Next()) {
        if (FProgress) {
            FProgress->SetPosNo(++n);
            if (FProgress->Canceled()) {
                FFatelError = true;
                throw ECanceledError();
            }
        }
        if (!sucsses.AsBoolean()) continue;  // its reading message is listed
        QString error;
        if (recDate.IsNull()) {
            error = dlMsg("エラー！！ 日付が空欄です。");
        } else if (oneAmount && oneCategory) {
            if (himoku.AsInteger() == 0) error = dlMsg("エラー！！ 費目が空欄です。");
        } else if (oneAmount) {
            // Position 0 counts as no category, so equality is tested last: two empty sides get
            // the message about empty fields and not the one about equal ones.
            const int d = kari.AsInteger(), c = kasi.AsInteger();
            if (d == 0 && c == 0) error = dlMsg("エラー！！ 借方費目、貸方費目とも空欄です。");
            else if (d == 0) error = dlMsg("エラー！！ 借方費目が空欄です。");
            else if (c == 0) error = dlMsg("エラー！！ 貸方費目が空欄です。");
            else if (d == c) error = dlMsg("エラー！！ 借方費目と貸方費目が同じです。");
        }
        if (error.isEmpty()) continue;
        sucsses.SetValue(false);
        addMessage(importNo.AsInteger(), error, true);
    }
}

// Runs after ReadDelimitedRows. One of the two passes appends lines to InterClt, FinishConversion
// completes them, and then FConverted switches the save from ImportClt to InterClt.
bool TImportCore::ConvertImportRows()
{
    const int failed = FailedCount(ImportClt);
    if (failed > 0 &&
        !zk::confirmOkCancel(QStringLiteral("%1").arg(failed) + dlMsg("行　読み飛ばします。\rよろしいですか？")))
        return false;
    FFatelError = false;
    // Cleared after the question, so that a user who stops still has the reading messages.
    FImportErrorInfo.clear();
    const bool ok = SimpleGakuMode() ? ConvertSingleAmountRows() : ConvertDebitCreditRows();
    if (!ok) return false;
    FinishConversion();
    FConverted = true;
    return true;
}

void TImportCore::addLineMessage(const QString& text, bool fails)
{
    LineFields l(InterClt);
    addMessage(l.importNo.AsInteger(), text, fails);
    if (fails) l.sucsses.SetValue(false);
}

// Income on the credit side and expense on the debit side: a line written
// the other way round is turned over with its amount negated.
void TImportCore::applySideRule(bool exchangeTax)
{
    LineFields l(InterClt);
    const TSyuSiIdo d = FHimokuConvertList.GetSyuSiIdo(l.kari.AsInteger());
    const TSyuSiIdo c = FHimokuConvertList.GetSyuSiIdo(l.kasi.AsInteger());
    // Income on the debit against an account on the credit, amount 500, becomes account against
    // income with -500. Income on the debit with expense on the credit meets both conditions and
    // is turned once. Two incomes or two expenses cannot be put right by turning, so they fail
    // below.
    if ((d == ssIri && c != ssIri) || (c == ssDeru && d != ssDeru)) {
        const QVariant k = l.kari.Value();
        l.kari.SetValue(l.kasi.Value());
        l.kasi.SetValue(k);
        if (!l.gaku.IsNull()) l.gaku.SetValue(QVariant::fromValue(zk::Currency() - l.gaku.AsCurrency()));
        // Voucher lines carry a tax value for each side, which has to move with its category.
        if (exchangeTax) {
            const QVariant z = l.kariZei.Value();
            l.kariZei.SetValue(l.kasiZei.Value());
            l.kasiZei.SetValue(z);
        }
        addLineMessage(dlMsg("貸借を反転し、金額をマイナスにしました。"), false);
    } else if ((d == ssIri && c == ssIri) || (d == ssDeru && c == ssDeru)) {
        addLineMessage(dlMsg("エラー！！　支出費目からの出金、もしくは、収入費目への出金はできません。"), true);
    }
}

bool TImportCore::ConvertSingleAmountRows()
{
    const bool oneCategory = SimpleHimokuMode();
    if (oneCategory) {
        // Without dialogs the name set beforehand is used. No answer from the dialog means the
        // user stopped, and InterClt is still untouched then.
        const std::optional<QString> aite = FDialogs ? FDialogs->SelectAite(FAiteName) : std::optional<QString>(FAiteName);
        if (!aite) return false;
        FAiteName = *aite;
        // The mode is meant for the GetIndex call below. The guard ends with this block, so the
        // mode is off again before the rows are converted, also when GetIndex throws.
        FHimokuConvertList.SetAiteMode(true);
        struct AiteOff {
            THimokuConvert& c;
            ~AiteOff() { c.SetAiteMode(false); }
        } off{FHimokuConvertList};
        FAiteCode = FHimokuConvertList.GetIndex(FAiteName, {ssKouza});
    }
    InterClt.Reset();
    TImportField& sucsses = ImportClt.FieldByName(QStringLiteral("Sucsses"));
    TImportField& himoku = ImportClt.FieldByName(QStringLiteral("HimokuCode"));
    LineFields l(InterClt);
    const int fieldCount = ImportClt.FieldCount();
    for (ImportClt.First(); !ImportClt.Eof(); ImportClt.Next()) {
        if (!sucsses.AsBoolean()) continue;
        InterClt.Append();
        // The new line's fields are empty: only the values the row holds are copied.
        for (int i = 0; i < fieldCount; ++i) {
            // The same index is used in both tables, which works only while both have their fields
            // in the same order.
            const QVariant v = ImportClt.Fields(i).Value();
            if (!zk::ds::IsNullValue(v)) InterClt.Fields(i).SetValue(v);
        }
        if (oneCategory) {
            const int cat = himoku.AsInteger();
            if (cat == 0) {
                addLineMessage(dlMsg("エラー！！ 費目が空欄です。"), true);
                continue;
            }
            const TSyuSiIdo kind = FHimokuConvertList.GetSyuSiIdo(cat);
            // An expense goes on the debit with the counter account on the credit; income goes the
            // other way round. When the category is itself an account, its stored direction
            // decides: kkKari puts it on the debit.
            const bool categoryDebit =
                kind == ssDeru || (kind == ssKouza && FHimokuConvertList.GetKariKasi(cat) == kkKari);
            l.kari.SetValue(categoryDebit ? cat : FAiteCode);
            l.kasi.SetValue(categoryDebit ? FAiteCode : cat);
            if (cat == FAiteCode) {
                addLineMessage(dlMsg("エラー！！ 借方費目と貸方費目が同じです。"), true);
                continue;
            }
        } else {
            const int d = l.kari.AsInteger(), c = l.kasi.AsInteger();
            QString error;
            if (d == 0 && c == 0) error = dlMsg("エラー！！ 借方費目、貸方費目とも空欄です。");
            else if (d == 0) error = dlMsg("エラー！！ 借方費目が空欄です。");
            else if (c == 0) error = dlMsg("エラー！！ 貸方費目が空欄です。");
            else if (d == c) error = dlMsg("エラー！！ 借方費目と貸方費目が同じです。");
            if (!error.isEmpty()) {
                addLineMessage(error, true);
                continue;
            }
        }
        applySideRule(false);
    }
    return true;
}

// Collects rows into vouchers and closes one when the next row shows that it has ended. Example
// with one receipt number: debit 1000, credit 600, credit 400 give the totals 1000/0, 1000/600 and
// 1000/1000, so a fourth row starts a new voucher even with the same number.
bool TImportCore::ConvertDebitCreditRows()
{
    FSyokutiIndex = FHimokuConvertList.SyokutiIndex();
    InterClt.Reset();
    FLocalDataNo = 0;
    TImportField& sucsses = ImportClt.FieldByName(QStringLiteral("Sucsses"));
    TImportField& receipt = ImportClt.FieldByName(QStringLiteral("RECEIPTNO"));
    std::vector<TMotoRecord> voucher;
    voucher.reserve(10);
    zk::Currency kariTotal, kasiTotal;
    bool hasCategory = false;
    for (ImportClt.First(); !ImportClt.Eof(); ImportClt.Next()) {
        if (!sucsses.AsBoolean()) continue;
        // hasCategory keeps leading comment rows in their voucher: their totals are 0 and 0, which
        // would otherwise count as balanced. Rows without a receipt number share -1 and are
        // separated from each other by balance alone.
        if (!voucher.empty() &&
            (posOf(receipt) != voucher.back().ReceiptNo || (kariTotal == kasiTotal && hasCategory))) {
            closeVoucher(voucher);
            kariTotal = kasiTotal = zk::Currency();
            hasCategory = false;
        }
        AddMotoRecord(voucher);
        const TMotoRecord& m = voucher.back();
        kariTotal += m.KariGaku;
        kasiTotal += m.KasiGaku;
        if (!m.Comment) hasCategory = true;
    }
    if (!voucher.empty()) closeVoucher(voucher);
    CheckSundryBalance();
    return true;
}

// Appends the current row of ImportClt to the voucher. Amounts of a comment row, one with neither
// category, are left at zero so that they cannot upset the balance.
void TImportCore::AddMotoRecord(std::vector<TMotoRecord>& voucher)
{
    auto f = [&](const char* n) -> TImportField& { return ImportClt.FieldByName(QLatin1String(n)); };
    TMotoRecord m;
    m.RecDate = f("RECDATE").AsDate();
    m.ImportNo = f("ImportNo").AsInteger();
    m.ReceiptNo = posOf(f("RECEIPTNO"));
    m.GyoNoValue = f("GYONO").Value();
    m.KariIndex = posOf(f("KARICODE"));
    m.KasiIndex = posOf(f("KASICODE"));
    m.Comment = m.KariIndex < 0 && m.KasiIndex < 0;
    if (!m.Comment) {
        m.KariGaku = f("KariGaku").IsNull() ? zk::Currency() : f("KariGaku").AsCurrency();
        m.KasiGaku = f("KasiGaku").IsNull() ? zk::Currency() : f("KasiGaku").AsCurrency();
    }
    m.HinmeiCode = f("HINMEICODE").Value();
    m.ShopCode = f("SHOPCODE").Value();
    m.PersonCode = f("PERSONCODE").Value();
    m.ZeiIndex = f("ZEIATUKAI").Value();
    m.KariZeiIndex = f("KariZeiatu").Value();
    m.KasiZeiIndex = f("KasiZeiatu").Value();
    voucher.push_back(std::move(m));
}

// Judges the voucher and makes its lines. An unbalanced one, for example 1000 against 900, still
// goes through MakeVoucherLines, but ErrorData, set before that call, marks its lines as failed.
void TImportCore::closeVoucher(std::vector<TMotoRecord>& voucher)
{
    zk::Currency kari, kasi;
    for (const TMotoRecord& m : voucher) {
        kari += m.KariGaku;
        kasi += m.KasiGaku;
    }
    if (kari != kasi) {
        FFatelError = true;
        FImportErrorInfo.append(
            {QString::fromUtf8(" 伝票番号 ＝ %1　エラー！！　貸借が一致しない伝票があります。").arg(voucher.front().ReceiptNo),
             voucher.front().ImportNo});
        for (TMotoRecord& m : voucher) m.ErrorData = true;
    }
    MakeVoucherLines(voucher);
    voucher.clear();
}

// Chooses the shape from how many rows have a debit and how many a credit category. A journal line
// holds one category on each side, so several on both sides have to go through the sundry account.
void TImportCore::MakeVoucherLines(const std::vector<TMotoRecord>& voucher)
{
    int debits = 0, credits = 0, oneDebit = -1, oneCredit = -1;
    for (const TMotoRecord& m : voucher) {
        if (m.KariIndex > 0) {
            ++debits;
            oneDebit = m.KariIndex;
        }
        if (m.KasiIndex > 0) {
            ++credits;
            oneCredit = m.KasiIndex;
        }
    }
    // A single debit and a single credit with the same category would give a line against itself,
    // so the counts are cleared to force the sundry split.
    if (debits == 1 && credits == 1 && oneDebit == oneCredit) debits = credits = 0;
    if (debits == 1 && credits == 1) {
        const TMotoRecord& m = voucher.front();
        if (!m.Comment) FillVoucherLine(m, m.KariIndex, m.KasiIndex, m.KariGaku, QString());
    } else if (debits == 1) {
        // The single debit faces the credits: debit A 1000 with credit B 600 on the first row and
        // credit C 400 on the second give A/B 600 and A/C 400.
        for (const TMotoRecord& m : voucher)
            if (!m.Comment) FillVoucherLine(m, oneDebit, m.KasiIndex, m.KasiGaku, QString());
    } else if (credits == 1) {
        for (const TMotoRecord& m : voucher)
            if (!m.Comment) FillVoucherLine(m, m.KariIndex, oneCredit, m.KariGaku, QString());
    } else {
        // Two debits of 300 and 700 with two credits of 400 and 600 become four lines, debits
        // first. The sundry account gets 1000 on each side, so a balanced voucher leaves it at
        // zero.
        const QString note = dlMsg("諸口に分解しました。");
        for (const TMotoRecord& m : voucher)
            if (m.KariIndex > 0) FillVoucherLine(m, m.KariIndex, FSyokutiIndex, m.KariGaku, note);
        for (const TMotoRecord& m : voucher)
            if (m.KasiIndex > 0) FillVoucherLine(m, FSyokutiIndex, m.KasiIndex, m.KasiGaku, note);
    }
}

// Appends one line to InterClt with the categories and amount the caller worked out. kari or kasi
// may be 0 or less for an empty side; such a line is stored with 0 there and fails.
void TImportCore::FillVoucherLine(const TMotoRecord& row, int kari, int kasi, zk::Currency amount, const QString& note)
{
    auto f = [&](const char* n) -> TImportField& { return InterClt.FieldByName(QLatin1String(n)); };
    LineFields l(InterClt);
    InterClt.Append();
    // Lines are numbered afresh from 1, because a split can make two lines out of one source row.
    l.importNo.SetValue(++FLocalDataNo);
    f("RECEIPTNO").SetValue(row.ReceiptNo < 0 ? QVariant() : QVariant(row.ReceiptNo));
    f("RECDATE").SetValue(row.RecDate);
    f("GYONO").SetValue(row.GyoNoValue);
    f("HINMEICODE").SetValue(row.HinmeiCode);
    f("SHOPCODE").SetValue(row.ShopCode);
    f("PERSONCODE").SetValue(row.PersonCode);
    l.zei.SetValue(row.ZeiIndex);
    l.kari.SetValue(std::max(kari, 0));
    l.kasi.SetValue(std::max(kasi, 0));
    l.gaku.SetValue(amount == zk::Currency() ? QVariant() : QVariant::fromValue(amount));
    l.sucsses.SetValue(!row.ErrorData);
    if (!note.isEmpty()) addLineMessage(note, false);
    // A row that leaves its own other side empty would make a line with no
    // category on that side: it never reaches the book.
    if (kari <= 0 || kasi <= 0) {
        const QString text = kari <= 0 ? dlMsg("エラー！！ 借方費目が空欄です。") : dlMsg("エラー！！ 貸方費目が空欄です。");
        addMessage(row.ImportNo, text, true);
        l.sucsses.SetValue(false);
        return;
    }
    const TSyuSiIdo d = FHimokuConvertList.GetSyuSiIdo(kari), c = FHimokuConvertList.GetSyuSiIdo(kasi);
    const bool exchanged = (d == ssIri && c != ssIri) || (c == ssDeru && d != ssDeru);
    // Written before applySideRule, so that the tax values are in place when it turns the sides
    // over.
    l.kariZei.SetValue(row.KariZeiIndex);
    l.kasiZei.SetValue(row.KasiZeiIndex);
    const bool ok = l.sucsses.AsBoolean();
    applySideRule(true);
    if (!exchanged && kari == kasi) addLineMessage(dlMsg("エラー！！ 借方費目と貸方費目が同じです。"), true);
    if (!ok) l.sucsses.SetValue(false);
}

// Looks at the source rows and not at the lines in InterClt, so it counts sundry entries the file
// itself holds and not those the split added. Failed rows are left out.
void TImportCore::CheckSundryBalance()
{
    TImportField& sucsses = ImportClt.FieldByName(QStringLiteral("Sucsses"));
    TImportField& kari = ImportClt.FieldByName(QStringLiteral("KARICODE"));
    TImportField& kasi = ImportClt.FieldByName(QStringLiteral("KASICODE"));
    TImportField& kariGaku = ImportClt.FieldByName(QStringLiteral("KariGaku"));
    TImportField& kasiGaku = ImportClt.FieldByName(QStringLiteral("KasiGaku"));
    zk::Currency d, c;
    for (ImportClt.First(); !ImportClt.Eof(); ImportClt.Next()) {
        if (!sucsses.AsBoolean()) continue;
        if (posOf(kari) == FSyokutiIndex && !kariGaku.IsNull()) d += kariGaku.AsCurrency();
        if (posOf(kasi) == FSyokutiIndex && !kasiGaku.IsNull()) c += kasiGaku.AsCurrency();
    }
    if (d != c) {
        FFatelError = true;
        FImportErrorInfo.append({dlMsg("エラー！！ 分解されたデータで諸口の貸借が一致しません。"), 0});
    }
}

// The fields of InterClt the last pass of a conversion reads and writes,
// and what of the mapping it asks on every line, found once.
struct TImportCore::TFinishFields {
    TFinishFields(TImportTable& d, const TDelimitedOptions& o)
        : recKind(f(d, "RECKIND")), style(f(d, "STYLE")), reserved(f(d, "RESERVED")), quantity(f(d, "QUANTITY")),
          gyono(f(d, "GYONO")), kari(f(d, "KARICODE")), kasi(f(d, "KASICODE")), origin(f(d, "ORIGIN")),
          receipt(f(d, "RECEIPTNO")), recDate(f(d, "RECDATE")), hStyle(f(d, "H_STYLE")), hOrigin(f(d, "H_ORIGIN")),
          hRecDate(f(d, "H_RECDATE")), hGetudo(f(d, "H_GETUDO")), hinmei(f(d, "HINMEICODE")), zei(f(d, "ZEIATUKAI")),
          kariZei(f(d, "KariZeiatu")), zeiMapped(o.Mapped(QStringLiteral("ZEIATUKAI"))),
          kariZeiMapped(o.Mapped(QStringLiteral("KariZeiatu")))
    {
    }
    static TImportField& f(TImportTable& d, const char* n) { return d.FieldByName(QLatin1String(n)); }
    TImportField &recKind, &style, &reserved, &quantity, &gyono, &kari, &kasi, &origin, &receipt, &recDate, &hStyle, &hOrigin,
        &hRecDate, &hGetudo, &hinmei, &zei, &kariZei;
    bool zeiMapped, kariZeiMapped;
};

// Fills what a plain line needs and the file may lack. FinishConversion calls it first and then
// overrides style, origin and line number for voucher lines, so the order matters.
void TImportCore::setLineDefaults(const TFinishFields& f, bool lineNoColumn)
{
    f.recKind.SetValue(1);
    f.style.SetValue(int(dsNormal));
    f.reserved.SetValue(false);
    if (f.quantity.IsNull()) f.quantity.SetValue(QVariant::fromValue(zk::Currency::fromInt(1)));
    if (!lineNoColumn) f.gyono.SetValue(1);
    else if (f.gyono.IsNull() || f.gyono.AsInteger() > 32767 || f.gyono.AsInteger() < -32768)
        f.gyono.SetValue(0);  // a journal line keeps its number in 16 bits
    const int kari = f.kari.AsInteger(), kasi = f.kasi.AsInteger();
    const TSyuSiIdo d = kari > 0 ? FHimokuConvertList.GetSyuSiIdo(kari) : ssNon;
    const TSyuSiIdo c = kasi > 0 ? FHimokuConvertList.GetSyuSiIdo(kasi) : ssNon;
    // An expense on the debit against an account gives ogDeru, income on the credit against an
    // account ogIri, and a transfer between accounts keeps ogKouza. An expense against income
    // fails the first test because of its credit side and becomes ogIri.
    TOrigin origin = ogKouza;
    if (d == ssDeru && (c == ssNon || c == ssKouza)) origin = ogDeru;
    else if (c == ssIri && (d == ssNon || d == ssDeru || d == ssKouza)) origin = ogIri;
    f.origin.SetValue(int(origin));
}

// Last pass over the lines. Without a receipt column a line gets just the defaults and its tax
// handling. With one, neighbouring lines with the same receipt text form a voucher that shares its
// header values and line numbering.
void TImportCore::FinishConversion()
{
    const TFinishFields f(InterClt, FOptions);
    const bool lineNoColumn = FOptions.Mapped(QStringLiteral("GYONO"));
    if (!FOptions.Mapped(QStringLiteral("RECEIPTNO"))) {
        for (InterClt.First(); !InterClt.Eof(); InterClt.Next()) {
            setLineDefaults(f, lineNoColumn);
            ApplyImportTaxHandling(f);
        }
        return;
    }
    QString groupText;
    int gyono = 0;
    QDate groupDate, groupGetudo;
    // Needed because groupText starts empty: a first line without a receipt would otherwise look
    // like part of a running group, and its date would not be taken.
    bool first = true;
    for (InterClt.First(); !InterClt.Eof(); InterClt.Next()) {
        const int pos = posOf(f.receipt);
        const QString text = pos < 0 ? QString() : FReceiptConvertList.GetFromName(pos);
        setLineDefaults(f, lineNoColumn);
        // Compares with the line before only: receipts 7, 7, 8, 7 make three groups, numbered 1,
        // 2, then 1, then 1.
        if (first || text != groupText) {
            first = false;
            groupText = text;
            gyono = 0;
            groupDate = f.recDate.AsDate();
            // Emptied first, so a failed lookup does not carry over the previous group's value.
            groupGetudo = QDate();
            TGetudoByDate g;
            if (groupDate.isValid() &&
                m_dm.DateEngine().GetGetudoByDate(3, GetMainSimeTuki(), GetMainNendoShift(), groupDate, g))
                groupGetudo = EncodeNendoGetudo(g.Nendo, g.Getudo, GetMainSimeTuki(), GetMainNendoShift());
        }
        // Lines without a voucher keep the plain defaults.
        if (!text.isEmpty() && text != u"0") {
            if (!lineNoColumn) f.gyono.SetValue(++gyono);
            f.style.SetValue(int(dsFree));
            f.origin.SetValue(int(ogKouza));
            if (pos > 0) {
                f.hStyle.SetValue(int(dsFree));
                f.hOrigin.SetValue(int(ogKouza));
                f.hRecDate.SetValue(groupDate);
                if (groupGetudo.isValid()) f.hGetudo.SetValue(groupGetudo);
            }
        }
        ApplyImportTaxHandling(f);
    }
}

// The first source that applies wins: the file's tax column, then its debit-side tax column, then
// the words in the item name, then the setting of the debit category. After the first of these, a
// line without an expense on the debit becomes exempt.
void TImportCore::ApplyImportTaxHandling(const TFinishFields& f)
{
    if (f.zeiMapped) return;
    const int exempt = FZeiConvertList.GetIndex(ZeiCaptions()[0]);
    const int kari = f.kari.AsInteger();
    const bool expense = kari > 0 && FHimokuConvertList.GetSyuSiIdo(kari) == ssDeru;
    if (f.kariZeiMapped) {
        f.zei.SetValue(expense ? f.kariZei.Value() : QVariant(exempt));
        return;
    }
    if (!FZeiKeyWords.isEmpty()) {
        const QString item = f.hinmei.IsNull() ? QString() : FHinmeiConvertList.GetToName(f.hinmei.AsInteger());
        // The list can hold empty entries, since ApplyZeiSettings keeps the places of cleared
        // check boxes. They must be passed over: QString::contains is true for an empty word and
        // would exempt every line that gets here.
        for (const QString& word : FZeiKeyWords)
            if (!word.isEmpty() && item.contains(word)) {
                f.zei.SetValue(exempt);
                return;
            }
    }
    f.zei.SetValue(expense ? FZeiConvertList.GetIndex(ZeiCaptions()[int(FHimokuConvertList.GetZeiAtukai(kari))])
                           : exempt);
}

}  // namespace zk::imexport
