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

const QStringList& siwakeColumns()
{
    static const QStringList c = QStringLiteral(
        "DATANO RECDATE GYONO KARICODE KASICODE KINGAKU QUANTITY ZEIATUKAI ZEIRITU HINMEICODE SHOPCODE "
        "PERSONCODE BIKOU RESERVED RECEIPTNO RECKIND STYLE ORIGIN CREDITGETUDO PAYGETUDO PAYDATANO PAYKIND "
        "RESERVEGETUDO FIXED DELETED IDENTKEY UPDATEUSER UPDATETIME")
                                     .split(u' ');
    return c;
}
const QStringList& headerColumns()
{
    static const QStringList c = QStringLiteral(
        "DATANO RECDATE HIMOKUCODE SHOPCODE BIKOU STYLE ORIGIN GETUDO RECKIND DELETED IDENTKEY UPDATEUSER UPDATETIME")
                                     .split(u' ');
    return c;
}
}  // namespace

TFileChoice ExportFileChoice(bool zumiDown, int kugiri, int kakoi)
{
    if (zumiDown) return {QStringLiteral(".zxp"), ZxpFilter, QStringLiteral("zumiexport.zxp"), true};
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
        const QString stem = dot > slash ? typed.left(dot) : typed;
        return stem + ext;
    };
    if (zumiDown) return replaceExt(QStringLiteral(".zxp"));
    if (filterIndex == 1 || filterIndex == 2)
        return replaceExt(defaultExt.startsWith(u'.') ? defaultExt : u'.' + defaultExt);
    return typed;
}

QString QtDateFormat(const QString& delphiFormat)
{
    QString f = delphiFormat;
    f.replace(QStringLiteral("mm"), QStringLiteral("MM"));
    f.replace(QStringLiteral("hh:MM"), QStringLiteral("hh:mm"));
    f.replace(QStringLiteral("nn"), QStringLiteral("mm"));
    return f;
}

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
    SiwakeClt.SetProvider(m_prv.get());
    SmallSiwakeClt.SetProvider(m_prv.get());
    DataSetToAscii1.SetAsDisplayText(false);
    DataSetToAscii1.OnConvertField = [this](int pos, zk::ds::TField& f, int& width, bool& q, QString& text) {
        DataSetToAscii1ConvertField(pos, f, width, q, text);
    };
}

TImExportCore::~TImExportCore()
{
    SiwakeClt.Close();
    SmallSiwakeClt.Close();
}

int TImExportCore::Export(const QString& fileName, const TExportOptions& o)
{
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
        FMasterMod->RefreshMaster();
        m_dm.RollBack();
    } catch (...) {
        if (m_dm.InTransaction()) m_dm.RollBack();
        throw;
    }
    zk::ds::TClientDataSet* tables[4] = {&FMasterMod->HimokuTbl, &FMasterMod->HinmeiTbl, &FMasterMod->ShopTbl,
                                         &FMasterMod->PersonTbl};
    for (int i = 0; i < 4; ++i) {
        m_names[i].clear();
        zk::ds::TClientDataSet& t = *tables[i];
        zk::ds::TField& code = t.FieldByName(QStringLiteral("CODE"));
        zk::ds::TField& name = t.FieldByName(QStringLiteral("NAME"));
        for (t.First(); !t.Eof(); t.Next())
            if (!m_names[i].contains(code.AsInteger())) m_names[i].insert(code.AsInteger(), name.AsString());
    }
    int written = 0;
    w.SetFileName(fileName);
    if (o.zumi) {
        // The own format carries names into another book, where a "?" would be
        // a wrong name: text CP932 cannot hold makes the file UTF-8 (with a
        // byte-order mark, which the import reads).
        QStringList lines;
        w.ConvertToString(lines, 0);
        written = int(lines.size());
        lines.prepend(ZumiExportHeader);
        int unmappable = 0;
        QByteArray bytes = zk::exportfile::EncodeCp932Lines(lines, &unmappable);
        if (unmappable > 0) {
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

void TImExportCore::DataSetToAscii1ConvertField(int, zk::ds::TField& f, int&, bool& needQuote, QString& text)
{
    static const QHash<QString, int> codeTable{{QStringLiteral("HINMEICODE"), 1},   {QStringLiteral("SHOPCODE"), 2},
                                               {QStringLiteral("PERSONCODE"), 3},   {QStringLiteral("KARICODE"), 0},
                                               {QStringLiteral("KASICODE"), 0},     {QStringLiteral("H_HIMOKUCODE"), 0},
                                               {QStringLiteral("H_SHOPCODE"), 2}};
    const QString name = f.FieldName().toUpper();
    const auto it = codeTable.constFind(name);
    if (it != codeTable.constEnd()) {
        text = f.IsNull() ? QString() : m_names[*it].value(f.AsInteger());
        needQuote = true;
        if (!FExportZumi) needQuote = true;
        return;
    }
    using zk::ds::TFieldType;
    switch (f.DataType()) {
    case TFieldType::ftDate: text = f.IsNull() ? QString() : f.AsDate().toString(FDateFormat); break;
    case TFieldType::ftDateTime:
        text = f.IsNull() ? QString() : f.AsDateTime().toString(FDateTimeFormat);
        // a DATE column the engine reports as a timestamp stays a date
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
    default: break;
    }
    if (FExportZumi) return;
    if (name == u"ZEIATUKAI") {
        static const QStringList captions{QStringLiteral("対象外"), QStringLiteral("内税"), QStringLiteral("外税"),
                                          QStringLiteral("無指定")};
        const int v = f.AsInteger();
        text = f.IsNull() || v < 0 || v > 3 ? QString() : captions[v];
    }
    needQuote = true;
}

}  // namespace zk::imexport
