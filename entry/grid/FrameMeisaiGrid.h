#pragma once
// The read-only list of the journal lines behind a category, an account or
// a total of an analysis screen: the screen fills the period, page kind,
// category and filter, then calls ExcuteSQL. Equal dates are merged in the
// date column; a line can be jumped to in the screen that edits it.
#include "DefineUnit.h"
#include "MeisaiGridSql.h"
#include "MeisaiGridView.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <memory>

class QAction;
class QLabel;
class TDataSource;
class TDatMod;
class TMyDBGrid;
namespace zk::ds {
class TClientDataSet;
class TDataSetProvider;
}

enum TGridMode { gmNon, gmHimokku, gmKouza };

class TFrameMeisaiGrid : public QWidget {
    Q_OBJECT
public:
    TFrameMeisaiGrid(TDatMod& dm, QWidget* parent = nullptr);
    ~TFrameMeisaiGrid() override;

    TGridMode GridMode() const { return FGridMode; }
    void SetGridMode(TGridMode v);
    void SetUseQuantity(bool v);
    bool JyoukenOn() const { return FQuery.JyoukenOn; }
    void SetJyoukenOn(bool v) { FQuery.JyoukenOn = v; }
    TSyuSiIdo SyuSiIdo() const { return FQuery.SyuSiIdo; }
    void SetSyuSiIdo(TSyuSiIdo v) { FQuery.SyuSiIdo = v; }
    QDate MeiseiStartDay() const { return FStart; }
    void SetMeiseiStartDay(const QDate& v) { FStart = v; }
    QDate MeiseiEndDay() const { return FEnd; }
    void SetMeiseiEndDay(const QDate& v) { FEnd = v; }
    TMeisaiGridDirection Derection() const { return FQuery.Derection; }
    void SetDerection(TMeisaiGridDirection v) { FQuery.Derection = v; }
    QString OrderName() const { return FQuery.OrderName; }
    void SetOrderName(const QString& v) { FQuery.OrderName = v; }
    void SetHimokuCode(int v) { FQuery.HimokuCode = v; }
    void SetKouzaCode(int v) { FQuery.KouzaCode = v; }
    void SetHinmeiCode(int v) { FQuery.HinmeiCode = v; }
    void SetShopCode(int v) { FQuery.ShopCode = v; }
    void SetPersonCode(int v) { FQuery.PersonCode = v; }
    const THimokuData* HimokuData() const { return FQuery.HimokuData; }
    // Also the visibility of the optional columns by that category's page kind.
    void SetHimokuData(const THimokuData* v, bool hasChildren = false);
    QString KikanTitle() const { return FKikanTitle; }
    void SetKikanTitle(const QString& v) { FKikanTitle = v; }
    QString IniSection() const { return QStringLiteral("FrameMeisaiGrid"); }
    // Where filter codes are looked up (the simulation tree); the book's
    // dictionary of all categories when not set.
    void SetNodeLookup(TMeisaiGridNodeLookup v) { FLookup = std::move(v); }

    // Where widths are kept; the windows' settings store unless set. Not owned.
    void SetWidthStore(IColumnWidthStore* store) { FWidthStore = store; }
    // Every column's width from the store; nothing written back meanwhile.
    void LoadSize();
    // Widths from captions and sample texts, then stored.
    void DoSetSizeByFont();
    // The printed and exported face of the list, and the one the caption and width routines take.
    TMeisaiGridTableView& GridTableView() { return *FTableView; }
    IFieldGridView& FieldGridView() { return *FFieldView; }

    void ExcuteSQL();
    // The screen holding the list became current: the calculator reads the
    // list's amounts (and never writes them), also those of a list opened
    // later. The binding stays until another screen binds the calculator.
    void OnConnect();
    // Closes the list (empty, in its place).
    void OffConnect();
    // The focused line's screen; JumpToMeisai when not set.
    std::function<void(int dataNo)> OnJump;

    zk::ds::TClientDataSet& MeisaiClt() { return *FMeisaiClt; }
    TMyDBGrid& Grid() { return *FGrid; }
    QLabel& LbSimebi() { return *FLbSimebi; }
    QAction& ActJump() { return *FActJump; }
    QLabel& LbMeisaiTitle() { return *FLbTitle; }

private:
    void setupColumns();
    void mergeDates();
    void updateJump();
    void bindCalculator();
    bool FConnected = false;
    IColumnWidthStore& widthStore();

    TDatMod& FDm;
    std::unique_ptr<zk::ds::TDataSetProvider> FPrv;
    std::unique_ptr<zk::ds::TClientDataSet> FMeisaiClt;
    TDataSource* FSrc = nullptr;
    TMyDBGrid* FGrid = nullptr;
    QLabel* FLbTitle = nullptr;
    QLabel* FLbSimebi = nullptr;
    QAction* FActJump = nullptr;
    TGridMode FGridMode = gmNon;
    TMeisaiGridQuery FQuery;
    TMeisaiGridNodeLookup FLookup;
    QDate FStart, FEnd;
    QString FKikanTitle = QStringLiteral("集計期間");
    bool FUseQuantity = true;
    bool FColChanging = false;
    std::unique_ptr<TMeisaiFieldGridView> FFieldView;
    std::unique_ptr<TMeisaiGridTableView> FTableView;
    IColumnWidthStore* FWidthStore = nullptr;
    std::unique_ptr<TSettingsWidthStore> FOwnWidthStore;
};
