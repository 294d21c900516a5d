#pragma once
// Defaults of rows the conversion adds to the new book, set on the current
// row of the new book's client dataset (which must hold every column named).
#include "ClientDataSet.h"

// A new category or account (HIMOKU). `kind` 0 gives the plain defaults the
// conversion uses; 3 an account (BUNRUI 53 under OYACODE 51); another kind
// becomes BUNRUI and OYACODE with no transfer day and no cycle.
void SetNewHimokuDefault(zk::ds::TClientDataSet& dataSet, int kind);
// A new journal line (SIWAKE), with a random IDENTKEY and the placeholders
// UPDATEUSER "Dummy" and UPDATETIME now, which stamping replaces.
void SetNewSiwakeDefault(zk::ds::TClientDataSet& dataSet);
