// The month table beside the lines follows what the user does to them, on
// the three pages, in direct entry and in the voucher styles: lines added,
// edited, deleted, undone, cancelled and moved between categories and
// accounts, then saved with F12. Before the save the table already shows
// what the save will store, and after it (and back in direct entry from a
// voucher style) every cell, in both layers, shown and kept as loaded,
// equals a fresh query of the book.
#include "ScreenFixture.h"
#include "ScreenUser.h"

#include "DataUtility.h"
#include "DatMod.h"
#include "DBIniFile.h"
#include "HimokuGridLayout.h"
#include "YosanWarn.h"

#include <QTest>

#include <functional>

#include <gtest/gtest.h>

using namespace zk::entrytest;

namespace {

// A table's values: per row (by its category code, the total row as -1)
// and column, both layers.
struct TTableValues {
    struct TCell {
        int Code, Col;
        qint64 First, Second;
        bool operator==(const TCell&) const = default;
    };
    std::vector<TCell> Cells;
};

std::ostream& operator<<(std::ostream& os, const TTableValues::TCell& c)
{
    return os << "code " << c.Code << " col " << c.Col << ": " << c.First << " / " << c.Second;
}

class MonthTableFollows : public ScreenFixture {
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        if (HasFatalFailure()) return;
        // A day where each child of the food group has one direct line, and
        // a movement from the bank into cash.
        BookWriter w(file);
        w.Line({.DataNo = 9101, .Kari = kGroceries, .Kasi = kCash, .Kingaku = 700, .Date = may(14)});
        w.Line({.DataNo = 9102, .Kari = kDrinks, .Kasi = kCash, .Kingaku = 300, .Date = may(14)});
        w.Line({.DataNo = 9103, .Kari = kCash, .Kasi = kBank, .Kingaku = 5000, .Origin = ogKouza, .Date = may(16)});
        w.Commit();
        CreateYosanWarns(dm);
        // The bar's save, undo and cancel-all buttons shown.
        CommonState().SetAllBtnShow(true);
    }
    // The account page with or without its balances (the book's option).
    void KouzaOnly(bool only)
    {
        TDBIniFile& ini = dm.DBIniFile();
        ini.SetData(QStringLiteral("Kouza"), QStringLiteral("ShowKouzaOnly"), only);
        if (ini.Modified()) ini.SaveExecute();
    }
    void TearDown() override
    {
        ScreenFixture::TearDown();
        FreeYosanWarns();
    }

    static QString Name(int code)
    {
        PHimokuData d = nullptr;
        return TryGetHimokuDataAll(code, d) && d ? d->DataName : QString();
    }
    static int CodeOfRow(const TFrameMonthHyou& t, int row)
    {
        if (row == t.ALLGoukeiRow()) return -1;
        const TNode* n = THimokuGridRows::NodeOf(t.Hyou()->RowNode(row).get());
        return n && n->Data() ? static_cast<const THimokuData*>(n->Data())->Code : 0;
    }
    // Every value cell from the total row (or the first tree row) down.
    static TTableValues Values(const TFrameMonthHyou& t, bool old)
    {
        TTableValues v;
        const TExpandCurrencyGrid& g = *t.Hyou();
        const int first = t.ALLGoukeiRow() >= 0 ? t.ALLGoukeiRow() : g.FixedRows() - 1;
        for (int r = first; r < g.RowCount(); ++r) {
            const int code = CodeOfRow(t, r);
            if (code == 0) continue;
            for (int c = 0; c < g.ColCount(); ++c) {
                // What is kept as loaded is kept from the sum column on.
                if (old && c < t.SumCol()) continue;
                const zk::Currency a = old ? g.GetOldData(c, r) : g.GetData(c, r);
                const zk::Currency b = old ? g.GetOldData2(c, r) : g.GetData2(c, r);
                v.Cells.push_back({code, c, a.truncated(), b.truncated()});
            }
        }
        return v;
    }
    // The table as a fresh query of the book shows the screen's month.
    TTableValues FreshValues()
    {
        const TFrameMonthHyou& shown = *S().Hyou();
        TMeisaiDatMod fresh(dm);
        const TSyuSiIdo page = M().SyuSiIdo();
        fresh.SetSyuSiIdo(page);
        fresh.SetOrigin(TOrigin(page));
        fresh.SetDataStyle(dsNormal);
        fresh.SetShowKouzaOnly(M().ShowKouzaOnly());
        fresh.SetCurrentNendo(M().CurrentNendo());
        fresh.SetCurrentGetudo(M().CurrentGetudo());
        fresh.SetSimeBi(M().SimeBi());
        fresh.SetSimebiShift(M().SimebiShift());
        std::unique_ptr<TFrameMonthHyou> t(TFrameMonthHyou::CreateFrameHyou(nullptr, page, &fresh));
        t->SetShowYosanRitu(shown.ShowYosanRitu());
        t->SetTokubetuShow(shown.TokubetuShow());
        t->SetIncludeReseved(shown.IncludeReseved());
        t->NormalHyouSet(shown.StartDate(), shown.StartDate(), shown.EndDate(), shown.CellNode(), false, true);
        return Values(*t, false);
    }
    void ExpectSame(const TTableValues& seen, const TTableValues& fresh, const char* what)
    {
        ASSERT_EQ(seen.Cells.size(), fresh.Cells.size()) << what;
        int differences = 0;
        for (size_t i = 0; i < seen.Cells.size() && differences < 8; ++i)
            if (!(seen.Cells[i] == fresh.Cells[i])) {
                ++differences;
                ADD_FAILURE() << what << ": " << seen.Cells[i] << ", a fresh query " << fresh.Cells[i];
            }
    }
    // The old values as kept for the fresh comparison: the fresh table's
    // from the sum column on.
    TTableValues FromSumCol(const TTableValues& all)
    {
        TTableValues v;
        for (const auto& c : all.Cells)
            if (c.Col >= S().Hyou()->SumCol()) v.Cells.push_back(c);
        return v;
    }
};

