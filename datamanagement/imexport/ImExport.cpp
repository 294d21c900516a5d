/*
 * Reads the live journal lines and writes them either in the own format or as delimited text.
 * Export picks the statement and the writer's settings, loads lines and master names in one
 * transaction, and then lets the writer walk the data set. For each value the writer calls back
 * into the hooks, which rely on the formats, name tables and column cache that Export prepared, so
 * these must be set before the writing starts. The free functions settle file names, filters and
 * date patterns for the dialogs.
 */
#include "ImExport.h"

#include "Cp932.h"
#include "DatMod.h"
#include "ExportFile.h"
#include "FieldDispInfo.h"
#include "ImportCore.h"
#include "Prompt.h"

namespace zk::imexport {

namespace {
const QString ZxpFilter = QStringLiteral("ずみか君形式 (*.zxp)|*.zxp|すべて (*.*)|*.*");

// The order here is the column order of both statements, and so of the fields on a written line.
const QStringList& siwakeColumns()
{
    static const QStringList c = QStringLiteral(
        "DATANO RECDATE GYONO KARICODE KASICODE KINGAKU QUANTITY ZEIATUKAI ZEIRITU HINMEICODE SHOPCODE "
        "PERSONCODE BIKOU RESERVED RECEIPTNO RECKIND STYLE ORIGIN CREDITGETUDO PAYGETUDO PAYDATANO PAYKIND "
        "RESERVEGETUDO FIXED DELETED IDENTKEY UPDATEUSER UPDATETIME")
                                     .split(u' ');
    return c;
}
// Several of these names also occur among the journal columns, which is why ZumiSql gives them the
// H_ prefix.
const QStringList& headerColumns()
{
    static const QStringList c = QStringLiteral(
        "DATANO RECDATE HIMOKUCODE SHOPCODE BIKOU STYLE ORIGIN GETUDO RECKIND DELETED IDENTKEY UPDATEUSER UPDATETIME")
                                     .split(u' ');
    return c;
}
// Dates as QDate::toString writes them with the own format's patterns,
// without parsing the pattern for every value; other patterns go to Qt.
void appendDigits(QChar*& p, int value, int digits)
{
    // Fills from the right, so 7 with two digits becomes "07"; digits beyond the width are
    // dropped, and the value must not be negative.
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = QChar(u'0' + value % 10);
        value /= 10;
    }
    p += digits;
}

QString dateText(const QDate& d, const QString& format)
{
    static const QString plain = QStringLiteral("yyyy/MM/dd");
    // An invalid date has year 0 and so goes to Qt as well, which gives an empty text.
    if (format != plain || d.year() < 1000 || d.year() > 9999) return d.toString(format);
    // Ten characters are 4+1+2+1+2; the buffer starts uninitialized, so each one has to be written
    // below.
    QString out(10, Qt::Uninitialized);
    QChar* p = out.data();
    appendDigits(p, d.year(), 4);
    *p++ = u'/';
    appendDigits(p, d.month(), 2);
    *p++ = u'/';
    appendDigits(p, d.day(), 2);
    return out;
}

QString dateTimeText(const QDateTime& dt, const QString& format)
{
    // This is what QtDateFormat makes of "yyyy/mm/dd hh:nn:ss", the pattern Export sets; a change
    // to either side alone would lose the short cut.
    static const QString plain = QStringLiteral("yyyy/MM/dd hh:mm:ss");
    const QDate d = dt.date();
    if (format != plain || d.year() < 1000 || d.year() > 9999) return dt.toString(format);
    const QTime t = dt.time();
    QString out(19, Qt::Uninitialized);
    QChar* p = out.data();
    appendDigits(p, d.year(), 4);
    *p++ = u'/';
    appendDigits(p, d.month(), 2);
    *p++ = u'/';
    appendDigits(p, d.day(), 2);
    *p++ = u' ';
    appendDigits(p, t.hour(), 2);
    *p++ = u':';
    appendDigits(p, t.minute(), 2);
    *p++ = u':';
    appendDigits(p, t.second(), 2);
    return out;
}

// The lines in CP932, each ended by CR LF: the same bytes as encoding the
// whole text at once (CP932 keeps ASCII as it is and has no shift state),
// but each run of other characters is converted once per export, since the
// names repeat on almost every line.
QByteArray encodeCp932Lines(const QStringList& lines, int* unmappable)
{
    QByteArray out;
    qsizetype size = 0;
    for (const QString& l : lines) size += l.size() + 2;
    // A first estimate only: one byte per character, two for each line end and a quarter more for
    // double-byte characters. The array still grows if that is too little.
    out.reserve(size + size / 4);
    QHash<QString, QPair<QByteArray, int>> runs;
    int replaced = 0;
    for (const QString& line : lines) {
        const QChar* c = line.constData();
        const qsizetype n = line.size();
        qsizetype i = 0;
        while (i < n) {
            // A line such as "12,食費" is cut into the runs "12," and "食費". Both halves of a
            // surrogate pair are above 0x80, so a pair is not split between runs.
            if (c[i].unicode() < 0x80) {
                const qsizetype start = i;
                while (i < n && c[i].unicode() < 0x80) ++i;
                const qsizetype at = out.size();
                out.resize(at + (i - start));
                // Taken after the resize, which may move the buffer.
                char* d = out.data() + at;
                for (qsizetype k = start; k < i; ++k) *d++ = char(c[k].unicode());
                continue;
            }
            const qsizetype start = i;
            while (i < n && c[i].unicode() >= 0x80) ++i;
            const QString run(c + start, i - start);
            auto it = runs.constFind(run);
            if (it == runs.constEnd()) {
                int u = 0;
                QByteArray bytes = zk::Cp932::encode(run, &u);
                // The count of unmappable characters is kept with the bytes, so a run found again
                // adds its count again without being encoded.
                it = runs.insert(run, {bytes, u});
            }
            out += it->first;
            replaced += it->second;
        }
        out += "\r\n";
    }
    if (unmappable) *unmappable = replaced;
    return out;
}

// Maps a code column to its index in m_names. Debit and credit codes share the category table 0,
// and the H_ columns of the header use the same tables as the journal line's own.
const QHash<QString, int>& codeTable()
{
    static const QHash<QString, int> t{{QStringLiteral("HINMEICODE"), 1}, {QStringLiteral("SHOPCODE"), 2},
                                       {QStringLiteral("PERSONCODE"), 3}, {QStringLiteral("KARICODE"), 0},
                                       {QStringLiteral("KASICODE"), 0},   {QStringLiteral("H_HIMOKUCODE"), 0},
                                       {QStringLiteral("H_SHOPCODE"), 2}};
    return t;
}

}  // namespace

