#pragma once
// The import/export dialog: the export tab writes the live journal lines
// (own format or delimited text), the import tab picks an own-format file
// and hands it to the import window.
#include "ImExport.h"

#include <QDialog>

#include <functional>
#include <optional>

class QButtonGroup;
class QComboBox;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace zk::imexport {

class IImportDialogs;
class TFormImport;

enum TImExpMode { ieImport, ieExport };

// A file the user chose, and the 1-based index of the filter selected.
struct TChosenFile {
    QString fileName;
    int filterIndex = 1;
};

class TFormImExport : public QDialog {
    Q_OBJECT
public:
    explicit TFormImExport(TDatMod& dm, QWidget* parent = nullptr);
    ~TFormImExport() override;

    // Shows the dialog until it has done its job or is cancelled.
    void Execute();
    bool Finished() const { return FFinished; }

    void BtnExportClick();
    void BtnImportClick();

    // The file dialogs (save: true); nullopt when cancelled. Tests replace them.
    std::function<std::optional<TChosenFile>(const TFileChoice& choice, bool save)> ChooseFile;
    // Runs before the import window's modal loop (tests answer it).
    std::function<void(TFormImport&)> OnImportWindow;
    // The import window's dialogs; the real windows when unset.
    IImportDialogs* ImportDialogs = nullptr;

    QTabWidget* Tabs;
    QRadioButton* FrBtnZumiEx;
    QRadioButton* FrBtnSyousaiEx;
    QGroupBox* DataFormat;
    QButtonGroup* RGrpFieldName;
    QButtonGroup* RGrpKakoi;
    QComboBox* CmbBoxDate;
    QButtonGroup* RGrpKugiri;
    QPushButton* BtnExport;
    QRadioButton* FrBtnZumiIm;
    QRadioButton* FrBtnSyousaiIm;
    QButtonGroup* RdoGrpAutoImport;
    QPushButton* BtnImport;

private:
    void FrBtnSyousaiExClick();
    TDatMod& m_dm;
    std::unique_ptr<TImExportCore> m_core;
    bool FExportZumi = true;
    bool FFinished = false;
    TImExpMode FImExpMode = ieExport;
    QString FImportFileName;
};

}  // namespace zk::imexport
