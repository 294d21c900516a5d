#pragma once
// The book's own settings: rows (SECTION, IDENT, SETVALUE) of the book's
// table SETTING, held in a client dataset, with typed read-or-create
// accessors. Every value is stored as text:
//
//   string   the text itself (an empty text is stored as NULL)
//   Integer  decimal digits, "-" in front when negative
//   Double   the general number format, 15 significant digits, with the
//            format settings' decimal separator
//   Boolean  "True" or "False"; read back in any letter case, and a number
//            reads as False when 0 and True otherwise
//
// A value that does not read as the kind asked for gives the caller's
// default and is left as it is. Reading a value that does not exist writes
// the default. Sections and idents compare exactly (case and all).
//
// The dataset is the owner's: with a provider it is filled from the book on
// first use and written back by SaveExecute; without one it is a table in
// memory that is never written. The owner also gives the three procedures
// that start, commit and roll back the book's transaction (any may be
// absent). With ImmediatelySave (the default) every change is saved at once;
// a caller that batches writes switches it off, writes, calls SaveExecute
// and switches it back.
//
// SaveExecute writes every pending row or none: a row that cannot be written
// rolls the transaction back and raises, and all changes stay pending so a
// later SaveExecute tries them again. (Tolerating failed rows and committing
// the rest would report a lock date or a data version that was not written
// as saved.)
//
// Main thread only. Changes made by other programs are seen only when the
// owner refills the dataset.
#include "ClientDataSet.h"

#include <QString>

#include <functional>
#include <optional>

class TDBIniFile {
public:
    using TProcedure = std::function<void()>;

    TDBIniFile(zk::ds::TClientDataSet* DataSet, TProcedure StartTransaction, TProcedure Commit, TProcedure RollBack);
    // Forgets the dataset; it is not the store's to free.
    ~TDBIniFile();
    TDBIniFile(const TDBIniFile&) = delete;
    TDBIniFile& operator=(const TDBIniFile&) = delete;

    zk::ds::TClientDataSet* DataSet() const { return FDataSet; }
    void SetDataSet(zk::ds::TClientDataSet* DataSet) { FDataSet = DataSet; }
    bool ImmediatelySave() const { return FImmediatelySave; }
    void SetImmediatelySave(bool on) { FImmediatelySave = on; }

    QString GetData(const QString& inSection, const QString& inIdent, const QString& inDefault);
    QString GetData(const QString& inSection, const QString& inIdent, const char* inDefault);
    qint32 GetData(const QString& inSection, const QString& inIdent, qint32 inDefault);
    double GetData(const QString& inSection, const QString& inIdent, double inDefault);
    bool GetData(const QString& inSection, const QString& inIdent, bool inDefault);

    void SetData(const QString& inSection, const QString& inIdent, const QString& inValue);
    void SetData(const QString& inSection, const QString& inIdent, const char* inValue);
    void SetData(const QString& inSection, const QString& inIdent, qint32 inValue);
    void SetData(const QString& inSection, const QString& inIdent, double inValue);
    void SetData(const QString& inSection, const QString& inIdent, bool inValue);

    // Deletes the row when it exists (the row leaves the table) and saves
    // when ImmediatelySave. The dataset must be open.
    void DeleteKey(const QString& inSection, const QString& inIdent);
    int SectionKeyCount(const QString& inSection);
    // Whether the row exists; moves the dataset's cursor to it when it does.
    bool ValueExists(const QString& inSection, const QString& inIdent);
    // Changes wait that are not saved yet.
    bool Modified() const;
    void SaveExecute();

    // The encodings, for every program that reads or writes SETTING.
    static QString IntegerText(qint32 value);
    static QString DoubleText(double value);
    static QString BooleanText(bool value);
    static std::optional<qint32> ReadInteger(const QString& text);
    static std::optional<double> ReadDouble(const QString& text);
    static std::optional<bool> ReadBoolean(const QString& text);

private:
    zk::ds::TClientDataSet& Data() const;
    void OpenIfProvided();
    // SETVALUE of the row without moving the cursor; nullopt when NULL or missing.
    std::optional<QString> ReadValue(const QString& inSection, const QString& inIdent);
    void WriteValue(const QString& inSection, const QString& inIdent, const QString& inText);
    template <typename T, typename Read, typename Text>
    T GetTyped(const QString& inSection, const QString& inIdent, T inDefault, Read read, Text text);

    zk::ds::TClientDataSet* FDataSet;
    bool FImmediatelySave = true;
    TProcedure FStartTransaction, FCommit, FRollBack;
};
