/*
 * Gives a dataset column its typed reads, its text forms and its input rules. Values live in the
 * dataset, not here: reads and writes pass through it, and the typed getters convert what comes
 * back, turning NULL into zero, false or an empty value. FormatValue makes the text for AsString,
 * Text and DisplayText, and SetText goes the other way, from typed text to a value. Setters that
 * change how a field looks notify the dataset only while it is active.
 */
#include "Field.h"

#include "ClientDataSet.h"
#include "DataFormat.h"

using namespace zk::ds;

// The currency flag starts on for ftCurrency only; a float field is shown as money only after
// SetCurrency(true).
TField::TField(TClientDataSet& ds, QString name, TFieldType type, int size, TFieldKind kind)
    : m_dataSet(&ds), m_name(std::move(name)), m_type(type), m_size(size), m_kind(kind),
      m_currency(type == TFieldType::ftCurrency)
{
}

bool TField::IsNumeric() const
{
    switch (m_type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftAutoInc:
        return true;
    default:
        return false;
    }
}

void TField::SetFieldKind(TFieldKind kind)
{
    if (m_dataSet->Active())
        throw EDataSetError(QStringLiteral("フィールド '%1' の種類は開いている間は変えられません").arg(m_name));
    // Leaving fkData clears the provider flags. Switching back does not restore them, so they have
    // to be set again if they are wanted.
    if (m_kind == TFieldKind::fkData && kind != TFieldKind::fkData) m_providerFlags = {};
    m_kind = kind;
}

QString TField::ValidChars() const
{
    // A separate flag marks an explicit choice, so that an empty set can be chosen too:
    // IsValidChar then accepts every character instead of using the defaults for the type.
    if (m_validCharsSet) return m_validChars;
    switch (m_type) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc:
        return QStringLiteral("+-0123456789");
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
        // E and e allow exponents such as 1E5. The separator is read from the settings on each
        // call, so a later change to it is followed.
        return QStringLiteral("+-0123456789Ee") + DataSetFormatSettings().DecimalSeparator;
    default:
        return {};
    }
}

void TField::SetValidChars(const QString& chars)
{
    m_validChars = chars;
    m_validCharsSet = true;
}

bool TField::IsValidChar(QChar c) const
{
    // Judges the character alone, not its place: in an integer field '-' passes even between two
    // digits.
    const QString chars = ValidChars();
    return chars.isEmpty() || chars.contains(c);
}

void TField::SetDisplayLabel(const QString& label)
{
    m_displayLabel = label;
    if (m_dataSet->Active()) m_dataSet->notify(TDataEvent::deLayoutChanged);
}

void TField::SetVisible(bool visible)
{
    if (visible == m_visible) return;
    m_visible = visible;
    if (m_dataSet->Active()) m_dataSet->notify(TDataEvent::deLayoutChanged);
}

void TField::SetDisplayFormat(const QString& format)
{
    m_displayFormat = format;
    // The cell texts change but not the columns, so this sends a data event where SetVisible sends
    // a layout event.
    if (m_dataSet->Active()) m_dataSet->notify(TDataEvent::deDataSetChanged, 0);
}

void TField::SetDisplayValues(const QString& values)
{
    m_displayValues = values;
    if (m_dataSet->Active()) m_dataSet->notify(TDataEvent::deDataSetChanged, 0);
}

void TField::SetCurrency(bool on)
{
    m_currency = on;
    if (m_dataSet->Active()) m_dataSet->notify(TDataEvent::deDataSetChanged, 0);
}

void TField::SetLookup(const QString& keyFields, TClientDataSet* lookupDataSet, const QString& lookupKeyFields,
                       const QString& lookupResultField)
{
    m_keyFields = keyFields;
    m_lookupDataSet = lookupDataSet;
    m_lookupKeyFields = lookupKeyFields;
    m_lookupResultField = lookupResultField;
}

QVariant TField::Value() const
{
    return m_dataSet->fieldValue(*this);
}

void TField::SetValue(const QVariant& value)
{
    m_dataSet->setFieldValue(*this, value);
}

