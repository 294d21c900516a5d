/*
 * Writes the records of a dataset as text lines, either delimited or in columns of fixed byte
 * width. SetDataSet builds the field list that decides which columns appear and how wide they are;
 * RecordLine walks it for the current record, gets each text from a handler or the field, and
 * AppendValue lays it out. ConvertExecute saves the lines to a file, optionally taking the records
 * in the order of keys in a second dataset, and ConvertToString returns them to the caller.
 */
#include "DataSetToAscii.h"

#include "Cp932.h"
#include "DataFormat.h"
#include "Prompt.h"

using zk::ds::TClientDataSet;
using zk::ds::TField;
using zk::ds::TFieldType;

namespace {

namespace txt {
const QString OutOfRange = QStringLiteral("範囲外です");
const QString NoSuchField = QStringLiteral("存在しないフィールド名です。");
}  // namespace txt

// The general number format's precision, which a floating-point field keeps
// unless it shows money.
constexpr int DefaultFloatPrecision = 15;
// Columns a field without a record size takes (long texts, BLOBs).
constexpr int DefaultDisplayWidth = 10;

// Bytes a field takes in a record buffer: a string its size plus the
// terminating byte; 0 for long texts and BLOBs, which live outside the record.
int FieldDataSize(const TField& f)
{
    switch (f.DataType()) {
    case TFieldType::ftString: return f.Size() + 1;
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean: return 2;
    case TFieldType::ftInteger:
    case TFieldType::ftAutoInc:
    case TFieldType::ftDate:
    case TFieldType::ftTime: return 4;
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftDateTime: return 8;
    case TFieldType::ftBytes: return f.Size();
    default: return 0;
    }
}

bool IsFloatField(const TField& f)
{
    return f.DataType() == TFieldType::ftFloat || f.DataType() == TFieldType::ftCurrency;
}

// Texts and dates are quoted; numbers and truth values are not.
bool NeedsQuote(const TField& f)
{
    switch (f.DataType()) {
    case TFieldType::ftString:
    case TFieldType::ftMemo:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime: return true;
    default: return false;
    }
}

int Bytes(const QString& s)
{
    // Widths are counted in CP932 bytes, not characters: a kanji takes two columns, an ASCII
    // letter one.
    return int(zk::Cp932::byteLength(QStringView(s)));
}

QString Spaces(int n)
{
    return n > 0 ? QString(n, u' ') : QString();
}

QString Stars(int n)
{
    return n > 0 ? QString(n, u'*') : QString();
}

// A floating-point value with `precision` decimals, right-aligned to `width`;
// stars when it does not fit. A NULL value stays blank rather than posing as 0.
QString FixedFloatText(const TField& f, int width, int precision)
{
    if (f.IsNull()) return Spaces(width);
    precision = qBound(0, precision, 18);
    QString s;
    if (f.DataType() == TFieldType::ftCurrency) {
        // Currency gives at most Currency::Decimals places, so the next line fills up with zeros
        // when more are asked for.
        s = f.AsCurrency().format(qMin(precision, zk::Currency::Decimals), false);
        if (precision > zk::Currency::Decimals) s += QString(precision - zk::Currency::Decimals, u'0');
    } else {
        s = QString::number(f.AsFloat(), 'f', precision);
    }
    const QChar sep = zk::ds::DataSetFormatSettings().DecimalSeparator;
    if (sep != u'.') s.replace(u'.', sep);
    const int len = Bytes(s);
    // With width 10 and precision 2, 1234.5 becomes "1234.50", 7 bytes, and gets 3 spaces in
    // front. A value that is too long is never cut, since the remaining digits would read as
    // another number.
    return len > width ? Stars(width) : Spaces(width - len) + s;
}

// Disables a dataset's controls and brings its current record back at the end.
class CursorGuard {
public:
    explicit CursorGuard(TClientDataSet& ds) : m_ds(ds), m_mark(ds.GetBookmark()) { m_ds.DisableControls(); }
    ~CursorGuard()
    {
        // An exception must not leave a destructor, and EnableControls below has to run to match
        // the DisableControls of the constructor.
        try {
            if (m_mark.isValid() && m_ds.BookmarkValid(m_mark)) m_ds.GotoBookmark(m_mark);
        } catch (...) {
            // The record went while the file was written: stay where the walk ended.
        }
        m_ds.EnableControls();
    }
    CursorGuard(const CursorGuard&) = delete;
    CursorGuard& operator=(const CursorGuard&) = delete;

private:
    TClientDataSet& m_ds;
    zk::ds::TBookmark m_mark;
};

// Unlike CursorGuard it does not restore the position, so the dataset stays on the record where
// the loop ended.
class ControlsGuard {
public:
    explicit ControlsGuard(TClientDataSet& ds) : m_ds(ds) { m_ds.DisableControls(); }
    ~ControlsGuard() { m_ds.EnableControls(); }
    ControlsGuard(const ControlsGuard&) = delete;
    ControlsGuard& operator=(const ControlsGuard&) = delete;

private:
    TClientDataSet& m_ds;
};

}  // namespace

