/*
 * Writes starting values into the current row of a client dataset, one column at a time by name.
 * Neither function appends or posts, so the caller puts the dataset on the new row first. A
 * category row gets a full plain set, and then the few columns that depend on its kind are written
 * over it, so the order of those writes matters. A journal row has no variants.
 */
#include "NewBookDefaults.h"

#include "Currency.h"
#include "ProjectUtil.h"

#include <QDate>
#include <QDateTime>

namespace {

void Set(zk::ds::TClientDataSet& ds, const char* field, const QVariant& value)
{
    ds.FieldByName(QString::fromLatin1(field)).SetValue(value);
}

}  // namespace

void SetNewHimokuDefault(zk::ds::TClientDataSet& ds, int kind)
{
    const QVariant empty = QString(QLatin1String(""));
    Set(ds, "POS", 50);
    Set(ds, "NAME", empty);
    Set(ds, "AIMAI", empty);
    Set(ds, "MEMO", empty);
    Set(ds, "NODETYPE", 0);
    Set(ds, "BUNRUI", 0);
    Set(ds, "SYOKIZAN", QVariant::fromValue(zk::Currency()));
    Set(ds, "SIMEBI", 31);
    Set(ds, "CYCLE", 0);
    Set(ds, "FURIKOMIBI", 31);
    Set(ds, "HOLIDAYSHIFT", 0);
    Set(ds, "AUTOPAY", false);
    Set(ds, "VISIBLE", true);
    Set(ds, "SYSTEM", false);
    Set(ds, "STARTDATE", QDate::currentDate());
    Set(ds, "TOKUBETU", false);
    Set(ds, "AITECODE", 100);
    Set(ds, "SIMESHIFT", 0);
    Set(ds, "SIMEADDDAY", 0);
    Set(ds, "OTHERCODE", 0);
    Set(ds, "ZEIATUKAI", 0);
    Set(ds, "ZEIRITU", QVariant());
    Set(ds, "YOSANWARN", true);
    Set(ds, "SIMEHOLIDAYSHIFT", 0);
    Set(ds, "OYACODE", 0);
    Set(ds, "SYUSIHANDLE", false);
    Set(ds, "DELETED", false);
    // Only BUNRUI and OYACODE differ from the plain set here; transfer day 31 and cycle 0 repeat
    // the values written above.
    if (kind == 3) {
        Set(ds, "BUNRUI", 53);
        Set(ds, "OYACODE", 51);
        Set(ds, "FURIKOMIBI", 31);
        Set(ds, "CYCLE", 0);
    } else if (kind != 0) {
        // The kind is not checked against a list: 1 gives BUNRUI 1 and OYACODE 1, and another
        // number goes into both columns as it is.
        Set(ds, "BUNRUI", kind);
        Set(ds, "OYACODE", kind);
        Set(ds, "FURIKOMIBI", -1);
        Set(ds, "CYCLE", -1);
    }
    if (kind != 0) Set(ds, "ZEIATUKAI", kind == 2 ? 1 : 0);
}

void SetNewSiwakeDefault(zk::ds::TClientDataSet& ds)
{
    // An invalid QVariant serves as null for the columns that have no default, such as date,
    // amount and both accounts.
    const QVariant null;
    Set(ds, "GYONO", 0);
    Set(ds, "RECDATE", null);
    Set(ds, "KINGAKU", null);
    Set(ds, "QUANTITY", null);
    Set(ds, "HINMEICODE", 0);
    Set(ds, "SHOPCODE", 0);
    Set(ds, "PERSONCODE", 0);
    Set(ds, "KARICODE", null);
    Set(ds, "KASICODE", null);
    Set(ds, "ZEIATUKAI", 0);
    Set(ds, "ZEIRITU", null);
    Set(ds, "RECEIPTNO", 0);
    Set(ds, "CREDITGETUDO", null);
    Set(ds, "RECKIND", 1);
    Set(ds, "STYLE", 1);
    Set(ds, "ORIGIN", 3);
    Set(ds, "RESERVED", false);
    Set(ds, "BIKOU", null);
    Set(ds, "PAYGETUDO", null);
    Set(ds, "PAYDATANO", null);
    Set(ds, "PAYKIND", 0);
    Set(ds, "RESERVEGETUDO", null);
    Set(ds, "FIXED", false);
    Set(ds, "DELETED", false);
    Set(ds, "IDENTKEY", MakeIdentKey());
    Set(ds, "UPDATEUSER", QStringLiteral("Dummy"));
    Set(ds, "UPDATETIME", QDateTime::currentDateTime());
}
