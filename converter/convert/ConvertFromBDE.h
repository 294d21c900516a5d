#pragma once
// Fills a newly created book with one open old book: its settings file, its
// memo file and its tables, table by table, then the fix-ups the new book's
// rules need (lock date, card repayments, tax rates, card months, prepaid
// dates, scheduled origins, holidays, generators).
//
// The new book is made under TCreateDatMod::MakingName(file) and takes its
// name only when the whole conversion is committed, so a crash leaves no
// half book under the name. When a step fails, what was written so far is
// kept under the book's name (the new-book flow then asks for another file
// name) and the step's error travels on.
//
// No window: the status text and the progress position go to the
// callbacks, which the converter's form shows.
#include "Exceptions.h"

#include <QDate>
#include <QList>
#include <QLoggingCategory>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TBDETable;
class TCreateDatMod;
class TMyRegistryIniFile;

namespace zk::ds {
class TClientDataSet;
class TDataSetProvider;
}  // namespace zk::ds

Q_DECLARE_LOGGING_CATEGORY(lcConvert)

class TConvertFromBDE {
public:
    // `userSettings`: the account book's per-user settings store, which
    // takes the entry keys of the "Common" section.
    explicit TConvertFromBDE(TMyRegistryIniFile& userSettings);
    ~TConvertFromBDE();
    TConvertFromBDE(const TConvertFromBDE&) = delete;
    TConvertFromBDE& operator=(const TConvertFromBDE&) = delete;

    // inDataBaseDir: the folder the settings and memo files are read from
    // (the old book's work copy); inDataSetList: its open tables in the
    // data module's order; inDBFileName: the new book, which must not exist.
    // Raises on failure.
    void ExceureConvert(const QString& inDataBaseDir, const std::vector<TBDETable*>& inDataSetList,
                        const QString& inDBFileName, const QString& inUserId, const QString& inPassWord,
                        const QString& inDataPassWord, const QList<int>& inDupList, int inSiwakeMaxNo);

    // The text shown inside the progress bar.
    void SetStatusText(const QString& text);
    // The bar at count / FMaxCount (whole percent, halves to even; 100 when
    // there is nothing to count), passed on only when the percent changed.
    void ShowProgress(int count);
    // The 100 % mark of the step under way (each step sets its own).
    void SetMaxCount(int count) { FMaxCount = count; }

    std::function<void(const QString&)> OnStatusText;
    std::function<void(int percent)> OnProgress;

    // The old book's lock date (null when it has none), known after the settings.
    QDate LockDate() const;

    // The update user stamped into every converted row.
    static constexpr const char* UpdateUser = "DataConverter";

private:
    void ConvertSetting(const QString& dir, const QString& dataPassword);
    void ConvertMemo(const QString& dir);
    void ConvertTables(const std::vector<TBDETable*>& tables, const QList<int>& dupList, int siwakeMaxNo);
    void ConvertHimoku(TBDETable& table);
    void ConvertMaster(TBDETable& table, const QList<int>& dupList, int siwakeMaxNo);
    void ConvertDiary(TBDETable& table);
    void ConvertOtherTable(TBDETable& table);
    void SetFixedByLockDate();
    void SetCreditAutoPay();
    void SetZeiritu();
    void SetCreditGetudo();
    void SetVoucherRecDate();
    void SetReserveOrigin();
    void AddYamaNoHi();
    void AddYamaNoHiDays();
    void SetSequences();

    void OpenTable(zk::ds::TClientDataSet& ds, const QString& sql);
    void StartTransaction();
    void Commit();
    // Stamps, applies and commits one dataset; the commit also runs when
    // the apply fails, so the rows written before the failing one stay.
    void ApplyAndCommit(zk::ds::TClientDataSet& ds, bool stamp = true);
    void Exec(const QString& sql, const QList<QPair<QString, QVariant>>& params = {});
    void TraceMissingFields(const TBDETable& table, const zk::ds::TClientDataSet& ds);

    TMyRegistryIniFile& FUserSettings;
    std::unique_ptr<TCreateDatMod> FCreateDatMod;
    std::unique_ptr<zk::ds::TDataSetProvider> FTablePrv, FTable2Prv;
    std::unique_ptr<zk::ds::TClientDataSet> FTableClt, FTable2Clt;
    int FLockDate = 0;  // a day count from 1899-12-30; 0: none
    int FMaxCount = 0;
    int FOldPos = -1;
};
