#pragma once
// The small windows of the import: the category-matching dialog, the
// tax-handling dialog, the progress window, and the dialogs the converters
// open through IImportDialogs.
#include "CodeConvert.h"
#include "FieldMatch.h"
#include "HimokuSelectRules.h"
#include "ImportCore.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QPlainTextEdit;
class QTableWidget;
class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace zk::imexport {

class TFormSelectHimoku : public QDialog {
    Q_OBJECT
public:
    TFormSelectHimoku(TCodeConvert& converter, zk::ds::TClientDataSet* himokuTbl, const THimokuQuestion& q,
                      QWidget* parent = nullptr);
    // The answer after OK.
    const THimokuAnswer& Answer() const { return FAnswer; }
    // The current choices, and OK as the button runs it (false: refused, message shown).
    THimokuChoice Choice() const;
    bool TryAccept();

    QRadioButton* RbExisting;
    QRadioButton* RbNew;
    QComboBox* CmbBoxSelect;
    QLabel* LbSyuSiIdo;
    QGroupBox* RdGrpKizonKariKasi;
    QButtonGroup* KizonKariKasi;
    QLineEdit* LbdEditNew;
    QGroupBox* RdGrpSyuSiIdo;
    QButtonGroup* SyuSiIdo;
    QComboBox* CmbSyubetu;

private:
    void updateState();
    THimokuSelectRules FRules;
    THimokuQuestion FQuestion;
    THimokuAnswer FAnswer;
};

class TFormZeiSelect : public QDialog {
    Q_OBJECT
public:
    explicit TFormZeiSelect(const QString& fromName, QWidget* parent = nullptr);
    int Choice() const;
    bool TryAccept();
    QButtonGroup* RdGrpZeiAtukai;
};

class TFormProgress : public QDialog, public IImportProgress {
    Q_OBJECT
public:
    explicit TFormProgress(QWidget* parent = nullptr);
    bool Canceled() const override { return FCanceled; }
    int MaxNo() const { return FMaxNo; }
    void SetMaxNo(int v) { FMaxNo = v; }
    int PosNo() const { return FPosNo; }
    void SetPosNo(int v) override;
    void SetMessageTxt(const QString& text);
    void ResetNo();
    void Start(const QString& message, int maxNo) override;
    void Finish() override { hide(); }
    // How often the bar moved since the last start.
    int Moves() const { return FMoves; }
    QProgressBar* Bar;
    QPushButton* BtnCancel;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    QLabel* FLabel;
    bool FCanceled = false;
    int FPosNo = 0;
    int FMaxNo = 100;
    int FLastPercent = -1;
    int FMoves = 0;
};

// ---- the counter account of a file with one category column

// The names offered: live book accounts (code above 98, class above 2),
// then this import's accounts, each once.
QStringList AiteNames(zk::ds::TClientDataSet* himokuTbl, const TCodeConvert& converter);
// Empty: accepted; else the message to show.
QString AiteRefusal(const QString& text, const TCodeConvert& converter);

class TFormSelectAite : public QDialog {
    Q_OBJECT
public:
    TFormSelectAite(const TCodeConvert& converter, zk::ds::TClientDataSet* himokuTbl, const QString& aiteName,
                    QWidget* parent = nullptr);
    QString AiteName() const;
    bool TryAccept();
    QComboBox* CmbAite;

private:
    const TCodeConvert& FCodeConvert;
};

// ---- the consumption-tax settings

struct TZeiSettingRow {
    QString Name;  // the category's to-name
    int Position = 0;
    QString Caption;  // "内税", "外税" or "対象外"
};
struct TZeiSettings {
    QList<TZeiSettingRow> Rows;
    bool Shohizei = true;  // "消費税"
    bool Zei = true;       // "税"
    QStringList Memo;      // further key words
};
// The expense categories of the converter and the key words as the dialog shows them.
TZeiSettings ZeiSettingsOf(const THimokuConvert& converter, const QStringList& keyWords);
// OK: each category's tax handling, and the key words "消費税" or "", "税" or "", then the memo's lines.
void ApplyZeiSettings(const TZeiSettings& s, THimokuConvert& converter, QStringList& keyWords);

class TFormZei : public QDialog {
    Q_OBJECT
public:
    TFormZei(THimokuConvert& converter, QStringList& keyWords, QWidget* parent = nullptr);
    TZeiSettings Settings() const;
    void Apply();
    QTableWidget* VlLstZei;
    QCheckBox* ChkShohizei;
    QCheckBox* ChkZei;
    QPlainTextEdit* Memo;

private:
    THimokuConvert& FConverter;
    QStringList& FKeyWords;
    TZeiSettings FShown;
};

// ---- the category conversion list

enum class TMatchColumn { FromName, ToName, SyuSiIdo, KariKasi, ZeiAtukai };
// An edit of one cell by its edit text.
void SetMatchText(TMatchRow& row, TMatchColumn column, const QString& text);
QString MatchText(const TMatchRow& row, TMatchColumn column);

// "マッチリスト": the list without the empty name; edits and deletions mark it changed.
class TFormMatchList : public QDialog {
    Q_OBJECT
public:
    TFormMatchList(TMatchList& list, bool simpleHimokuMode, bool useZeiAtkai, QWidget* parent = nullptr);
    bool Changed() const { return FChanged; }
    // As the grid does it: list rows from 1 (row 0, the empty name, is not shown).
    void EditCell(int listRow, TMatchColumn column, const QString& text);
    void DeleteRow(int listRow);
    QTableWidget* Grid;
    QPushButton* BtnDelete;

private:
    void fill();
    TMatchList& FList;
    bool FSimpleHimokuMode;
    bool FUseZeiAtkai;
    bool FChanged = false;
    bool FFilling = false;
};

// The dialogs as windows.
class TGuiImportDialogs : public IImportDialogs {
public:
    explicit TGuiImportDialogs(QWidget* parent, zk::ds::TClientDataSet* himokuTbl = nullptr)
        : m_parent(parent), m_himokuTbl(himokuTbl)
    {
    }
    void SetHimokuTbl(zk::ds::TClientDataSet* t) { m_himokuTbl = t; }
    std::optional<THimokuAnswer> SelectHimoku(TCodeConvert& converter, const THimokuQuestion& q) override;
    std::optional<int> SelectZei(const QString& fromName) override;
    std::optional<QString> SelectAite(const QString& current) override;
    bool EditZei(THimokuConvert& converter, QStringList& keyWords) override;
    void SetHimokuConvert(const TCodeConvert* c) { m_converter = c; }
    // Tests look at or answer the dialog before it runs.
    std::function<void(QDialog&)> OnShow;

private:
    QWidget* m_parent;
    zk::ds::TClientDataSet* m_himokuTbl;
    const TCodeConvert* m_converter = nullptr;
};

}  // namespace zk::imexport
