#pragma once
// The dated history of one category that the tax-rate and closing-day
// dialogs edit (ZEILIST or SIMEBILIST rows of one HIMOKUCODE): loading,
// new rows with temporary negative numbers, the duplicate start check, the
// save in the book's transaction and the question on closing. The dialogs
// only show the dataset and forward the buttons.
#include "ClientDataSet.h"
#include "DefineUnit.h"
#include "Provider.h"

#include <QDate>
#include <QString>
#include <QVariant>

#include <memory>
#include <optional>

class TDatMod;

enum class THistoryKind { Zei, Simebi };

// What the category settings window's data module learns of a saved history.
class IHistoryDataModule {
public:
    virtual ~IHistoryDataModule() = default;
    virtual void SetDataChanged() = 0;
    // The ZeiHistory / SimeHistory mark of the current row of its category list.
    virtual void SetHimokuZeiHistory(bool hasHistory) = 0;
    virtual void SetHimokuSimeHistory(bool hasHistory) = 0;
    // The SimeHistory mark of the page's root row (opened when closed).
    virtual void SetPageSimeHistory(bool hasHistory) = 0;
};

// ---- closing-day texts of the history grid
// 0 and 31 "月末", -1 "なし", NULL empty, else the number.
QString SimebiCellText(const QVariant& value);
// "月末" 31, "なし" -1, else the whole number (EConvertError when it is
// none); then 0 and 32 or more become 31.
int SimebiCellValue(const QString& text);
// The calendar month of the date as fiscal year and accounting month:
// "2024年 4月度", or "2024/4" for editing; empty for a null date.
QString SimebiStartText(const QDate& date, bool forEditing, int simeTuki, int getudoShift, int nendoShift);
// A typed "fiscal year/accounting month" back to the first day of its
// calendar month; nullopt when the text cannot be read.
std::optional<QDate> SimebiStartFromText(const QString& text, int simeTuki, int getudoShift, int nendoShift);

// The name and month shift of a category whose history a dialog shows: the
// category model's, or for a row saved since the model was last built (a
// new account of the settings window), the book's. False when the book has
// no such live category.
bool HistoryHimokuOf(TDatMod& dm, int code, QString& name, int& simeShift);

class THistoryEditor {
public:
    THistoryEditor(TDatMod& dm, THistoryKind kind);
    ~THistoryEditor();
    THistoryEditor(const THistoryEditor&) = delete;
    THistoryEditor& operator=(const THistoryEditor&) = delete;

    THistoryKind Kind() const { return FKind; }
    TDatMod& DatMod() const { return FDatMod; }
    zk::ds::TClientDataSet& DataSet() { return FData; }
    const QString& TableName() const;
    // SIMEBI or ZEIRITU.
    const QString& ValueFieldName() const;

    int HimokuCODE() const { return FHimokuCODE; }
    int DataNo() const { return FDataNo; }
    // The closing-day texts use the account's month shift and the book's
    // closing month and year shift of the moment they are shown or typed.
    int GetudoShift() const { return FGetudoShift; }
    void SetGetudoShift(int v) { FGetudoShift = v; }

    // Stores the code and loads the code's live rows by start date; a
    // negative code (no category) loads nothing and closes the history.
    void Load(int himokuCode);
    void SetHimokuCODE(int himokuCode) { FHimokuCODE = himokuCode; }
    void Close();
    // Drops the unsaved rows by reading the history again.
    void Reload();
    bool Active() const { return FData.Active(); }

    // Deletes every row shown.
    void DeleteAll();
    // Appends a new row (numbered and stamped as every new row) with these values.
    void AppendRow(const QVariant& startDate, const QVariant& value);

    // Posts the pending edit; whether rows differ from the book.
    bool HasChanges();
    // Two rows with the same start date (two empty ones included).
    bool HasDuplicateStart();
    // "適用開始日が重複しています。" or "適用開始月度が重複しています。".
    QString DuplicateMessage() const;

    enum class TSaveResult { Saved, NothingToSave, Duplicate, Failed };
    // Posts, refuses duplicates (shown), writes every change in one
    // transaction (a failure is rolled back and shown; the rows stay) and
    // tells the data module. The tax history answers NothingToSave when
    // nothing changed.
    TSaveResult Save(IHistoryDataModule* himokuDatMod);

    // The question on closing: true when the dialog may close. Changes ask
    // "変更内容を保存しますか？。": Yes saves (closes only when saved), No
    // drops them, Cancel stays.
    bool CloseQuery(IHistoryDataModule* himokuDatMod);
    // A save succeeded since the editor was made.
    bool SavedAny() const { return FSavedAny; }

private:
    void newRecord(zk::ds::TClientDataSet& ds);
    void afterOpen();
    void tellDataModule(IHistoryDataModule* himokuDatMod);

    TDatMod& FDatMod;
    THistoryKind FKind;
    std::unique_ptr<zk::ds::TDataSetProvider> FProvider;
    zk::ds::TClientDataSet FData;
    int FHimokuCODE = -1;
    int FDataNo = -1;
    int FGetudoShift = 0;
    bool FSavedAny = false;
};
