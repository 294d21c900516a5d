#pragma once
// The choice-grid page of the input assistant: the current candidate list as
// a grid of equal panels, a header strip that sizes the panels, a search box
// that drives the assist search, an information line for item names, and the
// upkeep of the pick lists behind the candidates (add, edit, delete one
// choice; copy, move or delete many).
#include "DefineUnit.h"
#include "ProjectUtil.h"

#include <QWidget>

#include <functional>

class QKeyEvent;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;
class TDatModSelecter;
class TFrameFukuHinmei;
class TMyDBCtrlGrid;
class TSelecterHeaderStrip;
struct TStringListItem;
using TStringListItems = QList<TStringListItem>;

class TFrameSelecterGird : public QWidget {
    Q_OBJECT
public:
    using TSendValue = std::function<void(QObject* sender, Qt::KeyboardModifiers shift, int key)>;

    explicit TFrameSelecterGird(TDatModSelecter& mod, QWidget* parent = nullptr);
    ~TFrameSelecterGird() override;

    TDatModSelecter& DatModSelecter() const { return m_mod; }
    TFrameFukuHinmei* FrFukuHinmei() const { return m_fuku; }
    void SetFrFukuHinmei(TFrameFukuHinmei* frame);
    int PanelHeight() const { return m_panelHeight; }
    void SetPanelHeight(int v);
    int PanelWidth() const { return m_panelWidth; }
    void SetPanelWidth(int v);
    int SelCODE() const;
    QString SelNAME() const;
    int MaxLayer() const { return 1; }

    // ---- what the window gives
    TSendValue SendValue;                       // its DoSendValue
    std::function<bool()> SubPanelShowing;      // the sub-item panel is up on the shown page
    std::function<void(bool)> SetSubDockVisible;  // shows or hides the panel, reads nothing
    std::function<void()> OnSizeChanged;
    std::function<void()> OnNeedFukuHinOpen;
    // Asks for the target category of a bulk copy or move (-1: none); the
    // target-category dialog unless replaced.
    std::function<int(int mode, TSelecterItem item)> AskTargetCategory;

    void GridSelecterSet(TSelecterItem inSelecterItem, int inHimokuCode, TSyuSiIdo inSyuSiIdo,
                         TDataStyle inDataStyle, bool inRefresh, bool inForceRefresh,
                         const QStringList* inSql = nullptr, const TSqlParams* inParms = nullptr);
    void GridSelecterSetDone(TSelecterItem item);
    // The information bar and the sub-item dock as a list of the item shows
    // them (the window sets them before its page comes up: cheaper hidden).
    void PrepareBars(TSelecterItem item, TDataStyle style);
    void SetItems(TSelecterItem inSelecterItem, int inHimokuCode, TSyuSiIdo inSyuSiIdo, TDataStyle inDataStyle,
                  TStringListItems& inItems);
    void DoSetSizeByFont();
    void SetFukuSentakusi();
    void SetFormFukuSentakusi();
    bool TryFoucusFukuHinmei();
    void ShowSelecterInfo();
    // The idle work (the page's zero-timer runs it).
    void IdleWork();
    void UpdateActions();
    // The layout: columns and rows from the grid's size.
    void PnlSelecterResize();
    // A press on the header strip at x.
    void HeaderPress(int x);
    void HeaderDragged(int width);
    void HeaderReleased();

    // ---- actions
    void ActListAppendExecute(bool edit);
    void ActListDeleteExecute();
    void SelectBulkExecute(int kind);

    // ---- parts (the tests and the window reach them)
    TMyDBCtrlGrid* Grid() const { return m_grid; }
    TSelecterHeaderStrip* HeadCtlSelecter() const { return m_header; }
    QLineEdit* EdName() const { return m_edName; }
    QLabel* LbInfo() const { return m_lbInfo; }
    QWidget* BarInfo() const { return m_barInfo; }
    QToolButton* ActListAppend() const { return m_append; }
    QToolButton* ActListEdit() const { return m_edit; }
    QToolButton* ActListDelete() const { return m_delete; }
    QToolButton* ActMenu() const { return m_menuButton; }
    QAction* ActSelectCopy() const { return m_copy; }
    QAction* ActSelectMove() const { return m_move; }
    QAction* ActSelectDelete() const { return m_bulkDelete; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // A printable key typed on the choices goes to the search box; false
    // when the box cannot take it.
    bool forwardToSearch(QKeyEvent* ke);

private:
    void paintPanel(QPainter& p, const QRect& r, int recNo, bool current);
    void gridMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    bool ctrlHeldOnGrid() const;
    void scheduleIdle();
    void placeBars(TSelecterItem item);

    TDatModSelecter& m_mod;
    TFrameFukuHinmei* m_fuku = nullptr;
    QWidget* m_pnl = nullptr;
    TSelecterHeaderStrip* m_header = nullptr;
    TMyDBCtrlGrid* m_grid = nullptr;
    QWidget* m_barInfo = nullptr;
    QWidget* m_barEdit = nullptr;
    QLineEdit* m_edName = nullptr;
    QLabel* m_lbInfo = nullptr;
    QToolButton *m_append = nullptr, *m_edit = nullptr, *m_delete = nullptr, *m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_popup = nullptr;
    QAction *m_copy = nullptr, *m_move = nullptr, *m_bulkDelete = nullptr;
    QTimer* m_idle = nullptr;
    int m_panelHeight = 20;
    int m_panelWidth = 120;
    bool m_resizeSuspended = false;
    bool m_needFukuRefresh = false;
    bool m_settingText = false;
};

// The header strip: one section as wide as a panel, a plus sign near its
// left end and a minus sign near its right end; presses and a drag of the
// section's right edge size the panels.
class TSelecterHeaderStrip : public QWidget {
    Q_OBJECT
public:
    explicit TSelecterHeaderStrip(QWidget* parent = nullptr);
    int SectionWidth() const { return m_width; }
    void SetSectionWidth(int w);
    std::function<void(int x)> OnPress;
    std::function<void(int width)> OnDrag;
    std::function<void()> OnRelease;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int m_width = 120;
    bool m_dragging = false;
};