TFileChoice ExportFileChoice(bool zumiDown, int kugiri, int kakoi)
{
    if (zumiDown) return {QStringLiteral(".zxp"), ZxpFilter, QStringLiteral("zumiexport.zxp"), true};
    // Only comma with double quotes counts as CSV; a tab or a single quote, for example, makes the
    // proposal a text file.
    if (kugiri != 0 || kakoi != 0)
        return {QStringLiteral("txt"),
                QStringLiteral("テキスト形式 (*.txt)|*.txt|CSV形式 (*.csv)|*.csv|すべて (*.*)|*.*"),
                QStringLiteral("zumiexport.txt"), false};
    return {QStringLiteral("csv"), QStringLiteral("CSV形式 (*.csv)|*.csv|テキスト形式 (*.txt)|*.txt|すべて (*.*)|*.*"),
            QStringLiteral("zumiexport.csv"), false};
}

TFileChoice ImportFileChoice(bool zumiDown)
{
    if (zumiDown) return {QStringLiteral(".zxp"), ZxpFilter, QStringLiteral("zumiexport.zxp"), true};
    return {QStringLiteral("csv"),
            QStringLiteral("CSV形式,テキスト形式 (*.csv,*.txt)|*.csv;*.txt|CSV形式 (*.csv)|*.csv|"
                           "テキスト形式 (*.txt)|*.txt|すべて (*.*)|*.*"),
            QStringLiteral("zumiexport.csv"), false};
}