bool TField::IsNull() const
{
    return IsNullValue(Value());
}

QVariant TField::OldValue() const
{
    return m_dataSet->oldFieldValue(*this);
}

QString TField::AsString() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return {};
    // A value held as a string is returned as it is, before the field's type or any format is
    // looked at.
    if (v.typeId() == QMetaType::QString) return v.toString();
    return FormatValue(v, false);
}

// A value already stored as the asked kind is read without a conversion.
int TField::AsInteger() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return 0;
    // A value of the kind asked for is read in place (rows are read this way
    // field by field in every pass over a dataset).
    if (v.typeId() == QMetaType::Int) return *static_cast<const int*>(v.constData());
    return ConvertToFieldType(v, TFieldType::ftInteger).toInt();
}

qint64 TField::AsLargeInt() const
{
    const QVariant v = Value();
    return IsNullValue(v) ? 0 : ConvertToFieldType(v, TFieldType::ftLargeint).toLongLong();
}

double TField::AsFloat() const
{
    const QVariant v = Value();
    return IsNullValue(v) ? 0.0 : ConvertToFieldType(v, TFieldType::ftFloat).toDouble();
}

zk::Currency TField::AsCurrency() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return zk::Currency();
    // Currency is not a built-in Qt type with its own type constant, so the metatypes are
    // compared. The exact match is what makes the cast of constData() valid.
    if (v.metaType() == QMetaType::fromType<zk::Currency>()) return *static_cast<const zk::Currency*>(v.constData());
    return ConvertToFieldType(v, TFieldType::ftCurrency).value<zk::Currency>();
}

bool TField::AsBoolean() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return false;
    if (v.typeId() == QMetaType::Bool) return *static_cast<const bool*>(v.constData());
    return ConvertToFieldType(v, TFieldType::ftBoolean).toBool();
}

QDate TField::AsDate() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return QDate();
    if (v.typeId() == QMetaType::QDate) return *static_cast<const QDate*>(v.constData());
    return ConvertToFieldType(v, TFieldType::ftDate).toDate();
}

QTime TField::AsTime() const
{
    const QVariant v = Value();
    return IsNullValue(v) ? QTime() : ConvertToFieldType(v, TFieldType::ftTime).toTime();
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = Value();
    if (IsNullValue(v)) return QDateTime();
    // Only an exact QDateTime is read in place; a plain QDate, for one, goes through the
    // conversion below.
    if (v.typeId() == QMetaType::QDateTime) return *static_cast<const QDateTime*>(v.constData());
    return ConvertToFieldType(v, TFieldType::ftDateTime).toDateTime();
}

QByteArray TField::AsBytes() const
{
    const QVariant v = Value();
    return IsNullValue(v) ? QByteArray() : ConvertToFieldType(v, TFieldType::ftBlob).toByteArray();
}

