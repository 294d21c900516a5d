#pragma once
// The import of the own export format without a window: the file is read
// into the import table (one row per record, names as converter positions),
// checked, and saved with its vouchers and new names in one transaction of
// the book. The window TFormImport shows and forwards.
#include "ClientDataSet.h"
#include "CodeConvert.h"
#include "ImportTable.h"
#include "MasterMod.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class TDatMod;
namespace zk::db {
class Query;
}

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
    // The work it showed has ended.
    virtual void Finish() {}
};

// How a delimited file is written and which of its columns fill which
// field of the import table (column indexes from 0, -1: not mapped).
struct TDelimitedOptions {
    QChar delimiter = u',';
    QChar quote = u'"';  // QChar(): none
    bool fieldNameLine = false;
    QString dateFormat = QStringLiteral("yyyy/mm/dd");
    QChar thousandSep;    // QChar(): none
    QString currencyStr;  // "", "\\", "$" or "*"
    QHash<QString, int> columns;  // import-table field -> file column
    int needFieldCount = 0;       // fields of a line
    int Column(const QString& field) const { return columns.value(field, -1); }
    bool Mapped(const QString& field) const { return Column(field) >= 0; }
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

    TImportTable ImportClt;
    TImportTable InterClt;  // converted rows of delimited text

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
    // The file's text as ReadFile decoded it.
    const QString& ReadText() const { return FReadText; }
    const QList<TImportMessage>& ImportErrorInfo() const { return FImportErrorInfo; }
    void SetProgress(IImportProgress* p) { FProgress = p; }

    // Reads the file. False with the message shown when it is empty, of
    // another version or cancelled; the own format is only ".zxp" exactly.
    // Delimited text is not read here.
    bool ReadFile();
    bool ReadOwnExportFile();
    void ReadImportRows();

    // Delimited text, after ReadFile has loaded the file: resets the
    // options, then the mapping sets them.
    void SetupDelimitedImport();
    TDelimitedOptions& DelimitedOptions() { return FOptions; }
    // Reads and checks the rows with the options; false when the file is
    // empty or the read was cancelled (the rows read so far are dropped).
    bool ReadDelimitedRows();
    void ValidateImportRows();
    bool SimpleGakuMode() const { return FOptions.Mapped(QStringLiteral("KINGAKU")); }
    bool SimpleHimokuMode() const { return FOptions.Mapped(QStringLiteral("HimokuCode")); }
    // Turns the good rows into journal lines in InterClt; false when the
    // user stopped.
    bool ConvertImportRows();
    const QString& AiteName() const { return FAiteName; }
    void SetAiteName(const QString& v) { FAiteName = v; }
    // Words in an item name that make a line tax-exempt.
    QStringList& ZeiKeyWords() { return FZeiKeyWords; }
    // True when the lines in InterClt are the ones to save.
    bool Converted() const { return FConverted; }
    void CheckOwnLineSides();
    // The failed rows of the import table.
    int FailedCount();
    int FailedCount(TImportTable& t);
    // Asks about the failed rows, then writes the good ones with their
    // vouchers and new names in one transaction; false when the user
    // stopped or the book refused (shown, the book and the read rows as
    // they were).
    bool SaveImport();
    // Number of lines the last save wrote.
    int WrittenCount() const { return FWrittenCount; }

private:
    void defineImportFields(TImportTable& t);
    void addMessage(int importNo, const QString& text, bool fails);
    struct TWriteFields;
    void bindFillSteps();
    // Reads the row's values in filling order into m_rowValues; false when
    // one cannot be read (the values before it are kept).
    bool fillRow(const QStringList& fields);
    // Writes m_rowValues into the current row.
    void storeRow();
    QVariant readValue(const QString& text, zk::ds::TFieldType type);
    void writeImportLine(const TWriteFields& w, zk::db::Query& insert, QSet<int>& headersMade,
                         const QDate& lockDate);

    struct TMotoRecord;
    bool ConvertSingleAmountRows();
    bool ConvertDebitCreditRows();
    void AddMotoRecord(std::vector<TMotoRecord>& voucher);
    void closeVoucher(std::vector<TMotoRecord>& voucher);
    void MakeVoucherLines(const std::vector<TMotoRecord>& voucher);
    void FillVoucherLine(const TMotoRecord& row, int kari, int kasi, zk::Currency amount, const QString& note);
    void applySideRule(bool exchangeTax);
    void CheckSundryBalance();
    struct TFinishFields;
    void FinishConversion();
    void setLineDefaults(const TFinishFields& f, bool lineNoColumn);
    void ApplyImportTaxHandling(const TFinishFields& f);
    void addLineMessage(const QString& text, bool fails);
    TImportTable& saveSource() { return FZumiMode || !FConverted ? ImportClt : InterClt; }

    TDatMod& m_dm;
    IImportDialogs* FDialogs = nullptr;
    TDelimitedOptions FOptions;
    QString FAiteName;
    int FAiteCode = 0;
    QStringList FZeiKeyWords;
    bool FConverted = false;
    int FLocalDataNo = 0;
    int FSyokutiIndex = 1;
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
        TImportField* field;
        int source;  // the file's column that fills it, -1: none
    };
    std::vector<TFillStep> m_fillSteps;
    std::vector<std::optional<QVariant>> m_rowValues;  // none: the field keeps its default
    // Dates repeat from row to row: each text is parsed once per read.
    QHash<QString, QDate> m_dates;
    QHash<QString, QDateTime> m_dateTimes;
};

}  // namespace zk::imexport