QString FinalExportName(const QString& typed, bool zumiDown, int filterIndex, const QString& defaultExt)
{
    auto replaceExt = [&](const QString& ext) {
        const int slash = int(typed.lastIndexOf(u'/'));
        const int dot = int(typed.lastIndexOf(u'.'));
        // A dot counts only after the last slash: "/a.b/out" has its slash at 4 and its dot at 2,
        // so nothing is cut and the extension is added to the whole name.
        const QString stem = dot > slash ? typed.left(dot) : typed;
        return stem + ext;
    };
    if (zumiDown) return replaceExt(QStringLiteral(".zxp"));
    // The default extension comes with a dot (".zxp") or without one ("csv"), so the dot is added
    // only where it is lacking.
    if (filterIndex == 1 || filterIndex == 2)
        return replaceExt(defaultExt.startsWith(u'.') ? defaultExt : u'.' + defaultExt);
    return typed;
}

QString QtDateFormat(const QString& delphiFormat)
{
    QString f = delphiFormat;
    // The order matters. Months become "MM" first, which also hits minutes written as "hh:mm", so
    // the next step turns those back. "nn" comes last, or its new "mm" would be taken for months.
    f.replace(QStringLiteral("mm"), QStringLiteral("MM"));
    f.replace(QStringLiteral("hh:MM"), QStringLiteral("hh:mm"));
    f.replace(QStringLiteral("nn"), QStringLiteral("mm"));
    return f;
}

// Selects the journal columns followed by the header columns. The outer join keeps lines that have
// no header, and for those H.DELETED is null, so the condition has to let null through.
QString TImExportCore::ZumiSql()
{
    QStringList cols;
    for (const QString& c : siwakeColumns()) cols << QStringLiteral("M.") + c;
    for (const QString& c : headerColumns()) cols << QStringLiteral("H.%1 AS H_%1").arg(c);
    return QStringLiteral("SELECT %1 FROM SIWAKE M LEFT OUTER JOIN SIWAKE_HEADER H ON H.DATANO = M.RECEIPTNO "
                          "WHERE M.DATANO > 0 AND M.DELETED = FALSE AND (H.DELETED IS NULL OR H.DELETED = FALSE)")
        .arg(cols.join(QStringLiteral(", ")));
}

QString TImExportCore::SmallSql()
{
    return QStringLiteral("SELECT %1 FROM SIWAKE WHERE DATANO > 0 AND DELETED = FALSE")
        .arg(siwakeColumns().join(QStringLiteral(", ")));
}

TImExportCore::TImExportCore(TDatMod& dm) : m_dm(dm), FMasterMod(std::make_unique<TMasterMod>(dm))
{
    FMasterMod->SetNoSystem(false);  // every code finds its name, system rows included
    m_prv = std::make_unique<zk::ds::TDataSetProvider>(dm.MainConnection(), &dm.MainTransaction());
    // Both data sets share this one provider.
    SiwakeClt.SetProvider(m_prv.get());
    SmallSiwakeClt.SetProvider(m_prv.get());
    DataSetToAscii1.SetAsDisplayText(false);
    // The first hook may supply a value's whole text; when it returns false, the field's own text
    // is used and passes through the second hook.
    DataSetToAscii1.OnFieldText = [this](int pos, zk::ds::TField& f, int& width, bool& q, QString& text) {
        return DataSetToAscii1FieldText(pos, f, width, q, text);
    };
    DataSetToAscii1.OnConvertField = [this](int pos, zk::ds::TField& f, int& width, bool& q, QString& text) {
        DataSetToAscii1ConvertField(pos, f, width, q, text);
    };
}