void TDataSetToAscii::SetDataSet(TClientDataSet* dataSet)
{
    // The old list may still be held elsewhere, so its entries let go of the former dataset's
    // fields before anything else happens.
    for (TFieldInfo& info : *FDataSetFieldList) info.Field = nullptr;
    FDataSet = dataSet;
    if (!dataSet) return;
    for (TFieldInfo& info : *FFieldList) info.Field = nullptr;

    auto list = std::make_shared<TFieldList>();
    const int currencyDecimals = zk::ds::DataSetFormatSettings().CurrencyDecimals;
    for (int i = 0; i < dataSet->FieldCount(); ++i) {
        TField& f = dataSet->Fields(i);
        TFieldInfo info;
        info.Field = &f;
        info.Checked = f.Visible();
        info.FieldName = f.DisplayLabel();
        const int size = FieldDataSize(f);
        // A string field of size 20 gets 21 columns, as the terminating byte is counted; a memo
        // gets 10.
        info.Width = size != 0 ? size : DefaultDisplayWidth;
        if (IsFloatField(f)) info.Precision = f.Currency() ? currencyDecimals : DefaultFloatPrecision;
        list->push_back(info);
    }
    // Both members now share one list, so a change made through FeildInfo also shows in
    // DataSetFeildInfo until SetFieldList puts a separate copy in place.
    FDataSetFieldList = list;
    FFieldList = list;
}

void TDataSetToAscii::SetHeader(const QString& v)
{
    FHeader = v;
    FAddHeader = !v.isEmpty();
}

PFieldInfo TDataSetToAscii::FeildInfo(int Index)
{
    if (Index < 0 || Index >= int(FFieldList->size())) throw EFieldListRangeError(txt::OutOfRange);
    // Points into the current list; do not keep it across SetDataSet or SetFieldList, which
    // replace that list.
    return &(*FFieldList)[size_t(Index)];
}

PFieldInfo TDataSetToAscii::DataSetFeildInfo(int Index)
{
    if (Index < 0 || Index >= int(FDataSetFieldList->size())) throw EFieldListRangeError(txt::OutOfRange);
    return &(*FDataSetFieldList)[size_t(Index)];
}

void TDataSetToAscii::SetFieldList(const TFieldList& list)
{
    FFieldList = std::make_shared<TFieldList>(list);
}

// In the ftDelimited format the width plays no part. Otherwise it counts the bytes of the value
// alone, without the delimiter and the quotes.
void TDataSetToAscii::AppendValue(QString& line, const QString& text, int width, bool needQuote, bool first) const
{
    if (!first && !FDelimiter.isNull()) line += FDelimiter;
    if (FFiletype == ftDelimited) {
        // A value that holds the delimiter, the quote or a line break is
        // quoted even where it needs none (a shown amount "1,500"), or a
        // reader would split or end the record inside it.
        bool mustQuote = false;
        if (!needQuote && !FQuoteChar.isNull()) {
            for (const QChar ch : text) {
                if (ch == FQuoteChar || ch == u'\r' || ch == u'\n' || (ch == FDelimiter && !FDelimiter.isNull())) {
                    mustQuote = true;
                    break;
                }
            }
        }
        if (needQuote || mustQuote)
            zk::exportfile::AppendQuoted(line, text, FQuoteChar);
        else
            line += text;
        return;
    }
    // With width 5, a quoted "ab" is padded on the right inside its quotes and takes 7 bytes in
    // all, while an unquoted 42 gets 3 spaces in front. With width 4, 12345 becomes four stars,
    // without quotes even for a quoted field.
    const int len = Bytes(text);
    if (len > width) {
        line += Stars(width);
    } else if (needQuote) {
        line += zk::exportfile::QuotedText(text + Spaces(width - len), FQuoteChar);
    } else {
        line += Spaces(width - len) + text;
    }
}

void TDataSetToAscii::PadRecord(QString& line) const
{
    // A record of 93 bytes gets 7 spaces when FRecordSize is 100. A longer one stays as it is,
    // because Spaces returns nothing for a negative count.
    if (FFiletype == ftFixed && FRecordSize != 0) line += Spaces(FRecordSize - Bytes(line));
}

