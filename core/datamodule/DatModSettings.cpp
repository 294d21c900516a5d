// Loading the book's settings into the global state, the per-user options,
// and what the data module keeps of an open book.
#include "AppRegistry.h"
#include "CommonState.h"
#include "ControlRoutines.h"
#include "DatMod.h"
#include "Exceptions.h"
#include "FbError.h"
#include "FormBase.h"
#include "FormatSettings.h"
#include "ClientDataSet.h"
#include "DBIniFile.h"
#include "DataUtilityHoliday.h"
#include "Provider.h"
#include "HimokuGridLayout.h"
#include "HimokuListMaker.h"
#include "HimokuRowsLoader.h"
#include "HimokuTree.h"
#include "MyRegistryIniFile.h"

namespace {

// Day numbers in the settings count from this date: 0 is 1899-12-30, 1 is 1899-12-31 and 45292 is
// 2024-01-01.
const QDate kDayZero(1899, 12, 30);

}  // namespace

// ---- the book's SETTING table through its settings store; a missing value
// is written with its default the first time it is read.
void TDatMod::setUpSettingStore()
{
    // Built in order of dependence: the provider takes the connection and transaction, the table
    // takes the provider, and the store takes the table. They are handed over as raw pointers, so
    // none of them can be replaced alone while a later one is still in use.
    m_settingPrv = std::make_unique<zk::ds::TDataSetProvider>(m_connection, m_transaction.get());
    m_settingPrv->SetSQL(QStringLiteral("SELECT * FROM SETTING"));
    m_settingPrv->SetUpdateTableName(QStringLiteral("SETTING"));
    m_settingTbl = std::make_unique<zk::ds::TClientDataSet>();
    m_settingTbl->SetName(QStringLiteral("SettingTbl"));
    // The columns are declared by hand: section and key with a size of 20, the value with 250. A
    // new setting has to be named with these sizes in mind.
    m_settingTbl->AddField(QStringLiteral("SECTION"), zk::ds::TFieldType::ftString, 20);
    m_settingTbl->AddField(QStringLiteral("IDENT"), zk::ds::TFieldType::ftString, 20);
    m_settingTbl->AddField(QStringLiteral("SETVALUE"), zk::ds::TFieldType::ftString, 250);
    m_settingTbl->SetProvider(m_settingPrv.get());
    // The store gets the module's own transaction calls as callbacks. They capture this, so the
    // store must not be used after the module is gone.
    m_iniFile = std::make_unique<TDBIniFile>(
        m_settingTbl.get(), [this] { StartTransaction(); }, [this] { Commit(); }, [this] { RollBack(); });
}

// Gate for the ReadBook and WriteBook calls: with the settings table closed it throws instead of
// handing out a store without data. setUpSettingStore must have run first, since the table pointer
// is used unchecked.
TDBIniFile& TDatMod::DBIniFile()
{
    if (!m_settingTbl->Active()) throw zk::Exception(QStringLiteral("データベースに接続していません。"));
    return *m_iniFile;
}

// Unlike DBIniFile, this hands out the table whether it is open or not.
zk::ds::TClientDataSet& TDatMod::SettingTbl()
{
    return *m_settingTbl;
}

QString TDatMod::ReadBookString(const QString& section, const QString& ident, const QString& defaultValue)
{
    return DBIniFile().GetData(section, ident, defaultValue);
}

void TDatMod::WriteBookString(const QString& section, const QString& ident, const QString& value)
{
    DBIniFile().SetData(section, ident, value);
}

// The cast to qint32 picks the integer overload of GetData, as the bool and string readers pick
// theirs through the type of the default.
int TDatMod::ReadBookInteger(const QString& section, const QString& ident, int defaultValue)
{
    return DBIniFile().GetData(section, ident, qint32(defaultValue));
}

bool TDatMod::ReadBookBool(const QString& section, const QString& ident, bool defaultValue)
{
    return DBIniFile().GetData(section, ident, defaultValue);
}

void TDatMod::WriteBookSetting(const QString& section, const QString& ident, bool value)
{
    DBIniFile().SetData(section, ident, value);
}

void TDatMod::StampLastUpdateTime()
{
    m_lastUpdateTime = QDateTime::currentDateTime();
}

void TDatMod::openSettings()
{
    m_settingTbl->Open();
}

// After this DBIniFile throws until openSettings, bookPassword or LoadSetting opens the table
// again.
void TDatMod::closeDataSets()
{
    m_uniDirectionSql->close();
    m_settingTbl->Close();
}

