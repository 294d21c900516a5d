#pragma once
// The row commands of the journal-line grid on an entry model: insert,
// delete, save, copy and cut into the book-wide copy buffer (TDatMod's
// CopyClt), paste from it, shift a column's values, the tax. Rows are named
// by DATANO (new lines carry unique temporary negative numbers). Every
// command restores what it disabled, unhooked or flagged when an exception
// passes, and lets the exception go on to the caller's action.
#include "DefineUnit.h"

#include <QString>

#include <functional>
#include <vector>

class TMeisaiDatMod;
class TMeisaiZeiCalc;
namespace zk::ds { class TClientDataSet; }

// A column of the view in column order, for the paste.
struct TPasteColumn {
    QString FieldName;
    bool ShownEditable = false;
};

class TMeisaiLineCommands {
public:
    explicit TMeisaiLineCommands(TMeisaiDatMod& mod);

    // The buffer is open and holds at least one line.
    bool BufferFilled() const;
    // Copies the rows in selection order; cut then deletes the editable ones.
    void CopyRows(const std::vector<int>& selectedDataNos, bool cut);
    // False when nothing was pasted (date locked, buffer empty, or the
    // question for more than 50 lines answered No).
    bool Paste(bool append, const std::vector<TPasteColumn>& columns);
    // A new line before the next editable line, or at the end.
    void InsertLine();
    // One row: deleted; several: asked first, then cut. False when nothing was done.
    bool DeleteRows(const std::vector<int>& selectedDataNos);
    // The save; after a failed save only the message. False when nothing was saved.
    bool Save(const std::function<void()>& applyAction);
    // The focused column's values one line down or up (name columns take their code along).
    void ShiftDown(const QString& fieldName);
    void ShiftUp(const QString& fieldName);
    // The consumption tax of the lines; ignored while one runs.
    void CalcTax(TMeisaiZeiCalc& calc);

    static QString DeleteQuestion();
    static QString PasteQuestion(int rows);
    static QString SaveAfterFailureMessage();

private:
    void fillLine(zk::ds::TClientDataSet& buf, const std::vector<TPasteColumn>& columns);
    TMeisaiDatMod& m_mod;
    bool m_zeiCalking = false;
};
