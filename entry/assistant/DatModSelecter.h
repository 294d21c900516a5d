#pragma once
// The candidate data of the input assistant: one dataset per kind of list
// (item names, shops, persons, tax rates, categories and the small fixed
// lists), the state that decides which list is open, and the statements that
// build every list. The window owns one; the choice grid, the sub-item panel
// and the choice editor work on its datasets, the entry screens read its
// item and writing mode and set its search text.
//
// Every user text reaches a statement as a bound parameter; on a
// smartphone-form book the parameters are written into the text as quoted
// literals instead (that engine's lists are read in one go, 50 rows at
// most). The category code lists that enter IN (...) are the program's own.
#include "ClientDataSet.h"
#include "DataSource.h"
#include "DefineUnit.h"
#include "ProjectUtil.h"

#include <QHash>
#include <QObject>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class TDatMod;
class TMeisaiDatMod;
class TFrameFukuHinmei;
struct TStringListItem;
using TStringListItems = QList<TStringListItem>;

enum TSelecterMode { smNon, smGrid, smCalender, smCalclater, smTree };
// Which category trees a category list shows.
enum TTopNodeMode { tnNon, tnIri, tnDeru, tnKouza, tnIriKouza, tnDeruKouza, tnKouzaIri, tnKouzaDeru, tnAll };

// The page kind of an item.
TSelecterMode SelecterModeOf(TSelecterItem item);

class TDatModSelecter : public QObject {
    Q_OBJECT
public:
    using TGetSqlEvent = std::function<void(TSelecterItem item, QStringList& sql, TSqlParams& params, bool& handled)>;
    using TSearchTextEvent = std::function<void(QObject* sender, const QString& text)>;
    using TBooleanEvent = std::function<void(bool value)>;
    using TKakikataEvent = std::function<void(TKakiKata& value)>;
    using TSelecterItemEvent = std::function<void(TSelecterItem value)>;
    using TSelecterProc = std::function<void(TSelecterItem item)>;

    explicit TDatModSelecter(TDatMod& dm, QObject* parent = nullptr);
    ~TDatModSelecter() override;

    TDatMod& DatMod() const { return m_dm; }

    // ---- datasets
    zk::ds::TClientDataSet HimokuClt, HinmeiClt, PersonClt, ShopClt, TaxClt, ResrveClt, ZeiRituClt, ZeiNumClt;
    // What the choice grid shows.
    TDataSource SelecterSrc;
    // The dataset of an item's list; null for an item without one.
    zk::ds::TClientDataSet* DataSetOf(TSelecterItem item);

    // ---- state
    zk::ds::TClientDataSet* SelecterClt() const { return m_selecterClt; }
    TSelecterItem SelecterItem() const { return m_selecterItem; }
    // Detaches SelecterSrc and tells OnSelecterItemChanged when it changes.
    void SetSelecterItem(TSelecterItem value);
    int SelecterHimokuCODE() const { return m_himokuCode; }
    void SetSelecterHimokuCODE(int v) { m_himokuCode = v; }
    const QString& SelecterHimokuCODEListStr() const { return m_codeListStr; }
    TSelecterMode SelecterMode() const { return GetSelecterMode(); }
    TSyuSiIdo SyuSiIdo() const { return m_syuSiIdo; }
    void SetSyuSiIdo(TSyuSiIdo v) { m_syuSiIdo = v; }
    TDataStyle DataStyle() const { return m_dataStyle; }
    void SetDataStyle(TDataStyle v) { m_dataStyle = v; }
    int OyaHinmeiCode = 0, OyaShopCode = 0;  // the prepaid dialog's parents
    bool UseAsist = true;
    bool Asisted = false;  // the last list was made with the assist condition
    bool NeedAsist() const { return m_needAsist; }
    void SetNeedAsist(bool value);
    bool SimpleAisit = false;
    bool NeedRefesh = false;
    bool HimokuFromHinmei = false;
    const QString& SearchText() const { return m_searchText; }
    void SetSearchText(const QString& value) { SetToSearchText(nullptr, value); }
    void SetToSearchText(QObject* sender, const QString& value);
    bool UseQuantity = false;
    TKakiKata KakiKata() const { return m_kakiKata; }
    void SetKakiKata(TKakiKata value);
    bool IsReadOnly() const { return m_kakiKata == kkRead; }
    bool NeedSelecterInfo = false;
    // Told whenever NeedSelecterInfo is set (the grid schedules its idle work).
    std::function<void()> OnNeedSelecterInfo;
    TFrameFukuHinmei* FrFukuHinmei = nullptr;
    // 60: one category (or none); 50: a group whose codes limit the lists.
    int HimokuMode() const { return m_himokuMode; }
    // The mode and the group's codes, as MakeSelecterSetParam sets them.
    void SetHimokuMode(int mode, const TCodeList& codes, const QString& codesText);

