#pragma once
// The data module behind the data-operation dialog: bulk changes of journal
// lines, upkeep of the item, shop and person tables and of the item and shop
// pick lists, and the user's own SQL, all on the open book's connection.
//
// Every bulk operation acts on exactly the rows its query shows (the filter
// is its scope), asks once with the row count and writes in one transaction
// of TDatMod: the whole change or nothing. The journal changes carry each
// row's UPDATEUSER and UPDATETIME into the per-row UPDATE, so a row that
// another program changed meanwhile rolls the whole change back instead of
// being overwritten.
#include "ClientDataSet.h"
#include "DefineUnit.h"
#include "Provider.h"

#include <QDate>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDatMod;
class TMasterMod;

enum class TMasterState { msHimoku, msHinmei, msShop, msPerson, msKingaku, msQuantity };
enum TSelectListMode { slHinmei, slShop };
enum TOyaKoMode { okOya, okKo };

struct TListSet {
    int HIMOKUCODE = -1;
    int OYACODE = -1;
    int KOCODE = -1;
};

// What the journal page's filter controls hold.
struct TSiwakeQueryArgs {
    bool ChangeSortOnly = false;
    int LikeMode = 0;  // 0 exact, 1 begins with, 2 contains
    bool ShowCode = true;
    QDate StartDate, EndDate;
    bool StartChecked = false, EndChecked = false;
    bool Conditional = true;  // "条件付変換"; false: "全データを対象"
    bool PickUp = true;       // "選ぶ"; false: "除く"
    QString HinmeiText, ShopText, PersonText;
    int KariCode = 0, KasiCode = 0;
};

class TDatModDataOperation {
public:
    explicit TDatModDataOperation(TDatMod& dm);
    ~TDatModDataOperation();
    TDatModDataOperation(const TDatModDataOperation&) = delete;
    TDatModDataOperation& operator=(const TDatModDataOperation&) = delete;

    TDatMod& DatMod() { return m_dm; }
    TMasterMod& Master() { return *m_master; }

    zk::ds::TClientDataSet SiwakeSql;
    zk::ds::TClientDataSet MasterSql;
    zk::ds::TClientDataSet ListSql;
    zk::ds::TClientDataSet OriginalSQL;

    // ---- state
    TMasterState FMasterState = TMasterState::msHimoku;
    TTableNo FMastTblMode = 4;
    TSelectListMode FSelectListMode = slHinmei;
    TOyaKoMode FOyaKoMode = okOya;
    bool FShowCode = true;
    bool FAborded = false;
    bool FAutoDeleteMode = false;
    bool FYesAll = false;
    QString FSortName = QStringLiteral("CODE");
    bool FDESC = false;
    QString FMainColName = QStringLiteral("RECDATE");
    bool FMainDESC = false;
    QStringList FSQL;
    QStringList FMainWhereSQL;
    std::vector<TListSet> FListArray;
    int FListCount = 0;

    // The one-line name entry of MasterInsert (caption, prompt); nullopt:
    // cancelled. Tests replace it; the default is the input dialog.
    std::function<std::optional<QString>(const QString& caption, const QString& prompt)> AskNewName;

    // ---- journal
    void OpenSiwakeSql(const TSiwakeQueryArgs& args);
    // The statement OpenSiwakeSql opened last and its bound values.
    const QString& SiwakeStatement() const { return m_siwakeStatement; }
    void SiwakeHimokuChangeExecute(int MotoCode, int AtoCode, bool CheckKasi, bool CheckKari);
    void SiwakeHinmeiShopPersonChangeExecute(int MotoCode, int AtoCode, bool UseMotoCode);
    void SiwakeKingakuExecute(double Quantity, zk::Currency Gaku);
    // Writes the grid's pending edits of the journal in one transaction.
    void ApplySiwakeUpdates();

    // ---- name tables
    void SetMastTblSql(const QString& NameText, const QString& AimaiText, int LikeMode);
    void MasterInsert();
    void MasterDeleteNonUseExecute();
    void MasterTougouExecute(int ToCode);
    // Deletes the current name row as the grid's delete does (checks first).
    void MasterDelete();

    // ---- pick lists
    void SetSelectListTblSql(const QString& HimokuText, int HimokuIndex, const QString& KoText, int LikeMode,
                             const QString& OyaText, int HimokuCode);
    void ListLookupDataSet();
    void ListAllDeleteExecute();
    void ListHimokuChangeExecute(int MotoCode, int AtoCode, bool AllCode);
    void ListOyakoChangeExecute(int MotoCode, int AtoCode, bool UseMotoCode);
    void ListCopyExecute(int ToCode);
    int DeleteDuplicateListRows(const QString& table);
    void ListDeleteDupExecute(zk::ds::TClientDataSet& DataSet);

