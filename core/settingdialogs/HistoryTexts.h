#pragma once
// Texts of tax handling and closing days as the scheduled-entry screen and the
// history dialogs show and read them.
#include "DefineUnit.h"

#include <QString>

// The tax handling whose long or short name is Text; zaNon when none matches
// (an empty text matches the empty short name of zaNon).
TZeiAtukai StrToZeiAtukai(const QString& Text);

// "月末" is 0; any other text must be a whole number (EConvertError otherwise).
int StrToSimebi(const QString& Text);

// 0 is "月末"; any other value its decimal text.
QString SimebiToStr(int n);