    // ---- events
    TGetSqlEvent OnGetSql;
    TSearchTextEvent OnSearchTextChange;
    TBooleanEvent OnNeedAsistChange;
    TKakikataEvent OnKakiKataChange;
    TSelecterItemEvent OnSelecterItemChanged;

    // ---- operations
    TSelecterMode GetSelecterMode() const { return SelecterModeOf(m_selecterItem); }
    // The writing mode handed out with a choice.
    TKakiKata GetOutKakikata() const;
    // The category code and tree mode of the entry model's current line.
    void MakeSelecterSetParam(const TToolBtnRec* inToolBtnRec, TMeisaiDatMod& inMeisaiMod, int& TempHimokuCODE,
                              TTopNodeMode& TmpTopNodeMode);
    // Opens the candidate list of an item (inSql: the caller's statement);
    // inProc runs at the end with the item, also when the query fails.
    void GridSelecterSet(TSelecterItem inSelecterItem, int inHimokuCode, TSyuSiIdo inSyuSiIdo,
                         TDataStyle inDataStyle, bool inRefresh, bool inForceRefresh,
                         const QStringList* inSql = nullptr, const TSqlParams* inParms = nullptr,
                         const TSelecterProc& inProc = {});
    // The names and codes of an item's list into a string list.
    void SetItems(TSelecterItem inSelecterItem, int inHimokuCode, TSyuSiIdo inSyuSiIdo, TDataStyle inDataStyle,
                  TStringListItems& inItems, const TSelecterProc& inProc = {});
    // Forgets the lists, so the next request reopens them.
    void Clear();
    // After the choice lists were written (a move, copy or edit), no kept
    // list may be shown again: a change reaches the lists of other categories.
    void ForgetKeptLists() { m_listCache.clear(); }
    // Opens a dataset on a statement, from the kept lists when it was read
    // since the last Clear (`refresh` reads it again and forgets the rest).
    void OpenKeptList(zk::ds::TClientDataSet& ds, const QString& text, const TSqlParams& params,
                      bool refresh = false);
    void SelecterCltClose();

    // ---- statements (the current state: category, mode, direction, search text)
    void MakeHimokuSQL(QStringList& TempList, TSqlParams& TempParams, int inCurrentHimokuNo,
                       const QString& inSearchText, bool inNeedAsist, bool inSelecterShowTree);
    void MakeKouzaSQL(TSelecterItem inSelecterItem, QStringList& TempList, TSqlParams& TempParams,
                      const QString& inSearchText, bool inNeedAsist, bool inSelecterShowTree);
    void MakeHinmeiSQL(QStringList& sql, TSqlParams& params, int inHimokuCode);
    void MakeShopSQL(QStringList& sql, TSqlParams& params, int inHimokuCode);
    void MakePersonSQL(QStringList& sql, TSqlParams& params);
    void MakeZeiRituSQL(QStringList& sql, TSqlParams& params);
    void MakePrePayedHinmeiSQL(QStringList& sql, TSqlParams& params, int inOyaCode, int inHimokuCode);
    void MakePrePayedShopSQL(QStringList& sql, TSqlParams& params, int inOyaCode, int inHimokuCode);
    // The statement and parameters GridSelecterSet would open for an item
    // (after the smartphone-form rewrite); false when it opens none.
    bool BuildSql(TSelecterItem item, QString& text, TSqlParams& params, bool inForceRefresh);
    // The statement of a category list (siHimoku or an account item) as
    // MakeHimokuSQL or MakeKouzaSQL make it: its lines, and its text joined
    // and trimmed.
    void CategorySql(TSelecterItem item, const QString& searchText, bool needAsist, bool showTree, QStringList& sql,
                     QString& text, TSqlParams& params);

