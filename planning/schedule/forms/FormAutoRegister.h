#pragma once
// "自動記帳": the scheduled lines whose day has come, already turned into
// ordinary lines, for the user to save, leave for the next start or edit
// first. It owns its own entry model (style dsAutoRegister); nothing is
// written before "保存". One window at a time.
#include "FormBase.h"

#include <QDate>

#include <memory>

class TDatMod;
class TDataSource;
class TMeisaiDatMod;
class TMyDBGrid;
class TMyDBNavigator;
class QPushButton;

class TFormAutoRegister : public TSimpleCommonForm {
    Q_OBJECT
public:
    // With `ownTaskbarEntry` the window stands alone (no owner window), so
    // the window manager gives it a taskbar entry of its own.
    TFormAutoRegister(TDatMod& dm, QWidget* owner, bool ownTaskbarEntry);
    ~TFormAutoRegister() override;

    // The open window, or null.
    static TFormAutoRegister* Instance();

    TMeisaiDatMod& Meisai() { return *m_meisai; }
    // Loads the due lines; their count.
    int SetReserveData(const QDate& today);

    // The buttons.
    void DataSetApplyUpdates1Execute();  // "保存"
    void DataSetCancelUpdates1Execute(); // "全取消"
    void ShapeBtn2Click();               // "保存しない"

    TMyDBGrid* GRVMeisai = nullptr;
    TMyDBNavigator* Navigator = nullptr;
    QPushButton* BtnApply = nullptr;
    QPushButton* BtnPost = nullptr;
    QPushButton* BtnCancel = nullptr;
    QPushButton* BtnDelete = nullptr;
    QPushButton* BtnUndo = nullptr;
    QPushButton* BtnCancelAll = nullptr;
    QPushButton* BtnNoSave = nullptr;

private:
    void buildColumns();
    TDatMod& m_dm;
    std::unique_ptr<TMeisaiDatMod> m_meisai;
    TDataSource* m_source = nullptr;
};

// The main window's start-up step: makes the window, loads the lines due
// today and shows it modally when there are any; the window goes in every
// case. True when it was shown.
bool RunAutoRegister(TDatMod& dm, QWidget* owner, const QDate& today);