void TDatMod::clearBookCaches() { ClearNameCaches(); }

void TDatMod::saveOpenNodes()
{
    // The open nodes are filed under the data name, where HimokuListSet looks them up again. Save
    // them while the tree still exists and the name is still set; otherwise nothing is written.
    if (!MainHimokuTree || m_currentDataName.isEmpty()) return;
    try {
        AppSettings().WriteString(QStringLiteral("DataOpenNodes"), m_currentDataName,
                                  MainHimokuTree->GetOpenNodeCodeList());
    } catch (const zk::Exception&) {
        // Which nodes were open is a convenience; logging out goes on.
    }
}

// Rebuilds the category tree from the book's rows. The options come from CommonState, so
// LoadSetting has to store TokubetuShow and KouzaUse there before it calls this.
void TDatMod::HimokuListSet()
{
    THimokuListOptions o;
    o.TokubetuShow = CommonState().TokubetuShow();
    o.KouzaUse = CommonState().KouzaUse();
    if (m_listenToEvents && !m_currentDataName.isEmpty())
        o.OpenNodes = AppSettings().ReadString(QStringLiteral("DataOpenNodes"), m_currentDataName, QString());
    // A callback for later: when it runs, the change of expansion counts as an update and moves
    // m_lastUpdateTime.
    o.ExpandChanged = [this] { m_lastUpdateTime = QDateTime::currentDateTime(); };
    THimokuListMaker().HimokuListSet([this] { return LoadHimokuBookRows(m_connection); }, o);
    // Grid rows adapted over the old nodes must not outlive them.
    HimokuGridRows().TreeRebuilt({});
}

QString TDatMod::bookPassword()
{
    // Read again each time: another program may just have changed it.
    m_settingTbl->Close();
    // Opened directly and read through m_iniFile, so this works even when the settings were closed
    // before the call. The table stays open afterwards.
    m_settingTbl->Open();
    // Asking for existence first matters because reading a missing value would store its default.
    // An empty result therefore means that no password, or an empty one, is kept.
    if (!m_iniFile->ValueExists(QStringLiteral("User"), QStringLiteral("Password"))) return {};
    return m_iniFile->GetData(QStringLiteral("User"), QStringLiteral("Password"), QString());
}

void TDatMod::SaveDataPassword(const QString& text)
{
    TDBIniFile& ini = DBIniFile();
    ini.SetData(QStringLiteral("User"), QStringLiteral("Password"), text);
    // SaveExecute is run only when the store reports a change.
    if (ini.Modified()) ini.SaveExecute();
}

