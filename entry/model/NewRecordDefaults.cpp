/*
 * Fills the current row of a dataset with starting values through one small helper that looks each
 * field up by name. Both public functions end in setStamps, so headers and journal lines get their
 * key and stamps the same way. Neither posts the row.
 */
#include "NewRecordDefaults.h"

#include "ClientDataSet.h"
#include "DefineUnit.h"
#include "ProjectUtil.h"

#include <QDateTime>

using zk::ds::TClientDataSet;

namespace {

void set(TClientDataSet& ds, const char* name, const QVariant& value)
{
    ds.FieldByName(QString::fromLatin1(name)).SetValue(value);
}

// Placeholders until the save stamps the row with the real user and time.
void setStamps(TClientDataSet& ds)
{
    set(ds, "IDENTKEY", MakeIdentKey());
    set(ds, "UPDATEUSER", QStringLiteral("Dummy"));
    set(ds, "UPDATETIME", QDateTime::currentDateTime());
}

}  // namespace

void CommonNewRecordSet(TClientDataSet& DataSet)
{
    set(DataSet, "RECKIND", 1);
    set(DataSet, "DELETED", false);
    setStamps(DataSet);
}

// Item, shop and person start at code 0, while the two account codes start as null, as do date and
// amount.
void SiwakeNewRecordSet(TClientDataSet& DataSet)
{
    // A default-built QVariant holds no value, so setting it empties the field instead of writing
    // 0.
    const QVariant null;
    set(DataSet, "GYONO", 0);
    set(DataSet, "RECDATE", null);
    set(DataSet, "KINGAKU", null);
    set(DataSet, "QUANTITY", null);
    set(DataSet, "HINMEICODE", 0);
    set(DataSet, "SHOPCODE", 0);
    set(DataSet, "PERSONCODE", 0);
    set(DataSet, "KARICODE", null);
    set(DataSet, "KASICODE", null);
    set(DataSet, "ZEIATUKAI", int(zaNon));
    set(DataSet, "ZEIRITU", null);
    set(DataSet, "RECEIPTNO", 0);
    set(DataSet, "CREDITGETUDO", null);
    set(DataSet, "RECKIND", 1);
    set(DataSet, "STYLE", int(dsNormal));
    set(DataSet, "ORIGIN", int(ogKouza));
    set(DataSet, "RESERVED", false);
    set(DataSet, "BIKOU", null);
    set(DataSet, "PAYGETUDO", null);
    set(DataSet, "PAYDATANO", null);
    set(DataSet, "PAYKIND", int(pkNon));
    set(DataSet, "RESERVEGETUDO", null);
    set(DataSet, "FIXED", false);
    set(DataSet, "DELETED", false);
    setStamps(DataSet);
}
