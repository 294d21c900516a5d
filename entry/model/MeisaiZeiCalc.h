#pragma once
// The consumption tax of the voucher being edited, written as tax lines into
// the entry model's working copy (MeisaiCltClone); the save writes them with
// the rest of the voucher. Taxed lines are grouped per date, receiving
// category and rate; each group gets one tax line (item 1) with its tax
// rounded by the book's rule, and the rounding differences are evened out
// within each rate, one step of the book's last kept decimal at a time, so
// that a rate's tax lines add up to the rounded tax of the rate's total.
// Tax lines of item 1 and 2 that the page may edit are replaced on every run.
//
// The caller (the line grid's tax command) posts the grid's pending edit,
// guards against re-entry and sets the model's NowSetMeisaiData while the
// run lasts, so no line's change recomputes the totals meanwhile.
// Main thread only.
#include "Currency.h"

#include <QDate>

class TMeisaiDatMod;

class TMeisaiZeiCalc {
public:
    TMeisaiZeiCalc() = default;
    TMeisaiZeiCalc(const TMeisaiZeiCalc&) = delete;
    TMeisaiZeiCalc& operator=(const TMeisaiZeiCalc&) = delete;

    // The model whose lines are computed; not owned.
    TMeisaiDatMod* MeisaiMod() const { return FMeisaiMod; }
    void SetMeisaiMod(TMeisaiDatMod* v) { FMeisaiMod = v; }
    // The page's automatic-tax-line option: a tax line then takes the shop,
    // person and paying account that the taxed lines share.
    bool ZeiAutoData() const { return FZeiAutoData; }
    void SetZeiAutoData(bool v) { FZeiAutoData = v; }

    // Drops the empty lines, checks that every line has its category, paying
    // account and date (the first that lacks one is shown and ends the run
    // before any tax line is touched) and writes the tax lines. Errors of
    // the datasets reach the caller.
    void CalcExecute();

    // One group of taxed lines.
    struct TZeiData {
        QDate RecDate;
        int HimokuCODE = 0;
        zk::Currency ZeiRitu;        // percent
        zk::Currency HimokuGoukei;   // the lines' amounts
        zk::Currency HimokuZeiGaku;  // the group's tax, rounded, then moved by the spread
        zk::Currency HimokuGosa;     // rounded minus unrounded tax
    };
    // One per rate.
    struct TZeiSum {
        zk::Currency Goukei;
        zk::Currency ZeiGoukei;
        zk::Currency Gosa;
    };

private:
    bool validate();
    void BunsanZeikeisan();

    TMeisaiDatMod* FMeisaiMod = nullptr;
    bool FZeiAutoData = false;
};
