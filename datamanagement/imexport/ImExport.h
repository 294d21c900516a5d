#pragma once
// Export of the live journal lines of the open book, without a window: the
// own export format (".zxp", carried into another book by the import) and
// delimited text for other software, plus the rules of the dialog's file
// choice. The dialog TFormImExport shows and forwards.
#include "ClientDataSet.h"
#include "DataSetToAscii.h"
#include "MasterMod.h"
#include "Provider.h"

#include <QString>

#include <memory>

class TDatMod;

namespace zk::imexport {

// What a file dialog is given.
struct TFileChoice {
    QString defaultExt;  // as the dialog takes it (".zxp", "csv", "txt")
    QString filter;      // "caption|patterns|caption|patterns..."
    QString fileName;
    bool exportZumi = false;
};
// kugiri: 0 comma, 1 tab, 2 period, 3 blank; kakoi: 0 double quote, 1 single quote, 2 none.
TFileChoice ExportFileChoice(bool zumiDown, int kugiri, int kakoi);
TFileChoice ImportFileChoice(bool zumiDown);
// The name written after the save dialog: the own-format button forces
// ".zxp"; otherwise the first two filters (1-based index) force the default
// extension and "すべて" keeps the name as typed.
QString FinalExportName(const QString& typed, bool zumiDown, int filterIndex, const QString& defaultExt);

struct TExportOptions {
    bool zumi = true;
    bool fieldNames = true;   // delimited: caption line
    int kakoi = 0;            // delimited: 0 ", 1 ', 2 none
    int kugiri = 0;           // delimited: 0 ",", 1 tab, 2 ".", 3 blank
    QString dateFormat = QStringLiteral("yyyy/mm/dd");  // delimited: one of the four
};

// The dialog's data side: the two selections and the writing.
class TImExportCore {
public:
    explicit TImExportCore(TDatMod& dm);
    ~TImExportCore();

    TMasterMod& MasterMod() { return *FMasterMod; }
    zk::ds::TClientDataSet SiwakeClt;
    zk::ds::TClientDataSet SmallSiwakeClt;
    TDataSetToAscii DataSetToAscii1;

    // Writes the file (replacing it only once complete) and returns the
    // number of lines written. Reads in one snapshot transaction that is
    // rolled back before the writing.
    int Export(const QString& fileName, const TExportOptions& options);

    // The own-format statement and the delimited one.
    static QString ZumiSql();
    static QString SmallSql();

private:
    bool DataSetToAscii1FieldText(int pos, zk::ds::TField& f, int& width, bool& needQuote, QString& text);
    void DataSetToAscii1ConvertField(int pos, zk::ds::TField& f, int& width, bool& needQuote, QString& text);

    TDatMod& m_dm;
    std::unique_ptr<TMasterMod> FMasterMod;
    std::unique_ptr<zk::ds::TDataSetProvider> m_prv;
    bool FExportZumi = true;
    QString FDateFormat, FDateTimeFormat;
    QHash<int, QString> m_names[4];  // categories, items, shops, persons
    // What each written column is, by its position on the line, worked out
    // once per export instead of from the field's name on every value.
    struct TColumnKind {
        const zk::ds::TField* field = nullptr;
        int nameTable = -1;  // index into m_names, -1: no code column
        bool zei = false;
    };
    std::vector<TColumnKind> m_columnKinds;
    const TColumnKind& columnKind(int pos, const zk::ds::TField& f);
    // The delimited text's tax captions and quotes, after either hook.
    void FinishText(const TColumnKind& kind, const zk::ds::TField& f, bool& needQuote, QString& text);
};

// Delphi-style date formats of the dialogs as Qt formats.
QString QtDateFormat(const QString& delphiFormat);

}  // namespace zk::imexport
