// Loading the book's settings into the global state, the per-user options,
// and what the data module keeps of an open book.
#include "AppRegistry.h"
#include "CommonState.h"
#include "DatMod.h"
#include "Exceptions.h"
#include "FbError.h"
#include "FormatSettings.h"
#include "DataUtilityHoliday.h"
#include "HimokuListMaker.h"
#include "HimokuRowsLoader.h"
#include "HimokuTree.h"
#include "MyRegistryIniFile.h"

namespace {

const QDate kDayZero(1899, 12, 30);

}  // namespace

// ---- the book's SETTING table, read and written with bound values; a
// missing value is written with its default the first time it is read.
QString TDatMod::ReadBookString(const QString& section, const QString& ident, const QString& defaultValue)
{
    zk::db::Query q(m_connection, m_transaction->isActive() ? m_transaction.get() : nullptr);
    q.setSql(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = :S AND IDENT = :I"));
    q.param(QStringLiteral("S")).setString(section);
    q.param(QStringLiteral("I")).setString(ident);
    q.open();
    if (q.next()) return q.field(0).asString();
    q.close();
    WriteBookString(section, ident, defaultValue);
    return defaultValue;
}

void TDatMod::WriteBookString(const QString& section, const QString& ident, const QString& value)
{
    zk::db::Query q(m_connection, m_transaction->isActive() ? m_transaction.get() : nullptr);
    q.setSql(QStringLiteral("UPDATE OR INSERT INTO SETTING (SECTION, IDENT, SETVALUE) VALUES (:S, :I, :V) "
                            "MATCHING (SECTION, IDENT)"));
    q.param(QStringLiteral("S")).setString(section);
    q.param(QStringLiteral("I")).setString(ident);
    q.param(QStringLiteral("V")).setString(value);
    q.execute();
}

int TDatMod::ReadBookInteger(const QString& section, const QString& ident, int defaultValue)
{
    bool ok = false;
    const int v = ReadBookString(section, ident, QString::number(defaultValue)).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

bool TDatMod::ReadBookBool(const QString& section, const QString& ident, bool defaultValue)
{
    const QString v = ReadBookString(section, ident, defaultValue ? QStringLiteral("True") : QStringLiteral("False"));
    if (v.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || v == QLatin1String("1")) return true;
    if (v.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || v == QLatin1String("0")) return false;
    return defaultValue;
}

void TDatMod::WriteBookSetting(const QString& section, const QString& ident, bool value)
{
    WriteBookString(section, ident, value ? QStringLiteral("True") : QStringLiteral("False"));
}

void TDatMod::StampLastUpdateTime()
{
    m_lastUpdateTime = QDateTime::currentDateTime();
}

void TDatMod::openSettings() {}

void TDatMod::closeDataSets()
{
    m_uniDirectionSql->close();
}

void TDatMod::clearBookCaches() { ClearNameCaches(); }

void TDatMod::saveOpenNodes()
{
    if (!MainHimokuTree || m_currentDataName.isEmpty()) return;
    try {
        AppSettings().WriteString(QStringLiteral("DataOpenNodes"), m_currentDataName,
                                  MainHimokuTree->GetOpenNodeCodeList());
    } catch (const zk::Exception&) {
        // Which nodes were open is a convenience; logging out goes on.
    }
}

void TDatMod::HimokuListSet()
{
    THimokuListOptions o;
    o.TokubetuShow = CommonState().TokubetuShow();
    o.KouzaUse = CommonState().KouzaUse();
    if (m_listenToEvents && !m_currentDataName.isEmpty())
        o.OpenNodes = AppSettings().ReadString(QStringLiteral("DataOpenNodes"), m_currentDataName, QString());
    o.ExpandChanged = [this] { m_lastUpdateTime = QDateTime::currentDateTime(); };
    THimokuListMaker().HimokuListSet([this] { return LoadHimokuBookRows(m_connection); }, o);
}

QString TDatMod::bookPassword()
{
    zk::db::Query q(m_connection);
    q.setSql(QStringLiteral("SELECT SETVALUE FROM SETTING WHERE SECTION = 'User' AND IDENT = 'Password'"));
    q.open();
    return q.next() ? q.field(0).asString() : QString();
}

bool TDatMod::LoadSetting(bool iniOnly)
{
    TDatModServices::call(m_services.ClearCategoryTreeViews, "category tree views");
    bool result = false;
    RefreshImmediateFlag = false;
    TDatModServices::call(m_services.CloseAssistant, "input assistant");

    TCommonState& cs = CommonState();
    const int simeTuki = ReadBookInteger(QStringLiteral("Sime"), QStringLiteral("SimeTuki"), 12);
    const int shiftNendo = ReadBookInteger(QStringLiteral("Sime"), QStringLiteral("ShiftNendo"), 0);
    const int lockDay = ReadBookInteger(QStringLiteral("Sime"), QStringLiteral("LockDate"), 0);
    const QDate lockDate = lockDay == 0 ? QDate() : kDayZero.addDays(lockDay);
    const bool changed = simeTuki != cs.MainSimeTuki() || shiftNendo != cs.MainNendoShift() ||
                         lockDate != cs.MainLockDate();
    if (iniOnly) result = changed;
    cs.SetMainSimeTuki(quint16(std::clamp(simeTuki, 1, 12)));
    cs.SetMainNendoShift(shiftNendo);
    cs.SetMainLockDate(lockDate);
    TaxCalcMode = uint8_t(ReadBookInteger(QStringLiteral("State"), QStringLiteral("TaxCalc"), 0));
    cs.SetKouzaUse(ReadBookBool(QStringLiteral("State"), QStringLiteral("KouzaUse"), true));
    const int decimals =
        ReadBookInteger(QStringLiteral("State"), QStringLiteral("CurrencyDecimals"), FormatSettings().CurrencyDecimals);
    FormatSettings().CurrencyDecimals = decimals == 2 ? 2 : 0;
    {
        // Read without writing back: the switches' setters would store them again.
        TCommonBookValues v;
        v.IncludeReseved = ReadBookBool(QStringLiteral("State"), QStringLiteral("IncludeReseved"), false);
        v.TokubetuShow = ReadBookBool(QStringLiteral("State"), QStringLiteral("TokubetuShow"), false);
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
    if (!iniOnly) {
        HimokuListSet();
        LoadHoliDayList(m_connection);
        reloadModel();
        if (m_onRebuildLists) m_onRebuildLists();
        m_lastUpdateTime = m_lastDiaryUpdateTime = QDateTime::currentDateTime();
        result = true;
    }
    if (result) m_lastUpdateTime = QDateTime::currentDateTime();
    return result;
}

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
    const TKakiKata k = (kakikata >= 0 && kakikata <= 5) ? TKakiKata(kakikata) : kkAuto;
    cs.SetKakikata(k);
    cs.SetMainKakikata(k);
    cs.SetSelecterYokoMove(reg.ReadBool(common, QStringLiteral("SelecterYokoMove"), false));
    cs.SetSelecterShowTree(reg.ReadBool(common, QStringLiteral("SelecterShowTree"), true));
    cs.SetAllBtnShow(reg.ReadBool(common, QStringLiteral("AllBtnShow"), false));
    cs.SetAsist2Moji(reg.ReadBool(common, QStringLiteral("Asist2Moji"), false));
    cs.SetInupuFormula(reg.ReadBool(common, QStringLiteral("InupuFormula"), true));
    cs.SetSelectorAutoPupup(reg.ReadBool(common, QStringLiteral("SelectorAutoPupup"), true));
    TDatModServices::call(m_services.ApplyAllBtnShow, "all edit buttons");
}