QString TDataSetToAscii::RecordLine()
{
    QString line;
    int pos = 0;
    for (const TFieldInfo& info : *FFieldList) {
        if (!info.Checked) continue;
        // The handlers work on this local copy, so the width in the list stays the same for the
        // next record.
        int width = info.Width;
        bool needQuote = false;
        QString text;
        if (info.Field) {
            TField& f = *info.Field;
            needQuote = NeedsQuote(f);
            // A handler that returns true has supplied the final text: both the default conversion
            // and OnConvertField are skipped.
            if (!OnFieldText || !OnFieldText(pos, f, width, needQuote, text)) {
                if (FAsDisplayText)
                    text = f.DisplayText();
                else if (FFiletype == ftFixed && IsFloatField(f))
                    text = FixedFloatText(f, width, info.Precision);
                else
                    text = f.AsString();
                if (OnConvertField) OnConvertField(pos, f, width, needQuote, text);
            }
        } else if (OnCalcFieldEvent) {
            // An entry without a Field is a calculated column known only by its name. With no
            // handler it still takes its place, blank, so the columns after it do not shift.
            OnCalcFieldEvent(pos, info.FieldName, width, needQuote, text);
        }
        AppendValue(line, text, width, needQuote, pos == 0);
        // Counts written columns only, so the position given to the handlers can be lower than the
        // index in FFieldList.
        ++pos;
    }
    PadRecord(line);
    return line;
}

QString TDataSetToAscii::FieldNameLine() const
{
    QString line;
    int pos = 0;
    for (const TFieldInfo& info : *FFieldList) {
        if (!info.Checked) continue;
        // Names are quoted even above number columns, and in the fixed format a name longer than
        // its column turns into stars.
        AppendValue(line, info.FieldName, info.Width, true, pos == 0);
        ++pos;
    }
    PadRecord(line);
    return line;
}

void TDataSetToAscii::AppendHeaderLines(QStringList& lines) const
{
    // The header goes in as it stands, neither quoted nor padded to the record size.
    if (FAddHeader) lines.append(FHeader);
    if (FAddFieldName) lines.append(FieldNameLine());
}

bool TDataSetToAscii::ReferSettingsValid() const
{
    // Setting only one of the two refer properties also ends here, and ConvertExecute then reports
    // the field name and writes no file.
    if (!FReferDataSet || FReferFieldName.isEmpty()) return false;
    return FDataSet->FindField(FReferFieldName) && FReferDataSet->FindField(FReferFieldName);
}

int TDataSetToAscii::ConvertExecute()
{
    if (!FDataSet || FFileName.isEmpty()) return 0;
    QStringList lines;
    int written = 0;

    if (!FReferDataSet && FReferFieldName.isEmpty()) {
        CursorGuard guard(*FDataSet);
        AppendHeaderLines(lines);
        for (FDataSet->First(); !FDataSet->Eof(); FDataSet->Next()) {
            lines.append(RecordLine());
            ++written;
        }
        zk::exportfile::SaveCp932Lines(FFileName, lines);
        // Counts records only, not the header or field name lines.
        return written;
    }

    if (!ReferSettingsValid()) {
        zk::showError(FReferFieldName + txt::NoSuchField);
        return 0;
    }
    CursorGuard guard(*FDataSet);
    CursorGuard referGuard(*FReferDataSet);
    AppendHeaderLines(lines);
    // Bound once before the loop; the same field object gives the key of whichever record
    // FReferDataSet is on.
    TField& key = FReferDataSet->FieldByName(FReferFieldName);
    for (FReferDataSet->First(); !FReferDataSet->Eof(); FReferDataSet->Next()) {
        if (key.IsNull()) continue;
        // Locate also moves FDataSet to the match, which RecordLine then reads. Each key yields at
        // most one line, and a key listed twice yields its record twice.
        if (!FDataSet->Locate(FReferFieldName, key.Value())) continue;
        lines.append(RecordLine());
        ++written;
    }
    zk::exportfile::SaveCp932Lines(FFileName, lines);
    return written;
}

void TDataSetToAscii::ConvertToString(QStringList& OutStrings, int inCount)
{
    if (!FDataSet || FFileName.isEmpty()) return;
    OutStrings.clear();
    ControlsGuard guard(*FDataSet);
    if (FAddFieldName) OutStrings.append(FieldNameLine());
    int made = 0;
    for (FDataSet->First(); !FDataSet->Eof();) {
        OutStrings.append(RecordLine());
        // Leaves before Next, so with inCount 3 the dataset stays on the third record. Zero or a
        // negative count takes all records; the field name line is not counted.
        if (inCount > 0 && ++made >= inCount) break;
        FDataSet->Next();
    }
}