struct Case {
    const char* label;
    int kind;            // 2 income, 3 expense, 4 account movement
    TDataStyle style;
    QDate day;           // the cell chosen in direct entry
    int code;
    std::function<void(TScreenUser&)> steps;
    bool kouzaOnly = true;  // the account page shows only movements between accounts
};

TEST_F(MonthTableFollows, EveryCellEqualsTheBookAfterEditsAndASave)
{
    const QString drinks = Name(kDrinks), bank = Name(kBank), prepaid = Name(kPrepaid);
    const Case cases[] = {
        {"expense, a group: a child's last line deleted, another moved to it", 3, dsNormal, may(14), kFood,
         [&](TScreenUser& u) {
             u.ClickLine(u.LineRow(9102), "HinmeiName");
             u.ClickBar("DataSetDelete1");
             u.Type(u.LineRow(9101), "KARICODE", drinks);
         }},
        {"expense, a category: an amount edited, a line added, another added and undone", 3, dsNormal, may(10),
         kClothes,
         [&](TScreenUser& u) {
             u.Type(u.LineRow(9003), "KINGAKU", QStringLiteral("3500"));
             u.Type(u.NewLine(), "KINGAKU", QStringLiteral("1200"));
             u.Type(u.NewLine(), "KINGAKU", QStringLiteral("999"));
             u.ClickBar("DataSetUndo1");
         }},
        {"expense, edits cancelled with 全取消, then an edit", 3, dsNormal, may(10), kGroceries,
         [&](TScreenUser& u) {
             u.Type(u.LineRow(9001), "KINGAKU", QStringLiteral("9999"));
             u.ClickBar("DataSetCancelUpdates1");
             u.Type(u.LineRow(9001), "KINGAKU", QStringLiteral("650"));
         }},
        {"income: an amount edited and a line added", 2, dsNormal, may(25), kWages,
         [&](TScreenUser& u) {
             u.Type(u.LineRow(9007), "KINGAKU", QStringLiteral("210000"));
             u.Type(u.NewLine(), "KINGAKU", QStringLiteral("5000"));
         }},
        {"accounts with balances: a movement from the bank into cash", 4, dsNormal, may(16), kCash,
         [&](TScreenUser& u) {
             const int row = u.NewLine();
             u.Type(row, "AiteCode", bank);
             u.Type(row, "KariGaku", QStringLiteral("10000"));
         },
         false},
        {"accounts with balances: a movement moved to the gift card", 4, dsNormal, may(16), kCash,
         [&](TScreenUser& u) { u.Type(u.LineRow(9103), "AiteCode", prepaid); }, false},
        {"accounts between accounts only: a movement added and one edited", 4, dsNormal, may(16), kCash,
         [&](TScreenUser& u) {
             const int row = u.NewLine();
             u.Type(row, "AiteCode", bank);
             u.Type(row, "KasiGaku", QStringLiteral("2000"));
             u.Type(u.LineRow(9103), "KariGaku", QStringLiteral("6000"));
         }},
        {"expense, a receipt: an amount edited and a line deleted", 3, dsReceipt, {}, 0,
         [&](TScreenUser& u) {
             u.ClickVoucher(901);
             u.Type(u.LineRow(9011), "KINGAKU", QStringLiteral("450"));
             u.ClickLine(u.LineRow(9012), "KINGAKU");
             u.ClickBar("DataSetDelete1");
         }},
        {"accounts, a card bill: a use edited", 4, dsBill, {}, 0,
         [&](TScreenUser& u) {
             u.ClickVoucher(904);
             u.Type(u.LineRow(9024), "KasiGaku", QStringLiteral("650"));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        prompt.asked.clear();
        if (c.kind == 4) KouzaOnly(c.kouzaOnly);
        TFrameDeru& s = c.kind == 2 ? static_cast<TFrameDeru&>(Open<TFrameIri>())
                        : c.kind == 4 ? static_cast<TFrameDeru&>(Open<TFrameKouza>())
                                      : Open<TFrameDeru>();
        TScreenUser u(s);
        u.Activate();
        if (c.style == dsNormal) {
            ASSERT_TRUE(u.ClickCell(c.day, c.code)) << "the cell of " << c.code;
        } else {
            u.ClickMode(c.style);
            ASSERT_EQ(M().DataStyle(), c.style);
        }
        c.steps(u);
        if (HasFatalFailure()) return;
        const TTableValues before = Values(*s.Hyou(), false);
        u.PressF12();
        EXPECT_FALSE(M().IsModified()) << prompt.asked.join(u'\n').toStdString();
        if (c.style != dsNormal) {
            u.ClickMode(dsNormal);
            ASSERT_EQ(M().DataStyle(), dsNormal);
        }
        const TTableValues fresh = FreshValues();
        if (c.style == dsNormal) ExpectSame(before, fresh, "shown before the save");
        ExpectSame(Values(*s.Hyou(), false), fresh, "shown after the save");
        ExpectSame(Values(*s.Hyou(), true), FromSumCol(fresh), "kept as loaded after the save");
        EXPECT_EQ(prompt.asked, QStringList{});
    }
}

}  // namespace