TImExportCore::~TImExportCore()
{
    // Members are destroyed in reverse order, so m_prv goes before the data sets; closing them
    // here happens while their provider still exists.
    SiwakeClt.Close();
    SmallSiwakeClt.Close();
}

int TImExportCore::Export(const QString& fileName, const TExportOptions& o)
{
    // The hooks read this flag and the two formats for each value, so they are set before any
    // writing.
    FExportZumi = o.zumi;
    FDateFormat = QtDateFormat(o.zumi ? QStringLiteral("yyyy/mm/dd") : o.dateFormat);
    FDateTimeFormat = QtDateFormat(QStringLiteral("yyyy/mm/dd hh:nn:ss"));
    zk::ds::TClientDataSet& clt = o.zumi ? SiwakeClt : SmallSiwakeClt;
    TDataSetToAscii& w = DataSetToAscii1;
    w.SetFiletype(ftDelimited);
    if (o.zumi) {
        w.SetHeader(ZumiExportHeader);
        w.SetDelimiter(u',');
        w.SetQuoteChar(u'"');
        w.SetAddFieldName(false);
    } else {
        w.SetHeader(QString());
        static const QChar delims[] = {u',', u'\t', u'.', u' '};
        static const QChar quotes[] = {u'"', u'\'', QChar()};
        // An index outside the range is moved to the nearest valid one: kugiri 7 becomes 3, a
        // blank, and kakoi -1 becomes 0, the double quote.
        w.SetDelimiter(delims[std::clamp(o.kugiri, 0, 3)]);
        w.SetQuoteChar(quotes[std::clamp(o.kakoi, 0, 2)]);
        w.SetAddFieldName(o.fieldNames);
    }
    try {
        m_dm.StartTransactionSnapShot();
        clt.Close();
        clt.SetCommandText(o.zumi ? ZumiSql() : SmallSql());
        clt.Open();
        SetFieldDisplayLabels(clt);
        w.SetDataSet(&clt);
        // Refreshed before the rollback, so that the names belong to the same state of the book as
        // the lines.
        FMasterMod->RefreshMaster();
        // Nothing was changed, so a rollback is enough to end the transaction, and it is not held
        // open during the writing.
        m_dm.RollBack();
    } catch (...) {
        // The failure may come before the start or after the rollback, hence the test; the caller
        // still gets the exception.
        if (m_dm.InTransaction()) m_dm.RollBack();
        throw;
    }
    // The order must agree with the indexes in codeTable: categories 0, items 1, shops 2, persons
    // 3.
    zk::ds::TClientDataSet* tables[4] = {&FMasterMod->HimokuTbl, &FMasterMod->HinmeiTbl, &FMasterMod->ShopTbl,
                                         &FMasterMod->PersonTbl};
    for (int i = 0; i < 4; ++i) {
        m_names[i].clear();
        zk::ds::TClientDataSet& t = *tables[i];
        zk::ds::TField& code = t.FieldByName(QStringLiteral("CODE"));
        zk::ds::TField& name = t.FieldByName(QStringLiteral("NAME"));
        // If a code occurs twice, the first row's name is kept.
        for (t.First(); !t.Eof(); t.Next())
            if (!m_names[i].contains(code.AsInteger())) m_names[i].insert(code.AsInteger(), name.AsString());
    }
    // The cache holds field addresses from the previous export, which may have used the other data
    // set.
    m_columnKinds.clear();
    int written = 0;
    w.SetFileName(fileName);
    if (o.zumi) {
        // The own format carries names into another book, where a "?" would be
        // a wrong name: text CP932 cannot hold makes the file UTF-8 (with a
        // byte-order mark, which the import reads).
        QStringList lines;
        w.ConvertToString(lines, 0);
        // Counted before the header is put in front, so the result covers only the lines the
        // writer made.
        written = int(lines.size());
        lines.prepend(ZumiExportHeader);
        int unmappable = 0;
        QByteArray bytes = encodeCp932Lines(lines, &unmappable);
        if (unmappable > 0) {
            // join puts CR LF only between the lines, so the last one gets its own here and the
            // line ends match those of the CP932 form.
            bytes = QByteArray("\xEF\xBB\xBF") + lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n";
        }
        zk::exportfile::SaveBytes(fileName, bytes);
        if (unmappable > 0)
            zk::showMessage(QStringLiteral("シフトJISで表せない文字があるため、UTF-8形式で出力しました。"),
                            zk::MsgType::Information);
    } else {
        written = w.ConvertExecute();
    }
    FMasterMod->CloseMaster();
    SiwakeClt.Close();
    SmallSiwakeClt.Close();
    return written;
}

