#pragma once
// Saving the entry model's lines, voucher header and payment line as journal
// rows in the book: the month-range questions, dropping empty lines,
// validation, numbering, name registration, card fields, lock checks,
// stamping and the change logs in one transaction.
#include <functional>

class TMeisaiDatMod;

class TMeisaiDatMod_Apply {
public:
    // inReceiptNo is the model's open voucher number, which a save that
    // numbers a new voucher writes into.
    TMeisaiDatMod_Apply(TMeisaiDatMod& inMeisaiMod, int& inReceiptNo) : FMeisaiMod(inMeisaiMod), FReceiptNo(inReceiptNo)
    {
    }

    // The steps of a save; Updated tells that rows were written. False when
    // the user stopped at a question or a check failed.
    bool DoApplyUpdatesExecute(bool& Updated, const std::function<void()>& inProc);

private:
    TMeisaiDatMod& FMeisaiMod;
    int& FReceiptNo;
};
