#pragma once
// The sub-item panel "子項目": the second-level choices (pick-list rows with
// the current choice as parent) of an item or a shop, searchable by name or
// reading, sent to the entry screen by mouse or Enter, added, edited and
// deleted here.
#include "DefineUnit.h"
#include "ProjectUtil.h"

#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;
class TDataSource;
class TDatModSelecter;
class TFrameSelecterGird;
class TMyDBCtrlGrid;
namespace zk::ds {
class TClientDataSet;
}

class TFrameFukuHinmei : public QWidget {
    Q_OBJECT
public:
    using TSendValue = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int key)>;

    explicit TFrameFukuHinmei(TDatModSelecter& mod, QWidget* parent = nullptr);
    ~TFrameFukuHinmei() override;

    TDatModSelecter& DatModSelecter() const { return m_mod; }
    TFrameSelecterGird* TargetSelecter = nullptr;  // set by the choice grid
    // The window's DoSendValue.
    TSendValue SendValue;
    // The window's auto-hide pause while a dialog of this panel is open.
    std::function<void(bool open)> OnDialogOpen;

    zk::ds::TClientDataSet& FukuSelecterClt() const { return *m_selecterClt; }
    TDataSource& SelecterSrc() const { return *m_src; }
    TMyDBCtrlGrid* Grid() const { return m_grid; }
    QLineEdit* EdName() const { return m_edName; }
    QLabel* LbInfo() const { return m_lbInfo; }
    QToolButton* ActListAppend() const { return m_append; }
    QToolButton* ActListEdit() const { return m_edit; }
    QToolButton* ActListDelete() const { return m_delete; }

    int PanelHeight() const { return m_panelHeight; }
    void SetPanelHeight(int v) { m_panelHeight = std::max(14, v); }
    int PanelWidth() const { return m_panelWidth; }
    void SetPanelWidth(int v) { m_panelWidth = v; }
    void FormResize();
    void DoSetSizeByFont() {}
    void Clear();
    void SimpleRefresh();
    // Lists the children of the parent choice (unchanged: nothing reopens).
    void GridSelecterSet(TSelecterItem SelecterItem, int HimokuNode, const QString& OyaName, int OyaCode,
                         int HimokuCODE, const QString& HimokuCodeListStr);
    void MakeSubListSql(QStringList& sql, TSqlParams& params) const;
    void ShowSubInfo();
    // Runs the idle work now (the panel's own zero-timer does it otherwise).
    void IdleWork();
    void UpdateActions();

    // The actions (public for the window's shortcuts and the tests).
    void ActListAppendExecute(bool edit);
    void ActListDeleteExecute();

    TSelecterItem SelecterItem() const { return m_item; }
    int OyaCode() const { return m_oyaCode; }
    const QString& OyaName() const { return m_oyaName; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void openSubList();
    void paintPanel(QPainter& p, const QRect& r, int recNo, bool current);
    void scheduleIdle();

    TDatModSelecter& m_mod;
    std::unique_ptr<zk::ds::TClientDataSet> m_hinmeiClt, m_shopClt;
    zk::ds::TClientDataSet* m_selecterClt = nullptr;
    TDataSource* m_src = nullptr;
    TMyDBCtrlGrid* m_grid = nullptr;
    QLineEdit* m_edName = nullptr;
    QLabel* m_lbInfo = nullptr;
    QWidget* m_barInfo = nullptr;
    QToolButton *m_append = nullptr, *m_edit = nullptr, *m_delete = nullptr;
    QTimer* m_idle = nullptr;
    TSelecterItem m_item = siNon;
    int m_himokuNode = 60;
    int m_himokuCode = -1;
    QString m_codeListStr;
    int m_oyaCode = -1;
    QString m_oyaName;
    int m_panelHeight = 18, m_panelWidth = 80;
    bool m_needAsist = false;
    bool m_needSelecterInfo = false;
    TSqlParams m_openedParams;
    // The statement made last, with what it was made of (no search text in
    // it): the choice grid asks for its sub-items at every move.
    struct TKeptSubSql {
        bool Valid = false;
        TSelecterItem Item = siNon;
        int HimokuNode = 0, HimokuCode = 0, OyaCode = 0;
        QString CodeListStr;
        bool InterBase = false;
        QString Text;
        TSqlParams Params;
    } m_keptSql;
};