    // The parameters the dataset was last opened with.
    TSqlParams OpenedParams(const zk::ds::TClientDataSet& ds) const { return m_opened.value(&ds); }

private:
    void createFixedList(zk::ds::TClientDataSet& ds, int last);
    // The assist condition on the alias ('H' items and categories, 'S'
    // shops, 'P' persons), when it applies; true when added.
    bool assistOn(const QString& text, bool needAsist) const;
    void addAssist(QStringList& sql, TSqlParams& params, QChar alias, TSelecterItem limitItem,
                   const QString& text);
    void addHasSub(QStringList& sql, TSqlParams& params, const QString& table, QChar alias, int C) const;
    // Opens a list; one read before since the last Clear is taken from the
    // list cache unless `refresh` asks for the rows again.
    void openList(zk::ds::TClientDataSet& ds, const QString& text, const TSqlParams& params, bool refresh = false);

    // What a list's statement is made of when it has no assist condition
    // (no search text, or the assist off): every move of the focus asks for
    // its list's statement again, and most find it unchanged.
    struct TStatementInputs {
        TSelecterItem Item = siNon;
        int Code = 0;
        int HimokuMode = 0;
        QString CodeListStr;
        TSyuSiIdo SyuSiIdo = ssDeru;
        TDataStyle DataStyle = dsNon;
        int OyaHinmeiCode = 0, OyaShopCode = 0;
        bool InterBase = false, TokubetuShow = false, KouzaUse = false, ShowTree = false;
        bool operator==(const TStatementInputs&) const = default;
    };
    struct TKeptStatement {
        bool Valid = false;
        TStatementInputs Inputs;
        QStringList Sql;
        QString Text;
        TSqlParams Params;
    };
    TStatementInputs statementInputs(TSelecterItem item, int code, bool showTree) const;
    // The lines joined; on a smartphone-form book the parameters written in.
    QString joinedSql(QStringList& sql, TSqlParams& params) const;

    TDatMod& m_dm;
    // One per kind of list: a walk over the fields of a line asks for the
    // item list and the person list in turn.
    std::map<TSelecterItem, TKeptStatement> m_keptLists;
    TKeptStatement m_keptCategory;
    zk::ds::TClientDataSet* m_selecterClt = nullptr;
    TSelecterItem m_selecterItem = siHimoku;
    int m_himokuCode = 0;
    TCodeList m_codeList;
    QString m_codeListStr;
    int m_himokuMode = 60;
    TSyuSiIdo m_syuSiIdo = ssDeru;
    TDataStyle m_dataStyle = dsNon;
    bool m_needAsist = false;
    QString m_searchText;
    TKakiKata m_kakiKata = kkAuto;
    QHash<const zk::ds::TClientDataSet*, TSqlParams> m_opened;
    // The lists read since the last Clear, per dataset and statement with
    // its parameters: each a cursor holding those rows, so moving between
    // lines of other categories and back reads nothing again.
    struct TListCacheEntry {
        QString Key;
        std::unique_ptr<zk::ds::TClientDataSet> Rows;
    };
    std::map<const zk::ds::TClientDataSet*, std::vector<TListCacheEntry>> m_listCache;
    // How many cursors per dataset the cache keeps (the oldest goes first).
    static constexpr size_t kListCacheSize = 24;
};
