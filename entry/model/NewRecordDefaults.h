#pragma once
// The defaults of a freshly appended voucher header (SIWAKE_HEADER) or
// journal line (SIWAKE) row. Every dataset that appends such rows calls them
// from its new-record event: the entry screens' lines, the balance
// adjustment, the scheduled entries and their posting, the imports and bulk
// tools. They only set fields of the current row; the caller then gives the
// key (DATANO) and what its own row needs, and the save stamps the real
// user and time. A field missing from the dataset raises the dataset's
// field-not-found error. (The category row's defaults are
// HimokuNewRecordSet of the category master.)
namespace zk::ds {
class TClientDataSet;
}

// RECKIND 1, not deleted, a fresh IDENTKEY, the placeholder stamps "Dummy" and now.
void CommonNewRecordSet(zk::ds::TClientDataSet& DataSet);
// GYONO 0, no date, amount or quantity, no item, shop, person or category
// codes, not taxable, a direct (STYLE 1) account-page (ORIGIN 3) line that is
// posted, not locked and not deleted, a fresh IDENTKEY, the placeholder stamps.
void SiwakeNewRecordSet(zk::ds::TClientDataSet& DataSet);
