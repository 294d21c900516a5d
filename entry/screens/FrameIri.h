#pragma once
// The income screen: the expense screen on the income page, with its own
// items per style and the deposit voucher "口座振込" in place of the card bill.
#include "FrameDeru.h"

class TFrameIri : public TFrameDeru {
    Q_OBJECT
public:
    TFrameIri(TDatMod& dm, QWidget* owner, bool mdiChild);
    int FrameKind() const override { return 2; }
    void SetHelpContext() override;

protected:
    void DoCreateForm() override;
};

// The account-movement screen: movements between accounts, two values per
// table cell (in and out), the prepaid style in place of the receipt.
class TFrameKouza : public TFrameDeru {
    Q_OBJECT
public:
    TFrameKouza(TDatMod& dm, QWidget* owner, bool mdiChild);
    int FrameKind() const override { return 4; }
    void SetKouzaCode(int inKouzaCode) override;
    void SetHelpContext() override;

protected:
    void DoCreateForm() override;
};
