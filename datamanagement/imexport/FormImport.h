#pragma once
// The import window: the rows read from an own-format file with the list
// of errors and notes, the record count, and "保存する" writing the good
// rows in one transaction (TImportCore does the work). Delimited text goes
// through the mapping frame first, then the read rows, then the journal
// lines made from them; "戻る" and "キャンセル" step back one stage.
#include "FrameFieldMatch.h"
#include "ImportCore.h"
#include "ImportForms.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QTableView;

namespace zk::imexport {

class TImportRowsModel;

class TFormImport : public QDialog {
    Q_OBJECT
public:
    // Without `dialogs` the converters open the real windows.
    explicit TFormImport(TDatMod& dm, QWidget* parent = nullptr, IImportDialogs* dialogs = nullptr);
    ~TFormImport() override;

    bool AutoMode() const { return m_core->AutoMode(); }
    void SetAutoMode(bool v) { m_core->SetAutoMode(v); }
    QString ImportFileName() const { return m_core->ImportFileName(); }
    void SetImportFileName(const QString& v) { m_core->SetImportFileName(v); }
    TImportCore& Core() { return *m_core; }
    TFormProgress& FormProgress() { return *m_progress; }
    TFrameFieldMatch& FrameFieldMatch() { return *m_frame; }

    enum class TStage { Own, Mapping, Rows, Lines };
    TStage Stage() const { return m_stage; }

    // Reads the file and, when that worked, shows the window modally;
    // whether the data were saved.
    bool ImportExecute();
    // Reads and fills the window without showing it modally (ImportExecute's first half).
    bool ReadAndShow();

    QLabel* BvLbTitle;
    QLabel* LbInfo;
    QTableView* Grid;
    QListWidget* Memo1;
    QLabel* LbRecCount;
    QPushButton* BtnSave;
    QPushButton* BtnCancel;
    QPushButton* ClrBtnSaveSettei;
    QPushButton* ClrBtnExcangeList;

    void BtnSaveClick();
    void BtnCancelClick();
    void BtnExcangeListClick();
    // The frame's "次へ": the checks, then the rows read with the mapping.
    void FrameFieldMatchClrBtnOKClick();
    // The grid goes to the row of the message line.
    void Memo1DblClick(int messageRow);

private:
    void fillGrid();
    // With noErrorLine, a list without failures ends with "エラーはありません。".
    void showMessages(const QList<TImportMessage>& messages, bool failed, const QString& okText,
                      bool noErrorLine = true);
    // back: stepped back to from the converted lines.
    void showRows(bool back = false);
    void showLines();
    void showMapping();
    IImportDialogs* m_dialogs = nullptr;
    TImportRowsModel* m_rows = nullptr;
    TFrameFieldMatch* m_frame = nullptr;
    QWidget* m_dataPage = nullptr;
    TStage m_stage = TStage::Own;
    QList<TImportMessage> m_readMessages;
    std::unique_ptr<TGuiImportDialogs> m_guiDialogs;
    std::unique_ptr<TFormProgress> m_progress;
    std::unique_ptr<TImportCore> m_core;
};

}  // namespace zk::imexport
