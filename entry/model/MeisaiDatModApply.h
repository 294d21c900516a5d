#pragma once
// Saving the entry model's lines, voucher header and payment line as journal
// rows in the book: the month-range questions, dropping empty lines,
// validation, numbering and name registration in a first transaction, card
// fields, lock checks, stamping, and the change logs together with the
// card's automatic repayment in a second one.
#include "DatMod.h"

#include <QDate>
#include <QString>

#include <functional>

class TMeisaiDatMod;
namespace zk::ds {
class TClientDataSet;
}

class TMeisaiDatMod_Apply {
public:
    // inReceiptNo is the model's open voucher number, which a save that
    // numbers a new voucher writes into.
    TMeisaiDatMod_Apply(TMeisaiDatMod& inMeisaiMod, int& inReceiptNo) : FMeisaiMod(inMeisaiMod), FReceiptNo(inReceiptNo)
    {
    }

    // The steps of a save; Updated tells that rows were written (or a card's
    // repayment recomputed). False when the user stopped at a question, a
    // check failed or the numbering failed; exceptions of the steps and of
    // the writing transaction propagate after its rollback.
    bool DoApplyUpdatesExecute(bool& Updated, const std::function<void()>& inProc);

    // A field of the current row against the lock date (a month field counts
    // from the first day of the following month); shows why and answers
    // False when it is locked.
    static bool IsLockedField(zk::ds::TClientDataSet& DataSet, const QString& FieldName, bool Month);

private:
    // Direct entry shows the lines of vouchers too; the save leaves them alone.
    bool IsOtherModeLine(zk::ds::TClientDataSet& DataSet) const;
    bool CheckGetudoRange();
    void DeleteEmptyLines();
    void SetHeaderToLines();
    bool CheckMeisaiData();
    bool CheckAutoPay(bool& outAutoPay);
    bool ApplyNumbers();
    bool SetHeaderDataNo();
    void SetLineDataNo(zk::ds::TClientDataSet& DataSet);
    void SetHeaderShopCode();
    void SetLineMasterCodes(zk::ds::TClientDataSet& DataSet);
    void SetReceiptNoToLines();
    void SetGyoNo();
    void SetCreditData(bool inAutoPay);
    void SetAutoPayLine();
    void SetCreditFields();
    bool CheckLockedData();
    bool CheckDeletedLocked(zk::ds::TClientDataSet& DataSet, std::initializer_list<std::pair<const char*, bool>> Fields);
    void SetStamps();
    bool ApplyDelta(const TCreditAutoPayList& inPayList, const std::function<void()>& inProc);
    void AddHinmeiUse();
    bool IsBillDeru() const;

    TMeisaiDatMod& FMeisaiMod;
    int& FReceiptNo;
};