// Looks the column up by position and works it out again when another field stands there. The
// reference points into a vector that may grow, so use it before the next call.
const TImExportCore::TColumnKind& TImExportCore::columnKind(int pos, const zk::ds::TField& f)
{
    const size_t at = size_t(std::max(pos, 0));
    if (at < m_columnKinds.size() && m_columnKinds[at].field == &f) return m_columnKinds[at];
    // Position 5 with three entries grows the vector to six; the entries between have a null field
    // and are filled when their turn comes.
    if (at >= m_columnKinds.size()) m_columnKinds.resize(at + 1);
    TColumnKind& k = m_columnKinds[at];
    k.field = &f;
    const QString name = f.FieldName().toUpper();
    k.nameTable = codeTable().value(name, -1);
    k.zei = name == u"ZEIATUKAI";
    return k;
}

// Names, dates, amounts and flags are written here whole, so that the
// field's own text is not made only to be thrown away.
bool TImExportCore::DataSetToAscii1FieldText(int pos, zk::ds::TField& f, int&, bool& needQuote, QString& text)
{
    const TColumnKind& kind = columnKind(pos, f);
    if (kind.nameTable >= 0) {
        // A null code and a code without a master row both give an empty name. This branch returns
        // before FinishText, so names ask for quotes in both formats.
        text = f.IsNull() ? QString() : m_names[kind.nameTable].value(f.AsInteger());
        needQuote = true;
        return true;
    }
    using zk::ds::TFieldType;
    switch (f.DataType()) {
    case TFieldType::ftDate: text = f.IsNull() ? QString() : dateText(f.AsDate(), FDateFormat); break;
    case TFieldType::ftDateTime:
        text = f.IsNull() ? QString() : dateTimeText(f.AsDateTime(), FDateTimeFormat);
        break;
    case TFieldType::ftFloat:
        if (!f.IsNull()) text = zk::Currency::fromDouble(f.AsFloat()).toString();
        break;
    case TFieldType::ftCurrency:
        if (!f.IsNull()) text = f.AsCurrency().toString();
        break;
    case TFieldType::ftBoolean:
        if (!f.IsNull()) text = f.AsBoolean() ? QStringLiteral("True") : QStringLiteral("False");
        break;
    // Integers and texts, among others, are left to the writer, which then calls the other hook.
    default: return false;
    }
    FinishText(kind, f, needQuote, text);
    return true;
}

// Every other column: the field's own text.
void TImExportCore::DataSetToAscii1ConvertField(int pos, zk::ds::TField& f, int&, bool& needQuote, QString& text)
{
    FinishText(columnKind(pos, f), f, needQuote, text);
}

void TImExportCore::FinishText(const TColumnKind& kind, const zk::ds::TField& f, bool& needQuote, QString& text)
{
    // The own format keeps the text and the quote setting as they came, so the tax column stays a
    // number there.
    if (FExportZumi) return;
    if (kind.zei) {
        const int v = f.AsInteger();
        // Only 0 to 3 have a caption; null or a value such as 4 gives an empty text instead of
        // reading outside the captions.
        text = f.IsNull() || v < 0 || v > 3 ? QString() : ZeiCaptions()[v];
    }
    // In delimited text quotes are asked for on each column, numbers and dates included.
    needQuote = true;
}

}  // namespace zk::imexport
