#pragma once
// The month table of the account page: per account and day what came in
// (first layer) and went out (second layer), the month's change and the
// balance at the month's end, and a total row netting assets against
// liabilities. With only account-to-account movements shown there is no
// total row and no balance is carried.
#include "FrameMonthHyou.h"

class TFrameMonthKouzaHyou : public TFrameMonthHyou {
    Q_OBJECT
public:
    TFrameMonthKouzaHyou(QWidget* AOwner, TMeisaiDatMod* inMeisaiDatMod);

    void GetHyouTextFormat(int ACol, int ARow, QRect& ARect, int& AFormat) override;
    // The amount carried in from before the period, per row.
    zk::Currency Kurikosi(int row) const
    {
        return row >= 0 && row < int(FKurikosiArray.size()) ? FKurikosiArray[size_t(row)] : zk::Currency();
    }

protected:
    void SqlDataToHyou(int inRowOffset, bool inOpen) override;
    void SagakuToHyou(int inRowOffset, const THyouGakuArray* inSagakuArray) override;
    void HyouKeisan(bool inChangedOnly) override;
    bool DrawNameCell(QPainter& p, int ACol, int ARow, const QRect& rect, const QString& text,
                      const TCellFont& font) override;
};
