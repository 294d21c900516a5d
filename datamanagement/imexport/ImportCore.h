#pragma once
// The import of the own export format without a window: the file is read
// into the import table (one row per record, names as converter positions),
// checked, and saved with its vouchers and new names in one transaction of
// the book. The window TFormImport shows and forwards.
#include "ClientDataSet.h"
#include "CodeConvert.h"
#include "MasterMod.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TDatMod;

namespace zk::imexport {

inline const QString ZumiExportHeader = QStringLiteral("ZumiExportStlye_4");
inline constexpr int ZumiFieldCount = 41;

// Where reading shows its progress; the window's progress dialog is one.
class IImportProgress {
public:
    virtual ~IImportProgress() = default;
    virtual void Start(const QString& message, int maxNo) = 0;
    virtual void SetPosNo(int pos) = 0;
    virtual bool Canceled() const = 0;
};

// One reading or conversion message: the text and the ImportNo of its row.
struct TImportMessage {
    QString text;
    int importNo = 0;
};

class TImportCore {
public:
    TImportCore(TDatMod& dm, IImportDialogs* dialogs);
    ~TImportCore();
    TImportCore(const TImportCore&) = delete;
    TImportCore& operator=(const TImportCore&) = delete;

    zk::ds::TClientDataSet ImportClt;
    zk::ds::TClientDataSet InterClt;  // converted rows of delimited text

    TMasterMod& MasterMod() { return *FMasterMod; }
    THimokuConvert& HimokuConvertList() { return FHimokuConvertList; }
    TCodeConvert& HinmeiConvertList() { return FHinmeiConvertList; }
    TCodeConvert& ShopConvertList() { return FShopConvertList; }
    TCodeConvert& PersonConvertList() { return FPersonConvertList; }
    TCodeConvert& ReceiptConvertList() { return FReceiptConvertList; }
    TZeiConvert& ZeiConvertList() { return FZeiConvertList; }

    bool AutoMode() const { return FAutoMode; }
    void SetAutoMode(bool v) { FAutoMode = v; }
    const QString& ImportFileName() const { return FImportFileName; }
    void SetImportFileName(const QString& v) { FImportFileName = v; }
    bool ZumiMode() const { return FZumiMode; }
    bool FatelError() const { return FFatelError; }
    const QList<TImportMessage>& ImportErrorInfo() const { return FImportErrorInfo; }
    void SetProgress(IImportProgress* p) { FProgress = p; }

    // Reads the file. False with the message shown when it is empty, of
    // another version or cancelled; the own format is only ".zxp" exactly.
    // Delimited text is not read here.
    bool ReadFile();
    bool ReadOwnExportFile();
    void ReadImportRows();
    void CheckOwnLineSides();
    // The failed rows of the import table.
    int FailedCount();
    // Asks about the failed rows, then writes the good ones with their
    // vouchers and new names in one transaction; false when the user
    // stopped or the book refused (shown, the book and the read rows as
    // they were).
    bool SaveImport();
    // Number of lines the last save wrote.
    int WrittenCount() const { return FWrittenCount; }

private:
    void defineImportFields(zk::ds::TClientDataSet& ds);
    void addMessage(int importNo, const QString& text, bool fails);
    struct TWriteFields;
    void bindFillSteps();
    // Reads the row's values in filling order into m_rowValues; false when
    // one cannot be read (the values before it are kept).
    bool fillRow(const QStringList& fields);
    // Writes m_rowValues into the current row.
    void storeRow();
    QVariant readValue(const QString& text, zk::ds::TFieldType type);
    void writeImportLine(const TWriteFields& w, QSet<int>& headersMade, const QDate& lockDate);

    TDatMod& m_dm;
    std::unique_ptr<TMasterMod> FMasterMod;
    THimokuConvert FHimokuConvertList;
    TCodeConvert FHinmeiConvertList;
    TCodeConvert FShopConvertList;
    TCodeConvert FPersonConvertList;
    TCodeConvert FReceiptConvertList;
    TZeiConvert FZeiConvertList;
    IImportProgress* FProgress = nullptr;
    bool FAutoMode = true;
    QString FImportFileName;
    bool FZumiMode = false;
    bool FFatelError = false;
    QString FReadText;
    QList<TImportMessage> FImportErrorInfo;
    int FWrittenCount = 0;
    QString FDateFormat = QStringLiteral("yyyy/mm/dd");
    // The import table's columns in filling order, with their fields, bound
    // once per read rather than looked up by name for every value.
    struct TFillStep {
        int column;
        zk::ds::TField* field;
    };
    std::vector<TFillStep> m_fillSteps;
    std::vector<std::optional<QVariant>> m_rowValues;  // none: the field keeps its default
    // Dates repeat from row to row: each text is parsed once per read.
    QHash<QString, QDate> m_dates;
    QHash<QString, QDateTime> m_dateTimes;
};

}  // namespace zk::imexport
