#pragma once
// The records of a dataset written as text: delimited (values quoted and
// separated) or in fixed-width columns, with an optional header line and an
// optional line of column names. The caller picks the columns through a field
// list (fields of the dataset, and calculated columns filled by an event) and
// may rewrite any value through an event. Only the records whose key matches,
// one by one, the keys of a second dataset can be written instead of all, and
// the lines can go into a string list instead of a file.
//
// The file is CP932 text with every line ended by CR LF. Fixed widths and the
// record size count CP932 bytes, so a column stays aligned for the programs
// that read such files by byte position (田中 takes 4 of a width of 5).
#include "ClientDataSet.h"
#include "ExportFile.h"

#include <QChar>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

enum TFiletype { ftFixed = 0, ftDelimited = 1 };

// One output column.
struct TFieldInfo {
    zk::ds::TField* Field = nullptr;  // none: a calculated column, filled by OnCalcFieldEvent
    QString FieldName;                // its caption in the field-name line
    bool Checked = false;             // written
    int Width = 0;
    int Precision = 0;                // decimals of a floating-point field in a fixed file
};
using TFieldList = std::vector<TFieldInfo>;
using PFieldInfo = TFieldInfo*;

// Pos is the number of columns already written on the line.
using TConvertFieldEvent = std::function<void(int Pos, zk::ds::TField& SourceField, int& outWidth,
                                              bool& outNeedQuote, QString& outText)>;
// Gives a field's whole text itself (returns true) in place of the field's
// own text and OnConvertField; false leaves the field to them. A writer
// that rewrites most of its columns saves making texts it would throw away.
using TFieldTextEvent = std::function<bool(int Pos, zk::ds::TField& SourceField, int& outWidth,
                                           bool& outNeedQuote, QString& outText)>;
using TCalcFieldEvent = std::function<void(int Pos, const QString& FieldName, int& outWidth,
                                           bool& outNeedQuote, QString& outText)>;

// An index outside a field list.
class EFieldListRangeError : public zk::Exception {
public:
    using zk::Exception::Exception;
};

class TDataSetToAscii {
public:
    TDataSetToAscii() = default;
    TDataSetToAscii(const TDataSetToAscii&) = delete;
    TDataSetToAscii& operator=(const TDataSetToAscii&) = delete;

    // True: each field's display text; False: its plain text (and, in fixed
    // files, floating-point values to the column's Precision).
    bool AsDisplayText() const { return FAsDisplayText; }
    void SetAsDisplayText(bool v) { FAsDisplayText = v; }

    zk::ds::TClientDataSet* DataSet() const { return FDataSet; }
    // Rebuilds the field lists: one entry per field of the dataset, in field
    // order, written when the field is visible. The output list is that same
    // list (changes through either show in both) until SetFieldList.
    void SetDataSet(zk::ds::TClientDataSet* dataSet);

    const QString& FileName() const { return FFileName; }
    void SetFileName(const QString& v) { FFileName = v; }
    TFiletype Filetype() const { return FFiletype; }
    void SetFiletype(TFiletype v) { FFiletype = v; }
    bool AddHeader() const { return FAddHeader; }
    void SetAddHeader(bool v) { FAddHeader = v; }
    // The first line of a file, as given; setting it sets AddHeader to
    // whether it is not empty.
    const QString& Header() const { return FHeader; }
    void SetHeader(const QString& v);
    bool AddFieldName() const { return FAddFieldName; }
    void SetAddFieldName(bool v) { FAddFieldName = v; }
    // The character 0 means none.
    QChar QuoteChar() const { return FQuoteChar; }
    void SetQuoteChar(QChar v) { FQuoteChar = v; }
    QChar Delimiter() const { return FDelimiter; }
    void SetDelimiter(QChar v) { FDelimiter = v; }
    // Fixed files: shorter lines are padded with spaces to this many bytes (0: not).
    int RecordSize() const { return FRecordSize; }
    void SetRecordSize(int v) { FRecordSize = v; }
    zk::ds::TClientDataSet* ReferDataSet() const { return FReferDataSet; }
    void SetReferDataSet(zk::ds::TClientDataSet* v) { FReferDataSet = v; }
    const QString& ReferFieldName() const { return FReferFieldName; }
    void SetReferFieldName(const QString& v) { FReferFieldName = v; }

    TFieldTextEvent OnFieldText;
    TConvertFieldEvent OnConvertField;
    TCalcFieldEvent OnCalcFieldEvent;

    // Entries of the output list and of the dataset's list; an index outside
    // the list raises EFieldListRangeError "範囲外です".
    PFieldInfo FeildInfo(int Index);
    PFieldInfo DataSetFeildInfo(int Index);
    int DataSetFeildCount() const { return int(FDataSetFieldList->size()); }
    // Column positions reserved for calculated columns; kept for callers,
    // the writing does not read it.
    QSet<int>& CalcFeildPos() { return FCalcFeildPos; }
    TFieldList& FieldList() { return *FFieldList; }
    const TFieldList& FieldList() const { return *FFieldList; }
    void SetFieldList(const TFieldList& list);

    // Writes the file (replacing an existing one only once the new one is
    // complete) and returns the number of records written; 0 and nothing
    // without a dataset or a file name. With ReferDataSet and ReferFieldName
    // only the records matching the refer dataset's keys are written; when
    // the field is missing in either dataset, or only one of the two is set,
    // the user is told and nothing is written. The dataset's controls and
    // current record are restored afterwards, also after an error. Throws
    // EExportFileError when the file cannot be written.
    int ConvertExecute();
    // The field-name line when AddFieldName (no header line), then record
    // lines from the first record to the end or, with inCount above 0, until
    // inCount records. The dataset stays on the last record read. Nothing
    // without a dataset or a file name.
    void ConvertToString(QStringList& OutStrings, int inCount);

private:
    void AppendValue(QString& line, const QString& text, int width, bool needQuote, bool first) const;
    void PadRecord(QString& line) const;
    QString RecordLine();
    QString FieldNameLine() const;
    void AppendHeaderLines(QStringList& lines) const;
    bool ReferSettingsValid() const;

    bool FAsDisplayText = true;
    zk::ds::TClientDataSet* FDataSet = nullptr;
    QString FFileName;
    QChar FQuoteChar = u'"';
    QChar FDelimiter = u',';
    TFiletype FFiletype = ftDelimited;
    bool FAddFieldName = false;
    int FRecordSize = 0;
    QSet<int> FCalcFeildPos;
    std::shared_ptr<TFieldList> FDataSetFieldList = std::make_shared<TFieldList>();
    std::shared_ptr<TFieldList> FFieldList = FDataSetFieldList;
    QString FReferFieldName;
    zk::ds::TClientDataSet* FReferDataSet = nullptr;
    bool FAddHeader = false;
    QString FHeader;
};
