#pragma once
// One field of a client dataset: its definition (name, type, size, kind),
// how screens show it (label, visibility, display format), its rules
// (read-only, required, validate handler), how a provider writes it (provider
// flags, origin column) and the value of the dataset's active record.
#include "Currency.h"
#include "DataSetTypes.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <QVariant>

#include <functional>

namespace zk::ds {
class TClientDataSet;
class TDataSetProvider;
class TRecordRef;
}  // namespace zk::ds

class TField {
    using TFieldType = zk::ds::TFieldType;
    using TFieldKind = zk::ds::TFieldKind;
    using TProviderFlags = zk::ds::TProviderFlags;
    using TClientDataSet = zk::ds::TClientDataSet;
    using TFieldNotifyEvent = zk::ds::TFieldNotifyEvent;

public:
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    // ---- definition
    const QString& FieldName() const { return m_name; }
    TFieldType DataType() const { return m_type; }
    TFieldKind FieldKind() const { return m_kind; }
    int Size() const { return m_size; }
    // Position among the dataset's fields.
    int Index() const { return m_index; }
    TClientDataSet& DataSet() const { return *m_dataSet; }
    // Data and internal-calculated fields are kept with each row.
    bool IsStored() const { return m_kind == TFieldKind::fkData || m_kind == TFieldKind::fkInternalCalc; }
    bool IsNumeric() const;
    // Only while the dataset is closed: turns a data field into an internal
    // calculated one and back (the values then stay in memory only).
    void SetFieldKind(TFieldKind kind);

    // ---- presentation
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_name : m_displayLabel; }
    void SetDisplayLabel(const QString& label);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    const QString& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& format);
    // Boolean texts "true text;false text" (either may be empty).
    const QString& DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const QString& values);
    // A number shown as money (thousands groups, the currency decimals of
    // the format settings) when it has no display format. On for ftCurrency.
    bool Currency() const { return m_currency; }
    void SetCurrency(bool on);

    // ---- rules
    // The characters an editor lets the user type; empty: any. By default
    // digits and signs for integers, and the decimal separator and the
    // exponent letters too for other numbers; any for the rest.
    QString ValidChars() const;
    void SetValidChars(const QString& chars);  // empty: any character
    bool IsValidChar(QChar c) const;
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool on) { m_readOnly = on; }
    bool Required() const { return m_required; }
    void SetRequired(bool on) { m_required = on; }
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    // ---- provider
    TProviderFlags ProviderFlags() const { return m_providerFlags; }
    void SetProviderFlags(TProviderFlags flags) { m_providerFlags = flags; }
    // The source column (as the engine names it) and its table; set from the
    // query when the dataset opens and the field has none.
    const QString& Origin() const { return m_origin; }
    void SetOrigin(const QString& column) { m_origin = column; }
    const QString& OriginTable() const { return m_originTable; }
    void SetOriginTable(const QString& table) { m_originTable = table; }

    // ---- lookup fields: the value is LookupResultField of the row of
    // LookupDataSet whose LookupKeyFields equal this dataset's KeyFields
    // ("A;B" lists); NULL when there is no such row or it is closed.
    void SetLookup(const QString& keyFields, TClientDataSet* lookupDataSet, const QString& lookupKeyFields,
                   const QString& lookupResultField);
    const QString& KeyFields() const { return m_keyFields; }
    TClientDataSet* LookupDataSet() const { return m_lookupDataSet; }
    const QString& LookupKeyFields() const { return m_lookupKeyFields; }
    const QString& LookupResultField() const { return m_lookupResultField; }

    // ---- value of the active record (NULL: an invalid QVariant)
    QVariant Value() const;
    // Only in edit or insert state (calculated fields: inside OnCalcFields).
    // The value is brought to the field's type; OnValidate may refuse it,
    // OnChange follows.
    void SetValue(const QVariant& value);
    bool IsNull() const;
    void Clear() { SetValue(QVariant()); }
    // The value the row had when last read or merged (NULL for a new row).
    QVariant OldValue() const;

    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    zk::Currency AsCurrency() const;
    bool AsBoolean() const;
    QDate AsDate() const;
    QTime AsTime() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    void SetAsString(const QString& v) { SetValue(v); }
    void SetAsInteger(int v) { SetValue(v); }
    void SetAsLargeInt(qint64 v) { SetValue(QVariant::fromValue(v)); }
    void SetAsFloat(double v) { SetValue(v); }
    void SetAsCurrency(zk::Currency v) { SetValue(QVariant::fromValue(v)); }
    void SetAsBoolean(bool v) { SetValue(v); }
    void SetAsDate(const QDate& v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }
    void SetAsDateTime(const QDateTime& v) { SetValue(v.isValid() ? QVariant(v) : QVariant()); }

    // The text a grid shows (OnGetText, else the display format) and the
    // text an editor starts with; SetText reads a typed text (OnSetText,
    // else by the field type; empty text clears a non-text field).
    QString DisplayText() const;
    QString Text() const;
    void SetText(const QString& text);
    // The text of `value` as this field shows it, without the handlers.
    QString FormatValue(const QVariant& value, bool displayText) const;

    // ---- events
    TFieldNotifyEvent OnChange;
    // Runs before a new value is kept; Value() gives the new value. Throwing
    // refuses it and the field keeps its old value.
    TFieldNotifyEvent OnValidate;
    std::function<void(TField& sender, QString& text, bool displayText)> OnGetText;
    std::function<void(TField& sender, const QString& text)> OnSetText;

private:
    friend class zk::ds::TClientDataSet;
    friend class zk::ds::TDataSetProvider;
    friend class zk::ds::TRecordRef;
    TField(TClientDataSet& ds, QString name, TFieldType type, int size, TFieldKind kind);

    TClientDataSet* m_dataSet;
    QString m_name;
    TFieldType m_type;
    int m_size;
    TFieldKind m_kind;
    int m_index = -1;
    int m_storeIndex = -1;  // column in the store (stored fields)
    int m_calcIndex = -1;   // slot among the calculated values (other fields)
    bool m_dynamic = false; // made when the dataset opened, removed when it closes

    QString m_displayLabel, m_displayFormat, m_displayValues;
    QString m_validChars;
    bool m_validCharsSet = false;
    bool m_visible = true;
    bool m_currency = false;
    bool m_readOnly = false;
    bool m_required = false;
    int m_tag = 0;
    TProviderFlags m_providerFlags;
    QString m_origin, m_originTable;

    QString m_keyFields, m_lookupKeyFields, m_lookupResultField;
    TClientDataSet* m_lookupDataSet = nullptr;

    const QVariant* m_validating = nullptr;  // the value under OnValidate
};
