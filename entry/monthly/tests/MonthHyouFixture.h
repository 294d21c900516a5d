#pragma once
// A month table of the saved May 2024 over an entry model of the fixture book.
#include "FrameMonthHyou.h"
#include "SavedMonthFixture.h"

#include "DataUtility.h"
#include "HimokuGridLayout.h"
#include "HimokuTree.h"
#include "YosanWarn.h"

namespace zk::entrytest {

class MonthHyouFixture : public SavedMonthFixture {
protected:
    void SetUp() override
    {
        SavedMonthFixture::SetUp();
        if (HasFatalFailure()) return;
        CreateYosanWarns(dm);
        savedTokubetu = CommonState().TokubetuShow();
        savedReserved = CommonState().IncludeReseved();
        savedKouzaUse = CommonState().KouzaUse();
    }
    void TearDown() override
    {
        frame.reset();
        FreeYosanWarns();
        TFrameMonthHyou::PaceHook = nullptr;
        CommonState().SetTokubetuShow(savedTokubetu);
        CommonState().SetIncludeReseved(savedReserved);
        CommonState().SetKouzaUse(savedKouzaUse);
        SavedMonthFixture::TearDown();
    }
    // The node of a code in the page's tree.
    TNode* node(int code) const { return FindNodeByCode(mod->SyuSiIdoHimokuTree(), code); }
    static void Expand(int code)
    {
        PHimokuData d = nullptr;
        if (TryGetHimokuData(code, d) && d && d->MainNode) d->MainNode->SetExpanded(true);
    }
    // The codes of the rows, for failure messages.
    std::string Rows() const
    {
        std::string out;
        for (int r = 0; r < frame->Hyou()->RowCount(); ++r) {
            const TNode* n = THimokuGridRows::NodeOf(frame->Hyou()->RowNode(r).get());
            out += std::to_string(r) + ":" + (n ? std::to_string(static_cast<const THimokuData*>(n->Data())->Code) : "-") + " ";
        }
        return out;
    }
    // The table of a page showing May 2024 on the day and category given.
    TFrameMonthHyou& Show(TSyuSiIdo page, int category = 0, const QDate& day = may(10), bool ratio = false)
    {
        frame.reset();
        Expand(kFood);
        OpenDay(page, category ? category : (page == ssDeru ? kGroceries : kWages), day);
        mod->SetCurrentNendo(2024);
        mod->SetCurrentGetudo(5);
        frame.reset(TFrameMonthHyou::CreateFrameHyou(nullptr, page, mod.get()));
        frame->SetShowYosanRitu(ratio);
        frame->SetTokubetuShow(CommonState().TokubetuShow());
        frame->SetIncludeReseved(CommonState().IncludeReseved());
        frame->resize(900, 500);
        frame->NormalHyouSet(day, may(1), may(31), node(category ? category : kGroceries), false, true);
        return *frame;
    }
    // The shown amount of a category's row on a day (0 = the sum column).
    qint64 cell(int code, int day) const
    {
        const int row = frame->RowOfNode(node(code));
        EXPECT_GE(row, 0) << "no row for " << code << " in " << Rows();
        if (row < 0) return -1;
        const int col = day ? frame->DayCol(may(day)) : frame->SumCol();
        return frame->Hyou()->GetData(col, row).truncated();
    }
    qint64 total(int day) const
    {
        const int col = day ? frame->DayCol(may(day)) : frame->SumCol();
        return frame->Hyou()->GetData(col, frame->ALLGoukeiRow()).truncated();
    }
    std::unique_ptr<TFrameMonthHyou> frame;
    bool savedTokubetu = true;
    bool savedReserved = false;
    bool savedKouzaUse = false;
};

}  // namespace zk::entrytest