    // ---- user SQL
    void SQLOpenDataSet(const QString& Sql);
    void SQLExecuete(const QString& Sql);
    // "編集可能モードで実行する。": OriginalSQL opens editable.
    void SetSqlEditable(bool on) { m_sqlEditable = on; }
    bool SqlEditable() const { return m_sqlEditable; }

    void RefreshMaster();
    void AllClose();

    // The table a name-table mode or a pick-list mode names.
    static QString MastTableName(TTableNo mode);
    QString ListTableName() const;
    QString ListMasterTableName() const;

private:
    struct TStampedRow {
        int DataNo = 0;
        QVariant User, Time;  // as read, for the changed-meanwhile check
    };
    using TRowTest = std::function<bool()>;

    void defineSiwakeFields();
    void defineListFields();
    void bindProviders();
    void siwakeNameText(zk::ds::TField& f, QString& text);

    // The common course of a bulk operation.
    std::vector<TStampedRow> collectRowNumbers(zk::ds::TClientDataSet& ds, const TRowTest& test);
    bool askBulkConfirm(int count);
    void relocate(zk::ds::TClientDataSet& ds, const QVariant& dataNo);
    void reopen(zk::ds::TClientDataSet& ds, const QVariant& dataNo);
    // One statement per row on the scratch query: the column set to the
    // value, stamped; with `checkStamp` only when the row still carries the
    // stamps it was read with.
    void execForEachRow(const QString& table, const QString& column, const QVariant& value,
                        const std::vector<TStampedRow>& rows, bool checkStamp);
    // After the commit `inPlace`, when given, may bring the query up to date
    // itself (true) instead of the reread.
    void runBulk(zk::ds::TClientDataSet& ds, const TRowTest& test,
                 const std::function<void(const std::vector<TStampedRow>&)>& write,
                 zk::db::Isolation isolation = zk::db::Isolation::ReadCommitted,
                 const std::function<bool(const QVariant& current)>& inPlace = {});
    // Grid edits of the journal not saved yet: saved first when the user
    // agrees; false when they stay unsaved and the bulk change must not run.
    bool keepSiwakeEdits();
    bool applySiwakeUpdates();
    // Whether a recoded row with these codes still meets the journal's code
    // conditions; nullopt when that depends on conditions the row's codes
    // do not tell (an exclusion that also names items, shops or persons).
    std::optional<bool> staysShown(int kari, int kasi) const;
    // The recoded rows' new codes and stamps written into the journal as
    // they are now in the book, rows that left its conditions taken out.
    void showRecodedRows(zk::ds::TClientDataSet& ds, const QSet<int>& kari, const QSet<int>& kasi,
                         const QSet<int>& leaving, int taken, int ato, const QVariant& user, const QVariant& time);
    bool updateShownRowsAtOnce(const QString& setList, const QString& test, const QVariantHash& params,
                               const std::vector<TStampedRow>& rows);

    // Name deletion.
    bool isCodeUsed(const QString& table, const QString& column, int code);
    void masterBeforeDelete();
    void masterSoftDelete(int code);
    void replaceCodeInTable(const QString& table, const QString& column, int from, int to);
    void listBeforePost();
    void checkListCode(int code, bool himoku);

    void openSql(zk::ds::TClientDataSet& ds, const QString& sql, const QVariantHash& params = {});

    TDatMod& m_dm;
    std::unique_ptr<TMasterMod> m_master;
    std::unique_ptr<zk::ds::TDataSetProvider> m_siwakePrv, m_masterPrv, m_listPrv, m_sqlPrv;
    QString m_siwakeStatement;
    QVariantHash m_siwakeParams;
    // The journal's rows as one condition on SIWAKE, with its values: what
    // the open journal shows, before any row test of a bulk change.
    QString m_siwakeShown;
    QVariantHash m_siwakeShownParams;
    // The journal's code conditions as values: whether they apply, the
    // category codes they name (0: none), selecting or excluding, and
    // whether item, shop or person conditions stand beside them.
    struct TShownCodes {
        bool applied = false;
        int kari = 0, kasi = 0;
        bool pickUp = true;
        bool names = false;
    } m_shownCodes;
    QString m_masterStatement, m_listStatement;
    QVariantHash m_masterParams, m_listParams;
    bool m_sqlEditable = false;
    bool m_applyingSql = false;
};
