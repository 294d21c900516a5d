#pragma once
// A small in-memory journal for the data-aware controls' tests.
#include "ClientDataSet.h"

#include <QDate>

// DATANO, HIZUKE (date "yyyy/mm/dd"), BIKOU (string 10), KINGAKU (money),
// KAKUTEI (Boolean "済;未"); `rows` rows, the change log merged, at the
// first row. Row i (1-based) is dated 2024-05-(1 + (i - 1) / 2), so dates
// repeat in pairs.
inline void FillJournal(zk::ds::TClientDataSet& ds, int rows)
{
    using zk::ds::TFieldType;
    ds.AddField(QStringLiteral("DATANO"), TFieldType::ftInteger).SetDisplayLabel(QStringLiteral("番号"));
    ds.AddField(QStringLiteral("HIZUKE"), TFieldType::ftDate).SetDisplayFormat(QStringLiteral("yyyy/mm/dd"));
    ds.FieldByName(QStringLiteral("HIZUKE")).SetDisplayLabel(QStringLiteral("日付"));
    ds.AddField(QStringLiteral("BIKOU"), TFieldType::ftString, 10).SetDisplayLabel(QStringLiteral("備考"));
    ds.AddField(QStringLiteral("KINGAKU"), TFieldType::ftCurrency).SetDisplayLabel(QStringLiteral("金額"));
    ds.AddField(QStringLiteral("KAKUTEI"), TFieldType::ftBoolean).SetDisplayValues(QStringLiteral("済;未"));
    ds.FieldByName(QStringLiteral("KAKUTEI")).SetDisplayLabel(QStringLiteral("確定"));
    ds.CreateDataSet();
    ds.DisableControls();
    for (int i = 1; i <= rows; ++i) {
        ds.Append();
        ds.FieldByName(QStringLiteral("DATANO")).SetAsInteger(i);
        ds.FieldByName(QStringLiteral("HIZUKE")).SetAsDate(QDate(2024, 5, 1 + (i - 1) / 2));
        ds.FieldByName(QStringLiteral("BIKOU")).SetAsString(i % 3 == 0 ? QStringLiteral("食費") : QStringLiteral("交通費"));
        ds.FieldByName(QStringLiteral("KINGAKU")).SetAsCurrency(zk::Currency::fromInt(i * 1250));
        ds.FieldByName(QStringLiteral("KAKUTEI")).SetAsBoolean(i % 2 == 0);
        ds.Post();
    }
    ds.EnableControls();
    ds.MergeChangeLog();
    ds.First();
}
