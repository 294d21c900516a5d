#pragma once
// Turns a first-version data folder into an old-format book: the template
// book is restored into the new folder, the old-book module opens it in
// place, and the first-version tables are converted into it step by step
// (categories and accounts, tax rates, items and shops with their lists per
// category, persons, menus as memos, the journal and the budget). The
// ordinary conversion of old books then takes the book over.
//
// Nothing is rolled back: a failure leaves the tables written so far. Each
// table is written whole (the table layer replaces its files in one step),
// and the numbering table is written before the rows that use its numbers,
// so a book cut short never hands out a number twice.
#include "Currency.h"
#include "KouzaHenkan.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <set>
#include <tuple>

class TBDEDatMod;
class TBDETable;

namespace zk::ver1 {

class TVer1Folder;

class TVer1Henkan {
public:
    explicit TVer1Henkan(TBDEDatMod& dm);

    // The whole import of `oldDir` into `newDir` under `name` (the steps of
    // the conversion window's start button); messages go through the
    // prompt. True on success.
    bool ChangeToVantorData(const QString& oldDir, const QString& newDir, const QString& name);

    // The tables of `folder` into the book the module has open (in place).
    void ConvertTables(TVer1Folder& folder);

    // The account choice for a folder; false when cancelled.
    std::function<bool(const QString& oldDir, TKouzaHenkanList& list)> OnChooseKouza;
    // The name of the table being converted (" %s  を変換中です。") and the
    // progress in percent.
    std::function<void(const QString& text)> OnLabel;
    std::function<void(int percent)> OnProgress;
    // The time stamp of a safety copy (tests fix it).
    std::function<QString()> Now;
    // Restores the template book into a folder (tests point it at the build's template).
    std::function<bool(const QString& folder)> RestoreTemplate;

    TKouzaHenkanList FKouzaHenkanList;
    Currency FIriGaku, FDeruGaku;
    QDate FStartDay;
    // The tax-calculation number written to the book's settings.
    int FTaxCalc = 2;
    // The folder of the safety copy of a replaced book; empty when none.
    QString FBackUpDir;

    // The text of the totals message.
    QString TotalsText() const;
    // The tax-calculation number of the first version's setting text.
    static int TaxCalcOf(const QString& text);

private:
    void Label(const QString& table);
    void StartProgress(int maximum);
    void StepProgress(int done);

    void ResetTable(TBDETable& table, const QString& key, int n);
    void RemakeTable(TBDETable& table);
    int NewNo(TBDETable& table);
    void SaveNumbers();

    int FindHimoku(const QString& name, int kind) const;
    int GetHimoku(const QString& name, int kind, bool visible);
    int GetKouza(const QString& name);
    int GetHinmei(const QString& name);
    int GetShop(const QString& name);
    void GetList(TBDETable& table, std::set<std::tuple<int, int, int>>& rows, int himoku, int oya, int ko);
    int GetPerson(const QString& name);

    void DeleteHimoku();
    void ConvertZei(TVer1Folder& folder);
    void ConvertHimoku(TVer1Folder& folder, const QString& table, int kind);
    void ConvertKouzaHenkan();
    void ConvertHinmei(TVer1Folder& folder);
    void ConvertPerson(TVer1Folder& folder);
    void ConvertShop(TVer1Folder& folder);
    void ConvertMemo(TVer1Folder& folder);
    void ConvertMaster(TVer1Folder& folder);
    void ConvertYosan(TVer1Folder& folder);
    void SetStartDate();

    TBDEDatMod& FDM;
    int FMaxCount = 0;
    int FOldPos = 0;
    int FKouzaPos = 0;
    QHash<QString, int> FNumbers;  // the numbers given per table (lower-case name)
    QHash<QString, int> FHimokuCodes[4];  // by kind: first-version name -> code (above 99)
    QHash<QString, int> FHinmeiCodes, FShopCodes;
    QHash<QString, int> FPersonCodes;  // persons above code 100
    std::set<std::tuple<int, int, int>> FHinmeiList, FShopList;
};

}  // namespace zk::ver1
