#pragma once
// "データロック設定": sets, moves or removes the lock date of the open book.
// OK locks (LockDate.h) and closes; a failure is shown and the dialog stays
// open with nothing changed.
#include "FormBase.h"

class QCheckBox;
class QDateTimeEdit;
class QPushButton;
class TDatMod;

class TFormLockDate : public TSimpleCommonForm {
    Q_OBJECT
public:
    explicit TFormLockDate(TDatMod& dm, QWidget* parent = nullptr);

    QCheckBox* CBLockDate() const { return FCBLockDate; }
    QDateTimeEdit* DTPLockDate() const { return FDTPLockDate; }
    // The OK button's action; false when the lock could not be written.
    bool Ok();

private:
    TDatMod& FDatMod;
    QCheckBox* FCBLockDate = nullptr;
    QDateTimeEdit* FDTPLockDate = nullptr;
};

// The management screen's "過去のデータを編集ロック": the dialog, modal.
void ShowLockDateDialog(TDatMod& dm, QWidget* parent);