// The branch is chosen by the field's type, not by what the variant holds. With displayText false
// the result is the editing form, without DisplayFormat or the currency style; a boolean's display
// values apply to both forms.
QString TField::FormatValue(const QVariant& value, bool displayText) const
{
    if (IsNullValue(value)) return {};
    const TDataSetFormatSettings& fs = DataSetFormatSettings();
    // The conditional makes a temporary string, which the reference keeps alive to the end of the
    // function. In the editing form it is empty, so each branch falls to its default format.
    const QString& fmt = displayText ? m_displayFormat : QString();
    switch (m_type) {
    case TFieldType::ftBoolean: {
        const bool b = value.toBool();
        if (!m_displayValues.isEmpty()) {
            const qsizetype semi = m_displayValues.indexOf(u';');
            // With "Yes;No" the semicolon is at 3: true gives left(3), "Yes", and false gives
            // mid(4), "No". Without a semicolon the whole text stands for true and false gives an
            // empty string.
            return b ? m_displayValues.left(semi < 0 ? m_displayValues.size() : semi)
                     : (semi < 0 ? QString() : m_displayValues.mid(semi + 1));
        }
        return b ? QStringLiteral("True") : QStringLiteral("False");
    }
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftLargeint:
    case TFieldType::ftAutoInc:
        // Integers are turned into Currency so that they can share its pattern formatter.
        if (!fmt.isEmpty()) return FormatCurrency(fmt, zk::Currency::fromInt(value.toLongLong()));
        return QString::number(value.toLongLong());
    case TFieldType::ftFloat: {
        const double d = value.toDouble();
        if (!fmt.isEmpty()) return FormatFloat(fmt, d);
        if (displayText && m_currency) {
            const auto c = VariantToCurrency(value);
            // A float that has no Currency equivalent falls through to the general form below.
            if (c) return c->format(fs.CurrencyDecimals, true);
        }
        return FloatToStrGeneral(d, 15, fs.DecimalSeparator);
    }
    case TFieldType::ftCurrency: {
        const zk::Currency c = value.value<zk::Currency>();
        if (!fmt.isEmpty()) return FormatCurrency(fmt, c);
        if (displayText && m_currency) return c.format(fs.CurrencyDecimals, true);
        QString s = c.toString();
        // With ',' as the separator, 12.5 becomes 12,5.
        if (fs.DecimalSeparator != u'.') s.replace(u'.', fs.DecimalSeparator);
        return s;
    }
    case TFieldType::ftDate:
        return FormatDateTime(fmt.isEmpty() ? fs.ShortDateFormat : fmt, value.toDate(), QTime(0, 0));
    case TFieldType::ftTime:
        // The formatter wants a date as well, so a fixed one is passed along with the time.
        return FormatDateTime(fmt.isEmpty() ? fs.LongTimeFormat : fmt, QDate(1899, 12, 30), value.toTime());
    case TFieldType::ftDateTime: {
        const QDateTime dt = value.toDateTime();
        if (!fmt.isEmpty()) return FormatDateTime(fmt, dt);
        // Midnight shows the date alone, while one second past midnight shows date and time. A
        // DisplayFormat has already returned above, so it is not subject to this rule.
        if (dt.time() == QTime(0, 0)) return FormatDateTime(fs.ShortDateFormat, dt);
        return FormatDateTime(fs.ShortDateFormat + u' ' + fs.LongTimeFormat, dt);
    }
    case TFieldType::ftBlob:
    case TFieldType::ftBytes:
        // The editing form is empty, so AsString does not give the bytes of a byte array; AsBytes
        // does.
        return displayText ? QStringLiteral("(BLOB)") : QString();
    default:
        return value.toString();
    }
}

QString TField::DisplayText() const
{
    QString text = FormatValue(Value(), true);
    // The handler receives the finished text and may replace it. The last argument tells it
    // whether the text is for display or, as in Text(), for editing. The cast is needed because
    // the handler takes a non-const field.
    if (OnGetText) OnGetText(const_cast<TField&>(*this), text, true);
    return text;
}

QString TField::Text() const
{
    QString text = FormatValue(Value(), false);
    if (OnGetText) OnGetText(const_cast<TField&>(*this), text, false);
    return text;
}

void TField::SetText(const QString& text)
{
    // A handler takes over completely: nothing is parsed or stored here afterwards, so it has to
    // set the value itself.
    if (OnSetText) {
        OnSetText(*this, text);
        return;
    }
    // Reverses the display values of FormatValue, ignoring case: with "Yes;No", typing "yes"
    // stores true. Text that matches neither word goes on to the general conversion.
    if (m_type == TFieldType::ftBoolean && !m_displayValues.isEmpty()) {
        const qsizetype semi = m_displayValues.indexOf(u';');
        const QString yes = m_displayValues.left(semi < 0 ? m_displayValues.size() : semi);
        const QString no = semi < 0 ? QString() : m_displayValues.mid(semi + 1);
        // An empty word is skipped, so clearing the text is not taken for true with ";No" or for
        // false with "Yes".
        if (!yes.isEmpty() && text.compare(yes, Qt::CaseInsensitive) == 0) return SetValue(true);
        if (!no.isEmpty() && text.compare(no, Qt::CaseInsensitive) == 0) return SetValue(false);
    }
    SetValue(TextToFieldValue(text, m_type));
}