// Reads the book's settings into CommonState and the format settings. With iniOnly the result says
// whether closing month, year shift or lock date differ from the values held before; a full load
// also rebuilds tree, holidays, model and font, and returns true.
bool TDatMod::LoadSetting(bool iniOnly)
{
    TDatModServices::call(m_services.ClearCategoryTreeViews, "category tree views");
    bool result = false;
    RefreshImmediateFlag = false;
    TDatModServices::call(m_services.CloseAssistant, "input assistant");
    // Rows written by other programs are seen.
    m_settingTbl->Close();
    m_settingTbl->Open();

    TCommonState& cs = CommonState();
    const int simeTuki = ReadBookInteger(QStringLiteral("Sime"), QStringLiteral("SimeTuki"), 12);
    const int shiftNendo = ReadBookInteger(QStringLiteral("Sime"), QStringLiteral("ShiftNendo"), 0);
    const int lockDay = ReadBookInteger(QStringLiteral("Sime"), QStringLiteral("LockDate"), 0);
    // A stored 0 means no lock and becomes an invalid QDate; other numbers are days from kDayZero.
    const QDate lockDate = lockDay == 0 ? QDate() : kDayZero.addDays(lockDay);
    // Compared before the setters below run; afterwards old and new would be the same and no
    // change would be seen.
    const bool changed = simeTuki != cs.MainSimeTuki() || shiftNendo != cs.MainNendoShift() ||
                         lockDate != cs.MainLockDate();
    if (iniOnly) result = changed;
    // Keeps the month within 1 to 12 whatever is stored: 0 becomes 1 and 13 becomes 12.
    cs.SetMainSimeTuki(quint16(std::clamp(simeTuki, 1, 12)));
    cs.SetMainNendoShift(shiftNendo);
    cs.SetMainLockDate(lockDate);
    TaxCalcMode = uint8_t(ReadBookInteger(QStringLiteral("State"), QStringLiteral("TaxCalc"), 0));
    cs.SetKouzaUse(ReadBookBool(QStringLiteral("State"), QStringLiteral("KouzaUse"), true));
    const int decimals =
        ReadBookInteger(QStringLiteral("State"), QStringLiteral("CurrencyDecimals"), FormatSettings().CurrencyDecimals);
    // Just two forms are supported: 2 stays 2, while 1 or 3 ends up as 0.
    FormatSettings().CurrencyDecimals = decimals == 2 ? 2 : 0;
    {
        // Read without writing back: the switches' setters would store them again.
        TCommonBookValues v;
        v.IncludeReseved = ReadBookBool(QStringLiteral("State"), QStringLiteral("IncludeReseved"), false);
        v.TokubetuShow = ReadBookBool(QStringLiteral("State"), QStringLiteral("TokubetuShow"), false);
        // Values set a few lines above are copied in again, so that AssignBookValues receives them
        // along with the two switches.
        v.KouzaUse = cs.KouzaUse();
        v.MainSimeTuki = cs.MainSimeTuki();
        v.MainNendoShift = cs.MainNendoShift();
        v.MainLockDate = cs.MainLockDate();
        cs.AssignBookValues(v);
    }
    LoadUseFields(cs.UseFields(), [this](const QString& section, const QString& key, bool def) {
        return ReadBookBool(section, key, def);
    });
    reloadFieldTitles();
    if (m_services.CheckShowActions) m_services.CheckShowActions(cs.IncludeReseved(), cs.TokubetuShow());
    // The costly part, skipped when only settings are wanted. It follows the assignments because
    // HimokuListSet reads them.
    if (!iniOnly) {
        HimokuListSet();
        LoadHoliDayList(m_connection);
        reloadModel();
        LoadAppliFont(AppSettings());
        m_lastUpdateTime = m_lastDiaryUpdateTime = QDateTime::currentDateTime();
        result = true;
    }
    // Runs in both modes, after the lists it may draw on have been reloaded.
    if (m_onRebuildLists) m_onRebuildLists();
    // With iniOnly the time moves only if something changed; a full load is stamped again after
    // the callback.
    if (result) m_lastUpdateTime = QDateTime::currentDateTime();
    return result;
}

// These options belong to the user and come from AppSettings, so no book needs to be open.
void TDatMod::LoadCommonOption()
{
    TMyRegistryIniFile& reg = AppSettings();
    const QString common = QStringLiteral("Common");
    TCommonState& cs = CommonState();
    cs.SetYokoMove(reg.ReadBool(common, QStringLiteral("YokoMove"), false));
    cs.SetCodeInput(reg.ReadBool(common, QStringLiteral("CodeInput"), false));
    // Linux has no build-number rule: the cell editor stays shown by default.
    cs.SetAlwaysShowEditor(reg.ReadBool(common, QStringLiteral("AlwaysShowEditor"), true));
    cs.SetAppendLeft(reg.ReadBool(common, QStringLiteral("AppendLeft"), false));
    const int kakikata = reg.ReadInteger(common, QStringLiteral("Kakikata"), 1);
    // The range test guards the cast to the enum: a stored 6 or -1 becomes kkAuto.
    const TKakiKata k = (kakikata >= 0 && kakikata <= 5) ? TKakiKata(kakikata) : kkAuto;
    cs.SetKakikata(k);
    cs.SetMainKakikata(k);
    cs.SetSelecterYokoMove(reg.ReadBool(common, QStringLiteral("SelecterYokoMove"), false));
    cs.SetSelecterShowTree(reg.ReadBool(common, QStringLiteral("SelecterShowTree"), true));
    cs.SetAllBtnShow(reg.ReadBool(common, QStringLiteral("AllBtnShow"), false));
    cs.SetAsist2Moji(reg.ReadBool(common, QStringLiteral("Asist2Moji"), false));
    cs.SetInupuFormula(reg.ReadBool(common, QStringLiteral("InupuFormula"), true));
    cs.SetSelectorAutoPupup(reg.ReadBool(common, QStringLiteral("SelectorAutoPupup"), true));
    // Called after SetAllBtnShow, so the service finds the new value in CommonState.
    TDatModServices::call(m_services.ApplyAllBtnShow, "all edit buttons");
}

// The leading :: reaches the free function of the same name; without it the method would be looked
// up instead.
void TDatMod::SetAppliFont(const QFont& inFont, bool inReset)
{
    ::SetAppliFont(AppSettings(), inFont, inReset);
}

void TDatMod::SetAppliFontToGrid(TMyDBGrid* inGrid)
{
    SetDBGridFont(inGrid, AppliFont());
}
